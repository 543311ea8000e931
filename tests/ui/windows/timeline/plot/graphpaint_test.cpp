// graphpaint_test.cpp: what a graph paints, by grab, over a hand-set view
// and a small in-memory source: steps, lone samples, one min-max stroke per
// column of dense data (also while the ring drops its oldest), point sizes, the zero line, value lines and labels,
// and hover labels that alternate sides and never overlap.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QWidget>
#include <sched.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <vector>

#include "expr/typedesc.h"
#include "ui/widgets/style.h"
#include "trace/itrace.h"
#include "ui/windows/timeline/graphpainter.h"
#include "ui/windows/timeline/tlsources.h"

namespace {

// The samples of source 0: times in picoseconds, values per series.
struct GpSource {
  std::vector<I64> times;
  std::vector<std::vector<double>> values;
};
GpSource& GpData() {
  static GpSource s;
  return s;
}
U64 _GpCount() { return GpData().times.size(); }
U64 g_gpCapacity = 1u << 30;
U64 _GpCapacity() { return g_gpCapacity; }
I64 _GpTime(U64 i) { return i < GpData().times.size() ? GpData().times[i] : 0; }
double _GpValue(I32 id, U64 i) {
  const GpSource& s = GpData();
  return id >= 0 && (size_t)id < s.values.size() && i < s.values[id].size() ? s.values[id][i] : 0.0;
}
I64 _GpFind(I64 t) {
  const auto& v = GpData().times;
  return (I64)(std::upper_bound(v.begin(), v.end(), t) - v.begin()) - 1;
}

// The least and greatest values of series over samples, as a source whose
// records hold every series' value reads them.
void _GpMinMax(I32 id, U64 first, U64 count, double* lo, double* hi) {
  double a = INFINITY, z = -INFINITY;
  for (U64 i = first; i < first + count; ++i) {
    const double v = _GpValue(id, i);
    a = v < a ? v : a;
    z = z < v ? v : z;
  }
  *lo = count ? a : 0.0;
  *hi = count ? z : 0.0;
}
void _GpMinMaxOf(const I32* ids, I32 n, U64 first, U64 count, double* lo, double* hi) {
  for (I32 k = 0; k < n; ++k) {
    _GpMinMax(ids[k], first, count, &lo[k], &hi[k]);
    if (!count) lo[k] = INFINITY, hi[k] = -INFINITY;
  }
}

// Runs the test's thread, and the threads it starts, on one processor
// while it lives: a graph made meanwhile paints on the GUI thread alone.
class CGpOneProcessor {
 public:
  CGpOneProcessor() {
    CPU_ZERO(&before);
    held = sched_getaffinity(0, sizeof before, &before) == 0;
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int c = 0; c < CPU_SETSIZE && held; ++c)
      if (CPU_ISSET(c, &before)) {
        CPU_SET(c, &one);
        held = sched_setaffinity(0, sizeof one, &one) == 0;
        break;
      }
  }
  ~CGpOneProcessor() {
    if (held) sched_setaffinity(0, sizeof before, &before);
  }
  bool held = false;

 private:
  cpu_set_t before;
};

QPoint _GpPointer;
QPoint _GpPointerFn() { return _GpPointer; }
Qt::MouseButtons _GpButtonsFn() { return Qt::NoButton; }

class GraphPaint : public ::testing::Test {
 protected:
  void SetUp() override {
    SampleSourceTable[0] = SAMPLE_SOURCE_OPS{_GpCount, _GpCapacity, _GpTime, _GpValue, _GpFind, nullptr, nullptr, nullptr, nullptr, nullptr};
    PLOT_SetPointerSource(_GpPointerFn, _GpButtonsFn);
    Fresh();
  }
  // A new graph over an empty source (the data graph: source 0).
  void Fresh() {
    delete host;
    GpData() = GpSource();
    GraphSeriesCount[0] = 0;
    GraphPainterCount = 0;
    _GpPointer = QPoint(-10000, -10000);
    host = new QWidget();
    host->resize(600, 240);
    painter = new CGraphPainter(host);
    painter->setGeometry(0, 0, 600, 240);
    painter->SetFont(QApplication::font());
    info = PLOT_INFO();
    painter->SetPlotInfo(&info);
    host->show();
    QApplication::processEvents();
  }
  void TearDown() override {
    g_gpCapacity = 1u << 30;
    delete host;
    host = nullptr;
    GraphSeriesCount[0] = 0;
    SampleSourceTable[0] = SAMPLE_SOURCE_OPS{};
    PLOT_SetPointerSource(nullptr, nullptr);
  }
  // One nanosecond per pixel from time 0, one value unit per pixel from
  // bottom; the data span ends at the last sample; cursor far away.
  void View(double bottom, double pixelWidth = 1000.0) {
    const QRect r = painter->GetPlotRect();
    info.PixelWidth = pixelWidth;
    info.PixelHeight = 1.0;
    info.ViewportLeft = 0;
    info.ViewportWidth = (I64)(r.width() * pixelWidth);
    info.ViewportRight = info.ViewportWidth;
    info.ViewportBottom = bottom;
    info.ViewportHeight = r.height();
    info.ViewportUpper = bottom + r.height();
    info.DataLeft = 0;
    info.DataRight = GpData().times.empty() ? 0 : GpData().times.back();
    info.DataWidth = info.DataRight;
    info.CursorTime = -1000000000000;
    info.CursorX = -100000;
  }
  void AddSeries(const std::vector<double>& values) {
    GpData().values.push_back(values);
    painter->AddSeries(QStringLiteral("s%1").arg(GpData().values.size()), 0, TB_DOUBLE, 8, true, QString());
  }
  QImage Grab() { return painter->grab().toImage(); }
  int Y(double value) const { return (int)painter->MapToPixel(0, value).y(); }
  int X(double time) const { return (int)painter->MapToPixel(time, 0).x(); }
  // Rows of a column holding a colour.
  static std::vector<int> Rows(const QImage& img, int x, QRgb color) {
    std::vector<int> rows;
    for (int y = 0; y < img.height(); ++y)
      if (img.pixel(x, y) == color) rows.push_back(y);
    return rows;
  }

  QWidget* host = nullptr;
  CGraphPainter* painter = nullptr;
  PLOT_INFO info{};
};

TEST_F(GraphPaint, AConstantSeriesIsOneLineAndALoneSampleAShortStroke) {
  struct Case {
    const char* name;
    std::vector<I64> times;
    I64 from, to;  // the stroke's time span
  };
  std::vector<I64> every10ns;
  for (I64 t = 0; t <= 400000; t += 10000) every10ns.push_back(t);
  const Case cases[] = {{"constant", every10ns, 0, 400000}, {"lone sample", {0}, 0, 100000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    GpData().times = c.times;
    AddSeries(std::vector<double>(c.times.size(), 7.0));
    View(-10);
    const QImage img = Grab();
    const QRgb ink = GRAPH_GetDefaultColor(0).rgb();
    for (int x = X(c.from) + 1; x < X(c.to); ++x) {
      ASSERT_EQ(Rows(img, x, ink), std::vector<int>{Y(7)}) << "x " << x;
    }
    EXPECT_TRUE(Rows(img, X(c.to) + 2, ink).empty());
  }
}

TEST_F(GraphPaint, DenseDataIsOneMinMaxStrokePerColumn) {
  // Ten samples per pixel column: 0, the column's peak eight times, 0.
  std::vector<double> v;
  std::vector<I64> t;
  auto peak = [](int k) { return 20.0 + 10 * (k % 5); };
  for (int k = 0; k < 300; ++k)
    for (int n = 0; n < 10; ++n) {
      t.push_back(k * 1000 + n * 100);
      v.push_back(n == 0 || n == 9 ? 0.0 : peak(k));
    }
  GpData().times = t;
  AddSeries(v);
  View(-10);
  const QImage img = Grab();
  const QRgb ink = GRAPH_GetDefaultColor(0).rgb();
  for (int k = 0; k < 250; k += 7) {
    SCOPED_TRACE(k);
    const std::vector<int> rows = Rows(img, X((k + 1) * 1000.0), ink);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front(), Y(peak(k)));
    EXPECT_EQ(rows.back(), Y(0));
    EXPECT_EQ((int)rows.size(), Y(0) - Y(peak(k)) + 1);
  }
}

// Dense data in a ring that keeps dropping its oldest samples, fed as the
// window's tick feeds it: each column's stroke spans exactly the least and
// greatest of the column's samples as a scan of the values held finds them.
TEST_F(GraphPaint, DenseColumnsSpanTheScannedRangeAsTheRingWraps) {
  struct Case {
    U64 cap;
    int batch, total;
  } cases[] = {{1000, 250, 6000}, {2900, 700, 9000}, {2900, 2900, 2900}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cap);
    Fresh();
    g_gpCapacity = c.cap;
    QRandomGenerator rng((quint32)c.cap);
    std::vector<double> all;
    // The held samples, 100 ps apart from the oldest.
    auto hold = [&] {
      const size_t held = std::min<size_t>(all.size(), c.cap);
      GpData().values.assign(1, std::vector<double>(all.end() - (std::ptrdiff_t)held, all.end()));
      GpData().times.resize(held);
      for (size_t i = 0; i < held; ++i) GpData().times[i] = (I64)i * 100;
    };
    for (int i = 0; i < c.batch; ++i) all.push_back((double)rng.bounded(150));
    hold();
    painter->AddSeries(QStringLiteral("s"), 0, TB_DOUBLE, 8, true, QString());
    for (int fed = c.batch; fed < c.total; fed += c.batch) {
      for (int i = 0; i < c.batch; ++i) all.push_back((double)rng.bounded(150));
      hold();
      const I64 n = c.batch, first = (I64)GpData().times.size() - n;
      GRAPH_AddSamples(GRAPH_GetSeries(0, 0), first, n);
    }
    View(-10);
    const QImage img = Grab();
    const QRgb ink = GRAPH_GetDefaultColor(0).rgb();
    const std::vector<double>& v = GpData().values[0];
    for (size_t k = 0; (k + 1) * 10 < v.size(); ++k) {
      SCOPED_TRACE(k);
      const auto mm = std::minmax_element(v.begin() + (std::ptrdiff_t)(10 * k), v.begin() + (std::ptrdiff_t)(10 * k + 11));
      const std::vector<int> rows = Rows(img, X((double)(k + 1) * 1000.0), ink);
      ASSERT_FALSE(rows.empty());
      EXPECT_EQ(rows.front(), Y(*mm.second));
      EXPECT_EQ(rows.back(), Y(*mm.first));
      EXPECT_EQ((int)rows.size(), Y(*mm.first) - Y(*mm.second) + 1);
    }
  }
}

// Repaints over the same view while the samples change, each right after
// the paint before (which a repaint over the same columns may read from):
// every column of every series spans the least and greatest of the
// samples held at that paint, as new samples arrive, as the ring drops
// its oldest, and as a reset refills the series with other values of the
// same count.
TEST_F(GraphPaint, RepaintsShowTheSamplesHeldNow) {
  struct Case {
    const char* name;
    U64 cap;
    int batch, total;
    bool refill;  // each step replaces every value instead of adding
  } cases[] = {{"new samples", 1u << 30, 600, 4800, false},
               {"ring drops its oldest", 2000, 500, 6000, false},
               {"reset with other values", 3000, 3000, 15000, true}};
  // A case's first failure ends that case only.
  auto run = [&](const Case& c) {
    SCOPED_TRACE(c.name);
    Fresh();
    g_gpCapacity = c.cap;
    QRandomGenerator rng(11);
    std::vector<double> all[2];
    auto hold = [&] {
      const size_t held = std::min<size_t>(all[0].size(), c.cap);
      GpData().values.resize(2);
      for (int k = 0; k < 2; ++k) GpData().values[k].assign(all[k].end() - (std::ptrdiff_t)held, all[k].end());
      GpData().times.resize(held);
      for (size_t i = 0; i < held; ++i) GpData().times[i] = (I64)i * 100;
    };
    auto more = [&](int n) {
      for (int i = 0; i < n; ++i)
        for (int k = 0; k < 2; ++k) all[k].push_back((double)rng.bounded(150) + 40 * k);
    };
    auto check = [&] {
      View(-10);
      const QImage img = Grab();
      // Series 1 lies over series 0 in places: its own ink is whole.
      for (int k = 1; k < 2; ++k) {
        const QRgb ink = GRAPH_GetDefaultColor(k).rgb();
        const std::vector<double>& v = GpData().values[(size_t)k];
        for (size_t col = 0; (col + 1) * 10 < v.size() && col < 500; col += 3) {
          const auto mm =
              std::minmax_element(v.begin() + (std::ptrdiff_t)(10 * col), v.begin() + (std::ptrdiff_t)(10 * col + 11));
          const std::vector<int> rows = Rows(img, X((double)(col + 1) * 1000.0), ink);
          ASSERT_FALSE(rows.empty()) << col;
          ASSERT_EQ(rows.front(), Y(*mm.second)) << col;
          ASSERT_EQ(rows.back(), Y(*mm.first)) << col;
        }
      }
    };
    more(c.batch);
    hold();
    for (int k = 0; k < 2; ++k) painter->AddSeries(QStringLiteral("s%1").arg(k), 0, TB_DOUBLE, 8, true, QString());
    check();
    for (int fed = c.batch; fed < c.total; fed += c.batch) {
      if (c.refill) {
        for (auto& v : all) v.clear();
        more(c.batch);
        hold();
        painter->ResetSeriesData();
        for (int k = 0; k < 2; ++k) GRAPH_AddSamples(GRAPH_GetSeries(0, k), 0, (I64)GpData().times.size());
      } else {
        more(c.batch);
        hold();
        const I64 n = c.batch, first = (I64)GpData().times.size() - n;
        for (int k = 0; k < 2; ++k) GRAPH_AddSamples(GRAPH_GetSeries(0, k), first, n);
      }
      check();
      check();  // the same again over unchanged samples
      if (HasFatalFailure()) return;
    }
  };
  for (const Case& c : cases) run(c);
}

// A column's stroke stands on the column's right boundary wherever the view
// starts and whatever the pixel width: a step from 0 to 10 in dense data is
// drawn one pixel right of the column holding its first sample at 10, never
// in that column itself, as the boundary's rounding would have it for some
// views.
TEST_F(GraphPaint, AColumnsStrokeStandsOnItsRightBoundaryInEveryView) {
  std::vector<double> v;
  std::vector<I64> t;
  const I64 step = 150100;
  for (I64 k = 0; k <= 300000; k += 100) {
    t.push_back(k);
    v.push_back(k < step ? 0.0 : 10.0);
  }
  GpData().times = t;
  AddSeries(v);
  const QRgb ink = GRAPH_GetDefaultColor(0).rgb();
  for (const double pw : {1000.0 / 0.7, 1000.0 * 1.1, 1000.0 / 3.0 * 4.0}) {
    for (I64 left = 0; left < 3000; left += 37) {
      SCOPED_TRACE(testing::Message() << "pixel width " << pw << ", view from " << left);
      View(-10, pw);
      info.ViewportLeft = left;
      info.ViewportRight = left + info.ViewportWidth;
      const QImage img = Grab();
      const int boundary = painter->GetPlotRect().left() + (int)std::floor(((double)step - (double)left) / pw) + 1;
      ASSERT_EQ(Rows(img, boundary, ink).size(), (size_t)(Y(0) - Y(10) + 1)) << "the step at the boundary";
      ASSERT_EQ(Rows(img, boundary - 1, ink), std::vector<int>{Y(0)}) << "the column before it: 0 only";
    }
  }
}

// The series' strokes, written straight into pixels, equal the painter's
// own lines to the pixel (a cosmetic pen keeps the painter drawing them):
// sparse steps, dense columns, lone and near-equal values, fractional
// scales and offsets, series drawn over each other; values that creep, so
// that a column's stroke is shorter than a pixel, and its ends often
// within a 64th of a pixel of each other; graphs whose width is no
// multiple of the columns the strokes are written by at once.
TEST_F(GraphPaint, WrittenStrokesEqualThePaintersLines) {
  struct Case {
    const char* name;
    double pixelWidth, bottom;
    int samples, spacing;  // count, picoseconds apart
    bool creeping;         // each value a little above or below the one before
    int width;             // of the graph; 0: the fixture's
  };
  const Case cases[] = {{"sparse steps", 1000.0, -10.0, 60, 9000, false, 0},
                        {"dense columns", 1000.0, -10.0, 6000, 100, false, 0},
                        {"fractional scale", 733.3, -10.37, 3000, 170, false, 0},
                        {"coarse", 137.9, -3.5, 500, 230, false, 0},
                        {"one column", 5000.0, -0.49, 2, 100, false, 0},
                        {"creeping dense columns", 1000.0, -10.29, 6000, 100, true, 0},
                        {"creeping steps", 3100.7, -0.13, 400, 1900, true, 0},
                        {"dense columns, an odd width", 1000.0, -10.0, 6000, 100, false, 603},
                        {"creeping steps, an odd width", 3100.7, -0.13, 400, 1900, true, 598}};
  std::srand(7);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    if (c.width) {
      host->resize(c.width, 240);
      painter->setGeometry(0, 0, c.width, 240);
    }
    for (int k = 0; k < c.samples; ++k) GpData().times.push_back((I64)k * c.spacing);
    for (int series = 0; series < 3; ++series) {
      std::vector<double> v;
      for (int k = 0; k < c.samples; ++k) {
        if (c.creeping)
          v.push_back(k ? v.back() + (std::rand() % 41 - 12) / 1000.0 : 40.0 + 30 * series);
        else
          v.push_back(k % 4 == 0 && k ? v.back() + 0.01 * (std::rand() % 3) : (double)(std::rand() % 20000) / 100.0);
      }
      AddSeries(v);
    }
    View(c.bottom, c.pixelWidth);
    auto paint = [&](bool painterLines) {
      QImage img(painter->size(), QImage::Format_ARGB32_Premultiplied);
      img.fill(Qt::white);
      QPainter p(&img);
      if (painterLines) {
        QPen pen = p.pen();
        pen.setCosmetic(true);
        p.setPen(pen);
      }
      painter->DrawSeries(p);
      return img;
    };
    const QImage written = paint(false), drawn = paint(true);
    int inked = 0;
    for (int y = 0; y < drawn.height(); ++y)
      for (int x = 0; x < drawn.width(); ++x) {
        ASSERT_EQ(written.pixel(x, y), drawn.pixel(x, y)) << "at " << x << ", " << y;
        inked += drawn.pixel(x, y) != QColor(Qt::white).rgb();
      }
    EXPECT_GT(inked, 50);
  }
}

// A graph paints with threads beside the GUI thread (the columns' value
// ranges, the series' strokes, the strokes' columns in the image and the
// background's rows each shared out): its pictures, first and repeated over
// the same columns, are those of a graph that paints on one thread.
TEST_F(GraphPaint, ThePaintsThreadsGiveTheOneThreadPicture) {
  struct Case {
    const char* name;
    int series, samples, spacing;  // picoseconds apart
    bool oneWalk;                  // the source reads every series' values in one walk
  };
  const Case cases[] = {{"dense columns, sixteen series", 16, 24000, 50, false},
                        {"steps among the columns", 6, 3000, 397, false},
                        {"dense columns read in one walk", 16, 24000, 50, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The pictures of a new graph over the case's samples: its first paint
    // and a repeated one.
    auto pictures = [&] {
      Fresh();
      if (c.oneWalk) {
        SampleSourceTable[0].GetValueMinMax = _GpMinMax;
        SampleSourceTable[0].GetValuesMinMax = _GpMinMaxOf;
      }
      host->resize(1203, 240);
      painter->setGeometry(0, 0, 1203, 240);
      QRandomGenerator rng(11);
      // The second half after a gap of 40 columns.
      for (int k = 0; k < c.samples; ++k)
        GpData().times.push_back((I64)k * c.spacing + (k > c.samples / 2 ? 40000 : 0));
      for (int i = 0; i < c.series; ++i) {
        std::vector<double> v;
        for (int k = 0; k < c.samples; ++k) v.push_back(k % 7 ? 10.0 * i + rng.bounded(100) / 4.0 : 10.0 * i);
        AddSeries(v);
      }
      View(-10.0, 1000.0);
      std::vector<QImage> shots{Grab(), Grab()};
      SampleSourceTable[0].GetValueMinMax = nullptr;
      SampleSourceTable[0].GetValuesMinMax = nullptr;
      return shots;
    };
    std::vector<QImage> alone;
    {
      CGpOneProcessor one;
      ASSERT_TRUE(one.held);
      alone = pictures();
    }
    const std::vector<QImage> shared = pictures();
    for (size_t k = 0; k < shared.size(); ++k) {
      SCOPED_TRACE(k ? "repeated" : "first");
      ASSERT_EQ(shared[k].size(), alone[k].size());
      EXPECT_TRUE(shared[k] == alone[k]);
    }
    int inked = 0;
    const QRgb last = GRAPH_GetDefaultColor(c.series - 1).rgb();
    for (int x = 0; x < shared[0].width(); x += 3) inked += !Rows(shared[0], x, last).empty();
    EXPECT_GT(inked, 100) << "the last series is drawn across the graph";
  }
}

TEST_F(GraphPaint, PointsGrowWithTheirSpacing) {
  struct Case {
    int spacingPixels;
    int width;
  };
  for (const Case& c : {Case{2, 2}, Case{50, 3}, Case{450, 5}}) {
    SCOPED_TRACE(c.spacingPixels);
    Fresh();
    std::vector<I64> t;
    for (int n = 0; n * c.spacingPixels < 500; ++n) t.push_back((I64)n * c.spacingPixels * 1000);
    GpData().times = t;
    AddSeries(std::vector<double>(t.size(), 50.0));
    View(-10);
    info.DrawPoints = 1;
    const QImage img = Grab();
    const QRgb ink = GRAPH_GetDefaultColor(0).rgb();
    // The point of the second sample: its height in its column.
    const int x = X((double)t[1]);
    EXPECT_EQ((int)Rows(img, x, ink).size(), c.width);
  }
}

TEST_F(GraphPaint, TheZeroLineOnlyWithZeroInView) {
  GpData().times = {0, 400000};
  AddSeries({50.0, 50.0});
  const QRgb zero = QColor(0x80, 0x80, 0xB0).rgb();
  struct Case {
    double bottom;
    bool shown;
  };
  for (const Case& c : {Case{-10, true}, Case{5, false}, Case{-0.5, false}}) {
    SCOPED_TRACE(c.bottom);
    View(c.bottom);
    const QImage img = Grab();
    const int x = painter->PlotLeft() + 100;
    int found = 0;
    for (int y = 0; y < img.height(); ++y)
      if (img.pixel(x, y) == zero) ++found;
    EXPECT_EQ(found, c.shown ? 1 : 0);
    if (c.shown) {
      EXPECT_EQ(img.pixel(x, Y(0)), zero);
    }
  }
}

TEST_F(GraphPaint, ValueLinesAndTheirLabels) {
  GpData().times = {0, 400000};
  AddSeries({0.0, 100.0});
  View(0);
  struct Case {
    double step, stepPixels;
    int lines;  // -1: at least one
  };
  for (const Case& c : {Case{10, 20, -1}, Case{0, 20, 0}, Case{1, 1, 0}}) {
    SCOPED_TRACE(c.stepPixels);
    info.ValueStep = c.step;
    info.ValueStepPixels = c.stepPixels;
    painter->ComputeValueTicks();
    if (c.lines == 0) {
      EXPECT_TRUE(GraphTickValues.isEmpty());
      continue;
    }
    ASSERT_FALSE(GraphTickValues.isEmpty());
    EXPECT_EQ(GraphTickValues.first(), 0.0);
    EXPECT_EQ(GraphTickY.first(), painter->GetPlotRect().bottom() + 1);
    for (int n = 1; n < GraphTickY.size(); ++n) EXPECT_EQ(GraphTickY[n - 1] - GraphTickY[n], 20);
  }
  // A label whose line lies at the very top is pulled inside: its text
  // starts below row 0 and ends within one line height.
  const int h = painter->LineHeight;
  const QRect plot = painter->GetPlotRect();
  info.ValueStep = 10;
  info.ValueStepPixels = plot.bottom() + 1;  // lines at the bottom and at y 0
  const QImage img = Grab();
  const QRgb text = GUI_GetTextColor(true).rgb();
  int top = img.height(), bottom = -1;
  for (int y = 0; y < plot.bottom() - h; ++y)
    for (int x = 0; x < painter->ValueLabelWidth; ++x)
      if (img.pixel(x, y) == text) top = std::min(top, y), bottom = std::max(bottom, y);
  ASSERT_GE(bottom, 0) << "no label at the top";
  EXPECT_GT(top, 0);
  EXPECT_LT(bottom, h);
  EXPECT_EQ(painter->FormatValue(-10), QStringLiteral("-10"));
}

TEST_F(GraphPaint, HoverLabelsAlternateSidesAndKeepApart) {
  std::vector<I64> t;
  for (I64 k = 0; k <= 400; ++k) t.push_back(k * 1000);
  GpData().times = t;
  for (int s = 0; s < 4; ++s) AddSeries(std::vector<double>(t.size(), 40.0 + s));
  View(-10);
  info.MouseTime = 200000;
  info.MouseX = X(200000);
  _GpPointer = painter->mapToGlobal(QPoint(info.MouseX, 50));
  ASSERT_TRUE(painter->IsHoverShown());
  Grab();
  const int px = info.MouseX;
  for (int s = 0; s < 4; ++s) {
    SCOPED_TRACE(s);
    const GRAPH_SERIES& g = GRAPH_GetSeries(0, s);
    ASSERT_EQ(g.LabelLines.size(), 1);
    EXPECT_EQ(g.LabelValue, 40.0 + s);
    if (s % 2 == 0)
      EXPECT_GT(g.LabelBox.left(), px);
    else
      EXPECT_LT(g.LabelBox.right(), px);
    for (int o = 0; o < s; ++o) EXPECT_FALSE(g.LabelBox.intersects(GRAPH_GetSeries(0, o).LabelBox)) << o;
  }
  // Near the right edge every label moves to the left of the pointer.
  info.MouseTime = info.ViewportRight - 3000;
  info.MouseX = X((double)info.MouseTime);
  _GpPointer = painter->mapToGlobal(QPoint(info.MouseX, 50));
  Grab();
  for (int s = 0; s < 4; ++s) EXPECT_LT(GRAPH_GetSeries(0, s).LabelBox.right(), info.MouseX) << s;
}

TEST_F(GraphPaint, TheDataRangeSpansTheAlignedRecordingsAndTheShownValues) {
  ITRACE_Init();
  GpData().times = {0, 1000, 2000};
  AddSeries({7.0, 7.0, 7.0});
  info.UserOffset = -1000000000;  // the data pane 1 ms earlier
  TL_AlignPanes = TL_ALIGN_PANES{&info, nullptr, painter, nullptr};
  struct Case {
    const char* name;
    I64 left, right;
    I64 wantLeft, wantRight;
  };
  const I64 noLeft = std::numeric_limits<I64>::min() + 1, noRight = std::numeric_limits<I64>::max();
  const Case cases[] = {
      {"no bounds", noLeft, noRight, -1000000000, 0},
      {"inside", -500000000, -100000000, -500000000, -100000000},
      {"beyond both ends", -2000000000, 5, -1000000000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    I64 left = c.left, right = c.right, offset = -1;
    double bottom = 0, top = 0;
    TL_GetDataPlotRange(&left, &right, &bottom, &top, &offset);
    EXPECT_EQ(left, c.wantLeft);
    EXPECT_EQ(right, c.wantRight);
    EXPECT_EQ(offset, 0);
    // A flat series at 7 spans 7 to 8.
    EXPECT_EQ(bottom, 7.0);
    EXPECT_EQ(top, 8.0);
  }
  TL_AlignPanes = TL_ALIGN_PANES{};
}

TEST(GraphLayoutLabels, RandomBoxesWithRoomEndApartAndInside) {
  QRandomGenerator rng(4711);
  for (int round = 0; round < 500; ++round) {
    const int n = 1 + (int)rng.bounded(8);
    QList<QRect> boxes;
    int need = 0;
    for (int k = 0; k < n; ++k) {
      const int h = 10 + (int)rng.bounded(20);
      boxes.append(QRect(0, (int)rng.bounded(600) - 100, 50, h));
      need += h + 12;
    }
    const int top = 3, bottom = top + need + (int)rng.bounded(200);
    GRAPH_LayoutLabels(boxes, top, bottom);
    for (int a = 0; a < n; ++a) {
      EXPECT_GE(boxes[a].top(), top) << "round " << round;
      EXPECT_LE(boxes[a].bottom(), bottom) << "round " << round;
      for (int b = 0; b < a; ++b)
        ASSERT_FALSE(boxes[a].intersects(boxes[b])) << "round " << round << " boxes " << a << ", " << b;
    }
  }
}

}  // namespace
