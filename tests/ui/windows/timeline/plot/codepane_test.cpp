// codepane_test.cpp: the code pane over hand-built call records in a small
// test window: boxes, handler boxes, outlines, task switches and the pane
// while the target runs by grab; clicks selecting calls (source location
// against addr2line), the searches for executions, the go-to actions and
// the tool tip lines.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTimer>

#include "common/shell.h"
#include "device/device.h"
#include "foundation/app/appvars.h"
#include "plot_env.h"
#include "foundation/text/numformat.h"
#include "proginfo/proginfo.h"
#include "ui/widgets/tooltip.h"
#include <cmath>

namespace {

using plotenv::CallFixture;
using plotenv::Window;

// 1,000 positions at 1 GHz: position p runs at -(1000 - p) ns.
const U64 kCodeT = 1000;

// Holds one small call tree that the tests share. Its lowest level, 127, is row 0, so 128 is row 1
// and 129 is row 2, and Call(1, 0) is the leaf from 100 to 400. A record runs from its start up to
// but not including its end.
class CodePane : public ::testing::Test {
 protected:
  void SetUp() override {
    PLOT_SetPointerSource(plotenv::_PointerFn, plotenv::_ButtonsFn);
    // Far outside the window, so that no hover drawing gets into the grabbed pictures.
    plotenv::Pointer() = QPoint(-10000, -10000);
    plotenv::Buttons() = Qt::NoButton;
    PlotHandlerBusy = false;
    plotenv::FillTrace(kCodeT);
    APPVAR_Set(PREF_TIMELINE_TIME_ORIGIN, 0);
    // Position 0 lies at -1,000 ns, which is -1,000,000 in the picoseconds used here; the 3 is one
    // unit for each of the levels 127 to 129.
    plotenv::Range() = plotenv::RANGE{-(I64)kCodeT * 1000, 0, 0, 3, 0};
    fixture = new CallFixture();
    main = fixture->AddFunc(0x1b0, 0x320);          // demo_init: a source line
    leaf = fixture->AddFunc(0x90000000, 0x90000100);  // outside the program: no line
    handler = fixture->AddFunc(0xa08, 0xa10, true);
    fixture->Add(127, main, 0, 1000);
    fixture->Add(128, leaf, 100, 400);
    fixture->Add(128, handler, 500, 700);
    fixture->Add(128, TL_FUNC_UNKNOWN, 800, 900);
    // Row 2 nests two more runs of leaf inside the first one, so the searches can tell nested
    // executions from later ones and the tool tip has callees to count.
    fixture->Add(129, leaf, 150, 200);
    fixture->Add(129, leaf, 250, 330);
    fixture->Add(129, handler, 550, 560);
  }
  void TearDown() override {
    delete fixture;
    // The pointer source, the trace and the settings outlive the fixture, so each is put back for
    // the next test.
    PLOT_SetPointerSource(nullptr, nullptr);
    ITRACE_Clear();
    APPVAR_ResetAll();
  }
  // A focused window at Fit Width over the fixture.
  void Open(Window& w) {
    // Finished here and not in SetUp, so a test can still add calls and task switches; they must
    // be added before Open.
    fixture->Finish(kCodeT);
    plotenv::ShowFocused(w);
    w.SetScale(TIME_SCALE_FIT_WIDTH);
    w.Update();
    w.Handler()->ScrollTo(plotenv::Range().left, 0);
    w.Update();
  }
  // Row and index count from 0, the index along the row in order of time. EXPECT stands here
  // because ASSERT cannot be used in a function that returns a value; a failed lookup is reported
  // and the record is still returned.
  TL_CALL Call(U8 row, I64 index) {
    TL_CALL c{};
    EXPECT_EQ(TL_CallSource().getCall(row, index, &c), 0);
    return c;
  }
  // The box as the pane draws it: each edge on the pixel it falls in.
  QRect Box(Window& w, U8 row, I64 index) {
    // Floor and not a plain cast: a box edge at -0.5 belongs to pixel -1, while a cast would give
    // 0. A QRect made from two points includes both, so right() and bottom() are the pixels
    // holding those edges.
    const QRectF b = static_cast<CTimelinePainter*>(w.Painter())->CallBox(Call(row, index));
    return QRect(QPoint((int)std::floor(b.left()), (int)std::floor(b.top())),
                 QPoint((int)std::floor(b.right()), (int)std::floor(b.bottom())));
  }
  static QRgb Rgb(int r, int g, int b) { return QColor(r, g, b).rgb(); }
  CallFixture* fixture = nullptr;
  I32 main = 0, leaf = 0, handler = 0;
};

TEST_F(CodePane, BoxesHandlersOutlinesAndTaskSwitchesByGrab) {
  // Two switches are needed, since a single one draws no contexts, as the next test checks.
  fixture->AddSwitch(300);
  fixture->AddSwitch(600);
  Window w(true);
  Open(w);
  const QImage img = w.Grab();
  const QRect normal = Box(w, 1, 0), exc = Box(w, 1, 1);
  ASSERT_GT(normal.width(), 100);
  // A plain call: base shade 2 inside, its outline in (40, 40, 40).
  EXPECT_EQ(img.pixel(normal.left() + 3, normal.bottom() - 2), GUI_GetBaseShade(2).rgb());
  EXPECT_EQ(img.pixel(normal.left(), normal.center().y()), Rgb(40, 40, 40));
  // A handler: its own colour, rounded corners.
  EXPECT_EQ(img.pixel(exc.left() + 4, exc.center().y()), Rgb(255, 215, 121));
  // One pixel in from the corner is not yet the fill, and the corner itself is not the outline: a
  // square box would fail one or the other.
  EXPECT_NE(img.pixel(exc.left() + 1, exc.top() + 1), Rgb(255, 215, 121));
  EXPECT_NE(img.pixel(exc.left(), exc.top()), Rgb(40, 40, 40));
  // Two task switches: a yellow line each, above the rows, and a label.
  const QVector<I32> xs = TimelinePaintState.taskSwitchX;
  // taskSwitchX is filled by painting, so it is read after the grab; the loop below would pass
  // unnoticed on an empty list.
  ASSERT_EQ(xs.size(), 2);
  for (const I32 x : xs) {
    SCOPED_TRACE(x);
    const int y = normal.top() - 40;
    EXPECT_EQ(img.pixel(x, y), Rgb(255, 244, 0));
    // The line has a slightly darker edge on the pixel to its left.
    EXPECT_EQ(img.pixel(x - 1, y), QColor(255, 244, 0).darker(105).rgb());
    int white = 0;
    // Looks for the label in a block of 61 by 20 pixels around the line, from row 6 down; more
    // than 100 of its 1,220 pixels must be pure white.
    for (int dy = 0; dy < 20; ++dy)
      for (int dx = -30; dx <= 30; ++dx)
        if (img.pixel(x + dx, 6 + dy) == qRgb(255, 255, 255)) ++white;
    EXPECT_GT(white, 100);
  }
  EXPECT_GT(TimelinePaintState.lastTaskLabelWidth, 0);
}

TEST_F(CodePane, OneTaskSwitchDrawsNoContexts) {
  fixture->AddSwitch(300);
  Window w(true);
  Open(w);
  // The list is only brought up to date by a paint, so the grab has to come before the check.
  w.Grab();
  EXPECT_TRUE(TimelinePaintState.taskSwitchX.isEmpty());
}

TEST_F(CodePane, WhileTheTargetRunsOnlyTheGridIsDrawn) {
  Window w(true);
  Open(w);
  CDevice device(false);
  device.SetConnectedForTest(true);
  // Connected and not halted is what counts as running here; without this the test would prove
  // nothing.
  ASSERT_FALSE(device.IsHalted());
  const QImage img = w.Grab();
  // The same three colours that the test of the boxes finds in a halted picture, so none of them
  // anywhere means no box was drawn.
  const QRgb shade = GUI_GetBaseShade(2).rgb(), outline = Rgb(40, 40, 40), exc = Rgb(255, 215, 121);
  int boxes = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QRgb p = img.pixel(x, y);
      if (p == shade || p == outline || p == exc) ++boxes;
    }
  EXPECT_EQ(boxes, 0);
  device.SetConnectedForTest(false);
}

TEST_F(CodePane, UnknownCodeIsNamedAndDrawn) {
  Window w(true);
  Open(w);
  EXPECT_EQ(TL_FuncName(TL_FUNC_UNKNOWN, true), QStringLiteral("<unknown>"));
  // All bits set stands for no address; a click on empty space reports the same value.
  EXPECT_EQ(TL_FuncAddr(TL_FUNC_UNKNOWN), ~0ull);
  const QImage img = w.Grab();
  const QRect unknown = Box(w, 1, 2);
  EXPECT_EQ(img.pixel(unknown.left() + 3, unknown.bottom() - 2), GUI_GetBaseShade(2).rgb());
}

TEST_F(CodePane, ClicksSelectCallsAndTheSourceFollows) {
  const QString elf = QStringLiteral(ZELTA_FIRMWARE_DIR "/demo_cm3_O0_dw5.elf");
  // The program must be loaded for main's address, 0x1b0, to have a source line; leaf at
  // 0x90000000 lies outside it and has none even then.
  ASSERT_EQ(ELF_Open(elf), 0);
  Window w(true);
  Open(w);
  CTimelineInputHandler* h = w.Timeline();
  QSignalSpy inst(h, &CTimelineInputHandler::InstSelected);
  // The signal is overloaded, so the form with two arguments is picked by name.
  QSignalSpy src(h, QOverload<CSrcLoc, int>::of(&CTimelineInputHandler::SrcLocSelected));
  // Sets the polled pointer and buttons before each event so that both tell the same story. The
  // release carries no button, since Qt reports the buttons still held after the event.
  auto click = [&](QPoint p) {
    plotenv::Pointer() = w.Global(p.x(), p.y());
    plotenv::Buttons() = Qt::LeftButton;
    QMouseEvent press(QEvent::MouseButtonPress, p, plotenv::Pointer(), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    plotenv::Send(w, press);
    plotenv::Buttons() = Qt::NoButton;
    QMouseEvent release(QEvent::MouseButtonRelease, p, plotenv::Pointer(), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    plotenv::Send(w, release);
  };
  // The function's first line, as addr2line gives it.
  const std::string line = testcommon::Shell("arm-none-eabi-addr2line -e " + elf.toStdString() + " 0x1b0");
  // The output has the form path:line, so the last colon is the one that counts. Without any
  // colon, npos + 1 would wrap to 0 and the whole text would be parsed as a number.
  const size_t colon = line.rfind(':');
  ASSERT_NE(colon, std::string::npos);
  const U32 expectedLine = (U32)std::stoul(line.substr(colon + 1));
  // Only the file name is compared, as the directories may be written differently.
  const QString expectedFile = QString::fromStdString(line.substr(0, colon)).section(QLatin1Char('/'), -1);
  struct Case {
    const char* name;
    U8 row;
    I64 index;    // -1: empty space
    int sources;  // SrcLocSelected emitted
    int insts;    // InstSelected emitted
    U64 addr;     // its address
  };
  // A click gives at most one signal: the source location where there is one, otherwise the
  // address. Unknown code gives neither but is still selected; empty space reports ~0 and clears
  // the selection.
  const Case cases[] = {
      {"a function with a source line", 0, 0, 1, 0, 0},
      {"a function without one", 1, 0, 0, 1, 0x90000000},
      {"unknown code", 1, 2, 0, 0, 0},
      {"empty space", 3, -1, 0, 1, ~0ull},
  };
  for (const Case& c : cases) {
    // The spies keep collecting over the cases, so they are emptied before each click.
    SCOPED_TRACE(c.name);
    inst.clear();
    src.clear();
    QPoint at;
    if (c.index >= 0) {
      const QRect box = Box(w, c.row, c.index);
      at = QPoint(box.left() + 5, box.center().y());
    } else {
      at = QPoint(w.Painter()->width() / 2, 10);
    }
    click(at);
    // ASSERT, because the checks below take the first entry of each list.
    ASSERT_EQ(src.size(), c.sources);
    ASSERT_EQ(inst.size(), c.insts);
    if (c.sources) {
      const CSrcLoc l = src.at(0).at(0).value<CSrcLoc>();
      EXPECT_EQ(l.line, expectedLine);
      EXPECT_TRUE(ELF_GetFilePath(l.fileNo).endsWith(expectedFile)) << ELF_GetFilePath(l.fileNo).toStdString();
      EXPECT_EQ(src.at(0).at(1).toInt(), 0);
    }
    if (c.insts) {
      EXPECT_EQ(inst.at(0).at(0).value<U64>(), c.addr);
    }
    if (c.index >= 0) {
      EXPECT_TRUE(TL_SameCall(h->SelectedCall, Call(c.row, c.index)));
    } else {
      EXPECT_FALSE(TL_HasCall(&h->SelectedCall));
    }
  }
  ELF_Close();
}

TEST_F(CodePane, NextAndPreviousExecution) {
  Window w(true);
  Open(w);
  CTimelineInputHandler* h = w.Timeline();
  h->RefreshSnapshot();
  // Turns an instruction's position into a time, the unit the searches take; a half, as in 250.5,
  // is the middle of instruction 250.
  auto timeOf = [&](double position) { return h->TimeOfPosition(position); };
  struct Case {
    const char* name;
    bool next;
    double position;
    I32 function;
    I32 found;  // -1: none
    U8 row;
    U64 start;
  };
  // A search goes by start and leaves out a call starting exactly at the given time. From 100 the
  // next leaf is the one at 150, not the one at 100; from 250 the previous is 150, as it starts
  // later than 100. From 900 the nested handler at 550 wins over its caller at 500.
  const Case cases[] = {
      {"next leaf after the first: one row deeper", true, 100, leaf, 0, 2, 150},
      {"next leaf after that", true, 150, leaf, 0, 2, 250},
      {"no later leaf", true, 330, leaf, -1, 0, 0},
      {"previous leaf before the third", false, 250, leaf, 0, 2, 150},
      {"previous handler", false, 900, handler, 0, 2, 550},
      {"no earlier leaf", false, 100, leaf, -1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TL_CALL out{};
    const I32 r = c.next ? h->FindNextExecution(timeOf(c.position), c.function, &out)
                         : h->FindPrevExecution(timeOf(c.position), c.function, &out);
    ASSERT_EQ(r, c.found);
    if (r == 0) {
      EXPECT_EQ(out.level, c.row);
      EXPECT_EQ(TL_CallStart(&out), c.start);
      EXPECT_EQ(out.function, c.function);
    }
  }
  // Through the actions: the selection moves, the cursor goes to its start.
  // Executions nested in the current one are not the next.
  const TL_CALL outer = Call(1, 0);
  h->SelectCall(&outer);
  // The selected leaf ends at 400 and no leaf starts after that, so the selection stays at 100,
  // though FindNextExecution from 100 finds the nested one at 150.
  w.nextExec.trigger();
  EXPECT_EQ(TL_CallStart(&h->SelectedCall), 100u);
  const TL_CALL first = Call(2, 0);
  h->SelectCall(&first);
  w.nextExec.trigger();
  EXPECT_EQ(TL_CallStart(&h->SelectedCall), 250u);
  EXPECT_EQ(w.Info().CursorTime, h->TimeOfPosition(250.5));
  w.nextExec.trigger();  // none later: nothing changes
  EXPECT_EQ(TL_CallStart(&h->SelectedCall), 250u);
  w.prevExec.trigger();
  EXPECT_EQ(TL_CallStart(&h->SelectedCall), 150u);
  w.funcEnd.trigger();
  // The end is exclusive: the call from 150 to 200 has its last instruction at 199, whose middle
  // is 199.5.
  EXPECT_EQ(w.Info().CursorTime, h->TimeOfPosition(199.5));
  w.nextFunc.trigger();  // the next record on the row
  EXPECT_EQ(TL_CallStart(&h->SelectedCall), 250u);
  w.prevFunc.trigger();
  EXPECT_EQ(TL_CallStart(&h->SelectedCall), 150u);
  // 200 - 150 instructions of the selected call.
  EXPECT_EQ(w.info.text(), QStringLiteral("50 Insts"));
  // The context menu names the current call's function.
  h->OnContextMenuRequested();
  EXPECT_TRUE(w.nextExec.text().startsWith(QStringLiteral("Go To &Next execution of")));
}

TEST_F(CodePane, ToolTipLinesCountCalleesAndTime) {
  Window w(true);
  Open(w);
  CTimelineInputHandler* h = w.Timeline();
  h->RefreshSnapshot();
  struct Case {
    const char* name;
    U8 row;
    I64 index;
    int stamps;  // 0 "Time", 1 "Cycles"
    QStringList lines;
  };
  // At 1 GHz an instruction takes one nanosecond and one cycle, so all the expected numbers equal
  // the instruction counts.
  APPVAR_Set(VAR_TRACE_CORE_CLOCK, 1000000000);
  // The sum in brackets is the call's own instructions plus those of its direct callees. Leaf from
  // 100 to 400 has 300, of which 50 + 80 = 130 are in its two callees. The whole run has 300 + 200
  // + 100 = 600 in three; calls nested deeper are not counted again.
  const Case cases[] = {
      {"two callees", 1, 0, 0, {"300 instructions executed (170 + 130 in 2 calls)", "300 ns"}},
      {"no callees", 2, 0, 0, {"50 instructions executed", "50 ns"}},
      {"in cycles", 2, 1, 1, {"80 instructions executed", "80 Cycles"}},
      {"the whole run", 0, 0, 0, {"1,000 instructions executed (400 + 600 in 3 calls)", "1,000 ns"}},
  };
  const QString thousand = STR_FormatUInt64(1000, true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    w.stamps->setCurrentIndex(c.stamps);
    w.Update();
    // The digit-group character is the program's setting.
    QStringList expected = c.lines;
    for (QString& l : expected) l.replace(QStringLiteral("1,000"), thousand);
    EXPECT_EQ(h->BuildTooltipLines(Call(c.row, c.index)), expected);
  }
}

TEST_F(CodePane, TheToolTipShowsTheCallUnderThePointer) {
  Window w(true);
  Open(w);
  CTimelineInputHandler* h = w.Timeline();
  h->SetTooltipTimer(new QTimer());
  const QRect box = Box(w, 1, 0);
  plotenv::Pointer() = w.Global(box.left() + 5, box.center().y());
  // Called directly, so the test need not wait for the delay to pass.
  h->OnTooltipDelayTimeout();
  CToolTip* tip = CToolTip::Instance();
  ASSERT_FALSE(tip->names.isEmpty());
  EXPECT_TRUE(tip->names.at(0).endsWith(QStringLiteral("instructions executed (170 + 130 in 2 calls)")));
  // Over empty space the tip goes.
  plotenv::Pointer() = w.Global(box.left() + 5, 5);
  h->OnTooltipDelayTimeout();
  EXPECT_FALSE(tip->isVisible());
}

TEST_F(CodePane, InstructionTicksOnlyWhereInstructionsLieTenPixelsApart) {
  Window w(true);
  Open(w);
  CTimelineInputHandler* h = w.Timeline();
  h->RefreshSnapshot();
  const QRgb tick = GUI_GetBaseShade(2).darker(130).rgb();
  auto ticks = [&]() {
    const QImage img = w.Grab();
    // Cut to the picture, since zoomed in the box is far wider than the window and pixels outside
    // the image cannot be read.
    const QRect box = Box(w, 1, 0).intersected(img.rect());
    int n = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
      for (int x = box.left(); x <= box.right(); ++x)
        if (img.pixel(x, y) == tick) ++n;
    return n;
  };
  EXPECT_EQ(ticks(), 0);  // Fit Width: about a pixel per instruction
  w.SetScale(0);          // 1 ns per division: an instruction is 18 digit widths
  w.Update();
  // Brings position 200, inside the leaf from 100 to 400, to the middle of the view; ViewportWidth
  // is read after Update, so it is that of the new scale.
  w.Handler()->ScrollTo(h->TimeOfPosition(200) - w.Info().ViewportWidth / 2, 0);
  EXPECT_GT(ticks(), 0);
}

TEST_F(CodePane, TaskSwitchesUnderFourPixelsApartGiveOneLine) {
  // At Fit Width an instruction is about a pixel wide, so these two switches fall about one pixel
  // apart.
  fixture->AddSwitch(300);
  fixture->AddSwitch(301);
  Window w(true);
  Open(w);
  w.Grab();
  EXPECT_EQ(TimelinePaintState.taskSwitchX.size(), 1);
}

TEST_F(CodePane, UpAndDownStepOneInstructionAndStopAtTheData) {
  Window w(true);
  Open(w);
  CTimelineInputHandler* h = w.Timeline();
  h->RefreshSnapshot();
  // A reference, so the cursor time read after each key is the current one.
  const PLOT_INFO& i = w.Info();
  struct Case {
    double from;
    int key;
    I64 to;
  };
  // The cursor starts in the middle of an instruction and moves by exactly 1. From 0.5 the step
  // would reach -0.5, before the data, so it stops at DataLeft; 999.5 is still inside the last
  // instruction and is reached in full.
  const Case cases[] = {
      {500.5, Qt::Key_Up, h->TimeOfPosition(499.5)},
      {500.5, Qt::Key_Down, h->TimeOfPosition(501.5)},
      {0.5, Qt::Key_Up, i.DataLeft},  // before the oldest: the cursor stops at the data
      {998.5, Qt::Key_Down, h->TimeOfPosition(999.5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    h->SetCursorTime(h->TimeOfPosition(c.from));
    QKeyEvent e(QEvent::KeyPress, c.key, Qt::NoModifier);
    plotenv::Send(w, e);
    EXPECT_EQ(i.CursorTime, c.to);
  }
}

TEST_F(CodePane, NamesFitTheirBoxes) {
  const QString elf = QStringLiteral(ZELTA_FIRMWARE_DIR "/demo_cm3_O0_dw5.elf");
  ASSERT_EQ(ELF_Open(elf), 0);
  ASSERT_GT(TL_FuncName(main, true).size(), 5);
  // Row 1 is free from 400 to 500, so the two new calls become its records 1 and 2, and the
  // handler moves to 3.
  fixture->Add(128, main, 420, 452);  // about 30 pixels: narrower than the name
  fixture->Add(128, main, 460, 467);  // under 8 pixels: no name
  Window w(true);
  Open(w);
  // Rows as high as the line height allows: the names' own font.
  w.Grab();
  EXPECT_EQ(TimelinePaintState.labelDigitWidth, w.Painter()->DigitWidth);
  auto ink = [](const QImage& img, const QRect& r) {
    // The border is cut off first: the outline's grey of 40 is under the limit of 100 and would
    // count as ink.
    QImage inside = img.copy(r.adjusted(1, 2, -1, -2));
    int n = 0;
    for (int y = 0; y < inside.height(); ++y)
      for (int x = 0; x < inside.width(); ++x)
        if (qGray(inside.pixel(x, y)) < 100) ++n;
    return std::make_pair(n, inside);
  };
  const QRect narrow = Box(w, 1, 1), tiny = Box(w, 1, 2);
  // These three keep the case meaningful if the window's width or font changes: one box with room
  // for part of the name, one with room for none.
  ASSERT_GE(narrow.width(), 8);
  ASSERT_LT(narrow.width(), TL_FuncName(main, true).size() * w.Painter()->DigitWidth);
  ASSERT_LT(tiny.width(), 8);
  APPVAR_Set(PREF_SHOW_FUNC_TYPE_SIGNATURES, 1);
  const QImage left = w.Grab();
  APPVAR_Set(PREF_SHOW_FUNC_TYPE_SIGNATURES, 0);
  const QImage right = w.Grab();
  // Both show part of the name, a different part: its start or its end.
  EXPECT_GT(ink(left, narrow).first, 0);
  EXPECT_GT(ink(right, narrow).first, 0);
  EXPECT_NE(ink(left, narrow).second, ink(right, narrow).second);
  EXPECT_EQ(ink(right, tiny).first, 0);
  // The whole run of main is wide enough for its name.
  EXPECT_GT(ink(right, Box(w, 0, 0)).first, 0);
  ELF_Close();
}

TEST_F(CodePane, ManyRowsInALowPaneUseTheSmallFont) {
  // A hundred more levels, 130 to 229, on top of the fixture's three make the 103 rows set as the
  // range below.
  for (int level = 130; level < 230; ++level) fixture->Add((U8)level, leaf, 150, 160);
  plotenv::Range().top = 103;
  Window w(true);
  Open(w);
  w.Grab();
  // PixelHeight is rows per pixel, so its inverse is the height of a row in pixels.
  const double rowPixels = 1 / w.Info().PixelHeight;
  ASSERT_LT(rowPixels, w.Painter()->LineHeight);
  // The font is two pixels lower than the row but never under one: a row of 7 pixels gives 5, a
  // row of 2 or 1 gives 1.
  EXPECT_EQ(TimelinePaintState.smallFont.pixelSize(), qMax(1, (int)rowPixels == 2 ? 1 : (int)rowPixels - 2));
}

}  // namespace
