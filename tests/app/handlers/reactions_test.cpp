// The main window's reactions to device reports and to selections in other
// windows: the halted timer after a halt (none for a hidden breakpoint),
// the return to the current position after a step, and the arguments that
// a selected instruction, function, symbol or source line leaves on the
// Show and Watch commands.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include "commands/cmdrun.h"
#include "foundation/os/ctimer.h"
#include "device/device.h"
#include "handlers_env.h"
#include "handlers_target.h"
#include "proginfo/proginfo.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/widgets/messagebox.h"

namespace {

const char _reactionsFixture[] = "demo_cm3_O0_dw5";
enum {
  _SHOW_DATA = 173,
  _SHOW_MEMORY_MAP = 174,
  _SHOW_SOURCE = 175,
  _SHOW_DISASSEMBLY = 178,
  _SHOW_CALL_GRAPH = 179,
  _WATCH_QUICK = 278,
  _WATCH_ADD = 279,
};

class Reactions : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(ELF_Open(QString::fromStdString(handlers::Fixture(_reactionsFixture, ".elf"))), 0); }
  void TearDown() override {
    for (I32 c : {_SHOW_DATA, _SHOW_MEMORY_MAP, _SHOW_SOURCE, _SHOW_DISASSEMBLY, _SHOW_CALL_GRAPH, _WATCH_QUICK, _WATCH_ADD})
      CMD_ClearInvocation(c);
  }
  static U64 MainAddr() {
    QMutexLocker lock(&ProgramInfoMutex);
    return ELF_GetSymAddr(ELF_GetMainFunc());
  }
  // main's name as the relays give it (qualified).
  static QString MainName() {
    QMutexLocker lock(&ProgramInfoMutex);
    return ELF_GetSymQualifiedName(ELF_GetMainFunc(), false);
  }
};

TEST_F(Reactions, HaltedTimerExceptAfterAHiddenBreakpoint) {
  CMainWindow* w = handlers::Window();
  w->targetHaltedTimer->stop();
  w->OnDeviceHaltDone(MainAddr(), HALT_REASON_HIDDEN_BP);
  EXPECT_FALSE(w->targetHaltedTimer->isActive());
  w->OnDeviceHaltDone(MainAddr(), HALT_REASON_BP);
  EXPECT_TRUE(w->targetHaltedTimer->isActive());
  w->targetHaltedTimer->stop();
  // A step goes back to the current position and starts the timer as well.
  QSignalSpy back(w, &CWindow::BacktraceSelected);
  w->OnDeviceStepped(MainAddr());
  ASSERT_GE(back.count(), 1);
  EXPECT_EQ(back.first().at(0).toLongLong(), -1);
  EXPECT_TRUE(w->targetHaltedTimer->isActive());
  w->targetHaltedTimer->stop();
}

TEST_F(Reactions, SelectedInstructionPrimesTheShowCommands) {
  CMainWindow* w = handlers::Window();
  const U64 main = MainAddr();
  const QString text = QString("0x%1").arg(main, 8, 16, QLatin1Char('0')).toUpper().replace("0X", "0x");
  w->OnInstSelected(main);
  EXPECT_EQ(CMD_GetArgs(_SHOW_DISASSEMBLY), QStringList{text});
  EXPECT_EQ(CMD_GetArgs(_SHOW_SOURCE), QStringList{text});
  EXPECT_EQ(CMD_GetArgs(_SHOW_CALL_GRAPH), QStringList{MainName()});
  ASSERT_EQ(CMD_GetArgs(_SHOW_DATA).size(), 2);
  EXPECT_EQ(CMD_GetArgs(_SHOW_DATA).first(), text);
  EXPECT_EQ(CMD_GetArgs(_SHOW_MEMORY_MAP), CMD_GetArgs(_SHOW_DATA));
  // An address no function covers leaves the call graph without argument.
  w->OnInstSelected(0xFFFFFF00ull);
  EXPECT_FALSE(CMD_HasArgs(_SHOW_CALL_GRAPH));
  EXPECT_FALSE(CMD_HasArgs(_SHOW_SOURCE));
  EXPECT_TRUE(CMD_HasArgs(_SHOW_DISASSEMBLY));
}

TEST_F(Reactions, SelectedSymbolAndFunction) {
  CMainWindow* w = handlers::Window();
  const U64 main = MainAddr();
  w->OnSymbolSelected(main);
  EXPECT_EQ(CMD_GetArgs(_WATCH_ADD), QStringList{MainName()});
  EXPECT_EQ(CMD_GetArgs(_WATCH_QUICK), QStringList{MainName()});
  EXPECT_EQ(CMD_GetArgs(_SHOW_DATA).value(0), MainName());
  EXPECT_TRUE(CMD_GetArgs(_SHOW_DATA).value(1).startsWith("0x"));
  ELF_SYM_HANDLE f;
  {
    QMutexLocker lock(&ProgramInfoMutex);
    f = ELF_GetMainFunc();
  }
  w->OnFuncSelected(f);
  EXPECT_EQ(CMD_GetArgs(_SHOW_SOURCE), QStringList{MainName()});
  EXPECT_EQ(CMD_GetArgs(_SHOW_CALL_GRAPH), QStringList{MainName()});
  EXPECT_TRUE(CMD_GetArgs(_SHOW_DISASSEMBLY).value(0).startsWith("0x"));
}

TEST_F(Reactions, SelectedSourceLineWithoutCode) {
  CMainWindow* w = handlers::Window();
  CSrcLoc code, none;
  {
    QMutexLocker lock(&ProgramInfoMutex);
    code = ELF_GetSrcLocAtAddr(MainAddr());
    none = code;
    // The line before main's first line has no code.
    for (none.line = code.line - 1; none.line > 0 && ELF_IsCodeLine(none); none.line--) {}
  }
  ASSERT_TRUE(code.IsValid());
  w->OnSrcLocSelected(code, 0);
  EXPECT_EQ(CMD_GetArgs(_SHOW_SOURCE), QStringList{code.ToText()});
  EXPECT_EQ(CMD_GetArgs(_SHOW_DISASSEMBLY), QStringList{code.ToText()});
  CMD_ClearInvocation(_SHOW_DISASSEMBLY);
  ASSERT_GT(none.line, 0u);
  w->OnSrcLocSelected(none, 0);
  EXPECT_EQ(CMD_GetArgs(_SHOW_SOURCE), QStringList{none.ToText()});
  EXPECT_FALSE(CMD_HasArgs(_SHOW_DISASSEMBLY));
}

}  // namespace

namespace {

// A connection loss reported while another box is open is asked about once
// that box has closed, not on top of it.
TEST(ConnectionLoss, AskedAfterTheOpenBoxCloses) {
  handlers::ConnectTarget();
  static QStringList shown;
  static int depth = 0, deepest = 0;
  shown.clear();
  depth = deepest = 0;
  CMessageBox::ExecHook = [](CMessageBox* box) {
    deepest = std::max(deepest, ++depth);
    shown << box->windowTitle().trimmed();
    if (box->windowTitle().trimmed() == QLatin1String("Held")) {
      // The loss arrives while this box is open.
      handlers::Window()->OnDeviceConnectionLost();
      QApplication::processEvents();
    }
    box->buttonBox->button(box->buttonBox->button(QDialogButtonBox::No) ? QDialogButtonBox::No : QDialogButtonBox::Ok)
        ->click();
    depth--;
  };
  CMessageBox::Show(QStringLiteral("Held"), QStringLiteral("A question"), 0, QString(), QDialogButtonBox::Ok, 1,
                    nullptr);
  EXPECT_TRUE(handlers::WaitFor([] { return shown.size() >= 2; }, 3000)) << shown.join('|').toStdString();
  CMessageBox::ExecHook = nullptr;
  EXPECT_EQ(shown, QStringList({"Held", "Target Connection Lost"}));
  EXPECT_EQ(deepest, 1) << "the second box came on top of the first";
  // Answered No: the session goes on.
  EXPECT_TRUE(GetDevice()->IsConnected());
  handlers::DisconnectTarget();
}

}  // namespace
