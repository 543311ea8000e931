// sidebar_test.cpp: the editor side bar: icon sizes, widths by the counts of
// the rows in view, row data, presses, the execution-profile tool tip, and
// two side bars that both follow the profile while trace runs.
#include <optional>
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include "foundation/app/appvars.h"
#include "ui/widgets/tooltip.h"
#include "ui/windows/code/code_hooks.h"
#include "ui/windows/code/sidebar.h"
#include "common/services_guard.h"

namespace {

// A code profile with counts the tests choose.
struct PROFILE_FAKE {
  // Static, because the functions below are handed over without an object. The values outlive a
  // test, so SetUp zeroes them.
  static inline U64 total = 0;
  static inline U64 fetch = 0;
  static inline U64 skip = 0;
  static U64 Total() { return total; }
  static U64 Fetch(U64) { return fetch; }
  static U64 Skip(U64) { return skip; }
  // The addresses are ignored: a range reports the same count as a single instruction, however
  // many rows are in view.
  static U64 RangeFetch(U64, U64) { return fetch; }
  static U64 RangeSkip(U64, U64) { return skip; }
};

CODE_SERVICES MakeProfile() {
  CODE_SERVICES s{};
  s.totalFetchCount = PROFILE_FAKE::Total;
  s.fetchCount = PROFILE_FAKE::Fetch;
  s.skipCount = PROFILE_FAKE::Skip;
  s.rangeFetchCount = PROFILE_FAKE::RangeFetch;
  s.rangeSkipCount = PROFILE_FAKE::RangeSkip;
  return s;
}
const CODE_SERVICES kProfile = MakeProfile();

struct SideBarTest : ::testing::Test {
  QWidget host;
  CSideBar* bar = nullptr;
  void SetUp() override {
    // Installed before the bar is created and held until TearDown, so the bar meets only the fake
    // counts.
    services.emplace(CODE_SetServices, CODE_GetServices, kProfile);
    PROFILE_FAKE::total = PROFILE_FAKE::fetch = PROFILE_FAKE::skip = 0;
    APPVAR_Set(PREF_HEX_BLOCK_SEPARATOR, 0);
    bar = new CSideBar(&host);
    // With 16 pixels a row, the height of 160 set below holds ten rows.
    bar->rowHeight = 16;
    bar->resize(40, 160);
  }
  void TearDown() override { services.reset(); }
  std::optional<TEST_ServicesGuard<CODE_SERVICES>> services;
};

TEST_F(SideBarTest, IconSizesFollowTheRequestedSizeByClass) {
  // n is the requested size; bp, tp and badge are the widths expected for the three groups of
  // codes below. A request of 14 gives 12, 14 and 14.
  struct Case {
    int n, bp, tp, badge;
  } cases[] = {{10, 10, 11, 12}, {14, 12, 14, 14}, {20, 20, 20, 20}};
  for (const Case& c : cases) {
    bar->SetIconSize(c.n);
    for (int code : {1, 2, 3, 4, 9, 10, 11}) EXPECT_EQ(bar->GetScaledIcon(code).width(), c.bp) << c.n << " " << code;
    for (int code : {5, 6, 7, 8}) EXPECT_EQ(bar->GetScaledIcon(code).width(), c.tp) << c.n << " " << code;
    for (int code : {12, 13}) EXPECT_EQ(bar->GetScaledIcon(code).width(), c.badge) << c.n << " " << code;
  }
}

TEST_F(SideBarTest, WidthTakesTheWidestCountInView) {
  bar->SetCountersVisible(true);
  bar->SetRowAddrRanges({0, 1}, {0x100, 0x104}, {0x100, 0x104});
  const int dw = bar->GetDigitWidth();
  ASSERT_GT(dw, 0);
  const int icons = 16 + 1;
  struct Case {
    U64 fetch;
    int digits;
  } cases[] = {{1234567, 7}, {0, 1}, {1000000000000000000ull, 17}, {~0ull / 2, 17}};
  for (const Case& c : cases) {
    // The count changes after the ranges were set, so CalcWidth must read it afresh.
    PROFILE_FAKE::fetch = c.fetch;
    EXPECT_EQ(bar->CalcWidth(), icons + c.digits * dw + (dw / 2) * ((c.digits - 1) / 3 + 2)) << c.fetch;
  }
  bar->SetCountersVisible(false);
  EXPECT_EQ(bar->CalcWidth(), icons);
  bar->SetIconsVisible(false);
  EXPECT_EQ(bar->CalcWidth(), 0);
}

TEST_F(SideBarTest, RowDataAndClear) {
  // One instruction (size 0) alone covers nothing.
  bar->SetRowAddrRanges({0}, {0x200}, {0x200});
  EXPECT_EQ(bar->GetCoveredExtent(), 0u);
  // Row 1, with start ~0, is left out, so two ranges remain. They run from the lowest start 0x200
  // to the highest end 0x20C, an extent of 0xC.
  bar->SetRowAddrRanges({0, 1, 2}, {0x208, ~0ull, 0x200}, {0x20C, 0, 0x204});
  EXPECT_EQ(bar->GetRowRanges().size(), 2);
  EXPECT_EQ(bar->GetCoveredStart(), 0x200u);
  EXPECT_EQ(bar->GetCoveredExtent(), 0xCu);
  // Lists of different lengths change nothing and leave the codes empty.
  bar->SetRowAddrRanges({0}, {1, 2}, {3});
  EXPECT_EQ(bar->GetRowRanges().size(), 2);
  bar->SetRowIcons({0, 3}, {1, 5}, {11, 12});
  EXPECT_EQ(bar->GetMarkerCode(0), 1);
  EXPECT_EQ(bar->GetExecCode(3), 12);
  bar->Clear();
  EXPECT_EQ(bar->GetMarkerCode(0), 0);
  EXPECT_EQ(bar->GetExecCode(0), 11) << "the PC arrow stays until the next SetRowIcons";
  EXPECT_TRUE(bar->GetRowRanges().isEmpty());
  // Two marker codes for one row: the mismatch also drops exec code 11, which outlived Clear.
  bar->SetRowIcons({0}, {1, 2}, {0});
  EXPECT_EQ(bar->GetMarkerCode(0), 0);
  EXPECT_EQ(bar->GetExecCode(0), 0);
}

TEST_F(SideBarTest, PressReportsRowAndButton) {
  // The signature is matched as text, so it must agree with the signal's declaration.
  QSignalSpy spy(bar, SIGNAL(MouseClicked(int,int)));
  // y = 35 lies in row 2, as 35 / 16 = 2. The button arrives as its Qt value, left 1 and right 2.
  QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, QPoint(5, 35));
  QTest::mousePress(bar, Qt::RightButton, Qt::NoModifier, QPoint(5, 0));
  ASSERT_EQ(spy.count(), 2);
  EXPECT_EQ(spy[0][0].toInt(), 2);
  EXPECT_EQ(spy[0][1].toInt(), 1);
  EXPECT_EQ(spy[1][0].toInt(), 0);
  EXPECT_EQ(spy[1][1].toInt(), 2);
}

TEST_F(SideBarTest, ProfileToolTipHeadingsAndZeroCounts) {
  host.show();
  CToolTip* tip = CToolTip::Instance();
  PROFILE_FAKE::total = 100;
  bar->SetRowAddrRanges({0}, {0x8000}, {0x8000});
  bar->ShowProfileToolTip(QPoint(3, 3));
  EXPECT_EQ(tip->title, QString("Execution Profile for\n 00008000"));
  // With nothing fetched the shares read 0.0% instead of dividing by zero.
  EXPECT_EQ(tip->values, (QStringList{"0", "0 (0.0%)", "0 (0.0%)", "0.0%"}));
  EXPECT_EQ(tip->names, (QStringList{"Fetched", "Executed", "Not-Executed", "Load"}));
  PROFILE_FAKE::fetch = 40;
  PROFILE_FAKE::skip = 10;
  bar->ShowProfileToolTip(QPoint(3, 3));
  // Executed is 40 - 10 = 30. Both shares are of the 40 fetched, while the load is 40 of the total
  // 100.
  EXPECT_EQ(tip->values, (QStringList{"40", "30 (75.0%)", "10 (25.0%)", "40.0%"}));
  // The tool tip is one shared instance, so its content would otherwise stay for later tests.
  tip->Clear();
}

TEST_F(SideBarTest, TwoSideBarsBothFollowTheProfileWhileTraceRuns) {
  CSideBar* other = new CSideBar(&host);
  other->rowHeight = 16;
  bar->OnDeviceStartInstTraceDone();
  other->OnDeviceStartInstTraceDone();
  EXPECT_TRUE(bar->IsUpdateTimerRunning());
  for (U64 total : {10ull, 20ull, 30ull}) {
    PROFILE_FAKE::total = total;
    // Called by hand, so the test waits for no timer. Each bar must remember the last total
    // itself: with a shared one, the first bar would use up the change and the second would not
    // repaint.
    bar->OnUpdateTimerTimeout();
    other->OnUpdateTimerTimeout();
  }
  EXPECT_EQ(bar->GetRepaintCount(), 3);
  EXPECT_EQ(other->GetRepaintCount(), 3);
  bar->OnUpdateTimerTimeout();
  EXPECT_EQ(bar->GetRepaintCount(), 3) << "an unchanged total repaints nothing";
  bar->OnDeviceStopInstTraceDone();
  EXPECT_FALSE(bar->IsUpdateTimerRunning());
}

}  // namespace
