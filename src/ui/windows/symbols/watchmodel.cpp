// watchmodel.cpp: the watch model: entry row, expression-based item ids,
// row moves and the Expression, Refresh and Type texts.
#include "ui/windows/symbols/watchmodel.h"

#include <QColor>

#include "commands/cmdrun.h"
#include "foundation/app/cmdids.h"
#include "foundation/data/ranges.h"
#include "foundation/text/numformat.h"
#include "ui/framework/modelview.h"
#include "ui/widgets/icons.h"

namespace {
enum { _MAX_ID_LEVELS = 100 };
}

CWatchDataModel::CWatchDataModel(QAbstractItemView* view) : CSymbolsDataModel(view), entryRow(false) {}

CWatchDataModel::~CWatchDataModel() = default;

bool CWatchDataModel::IsEntryRow(const QModelIndex& index) const {
  return entryRow && index.isValid() && !index.parent().isValid() && index.row() == symbols.size();
}

QString CWatchDataModel::GetNoValueReason(const QModelIndex& index) const {
  if (index.isValid() && !index.parent().isValid() && index.row() < expressions.size()) {
    const CSymbol* s = SymbolOf(index);
    const QString& error = expressions.at(index.row()).errorText;
    if (s && s->value.isEmpty() && s->constValue.isEmpty() && !error.isEmpty()) return error;
  }
  return CSymbolsDataModel::GetNoValueReason(index);
}

QModelIndex CWatchDataModel::index(int row, int column, const QModelIndex& parent) const {
  if (!parent.isValid() && entryRow && row == symbols.size() && column >= 0 && column < columnCount())
    return createIndex(row, column, nullptr);
  return CSymbolsDataModel::index(row, column, parent);
}

int CWatchDataModel::rowCount(const QModelIndex& parent) const {
  if (!parent.isValid()) return symbols.size() + (entryRow ? 1 : 0);
  return CSymbolsDataModel::rowCount(parent);
}

QString CWatchDataModel::GetTypeText(const QModelIndex& index) const {
  if (!index.isValid() || IsEntryRow(index)) return QString();
  QString text = CSymbolsDataModel::GetCellText(index);
  const QString zone = data(index, ROLE_MEMORY_ZONE).toString();
  if (!zone.isEmpty()) text += QStringLiteral(" via ") + zone;
  return text;
}

QString CWatchDataModel::GetColumnText(const QModelIndex& index) const {
  if (index.column() == 5) return GetTypeText(index);
  // A row without a value and without a place says why where the place
  // would stand: the error, not "<outofscope>" (its tool tip says it too).
  if (index.column() == 2 && !IsEntryRow(index) && !index.parent().isValid()) {
    const QString reason = GetNoValueReason(index);
    if (!reason.isEmpty()) {
      const QString place = CSymbolsDataModel::GetCellText(index);
      if (place.isEmpty() || place == QLatin1String("<outofscope>")) return reason;
    }
  }
  if (index.column() == 4 && !IsEntryRow(index)) {
    if (!SymbolOf(index)) return QString();
    const int rate = data(index, ROLE_REFRESH_RATE).toInt();
    return rate > 0 ? STR_FormatInt32(rate, false, false) + QStringLiteral(" Hz") : QStringLiteral("Off");
  }
  return CSymbolsDataModel::GetCellText(index);
}

QVariant CWatchDataModel::data(const QModelIndex& index, int role) const {
  if (role == Qt::DisplayRole) return GetColumnText(index);
  if (role == Qt::DecorationRole) {
    if (index.column() != 0) return QVariant();
    if (IsEntryRow(index)) {
      const QColor bg = data(index, Qt::BackgroundRole).value<QColor>();
      return GUI_GetIcon(bg.lightnessF() > 0.5 ? QStringLiteral("control-000-small.png")
                                               : QStringLiteral("control-000-small-bright.png"));
    }
  }
  if (role == ROLE_EXTRA_ROW && index.isValid() && !index.parent().isValid()) return IsEntryRow(index);
  return CSymbolsDataModel::data(index, role);
}

QVariant CWatchDataModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole) return QStringLiteral("Expression");
  return CSymbolsDataModel::headerData(section, orientation, role);
}

Qt::ItemFlags CWatchDataModel::flags(const QModelIndex& index) const {
  // Expressions are dropped onto the window.
  if (!index.isValid()) return Qt::ItemIsDropEnabled;
  Qt::ItemFlags f = CSymbolsDataModel::flags(index);
  if (index.column() == 0 && index.parent().isValid()) f &= ~Qt::ItemIsEditable;
  return f;
}

bool CWatchDataModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole) return CTableModel::setData(index, value, role);
  if (IsEntryRow(index)) {
    const QString text = value.toString();
    if ((flags(index) & Qt::ItemIsEditable) && !text.trimmed().isEmpty())
      if (CWindow* w = FindOwningWindow()) {
        CMD_SetArgsFromVariants(CMD_WINDOW_ADD, {w->GetName(), text});
        CMD_Trigger(CMD_WINDOW_ADD);
      }
    return true;
  }
  if (index.column() == 0) {
    if (CModelViewWindow* w = qobject_cast<CModelViewWindow*>(FindOwningWindow())) {
      w->EditItem(index, value.toString());
      return true;
    }
  }
  return CSymbolsDataModel::setData(index, value, role);
}

void CWatchDataModel::Clear() {
  expressions.clear();
  CSymbolsDataModel::Clear();
}

uint CWatchDataModel::CalcItemId(const QModelIndex& index) const {
  if (!index.isValid()) return 0;
  if (!index.parent().isValid()) {
    if (index.row() < expressions.size()) return (uint)expressions.at(index.row()).serialNo;
    return (uint)CExpression().serialNo;
  }
  U32 h = 23;
  QModelIndex i = index.siblingAtColumn(0);
  for (int n = 0; i.isValid() && n < _MAX_ID_LEVELS; n++) {
    const QModelIndex up = i.parent();
    if (up.isValid()) {
      h = h * 31u + UTIL_HashString(data(i, Qt::DisplayRole).toString());
    } else {
      h = h * 31u + (i.row() < expressions.size() ? (U32)expressions.at(i.row()).serialNo : 0u);
      break;
    }
    i = up;
  }
  return h;
}

void CWatchDataModel::MoveRow(int from, int to) {
  if (from == to) return;
  BeginResetModel();
  if (from >= 0 && to >= 0) {
    if (from < expressions.size() && to < expressions.size()) expressions.move(from, to);
    if (from < backup.size() && to < backup.size()) backup.move(from, to);
    if (from < symbols.size() && to < symbols.size()) symbols.move(from, to);
  }
  for (int i = 0; i < symbols.size(); i++) symbols[i]->index = i;
  DropPlaceholders();
  EndResetModel();
}
