// plugin_wiring.cpp: the script plug-in manager joined to the main window
// and the project commands.
#include "app/plugin_wiring.h"

#include <QMutexLocker>

#include "core/corehost.h"
#include "core/instcache.h"
#include "core/instwalk.h"
#include "plugins/jsmanager.h"
#include "plugins/jsplugin.h"
#include "plugins/osplugin.h"
#include "plugins/pluginwindow.h"
#include "plugins/rtoswindow.h"
#include "plugins/smartviewwindow.h"
#include "ui/mainwindow/mainwindow_hooks.h"
#include "ui/widgets/treeview.h"
#include "state/bpservices.h"
#include "ui/windows/profile/cpwindow.h"
#include "ui/windows/timeline/tlsources.h"
#include "proginfo/proginfo.h"
#include "ui/mainwindow/cmd_hosts.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/mainwindow_calls.h"

namespace {

CJavaScriptManager* _Scripts() { return CJavaScriptManager::Instance(); }

bool _HasScriptPlugin(int kind) { return _Scripts()->HasPlugin(kind); }

void _SortPluginView(CWindow* window, bool force) {
  // Despite its name this refreshes the window; a null window or one of another class is passed
  // over.
  if (auto* w = qobject_cast<CPluginWindow*>(window)) w->Refresh(force);
}

// The main window's SmartView windows.
QList<CSmartViewWindow*> _SmartViewWindows(CWindow* mainWindow) {
  // The result is a separate list, empty when the window is null or not the main window, so the
  // loops over it then simply do nothing.
  QList<CSmartViewWindow*> out;
  if (auto* main = qobject_cast<CMainWindow*>(mainWindow))
    for (CWindow* w : main->smartViewWindows)
      if (auto* sv = qobject_cast<CSmartViewWindow*>(w)) out.append(sv);
  return out;
}

// A SmartView plug-in was loaded (reloaded: only the windows bound to it
// take the new object): the windows of its path read again, every drop-down
// lists its pages.
void _SmartViewPluginLoaded(CWindow* mainWindow, const QString& path, bool reloaded) {
  for (CSmartViewWindow* w : _SmartViewWindows(mainWindow)) {
    // Three outcomes follow. A bound window rebinds on a reload, or invalidates its content on a
    // first load, and is refreshed either way. An unbound window just gets its page list and a
    // refresh on a first load. An unbound window on a reload is left alone, since the plug-in it
    // shows has not changed.
    const bool bound = w->GetPluginPath() == path;
    if (bound && reloaded) w->RebindPlugin();
    else if (bound) w->InvalidateContent();
    if (bound || !reloaded) {
      w->UpdatePageComboBox();
      w->Refresh(false);
    }
  }
}

// After a load: the plug-in's init entry, then what its kind changes.
void _ScriptPluginLoaded(CWindow* mainWindow, const QString& path) {
  CJavaScript* p = _Scripts()->GetPlugin(path);
  if (!p) return;
  // Init runs before the switch, so the windows and caches updated below meet a plug-in that has
  // already been initialised.
  p->CallInitFunction();
  switch (p->GetType()) {
    case PLUGINCMD_SCRIPT_RTOS:
      if (auto* main = qobject_cast<CMainWindow*>(mainWindow)) main->RenameRtosWindow();
      break;
    case PLUGINCMD_SCRIPT_DASM: {
      // Instruction data cached before the load was made without this plug-in. Both caches are
      // emptied first, and the update comes last so that it does not work on the old entries.
      INSTWALK_ClearCaches();
      INSTCACHE_Clear();
      INSTCACHE_Update(1);
      break;
    }
    case PLUGINCMD_SCRIPT_SMARTVIEW: _SmartViewPluginLoaded(mainWindow, path, false); break;
    default: break;
  }
}

void _ScriptPluginReloaded(CWindow* mainWindow, const QString& path) {
  CJavaScript* p = _Scripts()->GetPlugin(path);
  if (!p) return;
  // The other kinds take the first-load path, which calls the init function itself; returning here
  // keeps init from running twice.
  if (p->GetType() != PLUGINCMD_SCRIPT_SMARTVIEW) {
    _ScriptPluginLoaded(mainWindow, path);
    return;
  }
  p->CallInitFunction();
  _SmartViewPluginLoaded(mainWindow, path, true);
}

// A plug-in is gone: the windows bound to it let go, the others' drop-downs
// no longer offer its pages.
void _ScriptPluginUnloaded(CWindow* mainWindow, const QString& path) {
  for (CSmartViewWindow* w : _SmartViewWindows(mainWindow)) {
    // A bound window is detached and so gets no separate page update; the others just drop the
    // lost pages from their lists.
    if (w->GetPluginPath() == path) w->DetachPlugin(path);
    else w->UpdatePageComboBox();
  }
}

int _ReloadScriptPlugin(const QString& path) {
  CJavaScript* p = _Scripts()->GetPlugin(path);
  if (!p || p->GetType() < 0) return -1;
  // The kind is read before Unload because p must not be used after it. Load needs the kind again,
  // and the path alone does not tell it.
  const int kind = p->GetType();
  _Scripts()->Unload(p);
  // The old plug-in is already gone at this point, so a failed load leaves the path without one.
  // Every non-zero result of Load is reported as -1.
  return _Scripts()->Load(kind, path) == 0 ? 0 : -1;
}

// The project closed: every script plug-in and the native library go.
void _UnloadAllScriptPlugins(CWindow* mainWindow) {
  _Scripts()->UnloadAll();
  OSPLUGIN_UnloadAll();
  for (CSmartViewWindow* w : _SmartViewWindows(mainWindow)) {
    // A window still holds its path after the managers have dropped their plug-ins, and that path
    // is what it is detached by. Windows without a path only renew their page list.
    if (!w->GetPluginPath().isEmpty()) w->DetachPlugin(w->GetPluginPath());
    else w->UpdatePageComboBox();
  }
}

bool _IsOSPluginLoaded() { return OSPLUGIN_IsLoaded(); }
int _OnDebugStart() { return OSPLUGIN_CallOnDebugStart(); }
int _OnDebugEnd() { return OSPLUGIN_CallOnDebugEnd(); }
void _ClearSessionStarted() { OSPLUGIN_ClearSessionStarted(); }
int _NativeOnInit() { return OSPLUGIN_CallOnInit(); }
// Just the result 1 counts as success; converting the result to bool directly would also accept
// other non-zero codes.
bool _LoadNative(const QString& path) { return OSPLUGIN_Load(path) == 1; }
void _UnloadNative() {
  // A path can be recorded while no library is loaded, so either condition is enough to unload.
  if (OSPLUGIN_IsLoaded() || !OSPLUGIN_GetPath(OSPLUGIN_KIND_OS).isEmpty()) OSPLUGIN_Unload(OSPLUGIN_KIND_OS);
}
QString _NativeError() { return OSPLUGIN_GetError(OSPLUGIN_KIND_OS); }

int _LoadScriptPlugin(int kind, const QString& path) {
  // A path that is already loaded is not loaded again: asking for the same kind succeeds at once,
  // asking for another kind fails and leaves the loaded plug-in as it is.
  if (CJavaScript* p = _Scripts()->GetPlugin(path)) return p->GetType() == kind ? 0 : -1;
  return _Scripts()->Load(kind, path);
}

void _UnloadScriptPlugin(const QString& path) {
  if (CJavaScript* p = _Scripts()->GetPlugin(path)) _Scripts()->Unload(p);
}

int _ScriptPluginKind(const QString& path) {
  const CJavaScript* p = _Scripts()->GetPlugin(path);
  // -1 stands for "no plug-in at this path", so callers need no separate lookup first.
  return p ? p->GetType() : -1;
}

QString _RtosScriptPlugin() {
  const CJavaScript* p = _Scripts()->GetRTOSPlugin();
  return p ? p->GetPath() : QString();
}

CWindow* _MakeRtosWindow(QWidget* parent) { return CRTOSWindow::Instance(parent); }

QString _RtosName(CWindow* window) {
  auto* w = qobject_cast<CRTOSWindow*>(window);
  return w ? w->GetName() : QString();
}

// The code profile window takes the program's code profile model, which the
// wiring made first.
CWindow* _MakeCodeProfileWindow(QWidget* parent) {
  if (CCodeProfileWindow* w = CCodeProfileWindow::Existing()) {
    // An existing window is moved only when a different, non-null parent is given. Qt hides a
    // widget that setParent moves, so it has to be shown again afterwards.
    if (parent && w->parentWidget() != parent) w->setParent(parent);
    return w;
  }
  return new CCodeProfileWindow(parent);
}

// Each call makes another window, whereas the code profile maker hands back the existing one.
CWindow* _MakeSmartViewWindow(QWidget* parent) { return new CSmartViewWindow(parent); }

// The entries are matched by position and all three makers have the same signature, so a swapped
// pair would compile and open the wrong window.
const MW_WINDOW_MAKERS _makers = {_MakeRtosWindow, _MakeSmartViewWindow, _MakeCodeProfileWindow};

}  // namespace

const MW_WINDOW_MAKERS* APP_PluginWindowMakers() { return &_makers; }

QStringList APP_DasmPlugins() { return JS_DasmPluginPaths(); }

void APP_InstallDasmProvider() { COREHOST_SetDasmProvider(JS_GetDasmProvider()); }

// The script manager does not count the native library, so both are asked; either one is enough.
bool APP_RtosPluginLoaded() { return _Scripts()->HasPlugin(PLUGINCMD_SCRIPT_RTOS) || OSPLUGIN_IsLoaded(); }

// The id is a static member, so it can be read without a window object.
int APP_RtosTaskContext() { return (int)CRTOSWindow::s_taskContextId; }

void APP_ResetRtosTask() {
  if (CRTOSWindow* w = CRTOSWindow::Instance()) w->ActivateTask(-1);
}

bool APP_RtosTasks(QList<BP_RTOS_TASK>* tasks, int* currentRow) {
  CRTOSWindow* w = CRTOSWindow::Instance();
  if (!w) return false;
  // Asking for the tasks changes the window: it is refreshed, and the task list's view is selected
  // and stays selected afterwards.
  w->Refresh(true);
  tasks->clear();
  // Without a list view the call still succeeds, with an empty task list and the running row set.
  // On false, by contrast, neither output has been written.
  if (CTreeView* list = w->GetTaskListView()) {
    w->SelectView(list->objectName());
    for (int r = 0; r < w->GetRowCount(); r++) {
      const RTOS_TASK_INFO info = w->GetTaskInfo(r);
      tasks->append({info.id, info.name});
    }
  }
  if (currentRow) *currentRow = w->GetRunningTask();
  return true;
}

// The main window's wiring calls this while initialising a namespace-scope constant, normally
// before main runs. It must therefore only store function addresses and not reach Qt or the
// plug-in managers. Slots not named here keep the caller's value, which is null there.
void APP_FillPluginPeerCalls(MW_PEER_CALLS* calls) {
  calls->hasScriptPlugin = _HasScriptPlugin;
  calls->rtosName = _RtosName;
  calls->sortPluginView = _SortPluginView;
  calls->scriptPluginLoaded = _ScriptPluginLoaded;
  calls->scriptPluginReloaded = _ScriptPluginReloaded;
  calls->scriptPluginUnloaded = _ScriptPluginUnloaded;
  calls->reloadScriptPlugin = _ReloadScriptPlugin;
  calls->unloadAllScriptPlugins = _UnloadAllScriptPlugins;
  calls->isOSPluginLoaded = _IsOSPluginLoaded;
  calls->osPluginCallOnDebugStart = _OnDebugStart;
  calls->osPluginCallOnDebugEnd = _OnDebugEnd;
  calls->osPluginClearSessionStarted = _ClearSessionStarted;
  calls->nativePluginOnInit = _NativeOnInit;
}

// Only the plug-in slots are written; the caller provides the table and fills the others.
void APP_FillPluginHostCalls(CMDHOST_SERVICES* hosts) {
  hosts->loadScriptPlugin = _LoadScriptPlugin;
  hosts->unloadScriptPlugin = _UnloadScriptPlugin;
  hosts->scriptPluginKind = _ScriptPluginKind;
  hosts->rtosScriptPlugin = _RtosScriptPlugin;
  hosts->loadNativeOSPlugin = _LoadNative;
  hosts->unloadNativeOSPlugin = _UnloadNative;
  hosts->nativeOSPluginError = _NativeError;
}

// ---- the timeline's task-switch addresses ----------------------------------------------------

namespace {

// The loaded RTOS script plug-in's answer; -1 without one.
int _ScriptContextSwitchAddrs(QList<U64>* addrs) {
  // Clearing first means that a -1 from the checks below comes with an empty list, not with
  // addresses from an earlier query.
  addrs->clear();
  if (!_Scripts()->HasPlugin(PLUGINCMD_SCRIPT_RTOS)) return -1;
  CJavaScript* p = _Scripts()->GetRTOSPlugin();
  if (!p || !p->IsValidType()) return -1;
  // The manager returns the base class, and only the RTOS class has the address query; an object
  // of another class gives -1.
  auto* rtos = dynamic_cast<CJavaScriptRTOS*>(p);
  return rtos ? rtos->GetContextSwitchAddrs(addrs) : -1;
}

const TIMELINE_SERVICES _timelineServices = {
    OSPLUGIN_GetContextSwitchAddrs,  // nativeContextSwitchAddrs: the native OS plug-in (logs its query)
    _ScriptContextSwitchAddrs,       // scriptContextSwitchAddrs: the RTOS script plug-in
};

}  // namespace

// The table has static storage, so the pointer stays valid while the program runs and the caller
// must not free it.
const TIMELINE_SERVICES* APP_TimelineServices() { return &_timelineServices; }
