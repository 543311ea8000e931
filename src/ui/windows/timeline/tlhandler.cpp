// tlhandler.cpp: selection, searches, go-to actions, keys and the tool tip
// of the timeline's code pane.
#include "ui/windows/timeline/tlhandler.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QMutexLocker>
#include <QTimer>
#include <QWheelEvent>
#include <cmath>

#include "foundation/app/appvars.h"
#include "foundation/text/numformat.h"
#include "proginfo/proginfo.h"
#include "ui/widgets/spinbox.h"
#include "ui/widgets/tooltip.h"
#include "ui/windows/timeline/tlpainter.h"
#include "ui/windows/timeline/tltime.h"

namespace {

const U64 kTlhZero = 0;  // the offset of absolute copies

// Position (fractional) of a time over T positions; a hair from a whole
// position counts as that position, so that the time of a record's start
// finds the record again.
double _TlhPosition(U64 total, I64 time) {
  // The store's index counts back from the newest instruction, so it is mirrored into a position:
  // with a total of 1000, index 10 becomes position 989.
  double p = (double)total - 1 - TL_GetInstAtTimePs(time);
  const double r = std::round(p);
  // Callers cut the result to a whole number. A value of 41.9999999 would become 41, the
  // instruction before the record, so it is snapped to 42 first.
  if (std::fabs(p - r) < 1e-6) p = r;
  return p;
}

// The offset points at a constant rather than null because TL_CallStart and TL_CallEnd dereference
// it without a check.
TL_CALL _TlhEmpty() { return TL_CALL{0, 0, 0, 0, &kTlhZero}; }

}  // namespace

CTimelineInputHandler::CTimelineInputHandler(QObject* parent)
    : CPlotInputHandler(parent), TooltipTimer(nullptr), SelectedCall(_TlhEmpty()), CursorCall(_TlhEmpty()), Snapshot() {}

// The paint state holds raw pointers into this object. They are cleared only while they still
// point here, so another handler that has registered its own calls since keeps them.
CTimelineInputHandler::~CTimelineInputHandler() {
  delete TooltipTimer;
  TooltipTimer = nullptr;
  TIMELINE_PAINT_STATE& s = TimelinePaintState;
  if (s.selectedCall == &SelectedCall) s.selectedCall = nullptr;
  if (s.cursorCall == &CursorCall) s.cursorCall = nullptr;
  if (Painter) Painter->removeEventFilter(this);
  Painter = nullptr;
  Controls = nullptr;
}

void CTimelineInputHandler::SetTooltipTimer(QTimer* timer) {
  TooltipTimer = timer;
  if (timer) connect(timer, &QTimer::timeout, this, &CTimelineInputHandler::OnTooltipDelayTimeout);
}

// Publishes the addresses of both calls, not copies, so later changes to the members reach the
// paint state without another call.
void CTimelineInputHandler::SetPainter(CPlotPainter* painter) {
  TimelinePaintState.selectedCall = &SelectedCall;
  TimelinePaintState.cursorCall = &CursorCall;
  CPlotInputHandler::SetPainter(painter);
}

void CTimelineInputHandler::SetControls(PLOT_CONTROLS* c) {
  CPlotInputHandler::SetControls(c);
  if (!c) return;
  // All six actions share one slot, which tells them apart by sender().
  for (QAction* a : {c->GotoFuncStartAction, c->GotoFuncEndAction, c->GotoNextExecAction, c->GotoPrevExecAction,
                     c->GotoNextFuncAction, c->GotoPrevFuncAction})
    if (a) connect(a, &QAction::triggered, this, &CTimelineInputHandler::OnInputViaMenu);
  for (QScrollBar* bar : {(QScrollBar*)c->HorizontalBar, (QScrollBar*)c->LongRangeBar})
    if (bar) connect(bar, &QScrollBar::valueChanged, this, &CTimelineInputHandler::OnCursorPosChanged);
}

// PixelHeight is rows per pixel, so its lower limit caps the height of a row. With a line height
// of 14 the limit is 1/20, and a row grows to at most 20 pixels.
void CTimelineInputHandler::ComputePixelHeight() {
  const CTimelinePainter* metrics = TimelinePaintState.metricsPainter;
  const int lineHeight = metrics ? metrics->LineHeight : (Painter ? Painter->LineHeight : 5);
  PlotInfo->PixelHeight = qMax(GetFitPixelHeight(), 1.0 / qMax(lineHeight + 6, 1));
}

// Scales around the value under the pointer, which stays in place. For a view of 0 to 10 with the
// pointer at 4, zooming in gives 0.4 to 9.4. Zooming out gives -0.4 to 10.6, which is moved up to
// 0 to 11 because no row lies below 0. A null event counts as zooming out.
std::pair<double, double> CTimelineInputHandler::GetVerticalZoomRange(QWheelEvent* event) {
  const PLOT_INFO& i = *PlotInfo;
  const int y = Painter->mapFromGlobal(PLOT_CursorPos()).y();
  const double v = i.ViewportBottom + (Painter->GetPlotRect().bottom() - y) * i.PixelHeight;
  const int delta = event ? (event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x()) : 0;
  const double f = delta > 0 ? 0.9 : 1.1;
  const double bottom = v - (v - i.ViewportBottom) * f, top = v + (i.ViewportUpper - v) * f;
  if ((i.ViewportUpper >= i.DataTop && i.ViewportBottom <= i.DataBottom) || bottom < 0) return {0, top - bottom};
  return {bottom, top};
}

// FindCallAtTime, FindDeepestCallAtTime and HitTest read this copy without renewing it, so their
// callers refresh first. The two execution searches refresh it themselves.
void CTimelineInputHandler::RefreshSnapshot() { TL_CallSource().snapshot(&Snapshot); }

// The inverse of _TlhPosition. Fractions are allowed and address a point within an instruction.
I64 CTimelineInputHandler::TimeOfPosition(double position) const {
  return TL_GetInstTimePs(nullptr, (double)Snapshot.total - 1 - position);
}

// A selection takes precedence over the call at the cursor. The result refers to a member, so code
// that goes on to change the selection must copy it first.
const TL_CALL& CTimelineInputHandler::CurrentCall() const {
  return TL_HasCall(&SelectedCall) ? SelectedCall : CursorCall;
}

// ---- searches ----------------------------------------------------------------------------------

I32 CTimelineInputHandler::FindCallAtTime(U32 row, I64 time, TL_CALL* out) {
  if (!PlotInfo || !out) return -1;
  const PLOT_INFO& i = *PlotInfo;
  if (time < i.DataLeft + i.TimeOffset || time > i.DataRight) return -1;
  const double pd = _TlhPosition(Snapshot.total, time);
  // Written as a negated comparison so that NaN is rejected too, before the cast to an unsigned
  // type.
  if (!(pd >= 0)) return -1;
  const U64 p = (U64)pd;
  const U32 level = Snapshot.lowestLevel + row;
  const TL_CALL_SOURCE& src = TL_CallSource();
  if (level >= TL_NO_LEVEL || src.callCount((U8)level) == 0) return -1;
  const I64 index = src.findCallAtOrBefore((U8)level, p);
  if (index < 0) return -1;
  const TL_CALL* c = src.getCallAt((U8)level, index);
  // The search looks only at starts, so the end is checked here. For a record of 100 to 150,
  // position 149 hits and position 150 falls into the gap after it.
  if (!c || TL_CallEnd(c) <= p) return -1;
  return src.getCall((U8)row, index, out);
}

// Rows count upwards from the bottom edge of the plot. With ViewportBottom at 2 and 0.05 rows per
// pixel, a point 30 pixels above the edge gives 3.5, which is row 3.
I32 CTimelineInputHandler::HitTest(const QPoint& point, TL_CALL* out) {
  if (!PlotInfo || !Painter) return -1;
  const PLOT_INFO& i = *PlotInfo;
  const double row = i.ViewportBottom + (Painter->GetPlotRect().bottom() - point.y()) * i.PixelHeight;
  if (!(row >= 0) || row >= 256) return -1;
  const I64 time = PLOT_ToI64((double)i.ViewportLeft + (point.x() - Painter->PlotLeft()) * i.PixelWidth);
  return FindCallAtTime((U32)row, time, out);
}

I32 CTimelineInputHandler::FindDeepestCallAtTime(I64 time, TL_CALL* out) {
  const int rows = (int)Snapshot.highestLevel - (int)Snapshot.lowestLevel;
  // Runs from the highest row down, so the first hit is the innermost call.
  for (int r = rows; r >= 0; --r)
    if (FindCallAtTime((U32)r, time, out) == 0) return 0;
  return -1;
}

// Takes the first match after the time on every level and keeps the earliest of them: with matches
// at 500 on row 1 and 420 on row 3, row 3 wins. It returns -1 when nothing matches or out is null.
I32 CTimelineInputHandler::FindNextExecution(I64 time, I32 function, TL_CALL* out) {
  RefreshSnapshot();
  const TL_CALL_SOURCE& src = TL_CallSource();
  const double p = qMax(0.0, _TlhPosition(Snapshot.total, time));
  I64 bestIndex = -1;
  int bestRow = -1;
  U64 bestStart = 0;
  for (int r = 0; Snapshot.lowestLevel + r <= Snapshot.highestLevel && Snapshot.lowestLevel + r < TL_NO_LEVEL; ++r) {
    const U8 level = (U8)(Snapshot.lowestLevel + r);
    const U64 count = src.callCount(level);
    // Records before this one start at or before p.
    for (I64 k = qMax<I64>(0, src.findCallAtOrBefore(level, (U64)p)); (U64)k < count; ++k) {
      const TL_CALL* c = src.getCallAt(level, k);
      if (!c) break;
      const U64 start = TL_CallStart(c);
      if (c->function != function || !((double)start > p)) continue;
      if (bestIndex < 0 || start < bestStart) {
        bestIndex = k;
        bestRow = r;
        bestStart = start;
      }
      // Records of a level are in position order, so its first match is its nearest and the rest
      // need no look.
      break;
    }
  }
  if (bestIndex < 0 || !out) return -1;
  return src.getCall((U8)bestRow, bestIndex, out);
}

// Mirrors FindNextExecution: each level is walked backwards and the latest start wins.
I32 CTimelineInputHandler::FindPrevExecution(I64 time, I32 function, TL_CALL* out) {
  RefreshSnapshot();
  const TL_CALL_SOURCE& src = TL_CallSource();
  const double p = qMax(0.0, _TlhPosition(Snapshot.total, time));
  I64 bestIndex = -1;
  int bestRow = -1;
  U64 bestStart = 0;
  for (int r = 0; Snapshot.lowestLevel + r <= Snapshot.highestLevel && Snapshot.lowestLevel + r < TL_NO_LEVEL; ++r) {
    const U8 level = (U8)(Snapshot.lowestLevel + r);
    // Records after this one start after p.
    for (I64 k = src.findCallAtOrBefore(level, (U64)p); k >= 0; --k) {
      const TL_CALL* c = src.getCallAt(level, k);
      if (!c) break;
      const U64 start = TL_CallStart(c);
      // The comparison is strict so that a search from the start of a call does not return that
      // same call. This relies on _TlhPosition snapping to whole positions.
      if (c->function != function || !((double)start < p)) continue;
      if (bestIndex < 0 || start > bestStart) {
        bestIndex = k;
        bestRow = r;
        bestStart = start;
      }
      break;
    }
  }
  if (bestIndex < 0 || !out) return -1;
  return src.getCall((U8)bestRow, bestIndex, out);
}

// ---- selection and the label -------------------------------------------------------------------

void CTimelineInputHandler::UpdateFunctionInfo() {
  if (!Controls || !Controls->FunctionInfoLabel) return;
  const TL_CALL& c = CurrentCall();
  if (!TL_HasCall(&c)) {
    Controls->FunctionInfoLabel->clear();
    return;
  }
  const U64 s = TL_CallStart(&c), e = TL_CallEnd(&c);
  Controls->FunctionInfoLabel->setText(STR_FormatUInt64(e > s ? e - s : s - e, true) + QStringLiteral(" Insts"));
}

// The label then falls back to the call at the cursor, if there is one. The all-ones address tells
// listeners that no instruction is selected.
void CTimelineInputHandler::ClearSelectedCall() {
  SelectedCall = _TlhEmpty();
  UpdateFunctionInfo();
  emit InstSelected(~0ull);
}

void CTimelineInputHandler::SelectCall(const TL_CALL* call) {
  SelectedCall = call ? *call : _TlhEmpty();
  // Accepts engine records as well as absolute copies. A start of 20 with a piece offset of 1000
  // is stored as 1020 with offset 0, so the selection keeps no pointer into the engine's offsets.
  SelectedCall.start = call ? TL_CallStart(call) : 0;
  SelectedCall.end = call ? TL_CallEnd(call) : 0;
  SelectedCall.offset = &kTlhZero;
  UpdateFunctionInfo();
  if (!call) {
    emit InstSelected(~0ull);
    return;
  }
  const TL_FUNC* f = TL_CallSource().getFunc(call->function);
  // Without a function entry there is no address to report: the call stays selected and the label
  // is updated, but neither signal is emitted.
  if (!f) return;
  CSrcLoc l;
  {
    // Held for the lookup only. The signals are emitted after this scope, so directly connected
    // slots do not run under the lock.
    QMutexLocker lock(&ProgramInfoMutex);
    l = ELF_GetSrcLocAtAddr(f->start);
  }
  if (l.line != 0 && l.fileNo >= 1 && l.fileNo <= 4294967294u) emit SrcLocSelected(l, 0);
  else emit InstSelected(f->start);
}

// ---- moving --------------------------------------------------------------------------------------

void CTimelineInputHandler::GoToTimeInPanes(I64 time) {
  QList<CPlotInputHandler*> panes;
  for (CPlotInputHandler* h : {PLOT_PaneHandlers.data, PLOT_PaneHandlers.power, PLOT_PaneHandlers.code})
    if (h) panes.append(h);
  // With no pane registered, this handler moves alone.
  if (panes.isEmpty()) panes.append(this);
  for (CPlotInputHandler* h : panes) h->GoToTime(time);
  for (CPlotInputHandler* h : panes) h->ShowTime(time);
}

// Aims half an instruction inside the call. For 100 to 150 the targets are 100.5 and 149.5, so a
// lookup there finds the first or last instruction and not a neighbouring call.
void CTimelineInputHandler::GoToPositionMiddle(const TL_CALL& call, bool atEnd) {
  const double position = atEnd ? (double)TL_CallEnd(&call) - 0.5 : (double)TL_CallStart(&call) + 0.5;
  GoToTimeInPanes(TimeOfPosition(position));
}

void CTimelineInputHandler::OnInputViaMenu() {
  if (!Controls || !PlotInfo || !Painter) return;
  QObject* from = sender();
  const PLOT_CONTROLS& c = *Controls;
  const PLOT_INFO& i = *PlotInfo;
  RefreshSnapshot();
  // A copy, because SelectCall overwrites the member that CurrentCall may refer to.
  const TL_CALL current = CurrentCall();
  const bool has = TL_HasCall(&current);
  const TL_CALL_SOURCE& src = TL_CallSource();
  if (has && (from == c.GotoFuncStartAction || from == c.GotoFuncEndAction)) {
    SelectCall(&current);
    GoToPositionMiddle(current, from == c.GotoFuncEndAction);
  } else if (has && (from == c.GotoNextExecAction || from == c.GotoPrevExecAction)) {
    const bool next = from == c.GotoNextExecAction;
    // Searching onward from the end passes over recursive executions nested in the current call.
    const I64 t = TimeOfPosition((double)(next ? TL_CallEnd(&current) : TL_CallStart(&current)));
    TL_CALL found;
    if ((next ? FindNextExecution(t, current.function, &found) : FindPrevExecution(t, current.function, &found)) == 0) {
      SelectCall(&found);
      GoToPositionMiddle(found, false);
    }
  } else if (has && from == c.GotoNextFuncAction) {
    // The level field of a copied call holds its row, so the lowest level is added to get the
    // engine's level.
    const U32 level = Snapshot.lowestLevel + current.level;
    if (level < TL_NO_LEVEL) {
      const I64 t = TimeOfPosition((double)TL_CallEnd(&current));
      const double q = _TlhPosition(Snapshot.total, t + 1);
      const double dataEnd = _TlhPosition(Snapshot.total, i.DataRight);
      I64 k = src.findCallAtOrBefore((U8)level, q < 0 ? 0 : (U64)q);
      if (k >= 0) {
        const TL_CALL* r = src.getCallAt((U8)level, k);
        // The record found may be one that is already over, usually the current call, and then its
        // successor is meant. After a call of 100 to 150, a neighbour starting at 150 is found
        // directly, while one starting at 170 is reached by this step.
        if (r && (double)TL_CallEnd(r) <= q) ++k;
      } else {
        k = 0;
      }
      const TL_CALL* r = src.getCallAt((U8)level, k);
      TL_CALL found;
      if (r && (double)TL_CallStart(r) <= dataEnd && src.getCall(current.level, k, &found) == 0) {
        SelectCall(&found);
        GoToPositionMiddle(found, false);
      }
    }
  } else if (has && from == c.GotoPrevFuncAction) {
    const U32 level = Snapshot.lowestLevel + current.level;
    const I64 t = TimeOfPosition((double)TL_CallStart(&current));
    const double q = _TlhPosition(Snapshot.total, t - 1);
    const double e = qMax(0.0, _TlhPosition(Snapshot.total, i.DataLeft));
    // q must not be negative, since it is cast to an unsigned position below.
    if (level < TL_NO_LEVEL && q >= 0 && q >= e) {
      const I64 k = src.findCallAtOrBefore((U8)level, (U64)q);
      I64 first = src.findCallAtOrBefore((U8)level, (U64)e);
      if (first < 0) {
        first = 0;
      } else if (const TL_CALL* f = src.getCallAt((U8)level, first)) {
        // Makes first the earliest record that reaches past the left edge of the data, so the jump
        // cannot land on a call that ended before it.
        if ((double)TL_CallEnd(f) <= e) ++first;
      }
      TL_CALL found;
      if (k >= 0 && k >= first && src.getCall(current.level, k, &found) == 0) {
        SelectCall(&found);
        GoToPositionMiddle(found, false);
      }
    }
  }
  PLOT_UpdatePainter(Painter);
}

void CTimelineInputHandler::OnCursorPosChanged() {
  if (!PlotInfo) return;
  RefreshSnapshot();
  TL_CALL found;
  // Only the innermost call under the cursor is kept. It shows in the label only while nothing is
  // selected.
  CursorCall = FindDeepestCallAtTime(PlotInfo->CursorTime, &found) == 0 ? found : _TlhEmpty();
  if (TL_HasCall(&CursorCall)) CursorCall.offset = &kTlhZero;
  UpdateFunctionInfo();
}

void CTimelineInputHandler::OnContextMenuRequested() {
  if (!Controls) return;
  const TL_CALL& c = CurrentCall();
  const QString name = TL_HasCall(&c) ? TL_FuncName(c.function, false) : QString();
  auto title = [&name](QAction* a, const char* text) {
    if (a) a->setText(QLatin1String(text) + QLatin1Char(' ') + name);
  };
  title(Controls->GotoFuncStartAction, "Go To &Start of");
  title(Controls->GotoFuncEndAction, "Go To &End of");
  title(Controls->GotoNextExecAction, "Go To &Next execution of");
  title(Controls->GotoPrevExecAction, "Go To Pre&vious execution of");
  CToolTip::Instance()->HideText();
}

// ---- pointer and keys ------------------------------------------------------------------------------

void CTimelineInputHandler::OnMouseButtonPress(QMouseEvent* event) {
  RefreshSnapshot();
  TL_CALL hit;
  if (HitTest(Painter->mapFromGlobal(PLOT_CursorPos()), &hit) != 0) ClearSelectedCall();
  else SelectCall(&hit);
  // Kept in global coordinates, as OnHoverMove compares it with the global pointer position.
  PressPos = event->globalPosition().toPoint();
  CToolTip::Instance()->HideText();
}

void CTimelineInputHandler::OnKeyPress(QKeyEvent* event) {
  if (!Painter->hasFocus()) return;
  // Every key drops the selection, not just the two handled below.
  ClearSelectedCall();
  RefreshSnapshot();
  const double i = TL_GetInstAtTimePs(PlotInfo->CursorTime);
  // Indexes grow towards older instructions, so Up goes back in time and Down forward. From 10.5,
  // Up leads to 11.5 and Down to 9.5, each the middle of an instruction.
  if (event->key() == Qt::Key_Up) GoToTimeInPanes(TL_GetInstTimePs(nullptr, std::floor(i) + 1.5));
  else if (event->key() == Qt::Key_Down) GoToTimeInPanes(TL_GetInstTimePs(nullptr, std::trunc(i) - 0.5));
}

bool CTimelineInputHandler::eventFilter(QObject* watched, QEvent* event) {
  CPlotInputHandler::eventFilter(watched, event);
  // Only events of the parent object are handled. The filter returns false on every path, so the
  // watched object still receives them.
  if (!PlotInfo || !Painter || watched != parent()) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress: OnMouseButtonPress(static_cast<QMouseEvent*>(event)); break;
    case QEvent::KeyPress: OnKeyPress(static_cast<QKeyEvent*>(event)); break;
    case QEvent::Enter: break;
    case QEvent::ContextMenu: OnContextMenuRequested(); break;
    case QEvent::HoverMove: OnHoverMove(); break;
    default: return false;
  }
  PLOT_UpdatePainter(Painter);
  return false;
}

void CTimelineInputHandler::OnHoverMove() {
  CToolTip* tip = CToolTip::Instance();
  const QPoint pointer = PLOT_CursorPos();
  const bool pending = tip->isVisible() || (tip->request.pending && tip->request.show);
  if (pending && !Painter->rect().contains(Painter->mapFromGlobal(pointer))) tip->HideText();
  if (!TooltipTimer) return;
  // The first tip waits half a second; while one is visible, it is renewed after 50 ms.
  TooltipTimer->setInterval(tip->isVisible() ? 50 : 500);
  const QPoint d = pointer - PressPos;
  // Within 5 pixels of the last press in both directions no tip is started. Elsewhere each move
  // restarts the timer, so it fires only once the pointer rests.
  if (qAbs(d.x()) < 6 && qAbs(d.y()) < 6) TooltipTimer->stop();
  else TooltipTimer->start();
}

void CTimelineInputHandler::OnTooltipDelayTimeout() {
  if (PLOT_MouseButtons() != Qt::NoButton || !Painter) return;
  RefreshSnapshot();
  CToolTip* tip = CToolTip::Instance();
  TL_CALL hit;
  if (HitTest(Painter->mapFromGlobal(PLOT_CursorPos()), &hit) != 0) {
    tip->HideText();
    return;
  }
  tip->Clear();
  tip->title = TL_FuncName(hit.function, true);
  const QStringList lines = BuildTooltipLines(hit);
  QStringList values;
  for (int k = 0; k < lines.size(); ++k) values << QString();
  tip->SetItems(lines, values);
  tip->ShowAt(PLOT_CursorPos(), 0);
}

// Expects a copy as HitTest fills it, with the level given as a row. For a call of 100 to 200 with
// callees at 110 to 130 and 150 to 160, the first line reads 100 instructions executed (70 + 30 in
// 2 calls).
QStringList CTimelineInputHandler::BuildTooltipLines(const TL_CALL& call) {
  QStringList lines;
  const U64 start = TL_CallStart(&call), end = TL_CallEnd(&call);
  const U64 n = end > start ? end - start : start - end;
  QString first = STR_FormatUInt64(n, true) + QStringLiteral(" instructions executed");
  const U32 deeper = (U32)Snapshot.lowestLevel + call.level + 1;
  const TL_CALL_SOURCE& src = TL_CallSource();
  if (deeper < TL_NO_LEVEL && end > start && src.callCount((U8)deeper) != 0) {
    // Callees are the deeper records that begin within the call.
    I64 k0 = src.findCallAtOrBefore((U8)deeper, start);
    if (k0 < 0) {
      k0 = 0;
    } else if (const TL_CALL* c = src.getCallAt((U8)deeper, k0)) {
      // The record found may have ended before the call began and then belongs to an earlier
      // caller.
      if (TL_CallEnd(c) <= start) ++k0;
    }
    // The end is exclusive, so a record starting exactly there is no callee. The check for end >
    // start above keeps the subtraction from wrapping.
    const I64 k1 = src.findCallAtOrBefore((U8)deeper, end - 1);
    U64 k = 0, s = 0;
    for (I64 j = k0; j <= k1; ++j) {
      const TL_CALL* c = src.getCallAt((U8)deeper, j);
      if (!c) break;
      ++k;
      s += TL_CallEnd(c) - TL_CallStart(c);
    }
    if (k > 0) {
      const I64 own = (I64)n - (I64)s;
      first += QStringLiteral(" (") + STR_FormatInt64(own < 0 ? -own : own, true) + QStringLiteral(" + ") +
               STR_FormatUInt64(s, true) + QStringLiteral(" in ") + QString::number(k) + QStringLiteral(" calls)");
    }
  }
  lines << first;
  const I64 t0 = TimeOfPosition((double)start), t1 = TimeOfPosition((double)end);
  if (t0 != t1) {
    const I64 d = t1 > t0 ? t1 - t0 : t0 - t1;
    if (PlotInfo && PlotInfo->TimeStampFormat == 1) {
      // The duration is in picoseconds, so the clock in Hz is divided by 1e12: 2,000,000 ps at 100
      // MHz are 200 cycles.
      const double cycles = (double)d * ((double)APPVAR_Get(VAR_TRACE_CORE_CLOCK) / 1e12);
      lines << STR_FormatInt64(PLOT_ToI64(cycles), true) + QStringLiteral(" Cycles");
    } else {
      // Whole nanoseconds, rounded down: 1999 ps shows as 1 ns.
      lines << STR_FormatInt64(d / 1000, true) + QStringLiteral(" ns");
    }
  }
  return lines;
}
