// memwindow.cpp: the memory window, its host table for the hex editor, its
// reactions to the target's events and its user-file line.
#include "ui/windows/memory/memwindow.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QRegion>
#include <QScrollBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <cstring>
#include <string>

#include "commands/cmdrun.h"
#include "core/corehost.h"
#include "device/device.h"
#include "expr/expression.h"
#include "foundation/app/appvars.h"
#include "foundation/app/cfg.h"
#include "foundation/app/cmdids.h"
#include "foundation/app/log.h"
#include "foundation/app/msgcatalog.h"
#include "foundation/app/msgids.h"
#include "foundation/files/filefinder.h"
#include "foundation/files/vxfile.h"
#include "foundation/text/numformat.h"
#include "foundation/text/numparse.h"
#include "proginfo/proginfo.h"
#include "ui/widgets/messagebox.h"
#include "ui/widgets/style.h"
#include "ui/windows/memory/hexeditor.h"

namespace {

int _count = 0;                         // memory windows that exist
CMemoryWindow* _focused = nullptr;      // the memory window with the focus


bool _Background() {
  CDevice* d = CDevice::Instance();
  return d && d->GetHWCapability(HW_CAP_BMA) != 0;
}
bool _Connected() {
  CDevice* d = CDevice::Instance();
  return d && d->IsConnected();
}
bool _Halted() {
  CDevice* d = CDevice::Instance();
  return d && d->IsHaltHandled();
}
int _CoreAddrSize() {
  const CORE_STATIC_INFO* info = COREHOST_GetStaticInfo();
  return info ? (int)info->AddrSize : 0;
}
const char* _Zone(const HEX_MEM_ACCESS* access) { return access->sZone[0] ? access->sZone : nullptr; }

// The flag word of the editor's reads.
U32 _ReadFlags(const HEX_MEM_ACCESS* access) {
  return 0x14 | (access->WidthChanged ? 0x02 : 0) | (_Background() ? 0 : 0x08);
}

int _MemWinReadMem(const HEX_MEM_ACCESS* access, U8* data, U8* status) {
  return CDeviceDataManager::Instance()->ReadMem(access->Addr, _Zone(access), (U32)access->NumBytes,
                                                 (U32)access->BytesPerLine, access->AccessWidth, _ReadFlags(access),
                                                 data, status);
}

// A write to a connected target runs on the device's thread: its outcome
// is known once every write queued before it, and it, has run, and is
// read from the device's record of writes that came up short.
int _MemWinWriteMem(const HEX_MEM_ACCESS* access, const U8* data, HEX_WRITE_RESULT* result) {
  CDevice* d = CDevice::Instance();
  const U32 flags = d ? d->GetMemWriteFlagsAt(access->Addr) : 0;
  const bool queued = d && d->IsConnected();
  const U64 mark = queued ? d->GetWriteJobsDone() : 0;
  result->Written = 0;
  result->FailedAt = access->Addr;
  if (CDeviceDataManager::Instance()->WriteMem(access->Addr, (U32)access->NumBytes, data, (I8)access->AccessWidth,
                                               flags, _Zone(access)) < 0)
    return -1;
  if (!queued) return 0;
  if (!d->DrainMemWrites(false)) return -1;
  if (DEVICE_SumShortfalls(d->GetWriteShortfallsSince(mark, access->Addr, access->NumBytes), access->Addr,
                           access->NumBytes, &result->Written, &result->FailedAt))
    return -1;
  return 0;
}

int _MemWinGetMemZones(char* buffer, U64 size) {
  CDevice* d = CDevice::Instance();
  if (!d || !buffer || size == 0) return 0;
  const std::vector<std::string> names = d->GetMemZoneNames();
  std::string joined;
  for (size_t i = 0; i < names.size(); i++) joined += (i ? "," : "") + names[i];
  const size_t n = std::min<size_t>(joined.size(), size_t(size - 1));
  std::memcpy(buffer, joined.data(), n);
  buffer[n] = 0;
  return (int)names.size();
}

int _MemWinPrintMessage(QString text, int kind) {
  // kind: MSG_INFO, MSG_ERROR, or anything else for a warning.
  const U32 severity = kind == MSG_INFO ? MSG_INFO : kind == MSG_ERROR ? MSG_ERROR : MSG_WARNING;
  const U32 flags = MSG_TO_ALL | severity;
  return LOG_Write(text.toUtf8().constData(), flags);
}

QString _AddressArgument(U64 address) {
  return STR_FormatHexGrouped(address, 2 * _CoreAddrSize(), true, false, false);
}

int _MemWinShowDisassembly(U64 address) {
  return (int)CMD_Execute(CMD_SHOW_DISASSEMBLY, {_AddressArgument(address)});
}
int _MemWinShowSource(U64 address) { return (int)CMD_Execute(CMD_SHOW_SOURCE, {_AddressArgument(address)}); }
int _MemWinHasSourceLine(U64 address) { return ELF_HasSrcLocAtAddr(address) ? 1 : 0; }

void _MemWinSaveSettings(QString objectName, QStringList keys, QList<QVariant> values) {
  for (int i = 0; i < keys.size() && i < values.size(); i++)
    CFG_SetValue({QStringLiteral("AppData"), objectName}, keys[i], values[i]);
}

void _MemWinLoadSettings(QString objectName, QStringList keys, QList<QVariant>* values) {
  for (const QString& key : keys) values->append(CFG_GetValue({QStringLiteral("AppData"), objectName}, key, QVariant()));
}

int _MemWinParseAddress(QString text, U64* address, I32* size) {
  U64 a = 0;
  I32 s = 0;
  if (EXPR_EvaluateAddress(text, a, s) <= 0) return -1;
  *address = a;
  *size = s;
  return 0;
}

int _MemWinRequestMem(CHexEditor* editor, const HEX_MEM_ACCESS* access) {
  CMemoryWindow* w = editor ? qobject_cast<CMemoryWindow*>(editor->parentWidget()) : nullptr;
  if (!w) return 0;
  CDeviceDataManager::Instance()->ReadMemAsync(w->DataListener(), access->Addr, (U32)access->NumBytes, _Zone(access),
                                               (U32)access->BytesPerLine, access->AccessWidth, _ReadFlags(access), 3);
  return 0;
}

int _MemWinConfirmFileWrite(QString path) {
  if (!VxFile::FileExists(path)) return 1;
  const int answer = CMessageBox::ConfirmOverwrite(QFileInfo(path).fileName());
  return answer == 1 ? 1 : (answer == 2 ? -1 : 0);
}

QString _MemWinExpandFilePath(QString path) { return CFileFinder::ExpandMacros(path); }

void _MemWinStatusChanged() {
  if (_focused) emit _focused->StatusTextChanged();
}

const HEX_EDITOR_API _MemWinHostApi = {
    _MemWinReadMem,         _MemWinWriteMem,       _MemWinGetMemZones,      _MemWinPrintMessage,
    _MemWinShowDisassembly, _MemWinShowSource,     _MemWinHasSourceLine,    _MemWinSaveSettings,
    _MemWinLoadSettings,    _MemWinParseAddress,   _MemWinRequestMem,       _MemWinConfirmFileWrite,
    _MemWinExpandFilePath,  _MemWinStatusChanged,
};

// An address text as the window's name and status show it.
QString _GroupedHex(U64 value, int digits, bool prefix) {
  return STR_FormatHexGrouped(value, digits, prefix, APPVAR_Get(PREF_HEX_BLOCK_SEPARATOR) != 0, false);
}

}  // namespace

const HEX_EDITOR_API* HEX_GetHostApi() { return &_MemWinHostApi; }

CMemoryWindow::CMemoryWindow(QWidget* parent)
    : CWindow(parent, parent ? parent->objectName() : QStringLiteral("Memory 1")), listener(new CAnswerListener(this)) {
  _count++;
  SetupHexEditor();
  StartAutoRefresh();
}

CMemoryWindow::~CMemoryWindow() {
  _count--;
  if (_focused == this) _focused = nullptr;
  // The editor saves its settings while the window still exists.
  delete editor;
  editor = nullptr;
}

int CMemoryWindow::Count() { return _count; }
CMemoryWindow* CMemoryWindow::Focused() { return _focused; }

void CMemoryWindow::SetupHexEditor() {
  const QString name = parentWidget() ? parentWidget()->objectName() : objectName();
  editor = new CHexEditor(this, Qt::WindowFlags(), name);
  editor->autoRefreshAvailable = true;
  editor->EnableAutoRefresh(true);
  editor->SetAddressSize((U8)_CoreAddrSize());
  setObjectName(name);
  setCentralWidget(editor);
  setFocusProxy(editor);
  SetFlag(WF_CLEAR_ON_HIDE, true);
  SetFlag(WF_CLEAR_ON_DISCONNECT, true);
  SetFlag(WF_FOLLOW_RUN_STATE, !_Background());
  QFont font = GUI_GetFont(FONT_APP_MONO);
  SetFont(FONT_APP_MONO, font);
}

void CMemoryWindow::StartAutoRefresh() {
  if (!APPVAR_Get(VAR_STARTUP_COMPLETE) || !_Background() || !_Connected() || _Halted()) return;
  if (editor->autoUpdateTimer->interval() > 0) editor->autoUpdateTimer->start();
  editor->autoRefreshAllowed = true;
  editor->UpdateWindowTitle();
  RepaintDock();
}

void CMemoryWindow::StopAutoRefresh() {
  editor->autoUpdateTimer->stop();
  editor->autoRefreshAllowed = false;
  editor->UpdateWindowTitle();
}

// The dock's own frame and title: the editor inside repaints the lines that
// changed itself, so a halt or step does not redraw every line it shows.
void CMemoryWindow::RepaintDock() {
  QWidget* d = parentWidget();
  if (!d) return;
  QRegion frame(d->rect());
  frame -= QRegion(geometry());
  d->update(frame);
}

void CMemoryWindow::ShowAddress(U64 a) {
  if (a > CHexEditor::Limit()) a = CHexEditor::Limit() + 1;
  editor->HideEditOverlay();
  editor->SetCursor(a, 0);
  editor->buffer.start = a;
  editor->buffer.Reset();
  editor->RefreshData();
  editor->UpdateWindowTitle();
}

void CMemoryWindow::UpdateAddressExpression() {
  const QString text = editor->addressBox->currentText();
  bool plain = false;
  STR_ParseInteger(text, 16, &plain);
  if (plain || text.trimmed().isEmpty()) return;
  U64 a = 0;
  I32 size = 0;
  if (EXPR_EvaluateAddress(text, a, size) <= 0) return;
  ShowAddress(a);
  if (size) editor->SetDataRange(a > CHexEditor::Limit() ? CHexEditor::Limit() + 1 : a, (U64)size);
}

void CMemoryWindow::OnReadMemDone(U64 addr, U32 count, const char* zone, const U8* data, const U8* status) {
  if (!IsOpen() || !CDeviceDataManager::IsSameMemZone(zone, editor->zone)) return;
  editor->UpdateData(addr, count, data, status);
}

// ---- device events --------------------------------------------------------------------------

void CMemoryWindow::OnDeviceConnectDone(CONNECT_MODES mode) {
  StopAutoRefresh();
  editor->ClearChangeMarks();
  const bool background = _Background();
  SetFlag(WF_FOLLOW_RUN_STATE, !background);
  SetActive(!_Connected() || _Halted() || background);
  if (!background && editor->autoUpdateTimer->interval() > 0) {
    LOG_GuiInfo(QString::fromUtf8(MSG_Format(MSG_NO_BACKGROUND_REFRESH, nullptr, 0)));
    editor->SelectRefreshRate(QStringLiteral("off"));
  }
  if (mode == CM_ATTACH) StartAutoRefresh();
  editor->RefreshData();
  RepaintDock();
  UpdateAddressExpression();
  emit ContentChanged();
  Repaint();
  UpdateActions();
}

void CMemoryWindow::OnDeviceDisconnectDone() {
  editor->RefreshData();
  emit ContentChanged();
  if (TestFlag(WF_CLEAR_ON_DISCONNECT)) Clear();
  Repaint();
  UpdateActions();
}

void CMemoryWindow::OnDeviceResumeDone(RESUME_MODES mode) {
  editor->ClearChangeMarks();
  StartAutoRefresh();
  CWindow::OnDeviceResumeDone(mode);
}

void CMemoryWindow::OnDeviceHaltDone(U64 pc, HALT_REASONS reason) {
  StopAutoRefresh();
  if (IsVisible()) {
    RepaintDock();
    UpdateAddressExpression();
    emit ContentChanged();
  }
  CWindow::OnDeviceHaltDone(pc, reason);
}

void CMemoryWindow::OnDeviceResetDone(U64 pc, RESET_MODES mode) {
  StopAutoRefresh();
  editor->ClearChangeMarks();
  CWindow::OnDeviceHaltDone(pc, (HALT_REASONS)mode);
}

void CMemoryWindow::OnDeviceStepped(U64 pc) {
  StopAutoRefresh();
  if (IsVisible()) {
    editor->AgeChangeMarks();
    RepaintDock();
    UpdateAddressExpression();
    emit ContentChanged();
  }
  CWindow::OnDeviceStepped(pc);
}

void CMemoryWindow::OnDeviceEndDownloadDone(const char*, DOWNLOAD_MODES) { editor->RefreshData(); }
void CMemoryWindow::OnDeviceWriteMemDone(U64, U32, U8*) { editor->RefreshData(); }

// A write into the shown bytes that the target refused: the path that wrote
// has said so (the editor's own writes wait for their outcome); the next
// read shows what the target holds.
void CMemoryWindow::OnDeviceWriteMemFailed(U64 addr, U32 count, U8*) {
  const U64 start = editor->buffer.start, size = editor->buffer.size;
  if (!count || !size || addr + count <= start || addr >= start + size) return;
  editor->RefreshData();
}

void CMemoryWindow::OnDeviceConfigParamChanged(int param, int value) {
  if (param != 9) return;
  editor->bigEndian = value;
  Repaint();
}

void CMemoryWindow::OnDeviceWriteAccess(bool registers) {
  if (!registers && IsOpen()) editor->RefreshData();
}

// ---- window operations ----------------------------------------------------------------------

void CMemoryWindow::CancelOperation() {
  if (CHexEditor::FocusInToolbar()) {
    editor->setFocus();
    return;
  }
  editor->ClearDataRange();
  Repaint();
}

bool CMemoryWindow::IsEscapeKeyOpActive() const { return editor->selLength != 0 || CHexEditor::FocusInToolbar(); }

void CMemoryWindow::Repaint() {
  editor->InvalidateLines();
  editor->UpdateDirtyLines();
}

void CMemoryWindow::Update(U64, U8) {
  if (IsVisible()) editor->RefreshData();
}

void CMemoryWindow::SetFont(int fontId, QFont& font) {
  if (fontId == FONT_APP_MONO) editor->SetEditorFont(font);
}

void CMemoryWindow::SetActive(bool on) {
  if (_Background()) {
    editor->pTextEditor->setEnabled(on);
  } else {
    editor->pTextEditor->setEnabled(on);
    editor->pToolBar->setEnabled(on);
    editor->pScrollBar->setEnabled(on);
  }
  if (on) deactivateTimer->stop();
  if (on != active) {
    active = on;
    emit ActivationChanged(on);
    Repaint();
  }
}

void CMemoryWindow::SetName(QString name) {
  editor->setObjectName(name);
  editor->UpdateWindowTitle();
  setObjectName(name);
  if (QWidget* p = parentWidget()) p->setObjectName(name);
}

QString CMemoryWindow::GetDisplayName() const {
  const int size = _CoreAddrSize();
  return GetName() + QStringLiteral(" @ ") + _GroupedHex(editor->buffer.start, 2 * (size ? size : 4), false);
}

QString CMemoryWindow::GetWindowTitle() const { return editor->windowTitle(); }

QString CMemoryWindow::GetStatusText() const {
  auto address = [](U64 a) { return _GroupedHex(a, a <= 0xFFFFFFFFull ? 8 : 16, true); };
  QString text = QStringLiteral("Csr @ ") + address(editor->cursorAddr) + QStringLiteral(" Nibble ") +
                 QString::number(editor->cursorNibble);
  if (editor->selLength) {
    const U64 lo = qMin(editor->selAnchor, editor->selEnd), hi = qMax(editor->selAnchor, editor->selEnd);
    text += QStringLiteral(", Sel @ ") + address(lo) + QStringLiteral(" Len ") + STR_FormatUInt64(hi - lo + 1, true);
  }
  return text;
}

bool CMemoryWindow::IsMatched(QString name) const {
  if (name == QLatin1String("Memory")) return GetName().contains(QString::number(_count));
  return CWindow::IsMatched(name);
}

bool CMemoryWindow::IsBackgrMemAccRequired() const { return editor->autoUpdateTimer->interval() > 0; }

int CMemoryWindow::GetRefreshRate() const {
  const int interval = editor->autoUpdateTimer->interval();
  return interval > 0 ? 1000 / interval : 0;
}

void CMemoryWindow::SetRefreshRate(int rate) {
  if (rate <= 0) return editor->SelectRefreshRate(QStringLiteral("off"));
  // The entry with the smallest interval not below 1000 / rate.
  const int wanted = 1000 / rate;
  for (int i = 0; i < 6; i++)
    if (CHexEditor::REFRESH_RATES[i].intervalMs >= wanted)
      return editor->SelectRefreshRate(QLatin1Char(' ') + QString::fromLatin1(CHexEditor::REFRESH_RATES[i].text));
  editor->SelectRefreshRate(QStringLiteral("off"));
}

// ---- notifications --------------------------------------------------------------------------

void CMemoryWindow::OnPluginLoaded(QString, PLUGIN_TYPES type) {
  if (type == PLUGIN_TYPE_CORE) editor->SetAddressSize((U8)_CoreAddrSize());
}
void CMemoryWindow::OnPluginReconfigured(QString, PLUGIN_TYPES type) {
  if (type == PLUGIN_TYPE_CORE) editor->SetAddressSize((U8)_CoreAddrSize());
}
void CMemoryWindow::OnRunToSymbolDone(U64) { editor->ClearChangeMarks(); }
void CMemoryWindow::OnStartupComplete(U64) { StartAutoRefresh(); }

void CMemoryWindow::OnFocusChanged(bool on) {
  if (on) _focused = this;
  else if (_focused == this) _focused = nullptr;
}

void CMemoryWindow::OnFlagChanged(WINDOW_FLAGS flag, bool on) {
  if (flag != WF_TOOL_BAR) return;
  editor->pActionMemoryShowToolbar->setChecked(on);
  editor->pToolBar->setVisible(on);
  editor->RefreshData();
}

// ---- user file ------------------------------------------------------------------------------

QList<int> CMemoryWindow::GetUserSettings() const { return CWindow::GetUserSettings() << MEMWIN_SETTING_EDITOR_ADDRESS; }

int CMemoryWindow::GetUserSetting(QString name) const {
  if (name == QLatin1String("EditorAddress")) return MEMWIN_SETTING_EDITOR_ADDRESS;
  return CWindow::GetUserSetting(name);
}

QString CMemoryWindow::GetUserSettingName(int id) const {
  if (id == MEMWIN_SETTING_EDITOR_ADDRESS) return QStringLiteral("EditorAddress");
  return CWindow::GetUserSettingName(id);
}

QString CMemoryWindow::GetUserSettingValueStr(int id) const {
  if (id == MEMWIN_SETTING_EDITOR_ADDRESS) return STR_FormatHexGrouped(editor->buffer.start, 0, true, false, false);
  return CWindow::GetUserSettingValueStr(id);
}

int CMemoryWindow::GetUserSettingValue(int id, bool stored) const {
  if (!stored && id == WUS_TOOL_BAR_SHOWN) return editor->pToolBar->isVisible() ? 1 : 0;
  return CWindow::GetUserSettingValue(id, stored);
}

bool CMemoryWindow::SetUserSetting(QString name, QString value) {
  if (name != QLatin1String("EditorAddress")) return CWindow::SetUserSetting(name, value);
  QString digits = value.trimmed();
  if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) digits = digits.mid(2);
  bool ok = false;
  // The value is written with as many digits as it needs: at address size 8
  // it is read back as 64 bits, below that a value past 32 bits is refused.
  const U64 a = CHexEditor::AddressSize() == 8 ? digits.toULongLong(&ok, 16) : (U64)digits.toUInt(&ok, 16);
  if (!ok) return false;
  ShowAddress(a);
  return true;
}
