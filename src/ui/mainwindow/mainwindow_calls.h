// mainwindow_calls.h: what the main window asks of windows, dialogs and
// plug-in managers whose owners may not be in the build: one table of
// narrow calls, installed by the wiring (and by tests with fakes). A null
// table entry means "none": the main window then does without.
// GUI thread only.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "foundation/types.h"

class CWindow;
class QWidget;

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

struct MW_PEER_CALLS {
  // ---- source window
  void (*sourceState)(CWindow* source, MW_SOURCE_STATE* out);
  // The address is one of the instructions listed under an expanded line.
  bool (*isExpandedInstAddr)(CWindow* source, U64 address);
  // Opens a file as a document (mode 0: show) at a line (-1: none).
  void (*openDocument)(CWindow* source, const QString& path, int mode, int line);
  // Closes the document of a path when it is open in a tab.
  void (*closeDocument)(CWindow* source, const QString& path);
  // Makes the tab of a document current; false when no tab holds it.
  bool (*activateDocument)(CWindow* source, const QString& name);
  // Selects a location {file index, line, column} without the focus.
  void (*selectSrcLoc)(CWindow* source, int fileNo, int line, int column);
  void (*selectPcLine)(CWindow* source);
  // The close-all questions: 2 is cancel (nothing closed).
  int (*notifyUserCloseAll)(CWindow* source, bool butThis);
  void (*closeAllUnedited)(CWindow* source);
  void (*saveAll)(CWindow* source);

  // ---- dialogs (modal, parent the main window); the result value
  int (*runDebugSettings)(QWidget* parent);
  int (*runTraceSettings)(QWidget* parent);
  int (*runSemihostSettings)(QWidget* parent);
  int (*runPreferences)(QWidget* parent);
  int (*runSysVars)(QWidget* parent);
  // The diagnostics dialog with a title, a header and warning lines.
  int (*runWarnings)(QWidget* parent, const QString& title, const QString& header, const QStringList& lines);
  // The target exception dialog: suppressed for this session; show a record.
  bool (*exceptionDialogSuppressed)(QWidget* mainWindow);
  void (*showException)(QWidget* mainWindow, const QByteArray& record);
  // The quick-find widget in a mode (0 functions, 1 global data, 2 source
  // files, 3 text) shown with a text; false when none could be made.
  bool (*showQuickFind)(QWidget* mainWindow, int mode, const QString& text);

  // ---- other windows
  void (*printCommandHelp)(CWindow* console);
  void (*closeTraceResultTabs)(CWindow* findResults);
  // The find results viewer's cursor one line down (+1) or up (-1), then the
  // result on that line opened.
  void (*showNextResult)(CWindow* findResults, int direction);
  void (*clearTimeReferences)();
  void (*clearMemoryChangeMarks)(CWindow* memory);
  // Clears every trace and sampling store without asking.
  void (*resetAllTraceData)();
  // The source window's side bar: code addresses, then icons.
  void (*updateSourceSidebar)(CWindow* source);
  // A source file of the program was found at another place.
  void (*srcFileLocated)(CWindow* sourceFiles, const QString& path, const QString& located);
  void (*setCaptureQVT)(CWindow* terminal, bool on);

  // ---- plug-ins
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
