// The RTOS window with its task model and the Threads object of RTOS
// scripts: task views, the running task, task ids, state icons, and the
// registers a row hands over when it is activated.
#include <QFile>
#include <QSortFilterProxyModel>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

#include "../common/log_capture.h"
#include "foundation/app/appvars.h"
#include "plugins/jsmanager.h"
#include "plugins/jsplugin.h"
#include "plugins/rtoswindow.h"
#include "ui/widgets/style.h"
#include "ui/widgets/treeview.h"

namespace {

bool SameIcon(const QPixmap& a, const QPixmap& b) { return !a.isNull() && a.toImage() == b.toImage(); }

struct RtosWindowTest : ::testing::Test {
  QWidget parent;
  CRTOSWindow* w = CRTOSWindow::Instance(&parent);
  QTemporaryDir dir;
  TEST_LogCapture log;
  void TearDown() override {
    CJavaScriptManager::Instance()->UnloadAll();
    delete w;
  }
  CJavaScriptRTOS* Load(const QByteArray& text) {
    APPVAR_Set(PREF_PLUGIN_FUNC_EXEC_TIME_LIMIT, 2000);
    const QString path = dir.filePath(QStringLiteral("os.js"));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    f.close();
    if (CJavaScriptManager::Instance()->Load(PLUGINCMD_SCRIPT_RTOS, path) != 0) return nullptr;
    return static_cast<CJavaScriptRTOS*>(CJavaScriptManager::Instance()->GetPlugin(path));
  }
  void Rows(const QList<QStringList>& rows) {
    for (const QStringList& r : rows) {
      const int row = w->GetRowCount();
      ASSERT_EQ(w->AddRow(), 0);
      for (int c = 0; c < r.size(); c++) w->SetValue(row, c, r[c]);
    }
  }
};

TEST_F(RtosWindowTest, FirstColumnMakesTheTaskListWithStateIcons) {
  EXPECT_EQ(CRTOSWindow::Instance(), w);
  EXPECT_EQ(w->GetName(), QStringLiteral("RTOS"));
  w->ExecCommand(QStringLiteral("AddColumn"), QStringLiteral("Name"), {}, {});
  w->ExecCommand(QStringLiteral("AddColumn"), QStringLiteral("State"), {}, {});
  ASSERT_NE(w->GetTaskListView(), nullptr);
  EXPECT_EQ(w->GetTaskListView()->objectName(), QStringLiteral("Task List"));
  EXPECT_FALSE(w->GetTaskListView()->isHidden());
  EXPECT_EQ(w->GetTaskListView()->header()->sectionSize(0), 110);
  Rows({{"a", "Waiting for event"}, {"b", "Suspended"}, {"c", "EXECUTING"}, {"d", "Ready"}});
  w->Refresh(true);
  EXPECT_EQ(w->GetRunningTask(), 2);  // "Executing" or "Running", any letter case
  struct Case {
    int row, state;
  };
  for (const Case& c : {Case{0, RSI_WAITING}, Case{1, RSI_NONE}, Case{2, RSI_RUNNING}, Case{3, RSI_READY}})
    EXPECT_TRUE(SameIcon(w->GetIcon(c.row, 1), CTaskDataModel::StateIcon(c.state, false))) << c.row;
  // The active task (after a refresh, the running one) carries the arrow in
  // column 0.
  EXPECT_EQ(w->GetActiveTask(), 2);
  EXPECT_TRUE(SameIcon(w->GetIcon(2, 0), CTaskDataModel::StateIcon(RSI_RUNNING, true)));
  EXPECT_TRUE(w->GetIcon(0, 0).isNull());
  // Colours changed: the icons follow.
  const QImage before = CTaskDataModel::StateIcon(RSI_RUNNING, false).toImage();
  const QColor old = GUI_GetColor(COLOR_PC_ACTIVE);
  GUI_SetColor(COLOR_PC_ACTIVE, QColor(Qt::blue), false);
  QColor blue(Qt::blue);
  w->SetColor(COLOR_PC_ACTIVE, blue);
  EXPECT_NE(CTaskDataModel::StateIcon(RSI_RUNNING, false).toImage(), before);
  GUI_SetColor(COLOR_PC_ACTIVE, old, false);
  QColor back = old;
  w->SetColor(COLOR_PC_ACTIVE, back);
}

TEST_F(RtosWindowTest, RunningTaskAndTaskIds) {
  w->AddTaskView(QStringLiteral("Task List"), false, true);
  w->SetColumns({QStringLiteral("ID"), QStringLiteral("Name"), QStringLiteral("State")});
  Rows({{"0x2000", "a", "ready"}, {"abc", "b", "RUNNING"}, {"task1", "c", "x"}, {"", "d", "y"}});
  w->Refresh(true);
  EXPECT_EQ(w->GetRunningTask(), 1);
  EXPECT_EQ(w->GetActiveTask(), 1);
  auto* proxy = qobject_cast<QSortFilterProxyModel*>(w->GetTaskListView()->model());
  EXPECT_EQ(proxy->mapToSource(w->GetTaskListView()->currentIndex()).row(), 1);
  EXPECT_EQ(w->GetTaskInfo(0).id, 0x2000u);
  EXPECT_EQ(w->GetTaskInfo(1).id, 0xABCu);
  EXPECT_EQ(w->GetTaskInfo(2).id, 3u);
  EXPECT_EQ(w->GetTaskInfo(1).name, QStringLiteral("b"));
  EXPECT_EQ(w->GetTaskInfo(1).state, QStringLiteral("RUNNING"));
  // Handles 0 name the running task: the smallest such row.
  w->SetTaskHandle(3, 0);
  w->SetTaskHandle(1, 5);
  w->SetTaskHandle(2, 0);
  w->FindRunningTask();
  EXPECT_EQ(w->GetRunningTask(), 2);
}

TEST_F(RtosWindowTest, ThreadsFillTheWindowAndHandOverRegisters) {
  CJavaScriptRTOS* p = Load(
      "var asked = -1;\n"
      "function getOSName() { return 'ZK'; }\n"
      "function update() {\n"
      "  Threads.clear();\n"
      "  Threads.newqueue('Task List');\n"
      "  Threads.add('idle', 1, 'Ready', 0x20001000);\n"
      "  Threads.add('main', '10', 'Running', [1, 2, 3]);\n"
      "  Threads.add('tick', 9, 'Waiting', undefined);\n"
      "  Threads.add('none', 2, 'Ready', null);\n"
      "  Threads.add('bad', 3, 'Ready', true);\n"
      "}\n"
      "function getregs(h) { asked = h; return [9, 8]; }\n");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(w->GetName(), QStringLiteral("ZK"));
  w->Refresh(true);
  ASSERT_EQ(w->GetRowCount(), 4);  // the boolean task is refused
  EXPECT_NE(log.Text().find("function argument 3 has invalid type BOOL"), std::string::npos) << log.Text();
  EXPECT_EQ(w->GetColumnCount(), 3);  // Name, Priority, State
  EXPECT_EQ(w->GetValue(1, 1), QStringLiteral("10"));
  EXPECT_EQ(w->GetRunningTask(), 2);  // an undefined handle: the CPU's own task
  // Priority sorts by number.
  CTreeView* v = w->GetTaskListView();
  v->sortByColumn(1, Qt::AscendingOrder);
  EXPECT_EQ(v->model()->index(3, 1).data().toString(), QStringLiteral("10"));

  auto activate = [&](int row) { return p->CallFunction(JSF_RTOS_SETACTIVETASK, {QString::number(row)}); };
  EXPECT_EQ(activate(0), 0);
  EXPECT_EQ(w->GetActiveTaskRegs(), (QList<U32>{9, 8}));
  ESCompletion asked;
  p->Evaluate(QStringLiteral("asked\n"), &asked);
  EXPECT_EQ(asked.value.number, 536875008.0);
  EXPECT_EQ(activate(1), 0);
  EXPECT_EQ(w->GetActiveTaskRegs(), (QList<U32>{1, 2, 3}));
  EXPECT_EQ(activate(2), 0);
  EXPECT_TRUE(w->GetActiveTaskRegs().isEmpty());
  EXPECT_EQ(log.Count("cannot activate task with undefined handle"), 0);
  EXPECT_EQ(activate(3), 0);
  EXPECT_EQ(log.Count("cannot activate task with undefined handle"), 1);
  // Without a core, the window builds no task context from them.
  EXPECT_EQ(w->GetTaskRegsScript(1), -1);
}

TEST_F(RtosWindowTest, ThreadsArgumentErrors) {
  CJavaScriptRTOS* p = Load(
      "function update() {\n"
      "  Threads.newqueue('Q');\n"
      "  Threads.setColor('State');\n"
      "  Threads.setColor('State', 'Ready');\n"
      "  Threads.newqueue('');\n"
      "  Threads.setColumns('A', 5);\n"
      "  Threads.add2('missing', 'x');\n"
      "  Threads.add();\n"
      "  Threads.shown(3);\n"
      "  return Threads.shown('Q');\n"
      "}\n");
  ASSERT_NE(p, nullptr);
  QVariant shown;
  EXPECT_EQ(p->CallFunction(JSF_RTOS_UPDATE, {}, &shown), 0);
  EXPECT_EQ(log.Count("invalid number of function argument(s)"), 2);  // setColor with one, shown(3)
  EXPECT_EQ(log.Count("empty function argument"), 1);
  EXPECT_NE(log.Text().find("function argument 1 has invalid type NUMBER"), std::string::npos);
  EXPECT_NE(log.Text().find("invalid function argument missing"), std::string::npos);
  EXPECT_EQ(w->GetColumnCount(), 0);  // setColumns left the view without columns
  EXPECT_EQ(w->GetRowCount(), 1);     // add() adds an empty row for an undefined task

  // A disassembly plug-in may not use Threads.
  const QString dasm = dir.filePath(QStringLiteral("d.js"));
  QFile f(dasm);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("function init() { Threads.clear(); }\n");
  f.close();
  ASSERT_EQ(CJavaScriptManager::Instance()->Load(PLUGINCMD_SCRIPT_DASM, dasm), 0);
  CJavaScriptManager::Instance()->GetPlugin(dasm)->CallInitFunction();
  EXPECT_NE(log.Text().find("Illegal function invoked: Threads.prototype.clear"), std::string::npos) << log.Text();
}

// An update that fails after it cleared the rows (a run-time error, the
// time limit, a result that is no list) leaves the rows of the last good
// update, named in a message; the next good update replaces them.
TEST_F(RtosWindowTest, FailedUpdateKeepsTheLastGoodRows) {
  CJavaScriptRTOS* p = Load(
      "var mode = 0, x = null, columns = false;\n"
      "function update() {\n"
      "  Threads.clear();\n"
      "  if (!columns) { Threads.setColumns('Name', 'State'); columns = true; }\n"
      "  if (mode == 0) { Threads.add('a', 'Running', 0); Threads.add('b', 'Ready', 0x20001000); }\n"
      "  if (mode == 1) { Threads.add('half', 'Ready', 1); x.y = 1; }\n"
      "  if (mode == 2) { Threads.add('half', 'Ready', 1); for (;;) {} }\n"
      "  if (mode == 3) { Threads.add('c', 'Running', 0); }\n"
      "}\n");
  ASSERT_NE(p, nullptr);
  APPVAR_Set(PREF_PLUGIN_FUNC_EXEC_TIME_LIMIT, 200);
  auto rows = [this] {
    QList<QStringList> all;
    for (int r = 0; r < w->GetRowCount(); r++) all.append({w->GetValue(r, 0), w->GetValue(r, 1)});
    return all;
  };
  w->Refresh(true);
  const QList<QStringList> good = rows();
  ASSERT_EQ(good, (QList<QStringList>{{"a", "Running"}, {"b", "Ready"}}));
  const struct {
    const char* mode;
    const char* message;
  } failures[] = {{"1", "can't convert null to an object"}, {"2", "execution time limit exceeded"}};
  for (const auto& f : failures) {
    ESCompletion c;
    ASSERT_EQ(p->Evaluate(QStringLiteral("mode = %1\n").arg(QLatin1String(f.mode)), &c), 0);
    const size_t before = log.Text().size();
    w->Refresh(true);
    EXPECT_EQ(rows(), good) << "mode " << f.mode;
    EXPECT_EQ(w->GetRunningTask(), 0) << "mode " << f.mode;
    EXPECT_NE(log.Text().find(f.message, before), std::string::npos) << "mode " << f.mode << "\n" << log.Text();
    // A stopped update disables the plug-in (its next update would be
    // stopped again): later updates keep the rows until it is loaded again.
    if (QByteArray(f.mode) != "2") continue;
    ASSERT_TRUE(p->IsDisabled());
    w->Refresh(true);
    EXPECT_EQ(rows(), good);
    const QString path = p->GetPath();
    CJavaScriptManager* m = CJavaScriptManager::Instance();
    ASSERT_EQ(m->Unload(p), 0);
    ASSERT_EQ(m->Load(PLUGINCMD_SCRIPT_RTOS, path), 0);
    p = static_cast<CJavaScriptRTOS*>(m->GetPlugin(path));
    ASSERT_NE(p, nullptr);
  }
  ESCompletion c;
  ASSERT_EQ(p->Evaluate(QStringLiteral("mode = 3\n"), &c), 0);
  w->Refresh(true);
  EXPECT_EQ(rows(), (QList<QStringList>{{"c", "Running"}}));

  // The disconnect's report coming in while the update runs (a target wait
  // lets it in), at its first row and at a failure: nothing of that update
  // stays, neither its rows nor the ones put back.
  for (const char* mode : {"0", "1"}) {
    ASSERT_EQ(p->Evaluate(QStringLiteral("mode = %1\n").arg(QLatin1String(mode)), &c), 0);
    bool reported = false;
    const QMetaObject::Connection hook =
        QObject::connect(w->GetCurrentModel(), &QAbstractItemModel::rowsInserted, [this, &reported] {
          if (!reported) w->OnDeviceDisconnectDone();
          reported = true;
        });
    w->Refresh(true);
    QObject::disconnect(hook);
    EXPECT_TRUE(reported) << "mode " << mode;
    EXPECT_EQ(w->GetRowCount(), 0) << "mode " << mode;
    EXPECT_EQ(w->GetTaskInfo(0).handle, 0) << "mode " << mode;
    EXPECT_EQ(w->GetRunningTask(), -1) << "mode " << mode;
  }
  ASSERT_EQ(p->Evaluate(QStringLiteral("mode = 3\n"), &c), 0);
  w->Refresh(true);
  EXPECT_EQ(rows(), (QList<QStringList>{{"c", "Running"}}));
}

}  // namespace
