// The code pane's narrow boxes painted as runs against the same boxes drawn
// one by one with drawRect (all fills, then all outlines under the pane's
// clip): every pixel the same, for rows of touching, overlapping and spaced
// boxes of one and two columns, rows that share their edge lines, and boxes
// cut by the image's edges and by the clip. And the exception handlers'
// small rounded boxes copied from stamps against drawRoundedRect.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cmath>
#include <QPainter>
#include <vector>

#include "ui/windows/timeline/tlpainter.h"

namespace {

const QColor kFill(230, 230, 230);
const QColor kOutline(40, 40, 40);
const QRect kClip(0, 0, 64, 40);

QImage _Blank() {
  QImage image(64, 48, QImage::Format_ARGB32_Premultiplied);
  image.fill(QColor(250, 250, 255));
  return image;
}

QImage _BoxByBox(const std::vector<QRect>& boxes) {
  QImage image = _Blank();
  QPainter p(&image);
  p.setPen(Qt::NoPen);
  p.setBrush(kFill);
  for (const QRect& r : boxes) p.drawRect(r);
  p.setClipRect(kClip);
  p.setPen(kOutline);
  p.setBrush(Qt::NoBrush);
  for (const QRect& r : boxes) p.drawRect(r);
  return image;
}

int _Differing(const QImage& a, const QImage& b) {
  int differing = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y)) differing++;
  return differing;
}

QImage _AsRuns(const std::vector<QRect>& boxes) {
  QImage image = _Blank();
  QPainter p(&image);
  CTlNarrowBoxes runs;
  for (const QRect& r : boxes) runs.Add(r);
  runs.PaintFills(p, kFill);
  p.setClipRect(kClip);
  runs.PaintOutlines(p, kOutline);
  return image;
}

// A box of a row (rows of 8 pixels whose edge lines meet as the pane's do).
QRect _Box(int row, int left, int columns) { return QRect(QPoint(left, row * 8), QPoint(left + columns - 1, row * 8 + 8)); }

}  // namespace

TEST(TlNarrowBoxes, RunsPaintWhatBoxByBoxDrawingPaints) {
  struct CASE {
    const char* name;
    std::vector<QRect> boxes;
  };
  std::vector<CASE> cases = {
      {"one box of one column", {_Box(1, 10, 1)}},
      {"one box of two columns", {_Box(1, 10, 2)}},
      {"touching single columns", {_Box(1, 5, 1), _Box(1, 6, 1), _Box(1, 7, 1), _Box(1, 8, 1)}},
      {"two-column boxes sharing an edge", {_Box(1, 5, 2), _Box(1, 6, 2), _Box(1, 8, 2)}},
      {"spaced two-column boxes keep their insides", {_Box(1, 2, 2), _Box(1, 6, 2), _Box(1, 9, 2), _Box(1, 13, 1)}},
      {"boxes over one another", {_Box(2, 20, 2), _Box(2, 20, 1), _Box(2, 21, 1), _Box(2, 20, 2)}},
      {"out of order", {_Box(2, 30, 1), _Box(2, 12, 2), _Box(2, 25, 2), _Box(2, 13, 1)}},
      {"rows that share edge lines", {_Box(1, 10, 2), _Box(2, 10, 2), _Box(2, 14, 1), _Box(3, 11, 2), _Box(0, 12, 1)}},
      {"cut by the image", {_Box(1, -1, 2), _Box(1, 62, 2), _Box(1, 63, 1), _Box(1, -2, 1)}},
      {"cut by the clip", {_Box(4, 10, 2), _Box(4, 13, 1), _Box(5, 10, 1), _Box(5, 20, 2)}},
  };
  // A dense row as a coarse scale gives it: boxes from the right, each one
  // or two columns, some starting where the one before ended.
  std::vector<QRect> dense;
  unsigned seed = 7;
  for (int x = 60; x > 0;) {
    seed = seed * 1103515245u + 12345u;
    const int columns = 1 + (int)((seed >> 16) & 1);
    const int step = (int)((seed >> 18) % 3);
    dense.push_back(_Box(3, x - columns + 1, columns));
    x -= std::max(1, step);
  }
  cases.push_back({"a dense row", dense});
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(_Differing(_BoxByBox(c.boxes), _AsRuns(c.boxes)), 0);
  }
}

// Every size a stamp is made for, at many places (the image's edges and the
// clip included), filled and outlined as the pane does it: the fills, then
// the outlines under the clip. A colour with alpha and a box too large for
// a stamp are drawn directly and must come out the same too.
TEST(TlRoundedStamps, CopiesPaintWhatDrawRoundedRectPaints) {
  struct CASE {
    const char* name;
    QColor fill, outline;
    std::vector<QSize> sizes;
  };
  std::vector<QSize> small;
  for (int w = 1; w <= 16; ++w)
    for (int h : {1, 2, 5, 9, 17, 22, 23, 40}) small.push_back(QSize(w, h));
  const std::vector<CASE> cases = {
      {"stamped sizes", QColor(255, 215, 121), kOutline, small},
      {"a fill with alpha", QColor(255, 215, 121, 128), kOutline, {QSize(2, 22), QSize(7, 9)}},
      {"beyond a stamp", QColor(255, 215, 121), kOutline, {QSize(17, 22), QSize(40, 30), QSize(3, 129)}},
  };
  CTlRoundedStamps stamps;
  for (const CASE& c : cases) {
    for (const QSize& size : c.sizes) {
      SCOPED_TRACE(QStringLiteral("%1: %2 x %3").arg(c.name).arg(size.width()).arg(size.height()).toStdString());
      std::vector<QRect> boxes;
      for (int k = 0; k < 24; ++k) boxes.push_back(QRect(QPoint(-3 + 3 * k, -6 + 3 * k), size));
      const double radius = std::fabs((double)size.height()) / 3;
      QImage expected = _Blank(), actual = _Blank();
      QPainter e(&expected), a(&actual);
      e.setPen(Qt::NoPen);
      e.setBrush(c.fill);
      for (const QRect& r : boxes) {
        e.drawRoundedRect(r, radius, radius);
        stamps.Fill(a, r, radius, c.fill);
      }
      e.setClipRect(kClip);
      a.setClipRect(kClip);
      e.setPen(c.outline);
      e.setBrush(Qt::NoBrush);
      for (const QRect& r : boxes) {
        e.drawRoundedRect(r, radius, radius);
        stamps.Outline(a, r, radius, c.outline);
      }
      e.end();
      a.end();
      EXPECT_EQ(_Differing(expected, actual), 0);
    }
  }
}
