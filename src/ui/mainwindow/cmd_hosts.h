// cmd_hosts.h: what the project settings commands ask of the console,
// terminal and semihosting subsystem and of the script and native plug-in
// hosts, as one table of narrow calls. src/app installs it when those
// subsystems are in the build; tests install recording fakes. A null slot,
// or no table, means the owner is not in the build: the command step that
// needs it is skipped.
// GUI thread only.
#pragma once

#include <QString>

struct CMDHOST_SERVICES {
  // ---- the semihosting handler (made on first use)
  // Switches semihosting on (the trap address to the device, the core
  // plug-in's semihosting set up) or off.
  void (*semihostEnable)(bool on);
  // Replaces the settings by the key=value text and checks them (unknown
  // keys and bad values are logged by the handler).
  void (*semihostSetSettings)(const QString& text);

  // ---- the terminal window
  // Semihosting off and, when connected, on again with the new settings
  // (only while the core plug-in is initialised).
  void (*restartSemihosting)();
  // When connected: SWO capture stopped and, when the trace source is SWO
  // and capture is on, started again with the current speeds.
  void (*restartSWO)();
  // Terminal and console log files: a path opens one there (truncated), an
  // empty path closes it. The terminal logs what it does.
  void (*setTerminalLogFile)(const QString& path);
  void (*setConsoleLogFile)(const QString& path);

  // ---- the script plug-in manager
  // Loads the script as a plug-in of the kind (PLUGINCMD_SCRIPT_*); 0 on success (also when it
  // is loaded already); otherwise the manager has reported the error.
  int (*loadScriptPlugin)(int kind, const QString& path);
  // Unloads the plug-in loaded from the path.
  void (*unloadScriptPlugin)(const QString& path);
  // The kind of the plug-in loaded from exactly this path; -1 none.
  int (*scriptPluginKind)(const QString& path);
  // The path of the RTOS script plug-in when exactly one is loaded, else
  // an empty text.
  QString (*rtosScriptPlugin)();

  // ---- the native plug-in host, slot of the RTOS plug-in
  // Loads the library (unloading a previous one); false with the host's
  // error text for the slot.
  bool (*loadNativeOSPlugin)(const QString& path);
  void (*unloadNativeOSPlugin)();
  QString (*nativeOSPluginError)();
};
void CMDHOST_SetServices(const CMDHOST_SERVICES* services);
const CMDHOST_SERVICES* CMDHOST_GetServices();  // never null: an empty table when none is installed
