// targetifdialog.cpp: the target interface dialog: its form
// (targetifdialog.ui) and what is set after it, the settings it reads and
// writes, and when OK is allowed.
#include "ui/dialogs/targetifdialog.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>

#include "device/device.h"
#include "foundation/app/appvars.h"
#include "foundation/files/xml.h"
#include "project/sysvar.h"
#include "script/vxconst.h"
#include "ui/dialogs/hostifdialog.h"
#include "ui/widgets/helpers.h"
#include "ui/widgets/icons.h"
#include "ui_targetifdialog.h"

CTargetInterfaceDialog::CTargetInterfaceDialog(QWidget* parent) : QDialog(parent), accepted(0), locked(false) {
  _SetupForm();
  connect(buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
  GUI_InitDialog(this);
  speedGroup = new QButtonGroup(this);
  speedGroup->setExclusive(true);
  for (QRadioButton* b : {radioButtonSpeedAuto, radioButtonSpeedAdaptive, radioButtonSpeedManual})
    speedGroup->addButton(b);
  const QFontMetrics metrics = labelDRPre->fontMetrics();
  const int labelWidth =
      qMax(metrics.horizontalAdvance(labelDRPre->text()), metrics.horizontalAdvance(labelIRPre->text())) + 10;
  labelDRPre->setFixedWidth(labelWidth);
  labelIRPre->setFixedWidth(labelWidth);
  if (const SYSVAR_INFO* row = SYSVAR_GetByIndex(VAR_TIF_SPEED)) {
    const QList<I64> values = SYSVAR_GetEnumValues(row);
    for (int i = 2; i < values.size(); ++i) comboBoxSpeed->addItem(QString::fromUtf8(VXAPI::GetFrequencyText(I32(values[i]), true)));
  }
  comboBoxSpeed->adjustSize();
  frameAuto->setMinimumHeight(comboBoxSpeed->minimumSizeHint().height() + 2);
  frameAdaptive->setMinimumHeight(comboBoxSpeed->minimumSizeHint().height() + 2);
  frameManual->setMinimumHeight(comboBoxSpeed->height() + 4);
  accepted = 0;
  locked = false;
  connect(comboBoxDRPre, &QComboBox::currentIndexChanged, this, &CTargetInterfaceDialog::OnComboBoxDRPreItemChanged);
  connect(lineEditIRPre, &QLineEdit::textChanged, this, &CTargetInterfaceDialog::OnTextBoxIRPreEdited);
  for (QRadioButton* b : {radioButtonSpeedAuto, radioButtonSpeedAdaptive, radioButtonSpeedManual})
    connect(b, &QRadioButton::clicked, this, &CTargetInterfaceDialog::OnRadioButtonSpeedClicked);
  connect(buttonBox, &QDialogButtonBox::accepted, this, &CTargetInterfaceDialog::OnAcceptButtonClicked);
  connect(buttonBox, &QDialogButtonBox::rejected, this, &CTargetInterfaceDialog::OnRejectButtonClicked);
  UpdateControls();
  locked = GetDevice()->IsConnected();
  UpdateControls();
}

CTargetInterfaceDialog::~CTargetInterfaceDialog() = default;

void CTargetInterfaceDialog::_SetupForm() {
  Ui::TargetInterfaceDialog f;
  f.setupUi(this);
  groupBoxTargetIF = f.groupBoxTargetIF;
  comboBoxTargetIF = f.comboBoxTargetIF;
  groupBoxMultipleTargets = f.groupBoxMultipleTargets;
  labelDRPre = f.labelDRPre;
  comboBoxDRPre = f.comboBoxDRPre;
  labelIRPre = f.labelIRPre;
  lineEditIRPre = f.lineEditIRPre;
  groupBoxSpeed = f.groupBoxSpeed;
  frameAuto = f.frameAuto;
  radioButtonSpeedAuto = f.radioButtonSpeedAuto;
  frameAdaptive = f.frameAdaptive;
  radioButtonSpeedAdaptive = f.radioButtonSpeedAdaptive;
  frameManual = f.frameManual;
  radioButtonSpeedManual = f.radioButtonSpeedManual;
  comboBoxSpeed = f.comboBoxSpeed;
  buttonBox = f.buttonBox;
  // What the designer file leaves to the program: the window icon, from the
  // program's icon set. The speeds, the labels' common width and the rows'
  // heights follow in the constructor.
  setWindowIcon(GUI_GetIcon(QStringLiteral("plug-connect.png")));
}

void CTargetInterfaceDialog::UpdateControls() {
  if (QPushButton* ok = HOSTIF_GetOkButton(this)) {
    bool number = false;
    lineEditIRPre->text().toUInt(&number, 10);
    ok->setEnabled(!groupBoxMultipleTargets->isChecked() || number);
  }
  groupBoxMultipleTargets->setEnabled(!locked);
  groupBoxTargetIF->setEnabled(!locked);
}

void CTargetInterfaceDialog::OnComboBoxDRPreItemChanged() {
  bool ok = false;
  const U32 position = comboBoxDRPre->currentText().toUInt(&ok, 0);
  lineEditIRPre->setText(QString::number(U32(4u * (ok ? position : 0u))));
  UpdateControls();
}

void CTargetInterfaceDialog::OnTextBoxIRPreEdited() { UpdateControls(); }

void CTargetInterfaceDialog::OnRadioButtonSpeedClicked() { UpdateControls(); }

void CTargetInterfaceDialog::OnAcceptButtonClicked() {
  if (!groupBoxMultipleTargets->isChecked()) {
    comboBoxDRPre->setEditText(QStringLiteral("0"));
    lineEditIRPre->setText(QStringLiteral("0"));
  }
  UpdateControls();
  accepted = 1;
  close();
}

void CTargetInterfaceDialog::OnRejectButtonClicked() {
  accepted = 0;
  close();
}

void CTargetInterfaceDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  const QPoint c = HOSTIF_DialogCentre();
  move(c.x() - width() / 2, c.y() - height() / 2 - style()->pixelMetric(QStyle::PM_TitleBarHeight));
}

void CTargetInterfaceDialog::ReadSettingsXml(const QString& text) {
  XML_DOCUMENT doc;
  const QByteArray bytes = text.toUtf8();
  XML_LoadBuffer(&doc, bytes.constData(), int(bytes.size()));
  const XML_ELEMENT tif = XML_FindElement(XML_GetRoot(&doc), "TargetInterface");
  auto value = [&](const char* name) { return XML_GetNodeValueU64(XML_FindElement(tif, name), 0); };
  const U64 targetIF = value("TargetIF"), speed = value("Speed"), multiple = value("MultipleTargets");
  const U64 useAdaptive = value("UseAdaptive"), useMax = value("UseMaxSpeed");
  const U32 irPre = U32(value("IRPre")), drPre = U32(value("DRPre"));

  const char* tifName = targetIF <= 0x7FFFFFFF ? VXAPI::GetTargetIFName(int(targetIF)) : nullptr;
  const int tifIndex = tifName ? comboBoxTargetIF->findText(QString::fromLatin1(tifName), Qt::MatchExactly) : -1;
  comboBoxTargetIF->setCurrentIndex(tifIndex < 0 ? 0 : tifIndex);

  if (useAdaptive)
    radioButtonSpeedAdaptive->setChecked(true);
  else if (useMax)
    radioButtonSpeedAuto->setChecked(true);
  else
    radioButtonSpeedManual->setChecked(true);

  const I32 hz = I32(U32(U32(speed) * 1000u));
  int speedIndex = comboBoxSpeed->findText(QString::fromUtf8(VXAPI::GetFrequencyText(hz, true)), Qt::MatchExactly);
  if (speedIndex < 0)
    speedIndex = comboBoxSpeed->findText(QString::fromUtf8(VXAPI::GetFrequencyText(1000000, true)), Qt::MatchExactly);
  comboBoxSpeed->setCurrentIndex(speedIndex < 0 ? 0 : speedIndex);

  groupBoxMultipleTargets->setChecked(multiple != 0 || drPre != 0 || irPre != 0);
  comboBoxDRPre->setEditable(true);
  const int drIndex = comboBoxDRPre->findText(QString::number(drPre), Qt::MatchExactly);
  if (drIndex >= 0)
    comboBoxDRPre->setCurrentIndex(drIndex);
  else
    comboBoxDRPre->setEditText(QString::number(drPre));
  lineEditIRPre->setText(QString::number(irPre));
  UpdateControls();
}

QString CTargetInterfaceDialog::WriteSettingsXml() const {
  const int constIndex = VXAPI::FindConst(comboBoxTargetIF->currentText(), 0);
  const VXAPI::CONST_INFO* info = constIndex >= 0 ? VXAPI::ConstAt(constIndex) : nullptr;
  const U64 targetIF = info ? U64(U32(info->value)) : 0;
  bool ok = false;
  U32 drPre = comboBoxDRPre->currentText().toUInt(&ok, 10);
  if (!ok) drPre = 0;
  U32 irPre = lineEditIRPre->text().toUInt(&ok, 10);
  if (!ok) irPre = 0;
  const QByteArray speedText = comboBoxSpeed->currentText().toUtf8();
  const I32 khz = VXAPI::ParseFrequencyText(speedText.constData()) / 1000;
  return HOSTIF_PrintElement("TargetInterface",
                             {
                                 {"TargetIF", HOSTIF_Hex(targetIF)},
                                 {"DRPre", HOSTIF_Hex(drPre)},
                                 {"IRPre", HOSTIF_Hex(irPre)},
                                 {"MultipleTargets", HOSTIF_Hex(groupBoxMultipleTargets->isChecked() ? 1 : 0)},
                                 {"Speed", QString::fromUtf8(VXAPI::GetFrequencyText(khz, false))},
                                 {"UseAdaptive", HOSTIF_Hex(radioButtonSpeedAdaptive->isChecked() ? 1 : 0)},
                                 {"UseMaxSpeed", HOSTIF_Hex(radioButtonSpeedAuto->isChecked() ? 1 : 0)},
                             });
}
