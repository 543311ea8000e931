// plotinfo.cpp: the time-scale and pin-cursor tables, the pointer source and
// the program-wide state of the plots.
#include "ui/windows/timeline/plotinfo.h"

#include <QCursor>
#include <QGuiApplication>
#include <QWidget>
#include <cmath>
#include <limits>

#include "trace/itrace.h"
#include "ui/widgets/style.h"

// The position is the meaning. PLOT_GetTimePerDiv computes its times by the same index and the two
// modes are told apart by index, so an entry inserted or moved here must be matched there and in
// the TIME_SCALE values.
const char* const PLOT_TimeScaleNames[36] = {
    "1 ns / Div",   "2 ns / Div",   "5 ns / Div",   "10 ns / Div",  "20 ns / Div",  "50 ns / Div",
    "100 ns / Div", "200 ns / Div", "500 ns / Div", "1 us / Div",   "2 us / Div",   "5 us / Div",
    "10 us / Div",  "20 us / Div",  "50 us / Div",  "100 us / Div", "200 us / Div", "500 us / Div",
    "1 ms / Div",   "2 ms / Div",   "5 ms / Div",   "10 ms / Div",  "20 ms / Div",  "50 ms / Div",
    "100 ms / Div", "200 ms / Div", "500 ms / Div", "1 s / Div",    "2 s / Div",    "5 s / Div",
    "10 s / Div",   "100 s / Div",  "200 s / Div",  "500 s / Div",  "Fit Width",    "Continuous"};

const char* const PLOT_PinCursorNames[11] = {
    "Cursor Movable", "Cursor Left",      "Cursor at 10 %", "Cursor at 20 %", "Cursor at 30 %", "Cursor at 40 %",
    "Cursor at center", "Cursor at 60 %", "Cursor at 70 %", "Cursor at 80 %", "Cursor at 90 %"};

bool PlotHandlerBusy = false;
bool PlotUpdatesHeld = false;
bool PlotUpdateOwed = false;

void PLOT_UpdatePainter(QWidget* painter) {
  if (!painter) return;
  // Only the fact that a repaint was asked for is kept, not which painter asked, so whoever ends
  // the hold has to repaint all of them.
  if (PlotUpdatesHeld) PlotUpdateOwed = true;
  else painter->update();
}
PLOT_PANE_HANDLERS PLOT_PaneHandlers = {nullptr, nullptr, nullptr};

namespace {
QPoint (*_plotCursorPosFn)() = nullptr;
Qt::MouseButtons (*_plotButtonsFn)() = nullptr;
}  // namespace

// Index 7 takes mantissa 2 and two factors of ten: 1000 * 2 * 100 = 200000 ps, the "200 ns / Div"
// entry.
I64 PLOT_GetTimePerDiv(int index) {
  // 1-2-5 from 1 ns to 10 s, then 100, 200 and 500 s.
  if (index >= 0 && index <= 30) {
    static const I64 mantissa[3] = {1, 2, 5};
    I64 v = 1000 * mantissa[index % 3];
    for (int i = 0; i < index / 3; ++i) v *= 10;
    return v;
  }
  switch (index) {
    case 31: return 100000000000000ll;
    case 32: return 200000000000000ll;
    case 33: return 500000000000000ll;
    default: return 0;
  }
}

I32 PLOT_PinPercentOf(int index) {
  // Index 6, "Cursor at center", gives (6 - 1) * 10 = 50. Index 0 and anything outside the table,
  // such as the -1 of an empty combo box, mean movable.
  if (index == 1) return 0;
  if (index >= 2 && index <= 10) return (index - 1) * 10;
  return -1;
}

int PLOT_DigitWidthOfAppFont() { return GUI_GetTextWidth(FONT_APP, QStringLiteral("0")); }

QPoint PLOT_CursorPos() { return _plotCursorPosFn ? _plotCursorPosFn() : QCursor::pos(); }

Qt::MouseButtons PLOT_MouseButtons() { return _plotButtonsFn ? _plotButtonsFn() : QGuiApplication::mouseButtons(); }

// A null function brings back Qt's own source for that half.
void PLOT_SetPointerSource(QPoint (*cursorPos)(), Qt::MouseButtons (*buttons)()) {
  _plotCursorPosFn = cursorPos;
  _plotButtonsFn = buttons;
}

double PLOT_ClockFrequency() {
  const U64 f = ITRACE_GetClock();
  // Callers divide by the result, so a clock of 0 counts as 1 Hz.
  return f ? (double)f : 1.0;
}

I32 PLOT_ToI32(double value) {
  // NaN fails both comparisons below and would reach the cast, which is undefined for it.
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return std::numeric_limits<I32>::max();
  if (value <= -2147483648.0) return std::numeric_limits<I32>::min();
  return (I32)value;
}

I64 PLOT_ToI64(double value) {
  if (std::isnan(value)) return 0;
  // As a double this limit rounds up to 2^63, which no longer fits an I64, so equality must
  // saturate too.
  if (value >= 9223372036854775807.0) return std::numeric_limits<I64>::max();
  if (value <= -9223372036854775808.0) return std::numeric_limits<I64>::min();
  return (I64)value;
}
