// rtoswindow.cpp: the RTOS window and its task model.
#include "plugins/rtoswindow.h"

#include <QAction>
#include <QCursor>
#include <QHeaderView>
#include <QPainter>
#include <QPainterPath>
#include <QSplitter>
#include <cstring>

#include "commands/cmdrun.h"
#include "core/callstack.h"
#include "core/corehost.h"
#include "device/device.h"
#include "foundation/app/appvars.h"
#include "foundation/app/cmdids.h"
#include "foundation/app/log.h"
#include "plugins/jsmanager.h"
#include "plugins/jsplugin.h"
#include "plugins/osplugin.h"
#include "ui/windows/registers/regwindow.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/widgets/helpers.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/input.h"
#include "ui/widgets/style.h"
#include "ui/widgets/treeview.h"

namespace {

// Lets an RTOS plug-in, either a script or one behind the OSPLUGIN_ calls, fill task tables, and
// shows the call stack of a task the user picks. Refresh runs the plug-in's update, restores the
// old rows if it fails, and then works out which row is the running task. Activating another row
// obtains that task's registers and rebuilds the call stack from them, and s_taskContextId
// remembers the task. The next halt or step sees that id and returns to the CPU's own context.
const char* const kTaskList = "Task List";

// The texts of every view's rows, put back when an update fails half-way
// (a script error or time limit after the plug-in cleared its rows): the
// window keeps the rows of the last good update.
typedef QMap<QString, QList<QStringList>> RTOS_KEPT_ROWS;

RTOS_KEPT_ROWS _KeepRows(const CPluginWindow* w) {
  RTOS_KEPT_ROWS kept;
  for (const QString& name : w->GetViewNames()) {
    const CPluginDataModel* m = w->GetModel(name);
    if (!m) continue;
    // Creates the entry even for a table without rows, so that _PutBackRows also clears rows a
    // failed update added to it.
    QList<QStringList>& rows = kept[name];
    for (int r = 0; r < m->rowCount(); r++) {
      QStringList texts;
      for (int c = 0; c < m->columnCount(); c++) texts.append(m->GetValue(r, c));
      rows.append(texts);
    }
  }
  return kept;
}

// Views that no longer exist are skipped, and texts beyond the present column count are dropped,
// since the failed update may have changed both. Only texts come back; state icons are worked out
// from them in CTaskDataModel::GetIcon.
void _PutBackRows(const CPluginWindow* w, const RTOS_KEPT_ROWS& kept) {
  for (auto it = kept.cbegin(); it != kept.cend(); ++it) {
    CPluginDataModel* m = w->GetModel(it.key());
    if (!m) continue;
    m->Clear();
    for (const QStringList& texts : it.value()) {
      const int row = m->rowCount();
      if (m->AddRow() < 0) break;
      for (int c = 0; c < texts.size() && c < m->columnCount(); c++) m->SetValue(row, c, texts[c]);
    }
  }
}

// The order is fixed by RowState: entry 0 finds the state column by its header, entries 1 to 3
// recognise ready, running and waiting. A pattern may match anywhere in the text.
QList<QRegularExpression> _DefaultPatterns() {
  return {QRegularExpression(QStringLiteral("State|Status")), QRegularExpression(QStringLiteral("Ready*")),
          QRegularExpression(QStringLiteral("Running|Executing")), QRegularExpression(QStringLiteral("Waiting*"))};
}

QColor _StateColor(int state) {
  switch (state) {
    case RSI_RUNNING: return GUI_GetColor(COLOR_PC_ACTIVE);
    case RSI_READY: return GUI_GetColor(COLOR_PC_INACTIVE);
    case RSI_WAITING: return QColor::fromRgba(0xFFFFAAAAu);
    default: return GUI_GetColor(COLOR_CALL_SITE_ACTIVE);
  }
}

QPixmap _DrawIcon(const QColor& fill, bool arrow) {
  QPixmap p(16, 16);
  p.fill(Qt::transparent);
  QPainter painter(&p);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QColor::fromRgba(0xFF777777u));
  painter.setBrush(fill);
  if (arrow) {
    const QPointF points[3] = {QPointF(2, 2), QPointF(14, 8), QPointF(2, 14)};
    painter.drawPolygon(points, 3);
  } else {
    painter.drawRoundedRect(QRectF(2, 2, 12, 12), 1, 1);
  }
  return p;
}

// False without a connected device too, so tasks can also be examined in a loaded debug snapshot.
bool _TargetRunning() {
  const CDevice* d = CDevice::Instance();
  return d && d->IsConnected() && !d->IsHalted();
}

// Null both when no script is set and when the script is not valid. Callers that must tell the two
// apart ask HasPlugin themselves: Refresh does not turn to the OSPLUGIN_ functions while a script
// is set.
CJavaScript* _RtosScript() {
  CJavaScriptManager* m = CJavaScriptManager::Instance();
  if (!m->HasPlugin(PLUGINCMD_SCRIPT_RTOS)) return nullptr;
  CJavaScript* p = m->GetRTOSPlugin();
  return p && p->IsValidType() ? p : nullptr;
}

}  // namespace

// ---- the task model -------------------------------------------------------------------------

QPixmap* CTaskDataModel::s_stateIcons[2 * RSI_COUNT] = {};

CTaskDataModel::CTaskDataModel(CTreeView* view, bool showStateIcons)
    : CPluginDataModel(view), m_showStateIcons(showStateIcons) {}

// The first RSI_COUNT icons are squares, the next RSI_COUNT are arrows in the same colours, so
// index RSI_COUNT + RSI_READY is the ready arrow. Old pixmaps are deleted here, so a reference
// from StateIcon must not be kept across a call.
void CTaskDataModel::CreateStateIcons() {
  for (int i = 0; i < 2 * RSI_COUNT; i++) {
    delete s_stateIcons[i];
    s_stateIcons[i] = new QPixmap(_DrawIcon(_StateColor(i % RSI_COUNT), i >= RSI_COUNT));
  }
}

const QPixmap& CTaskDataModel::StateIcon(int state, bool arrow) {
  // Drawn on first use, since pixmaps cannot be made before the application object exists.
  if (!s_stateIcons[0]) CreateStateIcons();
  return *s_stateIcons[(arrow ? RSI_COUNT : 0) + state];
}

// Works on copies, so the caller's patterns keep their options while the stored ones ignore case.
void CTaskDataModel::SetStatePatterns(const QList<QRegularExpression>& patterns) {
  m_statePatterns.clear();
  for (QRegularExpression p : patterns) {
    p.setPatternOptions(p.patternOptions() | QRegularExpression::CaseInsensitiveOption);
    m_statePatterns.append(p);
  }
}

int CTaskDataModel::RowState(int row) const {
  // A pattern missing from a short list matches every text.
  auto pattern = [this](int i) {
    return i < m_statePatterns.size() ? m_statePatterns[i] : QRegularExpression();
  };
  int column = -1;
  // The first header that matches is taken, and -1 tells the caller that the table has no state
  // column.
  for (int c = 0; c < m_headers.size() && column < 0; c++)
    if (pattern(0).match(m_headers[c]).hasMatch()) column = c;
  if (column < 0) return -1;
  const QString text = GetValue(row, column);
  // The order decides when several patterns match. With a list that holds only the header pattern,
  // every row counts as ready, because the missing entry 1 matches any text.
  if (pattern(1).match(text).hasMatch()) return RSI_READY;
  if (pattern(2).match(text).hasMatch()) return RSI_RUNNING;
  if (pattern(3).match(text).hasMatch()) return RSI_WAITING;
  return RSI_NONE;
}

// Icons are chosen at each request rather than stored, so they follow the active task and the
// state text without further updates. The active task gets an arrow in column 0, a state column
// gets squares, and other cells fall back to the icon set by the plug-in.
const QPixmap& CTaskDataModel::GetIcon(int row, int column) const {
  const CRTOSWindow* w = CRTOSWindow::s_instance;
  if (m_showStateIcons && column == 0 && w && row == w->GetActiveTask()) {
    if (m_statePatterns.isEmpty()) return StateIcon(RSI_NONE, true);
    // A table without a state column still marks its active task, with the arrow of RSI_NONE.
    const int state = RowState(row);
    return StateIcon(state < 0 ? RSI_NONE : state, true);
  }
  if (m_showStateIcons && !m_statePatterns.isEmpty() && column >= 0 && column < m_headers.size() &&
      (m_headers[column] == QLatin1String("Status") || m_headers[column] == QLatin1String("State"))) {
    const int state = RowState(row);
    return state < 0 ? EmptyPixmap() : StateIcon(state, false);
  }
  return CPluginDataModel::GetIcon(row, column);
}

// ---- the window -----------------------------------------------------------------------------

CRTOSWindow* CRTOSWindow::s_instance = nullptr;
U32 CRTOSWindow::s_taskContextId = 0;

// Without a parent this only looks the window up and may return null. With one it creates a new
// window, which becomes the instance.
CRTOSWindow* CRTOSWindow::Instance(QWidget* parent) {
  if (!parent) return s_instance;
  s_instance = new CRTOSWindow(parent);
  return s_instance;
}

CRTOSWindow::CRTOSWindow(QWidget* parent) : CPluginWindow(parent, QString()) { setFocusPolicy(Qt::NoFocus); }

CRTOSWindow::~CRTOSWindow() {
  // The test keeps a window that is destroyed late from clearing the pointer to a newer one.
  if (s_instance == this) s_instance = nullptr;
}

// A script that is set but not valid gives no name, and the title falls back to "RTOS".
QString CRTOSWindow::GetName() const {
  QString name;
  if (CJavaScriptManager::Instance()->HasPlugin(PLUGINCMD_SCRIPT_RTOS)) {
    if (const CJavaScript* p = _RtosScript()) name = p->GetName();
  } else if (OSPLUGIN_IsLoaded()) {
    name = OSPLUGIN_GetName(OSPLUGIN_KIND_OS);
  }
  return name.isEmpty() ? QStringLiteral("RTOS") : name;
}

// The icons have their colours painted in, so a colour change means drawing them again; the
// arguments are not needed for that.
void CRTOSWindow::SetColor(int, QColor&) {
  CTaskDataModel::CreateStateIcons();
  Repaint();
}

int CRTOSWindow::AddView(const QString& name, bool flag) { return AddTaskView(name, flag, false); }

int CRTOSWindow::AddTaskView(const QString& name, bool defaultColumns, bool stateIcons) {
  if (GetView(name)) {
    SelectView(name);
    return -1;
  }
  CTreeView* view = new CTreeView(m_splitter, true);
  view->setSortingEnabled(true);
  CTaskDataModel* model = new CTaskDataModel(view, stateIcons);
  // Makes the new view current. The patterns and default columns that follow go to the current
  // model, so they must come after this call.
  const int rc = CPluginWindow::AddView(name, view, model);
  SetStatePatterns(_DefaultPatterns());
  if (defaultColumns && GetColumnCount() == 0) {
    AddColumn(QStringLiteral("Name"));
    AddColumn(QStringLiteral("Priority"));
    AddColumn(QStringLiteral("State"));
    SetValueColumn(QStringLiteral("Priority"), true);
  }
  return rc;
}

// A plug-in may add columns without creating a view: the first column then creates "Task List",
// with state icons, and shows it.
int CRTOSWindow::AddColumn(const QString& name) {
  if (GetViewCount() == 0) {
    AddTaskView(QString::fromLatin1(kTaskList), false, true);
    ShowView(QString::fromLatin1(kTaskList), true);
  }
  return CPluginWindow::AddColumn(name);
}

// Falls back to the view added first when none is called "Task List"; null when there are no
// views.
CTreeView* CRTOSWindow::GetTaskListView() const {
  if (CTreeView* v = GetView(QString::fromLatin1(kTaskList))) return v;
  return GetFirstView();
}

// Applies to the current view only, so patterns are set once per view while it is selected.
void CRTOSWindow::SetStatePatterns(const QList<QRegularExpression>& patterns) {
  auto* m = qobject_cast<CTaskDataModel*>(GetCurrentModel());
  if (!m) return;
  m->SetStatePatterns(patterns);
  CTaskDataModel::CreateStateIcons();
}

void CRTOSWindow::SetTaskHandle(int row, I32 handle) { m_taskHandles[row] = handle; }

// GetTaskRegsScript empties this list, calls the script and then reads it, so the registers have
// to be handed over while that script function runs.
void CRTOSWindow::SetActiveTaskRegs(const QList<U32>& regs) { m_taskRegs = regs; }

RTOS_TASK_INFO CRTOSWindow::GetTaskInfo(int row) const {
  RTOS_TASK_INFO info;
  info.name = GetValue(row, m_nameColumn);
  info.state = GetValue(row, m_stateColumn);
  // The ID column is read as hexadecimal with or without the prefix: "0x20" and "20" both give 32.
  // A text that does not convert, or a missing ID column, gives the row number plus one, so row 0
  // gets id 1 and the id is not 0.
  QString id = GetValue(row, m_idColumn).trimmed();
  if (id.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) id = id.mid(2);
  bool ok = false;
  const U32 value = id.toUInt(&ok, 16);
  info.id = ok ? value : (U32)(row + 1);
  info.handle = m_taskHandles.value(row, 0);
  return info;
}

void CRTOSWindow::Refresh(bool force) {
  CTreeView* taskList = GetTaskListView();
  // The handles are tied to row numbers, which the update may assign differently, so the old ones
  // are cleared first. The copy is put back together with the old rows if the update fails.
  const QMap<int, I32> handles = m_taskHandles;
  m_taskHandles.clear();
  if (force || IsVisible()) {
    CJavaScriptManager* m = CJavaScriptManager::Instance();
    const RTOS_KEPT_ROWS kept = _KeepRows(this);
    // A disconnect handled while the plug-in runs raises m_disconnects, so a different count
    // afterwards shows that one came in between.
    const U32 disconnects = m_disconnects;
    int rc = 0;
    if (m->HasPlugin(PLUGINCMD_SCRIPT_RTOS)) {
      // While the target runs the script is not called; rc stays 0 and the present rows remain.
      if (CJavaScript* p = _RtosScript())
        if (!_TargetRunning()) rc = p->CallFunction(JSF_RTOS_UPDATE, {});
    } else if (OSPLUGIN_HasOnUpdate() && !GUI_ShuttingDown) {
      rc = OSPLUGIN_CallOnUpdate(GetUserData());
      LOG_GuiFileOnly(QStringLiteral("OnUpdate returns ") + QString::number(rc));
    }
    if (rc < 0) {
      _PutBackRows(this, kept);
      m_taskHandles = handles;
    }
    // The disconnect's report came in while the plug-in ran and cleared the
    // rows: what the plug-in wrote afterwards, or what was put back,
    // describes a target that is gone.
    if (m_disconnects != disconnects && TestFlag(WF_CLEAR_ON_DISCONNECT)) {
      LOG_GuiFileOnly(QStringLiteral("RTOS update overtaken by a disconnect"));
      CPluginWindow::Clear();
      m_taskHandles.clear();
    }
  }
  CPluginWindow::Refresh(force);
  if (GetTaskListView()) {
    // Looked up after each update, because the plug-in may have changed the columns. "Status" is
    // preferred to "State"; a missing column gives -1, for which GetValue returns an empty text.
    m_idColumn = GetColumnIndex(QStringLiteral("ID"));
    m_nameColumn = GetColumnIndex(QStringLiteral("Name"));
    m_stateColumn = GetColumnIndex(QStringLiteral("Status"));
    if (m_stateColumn < 0) m_stateColumn = GetColumnIndex(QStringLiteral("State"));
  }
  FindRunningTask();
  m_activeTask = m_runningTask;
  if (taskList && GetView(taskList->objectName()) == taskList) {
    auto* proxy = qobject_cast<QSortFilterProxyModel*>(taskList->model());
    CPluginDataModel* model = GetModel(taskList->objectName());
    // With no running task the row is -1, the index is invalid, and the list is left with no
    // current row.
    if (proxy && model) taskList->setCurrentIndex(proxy->mapFromSource(model->index(m_activeTask, 0)));
  }
}

// Handles decide first: 0 and -1 both mark a running task, and the lowest such row wins. Handles
// of 5, -1 and 0 for rows 0, 2 and 4 give row 2. Only when no handle qualifies are the state texts
// searched, and -1 means that no running task was found.
void CRTOSWindow::FindRunningTask() {
  QList<int> rows;
  for (auto it = m_taskHandles.cbegin(); it != m_taskHandles.cend(); ++it)
    if (it.value() == 0) rows.append(it.key());
  for (auto it = m_taskHandles.cbegin(); it != m_taskHandles.cend(); ++it)
    if (it.value() == -1) rows.append(it.key());
  if (!rows.isEmpty()) {
    std::sort(rows.begin(), rows.end());
    m_runningTask = rows.first();
    return;
  }
  for (int r = 0; r < GetRowCount(); r++) {
    const QString s = GetValue(r, m_stateColumn);
    if (s.compare(QLatin1String("Executing"), Qt::CaseInsensitive) == 0 ||
        s.compare(QLatin1String("Running"), Qt::CaseInsensitive) == 0) {
      m_runningTask = r;
      return;
    }
  }
  m_runningTask = -1;
}

// On success the core host's register arrays hold the task's registers, which ShowContext then
// unwinds from. Every failure returns a negative value before these arrays are touched.
int CRTOSWindow::GetTaskRegsScript(int row) {
  CJavaScript* p = _RtosScript();
  if (!p) return -1;
  // Emptied before the call, so that registers of an earlier task cannot be taken for this one's.
  m_taskRegs.clear();
  const int rc = p->CallFunction(JSF_RTOS_SETACTIVETASK, {QString::number(row)});
  if (rc < 0) return rc;
  // No registers handed over: no task context can be built.
  if (m_taskRegs.isEmpty()) return -1;
  const COREHOST_REG_ARRAYS* a = COREHOST_GetRegArrays();
  if (!a) return -1;
  FRAME_REG_SET* set = const_cast<FRAME_REG_SET*>(&a->CpuRegs);
  memset(set->Values, 0, (size_t)set->RegCount * set->ValueWidth);
  memset(set->States, 3, set->RegCount);
  memset(set->UnwindRules, 0, sizeof(CORE_LOC) * set->RegCount);
  // Entry i goes to i * ValueWidth, so with 8-byte values register 2 starts at byte 16. Surplus
  // entries are ignored. Registers the script did not supply keep the value 0 and the state 3 from
  // above, while supplied ones get state 0.
  for (int i = 0; i < m_taskRegs.size() && (U32)i < set->RegCount; i++) {
    const U32 v = m_taskRegs[i];
    memcpy(set->Values + (size_t)i * set->ValueWidth, &v, 4);
    set->States[i] = 0;
  }
  return 0;
}

QStringList CRTOSWindow::GetCoreRegNames() const {
  QStringList names;
  const CORE_STATIC_INFO* info = COREHOST_GetStaticInfo();
  const CRegisterWindow* regs = CRegisterWindow::GetRegisterWindow(0);
  const U32 count = info ? info->NumRegs : 0;
  for (U32 i = 0; i < count; i++) names.append(regs ? regs->GetCoreRegisterNames((int)i).value(0) : QString());
  return names;
}

void CRTOSWindow::ShowContext(U32 taskId) {
  s_taskContextId = taskId;
  CCallStack* stack = CCallStack::Instance();
  // The whole stack unwinds from the task's registers, not frame 0 alone.
  stack->SelectedThread = taskId ? taskId : ~0u;
  const COREHOST_REG_ARRAYS* a = COREHOST_GetRegArrays();
  stack->InitTopFrame(a ? const_cast<FRAME_REG_SET*>(&a->CpuRegs) : nullptr);
  DEVICE_JOB job{};
  job.JobType = JT_SET_EXEC_STATE;
  // Read after InitTopFrame, which sets up the frame that the job describes. With no frames the
  // job carries the values of a default frame.
  const CCallFrame f0 = stack->Frames.isEmpty() ? CCallFrame() : stack->Frames.first();
  job.Param0 = f0.PC;
  job.Param1 = f0.PCState;
  job.Param2 = f0.SP;
  job.Param3 = f0.SPState;
  if (CDevice* d = CDevice::Instance()) d->ScheduleJob(&job, 3);
}

void CRTOSWindow::ActivateTask(int row) {
  // Row -1 and the running task need no saved registers: the running task's are those of the CPU.
  // The handles are tested as well, because several rows may be marked as running and
  // m_runningTask holds only the lowest.
  if (row < 0 || row == m_runningTask ||
      (m_taskHandles.contains(row) && (m_taskHandles[row] == 0 || m_taskHandles[row] == -1))) {
    RestoreCpuContext();
    return;
  }
  const U32 id = GetTaskInfo(row).id;
  // The script is asked first and the OSPLUGIN_ function only if that fails. If both fail, the
  // context shown so far stays. The script gets m_activeTask, so callers that pass a real row must
  // have stored it there first.
  if (GetTaskRegsScript(m_activeTask) < 0 && OSPLUGIN_GetTaskRegs(id) != 0) return;
  if (_TargetRunning()) return;
  ShowContext(id);
}

// Clears the selected thread first, so that the stack is no longer tied to a task, and then
// schedules the job that sets the execution state.
void CRTOSWindow::RestoreCpuContext() {
  const CDevice* d = CDevice::Instance();
  CCallStack::Instance()->SelectedThread = 0;
  if (d && d->IsConnected()) {
    s_taskContextId = 0;
    DEVICE_JOB job{};
    job.JobType = JT_SET_EXEC_STATE;
    job.Param0 = 0;
    job.Param1 = 1;
    job.Param2 = 0;
    job.Param3 = 1;
    CDevice::Instance()->ScheduleJob(&job, 3);
    return;
  }
  if (!COREHOST_IsPluginInitialized()) return;
  // Not connected (a debug snapshot): frame 0 from the device's PC and SP.
  s_taskContextId = 0;
  CCallStack::Instance()->InitTopFrame(nullptr);
  const CCallFrame f0 = CCallStack::Instance()->Frames.isEmpty() ? CCallFrame() : CCallStack::Instance()->Frames.first();
  DEVICE_JOB job{};
  job.JobType = JT_SET_EXEC_STATE;
  job.Param0 = f0.PC;
  job.Param1 = f0.PCState;
  job.Param2 = f0.SP;
  job.Param3 = f0.SPState;
  if (CDevice* dev = CDevice::Instance()) dev->ScheduleJob(&job, 3);
}

void CRTOSWindow::OnItemActivated(QObject* view, const QModelIndex& index) {
  CTreeView* taskList = GetTaskListView();
  if (!taskList || view != taskList) return;
  auto* proxy = qobject_cast<QSortFilterProxyModel*>(taskList->model());
  // The view reports the sorted position, while handles and task rows use source rows.
  const int row = proxy ? proxy->mapToSource(index).row() : index.row();
  // Set before ActivateTask, which hands m_activeTask to the script.
  m_activeTask = row;
  ActivateTask(row);
  // The arrow depends on the active task and not on cell contents, so the model has to announce
  // the change for the old and new rows to be drawn again.
  if (CPluginDataModel* m = GetModel(taskList->objectName())) m->EmitDataChanged();
}

void CRTOSWindow::OnSysVarChanged(int id, I64 value) {
  // The unwind source affects how the stack is built, so the active task's context is built again.
  if (id == VAR_CALLSTACK_UNWIND_INFO_SRC) ActivateTask(m_activeTask);
  CPluginWindow::OnSysVarChanged(id, value);
}

void CRTOSWindow::OnDeviceHaltDone(U64 pc, HALT_REASONS reason) {
  // Once the target has moved, the saved registers of the shown task are out of date. Row -1 leads
  // straight to RestoreCpuContext.
  if (s_taskContextId != 0) ActivateTask(-1);
  CPluginWindow::OnDeviceHaltDone(pc, reason);
}

void CRTOSWindow::OnDeviceStepped(U64 pc) {
  if (s_taskContextId != 0) ActivateTask(-1);
  CPluginWindow::OnDeviceStepped(pc);
}

void CRTOSWindow::OnDeviceDisconnectDone() {
  // Counted before the base class is called, so that an update still running in Refresh notices
  // the disconnect when it returns.
  m_disconnects++;
  // The handles go with the rows the disconnect clears.
  if (TestFlag(WF_CLEAR_ON_DISCONNECT)) m_taskHandles.clear();
  CPluginWindow::OnDeviceDisconnectDone();
}

void CRTOSWindow::OnContextMenuRequested(QPoint) {
  if (IsEmpty() || !IsVisible()) return;
  CPopupMenu* menu = new CPopupMenu(QCursor::pos());
  AddPluginActions(menu);
  GUI_AddMenuSeparator(menu, QString());
  if (GetViewCount() > 1) AddViewsMenu(menu);
  if (!menu->isEmpty()) CPopupMenu::Exec(menu, QCursor::pos());
  delete menu;
}

// Reload and edit are offered for scripts only, since both work on the path of the script.
void CRTOSWindow::AddPluginActions(QMenu* menu) {
  menu->addAction(GUI_GetIcon(QStringLiteral("arrow-refresh.png")), QStringLiteral("&Refresh"), this,
                  &CRTOSWindow::OnActionRefreshTriggered);
  if (CJavaScriptManager::Instance()->HasPlugin(PLUGINCMD_SCRIPT_RTOS)) {
    menu->addAction(GUI_GetIcon(QStringLiteral("script--reload.png")), QStringLiteral("Reload &Plugin"), this,
                    &CRTOSWindow::OnActionReloadTriggered);
    menu->addAction(GUI_GetIcon(QStringLiteral("script--pencil.png")), QStringLiteral("&Edit Plugin"), this,
                    &CRTOSWindow::OnActionEditTriggered);
  }
}

void CRTOSWindow::AddViewsMenu(QMenu* menu) {
  QMenu* views = new QMenu(QStringLiteral("Views"), menu);
  // GetViewNames returns a copy, so sorting it for the menu leaves the window's own order as it
  // is.
  QStringList names = GetViewNames();
  std::sort(names.begin(), names.end());
  for (const QString& n : names) {
    QAction* a = views->addAction(n);
    a->setCheckable(true);
    a->setChecked(IsViewVisible(n));
    menu->addAction(a);
  }
  // The signal fires for each action in the menu, including refresh and reload. Their texts name
  // no view, so ShowView ignores them.
  connect(menu, &QMenu::triggered, this, &CRTOSWindow::OnMenuActionTriggered);
}

void CRTOSWindow::OnMenuActionTriggered(QAction* action) {
  // Qt has already toggled the check mark when the signal arrives, so isChecked is the state the
  // user wants.
  ShowView(action->text(), action->isChecked());
  Refresh(false);
}

void CRTOSWindow::OnActionRefreshTriggered() { Refresh(true); }

void CRTOSWindow::OnActionEditTriggered() {
  if (CJavaScript* p = _RtosScript()) CMD_Execute(CMD_FILE_OPEN, {p->GetPath()});
}

void CRTOSWindow::OnActionReloadTriggered() {
  // Setting the script that is already in use, by its own path, is how it is loaded again.
  if (CJavaScript* p = _RtosScript()) CMD_Execute(CMD_PROJECT_SET_OSPLUGIN, {p->GetPath()});
}
