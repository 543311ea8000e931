// sampletablemodel.h: the base both sample-table models share: their index
// function, which carries a whole 64-bit time to the row-at-time lookup
// (role 50) in the index's internal id.
#pragma once

#include <QAbstractTableModel>

#include "foundation/types.h"

class CSampleTableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  using QAbstractTableModel::QAbstractTableModel;

  // Column 50 asks for the row at a time: a row-0 index whose internal id
  // is the row argument (a time in microseconds); else the usual index.
  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  // The same lookup index for a time beyond the int range; the table widget
  // reaches it by name, as it cannot include the models.
  Q_INVOKABLE QModelIndex TimeLookupIndex(quint64 timeUs) const;
};
