// The source window in a debug session on the simulated probe, with the
// real main window and command handlers: halted in demo_loop_step, the tool
// tip of g_loop_counter shows what the probe library reads.
#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "common/firmware.h"
#include "core/coremodule.h"
#include "device/device.h"
#include "device/probeapi.h"
#include "foundation/app/appvars.h"
#include "handlers_env.h"
#include "proginfo/proginfo.h"
#include "script/scrhost.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/widgets/tooltip.h"
#include "windows/code/sourcemouse.h"
#include "windows/code/sourcewindow.h"

namespace {

class SourceToolTipSession : public handlers::SimSession {
 protected:
  void SetUp() override {
    SimSession::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(SCR_LoadScript("int unused;\n"), 0);
    Start(0);
    if (HasFatalFailure()) return;
    window = CSourceWindow::Instance();
    window->show();
  }
  void TearDown() override {
    handlers::Console("Break.ClearAll ()");
    handlers::Console("Break.ClearAllOnData ()");
    SimSession::TearDown();
    handlers::Console("Debug.SetResetMode (1)");
  }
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
