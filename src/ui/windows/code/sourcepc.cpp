// sourcepc.cpp: CSourceWindow: the program counter and the call sites in the
// editor, scrolling to them, the device events that move or forget the
// program counter, source-level stepping, run to cursor, set next statement
// and next PC, the program's entry point and following the trace selection.
#include <QScrollBar>

#include "commands/cmdrun.h"
#include "core/callstack.h"
#include "device/devevt.h"
#include "device/device.h"
#include "elf/parser/elf_api.h"
#include "foundation/app/appvars.h"
#include "foundation/app/cmdids.h"
#include "foundation/text/numformat.h"
#include "foundation/text/str.h"
#include "proginfo/proginfo.h"
#include "ui/widgets/style.h"
#include "ui/widgets/tooltip.h"
#include "ui/windows/code/code_hooks.h"
#include "ui/windows/code/dasmwindow.h"
#include "ui/windows/code/sourcewindow.h"
#include "ui/windows/code/srcfileswindow.h"

// Keeps the program counter as the pair pcAddr and pcLoc and brings the editor, highlights and
// side bar in line with it. Device events set or reset the pair and hand it to the editor through
// SetPc; SetPcLoc then shows the line, opening its file or switching tabs when needed. The
// highlight methods store colours per line and per address, and the scroll methods look for the
// address's own row before the source line. Stepping and the run commands start from the row under
// the program counter or cursor and pass the work to device jobs, commands or the disassembly
// window.
static bool _IsLocationValid(const CSrcLoc& loc) { return loc.line != 0 && loc.fileNo != 0 && loc.fileNo != ~0u; }

// No device or a disconnected one counts as not running, so the highlight methods still draw their
// marks in that state.
bool CSourceWindow::IsTargetRunning() const {
  const CDevice* d = CDevice::Instance();
  return d && d->IsConnected() && !d->IsHalted();
}

int CSourceWindow::GetViewRows() const { return textEditor->GetVisibleRowCount(); }

void CSourceWindow::SetPcLoc(const CSrcLoc& loc) {
  if (!textEditor) return;
  // The program counter moves: only the rows that look different are painted again.
  const CSourceRowUpdates rows(textEditor);
  // The column is dropped, since the program counter is tracked by line. pcAddr must be up to date
  // before this method runs, because the next line passes both to the editor.
  pcLoc = CSrcLoc(loc.fileNo, loc.line, 0, loc.status);
  textEditor->SetPc(pcAddr, pcLoc);
  if (!_IsLocationValid(pcLoc)) {
    textEditor->ClearHighlights(QColor());
    EnsurePcVisible(true);
    HighlightCallSites();
    UpdateSidebarRowAddrs();
    UpdateSidebarIcons();
    return;
  }
  const CSourceFile rec = GetFile(pcLoc.fileNo);
  if (rec.tabIndex == -1) {
    // A file without code that is not a header and is not on disk is not
    // worth a tab.
    const CSourceFile& known = CSourceFilesWindow::Files()->GetFile(pcLoc.fileNo);
    if (ELF_FileExists(pcLoc.fileNo) || !known.noCode) {
      // Both pending flags are set before Open, so they are already in place if the document loads
      // during the call. The tab switch in the last branch follows the same order.
      pendingScrollToPc = true;
      pendingCursorToPc = true;
      Open(ELF_GetFilePath(pcLoc.fileNo), DOC_OPEN_SHOW, -1, QPoint(0, 0));
    }
  } else if (activeFileNo != -1 && rec.fileNo == static_cast<U32>(activeFileNo)) {
    EnsurePcVisible(true);
    // While the target runs the text cursor stays where the user left it.
    if (!IsTargetRunning()) SetCursorTextPos(GetPcTextPos());
    textEditor->ClearHighlights(QColor());
    // Call sites come before the program counter: both write the same map by line, so on a shared
    // line, as in a recursive call, the later program counter colour wins.
    HighlightCallSites();
    HighlightPcLine();
    UpdateSidebarRowAddrs();
    UpdateSidebarIcons();
    if (autoExpandPcLine) ExpandPcLine();
  } else {
    pendingScrollToPc = true;
    pendingCursorToPc = true;
    SetCurrentTab(rec.tabIndex);
  }
  if (HasFocus()) SetFocus();
  if (activeFileNo != -1) NotifySourceChanged(static_cast<U32>(activeFileNo));
}

void CSourceWindow::ClearPC() {
  pcAddr = ~0ull;
  // The editor learns of the missing address first; SetPcLoc then clears the location and takes
  // its branch for an invalid one.
  textEditor->SetPc(pcAddr, pcLoc);
  SetPcLoc(CSrcLoc());
}

QPoint CSourceWindow::GetPcTextPos() const {
  const QPoint p = textEditor->GetAddrTextPos(pcAddr);
  // (0, 0) serves as "no row for this address" throughout this code. The line's position is then
  // the fallback.
  if (p != QPoint(0, 0)) return p;
  return textEditor->GetTextPos(pcLoc);
}

void CSourceWindow::ClearHighlights(const QColor& color) { textEditor->ClearHighlights(color); }

void CSourceWindow::ClearHighlights() { textEditor->ClearHighlights(QColor()); }

void CSourceWindow::HighlightLine(const CSrcLoc& loc, const QColor& color) {
  if (activeFileNo == -1 || loc.fileNo != static_cast<U32>(activeFileNo)) return;
  // Each line holds one colour, so a second call for the line replaces the first. Nothing is
  // repainted here; the caller has to update the canvas.
  textEditor->LineHighlights()[static_cast<I32>(loc.line)] = color.rgb();
}

void CSourceWindow::HighlightAddr(U64 addr, const QColor& color) {
  // With no address the mark is skipped but the canvas is still updated, which also brings out a
  // line colour set just before, as in HighlightPcLine.
  if (addr != ~0ull) textEditor->InstHighlights()[addr] = color.rgb();
  textEditor->UpdateCanvas();
}

void CSourceWindow::HighlightPcLine() {
  // Both colours are removed, because the old mark may date from when the window was in the other
  // state, active or inactive.
  textEditor->ClearHighlights(GUI_GetColor(COLOR_PC_ACTIVE));
  textEditor->ClearHighlights(GUI_GetColor(COLOR_PC_INACTIVE));
  if (IsTargetRunning()) return;
  const QColor color = GUI_GetPCLineColor(IsActive());
  if (activeFileNo != -1 && pcLoc.fileNo == static_cast<U32>(activeFileNo) && _IsLocationValid(pcLoc)) {
    HighlightLine(pcLoc, color);
    HighlightAddr(pcAddr, color);
  }
}

void CSourceWindow::HighlightCallSites() {
  textEditor->ClearHighlights(GUI_GetColor(COLOR_CALL_SITE_ACTIVE));
  textEditor->ClearHighlights(GUI_GetColor(COLOR_CALL_SITE_INACTIVE));
  if (IsTargetRunning()) {
    textEditor->UpdateCanvas();
    return;
  }
  const CCallStack* stack = CCallStack::Instance();
  if (!stack) return;
  // HighlightLine drops call sites in files other than the active one, so the whole stack can be
  // passed through.
  for (const CSrcLoc& loc : stack->CallSiteLocs) HighlightLine(loc, GUI_GetCallSiteColor(IsActive()));
  for (U64 addr : stack->CallSiteAddrs) HighlightAddr(addr, GUI_GetCallSiteColor(IsActive()));
  textEditor->UpdateCanvas();
}

void CSourceWindow::ExpandPcLine() {
  if (!_IsLocationValid(pcLoc) || pcLoc.fileNo != textEditor->GetFileNo()) return;
  if (!textEditor->IsLineExpanded(pcLoc)) textEditor->RequestLineExpansion(pcLoc);
}

void CSourceWindow::ScrollToPc(bool centre) {
  QPoint p = textEditor->GetAddrTextPos(pcAddr);
  if (p == QPoint(0, 0)) {
    if (!_IsLocationValid(pcLoc)) return;
    p = textEditor->GetTextPos(pcLoc);
  }
  // With 40 rows in view and the program counter in row 100, centring gives top row 90, a quarter
  // of the view above it; otherwise it is 99. Row 3 would give -7, which the clamp below turns
  // into 0.
  int r = centre ? p.y() - GetViewRows() / 4 : p.y() - 1;
  r = std::min(r, verticalScrollBar->maximum());
  horizontalScrollBar->setValue(0);
  verticalScrollBar->setValue(std::max(r, 0));
  if (CToolTip* tip = CToolTip::Instance()) tip->HideText();
}

void CSourceWindow::EnsurePcVisible(bool centre) {
  // The margin is the number of rows to keep around the line: half the view to centre it, else
  // one.
  const int margin = centre ? GetViewRows() / 2 : 1;
  const QPoint p = textEditor->GetAddrTextPos(pcAddr);
  if (p != QPoint(0, 0)) {
    textEditor->EnsureTextLineVisible(p.y(), margin);
  } else if (_IsLocationValid(pcLoc) && pcLoc.fileNo == textEditor->GetFileNo()) {
    textEditor->EnsureTextLineVisible(textEditor->GetTextPos(pcLoc).y(), margin);
  }
}

void CSourceWindow::EnsureTextLineVisible(int row, bool centre) {
  textEditor->EnsureTextLineVisible(row, centre ? GetViewRows() / 2 : 1);
}

void CSourceWindow::EnsureTextColVisible(int column) { textEditor->EnsureTextColVisible(column, 10); }

void CSourceWindow::ShowProgramEntryPoint() {
  ELF_SYM_HANDLE f = 0;
  {
    // The lock ends with this block, before SelectSrcLoc opens a document; UpdateCodeProfile takes
    // the same mutex.
    QMutexLocker lock(&ProgramInfoMutex);
    f = ELFAPI_GetMainFuncHandle();
  }
  if (!f) f = ELF_GetMainFunc();
  if (!f) return;
  SelectSrcLoc(ELF_GetSymSrcLoc(f), 0, false, true);
  // The function's own line (its name) holds no code, so the shown line
  // alone does not name it.
  SetHeaderBarSelection(f);
}

// --- stepping -----------------------------------------------------------------------------

static void _PostStep(int type) {
  CDevice* d = CDevice::Instance();
  if (!d) return;
  // Listeners are told before the job is queued, so they can react before the target moves.
  // Without a device neither happens.
  DEVEVT_NotifyAboutToStep();
  DEVICE_JOB job{};
  job.JobType = type;
  d->ScheduleJob(&job, CDevice::GetDefaultJobPrio(type));
}

void CSourceWindow::StepIntoAsync() {
  const QPoint p = GetPcTextPos();
  // The kind of row the program counter is on sets the step size: an instruction row steps one
  // instruction, a source row steps at source level.
  if (textEditor->GetRow(p.y()).kind == SRC_ROW_KIND_INST) CDisassemblyWindow::Instance()->StepInstruction();
  else _PostStep(JT_STEP_INTO);
}

void CSourceWindow::StepOverAsync() {
  const QPoint p = GetPcTextPos();
  if (textEditor->GetRow(p.y()).kind == SRC_ROW_KIND_INST) CDisassemblyWindow::Instance()->StepOverInstruction();
  else _PostStep(JT_STEP_OVER);
}

void CSourceWindow::StepOutAsync() { _PostStep(JT_STEP_OUT); }

static QString _AddrArg(U64 addr) { return STR_FormatHexGrouped(addr, 0, true, false, false); }

void CSourceWindow::OnActionRunToCursorTriggered() {
  const QPoint c = textEditor->GetCursor();
  const SRC_ROW& row = textEditor->GetRow(c.y());
  if (row.kind == SRC_ROW_KIND_SOURCE) {
    const CSrcLoc loc(static_cast<U32>(activeFileNo), static_cast<U32>(row.line), 0);
    // The location goes through its number text and is resolved again, and the command gets the
    // resolved form rather than the raw file and line.
    const CSrcLoc again = CSrcLoc::Resolve(loc.ToNumberText(), true);
    CMD_Execute(CMD_DEBUG_RUN_TO, {again.ToText()});
  } else {
    CMD_Execute(CMD_DEBUG_RUN_TO, {_AddrArg(row.addr)});
  }
}

void CSourceWindow::OnActionSetNextStmntTriggered() {
  const QPoint c = textEditor->GetCursor();
  // A negative row line becomes 0, which _IsLocationValid rejects, so no command is sent for it.
  const CSrcLoc loc(textEditor->GetFileNo(), static_cast<U32>(std::max(0, textEditor->GetRow(c.y()).line)),
                    static_cast<U32>(std::max(0, c.x())), 0);
  if (_IsLocationValid(loc)) CMD_Execute(CMD_DEBUG_SET_NEXT_STATEMENT, {loc.ToText()});
}

void CSourceWindow::OnActionSetNextPCTriggered() {
  const SRC_ROW& row = textEditor->GetRow(textEditor->GetCursor().y());
  // A source row can stand for several addresses, so just an instruction row gives an exact one to
  // set.
  if (row.kind == SRC_ROW_KIND_INST && textEditor->GetCursor().y() >= 0)
    CMD_Execute(CMD_DEBUG_SET_NEXT_PC, {_AddrArg(row.addr)});
}

void CSourceWindow::OnActionShowPCTriggered() { CMD_Trigger(CMD_SHOW_PCLINE); }

// --- device events ------------------------------------------------------------------------

void CSourceWindow::OnDeviceHaltDone(U64 pc, HALT_REASONS reason) {
  // The program counter moves: only the rows that look different are painted again.
  const CSourceRowUpdates rows(textEditor);
  pcAddr = pc;
  textEditor->SetPc(pc, pcLoc);
  // With source at pc the base class handler takes over, and pcLoc still holds the earlier
  // location at this point. Without source, the code below clears the location and its marks
  // itself.
  if (ELF_HasSrcLocAtAddr(pc)) {
    CWindow::OnDeviceHaltDone(pc, reason);
    return;
  }
  pcLoc = CSrcLoc();
  textEditor->SetPc(pc, pcLoc);
  textEditor->ClearHighlights(QColor());
  UpdateSidebarRowAddrs();
  UpdateSidebarIcons();
}

void CSourceWindow::OnDeviceResumeDone(RESUME_MODES) {
  // The program counter moves: only the rows that look different are painted again.
  const CSourceRowUpdates rows(textEditor);
  pcLoc = CSrcLoc();
  pcAddr = ~0ull;
  textEditor->SetPc(pcAddr, pcLoc);
  UnselectAll();
  textEditor->ClearHighlights(QColor());
  UpdateSidebarRowAddrs();
  UpdateSidebarIcons();
}

void CSourceWindow::OnDeviceDisconnectDone() {
  pcAddr = ~0ull;
  textEditor->SetPc(pcAddr, pcLoc);
  SetPcLoc(CSrcLoc());
  // Needed after SetPcLoc: a disconnected target counts as not running, so that call may have
  // drawn the call sites again.
  textEditor->ClearHighlights(QColor());
  UpdateSidebarRowAddrs();
  UpdateSidebarIcons();
  UpdateActions();
}

void CSourceWindow::OnCallFrameEvaluated(int, U32, U64*, U8*) {
  // The side bar's flags depend on the call stack, so a newly evaluated frame can change the
  // icons.
  UpdateSidebarRowAddrs();
  UpdateSidebarIcons();
}

void CSourceWindow::OnBacktraceSelectionChanged(I64 index) {
  U64 a = ~0ull;
  // A negative index means nothing is selected and the trace is not asked. The location then stays
  // invalid and neither branch below acts.
  const bool selected = index >= 0 && CODE_TraceSelection(&a);
  const CSrcLoc loc = selected ? ELF_GetSrcLocAtAddr(a) : CSrcLoc();
  if (_IsLocationValid(loc) && ELF_FileExists(loc.fileNo)) {
    Open(ELF_GetFilePath(loc.fileNo), DOC_OPEN_SHOW, -1, QPoint(0, 0));
    const QPoint p = textEditor->GetAddrTextPos(a);
    if (p != QPoint(0, 0)) {
      textEditor->EnsureTextLineVisible(p.y(), GetViewRows() / 2);
      SetCursorTextPos(p);
      return;
    }
    // The address has no row of its own here, so the source line is shown instead, without taking
    // the focus or adding to the history.
    SelectSrcLoc(CSrcLoc(loc.fileNo, loc.line, 0, loc.status), 0, false, false);
    return;
  }
  if (selected && APPVAR_Get(PREF_TRACE_SYNC_WITH_CODE)) {
    // The selected entry has no source to show, so the old trace mark, selection and cursor go
    // rather than point at an unrelated line.
    textEditor->ClearHighlights(GUI_GetColor(COLOR_PC_BACKTRACE));
    UnselectAll();
    RemoveCursor();
  }
}
