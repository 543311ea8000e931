// plotinput_test.cpp: mouse, wheel and key input of the plots through the
// window's events, as the painters leave them unaccepted: wheel zoom keeping
// the time under the pointer, fine wheels stepping the scale once per notch,
// clicks, drags and selections, set-offset mode, Home and End.
#include <gtest/gtest.h>

#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QWheelEvent>
#include <cmath>

#include "foundation/app/appvars.h"
#include "plot_env.h"
#include "ui/widgets/inputdialog.h"
#include "ui/widgets/tablewidget.h"
#include "ui/windows/timeline/powermodel.h"
#include "ui/windows/timeline/powerwindow.h"

namespace {

using plotenv::Window;

// Fixture for driving a plot by hand-made events. The plot is given a pointer source of its own,
// so the helpers set plotenv's pointer and button state before each event that depends on it. An
// event sent without that would disagree with what the handler reads back.
class PlotInput : public ::testing::Test {
 protected:
  void SetUp() override {
    PLOT_SetPointerSource(plotenv::_PointerFn, plotenv::_ButtonsFn);
    // Parked far outside any window, so no test begins with the pointer over a plot.
    plotenv::Pointer() = QPoint(-10000, -10000);
    plotenv::Buttons() = Qt::NoButton;
    // Times are in picoseconds: the data covers 1 ms and ends at time 0.
    plotenv::Range() = plotenv::RANGE{-1000000000, 0, 0, 100, 0};
    PlotHandlerBusy = false;
    // The accumulator is global. A part notch left by one test would make the next one step its
    // scale too early.
    PLOT_WheelAccumulator = 0;
    ITRACE_SetClock(1000000000);
  }
  void TearDown() override {
    PLOT_SetPointerSource(nullptr, nullptr);
    APPVAR_ResetAll();
  }
  // The delta is in Qt's eighths of a degree, 120 to a notch of a common wheel. The pointer moves
  // first, to the same spot as the event, since zooming depends on it.
  static void Wheel(Window& w, int x, int delta, Qt::KeyboardModifiers mods) {
    plotenv::Pointer() = w.Global(x, 50);
    QWheelEvent e(QPointF(x, 50), w.Global(x, 50), QPoint(), QPoint(0, delta), Qt::NoButton, mods, Qt::NoScrollPhase,
                  false);
    plotenv::Send(w, e);
  }
  static void Mouse(Window& w, QEvent::Type type, int x, Qt::MouseButton button, Qt::KeyboardModifiers mods = {}) {
    plotenv::Pointer() = w.Global(x, 50);
    // The state changes before the event is built, as Qt reports it: a press already includes its
    // button and a release no longer does.
    if (type == QEvent::MouseButtonPress) plotenv::Buttons() |= button;
    if (type == QEvent::MouseButtonRelease) plotenv::Buttons() &= ~Qt::MouseButtons(button);
    QMouseEvent e(type, QPointF(x, 50), w.Global(x, 50), button, plotenv::Buttons(), mods);
    plotenv::Send(w, e);
  }
  // A hover event is built without buttons, so a drag exists only through the button state that
  // Mouse() left behind. Moves between a press and its release must therefore go through here,
  // after the press.
  static void Hover(Window& w, int x, Qt::KeyboardModifiers mods = {}) {
    plotenv::Pointer() = w.Global(x, 50);
    QHoverEvent e(QEvent::HoverMove, QPointF(x, 50), QPointF(w.Global(x, 50)), QPointF(x, 50), mods);
    plotenv::Send(w, e);
  }
  static void Key(Window& w, int key, Qt::KeyboardModifiers mods = {}) {
    QKeyEvent e(QEvent::KeyPress, key, mods);
    plotenv::Send(w, e);
  }
};

TEST_F(PlotInput, AWheelZoomKeepsTheTimeUnderThePointer) {
  Window w(false);
  plotenv::ShowFocused(w);
  w.SetScale(12);
  w.Update();
  // Starts the view in the middle of the data, away from the ends of the scroll area, where a
  // limit on scrolling could shift the time under the pointer.
  w.Handler()->ScrollTo(-500000000, 0);
  plotenv::Pointer() = w.Global(400, 50);
  w.Update();
  const I64 before = w.Handler()->TimeAtX(400);
  // The kind of the last input decides what a change of scale holds still: the time under the
  // pointer after a wheel, the cursor after a key.
  CInput::Instance()->lastInputKind = INPUT_KIND_WHEEL;
  Wheel(w, 400, 120, Qt::ControlModifier);
  EXPECT_EQ(w.scale->currentIndex(), 11);
  w.Update();
  // The tolerance is two pixels at the scale just reached, so zooming in also tightens the check.
  EXPECT_NEAR((double)w.Handler()->TimeAtX(400), (double)before, 2 * w.Info().PixelWidth);
  Wheel(w, 400, -120, Qt::ControlModifier);
  EXPECT_EQ(w.scale->currentIndex(), 12);
  w.Update();
  EXPECT_NEAR((double)w.Handler()->TimeAtX(400), (double)before, 2 * w.Info().PixelWidth);
  // From the keyboard the cursor keeps its place.
  CInput::Instance()->lastInputKind = INPUT_KIND_KEY;
  // The cursor goes to x 600 while the pointer stays at 400. Zooming about the pointer would then
  // visibly move the cursor, so the two rules can't be confused.
  w.Handler()->SetCursorTime(w.Handler()->TimeAtX(600));
  w.Update();
  const int cursorX = w.Info().CursorX;
  w.SetScale(10);
  w.Update();
  EXPECT_NEAR(w.Info().CursorX, cursorX, 1);
}

TEST_F(PlotInput, AFineWheelStepsTheTableScaleOncePerNotch) {
  Window w(false);
  plotenv::ShowFocused(w);
  w.SetScale(12);
  w.Update();
  // Each event is a quarter notch, 30 of 120. Events 1 to 3 leave index 12, event 4 gives 11, and
  // event 12 gives 9. The twelve add up to exactly three notches, so nothing is left over for the
  // step below.
  for (int event = 1; event <= 12; ++event) {
    Wheel(w, 300, 30, Qt::ControlModifier);
    EXPECT_EQ(w.scale->currentIndex(), 12 - event / 4) << "after event " << event;
  }
  // Never past the table towards Fit Width.
  w.SetScale(33);
  Wheel(w, 300, -120, Qt::ControlModifier);
  EXPECT_EQ(w.scale->currentIndex(), 33);
}

TEST_F(PlotInput, TheWheelActsOnlyOnThePlotWithTheFocus) {
  Window w(false);
  plotenv::ShowFocused(w);
  w.SetScale(12);
  w.Painter()->clearFocus();
  // The focus goes to the scale box while the pointer will still be over the plot, so the missing
  // focus is all that can stop the zoom.
  w.scale->setFocus();
  QApplication::processEvents();
  ASSERT_FALSE(w.Painter()->hasFocus());
  Wheel(w, 300, 120, Qt::ControlModifier);
  EXPECT_EQ(w.scale->currentIndex(), 12);
}

TEST_F(PlotInput, ClicksDragsAndSelections) {
  Window w(false);
  plotenv::ShowFocused(w);
  w.SetScale(12);
  w.Update();
  w.Handler()->ScrollTo(-500000000, 0);
  w.Update();
  // A reference to the live record: the checks below see each event's effect without fetching it
  // again. Values needed for a later comparison must be copied out.
  const PLOT_INFO& i = w.Info();
  // A click moves a movable cursor to the pointer.
  Mouse(w, QEvent::MouseButtonPress, 500, Qt::LeftButton);
  Mouse(w, QEvent::MouseButtonRelease, 500, Qt::LeftButton);
  EXPECT_EQ(i.CursorTime, w.Handler()->TimeAtX(500));
  // A right drag under 3 pixels selects nothing; under 5 pixels records none.
  Mouse(w, QEvent::MouseButtonPress, 300, Qt::RightButton);
  Hover(w, 302);
  EXPECT_EQ(i.SelectionWidthX, 0);
  // Four pixels from the press: past the first threshold but short of the second, so both the
  // drawn and the recorded width stay 0.
  Hover(w, 304);
  EXPECT_EQ(i.SelectionWidthX, 0);
  EXPECT_EQ(i.SelectionWidth, 0);
  Hover(w, 310);
  // The selection starts where the button went down, not where the drag crossed the threshold.
  EXPECT_EQ(i.SelectionLeftX, 300);
  EXPECT_EQ(i.SelectionWidthX, 10);
  EXPECT_EQ(i.SelectionLeft, w.Handler()->TimeAtX(300));
  // Compared as a difference of two converted times, because 10 times the pixel width could differ
  // by rounding.
  EXPECT_EQ(i.SelectionWidth, w.Handler()->TimeAtX(310) - w.Handler()->TimeAtX(300));
  Mouse(w, QEvent::MouseButtonRelease, 310, Qt::RightButton);
  // Escape clears it; a left drag away from the cursor pans.
  Key(w, Qt::Key_Escape);
  EXPECT_EQ(i.SelectionWidthX, 0);
  const I64 left = i.ViewportLeft;
  // The click above left the cursor at x 500. A press close to it would grab the cursor instead of
  // panning.
  Mouse(w, QEvent::MouseButtonPress, 700, Qt::LeftButton);
  Hover(w, 650);
  Mouse(w, QEvent::MouseButtonRelease, 650, Qt::LeftButton);
  w.Update();
  // Dragging 50 pixels to the left brings later times into view, so the left edge grows by 50
  // pixels' worth of time.
  EXPECT_NEAR((double)(i.ViewportLeft - left), 50 * i.PixelWidth, 2 * i.PixelWidth);
  // Pressing on the cursor line and dragging moves the cursor.
  const int cx = i.CursorX;
  // Two pixels beside the line still counts as on it.
  Mouse(w, QEvent::MouseButtonPress, cx + 2, Qt::LeftButton);
  EXPECT_EQ(i.CursorGrabbed, 1);
  Hover(w, cx + 40);
  // The cursor jumps to the pointer's own time; the 2 pixels between press and line are not kept,
  // or it would end at cx + 38.
  EXPECT_EQ(i.CursorTime, w.Handler()->TimeAtX(cx + 40));
  Mouse(w, QEvent::MouseButtonRelease, cx + 40, Qt::LeftButton);
  EXPECT_EQ(i.CursorGrabbed, 0);
  // A pinned cursor does not follow a click.
  w.pin->setCurrentIndex(6);
  // This update moves the cursor to its pinned place. The time must be read after it, or the
  // comparison would use the unpinned one.
  w.Update();
  const I64 pinned = i.CursorTime;
  Mouse(w, QEvent::MouseButtonPress, 200, Qt::LeftButton);
  Mouse(w, QEvent::MouseButtonRelease, 200, Qt::LeftButton);
  w.Update();
  EXPECT_EQ(i.CursorTime, pinned);
}

TEST_F(PlotInput, AClickBeyondTheDataPutsTheCursorAtItsEnd) {
  plotenv::Range() = plotenv::RANGE{-1000000, 0, 0, 1, 0};
  Window w(false);
  plotenv::ShowFocused(w);
  // At this coarse scale the 1 us of data fills only a small part of the view, leaving empty plot
  // to its right.
  w.SetScale(15);
  w.Update();
  w.Handler()->ScrollTo(-1000000, 0);
  w.Update();
  const int right = w.Painter()->width() - 5;
  // Without this the click might land inside the data and the test would prove nothing.
  ASSERT_GT(w.Handler()->TimeAtX(right), 0);
  Mouse(w, QEvent::MouseButtonPress, right, Qt::LeftButton);
  Mouse(w, QEvent::MouseButtonRelease, right, Qt::LeftButton);
  EXPECT_EQ(w.Info().CursorTime, 0);
}

TEST_F(PlotInput, ReturnAppliesTheOffsetOnlyWhenSetOffsetBeganWithTheFocus) {
  Window w(false);
  plotenv::ShowFocused(w);
  w.SetScale(12);
  w.Update();
  PLOT_INFO& i = w.Info();
  // Started from a menu while the plot had no focus.
  w.Painter()->clearFocus();
  w.setOffset.trigger();
  EXPECT_EQ(i.OffsetMode, 1);
  EXPECT_EQ(i.OffsetKeyboard, 0);
  // The marker starts one time step after the cursor, which is the offset that Enter applies
  // further down.
  EXPECT_EQ(i.MarkerTime, i.CursorTime + i.TimeStep);
  Key(w, Qt::Key_Return);
  EXPECT_EQ(i.OffsetMode, 0);
  EXPECT_EQ(i.UserOffset, 0);
  // Started with the focus: Return adds the marker's distance, Delete clears.
  w.Painter()->setFocus();
  QApplication::processEvents();
  w.setOffset.trigger();
  EXPECT_EQ(i.OffsetKeyboard, 1);
  Key(w, Qt::Key_Enter);
  EXPECT_EQ(i.UserOffset, i.TimeStep);
  w.setOffset.trigger();
  // The mode is entered again while an offset of one step is in force, so the zero below shows
  // that Delete removed it.
  Key(w, Qt::Key_Delete);
  EXPECT_EQ(i.UserOffset, 0);
  EXPECT_EQ(i.OffsetMode, 0);
}

TEST_F(PlotInput, HomeAndEndStopHalfAClockPeriodInsideOnTheCodePane) {
  struct Case {
    bool timeline;
    I64 home, end;
  };
  // 1 GHz: half a period is 500 ps.
  const Case cases[] = {{false, -1000000000, 0}, {true, -1000000000 + 500, -500}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.timeline ? "timelinePainter" : "graph painter");
    Window w(c.timeline);
    plotenv::ShowFocused(w);
    w.SetScale(12);
    w.Update();
    Key(w, Qt::Key_Home);
    EXPECT_EQ(w.Info().CursorTime, c.home);
    Key(w, Qt::Key_End);
    EXPECT_EQ(w.Info().CursorTime, c.end);
    // Left steps a fifth of a division, Shift+Left a whole one.
    Key(w, Qt::Key_Left);
    // At 10 us per division, a fifth is 2,000,000 ps: the graph's cursor goes from 0 to
    // -2,000,000, and Shift+Left takes it on to -12,000,000.
    EXPECT_EQ(w.Info().CursorTime, c.end - w.Info().TimeStep / 5);
    Key(w, Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(w.Info().CursorTime, c.end - w.Info().TimeStep / 5 - w.Info().TimeStep);
  }
}

TEST_F(PlotInput, TheYAxisRangeDialogSetsAFixedRangeOnlyWhenAccepted) {
  struct Case {
    const char* name;
    int result;
    const char* min;
    const char* max;
    bool applied;
  };
  // In the second case the dialog is accepted and its maximum is valid, yet the unreadable minimum
  // keeps the whole range from being applied.
  const Case cases[] = {
      {"cancelled", 0, "-5", "50", false},
      {"not a number", 1, "abc", "50", false},
      {"accepted", 1, "-5", "50", true},
  };
  // Static, so that the hook's lambda can reach it without a capture. It must be set before each
  // trigger.
  static const Case* current = nullptr;
  CInputDialog::RunHook = [](CInputDialog* d) {
    EXPECT_EQ(d->groupBox->title(), QStringLiteral("Y-axis range:"));
    d->lineEditMin->setText(QLatin1String(current->min));
    d->lineEditMax->setText(QLatin1String(current->max));
    return current->result;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    current = &c;
    Window w(false);
    plotenv::ShowFocused(w);
    w.SetScale(12);
    w.Update();
    w.yRange.trigger();
    const PLOT_INFO& i = w.Info();
    EXPECT_EQ(i.FixedRange, c.applied ? 1 : 0);
    if (c.applied) {
      EXPECT_EQ(i.FixedRangeBottom, -5);
      EXPECT_EQ(i.FixedRangeTop, 50);
      EXPECT_DOUBLE_EQ(i.ViewportBottom, -5);
      EXPECT_NEAR(i.ViewportUpper, 50, 1e-9);
    }
  }
  // The hook outlives this test while the cases it reads through the pointer do not, so it has to
  // be removed.
  CInputDialog::RunHook = nullptr;
}

// Up and Down on the power graph step through the power table's rows, each
// announced as the table's selection; on other graphs they do nothing.
TEST_F(PlotInput, UpAndDownOnThePowerGraphStepThroughItsTable) {
  CPowerSamplingWindow* power = CPowerSamplingWindow::Instance();
  power->SetPreference(PREF_MAX_POWER_SAMPLES, 1000);
  PowerTimeOffset = 0;
  PowerUniformSpacing = false;
  PowerTimeBasePending = true;
  std::vector<U64> samples(100);
  // A record holds the value in its upper 32 bits and the time stamp in microseconds below: one
  // sample every 100 us.
  for (U32 k = 0; k < samples.size(); ++k) samples[k] = (U64)1000 << 32 | (k * 100);
  CPowerSamplingModel::AppendSamples(samples.data(), (U32)samples.size());
  CTableWidget* table = power->tableWidgetSamples;
  table->SetFont(QApplication::font());
  // Room for ten of the hundred rows, so the table has something to scroll.
  table->fallbackHeight = table->rowHeight * 10;
  table->UpdateScrollBar();  // as its paint does (the window is not shown)
  table->ScrollToRow(5);
  table->SelectRow(5, false);
  QSignalSpy spy(power, SIGNAL(TimeSelected(I64)));
  struct Case {
    const char* painter;
    int key;
    I64 row;  // selected afterwards
  } cases[] = {{"graphPainter0", Qt::Key_Down, 5},
               {"graphPainterPower", Qt::Key_Down, 6},
               {"graphPainterPower", Qt::Key_Down, 7},
               {"graphPainterPower", Qt::Key_Up, 6}};
  Window w(false);
  plotenv::ShowFocused(w);
  w.Update();
  int announced = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.painter);
    w.Painter()->setObjectName(QString::fromLatin1(c.painter));
    Key(w, c.key);
    // The cursor offset counts from the first visible row, so the scroll position is added to get
    // the table row.
    EXPECT_EQ(table->vScrollBar->value() + table->cursorOffset, c.row);
    if (QLatin1String(c.painter) == QLatin1String("graphPainterPower")) {
      ASSERT_EQ(spy.count(), ++announced);
      // Microseconds to picoseconds: row 6 lies at 600 us, announced as 600,000,000.
      EXPECT_EQ(spy.last()[0].value<I64>(), c.row * 100 * 1000000);
    }
  }
  EXPECT_EQ(spy.count(), announced);
  // The power window is a shared instance, so its sample limit must not stay raised for other
  // tests.
  power->SetPreference(PREF_MAX_POWER_SAMPLES, 0);
}

}  // namespace
