// hostifdialog.cpp: the host interface dialog and the settings-fragment
// printer.
#include "ui/dialogs/hostifdialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCursor>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

#include <vector>

#include "device/device.h"
#include "foundation/app/appvars.h"
#include "foundation/files/xml.h"
#include "ui/widgets/helpers.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/style.h"

namespace {

const int _hostifMaxProbes = 100;
const int _hostifFragmentCapacity = 1024;

QString _HostifEscape(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (QChar c : text) {
    switch (c.unicode()) {
      case '&': out += QStringLiteral("&amp;"); break;
      case '<': out += QStringLiteral("&lt;"); break;
      case '>': out += QStringLiteral("&gt;"); break;
      case '\'': out += QStringLiteral("&apos;"); break;
      default: out += c; break;  // double quotes stay plain
    }
  }
  return out;
}

QFrame* _HostifRow(QWidget* parent, const char* name) {
  QFrame* frame = new QFrame(parent);
  frame->setObjectName(QLatin1String(name));
  frame->setFrameShape(QFrame::NoFrame);
  QHBoxLayout* layout = new QHBoxLayout(frame);
  layout->setSpacing(7);
  layout->setContentsMargins(0, 0, 0, 0);
  return frame;
}

QTableWidget* _HostifTable(QWidget* parent, const char* name, const QStringList& columns) {
  QTableWidget* table = new QTableWidget(parent);
  table->setObjectName(QLatin1String(name));
  table->setColumnCount(columns.size());
  table->setHorizontalHeaderLabels(columns);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setTabKeyNavigation(false);
  table->setFocusPolicy(Qt::StrongFocus);
  table->setSelectionMode(QAbstractItemView::SingleSelection);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->horizontalHeader()->setHighlightSections(false);
  table->horizontalHeader()->setStretchLastSection(true);
  table->verticalHeader()->hide();
  const int lineHeight = GUI_GetLineHeight(0) + 7;
  table->horizontalHeader()->setMaximumHeight(lineHeight);
  table->verticalHeader()->setDefaultSectionSize(lineHeight);
  return table;
}

}  // namespace

// The centre of the active window on the screen, or the mouse position.
QPoint HOSTIF_DialogCentre() {
  if (QWidget* active = QApplication::activeWindow())
    return active->mapToGlobal(active->rect().center());
  return QCursor::pos();
}

QPushButton* HOSTIF_GetOkButton(QWidget* widget) {
  if (!widget) return nullptr;
  QDialogButtonBox* box = widget->findChild<QDialogButtonBox*>();
  return box ? box->button(QDialogButtonBox::Ok) : nullptr;
}

QString HOSTIF_Hex(U64 value) { return QStringLiteral("0x") + QString::number(value, 16).toUpper(); }

QString HOSTIF_PrintElement(const char* name, const QList<QPair<const char*, QString>>& fields) {
  QString text = QStringLiteral("<%1>\n").arg(QLatin1String(name));
  for (const auto& field : fields) {
    const QLatin1String fieldName(field.first);
    if (field.second.isEmpty())
      text += QStringLiteral("\t<%1/>\n").arg(fieldName);
    else
      text += QStringLiteral("\t<%1>%2</%1>\n").arg(fieldName, _HostifEscape(field.second));
  }
  text += QStringLiteral("</%1>\n").arg(QLatin1String(name));
  if (text.toUtf8().size() + 1 > _hostifFragmentCapacity) return QString();
  return text;
}

CHostInterfaceDialog::CHostInterfaceDialog(QWidget* parent) : QDialog(parent), accepted(0) {
  _SetupForm();
  GUI_InitDialog(this);
  const int w = lineEditHostName->fontMetrics().horizontalAdvance(QStringLiteral("999.999.999.999"));
  lineEditHostName->setMinimumWidth(w + 20);
  lineEditGdbServerHostName->setMinimumWidth(w + 20);
  lineEditSerialNo->setMinimumWidth(w);
  frameUSB->setMinimumWidth(frameIP->width() + 20);
  radioButtonUSB->setMinimumWidth(radioButtonIP->sizeHint().width());
  for (int c = 0; c < tableWidgetUSB->columnCount(); ++c) tableWidgetUSB->setColumnWidth(c, int((width() - 50) * 0.32));
  for (int c = 0; c < tableWidgetIP->columnCount(); ++c) tableWidgetIP->setColumnWidth(c, int((width() - 50) * 0.24));
  hostIfGroup = new QButtonGroup(this);
  hostIfGroup->setExclusive(true);
  hostIfGroup->addButton(radioButtonUSB);
  hostIfGroup->addButton(radioButtonIP);
  hostIfGroup->addButton(radioButtonGdbServer);
  connect(lineEditSerialNo, &QLineEdit::textChanged, this, &CHostInterfaceDialog::OnTextBoxSerialNoEdited);
  connect(lineEditHostName, &QLineEdit::textChanged, this, &CHostInterfaceDialog::OnTextBoxHostNameEdited);
  connect(lineEditGdbServerHostName, &QLineEdit::textChanged, this,
          &CHostInterfaceDialog::OnTextBoxGdbServerHostNameEdited);
  for (QRadioButton* b : {radioButtonUSB, radioButtonIP, radioButtonGdbServer})
    connect(b, &QRadioButton::clicked, this, &CHostInterfaceDialog::OnRadioButtonHostIFClicked);
  connect(buttonBox, &QDialogButtonBox::accepted, this, &CHostInterfaceDialog::OnAcceptButtonClicked);
  connect(buttonBox, &QDialogButtonBox::rejected, this, &CHostInterfaceDialog::OnRejectButtonClicked);
  connect(tableWidgetIP, &QTableWidget::currentCellChanged, this, &CHostInterfaceDialog::OnTableWidgetIPCellSelected);
  connect(tableWidgetUSB, &QTableWidget::currentCellChanged, this,
          &CHostInterfaceDialog::OnTableWidgetUSBCellSelected);
  for (QLineEdit* e : {lineEditSerialNo, lineEditHostName, lineEditGdbServerHostName})
    connect(e, &QLineEdit::textChanged, this, &CHostInterfaceDialog::OnEditBoxHostOptionTextChanged);
  accepted = 0;
  UpdateControls();
}

CHostInterfaceDialog::~CHostInterfaceDialog() = default;

void CHostInterfaceDialog::_SetupForm() {
  setObjectName(QStringLiteral("HostInterfaceDialog"));
  resize(620, 420);
  setWindowIcon(GUI_GetIcon(QStringLiteral("plug-connect.png")));
  setWindowTitle(tr("Host Interface Settings"));
  QVBoxLayout* verticalLayout_2 = new QVBoxLayout(this);
  verticalLayout_2->setSizeConstraint(QLayout::SetMaximumSize);

  groupBoxHostInterface = new QGroupBox(tr("Host Interface"), this);
  groupBoxHostInterface->setObjectName(QStringLiteral("groupBoxHostInterface"));
  QVBoxLayout* verticalLayout_3 = new QVBoxLayout(groupBoxHostInterface);
  verticalLayout_3->setSpacing(7);
  verticalLayout_3->setContentsMargins(11, 7, 11, 11);
  frameUSB = _HostifRow(groupBoxHostInterface, "frameUSB");
  radioButtonUSB = new QRadioButton(tr("USB  "), frameUSB);
  radioButtonUSB->setObjectName(QStringLiteral("radioButtonUSB"));
  radioButtonUSB->setChecked(true);
  labelSerialNo = new QLabel(tr("Serial No:"), frameUSB);
  labelSerialNo->setObjectName(QStringLiteral("labelSerialNo"));
  lineEditSerialNo = new QLineEdit(frameUSB);
  lineEditSerialNo->setObjectName(QStringLiteral("lineEditSerialNo"));
  frameUSB->layout()->addWidget(radioButtonUSB);
  static_cast<QHBoxLayout*>(frameUSB->layout())->addStretch();
  frameUSB->layout()->addWidget(labelSerialNo);
  frameUSB->layout()->addWidget(lineEditSerialNo);
  verticalLayout_3->addWidget(frameUSB);

  QFrame* frame = new QFrame(groupBoxHostInterface);
  frame->setObjectName(QStringLiteral("frame"));
  QVBoxLayout* verticalLayout = new QVBoxLayout(frame);
  verticalLayout->setSpacing(7);
  verticalLayout->setContentsMargins(0, 1, 0, 0);
  frameIP = _HostifRow(frame, "frameIP");
  radioButtonIP = new QRadioButton(tr("TCP/IP  "), frameIP);
  radioButtonIP->setObjectName(QStringLiteral("radioButtonIP"));
  labelHostName = new QLabel(tr("IP Address: "), frameIP);
  labelHostName->setObjectName(QStringLiteral("labelHostName"));
  lineEditHostName = new QLineEdit(frameIP);
  lineEditHostName->setObjectName(QStringLiteral("lineEditHostName"));
  frameIP->layout()->addWidget(radioButtonIP);
  static_cast<QHBoxLayout*>(frameIP->layout())->addStretch();
  frameIP->layout()->addWidget(labelHostName);
  frameIP->layout()->addWidget(lineEditHostName);
  verticalLayout->addWidget(frameIP);
  frameGdbServer = _HostifRow(frame, "frameGdbServer");
  radioButtonGdbServer = new QRadioButton(tr("GDB Server  "), frameGdbServer);
  radioButtonGdbServer->setObjectName(QStringLiteral("radioButtonGdbServer"));
  labelGdbServerHostName = new QLabel(tr("IP Address:Port Number: "), frameGdbServer);
  labelGdbServerHostName->setObjectName(QStringLiteral("labelGdbServerHostName"));
  lineEditGdbServerHostName = new QLineEdit(frameGdbServer);
  lineEditGdbServerHostName->setObjectName(QStringLiteral("lineEditGdbServerHostName"));
  frameGdbServer->layout()->addWidget(radioButtonGdbServer);
  static_cast<QHBoxLayout*>(frameGdbServer->layout())->addStretch();
  frameGdbServer->layout()->addWidget(labelGdbServerHostName);
  frameGdbServer->layout()->addWidget(lineEditGdbServerHostName);
  verticalLayout->addWidget(frameGdbServer);
  verticalLayout_3->addWidget(frame);
  verticalLayout_2->addWidget(groupBoxHostInterface);

  groupBoxUSB = new QGroupBox(tr("Emulators connected via USB"), this);
  groupBoxUSB->setObjectName(QStringLiteral("groupBoxUSB"));
  tableWidgetUSB = _HostifTable(groupBoxUSB, "tableWidgetUSB", {tr("Product"), tr("Nickname"), tr("Serial No")});
  (new QVBoxLayout(groupBoxUSB))->addWidget(tableWidgetUSB);
  verticalLayout_2->addWidget(groupBoxUSB);
  groupBoxIP = new QGroupBox(tr("Emulators connected via TCP/IP"), this);
  groupBoxIP->setObjectName(QStringLiteral("groupBoxIP"));
  tableWidgetIP = _HostifTable(groupBoxIP, "tableWidgetIP",
                               {tr("Product"), tr("Nickname"), tr("Serial No"), tr("IP Address")});
  (new QVBoxLayout(groupBoxIP))->addWidget(tableWidgetIP);
  verticalLayout_2->addWidget(groupBoxIP);
  groupBoxGdbServer = new QGroupBox(this);
  groupBoxGdbServer->setObjectName(QStringLiteral("groupBoxGdbServer"));
  verticalLayout_2->addWidget(groupBoxGdbServer);

  buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
  buttonBox->setObjectName(QStringLiteral("buttonBox"));
  verticalLayout_2->addWidget(buttonBox);

  setTabOrder(buttonBox, radioButtonUSB);
  setTabOrder(radioButtonUSB, lineEditSerialNo);
  setTabOrder(lineEditSerialNo, radioButtonIP);
  setTabOrder(radioButtonIP, lineEditHostName);
  setTabOrder(lineEditHostName, tableWidgetUSB);
  setTabOrder(tableWidgetUSB, tableWidgetIP);
}

int CHostInterfaceDialog::GetHostIF() const {
  if (radioButtonIP->isChecked()) return HOSTIF_IP;
  if (radioButtonGdbServer->isChecked()) return HOSTIF_GDB_SERVER;
  return HOSTIF_USB;
}

void CHostInterfaceDialog::UpdateControls() {
  const int h = GetHostIF();
  labelSerialNo->setVisible(h == HOSTIF_USB);
  lineEditSerialNo->setVisible(h == HOSTIF_USB);
  labelHostName->setVisible(h == HOSTIF_IP);
  lineEditHostName->setVisible(h == HOSTIF_IP);
  labelGdbServerHostName->setVisible(h == HOSTIF_GDB_SERVER);
  lineEditGdbServerHostName->setVisible(h == HOSTIF_GDB_SERVER);
  bool valid;
  if (h == HOSTIF_USB) {
    bool ok = false;
    lineEditSerialNo->text().toUInt(&ok, 10);
    valid = lineEditSerialNo->text().isEmpty() || ok;
  } else if (h == HOSTIF_IP) {
    valid = !lineEditHostName->text().isEmpty();
  } else {
    valid = !lineEditGdbServerHostName->text().isEmpty();
  }
  if (QPushButton* ok = HOSTIF_GetOkButton(this)) ok->setEnabled(valid);
  groupBoxUSB->setVisible(radioButtonUSB->isChecked());
  groupBoxIP->setVisible(radioButtonIP->isChecked());
  groupBoxGdbServer->setVisible(radioButtonGdbServer->isChecked());
}

void CHostInterfaceDialog::_UpdateEmulatorList(QTableWidget* table, int mask, int columns) {
  std::vector<VEXOARM_EMU_CONNECT_INFO> probes(_hostifMaxProbes);
  int n = CDevice::GetEmuList(mask, probes.data());
  if (n == 0) return;
  if (n < 0) {
    table->clearContents();
    return;
  }
  HOSTIF_FillProbeRows(table, probes.data(), n > _hostifMaxProbes ? _hostifMaxProbes : n, columns);
}

void HOSTIF_FillProbeRows(QTableWidget* table, const VEXOARM_EMU_CONNECT_INFO* probes, int n, int columns) {
  if (n != table->rowCount()) {
    table->clearContents();
    table->setRowCount(n);
    for (int r = 0; r < n; ++r)
      for (int c = 0; c < columns; ++c) {
        QTableWidgetItem* item = new QTableWidgetItem();
        item->setTextAlignment(Qt::AlignCenter);
        table->setItem(r, c, item);
      }
  }
  for (int r = 0; r < n; ++r) {
    const VEXOARM_EMU_CONNECT_INFO& p = probes[r];
    auto set = [&](int c, const QString& text) {
      if (QTableWidgetItem* item = table->item(r, c)) item->setText(text);
    };
    set(0, QString::fromLocal8Bit(p.acProduct, int(strnlen(p.acProduct, sizeof p.acProduct))));
    set(1, QString::fromLocal8Bit(p.acNickName, int(strnlen(p.acNickName, sizeof p.acNickName))));
    set(2, QString::number(p.SerialNumber));
    if (columns > 3)
      set(3, QStringLiteral("%1.%2.%3.%4").arg(p.aIPAddr[0]).arg(p.aIPAddr[1]).arg(p.aIPAddr[2]).arg(p.aIPAddr[3]));
  }
}

void CHostInterfaceDialog::UpdateEmulatorList_USB() { _UpdateEmulatorList(tableWidgetUSB, VEXO_HOSTIF_USB, 3); }

void CHostInterfaceDialog::UpdateEmulatorList_IP() { _UpdateEmulatorList(tableWidgetIP, VEXO_HOSTIF_IP, 4); }

void CHostInterfaceDialog::OnTextBoxSerialNoEdited() { UpdateControls(); }
void CHostInterfaceDialog::OnTextBoxHostNameEdited() { UpdateControls(); }
void CHostInterfaceDialog::OnTextBoxGdbServerHostNameEdited() { UpdateControls(); }

void CHostInterfaceDialog::OnRadioButtonHostIFClicked() {
  UpdateControls();
  if (APPVAR_Get(VAR_ALLOW_ENUMERATE_EMUS) == 0) return;
  if (radioButtonIP->isChecked())
    UpdateEmulatorList_IP();
  else if (radioButtonUSB->isChecked())
    UpdateEmulatorList_USB();
}

void CHostInterfaceDialog::OnTableWidgetIPCellSelected(int row, int) {
  QTableWidgetItem* item = tableWidgetIP->item(row, 3);
  lineEditHostName->setText(item ? item->text() : QString());
}

void CHostInterfaceDialog::OnTableWidgetUSBCellSelected(int row, int) {
  QTableWidgetItem* item = tableWidgetUSB->item(row, 2);
  lineEditSerialNo->setText(item ? item->text() : QString());
}

void CHostInterfaceDialog::OnEditBoxHostOptionTextChanged(const QString& text) {
  QTableWidget* table;
  int column;
  switch (GetHostIF()) {
    case HOSTIF_USB: table = tableWidgetUSB; column = 2; break;
    case HOSTIF_IP: table = tableWidgetIP; column = 3; break;
    default: return;
  }
  table->clearSelection();
  for (int r = 0; r < table->rowCount(); ++r) {
    QTableWidgetItem* item = table->item(r, column);
    if (item && item->text() == text) {
      table->selectRow(r);
      return;
    }
  }
}

void CHostInterfaceDialog::OnAcceptButtonClicked() {
  accepted = 1;
  close();
}

void CHostInterfaceDialog::OnRejectButtonClicked() {
  accepted = 0;
  close();
}

void CHostInterfaceDialog::ReadSettingsXml(const QString& text) {
  XML_DOCUMENT doc;
  const QByteArray bytes = text.toUtf8();
  XML_LoadBuffer(&doc, bytes.constData(), int(bytes.size()));
  const XML_ELEMENT host = XML_FindElement(XML_GetRoot(&doc), "HostInterface");
  auto textOf = [&](const char* name) {
    const XML_ELEMENT e = XML_FindElement(host, name);
    return e.node ? QString::fromUtf8(e.node->value(), int(e.node->value_size())) : QString();
  };
  const U64 mode = XML_GetNodeValueU64(XML_FindElement(host, "ConnectMode"), 1);
  const U32 serial = U32(XML_GetNodeValueU64(XML_FindElement(host, "USBSerialNo"), 0));
  const U64 useSerial = XML_GetNodeValueU64(XML_FindElement(host, "UseSerialNo"), 0);
  if (mode == HOSTIF_IP) {
    radioButtonIP->setChecked(true);
    lineEditHostName->setText(textOf("HostName"));
  } else if (mode == HOSTIF_USB) {
    radioButtonUSB->setChecked(true);
    lineEditSerialNo->setText(useSerial ? QString::number(serial) : QString());
  } else if (mode == HOSTIF_GDB_SERVER) {
    radioButtonGdbServer->setChecked(true);
    lineEditGdbServerHostName->setText(textOf("GdbServerHostName"));
  } else {
    radioButtonUSB->setChecked(true);
  }
  UpdateControls();
}

QString CHostInterfaceDialog::WriteSettingsXml() const {
  bool ok = false;
  const U32 serial = lineEditSerialNo->text().toUInt(&ok, 10);
  return HOSTIF_PrintElement("HostInterface", {
                                                  {"ConnectMode", HOSTIF_Hex(U32(GetHostIF()))},
                                                  {"USBSerialNo", HOSTIF_Hex(ok ? serial : 0)},
                                                  {"HostName", lineEditHostName->text()},
                                                  {"GdbServerHostName", lineEditGdbServerHostName->text()},
                                                  {"UseSerialNo", HOSTIF_Hex(lineEditSerialNo->text().isEmpty() ? 0 : 1)},
                                              });
}

void CHostInterfaceDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  const QPoint c = HOSTIF_DialogCentre();
  const int titleBar = style()->pixelMetric(QStyle::PM_TitleBarHeight);
  move(c.x() - width() / 2 - 3, c.y() - height() / 2 - titleBar);
  if (APPVAR_Get(VAR_ALLOW_ENUMERATE_EMUS) != 0) {
    if (radioButtonIP->isChecked())
      UpdateEmulatorList_IP();
    else if (radioButtonUSB->isChecked())
      UpdateEmulatorList_USB();
  }
  UpdateControls();
}
