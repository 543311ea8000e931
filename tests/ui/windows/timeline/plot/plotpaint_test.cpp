// plotpaint_test.cpp: what a plot paints, by grab: the focus background, the
// cursor line on a tick, the "0" under the cursor while there is no data, a
// label that would collide with an earlier one dropped, the stacked panes'
// bands and labels.
#include <gtest/gtest.h>

#include "foundation/app/appvars.h"
#include "plot_env.h"
#include "ui/windows/timeline/tltime.h"

namespace {

using plotenv::Window;

class PlotPaint : public ::testing::Test {
 protected:
  void SetUp() override {
    PLOT_SetPointerSource(plotenv::_PointerFn, plotenv::_ButtonsFn);
    plotenv::Pointer() = QPoint(-10000, -10000);
    plotenv::Buttons() = Qt::NoButton;
    plotenv::Range() = plotenv::RANGE{-1000000000, 0, 0, 100, 0};
    PlotHandlerBusy = false;
    TL_CreateTimeRefs(4, true);
    APPVAR_Set(PREF_TIMELINE_CURSOR_LABELS, 7);
  }
  void TearDown() override {
    PLOT_SetPointerSource(nullptr, nullptr);
    TL_FreeTimeRefs();
    APPVAR_ResetAll();
  }
  // The most frequent colour of a region.
  static QRgb Dominant(const QImage& img, const QRect& r) {
    QHash<QRgb, int> n;
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x) ++n[img.pixel(x, y)];
    QRgb best = 0;
    int most = -1;
    for (auto it = n.begin(); it != n.end(); ++it)
      if (it.value() > most) most = it.value(), best = it.key();
    return best;
  }
  // Pixels of a region that differ from a colour.
  static int Differing(const QImage& img, const QRect& r, QRgb color) {
    int k = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x)
        if (img.pixel(x, y) != color) ++k;
    return k;
  }
  // A cursor in the middle of the view at 10 us per division.
  static void CursorInView(Window& w, I64 t) {
    w.SetScale(12);
    w.Update();
    w.Handler()->SetCursorTime(t);
    w.Handler()->ScrollTo(t - w.Info().ViewportWidth / 2, 0);
    w.Update();
  }
};

TEST_F(PlotPaint, TheBackgroundShowsTheFocus) {
  Window w(false);
  plotenv::ShowFocused(w);
  const QRect area(w.Painter()->PlotLeft(), 5, 200, 60);
  EXPECT_EQ(Dominant(w.Grab(), area), QColor(0xFA, 0xFA, 0xFF).rgb());
  w.Painter()->clearFocus();
  EXPECT_EQ(Dominant(w.Grab(), area), GUI_GetBaseColor().rgb());
}

TEST_F(PlotPaint, TheCursorLineSitsOnATick) {
  Window w(false);
  CursorInView(w, -500000000);
  const QImage img = w.Grab();
  const PLOT_INFO& i = w.Info();
  const QRect band = w.Painter()->GetTimeAxisRect();
  ASSERT_GT(i.CursorX, w.Painter()->PlotLeft());
  EXPECT_EQ(img.pixel(i.CursorX, 20), QColor(0x00, 0x80, 0x80).rgb());
  const QRgb tick = GUI_ShiftColor(GUI_GetTextColor(true), 110).rgb();
  const double s = i.TimeStep / i.PixelWidth;
  for (int k : {-2, -1, 1, 2}) {
    const int x = (int)(k * s + i.CursorX);
    SCOPED_TRACE(k);
    EXPECT_EQ(img.pixel(x, band.top() + 3), tick);
    EXPECT_EQ(img.pixel(x, 60), GUI_ShiftColor(GUI_GetBaseColor(), 30).rgb());  // its grid line
    EXPECT_NE(img.pixel(x + 3, band.top() + 3), tick);
  }
}

TEST_F(PlotPaint, WithoutDataTheCursorTickIsLabelledZero) {
  struct Case {
    I64 left;
    bool zero;
  };
  for (const Case& c : {Case{0, true}, Case{-1000000000, false}}) {
    SCOPED_TRACE(c.zero);
    plotenv::Range() = plotenv::RANGE{c.left, 0, 0, 1, 0};
    Window w(false);
    CursorInView(w, 0);
    const QImage img = w.Grab();
    const QRect band = w.Painter()->GetTimeAxisRect();
    const int x = w.Info().CursorX;
    const QRect under(x - 6, band.top() + (int)(0.45 * band.height()), 12, (int)(0.5 * band.height()) - 1);
    const int ink = Differing(img, under, w.Painter()->palette().window().color().rgb());
    if (c.zero) {
      EXPECT_GT(ink, 0);
    } else {
      EXPECT_EQ(ink, 0);
    }
    // No data: no cursor line.
    EXPECT_EQ(img.pixel(x, 20) == QColor(0x00, 0x80, 0x80).rgb(), !c.zero);
  }
}

TEST_F(PlotPaint, ALabelThatWouldCollideIsDropped) {
  struct Case {
    int pixelsApart;
    int labels;
  };
  for (const Case& c : {Case{3, 1}, Case{400, 2}}) {
    SCOPED_TRACE(c.pixelsApart);
    TL_ClearTimeRefs();
    Window w(false, 1200, 300);
    CursorInView(w, -500000000);
    const PLOT_INFO& i = w.Info();
    TL_ToggleTimeRef(i.CursorTime - (I64)(c.pixelsApart * i.PixelWidth), 0);
    w.Grab();
    EXPECT_EQ(PLOT_LabelBoxes.size(), c.labels);
  }
}

TEST_F(PlotPaint, StackedPanesShareOneBandAndOneRowOfLabels) {
  Window w(false, 1000, 400, 2);
  for (int k = 0; k < 2; ++k) {
    w.Info(k).HasPaneBelow = k == 0;
    w.Info(k).HasPaneAbove = k == 1;
  }
  w.SetScale(12);
  w.Update();
  for (int k = 0; k < 2; ++k) {
    w.Handler(k)->SetCursorTime(-500000000);
    w.Handler(k)->ScrollTo(-500000000 - w.Info(k).ViewportWidth / 2, 0);
  }
  // The upper pane: no band, its label drawn; the lower: a band, no label.
  w.Grab(0);
  EXPECT_EQ(w.Painter(0)->GetTimeAxisRect().height(), 0);
  EXPECT_EQ(PLOT_LabelBoxes.size(), 1);
  w.Grab(1);
  EXPECT_GT(w.Painter(1)->GetTimeAxisRect().height(), 0);
  EXPECT_EQ(PLOT_LabelBoxes.size(), 0);
}

}  // namespace
