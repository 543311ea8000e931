// snapshotdialog.cpp: the debug snapshot dialog: form, options and Select
// All, the file field with the header of the file to load, the two
// selections and their user-file lines, and the load diagnostics.
#include "ui/dialogs/snapshotdialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <cctype>

#include "commands/cmdrun.h"
#include "foundation/app/appenv.h"
#include "foundation/app/cfg.h"
#include "foundation/app/cmdids.h"
#include "foundation/app/log.h"
#include "foundation/files/vxfile.h"
#include "foundation/text/numformat.h"
#include "foundation/text/str.h"
#include "project/session.h"
#include "project/userfile.h"
#include "script/scrhost.h"
#include "ui/dialogs/warningsdialog.h"
#include "ui/widgets/helpers.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/messagebox.h"
#include "ui/widgets/style.h"
#include "ui/windows/memory/memmapdialog.h"
#include "ui/windows/registers/regselect.h"

namespace {

CSnapshotDialog* _snapshotDialog = nullptr;
const char _regionKey[] = "SnapshotMemoryRegion";
const char _registerKey[] = "SnapshotRegister";

const CFG_GROUP_PATH& _SnapGroup() {
  static const CFG_GROUP_PATH g{QStringLiteral("AppData"), QStringLiteral("SnapshotDialog")};
  return g;
}

QCheckBox* _SnapBox(QWidget* parent, QGridLayout* grid, const char* name, const char* text, int row, int column) {
  auto* b = new QCheckBox(QString::fromLatin1(text), parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setChecked(true);
  grid->addWidget(b, row, column);
  return b;
}

QString _HexText(U64 value) { return STR_FormatHexGrouped(value, 0, true, false, false); }

// One field of a user-file line: the text after the "=" found from a
// position up to the next "," (or the end), trimmed and unquoted; *next is
// where the search for the following field starts, -1 when there is no "=".
QString _NextField(const QString& line, int from, int* next) {
  const int eq = static_cast<int>(line.indexOf(QLatin1Char('='), from));
  if (eq < 0) {
    *next = -1;
    return QString();
  }
  int end = static_cast<int>(line.indexOf(QLatin1Char(','), eq + 1));
  if (end < 0) end = static_cast<int>(line.size());
  *next = eq + 2;
  return STR_UnquoteString(line.mid(eq + 1, end - eq - 1).trimmed());
}

bool _ParseHexField(const QString& text, U64* value) {
  QString digits = text.trimmed();
  if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) digits = digits.mid(2);
  // Hexadecimal digits only: the number reader would also take a sign or
  // white space after the "0x".
  for (const QChar c : digits)
    if (!isxdigit(c.toLatin1()) || c.unicode() > 0x7F) return false;
  bool ok = false;
  *value = digits.toULongLong(&ok, 16);
  return ok && !digits.isEmpty();
}

}  // namespace

int (*CSnapshotDialog::ExecHook)(CSnapshotDialog* dialog) = nullptr;

CSnapshotDialog* CSnapshotDialog::Instance() {
  if (!_snapshotDialog) new CSnapshotDialog(GUI_GetMainWindow());
  return _snapshotDialog;
}

CSnapshotDialog* CSnapshotDialog::Existing() { return _snapshotDialog; }

CSnapshotDialog::CSnapshotDialog(QWidget* parent) : CDialog(parent), registerSelection(nullptr) {
  if (!_snapshotDialog) _snapshotDialog = this;
  memorySelection = new CMemMapConfigDialog(this, Qt::WindowFlags());
  BuildForm();
  GUI_InitDialog(this);
  frameSnapshot->setMinimumHeight(9 * GUI_GetLineHeight(FONT_APP));
  memorySelection->setWindowTitle(QStringLiteral("Select Snapshot Memory Regions"));
  diagnostics = new CWarningsDialog(this);
  diagnostics->buttonBox->setStandardButtons(QDialogButtonBox::Open | QDialogButtonBox::Close);
  ConnectSignals();
  RestoreSettings();
}

CSnapshotDialog::~CSnapshotDialog() {
  SaveSettings();
  if (_snapshotDialog == this) _snapshotDialog = nullptr;
}

void CSnapshotDialog::BuildForm() {
  setObjectName(QStringLiteral("SnapshotDialog"));
  resize(309, 421);
  auto* grid = new QGridLayout(this);
  grid->setObjectName(QStringLiteral("gridLayout_2"));
  frameSaveSnapshot = new QFrame(this);
  frameSaveSnapshot->setObjectName(QStringLiteral("frameSaveSnapshot"));
  auto* saveGrid = new QGridLayout(frameSaveSnapshot);
  saveGrid->setObjectName(QStringLiteral("gridLayout"));
  frame = new QFrame(frameSaveSnapshot);
  frame->setObjectName(QStringLiteral("frame"));
  auto* selectAllRow = new QVBoxLayout(frame);
  selectAllRow->setObjectName(QStringLiteral("verticalLayout_4"));
  selectAllRow->setContentsMargins(11, 0, 0, 0);
  checkBoxSelectAll = new QCheckBox(QStringLiteral("Select All"), frame);
  checkBoxSelectAll->setObjectName(QStringLiteral("checkBoxSelectAll"));
  checkBoxSelectAll->setChecked(true);
  selectAllRow->addWidget(checkBoxSelectAll);
  saveGrid->addWidget(frame, 0, 0);
  groupBoxTargetState = new QGroupBox(QStringLiteral("Target State"), frameSaveSnapshot);
  groupBoxTargetState->setObjectName(QStringLiteral("groupBoxTargetState"));
  auto* target = new QGridLayout(groupBoxTargetState);
  target->setObjectName(QStringLiteral("gridLayout_3"));
  target->setVerticalSpacing(4);
  checkBoxRAM = _SnapBox(groupBoxTargetState, target, "checkBoxRAM", "Memory Regions", 0, 0);
  checkBoxRAM->setToolTip(QStringLiteral("Target RAM areas"));
  checkBoxRAM->setStatusTip(QStringLiteral("Target RAM areas"));
  buttonSelectMem = new QPushButton(QStringLiteral("Select..."), groupBoxTargetState);
  buttonSelectMem->setObjectName(QStringLiteral("buttonSelectMem"));
  target->addWidget(buttonSelectMem, 0, 1);
  checkBoxRegs = _SnapBox(groupBoxTargetState, target, "checkBoxRegs", "Registers", 1, 0);
  checkBoxRegs->setToolTip(QStringLiteral("Base and floating-point CPU registers"));
  buttonSelectRegs = new QPushButton(QStringLiteral("Select..."), groupBoxTargetState);
  buttonSelectRegs->setObjectName(QStringLiteral("buttonSelectRegs"));
  target->addWidget(buttonSelectRegs, 1, 1);
  saveGrid->addWidget(groupBoxTargetState, 1, 0);
  groupBoxSessionData = new QGroupBox(QStringLiteral("Session Data"), frameSaveSnapshot);
  groupBoxSessionData->setObjectName(QStringLiteral("groupBoxSessionData"));
  auto* session = new QGridLayout(groupBoxSessionData);
  session->setObjectName(QStringLiteral("gridLayout_4"));
  checkBoxTrace = _SnapBox(groupBoxSessionData, session, "checkBoxTrace", "Trace", 0, 0);
  checkBoxHSS = _SnapBox(groupBoxSessionData, session, "checkBoxHSS", "Data Graphs", 1, 0);
  checkBoxPowerTrace = _SnapBox(groupBoxSessionData, session, "checkBoxPowerTrace", "Power Graphs", 2, 0);
  checkBoxTerminal = _SnapBox(groupBoxSessionData, session, "checkBoxTerminal", "Terminal Log", 0, 1);
  checkBoxConsole = _SnapBox(groupBoxSessionData, session, "checkBoxConsole", "Console Log", 1, 1);
  saveGrid->addWidget(groupBoxSessionData, 2, 0);
  grid->addWidget(frameSaveSnapshot, 0, 0);
  groupBoxFile = new QGroupBox(QStringLiteral("Output File"), this);
  groupBoxFile->setObjectName(QStringLiteral("groupBoxFile"));
  auto* fileBox = new QVBoxLayout(groupBoxFile);
  fileBox->setObjectName(QStringLiteral("verticalLayout_2"));
  frameFile = new QFrame(groupBoxFile);
  frameFile->setObjectName(QStringLiteral("frameFile"));
  frameFile->setAutoFillBackground(true);
  frameFile->setFrameShape(QFrame::StyledPanel);
  frameFile->setFrameShadow(QFrame::Sunken);
  auto* fileRow = new QHBoxLayout(frameFile);
  fileRow->setObjectName(QStringLiteral("horizontalLayout_6"));
  fileRow->setSpacing(0);
  fileRow->setContentsMargins(0, 0, 0, 0);
  editBoxFile = new QLineEdit(frameFile);
  editBoxFile->setObjectName(QStringLiteral("editBoxFile"));
  GUI_SetFrameless(editBoxFile);
  fileRow->addWidget(editBoxFile);
  buttonSelectFile = new QToolButton(frameFile);
  buttonSelectFile->setObjectName(QStringLiteral("buttonSelectFile"));
  buttonSelectFile->setText(QStringLiteral("..."));
  buttonSelectFile->setIcon(GUI_GetIcon(QStringLiteral("folder-horizontal-open.png")));
  fileRow->addWidget(buttonSelectFile);
  fileBox->addWidget(frameFile);
  grid->addWidget(groupBoxFile, 1, 0);
  groupBoxSnapshotInfo = new QGroupBox(QStringLiteral("Snapshot Info"), this);
  groupBoxSnapshotInfo->setObjectName(QStringLiteral("groupBoxSnapshotInfo"));
  auto* info = new QVBoxLayout(groupBoxSnapshotInfo);
  info->setObjectName(QStringLiteral("verticalLayout_6"));
  frameSnapshot = new QFrame(groupBoxSnapshotInfo);
  frameSnapshot->setObjectName(QStringLiteral("frameSnapshot"));
  frameSnapshot->setAutoFillBackground(true);
  frameSnapshot->setFrameShape(QFrame::StyledPanel);
  frameSnapshot->setFrameShadow(QFrame::Sunken);
  auto* columns = new QHBoxLayout(frameSnapshot);
  columns->setObjectName(QStringLiteral("horizontalLayout"));
  columns->setSpacing(20);
  columns->setContentsMargins(5, 4, 4, 0);
  for (QLabel** label : {&labelProperty, &labelValue}) {
    *label = new QLabel(frameSnapshot);
    (*label)->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    (*label)->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    columns->addWidget(*label);
  }
  labelProperty->setObjectName(QStringLiteral("labelProperty"));
  labelValue->setObjectName(QStringLiteral("labelValue"));
  columns->setStretch(1, 1);
  info->addWidget(frameSnapshot);
  grid->addWidget(groupBoxSnapshotInfo, 2, 0);
  grid->setRowStretch(3, 1);
  buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttonBox->setObjectName(QStringLiteral("buttonBox"));
  grid->addWidget(buttonBox, 4, 0);
  const QList<QWidget*> order{buttonBox,          checkBoxSelectAll, checkBoxRAM,      buttonSelectMem,
                              checkBoxRegs,       buttonSelectRegs,  checkBoxTrace,    checkBoxHSS,
                              checkBoxPowerTrace, checkBoxTerminal,  checkBoxConsole, editBoxFile,
                              buttonSelectFile};
  for (int i = 0; i + 1 < order.size(); ++i) setTabOrder(order[i], order[i + 1]);
}

void CSnapshotDialog::ConnectSignals() {
  connect(buttonSelectFile, &QToolButton::clicked, this, &CSnapshotDialog::OnButtonSelectFileClicked);
  connect(editBoxFile, &QLineEdit::textChanged, this, &CSnapshotDialog::OnFilePathInputChanged);
  connect(buttonBox->button(QDialogButtonBox::Ok), &QPushButton::clicked, this, &CSnapshotDialog::OnButtonOkClicked);
  connect(buttonBox->button(QDialogButtonBox::Cancel), &QPushButton::clicked, this,
          &CSnapshotDialog::OnButtonCancelClicked);
  connect(checkBoxSelectAll, &QCheckBox::stateChanged, this, &CSnapshotDialog::OnCheckboxSelectAllToggled);
  connect(buttonSelectMem, &QPushButton::clicked, this, &CSnapshotDialog::OnButtonSelectRegionsClicked);
  connect(buttonSelectRegs, &QPushButton::clicked, this, &CSnapshotDialog::OnButtonSelectRegsClicked);
  for (QCheckBox* b : OptionBoxes())
    connect(b, &QCheckBox::stateChanged, this, &CSnapshotDialog::UpdateCheckboxSelectAll);
}

QList<QCheckBox*> CSnapshotDialog::OptionBoxes() const {
  return {checkBoxRAM, checkBoxRegs, checkBoxTrace, checkBoxPowerTrace, checkBoxHSS, checkBoxTerminal, checkBoxConsole};
}

// ---- options ---------------------------------------------------------------------------------

U32 CSnapshotDialog::GetFlags() const {
  const QList<QCheckBox*> boxes = OptionBoxes();
  U32 flags = 0;
  for (int i = 0; i < boxes.size(); ++i)
    if (!boxes[i]->isChecked()) flags |= 1u << i;
  return flags;
}

void CSnapshotDialog::RestoreSettings() {
  QString path = APP_GetDefaultDir(QString()) + QLatin1Char('/') + GetDefaultFileName();
  if (!VxFile::IsValidFilePath(path)) path = GetDefaultFileName();
  editBoxFile->setText(path);
  bool ok = false;
  const U64 read = CFG_GetValue(_SnapGroup(), QStringLiteral("Flags"), 0).toString().toULongLong(&ok, 0);
  U32 flags = static_cast<U32>(read);
  if (!ok || read > 0x7F) {
    LOG_GuiWarning(QStringLiteral("Snapshot dialog: setting \"Flags\" is not a set of option bits; every option is on"));
    flags = 0;
  }
  const QList<QCheckBox*> boxes = OptionBoxes();
  for (int i = 0; i < boxes.size(); ++i) boxes[i]->setChecked(!(flags & (1u << i)));
  UpdateCheckboxSelectAll();
}

void CSnapshotDialog::SaveSettings() { CFG_SetValue(_SnapGroup(), QStringLiteral("Flags"), GetFlags()); }

QString CSnapshotDialog::GetDefaultFileName() {
  const QString name = VxFile::GetFileName(SCR_GetProjectFilePath());
  const int dot = static_cast<int>(name.lastIndexOf(QLatin1Char('.')));
  return (dot >= 0 ? name.left(dot) : name) + QLatin1Char('_') + STR_FormatDateYYMMDD(QDate::currentDate()) +
         QStringLiteral(".vxsnap");
}

void CSnapshotDialog::OnCheckboxSelectAllToggled() {
  if (!selectAllLive) return;
  const int before = selectAllState;
  selectAllState = checkBoxSelectAll->checkState();
  selectAllLive = false;
  QList<QCheckBox*> boxes = OptionBoxes();
  boxes << checkBoxSelectAll;
  for (QCheckBox* b : boxes) {
    if (before == Qt::Unchecked) b->setChecked(b->isEnabled());
    else b->setChecked(false);
  }
  selectAllLive = true;
  UpdateCheckboxSelectAll();
}

void CSnapshotDialog::UpdateCheckboxSelectAll() {
  int on = 0;
  const QList<QCheckBox*> boxes = OptionBoxes();
  for (QCheckBox* b : boxes) on += b->isChecked() ? 1 : 0;
  const int state = on == boxes.size() ? Qt::Checked : on == 0 ? Qt::Unchecked : Qt::PartiallyChecked;
  const bool live = selectAllLive;
  selectAllLive = false;
  checkBoxSelectAll->setCheckState(static_cast<Qt::CheckState>(state));
  selectAllLive = live;
  selectAllState = state;
}

// ---- mode, file and header -----------------------------------------------------------------

void CSnapshotDialog::SetSaveMode(bool save) {
  saveMode = save;
  frameSaveSnapshot->setVisible(save);
  groupBoxSnapshotInfo->setVisible(!save);
  groupBoxFile->setTitle(save ? QStringLiteral("Output File") : QStringLiteral("File"));
  setWindowTitle(save ? QStringLiteral("Save Debug Snapshot") : QStringLiteral("Load Debug Snapshot"));
  OnFilePathInputChanged();
  updateGeometry();
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

QString CSnapshotDialog::GetFilePath() const { return editBoxFile->text(); }

bool CSnapshotDialog::ReadHeader(const QString& path, QStringList* properties, QStringList* values) {
  // Only a regular file can be a snapshot: a FIFO or a device would block
  // the reader (and the user interface) until someone writes to it.
  if (!VxFile::IsVirtualFile(path) && !QFileInfo(path).isFile()) return false;
  const QByteArray file = path.toUtf8();
  QByteArray text(SESSION_HEADER_READ_SIZE, '\0');
  if (SESSION_ReadHeader(file.constData(), text.data()) != 0) return false;
  text.truncate(static_cast<int>(qstrnlen(text.constData(), SESSION_HEADER_READ_SIZE)));
  for (const QString& line : QString::fromUtf8(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    const QStringList parts = line.split(QLatin1Char('\t'));
    properties->append(parts.value(0).trimmed());
    values->append(parts.value(1).trimmed());
  }
  return true;
}

void CSnapshotDialog::OnFilePathInputChanged() {
  const QString path = editBoxFile->text();
  if (!saveMode) {
    QStringList properties, values;
    headerValid = ReadHeader(path, &properties, &values);
    if (headerValid) {
      labelProperty->setText(properties.join(QLatin1Char('\n')));
      labelValue->setText(values.join(QLatin1Char('\n')));
    } else {
      labelValue->clear();
      labelProperty->setText(QStringLiteral("not a valid snapshot file"));
    }
  }
  buttonBox->button(QDialogButtonBox::Ok)->setEnabled(VxFile::IsValidFilePath(path) && (saveMode || headerValid));
}

void CSnapshotDialog::OnButtonSelectFileClicked() {
  const QString filter = QStringLiteral("Zelta Debug Snapshot ") + STR_Parenthesize(QStringLiteral("*.vxsnap")) +
                         QStringLiteral(";;") + VxFile::GetAllFilesFilter();
  const QString chosen =
      saveMode ? GUI_GetSaveFileName(this, GUI_GetMainWindow(), QStringLiteral("Save Debug Snapshot"),
                                     editBoxFile->text(), filter, true)
               : GUI_GetOpenFileName(this, GUI_GetMainWindow(), QStringLiteral("Load Debug Snapshot"),
                                     editBoxFile->text(), filter);
  if (!chosen.isEmpty()) editBoxFile->setText(chosen);
}

void CSnapshotDialog::showEvent(QShowEvent* event) {
  CDialog::showEvent(event);
  const int width = 70 * GUI_GetTextWidth(FONT_APP, QStringLiteral("0"));
  const int height = saveMode ? 0 : 25 * GUI_GetLineHeight(FONT_APP);
  resize(width, qMax(height, minimumSizeHint().height()));
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  GUI_CenterOnParent(this);
}

void CSnapshotDialog::OnButtonOkClicked() {
  if (saveMode && VxFile::FileExists(editBoxFile->text()) &&
      CMessageBox::ConfirmOverwrite(VxFile::GetFileName(editBoxFile->text())) != 1)
    return;
  diagnostics->ClearWarnings();
  SetResult(1);
  accept();
}

void CSnapshotDialog::OnButtonCancelClicked() {
  SetResult(0);
  reject();
}

int CSnapshotDialog::Run() {
  m_result = -1;
  if (ExecHook) {
    const int result = ExecHook(this);
    return m_result >= 0 ? m_result : result;
  }
  // Without a screen nobody can answer: cancelled.
  if (QGuiApplication::platformName() == QLatin1String("offscreen")) return 0;
  exec();
  return GetResult();
}

// ---- selections ------------------------------------------------------------------------------

void CSnapshotDialog::OnButtonSelectRegionsClicked() {
  TakeDefaultRegionsIfNone();
  memorySelection->Run();
}

void CSnapshotDialog::OnButtonSelectRegsClicked() {
  if (!registerSelection) {
    registerSelection = new CRegisterSelectionDialog(this);
    registerSelection->setWindowTitle(QStringLiteral("Select Snapshot Registers"));
  }
  registerSelection->exec();
  registerClosingButton = registerSelection->ResultButton;
}

// The default memory regions are taken when first needed (a save, the
// region selection shown): a project opens before its program, whose
// regions belong to the default.
void CSnapshotDialog::ResetSelections() {
  memorySelection->Regions.clear();
  memorySelection->RegionNames.clear();
  memorySelection->UpdateTable();
  memorySelection->ClosingButton = -1;
  keptRegionLines.clear();
  keptRegisterLines.clear();
  CRegisterSelectionDialog::ResetSelection();
  registerClosingButton = -1;
}

void CSnapshotDialog::TakeDefaultRegionsIfNone() {
  if (!memorySelection->Regions.isEmpty() || !keptRegionLines.isEmpty()) return;
  memorySelection->LoadDefaultRegions();
  memorySelection->UpdateTable();
}

void CSnapshotDialog::GetSelection(QList<U32>* coreRegs, QAddrRanges* periphRegs, QList<CAddrRange>* memRegions) {
  TakeDefaultRegionsIfNone();
  if (CRegisterSelectionDialog::SelectedRegisterIds.isEmpty() &&
      CRegisterSelectionDialog::SelectedAddressRanges.isEmpty() && keptRegisterLines.isEmpty())
    CRegisterSelectionDialog::ResetSelection();
  *coreRegs = CRegisterSelectionDialog::SelectedRegisterIds;
  *periphRegs = CRegisterSelectionDialog::SelectedAddressRanges;
  *memRegions = memorySelection->Regions;
}

void CSnapshotDialog::ParseMemoryRegionLine(const QString& line, int lineNo) {
  int next = 1;
  const QString name = _NextField(line, next, &next);
  if (next < 0) return;
  const QString startText = _NextField(line, next, &next);
  if (next < 0) return;
  const QString sizeText = _NextField(line, next, &next);
  if (next < 0) return;
  U64 start = 0, size = 0;
  for (const QString* field : {&startText, &sizeText}) {
    U64 value = 0;
    if (!_ParseHexField(*field, &value)) {
      LOG_GuiWarning(QStringLiteral("Invalid argument ") + *field + QStringLiteral(" at user file line ") +
                     QString::number(lineNo));
      return;
    }
    (field == &startText ? start : size) = value;
  }
  memorySelection->AppendRegion(start, size, name);
  memorySelection->UpdateTable();
}

void CSnapshotDialog::ConfigureUser(const CUserFile& file) {
  const QStringList lines = file.GetLines();
  keptRegionLines.clear();
  keptRegisterLines.clear();
  bool first = true;
  for (int i = 0; i < lines.size(); ++i) {
    if (!lines[i].startsWith(QLatin1String(_regionKey))) continue;
    if (first) {
      memorySelection->Regions.clear();
      memorySelection->RegionNames.clear();
      memorySelection->UpdateTable();
      first = false;
    }
    keptRegionLines << lines[i];
    ParseMemoryRegionLine(lines[i], i);
  }
  QStringList names;
  for (int i = 0; i < lines.size(); ++i) {
    if (!lines[i].startsWith(QLatin1String(_registerKey))) continue;
    const int eq = static_cast<int>(lines[i].indexOf(QLatin1Char('=')));
    if (eq < 0) {
      LOG_GuiWarning(QStringLiteral("Invalid format at user file line ") + QString::number(i));
      continue;
    }
    const QString name = STR_UnquoteString(lines[i].mid(eq + 1).trimmed());
    if (name.isEmpty() || names.contains(name)) continue;
    names << name;
    keptRegisterLines << lines[i];
  }
  if (!names.isEmpty()) CRegisterSelectionDialog::SetSelection(names);
}

QString CSnapshotDialog::GetUserConfigStr() {
  QStringList lines;
  if (memorySelection->ClosingButton == 0x800) {
    for (int i = 0; i < memorySelection->Regions.size(); ++i) {
      const CAddrRange& r = memorySelection->Regions[i];
      lines << QLatin1String(_regionKey) + QLatin1Char('=') + STR_QuoteString(memorySelection->RegionNames.value(i)) +
                   QStringLiteral(", Address=") + _HexText(r.start) + QStringLiteral(", Size=") + _HexText(r.size);
    }
  } else {
    lines << keptRegionLines;
  }
  if (registerClosingButton == QDialogButtonBox::Save) {
    for (const QString& name : CRegisterSelectionDialog::SelectedItemNames)
      lines << QLatin1String(_registerKey) + QLatin1Char('=') + STR_QuoteString(name);
  } else {
    lines << keptRegisterLines;
  }
  return lines.isEmpty() ? QString() : lines.join(QLatin1Char('\n'));
}

// ---- diagnostics -----------------------------------------------------------------------------

void CSnapshotDialog::AddDiagnostic(const QString& text) { diagnostics->AddWarning(text); }

void CSnapshotDialog::ShowLoadDiagnostics() {
  if (diagnostics->WarningCount() == 0) return;
  QString label = QStringLiteral("Warnings occurred during loading of debug snapshot: \n<filepath>");
  label.replace(QStringLiteral("<filepath>"), loadedFile.isEmpty() ? editBoxFile->text() : loadedFile);
  diagnostics->clickedButton = 0;
  diagnostics->Exec(QStringLiteral("Snapshot Load Diagnostics"), label);
  // Shown once: a later load from a script (no dialog, no OK) lists only
  // its own warnings.
  diagnostics->ClearWarnings();
  if (diagnostics->clickedButton == QDialogButtonBox::Open) CMD_Execute(CMD_FILE_OPEN_PROJECT_IN_EDITOR);
}
