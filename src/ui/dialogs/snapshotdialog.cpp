// snapshotdialog.cpp: the debug snapshot dialog: its form
// (snapshotdialog.ui) and what is set after it, options and Select All, the
// file field with the header of the file to load, the two selections and
// their user-file lines, and the load diagnostics.
#include "ui/dialogs/snapshotdialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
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
#include "ui_snapshotdialog.h"

namespace {

CSnapshotDialog* _snapshotDialog = nullptr;
const char _regionKey[] = "SnapshotMemoryRegion";
const char _registerKey[] = "SnapshotRegister";

const CFG_GROUP_PATH& _SnapGroup() {
  static const CFG_GROUP_PATH g{QStringLiteral("AppData"), QStringLiteral("SnapshotDialog")};
  return g;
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
  Ui::SnapshotDialog f;
  f.setupUi(this);
  frameSaveSnapshot = f.frameSaveSnapshot;
  frame = f.frame;
  checkBoxSelectAll = f.checkBoxSelectAll;
  groupBoxTargetState = f.groupBoxTargetState;
  checkBoxRAM = f.checkBoxRAM;
  buttonSelectMem = f.buttonSelectMem;
  checkBoxRegs = f.checkBoxRegs;
  buttonSelectRegs = f.buttonSelectRegs;
  groupBoxSessionData = f.groupBoxSessionData;
  checkBoxTrace = f.checkBoxTrace;
  checkBoxHSS = f.checkBoxHSS;
  checkBoxPowerTrace = f.checkBoxPowerTrace;
  checkBoxTerminal = f.checkBoxTerminal;
  checkBoxConsole = f.checkBoxConsole;
  groupBoxFile = f.groupBoxFile;
  frameFile = f.frameFile;
  editBoxFile = f.editBoxFile;
  buttonSelectFile = f.buttonSelectFile;
  groupBoxSnapshotInfo = f.groupBoxSnapshotInfo;
  frameSnapshot = f.frameSnapshot;
  labelProperty = f.labelProperty;
  labelValue = f.labelValue;
  buttonBox = f.buttonBox;
  // What the designer file leaves to the program: the file edit's frameless
  // look and the chooser's icon, from the program's icon set. The title
  // follows the mode (SetSaveMode).
  GUI_SetFrameless(editBoxFile);
  buttonSelectFile->setIcon(GUI_GetIcon(QStringLiteral("folder-horizontal-open.png")));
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
