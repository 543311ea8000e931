// mainwindow.h: CMainWindow, the application's one top-level window: it
// builds the form, every debug window in its dock, the wiring of actions,
// timers and windows, and runs start-up, close and quit; GetMainWindow and
// DestroyMainWindow give and end the singleton. GUI thread only.
#pragma once

#include <QByteArray>
#include <QFont>
#include <QGuiApplication>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "core/core_plugin_api.h"
#include "device/devtypes.h"
#include "elf/parser/elf_api.h"
#include "foundation/app/appenv.h"
#include "foundation/app/log.h"
#include "foundation/types.h"
#include "foundation/uitypes.h"
#include "proginfo/srcloc.h"
#include "state/sessionstate.h"
#include "ui/framework/window.h"
#include "ui/mainwindow/mainwindow_form.h"
#include "ui/mainwindow/splitbuttons.h"

class CDeviceEventWorker;
struct MW_ACTION_INPUTS;
class CDockWindow;
class CStatusBar;
class CTimer;
class CToolBar;
class CUserFile;
class QAbstractButton;
class QCloseEvent;
class QContextMenuEvent;
class QKeyEvent;
class QTabBar;

// The program-wide shutdown flag: set when the main window accepts its
// close, never cleared. Late work (script event functions, action updates,
// command helpers) tests it and does nothing.
extern bool GUI_ShuttingDown;
// Set once the start-up continuation has wired every window; windows that
// create other windows on demand wait for it.
extern bool GUI_InitComplete;

class CMainWindow : public CWindow {
  Q_OBJECT

 public:
  explicit CMainWindow(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
  ~CMainWindow() override;

  // ---- form --------------------------------------------------------------------
  CMainWindowForm ui;            // the generated form
  Ui_ResetPanel resetPanel;      // the Reset split button
  Ui_ConnectPanel connectPanel;  // the Connect split button

  // ---- state ---------------------------------------------------------------------
  I32 perspective;               // 2 until the Debug perspective (1) is restored
  I32 m_TabFromIndex;            // tab moved by a drag, -1 none
  I32 m_TabPressIndex;           // tab pressed, -1 none
  I32 downloadMode;              // DOWNLOAD_MODES of the download in progress
  I32 m_CurMemoryWindowIndex;    // memory window that last had the focus
  I32 m_CurWatchWindowIndex;     // watch window that last had the focus
  bool savedFullScreen;          // read with the perspective
  bool savedMaximized;           // read with the perspective
  I32 m_LastWindowState;         // 0 normal, 1 minimized, 2 maximized, 4 full screen, 32 frame-maximized; -1 none
  U8 layoutRestoring;            // set while RestoreWindowState runs
  U8 m_RestoringWindowState;     // set while RestoreWindowState runs
  // The application font that the widgets' style sheets were last polished
  // with (SetFont polishes them again only for another font).
  QFont styleSheetFont = QGuiApplication::font();
  QPointer<QWidget> m_LastFocusWidget;   // the widget that last lost the focus
  QPointer<CWindow> m_LastFocusWindow;   // the debug window that contains it
  QPointer<CWindow> m_LastStatusWindow;  // the window whose status text shows last
  QPointer<QDockWidget> m_PressedTabDock;  // dock whose tab was pressed; cleared when the dock goes
  QList<QAbstractButton*> m_CustomButtons;  // buttons of the Custom toolbar
  QByteArray fullScreenLayout;
  QByteArray normalLayout;
  QByteArray maximizedLayout;
  QByteArray normalGeometry;
  CTimer* onlinePeriodicUpdateTimer;  // 200 ms, repeating
  CTimer* windowStateRestoreTimer;    // 100 ms, single-shot
  CTimer* windowStateSaveTimer;       // 300 ms, single-shot
  CTimer* tabBarUpdateTimer;          // 200 ms, single-shot
  CTimer* windowShownTimer;           // 0 ms, single-shot
  CTimer* targetHaltedTimer;          // 100 ms, single-shot
  CTimer* userFileSaveTimer = nullptr;  // 1 s, single-shot: the user file after a change
  QList<CWindow*> windows;       // the main window first, then every debug window
  QList<CDockWindow*> docks;     // the dock of every debug window
  QList<CToolBar*> toolBars;     // the toolbars of the main window
  QMap<QAction*, CWindow*> viewActions;  // View entry -> the window it shows (null: probe control panel)
  QHash<QObject*, int> deferredDocks;    // dock of a window not made yet -> its kind
  QHash<QAction*, int> deferredViews;    // View entry of a window not made yet -> its kind
  CStatusBar* statusBar_;        // the status bar singleton
  CDeviceEventWorker* deviceEventWorker;  // drains the device event ring on this thread
  // The single-instance windows, in this order.
  CWindow* globalsWindow;
  CWindow* localsWindow;
  CWindow* functionsWindow;
  CWindow* callGraphWindow;
  CWindow* memoryUsageWindow;
  CWindow* sourceFilesWindow;
  CWindow* disassemblyWindow;
  CWindow* callStackWindow;
  CWindow* findResultsWindow;
  CWindow* consoleWindow;
  CWindow* terminalWindow;
  CWindow* breakpointWindow;
  CWindow* sourceWindow;
  CWindow* rtosWindow;
  CWindow* timelineWindow;
  CWindow* dataSamplingWindow;
  CWindow* powerSamplingWindow;
  CWindow* codeProfileWindow;
  CWindow* instTraceWindow;
  // The multi-instance windows, in order of creation.
  QList<CWindow*> registerWindows;
  QList<CWindow*> memoryWindows;
  QList<CWindow*> watchWindows;
  QList<CWindow*> smartViewWindows;
  U8 externalProcessFlag;        // used by the external-process handlers
  bool backtraceSelected;        // a call-stack index of 0 or more is selected
  // The call-stack frame (trace index) last selected; -1 none.
  static I64 GetBacktraceSelection();
  bool continuationDone;         // the start-up continuation has run
  bool shownTimerStarted;        // the first paint started the window-shown timer

  // ---- services ------------------------------------------------------------------
  void ShowDebugWindow(CWindow* window, bool activate);
  void CloseDebugWindow(CWindow* window, bool moveFocus);
  void CloseAllDebugWindows();
  CWindow* GetFocusedWindow() const;
  CWindow* FindWindow(const QString& name, bool onlyVisible) const;
  // The single-instance window of a kind, or the first window of a
  // multi-instance kind, made now when it is one of the kinds made only when
  // first shown or addressed; null for a kind without a dock.
  CWindow* EnsureWindow(int kind);
  // The kinds whose window (for a multi-instance kind: its first window) is
  // made only when its dock is first shown or something addresses it.
  static bool IsDeferredKind(int kind);
  // The dock of a kind's window (the first window of a multi-instance kind),
  // made or not; null for a kind without one.
  CDockWindow* GetKindDock(int kind);
  // Of those, the kinds a debug session fills, and the call that makes them
  // before a session begins or a snapshot is loaded.
  static bool IsSessionKind(int kind);
  void EnsureSessionWindows();
  // The classes of the deferred kinds make their windows themselves again
  // (the main window goes).
  void ReleaseDeferredMakers();
  CWindow* FindWindowByName(const QString& name, bool onlyVisible) const { return FindWindow(name, onlyVisible); }
  void ApplyUserPreference(int id, I64 value);
  void FocusNextWindow(bool forward);
  void UpdateTabBars();
  void UpdateWindowTitle();
  void ConnectWindow(CWindow* window, bool outgoingOnly);
  void ConnectWindowSelection(CWindow* window, bool outgoingOnly);
  QString GetKindName(int kind, int n) const;
  QList<CWindow*>* GetKindList(int kind);
  // The enabled and visible state of every command action, with the
  // command table's enabled marker set together.
  void UpdateActions() override;
  // The inputs of the action state, as they stand now.
  MW_ACTION_INPUTS ReadActionInputs() const;

  // ---- what the main window decides for others after a change of state ------------------
  // The title from the project and connection state.
  static QString BuildWindowTitle(bool hasProject, bool modified, const QString& projectPath, bool connected,
                                  const QString& programPath);
  void SetFont(int fontId, QFont& font) override;
  I64 PerformAction(int action, QVariant a1 = QVariant(), QVariant a2 = QVariant(), QVariant a3 = QVariant(),
                    QVariant a4 = QVariant()) override;
  void ShowPCLocation(U64 pc, bool showSource);
  void SetActiveCodeWindow(CWindow* window);
  // Before a modified project is dropped: 0 nothing to save or No, 1 saved,
  // 2 cancelled (also while another message box is open).
  int QuerySaveProjectChanges();
  bool AskDownloadProgramFile();
  CWindow* GetRegisterWindow(int index) const;
  CWindow* GetMemoryWindow(int index) const;
  CWindow* GetWatchWindow(int index) const;
  CWindow* GetSmartViewWindow(int index) const;
  CWindow* GetActiveWatchWindow() const;
  // The reason text of a download error code.
  static QString GetDownloadErrorText(int errorCode);
  int ShowDownloadFailedDialog(QWidget* parent, int errorCode);
  void ResetInstTrace();
  void ApplyInstTraceState(bool forceStop);
  void InvalidateWindowData();
  // Saves the project under a path; negative on failure.
  int SaveProjectFile(QString path);
  // Projects and program files: the default CPU register description when
  // the register window has none; the question after the program file
  // changed on disk (-1 nothing asked, else the answer); the load address
  // of a raw binary (the dialog result, -1 when there is no screen to ask
  // on; *address -1 unless accepted); the project's register descriptions
  // follow a change of core.
  void LoadDefaultCpuRegisterSetIfRequired();
  int CheckProgramFileModified();
  // The question whether the changed program file is reopened: deferred
  // while another box is open (true), or asked (1: yes).
  bool DeferProgramReloadQuestion();
  int AskReloadProgramFile();
  int AskBinProgramLoadAddress(const QString& path, QWidget* parent, I64* address);
  void UpdateDefaultCpuSvdFile(U32 previousCore, U32 newCore);
  void UpdateDefaultCpuSvdFile(const QString& previousFile, U32 newCore);
  // Answers in place of the memory load dialog that asks for a binary's
  // address (tests); true when accepted.
  static bool (*BinLoadAddressHook)(QWidget* parent, const QString& path, I64 size, U64* address);
  // The symbol windows' symbol of an id: its expression and address text;
  // false when none holds it (null: no symbol windows in this build). The
  // source window's header bar selects a function (null: none).
  static bool (*FindSymbolHook)(U64 id, QString* name, QString* addressText);
  static void (*SelectHeaderBarHook)(CWindow* source, ELF_SYM_HANDLE function);
  // The target core support plug-in for a core: -1 failure, 0 loaded, 1
  // nothing to do, 2 reconfigured; the outcome is announced to every window.
  int InitCorePlugin(U32 coreId, bool interactive);
  int ReconfigureCorePlugin();
  void RenameRtosWindow();
  int ReloadJavaScriptPlugin(QString path);
  void UnloadAllScriptPlugins();
  // Toolbars by title (quotes removed) and the custom buttons.
  CToolBar* FindToolbar(const QString& name) const;
  int AddCustomButton(const QString& text, const QString& command);
  int RemoveCustomButton(int n);
  void RemoveAllCustomButtons();
  // The names OS.AddContextSwitchSymbol collected (the timeline reads them).

  // ---- debug session requests: the state library's (sessioncmds.h) --------------------
  void RequestDisconnect();
  // The reset and start-up sequence (startupcmds.h).
  void SetBreakAtSymbol(const QString& text);
  void SetStartupCompletionPoint(const QString& text);
  void EnsureHaltedAt(U64 pc);
  void UpdateStartupComplete(U64 pc, HALT_REASONS reason);
  // The session's state starts over; its signals reach the windows.
  void ConnectSessionState();
  // The instruction alignment of the core, for the break-at-symbol address.
  static int (*InstructionAlignmentHook)();

  // ---- layout persistence: per-user settings, perspective, user file -------------
  void LoadAppSettings();
  void SaveAppSettings();
  void RestorePerspective();
  void SavePerspective();
  void ResetToDefaultLayout();
  void SaveTableHeaderStates();
  void RestoreTableHeaderStates();
  void RestoreTableHeaderState(CWindow* w);
  // The project's user file: written whole (0, or -1 when it cannot be
  // written), and applied after a project has been opened.
  int SaveUserFile(const QString& path);
  void LoadUserFile(const QString& path);
  // The open project's user file is written again soon after a change of
  // the layout, the breakpoints or the watches, so that a crash loses no
  // more than the last second's changes.
  void ScheduleUserFileSave();
  QString userFileSaved;  // path, line end, text: what the last write put into a user file
  // A load never writes away what it did not read: the lines of the file
  // last applied that no window took (a breakpoint without its program, the
  // window of a plug-in not loaded) are written again by every save of that
  // file; a file whose project opened without reading it keeps its lines.
  QString userFileRead;       // path of the user file last applied
  QStringList userFileKept;   // its lines that no window took
  QString userFileUnread;     // path of the open project's user file when it was not read
  QStringList CollectUserFileLines(const CUserFile& file) const;
  void NoteUnreadUserFileLines(const QString& path, const CUserFile& file);
  void GetWindowsUserConfig(QStringList& lines, const CUserFile& file) const;
  void GetToolBarsUserConfig(QStringList& lines, const CUserFile& file) const;
  void GetTableHeadersUserConfig(QStringList& lines, const CUserFile& file) const;
  void CreateUserFileWindows(const CUserFile& file);
  void CreateDeferredUserFileWindows(const CUserFile& file);
  void ApplyDockLayout();
  void RedockDockWidgets();
  void ArrangeDockWidgets();
  QList<CDockWindow*> SelectDockWidgets(int area, int x, int y) const;
  void FixDockSizes();
  void RestoreFloatingDocks();
  void AnnounceDockStates();
  bool ParseToolBarsUserConfig(const CUserFile& file);
  void ApplyToolBarLayout();
  QList<CToolBar*> SelectToolBarsInRow(int row) const;
  void PlaceDockedToolBars();
  void PlaceFloatingToolBars();
  bool ParseTableHeadersUserConfig(const CUserFile& file);
  void ApplyTableHeadersUserConfig();
  // Recent projects and programs, most recent first: the session's lists
  // (recentfiles.h), and their menus rebuilt when a list changed.
  void UpdateRecentProjects(const QString& oldPath, const QString& newPath);
  void UpdateRecentPrograms(const QString& oldPath, const QString& newPath);
  void SetRecentProjects(const QStringList& paths);
  void SetRecentPrograms(const QStringList& paths);
  void ShowRecentProjects();
  void ShowRecentPrograms();
  // The Window menu's entries of the open debug windows.
  QChar GetViewMenuMnemonic(const CWindow* window) const;
  QAction* CreateWindowMenuAction(QObject* parent, const CWindow* window, QChar mnemonic) const;

  // Test seams: the start-up continuation reports each choice of the first
  // project here (null: nobody); the quit sequence's wait for a device
  // thread that does not end.
  static void (*StartupChoiceHook)(const char* choice, const QString& argument);
  static int DeviceStopTimeoutMs;
  // Chooses the first project from the command-line arguments (without the
  // program path) and the start-up options; the continuation's last step
  // but one. Without askUser the choices that would wait for a user (the
  // project wizard, the welcome screen) are left out: an empty project is
  // started, or the window stays as it is.
  void ChooseProject(const QStringList& args, const CMDLINE_OPTIONS& options, bool askUser = true);
  // Further steps of the continuation: the title, build and command-line
  // lines; the 1-pixel dock separator under a style that draws none; the
  // probe library's path.
  void LogStartupInfo();
  void ApplySeparatorStyle();
  void LogProbeLibraryPath();

  // ---- overrides -------------------------------------------------------------------
  bool eventFilter(QObject* watched, QEvent* event) override;
  void SetPreference(int id, I64 value) override;
  bool IsBackgrMemAccRequired() const override;
  void SetSrcLanguage(ELF_SRC_LANG language) override;

 signals:
  void InitComplete();
  void WindowOpened(CWindow* window);
  void WindowClosed(CWindow* window);
  void ProgramFileOpened(QString path);
  void ProgramFileAboutToDownload(QString path);
  void ProgramFileDownloaded(QString path);
  void PluginLoaded(QString path, PLUGIN_TYPES type);
  void PluginUnloaded(QString path, PLUGIN_TYPES type);
  void PluginReconfigured(QString path, PLUGIN_TYPES type);
  void SysVarEdited(int id, I64 value);
  void DebugSnapshotLoaded();
  void UserPreferenceEdited(int id, I64 value);
  void StartupComplete(U64 pc);
  void RunToSymbolDone(U64 pc);
  void InstCacheUpdated();
  void DeviceConnectionLostSignalled();

 public slots:
  // kind: C = command stub (records not available), E = empty, X = implemented elsewhere (no stub)
  // family 1
  void OnActionFileNewProjectTriggered();
  void OnActionFileNewProjectWizardTriggered();
  void OnActionFileOpenTriggered();
  void OnActionFileOpenRecentProjectTriggered();
  void OnActionFileOpenRecentProgramTriggered();
  void OnActionFileOpenProjectInEditorTriggered();
  void OnActionFileLoadTriggered();
  void OnActionFileCloseTriggered();
  void OnActionFileCloseAllTriggered();
  void OnActionFileCloseAllButThisTriggered();
  void OnActionFileCloseAllUneditedTriggered();
  void OnActionFileSelectInExplorerTriggered();
  void OnActionFileLocateOnDiskTriggered();
  void OnActionFileReloadTriggered();
  void OnActionFileOpenProjectFolderTriggered();
  void OnActionFileOpenProgramFolderTriggered();
  void OnActionFileOpenSrcFolderTriggered();
  void OnActionFileOpenZeltaFolderTriggered();
  void OnActionFindTextInFilesTriggered();
  void OnActionFindTextInTraceTriggered();
  void OnActionFileSaveProjAsTriggered();
  void OnActionFileSaveAllTriggered();
  void OnActionFileSaveTriggered();
  void OnActionFileSaveAsTriggered();
  void OnActionFileSaveCopyAsTriggered();
  void OnActionFileExitTriggered();
  // family 2
  void OnActionExportTraceTriggered();
  void OnActionExportCodeProfileTriggered();
  void OnActionExportDasmTriggered();
  void OnActionExportPowerGraphsTriggered();
  void OnActionExportDataGraphsTriggered();
  void OnActionExportCodeProfileCSVTriggered();
  void OnActionExportTraceDialogTriggered();
  void OnActionExportCodeProfileDialogTriggered();
  void OnActionExportPowerGraphsDialogTriggered();
  void OnActionExportDataGraphsDialogTriggered();
  void OnActionExportDasmDialogTriggered();
  // family 3
  void OnActionEditCopyTriggered();
  void OnActionEditSelectAllTriggered();
  void OnActionEditPreferenceTriggered();
  void OnActionEditSysVarTriggered();
  void OnActionEditColorTriggered();
  void OnActionEditFontTriggered();
  void OnActionEditDisplayFormatTriggered();
  void OnActionEditMemZoneTriggered();
  void OnActionEditRefreshRateTriggered();
  // family 4
  void OnActionFindTextTriggered();
  void OnActionFindSrcFileTriggered();
  void OnActionFindFuncTriggered();
  void OnActionFindGlobalDataTriggered();
  // family 5
  void OnActionToolsDebugSettingsTriggered();
  void OnActionToolsTraceSettingsTriggered();
  void OnActionToolsSemihostSettingsTriggered();
  void OnActionToolsPreferencesTriggered();
  void OnActionToolsSysVarsTriggered();
  // family 6
  void OnActionDebugConnectTriggered();
  void OnActionDebugDisconnectTriggered();
  void OnActionDebugStartTriggered();
  void OnActionDebugStopTriggered();
  void OnActionDebugContinueTriggered();
  void OnActionDebugDownloadTriggered();
  void OnActionDebugHaltTriggered();
  void OnActionDebugResetTriggered();
  void OnActionDebugStepIntoTriggered();
  void OnActionDebugStepOverTriggered();
  void OnActionDebugStepOutTriggered();
  void OnActionDebugSetNextPCTriggered();
  void OnActionDebugSetNextStmntTriggered();
  void OnActionDebugRunToTriggered();
  void OnActionDebugSetResetModeTriggered();
  void OnActionDebugSetConnectModeTriggered();
  void OnActionDebugReadIntoInstCacheTriggered();
  void OnActionDebugIsHaltedTriggered();
  void OnActionExecCmdTriggered();
  void OnActionExecAddCommandOnOpenTriggered();
  void OnActionDebugLoadSnapshotTriggered();
  void OnActionDebugSaveSnapshotTriggered();
  void OnActionTimelineResetTriggered();
  void OnActionProcessExecTriggered();
  // family 7
  void OnActionSetDeviceTriggered();
  void OnActionSetFlashLoaderTriggered();
  void OnActionSetVexoScriptTriggered();
  void OnActionSetVexoLogFileTriggered();
  void OnActionSetHostIFTriggered();
  void OnActionSetTargetIFTriggered();
  void OnActionSetTIFSpeedTriggered();
  void OnActionSetJTAGConfigTriggered();
  void OnActionProjectConfigSWOTriggered();
  void OnActionProjectSetSWOTriggered();
  void OnActionSetSemihostingTriggered();
  void OnActionConfigSemihostingTriggered();
  void OnActionSetQVTTriggered();
  void OnActionAddQVTSearchRangeTriggered();
  void OnActionSetAccessWidthTriggered();
  void OnActionProjectAddRootPathTriggered();
  void OnActionProjectAddSearchPathTriggered();
  void OnActionProjectAddFileAliasTriggered();
  void OnActionProjectAddPathSubstituteTriggered();
  void OnActionProjectSetOSPluginTriggered();
  void OnActionProjectSetCorePluginTriggered();
  void OnActionProjectSetDasmPluginTriggered();
  void OnActionProjectSetSmartViewPluginTriggered();
  void OnActionProjectSetBPTypeTriggered();
  void OnActionProjectRelocateSymbolsTriggered();
  void OnActionProjectSetConsoleLogFileTriggered();
  void OnActionProjectSetTerminalLogFileTriggered();
  void OnActionProjectDisableSessionSaveTriggered();
  void OnActionProjectSetMemZoneRunningTriggered();
  void OnActionProjectConfigDasmTriggered();
  void OnActionProjectAddSvdFileTriggered();
  void OnActionProjectSetTraceSourceTriggered();
  void OnActionProjectSetTracePortWidthTriggered();
  void OnActionProjectSetTraceTimingTriggered();
  void OnActionProjectSetTraceFileTriggered();
  // family 8
  void OnActionRegisterGetAddrTriggered();
  void OnActionSnapshotSaveRegTriggered();
  void OnActionSnapshotSaveU32Triggered();
  void OnActionSnapshotLoadRegTriggered();
  void OnActionSnapshotLoadU32Triggered();
  void OnActionSnapshotReadRegTriggered();
  void OnActionSnapshotReadU32Triggered();
  // family 9
  void OnActionHelpAboutTriggered();
  void OnActionHelpUserGuideTriggered();
  void OnActionHelpReleaseNotesTriggered();
  void OnActionHelpCommandsTriggered();
  // family 10
  void OnActionWindowShowTriggered();
  void OnActionViewWindowTriggered();
  void OnActionWindowCloseTriggered();
  void OnActionWindowCloseAllTriggered();
  void OnActionWindowUndockTriggered();
  void OnActionWindowDockTriggered();
  void OnActionWindowSetDisplayFormatTriggered();
  void OnActionWindowAddTriggered();
  void OnActionWindowInsertTriggered();
  void OnActionWindowRemoveTriggered();
  void OnActionWindowClearTriggered();
  void OnActionWindowExpandAllTriggered();
  void OnActionWindowCollapseAllTriggered();
  void OnActionWindowWaitForUpdateTriggered();
  void OnActionWindowExportTriggered();
  // family 11
  void OnActionToolbarShowTriggered();
  void OnActionToolbarCloseTriggered();
  void OnActionToolbarShowFileTriggered();
  void OnActionToolbarShowViewsTriggered();
  void OnActionToolbarShowDebugTriggered();
  void OnActionToolbarShowBreakpointsTriggered();
  void OnActionToolbarShowCustomTriggered();
  void OnActionToolbarAddCustomButtonTriggered();
  void OnActionToolbarRemoveCustomButtonTriggered();
  void OnActionToolbarEnableCustomButtonTriggered();
  void OnActionToolbarDisableCustomButtonTriggered();
  void OnActionToolbarPressButtonTriggered();
  // family 12
  void OnActionShowSourceTriggered();
  void OnActionShowDefinitionTriggered();
  void OnActionShowDeclarationTriggered();
  void OnActionShowDisassemblyTriggered();
  void OnActionShowCallGraphTriggered();
  void OnActionShowDataTriggered();
  void OnActionShowMemoryMapTriggered();
  void OnActionShowPtrValueSrcTriggered();
  void OnActionShowPtrValueDasmTriggered();
  void OnActionShowPtrValueDataTriggered();
  void OnActionShowLineTriggered();
  void OnActionShowInstTraceTriggered();
  void OnActionShowMemoryTriggered();
  void OnActionShowRegisterTriggered(QString);
  void OnActionShowNextResultTriggered();
  void OnActionShowPrevResultTriggered();
  void OnActionShowPCTriggered();
  void OnActionShowPCLineTriggered();
  void OnActionWindowShowFullScreenTriggered();
  // family 13
  void OnActionBreakClearAllTriggered();
  void OnActionBreakClearAllOnDataTriggered();
  void OnActionBreakSetTriggered();
  void OnActionBreakSetExTriggered();
  void OnActionBreakClearTriggered();
  void OnActionBreakEnableTriggered();
  void OnActionBreakDisableTriggered();
  void OnActionBreakSetOnDataTriggered();
  void OnActionBreakClearOnDataTriggered();
  void OnActionBreakEnableOnDataTriggered();
  void OnActionBreakDisableOnDataTriggered();
  void OnActionBreakSetOnData(int);
  void OnActionBreakSetOnSrcTriggered();
  void OnActionBreakSetOnSrcExTriggered();
  void OnActionBreakClearOnSrcTriggered();
  void OnActionBreakEnableOnSrcTriggered();
  void OnActionBreakDisableOnSrcTriggered();
  void OnActionBreakEnableAllTriggered();
  void OnActionBreakDisableAllTriggered();
  void OnActionBreakSetOnSymbolTriggered();
  void OnActionBreakClearOnSymbolTriggered();
  void OnActionBreakEnableOnSymbolTriggered();
  void OnActionBreakDisableOnSymbolTriggered();
  void OnActionBreakEditTriggered();
  void OnActionBreakEditOnDataTriggered();
  void OnActionBreakEditOnSymbolTriggered();
  void OnActionBreakSetVectorCatchTriggered();
  void OnActionBreakSetTypeTriggered();
  void OnActionBreakSetCommandTriggered();
  void OnActionBreakSetCommandOnAddrTriggered();
  void OnActionTraceSetPointTriggered();
  void OnActionTraceClearPointTriggered();
  void OnActionTraceEnablePointTriggered();
  void OnActionTraceDisablePointTriggered();
  void OnActionTraceClearAllPointsTriggered();
  void OnActionTraceResetTriggered();
  // family 14
  void OnActionTargetSetRegTriggered();
  void OnActionTargetGetRegTriggered();
  void OnActionTargetWriteXTriggered(U8);
  void OnActionTargetWriteU64Triggered();
  void OnActionTargetWriteU32Triggered();
  void OnActionTargetWriteU16Triggered();
  void OnActionTargetWriteU8Triggered();
  void OnActionTargetReadXTriggered(U8);
  void OnActionTargetReadU64Triggered();
  void OnActionTargetReadU32Triggered();
  void OnActionTargetReadU16Triggered();
  void OnActionTargetReadU8Triggered();
  void OnActionTargetFillMemoryTriggered();
  void OnActionTargetFillMemoryExTriggered();
  void OnActionTargetSaveMemoryTriggered();
  void OnActionTargetLoadMemoryTriggered();
  void OnActionTargetReadMemoryTriggered();
  void OnActionTargetSetEndianessTriggered();
  void OnActionTargetLoadMemoryMapTriggered();
  void OnActionTargetAddMemorySegmentTriggered();
  void OnActionTargetPowerTriggered();
  void OnActionTargetEraseChipTriggered();
  void OnActionExecConnectTriggered();
  void OnActionExecResetTriggered();
  void OnActionExecDownloadTriggered();
  // family 15
  void OnActionElfGetBaseAddrTriggered();
  void OnActionElfGetFileClassTriggered();
  void OnActionElfGetEntryPointPCTriggered();
  void OnActionElfGetEntryFuncPCTriggered();
  void OnActionElfGetExprValueTriggered();
  void OnActionElfGetEndianessTriggered();
  void OnActionElfSetConfigTriggered();
  void OnActionElfPrintSectionInfoTriggered();
  void OnActionUtilSleepTriggered();
  void OnActionUtilLogTriggered();
  void OnActionUtilLogHexTriggered();
  void OnActionUtilErrorTriggered();
  void OnActionScriptExecTriggered();
  void OnActionScriptDefineConstTriggered();
  void OnActionOSAddContextSwitchSymbolTriggered();
  void OnActionWatchQuickTriggered();
  void OnActionWatchAddTriggered();
  void OnActionWatchInsertTriggered();
  void OnActionWatchRemoveTriggered();
  void OnActionWatchDialogTriggered();
  void OnActionProfileExcludeTriggered();
  void OnActionProfileIncludeTriggered();
  void OnActionProfileResetTriggered();
  void OnActionCoverageExcludeTriggered();
  void OnActionCoverageIncludeTriggered();
  void OnActionCoverageExcludeNOPsTriggered();
  void OnActionDataGraphAddTriggered();
  void OnActionTraceSetSyncWithCodeTriggered();
  // family 16: window and user-interface events
  void OnWindowShown();
  void OnWindowClosed(QCloseEvent* event);
  void OnWindowClosed(CWindow* window) override;
  void OnWindowClicked(QObject* object, QPoint point, int button);
  void OnWindowStatusTextChanged();
  void OnWindowFloatingStateChanged();
  void OnAppAboutToQuit();
  void OnContextMenuEvent(QWidget* window, QContextMenuEvent* event);
  void OnTabBarClicked(QTabBar* tabBar, QPoint point, int button);
  bool OnKeyPressed(QObject* object, QKeyEvent* event);
  void OnScreenCountChanged();
  bool OnEscapeKeyPressed();
  void OnFocusChanged(QWidget* old, QWidget* now) override;
  void OnFocusChanged(bool focused) override;
  void OnTabMoved(int from, int to);
  void OnProjectWizardFinished(void* wizard, QStringList values);
  void OnWindowMenuActionTriggered(QAction* action);
  // family 17: timers
  void OnTabBarUpdateTimerTimeout();
  void OnOnlinePeriodicUpdateTimerTimeout();
  void OnWindowStateRestoreTimeout();
  void OnWindowStateSaveTimeout();
  void OnUserFileSaveTimeout();
  void OnTargetHaltedAndTOElapsed();
  // family 18: selections and drag and drop
  void OnBacktraceSelected(I64 frame) override;
  void OnBacktraceSelectionChanged(I64 frame) override;
  void OnSrcLocSelected(CSrcLoc loc, int flags) override;
  void OnSrcLocSelected(CSrcLoc loc);
  void OnSymbolSelected(U64 addr) override;
  void OnFuncSelected(ELF_SYM_HANDLE func) override;
  void OnInstSelected(U64 addr) override;
  void OnDragEnter(QDragEnterEvent* event) override;
  void OnDragDrop(QDropEvent* event) override;
  // family 19: layout, project and document events
  void OnDockLocationChanged();
  void OnSizeChanged();
  void OnProjectFileOpened(QString path) override;
  void OnProjectFileClosed(QString path) override;
  void OnProjectAboutToClose(QString path);
  void OnProjectModifiedChanged(bool modified);
  void OnCallStackChanged();
  void OnBacktraceModeChanged(bool on);
  void OnPopupClosed(int kind) override;
  // family 20: system variables and preferences
  int OnSysVarConnectModeChanged(int mode, I64 unused = 0);
  int OnSysVarResetModeChanged(int mode, I64 unused = 0);
  void OnSysVarDasmFlagsChanged(int id, I64 value);
  void OnSysVarQVTEnabledChanged(int id, I64 value);
  void OnSysVarTIFSpeedChanged(int id, I64 value);
  void OnSysVarBreakAtThisSymbolChanged(int id, I64 value);
  void OnSysVarStartupCompletionPointChanged(int id, I64 value);
  void OnSysVarMemZoneRunningChanged(int id, I64 value);
  void OnSysVarTracePortWidthChanged(int id, I64 value);
  void OnSysVarTracePortDelayChanged(int id, I64 value);
  void OnSysVarTraceMaxInstCntChanged(int id, I64 value);
  void OnSysVarTraceCoreClockChanged(int id, I64 value);
  void OnSysVarTraceTimestampsChanged(int id, I64 value);
  void OnSysVarTraceSourceChanged(int id, I64 value);
  void OnSysVarBmaEmulationChanged(int id, I64 value);
  void OnSysVarGdbServerTypeChanged(int id, I64 value);
  void OnSysVarChanged(int id, I64 value) override;
  void OnUserPreferenceChanged(int id, I64 value);
  void OnPreferenceTimestampFormatChanged(int id, I64 value);
  // family 21: program, download and session events
  void OnSrcFileLocated(QString path, QString located);
  void OnRunToSymbolDone(U64 pc) override;
  void OnStartupComplete(U64 pc) override;
  void OnFileExported(QString path);
  void OnDeviceConnectionLostSignalled();
  // family 22: device-event listener operations
  void OnDeviceDisconnectDone() override;
  void OnDeviceConnectDone(CONNECT_MODES mode) override;
  void OnDeviceConnectFailed(CONNECT_MODES mode) override;
  void OnDeviceConnectCanceled(CONNECT_MODES mode) override;
  void OnDeviceAboutToResume(RESUME_MODES mode) override;
  void OnDeviceResumeDone(RESUME_MODES mode) override;
  void OnDeviceResetDone(U64 pc, RESET_MODES mode) override;
  void AfterDeviceResetDone(U64 pc, RESET_MODES mode) override;
  void OnDeviceHaltDone(U64 pc, HALT_REASONS reason) override;
  void OnDeviceSetExecStateDone(U64 pc, U8 pcStatus, U64 sp, U8 spStatus) override;
  void OnDeviceSetExecStateFailed(U64 pc, U8 pcStatus, U64 sp, U8 spStatus) override;
  void OnDeviceEndDownloadDone(const char* path, DOWNLOAD_MODES mode) override;
  void OnDeviceEndDownloadFailed(const char* path, DOWNLOAD_MODES mode, int error) override;
  void OnDeviceReadMemDone(U64 addr, U32 count, const char* zone, U8* data, U8* status) override;
  void OnDeviceReadMemFailed(U64 addr, U32 count, const char* zone) override;
  void OnDeviceLogMsg(const char* text, U32 flags) override;
  void OnDeviceAboutToDisconnect() override;
  void OnDeviceConnectionLost() override;
  void OnDeviceStepped(U64 pc) override;
  void OnDeviceStartInstTraceDone() override;
  void OnDeviceConfigParamChanged(int id, int value) override;
  void OnDeviceStartProgress(int minimum, int maximum) override;
  void OnDeviceEndProgress() override;
  void OnDeviceSetProgressValue(int value) override;
  void OnDeviceSetProgressMsg(const char* text) override;
  void OnDeviceSetStatusMsg(const char* text) override;
  // family 23: opening files and documents
  // Opening a file or a program file: empty when it opened (or the user
  // cancelled), else why it did not.
  void OpenProjectAsync(QString path);
  // Asks to stop the running session; when agreed, its disconnect opens
  // the project.
  void OpenProjectAfterStop(const QString& path);
  QString OpenProgramFile(QString path);
  // While a program file is read, the window paints as asked, within a
  // project load too (which holds most of its repaints back).
  static void SetReadingProgram(bool reading);
  // While a File.Open command runs (a project closed and its load begun,
  // a program read), the window paints as it does within a project load.
  static void SetOpeningFile(bool opening);
  void OnProgramFileOpened(QString path) override;
  // The trailing NOPs of the program just announced left out of the
  // coverage, once every window has taken the announcement.
  void RunDueNopExclusion();
  void OnInstCacheUpdated() override;
  void OnDocStateChanged(U32 id, bool modified);
  void OnDocSaved(QString path);
  // family 24: new-window commands
  void OnActionNewMemoryWindowTriggered();
  void OnActionNewRegisterWindowTriggered();
  void OnActionNewWatchWindowTriggered();
  void OnActionNewSmartViewWindowTriggered();
  // family 25: services of the main window
  void ShowOpenProjectDialog();
  // The open-file dialog of the File commands, starting in the folder they
  // remember (the open project's until a file is picked elsewhere).
  QString AskOpenFile(const QString& caption, const QString& filter);
  // A running session stopped when the user agrees; false when declined.
  bool StopSessionOnRequest();
  void RestoreWindowState(bool fullScreen, bool maximized, bool restoreGeometry);
  void RestoreWindowState(bool fullScreen, bool maximized);
  void SaveWindowState();
  void UpdateActionDebugHaltResume();
  void ApplyGUIFontsToDebugWindows();
  void ApplyGUIFontsToDebugWindow(CWindow* window);
  void ApplyUserPreferencesToDebugWindows();
  void ApplyUserPreferencesToDebugWindow(CWindow* window);
  // Runs one project-script event function (ids 0 to 20); -1 while the
  // window closes, else the function's result or the host's negative code.
  int RunScriptEventFunction(int event);
  // The 32-bit value a loaded debug snapshot keeps for the address in the
  // command's argument (hexadecimal), in host order; false with the failure
  // recorded for the command and listed in the snapshot diagnostics.
  bool LookupSnapshotU32(I32 cmd, U64* address, U32* value);
  // System variables: the running-access memory zone against the device's
  // zones (recordAsError: an Edit.SysVar error, else logged), its message,
  // the defaults of the session variables, the timestamp format against
  // the trace source.
  void CheckMemZoneRunning(bool recordAsError);
  QString GetUnknownMemZoneText(bool plain);
  void ResetSysVarsToDefaults();
  void CheckTimestampFormatForTraceSource();
  // family 26: multi-instance windows and the Window menu
  void AddRegisterWindow();
  void AddMemoryWindow();
  void AddWatchWindow();
  void AddSmartViewWindow();
  void AddWindowGroupToWindowMenu(QMenu* menu);
  void AddDocGroupToWindowMenu(QMenu* menu);
  void AddDocLayoutGroupToWindowMenu(QMenu* menu);
  void AddLayoutGroupToWindowMenu(QMenu* menu);
  void GetOpenWindows(QMap<QString, CWindow*>& windows);
  void UpdateWindowMenu();
  void UpdateActionTextFileSave();
  void UpdateActionTextWindowShowFullScreen();
  // family 27: plug-in events
  void OnJavaScriptLoaded(QString path);
  void OnJavaScriptReloaded(QString path);
  void OnJavaScriptUnloaded(QString path);
  void OnPluginLoaded(QString path, PLUGIN_TYPES type) override;
  void OnPluginUnloaded(QString path, PLUGIN_TYPES type) override;
  void OnPluginReconfigured(QString path, PLUGIN_TYPES type) override;
  // family 28: project creation
  void CreateProject(QString path, CORE_SCRIPT_FUNC_PARAS* paras, QStringList lines, bool open);
  bool CreateProjectFromCmdLine();
  bool UpdateProjectFromCmdLine();
  // family 29: display and window list services
  int ApplyItemDisplayFormat(CWindow* window, QString item, int format);
  // Writes a register of the first register window by name: 0 done, -1
  // unknown name or refused write, -2 target not ready for register access.
  int SetRegisterByName(const char* name, U64 value);
  // A new window of a multi-instance kind, for Window.Show; null when none
  // was added.
  CWindow* AddWindowForCommand(int kind);
  // The search text of a Find command: its argument, else the focused
  // window's selection or word under the cursor (then stored as argument).
  QString GetSearchTextArg(I32 id);
  void RemoveRegisterWindow(CWindow* window);
  void RemoveMemoryWindow(CWindow* window);
  void RemoveWatchWindow(CWindow* window);
  void RemoveSmartViewWindow(CWindow* window);
  void SetupMenuViewMemory();
  void SetupMenuViewRegisters();
  void SetupMenuViewWatchedData();
  void SetupMenuViewSmartView();
  void UpdateMenuViewMemory();
  void UpdateMenuViewRegisters();
  void UpdateMenuViewWatchedData();
  void UpdateMenuViewSmartView();
  // family 30: miscellaneous
  void OnFilePathResolutionSettingsChanged();
  void OnFilePathResolutionStatsChanged();
  void NotifyCorePluginAfterTargetHalt();
  void NotifyScriptsAndPluginsAfterTargetHalt();
  void SetStartupBreakpointsIfRequired();
  void ShowTargetExceptionDialogIfRequired();
  void EnsureFullyVisible();
  bool isMaximized() const;
  // The window mode: 4 full screen, 2 maximized, 1 minimized, 32 the
  // maximized layout kept while the frame reports normal, else 0.
  int windowState() const;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void InitGlobalState();
  void RegisterMetaTypes();
  void InitUi();
  void AddActionsToWindow();
  void CreateTimers();
  void ConnectSignals();
  void CreateDebugWindows();
  void SetupViewMenu();
  void SetupToolbars();
  int AddWindowOfKind(int kind);
  void RemoveWindowOfKind(int kind, CWindow* window);
  void SetupMenuViewOfKind(int kind);
  void UpdateMenuViewOfKind(int kind);
};

// The main window, constructed on first use.
CMainWindow* GetMainWindow();
// The main window if it exists; never constructs one.
CMainWindow* FindMainWindow();
// Destroys the main window (the program entry, after the event loop).
void DestroyMainWindow();
