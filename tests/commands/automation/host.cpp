// host.cpp: a headless program around the automation server for the
// loopback client test: the server on its own thread, the console line
// runner, a console that echoes runs as the console window does, and fake
// command slots. Prints "PORT <n>" once the server is up (0 when it could
// not listen) and ends when its standard input closes.
//   automation_test_host [--port=<text>] [--owner=foreign]
// Log lines go to standard error.
#include <QAction>
#include <QElapsedTimer>
#include <QApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "commands/automation.h"
#include "commands/cmdparse.h"
#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "foundation/app/appenv.h"
#include "foundation/app/cmdids.h"
#include "foundation/app/log.h"
#include "foundation/app/msgcatalog.h"

namespace {

// The console: what it prints goes to the client, what the client sends
// runs as a typed line.
class TestConsole : public QObject {
  Q_OBJECT
 public:
  void Print(int, const QString& text) {
    if (!text.isEmpty()) emit PrintedToConsole(text + QLatin1Char('\n'));
  }
 signals:
  void PrintedToConsole(QString text);
 public slots:
  // A line that starts while another runs is reported: lines run one
  // after the other.
  void ExecuteCommand(QString line) {
    static int running = 0;
    if (running) Print(0, QStringLiteral("NESTED: ") + line);
    running++;
    CMD_RunConsoleLine(line);
    running--;
  }
};

TestConsole* _console = nullptr;

void _Print(int consoleClass, const QString& text) { _console->Print(consoleClass, text); }
void _PrintDisabled(const QString& name) {
  _Print(CMD_CONSOLE_COMMAND_OUTPUT, name + QStringLiteral(": Command disabled"));
}

// Before the slot: the echo of records that echo before they run.
void _Triggered(I32 id) {
  const CMD_INFO info = CMD_GetInfo(id);
  CMD_SetResult(id, 0);
  if (info.EchoWhenDone) return;
  const QString echo = CMD_FormatInvocation(info);
  if (echo.isEmpty())
    CMD_ClearInvocation(id);
  else if (info.IsPublic)
    _Print(CMD_CONSOLE_COMMAND_OUTPUT, echo);
}

// After the slot: the late echo, then the error, then clearing.
void _Performed(I32 id) {
  const CMD_INFO info = CMD_GetInfo(id);
  const QString echo = CMD_FormatInvocation(info);
  if (CMD_IsAborted(id) || echo.isEmpty()) {
    CMD_ClearInvocation(id);
    return;
  }
  if (info.EchoWhenDone && info.IsPublic)
    _Print(CMD_CONSOLE_COMMAND_OUTPUT, info.EchoReturnValue ? echo + QStringLiteral(" = %1").arg(CMD_GetResult(id)) : echo);
  const QString error = CMD_GetError(id);
  if (!error.isEmpty()) {
    _Print(CMD_CONSOLE_ERROR, error);
    CMD_ClearInvocation(id);
  } else if (info.ClearArgsAfterEcho) {
    CMD_ClearInvocation(id);
  }
}

I64 _ForeignOwner(SYS_SOCKET) { return (I64)geteuid() + 1; }

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  MSG_Init();
  APP_CmdLineOptions.port = QStringLiteral("0");
  bool foreign = false;
  for (int i = 1; i < argc; i++) {
    if (strncmp(argv[i], "--port=", 7) == 0) APP_CmdLineOptions.port = QString::fromLocal8Bit(argv[i] + 7);
    if (strcmp(argv[i], "--owner=foreign") == 0) foreign = true;
  }
  APP_CmdLineOptions.debug = true;
  LOG_SetStdout(stderr);

  TestConsole console;
  _console = &console;
  static const CMD_CONSOLE_SERVICES consoleServices = {_PrintDisabled, _Triggered, _Performed};
  static const CMD_PRINT_SERVICES printServices = {_Print};
  CMD_SetConsoleServices(&consoleServices);
  CMD_SetPrintServices(&printServices);

  // The form and its slots.
  QWidget form;
  for (I32 id : {CMD_UTIL_LOG, CMD_UTIL_SLEEP, CMD_DEBUG_CONTINUE, CMD_DEBUG_HALT, CMD_HELP_COMMANDS,
                 CMD_TARGET_READ_U32, CMD_FILE_OPEN}) {
    QAction* a = new QAction(&form);
    a->setObjectName(CMD_FindInfo(id).ActionName);
  }
  CMD_BindActions(&form);
  CMD_SetEnabled(CMD_DEBUG_HALT, false);
  // Printed, and logged so that the client test sees what ran.
  CMD_ConnectSlot(CMD_UTIL_LOG, &form, [] {
    const QString text = CMD_GetSingleArg(CMD_UTIL_LOG);
    _Print(CMD_CONSOLE_COMMAND_OUTPUT, text);
    fprintf(stderr, "LOG %s\n", text.toUtf8().constData());
  });
  // Waits in an event loop as the program's Util.Sleep does; a negative
  // time prints that long after it returned, to whoever is connected then.
  CMD_ConnectSlot(CMD_UTIL_SLEEP, &form, [] {
    const int ms = CMD_GetSingleArg(CMD_UTIL_SLEEP).toInt();
    if (ms < 0) {
      QTimer::singleShot(-ms, [ms] { _Print(CMD_CONSOLE_COMMAND_OUTPUT, QStringLiteral("Slept %1 ms").arg(-ms)); });
      return;
    }
    // Ends early when the sleep is aborted, as the program's does.
    QEventLoop wait;
    QElapsedTimer slept;
    slept.start();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &wait, [&] {
      if (slept.elapsed() >= ms || CMD_IsAborted(CMD_UTIL_SLEEP)) wait.quit();
    });
    poll.start(5);
    wait.exec();
    _Print(CMD_CONSOLE_COMMAND_OUTPUT, QStringLiteral("Slept %1 ms").arg(ms));
  });
  CMD_ConnectSlot(CMD_DEBUG_CONTINUE, &form, [] {
    _Print(CMD_CONSOLE_COMMAND_OUTPUT, QStringLiteral("line one\nline two\r\nline three\rline four"));
  });
  CMD_ConnectSlot(CMD_HELP_COMMANDS, &form, [] { CMD_PrintHelp(); });
  CMD_ConnectSlot(CMD_TARGET_READ_U32, &form, [] {
    if (CMD_CheckNumArgs(CMD_TARGET_READ_U32, 1))
      CMD_SetError(CMD_TARGET_READ_U32, QStringLiteral("Target.ReadU32: target not connected"));
  });
  CMD_ConnectSlot(CMD_FILE_OPEN, &form, [] { CMD_CheckNumArgs(CMD_FILE_OPEN, 1); });

  // The server on its thread, wired to the console as the console window
  // wires it.
  CAutomationTask task;
  if (foreign) task.SetOwnerLookup(_ForeignOwner);
  QThread thread;
  task.moveToThread(&thread);
  QObject::connect(&task, &CAutomationTask::CommandReceivedOnSocket, &console, &TestConsole::ExecuteCommand);
  QObject::connect(&console, &TestConsole::PrintedToConsole, &task, &CAutomationTask::SendToSocket);
  thread.start();
  QMetaObject::invokeMethod(&task, &CAutomationTask::Init, Qt::BlockingQueuedConnection);
  printf("PORT %u\n", task.ListeningPort());
  fflush(stdout);

  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    char buffer[256];
    if (read(STDIN_FILENO, buffer, sizeof buffer) > 0) return;
    input.setEnabled(false);
    QMetaObject::invokeMethod(&task, [&task] {
      task.Quit();
      task.HandleStateMachine();
    }, Qt::BlockingQueuedConnection);
    app.quit();
  });
  const int rc = app.exec();
  thread.quit();
  thread.wait();
  CMD_SetConsoleServices(nullptr);
  CMD_SetPrintServices(nullptr);
  return rc;
}

#include "host.moc"
