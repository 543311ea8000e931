// plugincmds.cpp: the commands that name a project's plug-ins. Each file is
// resolved, must exist, and is loaded, reloaded or kept for the next core
// set-up.
#include "state/plugincmds.h"

#include <algorithm>

#include "commands/cmdrun.h"
#include "core/corehost.h"
#include "device/device.h"
#include "foundation/app/cmdids.h"
#include "foundation/app/log.h"
#include "foundation/app/msgids.h"
#include "foundation/files/filefinder.h"
#include "foundation/files/vxfile.h"
#include "project/project.h"
#include "state/cmdframe.h"
#include "state/trust.h"

namespace {


const PLUGINCMD_SERVICES _noServices = {};
const PLUGINCMD_SERVICES* _services = &_noServices;

const PLUGINCMD_SERVICES& _S() { return *_services; }

// The messages of one kind of script plug-in.
struct _SCRIPT_MESSAGES {
  int loaded, notLoaded, reloaded, unloadedOnReload;
};
const _SCRIPT_MESSAGES _dasmMessages = {220, 221, 223, 224};
const _SCRIPT_MESSAGES _smartViewMessages = {225, 226, 229, 230};

// The file check every plug-in command makes after resolving its path.
bool _CheckFile(I32 cmd, const QString& path) {
  if (!path.isEmpty() && VxFile::FileExists(path)) return true;
  CMDFRAME_Error(cmd, MSG_FILE_NOT_FOUND, path);
  return false;
}

bool _FetchPath(I32 cmd, QString* file) { return CMDFRAME_CheckArgs(cmd) && CMDFRAME_SingleArg(cmd, file); }

// Loading a library runs its code: a project from someone else asks first.
bool _MayLoadLibrary(I32 cmd, const QString& path) {
  QString refused;
  if (STATE_TrustMayRun(QStringLiteral("load the native library %1").arg(path), &refused)) return true;
  CMD_SetError(cmd, refused);
  return false;
}

void _SetScriptPlugin(I32 cmd, int kind, const _SCRIPT_MESSAGES& messages) {
  QString file;
  if (!_FetchPath(cmd, &file)) return;
  const QString path = CFileFinder::Instance()->ResolveScriptPluginPath(file);
  if (!_CheckFile(cmd, path)) return;
  // None of the outcomes is a command error: the log tells what happened.
  switch (STATE_LoadScriptPlugin(kind, path)) {
    case STATE_SCRIPT_RELOADED: LOG_GuiInfo(CMDFRAME_MessageWith(messages.reloaded, path)); break;
    case STATE_SCRIPT_UNLOADED_ON_RELOAD: LOG_GuiInfo(CMDFRAME_MessageWith(messages.unloadedOnReload, path)); break;
    case STATE_SCRIPT_OTHER_PURPOSE:
      LOG_GuiError(CMDFRAME_MessageWith(MSG_SCRIPT_OTHER_PURPOSE, path));
      LOG_GuiInfo(CMDFRAME_MessageWith(messages.notLoaded));
      break;
    case STATE_SCRIPT_LOADED: LOG_GuiInfo(CMDFRAME_MessageWith(messages.loaded, path)); break;
    case STATE_SCRIPT_NOT_LOADED: LOG_GuiInfo(CMDFRAME_MessageWith(messages.notLoaded)); break;
  }
}

}  // namespace

void PLUGINCMD_SetServices(const PLUGINCMD_SERVICES* services) { _services = services ? services : &_noServices; }
const PLUGINCMD_SERVICES* PLUGINCMD_GetServices() { return _services; }

QString STATE_ResolveNativePlugin(const QString& name) {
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

QString STATE_ResolveOSPlugin(const QString& name, bool* native) {
  CFileFinder* finder = CFileFinder::Instance();
  *native = false;
  if (VxFile::MatchesFilter(name, QStringLiteral("*.js"))) return finder->ResolveScriptPluginPath(name);
  if (!VxFile::MatchesFilter(name, QStringLiteral("*.dll *.so *.dylib"))) {
    const QString script = finder->ResolveScriptPluginPath(name);
    if (VxFile::FileExists(script)) return script;
  }
  *native = true;
  return STATE_ResolveNativePlugin(name);
}

bool STATE_LoadOSPlugin(const QString& path, bool native, QString* error) {
  error->clear();
  // One RTOS plug-in at a time: the previous one goes first, also when the
  // same file is given again.
  if (_S().unloadNativeOSPlugin) _S().unloadNativeOSPlugin();
  const QString previousScript = _S().rtosScriptPlugin ? _S().rtosScriptPlugin() : QString();
  if (!previousScript.isEmpty() && _S().unloadScriptPlugin) _S().unloadScriptPlugin(previousScript);
  if (native) {
    if (!_S().loadNativeOSPlugin) {
      *error = QStringLiteral("Native plug-ins are not supported by this build.");
      return false;
    }
    if (!_S().loadNativeOSPlugin(path)) {
      if (_S().nativeOSPluginError) *error = _S().nativeOSPluginError();
      return false;
    }
    LOG_GuiInfo(CMDFRAME_MessageWith(MSG_RTOS_PLUGIN_LOADED, path));
    if (_S().nativePluginLoaded) _S().nativePluginLoaded(path);
    return true;
  }
  // A script that does not load is reported by the script manager.
  if (_S().loadScriptPlugin && _S().loadScriptPlugin(PLUGINCMD_SCRIPT_RTOS, path) == 0) {
    if (_S().scriptPluginLoaded) _S().scriptPluginLoaded(path);
    LOG_GuiInfo(CMDFRAME_MessageWith(MSG_RTOS_PLUGIN_LOADED, path));
  }
  return true;
}

STATE_SCRIPT_PLUGIN_OUTCOME STATE_LoadScriptPlugin(int kind, const QString& path) {
  const int loadedKind = _S().scriptPluginKind ? _S().scriptPluginKind(path) : -1;
  if (loadedKind == kind) {
    const bool reloaded = _S().reloadScriptPlugin && _S().reloadScriptPlugin(path) == 0;
    return reloaded ? STATE_SCRIPT_RELOADED : STATE_SCRIPT_UNLOADED_ON_RELOAD;
  }
  if (loadedKind >= 0) return STATE_SCRIPT_OTHER_PURPOSE;
  if (!_S().loadScriptPlugin || _S().loadScriptPlugin(kind, path) != 0) return STATE_SCRIPT_NOT_LOADED;
  if (_S().scriptPluginLoaded) _S().scriptPluginLoaded(path);
  return STATE_SCRIPT_LOADED;
}

void STATE_ProjectSetOSPlugin() {
  const I32 cmd = CMD_PROJECT_SET_OSPLUGIN;
  QString file;
  if (!_FetchPath(cmd, &file)) return;
  bool native = false;
  const QString path = STATE_ResolveOSPlugin(file, &native);
  if (!_CheckFile(cmd, path)) return;
  // A refused library leaves the loaded plug-in as it is.
  if (native && !_MayLoadLibrary(cmd, path)) return;
  QString error;
  if (STATE_LoadOSPlugin(path, native, &error)) return;
  // A host that gives no reason still fails the command.
  CMD_SetError(cmd, error);
  if (CMD_GetError(cmd).isEmpty()) CMD_SetResult(cmd, -1);
}

void STATE_ProjectSetCorePlugin() {
  const I32 cmd = CMD_PROJECT_SET_CORE_PLUGIN;
  QString file;
  if (!_FetchPath(cmd, &file)) return;
  const QString path = STATE_ResolveNativePlugin(file);
  if (!_CheckFile(cmd, path)) return;
  // Refused, the core support library stays the one chosen for the device.
  if (!_MayLoadLibrary(cmd, path)) return;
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
  if (device->GetConfig().DeviceIndex != -1 && _S().initCorePlugin) _S().initCorePlugin(device->GetCoreId());
}

void STATE_ProjectSetDasmPlugin() {
  _SetScriptPlugin(CMD_PROJECT_SET_DISASSEMBLY_PLUGIN, PLUGINCMD_SCRIPT_DASM, _dasmMessages);
}

void STATE_ProjectSetSmartViewPlugin() {
  _SetScriptPlugin(CMD_PROJECT_SET_SMART_VIEW_PLUGIN, PLUGINCMD_SCRIPT_SMARTVIEW, _smartViewMessages);
}
