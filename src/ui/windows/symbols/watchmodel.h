// watchmodel.h: CWatchDataModel, the symbol model of the watch windows: the
// watched expressions beside their result rows, the entry row for a new
// expression, a backup of the expressions for view-state restores, and item
// ids that follow the expressions. GUI thread only.
#pragma once

#include <QList>

#include "expr/expression.h"
#include "ui/windows/symbols/symmodel.h"

class CWatchDataModel : public CSymbolsDataModel {
 public:
  explicit CWatchDataModel(QAbstractItemView* view);
  ~CWatchDataModel() override;

  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  void Clear() override;
  uint CalcItemId(const QModelIndex& index) const override;

  void MoveRow(int from, int to);
  QString GetColumnText(const QModelIndex& index) const;
  QString GetTypeText(const QModelIndex& index) const;
  bool IsEntryRow(const QModelIndex& index) const;
  // A top-level row whose expression did not evaluate gives the
  // evaluator's text; every other row the reason of its last read.
  QString GetNoValueReason(const QModelIndex& index) const override;

  bool entryRow;                   // the window's entry-row flag
  QList<CExpression> expressions;  // one per top-level symbol, in order
  QList<CExpression> backup;       // the expressions at the window's last backup
};
