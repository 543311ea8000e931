// graphpainter.h: the data and power graphs of the timeline window: the
// series of one source drawn as step lines (one min-max stroke per pixel
// column where samples are dense) or as points, the value axis with its
// labels and lines, the zero line, and the hover labels at the pointer.
// GUI thread only; a paint shares the reading of its columns' value ranges
// and the writing of its strokes out to threads of its own, and waits for
// them before it goes on.
#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <QVector>

#include <memory>
#include <vector>

#include "ui/windows/timeline/graphseries.h"
#include "ui/windows/timeline/plotworkers.h"
#include "ui/windows/timeline/plotpainter.h"

class QPainter;

// Hover-label sides.
enum { GRAPH_SIDE_RIGHT = 0, GRAPH_SIDE_LEFT = 1 };

class CGraphPainter : public CPlotPainter {
  Q_OBJECT
 public:
  explicit CGraphPainter(QWidget* parent = nullptr);
  ~CGraphPainter() override;

  I32 ValueLabelWidth;    // width of the value-label column, recomputed at every paint
  I32 SourceIndex;        // row of SampleSourceTable and block of the series table
  U8 ShowNamesAtCursor;   // hover labels end with the series name

  // Series of the painter's block.
  // The new series' summaries cover the first `fed` samples of the store
  // (-1: all it holds); the owner feeds it the rest.
  void AddSeries(const QString& name, I32 typeWord, I32 typeCode, I32 byteSize, bool isSigned, const QString& unit,
                 I64 fed = -1);
  void ResetColors();
  void ResetSeriesData();
  // 0 count, 1 last time, 2 last value, 3 min, 4 max, 5 average, 6 changes,
  // 7 min step, 8 max step, 9 max gap, 10 index of the max gap; else 0.
  double GetSeriesStat(I32 series, I32 kind) const;
  // The scaled value range of the shown series between two plot times;
  // (0, 0) when none contributes.
  void GetValueRange(I64 t1, I64 t2, double* min, double* max) const;

  QString FormatValue(double value) const;

  // Paint steps, public for the window's tests.
  void ComputeValueTicks();
  void DrawValueGrid(QPainter& p);
  void DrawValueLabels(QPainter& p);
  void DrawSeries(QPainter& p);
  void DrawSeriesPoints(QPainter& p);
  void UpdateHoverTexts();
  QSize MeasureLabel(I32 series) const;
  QRect GetLabelBox(I32 series, int* side) const;
  void LayoutHoverLabels();
  void DrawHoverLabels(QPainter& p);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage StrokeImage;  // the series' strokes of a paint, kept for the next
  QImage PaintImage;   // the buffer a paint draws in, kept for the next
  // The value ranges of the last paint's pixel columns, for the next paint
  // while the same samples are held (a repaint over the same view, as on a
  // pointer move, folds no summaries again): the key of the series and
  // samples they were read from, each column's first and last sample, and
  // its n series' least and greatest values (2n a column).
  struct COLUMN_RANGES {
    std::vector<U64> key;
    std::vector<I64> first, last;
    std::vector<double> values;
  };
  COLUMN_RANGES Ranges, NextRanges;
  // A paint's steps, found before the value ranges of their columns are
  // read: to sample j, drawn at time B, over a pixel column (its number in
  // Columns) or to the next sample (-1). Kept with the columns' samples,
  // their ranges and the columns not read from Ranges for the next paint.
  struct SERIES_STEP {
    I64 j;
    double B;
    I64 column;
  };
  struct COLUMN_SPAN {
    I64 first, last;
  };
  std::vector<SERIES_STEP> Steps;
  std::vector<COLUMN_SPAN> Columns;
  std::vector<double> ColumnValues;
  std::vector<size_t> UnreadColumns;
  // The threads that read the columns' ranges and write the strokes with
  // the GUI thread during a paint; made at the first paint with series.
  std::unique_ptr<CPlotWorkers> Workers;
  // Plot time of sample time 0.
  double SampleTimeOrigin() const;
  // Series i is drawn: in use, shown and with samples.
  bool SeriesDrawn(I32 i) const;
  bool HoverActive() const;
};

// The value lines of the current graph paint: values and widget y.
extern QVector<double> GraphTickValues;
extern QVector<I64> GraphTickY;

void GRAPH_SetPenColor(QPainter& p, const QColor& color);
void GRAPH_SetPenWidth(QPainter& p, int width);
// Stacks label boxes between top and bottom so that they keep apart; the
// boxes are moved in place.
void GRAPH_LayoutLabels(QList<QRect>& boxes, int top, int bottom);
