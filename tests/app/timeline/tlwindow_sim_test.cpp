// The timeline window in the real program on the simulated probe: the RTOS
// program with its switch label named by OS.AddContextSwitchSymbol, trace
// on, run and halt; the window's own 5 ms feed builds the timeline, the code
// pane marks a "Task Switch" at every pass of the label; Timeline.Reset
// answered Yes empties the recorded data.
#include <QPointer>
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QImage>
#include <QPushButton>
#include <QToolButton>
#include <cmath>
#include <vector>

#include "device/device.h"
#include "handlers_env.h"
#include "plugins/osplugin.h"
#include "tl_feeder.h"
#include "trace/itrace.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/widgets/messagebox.h"
#include "ui/widgets/style.h"
#include "state/bpops.h"
#include "state/recordingcmds.h"
#include "ui/windows/profile/cpmodel.h"
#include "ui/windows/profile/cprof.h"
#include "ui/windows/profile/cpwindow.h"
#include "ui/windows/timeline/dsampstore.h"
#include "ui/windows/timeline/powermodel.h"
#include "ui/windows/timeline/tl_engine.h"
#include "ui/windows/timeline/tlpainter.h"
#include "ui/windows/timeline/tlsources.h"
#include "ui/windows/timeline/tltime.h"
#include "ui/windows/timeline/tlwindow.h"
#include "ui/windows/trace/tracewindow.h"

namespace {

class TimelineWindowRtos : public handlers::SimSession {
 protected:
  TimelineWindowRtos() : SimSession("rtos_cm3_O2") {}
  void SetUp() override {
    SimSession::SetUp();
    if (HasFatalFailure()) return;
    for (CWindow* w : {(CWindow*)CInstTraceWindow::Instance(), (CWindow*)CTimelineWindow::Instance()}) {
      ASSERT_NE(w, nullptr);
      if (QDockWidget* dock = qobject_cast<QDockWidget*>(w->parentWidget())) {
        docks.append({dock, dock->isFloating(), dock->isVisible()});
        dock->setFloating(true);
        dock->resize(1200, 500);
        dock->show();
      }
    }
    timeline = CTimelineWindow::Existing();
    handlers::WaitFor([this] { return timeline->IsVisible(); });
    panes = {timeline->ui.buttonShowData->isChecked(), timeline->ui.buttonShowPower->isChecked(),
             timeline->ui.buttonShowCode->isChecked()};
    // The code pane alone, whatever panes an earlier test left shown: the
    // switch lines are judged on it, at the height the window gives it.
    timeline->ui.buttonShowData->setChecked(false);
    timeline->ui.buttonShowPower->setChecked(false);
    timeline->ui.buttonShowCode->setChecked(true);
    timeline->OnButtonShowPaneToggled();
  }
  void TearDown() override {
    // The process's windows as this fixture found them: the panes a test
    // hid shown again and the docks back in place, for the later tests.
    if (timeline && panes.size() == 3) {
      timeline->ui.buttonShowData->setChecked(panes[0]);
      timeline->ui.buttonShowPower->setChecked(panes[1]);
      timeline->ui.buttonShowCode->setChecked(panes[2]);
      timeline->OnButtonShowPaneToggled();
    }
    for (const KEPT_DOCK& d : docks) {
      if (!d.dock) continue;
      d.dock->setFloating(d.floating);
      d.dock->setVisible(d.visible);
    }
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
    ASSERT_TRUE(handlers::WaitFor([] { return !CInstTraceWindow::Instance()->IsUpdating(); }, 60000));
  }
  // From the reset to main, the tick rate set, the switch label named (by
  // the command or by the awareness script), trace on, three rounds to the
  // checkpoint; waits until the window's tick has fed the newest block. The
  // trace's positions, oldest first, and the positions of the label.
  void RunRounds(bool fromScript, U32 tickHz);
  void SwitchLinesAtEveryPass(bool fromScript);
  CTimelineWindow* timeline = nullptr;
  struct KEPT_DOCK {
    QPointer<QDockWidget> dock;
    bool floating;
    bool visible;
  };
  QList<KEPT_DOCK> docks;
  QList<bool> panes;
  std::vector<U64> pos, passes;
  U64 waiting = 0;  // oldest positions the engine has not placed yet
};

// The switch points come from the command naming the label, or from the
// awareness script alone (it answers the same label).
void TimelineWindowRtos::RunRounds(bool fromScript, U32 tickHz) {
  StartAtMainWithTick(tickHz);
  ASSERT_FALSE(HasFatalFailure());
  STATE_ContextSwitchSymbols.clear();
  if (fromScript) {
    ASSERT_EQ(handlers::Console(QStringLiteral("Project.SetOSPlugin (\"%1\")")
                                    .arg(QStringLiteral(ZELTA_SOURCE_DIR "/platform/plugins/zkernel.js")))
                  .result,
              0);
  } else {
    ASSERT_EQ(handlers::Console("OS.AddContextSwitchSymbol (\"ctx_switch_done\")").result, 0);
    ASSERT_EQ(STATE_ContextSwitchSymbols, QStringList{"ctx_switch_done"});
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
  handlers::WaitFor([] { return false; }, 300);  // kept: nothing more may be fed
  ASSERT_EQ(TL_GetReceivedTotal(), ITRACE_GetInstCountToBlockEnd(0) + 1);

  const U64 pc = GetDevice()->GetCurrentPC() & ~1ull;
  pos = tlfeed::Positions(pc);
  passes.clear();
  for (U64 p = 0; p < pos.size(); ++p)
    if (pos[p] == switchAddr) passes.push_back(p);
  ASSERT_GT(passes.size(), 3u);
  waiting = pos.size() - TL_GetTotal();
}

void TimelineWindowRtos::SwitchLinesAtEveryPass(bool fromScript) {
  // The code profile counts the same trace: shown (which makes it), with
  // the program's functions (the session opened its program past the main
  // window, so the window is told as File.Open would tell it).
  handlers::Console("Window.Show (\"Code Profile\")");
  CCodeProfileWindow* profile = CCodeProfileWindow::Existing();
  ASSERT_NE(profile, nullptr);
  ASSERT_TRUE(handlers::WaitFor([profile] { return profile->IsVisible(); }));
  profile->OnProgramFileOpened(QString::fromStdString(elf));
  RunRounds(fromScript, 10000);
  ASSERT_FALSE(HasFatalFailure());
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

  // Timeline.Reset answered Yes empties every recorded store, the code
  // profile's counts and the statistics of its program tree with them.
  const CCodeProfileItem& root = CCodeProfileDataModel::ProgramModel()->root;
  ASSERT_TRUE(handlers::WaitFor([&root] { return root.stats[CP_STATS_ALL].fetchCount > 0; }))
      << CPROF_GetTotalFetchCount() << " fetches counted";
  ASSERT_GT(CPROF_GetTotalFetchCount(), 0u);
  CMessageBox::ExecHook = [](CMessageBox* box) {
    box->buttonBox->button(QDialogButtonBox::Yes)->click();
  };
  ASSERT_EQ(handlers::Console("Timeline.Reset ()").result, 0);
  EXPECT_EQ(ITRACE_InstCount(), 0u);
  EXPECT_EQ(DSAMP_GetSampleCount(), 0u);
  EXPECT_EQ(POWER_GetSampleCount(), 0u);
  EXPECT_EQ(CPROF_GetTotalFetchCount(), 0u);
  EXPECT_EQ(root.stats[CP_STATS_ALL].fetchCount, 0u);
  EXPECT_EQ(root.stats[CP_STATS_ALL].coveredInsts, 0u);
  EXPECT_EQ(profile->RunTimeMs(), 0u);
  ASSERT_TRUE(handlers::WaitFor([] { return TL_GetReceivedTotal() == 0; }));
  STATE_ContextSwitchSymbols.clear();
}

TEST_F(TimelineWindowRtos, TaskSwitchLinesAtEveryPassOfTheSwitchLabel) { SwitchLinesAtEveryPass(false); }

TEST_F(TimelineWindowRtos, TaskSwitchLinesFromTheAwarenessScriptAlone) { SwitchLinesAtEveryPass(true); }

// Pixels of a colour in a rectangle of an image (clipped to it).
int CountColor(const QImage& img, const QRect& r, QRgb color) {
  int n = 0;
  const QRect in = r.intersected(img.rect());
  for (int y = in.top(); y <= in.bottom(); ++y)
    for (int x = in.left(); x <= in.right(); ++x)
      if (img.pixel(x, y) == color) ++n;
  return n;
}

// The whole block in view with the code pane alone: between neighbouring
// task switches the contexts lie in bands of two colours taking turns, and
// every SysTick handler of the trace is a box of the handler colour one row
// above the call it interrupted: the call it returns into, drawn in that
// call's own colour beneath it.
TEST_F(TimelineWindowRtos, ContextBandsAndSysTickBoxesAboveWhatTheyInterrupt) {
  // A tick every 500 cycles: several handlers within a round.
  RunRounds(false, 50000);
  ASSERT_FALSE(HasFatalFailure());
  timeline->ui.buttonShowData->setChecked(false);
  timeline->ui.buttonShowPower->setChecked(false);
  timeline->OnButtonShowPaneToggled();
  timeline->ui.comboBoxTimeScale->setCurrentIndex(TIME_SCALE_FIT_WIDTH);
  QApplication::processEvents();
  CTimelinePainter* painter = timeline->ui.timelinePainter;
  const QImage img = painter->grab().toImage();
  const QRect plot = painter->GetPlotRect().adjusted(0, 0, 0, -1);
  auto xOf = [painter](U64 position) { return painter->XOfTime(TL_PaintTimeOfPosition((double)position)); };

  // The bands: one colour per context, the neighbours' differ.
  const QRgb bands[2] = {qRgb(242, 248, 255), qRgb(248, 255, 255)};
  std::vector<int> colors;
  for (U64 i = 0; i + 1 < TL_GetTaskSwitchCount(); ++i) {
    const double x1 = xOf(TL_GetTaskSwitchPosition(i)), x2 = xOf(TL_GetTaskSwitchPosition(i + 1));
    if (x1 < plot.left() || x2 > plot.right() || x2 - x1 < 8) {
      colors.push_back(-1);
      continue;
    }
    const QRect inside(QPoint((int)x1 + 3, plot.top()), QPoint((int)x2 - 3, plot.bottom()));
    const int a = CountColor(img, inside, bands[0]), b = CountColor(img, inside, bands[1]);
    SCOPED_TRACE(testing::Message() << "context " << i << " at x " << x1 << " to " << x2);
    EXPECT_TRUE((a > 0) != (b > 0)) << a << " and " << b << " pixels of the two band colours";
    colors.push_back(a > 0 ? 0 : 1);
  }
  int compared = 0;
  for (size_t i = 1; i < colors.size(); ++i) {
    if (colors[i - 1] < 0 || colors[i] < 0) continue;
    EXPECT_NE(colors[i - 1], colors[i]) << "contexts " << i - 1 << " and " << i;
    ++compared;
  }
  EXPECT_GE(compared, 3);

  // The handlers: the engine's records against the trace, then their boxes.
  const U64 tick = Nm("SysTick_Handler") & ~1ull;
  const I32 tickFunc = TL_FindFunction(tick);
  ASSERT_GE(tickFunc, 0);
  ASSERT_TRUE(TL_IsExceptionHandler(tickFunc));
  const QRgb handlerFill = qRgb(255, 215, 121);
  int handlers = 0, drawn = 0;
  for (int row = 1; TL_GetLowestLevel() + row <= TL_GetHighestLevel(); ++row) {
    TL_CALL c;
    for (I64 i = 0; TL_GetCall((U8)row, i, &c) == 0; ++i) {
      if (c.function != tickFunc || c.start == 0) continue;
      ++handlers;
      SCOPED_TRACE(testing::Message() << "handler at " << c.start << " in row " << row);
      // The record below: the call the handler returns into, running on
      // after it, or starting there when the handler came in between a call
      // and the callee's first instruction.
      const I64 j = TL_FindCallAtOrBefore((U8)(TL_GetLowestLevel() + row - 1), c.end);
      TL_CALL below;
      ASSERT_EQ(TL_GetCall((U8)(row - 1), j, &below), 0);
      const bool covers = below.start < c.start && (below.end > c.end || c.end == TL_GetTotal());
      EXPECT_TRUE(covers || below.start == c.end) << below.start << " to " << below.end << " below " << c.start
                                                  << " to " << c.end;
      EXPECT_EQ(pos[c.start + waiting], tick);
      // Returning into the interrupted call, unless the handler tail-chains
      // into another one.
      const U64 back = c.end < TL_GetTotal() ? pos[c.end + waiting] : ~0ull;
      const I32 backFunc = TL_FindFunction(back);
      const bool chained = TL_IsExceptionHandler(backFunc) && TL_GetFunc(backFunc)->start == back;
      if (back != ~0ull && !chained) {
        EXPECT_EQ(backFunc, below.function) << "the interrupted function";
      }
      if (!covers) continue;
      const QRectF box = painter->CallBox(c), under = painter->CallBox(below);
      if (box.left() < plot.left() || box.right() > plot.right() || box.width() < 10) continue;
      ++drawn;
      EXPECT_NEAR(under.top(), box.bottom(), 0.5) << "the row right below";
      const QRect inner = box.toRect().normalized().adjusted(2, 2, -2, -2);
      EXPECT_GT(CountColor(img, inner, handlerFill), inner.width() * inner.height() / 3);
      // Below the handler: the interrupted call's fill, not the handler's.
      const QRect beneath(QPoint(inner.left(), (int)std::ceil(std::min(under.top(), under.bottom())) + 2),
                          QPoint(inner.right(), (int)std::floor(std::max(under.top(), under.bottom())) - 2));
      const QRgb fill = TL_IsExceptionHandler(below.function) ? handlerFill : GUI_GetBaseShade(2).rgb();
      if (fill != handlerFill) {
        EXPECT_EQ(CountColor(img, beneath, handlerFill), 0);
      }
      EXPECT_GT(CountColor(img, beneath, fill), beneath.width() * beneath.height() / 3);
    }
  }
  EXPECT_GE(handlers, 3);
  EXPECT_GE(drawn, 3);
  STATE_ContextSwitchSymbols.clear();
}

}  // namespace
