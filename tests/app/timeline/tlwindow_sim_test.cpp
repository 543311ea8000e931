// The timeline window in the real program on the simulated probe: the RTOS
// program with its switch label named by OS.AddContextSwitchSymbol, trace
// on, run and halt; the window's own 5 ms feed builds the timeline, the code
// pane marks a "Task Switch" at every pass of the label; Timeline.Reset
// answered Yes empties the recorded data.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QPushButton>
#include <vector>

#include "device/device.h"
#include "handlers_env.h"
#include "plugins/osplugin.h"
#include "tl_feeder.h"
#include "trace/itrace.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/widgets/messagebox.h"
#include "windows/breakpoints/bpops.h"
#include "windows/timeline/dsampstore.h"
#include "windows/timeline/powermodel.h"
#include "windows/timeline/tl_engine.h"
#include "windows/timeline/tlpainter.h"
#include "windows/timeline/tlsources.h"
#include "windows/timeline/tltime.h"
#include "windows/timeline/tlwindow.h"
#include "windows/trace/tracewindow.h"

namespace {

class TimelineWindowRtos : public handlers::SimSession {
 protected:
  TimelineWindowRtos() : SimSession("rtos_cm3_O2") {}
  void SetUp() override {
    SimSession::SetUp();
    if (HasFatalFailure()) return;
    for (CWindow* w : {(CWindow*)CInstTraceWindow::Existing(), (CWindow*)CTimelineWindow::Existing()}) {
      ASSERT_NE(w, nullptr);
      if (QDockWidget* dock = qobject_cast<QDockWidget*>(w->parentWidget())) {
        dock->setFloating(true);
        dock->resize(1200, 500);
        dock->show();
      }
    }
    timeline = CTimelineWindow::Existing();
    handlers::WaitFor([this] { return timeline->IsVisible(); });
  }
  void TearDown() override {
    CMessageBox::ExecHook = nullptr;
    handlers::Console("Break.ClearAll ()");
    handlers::Console("Project.SetTraceSource (\"None\")");
    handlers::Window()->UnloadAllScriptPlugins();
    OSPLUGIN_UnloadAll();
    SimSession::TearDown();
  }
  void BreakAt(U64 addr) {
    ASSERT_EQ(handlers::Console(QStringLiteral("Break.Set (0x%1)").arg(addr, 0, 16)).result, 0);
    ASSERT_TRUE(handlers::WaitFor([] { return PendingBreakpointJobs == 0; }));
  }
  void RunTo(U64 at) {
    CDevice* d = GetDevice();
    const U64 generation = d->GetExecGeneration();
    handlers::Console("Debug.Continue ()");
    ASSERT_TRUE(handlers::WaitFor([d, generation, at] {
      return d->IsHalted() && d->IsHaltHandled() && d->GetExecGeneration() != generation &&
             (d->GetCurrentPC() & ~1ull) == at;
    }));
    ASSERT_TRUE(handlers::WaitFor([] { return !CInstTraceWindow::Existing()->IsUpdating(); }, 60000));
  }
  void SwitchLinesAtEveryPass(bool fromScript);
  CTimelineWindow* timeline = nullptr;
};

// The switch points come from the command naming the label, or from the
// awareness script alone (it answers the same label).
void TimelineWindowRtos::SwitchLinesAtEveryPass(bool fromScript) {
  StartAndReset();
  ASSERT_FALSE(HasFatalFailure());
  const U64 mainAddr = Nm("main") & ~1ull;
  BreakAt(mainAddr);
  RunTo(mainAddr);
  ASSERT_FALSE(HasFatalFailure());
  handlers::Console("Break.ClearAll ()");
  ASSERT_EQ(handlers::Console(QStringLiteral("Target.WriteU32 (0x%1, 10000)").arg(Nm("g_tick_hz"), 0, 16)).result, 0);
  TL_ContextSwitchSymbols.clear();
  if (fromScript) {
    ASSERT_EQ(handlers::Console(QStringLiteral("Project.SetOSPlugin (\"%1\")")
                                    .arg(QStringLiteral(ZELTA_SOURCE_DIR "/platform/plugins/zkernel.js")))
                  .result,
              0);
  } else {
    ASSERT_EQ(handlers::Console("OS.AddContextSwitchSymbol (\"ctx_switch_done\")").result, 0);
    ASSERT_EQ(TL_ContextSwitchSymbols, QStringList{"ctx_switch_done"});
  }
  const U64 switchAddr = Nm("ctx_switch_done") & ~1ull;
  EXPECT_EQ(handlers::Console("Project.SetTraceSource (\"Trace Buffer\")").result, 0);
  ASSERT_TRUE(handlers::WaitFor([] { return GetDevice()->IsTraceStarted(); }));
  const U64 checkpoint = Nm("app_checkpoint") & ~1ull;
  BreakAt(checkpoint);
  for (int i = 0; i < 3; ++i) {
    RunTo(checkpoint);
    ASSERT_FALSE(HasFatalFailure());
  }
  // The window's tick feeds the whole newest block (and the halted PC).
  ASSERT_TRUE(handlers::WaitFor([] { return TL_GetReceivedTotal() == ITRACE_GetInstCountToBlockEnd(0) + 1; }))
      << TL_GetReceivedTotal() << " of " << ITRACE_GetInstCountToBlockEnd(0) + 1;
  handlers::WaitFor([] { return false; }, 300);
  ASSERT_EQ(TL_GetReceivedTotal(), ITRACE_GetInstCountToBlockEnd(0) + 1);

  const U64 pc = GetDevice()->GetCurrentPC() & ~1ull;
  const std::vector<U64> pos = tlfeed::Positions(pc);
  std::vector<U64> passes;
  for (U64 p = 0; p < pos.size(); ++p)
    if (pos[p] == switchAddr) passes.push_back(p);
  ASSERT_GT(passes.size(), 3u);
  const U64 waiting = pos.size() - TL_GetTotal();
  std::vector<U64> marked;
  for (U64 i = 0; i < TL_GetTaskSwitchCount(); ++i) marked.push_back(TL_GetTaskSwitchPosition(i) + waiting);
  EXPECT_EQ(marked, passes);
  // The status text counts the instructions placed.
  EXPECT_TRUE(timeline->GetTimelineStatusText().startsWith("Timeline: ")) << timeline->GetTimelineStatusText().toStdString();

  // Zoomed so that neighbouring switches lie at least 4 pixels apart, with
  // the cursor on the last switch: a yellow line at each switch in view.
  U64 minGap = ~0ull;
  for (size_t i = 1; i < passes.size(); ++i) minGap = std::min(minGap, passes[i] - passes[i - 1]);
  CTimelinePainter* painter = timeline->ui.timelinePainter;
  const double gapPs = (double)TL_GetInstTimePs(nullptr, 0.5) - (double)TL_GetInstTimePs(nullptr, 0.5 + (double)minGap);
  int scale = 0;
  for (int i = 0; i < TIME_SCALE_COUNT_OF_TABLE; ++i) {
    const double pixel = (double)PLOT_GetTimePerDiv(i) / (18.0 * painter->DigitWidth);
    if (std::fabs(gapPs) / pixel >= 6) scale = i;
  }
  timeline->ui.comboBoxTimeScale->setCurrentIndex(scale);
  const I64 at = TL_GetInstTimePs(nullptr, (double)(pos.size() - 1 - passes.back()) - 0.5);
  timeline->OnTimeSelected(at);
  QApplication::processEvents();
  const QImage img = painter->grab().toImage();
  // The x of every switch the trace gives, against the lines drawn.
  std::vector<double> expected;
  const QRect plot = painter->GetPlotRect();
  for (U64 i = 0; i < TL_GetTaskSwitchCount(); ++i) {
    const I64 t = TL_GetInstTimePs(nullptr, (double)(pos.size() - 1 - (TL_GetTaskSwitchPosition(i) + waiting)) - 0.5);
    const double x = painter->MapToPixel((double)t, 0).x();
    if (x >= plot.left() + 2 && x <= plot.right() - 2) expected.push_back(x);
  }
  const QVector<I32> xs = TimelinePaintState.taskSwitchX;
  ASSERT_GE(expected.size(), 2u);
  int matched = 0;
  for (const double x : expected)
    for (const I32 drawn : xs)
      if (std::fabs(drawn - x) <= 1.5) {
        ++matched;
        break;
      }
  EXPECT_EQ(matched, (int)expected.size());
  for (const I32 x : xs) {
    SCOPED_TRACE(x);
    int yellow = 0;
    for (int y = 0; y < img.height(); ++y)
      if (img.pixel(x, y) == qRgb(255, 244, 0)) ++yellow;
    EXPECT_GT(yellow, 10);
  }
  timeline->ui.comboBoxTimeScale->setCurrentIndex(0);

  // Timeline.Reset answered Yes empties every recorded store.
  CMessageBox::ExecHook = [](CMessageBox* box) {
    box->buttonBox->button(QDialogButtonBox::Yes)->click();
  };
  ASSERT_EQ(handlers::Console("Timeline.Reset ()").result, 0);
  EXPECT_EQ(ITRACE_InstCount(), 0u);
  EXPECT_EQ(DSAMP_GetSampleCount(), 0u);
  EXPECT_EQ(POWER_GetSampleCount(), 0u);
  ASSERT_TRUE(handlers::WaitFor([] { return TL_GetReceivedTotal() == 0; }));
  TL_ContextSwitchSymbols.clear();
}

TEST_F(TimelineWindowRtos, TaskSwitchLinesAtEveryPassOfTheSwitchLabel) { SwitchLinesAtEveryPass(false); }

TEST_F(TimelineWindowRtos, TaskSwitchLinesFromTheAwarenessScriptAlone) { SwitchLinesAtEveryPass(true); }

}  // namespace
