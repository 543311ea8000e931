// bpwindow.h: CBreakpointWindow, the debug window "Break & Tracepoints": the
// tree of code breakpoints, data breakpoints and tracepoints above the
// vector-catch table. It shows the session's breakpoint store and follows
// its signals; its operations, hit decisions, extra actions and user-file
// lines are the store's (state/bpedit.h, state/bpuserfile.h) under the
// names the other windows call.
// Thread rule: GUI thread only.
#pragma once

#include <QVariant>

#include "ui/framework/modelview.h"
#include "ui/windows/breakpoints/bpmodel.h"
#include "state/bpedit.h"
#include "state/bpops.h"
#include "state/bpuserfile.h"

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
  QAction* Actions[BP_ACTION_COUNT] = {};  // by BP_ACTIONS

  // ---- Operations (the store's) -------------------------------------------------------
  int SetBreakpointOnSrcLoc(const CSrcLoc& loc, BP_STATES state, BP_TYPES type) {
    return BP_SetBreakpointOnSrcLoc(loc, state, type);
  }
  int ClearBreakpointOnSrcLoc(const CSrcLoc& loc) { return BP_ClearBreakpointOnSrcLoc(loc); }
  int ClearAllBreakpoints() { return BP_ClearAllBreakpoints(); }
  int EnableAllBreakpoints() { return BP_EnableAllBreakpoints(); }
  int DisableAllBreakpoints() { return BP_DisableAllBreakpoints(); }
  int SetAllBreakpointsType(BP_TYPES type) { return BP_SetAllBreakpointsType(type); }
  int ResendAllBreakpoints() { return BP_ResendAllBreakpoints(); }
  void UpdateBreakpoint(const CBreakpoint& bp) { BP_UpdateBreakpoint(bp); }
  int EnableAllWatchpoints() { return BP_EnableAllWatchpoints(); }
  int DisableAllWatchpoints() { return BP_DisableAllWatchpoints(); }
  int ResendAllWatchpoints() { return BP_ResendAllWatchpoints(); }
  int EnableAllTracepoints() { return BP_EnableAllTracepoints(); }
  int DisableAllTracepoints() { return BP_DisableAllTracepoints(); }
  int ResendAllTracepoints() { return BP_ResendAllTracepoints(); }
  int ResendVectorCatch() { return BP_ResendVectorCatch(); }
  void ResendAll() { BP_ResendAll(); }

  // ---- Refresh, hits and extra actions ---------------------------------------------------
  // The store's refresh with its reports; the window follows its signals.
  void Refresh() { CBreakpointState::Instance()->Update(); }
  void ExecuteExtraActions(U64 address) { BP_ExecuteExtraActions(address); }
  bool DecideHit(U64 address) { return BP_DecideHit(address); }

  // ---- Queries -------------------------------------------------------------------------
  CBreakpoint GetBreakpointAtSrcLoc(const CSrcLoc& loc) const {
    return CBreakpointState::Instance()->GetSrcLocBreakpoint(loc);
  }
  CBreakpoint GetAddrBreakpointInLine(const CSrcLoc& loc) const { return BP_GetAddrBreakpointInLine(loc); }
  CBreakpoint GetBreakpointAtAddr(U64 address) const { return CBreakpointState::Instance()->GetAddrBreakpoint(address); }
  QVariant GetBreakpointIconAtSrcLoc(const CSrcLoc& loc) const;
  QVariant GetBreakpointIconAtAddr(U64 address, bool viaSrcLine) const;
  bool HasBreakpointAtSrcLoc(const CSrcLoc& loc, BP_STATES state, BP_TYPES type) const {
    return BP_HasBreakpointAtSrcLoc(loc, state, type);
  }
  bool HasBreakpointAtAddr(U64 address, BP_STATES state, BP_TYPES type) const {
    return BP_HasBreakpointAtAddr(address, state, type);
  }
  QWatchpoints GetWatchpointsAtAddr(U64 address) const { return BP_GetWatchpointsAtAddr(address); }
  TP GetTracepointAtAddr(U64 address) const { return BP_GetTracepointAtAddr(address); }
  bool HasBreakpoints() const { return !CBreakpointState::Instance()->GetBreakpoints().isEmpty(); }
  bool HasWatchpoints() const { return !CBreakpointState::Instance()->Watchpoints().isEmpty(); }
  bool HasTracepoints() const { return !CBreakpointState::Instance()->Tracepoints().isEmpty(); }

  // ---- User file (the store's) ---------------------------------------------------------
  QStringList GetBreakpointLines() const { return BP_GetBreakpointLines(); }
  void RestoreBreakpointLine(const QString& text) { BP_RestoreBreakpointLine(text); }
  CBreakpoint MergeWithExisting(const CBreakpoint& r) const { return BP_MergeWithExisting(r); }
  // Everything set again after a rebuild; the view keeps its place.
  void ReapplyAll();
  void ReapplyBreakpoints(const QList<CBreakpoint>& list) { BP_ReapplyBreakpoints(list); }
  void ReapplySrcLocBreakpoint(CBreakpoint r) { BP_ReapplySrcLocBreakpoint(r); }
  void ReapplyAddrBreakpoint(CBreakpoint r) { BP_ReapplyAddrBreakpoint(r); }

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

  // ---- Device events (the store follows the lists; the window its view) ----------------
  void OnDeviceConnectDone(CONNECT_MODES mode) override;
  void OnDeviceDisconnectDone() override;
  void OnDeviceHaltDone(U64 pc, HALT_REASONS reason) override;
  void OnDeviceResetDone(U64 pc, RESET_MODES mode) override;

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
  void _CreateActions();
  void _OnStoreAboutToChange();
  void _OnStoreChanged();
  void _Rule(int index, bool shown, bool enabled);
  void _RunWatchpointDialog(int mode);

  QSplitter* m_splitter = nullptr;
  CTreeView* m_bpView = nullptr;
  CTreeView* m_vcView = nullptr;
};
