// mainwindow_windows.cpp: the debug windows in their docks: creation of one
// window of every kind, adding and removing windows of the four kinds that
// may exist several times with their naming and renumbering, the View
// submenus that list those windows, and the source language.
#include <QAction>
#include <QMenu>
#include <QPointer>

#include "proginfo/proginfo.h"
#include "project/project.h"
#include "state/bpstore.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/mainwindow_hooks.h"
#include "ui/widgets/dockwindow.h"
#include "ui/widgets/toolbar.h"
#include "ui/windows/timeline/dsampler.h"
#include "ui/windows/timeline/powerrecorder.h"
#include "ui/windows/timeline/tlkeeper.h"

// The member that keeps each single-instance window.
static CWindow* CMainWindow::*const _singleMembers[MWK_SINGLE_COUNT] = {
    &CMainWindow::callStackWindow,   &CMainWindow::sourceFilesWindow,   &CMainWindow::disassemblyWindow,
    &CMainWindow::sourceWindow,      &CMainWindow::breakpointWindow,    &CMainWindow::globalsWindow,
    &CMainWindow::localsWindow,      &CMainWindow::functionsWindow,     &CMainWindow::callGraphWindow,
    &CMainWindow::memoryUsageWindow, &CMainWindow::codeProfileWindow,   &CMainWindow::instTraceWindow,
    &CMainWindow::terminalWindow,    &CMainWindow::dataSamplingWindow,  &CMainWindow::powerSamplingWindow,
    &CMainWindow::timelineWindow,    &CMainWindow::findResultsWindow,   &CMainWindow::consoleWindow,
    &CMainWindow::rtosWindow};

// The main window whose docks hold the windows made when first shown: a
// window of such a kind that something reaches through its class first is
// made there.
static QPointer<CMainWindow> _deferredOwner;

static void _MakeDeferred(int kind) {
  if (CMainWindow* w = _deferredOwner.data()) w->EnsureWindow(kind);
}

// The kinds in the order their windows stand in the window list when made
// at start: the first register window after the call stack, the first
// memory window after the breakpoints, the first watch and SmartView
// windows after the local data.
static const int _startOrder[] = {
    MWK_CALL_STACK,   MWK_REGISTERS,    MWK_SOURCE_FILES,   MWK_DISASSEMBLY,    MWK_SOURCE,
    MWK_BREAKPOINTS,  MWK_MEMORY,       MWK_GLOBALS,        MWK_LOCALS,         MWK_WATCH,
    MWK_SMARTVIEW,    MWK_FUNCTIONS,    MWK_CALL_GRAPH,     MWK_MEMORY_USAGE,   MWK_CODE_PROFILE,
    MWK_INST_TRACE,   MWK_TERMINAL,     MWK_DATA_SAMPLING,  MWK_POWER_SAMPLING, MWK_TIMELINE,
    MWK_FIND_RESULTS, MWK_CONSOLE,      MWK_RTOS};
static_assert(sizeof(_startOrder) / sizeof(_startOrder[0]) == MWK_COUNT, "every kind has its place");

// A first window of a multi-instance kind whose dock stands, empty and
// hidden, until the window is first shown or addressed (EnsureWindow): its
// name and title are those the window gives the dock.
static void _DeferFirstWindow(CMainWindow* w, int kind) {
  const MW_WINDOW_KIND& k = MW_GetWindowKind(kind);
  CDockWindow* dock = new CDockWindow(w, Qt::SubWindow);
  const QString name = w->GetKindName(kind, 1);
  dock->setObjectName(name);
  dock->setWindowTitle(name);
  w->addDockWidget(Qt::DockWidgetArea(k.area), dock);
  dock->hide();
  w->docks.append(dock);
  w->deferredDocks.insert(dock, kind);
  dock->installEventFilter(w);
}

QString CMainWindow::GetKindName(int kind, int n) const {
  return QString::fromUtf8(MW_GetWindowKind(kind).name) + ' ' + QString::number(n);
}

QList<CWindow*>* CMainWindow::GetKindList(int kind) {
  switch (kind) {
    case MWK_REGISTERS: return &registerWindows;
    case MWK_MEMORY: return &memoryWindows;
    case MWK_WATCH: return &watchWindows;
    case MWK_SMARTVIEW: return &smartViewWindows;
    default: return nullptr;
  }
}

void CMainWindow::CreateDebugWindows() {
  windows.append(this);
  toolBars = findChildren<CToolBar*>();
  docks = findChildren<CDockWindow*>();
  // The power recording runs from the start, whether or not its window is
  // made: what the window would take from this window, the recorder takes
  // while there is none.
  CPowerRecorder* recorder = CPowerRecorder::Instance();
  connect(this, &CMainWindow::StartupComplete, recorder, &CPowerRecorder::OnStartupComplete, Qt::UniqueConnection);
  connect(this, &CMainWindow::SysVarEdited, recorder, &CPowerRecorder::OnSysVarChanged, Qt::UniqueConnection);
  connect(this, &CMainWindow::DebugSnapshotLoaded, recorder, &CPowerRecorder::OnDebugSnapshotLoaded,
          Qt::UniqueConnection);
  connect(CProject::Instance(), &CProject::Closed, recorder, &CPowerRecorder::OnProjectFileClosed,
          Qt::UniqueConnection);
  // So does the data sampling: the sampler takes the start-up's end and the
  // frequency's changes.
  CDataSampler* sampler = CDataSampler::Instance();
  connect(this, &CMainWindow::StartupComplete, sampler, &CDataSampler::OnStartupComplete, Qt::UniqueConnection);
  connect(this, &CMainWindow::SysVarEdited, sampler, &CDataSampler::OnSysVarChanged, Qt::UniqueConnection);
  connect(this, &CMainWindow::ProgramFileOpened, sampler, &CDataSampler::OnProgramFileOpened, Qt::UniqueConnection);
  // So does the breakpoint store: a reopened program sets the breakpoints
  // again, a download sends them, the breakpoint type applies to them.
  CBreakpointState* breakpoints = CBreakpointState::Instance();
  connect(this, &CMainWindow::ProgramFileOpened, breakpoints, &CBreakpointState::OnProgramFileOpened,
          Qt::UniqueConnection);
  connect(this, &CMainWindow::ProgramFileDownloaded, breakpoints, &CBreakpointState::OnProgramFileDownloaded,
          Qt::UniqueConnection);
  connect(this, &CMainWindow::SysVarEdited, breakpoints, &CBreakpointState::OnSysVarChanged, Qt::UniqueConnection);
  // So do the timeline's run time and clear events.
  connect(this, &CMainWindow::RunToSymbolDone, CTimelineKeeper::Instance(), &CTimelineKeeper::OnRunToSymbolDone,
          Qt::UniqueConnection);

  for (int kind = 0; kind < MWK_SINGLE_COUNT; kind++) {
    const MW_WINDOW_KIND& k = MW_GetWindowKind(kind);
    if (kind == MWK_SOURCE) {
      // The source window takes the central widget's place; the form's
      // empty central widget stays, hidden, so the form's pointer to it
      // lives as long as the window.
      CWindow* w = k.create(this);
      sourceWindow = w;
      if (QWidget* old = takeCentralWidget()) {
        old->setParent(this);
        old->hide();
      }
      setCentralWidget(w);
      w->SetActive(true);
      if (disassemblyWindow) disassemblyWindow->SetActive(false);
      windows.append(w);
    } else {
      CDockWindow* dock = findChild<CDockWindow*>(QString::fromLatin1(k.dock));
      QAction* view = k.viewAction ? findChild<QAction*>(QString::fromLatin1(k.viewAction)) : nullptr;
      if (kind == MWK_DATA_SAMPLING && view) {
        view->setText(QStringLiteral("Data Sam&pling"));
        view->setToolTip(QStringLiteral("Data Sampling"));
        view->setStatusTip(QStringLiteral("Show Data Sampling Window"));
      } else if (kind == MWK_POWER_SAMPLING && view) {
        view->setText(QStringLiteral("Power S&ampling"));
        view->setToolTip(QStringLiteral("Power Sampling"));
        view->setStatusTip(QStringLiteral("Show Power Sampling Window"));
      }
      // A window of a deferred kind costs nothing until its dock is first
      // shown or something addresses it (EnsureWindow).
      const bool deferred = dock && IsDeferredKind(kind);
      CWindow* w = dock && !deferred ? k.create(dock) : nullptr;
      this->*_singleMembers[kind] = w;
      if (deferred) {
        deferredDocks.insert(dock, kind);
        if (view) deferredViews.insert(view, kind);
        dock->installEventFilter(this);
        _deferredOwner = this;
        MW_SetDeferredMaker(kind, _MakeDeferred);
      }
      if (dock) {
        if (w) {
          if (QWidget* old = dock->widget()) old->hide();
          dock->setWidget(w);
          dock->setFocusProxy(w);
        }
        dock->hide();
        dock->setObjectName(QString::fromUtf8(k.name));
        // A dock's title bar shows its title as it stands: no "&&" escape.
        dock->setWindowTitle(QString::fromUtf8(k.title).replace(QStringLiteral("&&"), QStringLiteral("&")));
      }
      if (view) viewActions.insert(view, w);
      if (w) windows.append(w);
    }
    if (kind == MWK_CALL_STACK) AddRegisterWindow();
    if (kind == MWK_BREAKPOINTS) _DeferFirstWindow(this, MWK_MEMORY);
    if (kind == MWK_LOCALS) {
      _DeferFirstWindow(this, MWK_WATCH);
      _DeferFirstWindow(this, MWK_SMARTVIEW);
    }
  }
  viewActions.insert(ui.actionWindowShowVexoCtrlPanel, nullptr);

  ApplyGUIFontsToDebugWindows();
  ApplyUserPreferencesToDebugWindows();
}

// The windows that only show what others keep, or keep nothing until they
// are used, so that nothing is lost while they do not exist:
// - the call graph (the core's analysis) and the memory usage (the memory
//   map);
// - the global and local data: read from the program and, while shown, from
//   the target at the frame the core's call stack has selected (a hidden
//   one reads nothing, and a shown one reads on becoming visible);
// - the data sampling window: it samples only the expressions added to it,
//   which needs the window (its View entry, a command, the user file's
//   lines, a snapshot's text all make it);
// - the power sampling window: the power recorder, made here at start,
//   records from the connect on and keeps the store the window shows;
// - the timeline: the timeline keeper, made here at start, keeps the run
//   time and clears the recordings on the clear event; the window rebuilds
//   its panes from the stores and the trace when made, and is made with the
//   data sampling window, whose statistics are its data graph's;
// - the source files window: the program's file list that the source
//   window, the find scopes and the exports read is kept without it and
//   becomes the window's when it is made;
// - the code profile window: the counts live in the program's model and
//   the profile's stores, and its acquisition (the trace reads, the probe's
//   statistics and their requests, the snapshot loads, the code windows'
//   resets, another project's filters) goes on without it;
// - the find results: they come only from a search, which reaches the
//   window through its class;
// - the disassembly: it shows the program and the target as they are when
//   it is made; what needs it reaches it through its class (its command,
//   an instruction step, the source window's instruction rows and tool
//   tips, the trace's instruction texts, a halt without a source line),
//   and the source window's turn as the active code window needs none;
// - the windows of a debug session (IsSessionKind): made at the latest when
//   a session begins or a snapshot is loaded, before anything of it
//   arrives;
// - the first memory, watch and SmartView windows: a memory window shows
//   the target's memory from its address on; the watched expressions are
//   the session's lists (a user file's list waits there for its window),
//   which the window takes when made; a SmartView window lists the
//   plug-ins' pages when made. A command, a script or a user file that
//   names or addresses one makes it (a Watch command, so that it runs and
//   echoes as the window's), and so does a new window of its kind, which
//   comes after it.
// The others gather or own state while hidden and are made at start: the
// breakpoint window follows the code windows' cursor and sets the enabled
// state of the breakpoint commands from it, the first register window
// publishes the core's register names and is reached through its class
// (the register commands, the RTOS window, the exception dialog), the
// console keeps what came in from the start on and the terminal binds the
// terminal commands and keeps the channel switches, the RTOS window comes
// from a plug-in, and the functions window is shown at start.
bool CMainWindow::IsDeferredKind(int kind) {
  switch (kind) {
    case MWK_SOURCE_FILES:
    case MWK_CALL_GRAPH:
    case MWK_CODE_PROFILE:
    case MWK_MEMORY_USAGE:
    case MWK_GLOBALS:
    case MWK_LOCALS:
    case MWK_DATA_SAMPLING:
    case MWK_POWER_SAMPLING:
    case MWK_TIMELINE:
    case MWK_FIND_RESULTS:
    case MWK_DISASSEMBLY:
    case MWK_MEMORY:
    case MWK_WATCH:
    case MWK_SMARTVIEW: return true;
    default: return IsSessionKind(kind);
  }
}

// The windows whose content a debug session brings: the call stack unwinds
// at every halt (the code windows' marks and the data windows' frame come
// from it) and the trace keeps the recorded instructions.
bool CMainWindow::IsSessionKind(int kind) {
  switch (kind) {
    case MWK_CALL_STACK:
    case MWK_INST_TRACE: return true;
    default: return false;
  }
}

void CMainWindow::EnsureSessionWindows() {
  for (int kind = 0; kind < MWK_SINGLE_COUNT; kind++)
    if (IsSessionKind(kind)) EnsureWindow(kind);
}

// The window of a kind as made at start: the single-instance window, or the
// first window of a multi-instance kind; null while not made.
static CWindow* _StartWindow(CMainWindow* w, int kind) {
  if (kind >= 0 && kind < MWK_SINGLE_COUNT) return w->*_singleMembers[kind];
  const QList<CWindow*>* list = w->GetKindList(kind);
  return list ? list->value(0) : nullptr;
}

CDockWindow* CMainWindow::GetKindDock(int kind) {
  if (CWindow* w = _StartWindow(this, kind)) return CWindow::FindDockWindow(w);
  return qobject_cast<CDockWindow*>(deferredDocks.key(kind));
}

CWindow* CMainWindow::EnsureWindow(int kind) {
  if (kind < 0 || kind >= MWK_COUNT) return nullptr;
  QList<CWindow*>* list = GetKindList(kind);
  if (list && !list->isEmpty()) return list->first();
  if (!list && (this->*_singleMembers[kind] || !IsDeferredKind(kind))) return this->*_singleMembers[kind];
  const MW_WINDOW_KIND& k = MW_GetWindowKind(kind);
  CDockWindow* dock = qobject_cast<CDockWindow*>(deferredDocks.key(kind));
  if (!dock) return nullptr;
  // Out of the deferred list first: the class's Instance() reached from the
  // constructor below finds nothing more to make here.
  deferredDocks.remove(dock);
  dock->removeEventFilter(this);
  CWindow* w = k.create(dock);
  if (list) {
    // As a window of its kind is set up when added (AddWindowOfKind).
    if (kind != MWK_MEMORY) w->Init();
    list->append(w);
  } else {
    this->*_singleMembers[kind] = w;
  }
  if (QWidget* old = dock->widget()) old->hide();
  dock->setWidget(w);
  dock->setFocusProxy(w);
  if (list && kind != MWK_SMARTVIEW) dock->setWindowTitle(w->GetDisplayName());
  // In the list where a window made at start stands (before the windows of
  // the later kinds, and before the further windows of the multi-instance
  // kinds, which come last): the focus tour takes the pages of a tab group
  // in the list's order.
  int rank = 0;
  while (_startOrder[rank] != kind) rank++;
  int at = windows.size();
  for (int i = 0; i < windows.size() && at == windows.size(); i++) {
    if (!windows[i] || windows[i] == this) continue;
    bool earlier = false;
    for (int r = 0; r < rank && !earlier; r++) earlier = windows[i] == _StartWindow(this, _startOrder[r]);
    if (!earlier) at = i;
  }
  windows.insert(at, w);
  for (auto it = deferredViews.begin(); it != deferredViews.end();) {
    if (it.value() != kind) {
      ++it;
      continue;
    }
    viewActions.insert(it.key(), w);
    it = deferredViews.erase(it);
  }
  // What the windows made at start-up got since: fonts, preferences, the
  // program's language and the console's echo; once the start-up
  // continuation has run (it does the rest for the windows made before its
  // end), the saved column headers, the links to the other windows, the
  // continuation's end and the open program. A user file that shows the
  // window makes it before its lines are applied.
  ApplyGUIFontsToDebugWindow(w);
  ApplyUserPreferencesToDebugWindow(w);
  w->SetSrcLanguage((ELF_SRC_LANG)ProgramSrcLanguage);
  const MW_WINDOW_CALLS& calls = MW_GetWindowCalls();
  if (calls.addCommandListener && consoleWindow) calls.addCommandListener(consoleWindow, w);
  if (kind == MWK_CALL_STACK && calls.connectCallStack) calls.connectCallStack(this, w);
  // The disassembly's counter resets reach the code profile (or its
  // acquisition while the profile window is not made).
  if (kind == MWK_DISASSEMBLY && calls.connectCodeWindows)
    calls.connectCodeWindows(nullptr, nullptr, w, codeProfileWindow);
  if (continuationDone) {
    RestoreTableHeaderState(w);
    ConnectWindow(w, false);
    w->OnGuiInitComplete();
    const QString program = CProject::Instance()->GetProgramFile();
    if (!program.isEmpty() && !STATE_Session()->programOpenDue) w->OnProgramFileOpened(program);
  }
  return w;
}

void CMainWindow::ReleaseDeferredMakers() {
  if (_deferredOwner != this) return;
  _deferredOwner.clear();
  for (int kind = 0; kind < MWK_SINGLE_COUNT; kind++)
    if (IsDeferredKind(kind)) MW_SetDeferredMaker(kind, nullptr);
}

int CMainWindow::AddWindowOfKind(int kind) {
  QList<CWindow*>* list = GetKindList(kind);
  if (!list) return -1;
  // A further window comes after the first one, made now if it was not.
  if (list->isEmpty()) EnsureWindow(kind);
  const MW_WINDOW_KIND& k = MW_GetWindowKind(kind);
  CDockWindow* dock = new CDockWindow(this, Qt::SubWindow);
  const int n = list->size() + 1;
  // Register and memory windows take their name from their dock while they
  // are constructed.
  if (kind != MWK_SMARTVIEW) dock->setObjectName(GetKindName(kind, n));
  addDockWidget(Qt::DockWidgetArea(k.area), dock);
  CWindow* w = k.create(dock);
  if (kind != MWK_MEMORY) w->Init();
  // A further window of a kind whose title is the kind's own is titled with
  // its number, as its floating frame is: two docks of one title could not
  // be told apart.
  if (n >= 2 && w->GetWindowTitle() == QString::fromUtf8(k.title)) w->SetWindowTitle(w->GetDisplayName());
  list->append(w);
  windows.append(w);
  dock->setWidget(w);
  dock->setFocusProxy(w);
  dock->hide();
  if (kind == MWK_SMARTVIEW) {
    dock->setWindowTitle(GetKindName(kind, n));
    dock->setObjectName(GetKindName(kind, n));
  } else {
    dock->setObjectName(w->GetName());
    dock->setWindowTitle(w->GetDisplayName());
  }
  docks.append(dock);
  if (list->size() >= 2) ConnectWindow(w, false);
  return n;
}

void CMainWindow::RemoveWindowOfKind(int kind, CWindow* w) {
  QList<CWindow*>* list = GetKindList(kind);
  if (!list || !w || !list->contains(w)) return;
  if (list->size() == 1) {
    // The last window of a kind stays, hidden, to be shown again.
    if (kind == MWK_MEMORY) m_CurMemoryWindowIndex = 0;
    if (kind == MWK_WATCH) m_CurWatchWindowIndex = 0;
    return;
  }
  // Every reference to the window or to a widget inside it goes, the menu
  // entries that show it included.
  auto inside = [w](QWidget* widget) { return widget && (widget == w || w->isAncestorOf(widget)); };
  if (inside(m_LastFocusWidget)) m_LastFocusWidget.clear();
  if (m_LastFocusWindow == w) m_LastFocusWindow.clear();
  if (m_LastStatusWindow == w) m_LastStatusWindow.clear();
  list->removeAll(w);
  windows.removeAll(w);
  for (auto it = viewActions.begin(); it != viewActions.end();) {
    if (it.value() == w) it = viewActions.erase(it);
    else ++it;
  }
  if (CDockWindow* dock = CWindow::FindDockWindow(w)) {
    docks.removeAll(dock);
    removeDockWidget(dock);
    delete dock;
  } else {
    delete w;
  }
  const bool standIn = !MW_GetWindowKind(kind).realWindow;
  for (int i = 0; i < list->size(); i++) {
    CWindow* v = list->at(i);
    v->SetName(GetKindName(kind, i + 1));
    // A stand-in has no title logic of its own; its dock shows its name.
    if (standIn)
      if (CDockWindow* d = CWindow::FindDockWindow(v)) d->setWindowTitle(v->GetDisplayName());
  }
}

void CMainWindow::SetupMenuViewOfKind(int kind) {
  const MW_WINDOW_KIND& k = MW_GetWindowKind(kind);
  QAction* view = findChild<QAction*>(QString::fromLatin1(k.viewAction));
  if (!view) return;
  QMenu* menu = new QMenu(this);
  view->setMenu(menu);
  switch (kind) {
    case MWK_REGISTERS: connect(menu, SIGNAL(aboutToShow()), this, SLOT(UpdateMenuViewRegisters())); break;
    case MWK_MEMORY: connect(menu, SIGNAL(aboutToShow()), this, SLOT(UpdateMenuViewMemory())); break;
    case MWK_WATCH: connect(menu, SIGNAL(aboutToShow()), this, SLOT(UpdateMenuViewWatchedData())); break;
    default: connect(menu, SIGNAL(aboutToShow()), this, SLOT(UpdateMenuViewSmartView())); break;
  }
  UpdateMenuViewOfKind(kind);
}

void CMainWindow::UpdateMenuViewOfKind(int kind) {
  const MW_WINDOW_KIND& k = MW_GetWindowKind(kind);
  QAction* view = findChild<QAction*>(QString::fromLatin1(k.viewAction));
  QMenu* menu = view ? view->menu() : nullptr;
  if (!menu) return;
  // Clearing deletes the entries; their keys leave the map first.
  for (QAction* a : menu->actions()) viewActions.remove(a);
  menu->clear();
  if (QAction* add = findChild<QAction*>(QString::fromLatin1(k.newAction))) menu->addAction(add);
  AddSeparatorIfNotEmpty(menu, QString());
  const QList<CWindow*>* list = GetKindList(kind);
  for (CWindow* w : *list) {
    if (!w->IsOpen()) continue;
    QAction* a = new QAction(w->GetDisplayName(), menu);
    viewActions.insert(a, w);
    Connect(a, SIGNAL(triggered()), this, SLOT(OnActionViewWindowTriggered()));
    menu->addAction(a);
  }
}

void CMainWindow::AddRegisterWindow() { AddWindowOfKind(MWK_REGISTERS); }
void CMainWindow::AddMemoryWindow() { AddWindowOfKind(MWK_MEMORY); }
void CMainWindow::AddWatchWindow() { AddWindowOfKind(MWK_WATCH); }
void CMainWindow::AddSmartViewWindow() { AddWindowOfKind(MWK_SMARTVIEW); }
void CMainWindow::RemoveRegisterWindow(CWindow* w) { RemoveWindowOfKind(MWK_REGISTERS, w); }
void CMainWindow::RemoveMemoryWindow(CWindow* w) { RemoveWindowOfKind(MWK_MEMORY, w); }
void CMainWindow::RemoveWatchWindow(CWindow* w) { RemoveWindowOfKind(MWK_WATCH, w); }
void CMainWindow::RemoveSmartViewWindow(CWindow* w) { RemoveWindowOfKind(MWK_SMARTVIEW, w); }
void CMainWindow::SetupMenuViewMemory() { SetupMenuViewOfKind(MWK_MEMORY); }
void CMainWindow::SetupMenuViewRegisters() { SetupMenuViewOfKind(MWK_REGISTERS); }
void CMainWindow::SetupMenuViewWatchedData() { SetupMenuViewOfKind(MWK_WATCH); }
void CMainWindow::SetupMenuViewSmartView() { SetupMenuViewOfKind(MWK_SMARTVIEW); }
void CMainWindow::UpdateMenuViewMemory() { UpdateMenuViewOfKind(MWK_MEMORY); }
void CMainWindow::UpdateMenuViewRegisters() { UpdateMenuViewOfKind(MWK_REGISTERS); }
void CMainWindow::UpdateMenuViewWatchedData() { UpdateMenuViewOfKind(MWK_WATCH); }
void CMainWindow::UpdateMenuViewSmartView() { UpdateMenuViewOfKind(MWK_SMARTVIEW); }

void CMainWindow::SetSrcLanguage(ELF_SRC_LANG language) {
  for (CWindow* w : windows)
    if (w && w != this) w->SetSrcLanguage(language);
}
