// rtos_script_test.cpp: the awareness script zkernel.js of platform/plugins
// on the scheduler fixture in the simulator, through the project command:
// the same task rows as the native library gives, a task's saved registers
// in frame 0 of the call stack, and the switch handler's address.
#include <gtest/gtest.h>

#include <QSortFilterProxyModel>

#include "common/log_capture.h"
#include "core/callstack.h"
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
    const U64 generation = GetDevice()->GetExecGeneration();
    handlers::Console("Debug.Continue ()");
    ASSERT_TRUE(handlers::WaitFor([generation, bp] {
      CDevice* d = GetDevice();
      return d->IsHaltHandled() && d->GetExecGeneration() != generation && d->GetCurrentPC() == bp;
    }));
    handlers::WaitFor([] { return false; }, 300);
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
  ASSERT_EQ(rows.size(), 4) << log.Text();
  EXPECT_EQ(w->GetCurrentModel()->Headers(), (QStringList{"ID", "Name", "Priority", "State"}));
  EXPECT_EQ(rows[0].mid(1), (QStringList{"consumer", "3", "Running"}));
  EXPECT_EQ(rows[1].mid(1), (QStringList{"producer", "2", "Ready"}));
  EXPECT_EQ(w->GetRunningTask(), 0);

  // The producer's saved frame in frame 0.
  const U32 tcb = w->GetTaskInfo(1).id;
  EXPECT_EQ(rows[1][0], QStringLiteral("0x%1").arg(tcb, 8, 16, QLatin1Char('0')).toUpper().replace("0X", "0x"));
  const U32 sp = Word(tcb);
  const U32 pc = Word(sp + 15 * 4);
  CTreeView* list = w->GetTaskListView();
  auto* proxy = qobject_cast<QSortFilterProxyModel*>(list->model());
  w->OnItemActivated(list, proxy->mapFromSource(w->GetModel(list->objectName())->index(1, 0)));
  EXPECT_EQ(CRTOSWindow::s_taskContextId, tcb);
  ASSERT_FALSE(CCallStack::Instance()->Frames.isEmpty());
  EXPECT_EQ(CCallStack::Instance()->Frames[0].PC, (U64)(pc & ~1u));
  EXPECT_EQ(CCallStack::Instance()->Frames[0].SP, (U64)(sp + 17 * 4));
  const QList<U32> regs = w->GetActiveTaskRegs();
  ASSERT_EQ(regs.size(), 17);
  EXPECT_EQ(regs[4], Word(sp));            // R4, stored lowest
  EXPECT_EQ(regs[0], Word(sp + 9 * 4));    // R0, the first word the exception entry stacked
  EXPECT_EQ(regs[14], Word(sp + 14 * 4));  // LR
  w->ActivateTask(-1);

  QList<U64> addrs;
  EXPECT_EQ(static_cast<CJavaScriptRTOS*>(script)->GetContextSwitchAddrs(&addrs), 0);
  EXPECT_EQ(addrs, QList<U64>{Nm("PendSV_Handler") & ~1ull});

  // The native library over the same halt gives the same rows.
  EXPECT_EQ(handlers::Console(QStringLiteral("Project.SetOSPlugin (\"%1\")").arg(QLatin1String(ZKOS_DIR "/zkernel_os.so"))).result, 0);
  ASSERT_TRUE(OSPLUGIN_IsLoaded());
  EXPECT_EQ(CJavaScriptManager::Instance()->GetRTOSPlugin(), nullptr);
  w->Refresh(true);
  EXPECT_EQ(Rows(w), rows);
}

}  // namespace
