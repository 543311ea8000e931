// mainwindow_hooks.h: the one table of debug-window kinds the main window
// creates, with the name, title, dock and View action of each, and the
// narrow calls the main window makes on particular windows and dialogs.
// A kind whose window subsystem is not in the build makes an empty window of
// the right base class, named and titled as the table says; a call whose
// owner is not in the build is null and answers "none".
// GUI thread only.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class CWindow;
class QFont;
class QObject;
class QWidget;

// Window kinds: the single-instance windows in creation order, then the
// four kinds that may exist several times.
enum MW_WINDOW_KINDS {
  MWK_CALL_STACK,
  MWK_SOURCE_FILES,
  MWK_DISASSEMBLY,
  MWK_SOURCE,
  MWK_BREAKPOINTS,
  MWK_GLOBALS,
  MWK_LOCALS,
  MWK_FUNCTIONS,
  MWK_CALL_GRAPH,
  MWK_MEMORY_USAGE,
  MWK_CODE_PROFILE,
  MWK_INST_TRACE,
  MWK_TERMINAL,
  MWK_DATA_SAMPLING,
  MWK_POWER_SAMPLING,
  MWK_TIMELINE,
  MWK_FIND_RESULTS,
  MWK_CONSOLE,
  MWK_RTOS,
  MWK_SINGLE_COUNT,            // kinds above: one window each
  MWK_REGISTERS = MWK_SINGLE_COUNT,
  MWK_MEMORY,
  MWK_WATCH,
  MWK_SMARTVIEW,
  MWK_COUNT
};

struct MW_WINDOW_KIND {
  const char* name;        // window and dock object name; the name prefix of a multi-instance kind
  const char* title;       // dock title (single-instance kinds)
  const char* dock;        // object name of the form's dock; null: none (source, multi-instance)
  const char* viewAction;  // object name of the View action; null: none
  const char* newAction;   // multi-instance kinds: the new-window action
  int area;                // Qt::DockWidgetArea of a multi-instance kind's docks
  bool realWindow;         // false: an empty stand-in of the right base class
  // Constructs the window with the dock (the main window for the source
  // window) as parent; never null.
  CWindow* (*create)(QWidget* parent);
};
const MW_WINDOW_KIND& MW_GetWindowKind(int kind);

// Constructors of the window kinds owned above the main window (the plug-in
// windows), installed by the wiring before the main window is built.
struct MW_WINDOW_MAKERS {
  CWindow* (*rtos)(QWidget* parent);       // the one RTOS window; never null once installed
  CWindow* (*smartView)(QWidget* parent);  // a new SmartView window; never null once installed
  CWindow* (*codeProfile)(QWidget* parent);  // the one code profile window; never null once installed
};
void MW_SetWindowMakers(const MW_WINDOW_MAKERS* makers);
const MW_WINDOW_MAKERS& MW_GetWindowMakers();

// For a kind whose window is made only when first shown or addressed: the
// call that makes a window of that kind in its place when something reaches
// for it through its class first (null: the class makes it without a
// place). Kinds that reach their window only through the main window
// ignore it.
void MW_SetDeferredMaker(int kind, void (*make)(int kind));

// Narrow calls on windows and dialogs; each slot null until its owner is in
// the build, and a null slot means "none".
struct MW_WINDOW_CALLS {
  // The console echoes the commands the window runs (once per window).
  void (*addCommandListener)(CWindow* console, CWindow* window);
  // The semihosting handler singleton, created on first use.
  void (*createSemihost)(QWidget* mainWindow);
  // The welcome screen: runs modally, gives its choice (0 start empty, 1
  // create new, 2 load existing, 3 a recent project with its path; -1
  // closed without a choice).
  int (*runWelcomeScreen)(QWidget* parent, const QStringList& recentProjects, const QFont& font, QString* path);
  // Wires the code windows' own signals to the main window and the code
  // profile window (execution counters, document state and saves).
  void (*connectCodeWindows)(QObject* mainWindow, CWindow* source, CWindow* disassembly, CWindow* codeProfile);
  // The call stack window's change signal to the main window.
  void (*connectCallStack)(QObject* mainWindow, CWindow* callStack);
  // The console stops echoing the commands of the window.
  void (*removeCommandListener)(CWindow* console, CWindow* window);
  // The source files window: looks again for the files not found (after the
  // file-path resolution settings changed), the paths it lists (the window
  // is created when needed), and a file located at another path.
  void (*refreshSourceFiles)();
  QStringList (*sourceFilePaths)();
  void (*sourceFileLocated)(const QString& oldPath, const QString& newPath);
};
const MW_WINDOW_CALLS& MW_GetWindowCalls();
// Replaces the table (tests install fakes); null restores the built-in one.
// Returns the table that was in use.
const MW_WINDOW_CALLS* MW_SetWindowCalls(const MW_WINDOW_CALLS* calls);
