// devicelist.cpp: the device table model, its filtering and sorting proxy
// and the core-name table.
#include "ui/dialogs/devicelist.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTableView>

#include "ui/dialogs/deviceselectdialog.h"
#include "ui/framework/filtereditorheader.h"

namespace {

struct DEVLIST_CORE_NAME {
  U32 id;
  const char* name;
};

// Searched in order; the first pair with the id wins.
const DEVLIST_CORE_NAME _devlistCoreNames[] = {
    {0x00000000, "None"}, {0xFFFFFFFF, "Any"}, {0x010000FF, "Cortex-M1"}, {0x030000FF, "Cortex-M3"},
    {0x03000010, "Cortex-M3"}, {0x03000011, "Cortex-M3"}, {0x03000020, "Cortex-M3"}, {0x03000021, "Cortex-M3"},
    {0x05FFFFFF, "XScale"}, {0x060000FF, "Cortex-M0"}, {0x060100FF, "Cortex-M23"},
    {0x07FFFFFF, "ARM7"}, {0x070000FF, "ARM7TDMI"}, {0x0700003F, "ARM7TDMI"}, {0x0700004F, "ARM7TDMI"},
    {0x070001FF, "ARM7TDMI-S"}, {0x0700013F, "ARM7TDMI-S"}, {0x0700014F, "ARM7TDMI-S"},
    {0x080000FF, "Cortex-A8"}, {0x080800FF, "Cortex-A7"}, {0x080900FF, "Cortex-A9"}, {0x080A00FF, "Cortex-A12"},
    {0x080B00FF, "Cortex-A15"}, {0x080C00FF, "Cortex-A17"},
    {0x09FFFFFF, "ARM9"}, {0x090001FF, "ARM9TDMI-S"}, {0x092000FF, "ARM920T"}, {0x092200FF, "ARM922T"},
    {0x092601FF, "ARM926EJ-S"}, {0x094601FF, "ARM946E-S"}, {0x096601FF, "ARM966E-S"}, {0x096801FF, "ARM968E-S"},
    {0x0BFFFFFF, "ARM11"}, {0x0B36FFFF, "ARM1136"}, {0x0B3602FF, "ARM1136J"}, {0x0B3603FF, "ARM1136J-S"},
    {0x0B3606FF, "ARM1136JF"}, {0x0B3607FF, "ARM1136JF-S"}, {0x0B56FFFF, "ARM1156"}, {0x0B76FFFF, "ARM1176"},
    {0x0B7602FF, "ARM1176J"}, {0x0B7603FF, "ARM1176J-S"}, {0x0B7606FF, "ARM1176JF-S"}, {0x0B7607FF, "ARM1176JF-S"},
    {0x0C0000FF, "Cortex-R4"}, {0x0C0100FF, "Cortex-R5"}, {0x0C0300FF, "Cortex-R7"}, {0x0C0200FF, "Cortex-R8"},
    {0x1404FFFF, "Cortex-R52"},
    {0x0DFFFFFF, "RX"}, {0x0D00FFFF, "RX610"}, {0x0D01FFFF, "RX62N"}, {0x0D02FFFF, "RX62T"}, {0x0D03FFFF, "RX63N"},
    {0x0D04FFFF, "RX630"}, {0x0D05FFFF, "RX63T"}, {0x0D06FFFF, "RX621"}, {0x0D07FFFF, "RX62G"}, {0x0D08FFFF, "RX631"},
    {0x0D09FFFF, "RX65N"}, {0x0D10FFFF, "RX210"}, {0x0D11FFFF, "RX21A"}, {0x0D12FFFF, "RX220"}, {0x0D13FFFF, "RX230"},
    {0x0D14FFFF, "RX231"}, {0x0D15FFFF, "RX23T"}, {0x0D16FFFF, "RX24T"}, {0x0D20FFFF, "RX111"}, {0x0D21FFFF, "RX110"},
    {0x0D22FFFF, "RX113"}, {0x0D23FFFF, "RX130"}, {0x0D30FFFF, "RX64M"}, {0x0D31FFFF, "RX71M"},
    {0x0E0000FF, "Cortex-M4"}, {0x0E0100FF, "Cortex-M7"}, {0x0E0200FF, "Cortex-M33"}, {0x0E0300FF, "Cortex-M55"},
    {0x0E0500FF, "Cortex-M85"}, {0x0E0400FF, "STAR"}, {0x0F0000FF, "Cortex-A5"},
    {0x1406FFFF, "Cortex-A32"}, {0x1403FFFF, "Cortex-A35"}, {0x1400FFFF, "Cortex-A53"}, {0x1405FFFF, "Cortex-A55"},
    {0x1401FFFF, "Cortex-A57"}, {0x1402FFFF, "Cortex-A72"},
    {0x10FFFFFF, "PowerPC"}, {0x10FF00FF, "PowerPC (Nexus 1)"}, {0x10FF01FF, "PowerPC (Nexus 2)"}, {0x11FFFFFF, "MIPS"},
    {0x1100FFFF, "M4K"}, {0x1101FFFF, "MicroAptiv"}, {0x1102FFFF, "M14K"}, {0x12FFFFFF, "CIP51"}, {0x1200FFFF, "CIP51"},
    {0x13FFFFFF, "RV32"}, {0x1300FFFF, "RV64"}, {0x13FFFFFF, "RV32"}, {0x1500FFFF, "BT5511"},
    // The probe library's own ids: a Cortex-M4 with FPU (bit 8), RISC-V
    // cores with their register width in the low byte.
    {0x0E0001FF, "Cortex-M4F"}, {0x13000020, "RV32"}, {0x13000040, "RV64"},
};
static_assert(sizeof(_devlistCoreNames) / sizeof(_devlistCoreNames[0]) == 102, "core-name table");

const int _devlistAlignment = Qt::AlignLeft | Qt::AlignVCenter;

bool _devlistStartsWith(const QString& text, QStringView part) { return text.startsWith(part, Qt::CaseInsensitive); }

}  // namespace

QString DEVLIST_CoreName(U32 coreId) {
  for (const DEVLIST_CORE_NAME& entry : _devlistCoreNames)
    if (entry.id == coreId) return QString::fromLatin1(entry.name);
  return QStringLiteral("???");
}

// ---- Model ----------------------------------------------------------------

CDeviceDataModel::CDeviceDataModel(CDeviceSelectionDialog* dialog, QTableView* view)
    : QAbstractItemModel(view), dialog(dialog), tableView(view) {
  setObjectName(QStringLiteral("DeviceDataModel"));
}

CDeviceDataModel::~CDeviceDataModel() = default;

QModelIndex CDeviceDataModel::index(int row, int column, const QModelIndex& parent) const {
  if (parent.isValid() || row < 0 || row >= rowList.size() || column < 0 || column >= COL_COUNT) return QModelIndex();
  return createIndex(row, column, quintptr(rowList[row]));
}

QModelIndex CDeviceDataModel::parent(const QModelIndex&) const { return QModelIndex(); }

int CDeviceDataModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rowList.size(); }

int CDeviceDataModel::columnCount(const QModelIndex&) const { return COL_COUNT; }

QVariant CDeviceDataModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowList.size()) return QVariant();
  const I32 device = I32(index.internalId());
  switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole: return GetCellText(device, index.column());
    case Qt::TextAlignmentRole: return _devlistAlignment;
    case Qt::UserRole:
      if (index.column() == COL_FLASH_SIZE) {
        auto it = dialog->records.constFind(device);
        return it == dialog->records.constEnd() ? 0u : it->flashTotal;
      }
      return QVariant();
    default: return QVariant();
  }
}

QVariant CDeviceDataModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal) return QVariant();
  if (role == Qt::TextAlignmentRole) return _devlistAlignment;
  if (role != Qt::DisplayRole) return QVariant();
  switch (section) {
    case COL_MANUFACTURER: return QStringLiteral("Manufacturer");
    case COL_DEVICE: return QStringLiteral("Device");
    case COL_CORE: return QStringLiteral("Core");
    case COL_NUM_CORES: return QStringLiteral("NumCores");
    case COL_FLASH_SIZE: return QStringLiteral("Flash Size");
    default: return QVariant();
  }
}

Qt::ItemFlags CDeviceDataModel::flags(const QModelIndex&) const { return Qt::ItemIsSelectable | Qt::ItemIsEnabled; }

QString CDeviceDataModel::GetDeviceName(I32 device) const {
  if (!dialog->records.contains(device)) return QString();
  return dialog->names.value(device);
}

QString CDeviceDataModel::GetManufacturer(I32 device) const {
  auto it = dialog->records.constFind(device);
  if (it == dialog->records.constEnd()) return QString();
  return dialog->manufacturers.value(it->manuIndex);
}

I32 CDeviceDataModel::GetCoreId(I32 device) const {
  auto it = dialog->records.constFind(device);
  return it == dialog->records.constEnd() ? -1 : I32(it->coreId);
}

QString CDeviceDataModel::GetFlashSizeText(I32 device) const {
  auto it = dialog->records.constFind(device);
  return it == dialog->records.constEnd() ? QString() : it->flashText;
}

QString CDeviceDataModel::GetCoreName(U32 coreId) const { return dialog->coreNames.value(coreId); }

QString CDeviceDataModel::GetCellText(I32 device, int column) const {
  switch (column) {
    case COL_MANUFACTURER: return GetManufacturer(device);
    case COL_DEVICE: return GetDeviceName(device);
    case COL_CORE: {
      auto it = dialog->records.constFind(device);
      return it == dialog->records.constEnd() ? QString() : GetCoreName(it->coreId);
    }
    case COL_NUM_CORES: return QStringLiteral("1");
    case COL_FLASH_SIZE: return GetFlashSizeText(device);
    default: return QString();
  }
}

void CDeviceDataModel::Clear() {
  beginResetModel();
  rowList.clear();
  dialog->records.clear();
  dialog->names.clear();
  dialog->coreNames.clear();
  dialog->manufacturers.clear();
  endResetModel();
}

void CDeviceDataModel::SetRows(const QList<I32>& rows) {
  beginResetModel();
  rowList = rows;
  endResetModel();
}

// ---- Proxy ----------------------------------------------------------------

CDeviceDataProxyModel::CDeviceDataProxyModel(CDeviceSelectionDialog* dialog)
    : QSortFilterProxyModel(dialog),
      dialog(dialog),
      sortColumn(0),
      sortOrder(Qt::AscendingOrder),
      prevColumn(0),
      prevOrder(Qt::AscendingOrder) {}

CDeviceDataProxyModel::~CDeviceDataProxyModel() = default;

void CDeviceDataProxyModel::sort(int column, Qt::SortOrder order) {
  if (column != sortColumn) {
    prevColumn = sortColumn;
    prevOrder = sortOrder;
  }
  sortColumn = column;
  sortOrder = order;
  QSortFilterProxyModel::sort(column, order);
}

void CDeviceDataProxyModel::OnColFilterChanged() {
  invalidate();
  dialog->ScrollToDevice(dialog->GetCurrentDevice());
}

bool CDeviceDataProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
  const CDeviceDataModel* model = dialog->GetModel();
  const UtilFilterHeader* header = dialog->GetHeader();
  if (!model || !header || sourceParent.isValid() || sourceRow < 0 || sourceRow >= model->GetRows().size())
    return true;
  const I32 device = model->GetRows()[sourceRow];
  for (int column = 0; column < CDeviceDataModel::COL_COUNT; ++column) {
    QWidget* editor = header->GetEditor(column);
    if (!editor) continue;
    QString filter;
    const auto* box = qobject_cast<const QComboBox*>(editor);
    const auto* edit = qobject_cast<const QLineEdit*>(editor);
    if (box)
      filter = box->currentText();
    else if (edit)
      filter = edit->text();
    if (filter.isEmpty()) continue;
    const QString cell = model->GetCellText(device, column);
    bool match;
    if (filter.startsWith(QLatin1Char('*')))
      match = cell.endsWith(QStringView(filter).mid(1), Qt::CaseInsensitive);
    else if (filter.endsWith(QLatin1Char('*')))
      match = _devlistStartsWith(cell, QStringView(filter).chopped(1));
    else if (box)
      match = cell.compare(filter, Qt::CaseInsensitive) == 0;
    else
      match = cell.contains(filter, Qt::CaseInsensitive);
    if (!match) return false;
  }
  return true;
}

int CDeviceDataProxyModel::_Compare(int column, I32 left, I32 right) const {
  const CDeviceDataModel* model = dialog->GetModel();
  switch (column) {
    case CDeviceDataModel::COL_MANUFACTURER: {
      const QString a = model->GetManufacturer(left), b = model->GetManufacturer(right);
      const QLatin1String unspecified("Unspecified");
      const bool ua = a == unspecified, ub = b == unspecified;
      if (ua && !ub) return -1;
      if (ub && !ua) return 1;
      return a.compare(b, Qt::CaseInsensitive);
    }
    case CDeviceDataModel::COL_DEVICE:
    case CDeviceDataModel::COL_CORE:
      return model->GetCellText(left, column).compare(model->GetCellText(right, column), Qt::CaseInsensitive);
    case CDeviceDataModel::COL_FLASH_SIZE: {
      const auto& records = dialog->records;
      const U32 a = records.value(left).flashTotal, b = records.value(right).flashTotal;
      return a < b ? -1 : a > b ? 1 : 0;
    }
    default: return 0;
  }
}

bool CDeviceDataProxyModel::_Less(int column, I32 left, I32 right) const {
  int c = _Compare(column, left, right);
  if (column == prevColumn && prevOrder == Qt::DescendingOrder) c = -c;
  if (c != 0) return c < 0;
  if (column == prevColumn) return false;
  return _Less(prevColumn, left, right);
}

bool CDeviceDataProxyModel::lessThan(const QModelIndex& left, const QModelIndex& right) const {
  return _Less(left.column(), I32(left.internalId()), I32(right.internalId()));
}
