// cmd_plugins.cpp: the commands that name a project's plug-ins: the RTOS
// awareness plug-in (a script or a native library), the target core support
// library, and the disassembly and SmartView scripts. Each file is resolved,
// must exist, and is loaded, reloaded or kept for the next core set-up.
#include <QFileInfo>

#include <algorithm>

#include "commands/cmdrun.h"
#include "core/corehost.h"
#include "device/device.h"
#include "foundation/app/cmdids.h"
#include "foundation/app/log.h"
#include "foundation/app/msgcatalog.h"
#include "foundation/files/filefinder.h"
#include "foundation/files/vxfile.h"
#include "project/project.h"
#include "ui/mainwindow/cmd_frame.h"
#include "ui/mainwindow/cmd_hosts.h"
#include "ui/mainwindow/cmd_ids.h"
#include "ui/mainwindow/cmd_trust.h"
#include "ui/mainwindow/mainwindow.h"

namespace {

enum {
  _MSG_SCRIPT_OTHER_PURPOSE = 73,
  _MSG_RTOS_PLUGIN_LOADED = 218,
};
enum { _NATIVE_PLUGIN = 1 };

// The messages of one kind of script plug-in.
struct _SCRIPT_MESSAGES {
  int loaded, notLoaded, reloaded, unloadedOnReload;
};
const _SCRIPT_MESSAGES _dasmMessages = {220, 221, 223, 224};
const _SCRIPT_MESSAGES _smartViewMessages = {225, 226, 229, 230};

// The file check every plug-in command makes after resolving its path.
bool _CheckFile(I32 cmd, const QString& path) {
  if (!path.isEmpty() && VxFile::FileExists(path)) return true;
  CMDFRAME_Error(cmd, _MSG_FILE_NOT_FOUND, path);
  return false;
}

// A native library: the name as given, then with ".dll" and, since this
// platform names its libraries so, with ".so".
QString _ResolveNative(const QString& name) {
  CFileFinder* finder = CFileFinder::Instance();
  const bool report = finder->m_reportEnabled;
  finder->m_reportEnabled = false;  // the candidates are probed quietly
  QString path = finder->ResolveNativePluginPath(name);
  if (!VxFile::FileExists(path)) {
    const int slash = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString so = (dot > slash ? name.left(dot) : name) + QStringLiteral(".so");
    const QString found = finder->ResolvePath(so, false);
    if (VxFile::FileExists(found)) path = found;
  }
  finder->m_reportEnabled = report;
  return path;
}

bool _FetchPath(I32 cmd, QString* file) { return CMDFRAME_CheckArgs(cmd) && CMDFRAME_SingleArg(cmd, file); }

void _SetScriptPlugin(CMainWindow* window, I32 cmd, int kind, const _SCRIPT_MESSAGES& messages) {
  QString file;
  if (!_FetchPath(cmd, &file)) return;
  const QString path = CFileFinder::Instance()->ResolveScriptPluginPath(file);
  if (!_CheckFile(cmd, path)) return;
  const CMDHOST_SERVICES* hosts = CMDHOST_GetServices();
  const int loadedKind = hosts->scriptPluginKind ? hosts->scriptPluginKind(path) : -1;
  // None of the outcomes is a command error: the log tells what happened.
  if (loadedKind == kind) {
    const bool reloaded = window->ReloadJavaScriptPlugin(path) == 0;
    LOG_GuiInfo(CMDFRAME_MessageWith(reloaded ? messages.reloaded : messages.unloadedOnReload, path));
  } else if (loadedKind >= 0) {
    LOG_GuiError(CMDFRAME_MessageWith(_MSG_SCRIPT_OTHER_PURPOSE, path));
    LOG_GuiInfo(CMDFRAME_MessageWith(messages.notLoaded));
  } else if (hosts->loadScriptPlugin && hosts->loadScriptPlugin(kind, path) == 0) {
    window->OnJavaScriptLoaded(path);
    LOG_GuiInfo(CMDFRAME_MessageWith(messages.loaded, path));
  } else {
    LOG_GuiInfo(CMDFRAME_MessageWith(messages.notLoaded));
  }
}

}  // namespace

void CMainWindow::OnActionProjectSetOSPluginTriggered() {
  const I32 cmd = CMD_PROJECT_SET_OSPLUGIN;
  QString file;
  if (!_FetchPath(cmd, &file)) return;
  CFileFinder* finder = CFileFinder::Instance();
  QString path;
  bool native = false;
  if (VxFile::MatchesFilter(file, QStringLiteral("*.js"))) {
    path = finder->ResolveScriptPluginPath(file);
  } else if (VxFile::MatchesFilter(file, QStringLiteral("*.dll *.so *.dylib"))) {
    path = _ResolveNative(file);
    native = true;
  } else {
    path = finder->ResolveScriptPluginPath(file);
    if (!VxFile::FileExists(path)) {
      path = _ResolveNative(file);
      native = true;
    }
  }
  if (!_CheckFile(cmd, path)) return;
  // Loading a library runs its code: a project from someone else asks first.
  // A refused library leaves the loaded plug-in as it is.
  QString refused;
  if (native && !MWTRUST_MayRun(QStringLiteral("load the native library %1").arg(path), &refused)) {
    CMD_SetError(cmd, refused);
    return;
  }

  // One RTOS plug-in at a time: the previous one goes first, also when the
  // same file is given again.
  const CMDHOST_SERVICES* hosts = CMDHOST_GetServices();
  if (hosts->unloadNativeOSPlugin) hosts->unloadNativeOSPlugin();
  const QString previousScript = hosts->rtosScriptPlugin ? hosts->rtosScriptPlugin() : QString();
  if (!previousScript.isEmpty() && hosts->unloadScriptPlugin) hosts->unloadScriptPlugin(previousScript);

  if (native) {
    if (!hosts->loadNativeOSPlugin) {
      CMD_SetError(cmd, QStringLiteral("Native plug-ins are not supported by this build."));
      return;
    }
    if (!hosts->loadNativeOSPlugin(path)) {
      CMD_SetError(cmd, hosts->nativeOSPluginError ? hosts->nativeOSPluginError() : QString());
      if (CMD_GetError(cmd).isEmpty()) CMD_SetResult(cmd, -1);
      return;
    }
    LOG_GuiInfo(CMDFRAME_MessageWith(_MSG_RTOS_PLUGIN_LOADED, path));
    emit PluginLoaded(path, (PLUGIN_TYPES)_NATIVE_PLUGIN);
    return;
  }
  // A script that does not load is reported by the script manager.
  if (hosts->loadScriptPlugin && hosts->loadScriptPlugin(CMDHOST_SCRIPT_RTOS, path) == 0) {
    OnJavaScriptLoaded(path);
    LOG_GuiInfo(CMDFRAME_MessageWith(_MSG_RTOS_PLUGIN_LOADED, path));
  }
}

void CMainWindow::OnActionProjectSetCorePluginTriggered() {
  const I32 cmd = CMD_PROJECT_SET_CORE_PLUGIN;
  QString file;
  if (!_FetchPath(cmd, &file)) return;
  const QString path = _ResolveNative(file);
  if (!_CheckFile(cmd, path)) return;
  // Refused, the core support library stays the one chosen for the device.
  QString refused;
  if (!MWTRUST_MayRun(QStringLiteral("load the native library %1").arg(path), &refused)) {
    CMD_SetError(cmd, refused);
    return;
  }
  CProject* project = CProject::Instance();
  if (path == project->GetCorePluginFile()) {
    if (COREHOST_IsPluginInitialized()) return;
  } else {
    project->SetCorePluginFile(path);
  }
  // The core host selects the library from the project's path.
  const QByteArray utf8 = path.toUtf8();
  COREHOST_SELECT_INPUTS* inputs = COREHOST_SelectInputs();
  qstrncpy(inputs->ProjectPluginPath, utf8.constData(), sizeof inputs->ProjectPluginPath);
  CDevice* device = GetDevice();
  if (device->GetConfig().DeviceIndex != -1) InitCorePlugin(device->GetCoreId(), false);
}

void CMainWindow::OnActionProjectSetDasmPluginTriggered() {
  _SetScriptPlugin(this, CMD_PROJECT_SET_DISASSEMBLY_PLUGIN, CMDHOST_SCRIPT_DASM, _dasmMessages);
}

void CMainWindow::OnActionProjectSetSmartViewPluginTriggered() {
  _SetScriptPlugin(this, CMD_PROJECT_SET_SMART_VIEW_PLUGIN, CMDHOST_SCRIPT_SMARTVIEW, _smartViewMessages);
}
