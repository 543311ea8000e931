// mainwindow_form.cpp: what the main window's form sets after the designer
// file mainwindow.ui: the actions' and menus' pictures, read from the
// resources when first painted or asked about, the window's icon, and the
// style sheet of the window's bars and of the tab bars its tabbed docks make.
#include "ui/mainwindow/mainwindow_form.h"

#include <QChildEvent>
#include <QFile>
#include <QIcon>
#include <QTabBar>
#include <QTabWidget>
#include "ui/widgets/icons.h"
#include "ui/widgets/style.h"

// Adjacent string literals are joined when compiled, so the GUI_ macros must expand to plain
// literals with no commas or operators between them. The extern declaration in the header gives
// this constant external linkage; without it, a const pointer at this level would be private to
// its source file. The text is decoded as Latin-1 both in the event filter and in setupUi, so
// characters outside that set would come out wrong.
const char* const MAINWINDOW_FORM_StyleSheet =
    "QStatusBar::item {border: 0px solid black}\n" GUI_TAB_BAR_RULES GUI_TOOL_BAR_RULES GUI_TAB_WIDGET_RULES;

namespace {

// Pairs a field of the form with a picture file. Because the first member is a pointer to member,
// a row holds no object address, and the table can be constant and exist before the form does. The
// row for actionFileExit, for example, makes setupUi set this->actionFileExit to the picture
// ":/Resources/Icons/door-open-out.png".
struct _ACTION_ICON {
  // Names a QAction* field of the generated class. An action renamed or removed in the designer
  // file therefore stops the build at its row instead of silently losing its picture. It may be
  // applied to a form only once the generated setupUi has filled the fields.
  QAction* Ui_MainWindow::*action;
  // The name is appended to the folder as it stands, and resource lookups are case-sensitive:
  // "Copy.png" has to keep its capital letter. Several rows may name the same file; each still
  // gets an icon of its own.
  const char* file;  // picture file below the icon folder
};

// The actions with a picture, in the form's order.
const _ACTION_ICON _actionIcons[] = {
    {&Ui_MainWindow::actionFileExit, "door-open-out.png"},
    {&Ui_MainWindow::actionFileOpen, "folder-open-document-text.png"},
    {&Ui_MainWindow::actionFileLoad, "folder-open-document-text.png"},
    {&Ui_MainWindow::actionFileSave, "disk-black.png"},
    {&Ui_MainWindow::actionFileSaveAs, "disk-black.png"},
    {&Ui_MainWindow::actionFileSaveCopyAs, "disk-black.png"},
    {&Ui_MainWindow::actionFileSaveAll, "disks-black.png"},
    {&Ui_MainWindow::actionFileSaveProjAs, "disk-black.png"},
    {&Ui_MainWindow::actionFileNewProject, "documents-stack-new.png"},
    {&Ui_MainWindow::actionFileNewProjectWizard, "wand.png"},
    {&Ui_MainWindow::actionFileClose, "cross-small.png"},
    {&Ui_MainWindow::actionFileCloseAll, "cross-small.png"},
    {&Ui_MainWindow::actionFileCloseAllButThis, "cross-small.png"},
    {&Ui_MainWindow::actionFileCloseAllUnedited, "cross-small.png"},
    {&Ui_MainWindow::actionFileSelectInExplorer, "folder-search.png"},
    {&Ui_MainWindow::actionFileLocateOnDisk, "folder-search.png"},
    {&Ui_MainWindow::actionFileReload, "document-reload.png"},
    {&Ui_MainWindow::actionFileOpenProjectInEditor, "document--pencil.png"},
    {&Ui_MainWindow::actionFileOpenRecentProgram, "folder-open-document-text.png"},
    {&Ui_MainWindow::actionToolsDebugSettings, "plug-connect.png"},
    {&Ui_MainWindow::actionToolsTraceSettings, "signal.png"},
    {&Ui_MainWindow::actionExportTrace, "drive-download.png"},
    {&Ui_MainWindow::actionExportCodeProfile, "drive-download.png"},
    {&Ui_MainWindow::actionExportCodeProfileCSV, "drive-download.png"},
    {&Ui_MainWindow::actionExportDasm, "drive-download.png"},
    {&Ui_MainWindow::actionExportPowerGraphs, "drive-download.png"},
    {&Ui_MainWindow::actionExportDataGraphs, "drive-download.png"},
    {&Ui_MainWindow::actionToolsSemihostSettings, "application-terminal.png"},
    {&Ui_MainWindow::actionToolsPreferences, "user-medium.png"},
    {&Ui_MainWindow::actionToolsSysVars, "edit-mathematics.png"},
    {&Ui_MainWindow::actionEditCopy, "Copy.png"},
    {&Ui_MainWindow::actionEditSysVar, "edit-mathematics.png"},
    {&Ui_MainWindow::actionEditColor, "paint-tube.png"},
    {&Ui_MainWindow::actionEditFont, "edit-font.png"},
    {&Ui_MainWindow::actionEditPreference, "user-medium.png"},
    {&Ui_MainWindow::actionEditDisplayFormat, "document-search-result.png"},
    {&Ui_MainWindow::actionEditRefreshRate, "clock-select.png"},
    {&Ui_MainWindow::actionEditMemZone, "memory.png"},
    {&Ui_MainWindow::actionWindowClear, "broom.png"},
    {&Ui_MainWindow::actionWindowExpandAll, "broom.png"},
    {&Ui_MainWindow::actionWindowCollapseAll, "broom.png"},
    {&Ui_MainWindow::actionWindowShowRegisters, "window-registers.png"},
    {&Ui_MainWindow::actionWindowShowDisassembly, "window-disassembly.png"},
    {&Ui_MainWindow::actionWindowShowConsole, "window-console.png"},
    {&Ui_MainWindow::actionWindowShowMemory, "window-memory.png"},
    {&Ui_MainWindow::actionWindowShowGlobalData, "window-global-data.png"},
    {&Ui_MainWindow::actionWindowShowWatchedData, "window-watched-data.png"},
    {&Ui_MainWindow::actionWindowShowSmartView, "window-smartview.png"},
    {&Ui_MainWindow::actionWindowShowInstTrace, "window-instruction-trace.png"},
    {&Ui_MainWindow::actionWindowShowBreakpoints, "window-breakpoints.png"},
    {&Ui_MainWindow::actionWindowShowLocalData, "window-local-data.png"},
    {&Ui_MainWindow::actionWindowShowFunctions, "window-functions.png"},
    {&Ui_MainWindow::actionWindowShowCallGraph, "window-call-graph.png"},
    {&Ui_MainWindow::actionWindowShowCodeProfile, "window-code-profile.png"},
    {&Ui_MainWindow::actionWindowShowDataGraph, "window-symbol-trace.png"},
    {&Ui_MainWindow::actionWindowShowVexoCtrlPanel, "window-webcontrol.png"},
    {&Ui_MainWindow::actionWindowShowFindResults, "window-find-results.png"},
    {&Ui_MainWindow::actionWindowShowSrcFiles, "window-source-files.png"},
    {&Ui_MainWindow::actionWindowShowTerminal, "window-terminal.png"},
    {&Ui_MainWindow::actionWindowShowTimeline, "window-timeline.png"},
    {&Ui_MainWindow::actionWindowShowOS, "window-os.png"},
    {&Ui_MainWindow::actionWindowShowMemoryUsage, "window-memory-usage.png"},
    {&Ui_MainWindow::actionWindowShowCallStack, "window-call-stack.png"},
    {&Ui_MainWindow::actionWindowShowPowerGraph, "window-power-graph.png"},
    {&Ui_MainWindow::actionToolbarShowDebug, "bug_blue.png"},
    {&Ui_MainWindow::actionToolbarShowFile, "folder-open-document-text.png"},
    {&Ui_MainWindow::actionToolbarShowViews, "applications.png"},
    {&Ui_MainWindow::actionToolbarShowCustom, "applications.png"},
    {&Ui_MainWindow::actionToolbarAddCustomButton, "plus-white.png"},
    {&Ui_MainWindow::actionToolbarRemoveCustomButton, "minus-white.png"},
    {&Ui_MainWindow::actionToolbarEnableCustomButton, "plus-white.png"},
    {&Ui_MainWindow::actionToolbarDisableCustomButton, "minus-white.png"},
    {&Ui_MainWindow::actionShowSource, "document-attribute-c.png"},
    {&Ui_MainWindow::actionShowDefinition, "goto-definition.png"},
    {&Ui_MainWindow::actionShowDeclaration, "goto-declaration.png"},
    {&Ui_MainWindow::actionShowDisassembly, "document-block.png"},
    {&Ui_MainWindow::actionShowData, "document-binary.png"},
    {&Ui_MainWindow::actionShowMemoryMap, "document-regions.png"},
    {&Ui_MainWindow::actionShowPointerValueSrc, "show-pointer-src.png"},
    {&Ui_MainWindow::actionShowPointerValueData, "show-pointer-data.png"},
    {&Ui_MainWindow::actionShowPointerValueDasm, "show-pointer-dasm.png"},
    {&Ui_MainWindow::actionShowCallGraph, "document-node.png"},
    {&Ui_MainWindow::actionShowLine, "edit-rule.png"},
    {&Ui_MainWindow::actionShowPC, "arrow-pc.png"},
    {&Ui_MainWindow::actionShowPCLine, "arrow-pc.png"},
    {&Ui_MainWindow::actionDebugLoadSnapshot, "folder-horizontal-open.png"},
    {&Ui_MainWindow::actionDebugHalt, "control-pause.png"},
    {&Ui_MainWindow::actionDebugStepOut, "arrow-step-out.png"},
    {&Ui_MainWindow::actionDebugStepInto, "arrow-step.png"},
    {&Ui_MainWindow::actionDebugStepOver, "arrow-step-over.png"},
    {&Ui_MainWindow::actionDebugDownload, "compile.png"},
    {&Ui_MainWindow::actionDebugDownloadReset, "control-power-green.png"},
    {&Ui_MainWindow::actionDebugAttach, "control-green.png"},
    {&Ui_MainWindow::actionDebugAttachHalt, "control-cursor-green.png"},
    {&Ui_MainWindow::actionDebugSetNextPC, "set-next-statement.png"},
    {&Ui_MainWindow::actionDebugSetNextStmnt, "set-next-statement.png"},
    {&Ui_MainWindow::actionDebugRunTo, "arrow-stop-0.png"},
    {&Ui_MainWindow::actionDebugExec, "set-next-statement.png"},
    {&Ui_MainWindow::actionDebugExecAddCommandOnOpen, "set-next-statement.png"},
    {&Ui_MainWindow::actionDebugConnect, "control-power-green.png"},
    {&Ui_MainWindow::actionDebugDisconnect, "control-power-red.png"},
    {&Ui_MainWindow::actionDebugStop, "control-power-red.png"},
    {&Ui_MainWindow::actionDebugContinue, "control.png"},
    {&Ui_MainWindow::actionDebugResetHalt, "reset.png"},
    {&Ui_MainWindow::actionDebugResetBreakAtSymbol, "arrow-stop-180.png"},
    {&Ui_MainWindow::actionDebugResetRun, "reset-program.png"},
    {&Ui_MainWindow::actionBreakSetOnSrc, "breakpoint-add.png"},
    {&Ui_MainWindow::actionBreakSetOnSrcEx, "breakpoint-add.png"},
    {&Ui_MainWindow::actionBreakClearOnSrc, "breakpoint-clear-16.png"},
    {&Ui_MainWindow::actionBreakEnableOnSrc, "breakpoint-17.png"},
    {&Ui_MainWindow::actionBreakDisableOnSrc, "breakpoint-clear-16.png"},
    {&Ui_MainWindow::actionBreakEnableAll, "breakpoint-18-Triple.png"},
    {&Ui_MainWindow::actionBreakDisableAll, "breakpoint-disabled-18-Triple.png"},
    {&Ui_MainWindow::actionBreakSetOnData, "watchpoint-add.png"},
    {&Ui_MainWindow::actionBreakClearOnData, "breakpoint-clear-16.png"},
    {&Ui_MainWindow::actionBreakEnableOnData, "breakpoint-17.png"},
    {&Ui_MainWindow::actionBreakDisableOnData, "breakpoint-clear-16.png"},
    {&Ui_MainWindow::actionBreakSetOnSymbol, "breakpoint-17.png"},
    {&Ui_MainWindow::actionBreakClearOnSymbol, "breakpoint-clear-16.png"},
    {&Ui_MainWindow::actionBreakEnableOnSymbol, "breakpoint-17.png"},
    {&Ui_MainWindow::actionBreakDisableOnSymbol, "breakpoint-clear-16.png"},
    {&Ui_MainWindow::actionBreakSet, "breakpoint-17.png"},
    {&Ui_MainWindow::actionBreakSetEx, "breakpoint-17.png"},
    {&Ui_MainWindow::actionBreakClear, "breakpoint-clear-16.png"},
    {&Ui_MainWindow::actionBreakClearAll, "breakpoint_clearbroom.png"},
    {&Ui_MainWindow::actionBreakClearAllOnData, "watchpoint_clearbroom.png"},
    {&Ui_MainWindow::actionBreakEnable, "breakpoint-17.png"},
    {&Ui_MainWindow::actionBreakDisable, "breakpoint-clear-16.png"},
    {&Ui_MainWindow::actionBreakEdit, "breakpoint-edit.png"},
    {&Ui_MainWindow::actionBreakEditOnData, "wp-edit.png"},
    {&Ui_MainWindow::actionBreakEditOnSymbol, "wp-edit.png"},
    {&Ui_MainWindow::actionBreakSetVectorCatch, "wp-edit.png"},
    {&Ui_MainWindow::actionBreakSetType, "breakpoint-edit.png"},
    {&Ui_MainWindow::actionBreakSetCommand, "breakpoint-edit.png"},
    {&Ui_MainWindow::actionBreakSetCommandOnAddr, "breakpoint-edit.png"},
    {&Ui_MainWindow::actionTargetSetEndianess, "compile.png"},
    {&Ui_MainWindow::actionTargetLoadMemoryMap, "compile.png"},
    {&Ui_MainWindow::actionTargetAddMemorySegment, "compile.png"},
    {&Ui_MainWindow::actionHelpAbout, "magnifier-medium-left.png"},
    {&Ui_MainWindow::actionHelpManual, "address-book-open.png"},
    {&Ui_MainWindow::actionHelpCommands, "quill-help.png"},
    {&Ui_MainWindow::actionOSAddContextSwitchSymbol, "address-book-open.png"},
    {&Ui_MainWindow::actionTraceSetPoint, "tracepoint-16-plus.png"},
    {&Ui_MainWindow::actionTraceClearPoint, "breakpoint-clear-16.png"},
    {&Ui_MainWindow::actionTraceEnablePoint, "tracepoint-16.png"},
    {&Ui_MainWindow::actionTraceDisablePoint, "tracepoint-disabled-16.png"},
    {&Ui_MainWindow::actionTraceClearAllPoints, "tracepoint_clearbroom.png"},
    {&Ui_MainWindow::actionTraceReset, "drive-download.png"},
    {&Ui_MainWindow::actionWatchDialog, "eye--plus.png"},
    {&Ui_MainWindow::actionWatchQuick, "eye-lightning.png"},
    {&Ui_MainWindow::actionWatchAdd, "eye--plus.png"},
    {&Ui_MainWindow::actionWatchInsert, "eye--plus.png"},
    {&Ui_MainWindow::actionWatchRemove, "eye--minus.png"},
    {&Ui_MainWindow::actionProfileExclude, "funnel--minus.png"},
    {&Ui_MainWindow::actionProfileInclude, "funnel--plus.png"},
    {&Ui_MainWindow::actionProfileReset, "funnel--plus.png"},
    {&Ui_MainWindow::actionCoverageExclude, "funnel--minus.png"},
    {&Ui_MainWindow::actionCoverageInclude, "funnel--plus.png"},
    {&Ui_MainWindow::actionCoverageExcludeNOPs, "funnel--minus.png"},
    {&Ui_MainWindow::actionDataGraphAdd, "signal-add.png"},
};

// The leading ":/" sends the lookup to Qt's resource system rather than to the disk. The closing
// slash is needed because _Icon joins folder and file name without adding a separator.
const char* const _iconFolder = ":/Resources/Icons/";

// Read from the resources when first painted or asked about: most actions'
// pictures show only in menus and context menus.
QIcon _Icon(const char* file) {
  // Built as a QString here so that the loader below can own the whole path and does not depend on
  // the caller's pointer.
  const QString path = QString::fromLatin1(_iconFolder) + QString::fromLatin1(file);
  // Two things are handed over: a loader, and whether the picture exists. The loader captures the
  // path by value, since it may run long after this function has returned and a reference would
  // dangle. The existence test is an argument and so is evaluated at once, which means that the
  // resources must be registered before the first call of _Icon.
  return GUI_MakeDeferredIcon(
      [path] {
        QIcon icon;
        // The empty size makes Qt take the size from the picture itself. The file is registered
        // for the normal, unchecked state alone; Qt derives the look of a disabled action from it,
        // so no separate grey pictures are listed.
        icon.addFile(path, QSize(), QIcon::Normal, QIcon::Off);
        return icon;
      },
      QFile::exists(path));
}

// Gives the form's sheet to the tab bars the window makes for its tabbed
// docks, once each is polished (they come and go with the layout).
class _BarSheets : public QObject {
 public:
  // The parent owns the filter: made with the window as its parent, it lives as long as the window
  // and needs no delete.
  explicit _BarSheets(QObject* parent) : QObject(parent) {}
  // Installed on the main window, this sees each event sent to the window itself, so it has to
  // stay cheap for the kinds it does not handle.
  bool eventFilter(QObject* watched, QEvent* event) override {
    // ChildAdded would come too early: it can arrive while the child is still being constructed,
    // when the cast to QTabBar would give null. By the time of ChildPolished the child has its
    // full type. An event of this type is a QChildEvent, which makes the static_cast below valid.
    if (event->type() == QEvent::ChildPolished) {
      QTabBar* bar = qobject_cast<QTabBar*>(static_cast<QChildEvent*>(event)->child());
      // The cast gives null for children of other kinds. The parent test skips a bar that has
      // moved elsewhere by the time the event arrives. The empty-sheet test leaves a bar with a
      // sheet of its own alone, and keeps a bar that is polished again from having its sheet
      // parsed a second time.
      if (bar && bar->parent() == watched && bar->styleSheet().isEmpty())
        bar->setStyleSheet(QString::fromLatin1(MAINWINDOW_FORM_StyleSheet));
    }
    // False passes the event on to the window, including the handled ones; true would swallow it.
    return false;
  }
};

}  // namespace

// The compiled-in pictures live in this static library; the linker keeps
// them only when something names their initialiser.
static void _InitResources() {
  // A static local is initialised on the first call alone, so later calls do nothing but read the
  // flag.
  static const bool done = [] {
    // This macro declares an external function and must not be used inside a namespace, which is
    // why the enclosing function is a static one placed after the unnamed namespace ends.
    Q_INIT_RESOURCE(mainwindow_icons);
    return true;
  }();
  (void)done;
}

// Hides the generated setupUi rather than overriding it, as that one is not virtual: called
// through a Ui_MainWindow pointer, the form would be built without these pictures and sheets. Call
// it once per window, since each run installs another event filter.
void CMainWindowForm::setupUi(QMainWindow* MainWindow) {
  // Has to come before the first _Icon, whose existence test would otherwise find nothing.
  _InitResources();
  // The class name in front selects the generated builder; without it the method would call itself
  // endlessly. This call creates the objects and fills the form's pointers, so everything below
  // that uses a field depends on it.
  Ui_MainWindow::setupUi(MainWindow);
  MainWindow->setWindowIcon(_Icon("magnifier-32.png"));
  // The outer parentheses are required: "->" binds tighter than "->*", so the field must be
  // fetched from this form before setIcon is called on the action it points to.
  for (const _ACTION_ICON& def : _actionIcons) (this->*def.action)->setIcon(_Icon(def.file));
  // Menus are not QAction fields and so do not fit the table; their pictures are set one by one.
  // The picture shows on the entry that opens the menu.
  menuReset->setIcon(_Icon("arrow-stop-180.png"));
  menuConnect->setIcon(_Icon("control-power-green.png"));
  // The form's sheet stands on the window's bars (its status bar, tool bars
  // and the docks' tab bars), not on the window: below a sheet, every widget
  // of every window would pass through the style-sheet engine. The docks
  // draw their title bars after the title bar's sheet themselves.
  MainWindow->installEventFilter(new _BarSheets(MainWindow));
  const QString sheet = QString::fromLatin1(MAINWINDOW_FORM_StyleSheet);
  // A sheet reaches a widget and its children, not its siblings. A status bar put in this one's
  // place later would need the sheet set again.
  statusbar->setStyleSheet(sheet);
  // Tool bars are not picked up by the event filter, which looks for tab bars alone: a tool bar
  // added to the form gets the sheet only if it is listed here. The list's type is deduced, so its
  // entries must all have the same pointer type.
  for (CToolBar* bar : {toolBarFile, toolBarView, toolBarDebug, toolBarBreakpoints, toolBarCustom})
    bar->setStyleSheet(sheet);
}
