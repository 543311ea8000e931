// tlwindow_events.cpp: the timeline window's reactions to the device, the
// preferences, system variables, snapshots, focus, visibility, drops and
// the selections of other windows; the clearing of all recorded data; the
// pane switches, the vertical scroll bars, set-offset mode, the time
// references, Fit Width and Go To Time.
#include <QAbstractSlider>
#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QMimeData>
#include <QSplitter>
#include <QToolButton>

#include "core/core_plugin_api.h"
#include "core/corehost.h"
#include "device/device.h"
#include "elf/parser/elf_query.h"
#include "foundation/app/appvars.h"
#include "foundation/text/numparse.h"
#include "project/sysvar.h"
#include "trace/itrace.h"
#include "ui/widgets/inputdialog.h"
#include "ui/widgets/spinbox.h"
#include "ui/windows/timeline/dsampler.h"
#include "ui/windows/timeline/dsampwindow.h"
#include "ui/windows/timeline/powerwindow.h"
#include "ui/windows/timeline/dsampstore.h"
#include "ui/windows/timeline/graphpainter.h"
#include "ui/windows/timeline/plothandler.h"
#include "ui/windows/timeline/powermodel.h"
#include "ui/windows/timeline/powerrecorder.h"
#include "ui/windows/timeline/tlhandler.h"
#include "ui/windows/timeline/tlkeeper.h"
#include "ui/windows/timeline/tlpainter.h"
#include "ui/windows/timeline/tlsources.h"
#include "ui/windows/timeline/tltime.h"
#include "ui/windows/timeline/tlwindow.h"

namespace {

// Without the service the answer is -1, the same as no selection, so callers need no case of their
// own for an empty slot.
I64 _TlwBacktraceSelection() {
  const TLWINDOW_SERVICES& s = TLWIN_Services();
  return s.backtraceSelection ? s.backtraceSelection() : -1;
}

// Shared by IsEscapeKeyOpActive and CancelOperation, so that the claim on the Escape key and its
// handling agree on what counts as a control. No focus widget gives false.
bool _TlwIsControlWidgetFocused() {
  QWidget* f = QApplication::focusWidget();
  return f && (qobject_cast<QToolButton*>(f) || qobject_cast<QComboBox*>(f) || qobject_cast<QAbstractSlider*>(f));
}

// A picosecond value of a double, clamped to the 64-bit range.
I64 _TlwPs(double ps) {
  if (!(ps == ps)) return 0;
  return PLOT_ToI64(ps);
}

}  // namespace

// ---- clearing ------------------------------------------------------------------------------------

// The sampling windows clear their tables with the stores; the power
// recorder also empties the probe's buffer.
void CTimelineWindow::ClearSampleStores() {
  CTimelineKeeper::ClearSampleStores();
  // Sent after the stores are emptied, so that a listener refreshing from them at once does not
  // show the old samples again.
  emit SamplesCleared();
}

// The backtrace selection is an index into the trace, so it is dropped last, once the trace it
// pointed into has been cleared.
void CTimelineWindow::ResetAllData() {
  WakeUpdate();
  ClearSampleStores();
  CTimelineKeeper::ClearTraceAndProfile();
  emit BacktraceSelected(-1);
}

// The general clear command leaves the recorded data alone; ResetAllData is the one that empties
// it.
void CTimelineWindow::Clear() {}

// ---- device events -------------------------------------------------------------------------------

void CTimelineWindow::RunCorePluginHook() {
  const CORE_PLUGIN_API* api = COREHOST_GetPluginApi();
  // Both the table and its entry may be null. The query receives corePluginState to work on, and
  // exception handlers are marked only on the answer 1. Halts and single steps both come through
  // here.
  if (api && api->QueryVectorTableUse && api->QueryVectorTableUse(&corePluginState) == 1) TL_MarkExceptionHandlers();
}

// The run time and the clear events are the keeper's (which keeps them
// while no window exists): the window passes its events on.
void CTimelineWindow::OnDeviceConnectDone(CONNECT_MODES) {
  WakeUpdate();
  CTimelineKeeper::Instance()->ConnectDone();
  update();
  UpdateActions();
}

void CTimelineWindow::OnDeviceResetDone(U64 pc, RESET_MODES mode) {
  WakeUpdate();
  CTimelineKeeper::Instance()->ResetDone();
  CWindow::OnDeviceResetDone(pc, mode);
}

void CTimelineWindow::OnDeviceAboutToResume(RESUME_MODES mode) {
  WakeUpdate();
  CTimelineKeeper::Instance()->AboutToResume(mode);
}

void CTimelineWindow::OnDeviceHaltDone(U64 pc, HALT_REASONS reason) {
  WakeUpdate();
  RunCorePluginHook();
  CTimelineKeeper::Instance()->HaltDone();
  CWindow::OnDeviceHaltDone(pc, reason);
}

void CTimelineWindow::OnDeviceStepped(U64 pc) {
  WakeUpdate();
  // Taken from the pacing clock, so it compares directly with the other times in TimelineUpdate,
  // also when a test has installed its own clock.
  TimelineUpdate.lastStep = TLWIN_Now();
  RunCorePluginHook();
  CWindow::OnDeviceStepped(pc);
}

void CTimelineWindow::OnDeviceReadInstTraceDone(U32, U64 read, U64, U64 halted, void*, void*, U64) {
  WakeUpdate();
  // Only a read that delivered something with the target halted asks for a rebuild. The handler
  // just sets the flag; the rebuilding is left to the periodic update, which WakeUpdate has
  // restarted if it was idle.
  if ((U32)read != 0 && (U32)halted != 0) TimelineUpdate.resetRequest = true;
}

void CTimelineWindow::OnRunToSymbolDone(U64) {
  WakeUpdate();
  CTimelineKeeper::Instance()->RunToSymbolDone();
  TimelineUpdate.scrollToEnd = true;
}

void CTimelineWindow::OnDebugSnapshotLoaded() {
  WakeUpdate();
  // The hold goes together with the rebuild request: while it is set nothing is fed, so a rebuild
  // alone would have nothing to show.
  TimelineUpdate.snapshotHold = false;
  TimelineUpdate.resetRequest = true;
}

void CTimelineWindow::OnInstCacheUpdated() {
  WakeUpdate();
  // The old engine state must go before the new one is set up from the current program file.
  // OnSysVarChanged takes this path too.
  TL_Free();
  TL_Init(ELFAPI_GetProgramFile(), TL_ContextSwitchProvider);
}

// ---- preferences and system variables ------------------------------------------------------------

void CTimelineWindow::SetPreference(int id, I64 value) {
  if (id == PREF_TIMELINE_CURSOR_LABELS || id == PREF_TIMELINE_TIME_ORIGIN) {
    RequestRefresh();
  } else if (id == PREF_TIMELINE_CLEAR_EVENT) {
    // The preference id also serves as the system variable index. The value is turned into its
    // display text because the combo box entry is picked by text, not by position.
    SelectComboText(ui.comboBoxClearEvent, SYSVAR_GetValueText(SYSVAR_GetByIndex(id), value));
  }
}

void CTimelineWindow::OnSysVarChanged(int id, I64 value) {
  if (id == VAR_HSS_SPEED) {
    SelectComboText(ui.comboBoxDataSamplingFreq, SYSVAR_GetValueText(SYSVAR_GetByIndex(id), value));
    Repaint();
  } else if (id == VAR_POWER_SAMPLING_SPEED) {
    SelectComboText(ui.comboBoxPowerSamplingFreq, SYSVAR_GetValueText(SYSVAR_GetByIndex(id), value));
    Repaint();
  } else if (id == VAR_TRACE_CORE_CLOCK) {
    Repaint();
  } else if (id == 45 || id == 46) {
    // These two variables make the engine start afresh, just as new instruction cache contents do;
    // a repaint would not be enough.
    OnInstCacheUpdated();
  }
}

// ---- cursor and selection --------------------------------------------------------------------------

void CTimelineWindow::MoveCursorsTo(I64 time, bool showActive) {
  WakeUpdate();
  // All cursors move before any view is scrolled. The casts are needed because a braced list in a
  // range for must have one element type.
  for (CPlotInputHandler* h : {dataHandler, powerHandler, (CPlotInputHandler*)codeHandler}) h->GoToTime(time);
  if (!showActive) return;
  // Read back after the move instead of using time, since a pinned cursor may have come to rest
  // slightly beside it. All three panes then show the same spot.
  const I64 c = ActiveInfo().CursorTime;
  for (CPlotInputHandler* h : {dataHandler, powerHandler, (CPlotInputHandler*)codeHandler}) h->ShowTime(c);
}

void CTimelineWindow::OnCursorPosChanged() {
  // While the target runs, cursor moves are not announced to other windows. This return also
  // leaves suppressBacktrace set for the first call after the run.
  if (IsTargetRunning()) return;
  const I64 cursor = ActiveInfo().CursorTime;
  // Once the cursor leaves the remembered place the hold ends for good. Example: time 5000 was
  // selected and the cursor stopped at 4999; calls with the cursor at 4999 pass on 5000, but after
  // a move to 6000 they pass on 6000, and a return to 4999 passes on 4999.
  selectedTimeHeld = selectedTimeHeld && cursor == selectedCursorTime;
  emit TimeSelected(selectedTimeHeld ? selectedTime : cursor);
  if (HasFocus() && !TimelineUpdate.suppressBacktrace) {
    const double x = TL_GetInstAtTimePs(CodeInfo().CursorTime);
    // Counterpart of the 0.5 subtracted in OnBacktraceSelectionChanged: selection 7 is looked up
    // at position 6.5, and 6.5 + 1 = 7.5 lies in the middle between 7 and 8, well away from both
    // neighbours.
    const I64 sel = PLOT_ToI64(x + 1);
    if (sel != _TlwBacktraceSelection()) emit BacktraceSelected(sel);
  }
  // Good for one cursor move only, and used up even when the window had no focus and nothing would
  // have been selected.
  TimelineUpdate.suppressBacktrace = false;
}

void CTimelineWindow::OnTimeSelected(I64 time) {
  // Stops the echo of a time this window has itself sent out, and keeps the views from scrolling
  // when the cursor is already there.
  if (time == ActiveInfo().CursorTime) return;
  MoveCursorsTo(time, true);
  // A pinned cursor follows the view, which scrolls in steps: it can stand a
  // picosecond off the time, and passed on so it would select the sample
  // before the one chosen. The time goes on as it was selected.
  selectedTimeHeld = true;
  selectedTime = time;
  // Must be read after the move: OnCursorPosChanged compares against where the cursor really
  // stopped, not against the time asked for.
  selectedCursorTime = ActiveInfo().CursorTime;
}

void CTimelineWindow::OnBacktraceSelectionChanged(I64 index) {
  if (index < 0) return;
  const double x = TL_GetInstAtTimePs(CodeInfo().CursorTime);
  // A cursor already inside the selected instruction stays where it is instead of jumping to its
  // middle. This also ends the round trip when the selection came from OnCursorPosChanged.
  if (_TlwBacktraceSelection() == PLOT_ToI64(x + 1)) return;
  MoveCursorsTo(TL_GetInstTimePs(nullptr, (double)index - 0.5), true);
}

// ---- focus, visibility, drops ----------------------------------------------------------------------

void CTimelineWindow::OnFocusChanged(QWidget* old, QWidget* now) {
  WakeUpdate();
  // Either pointer may be null; the cast then gives null. All three titles are set again from the
  // actual focus, so the pane that lost it goes back to normal in the same pass.
  if (qobject_cast<CPlotPainter*>(old) || qobject_cast<CPlotPainter*>(now)) {
    const struct {
      QWidget* painter;
      QLabel* title;
    } panes[] = {{ui.graphPainterData, ui.labelDataTitle},
                 {ui.graphPainterPower, ui.labelPowerTitle},
                 {ui.timelinePainter, ui.labelCodeTitle}};
    for (const auto& p : panes) {
      const bool f = p.painter->hasFocus();
      p.title->setBackgroundRole(f ? QPalette::Highlight : QPalette::Window);
      p.title->setForegroundRole(f ? QPalette::HighlightedText : QPalette::Text);
      QFont font = p.title->font();
      font.setBold(f);
      p.title->setFont(font);
    }
  }
  // A null widget means that focus has left the application, and nothing is sent. Otherwise the
  // main window's current selection is repeated, so the other windows line up with it when this
  // one is entered.
  if (now && (CWindow::FindChildWindow(now) == this || CWindow::FindParentWindow(now) == this))
    emit BacktraceSelected(_TlwBacktraceSelection());
  CWindow::OnFocusChanged(old, now);
}

void CTimelineWindow::OnVisibilityChanged(bool visible) {
  WakeUpdate();
  if (ActiveInfo().DataWidth > 0) ScrollToEnd();
  CWindow::OnVisibilityChanged(visible);
}

// Input in a pane may move a cursor or change the offset mode, which the
// periodic update takes up.
bool CTimelineWindow::eventFilter(QObject* watched, QEvent* event) {
  // Events such as painting fall to the default and do not wake the update. The filter consumes
  // nothing itself; the base class decides that.
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::Resize: WakeUpdate(); break;
    default: break;
  }
  return CWindow::eventFilter(watched, event);
}

void CTimelineWindow::OnDragEnter(QDragEnterEvent* event) {
  const QMimeData* m = event->mimeData();
  if (m && (m->hasFormat(QStringLiteral(".symbol")) || m->hasFormat(QStringLiteral("text/plain"))))
    event->acceptProposedAction();
}

void CTimelineWindow::OnDragDrop(QDropEvent* event) {
  const QMimeData* m = event->mimeData();
  if (!m || !m->hasText()) return;
  const QString text = m->text();
  if (text.isEmpty()) return;
  // An open data sampling window takes the expression itself; otherwise it goes straight to the
  // sampler, so a drop works without that window.
  if (CDataSamplingWindow* d = CDataSamplingWindow::Existing())
    d->AddItem(text);
  else
    CDataSampler::Instance()->AddExpressions({text});
  emit DataExpressionDropped(text);
}

// ---- panes and scroll bars -------------------------------------------------------------------------

void CTimelineWindow::OnButtonShowPaneToggled() {
  const bool d = ui.buttonShowData->isChecked();
  const bool p = ui.buttonShowPower->isChecked();
  const bool c = ui.buttonShowCode->isChecked();
  ui.widgetData->setVisible(d);
  ui.widgetPower->setVisible(p);
  ui.widgetCode->setVisible(c);
  PLOT_INFO& di = DataInfo();
  PLOT_INFO& pi = PowerInfo();
  PLOT_INFO& ci = CodeInfo();
  // The flags count visible neighbours only. With data and code shown and power hidden, data has a
  // pane below and code one above, as if they were adjacent.
  di.HasPaneBelow = (p || c) ? 1 : 0;
  di.HasPaneAbove = 0;
  ui.graphPainterData->SetPlotInfo(&di);
  pi.HasPaneBelow = c ? 1 : 0;
  pi.HasPaneAbove = d ? 1 : 0;
  ui.graphPainterPower->SetPlotInfo(&pi);
  ci.HasPaneBelow = 0;
  ci.HasPaneAbove = (d || p) ? 1 : 0;
  ui.timelinePainter->SetPlotInfo(&ci);
  const struct {
    QWidget* pane;
    CPlotPainter* painter;
  } panes[] = {{ui.widgetData, ui.graphPainterData},
               {ui.widgetPower, ui.graphPainterPower},
               {ui.widgetCode, ui.timelinePainter}};
  // Runs after the SetPlotInfo calls, because the flag is read back through each painter. The pane
  // with none below it needs room for the time axis as well: with an axis 20 high its minimum is
  // 50, the others keep 30.
  for (const auto& x : panes)
    x.pane->setMinimumHeight(x.painter->PlotInfo->HasPaneBelow ? 30 : 30 + x.painter->GetTimeAxisRect().height());
}

// Turns the bar's direction round. Qt emits actionTriggered after moving the slider position but
// before changing the value, so value() is still the old one and setValue replaces the pending
// move. With value 40 and a single step of 5, an add ends at 35 instead of 45; setValue keeps the
// result in range.
void CTimelineWindow::OnVerticalScrollBarActionTriggered(int action) {
  QAbstractSlider* b = qobject_cast<QAbstractSlider*>(sender());
  // sender() is null when the slot is called directly rather than through a signal.
  if (!b) return;
  switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: b->setValue(b->value() - b->singleStep()); break;
    case QAbstractSlider::SliderSingleStepSub: b->setValue(b->value() + b->singleStep()); break;
    case QAbstractSlider::SliderPageStepAdd: b->setValue(b->value() - b->pageStep()); break;
    case QAbstractSlider::SliderPageStepSub: b->setValue(b->value() + b->pageStep()); break;
    case QAbstractSlider::SliderToMinimum: b->setValue(b->maximum()); break;
    case QAbstractSlider::SliderToMaximum: b->setValue(b->minimum()); break;
    // Dragging the handle arrives here and keeps the position Qt gave it.
    default: break;
  }
}

// ---- operations ------------------------------------------------------------------------------------

void CTimelineWindow::Repaint() {
  WakeUpdate();
  for (QWidget* pane : {(QWidget*)ui.graphPainterData, (QWidget*)ui.graphPainterPower, (QWidget*)ui.timelinePainter})
    PLOT_UpdatePainter(pane);
}

void CTimelineWindow::SetFont(int fontId, QFont& font) {
  if (fontId != 0) return;
  ui.graphPainterData->SetFont(font);
  ui.graphPainterPower->SetFont(font);
  ui.timelinePainter->SetFont(font);
}

bool CTimelineWindow::IsUpdating() const {
  const TLWINDOW_SERVICES& s = TLWIN_Services();
  if (s.traceUpdating && s.traceUpdating()) return true;
  return CDataSampler::Instance()->IsUpdating() || PowerReadingActive;
}

// Has to name the same two cases as CancelOperation, or Escape would be claimed with nothing to
// cancel, or not reach a cancel that is due.
bool CTimelineWindow::IsEscapeKeyOpActive() const {
  return _TlwIsControlWidgetFocused() || ui.labelSetOffset->isVisible();
}

void CTimelineWindow::CancelOperation() {
  // The focused control comes first. If set-offset mode is on as well, one Escape returns the
  // focus to the window and a second one leaves the mode.
  if (_TlwIsControlWidgetFocused()) {
    setFocus();
  } else if (ui.labelSetOffset->isVisible()) {
    // The mode is cleared in all three panes together with the label, whose visibility is what
    // marks the mode as active for the Escape key.
    CodeInfo().OffsetMode = DataInfo().OffsetMode = PowerInfo().OffsetMode = 0;
    ui.labelSetOffset->hide();
  }
}

QString CTimelineWindow::GetStatusText() const {
  if (ui.graphPainterData->hasFocus()) {
    const CDataSamplingWindow* d = CDataSamplingWindow::Existing();
    // The data status belongs to the data sampling window and is empty while none exists; the
    // power status is static and needs no window.
    return d ? d->GetStatusText() : QString();
  }
  if (ui.graphPainterPower->hasFocus()) {
    return CPowerRecorder::StatusText();
  }
  if (ui.timelinePainter->hasFocus()) return GetTimelineStatusText();
  return QString();
}

QVariant CTimelineWindow::ParseGoToTime(const QString& text) {
  bool ok = false;
  const double x = text.toDouble(&ok);
  if (ok) return QVariant((qlonglong)_TlwPs(x * 1e12));
  const I64 ns = STR_ParseTimeNs(text);
  // Beyond the picosecond range: clamped.
  const I64 limit = std::numeric_limits<I64>::max() / 1000;
  // The limit is tested before multiplying, as the product itself would overflow. It is
  // 9223372036854775 ns, about 106 days.
  return QVariant((qlonglong)(ns > limit ? std::numeric_limits<I64>::max()
                                         : ns < -limit ? std::numeric_limits<I64>::min() : ns * 1000));
}

QVariant CTimelineWindow::AskGoToTime(QWidget* parent, const QIcon& icon) {
  CInputDialog dialog(parent);
  dialog.setWindowTitle(QStringLiteral("Go To Time"));
  dialog.groupBox->setTitle(QStringLiteral("Time:"));
  dialog.label->setText(QStringLiteral("e.g:    100s,      200.5ms,     105us,..."));
  dialog.setWindowIcon(icon);
  const QString text = dialog.GetText();
  // A null text gives an invalid answer, so no time at all; an empty text that is not null still
  // goes to the parser.
  if (text.isNull()) return QVariant();
  return ParseGoToTime(text);
}

void CTimelineWindow::FitWidth(const PLOT_INFO& pane) {
  // An existing selection in the given pane is kept. Otherwise its data range, shifted at the left
  // by the pane's offset, is selected in all three panes: with DataLeft 1000, TimeOffset 200 and
  // DataRight 5000, they get left 1200 and width 3800.
  if (pane.SelectionWidth != 0) return;
  const I64 left = pane.DataLeft + pane.TimeOffset;
  const I64 width = pane.DataRight - left;
  for (PLOT_INFO* v : {&DataInfo(), &PowerInfo(), &CodeInfo()}) {
    v->SelectionLeft = left;
    v->SelectionWidth = width;
  }
}

// True means that the action belongs here, even if there was nothing to do; false leaves it to the
// caller.
bool CTimelineWindow::RunNavigationAction(QAction* a) {
  if (a == ui.actionGraphWindowSetOffsetToCode) {
    if (ui.graphPainterData->hasFocus())
      ui.labelSetOffset->setText(
          QStringLiteral("Set data to code offset and press Enter.  Press Del to reset offset.  Press Esc to cancel."));
    else if (ui.graphPainterPower->hasFocus())
      ui.labelSetOffset->setText(QStringLiteral(
          "Set power to code offset and press Enter.  Press Del to reset offset.  Press Esc to cancel."));
    ui.labelSetOffset->show();
  } else if (a == ui.actionGraphWindowToggleTimeRef) {
    const PLOT_INFO& i = ActiveInfo();
    // The second argument is five pixels expressed as time, so it follows the zoom: 5000 ps at
    // 1000 ps a pixel.
    TL_ToggleTimeRef(i.CursorTime, _TlwPs(5 * i.PixelWidth));
    emit TimeReferencesChanged();
  } else if (a == ui.actionGraphWindowClearTimeRefs) {
    // Only the count is reset and the old items stay in the array, so readers must stay below the
    // count, as the branch below does.
    TL_TimeRefs.count = 0;
    emit TimeReferencesChanged();
  } else if (a == ui.actionGraphWindowGotoTimeRef) {
    const I32 i = TL_FindTimeRefAtOrBefore(CodeInfo().CursorTime);
    if (i == -1) return true;
    const I64 r = (U64)i < TL_TimeRefs.count ? TL_TimeRefs.items[i] : 0;
    // Scroll position that puts the reference in the middle of the view. Reference 9000, viewport
    // 4000, scroll area left 1000 and 0.5 units per time give (9000 - 2000 - 1000) * 0.5 = 3000.
    const double p = ((double)r - (double)(CodeInfo().ViewportWidth / 2) - (double)DataInfo().ScrollAreaLeft) *
                     DataInfo().ScrollUnitsPerTime;
    // A reference close to the start gives a negative position, which would turn into a huge
    // number as U64; it becomes 0, the far left.
    ui.scrollBarX->SetValue64(p > 0 ? (U64)PLOT_ToI64(p) : 0);
  } else if (a == ui.actionGraphWindowGoToTime) {
    // Nothing moves here: the answer is left in the action's data. An abandoned prompt stores an
    // invalid value, so an earlier answer is not used again.
    a->setData(AskGoToTime(this, a->icon()));
  } else {
    return false;
  }
  return true;
}
