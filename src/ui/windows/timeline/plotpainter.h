// plotpainter.h: the painter base of the timeline window's plots: the plot
// geometry, the time-axis band with its ticks, the grid, the marker lines
// and label boxes of cursor, pointer, offset marker and time references,
// the shading of a span, and the pointer shape. GUI thread only.
#pragma once

#include <QColor>
#include <QFrame>
#include <QPointF>
#include <QRect>
#include <QStringList>
#include <QVector>
#include "ui/windows/timeline/plotinfo.h"

class QPainter;

class CPlotPainter : public QFrame {
  Q_OBJECT
 public:
  explicit CPlotPainter(QWidget* parent = nullptr);
  ~CPlotPainter() override;

  QString UnitText;     // unit shown after values
  PLOT_INFO* PlotInfo;  // null until bound
  I32 LineHeight;       // height of the painter font
  I32 DigitWidth;       // width of "0" in the painter font

  virtual void SetFont(const QFont& font);
  virtual void SetPlotInfo(PLOT_INFO* info);
  virtual void UpdateCursorShape();

  // Geometry in widget pixels.
  QRect GetTimeAxisRect() const;
  QRect GetPlotRect() const;
  QPointF MapToPixel(double time, double value) const;
  // Left edge of the plot area (8 digit widths).
  int PlotLeft() const { return 8 * DigitWidth; }

  void DrawAxisBand(QPainter& p);
  void DrawTimeAxis(QPainter& p);
  void DrawGrid(QPainter& p);
  void DrawMarkers(QPainter& p);
  void DrawReferenceMarkers(QPainter& p, bool labels);
  void DrawCursorMarker(QPainter& p, bool labels);
  void DrawHoverMarker(QPainter& p, bool labels);
  void DrawOffsetMarker(QPainter& p, bool labels);
  // The shaded span of set-offset mode or of the selection.
  void DrawSpanShading(QPainter& p);
  bool IsHoverShown() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  // The background of a paint: #FAFAFF with the focus, else the base colour.
  QColor BackgroundColor() const;

 private:
  // The exact x of the cursor (CursorX unless it was saturated), the
  // tick anchor.
  double CursorAnchorX() const;
  // The k range of the ticks; false when none are drawn.
  bool TickRange(double* first, double* last, double* step) const;
  // The area a label must avoid: the first child widget (the legend).
  QRect LegendArea() const;
};

// Marker kinds: 0 cursor, 1 hover, 2 offset marker, 3 + n time reference n.
enum { PLOT_MARKER_CURSOR = 0, PLOT_MARKER_HOVER = 1, PLOT_MARKER_OFFSET = 2, PLOT_MARKER_REF = 3 };

// Label boxes already drawn in the current paint, shared by every plot.
extern QVector<QRect> PLOT_LabelBoxes;

void PLOT_SetFontSizeDelta(QPainter& p, int delta);
QString PLOT_FormatTimeDiff(I64 time, bool nanoseconds, bool groupBlank);
QStringList PLOT_GetMarkerTitles(int kind, const PLOT_INFO& info);
QStringList PLOT_GetMarkerValues(int kind, I64 time, const PLOT_INFO& info);
QRect PLOT_MeasureTextColumn(QPainter& p, const QStringList& lines);
void PLOT_DrawMarkerLine(QPainter& p, const QPoint& point, const QColor& color, bool lowerArrow, bool upperArrow);
void PLOT_DrawMarkerArrow(QPainter& p, int x1, int y1, int x2, int y2, const QColor& color, bool upper);
QRect PLOT_DrawMarkerLabel(QPainter& p, int kind, I64 time, int x, const QColor& lineColor, const QColor& background,
                           const PLOT_INFO& info, const QVector<QRect>& avoid);
void PLOT_DrawMarkerLabelIfEnabled(QPainter& p, int kind, I64 time, int x, const QColor& lineColor,
                                   const QColor& background, const PLOT_INFO& info, const QVector<QRect>& avoid);
// The colour of a marker kind's line.
QColor PLOT_MarkerColor(int kind, const QWidget* widget);
