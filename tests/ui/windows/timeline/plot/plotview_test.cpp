// plotview_test.cpp: a plot's view record computed from the controls, the
// widget size and the data range (scales, scroll area, growing data, fixed
// value ranges, pinned cursor, the continuous scale read back), and the
// degenerate views: plots 0 to 10 pixels wide, no time per pixel, no time
// step or viewport, wheel deltas of a million.
#include <gtest/gtest.h>

#include <QWheelEvent>
#include <cmath>
#include <functional>

#include "foundation/app/appvars.h"
#include "plot_env.h"

namespace {

using plotenv::Window;

// Fixture for checking the view record that Update() computes from the controls, the widget's size
// and plotenv's data range. Tests change those inputs, update, then read the record through
// Info().
class PlotView : public ::testing::Test {
 protected:
  void SetUp() override {
    PLOT_SetPointerSource(plotenv::_PointerFn, plotenv::_ButtonsFn);
    plotenv::Pointer() = QPoint(-10000, -10000);
    plotenv::Buttons() = Qt::NoButton;
    plotenv::Range() = plotenv::RANGE{-1000000000, 0, 0, 100, 0};
    PlotHandlerBusy = false;
    ITRACE_SetClock(1000000000);
  }
  void TearDown() override {
    PLOT_SetPointerSource(nullptr, nullptr);
    APPVAR_ResetAll();
  }
  // The digit width depends on the font in use, so expected scales are computed from it. The
  // minimum of 1 keeps it usable as a divisor.
  static double W0() { return qMax(1, PLOT_DigitWidthOfAppFont()); }
};

TEST_F(PlotView, ViewFollowsScaleDataAndControls) {
  // Each case changes the inputs in arrange; the loop below updates once and then hands the
  // finished record to check.
  struct Case {
    const char* name;
    std::function<void(Window&)> arrange;
    std::function<void(Window&, const PLOT_INFO&)> check;
  };
  const Case cases[] = {
      {"a table scale: 1 us per division of 18 digit widths",
       [](Window& w) { w.SetScale(9); },
       [](Window& w, const PLOT_INFO& i) {
         const int pw = w.Painter()->width() - w.Painter()->PlotLeft();
         // With digits 7 pixels wide a division takes 126 pixels, which gives about 7936.5 ps per
         // pixel.
         EXPECT_DOUBLE_EQ(i.PixelWidth, 1e6 / (18 * W0()));
         EXPECT_EQ(i.ViewportWidth, (I64)(pw * i.PixelWidth));
         EXPECT_EQ(i.TimeStep, 1000000);
         // The area reaches one view width before the data and ends at the data's end. These are
         // limits for the view's left edge, so the data can be scrolled out on either side.
         EXPECT_EQ(i.ScrollAreaLeft, -1000000000 - i.ViewportWidth);
         EXPECT_EQ(i.ScrollAreaRight, 0);
         EXPECT_GE(i.ViewportLeft, i.ScrollAreaLeft);
         EXPECT_LE(i.ViewportLeft, i.ScrollAreaRight);
         EXPECT_EQ(i.ViewportRight, i.ViewportLeft + i.ViewportWidth);
         EXPECT_EQ(i.DataWidth, 1000000000);
       }},
      {"Fit Width: the data over the plot less 10 pixels, two nice divisions",
       [](Window& w) { w.SetScale(TIME_SCALE_FIT_WIDTH); },
       [](Window& w, const PLOT_INFO& i) {
         const int pw = w.Painter()->width() - w.Painter()->PlotLeft();
         // The division is done in integers before the cast: a plot 990 pixels wide gives
         // 1000000000 / 980 = 1020408 ps per pixel, without a fraction.
         EXPECT_EQ(i.PixelWidth, (double)(1000000000 / (pw - 10)));
         // The combo box's Fit Width starts the view at the data.
         EXPECT_NEAR((double)i.ViewportLeft, (double)i.DataLeft, 2);
         EXPECT_GE(i.ViewportRight, i.DataRight);
         EXPECT_EQ(i.TimeStep, (I64)UTIL_RoundToNiceStep(false, 36 * W0() * i.PixelWidth));
       }},
      {"a fixed value range widens the vertical scroll area",
       [](Window& w) {
         w.SetScale(9);
         PLOT_INFO& i = w.Info();
         i.FixedScale = 1;
         i.FixedRange = 1;
         i.PixelHeight = 1;
         i.FixedRangeBottom = -50;
         i.FixedRangeTop = 500;
       },
       [](Window&, const PLOT_INFO& i) {
         EXPECT_EQ(i.ScrollAreaBottom, -50);
         // The top is limited to the bottom for a view taller than the range: with a view height
         // of 600, 500 - 600 = -100 would lie below -50.
         EXPECT_DOUBLE_EQ(i.ScrollAreaTop, qMax(-50.0, 500 - i.ViewportHeight));
         EXPECT_DOUBLE_EQ(i.PixelHeight, 1);
       }},
      {"a pinned cursor sits at its percentage, outside the data too",
       [](Window& w) {
         // With only 1 us of data and a coarse scale, the middle of the view falls before the data
         // starts. A cursor held to the data could not be there.
         plotenv::Range().left = -1000000;
         w.SetScale(15);
         w.pin->setCurrentIndex(6);
       },
       [](Window&, const PLOT_INFO& i) {
         EXPECT_EQ(i.PinPercent, 50);
         EXPECT_EQ(i.CursorTime, (I64)(i.ViewportWidth * 50 / 100.0 + i.ViewportLeft));
         EXPECT_LT(i.CursorTime, i.DataLeft);
       }},
      {"the fitted value scale puts a 1-2-5 value on 75 pixels",
       [](Window& w) { w.SetScale(9); },
       [](Window& w, const PLOT_INFO& i) {
         const double fit = 100.0 / w.Painter()->GetPlotRect().height();
         // For a plot 300 pixels high, 75 pixels cover a value of 25 at the exact fit. That goes
         // up to 50, giving 50 / 75 = 0.667 per pixel against 0.333, so the data still fits.
         EXPECT_DOUBLE_EQ(i.PixelHeight, UTIL_RoundToNiceStep(true, fit * 75) / 75);
         EXPECT_GE(i.PixelHeight, fit);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set again for each case, because the pinned cursor case shortens the range.
    plotenv::Range() = plotenv::RANGE{-1000000000, 0, 0, 100, 0};
    Window w(false);
    c.arrange(w);
    w.Update();
    c.check(w, w.Info());
  }
}

TEST_F(PlotView, GrowingDataKeepsTheDistanceFromTheScrollAreaStart) {
  Window w(false);
  w.SetScale(12);
  w.Update();
  w.Handler()->ScrollTo(-500000000, 0);
  w.Update();
  const PLOT_INFO& i = w.Info();
  // Measured from the scroll area, so it includes the view width that lies before the data.
  const I64 offset = i.ViewportLeft - i.ScrollAreaLeft;
  ASSERT_GT(offset, 0);
  // The data now starts 2 ms earlier. Keeping the distance means that the view moves with it, from
  // about -500,000,000 to about -2,500,000,000.
  plotenv::Range().left = -3000000000;
  w.Update();
  EXPECT_NEAR((double)(i.ViewportLeft - i.ScrollAreaLeft), (double)offset, 2);
  EXPECT_EQ(i.ScrollAreaLeft, -3000000000 - i.ViewportWidth);
}

TEST_F(PlotView, TheContinuousScaleReadBackStaysPut) {
  Window w(false);
  for (int scale : {3, 9, 17, 27}) {
    SCOPED_TRACE(scale);
    w.SetScale(scale);
    w.Update();
    const double p = w.Handler()->GetScalePixelWidth();
    w.Handler()->SetContinuousScale(p);
    w.Update();
    EXPECT_EQ(w.scale->currentIndex(), TIME_SCALE_CONTINUOUS);
    const double p1 = w.Info().PixelWidth;
    // The slider has whole positions only, so the first conversion from a table scale may be off
    // by up to 0.3 percent.
    EXPECT_NEAR(p1 / p, 1.0, 0.003);
    const int slider = w.slider->value();
    // From here on, reading the scale and setting it again must land on the same position. An
    // error of one position per round would make the scale creep.
    for (int round = 0; round < 3; ++round) {
      w.Handler()->SetContinuousScale(w.Handler()->GetScalePixelWidth());
      w.Update();
      EXPECT_EQ(w.slider->value(), slider);
    }
  }
}

TEST_F(PlotView, NarrowPlotsAndEmptyScalesDrawNothingBeyondTheirParts) {
  // Plot widths 0 to 10 at Fit Width: a finite scale, 1 ps per pixel at 10.
  for (int width = 0; width <= 10; ++width) {
    SCOPED_TRACE(width);
    Window w(false, 100, 200);
    w.Resize(w.Painter()->PlotLeft() + width, 200);
    // Makes sure that the widget really took the narrow size, or the widths under test would not
    // be reached.
    ASSERT_EQ(w.Painter()->width(), w.Painter()->PlotLeft() + width);
    w.SetScale(TIME_SCALE_FIT_WIDTH);
    const QImage img = w.Grab();
    const PLOT_INFO& i = w.Info();
    EXPECT_TRUE(std::isfinite(i.PixelWidth));
    EXPECT_GE(i.PixelWidth, 0);
    // Here the plot less its 10 pixel margin is 0 wide, which is the width that could divide by
    // zero.
    if (width == 10) {
      EXPECT_EQ(i.PixelWidth, 1);
    }
    EXPECT_FALSE(img.isNull());
  }
  // A data range shorter than the plot in picoseconds: no time per pixel,
  // so no ticks and no grid lines.
  {
    // 5 ps spread over hundreds of pixels gives 0 in the integer division of Fit Width.
    plotenv::Range() = plotenv::RANGE{-5, 0, 0, 1, 0};
    Window w(false, 400, 200);
    w.SetScale(TIME_SCALE_FIT_WIDTH);
    const QImage img = w.Grab();
    ASSERT_EQ(w.Info().PixelWidth, 0);
    const QRgb grid = GUI_ShiftColor(GUI_GetBaseColor(), 30).rgb();
    int gridPixels = 0;
    for (int x = 0; x < img.width(); ++x)
      if (img.pixel(x, 10) == grid) ++gridPixels;
    EXPECT_EQ(gridPixels, 0);
  }
  // No time step, or no viewport: the paint ends, nothing divides by zero.
  {
    plotenv::Range() = plotenv::RANGE{-1000000000, 0, 0, 1, 0};
    Window w(false, 400, 200);
    w.SetScale(9);
    w.Update();
    PLOT_INFO& i = w.Info();
    i.TimeStep = 0;
    // Grabs the painter directly, with no Update() in between, so that the paint meets the zero
    // set by hand and not a freshly computed step.
    EXPECT_FALSE(w.Painter()->grab().isNull());
    i.TimeStep = 1000;
    i.ViewportWidth = 0;
    i.PixelWidth = 1e-9;  // 10^12 ticks would fit: the paint draws a bounded number
    EXPECT_FALSE(w.Painter()->grab().isNull());
    // An index of -1 means that a combo box has no entry selected.
    w.scale->setCurrentIndex(-1);  // no scale at all: time step and width 0
    w.Update();
    EXPECT_EQ(i.TimeStep, 0);
    EXPECT_EQ(i.ViewportWidth, 0);
    EXPECT_FALSE(w.Painter()->grab().isNull());
  }
}

TEST_F(PlotView, WheelDeltasOfAMillionKeepTheViewSound) {
  Window w(false);
  plotenv::ShowFocused(w);
  w.Update();
  plotenv::Pointer() = w.Global(300, 50);
  for (int mode = 0; mode <= 4; ++mode) {
    APPVAR_Set(PREF_TIMELINE_WHEEL_MODE, mode);
    for (int scale : {9, (int)TIME_SCALE_FIT_WIDTH, (int)TIME_SCALE_CONTINUOUS}) {
      // Set once for the sixteen events that follow, so their effects pile up and later events
      // start from whatever extreme view the earlier ones left.
      w.SetScale(scale);
      for (Qt::KeyboardModifiers mods : {Qt::NoModifier, Qt::ControlModifier, Qt::ShiftModifier, Qt::AltModifier}) {
        // More than 8333 notches in a single event, in both directions.
        for (int delta : {1000000, -1000000}) {
          for (bool horizontal : {false, true}) {
            const QPoint local(300, 50);
            QWheelEvent e(local, w.Global(300, 50), QPoint(), horizontal ? QPoint(delta, 0) : QPoint(0, delta),
                          Qt::NoButton, mods, Qt::NoScrollPhase, false);
            plotenv::Send(w, e);
            const PLOT_INFO& i = w.Info();
            // Checked after every event, stopping at the first failure, because a value that is
            // not finite would spread into all later steps.
            ASSERT_TRUE(std::isfinite(i.PixelWidth));
            ASSERT_TRUE(std::isfinite(i.PixelHeight));
            ASSERT_TRUE(std::isfinite(i.ViewportBottom));
            ASSERT_GE(w.scale->currentIndex(), 0);
            ASSERT_LE(w.scale->currentIndex(), TIME_SCALE_CONTINUOUS);
            ASSERT_GE(i.ViewportLeft, i.ScrollAreaLeft);
            ASSERT_LE(i.ViewportLeft, i.ScrollAreaRight);
          }
        }
      }
    }
  }
  EXPECT_FALSE(w.Grab().isNull());
}

}  // namespace
