// sampletablemodel.cpp: the shared index function of the sample tables.
#include "ui/windows/timeline/sampletablemodel.h"

#include <QPointer>
#include <utility>
#include <vector>

namespace {

// Counts the open snapshots of all models together; snapshotsBegun counts one model's share.
int _sampleSnapshotDepth = 0;

std::vector<std::pair<QPointer<QObject>, std::function<void()>>>& _SampleSnapshotHooks() {
  static std::vector<std::pair<QPointer<QObject>, std::function<void()>>> hooks;
  return hooks;
}

}  // namespace

QModelIndex CSampleTableModel::index(int row, int column, const QModelIndex& parent) const {
  if (parent.isValid()) return QModelIndex();
  // Comes before the range check, so any row passes: index(1234, 50) gives cell 0, 0 with 1234 as
  // its internal id.
  if (column == 50) return createIndex(0, 0, (quintptr)(qint64)row);
  if (row < 0 || column < 0 || row >= rowCount() || column >= columnCount()) return QModelIndex();
  return createIndex(row, column);
}

QModelIndex CSampleTableModel::TimeLookupIndex(quint64 timeUs) const { return createIndex(0, 0, (quintptr)timeUs); }

// Closes what this model left open, or the shared count would never return to zero and the hooks
// would stay silent.
CSampleTableModel::~CSampleTableModel() {
  while (snapshotsBegun > 0) EndExportSnapshot();
}

void CSampleTableModel::BeginExportSnapshot() {
  ++snapshotsBegun;
  ++_sampleSnapshotDepth;
}

void CSampleTableModel::EndExportSnapshot() {
  if (snapshotsBegun == 0) return;
  --snapshotsBegun;
  // With two snapshots open the first end stops here at 1; the second reaches 0 and runs the
  // hooks.
  if (_sampleSnapshotDepth == 0 || --_sampleSnapshotDepth > 0) return;
  auto& hooks = _SampleSnapshotHooks();
  for (size_t i = 0; i < hooks.size();) {
    if (!hooks[i].first) {
      hooks.erase(hooks.begin() + (long)i);
      continue;
    }
    // Copied because a hook may register another, and the growing vector would move the function
    // being run.
    const std::function<void()> fn = hooks[i].second;
    fn();
    ++i;
  }
}

bool CSampleTableModel::ExportSnapshotHeld() { return _sampleSnapshotDepth > 0; }

// The owner must not be null: an empty pointer counts as a dead owner, and the hook is dropped
// unrun.
void CSampleTableModel::OnExportSnapshotEnd(QObject* owner, std::function<void()> fn) {
  _SampleSnapshotHooks().emplace_back(QPointer<QObject>(owner), std::move(fn));
}
