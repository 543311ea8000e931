// sampletablemodel.h: the base both sample-table models share: their index
// function, which carries a whole 64-bit time to the row-at-time lookup
// (role 50) in the index's internal id.
#pragma once

#include <QAbstractTableModel>
#include <functional>

#include "foundation/types.h"

class CSampleTableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  using QAbstractTableModel::QAbstractTableModel;
  // A model that goes while an export of it runs ends its snapshots.
  ~CSampleTableModel() override;

  // Column 50 asks for the row at a time: a row-0 index whose internal id
  // is the row argument (a time in microseconds); else the usual index.
  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  // The same lookup index for a time beyond the int range; the table widget
  // reaches it by name, as it cannot include the models.
  Q_INVOKABLE QModelIndex TimeLookupIndex(quint64 timeUs) const;

  // An export reads the table as it stands at one moment: between these
  // two (the table widget calls them by name) the sampling windows hold
  // back what they read and the time alignment stays; the held samples go
  // in when the last export ends. They nest; they hold every sample table.
  Q_INVOKABLE void BeginExportSnapshot();
  Q_INVOKABLE void EndExportSnapshot();
  static bool ExportSnapshotHeld();
  // Runs when the last snapshot ends, until the owner is destroyed.
  static void OnExportSnapshotEnd(QObject* owner, std::function<void()> fn);

 private:
  int snapshotsBegun = 0;
};
