// codepane_engine_test.cpp: the code pane over the real engine: a small
// trace with a call, a return and an interrupt handler rebuilt by the
// engine, then every record found again by a hit test in the middle of its
// box, the handler drawn in its colour, and the next execution of a function
// found through the engine's rows.
#include <gtest/gtest.h>

#include <map>

#include "foundation/app/appvars.h"
#include "plot_env.h"
#include "ui/windows/timeline/tl_engine_internal.h"

namespace {

using plotenv::Window;

const U64 kPaneMain = 0x1000, kPaneA = 0x1100, kPaneIsr = 0x1300;

std::map<U64, std::pair<U32, U64>>& PaneInfos() {
  static std::map<U64, std::pair<U32, U64>> m;
  return m;
}

bool PaneInfoSource(U64 addr, U32* flags, U64* target) {
  auto it = PaneInfos().find(addr);
  *flags = it == PaneInfos().end() ? 0 : it->second.first;
  *target = it == PaneInfos().end() ? ~0ull : it->second.second;
  return true;
}

class CodePaneOnEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    PLOT_SetPointerSource(plotenv::_PointerFn, plotenv::_ButtonsFn);
    plotenv::Pointer() = QPoint(-10000, -10000);
    PlotHandlerBusy = false;
    PaneInfos().clear();
    TL_SetInstInfoSource(PaneInfoSource);
    TL_SetInstGeometry(2, 4);
    const TL_FUNC funcs[] = {{0, kPaneMain, kPaneMain + 0x100, 0}, {1, kPaneA, kPaneA + 0x100, 0},
                             {2, kPaneIsr, kPaneIsr + 0x100, 1}};
    TL_InitWithFunctions(funcs, 3, nullptr);
    TL_Reset();
    // main; a called and returning; main; the handler interrupting main
    // and returning into it; a called again; main to the end.
    const U32 BL = 0x2 | 0x8 | 0x10, RET = 0x2 | 0x20;
    auto run = [this](U64 at, int n) {
      for (int i = 0; i < n; ++i) trace.push_back(at + 2 * (U64)i);
    };
    run(kPaneMain, 20);
    PaneInfos()[kPaneMain + 40] = {BL, kPaneA};
    trace.push_back(kPaneMain + 40);
    run(kPaneA, 30);
    PaneInfos()[kPaneA + 60] = {RET, ~0ull};
    trace.push_back(kPaneA + 60);
    run(kPaneMain + 42, 20);
    run(kPaneIsr, 25);
    PaneInfos()[kPaneIsr + 50] = {RET, ~0ull};
    trace.push_back(kPaneIsr + 50);
    run(kPaneMain + 82, 10);
    PaneInfos()[kPaneMain + 102] = {BL, kPaneA};
    trace.push_back(kPaneMain + 102);
    run(kPaneA, 30);
    PaneInfos()[kPaneA + 60] = {RET, ~0ull};
    trace.push_back(kPaneA + 60);
    run(kPaneMain + 104, 20);
    const std::vector<U64> newestFirst(trace.rbegin(), trace.rend());
    TL_ProcessInstructions((U32)newestFirst.size(), newestFirst.data());
    plotenv::FillTrace(trace.size());
    APPVAR_Set(PREF_TIMELINE_TIME_ORIGIN, 0);
    TL_SNAPSHOT snap;
    TL_GetSnapshot(&snap);
    ASSERT_EQ(snap.total, trace.size());
    plotenv::Range() = plotenv::RANGE{-(I64)trace.size() * 1000, 0, 0,
                                      (double)snap.highestLevel - snap.lowestLevel + 1, 0};
  }
  void TearDown() override {
    TL_Free();
    TL_SetInstInfoSource(nullptr);
    TL_SetInstGeometry(0, 0);
    PLOT_SetPointerSource(nullptr, nullptr);
    ITRACE_Clear();
    APPVAR_ResetAll();
  }
  std::vector<U64> trace;  // oldest first
};

TEST_F(CodePaneOnEngine, EveryRecordIsFoundInTheMiddleOfItsBox) {
  Window w(true);
  plotenv::ShowFocused(w);
  w.SetScale(TIME_SCALE_FIT_WIDTH);
  w.Update();
  w.Handler()->ScrollTo(plotenv::Range().left, 0);
  w.Update();
  const QImage img = w.Grab();
  CTimelineInputHandler* h = w.Timeline();
  h->RefreshSnapshot();
  CTimelinePainter* painter = static_cast<CTimelinePainter*>(w.Painter());
  int records = 0, handlers = 0;
  for (int row = 0; TL_GetLowestLevel() + row <= TL_GetHighestLevel(); ++row) {
    for (I64 i = 0;; ++i) {
      TL_CALL c;
      if (TL_GetCall((U8)row, i, &c) != 0) break;
      ++records;
      SCOPED_TRACE(testing::Message() << "row " << row << " record " << i);
      const QRectF box = painter->CallBox(c);
      ASSERT_GT(box.width(), 3);
      const QPoint mid((int)box.center().x(), (int)box.center().y());
      TL_CALL hit;
      ASSERT_EQ(h->HitTest(mid, &hit), 0);
      EXPECT_TRUE(TL_SameCall(hit, c));
      if (c.function == 2) {
        ++handlers;
        EXPECT_EQ(img.pixel(mid.x(), (int)box.bottom() - 2), QColor(255, 215, 121).rgb());
      }
    }
  }
  EXPECT_EQ(handlers, 1);
  EXPECT_GE(records, 4);
  // The second call of a follows the first, found through the engine's rows.
  TL_CALL first, next;
  ASSERT_EQ(TL_GetCall(1, 0, &first), 0);
  ASSERT_EQ(first.function, 1);
  ASSERT_EQ(h->FindNextExecution(h->TimeOfPosition((double)TL_CallEnd(&first)), 1, &next), 0);
  EXPECT_EQ(next.function, 1);
  EXPECT_GT(TL_CallStart(&next), TL_CallEnd(&first));
  EXPECT_EQ(TL_CallEnd(&next) - TL_CallStart(&next), 31u);
}

}  // namespace
