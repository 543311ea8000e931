// semidialog.cpp: the semihosting settings dialog.
#include "ui/windows/console/semidialog.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "device/device.h"
#include "ui/widgets/helpers.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/style.h"
#include "ui/windows/console/semicfg.h"

namespace {

const char* const _permissionKeys[4] = {"AllowOpenRead", "AllowOpenWrite", "AllowRename", "AllowRemove"};
const char* const _modeKeys[4] = {"ModeSVC", "ModeBKPT", "ModeBP", "InputViaTerminal"};
const char* const _editKeys[4] = {"SVCNumberThumb", "SVCNumberARM", "BKPTNumber", "BPAddress"};

QComboBox* _Combo(QWidget* parent, const char* name, const QStringList& items) {
  auto* c = new QComboBox(parent);
  c->setObjectName(QLatin1String(name));
  c->addItems(items);
  return c;
}

QString _Key(const char* key) { return QString::fromLatin1(key); }

}  // namespace

CSemihostSettingsDialog::CSemihostSettingsDialog(QWidget* parent) : CDialog(parent) {
  setObjectName(QStringLiteral("SemihostSettingsDialog"));
  setWindowTitle(QStringLiteral("Semihosting Settings"));
  setWindowIcon(GUI_GetIcon(QStringLiteral("application-terminal.png")));
  resize(366, 476);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  const QStringList ask = {QStringLiteral("Ask"), QStringLiteral("Yes"), QStringLiteral("No")};

  groupBoxSemiOps = new QGroupBox(QStringLiteral("Semihosting Operations"), this);
  groupBoxSemiOps->setObjectName(QStringLiteral("groupBoxSemiOps"));
  auto* ops = new QGridLayout(groupBoxSemiOps);
  comboBoxAllowFileRead = _Combo(groupBoxSemiOps, "comboBoxAllowFileRead", ask);
  comboBoxAllowFileWrite = _Combo(groupBoxSemiOps, "comboBoxAllowFileWrite", ask);
  comboBoxAllowFileRename = _Combo(groupBoxSemiOps, "comboBoxAllowFileRename", ask);
  comboBoxAllowFileRemove = _Combo(groupBoxSemiOps, "comboBoxAllowFileRemove", ask);
  const QStringList opLabels = {QStringLiteral("Allow File Read: "), QStringLiteral("Allow File Write: "),
                                QStringLiteral("Allow File Rename: "), QStringLiteral("Allow File Remove: ")};
  QComboBox* opCombos[4] = {comboBoxAllowFileRead, comboBoxAllowFileWrite, comboBoxAllowFileRename,
                            comboBoxAllowFileRemove};
  for (int i = 0; i < 4; i++) {
    ops->addWidget(new QLabel(opLabels[i], groupBoxSemiOps), i, 0);
    ops->addWidget(opCombos[i], i, 1);
  }
  layout->addWidget(groupBoxSemiOps);

  groupBoxSemiConfig = new QGroupBox(QStringLiteral("Semihosting Configuration"), this);
  groupBoxSemiConfig->setObjectName(QStringLiteral("groupBoxSemiConfig"));
  auto* cfg = new QGridLayout(groupBoxSemiConfig);
  comboBoxModeSVC = _Combo(groupBoxSemiConfig, "comboBoxModeSVC",
                           {QStringLiteral("Yes, ask on non-semihosting SVC"), QStringLiteral("Yes"), QStringLiteral("No")});
  comboBoxModeBKPT = _Combo(groupBoxSemiConfig, "comboBoxModeBKPT",
                            {QStringLiteral("Yes"), QStringLiteral("No and continue"), QStringLiteral("No and halt")});
  comboBoxModeBP = _Combo(groupBoxSemiConfig, "comboBoxModeBP", {QStringLiteral("Yes"), QStringLiteral("No")});
  comboBoxInputMode = _Combo(groupBoxSemiConfig, "comboBoxInputMode",
                             {QStringLiteral("User input via popup dialog"), QStringLiteral("User input via terminal window")});
  labelModeBKPT = new QLabel(QStringLiteral("Semihosting on BKPT/EBREAK: "), groupBoxSemiConfig);
  labelModeBKPT->setObjectName(QStringLiteral("labelModeBKPT"));
  cfg->addWidget(new QLabel(QStringLiteral("Semihosting on SVC: "), groupBoxSemiConfig), 0, 0);
  cfg->addWidget(comboBoxModeSVC, 0, 1);
  cfg->addWidget(labelModeBKPT, 1, 0);
  cfg->addWidget(comboBoxModeBKPT, 1, 1);
  cfg->addWidget(new QLabel(QStringLiteral("Semihosting on Breakpoint: "), groupBoxSemiConfig), 2, 0);
  cfg->addWidget(comboBoxModeBP, 2, 1);
  cfg->addWidget(new QLabel(QStringLiteral("User Input:"), groupBoxSemiConfig), 3, 0);
  cfg->addWidget(comboBoxInputMode, 3, 1);
  layout->addWidget(groupBoxSemiConfig);

  groupBoxAdvanced = new QGroupBox(QStringLiteral("Advanced Configuration"), this);
  groupBoxAdvanced->setObjectName(QStringLiteral("groupBoxAdvanced"));
  groupBoxAdvanced->setCheckable(true);
  auto* advLayout = new QVBoxLayout(groupBoxAdvanced);
  auto* frame = new QFrame(groupBoxAdvanced);
  frame->setObjectName(QStringLiteral("frameAdvanced"));
  auto* adv = new QGridLayout(frame);
  adv->setContentsMargins(0, 0, 0, 0);
  QLineEdit** edits[4] = {&lineEditThumbSVCNumber, &lineEditArmSVCNumber, &lineEditBKPTNumber, &lineEditBPAddr};
  const char* editNames[4] = {"lineEditThumbSVCNumber", "lineEditArmSVCNumber", "lineEditBKPTNumber", "lineEditBPAddr"};
  const QStringList editLabels = {QStringLiteral("Thumb SVC Number:"), QStringLiteral("ARM SVC Number:"),
                                  QStringLiteral("BKPT Number:"), QStringLiteral("BP Address:")};
  for (int i = 0; i < 4; i++) {
    *edits[i] = new QLineEdit(frame);
    (*edits[i])->setObjectName(QLatin1String(editNames[i]));
    adv->addWidget(new QLabel(editLabels[i], frame), i, 0);
    adv->addWidget(*edits[i], i, 1);
  }
  advLayout->addWidget(frame);
  layout->addWidget(groupBoxAdvanced);
  layout->addSpacing(6);
  layout->addStretch(1);

  auto* box = new QDialogButtonBox(this);
  box->setObjectName(QStringLiteral("buttonBox"));
  layout->addWidget(box);
  GUI_InitDialog(this);
  box->clear();
  buttonSave = box->addButton(QStringLiteral("  Save to Project  "), QDialogButtonBox::ActionRole);
  buttonSave->setToolTip(QStringLiteral("Save configuration to project file"));
  buttonOk = box->addButton(QDialogButtonBox::Ok);
  buttonOk->setToolTip(QStringLiteral("Accept configuration and close dialog"));
  buttonOk->setDefault(true);
  buttonCancel = box->addButton(QDialogButtonBox::Cancel);
  buttonCancel->setToolTip(QStringLiteral("Reject configuration"));
  LoadSettings();
  connect(buttonOk, &QPushButton::clicked, this, &CSemihostSettingsDialog::OnButtonOkClicked);
  connect(buttonCancel, &QPushButton::clicked, this, &CSemihostSettingsDialog::OnButtonCancelClicked);
  connect(buttonSave, &QPushButton::clicked, this, &CSemihostSettingsDialog::OnButtonSaveToProjectClicked);
  connect(groupBoxAdvanced, &QGroupBox::toggled, this, &CSemihostSettingsDialog::OnCheckBoxAdvancedClicked);
}

void CSemihostSettingsDialog::LoadSettings() {
  QComboBox* perms[4] = {comboBoxAllowFileRead, comboBoxAllowFileWrite, comboBoxAllowFileRename, comboBoxAllowFileRemove};
  QComboBox* modes[4] = {comboBoxModeSVC, comboBoxModeBKPT, comboBoxModeBP, comboBoxInputMode};
  QLineEdit* edits[4] = {lineEditThumbSVCNumber, lineEditArmSVCNumber, lineEditBKPTNumber, lineEditBPAddr};
  for (int i = 0; i < 4; i++) {
    const QString key = _Key(_permissionKeys[i]);
    perms[i]->setCurrentIndex(SEMICFG_Find(key) < 0 ? 0 : SEMICFG_GetNumber(key) == 1 ? 1 : 2);
    const U64 mode = SEMICFG_GetNumber(_Key(_modeKeys[i]));
    modes[i]->setCurrentIndex(mode < (U64)modes[i]->count() ? (int)mode : 0);
    const I32 at = SEMICFG_Find(_Key(_editKeys[i]));
    edits[i]->setText(at < 0 ? QString() : SEMICFG_Settings[at].second);
  }
  bool any = false;
  for (QLineEdit* e : edits) any = any || !e->text().isEmpty();
  groupBoxAdvanced->setChecked(any);
  UpdateAdvancedGroup();
}

void CSemihostSettingsDialog::StoreSettings() {
  QComboBox* perms[4] = {comboBoxAllowFileRead, comboBoxAllowFileWrite, comboBoxAllowFileRename, comboBoxAllowFileRemove};
  QComboBox* modes[4] = {comboBoxModeSVC, comboBoxModeBKPT, comboBoxModeBP, comboBoxInputMode};
  QLineEdit* edits[4] = {lineEditThumbSVCNumber, lineEditArmSVCNumber, lineEditBKPTNumber, lineEditBPAddr};
  for (int i = 0; i < 4; i++) {
    const QString perm = _Key(_permissionKeys[i]), mode = _Key(_modeKeys[i]), edit = _Key(_editKeys[i]);
    if (perms[i]->currentIndex() == 0) SEMICFG_Remove(perm);
    else SEMICFG_SetNumber(perm, perms[i]->currentIndex() == 1 ? 1 : 0);
    if (modes[i]->currentIndex() == 0) SEMICFG_Remove(mode);
    else SEMICFG_SetNumber(mode, (U64)modes[i]->currentIndex());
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
    groupBoxAdvanced->setMaximumHeight(GUI_GetLineHeight(0));
  }
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
  resize(width(), minimumSizeHint().height());
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
}

void CSemihostSettingsDialog::showEvent(QShowEvent* event) {
  LoadSettings();
  const CDevice* d = CDevice::Instance();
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
  SEMICFG_Apply();
  accept();
}

void CSemihostSettingsDialog::OnButtonSaveToProjectClicked() {
  SEMICFG_Apply();
  SEMICFG_SaveToProject();
  accept();
}

void CSemihostSettingsDialog::OnButtonCancelClicked() { reject(); }

void CSemihostSettingsDialog::OnCheckBoxAdvancedClicked() { UpdateAdvancedGroup(); }
