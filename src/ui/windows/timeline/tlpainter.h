// tlpainter.h: the code pane of the timeline window: the engine's call
// records drawn as boxes, one row per nesting level, with function names,
// instruction ticks, exception handlers, the selected call and the call at
// the cursor, and an RTOS's contexts and task switches; and the function
// names the pane and its input handler show. GUI thread only.
#pragma once

#include <QFont>
#include <QHash>
#include <QImage>
#include <QString>
#include <QVector>
#include <vector>
#include "proginfo/proginfo.h"
#include "ui/windows/timeline/plotpainter.h"
#include "ui/windows/timeline/tl_engine.h"

// Where the code pane reads its call records: the engine's reading
// functions, one table so that a fixture can stand in for the engine.
struct TL_CALL_SOURCE {
  void (*snapshot)(TL_SNAPSHOT* out);
  I64 (*findCallAtOrBefore)(U8 level, U64 position);
  I32 (*getCall)(U8 row, I64 index, TL_CALL* out);
  const TL_CALL* (*getCallAt)(U8 level, I64 index);
  U64 (*callCount)(U8 level);
  U64 (*taskSwitchCount)();
  U64 (*taskSwitchPosition)(U64 index);
  I64 (*findTaskSwitchAtOrBefore)(U64 position);
  const TL_FUNC* (*getFunc)(I32 function);
};
// The table in use (the engine's unless one was set; null restores it).
const TL_CALL_SOURCE& TL_CallSource();
void TL_SetCallSource(const TL_CALL_SOURCE* source);

class CTimelinePainter;

// Shared by the painter and the timeline input handler.
struct TIMELINE_PAINT_STATE {
  CTimelinePainter* metricsPainter;  // whose LineHeight and DigitWidth apply
  PLOT_INFO* codePlotInfo;           // the code pane's view
  CTimelinePainter* codePainter;     // the pane's widget
  TL_CALL* selectedCall;             // the call the user selected (end 0: none)
  TL_CALL* cursorCall;               // the deepest call at the cursor (end 0: none)
  TL_SNAPSHOT snapshot;              // the engine's counters of the current paint
  I32 labelDigitWidth;               // width of "0" in the names' font of this paint
  QFont nameFont;                    // names
  QFont smallFont;                   // names in rows lower than the line height
  QHash<I32, ELF_SYM_HANDLE> nameCache;  // function index -> its subprogram
  U64 nameCacheGeneration;           // program generation of the cache
  U64 lastTotal;                     // T when last seen
  I64 lastTotalChangeMs;             // wall-clock ms of its last change
  QVector<I32> taskSwitchX;          // task switch x positions of this paint
  I32 lastTaskLabelWidth;            // width of the last task switch label
  I32 drawnCalls;                    // boxes drawn by the last paint (highlighted ones included)
};
extern TIMELINE_PAINT_STATE TimelinePaintState;

// Boxes of at most two pixel columns, of one fill or one outline colour,
// painted as runs: the pixels drawRect gives each of them (its fill, or its
// outline one pixel beyond its right and bottom edges), one fill per run of
// columns instead of a raster call or two per box. A row of calls at a
// coarse time scale is thousands of such boxes side by side.
class CTlNarrowBoxes {
 public:
  void Add(const QRect& rect) { rects.push_back(rect); }
  bool IsEmpty() const { return rects.empty(); }
  void Clear() { rects.clear(); }
  // The boxes' fills, as drawRect with no pen and this brush paints them.
  void PaintFills(QPainter& p, const QColor& fill);
  // The boxes' outlines, as drawRect with a one pixel pen of this colour
  // and no brush paints them.
  void PaintOutlines(QPainter& p, const QColor& outline);

 private:
  // Sorted by row (top, bottom), then left.
  void SortByRow();
  std::vector<QRect> rects;
  std::vector<int> edges;
};

// Small rounded boxes (the exception handlers' calls at coarse time scales)
// drawn from stamps: drawRoundedRect's pixels for one size, colour and kind,
// made once and copied to each box. A rounded box takes the raster engine
// a path of curves to fill or stroke; a row of handler calls is thousands
// of them. An integer move of a box moves its pixels by as much, so the
// copy paints what drawRoundedRect paints; colours with alpha (which blend)
// and larger boxes are drawn directly.
class CTlRoundedStamps {
 public:
  // As drawRoundedRect(rect, radius, radius) with no pen and this brush.
  void Fill(QPainter& p, const QRect& rect, double radius, const QColor& fill);
  // As drawRoundedRect(rect, radius, radius) with this pen colour and no brush.
  void Outline(QPainter& p, const QRect& rect, double radius, const QColor& outline);

 private:
  void Draw(QPainter& p, const QRect& rect, double radius, const QColor& color, bool outline);
  struct KEY {
    int width, height;         // the box's size
    quint64 radius;            // the radius's bits
    QRgb color;                // the fill or the outline
    bool outline;              // the outline, else the fill
    int hints;                 // the painter's render hints
    bool operator==(const KEY& o) const {
      return width == o.width && height == o.height && radius == o.radius && color == o.color &&
             outline == o.outline && hints == o.hints;
    }
  };
  friend size_t qHash(const KEY& k, size_t seed) {
    return qHashMulti(seed, k.width, k.height, k.radius, k.color, k.outline, k.hints);
  }
  QHash<KEY, QImage> stamps;
};

class CTimelinePainter : public CPlotPainter {
  Q_OBJECT
 public:
  explicit CTimelinePainter(QWidget* parent = nullptr);
  ~CTimelinePainter() override;

  void SetFont(const QFont& font) override;
  void SetPlotInfo(PLOT_INFO* info) override;

  // The box of an absolute call record of a row, in widget pixels.
  QRectF CallBox(const TL_CALL& call) const;
  // The widget x of a time (saturated).
  double XOfTime(I64 time) const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage PaintImage;  // the buffer a paint draws in, kept for the next
  CTlRoundedStamps HandlerStamps;  // the handlers' small boxes
  void CollectVisibleCalls(QVector<QPair<U8, I64>>& list, int width);
  void DrawContexts(QPainter& p);
  void DrawTaskSwitchLabels(QPainter& p);
  // One call of a paint with what its three drawing steps share.
  struct BOX {
    TL_CALL call;           // absolute, level = row
    bool selected, cursor;  // the highlighted calls
    bool handler;           // an exception handler
    I64 startTime, endTime; // times of its first and its end position
    QRectF exact;           // its box in widget pixels
    QRect rect;             // the box to draw, ends pulled in near the widget
    QColor fill;            // its fill colour
  };
  BOX MakeBox(const TL_CALL& call, bool selected, bool cursor) const;
  void FillCallBox(QPainter& p, const BOX& box);
  void DrawInstTicks(QPainter& p, const BOX& box);
  void DrawCallBox(QPainter& p, const BOX& box);
  QColor FillColor(const TL_CALL& call, bool selected, bool cursor) const;
  I64 TimeAtWidgetX(double x) const;
};

// The program generation the name cache follows: the reader's load stamp,
// 0x10000 while no program is loaded.
U64 TL_ProgramGeneration();
// The subprogram at a function's start (0 when none), cached per function.
ELF_SYM_HANDLE TL_FuncSymbol(I32 function);
// "<unknown>" for -1; the display name when display is set, else the name.
QString TL_FuncName(I32 function, bool display);
// The function's start address; -1 for unknown code.
U64 TL_FuncAddr(I32 function);
// The code pane's value range over a time span: {0, row count}.
QPair<double, double> TL_GetRowSpan(I64 left, I64 right);
// Time of a position (fractional); the newest block's first instruction
// bounds it while the trace still grows.
I64 TL_PaintTimeOfPosition(double position);
// Position (fractional) at a time: T - 1 - the trace index of the time.
double TL_PositionAtTime(I64 time);
// Whether a record is there: not null and its end not 0.
bool TL_HasCall(const TL_CALL* call);
// Whether two absolute records are the same call.
bool TL_SameCall(const TL_CALL& a, const TL_CALL& b);
