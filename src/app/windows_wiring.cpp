// windows_wiring.cpp: the debug windows' tables (breakpoints, code, step
// commands, trace, timeline) and the trace stores'.
#include "app/windows_wiring.h"

#include <QApplication>
#include <QThread>

#include "app/plugin_wiring.h"
#include "app/search_wiring.h"
#include "app/wiring_shared.h"
#include "commands/cmdparse.h"
#include "core/instcache.h"
#include "foundation/app/appenv.h"
#include "foundation/app/log.h"
#include "project/session.h"
#include "trace/services.h"
#include "state/runcmds.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/mainwindow_peers.h"
#include "ui/mainwindow/statusbar.h"
#include "ui/widgets/helpers.h"
#include "ui/widgets/messagebox.h"
#include "state/bpservices.h"
#include "ui/windows/code/code_hooks.h"
#include "ui/windows/code/dasmwindow.h"
#include "ui/windows/code/sourcewindow.h"
#include "ui/windows/profile/cpmodel.h"
#include "ui/windows/profile/cprof.h"
#include "ui/windows/profile/cpwindow.h"
#include "ui/windows/registers/regwindow.h"
#include "ui/windows/symbols/symwindow.h"
#include "ui/windows/timeline/dsampwindow.h"
#include "ui/windows/timeline/tlplot_hooks.h"
#include "ui/windows/timeline/tltime.h"
#include "ui/windows/timeline/tlwindow.h"
#include "ui/windows/trace/trace_hooks.h"
#include "ui/windows/trace/tracewindow.h"

using namespace Wiring;

namespace {

bool _ShowRegisterToolTip(const QString& name, int delayMs) {
  CRegisterWindow* w = CRegisterWindow::GetRegisterWindow(0);
  return w && w->ShowRegisterToolTip(name, delayMs);
}

// The instruction cache's code ranges as {start, size} pairs; the cache
// lives on the GUI thread, so another thread's save finds none.
U32 _TraceCodeRanges(U32 capacity, U64* pairs) {
  if (QThread::currentThreadId() != APP_GuiThreadId) return 0;
  const QAddrRanges& ranges = INSTCACHE_GetCodeRanges();
  U32 i = 0;
  for (const CAddrRange& r : ranges) {
    if (i >= capacity) break;
    pairs[2 * i] = r.start;
    pairs[2 * i + 1] = r.size;
    i++;
  }
  return (U32)ranges.size();
}

// The stores' failure texts become the session layer's last error.
const TRACE_SERVICES _traceServices = {
    SESSION_StoreError,  // setLastError
    _TraceCodeRanges,    // codeRanges: the instruction cache
};

// --- breakpoint and code windows --------------------------------------------------

// Both code windows recompute their side bars after a breakpoint change;
// the source window joins when it exists.
void _BpRefreshSideBars() {
  if (CSourceWindow* s = CSourceWindow::Existing()) s->UpdateSidebar();
  if (CDisassemblyWindow* w = CDisassemblyWindow::Existing()) {
    w->UpdateSidebar();
    w->Repaint();
  }
}

// Edited or saved documents no longer match the program's line numbers.
bool _BpIsDocumentModified(U32 fileNo) {
  const CSourceWindow* w = CSourceWindow::Existing();
  return w && w->IsDocumentModified(fileNo);
}

// The console's text goes to the command layer's console; without one,
// to the log.
void _BpConsolePrint(const QString& text, int msgClass) {
  if (!CMD_Print(msgClass, text)) LOG_GuiInfo(text);
}

// A symbol shown in a symbol window, by its instance number.
bool _FindSymbolById(U64 id, CSymbol* out) {
  const CSymbol* s = CSymbolsWindow::FindSymbolById(id);
  if (!s) return false;
  if (out) *out = *s;
  return true;
}

void _BpShowMessage(const QString& title, const QString& text) {
  if (qobject_cast<QApplication*>(QCoreApplication::instance())) CMessageBox::ShowInformation(title, text);
}

const BP_SERVICES _bpServices = {
    nullptr,              // srcLineText: the program information's document text
    _BpRefreshSideBars,   // refreshSideBars: the source and disassembly windows
    _FindSymbolById,      // findSymbolById: the symbol windows' rows
    _BpConsolePrint,      // consolePrint: the command layer's console
    _BpShowMessage,       // showMessage: the widgets' information box
    _BpIsDocumentModified,  // isDocumentModified: the source window's documents
    _AppClosing,          // appClosing: the main window accepted its close
    APP_RtosTasks,        // rtosTasks: the RTOS window
};

// The step commands' instruction steps are the disassembly window's (a step
// over a call runs to the next instruction).
void _CodeStepInstruction(int step) {
  CDisassemblyWindow* w = CDisassemblyWindow::Instance();
  if (step == CMDCODE_STEP_OVER) w->StepOverInstruction();
  else w->StepInstruction();
}

// Source-level steps are the source window's while it is the active code
// window.
bool _CodeSourceWindowActive() {
  const CSourceWindow* w = CSourceWindow::Existing();
  return w && w->IsActive();
}

void _CodeStepSource(int step) {
  CSourceWindow* w = CSourceWindow::Instance();
  if (step == CMDCODE_STEP_INTO) w->StepIntoAsync();
  else if (step == CMDCODE_STEP_OVER) w->StepOverAsync();
  else w->StepOutAsync();
}

void _CodeSetSourceWindowActive(bool active) {
  if (CSourceWindow* w = CSourceWindow::Existing()) w->SetActive(active);
}

const CMDCODE_SERVICES _cmdCodeServices = {
    _CodeSourceWindowActive,  // sourceWindowActive: the source window's activation
    _CodeStepSource,          // stepSource: the source window's steps
    _CodeStepInstruction,   // stepInstruction: the disassembly window
};

void _CodeProgressStart(const QString& text, U32 maximum) { STATUSBAR_StartProgress(0, (int)maximum, text); }
void _CodeProgressValue(U32 value) { STATUSBAR_SetProgressValue((int)value); }
void _CodeProgressEnd() { STATUSBAR_EndProgress(); }

// The trace row the code windows follow: the cursor's instruction while a
// trace position is the backtrace selection.
bool _CodeTraceSelection(U64* addr) {
  const CInstTraceWindow* w = CInstTraceWindow::Existing();
  return w && w->IsBacktraceActive() && w->GetCursorInstAddr(addr);
}

const CODE_SERVICES _codeServices = {
    CPROF_GetTotalFetchCount,     // totalFetchCount: the code profile analysis
    CPROF_GetFetchCount,          // fetchCount
    CPROF_GetSkipCount,           // skipCount
    CPROF_GetFetchCountInRange,   // rangeFetchCount
    CPROF_GetSkipCountInRange,    // rangeSkipCount
    CPROF_GetInstCoveragePixmap,  // instCoverageBar
    CPROF_GetLineCoveragePixmap,  // rangeCoverageBar
    _ShowRegisterToolTip, // showRegisterToolTip: the first register window
    APP_DasmPlugins,      // dasmPlugins: the script plug-in manager
    _CodeTraceSelection,  // traceSelection: the trace window's cursor row
    _CodeSetSourceWindowActive,  // setSourceWindowActive: the source window
    _CodeProgressStart,   // progressStart: the status bar
    _CodeProgressValue,   // progressValue
    _CodeProgressEnd,     // progressEnd
    CP_SetOwnerCodeRanges,  // setOwnerCodeRanges: the code profile model
    APP_FindFromEditor,     // findFromEditor: the find dialog and the quick find
    CDataSamplingWindow::IsExpressionGraphable,  // isExpressionGraphable: the data sampling window
};

// The trace window's time base and time references are the timeline's.
I64 _TraceTimeRef(I32 index) {
  return index >= 0 && (U64)index < TL_TimeRefs.count ? TL_TimeRefs.items[index] : 0;
}
I32 _TraceTimeRefCount() { return (I32)TL_TimeRefs.count; }
void _TraceToggleTimeRef(I64 time, I64 tolerance) { TL_ToggleTimeRef(time, tolerance); }

void _TraceStatusMessage(const QString& text) { CStatusBar::Instance()->showMessage(text, 0); }
void _TraceProgressStart(const QString& text, I32 maximum) { STATUSBAR_StartProgress(0, maximum, text); }
void _TraceProgressValue(I32 value) { STATUSBAR_SetProgressValue(value); }

const TRACEWIN_SERVICES _traceWinServices = {
    TL_GetInstTimePs,          // instTimePs: the timeline's time base
    TL_GetInstAtTimePs,        // instAtTimePs
    TL_FindTimeRefAtOrBefore,  // findTimeRefAtOrBefore: the shared references
    _TraceTimeRef,             // timeRef
    _TraceTimeRefCount,        // timeRefCount
    _TraceToggleTimeRef,       // toggleTimeRef
    TL_ClearTimeRefs,          // clearTimeRefs
    APP_AddTraceResultsTab,    // addResultsTab: the find results window
    APP_AddTraceResult,        // addTraceResult
    APP_AddTraceResultNoLabel,  // addTraceResultNoLabel
    APP_FinishTraceResults,    // finishResults
    APP_CloseTraceResultTabs,  // closeTraceResultTabs
    _TraceStatusMessage,       // statusMessage: the status bar
    _TraceProgressStart,       // progressStart
    _TraceProgressValue,       // progressValue
    STATUSBAR_EndProgress,     // progressEnd
};

// The timeline's code pane highlights the call at the cursor while the
// main window holds a backtrace selection.
bool _TimelineBacktraceActive() {
  const CMainWindow* m = qobject_cast<CMainWindow*>(GUI_GetMainWindow());
  return m && m->backtraceSelected;
}

const TLPLOT_SERVICES _tlPlotServices = {
    _TimelineBacktraceActive,  // backtraceSelectionActive: the main window's flag
};

// The timeline window's clearing of the trace and the code profile.
void _TimelineResetInstTrace() {
  if (CMainWindow* m = FindMainWindow()) {
    m->ResetInstTrace();
  } else {
    ITRACE_Clear();
    MW_ClearTimeReferences();
  }
}
void _TimelineResetCodeProfile() {
  if (CCodeProfileDataModel* m = CCodeProfileDataModel::ProgramModel()) m->ResetProfileData();
  CCodeProfileWindow::ResetAcquisition();
}
bool _TimelineTraceUpdating() {
  const CInstTraceWindow* w = CInstTraceWindow::Existing();
  return w && w->IsUpdating();
}

const TLWINDOW_SERVICES _tlWindowServices = {
    _TimelineResetInstTrace,              // resetInstTrace: the main window
    CMainWindow::GetBacktraceSelection,   // backtraceSelection: the main window
    _TimelineResetCodeProfile,            // resetCodeProfile: the code profile
    _TimelineTraceUpdating,               // traceUpdating: the instruction trace window
};

}  // namespace

const TRACE_SERVICES* APP_TraceServices() { return &_traceServices; }
const BP_SERVICES* APP_BpServices() { return &_bpServices; }
const CODE_SERVICES* APP_CodeServices() { return &_codeServices; }
const CMDCODE_SERVICES* APP_CmdCodeServices() { return &_cmdCodeServices; }
const TRACEWIN_SERVICES* APP_TraceWinServices() { return &_traceWinServices; }
const TLPLOT_SERVICES* APP_TlPlotServices() { return &_tlPlotServices; }
const TLWINDOW_SERVICES* APP_TlWindowServices() { return &_tlWindowServices; }
