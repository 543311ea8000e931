// plotpainter.cpp: what every plot paints: background, time-axis band with
// ticks anchored at the cursor, grid, marker lines and labels, span shading
// and the pointer shape.
#include "ui/windows/timeline/plotpainter.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPolygon>
#include <QSplitterHandle>
#include <cmath>

#include "foundation/app/appvars.h"
#include "foundation/text/cutil.h"
#include "foundation/text/units.h"
#include "ui/widgets/input.h"
#include "ui/widgets/style.h"
#include "ui/windows/timeline/tltime.h"

// Paints one plot into an off-screen image and copies it to the widget in one step, so a
// half-drawn plot does not show. Geometry comes from the cached font metrics and the bound
// PLOT_INFO; ticks, grid and axis texts share one tick range and one anchor at the cursor, so they
// line up. Markers are drawn in two passes, lines and then labels, and span shading is laid over
// both. Label boxes collect in the shared vector below, which DrawMarkers clears first; a label
// that would overlap an earlier box is dropped, so the order of label calls sets their priority.
QVector<QRect> PLOT_LabelBoxes;

namespace {

// Most ticks one paint draws: far more than any widget shows, few enough
// that a degenerate step never stalls a paint.
const double kPlotMaxTicks = 20000.0;

// Both ends count as inside: a time exactly on either edge still gets its marker.
bool _PlotTimeInViewport(const PLOT_INFO& i, I64 t) { return t >= i.ViewportLeft && t <= i.ViewportRight; }

// A pixel width of 0 becomes 1.0, so callers can divide by the result.
double _PlotPixelWidth(const PLOT_INFO& i) { return i.PixelWidth != 0 ? i.PixelWidth : 1.0; }

}  // namespace

// The two fives are placeholders until SetFont measures the real font; PlotLeft() is 40 until
// then.
CPlotPainter::CPlotPainter(QWidget* parent) : QFrame(parent), PlotInfo(nullptr), LineHeight(5), DigitWidth(5) {}

CPlotPainter::~CPlotPainter() = default;

// Change the font through here, not through setFont alone: the band height follows LineHeight and
// the plot's left edge follows DigitWidth, and both would go stale.
void CPlotPainter::SetFont(const QFont& f) {
  setFont(f);
  const QFontMetrics fm(f);
  DigitWidth = fm.horizontalAdvance(QLatin1Char('0'));
  LineHeight = fm.height();
  update();
}

// Keeps the pointer, not a copy, so info must stay alive while bound. No repaint is requested
// here.
void CPlotPainter::SetPlotInfo(PLOT_INFO* info) { PlotInfo = info; }

// Height is 1.8 text lines, cut to whole pixels: LineHeight 16 in a widget 100 high gives 28.8, so
// rows 71 to 98.
QRect CPlotPainter::GetTimeAxisRect() const {
  const int W = width(), H = height();
  // A pane below leaves this one without a band: the rect has height 0, but its top, H - 1, still
  // tells grid, marker lines and shading how far down to go.
  if (PlotInfo && PlotInfo->HasPaneBelow) return QRect(QPoint(0, H - 1), QPoint(W - 1, H - 2));
  const double h18 = 1.8 * LineHeight;
  const int top = (int)(H - h18);
  const int bottom = top + (int)h18 - 1;
  // The sides lie outside the widget, so the outline shows no vertical edges.
  return QRect(QPoint(-1, top), QPoint(W, bottom));
}

// Ends on the row just above the band: with H 100 and a band of 71 to 98, the bottom is 99 - 27 -
// 2 = 70. With the empty band it is H - 2.
QRect CPlotPainter::GetPlotRect() const {
  const QRect band = GetTimeAxisRect();
  const int W = width(), H = height();
  return QRect(QPoint(PlotLeft(), 3), QPoint(W - 1, (H - 1) + (band.top() - band.bottom()) - 2));
}

// Pixel y grows downward, so the value is subtracted; ViewportBottom itself lands one row below
// the plot rect. Nothing is clipped. With ViewportLeft 1000, PixelWidth 10 and PlotLeft() 40, time
// 1200 gives x = 20 + 40 = 60.
QPointF CPlotPainter::MapToPixel(double time, double value) const {
  if (!PlotInfo) return QPointF();
  const QRect r = GetPlotRect();
  const double pw = PlotInfo->PixelWidth != 0 ? PlotInfo->PixelWidth : 1.0;
  const double ph = PlotInfo->PixelHeight != 0 ? PlotInfo->PixelHeight : 1.0;
  const double x = (time - (double)PlotInfo->ViewportLeft) / pw + r.left();
  const double y = r.top() + r.height() - (value - PlotInfo->ViewportBottom) / ph;
  return QPointF(x, y);
}

QColor CPlotPainter::BackgroundColor() const { return hasFocus() ? QColor(0xFA, 0xFA, 0xFF) : GUI_GetBaseColor(); }

void CPlotPainter::paintEvent(QPaintEvent*) {
  QImage image(size(), QImage::Format_ARGB32_Premultiplied);
  UpdateCursorShape();
  QPainter p(&image);
  // A new QImage holds undefined pixels, so the whole area must be filled before anything else is
  // drawn.
  p.fillRect(QRect(QPoint(0, 0), size()), BackgroundColor());
  p.setFont(font());
  p.setPen(GUI_GetTextColor(true));
  // The only null check for the band, grid, markers and shading, which dereference PlotInfo
  // without testing it.
  if (PlotInfo) {
    DrawAxisBand(p);
    DrawGrid(p);
    DrawMarkers(p);
    DrawSpanShading(p);
  }
  p.end();
  QPainter w(this);
  w.drawImage(0, 0, image);
}

void CPlotPainter::DrawSpanShading(QPainter& p) {
  const PLOT_INFO& i = *PlotInfo;
  I64 x = 0, w = 0;
  if (i.OffsetMode) {
    x = qMin(i.CursorX, i.MarkerX);
    // Widened before subtracting: two 32-bit positions at opposite extremes would overflow an I32.
    w = qAbs((I64)i.MarkerX - (I64)i.CursorX);
  } else if (i.SelectionWidthX != 0) {
    x = i.SelectionLeftX;
    w = i.SelectionWidthX;
  }
  const int h = GetTimeAxisRect().top();
  if (w <= 0 || h <= 0) return;
  // Only the visible part: the span's ends may lie far off screen.
  const I64 left = qMax<I64>(x, -1), right = qMin<I64>(x + w, width() + 1);
  // A span wholly off screen ends up reversed by the clamping, e.g. x 600, w 50 in a widget 500
  // wide gives left 600, right 501. Past this test both ends fit an int.
  if (right <= left) return;
  QColor gray(Qt::gray);
  gray.setAlpha(80);
  p.fillRect(QRect((int)left, 0, (int)(right - left), h), gray);
}

void CPlotPainter::DrawAxisBand(QPainter& p) {
  if (PlotInfo->HasPaneBelow) return;
  p.save();
  p.setPen(GUI_ShiftColor(GUI_GetTextColor(true), 110));
  p.setBrush(palette().window());
  p.drawRect(GetTimeAxisRect());
  p.restore();
  DrawTimeAxis(p);
}

double CPlotPainter::CursorAnchorX() const {
  const PLOT_INFO& i = *PlotInfo;
  const double exact = ((double)i.CursorTime - (double)i.ViewportLeft) / _PlotPixelWidth(i) + PlotLeft();
  // At ordinary distances the integer CursorX is used, so tick 0 falls on the same pixel as the
  // cursor line; the computed value takes over from 1e9 pixels on.
  return std::fabs(exact) < 1e9 ? (double)i.CursorX : exact;
}

// k counts whole steps from the cursor, negative to its left. With ViewportLeft 1000, CursorTime
// 1250, TimeStep 100, ViewportWidth 800 and PixelWidth 10, first is floor(-2.5) = -3, last is -3 +
// 8 = 5, and step is 10 pixels.
bool CPlotPainter::TickRange(double* first, double* last, double* step) const {
  const PLOT_INFO& i = *PlotInfo;
  if (i.PixelWidth == 0 || i.TimeStep <= 0) return false;
  const double ts = (double)i.TimeStep;
  *first = std::floor(((double)i.ViewportLeft - (double)i.CursorTime) / ts);
  *last = *first + std::ceil((double)i.ViewportWidth / ts);
  // The cap keeps the leftmost ticks and drops those at the right.
  if (*last - *first > kPlotMaxTicks) *last = *first + kPlotMaxTicks;
  *step = ts / i.PixelWidth;
  return std::isfinite(*first) && std::isfinite(*step);
}

// Full steps get a tick a third of the band high, half steps one a quarter high. Texts follow in a
// second loop, so no tick is drawn over them.
void CPlotPainter::DrawTimeAxis(QPainter& p) {
  const PLOT_INFO& i = *PlotInfo;
  if (i.PixelWidth == 0 || i.HasPaneBelow) return;
  double first, last, s;
  if (!TickRange(&first, &last, &s)) return;
  const QRect band = GetTimeAxisRect();
  const int top = band.top(), bottom = band.bottom(), bh = bottom - top + 1;
  const double cx = CursorAnchorX();
  p.save();
  p.setPen(GUI_ShiftColor(GUI_GetTextColor(true), 110));
  for (double k = first; k <= last; k += 1) {
    const int x = PLOT_ToI32(k * s + cx);
    p.drawLine(x, top, x, top + (int)(0.33 * bh));
    const int mx = PLOT_ToI32(x + s / 2);
    p.drawLine(mx, top, mx, top + (int)(0.25 * bh));
  }
  const QFontMetrics fm = p.fontMetrics();
  const int baseline = bh / 3 + (top + bottom) / 2;
  for (double k = first; k <= last; k += 1) {
    const int x = PLOT_ToI32(k * s + cx);
    QString text;
    if (k != 0) {
      // Takes the distance without its sign, since the formatter gets an unsigned value; the sign
      // is put in front as text. k = -3 with TimeStep 500000 gives 1500 and "-".
      const double ns = std::trunc(std::fabs(k) * (double)i.TimeStep / 1000.0);
      // Converting a double beyond the U64 range is undefined in C++, so huge distances are pinned
      // to the largest value.
      const U64 v = ns >= 1.8e19 ? ~0ull : (U64)ns;
      text = QLatin1String(k < 0 ? "-" : "+") + STR_FormatWithUnit(v, -1, true, true, STR_UNIT_TIME);
    } else if (i.DataWidth < 1) {
      text = QStringLiteral("0");
    }
    // Empty at the cursor's own tick when DataWidth is 1 or more: that tick then has no text.
    if (text.isEmpty()) continue;
    p.drawText(PLOT_ToI32(x - fm.horizontalAdvance(text) / 2.0 + 1), baseline, text);
  }
  p.restore();
}

void CPlotPainter::DrawGrid(QPainter& p) {
  const PLOT_INFO& i = *PlotInfo;
  if (i.PixelWidth == 0) return;
  double first, last, s;
  if (!TickRange(&first, &last, &s)) return;
  const int bandTop = GetTimeAxisRect().top();
  const double cx = CursorAnchorX();
  p.save();
  p.setPen(GUI_ShiftColor(GUI_GetBaseColor(), 30));
  for (double k = first; k <= last; k += 1) {
    const int x = PLOT_ToI32(k * s + cx);
    // Keeps the column left of the plot area free of grid lines; the axis ticks are not limited
    // this way.
    if (x < PlotLeft()) continue;
    p.drawLine(x, 0, x, bandTop);
  }
  p.restore();
}

// The offset marker and all time references share the default colour. A null widget is accepted.
QColor PLOT_MarkerColor(int kind, const QWidget* widget) {
  switch (kind) {
    case PLOT_MARKER_CURSOR: return QColor(0x00, 0x80, 0x80);
    case PLOT_MARKER_HOVER: return widget ? widget->palette().color(QPalette::Dark) : QColor(Qt::darkGray);
    default: return QColor(0x00, 0x30, 0x70);
  }
}

// Looks no further than the first child widget: if that one is hidden, the result is a null rect,
// which callers take as nothing to avoid. A shown one is widened by 5 pixels on each side.
QRect CPlotPainter::LegendArea() const {
  for (QObject* o : children()) {
    QWidget* w = qobject_cast<QWidget*>(o);
    if (!w) continue;
    if (!w->isVisible()) return QRect();
    return w->geometry().adjusted(-5, -5, 5, 5);
  }
  return QRect();
}

// Lines come first so that none crosses a label. Among lines the last drawn lies on top; among
// labels the first drawn wins its place: hover, cursor, offset marker, then references.
void CPlotPainter::DrawMarkers(QPainter& p) {
  PLOT_LabelBoxes.clear();
  DrawReferenceMarkers(p, false);
  DrawCursorMarker(p, false);
  DrawHoverMarker(p, false);
  DrawOffsetMarker(p, false);
  // In stacked panes only the topmost shows labels; the others stop after their lines.
  if (PlotInfo->HasPaneAbove) return;
  DrawHoverMarker(p, true);
  DrawCursorMarker(p, true);
  DrawOffsetMarker(p, true);
  DrawReferenceMarkers(p, true);
}

namespace {

// One marker of a plot: its line, or its label box when labels is set.
void _PlotMarker(CPlotPainter* painter, QPainter& p, int kind, I64 time, int x, bool labels, const QRect& avoid) {
  const PLOT_INFO& i = *painter->PlotInfo;
  const QColor color = PLOT_MarkerColor(kind, painter);
  if (!labels) {
    // Arrows go only on the outer ends of a stack, so a marker reads as one line through all its
    // panes.
    PLOT_DrawMarkerLine(p, QPoint(x, painter->GetTimeAxisRect().top()), color, !i.HasPaneBelow, !i.HasPaneAbove);
    return;
  }
  QVector<QRect> areas;
  if (!avoid.isNull()) areas.append(avoid);
  PLOT_DrawMarkerLabelIfEnabled(p, kind, time, x, color, GUI_ShiftColor(GUI_GetBaseColor(), 5), i, areas);
}

}  // namespace

void CPlotPainter::DrawReferenceMarkers(QPainter& p, bool labels) {
  const PLOT_INFO& i = *PlotInfo;
  if (i.DataWidth == 0 || i.OffsetMode) return;
  const QRect avoid = labels ? LegendArea() : QRect();
  for (U64 n = 0; n < TL_TimeRefs.count; ++n) {
    const I64 t = TL_TimeRefs.items[n];
    if (!_PlotTimeInViewport(i, t)) continue;
    const int x = PLOT_ToI32(((double)t - (double)i.ViewportLeft) / _PlotPixelWidth(i) + PlotLeft());
    // The kind carries the reference's index: reference 2 becomes kind 5, which
    // PLOT_GetMarkerTitles turns back into "REF-2".
    _PlotMarker(this, p, PLOT_MARKER_REF + (int)n, t, x, labels, avoid);
  }
}

void CPlotPainter::DrawCursorMarker(QPainter& p, bool labels) {
  const PLOT_INFO& i = *PlotInfo;
  if (i.DataWidth == 0 || !_PlotTimeInViewport(i, i.CursorTime)) return;
  _PlotMarker(this, p, PLOT_MARKER_CURSOR, i.CursorTime, i.CursorX, labels, labels ? LegendArea() : QRect());
}

void CPlotPainter::DrawHoverMarker(QPainter& p, bool labels) {
  if (!IsHoverShown()) return;
  const PLOT_INFO& i = *PlotInfo;
  _PlotMarker(this, p, PLOT_MARKER_HOVER, i.MouseTime, i.MouseX, labels, labels ? LegendArea() : QRect());
}

// Tests no viewport here; PLOT_DrawMarkerLine itself skips a line whose x is outside the painter's
// window.
void CPlotPainter::DrawOffsetMarker(QPainter& p, bool labels) {
  const PLOT_INFO& i = *PlotInfo;
  if (!i.OffsetMode) return;
  _PlotMarker(this, p, PLOT_MARKER_OFFSET, i.MarkerTime, i.MarkerX, labels, labels ? LegendArea() : QRect());
}

bool CPlotPainter::IsHoverShown() const {
  if (!PlotInfo) return false;
  const PLOT_INFO& i = *PlotInfo;
  if (i.DataWidth == 0 || !_PlotTimeInViewport(i, i.MouseTime) || i.CursorGrabbed || PopupMenuOpen) return false;
  // Searches from the grandparent, so the pointer may be over a neighbouring plot or the splitter
  // handle between them and the hover marker still shows in this one.
  QWidget* holder = parentWidget() ? parentWidget()->parentWidget() : nullptr;
  if (!holder) holder = window();
  QWidget* under = holder->childAt(holder->mapFromGlobal(PLOT_CursorPos()));
  // qobject_cast of null yields null, so a pointer over no child gives false.
  return qobject_cast<CPlotPainter*>(under) || qobject_cast<QSplitterHandle*>(under);
}

void CPlotPainter::UpdateCursorShape() {
  if (!PlotInfo) return;
  const PLOT_INFO& i = *PlotInfo;
  const int px = mapFromGlobal(PLOT_CursorPos()).x();
  // Within 3 pixels either way; the subtraction is done in 64 bits so extreme positions cannot
  // overflow.
  auto near = [px](I32 x) { return qAbs((I64)px - (I64)x) < 4; };
  const Qt::MouseButtons buttons = PLOT_MouseButtons();
  // A grab counts as a hit, so the resize shape stays while a drag outruns the line.
  const bool markerHit = i.OffsetMode && (near(i.MarkerX) || i.CursorGrabbed);
  // A PinPercent of 0 or more pins the cursor: it then offers no drag shape.
  const bool cursorHit = !i.OffsetMode && i.PinPercent < 0 && (near(i.CursorX) || i.CursorGrabbed);
  // Starts from the present shape, which is kept when Shift is held with the left button off the
  // line, or when only other buttons are down.
  Qt::CursorShape shape = cursor().shape();
  if (buttons == Qt::NoButton) {
    if (markerHit) shape = Qt::SplitHCursor;
    else if (i.OffsetMode || i.PinPercent >= 0) shape = Qt::ArrowCursor;
    else shape = cursorHit ? Qt::SplitHCursor : Qt::ArrowCursor;
  } else if (buttons & Qt::LeftButton) {
    if (markerHit || cursorHit) shape = Qt::SplitHCursor;
    else if (!(QGuiApplication::keyboardModifiers() & Qt::ShiftModifier)) shape = Qt::ClosedHandCursor;
  }
  if (shape != cursor().shape()) setCursor(shape);
}

// ---- labels ------------------------------------------------------------------------------------

void PLOT_SetFontSizeDelta(QPainter& p, int delta) {
  // The size is based on the application font, not on the painter's present one, so calls do not
  // add up and a delta of 0 goes back to the application size.
  QFont f = p.font();
  const QFont& app = GUI_GetFont(FONT_APP);
  // A font sized in pixels has no point size: step its pixels instead.
  if (app.pointSizeF() > 0) f.setPointSizeF(qMax(1.0, app.pointSizeF() + delta));
  else if (app.pixelSize() > 0) f.setPixelSize(qMax(1, app.pixelSize() + delta));
  p.setFont(f);
}

QString PLOT_FormatTimeDiff(I64 time, bool nanoseconds, bool groupBlank) {
  // Negates in unsigned arithmetic, since the smallest I64 has no positive counterpart.
  const U64 magnitude = time < 0 ? 0 - (U64)time : (U64)time;
  // Cuts toward zero: -2500000 becomes 2500 with nanoseconds set and 2 without. The sign comes
  // from the uncut time, so a small negative one still shows a minus.
  const U64 scaled = magnitude / (nanoseconds ? 1000u : 1000000u);
  const QString text = QString::fromLatin1(CUTIL_FormatTime(scaled, true, nanoseconds, groupBlank));
  return (time < 0 ? QString(QChar(0x2212)) : QStringLiteral("+")) + text;
}

// Must list its entries in the same order as PLOT_GetMarkerValues, since the label pairs them by
// index. Hover with two references gives Time, Cursor, REF-0, REF-1.
QStringList PLOT_GetMarkerTitles(int kind, const PLOT_INFO& info) {
  QStringList titles;
  if (info.OffsetMode) {
    if (kind == PLOT_MARKER_HOVER || kind == PLOT_MARKER_OFFSET) titles << QStringLiteral("Offset");
    return titles;
  }
  titles << (kind >= PLOT_MARKER_REF ? QStringLiteral("REF-%1").arg(kind - PLOT_MARKER_REF) : QStringLiteral("Time"));
  if (kind == PLOT_MARKER_HOVER) titles << QStringLiteral("Cursor");
  if (kind < PLOT_MARKER_REF)
    for (U64 n = 0; n < TL_TimeRefs.count; ++n) titles << QStringLiteral("REF-%1").arg(n);
  return titles;
}

// The first value is the marker's own time; those after it are differences, positive when the
// cursor or reference lies later than the marker. In offset mode the sole value is the distance to
// the cursor, and other kinds get none.
QStringList PLOT_GetMarkerValues(int kind, I64 time, const PLOT_INFO& info) {
  QStringList values;
  const bool ns = info.PixelWidth < 1000000.0;
  if (info.OffsetMode) {
    if (kind == PLOT_MARKER_HOVER || kind == PLOT_MARKER_OFFSET)
      values << PLOT_FormatTimeDiff(info.CursorTime - time, ns, true);
    return values;
  }
  const bool group = kind < PLOT_MARKER_REF;
  values << PLOT_FormatTimeDiff(time, ns, group);
  if (kind == PLOT_MARKER_HOVER) values << PLOT_FormatTimeDiff(info.CursorTime - time, ns, group);
  if (kind < PLOT_MARKER_REF)
    for (U64 n = 0; n < TL_TimeRefs.count; ++n) values << PLOT_FormatTimeDiff(TL_TimeRefs.items[n] - time, ns, group);
  return values;
}

// The margins of 5 and 3 pixels match the insets used when the label's lines are drawn. Two lines
// of height 15, the widest 60, measure 70 by 36.
QRect PLOT_MeasureTextColumn(QPainter& p, const QStringList& lines) {
  if (lines.isEmpty()) return QRect();
  const QFontMetrics fm = p.fontMetrics();
  int widest = 0;
  for (const QString& l : lines) widest = qMax(widest, fm.horizontalAdvance(l));
  return QRect(QPoint(0, 0), QPoint(widest - 1, fm.height() * (int)lines.size() - 1)).adjusted(-5, -3, 5, 3);
}

void PLOT_DrawMarkerArrow(QPainter& p, int x1, int y1, int x2, int y2, const QColor& color, bool upper) {
  p.save();
  p.setPen(color);
  p.setBrush(color);
  QPolygon tri;
  if (upper) {
    // For the 10-pixel box from PLOT_DrawMarkerLine, f is 3: the base lies at y -2, just off the
    // widget, and the tip points down to y 8.
    const int f = (x2 - x1 + 1) / 2 - 2;
    tri << QPoint(x1, y1 + f) << QPoint(x2, y1 + f) << QPoint((x1 + x2) / 2, y2 + f + 1);
    p.drawPolygon(tri);
    p.drawPoint(x2, y1 + f);
  } else {
    // For the same box size e is 5, so the tip touches the line's end and the base lies 8 rows
    // below it, inside the axis band.
    const int e = (x2 - x1 + 1) / 2;
    tri << QPoint(x1, y2 + e - 1) << QPoint(x2, y2 + e - 1) << QPoint((x1 + x2) / 2, y1 + e);
    p.drawPolygon(tri);
  }
  p.restore();
}

void PLOT_DrawMarkerLine(QPainter& p, const QPoint& point, const QColor& color, bool lowerArrow, bool upperArrow) {
  if (!p.window().contains(point)) return;
  p.save();
  p.setPen(color);
  p.drawLine(point.x(), 0, point.x(), point.y());
  if (upperArrow) PLOT_DrawMarkerArrow(p, point.x() - 5, -5, point.x() + 4, 4, color, true);
  if (lowerArrow) PLOT_DrawMarkerArrow(p, point.x() - 5, point.y() - 5, point.x() + 4, point.y() + 4, color, false);
  p.restore();
}

QRect PLOT_DrawMarkerLabel(QPainter& p, int kind, I64 time, int x, const QColor& lineColor, const QColor& background,
                           const PLOT_INFO& info, const QVector<QRect>& avoid) {
  // Must precede the measuring, which uses the painter's font. Every return below sets the delta
  // back to 0.
  PLOT_SetFontSizeDelta(p, 1);
  const int h = p.fontMetrics().height();
  const QStringList titles = PLOT_GetMarkerTitles(kind, info);
  const QStringList values = PLOT_GetMarkerValues(kind, time, info);
  const QRect titleRect = PLOT_MeasureTextColumn(p, titles);
  QRect box = PLOT_MeasureTextColumn(p, values);
  if (values.isEmpty()) {
    PLOT_SetFontSizeDelta(p, 0);
    return QRect();
  }
  // Titles and values sit side by side, each column bringing its own margins, which keeps a gap
  // between them.
  box.setWidth(box.width() + titleRect.width());
  box.moveTopLeft(QPoint(x + 12, 6));
  // Without room to the right of the line, the box flips to its left.
  if (box.right() > p.window().right()) box.moveRight(x - 13);
  for (const QRect& a : avoid)
    if (a.intersects(box)) box.moveTop(a.bottom());
  // An overlapping label is given up rather than moved; the null rect tells the caller that
  // nothing was drawn.
  for (const QRect& drawn : PLOT_LabelBoxes) {
    if (drawn.intersects(box)) {
      PLOT_SetFontSizeDelta(p, 0);
      return QRect();
    }
  }
  p.save();
  p.setPen(lineColor);
  p.setBrush(background);
  p.drawRoundedRect(box, 2, 2);
  p.setPen(GUI_GetTextColor(true));
  for (int j = 0; j < values.size(); ++j) {
    const QRect line(QPoint(box.left() + 5, box.top() + 3 + j * h), QPoint(box.right() - 5, box.top() + 3 + j * h + h - 1));
    if (j < titles.size()) p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, titles[j]);
    p.drawText(line, Qt::AlignRight | Qt::AlignVCenter, values[j]);
  }
  p.restore();
  // Needed after restore() too, because the save() was made with the enlarged font already set.
  PLOT_SetFontSizeDelta(p, 0);
  return box;
}

void PLOT_DrawMarkerLabelIfEnabled(QPainter& p, int kind, I64 time, int x, const QColor& lineColor,
                                   const QColor& background, const PLOT_INFO& info, const QVector<QRect>& avoid) {
  // One bit per kind: 5, for example, shows cursor and reference labels but not hover. The offset
  // marker has no bit and stays enabled.
  const I64 bits = APPVAR_Get(PREF_TIMELINE_CURSOR_LABELS);
  bool enabled = true;
  if (kind == PLOT_MARKER_CURSOR) enabled = (bits & 1) != 0;
  else if (kind == PLOT_MARKER_HOVER) enabled = (bits & 2) != 0;
  else if (kind >= PLOT_MARKER_REF) enabled = (bits & 4) != 0;
  if (!enabled) return;
  const QRect box = PLOT_DrawMarkerLabel(p, kind, time, x, lineColor, background, info, avoid);
  // Only boxes really drawn are recorded, so a dropped label does not block later ones.
  if (!box.isNull()) PLOT_LabelBoxes.append(box);
}
