// debugsettingsdialog.cpp: the debug settings dialog: its form
// (debugsettingsdialog.ui) and what is set after it, the summaries of the
// connection settings, the commands of a changed group, Save to Project,
// and the supported device list.
#include "ui/dialogs/debugsettingsdialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMutexLocker>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

#include <algorithm>
#include <cstring>
#include <vector>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "device/device.h"
#include "device/probeapi.h"
#include "device/probelib.h"
#include "foundation/app/cmdids.h"
#include "foundation/app/log.h"
#include "foundation/app/msgcatalog.h"
#include "foundation/files/vxfile.h"
#include "foundation/files/xml.h"
#include "project/project.h"
#include "project/settings.h"
#include "script/scrhost.h"
#include "script/vxconst.h"
#include "ui/dialogs/deviceselectdialog.h"
#include "ui/dialogs/dialogs_hooks.h"
#include "ui/dialogs/hostifdialog.h"
#include "ui/dialogs/targetifdialog.h"
#include "ui/widgets/helpers.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/messagebox.h"
#include "ui/widgets/style.h"
#include "ui_debugsettingsdialog.h"

namespace {

// Edits a private copy of the device's settings XML and sends only what changed. Each sub-dialog
// returns an XML fragment that is merged into settingsText, and the summaries are parsed anew from
// that text. Accepting compares the text with initialSettingsText and runs the commands of the
// groups that differ; rejecting puts the initial text back. Save to Project formats the same
// commands as script lines before it accepts. The device list is read from the probe library and
// filtered by core family and by the cores the device supports.
const U8 _dsdSupportedFamilies[] = {0x06, 0x01, 0x03, 0x0E, 0x07, 0x09, 0x0A, 0x0B, 0x0F, 0x08, 0x0C, 0x14, 0x13};

// Index -1 with a null record asks for the number of devices. The lock is taken here and is not
// recursive, so a caller must not already hold ProbeApiMutex.
int _DsdGetInfo(int index, VEXOARM_DEVICE_INFO* info) {
  QMutexLocker<QMutex> locker(&ProbeApiMutex);
  return PROBEAPI_Backend()->VxDebug_DEVICE_GetInfo(index, info);
}

// Cuts the text to size - 1 bytes and always terminates it, so size must be at least 1. A null
// text leaves the field as it was.
void _DsdCopyText(char* field, size_t size, const char* text) {
  if (!text) return;
  const size_t n = strnlen(text, size - 1);
  memcpy(field, text, n);
  field[n] = 0;
}

const DLGS_SERVICES _dsdNoServices = {};
// Never null, so callers only have to test the hook they want to call.
const DLGS_SERVICES* _dsdServices = &_dsdNoServices;
// Shared by all instances of the dialog and kept after one closes; it is set when a device is
// picked in the selection dialog.
I32 _dsdLastSelectedCoreId = 0;

// The record and the element's own speed in Hz (before adaptive or max
// speed replace it).
void _DsdParse(const QString& text, CONNECTION_SETTINGS* out, I32* rawSpeed) {
  *out = CONNECTION_SETTINGS();
  XML_DOCUMENT doc;
  const QByteArray bytes = text.toUtf8();
  XML_LoadBuffer(&doc, bytes.constData(), int(bytes.size()));
  const XML_ELEMENT root = XML_GetRoot(&doc);
  auto number = [&](const char* name, U64 defaultValue) {
    return U32(XML_GetNodeValueU64(XML_FindElement(root, name), defaultValue));
  };
  // Takes the length from the node instead of relying on a terminator. Double quotes are dropped
  // wherever they stand, but a line break inside the text survives the trimming.
  auto textOf = [&](const char* name) {
    const XML_ELEMENT e = XML_FindElement(root, name);
    QString t = e.node ? QString::fromUtf8(e.node->value(), int(e.node->value_size())) : QString();
    t.remove(QLatin1Char('"'));
    return t.trimmed();
  };
  // The default of 1 means USB here; for TargetIF below it means SWD.
  out->hostIF = I32(number("ConnectMode", 1));
  out->useSerialNo = I32(number("UseSerialNo", 0));
  out->serialNo = number("USBSerialNo", 0);
  out->coreIndex = I32(number("CoreIndex", 0));
  out->endian = I32(number("Endian", 0));
  out->targetIF = I32(number("TargetIF", 1));
  out->drPre = I32(number("DRPre", 0));
  out->irPre = I32(number("IRPre", 0));
  // The element holds kHz and the record Hz, so 4000 becomes 4000000.
  out->speed = I32(U32(number("Speed", 0) * 1000u));
  out->multipleTargets = number("MultipleTargets", 0) != 0;
  out->adaptive = number("UseAdaptive", 0) != 0;
  out->maxSpeed = number("UseMaxSpeed", 0) != 0;
  out->hostName = textOf("HostName");
  out->gdbServerHostName = textOf("GdbServerHostName");
  out->deviceName = textOf("DeviceName");
  // Has to be stored before the flags below replace the speed with a marker.
  if (rawSpeed) *rawSpeed = out->speed;
  // 0xFFFF marks adaptive clocking and 0 the maximum speed. When both flags are set, adaptive
  // wins.
  if (out->adaptive)
    out->speed = 0xFFFF;
  else if (out->maxSpeed)
    out->speed = 0;
}

// What the target and host interface commands carry for a record.
QStringList _DsdTargetInterfaceKey(const CONNECTION_SETTINGS& s) {
  // Two records with equal keys lead to the same commands. The scan chain values count as 0 while
  // multipleTargets is off, so editing them then makes no difference.
  return {QString::number(s.targetIF), QString::number(s.speed), QString::number(s.multipleTargets),
          QString::number(s.multipleTargets ? s.drPre : 0), QString::number(s.multipleTargets ? s.irPre : 0)};
}

// The serial number counts only while useSerialNo is set, and a host name only in the mode that
// uses it. Changing the TCP/IP name while connected by USB therefore gives an equal key.
QStringList _DsdHostInterfaceKey(const CONNECTION_SETTINGS& s) {
  switch (s.hostIF) {
    case 1: return {QStringLiteral("1"), s.useSerialNo ? QString::number(s.serialNo) : QString()};
    case 2: return {QStringLiteral("2"), s.hostName};
    case 4: return {QStringLiteral("4"), s.gdbServerHostName};
    default: return {QString::number(s.hostIF)};
  }
}

bool _DsdUnwritable(const QString& text) {
  return text.contains(QLatin1Char('"')) || text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

}  // namespace

// Only the pointer is kept, so the caller's table must outlive its use here. Null selects the
// empty table.
void DLGS_SetServices(const DLGS_SERVICES* services) { _dsdServices = services ? services : &_dsdNoServices; }
const DLGS_SERVICES* DLGS_GetServices() { return _dsdServices; }

I32 CDebugSettingsDialog::GetLastSelectedCoreId() { return _dsdLastSelectedCoreId; }

U32 CDebugSettingsDialog::GetDeviceCount() {
  const int n = _DsdGetInfo(-1, nullptr);
  // A negative result is an error code and counts as no devices.
  return n > 0 ? U32(n) : 0;
}

// Returns how many entries were filled, which can be well below GetDeviceCount because of the two
// filters. An empty vector's data pointer is fine, as capacity 0 returns at once.
U32 CDebugSettingsDialog::GetSupportedDevices(DEVICE_ENTRY* entries, U32 capacity) {
  if (!entries || capacity == 0) return 0;
  const U32 n = GetDeviceCount();
  CDevice* device = GetDevice();
  std::vector<U32> cores = device->GetSupportedCores();
  // The list may not have been read yet, so it is refreshed once. If it is still empty, the filter
  // on exact cores below is switched off instead of rejecting everything.
  if (cores.empty()) {
    device->UpdateSupportedCoresList();
    cores = device->GetSupportedCores();
  }
  U32 filled = 0;
  for (U32 i = 0; i < n && filled < capacity; ++i) {
    VEXOARM_DEVICE_INFO info;
    memset(&info, 0, sizeof info);
    info.SizeOfStruct = sizeof info;
    // The result needs no test: a record left zeroed has core family 0, which is not in the list,
    // and is skipped.
    _DsdGetInfo(int(i), &info);
    // The top byte of the core id is its family, so 0x0E0100FF belongs to family 0x0E.
    const U8 family = U8(info.Core >> 24);
    if (std::find(std::begin(_dsdSupportedFamilies), std::end(_dsdSupportedFamilies), family) ==
        std::end(_dsdSupportedFamilies))
      continue;
    if (!cores.empty() && std::find(cores.begin(), cores.end(), info.Core) == cores.end()) continue;
    DEVICE_ENTRY& e = entries[filled++];
    _DsdCopyText(e.acDevice, sizeof e.acDevice, info.sName);
    _DsdCopyText(e.acManu, sizeof e.acManu, info.sManu);
    CDeviceSelectionDialog::FormatFlashSize(&info, e.acFlashSize, &e.FlashSize);
    e.Core = info.Core;
    e.FlashAddr = info.FlashAddr;
    e.RAMAddr = info.RAMAddr;
    e.RAMSize = info.RAMSize;
  }
  return filled;
}

// ---- Settings text: record, summaries, commands --------------------------

void CDebugSettingsDialog::ParseSettingsXml(const QString& text, CONNECTION_SETTINGS* out) {
  if (out) _DsdParse(text, out, nullptr);
}

QString CDebugSettingsDialog::GetHostInterfaceText(const QString& text) {
  CONNECTION_SETTINGS s;
  _DsdParse(text, &s, nullptr);
  switch (s.hostIF) {
    case 1:
      return s.useSerialNo ? QStringLiteral("USB: SN=%1").arg(s.serialNo) : QStringLiteral("USB");
    case 2: return QStringLiteral("TCP/IP: ") + s.hostName;
    case 4: return QStringLiteral("GDB Server: ") + s.gdbServerHostName;
    default: return QString();
  }
}

// An unknown interface number yields an empty name, leaving just the colon and the speed.
QString CDebugSettingsDialog::GetTargetInterfaceText(const QString& text) {
  CONNECTION_SETTINGS s;
  I32 rawSpeed = 0;
  _DsdParse(text, &s, &rawSpeed);
  const char* name = VXAPI::GetTargetIFName(s.targetIF);
  QString out = QString::fromLatin1(name ? name : "") + QStringLiteral(": ");
  if (s.maxSpeed)
    out += QStringLiteral("auto speed");
  else if (s.adaptive)
    out += QStringLiteral("adaptive speed");
  else
    out += QString::fromUtf8(VXAPI::GetFrequencyText(rawSpeed, true));
  // Nonzero values are shown even while multipleTargets is off.
  if (s.multipleTargets || s.drPre != 0 || s.irPre != 0)
    out += QStringLiteral(", DRPre=%1, IRPre=%2").arg(s.drPre).arg(s.irPre);
  return out;
}

QString CDebugSettingsDialog::GetTargetDeviceText(const QString& text) {
  CONNECTION_SETTINGS s;
  _DsdParse(text, &s, nullptr);
  QString out = s.deviceName;
  if (s.coreIndex != 0) out += QStringLiteral(", Core #%1").arg(s.coreIndex);
  if (s.endian != 0) out += QStringLiteral(", Big Endian");
  return out;
}

// The number packs major * 10000 + minor * 100 + letter. 76204 gives 7.62d, since 96 + 4 is the
// code of d, and 80002 gives 8.00b. A letter value of 0 adds nothing.
QString CDebugSettingsDialog::FormatLibVersion(U32 version) {
  const U32 minor = (version / 100) % 100, letter = version % 100;
  QString text = QStringLiteral("%1.%2%3").arg(version / 10000).arg(minor < 10 ? "0" : "").arg(minor);
  if (letter) text += QChar(char16_t(96 + letter));
  return text.left(7);
}

// Stores the arguments with each command and returns only the ids, in the order they should run.
// The ids must be executed or formatted before something else sets arguments for the same
// commands. An empty device name leaves out the device command but not the endianness.
QList<I32> CDebugSettingsDialog::GetTargetDeviceSettings(bool forApply) const {
  CONNECTION_SETTINGS s;
  _DsdParse(settingsText, &s, nullptr);
  QList<I32> ids;
  if (s.deviceName.isEmpty()) {
    LOG_GuiFileOnly(QStringLiteral("VexoSettingsDialog::GetTargetDeviceSettings: invalid device name"));
  } else {
    CMD_SetArgsFromVariants(CMD_PROJECT_SET_DEVICE, {s.deviceName});
    ids << CMD_PROJECT_SET_DEVICE;
  }
  // A change back to little endian must reach the device as well.
  if (s.endian != 0 || forApply) {
    CMD_SetArgsFromVariants(CMD_TARGET_SET_ENDIANESS, {s.endian});
    ids << CMD_TARGET_SET_ENDIANESS;
  }
  return ids;
}

// An unknown mode returns no command and leaves the stored arguments alone. USB without a chosen
// serial number passes an empty second argument.
QList<I32> CDebugSettingsDialog::GetHostInterfaceSettings() const {
  CONNECTION_SETTINGS s;
  _DsdParse(settingsText, &s, nullptr);
  QList<QVariant> args;
  switch (s.hostIF) {
    case 1: args = {QStringLiteral("USB"), s.useSerialNo ? QString::number(s.serialNo) : QString()}; break;
    case 2: args = {QStringLiteral("IP"), s.hostName}; break;
    case 4: args = {QStringLiteral("GDB_Server"), s.gdbServerHostName}; break;
    default: return {};
  }
  CMD_SetArgsFromVariants(CMD_PROJECT_SET_HOST_IF, args);
  return {CMD_PROJECT_SET_HOST_IF};
}

QList<I32> CDebugSettingsDialog::GetTargetInterfaceSettings(bool forApply) const {
  CONNECTION_SETTINGS s;
  _DsdParse(settingsText, &s, nullptr);
  QString tif;
  switch (s.targetIF) {
    case 0: tif = QStringLiteral("JTAG"); break;
    case 1: tif = QStringLiteral("SWD"); break;
    case 3: tif = QStringLiteral("FINE"); break;
    case 7: tif = QStringLiteral("cJTAG"); break;
    default: break;
  }
  CMD_SetArgsFromVariants(CMD_PROJECT_SET_TARGET_IF, {tif});
  // Uses the speed after the flags were applied, so the text made here may stand for the adaptive
  // or maximum marker rather than a frequency.
  CMD_SetArgsFromVariants(CMD_PROJECT_SET_TIFSPEED, {QString::fromUtf8(VXAPI::GetFrequencyText(s.speed, true))});
  QList<I32> ids = {CMD_PROJECT_SET_TARGET_IF, CMD_PROJECT_SET_TIFSPEED};
  // Switching the scan chain off must reach the device as well.
  if (s.multipleTargets || forApply) {
    // With the scan chain off, zeros are sent whatever the record holds, which clears values set
    // earlier.
    CMD_SetArgsFromVariants(CMD_PROJECT_SET_JTAGCONFIG,
                            {s.multipleTargets ? s.drPre : 0, s.multipleTargets ? s.irPre : 0});
    ids << CMD_PROJECT_SET_JTAGCONFIG;
  }
  return ids;
}

// The lines come out as device, host interface, target interface and script.
QStringList CDebugSettingsDialog::GetProjectCommandLines() const {
  QList<I32> ids = GetTargetDeviceSettings();
  ids += GetHostInterfaceSettings();
  ids += GetTargetInterfaceSettings();
  if (!scriptPath.isEmpty()) {
    CMD_SetArgsFromVariants(CMD_PROJECT_SET_VEXO_SCRIPT, {scriptPath});
    ids << CMD_PROJECT_SET_VEXO_SCRIPT;
  }
  QStringList lines;
  // Formatting reads the arguments stored just above. That works for the whole list because no id
  // occurs twice in it, so no later call overwrites an earlier one's arguments.
  for (I32 id : ids) lines << CMD_FormatInvocation(CMD_FindInfo(id));
  return lines;
}

// Returns the label of the first field that cannot be written, or an empty string when all can.
// Parsing has already removed quotes from the device and host names, so only line breaks can stop
// those; the script path is not parsed and can fail on either. A host name is checked only in the
// mode that writes it.
QString CDebugSettingsDialog::GetUnwritableField() const {
  CONNECTION_SETTINGS s;
  _DsdParse(settingsText, &s, nullptr);
  if (_DsdUnwritable(s.deviceName)) return labelTargetDevice->text();
  if ((s.hostIF == 2 && _DsdUnwritable(s.hostName)) || (s.hostIF == 4 && _DsdUnwritable(s.gdbServerHostName)))
    return labelHostInterface->text();
  if (_DsdUnwritable(scriptPath)) return labelVexoScriptFile->text();
  return QString();
}

// Compares with the text of the last show, not with what the device holds now. Unchanged groups
// send nothing, so pressing OK without an edit runs no command.
void CDebugSettingsDialog::ApplySettings() {
  CONNECTION_SETTINGS now, old;
  _DsdParse(settingsText, &now, nullptr);
  _DsdParse(initialSettingsText, &old, nullptr);
  if (now.deviceName != old.deviceName || now.endian != old.endian || now.coreIndex != old.coreIndex) {
    // The core plugin is set up before the commands that select the device. The hook is optional,
    // and it is not called when no device is named.
    if (!now.deviceName.isEmpty() && _dsdServices->initCorePlugin)
      _dsdServices->initCorePlugin(U32(_dsdLastSelectedCoreId), true);
    CMD_ExecuteList(GetTargetDeviceSettings(true));
  }
  // A group is sent when the values its commands carry differ: the speed
  // record already holds the adaptive and maximum speed flags, and the
  // fields the chosen host interface or a switched-off scan chain ignore
  // change nothing.
  if (_DsdTargetInterfaceKey(now) != _DsdTargetInterfaceKey(old))
    CMD_ExecuteList(GetTargetInterfaceSettings(true));
  if (_DsdHostInterfaceKey(now) != _DsdHostInterfaceKey(old)) CMD_ExecuteList(GetHostInterfaceSettings());
  // Here the script path goes straight to the device as a configuration value, whereas Save to
  // Project writes it as a command line.
  if (scriptPath != initialScriptPath)
    GetDevice()->ScheduleSetConfigParam(DCP_VEXO_SCRIPT_FILE, scriptPath.toUtf8().constData());
}

// The first and last 14 characters of the fragment serve as the markers of the section to replace.
// If either marker is missing from settingsText, or they are out of order, the text stays
// unchanged and a warning is logged.
void CDebugSettingsDialog::MergeSettingsXml(const QString& fragment) {
  const int markerLength = 14;
  bool merged = false;
  // Below 28 characters the two markers would overlap.
  if (fragment.size() >= 2 * markerLength) {
    const QString startMarker = fragment.left(markerLength), endMarker = fragment.right(markerLength);
    const int start = settingsText.indexOf(startMarker);
    const int end = settingsText.lastIndexOf(endMarker);
    if (start >= 0 && end >= start + markerLength) {
      // Both markers are replaced along with what lies between them. With start at 100 and end at
      // 400, 314 characters are taken out.
      settingsText.replace(start, end + markerLength - start, fragment);
      merged = true;
    }
  }
  if (!merged) LOG_GuiWarning(QStringLiteral("Interface settings too long; not applied"));
}

// Must be called after each change of settingsText. The script path has no summary, as its box is
// edited directly.
void CDebugSettingsDialog::UpdateSummaries() {
  editBoxHostInterface->setText(GetHostInterfaceText(settingsText));
  editBoxTargetInterface->setText(GetTargetInterfaceText(settingsText));
  editBoxTargetDevice->setText(GetTargetDeviceText(settingsText));
}

// ---- The dialog ------------------------------------------------------------

CDebugSettingsDialog::CDebugSettingsDialog(QWidget* parent) : CDialog(parent), result(0), connected(false) {
  CDevice* device = GetDevice();
  settingsText = QString::fromStdString(device->GetSettingsXml());
  initialSettingsText = settingsText;
  const DEV_CONFIG config = device->GetConfig();
  // The length is bounded by the array, so a path that fills it without a terminator is still read
  // correctly.
  scriptPath = QString::fromUtf8(config.VexoScriptFile, int(strnlen(config.VexoScriptFile, sizeof config.VexoScriptFile)));
  initialScriptPath = scriptPath;
  // Must come before the connections: it sets the widget pointers and makes the buttons anew. It
  // also fills the script box while textChanged is not yet connected.
  _Init();
  connect(buttonSelectDevice, &QToolButton::clicked, this, &CDebugSettingsDialog::OnButtonSelectDeviceClicked);
  connect(buttonSelectHostIF, &QToolButton::clicked, this, &CDebugSettingsDialog::OnButtonSelectHostInterfaceClicked);
  connect(buttonSelectTargetIF, &QToolButton::clicked, this,
          &CDebugSettingsDialog::OnButtonSelectTargetInterfaceClicked);
  connect(buttonSelectVexoScriptFile, &QToolButton::clicked, this,
          &CDebugSettingsDialog::OnButtonSelectVexoScriptFileClicked);
  connect(buttonBox->button(QDialogButtonBox::Ok), &QPushButton::clicked, this, &CDebugSettingsDialog::OnButtonOkClicked);
  connect(buttonBox->button(QDialogButtonBox::Cancel), &QPushButton::clicked, this,
          &CDebugSettingsDialog::OnButtonCancelClicked);
  connect(buttonBox->button(QDialogButtonBox::Save), &QPushButton::clicked, this,
          &CDebugSettingsDialog::OnButtonSaveToProjectClicked);
  connect(editBoxVexoScriptFile, &QLineEdit::textChanged, this, &CDebugSettingsDialog::OnEditBoxVexoScriptFileChanged);
  UpdateSummaries();
}

CDebugSettingsDialog::~CDebugSettingsDialog() = default;

void CDebugSettingsDialog::_Init() {
  // The form object is only a carrier of pointers and may go out of scope, since the widgets it
  // creates are children of the dialog.
  Ui::CDebugSettingsDialog form;
  form.setupUi(this);
  frameVexoInfo = form.frameVexoInfo;
  labelModelText = form.labelModelText;
  labelModel = form.labelModel;
  labelSerialNoText = form.labelSerialNoText;
  labelSerialNo = form.labelSerialNo;
  labelDLLVersionText = form.labelDLLVersionText;
  labelDLLVersion = form.labelDLLVersion;
  labelDLLPathText = form.labelDLLPathText;
  labelDLLPath = form.labelDLLPath;
  labelTargetDevice = form.labelTargetDevice;
  labelTargetInterface = form.labelTargetInterface;
  labelHostInterface = form.labelHostInterface;
  labelVexoScriptFile = form.labelVexoScriptFile;
  frameTargetDevice = form.frameTargetDevice;
  frameTargetInterface = form.frameTargetInterface;
  frameHostInterface = form.frameHostInterface;
  frameVexoScriptFile = form.frameVexoScriptFile;
  editBoxTargetDevice = form.editBoxTargetDevice;
  editBoxTargetInterface = form.editBoxTargetInterface;
  editBoxHostInterface = form.editBoxHostInterface;
  editBoxVexoScriptFile = form.editBoxVexoScriptFile;
  buttonSelectDevice = form.buttonSelectDevice;
  buttonSelectTargetIF = form.buttonSelectTargetIF;
  buttonSelectHostIF = form.buttonSelectHostIF;
  buttonSelectVexoScriptFile = form.buttonSelectVexoScriptFile;
  line = form.line;
  buttonBox = form.buttonBox;
  // What the designer file leaves to the program: the icons and the rows'
  // frameless summaries.
  setWindowIcon(GUI_GetIcon(QStringLiteral("plug-connect.png")));
  for (QLineEdit* e : {editBoxTargetDevice, editBoxTargetInterface, editBoxHostInterface, editBoxVexoScriptFile})
    GUI_SetFrameless(e);
  for (QToolButton* b : {buttonSelectDevice, buttonSelectTargetIF, buttonSelectHostIF, buttonSelectVexoScriptFile})
    b->setIcon(GUI_GetIcon(QStringLiteral("pencil.png")));
  GUI_InitDialog(this);
  // The buttons are made after the dialog's font is set and keep the
  // application's.
  buttonBox->clear();
  buttonBox->addButton(QDialogButtonBox::Save);
  buttonBox->addButton(QDialogButtonBox::Ok);
  buttonBox->addButton(QDialogButtonBox::Cancel);
  // The script box is missing from this list on purpose of use: it is the one field that can be
  // typed into.
  for (QLineEdit* e : {editBoxTargetDevice, editBoxTargetInterface, editBoxHostInterface}) {
    GUI_SetBackgroundRole(e, QPalette::Window);
    e->setReadOnly(true);
    e->setEnabled(true);
  }
  const int frameHeight = GUI_GetLineHeight(0) + 8;
  for (QFrame* f : {frameTargetDevice, frameTargetInterface, frameHostInterface, frameVexoScriptFile})
    f->setMaximumHeight(frameHeight);
  editBoxVexoScriptFile->setText(scriptPath);
  // The button exists only since it was added above, so its text cannot be set earlier.
  buttonBox->button(QDialogButtonBox::Save)->setText(tr("  Save to Project  "));
}

// Nothing can be changed here while connected; the flag was read when the dialog was shown.
void CDebugSettingsDialog::OnButtonSelectDeviceClicked() {
  if (connected) {
    CMessageBox::ShowSettingNotEditable(labelTargetDevice->text());
    return;
  }
  // The selection dialog works on a copy, so cancelling it leaves settingsText untouched.
  QString copy = settingsText;
  // Sized for all devices, as the filtered number is known only afterwards; count tells how many
  // entries are valid.
  std::vector<DEVICE_ENTRY> entries(GetDeviceCount());
  const U32 count = GetSupportedDevices(entries.data(), U32(entries.size()));
  QWidget* parent = GUI_GetMainWindow();
  const DEVICE_SELECTION selection = CDeviceSelectionDialog::SelectTargetDevice(
      parent ? parent : this, entries.data(), count, &copy, false, QString());
  if (selection.accepted) {
    _dsdLastSelectedCoreId = selection.coreId;
    MergeSettingsXml(copy);
  }
  buttonSelectDevice->setFocus();
  UpdateSummaries();
}

void CDebugSettingsDialog::OnButtonSelectHostInterfaceClicked() {
  if (connected) {
    CMessageBox::ShowSettingNotEditable(labelHostInterface->text());
    return;
  }
  CHostInterfaceDialog* d = new CHostInterfaceDialog(this);
  d->ReadSettingsXml(settingsText);
  d->exec();
  // The fragment has to be fetched before the dialog is deleted below.
  if (d->GetAccepted() == 1) MergeSettingsXml(d->WriteSettingsXml());
  delete d;
  buttonSelectHostIF->setFocus();
  UpdateSummaries();
}

// Stays editable while connected, unlike the device and the host interface.
void CDebugSettingsDialog::OnButtonSelectTargetInterfaceClicked() {
  CTargetInterfaceDialog* d = new CTargetInterfaceDialog(this);
  d->ReadSettingsXml(settingsText);
  d->exec();
  if (d->GetAccepted() == 1) MergeSettingsXml(d->WriteSettingsXml());
  delete d;
  buttonSelectTargetIF->setFocus();
  UpdateSummaries();
}

void CDebugSettingsDialog::OnButtonSelectVexoScriptFileClicked() {
  const QString path = GUI_GetOpenFileName(GUI_GetMainWindow(), this, tr("Vexo Script File"), SCR_GetProjectDir(),
                                           VxFile::GetAllFilesFilter());
  // An empty path means the file choice was cancelled. Setting the text triggers textChanged, and
  // that handler updates scriptPath.
  if (!path.isEmpty()) editBoxVexoScriptFile->setText(path);
  buttonSelectVexoScriptFile->setFocus();
  UpdateSummaries();
}

void CDebugSettingsDialog::OnEditBoxVexoScriptFileChanged(const QString& text) { scriptPath = text; }

// An empty path is valid and means that no script is used. Both OK and Save to Project stop here
// while a named file does not exist, leaving the dialog open.
bool CDebugSettingsDialog::_CheckScriptFile() {
  if (scriptPath.isEmpty() || VxFile::FileExists(scriptPath)) return true;
  CMessageBox::Show(tr("File not found"), tr("The Vexo Script was not found:\n") + scriptPath, 0, QString(),
                    QDialogButtonBox::Ok, 0, nullptr);
  return false;
}

void CDebugSettingsDialog::OnButtonOkClicked() {
  if (_CheckScriptFile()) accept();
}

void CDebugSettingsDialog::OnButtonCancelClicked() { reject(); }

void CDebugSettingsDialog::OnButtonSaveToProjectClicked() {
  if (!_CheckScriptFile()) return;
  // A project-script text cannot hold a double quote or a line break: such a
  // line would break the project or run as further commands at its next load.
  const QString field = GetUnwritableField();
  if (!field.isEmpty()) {
    CMessageBox::Show(tr("Save to Project"),
                      tr("The setting \"%1\" holds a double quote or a line break and cannot be written to the "
                         "project file.").arg(field),
                      0, QString(), QDialogButtonBox::Ok, 0, nullptr);
    return;
  }
  const QStringList lines = GetProjectCommandLines();
  CProject* project = CProject::Instance();
  const QString path = SCR_GetProjectFilePath();
  // A result of 0 is success, and only then is the message logged and Saved emitted. The dialog is
  // accepted in both cases, so the settings reach the device either way.
  if (UpdateProjectFileSettings(path, true, lines, CProject::GetConnectionSettingsPatterns(), true) == 0) {
    LOG_GuiInfo(QString::fromUtf8(MSG_Format(237, nullptr, 0)));
    emit project->Saved(path);
  }
  accept();
}

// Both OK and Save to Project end here, which makes this the single place where settings are
// applied.
void CDebugSettingsDialog::accept() {
  ApplySettings();
  result = 1;
  QDialog::accept();
}

// Qt also comes here for the Escape key and the window's close button, so these discard the edits
// as Cancel does.
void CDebugSettingsDialog::reject() {
  settingsText = initialSettingsText;
  result = 0;
  QDialog::reject();
}

void CDebugSettingsDialog::showEvent(QShowEvent* event) {
  CDialog::showEvent(event);
  CDevice* device = GetDevice();
  // Read once per show. The handlers use this stored flag, so a connection made or lost while the
  // dialog is open does not alter what can be edited.
  connected = device->IsConnected();
  UpdateSummaries();
  line->hide();
  const QString model = QString::fromStdString(device->GetVexoFirmwareStr());
  const U32 serial = device->GetVexoSerialNo();
  // With another backend the probe details appear only when a GDB server reports both a model and
  // a serial number. Otherwise they depend on being connected.
  if (PROBEAPI_Backend() != &VexoProbeBackend) {
    const bool viaServer = PROBEAPI_IsVexoGdbServer() && !model.isEmpty() && serial > 0;
    frameVexoInfo->setVisible(viaServer);
    // The title is tested first because this code runs at each show and would otherwise append the
    // suffix again.
    if (viaServer && !frameVexoInfo->title().endsWith(QLatin1String(" (connected via Vexo GDB server)")))
      frameVexoInfo->setTitle(frameVexoInfo->title() + tr(" (connected via Vexo GDB server)"));
  } else {
    frameVexoInfo->setVisible(connected);
  }
  labelModel->setText(model);
  labelSerialNo->setText(QString::number(serial));
  QString version;
  if (connected) {
    U32 v;
    {
      // The inner block releases the lock right after the call, before the widgets are updated and
      // events are processed.
      QMutexLocker<QMutex> locker(&ProbeApiMutex);
      v = PROBEAPI_Backend()->VxDebug_GetDLLVersion();
    }
    version = FormatLibVersion(v);
  }
  labelDLLVersion->setText(version);
  PROBELIB_LoadOptional();
  // Starts zeroed, so a path that was not filled in reads as empty and its row is hidden below.
  char path[2048] = {};
  CDevice::GetModulePath(VEXO_LIB_FILE_NAME, path);
  labelDLLPath->setText(QString::fromLocal8Bit(path));
  labelDLLVersionText->setText(tr("API/DLL Version:"));
  labelDLLPathText->setText(tr("DLL Path:"));
  labelDLLPathText->setVisible(path[0] != 0);
  labelDLLPath->setVisible(path[0] != 0);
  adjustSize();
  // Lets the layout settle so that the frame height read next is the final one. User input is held
  // back, so no button can be pressed halfway through.
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 1);
  // The width follows the row height: a frame of 24 pixels gives 384. The height of 0 makes Qt
  // settle on the smallest height the layout allows.
  resize(16 * frameTargetDevice->height(), 0);
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 1);
  const QPoint c = HOSTIF_DialogCentre();
  // Centres the dialog by its final size, which is why the move follows the resize. A centre at x
  // = 960 and a width of 400 put the left edge at 760; the title bar is subtracted from y.
  move(c.x() - width() / 2, c.y() - height() / 2 - style()->pixelMetric(QStyle::PM_TitleBarHeight));
  buttonBox->button(QDialogButtonBox::Cancel)->setFocus();
  // Sets the baseline for this show, which ApplySettings compares against and reject restores.
  initialSettingsText = settingsText;
}
