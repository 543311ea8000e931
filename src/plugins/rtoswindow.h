// rtoswindow.h: CRTOSWindow, the one window listing the tasks of the
// operating system on the target as its awareness plug-in reports them,
// with state icons, the running task and task activation: the shown
// execution context switches to a task's saved registers until the next
// halt or step. GUI thread only.
#pragma once

#include <QList>
#include <QMap>
#include <QPixmap>
#include <QRegularExpression>

#include "plugins/pluginwindow.h"

class QAction;
class QMenu;

// One task row.
struct RTOS_TASK_INFO {
  U32 id;
  I32 handle;
  QString name;
  QString state;
};

// State icons: squares for every task, arrows for the active one.
enum RTOS_STATE_ICON { RSI_READY, RSI_RUNNING, RSI_WAITING, RSI_NONE, RSI_COUNT };

class CTaskDataModel : public CPluginDataModel {
  Q_OBJECT
 public:
  CTaskDataModel(CTreeView* view, bool showStateIcons);
  const QPixmap& GetIcon(int row, int column) const override;
  void SetStatePatterns(const QList<QRegularExpression>& patterns);
  const QList<QRegularExpression>& GetStatePatterns() const { return m_statePatterns; }
  bool ShowsStateIcons() const { return m_showStateIcons; }

  static void CreateStateIcons();
  // The icon of a state, square or arrow; created on first use.
  static const QPixmap& StateIcon(int state, bool arrow);

 private:
  // The state of a row by the state column the first pattern finds; -1 when
  // no header matches.
  int RowState(int row) const;

  QList<QRegularExpression> m_statePatterns;
  bool m_showStateIcons;
  static QPixmap* s_stateIcons[2 * RSI_COUNT];
};

class CRTOSWindow : public CPluginWindow {
  Q_OBJECT
 public:
  // With a parent: creates the one window; without: the one that exists.
  static CRTOSWindow* Instance(QWidget* parent = nullptr);
  ~CRTOSWindow() override;

  QString GetName() const override;
  void SetColor(int colorId, QColor& color) override;
  int AddView(const QString& name, bool flag) override;
  int AddColumn(const QString& name) override;
  void Refresh(bool force) override;
  void OnContextMenuRequested(QPoint point) override;
  void OnDeviceHaltDone(U64 pc, HALT_REASONS reason) override;
  void OnDeviceStepped(U64 pc) override;
  void OnDeviceDisconnectDone() override;
  using CPluginWindow::AddView;

  int AddTaskView(const QString& name, bool defaultColumns, bool stateIcons);
  CTreeView* GetTaskListView() const;
  void SetStatePatterns(const QList<QRegularExpression>& patterns);
  void SetTaskHandle(int row, I32 handle);
  void SetActiveTaskRegs(const QList<U32>& regs);
  RTOS_TASK_INFO GetTaskInfo(int row) const;
  void FindRunningTask();
  void ActivateTask(int row);
  void RestoreCpuContext();
  int GetTaskRegsScript(int row);
  // Register names by core register index, from the first register window.
  QStringList GetCoreRegNames() const;
  int GetRunningTask() const { return m_runningTask; }
  int GetActiveTask() const { return m_activeTask; }
  const QList<U32>& GetActiveTaskRegs() const { return m_taskRegs; }

  static CRTOSWindow* s_instance;
  // The task whose context is shown instead of the CPU's; 0 none.
  static U32 s_taskContextId;

 public slots:
  void OnSysVarChanged(int id, I64 value) override;
  void OnItemActivated(QObject* view, const QModelIndex& index) override;
  void OnMenuActionTriggered(QAction* action);
  void OnActionEditTriggered();
  void OnActionRefreshTriggered();
  void OnActionReloadTriggered();

 private:
  explicit CRTOSWindow(QWidget* parent);
  void AddPluginActions(QMenu* menu);
  void AddViewsMenu(QMenu* menu);
  // Frame 0 from the shared register set and the execution state job.
  void ShowContext(U32 taskId);

  int m_runningTask = 0;
  int m_activeTask = 0;
  int m_idColumn = -1;
  int m_nameColumn = -1;
  int m_stateColumn = -1;
  QMap<int, I32> m_taskHandles;
  QList<U32> m_taskRegs;
  // Disconnect reports seen: an update during which one came in (target
  // waits let it in) wrote rows of a target that is gone.
  U32 m_disconnects = 0;
};
