// rtos_rv32_test.cpp: a blocked task of the cooperative RV32 scheduler
// build handed over by the awareness script and by the native library: at
// the application's checkpoint, activating the task puts the registers its
// switch saved (ra as the PC, SP above the saved words, s0-s11) into frame 0,
// where the register window shows them under their RISC-V names, equal to
// what gdb reads from the task's stack on QEMU; a step returns to the CPU's
// own registers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDockWidget>
#include <QSortFilterProxyModel>
#include <cstring>

#include "app/wiring.h"
#include "common/log_capture.h"
#include "common/qemu_gdb.h"
#include "core/callstack.h"
#include "core/corehost.h"
#include "device/device.h"
#include "foundation/app/appvars.h"
#include "handlers_env.h"
#include "plugins/jsmanager.h"
#include "plugins/osplugin.h"
#include "plugins/rtoswindow.h"
#include "script/vxapi.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/widgets/treeview.h"
#include "ui/windows/registers/regmodel.h"
#include "ui/windows/registers/regwindow.h"

namespace {

struct RV32_HANDOVER_PLUGIN {
  const char* kind;
  const char* path;
};

void PrintTo(const RV32_HANDOVER_PLUGIN& p, std::ostream* os) { *os << p.kind; }

// The registers a blocked task's switch keeps, as the register window names
// them: pc (the saved ra), sp, s0-s11.
const char* const kRv32Shown[14] = {"pc", "sp", "s0", "s1", "s2", "s3", "s4", "s5", "s6", "s7", "s8", "s9", "s10", "s11"};

class RtosRv32HandOver : public handlers::SimSession, public ::testing::WithParamInterface<RV32_HANDOVER_PLUGIN> {
 protected:
  RtosRv32HandOver() : SimSession("rtos_rv32") {}
  void SetUp() override {
    SimSession::SetUp();
    if (HasFatalFailure()) return;
    APPVAR_Set(PREF_PLUGIN_FUNC_EXEC_TIME_LIMIT, 5000);
    // The device's core brings its core plug-in and CPU register set, as a
    // project naming it does.
    handlers::Console("Project.SetDevice (\"VexoSim-RV32\")");
    handlers::ConfigChanges();
    Start(0);
  }
  void TearDown() override {
    handlers::Console("Break.ClearAll ()");
    handlers::Window()->UnloadAllScriptPlugins();
    OSPLUGIN_UnloadAll();
    SimSession::TearDown();
  }
  void RunTo(const char* symbol) {
    const U64 bp = Nm(symbol);
    ASSERT_NE(bp, 0u) << symbol;
    ASSERT_EQ(handlers::Console(QStringLiteral("Break.Set (0x%1)").arg(bp, 0, 16)).result, 0);
    ASSERT_TRUE(handlers::RunToReportedHalt(QStringLiteral("Debug.Continue ()"),
                                            [bp] { return GetDevice()->GetCurrentPC() == bp; }))
        << std::hex << "pc 0x" << GetDevice()->GetCurrentPC();
  }
  // A core register as the register window shows it, by name.
  static U64 Shown(CRegistersDataModel* m, const char* name, bool* valid) {
    *valid = false;
    CRegister* r = m->FindRegister(QString::fromLatin1(name), Qt::CaseInsensitive);
    if (!r) return 0;
    return m->GetRegisterValue(r, valid);
  }
};

// gdb on QEMU at the checkpoint: per task row, in the order of kRv32Shown,
// the saved ra, the saved SP and s0-s11 as the switch stored them there.
std::vector<std::vector<U64>> GdbSavedFrames(const std::string& elf, U64 checkpoint, int tasks) {
  std::string body = QStringLiteral("break *0x%1\ncontinue\n").arg(checkpoint, 0, 16).toStdString();
  for (int i = 0; i < tasks; i++) {
    const std::string sp = "((unsigned*)s_tasks[" + std::to_string(i) + "]->sp)";
    body += "print/x (unsigned)" + sp + "\n";
    for (int k = 0; k < 13; k++) body += "print/x " + sp + "[" + std::to_string(k) + "]\n";
  }
  const std::vector<std::string> qemu{"qemu-system-riscv32", "-M", "virt", "-bios", "none", "-S", "-nographic",
                                      "-monitor", "none", "-serial", "none", "-nodefaults", "-kernel", elf};
  std::vector<U64> values;
  for (const std::string& l : testcommon::GdbOnQemu(qemu, elf, body, 120)) {
    const size_t eq = l.find(" = ");
    if (!l.empty() && l[0] == '$' && eq != std::string::npos) values.push_back(strtoull(l.c_str() + eq + 3, nullptr, 16));
  }
  std::vector<std::vector<U64>> frames;
  for (size_t i = 0; i + 14 <= values.size(); i += 14) {
    std::vector<U64> f(values.begin() + i, values.begin() + i + 14);
    std::swap(f[0], f[1]);  // ra before sp
    frames.push_back(f);
  }
  return frames;
}

TEST_P(RtosRv32HandOver, BlockedTaskRegistersInFrameZeroAsGdbReadsThem) {
  RunTo("app_checkpoint");
  ASSERT_FALSE(HasFatalFailure());
  TEST_LogCapture log;
  ASSERT_EQ(handlers::Console(QStringLiteral("Project.SetOSPlugin (\"%1\")").arg(QLatin1String(GetParam().path))).result,
            0)
      << log.Text();
  CRTOSWindow* w = CRTOSWindow::Instance();
  ASSERT_NE(w, nullptr);
  w->Refresh(true);
  ASSERT_EQ(w->GetRowCount(), 5) << log.Text();
  // The consumer and the producer wait (rows 0 and 1); the worker runs.
  EXPECT_EQ(w->GetValue(0, 3), QStringLiteral("Waiting"));
  EXPECT_EQ(w->GetValue(1, 3), QStringLiteral("Waiting"));
  EXPECT_EQ(w->GetRunningTask(), 2);

  // The register window shown, with room for every core register row.
  QAction* show = handlers::Window()->findChild<QAction*>(QStringLiteral("actionWindowShowRegisters"));
  ASSERT_NE(show, nullptr);
  show->trigger();
  CRegisterWindow* regs = CRegisterWindow::GetRegisterWindow(0);
  ASSERT_NE(regs, nullptr);
  ASSERT_TRUE(handlers::WaitFor([regs] { return regs->HasCpuRegisterSet() && regs->IsVisible(); }));
  CMainWindow* mw = handlers::Window();
  mw->resize(1600, 1400);
  for (QWidget* p = regs->parentWidget(); p; p = p->parentWidget()) {
    if (auto* dock = qobject_cast<QDockWidget*>(p)) {
      mw->resizeDocks({dock}, {1200}, Qt::Vertical);
      break;
    }
  }
  QApplication::processEvents();
  regs->ExpandDefaultItems();
  CRegistersDataModel* m = regs->Model();
  CTreeView* list = w->GetTaskListView();
  auto* proxy = qobject_cast<QSortFilterProxyModel*>(list->model());
  CPluginDataModel* model = w->GetModel(list->objectName());
  const U64 cpuPc = GetDevice()->GetCurrentPC();

  // Per row, as the register window shows the task: its pc, sp - 64 (where
  // the switch saved its words) and s0-s11.
  std::vector<std::vector<U64>> shown;
  for (int r : {0, 1}) {
    SCOPED_TRACE(r);
    const U32 tcb = w->GetTaskInfo(r).id;
    w->OnItemActivated(list, proxy->mapFromSource(model->index(r, 0)));
    EXPECT_EQ(CRTOSWindow::s_taskContextId, tcb);
    std::vector<U64> row;
    for (const char* name : kRv32Shown) {
      bool valid = false;
      const U64 v = Shown(m, name, &valid);
      EXPECT_TRUE(valid) << name;
      row.push_back(strcmp(name, "sp") == 0 ? v - 64 : v);
    }
    ASSERT_FALSE(CCallStack::Instance()->Frames.isEmpty());
    EXPECT_EQ(CCallStack::Instance()->Frames[0].PC, row[0]);
    EXPECT_EQ(CCallStack::Instance()->Frames[0].SP, row[1] + 64);
    // The saved words on the task's stack, as the simulator holds them: ra
    // first (where the task goes on), then s0-s11.
    U32 words[13] = {};
    ASSERT_EQ(VXAPI::ReadTargetMemory((U32)row[1], sizeof words, words, true), (int)sizeof words);
    EXPECT_EQ(row[0], words[0]) << "pc";
    for (int k = 1; k < 13; k++) EXPECT_EQ(row[1 + k], words[k]) << kRv32Shown[1 + k];
    shown.push_back(row);
  }

  // A step returns to the CPU's own context.
  ASSERT_TRUE(handlers::RunToReportedHalt(QStringLiteral("Debug.StepInto ()")));
  EXPECT_EQ(CRTOSWindow::s_taskContextId, 0u);
  const U64 pc = GetDevice()->GetCurrentPC();
  EXPECT_NE(pc, cpuPc);
  EXPECT_NE(pc, shown[1][0]);
  ASSERT_FALSE(CCallStack::Instance()->Frames.isEmpty());
  EXPECT_EQ(CCallStack::Instance()->Frames[0].PC, pc);
  EXPECT_TRUE(handlers::WaitFor([m, pc] {
    bool v = false;
    return Shown(m, "pc", &v) == pc && v;
  })) << "the register window shows the CPU's pc";

  if (!testcommon::HaveTool("qemu-system-riscv32") || !testcommon::HaveTool("gdb-multiarch"))
    GTEST_SKIP() << "no QEMU or gdb-multiarch";
  const std::vector<std::vector<U64>> gdb = GdbSavedFrames(elf, Nm("app_checkpoint"), 2);
  ASSERT_EQ(gdb.size(), 2u);
  for (int r : {0, 1}) EXPECT_EQ(shown[size_t(r)], gdb[size_t(r)]) << "row " << r;
}

const RV32_HANDOVER_PLUGIN kRv32HandOverPlugins[] = {
    {"script", ZELTA_SOURCE_DIR "/platform/plugins/zkernel.js"},
    {"native", ZKOS_DIR "/zkernel_os.so"},
};

INSTANTIATE_TEST_SUITE_P(Plugins, RtosRv32HandOver, ::testing::ValuesIn(kRv32HandOverPlugins),
                         [](const ::testing::TestParamInfo<RV32_HANDOVER_PLUGIN>& i) {
                           return std::string(i.param.kind);
                         });

}  // namespace
