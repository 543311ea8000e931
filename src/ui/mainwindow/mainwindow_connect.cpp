// mainwindow_connect.cpp: the wiring of the main window: form actions to
// command slots, timers, the project, the file finder and some windows to
// the main window, and each debug window with the main window and with
// every other window (the selection mesh).
#include <QApplication>
#include <QGuiApplication>
#include <QHash>
#include <QMetaMethod>
#include <QScreen>
#include <QToolButton>

#include "foundation/files/filefinder.h"
#include "foundation/os/ctimer.h"
#include "project/project.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/mainwindow_hooks.h"
#include "ui/widgets/dockwindow.h"

namespace {

// Actions whose slot follows the naming rule: "action" + Group + Name runs
// "OnAction" + Group + Name + "Triggered()".
struct _RULE_GROUP {
  // The group is the capitalised middle part of both names. Group "Debug" with the name "StepInto"
  // gives the action "actionDebugStepInto" and the slot "OnActionDebugStepIntoTriggered()".
  const char* group;
  // In the table a long list is made of adjacent string literals, which the language joins without
  // a separator. Each continued piece therefore has to end with a blank: without it
  // "CloseAllUnedited" and "SelectInExplorer" would become one name, and neither action would be
  // connected.
  const char* names;  // blank-separated
};

// A name listed here needs both a form action and a slot that fit the rule. The compiler checks
// neither, because both names are put together at run time. An action that fits the rule but is
// not listed stays unconnected by this table, and nothing reports it.
const _RULE_GROUP _ruleActions[] = {
    {"File",
     "NewProject NewProjectWizard Open OpenRecentProgram OpenProjectInEditor Load OpenProjectFolder "
     "OpenProgramFolder OpenSrcFolder OpenZeltaFolder Close CloseAll CloseAllButThis CloseAllUnedited "
     "SelectInExplorer LocateOnDisk Reload Save SaveAs SaveCopyAs SaveAll SaveProjAs Exit"},
    {"Edit", "Copy SelectAll Preference SysVar Font Color DisplayFormat RefreshRate MemZone"},
    {"Export", "Trace CodeProfile Dasm PowerGraphs DataGraphs CodeProfileCSV"},
    {"Find", "Text TextInFiles TextInTrace SrcFile Func GlobalData"},
    {"Tools", "DebugSettings TraceSettings SemihostSettings Preferences SysVars"},
    {"Debug",
     "Connect Disconnect Stop Continue Halt Download StepInto StepOut StepOver SetNextPC SetNextStmnt RunTo "
     "SetResetMode SetConnectMode ReadIntoInstCache IsHalted LoadSnapshot SaveSnapshot"},
    {"Snapshot", "SaveReg SaveU32 LoadReg LoadU32 ReadReg ReadU32"},
    {"Help", "About ReleaseNotes Commands"},
    {"OS", "AddContextSwitchSymbol"},
    {"Timeline", "Reset"},
    {"Util", "Sleep"},
    {"Script", "Exec DefineConst"},
    {"Process", "Exec"},
    {"Register", "GetAddr"},
    {"Window",
     "Show Close CloseAll Dock Undock SetDisplayFormat Add Insert Remove Clear ExpandAll CollapseAll "
     "WaitForUpdate Export ShowFullScreen"},
    {"Toolbar",
     "Show Close ShowFile ShowViews ShowDebug ShowBreakpoints ShowCustom AddCustomButton RemoveCustomButton "
     "EnableCustomButton DisableCustomButton PressButton"},
    {"Set", "Device FlashLoader VexoScript VexoLogFile TIFSpeed JTAGConfig Semihosting QVT"},
    {"Config", "Semihosting"},
    {"Show",
     "Data MemoryMap Source Declaration Definition Disassembly CallGraph Line InstTrace Memory NextResult "
     "PrevResult PC PCLine"},
    {"Break",
     "ClearAll EnableAll DisableAll ClearAllOnData SetOnSrc SetOnSrcEx ClearOnSrc EnableOnSrc DisableOnSrc "
     "SetOnData ClearOnData EnableOnData DisableOnData SetOnSymbol ClearOnSymbol EnableOnSymbol DisableOnSymbol "
     "Set SetEx Clear Enable Disable Edit EditOnData EditOnSymbol SetVectorCatch SetType SetCommand "
     "SetCommandOnAddr"},
    {"Target",
     "SetReg GetReg WriteU64 WriteU32 WriteU16 WriteU8 ReadU64 ReadU32 ReadU16 ReadU8 FillMemory FillMemoryEx "
     "LoadMemory SaveMemory ReadMemory SetEndianess LoadMemoryMap AddMemorySegment EraseChip"},
    {"Exec", "Connect Reset Download"},
    {"Elf", "GetBaseAddr GetFileClass GetEntryPointPC GetEntryFuncPC GetExprValue GetEndianess SetConfig "
            "PrintSectionInfo"},
    {"Trace", "SetPoint ClearPoint EnablePoint DisablePoint ClearAllPoints Reset"},
    {"Watch", "Quick Add Insert Remove Dialog"},
    {"Profile", "Exclude Include Reset"},
    {"Coverage", "Exclude Include ExcludeNOPs"},
    {"DataGraph", "Add"},
};

// Actions whose slot does not follow the rule.
struct _EXCEPTION {
  const char* action;
  // ConnectSignals appends the "()", so an entry that already had parentheses would match no slot.
  const char* slot;  // without parentheses
};

// Several actions may lead to one slot: the three reset actions all run
// OnActionDebugResetTriggered, and download-and-reset, attach and attach-and-halt all run
// OnActionDebugStartTriggered. The connected triggered() passes no argument, so the call itself
// does not tell which action was used.
const _EXCEPTION _exceptions[] = {
    {"actionExportTraceDlg", "OnActionExportTraceDialogTriggered"},
    {"actionExportCodeProfileDlg", "OnActionExportCodeProfileDialogTriggered"},
    {"actionExportDasmDlg", "OnActionExportDasmDialogTriggered"},
    {"actionExportPowerGraphsDlg", "OnActionExportPowerGraphsDialogTriggered"},
    {"actionExportDataGraphsDlg", "OnActionExportDataGraphsDialogTriggered"},
    {"actionDebugExec", "OnActionExecCmdTriggered"},
    {"actionDebugExecAddCommandOnOpen", "OnActionExecAddCommandOnOpenTriggered"},
    {"actionDebugResetHalt", "OnActionDebugResetTriggered"},
    {"actionDebugResetRun", "OnActionDebugResetTriggered"},
    {"actionDebugResetBreakAtSymbol", "OnActionDebugResetTriggered"},
    {"actionDebugDownloadReset", "OnActionDebugStartTriggered"},
    {"actionDebugAttach", "OnActionDebugStartTriggered"},
    {"actionDebugAttachHalt", "OnActionDebugStartTriggered"},
    {"actionHelpManual", "OnActionHelpUserGuideTriggered"},
    {"actionSetHostInterface", "OnActionSetHostIFTriggered"},
    {"actionSetTargetInterface", "OnActionSetTargetIFTriggered"},
    {"actionProjAddSvdFile", "OnActionProjectAddSvdFileTriggered"},
    {"actionProjConfigSWO", "OnActionProjectConfigSWOTriggered"},
    {"actionProjSetSWO", "OnActionProjectSetSWOTriggered"},
    {"actionProjSetTraceSource", "OnActionProjectSetTraceSourceTriggered"},
    {"actionProjSetTracePortWidth", "OnActionProjectSetTracePortWidthTriggered"},
    {"actionProjSetTraceTiming", "OnActionProjectSetTraceTimingTriggered"},
    {"actionProjSetTraceFile", "OnActionProjectSetTraceFileTriggered"},
    {"actionProjSetOSPlugin", "OnActionProjectSetOSPluginTriggered"},
    {"actionProjSetCorePlugin", "OnActionProjectSetCorePluginTriggered"},
    {"actionProjSetDasmPlugin", "OnActionProjectSetDasmPluginTriggered"},
    {"actionProjSetSmartViewPlugin", "OnActionProjectSetSmartViewPluginTriggered"},
    {"actionProjSetBPType", "OnActionProjectSetBPTypeTriggered"},
    {"actionProjRelocateSymbols", "OnActionProjectRelocateSymbolsTriggered"},
    {"actionProjSetConsoleLogFile", "OnActionProjectSetConsoleLogFileTriggered"},
    {"actionProjSetTerminalLogFile", "OnActionProjectSetTerminalLogFileTriggered"},
    {"actionProjDisableSessionSave", "OnActionProjectDisableSessionSaveTriggered"},
    {"actionProjSetMemZoneRunning", "OnActionProjectSetMemZoneRunningTriggered"},
    {"actionProjConfigDasm", "OnActionProjectConfigDasmTriggered"},
    {"actionProjAddRootPath", "OnActionProjectAddRootPathTriggered"},
    {"actionProjAddSearchPath", "OnActionProjectAddSearchPathTriggered"},
    {"actionProjAddFileAlias", "OnActionProjectAddFileAliasTriggered"},
    {"actionProjAddPathSubstitute", "OnActionProjectAddPathSubstituteTriggered"},
    {"actionProjAddQVTSearchRange", "OnActionAddQVTSearchRangeTriggered"},
    {"actionShowPointerValueSrc", "OnActionShowPtrValueSrcTriggered"},
    {"actionShowPointerValueDasm", "OnActionShowPtrValueDasmTriggered"},
    {"actionShowPointerValueData", "OnActionShowPtrValueDataTriggered"},
    {"actionTargetSetAccessWidth", "OnActionSetAccessWidthTriggered"},
    {"actionTargetPowerOn", "OnActionTargetPowerTriggered"},
    {"actionWindowNewMemoryWindow", "OnActionNewMemoryWindowTriggered"},
    {"actionWindowNewRegistersWindow", "OnActionNewRegisterWindowTriggered"},
    {"actionWindowNewWatchWindow", "OnActionNewWatchWindowTriggered"},
    {"actionWindowNewSmartViewWindow", "OnActionNewSmartViewWindowTriggered"},
    {"actionITraceSetSyncWithCode", "OnActionTraceSetSyncWithCodeTriggered"},
};

// The three logging commands are connected plain: the console never echoes
// them.
const _EXCEPTION _plain[] = {
    {"actionUtilLog", "OnActionUtilLogTriggered"},
    {"actionUtilLogHex", "OnActionUtilLogHexTriggered"},
    {"actionUtilError", "OnActionUtilErrorTriggered"},
};

// SLOT() and SIGNAL() of a method name built at run time.
QByteArray _Slot(const QByteArray& signature) { return "1" + signature; }

// The eight selection signals and the slots of the same meaning.
const char* const _selectionSignals[][2] = {
    {SIGNAL(InstSelected(U64)), SLOT(OnInstSelected(U64))},
    {SIGNAL(BacktraceSelectionChanged(I64)), SLOT(OnBacktraceSelectionChanged(I64))},
    {SIGNAL(SrcLocSelected(CSrcLoc,int)), SLOT(OnSrcLocSelected(CSrcLoc,int))},
    {SIGNAL(TimeSelected(I64)), SLOT(OnTimeSelected(I64))},
    {SIGNAL(SymbolSelected(U64)), SLOT(OnSymbolSelected(U64))},
    {SIGNAL(FuncSelected(ELF_SYM_HANDLE)), SLOT(OnFuncSelected(ELF_SYM_HANDLE))},
    {SIGNAL(BacktraceSelected(I64)), SLOT(OnBacktraceSelected(I64))},
    {SIGNAL(TimeReferencesChanged()), SLOT(OnTimeReferencesChanged())},
};

// Taken from the table, so a new pair of signal and slot there resizes the arrays in
// _SELECTION_METHODS and extends every loop over them. With the present rows it is 8.
enum { _SELECTION_SIGNALS = sizeof _selectionSignals / sizeof _selectionSignals[0] };

// A class's selection signals and slots, looked up once: a connect by name
// parses and looks up both for every pair of windows.
struct _SELECTION_METHODS {
  // Index i stands for row i of _selectionSignals in both arrays. That shared index is all that
  // pairs a signal with its slot, so the two must be filled in the same order.
  QMetaMethod signal[_SELECTION_SIGNALS];
  QMetaMethod slot[_SELECTION_SIGNALS];
};

// Looks up the methods by the window's class, not by the window: two memory windows of one class
// share an entry, while a derived class has a meta-object and an entry of its own. The cache has
// no lock and belongs to the GUI thread.
const _SELECTION_METHODS& _SelectionMethods(const QMetaObject* meta) {
  static QHash<const QMetaObject*, _SELECTION_METHODS> known;
  auto it = known.find(meta);
  if (it != known.end()) return *it;
  _SELECTION_METHODS m;
  for (int i = 0; i < _SELECTION_SIGNALS; i++) {
    // SIGNAL and SLOT put a code digit before the signature.
    m.signal[i] = meta->method(meta->indexOfSignal(QMetaObject::normalizedSignature(_selectionSignals[i][0] + 1)));
    // The + 1 steps over the code digit, so "1OnTimeSelected(I64)" is looked up as
    // "OnTimeSelected(I64)". The signature is normalised first because Qt compares it as text, and
    // a stray blank would make the look-up fail. The index counts inherited methods too, so a slot
    // declared in a base class is found.
    m.slot[i] = meta->method(meta->indexOfSlot(QMetaObject::normalizedSignature(_selectionSignals[i][1] + 1)));
  }
  return *known.insert(meta, m);
}

// The window's actions by name, as findChild finds them: the first direct
// child of a name, and below the direct children only when none has it.
// The form's actions are all direct children, and a look-up by name walks
// every child of the window each time.
class _ACTION_INDEX {
 public:
  // Walks the direct children once and keeps their names, so that the many look-ups in
  // ConnectSignals become hash look-ups. Actions without a name are left out, as no look-up could
  // ask for them.
  explicit _ACTION_INDEX(QObject* owner) : owner(owner) {
    for (QAction* a : owner->findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly)) {
      const QString name = a->objectName();
      // The contains test keeps the first action of a name. A plain insert would replace it with
      // the last one, and the result would differ from that of findChild.
      if (!name.isEmpty() && !byName.contains(name)) byName.insert(name, a);
    }
  }
  QAction* Find(const QString& name) const {
    if (QAction* a = byName.value(name)) return a;
    // Reached only for a name that is not in the index. It searches the whole tree below the
    // owner, which also finds actions added after the index was built, and gives null when there
    // is none.
    return owner->findChild<QAction*>(name);
  }

 private:
  // Not owned. The index keeps bare pointers to the owner and its actions, so it should live no
  // longer than they do; ConnectSignals uses it as a local.
  QObject* owner;
  QHash<QString, QAction*> byName;
};

}  // namespace

// Makes the links that exist once per main window; those of each debug window are made by
// ConnectWindow. The form, the timers, the two button panels, the view actions and the windows
// must exist before the call, because their pointers are read here. It is meant to run once: a
// second run would repeat plain connects such as those for the screens, and their slots would then
// run twice per signal.
void CMainWindow::ConnectSignals() {
  // A filter on the application object sees the events of all objects in the GUI thread before
  // they do, not just those of this window. Work done in the filter is therefore paid for on every
  // event.
  qApp->installEventFilter(this);

  // The timers are only connected here, not started. OnAppAboutToQuit later stops those that are
  // children of this window, so that no timeout runs into the quit sequence.
  Connect(tabBarUpdateTimer, SIGNAL(timeout()), this, SLOT(OnTabBarUpdateTimerTimeout()));
  Connect(onlinePeriodicUpdateTimer, SIGNAL(timeout()), this, SLOT(OnOnlinePeriodicUpdateTimerTimeout()));
  Connect(windowStateRestoreTimer, SIGNAL(timeout()), this, SLOT(OnWindowStateRestoreTimeout()));
  Connect(windowStateSaveTimer, SIGNAL(timeout()), this, SLOT(OnWindowStateSaveTimeout()));
  Connect(userFileSaveTimer, SIGNAL(timeout()), this, SLOT(OnUserFileSaveTimeout()));
  Connect(windowShownTimer, SIGNAL(timeout()), this, SLOT(OnWindowShown()));
  Connect(targetHaltedTimer, SIGNAL(timeout()), this, SLOT(OnTargetHaltedAndTOElapsed()));

  // Qt 6 reports screens one by one instead of a changed count.
  connect(qApp, &QGuiApplication::screenAdded, this, &CMainWindow::OnScreenCountChanged);
  connect(qApp, &QGuiApplication::screenRemoved, this, &CMainWindow::OnScreenCountChanged);

  const _ACTION_INDEX actions(this);
  for (const _RULE_GROUP& g : _ruleActions) {
    for (const QString& name : QString::fromLatin1(g.names).split(' ', Qt::SkipEmptyParts)) {
      // The tail is shared by the action name and the slot name, which is why a single table entry
      // is enough for both.
      const QString tail = QString::fromLatin1(g.group) + name;
      QAction* a = actions.Find("action" + tail);
      if (!a) {
        // A missing action is reported and skipped, so one wrong name does not cost the remaining
        // commands their connections.
        qWarning("CMainWindow: form action %s missing", qPrintable("action" + tail));
        continue;
      }
      // The signature is built in a temporary byte array. It lives until the end of this full
      // expression, which is long enough for the call; a pointer from constData kept in a variable
      // would dangle.
      Connect(a, SIGNAL(triggered()), this, _Slot(("OnAction" + tail + "Triggered()").toLatin1()).constData());
    }
  }
  for (const _EXCEPTION& e : _exceptions) {
    // Unlike the loop above, an action that is not found is passed over without a warning, so a
    // misspelt action name in _exceptions shows only as a command that does nothing.
    if (QAction* a = actions.Find(QString::fromLatin1(e.action)))
      Connect(a, SIGNAL(triggered()), this, _Slot(QByteArray(e.slot) + "()").constData());
  }
  // A submenu has an action of its own, apart from its entries. Connecting it makes the menu's own
  // action run the same slot as the panel's button.
  Connect(ui.menuReset->menuAction(), SIGNAL(triggered()), this, SLOT(OnActionDebugResetTriggered()));
  Connect(ui.menuConnect->menuAction(), SIGNAL(triggered()), this, SLOT(OnActionDebugStartTriggered()));

  // The split buttons act on press, not on release.
  Connect(resetPanel.buttonReset, SIGNAL(pressed()), this, SLOT(OnActionDebugResetTriggered()));
  Connect(connectPanel.buttonConnect, SIGNAL(pressed()), this, SLOT(OnActionDebugStartTriggered()));

  for (const _EXCEPTION& e : _plain) {
    if (QAction* a = actions.Find(QString::fromLatin1(e.action)))
      connect(a, SIGNAL(triggered()), this, _Slot(QByteArray(e.slot) + "()").constData());
  }

  // The View entries of the single-instance windows; the entries of the
  // four View submenus are connected as the submenus are filled.
  for (auto it = viewActions.cbegin(); it != viewActions.cend(); ++it)
    if (it.key()->parent() == this) Connect(it.key(), SIGNAL(triggered()), this, SLOT(OnActionViewWindowTriggered()));

  // The main window itself follows these two project signals. Opening and closing are sent to the
  // debug windows by the links in ConnectWindow.
  CProject* project = CProject::Instance();
  Connect(project, SIGNAL(ModifiedChanged(bool)), this, SLOT(OnProjectModifiedChanged(bool)));
  Connect(project, SIGNAL(AboutToClose(QString)), this, SLOT(OnProjectAboutToClose(QString)));

  // An entry of this table may be null, so each one is tested before it is called, and the links
  // it would make are then left out.
  const MW_WINDOW_CALLS& calls = MW_GetWindowCalls();
  // The window pointers are passed with their present values, so a window created after this point
  // gets no links from this call.
  if (calls.connectCodeWindows) calls.connectCodeWindows(this, sourceWindow, disassemblyWindow, codeProfileWindow);

  CFileFinder* finder = CFileFinder::Instance();
  Connect(finder, SIGNAL(SrcFilePathResolved(QString,QString)), this, SLOT(OnSrcFileLocated(QString,QString)));
  Connect(finder, SIGNAL(SrcFileResStatsChanged()), this, SLOT(OnFilePathResolutionStatsChanged()));

  if (calls.connectCallStack) calls.connectCallStack(this, callStackWindow);

  // This leads to the second step of the end of a run, after the main window has accepted its
  // close: OnAppAboutToQuit stops the timers, waits for the device thread and releases the stores.
  Connect(qApp, SIGNAL(aboutToQuit()), this, SLOT(OnAppAboutToQuit()));

  // The windows whose commands the console echoes, in this order; a window
  // already registered is skipped by the console itself.
  if (calls.addCommandListener && consoleWindow) {
    // For the kinds of window that can exist several times only the first is listed. value(0)
    // gives null when there is none, and the loop below skips null entries.
    const QList<CWindow*> listeners = {
        this, breakpointWindow, terminalWindow, callStackWindow,
        registerWindows.value(0), memoryWindows.value(0), watchWindows.value(0), smartViewWindows.value(0),
        disassemblyWindow, globalsWindow, localsWindow, instTraceWindow, callStackWindow,
        callGraphWindow, sourceWindow, sourceFilesWindow, findResultsWindow, codeProfileWindow,
        dataSamplingWindow, powerSamplingWindow, rtosWindow};
    for (CWindow* w : listeners)
      if (w) calls.addCommandListener(consoleWindow, w);
  }

  // The queued connection makes the slot run from the main window's event loop, never inside the
  // emit itself, whichever thread the signal comes from.
  connect(this, SIGNAL(DeviceConnectionLostSignalled()), this, SLOT(OnDeviceConnectionLostSignalled()),
          Qt::QueuedConnection);
}

// Links one debug window with the main window, the project, its dock and the other windows. Except
// for ContentChanged the links are not unique, so a second call for the same window would make its
// slots run twice. breakpointWindow and watchWindows must be up to date before the call: they
// decide whether a change of content schedules a save of the user file. A null window is ignored.
void CMainWindow::ConnectWindow(CWindow* w, bool outgoingOnly) {
  if (!w) return;
  // Linked through member pointers: a link by signature text looks both
  // methods up by name, which for two dozen links per window made the
  // start-up's links slow. The slots are virtual: each call reaches the
  // window's own override as before.
  connect(this, &CMainWindow::SysVarEdited, w, &CWindow::OnSysVarChanged);
  // The project's signals go straight to the window without passing through the main window, so
  // the main window's slots cannot hold them back.
  CProject* project = CProject::Instance();
  connect(project, &CProject::AboutToOpen, w, &CWindow::OnProjectFileAboutToOpen);
  connect(project, &CProject::Opened, w, &CWindow::OnProjectFileOpened);
  connect(project, &CProject::Closed, w, &CWindow::OnProjectFileClosed);
  connect(this, &CMainWindow::PluginLoaded, w, &CWindow::OnPluginLoaded);
  connect(this, &CMainWindow::PluginUnloaded, w, &CWindow::OnPluginUnloaded);
  connect(this, &CMainWindow::PluginReconfigured, w, &CWindow::OnPluginReconfigured);
  connect(this, &CMainWindow::DebugSnapshotLoaded, w, &CWindow::OnDebugSnapshotLoaded);
  connect(this, &CMainWindow::InstCacheUpdated, w, &CWindow::OnInstCacheUpdated);
  connect(this, &CMainWindow::StartupComplete, w, &CWindow::OnStartupComplete);
  connect(this, &CMainWindow::RunToSymbolDone, w, &CWindow::OnRunToSymbolDone);
  // From here some links run the other way: the window reports to the main window, which can react
  // without asking each window in turn.
  connect(w, &CWindow::StatusTextChanged, this, &CMainWindow::OnWindowStatusTextChanged);
  connect(w, &CWindow::FloatingStateChanged, this, &CMainWindow::OnWindowFloatingStateChanged);
  connect(w, &CWindow::FileExported, this, &CMainWindow::OnFileExported);
  connect(this, &CMainWindow::WindowOpened, w, &CWindow::OnWindowOpened);
  connect(this, &CMainWindow::WindowClosed, w, &CWindow::OnWindowClosed);
  connect(this, &CMainWindow::InitComplete, w, &CWindow::OnGuiInitComplete);
  // A window without a dock gets no links for visibility, floating or dock location.
  if (CDockWindow* dock = CWindow::FindDockWindow(w)) {
    connect(dock, &QDockWidget::visibilityChanged, w, &CWindow::VisibilityChanged);
    // One signal is chained to another here. When the dock is torn off, the window emits
    // FloatingStateChanged, and the link made above carries it on to OnWindowFloatingStateChanged.
    connect(dock, &QDockWidget::topLevelChanged, w, &CWindow::FloatingStateChanged);
    connect(dock, &QDockWidget::dockLocationChanged, this, &CMainWindow::OnDockLocationChanged);
  }
  connect(w, &CWindow::SizeChanged, this, &CMainWindow::OnSizeChanged);
  // The breakpoints and the watches live in the user file.
  if (w == breakpointWindow || watchWindows.contains(w))
    connect(w, &CWindow::ContentChanged, this, &CMainWindow::ScheduleUserFileSave, Qt::UniqueConnection);
  connect(this, &CMainWindow::ProgramFileOpened, w, &CWindow::OnProgramFileOpened);
  connect(this, &CMainWindow::ProgramFileDownloaded, w, &CWindow::OnProgramFileDownloaded);
  connect(this, &CMainWindow::ProgramFileAboutToDownload, w, &CWindow::OnProgramFileAboutToDownload);
  // The window is linked with those that are in the windows list at this moment. One added later
  // has to make the links to this window in its own call.
  ConnectWindowSelection(w, outgoingOnly);
}

// Links the selection signals of w to the slots of each listed window and, unless outgoingOnly is
// set, theirs to w. When a complete list is linked window by window, outgoingOnly has to be true:
// for A and B, the call for A gives A to A and A to B, the call for B gives B to A and B to B, so
// each direction exists once. With false in both calls, A to B and B to A would exist twice.
void CMainWindow::ConnectWindowSelection(CWindow* w, bool outgoingOnly) {
  const _SELECTION_METHODS& own = _SelectionMethods(w->metaObject());
  for (CWindow* v : windows) {
    if (!v) continue;
    const _SELECTION_METHODS& other = _SelectionMethods(v->metaObject());
    for (int i = 0; i < _SELECTION_SIGNALS; i++) {
      // The loop does not leave out w, so a listed window also receives its own selection signals.
      connect(w, own.signal[i], v, other.slot[i]);
      // Used when a window joins others that are linked already. The v != w test keeps its link to
      // itself from being made a second time. A third window joining two gets 3 outgoing and 2
      // incoming directions, which makes 5 times 8, or 40 links.
      if (!outgoingOnly && v != w) connect(v, other.signal[i], w, own.slot[i]);
    }
  }
}
