// The source window in a debug session on the simulated probe, with the
// real main window and command handlers: halted in demo_loop_step, the tool
// tip of g_loop_counter shows what the probe library reads.
#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <cstring>

#include "app/wiring.h"
#include "common/firmware.h"
#include "core/corehost.h"
#include "core/coremodule.h"
#include "device/device.h"
#include "device/probeapi.h"
#include "foundation/app/appvars.h"
#include "handlers_env.h"
#include "project/project.h"
#include "proginfo/proginfo.h"
#include "script/scrhost.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/widgets/tooltip.h"
#include "windows/code/sourcemouse.h"
#include "windows/code/sourcewindow.h"

namespace {

const char _fixture[] = "demo_cm3_O0_dw5";

class SourceToolTipSession : public ::testing::Test {
 protected:
  void SetUp() override {
    COREHOST_SelectInputs()->Interactive = false;
    CORE_PLUGIN_CONFIG c;
    memset(&c, 0, sizeof c);
    ASSERT_EQ(COREHOST_SelectPlugin(CORE_ID_CORTEX_M3, &c), 0);
    ASSERT_EQ(APP_InitCorePlugin(&c), 0);
    elf = handlers::Fixture(_fixture, ".elf");
    ASSERT_EQ(ELF_Open(QString::fromStdString(elf)), 0);
    CProject::Instance()->SetProgramFile(QString::fromStdString(elf));
    handlers::Console("Project.SetDevice (\"VexoSim-CM3\")");
    handlers::Console("Project.SetHostIF (\"USB\")");
    handlers::ConfigChanges();
    ASSERT_EQ(SCR_LoadScript("int unused;\n"), 0);
    CMainWindow* w = handlers::Window();
    QSignalSpy complete(w, &CMainWindow::StartupComplete);
    handlers::Console("Debug.SetConnectMode (0)");
    handlers::Console("Debug.SetResetMode (0)");
    handlers::Console("Debug.Start ()");
    ASSERT_TRUE(handlers::WaitFor([&] { return complete.count() >= 1 && GetDevice()->IsHalted(); }));
    window = CSourceWindow::Instance();
    window->show();
  }
  void TearDown() override {
    handlers::Console("Break.ClearAll ()");
    handlers::Console("Break.ClearAllOnData ()");
    if (GetDevice()->IsConnected()) {
      handlers::Console("Debug.Stop ()");
      handlers::WaitFor([] { return APPVAR_Get(VAR_CONNECTED) == 0 && !GetDevice()->IsConnected(); });
    }
    handlers::Console("Debug.SetResetMode (1)");
  }
  U64 Nm(const char* name) const { return testcommon::NmSymbol(elf, name); }
  static U32 ReadU32(U64 addr) {
    U32 v = 0;
    return PROBEAPI_ReadMemZonedEx(static_cast<U32>(addr), 4, &v, 4, nullptr) >= 0 ? v : 0xDEADBEEF;
  }
  static U64 Pc() { return PROBEAPI_ReadReg(static_cast<U32>(Core::GetPCIndex())); }
  bool Halted() { return handlers::WaitFor([] { return GetDevice()->IsHalted() && APPVAR_Get(VAR_CONNECTED) != 0; }); }
  bool RunAndHalt() {
    handlers::Console("Debug.Continue ()");
    handlers::WaitFor([] { return !GetDevice()->IsHalted(); }, 3000);
    return Halted();
  }
  QString MainC() const {
    for (const QString& p : ELF_GetFilePaths())
      if (p.endsWith("/demo/main.c")) return p;
    return QString();
  }
  // The cursor on a line of main.c (the first row containing the text),
  // at the text; its row.
  I32 CursorOn(const QString& text) {
    window->Open(MainC());
    CSourceEditor* e = window->GetTextEditor();
    for (I32 r = 0; r < e->GetRowCount(); ++r) {
      const int col = static_cast<int>(e->GetRow(r).Text().toString().indexOf(text));
      if (col < 0) continue;
      e->SetCursor(QPoint(col, r));
      e->EnsureTextLineVisible(r, 1);
      window->UpdateActions();
      return r;
    }
    return -1;
  }
  std::string elf;
  CSourceWindow* window = nullptr;
};

TEST_F(SourceToolTipSession, ToolTipShowsTheValueTheLibraryReads) {
  const U64 step = Nm("demo_loop_step");
  const U64 counter = Nm("g_loop_counter");
  ASSERT_NE(step, 0u);
  ASSERT_NE(counter, 0u);
  handlers::Console("Break.Set (demo_loop_step)");
  ASSERT_TRUE(RunAndHalt());
  handlers::Console("Break.ClearAll ()");

  // Resting on g_loop_counter inside demo_loop_step: the value the library
  // reads.
  const I32 row = CursorOn("tick = g_loop_counter");
  ASSERT_GE(row, 0);
  CSourceEditor* e = window->GetTextEditor();
  const int col = static_cast<int>(e->GetRow(row).Text().toString().indexOf("g_loop_counter"));
  const QPoint p = e->GetWindowPos(QPoint(col + 2, row)) + QPoint(1, e->GetLineHeight() / 2);
  const U32 value = ReadU32(counter);
  ASSERT_NE(value, 0xDEADBEEFu);
  const SRCWIN_INPUT saved = SRCWIN_Input;
  static QPoint cursor;
  cursor = e->Canvas()->mapToGlobal(p);
  SRCWIN_Input.cursorPos = [] { return cursor; };
  CToolTip* tip = CToolTip::Instance();
  tip->HideText();
  window->ShowToolTipAt(QString(), p, row);
  SRCWIN_Input = saved;
  EXPECT_TRUE(tip->request.show);
  EXPECT_TRUE(tip->values.join(" ").contains(QString::number(value))) << tip->values.join(" | ").toStdString();

}

}  // namespace
