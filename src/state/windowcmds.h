// windowcmds.h: the commands on debug windows and on what they show (the
// Window commands, the Edit commands of display formats, colours, fonts,
// memory zones, refresh rates and the clipboard, and the Show commands),
// and what they ask of the main window and its windows, as one table of
// narrow calls. The commands check their arguments, resolve names,
// addresses and symbols, decide and answer here; showing, docking and the
// windows' own contents are the main window's. src/app installs the table;
// tests install recording fakes. A null slot means "none": no window is
// found, nothing is shown, a window operation is skipped.
// GUI thread only.
#pragma once

#include <QList>
#include <QString>

#include "foundation/types.h"

class CSrcLoc;
struct MEMMAP_REGION;

// A debug window as the main window knows it; null: none.
typedef struct WINCMD_WINDOW_S* WINCMD_WINDOW;

// The kinds of which the main window holds several windows.
enum WINCMD_KINDS {
  WINCMD_KIND_MEMORY,
  WINCMD_KIND_REGISTERS,
  WINCMD_KIND_WATCH,
  WINCMD_KIND_SMARTVIEW,
  WINCMD_KIND_COUNT
};

// A colour or font slot: its identifier and its label.
struct WINCMD_NAMED_SLOT {
  QString name;
  QString label;
};

struct WINCMD_SERVICES {
  // ---- finding windows
  // A window by name or alias (hidden ones too unless onlyVisible); a
  // visible one first. Windows made when first addressed are made.
  WINCMD_WINDOW (*findWindow)(const QString& name, bool onlyVisible);
  // The window that holds the keyboard focus.
  WINCMD_WINDOW (*focusedWindow)();
  // Every debug window but the main window.
  QList<WINCMD_WINDOW> (*debugWindows)();
  // The main window or the source window, which never close.
  bool (*isFixedWindow)(WINCMD_WINDOW window);
  QString (*windowName)(WINCMD_WINDOW window);
  bool (*isOpen)(WINCMD_WINDOW window);
  // The windows of a kind: their count and the first closed one (null
  // when all are open).
  int (*windowsOfKind)(int kind, WINCMD_WINDOW* closed);
  // A new window of the kind; null when none was added.
  WINCMD_WINDOW (*addWindowOfKind)(int kind);

  // ---- showing and closing
  void (*showWindow)(WINCMD_WINDOW window, bool activate);
  void (*closeWindow)(WINCMD_WINDOW window);
  // The window's input field takes the focus.
  void (*applyEditFocus)(WINCMD_WINDOW window);
  // Opens a URL with the desktop; a failure is recorded for the command.
  void (*openUrl)(I32 cmd, const QString& url, const QString& what);
  bool (*isFullScreen)();
  // The current mode's layout kept, the other mode entered.
  void (*setFullScreen)(bool on);
  void (*updateActions)();

  // ---- a window's contents
  bool (*isContentsModifiable)(WINCMD_WINDOW window);
  // A window of items the user may add and remove.
  bool (*isItemWindow)(WINCMD_WINDOW window);
  void (*clear)(WINCMD_WINDOW window);
  void (*expandAll)(WINCMD_WINDOW window, bool expand);
  // row -1: appended.
  void (*insertItem)(WINCMD_WINDOW window, const QString& text, int row);
  void (*removeItem)(WINCMD_WINDOW window, const QString& text);
  bool (*exportWindow)(WINCMD_WINDOW window, const QString& path, QString* error);
  bool (*isUpdating)(WINCMD_WINDOW window);
  void (*setDisplayFormat)(WINCMD_WINDOW window, int format);
  void (*setRefreshRate)(WINCMD_WINDOW window, int rate);
  // The display format of the item named exactly so, with its children;
  // false when the window has no such item.
  bool (*setItemDisplayFormat)(WINCMD_WINDOW window, const QString& item, int format);
  // The first register window's register, the active watch window's item.
  bool (*setRegisterDisplayFormat)(const QString& name, int format);
  bool (*setRegisterMemZone)(const QString& name, const QString& zone);
  bool (*setWatchItemMemZone)(const QString& name, const QString& zone);
  bool (*setWatchItemRefreshRate)(const QString& name, int rate);

  // ---- colours, fonts and the clipboard
  QList<WINCMD_NAMED_SLOT> (*colorSlots)();
  QList<WINCMD_NAMED_SLOT> (*fontSlots)();
  // A colour name or #-notation as ARGB; false when it is neither.
  bool (*parseColor)(const QString& text, U32* argb);
  // The colour stored (and kept) and every window repainted with it.
  void (*setColor)(int slot, U32 argb);
  // The font of a font text; false when the text names none.
  bool (*setFont)(int slot, const QString& text, bool persistent);
  void (*copyToClipboard)(const QString& text);
  // The focused window's selection, else its word under the cursor; false
  // when no window has the focus or an input line has it.
  bool (*selectedText)(QString* text);

  // ---- the windows the Show commands bring into view
  // The source window's text of a location's line (the document loaded);
  // false without a source window.
  bool (*sourceLineText)(const CSrcLoc& loc, QString* line);
  void (*selectSourceLocation)(const CSrcLoc& loc, int length);
  // The register's row of the first register window, expanded and selected.
  void (*showRegister)(const QString& name);
  // The current memory window shown at the range; false without one.
  bool (*showMemory)(U64 address, U64 size);
  // The memory usage window shown; false when it has no extent, else its
  // extent.
  bool (*showMemoryUsage)(U64* low, U64* high);
  void (*memoryUsageScaleToFit)(U64 start, U64 span);
  void (*memoryUsageSelectRegion)(const MEMMAP_REGION* region);
  void (*showDisassembly)(U64 address);
  void (*showCallGraph)(const QString& function);
};
void WINCMD_SetServices(const WINCMD_SERVICES* services);
const WINCMD_SERVICES* WINCMD_GetServices();  // never null: an empty table when none is installed

// The Window commands.
void STATE_WindowShow();
void STATE_WindowClose();
void STATE_WindowClear();
void STATE_WindowExpandAll();
void STATE_WindowCollapseAll();
void STATE_WindowSetDisplayFormat();
void STATE_WindowAdd();
void STATE_WindowInsert();
void STATE_WindowRemove();
void STATE_WindowWaitForUpdate();
void STATE_WindowExport();
void STATE_WindowShowFullScreen();

// The name under which Window.Show opens the probe library's web control
// panel in the desktop's browser.
extern const char WINCMD_PROBE_PANEL_NAME[];

// The multi-instance kind a Window.Show name gives; -1 none.
int STATE_WindowKindOfName(const QString& name);
