// graphpainter.cpp: the graph painter: value lines and labels, series as
// steps or points, hover labels and their stacking.
#include "ui/windows/timeline/graphpainter.h"

#include <QFontMetrics>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <algorithm>
#include <climits>
#include <cstring>
#include <cmath>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "expr/expression.h"
#include "foundation/text/units.h"
#include "ui/widgets/style.h"

QVector<double> GraphTickValues;
QVector<I64> GraphTickY;

namespace {

// Most steps one series draws per paint.
const int kGraphMaxSteps = 100000;
// Length of the stroke of a lone sample: 100 ns.
const double kGraphLoneStroke = 100000.0;
const double kGraphEpsilon = 1e-15;

const SAMPLE_SOURCE_OPS* _GraphOps(I32 source) {
  return source >= 0 && source < GRAPH_SOURCE_COUNT ? &SampleSourceTable[source] : nullptr;
}
U64 _GraphSampleCount(I32 source) {
  const SAMPLE_SOURCE_OPS* o = _GraphOps(source);
  return o && o->GetSampleCount ? o->GetSampleCount() : 0;
}
I64 _GraphSampleTime(I32 source, U64 index) {
  const SAMPLE_SOURCE_OPS* o = _GraphOps(source);
  return o && o->GetSampleTime ? o->GetSampleTime(index) : 0;
}
double _GraphSampleValue(I32 source, I32 id, U64 index) {
  const SAMPLE_SOURCE_OPS* o = _GraphOps(source);
  return o && o->GetSampleValue ? o->GetSampleValue(id, index) : 0.0;
}
I64 _GraphFindSampleAt(I32 source, I64 time) {
  const SAMPLE_SOURCE_OPS* o = _GraphOps(source);
  return o && o->FindSampleAtTime ? o->FindSampleAtTime(time) : -1;
}
I64 _GraphFindSample(I32 source, double time) { return _GraphFindSampleAt(source, PLOT_ToI64(time)); }

QColor _GraphSeriesColor(const GRAPH_SERIES& s, I32 i) {
  return s.SeriesColor.alpha() == 0 ? GRAPH_GetDefaultColor(i) : s.SeriesColor;
}

void _GraphScaledRange(const GRAPH_SERIES& s, double t1, double t2, double* lo, double* hi) {
  GRAPH_GetRangeMinMax(s, PLOT_ToI64(t1), PLOT_ToI64(t2), lo, hi);
  if (s.Scale != 0 && s.Scale != 1) {
    *lo *= s.Scale;
    *hi *= s.Scale;
    if (*lo > *hi) std::swap(*lo, *hi);
  }
}

void _GraphMove(QRect& r, int dy) { r.translate(0, dy); }

// The stacking over a list of box indexes (see GRAPH_LayoutLabels).
void _GraphLayout(QList<QRect>& boxes, const std::vector<int>& list, int top, int bottom) {
  if (list.empty()) return;
  if (list.size() == 1) {
    QRect& b = boxes[list[0]];
    if (b.top() < top)
      _GraphMove(b, top - b.top());
    else if (b.bottom() > bottom)
      _GraphMove(b, bottom - b.bottom());
    return;
  }
  size_t ti = 0;
  for (size_t k = 1; k < list.size(); ++k)
    if (boxes[list[k]].top() < boxes[list[ti]].top()) ti = k;
  size_t ui = ti == 0 ? 1 : 0;
  for (size_t k = 0; k < list.size(); ++k)
    if (k != ti && boxes[list[k]].bottom() > boxes[list[ui]].bottom()) ui = k;
  QRect& T = boxes[list[ti]];
  QRect& U = boxes[list[ui]];
  std::vector<int> rest;
  for (size_t k = 0; k < list.size(); ++k)
    if (k != ti && k != ui) rest.push_back(list[k]);
  // The room above T counts from the limit, not from T's own top: counting
  // from T's top leaves no room above, so U alone would give way and be
  // pushed past the bottom onto its neighbours.
  if (T.top() < top) _GraphMove(T, top - T.top());
  if (U.bottom() > bottom) _GraphMove(U, bottom - U.bottom());
  I64 need = 10;
  for (int r : rest) need += boxes[r].height() + 10;
  const I64 gap = (I64)U.top() - T.bottom();
  if (gap < need) {
    const I64 A = (need - gap) / 2;
    const I64 a = (I64)T.top() - top, d = (I64)bottom - U.bottom();
    if (std::min(a, d) >= A) {
      _GraphMove(T, (int)-A);
      _GraphMove(U, (int)A);
    } else if (a < d) {
      _GraphMove(T, (int)-a);
      _GraphMove(U, (int)(2 * A - a));
    } else {
      _GraphMove(T, (int)-(2 * A - d));
      _GraphMove(U, (int)d);
    }
  }
  _GraphLayout(boxes, rest, T.bottom() + 10, U.top() - 10);
}

// Step-line strokes written straight into an image's pixels, for where a
// painter's own line drawing costs most of a paint (a stroke per pixel
// column of every series). Only where the result is the painter's to the
// pixel: opaque colours, a solid 1-pixel square-cap pen, no antialiasing,
// no transformation but a whole-pixel move. There a line along an axis
// covers the pixels from end to end, each end placed at its 26.6
// fixed-point coordinate (rounded toward zero) taken down to its pixel, a
// line shorter than a pixel as well; one whose ends share their
// fixed-point coordinate covers none. A line of no length (a point) and
// any other are left to the painter.
// When the painter paints on an image of its own (the graph's paint
// buffer) the strokes go straight into that image, and the lines left over
// are the painter's own; otherwise they go to a cleared image of strokes,
// drawn over what the painter painted at the end.
// A series' strokes are taken as they are made (Take), each kept as the
// pixels it covers, 8 bytes: a whole-span paint makes tens of thousands,
// and lists of their lines and of their runs per column would take
// megabytes, faulted in whenever a paint needs more than any before.
class CStrokeImage {
 public:
  // Columns of strokes go into the image on the workers' threads as well.
  CStrokeImage(QImage& image, CPlotWorkers& threads) : own(image), workers(threads) {}

  // Whether strokes of this painter can be written here.
  static bool Suits(const QPainter& p) {
    const QPen& pen = p.pen();
    const QTransform& t = p.deviceTransform();
    return !(p.renderHints() & QPainter::Antialiasing) && pen.style() == Qt::SolidLine &&
           pen.capStyle() == Qt::SquareCap && pen.widthF() == 1.0 && !pen.isCosmetic() &&
           pen.brush().style() == Qt::SolidPattern && t.type() <= QTransform::TxTranslate && t.dx() == std::floor(t.dx()) &&
           t.dy() == std::floor(t.dy()) && p.opacity() == 1.0 && p.compositionMode() == QPainter::CompositionMode_SourceOver;
  }

  // The pixels of a stroke written into the image: columns x1 .. x2, rows
  // y1 .. y2, within the area.
  struct PIXELS {
    U16 x1, x2, y1, y2;
  };

  // Starts a paint of strokes within clip (p's coordinates), the clip p
  // paints with. False where the area's pixels do not fit PIXELS: nothing
  // is written then (the painter draws every line).
  bool Begin(QPainter& p, const QRect& clip) {
    const bool fits = Start(p, clip);
    pending.clear();
    painterLines = false;
    return fits && area.right() <= 0xFFFF && area.bottom() <= 0xFFFF;
  }

  // Takes line l in: its pixels onto `pixels`, or false where the painter
  // draws it itself (it writes nothing then).
  bool Take(const QLineF& l, std::vector<PIXELS>& pixels) const {
    if (!_ImageLine(l)) return false;
    const int fx1 = _Fixed(l.x1() + dx), fx2 = _Fixed(l.x2() + dx), fy1 = _Fixed(l.y1() + dy), fy2 = _Fixed(l.y2() + dy);
    if (fx1 == fx2 && fy1 == fy2) return true;  // no pixel
    int x1 = fx1 >> 6, x2 = fx2 >> 6, y1 = fy1 >> 6, y2 = fy2 >> 6;
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    x1 = std::max(x1, area.left());
    x2 = std::min(x2, area.right());
    y1 = std::max(y1, area.top());
    y2 = std::min(y2, area.bottom());
    if (x1 <= x2 && y1 <= y2) {
      const PIXELS n{(U16)x1, (U16)x2, (U16)y1, (U16)y2};
      // A series' pixels are all of one colour, so a stroke whose pixels
      // its other strokes cover adds nothing: the level stroke of a dense
      // step, one row over the column of the stroke before it and the
      // column of this one, both of which span its row.
      const size_t k = pixels.size();
      if (n.x1 == n.x2 && k >= 1) {
        const PIXELS& h = pixels[k - 1];
        const bool under = h.y1 == h.y2 && h.x2 == n.x1 && h.y1 >= n.y1 && h.y1 <= n.y2;
        if (under && h.x1 == h.x2) {
          pixels[k - 1] = n;
          return true;
        }
        if (under && k >= 2 && h.x1 + 1 == h.x2) {
          const PIXELS& v = pixels[k - 2];
          if (v.x1 == v.x2 && v.x1 == h.x1 && h.y1 >= v.y1 && h.y1 <= v.y2) {
            pixels[k - 1] = n;
            return true;
          }
        }
      }
      pixels.push_back(n);
    }
    return true;
  }

 private:
  bool Start(QPainter& p, const QRect& clip) {
    QImage* device = p.device() && p.device()->devType() == QInternal::Image ? static_cast<QImage*>(p.device()) : nullptr;
    onDevice = device && device->format() == QImage::Format_ARGB32_Premultiplied && device->isDetached() &&
               p.paintEngine() && p.paintEngine()->systemClip().isEmpty() && device->devicePixelRatio() == 1.0;
    if (onDevice) {
      dx = (int)p.deviceTransform().dx();
      dy = (int)p.deviceTransform().dy();
      area = clip.translated(dx, dy) & device->rect();
      // Not bits(): that would detach the image from the painter's buffer.
      pixels = reinterpret_cast<QRgb*>(const_cast<uchar*>(device->constBits()));
      stride = (size_t)device->bytesPerLine() / sizeof(QRgb);
      return true;
    }
    dx = dy = 0;
    if (own.width() < clip.right() + 1 || own.height() < clip.bottom() + 1)
      own = QImage(std::max(clip.right() + 1, 1), std::max(clip.bottom() + 1, 1), QImage::Format_ARGB32_Premultiplied);
    area = clip & own.rect();
    pixels = reinterpret_cast<QRgb*>(own.bits());
    stride = (size_t)own.bytesPerLine() / sizeof(QRgb);
    for (int y = area.top(); y <= area.bottom(); ++y) {
      QRgb* row = pixels + (size_t)y * stride;
      std::fill(row + area.left(), row + area.right() + 1, 0u);
    }
    return true;
  }

 public:

  // Marks the columns where the painter draws `lines` itself (those Take
  // left to it), before any series' strokes are written: a run in any
  // other column goes into the image after every series is taken, all at
  // once, and only the runs in these columns are written before the
  // painter's lines, in their order.
  void MarkPainterColumns(const std::vector<QLineF>& lines) {
    const size_t columns = (size_t)std::max(area.width(), 0);
    if (painterColumns.size() != columns) painterColumns.assign(columns, 0);
    painterLines = painterLines || !lines.empty();
    for (const QLineF& l : lines) {
      const double lo = std::min(l.x1(), l.x2()), hi = std::max(l.x1(), l.x2());
      // The painter's 1-pixel pen covers nothing more than a pixel beside
      // a line's ends.
      int from = area.left(), to = area.right();
      if (std::isfinite(lo) && std::isfinite(hi) && hi - lo < 1.0e6) {
        from = std::max(from, (int)std::floor(lo + dx) - 2);
        to = std::min(to, (int)std::ceil(hi + dx) + 2);
      }
      for (int x = from; x <= to; ++x) painterColumns[(size_t)(x - area.left())] = 1;
    }
  }

  // Writes a series' strokes in colour c (opaque): the pixels Take gave
  // and the lines it left to the painter. Where the painter draws no line
  // in the paint, the pixels wait in their list for End.
  void Write(const std::vector<PIXELS>& strokes, QRgb c, const std::vector<QLineF>& lines, QPainter& p) {
    const QRgb argb = qPremultiply(c);
    if (!painterLines) {
      pending.push_back(WAITING_PIXELS{&strokes, argb});
      return;
    }
    const bool marked = painterColumns.size() == (size_t)std::max(area.width(), 0);
    for (const PIXELS& r : strokes) {
      for (int x = r.x1; x <= r.x2; ++x) {
        if (!marked || painterColumns[(size_t)(x - area.left())])
          near.push_back(RUN{x, r.y1, r.y2, argb});
        else
          runs.push_back(RUN{x, r.y1, r.y2, argb});
      }
    }
    Draw(lines, p);
  }

  // Lines the painter draws itself (with its pen), onto the strokes taken
  // so far.
  void Draw(const std::vector<QLineF>& lines, QPainter& p) {
    if (lines.empty()) return;
    // The runs in the painter's columns lie beneath its lines; the others
    // wait, so that the series' runs go into the image together.
    _WriteRuns(near);
    near.clear();
    if (onDevice) {
      p.drawLines(lines.data(), (int)lines.size());
      return;
    }
    QPainter q(&own);
    q.setPen(p.pen());
    q.setClipRect(area);
    q.drawLines(lines.data(), (int)lines.size());
  }

  // The strokes over what p painted before.
  void End(QPainter& p) {
    // Runs in different columns do not meet: the painter's columns' runs
    // first or last gives the same pixels.
    _WriteRuns(near);
    near.clear();
    _WriteRuns(runs);
    runs.clear();
    _WritePending();
    pending.clear();
    painterColumns.clear();
    if (!onDevice && !area.isEmpty()) p.drawImage(area.topLeft(), own, area);
  }

 private:
  struct RUN {
    int x, y1, y2;  // a column's pixels y1 .. y2, within the area
    QRgb argb;
  };
  // A run once its column is known (the lists sorted by column).
  struct SPAN {
    U16 y1, y2;
    QRgb argb;
  };
  // A series' pixels waiting for End, and their colour.
  struct WAITING_PIXELS {
    const std::vector<PIXELS>* strokes;
    QRgb argb;
  };
  // Columns resolved together before they go into the image, and tiles
  // written by one thread in turn.
  static const size_t kTile = 16;
  static const size_t kTilesAPiece = 4;

  // A line end's 26.6 fixed-point value, rounded toward zero (far ends
  // held well outside any image); its pixel is the value taken down (>> 6).
  static int _Fixed(double v) {
    v = std::max(-1.0e6, std::min(1.0e6, v));
    return (int)(v * 64);
  }

  // Whether a stroke is written into the image here (a line along an axis
  // with some length), else left to the painter.
  static bool _ImageLine(const QLineF& l) {
    const double ldx = std::fabs(l.dx()), ldy = std::fabs(l.dy());
    return !((ldx != 0 && ldy != 0) || ldx + ldy == 0 || !std::isfinite(ldx + ldy + l.x1() + l.y1()));
  }

  // Writes runs into the image column by column: a column's runs in their
  // order into one contiguous column (the image's column lies a row apart
  // per pixel), then each pixel they cover into the image once. Dense
  // series drawn over each other cover a column many times over.
  void _WriteRuns(const std::vector<RUN>& list) {
    if (list.empty()) return;
    const size_t w = (size_t)area.width();
    starts.assign(w + 1, 0);
    for (const RUN& r : list) starts[(size_t)(r.x - area.left()) + 1]++;
    for (size_t k = 0; k < w; ++k) starts[k + 1] += starts[k];
    sorted.resize(list.size());
    next.assign(starts.begin(), starts.end() - 1);
    for (const RUN& r : list) sorted[next[(size_t)(r.x - area.left())]++] = SPAN{(U16)r.y1, (U16)r.y2, r.argb};
    _WriteSorted();
  }

  // The pending series' pixels into the image, as _WriteRuns writes their
  // runs in the series' order.
  void _WritePending() {
    if (pending.empty()) return;
    const size_t w = (size_t)area.width();
    const int left = area.left();
    starts.assign(w + 1, 0);
    for (const WAITING_PIXELS& s : pending)
      for (const PIXELS& r : *s.strokes)
        for (int x = r.x1; x <= r.x2; ++x) starts[(size_t)(x - left) + 1]++;
    for (size_t k = 0; k < w; ++k) starts[k + 1] += starts[k];
    if (starts[w] == 0) return;
    sorted.resize(starts[w]);
    next.assign(starts.begin(), starts.end() - 1);
    for (const WAITING_PIXELS& s : pending)
      for (const PIXELS& r : *s.strokes)
        for (int x = r.x1; x <= r.x2; ++x) sorted[next[(size_t)(x - left)]++] = SPAN{r.y1, r.y2, s.argb};
    _WriteSorted();
  }

  // Writes the runs of `sorted`, column by column from `starts`.
  void _WriteSorted() {
    const size_t w = (size_t)area.width();
    // Nothing opaque is 0: a 0 in a column is a pixel no run covers. The
    // columns are resolved kTile at a time, each into a contiguous column
    // of a tile, then written into the image row by row (four rows and
    // four columns at a time where the processor can turn them): a column
    // of the image lies a row apart per pixel, and writing it down would
    // touch a page per pixel. Tiles cover columns of their own: runs of
    // them go to the paint's threads, each with a tile of its own.
    const size_t rows = (size_t)area.bottom() + 1;
    const size_t tiles = (w + kTile - 1) / kTile;
    const size_t shares = tiles >= 2 * kTilesAPiece ? (size_t)workers.Slots() : 1;
    if (columns.size() < shares) columns.resize(shares);
    for (size_t k = 0; k < shares; ++k) columns[k].assign(kTile * rows, 0u);
    auto write = [&](int piece, int slot) {
      const size_t t1 = std::min(tiles, (size_t)(piece + 1) * kTilesAPiece);
      for (size_t t = (size_t)piece * kTilesAPiece; t < t1; ++t)
        _WriteTile(t * kTile, std::min(w, (t + 1) * kTile), rows, columns[(size_t)slot]);
    };
    if (shares > 1) {
      workers.Run((int)((tiles + kTilesAPiece - 1) / kTilesAPiece), write);
    } else {
      for (size_t p = 0; p * kTilesAPiece < tiles; ++p) write((int)p, 0);
    }
  }

  // The columns k0 .. k1 - 1 of the area (one tile) into the image, through
  // `column`, kTile columns of `rows` pixels, 0 throughout.
  void _WriteTile(size_t k0, size_t k1, size_t rows, std::vector<QRgb>& column) const {
    int tileTop = area.bottom() + 1, tileBottom = area.top() - 1;
    for (size_t k = k0; k < k1; ++k) {
      if (starts[k] == starts[k + 1]) continue;
      QRgb* const col = column.data() + (k - k0) * rows;
      // The last run over a pixel is the one seen: runs are taken from
      // the last back, each only where none came before. [held, heldEnd]
      // is covered throughout, so a run adds only what lies outside it
      // (series drawn over each other mostly lie within the one on top).
      int held = 1, heldEnd = 0;
      for (size_t n = starts[k + 1]; n-- > starts[k];) {
        const SPAN& span = sorted[n];
        const RUN r{0, span.y1, span.y2, span.argb};
        if (r.y1 >= held && r.y2 <= heldEnd) continue;
        if (held > heldEnd) {
          std::fill(col + r.y1, col + r.y2 + 1, r.argb);  // the column's first run
        } else {
          for (int y = r.y1, stop = std::min(r.y2, held - 1); y <= stop; ++y)
            if (!col[y]) col[y] = r.argb;
          for (int y = std::max(r.y1, heldEnd + 1); y <= r.y2; ++y)
            if (!col[y]) col[y] = r.argb;
        }
        if (held > heldEnd) {
          held = r.y1;
          heldEnd = r.y2;
        } else if (r.y1 <= heldEnd + 1 && r.y2 >= held - 1) {
          held = std::min(held, r.y1);
          heldEnd = std::max(heldEnd, r.y2);
        }
        tileTop = std::min(tileTop, r.y1);
        tileBottom = std::max(tileBottom, r.y2);
      }
    }
    if (tileTop > tileBottom) return;
    const size_t across = k1 - k0;
    QRgb* const image = pixels + (size_t)area.left() + k0;  // the tile's first column in row 0
    const QRgb* const tile = column.data();
    // A covered pixel takes the tile's, the others keep the image's.
    auto one = [&](int y, size_t c) {
      const QRgb v = tile[c * rows + (size_t)y];
      if (v) image[(size_t)y * stride + c] = v;
    };
    int y = tileTop;
#if defined(__SSE2__)
    for (; y + 3 <= tileBottom; y += 4) {
      size_t c = 0;
      for (; c + 4 <= across; c += 4) _Write4x4(tile + c * rows + (size_t)y, rows, image + (size_t)y * stride + c, stride);
      for (; c < across; ++c)
        for (int d = 0; d < 4; ++d) one(y + d, c);
    }
#endif
    for (; y <= tileBottom; ++y)
      for (size_t c = 0; c < across; ++c) one(y, c);
    for (size_t c = 0; c < across; ++c) {
      QRgb* const col = column.data() + c * rows;
      std::fill(col + tileTop, col + tileBottom + 1, 0u);
    }
  }

#if defined(__SSE2__)
  // Four rows of four columns of a tile (column c's at from + c * rows)
  // into four rows of the image (row d's at to + d * stride), the pixels
  // no run covers (0) left as they are.
  static void _Write4x4(const QRgb* from, size_t rows, QRgb* to, size_t stride) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + rows));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 2 * rows));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 3 * rows));
    const __m128i ab0 = _mm_unpacklo_epi32(a, b), cd0 = _mm_unpacklo_epi32(c, d);
    const __m128i ab1 = _mm_unpackhi_epi32(a, b), cd1 = _mm_unpackhi_epi32(c, d);
    const __m128i row[4] = {_mm_unpacklo_epi64(ab0, cd0), _mm_unpackhi_epi64(ab0, cd0), _mm_unpacklo_epi64(ab1, cd1),
                            _mm_unpackhi_epi64(ab1, cd1)};
    const __m128i zero = _mm_setzero_si128();
    for (size_t r = 0; r < 4; ++r) {
      __m128i* const at = reinterpret_cast<__m128i*>(to + r * stride);
      const __m128i keep = _mm_cmpeq_epi32(row[r], zero);
      _mm_storeu_si128(at, _mm_or_si128(_mm_and_si128(_mm_loadu_si128(at), keep), row[r]));
    }
  }
#endif

  // The lists of a paint stay for the next (GUI thread only): freeing and
  // taking megabytes at every paint costs the heap's trims and faults.
  struct LISTS {
    std::vector<RUN> runs, near;
    std::vector<SPAN> sorted;
    std::vector<WAITING_PIXELS> pending;
    std::vector<size_t> starts, next;
    std::vector<std::vector<QRgb>> columns;  // a tile for each of the paint's threads
    std::vector<U8> painterColumns;
  };
  static LISTS& _Lists() {
    static LISTS lists;
    return lists;
  }
  QImage& own;
  LISTS& lists = _Lists();
  std::vector<RUN>& runs = lists.runs;
  std::vector<SPAN>& sorted = lists.sorted;
  std::vector<WAITING_PIXELS>& pending = lists.pending;  // series' pixels for End
  bool painterLines = false;                    // the painter draws lines of this paint
  std::vector<RUN>& near = lists.near;          // runs in the painter's columns
  std::vector<U8>& painterColumns = lists.painterColumns;  // of the area, 1: the painter draws there
  std::vector<size_t>& starts = lists.starts;
  std::vector<size_t>& next = lists.next;
  std::vector<std::vector<QRgb>>& columns = lists.columns;
  CPlotWorkers& workers;
  bool onDevice = false;   // the strokes go into the painter's own image
  int dx = 0, dy = 0;      // the painter's whole-pixel move
  QRect area;              // the pixels strokes may cover
  QRgb* pixels = nullptr;  // the image's first row
  size_t stride = 0;       // pixels from one row to the next
};

}  // namespace

void GRAPH_SetPenColor(QPainter& p, const QColor& color) {
  QPen pen = p.pen();
  pen.setColor(color);
  p.setPen(pen);
}

void GRAPH_SetPenWidth(QPainter& p, int width) {
  QPen pen = p.pen();
  pen.setWidth(width);
  p.setPen(pen);
}

void GRAPH_LayoutLabels(QList<QRect>& boxes, int top, int bottom) {
  std::vector<int> all((size_t)boxes.size());
  for (size_t k = 0; k < all.size(); ++k) all[k] = (int)k;
  _GraphLayout(boxes, all, top, bottom);
}

CGraphPainter::CGraphPainter(QWidget* parent)
    : CPlotPainter(parent),
      ValueLabelWidth(5),
      SourceIndex(GraphPainterCount++),
      ShowNamesAtCursor(0),
      Workers(std::make_unique<CPlotWorkers>()) {
  // Every paint covers the whole graph: nothing beneath it needs painting.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

CGraphPainter::~CGraphPainter() { --GraphPainterCount; }

// ---- series of the block -----------------------------------------------------------------------

void CGraphPainter::AddSeries(const QString& name, I32 typeWord, I32 typeCode, I32 byteSize, bool isSigned,
                              const QString& unit, I64 fed) {
  if (SourceIndex < 0 || SourceIndex >= GRAPH_SOURCE_COUNT) return;
  I32& count = GraphSeriesCount[SourceIndex];
  if (count >= GRAPH_MAX_SERIES) return;
  GRAPH_SERIES s;
  GRAPH_InitSeries(s);
  s.SeriesName = name;
  s.SeriesUnit = unit;
  s.TypeWord = typeWord;
  s.TypeCode = typeCode;
  s.ByteSize = byteSize;
  s.IsSigned = isSigned ? 1 : 0;
  s.SeriesId = count;
  s.SourceIndex = SourceIndex;
  s.SeriesColor = GRAPH_GetDefaultColor(count);
  const I64 held = (I64)std::min<U64>(_GraphSampleCount(SourceIndex), (U64)INT64_MAX);
  GRAPH_AppendSamples(s, 0, fed < 0 ? held : std::min(fed, held));
  ++count;
  GRAPH_CopySeries(GRAPH_GetSeries(SourceIndex, count - 1), s);
  const QString first = GRAPH_GetSeries(SourceIndex, 0).SeriesUnit;
  bool same = true;
  for (I32 i = 1; i < count && same; ++i) same = GRAPH_GetSeries(SourceIndex, i).SeriesUnit == first;
  UnitText = same ? first : QString();
  update();
}

void CGraphPainter::ResetColors() {
  for (I32 i = 0; i < GraphSeriesCount[SourceIndex]; ++i) {
    GRAPH_SERIES& s = GRAPH_GetSeries(SourceIndex, i);
    if (s.InUse) s.SeriesColor = QColor(Qt::transparent);
  }
  update();
}

void CGraphPainter::ResetSeriesData() {
  for (I32 i = 0; i < GraphSeriesCount[SourceIndex]; ++i) {
    GRAPH_SERIES& s = GRAPH_GetSeries(SourceIndex, i);
    if (s.InUse) GRAPH_ResetStatistics(s);
  }
}

double CGraphPainter::GetSeriesStat(I32 i, I32 kind) const {
  const GRAPH_SERIES& s = GRAPH_GetSeries(SourceIndex, i);
  const U64 n = _GraphSampleCount(SourceIndex);
  return GRAPH_GetSeriesStat(s, kind, n, n ? (double)_GraphSampleTime(SourceIndex, n - 1) : 0.0,
                             n ? _GraphSampleValue(SourceIndex, s.SeriesId, n - 1) : 0.0);
}

void CGraphPainter::GetValueRange(I64 t1, I64 t2, double* pmin, double* pmax) const {
  double lo = 1.7976931348623157e308, hi = -1.7976931348623157e308;
  bool any = false;
  const double origin = PlotInfo ? (double)PlotInfo->DataLeft + (double)PlotInfo->TimeOffset : 0.0;
  const double a = std::max(0.0, (double)t1 - origin), b = std::max(0.0, (double)t2 - origin);
  for (I32 i = 0; i < GraphSeriesCount[SourceIndex]; ++i) {
    const GRAPH_SERIES& s = GRAPH_GetSeries(SourceIndex, i);
    if (!s.Shown) continue;
    double l, h;
    _GraphScaledRange(s, a, b, &l, &h);
    lo = std::min(lo, l);
    hi = std::max(hi, h);
    any = true;
  }
  if (pmin) *pmin = any ? lo : 0.0;
  if (pmax) *pmax = any ? hi : 0.0;
}

// ---- value axis --------------------------------------------------------------------------------

QString CGraphPainter::FormatValue(double x) const {
  QString text;
  if (PlotInfo && PlotInfo->ValueStep >= 1) {
    text = STR_FormatWithUnit((U64)PLOT_ToI64(std::trunc(x)), 2, true, false, STR_UNIT_DECIMAL);
  } else {
    text = std::fabs(x) < kGraphEpsilon ? QStringLiteral("0") : QString::number(x, 'g', 4);
  }
  if (!UnitText.isEmpty()) text += QLatin1Char(' ') + UnitText;
  return text;
}

void CGraphPainter::ComputeValueTicks() {
  GraphTickValues.clear();
  GraphTickY.clear();
  if (!PlotInfo || PlotInfo->ValueStep == 0) return;
  const PLOT_INFO& i = *PlotInfo;
  const double s = i.ValueStepPixels;
  if (!(s > 0) || !std::isfinite(s)) return;
  double y = GetPlotRect().bottom() + 1;
  double k = 0;
  if (i.PixelHeight > 0) {
    const double bottomPixels = i.ViewportBottom / i.PixelHeight;
    k = std::trunc(bottomPixels / s);
    y += bottomPixels - k * s;
  }
  if (!std::isfinite(y) || y - 100 * s > 3) return;
  double v = k * i.ValueStep;
  while (y >= -LineHeight + 3) {
    GraphTickValues.append(v);
    GraphTickY.append((I64)std::trunc(y));
    v += i.ValueStep;
    y -= s;
  }
}

void CGraphPainter::DrawValueGrid(QPainter& p) {
  const PLOT_INFO& i = *PlotInfo;
  const int b = GetPlotRect().bottom();
  const int left = 8 * DigitWidth, right = width() - 1;
  p.setPen(GUI_ShiftColor(GUI_GetBaseColor(), 30));
  for (I64 y : GraphTickY)
    if (std::llabs(y - b) > 1) p.drawLine(left, (int)y, right, (int)y);
  if (i.PixelHeight > 0 && i.ViewportBottom <= -i.PixelHeight && i.PixelHeight <= i.ViewportUpper && i.DataWidth > 0) {
    const int y = PLOT_ToI32(std::trunc(i.ViewportBottom / i.PixelHeight + b + 1));
    p.setPen(QColor(0x80, 0x80, 0xB0));
    p.drawLine(left, y, right, y);
  }
  p.setPen(GUI_GetTextColor(true));
}

void CGraphPainter::DrawValueLabels(QPainter& p) {
  p.setPen(GUI_GetTextColor(true));
  const int h = LineHeight, a = GetTimeAxisRect().top();
  ValueLabelWidth = 0;
  for (double v : GraphTickValues) ValueLabelWidth = std::max<I32>(ValueLabelWidth, DigitWidth * FormatValue(v).size() + 3);
  p.fillRect(QRect(QPoint(0, 0), QPoint(ValueLabelWidth - 1, a - 1)), BackgroundColor());
  for (int n = 0; n < GraphTickY.size(); ++n) {
    I64 y = GraphTickY[n];
    if (y >= 0 && y < h / 2)
      y = h / 2;
    else if (y > a - h / 2 && y < a + h / 2)
      y = a - h / 2;
    if (y >= a + h) continue;
    const QRect r(0, (int)(y - h / 2), ValueLabelWidth + 3, h);
    p.drawText(r.adjusted(3, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, FormatValue(GraphTickValues[n]));
  }
}

// ---- series ------------------------------------------------------------------------------------

double CGraphPainter::SampleTimeOrigin() const { return (double)PlotInfo->TimeOffset + (double)PlotInfo->DataLeft; }

bool CGraphPainter::SeriesDrawn(I32 i) const {
  const GRAPH_SERIES& s = GRAPH_GetSeries(SourceIndex, i);
  return s.Shown && s.InUse && _GraphSampleCount(SourceIndex) != 0;
}

void CGraphPainter::DrawSeries(QPainter& p) {
  const PLOT_INFO& info = *PlotInfo;
  if (info.DrawPoints) {
    DrawSeriesPoints(p);
    return;
  }
  GRAPH_SetPenWidth(p, 1);
  const QRect band = GetTimeAxisRect();
  const QRect clip(0, 0, width(), height() - (band.bottom() - band.top() + 1));
  p.setClipRect(clip);
  // Opaque series on a plain pen: their strokes go to one image, drawn
  // once (the painter's own lines cost most of the paint).
  CStrokeImage written(StrokeImage, *Workers);
  bool direct = CStrokeImage::Suits(p);
  for (I32 i = 0; i < GraphSeriesCount[SourceIndex] && direct; ++i)
    if (SeriesDrawn(i) && _GraphSeriesColor(GRAPH_GetSeries(SourceIndex, i), i).alpha() != 255) direct = false;
  if (direct) direct = written.Begin(p, clip);
  const double t0 = SampleTimeOrigin();
  const double pw = info.PixelWidth;
  const I32 src = SourceIndex;
  // MapToPixel with the plot rectangle taken once (the same arithmetic).
  const QRect plot = GetPlotRect();
  const double mapLeft = (double)info.ViewportLeft, mapBottom = info.ViewportBottom;
  const double mapPw = info.PixelWidth != 0 ? info.PixelWidth : 1.0, mapPh = info.PixelHeight != 0 ? info.PixelHeight : 1.0;
  const int mapX = plot.left(), mapY = plot.top() + plot.height();
  // A column's stroke stands on its right boundary, a whole pixel: the
  // boundary reached by adding pixel widths can come out a hair below the
  // pixel, and truncation would then put the stroke one column to the left
  // (on the column's own samples) or not, as the view's position falls.
  // Positions within a millionth of a pixel are taken as that pixel.
  // A step's strokes of every series stand on the same one or two times:
  // the x of the last two times mapped serve again.
  struct X_MEMO {
    U64 time;  // the time's bits
    double x;
    bool set;
  };
  // Each thread that makes strokes keeps its own.
  struct X_MEMOS {
    X_MEMO memo[2];
    int next;
  };
  auto toX = [&](X_MEMOS& xm, double time) {
    U64 bits;
    memcpy(&bits, &time, sizeof bits);
    for (const X_MEMO& m : xm.memo)
      if (m.set && m.time == bits) return m.x;
    double x = (time - mapLeft) / mapPw + mapX;
    // The nearest whole number: adding and taking away 1.5 * 2^52 rounds
    // |x| < 2^51 to it (ties aside, which lie half a pixel away and are
    // never taken); beyond that x is whole or far outside.
    const double whole = std::fabs(x) < 2251799813685248.0 ? (x + 6755399441055744.0) - 6755399441055744.0 : x;
    if (std::fabs(x - whole) < 1e-6) x = whole;
    xm.memo[xm.next] = X_MEMO{bits, x, true};
    xm.next ^= 1;
    return x;
  };
  auto toY = [&](double value) { return mapY - (value - mapBottom) / mapPh; };
  // Every series of a source walks the same steps (they depend on the
  // sample times only), so the series walk them together: a step's
  // searches serve them all, and the samples of a column are read for
  // every series while they are at hand (a record holds all the series'
  // values). Each series' strokes are its own and go to the painter in
  // one call, in the series' order: one call per stroke cost more than
  // finding them.
  // Written into the image (direct), a series' strokes are kept as their
  // pixels, and `strokes` holds the lines the painter draws itself.
  struct SERIES_WALK {
    I32 i;
    const GRAPH_SERIES* s;
    double D, E, c;  // the value drawn up to E, the step's value
    std::vector<QLineF>* strokes;
    std::vector<CStrokeImage::PIXELS>* pixels;
  };
  // The stroke lists stay for the next paint (GUI thread only): freeing
  // and taking megabytes at every paint costs the heap's trims and faults.
  static std::vector<std::vector<QLineF>> kept;
  static std::vector<std::vector<CStrokeImage::PIXELS>> keptPixels;
  std::vector<SERIES_WALK> walks;
  for (I32 i = 0; i < GraphSeriesCount[src]; ++i)
    if (SeriesDrawn(i)) walks.push_back(SERIES_WALK{i, &GRAPH_GetSeries(src, i), 0, 0, 0, nullptr, nullptr});
  if (kept.size() < walks.size()) kept.resize(walks.size());
  if (keptPixels.size() < walks.size()) keptPixels.resize(walks.size());
  for (size_t k = 0; k < walks.size(); ++k) {
    kept[k].clear();
    keptPixels[k].clear();
    walks[k].strokes = &kept[k];
    walks[k].pixels = &keptPixels[k];
  }
  // The series' ranges of a column are found in one call: a source whose
  // records hold all the series walks them once for all.
  std::vector<const GRAPH_SERIES*> walked;
  for (const SERIES_WALK& w : walks) walked.push_back(w.s);
  // The series' ranges of a column and their values at a step, each read
  // for all of them at once, with what holds for every column found once.
  GRAPH_RANGE_READER reader;
  GRAPH_BeginRanges(reader, walked.data(), (I32)walked.size());
  // A column's searches mostly repeat the one before's (its end is the
  // next column's start): the last few answers serve again.
  struct FOUND {
    I64 t, index;
  };
  FOUND found[4] = {{INT64_MIN, -1}, {INT64_MIN, -1}, {INT64_MIN, -1}, {INT64_MIN, -1}};
  int foundNext = 0;
  // The columns move forward by a pixel width: a source that can searches
  // from a guess, the answer before this one moved on as far as the one
  // before that moved.
  const SAMPLE_SOURCE_OPS* ops = _GraphOps(src);
  FOUND before{INT64_MIN, -1}, beforeThat{INT64_MIN, -1};
  auto find = [&](double time) {
    const I64 t = PLOT_ToI64(time);
    for (const FOUND& f : found)
      if (f.t == t && t != INT64_MIN) return f.index;
    I64 index;
    if (ops && ops->FindSampleAtTimeNear && before.index >= 0 && t >= before.t) {
      const I64 moved = beforeThat.index >= 0 && before.index >= beforeThat.index ? before.index - beforeThat.index : 0;
      index = ops->FindSampleAtTimeNear(t, before.index + moved);
    } else {
      index = _GraphFindSampleAt(src, t);
    }
    if (t >= before.t) {
      beforeThat = before;
      before = FOUND{t, index};
    }
    found[foundNext] = FOUND{t, index};
    foundNext = (foundNext + 1) % 4;
    return index;
  };
  const I64 count = (I64)std::min<U64>(_GraphSampleCount(src), (U64)INT64_MAX);
  // The last paint's column ranges serve while the source holds as many
  // samples and the series are the same with the same summaries; a column
  // is kept only when every series held all its samples.
  COLUMN_RANGES& next = NextRanges;
  next.key.clear();
  next.first.clear();
  next.last.clear();
  next.values.clear();
  next.key.push_back((U64)count);
  I64 held = count;
  for (const GRAPH_SERIES* s : walked) {
    next.key.push_back((U64)reinterpret_cast<uintptr_t>(s));
    next.key.push_back((U64)(U32)s->SeriesId);
    next.key.push_back(s->Generation);
    const I64 blocks = s->Blocks.isEmpty() ? 0 : (I64)s->Blocks.last()->BlockFirst + s->Blocks.last()->BlockCount;
    held = std::min({held, blocks, s->Summary.count});
  }
  const bool reuse = next.key == Ranges.key;
  const size_t n = walked.size();
  double B = std::max((double)info.ViewportLeft, t0);
  I64 idx = std::max<I64>(_GraphFindSample(src, B - t0), 0);
  const bool walking = !walks.empty() && idx < count;
  for (SERIES_WALK& w : walks) {
    if (!walking) break;
    w.D = w.c = GRAPH_GetScaledValue(*w.s, (U64)idx);
    w.E = B;
  }
  // The steps depend on the sample times alone: they are found first, each
  // search in turn, then the value ranges of their columns are read, many
  // columns at once, then the strokes are made.
  std::vector<SERIES_STEP>& steps = Steps;
  std::vector<COLUMN_SPAN>& columns = Columns;
  steps.clear();
  columns.clear();
  for (int stepCount = 0; walking && B <= (double)info.ViewportRight && stepCount < kGraphMaxSteps && idx < count;
       ++stepCount) {
    I64 j = std::max<I64>(find(B + pw - t0), 0);
    if (j == idx) {
      j = idx + 1;
      if (j >= count || j <= 0) break;
      B = (double)_GraphSampleTime(src, (U64)j) + t0;
      steps.push_back(SERIES_STEP{j, B, -1});
    } else {
      const I64 first = find(B - t0);
      const I64 last = find(B - t0 + pw);
      B += pw;
      // The search for the column after next reads the samples about its
      // end: asked of the caches now.
      if (ops && ops->PrefetchSamples && last > first) ops->PrefetchSamples((U64)(last + 2 * (last - first) - 1), 3);
      steps.push_back(SERIES_STEP{j, B, (I64)columns.size()});
      columns.push_back(COLUMN_SPAN{first, last});
    }
    idx = j;
  }
  // Each column's least and greatest values of every series (2n a column:
  // the n least, then the n greatest): the last paint's where they serve,
  // the others read by the paint's threads together, in runs of columns.
  const size_t columnCount = columns.size();
  std::vector<double>& ranges = ColumnValues;
  ranges.resize(columnCount * 2 * n);
  std::vector<size_t>& unread = UnreadColumns;
  unread.clear();
  size_t at = 0;  // the first kept column not passed
  for (size_t c = 0; c < columnCount; ++c) {
    const I64 first = columns[c].first, last = columns[c].last;
    if (reuse) {
      while (at < Ranges.first.size() &&
             (Ranges.first[at] < first || (Ranges.first[at] == first && Ranges.last[at] < last)))
        ++at;
    }
    if (reuse && at < Ranges.first.size() && Ranges.first[at] == first && Ranges.last[at] == last) {
      const double* v = Ranges.values.data() + at * 2 * n;
      std::copy(v, v + 2 * n, ranges.data() + c * 2 * n);
    } else {
      unread.push_back(c);
    }
  }
  if (!unread.empty()) {
    // A reader for each thread (its scratch space is its own).
    std::vector<GRAPH_RANGE_READER> readers((size_t)Workers->Slots(), reader);
    const size_t run = 32;  // columns a piece
    auto read = [&](int piece, int slot) {
      GRAPH_RANGE_READER& r = readers[(size_t)slot];
      const size_t k1 = std::min(unread.size(), (size_t)(piece + 1) * run);
      for (size_t k = (size_t)piece * run; k < k1; ++k) {
        const size_t c = unread[k];
        const I64 first = columns[c].first, last = columns[c].last;
        // The columns ahead most likely span as many samples each: what
        // the one after the next reads is asked for now, to arrive by its
        // turn.
        if (last > first)
          GRAPH_PrefetchIndexRange(walked.data(), (I32)n, last + (last - first), last + 2 * (last - first));
        double* v = ranges.data() + c * 2 * n;
        GRAPH_ReadRanges(r, first, last, v, v + n);
      }
    };
    Workers->Run((int)((unread.size() + run - 1) / run), read);
  }
  // Columns are kept in rising order of their samples.
  for (size_t c = 0; c < columnCount; ++c) {
    const I64 first = columns[c].first, last = columns[c].last;
    if (first >= 0 && last >= first && last < held &&
        (next.first.empty() || next.first.back() < first || (next.first.back() == first && next.last.back() < last))) {
      next.first.push_back(first);
      next.last.push_back(last);
      const double* v = ranges.data() + c * 2 * n;
      next.values.insert(next.values.end(), v, v + 2 * n);
    }
  }
  auto line = [&](X_MEMOS& xm, SERIES_WALK& w, double x1, double v1, double x2, double v2) {
    // A level stroke's ends share their y.
    const double y1 = toY(v1), y2 = memcmp(&v1, &v2, sizeof v1) == 0 ? y1 : toY(v2);
    const QLineF l(QPointF(toX(xm, x1), y1), QPointF(toX(xm, x2), y2));
    if (!direct || !written.Take(l, *w.pixels)) w.strokes->push_back(l);
  };
  // The strokes of series k0 .. k1 - 1 over every step; r reads their
  // values. A walk's state and lists are taken into the thread's own while
  // it walks (what other threads write lies apart from them), and given
  // back at the end.
  auto walkSteps = [&](size_t k0, size_t k1, GRAPH_RANGE_READER& r) {
    X_MEMOS xm{};
    std::vector<double> at(k1 - k0);
    std::vector<SERIES_WALK> mine(walks.begin() + (std::ptrdiff_t)k0, walks.begin() + (std::ptrdiff_t)k1);
    std::vector<std::vector<QLineF>> strokes(k1 - k0);
    std::vector<std::vector<CStrokeImage::PIXELS>> pixels(k1 - k0);
    for (size_t k = 0; k < mine.size(); ++k) {
      strokes[k].swap(*mine[k].strokes);
      pixels[k].swap(*mine[k].pixels);
      mine[k].strokes = &strokes[k];
      mine[k].pixels = &pixels[k];
    }
    for (const SERIES_STEP& step : steps) {
      const double x = step.B;
      GRAPH_ReadScaledValues(r, (U64)step.j, at.data());
      if (step.column < 0) {
        for (size_t k = k0; k < k1; ++k) {
          SERIES_WALK& w = mine[k - k0];
          w.c = at[k - k0];
          if (std::fabs(w.c - w.D) >= kGraphEpsilon) {
            line(xm, w, w.E, w.D, x, w.D);
            line(xm, w, x, w.D, x, w.c);
            w.D = w.c;
            w.E = x;
          }
          if (std::fabs(w.c - w.D) < kGraphEpsilon && w.E < x) line(xm, w, w.E, w.c, x, w.c);
        }
      } else {
        const double* const los = ranges.data() + (size_t)step.column * 2 * n;
        const double* const his = los + n;
        for (size_t k = k0; k < k1; ++k) {
          SERIES_WALK& w = mine[k - k0];
          const GRAPH_SERIES& s = *w.s;
          double lo = los[k], hi = his[k];
          if (s.Scale != 0 && s.Scale != 1) {
            lo *= s.Scale;
            hi *= s.Scale;
            if (lo > hi) std::swap(lo, hi);
          }
          w.c = at[k - k0];
          const double m1 = std::min({w.D, lo, w.c}), m2 = std::max({w.D, hi, w.c});
          if (m2 - m1 >= kGraphEpsilon) {
            line(xm, w, w.E, w.D, x, w.D);
            line(xm, w, x, m1, x, m2);
            w.D = w.c;
            w.E = x;
          }
          if (std::fabs(w.c - w.D) < kGraphEpsilon && w.E < x) line(xm, w, w.E, w.c, x, w.c);
        }
      }
    }
    for (size_t k = 0; k < mine.size(); ++k) {
      SERIES_WALK& w = walks[k0 + k];
      w.D = mine[k].D;
      w.E = mine[k].E;
      w.c = mine[k].c;
      w.strokes->swap(strokes[k]);
      w.pixels->swap(pixels[k]);
    }
  };
  // Each series' walk is its own: with many strokes to make, groups of two
  // or more series (their values read together as the whole source's
  // would be) walk on the paint's threads, each group's strokes going to
  // its own series' lists.
  const size_t groups = std::min(walks.size() / 2, 2 * (size_t)Workers->Slots());
  if (groups >= 2 && steps.size() * walks.size() >= 8192) {
    auto group = [&](int g, int) {
      const size_t k0 = (size_t)g * walks.size() / groups, k1 = ((size_t)g + 1) * walks.size() / groups;
      GRAPH_RANGE_READER r;
      GRAPH_BeginRanges(r, walked.data() + k0, (I32)(k1 - k0));
      walkSteps(k0, k1, r);
    };
    Workers->Run((int)groups, group);
  } else {
    walkSteps(0, walks.size(), reader);
  }
  X_MEMOS lone{};
  if (direct && walking) {
    if (count == 1)
      for (SERIES_WALK& w : walks) line(lone, w, w.E, w.D, w.E + kGraphLoneStroke, w.D);
    for (const SERIES_WALK& w : walks) written.MarkPainterColumns(*w.strokes);
  }
  for (SERIES_WALK& w : walks) {
    const QColor color = _GraphSeriesColor(*w.s, w.i);
    GRAPH_SetPenColor(p, color);
    if (!walking) continue;
    // A lone sample has no next sample to step to: a short stroke shows it.
    if (count == 1 && !direct) line(lone, w, w.E, w.D, w.E + kGraphLoneStroke, w.D);
    if (direct) {
      if (!w.pixels->empty() || !w.strokes->empty()) written.Write(*w.pixels, color.rgba(), *w.strokes, p);
    } else if (!w.strokes->empty()) {
      p.drawLines(w.strokes->data(), (int)w.strokes->size());
    }
  }
  if (direct) written.End(p);
  p.setClipping(false);
  std::swap(Ranges, NextRanges);
}

void CGraphPainter::DrawSeriesPoints(QPainter& p) {
  const PLOT_INFO& info = *PlotInfo;
  if (info.PixelWidth == 0) return;
  const QRect area = GetPlotRect().adjusted(0, -1, 0, 1);
  const double t0 = SampleTimeOrigin();
  const double pw = info.PixelWidth;
  const double step = std::max(pw, 1.0);
  const double end = std::min((double)info.ViewportRight, (double)info.DataRight);
  const I32 src = SourceIndex;
  auto point = [&](double t, double v) {
    const QPointF q = MapToPixel(t, v);
    if (area.contains(q.toPoint())) p.drawPoint(q);
  };
  for (I32 i = 0; i < GraphSeriesCount[src]; ++i) {
    const GRAPH_SERIES& s = GRAPH_GetSeries(src, i);
    if (!s.Shown || !s.InUse) continue;
    const U64 n = _GraphSampleCount(src);
    const double m = n ? ((double)info.DataWidth / (double)n) / pw : 0.0;
    GRAPH_SetPenWidth(p, m < 5 ? 2 : m < 200 ? 3 : 5);
    GRAPH_SetPenColor(p, _GraphSeriesColor(s, i));
    if (n == 0) continue;
    double B = 0;
    // At most one step per pixel column of the view.
    const double first = std::max(t0, (double)info.ViewportLeft);
    const int columns = width() + 2;
    int done = 0;
    // Up to and including the end, or the last sample would never show.
    for (double v = first; v <= end && done < columns; v += step, ++done) {
      const I64 e = _GraphFindSample(src, v - t0);
      if (e < 0) continue;
      const double G = (double)_GraphSampleTime(src, (U64)e);
      if (G == B) continue;
      if (std::fabs(G - B) < 2 * pw) {
        double lo, hi;
        _GraphScaledRange(s, B, G, &lo, &hi);
        point(G + t0, lo);
        point(G + t0, hi);
      } else {
        point(G + t0, GRAPH_GetScaledValue(s, (U64)e));
      }
      B = G;
    }
  }
}

// ---- hover labels ------------------------------------------------------------------------------

bool CGraphPainter::HoverActive() const {
  if (!PlotInfo || !IsHoverShown()) return false;
  const double t = (double)PlotInfo->MouseTime;
  return t >= SampleTimeOrigin() && t <= (double)PlotInfo->DataRight;
}

void CGraphPainter::UpdateHoverTexts() {
  const bool active = HoverActive();
  const double t = active ? (double)PlotInfo->MouseTime - SampleTimeOrigin() : 0.0;
  const double w = active ? PlotInfo->PixelWidth : 0.0;
  const SAMPLE_SOURCE_OPS* ops = _GraphOps(SourceIndex);
  for (I32 i = 0; i < GraphSeriesCount[SourceIndex]; ++i) {
    GRAPH_SERIES& s = GRAPH_GetSeries(SourceIndex, i);
    if (!s.InUse) continue;
    s.LabelLines.clear();
    if (!active || !s.Labelled || !s.Shown || _GraphSampleCount(SourceIndex) == 0) continue;
    double lo, hi;
    GRAPH_GetRangeMinMax(s, PLOT_ToI64(std::max(0.0, t - w / 2)), PLOT_ToI64(t + w), &lo, &hi);
    const double value = std::fabs(lo) > std::fabs(hi) ? lo : hi;
    const int format = ops && ops->GetDisplayFormat ? ops->GetDisplayFormat(s.SeriesId) : 0;
    QString text = EXPR_FormatNumericValue((U32)s.TypeCode, s.ByteSize, s.IsSigned != 0, (U32)s.TypeWord, format,
                                           false, value);
    if (!s.SeriesUnit.isEmpty()) text += QLatin1Char(' ') + s.SeriesUnit;
    if (ShowNamesAtCursor) text += QStringLiteral(" (") + s.SeriesName + QLatin1Char(')');
    s.LabelLines.append(text);
    s.LabelTime = t;
    s.LabelValue = value;
  }
}

QSize CGraphPainter::MeasureLabel(I32 series) const {
  const GRAPH_SERIES& s = GRAPH_GetSeries(SourceIndex, series);
  if (!s.InUse || !s.Labelled) return QSize(-1, -1);
  const QFontMetrics fm(font());
  int w = 0, h = 0;
  for (const QString& line : s.LabelLines) {
    const QRect r = fm.boundingRect(line);
    w = std::max(w, r.width());
    h += r.height();
  }
  return QSize(w, h);
}

QRect CGraphPainter::GetLabelBox(I32 series, int* side) const {
  const GRAPH_SERIES& s = GRAPH_GetSeries(SourceIndex, series);
  const double t = (double)PlotInfo->MouseTime - SampleTimeOrigin();
  const double w = PlotInfo->PixelWidth;
  const QPointF at = MapToPixel((double)PlotInfo->MouseTime,
                                GRAPH_GetScaledPeak(s, PLOT_ToI64(t - w / 2), PLOT_ToI64(t + w)));
  const int px = PLOT_ToI32(at.x()), py = PLOT_ToI32(at.y());
  const QSize size = MeasureLabel(series);
  const int lw = size.width(), lh = size.height();
  QRect box = *side == GRAPH_SIDE_LEFT ? QRect(QPoint(px - lw - 22, py + 6), QPoint(px - 13, py + lh + 9))
                                       : QRect(QPoint(px + 12, py + 6), QPoint(px + lw + 21, py + lh + 9));
  const QRect band = GetTimeAxisRect();
  if (box.right() > band.right()) {
    box.moveRight(px - 13);
    *side = GRAPH_SIDE_LEFT;
  } else if (box.left() < band.left() + 8 * DigitWidth) {
    box.moveLeft(px + 12);
    *side = GRAPH_SIDE_RIGHT;
  }
  return box;
}

void CGraphPainter::LayoutHoverLabels() {
  if (!HoverActive()) return;
  QList<QRect> boxes[2];
  QList<I32> owners[2];
  int side = GRAPH_SIDE_RIGHT;
  for (I32 i = 0; i < GraphSeriesCount[SourceIndex]; ++i) {
    const GRAPH_SERIES& s = GRAPH_GetSeries(SourceIndex, i);
    if (!s.InUse || !s.Labelled || !SeriesDrawn(i)) continue;
    const QRect box = GetLabelBox(i, &side);
    boxes[side].append(box);
    owners[side].append(i);
    side = side == GRAPH_SIDE_RIGHT ? GRAPH_SIDE_LEFT : GRAPH_SIDE_RIGHT;
  }
  for (int k = 0; k < 2; ++k) {
    GRAPH_LayoutLabels(boxes[k], 3, GetPlotRect().bottom() - 4);
    for (int n = 0; n < boxes[k].size(); ++n) GRAPH_GetSeries(SourceIndex, owners[k][n]).LabelBox = boxes[k][n];
  }
}

void CGraphPainter::DrawHoverLabels(QPainter& p) {
  if (!HoverActive()) return;
  for (I32 i = 0; i < GraphSeriesCount[SourceIndex]; ++i) {
    const GRAPH_SERIES& s = GRAPH_GetSeries(SourceIndex, i);
    if (!s.InUse || !s.Labelled || !SeriesDrawn(i) || s.LabelLines.isEmpty()) continue;
    QPen pen(_GraphSeriesColor(s, i));
    pen.setWidth(2);
    p.setPen(pen);
    p.setBrush(GUI_GetBaseColor());
    p.drawRect(s.LabelBox);
    p.setPen(GUI_GetTextColor(true));
    const QFontMetrics fm(font());
    int y = s.LabelBox.top() + (s.LabelBox.height() - MeasureLabel(i).height()) / 2;
    for (const QString& line : s.LabelLines) {
      const int lh = fm.boundingRect(line).height();
      p.drawText(QRect(s.LabelBox.left(), y, s.LabelBox.width(), lh), Qt::AlignHCenter | Qt::AlignVCenter, line);
      y += lh;
    }
  }
  p.setBrush(Qt::NoBrush);
}

// ---- paint -------------------------------------------------------------------------------------

void CGraphPainter::paintEvent(QPaintEvent*) {
  // The buffer of the last paint serves again while the size holds.
  if (PaintImage.size() != size()) PaintImage = QImage(size(), QImage::Format_ARGB32_Premultiplied);
  QImage& image = PaintImage;
  const QColor background = BackgroundColor();
  if (PlotInfo) {
    UpdateHoverTexts();
    LayoutHoverLabels();
    ComputeValueTicks();
  }
  UpdateCursorShape();
  // An opaque background is the pixel the painter's fill writes, written
  // into every row by the paint's threads together; any other is the
  // painter's to blend.
  const bool opaque =
      background.alpha() == 255 && image.format() == QImage::Format_ARGB32_Premultiplied && image.width() > 0;
  if (opaque) {
    QImage one(1, 1, QImage::Format_ARGB32_Premultiplied);
    {
      QPainter q(&one);
      q.fillRect(QRect(0, 0, 1, 1), background);
    }
    const QRgb pixel = reinterpret_cast<const QRgb*>(one.constBits())[0];
    uchar* const bits = image.bits();
    const size_t stride = (size_t)image.bytesPerLine();
    const int across = image.width(), rows = image.height(), run = 32;  // rows a piece
    auto fill = [&](int piece, int) {
      for (int y = piece * run, stop = std::min(rows, y + run); y < stop; ++y) {
        QRgb* const row = reinterpret_cast<QRgb*>(bits + (size_t)y * stride);
        std::fill(row, row + across, pixel);
      }
    };
    Workers->Run((rows + run - 1) / run, fill);
  }
  QPainter p(&image);
  if (!opaque) p.fillRect(QRect(QPoint(0, 0), size()), background);
  p.setFont(font());
  p.setPen(GUI_GetTextColor(true));
  if (PlotInfo) {
    const bool offsetMode = PlotInfo->OffsetMode != 0;
    DrawValueGrid(p);
    DrawAxisBand(p);
    DrawGrid(p);
    DrawSeries(p);
    if (offsetMode) DrawSpanShading(p);
    DrawMarkers(p);
    DrawValueLabels(p);
    DrawHoverLabels(p);
    if (!offsetMode) DrawSpanShading(p);
  }
  p.end();
  QPainter w(this);
  // On an opaque background every pixel is opaque: copied, not blended.
  if (background.alpha() == 255) w.setCompositionMode(QPainter::CompositionMode_Source);
  w.drawImage(0, 0, image);
}
