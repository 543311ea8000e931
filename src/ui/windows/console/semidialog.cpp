// semidialog.cpp: the semihosting settings dialog: its form
// (semidialog.ui), the buttons made after it, and the settings loaded into
// and stored from it.
#include "ui/windows/console/semidialog.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "device/device.h"
#include "ui/widgets/helpers.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/style.h"
#include "ui/windows/console/semicfg.h"
#include "ui_semidialog.h"

namespace {

// Shows the settings list in a form and writes the form back into it. LoadSettings and
// StoreSettings walk three key tables in step with arrays of widgets, so the order of keys and
// widgets must agree in both methods. Each show reloads the form from the list. OK and save run
// SEMICFG_Apply, which calls StoreSettings while the dialog is still visible, and only then close
// it.
const char* const _permissionKeys[4] = {"AllowOpenRead", "AllowOpenWrite", "AllowRename", "AllowRemove"};
// These are stored as the index of the chosen item, with index 0 standing for an absent key.
const char* const _modeKeys[4] = {"ModeSVC", "ModeBKPT", "ModeBP", "InputViaTerminal"};
const char* const _editKeys[4] = {"SVCNumberThumb", "SVCNumberARM", "BKPTNumber", "BPAddress"};

QString _Key(const char* key) { return QString::fromLatin1(key); }

}  // namespace

CSemihostSettingsDialog::CSemihostSettingsDialog(QWidget* parent) : CDialog(parent) {
  // The form object is gone when the constructor ends. The widgets belong to the dialog, so the
  // pointers copied into the members stay valid for its lifetime.
  Ui::SemihostSettingsDialog f;
  f.setupUi(this);
  groupBoxSemiOps = f.groupBoxSemiOps;
  comboBoxAllowFileRead = f.comboBoxAllowFileRead;
  comboBoxAllowFileWrite = f.comboBoxAllowFileWrite;
  comboBoxAllowFileRename = f.comboBoxAllowFileRename;
  comboBoxAllowFileRemove = f.comboBoxAllowFileRemove;
  groupBoxSemiConfig = f.groupBoxSemiConfig;
  comboBoxModeSVC = f.comboBoxModeSVC;
  labelModeBKPT = f.labelModeBKPT;
  comboBoxModeBKPT = f.comboBoxModeBKPT;
  comboBoxModeBP = f.comboBoxModeBP;
  comboBoxInputMode = f.comboBoxInputMode;
  groupBoxAdvanced = f.groupBoxAdvanced;
  lineEditThumbSVCNumber = f.lineEditThumbSVCNumber;
  lineEditArmSVCNumber = f.lineEditArmSVCNumber;
  lineEditBKPTNumber = f.lineEditBKPTNumber;
  lineEditBPAddr = f.lineEditBPAddr;
  setWindowIcon(GUI_GetIcon(QStringLiteral("application-terminal.png")));

  // The buttons are the program's own (a save button beside OK and
  // Cancel, with their tips), made after the dialog's font is set.
  QDialogButtonBox* box = f.buttonBox;
  GUI_InitDialog(this);
  // Removes the buttons that came with the form before the program's own are added.
  box->clear();
  buttonSave = box->addButton(QStringLiteral("  Save to Project  "), QDialogButtonBox::ActionRole);
  buttonSave->setToolTip(QStringLiteral("Save configuration to project file"));
  buttonOk = box->addButton(QDialogButtonBox::Ok);
  buttonOk->setToolTip(QStringLiteral("Accept configuration and close dialog"));
  buttonOk->setDefault(true);
  buttonCancel = box->addButton(QDialogButtonBox::Cancel);
  buttonCancel->setToolTip(QStringLiteral("Reject configuration"));
  // Loaded before the signals are connected, so ticking the advanced group here does not also call
  // its slot.
  LoadSettings();
  connect(buttonOk, &QPushButton::clicked, this, &CSemihostSettingsDialog::OnButtonOkClicked);
  connect(buttonCancel, &QPushButton::clicked, this, &CSemihostSettingsDialog::OnButtonCancelClicked);
  connect(buttonSave, &QPushButton::clicked, this, &CSemihostSettingsDialog::OnButtonSaveToProjectClicked);
  // The toggled signal also comes from setChecked, so a later LoadSettings that changes the tick
  // reaches this slot as well.
  connect(groupBoxAdvanced, &QGroupBox::toggled, this, &CSemihostSettingsDialog::OnCheckBoxAdvancedClicked);
}

void CSemihostSettingsDialog::LoadSettings() {
  QComboBox* perms[4] = {comboBoxAllowFileRead, comboBoxAllowFileWrite, comboBoxAllowFileRename, comboBoxAllowFileRemove};
  QComboBox* modes[4] = {comboBoxModeSVC, comboBoxModeBKPT, comboBoxModeBP, comboBoxInputMode};
  QLineEdit* edits[4] = {lineEditThumbSVCNumber, lineEditArmSVCNumber, lineEditBKPTNumber, lineEditBPAddr};
  for (int i = 0; i < 4; i++) {
    const QString key = _Key(_permissionKeys[i]);
    // Index 0 is an absent key (ask), 1 is the value 1 (allow) and 2 is another value (refuse).
    perms[i]->setCurrentIndex(SEMICFG_Find(key) < 0 ? 0 : SEMICFG_GetNumber(key) == 1 ? 1 : 2);
    const U64 mode = SEMICFG_GetNumber(_Key(_modeKeys[i]));
    // An absent key reads as all ones, which is beyond the item count and so selects index 0, as a
    // stored number that is too large does.
    modes[i]->setCurrentIndex(mode < (U64)modes[i]->count() ? (int)mode : 0);
    const I32 at = SEMICFG_Find(_Key(_editKeys[i]));
    // The stored text is shown as it is, without passing through a number.
    edits[i]->setText(at < 0 ? QString() : SEMICFG_Settings[at].second);
  }
  bool any = false;
  for (QLineEdit* e : edits) any = any || !e->text().isEmpty();
  // The advanced group opens by itself when one of its four fields has a value, so such a setting
  // is not hidden.
  groupBoxAdvanced->setChecked(any);
  // Called directly because setChecked sends no signal when the state stays the same.
  UpdateAdvancedGroup();
}

void CSemihostSettingsDialog::StoreSettings() {
  QComboBox* perms[4] = {comboBoxAllowFileRead, comboBoxAllowFileWrite, comboBoxAllowFileRename, comboBoxAllowFileRemove};
  QComboBox* modes[4] = {comboBoxModeSVC, comboBoxModeBKPT, comboBoxModeBP, comboBoxInputMode};
  QLineEdit* edits[4] = {lineEditThumbSVCNumber, lineEditArmSVCNumber, lineEditBKPTNumber, lineEditBPAddr};
  // Touches only the twelve keys of the tables; TargetCmdLine, Vector and ExitMode keep their
  // entries.
  for (int i = 0; i < 4; i++) {
    const QString perm = _Key(_permissionKeys[i]), mode = _Key(_modeKeys[i]), edit = _Key(_editKeys[i]);
    // The reverse of LoadSettings: index 0 removes the key, 1 stores 1 and 2 stores 0.
    if (perms[i]->currentIndex() == 0) SEMICFG_Remove(perm);
    else SEMICFG_SetNumber(perm, perms[i]->currentIndex() == 1 ? 1 : 0);
    if (modes[i]->currentIndex() == 0) SEMICFG_Remove(mode);
    else SEMICFG_SetNumber(mode, (U64)modes[i]->currentIndex());
    // The text passes through a number and so changes its form: "31" is stored as 0x1F and "010",
    // being octal, as 8.
    if (edits[i]->text().isEmpty()) SEMICFG_Remove(edit);
    else SEMICFG_SetNumber(edit, SEMICFG_ReadNumber(edits[i]->text(), nullptr));
  }
}

void CSemihostSettingsDialog::UpdateAdvancedGroup() {
  if (groupBoxAdvanced->isChecked()) {
    groupBoxAdvanced->setFlat(false);
    groupBoxAdvanced->setMaximumHeight(QWIDGETSIZE_MAX);
  } else {
    groupBoxAdvanced->setFlat(true);
    // One line of height leaves the title with its check box visible, so the group can be opened
    // again.
    groupBoxAdvanced->setMaximumHeight(GUI_GetLineHeight(0));
  }
  // Lets the layout take in the new height limit before the size hint is read. User input is held
  // back, so no click is handled in between.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
  resize(width(), minimumSizeHint().height());
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
}

void CSemihostSettingsDialog::showEvent(QShowEvent* event) {
  // Reloading on each show brings in changes made to the list meanwhile and drops edits that were
  // cancelled.
  LoadSettings();
  const CDevice* d = CDevice::Instance();
  // Without a connected device the family is -1, which matches nothing below and leaves the text
  // that names both instructions.
  const I32 family = d && d->IsConnected() ? d->GetCoreFamily() : -1;
  QString text = QStringLiteral("Semihosting on BKPT/EBREAK");
  for (I32 f : {1, 3, 6, 7, 8, 9, 10, 11, 12, 14, 15, 20})
    if (family == f) text = QStringLiteral("Semihosting on BKPT");
  if (family == 19) text = QStringLiteral("Semihosting on EBREAK");
  labelModeBKPT->setText(text);
  GUI_CenterOnParent(this);
  CDialog::showEvent(event);
}

void CSemihostSettingsDialog::OnButtonOkClicked() {
  // Must come before accept, which hides the dialog: SEMICFG_Apply takes the edits from a visible
  // dialog only.
  SEMICFG_Apply();
  accept();
}

void CSemihostSettingsDialog::OnButtonSaveToProjectClicked() {
  SEMICFG_Apply();
  // Saves the list, which holds the edits only after SEMICFG_Apply has stored them.
  SEMICFG_SaveToProject();
  accept();
}

// The list was not touched while editing, so there is nothing to undo.
void CSemihostSettingsDialog::OnButtonCancelClicked() { reject(); }

void CSemihostSettingsDialog::OnCheckBoxAdvancedClicked() { UpdateAdvancedGroup(); }
