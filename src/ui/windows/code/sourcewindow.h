// sourcewindow.h: CSourceWindow, the debugger's source view: every open
// source document as a tab shown in the one source editor, the side bar
// with breakpoints and execution marks, the program counter and call sites,
// source-level stepping, saving and closing, locations and the navigation
// history.
// GUI thread only.
#pragma once

#include <QHash>
#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>

#include "foundation/types.h"
#include "proginfo/srcloc.h"
#include "ui/framework/window.h"
#include "ui/windows/code/sourceeditor.h"
#include "ui/windows/code/sourcefile.h"

class CDocTabWidget;
class CFontSizeWidget;
class CSideBar;
class QAction;
class QComboBox;
class QDrag;
class QFrame;
class QGridLayout;
class QHBoxLayout;
class QMenu;
class QScrollBar;
class QTabBar;
class QTabWidget;
class QTimer;
class QToolButton;
class QWheelEvent;

enum DOC_OPEN_MODES { DOC_OPEN_SHOW = 0, DOC_OPEN_BACKGROUND = 1, DOC_OPEN_LOAD_ONLY = 2 };

// Edit restriction preference values.
enum SRC_EDIT_RESTRICTIONS { SRC_EDIT_ANY = 0, SRC_EDIT_NOT_WHILE_DEBUGGING = 1, SRC_EDIT_NEVER = 2 };

// Side-bar codes of the source rows: markers 1..9, execution markers 10..13.
enum SRC_SIDEBAR_CODES {
  SRC_MARK_BP = 1,
  SRC_MARK_BP_DISABLED = 2,
  SRC_MARK_BP_DERIVED = 3,
  SRC_MARK_BP_DERIVED_DISABLED = 4,
  SRC_MARK_TP = 5,
  SRC_MARK_TP_DISABLED = 6,
  SRC_MARK_TP_LINE = 7,
  SRC_MARK_TP_LINE_DISABLED = 8,
  SRC_MARK_STATEMENT = 9,
  SRC_EXEC_CALL_FRAME = 10,
  SRC_EXEC_PC = 11,
  SRC_EXEC_TRACE_START = 12,
  SRC_EXEC_TRACE_STOP = 13
};

// Row flag bits (GetRowFlags).
enum SRC_ROW_FLAGS : U32 {
  SRC_RF_PC = 0x2,
  SRC_RF_STATEMENT = 0x8,
  SRC_RF_DERIVED_BP = 0x10,
  SRC_RF_TP_ELSEWHERE = 0x20,
  SRC_RF_CALL_FRAME = 0x40,
  SRC_RF_ADDR_BP_IN_LINE = 0x80,
  SRC_RF_TP_START = 0x200,
  SRC_RF_BP_STATE_SHIFT = 10,
  SRC_RF_TP_STATE_SHIFT = 18
};

// One step of the navigation history.
struct SRC_NAV_POINT {
  CSrcLoc loc;
  I32 hValue = 0;
  I32 vValue = 0;
};

// The editor's cursor record as the status text reads it.
struct CURSOR_INFO {
  I32 kind = 0;
  I32 column = 0;
  I32 row = 0;
  bool flag = false;
  CURSOR_INFO() = default;
  // A text position (column, row) is a cursor record.
  CURSOR_INFO(QPoint cursor) : column(cursor.x()), row(cursor.y()) {}
};

class CSourceWindow : public CWindow {
  Q_OBJECT

 public:
  CSourceWindow(QWidget* parent, Qt::WindowFlags flags = Qt::WindowFlags());
  ~CSourceWindow() override;
  // The one source window, constructed on first use without a parent.
  static CSourceWindow* Instance();
  // The window when it exists, without constructing it.
  static CSourceWindow* Existing();

  // The program information's number of the file; for a file the program
  // does not know, a hash of the path as given (paths are case-sensitive,
  // so "Main.c" and "main.c" are two documents).
 public slots:
  static U32 GetFileNo(const QString& path);

 public:

  // ---- Form ----------------------------------------------------------------------
  QWidget* centralwidget = nullptr;
  QGridLayout* gridLayout_2 = nullptr;
  QFrame* frameTabBar = nullptr;
  QHBoxLayout* horizontalLayout_2 = nullptr;
  QWidget* spacerWidget = nullptr;
  QTabWidget* tabWidget = nullptr;
  QToolButton* tabBarDropDownButton = nullptr;
  QFrame* lineHeaderBarTop = nullptr;
  QFrame* frameHeaderBar = nullptr;
  QGridLayout* gridLayout = nullptr;
  QComboBox* comboBoxScope = nullptr;
  QComboBox* comboBoxSymbols = nullptr;
  QFrame* line = nullptr;
  CSideBar* sideBar = nullptr;
  CSourceEditor* textEditor = nullptr;
  QScrollBar* verticalScrollBar = nullptr;
  QScrollBar* horizontalScrollBar = nullptr;

  QAction* actionSrcShowPC = nullptr;
  QAction* actionSrcBreakOnChange = nullptr;
  QAction* actionSrcOpenIncludeFile = nullptr;
  QAction* actionSrcShowLine = nullptr;
  QAction* actionSrcFindNext = nullptr;
  QAction* actionSrcFindNextUnderCursor = nullptr;
  QAction* actionSrcFindPrev = nullptr;
  QAction* actionSrcShowNextDocument = nullptr;
  QAction* actionSrcShowPrevDocument = nullptr;
  QAction* actionSrcSetNextStmnt = nullptr;
  QAction* actionSrcSetNextPC = nullptr;
  QAction* actionSrcRunToCursor = nullptr;
  QAction* actionSrcExpandLine = nullptr;
  QAction* actionSrcCollapseLine = nullptr;
  QAction* actionSrcExpandAllLines = nullptr;
  QAction* actionSrcCollapseAllLines = nullptr;
  QAction* actionSrcShowPrevObsvPoint = nullptr;
  QAction* actionSrcShowNextObsvPoint = nullptr;
  QAction* actionSrcShowCodeProfile = nullptr;
  QAction* actionSrcShowInstEncodings = nullptr;
  QAction* actionSrcLockHeaderBar = nullptr;
  QAction* actionSrcResetCodeProfile = nullptr;
  QAction* actionSrcGotoHeaderFile = nullptr;
  QAction* actionSrcCut = nullptr;
  QAction* actionSrcPaste = nullptr;

  // ---- Window state --------------------------------------------------------------
  QHash<U32, CSourceFile> documents;     // every document the window knows
  QHash<U32, bool> fileSaveStates;       // saved since the program file was opened
  QHash<U32, bool> notifiedFiles;        // changed-file notice shown
  QList<SRC_NAV_POINT> navHistory;
  I32 navIndex = 0;
  CSrcLoc pcLoc;
  U64 pcAddr = ~0ull;
  I32 activeFileNo = -1;
  // A tab change is being shown: the tab changes it makes show nothing.
  bool showingTab = false;
  // The header bar's lists are filled when the bar shows: the file they are
  // due for (-1: none) and the function to select in them then (0: none).
  I32 headerBarDueFileNo = -1;
  ELF_SYM_HANDLE headerBarDueSelection = 0;
  bool contextMenuShown = false;
  bool showSrcDocModifiedNotifications = false;
  bool pendingScrollToPc = false;
  bool pendingCursorToPc = false;
  bool pendingEnsurePcVisible = false;
  bool autoExpandPcLine = false;
  QString dragText;
  bool dragArmed = false;
  QPoint lastPressPos{0, 0};
  QTimer* toolTipDelayTimer = nullptr;
  QTimer* headerBarTimer = nullptr;
  QString programFilePath;               // the program file last opened
  CDocTabWidget* docTabWidget = nullptr; // the open-documents popup
  bool documentsMatch = true;            // no document modified at session start
  // Test hook: answers the line-end question without a user (-1 cancels).
  static int (*AskLineEndsHook)();
  // Runs a context menu at a global point; tests replace it.
  static void (*RunMenuHook)(QMenu* menu, const QPoint& globalPos);
  bool mainWindowShown = false;          // the main window has been shown once
  using CWindow::OnFocusChanged;

 public slots:
  // ---- Documents and tabs --------------------------------------------------------
  void Open(const QString& path, DOC_OPEN_MODES mode, int scroll, QPoint cursor);
  void Open(const QString& path, DOC_OPEN_MODES mode, int scroll) { Open(path, mode, scroll, QPoint(0, 0)); }
  void Open(const QString& path, DOC_OPEN_MODES mode) { Open(path, mode, -1, QPoint(0, 0)); }
  void Open(const QString& path) { Open(path, DOC_OPEN_SHOW, -1, QPoint(0, 0)); }
  CSourceFile GetFile(const QString& pathOrName) const;
  CSourceFile GetFile(U32 fileNo) const;
  CSourceFile GetFileOfTab(int tabIndex) const;
  CSourceFile GetFile(int tabIndex) const { return GetFileOfTab(tabIndex); }
  CSourceFile GetActiveFile() const;
  QList<CSourceFile> GetOpenDocs() const;
  QStringList GetFilePaths() const;
  int GetFileCount() const { return documents.size(); }
  bool IsOpen(const QString& pathOrName) const;
  bool IsDocumentModified(U32 fileNo) const;
  QString GetDocText(const QString& path, bool openOnly) const;
  QString GetDocText(const QString& path) const { return GetDocText(path, true); }
  QString GetFileTextLine(const CSrcLoc& loc) const;
  QString GetActiveDocTextLine(const CSrcLoc& loc) const;
  static I32 GetFileSizeLimitForReload() { return 0x500000; }
  void SetCurrentTab(int index);
  U32 GetTabFileNo(int index) const;
  QString GetTabFilePath(int index) const;
  QTabBar* GetTabBar() const;
  void UpdateDocTabBar();
  void UpdateDocTabBarHighlights();
  void UpdateDocTabBarTexts();
  void UpdateTabIndexes();
  void UpdateTabToolTips();
  void MoveTabToFront(int index);
  void KeepCurrentTabVisible();
  void ReadDocumentText(const QString& path);
  void ShowActiveDocument();
  void NotifySourceChanged(U32 fileNo);
  // The text the program information reads of a document (kept per path).
  const QString& GetDocumentTextRef(const QString& path, bool load);

 public slots:
  // ---- Document state, saving, closing -------------------------------------------
  bool HasDocumentWithUnsavedChanges(bool programSourcesOnly) const;
  bool HasDocumentWithUnsavedChanges() const { return HasDocumentWithUnsavedChanges(false); }
  bool HasModifiedDocument(bool programSourcesOnly) const;
  bool HasModifiedDocument() const { return HasModifiedDocument(false); }
  QStringList GetDocsWithUnsavedChangesFileNames() const;
  void ResetFileSaveStates();
  int NotifyUserCloseAll();
  int NotifyUserCloseAllButThis();
  int NotifyUserClose(const QString& path);
  int Save(U32 fileNo);
  int Save(const QString& path);
  int SaveAs(U32 fileNo, const QString& newPath);
  int SaveAs(const QString& path, const QString& newPath);
  int SaveCopyAs(U32 fileNo, const QString& newPath);
  int SaveCopyAs(const QString& path, const QString& newPath);
  // Saves every document with unsaved edits; false when one failed.
  bool SaveAll();
  void Close(const QString& path);
  void CloseAll();
  void CloseAllButThis();
  void CloseAllUneditedDocuments();
  void ReopenDocument(const QString& path, bool confirmIfModified);
  void ReopenAllDocs();
  void ReopenResolvedDocuments();
  QString ConvertLineEndsForSave(const QString& text, U32 format);

 public slots:
  // ---- Program counter and stepping ----------------------------------------------
  void SetPcLoc(const CSrcLoc& loc);
  void ClearPC();
  CSrcLoc GetPcLoc() const { return pcLoc; }
  QPoint GetPcTextPos() const;
  void HighlightPcLine();
  void HighlightCallSites();
  void HighlightLine(const CSrcLoc& loc, const QColor& color);
  void HighlightAddr(U64 addr, const QColor& color);
  void ClearHighlights(const QColor& color);
  void ClearHighlights();
  void ExpandPcLine();
  void ScrollToPc(bool centre);
  void EnsurePcVisible(bool centre);
  void EnsureTextLineVisible(int row, bool centre);
  void EnsureTextColVisible(int column);
  void ShowProgramEntryPoint();
  void StepIntoAsync();
  void StepOverAsync();
  void StepOutAsync();
  bool IsTargetRunning() const;
  int GetViewRows() const;

 public slots:
  // ---- Side bar, expansion, code profile ------------------------------------------
  U32 GetRowFlags(I32 row);
  void UpdateSidebarRowAddrs();
  void UpdateSidebarIcons();
  void UpdateSidebar();
  void UpdateCodeProfile();
  void PrepareExpandedInstructions();
  void CollapseAll() override;
  void CollapseAll(bool announce);
  QMenu* CreateLineNumberMenu(QObject* receiver, QWidget* parent);

 public slots:
  // ---- Locations, cursor, history -------------------------------------------------
  void SelectSrcLoc(const CSrcLoc& loc, int length, bool giveFocus, bool addNavigationPoint);
  void SelectSrcLoc(const CSrcLoc& loc, int length, bool giveFocus) { SelectSrcLoc(loc, length, giveFocus, false); }
  void SelectSrcLoc(const CSrcLoc& loc, int length) { SelectSrcLoc(loc, length, true, false); }
  void SelectSrcLoc(const CSrcLoc& loc) { SelectSrcLoc(loc, 0, true, false); }
  void SelectPcLine();
  void ViewPC();
  void SetFocus();
  void SetCursorTextPos(QPoint pos);
  void SelectNextObsvPoint();
  void SelectPrevObsvPoint();
  bool ResolveSrcLineColumn(CSrcLoc& loc, const QString& text);
  void AddNavigationPoint(QPoint textPos);
  void RemoveCursor();
  QString GetCursorInfoStr(CURSOR_INFO cursor) const;
  QPoint GetCursorTextPos() const;
  CSourceEditor* GetTextEditor() const { return textEditor; }
  CSideBar* GetSideBar() const { return sideBar; }
  void ClearSidebar();

 public slots:
  // ---- CWindow --------------------------------------------------------------------
  void Clear() override;
  void ExpandAll() override;
  void Repaint() override;
  void Update(U64 pc, U8 pcStatus) override;
  QString GetName() const override { return QStringLiteral("Source"); }
  bool IsVisible() const override;
  QString GetStatusText() const override;
  void OnGuiInitComplete() override;
  void SetActive(bool active) override;
  void SelectAll() override;
  void UnselectAll() override;
  void CancelOperation() override { UnselectAll(); }
  bool IsEscapeKeyOpActive() const override;
  bool IsEmpty() const override { return documents.isEmpty(); }
  QString GetSelectedText() const override;
  void OnSizeChanged(int width, int height) override;
  void OnProgramFileOpened(QString path) override;
  // What the documents show of the program's code (statement lines and
  // their marks, address ranges, instruction rows, highlights, the code
  // profile) follows the new instruction information; no document is read
  // again, and texts, edits, undo history, views and tabs stay.
  void OnInstCacheUpdated() override;
  void OnCallFrameEvaluated(int frame, U32 count, U64* values, U8* states) override;
  void OnBacktraceSelectionChanged(I64 index) override;
  void SetPreference(int id, I64 value) override;
  void SetFont(int fontId, QFont& font) override;

  void OnDeviceDisconnectDone() override;
  void OnDeviceResumeDone(RESUME_MODES mode) override;
  void OnDeviceHaltDone(U64 pc, HALT_REASONS reason) override;
  void OnDeviceBPStateChanged() override { UpdateSidebar(); }
  void OnDeviceTPStateChanged() override { UpdateSidebar(); }

 public slots:
  // ---- Menus, actions, export, user file (sourcemenus.cpp, sourceactions.cpp,
  //      sourceexport.cpp, sourceuserfile.cpp) ---------------------------------------
  void ShowContextMenu(QPoint point) override;
  void OnContextMenuRequested(QPoint point) override;
  void OnTabBarContextMenuRequested(QPoint point);
  void OnSideBarContextMenuRequested(QPoint point);
  void OnHeaderBarContextMenuRequested(QPoint point);
  QString GetHeaderFilePath() const;
  QString GetImplFilePath() const;
  QStringList GetDocTextLines(const QString& path, bool withInstructionTexts) const;
  QList<I32> GetDocSrcLineNumbers(U32 fileNo, U32 rowCount) const;
  void UpdateActions() override;
  void UpdateRunActions();
  void UpdateExpansionActions();
  void UpdateSymbolActions();
  void UpdateFileActions(bool withHeaderImpl);
  CSrcLoc GetCursorSrcLoc() const;
  QString GetExpressionAtCursor() const;
  QString GetWordUnderCursor() const override;
  QString GetFileNameUnderCursor() const;
  bool Export(QString path, QString& error) override;
  bool Export(const QString& docPath, const QString& exportPath, QString& error);
  QStringList GetOpenDocumentLines() const;
  QList<int> GetUserSettings() const override;
  QString GetUserConfigStr(const CUserFile& file) const override;
  void ConfigureUser(const CUserFile& file) override;
  // Connects the actions whose handlers are above (called at construction).
  void ConnectEditorCommands();

 public slots:
  // ---- Mouse, header bar, view settings and tool tips (sourcemouse.cpp,
  //      sourceheaderbar.cpp, sourcetips.cpp) -----------------------------------------
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Connects the mouse, header-bar and tool-tip slots (called at construction).
  void ConnectMouseAndHeaderBar();
  QDrag* CreateTextDrag(const QString& text);
  static QList<ELF_SYM_HANDLE> GetFileScopes(const QList<ELF_SYM_HANDLE>& functions);
  static void FillSymbolComboBox(QComboBox* box, const QList<ELF_SYM_HANDLE>& handles, bool keepDuplicates);
  // The tool tip for a resting mouse at a point of the editor over a row.
  void ShowToolTipAt(const QString& selection, QPoint point, I32 row);
  void ShowCodeWarningToolTip(I32 row);
  void ShowSelectionToolTip(const QString& selection, QPoint point, bool sourceRow);
  void ShowExpressionToolTip(const QString& text, QPoint point, bool sourceRow, bool hideOutOfScope);
  void ShowInstructionToolTip(QPoint point);
  // The x where the expansion-indicator column starts (the gutter width).
  int GetIndicatorColumnX() const;
  // The font-size popup, one for the program, created on first use.
  static CFontSizeWidget* FontSizePopup();

 signals:
  void ResetExecCounters();
  void DocumentOpened(QString path);
  void DocumentClosed(QString path);
  void DocumentSaved(QString path);
  void ActiveDocumentChanged(QString path);
  void DocumentStateChanged(U32 fileNo, bool modified);

 public slots:
  void SetShowSrcDocModifiedNotifications(bool on) { showSrcDocModifiedNotifications = on; }
  void SetAutoExpandPcLine(bool on) { autoExpandPcLine = on; }
  void OnTabIndexChanged(int index);
  void OnTabCloseRequested(int index);
  void OnTabMoved();
  void OnTabBarArrowButtonPressed();
  void OnTabBarClicked(QPoint pos, int button);
  void OnActionShowNextDocumentTriggered();
  void OnActionShowPrevDocumentTriggered();
  void OnDocumentStateChanged(U32 fileNo, bool unsaved);
  void OnDocumentEdited(const EDIT_EVENT& edit);
  void OnProjectFileSaved(const QString& path);
  void OnActionRunToCursorTriggered();
  void OnActionSetNextStmntTriggered();
  void OnActionSetNextPCTriggered();
  void OnActionShowPCTriggered();
  void OnVerticalScrollbarValueChanged(int) { UpdateSidebar(); }
  void OnVerticalScrollbarRangeChanged() { UpdateSidebar(); }
  void OnDocLineExpansionStateToggled(int);
  void OnLineExpansionStateToggled(int line);
  void OnLineExpansionRequested();
  void OnActionExpandLineTriggered();
  void OnActionCollapseLineTriggered();
  void OnActionExpandAllLinesTriggered();
  void OnActionCollapseAllLinesTriggered() { CollapseAll(true); }
  void OnSidebarClicked(int viewRow, int button);
  void OnActionShowCodeProfileTriggered();
  void OnActionShowInstEncodingsTriggered();
  void OnActionLineNumberFreqTriggered(QAction* action);
  void OnActionShowNextObsvPointTriggered() { SelectNextObsvPoint(); }
  void OnActionShowPrevObsvPointTriggered() { SelectPrevObsvPoint(); }
  void OnActionCutTriggered();
  void OnActionPasteTriggered();
  void OnCursorPositionChanged();
  void OnTextSelectionChanged();
  void OnActionFindNextTriggered();
  void OnActionFindPrevTriggered();
  void OnActionFindNextUnderCursorTriggered();
  void OnActionBreakOnChangeTriggered();
  void OnActionOpenIncludeFileTriggered();
  void OnActionGotoLineTriggered();
  void OnActionGotoHeaderFileTriggered();

  // Mouse, header bar, view settings and tool tips.
  void OnMouseButtonClicked(QObject* watched, QMouseEvent* event);
  void OnMouseButtonReleased(QObject* watched, QMouseEvent* event);
  void OnMouseButtonDoubleClicked(QObject* watched, QMouseEvent* event);
  void OnMouseMoved(QMouseEvent* event);
  bool OnMouseWheelScrolled(QObject* watched, QWheelEvent* event);
  void OnEditorClicked(QPoint pos, int);
  void OnEditorDoubleClicked(QPoint pos, int);
  void OnFontSizeChanged(int size);
  void OnHeaderBarUpdateTimerTimeout();
  void SetHeaderBarLocked(bool locked);
  void AdjustHeaderBarLeftMargin();
  void SetHeaderBarVisible(bool visible);
  void OnActionLockHeaderBarTriggered();
  void OnComboBoxScopeIndexChanged();
  void OnComboBoxSymbolsIndexChanged();
  void InitHeaderBar(U32 fileNo);
  // The documents as the session's document list shows them.
  void PublishDocuments();
  void SetHeaderBarSelection(ELF_SYM_HANDLE handle);
  void OnFocusChanged(bool focused) override;
  void SelectText(QPoint pos, int length, bool centre);
  void SelectText(QPoint pos, int length) { SelectText(pos, length, false); }
  void SelectTextIn(U32 fileNo, QPoint pos, int length);
  QPoint GetTextPosAt(QPoint point) const;
  QPoint GetWindowPos(QPoint textPos) const;
  QPoint GetContextMenuPos(QContextMenuEvent* event) const override;
  void SetColor(int colorId, QColor& color) override;
  void OnFontChanged();
  void OnHorizontalScrollbarActionTriggered(int) {}
  void OnVerticalScrollbarActionTriggered(int) {}
  void ShowTooltipDelayed(QPoint);
  void HideTooltipWhenCursorOutsideEditor();
  void OnTooltipDelayTimerTimeout();

 private:
  void SetupForm();
  void InitWidgets();
  void InitTabBar();
  void ConnectSignals();
  void RestoreCursor(QPoint pos);
  I32 RowOfInterest() const;
  QHash<QString, QString> docTextCache;  // texts handed to the program information
};
