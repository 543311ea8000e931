// dasmnav.cpp: CDisassemblyWindow: cursor and selection, keys, mouse, wheel
// and scroll bars, side-bar clicks, context menus, go to, follow branch,
// history, following the PC, stepping by instruction, and the support
// plug-ins.
#include "ui/windows/code/dasmwindow.h"

#include <QAction>
#include <QFrame>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "proginfo/proginfo.h"
#include "core/corehost.h"
#include "core/coremodule.h"
#include "core/instcache.h"
#include "core/instwalk.h"
#include "device/devevt.h"
#include "device/device.h"
#include "foundation/app/appvars.h"
#include "foundation/app/cmdids.h"
#include "foundation/files/vxfile.h"
#include "foundation/text/numformat.h"
#include "script/scrhost.h"
#include "ui/widgets/helpers.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/inputdialog.h"
#include "ui/widgets/input.h"
#include "ui/windows/code/code_hooks.h"
#include "ui/windows/code/dasmcore.h"
#include "ui/windows/code/sidebar.h"

// Turns user input and target events into cursor moves, view moves and commands. Keys and mouse
// give a column and line, which SetCursorTextPos limits and stores; ScrollToCursor or
// EnsureLineVisible then moves topLine. Jumps outside the loaded lines go through GotoAddress,
// which rebuilds the block, so line numbers must be looked up again after it. Breakpoint, set-PC
// and show-source actions are sent on as commands. The history is a list of top and cursor address
// pairs, and historyPos equals its size while the user is not stepping through it.
QString (*CDisassemblyWindow::InputLocationHook)(const QString& proposal) = nullptr;

QString CDisassemblyWindow::FormatCommandAddr(U64 addr) const {
  return STR_FormatHexGrouped(addr, DASM_AddrDigits(), true, false, false);
}

// Tries the stored record first and analyses the instruction only if there is none. A length of 0
// counts as failure both times, so on success callers can add Length to the address to reach the
// next instruction.
bool CDisassemblyWindow::AnalyzeAt(U64 addr, INST_INFO* info) const {
  if (Core::StoreLookup(info, addr) > 0 && info->Length != 0) return true;
  *info = INST_INFO{};
  return Core::AnalyzeInst(Core::GetMachineAt(addr), addr, info) >= 0 && info->Length != 0;
}

// --- cursor ----------------------------------------------------------------------------------------------

U64 CDisassemblyWindow::GetCursorAddr() const {
  // Without a cursor line the PC stands in, so commands that use the cursor act on the halted
  // instruction after Update has removed the cursor.
  return cursor.y() >= 0 ? GetLineAddr(cursor.y()) : DASM_DevicePC();
}

CSrcLoc CDisassemblyWindow::GetCursorSrcLoc() const {
  if (cursor.y() >= 0) return cursor.y() < block.lines.size() ? block.lines[cursor.y()].srcLoc : CSrcLoc();
  return ELF_GetSrcLocAtAddr(DASM_DevicePC());
}

// Limits the position to the text and stores it. With keepAnchor the selection grows from the old
// anchor; without it the anchor follows and the selection is gone. The position (-1, -1) passes
// unchanged and means no cursor.
void CDisassemblyWindow::SetCursorTextPos(QPoint pos, bool keepAnchor, bool useRememberedColumn) {
  // The old line is marked here and the new one after the move, as both need redrawing.
  MarkLineDirty(cursor.y());
  // Vertical moves aim for the remembered column: from column 30 through a line of 10 characters
  // the cursor stands at 10, then returns to 30 on a longer line.
  int column = useRememberedColumn ? rememberedColumn : pos.x();
  QPoint next(-1, -1);
  if (!(column == -1 && pos.y() == -1)) {
    column = qMax(0, column);
    if (blockMode) {
      // A block selection may reach past the end of a line, up to the widest text: 800 pixels at 8
      // per character allow column 100.
      if (charWidth > 0) column = qMin(column, widestText / charWidth);
    } else {
      // Callers pass 2147483647 for the end of a line and rely on this limit.
      column = qMin(column, int(GetLineString(pos.y()).length()));
    }
    next = QPoint(column, pos.y());
  }
  cursor = next;
  MarkLineDirty(cursor.y());
  // Remembers the column after limiting, so a move to the line end stores the real length.
  if (!useRememberedColumn) rememberedColumn = cursor.x();
  if (!keepAnchor) {
    anchor = cursor;
    // The mode is chosen when a new selection starts; extending the selection from here does not
    // change it.
    blockMode = QApplication::queryKeyboardModifiers() & Qt::AltModifier;
  }
  // Only with the focus does a cursor move announce the selected instruction and source line.
  // Otherwise the lines are just completed and redrawn.
  if (HasFocus()) {
    Activate();
  } else {
    StartWorkTimer();
    canvasWidget->update();
  }
  UpdateActions();
}

void CDisassemblyWindow::Activate() {
  // The source window gives up the active state before this one takes it.
  CODE_SetSourceWindowActive(false);
  SetActive(true);
  canvasWidget->setFocus();
  // Asked again after SetActive, so the signals go out only if the window really became active.
  if (IsActive()) {
    emit InstSelected(GetCursorAddr());
    const CSrcLoc loc = GetCursorSrcLoc();
    if (loc.IsValid()) emit SrcLocSelected(loc, 0);
  }
  StartWorkTimer();
  canvasWidget->update();
}

void CDisassemblyWindow::ScrollToCursor() {
  if (lineHeight <= 0 || charWidth <= 0) return;
  const int rows = GetVisibleRowCount();
  if (cursor.y() - topLine < 0) {
    topLine = cursor.y();
    RefreshView();
  } else if (cursor.y() - topLine >= rows - 2) {
    topLine = cursor.y() - rows + 2;
    RefreshView();
  }
  const int s = scrollBarH->value();
  const int w = canvasWidget->width();
  // Leaves two columns free to the left of the cursor. For column 11 at 8 pixels each, a bar at 80
  // moves back to 72.
  if (cursor.x() - 2 < s / charWidth) scrollBarH->setValue(charWidth * (cursor.x() - 2));
  else if (charWidth * (cursor.x() + 1) >= s + w) scrollBarH->setValue((cursor.x() - w / charWidth + 1) * charWidth);
}

QPoint CDisassemblyWindow::PointToTextPos(QPoint pos) const {
  if (lineHeight < 1 || charWidth < 1) return QPoint(-1, -1);
  const int s = scrollBarH->value();
  // Half a character is added so that a click goes to the nearest gap between characters: at width
  // 8, x = 11 gives column 1 and x = 13 gives column 2.
  return QPoint((pos.x() + charWidth / 2 + s) / charWidth, topLine + pos.y() / lineHeight);
}

// --- mouse ---------------------------------------------------------------------------------------------

void CDisassemblyWindow::OnEditorClicked(QPoint pos, int button) {
  // A click with another button keeps an existing selection, so that the context menu can act on
  // it.
  if (button != Qt::LeftButton && HasSelection()) return;
  SetCursorTextPos(PointToTextPos(pos), QApplication::keyboardModifiers() & Qt::ShiftModifier, false);
}

void CDisassemblyWindow::OnEditorMouseMoved(QPoint pos, Qt::MouseButtons buttons) {
  if (lineHeight > 0) {
    const int line = topLine + pos.y() / lineHeight;
    const QString text = INSTWALK_GetCachedText(GetLineAddr(line));
    const int s = scrollBarH->value();
    // A line without cached text hides the tool tip. The x position includes the scroll offset,
    // because columns are counted from the start of the text.
    if (text.isEmpty() || !ShowToolTipAt(QPoint(pos.x() + s, pos.y()), charWidth, charWidth,
                                         APPVAR_Get(PREF_SHOW_ENCODINGS_ASM) != 0, true, text))
      ShowToolTipOrHide(QPoint(-1, -1), 0, 0, false, false, QString());
  }
  // Dragging keeps the anchor, which the button press has set.
  if (buttons & Qt::LeftButton) SetCursorTextPos(PointToTextPos(pos), true, false);
}

void CDisassemblyWindow::OnEditorDoubleClicked(QPoint pos, int) {
  if (lineHeight <= 0) return;
  const int line = topLine + pos.y() / lineHeight;
  // A label or source line opens the location stored with the cursor's line, so the cursor must
  // already be on the clicked line. An instruction goes by its address.
  if (IsExtraLine(line)) {
    CMD_Execute(CMD_SHOW_SOURCE, {GetCursorSrcLoc().ToNumberText()});
  } else {
    const U64 a = GetLineAddr(line);
    if (a != ~0ull) CMD_Execute(CMD_SHOW_SOURCE, {STR_FormatHexGrouped(a, 0, true, false, false)});
  }
}

// --- keys ------------------------------------------------------------------------------------------------

bool CDisassemblyWindow::OnKeyPressed(QKeyEvent* event) {
  const Qt::KeyboardModifiers mods = event->modifiers();
  if (block.lines.isEmpty()) return false;
  if (mods & Qt::AltModifier) blockMode = true;
  // Arrow and page keys need a line to start from, so a missing cursor is first put on the line of
  // the PC.
  if (cursor.y() < 0) SetCursorTextPos(QPoint(0, GetLineOfAddr(DASM_DevicePC())), false, false);
  // Shows the cursor and restarts its blinking, so that it stays visible while keys move it.
  cursorShown = true;
  cursorBlinkTimer->start();
  bool handled = true;
  switch (event->key()) {
    case Qt::Key_Space: handled = OnSpaceBarPressed(event); break;
    case Qt::Key_A:
      if (mods & Qt::ControlModifier) SelectAll();
      break;
    case Qt::Key_Backspace: OnActionGoBackTriggered(); break;
    case Qt::Key_Return:
    case Qt::Key_Enter: event->accept(); break;
    case Qt::Key_Home:
    case Qt::Key_End: handled = OnHomeEndKeyPressed(event); break;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down: handled = OnArrowKeyPressed(event); break;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: handled = OnPageKeyPressed(event); break;
    default: handled = false; break;
  }
  if (handled) UpdateActions();
  return handled;
}

bool CDisassemblyWindow::OnSpaceBarPressed(QKeyEvent*) {
  const U64 a = GetLineAddr(cursor.y());
  CMD_Execute(CMD_SHOW_SOURCE, {STR_FormatHexGrouped(a, 0, true, false, false)});
  return true;
}

bool CDisassemblyWindow::OnHomeEndKeyPressed(QKeyEvent* event) {
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  // Ctrl goes to the ends of the loaded lines, not of the program.
  if (event->key() == Qt::Key_Home) SetCursorTextPos(ctrl ? QPoint(0, 0) : QPoint(0, cursor.y()), shift, false);
  else SetCursorTextPos(ctrl ? QPoint(0, int(block.lines.size()) - 1) : QPoint(2147483647, cursor.y()), shift, false);
  ScrollToCursor();
  return true;
}

// With Ctrl the arrows scroll the view through the bars and leave the cursor where it is. Without
// it they move the cursor, and ScrollToCursor brings the view along.
bool CDisassemblyWindow::OnArrowKeyPressed(QKeyEvent* event) {
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  const int col = cursor.x(), line = cursor.y();
  switch (event->key()) {
    case Qt::Key_Left:
      if (ctrl) {
        scrollBarH->triggerAction(QAbstractSlider::SliderSingleStepSub);
        return true;
      }
      // At column 0 the cursor goes on to the end of the previous line. In block mode it stays on
      // its line, and SetCursorTextPos limits the column to 0.
      if (col > 0 || blockMode) SetCursorTextPos(QPoint(col - 1, line), shift, false);
      else if (line > 0) SetCursorTextPos(QPoint(2147483647, line - 1), shift, false);
      break;
    case Qt::Key_Right:
      if (ctrl) {
        scrollBarH->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        return true;
      }
      // In block mode the column may pass the end of the text; otherwise the cursor goes on to the
      // start of the next line, if there is one.
      if (col < GetLineString(line).length() || blockMode) SetCursorTextPos(QPoint(col + 1, line), shift, false);
      else if (line + 1 < block.lines.size()) SetCursorTextPos(QPoint(0, line + 1), shift, false);
      break;
    case Qt::Key_Up:
      if (ctrl) {
        scrollBar->triggerAction(QAbstractSlider::SliderSingleStepSub);
        return true;
      }
      SetCursorTextPos(QPoint(col, line - 1), shift, true);
      break;
    case Qt::Key_Down:
      if (ctrl) {
        scrollBar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        return true;
      }
      if (line + 1 < block.lines.size()) SetCursorTextPos(QPoint(col, line + 1), shift, true);
      break;
    default: return false;
  }
  ScrollToCursor();
  return true;
}

bool CDisassemblyWindow::OnPageKeyPressed(QKeyEvent* event) {
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  const int rows = GetVisibleRowCount();
  const bool up = event->key() == Qt::Key_PageUp;
  if (ctrl) {
    // Ctrl moves the cursor within the view, to the first or last whole row, and does not scroll.
    SetCursorTextPos(QPoint(cursor.x(), up ? topLine : topLine + rows - 2), shift, false);
    return true;
  }
  // May leave the block at either end. The work timer then loads the missing lines or pulls the
  // view back.
  topLine += up ? -rows : rows;
  RefreshView();
  // A line below the block stays where the block ends until it has grown.
  const int line = up ? cursor.y() - rows : qMin(cursor.y() + rows, int(block.lines.size()) + rows);
  SetCursorTextPos(QPoint(cursor.x(), line), shift, true);
  ScrollToCursor();
  return true;
}

void CDisassemblyWindow::OnReturnKeyPressed(QKeyEvent* event) { event->accept(); }

// --- wheel and scroll bars -------------------------------------------------------------------------

void CDisassemblyWindow::OnMouseWheelScrolled(QWheelEvent* event) {
  // Only a purely horizontal movement goes to the horizontal bar; a diagonal one scrolls
  // vertically.
  const QPoint delta = event->angleDelta();
  if (delta.x() != 0 && delta.y() == 0) {
    QApplication::sendEvent(scrollBarH, event);
    Repaint();
  } else {
    QApplication::sendEvent(scrollBar, event);
    // Sets the bar back to topLine, which may have gone further than the bar's own range allows.
    UpdateVertScrollBar();
  }
}

// Steps change topLine directly instead of taking the bar's value, because the range covers only
// the loaded lines. A step up at 0 gives topLine -1, and that is what makes the work timer load
// earlier lines.
void CDisassemblyWindow::OnVertScrollbarActionTriggered(int action) {
  switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: topLine += 1; break;
    case QAbstractSlider::SliderSingleStepSub: topLine -= 1; break;
    case QAbstractSlider::SliderPageStepAdd: topLine += scrollBar->pageStep(); break;
    case QAbstractSlider::SliderPageStepSub: topLine -= scrollBar->pageStep(); break;
    case QAbstractSlider::SliderToMinimum: topLine = scrollBar->minimum(); break;
    case QAbstractSlider::SliderToMaximum: topLine = scrollBar->maximum(); break;
    // While an action is being reported, Qt has the new place in sliderPosition(); value() is
    // still the old one.
    case QAbstractSlider::SliderMove: topLine = scrollBar->sliderPosition(); break;
    default: break;
  }
  RefreshView();
}

void CDisassemblyWindow::OnHorizScrollbarActionTriggered(int) {
  StartWorkTimer();
  canvasWidget->update();
}

// --- side bar ------------------------------------------------------------------------------------------

void CDisassemblyWindow::OnSidebarClicked(int row, int button) {
  const U64 a = GetLineAddr(topLine + row);
  if (a == ~0ull) return;
  // Either button selects the instruction, but a right click ends there and leaves the breakpoint
  // alone for the menu.
  emit InstSelected(a);
  if (button == Qt::RightButton) return;
  const DASM_BP_MARK m = DASM_GetBreakpointMark(a);
  int id;
  // An existing derived mark is switched between enabled and disabled, whereas another one is
  // cleared. Where the state is off, both kinds set a breakpoint.
  if (m.derived) id = m.bpState == BP_STATE_OFF ? CMD_BP_SET : (m.bpState == BP_STATE_ON ? CMD_BP_DISABLE : CMD_BP_ENABLE);
  else id = m.bpState == BP_STATE_OFF ? CMD_BP_SET : CMD_BP_CLEAR;
  CMD_Execute(id, {FormatCommandAddr(a)});
}

// --- go to, follow branch, history ---------------------------------------------------------------

QString CDisassemblyWindow::InputLocation() {
  // Offers the selected text, or else the last input. If the hook is set, it answers in place of
  // the dialog.
  const QString proposal = HasSelection() ? GetSelectedText() : lastInputText;
  if (InputLocationHook) return InputLocationHook(proposal);
  CInputDialog* dialog = new CInputDialog(this);
  CInputDialog::SetTitleFromActionText(dialog, actionAsmGotoAddr->text());
  dialog->setWindowIcon(actionAsmGotoAddr->icon());
  dialog->groupBox->setTitle("Disassembly Location:");
  dialog->textEdit->setPlainText(
      "Address: \t\t e.g.  0x80000000\nFunction:\t\t e.g.  main\nLabel:   \t\t e.g.  $vectors\nRegister:\t\t e.g.  LR");
  dialog->textEdit->setReadOnly(true);
  dialog->frameTextEdit->show();
  dialog->lineEdit->setText(proposal);
  const QString text = dialog->GetText();
  delete dialog;
  return text;
}

void CDisassemblyWindow::OnActionGotoAddrTriggered() {
  const QString text = InputLocation();
  // Empty input ends the command as aborted and keeps the last input for the next proposal.
  if (text.isEmpty()) {
    CMD_Abort(CMD_ASM_GOTO_ADDR);
    return;
  }
  lastInputText = text;
  // The text is passed on as typed; turning a function, label or register into an address is left
  // to the command.
  CMD_Execute(CMD_SHOW_DISASSEMBLY, {text});
}

void CDisassemblyWindow::OnActionShowPCTriggered() { CMD_Trigger(CMD_SHOW_PC); }

void CDisassemblyWindow::OnActionShowTargetAddrTriggered() {
  INST_INFO info{};
  const U64 a = GetLineAddr(cursor.y());
  // Works only for an instruction whose target is encoded directly. A line without an address or a
  // failed analysis leaves the view as it is.
  if (a == ~0ull || !AnalyzeAt(a, &info) || !(info.Flags & INST_FLAG_DIRECT) || IsEmpty()) return;
  const U64 t = info.Target;
  // Set here as well as in GotoAddress, because a target that is already loaded does not go
  // through GotoAddress.
  Core::DataSplitAddr = t;
  const int line = GetLineOfAddr(t);
  if (line >= 0) {
    // Must come before the view moves, since the entry holds the current top and cursor addresses.
    PushHistory();
    EnsureLineVisible(line);
    SetCursorTextPos(QPoint(0, line), false, false);
  } else {
    GotoAddress(t, true, true);
    // The rebuild has renumbered the lines, so the target is looked up again.
    SetCursorTextPos(QPoint(0, GetLineOfAddr(t)), false, false);
    EnsureLineVisible(GetLineOfAddr(t));
  }
}

// Records the current place, unless it equals the last entry. In the middle of the history it adds
// nothing but cuts off the entries after historyPos: with 5 entries and position 2, entries 3 and
// 4 go and the position becomes 3. The result is true in that case too.
bool CDisassemblyWindow::PushHistory() {
  const QPair<U64, U64> current(GetLineAddr(topLine), GetCursorAddr());
  bool pushed = true;
  if (historyPos < history.size()) {
    history.erase(history.begin() + historyPos + 1, history.end());
    historyPos = int(history.size());
  } else if (!history.isEmpty() && history.last() == current) {
    pushed = false;
  } else {
    history.append(current);
    historyPos = int(history.size());
  }
  UpdateActions();
  return pushed;
}

// Needs a valid index. Nothing is pushed, as that would cut the history while it is being walked.
void CDisassemblyWindow::GotoHistoryEntry(int pos) {
  GotoAddress(history[pos].first, false, false);
  // GotoAddress has put the cursor on the top address, so the entry's own cursor address is set
  // afterwards.
  SetCursorTextPos(QPoint(0, GetLineOfAddr(AlignAddress(history[pos].second, false))), false, false);
}

void CDisassemblyWindow::OnActionGoBackTriggered() {
  if (history.isEmpty()) return;
  int p = historyPos;
  // When leaving the newest place, that place is stored first so that Forward can return to it.
  // With A and B stored and the view at C, the list becomes A, B, C and the step goes to B.
  if (p >= history.size() && PushHistory()) p = int(history.size()) - 1;
  historyPos = p - 1;
  // Already at the oldest entry: the view stays and the position remains valid.
  if (historyPos < 0) {
    historyPos = 0;
    return;
  }
  GotoHistoryEntry(historyPos);
}

void CDisassemblyWindow::OnActionGoForwardTriggered() {
  if (history.isEmpty()) return;
  ++historyPos;
  // Past the last entry the position stops at the size, which means that no walk is under way.
  if (historyPos < history.size()) GotoHistoryEntry(historyPos);
  else historyPos = int(history.size());
  UpdateActions();
}

void CDisassemblyWindow::OnActionSetNextPCTriggered() {
  CMD_Execute(CMD_DEBUG_SET_NEXT_PC, {FormatCommandAddr(GetLineAddr(cursor.y()))});
}

void CDisassemblyWindow::OnActionRunToCursorTriggered() {
  CMD_Execute(CMD_DEBUG_RUN_TO, {FormatCommandAddr(GetLineAddr(cursor.y()))});
}

void CDisassemblyWindow::ShowLocation(U64 addr) {
  // Without lines it goes on only if the core plug-in is initialized.
  if (IsEmpty() && !COREHOST_IsPluginInitialized()) return;
  const U64 a = AlignAddress(addr, true);
  Core::DataSplitAddr = a;
  GotoAddress(a, true, true);
  // Valid only after GotoAddress, which has replaced the lines.
  const int line = GetLineOfAddr(a);
  SetCursorTextPos(QPoint(0, line), false, false);
  EnsureLineVisible(line);
}

void CDisassemblyWindow::ShowPC() {
  if (IsEmpty()) return;
  const U64 pc = DASM_DevicePC();
  Core::DataSplitAddr = pc;
  const int line = GetLineOfAddr(pc);
  // Rebuilds only if the PC is not among the loaded lines. Both paths add a history entry, so Go
  // Back returns to the place before.
  if (line < 0) {
    GotoAddress(pc, true, true);
    const int now = GetLineOfAddr(pc);
    SetCursorTextPos(QPoint(0, now), false, false);
    EnsureLineVisible(now);
  } else {
    PushHistory();
    EnsureLineVisible(line);
    SetCursorTextPos(QPoint(0, line), false, false);
  }
}

// --- following the PC ----------------------------------------------------------------------------

void CDisassemblyWindow::Update(U64 pc, U8) {
  if (!IsVisible() || !IsEnabled()) return;
  // Comes first because a changed configuration clears the lines; the empty block then leads to a
  // new arrangement below.
  CheckDasmConfig();
  const CDevice* d = CDevice::Instance();
  // Ignores a PC that is no longer the device's own, and a connected target that is running.
  if (pc == ~0ull || DASM_DevicePC() != pc || (d && d->IsConnected() && !d->IsHalted())) return;
  // Set by a write during the run. The lines may be out of date, so they are built again before
  // the PC is looked for.
  if (rebuildAtHalt) {
    rebuildAtHalt = false;
    Rebuild();
  }
  const U64 m = AlignAddress(pc, false);
  const U64 end = block.start + block.size;
  if (block.lines.isEmpty() || m < block.start || m >= end) {
    GotoAddress(m, true, false);
  } else {
    const int r = GetLineOfAddr(m);
    const int rows = GetVisibleRowCount();
    // Scrolls only when the PC leaves the whole rows, so the view stays still while stepping
    // through visible code.
    if (r - topLine < 0 || r - topLine >= rows - 1) EnsureLineVisible(r);
    // Three lines change their look: those of the cursor, the new PC and the previous PC.
    // previousPC must therefore be updated last.
    MarkLineDirty(cursor.y());
    MarkLineDirty(r);
    MarkLineDirty(GetLineOfAddr(previousPC));
    // Removes the cursor, so that cursor commands follow the PC until the user places it again.
    SetCursorTextPos(QPoint(-1, -1), false, false);
    StartWorkTimer();
    canvasWidget->update();
    UpdateSidebar();
    UpdateActions();
  }
  previousPC = m;
}

void CDisassemblyWindow::OnBacktraceSelectionChanged(I64 row) {
  U64 a = 0;
  if (row < 0 || !CODE_TraceSelection(&a)) {
    Repaint();
    return;
  }
  if (IsEmpty()) return;
  // Following the trace adds no history entries, whether the address is loaded or not.
  Core::DataSplitAddr = a;
  int line = GetLineOfAddr(a);
  if (line >= 0) {
    EnsureLineVisible(line);
    SetCursorTextPos(QPoint(0, line), false, false);
  } else {
    GotoAddress(a, true, false);
    line = GetLineOfAddr(a);
    SetCursorTextPos(QPoint(0, line), false, false);
    EnsureLineVisible(line);
  }
}

// --- selection helpers -----------------------------------------------------------------------------

void CDisassemblyWindow::SelectAll() {
  if (charWidth < 1) return;
  SetCursorTextPos(QPoint(0, 0), false, false);
  // The first call puts the anchor at the start; this one keeps it and moves the cursor to the
  // last loaded line. The widest text in characters reaches the end of that line.
  SetCursorTextPos(QPoint(widestText / charWidth, int(block.lines.size()) - 1), true, false);
}

void CDisassemblyWindow::UnselectAll() {
  // The selection spans from anchor to cursor, so it is empty once both are equal.
  anchor = cursor;
  Repaint();
}

bool CDisassemblyWindow::IsEscapeKeyOpActive() const { return HasSelection(); }

// Takes the text between the last boundary at or before the cursor and the first at or after it.
// In "mov r0, r1" with the cursor at 5 these are 4 and 6, which gives "r0".
QString CDisassemblyWindow::GetWordUnderCursor() const {
  const QString text = GetLineString(cursor.y());
  if (text.isEmpty() || cursor.x() < 0) return QString();
  static const QRegularExpression boundary("(\\b)|(\\n)|(\\r)");
  int b = -1, a = -1;
  QRegularExpressionMatchIterator it = boundary.globalMatch(text);
  while (it.hasNext()) {
    const int p = int(it.next().capturedStart());
    if (p <= cursor.x()) a = p;
    if (p >= cursor.x() && b < 0) b = p;
  }
  if (a >= 0 && b >= 0 && a < b) return text.mid(a, b - a).trimmed();
  return QString();
}

// --- context menus ---------------------------------------------------------------------------------

QPoint CDisassemblyWindow::GetContextMenuPos(QContextMenuEvent* event) const {
  // A menu opened from the keyboard appears just below the cursor's line: on row 3 with 20-pixel
  // lines, at 20 * 4 + 5 = 85.
  if (event && event->reason() == QContextMenuEvent::Keyboard && cursor.y() >= 0)
    return QPoint(canvasWidget->geometry().left() + 5, lineHeight * (cursor.y() - topLine + 1) + 5);
  return event ? event->pos() : QPoint();
}

static void _AddNavCommand(QMenu* menu, int id) {
  if (QAction* a = CMD_GetAction(id)) menu->addAction(a);
}

void CDisassemblyWindow::ShowContextMenu(QPoint point) {
  const QPoint inBar = sideBar->mapFrom(this, point);
  const QPoint inCanvas = canvasWidget->mapFrom(this, point);
  // The point is in window coordinates and is mapped into each part. Outside the side bar and the
  // canvas no menu opens.
  if (sideBar->rect().contains(inBar)) {
    QMenu* menu = new QMenu(this);
    for (int id : {CMD_BP_CLEAR, CMD_BP_CLEAR_START_TP, CMD_BP_CLEAR_STOP_TP, CMD_BP_SET,
                   CMD_BP_EDIT_DIALOG, CMD_BP_SET_START_TP, CMD_BP_SET_STOP_TP})
      _AddNavCommand(menu, id);
    AddSeparatorIfNotEmpty(menu, QString());
    menu->addAction(actionAsmShowCodeProfile);
    menu->addAction(actionAsmResetCodeProfile);
    CPopupMenu::Exec(menu, mapToGlobal(point));
    delete menu;
  } else if (canvasWidget->rect().contains(inCanvas)) {
    OnContextMenuRequested(inCanvas);
  }
}

void CDisassemblyWindow::OnContextMenuRequested(QPoint point) {
  if (IsEmpty()) return;
  const QString t = HasSelection() ? GetSelectedText() : GetWordUnderCursor();
  // Brings the actions up to date with the cursor before they are shown in the menu.
  UpdateActions();
  QMenu* menu = new QMenu(this);
  if (HasSelection()) _AddNavCommand(menu, CMD_EDIT_COPY);
  if (!t.isEmpty()) _AddNavCommand(menu, CMD_WATCH_QUICK);
  menu->addSeparator();
  for (int id : {CMD_BP_CLEAR, CMD_BP_CLEAR_START_TP, CMD_BP_CLEAR_STOP_TP, CMD_BP_SET,
                 CMD_BP_EDIT_DIALOG, CMD_BP_SET_START_TP, CMD_BP_SET_STOP_TP})
    _AddNavCommand(menu, id);
  menu->addSeparator();
  menu->addAction(actionAsmSetNextPC);
  menu->addAction(actionAsmRunToCursor);
  menu->addSeparator();
  for (int id : {CMD_SHOW_DEFINITION, CMD_SHOW_DECLARATION, CMD_SHOW_SOURCE, CMD_SHOW_DATA}) _AddNavCommand(menu, id);
  menu->addAction(actionAsmShowTargetAddr);
  menu->addSeparator();
  for (QAction* a : {actionAsmGotoPC, actionAsmGoBack, actionAsmGoForward, actionAsmGotoAddr}) menu->addAction(a);
  menu->addSeparator();
  menu->addAction(actionAsmLoadPlugin);
  AddEditPluginMenu(this, menu);
  menu->addAction(actionAsmReloadPlugins);
  menu->addSeparator();
  for (QAction* a : {actionAsmShowSource, actionAsmShowLabels, actionAsmShowCodeProfile, actionAsmShowInstEncodings,
                     actionAsmShowPseudoInsts})
    menu->addAction(a);
  menu->addSeparator();
  menu->addAction(actionWinExport);
  CPopupMenu::Exec(menu, canvasWidget->mapToGlobal(point));
  delete menu;
}

// --- stepping by instruction -------------------------------------------------------------------

void CDisassemblyWindow::StepInstruction() {
  CDevice* d = CDevice::Instance();
  if (!d) return;
  // Listeners are told before the job is queued, while the step has not yet been requested.
  DEVEVT_NotifyAboutToStep();
  DEVICE_JOB job{};
  job.JobType = JT_STEP_INST;
  d->ScheduleJob(&job, 3);
}

void CDisassemblyWindow::StepOverInstruction() {
  CDevice* d = CDevice::Instance();
  if (!d) return;
  const U64 pc = d->GetCurrentPC();
  const U64 sp = d->GetCurrentSP();
  INST_INFO info{};
  // Only an instruction that links, such as a call, is run over: at 0x100 with length 4 the target
  // runs to 0x104. Any other instruction, an unknown PC or a failed analysis falls back to a
  // single step.
  if (pc != ~0ull && AnalyzeAt(pc, &info) && (info.Flags & INST_FLAG_LINK)) {
    DEVICE_JOB job{};
    job.JobType = JT_RUN_TO;
    job.Param0 = pc + info.Length;
    job.Param1 = sp;
    d->ScheduleJob(&job, CDevice::GetDefaultJobPrio(JT_RUN_TO));
    return;
  }
  StepInstruction();
}

// --- support plug-ins ----------------------------------------------------------------------------

void CDisassemblyWindow::OnActionLoadPluginTriggered() {
  const QString filter = QString("*.js") + ";;" + VxFile::GetAllFilesFilter();
  QWidget* main = GUI_GetMainWindow();
  const QString path =
      GUI_GetOpenFileName(main, main, "Set Disassembly Support Plugin", SCR_GetProjectDir(), filter);
  if (!path.isEmpty()) CMD_Execute(CMD_PROJECT_SET_DISASSEMBLY_PLUGIN, {path});
}

void CDisassemblyWindow::OnActionReloadPluginsTriggered() {
  // Reloading means setting each plug-in again with the same path.
  for (const QString& path : CODE_DasmPlugins()) CMD_Execute(CMD_PROJECT_SET_DISASSEMBLY_PLUGIN, {path});
}

void CDisassemblyWindow::AddEditPluginMenu(QObject* receiver, QMenu* menu) {
  if (!menu) return;
  // Loaded at the first use and kept for later menus.
  if (editPluginIcon.isNull()) editPluginIcon = GUI_GetIcon("script--pencil.png");
  QMenu* sub = new QMenu("Edit Plugin", menu);
  sub->setIcon(editPluginIcon);
  const QStringList plugins = CODE_DasmPlugins();
  sub->setEnabled(!plugins.isEmpty());
  for (const QString& path : plugins) {
    // The action's text is the path itself. OnActionEditPluginTriggered reads it back to open the
    // file, so it must not be shortened or decorated.
    QAction* a = new QAction(editPluginIcon, path, menu);
    // Connected by name, so any receiver that has this slot will do. A missing slot shows up only
    // at run time.
    connect(a, SIGNAL(triggered()), receiver, SLOT(OnActionEditPluginTriggered()));
    sub->addAction(a);
  }
  menu->addMenu(sub);
}

void CDisassemblyWindow::OnActionEditPluginTriggered() {
  if (QAction* a = qobject_cast<QAction*>(sender())) CMD_Execute(CMD_FILE_OPEN, {a->text()});
}

void CDisassemblyWindow::CheckDasmConfig() {
  I32 value = -1;
  const CORE_PLUGIN_API* api = COREHOST_GetPluginApi();
  if (api && api->GetDasmContext) {
    // Starts as all ones, so a call that leaves it untouched gives -1, the value for an unknown
    // configuration.
    CP_U32 v = CP_U32(-1);
    api->GetDasmContext(&v);
    value = I32(v);
  } else {
    value = 0;
  }
  if (value == dasmConfig) return;
  // The first known value is only recorded. A later change drops the caches and the lines, since
  // they were decoded under the old configuration.
  if (dasmConfig != -1) {
    INSTWALK_ClearCaches();
    Clear();
  }
  dasmConfig = value;
}

// A write while the target runs: its code is not read again now (on the GUI
// thread each read would halt the target around it and wait on the probe);
// the next halt rebuilds the lines.
void CDisassemblyWindow::OnDeviceWriteAccess(bool) {
  CheckDasmConfig();
  const CDevice* d = CDevice::Instance();
  if (d && d->IsConnected() && !d->IsHalted()) {
    rebuildAtHalt = true;
    return;
  }
  // The lines are rebuilt right now, so the next halt need not do it again.
  rebuildAtHalt = false;
  Rebuild();
}
