// memusage_layout.cpp: the memory usage window's geometry: lanes and their
// widths, collapsed gaps, zoom and scrolling, region rectangles, the lanes'
// draw lists, hit testing, labels, and the Update / Init / Clear cycle.
#include <QScrollBar>
#include <QSlider>
#include <QToolBar>
#include <algorithm>
#include <cmath>

#include "core/corehost.h"
#include "foundation/app/appvars.h"
#include "foundation/app/log.h"
#include "foundation/text/numformat.h"
#include "ui/widgets/tooltip.h"
#include "ui/windows/memory/memusage.h"

namespace {

// Must equal the maximum given to the slider in CreateZoomSlider, because the slider's position as
// a share of it sets the zoom.
const double _muSliderMax = 2147483647.0;

// The wide index lets callers step one below the first or past the last entry; that, and a failed
// lookup, gives null.
const MEMMAP_REGION* _MuRegion(int kind, I64 index) {
  const MEMMAP_REGION* r = nullptr;
  if (index < 0 || index > 0x7FFFFFFF) return nullptr;
  return MEMMAP_GetRegion((U32)kind, (I32)index, &r) == 0 ? r : nullptr;
}

int _MuCount(int kind) { return std::max(0, (int)MEMMAP_GetNumRegions((U32)kind)); }

// The last region of a kind whose layout position is at or below p (0 when none is).
I32 _MuIndexAtLayout(int kind, U64 p) {
  // A binary search that needs the regions ordered by DisplayAddr. With starts 0, 10 and 20,
  // position 15 gives index 1; among equal starts the last one wins. An empty kind gives 0 as
  // well.
  const int n = _MuCount(kind);
  int lo = 0, hi = n, below = 0;
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    const MEMMAP_REGION* r = _MuRegion(kind, mid);
    if (r && r->DisplayAddr <= p) {
      below = mid;
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return std::min(below, std::max(0, n - 1));
}

void _MuMessage(const char* text, U32 flags) { LOG_WriteIfRouted(text, flags); }

}  // namespace

// ---- lanes ----------------------------------------------------------------------------------

int CMemoryUsageWindow::MaxLevel(int kind) const { return kind >= 0 && kind < 3 ? cached.MaxLevel[kind] : 0; }

void CMemoryUsageWindow::_CalcLaneContentWidths() {
  const int minimum = metrics ? metrics->horizontalAdvance(QStringLiteral("999 Regions")) : 0;
  for (int i = 0; i < 3; i++) contentWidth[i] = 0;
  for (int i = 0; i < lanes; i++) {
    const int kind = i + 3 - lanes;
    const int n = _MuCount(kind);
    // Fewer than 2000 labels are measured per lane: 25000 regions are sampled in steps of 25.
    // Measuring also fills labelCache for the symbols it visits.
    const int step = std::max(1, n / 1000);
    double widest = 0;
    for (int k = 0; k < n; k += step) {
      const MEMMAP_REGION* r = _MuRegion(kind, k);
      if (!r) continue;
      double w = metrics ? metrics->horizontalAdvance(_GetRegionLabel(r)) : 0;
      // The first lane must also fit an address. Lanes before the last are capped at 300, so one
      // long name cannot take the whole canvas; the last has no cap. The factor below widens the
      // lane for nested regions, a label of 100 at level 2 asking for 300.
      if (i == 0) w = std::max(w, addrTextWidth + 1);
      if (i != lanes - 1) w = std::min(w, 300.0);
      widest = std::max(widest, std::max(w, (double)minimum) * (r->Level + 1));
    }
    contentWidth[i] = widest;
  }
}

void CMemoryUsageWindow::_CalcLaneWidths() {
  for (int i = 0; i < 3; i++) laneWidth[i] = 0;
  for (int i = 0; i < lanes; i++)
    laneWidth[i] = std::trunc(contentWidth[i] + 2.0 * (MaxLevel(i + 3 - lanes) + 1) * S);
  // The last lane stretches over the space left on the canvas but is never made narrower than its
  // content. Its left edge depends on the widths just set.
  if (lanes > 0) {
    const double px = ToPixel(QPointF(_GetLaneX(lanes - 1), 0)).x();
    const double avail = (x2 - x1 + 1) - px - S / 2.0;
    if (laneWidth[lanes - 1] <= avail) laneWidth[lanes - 1] = avail;
  }
}

double CMemoryUsageWindow::_GetLaneX(int lane) const {
  // Half a digit's width, then each earlier lane plus one digit's width. With S 8 and widths 100
  // and 200, the lanes start at 4, 112 and 320. A lane of -1, passed when there are no lanes,
  // gives just the margin.
  double x = std::trunc(S / 2.0);
  for (int j = std::min(lane, 3) - 1; j >= 0; j--) x = std::trunc(std::trunc(x + laneWidth[j]) + S);
  return x;
}

int CMemoryUsageWindow::_GetLaneTypeAt(double x) const {
  const double t = std::trunc(x);
  for (int i = 0; i < lanes; i++)
    if (_GetLaneX(i) <= t && t <= _GetLaneX(i) + laneWidth[i]) return i + 3 - lanes;
  return REGION_TYPE_ALL;
}

// ---- gaps -----------------------------------------------------------------------------------

double CMemoryUsageWindow::GapHeight() const { return std::max(25.0 * UY, 2.0); }

void CMemoryUsageWindow::_BuildGapList() {
  gaps.clear();
  // All regions of all kinds in start order, with a running end.
  std::vector<const MEMMAP_REGION*> all;
  for (int k = 0; k < 3; k++)
    for (int i = 0, n = _MuCount(k); i < n; i++)
      if (const MEMMAP_REGION* r = _MuRegion(k, i))
        if (r->Level == 0) all.push_back(r);
  std::stable_sort(all.begin(), all.end(), [](const MEMMAP_REGION* a, const MEMMAP_REGION* b) {
    return a->Start != b->Start ? a->Start < b->Start : a->Size > b->Size;
  });
  // The furthest end seen so far, over all kinds. A gap is entered only where a region starts
  // beyond it, so a space that another lane fills is not collapsed.
  U64 end = 0;
  for (const MEMMAP_REGION* r : all) {
    if (r->AfterGap && r->Start > end && (gaps.empty() || gaps.back() != r->DisplayAddr))
      gaps.push_back(r->DisplayAddr);
    // A region reaching the top of the address space wraps to a small end, which is taken as the
    // highest value instead.
    const U64 e = r->Start + r->Size < r->Start ? ~0ull : r->Start + r->Size;
    end = std::max(end, e);
  }
}

// Adds the height of the gaps at or below the position. With a gap height of 250 and gaps at 1000
// and 5000, 999 stays 999, 1000 becomes 1250 and 6000 becomes 6500. GapHeight follows the zoom, so
// a display position holds only for the zoom it was computed at.
double CMemoryUsageWindow::_LayoutToDisplay(U64 p) const {
  const size_t c = (size_t)(std::upper_bound(gaps.begin(), gaps.end(), p) - gaps.begin());
  return (double)p + GapHeight() * (double)c;
}

// The inverse of _LayoutToDisplay; a point inside a gap maps to the region start above it. With
// gaps at 1000 and 5000 of height 250, 1100 lies in the first gap and gives 1000, and 6500 gives
// 6000.
U64 CMemoryUsageWindow::_DisplayToLayout(double y) const {
  const double g = GapHeight();
  // The first gap whose upper edge lies at or above y.
  size_t lo = 0, hi = gaps.size();
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (y <= (double)gaps[mid] + g * (double)(mid + 1)) hi = mid;
    else lo = mid + 1;
  }
  double result;
  if (lo < gaps.size() && y >= (double)gaps[lo] + g * (double)lo) result = (double)gaps[lo];  // inside the gap
  else result = y - g * (double)lo;
  // The negated test also catches NaN. Both limits are applied before the cast, which is undefined
  // for values outside U64.
  if (!(result > 0)) return 0;
  if (result >= 18446744073709551615.0) return ~0ull;
  return (U64)std::trunc(result);
}

// ---- zoom and view --------------------------------------------------------------------------

double CMemoryUsageWindow::ZoomFromSlider() const {
  if (!zoomSlider) return 1;
  // Units per pixel on an exponential scale, so equal slider steps are equal factors: 0 gives
  // 0.01, the middle about 18.
  return 0.01 * std::exp(15.0 * zoomSlider->value() / _muSliderMax);
}

void CMemoryUsageWindow::SetZoom(double z) {
  if (!zoomSlider) return;
  // The inverse of ZoomFromSlider: a zoom of 1 lands at about 31 percent of the range, and zooms
  // outside the range stop at its ends. If the value changes and signals are not blocked, Update
  // has already run by the time setValue returns.
  double v = z > 0 ? std::log(100.0 * z) * _muSliderMax / 15.0 : 0;
  v = std::max(0.0, std::min(_muSliderMax, std::trunc(v)));
  zoomSlider->setValue((int)v);
}

void CMemoryUsageWindow::OnZoomSliderValueChanged(int) {
  const double cx = vx + vw / 2;
  const double cy = zoomAnchor != QPointF(0, 0) ? zoomAnchor.y() : vy + vh / 2;
  Update();
  CenterOn(cx, cy);
}

void CMemoryUsageWindow::CenterOn(double cx, double cy) {
  // The centre comes in logical units, while ScrollTo takes the lower left corner in pixels; so
  // half the view is taken off and the rest divided by the units per pixel.
  const double x = UX > 0 ? std::trunc(std::max(0.0, (cx - vw / 2) / UX)) : cx;
  const double y = UY > 0 ? std::trunc(std::max(0.0, (cy - vh / 2) / UY)) : cy;
  ScrollTo(x, y);
}

void CMemoryUsageWindow::CenterOnZoomAnchor() { CenterOn(zoomCentre.x(), zoomCentre.y()); }

void CMemoryUsageWindow::KeepMousePosition() {
  // Starts from the layout position, as display positions shift when gap heights change with the
  // zoom. A pointer 50 pixels below the middle at 2 units per pixel puts the centre 100 units
  // above the position it points at.
  const double y = _LayoutToDisplay(mouseLayout) + mouseOffset * UY;
  const int h = horizontalScrollBar->value();
  CenterOn(vx + vw / 2, y);
  horizontalScrollBar->setValue(h);
}

void CMemoryUsageWindow::ScrollTo(double x, double y) {
  // Both bars move first, then one Update follows (not one per bar).
  const double hv = std::max(-2147483648.0, std::min(2147483647.0, x));
  const double units = std::trunc(y * UY);
  const double vv = std::max(0.0, std::min(2147483647.0, std::trunc(units / vScale)));
  bool changed = false;
  {
    const QSignalBlocker hb(horizontalScrollBar), vb(verticalScrollBar);
    if (horizontalScrollBar->value() != (int)hv) {
      horizontalScrollBar->setValue((int)hv);
      changed = true;
    }
    if (verticalScrollBar->value() != (int)vv) {
      verticalScrollBar->setValue((int)vv);
      changed = true;
    }
  }
  if (changed) Update();
}

void CMemoryUsageWindow::ScaleToFitFile(U64 pos, U64 length) {
  const double ph = y2 - y1 + 1;
  if (ph <= 0) return;
  // pos and length are layout units. Position 1000 with length 500 on 250 pixels gives a zoom of
  // about 2 and centres on 1251. The centre is converted after SetZoom, so that it uses the new
  // gap height and view.
  SetZoom((double)length / ph);
  if (UY > 0) {
    const double yc = _LayoutToDisplay(pos + length / 2 + 1);
    ScrollTo(horizontalScrollBar->value(), std::trunc(std::max(0.0, (yc - vh / 2) / UY)));
  }
  Repaint();
}

// Remembers the point under the pointer for KeepMousePosition, so it has to run before a zoom,
// with the geometry of the view on the screen.
void CMemoryUsageWindow::_TrackMousePos(const QPoint& pos) {
  mousePos = pos;
  mouseLogical = ToLogical(QPointF(pos));
  mouseLayout = _DisplayToLayout(mouseLogical.y());
  mouseOffset = pos.y() - (y1 + y2) / 2;
}

// ---- geometry -------------------------------------------------------------------------------

void CMemoryUsageWindow::UpdateGeometry() {
  const QRect c = canvasWidget->rect();
  const int W = c.right() - c.left(), H = c.bottom() - c.top();
  // Lane widths depend on the canvas width, since the last lane stretches. The new corners are
  // stored first because _CalcLaneWidths reads them.
  if (W != x2 - x1) {
    x1 = 0;
    x2 = W;
    y1 = 14;
    y2 = H - 14;
    _CalcLaneWidths();
  }
  x1 = 0;
  y1 = 14;
  x2 = W;
  y2 = H - 14;
  UX = 1;
  // Has to come before CH, whose gap heights depend on it.
  UY = ZoomFromSlider();
  CW = _GetLaneX(lanes - 1) + (lanes > 0 ? laneWidth[lanes - 1] : 0) + S / 2.0;
  CH = _LayoutToDisplay(cached.HighestDisplayEnd);
  vx = horizontalScrollBar->value() * UX;
  vy = verticalScrollBar->value() * vScale;
  vw = (x2 - x1 + 1) * UX;
  vh = (y2 - y1 + 1) * UY;
}

void CMemoryUsageWindow::UpdateScrollBars() {
  // Changing a range or value would otherwise signal, run Update and come back here.
  const QSignalBlocker hb(horizontalScrollBar), vb(verticalScrollBar);
  if (UX > 0) {
    const int max = (int)std::trunc(std::max(0.0, std::min(2147483647.0, (CW - vw) / UX)));
    const int page = (int)std::trunc(std::max(1.0, vw / UX));
    horizontalScrollBar->setRange(0, max);
    horizontalScrollBar->setPageStep(page);
    horizontalScrollBar->setSingleStep(std::max(1, page / 50));
    horizontalScrollBar->setVisible(max > 0);
  } else {
    horizontalScrollBar->setRange(0, 0);
    horizontalScrollBar->hide();
  }
  if (UY > 0) {
    // The bar counts units, scaled so that its range stays below 2^31 steps.
    const double range = std::max(0.0, CH - vh + 1);
    // The position is kept in units, because vScale may change on the next line. A range of
    // 6000000000 needs a scale of 3 and gives a bar maximum of 2000000000.
    const double oldUnits = verticalScrollBar->value() * vScale;
    vScale = std::max(1.0, std::ceil(range / 2147483647.0));
    const int max = (int)std::trunc(std::min(2147483647.0, range / vScale));
    const int page = (int)std::max(1.0, std::round(vh / vScale));
    verticalScrollBar->setRange(0, max);
    verticalScrollBar->setPageStep(page);
    verticalScrollBar->setSingleStep(std::max(1, page / 50));
    verticalScrollBar->setValue((int)std::min((double)max, std::trunc(oldUnits / vScale)));
    verticalScrollBar->setVisible(range >= UY && max > 0);
  } else {
    verticalScrollBar->setRange(0, 0);
    verticalScrollBar->hide();
  }
}

// y is flipped: logical values grow upward, pixels downward. With y1 14, vy 1000, vh 500 and 2
// units per pixel, 1500 maps to 14 and 1000 to 264.
QPointF CMemoryUsageWindow::ToPixel(const QPointF& p) const {
  const double sx = UX ? 1 / UX : 1, sy = UY ? 1 / UY : 1;
  return QPointF((p.x() - vx) * sx + x1, (vy + vh - p.y()) * sy + y1);
}

QPointF CMemoryUsageWindow::ToLogical(const QPointF& p) const {
  const double sx = UX ? 1 / UX : 1, sy = UY ? 1 / UY : 1;
  if (std::fabs(sx) < 1e-19 || std::fabs(sy) < 1e-19) return p;
  return QPointF((p.x() - x1) * UX + vx, vy + vh - (p.y() - y1) * UY);
}

// A logical rectangle (y its lower edge) to pixels (y the upper edge), and back.
QRectF CMemoryUsageWindow::ToPixel(const QRectF& r) const {
  const QPointF a = ToPixel(QPointF(r.x(), r.y() + r.height())), b = ToPixel(QPointF(r.x() + r.width(), r.y()));
  return QRectF(a, b);
}

QRectF CMemoryUsageWindow::ToLogical(const QRectF& r) const {
  const QPointF a = ToLogical(QPointF(r.x(), r.y() + r.height())), b = ToLogical(QPointF(r.x() + r.width(), r.y()));
  return QRectF(a, b);
}

// ---- region rectangles ----------------------------------------------------------------------

QRectF CMemoryUsageWindow::_GetRegionRect(const MEMMAP_REGION* r) const {
  if (!r) return QRectF();
  const int lane = LaneOfKind(r->Type), m = MaxLevel(r->Type);
  const double width = lane >= 0 && lane < lanes ? laneWidth[lane] : 0;
  // A top-level region takes the lane's full width, a nested one a share by its Height: with
  // MaxLevel 2, Height 0 gives a third and 1 gives two thirds.
  const int q = r->Level == 0 ? m : r->Height;
  const double w = double(q + 1) / double(m + 1) * width;
  return QRectF(_GetLaneX(lane), _LayoutToDisplay(r->DisplayAddr), w, (double)r->Size);
}

void CMemoryUsageWindow::_GetRegionBand(const MEMMAP_REGION* r, QRectF& rect, double f) const {
  if (!r || r->Height == 0) return;
  const int lane = LaneOfKind(r->Type);
  const double width = lane >= 0 && lane < lanes ? laneWidth[lane] : 0;
  const double shift = width / UX / (MaxLevel(r->Type) + 1) * r->Height * f;
  rect.setX(rect.x() + shift);
}

// Cuts a rectangle to the view plus 14 pixels above and below, the margins of the plot, which
// keeps vertical pixel coordinates small for huge regions. Outside that range the height becomes
// 0.
static QRectF _MuClip(const QRectF& logical, double vy, double vh, double UY) {
  const double lo = std::max(logical.y(), vy - 14 * UY);
  const double hi = std::min(logical.y() + logical.height(), vy + vh + 14 * UY);
  return QRectF(logical.x(), lo, logical.width(), std::max(0.0, hi - lo));
}

QRectF CMemoryUsageWindow::_GetRegionPixelRect(const MEMMAP_REGION* r, bool clip) const {
  if (!r) return QRectF();
  QRectF l = _GetRegionRect(r);
  if (clip) l = _MuClip(l, vy, vh, UY);
  return ToPixel(l);
}

QRectF CMemoryUsageWindow::_GetItemPixelRect(const LANE_ITEM& item, bool clip) const {
  if (!item.first || !item.last) return QRectF();
  const int firstLane = LaneOfKind(item.first->Type), lastLane = LaneOfKind(item.last->Type);
  const double width = lastLane >= 0 && lastLane < lanes ? laneWidth[lastLane] : 0;
  // Layout units without gap heights, which fits because _BuildLaneItems ends a group at a gap.
  const U64 span = item.last->DisplayAddr + item.last->Size - item.first->DisplayAddr;
  QRectF l(_GetLaneX(firstLane), _LayoutToDisplay(item.first->DisplayAddr), width, (double)span);
  if (clip) l = _MuClip(l, vy, vh, UY);
  return ToPixel(l);
}

int CMemoryUsageWindow::_GetDisplayClass(const MEMMAP_REGION* r) const {
  const double h = _GetRegionPixelRect(r, false).height();
  // An alias adds a second label line, so the limits double. With a font height of 15, a plain
  // region is class 0 from 15 pixels, class 1 from 5 and class 2 below; with an alias the limits
  // are 30 and 10. Class 2 regions may be grouped.
  const int k = r && r->AliasIndex ? 2 : 1;
  if (h >= k * F) return 0;
  if (h >= std::max(1.0, k * F / 3.0)) return 1;
  return 2;
}

// ---- lane items -----------------------------------------------------------------------------

void CMemoryUsageWindow::_BuildLaneItems(int kind) {
  QVector<LANE_ITEM>& list = laneItems[kind];
  list.clear();
  const int n = _MuCount(kind);
  if (n == 0) return;
  const int lane = LaneOfKind(kind);
  QPointF start = ToPixel(QPointF(_GetLaneX(lane), vy));
  start.ry() += 14;
  const MEMMAP_REGION* r = nullptr;
  if (_GetTopLevelRegionAt(ToLogical(start), kind, &r) != 0 || !r) {
    list.append(LANE_ITEM());
    return;
  }
  LANE_ITEM open;
  bool isOpen = false;
  // A bounded walk: every step moves to a higher index.
  while (r) {
    const int c = _GetDisplayClass(r);
    // Tiny neighbours become one item if their starts are less than 10 pixels apart and no gap
    // separates them; otherwise the open item is stored and a new one begins.
    if (!isOpen) {
      open = {r, r, c};
      isOpen = true;
    } else if (open.displayClass == 2 && c == 2 && r->Start - open.last->Start < 10 * UY && !r->AfterGap) {
      // joins the group
    } else {
      list.append(open);
      open = {r, r, c};
    }
    open.last = r;
    if (r->ListIndex >= n - 1) break;
    const QRectF pr = _GetRegionPixelRect(r, false);
    if (pr.y() + pr.height() <= -14) break;
    const MEMMAP_REGION* next = _GetNextTopLevelRegion(r);
    if (!next) break;
    if (open.displayClass == 2) {
      // Look ahead one pixel: the tiny regions that share it join the group
      // anyway, so the walk jumps over them (bounded by the canvas height).
      const MEMMAP_REGION* h =
          _MuRegion(r->Type, _MuIndexAtLayout(r->Type, r->DisplayAddr + (U64)std::max(1.0, std::floor(UY))));
      if (h && (h->Level != 0 || _GetDisplayClass(h) != 2)) h = _GetPrevTopLevelRegion(h);
      // The index must rise, or the walk would not advance. Distance and gap are tested as in the
      // grouping above.
      if (h && h->ListIndex > r->ListIndex && h->Start - r->Start < 10 * UY && !h->AfterGap) next = h;
    }
    r = next;
  }
  if (isOpen) list.append(open);
}

// ---- hit testing ----------------------------------------------------------------------------

int CMemoryUsageWindow::_GetRegionAt(const QPointF& p, bool previous, const MEMMAP_REGION** region) const {
  *region = nullptr;
  // The result is 0 for a region containing the point, 1 for the top-level region reached when the
  // point is in none, and -1 if nothing is found.
  U64 pos = _DisplayToLayout(p.y());
  if (previous && pos > 0) pos--;
  int kind = _GetLaneTypeAt(p.x());
  if (kind == REGION_TYPE_ALL) {
    kind = -1;
    for (int k : {2, 1, 0})
      if (_MuCount(k) > 0) {
        kind = k;
        break;
      }
    if (kind < 0) return -1;
  }
  const I32 idx = _MuIndexAtLayout(kind, pos);
  // Nested regions follow their parents in the list, so walking back meets inner ones first; a
  // point to the right of a narrow nested region then finds its parent. A top-level region ends
  // the walk.
  for (int i = 0; i < 10; i++) {
    const MEMMAP_REGION* r = _MuRegion(kind, (I64)idx - i);
    if (!r) continue;
    const QRectF rect = _GetRegionRect(r);
    const bool inside = rect.x() <= p.x() && p.x() <= rect.x() + rect.width() && rect.y() <= p.y() &&
                        p.y() <= rect.y() + rect.height();
    if (inside) {
      *region = r;
      return 0;
    }
    if (r->Level == 0) {
      *region = r;
      return 1;
    }
  }
  return -1;
}

int CMemoryUsageWindow::_GetTopLevelRegionAt(const QPointF& p, int kind, const MEMMAP_REGION** region) const {
  *region = nullptr;
  if (p == QPointF(0, 0)) return -1;
  int k = kind;
  if (k == REGION_TYPE_ALL) {
    k = -1;
    for (int c : {2, 1, 0})
      if (_MuCount(c) > 0) {
        k = c;
        break;
      }
  }
  if (k < 0 || k > 2 || _MuCount(k) == 0) return -1;
  const I32 idx = _MuIndexAtLayout(k, _DisplayToLayout(p.y()));
  I32 top = -1;
  if (MEMMAP_GetRelatedRegions((U32)k, idx, 0, 1, &top) < 1) return -1;
  *region = _MuRegion(k, top);
  return *region ? 0 : -1;
}

int CMemoryUsageWindow::_FindLaneItem(int kind, U64 p, U64 n, LANE_ITEM* item) const {
  if (kind < 0 || kind > 2) return -1;
  for (const LANE_ITEM& it : laneItems[kind]) {
    if (!it.first || !it.last) continue;
    // Half-open overlap: an item from 100 to 200 matches position 199 with length 1 but not 200.
    // The items cover just what the last Update laid out around the view.
    if (it.first->DisplayAddr < p + n && it.last->DisplayAddr + it.last->Size > p) {
      if (item) *item = it;
      return 0;
    }
  }
  return -1;
}

const MEMMAP_REGION* CMemoryUsageWindow::_GetNextTopLevelRegion(const MEMMAP_REGION* r) const {
  if (!r) return nullptr;
  // Stays within the kind and skips nested regions; the index past the end makes _MuRegion return
  // null, which ends the loop.
  const MEMMAP_REGION* n = r;
  do {
    n = _MuRegion(n->Type, (I64)n->ListIndex + 1);
  } while (n && n->Level != 0);
  return n;
}

const MEMMAP_REGION* CMemoryUsageWindow::_GetPrevTopLevelRegion(const MEMMAP_REGION* r) const {
  if (!r) return nullptr;
  const MEMMAP_REGION* n = r;
  do {
    n = _MuRegion(n->Type, (I64)n->ListIndex - 1);
  } while (n && n->Level != 0);
  return n;
}

const MEMMAP_REGION* CMemoryUsageWindow::_GetFirstTopLevelRegion(int kind) const {
  I32 top = -1;
  if (kind < 0 || kind > 2 || MEMMAP_GetRelatedRegions((U32)kind, 0, 0, 1, &top) < 1) return nullptr;
  return _MuRegion(kind, top);
}

const MEMMAP_REGION* CMemoryUsageWindow::_GetLastTopLevelRegion(int kind) const {
  I32 top = -1;
  if (kind < 0 || kind > 2 || MEMMAP_GetRelatedRegions((U32)kind, _MuCount(kind) - 1, 0, 1, &top) < 1) return nullptr;
  return _MuRegion(kind, top);
}

// ---- labels ---------------------------------------------------------------------------------

QString CMemoryUsageWindow::_GetRegionLabel(const MEMMAP_REGION* r) {
  if (!r) return QString();
  QString name;
  bool fromDebugInfo = false;
  if (r->Type == REGION_TYPE_SYMBOL) {
    // The cache holds symbol handles by item index and also remembers failed searches as 0, so a
    // symbol without debug information is not searched for again until the cache is cleared.
    auto it = labelCache.constFind(r->ItemIndex);
    if (it == labelCache.constEnd()) {
      const U32 subprogram = 46;
      const ELF_SYM_HANDLES found = ELF_FilterSymbolsByTag(ELF_FindSymbolsByAddr(r->Start, true, true, true), 1, &subprogram);
      it = labelCache.insert(r->ItemIndex, found.isEmpty() ? ELF_SYM_HANDLE(0) : found.first());
    }
    if (it.value()) {
      name = ELF_GetSymDisplayName(it.value());
      fromDebugInfo = !name.isEmpty();
    }
  }
  if (!fromDebugInfo) {
    const char* raw = nullptr;
    switch (r->Type) {
      case REGION_TYPE_SECTION: raw = MEMMAP_GetSectionName(r->ItemIndex); break;
      case REGION_TYPE_SYMBOL: raw = MEMMAP_GetSymbolName(r->ItemIndex); break;
      default: raw = MEMMAP_GetSegmentName(r->ItemIndex); break;
    }
    name = raw ? QString::fromUtf8(raw) : QString();
  }
  if (r->AliasIndex != 0 && r->Type != REGION_TYPE_SEGMENT) {
    const char* alt = r->Type == REGION_TYPE_SECTION ? MEMMAP_GetSectionName(r->AliasIndex)
                                                     : MEMMAP_GetSymbolName(r->AliasIndex);
    if (alt && *alt) return name + QLatin1Char('\n') + QString::fromUtf8(alt);
  }
  return name;
}

// ---- the cycle ------------------------------------------------------------------------------

bool CMemoryUsageWindow::IsEmpty() const {
  return _MuCount(0) == 0 && _MuCount(1) == 0 && _MuCount(2) == 0;
}

bool CMemoryUsageWindow::GetLaidOutRange(U64* low, U64* high) const {
  if (cached.NumRegions == 0) return false;
  *low = cached.LowestStart;
  *high = cached.HighestLast;
  return true;
}

void CMemoryUsageWindow::Update() {
  const MEMMAP_EXTENT e = MEMMAP_GetExtent();
  // The costly layout is redone only if the map's extent differs from the last one seen. cached is
  // set first, since the lane widths read the levels from it.
  if (e.HighestDisplayEnd != cached.HighestDisplayEnd || e.NumRegions != cached.NumRegions ||
      e.LowestStart != cached.LowestStart || e.HighestStart != cached.HighestStart || e.HighestLast != cached.HighestLast ||
      std::memcmp(e.MaxLevel, cached.MaxLevel, sizeof e.MaxLevel) != 0) {
    cached = e;
    // One lane per kind that holds regions; the lanes show the last kinds
    // of the order segment, section, symbol.
    lanes = 0;
    for (int k = 0; k < 3; k++)
      if (_MuCount(k) > 0) lanes++;
    labelCache.clear();
    _CalcLaneContentWidths();
    _CalcLaneWidths();
    _BuildGapList();
    // Regions were replaced: a selection would point at freed records.
    selFirst = selLast = nullptr;
  }
  // The scroll bars need the content and view sizes, and setting them can change the position and
  // scale, so the geometry is computed again. The lane items come after, as they depend on the
  // final view.
  UpdateGeometry();
  UpdateScrollBars();
  UpdateGeometry();
  UpdateWindowTitle();
  for (int i = 0; i < lanes; i++) _BuildLaneItems(i + 3 - lanes);
  // Kinds without a lane must not keep items pointing at old regions; with two lanes this clears
  // kind 0.
  for (int k = 0; k < 3 - lanes; k++) laneItems[k].clear();
  Repaint();
}

void CMemoryUsageWindow::OnScrollBarValueChanged() { Update(); }

void CMemoryUsageWindow::ResetModel() {
  MEMMAP_Exit();
  MEMMAP_Exit();
  MEMMAP_Init(_MuMessage);
  ResetView();
}

void CMemoryUsageWindow::ResetView() {
  labelCache.clear();
  selFirst = selLast = nullptr;
  emit ContentChanged();
  SetWindowTitle(GetName());
  emit ContentChanged();
}

void CMemoryUsageWindow::Clear() {
  ResetModel();
  Update();
}

void CMemoryUsageWindow::Init() {
  // Selection and cached handles go before loading, which may replace the records they refer to.
  // Fitting comes last because it needs the layout that Update builds.
  UnselectAll();
  labelCache.clear();
  MEMMAP_LoadProgram(CurElfFile);
  SetWindowTitle(GetName());
  emit ContentChanged();
  Update();
  ScaleToFitAllRegions();
}

void CMemoryUsageWindow::SetFont(int slot, QFont& font) {
  if (slot == 0) {
    canvasFont = font;
    canvasFont.setStyleStrategy(QFont::PreferAntialias);
    metrics.reset(new QFontMetrics(canvasFont));
    F = metrics->height();
    S = metrics->horizontalAdvance(QLatin1Char('0'));
    const CORE_STATIC_INFO* info = COREHOST_GetStaticInfo();
    // Falls back to 4 bytes for a missing or zero size, since a shift by 64 would be undefined.
    // Size 4 measures eight F digits, the full address width.
    const int a = info && info->AddrSize ? (int)info->AddrSize : 4;
    addrTextWidth = metrics->horizontalAdvance(
        STR_FormatHexGrouped(~0ull >> (64 - 8 * a), 2 * a, false, APPVAR_Get(PREF_HEX_BLOCK_SEPARATOR) != 0, false));
    // Update recomputes widths only for a changed map, so a new font has to do it here.
    _CalcLaneContentWidths();
    _CalcLaneWidths();
    Update();
  }
  if (pToolBar) pToolBar->setFixedHeight(fontMetrics().height() + 9);
}

void CMemoryUsageWindow::OnSizeChanged(int, int) {
  CToolTip::Instance()->HideText();
  tipSuppressUntil = QDateTime::currentMSecsSinceEpoch() + 1000;
  // The plot as last laid out showed the whole map, or more: the whole map
  // fits the new plot. A fit leaves the map a little short of the plot (its
  // gaps grow with the zoom) and a zoom step is twice as far, hence the
  // fifth. A plot that had no height keeps what the one before it showed.
  const double before = y2 - y1 + 1;
  // Runs while y1 and y2 still hold the old plot. With CH 100000 and 500 pixels, a zoom of 160
  // gives 80000 and counts as whole; one zoom-in step from a full fit gives about 47 percent and
  // does not.
  if (before > 0) wholeMapShown = ZoomFromSlider() * before >= 0.8 * CH;
  UpdateGeometry();
  // A plot of no height (a dock on its way to floating or docking) shows
  // nothing and fits nothing: the view stays as it was for the next size.
  if (y2 - y1 + 1 <= 0 || !wholeMapShown) Update();
  else ScaleToFitAllRegions();
}
