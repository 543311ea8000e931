// devicelist.h: the device list of the device selection dialog: the record a
// caller hands in per device, its flash-size text, the core names, the flat
// table model over the dialog's device stores and the proxy that filters by
// the header's editors and sorts with the previous column as second key.
// GUI thread only.
#pragma once

#include <QAbstractItemModel>
#include <QList>
#include <QSortFilterProxyModel>
#include <QString>

#include "device/vexo_api.h"
#include "foundation/types.h"

class CDeviceSelectionDialog;
class QTableView;

// One device of the list; the caller allocates the array zero-filled.
struct DEVICE_ENTRY {
  char acDevice[128];     // device name, at most 127 characters
  char acManu[128];       // manufacturer, at most 127 characters
  char acFlashSize[256];  // flash-size text from FormatFlashSize
  U32 Core;               // the probe library's core id
  U32 FlashAddr;          // start of flash; not shown
  U32 FlashSize;          // total flash bytes; sort key of the Flash Size column
  U32 RAMAddr;            // start of RAM; not shown
  U32 RAMSize;            // RAM bytes; not shown
};

// What the device selection dialog hands back.
struct DEVICE_SELECTION {
  bool accepted;       // closed with OK or a row activation
  bool bigEndian;      // the endianness box is not on "Little Endian"
  I32 coreIndex;       // current index of the core box; -1 none or cancelled
  I32 coreId;          // core id of the chosen entry; -1 none or cancelled
  I32 deviceIndex;     // position of the chosen entry in the array; -1 none
  QString deviceName;  // name of the chosen entry; empty for none
};

// What the dialog keeps of one entry.
struct DEVLIST_RECORD {
  I32 manuIndex = -1;  // position in the manufacturer list
  U32 coreId = 0;      // the probe library's core id
  U32 flashTotal = 0;  // total flash bytes
  QString flashText;   // the entry's flash-size text
};

// The name of a core id, "???" for an id the table does not know.
QString DEVLIST_CoreName(U32 coreId);

class CDeviceDataModel : public QAbstractItemModel {
  Q_OBJECT
 public:
  enum { COL_MANUFACTURER, COL_DEVICE, COL_CORE, COL_NUM_CORES, COL_FLASH_SIZE, COL_COUNT };

  CDeviceDataModel(CDeviceSelectionDialog* dialog, QTableView* view);
  ~CDeviceDataModel() override;

  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  QString GetDeviceName(I32 device) const;
  QString GetManufacturer(I32 device) const;
  I32 GetCoreId(I32 device) const;
  QString GetFlashSizeText(I32 device) const;
  QString GetCoreName(U32 coreId) const;
  // The display text of a device's cell in a column.
  QString GetCellText(I32 device, int column) const;

  void Clear();
  void SetRows(const QList<I32>& rows);
  const QList<I32>& GetRows() const { return rowList; }

 private:
  CDeviceSelectionDialog* dialog;  // owns the stores read here
  QTableView* tableView;           // the dialog's table
  QList<I32> rowList;              // device index of each row, in order
};

class CDeviceDataProxyModel : public QSortFilterProxyModel {
  Q_OBJECT
 public:
  explicit CDeviceDataProxyModel(CDeviceSelectionDialog* dialog);
  ~CDeviceDataProxyModel() override;

  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

 public slots:
  void OnColFilterChanged();

 protected:
  bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
  bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

 private:
  // <0, 0, >0 as the column's own rule orders two devices.
  int _Compare(int column, I32 left, I32 right) const;
  bool _Less(int column, I32 left, I32 right) const;

  CDeviceSelectionDialog* dialog;  // gives the filter editors and the model
  int sortColumn;                  // the column sorted now
  Qt::SortOrder sortOrder;
  int prevColumn;                  // the column sorted before it: the second key
  Qt::SortOrder prevOrder;
};
