// plotinfo.h: the view record and the control record of one plot of the
// timeline window, the time-scale table, and the program-wide state the
// plot painters and input handlers share. GUI thread only.
#pragma once

#include <QPoint>
#include <QString>
#include <Qt>
#include "foundation/types.h"

class QAction;
class QComboBox;
class QLabel;
class QSlider;
class QSplitter;
class QWidget;
class CLongRangeScrollBar;
class CPlotInputHandler;

// The view of one plot. The input handler computes it from the controls,
// the widget size and the data range; the painter only reads it. Times are
// picoseconds, values are in the unit of the plotted data.
struct PLOT_INFO {
  I64 CursorTime;            // within DataLeft..DataRight when set through the handler
  I32 CursorX;               // widget x of the cursor
  I64 MouseTime;             // time under the mouse pointer
  I32 MouseX;                // widget x of the mouse pointer
  I64 MarkerTime;            // the offset marker (second line of set-offset mode)
  I32 MarkerX;               // widget x of the offset marker
  I64 ViewportLeft;          // time at the left edge of the plot area
  I64 ViewportRight;         // ViewportLeft + ViewportWidth
  I64 ViewportWidth;         // plot-area width x PixelWidth, truncated
  double ViewportUpper;      // ViewportBottom + ViewportHeight
  double ViewportBottom;     // value at the bottom edge of the plot area
  double ViewportHeight;     // plot-area height x PixelHeight
  I64 ScrollAreaLeft;        // smallest allowed ViewportLeft
  I64 ScrollAreaRight;       // largest allowed ViewportLeft
  I64 ScrollAreaWidth;       // ScrollAreaRight - ScrollAreaLeft
  double ScrollAreaTop;      // largest allowed ViewportBottom
  double ScrollAreaBottom;   // smallest allowed ViewportBottom
  double ScrollAreaHeight;   // ScrollAreaTop - ScrollAreaBottom, at least 0
  double FixedRangeTop;      // top of a value range the user chose
  double FixedRangeBottom;   // bottom of that range
  I64 DataLeft;              // time of the first sample
  I64 DataRight;             // time of the last sample
  I64 DataWidth;             // DataRight - DataLeft; 0: no data
  double DataTop;            // largest shown value
  double DataBottom;         // smallest shown value
  double DataHeight;         // DataTop - DataBottom
  I64 SelectionLeft;         // time at the left edge of the selection
  I32 SelectionLeftX;        // widget x of that edge
  I64 SelectionRight;        // time at the right edge
  I32 SelectionRightX;       // widget x of that edge
  I64 SelectionWidth;        // SelectionRight - SelectionLeft
  I32 SelectionWidthX;       // SelectionRightX - SelectionLeftX; 0: no selection
  I64 TimeStep;              // time of one division (between labelled ticks)
  double ValueStep;          // value between two labelled value lines
  double ValueStepPixels;    // pixels between two labelled value lines
  I64 UserOffset;            // offset entered in set-offset mode
  I64 TimeOffset;            // offset of the sample times (from the data-range callback)
  double PixelWidth;         // time per pixel
  double PixelHeight;        // value per pixel
  double TimePerScrollUnit;  // 1 / ScrollUnitsPerTime
  double ScrollUnitsPerTime; // horizontal scroll-bar units per picosecond
  double ValuePerScrollUnit; // 1 / ScrollUnitsPerValue
  double ScrollUnitsPerValue;// vertical scroll-bar units per value unit
  I32 PinPercent;            // pinned cursor in percent of the viewport; -1 movable
  U8 CursorGrabbed;          // a left press grabbed the cursor or the offset marker
  U8 OffsetKeyboard;         // set-offset mode began while the plot had the focus
  U8 OffsetMode;             // set-offset mode: the offset marker is shown
  U8 DrawPoints;             // graphs draw samples as points
  U8 FixedScale;             // PixelHeight stays as set
  U8 HasPaneBelow;           // a pane below: no time-axis band, no lower arrow heads
  U8 HasPaneAbove;           // a pane above: no marker labels, no upper arrow heads
  U8 FixedRange;             // FixedRangeTop/Bottom widen the vertical scroll area
  I32 TimeStampFormat;       // 0 "Time", 1 "Cycles"
};

// The controls of one plot, built by the timeline window; most are shared
// by the three plots, so one change drives all three handlers. The entries
// after SetYAxisRangeAction belong to the code pane alone (null otherwise).
struct PLOT_CONTROLS {
  QComboBox* TimeScaleBox;          // comboBoxTimeScale
  QComboBox* TimeStampBox;          // comboBoxTimeStamps
  QComboBox* PinCursorBox;          // comboBoxPinCursor
  QWidget* DrawPointsBox;           // the plot's draw-points check box (a QCheckBox)
  QSlider* TimeScaleSlider;         // sliderTimeScale
  CLongRangeScrollBar* HorizontalBar;   // scrollBarX
  CLongRangeScrollBar* VerticalBar;     // the plot's vertical scroll bar
  CLongRangeScrollBar* LongRangeBar;    // follows the cursor; the code pane only
  QSplitter* PanesSplitter;         // stacks the panes
  QAction* FitWidthAction;          // zoom to the selection
  QAction* FitHeightAction;         // this plot's own
  QAction* GoToCursorAction;
  QAction* GoToTimeAction;
  QAction* AutoFitHeightAction;     // this plot's own
  QAction* Reserved;                // always null
  QAction* SetOffsetAction;
  QAction* SetYAxisRangeAction;
  QAction* GotoFuncStartAction;
  QAction* GotoFuncEndAction;
  QAction* GotoNextFuncAction;
  QAction* GotoPrevFuncAction;
  QAction* GotoNextExecAction;
  QAction* GotoPrevExecAction;
  QLabel* FunctionInfoLabel;        // labelFunctionInfo
  QLabel* FunctionInfoTextLabel;    // labelFunctionInfoText
};

// The owner's data range: left and right are in/out times (INT64_MIN + 1
// and INT64_MAX on entry mean the whole data, which the callback replaces
// by the data's start and end); bottom and top receive the value range
// within left..right (top = bottom + 1 when they are equal); offset, when
// not null, receives the plot's TimeOffset.
typedef void (*PlotDataRangeCallback)(I64* left, I64* right, double* bottom, double* top, I64* offset);

// Time-scale combo box: 0..33 are table scales, then the two modes.
enum { TIME_SCALE_COUNT_OF_TABLE = 34, TIME_SCALE_FIT_WIDTH = 34, TIME_SCALE_CONTINUOUS = 35 };
// The texts of the 36 entries, in order.
extern const char* const PLOT_TimeScaleNames[36];
// Time per division in picoseconds of a table entry; 0 for any other index.
I64 PLOT_GetTimePerDiv(int index);
// Pin-cursor combo box entries and their PinPercent (-1 movable).
extern const char* const PLOT_PinCursorNames[11];
I32 PLOT_PinPercentOf(int index);
// Width of "0" in the application font: one division is 18 of them.
int PLOT_DigitWidthOfAppFont();

// Set while one plot handler reacts, so that the changes it causes in the
// shared controls do not re-enter any handler.
extern bool PlotHandlerBusy;

// While set, a repaint of a plot painter is noted as owed instead of asked
// for: the timeline window's tick holds them while the target runs and
// paints all panes together at its own pace (the owed flag stays until it
// does).
extern bool PlotUpdatesHeld;
extern bool PlotUpdateOwed;
void PLOT_UpdatePainter(QWidget* painter);

// The pointer's global position and the mouse buttons held. The offscreen
// platform has no pointer, so tests set their own source.
QPoint PLOT_CursorPos();
Qt::MouseButtons PLOT_MouseButtons();
void PLOT_SetPointerSource(QPoint (*cursorPos)(), Qt::MouseButtons (*buttons)());

// The clock of the trace time stamps in Hz (never 0): half a period is
// 5 x 10^11 / f picoseconds.
double PLOT_ClockFrequency();

// The three panes' handlers, set by the timeline window; going to a time
// moves all of them. Null entries are skipped.
struct PLOT_PANE_HANDLERS {
  CPlotInputHandler* data;   // DataPlotHandler
  CPlotInputHandler* power;  // PowerPlotHandler
  CPlotInputHandler* code;   // CodePlotHandler
};
extern PLOT_PANE_HANDLERS PLOT_PaneHandlers;

// Saturating conversions for the pixel and time arithmetic: a far-away time
// at a fine scale lies billions of pixels off screen.
I32 PLOT_ToI32(double value);
I64 PLOT_ToI64(double value);
