// The timeline window beside the two sampling windows in the real program on
// the simulated probe: the data sampling window's expressions become the
// data graph's series and its samples their values; Up and Down on the data
// graph step through the Samples table, the timeline's cursor selects the
// sample at its time; Timeline.Reset answered Yes empties
// both sampling windows' tables. The timeline made when first shown: what
// it keeps for the program meanwhile and what it shows once made.
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QDockWidget>
#include <QKeyEvent>
#include <QPushButton>
#include <QSignalSpy>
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
#include "ui/windows/timeline/tltime.h"
#include "ui/windows/timeline/tlwindow.h"
#include "ui/windows/trace/tracewindow.h"
#include "foundation/app/appvars.h"
#include "project/sysvar.h"
#include "trace/itrace.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/widgets/dockwindow.h"
#include "ui/windows/timeline/tl_engine.h"

namespace {

class TimelineSampling : public handlers::SimSession {
 protected:
  TimelineSampling() : SimSession("timeline_cm3") {}
  void SetUp() override {
    SimSession::SetUp();
    if (HasFatalFailure()) return;
    data = CDataSamplingWindow::Instance();
    timeline = CTimelineWindow::Instance();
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

// The timeline window is made when first shown. Until then its keeper keeps
// the run time (a base of the time origin) and clears the recordings on the
// clear event; the window made afterwards builds its power graph from every
// sample the store holds and its code pane from the trace, keeps the run
// time, and from then on passes the clear event on once.
class TimelineBeforeItsWindow : public handlers::SimSession {
 protected:
  TimelineBeforeItsWindow() : SimSession("timeline_cm3") {}
  void TearDown() override {
    if (GetDevice()->IsConnected() && !GetDevice()->IsHalted()) handlers::Console("Debug.Halt ()");
    APP_EditSysVar(VAR_POWER_SAMPLING_SPEED, 0, false);
    APP_EditPreference(PREF_TIMELINE_CLEAR_EVENT, clearEvent, false, false);
    handlers::Console("Project.SetTraceSource (\"None\")");
    SimSession::TearDown();
  }
  // Runs until the probe delivered `samples` more power samples, halts, and
  // waits for the trace window's reading after the halt.
  void RunFor(U64 samples) {
    CDevice* d = GetDevice();
    ASSERT_TRUE(APP_EditSysVar(VAR_POWER_SAMPLING_SPEED, 10000, false));
    const U64 before = PowerSampleRing.total / 8;
    handlers::Console("Debug.Continue ()");
    ASSERT_TRUE(handlers::WaitFor([d] { return d->IsRunning() || !d->IsHalted(); }));
    ASSERT_TRUE(handlers::WaitFor([before, samples] { return PowerSampleRing.total / 8 >= before + samples; }, 60000));
    handlers::Console("Debug.Halt ()");
    ASSERT_TRUE(handlers::WaitFor([d] { return d->IsHalted() && d->IsHaltHandled(); }));
    // Sampling off: the store holds still once the reads before the stop
    // have answered.
    APP_EditSysVar(VAR_POWER_SAMPLING_SPEED, 0, false);
    ASSERT_TRUE(handlers::WaitFor([d] { return !d->IsPowerTraceStarted(); }));
    ASSERT_TRUE(handlers::DeviceRoundTrip());
    ASSERT_TRUE(handlers::WaitFor([] { return !CInstTraceWindow::Existing()->IsUpdating(); }, 60000));
  }
  // Debug.Reset, waited for as far as its reported halt at the reset
  // handler.
  void Reset() {
    APPVAR_Set(VAR_INITIAL_PROGRAM_OP_COMPLETE, 0);
    const U64 reset = Nm("Reset_Handler") & ~1ull;
    ASSERT_NE(reset, 0u);
    ASSERT_TRUE(handlers::RunToReportedHalt(
        QStringLiteral("Debug.Reset ()"),
        [reset] {
          return APPVAR_Get(VAR_INITIAL_PROGRAM_OP_COMPLETE) == 1 && GetDevice()->IsHalted() &&
                 (GetDevice()->GetCurrentPC() & ~1ull) == reset;
        },
        false));
  }
  I64 clearEvent = APPVAR_Get(PREF_TIMELINE_CLEAR_EVENT);
};

U64 _SeriesSamples(const GRAPH_SERIES& s) {
  U64 n = 0;
  for (const SAMPLE_BLOCK* b : s.Blocks) n += (U64)b->BlockCount;
  return n;
}

TEST_F(TimelineBeforeItsWindow, KeepsTheRunTimeAndTheClearEventAndTheWindowMadeLaterShowsTheRecordings) {
  CMainWindow* mw = handlers::Window();
  if (CTimelineWindow::Existing()) GTEST_SKIP() << "an earlier test of this process made the timeline";
  CDockWindow* dock = mw->findChild<CDockWindow*>(QStringLiteral("Timeline"));
  ASSERT_NE(dock, nullptr) << "the dock stands in its place";
  EXPECT_TRUE(dock->isHidden());
  EXPECT_EQ(mw->timelineWindow, nullptr);
  CInstTraceWindow* trace = CInstTraceWindow::Instance();
  ASSERT_NE(trace, nullptr);
  if (QDockWidget* t = qobject_cast<QDockWidget*>(trace->parentWidget())) {
    t->setFloating(true);
    t->show();
  }
  APP_EditPreference(PREF_TIMELINE_CLEAR_EVENT, 0, false, false);  // clear at a reset
  Start(0);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(handlers::Console("Project.SetTraceSource (\"Trace Buffer\")").result, 0);
  ASSERT_TRUE(handlers::WaitFor([] { return GetDevice()->IsTraceStarted(); })) << "the probe's trace runs";

  RunFor(3000);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_GT(TL_GetRunTimeMs(), 0u) << "the run time counts without the window";
  ASSERT_GT(POWER_GetSampleCount(), 2000u);
  ASSERT_GT(ITRACE_InstCount(), 0u);
  Reset();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(POWER_GetSampleCount(), 0u) << "the reset cleared the power store";
  EXPECT_EQ(ITRACE_InstCount(), 0u) << "and the trace";
  const U64 ranBefore = TL_GetRunTimeMs();

  RunFor(2000);
  ASSERT_FALSE(HasFatalFailure());
  const U64 n = POWER_GetSampleCount();
  const U64 ranMs = TL_GetRunTimeMs();
  ASSERT_GT(n, 1500u);
  EXPECT_GT(ranMs, ranBefore) << "the second run counts";
  ASSERT_GT(ITRACE_InstCount(), 0u);
  EXPECT_EQ(CTimelineWindow::Existing(), nullptr) << "runs and halts make no hidden window";

  ASSERT_EQ(handlers::Console("Window.Show (\"Timeline\")").result, 0);
  CTimelineWindow* timeline = CTimelineWindow::Existing();
  ASSERT_NE(timeline, nullptr);
  EXPECT_EQ(mw->timelineWindow, timeline);
  EXPECT_EQ(CWindow::FindDockWindow(timeline), dock);
  EXPECT_TRUE(mw->windows.contains(timeline));
  EXPECT_NE(mw->viewActions.key(timeline), nullptr) << "its View entry shows it";
  const I32 src = timeline->ui.graphPainterPower->SourceIndex;
  ASSERT_TRUE(handlers::WaitFor([&] { return GraphSeriesCount[src] >= 1 && _SeriesSamples(GRAPH_GetSeries(src, 0)) == n; }))
      << "the power graph holds " << (GraphSeriesCount[src] ? _SeriesSamples(GRAPH_GetSeries(src, 0)) : 0) << " of "
      << n;
  EXPECT_EQ(GRAPH_GetSeries(src, 0).Blocks.first()->BlockFirst, 0) << "from the oldest sample held";
  ASSERT_TRUE(handlers::WaitFor([] { return TL_GetReceivedTotal() > 0; })) << "the code pane takes the trace";
  EXPECT_EQ(TL_GetRunTimeMs(), ranMs) << "made, the window keeps the run time";
  EXPECT_EQ(POWER_GetSampleCount(), n);
  const CDockWindow* functionsDock = CWindow::FindDockWindow(mw->functionsWindow);
  ASSERT_NE(functionsDock, nullptr);
  EXPECT_EQ(dock->font().family(), functionsDock->font().family());
  EXPECT_EQ(dock->font().pointSizeF(), functionsDock->font().pointSizeF());

  // The window passes the clear event on: one clearing.
  QSignalSpy cleared(timeline, SIGNAL(SamplesCleared()));
  Reset();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(cleared.count(), 1);
  EXPECT_EQ(POWER_GetSampleCount(), 0u);
  dock->hide();
}

}  // namespace
