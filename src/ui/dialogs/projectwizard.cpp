// projectwizard.cpp: the new project wizard: its form (projectwizard.ui)
// and pages, the probe tables, the file choosers, the remembered inputs,
// the device-dependent lists (register set, instruction set extensions,
// flash banks and their loaders, initial PC and SP) and Finish.
#include "ui/dialogs/projectwizard.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstring>
#include <vector>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "core/corehost.h"
#include "device/device.h"
#include "device/devevt.h"
#include "device/probeapi.h"
#include "foundation/app/appenv.h"
#include "foundation/app/appvars.h"
#include "foundation/app/cfg.h"
#include "foundation/app/cmdids.h"
#include "foundation/app/log.h"
#include "foundation/files/filefinder.h"
#include "foundation/files/vxfile.h"
#include "foundation/text/numformat.h"
#include "foundation/text/str.h"
#include "project/project.h"
#include "script/scrhost.h"
#include "script/vxconst.h"
#include "ui/dialogs/debugsettingsdialog.h"
#include "ui/dialogs/deviceselectdialog.h"
#include "ui/dialogs/dialogs_hooks.h"
#include "ui/dialogs/hostifdialog.h"
#include "ui/widgets/helpers.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/messagebox.h"
#include "ui/widgets/smallwidgets.h"
#include "ui/widgets/style.h"
#include "ui_projectwizard.h"
#include "ui_projectwizard.h"
#include "ui/windows/registers/regwindow.h"

namespace {

// OnButtonSelectDevicePressed appends this text to the device name and GetDeviceName takes it off
// again, so both must use this one constant.
const char* const _pwzBigEndianSuffix = " (Big Endian)";
const int _pwzMaxProbes = 100;
const int _pwzMaxText = 255;  // library texts are shown cut to this many characters

// The list is built on the first call, so it does not depend on the order in which global objects
// are constructed. _LoadInputs and _SaveInputs share it and therefore address the same settings
// group.
const CFG_GROUP_PATH& _PwzGroups() {
  static const CFG_GROUP_PATH groups = {QStringLiteral("AppData"), QStringLiteral("ProjectWizard")};
  return groups;
}

// Null gives an empty text. The scan stops after 4 * 255 = 1020 bytes, so a text without a
// terminating zero is not read further. That is enough for the cut: 255 UTF-16 units take at most
// 765 bytes of UTF-8, and a character split at byte 1020 lies beyond the 255 units that left()
// keeps.
QString _PwzLibText(const char* text) {
  if (!text) return QString();
  return QString::fromUtf8(text, int(strnlen(text, 4 * _pwzMaxText))).left(_pwzMaxText);
}

// Tells whether a text holds a double quote, a line feed or a carriage return. GetUnwritableField
// applies it to the inputs before Finish turns them into project commands.
bool _PwzUnwritable(const QString& text) {
  return text.contains(QLatin1Char('"')) || text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

// Stores at most 511 bytes of UTF-8 and a terminating zero; never a part
// of a character.
void _PwzCopyLocation(char* field, const QString& text) {
  // The field must have room for 512 bytes, as the terminating zero may land at index 511.
  QByteArray bytes = text.toUtf8();
  int n = int(bytes.size());
  if (n > 511) {
    // Starting at the first byte to be dropped, the loop steps back while that byte is a UTF-8
    // continuation byte. With a three-byte character at 510 to 512, byte 511 is a continuation and
    // byte 510 a lead byte, so n becomes 510 and the whole character is left out.
    n = 511;
    while (n > 0 && (U8(bytes[n]) & 0xC0) == 0x80) --n;
  }
  memcpy(field, bytes.constData(), size_t(n));
  field[n] = 0;
}

}  // namespace

// ---- Construction -----------------------------------------------------------------------------

CProjectWizard::CProjectWizard(QWidget* parent)
    : CDialog(parent),
      groupPC(nullptr),
      groupSP(nullptr),
      buttonBack(nullptr),
      buttonNext(nullptr),
      buttonCancel(nullptr),
      pcTouched(false),
      spTouched(false),
      dropDownRow(-1),
      dropDownOpen(false),
      loaderDropDown(nullptr),
      pendingBuffer(nullptr),
      finished(false) {
  // The order of the steps below matters: the form must exist before the loader box can become a
  // child of the bank table, the box must exist before its signal is connected, and the signals
  // must be connected before _LoadInputs so that restored values run the same handlers as typed
  // ones.
  DEVEVT_AddListener(this);
  _InitDialog();
  dropDownRow = -1;
  dropDownOpen = false;
  // A single box serves all rows. It is a child of the bank table, which is why
  // OnFlashBanksDropDownMenuRequested positions it in the table's coordinates.
  loaderDropDown = new CComboBox(tableWidgetFlashBanks);
  loaderDropDown->setObjectName(QStringLiteral("comboBoxFlashLoader"));
  loaderDropDown->hide();
  _ConnectSignals();
  _LoadInputs();
  // Has to follow _LoadInputs, because GetDeviceCore looks up the name in the device box. With an
  // empty box the core is 0 and the call returns at once, leaving the restored register set
  // selected.
  OnCoreSelectionChanged(int(GetDeviceCore()));
}

CProjectWizard::~CProjectWizard() {
  // Comes first because it reads the form's widgets. Being in the destructor, it stores the inputs
  // after Cancel as well as after Finish.
  _SaveInputs();
  // Deleting a child takes it out of its parent's list, so the bank table does not delete the box
  // a second time when the form is destroyed.
  delete loaderDropDown;
  loaderDropDown = nullptr;
  bankAddrs.clear();
  chosenLoaders.clear();
  defaultLoaders.clear();
  DEVEVT_RemoveListener(this);
}

// The generated form object is a local that merely holds pointers. The widgets belong to the
// dialog through their parents, so the members copied here stay valid after it is gone. A widget
// added to the designer file needs its own line here before other methods can reach it.
void CProjectWizard::_BuildForm() {
  Ui::ProjectWizard f;
  f.setupUi(this);
  frameTitle = f.frameTitle;
  labelTitle = f.labelTitle;
  labelSubTitle = f.labelSubTitle;
  stackedWidget = f.stackedWidget;
  frameButtons = f.frameButtons;
  buttonBox = f.buttonBox;
  labelTargetDevice = f.labelTargetDevice;
  editBoxTargetDevice = f.editBoxTargetDevice;
  buttonSelectDevice = f.buttonSelectDevice;
  frameTargetDeviceEditBox = f.frameTargetDeviceEditBox;
  labelCpuSvd = f.labelCpuSvd;
  frameCpuSvdComboBox = f.frameCpuSvdComboBox;
  comboBoxCpuSvdFile = f.comboBoxCpuSvdFile;
  buttonSelectCpuSvdFile = f.buttonSelectCpuSvdFile;
  frameInstSetExtension = f.frameInstSetExtension;
  comboBoxInstSetExtensions = f.comboBoxInstSetExtensions;
  labelTargetPeripherals = f.labelTargetPeripherals;
  framePeripheralsEditBox = f.framePeripheralsEditBox;
  editBoxTargetPeripherals = f.editBoxTargetPeripherals;
  buttonSelectPeripherals = f.buttonSelectPeripherals;
  frameFlashBanks = f.frameFlashBanks;
  labelFlashBanks = f.labelFlashBanks;
  tableWidgetFlashBanks = f.tableWidgetFlashBanks;
  labelTargetInterface = f.labelTargetInterface;
  labelTIFSpeed = f.labelTIFSpeed;
  comboBoxTargetInterface = f.comboBoxTargetInterface;
  comboBoxTIFSpeed = f.comboBoxTIFSpeed;
  labelHostInterface = f.labelHostInterface;
  labelHostOption = f.labelHostOption;
  comboBoxHostInterface = f.comboBoxHostInterface;
  editBoxHostOption = f.editBoxHostOption;
  frameUSB = f.frameUSB;
  tableWidgetUSB = f.tableWidgetUSB;
  frameIP = f.frameIP;
  tableWidgetIP = f.tableWidgetIP;
  labelProgramFile = f.labelProgramFile;
  frameProgramFileEditBox = f.frameProgramFileEditBox;
  editBoxProgramFile = f.editBoxProgramFile;
  buttonSelectProgramFile = f.buttonSelectProgramFile;
  groupBoxInitialPC = f.groupBoxInitialPC;
  radioButtonSetPCToElfEntryPoint = f.radioButtonSetPCToElfEntryPoint;
  radioButtonReadPCFromVectorTable = f.radioButtonReadPCFromVectorTable;
  radioButtonReadPCFromLocation = f.radioButtonReadPCFromLocation;
  lineEditReadFromLocationPC = f.lineEditReadFromLocationPC;
  radioButtonSetPCToLocation = f.radioButtonSetPCToLocation;
  lineEditLocationPC = f.lineEditLocationPC;
  radioButtonDoNotSetPC = f.radioButtonDoNotSetPC;
  groupBoxInitialSP = f.groupBoxInitialSP;
  radioButtonReadSPFromVectorTable = f.radioButtonReadSPFromVectorTable;
  radioButtonReadSPFromLocation = f.radioButtonReadSPFromLocation;
  lineEditReadFromLocationSP = f.lineEditReadFromLocationSP;
  radioButtonSetSPToLocation = f.radioButtonSetSPToLocation;
  lineEditLocationSP = f.lineEditLocationSP;
  radioButtonDoNotSetSP = f.radioButtonDoNotSetSP;
  groupBoxVexoScriptFile = f.groupBoxVexoScriptFile;
  editBoxVexoScriptFile = f.editBoxVexoScriptFile;
  buttonSelectVexoScriptFile = f.buttonSelectVexoScriptFile;
  groupBoxVexoLogFile = f.groupBoxVexoLogFile;
  editBoxVexoLogFile = f.editBoxVexoLogFile;
  buttonSelectVexoLogFile = f.buttonSelectVexoLogFile;
  // What the designer file leaves to the program: the path edits' frameless
  // look.
  for (QLineEdit* e : {f.editBoxTargetDevice, f.editBoxTargetPeripherals, f.editBoxProgramFile, f.editBoxVexoScriptFile,
                       f.editBoxVexoLogFile})
    GUI_SetFrameless(e);
}

// Prepares the widgets without reading any remembered input. _BuildForm must run first, since
// every later line uses a member that it sets.
void CProjectWizard::_InitDialog() {
  _BuildForm();
  GUI_InitDialog(this);
  CMD_BindActions(this);
  setWindowTitle(tr("New Project Wizard"));
  setWindowIcon(GUI_GetIcon(QStringLiteral("wand.png")));
  GUI_SetBackgroundRole(editBoxTargetDevice, QPalette::Window);
  editBoxTargetDevice->setReadOnly(true);
  buttonSelectDevice->setEnabled(true);
  // Text height plus 8 pixels for the frame: a font 16 pixels high gives 24. The same limit is set
  // on the four path frames so that their rows line up.
  const int frameHeight = QFontMetrics(editBoxTargetDevice->font()).height() + 8;
  for (QFrame* f : {frameTargetDeviceEditBox, framePeripheralsEditBox, frameCpuSvdComboBox, frameProgramFileEditBox})
    f->setMaximumHeight(frameHeight);
  // The list must be filled before _LoadInputs, which finds the remembered register set by its
  // text among these entries.
  _FillCpuSvdFileList(comboBoxCpuSvdFile);
  // Buttons with the action role neither accept nor reject the dialog by themselves, so Back and
  // Next do just what their handlers do.
  buttonBack = buttonBox->addButton(tr("< &Back"), QDialogButtonBox::ActionRole);
  buttonNext = buttonBox->addButton(tr("&Next >"), QDialogButtonBox::ActionRole);
  buttonCancel = buttonBox->addButton(QDialogButtonBox::Cancel);
  buttonBack->setObjectName(QStringLiteral("buttonBack"));
  buttonNext->setObjectName(QStringLiteral("buttonNext"));
  buttonBack->setEnabled(false);
  // An auto-default button takes over the default role while it has the focus. Switching that off
  // for Back and Cancel leaves the Enter key with Next.
  buttonBack->setAutoDefault(false);
  buttonCancel->setAutoDefault(false);
  buttonNext->setDefault(true);
  buttonNext->setFocus();
  QFont bold = labelTitle->font();
  bold.setBold(true);
  labelTitle->setFont(bold);
  const int rowHeight = GUI_GetLineHeight(FONT_APP) + 7;
  const int w = width();
  // The columns share the dialog width less 50 pixels, a quarter each for the IP table and about a
  // third each for the other two. At a width of 650 that is 150 and 198 pixels.
  // UpdateFlashBanksList later replaces the widths of the bank table once a device has banks.
  for (QTableWidget* t : {static_cast<QTableWidget*>(tableWidgetFlashBanks), tableWidgetUSB, tableWidgetIP}) {
    t->verticalHeader()->setDefaultSectionSize(rowHeight);
    t->horizontalHeader()->setMaximumHeight(rowHeight);
    const double share = t == tableWidgetIP ? 0.25 : 0.33;
    for (int c = 0; c < t->columnCount(); ++c) t->setColumnWidth(c, int((w - 50) * share));
  }
  tableWidgetFlashBanks->decorationPosition = 1;
  tableWidgetFlashBanks->textElideMode = Qt::ElideRight;
  frameFlashBanks->show();
  // Position 0 of this box stands for USB and position 1 for IP, here as in the probe enumeration
  // and in OnEditBoxHostOptionTextChanged. Reordering the entries in the form would break all of
  // these places.
  frameIP->setVisible(comboBoxHostInterface->currentIndex() == 1);
  frameUSB->setVisible(comboBoxHostInterface->currentIndex() == 0);
  // Each register gets its own exclusive group, so a choice for the PC does not clear the one for
  // the SP. The groups also supply the click signals that _ConnectSignals uses.
  groupPC = new QButtonGroup(this);
  groupPC->setExclusive(true);
  for (QRadioButton* r : {radioButtonDoNotSetPC, radioButtonReadPCFromLocation, radioButtonReadPCFromVectorTable,
                          radioButtonSetPCToElfEntryPoint, radioButtonSetPCToLocation})
    groupPC->addButton(r);
  groupSP = new QButtonGroup(this);
  groupSP->setExclusive(true);
  for (QRadioButton* r : {radioButtonDoNotSetSP, radioButtonReadSPFromLocation, radioButtonReadSPFromVectorTable,
                          radioButtonSetSPToLocation})
    groupSP->addButton(r);
}

// Runs once, after the loader box was created and before the inputs are restored.
void CProjectWizard::_ConnectSignals() {
  connect(buttonSelectDevice, &QToolButton::released, this, &CProjectWizard::OnButtonSelectDevicePressed);
  connect(buttonSelectPeripherals, &QToolButton::released, this, &CProjectWizard::OnButtonSelectPeripheralsPressed);
  connect(buttonSelectCpuSvdFile, &QToolButton::released, this, &CProjectWizard::OnButtonSelectCpuSvdFilePressed);
  connect(tableWidgetFlashBanks, &QTableWidget::cellClicked, this, &CProjectWizard::OnFlashBanksCellClicked);
  // textActivated comes from a choice by the user, even of the entry already current, and not from
  // setCurrentIndex. Filling the box in OnFlashBanksDropDownMenuRequested therefore does not
  // change a chosen loader.
  connect(loaderDropDown, &QComboBox::textActivated, this, &CProjectWizard::OnFlashBanksComboBoxItemSelected);
  connect(buttonSelectProgramFile, &QToolButton::released, this, &CProjectWizard::OnButtonSelectProgramFilePressed);
  connect(buttonSelectVexoScriptFile, &QToolButton::released, this,
          &CProjectWizard::OnButtonSelectVexoScriptFilePressed);
  connect(buttonSelectVexoLogFile, &QToolButton::released, this, &CProjectWizard::OnButtonSelectVexoLogFilePressed);
  connect(buttonBack, &QPushButton::released, this, &CProjectWizard::OnButtonBackPressed);
  connect(buttonNext, &QPushButton::released, this, &CProjectWizard::OnButtonNextPressed);
  connect(buttonCancel, &QPushButton::released, this, &CProjectWizard::OnButtonCancelPressed);
  connect(editBoxTargetDevice, &QLineEdit::textChanged, this, &CProjectWizard::ValidatePageTargetSettings);
  connect(comboBoxHostInterface, &QComboBox::currentIndexChanged, this,
          &CProjectWizard::OnComboBoxHostInterfaceItemChanged);
  // Page changes have one handler: Back and Next merely set the index, and titles, lists and
  // buttons follow from this signal.
  connect(stackedWidget, &QStackedWidget::currentChanged, this, &CProjectWizard::OnCurrentPageChanged);
  // The signal carries the new and the previous cell; the lambda passes on the new one alone. The
  // handler also runs when the current cell moves by keyboard.
  connect(tableWidgetIP, &QTableWidget::currentCellChanged, this,
          [this](int row, int column, int, int) { OnTableWidgetIPCellChanged(row, column); });
  connect(tableWidgetUSB, &QTableWidget::currentCellChanged, this,
          [this](int row, int column, int, int) { OnTableWidgetUSBCellChanged(row, column); });
  connect(editBoxHostOption, &QLineEdit::textChanged, this, &CProjectWizard::OnEditBoxHostOptionTextChanged);
  // idClicked is emitted for clicks and not for setChecked, so the defaults put in by
  // SetDefaultPCInit and SetDefaultSPInit do not count as a choice by the user.
  connect(groupPC, &QButtonGroup::idClicked, this, &CProjectWizard::OnRadioButtonPCRegInitStateChanged);
  connect(groupSP, &QButtonGroup::idClicked, this, &CProjectWizard::OnRadioButtonSPRegInitStateChanged);
}

// ---- Remembered inputs -----------------------------------------------------------------------

void CProjectWizard::_LoadInputs() {
  // A value that is no text (a hand-edited settings file) leaves its box
  // empty and is named once in the log.
  auto text = [](const char* key, const QString& defaultValue) {
    // A missing key and a value of the wrong type are treated differently: the first yields the
    // caller's default, the second an empty text and a log line. A missing HostInterface thus
    // selects USB, while a number stored there selects nothing.
    const QVariant v = CFG_GetValue(_PwzGroups(), QLatin1String(key));
    if (!v.isValid()) return defaultValue;
    const int type = v.typeId();
    if (type == QMetaType::QString || type == QMetaType::QByteArray) return v.toString();
    LOG_GuiWarning(QStringLiteral("The remembered project wizard input \"%1\" is not a text and was ignored")
                       .arg(QLatin1String(key)));
    return QString();
  };
  // The device named in the current connection settings takes precedence over the remembered one,
  // which is used when those settings name none.
  CONNECTION_SETTINGS current;
  CDebugSettingsDialog::ParseSettingsXml(QString::fromStdString(GetDevice()->GetSettingsXml()), &current);
  editBoxTargetDevice->setText(current.deviceName.isEmpty() ? text("Device", QString()) : current.deviceName);
  // findText gives -1 for a text that is not in the list, and setCurrentIndex(-1) leaves the box
  // without a selection. A register set whose file has since gone is dropped this way; the other
  // boxes below behave alike.
  comboBoxCpuSvdFile->setCurrentIndex(comboBoxCpuSvdFile->findText(text("CpuSvdFile", QString())));
  editBoxTargetPeripherals->setText(text("PeripheralFile", QString()));
  comboBoxTargetInterface->setCurrentIndex(comboBoxTargetInterface->findText(text("TargetInterface", "JTAG")));
  comboBoxHostInterface->setCurrentIndex(comboBoxHostInterface->findText(text("HostInterface", "USB")));
  editBoxProgramFile->setText(text("ProgramFile", QString()));
  comboBoxTIFSpeed->setCurrentIndex(
      comboBoxTIFSpeed->findText(QString::fromUtf8(VXAPI::GetFrequencyText(4000000, true))));
}

// Uses the same keys as _LoadInputs, so a key renamed in one must be renamed in the other. Boxes
// are stored by their shown text, not by position.
void CProjectWizard::_SaveInputs() {
  const CFG_GROUP_PATH& g = _PwzGroups();
  // GetDeviceName drops the byte-order suffix, so the bare name is what gets stored.
  CFG_SetValue(g, QStringLiteral("Device"), GetDeviceName());
  CFG_SetValue(g, QStringLiteral("CpuSvdFile"), comboBoxCpuSvdFile->currentText());
  CFG_SetValue(g, QStringLiteral("PeripheralFile"), editBoxTargetPeripherals->text());
  CFG_SetValue(g, QStringLiteral("TargetInterface"), comboBoxTargetInterface->currentText());
  CFG_SetValue(g, QStringLiteral("TifSpeed"), comboBoxTIFSpeed->currentText());
  CFG_SetValue(g, QStringLiteral("HostInterface"), comboBoxHostInterface->currentText());
  CFG_SetValue(g, QStringLiteral("ProgramFile"), GetProgramFile());
}

// ---- Accessors -------------------------------------------------------------------------------

QString CProjectWizard::GetDeviceName() const {
  // The suffix is 13 ASCII characters, so its byte count equals the number of characters to chop.
  // "ABC (v2) (Big Endian)" has 21 characters and becomes "ABC (v2)" with 8; cutting at the first
  // "(" would have lost the "(v2)".
  QString name = editBoxTargetDevice->text();
  // Only the byte-order suffix goes: device names may hold "(" themselves.
  if (name.endsWith(QLatin1String(_pwzBigEndianSuffix))) name.chop(int(strlen(_pwzBigEndianSuffix)));
  return name.trimmed();
}

QString CProjectWizard::GetProgramFile() const { return VxFile::NormalizePath(editBoxProgramFile->text()); }
QString CProjectWizard::GetPeripheralFile() const { return VxFile::NormalizePath(editBoxTargetPeripherals->text()); }
QString CProjectWizard::GetCpuSvdFile() const {
  // The box shows a display name and keeps the file's path as item data. Without a selection the
  // data is invalid and the result starts from an empty text.
  return VxFile::NormalizePath(comboBoxCpuSvdFile->currentData(Qt::UserRole).toString());
}
QString CProjectWizard::GetInstSetExtension() const {
  // The entry "None" carries empty data, so it reads the same as an empty box, and finish writes
  // no command for either.
  return comboBoxInstSetExtensions->currentData(Qt::UserRole).toString();
}
QString CProjectWizard::GetVexoScriptFile() const { return VxFile::NormalizePath(editBoxVexoScriptFile->text()); }
QString CProjectWizard::GetVexoLogFile() const { return VxFile::NormalizePath(editBoxVexoLogFile->text()); }

// Returns 0 for an empty name. The core also starts at 0, so a lookup that stores nothing gives
// the same "unknown" result, which OnCoreSelectionChanged ignores.
U32 CProjectWizard::GetDeviceCore() const {
  const QByteArray name = GetDeviceName().toUtf8();
  if (name.isEmpty()) return 0;
  U64 core = 0;
  CDevice::GetDeviceInfo(name.constData(), &core);
  return U32(core);
}

// Returns the caption of the first input that cannot be written, for use in the message of
// OnButtonFinishPressed, or an empty text. For the PC and SP, the location belonging to the
// checked button is the one examined: a quote left in the edit of an unchecked button does not
// stop Finish, because finish does not use that edit.
QString CProjectWizard::GetUnwritableField() const {
  const struct {
    QString text;
    QString field;
  } fields[] = {
      {GetDeviceName(), labelTargetDevice->text()},
      {GetCpuSvdFile(), labelCpuSvd->text()},
      {GetPeripheralFile(), labelTargetPeripherals->text()},
      {comboBoxTIFSpeed->currentText(), labelTIFSpeed->text()},
      {editBoxHostOption->text(), labelHostOption->text()},
      {GetProgramFile(), labelProgramFile->text()},
      {radioButtonReadPCFromLocation->isChecked() ? lineEditReadFromLocationPC->text()
       : radioButtonSetPCToLocation->isChecked()  ? lineEditLocationPC->text()
                                                  : QString(),
       groupBoxInitialPC->title()},
      {radioButtonReadSPFromLocation->isChecked() ? lineEditReadFromLocationSP->text()
       : radioButtonSetSPToLocation->isChecked()  ? lineEditLocationSP->text()
                                                  : QString(),
       groupBoxInitialSP->title()},
      {GetVexoScriptFile(), groupBoxVexoScriptFile->title()},
      {GetVexoLogFile(), groupBoxVexoLogFile->title()},
      {chosenLoaders.join(QString()), labelFlashBanks->text()},
  };
  // The order of the table decides which field is named when several are affected. The loaders are
  // joined into one text beforehand, so the whole bank list is covered by a single entry.
  for (const auto& f : fields)
    if (_PwzUnwritable(f.text)) return f.field;
  return QString();
}

// ---- Navigation ------------------------------------------------------------------------------

void CProjectWizard::ValidatePageTargetSettings() { buttonNext->setEnabled(!editBoxTargetDevice->text().isEmpty()); }

// Called at the end of each page change. With four pages, index 3 is the last and turns Next into
// Finish; going back restores the label. Back is off on the first page and while a device lookup
// is running.
void CProjectWizard::_UpdateButtons() {
  const int index = stackedWidget->currentIndex();
  buttonNext->setText(index == stackedWidget->count() - 1 ? tr("&Finish") : tr("&Next >"));
  buttonBack->setEnabled(index > 0 && !IsFinishPending());
}

// Brings the page being entered up to date, whether it was reached by Back or by Next, so the
// refreshes below must tolerate being repeated.
void CProjectWizard::OnCurrentPageChanged(int index) {
  static const char* const titles[4][2] = {
      {"Target Device", "Choose a Target Device"},
      {"Connection Settings", "Choose a Target and Host Interface"},
      {"Program File", "Choose the Program to be debugged"},
      {"Optional Settings", "Set optional project settings, such as the initial PC"},
  };
  // The stack reports -1 when it has no page, and a page added to the form would lie beyond the
  // table. In both cases the old titles stay.
  if (index >= 0 && index < 4) {
    labelTitle->setText(tr(titles[index][0]));
    labelSubTitle->setText(tr(titles[index][1]));
  }
  switch (index) {
    case 0:
      UpdateFlashBanksList();
      ValidatePageTargetSettings();
      break;
    case 1:
      // Searching for probes is subject to an application setting. UpdateEmulatorList checks the
      // same one, as it can run without a page change.
      if (APPVAR_Get(VAR_ALLOW_ENUMERATE_EMUS) != 0) {
        if (comboBoxHostInterface->currentIndex() == 0)
          UpdateEmulatorList_USB();
        else if (comboBoxHostInterface->currentIndex() == 1)
          UpdateEmulatorList_IP();
      }
      break;
    case 3:
      // Both calls leave a register alone once the user has clicked one of its buttons, so going
      // back and forth does not undo that choice.
      SetDefaultSPInit();
      SetDefaultPCInit();
      break;
    default: break;
  }
  _UpdateButtons();
}

void CProjectWizard::OnButtonNextPressed() {
  if (IsFinishPending()) return;
  const int index = stackedWidget->currentIndex();
  // With four pages, indices 0 to 2 move on and 3 starts Finish. Setting the index is enough, as
  // the rest happens in OnCurrentPageChanged.
  if (index < stackedWidget->count() - 1) {
    // Repeats the condition that enables the button, so the first page cannot be left without a
    // device even if the slot is called directly.
    if (index == 0 && editBoxTargetDevice->text().isEmpty()) return;
    stackedWidget->setCurrentIndex(index + 1);
  } else {
    OnButtonFinishPressed();
  }
}

void CProjectWizard::OnButtonBackPressed() {
  if (IsFinishPending()) return;
  const int index = stackedWidget->currentIndex();
  if (index > 0) stackedWidget->setCurrentIndex(index - 1);
}

// Goes through reject, as the Escape key does, so each of these ways out also drops a running
// lookup.
void CProjectWizard::OnButtonCancelPressed() { reject(); }

void CProjectWizard::reject() {
  // A late answer to a posted lookup finishes nothing.
  pendingBuffer = nullptr;
  // Cleared together with the buffer address, since the two describe one request and the lookup
  // callbacks compare both.
  pendingName.clear();
  CDialog::reject();
}

void CProjectWizard::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  GUI_CenterOnParent(this);
  ValidatePageTargetSettings();
  // Called explicitly because restoring the host interface raises no signal when the index does
  // not change. The panel and probe list then still match the box when the dialog appears.
  OnComboBoxHostInterfaceItemChanged();
}

// ---- The connection page ---------------------------------------------------------------------

void CProjectWizard::OnComboBoxHostInterfaceItemChanged() {
  // The panel follows the value that the entry's text parses to, not its position: 1 shows the USB
  // table, 2 the IP table and 4 neither. Any other value leaves the label and panels as they were.
  const I64 v = VXAPI::ParseValue(comboBoxHostInterface->currentText());
  if (v == 1) {
    labelHostOption->setText(tr("Serial No (optional)"));
    frameUSB->show();
    frameIP->hide();
  } else if (v == 2) {
    labelHostOption->setText(tr("IP Address"));
    frameUSB->hide();
    frameIP->show();
  } else if (v == 4) {
    labelHostOption->setText(tr("IP Address:Port Number"));
    frameUSB->hide();
    frameIP->hide();
  }
  UpdateEmulatorList();
}

// Searches for probes on the selected interface alone and does nothing for entries after the
// second, which have no probe table.
void CProjectWizard::UpdateEmulatorList() {
  if (APPVAR_Get(VAR_ALLOW_ENUMERATE_EMUS) == 0) return;
  if (comboBoxHostInterface->currentIndex() == 0)
    UpdateEmulatorList_USB();
  else if (comboBoxHostInterface->currentIndex() == 1)
    UpdateEmulatorList_IP();
}

void CProjectWizard::UpdateEmulatorList_USB() { _FillProbeTable(tableWidgetUSB, VEXO_HOSTIF_USB, 3); }
void CProjectWizard::UpdateEmulatorList_IP() { _FillProbeTable(tableWidgetIP, VEXO_HOSTIF_IP, 4); }

// The last argument is the number of columns to fill, three for USB and four for IP. It must agree
// with the columns from which the two cell handlers take the host option, 2 and 3 counted from 0.
void CProjectWizard::_FillProbeTable(QTableWidget* table, int mask, int columns) {
  std::vector<VEXOARM_EMU_CONNECT_INFO> probes(_pwzMaxProbes);
  const int n = CDevice::GetEmuList(mask, probes.data());
  // A count of zero or below returns before the table is touched, so rows already shown remain.
  if (n <= 0) return;
  // The row count is limited to the records held by the vector: a reported 130 is shown as 100.
  HOSTIF_FillProbeRows(table, probes.data(), n > _pwzMaxProbes ? _pwzMaxProbes : n, columns);
}

void CProjectWizard::OnTableWidgetUSBCellChanged(int row, int) {
  // Column 2 is the one that identifies a USB probe to the host option. When there is no current
  // cell the row is -1, and the edit box is emptied.
  const QTableWidgetItem* item = row >= 0 ? tableWidgetUSB->item(row, 2) : nullptr;
  editBoxHostOption->setText(item ? item->text() : QString());
}

void CProjectWizard::OnTableWidgetIPCellChanged(int row, int) {
  // The same link for the IP table, where the identifying text is in column 3.
  const QTableWidgetItem* item = row >= 0 ? tableWidgetIP->item(row, 3) : nullptr;
  editBoxHostOption->setText(item ? item->text() : QString());
}

// The opposite direction of the two cell handlers: a typed serial number or address selects the
// matching probe row. Without a match no row stays selected and the text stands as typed.
void CProjectWizard::OnEditBoxHostOptionTextChanged(const QString& text) {
  const bool usb = comboBoxHostInterface->currentIndex() == 0;
  QTableWidget* table = usb ? tableWidgetUSB : tableWidgetIP;
  const int column = usb ? 2 : 3;
  // selectRow moves the current cell, which would call the cell handler and write to the edit box
  // while its own change is still being handled. Blocking the table's signals cuts that loop.
  const QSignalBlocker block(table);
  table->clearSelection();
  for (int r = 0; r < table->rowCount(); ++r) {
    // A cell without an item gives null, so rows that are not fully filled are passed over. The
    // comparison is exact and case-sensitive, which means a half-typed number selects nothing.
    const QTableWidgetItem* item = table->item(r, column);
    if (item && item->text() == text) {
      table->selectRow(r);
      return;
    }
  }
}

// ---- File choosers ---------------------------------------------------------------------------

void CProjectWizard::OnButtonSelectPeripheralsPressed() {
  const QString current = editBoxTargetPeripherals->text();
  const QString path =
      GUI_GetOpenFileName(this, GUI_GetMainWindow(), tr("SVD File (Peripherals)"),
                          APP_GetDefaultDir(current.isEmpty() ? QStringLiteral("*.svd") : current),
                          VxFile::GetSvdFileFilter() + QStringLiteral(";;") + VxFile::GetAllFilesFilter());
  // The chooser gives an empty path when cancelled, and the earlier choice then stays. The other
  // choosers below follow the same rule.
  if (!path.isEmpty()) editBoxTargetPeripherals->setText(path);
}

void CProjectWizard::OnButtonSelectProgramFilePressed() {
  const QString path = GUI_GetOpenFileName(
      this, GUI_GetMainWindow(), tr("Open File"), APP_GetDefaultDir(editBoxProgramFile->text()),
      VxFile::GetProgramFileFilter(true) + QStringLiteral(";;") + VxFile::GetAllFilesFilter());
  if (!path.isEmpty()) editBoxProgramFile->setText(path);
}

void CProjectWizard::OnButtonSelectVexoScriptFilePressed() {
  const QString path = GUI_GetOpenFileName(this, GUI_GetMainWindow(), tr("Vexo Script File"), SCR_GetProjectDir(),
                                           VxFile::GetAllFilesFilter());
  if (!path.isEmpty()) editBoxVexoScriptFile->setText(path);
}

void CProjectWizard::OnButtonSelectVexoLogFilePressed() {
  const QString path = GUI_GetSaveFileName(this, GUI_GetMainWindow(), tr("Vexo Log File"), SCR_GetProjectDir(),
                                           VxFile::GetAllFilesFilter(), false);
  if (!path.isEmpty()) editBoxVexoLogFile->setText(path);
}

// ---- The device and its core -----------------------------------------------------------------

void CProjectWizard::OnButtonSelectDevicePressed() {
  std::vector<DEVICE_ENTRY> entries(CDebugSettingsDialog::GetDeviceCount());
  // The first call supplies the size of the buffer and this one the number of entries filled in,
  // which is what the selection dialog is given. An empty buffer is not passed to the call.
  const U32 count = entries.empty() ? 0 : CDebugSettingsDialog::GetSupportedDevices(entries.data(), U32(entries.size()));
  QWidget* parent = GUI_GetMainWindow();
  const DEVICE_SELECTION s = CDeviceSelectionDialog::SelectTargetDevice(parent ? parent : this, entries.data(), count,
                                                                        nullptr, false, GetDeviceName());
  if (!s.accepted) return;
  QString text = s.deviceName;
  if (!text.isEmpty() && s.bigEndian) text += QLatin1String(_pwzBigEndianSuffix);
  // The text must be set before OnCoreSelectionChanged, because the flash bank list built there
  // takes the device from this box. Setting it also re-evaluates the Next button through
  // textChanged.
  editBoxTargetDevice->setText(text);
  OnCoreSelectionChanged(s.coreId);
}

// Rebuilds whatever depends on the core: register set, instruction set extensions and flash banks.
// A core of 0 or below counts as unknown and changes nothing.
void CProjectWizard::OnCoreSelectionChanged(int core) {
  if (core <= 0) return;
  // Choices made for the previous core lapse, so the next visit to the last page fills in the
  // defaults for the new one.
  pcTouched = false;
  spTouched = false;
  // The plug-in has to be initialised for the new core before its interface is fetched below,
  // otherwise the extensions would be read for the wrong core. The hook may be unset.
  if (const auto init = DLGS_GetServices()->initCorePlugin) init(U32(core), true);
  _SelectCpuSvdFile(comboBoxCpuSvdFile, CRegisterWindow::GetDefaultCpuSvdFilePath(U32(core)));
  comboBoxInstSetExtensions->clear();
  const CORE_PLUGIN_API* api = COREHOST_GetPluginApi();
  if (api && api->GetConstant) {
    // Index -1 with a null record asks for the number of constants. A negative answer skips the
    // loop, and a very large one is cut to 1024 queries.
    const CP_I32 n = api->GetConstant(-1, nullptr);
    for (CP_I32 i = 0; i < n && i < 1024; ++i) {
      CORE_CONSTANT_INFO info;
      memset(&info, 0, sizeof info);
      // A non-zero result means that the record was not delivered. Such entries and unavailable
      // ones are skipped rather than ending the loop, so the ones after them are still listed.
      if (api->GetConstant(i, &info) != 0 || !info.Available) continue;
      const QString value = _PwzLibText(info.Name);
      // The description is shown and the name is kept as data, since the name is what finish
      // writes to the project. Without a description the name serves as both.
      const QString name = info.Description ? _PwzLibText(info.Description) : value;
      if (name.isEmpty() && value.isEmpty()) continue;
      comboBoxInstSetExtensions->addItem(name, value);
    }
    if (comboBoxInstSetExtensions->count() > 0) {
      comboBoxInstSetExtensions->insertItem(0, tr("None"), QString());
      // Adding the first extension made it current, and inserting "None" in front moved it to
      // position 1 with the selection still on it. Without this line an extension would be
      // preselected.
      comboBoxInstSetExtensions->setCurrentIndex(0);
    }
  }
  frameInstSetExtension->setVisible(comboBoxInstSetExtensions->count() > 0);
  UpdateFlashBanksList();
}

// ---- The register-set list -------------------------------------------------------------------

void CProjectWizard::_FillCpuSvdFileList(QComboBox* box) {
  if (!box) return;
  const QDir dir(APP_GetCpuConfigDir());
  const QStringList files = dir.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase);
  QString folder = dir.path();
  for (const QString& f : files) _AddCpuSvdFile(box, folder + QLatin1Char('/') + f);
  // The folder was read in file name order, but the user sees display names, which may sort
  // differently.
  box->model()->sort(0, Qt::AscendingOrder);
}

void CProjectWizard::_AddCpuSvdFile(QComboBox* box, const QString& path) {
  // Other files in the folder are passed over here, so callers need not filter.
  if (!box || !VxFile::IsSvdFile(path)) return;
  QString text = CRegisterWindow::GetSvdDisplayName(path);
  // A file without a display name is listed by its base name, which ends at the first dot:
  // "core.v2.svd" appears as "core".
  if (text.isEmpty()) text = QFileInfo(path).baseName();
  box->addItem(text, path);
}

// Compares base names, so folder and extension play no part. The first pass wants an exact match
// and the second accepts a longer name that begins with the wanted one: "core" finds "core-a" when
// there is no "core". Two passes are needed so that an exact match further down wins over an
// earlier longer name. Without a match the selection stays.
bool CProjectWizard::_SelectCpuSvdFile(QComboBox* box, const QString& path) {
  if (!box) return false;
  const QString b = QFileInfo(path).baseName();
  const int n = box->count();
  for (int i = 0; i < n; ++i)
    if (QFileInfo(box->itemData(i, Qt::UserRole).toString()).baseName() == b) {
      box->setCurrentIndex(i);
      return true;
    }
  for (int i = 0; i < n; ++i)
    if (QFileInfo(box->itemData(i, Qt::UserRole).toString()).baseName().startsWith(b)) {
      box->setCurrentIndex(i);
      return true;
    }
  return false;
}

void CProjectWizard::OnButtonSelectCpuSvdFilePressed() {
  const QString current = comboBoxCpuSvdFile->currentData(Qt::UserRole).toString();
  // The chooser opens in the folder of the selected file, or in the project folder when nothing is
  // selected.
  const QString dir = comboBoxCpuSvdFile->currentIndex() >= 0 ? VxFile::GetDirPath(current) : SCR_GetProjectDir();
  const QString path = GUI_GetOpenFileName(this, GUI_GetMainWindow(), tr("Open File"), dir,
                                           VxFile::GetSvdFileFilter() + QStringLiteral(";;") +
                                               VxFile::GetAllFilesFilter());
  if (path.isEmpty()) return;
  // A file that is already listed is selected instead of being added a second time.
  if (_SelectCpuSvdFile(comboBoxCpuSvdFile, path)) return;
  _AddCpuSvdFile(comboBoxCpuSvdFile, path);
  comboBoxCpuSvdFile->model()->sort(0, Qt::AscendingOrder);
  // Sorting has moved the new entry away from the end, so it has to be looked up again rather than
  // taken by its last position.
  _SelectCpuSvdFile(comboBoxCpuSvdFile, path);
}

// ---- Flash banks and their loaders -----------------------------------------------------------

void CProjectWizard::UpdateFlashBanksList() {
  // Runs on a change of core and on each return to the first page. It reads the device from the
  // edit box, so that must be up to date. An empty name gives index -1 and, through the zeroed
  // record, no banks.
  const QByteArray name = GetDeviceName().toUtf8();
  const I32 index = name.isEmpty() ? -1 : CDevice::GetDeviceIndex(name.constData());
  VEXOARM_DEVICE_INFO info;
  memset(&info, 0, sizeof info);
  if (index >= 0) CDevice::GetDeviceInfoByIndex(index, &info);
  else memset(&info, 0, sizeof info);
  QList<int> banks;  // entries with a name, in order
  // Table rows and bank slots need not have the same numbers. With names in slots 0 and 2 the list
  // is {0, 2}, and row 1 shows slot 2.
  for (int i = 0; i < 16; ++i)
    if (info.aFlashBank[i].sBankName) banks << i;
  const int c = int(banks.size());
  if (c == 0) return;
  // When the number of banks agrees with the recorded loaders, these are put back into the cells
  // below, so coming back to the page does not reset what the user picked.
  const bool keep = c == chosenLoaders.size();
  if (!keep) {
    chosenLoaders = QStringList();
    defaultLoaders = QStringList();
    for (int j = 0; j < c; ++j) {
      chosenLoaders << QString();
      defaultLoaders << QString();
    }
  }
  while (bankAddrs.size() < c) bankAddrs << 0;
  QTableWidget* t = tableWidgetFlashBanks;
  if (c != t->rowCount()) {
    // The cells are created when the number of rows changes and reused otherwise. The code below
    // relies on all three items of each row being there.
    t->clearContents();
    t->setRowCount(c);
    for (int r = 0; r < c; ++r)
      for (int col = 0; col < 3; ++col) t->setItem(r, col, new QTableWidgetItem());
  }
  const bool grouped = APPVAR_Get(PREF_HEX_BLOCK_SEPARATOR) != 0;
  const QFontMetrics fm(t->font());
  for (int j = 0; j < c; ++j) {
    const VEXO_FLASH_BANK_INFO& bank = info.aFlashBank[banks[j]];
    QStringList loaders;
    for (int k = 0; k < MAX_LOADERS; ++k) {
      // Loaders are numbered from 0 without gaps as far as this loop is concerned: the first null
      // ends the list.
      const char* loader = PROBEAPI_DEVICE_GetLoaderName(index, bank.BaseAddr, k);
      if (!loader) break;
      loaders << _PwzLibText(loader);
    }
    // The list is thus never empty, which the calls of loaders.first() below depend on.
    if (loaders.isEmpty()) loaders << QStringLiteral("Default");
    bankAddrs[j] = bank.BaseAddr;
    QTableWidgetItem* cells[3] = {t->item(j, 0), t->item(j, 1), t->item(j, 2)};
    cells[0]->setText(STR_FormatHexGrouped(bank.BaseAddr, 8, true, grouped, true));
    cells[1]->setText(_PwzLibText(bank.sBankName));
    // The loader cell carries its own choices, and OnFlashBanksCellClicked reads them back from
    // this role.
    cells[2]->setData(Qt::UserRole, loaders);
    // The editable flag is left out on purpose for the click handler: a click is to open the
    // loader list, not a text editor.
    cells[2]->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    if (keep) {
      cells[2]->setText(chosenLoaders[j]);
    } else {
      cells[2]->setText(loaders.first());
      // Chosen and default start out equal. finish compares the two and writes only the banks
      // where they differ, so an untouched bank adds nothing to the project.
      chosenLoaders[j] = loaders.first();
      defaultLoaders[j] = loaders.first();
    }
    // The arrow marks cells that react to a click, so the limit of two must match the one in
    // OnFlashBanksCellClicked.
    cells[2]->setIcon(loaders.size() >= 2 ? GUI_GetIcon(QStringLiteral("menu-indicator-small.png")) : QIcon());
    for (QTableWidgetItem* cell : cells) {
      cell->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
      // Four extra digits of width serve as margin. The hint is used again below to size the
      // columns.
      cell->setSizeHint(fm.size(0, cell->text() + QStringLiteral("0000")));
    }
  }
  for (int col = 0; col < 3; ++col) {
    // Each column becomes as wide as its widest cell hint: hints of 90, 120 and 100 give 120. The
    // header text is not taken into account.
    int widest = 0;
    for (int r = 0; r < c; ++r) widest = qMax(widest, t->item(r, col)->sizeHint().width());
    t->setColumnWidth(col, widest);
  }
}

void CProjectWizard::OnFlashBanksCellClicked(int row, int column) {
  if (column != 2) {
    dropDownOpen = false;
    return;
  }
  const QTableWidgetItem* item = tableWidgetFlashBanks->item(row, column);
  const QStringList loaders = item ? item->data(Qt::UserRole).toStringList() : QStringList();
  // With fewer than two loaders there is nothing to choose. While the flag is still set, a click
  // merely clears it, so a second click on the cell does not open the list again.
  if (loaders.size() < 2 || dropDownOpen) {
    dropDownOpen = false;
    return;
  }
  dropDownOpen = true;
  // The box is shared by all rows, so the row must be noted before the list opens;
  // OnFlashBanksComboBoxItemSelected has no other way to tell which bank is meant.
  dropDownRow = row;
  OnFlashBanksDropDownMenuRequested(tableWidgetFlashBanks->visualItemRect(item), item->text(), loaders);
}

void CProjectWizard::OnFlashBanksDropDownMenuRequested(QRect cell, QString current, QStringList loaders) {
  loaderDropDown->clear();
  loaderDropDown->setFixedHeight(tableWidgetFlashBanks->verticalHeader()->defaultSectionSize());
  loaderDropDown->addItems(loaders);
  // Preselects the loader shown in the cell. If it is not among the entries the index is -1 and
  // nothing is preselected.
  loaderDropDown->setCurrentIndex(loaderDropDown->findText(current));
  const QFontMetrics fm(GUI_GetFont(FONT_ITEM_NAME));
  int widest = 0;
  for (const QString& l : loaders) widest = qMax(widest, fm.horizontalAdvance(l));
  // At least as wide as the cell, and wider if a name needs it: a cell of 80 pixels and a longest
  // name of 95 give 105.
  loaderDropDown->setFixedWidth(qMax(cell.width(), widest + 10));
  // Exactly under the cell: the rectangle is the viewport's.
  const QPoint at = tableWidgetFlashBanks->viewport()->mapTo(tableWidgetFlashBanks, cell.bottomLeft());
  // The box is a child of the table, whose headers push the viewport down and to the right; the
  // mapping above adds that offset. Three more pixels separate it from the cell.
  loaderDropDown->move(at.x(), at.y() + 3);
  // The box itself was hidden in the constructor and is not shown here, so the user sees just its
  // list.
  loaderDropDown->showPopup();
}

void CProjectWizard::OnFlashBanksComboBoxItemSelected(const QString& text) {
  if (!text.isEmpty() && dropDownRow >= 0) {
    if (QTableWidgetItem* item = tableWidgetFlashBanks->item(dropDownRow, 2))
      item->setText(STR_UnquoteString(text.trimmed()));
    // The loader is recorded exactly as listed, while the cell shows it trimmed and unquoted.
    // finish can then compare it with the default: picking the default again counts as no change.
    if (dropDownRow < chosenLoaders.size()) chosenLoaders[dropDownRow] = text;
  }
  dropDownOpen = false;
}

// ---- Default initial PC and SP ---------------------------------------------------------------

bool CProjectWizard::_ProjectDefaults(CORE_SCRIPT_FUNC_PARAS* paras) const {
  // Cleared first, so the caller gets a defined record even when the result is false.
  memset(paras, 0, sizeof *paras);
  const CORE_PLUGIN_API* api = COREHOST_GetPluginApi();
  if (!api || !api->GetProjectDefaults) return false;
  // The core family is the top byte of the core number: 0x0E0100FF gives 0x0E, which is 14. Values
  // from 0x80 up become negative in the signed parameter.
  const CP_I8 family = CP_I8(I8(U8(GetDeviceCore() >> 24)));
  if (api->GetProjectDefaults(family, paras) != 0) return false;
  // The plug-in fills these buffers, and the callers read them up to the first zero. Ending them
  // here keeps that read inside the field.
  paras->PCLocation[sizeof paras->PCLocation - 1] = 0;
  paras->SPLocation[sizeof paras->SPLocation - 1] = 0;
  return true;
}

// Preselects what the core plug-in proposes, unless the user has already clicked a PC button.
// Without a plug-in or a proposal the PC is left unset.
void CProjectWizard::SetDefaultPCInit() {
  if (pcTouched) return;
  CORE_SCRIPT_FUNC_PARAS p;
  if (!_ProjectDefaults(&p)) {
    radioButtonDoNotSetPC->setChecked(true);
    return;
  }
  switch (p.PCMode) {
    case CORE_INIT_REG_NONE: radioButtonDoNotSetPC->setChecked(true); break;
    case CORE_INIT_REG_VECTOR: radioButtonReadPCFromVectorTable->setChecked(true); break;
    case CORE_INIT_REG_READ_FROM:
      radioButtonReadPCFromLocation->setChecked(true);
      lineEditReadFromLocationPC->setText(QString::fromUtf8(p.PCLocation));
      // setChecked does not emit idClicked, so the handler that normally enables this edit does
      // not run and it must be enabled here.
      lineEditReadFromLocationPC->setEnabled(true);
      break;
    case CORE_INIT_REG_SET_TO:
      radioButtonSetPCToLocation->setChecked(true);
      lineEditLocationPC->setText(QString::fromUtf8(p.PCLocation));
      lineEditLocationPC->setEnabled(true);
      break;
    // Covers the ELF entry point and also any mode not listed above.
    default: radioButtonSetPCToElfEntryPoint->setChecked(true); break;
  }
}

// Works like SetDefaultPCInit, with one difference: the SP has no ELF entry choice, so modes not
// listed here end in "do not set".
void CProjectWizard::SetDefaultSPInit() {
  if (spTouched) return;
  CORE_SCRIPT_FUNC_PARAS p;
  if (!_ProjectDefaults(&p)) {
    radioButtonDoNotSetSP->setChecked(true);
    return;
  }
  switch (p.SPMode) {
    case CORE_INIT_REG_VECTOR: radioButtonReadSPFromVectorTable->setChecked(true); break;
    case CORE_INIT_REG_READ_FROM:
      radioButtonReadSPFromLocation->setChecked(true);
      lineEditReadFromLocationSP->setText(QString::fromUtf8(p.SPLocation));
      lineEditReadFromLocationSP->setEnabled(true);
      break;
    case CORE_INIT_REG_SET_TO:
      radioButtonSetSPToLocation->setChecked(true);
      lineEditLocationSP->setText(QString::fromUtf8(p.SPLocation));
      lineEditLocationSP->setEnabled(true);
      break;
    default: radioButtonDoNotSetSP->setChecked(true); break;
  }
}

// Called for a click on any PC button. It stops further defaults until the core changes and leaves
// enabled just the edit whose button is checked.
void CProjectWizard::OnRadioButtonPCRegInitStateChanged() {
  pcTouched = true;
  lineEditLocationPC->setEnabled(radioButtonSetPCToLocation->isChecked());
  lineEditReadFromLocationPC->setEnabled(radioButtonReadPCFromLocation->isChecked());
}

void CProjectWizard::OnRadioButtonSPRegInitStateChanged() {
  spTouched = true;
  lineEditLocationSP->setEnabled(radioButtonSetSPToLocation->isChecked());
  lineEditReadFromLocationSP->setEnabled(radioButtonReadSPFromLocation->isChecked());
}

// ---- Finish ----------------------------------------------------------------------------------

void CProjectWizard::OnButtonFinishPressed() {
  // One lookup at a time: a second press while it runs does nothing.
  if (IsFinishPending() || finished) return;
  // A project-script literal cannot hold a double quote or a line break:
  // such a text would break the new project or run as further commands.
  const QString field = GetUnwritableField();
  if (!field.isEmpty()) {
    CMessageBox::Show(tr("New Project Wizard"),
                      tr("The setting \"%1\" holds a double quote or a line break and cannot be written to the "
                         "project.").arg(field),
                      0, QString(), QDialogButtonBox::Ok, 0, nullptr);
    return;
  }
  const QByteArray name = GetDeviceName().toUtf8();
  CDevice* device = GetDevice();
  // The first page checks the raw text of the box, so a name of blanks gets this far;
  // GetDeviceName trims it to nothing and it is stopped here.
  if (name.isEmpty()) {
    device->LogWarnMsg("Invalid device name supplied to function GetDeviceInfo.");
    return;
  }
  DEVICE_JOB job;
  memset(&job, 0, sizeof job);
  job.JobType = JT_GET_DEVICE_INFO;
  // The job carries its own copy of the name, as the lookup is answered later, after this method
  // and its locals are gone.
  if (device->AllocJobParam(&job, 0, U32(name.size())) != 0) return;
  memcpy(job.DynParam0, name.constData(), size_t(name.size()));
  // The address of the parameter buffer serves as the mark of this request: both callbacks compare
  // it with the pointer they receive and ignore answers to other lookups.
  const void* buffer = job.DynParam0;
  // A negative result means that the job was not queued. Nothing is marked as pending then, and
  // the user can press Finish again.
  if (device->ScheduleJob(&job, 3) < 0) return;
  pendingBuffer = buffer;
  pendingName = name;
  // Navigation is off until the answer arrives. Cancel stays available, and reject then forgets
  // the request.
  buttonNext->setEnabled(false);
  buttonBack->setEnabled(false);
}

// The successful end of the lookup started by OnButtonFinishPressed. With nothing pending, for
// instance after Cancel, it returns at once.
void CProjectWizard::OnDeviceGetDeviceInfoDone(void* deviceName, U32 core) {
  // Only the answer to this wizard's own request finishes it.
  if (!pendingBuffer || deviceName != pendingBuffer) return;
  // A copy is needed because finish clears pendingName while still using the text passed to it; a
  // pointer into the member itself would dangle.
  const QByteArray name = pendingName;
  // The name is compared as well as the address, because an address can occur again for another
  // job.
  if (qstrcmp(static_cast<const char*>(deviceName), name.constData()) != 0) return;
  if (!COREHOST_IsPluginInitialized())
    if (const auto init = DLGS_GetServices()->initCorePlugin) init(core, true);
  finish(name.constData(), core);
}

// A failed lookup does not stop the wizard: the project is still made with the name as entered,
// and the core is passed as 0.
void CProjectWizard::OnDeviceGetDeviceInfoFailed(void* deviceName) {
  if (!pendingBuffer || deviceName != pendingBuffer) return;
  const QByteArray name = pendingName;
  if (qstrcmp(static_cast<const char*>(deviceName), name.constData()) != 0) return;
  finish(name.constData(), 0);
}

// Turns the inputs into project commands and the PC and SP choices into a parameter record, then
// hands both over with the Finished signal. The core number is accepted but not used. The flag
// lets it run once per wizard.
void CProjectWizard::finish(const char* device, U32) {
  if (finished) return;
  finished = true;
  pendingBuffer = nullptr;
  pendingName.clear();
  QStringList lines;
  // Puts the values into the command table and at once formats the line from them. The same
  // command can therefore be added twice in a row, as happens with the two SVD files.
  auto add = [&lines](I32 id, const CMD_VALUES& values) {
    CMD_SetArgsFromVariants(id, values);
    lines << CMD_FormatInvocation(CMD_FindInfo(id));
  };
  // Passed with the register-set, peripheral, script and log file paths so that the installation
  // folder can be written as this macro. The program file is added with its plain path.
  const QString install = QStringLiteral("$(InstallDir)");
  const QString plugin = CProject::Instance()->GetCorePluginFile();
  if (!plugin.isEmpty()) add(CMD_PROJECT_SET_CORE_PLUGIN, {plugin});
  add(CMD_PROJECT_SET_DEVICE, {QString::fromUtf8(device ? device : "")});
  add(CMD_PROJECT_SET_HOST_IF, {comboBoxHostInterface->currentText(), editBoxHostOption->text()});
  add(CMD_PROJECT_SET_TARGET_IF, {comboBoxTargetInterface->currentText()});
  add(CMD_PROJECT_SET_TIFSPEED, {comboBoxTIFSpeed->currentText()});
  // Optional inputs are written only if present, so an empty box leaves no command with an empty
  // argument in the project.
  if (!GetCpuSvdFile().isEmpty()) add(CMD_PROJECT_ADD_SVD_FILE, {CFileFinder::CollapseMacro(GetCpuSvdFile(), install)});
  if (!GetPeripheralFile().isEmpty())
    add(CMD_PROJECT_ADD_SVD_FILE, {CFileFinder::CollapseMacro(GetPeripheralFile(), install)});
  if (!GetProgramFile().isEmpty()) add(CMD_FILE_OPEN, {GetProgramFile()});
  if (!GetVexoScriptFile().isEmpty())
    add(CMD_PROJECT_SET_VEXO_SCRIPT, {CFileFinder::CollapseMacro(GetVexoScriptFile(), install)});
  if (!GetVexoLogFile().isEmpty())
    add(CMD_PROJECT_SET_VEXO_LOG_FILE, {CFileFinder::CollapseMacro(GetVexoLogFile(), install)});
  if (!GetInstSetExtension().isEmpty()) add(CMD_PROJECT_CONFIG_DISASSEMBLY, {GetInstSetExtension()});
  QStringList counted;
  const int n = int(chosenLoaders.size());
  for (int j = 0; j < n; ++j) {
    // Banks still on their default loader are skipped. The size check also skips a bank for which
    // no default was recorded.
    if (j >= defaultLoaders.size() || chosenLoaders[j] == defaultLoaders[j]) continue;
    const U64 addr = j < bankAddrs.size() ? bankAddrs[j] : 0;
    // The address is formatted with 8 digits if it fits 32 bits and with 16 otherwise: 0x08000000
    // takes 8, 0x100000000 takes 16.
    counted << STR_FormatHexGrouped(addr, addr > 0xFFFFFFFFull ? 16 : 8, true, false, false) + QStringLiteral(" = ") +
                   chosenLoaders[j];
  }
  // All changed banks go into one quoted argument, separated by "; ". If none was changed the
  // command is left out.
  if (!counted.isEmpty())
    add(CMD_PROJECT_SET_FLASH_LOADER, {QLatin1Char('"') + counted.join(QStringLiteral("; ")) + QLatin1Char('"')});
  // The lambda left its values behind in the command table. They are cleared for each command used
  // above, so that a later use does not start with the wizard's arguments; a command newly added
  // above belongs in this list too.
  for (I32 id : {CMD_PROJECT_SET_CORE_PLUGIN, CMD_PROJECT_SET_DEVICE, CMD_PROJECT_SET_HOST_IF, CMD_PROJECT_SET_TARGET_IF,
                 CMD_PROJECT_SET_TIFSPEED, CMD_PROJECT_ADD_SVD_FILE, CMD_FILE_OPEN, CMD_PROJECT_SET_VEXO_SCRIPT,
                 CMD_PROJECT_SET_VEXO_LOG_FILE, CMD_PROJECT_CONFIG_DISASSEMBLY, CMD_PROJECT_SET_FLASH_LOADER})
    CMD_ClearInvocation(id);

  CORE_SCRIPT_FUNC_PARAS paras;
  // The "do not set" buttons have no branch below: their mode simply stays at the zero set here.
  memset(&paras, 0, sizeof paras);
  if (radioButtonSetPCToElfEntryPoint->isChecked()) {
    paras.PCMode = CORE_INIT_REG_ELF_ENTRY;
  } else if (radioButtonReadPCFromVectorTable->isChecked()) {
    paras.PCMode = CORE_INIT_REG_VECTOR;
  } else if (radioButtonReadPCFromLocation->isChecked()) {
    paras.PCMode = CORE_INIT_REG_READ_FROM;
    // The location is passed on as text, cut to the field's 511 bytes, without checking that it is
    // a number.
    _PwzCopyLocation(paras.PCLocation, lineEditReadFromLocationPC->text());
  } else if (radioButtonSetPCToLocation->isChecked()) {
    paras.PCMode = CORE_INIT_REG_SET_TO;
    _PwzCopyLocation(paras.PCLocation, lineEditLocationPC->text());
  }
  if (radioButtonReadSPFromVectorTable->isChecked()) {
    paras.SPMode = CORE_INIT_REG_VECTOR;
  } else if (radioButtonReadSPFromLocation->isChecked()) {
    paras.SPMode = CORE_INIT_REG_READ_FROM;
    _PwzCopyLocation(paras.SPLocation, lineEditReadFromLocationSP->text());
  } else if (radioButtonSetSPToLocation->isChecked()) {
    paras.SPMode = CORE_INIT_REG_SET_TO;
    _PwzCopyLocation(paras.SPLocation, lineEditLocationSP->text());
  }
  accept();
  // The record lives on this stack, so the pointer is valid just during the signal. A receiver
  // must be connected directly and copy what it wants to keep. accept() has by now ended the
  // dialog with success, but the caller of a modal run continues only after this method returns,
  // so the receivers are served first.
  emit Finished(&paras, lines);
}
