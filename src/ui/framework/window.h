// window.h: CWindow, the base of every debug window and of the main window:
// a QMainWindow page held by a CDockWindow, with its flag word, states,
// display format, standard actions, empty-window overlay, user-file line
// and reaction to the target's events. GUI thread only.
#pragma once

#include <QMainWindow>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "device/devlistener.h"
#include "elf/parser/elf_api.h"
#include "foundation/types.h"
#include "foundation/uitypes.h"
#include "proginfo/srcloc.h"

class CDockWindow;
class CUserFile;
class QAction;
class QActionGroup;
class QContextMenuEvent;
class QDragEnterEvent;
class QDragLeaveEvent;
class QDragMoveEvent;
class QDropEvent;
class QFrame;
class QGestureEvent;
class QLabel;
class QMenu;
class QPinchGesture;
class QPushButton;
class QTimer;

// Ids of the user settings that the base writes and reads.
enum WINDOW_USER_SETTINGS {
  WUS_OPEN_WINDOW = 0,
  WUS_DOCK_AREA = 1,
  WUS_X = 2,
  WUS_Y = 3,
  WUS_W = 4,
  WUS_H = 5,
  WUS_TAB_POS = 6,
  WUS_TOP_OF_STACK = 7,
  WUS_FILTER_BAR_SHOWN = 8,
  WUS_TOTAL_VALUE_BAR_SHOWN = 9,
  WUS_DISPLAY_FORMAT = 14,
  WUS_TOOL_BAR_SHOWN = 18,
  WUS_COUNT = 100  // ids 0-99 can be stored
};

class CWindow : public QMainWindow, public CDeviceEventListener {
  Q_OBJECT
 public:
  CWindow(QWidget* parent, const QString& name, Qt::WindowFlags flags = Qt::WindowFlags());
  ~CWindow() override;

  static CWindow* FindChildWindow(QWidget* widget);
  static CDockWindow* FindDockWindow(QWidget* widget);
  static CWindow* FindParentWindow(QWidget* widget);
  static int ParseDockArea(const QString& text);
  static bool IsPCCurrent(U64 pc);
  // The instruction alignment that program counters are compared at.
  static U32 InstAlignment();
  // Names under which older user files and scripts refer to windows.
  static const QList<QPair<QString, QString>>& AliasTable();
  // The window name an older name stands for (AliasTable), else the name.
  static QString CurrentName(const QString& name);

  bool Connect(QObject* sender, const char* signal, QObject* receiver, const char* method);
  void AddSeparatorIfNotEmpty(QMenu* menu, const QString& title);
  void AddDisplayAllAsMenu(QMenu* menu);
  QString GetDefaultExportPath() const;
  // Splits a user-file line into its pairs and applies each; the number of
  // pairs taken.
  int SetUserSettings(const QString& line);

  bool eventFilter(QObject* watched, QEvent* event) override;
  QSize sizeHint() const override;

  // The window form.
  QAction* actionWinSetDisplayFormatAuto;
  QAction* actionWinSetDisplayFormatBinary;
  QAction* actionWinSetDisplayFormatDec;
  QAction* actionWinSetDisplayFormatHex;
  QAction* actionWinSetDisplayFormatChar;
  QAction* actionWinClear;
  QAction* actionWinAdd;
  QAction* actionWinShowToolbar;
  QAction* actionWinExport;
  QActionGroup* displayFormatGroup;
  QFrame* buttonFrame;        // the empty-window overlay
  QFrame* frameOuter;
  QFrame* frameLabel;         // bordered text box
  QLabel* labelEmptyWindow;
  QFrame* buttonFrameInner;   // button row
  QPushButton* buttonEmptyWindow;

  bool enabled;               // SetEnabled, IsEnabled
  bool active;                // SetActive, IsActive
  bool focused;               // kept by focus tracking
  int displayFormat;          // a DISPLAY_FORMAT_ value
  int updatePolicy;           // 0 update while visible, 1 while open, else always
  int userSettingValues[WUS_COUNT];  // stored user settings
  QString windowTitle;        // GetWindowTitle
  QString programFile;        // path of the last program file opened
  WINDOW_FLAGS flags;         // WF_ bits
  QTimer* deactivateTimer;    // 500 ms after a resume
  CDockWindow* dock;          // the holding dock when it was the parent
  QWidget* toolBar;           // set by a derived window that has one

 signals:
  void ActionTriggered(QAction* action);
  void ActionPerformed(QAction* action);
  void ActivationChanged(bool active);
  void BacktraceSelected(I64 frame);
  void BacktraceSelectionChanged(I64 frame);
  void ContentChanged();
  void DisplayFormatChanged(int format);
  void FuncSelected(ELF_SYM_HANDLE func);
  void FocusChanged(bool focused);
  void FlagChanged(WINDOW_FLAGS flags, bool set);
  void FloatingStateChanged(bool floating);
  void InstSelected(U64 addr);
  void SrcLocSelected(CSrcLoc loc, int flags);
  void SrcLocSelected(CSrcLoc loc);
  void SymbolSelected(U64 addr);
  void StatusTextChanged();
  void SizeChanged(int width, int height);
  void StateChanged(bool enabled);
  void TimeReferencesChanged();
  void TimeSelected(I64 time);
  void VisibilityChanged(bool visible);
  void FileExported(QString path);

 public slots:
  CDockWindow* GetDock() const;

  virtual void ApplyEditFocus();
  virtual void BackupState();
  virtual void Clear();
  virtual void ClearStateBackup();
  virtual void CancelOperation();
  virtual void CollapseAll();
  virtual bool Export(QString path, QString& error);
  virtual void ExportDialog();
  virtual void ExpandAll();
  virtual void Init();
  virtual I64 PerformAction(int action, QVariant a1 = QVariant(), QVariant a2 = QVariant(),
                            QVariant a3 = QVariant(), QVariant a4 = QVariant());
  virtual void Repaint();
  virtual void RestoreState(VIEW_STATE_ELEM_FLAGS flags);
  void RestoreState() { RestoreState(VSE_ALL); }
  virtual void SelectAll();
  virtual void SetRefreshRate(int rate);
  virtual void SetDisplayFormat(int format);
  virtual void SetFont(int fontId, QFont& font);
  virtual void SetColor(int colorId, QColor& color);
  virtual void SetPreference(int id, I64 value);
  virtual void SetWindowTitle(QString title);
  virtual void ShowContextMenu(QPoint point);
  virtual void SetSrcLanguage(ELF_SRC_LANG language);
  virtual void SetEnabled(bool enabled);
  virtual void SetActive(bool active);
  virtual void ScrollToTop();
  virtual void ScrollToBottom();
  virtual void ScrollToLeft();
  virtual void ScrollToRight();
  virtual void ScrollBy(int dx, int dy);
  virtual void SetName(QString name);
  virtual void SetFlag(WINDOW_FLAGS flags, bool set);
  virtual bool TestFlag(WINDOW_FLAGS flags) const;
  virtual void UnselectAll();
  virtual void Update(U64 pc, U8 pcStatus);
  virtual void OnPopupClosed(int id);
  virtual int GetRefreshRate() const;
  virtual U8 GetDisplayFormat() const;
  virtual QStringList GetAliasNames() const;
  virtual QString GetName() const;
  virtual QString GetDisplayName() const;
  virtual QString GetWindowTitle() const;
  virtual QString GetClearAllPostfix() const;
  virtual QString GetSelectedText() const;
  virtual QString GetWordUnderCursor() const;
  virtual QString GetEmptyWindowText(DEBUG_STATES state) const;
  virtual QString GetEmptyWindowButtonText(DEBUG_STATES state) const;
  // Where a context menu opens, in this window's coordinates; the event's
  // place is in them too.
  virtual QPoint GetContextMenuPos(QContextMenuEvent* event) const;
  virtual QString GetStatusText() const;
  virtual WINDOW_FLAGS GetFlags() const;
  virtual bool HasFocus() const;
  virtual bool IsMatched(QString name) const;
  virtual bool IsContentsModifiable() const;
  virtual bool IsEnabled() const;
  virtual bool IsEmpty() const;
  virtual bool IsOpen() const;
  virtual bool IsVisible() const;
  virtual bool IsObscured() const;
  virtual bool IsFloating() const;
  virtual bool IsActive() const;
  virtual bool IsUpdating() const;
  virtual bool IsEscapeKeyOpActive() const;
  virtual bool IsBackgrMemAccRequired() const;

  // The window's line in the project user file.
  virtual void ConfigureUser(const CUserFile& file);
  virtual QList<int> GetUserSettings() const;
  virtual int GetUserSetting(QString name) const;
  virtual QString GetUserSettingName(int id) const;
  virtual QString GetUserSettingValueStr(int id) const;
  virtual int GetUserSettingValue(int id, bool stored) const;
  virtual int GetUserConfigLineNo(const CUserFile& file) const;
  virtual QString GetUserConfigStr(const CUserFile& file) const;
  virtual bool IsUserSettingSaveDisabled(int id) const;
  virtual int ParseUserSettingValueStr(int id, QString text) const;
  virtual void ResetUserConfig();
  virtual bool SetUserSetting(QString name, QString value);

  virtual void OnCallFrameEvaluated(int frame, U32 count, U64* values, U8* states);
  virtual void OnCallStackUnwinded();
  virtual void OnSysVarChanged(int id, I64 value);
  virtual void OnPluginLoaded(QString name, PLUGIN_TYPES type);
  virtual void OnPluginUnloaded(QString name, PLUGIN_TYPES type);
  virtual void OnPluginReconfigured(QString name, PLUGIN_TYPES type);
  virtual void OnDebugSnapshotLoaded();
  virtual void OnProgramFileOpened(QString path);
  virtual void OnProgramFileAboutToDownload(QString path);
  virtual void OnProgramFileDownloaded(QString path);
  virtual void OnProjectFileOpened(QString path);
  virtual void OnProjectFileClosed(QString path);
  virtual void OnProjectFileAboutToOpen(QString path);
  virtual void OnTimeReferencesChanged();
  virtual void OnInstCacheUpdated();
  virtual void OnRunToSymbolDone(U64 addr);
  virtual void OnStartupComplete(U64 addr);
  virtual bool OnPaint(QWidget* widget);
  virtual void OnFocusChanged(bool focused);
  virtual void OnFocusChanged(QWidget* old, QWidget* now);
  virtual void OnDragEnter(QDragEnterEvent* event);
  virtual void OnDragLeave(QDragLeaveEvent* event);
  virtual void OnDragMove(QDragMoveEvent* event);
  virtual void OnDragDrop(QDropEvent* event);
  virtual void OnDisplayFormatChanged(int format);
  virtual void OnSizeChanged(int width, int height);
  virtual void OnFlagChanged(WINDOW_FLAGS flags, bool set);
  virtual void OnStateChanged(bool enabled);
  virtual void OnStatusChanged();
  virtual void OnGestureEvent(QGestureEvent* event);
  virtual void OnPinchGestureEvent(QPinchGesture* gesture);
  virtual void OnFloatingStateChanged(bool floating);
  virtual void OnVisibilityChanged(bool visible);
  virtual void OnActivationChanged(bool active);
  virtual void OnContextMenuRequested(QPoint point);
  virtual void OnGuiInitComplete();
  virtual void OnEmptyWindowButtonClicked();
  virtual void OnContentChanged();
  virtual void OnActionAddTriggered();
  virtual void OnActionClearTriggered();
  virtual void OnActionTriggered();
  virtual void OnActionPerformed();
  virtual void OnActionSetDispFormTriggered();
  virtual void OnActionShowToolbarTriggered();
  virtual void OnActionExportTriggered();
  virtual void OnDeactivateTimerTimeout();
  virtual void OnWindowOpened(CWindow* window);
  virtual void OnWindowClosed(CWindow* window);
  virtual void OnBacktraceSelected(I64 frame);
  virtual void OnBacktraceSelectionChanged(I64 frame);
  virtual void OnTimeSelected(I64 time);
  virtual void OnSrcLocSelected(CSrcLoc loc, int flags);
  void OnSrcLocSelected(CSrcLoc loc) { OnSrcLocSelected(loc, 0); }
  virtual void OnFuncSelected(ELF_SYM_HANDLE func);
  virtual void OnSymbolSelected(U64 addr);
  virtual void OnInstSelected(U64 addr);
  virtual void UpdateEmptyWindowText();
  virtual void UpdateActions();

 public:
  // Target events (the listener interface).
  void OnDeviceConnectDone(CONNECT_MODES mode) override;
  void OnDeviceDisconnectDone() override;
  void OnDeviceResumeDone(RESUME_MODES mode) override;
  void OnDeviceHaltDone(U64 pc, HALT_REASONS reason) override;
  void OnDeviceResetDone(U64 pc, RESET_MODES mode) override;
  void OnDeviceStepped(U64 pc) override;
  void OnDeviceSetBPDone(U64 addr) override;
  void OnDeviceSetBPFailed(U64 addr) override;
  void OnDeviceClearBPDone(U64 addr) override;
  void OnDeviceClearBPFailed(U64 addr) override;
  void OnDeviceSetExecStateDone(U64 pc, U8 pcStatus, U64 sp, U8 spStatus) override;
  void OnDeviceWPStateChanged() override;
  void OnDeviceBPStateChanged() override;
  void OnDeviceTPStateChanged() override;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void BuildForm();
  void HaltUpdate(U64 pc, U8 pcStatus, bool debugMessage);
  bool ShowsDeviceState() const;
  void RepaintForDeviceState();
  DEBUG_STATES CurrentDebugState() const;
  QString OldLineValue(const CUserFile& file, int line, const QString& name) const;
};
