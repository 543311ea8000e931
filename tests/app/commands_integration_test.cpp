// commands_integration_test.cpp: the real command table behind the widgets'
// binding and their command runs, joined by the application's wiring alone;
// the program's automation task driving it.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QVariantList>
#include <QElapsedTimer>
#include <QThread>
#include <QWidget>
#include <arpa/inet.h>
#include <cstdlib>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "app/wiring.h"
#include "commands/automation.h"
#include "commands/cmdparse.h"
#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "foundation/app/appenv.h"
#include "foundation/app/cmdids.h"
#include "foundation/app/msgcatalog.h"
#include "ui/widgets/widgets_hooks.h"

namespace {

TEST(CommandsIntegration, WidgetsBindAndRunCommands) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  int argc = 1;
  char name[] = "app_tests";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  APP_InstallServices();
  CMD_ResetBindings();
  QWidget form;
  QAction* open = new QAction(&form);
  open->setObjectName("actionFileOpen");
  WIDGETS_BindActions(&form);
  EXPECT_EQ(CMD_GetAction(CMD_FILE_OPEN), open);
  EXPECT_EQ(open->toolTip(), "Open document (Ctrl+O)");
  QStringList seen;
  CMD_ConnectSlot(CMD_FILE_OPEN, &form, [&] {
    seen = CMD_GetArgs(CMD_FILE_OPEN);
    CMD_SetResult(CMD_FILE_OPEN, 17);
  });
  EXPECT_EQ(WIDGETS_ExecuteCommand(CMD_FILE_OPEN, QVariantList{QString("b.elf")}), 17);
  EXPECT_EQ(seen, QStringList{"b.elf"});
  EXPECT_EQ(WIDGETS_ExecuteCommand(CMD_FILE_CLOSE, QVariantList()), -1);  // File.Close is not bound
  CMD_ResetBindings();
}

// What the console prints goes to the automation client, as the console
// window hands it on.
void _PrintToClient(int, const QString& text) {
  CAutomationTask* task = CAutomationTask::Instance();
  QMetaObject::invokeMethod(task, [task, text] { task->SendToSocket(text + QLatin1Char('\n')); }, Qt::QueuedConnection);
}

// Reads from a non-blocking socket, keeping the GUI thread's events going,
// until the text holds needle or 20 seconds have passed.
bool _ReadUntil(int fd, QByteArray* text, const QByteArray& needle) {
  QElapsedTimer clock;
  clock.start();
  while (!text->contains(needle) && clock.elapsed() < 20000) {
    char buffer[4096];
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n > 0)
      text->append(buffer, (int)n);
    else if (n == 0)
      return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return text->contains(needle);
}

// The program's automation task, started as the entry starts it: a line from
// a loopback client runs through the real parser and command layer, and the
// console's text comes back.
TEST(CommandsIntegration, AutomationClientRunsConsoleLines) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  int argc = 1;
  char name[] = "app_tests";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  MSG_Init();
  APP_InstallServices();
  CMD_ResetBindings();
  QWidget form;
  (new QAction(&form))->setObjectName(CMD_FindInfo(CMD_UTIL_LOG).ActionName);
  (new QAction(&form))->setObjectName(CMD_FindInfo(CMD_UTIL_SLEEP).ActionName);
  WIDGETS_BindActions(&form);
  // A command that keeps the events going while it runs, as a project
  // opening or a sleep does; a line logged meanwhile would run inside it.
  static bool commandUnderWay = false, loggedInside = false;
  CMD_ConnectSlot(CMD_UTIL_LOG, &form, [] {
    loggedInside = loggedInside || commandUnderWay;
    _PrintToClient(0, CMD_GetSingleArg(CMD_UTIL_LOG));
  }, false);
  CMD_ConnectSlot(CMD_UTIL_SLEEP, &form, [] {
    commandUnderWay = true;
    QElapsedTimer spin;
    spin.start();
    while (spin.elapsed() < 400) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    commandUnderWay = false;
  }, false);
  static const CMD_PRINT_SERVICES print = {_PrintToClient};
  CMD_SetPrintServices(&print);

  APP_CmdLineOptions.port = QStringLiteral("0");
  CAutomationTask* task = CAutomationTask::Instance();
  QThread thread;
  task->moveToThread(&thread);
  QObject::connect(&thread, &QThread::started, task, &CAutomationTask::Init);
  QObject::connect(task, &CAutomationTask::CommandReceivedOnSocket, &form, [](QString line) { CMD_RunConsoleLine(line); });
  thread.start();
  QElapsedTimer clock;
  clock.start();
  while (task->ListeningPort() == 0 && clock.elapsed() < 20000) QThread::msleep(5);
  ASSERT_NE(task->ListeningPort(), 0);

  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  struct sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_port = htons(task->ListeningPort());
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(fd, reinterpret_cast<struct sockaddr*>(&a), sizeof a), 0);
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL, 0) | O_NONBLOCK);
  QByteArray received;
  EXPECT_TRUE(_ReadUntil(fd, &received, "\r\n"));
  EXPECT_TRUE(received.startsWith("MARVEK Zelta - The Vexo Debugger V")) << received.constData();
  const QByteArray lines = "Util.Log (\"\xc3\xbc" "ber\")\r\nno.such (1)\n";
  ASSERT_EQ(send(fd, lines.constData(), lines.size(), MSG_NOSIGNAL), lines.size());
  EXPECT_TRUE(_ReadUntil(fd, &received, "unknown command\r\n")) << received.constData();
  EXPECT_TRUE(received.endsWith("\r\n\xc3\xbc" "ber\r\nno.such (1): unknown command\r\n"))
      << received.constData();
  // A line that arrives while a command of the program is under way runs
  // once it has returned, never inside it.
  const QByteArray late = "Util.Log (\"late\")\r\n";
  ASSERT_EQ(send(fd, late.constData(), late.size(), MSG_NOSIGNAL), late.size());
  CMD_Trigger(CMD_UTIL_SLEEP);
  EXPECT_TRUE(_ReadUntil(fd, &received, "late\r\n")) << received.constData();
  EXPECT_FALSE(loggedInside);
  close(fd);

  QMetaObject::invokeMethod(task, [task] {
    task->Quit();
    task->HandleStateMachine();
  }, Qt::BlockingQueuedConnection);
  EXPECT_EQ(task->State(), AUTOMATION_STATE_STOPPED);
  thread.quit();
  thread.wait();
  CMD_SetPrintServices(nullptr);
  CMD_ResetBindings();
}

}  // namespace
