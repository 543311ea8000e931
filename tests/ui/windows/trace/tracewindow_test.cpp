// tracewindow_test.cpp: the trace window with the store fed as the device's
// read completions feed it: the layout equals a fresh rebuild after reads,
// after reads that arrive while the layout is walked and after the window
// was hidden; failed reads end the reading; the timestamp log stays in
// whole records; empty-window and status texts; scroll-bar actions; no
// repaint while nothing changed.
#include <gtest/gtest.h>
#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <random>
#include <vector>

#include "foundation/app/appenv.h"
#include "device/device.h"
#include "foundation/app/appvars.h"
#include "trace/itrace.h"
#include "ui/widgets/style.h"
#include "ui/windows/trace/itview.h"
#include "fakeprogram.h"
#include "ui/windows/breakpoints/bpwindow.h"
#include "ui/windows/code/sidebar.h"
#include "ui/windows/trace/tracewindow.h"

namespace {

// A snapshot of the layout, copied out of the ITVIEW functions so that it outlives the next
// rebuild. The three vectors first, rows and funcs run in parallel, one entry per section.
struct Shape {
  std::vector<I64> first, rows;
  std::vector<ITVIEW_FUNC> funcs;
  I32 height;
  std::vector<std::string> blocks;
  // Blocks are left out of the comparison and serve only the failure text. Two layouts that differ
  // in their blocks but agree in sections and height count as equal.
  bool operator==(const Shape& o) const {
    return first == o.first && rows == o.rows && funcs == o.funcs && height == o.height;
  }
};

// GoogleTest prints both sides of a failed EXPECT_EQ through this operator. A section reads "[0+51
// f3]" for first row 0, 51 rows and function 3, and a block reads kind:rows/height.
std::ostream& operator<<(std::ostream& o, const Shape& s) {
  o << "height " << s.height << " blocks";
  for (const std::string& b : s.blocks) o << " " << b;
  o << " sections";
  for (size_t i = 0; i < s.first.size(); ++i) o << " [" << s.first[i] << "+" << s.rows[i] << " f" << s.funcs[i] << "]";
  return o;
}

Shape _Shape() {
  Shape s;
  for (I32 i = 0; i < ITVIEW_GetSectionCount(); ++i) {
    s.first.push_back(ITVIEW_GetSectionFirstInst(i));
    s.rows.push_back(ITVIEW_GetSectionInstCount(i));
    s.funcs.push_back(ITVIEW_GetSection(i)->func);
  }
  s.height = ITVIEW_GetContentHeight();
  for (I32 b = 0; b < ITVIEW_GetBlockCount(); ++b)
    s.blocks.push_back(std::to_string(ITVIEW_GetBlock(b)->kind) + ":" + std::to_string(ITVIEW_GetBlock(b)->instCount) +
                       "/" + std::to_string(ITVIEW_GetBlock(b)->height));
  return s;
}

class TraceWindow : public ::testing::Test {
 protected:
  // The store and the program are in place before the window exists. The wait matters because a
  // hidden window only stores its reads, and the tests look at the layout directly after a read.
  void SetUp() override {
    ITRACE_Init();
    ITRACE_SetLimit(1000000);
    fakeprog::pc = 0x200;
    ITVIEW_SetProgram(&fakeprog::program);
    window = new CInstTraceWindow(nullptr);
    QFont app = GUI_GetFont(FONT_APP), code = GUI_GetFont(FONT_ASM_CODE);
    window->SetFont(FONT_APP, app);
    window->SetFont(FONT_ASM_CODE, code);
    window->resize(500, 400);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QApplication::processEvents();
  }
  void TearDown() override {
    // The window goes first, while the program and the store behind its layout are still there.
    delete window;
    ITVIEW_SetProgram(nullptr);
    ITRACE_Clear();
    APPVAR_ResetAll();
  }
  // Plays the device's read completion. The number of addresses is the count read, so fewer
  // addresses than asked make a short read, such as 50 of 200000. The buffers live only until this
  // function returns.
  void Read(std::vector<U64> addrs, U32 asked, bool halted, I32 reason, std::vector<INST_TRACE_SAMPLE> samples = {}) {
    window->OnDeviceReadInstTraceDone(asked, addrs.size(), (U64)reason, halted ? 1 : 0, addrs.data(),
                                      samples.empty() ? nullptr : samples.data(), samples.size());
  }
  // About one address in eight jumps to an even address from 0 to 0x7E, and the others go on by 2.
  // Each test seeds its own generator with a constant, so a failure repeats with the same
  // addresses.
  std::vector<U64> Addresses(std::mt19937& rng, size_t n) {
    std::vector<U64> a(n);
    U64 cur = 0x40;
    for (size_t i = 0; i < n; ++i) {
      cur = rng() % 8 == 0 ? (rng() % 0x40) * 2 : cur + 2;
      a[i] = cur;
    }
    return a;
  }
  // Clears the window's layout and builds it again from the store, which keeps its instructions.
  // The live shape must be taken before this call, because the layout it describes is gone
  // afterwards.
  Shape Rebuilt() {
    window->Clear();
    window->ProcessTraceBuffer();
    return _Shape();
  }
  CInstTraceWindow* window = nullptr;
};

TEST_F(TraceWindow, AShortFirstReadOpensABlockWithAHeaderAsARebuildDoes) {
  std::mt19937 rng(2);
  Read(Addresses(rng, 50), 200000, true, 2);
  ASSERT_EQ(ITVIEW_GetBlockCount(), 1);
  EXPECT_EQ(ITVIEW_GetBlock(0)->kind, 2);
  const Shape live = _Shape();
  EXPECT_EQ(Rebuilt(), live);
}

TEST_F(TraceWindow, ReadsAfterHaltsEqualAFreshRebuild) {
  std::mt19937 rng(3);
  Read(Addresses(rng, 500), 500, true, 2);
  Read(Addresses(rng, 700), 700, false, 2);
  Read(Addresses(rng, 3), 200000, true, 6);  // a single step: short
  Read(Addresses(rng, 900), 900, true, 8);
  Read(Addresses(rng, 40), 200000, true, 4);  // a halt with little trace: short too
  Read(Addresses(rng, 4), 4, true, 2);
  // The extra row is the halt row. There is one in total, not one per halted read, although five
  // of the six reads report a halt.
  EXPECT_EQ((U64)ITVIEW_GetInstCount(), ITRACE_InstCount() + 1);
  const Shape live = _Shape();
  EXPECT_EQ(Rebuilt(), live);
  // The reads add up to 500 + 700 + 3 + 900 + 40 + 4 = 2147 instructions, and the halt row makes
  // 2148. Checking "2" and "148" separately leaves the thousands separator open.
  EXPECT_TRUE(window->GetStatusText().startsWith(QStringLiteral("Instruction trace: 2")));
  EXPECT_TRUE(window->GetStatusText().endsWith(QStringLiteral("148 instructions")));
}

TEST_F(TraceWindow, ReadsDuringAWalkAreStoredAndTheLayoutRebuiltOnce) {
  std::mt19937 rng(4);
  Read(Addresses(rng, 400), 200000, true, 2);
  // From here to EndLayoutWalk the layout must not move under the code that walks it. The two
  // reads go to the store and only mark the layout as stale.
  window->BeginLayoutWalk();
  Read(Addresses(rng, 300), 200000, true, 4);
  Read(Addresses(rng, 200), 200000, false, 4);
  EXPECT_TRUE(window->IsRebuildStale());
  EXPECT_EQ(ITVIEW_GetInstCount(), 401);  // the walk saw a layout that did not move
  window->EndLayoutWalk();
  EXPECT_FALSE(window->IsRebuildStale());
  // Ending the walk catches up with both reads: 400 + 300 + 200 stored instructions and the halt
  // row give 901 rows.
  EXPECT_EQ((U64)ITVIEW_GetInstCount(), ITRACE_InstCount() + 1);
  const Shape after = _Shape();
  EXPECT_EQ(Rebuilt(), after);
}

TEST_F(TraceWindow, AHiddenWindowStoresReadsAndRebuildsWhenShown) {
  std::mt19937 rng(5);
  Read(Addresses(rng, 100), 200000, true, 2);
  window->hide();
  QApplication::processEvents();
  Read(Addresses(rng, 250), 200000, true, 2);
  // The layout still has the 100 rows of the first read and the halt row, while the store already
  // holds 100 + 250. Showing the window brings it to 351.
  EXPECT_EQ(ITVIEW_GetInstCount(), 101);
  EXPECT_EQ(ITRACE_InstCount(), 350u);
  window->show();
  QApplication::processEvents();
  window->OnVisibilityChanged(true);  // as the dock tells it
  EXPECT_EQ(ITVIEW_GetInstCount(), 351);
}

TEST_F(TraceWindow, FailedAndEmptyReadsEndTheReadingAfterAHalt) {
  window->Update(0, 0);
  EXPECT_FALSE(window->IsUpdating());  // no trace running: nothing to wait for
  // The start completion is what makes Update begin to read. The same call before it left the
  // window idle.
  window->OnDeviceStartInstTraceDone();
  window->Update(0, 0);
  EXPECT_TRUE(window->IsUpdating());
  // Each failed read counts as an empty one, so three failures reach the count at which the table
  // below stops asking.
  for (int i = 0; i < 3; ++i) window->OnDeviceReadInstTraceFailed(200000);
  EXPECT_EQ(window->GetConsecutiveEmptyReads(), 3);
  struct Case {
    I64 empty;
    U64 newest, limit;
    bool wanted;
  } cases[] = {
      {0, 10, 5, true},   // the first read after a halt always
      {1, 10, 100, true}, {2, 10, 100, true}, {3, 10, 100, false},  // three empty reads in a row end it
      {1, 100, 100, false},                                          // the newest block reached the limit
  };
  // The first case has newest 10 beyond limit 5 and still wants a read, so an empty count of 0
  // outranks the limit. In the last case newest equals the limit, which already ends the reading.
  for (const Case& c : cases)
    EXPECT_EQ(CInstTraceWindow::WantsAnotherRead(c.empty, c.newest, c.limit), c.wanted)
        << c.empty << " " << c.newest << " " << c.limit;
  // Without a connected device the scheduler ends the updating at once.
  // The scheduler looks at the device at most every 5 ms: the update timer
  // calls it again until it has looked.
  window->OnUpdateTimerTimeout();
  // qWaitFor runs the event loop, which lets the update timer fire. The 5000 ms are an upper
  // bound, and the wait ends as soon as the updating does.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !window->IsUpdating(); }, 5000));
  // A read that brings instructions sets the count of empty reads back to 0.
  Read({0x10, 0x12}, 200000, true, 2);
  EXPECT_EQ(window->GetConsecutiveEmptyReads(), 0);
}

TEST_F(TraceWindow, EmptyWindowTextsFollowTheTraceSource) {
  struct Case {
    I64 source;
    const char* text;
    const char* button;
  } cases[] = {
      {0, "Instruction trace disabled", "Configure Trace"},
      {3, "Instruction trace disabled", "Configure Trace"},
      {1, "Instruction trace disabled\nConfigured trace source not supported", "Configure Trace"},
      {2, "Instruction trace disabled\nConfigured trace source not supported", "Configure Trace"},
  };
  // The fixture creates no device. Sources 1 and 2 then add the second line of text, while 0 and 3
  // show only the first.
  for (const Case& c : cases) {
    APPVAR_Set(VAR_TRACE_SOURCE, c.source);
    EXPECT_EQ(window->GetEmptyWindowText(DEBUG_STATES(0)), QString::fromLatin1(c.text)) << c.source;
    EXPECT_EQ(window->GetEmptyWindowButtonText(DEBUG_STATES(0)), QString::fromLatin1(c.button)) << c.source;
    EXPECT_TRUE(window->IsEmpty());
  }
  EXPECT_EQ(window->GetStatusText(), QStringLiteral("Instruction trace: 0 instructions"));
}

TEST_F(TraceWindow, ReversedScrollBarActions) {
  std::mt19937 rng(6);
  Read(Addresses(rng, 3000), 200000, true, 2);
  QScrollBar* bar = window->VerticalBar();
  // Starting at 500, a page in either direction must not hit an end of the range, or the clamped
  // value would hide a wrong step. The window is 400 high, so a range above 1000 leaves room.
  ASSERT_GT(bar->maximum(), 1000);
  // The two single steps differ in size: Add moves down by a line height and Sub moves up by the
  // height of a header row.
  const int L = window->LineHeight();
  const int f = ITVIEW_HeaderRowHeight();
  struct Case {
    QAbstractSlider::SliderAction action;
    int from;
    int to;  // -1: the maximum
  } cases[] = {
      {QAbstractSlider::SliderSingleStepAdd, 500, 500 - L},
      {QAbstractSlider::SliderSingleStepSub, 500, 500 + f},
      {QAbstractSlider::SliderPageStepAdd, 500, 500 - bar->pageStep()},
      {QAbstractSlider::SliderPageStepSub, 500, 500 + bar->pageStep()},
      {QAbstractSlider::SliderToMinimum, 500, -1},
      {QAbstractSlider::SliderToMaximum, 500, 0},
  };
  for (const Case& c : cases) {
    // Each action starts from the same position, so the cases do not depend on their order.
    bar->setValue(c.from);
    // triggerAction moves the slider position, emits actionTriggered and only then takes over the
    // value. A handler can therefore still change the position, which is where a direction can be
    // reversed.
    bar->triggerAction(c.action);
    EXPECT_EQ(bar->value(), c.to < 0 ? bar->maximum() : c.to) << c.action;
  }
}

TEST_F(TraceWindow, PaintsOnlyWhenSomethingChanged) {
  std::mt19937 rng(7);
  Read(Addresses(rng, 3000), 3000, true, 2);
  const QImage first = window->Canvas()->grab().toImage();
  EXPECT_FALSE(first.isNull());
  // Called for its effect: NeedsRepaint takes note of the current state, so a later call answers
  // true only if something changed since. The loop below needs this starting point.
  window->NeedsRepaint();
  for (int i = 0; i < 20; ++i) {
    window->OnUpdateTimerTimeout();  // the 5 ms scheduler while nothing changes
    EXPECT_FALSE(window->NeedsRepaint()) << "tick " << i;
  }
  window->resize(520, 420);
  QApplication::processEvents();
  window->Canvas()->resize(480, 390);
  // The first call reports the new size and uses it up, so the second one is false.
  EXPECT_TRUE(window->NeedsRepaint());
  EXPECT_FALSE(window->NeedsRepaint());
  window->SelectItem(TRIPLE{0, 0, 0});  // a cursor move repaints through the same check
  window->SelectItem(TRIPLE{0, 0, 0});
  EXPECT_FALSE(window->NeedsRepaint());
}

TEST_F(TraceWindow, TimestampLogIsCutToWholeRecords) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("stamps.bin"));
  // The log file name is taken when the window is constructed, so the fixture's window is replaced
  // by one built while the option is set. The option can be cleared right afterwards.
  delete window;
  APP_CmdLineOptions.timestampLogFile = path;
  window = new CInstTraceWindow(nullptr);
  window->show();
  APP_CmdLineOptions.timestampLogFile.clear();
  {
    // Fill the log past its size limit as a long session would.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Append));
    // A chunk is 100000 records of 12 bytes. The loop stops after 14 chunks at 16800000 bytes,
    // since 13 chunks make only 15600000. Closing the file at the end of the block flushes it
    // before the window writes.
    const QByteArray chunk(12 * 100000, 'x');
    while (f.size() <= 16000000) f.write(chunk);
  }
  // Index 0 is the newest instruction, so the timestamps fall as the index rises.
  std::vector<INST_TRACE_SAMPLE> samples = {{500, 0, 0}, {400, 1, 0}, {300, 2, 0}};
  Read({0x10, 0x12, 0x14}, 200000, true, 2, samples);
  QFile f(path);
  // The old content is cut to 15996 bytes, which is 1333 whole records. A cut at 16000 would split
  // a record and shift all that follow. The three samples then add 36 bytes.
  EXPECT_EQ(f.size(), 15996 + 3 * 12);
  EXPECT_EQ(f.size() % 12, 0);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // The first new record starts right after the kept bytes. It holds the read index at offset 0
  // and the timestamp at offset 4, the reverse of the order in the sample.
  f.seek(15996);
  const QByteArray rec = f.read(12);
  EXPECT_EQ((U8)rec[0], 0u);    // read index 0
  EXPECT_EQ((U8)rec[4], 0xF4);  // timestamp 500 = 0x1F4, little-endian
  EXPECT_EQ((U8)rec[5], 0x01);
}

TEST_F(TraceWindow, BreakpointAndTracepointMarkersStandBeforeTheRowText) {
  CDevice* device = new CDevice(false);
  CBreakpointWindow* bpw = CBreakpointWindow::Instance();
  device->BpListInsert(0x44, BP_STATE_ON, BP_TYPE_ANY);
  device->BpListInsert(0x46, BP_STATE_DISABLED, BP_TYPE_ANY);
  device->TpListInsert(TP{0, 0x48, 1, 1, -1, 0, 0, 0});  // a start tracepoint, on
  device->TpListInsert(TP{1, 0x4A, 2, 1, -1, 0, 0, 0});  // a stop tracepoint, disabled
  bpw->Refresh();
  // Each address occurs once, and 0x4C and 0x42 carry no marker. They show that marks do not
  // spread to neighbouring rows.
  Read({0x4C, 0x4A, 0x48, 0x46, 0x44, 0x42, 0x40}, 200000, true, 2);
  window->SelectItem(TRIPLE{0, 0, 0});  // keeps the cursor off the rows looked at
  const QImage shot = window->Canvas()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  CSideBar* bar = window->MarkerIcons();
  // The icon geometry follows from the line height. With L = 18, twoThirds is 12, the icon starts
  // (18 - 12 + 1) / 2 = 3 pixels below the top of the row, and the compared square has a side of
  // 13.
  const int L = window->LineHeight(), twoThirds = (int)(2 * L / 3.0);
  struct Case {
    U64 addr;
    int icon, overlay;  // side-bar codes: 1 set, 2 disabled, 5/6 tracepoint, 12/13 start/stop
  } cases[] = {{0x44, 1, 0}, {0x46, 2, 0}, {0x48, 5, 12}, {0x4A, 6, 13}, {0x42, 0, 0}, {0x4C, 0, 0}};
  for (const Case& c : cases) {
    // Both stay -1 if the address is not found, and the assertion after the search stops the test
    // before they are used as indexes. Row 0 is skipped because it is the halt row.
    I32 sec = -1, row = -1;
    for (I32 s = 0; s < ITVIEW_GetSectionCount(); ++s)
      for (I32 r = 0; r < ITVIEW_GetSectionInstCount(s); ++r)
        if (ITVIEW_GetSectionFirstInst(s) + r > 0 && ITVIEW_GetInstAddr(ITVIEW_GetSectionFirstInst(s) + r) == c.addr) {
          sec = s;
          row = r;
        }
    ASSERT_GE(row, 0) << std::hex << c.addr;
    int icon = -1, overlay = -1;
    window->GetMarkerIcons(c.addr, &icon, &overlay);
    EXPECT_EQ(icon, c.icon) << std::hex << c.addr;
    EXPECT_EQ(overlay, c.overlay) << std::hex << c.addr;
    // Two blanks stand for the icon in the row's text.
    EXPECT_EQ(window->GetRowText(TRIPLE{sec, row, 0}).startsWith(QStringLiteral("  ")), c.icon != 0) << std::hex << c.addr;
    const QRect rr = window->GetRowRect(sec, row);
    // A row with an overlay has its icon one pixel higher.
    const int x = rr.left() + 3, y = rr.top() + (L - twoThirds + 1) / 2 - (c.overlay ? 1 : 0);
    const int side = L - 5;
    if (!c.icon) continue;  // the row's text starts there
    ASSERT_FALSE(bar->GetScaledIcon(c.icon).isNull()) << c.icon;
    QImage want(side, side, QImage::Format_RGB32);
    // The expected picture starts from the plain background. This is why the cursor was moved to
    // row 0, as a highlighted row would not match.
    want.fill(GUI_GetBaseColor());
    {
      // The inner block ends the painter before the image is compared, since a QImage should not
      // be read while a painter is active on it.
      QPainter p(&want);
      p.drawPixmap(0, 0, bar->GetScaledIcon(c.icon));
      if (c.overlay) p.drawPixmap(L / 6, twoThirds / 5 + 1, bar->GetScaledIcon(c.overlay));
    }
    EXPECT_EQ(shot.copy(x, y, side, side), want) << std::hex << c.addr;
    // Guards the comparison above: if the icon drew nothing, both pictures would be plain
    // background and match.
    EXPECT_NE(want.pixel(side / 2, side / 2), GUI_GetBaseColor().rgb()) << std::hex << c.addr;
  }
  // The breakpoint window goes before the device whose breakpoints it was refreshed from.
  delete bpw;
  delete device;
}

}  // namespace
