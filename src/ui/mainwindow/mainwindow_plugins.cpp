// mainwindow_plugins.cpp: the main window's part in plug-ins: the target
// core support plug-in is chosen for a core through the core host's calling
// order, with the main window announcing the outcome to every window; the
// reactions to loaded, unloaded and reconfigured plug-ins; the script
// plug-in events.
#include <QMutexLocker>

#include "core/core_plugin_api.h"
#include "core/corehost.h"
#include "core/instcache.h"
#include "core/instwalk.h"
#include "device/device.h"
#include "foundation/app/log.h"
#include "foundation/app/msgcatalog.h"
#include "foundation/app/msgids.h"
#include "proginfo/proginfo.h"
#include "script/vxconst.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/mainwindow_calls.h"
#include "ui/widgets/dockwindow.h"

namespace {


// What the core host reported during the current selection.
bool _reconfigured = false;

void _TellCoreChanged();

// The layers below learn of every change before any window hears of it.
void _PluginSink(COREHOST_PLUGIN_EVENT event, const char* path, I32) {
  _TellCoreChanged();
  CMainWindow* w = FindMainWindow();
  if (!w) return;
  const QString p = QString::fromUtf8(path ? path : "");
  switch (event) {
    case COREHOST_PLUGIN_LOADED: emit w->PluginLoaded(p, PLUGIN_TYPE_CORE); break;
    case COREHOST_PLUGIN_UNLOADED: emit w->PluginUnloaded(p, PLUGIN_TYPE_CORE); break;
    case COREHOST_PLUGIN_RECONFIGURED:
      _reconfigured = true;
      emit w->PluginReconfigured(p, PLUGIN_TYPE_CORE);
      break;
  }
}

const MW_CORE_SERVICES* _coreServices = nullptr;

void _TellCoreChanged() {
  if (_coreServices && _coreServices->corePluginChanged) _coreServices->corePluginChanged();
}

QString _LogLine(int msgId, const QString& path) {
  return QString::fromUtf8(MSG_Format(msgId, nullptr, 0)) + QStringLiteral(": ") + path;
}

}  // namespace

void MW_SetCoreServices(const MW_CORE_SERVICES* services) { _coreServices = services; }

// -1 failure, 0 a plug-in was loaded, 1 the current one needed nothing, 2 the
// current one was reconfigured.
int CMainWindow::InitCorePlugin(U32 coreId, bool interactive) {
  _reconfigured = false;
  // The device thread calls into the plug-in for a queued vector-catch write
  // (posted when a plug-in loads): let it finish before the plug-in may be
  // unloaded under it.
  if (CDevice* device = CDevice::Instance()) device->WaitForJobCompletionOrTO(JT_WRITE_VECTOR_CATCH, false, 5000);
  const I32 rc = COREHOST_InitCorePlugin(coreId, interactive, _PluginSink);
  if (rc == 0 && _reconfigured) return 2;
  return rc;
}

int CMainWindow::ReconfigureCorePlugin() {
  const I32 rc = COREHOST_ReconfigurePlugin();
  _TellCoreChanged();
  if (rc == 0) emit PluginReconfigured(QString::fromUtf8(COREHOST_GetCurrentPath()), PLUGIN_TYPE_CORE);
  UpdateActions();
  return rc;
}

void CMainWindow::OnPluginLoaded(QString path, PLUGIN_TYPES type) {
  CWindow::OnPluginLoaded(path, type);
  if (type == PLUGIN_TYPE_CORE) {
    LOG_GuiInfo(_LogLine(MSG_CORE_PLUGIN_LOADED, path));
    const CORE_PLUGIN_API* api = COREHOST_GetPluginApi();
    if (api && api->GetConstant) {
      const int n = api->GetConstant(-1, nullptr);
      for (int i = 0; i < n; i++) {
        CORE_CONSTANT_INFO c{};
        if (api->GetConstant(i, &c) == 0 && c.Name) VXAPI::DefineConst(c.Name, c.Description ? c.Description : "", (I64)c.Value);
      }
    }
    OnPluginReconfigured(path, type);
  } else if (type == PLUGIN_TYPE_NATIVE) {
    const MW_PEER_CALLS& calls = MW_GetPeerCalls();
    if (calls.nativePluginOnInit) {
      const int rc = calls.nativePluginOnInit();
      LOG_GuiFileOnly(QStringLiteral("OnInit returns ") + QString::number(rc));
    }
    const CDevice* device = CDevice::Instance();
    if (!device || !device->IsConnected() || device->IsHalted()) {
      if (calls.osPluginCallOnDebugEnd) calls.osPluginCallOnDebugEnd();
      if (calls.osPluginCallOnDebugStart) calls.osPluginCallOnDebugStart();
    }
    RenameRtosWindow();
  }
  UpdateActions();
}

void CMainWindow::OnPluginUnloaded(QString path, PLUGIN_TYPES type) {
  CWindow::OnPluginUnloaded(path, type);
  if (type == PLUGIN_TYPE_CORE) LOG_GuiInfo(_LogLine(MSG_CORE_PLUGIN_UNLOADED, path));
  UpdateActions();
}

void CMainWindow::OnPluginReconfigured(QString path, PLUGIN_TYPES type) {
  CWindow::OnPluginReconfigured(path, type);
  if (type != 0) return;
  {
    QMutexLocker lock(&ProgramInfoMutex);
    ELF_ClearLineAnalysisCaches();
  }
  INSTWALK_ClearCaches();
  INSTCACHE_Clear();
  INSTCACHE_Update(1);
  UpdateActions();
}

// The RTOS window takes the name of the loaded operating-system plug-in.
void CMainWindow::RenameRtosWindow() {
  if (!rtosWindow) return;
  const MW_PEER_CALLS& calls = MW_GetPeerCalls();
  QString name = calls.rtosName ? calls.rtosName(rtosWindow) : QString();
  if (name.isEmpty()) name = QStringLiteral("RTOS");
  if (ui.actionWindowShowOS) ui.actionWindowShowOS->setText(QStringLiteral("&") + name);
  if (CDockWindow* dock = CWindow::FindDockWindow(rtosWindow)) dock->setWindowTitle(name);
  rtosWindow->SetWindowTitle(name);
  if (calls.sortPluginView) calls.sortPluginView(rtosWindow, false);
}

// ---- script plug-ins: their manager reports through the peer calls ------------------------------

void CMainWindow::OnJavaScriptLoaded(QString path) {
  const MW_PEER_CALLS& calls = MW_GetPeerCalls();
  if (calls.scriptPluginLoaded) calls.scriptPluginLoaded(this, path);
  UpdateActions();
}

void CMainWindow::OnJavaScriptReloaded(QString path) {
  const MW_PEER_CALLS& calls = MW_GetPeerCalls();
  if (calls.scriptPluginReloaded) calls.scriptPluginReloaded(this, path);
  UpdateActions();
}

void CMainWindow::OnJavaScriptUnloaded(QString path) {
  const MW_PEER_CALLS& calls = MW_GetPeerCalls();
  if (calls.scriptPluginUnloaded) calls.scriptPluginUnloaded(this, path);
}

int CMainWindow::ReloadJavaScriptPlugin(QString path) {
  const MW_PEER_CALLS& calls = MW_GetPeerCalls();
  if (!calls.reloadScriptPlugin) return -1;
  const int rc = calls.reloadScriptPlugin(path);
  if (rc == 0) OnJavaScriptReloaded(path);
  else OnJavaScriptUnloaded(path);
  return rc;
}

void CMainWindow::UnloadAllScriptPlugins() {
  const MW_PEER_CALLS& calls = MW_GetPeerCalls();
  if (calls.unloadAllScriptPlugins) calls.unloadAllScriptPlugins(this);
}
