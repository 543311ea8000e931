// cpwindow.cpp: the code profile window: form and actions, status and empty
// texts, user settings, selection forwarding, the context menu, resets and
// the export.
#include <QAction>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QMenu>
#include <QtDebug>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "device/device.h"
#include "foundation/app/cmdids.h"
#include "foundation/app/appvars.h"
#include "foundation/text/numformat.h"
#include "proginfo/proginfo.h"
#include "project/project.h"
#include "project/sysvar.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/input.h"
#include "ui/widgets/itemdelegate.h"
#include "ui/widgets/messagebox.h"
#include "ui/widgets/treeview.h"
#include "state/profilefilters.h"
#include "ui/windows/code/sourcewindow.h"
#include "ui/windows/profile/cpexport.h"
#include "ui/windows/profile/cprof.h"
#include "ui/windows/profile/cpwindow.h"

namespace {

// All bits set stands for "no address": OnItemClicked emits it for rows that have no code of their
// own, and uses it when a function has neither an address nor a code range. Address 0 can't serve
// for this, because code may start there.
const U64 _CPW_NONE = ~0ull;
enum : I32 {
};
// These ids share one number space with the settings of CModelViewWindow: GetUserSettings appends
// them to the base list, and an id not matched here is passed on to the base. They must therefore
// stay distinct from the base ids.
enum { _CPW_SET_GROUP = 32, _CPW_SET_SORT = 33, _CPW_SET_PARENT_LOAD = 34 };

// Set by the constructor and cleared by the destructor, but only if it still names the window
// being destroyed, so a newer window isn't forgotten when an older one goes.
CCodeProfileWindow* _cpwInstance = nullptr;

int _CpwRunDialog(QDialog* dialog) { return dialog->exec(); }

}  // namespace

// Every run of the export dialog from OnActionExportTriggered goes through this pointer, so a
// replacement can answer without showing the dialog. It must return QDialog::Accepted for the
// export to go ahead, and it must not delete the dialog, which the caller does.
int (*CCodeProfileWindow::RunDialogHook)(QDialog* dialog) = _CpwRunDialog;

// Returns null while no window exists. It never creates one, so callers have to check the result.
CCodeProfileWindow* CCodeProfileWindow::Existing() { return _cpwInstance; }

// The window is the parent, so Qt deletes the action with it. The tip and icon may be null and are
// then left unset. The object name must be Latin-1 text, as it is converted with fromLatin1.
QAction* CCodeProfileWindow::MakeAction(const char* name, const char* text, const char* tip, const char* icon,
                                        bool checkable) {
  QAction* a = new QAction(this);
  a->setObjectName(QString::fromLatin1(name));
  a->setText(tr(text));
  if (tip) a->setToolTip(tr(tip));
  if (icon) a->setIcon(GUI_GetIcon(QString::fromLatin1(icon)));
  a->setCheckable(checkable);
  // The shortcut works only while the focus is in a widget holding the action or in one of its
  // children, so the same keys remain free for other windows.
  a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  return a;
}

CCodeProfileWindow::CCodeProfileWindow(QWidget* parent)
    : CModelViewWindow(parent, QStringLiteral("Code Profile")),
      treeView(nullptr),
      model(nullptr),
      ownsModel(false) {
  // Set before anything else in the body, so code reached during construction already finds this
  // window through Existing().
  _cpwInstance = this;
  setObjectName(QStringLiteral("CodeProfileWindow"));
  setWindowIcon(GUI_GetIcon(QStringLiteral("application-clock.png")));
  resize(252, 240);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  actionCPShowLoad = MakeAction("actionCPShowLoad", "Show &Load", nullptr, "clock-select.png", true);
  actionCPShowLoad->setChecked(true);
  actionCPShowCoverage = MakeAction("actionCPShowCoverage", "Show &Coverage", "&Show Coverage", "edit-percent.png", true);
  actionCPReset = MakeAction("actionCPReset", "&Reset Execution Counters", "Reset Code Profile", nullptr, false);
  actionCPToggleFilters = MakeAction("actionCPToggleFilters", "&Apply Filter",
                                     "Applies a data filter to the selected symbol", "funnel--plus.png", false);
  actionCPRemoveAllFilters =
      MakeAction("actionCPRemoveAllFilters", "&Remove All Filters", "Removes all Filters", "broom-filter.png", false);
  actionCPFileOpen = MakeAction("actionCPFileOpen", "Open F&ile", "Open File", "folder-open-document-text.png", false);
  actionCPGroupBySrcFile = MakeAction("actionCPGroupBySrcFile", "Group B&y Files", "Group By Files", nullptr, true);
  actionCPShowInSource = MakeAction("actionCPShowInSource", "Execution Counters in S&ource",
                                    "Show Code Profile in Source Viewer", nullptr, true);
  actionCPShowInDisassembly = MakeAction("actionCPShowInDisassembly", "Execution Counters in Disasse&mbly",
                                         "Execution Counters in Disassembly", nullptr, true);
  actionCPExcludeFromLoad =
      MakeAction("actionCPExcludeFromLoad", "Excluded From &Load", "ExcludeFromLoad", nullptr, true);
  actionCPExcludeFromCov =
      MakeAction("actionCPExcludeFromCov", "Excluded From Code Covera&ge", "ExcludeFromCoverage", nullptr, true);
  actionCPShowFilters = MakeAction("actionCPShowFilters", "&Show Filters...", "Show Filters", "funnel--eye.png", false);
  actionCPSortWithFilter =
      MakeAction("actionCPSortWithFilter", "Sort Res&pects Filters", "Respect filters when sorting", nullptr, true);
  actionCPParentRelativeLoad =
      MakeAction("actionCPParentRelativeLoad", "Parent-Relative L&oad", "Parent-Relative Load", nullptr, true);
  // These actions belong to the command table and are shared, not made here. A lookup may give
  // null, which is why the list below is stripped of nulls and the context menu tests them before
  // adding.
  actionProfileExclude = CMD_GetAction(CMD_PROFILE_EXCLUDE);
  actionProfileInclude = CMD_GetAction(CMD_PROFILE_INCLUDE);
  actionProfileReset = CMD_GetAction(CMD_PROFILE_RESET);
  actionCoverageExclude = CMD_GetAction(CMD_COVERAGE_EXCLUDE);
  actionCoverageInclude = CMD_GetAction(CMD_COVERAGE_INCLUDE);
  actionCoverageExcludeNOPs = CMD_GetAction(CMD_COVERAGE_EXCLUDE_NOPS);
  treeView = new CTreeView(this, true);
  // The program's model serves the window when nobody shows it yet; the
  // analysis and the filter commands read that one.
  CCodeProfileDataModel* program = CCodeProfileDataModel::ProgramModel();
  // The program's model can serve one view at a time, and a null view marks it as free. If it is
  // taken, the window makes its own model, and ownsModel records the choice for the filter copy
  // below and for the destructor.
  if (program && !program->view) {
    model = program;
    model->view = treeView;
    model->treeView = treeView;
  } else {
    model = new CCodeProfileDataModel(treeView);
    ownsModel = true;
  }
  // Registered whichever model was chosen. The destructor withdraws it again, but only if it is
  // still the registered one.
  CCodeProfileDataModel::SetWindowModel(model);
  CMD_BindActions(this);
  SetFlag(WF_CLEAR_ON_HIDE, false);
  SetFlag(WF_CLEAR_ON_DISCONNECT, false);
  SetView(treeView, true);
  SetDataModel(model);
  treeView->setItemDelegate(new CCodeProfileItemDelegate(treeView));
  SetSyntaxHighlighting(true);
  QList<QAction*> own = {actionCPShowLoad,       actionCPShowCoverage,      actionCPReset,
                               actionCPToggleFilters,  actionCPRemoveAllFilters,  actionCPFileOpen,
                               actionCPGroupBySrcFile, actionProfileReset,        actionProfileInclude,
                               actionProfileExclude,   actionCPShowInSource,      actionCPShowInDisassembly,
                               actionCPExcludeFromLoad, actionCPExcludeFromCov,   actionCoverageInclude,
                               actionCoverageExclude,  actionCoverageExcludeNOPs, actionCPShowFilters,
                               actionCPSortWithFilter, actionCPParentRelativeLoad};
  // Must come before addActions, since a command without an action leaves a null entry in the
  // list.
  own.removeAll(nullptr);
  addActions(own);
  treeView->addActions(own);
  for (I32 id : {CMD_BP_SET, CMD_BP_CLEAR})
    if (QAction* a = CMD_GetAction(id)) {
      addAction(a);
      treeView->addAction(a);
    }
  // Polls ten times a second once started. The constructor starts it only when it takes over a
  // running acquisition.
  profileTimer.setInterval(100);
  connect(&profileTimer, &QTimer::timeout, this, &CCodeProfileWindow::OnAcquisitionTimerTimeout);
  // The slots hang on triggered(), which Qt emits for a user's click but not for setChecked().
  // UpdateActions can therefore refresh the check marks without starting the handlers, while
  // SetUserSetting has to call the handler itself after setting the mark.
  Connect(actionCPReset, SIGNAL(triggered()), this, SLOT(OnActionResetTriggered()));
  Connect(actionCPToggleFilters, SIGNAL(triggered()), this, SLOT(OnActionToggleFiltersTriggered()));
  Connect(actionCPRemoveAllFilters, SIGNAL(triggered()), this, SLOT(OnActionRemoveAllFiltersTriggered()));
  Connect(actionCPFileOpen, SIGNAL(triggered()), this, SLOT(OnActionFileOpenTriggered()));
  Connect(actionCPGroupBySrcFile, SIGNAL(triggered()), this, SLOT(OnActionGroupBySrcFileTriggered()));
  Connect(actionCPShowInSource, SIGNAL(triggered()), this, SLOT(OnActionShowProfileInSrcTriggered()));
  Connect(actionCPShowInDisassembly, SIGNAL(triggered()), this, SLOT(OnActionShowProfileInDasmTriggered()));
  Connect(actionCPExcludeFromLoad, SIGNAL(triggered()), this, SLOT(OnActionExcludeFromLoadTriggered()));
  Connect(actionCPExcludeFromCov, SIGNAL(triggered()), this, SLOT(OnActionExcludeFromCovTriggered()));
  Connect(actionCPShowFilters, SIGNAL(triggered()), this, SLOT(OnActionShowFiltersTriggered()));
  Connect(actionCPSortWithFilter, SIGNAL(triggered()), this, SLOT(OnActionSortWithFilterTriggered()));
  Connect(actionCPParentRelativeLoad, SIGNAL(triggered()), this, SLOT(OnActionParentRelativeLoadTriggered()));
  CProfileFilterState* filters = CProfileFilterState::Instance();
  // The window follows the session's filter state through these three signals, so filters changed
  // elsewhere reach it too. The connections end with the window, which is the receiver.
  connect(filters, &CProfileFilterState::FiltersAboutToBeAdded, this, &CCodeProfileWindow::OnFiltersAboutToBeAdded);
  connect(filters, &CProfileFilterState::FiltersAdded, this, &CCodeProfileWindow::OnFiltersAdded);
  connect(filters, &CProfileFilterState::Cleared, this, &CCodeProfileWindow::OnFiltersCleared);
  if (ownsModel) {
    // A model of the window's own starts with the session's filters.
    for (int kind : {CP_FILTER_LOAD, CP_FILTER_COVERAGE})
      for (const STATE_PROFILE_FILTER& f : filters->Filters(kind))
        model->FilterSet(kind).entries.append(CCodeProfileFilter{f.pattern, ~0ull, f.include});
  }
  if (filterHeader)
    connect(filterHeader, &CFilterHeaderView::FilterEdited, this, &CCodeProfileWindow::OnTableColFilteredEdited);
  // A window made when first shown takes the counts and the acquisition
  // gathered without it; one made at start begins empty.
  CCodeProfileAcquirer* acquirer = CCodeProfileAcquirer::Instance();
  // Without an acquirer nothing was gathered earlier, so counts and run time start from zero. With
  // one, both are left as they are.
  if (!acquirer) {
    model->ResetProfileData();
    ResetAcquisition();
  } else if (acquirer->timer.isActive()) {
    // Polling is handed over: the acquirer's timer stops before the window's starts, so the two
    // don't both poll the same acquisition.
    acquirer->timer.stop();
    profileTimer.start();
  }
  UnselectAll();
  UpdateActions();
  model->Clear();
  emit ContentChanged();
}

CCodeProfileWindow::~CCodeProfileWindow() {
  // Stopped first so that no further poll is started while the model is being detached.
  profileTimer.stop();
  if (_cpwInstance == this) _cpwInstance = nullptr;
  if (CCodeProfileDataModel::WindowModel() == model) CCodeProfileDataModel::SetWindowModel(nullptr);
  // If the view were left set, the constructor of the next window would see the program's model as
  // taken and build its own, and it would also keep pointers to a destroyed tree.
  if (!ownsModel) {
    // The program's model stays; it only stops naming this window's view.
    model->view = nullptr;
    model->treeView = nullptr;
  }
}

const CCodeProfileItem& CCodeProfileWindow::CurrentItem() const {
  // The tree's index belongs to the view's side, so it has to be mapped to the model before the
  // lookup. With no current row the callers rely on getting an item of kind CP_ITEM_NONE, and they
  // test for that.
  return model->ItemAt(MapToSource(treeView->currentIndex()));
}

// ---- the acquisition state ----

CP_ACQUISITION& CCodeProfileWindow::Acquisition() {
  // A function-local static: there is one state for the whole program, and it outlives the window.
  // Closing and reopening the window doesn't reset it; only ResetAcquisition does.
  static CP_ACQUISITION state;
  return state;
}

void CCodeProfileWindow::ResetAcquisition() {
  CP_ACQUISITION& a = Acquisition();
  // Invalidating the clock matters as much as zeroing the sum: RunTimeMs adds the elapsed time of
  // a valid clock, so a clock left running would bring the old time back.
  a.runClock.invalidate();
  a.runTimeMs = 0;
  a.lastStatsId = 0;
  a.lastTotal = 0;
  a.haltedPolls = 0;
}

U64 CCodeProfileWindow::RunTimeMs() const {
  const CP_ACQUISITION& a = Acquisition();
  // The sum holds the finished stretches of running, and a valid clock marks one still under way.
  // With 1500 ms stored and a clock at 250 ms the result is 1750; with the clock invalid it stays
  // 1500.
  return a.runTimeMs + (a.runClock.isValid() ? (U64)a.runClock.elapsed() : 0);
}

// ---- window operations ----

void CCodeProfileWindow::Init() {
  QElapsedTimer clock;
  clock.start();
  // Only this call is timed, so the logged figure leaves out the work that ContentChanged sets
  // off.
  model->Rebuild(true, false);
  const qint64 ns = clock.nsecsElapsed();
  // Prints milliseconds with three decimals using integers only: 12345678 ns gives 12 before the
  // point and 12345 % 1000 = 345 after it, so "12.345 ms".
  qDebug().noquote() << QString::asprintf("Code Profile window initialized in %lld.%03lld ms", ns / 1000000,
                                          (ns / 1000) % 1000);
  emit ContentChanged();
}

// Empties everything without asking the user, unlike ClearDataWithNotification. Counts and run
// time are reset as a pair, since the status line divides one by the other.
void CCodeProfileWindow::Clear() {
  model->ResetProfileData();
  ResetAcquisition();
  UnselectAll();
  UpdateActions();
  model->Clear();
  emit ContentChanged();
}

// Both arguments are ignored; an update only restarts the count of polls made while halted.
void CCodeProfileWindow::Update(U64, U8) { Acquisition().haltedPolls = 0; }

void CCodeProfileWindow::SetPreference(int id, I64 value) {
  // The preference changes the function names that are shown, so an order based on names has to be
  // worked out again.
  if (id == PREF_PREFIX_FUNC_CLASS_NAMES) SortByCurrentColumn();
  if (id == PREF_SHOW_EXEC_COUNTERS_SRC || id == PREF_SHOW_EXEC_COUNTERS_ASM || id == PREF_CP_SHOW_LINE_NUMBERS) {
    ResetUpdateStates();
    UpdateActions();
  }
  // Cached results were computed under the old filter rule and would be wrong under the new one.
  if (id == PREF_EXEC_PROFILE_RESPECTS_FILTERS) CPROF_ClearCaches();
  // The base class gets every preference, including those handled above.
  CModelViewWindow::SetPreference(id, value);
}

QString CCodeProfileWindow::GetStatusText() const {
  const U64 n = CPROF_GetTotalFetchCount();
  // The time is cut down to whole tenths of a second before the rate is taken, so the rate agrees
  // with the time shown. For 1550 ms, 1550 / 100 = 15 and 15 * 100 = 1500, giving 1.5 s; 3,000,000
  // instructions then show as 2,000,000/s.
  const float s = (float)((RunTimeMs() / 100) * 100) / 1000.0f;
  // Below 100 ms the shortened time is 0, and the test avoids a division by zero by showing a rate
  // of "0".
  const QString rate = s > 0 ? STR_FormatUInt64((U64)((float)n / s), true) : QStringLiteral("0");
  return QStringLiteral("Code Profile Instruction Count: ") + STR_FormatUInt64(n, true) + QStringLiteral(" in ") +
         STR_FormatDouble(QChar(0), (double)s) + QStringLiteral("s (") + rate + QStringLiteral("/s)");
}

// Whether the configured trace source is 1 or 2 and the probe has it.
static int _CpwTraceSourceState() {
  // The result has three values: 0 when neither source is configured, 1 when one is configured but
  // the device lacks it or there is no device, and 2 when it can be used. The empty text and the
  // button text both depend on these numbers.
  const I64 src = APPVAR_Get(VAR_TRACE_SOURCE);
  if (src != 1 && src != 2) return 0;  // no usable source configured
  const CDevice* d = CDevice::Instance();
  const bool supported = d && d->GetHWCapability(src == 1 ? HW_CAP_TRACE_PINS : HW_CAP_TRACE_BUFFER) != 0;
  return supported ? 2 : 1;
}

QString CCodeProfileWindow::GetEmptyWindowText(DEBUG_STATES state) const {
  // The connection is tested before the trace setup, so without a target the window never
  // complains about trace.
  if (state == DEBUG_STATE_NO_CONNECTION || state == DEBUG_STATE_NONE) return QStringLiteral("no symbols");
  switch (_CpwTraceSourceState()) {
    case 2:
      return state == DEBUG_STATE_HALTED ? QStringLiteral("No data") : QStringLiteral("no symbols");
    case 1:
      return QStringLiteral("Instruction trace disabled\nConfigured trace source not supported");
    default:
      return QStringLiteral("Instruction trace disabled");
  }
}

QString CCodeProfileWindow::GetEmptyWindowButtonText(DEBUG_STATES state) const {
  if (state == DEBUG_STATE_NO_CONNECTION || state == DEBUG_STATE_NONE) return QString();
  // The button appears only where GetEmptyWindowText reports the trace as disabled. The two
  // methods must keep the same conditions, or the button would show up beside an unrelated text.
  return _CpwTraceSourceState() == 2 ? QString() : QStringLiteral("Configure Trace");
}

bool CCodeProfileWindow::IsEmpty() const { return model->root.children.empty(); }
bool CCodeProfileWindow::IsUpdating() const { return Acquisition().updating; }

// True when no top-level row has children, which includes an empty model. It looks at rows already
// in the model, so it can change as rows are populated.
bool CCodeProfileWindow::IsFlat() const {
  for (const CCodeProfileItem& c : model->root.children)
    if (!c.children.empty()) return false;
  return true;
}

// ---- user settings ----

QList<int> CCodeProfileWindow::GetUserSettings() const {
  QList<int> ids = CModelViewWindow::GetUserSettings();
  ids << _CPW_SET_GROUP << _CPW_SET_SORT << _CPW_SET_PARENT_LOAD;
  return ids;
}

// Names are matched exactly, including case. This mapping and the one in GetUserSettingName must
// mirror each other, because SetUserSetting finds its action through the id returned here.
int CCodeProfileWindow::GetUserSetting(QString name) const {
  if (name == QLatin1String("GroupByFiles")) return _CPW_SET_GROUP;
  if (name == QLatin1String("SortRespectsFilters")) return _CPW_SET_SORT;
  if (name == QLatin1String("ParentRelativeLoad")) return _CPW_SET_PARENT_LOAD;
  return CModelViewWindow::GetUserSetting(name);
}

QString CCodeProfileWindow::GetUserSettingName(int id) const {
  switch (id) {
    case _CPW_SET_GROUP:
      return QStringLiteral("GroupByFiles");
    case _CPW_SET_SORT:
      return QStringLiteral("SortRespectsFilters");
    case _CPW_SET_PARENT_LOAD:
      return QStringLiteral("ParentRelativeLoad");
    default:
      return CModelViewWindow::GetUserSettingName(id);
  }
}

QString CCodeProfileWindow::GetUserSettingValueStr(int id) const {
  const QAction* a = id == _CPW_SET_GROUP ? actionCPGroupBySrcFile
                     : id == _CPW_SET_SORT ? actionCPSortWithFilter
                     : id == _CPW_SET_PARENT_LOAD ? actionCPParentRelativeLoad
                                                  : nullptr;
  // The check mark itself is the stored state; "1" and "0" are the forms that SetUserSetting reads
  // back.
  if (a) return a->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
  return CModelViewWindow::GetUserSettingValueStr(id);
}

bool CCodeProfileWindow::SetUserSetting(QString name, QString value) {
  const int id = GetUserSetting(name);
  QAction* a = id == _CPW_SET_GROUP ? actionCPGroupBySrcFile
               : id == _CPW_SET_SORT ? actionCPSortWithFilter
               : id == _CPW_SET_PARENT_LOAD ? actionCPParentRelativeLoad
                                            : nullptr;
  if (!a) return CModelViewWindow::SetUserSetting(name, value);
  bool ok = false;
  // Anything that isn't a decimal number counts as off: " 1 " and "2" check the action, while "0",
  // "true" and an empty value uncheck it. The method still returns true, as the name was
  // recognised.
  const int v = value.trimmed().toInt(&ok, 10);
  a->setChecked(ok && v != 0);
  if (id == _CPW_SET_GROUP)
    OnActionGroupBySrcFileTriggered();
  else if (id == _CPW_SET_SORT)
    OnActionSortWithFilterTriggered();
  else
    OnActionParentRelativeLoadTriggered();
  return true;
}

bool CCodeProfileWindow::TakeProjectPath(const QString& path) {
  // Static, so the last path is remembered even when the window is destroyed and made again.
  static QString lastProject;
  if (path == lastProject) return false;
  // A null string means that no project was seen yet. Opening A, A again and then B gives false,
  // false and true, so the first project keeps filters that are already set and only a change of
  // project removes them.
  const bool another = !lastProject.isNull();
  lastProject = path;
  return another;
}

void CCodeProfileWindow::OnProjectFileOpened(QString path) {
  // The old project's filters go before the base class handles the new one.
  if (TakeProjectPath(path)) RemoveAllFilters();
  CModelViewWindow::OnProjectFileOpened(path);
}

void CCodeProfileWindow::OnDeviceConnectDone(CONNECT_MODES mode) {
  CModelViewWindow::OnDeviceConnectDone(mode);
  emit ContentChanged();
  Repaint();
  UpdateActions();
}

// ---- view changes ----

void CCodeProfileWindow::SortByCurrentColumn() { treeView->SortByColumn(-1, -1); }

void CCodeProfileWindow::AfterViewChange() {
  // Shared last step of the three view options. The selection is dropped first, so UpdateActions
  // sees the view without it, and sorting is left out while the window is closed.
  UnselectAll();
  UpdateActions();
  if (IsOpen()) SortByCurrentColumn();
}

void CCodeProfileWindow::OnActionGroupBySrcFileTriggered() {
  if (actionCPGroupBySrcFile->isChecked())
    model->modelFlags |= CP_FLAG_GROUP_BY_FILES;
  else
    model->modelFlags &= ~(U32)CP_FLAG_GROUP_BY_FILES;
  // While the tree is hidden only the flag changes, which spares a rebuild nobody would see; a
  // later Rebuild, such as the one in Init, follows.
  if (treeView->isVisible()) model->Rebuild(true, false);
  AfterViewChange();
}

void CCodeProfileWindow::OnActionSortWithFilterTriggered() {
  if (actionCPSortWithFilter->isChecked())
    model->modelFlags |= CP_FLAG_SORT_RESPECTS_FILTERS;
  else
    model->modelFlags &= ~(U32)CP_FLAG_SORT_RESPECTS_FILTERS;
  // This option affects the order and not the rows or their figures, so there is no Rebuild or
  // RecalcStats here, unlike in the two sibling handlers.
  model->EmitDataChanged(QModelIndex(), QModelIndex());
  AfterViewChange();
}

void CCodeProfileWindow::OnActionParentRelativeLoadTriggered() {
  if (actionCPParentRelativeLoad->isChecked())
    model->modelFlags |= CP_FLAG_PARENT_RELATIVE_LOAD;
  else
    model->modelFlags &= ~(U32)CP_FLAG_PARENT_RELATIVE_LOAD;
  // The rows stay the same, but each load share now has a different base and must be computed
  // again.
  model->RecalcStats();
  AfterViewChange();
}

void CCodeProfileWindow::OnActionShowProfileInSrcTriggered() {
  // The preference holds the state, not the action: UpdateActions sets the check mark from the
  // preference each time it runs.
  APP_EditPreference(PREF_SHOW_EXEC_COUNTERS_SRC, actionCPShowInSource->isChecked() ? 1 : 0, true, true);
}

void CCodeProfileWindow::OnActionShowProfileInDasmTriggered() {
  APP_EditPreference(PREF_SHOW_EXEC_COUNTERS_ASM, actionCPShowInDisassembly->isChecked() ? 1 : 0, true, true);
}

void CCodeProfileWindow::OnTableColFilteredEdited(int) {
  // Rows are otherwise filled in as they are expanded, so a column filter could miss those not yet
  // present. All are populated first, and the statistics are then computed over the full set.
  model->PopulateAll(QModelIndex());
  model->RecalcStats();
}

void CCodeProfileWindow::OnItemAboutToExpand(const QModelIndex& index, bool& allow) {
  CModelViewWindow::OnItemAboutToExpand(index, allow);
  // The click may concern any column, but children hang below column 0 in the model, so the index
  // is moved there before mapping.
  const QModelIndex source = MapToSource(index.siblingAtColumn(0));
  // The statistics are recalculated only when PopulateItem reports true, which keeps expanding an
  // already filled row cheap.
  if (model->PopulateItem(source, true)) model->RecalcStats();
}

// ---- resets ----

void CCodeProfileWindow::OnActionResetTriggered() { ClearDataWithNotification(); }

bool CCodeProfileWindow::AskToReset() {
  // The message box runs its own event loop, so a second reset request can arrive while the first
  // question is still open. The flag makes that request return false instead of stacking another
  // box.
  static bool asking = false;
  if (asking) return false;
  CMessageBox* box = CMessageBox::Create(QStringLiteral("Reset Code Profile"),
                                         QStringLiteral("Reset Execution Counters and Profiling Data?"), -2,
                                         QStringLiteral("question-48.png"), QDialogButtonBox::Yes | QDialogButtonBox::No);
  asking = true;
  const int answer = box->Exec();
  asking = false;
  // Runs after the flag is cleared, so a deferred notification that asks for a reset can open its
  // own question.
  CMessageBox::RunDeferredNotifications();
  delete box;
  // Besides the Yes button, 1 counts as consent; that is the value of QDialog::Accepted.
  return answer == QDialogButtonBox::Yes || answer == 1;
}

void CCodeProfileWindow::ClearDataWithNotification() {
  if (!AskToReset()) return;  // a question already open is answered there
  model->ResetProfileData();
  ResetAcquisition();
}

void CCodeProfileWindow::OnActionProfileResetTriggered() {
  // Resets at once without a question; the confirmed route is ClearDataWithNotification.
  model->ResetProfileData();
  ResetAcquisition();
}

// ---- selection ----

void CCodeProfileWindow::OnActionFileOpenTriggered() {
  const CCodeProfileItem& item = CurrentItem();
  if (item.kind == CP_ITEM_NONE) return;
  // The collecting rows for code without a function or line are skipped when they have no content,
  // as there is no file to open for them.
  if ((item.kind == CP_ITEM_NO_FUNCTION || item.kind == CP_ITEM_NO_LINE) && !item.HasContent()) return;
  // A file row carries its file number itself; other rows take it from their source location.
  const U32 f = item.kind == CP_ITEM_FILE ? item.fileIndex : item.srcLoc.fileNo;
  const QString path = ELF_GetFilePath(f);
  if (path.isEmpty()) return;
  CSourceWindow::Instance()->Open(path, (DOC_OPEN_MODES)0, -1, QPoint());
}

void CCodeProfileWindow::OnItemClicked(const QModelIndex& index) {
  UpdateActions();
  const CCodeProfileItem& item = model->ItemAt(MapToSource(index));
  switch (item.kind) {
    case CP_ITEM_FUNCTION:
    case CP_ITEM_INLINED_FUNCTION: {
      if (item.srcLoc.IsValid()) {
        U64 a = item.addr;
        // A function with address 0 and size 0 counts as having no address, whereas address 0 with
        // a real size is valid. In the first case the start of the first code range is used: with
        // a range starting at 0x200, the line lookup is made for 0x200.
        if (a == _CPW_NONE || (item.addr == 0 && item.size == 0))
          a = item.codeRanges.isEmpty() ? _CPW_NONE : item.codeRanges.front().start;
        // A declared source location isn't enough: the source is selected only if the code address
        // maps to a line, otherwise the instruction is selected.
        if (ELF_GetSrcLocAtAddr(a).IsValid())
          emit SrcLocSelected(item.GetAddrSrcLoc(), 0);
        else
          emit InstSelected(item.GetAddr());
      } else {
        emit InstSelected(item.GetAddr());
      }
      // Sent in addition to the source or instruction signal, so a click on a function emits two
      // selections.
      emit FuncSelected(item.key);
      break;
    }
    case CP_ITEM_LINE:
      emit SrcLocSelected(item.GetAddrSrcLoc(), 0);
      break;
    case CP_ITEM_INSTRUCTION:
      emit InstSelected(item.addr);
      break;
    default:
      // Rows such as files have no single address, so listeners are told that no instruction is
      // selected.
      emit InstSelected(_CPW_NONE);
      break;
  }
}

void CCodeProfileWindow::OnItemActivated(const QModelIndex& index) {
  const CCodeProfileItem& item = model->ItemAt(MapToSource(index));
  switch (item.kind) {
    case CP_ITEM_FILE:
      OnActionFileOpenTriggered();
      break;
    case CP_ITEM_LINE:
      CP_RunFilterCommand(CMD_SHOW_SOURCE, item.srcLoc.ToNumberText());
      break;
    case CP_ITEM_INSTRUCTION:
      CP_RunFilterCommand(CMD_SHOW_DISASSEMBLY, STR_FormatHexGrouped(item.addr, 0, true, false, false));
      break;
    case CP_ITEM_FUNCTION:
    case CP_ITEM_INLINED_FUNCTION: {
      const QString loc = item.srcLoc.IsValid() ? item.srcLoc.ToNumberText() : QString();
      // A valid source location is preferred because it is exact; without one the command gets the
      // function's qualified name.
      CP_RunFilterCommand(CMD_SHOW_SOURCE, !loc.isEmpty() ? loc : ELF_GetSymQualifiedName(item.key, false));
      break;
    }
    default:
      break;
  }
  // Activating a row also selects it, so the other windows receive the same signals as for a
  // click.
  OnItemClicked(index);
}

void CCodeProfileWindow::OnContextMenuRequested(QPoint point) {
  if (IsEmpty() || !model) return;
  const CCodeProfileItem& item = model->ItemAt(MapToSource(treeView->indexAt(point)));
  // Refreshes check marks and the text of the filter action before the menu shows them. It works
  // on the tree's current row, while the menu's contents depend on the row under the pointer.
  UpdateActions();
  QMenu* menu = new QMenu(this);
  const bool content = item.IsContent();
  if (content)
    for (I32 id : {CMD_BP_SET, CMD_BP_CLEAR})
      if (QAction* a = CMD_GetAction(id)) menu->addAction(a);
  AddSeparatorIfNotEmpty(menu, QString());
  if (item.kind == CP_ITEM_FUNCTION || item.kind == CP_ITEM_LINE) {
    if (QAction* a = CMD_GetAction(CMD_SHOW_SOURCE)) menu->addAction(a);
  } else if (item.kind == CP_ITEM_FILE) {
    menu->addAction(actionCPFileOpen);
  }
  if (item.kind == CP_ITEM_FUNCTION || item.kind == CP_ITEM_LINE || item.kind == CP_ITEM_INSTRUCTION)
    if (QAction* a = CMD_GetAction(CMD_SHOW_DISASSEMBLY)) menu->addAction(a);
  if (content) {
    AddSeparatorIfNotEmpty(menu, QString());
    menu->addActions({actionCPToggleFilters, actionCPExcludeFromCov, actionCPExcludeFromLoad});
  }
  AddSeparatorIfNotEmpty(menu, QString());
  for (QAction* a : {actionCoverageExcludeNOPs, actionProfileExclude, actionProfileInclude, actionCPRemoveAllFilters,
                     actionCPShowFilters})
    if (a) menu->addAction(a);
  AddSeparatorIfNotEmpty(menu, QString());
  AddExpandCollapseActions(menu);
  AddSeparatorIfNotEmpty(menu, QString());
  if (QAction* a = CMD_GetAction(CMD_TIMELINE_RESET)) menu->addAction(a);
  AddSeparatorIfNotEmpty(menu, QString());
  menu->addActions({actionCPShowInSource, actionCPShowInDisassembly, actionCPGroupBySrcFile, actionCPSortWithFilter,
                    actionCPParentRelativeLoad});
  AddWindowActionsToMenu(menu);
  if (!menu->isEmpty()) CPopupMenu::Exec(menu, treeView->viewport()->mapToGlobal(point));
  // Deleting the menu leaves its entries alive: QMenu doesn't take ownership of actions added to
  // it, and these belong to the window or the command table.
  delete menu;
}

void CCodeProfileWindow::UpdateActions() {
  const CCodeProfileItem& item = CurrentItem();
  const U32 id = item.GetId();
  // The marks are looked up by item id, and the kind is tested first so that a missing row never
  // matches one.
  const bool load = item.kind != CP_ITEM_NONE && model->loadFilters.marks.contains(id);
  const bool cov = item.kind != CP_ITEM_NONE && model->coverageFilters.marks.contains(id);
  actionCPExcludeFromLoad->setChecked(load);
  actionCPExcludeFromCov->setChecked(cov);
  // Include is offered only when the item is excluded from both load and coverage. If just one
  // mark is set, the action still reads Exclude, so triggering it is presented as completing the
  // pair.
  if (load && cov) {
    actionCPToggleFilters->setText(tr("&Include in Load && Code Coverage"));
    actionCPToggleFilters->setIcon(GUI_GetIcon(QStringLiteral("funnel--plus.png")));
  } else {
    actionCPToggleFilters->setText(tr("E&xclude from Load && Code Coverage"));
    actionCPToggleFilters->setIcon(GUI_GetIcon(QStringLiteral("funnel--minus.png")));
  }
  actionCPShowInDisassembly->setChecked(APPVAR_Get(PREF_SHOW_EXEC_COUNTERS_ASM) != 0);
  actionCPShowInSource->setChecked(APPVAR_Get(PREF_SHOW_EXEC_COUNTERS_SRC) != 0);
  // The filter commands' enabled state is the main window's: the same
  // whether or not this window is made.
  CModelViewWindow::UpdateActions();
}

// ---- export ----

bool CCodeProfileWindow::ExportToFile(QWidget* parent, const QString& file, U32 options, const QString& items) {
  CCodeProfileExportDialog* dialog = new CCodeProfileExportDialog(parent);
  // The items arrive as one comma-separated text, and empty parts are dropped: "a,,b" gives two
  // items and an empty text gives none.
  const int r = dialog->Export(file, options, items.split(QLatin1Char(','), Qt::SkipEmptyParts));
  delete dialog;
  return r >= 0;
}

void CCodeProfileWindow::ExportDialog() { OnActionExportTriggered(); }

void CCodeProfileWindow::OnActionExportTriggered() {
  CCodeProfileExportDialog* dialog = new CCodeProfileExportDialog(this);
  // The dialog has its own model, so the window's filters are handed over before it runs;
  // otherwise its figures could differ from those in the window.
  dialog->GetModel()->loadFilters = model->loadFilters;
  dialog->GetModel()->coverageFilters = model->coverageFilters;
  if (RunDialogHook(dialog) == QDialog::Accepted) {
    const QString file = dialog->GetOutputFileName();
    const U32 options = dialog->GetOptions();
    const QString items = dialog->GetSelectedItems().join(QLatin1Char(','));
    // The export runs as a command with its choices as text, in the form ExportToFile takes: file,
    // options as a decimal number, and items joined by commas. An item containing a comma would be
    // split in two there.
    CMD_Execute(CMD_EXPORT_CODE_PROFILE, CMD_VALUES{file, QString::number(options), items});
  }
  delete dialog;
}
