// cpwindow.h: CCodeProfileWindow ("Code Profile"): the code profile tree with
// load and coverage statistics, its filter, reset, grouping and export
// actions, the live acquisition of counts from trace reads and the probe's
// statistics, and the include/exclude and show-filters dialog. GUI thread
// only; one window per program.
#pragma once

#include <QElapsedTimer>
#include <QStringList>
#include <QTimer>

#include "device/devlistener.h"
#include "ui/framework/modelview.h"
#include "ui/widgets/dialog.h"
#include "ui/windows/profile/cpmodel.h"

class CTreeView;
class QAction;
class QCheckBox;
class QDialogButtonBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QStackedWidget;
class QTreeView;

// The acquisition state (one per program).
struct CP_ACQUISITION {
  QElapsedTimer runClock;  // the current running interval; invalid while not measuring
  U64 runTimeMs = 0;       // finished running intervals
  U64 lastStatsId = 0;     // statistics total of the last statistics processed
  U64 lastTotal = 0;       // total fetch count after the last refresh
  U32 haltedPolls = 0;     // answers without news while halted
  I64 lastRequest = 0;     // ms since the epoch
  I64 lastRefresh = 0;
  bool updating = false;
  U64 lastDataFetches = 0;
};

// The acquisition while the window is not made (the main window makes it
// only when first shown): the trace reads and the probe's statistics count
// into the program's model, and the statistics requests go out at the
// window's pace, as a hidden window counts; the window takes over when it
// is made. The main window brings it the snapshot loads and the code
// windows' counter resets.
class CCodeProfileAcquirer : public QObject, public CDeviceEventListener {
 public:
  // Made by the main window that defers the window; null before.
  static CCodeProfileAcquirer* Instance(bool make = false);
  ~CCodeProfileAcquirer() override;

  QTimer timer;  // 100 ms while acquiring without the window

  void OnDeviceAboutToResume(RESUME_MODES mode) override;
  void OnDeviceAboutToStep() override;
  void OnDeviceStartInstTraceDone() override;
  void OnDeviceStopInstTraceDone() override;
  void OnDeviceReadInstTraceDone(U32 asked, U64 read, U64 haltReason, U64 halted, void* addresses, void* samples,
                                 U64 sampleCount) override;
  void OnDeviceReadInstStatsDone(U32 rangeCount, U32* ranges, U64 entryCount, U64 statsTotal, U64 skipTotal,
                                 void* fetchCounts, void* skipCounts) override;
  // A snapshot's counts were loaded; the window's reset question and reset
  // of the execution counters (the window's when it is made).
  void OnDebugSnapshotLoaded();
  void ResetExecCounters();
  // The profile's caches follow whether the counts respect the filters.
  void OnPreferenceEdited(int id, I64 value);

 private:
  CCodeProfileAcquirer();
  void OnTimerTimeout();
};

class CCodeProfileFilterDialog : public CDialog {
  Q_OBJECT
 public:
  explicit CCodeProfileFilterDialog(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
  ~CCodeProfileFilterDialog() override;
  void SetMode(int mode);  // 0 include, 1 exclude, 2 show filters

  int mode = 0;
  QStackedWidget* stackedWidget;
  QPlainTextEdit* textEditFilterHistory;
  QTreeView* treeViewCovFilters;
  QTreeView* treeViewLoadFilters;
  QGroupBox* groupBoxFilter;
  QLineEdit* editBoxFilter;
  QCheckBox* checkBoxLoad;
  QCheckBox* checkBoxCoverage;
  QDialogButtonBox* buttonBox;
  CCodeProfileDataModel* covModel;
  CCodeProfileDataModel* loadModel;

 public slots:
  void ExpandAll();
  void CollapseAll();
  bool ValidateInput() { return true; }
  void OnContextMenuRequested(QWidget* tree);

 protected:
  void showEvent(QShowEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
};

// The work of the code profile's commands over the session's filter state
// and the program's model, whether or not the window is made; the main
// window's command slots call them. Without a pattern, a filter command asks
// for one (proposing the window's current item).
void CP_RunProfileExclude();
void CP_RunProfileInclude();
void CP_RunProfileReset();
void CP_RunCoverageExclude();
void CP_RunCoverageInclude();
void CP_RunCoverageExcludeNops();
void CP_RunPatternCommand(I32 id, bool include, int kind);

class CCodeProfileWindow : public CModelViewWindow {
  Q_OBJECT
 public:
  explicit CCodeProfileWindow(QWidget* parent);
  ~CCodeProfileWindow() override;
  static CCodeProfileWindow* Existing();

  // Export.CodeProfile's work: a dialog that is never shown writes the file.
  static bool ExportToFile(QWidget* parent, const QString& file, U32 options, const QString& items);
  // Runs a dialog modally; tests replace it (answer 1 accepted, 0 rejected).
  static int (*RunDialogHook)(QDialog* dialog);
  // The filter commands performed, as echoed (the session's).
  static QStringList& FilterHistory();
  // The trailing NOP addresses of every function.
  static QList<U64> CollectTrailingNops();

  CCodeProfileDataModel* GetModel() const { return model; }
  CTreeView* GetView() const { return treeView; }
  const CCodeProfileItem& CurrentItem() const;
  static CP_ACQUISITION& Acquisition();
  static void ResetAcquisition();
  // The reset question of the execution counters; true when answered yes.
  static bool AskToReset();
  // A project opened: true when it follows another (its filters go).
  static bool TakeProjectPath(const QString& path);
  // Every filter of a model goes; for the program's model (or the
  // window's), the session's filters and their history.
  static void RemoveAllFiltersOf(CCodeProfileDataModel* model);
  // The include/exclude dialog, the pattern proposed; runs the commands of
  // the kinds checked.
  static void RunFilterDialog(bool include, const QString& pattern);
  U64 RunTimeMs() const;

  QAction* actionCPShowLoad;
  QAction* actionCPShowCoverage;
  QAction* actionCPReset;
  QAction* actionCPToggleFilters;
  QAction* actionCPRemoveAllFilters;
  QAction* actionCPFileOpen;
  QAction* actionCPGroupBySrcFile;
  // The command actions are the main window's (null without one).
  QAction* actionProfileReset;
  QAction* actionProfileInclude;
  QAction* actionProfileExclude;
  QAction* actionCPShowInSource;
  QAction* actionCPShowInDisassembly;
  QAction* actionCPExcludeFromLoad;
  QAction* actionCPExcludeFromCov;
  QAction* actionCoverageInclude;
  QAction* actionCoverageExclude;
  QAction* actionCoverageExcludeNOPs;
  QAction* actionCPShowFilters;
  QAction* actionCPSortWithFilter;
  QAction* actionCPParentRelativeLoad;
  QTimer profileTimer;  // 100 ms while acquiring

  // CWindow and CModelViewWindow operations.
  void Init() override;
  void Clear() override;
  void Update(U64 pc, U8 pcStatus) override;
  void SetPreference(int id, I64 value) override;
  QString GetStatusText() const override;
  QString GetEmptyWindowText(DEBUG_STATES state) const override;
  QString GetEmptyWindowButtonText(DEBUG_STATES state) const override;
  bool IsEmpty() const override;
  bool IsUpdating() const override;
  bool IsFlat() const;
  QList<int> GetUserSettings() const override;
  int GetUserSetting(QString name) const override;
  QString GetUserSettingName(int id) const override;
  QString GetUserSettingValueStr(int id) const override;
  bool SetUserSetting(QString name, QString value) override;
  void OnProjectFileOpened(QString path) override;
  void OnDebugSnapshotLoaded() override;
  void OnItemClicked(const QModelIndex& index) override;
  void OnItemActivated(const QModelIndex& index) override;
  void UpdateActions() override;
  void ExportDialog() override;

  // Target events.
  void OnDeviceConnectDone(CONNECT_MODES mode) override;
  void OnDeviceAboutToResume(RESUME_MODES mode) override;
  void OnDeviceAboutToStep() override;
  void OnDeviceStartInstTraceDone() override;
  void OnDeviceStopInstTraceDone() override;
  void OnDeviceReadInstTraceDone(U32 asked, U64 read, U64 haltReason, U64 halted, void* addresses, void* samples,
                                 U64 sampleCount) override;
  void OnDeviceReadInstStatsDone(U32 rangeCount, U32* ranges, U64 entryCount, U64 statsTotal, U64 skipTotal,
                                 void* fetchCounts, void* skipCounts) override;

  // The acquisition steps, reachable by tests.
  void ProcessTraceAddrs(const U64* addrs, U64 count);
  void ProcessInstStats(U32 rangeCount, const U64* ranges, U64 entryCount, U64 statsTotal, U64 skipTotal,
                        const U64* fetchCounts, const U64* skipCounts);
  void RefreshView();
  void PostStatsRequest();
  // The clock the pacing reads (ms since the epoch); tests replace it.
  static I64 (*NowHook)();

 public slots:
  void OnAcquisitionTimerTimeout();
  void OnActionResetTriggered();
  void ClearDataWithNotification();
  void OnActionProfileResetTriggered();
  void OnActionToggleFiltersTriggered();
  void OnActionRemoveAllFiltersTriggered();
  void OnActionFileOpenTriggered();
  void OnActionGroupBySrcFileTriggered();
  void OnActionSortWithFilterTriggered();
  void OnActionParentRelativeLoadTriggered();
  void OnActionShowProfileInSrcTriggered();
  void OnActionShowProfileInDasmTriggered();
  void OnActionExcludeFromLoadTriggered();
  void OnActionExcludeFromCovTriggered();
  void OnActionProfileExcludeTriggered();
  void OnActionProfileIncludeTriggered();
  void OnActionCoverageExcludeTriggered();
  void OnActionCoverageIncludeTriggered();
  void OnActionCoverageExcludeNOPsTriggered();
  void OnActionShowFiltersTriggered();
  void OnActionExcludeDialogTriggered();
  void OnActionIncludeDialogTriggered();
  void OnActionExportTriggered() override;
  void OnTableColFilteredEdited(int column);
  void OnContextMenuRequested(QPoint point) override;
  void OnItemAboutToExpand(const QModelIndex& index, bool& allow) override;

 private:
  QAction* MakeAction(const char* name, const char* text, const char* tip, const char* icon, bool checkable);
  void AfterViewChange();
  void SortByCurrentColumn();
  void OnFiltersAboutToBeAdded();
  void OnFiltersAdded(int kind, const QStringList& patterns, bool include);
  void OnFiltersCleared();
  void RemoveAllFilters();

  CTreeView* treeView;
  CCodeProfileDataModel* model;
  bool ownsModel;
};
