// load_bar.h: the Load column's bar as the code profile view draws it,
// measured on a grab of the view's viewport along the row's top line (above
// the text): where the bar in the given colour starts, how many pixels it
// fills and how wide the rest of the cell is from its start.
#pragma once

#include <QColor>
#include <QImage>
#include <QModelIndex>
#include <QRect>

#include "ui/widgets/treeview.h"

struct PROFILETEST_BAR {
  QRect cell;        // the cell on the grab (empty: not shown)
  int start = -1;    // first pixel in the colour, -1 none within 40 pixels
  int filled = 0;    // pixels in the colour from there
  int span = 0;      // pixels from the start to the cell's end
  QColor lastColour; // the colour next to the cell's end
};

// index: of the view (its proxy model's when it has one).
inline PROFILETEST_BAR PROFILETEST_GrabBar(CTreeView* view, const QModelIndex& index, const QColor& colour) {
  PROFILETEST_BAR bar;
  view->scrollTo(index);
  const QImage image = view->viewport()->grab().toImage();
  bar.cell = view->visualRect(index).intersected(image.rect());
  if (bar.cell.width() < 2) return bar;
  const int y = bar.cell.top() + 1;
  int start = bar.cell.left();
  while (start <= bar.cell.right() && start < bar.cell.left() + 40 && image.pixelColor(start, y).name() != colour.name())
    start++;
  bar.lastColour = image.pixelColor(bar.cell.right() - 1, y);
  if (start >= bar.cell.left() + 40 || start > bar.cell.right()) return bar;
  bar.start = start;
  while (start + bar.filled <= bar.cell.right() && image.pixelColor(start + bar.filled, y).name() == colour.name())
    bar.filled++;
  bar.span = bar.cell.right() + 1 - start;
  return bar;
}
