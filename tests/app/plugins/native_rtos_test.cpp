// native_rtos_test.cpp: the native awareness library of platform/plugins on
// the scheduler fixture in the simulator, through the project command: the
// RTOS window's rows after a halt, a task's saved registers in frame 0 of
// the call stack, the CPU's context back after a step, and the library gone
// from the process after unloading.
#include <gtest/gtest.h>

#include <QFile>
#include <QDockWidget>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTimer>
#include <cstring>
#include <functional>

#include "app/wiring.h"
#include "core/callstack.h"
#include "core/corehost.h"
#include "device/device.h"
#include "foundation/os/ctimer.h"
#include "handlers_env.h"
#include "common/qemu_gdb.h"
#include "plugins/osplugin.h"
#include "plugins/rtoswindow.h"
#include "script/vxapi.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/widgets/treeview.h"
#include "ui/windows/core/callstackwindow.h"

namespace {

const char* kLibrary = ZKOS_DIR "/zkernel_os.so";

bool Mapped(const char* path) {
  QFile maps(QStringLiteral("/proc/self/maps"));
  return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(path);
}

class NativeRtos : public handlers::SimSession {
 protected:
  NativeRtos() : SimSession("rtos_cm3_O2") {}
  void SetUp() override {
    SimSession::SetUp();
    if (HasFatalFailure()) return;
    StartAndReset();
  }
  void TearDown() override {
    handlers::Console("Break.ClearAll ()");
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
};

TEST_F(NativeRtos, TaskListAndTaskContext) {
  RunTo("consumer_step");
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(handlers::Console(QStringLiteral("Project.SetOSPlugin (\"%1\")").arg(QLatin1String(kLibrary))).result, 0);
  ASSERT_TRUE(OSPLUGIN_IsLoaded()) << OSPLUGIN_GetError(OSPLUGIN_KIND_OS).toStdString();
  EXPECT_TRUE(Mapped(kLibrary));
  CRTOSWindow* w = CRTOSWindow::Instance();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->GetName(), QStringLiteral("ZKernel (native)"));
  handlers::LogFileTail calls;
  w->Refresh(true);
  ASSERT_EQ(w->GetRowCount(), 5) << calls.Text().toStdString();
  // Creation order: consumer (3), producer (2), worker (1), idle (0),
  // monitor (4); the consumer runs at its step, the producer it preempted
  // is ready, the monitor suspended itself.
  const char* names[] = {"consumer", "producer", "worker", "idle", "monitor"};
  const char* prios[] = {"3", "2", "1", "0", "4"};
  for (int r = 0; r < 5; r++) {
    EXPECT_EQ(w->GetValue(r, 1), QLatin1String(names[r]));
    EXPECT_EQ(w->GetValue(r, 2), QLatin1String(prios[r]));
  }
  EXPECT_EQ(w->GetValue(0, 3), QStringLiteral("Running"));
  EXPECT_EQ(w->GetValue(1, 3), QStringLiteral("Ready"));
  EXPECT_EQ(w->GetValue(4, 3), QStringLiteral("Suspended"));
  EXPECT_EQ(w->GetRunningTask(), 0);
  EXPECT_EQ(w->GetCurrentViewName(), QStringLiteral("Task List"));

  // The producer's saved frame, as the switch code left it on its stack.
  const U32 tcb = (U32)w->GetTaskInfo(1).id;
  const U32 sp = Word(tcb);  // the saved stack pointer is the first field
  const U32 pc = Word(sp + 15 * 4);
  const U64 cpuPc = GetDevice()->GetCurrentPC();
  CTreeView* list = w->GetTaskListView();
  auto* proxy = qobject_cast<QSortFilterProxyModel*>(list->model());
  CPluginDataModel* model = w->GetModel(list->objectName());
  w->OnItemActivated(list, proxy->mapFromSource(model->index(1, 0)));
  EXPECT_EQ(CRTOSWindow::s_taskContextId, tcb);
  ASSERT_TRUE(handlers::WaitFor([] { return GetDevice()->GetCurrentSP() != ~0ull; }));
  ASSERT_FALSE(CCallStack::Instance()->Frames.isEmpty());
  EXPECT_EQ(CCallStack::Instance()->Frames[0].PC, (U64)(pc & ~1u));
  EXPECT_EQ(CCallStack::Instance()->Frames[0].SP, (U64)(sp + 17 * 4));
  EXPECT_TRUE(handlers::WaitFor([pc] { return GetDevice()->GetCurrentPC() == (U64)(pc & ~1u); }));

  // A step returns to the CPU's own context.
  ASSERT_TRUE(handlers::RunToReportedHalt(QStringLiteral("Debug.StepInto ()")));
  EXPECT_EQ(CRTOSWindow::s_taskContextId, 0u);
  EXPECT_NE(GetDevice()->GetCurrentPC(), (U64)(pc & ~1u));
  EXPECT_NE(GetDevice()->GetCurrentPC(), cpuPc);  // stepped from the consumer's step, not the task's PC

  // Context-switch addresses: where the switch handler restores the next task.
  QList<U64> addrs;
  EXPECT_EQ(OSPLUGIN_GetContextSwitchAddrs(&addrs), 0);
  EXPECT_EQ(addrs, QList<U64>{Nm("ctx_switch_done") & ~1ull});

  EXPECT_TRUE(OSPLUGIN_Unload(OSPLUGIN_KIND_OS));
  EXPECT_FALSE(Mapped(kLibrary));
}

// A blocked task activated through the native library unwinds from its
// saved registers as the CPU's own would: the producer waiting on its
// semaphore shows the call stack gdb gives with the same registers set on
// the twin QEMU.
TEST_F(NativeRtos, ActivatedTaskUnwindsAsGdbFromItsSavedRegisters) {
  RunTo("app_checkpoint");
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(handlers::Console(QStringLiteral("Project.SetOSPlugin (\"%1\")").arg(QLatin1String(kLibrary))).result, 0);
  ASSERT_TRUE(OSPLUGIN_IsLoaded()) << OSPLUGIN_GetError(OSPLUGIN_KIND_OS).toStdString();
  CRTOSWindow* w = CRTOSWindow::Instance();
  ASSERT_NE(w, nullptr);
  CCallStackWindow* stackWindow = CCallStackWindow::Instance();
  QDockWidget* dock = qobject_cast<QDockWidget*>(stackWindow->parentWidget());
  ASSERT_NE(dock, nullptr);
  dock->setFloating(true);
  dock->show();
  ASSERT_TRUE(handlers::WaitFor([stackWindow] { return stackWindow->IsOpen(); }));
  w->Refresh(true);
  ASSERT_EQ(w->GetValue(1, 1), QStringLiteral("producer"));
  auto frames = [] {
    QStringList out;
    for (const CCallFrame& f : CCallStack::Instance()->Frames) {
      out << CCallFrame::GetFuncName(f) + QStringLiteral(":%1").arg(CCallFrame::GetSrcLoc(f).line);
      if (CCallFrame::GetFuncName(f) == QLatin1String("main")) break;
    }
    return out;
  };
  // The registers the switch code saved: r4-r11, then the exception frame.
  const U32 sp = Word((U32)w->GetTaskInfo(1).id);
  QSignalSpy unwound(CCallStack::Instance(), &CCallStack::UnwindComplete);
  CTreeView* list = w->GetTaskListView();
  auto* proxy = qobject_cast<QSortFilterProxyModel*>(list->model());
  w->OnItemActivated(list, proxy->mapFromSource(w->GetModel(list->objectName())->index(1, 0)));
  EXPECT_TRUE(handlers::WaitFor([&] { return unwound.count() > 0; })) << frames().join(QLatin1Char(',')).toStdString();
  handlers::DeviceRoundTrip();
  const QStringList ours = frames();
  w->ActivateTask(-1);
  dock->hide();

  if (!SimSession::HaveQemu()) GTEST_SKIP() << "no QEMU or gdb-multiarch";
  const std::string elf = handlers::Fixture("rtos_cm3_O2", ".elf");
  std::string body = QStringLiteral("break *0x%1\ncontinue\n").arg(Nm("app_checkpoint") & ~1ull, 0, 16).toStdString();
  for (int r = 4; r < 12; r++) body += "set $r" + std::to_string(r) + " = " + std::to_string(Word(sp + (r - 4) * 4)) + "\n";
  for (int r = 0; r < 4; r++) body += "set $r" + std::to_string(r) + " = " + std::to_string(Word(sp + (9 + r) * 4)) + "\n";
  body += "set $r12 = " + std::to_string(Word(sp + 13 * 4)) + "\nset $sp = " + std::to_string(sp + 17 * 4) +
          "\nset $lr = " + std::to_string(Word(sp + 14 * 4)) + "\nset $pc = " + std::to_string(Word(sp + 15 * 4)) + "\n";
  body += "python\nf = gdb.newest_frame()\nwhile f is not None:\n"
          "    print('FRAME %s:%d' % (f.name(), f.find_sal().line))\n"
          "    if f.name() == 'main':\n        break\n"
          "    f = f.older()\nend\n";
  QStringList gdb;
  for (const std::string& l : testcommon::GdbOnQemu(handlers::QemuArgs(elf), elf, body, 120))
    if (l.rfind("FRAME ", 0) == 0) gdb << QString::fromStdString(l.substr(6));
  ASSERT_GE(gdb.size(), 3) << "gdb's frames";
  EXPECT_EQ(ours, gdb);
}

// The library's session hooks follow the debug sessions: its end at each
// Debug.Stop, its start once at the first halt of each session (a second
// halt calls nothing), and again at the first halt after a download.
TEST_F(NativeRtos, SessionHooksRunAtEachStartAndStop) {
  EXPECT_EQ(handlers::Console(QStringLiteral("Project.SetOSPlugin (\"%1\")").arg(QLatin1String(kLibrary))).result, 0);
  ASSERT_TRUE(OSPLUGIN_IsLoaded()) << OSPLUGIN_GetError(OSPLUGIN_KIND_OS).toStdString();
  const auto count = [](const handlers::LogFileTail& log, const char* what) {
    return log.Text().count(QLatin1String(what));
  };
  struct Step {
    const char* what;
    std::function<void()> run;
    int starts, ends;
    bool halts;  // the step ends in a halt, whose reactions follow it
  };
  const Step steps[] = {
      {"Debug.Stop", [] { Stop(); }, 0, 1, false},
      {"Debug.Start", [this] { Start(0); }, 1, 0, true},
      {"a second halt", [this] { RunTo("consumer_step"); }, 0, 0, true},
      {"Debug.Download and its halt", [] {
         const U64 generation = GetDevice()->GetExecGeneration();
         handlers::Console("Debug.Download ()");
         ASSERT_TRUE(handlers::WaitFor([generation] {
           CDevice* d = GetDevice();
           return d->IsHalted() && d->IsHaltHandled() && d->GetExecGeneration() != generation;
         }));
       }, 1, 0, true},
      {"Debug.Stop again", [] { Stop(); }, 0, 1, false},
  };
  // The reactions to a halt (the plug-in's start hook among them) run when
  // the main window's after-halt timer fires, 100 ms after the last halt.
  CMainWindow* main = FindMainWindow();
  ASSERT_NE(main, nullptr);
  QTimer* afterHalt = main->targetHaltedTimer;
  int fired = 0;
  struct Counted {
    QMetaObject::Connection c;
    ~Counted() { QObject::disconnect(c); }
  } counted{QObject::connect(afterHalt, &QTimer::timeout, [&fired] { fired++; })};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    handlers::LogFileTail log;
    fired = 0;
    s.run();
    ASSERT_FALSE(HasFatalFailure());
    if (s.halts) {
      ASSERT_TRUE(handlers::WaitFor([&fired, afterHalt] { return fired > 0 && !afterHalt->isActive(); }));
    }
    EXPECT_EQ(count(log, "OnDebugStart returns"), s.starts) << log.Text().toStdString();
    EXPECT_EQ(count(log, "OnDebugEnd returns"), s.ends) << log.Text().toStdString();
  }
}

// The cooperative RV32 build at its checkpoint: the rows the script gives
// there and the switch function as the switch address.
class NativeRtosRv32 : public NativeRtos {
 protected:
  void SetUp() override {
    fixture_ = "rtos_rv32";
    handlers::SimSession::SetUp();
    if (HasFatalFailure()) return;
    CORE_PLUGIN_CONFIG c;
    memset(&c, 0, sizeof c);
    ASSERT_EQ(COREHOST_SelectPlugin(CORE_ID_RV32, &c), 0);
    ASSERT_EQ(APP_InitCorePlugin(&c), 0);
    handlers::Console("Project.SetDevice (\"VexoSim-RV32\")");
    Start(0);
  }
};

TEST_F(NativeRtosRv32, TaskListAndTaskContext) {
  RunTo("app_checkpoint");
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(handlers::Console(QStringLiteral("Project.SetOSPlugin (\"%1\")").arg(QLatin1String(kLibrary))).result, 0);
  ASSERT_TRUE(OSPLUGIN_IsLoaded()) << OSPLUGIN_GetError(OSPLUGIN_KIND_OS).toStdString();
  CRTOSWindow* w = CRTOSWindow::Instance();
  ASSERT_NE(w, nullptr);
  handlers::LogFileTail calls;
  w->Refresh(true);
  ASSERT_EQ(w->GetRowCount(), 5) << calls.Text().toStdString();
  const char* names[] = {"consumer", "producer", "worker", "idle", "monitor"};
  const char* prios[] = {"3", "2", "1", "0", "4"};
  const char* states[] = {"Waiting", "Waiting", "Running", "Ready", "Suspended"};
  for (int r = 0; r < 5; r++) {
    EXPECT_EQ(w->GetValue(r, 1), QLatin1String(names[r])) << r;
    EXPECT_EQ(w->GetValue(r, 2), QLatin1String(prios[r])) << r;
    EXPECT_EQ(w->GetValue(r, 3), QLatin1String(states[r])) << r;
  }
  EXPECT_EQ(w->GetRunningTask(), 2);

  // This fixture chose the RV32 core before the device, so the register
  // window still holds the Cortex-M register set: of the library's names
  // only "sp" and "pc" are in the core's list, at Cortex-M places, and the
  // core's own PC stays unread. Activating a waiting task then keeps the
  // CPU's context.
  ASSERT_FALSE(w->GetCoreRegNames().contains(QStringLiteral("ra"))) << "the precondition";
  const U64 cpuPc = GetDevice()->GetCurrentPC();
  CTreeView* list = w->GetTaskListView();
  auto* proxy = qobject_cast<QSortFilterProxyModel*>(list->model());
  w->OnItemActivated(list, proxy->mapFromSource(w->GetModel(list->objectName())->index(0, 0)));
  EXPECT_EQ(CRTOSWindow::s_taskContextId, 0u);
  ASSERT_FALSE(CCallStack::Instance()->Frames.isEmpty());
  EXPECT_EQ(CCallStack::Instance()->Frames[0].PC, cpuPc);
  EXPECT_EQ(CCallStack::Instance()->Frames[0].PCState, 0);
  EXPECT_TRUE(calls.Text().contains(QStringLiteral("GetTaskRegs handed over no PC"))) << calls.Text().toStdString();


  QList<U64> addrs;
  EXPECT_EQ(OSPLUGIN_GetContextSwitchAddrs(&addrs), 0);
  EXPECT_EQ(addrs, QList<U64>{Nm("rtos_port_switch")});
  EXPECT_TRUE(OSPLUGIN_Unload(OSPLUGIN_KIND_OS));
  EXPECT_FALSE(Mapped(kLibrary));
}

}  // namespace
