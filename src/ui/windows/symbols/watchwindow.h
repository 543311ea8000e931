// watchwindow.h: CWatchWindow ("Watched Data N"), the expressions the user
// watches, one row each, evaluated again after every halt and step and for
// every frame selected in the call stack; rows are added, edited, moved,
// dragged and dropped, and kept with their per-row values in the project's
// user file. A window of the main window ("Watched Data N") shows the
// session's list of its name (src/state/watchlists.h): it takes the list
// when made and publishes its rows whenever they change. GUI thread only.
#pragma once

#include <QHash>
#include <QStringList>
#include <QTimer>

#include "expr/expression.h"
#include "state/watchlists.h"
#include "ui/windows/symbols/symwindow.h"

class CUserFile;
class CWatchDataModel;
class QToolBar;

// One watched-expression line read back from the user file.
typedef STATE_WATCH_ROW USER_EXPRESSION;

class CWatchWindow : public CSymbolsWindow {
  Q_OBJECT
 public:
  CWatchWindow(QWidget* dock, Qt::WindowFlags flags = Qt::WindowFlags());
  ~CWatchWindow() override;

  CWatchDataModel* GetWatchModel() const { return watchModel; }
  void InsertExpression(CExpression expr, int row);
  CSymbol EvaluateExpression(CExpression& expr, int row);
  QList<CSymbol> EvaluateItems(const QList<QModelIndex>& indexes);
  int RemoveExpression(const QString& text);
  int RemoveRow(const QModelIndex& index);
  void SetItemRefreshRate(const QModelIndex& index, int rate);
  // The rate a row is given for a requested frequency: 0, 1, 2 or 5 Hz.
  static int QuantizeRefreshRate(int rate);
  static int Count();
  // Milliseconds since the epoch for the live update's due times; tests
  // replace it.
  static qint64 (*ClockHook)();

  // The live update while the target runs.
  void UpdateLiveUpdateTimer();
  // The target may be read while it runs: background access, a session
  // whose start-up has completed, the target running.
  bool IsLiveUpdatePossible() const;
  QList<QModelIndex> GetDueLiveItems();
  bool HasVisibleLiveItem() const;
  // Makes the window decide again, 100 ms later, whether to poll.
  void KickLiveUpdate();
  void AddRefreshRateMenu(QMenu* menu, const QModelIndex& index);
  void AddMemZoneMenu(QMenu* menu, const QModelIndex& index);
  void UpdateRefreshColumn();
  void UpdateBackgroundAccess();
  // This window's watched-expression lines of a user file (at most max).
  int ParseUserFileExpressions(const CUserFile& file, int max, QList<USER_EXPRESSION>* out) const;
  // One watched-expression line per expression row.
  QStringList GetUserConfigLines() const;
  // The expression rows with their formats, rates and zones, in order.
  QList<STATE_WATCH_ROW> GetRows() const;

  // Overrides of the window framework.
  void AddItem(const QString& text) override;
  void InsertItem(const QString& text, I32 row) override;
  void EditItem(const QModelIndex& index, const QString& text) override;
  void RemoveItem(const QString& text) override;
  QDrag* CreateItemDrag(const QModelIndex& index) override;
  QList<QAction*> GetWindowActions() override;
  bool IsEmpty() const override;
  bool IsMatched(QString name) const override;
  bool IsEscapeKeyOpActive() const override;
  QString GetClearAllPostfix() const override;
  QString GetEmptyWindowText(DEBUG_STATES state) const override;
  void ConfigureUser(const CUserFile& file) override;
  int GetUserSettingValue(int id, bool stored) const override;
  QString GetUserConfigStr(const CUserFile& file) const override;
  bool SetUserSetting(QString name, QString value) override;
  bool IsBackgrMemAccRequired() const override;
  void OnDeviceConnectDone(CONNECT_MODES mode) override;
  void OnDeviceAboutToDisconnect() override;
  void OnDeviceDisconnectDone() override;
  void OnDeviceResumeDone(RESUME_MODES mode) override;
  void OnDeviceConfigParamChanged(int id, int value) override;
  void OnStartupComplete(U64 addr) override;

  QAction* actionWatchMoveUp;
  QAction* actionWatchMoveDown;
  QMenu* fixedContextMenu;       // a menu given by an embedding dialog; owned
  ELF_SYM_HANDLE lastFrameFunc;  // function of the frame of the last full update
  QToolBar* toolBar;             // built once, hidden until asked for
  QTimer liveUpdateTimer;        // 100 ms: a kick; 50 ms periodic: polling
  QHash<U32, qint64> lastRefresh;  // item id -> time of its last live refresh

 public slots:
  void OnActionAddTriggered() override;
  void OnActionMoveDownTriggered();
  void OnActionMoveUpTriggered();
  void BackupState() override;
  void RestoreState(VIEW_STATE_ELEM_FLAGS flags) override;
  void CancelOperation() override;
  void SetName(QString name) override;
  void Clear() override;
  void OnCallFrameEvaluated(int frame, U32 count, U64* values, U8* states) override;
  void OnDragEnter(QDragEnterEvent* event) override;
  void OnDragMove(QDragMoveEvent* event) override;
  void OnDragDrop(QDropEvent* event) override;
  void OnFlagChanged(WINDOW_FLAGS flags, bool set) override;
  void OnContextMenuRequested(QPoint point) override;
  void OnContentChanged() override;
  void OnUpdateTimerTimeout() override;
  void OnItemExpanded(const QModelIndex& index) override;
  void OnItemCollapsed(const QModelIndex& index) override;
  void OnLiveUpdateTimerTimeout();
  void OnRefreshRateMenuActionTriggered(QAction* action);
  void OnMemZoneMenuActionTriggered(QAction* action);

 private:
  void SetupWindow();
  void SetupToolBar();
  void MoveCurrent(int delta);
  // The view's current index mapped to the model, column 0.
  QModelIndex CurrentModelIndex() const;

  // Takes the session's list of the window's name; from then on the
  // window owns it and publishes its rows.
  void AdoptRows();
  void PublishRows();

  CWatchDataModel* watchModel;  // the window's model (owned by the base)
  QString listName;             // the session list the window owns; empty: none
};
