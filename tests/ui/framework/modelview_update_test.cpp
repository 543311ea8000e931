// Tests of the item update cycle and the value-change marks of model-view
// windows.
#include <gtest/gtest.h>
#include <QScrollBar>
#include <QSignalSpy>
#include <algorithm>
#include "device/device.h"
#include "device/devjob.h"
#include "ui/framework/modelview_fixture.h"

namespace {

// Sets role 33 of every top-level row of column 1 to its value.
void SetValues(TestTreeModel* model, const QList<qulonglong>& values) {
  for (int r = 0; r < values.size(); ++r) model->SetRole(model->root.children[r].get(), 0, ROLE_SORT_VALUE, values[r]);
}

int Age(MV_Fixture& f, int row) { return f.model->index(row, 0).data(ROLE_CHANGE_AGE).toInt(); }

TEST(ModelViewUpdate, UpdatesCollectedAndOnlyForViewportRows) {
  MV_Fixture f(300, 0, 1);
  f.model->answerUpdates = false;
  f.w->visibleUpdates = 0;
  f.w->Update(0, 0);
  f.w->Update(0, 0);
  f.w->Update(0, 0);
  ASSERT_TRUE(MV_WaitFor([&] { return f.w->visibleUpdates > 0; }));
  // The three calls restarted one single-shot timer: nothing more is due.
  EXPECT_FALSE(f.w->updateTimer.isActive());
  EXPECT_EQ(1, f.w->visibleUpdates);
  const QModelIndexList shown = f.tree->GetViewportRowIndexes(-1);
  ASSERT_GT(shown.size(), 5);
  ASSERT_LT(shown.size(), 300);
  ASSERT_EQ(shown.size(), f.model->updated.size());
  for (int i = 0; i < shown.size(); ++i) EXPECT_EQ(f.w->MapToSource(shown[i]).row(), f.model->updated[i].row()) << i;
}

TEST(ModelViewUpdate, NothingWhileStepQueued) {
  MV_Fixture f(30, 0, 1);
  CDevice device(false);
  DEVICE_JOB step{};
  step.JobType = JT_STEP_INST;
  ASSERT_EQ(0, device.ScheduleJob(&step, 0));
  f.model->updated.clear();
  f.w->UpdateVisibleItems();
  f.w->UpdateAllItems();
  EXPECT_TRUE(f.model->updated.isEmpty());
}

TEST(ModelViewUpdate, RequestsStuckAtTwoRetriedAfterScrolling) {
  MV_Fixture f(300, 0, 1);
  f.model->answerUpdates = false;
  f.w->UpdateVisibleItems();
  ASSERT_GT(f.model->updated.size(), 10);
  // The data of these rows never come.
  for (const QPersistentModelIndex& i : f.model->updated) f.model->setData(i, ITEM_UPDATE_REQUESTED, ROLE_UPDATE_STATE);
  const int stuck = f.model->updated[5].row();  // a row of the data model, still shown after scrolling
  auto requested = [&] {
    for (const QPersistentModelIndex& i : f.model->updated)
      if (i.row() == stuck) return true;
    return false;
  };
  f.model->updated.clear();
  // Not before one second after the last movement: each movement starts the
  // wait again, and the retry comes when it ends.
  f.tree->verticalScrollBar()->setValue(1);
  ASSERT_TRUE(MV_WaitFor([&] { return f.w->watchdogTimer.remainingTime() < 700; }));
  const int left = f.w->watchdogTimer.remainingTime();
  f.tree->verticalScrollBar()->setValue(2);
  EXPECT_GT(f.w->watchdogTimer.remainingTime(), left);
  EXPECT_FALSE(requested());
  QSignalSpy ended(&f.w->watchdogTimer, &QTimer::timeout);
  ASSERT_TRUE(MV_WaitFor(requested, 5000));
  EXPECT_EQ(1, ended.count());
}

TEST(ModelViewUpdate, ChangeAgesOverSteps) {
  MV_Fixture f(4, 0, 1);
  auto stop = [&](const QList<qulonglong>& values) {
    SetValues(f.model, values);
    f.w->OnDeviceStepped(0);
    f.w->UpdateVisibleItems();
    // The data arrive through the event loop, then the marks follow.
    MV_WaitFor([&] { return f.model->index(3, 0).data(ROLE_UPDATE_STATE).toInt() == ITEM_DATA_READY; });
    QTest::qWait(10);
  };
  stop({1, 2, 3, 4});
  EXPECT_EQ(4, Age(f, 0));  // the first value is not marked
  stop({9, 2, 3, 4});
  EXPECT_EQ(1, Age(f, 0));
  EXPECT_EQ(5, Age(f, 1));  // unchanged: no mark
  stop({9, 2, 3, 4});
  EXPECT_EQ(2, Age(f, 0));
  stop({9, 2, 3, 4});
  EXPECT_EQ(3, Age(f, 0));
  f.w->OnDeviceResumeDone(1);  // towards a run-to address: no change
  EXPECT_EQ(3, Age(f, 0));
  // A resume ages the marks and repaints: no value changed, so no row is
  // compared, sorted or filtered again.
  QSignalSpy changed(f.model, &QAbstractItemModel::dataChanged);
  f.w->OnDeviceResumeDone(0);
  EXPECT_EQ(6, Age(f, 0));
  EXPECT_EQ(0, changed.count());
  // A window hidden during a step forgets the ages; the next change gives 4
  // and keeps the previous value.
  f.w->hide();
  f.w->OnDeviceStepped(0);
  EXPECT_FALSE(f.model->index(0, 0).data(ROLE_CHANGE_AGE).isValid());
  f.w->show();
  SetValues(f.model, {7, 2, 3, 4});
  f.model->setData(f.model->index(0, 0), ITEM_DATA_READY, ROLE_UPDATE_STATE);
  f.w->OnDataChanged(f.View(0, 0), f.View(0, 1));
  EXPECT_EQ(4, Age(f, 0));
  EXPECT_EQ(9u, f.model->index(0, 0).data(ROLE_PREV_VALUE).toULongLong());
}

TEST(ModelViewUpdate, MarkingWalkEndsAtNextSibling) {
  MV_Fixture f(4, 2, 2);
  f.tree->expand(f.View(1));
  auto ready = [&](const QModelIndex& view) {
    QModelIndex m = f.w->MapToSource(view);
    f.model->setData(m, ITEM_DATA_READY, ROLE_UPDATE_STATE);
    f.model->setData(m.siblingAtColumn(1), ITEM_DATA_READY, ROLE_UPDATE_STATE);
    f.model->SetRole(f.model->Node(m), 0, ROLE_SORT_VALUE, 5);
  };
  for (int r = 0; r < 4; ++r) ready(f.View(r));
  ready(f.View(0, 0, f.View(1)));
  ready(f.View(1, 0, f.View(1)));
  f.w->OnDataChanged(f.View(0), f.View(0));  // b has a next sibling: row 1 is not touched
  EXPECT_TRUE(f.w->MapToSource(f.View(0)).data(ROLE_CHANGE_AGE).isValid());
  EXPECT_FALSE(f.w->MapToSource(f.View(1)).data(ROLE_CHANGE_AGE).isValid());
  // b the last child: the walk goes on to the last row shown.
  f.w->OnDataChanged(f.View(1, 0, f.View(1)), f.View(1, 0, f.View(1)));
  EXPECT_TRUE(f.w->MapToSource(f.View(3)).data(ROLE_CHANGE_AGE).isValid());
  EXPECT_FALSE(f.w->MapToSource(f.View(0, 0, f.View(1))).data(ROLE_CHANGE_AGE).isValid());
}

TEST(ModelViewUpdate, ResetDuringUpdateAllEndsCleanly) {
  MV_Fixture f(50, 0, 1);
  bool posted = false;
  // A reset is delivered while the window waits for the requested data.
  QMetaObject::invokeMethod(
      f.tree,
      [&] {
        posted = true;
        f.model->Generate(3, 0, 1);
      },
      Qt::QueuedConnection);
  f.w->UpdateAllItems();
  QTest::qWait(20);
  EXPECT_TRUE(posted);
  EXPECT_EQ(3, f.model->rowCount());
  EXPECT_EQ(0, f.model->synchronousRead);
}

}  // namespace

// An expanded parent's children come in the view's sort order, either way,
// without the whole view being sorted again.
TEST(ModelViewUpdate, ExpandedChildrenFollowTheSortOrder) {
  for (int order : {0, 1}) {
    MV_Fixture f(5, 3, 2);
    f.tree->SortByColumn(0, order);
    const QString first = f.View(0).data().toString();
    const QModelIndex parent = f.View(2);
    const QString name = parent.data().toString();
    f.tree->expand(parent);
    QStringList children;
    for (int r = 0; r < f.tree->model()->rowCount(parent); ++r) children << f.View(r, 0, parent).data().toString();
    QStringList want = {name + ".0", name + ".1", name + ".2"};
    if (order == 0) std::reverse(want.begin(), want.end());
    EXPECT_EQ(children, want) << order;
    EXPECT_EQ(f.View(0).data().toString(), first) << order;
    EXPECT_EQ(f.View(2).data().toString(), name) << order;
  }
}
