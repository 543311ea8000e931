// plotinput.cpp: mouse, wheel, key and context-menu input of a plot: cursor
// and offset-marker drags, panning, selection, wheel scroll and zoom, and
// the keys that move the cursor.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSlider>
#include <QSplitterHandle>
#include <QWheelEvent>
#include <cmath>

#include "foundation/app/appvars.h"
#include "ui/widgets/spinbox.h"
#include "ui/widgets/tablewidget.h"
#include "ui/windows/timeline/plothandler.h"
#include "ui/windows/timeline/plotpainter.h"
#include "ui/windows/timeline/dsampwindow.h"
#include "ui/windows/timeline/powerwindow.h"

// One accumulator serves every handler, so parts of a notch collected over one plot count towards
// the next step on another.
I32 PLOT_WheelAccumulator = 0;

namespace {

// Set while a handler hands a wheel event on to a control: when the control
// leaves it unaccepted it travels up to the window, whose filter must not
// take it for new user input.
bool _plotForwardingWheel = false;

// The vertical turn wins; the horizontal one is the fallback because some platforms report Alt
// plus wheel as a sideways turn.
int _PlotWheelDelta(const QWheelEvent* e) {
  const QPoint d = e->angleDelta();
  return d.y() != 0 ? d.y() : d.x();
}

void _PlotSendWheel(QWidget* target, const QWheelEvent* e, const QPoint& delta, Qt::MouseButtons buttons,
                    Qt::KeyboardModifiers modifiers) {
  if (!target) return;
  QWheelEvent forwarded(e->position(), e->globalPosition(), QPoint(), delta, buttons, modifiers, Qt::NoScrollPhase,
                        false);
  _plotForwardingWheel = true;
  // sendEvent returns only after delivery, including the way up through the parents, so the local
  // event outlives its use and the flag covers the whole trip.
  QApplication::sendEvent(target, &forwarded);
  _plotForwardingWheel = false;
}

// The lower limit wins when the limits cross: lo 10 and hi 5 give 10.
I64 _PlotLimit(I64 t, I64 lo, I64 hi) { return qMax(qMin(t, hi), lo); }

}  // namespace

// The result is false whatever was done, so the watched object still gets its event.
bool CPlotInputHandler::eventFilter(QObject* watched, QEvent* event) {
  FilterPlotEvent(watched, event);
  return false;
}

bool CPlotInputHandler::FilterPlotEvent(QObject* watched, QEvent* event) {
  // An event that arrives while a handler is busy is dropped for the plot, not queued.
  if (PlotHandlerBusy || !Painter || !PlotInfo || !Controls) return false;
  if (_plotForwardingWheel && event->type() == QEvent::Wheel) return false;
  PlotHandlerBusy = true;
  bool repaint = true;
  if (watched == parent()) {
    switch (event->type()) {
      case QEvent::MouseButtonPress: CPlotInputHandler::OnMouseButtonPress(static_cast<QMouseEvent*>(event)); break;
      case QEvent::MouseButtonRelease: OnMouseButtonRelease(static_cast<QMouseEvent*>(event)); break;
      // Nothing is handled here, but repaint stays set, so the scroll steps are renewed and the
      // plot is redrawn.
      case QEvent::MouseButtonDblClick:
      case QEvent::Enter:
      case QEvent::Leave: break;
      case QEvent::KeyPress: CPlotInputHandler::OnKeyPress(static_cast<QKeyEvent*>(event)); break;
      case QEvent::Wheel: OnWheelScrolled(static_cast<QWheelEvent*>(event)); break;
      case QEvent::ContextMenu: OnContextMenu(static_cast<QContextMenuEvent*>(event)); break;
      case QEvent::HoverMove: OnMouseMove(static_cast<QInputEvent*>(event)); break;
      default: repaint = false; break;
    }
  } else if (watched == Painter) {
    // Only a resize counts. Asking for a repaint on the painter's own paint event would make it
    // paint without end.
    repaint = event->type() == QEvent::Resize;
  } else if (qobject_cast<QSplitterHandle*>(watched)) {
    // A press on a splitter handle is recorded like one in the window. This early return must
    // release the busy flag itself, or all plots would stop reacting.
    if (event->type() != QEvent::MouseButtonPress) {
      PlotHandlerBusy = false;
      return false;
    }
    CPlotInputHandler::OnMouseButtonPress(static_cast<QMouseEvent*>(event));
  } else {
    repaint = false;
  }
  if (repaint) {
    UpdateScrollSteps();
    Repaint();
  }
  PlotHandlerBusy = false;
  return false;
}

void CPlotInputHandler::OnMouseButtonPress(QMouseEvent* e) {
  PLOT_INFO& i = *PlotInfo;
  const QPoint global = e->globalPosition().toPoint();
  // This tests the buttons held, not the one just pressed, so a right press leaves the selection
  // in place for the context menu.
  if (!(e->buttons() & Qt::RightButton)) {
    PLOT_DumpInfo(i);
    ClearSelection();
    if (e->modifiers() == Qt::NoModifier) {
      const int x = Painter->mapFromGlobal(global).x();
      // The widening to I64 matters: a cursor far off screen can have an x saturated at the I32
      // limits, and an int subtraction would overflow. One flag serves both lines; OnMouseMove
      // picks the one to move by OffsetMode.
      if (qAbs((I64)x - i.CursorX) < 4) i.CursorGrabbed = 1;
      else if (qAbs((I64)x - i.MarkerX) <= 3) i.CursorGrabbed = 1;
    }
  }
  PressPos = global;
  PressButton = (I32)e->button();
  // The view is stored relative to the scroll area. A drag is then computed from the press each
  // time, without summing rounding errors, and follows the area if that shifts meanwhile.
  PressScrollLeft = i.ViewportLeft - i.ScrollAreaLeft;
  PressScrollBottom = i.ViewportBottom - i.ScrollAreaBottom;
}

void CPlotInputHandler::OnMouseMove(QInputEvent* e) {
  PLOT_INFO& i = *PlotInfo;
  const Qt::MouseButtons buttons = PLOT_MouseButtons();
  const Qt::KeyboardModifiers mods = e ? e->modifiers() : QGuiApplication::keyboardModifiers();
  const QPoint pointer = PLOT_CursorPos();
  const I64 pointerTime = TimeAtX(PointerX());
  if (buttons & Qt::LeftButton) {
    if (i.CursorGrabbed) {
      if (i.OffsetMode) i.MarkerTime = _PlotLimit(pointerTime, i.DataLeft, i.DataRight);
      else SetCursorTime(pointerTime);
    } else if (!(mods & Qt::ShiftModifier)) {
      // A null PressPos means that no press is pending, so there is nothing to pan from.
      if (PressPos.isNull()) return;
      // Dragging 30 pixels to the left at 1000 ps per pixel puts the left edge 30000 ps later than
      // at the press. The sum is done in double and saturated, so a far drag cannot wrap around.
      const double left = (double)(PressPos.x() - pointer.x()) * i.PixelWidth + (double)i.ScrollAreaLeft +
                          (double)PressScrollLeft;
      const I64 newLeft = _PlotLimit(PLOT_ToI64(left), i.ScrollAreaLeft, i.ScrollAreaRight);
      double newBottom = i.ScrollAreaBottom + PressScrollBottom;
      // A press outside this painter pans only the time; the bottom stays at its value from the
      // press. Inside, dragging up 20 pixels at 0.5 per pixel lowers the bottom by 10, so the
      // graph follows the pointer.
      if (Painter->rect().contains(Painter->mapFromGlobal(PressPos))) {
        newBottom -= (PressPos.y() - pointer.y()) * i.PixelHeight;
        newBottom = qMax(qMin(newBottom, i.ScrollAreaTop), i.ScrollAreaBottom);
      }
      ScrollTo(newLeft, newBottom);
    } else {
      UpdateSelection();
    }
  } else if (buttons & Qt::RightButton) {
    // Under 3 pixels of travel it is still a plain right click, which must not replace the
    // selection.
    if (PressPos.isNull() || (pointer - PressPos).manhattanLength() < 3) return;
    UpdateSelection();
  }
}

void CPlotInputHandler::UpdateSelection() {
  PLOT_INFO& i = *PlotInfo;
  const int a = Painter->mapFromGlobal(PressPos).x(), b = PointerX();
  // Sorting the two ends lets the drag run in either direction.
  int left = qMin(a, b), right = qMax(a, b);
  // Ends at 100 and 104 make no selection, 100 and 105 do. Setting both to 0 makes the pixel width
  // 0, the mark for no selection, and the time width 0 with it.
  if (right - left < 5) left = right = 0;
  i.SelectionLeftX = left;
  i.SelectionRightX = right;
  i.SelectionWidthX = right - left;
  i.SelectionLeft = TimeAtX(left);
  i.SelectionRight = TimeAtX(right);
  i.SelectionWidth = i.SelectionRight - i.SelectionLeft;
}

void CPlotInputHandler::OnMouseButtonRelease(QMouseEvent* e) {
  PLOT_INFO& i = *PlotInfo;
  i.CursorGrabbed = 0;
  // Only sideways travel decides, so a purely vertical drag also counts as a click.
  const bool click = qAbs(e->globalPosition().toPoint().x() - PressPos.x()) < 2;
  if (click) {
    const I64 t = TimeAtX(PointerX());
    // In set-offset mode a click with any button moves the marker. Otherwise the cursor moves, and
    // only when it is not pinned and the press was a left one.
    if (i.OffsetMode) i.MarkerTime = _PlotLimit(t, i.DataLeft, i.DataRight);
    else if (i.PinPercent < 0 && PressButton == (I32)Qt::LeftButton) SetCursorTime(t);
  }
  PressPos = QPoint(0, 0);
}

void CPlotInputHandler::OnWheelScrolled(QWheelEvent* e) {
  // The window's events reach the handler of each pane; the focus picks the one that acts on the
  // wheel.
  if (!PainterHasFocus()) return;
  // The controls this drives must react to their changes.
  PlotHandlerBusy = false;
  const QPoint d = e->angleDelta();
  const Qt::KeyboardModifiers mods = e->modifiers();
  auto zoomTime = [this, e]() {
    const int scale = Controls->TimeScaleBox ? Controls->TimeScaleBox->currentIndex() : -1;
    // These two modes have no table entry to step from, so the zoom goes through the slider.
    if (scale == TIME_SCALE_FIT_WIDTH || scale == TIME_SCALE_CONTINUOUS) ZoomContinuousByWheel(e);
    else StepTimeScaleByWheel(e);
  };
  // A purely sideways turn scrolls the time before any modifier is looked at. After that Ctrl goes
  // before Shift and Shift before Alt.
  if (d.x() != 0 && d.y() == 0) ScrollTimeByWheel(e);
  else if (mods & Qt::ControlModifier) zoomTime();
  else if (mods & Qt::ShiftModifier) ZoomValueAxis(e);
  else if (mods & Qt::AltModifier) ScrollTimeByWheel(e);
  else if (mods != Qt::NoModifier) return;
  else {
    // The preference applies only without modifiers. A value with no case, such as 2, leaves the
    // view alone.
    switch (APPVAR_Get(PREF_TIMELINE_WHEEL_MODE)) {
      case 0: ScrollTimeByWheel(e); break;
      case 1: zoomTime(); break;
      case 3: ScrollValueAxisByWheel(e); break;
      case 4: ZoomValueAxis(e); break;
      default: break;
    }
  }
}

void CPlotInputHandler::ScrollTimeByWheel(QWheelEvent* e) {
  const int lines = QApplication::wheelScrollLines();
  // This setting belongs to the whole application, so it is lowered just for the forwarded event
  // and put back right after.
  QApplication::setWheelScrollLines(1);
  _PlotSendWheel(Controls->HorizontalBar, e, QPoint(0, _PlotWheelDelta(e)), Qt::NoButton, Qt::NoModifier);
  QApplication::setWheelScrollLines(lines);
}

void CPlotInputHandler::ZoomContinuousByWheel(QWheelEvent* e) {
  const int lines = QApplication::wheelScrollLines();
  QApplication::setWheelScrollLines(1);
  // The sign is flipped, so the slider sees the opposite turn. The modifiers are dropped because a
  // Qt slider moves by pages while Ctrl or Shift is held, and Ctrl is one of the ways to get here.
  _PlotSendWheel(Controls->TimeScaleSlider, e, QPoint(0, -_PlotWheelDelta(e)), Qt::NoButton, Qt::NoModifier);
  QApplication::setWheelScrollLines(lines);
}

void CPlotInputHandler::StepTimeScaleByWheel(QWheelEvent* e) {
  QComboBox* box = Controls->TimeScaleBox;
  if (!box) return;
  const int delta = _PlotWheelDelta(e);
  // With all 36 entries in the box this stops at index 33, the coarsest table scale, so the wheel
  // cannot slip into "Fit Width".
  if (delta < 0 && box->currentIndex() >= box->count() - 3) return;
  const bool vertical = e->angleDelta().y() != 0;
  if (delta >= 120) {
    _PlotSendWheel(box, e, e->angleDelta(), e->buttons(), e->modifiers());
    return;
  }
  // Fine-grained wheels report parts of a notch: one entry per full notch.
  PLOT_WheelAccumulator += delta;
  // Three reports of 40 add up to 120 and make one step; a single -120 makes one at once. The rest
  // beyond a notch is discarded with the reset.
  if (PLOT_WheelAccumulator >= 120 || PLOT_WheelAccumulator < -119) {
    const int step = PLOT_WheelAccumulator > 0 ? 1 : -1;
    PLOT_WheelAccumulator = 0;
    _PlotSendWheel(box, e, vertical ? QPoint(0, step) : QPoint(step, 0), e->buttons(), e->modifiers());
  }
}

void CPlotInputHandler::ZoomValueAxis(QWheelEvent* e) {
  PLOT_INFO& i = *PlotInfo;
  const std::pair<double, double> r = GetVerticalZoomRange(e);
  // The wheel path has cleared PlotHandlerBusy, so whatever reacts to the uncheck runs now, before
  // the new scale and range are stored, and cannot overwrite them.
  if (Controls->AutoFitHeightAction) Controls->AutoFitHeightAction->setChecked(false);
  i.FixedScale = 1;
  i.FixedRange = 1;
  i.FixedRangeBottom = r.first;
  i.FixedRangeTop = r.second;
  const int ph = PlotHeight();
  // A range of 0 to 50 over 200 pixels gives 0.25 per pixel. A plot of height 0 gets 1 instead of
  // a division by zero.
  i.PixelHeight = ph == 0 ? 1 : std::fabs(r.second - r.first) / ph;
  // The scroll area has to take in the new fixed range before the view is scrolled to its bottom.
  UpdatePlotInfo();
  ScrollTo(i.ViewportLeft, r.first);
}

void CPlotInputHandler::ScrollValueAxisByWheel(QWheelEvent* e) {
  PLOT_INFO& i = *PlotInfo;
  const double s = i.ViewportUpper - i.ViewportBottom;
  // Each event moves by a tenth of the shown height, however large its delta.
  const double move = _PlotWheelDelta(e) > 0 ? 0.1 * s : -0.1 * s;
  double bottom = i.ViewportBottom + move, top = i.ViewportUpper + move;
  // Both ends move by the same amount, here and at the upper limit, so the shown height is kept.
  // With the area's bottom at 0, a range of -5 to 45 becomes 0 to 50.
  if (bottom < i.ScrollAreaBottom) {
    const double up = i.ScrollAreaBottom - bottom;
    bottom += up;
    top += up;
  }
  // ScrollAreaTop limits the bottom edge of the view, not its top, so bottom is what is compared.
  const double cut = bottom > i.ScrollAreaTop ? bottom - i.ScrollAreaTop : 0;
  i.FixedRangeBottom = bottom - cut;
  i.FixedRangeTop = top - cut;
  UpdateScrollSteps();
  ScrollTo(i.ViewportLeft, i.FixedRangeBottom);
}

void CPlotInputHandler::OnKeyPress(QKeyEvent* e) {
  PLOT_INFO& i = *PlotInfo;
  // In picoseconds: a 100 MHz clock gives 5000.
  const double halfPeriod = 5e11 / PLOT_ClockFrequency();
  // Home needs a focused plot painter, and Up and Down need this plot's own; the other keys act
  // without one.
  CPlotPainter* focus = qobject_cast<CPlotPainter*>(QApplication::focusWidget());
  const bool onTimeline = focus && focus->objectName() == QLatin1String("timelinePainter");
  switch (e->key()) {
    case Qt::Key_C:
      // The change of the combo box must be reacted to like a user's choice, which the busy flag
      // would suppress. The same holds for W.
      PlotHandlerBusy = false;
      if (Controls->TimeScaleBox) Controls->TimeScaleBox->setCurrentIndex(TIME_SCALE_CONTINUOUS);
      break;
    case Qt::Key_W:
      PlotHandlerBusy = false;
      if (Controls->TimeScaleBox) Controls->TimeScaleBox->setCurrentIndex(TIME_SCALE_FIT_WIDTH);
      break;
    case Qt::Key_Escape: ClearSelection(); break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // The new offset adds to the old: 100 with the marker at 700 and the cursor at 500 becomes
      // 300. If the mode began without the focus here, this plot just leaves it and keeps its
      // offset.
      if (i.OffsetMode && i.OffsetKeyboard) i.UserOffset += i.MarkerTime - i.CursorTime;
      i.OffsetKeyboard = i.OffsetMode = 0;
      break;
    case Qt::Key_Delete:
      if (i.OffsetMode && i.OffsetKeyboard) i.UserOffset = 0;
      i.OffsetKeyboard = i.OffsetMode = 0;
      break;
    case Qt::Key_Home: {
      if (!focus || !focus->PlotInfo) break;
      // The start comes from the focused plot, which need not be this one, so the panes go to the
      // same time.
      const I64 t = PLOT_ToI64((double)focus->PlotInfo->DataLeft + (double)focus->PlotInfo->TimeOffset +
                               (onTimeline ? halfPeriod : 0.0));
      SetCursorTime(t);
      EnsureTimeVisible(t);
      break;
    }
    case Qt::Key_End: {
      const I64 t = PLOT_ToI64((double)i.DataRight - (onTimeline ? halfPeriod : 0.0));
      i.CursorTime = _PlotLimit(t, i.DataLeft, i.DataRight);
      // The bar counts from DataLeft, so with data from 1000 to 5000 a time of 5000 sets it to
      // 4000. Only the code pane has this bar.
      if (CLongRangeScrollBar* bar = Controls->LongRangeBar)
        bar->SetValue64((U64)qBound<I64>(0, PLOT_ToI64((double)t - (double)i.DataLeft), bar->maximum64));
      EnsureTimeVisible(t);
      break;
    }
    case Qt::Key_Left:
    case Qt::Key_Right: {
      // With a division of 1000 ps a plain key moves 200 ps and Shift the full 1000.
      const I64 step = (e->modifiers() & Qt::ShiftModifier) ? i.TimeStep : i.TimeStep / 5;
      SetCursorTime(PLOT_ToI64((double)i.CursorTime + (e->key() == Qt::Key_Left ? -(double)step : (double)step)));
      // The cursor is read back because SetCursorTime keeps it within the data, so the requested
      // time may not be the one reached.
      EnsureTimeVisible(i.CursorTime);
      break;
    }
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
      const double w = (double)i.ViewportWidth;
      SetCursorTime(PLOT_ToI64((double)i.CursorTime + (e->key() == Qt::Key_PageUp ? -w : w)));
      EnsureTimeVisible(i.CursorTime);
      break;
    }
    case Qt::Key_Up:
    case Qt::Key_Down: {
      // The data and power graphs step through the rows of their sample
      // tables; the table's selection signal then moves the cursor through
      // the times.
      if (!focus || focus != Painter) break;
      CTableWidget* table = nullptr;
      if (focus->objectName() == QLatin1String("graphPainterPower")) {
        table = CPowerSamplingWindow::Instance()->tableWidgetSamples;
      } else if (focus->objectName() == QLatin1String("graphPainterData")) {
        if (CDataSamplingWindow* data = CDataSamplingWindow::Existing()) table = data->SampleTable();
      }
      if (!table) break;
      // The selected row is the scroll position plus the offset within the view: 100 and 4 make
      // Down select row 105.
      const I64 row = (I64)table->vScrollBar->value() + table->cursorOffset + (e->key() == Qt::Key_Up ? -1 : 1);
      table->SelectRow(row, true);
      table->ScrollToRow(row);
      break;
    }
    default: break;
  }
}

void CPlotInputHandler::OnContextMenu(QContextMenuEvent* e) {
  const PLOT_INFO& i = *PlotInfo;
  const double t = (double)TimeAtX(PointerX());
  // PixelWidth is the time of one pixel, so this asks whether the pointer is on an edge of the
  // selection. At 1000 ps per pixel, a distance of exactly 1000 still counts at the right edge but
  // not at the left.
  if (std::fabs(t - (double)i.SelectionRight) <= i.PixelWidth || std::fabs(t - (double)i.SelectionLeft) < i.PixelWidth)
    e->accept();
}
