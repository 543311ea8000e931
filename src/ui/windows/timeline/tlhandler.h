// tlhandler.h: the input handler of the timeline's code pane: selecting a
// call (the source and disassembly windows follow), the call at the cursor,
// the tool tip of the call under the pointer, the function information
// label, instruction steps with Up and Down, and the go-to actions (start
// and end of a call, next and previous function on its row, next and
// previous execution of its function). GUI thread only.
#pragma once

#include <QStringList>
#include "proginfo/srcloc.h"
#include "ui/windows/timeline/plothandler.h"
#include "ui/windows/timeline/tl_engine.h"

class QTimer;
class CTimelinePainter;

class CTimelineInputHandler : public CPlotInputHandler {
  Q_OBJECT
 public:
  explicit CTimelineInputHandler(QObject* parent);
  ~CTimelineInputHandler() override;

  QTimer* TooltipTimer;   // owned; its time-out shows the tool tip
  TL_CALL SelectedCall;   // the call the user selected (absolute; end 0: none)
  TL_CALL CursorCall;     // the deepest call at the cursor (end 0: none)
  TL_SNAPSHOT Snapshot;   // the engine's counters, copied before searches

  void ComputePixelHeight() override;
  void SetPainter(CPlotPainter* painter) override;
  void SetControls(PLOT_CONTROLS* controls) override;
  std::pair<double, double> GetVerticalZoomRange(QWheelEvent* event) override;
  // Takes the tool tip timer (the window creates it).
  void SetTooltipTimer(QTimer* timer);

  // Searches; each returns 0 and fills out (absolute, level = row), or -1.
  I32 FindCallAtTime(U32 row, I64 time, TL_CALL* out);
  I32 HitTest(const QPoint& widgetPoint, TL_CALL* out);
  I32 FindDeepestCallAtTime(I64 time, TL_CALL* out);
  I32 FindNextExecution(I64 time, I32 function, TL_CALL* out);
  I32 FindPrevExecution(I64 time, I32 function, TL_CALL* out);
  void SelectCall(const TL_CALL* call);
  void RefreshSnapshot();
  // The selected call when there is one, else the cursor call.
  const TL_CALL& CurrentCall() const;
  QStringList BuildTooltipLines(const TL_CALL& call);
  void UpdateFunctionInfo();
  // Time of a (fractional) position.
  I64 TimeOfPosition(double position) const;
  // Moves the cursors of all panes to a time and brings it into view.
  void GoToTimeInPanes(I64 time);
  void OnHoverMove();

  bool eventFilter(QObject* watched, QEvent* event) override;

 signals:
  void InstSelected(U64 addr);
  void SrcLocSelected(CSrcLoc location, int flags);
  void SrcLocSelected(CSrcLoc location);

 public slots:
  void OnTooltipDelayTimeout();
  void OnInputViaMenu();
  void OnCursorPosChanged();
  void OnContextMenuRequested();
  void OnMouseButtonPress(QMouseEvent* event);
  void OnKeyPress(QKeyEvent* event);

 private:
  void ClearSelectedCall();
  void GoToPositionMiddle(const TL_CALL& call, bool atEnd);
};
