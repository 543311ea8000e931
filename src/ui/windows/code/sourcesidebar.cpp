// sourcesidebar.cpp: CSourceWindow: the side bar's row ranges and icon codes
// of the rows in view, a click in the side bar, expanding and collapsing
// lines, the code profile registration of the active document and the
// line-number frequency menu, and what the active document shows of the
// program's code brought in line with new instruction information.
#include <QAction>
#include <QMenu>
#include <QMutexLocker>
#include <QScrollBar>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "core/callstack.h"
#include "core/coremodule.h"
#include "core/instwalk.h"
#include "device/device.h"
#include "elf/parser/elf_api.h"
#include "foundation/app/appvars.h"
#include "project/sysvar.h"
#include "proginfo/proginfo.h"
#include "state/bpedit.h"
#include "state/bpstore.h"
#include "ui/windows/code/code_hooks.h"
#include "ui/windows/code/dasmwindow.h"
#include "ui/windows/code/sidebar.h"
#include "ui/windows/code/sourcewindow.h"

namespace {

// Commands of the breakpoint window's actions that a side-bar click runs.
enum { _BP_SET = 375, _BP_CLEAR = 376, _BP_ENABLE = 377, _BP_DISABLE = 378 };

bool _LocValid(const CSrcLoc& loc) { return loc.line != 0 && loc.fileNo != 0 && loc.fileNo != ~0u; }

// The state as the source rows show it: mixed counts as on.
U32 _SourceState(U32 state) { return state == BP_STATE_MIXED ? static_cast<U32>(BP_STATE_ON) : state; }

// The tracepoint on a source line: the first of the breakpoint store's list
// with that file and line, else a cleared record.
TP _TracepointOnLine(const CSrcLoc& loc) {
  // The cleared record's State reads as BP_STATE_OFF, so callers test the state and need no
  // separate "not found" result.
  TP none{};
  for (const TP& tp : CBreakpointState::Instance()->Tracepoints())
    if (tp.File == loc.fileNo && tp.Line == loc.line) return tp;
  return none;
}

}  // namespace

// Packs what the side bar needs to know of a row into one word: single flag bits plus two 8-bit
// fields, the breakpoint state and the tracepoint state, each at its own shift. UpdateSidebarIcons
// unpacks them the same way, so a change to the layout concerns both. A row outside the text gives
// 0.
U32 CSourceWindow::GetRowFlags(I32 index) {
  if (index < 0 || index >= textEditor->GetRowCount()) return 0;
  const SRC_ROW& row = textEditor->GetRow(index);
  const CBreakpointState* bps = CBreakpointState::Instance();
  const CCallStack* stack = CCallStack::Instance();
  // Frame 0 is the current function and has no call site. Frame n belongs to entry n - 1, so frame
  // 2 reads entry 1, and the size is checked before each read.
  const I32 frame = stack ? stack->SelectedFrame : 0;
  U32 f = 0;
  if (row.kind == SRC_ROW_KIND_SOURCE) {
    if (textEditor->IsStatementRow(index)) f |= SRC_RF_STATEMENT;
    const bool modified = activeFileNo != -1 && IsDocumentModified(static_cast<U32>(activeFileNo));
    // A line that starts no statement carries no marks. In a modified document the rows go on, so
    // that breakpoints still show on them.
    if (!(f & SRC_RF_STATEMENT) && !modified) return 0;
    const CSrcLoc loc(static_cast<U32>(activeFileNo), static_cast<U32>(row.line));
    const TP tp = _TracepointOnLine(loc);
    if (tp.State == BP_STATE_OFF) f |= SRC_RF_TP_ELSEWHERE;
    if (frame > 0 && stack && frame - 1 < stack->CallSiteLocs.size() &&
        stack->CallSiteLocs[frame - 1].SameLine(loc))
      f |= SRC_RF_CALL_FRAME;
    if (BP_GetAddrBreakpointInLine(loc).State != BP_STATE_OFF) f |= SRC_RF_ADDR_BP_IN_LINE;
    if (tp.State != BP_STATE_OFF && tp.Op == TP_OP_START_TRACE) f |= SRC_RF_TP_START;
    const U32 bpState = _SourceState(bps->GetSrcLocBreakpoint(loc).State);
    f |= (bpState & 0xFF) << SRC_RF_BP_STATE_SHIFT;
    f |= (_SourceState(tp.State) & 0xFF) << SRC_RF_TP_STATE_SHIFT;
    if (_LocValid(pcLoc) && pcLoc.SameLine(loc)) {
      // An expanded line shows the arrow itself just when the program counter is at its first
      // address. For instructions at 0x100 and 0x104, a program counter of 0x104 leaves the arrow
      // to the instruction row.
      if (!row.expanded || textEditor->GetRowAddr(index) == pcAddr) f |= SRC_RF_PC;
    }
    return f;
  }
  // An instruction row without an address has nothing to look up.
  if (row.addr == ~0ull) return 0;
  f |= SRC_RF_STATEMENT;
  // The row with expansionIndex 1 is left out, because the source row above it already shows the
  // arrow for the line's first address; otherwise it would appear twice.
  if (row.addr == pcAddr && row.expansionIndex != 1) f |= SRC_RF_PC;
  const CBreakpoint bp = bps->GetAddrBreakpoint(row.addr);
  if (bp.IsDerived) f |= SRC_RF_DERIVED_BP;
  const TP tp = BP_GetTracepointAtAddr(row.addr);
  if (tp.State != BP_STATE_OFF && tp.Line != 0) f |= SRC_RF_TP_ELSEWHERE;
  if (frame > 0 && stack && frame - 1 < stack->CallSiteAddrs.size() && stack->CallSiteAddrs[frame - 1] == row.addr)
    f |= SRC_RF_CALL_FRAME;
  if (tp.State != BP_STATE_OFF && tp.Op == TP_OP_START_TRACE) f |= SRC_RF_TP_START;
  f |= (bp.State & 0xFF) << SRC_RF_BP_STATE_SHIFT;
  f |= (tp.State & 0xFF) << SRC_RF_TP_STATE_SHIFT;
  return f;
}

void CSourceWindow::UpdateSidebarRowAddrs() {
  // Three parallel lists: entry k of each describes the same row. The row numbers count from the
  // top of the view, and rows without an address are left out.
  QList<int> rows;
  QList<U64> starts;
  QList<U64> ends;
  const I32 top = textEditor->GetTopRow();
  const int n = GetViewRows();
  for (int i = 0; i < n; i++) {
    const I32 index = top + i;
    if (index >= textEditor->GetRowCount()) break;
    const SRC_ROW& row = textEditor->GetRow(index);
    U64 end;
    U64 a;
    if (row.kind == SRC_ROW_KIND_SOURCE) {
      a = textEditor->GetRowAddr(index);
      if (a == ~0ull) continue;
      const U64 u = textEditor->GetRowLastAddr(index);
      // The end lies behind the last instruction: one of 2 bytes at 0x1004 gives 0x1006. An
      // instruction row passes its address as both start and end.
      end = u + Core::GetInstLen(u);
    } else {
      a = row.addr;
      end = a;
    }
    if (a == ~0ull) continue;
    rows.append(i);
    starts.append(a);
    ends.append(end);
  }
  sideBar->SetRowAddrRanges(rows, starts, ends);
}

void CSourceWindow::UpdateSidebarIcons() {
  if (!textEditor) return;
  const CDevice* d = CDevice::Instance();
  // The opposite of IsTargetRunning: no device or no connection counts as not running.
  const bool notRunning = !d || !d->IsConnected() || d->IsHalted();
  const bool modified = activeFileNo != -1 && IsDocumentModified(static_cast<U32>(activeFileNo));
  const CCallStack* stack = CCallStack::Instance();
  const I32 frame = stack ? stack->SelectedFrame : 0;
  QList<int> rows;
  QList<int> markers;
  QList<int> execs;
  const I32 top = textEditor->GetTopRow();
  const int n = GetViewRows();
  for (int i = 0; i < n; i++) {
    if (top + i >= textEditor->GetRowCount()) break;
    const U32 f = GetRowFlags(top + i);
    const U32 bp = (f >> SRC_RF_BP_STATE_SHIFT) & 0xFF;
    const U32 tp = (f >> SRC_RF_TP_STATE_SHIFT) & 0xFF;
    int m = 0;
    if ((f & SRC_RF_STATEMENT) || modified) {
      // The order of the tests is the precedence: the row's own breakpoint, then one on an address
      // in the line, then a tracepoint, then the plain statement mark. A modified document gets no
      // plain marks.
      if (bp == BP_STATE_ON) m = (f & SRC_RF_DERIVED_BP) ? SRC_MARK_BP_DERIVED : SRC_MARK_BP;
      else if (bp == BP_STATE_DISABLED) m = (f & SRC_RF_DERIVED_BP) ? SRC_MARK_BP_DERIVED_DISABLED : SRC_MARK_BP_DISABLED;
      else if (f & SRC_RF_ADDR_BP_IN_LINE) m = SRC_MARK_BP_DERIVED;
      else if (tp == BP_STATE_ON) m = (f & SRC_RF_TP_ELSEWHERE) ? SRC_MARK_TP_LINE : SRC_MARK_TP;
      else if (tp == BP_STATE_DISABLED) m = (f & SRC_RF_TP_ELSEWHERE) ? SRC_MARK_TP_LINE_DISABLED : SRC_MARK_TP_DISABLED;
      else if (modified) m = 0;
      else m = SRC_MARK_STATEMENT;
    }
    const int trace = (tp == 0 || (f & SRC_RF_TP_ELSEWHERE)) ? 0
                      : (f & SRC_RF_TP_START)                 ? SRC_EXEC_TRACE_START
                                                              : SRC_EXEC_TRACE_STOP;
    // The trace symbol is the default and gives way to the program counter or call frame when the
    // target is not running.
    int e = trace;
    if (notRunning) {
      // With a caller's frame selected the program counter symbol is withheld and the call frame
      // symbol marks the row instead.
      if ((f & SRC_RF_PC) && frame == 0) e = SRC_EXEC_PC;
      else if (f & SRC_RF_CALL_FRAME) e = SRC_EXEC_CALL_FRAME;
    }
    // The side bar gets just the rows that have something to draw.
    if (m || e) {
      rows.append(i);
      markers.append(m);
      execs.append(e);
    }
  }
  sideBar->SetRowIcons(rows, markers, execs);
}

void CSourceWindow::UpdateSidebar() {
  UpdateSidebarRowAddrs();
  UpdateSidebarIcons();
}

void CSourceWindow::OnInstCacheUpdated() {
  // Instruction counts are counted again when next asked for.
  for (CSourceFile& f : documents) f.ForgetInstCount();
  // A document not shown has no rows: they are made, and look the program
  // up anew, when its tab becomes current.
  if (activeFileNo == -1) return;
  // The rows take up the new code information first; the side bar and highlights below read their
  // addresses from them.
  textEditor->RefreshCodeInfo();
  UpdateSidebar();
  UpdateCodeProfile();
  if (!IsTargetRunning()) {
    // Call sites first, so that the program counter's colour wins on a line they share.
    HighlightCallSites();
    HighlightPcLine();
  }
  UpdateActions();
  emit StatusTextChanged();
}

void CSourceWindow::OnDocLineExpansionStateToggled(int) {
  UpdateSidebar();
  UpdateActions();
}

void CSourceWindow::OnSidebarClicked(int viewRow, int button) {
  const I32 index = textEditor->GetTopRow() + viewRow;
  if (index < 0 || index >= textEditor->GetRowCount()) return;
  const SRC_ROW& row = textEditor->GetRow(index);
  const U64 a = row.kind == SRC_ROW_KIND_SOURCE ? textEditor->GetRowAddr(index) : row.addr;
  const CBreakpointState* bps = CBreakpointState::Instance();
  const CBreakpoint atAddr = bps->GetAddrBreakpoint(a);
  if (a == ~0ull) return;
  const CSrcLoc loc(textEditor->GetFileNo(), static_cast<U32>(row.line), 0, 0);
  // The location is announced before any command runs, because trigger passes nothing but the
  // command number. Button 2 stops after this selection and changes no breakpoint.
  if (row.kind == SRC_ROW_KIND_SOURCE) emit SrcLocSelected(loc, 0);
  else emit InstSelected(a);
  if (button == 2) return;
  auto trigger = [](int id) {
    QAction* action = CMD_GetAction(id);
    // A disabled action blocks its command, while a command that has no action is run directly.
    if (!action || action->isEnabled()) CMD_Trigger(id);
  };
  U32 s = 0;
  if (row.kind == SRC_ROW_KIND_SOURCE) {
    s = bps->GetSrcLocBreakpoint(loc).State;
  } else {
    s = atAddr.State;
    // A derived breakpoint is switched off or on instead of cleared. With state 0 the click falls
    // through and sets one.
    if (atAddr.IsDerived && s != 0) {
      trigger(s == BP_STATE_ON ? _BP_DISABLE : _BP_ENABLE);
      return;
    }
  }
  // A disabled breakpoint is non-zero too, so a click clears it rather than enabling it.
  trigger(s != 0 ? _BP_CLEAR : _BP_SET);
}

// --- expansion ---------------------------------------------------------------------------

I32 CSourceWindow::RowOfInterest() const {
  const I32 c = textEditor->GetCursor().y();
  const I32 top = textEditor->GetTopRow();
  // The cursor counts only while it is in view: with top row 50 and 40 rows, row 89 does and row
  // 90 does not. Otherwise the program counter's line is used.
  if (c >= 0 && c >= top && c < top + GetViewRows()) return c;
  return textEditor->GetTextPos(pcLoc).y();
}

void CSourceWindow::OnActionExpandLineTriggered() {
  // An instruction row is mapped to the source row it belongs to, so the command also works with
  // the cursor inside an expansion.
  I32 r = textEditor->GetSourceRowOf(RowOfInterest());
  if (r < 0 || r >= textEditor->GetRowCount()) return;
  const SRC_ROW& row = textEditor->GetRow(r);
  if (!row.expanded) textEditor->RequestLineExpansion(CSrcLoc(static_cast<U32>(activeFileNo), static_cast<U32>(row.line)));
}

void CSourceWindow::OnActionCollapseLineTriggered() {
  I32 r = textEditor->GetSourceRowOf(RowOfInterest());
  if (r < 0 || r >= textEditor->GetRowCount()) return;
  const SRC_ROW& row = textEditor->GetRow(r);
  if (!row.expanded) return;
  // The line number is copied because row refers into the editor's rows, which CollapseLine
  // changes.
  const I32 line = row.line;
  textEditor->CollapseLine(CSrcLoc(static_cast<U32>(activeFileNo), static_cast<U32>(line)), true);
  textEditor->Canvas()->update();
  emit textEditor->LineExpansionStateToggled(line);
}

void CSourceWindow::OnActionExpandAllLinesTriggered() { textEditor->ExpandAllLines(); }

void CSourceWindow::CollapseAll() { CollapseAll(true); }

void CSourceWindow::CollapseAll(bool announce) { textEditor->CollapseAllLines(announce); }

void CSourceWindow::PrepareExpandedInstructions() {
  for (U64 addr : textEditor->GetPendingAddrs()) {
    // Disassembling a function caches its other instructions too, so later addresses of the same
    // function are usually skipped here.
    if (INSTWALK_IsTextCached(addr)) continue;
    // The whole function when it has a range inside the program, which
    // caches its neighbours as well; else the one instruction.
    if (INSTWALK_DisassembleFunction(addr) < 0) INSTWALK_DisassembleInst(addr);
  }
}

void CSourceWindow::OnLineExpansionRequested() {
  // The order matters: the instruction texts are prepared from the pending addresses, the rows are
  // then made, and the pending list is emptied last.
  PrepareExpandedInstructions();
  textEditor->ApplyLineExpansions();
  textEditor->ClearPendingExpansions();
  U64 a = ~0ull;
  if (CODE_TraceSelection(&a) && APPVAR_Get(PREF_TRACE_SYNC_WITH_CODE) && a != ~0ull) {
    // The new rows may include the selected trace instruction, so its position is looked up after
    // they exist.
    const QPoint p = textEditor->GetAddrTextPos(a);
    if (p != QPoint(0, 0)) SetCursorTextPos(p);
  }
}

void CSourceWindow::OnLineExpansionStateToggled(int line) {
  // The value -1 stands for a change not tied to a single line. Many rows may have moved, so the
  // view goes back to the cursor or, without one, to the program counter.
  if (line == -1) {
    if (textEditor->GetCursor().y() < 0) EnsurePcVisible(true);
    else textEditor->EnsureTextLineVisible(textEditor->GetCursor().y(), GetViewRows() / 2);
  }
  UpdateSidebarRowAddrs();
  UpdateSidebarIcons();
  UpdateActions();
}

// --- code profile and view settings -----------------------------------------------------------

void CSourceWindow::UpdateCodeProfile() {
  // The code profile counts the ranges of the document shown here: the
  // active document's code, none without one.
  QAddrRanges ranges;
  const CSourceFile active = GetActiveFile();
  if (active.tabIndex != -1 && active.fileNo != 0) {
    // The lock covers both the ready test and the lookup, so the program information cannot change
    // between them. If it is not ready the ranges stay empty, and passing them on replaces the
    // earlier ones.
    QMutexLocker lock(&ProgramInfoMutex);
    if (ProgramInfoReady) ranges = ELF_GetFileAddrRanges(active.fileNo);
  }
  CODE_SetOwnerCodeRanges(this, ranges);
}

void CSourceWindow::OnActionShowCodeProfileTriggered() {
  // Qt toggles a checkable action before it reports the trigger, so isChecked is already the new
  // setting.
  APP_EditPreference(PREF_SHOW_EXEC_COUNTERS_SRC, actionSrcShowCodeProfile->isChecked() ? 1 : 0, true, true);
}

void CSourceWindow::OnActionShowInstEncodingsTriggered() {
  APP_EditPreference(PREF_SHOW_ENCODINGS_SRC, actionSrcShowInstEncodings->isChecked() ? 1 : 0, true, true);
}

QMenu* CSourceWindow::CreateLineNumberMenu(QObject* receiver, QWidget* parent) {
  QMenu* menu = new QMenu("Line Number&s", parent);
  // The position in this list is the stored preference value, so reordering the names would change
  // the meaning of saved settings.
  const QStringList names = {"Off", "Current Line", "All Lines", "Every 5 Lines", "Every 10 Lines"};
  const I64 current = APPVAR_Get(PREF_LINE_NUMBER_FREQ);
  for (int i = 0; i < names.size(); i++) {
    QAction* a = menu->addAction(names[i]);
    a->setCheckable(true);
    a->setData(i);
    a->setChecked(i == current);
  }
  // The slot is found by name at run time, so the receiver must be a class that declares it.
  connect(menu, SIGNAL(triggered(QAction*)), receiver, SLOT(OnActionLineNumberFreqTriggered(QAction*)));
  return menu;
}

void CSourceWindow::OnActionLineNumberFreqTriggered(QAction* action) {
  bool ok = false;
  // A null action or one without a number leaves ok false, and the preference is not touched.
  const int v = action ? action->data().toInt(&ok) : -1;
  if (ok && v >= 0) APP_EditPreference(PREF_LINE_NUMBER_FREQ, v, true, true);
}
