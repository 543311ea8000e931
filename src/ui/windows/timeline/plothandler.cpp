// plothandler.cpp: a plot's view computed from its controls, size and data;
// time scales, scrolling, cursor placement, control changes and actions.
#include "ui/windows/timeline/plothandler.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDebug>
#include <QFrame>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSlider>
#include <QSplitter>
#include <QSplitterHandle>
#include <QWheelEvent>
#include <cmath>
#include <limits>

#include "foundation/data/ranges.h"
#include "ui/widgets/input.h"
#include "ui/widgets/inputdialog.h"
#include "ui/widgets/spinbox.h"
#include "ui/widgets/style.h"
#include "ui/windows/timeline/plotpainter.h"

namespace {

// Subtraction that stops at the ends of I64 instead of overflowing, which is undefined for signed
// integers. On overflow the sign of b tells the direction: subtracting a negative went past the
// top, anything else past the bottom. For example, 5 minus the least I64 gives the greatest I64.
I64 _PlotSatSub(I64 a, I64 b) {
  I64 r;
  if (__builtin_sub_overflow(a, b, &r)) return b < 0 ? std::numeric_limits<I64>::max() : std::numeric_limits<I64>::min();
  return r;
}

// As above with the signs turned round: adding a positive b can overflow at the top, a negative
// one at the bottom.
I64 _PlotSatAdd(I64 a, I64 b) {
  I64 r;
  if (__builtin_add_overflow(a, b, &r)) return b > 0 ? std::numeric_limits<I64>::max() : std::numeric_limits<I64>::min();
  return r;
}

// Time per pixel that puts a span across a plot less 10 pixels; plots of
// 10 pixels or fewer would divide by zero or a negative width.
double _PlotFitPixelWidth(int plotWidth, I64 span) {
  // A 1010-pixel plot and a span of 5000 give 5 per pixel. The division is on integers, so a span
  // shorter than the pixel count gives 0, and code that divides by the pixel width must test for
  // that first.
  if (plotWidth == 10) return 1;
  return (double)(span / (I64)qMax(plotWidth - 10, 1));
}

// Where hi is less than lo, lo wins.
I64 _PlotClamp(I64 t, I64 lo, I64 hi) { return qMax(qMin(t, hi), lo); }

}  // namespace

CPlotInputHandler::CPlotInputHandler(QObject* parent)
    : QObject(parent),
      Painter(nullptr),
      Controls(nullptr),
      PlotInfo(nullptr),
      PressButton(0),
      PressScrollLeft(0),
      PressScrollBottom(0),
      DataRangeCallback(nullptr) {
  // The handler sees its parent's events before the parent does; the destructor takes the filter
  // off again.
  if (parent) parent->installEventFilter(this);
}

CPlotInputHandler::~CPlotInputHandler() {
  if (parent()) parent()->removeEventFilter(this);
  if (Painter) Painter->removeEventFilter(this);
  Painter = nullptr;
  Controls = nullptr;
  PlotInfo = nullptr;
  DataRangeCallback = nullptr;
}

void CPlotInputHandler::SetPainter(CPlotPainter* painter) {
  Painter = painter;
  if (painter) painter->installEventFilter(this);
}

void CPlotInputHandler::SetPlotInfo(PLOT_INFO* info) { PlotInfo = info; }

// Any control may be null and is then skipped. Connections add up, so a second call with the same
// controls would run the slots twice for each change.
void CPlotInputHandler::SetControls(PLOT_CONTROLS* c) {
  Controls = c;
  if (!c) return;
  if (c->HorizontalBar) connect(c->HorizontalBar, &QScrollBar::valueChanged, this, &CPlotInputHandler::OnUserInputViaControl);
  if (c->VerticalBar) connect(c->VerticalBar, &QScrollBar::valueChanged, this, &CPlotInputHandler::OnUserInputViaControl);
  if (c->TimeScaleSlider) connect(c->TimeScaleSlider, &QSlider::valueChanged, this, &CPlotInputHandler::OnUserInputViaControl);
  for (QComboBox* box : {c->TimeScaleBox, c->TimeStampBox, c->PinCursorBox})
    if (box) connect(box, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &CPlotInputHandler::OnUserInputViaControl);
  // Connected by name, so the box needs nothing but a toggled(bool) signal. A renamed slot would
  // still compile here and fail at run time.
  if (c->DrawPointsBox) connect(c->DrawPointsBox, SIGNAL(toggled(bool)), this, SLOT(OnUserInputViaControl()));
  for (QAction* a : {c->FitWidthAction, c->FitHeightAction, c->GoToCursorAction, c->GoToTimeAction, c->AutoFitHeightAction,
                     c->SetOffsetAction, c->SetYAxisRangeAction})
    if (a) connect(a, &QAction::triggered, this, &CPlotInputHandler::OnUserInputViaMenuAction);
  if (c->PanesSplitter)
    for (int i = 0; i < c->PanesSplitter->count(); ++i)
      if (QSplitterHandle* h = c->PanesSplitter->handle(i)) h->installEventFilter(this);
}

int CPlotInputHandler::PlotWidth() const { return Painter ? qMax(0, Painter->width() - Painter->PlotLeft()) : 0; }

int CPlotInputHandler::PlotHeight() const { return Painter ? qMax(0, Painter->GetPlotRect().height()) : 0; }

// Needs both PlotInfo and Painter. With the viewport starting at 1000, the plot at x 50 and 2 time
// units a pixel, x 60 gives 1020. It is the inverse of xOf in UpdatePlotInfo.
I64 CPlotInputHandler::TimeAtX(int x) const {
  return PLOT_ToI64((double)PlotInfo->ViewportLeft + (double)(x - Painter->PlotLeft()) * PlotInfo->PixelWidth);
}

int CPlotInputHandler::PointerX() const { return Painter ? Painter->mapFromGlobal(PLOT_CursorPos()).x() : 0; }

void CPlotInputHandler::Repaint() {
  PLOT_UpdatePainter(Painter);
}

bool CPlotInputHandler::PainterHasFocus() const { return Painter && Painter->hasFocus(); }

// Time per pixel for the chosen scale. Apart from fit width, a scale is a time per division, and a
// division is 18 digit widths of the application font: with 7-pixel digits, 126 pixels.
double CPlotInputHandler::GetScalePixelWidth() const {
  const int index = Controls && Controls->TimeScaleBox ? Controls->TimeScaleBox->currentIndex() : -1;
  const double w0 = qMax(1, PLOT_DigitWidthOfAppFont());
  // Reads DataWidth, so UpdatePlotInfo stores the new data range before it calls this.
  if (index == TIME_SCALE_FIT_WIDTH) return _PlotFitPixelWidth(PlotWidth(), PlotInfo ? PlotInfo->DataWidth : 0);
  if (index == TIME_SCALE_CONTINUOUS) {
    const QSlider* s = Controls->TimeScaleSlider;
    double fraction = 0;
    // The slider spans the whole int range: its differences need more bits.
    if (s && s->maximum() != s->minimum())
      fraction = (double(s->value()) - s->minimum()) / (double(s->maximum()) - s->minimum());
    // The slider is logarithmic: its left end gives 10^3 time units a division, its middle
    // 10^9.278, its right end 10^15.556. SetContinuousScale inverts this formula, so the constants
    // in both must change together.
    return std::pow(10.0, 3 + 12.556 * fraction) / (18 * w0);
  }
  return (double)PLOT_GetTimePerDiv(index) / (18 * w0);
}

// Moves the scale controls to a given time per pixel. Changing the box and the slider emits the
// signals that lead to OnUserInputViaControl; the slots below hold PlotHandlerBusy meanwhile so
// that those calls return at once.
void CPlotInputHandler::SetContinuousScale(double pixelWidth) {
  if (!Controls) return;
  if (Controls->TimeScaleBox) Controls->TimeScaleBox->setCurrentIndex(TIME_SCALE_CONTINUOUS);
  QSlider* s = Controls->TimeScaleSlider;
  if (!s) return;
  s->show();
  const double a = s->minimum(), b = s->maximum();
  const double w0 = qMax(1, PLOT_DigitWidthOfAppFont());
  int v = s->minimum();
  // A width of zero or less has no logarithm; the slider then goes to its minimum.
  if (pixelWidth > 0) {
    // The small bias keeps a scale read back from the slider on the same
    // step when the logarithm lands a hair below it.
    const double x = a + (b - a) * ((std::log10(18 * w0 * pixelWidth) - 3) / 12.556) + 1e-7;
    // Bounded while still a double, because converting a double outside the int range is
    // undefined.
    v = (int)qBound(a, std::trunc(x), b);
  }
  s->setValue(v);
}

double CPlotInputHandler::GetFitPixelHeight() const {
  // A plot without height would divide by zero; 1 stands in until it has a size.
  const int h = PlotHeight();
  return h == 0 ? 1 : PlotInfo->DataHeight / h;
}

void CPlotInputHandler::ComputePixelHeight() {
  PlotInfo->PixelHeight = UTIL_RoundToNiceStep(true, GetFitPixelHeight() * 75) / 75;
}

// The value under the pointer keeps its place while the distances to both edges are scaled. With a
// view of 0 to 100 and the pointer at 25, a positive delta gives 2.5 to 92.5. A null event or a
// zero delta widens the view, as a negative one does.
std::pair<double, double> CPlotInputHandler::GetVerticalZoomRange(QWheelEvent* event) {
  const PLOT_INFO& i = *PlotInfo;
  const int y = Painter->mapFromGlobal(PLOT_CursorPos()).y();
  const double v = i.ViewportBottom + (Painter->GetPlotRect().bottom() - y) * i.PixelHeight;
  const int delta = event ? (event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x()) : 0;
  const double f = delta > 0 ? 0.9 : 1.1;
  return {v - (v - i.ViewportBottom) * f, v + (i.ViewportUpper - v) * f};
}

// Recomputes the whole view, and the order matters: data range, time and value per pixel, viewport
// size, scroll area, scroll units, bar positions, and from the bars the viewport's position. Grid
// steps, cursor, marker and selection come last, since they depend on it.
void CPlotInputHandler::UpdatePlotInfo() {
  if (!PlotInfo || !Painter) return;
  PLOT_INFO& i = *PlotInfo;
  // The old offsets are taken before the fields are overwritten; they put the bars back in place
  // when the scroll area changes size.
  const I64 oldLeftOffset = _PlotSatSub(i.ViewportLeft, i.ScrollAreaLeft);
  const I64 oldScrollWidth = i.ScrollAreaWidth;
  const double oldScrollHeight = i.ScrollAreaHeight;
  const double oldBottomOffset = i.ViewportBottom - i.ScrollAreaBottom;

  i.PinPercent = Controls && Controls->PinCursorBox ? PLOT_PinPercentOf(Controls->PinCursorBox->currentIndex()) : -1;
  i.TimeStampFormat = Controls && Controls->TimeStampBox ? Controls->TimeStampBox->currentIndex() : 0;

  // The callback is handed the widest time range here, where the fit-height action hands it the
  // viewport or the selection.
  I64 left = std::numeric_limits<I64>::min() + 1, right = std::numeric_limits<I64>::max();
  double bottom = 0, top = 1;
  I64 offset = 0;
  if (DataRangeCallback) DataRangeCallback(&left, &right, &bottom, &top, &offset);
  else left = right = 0;  // no owner: no data
  i.DataLeft = left;
  i.DataRight = right;
  i.DataBottom = bottom;
  i.DataTop = top;
  i.TimeOffset = offset;
  // Subtracted unsigned, as the signed difference could overflow. If the callback leaves the
  // widest range untouched the width comes out as -2, which the DataWidth > 0 test below takes as
  // no data.
  i.DataWidth = (I64)((U64)right - (U64)left);
  i.DataHeight = top - bottom;

  i.PixelWidth = GetScalePixelWidth();
  // A fixed scale keeps the pixel height that a menu action set; otherwise it follows the data
  // height stored just above.
  if (!i.FixedScale) ComputePixelHeight();

  const int pw = PlotWidth(), ph = PlotHeight();
  i.ViewportWidth = PLOT_ToI64(pw * i.PixelWidth);
  i.ViewportHeight = ph * i.PixelHeight;

  // The scroll area holds the positions the viewport's left edge may take. It begins one viewport
  // before the data, so both ends of the data can be brought to the opposite edge. Data from 1000
  // to 5000 in a viewport of 800 gives 200 to 5000.
  i.ScrollAreaLeft = i.DataWidth != 0 ? _PlotSatSub(i.DataLeft, i.ViewportWidth) : i.DataRight;
  i.ScrollAreaRight = i.DataRight;
  i.ScrollAreaWidth = _PlotSatSub(i.ScrollAreaRight, i.ScrollAreaLeft);
  // A fixed range can widen the vertical scroll area beyond the data but does not narrow it.
  i.ScrollAreaBottom = i.FixedRange && i.FixedRangeBottom < i.DataBottom ? i.FixedRangeBottom : i.DataBottom;
  i.ScrollAreaTop = (i.FixedRange && i.FixedRangeTop > i.DataTop ? i.FixedRangeTop : i.DataTop) - i.ViewportHeight;
  // A viewport taller than the data leaves nothing to scroll: data 0 to 100 in a viewport of 120
  // would put the top at -20, so it is raised to 0 and the height becomes 0.
  if (i.ScrollAreaTop < i.ScrollAreaBottom) i.ScrollAreaTop = i.ScrollAreaBottom;
  i.ScrollAreaHeight = qMax(0.0, i.ScrollAreaTop - i.ScrollAreaBottom);

  CLongRangeScrollBar* hbar = Controls ? Controls->HorizontalBar : nullptr;
  CLongRangeScrollBar* vbar = Controls ? Controls->VerticalBar : nullptr;
  // Without a bar or anything to scroll the factor is 1, which keeps the reciprocal on the next
  // line finite.
  i.ScrollUnitsPerTime = hbar && i.ScrollAreaWidth > 0 ? (double)hbar->maximum64 / (double)i.ScrollAreaWidth : 1;
  i.TimePerScrollUnit = 1 / i.ScrollUnitsPerTime;
  i.ScrollUnitsPerValue = vbar && i.ScrollAreaHeight > 0 ? (double)vbar->maximum64 / i.ScrollAreaHeight : 1;
  i.ValuePerScrollUnit = 1 / i.ScrollUnitsPerValue;

  // The bar is rewritten when the scroll area's width changed, so the view keeps its distance from
  // the area's left end. With a bar maximum of 9600, an offset of 1200 is position 2400 in an area
  // of 4800 and 1200 in one of 9600.
  if (hbar && std::fabs((double)i.ScrollAreaWidth - (double)oldScrollWidth) >= 1e-15)
    hbar->SetValue64((U64)qMax<I64>(0, PLOT_ToI64(i.ScrollUnitsPerTime * (double)oldLeftOffset)));
  if (vbar && std::fabs(i.ScrollAreaHeight - oldScrollHeight) >= 1e-15)
    vbar->SetValue64((U64)qMax<I64>(0, PLOT_ToI64(i.ScrollUnitsPerValue * oldBottomOffset)));

  // The viewport's position is derived from the bars on each update. A value written straight into
  // ViewportLeft or ViewportBottom would be lost, so moving the view goes through ScrollTo.
  i.ViewportLeft = PLOT_ToI64((hbar ? (double)hbar->value64 : 0.0) * i.TimePerScrollUnit + (double)i.ScrollAreaLeft);
  i.ViewportRight = _PlotSatAdd(i.ViewportLeft, i.ViewportWidth);
  i.ViewportBottom = (vbar ? (double)vbar->value64 : 0.0) * i.ValuePerScrollUnit + i.ScrollAreaBottom;
  i.ViewportUpper = i.ViewportBottom + i.ViewportHeight;

  const int scale = Controls && Controls->TimeScaleBox ? Controls->TimeScaleBox->currentIndex() : -1;
  // These two scales have no preset time per division, so a round step near 36 digit widths is
  // chosen. The presets use their own time per division.
  if (scale == TIME_SCALE_FIT_WIDTH || scale == TIME_SCALE_CONTINUOUS)
    i.TimeStep = PLOT_ToI64(UTIL_RoundToNiceStep(false, 36.0 * PLOT_DigitWidthOfAppFont() * i.PixelWidth));
  else
    i.TimeStep = PLOT_GetTimePerDiv(scale);

  i.ValueStep = UTIL_RoundToNiceStep(false, i.PixelHeight * 75);
  i.ValueStepPixels = 75;
  // At a fixed scale the round step need not fill 75 pixels. With 0.8 a pixel, 75 pixels cover 60,
  // so a step of 50 takes 62.5 pixels.
  if (i.FixedScale && i.PixelHeight > 0) i.ValueStepPixels = i.ValueStep / (i.PixelHeight * 75) * 75;

  i.MouseX = PointerX();
  i.MouseTime = PLOT_ToI64((i.MouseX - Painter->PlotLeft()) * i.PixelWidth + (double)i.ViewportLeft);

  // Data that moved on beneath them (a ring overrun, a span that shrank)
  // leaves neither the movable cursor nor a selection outside it; a
  // selection with nothing left in the data goes.
  bool selectionMoved = false;
  if (i.DataWidth > 0) {
    if (i.PinPercent < 0) i.CursorTime = _PlotClamp(i.CursorTime, i.DataLeft, i.DataRight);
    // A SelectionWidthX other than 0 is what marks a selection as present.
    if (i.SelectionWidthX != 0 && (i.SelectionLeft < i.DataLeft || i.SelectionRight > i.DataRight)) {
      const I64 left = _PlotClamp(i.SelectionLeft, i.DataLeft, i.DataRight);
      const I64 right = _PlotClamp(i.SelectionRight, i.DataLeft, i.DataRight);
      if (right <= left) {
        ClearSelection();
      } else {
        i.SelectionLeft = left;
        i.SelectionRight = right;
        i.SelectionWidth = right - left;
        selectionMoved = true;
      }
    }
  }

  if (i.PixelWidth > 0) {
    const auto xOf = [&i, this](I64 t) {
      return PLOT_ToI32(((double)t - (double)i.ViewportLeft) / i.PixelWidth + Painter->PlotLeft());
    };
    // A pinned cursor stays at its share of the viewport and its time follows the scrolling: at 50
    // percent of a viewport of 800 starting at 200 it is 600. This needs the new ViewportLeft, and
    // xOf below needs the result.
    if (i.PinPercent >= 0) i.CursorTime = PLOT_ToI64((double)i.ViewportWidth * i.PinPercent / 100 + (double)i.ViewportLeft);
    i.CursorX = xOf(i.CursorTime);
    i.MarkerX = xOf(i.MarkerTime);
    if (selectionMoved) {
      i.SelectionLeftX = xOf(i.SelectionLeft);
      i.SelectionRightX = xOf(i.SelectionRight);
      // At least 1, since 0 would mean that there is no selection.
      i.SelectionWidthX = qMax(i.SelectionRightX - i.SelectionLeftX, 1);
    }
  }
}

// Single and page steps of a bar: 2^31 - 1 over the number of steps that
// span the scroll area, so that one arrow click moves one step.
static int _PlotBarStep(I64 k) {
  // Four steps across the area give 536870911. A step longer than the whole area gives k = 0,
  // which must not reach the division.
  if (k < 1) return (int)qMax<I64>(k, 0);
  return (int)(2147483647 / k);
}

void CPlotInputHandler::UpdateScrollSteps() {
  // The steps are ratios of the scroll area to the grid step and the viewport, so these are
  // brought up to date first.
  UpdatePlotInfo();
  if (!PlotInfo || !Controls) return;
  const PLOT_INFO& i = *PlotInfo;
  if (CLongRangeScrollBar* h = Controls->HorizontalBar) {
    if (i.TimeStep != 0 && i.ViewportWidth != 0) {
      h->setSingleStep(_PlotBarStep(i.ScrollAreaWidth / i.TimeStep));
      h->setPageStep(_PlotBarStep(i.ScrollAreaWidth / i.ViewportWidth));
    }
  }
  if (CLongRangeScrollBar* v = Controls->VerticalBar) {
    const bool show = i.ScrollAreaHeight > 0;
    v->setVisible(show);
    // With no height to scroll, one scroll unit counts as one value unit, so a leftover position
    // of 500 would lift the view by 500 above the data's bottom.
    if (!show && v->value64 != 0) v->SetValue64(0);
    if (i.ValueStep != 0 && i.ViewportHeight != 0) {
      v->setSingleStep(_PlotBarStep(PLOT_ToI64(i.ScrollAreaHeight / i.ValueStep)));
      v->setPageStep(_PlotBarStep(PLOT_ToI64(i.ScrollAreaHeight / i.ViewportHeight)));
    }
  }
}

// Moves the bars alone; PlotInfo's viewport follows at the next UpdatePlotInfo. The scroll area
// and unit factors must already match the current scale. Targets outside the bar's range stop at
// its ends.
void CPlotInputHandler::ScrollTo(I64 left, double bottom) {
  if (!PlotInfo || !Controls) return;
  const PLOT_INFO& i = *PlotInfo;
  if (CLongRangeScrollBar* h = Controls->HorizontalBar) {
    // The inverse of the ViewportLeft computation: with the area starting at 200 and 2 units per
    // time unit, a left edge of 1400 is position 2400.
    const double pos = ((double)left - (double)i.ScrollAreaLeft) * i.ScrollUnitsPerTime;
    h->SetValue64((U64)qBound<I64>(0, PLOT_ToI64(pos), h->maximum64));
  }
  if (CLongRangeScrollBar* v = Controls->VerticalBar) {
    const double pos = (bottom - i.ScrollAreaBottom) * i.ScrollUnitsPerValue;
    v->SetValue64((U64)qBound<I64>(0, PLOT_ToI64(pos), v->maximum64));
  }
}

void CPlotInputHandler::SetCursorTime(I64 time) {
  if (!PlotInfo) return;
  PLOT_INFO& i = *PlotInfo;
  i.CursorTime = qMax(qMin(time, i.DataRight), i.DataLeft);
  if (Controls && Controls->LongRangeBar) {
    CLongRangeScrollBar* bar = Controls->LongRangeBar;
    // This bar holds the cursor's distance from the start of the data, not an absolute time.
    bar->SetValue64((U64)qBound<I64>(0, _PlotSatSub(time, i.DataLeft), bar->maximum64));
  }
}

void CPlotInputHandler::PlaceCursor(I64 time) {
  if (!PlotInfo) return;
  const PLOT_INFO& i = *PlotInfo;
  if (i.PinPercent >= 0) {
    // A pinned cursor cannot move, so the data is scrolled beneath it: to put time 600 at 50
    // percent of a viewport of 800, the left edge goes to 200.
    if (i.ViewportWidth > 0) ScrollTo(_PlotSatSub(time, PLOT_ToI64((double)i.ViewportWidth * i.PinPercent / 100)), i.ViewportBottom);
  } else {
    SetCursorTime(time);
  }
}

// Scrolls as little as needed. With a viewport of 800 from 200 and a step of 100, time 700 moves
// nothing; 950 is too near the right edge, so the view starts at 250 and leaves one step beyond
// it; 1450 is at least a viewport from the centre, so it is centred, from 1050.
void CPlotInputHandler::EnsureTimeVisible(I64 time) {
  if (!PlotInfo) return;
  const PLOT_INFO& i = *PlotInfo;
  const I64 w = i.ViewportWidth;
  const double d = (double)time - ((double)i.ViewportLeft + (double)(w / 2));
  if (std::fabs(d) >= (double)w) {
    ScrollTo(_PlotSatSub(time, w / 2), i.ViewportBottom);
  } else if (std::fabs(d) >= (double)(w / 2 - i.TimeStep)) {
    if (d < 0) ScrollTo(_PlotSatSub(time, i.TimeStep), i.ViewportBottom);
    else ScrollTo(_PlotSatSub(_PlotSatAdd(time, i.TimeStep), w), i.ViewportBottom);
  }
}

void CPlotInputHandler::GoToTime(I64 time) {
  PlaceCursor(time);
  // PlaceCursor may have moved just the bars, so the viewport and the cursor's pixel position are
  // recomputed before painting.
  UpdatePlotInfo();
  Repaint();
}

void CPlotInputHandler::ShowTime(I64 time) {
  // With the flag set, OnUserInputViaControl would ignore the bars' signals and the view would not
  // follow the scroll.
  PlotHandlerBusy = false;
  EnsureTimeVisible(time);
  Repaint();
}

// Needs PlotInfo. The zero time width stops the fit-width action, and the zero pixel width marks
// the selection as absent.
void CPlotInputHandler::ClearSelection() {
  PLOT_INFO& i = *PlotInfo;
  i.SelectionLeft = i.SelectionRight = i.SelectionWidth = 0;
  i.SelectionLeftX = i.SelectionRightX = i.SelectionWidthX = 0;
}

void CPlotInputHandler::OnDropDownTimeScaleIdxChanged() {
  if (!Controls || !Controls->TimeScaleBox || !PlotInfo) return;
  if (Controls->TimeScaleBox->currentIndex() == TIME_SCALE_CONTINUOUS) {
    if (Controls->TimeScaleSlider) Controls->TimeScaleSlider->show();
    // PixelWidth still holds the previous scale here, as UpdatePlotInfo has not run since the box
    // changed. The slider therefore starts at the scale in view, without a jump.
    SetContinuousScale(PlotInfo->PixelWidth);
  } else if (Controls->TimeScaleSlider) {
    Controls->TimeScaleSlider->hide();
  }
}

void CPlotInputHandler::OnUserInputViaControl() {
  // The work below changes bars and sliders whose signals are connected to this same slot; the
  // flag ends such nested calls.
  if (PlotHandlerBusy || !PlotInfo || !Painter || !Controls) return;
  PlotHandlerBusy = true;
  QObject* from = sender();
  QComboBox* scaleBox = Controls->TimeScaleBox;
  const int scale = scaleBox ? scaleBox->currentIndex() : -1;
  if (from && from == scaleBox) OnDropDownTimeScaleIdxChanged();
  bool anchored = false;
  I64 anchor = 0;
  double anchorPixels = 0;
  // A scale change keeps one time, the anchor, at its pixel. Time and pixel must be taken before
  // UpdateScrollSteps replaces the viewport and PixelWidth. Fit width shows all the data and needs
  // no anchor.
  if (from && (from == scaleBox || from == Controls->TimeScaleSlider) && scale != TIME_SCALE_FIT_WIDTH) {
    const PLOT_INFO& i = *PlotInfo;
    auto inView = [&i](I64 t) { return t >= i.ViewportLeft && t <= i.ViewportRight; };
    const bool wheel = CInput::Instance()->lastInputKind == INPUT_KIND_WHEEL;
    const bool overPlot = qobject_cast<CPlotPainter*>(QApplication::focusWidget()) != nullptr;
    // The time under the pointer is used if the wheel was the last input and a plot has the focus;
    // otherwise the cursor if it is in view, and failing that the centre of the viewport.
    if (inView(i.MouseTime) && wheel && overPlot) anchor = _PlotClamp(i.MouseTime, i.DataLeft, i.DataRight);
    else if (inView(i.CursorTime)) anchor = i.CursorTime;
    else anchor = i.ViewportLeft + i.ViewportWidth / 2;
    anchorPixels = ((double)anchor - (double)i.ViewportLeft) / (i.PixelWidth != 0 ? i.PixelWidth : 1.0);
    anchored = true;
  }
  UpdateScrollSteps();
  if (anchored) {
    // If the anchor 1000 was 400 pixels from the left edge and a pixel now covers 2, the view must
    // start at 200.
    ScrollTo(_PlotSatSub(anchor, PLOT_ToI64(PlotInfo->PixelWidth * anchorPixels)), PlotInfo->ViewportBottom);
  } else if (from && from == scaleBox && scale == TIME_SCALE_FIT_WIDTH) {
    // The whole data in view: it starts at the plot's left edge.
    ScrollTo(PlotInfo->DataLeft, PlotInfo->ViewportBottom);
  }
  // ScrollTo changed the bars, so a second pass brings the viewport in line with them before the
  // repaint.
  UpdateScrollSteps();
  Repaint();
  PlotHandlerBusy = false;
}

void CPlotInputHandler::OnUserInputViaMenuAction() {
  if (PlotHandlerBusy || !PlotInfo || !Painter || !Controls) return;
  PlotHandlerBusy = true;
  OnMenuActionTriggered(qobject_cast<QAction*>(sender()));
  // Runs after actions that returned early too, and carries out the ones that just set flags, such
  // as automatic height.
  UpdateScrollSteps();
  Repaint();
  PlotHandlerBusy = false;
}

void CPlotInputHandler::OnMenuActionTriggered(QAction* action) {
  if (!action || !Controls || !PlotInfo) return;
  PLOT_INFO& i = *PlotInfo;
  const PLOT_CONTROLS& c = *Controls;
  const int ph = PlotHeight();
  if (action == c.FitWidthAction) {
    // Nothing to fit (no data, or none selected): the view stays.
    if (i.SelectionWidth < 1) {
      ClearSelection();
      return;
    }
    SetContinuousScale(_PlotFitPixelWidth(PlotWidth(), i.SelectionWidth));
    // ScrollTo uses the scroll area and unit factors, which still belong to the old scale until
    // this update.
    UpdatePlotInfo();
    ScrollTo(i.SelectionLeft, i.ViewportBottom);
    ClearSelection();
  } else if (action == c.FitHeightAction) {
    const I64 oldLeft = i.ViewportLeft;
    I64 left = i.ViewportLeft, right = i.ViewportRight;
    if (i.SelectionWidth >= 1) {
      left = i.SelectionLeft;
      right = i.SelectionRight;
    }
    double bottom = i.DataBottom, top = i.DataTop;
    // Takes the time span in and gives its value range back. The offset is not wanted here, so the
    // callback has to accept a null pointer for it.
    if (DataRangeCallback) DataRangeCallback(&left, &right, &bottom, &top, nullptr);
    // setChecked does not emit triggered, so this does not start the automatic-height branch.
    if (c.AutoFitHeightAction) c.AutoFitHeightAction->setChecked(false);
    i.PixelHeight = ph == 0 ? 1 : (top - bottom) / ph;
    // Without this, UpdatePlotInfo would replace the pixel height just set with its own.
    i.FixedScale = 1;
    UpdatePlotInfo();
    ScrollTo(oldLeft, bottom);
  } else if (action == c.SetYAxisRangeAction) {
    // Where several handlers are connected to one action, the one whose painter has the focus asks
    // for the range.
    if (!PainterHasFocus()) return;
    const std::pair<double, double> r = AskYAxisRange();
    // Two zeros mean cancelled or unreadable, so a typed range of 0 to 0 also changes nothing.
    if (r.first == 0 && r.second == 0) return;
    if (c.AutoFitHeightAction) c.AutoFitHeightAction->setChecked(false);
    i.FixedScale = 1;
    // Lets the scroll area reach beyond the data. With data from 0 to 10 and a range of -5 to 20
    // in 250 pixels, a pixel is 0.1 and the area starts at -5; without the flag it would start at
    // 0 and the view could not go lower.
    i.FixedRange = 1;
    i.FixedRangeBottom = r.first;
    i.FixedRangeTop = r.second;
    i.PixelHeight = ph == 0 ? 1 : std::fabs(r.second - r.first) / ph;
    UpdatePlotInfo();
    ScrollTo(i.ViewportLeft, r.first);
  } else if (action == c.AutoFitHeightAction) {
    // Unchecking freezes the present pixel height; checking lets the next update compute it from
    // the data. Either way a typed range is dropped.
    i.FixedScale = action->isChecked() ? 0 : 1;
    i.FixedRange = 0;
  } else if (action == c.GoToCursorAction) {
    if (i.PinPercent < 0) ScrollTo(_PlotSatSub(i.CursorTime, i.ViewportWidth / 2), i.ViewportBottom);
  } else if (action == c.GoToTimeAction) {
    // Without data there is no time to go to: the cursor stays.
    if (!action->data().isValid() || i.DataWidth == 0) return;
    PlaceCursor(_PlotClamp(action->data().toLongLong(), i.DataLeft, i.DataRight));
    // For a free cursor PlaceCursor sets the time without scrolling, so the view is centred on it
    // here. For a pinned one it has already scrolled.
    if (i.PinPercent < 0) ScrollTo(_PlotSatSub(i.CursorTime, i.ViewportWidth / 2), i.ViewportBottom);
  } else if (action == c.SetOffsetAction) {
    i.OffsetMode = 1;
    i.OffsetKeyboard = PainterHasFocus() ? 1 : 0;
    // The marker starts one grid step after the cursor so that the two do not coincide, and is
    // scrolled into view before its pixel position is computed.
    i.MarkerTime = _PlotSatAdd(i.CursorTime, i.TimeStep);
    EnsureTimeVisible(i.MarkerTime);
    UpdatePlotInfo();
  }
}

std::pair<double, double> CPlotInputHandler::AskYAxisRange() {
  const PLOT_INFO& i = *PlotInfo;
  CInputDialog dialog(Painter);
  const QString name = Painter->objectName();
  if (name == QLatin1String("graphPainterData")) CInputDialog::SetTitleFromActionText(&dialog, QStringLiteral("Data Plot"));
  else if (name == QLatin1String("graphPainterPower")) CInputDialog::SetTitleFromActionText(&dialog, QStringLiteral("Power Plot"));
  dialog.groupBox->setTitle(QStringLiteral("Y-axis range:"));
  // Six significant digits, so accepting the fields unchanged can give a slightly rounded range.
  dialog.lineEditMin->setText(QString::number(i.ViewportBottom, 'g', 6));
  dialog.lineEditMax->setText(QString::number(i.ViewportUpper, 'g', 6));
  dialog.lineEdit->hide();
  dialog.comboBox->hide();
  dialog.frameMinMax->show();
  // The min and max fields are checked when read below; the dialog's own
  // check looks at the hidden single-line field.
  dialog.validationMode = INPUT_MODE_TEXT;
  dialog.textEdit->setMinimumHeight(GUI_GetLineHeight(FONT_APP) + 8);
  dialog.comboBox->setMinimumHeight(GUI_GetLineHeight(FONT_APP) + 12);
  dialog.EqualizeButtonWidths();
  dialog.resize(dialog.sizeHint());
  dialog.move(dialog.GetDefaultPos());
  // A RunHook, when set, supplies the result in place of the modal dialog.
  const int result = CInputDialog::RunHook ? CInputDialog::RunHook(&dialog) : dialog.exec();
  if (result != 1) return {0, 0};
  bool okMin = false, okMax = false;
  const double lo = dialog.lineEditMin->text().trimmed().toDouble(&okMin);
  const double hi = dialog.lineEditMax->text().trimmed().toDouble(&okMax);
  // One empty or unreadable field discards both.
  if (!okMin || !okMax) return {0, 0};
  return {lo, hi};
}

void PLOT_DumpInfo(const PLOT_INFO& i) {
  const QString stars(54, QLatin1Char('*'));
  // noquote, since qDebug would otherwise print a QString in quotation marks.
  qDebug().noquote() << stars;
  qDebug().noquote() << "*                    PLOT INFO ";
  qDebug().noquote() << stars;
  qDebug() << "PixelWidth:          " << i.PixelWidth;
  qDebug() << "PixelHeight:         " << i.PixelHeight;
  qDebug() << "ViewportLeft:        " << i.ViewportLeft;
  qDebug() << "ViewportBottom:      " << i.ViewportBottom;
  qDebug() << "ViewportWidth:       " << i.ViewportWidth;
  qDebug() << "ViewportHeight:      " << i.ViewportHeight;
  qDebug() << "ScrollAreaWidth:     " << i.ScrollAreaWidth;
  qDebug() << "DataWidth:           " << i.DataWidth;
}
