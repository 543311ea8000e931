// mainwindow_hooks.cpp: the table of debug-window kinds and the narrow calls
// on windows and dialogs. Each window subsystem replaces its kind's entry
// with its own constructor when it joins the build.
#include "ui/mainwindow/mainwindow_hooks.h"

#include "ui/dialogs/welcomescreen.h"
#include "ui/framework/modelview.h"
#include "ui/framework/window.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/statusbar.h"
#include "ui/widgets/tablewidget.h"
#include "ui/windows/breakpoints/bpwindow.h"
#include "ui/windows/code/dasmwindow.h"
#include "ui/windows/code/sourcewindow.h"
#include "ui/windows/code/srcfileswindow.h"
#include "ui/windows/console/consolewindow.h"
#include "ui/windows/console/semihost.h"
#include "ui/windows/console/terminalwindow.h"
#include "ui/windows/core/callgraphwindow.h"
#include "ui/windows/core/callstackwindow.h"
#include "ui/windows/memory/memusage.h"
#include "ui/windows/memory/memwindow.h"
#include "ui/windows/profile/cpwindow.h"
#include "ui/windows/registers/regwindow.h"
#include "ui/windows/search/findresultswindow.h"
#include "ui/windows/timeline/tlwindow.h"
#include "ui/windows/symbols/funcwindow.h"
#include "ui/windows/symbols/globalswindow.h"
#include "ui/windows/symbols/localswindow.h"
#include "ui/windows/symbols/watchwindow.h"
#include "ui/windows/timeline/dsampwindow.h"
#include "ui/windows/timeline/powerwindow.h"
#include "ui/windows/trace/tracewindow.h"

namespace {

// Empty stand-ins: the base class the real window derives from, with the
// object name the real window gives itself.
template <const char* NAME>
CWindow* _PlainWindow(QWidget* parent) {
  return new CWindow(parent, QString::fromUtf8(NAME));
}

// The source window is the central widget, made with the main window as
// its parent.
CWindow* _SourceWindow(QWidget* parent) {
  if (CSourceWindow* w = CSourceWindow::Existing()) return w;
  return new CSourceWindow(parent);
}

CWindow* _DisassemblyWindow(QWidget* parent) { return CDisassemblyWindow::Instance(parent); }
CWindow* _BreakpointWindow(QWidget* parent) { return new CBreakpointWindow(parent); }
CWindow* _SourceFilesWindow(QWidget* parent) { return CSourceFilesWindow::Instance(parent); }
CWindow* _LocalsWindow(QWidget* parent) { return CLocalsWindow::Instance(parent); }
CWindow* _GlobalsWindow(QWidget* parent) { return CGlobalsWindow::Instance(parent); }
CWindow* _WatchWindow(QWidget* parent) { return new CWatchWindow(parent); }
CWindow* _FunctionsWindow(QWidget* parent) { return CFunctionsWindow::Instance(parent); }
CWindow* _CallStackWindow(QWidget* parent) { return CCallStackWindow::Instance(parent); }
CWindow* _CallGraphWindow(QWidget* parent) { return CCallGraphWindow::Instance(parent); }
CWindow* _MemoryWindow(QWidget* parent) { return new CMemoryWindow(parent); }
CWindow* _MemoryUsageWindow(QWidget* parent) {
  if (CMemoryUsageWindow* w = CMemoryUsageWindow::Existing()) return w;
  return new CMemoryUsageWindow(parent);
}
CWindow* _RegisterWindow(QWidget* parent) { return new CRegisterWindow(parent); }
// The sampling tables' exports report their progress in the status bar.
void _ProgressToStatusBar(CTableWidget* table) {
  table->startProgress = [](U32 minimum, U32 maximum, QString text) {
    STATUSBAR_StartProgress((int)minimum, (int)maximum, text);
  };
  table->setProgress = [](U32 value) { STATUSBAR_SetProgressValue((int)value); };
  table->endProgress = [] { STATUSBAR_EndProgress(); };
}
// The data sampling window is a singleton: the dock takes the one made
// first.
CWindow* _DataSamplingWindow(QWidget* parent) {
  // The table's statistics and its largest gap are those of the timeline's
  // data graph: a timeline not made yet is made first.
  CTimelineWindow::Instance();
  CDataSamplingWindow* w = CDataSamplingWindow::Existing();
  if (w) {
    if (parent && w->parentWidget() != parent) w->setParent(parent);
  } else {
    w = CDataSamplingWindow::Instance(parent);
  }
  _ProgressToStatusBar(w->SampleTable());
  return w;
}
// The power sampling window is a singleton too.
CWindow* _PowerSamplingWindow(QWidget* parent) {
  CPowerSamplingWindow* w = CPowerSamplingWindow::Instance(parent);
  if (w->parentWidget() != parent) w->setParent(parent);
  _ProgressToStatusBar(w->tableWidgetSamples);
  return w;
}
// The find results window is a singleton: the dock takes the one a
// producer may have made first.
CWindow* _FindResultsWindow(QWidget* parent) {
  if (CFindResultsWindow* w = CFindResultsWindow::Existing()) {
    if (parent && w->parentWidget() != parent) w->setParent(parent);
    return w;
  }
  return CFindResultsWindow::Instance(parent);
}
// The timeline window is a singleton: the dock takes the one made first.
CWindow* _TimelineWindow(QWidget* parent) {
  if (CTimelineWindow* w = CTimelineWindow::Existing()) {
    if (parent && w->parentWidget() != parent) w->setParent(parent);
    return w;
  }
  return CTimelineWindow::Instance(parent);
}
// The trace window is a singleton: the dock takes the one made first.
CWindow* _InstTraceWindow(QWidget* parent) {
  if (CInstTraceWindow* w = CInstTraceWindow::Existing()) {
    if (parent && w->parentWidget() != parent) w->setParent(parent);
    return w;
  }
  return CInstTraceWindow::Instance(parent);
}

const MW_WINDOW_MAKERS _noMakers = {};
const MW_WINDOW_MAKERS* _makers = &_noMakers;

// The plug-in windows come from above, through the makers the wiring
// installs before the main window is built.
CWindow* _RtosWindow(QWidget* parent) { return _makers->rtos(parent); }
CWindow* _CodeProfileWindow(QWidget* parent) { return _makers->codeProfile(parent); }
CWindow* _SmartViewWindow(QWidget* parent) { return _makers->smartView(parent); }

// The call stack's changes reach the main window.
void _ConnectCallStack(QObject* mainWindow, CWindow* callStack) {
  CMainWindow* main = qobject_cast<CMainWindow*>(mainWindow);
  CCallStackWindow* w = qobject_cast<CCallStackWindow*>(callStack);
  if (main && w)
    QObject::connect(w, &CCallStackWindow::CallStackChanged, main, &CMainWindow::OnCallStackChanged,
                     Qt::UniqueConnection);
}

// The console is a singleton: the main window's dock holds the one made
// first (a Print before the main window made none).
CWindow* _ConsoleWindow(QWidget* parent) {
  if (CConsoleWindow* w = CConsoleWindow::Existing()) {
    w->setParent(parent);
    return w;
  }
  return new CConsoleWindow(parent);
}
CWindow* _TerminalWindow(QWidget* parent) {
  if (CTerminalWindow* w = CTerminalWindow::Existing()) {
    w->setParent(parent);
    return w;
  }
  return new CTerminalWindow(parent);
}
void _CreateSemihost(QWidget*) { CSemiHost::Instance(); }
void _AddCommandListener(CWindow* console, CWindow* window) {
  if (auto* c = qobject_cast<CConsoleWindow*>(console)) c->AddCommandListener(window);
}
void _RemoveCommandListener(CWindow* console, CWindow* window) {
  if (auto* c = qobject_cast<CConsoleWindow*>(console)) c->RemoveCommandListener(window);
}

// The source window's document state and saves reach the main window (the
// File actions, the project file's reload question); the execution-counter
// resets of the source and disassembly windows reach the code profile
// window, which asks first.
void _ConnectCodeWindows(QObject* mainWindow, CWindow* source, CWindow* disassembly, CWindow* codeProfile) {
  CMainWindow* main = qobject_cast<CMainWindow*>(mainWindow);
  CSourceWindow* w = qobject_cast<CSourceWindow*>(source);
  if (codeProfile) {
    for (CWindow* code : {source, disassembly})
      if (code)
        QObject::connect(code, SIGNAL(ResetExecCounters()), codeProfile, SLOT(ClearDataWithNotification()),
                         Qt::UniqueConnection);
  } else if (CCodeProfileAcquirer* a = CCodeProfileAcquirer::Instance()) {
    // The window is made when first shown: until then the acquisition asks
    // and resets (and then hands the reset to the window), and takes the
    // snapshot loads and the preference the profile's caches follow.
    if (w) QObject::connect(w, &CSourceWindow::ResetExecCounters, a, &CCodeProfileAcquirer::ResetExecCounters);
    if (CDisassemblyWindow* d = qobject_cast<CDisassemblyWindow*>(disassembly))
      QObject::connect(d, &CDisassemblyWindow::ResetExecCounters, a, &CCodeProfileAcquirer::ResetExecCounters,
                       Qt::UniqueConnection);
    if (main) {
      QObject::connect(main, &CMainWindow::DebugSnapshotLoaded, a, &CCodeProfileAcquirer::OnDebugSnapshotLoaded);
      QObject::connect(main, &CMainWindow::UserPreferenceEdited, a, &CCodeProfileAcquirer::OnPreferenceEdited);
    }
  }
  if (!main || !w) return;
  QObject::connect(w, &CSourceWindow::DocumentStateChanged, main, &CMainWindow::OnDocStateChanged);
  QObject::connect(w, &CSourceWindow::DocumentSaved, main, &CMainWindow::OnDocSaved);
}

void _RefreshSourceFiles() {
  if (CSourceFilesDataModel* m = CSourceFilesWindow::ExistingFiles()) m->RefreshFiles();
}
QStringList _SourceFilePaths() { return CSourceFilesWindow::FilePaths(); }
void _SourceFileLocated(const QString& oldPath, const QString& newPath) {
  if (CSourceFilesDataModel* m = CSourceFilesWindow::ExistingFiles()) m->ReplaceFilePath(oldPath, newPath);
}

constexpr char _callStack[] = "Call Stack";
constexpr char _sourceFiles[] = "Source Files";
constexpr char _disassembly[] = "Disassembly";
constexpr char _breakpoints[] = "Break & Tracepoints";
constexpr char _globals[] = "Global Data";
constexpr char _locals[] = "Local Data";
constexpr char _functions[] = "Functions";
constexpr char _callGraph[] = "Call Graph";
constexpr char _memoryUsage[] = "Memory Usage";
constexpr char _codeProfile[] = "Code Profile";
constexpr char _instTrace[] = "Instruction Trace";
constexpr char _terminal[] = "Terminal";
constexpr char _dataSampling[] = "Data Sampling";
constexpr char _powerSampling[] = "Power Sampling";
constexpr char _timeline[] = "Timeline";
constexpr char _findResults[] = "Find Results";
constexpr char _console[] = "Console";
constexpr char _rtos[] = "RTOS";
constexpr char _registers[] = "Registers";

// Left, right and bottom dock areas (Qt::DockWidgetArea).
enum { _LEFT = 0x1, _RIGHT = 0x2, _BOTTOM = 0x8 };

const MW_WINDOW_KIND _kinds[MWK_COUNT] = {
    {_callStack, "Call Stack", "dockWidgetCallStack", "actionWindowShowCallStack", nullptr, _RIGHT, true,
     _CallStackWindow},
    {_sourceFiles, "Source Files", "dockWidgetSrcFiles", "actionWindowShowSrcFiles", nullptr, _LEFT, true,
     _SourceFilesWindow},
    {_disassembly, "Disassembly", "dockWidgetDisassembly", "actionWindowShowDisassembly", nullptr, _RIGHT, true,
     _DisassemblyWindow},
    {"Source", "Source", nullptr, nullptr, nullptr, 0, true, _SourceWindow},
    {_breakpoints, "Break && Tracepoints", "dockWidgetBreakpoints", "actionWindowShowBreakpoints", nullptr, _LEFT,
     true, _BreakpointWindow},
    {_globals, "Global Data", "dockWidgetGlobals", "actionWindowShowGlobalData", nullptr, _RIGHT, true, _GlobalsWindow},
    {_locals, "Local Data", "dockWidgetLocals", "actionWindowShowLocalData", nullptr, _RIGHT, true, _LocalsWindow},
    {_functions, "Functions", "dockWidgetFunctions", "actionWindowShowFunctions", nullptr, _LEFT, true,
     _FunctionsWindow},
    {_callGraph, "Call Graph", "dockWidgetCallGraph", "actionWindowShowCallGraph", nullptr, _LEFT, true,
     _CallGraphWindow},
    {_memoryUsage, "Memory Usage", "dockWidgetMemoryUsage", "actionWindowShowMemoryUsage", nullptr, _LEFT, true,
     _MemoryUsageWindow},
    {_codeProfile, "Code Profile", "dockWidgetCodeProfile", "actionWindowShowCodeProfile", nullptr, _LEFT, true,
     _CodeProfileWindow},
    {_instTrace, "Instruction Trace", "dockWidgetInstrTrace", "actionWindowShowInstTrace", nullptr, _LEFT, false,
     _InstTraceWindow},
    {_terminal, "Terminal", "dockWidgetTerminal", "actionWindowShowTerminal", nullptr, _BOTTOM, true,
     _TerminalWindow},
    {_dataSampling, "Data Sampling", "dockWidgetDataGraph", "actionWindowShowDataGraph", nullptr, _BOTTOM, true,
     _DataSamplingWindow},
    {_powerSampling, "Power Sampling", "dockWidgetPowerGraph", "actionWindowShowPowerGraph", nullptr, _BOTTOM, true,
     _PowerSamplingWindow},
    {_timeline, "Timeline", "dockWidgetTimeline", "actionWindowShowTimeline", nullptr, _BOTTOM, true,
     _TimelineWindow},
    {_findResults, "Find Results", "dockWidgetFindResults", "actionWindowShowFindResults", nullptr, _RIGHT, false,
     _FindResultsWindow},
    {_console, "Console", "dockWidgetConsole", "actionWindowShowConsole", nullptr, _BOTTOM, true, _ConsoleWindow},
    {_rtos, "RTOS", "dockWidgetOS", "actionWindowShowOS", nullptr, _RIGHT, true, _RtosWindow},
    {_registers, "Registers", nullptr, "actionWindowShowRegisters", "actionWindowNewRegistersWindow", _RIGHT, true,
     _RegisterWindow},
    {"Memory", "Memory", nullptr, "actionWindowShowMemory", "actionWindowNewMemoryWindow", _BOTTOM, true,
     _MemoryWindow},
    {"Watched Data", "Watched Data", nullptr, "actionWindowShowWatchedData", "actionWindowNewWatchWindow", _LEFT,
     true, _WatchWindow},
    {"SmartView", "SmartView", nullptr, "actionWindowShowSmartView", "actionWindowNewSmartViewWindow", _LEFT, true,
     _SmartViewWindow},
};

const MW_WINDOW_CALLS _calls = {
    _AddCommandListener,
    _CreateSemihost,
    CWelcomeScreen::Run,
    _ConnectCodeWindows,
    _ConnectCallStack,
    _RemoveCommandListener,
    _RefreshSourceFiles,
    _SourceFilePaths,
    _SourceFileLocated,
};

const MW_WINDOW_CALLS* _activeCalls = &_calls;

}  // namespace

namespace {

// The owner's maker the classes' hooks call, and the hook of one kind.
void (*_deferredOwnerMaker)(int) = nullptr;
template <int KIND>
void _SetHook(void (*&hook)(), bool on) {
  hook = on ? +[] { _deferredOwnerMaker(KIND); } : nullptr;
}

}  // namespace

void MW_SetDeferredMaker(int kind, void (*make)(int kind)) {
  if (make) _deferredOwnerMaker = make;
  const bool on = make != nullptr;
  switch (kind) {
    case MWK_CODE_PROFILE:
      // The counting goes on without the window until it is made.
      if (on) CCodeProfileAcquirer::Instance(true);
      break;
    case MWK_SOURCE_FILES: _SetHook<MWK_SOURCE_FILES>(CSourceFilesWindow::MakeHook, on); break;
    case MWK_GLOBALS: _SetHook<MWK_GLOBALS>(CGlobalsWindow::MakeHook, on); break;
    case MWK_LOCALS: _SetHook<MWK_LOCALS>(CLocalsWindow::MakeHook, on); break;
    case MWK_DATA_SAMPLING: _SetHook<MWK_DATA_SAMPLING>(CDataSamplingWindow::MakeHook, on); break;
    case MWK_POWER_SAMPLING: _SetHook<MWK_POWER_SAMPLING>(CPowerSamplingWindow::MakeHook, on); break;
    case MWK_TIMELINE: _SetHook<MWK_TIMELINE>(CTimelineWindow::MakeHook, on); break;
    case MWK_CALL_STACK: _SetHook<MWK_CALL_STACK>(CCallStackWindow::MakeHook, on); break;
    case MWK_INST_TRACE: _SetHook<MWK_INST_TRACE>(CInstTraceWindow::MakeHook, on); break;
    case MWK_FIND_RESULTS: _SetHook<MWK_FIND_RESULTS>(CFindResultsWindow::MakeHook, on); break;
    case MWK_DISASSEMBLY: _SetHook<MWK_DISASSEMBLY>(CDisassemblyWindow::MakeHook, on); break;
    default: break;
  }
}

void MW_SetWindowMakers(const MW_WINDOW_MAKERS* makers) { _makers = makers ? makers : &_noMakers; }
const MW_WINDOW_MAKERS& MW_GetWindowMakers() { return *_makers; }

const MW_WINDOW_KIND& MW_GetWindowKind(int kind) { return _kinds[kind >= 0 && kind < MWK_COUNT ? kind : 0]; }

const MW_WINDOW_CALLS& MW_GetWindowCalls() { return *_activeCalls; }

const MW_WINDOW_CALLS* MW_SetWindowCalls(const MW_WINDOW_CALLS* calls) {
  const MW_WINDOW_CALLS* previous = _activeCalls;
  _activeCalls = calls ? calls : &_calls;
  return previous;
}
