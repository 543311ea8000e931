// hostifdialog.h: CHostInterfaceDialog, the modal "Host Interface Settings"
// dialog that chooses how the program reaches the probe (USB by serial
// number, TCP/IP by address, or a GDB server), lists the probes found, and
// reads and writes the HostInterface element of the connection settings.
// Also the settings-fragment printer the interface dialogs share.
// GUI thread only.
#pragma once

#include <QDialog>
#include <QList>
#include <QPair>
#include <QPoint>
#include <QString>

#include "device/vexo_api.h"
#include "foundation/types.h"

class QButtonGroup;
class QDialogButtonBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QVBoxLayout;

// The OK button of the first button box among the widget's descendants.
QPushButton* HOSTIF_GetOkButton(QWidget* widget);
// One settings element as its fields, each "\t<Name>value</Name>" on a line
// of its own (an empty value as "<Name/>"), values escaped except for the
// double quote; a null string when the text with its end would not fit in
// 1,024 bytes.
QString HOSTIF_PrintElement(const char* name, const QList<QPair<const char*, QString>>& fields);
// Where the interface dialogs centre themselves: the middle of the active
// window on the screen, or the mouse position without one.
QPoint HOSTIF_DialogCentre();
// "0x" and upper-case hexadecimal digits.
QString HOSTIF_Hex(U64 value);
// Shows n probes as the table's rows: product, nickname, serial number and,
// with a fourth column, the IP address; the cells are made anew only when
// the row count changes.
void HOSTIF_FillProbeRows(QTableWidget* table, const VEXOARM_EMU_CONNECT_INFO* probes, int n, int columns);

class CHostInterfaceDialog : public QDialog {
  Q_OBJECT
 public:
  enum { HOSTIF_USB = 1, HOSTIF_IP = 2, HOSTIF_GDB_SERVER = 4 };

  explicit CHostInterfaceDialog(QWidget* parent);
  ~CHostInterfaceDialog() override;

  void ReadSettingsXml(const QString& text);
  QString WriteSettingsXml() const;
  int GetHostIF() const;
  // 1 after OK, 0 otherwise; the modal run's own result is always rejected.
  int GetAccepted() const { return accepted; }

  void UpdateControls();
  void UpdateEmulatorList_USB();
  void UpdateEmulatorList_IP();

  QRadioButton* radioButtonUSB;
  QRadioButton* radioButtonIP;
  QRadioButton* radioButtonGdbServer;
  QLineEdit* lineEditSerialNo;
  QLineEdit* lineEditHostName;
  QLineEdit* lineEditGdbServerHostName;
  QLabel* labelSerialNo;
  QLabel* labelHostName;
  QLabel* labelGdbServerHostName;
  QGroupBox* groupBoxHostInterface;
  QGroupBox* groupBoxUSB;
  QGroupBox* groupBoxIP;
  QGroupBox* groupBoxGdbServer;
  QTableWidget* tableWidgetUSB;
  QTableWidget* tableWidgetIP;
  QDialogButtonBox* buttonBox;

 public slots:
  void OnTextBoxSerialNoEdited();
  void OnTextBoxHostNameEdited();
  void OnTextBoxGdbServerHostNameEdited();
  void OnRadioButtonHostIFClicked();
  void OnTableWidgetIPCellSelected(int row, int column);
  void OnTableWidgetUSBCellSelected(int row, int column);
  void OnEditBoxHostOptionTextChanged(const QString& text);
  void OnAcceptButtonClicked();
  void OnRejectButtonClicked();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void _SetupForm();
  void _UpdateEmulatorList(QTableWidget* table, int mask, int columns);

  QFrame* frameUSB;
  QFrame* frameIP;
  QFrame* frameGdbServer;
  QButtonGroup* hostIfGroup;
  int accepted;  // 1 after OK, 0 from construction and after Cancel
};
