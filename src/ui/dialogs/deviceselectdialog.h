// deviceselectdialog.h: CDeviceSelectionDialog, the modal "Target Device
// Settings" dialog that picks the target device from the probe library's
// device list, with a core number and the byte order, and reads and writes
// the TargetDevice element of the connection settings. GUI thread only.
#pragma once

#include <QDialog>
#include <QHash>
#include <QMap>
#include <QStringList>
#include <QTableView>

#include "ui/dialogs/devicelist.h"

class QComboBox;
class QFrame;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;
class UtilFilterHeader;

class CTableViewDeviceSelection : public QTableView {
  Q_OBJECT
 public:
  using QTableView::QTableView;
};

class CDeviceSelectionDialog : public QDialog {
  Q_OBJECT
  friend class CDeviceDataModel;
  friend class CDeviceDataProxyModel;

 public:
  CDeviceSelectionDialog(QWidget* parent, const DEVICE_ENTRY* entries, U32 count);
  ~CDeviceSelectionDialog() override;

  // Runs the dialog modally over the entries and returns the choice. A
  // non-empty settingsText presets the dialog from its TargetDevice element
  // and, on OK, is replaced by the dialog's TargetDevice fragment.
  static DEVICE_SELECTION SelectTargetDevice(QWidget* parent, const DEVICE_ENTRY* entries, U32 count,
                                             QString* settingsText, bool bigEndian, const QString& deviceName);

  // Writes the flash-size text of a device (always terminated, at most 255
  // characters) and, when total is given, its total flash bytes.
  static void FormatFlashSize(const VEXOARM_DEVICE_INFO* info, char* text, U32* total);
  // Orders by lower-case form; entries equal in lower case collapse into the
  // last of them.
  static void SortCaseInsensitive(QStringList* list);

  I32 GetCurrentDevice() const;
  void SetCurrentDevice(I32 device);
  void ScrollToDevice(I32 device);
  I32 FindDevice(const QString& name) const;
  QString GetTargetDeviceXml() const;
  void SetTargetDeviceXml(const QString& text);
  DEVICE_SELECTION GetResult() const { return result; }

  CDeviceDataModel* GetModel() const { return model; }
  CDeviceDataProxyModel* GetProxy() const { return proxy; }
  UtilFilterHeader* GetHeader() const { return header; }
  QTableView* GetTable() const { return tableView; }
  QLabel* GetSelectedDeviceLabel() const { return labelSelectedDevice; }
  QComboBox* GetEndianBox() const { return comboBoxEndian; }
  QComboBox* GetCoreBox() const { return comboBoxSelectedCore; }
  QPushButton* GetOkButton() const { return buttonOk; }
  QPushButton* GetCancelButton() const { return buttonCancel; }

 public slots:
  void OnTableSelectionChanged(const QModelIndex& current, const QModelIndex& previous);
  void OnTableCellActivated();
  void OnLabelSelectedDeviceClicked();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;

 public:
  void accept() override;
  void reject() override;

 private:
  void _Init();
  void _FillStores(const DEVICE_ENTRY* entries, U32 count);
  QModelIndex _ProxyIndexOf(I32 device) const;

  // The form.
  QGridLayout* gridLayout;
  QFrame* frameHeader;
  QHBoxLayout* horizontalLayout_2;
  QLabel* labelSelectedDeviceText;
  QLabel* labelSelectedDevice;
  QComboBox* comboBoxEndian;
  QComboBox* comboBoxSelectedCore;
  QFrame* frameTable;
  QVBoxLayout* verticalLayout_2;
  CTableViewDeviceSelection* tableView;
  QFrame* lineButtons;
  QWidget* widget;
  QHBoxLayout* horizontalLayout;
  QPushButton* buttonOk;
  QPushButton* buttonCancel;

  CDeviceDataModel* model;       // child of the table view
  CDeviceDataProxyModel* proxy;  // child of the dialog
  UtilFilterHeader* header;      // child of the table view

  // The device stores, filled once from the entries.
  QHash<I32, DEVLIST_RECORD> records;  // by device index
  QMap<I32, QString> names;            // device name by device index
  QStringList manufacturers;           // distinct, in order of first appearance
  QMap<U32, QString> coreNames;        // by core id

  DEVICE_SELECTION result;  // of the last close; rejected until then
};
