// tlpainter.cpp: the code pane's paint: visible calls found per row from the
// right, context bands and task switch lines, boxes, instruction ticks,
// outlines and names, then the shared time axis and markers.
#include "ui/windows/timeline/tlpainter.h"

#include <QDateTime>
#include <QImage>
#include <QMutexLocker>
#include <QPainter>
#include <QPixmap>
#include <QVariant>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "device/device.h"
#include "elf/parser/elf_query.h"
#include "foundation/app/appvars.h"
#include "trace/itrace.h"
#include "ui/widgets/style.h"
#include "ui/windows/breakpoints/bpview.h"
#include "ui/windows/timeline/tlplot_hooks.h"
#include "ui/windows/timeline/tltime.h"

TIMELINE_PAINT_STATE TimelinePaintState = {nullptr, nullptr, nullptr, nullptr, nullptr, {}, 5, QFont(), QFont(), {},
                                           0x10000, 0, 0, {}, 0, 0};

namespace {

const TL_CALL_SOURCE _tlEngineSource = {TL_GetSnapshot,          TL_FindCallAtOrBefore,    TL_GetCall,
                                        TL_GetCallAt,            TL_GetCallCount,          TL_GetTaskSwitchCount,
                                        TL_GetTaskSwitchPosition, TL_FindTaskSwitchAtOrBefore, TL_GetFunc};
const TL_CALL_SOURCE* _tlSource = &_tlEngineSource;

// While the trace still grows, no instruction time lies before the first
// instruction of the newest block; set once per paint.
bool _tlTimeFloorActive = false;
I64 _tlTimeFloor = 0;

// Box coordinates beyond the widget are pulled in this far: enough to keep
// rounded corners off screen, small enough for the painter's integers.
const double kTlBoxMargin = 64.0;

}  // namespace

bool TL_HasCall(const TL_CALL* call) { return call && call->offset && TL_CallEnd(call) != 0; }
static bool _TlHasCall(const TL_CALL* call) { return TL_HasCall(call); }

const TL_CALL_SOURCE& TL_CallSource() { return *_tlSource; }

void TL_SetCallSource(const TL_CALL_SOURCE* source) { _tlSource = source ? source : &_tlEngineSource; }

// ---- times, names, rows ------------------------------------------------------------------------

static void _TlTakeSnapshot() {
  TIMELINE_PAINT_STATE& s = TimelinePaintState;
  TL_CallSource().snapshot(&s.snapshot);
  const I64 now = QDateTime::currentMSecsSinceEpoch();
  _tlTimeFloorActive = false;
  if (now - s.lastTotalChangeMs < 1000 && ITRACE_TimestampCount() > 0) {
    double first = 0, end = 0;
    const double oldestOfNewest = (double)ITRACE_GetInstCountToBlockEnd(0) - 1;
    if (ITRACE_GetTimestampAtInst(&first, nullptr, oldestOfNewest) == 0 &&
        ITRACE_GetTimestampAtInst(&end, nullptr, -1.0) == 0) {
      const double base = (double)TL_GetTimeBasePs((I32)APPVAR_Get(PREF_TIMELINE_TIME_ORIGIN));
      _tlTimeFloor = PLOT_ToI64(base + (first - end) * 1e12 / PLOT_ClockFrequency());
      _tlTimeFloorActive = true;
    }
  }
  if (s.snapshot.total != s.lastTotal) {
    s.lastTotal = s.snapshot.total;
    s.lastTotalChangeMs = now;
  }
}

I64 TL_PaintTimeOfPosition(double position) {
  I64 t = TL_GetInstTimePs(nullptr, (double)TimelinePaintState.snapshot.total - 1 - position);
  if (_tlTimeFloorActive && t <= _tlTimeFloor) t = _tlTimeFloor;
  return t;
}

double TL_PositionAtTime(I64 time) {
  return (double)TimelinePaintState.snapshot.total - 1 - TL_GetInstAtTimePs(time);
}

bool TL_SameCall(const TL_CALL& a, const TL_CALL& b) {
  return a.level == b.level && a.function == b.function && TL_CallStart(&a) == TL_CallStart(&b) &&
         TL_CallEnd(&a) == TL_CallEnd(&b);
}

U64 TL_ProgramGeneration() { return ELFAPI_GetLoadStamp(); }

// The name cache follows the program: a reload empties it.
static void _TlCheckGeneration() {
  TIMELINE_PAINT_STATE& s = TimelinePaintState;
  const U64 generation = TL_ProgramGeneration();
  if (generation == s.nameCacheGeneration) return;
  s.nameCache.clear();
  s.nameCacheGeneration = generation;
}

ELF_SYM_HANDLE TL_FuncSymbol(I32 function) {
  TIMELINE_PAINT_STATE& s = TimelinePaintState;
  _TlCheckGeneration();
  const auto hit = s.nameCache.constFind(function);
  if (hit != s.nameCache.constEnd()) return hit.value();
  const TL_FUNC* f = TL_CallSource().getFunc(function);
  ELF_SYM_HANDLE sym = 0;
  if (f) {
    QMutexLocker lock(&ProgramInfoMutex);
    static const U32 kSubprogram = 46;
    const ELF_SYM_HANDLES found = ELF_FilterSymbolsByTag(ELF_FindSymbolsByAddr(f->start, true, true, true), 1, &kSubprogram);
    if (!found.isEmpty()) sym = found.first();
  }
  s.nameCache.insert(function, sym);
  return sym;
}

QString TL_FuncName(I32 function, bool display) {
  if (function == TL_FUNC_UNKNOWN) return QStringLiteral("<unknown>");
  const ELF_SYM_HANDLE sym = TL_FuncSymbol(function);
  QMutexLocker lock(&ProgramInfoMutex);
  return display ? ELF_GetSymDisplayName(sym) : ELF_GetSymName(sym);
}

U64 TL_FuncAddr(I32 function) {
  if (function == TL_FUNC_UNKNOWN) return ~0ull;
  const ELF_SYM_HANDLE sym = TL_FuncSymbol(function);
  QMutexLocker lock(&ProgramInfoMutex);
  return ELF_GetSymAddr(sym, false);
}

// Index of the first record of a level that ends after a position.
static I64 _TlFirstEndingAfter(U8 level, U64 position) {
  const TL_CALL_SOURCE& src = TL_CallSource();
  I64 i = src.findCallAtOrBefore(level, position);
  if (i < 0) return 0;
  const TL_CALL* c = src.getCallAt(level, i);
  if (c && TL_CallEnd(c) <= position) ++i;
  return i;
}

QPair<double, double> TL_GetRowSpan(I64 leftTime, I64 rightTime) {
  const TL_CALL_SOURCE& src = TL_CallSource();
  TL_SNAPSHOT snap;
  src.snapshot(&snap);
  if (snap.total == 0) return {0.0, 0.0};
  const double last = (double)snap.total - 1;
  const double l = qBound(0.0, last - TL_GetInstAtTimePs(leftTime), last);
  double r = last - TL_GetInstAtTimePs(rightTime) + 1;
  if (!std::isfinite(r)) r = 0;
  r = qMin(r, last);
  if (l <= 0 && (r == last || r < 0)) return {0.0, (double)snap.highestLevel - snap.lowestLevel + 1};
  if (r < 0) return {0.0, 0.0};
  const U64 left = (U64)l, right = (U64)r;
  int lowest = -1, highest = -1;
  for (int level = snap.lowestLevel; level <= snap.highestLevel && level < TL_LEVEL_COUNT; ++level) {
    const I64 at = src.findCallAtOrBefore((U8)level, right);
    if (at < 0 || at < _TlFirstEndingAfter((U8)level, left)) continue;
    if (lowest < 0) lowest = level;
    highest = level;
  }
  return {0.0, lowest < 0 ? 0.0 : (double)(highest - lowest + 1)};
}

// ---- narrow boxes ------------------------------------------------------------------------------

void CTlNarrowBoxes::SortByRow() {
  std::sort(rects.begin(), rects.end(), [](const QRect& a, const QRect& b) {
    if (a.top() != b.top()) return a.top() < b.top();
    if (a.bottom() != b.bottom()) return a.bottom() < b.bottom();
    return a.left() < b.left();
  });
}

void CTlNarrowBoxes::PaintFills(QPainter& p, const QColor& fill) {
  SortByRow();
  // Boxes of one row that touch or overlap make one run.
  for (size_t i = 0; i < rects.size();) {
    const QRect& first = rects[i];
    int right = first.right();
    size_t j = i + 1;
    for (; j < rects.size(); ++j) {
      const QRect& r = rects[j];
      if (r.top() != first.top() || r.bottom() != first.bottom() || r.left() > right + 1) break;
      right = qMax(right, r.right());
    }
    p.fillRect(QRect(QPoint(first.left(), first.top()), QPoint(right, first.bottom())), fill);
    i = j;
  }
}

void CTlNarrowBoxes::PaintOutlines(QPainter& p, const QColor& outline) {
  SortByRow();
  for (size_t i = 0; i < rects.size();) {
    const int top = rects[i].top(), bottom = rects[i].bottom();
    size_t end = i;
    while (end < rects.size() && rects[end].top() == top && rects[end].bottom() == bottom) ++end;
    // The top and bottom lines: each box's runs from its left to one past
    // its right column.
    for (size_t k = i; k < end;) {
      const int left = rects[k].left();
      int right = rects[k].right() + 1;
      size_t j = k + 1;
      for (; j < end && rects[j].left() <= right + 1; ++j) right = qMax(right, rects[j].right() + 1);
      p.fillRect(QRect(QPoint(left, top), QPoint(right, top)), outline);
      p.fillRect(QRect(QPoint(left, bottom + 1), QPoint(right, bottom + 1)), outline);
      k = j;
    }
    // The sides: whole columns at each box's left and one past its right.
    edges.clear();
    for (size_t k = i; k < end; ++k) {
      edges.push_back(rects[k].left());
      edges.push_back(rects[k].right() + 1);
    }
    std::sort(edges.begin(), edges.end());
    for (size_t k = 0; k < edges.size();) {
      size_t j = k + 1;
      while (j < edges.size() && edges[j] <= edges[j - 1] + 1) ++j;
      p.fillRect(QRect(QPoint(edges[k], top), QPoint(edges[j - 1], bottom + 1)), outline);
      k = j;
    }
    i = end;
  }
}

// ---- rounded stamps ----------------------------------------------------------------------------

namespace {

// Stamps are made for boxes up to this size; beyond it a stamp saves little
// and the sizes are many.
const int kTlStampMaxWidth = 16, kTlStampMaxHeight = 128;
// Room around a stamp's box: an outline reaches one pixel past its right
// and bottom edges.
const int kTlStampMargin = 2;

void _TlDrawRounded(QPainter& p, const QRect& rect, double radius, const QColor& color, bool outline) {
  if (outline) {
    p.setPen(color);
    p.setBrush(Qt::NoBrush);
  } else {
    p.setPen(Qt::NoPen);
    p.setBrush(color);
  }
  p.drawRoundedRect(rect, radius, radius);
}

}  // namespace

void CTlRoundedStamps::Fill(QPainter& p, const QRect& rect, double radius, const QColor& fill) {
  Draw(p, rect, radius, fill, false);
}

void CTlRoundedStamps::Outline(QPainter& p, const QRect& rect, double radius, const QColor& outline) {
  Draw(p, rect, radius, outline, true);
}

void CTlRoundedStamps::Draw(QPainter& p, const QRect& rect, double radius, const QColor& color, bool outline) {
  if (color.alpha() != 255 || rect.width() < 1 || rect.height() < 1 || rect.width() > kTlStampMaxWidth ||
      rect.height() > kTlStampMaxHeight || p.compositionMode() != QPainter::CompositionMode_SourceOver ||
      !p.transform().isIdentity()) {
    _TlDrawRounded(p, rect, radius, color, outline);
    return;
  }
  quint64 bits;
  static_assert(sizeof bits == sizeof radius, "the radius's bits");
  memcpy(&bits, &radius, sizeof bits);
  const KEY key{rect.width(), rect.height(), bits, color.rgba(), outline, (int)p.renderHints()};
  auto it = stamps.constFind(key);
  if (it == stamps.constEnd()) {
    // The sizes a session sees are few; a cache grown past them starts over.
    if (stamps.size() >= 512) stamps.clear();
    QImage stamp(rect.width() + 2 * kTlStampMargin, rect.height() + 2 * kTlStampMargin,
                 QImage::Format_ARGB32_Premultiplied);
    stamp.fill(Qt::transparent);
    QPainter s(&stamp);
    s.setRenderHints(p.renderHints());
    _TlDrawRounded(s, QRect(kTlStampMargin, kTlStampMargin, rect.width(), rect.height()), radius, color, outline);
    s.end();
    it = stamps.insert(key, stamp);
  }
  p.drawImage(rect.left() - kTlStampMargin, rect.top() - kTlStampMargin, it.value());
}

// ---- the painter -------------------------------------------------------------------------------

// The names' font is the application's default, known once the application runs.
CTimelinePainter::CTimelinePainter(QWidget* parent) : CPlotPainter(parent) {
  TimelinePaintState.nameFont = QFont();
  // Every paint covers the whole pane: nothing beneath it needs painting.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

CTimelinePainter::~CTimelinePainter() {
  TIMELINE_PAINT_STATE& s = TimelinePaintState;
  if (s.metricsPainter == this) s.metricsPainter = nullptr;
  if (s.codePainter == this) s.codePainter = nullptr;
  s.codePlotInfo = nullptr;
}

void CTimelinePainter::SetFont(const QFont& font) {
  CPlotPainter::SetFont(font);
  TimelinePaintState.metricsPainter = this;
}

void CTimelinePainter::SetPlotInfo(PLOT_INFO* info) {
  CPlotPainter::SetPlotInfo(info);
  TimelinePaintState.codePlotInfo = info;
}

double CTimelinePainter::XOfTime(I64 time) const {
  const PLOT_INFO& i = *PlotInfo;
  const double pw = i.PixelWidth != 0 ? i.PixelWidth : 1.0;
  return ((double)time - (double)i.ViewportLeft) / pw + PlotLeft();
}

I64 CTimelinePainter::TimeAtWidgetX(double x) const {
  const PLOT_INFO& i = *PlotInfo;
  return PLOT_ToI64((double)i.ViewportLeft + (x - PlotLeft()) * i.PixelWidth);
}

QRectF CTimelinePainter::CallBox(const TL_CALL& call) const {
  const double x1 = XOfTime(TL_PaintTimeOfPosition((double)TL_CallStart(&call)));
  const double x2 = XOfTime(TL_PaintTimeOfPosition((double)TL_CallEnd(&call)));
  const double y1 = MapToPixel(0, call.level + 1.0).y();
  const double y2 = MapToPixel(0, (double)call.level).y();
  return QRectF(QPointF(x1, y1), QPointF(x2, y2));
}

// The drawable rectangle of a box: its ends pulled in towards the widget.
static QRect _TlDrawRect(const QRectF& box, int width, int height) {
  const double l = qBound(-kTlBoxMargin, box.left(), width + kTlBoxMargin);
  const double r = qBound(-kTlBoxMargin, box.right(), width + kTlBoxMargin);
  const double t = qBound(-kTlBoxMargin, box.top(), height + kTlBoxMargin);
  const double b = qBound(-kTlBoxMargin, box.bottom(), height + kTlBoxMargin);
  return QRect(QPoint((int)std::floor(l), (int)std::floor(t)), QPoint((int)std::floor(r), (int)std::floor(b)));
}

// The record of a level at or before a position, searched from near an
// index at or above it: the columns walk from the right, each at or before
// the last. The first guess lies as many records below the hint as the
// column before moved (neighbouring columns span alike many records); steps
// that double from there, up or down, then halving between the last two,
// read a few records near those the column before read, where a search of
// the whole level reads twenty spread over it (at a coarse scale a column
// spans hundreds of records, and a paint searches every column of every row).
static I64 _TlFindNear(U8 level, U64 position, I64 hint, I64 stride) {
  const TL_CALL_SOURCE& src = TL_CallSource();
  const I64 count = (I64)src.callCount(level);
  const I64 k = qMin(hint, count - 1);
  // Below the hint only if the record after it starts beyond the position.
  const TL_CALL* after = k >= 0 && k + 1 < count ? src.getCallAt(level, k + 1) : nullptr;
  if (k < 0 || (after && TL_CallStart(after) <= position)) return src.findCallAtOrBefore(level, position);
  // start(lo) <= position < start(hi), hi = count standing for "none after".
  I64 hi = k + 1, lo = qMax<I64>(0, k - qMax<I64>(stride, 0));
  const TL_CALL* guess = src.getCallAt(level, lo);
  if (!guess) return src.findCallAtOrBefore(level, position);
  if (TL_CallStart(guess) <= position) {
    for (I64 step = 1; lo + step < hi; step *= 2) {
      const TL_CALL* c = src.getCallAt(level, lo + step);
      if (!c) return src.findCallAtOrBefore(level, position);
      if (TL_CallStart(c) > position) {
        hi = lo + step;
        break;
      }
      lo += step;
    }
  } else {
    for (I64 step = 1;; step *= 2) {
      if (lo == 0) return -1;
      hi = lo;
      lo = qMax<I64>(0, lo - step);
      const TL_CALL* c = src.getCallAt(level, lo);
      if (!c) return src.findCallAtOrBefore(level, position);
      if (TL_CallStart(c) <= position) break;
    }
  }
  while (hi - lo > 1) {
    const I64 mid = lo + (hi - lo) / 2;
    const TL_CALL* c = src.getCallAt(level, mid);
    if (!c) return src.findCallAtOrBefore(level, position);
    if (TL_CallStart(c) <= position) lo = mid;
    else hi = mid;
  }
  return lo;
}

void CTimelinePainter::CollectVisibleCalls(QVector<QPair<U8, I64>>& list, int width) {
  const TIMELINE_PAINT_STATE& s = TimelinePaintState;
  const TL_CALL_SOURCE& src = TL_CallSource();
  const PLOT_INFO& i = *PlotInfo;
  const U64 T = s.snapshot.total;
  if (T == 0) return;
  const double last = (double)T - 1;
  const I64 leftTime = qMax(TimeAtWidgetX(0), i.DataLeft + i.TimeOffset);
  const I64 rightTime = qMin(i.ViewportRight, i.DataRight);
  const U64 firstPos = (U64)qBound(0.0, TL_PositionAtTime(leftTime), last);
  const U64 lastPos = (U64)qBound(0.0, TL_PositionAtTime(rightTime) + 1, last);
  for (int r = 0; s.snapshot.lowestLevel + r <= 254; ++r) {
    const U8 level = (U8)(s.snapshot.lowestLevel + r);
    if (src.callCount(level) == 0) break;
    const I64 lastIndex = src.findCallAtOrBefore(level, lastPos);
    if (lastIndex < 0) break;
    const I64 firstIndex = _TlFirstEndingAfter(level, firstPos);
    if (firstIndex > lastIndex) continue;
    I64 prevIndex = lastIndex, taken = -1, stride = 0;
    double prevPos = last;
    for (int x = width; x >= 0;) {
      double pd = TL_PositionAtTime(TimeAtWidgetX(x));
      if (!(pd <= prevPos)) pd = prevPos;
      if (pd < 0) pd = 0;
      prevPos = pd;
      const U64 p = (U64)pd;
      I64 index = _TlFindNear(level, p, prevIndex, stride);
      if (index >= 0) {
        stride = prevIndex - index;
        const TL_CALL* c = src.getCallAt(level, index);
        if (c && TL_CallEnd(c) <= p) ++index;
      }
      if (index > prevIndex) index = prevIndex;
      if (index < firstIndex) break;
      I64 k = -1;
      if (index != taken) k = index;
      else if (prevIndex != taken) k = prevIndex;
      prevIndex = index;
      if (k >= 0) {
        taken = k;
        TL_CALL call;
        if (src.getCall((U8)r, k, &call) == 0) {
          const bool highlighted = (_TlHasCall(s.selectedCall) && TL_SameCall(call, *s.selectedCall)) ||
                                   (_TlHasCall(s.cursorCall) && TL_SameCall(call, *s.cursorCall));
          if (!highlighted) list.append(qMakePair((U8)r, k));
        }
        if (k == 0) break;
        TL_CALL before;
        if (src.getCall((U8)r, k - 1, &before) == 0) {
          const double edge = XOfTime(TL_PaintTimeOfPosition((double)TL_CallEnd(&before)));
          if (edge < x) {
            // The record before ends left of the pane (at a fine scale, far
            // beyond what a column number holds): no earlier one shows.
            if (edge < 0) break;
            // The last column the record before covers.
            x = PLOT_ToI32(std::ceil(edge)) - 1;
            if (x < 0) break;
            continue;
          }
        }
      }
      --x;
    }
  }
}

void CTimelinePainter::DrawContexts(QPainter& p) {
  TIMELINE_PAINT_STATE& s = TimelinePaintState;
  const TL_CALL_SOURCE& src = TL_CallSource();
  const PLOT_INFO& i = *PlotInfo;
  const U64 count = src.taskSwitchCount();
  if (count <= 1 || !s.snapshot.hasTaskSwitch) return;
  const int W = width(), H = height();
  const I64 dataLeft = i.DataLeft + i.TimeOffset;
  const double xl = XOfTime(dataLeft), xr = XOfTime(i.DataRight);
  const QRectF all(QPointF(qBound(-kTlBoxMargin, xl, W + kTlBoxMargin), 0),
                   QPointF(qBound(-kTlBoxMargin, xr, W + kTlBoxMargin), H));
  p.fillRect(all, QColor(248, 255, 255));
  const int first = qMin(qMax(0, PLOT_ToI32(xl)), W), end = qMin(PLOT_ToI32(xr), W);
  const double posAtZero = TL_PositionAtTime(TimeAtWidgetX(0));
  const double top = MapToPixel(0, i.ViewportUpper).y(), bottom = MapToPixel(0, i.ViewportBottom).y();
  I64 previous = -2;
  for (int x = first; x <= end; ++x) {
    const double pd = TL_PositionAtTime(TimeAtWidgetX(x));
    const I64 b = src.findTaskSwitchAtOrBefore(pd < 0 ? 0 : (U64)pd);
    if (b != previous && b >= 0 && x != first) {
      const U64 startPos = src.taskSwitchPosition((U64)b);
      const U64 endPos = (U64)b + 1 < count ? src.taskSwitchPosition((U64)b + 1) : s.snapshot.total;
      const I64 startTime = TL_PaintTimeOfPosition((double)startPos), endTime = TL_PaintTimeOfPosition((double)endPos);
      if (std::fabs((double)endTime - (double)startTime) >= i.PixelWidth) {
        const double bl = XOfTime(qMax(startTime, dataLeft)), br = XOfTime(qMin(endTime, i.DataRight));
        const QColor color = (count - (U64)b) % 2 == 0 ? QColor(242, 248, 255) : QColor(248, 255, 255);
        p.fillRect(QRectF(QPointF(qBound(-kTlBoxMargin, bl, W + kTlBoxMargin), top),
                          QPointF(qBound(-kTlBoxMargin, br, W + kTlBoxMargin), bottom)),
                   color);
      }
      if ((double)startPos >= posAtZero && (s.taskSwitchX.isEmpty() || qAbs(x - s.taskSwitchX.last()) >= 4))
        s.taskSwitchX.append(x);
    }
    previous = b;
  }
}

QColor CTimelinePainter::FillColor(const TL_CALL& call, bool selected, bool cursor) const {
  if (selected && hasFocus()) return GUI_GetColor(COLOR_SELECTION_HIGHLIGHT);
  if (cursor && TLPLOT_BacktraceSelectionActive() && APPVAR_Get(PREF_TRACE_SYNC_WITH_CODE) != 0)
    return GUI_GetColor(COLOR_PC_BACKTRACE);
  const TL_FUNC* f = TL_CallSource().getFunc(call.function);
  if (f && f->isHandler) return QColor(255, 215, 121);
  return GUI_GetBaseShade(2);
}

CTimelinePainter::BOX CTimelinePainter::MakeBox(const TL_CALL& call, bool selected, bool cursor) const {
  BOX b;
  b.call = call;
  b.selected = selected;
  b.cursor = cursor;
  const TL_FUNC* f = TL_CallSource().getFunc(call.function);
  b.handler = f && f->isHandler;
  b.startTime = TL_PaintTimeOfPosition((double)TL_CallStart(&call));
  b.endTime = TL_PaintTimeOfPosition((double)TL_CallEnd(&call));
  const double y1 = MapToPixel(0, call.level + 1.0).y(), y2 = MapToPixel(0, (double)call.level).y();
  b.exact = QRectF(QPointF(XOfTime(b.startTime), y1), QPointF(XOfTime(b.endTime), y2));
  b.rect = _TlDrawRect(b.exact, width(), height());
  b.fill = FillColor(call, selected, cursor);
  return b;
}

void CTimelinePainter::FillCallBox(QPainter& p, const BOX& b) {
  if (TL_CallEnd(&b.call) == 0) return;
  p.setPen(Qt::NoPen);
  p.setBrush(b.fill);
  if (b.handler) HandlerStamps.Fill(p, b.rect, std::fabs((double)b.rect.height()) / 3, b.fill);
  else p.drawRect(b.rect);
}

void CTimelinePainter::DrawInstTicks(QPainter& p, const BOX& b) {
  const PLOT_INFO& i = *PlotInfo;
  if (i.PixelWidth <= 0 || TL_CallEnd(&b.call) == 0) return;
  const QRect visible = b.rect.intersected(rect());
  if (visible.isEmpty()) return;
  const U64 T = TimelinePaintState.snapshot.total;
  if (T == 0) return;
  const int y0 = visible.top() + 1;
  const int y1 = y0 + (int)((visible.bottom() - y0) * 0.3);
  auto positionAt = [&](int x) {
    const double pd = std::trunc(TL_PositionAtTime(TimeAtWidgetX(x)) + 0.5);
    return (U64)qBound(0.0, pd, (double)T - 1);
  };
  bool penSet = false;
  // One direction of the walk: stops where ticks would crowd, or the box or
  // the viewport ends.
  auto walk = [&](U64 c, int direction) {
    for (int n = 0; n < 1000; ++n) {
      if (direction < 0 && c == 0) break;
      const U64 next = direction > 0 ? c + 1 : c - 1;
      const I64 tc = TL_PaintTimeOfPosition((double)c), tn = TL_PaintTimeOfPosition((double)next);
      const double xc = XOfTime(tc);
      if (std::fabs(XOfTime(tn) - xc) < 10) break;
      if (tc < b.startTime || tc > b.endTime || tc < i.ViewportLeft || tc > i.ViewportRight) break;
      if (tc != b.startTime && tc != b.endTime) {
        if (!penSet) {
          p.setPen(b.fill.darker(130));
          penSet = true;
        }
        const int x = PLOT_ToI32(xc);
        p.drawLine(x, y0, x, y1);
      }
      c = next;
    }
  };
  // The walks start at the first and last instruction inside both the box
  // and the viewport: the rounded position at an edge may lie just outside.
  U64 first = positionAt(qMax(visible.left(), PlotLeft()));
  if (first + 1 < T && TL_PaintTimeOfPosition((double)first) < qMax(i.ViewportLeft, b.startTime)) ++first;
  U64 last = positionAt(visible.right());
  if (last > 0 && TL_PaintTimeOfPosition((double)last) > qMin(i.ViewportRight, b.endTime)) --last;
  walk(first, 1);
  walk(last, -1);
}

void CTimelinePainter::DrawCallBox(QPainter& p, const BOX& b) {
  if (TL_CallEnd(&b.call) == 0) return;
  const QColor outline = b.selected ? QColor(40, 40, 40).lighter(110) : QColor(40, 40, 40);
  if (b.handler) {
    HandlerStamps.Outline(p, b.rect, std::fabs((double)b.rect.height()) / 3, outline);
  } else {
    p.setPen(outline);
    p.setBrush(Qt::NoBrush);
    p.drawRect(b.rect);
  }
  if (b.exact.width() < 8) return;
  QColor text = GUI_GetTextColor(true);
  if (b.selected && hasFocus()) text = GUI_GetColor(COLOR_SELECTION_HIGHLIGHT_TEXT);
  else if ((b.cursor && TLPLOT_BacktraceSelectionActive() && APPVAR_Get(PREF_TRACE_SYNC_WITH_CODE) != 0) || b.handler)
    text = Qt::black;
  const QRect shown = b.rect.intersected(rect());
  const QString name = TL_FuncName(b.call.function, true);
  const QFont font = p.font();
  if (b.handler) {
    QFont italic = font;
    italic.setItalic(true);
    p.setFont(italic);
  }
  {
    const QVariant icon = BPVIEW_IconAtAddr(TL_FuncAddr(b.call.function), true);
    if (icon.isValid() && icon.canConvert<QPixmap>()) {
      const QPixmap pm = icon.value<QPixmap>();
      const int size = qMin(pm.width(), shown.height() - 2);
      const int left = shown.left() + (shown.width() - GUI_GetTextWidth(FONT_APP, name)) / 2 - size - 2;
      const int top = shown.top() + (shown.height() - size) / 2;
      if (size > 0 && left > shown.left() + 4) p.drawPixmap(QRect(left, top, size, size), pm);
    }
  }
  int align = Qt::AlignCenter;
  if (shown.width() < name.size() * TimelinePaintState.labelDigitWidth)
    align = (APPVAR_Get(PREF_SHOW_FUNC_TYPE_SIGNATURES) != 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter;
  p.setPen(text);
  p.drawText(shown, align, name);
  if (b.handler) p.setFont(font);
}

void CTimelinePainter::DrawTaskSwitchLabels(QPainter& p) {
  TIMELINE_PAINT_STATE& s = TimelinePaintState;
  const QVector<I32>& xs = s.taskSwitchX;
  const QString label = QStringLiteral("Task Switch");
  for (int n = 0; n < xs.size(); ++n) {
    const int x = xs[n];
    if (n > 0 && s.lastTaskLabelWidth >= x - xs[n - 1]) continue;
    if (n + 1 < xs.size() && s.lastTaskLabelWidth >= xs[n + 1] - x) continue;
    p.save();
    PLOT_SetFontSizeDelta(p, 1);
    QRect box = PLOT_MeasureTextColumn(p, {label});
    box.moveCenter(QPoint(x, 5));
    box.translate(0, box.height() / 2);
    p.setPen(QColor(255, 244, 0));
    p.setBrush(Qt::white);
    p.drawRoundedRect(box, 2, 2);
    p.setPen(GUI_GetTextColor(true));
    const int h = p.fontMetrics().height();
    p.drawText(QRect(box.left() + 5, box.top() + 3, box.width() - 10, h), Qt::AlignRight | Qt::AlignVCenter, label);
    s.lastTaskLabelWidth = box.width();
    PLOT_SetFontSizeDelta(p, 0);
    p.restore();
  }
}

void CTimelinePainter::paintEvent(QPaintEvent*) {
  TIMELINE_PAINT_STATE& s = TimelinePaintState;
  // The buffer of the last paint serves again while the size holds.
  if (PaintImage.size() != size()) PaintImage = QImage(size(), QImage::Format_ARGB32_Premultiplied);
  QImage& image = PaintImage;
  const QColor background = hasFocus() ? QColor(250, 250, 255) : GUI_GetBaseColor();
  // On an opaque background every pixel is opaque: copied, not blended.
  auto show = [this, &image, &background] {
    QPainter w(this);
    if (background.alpha() == 255) w.setCompositionMode(QPainter::CompositionMode_Source);
    w.drawImage(0, 0, image);
  };
  QPainter p(&image);
  _TlCheckGeneration();
  _TlTakeSnapshot();
  UpdateCursorShape();
  p.fillRect(QRect(QPoint(0, 0), size()), background);
  if (!PlotInfo) {
    p.end();
    show();
    return;
  }
  const PLOT_INFO& i = *PlotInfo;
  const CDevice* device = CDevice::Instance();
  s.drawnCalls = 0;
  if (device && device->IsConnected() && !device->IsHalted()) {
    DrawGrid(p);
  } else {
    // a. the names' font: a smaller one for rows lower than the line height
    const CTimelinePainter* metrics = s.metricsPainter ? s.metricsPainter : this;
    const double rowPixels = i.PixelHeight > 0 ? 1 / i.PixelHeight : 0;
    const U64 rowHeight = rowPixels >= 1.8e19 ? ~0ull : (U64)rowPixels;
    if (i.PixelHeight == 0 || (U64)qMax(0, metrics->LineHeight) < rowHeight) {
      p.setFont(s.nameFont);
      s.labelDigitWidth = metrics->DigitWidth;
    } else {
      const int pixels = qMax(1, rowHeight == 2 ? 1 : (int)rowHeight - 2);
      if (s.smallFont.pixelSize() != pixels) {
        s.smallFont = s.nameFont;
        s.smallFont.setPixelSize(pixels);
      }
      s.labelDigitWidth = QFontMetrics(s.smallFont).horizontalAdvance(QLatin1Char('0'));
      p.setFont(s.smallFont);
    }
    // b. the calls to draw, c. contexts and task switches, d. grid
    QVector<QPair<U8, I64>> calls;
    CollectVisibleCalls(calls, width());
    s.taskSwitchX.clear();
    DrawContexts(p);
    DrawGrid(p);
    // e. task switch lines
    const int bandTop = GetTimeAxisRect().top();
    const QColor yellow(255, 244, 0);
    for (const I32 x : s.taskSwitchX) {
      if (x < 0 || x >= width()) continue;
      p.setPen(yellow);
      p.drawLine(x, 0, x, bandTop);
      p.setPen(yellow.darker(105));
      p.drawLine(x - 1, 0, x - 1, bandTop);
    }
    // f. to h. boxes, ticks, outlines and names; the highlighted calls last
    QVector<BOX> boxes;
    boxes.reserve(calls.size() + 2);
    for (const auto& c : calls) {
      TL_CALL call;
      if (TL_CallSource().getCall(c.first, c.second, &call) == 0) boxes.append(MakeBox(call, false, false));
    }
    // The selected call and the cursor call come last, over the others.
    if (_TlHasCall(s.selectedCall)) boxes.append(MakeBox(*s.selectedCall, true, false));
    if (_TlHasCall(s.cursorCall)) boxes.append(MakeBox(*s.cursorCall, false, true));
    s.drawnCalls = (I32)boxes.size();
    // Plain boxes of one or two columns (too narrow for a name or ticks) go
    // to runs of their colour; a box of another kind first paints the runs
    // of the boxes before it, so that what lies over what stays as drawn
    // box by box.
    auto narrow = [](const BOX& b) {
      return !b.selected && !b.cursor && !b.handler && TL_CallEnd(&b.call) != 0 && b.rect.width() >= 1 &&
             b.rect.width() <= 2 && b.rect.height() >= 1 && b.exact.width() < 8;
    };
    CTlNarrowBoxes runs;
    QColor runFill;
    for (const BOX& b : boxes) {
      if (narrow(b) && (runs.IsEmpty() || b.fill == runFill)) {
        runFill = b.fill;
        runs.Add(b.rect);
        continue;
      }
      runs.PaintFills(p, runFill);
      runs.Clear();
      if (narrow(b)) {
        runFill = b.fill;
        runs.Add(b.rect);
      } else {
        FillCallBox(p, b);
      }
    }
    runs.PaintFills(p, runFill);
    runs.Clear();
    // Ticks need ten pixels between instructions inside a box.
    for (const BOX& b : boxes)
      if (!narrow(b)) DrawInstTicks(p, b);
    const QRect band = GetTimeAxisRect();
    p.setClipRect(QRect(0, 0, width(), height() - (band.height() + 1)));
    const QColor outline(40, 40, 40);
    for (const BOX& b : boxes) {
      if (narrow(b)) {
        runs.Add(b.rect);
        continue;
      }
      runs.PaintOutlines(p, outline);
      runs.Clear();
      DrawCallBox(p, b);
    }
    runs.PaintOutlines(p, outline);
    p.setClipping(false);
    // i. task switch labels
    DrawTaskSwitchLabels(p);
  }
  p.setFont(font());
  p.setPen(GUI_GetTextColor(true));
  DrawAxisBand(p);
  DrawMarkers(p);
  DrawSpanShading(p);
  p.end();
  show();
}
