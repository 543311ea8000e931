// sampletablemodel.cpp: the shared index function of the sample tables.
#include "ui/windows/timeline/sampletablemodel.h"

QModelIndex CSampleTableModel::index(int row, int column, const QModelIndex& parent) const {
  if (parent.isValid()) return QModelIndex();
  if (column == 50) return createIndex(0, 0, (quintptr)(qint64)row);
  if (row < 0 || column < 0 || row >= rowCount() || column >= columnCount()) return QModelIndex();
  return createIndex(row, column);
}

QModelIndex CSampleTableModel::TimeLookupIndex(quint64 timeUs) const { return createIndex(0, 0, (quintptr)timeUs); }
