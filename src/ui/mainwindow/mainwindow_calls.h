// mainwindow_calls.h: what the main window asks of the plug-in managers
// above it through the wiring: one table of narrow calls, installed by
// src/app (and by tests with fakes). A null table entry means "none": the
// main window then does without. It calls the dialogs and windows below it
// directly (mainwindow_peers.h) and reads the source window's state itself.
// GUI thread only.
#pragma once

#include <QString>

#include "foundation/types.h"

class CWindow;

// What the main window reads of the source window's documents.
struct MW_SOURCE_STATE {
  int documents = 0;             // open documents
  bool currentModified = false;  // the current document has unsaved changes
  bool anyModified = false;      // some open document has unsaved changes
  bool pcLineValid = false;      // the program counter's source location is valid
  int currentFileNo = -1;        // the current document's file index, -1 none
  int currentLineCount = 0;      // ... and its line count
  QString currentName;           // the current document's name as on its tab; empty: none
  QString currentPath;           // ... and its path
};

// The state of the source window's documents; false (and *out as it was)
// when the window is none.
bool MW_ReadSourceState(CWindow* source, MW_SOURCE_STATE* out);

struct MW_PEER_CALLS {
  // A script plug-in of the kind (0 RTOS awareness, 1 disassembly, 2
  // SmartView) is loaded; a native OS plug-in is loaded.
  bool (*hasScriptPlugin)(int kind);
  bool (*isOSPluginLoaded)();
  int (*osPluginCallOnDebugStart)();
  int (*osPluginCallOnDebugEnd)();
  // The next halt calls OnDebugStart again (after a download).
  void (*osPluginClearSessionStarted)();
  // The native plug-in's init entry; null when it has none.
  int (*nativePluginOnInit)();
  // The operating system's name of the loaded RTOS plug-in (empty: none).
  QString (*rtosName)(CWindow* rtos);
  // A plug-in window re-sorts its view (forced or when visible).
  void (*sortPluginView)(CWindow* window, bool force);
  // The script plug-in manager's reactions for the main window: a plug-in
  // loaded, reloaded or gone (SmartView windows, RTOS window, caches).
  void (*scriptPluginLoaded)(CWindow* mainWindow, const QString& path);
  void (*scriptPluginReloaded)(CWindow* mainWindow, const QString& path);
  void (*scriptPluginUnloaded)(CWindow* mainWindow, const QString& path);
  int (*reloadScriptPlugin)(const QString& path);
  void (*unloadAllScriptPlugins)(CWindow* mainWindow);
};

// The installed table (all null until one is installed); a null argument
// installs the empty table.
void MW_SetPeerCalls(const MW_PEER_CALLS* calls);

// What the layers below the main window must learn of the core support
// plug-in the main window chose; installed by the wiring. Null: nothing.
struct MW_CORE_SERVICES {
  // The plug-in was loaded, reconfigured or unloaded (or its selection
  // failed): the device's core entries and the core facts the lower layers
  // read (register indexes, address size) follow it.
  void (*corePluginChanged)();
};
void MW_SetCoreServices(const MW_CORE_SERVICES* services);
const MW_PEER_CALLS& MW_GetPeerCalls();
