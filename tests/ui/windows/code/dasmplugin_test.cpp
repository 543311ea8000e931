// dasmplugin_test.cpp: disassembly support plug-ins as the window sees them
// (the host's list through the service table), the Edit Plugin submenu,
// Reload, and the core plug-in's disassembly configuration number.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include "code_fixture.h"
#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "ui/windows/code/code_hooks.h"
#include "ui/widgets/style.h"
#include "ui/windows/code/sidebar.h"
#include "device/device.h"
#include "common/services_guard.h"

using namespace codetest;

namespace {

QStringList g_plugins;
QStringList Plugins() { return g_plugins; }

CODE_SERVICES MakeServices() {
  CODE_SERVICES s{};
  s.dasmPlugins = Plugins;
  return s;
}
const CODE_SERVICES kServices = MakeServices();

// Records the runs of command 160 and File.Open.
struct COMMAND_LOG {
  QWidget form;
  QList<QPair<int, QStringList>> runs;
  COMMAND_LOG() {
    for (const char* name : {"actionProjSetDasmPlugin", "actionFileOpen"}) {
      QAction* a = new QAction(&form);
      a->setObjectName(name);
    }
    CMD_BindActions(&form);
    for (int id : {160, 2}) CMD_ConnectSlot(id, &form, [this, id] { runs.append({id, CMD_GetArgs(id)}); });
  }
};

TEST(DasmPlugins, EditPluginSubmenuAndReload) {
  TEST_ServicesGuard<CODE_SERVICES> codeGuard(CODE_SetServices, CODE_GetServices, kServices);
  CDisassemblyWindow* w = Window();
  COMMAND_LOG log;
  {
    g_plugins.clear();
    QMenu menu;
    w->AddEditPluginMenu(w, &menu);
    ASSERT_EQ(menu.actions().size(), 1);
    QMenu* sub = menu.actions()[0]->menu();
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->title(), QString("Edit Plugin"));
    EXPECT_FALSE(sub->isEnabled());
    EXPECT_TRUE(sub->actions().isEmpty());
    w->UpdateActions();
    EXPECT_FALSE(w->actionAsmReloadPlugins->isEnabled());
  }
  g_plugins = QStringList{"/p/a.js", "/p/b.js"};
  QMenu menu;
  w->AddEditPluginMenu(w, &menu);
  QMenu* sub = menu.actions()[0]->menu();
  ASSERT_EQ(sub->actions().size(), 2);
  EXPECT_EQ(sub->actions()[0]->text(), QString("/p/a.js"));
  EXPECT_EQ(sub->actions()[1]->text(), QString("/p/b.js"));
  sub->actions()[1]->trigger();
  ASSERT_EQ(log.runs.size(), 1);
  EXPECT_EQ(log.runs[0].first, 2);
  EXPECT_EQ(log.runs[0].second, QStringList{"/p/b.js"});
  log.runs.clear();
  w->UpdateActions();
  EXPECT_TRUE(w->actionAsmReloadPlugins->isEnabled());
  w->OnActionReloadPluginsTriggered();
  ASSERT_EQ(log.runs.size(), 2);
  EXPECT_EQ(log.runs[0].first, 160);
  EXPECT_EQ(log.runs[0].second, QStringList{"/p/a.js"});
  EXPECT_EQ(log.runs[1].second, QStringList{"/p/b.js"});
  g_plugins.clear();
}

// The configuration query answers what the test sets; a negative setting
// leaves the out-parameter alone.
I64 g_config = 0;
CP_I32 ConfigQuery(CP_U32* value) {
  if (g_config >= 0) *value = CP_U32(g_config);
  return 0;
}

TEST(DasmPlugins, ConfigurationChangesClearOnce) {
  PROGRAM program("demo_cm3_O0_dw5", CORE_ID_CORTEX_M3);
  ASSERT_TRUE(program.up);
  CDisassemblyWindow* w = Window();
  // The plug-in's table is the host's copy; the test swaps the one entry.
  CORE_PLUGIN_API* api = const_cast<CORE_PLUGIN_API*>(COREHOST_GetPluginApi());
  const auto saved = api->GetDasmContext;
  api->GetDasmContext = ConfigQuery;
  w->OnProgramFileOpened("");
  const U64 main = w->AlignAddress(ELF_GetSymAddr(ELF_GetMainFunc()), false);
  struct Step {
    I64 answer;
    bool cleared;
    int remembered;
  } steps[] = {{3, false, 3}, {3, false, 3}, {4, true, 4}, {-1, true, -1}, {5, false, 5}};
  for (const Step& s : steps) {
    w->GotoAddress(main, true, false);
    ASSERT_FALSE(w->GetBlock().lines.isEmpty());
    g_config = s.answer;
    w->CheckDasmConfig();
    EXPECT_EQ(w->GetBlock().lines.isEmpty(), s.cleared) << s.answer;
    EXPECT_EQ(w->GetDasmConfig(), s.remembered) << s.answer;
  }
  // After the program was closed the first value is only recorded.
  w->OnProgramFileOpened("");
  w->GotoAddress(main, true, false);
  g_config = 9;
  w->CheckDasmConfig();
  EXPECT_FALSE(w->GetBlock().lines.isEmpty());
  api->GetDasmContext = saved;
}

}  // namespace

namespace {

// The address of the first instruction objdump spells with a mnemonic.
U64 FirstOf(const std::string& mnemonic) {
  for (const auto& [addr, item] : Objdump("arm-none-eabi-objdump", FirmwarePath("demo_cm3_O0_dw5")))
    if (item.mnemonic == mnemonic) return addr;
  return ~0ull;
}

TEST(DasmStep, StepOverACallRunsToTheNextInstructionOthersStepOne) {
  if (!HaveTool("arm-none-eabi-objdump")) GTEST_SKIP();
  PROGRAM program("demo_cm3_O0_dw5", CORE_ID_CORTEX_M3);
  ASSERT_TRUE(program.up);
  CDisassemblyWindow* w = Window();
  CDevice device(false);  // the queue alone: the tests read it
  const U64 bl = FirstOf("bl"), push = FirstOf("push");
  ASSERT_NE(bl, ~0ull);
  device.SetPcForTest(bl, true, true, true);
  w->StepOverInstruction();
  const int slot = device.FindQueuedJob(JT_RUN_TO, 4, 0);
  ASSERT_GE(slot, 0);
  EXPECT_EQ(device.FindQueuedJob(JT_RUN_TO, 4, 1), -1) << "one run-to job";
  const DEVICE_JOB* job = device.GetSlot(CDevice::GetDefaultJobPrio(JT_RUN_TO), slot);
  EXPECT_EQ(job->Param0, bl + 4);
  EXPECT_EQ(job->Param1, device.GetCurrentSP());
  EXPECT_EQ(device.FindQueuedJob(JT_STEP_INST, 4, 0), -1);
  device.SetPcForTest(push, true, true, true);
  w->StepOverInstruction();
  EXPECT_GE(device.FindQueuedJob(JT_STEP_INST, 4, 0), 0);
  w->StepInstruction();
  EXPECT_GE(device.FindQueuedJob(JT_STEP_INST, 4, 1), 0);
  device.PurgeAllJobs();
}

}  // namespace

namespace {

TEST(DasmMarks, ProgramCounterColourArrowAndRunningState) {
  PROGRAM program("demo_cm3_O0_dw5", CORE_ID_CORTEX_M3);
  ASSERT_TRUE(program.up);
  CDisassemblyWindow* w = Window();
  CDevice device(false);
  const U64 main = w->AlignAddress(ELF_GetSymAddr(ELF_GetMainFunc()), false);
  w->GotoAddress(main, false, false);
  Settle(w);
  const int pcLine = w->GetLineOfAddr(main + 2);
  ASSERT_GE(pcLine, 0);
  device.SetPcForTest(main + 2, true, true, true);
  // The cursor on the PC line, nothing selected: the PC colour wins.
  w->SetCursorTextPos(QPoint(0, pcLine), false, false);
  EXPECT_EQ(w->GetLineBackground(pcLine), GUI_GetPCLineColor(w->IsActive()));
  // The cursor elsewhere shows the selection colour there.
  w->SetCursorTextPos(QPoint(0, pcLine + 1), false, false);
  EXPECT_EQ(w->GetLineBackground(pcLine + 1), GUI_GetSelectionColor(w->HasFocus()));
  w->UpdateSidebar();
  EXPECT_EQ(w->GetSideBar()->GetExecCode(pcLine - w->GetTopLine()), 11);
  // While the target runs, neither colour nor arrow.
  device.SetConnectedForTest(true);
  device.SetPcForTest(main + 2, true, false, false);
  EXPECT_NE(w->GetLineBackground(pcLine), GUI_GetPCLineColor(w->IsActive()));
  w->UpdateSidebar();
  EXPECT_EQ(w->GetSideBar()->GetExecCode(pcLine - w->GetTopLine()), 0);
  device.SetConnectedForTest(false);
}

}  // namespace
