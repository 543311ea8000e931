// plugincmds.h: the commands that name a project's plug-ins (the RTOS
// awareness plug-in, a script or a native library; the target core support
// library; the disassembly and SmartView scripts), and what they ask of the
// script and native plug-in hosts and of the main window, as one table of
// narrow calls. src/app installs it; tests install recording fakes. A null
// slot means the host is not in the build: the step that needs it is
// skipped (a native RTOS plug-in is refused).
// GUI thread only.
#pragma once

#include <QString>

#include "foundation/types.h"

// Kinds of script plug-ins.
enum PLUGINCMD_SCRIPT_KINDS { PLUGINCMD_SCRIPT_RTOS = 0, PLUGINCMD_SCRIPT_DASM = 1, PLUGINCMD_SCRIPT_SMARTVIEW = 2 };

struct PLUGINCMD_SERVICES {
  // ---- the script plug-in manager
  // Loads the script as a plug-in of the kind; 0 on success (also when it
  // is loaded already); otherwise the manager has reported the error.
  int (*loadScriptPlugin)(int kind, const QString& path);
  void (*unloadScriptPlugin)(const QString& path);
  // The kind of the plug-in loaded from exactly this path; -1 none.
  int (*scriptPluginKind)(const QString& path);
  // The path of the RTOS script plug-in when exactly one is loaded.
  QString (*rtosScriptPlugin)();
  // Reloads the loaded script plug-in; 0 on success.
  int (*reloadScriptPlugin)(const QString& path);

  // ---- the native plug-in host, slot of the RTOS plug-in
  // Loads the library; false with the host's error text.
  bool (*loadNativeOSPlugin)(const QString& path);
  void (*unloadNativeOSPlugin)();
  QString (*nativeOSPluginError)();

  // ---- the main window
  // A script or native plug-in was loaded: the windows that show plug-ins
  // follow.
  void (*scriptPluginLoaded)(const QString& path);
  void (*nativePluginLoaded)(const QString& path);
  // The core support library is set up again for the device's core.
  void (*initCorePlugin)(U32 coreId);
};
void PLUGINCMD_SetServices(const PLUGINCMD_SERVICES* services);
const PLUGINCMD_SERVICES* PLUGINCMD_GetServices();  // never null: an empty table when none is installed

// The RTOS plug-in file a name gives: a ".js" name is a script, a library
// name a native library; any other name is a script when one exists, else
// a library. Script plug-ins resolve from the plug-in folders; a library
// also with ".so" in place of its extension. *native tells which.
QString STATE_ResolveOSPlugin(const QString& name, bool* native);
// A native library's path as resolved: the name as given, then with ".so".
QString STATE_ResolveNativePlugin(const QString& name);

// Makes the resolved file the RTOS plug-in: the loaded one goes first (also
// for the same file). False when a library did not load, with the host's
// reason (empty when it gives none); a script the manager refused is
// reported there and is no failure here.
bool STATE_LoadOSPlugin(const QString& path, bool native, QString* error);

// What a disassembly or SmartView script command did, for the log.
enum STATE_SCRIPT_PLUGIN_OUTCOME {
  STATE_SCRIPT_LOADED,
  STATE_SCRIPT_NOT_LOADED,
  STATE_SCRIPT_RELOADED,
  STATE_SCRIPT_UNLOADED_ON_RELOAD,
  STATE_SCRIPT_OTHER_PURPOSE,  // loaded already as a plug-in of another kind
};
STATE_SCRIPT_PLUGIN_OUTCOME STATE_LoadScriptPlugin(int kind, const QString& path);

// Project.SetOSPlugin, Project.SetCorePlugin, Project.SetDisassemblyPlugin,
// Project.SetSmartViewPlugin.
void STATE_ProjectSetOSPlugin();
void STATE_ProjectSetCorePlugin();
void STATE_ProjectSetDasmPlugin();
void STATE_ProjectSetSmartViewPlugin();
