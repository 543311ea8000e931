// targetifdialog.cpp: the target interface dialog.
#include "ui/dialogs/targetifdialog.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

#include "device/device.h"
#include "foundation/app/appvars.h"
#include "foundation/files/xml.h"
#include "project/sysvar.h"
#include "script/vxconst.h"
#include "ui/dialogs/hostifdialog.h"
#include "ui/widgets/helpers.h"
#include "ui/widgets/icons.h"

namespace {

QFrame* _TargetifRow(QWidget* parent, QWidget* first, QWidget* second = nullptr) {
  QFrame* frame = new QFrame(parent);
  frame->setFrameShape(QFrame::NoFrame);
  QHBoxLayout* layout = new QHBoxLayout(frame);
  layout->setContentsMargins(0, 0, 0, 0);
  first->setParent(frame);
  layout->addWidget(first);
  if (second) {
    second->setParent(frame);
    layout->addWidget(second, 1);
  }
  return frame;
}

}  // namespace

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
  setObjectName(QStringLiteral("TargetInterfaceDialog"));
  resize(368, 245);
  setWindowIcon(GUI_GetIcon(QStringLiteral("plug-connect.png")));
  setWindowTitle(tr("Target Interface Settings"));
  QGridLayout* gridLayout_4 = new QGridLayout(this);
  gridLayout_4->setHorizontalSpacing(10);
  gridLayout_4->setVerticalSpacing(4);
  gridLayout_4->setContentsMargins(9, 9, 9, 7);

  groupBoxTargetIF = new QGroupBox(tr("Target Interface"), this);
  groupBoxTargetIF->setObjectName(QStringLiteral("groupBoxTargetIF"));
  QVBoxLayout* tifLayout = new QVBoxLayout(groupBoxTargetIF);
  tifLayout->setSpacing(7);
  tifLayout->setContentsMargins(11, 11, 11, 10);
  comboBoxTargetIF = new QComboBox(groupBoxTargetIF);
  comboBoxTargetIF->setObjectName(QStringLiteral("comboBoxTargetIF"));
  comboBoxTargetIF->addItems({QStringLiteral("JTAG"), QStringLiteral("cJTAG"), QStringLiteral("SWD")});
  tifLayout->addWidget(comboBoxTargetIF);
  gridLayout_4->addWidget(groupBoxTargetIF, 0, 0);

  groupBoxMultipleTargets = new QGroupBox(tr("Scan Chain with Multiple Devices"), this);
  groupBoxMultipleTargets->setObjectName(QStringLiteral("groupBoxMultipleTargets"));
  groupBoxMultipleTargets->setCheckable(true);
  groupBoxMultipleTargets->setChecked(true);
  QVBoxLayout* chainLayout = new QVBoxLayout(groupBoxMultipleTargets);
  chainLayout->setSpacing(11);
  chainLayout->setContentsMargins(11, 11, 11, 10);
  QFrame* framePosition = new QFrame(groupBoxMultipleTargets);
  framePosition->setObjectName(QStringLiteral("framePosition"));
  QGridLayout* positionLayout = new QGridLayout(framePosition);
  positionLayout->setHorizontalSpacing(7);
  positionLayout->setVerticalSpacing(10);
  positionLayout->setContentsMargins(0, 0, 0, 0);
  labelDRPre = new QLabel(tr("Position:"), framePosition);
  labelDRPre->setObjectName(QStringLiteral("labelDRPre"));
  comboBoxDRPre = new QComboBox(framePosition);
  comboBoxDRPre->setObjectName(QStringLiteral("comboBoxDRPre"));
  for (int i = 0; i < 32; ++i) comboBoxDRPre->addItem(QString::number(i));
  QLabel* labelDescription1 = new QLabel(tr("0 is closest to TDO."), framePosition);
  labelDescription1->setObjectName(QStringLiteral("labelDescription1"));
  positionLayout->addWidget(labelDRPre, 0, 0);
  positionLayout->addWidget(comboBoxDRPre, 0, 1);
  positionLayout->addWidget(labelDescription1, 1, 0, 1, 2);
  chainLayout->addWidget(framePosition);
  QFrame* line = new QFrame(groupBoxMultipleTargets);
  line->setObjectName(QStringLiteral("line"));
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  chainLayout->addWidget(line);
  QFrame* frameIRPre = new QFrame(groupBoxMultipleTargets);
  frameIRPre->setObjectName(QStringLiteral("frameIRPre"));
  QGridLayout* irLayout = new QGridLayout(frameIRPre);
  irLayout->setSpacing(7);
  irLayout->setContentsMargins(0, 0, 0, 0);
  labelIRPre = new QLabel(tr("IRPre:"), frameIRPre);
  labelIRPre->setObjectName(QStringLiteral("labelIRPre"));
  lineEditIRPre = new QLineEdit(QStringLiteral("0"), frameIRPre);
  lineEditIRPre->setObjectName(QStringLiteral("lineEditIRPre"));
  QLabel* labelDescription2 =
      new QLabel(tr("Sum of IRLens of devices closer to TDO. IRLen of ARM devices is 4."), frameIRPre);
  labelDescription2->setObjectName(QStringLiteral("labelDescription2"));
  labelDescription2->setWordWrap(true);
  irLayout->addWidget(labelIRPre, 0, 0);
  irLayout->addWidget(lineEditIRPre, 0, 1);
  irLayout->addWidget(labelDescription2, 1, 0, 1, 2);
  chainLayout->addWidget(frameIRPre);
  gridLayout_4->addWidget(groupBoxMultipleTargets, 0, 1, 2, 1);

  groupBoxSpeed = new QGroupBox(tr("Speed"), this);
  groupBoxSpeed->setObjectName(QStringLiteral("groupBoxSpeed"));
  QVBoxLayout* speedLayout = new QVBoxLayout(groupBoxSpeed);
  speedLayout->setSpacing(0);
  speedLayout->setContentsMargins(11, 5, 11, 6);
  radioButtonSpeedAuto = new QRadioButton(tr("auto"));
  radioButtonSpeedAuto->setObjectName(QStringLiteral("radioButtonSpeedAuto"));
  radioButtonSpeedAuto->setChecked(true);
  radioButtonSpeedAdaptive = new QRadioButton(tr("adaptive"));
  radioButtonSpeedAdaptive->setObjectName(QStringLiteral("radioButtonSpeedAdaptive"));
  radioButtonSpeedManual = new QRadioButton();
  radioButtonSpeedManual->setObjectName(QStringLiteral("radioButtonSpeedManual"));
  comboBoxSpeed = new QComboBox();
  comboBoxSpeed->setObjectName(QStringLiteral("comboBoxSpeed"));
  frameAuto = _TargetifRow(groupBoxSpeed, radioButtonSpeedAuto);
  frameAdaptive = _TargetifRow(groupBoxSpeed, radioButtonSpeedAdaptive);
  frameManual = _TargetifRow(groupBoxSpeed, radioButtonSpeedManual, comboBoxSpeed);
  speedLayout->addWidget(frameAuto);
  speedLayout->addWidget(frameAdaptive);
  speedLayout->addWidget(frameManual);
  speedLayout->addStretch();
  gridLayout_4->addWidget(groupBoxSpeed, 1, 0);

  gridLayout_4->addItem(new QSpacerItem(20, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), 2, 0, 1, 2);
  buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
  buttonBox->setObjectName(QStringLiteral("buttonBox"));
  gridLayout_4->addWidget(buttonBox, 3, 0, 1, 2);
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
