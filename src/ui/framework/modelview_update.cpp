// modelview_update.cpp: CModelViewWindow's item update cycle (only the rows
// in the viewport, 10 ms after a stop, never while a step is queued) and the
// marking of values that changed over the last stops.
#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QProgressDialog>
#include "device/device.h"
#include "device/devjob.h"
#include "ui/framework/modelview.h"
#include "ui/framework/tablemodel.h"
#include "ui/widgets/treeview.h"

// The resume modes of the device (0 normal, 1 towards a run-to address).
static const RESUME_MODES kResumeNormal = 0;

bool CModelViewWindow::IsStepQueued() const {
  // Asking must not create the device: without one nothing is queued.
  CDevice* device = CDevice::Instance();
  return device && device->IsMaxJobCntReached(JT_ANY_STEP, 1);
}

void CModelViewWindow::Update(U64, U8) { updateTimer.start(); }

void CModelViewWindow::OnUpdateTimerTimeout() { UpdateVisibleItems(); }

void CModelViewWindow::OnScrollBarValueChanged() { watchdogTimer.start(); }

void CModelViewWindow::OnWatchdogTimerTimeout() {
  if (!dataModel) return;
  dataModel->RemoveItemRoleValue(ROLE_UPDATE_STATE, ITEM_UPDATE_REQUESTED);
  UpdateVisibleItems();
}

void CModelViewWindow::UpdateVisibleItems() {
  if (!IsOpen() || IsStepQueued() || !dataModel) return;
  CTreeView* tree = qobject_cast<CTreeView*>(view);
  if (!tree) return;
  for (const QModelIndex& i : tree->GetViewportRowIndexes(-1)) {
    QModelIndex m = MapToSource(i);
    if (dataModel->IsItemUpdateRequired(m)) dataModel->UpdateItem(m);
  }
}

void CModelViewWindow::UpdateAllItems() {
  if (!IsOpen() || IsStepQueued() || !dataModel) return;
  CTreeView* tree = qobject_cast<CTreeView*>(view);
  if (!tree) return;
  // Events are processed while waiting for data; a reset delivered then
  // (disconnect, reload, an automation command) ends both passes, and the
  // persistent indexes never dangle.
  QList<QPersistentModelIndex> rows;
  for (const QModelIndex& i : tree->GetAllRowIndexes()) rows << QPersistentModelIndex(i);
  const int n = rows.size();
  bool reset = false;
  QPointer<CTableModel> model(dataModel);
  QMetaObject::Connection c1 =
      connect(view->model(), &QAbstractItemModel::modelAboutToBeReset, this, [&reset] { reset = true; });
  QMetaObject::Connection c2 =
      connect(dataModel, &QAbstractItemModel::modelAboutToBeReset, this, [&reset] { reset = true; });
  QProgressDialog* progress = new QProgressDialog(tr("Loading/updating data..."), QString(), 0, 2 * n);
  progress->setCancelButton(nullptr);
  progress->setAutoClose(true);
  progress->setMinimumDuration(1000);
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  const I32 savedSync = dataModel->synchronousRead;
  dataModel->synchronousRead = 1;
  // The progress bar moves in steps of a hundredth of a pass.
  const int stride = qMax(1, n / 100);
  for (int i = 0; i < n && !reset; ++i) {
    if (i % stride == 0) progress->setValue(i);
    if (rows[i].isValid()) dataModel->UpdateItem(MapToSource(rows[i]));
  }
  for (int j = 0; j < n && !reset; ++j) {
    if (j % stride == 0) progress->setValue(n + j);
    for (int k = 0; k < 10 && !reset && model; ++k) {
      if (!rows[j].isValid()) break;
      QModelIndex m = MapToSource(rows[j]);
      if (!m.isValid() || m.data(ROLE_UPDATE_STATE).toInt() != ITEM_UPDATE_REQUESTED) break;
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 1);
    }
  }
  disconnect(c1);
  disconnect(c2);
  if (model) model->synchronousRead = savedSync;
  progress->setValue(2 * n);
  QGuiApplication::restoreOverrideCursor();
  progress->close();
  delete progress;
}

void CModelViewWindow::ResetUpdateStates() {
  if (dataModel) dataModel->ResetUpdateStates();
}

void CModelViewWindow::ClearChangeHistory() {
  if (!dataModel) return;
  dataModel->prevValues.clear();
  dataModel->changeAges.clear();
}

void CModelViewWindow::OnDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight) {
  if (!dataModel || !view) return;
  const QModelIndex bParent = bottomRight.parent();
  for (QModelIndex i = topLeft; i.isValid();) {
    QModelIndex m = MapToSource(i);
    // A row the model has not made yet has no value to compare (and asking
    // for one would make it).
    const bool made = dataModel->NextRowWithRoles(m.parent(), m.row(), m.row() + 1) == m.row();
    QVariant value = made ? m.data(ROLE_SORT_VALUE) : QVariant();
    if (value.isValid() && m.data(ROLE_UPDATE_STATE).toInt() == ITEM_DATA_READY) {
      const quint64 v = value.toULongLong();
      const QVariant prev = m.data(ROLE_PREV_VALUE);
      const int age = m.data(ROLE_CHANGE_AGE).toInt();
      if (!prev.isValid()) {
        dataModel->setData(m, 4, ROLE_CHANGE_AGE);
        dataModel->setData(m, v, ROLE_PREV_VALUE);
      } else if (age == 0) {
        dataModel->setData(m, 4, ROLE_CHANGE_AGE);
      } else if (prev.toULongLong() != v) {
        dataModel->setData(m, 1, ROLE_CHANGE_AGE);
        dataModel->setData(m, v, ROLE_PREV_VALUE);
      }
    }
    i = view->indexBelow(i);
    if (i.isValid() && i.parent() == bParent && i.row() > bottomRight.row()) break;
  }
}

void CModelViewWindow::Repaint() {
  if (!IsVisible()) return;
  if (dataModel) {
    const int rows = GetRowCount(true);
    const int columns = GetColumnCount();
    if (rows > 0 && columns > 0)
      dataModel->EmitDataChanged(dataModel->index(0, 0, QModelIndex()),
                                 dataModel->index(rows - 1, columns - 1, QModelIndex()));
  }
  update();
}

void CModelViewWindow::OnDeviceHaltDone(U64 pc, HALT_REASONS reason) {
  if (dataModel) dataModel->updateStates.clear();
  CWindow::OnDeviceHaltDone(pc, reason);
}

void CModelViewWindow::OnDeviceResetDone(U64 pc, RESET_MODES mode) {
  ResetUpdateStates();
  ClearChangeHistory();
  CWindow::OnDeviceResetDone(pc, mode);
}

void CModelViewWindow::OnDeviceStepped(U64 pc) {
  if (dataModel) {
    if (IsVisible())
      dataModel->IncrementChangeAges();
    else
      dataModel->changeAges.clear();
    dataModel->updateStates.clear();
  }
  CWindow::OnDeviceStepped(pc);
}

void CModelViewWindow::OnDeviceResumeDone(RESUME_MODES mode) {
  if (mode == kResumeNormal && dataModel) {
    for (int i = 0; i < 3; ++i) dataModel->IncrementChangeAges();
    // Only the marks changed, no value: the rows on screen are painted
    // again, and no row is compared, sorted or filtered anew.
    if (IsVisible()) {
      if (view) view->viewport()->update();
      update();
    }
  }
  CWindow::OnDeviceResumeDone(mode);
}

void CModelViewWindow::OnDeviceDisconnectDone() {
  ResetUpdateStates();
  CWindow::OnDeviceDisconnectDone();
}

void CModelViewWindow::OnDeviceSetExecStateDone(U64 pc, U8 pcStatus, U64 sp, U8 spStatus) {
  ClearChangeHistory();
  CWindow::OnDeviceSetExecStateDone(pc, pcStatus, sp, spStatus);
}

void CModelViewWindow::OnDeviceWriteAccess(bool) {
  if (!IsEnabled()) return;
  ResetUpdateStates();
  UpdateVisibleItems();
}

void CModelViewWindow::OnPluginReconfigured(QString, PLUGIN_TYPES) {
  ResetUpdateStates();
  UpdateVisibleItems();
}

void CModelViewWindow::OnCallFrameEvaluated(int, U32, U64*, U8*) { ClearChangeHistory(); }

void CModelViewWindow::OnItemExpanded(const QModelIndex& index) {
  const QVariant resize = index.data(ROLE_RESIZE_ON_EXPAND);
  if (resize.isValid() ? resize.toBool() : TestFlag(WF_RESIZE_ON_EXPAND)) ResizeColumnToContents(index.column());
  if (dataModel) dataModel->SetItemRoleRecursive(MapToSource(index), ROLE_UPDATE_STATE, 0, true, false);
  // The view is not sorted anew: the proxy sorts a parent's children when
  // it first maps them, which the expansion did, and moves rows whose data
  // changes later. Sorting the whole view here cost a full sort of every
  // top-level row per expanded item.
}
