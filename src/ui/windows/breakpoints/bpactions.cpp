// bpactions.cpp: the breakpoint window's thirty actions: creation, their
// texts by where the selection came from, the rules that show, hide and
// enable them, their slots, and the window's menus.
#include <QAction>
#include <QMenu>
#include <QSplitter>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "foundation/app/cmdids.h"
#include "foundation/app/log.h"
#include "foundation/text/str.h"
#include "proginfo/proginfo.h"
#include "ui/framework/filterheaderview.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/input.h"
#include "ui/widgets/messagebox.h"
#include "ui/widgets/treeview.h"
#include "ui/windows/breakpoints/bpwindow.h"

namespace {
// Builds the breakpoint window's actions from one static table and turns their triggers into
// commands. A row's position in the table is also its index in Actions and in the slot list, so a
// single index links object name, command id, texts and handler. UpdateActions derives visibility
// and enabling from the current breakpoint, watchpoint, tracepoint and vector catch row. The slots
// mostly pass a location text or a watchpoint's argument list to the command table, and the
// breakpoint slots then refresh the selection. The menu methods call UpdateActions before they
// fill a menu, because they add actions without regard to their state.
struct _BP_ACTION_DEF {
  const char* name;    // object name
  I32 command;         // command id
  const char* text;    // form text
  const char* tip;     // icon text, tool tip, status tip; null: the text
  const char* icon;    // under :/Resources/Icons/, null none
  bool widgetScope;    // shortcut of the widget and its children
  const char* self;    // text while the selection comes from this window
  const char* other;   // text while it comes from another window
};
// Rows must stay in the order of the BP_ACT_ indices, since Actions[i], the handlers array and
// _Rule all use the row number. The ids rise by one per row, from 375 at row 0 to 404 at row 29,
// which lets the slots compute an id as first command plus index. A row inserted in the middle
// shifts everything behind it.
const _BP_ACTION_DEF _actionDefs[BP_ACTION_COUNT] = {
    {"actionBPSet", 375, "Set Breakpoint", nullptr, "breakpoint-16.png", false, "&Set", "Set &Breakpoint"},
    {"actionBPClear", 376, "Clear Breakpoint", nullptr, "breakpoint-clear-16.png", false, "&Clear", "&Clear Breakpoint"},
    {"actionBPEnable", 377, "Enable Breakpoint", nullptr, "breakpoint-16.png", false, "&Enable", "&Enable Breakpoint"},
    {"actionBPDisable", 378, "Disable Breakpoint", nullptr, "breakpoint-clear.png", false, "&Disable", "&Disable Breakpoint"},
    {"actionBPEditDialog", 379, "Edit Breakpoint...", nullptr, "breakpoint-edit.png", false, "&Edit...", "&Edit Breakpoint..."},
    {"actionBPSetDialog", 380, "Set Breakpoint...", nullptr, "breakpoint-16-plus-saturate.png", false, "Set &Breakpoint...", "Set &Breakpoint..."},
    {"actionBPClearAllBP", 381, "Clear All Breakpoints", nullptr, "breakpoint_clearbroom.png", true, "&Clear All", "&Clear All Breakpoints"},
    {"actionBPSetWP", 382, "Set Data Breakpoint", nullptr, "watchpoint-16.png", true, "&Set", "&Set Data Breakpoint"},
    {"actionBPClearWP", 383, "Clear Data Breakpoint", nullptr, "breakpoint-clear-16.png", true, "&Clear", "&Clear Data Breakpoint"},
    {"actionBPEnableWP", 384, "Enable Data Breakpoint", nullptr, "watchpoint-16.png", false, "&Enable", "&Enable Data Breakpoint"},
    {"actionBPDisableWP", 385, "Disable Data Breakpoint", nullptr, "watchpoint-disabled-16.png", true, "&Disable", "&Disable Data Breakpoint"},
    {"actionBPEditDialogWP", 386, "Edit Data Breakpoint...", nullptr, "wp-edit.png", true, "&Edit...", "&Edit Data Breakpoint..."},
    {"actionBPSetDialogWP", 387, "Set Data Breakpoint...", nullptr, "watchpoint-add.png", false, "Set &Data Breakpoint...", "Set &Data Breakpoint..."},
    {"actionBPClearAllWP", 388, "Clear All Data Breakpoints", nullptr, "watchpoint_clearbroom.png", true, "&Clear All", "&Clear All Data Breakpoints"},
    {"actionBPSetStartTP", 389, "Set Tracepoint (Start)", nullptr, "tracepoint-16-start.png", false, "&Set", "Set Tracepoint (Start)"},
    {"actionBPClearStartTP", 390, "Clear Tracepoint", nullptr, "breakpoint-clear-16.png", false, "&Clear", "&Clear Tracepoint"},
    {"actionBPEnableStartTP", 391, "Enable Tracepoint", nullptr, "tracepoint-16.png", false, "&Enable", "&Enable Tracepoint"},
    {"actionBPDisableStartTP", 392, "Disable Tracepoint", nullptr, "tracepoint-disabled-16.png", false, "&Disable", "&Disable Tracepoint"},
    {"actionBPSetStopTP", 393, "Set Tracepoint (Stop)", nullptr, "tracepoint-16-stop.png", false, "&Set", "Set Tracepoint (Stop)"},
    {"actionBPClearStopTP", 394, "Clear Tracepoint", nullptr, "breakpoint-clear-16.png", false, "&Clear", "&Clear Tracepoint"},
    {"actionBPEnableStopTP", 395, "Enable Tracepoint", nullptr, "tracepoint-16.png", false, "&Enable", "&Enable Tracepoint"},
    {"actionBPDisableStopTP", 396, "Disable Tracepoint", nullptr, "tracepoint-disabled-16.png", false, "&Disable", "&Disable Tracepoint"},
    {"actionBPSetDialogTP", 397, "Set Tracepoint...", nullptr, "tracepoint-16-plus.png", false, "Set &Tracepoint...", "Set &Tracepoint..."},
    {"actionBPClearAllTP", 398, "Clear All Tracepoints", nullptr, "tracepoint_clearbroom.png", false, "&Clear All", "&Clear All Tracepoint"},
    {"actionBPEnableAll", 399, "Enable all", "Enable all Breakpoints", "breakpoint-18-Triple.png", false, "Enable all", "Enable all Breakpoints"},
    {"actionBPDisableAll", 400, "Disable all", "Disable all Breakpoints", "breakpoint-disabled-18-Triple.png", false, "Disable all", "Disable all Breakpoints"},
    {"actionBPSetVC", 401, "Set", "Set Vector Catch", "breakpoint-16.png", false, nullptr, nullptr},
    {"actionBPClearVC", 402, "Clear", "Clear Vector Catch", "breakpoint-clear-16.png", false, nullptr, nullptr},
    {"actionBPClearAllVC", 403, "Clear All", "Clear All Vector Catches", "broom.png", true, nullptr, nullptr},
    {"actionBPToggleViewVC", 404, "Vector Catches", "Toggle Vector Catch Pane", nullptr, false, nullptr, nullptr},
};
}  // namespace

// The set slot compares this with the current breakpoint's location, to tell the user when the
// breakpoint goes to another line than the selected one.
CSrcLoc LastSelectedSrcLoc;

// Works in three steps whose order matters: create the QActions with their object names, bind them
// to the command table, then connect the slots. Binding comes after the loop because it looks for
// QActions that already exist in this widget.
void CBreakpointWindow::_CreateActions() {
  for (int i = 0; i < BP_ACTION_COUNT; i++) {
    const _BP_ACTION_DEF& d = _actionDefs[i];
    QAction* a = new QAction(this);
    a->setObjectName(QLatin1String(d.name));
    a->setText(QLatin1String(d.text));
    // A null tip falls back to the form text. Row 399 has its own, so the action reads "Enable
    // all" while its tool tip reads "Enable all Breakpoints".
    const QString tip = QLatin1String(d.tip ? d.tip : d.text);
    a->setIconText(tip);
    a->setToolTip(tip);
    a->setStatusTip(tip);
    if (d.icon) a->setIcon(GUI_GetIcon(QLatin1String(d.icon)));
    // With the widget scope the shortcut works only while this window or one of its children has
    // the focus; with the window scope it works anywhere in the same top-level window.
    a->setShortcutContext(d.widgetScope ? Qt::WidgetWithChildrenShortcut : Qt::WindowShortcut);
    // Everything starts disabled, so no action can fire before UpdateActions has looked at a
    // selection.
    a->setEnabled(false);
    Actions[i] = a;
  }
  // Checkable because it mirrors the vector catch pane. UpdateActions later overwrites the initial
  // check mark with the splitter's real state.
  Actions[BP_ACT_TOGGLE_VIEW_VC]->setCheckable(true);
  Actions[BP_ACT_TOGGLE_VIEW_VC]->setChecked(true);
  CMD_BindActions(this);
  // A QAction's shortcut is live only for widgets it was added to, hence the bound actions are
  // added to the window itself. Commands without a bound action are passed over.
  for (int i = 0; i < BP_ACTION_COUNT; i++)
    if (QAction* bound = CMD_GetAction(_actionDefs[i].command)) addAction(bound);
  if (actionWinClear) addAction(actionWinClear);

  typedef void (CBreakpointWindow::*Slot)();
  // Must list the slots in the order of _actionDefs. Start and stop tracepoints share the slots
  // for clear, enable and disable, because those commands need just the location, not the kind of
  // tracepoint.
  const Slot handlers[BP_ACTION_COUNT] = {
      &CBreakpointWindow::OnActionSetTriggeredBP,        &CBreakpointWindow::OnActionClearTriggeredBP,
      &CBreakpointWindow::OnActionEnableTriggeredBP,     &CBreakpointWindow::OnActionDisableTriggeredBP,
      &CBreakpointWindow::OnActionEditDialogTriggeredBP, &CBreakpointWindow::OnActionSetDialogTriggeredBP,
      &CBreakpointWindow::OnActionClearAllTriggeredBP,   &CBreakpointWindow::OnActionSetTriggeredWP,
      &CBreakpointWindow::OnActionClearTriggeredWP,      &CBreakpointWindow::OnActionEnableTriggeredWP,
      &CBreakpointWindow::OnActionDisableTriggeredWP,    &CBreakpointWindow::OnActionEditDialogTriggeredWP,
      &CBreakpointWindow::OnActionSetDialogTriggeredWP,  &CBreakpointWindow::OnActionClearAllTriggeredWP,
      &CBreakpointWindow::OnActionSetStartTriggeredTP,   &CBreakpointWindow::OnActionClearTriggeredTP,
      &CBreakpointWindow::OnActionEnableTriggeredTP,     &CBreakpointWindow::OnActionDisableTriggeredTP,
      &CBreakpointWindow::OnActionSetStopTriggeredTP,    &CBreakpointWindow::OnActionClearTriggeredTP,
      &CBreakpointWindow::OnActionEnableTriggeredTP,     &CBreakpointWindow::OnActionDisableTriggeredTP,
      &CBreakpointWindow::OnActionSetDialogTriggeredTP,  &CBreakpointWindow::OnActionClearAllTriggeredTP,
      &CBreakpointWindow::OnActionEnableAllTriggeredBP,  &CBreakpointWindow::OnActionDisableAllTriggeredBP,
      &CBreakpointWindow::OnActionSetTriggeredVC,        &CBreakpointWindow::OnActionClearTriggeredVC,
      &CBreakpointWindow::OnActionClearAllTriggeredVC,   &CBreakpointWindow::OnActionToggleViewTriggeredVC,
  };
  for (int i = 0; i < BP_ACTION_COUNT; i++) connect(Actions[i], &QAction::triggered, this, handlers[i]);
}

// Switches between the short and the long wording. With the selection in this window the row for
// 375 reads "&Set"; with the selection from another window it reads "Set &Breakpoint", as the
// context no longer tells what is being set.
void CBreakpointWindow::SetActionTexts() {
  for (int i = 0; i < BP_ACTION_COUNT; i++) {
    const _BP_ACTION_DEF& d = _actionDefs[i];
    // The vector catch rows have no pair of texts and keep the one given at creation.
    if (!d.self) continue;
    if (QAction* a = CMD_GetAction(d.command)) a->setText(QLatin1String(SelectionFromSelf ? d.self : d.other));
  }
}

// Shows the action and enables its command.
void CBreakpointWindow::_Rule(int index, bool shown, bool enabled) {
  // Visibility and enabling are separate so that an action can stay in the menu greyed out: "Clear
  // All Breakpoints" is passed shown = true and enabled = false when there are no breakpoints.
  QAction* a = Actions[index];
  a->setVisible(shown);
  const I32 id = _actionDefs[index].command;
  // The command is switched along with the action, because the set and clear slots ask
  // CMD_IsEnabled and not the QAction. An id without a bound action is left alone.
  if (CMD_GetAction(id)) CMD_SetEnabled(id, enabled);
  a->setEnabled(enabled);
}

// Recomputes all states from the Current... members and the model. Call it after those have
// changed; it reads them as they are and does not refresh the selection itself.
void CBreakpointWindow::UpdateActions() {
  const CBreakpoint& b = CurrentBreakpoint;
  const bool bx = b.HasLocation();
  const U32 bs = b.State;
  // Shorthand for actions that vanish when they do not apply, so that shown and enabled are the
  // same condition.
  auto rule = [this](int i, bool on) { _Rule(i, on, on); };
  // Set and Clear exclude each other by state, and both are refused for a derived breakpoint.
  // Enable, Disable and Edit stay open to derived ones.
  rule(BP_ACT_SET, bx && !b.IsDerived && bs == BP_STATE_OFF);
  rule(BP_ACT_CLEAR, bx && !b.IsDerived && bs != BP_STATE_OFF);
  // A mixed state satisfies this rule and the next, so Enable and Disable are then both offered.
  rule(BP_ACT_ENABLE, bx && (bs == BP_STATE_DISABLED || bs == BP_STATE_MIXED));
  rule(BP_ACT_DISABLE, bx && (bs == BP_STATE_ON || bs == BP_STATE_MIXED));
  rule(BP_ACT_EDIT_DIALOG, bx && bs != BP_STATE_OFF);
  rule(BP_ACT_SET_DIALOG, true);
  _Rule(BP_ACT_CLEAR_ALL_BP, true, HasBreakpoints());

  const bool wx = CurrentWatchpoint.IsValid();
  const I32 ws = CurrentWatchpoint.State;
  rule(BP_ACT_SET_WP, wx && ws == BP_STATE_OFF);
  rule(BP_ACT_CLEAR_WP, wx && ws != BP_STATE_OFF);
  rule(BP_ACT_EDIT_DIALOG_WP, wx && ws != BP_STATE_OFF);
  rule(BP_ACT_ENABLE_WP, wx && ws == BP_STATE_DISABLED);
  rule(BP_ACT_DISABLE_WP, wx && ws == BP_STATE_ON);
  rule(BP_ACT_SET_DIALOG_WP, true);
  _Rule(BP_ACT_CLEAR_ALL_WP, true, HasWatchpoints());

  const bool tx = TP_IsValid(CurrentTracepoint);
  const U8 ts = CurrentTracepoint.State;
  const bool start = CurrentTracepoint.Op == TP_OP_START_TRACE;
  // Both Set variants are offered while the tracepoint is off. Once it is set, Op decides whether
  // the start or the stop versions of Clear and Enable appear, so the menu does not show them
  // twice.
  rule(BP_ACT_SET_START_TP, tx && ts == BP_STATE_OFF);
  rule(BP_ACT_SET_STOP_TP, tx && ts == BP_STATE_OFF);
  rule(BP_ACT_CLEAR_START_TP, tx && start && ts != BP_STATE_OFF);
  rule(BP_ACT_CLEAR_STOP_TP, tx && !start && ts != BP_STATE_OFF);
  rule(BP_ACT_ENABLE_START_TP, tx && start && ts == BP_STATE_DISABLED);
  rule(BP_ACT_ENABLE_STOP_TP, tx && !start && ts == BP_STATE_DISABLED);
  rule(BP_ACT_DISABLE_START_TP, tx && start && ts != BP_STATE_DISABLED);
  rule(BP_ACT_DISABLE_STOP_TP, tx && !start && ts != BP_STATE_DISABLED);
  rule(BP_ACT_SET_DIALOG_TP, true);
  _Rule(BP_ACT_CLEAR_ALL_TP, true, HasTracepoints());

  // A missing view is treated like a view without a current row: the index is invalid, and Set and
  // Clear for vector catches are both hidden.
  const QModelIndex vc = m_vcView ? m_vcView->currentIndex() : QModelIndex();
  // The row number is the bit number in the vector catch mask. With mask 5 (bits 0 and 2), row 2
  // gives 5 >> 2 = 1, so the bit is set and Clear is offered; row 1 gives 2, whose lowest bit is
  // 0, so Set is offered. The modulo keeps the shift below 32.
  const bool hasBit = vc.isValid() && ((BP_GetVectorCatchMask() >> (vc.row() % 32)) & 1u);
  Actions[BP_ACT_SET_VC]->setEnabled(vc.isValid() && !hasBit);
  Actions[BP_ACT_SET_VC]->setVisible(vc.isValid() && !hasBit);
  Actions[BP_ACT_CLEAR_VC]->setEnabled(vc.isValid() && hasBit);
  Actions[BP_ACT_CLEAR_VC]->setVisible(vc.isValid() && hasBit);
  Actions[BP_ACT_CLEAR_ALL_VC]->setEnabled(true);
  Actions[BP_ACT_TOGGLE_VIEW_VC]->setEnabled(true);
  // The pane counts as open when it is wider or higher than 2 pixels, the same test as in
  // OnActionToggleViewTriggeredVC. Keep the two alike, or the check mark and the toggle drift
  // apart. value(1, 0) yields 0 if there is no second pane.
  Actions[BP_ACT_TOGGLE_VIEW_VC]->setChecked(m_splitter && m_splitter->sizes().value(1, 0) > 2);

  bool anyOn = false, anyOff = false;
  // Derived breakpoints are left out, so they have no influence on Enable all and Disable all. A
  // mixed breakpoint counts on both sides.
  for (const CBreakpoint& bp : BP_FilterNonDerived(BreakpointsModel->GetBreakpoints())) {
    anyOn |= bp.State == BP_STATE_ON || bp.State == BP_STATE_MIXED;
    anyOff |= bp.State == BP_STATE_DISABLED || bp.State == BP_STATE_MIXED;
  }
  // The conditional picks which of the two flags is set. Any state other than disabled counts as
  // on, for watchpoints and for tracepoints in the next line.
  for (const CWatchpoint& w : BreakpointsModel->Watchpoints()) (w.State == BP_STATE_DISABLED ? anyOff : anyOn) = true;
  for (const TP& tp : BreakpointsModel->Tracepoints()) (tp.State == BP_STATE_DISABLED ? anyOff : anyOn) = true;
  rule(BP_ACT_ENABLE_ALL, anyOff);
  rule(BP_ACT_DISABLE_ALL, anyOn);
  // One key for both: it disables while anything is on, else enables.
  Actions[BP_ACT_DISABLE_ALL]->setShortcut(anyOn ? QKeySequence(CMD_GetShortcut(400)) : QKeySequence());
  // Each key sequence is given to one action and emptied on the other. If both held the same
  // sequence at once, Qt would treat the shortcut as ambiguous and trigger neither.
  Actions[BP_ACT_ENABLE_ALL]->setShortcut(anyOn ? QKeySequence() : QKeySequence(CMD_GetShortcut(399)));
  CModelViewWindow::UpdateActions();
}

// ---- Per-item slots ---------------------------------------------------------------------

static void _Run(I32 id, const QStringList& args) {
  CMD_VALUES values;
  for (const QString& a : args) values.append(a);
  CMD_SetArgsFromVariants(id, values);
  CMD_Trigger(id);
}

static QString _TpLocationText(const TP& tp) { return TP_GetPropertyText(tp, TP_KEY_LOCATION); }

void CBreakpointWindow::OnActionSetTriggeredBP() {
  // The guard uses the state that the last UpdateActions left behind, which covers the missing
  // location, the derived breakpoint and the one already set.
  if (!CMD_IsEnabled(BP_FIRST_COMMAND + BP_ACT_SET)) return;
  const CBreakpoint& b = CurrentBreakpoint;
  if (b.SrcLoc.IsValid()) {
    if (!LastSelectedSrcLoc.SameLine(b.SrcLoc))
      LOG_GuiInfo(QStringLiteral("Cannot set breakpoint on source location ") +
                  STR_QuoteString(LastSelectedSrcLoc.ToFileNameText()) +
                  QStringLiteral(". Setting breakpoint on next code line ") + STR_QuoteString(b.SrcLoc.ToFileNameText()) +
                  QStringLiteral(" instead."));
    _Run(CMD_BREAK_SET_ON_SRC, {b.GetLocationText()});
  } else if (b.Address != ~0ull) {
    // Without a source location the address is used, and all ones means there is no address. If
    // neither exists, no command is issued.
    _Run(CMD_BREAK_SET, {b.GetLocationText()});
  }
  // The current breakpoint follows the store, so that the same key clears
  // what it set, shown or not.
  RefreshSelection();
  // Must follow RefreshSelection, because the rules read CurrentBreakpoint. With the old state,
  // Set would stay enabled and Clear disabled.
  UpdateActions();
}

// Mirror of the set slot: the source form of the command wins when a source location exists,
// otherwise the address form is used.
void CBreakpointWindow::OnActionClearTriggeredBP() {
  if (!CMD_IsEnabled(BP_FIRST_COMMAND + BP_ACT_CLEAR)) return;
  const CBreakpoint& b = CurrentBreakpoint;
  if (b.SrcLoc.IsValid()) _Run(CMD_BREAK_CLEAR_ON_SRC, {b.GetLocationText()});
  else if (b.Address != ~0ull) _Run(CMD_BREAK_CLEAR, {b.GetLocationText()});
  RefreshSelection();
  UpdateActions();
}

// The location text is the whole argument; the enabled state itself is changed by the command, and
// RefreshSelection brings it back into CurrentBreakpoint.
void CBreakpointWindow::OnActionEnableTriggeredBP() {
  const CBreakpoint& b = CurrentBreakpoint;
  if (b.SrcLoc.IsValid()) _Run(CMD_BREAK_ENABLE_ON_SRC, {b.GetLocationText()});
  else if (b.Address != ~0ull) _Run(CMD_BREAK_ENABLE, {b.GetLocationText()});
  RefreshSelection();
  UpdateActions();
}

void CBreakpointWindow::OnActionDisableTriggeredBP() {
  const CBreakpoint& b = CurrentBreakpoint;
  if (b.SrcLoc.IsValid()) _Run(CMD_BREAK_DISABLE_ON_SRC, {b.GetLocationText()});
  else if (b.Address != ~0ull) _Run(CMD_BREAK_DISABLE, {b.GetLocationText()});
  RefreshSelection();
  UpdateActions();
}

void CBreakpointWindow::OnActionEnableAllTriggeredBP() {
  CMD_Execute(CMD_BREAK_ENABLE_ALL);
  UpdateActions();
}

void CBreakpointWindow::OnActionDisableAllTriggeredBP() {
  CMD_Execute(CMD_BREAK_DISABLE_ALL);
  UpdateActions();
}

void CBreakpointWindow::OnActionClearAllTriggeredBP() {
  CMD_Execute(CMD_BREAK_CLEAR_ALL);
  UpdateActions();
}

void CBreakpointWindow::OnActionClearAllTriggeredWP() {
  CMD_Execute(CMD_BREAK_CLEAR_ALL_ON_DATA);
  UpdateActions();
}

void CBreakpointWindow::OnActionClearAllTriggeredTP() {
  if (TP_IsValid(CurrentTracepoint)) CMD_Execute(CMD_TRACE_CLEAR_ALL_POINTS);
}

// Chooses between two commands for the same watchpoint. A watchpoint with a symbol name goes to
// the symbol command, one with an empty name to the data command; both receive the same argument
// list. An invalid watchpoint does nothing.
static void _RunOnWatchpoint(const CWatchpoint& w, I32 onData, I32 onSymbol) {
  if (!w.IsValid()) return;
  const I32 id = w.SymbolName[0] ? onSymbol : onData;
  CMD_SetArgs(id, w.ToArgList());
  CMD_Trigger(id);
}

void CBreakpointWindow::OnActionClearTriggeredWP() {
  _RunOnWatchpoint(CurrentWatchpoint, CMD_BREAK_CLEAR_ON_DATA, CMD_BREAK_CLEAR_ON_SYMBOL);
}
void CBreakpointWindow::OnActionEnableTriggeredWP() {
  _RunOnWatchpoint(CurrentWatchpoint, CMD_BREAK_ENABLE_ON_DATA, CMD_BREAK_ENABLE_ON_SYMBOL);
}
void CBreakpointWindow::OnActionDisableTriggeredWP() {
  _RunOnWatchpoint(CurrentWatchpoint, CMD_BREAK_DISABLE_ON_DATA, CMD_BREAK_DISABLE_ON_SYMBOL);
}

// The kind of tracepoint travels as the name of its constant in the first argument, with the
// location second. The stop slot differs only in that name.
void CBreakpointWindow::OnActionSetStartTriggeredTP() {
  if (TP_IsValid(CurrentTracepoint))
    _Run(CMD_TRACE_SET_POINT, {QStringLiteral("TP_OP_START_TRACE"), _TpLocationText(CurrentTracepoint)});
}
void CBreakpointWindow::OnActionSetStopTriggeredTP() {
  if (TP_IsValid(CurrentTracepoint))
    _Run(CMD_TRACE_SET_POINT, {QStringLiteral("TP_OP_STOP_TRACE"), _TpLocationText(CurrentTracepoint)});
}
void CBreakpointWindow::OnActionClearTriggeredTP() {
  if (TP_IsValid(CurrentTracepoint)) _Run(CMD_TRACE_CLEAR_POINT, {_TpLocationText(CurrentTracepoint)});
}
void CBreakpointWindow::OnActionEnableTriggeredTP() {
  if (TP_IsValid(CurrentTracepoint)) _Run(CMD_TRACE_ENABLE_POINT, {_TpLocationText(CurrentTracepoint)});
}
void CBreakpointWindow::OnActionDisableTriggeredTP() {
  if (TP_IsValid(CurrentTracepoint)) _Run(CMD_TRACE_DISABLE_POINT, {_TpLocationText(CurrentTracepoint)});
}

// ---- Vector catches ------------------------------------------------------------------------

void CBreakpointWindow::OnActionSetTriggeredVC() {
  const int row = m_vcView->currentIndex().row();
  // An invalid index has row -1, so this check covers the case without a current row and keeps a
  // negative number out of the shift.
  if (row < 0) return;
  // The command takes the complete mask, not a single bit, so the new bit is merged into the
  // current mask. Mask 5 and row 3 give 5 | 8 = 13, sent as the decimal text "13".
  CMD_Execute(CMD_BREAK_SET_VECTOR_CATCH, {QString::number(BP_GetVectorCatchMask() | (1u << (row % 32)))});
}

void CBreakpointWindow::OnActionClearTriggeredVC() {
  const int row = m_vcView->currentIndex().row();
  if (row < 0) return;
  // Removes the row's bit and leaves the others: mask 13 and row 3 give 13 & ~8 = 5.
  CMD_Execute(CMD_BREAK_SET_VECTOR_CATCH, {QString::number(BP_GetVectorCatchMask() & ~(1u << (row % 32)))});
}

void CBreakpointWindow::OnActionClearAllTriggeredVC() {
  // Clearing everything is sent as mask 0, and only when the confirmation returns 1; any other
  // answer leaves the mask untouched.
  if (CMessageBox::ConfirmClear(Actions[BP_ACT_CLEAR_ALL_VC]) == 1)
    CMD_Execute(CMD_BREAK_SET_VECTOR_CATCH, {QStringLiteral("0")});
}

void CBreakpointWindow::OnActionToggleViewTriggeredVC() {
  // Decides by the real splitter sizes and not by the action's check mark, which Qt has already
  // flipped when the slot runs and which the user can outdate by dragging the handle.
  if (m_splitter->sizes().value(1, 0) > 2) {
    m_splitter->setSizes({100, 0});
  } else {
    // QSplitter treats the numbers as weights, so 50 and 50 mean equal halves of the space at
    // hand, not 50 pixels each.
    m_splitter->setSizes({50, 50});
    // Gives a freshly opened pane a current row, the one at the top of the view, because Set and
    // Clear need one. An existing choice is kept.
    if (!m_vcView->currentIndex().isValid()) m_vcView->setCurrentIndex(m_vcView->indexAt(QPoint(0, 0)));
  }
}

// ---- Menus ---------------------------------------------------------------------------------

QList<QAction*> CBreakpointWindow::GetWindowActions() {
  QList<QAction*> list;
  QAction* sep1 = new QAction(this);
  sep1->setSeparator(true);
  list << sep1;
  if (actionToggleFilterBar) list << actionToggleFilterBar;
  list << Actions[BP_ACT_TOGGLE_VIEW_VC];
  QAction* sep2 = new QAction(this);
  sep2->setSeparator(true);
  list << sep2;
  if (actionWinExport) list << actionWinExport;
  return list;
}

void CBreakpointWindow::OnContextMenuRequested(QPoint point) {
  if (!m_bpView->hasFocus()) return;
  // This flag must be set before SetActionTexts, which reads it to choose the short wording for a
  // menu opened inside the window itself.
  SelectionFromSelf = true;
  SetActionTexts();
  UpdateActions();
  QMenu* menu = new QMenu(this);
  if (m_bpView->currentIndex().isValid()) {
    // The whole set is added whatever kind of row is selected. UpdateActions has hidden what does
    // not apply, so a disabled breakpoint shows Enable but not Disable.
    for (int i : {BP_ACT_SET, BP_ACT_CLEAR, BP_ACT_ENABLE, BP_ACT_DISABLE, BP_ACT_EDIT_DIALOG, BP_ACT_CLEAR_WP,
                  BP_ACT_ENABLE_WP, BP_ACT_DISABLE_WP, BP_ACT_EDIT_DIALOG_WP, BP_ACT_SET_START_TP,
                  BP_ACT_CLEAR_START_TP, BP_ACT_ENABLE_START_TP, BP_ACT_DISABLE_START_TP, BP_ACT_SET_STOP_TP,
                  BP_ACT_CLEAR_STOP_TP, BP_ACT_ENABLE_STOP_TP, BP_ACT_DISABLE_STOP_TP})
      menu->addAction(Actions[i]);
    AddSeparatorIfNotEmpty(menu, QString());
    if (QAction* a = CMD_GetAction(CMD_SHOW_SOURCE)) menu->addAction(a);
    if (QAction* a = CMD_GetAction(CMD_SHOW_DISASSEMBLY)) menu->addAction(a);
  }
  AddSeparatorIfNotEmpty(menu, QString());
  for (int i : {BP_ACT_SET_DIALOG, BP_ACT_SET_DIALOG_WP, BP_ACT_SET_DIALOG_TP, BP_ACT_ENABLE_ALL, BP_ACT_DISABLE_ALL})
    menu->addAction(Actions[i]);
  if (actionWinClear) menu->addAction(actionWinClear);
  AddWindowActionsToMenu(menu);
  // QMenu::isEmpty is true when no action is visible, so a menu holding nothing but hidden actions
  // is not opened.
  if (!menu->isEmpty()) CPopupMenu::Exec(menu, m_bpView->viewport()->mapToGlobal(point));
  // Adding a QAction to a menu does not hand over ownership, so deleting the menu leaves the
  // shared actions alive for the next one.
  delete menu;
}

// Finds the part of the window under the point and forwards the point in that part's own
// coordinates. With a header whose corner is at (0, 20), the point (15, 28) is passed on as (15,
// 8). A point outside all three areas opens nothing.
void CBreakpointWindow::ShowContextMenu(QPoint point) {
  // No menu while a cell is being edited.
  if (m_bpView->editing) return;
  const QRect header = GetHeaderRect();
  if (header.contains(point)) {
    OnHeaderContextMenuRequested(point - header.topLeft());
    return;
  }
  if (filterHeaderVectorCatch->isVisible()) {
    QWidget* frame = filterHeaderVectorCatch->frameTableHeader;
    // The frame sits deeper in the widget tree, so its corner is first mapped into this window;
    // only then can its rectangle be compared with the point.
    const QRect vcHeader(frame->mapTo(this, QPoint(0, 0)), frame->size());
    if (vcHeader.contains(point)) {
      OnHeaderContextMenuVectorCatchRequested(point - vcHeader.topLeft());
      return;
    }
  }
  const QRect viewport = GetViewportRect();
  if (viewport.contains(point)) OnContextMenuRequested(point - viewport.topLeft());
}

void CBreakpointWindow::OnHeaderContextMenuVectorCatchRequested(const QPoint& point) {
  UpdateActions();
  QMenu* menu = new QMenu(this);
  menu->addAction(Actions[BP_ACT_CLEAR_ALL_VC]);
  AddWindowActionsToMenu(menu);
  CPopupMenu::Exec(menu, filterHeaderVectorCatch->frameTableHeader->mapToGlobal(point));
  delete menu;
}

void CBreakpointWindow::OnContextMenuVectorCatchRequested(const QPoint& point) {
  UpdateActions();
  QMenu* menu = new QMenu(this);
  // Set and Clear concern one row and need a current one. Clear All acts on the whole mask and is
  // offered in either case.
  if (m_vcView->currentIndex().isValid()) {
    menu->addAction(Actions[BP_ACT_SET_VC]);
    menu->addAction(Actions[BP_ACT_CLEAR_VC]);
  }
  menu->addAction(Actions[BP_ACT_CLEAR_ALL_VC]);
  AddWindowActionsToMenu(menu);
  if (!menu->isEmpty()) CPopupMenu::Exec(menu, m_vcView->viewport()->mapToGlobal(point));
  delete menu;
}
