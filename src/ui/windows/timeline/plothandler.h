// plothandler.h: the input handler of one plot: keeps the plot's view record
// in step with the window's controls, the widget size and the data range,
// runs the plot actions (zoom to selection, fit height, Y-axis range, go to
// cursor or time, set offset) and turns mouse, wheel and key input into
// pans, zooms, selections and cursor moves. GUI thread only.
#pragma once

#include <QObject>
#include <QPoint>
#include <utility>
#include "ui/windows/timeline/plotinfo.h"

class QAction;
class QContextMenuEvent;
class QEvent;
class QInputEvent;
class QKeyEvent;
class QMouseEvent;
class QWheelEvent;
class CPlotPainter;

class CPlotInputHandler : public QObject {
  Q_OBJECT
 public:
  // The handler installs itself as the parent's (the window's) event filter.
  explicit CPlotInputHandler(QObject* parent);
  ~CPlotInputHandler() override;

  CPlotPainter* Painter;          // the plot's painter widget
  PLOT_CONTROLS* Controls;        // the plot's controls
  PLOT_INFO* PlotInfo;            // the record the painter is bound to
  QPoint PressPos;                // global position of the pending press; (0, 0) none
  I32 PressButton;                // the button of that press
  I64 PressScrollLeft;            // ViewportLeft - ScrollAreaLeft at the press
  double PressScrollBottom;       // ViewportBottom - ScrollAreaBottom at the press
  PlotDataRangeCallback DataRangeCallback;  // the owner's data range

  virtual void ComputePixelHeight();
  virtual void SetPainter(CPlotPainter* painter);
  virtual void SetControls(PLOT_CONTROLS* controls);
  virtual void SetPlotInfo(PLOT_INFO* info);
  // (bottom, top) after one wheel step of value zoom.
  virtual std::pair<double, double> GetVerticalZoomRange(QWheelEvent* event);

  void UpdatePlotInfo();
  void UpdateScrollSteps();
  void ScrollTo(I64 left, double bottom);
  void SetCursorTime(I64 time);
  void PlaceCursor(I64 time);
  void EnsureTimeVisible(I64 time);
  void GoToTime(I64 time);
  void ShowTime(I64 time);
  double GetScalePixelWidth() const;
  void SetContinuousScale(double pixelWidth);
  double GetFitPixelHeight() const;
  std::pair<double, double> AskYAxisRange();
  void ScrollTimeByWheel(QWheelEvent* event);
  void ZoomContinuousByWheel(QWheelEvent* event);
  void StepTimeScaleByWheel(QWheelEvent* event);
  void ZoomValueAxis(QWheelEvent* event);
  void ScrollValueAxisByWheel(QWheelEvent* event);
  void UpdateSelection();
  void ClearSelection();
  // Plot-area width and height in pixels.
  int PlotWidth() const;
  int PlotHeight() const;
  // The time at a widget x of the painter.
  I64 TimeAtX(int x) const;
  // The pointer's x in the painter.
  int PointerX() const;
  // Repaints the painter.
  void Repaint();

  bool eventFilter(QObject* watched, QEvent* event) override;

 public slots:
  void OnUserInputViaControl();
  void OnUserInputViaMenuAction();
  void OnMouseButtonPress(QMouseEvent* event);
  void OnMouseButtonRelease(QMouseEvent* event);
  // Mouse movement arrives as the window's hover moves; null: no event.
  void OnMouseMove(QInputEvent* event);
  void OnWheelScrolled(QWheelEvent* event);
  void OnKeyPress(QKeyEvent* event);
  void OnContextMenu(QContextMenuEvent* event);
  void OnMenuActionTriggered(QAction* action);
  void OnDropDownTimeScaleIdxChanged();

 protected:
  // The window's own events, the painter's and the splitter handles'; the
  // shared part of the filter that the timeline handler runs first.
  bool FilterPlotEvent(QObject* watched, QEvent* event);
  // Whether this plot's painter has the keyboard focus.
  bool PainterHasFocus() const;
};

// The plot-info dump written on every press without the right button.
void PLOT_DumpInfo(const PLOT_INFO& info);
// The wheel accumulator of the stepping time-scale zoom.
extern I32 PLOT_WheelAccumulator;
