// rtos_script_test.cpp: the awareness script zkernel.js of platform/plugins
// on the scheduler fixture in the simulator, through the project command:
// the same task rows as the native library gives, a task's saved registers
// in frame 0 of the call stack, the switch handler's address, and at the
// application's checkpoint the tasks as gdb reads them on QEMU, with their
// state icons as drawn.
#include <gtest/gtest.h>

#include <QDockWidget>
#include <QHeaderView>
#include <QSignalSpy>
#include <QSortFilterProxyModel>

#include "common/gdb_frames.h"
#include "common/log_capture.h"
#include "common/qemu_gdb.h"
#include "app/wiring.h"
#include "core/callstack.h"
#include "core/corehost.h"
#include "device/device.h"
#include "foundation/app/appvars.h"
#include "handlers_env.h"
#include "plugins/jsmanager.h"
#include "plugins/jsplugin.h"
#include "plugins/osplugin.h"
#include "plugins/rtoswindow.h"
#include "script/vxapi.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/widgets/treeview.h"
#include "ui/windows/core/callstackwindow.h"
#include "ui/windows/symbols/localswindow.h"
#include "ui/windows/symbols/symmodel.h"

namespace {

const QString kZkernelScript = QStringLiteral(ZELTA_SOURCE_DIR "/platform/plugins/zkernel.js");

class RtosScript : public handlers::SimSession {
 protected:
  RtosScript() : SimSession("rtos_cm3_O2") {}
  void SetUp() override {
    SimSession::SetUp();
    if (HasFatalFailure()) return;
    APPVAR_Set(PREF_PLUGIN_FUNC_EXEC_TIME_LIMIT, 5000);
    StartAndReset();
  }
  void TearDown() override {
    handlers::Console("Break.ClearAll ()");
    handlers::Window()->UnloadAllScriptPlugins();
    OSPLUGIN_UnloadAll();
    SimSession::TearDown();
  }
  void RunTo(const char* symbol) {
    const U64 bp = Nm(symbol) & ~1ull;
    ASSERT_NE(bp, 0u) << symbol;
    ASSERT_EQ(handlers::Console(QStringLiteral("Break.Set (0x%1)").arg(bp, 0, 16)).result, 0);
    ASSERT_TRUE(handlers::RunToReportedHalt(QStringLiteral("Debug.Continue ()"),
                                            [bp] { return GetDevice()->GetCurrentPC() == bp; }))
        << std::hex << "pc 0x" << GetDevice()->GetCurrentPC();
  }
  static U32 Word(U32 addr) {
    U32 v = 0;
    EXPECT_EQ(VXAPI::ReadTargetMemory(addr, 4, &v, true), 4);
    return v;
  }
  static QList<QStringList> Rows(CRTOSWindow* w) {
    QList<QStringList> rows;
    w->SelectView(w->GetTaskListView()->objectName());
    for (int r = 0; r < w->GetRowCount(); r++) {
      QStringList row;
      for (int c = 0; c < w->GetColumnCount(); c++) row << w->GetValue(r, c);
      rows << row;
    }
    return rows;
  }
};

TEST_F(RtosScript, SameRowsAsTheNativeLibraryAndTaskContext) {
  RunTo("consumer_step");
  ASSERT_FALSE(HasFatalFailure());
  TEST_LogCapture log;
  EXPECT_EQ(handlers::Console(QStringLiteral("Project.SetOSPlugin (\"%1\")").arg(kZkernelScript)).result, 0);
  CJavaScript* script = CJavaScriptManager::Instance()->GetRTOSPlugin();
  ASSERT_NE(script, nullptr) << log.Text();
  CRTOSWindow* w = CRTOSWindow::Instance();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->GetName(), QStringLiteral("ZKernel"));
  w->Refresh(true);
  const QList<QStringList> rows = Rows(w);
  ASSERT_EQ(rows.size(), 5) << log.Text();
  EXPECT_EQ(w->GetCurrentModel()->Headers(), (QStringList{"ID", "Name", "Priority", "State"}));
  EXPECT_EQ(rows[0].mid(1), (QStringList{"consumer", "3", "Running"}));
  EXPECT_EQ(rows[1].mid(1), (QStringList{"producer", "2", "Ready"}));
  EXPECT_EQ(w->GetRunningTask(), 0);

  // The producer's saved frame in frame 0.
  const U32 tcb = w->GetTaskInfo(1).id;
  EXPECT_EQ(rows[1][0], QStringLiteral("0x%1").arg(tcb, 8, 16, QLatin1Char('0')).toUpper().replace("0X", "0x"));
  const U32 sp = Word(tcb);
  const U32 pc = Word(sp + 15 * 4);
  // The call stack window open: activating the task unwinds its whole stack.
  CCallStackWindow* stackWindow = CCallStackWindow::Instance();
  ASSERT_NE(stackWindow, nullptr);
  QDockWidget* dock = qobject_cast<QDockWidget*>(stackWindow->parentWidget());
  ASSERT_NE(dock, nullptr);
  dock->setFloating(true);
  dock->show();
  ASSERT_TRUE(handlers::WaitFor([stackWindow] { return stackWindow->IsOpen(); }));
  auto functions = [] {
    QStringList names;
    for (const CCallFrame& f : CCallStack::Instance()->Frames) names << CCallFrame::GetFuncName(f);
    return names;
  };
  ASSERT_TRUE(handlers::WaitFor([&] { return functions().value(0) == QLatin1String("consumer_step"); }))
      << functions().join(QLatin1Char(',')).toStdString();
  CTreeView* list = w->GetTaskListView();
  auto* proxy = qobject_cast<QSortFilterProxyModel*>(list->model());
  w->OnItemActivated(list, proxy->mapFromSource(w->GetModel(list->objectName())->index(1, 0)));
  EXPECT_EQ(CRTOSWindow::s_taskContextId, tcb);
  // Every frame is the producer's: none of the CPU's own (the consumer's)
  // follows the task's frame 0.
  EXPECT_TRUE(handlers::WaitFor([&] { return functions().contains(QLatin1String("queue_send")); }))
      << functions().join(QLatin1Char(',')).toStdString() << " "
      << CCallStack::Instance()->GetStopReasonText().toStdString();
  EXPECT_FALSE(functions().contains(QLatin1String("consumer_step"))) << functions().join(QLatin1Char(',')).toStdString();
  EXPECT_FALSE(functions().contains(QLatin1String("consumer"))) << functions().join(QLatin1Char(',')).toStdString();
  ASSERT_FALSE(CCallStack::Instance()->Frames.isEmpty());
  EXPECT_EQ(CCallStack::Instance()->Frames[0].PC, (U64)(pc & ~1u));
  EXPECT_EQ(CCallStack::Instance()->Frames[0].SP, (U64)(sp + 17 * 4));
  const QList<U32> regs = w->GetActiveTaskRegs();
  ASSERT_EQ(regs.size(), 17);
  EXPECT_EQ(regs[4], Word(sp));            // R4, stored lowest
  EXPECT_EQ(regs[0], Word(sp + 9 * 4));    // R0, the first word the exception entry stacked
  EXPECT_EQ(regs[14], Word(sp + 14 * 4));  // LR
  // Back in the CPU's context the stack is the consumer's again.
  w->ActivateTask(-1);
  EXPECT_TRUE(handlers::WaitFor([&] { return functions().value(0) == QLatin1String("consumer_step"); }))
      << functions().join(QLatin1Char(',')).toStdString();
  dock->hide();

  QList<U64> addrs;
  EXPECT_EQ(static_cast<CJavaScriptRTOS*>(script)->GetContextSwitchAddrs(&addrs), 0);
  EXPECT_EQ(addrs, QList<U64>{Nm("ctx_switch_done") & ~1ull}) << "where the next task is restored";

  // The native library over the same halt gives the same rows.
  EXPECT_EQ(handlers::Console(QStringLiteral("Project.SetOSPlugin (\"%1\")").arg(QLatin1String(ZKOS_DIR "/zkernel_os.so"))).result, 0);
  ASSERT_TRUE(OSPLUGIN_IsLoaded());
  EXPECT_EQ(CJavaScriptManager::Instance()->GetRTOSPlugin(), nullptr);
  w->Refresh(true);
  EXPECT_EQ(Rows(w), rows);
}

// Whether the cell shows the icon: its opaque middle appears in the grab of
// the cell.
bool ShowsIcon(const QImage& cell, const QPixmap& icon) {
  const QImage im = icon.toImage().convertToFormat(QImage::Format_ARGB32);
  const QImage c = cell.convertToFormat(QImage::Format_ARGB32);
  for (int x = 0; x + 16 <= c.width(); x++)
    for (int y = 0; y + 16 <= c.height(); y++) {
      bool same = true;
      for (int dx = 5; dx < 11 && same; dx++)
        for (int dy = 5; dy < 11 && same; dy++) same = c.pixel(x + dx, y + dy) == im.pixel(dx, dy);
      if (same) return true;
    }
  return false;
}

TEST_F(RtosScript, TasksAtTheCheckpointEqualGdbOnQemu) {
  RunTo("app_checkpoint");
  ASSERT_FALSE(HasFatalFailure());
  TEST_LogCapture log;
  EXPECT_EQ(handlers::Console(QStringLiteral("Project.SetOSPlugin (\"%1\")").arg(kZkernelScript)).result, 0);
  CRTOSWindow* w = CRTOSWindow::Instance();
  ASSERT_NE(w, nullptr);
  CMainWindow* main = handlers::Window();
  if (QWidget* dock = main->rtosWindow ? main->rtosWindow->parentWidget() : nullptr) dock->show();
  w->Refresh(true);
  const QList<QStringList> rows = Rows(w);
  ASSERT_EQ(rows.size(), 5) << log.Text();
  const QStringList states{"Waiting", "Waiting", "Running", "Ready", "Suspended"};
  const QStringList names{"consumer", "producer", "worker", "idle", "monitor"};
  for (int r = 0; r < 5; r++) {
    EXPECT_EQ(rows[r][1], names[r]) << r;
    EXPECT_EQ(rows[r][3], states[r]) << r;
  }

  // State icons as the view draws them: waiting, running, ready; none for
  // a state the patterns do not know.
  CTreeView* list = w->GetTaskListView();
  ASSERT_TRUE(handlers::WaitFor([list] { return list->isVisible() && list->viewport()->height() > 100; }, 5000));
  for (int c = 0; c < 3; c++) list->header()->resizeSection(c, 40);
  list->header()->resizeSection(3, 120);
  auto* proxy = qobject_cast<QSortFilterProxyModel*>(list->model());
  CPluginDataModel* model = w->GetModel(list->objectName());
  const QImage grab = list->viewport()->grab().toImage();

  const int icons[] = {RSI_WAITING, RSI_WAITING, RSI_RUNNING, RSI_READY, -1};
  for (int r = 0; r < 5; r++) {
    const QRect rect = list->visualRect(proxy->mapFromSource(model->index(r, 3)));
    const QImage cell = grab.copy(rect);
    for (int state : {RSI_READY, RSI_RUNNING, RSI_WAITING})
      EXPECT_EQ(ShowsIcon(cell, CTaskDataModel::StateIcon(state, false)), state == icons[r]) << r << " " << state;
  }

  // Each blocked task's saved PC and SP in frame 0 when its row is activated.
  QList<U64> pcs, sps;
  for (int r : {0, 1}) {
    w->OnItemActivated(list, proxy->mapFromSource(model->index(r, 0)));
    ASSERT_FALSE(CCallStack::Instance()->Frames.isEmpty());
    pcs << CCallStack::Instance()->Frames[0].PC;
    sps << CCallStack::Instance()->Frames[0].SP;
  }
  w->ActivateTask(-1);

  if (!SimSession::HaveQemu()) GTEST_SKIP() << "no QEMU or gdb-multiarch";
  const std::string elf = handlers::Fixture("rtos_cm3_O2", ".elf");
  std::string body = QStringLiteral("break *0x%1\ncontinue\n").arg(Nm("app_checkpoint") & ~1ull, 0, 16).toStdString();
  for (int i = 0; i < 5; i++) {
    const std::string t = "s_tasks[" + std::to_string(i) + "]";
    body += "print " + t + "->name\nprint/d " + t + "->prio\nprint/d " + t + "->state\nprint/x ((unsigned*)" + t +
            "->sp)[15]\nprint/x (unsigned)" + t + "->sp\nprint/x (unsigned)" + t + "\n";
  }
  body += "print/x (unsigned)g_current\n";
  std::vector<std::string> values;
  const std::vector<std::string> qemu{"qemu-system-arm", "-M", "mps2-an385", "-S", "-nographic", "-monitor", "none",
                                      "-serial", "none", "-kernel", elf};
  for (const std::string& l : testcommon::GdbOnQemu(qemu, elf, body, 120)) {
    const size_t eq = l.find(" = ");
    if (!l.empty() && l[0] == '$' && eq != std::string::npos) values.push_back(l.substr(eq + 3));
  }
  ASSERT_EQ(values.size(), 31u);
  const U64 current = strtoull(values[30].c_str(), nullptr, 16);
  const char* const stateTexts[] = {"Ready", "Waiting", "Waiting (delay)", "Suspended"};
  for (int i = 0; i < 5; i++) {
    const std::string* v = &values[6 * i];
    const size_t q = v[0].find('"');
    const QString name = QString::fromStdString(v[0].substr(q + 1, v[0].rfind('"') - q - 1));
    const int state = atoi(v[2].c_str());
    const U64 tcb = strtoull(v[5].c_str(), nullptr, 16);
    EXPECT_EQ(rows[i][1], name) << i;
    EXPECT_EQ(rows[i][2], QString::fromStdString(v[1])) << i;
    EXPECT_EQ(rows[i][3], tcb == current ? QStringLiteral("Running") : QLatin1String(stateTexts[state & 3])) << i;
    if (i < 2) {
      EXPECT_EQ(state, 1) << i;
      EXPECT_EQ(pcs[i], strtoull(v[3].c_str(), nullptr, 16) & ~1ull) << i;
      EXPECT_EQ(sps[i], strtoull(v[4].c_str(), nullptr, 16) + 17 * 4) << i;
    }
  }
}

// Ending the connection clears the task list as it clears every plug-in
// window (the rows described a target that is gone), also when the
// disconnect comes right behind an update; a refresh while disconnected
// shows nothing of the old target; after connecting again the halt's
// refresh gives the same rows, the script still loaded.
// The locals window's rows as "name=value" (sorted, each once), the value
// as an unsigned 32-bit number where it is one (a pointer's address), "?"
// where optimised out.
std::vector<std::string> LocalVars(CLocalsWindow* locals) {
  locals->UpdateAllItems();
  CSymbolsDataModel* m = locals->GetModel();
  std::vector<std::string> out;
  for (int r = 0; r < m->rowCount(); r++) {
    const QString name = m->data(m->index(r, 0)).toString();
    QString full = m->data(m->index(r, 1)).toString();
    full.remove(QChar(0x2008));
    // A pointer shows its target's symbol before its address.
    const int paren = full.indexOf(QStringLiteral(" (0x"));
    const QString text = paren > 0 && full.endsWith(QLatin1Char(')')) ? full.mid(paren + 2).chopped(1)
                                                                      : full.section(QLatin1Char(' '), 0, 0);
    bool ok = false;
    const qlonglong v = text.toLongLong(&ok, 0);
    const qulonglong u = ok ? 0 : text.toULongLong(&ok, 0);
    out.push_back(name.toStdString() + "=" +
                  (ok ? std::to_string((v ? (qulonglong)v : u) & 0xFFFFFFFFull)
                      : full == QLatin1String("<optimized out>") ? std::string("?") : full.toStdString()));
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// A blocked task activated unwinds from its saved registers as the CPU's
// own would: the call stack of the producer waiting on its semaphore is the
// one gdb gives with the same registers set on the twin QEMU, frame by
// frame, and each frame's locals and arguments are read from the task's
// registers as that frame has them (never the CPU's), as gdb reads them.
TEST_F(RtosScript, ActivatedTaskUnwindsAsGdbFromItsSavedRegisters) {
  RunTo("app_checkpoint");
  ASSERT_FALSE(HasFatalFailure());
  TEST_LogCapture log;
  EXPECT_EQ(handlers::Console(QStringLiteral("Project.SetOSPlugin (\"%1\")").arg(kZkernelScript)).result, 0);
  CRTOSWindow* w = CRTOSWindow::Instance();
  ASSERT_NE(w, nullptr);
  CCallStackWindow* stackWindow = CCallStackWindow::Instance();
  QDockWidget* dock = qobject_cast<QDockWidget*>(stackWindow->parentWidget());
  ASSERT_NE(dock, nullptr);
  dock->setFloating(true);
  dock->show();
  ASSERT_TRUE(handlers::WaitFor([stackWindow] { return stackWindow->IsOpen(); }));
  CLocalsWindow* locals = CLocalsWindow::Instance();
  ASSERT_NE(locals, nullptr);
  ASSERT_TRUE(handlers::ShowFloating(locals, 600, 600));
  locals->SetActive(true);
  w->Refresh(true);
  ASSERT_EQ(Rows(w).value(1).value(1), QStringLiteral("producer")) << log.Text();
  auto frames = [] {
    QStringList out;
    for (const CCallFrame& f : CCallStack::Instance()->Frames) {
      out << CCallFrame::GetFuncName(f) + QStringLiteral(":%1").arg(CCallFrame::GetSrcLoc(f).line);
      if (CCallFrame::GetFuncName(f) == QLatin1String("main")) break;
    }
    return out;
  };
  // The stack unwound anew from the task's registers.
  QSignalSpy unwound(CCallStack::Instance(), &CCallStack::UnwindComplete);
  CTreeView* list = w->GetTaskListView();
  auto* proxy = qobject_cast<QSortFilterProxyModel*>(list->model());
  w->OnItemActivated(list, proxy->mapFromSource(w->GetModel(list->objectName())->index(1, 0)));
  EXPECT_TRUE(handlers::WaitFor([&] { return unwound.count() > 0; })) << frames().join(QLatin1Char(',')).toStdString();
  handlers::DeviceRoundTrip();
  const QStringList ours = frames();
  const QList<U32> regs = w->GetActiveTaskRegs();
  ASSERT_EQ(regs.size(), 17);
  std::vector<std::vector<std::string>> ourVars;
  for (int i = 0; i < ours.size(); i++) {
    stackWindow->SelectFrame(i);
    handlers::DeviceRoundTrip();
    ourVars.push_back(LocalVars(locals));
  }
  stackWindow->SelectFrame(0);
  w->ActivateTask(-1);
  dock->hide();

  if (!SimSession::HaveQemu()) GTEST_SKIP() << "no QEMU or gdb-multiarch";
  const std::string elf = handlers::Fixture("rtos_cm3_O2", ".elf");
  std::string body = QStringLiteral("break *0x%1\ncontinue\n").arg(Nm("app_checkpoint") & ~1ull, 0, 16).toStdString();
  for (int r = 0; r < 13; r++) body += "set $r" + std::to_string(r) + " = " + std::to_string(regs[r]) + "\n";
  body += "set $sp = " + std::to_string(regs[13]) + "\nset $lr = " + std::to_string(regs[14]) +
          "\nset $pc = " + std::to_string(regs[15]) + "\n";
  body += "python\nf = gdb.newest_frame()\nwhile f is not None:\n"
          "    print('FRAME %s:%d' % (f.name(), f.find_sal().line))\n"
          "    if f.name() == 'main':\n        break\n"
          "    f = f.older()\nend\n";
  body += testcommon::GdbFrameDumpPython() + "python dump()\n";
  QStringList gdb;
  const std::vector<std::string> lines = testcommon::GdbOnQemu(handlers::QemuArgs(elf), elf, body, 120);
  for (const std::string& l : lines)
    if (l.rfind("FRAME ", 0) == 0) gdb << QString::fromStdString(l.substr(6));
  ASSERT_GE(gdb.size(), 3) << "gdb's frames";
  EXPECT_EQ(ours, gdb);
  const std::vector<testcommon::GdbStop> dump = testcommon::ParseGdbFrameDumps(lines);
  ASSERT_EQ(dump.size(), 1u);
  ASSERT_EQ(dump[0].frames.size(), ourVars.size());
  for (size_t i = 0; i < ourVars.size(); i++)
    EXPECT_EQ(ourVars[i], dump[0].frames[i].vars) << "frame " << i << " " << ours.value((int)i).toStdString();
}

TEST_F(RtosScript, DisconnectClearsTheTaskListAndTheNextHaltFillsIt) {
  RunTo("app_checkpoint");
  ASSERT_FALSE(HasFatalFailure());
  TEST_LogCapture log;
  EXPECT_EQ(handlers::Console(QStringLiteral("Project.SetOSPlugin (\"%1\")").arg(kZkernelScript)).result, 0);
  CRTOSWindow* w = CRTOSWindow::Instance();
  ASSERT_NE(w, nullptr);
  CMainWindow* main = handlers::Window();
  if (QWidget* dock = main->rtosWindow ? main->rtosWindow->parentWidget() : nullptr) dock->show();
  ASSERT_TRUE(handlers::WaitFor([w] { return w->IsVisible(); }));
  w->Refresh(true);
  const QList<QStringList> before = Rows(w);
  ASSERT_EQ(before.size(), 5) << log.Text();
  const QStringList headers = w->GetCurrentModel()->Headers();

  handlers::Console("Break.ClearAll ()");
  handlers::Console("Debug.Stop ()");
  w->Refresh(true);  // an update racing the disconnect
  ASSERT_TRUE(handlers::WaitFor([] { return APPVAR_Get(VAR_CONNECTED) == 0 && !GetDevice()->IsConnected(); }));
  handlers::WaitFor([] { return false; }, 300);  // kept: the racing update must NOT fill the window again
  EXPECT_EQ(w->GetRowCount(), 0);
  EXPECT_EQ(w->GetCurrentModel()->Headers(), headers);
  EXPECT_EQ(w->GetTaskInfo(0).handle, 0);

  // Refreshing with nothing to read keeps the window empty.
  w->Refresh(true);
  EXPECT_EQ(w->GetRowCount(), 0);
  EXPECT_EQ(w->GetRunningTask(), -1);
  ASSERT_NE(CJavaScriptManager::Instance()->GetRTOSPlugin(), nullptr);

  StartAndReset();
  ASSERT_FALSE(HasFatalFailure());
  RunTo("app_checkpoint");
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_TRUE(handlers::WaitFor([w, &before] { return Rows(w) == before; })) << log.Text();
  EXPECT_EQ(w->GetRunningTask(), 2);
}

// The same script on the cooperative RV32 build in the simulator: at the
// checkpoint the same rows, and a blocked task's frame 0 from the 16 words
// its switch saved (the task goes on at the saved ra).
class RtosScriptRv32 : public RtosScript {
 protected:
  void SetUp() override {
    fixture_ = "rtos_rv32";
    handlers::SimSession::SetUp();
    if (HasFatalFailure()) return;
    APPVAR_Set(PREF_PLUGIN_FUNC_EXEC_TIME_LIMIT, 5000);
    CORE_PLUGIN_CONFIG c;
    memset(&c, 0, sizeof c);
    ASSERT_EQ(COREHOST_SelectPlugin(CORE_ID_RV32, &c), 0);
    ASSERT_EQ(APP_InitCorePlugin(&c), 0);
    handlers::Console("Project.SetDevice (\"VexoSim-RV32\")");
    Start(0);
  }
};

TEST_F(RtosScriptRv32, TasksAtTheCheckpoint) {
  RunTo("app_checkpoint");
  ASSERT_FALSE(HasFatalFailure());
  TEST_LogCapture log;
  EXPECT_EQ(handlers::Console(QStringLiteral("Project.SetOSPlugin (\"%1\")").arg(kZkernelScript)).result, 0);
  CRTOSWindow* w = CRTOSWindow::Instance();
  ASSERT_NE(w, nullptr);
  w->Refresh(true);
  const QList<QStringList> rows = Rows(w);
  ASSERT_EQ(rows.size(), 5) << log.Text();
  const QStringList states{"Waiting", "Waiting", "Running", "Ready", "Suspended"};
  const QStringList names{"consumer", "producer", "worker", "idle", "monitor"};
  const QStringList prios{"3", "2", "1", "0", "4"};
  for (int r = 0; r < 5; r++) EXPECT_EQ(rows[r], (QStringList{rows[r][0], names[r], prios[r], states[r]})) << r;

  CTreeView* list = w->GetTaskListView();
  auto* proxy = qobject_cast<QSortFilterProxyModel*>(list->model());
  for (int r : {0, 1}) {
    const U32 tcb = w->GetTaskInfo(r).id;
    const U32 sp = Word(tcb);
    w->OnItemActivated(list, proxy->mapFromSource(w->GetModel(list->objectName())->index(r, 0)));
    EXPECT_EQ(CRTOSWindow::s_taskContextId, tcb);
    const QList<U32> regs = w->GetActiveTaskRegs();
    ASSERT_EQ(regs.size(), 33) << r;
    EXPECT_EQ(regs[1], Word(sp)) << r;       // ra
    EXPECT_EQ(regs[2], sp + 64) << r;        // sp above the saved words
    EXPECT_EQ(regs[8], Word(sp + 4)) << r;   // s0
    EXPECT_EQ(regs[27], Word(sp + 48)) << r; // s11
    EXPECT_EQ(regs[32], Word(sp)) << r;      // pc: where the task goes on
    ASSERT_FALSE(CCallStack::Instance()->Frames.isEmpty());
    EXPECT_EQ(CCallStack::Instance()->Frames[0].PC, (U64)Word(sp)) << r;
    EXPECT_EQ(CCallStack::Instance()->Frames[0].SP, (U64)(sp + 64)) << r;
  }
  w->ActivateTask(-1);
  QList<U64> addrs;
  EXPECT_EQ(static_cast<CJavaScriptRTOS*>(CJavaScriptManager::Instance()->GetRTOSPlugin())->GetContextSwitchAddrs(&addrs), 0);
  EXPECT_EQ(addrs, QList<U64>{Nm("rtos_port_switch")});
}

}  // namespace
