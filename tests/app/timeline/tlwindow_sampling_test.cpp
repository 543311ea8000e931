// The timeline window beside the two sampling windows in the real program on
// the simulated probe: the data sampling window's expressions become the
// data graph's series and its samples their values; Up and Down on the data
// graph step through the Samples table, the timeline's cursor selects the
// sample at its time; Timeline.Reset answered Yes empties
// both sampling windows' tables.
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QDockWidget>
#include <QKeyEvent>
#include <QPushButton>
#include <QCoreApplication>

#include "device/device.h"
#include "handlers_env.h"
#include "ui/widgets/messagebox.h"
#include "ui/widgets/tablewidget.h"
#include "ui/windows/timeline/dsampmodels.h"
#include "ui/windows/timeline/dsampstore.h"
#include "ui/windows/timeline/dsampwindow.h"
#include "ui/windows/timeline/graphpainter.h"
#include "ui/windows/timeline/graphseries.h"
#include "ui/windows/timeline/powermodel.h"
#include "ui/windows/timeline/powerwindow.h"
#include "ui/windows/timeline/tlwindow.h"

namespace {

class TimelineSampling : public handlers::SimSession {
 protected:
  TimelineSampling() : SimSession("timeline_cm3") {}
  void SetUp() override {
    SimSession::SetUp();
    if (HasFatalFailure()) return;
    data = CDataSamplingWindow::Instance();
    timeline = CTimelineWindow::Existing();
    ASSERT_NE(data, nullptr);
    ASSERT_NE(timeline, nullptr);
    ASSERT_NE(CPowerSamplingWindow::Instance(), nullptr);
    for (CWindow* w : {(CWindow*)data, (CWindow*)timeline})
      if (QDockWidget* dock = qobject_cast<QDockWidget*>(w->parentWidget())) {
        dock->setFloating(true);
        dock->resize(1000, 500);
        dock->show();
      }
    handlers::Console("Window.Clear (\"Data Sampling\")");
  }
  void TearDown() override {
    CMessageBox::ExecHook = nullptr;
    handlers::Console("Edit.SysVar (VAR_HSS_SPEED, 0)");
    handlers::Console("Window.Clear (\"Data Sampling\")");
    SimSession::TearDown();
  }
  CDataSamplingWindow* data = nullptr;
  CTimelineWindow* timeline = nullptr;
};

TEST_F(TimelineSampling, DataSeriesFollowTheDataSamplingWindow) {
  StartAtMain();
  ASSERT_FALSE(HasFatalFailure());
  handlers::Console("Edit.SysVar (VAR_HSS_SPEED, 1000)");
  handlers::Console("Window.Add (\"Data Sampling\", \"g_ds_counter\")");
  handlers::Console("Window.Add (\"Data Sampling\", \"g_ds_square\")");
  const I32 src = timeline->ui.graphPainterData->SourceIndex;
  // The setup reaches the data graph at the window's next tick.
  ASSERT_TRUE(handlers::WaitFor([src] { return GraphSeriesCount[src] == 2; })) << GraphSeriesCount[src];
  EXPECT_EQ(GRAPH_GetSeries(src, 0).SeriesName, QStringLiteral("g_ds_counter"));
  EXPECT_EQ(GRAPH_GetSeries(src, 1).SeriesName, QStringLiteral("g_ds_square"));
  EXPECT_TRUE(GRAPH_GetSeries(src, 1).Shown) << "an expression the user file never named is shown";

  ASSERT_TRUE(handlers::WaitFor([] { return GetDevice()->IsHSSStarted(); }));
  handlers::Console("Debug.Continue ()");
  ASSERT_TRUE(handlers::WaitFor([] { return DSAMP_GetSampleCount() >= 300; }));
  handlers::Console("Debug.Halt ()");
  ASSERT_TRUE(handlers::WaitFor([] { return GetDevice()->IsHalted() && GetDevice()->IsHaltHandled(); }));
  // The square's series holds 0 and 100 and nothing else.
  ASSERT_TRUE(handlers::WaitFor([src] { return GRAPH_GetSeries(src, 1).MaxValue == 100.0; }));
  EXPECT_EQ(GRAPH_GetSeries(src, 1).MinValue, 0.0);
  EXPECT_TRUE(timeline->IsUpdating() || !data->IsUpdating());

  // With the data graph focused, the status text is the sampling window's
  // and Down steps the Samples table one row on.
  timeline->ui.graphPainterData->setFocus();
  ASSERT_TRUE(handlers::WaitFor([this] { return timeline->ui.graphPainterData->hasFocus(); }));
  EXPECT_EQ(timeline->GetStatusText(), data->GetStatusText());
  CTableWidget* table = data->SampleTable();
  table->ScrollToRow(5);
  table->SelectRow(5, true);
  QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
  QCoreApplication::sendEvent(timeline->ui.graphPainterData, &down);
  EXPECT_EQ((I64)table->vScrollBar->value() + table->cursorOffset, 6);
  // The timeline's cursor moved to a sample's time selects that sample's
  // row in the Samples table (sampling off first: the simulator samples on
  // while halted, and a table at its end follows new rows).
  handlers::Console("Edit.SysVar (VAR_HSS_SPEED, 0)");
  ASSERT_TRUE(handlers::WaitFor([] { return !GetDevice()->IsHSSStarted(); }));
  // The reads taken before the stop have answered; those after it find the
  // sampling stopped and bring nothing.
  ASSERT_TRUE(handlers::DeviceRoundTrip());
  // The Samples table takes the store's rows on its own tick: a time whose
  // sample it does not hold yet would select its last row, and a table at
  // its end follows the rows that come after.
  ASSERT_TRUE(handlers::WaitFor([this] { return (U64)data->SampleModel()->rowCount() == DSAMP_GetSampleCount(); }))
      << data->SampleModel()->rowCount() << " rows of " << DSAMP_GetSampleCount();
  // The timeline's data pane takes them on its own tick too, and a tick that
  // brings samples while the target is halted moves the cursor to their end.
  auto paneSamples = [src](int series) -> U64 {
    const QList<SAMPLE_BLOCK*>& blocks = GRAPH_GetSeries(src, series).Blocks;
    return blocks.isEmpty() ? 0 : U64(blocks.last()->BlockFirst + blocks.last()->BlockCount);
  };
  ASSERT_TRUE(handlers::WaitFor([&] {
    return paneSamples(0) == DSAMP_GetSampleCount() && paneSamples(1) == DSAMP_GetSampleCount();
  })) << paneSamples(0) << " and " << paneSamples(1) << " samples in the pane of " << DSAMP_GetSampleCount();
  const U64 k = DSAMP_GetSampleCount() / 2;
  timeline->OnTimeSelected(DSAMP_GetSampleTime(k) + DSAMP_TimeOffset);
  EXPECT_TRUE(handlers::WaitFor([table, k] { return (I64)table->vScrollBar->value() + table->cursorOffset == (I64)k; }))
      << (I64)table->vScrollBar->value() + table->cursorOffset << " against " << k;

  // Timeline.Reset answered Yes empties both sampling windows' tables.
  CMessageBox::ExecHook = [](CMessageBox* box) { box->buttonBox->button(QDialogButtonBox::Yes)->click(); };
  ASSERT_EQ(handlers::Console("Timeline.Reset ()").result, 0);
  EXPECT_EQ(DSAMP_GetSampleCount(), 0u);
  EXPECT_EQ(data->SampleModel()->rowCount(), 0);
  EXPECT_EQ(POWER_GetSampleCount(), 0u);
}

}  // namespace
