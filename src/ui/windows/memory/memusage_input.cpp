// memusage_input.cpp: moving around the memory usage window and selecting
// regions: presses, drags (panning or a rubber band that zooms), clicks, the
// wheel and pinches, keys, the scroll bar actions, the zoom buttons, and what
// a selection tells the other windows and the Show commands.
#include <QApplication>
#include <QDateTime>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPinchGesture>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "commands/cmdrun.h"
#include "foundation/app/cmdids.h"
#include "foundation/text/numformat.h"
#include "ui/widgets/tooltip.h"
#include "ui/windows/memory/memusage.h"

namespace {

I64 _MuNow() { return QDateTime::currentMSecsSinceEpoch(); }

// A new call replaces the deadline instead of extending it: a key press sets 1000 ms, and a wheel
// turn 100 ms later moves the end to 600 ms after the key.
void _MuSuppressToolTip(CMemoryUsageWindow* w, int ms) {
  CToolTip::Instance()->HideText();
  w->tipSuppressUntil = _MuNow() + ms;
}

QString _MuHex(U64 v) { return STR_FormatHexGrouped(v, 0, true, false, false); }

}  // namespace

// ---- selection ------------------------------------------------------------------------------

void CMemoryUsageWindow::UnselectAll() {
  // The point (0, 0) in an anchor stands for no anchor; the zoom buttons and the page keys test
  // for it.
  selFirst = selLast = nullptr;
  zoomAnchor = pixelAnchor = QPointF(0, 0);
}

// Selects the region or, if it was laid out as part of a group of tiny regions, the whole group.
// It then moves the anchors if needed, tells the other windows, and prepares the arguments of the
// Show commands. Null is ignored, so callers may pass on a failed lookup.
void CMemoryUsageWindow::SetSelectedRegion(const MEMMAP_REGION* region) {
  if (!region) return;
  LANE_ITEM item;
  if (_FindLaneItem(region->Type, region->DisplayAddr, region->Size, &item) == 0 && item.first != item.last) {
    selFirst = item.first;
    selLast = item.last;
    selClass = item.displayClass;
  } else {
    selFirst = selLast = region;
    selClass = _GetDisplayClass(region);
  }
  const LANE_ITEM sel{selFirst, selLast, selClass};
  const QRectF R = _GetItemPixelRect(sel, true);
  const QRectF Rl = ToLogical(R);
  // The anchors stay put while both lie within the height of the visible selection, and otherwise
  // jump to its centre: for a selection from pixel 100 to 140, an anchor at 120 stays and one at
  // 200 moves to 120. A selection outside the view has no clipped height and leaves them alone.
  if (Rl.width() > 0 && Rl.height() > 0 &&
      (pixelAnchor.y() < R.top() || pixelAnchor.y() > R.bottom() || zoomAnchor.y() < Rl.top() ||
       zoomAnchor.y() > Rl.bottom())) {
    zoomAnchor = Rl.center();
    pixelAnchor = R.center();
  }
  const ELF_SYM_HANDLES syms = ELF_FindSymbolsByAddr(selFirst->Start, true, true, true);
  const ELF_SYM_HANDLE sym = syms.isEmpty() ? ELF_SYM_HANDLE(0) : syms.first();
  // A group has no single address, so ~0 goes out instead. A single region is announced by its
  // source location if it has a usable line and file number, else by its address.
  if (selFirst != selLast) {
    emit InstSelected(~0ull);
  } else {
    const CSrcLoc loc = ELF_GetSrcLocAtAddr(selFirst->Start);
    if (loc.line != 0 && loc.fileNo != 0 && loc.fileNo != 0xFFFFFFFFu) emit SrcLocSelected(loc, 0);
    else emit InstSelected(selFirst->Start);
  }
  const QString name = sym ? ELF_GetSymQualifiedName(sym, false) : QString();
  // The arguments are set at selection time because the context menu's actions are triggered
  // later, without the region at hand. With no symbol at the start address the name is empty.
  CMD_SetArgsFromVariants(CMD_SHOW_VALUE_SOURCE, {name});
  CMD_SetArgsFromVariants(CMD_SHOW_VALUE_DISASSEMBLY, {name});
  CMD_SetArgsFromVariants(CMD_SHOW_VALUE_DATA, {name});
  CMD_SetArgsFromVariants(CMD_SHOW_DATA, {_MuHex(selFirst->Start), _MuHex(region->Size)});
  CMD_SetArgsFromVariants(CMD_SHOW_DISASSEMBLY, {_MuHex(selFirst->Start)});
  CMD_SetArgsFromVariants(CMD_SHOW_SOURCE, {name});
  Repaint();
}

int CMemoryUsageWindow::SelectRegion(REGION_TYPES kind, U64 address) {
  const I32 idx = MEMMAP_FindRegion(kind, 0, address);
  const MEMMAP_REGION* r = nullptr;
  if (idx >= 0 && MEMMAP_GetRegion(kind, idx, &r) == 0 && r && address >= r->Start) {
    SetSelectedRegion(r);
    return 0;
  }
  return idx;
}

// ---- showing and fitting --------------------------------------------------------------------

int CMemoryUsageWindow::ShowRegion(U64 address, U64 size) {
  // Addresses outside the range of the last layout are refused. The view gets eight times the
  // size, centred on the address: 0x1000 with size 0x100 shows 0xC00 to 0x1400. Close to zero the
  // subtraction would wrap, so 0x200 with the same size shows 0 to 0xA00.
  if (cached.NumRegions == 0 || address < cached.LowestStart || address > cached.HighestLast) return -1;
  if (address < 4 * size) ScaleToFit(0, address + 8 * size);
  else ScaleToFit(address - 4 * size, 8 * size);
  return 0;
}

void CMemoryUsageWindow::ScaleToFit(U64 address, U64 size) {
  if (lanes == 0) return;
  const int kind = 3 - lanes;
  const I32 idx = MEMMAP_FindRegion((U32)kind, 0, address);
  const MEMMAP_REGION* r = nullptr;
  if (idx < 0 || MEMMAP_GetRegion((U32)kind, idx, &r) != 0 || !r) return;
  // Turns the memory address into a layout position. With Start 0x8000, DisplayAddr 0x100 and Size
  // 0x40, address 0x8010 becomes 0x110, while 0x9000, past the region, becomes its end at 0x140.
  const U64 pos = address - r->Start < r->Size ? r->DisplayAddr + (address - r->Start) : r->DisplayAddr + r->Size;
  ScaleToFitFile(pos, size);
}

void CMemoryUsageWindow::ScaleToFitAllRegions() {
  UpdateGeometry();  // the plot rectangle of the canvas as it is now (after a resize)
  const double ph = y2 - y1 + 1;
  // Nothing fits a plot of no height: the zoom stays for a real one.
  if (ph <= 0) {
    Update();
    return;
  }
  const double z = CH / ph;
  if (zoomSlider) SetZoom(z);
  // The geometry is read again for the new zoom. ScrollTo expects pixels, hence vx and vy are
  // divided by the units per pixel. The closing Update covers the case where neither bar moved.
  UpdateGeometry();
  ScrollTo(UX > 0 ? std::trunc(std::max(0.0, vx / UX)) : vx, UY > 0 ? std::trunc(std::max(0.0, vy / UY)) : vy);
  Update();
}

void CMemoryUsageWindow::OnActionShowAllTriggered() { ScaleToFitAllRegions(); }

int CMemoryUsageWindow::_ZoomToSelection() {
  if (!selFirst || !selLast) return -1;
  ScaleToFitFile(selFirst->DisplayAddr, selLast->DisplayAddr + selLast->Size - selFirst->DisplayAddr);
  return 0;
}

// ---- zoom buttons ---------------------------------------------------------------------------

void CMemoryUsageWindow::OnActionZoomInTriggered() {
  if (!zoomSlider) return;
  // Taken before the zoom changes, since Update recomputes the view that the centre is derived
  // from.
  zoomCentre = QPointF(vx + vw / 2, zoomAnchor != QPointF(0, 0) ? zoomAnchor.y() : vy + vh / 2);
  {
    // Blocking the slider's signal keeps OnZoomSliderValueChanged from updating and centring as
    // well. Lower values zoom in, and setValue stops at 0.
    const QSignalBlocker b(zoomSlider);
    zoomSlider->setValue(zoomSlider->value() - zoomSlider->singleStep());
  }
  Update();
  CenterOnZoomAnchor();
}

void CMemoryUsageWindow::OnActionZoomOutTriggered() {
  if (!zoomSlider) return;
  zoomCentre = QPointF(vx + vw / 2, zoomAnchor != QPointF(0, 0) ? zoomAnchor.y() : vy + vh / 2);
  {
    const QSignalBlocker b(zoomSlider);
    // Near the top of the range the sum leaves int: it stops at the maximum.
    const qint64 next = (qint64)zoomSlider->value() + zoomSlider->singleStep();
    zoomSlider->setValue((int)std::min<qint64>(zoomSlider->maximum(), next));
  }
  Update();
  CenterOnZoomAnchor();
}

// ---- events ---------------------------------------------------------------------------------

bool CMemoryUsageWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == canvasWidget) {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
        // OnWindowClicked comes first: it records the press position and scroll position that a
        // later drag is measured from.
        OnWindowClicked(static_cast<QMouseEvent*>(event));
        OnMouseButtonPressed(static_cast<QMouseEvent*>(event));
        break;
      case QEvent::MouseButtonDblClick:
        Repaint();
        if (static_cast<QMouseEvent*>(event)->buttons() & Qt::LeftButton) _ZoomToSelection();
        break;
      case QEvent::MouseMove: OnMouseMoved(static_cast<QMouseEvent*>(event)); break;
      case QEvent::MouseButtonRelease: OnMouseButtonReleased(static_cast<QMouseEvent*>(event)); break;
      case QEvent::Wheel: OnMouseWheelScrolled(static_cast<QWheelEvent*>(event)); break;
      case QEvent::KeyPress: OnKeyPressed(static_cast<QKeyEvent*>(event)); break;
      case QEvent::NativeGesture: OnNativeGesture(static_cast<QNativeGestureEvent*>(event)); break;
      case QEvent::Resize: OnSizeChanged(width(), height()); break;
      default: break;
    }
  } else if (watched == this && event->type() == QEvent::KeyPress) {
    OnKeyPressed(static_cast<QKeyEvent*>(event));
  }
  return CWindow::eventFilter(watched, event);
}

void CMemoryUsageWindow::OnWindowDoubleClicked(QMouseEvent*) { Repaint(); }

void CMemoryUsageWindow::OnMouseButtonDoubleClicked(QMouseEvent* event) {
  if (event->buttons() & Qt::LeftButton) _ZoomToSelection();
}

void CMemoryUsageWindow::OnWindowClicked(QMouseEvent* event) {
  if (UY <= 0) return;
  pressPos = event->position().toPoint();
  pressH = horizontalScrollBar->value();
  // Converts the bar's value to pixels, the measure ScrollTo takes: 3000 at a scale of 1 and 10
  // units per pixel is 300. The division is why the method leaves early when UY is not positive.
  pressV = verticalScrollBar->value() * vScale / UY;
  CToolTip::Instance()->HideText();
  UpdateActions();
}

// Selects the region under a logical point, or the first region of the lane item there.
static bool _MuSelectAt(CMemoryUsageWindow* w, const QPointF& P) {
  const MEMMAP_REGION* r = nullptr;
  // Only a direct hit counts here. A result of 1 names a region that does not contain the point,
  // so the lane item lookup below gets its turn.
  if (w->_GetRegionAt(P, false, &r) == 0 && r) {
    w->SetSelectedRegion(r);
    return true;
  }
  LANE_ITEM item;
  if (w->_FindLaneItem(w->_GetLaneTypeAt(P.x()), w->_DisplayToLayout(P.y()), 1, &item) == 0) {
    w->SetSelectedRegion(item.first);
    return true;
  }
  return false;
}

void CMemoryUsageWindow::OnMouseButtonPressed(QMouseEvent* event) {
  const QPointF P = ToLogical(event->position());
  // The right button selects on press, so that the context menu's commands refer to the region
  // under the pointer. Other buttons wait for the release, because the press may become a drag.
  if (event->button() == Qt::RightButton) {
    _MuSelectAt(this, P);
    return;
  }
  bandStart = bandEnd = P;
}

void CMemoryUsageWindow::SetCanvasCursor(Qt::CursorShape shape) {
  if (canvasWidget->cursor().shape() != shape) canvasWidget->setCursor(shape);
}

// With the left button down, dragState goes from 0 (undecided) to 1 (panning) or 2 (rubber band)
// and keeps that choice until the release or CancelOperation. With no button down, the move
// prepares a tooltip.
void CMemoryUsageWindow::OnMouseMoved(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  _TrackMousePos(pos);
  const Qt::MouseButtons buttons = event->buttons();
  if (buttons & Qt::LeftButton) {
    _MuSuppressToolTip(this, 500);
    if (dragState == 0) {
      const QPoint d = pos - pressPos;
      if (std::abs(d.x()) + std::abs(d.y()) <= 35) return;
      // The angle is in degrees from the horizontal. A move of 10 across and 40 down gives about
      // 76 and pans; 30 by 30 gives 45 and starts a band.
      const double angle = std::atan2((double)std::abs(d.y()), (double)std::abs(d.x())) * 57.324840764331206;
      if (angle > 70) {
        dragState = 1;
      } else {
        dragState = 2;
        bandEnd = mouseLogical;
        SetCanvasCursor(Qt::ArrowCursor);
        Repaint();
        return;
      }
    }
    if (dragState == 1) {
      // Measured from the press and not from the last move, so rounding does not add up. Logical y
      // grows upward, so dragging down raises the vertical position. The band is emptied next,
      // which keeps the release from zooming.
      ScrollTo(std::round(pressH - (pos.x() - pressPos.x())), std::round(pressV + (pos.y() - pressPos.y())));
      bandStart = bandEnd = QPointF(0, 0);
      SetCanvasCursor(Qt::ClosedHandCursor);
      return;
    }
    bandEnd = mouseLogical;
    SetCanvasCursor(Qt::ArrowCursor);
    Repaint();
    return;
  }
  if (buttons != Qt::NoButton) return;
  SetCanvasCursor(Qt::ArrowCursor);
  if (IsToolTipAllowed(pos)) {
    tooltipTimer->setInterval(CToolTip::Instance()->isVisible() ? 75 : 900);
    const QPoint w = mapFromGlobal(event->globalPosition().toPoint());
    const QPoint press = canvasWidget->mapTo(this, pressPos);
    if (std::abs(w.x() - press.x()) > 5 || std::abs(w.y() - press.y()) > 5) tooltipTimer->start();
    else tooltipTimer->stop();
  }
  Repaint();
}

void CMemoryUsageWindow::OnMouseButtonReleased(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  const QRectF band = QRectF(bandStart, bandEnd).normalized();
  if ((band.width() == 0 && band.height() == 0) || bandStart == QPointF(0, 0) || bandEnd == QPointF(0, 0)) {
    if ((pos - pressPos).manhattanLength() < 5) {
      const I64 now = _MuNow();
      // The second release of a quick double click falls within 200 ms and selects nothing, as the
      // view may have been zoomed in between.
      if (now - lastClickTime > 200) _MuSelectAt(this, ToLogical(QPointF(pos)));
      lastClickTime = now;
    }
  } else {
    // Only the height of the band counts. Adding 0.5 rounds to the nearest position, and the
    // length includes both ends: without gaps, a band from 99.7 to 199.7 gives 100 to 200, length
    // 101.
    const U64 from = _DisplayToLayout(band.y() + 0.5), to = _DisplayToLayout(band.y() + band.height() + 0.5);
    ScaleToFitFile(from, to - from + 1);
  }
  bandStart = bandEnd = QPointF(0, 0);
  dragState = 0;
  SetCanvasCursor(Qt::ArrowCursor);
  Repaint();
}

void CMemoryUsageWindow::OnMouseWheelScrolled(QWheelEvent* event) {
  const QPoint delta = event->angleDelta();
  const bool vertical = std::abs(delta.y()) >= std::abs(delta.x());
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  if (vertical) {
    if (ctrl) {
      if (zoomSlider) {
        // The slider zooms out as it rises, so the deltas are negated on a copy: turning the wheel
        // up zooms in. sendEvent returns after the slider has changed and the view is updated,
        // which KeepMousePosition relies on.
        QWheelEvent copy(event->position(), event->globalPosition(), -event->pixelDelta(), -delta, event->buttons(),
                         event->modifiers(), event->phase(), event->inverted());
        QApplication::sendEvent(zoomSlider, &copy);
        KeepMousePosition();
      }
    } else {
      QApplication::sendEvent(verticalScrollBar, event);
    }
  } else if (!ctrl) {
    QApplication::sendEvent(horizontalScrollBar, event);
  }
  _TrackMousePos(event->position().toPoint());
  _MuSuppressToolTip(this, 500);
}

void CMemoryUsageWindow::OnPinchGestureEvent(QPinchGesture* gesture) {
  if (!gesture || !zoomSlider) return;
  if (gesture->state() == Qt::GestureStarted) pinchStart = zoomSlider->value();
  _MuSuppressToolTip(this, 500);
  // Scale 1 leaves the zoom as it was at the start of the gesture; scale 2 takes off a fifth of
  // the range, which is a factor of e^3, about 20.
  zoomSlider->setValue((int)std::trunc(pinchStart - zoomSlider->maximum() / 5.0 * (gesture->totalScaleFactor() - 1)));
  KeepMousePosition();
}

// A touchpad pinch arrives as native zoom gestures carrying the change of the scale.
void CMemoryUsageWindow::OnNativeGesture(QNativeGestureEvent* event) {
  if (!zoomSlider) return;
  // Kept between calls because each event carries just a change: two events of 0.1 multiply to
  // 1.21, and the slider then moves by 0.21 of a fifth of its range.
  static double scale = 1;
  if (event->gestureType() == Qt::BeginNativeGesture) {
    pinchStart = zoomSlider->value();
    scale = 1;
    return;
  }
  if (event->gestureType() != Qt::ZoomNativeGesture) return;
  scale *= 1 + event->value();
  _TrackMousePos(event->position().toPoint());
  _MuSuppressToolTip(this, 500);
  const double v = pinchStart - zoomSlider->maximum() / 5.0 * (scale - 1);
  zoomSlider->setValue((int)std::max(0.0, std::min((double)zoomSlider->maximum(), std::trunc(v))));
  KeepMousePosition();
}

// ---- keys -----------------------------------------------------------------------------------

int CMemoryUsageWindow::KeyKind() const { return selFirst ? selFirst->Type : 3 - lanes; }

void CMemoryUsageWindow::OnKeyPressed(QKeyEvent* event) {
  _MuSuppressToolTip(this, 1000);
  switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return: _ZoomToSelection(); break;
    case Qt::Key_Home: OnHomeEndKeyPressed(true); break;
    case Qt::Key_End: OnHomeEndKeyPressed(false); break;
    case Qt::Key_Left: OnKeyLeftOrRightPressed(true); break;
    case Qt::Key_Right: OnKeyLeftOrRightPressed(false); break;
    case Qt::Key_Up: OnKeyUpOrDownPressed(true); break;
    case Qt::Key_Down: OnKeyUpOrDownPressed(false); break;
    case Qt::Key_PageUp: OnPageKeyPressed(true); break;
    case Qt::Key_PageDown: OnPageKeyPressed(false); break;
    default: break;
  }
}

void CMemoryUsageWindow::OnArrowKeyPressed(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Left: OnKeyLeftOrRightPressed(true); break;
    case Qt::Key_Right: OnKeyLeftOrRightPressed(false); break;
    case Qt::Key_Up: OnKeyUpOrDownPressed(true); break;
    case Qt::Key_Down: OnKeyUpOrDownPressed(false); break;
    default: break;
  }
}

void CMemoryUsageWindow::OnKeyUpOrDownPressed(bool up) {
  // Addresses grow upward, so up means the next higher region. Starting from the last region for
  // up and the first for down steps over a selected group as a whole.
  const MEMMAP_REGION* target = up ? _GetNextTopLevelRegion(selLast) : _GetPrevTopLevelRegion(selFirst);
  const double cx = vx + vw / 2;
  if (!target) {
    double y = 0;
    if (up && selLast) {
      const QRectF r = _GetRegionRect(selLast);
      y = r.y() + r.height();
    } else if (!up && selFirst) {
      y = _GetRegionRect(selFirst).y();
    }
    CenterOn(cx, y);
    return;
  }
  const QRectF t = _GetRegionRect(target);
  const double cy = up ? t.y() + t.height() : t.y();
  if (!(cy >= vy && cy <= vy + vh)) {
    // Scrolls just far enough: with a view from 1000 to 1500 and an edge at 1600, dy is 102 and
    // the view becomes 1102 to 1602.
    const double dy = cy > vy + vh ? cy - (vy + vh) + 2 : cy - vy + 1;
    CenterOn(cx, vy + vh / 2 + dy);
    Repaint();
  }
  SetSelectedRegion(target);
}

void CMemoryUsageWindow::OnKeyLeftOrRightPressed(bool left) {
  if (!selFirst || UX <= 0) return;
  const int lane = LaneOfKind(selFirst->Type);
  const int other = left ? std::max(0, lane - 1) : lane + 1;
  // Past the last lane, x lies to the right of the content, and _GetRegionAt then falls back to
  // the last kind that has regions.
  const double x = other < lanes ? _GetLaneX(other) : CW + 1;
  const MEMMAP_REGION* out = nullptr;
  const int found = _GetRegionAt(QPointF(x, zoomAnchor.y()), false, &out);
  if ((found != 0 && found != 1) || !out) return;
  const QRectF R = ToLogical(_GetRegionPixelRect(out, true));
  const QRectF view(vx, vy, vw, vh);
  if (!R.intersects(view)) CenterOn(R.x(), R.y() + R.height() / 2);
  else horizontalScrollBar->setValue(horizontalScrollBar->value() +
                                     (left ? -5 : 5) * horizontalScrollBar->singleStep());
  SetSelectedRegion(out);
}

void CMemoryUsageWindow::OnPageKeyPressed(bool up) {
  const int kind = KeyKind();
  // The bar's value grows toward higher addresses. At either end there is nothing left to scroll,
  // so the outermost region is selected instead.
  if (up && verticalScrollBar->value() >= verticalScrollBar->maximum()) {
    SetSelectedRegion(_GetLastTopLevelRegion(kind));
    return;
  }
  if (!up && verticalScrollBar->value() <= verticalScrollBar->minimum()) {
    SetSelectedRegion(_GetFirstTopLevelRegion(kind));
    return;
  }
  const int page = verticalScrollBar->pageStep();
  verticalScrollBar->setValue(verticalScrollBar->value() + (up ? page : -page));
  // After the scroll, the region now at the same pixel as the old anchor is selected, so the
  // selection keeps its place on the screen.
  if (pixelAnchor != QPointF(0, 0)) {
    const MEMMAP_REGION* r = nullptr;
    if (_GetTopLevelRegionAt(ToLogical(pixelAnchor), kind, &r) == 0) SetSelectedRegion(r);
  }
}

void CMemoryUsageWindow::OnHomeEndKeyPressed(bool home) {
  const int kind = KeyKind();
  // Home goes to the highest region and End to the lowest, since the map is drawn with high
  // addresses at the top.
  const MEMMAP_REGION* r = home ? _GetLastTopLevelRegion(kind) : _GetFirstTopLevelRegion(kind);
  if (!r) return;
  const QRectF t = _GetRegionRect(r);
  CenterOn(vx + vw / 2, home ? t.y() + t.height() : t.y());
  SetSelectedRegion(r);
}

// ---- scroll bars ----------------------------------------------------------------------------

void CMemoryUsageWindow::OnScrollBarActionTriggered(int action) {
  OnScrollBarActionTriggered(action, qobject_cast<QScrollBar*>(sender()));
}

// Qt emits actionTriggered before the value changes, and the slider position set here replaces the
// one Qt chose. On the vertical bar the steps are reversed because its value grows upward: from
// 500, a SliderSingleStepAdd of 10 gives 490. The sum is formed in 64 bits and clamped, since a
// step near the top of int would overflow.
void CMemoryUsageWindow::OnScrollBarActionTriggered(int action, QScrollBar* bar) {
  if (!bar) return;
  const int s = bar == horizontalScrollBar ? -1 : 1;
  const qint64 v = bar->value(), single = bar->singleStep(), page = bar->pageStep();
  qint64 n = v;
  switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: n = v - single * s; break;
    case QAbstractSlider::SliderSingleStepSub: n = v + single * s; break;
    case QAbstractSlider::SliderPageStepAdd: n = v - page * s; break;
    case QAbstractSlider::SliderPageStepSub: n = v + page * s; break;
    case QAbstractSlider::SliderToMinimum: n = bar->maximum(); break;
    case QAbstractSlider::SliderToMaximum: n = bar->minimum(); break;
    default: return;
  }
  bar->setSliderPosition((int)std::max<qint64>(bar->minimum(), std::min<qint64>(bar->maximum(), n)));
}

// ---- escape and focus -----------------------------------------------------------------------

bool CMemoryUsageWindow::IsEscapeKeyOpActive() const {
  if (std::fabs(bandStart.x() - bandEnd.x()) > 1e-12 || std::fabs(bandStart.y() - bandEnd.y()) > 1e-12) return true;
  QWidget* f = QApplication::focusWidget();
  return f && (qobject_cast<QToolButton*>(f) || qobject_cast<QSlider*>(f) || qobject_cast<QPushButton*>(f));
}

// Emptying the band turns a release that follows directly into a click, and with pressPos at the
// origin that click selects nothing unless it is within 5 pixels of the canvas corner.
void CMemoryUsageWindow::CancelOperation() {
  bandStart = bandEnd = QPointF(0, 0);
  dragState = 0;
  pressPos = QPoint(0, 0);
  setFocus();
  Repaint();
}

void CMemoryUsageWindow::OnFocusChanged(bool focused) {
  hasFocusFlag = focused;
  CWindow::OnFocusChanged(focused);
}
