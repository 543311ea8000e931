// windowcmd_wiring.cpp: fills the tables of the window, display, Show and
// plug-in commands below the windows with the main window's and its
// windows' calls, and the plug-in hosts' through their table (which a test
// may replace). Each call finds the main window when it runs; without one
// it does nothing (or finds nothing).
#include "app/windowcmd_wiring.h"

#include <QApplication>
#include <QClipboard>
#include <QColor>
#include <QLineEdit>
#include <QUrl>

#include "state/plugincmds.h"
#include "state/windowcmds.h"
#include "ui/framework/modelview.h"
#include "ui/framework/tablemodel.h"
#include "ui/mainwindow/cmd_frame.h"
#include "ui/mainwindow/cmd_hosts.h"
#include "ui/mainwindow/cmd_util.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/mainwindow_hooks.h"
#include "ui/mainwindow/mainwindow_windowcalls.h"
#include "ui/widgets/style.h"
#include "ui/windows/code/dasmwindow.h"

namespace {


// A handle is the CWindow pointer itself under another type, so it is good only while that window
// lives. reinterpret_cast adjusts nothing, which is why both directions go through exactly
// CWindow*: a pointer to a derived class is first converted to CWindow* by the parameter of _H.
// Null stays null both ways.
CWindow* _W(WINCMD_WINDOW h) { return reinterpret_cast<CWindow*>(h); }
WINCMD_WINDOW _H(CWindow* w) { return reinterpret_cast<WINCMD_WINDOW>(w); }
// Gives null for a null handle and for a window of another class, so callers test the result
// instead of asking for the window's kind first.
CModelViewWindow* _View(WINCMD_WINDOW h) { return qobject_cast<CModelViewWindow*>(_W(h)); }

// ---- finding, showing and closing windows ----

WINCMD_WINDOW _FindWindow(const QString& name, bool onlyVisible) {
  const CMainWindow* m = FindMainWindow();
  return m ? _H(m->FindWindow(name, onlyVisible)) : nullptr;
}
WINCMD_WINDOW _FocusedWindow() {
  const CMainWindow* m = FindMainWindow();
  return m ? _H(m->GetFocusedWindow()) : nullptr;
}
QList<WINCMD_WINDOW> _DebugWindows() {
  QList<WINCMD_WINDOW> list;
  // The main window can stand in its own list, and entries can be null; both are left out, so the
  // handles returned can be used without a check.
  if (CMainWindow* m = FindMainWindow())
    for (CWindow* w : m->windows)
      if (w && w != m) list << _H(w);
  return list;
}
bool _IsFixedWindow(WINCMD_WINDOW h) {
  const CMainWindow* m = FindMainWindow();
  return m && (_W(h) == m || _W(h) == m->sourceWindow);
}
// Like the other one-line calls on a handle, this uses it unchecked: the caller must pass a handle
// that is not null and whose window still exists.
QString _WindowName(WINCMD_WINDOW h) { return _W(h)->GetName(); }
bool _IsOpen(WINCMD_WINDOW h) { return _W(h)->IsOpen(); }

// Indexed by the command layer's kind number, so the order here must follow the WINCMD_KIND
// constants. The index is not range checked where it is used; kind must lie from 0 to
// WINCMD_KIND_COUNT - 1.
const int _kinds[WINCMD_KIND_COUNT] = {MWK_MEMORY, MWK_REGISTERS, MWK_WATCH, MWK_SMARTVIEW};

// Returns how many windows of the kind exist, open or not, and puts the first one that is not open
// in *closed. With three windows of which the second and third are closed, it returns 3 and
// *closed is the second. *closed stays null when all are open.
int _WindowsOfKind(int kind, WINCMD_WINDOW* closed) {
  *closed = nullptr;
  CMainWindow* m = FindMainWindow();
  // The kind's first window, not made yet, is the closed one to show.
  if (m) m->EnsureWindow(_kinds[kind]);
  const QList<CWindow*>* list = m ? m->GetKindList(_kinds[kind]) : nullptr;
  // No main window, or no list for this kind, counts as zero windows, with *closed already null.
  if (!list) return 0;
  for (CWindow* w : *list)
    if (!w->IsOpen()) {
      *closed = _H(w);
      break;
    }
  return int(list->size());
}
WINCMD_WINDOW _AddWindowOfKind(int kind) {
  CMainWindow* m = FindMainWindow();
  return m ? _H(m->AddWindowForCommand(_kinds[kind])) : nullptr;
}
void _ShowWindow(WINCMD_WINDOW h, bool activate) {
  if (CMainWindow* m = FindMainWindow()) m->ShowDebugWindow(_W(h), activate);
}
void _CloseWindow(WINCMD_WINDOW h) {
  if (CMainWindow* m = FindMainWindow()) m->CloseDebugWindow(_W(h), true);
}
void _ApplyEditFocus(WINCMD_WINDOW h) { _W(h)->ApplyEditFocus(); }
void _OpenUrl(I32 cmd, const QString& url, const QString& what) { CMDUTIL_OpenWithDesktop(cmd, QUrl(url), what); }
bool _IsFullScreen() {
  const CMainWindow* m = FindMainWindow();
  return m && m->isFullScreen();
}
void _SetFullScreen(bool on) {
  CMainWindow* m = FindMainWindow();
  if (!m) return;
  // The state is saved before the switch; saved afterwards, it would describe the window as
  // RestoreWindowState left it.
  m->SaveWindowState();
  m->RestoreWindowState(on, false, true);
}
void _UpdateActions() {
  if (CMainWindow* m = FindMainWindow()) m->UpdateActions();
}

// ---- a window's contents ----

bool _IsContentsModifiable(WINCMD_WINDOW h) { return _W(h)->IsContentsModifiable(); }
// Narrower than _IsContentsModifiable: the window must also be a model view, since _InsertItem and
// _RemoveItem do nothing on another class.
bool _IsItemWindow(WINCMD_WINDOW h) {
  const CModelViewWindow* view = _View(h);
  return view && view->IsContentsModifiable();
}
void _Clear(WINCMD_WINDOW h) { _W(h)->Clear(); }
void _ExpandAll(WINCMD_WINDOW h, bool expand) {
  if (expand)
    _W(h)->ExpandAll();
  else
    _W(h)->CollapseAll();
}
void _InsertItem(WINCMD_WINDOW h, const QString& text, int row) {
  if (CModelViewWindow* view = _View(h)) {
    // A negative row means no position was given and AddItem picks the place; 0 and up is handed
    // on as the row to insert at.
    if (row < 0)
      view->AddItem(text);
    else
      view->InsertItem(text, row);
  }
}
void _RemoveItem(WINCMD_WINDOW h, const QString& text) {
  if (CModelViewWindow* view = _View(h)) view->RemoveItem(text);
}
// Export takes the error text by reference, so error must point to a string even if the caller
// does not want the text.
bool _ExportWindow(WINCMD_WINDOW h, const QString& path, QString* error) { return _W(h)->Export(path, *error); }
bool _IsUpdating(WINCMD_WINDOW h) { return _W(h)->IsUpdating(); }
void _SetDisplayFormat(WINCMD_WINDOW h, int format) { _W(h)->SetDisplayFormat(format); }
void _SetRefreshRate(WINCMD_WINDOW h, int rate) { _W(h)->SetRefreshRate(rate); }
bool _SetItemDisplayFormat(WINCMD_WINDOW h, const QString& item, int format) {
  CMainWindow* m = FindMainWindow();
  // ApplyItemDisplayFormat reports success as 0, turned into true here. The handle is tested first
  // because _W would pass a null on.
  return h && m && m->ApplyItemDisplayFormat(_W(h), item, format) == 0;
}

bool _SetRegisterRole(const QString& name, int role, const QVariant& value) {
  const CMainWindow* m = FindMainWindow();
  // Only the first register window is changed. value(0) gives null when there is none, where
  // indexing with [0] would be invalid, and the call then returns false.
  CWindow* registers = m ? m->registerWindows.value(0) : nullptr;
  return registers && MW_SetRegisterRole(registers, name, role, value);
}
bool _SetRegisterDisplayFormat(const QString& name, int format) {
  return _SetRegisterRole(name, ROLE_DISPLAY_FORMAT, QVariant((uint)format));
}
bool _SetRegisterMemZone(const QString& name, const QString& zone) {
  return _SetRegisterRole(name, ROLE_MEMORY_ZONE, QVariant(zone));
}
// The item of the active watch window whose text equals the name exactly.
bool _SetWatchItemMemZone(const QString& name, const QString& zone) {
  const CMainWindow* m = FindMainWindow();
  CModelViewWindow* view = m ? qobject_cast<CModelViewWindow*>(CMDFRAME_ActiveWatchWindow(m)) : nullptr;
  if (!view || !view->dataModel) return false;
  // The match is case sensitive, so "Counter" does not find "counter". A name that is not found
  // gives an invalid index, and setData is then not reached.
  const QModelIndex index = view->FindItem(name, Qt::CaseSensitive);
  return index.isValid() && view->dataModel->setData(index, QVariant(zone), ROLE_MEMORY_ZONE);
}
bool _SetWatchItemRefreshRate(const QString& name, int rate) {
  const CMainWindow* m = FindMainWindow();
  CWindow* watch = m ? CMDFRAME_ActiveWatchWindow(m) : nullptr;
  return watch && MW_SetWatchItemRefreshRate(watch, name, rate);
}

// ---- colours, fonts and the clipboard ----

template <typename ROW>
QList<WINCMD_NAMED_SLOT> _Slots(const ROW* rows, int count) {
  // Row i of the table becomes entry i of the list, so a position in the list can serve as the row
  // number.
  QList<WINCMD_NAMED_SLOT> list;
  for (int i = 0; i < count; i++)
    list.append({QString::fromLatin1(rows[i].name), QString::fromLatin1(rows[i].displayName)});
  return list;
}
QList<WINCMD_NAMED_SLOT> _ColorSlots() { return _Slots(ColorTable, COLOR_COUNT); }
QList<WINCMD_NAMED_SLOT> _FontSlots() { return _Slots(FontTable, FONT_COUNT); }
bool _ParseColor(const QString& text, U32* argb) {
  const QColor color = QColor::fromString(text);
  // On text that is no colour, *argb keeps its old value. Text without an alpha part becomes
  // opaque: "#FF0000" gives 0xFFFF0000.
  if (!color.isValid()) return false;
  *argb = color.rgba();
  return true;
}
void _SetColor(int slot, U32 argb) {
  // fromRgba keeps the alpha byte, which the QColor constructor taking a QRgb ignores: 0x80FF0000
  // stays half transparent.
  QColor color = QColor::fromRgba((QRgb)argb);
  // The shared colour is set even without a main window. The open debug windows are then told one
  // by one, and repainted so that the change shows.
  GUI_SetColor(slot, color, true);
  CMainWindow* m = FindMainWindow();
  if (!m) return;
  for (CWindow* w : m->windows) {
    if (!w || w == m) continue;
    w->SetColor(slot, color);
    w->Repaint();
  }
}
bool _SetFont(int slot, const QString& text, bool persistent) {
  bool ok = false;
  const QFont font = GUI_FontFromString(text, &ok);
  if (!ok) return false;
  // The font must be set before the debug windows are asked to apply the GUI fonts, or they would
  // pick up the old one.
  GUI_SetFont(slot, font, persistent);
  if (CMainWindow* m = FindMainWindow()) m->ApplyGUIFontsToDebugWindows();
  return true;
}
void _CopyToClipboard(const QString& text) { QApplication::clipboard()->setText(text); }
bool _SelectedText(QString* text) {
  const CMainWindow* m = FindMainWindow();
  CWindow* window = m ? m->GetFocusedWindow() : nullptr;
  // With the focus in a line edit, or with no focused window, the result is false and *text is
  // untouched, so the caller can tell this from an empty selection.
  if (qobject_cast<QLineEdit*>(QApplication::focusWidget()) || !window) return false;
  *text = window->GetSelectedText();
  // Without a selection the word under the cursor is taken. That may be empty too, and the result
  // is still true.
  if (text->isEmpty()) *text = window->GetWordUnderCursor();
  return true;
}

// ---- the windows the Show commands bring into view ----

bool _SourceLineText(const CSrcLoc& loc, QString* line) {
  const CMainWindow* m = FindMainWindow();
  if (!m || !m->sourceWindow) return false;
  // Nothing is taken from this call; it is made so that it has run before the line is read below.
  loc.GetDocumentText(true);
  *line = MW_SourceLineText(m->sourceWindow, loc);
  return true;
}
void _SelectSourceLocation(const CSrcLoc& loc, int length) {
  const CMainWindow* m = FindMainWindow();
  if (m && m->sourceWindow) MW_SelectSrcLoc(m->sourceWindow, loc, length);
}
void _ShowRegister(const QString& name) {
  if (CMainWindow* m = FindMainWindow()) m->OnActionShowRegisterTriggered(name);
}
bool _ShowMemory(U64 address, U64 size) {
  CMainWindow* m = FindMainWindow();
  // Makes the memory window first if there is none yet, so that the list tested next can hold one.
  if (m) m->EnsureWindow(MWK_MEMORY);
  if (!m || m->m_CurMemoryWindowIndex < 0 || m->memoryWindows.isEmpty()) return false;
  // An index past the end falls back to the first window: index 3 with two windows gives window 0.
  // first() is evaluated in either case, so the test for an empty list must come before this line.
  CWindow* window = m->memoryWindows.value(m->m_CurMemoryWindowIndex, m->memoryWindows.first());
  m->ShowDebugWindow(window, false);
  MW_ShowMemory(window, address, size);
  return true;
}
bool _ShowMemoryUsage(U64* low, U64* high) {
  CMainWindow* m = FindMainWindow();
  if (!m) return false;
  // Shown without being activated, as the Show commands here do. memoryUsageWindow is read only
  // after EnsureWindow, since the window may not exist before.
  m->ShowDebugWindow(m->EnsureWindow(MWK_MEMORY_USAGE), false);
  return MW_MemoryUsageExtent(m->memoryUsageWindow, low, high);
}
void _MemoryUsageScaleToFit(U64 start, U64 span) {
  const CMainWindow* m = FindMainWindow();
  if (m) MW_MemoryUsageScaleToFit(m->memoryUsageWindow, start, span);
}
void _MemoryUsageSelectRegion(const MEMMAP_REGION* region) {
  const CMainWindow* m = FindMainWindow();
  if (m) MW_MemoryUsageSelectRegion(m->memoryUsageWindow, region);
}
void _ShowDisassembly(U64 address) {
  CMainWindow* m = FindMainWindow();
  if (!m) return;
  m->ShowDebugWindow(m->EnsureWindow(MWK_DISASSEMBLY), false);
  // Decoding starts an item at the address, so that the alignment keeps it
  // when it is the start of an instruction the program's data hides.
  Core::DataSplitAddr = address;
  if (CDisassemblyWindow* dasm = qobject_cast<CDisassemblyWindow*>(m->disassemblyWindow)) dasm->ShowLocation(address);
}
void _ShowCallGraph(const QString& function) {
  CMainWindow* m = FindMainWindow();
  if (!m) return;
  m->ShowDebugWindow(m->EnsureWindow(MWK_CALL_GRAPH), false);
  // Override cursors form a stack, so this needs its matching restore below. A return added
  // between the two would leave the wait cursor on.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  MW_ExpandCallGraphTo(m->callGraphWindow, function);
  QApplication::restoreOverrideCursor();
}

// Filled by position, so the order must be that of the fields in WINCMD_SERVICES. Swapping two
// entries of the same signature, such as _SetDisplayFormat and _SetRefreshRate, still compiles and
// makes one command do the other's work.
const WINCMD_SERVICES _windowServices = {
    _FindWindow,
    _FocusedWindow,
    _DebugWindows,
    _IsFixedWindow,
    _WindowName,
    _IsOpen,
    _WindowsOfKind,
    _AddWindowOfKind,
    _ShowWindow,
    _CloseWindow,
    _ApplyEditFocus,
    _OpenUrl,
    _IsFullScreen,
    _SetFullScreen,
    _UpdateActions,
    _IsContentsModifiable,
    _IsItemWindow,
    _Clear,
    _ExpandAll,
    _InsertItem,
    _RemoveItem,
    _ExportWindow,
    _IsUpdating,
    _SetDisplayFormat,
    _SetRefreshRate,
    _SetItemDisplayFormat,
    _SetRegisterDisplayFormat,
    _SetRegisterMemZone,
    _SetWatchItemMemZone,
    _SetWatchItemRefreshRate,
    _ColorSlots,
    _FontSlots,
    _ParseColor,
    _SetColor,
    _SetFont,
    _CopyToClipboard,
    _SelectedText,
    _SourceLineText,
    _SelectSourceLocation,
    _ShowRegister,
    _ShowMemory,
    _ShowMemoryUsage,
    _MemoryUsageScaleToFit,
    _MemoryUsageSelectRegion,
    _ShowDisassembly,
    _ShowCallGraph,
};

// ---- the plug-in hosts, through their table, and the main window ----

const CMDHOST_SERVICES& _Hosts() { return *CMDHOST_GetServices(); }

// The host table is fetched anew on each call, so a replaced table counts from the next command
// on. Its entries may be null; a missing one gives -1 here, the same as for an unknown kind or a
// failed reload below.
int _LoadScriptPlugin(int kind, const QString& path) {
  return _Hosts().loadScriptPlugin ? _Hosts().loadScriptPlugin(kind, path) : -1;
}
void _UnloadScriptPlugin(const QString& path) {
  if (_Hosts().unloadScriptPlugin) _Hosts().unloadScriptPlugin(path);
}
int _ScriptPluginKind(const QString& path) {
  return _Hosts().scriptPluginKind ? _Hosts().scriptPluginKind(path) : -1;
}
QString _RtosScriptPlugin() { return _Hosts().rtosScriptPlugin ? _Hosts().rtosScriptPlugin() : QString(); }
// Reloading goes to the main window and not through the host table, so replacing the table does
// not change it.
int _ReloadScriptPlugin(const QString& path) {
  CMainWindow* m = FindMainWindow();
  return m ? m->ReloadJavaScriptPlugin(path) : -1;
}
// No native host in the table: the command says this build has none.
bool _LoadNativeOSPlugin(const QString& path) {
  return _Hosts().loadNativeOSPlugin && _Hosts().loadNativeOSPlugin(path);
}
void _UnloadNativeOSPlugin() {
  if (_Hosts().unloadNativeOSPlugin) _Hosts().unloadNativeOSPlugin();
}
QString _NativeOSPluginError() {
  // The missing loader is tested first, so the user gets a reason even when no host can supply
  // one. A host with a loader but no error entry gives an empty text.
  if (!_Hosts().loadNativeOSPlugin) return QStringLiteral("Native plug-ins are not supported by this build.");
  return _Hosts().nativeOSPluginError ? _Hosts().nativeOSPluginError() : QString();
}
void _ScriptPluginLoaded(const QString& path) {
  if (CMainWindow* m = FindMainWindow()) m->OnJavaScriptLoaded(path);
}
void _NativePluginLoaded(const QString& path) {
  // A native plug-in is announced by the main window's own signal, whereas a script goes through
  // its OnJavaScriptLoaded method.
  if (CMainWindow* m = FindMainWindow()) emit m->PluginLoaded(path, PLUGIN_TYPE_NATIVE);
}
void _InitCorePlugin(U32 coreId) {
  if (CMainWindow* m = FindMainWindow()) m->InitCorePlugin(coreId, false);
}

// By position as well, read row by row from left to right. Several entries take just a path and
// return nothing, so the compiler does not notice if those are exchanged.
const PLUGINCMD_SERVICES _pluginServices = {
    _LoadScriptPlugin,   _UnloadScriptPlugin,   _ScriptPluginKind,    _RtosScriptPlugin,
    _ReloadScriptPlugin, _LoadNativeOSPlugin,   _UnloadNativeOSPlugin, _NativeOSPluginError,
    _ScriptPluginLoaded, _NativePluginLoaded,   _InitCorePlugin,
};

}  // namespace

// The tables are constants that last as long as the program, so the pointers may be kept and must
// not be freed.
const WINCMD_SERVICES* APP_WindowCommandServices() { return &_windowServices; }
const PLUGINCMD_SERVICES* APP_PluginCommandServices() { return &_pluginServices; }
