// terminal_e2e_test.cpp: the terminal window of the real program on the
// simulated probe with the termio firmware: QVT text in colour, a typed
// line that goes to the target's input channel and comes back, the reset
// marker, and a QVT flood whose numbered lines all arrive once, in order.
#include <gtest/gtest.h>

#include <QImage>
#include <QLineEdit>
#include <QTest>

#include "device/device.h"
#include "expr/datamgr.h"
#include "foundation/app/appvars.h"
#include "handlers_env.h"
#include "ui/mainwindow/mainwindow.h"
#include "windows/console/consolewindow.h"
#include "windows/console/terminalwindow.h"
#include <iostream>

using handlers::WaitFor;

namespace {

enum { TERMIO_QVT_TEXT = 0x2, TERMIO_QVT_FLOOD = 0x4 };

CTerminalWindow* Terminal() { return CTerminalWindow::Existing(); }

class TerminalSession : public handlers::SimSession {
 protected:
  TerminalSession() : SimSession("termio_cm3") {}
  void TearDown() override {
    handlers::Console("Project.SetQVT (0)");
    SimSession::TearDown();
    if (Terminal()) Terminal()->Clear();
  }
  // Starts at main, sets the program's mode, switches QVT capture on,
  // shows the terminal and lets the program run.
  void Run(U32 mode, U32 floodLines = 0) {
    BreakAtMain();
    Start(1);
    if (HasFatalFailure()) {
      std::cerr << CConsoleWindow::Existing()->GetText().toStdString();
      return;
    }
    CDeviceDataManager* data = CDeviceDataManager::Instance();
    ASSERT_EQ(data->WriteMemValue(Nm("g_termio_mode"), 4, &mode, 0), 0);
    if (floodLines) {
      ASSERT_EQ(data->WriteMemValue(Nm("g_flood_lines"), 4, &floodLines, 0), 0);
    }
    handlers::Console("Window.Show (\"Terminal\")");
    handlers::Console("Project.SetQVT (1)");
    ASSERT_TRUE(Terminal() && Terminal()->IsOpen());
    ASSERT_TRUE(Terminal()->IsCapturingQVT());
    Terminal()->Clear();
    handlers::Console("Debug.Continue ()");
  }
  static bool Shows(const QString& text) { return Terminal()->GetText().contains(text); }
};

}  // namespace

TEST_F(TerminalSession, QvtTextInColourTypedLinesReturnAndTheResetMarker) {
  Run(TERMIO_QVT_TEXT);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(WaitFor([] { return Shows(QStringLiteral("Hello QVT\nred QVT\n")); })) << Terminal()->GetText().toStdString();

  // The red word is stored in palette red (128, 0, 0).
  const CFormattedTextLine* redLine = nullptr;
  for (const CFormattedTextLine* l : Terminal()->GetStore().lines)
    if (l->text == QLatin1String("red QVT")) redLine = l;
  ASSERT_NE(redLine, nullptr);
  bool red = false;
  for (const FORMAT_RANGE& r : redLine->ranges)
    red = red || (r.start == 0 && r.length == 3 && r.foreground == QColor(128, 0, 0));
  EXPECT_TRUE(red);

  // A typed line goes to the input channel; the program sends it back.
  QLineEdit* edit = Terminal()->lineEdit;
  edit->setText(QStringLiteral("ping 42"));
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_TRUE(WaitFor([] { return Shows(QStringLiteral("got:ping 42\n")); })) << Terminal()->GetText().toStdString();

  handlers::Console("Debug.Halt ()");
  ASSERT_TRUE(WaitFor([] { return GetDevice()->IsHalted(); }));
  handlers::Console("Debug.Reset ()");
  EXPECT_TRUE(WaitFor([] { return Shows(CTerminalWindow::ResetMarker()); })) << Terminal()->GetText().toStdString();
}

TEST_F(TerminalSession, QvtFloodArrivesOnceInOrder) {
  const U32 lines = 20000;  // about 360 KB through a 32 KiB ring
  Run(TERMIO_QVT_FLOOD, lines);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(WaitFor([] { return Terminal()->GetStore().Count() >= 20000; }, 120000))
      << Terminal()->GetStore().Count() << " lines";
  const auto& stored = Terminal()->GetStore().lines;
  int n = 0;
  for (const CFormattedTextLine* line : stored) {
    if (line->text.isEmpty()) continue;
    ASSERT_EQ(line->text, QStringLiteral("%1 flood line").arg(n, 6, 10, QLatin1Char('0'))) << "line " << n;
    n++;
  }
  EXPECT_EQ(n, (int)lines);
}
