// mainwindow_form.cpp: the main window's form, built from tables: the
// actions with their pictures, initial states and texts, then the menus, tool
// bars and docks with their entries.
#include "ui/mainwindow/mainwindow_form.h"

#include <QChildEvent>
#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QIcon>
#include <QKeySequence>
#include <QMetaObject>
#include <QTabBar>
#include <QTabWidget>
#include "ui/widgets/dockwindow.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/style.h"
#include "ui/widgets/toolbar.h"

const char* const MAINWINDOW_FORM_StyleSheet =
    "QStatusBar::item {border: 0px solid black}\n" GUI_TAB_BAR_RULES GUI_TOOL_BAR_RULES GUI_TAB_WIDGET_RULES;

// Initial states that differ from a plain action's.
enum {
  _CHECKABLE = 0x01,     // checkable (unchecked)
  _DISABLED = 0x02,      // starts disabled
  _HIDDEN = 0x04,        // starts hidden
  _NO_MENU_ICON = 0x08,  // icon not shown in menus
  _SC_CHILDREN = 0x10,   // shortcut context Qt::WidgetWithChildrenShortcut
  _SC_APP = 0x20,        // shortcut context Qt::ApplicationShortcut
  _NO_ROLE = 0x40,       // menu role QAction::NoRole
};

struct _ACTION_DEF {
  QAction* Ui_MainWindow::*member;
  const char* name;
  const char* icon;      // picture file below the icon folder; null: none
  int flags;             // _CHECKABLE and the others
  const char* text;      // menu text with its accelerator
  const char* iconText;  // null: Qt derives it from the text
  const char* shortcut;  // null: the form sets none ("" sets an empty one)
};

#define _ACT(m, icon, flags, text, iconText, shortcut) \
  { &Ui_MainWindow::m, #m, icon, flags, text, iconText, shortcut }
#define _ABOUT_ICON_TEXT "About MARVEK Zelta"

// The actions in their order of creation.
static const _ACTION_DEF _actions[] = {
    // File
    _ACT(actionFileExit, "door-open-out.png", 0, "E&xit", nullptr, nullptr),
    _ACT(actionFileOpen, "folder-open-document-text.png", 0, "&Open...", nullptr, nullptr),
    _ACT(actionFileLoad, "folder-open-document-text.png", 0, "&Load...", nullptr, nullptr),
    _ACT(actionFileSave, "disk-black.png", 0, "&Save", nullptr, nullptr),
    _ACT(actionFileSaveAs, "disk-black.png", 0, "&Save As", nullptr, nullptr),
    _ACT(actionFileSaveCopyAs, "disk-black.png", 0, "&Save Copy As", nullptr, nullptr),
    _ACT(actionFileSaveAll, "disks-black.png", 0, "Save &all", nullptr, nullptr),
    _ACT(actionFileSaveProjAs, "disk-black.png", _NO_MENU_ICON, "Save &Project as...", nullptr, nullptr),
    _ACT(actionFileNewProject, "documents-stack-new.png", 0, "&Project", "Project", nullptr),
    _ACT(actionFileNewProjectWizard, "wand.png", 0, "New Project &Wizard...", nullptr, nullptr),
    _ACT(actionFileClose, "cross-small.png", _NO_MENU_ICON, "&Close Document", nullptr, nullptr),
    _ACT(actionFileCloseAll, "cross-small.png", _NO_MENU_ICON, "Close &All Documents", nullptr, nullptr),
    _ACT(actionFileCloseAllButThis, "cross-small.png", _NO_MENU_ICON, "Close &All But This", nullptr, nullptr),
    _ACT(actionFileCloseAllUnedited, "cross-small.png", _NO_MENU_ICON, "Close &All Unedited Documents", nullptr, nullptr),
    _ACT(actionFileSelectInExplorer, "folder-search.png", 0, "Select In File &Explorer", nullptr, ""),
    _ACT(actionFileLocateOnDisk, "folder-search.png", 0, "&Locate File", nullptr, ""),
    _ACT(actionFileReload, "document-reload.png", 0, "&Reload from disk", nullptr, ""),
    _ACT(actionFileOpenProjectInEditor, "document--pencil.png", 0, "Edit Project File", nullptr, ""),
    _ACT(actionFileOpenRecentProgram, "folder-open-document-text.png", _NO_MENU_ICON, "Open Re&cent Program", nullptr, ""),
    // Find
    _ACT(actionFindTextInFiles, nullptr, _NO_MENU_ICON, "Find &In Files...", nullptr, nullptr),
    _ACT(actionFindTextInTrace, nullptr, _NO_MENU_ICON, "Fin&d In Trace...", nullptr, nullptr),
    // Tools
    _ACT(actionToolsDebugSettings, "plug-connect.png", 0, "&Debug Settings...", nullptr, nullptr),
    _ACT(actionToolsTraceSettings, "signal.png", 0, "&Trace Settings...", nullptr, nullptr),
    // Export
    _ACT(actionExportTrace, "drive-download.png", _NO_MENU_ICON, "&Instruction Trace...", nullptr, nullptr),
    _ACT(actionExportCodeProfile, "drive-download.png", _NO_MENU_ICON, "&Code Profile...", nullptr, nullptr),
    _ACT(actionExportCodeProfileCSV, "drive-download.png", _NO_MENU_ICON, "&Code Profile...", nullptr, nullptr),
    _ACT(actionExportDasm, "drive-download.png", _NO_MENU_ICON, "&Disassembly...", nullptr, nullptr),
    _ACT(actionExportPowerGraphs, "drive-download.png", _NO_MENU_ICON, "&Power Graphs...", nullptr, nullptr),
    _ACT(actionExportDataGraphs, "drive-download.png", _NO_MENU_ICON, "&Data Graphs...", nullptr, nullptr),
    // Tools
    _ACT(actionToolsSemihostSettings, "application-terminal.png", _NO_ROLE, "&Semihosting Settings...", nullptr, nullptr),
    _ACT(actionToolsPreferences, "user-medium.png", _NO_ROLE, "&Preferences...", nullptr, nullptr),
    _ACT(actionToolsSysVars, "edit-mathematics.png", 0, "&System Variables...", nullptr, nullptr),
    // Edit
    _ACT(actionEditCopy, "Copy.png", _SC_CHILDREN, "&Copy", nullptr, nullptr),
    _ACT(actionEditSelectAll, nullptr, _SC_CHILDREN, "Select &All", nullptr, nullptr),
    _ACT(actionEditSysVar, "edit-mathematics.png", 0, "&System Variables...", nullptr, nullptr),
    _ACT(actionEditColor, "paint-tube.png", 0, "Edit &Color", nullptr, nullptr),
    _ACT(actionEditFont, "edit-font.png", 0, "Edit &Font", nullptr, nullptr),
    _ACT(actionEditPreference, "user-medium.png", 0, "Edit &Preference", nullptr, nullptr),
    _ACT(actionEditDisplayFormat, "document-search-result.png", 0, "&Sets a symbol's display format", nullptr, nullptr),
    _ACT(actionEditRefreshRate, "clock-select.png", _SC_CHILDREN, "Set &Refresh Rate", nullptr, "R"),
    _ACT(actionEditMemZone, "memory.png", _SC_CHILDREN, "Set Memory &Zone", nullptr, "R"),
    // Window
    _ACT(actionWindowShow, nullptr, 0, "&Show", nullptr, nullptr),
    _ACT(actionWindowClose, nullptr, 0, "Close &Window", nullptr, nullptr),
    _ACT(actionWindowCloseAll, nullptr, 0, "Close &All Windows", nullptr, nullptr),
    _ACT(actionWindowDock, nullptr, 0, "&Dock", nullptr, nullptr),
    _ACT(actionWindowUndock, nullptr, 0, "&Undock", nullptr, nullptr),
    _ACT(actionWindowSetDisplayFormat, nullptr, 0, "Set&NumberBase", nullptr, nullptr),
    _ACT(actionWindowExport, nullptr, 0, "&Export as CSV", nullptr, nullptr),
    _ACT(actionWindowAdd, nullptr, 0, "&Add", nullptr, nullptr),
    _ACT(actionWindowInsert, nullptr, 0, "&Insert", nullptr, nullptr),
    _ACT(actionWindowRemove, nullptr, 0, "&Remove", nullptr, nullptr),
    _ACT(actionWindowClear, "broom.png", 0, "&Clear", nullptr, nullptr),
    _ACT(actionWindowExpandAll, "broom.png", 0, "&Expand All", nullptr, nullptr),
    _ACT(actionWindowCollapseAll, "broom.png", 0, "&Collapse All", nullptr, nullptr),
    _ACT(actionWindowShowRegisters, "window-registers.png", _DISABLED, "&Registers", nullptr, nullptr),
    _ACT(actionWindowShowDisassembly, "window-disassembly.png", _DISABLED, "&Disassembly", nullptr, nullptr),
    _ACT(actionWindowShowConsole, "window-console.png", _DISABLED, "&Console", nullptr, nullptr),
    _ACT(actionWindowShowMemory, "window-memory.png", _DISABLED, "&Memory", nullptr, nullptr),
    _ACT(actionWindowShowGlobalData, "window-global-data.png", _DISABLED, "&Global Data", nullptr, nullptr),
    _ACT(actionWindowShowWatchedData, "window-watched-data.png", _DISABLED, "&Watched Data", nullptr, nullptr),
    _ACT(actionWindowShowSmartView, "window-smartview.png", _DISABLED, "SmartView", nullptr, nullptr),
    _ACT(actionWindowShowInstTrace, "window-instruction-trace.png", _DISABLED, "&Instruction Trace", "Execution Trace", ""),
    _ACT(actionWindowShowBreakpoints, "window-breakpoints.png", _DISABLED, "&Break && Tracepoints", "Show Break & Tracepoints Window", nullptr),
    _ACT(actionWindowShowLocalData, "window-local-data.png", _DISABLED, "&Local Data", nullptr, nullptr),
    _ACT(actionWindowShowFunctions, "window-functions.png", _DISABLED, "&Functions", nullptr, nullptr),
    _ACT(actionWindowShowCallGraph, "window-call-graph.png", _DISABLED, "Call Grap&h", nullptr, nullptr),
    _ACT(actionWindowShowCodeProfile, "window-code-profile.png", _DISABLED, "C&ode Profile", nullptr, nullptr),
    _ACT(actionWindowShowDataGraph, "window-symbol-trace.png", _DISABLED, "Data Gra&ph", nullptr, nullptr),
    _ACT(actionWindowShowVexoCtrlPanel, "window-webcontrol.png", _DISABLED, "&Vexo Control Panel", nullptr, nullptr),
    _ACT(actionWindowShowFindResults, "window-find-results.png", _DISABLED, "Find R&esults", nullptr, nullptr),
    _ACT(actionWindowShowSrcFiles, "window-source-files.png", _DISABLED, "So&urce Files", nullptr, nullptr),
    _ACT(actionWindowShowTerminal, "window-terminal.png", _DISABLED, "&Terminal", nullptr, nullptr),
    _ACT(actionWindowShowTimeline, "window-timeline.png", _DISABLED, "Timeli&ne", nullptr, nullptr),
    _ACT(actionWindowShowOS, "window-os.png", _DISABLED, "&OS", nullptr, nullptr),
    _ACT(actionWindowShowMemoryUsage, "window-memory-usage.png", _DISABLED, "Memory U&sage", nullptr, ""),
    _ACT(actionWindowShowCallStack, "window-call-stack.png", _DISABLED, "Call Stac&k", nullptr, nullptr),
    _ACT(actionWindowShowPowerGraph, "window-power-graph.png", _DISABLED, "Power Gr&aph", nullptr, nullptr),
    _ACT(actionWindowShowFullScreen, nullptr, _DISABLED, "Enter F&ull Screen", nullptr, nullptr),
    _ACT(actionWindowNewMemoryWindow, nullptr, _DISABLED, "New Memory Window", nullptr, nullptr),
    _ACT(actionWindowNewRegistersWindow, nullptr, _DISABLED, "New Registers Window", nullptr, nullptr),
    _ACT(actionWindowNewWatchWindow, nullptr, _DISABLED, "New Watched Data Window", nullptr, nullptr),
    _ACT(actionWindowNewSmartViewWindow, nullptr, _DISABLED, "New SmartView Window", nullptr, nullptr),
    _ACT(actionWindowWaitForUpdate, nullptr, _NO_MENU_ICON, "&Wait for window update", nullptr, nullptr),
    // Toolbar
    _ACT(actionToolbarShow, nullptr, _CHECKABLE|_NO_MENU_ICON, "&Show Toolbar", nullptr, nullptr),
    _ACT(actionToolbarClose, nullptr, _CHECKABLE|_NO_MENU_ICON, "&Close Toolbar", nullptr, nullptr),
    _ACT(actionToolbarShowDebug, "bug_blue.png", _CHECKABLE|_NO_MENU_ICON, "&Debug", nullptr, nullptr),
    _ACT(actionToolbarShowFile, "folder-open-document-text.png", _CHECKABLE|_NO_MENU_ICON, "&File", nullptr, nullptr),
    _ACT(actionToolbarShowViews, "applications.png", _CHECKABLE|_NO_MENU_ICON, "&View", nullptr, nullptr),
    _ACT(actionToolbarShowCustom, "applications.png", _CHECKABLE|_NO_MENU_ICON, "&Custom", nullptr, nullptr),
    _ACT(actionToolbarAddCustomButton, "plus-white.png", _NO_MENU_ICON, "Add a button to the custom tool bar", nullptr, nullptr),
    _ACT(actionToolbarRemoveCustomButton, "minus-white.png", _NO_MENU_ICON, "Remove a button from the custom tool bar", nullptr, nullptr),
    _ACT(actionToolbarEnableCustomButton, "plus-white.png", _NO_MENU_ICON, "Enable a button in the custom tool bar", nullptr, nullptr),
    _ACT(actionToolbarDisableCustomButton, "minus-white.png", _NO_MENU_ICON, "Disable a button in the custom tool bar", nullptr, nullptr),
    _ACT(actionToolbarPressButton, nullptr, _NO_MENU_ICON, "Press a button in a tool bar", nullptr, nullptr),
    // Show
    _ACT(actionShowSource, "document-attribute-c.png", _DISABLED|_HIDDEN, "Show So&urce", nullptr, nullptr),
    _ACT(actionShowDefinition, "goto-definition.png", _DISABLED, "Show De&finition", nullptr, nullptr),
    _ACT(actionShowDeclaration, "goto-declaration.png", _DISABLED, "Show Declarati&on", nullptr, nullptr),
    _ACT(actionShowDisassembly, "document-block.png", _DISABLED, "Show &Disassembly", nullptr, nullptr),
    _ACT(actionShowData, "document-binary.png", _DISABLED, "Show Da&ta", nullptr, nullptr),
    _ACT(actionShowMemoryMap, "document-regions.png", _DISABLED, "Show in &Memory Map", nullptr, nullptr),
    _ACT(actionShowPointerValueSrc, "show-pointer-src.png", 0, "Show Value in Source", nullptr, nullptr),
    _ACT(actionShowPointerValueData, "show-pointer-data.png", 0, "Show Value in Data", nullptr, nullptr),
    _ACT(actionShowPointerValueDasm, "show-pointer-dasm.png", 0, "Show Value in Disassembly", nullptr, nullptr),
    _ACT(actionShowCallGraph, "document-node.png", _DISABLED, "Show Call Grap&h", nullptr, nullptr),
    _ACT(actionShowLine, "edit-rule.png", _DISABLED, "Show &Line", nullptr, nullptr),
    _ACT(actionShowInstTrace, nullptr, _DISABLED, "&Show Instruction Trace", nullptr, nullptr),
    _ACT(actionShowMemory, nullptr, _DISABLED, "Show &Memory", nullptr, nullptr),
    _ACT(actionShowNextResult, nullptr, _DISABLED, "Show &Next Result", nullptr, nullptr),
    _ACT(actionShowPrevResult, nullptr, _DISABLED, "&Previous Result", nullptr, nullptr),
    _ACT(actionShowPC, "arrow-pc.png", _DISABLED, "Show &PC", nullptr, nullptr),
    _ACT(actionShowPCLine, "arrow-pc.png", _DISABLED, "&PC Line", nullptr, nullptr),
    // Debug
    _ACT(actionDebugLoadSnapshot, "folder-horizontal-open.png", _NO_MENU_ICON, "&Load Snapshot...", nullptr, nullptr),
    _ACT(actionDebugSaveSnapshot, nullptr, 0, "&Save Snapshot...", nullptr, nullptr),
    _ACT(actionDebugHalt, "control-pause.png", _DISABLED, "&Halt", nullptr, nullptr),
    _ACT(actionDebugStepOut, "arrow-step-out.png", _DISABLED, "Step &Out", nullptr, nullptr),
    _ACT(actionDebugStepInto, "arrow-step.png", _DISABLED, "Step I&nto", nullptr, nullptr),
    _ACT(actionDebugStepOver, "arrow-step-over.png", _DISABLED, "Step O&ver", nullptr, nullptr),
    _ACT(actionDebugDownload, "compile.png", 0, "&Download", "Download", nullptr),
    _ACT(actionDebugDownloadReset, "control-power-green.png", 0, "Download && Reset &Program", "Download and Reset Program", nullptr),
    _ACT(actionDebugAttach, "control-green.png", 0, "Attach to &Running Program", nullptr, nullptr),
    _ACT(actionDebugAttachHalt, "control-cursor-green.png", 0, "Attach && &Halt Program", nullptr, nullptr),
    _ACT(actionDebugSetNextPC, "set-next-statement.png", _DISABLED|_SC_CHILDREN, "Set Next &PC", "Clear", nullptr),
    _ACT(actionDebugSetNextStmnt, "set-next-statement.png", _DISABLED|_SC_CHILDREN, "Set Next &Statement", "Clear", nullptr),
    _ACT(actionDebugRunTo, "arrow-stop-0.png", _DISABLED|_SC_CHILDREN, "&RunTo", "Clear", nullptr),
    _ACT(actionDebugExec, "set-next-statement.png", _DISABLED|_SC_CHILDREN, "E&xecute Vexo Command", "Clear", nullptr),
    _ACT(actionDebugExecAddCommandOnOpen, "set-next-statement.png", _DISABLED|_SC_CHILDREN, "Schedules a Vexo command to be executed immediately before or after opening Vexo connection", "Clear", nullptr),
    _ACT(actionDebugConnect, "control-power-green.png", _DISABLED, "&Connect", "Connect", nullptr),
    _ACT(actionDebugDisconnect, "control-power-red.png", _DISABLED, "&Disconnect", "Disconnect", nullptr),
    _ACT(actionDebugStop, "control-power-red.png", _DISABLED, "S&top Debug Session", "Stop Debug Session", nullptr),
    _ACT(actionDebugContinue, "control.png", _DISABLED, "&Continue", nullptr, nullptr),
    _ACT(actionDebugResetHalt, "reset.png", 0, "Reset && &Halt", "Reset && Halt", nullptr),
    _ACT(actionDebugResetBreakAtSymbol, "arrow-stop-180.png", 0, "Reset && &Break At Symbol", "Reset && Break At Symbol", nullptr),
    _ACT(actionDebugResetRun, "reset-program.png", 0, "Reset && &Run", "Reset && Run", nullptr),
    _ACT(actionDebugSetResetMode, nullptr, 0, "Reset &Mode", nullptr, nullptr),
    _ACT(actionDebugSetConnectMode, nullptr, 0, "&Connect Mode", nullptr, nullptr),
    _ACT(actionDebugReadIntoInstCache, nullptr, 0, "&Initialize Instruction Cache", nullptr, nullptr),
    _ACT(actionDebugIsHalted, nullptr, 0, "&IsHalted", nullptr, nullptr),
    // Break
    _ACT(actionBreakSetOnSrc, "breakpoint-add.png", 0, "&Set Source Breakpoint", nullptr, nullptr),
    _ACT(actionBreakSetOnSrcEx, "breakpoint-add.png", 0, "Set Breakpoint Of &Type", nullptr, nullptr),
    _ACT(actionBreakClearOnSrc, "breakpoint-clear-16.png", 0, "&Clear Source Breakpoint", nullptr, nullptr),
    _ACT(actionBreakEnableOnSrc, "breakpoint-17.png", 0, "&Enable Source Breakpoint", nullptr, nullptr),
    _ACT(actionBreakDisableOnSrc, "breakpoint-clear-16.png", 0, "&Disable Source Breakpoint", nullptr, nullptr),
    _ACT(actionBreakEnableAll, "breakpoint-18-Triple.png", 0, "Enable all Breakpoints", nullptr, nullptr),
    _ACT(actionBreakDisableAll, "breakpoint-disabled-18-Triple.png", 0, "Disable all Breakpoints", nullptr, nullptr),
    _ACT(actionBreakSetOnData, "watchpoint-add.png", 0, "&Set Data Breakpoint", nullptr, nullptr),
    _ACT(actionBreakClearOnData, "breakpoint-clear-16.png", 0, "Clear &Data Breakpoint", nullptr, nullptr),
    _ACT(actionBreakEnableOnData, "breakpoint-17.png", 0, "Enable &Data Breakpoint", nullptr, nullptr),
    _ACT(actionBreakDisableOnData, "breakpoint-clear-16.png", 0, "Disable &Data Breakpoint", nullptr, nullptr),
    _ACT(actionBreakSetOnSymbol, "breakpoint-17.png", 0, "Set Breakpoint On &Symbol", nullptr, nullptr),
    _ACT(actionBreakClearOnSymbol, "breakpoint-clear-16.png", 0, "Clear Breakpoint On &Symbol", nullptr, nullptr),
    _ACT(actionBreakEnableOnSymbol, "breakpoint-17.png", 0, "Enable Breakpoint On &Symbol", nullptr, nullptr),
    _ACT(actionBreakDisableOnSymbol, "breakpoint-clear-16.png", 0, "Disable Breakpoint On &Symbol", nullptr, nullptr),
    _ACT(actionBreakSet, "breakpoint-17.png", 0, "Set &Breakpoint", nullptr, nullptr),
    _ACT(actionBreakSetEx, "breakpoint-17.png", 0, "Set Breakpoint Of &Type", nullptr, nullptr),
    _ACT(actionBreakClear, "breakpoint-clear-16.png", 0, "&Clear Breakpoint", nullptr, nullptr),
    _ACT(actionBreakClearAll, "breakpoint_clearbroom.png", 0, "Clear &All Breakpoints", nullptr, nullptr),
    _ACT(actionBreakClearAllOnData, "watchpoint_clearbroom.png", 0, "Clear &All Data Breakpoints", nullptr, nullptr),
    _ACT(actionBreakEnable, "breakpoint-17.png", 0, "&Enable Breakpoint", nullptr, nullptr),
    _ACT(actionBreakDisable, "breakpoint-clear-16.png", 0, "&Disable Breakpoint", nullptr, nullptr),
    _ACT(actionBreakEdit, "breakpoint-edit.png", 0, "Edit &Breakpoint", nullptr, nullptr),
    _ACT(actionBreakEditOnData, "wp-edit.png", 0, "Edit Da&ta Breakpoint", nullptr, nullptr),
    _ACT(actionBreakEditOnSymbol, "wp-edit.png", 0, "Edit Da&ta Breakpoint", nullptr, nullptr),
    _ACT(actionBreakSetVectorCatch, "wp-edit.png", 0, "Set &Vector Catch", nullptr, nullptr),
    _ACT(actionBreakSetType, "breakpoint-edit.png", 0, "Set Breakpoint &Implementation Type", nullptr, nullptr),
    _ACT(actionBreakSetCommand, "breakpoint-edit.png", 0, "Set &Breakpoint Callback", nullptr, nullptr),
    _ACT(actionBreakSetCommandOnAddr, "breakpoint-edit.png", 0, "Set &Breakpoint Callback", nullptr, nullptr),
    // Target
    _ACT(actionTargetSetAccessWidth, nullptr, 0, "Set Access &Width", nullptr, nullptr),
    _ACT(actionTargetPowerOn, nullptr, 0, "Target &Power On", nullptr, nullptr),
    _ACT(actionTargetEraseChip, nullptr, 0, "&Erase Chip", nullptr, nullptr),
    _ACT(actionTargetSetReg, nullptr, 0, "&Set Register", nullptr, nullptr),
    _ACT(actionTargetGetReg, nullptr, 0, "&Get Register", nullptr, nullptr),
    _ACT(actionTargetWriteU64, nullptr, 0, "Write 64 Bits", nullptr, nullptr),
    _ACT(actionTargetWriteU32, nullptr, 0, "Write 32 Bits", nullptr, nullptr),
    _ACT(actionTargetWriteU16, nullptr, 0, "Write 16 Bits", nullptr, nullptr),
    _ACT(actionTargetWriteU8, nullptr, 0, "Write 8 Bits", nullptr, nullptr),
    _ACT(actionTargetReadU64, nullptr, 0, "Read 64 Bits", nullptr, nullptr),
    _ACT(actionTargetReadU32, nullptr, 0, "Read 32 Bits", nullptr, nullptr),
    _ACT(actionTargetReadU16, nullptr, 0, "Read 16 Bits", nullptr, nullptr),
    _ACT(actionTargetReadU8, nullptr, 0, "Read 8 Bits", nullptr, nullptr),
    _ACT(actionTargetFillMemory, nullptr, 0, "&Fill Memory", nullptr, nullptr),
    _ACT(actionTargetFillMemoryEx, nullptr, 0, "Fill Memory", nullptr, nullptr),
    _ACT(actionTargetReadMemory, nullptr, 0, "&Read Memory", nullptr, nullptr),
    _ACT(actionTargetSaveMemory, nullptr, 0, "&Save Memory", nullptr, nullptr),
    _ACT(actionTargetLoadMemory, nullptr, 0, "&Load Memory", nullptr, nullptr),
    _ACT(actionTargetSetEndianess, "compile.png", 0, "&Set Endianess", nullptr, nullptr),
    _ACT(actionTargetLoadMemoryMap, "compile.png", 0, "&Load Memory Map", nullptr, nullptr),
    _ACT(actionTargetAddMemorySegment, "compile.png", 0, "&Add Memory Segment", nullptr, nullptr),
    // Register
    _ACT(actionRegisterGetAddr, nullptr, 0, "Get register address", nullptr, nullptr),
    // Help
    _ACT(actionHelpAbout, "magnifier-medium-left.png", _NO_MENU_ICON, "&About Zelta...", _ABOUT_ICON_TEXT, nullptr),
    _ACT(actionHelpManual, "address-book-open.png", 0, "&User Guide...", nullptr, nullptr),
    _ACT(actionHelpCommands, "quill-help.png", 0, "&Commands", nullptr, nullptr),
    _ACT(actionHelpReleaseNotes, nullptr, 0, "&Release Notes...", nullptr, nullptr),
    // OS
    _ACT(actionOSAddContextSwitchSymbol, "address-book-open.png", 0, "&Add context switch address", nullptr, "F1"),
    // Timeline
    _ACT(actionTimelineReset, nullptr, 0, "&Reset Data", nullptr, nullptr),
    // Process
    _ACT(actionProcessExec, nullptr, 0, "Execute an external application", nullptr, nullptr),
    // Project settings
    _ACT(actionSetDevice, nullptr, _SC_APP, "Set &Device", nullptr, nullptr),
    _ACT(actionSetFlashLoader, nullptr, 0, "Set &FlashLoder", nullptr, nullptr),
    _ACT(actionSetVexoScript, nullptr, _SC_APP, "Set Vexo &Script", nullptr, nullptr),
    _ACT(actionSetVexoLogFile, nullptr, _SC_APP, "Set Vexo &Log File", nullptr, nullptr),
    _ACT(actionSetHostInterface, nullptr, _SC_APP, "Set &Host Interface", nullptr, nullptr),
    _ACT(actionSetTargetInterface, nullptr, _SC_APP, "Set &Target Interface", nullptr, nullptr),
    _ACT(actionSetJTAGConfig, nullptr, _SC_APP, "Set Scan &Chain Parameters", nullptr, nullptr),
    _ACT(actionSetTIFSpeed, nullptr, _SC_APP, "Set Target &Interface Speed", nullptr, nullptr),
    _ACT(actionProjAddSvdFile, nullptr, _SC_APP, "Set &Peripherals", nullptr, nullptr),
    _ACT(actionProjConfigSWO, nullptr, _SC_APP, "Configure S&WO", nullptr, nullptr),
    _ACT(actionProjSetSWO, nullptr, _SC_APP, "Set S&WO Settings", nullptr, nullptr),
    _ACT(actionSetSemihosting, nullptr, _SC_APP, "&Semihosting", nullptr, nullptr),
    _ACT(actionConfigSemihosting, nullptr, _SC_APP, "&Configure Semihosting", nullptr, nullptr),
    _ACT(actionSetQVT, nullptr, _SC_APP, "&QVT", nullptr, nullptr),
    // Trace
    _ACT(actionTraceSetPoint, "tracepoint-16-plus.png", 0, "&Set Trace Point", nullptr, ""),
    _ACT(actionTraceClearPoint, "breakpoint-clear-16.png", 0, "&Clear Trace Point", nullptr, ""),
    _ACT(actionTraceEnablePoint, "tracepoint-16.png", 0, "&Enable Trace Point", nullptr, ""),
    _ACT(actionTraceDisablePoint, "tracepoint-disabled-16.png", 0, "&Disable Trace Point", nullptr, ""),
    _ACT(actionTraceClearAllPoints, "tracepoint_clearbroom.png", 0, "Clear &All Trace Points", nullptr, ""),
    _ACT(actionTraceReset, "drive-download.png", _SC_CHILDREN, "&Reset", nullptr, nullptr),
    // Watch
    _ACT(actionWatchDialog, "eye--plus.png", 0, "&Watch...", nullptr, nullptr),
    _ACT(actionWatchQuick, "eye-lightning.png", 0, "&Quick Watch...", nullptr, nullptr),
    _ACT(actionWatchAdd, "eye--plus.png", 0, "&Watch", nullptr, nullptr),
    _ACT(actionWatchInsert, "eye--plus.png", 0, "&Watch", nullptr, ""),
    _ACT(actionWatchRemove, "eye--minus.png", 0, "&Remove Watched Symbol", nullptr, ""),
    // Code profile, coverage and data sampling
    _ACT(actionProfileExclude, "funnel--minus.png", 0, "E&xclude...", nullptr, nullptr),
    _ACT(actionProfileInclude, "funnel--plus.png", 0, "&Include...", nullptr, nullptr),
    _ACT(actionProfileReset, "funnel--plus.png", 0, "&Reset", nullptr, nullptr),
    _ACT(actionCoverageExclude, "funnel--minus.png", 0, "Exclude...", nullptr, nullptr),
    _ACT(actionCoverageInclude, "funnel--plus.png", 0, "Include...", nullptr, nullptr),
    _ACT(actionCoverageExcludeNOPs, "funnel--minus.png", 0, "Exclude All Trailing &NOPs", nullptr, nullptr),
    _ACT(actionDataGraphAdd, "signal-add.png", 0, "&Graph", nullptr, nullptr),
    _ACT(actionITraceSetSyncWithCode, nullptr, _CHECKABLE | _SC_APP, "Sync With Code", nullptr, nullptr),
    // Util
    _ACT(actionUtilSleep, nullptr, _NO_MENU_ICON, "&Sleep", nullptr, nullptr),
    _ACT(actionUtilLog, nullptr, _NO_MENU_ICON, "&Log", nullptr, nullptr),
    _ACT(actionUtilLogHex, nullptr, _NO_MENU_ICON, "&Log Hex", nullptr, nullptr),
    _ACT(actionUtilError, nullptr, _NO_MENU_ICON, "&Error Message", nullptr, nullptr),
    // Script
    _ACT(actionScriptExec, nullptr, _NO_MENU_ICON, "E&xec Script Function", nullptr, nullptr),
    _ACT(actionScriptDefineConst, nullptr, _NO_MENU_ICON, "Define Script &Constant", nullptr, nullptr),
    // Exec
    _ACT(actionExecConnect, nullptr, 0, "&Connect To Target", nullptr, nullptr),
    _ACT(actionExecReset, nullptr, 0, "&Reset Target", nullptr, nullptr),
    _ACT(actionExecDownload, nullptr, 0, "&Download Program File", nullptr, nullptr),
    // Project settings
    _ACT(actionProjSetOSPlugin, nullptr, 0, "Set &OS Plugin", nullptr, nullptr),
    _ACT(actionProjSetCorePlugin, nullptr, 0, "Set &Core Plugin", nullptr, nullptr),
    _ACT(actionProjSetDasmPlugin, nullptr, 0, "Set &Disassembly Plugin", nullptr, nullptr),
    _ACT(actionProjSetSmartViewPlugin, nullptr, 0, "Set SmartView Plugin", nullptr, nullptr),
    _ACT(actionProjSetBPType, nullptr, 0, "Set Breakpoint &Type", nullptr, nullptr),
    _ACT(actionProjRelocateSymbols, nullptr, 0, "Relocate &Symbols", nullptr, nullptr),
    _ACT(actionProjSetConsoleLogFile, nullptr, 0, "Set Console &Log File", nullptr, nullptr),
    _ACT(actionProjSetTerminalLogFile, nullptr, 0, "Set &Terminal Log File", nullptr, nullptr),
    _ACT(actionProjDisableSessionSave, nullptr, 0, "Disable Session &Information", nullptr, nullptr),
    _ACT(actionProjSetMemZoneRunning, nullptr, 0, "Set &Memory Zone", nullptr, nullptr),
    _ACT(actionProjConfigDasm, nullptr, 0, "Configure &Disassembly", nullptr, nullptr),
    _ACT(actionProjSetTraceSource, nullptr, 0, "Set Trace &Source", nullptr, nullptr),
    _ACT(actionProjSetTracePortWidth, nullptr, 0, "Set Trace Port &Width", nullptr, nullptr),
    _ACT(actionProjSetTraceTiming, nullptr, 0, "Set Trace &Timing", nullptr, nullptr),
    _ACT(actionProjSetTraceFile, nullptr, 0, "Set Trace &File", nullptr, nullptr),
    _ACT(actionProjAddRootPath, nullptr, 0, "Add &Root Path", nullptr, nullptr),
    _ACT(actionProjAddSearchPath, nullptr, 0, "Add &Search Path", nullptr, nullptr),
    _ACT(actionProjAddFileAlias, nullptr, 0, "Add File &Alias", nullptr, nullptr),
    _ACT(actionProjAddPathSubstitute, nullptr, 0, "Add Path &Substitute", nullptr, nullptr),
    // Elf
    _ACT(actionElfGetBaseAddr, nullptr, 0, "&Base Address", nullptr, nullptr),
    _ACT(actionElfGetFileClass, nullptr, 0, "File Class", nullptr, nullptr),
    _ACT(actionElfGetEntryPointPC, nullptr, 0, "&Entry Point PC", nullptr, nullptr),
    _ACT(actionElfGetEntryFuncPC, nullptr, 0, "Entry &Func PC", nullptr, nullptr),
    _ACT(actionElfGetExprValue, nullptr, 0, "Get &Variable Value", nullptr, nullptr),
    _ACT(actionElfGetEndianess, nullptr, 0, "Get Data &Endianess", nullptr, nullptr),
    _ACT(actionElfSetConfig, nullptr, 0, "Configure &ELF Parser", nullptr, nullptr),
    _ACT(actionElfPrintSectionInfo, nullptr, 0, "Print section information", nullptr, nullptr),
    // Toolbar
    _ACT(actionToolbarShowBreakpoints, nullptr, _CHECKABLE, "&Breakpoints", nullptr, nullptr),
    // Project settings
    _ACT(actionProjAddQVTSearchRange, nullptr, 0, "&Add QVT Search Range", nullptr, nullptr),
    // Find
    _ACT(actionFindText, nullptr, _NO_MENU_ICON, "Fi&nd...", nullptr, nullptr),
    _ACT(actionFindSrcFile, nullptr, _NO_MENU_ICON, "Find So&urce File...", nullptr, nullptr),
    _ACT(actionFindFunc, nullptr, _NO_MENU_ICON, "Find &Function...", nullptr, nullptr),
    _ACT(actionFindGlobalData, nullptr, _NO_MENU_ICON, "Find &Global Data...", nullptr, nullptr),
    // Snapshot
    _ACT(actionSnapshotReadReg, nullptr, _NO_MENU_ICON, "Read snapshot register", nullptr, nullptr),
    _ACT(actionSnapshotReadU32, nullptr, _NO_MENU_ICON, "Read snapshot U32", nullptr, nullptr),
    _ACT(actionSnapshotLoadReg, nullptr, _NO_MENU_ICON, "Load Register", nullptr, nullptr),
    _ACT(actionSnapshotLoadU32, nullptr, _NO_MENU_ICON, "Load Snapshot U32", nullptr, nullptr),
    _ACT(actionSnapshotSaveReg, nullptr, _NO_MENU_ICON, "Save Register", nullptr, nullptr),
    _ACT(actionSnapshotSaveU32, nullptr, _NO_MENU_ICON, "Save U32", nullptr, nullptr),
    // Export
    _ACT(actionExportCodeProfileDlg, nullptr, 0, "&Code Profile...", nullptr, nullptr),
    _ACT(actionExportDasmDlg, nullptr, 0, "&Disassembly...", nullptr, nullptr),
    _ACT(actionExportTraceDlg, nullptr, 0, "&Instruction Trace...", nullptr, nullptr),
    _ACT(actionExportPowerGraphsDlg, nullptr, 0, "&Power Graphs...", nullptr, nullptr),
    _ACT(actionExportDataGraphsDlg, nullptr, 0, "&Data Graphs...", nullptr, nullptr),
    // File
    _ACT(actionFileOpenProjectFolder, nullptr, 0, "Project Folder", nullptr, nullptr),
    _ACT(actionFileOpenProgramFolder, nullptr, 0, "Application Folder", nullptr, nullptr),
    _ACT(actionFileOpenSrcFolder, nullptr, 0, "Source Folder", nullptr, nullptr),
    _ACT(actionFileOpenZeltaFolder, nullptr, 0, "Zelta Folder", nullptr, nullptr),
};
#undef _ACT

static_assert(sizeof _actions / sizeof _actions[0] == 285, "the form has 285 actions");

static const char* const _iconFolder = ":/Resources/Icons/";

// Read from the resources when first painted or asked about: most actions'
// pictures show only in menus and context menus.
static QIcon _Icon(const char* file) {
  const QString path = QString::fromLatin1(_iconFolder) + QString::fromLatin1(file);
  return GUI_MakeDeferredIcon(
      [path] {
        QIcon icon;
        icon.addFile(path, QSize(), QIcon::Normal, QIcon::Off);
        return icon;
      },
      QFile::exists(path));
}

static QString _Tr(const char* text) { return QCoreApplication::translate("MainWindow", text); }

// The compiled-in pictures live in this static library; the linker keeps
// them only when something names their initialiser.
static void _InitResources() {
  static const bool done = [] {
    Q_INIT_RESOURCE(mainwindow_icons);
    return true;
  }();
  (void)done;
}

// --- menus, tool bars and docks ----------------------------------------------

struct _MENU_DEF {
  QMenu* Ui_MainWindow::*member;
  const char* name;
  QMenu* Ui_MainWindow::*parentMenu;  // null: the menu bar
  const char* title;
};

#define _MENU(m, parent, title) \
  { &Ui_MainWindow::m, #m, parent, title }
static const _MENU_DEF _menus[] = {
    _MENU(menuFile, nullptr, "&File"),
    _MENU(menuFileNew, &Ui_MainWindow::menuFile, "&New"),
    _MENU(menuFileRecentProjects, &Ui_MainWindow::menuFile, "&Recent Projects"),
    _MENU(menuFileRecentPrograms, &Ui_MainWindow::menuFile, "Re&cent Programs"),
    _MENU(menuExport, &Ui_MainWindow::menuFile, "&Export"),
    _MENU(menuOpenFolder, &Ui_MainWindow::menuFile, "Open Folder..."),
    _MENU(menuView, nullptr, "&View"),
    _MENU(menuViewToolbars, &Ui_MainWindow::menuView, "Toolbars"),
    _MENU(menu_Help, nullptr, "&Help"),
    _MENU(menu_Debug, nullptr, "&Debug"),
    _MENU(menuReset, &Ui_MainWindow::menu_Debug, "&Reset"),
    _MENU(menuConnect, &Ui_MainWindow::menu_Debug, "&Start Debug Session"),
    _MENU(menuTools, nullptr, "&Tools"),
    _MENU(menuWindow, nullptr, "&Window"),
    _MENU(menuFind, nullptr, "Fi&nd"),
};
#undef _MENU

struct _TOOLBAR_DEF {
  CToolBar* Ui_MainWindow::*member;
  const char* name;
  const char* title;
  const char* toolTip;  // null: none
};

#define _BAR(m, title, tip) \
  { &Ui_MainWindow::m, #m, title, tip }
static const _TOOLBAR_DEF _toolBars[] = {
    _BAR(toolBarFile, "File", nullptr),
    _BAR(toolBarView, "View", nullptr),
    _BAR(toolBarDebug, "Debug", nullptr),
    _BAR(toolBarBreakpoints, "Breakpoints", "Clears All Breakpoints"),
    _BAR(toolBarCustom, "Custom", "Custom Actions"),
};
#undef _BAR

struct _DOCK_DEF {
  CDockWindow* Ui_MainWindow::*member;
  const char* name;
  QWidget* Ui_MainWindow::*contents;
  const char* contentsName;
  Qt::DockWidgetArea area;
  const char* title;
};

#define _DOCK(m, c, area, title) \
  { &Ui_MainWindow::m, #m, &Ui_MainWindow::c, #c, area, title }
static const _DOCK_DEF _docks[] = {
    _DOCK(dockWidgetDisassembly, dockWidgetContents5, Qt::RightDockWidgetArea, "Disassembly"),
    _DOCK(dockWidgetConsole, dockWidgetContents7, Qt::BottomDockWidgetArea, "Console"),
    _DOCK(dockWidgetGlobals, dockWidgetContents6_2, Qt::RightDockWidgetArea, "Global Data"),
    _DOCK(dockWidgetWatches, dockWidgetContents, Qt::RightDockWidgetArea, "Watches"),
    _DOCK(dockWidgetInstrTrace, dockWidgetContents_2, Qt::LeftDockWidgetArea, "Execution Trace"),
    _DOCK(dockWidgetBreakpoints, dockWidgetContents_3, Qt::LeftDockWidgetArea, "Breakpoints"),
    _DOCK(dockWidgetLocals, dockWidgetContents_4, Qt::RightDockWidgetArea, "Local Data"),
    _DOCK(dockWidgetFunctions, dockWidgetContents_5, Qt::LeftDockWidgetArea, "Functions"),
    _DOCK(dockWidgetCallStack, dockWidgetContents_6, Qt::RightDockWidgetArea, "Call Stack"),
    _DOCK(dockWidgetFindResults, dockWidgetContents_7, Qt::RightDockWidgetArea, "Find Results"),
    _DOCK(dockWidgetSrcFiles, dockWidgetContents_8, Qt::LeftDockWidgetArea, "Source Files"),
    _DOCK(dockWidgetTerminal, dockWidgetContents_9, Qt::BottomDockWidgetArea, "Terminal"),
    _DOCK(dockWidgetCallGraph, dockWidgetContents_10, Qt::LeftDockWidgetArea, "Call Graph"),
    _DOCK(dockWidgetCodeProfile, dockWidgetContents_11, Qt::LeftDockWidgetArea, "Code Profile"),
    _DOCK(dockWidgetDataGraph, dockWidgetContents_12, Qt::BottomDockWidgetArea, "Data Sampling"),
    _DOCK(dockWidgetTimeline, dockWidgetContents_13, Qt::BottomDockWidgetArea, "Timeline"),
    _DOCK(dockWidgetPowerGraph, dockWidgetContents_14, Qt::BottomDockWidgetArea, "Power Graph"),
    _DOCK(dockWidgetMemoryUsage, dockWidgetContents_15, Qt::LeftDockWidgetArea, "Memory Usage"),
    _DOCK(dockWidgetOS, dockWidgetContents_16, Qt::RightDockWidgetArea, "OS"),
};
#undef _DOCK

// Entries of the menu bar, the menus and the tool bars: object names of
// actions and submenus, "-" for a separator; a list ends with null.
static const char* const _menuBarEntries[] = {"menuFile", "menuView", "menuFind", "menu_Debug", "menuTools",
                                              "menuWindow", "menu_Help", nullptr};

struct _ENTRIES_DEF {
  const char* owner;  // menu or tool bar
  const char* const* entries;
};

static const char* const _menuFile[] = {"menuFileNew", "actionFileOpen", "menuOpenFolder",
                                        "actionFileOpenProjectInEditor", "-", "actionFileSaveProjAs",
                                        "actionFileSave", "actionFileSaveAs", "actionFileSaveCopyAs",
                                        "actionFileSaveAll", "-", "menuFileRecentProjects",
                                        "menuFileRecentPrograms", "-", "menuExport", "-", "actionFileExit", nullptr};
static const char* const _menuFileNew[] = {"actionFileNewProject", "-", "actionFileNewProjectWizard", nullptr};
static const char* const _menuOpenFolder[] = {"actionFileOpenProjectFolder", "actionFileOpenProgramFolder",
                                              "actionFileOpenSrcFolder", "actionFileOpenZeltaFolder", nullptr};
static const char* const _menuExport[] = {"actionExportCodeProfileDlg", "actionExportDasmDlg",
                                          "actionExportTraceDlg", "actionExportPowerGraphsDlg",
                                          "actionExportDataGraphsDlg", nullptr};
static const char* const _menuView[] = {
    "-", "actionWindowShowBreakpoints", "actionWindowShowCallStack", "actionWindowShowDisassembly",
    "actionWindowShowGlobalData", "actionWindowShowLocalData", "actionWindowShowMemory",
    "actionWindowShowRegisters", "actionWindowShowTerminal", "actionWindowShowWatchedData", "-",
    "actionWindowShowCodeProfile", "actionWindowShowDataGraph", "actionWindowShowInstTrace",
    "actionWindowShowPowerGraph", "actionWindowShowSmartView", "actionWindowShowTimeline", "actionWindowShowOS", "-",
    "actionWindowShowCallGraph", "actionWindowShowFindResults", "actionWindowShowFunctions",
    "actionWindowShowMemoryUsage", "actionWindowShowSrcFiles", "-", "actionWindowShowConsole",
    "actionWindowShowVexoCtrlPanel", "-", "menuViewToolbars", "actionWindowShowFullScreen", nullptr};
static const char* const _menuViewToolbars[] = {"actionToolbarShowBreakpoints", "actionToolbarShowDebug",
                                                "actionToolbarShowFile", "actionToolbarShowViews",
                                                "actionToolbarShowCustom", nullptr};
static const char* const _menuFind[] = {"actionFindText", "actionFindTextInFiles", "actionFindTextInTrace", "-",
                                        "actionFindFunc", "actionFindGlobalData", "actionFindSrcFile", nullptr};
static const char* const _menuDebug[] = {"menuConnect", "actionDebugStop", "actionDebugContinue", "actionDebugHalt",
                                         "menuReset", "-", "actionDebugStepOver", "actionDebugStepInto",
                                         "actionDebugStepOut", "-", "actionDebugLoadSnapshot",
                                         "actionDebugSaveSnapshot", nullptr};
static const char* const _menuConnect[] = {"actionDebugDownloadReset", "actionDebugAttach", "actionDebugAttachHalt",
                                           nullptr};
static const char* const _menuReset[] = {"actionDebugResetBreakAtSymbol", "actionDebugResetHalt",
                                         "actionDebugResetRun", nullptr};
static const char* const _menuTools[] = {"actionToolsDebugSettings", "actionToolsTraceSettings",
                                         "actionToolsSemihostSettings", "actionToolsPreferences",
                                         "actionToolsSysVars", nullptr};
static const char* const _menuHelp[] = {"actionHelpManual", "actionHelpCommands", "actionHelpReleaseNotes", "-",
                                        "actionHelpAbout", nullptr};
static const char* const _toolBarFile[] = {"actionFileNewProject", "actionFileOpen", "actionFileSaveAll", nullptr};
static const char* const _toolBarView[] = {
    "actionWindowShowBreakpoints", "actionWindowShowCallStack", "actionWindowShowDisassembly",
    "actionWindowShowGlobalData", "actionWindowShowLocalData", "actionWindowShowMemory",
    "actionWindowShowRegisters", "actionWindowShowTerminal", "actionWindowShowWatchedData", "-",
    "actionWindowShowCodeProfile", "actionWindowShowDataGraph", "actionWindowShowInstTrace",
    "actionWindowShowPowerGraph", "actionWindowShowTimeline", "actionWindowShowOS", "actionWindowShowSmartView", "-",
    "actionWindowShowCallGraph", "actionWindowShowFindResults", "actionWindowShowFunctions",
    "actionWindowShowMemoryUsage", "actionWindowShowSrcFiles", "-", "actionWindowShowConsole",
    "actionWindowShowVexoCtrlPanel", nullptr};
static const char* const _toolBarDebug[] = {"actionDebugStop",     "actionDebugContinue", "actionDebugHalt",
                                            "actionDebugStepOver", "actionDebugStepInto", "actionDebugStepOut",
                                            nullptr};
static const char* const _toolBarBreakpoints[] = {"actionBreakSetOnSrc",       "actionBreakClearAll",
                                                  "actionBreakSetOnData",      "actionBreakClearAllOnData",
                                                  "actionTraceSetPoint",       "actionTraceClearAllPoints",
                                                  "actionTraceReset",          nullptr};

// In the order the entries are added.
static const _ENTRIES_DEF _entries[] = {
    {"menuFile", _menuFile},
    {"menuFileNew", _menuFileNew},
    {"menuOpenFolder", _menuOpenFolder},
    {"menuExport", _menuExport},
    {"menuView", _menuView},
    {"menuViewToolbars", _menuViewToolbars},
    {"menuFind", _menuFind},
    {"menu_Debug", _menuDebug},
    {"menuConnect", _menuConnect},
    {"menuReset", _menuReset},
    {"menuTools", _menuTools},
    {"menu_Help", _menuHelp},
    {"toolBarFile", _toolBarFile},
    {"toolBarView", _toolBarView},
    {"toolBarDebug", _toolBarDebug},
    {"toolBarBreakpoints", _toolBarBreakpoints},
};

// --- set-up ------------------------------------------------------------------

namespace {

// Gives the form's sheet to the tab bars the window makes for its tabbed
// docks, once each is polished (they come and go with the layout).
class _BarSheets : public QObject {
 public:
  explicit _BarSheets(QObject* parent) : QObject(parent) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::ChildPolished) {
      QTabBar* bar = qobject_cast<QTabBar*>(static_cast<QChildEvent*>(event)->child());
      if (bar && bar->parent() == watched && bar->styleSheet().isEmpty())
        bar->setStyleSheet(QString::fromLatin1(MAINWINDOW_FORM_StyleSheet));
    }
    return false;
  }
};

}  // namespace

void Ui_MainWindow::setupUi(QMainWindow* MainWindow) {
  _InitResources();
  if (MainWindow->objectName().isEmpty()) MainWindow->setObjectName("MainWindow");
  MainWindow->setWindowModality(Qt::NonModal);
  MainWindow->resize(1193, 960);
  MainWindow->setContextMenuPolicy(Qt::NoContextMenu);
  MainWindow->setWindowIcon(_Icon("magnifier-32.png"));
  // The form's sheet stands on the window's bars (its status bar, tool bars
  // and the docks' tab bars), not on the window: below a sheet, every widget
  // of every window would pass through the style-sheet engine. The docks
  // draw their title bars after the title bar's sheet themselves.
  MainWindow->installEventFilter(new _BarSheets(MainWindow));
  MainWindow->setAnimated(true);
  MainWindow->setDocumentMode(true);
  MainWindow->setTabShape(QTabWidget::Triangular);
  MainWindow->setDockNestingEnabled(true);
  MainWindow->setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks |
                             QMainWindow::AllowTabbedDocks);

  // Objects by name, for the entry lists below.
  QHash<QString, QObject*> byName;
  for (const _ACTION_DEF& def : _actions) {
    QAction* action = new QAction(MainWindow);
    this->*def.member = action;
    action->setObjectName(QString::fromLatin1(def.name));
    if (def.icon) action->setIcon(_Icon(def.icon));
    if (def.flags & _CHECKABLE) action->setCheckable(true);
    if (def.flags & _DISABLED) action->setEnabled(false);
    if (def.flags & _HIDDEN) action->setVisible(false);
    if (def.flags & _NO_MENU_ICON) action->setIconVisibleInMenu(false);
    if (def.flags & _SC_CHILDREN) action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    if (def.flags & _SC_APP) action->setShortcutContext(Qt::ApplicationShortcut);
    if (def.flags & _NO_ROLE) action->setMenuRole(QAction::NoRole);
    byName.insert(action->objectName(), action);
  }

  centralwidget = new QWidget(MainWindow);
  centralwidget->setObjectName("centralwidget");
  gridLayout = new QGridLayout(centralwidget);
  gridLayout->setSpacing(0);
  gridLayout->setObjectName("gridLayout");
  gridLayout->setContentsMargins(0, 0, 0, 0);
  MainWindow->setCentralWidget(centralwidget);

  menubar = new QMenuBar(MainWindow);
  menubar->setObjectName("menubar");
  menubar->setGeometry(QRect(0, 0, 1193, 22));
  for (const _MENU_DEF& def : _menus) {
    QWidget* parent = def.parentMenu ? static_cast<QWidget*>(this->*def.parentMenu) : menubar;
    QMenu* menu = new QMenu(parent);
    this->*def.member = menu;
    menu->setObjectName(QString::fromLatin1(def.name));
    byName.insert(menu->objectName(), menu);
  }
  menuReset->setEnabled(false);
  menuReset->setIcon(_Icon("arrow-stop-180.png"));
  menuConnect->setIcon(_Icon("control-power-green.png"));
  MainWindow->setMenuBar(menubar);

  statusbar = new QStatusBar(MainWindow);
  statusbar->setObjectName("statusbar");
  statusbar->setStyleSheet(QString::fromLatin1(MAINWINDOW_FORM_StyleSheet));
  MainWindow->setStatusBar(statusbar);

  for (const _TOOLBAR_DEF& def : _toolBars) {
    CToolBar* bar = new CToolBar(MainWindow);
    this->*def.member = bar;
    bar->setObjectName(QString::fromLatin1(def.name));
    bar->setAllowedAreas(Qt::TopToolBarArea);
    bar->setIconSize(QSize(16, 16));
    bar->setStyleSheet(QString::fromLatin1(MAINWINDOW_FORM_StyleSheet));
    MainWindow->addToolBar(Qt::TopToolBarArea, bar);
    byName.insert(bar->objectName(), bar);
  }

  for (const _DOCK_DEF& def : _docks) {
    CDockWindow* dock = new CDockWindow(MainWindow);
    this->*def.member = dock;
    dock->setObjectName(QString::fromLatin1(def.name));
    dock->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea | Qt::BottomDockWidgetArea);
    QWidget* contents = new QWidget();
    this->*def.contents = contents;
    contents->setObjectName(QString::fromLatin1(def.contentsName));
    dock->setWidget(contents);
    MainWindow->addDockWidget(def.area, dock);
  }

  for (const char* const* name = _menuBarEntries; *name; ++name)
    menubar->addAction(static_cast<QMenu*>(byName.value(QString::fromLatin1(*name)))->menuAction());
  for (const _ENTRIES_DEF& list : _entries) {
    QObject* owner = byName.value(QString::fromLatin1(list.owner));
    QMenu* menu = qobject_cast<QMenu*>(owner);
    QToolBar* bar = qobject_cast<QToolBar*>(owner);
    for (const char* const* name = list.entries; *name; ++name) {
      const QString entry = QString::fromLatin1(*name);
      if (entry == "-") {
        if (menu) menu->addSeparator();
        else bar->addSeparator();
        continue;
      }
      QObject* object = byName.value(entry);
      QAction* action = qobject_cast<QAction*>(object);
      if (QMenu* sub = qobject_cast<QMenu*>(object)) action = sub->menuAction();
      if (menu) menu->addAction(action);
      else bar->addAction(action);
    }
  }

  retranslateUi(MainWindow);
  QMetaObject::connectSlotsByName(MainWindow);
}

void Ui_MainWindow::retranslateUi(QMainWindow* MainWindow) {
  MainWindow->setWindowTitle(_Tr("MARVEK Zelta"));
  MainWindow->setToolTip(QString());
  MainWindow->setStatusTip(QString());
  for (const _ACTION_DEF& def : _actions) {
    QAction* action = this->*def.member;
    action->setText(_Tr(def.text));
    if (def.iconText) action->setIconText(_Tr(def.iconText));
    if (def.shortcut) action->setShortcut(QKeySequence(_Tr(def.shortcut)));
  }
  for (const _MENU_DEF& def : _menus) (this->*def.member)->setTitle(_Tr(def.title));
  for (const _TOOLBAR_DEF& def : _toolBars) {
    CToolBar* bar = this->*def.member;
    bar->setWindowTitle(_Tr(def.title));
    if (def.toolTip) bar->setToolTip(_Tr(def.toolTip));
  }
  for (const _DOCK_DEF& def : _docks) (this->*def.member)->setWindowTitle(_Tr(def.title));
}
