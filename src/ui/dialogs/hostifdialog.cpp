// hostifdialog.cpp: the host interface dialog: its form (hostifdialog.ui)
// and what is set after it, the probe tables, the settings it reads and
// writes; and the settings-fragment printer.
#include "ui/dialogs/hostifdialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCursor>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTableWidget>

#include <vector>

#include "device/device.h"
#include "foundation/app/appvars.h"
#include "foundation/files/xml.h"
#include "ui/widgets/helpers.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/style.h"
#include "ui_hostifdialog.h"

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
  Ui::HostInterfaceDialog f;
  f.setupUi(this);
  groupBoxHostInterface = f.groupBoxHostInterface;
  frameUSB = f.frameUSB;
  radioButtonUSB = f.radioButtonUSB;
  labelSerialNo = f.labelSerialNo;
  lineEditSerialNo = f.lineEditSerialNo;
  frameIP = f.frameIP;
  radioButtonIP = f.radioButtonIP;
  labelHostName = f.labelHostName;
  lineEditHostName = f.lineEditHostName;
  frameGdbServer = f.frameGdbServer;
  radioButtonGdbServer = f.radioButtonGdbServer;
  labelGdbServerHostName = f.labelGdbServerHostName;
  lineEditGdbServerHostName = f.lineEditGdbServerHostName;
  groupBoxUSB = f.groupBoxUSB;
  tableWidgetUSB = f.tableWidgetUSB;
  groupBoxIP = f.groupBoxIP;
  tableWidgetIP = f.tableWidgetIP;
  groupBoxGdbServer = f.groupBoxGdbServer;
  buttonBox = f.buttonBox;
  // What the designer file leaves to the program: the window icon, from the
  // program's icon set, and the probe tables' header and row heights, from
  // the font's line height. The boxes' widths follow in the constructor.
  setWindowIcon(GUI_GetIcon(QStringLiteral("plug-connect.png")));
  const int lineHeight = GUI_GetLineHeight(0) + 7;
  for (QTableWidget* table : {tableWidgetUSB, tableWidgetIP}) {
    table->horizontalHeader()->setMaximumHeight(lineHeight);
    table->verticalHeader()->setDefaultSectionSize(lineHeight);
  }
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
