// bpwindow.h: CBreakpointWindow, the debug window "Break & Tracepoints": the
// tree of code breakpoints, data breakpoints and tracepoints above the
// vector-catch table; the operations through which every breakpoint change
// reaches the device; the device events that keep the store in step; the
// conditional hits and extra actions; the breakpoint lines of the user file.
// Thread rule: GUI thread only.
#pragma once

#include <QVariant>

#include "ui/framework/modelview.h"
#include "ui/windows/breakpoints/bpmodel.h"
#include "state/bpops.h"

class QSplitter;
class CTreeView;
class CFilterHeaderView;
class CUserFile;

enum { BP_USER_SETTING_VECTOR_CATCH = 29 };

// The window's thirty actions, bound to commands 375 to 404 in this order.
enum BP_ACTIONS {
  BP_ACT_SET = 0,
  BP_ACT_CLEAR,
  BP_ACT_ENABLE,
  BP_ACT_DISABLE,
  BP_ACT_EDIT_DIALOG,
  BP_ACT_SET_DIALOG,
  BP_ACT_CLEAR_ALL_BP,
  BP_ACT_SET_WP,
  BP_ACT_CLEAR_WP,
  BP_ACT_ENABLE_WP,
  BP_ACT_DISABLE_WP,
  BP_ACT_EDIT_DIALOG_WP,
  BP_ACT_SET_DIALOG_WP,
  BP_ACT_CLEAR_ALL_WP,
  BP_ACT_SET_START_TP,
  BP_ACT_CLEAR_START_TP,
  BP_ACT_ENABLE_START_TP,
  BP_ACT_DISABLE_START_TP,
  BP_ACT_SET_STOP_TP,
  BP_ACT_CLEAR_STOP_TP,
  BP_ACT_ENABLE_STOP_TP,
  BP_ACT_DISABLE_STOP_TP,
  BP_ACT_SET_DIALOG_TP,
  BP_ACT_CLEAR_ALL_TP,
  BP_ACT_ENABLE_ALL,
  BP_ACT_DISABLE_ALL,
  BP_ACT_SET_VC,
  BP_ACT_CLEAR_VC,
  BP_ACT_CLEAR_ALL_VC,
  BP_ACT_TOGGLE_VIEW_VC,
  BP_ACTION_COUNT
};
enum { BP_FIRST_COMMAND = 375 };

// The source location exactly as last selected, before any move to code.
extern CSrcLoc LastSelectedSrcLoc;

class CBreakpointWindow : public CModelViewWindow {
  Q_OBJECT
 public:
  explicit CBreakpointWindow(QWidget* parent = nullptr);
  ~CBreakpointWindow() override;
  // The window, constructed on first use.
  static CBreakpointWindow* Instance();
  // The window when it exists, else null (never constructs it).
  static CBreakpointWindow* Existing();

  CBreakpointsDataModel* BreakpointsModel = nullptr;
  CVectorCatchDataModel* VectorCatchModel = nullptr;
  CBreakpoint CurrentBreakpoint;
  CWatchpoint CurrentWatchpoint;
  TP CurrentTracepoint;
  QString LastDialogInput;
  bool SelectionFromSelf = true;
  bool ResendAfterDownload = false;
  QAction* Actions[BP_ACTION_COUNT] = {};  // by BP_ACTIONS

  // ---- Operations ----------------------------------------------------------------------
  int SetBreakpointOnSrcLoc(const CSrcLoc& loc, BP_STATES state, BP_TYPES type);
  int ClearBreakpointOnSrcLoc(const CSrcLoc& loc);
  int ClearAllBreakpoints();
  int EnableAllBreakpoints();
  int DisableAllBreakpoints();
  int SetAllBreakpointsType(BP_TYPES type);
  int ResendAllBreakpoints();
  void UpdateBreakpoint(const CBreakpoint& bp);
  int EnableAllWatchpoints();
  int DisableAllWatchpoints();
  int ResendAllWatchpoints();
  int EnableAllTracepoints();
  int DisableAllTracepoints();
  int ResendAllTracepoints();
  int ResendVectorCatch();
  // Code breakpoints, data breakpoints, tracepoints and the vector catch.
  void ResendAll();

  // ---- Refresh, hits and extra actions ---------------------------------------------------
  void Refresh();
  void ExecuteExtraActions(U64 address);
  // The stop decision for a hit at an address (true: the target stops).
  bool DecideHit(U64 address);
  void ReportDataBreakpointErrors();

  // ---- Queries -------------------------------------------------------------------------
  CBreakpoint GetBreakpointAtSrcLoc(const CSrcLoc& loc) const;
  CBreakpoint GetAddrBreakpointInLine(const CSrcLoc& loc) const;
  CBreakpoint GetBreakpointAtAddr(U64 address) const;
  QVariant GetBreakpointIconAtSrcLoc(const CSrcLoc& loc) const;
  QVariant GetBreakpointIconAtAddr(U64 address, bool viaSrcLine) const;
  bool HasBreakpointAtSrcLoc(const CSrcLoc& loc, BP_STATES state, BP_TYPES type) const;
  bool HasBreakpointAtAddr(U64 address, BP_STATES state, BP_TYPES type) const;
  QWatchpoints GetWatchpointsAtAddr(U64 address) const;
  TP GetTracepointAtAddr(U64 address) const;
  bool HasBreakpoints() const;
  bool HasWatchpoints() const;
  bool HasTracepoints() const;

  // ---- User file -----------------------------------------------------------------------
  QStringList GetBreakpointLines() const;
  void RestoreBreakpointLine(const QString& text);
  CBreakpoint MergeWithExisting(const CBreakpoint& r) const;
  void ReapplyAll();
  void ReapplyBreakpoints(const QList<CBreakpoint>& list);
  void ReapplySrcLocBreakpoint(CBreakpoint r);
  void ReapplyAddrBreakpoint(CBreakpoint r);

  // ---- Selection -----------------------------------------------------------------------
  void SelectSrcLoc(const CSrcLoc& loc);
  void SelectAddr(U64 address);
  void SelectSymbol(const QString& text);
  void RefreshSelection();
  void ShiftBreakpointLines(const CSrcLoc& at, I32 delta);
  // The texts of the actions of commands 375 to 400 by SelectionFromSelf.
  void SetActionTexts();
  // The breakpoint input dialog's answer to a typed text: OK enabled, and
  // its text "Clear" for a breakpoint that is set (in any state but off).
  void OnInputDialogValueChanged(const QString& text);

  // ---- CWindow -------------------------------------------------------------------------
  void UpdateActions() override;
  QList<QAction*> GetWindowActions() override;
  void OnContextMenuRequested(QPoint point) override;
  void ShowContextMenu(QPoint point) override;
  void OnSrcLocSelected(CSrcLoc loc, int flags) override;
  void OnInstSelected(U64 address) override;
  void OnSymbolSelected(U64 id) override;
  void OnItemClicked(const QModelIndex& index) override;
  void OnItemActivated(const QModelIndex& index) override;
  void OnDragEnter(QDragEnterEvent* event) override;
  void OnDragDrop(QDropEvent* event) override;
  void OnFloatingStateChanged(bool floating) override;
  void OnPluginLoaded(QString name, PLUGIN_TYPES type) override;
  void Clear() override;
  QString GetEmptyWindowText(DEBUG_STATES state) const override;
  QString GetClearAllPostfix() const override;
  bool IsUpdating() const override;
  bool IsEmpty() const override;
  void SetPreference(int id, I64 value) override;
  QList<int> GetUserSettings() const override;
  int GetUserSetting(QString name) const override;
  QString GetUserSettingName(int id) const override;
  QString GetUserSettingValueStr(int id) const override;
  bool SetUserSetting(QString name, QString value) override;
  QString GetUserConfigStr(const CUserFile& file) const override;
  void ConfigureUser(const CUserFile& file) override;
  void OnProgramFileOpened(QString path) override;
  void OnProgramFileDownloaded(QString path) override;
  void OnSysVarChanged(int id, I64 value) override;

  // ---- Device events -------------------------------------------------------------------
  void OnDeviceJobProcessed(DEVICE_JOB* job) override;
  void OnDeviceConnectDone(CONNECT_MODES mode) override;
  void OnDeviceDisconnectDone() override;
  void OnDeviceHaltDone(U64 pc, HALT_REASONS reason) override;
  void OnDeviceResetDone(U64 pc, RESET_MODES mode) override;
  void OnDeviceEvalBPCondition(U64 address) override;
  void OnDeviceBPStateChanged() override;
  void OnDeviceWPStateChanged() override;
  void OnDeviceTPStateChanged() override;
  void OnDeviceWriteAccess(bool begin) override;

  CTreeView* BreakpointsView() const { return m_bpView; }
  CTreeView* VectorCatchView() const { return m_vcView; }
  QSplitter* Splitter() const { return m_splitter; }

  // The frames of the two views: filter bar, total-value bar and column header.
  CFilterHeaderView* filterHeaderBreakpoints = nullptr;
  QWidget* frameVectorCatch = nullptr;
  CFilterHeaderView* filterHeaderVectorCatch = nullptr;

 public slots:
  void OnActionSetTriggeredBP();
  void OnActionClearTriggeredBP();
  void OnActionEnableTriggeredBP();
  void OnActionDisableTriggeredBP();
  void OnActionEnableAllTriggeredBP();
  void OnActionDisableAllTriggeredBP();
  void OnActionEditDialogTriggeredBP();
  void OnActionClearAllTriggeredBP();
  void OnActionSetTriggeredWP();
  void OnActionClearTriggeredWP();
  void OnActionEnableTriggeredWP();
  void OnActionDisableTriggeredWP();
  void OnActionEditDialogTriggeredWP();
  void OnActionClearAllTriggeredWP();
  void OnActionSetStartTriggeredTP();
  void OnActionSetStopTriggeredTP();
  void OnActionClearTriggeredTP();
  void OnActionEnableTriggeredTP();
  void OnActionDisableTriggeredTP();
  void OnActionClearAllTriggeredTP();
  void OnActionSetTriggeredVC();
  void OnActionClearTriggeredVC();
  void OnActionClearAllTriggeredVC();
  void OnActionToggleViewTriggeredVC();
  void OnActionSetDialogTriggeredBP();
  void OnActionSetDialogTriggeredWP();
  void OnActionSetDialogTriggeredTP();
  void OnContextMenuVectorCatchRequested(const QPoint& point);
  void OnHeaderContextMenuVectorCatchRequested(const QPoint& point);

 private:
  void _PostUncounted(int type, U64 p0 = 0);
  void _CreateActions();
  void _Rule(int index, bool shown, bool enabled);
  void _RunWatchpointDialog(int mode);

  QSplitter* m_splitter = nullptr;
  CTreeView* m_bpView = nullptr;
  CTreeView* m_vcView = nullptr;
  QString m_lastProgramFile;  // the program file opened last, for reapplying
  bool m_restoreTimedOut = false;      // a restore's wait for the device timed out
  QList<CBreakpoint> m_restoreLater;   // lines posted after that, stored at the end
};

// Restores a data-breakpoint or tracepoint line of the user file.
void BP_RestoreWatchpointLine(const QString& text);
void BP_RestoreTracepointLine(const QString& text);
void BP_ReapplyWatchpoints(const QWatchpoints& list);
void BP_ReapplyTracepoints(const QTracepoints& list);
CWatchpoint BP_FirstWatchpoint(const QWatchpoints& list);
