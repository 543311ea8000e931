// The external-program command with small python3 programs: exit codes,
// output lines in the log, the time-out and its limits, one program at a
// time, arguments that reach the program as text, and programs ended at the
// deadline or when the window closes.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include "commands/cmdrun.h"
#include "common/log_capture.h"
#include "handlers_env.h"
#include "script/scrhost.h"
#include "state/utilcmds.h"
#include "ui/mainwindow/mainwindow.h"

namespace {

using handlers::ROW;

QString Temp(const QString& name) { return handlers::TempDir() + QStringLiteral("/exec/") + name; }

// Writes a python3 program into the test folder; its path.
QString Program(const QString& name, const QByteArray& body, bool executable = false) {
  QDir().mkpath(Temp(QString()));
  const QString path = Temp(name);
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  if (executable) f.write("#!/usr/bin/env python3\n");
  f.write(body);
  f.close();
  if (executable) f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
  return path;
}

QByteArray ReadFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool ProcessGone(const QByteArray& pid) {
  return handlers::WaitFor([pid] { return !QFileInfo::exists(QStringLiteral("/proc/") + QString::fromLatin1(pid.trimmed())); });
}

TEST(ProcessExec, ExitCodeAndOutputLines) {
  const QString prog = Program(QStringLiteral("codes.py"),
                               "import sys, time\n"
                               "print('line for stdout', flush=True)\n"
                               "time.sleep(0.2)\n"
                               "print('line for stderr', file=sys.stderr, flush=True)\n"
                               "sys.exit(3)\n");
  TEST_LogCapture log;
  const QString line = QStringLiteral("Process.Exec (\"python3\", \"%1\", 20000)").arg(prog);
  const handlers::RUN run = handlers::Both(line);
  EXPECT_EQ(run.result, 3);
  EXPECT_EQ(run.lines, QStringList{QStringLiteral("Process.Exec (\"python3\", \"%1\", 20000); // returns 0x3").arg(prog)});
  const std::string text = log.Text();
  const size_t out = text.find("STO  ");
  const size_t err = text.find("STE  ");
  ASSERT_NE(out, std::string::npos) << text;
  ASSERT_NE(err, std::string::npos) << text;
  EXPECT_LT(out, err);
  EXPECT_EQ(log.Count("Line for stdout\n"), 2) << text;
  EXPECT_EQ(log.Count("Line for stderr\n"), 2) << text;
}

// A line the program writes reaches the log while the program still runs,
// not at its end: the program ends only once the test has seen its line.
TEST(ProcessExec, AnOutputLineReachesTheLogWhileTheProgramRuns) {
  const QString seenFile = Temp(QStringLiteral("talks.seen"));
  QFile::remove(seenFile);
  const QString prog = Program(QStringLiteral("talks.py"),
                               "import os, sys, time\n"
                               "print('early line', flush=True)\n"
                               "end = time.monotonic() + 60\n"
                               "while not os.path.exists(sys.argv[1]):\n"
                               "    if time.monotonic() > end: sys.exit(7)\n"
                               "    time.sleep(0.02)\n");
  TEST_LogCapture log;
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (log.Text().find("STO  ") != std::string::npos) QFile(seenFile).open(QIODevice::WriteOnly);
  });
  poll.start();
  const handlers::RUN run =
      handlers::Console(QStringLiteral("Process.Exec (\"python3\", \"%1 %2\", 120000)").arg(prog, seenFile));
  poll.stop();
  EXPECT_EQ(run.result, 0) << run.lines.join('|').toStdString() << log.Text();
}

TEST(ProcessExec, TimeOutLimitsAndPrograms) {
  const QString quick = Program(QStringLiteral("quick.py"), "pass\n");
  handlers::RunRows(
      {
          {qPrintable(QStringLiteral("Process.Exec (\"python3\", \"%1\", 3600000)").arg(quick)),
           {QStringLiteral("Process.Exec (\"python3\", \"%1\", 3600000); // returns 0x0").arg(quick)},
           0},
          {qPrintable(QStringLiteral("Process.Exec (\"python3\", \"%1\", 3600001)").arg(quick)),
           {QStringLiteral("Process.Exec (\"python3\", \"%1\", 3600001); // returns -1").arg(quick),
            QStringLiteral("Invalid parameter: 3600001")},
           -1},
          {qPrintable(QStringLiteral("Process.Exec (\"python3\", \"%1\", -1)").arg(quick)),
           {QStringLiteral("Process.Exec (\"python3\", \"%1\", -1); // returns -1").arg(quick),
            QStringLiteral("Invalid parameter: -1")},
           -1},
          {qPrintable(QStringLiteral("Process.Exec (\"python3\", \"%1\", soon)").arg(quick)),
           {QStringLiteral("Process.Exec (\"python3\", \"%1\", soon); // returns -1").arg(quick),
            QStringLiteral("Invalid parameter: soon")},
           -1},
          {"Process.Exec (\"python3\", \"\")",
           {QStringLiteral("Process.Exec (\"python3\", \"\"); // returns -1"), QStringLiteral("Wrong parameter count.")},
           -1},
          {"Process.Exec (\"no-such-program-here\", \"\", 5000)",
           {QStringLiteral("Process.Exec (\"no-such-program-here\", \"\", 5000); // returns -1"),
            QStringLiteral("error (100): Process could not be started: no-such-program-here.")},
           -1},
          // Not waited for: 0 at once, started or not.
          {"Process.Exec (\"no-such-program-here\", \"\", 0)",
           {QStringLiteral("Process.Exec (\"no-such-program-here\", \"\", 0); // returns 0x0")},
           0},
      },
      "limits");
}

TEST(ProcessExec, DetachedProgramRunsOn) {
  const QString mark = Temp(QStringLiteral("detached.txt"));
  QFile::remove(mark);
  const QString prog = Program(QStringLiteral("detached.py"),
                               "import os, sys, time\n"
                               "end = time.monotonic() + 60\n"
                               "while not os.path.exists(sys.argv[1] + '.go') and time.monotonic() < end:\n"
                               "    time.sleep(0.02)\n"
                               "open(sys.argv[1], 'w').write('done')\n");
  QFile::remove(mark + QStringLiteral(".go"));
  // The program waits for the test's word: the command answers without
  // waiting for the program's end.
  const handlers::RUN run = handlers::Console(QStringLiteral("Process.Exec (\"python3\", \"%1 %2\", 0)").arg(prog, mark));
  EXPECT_EQ(run.result, 0);
  EXPECT_TRUE(ReadFile(mark).isEmpty());
  QFile(mark + QStringLiteral(".go")).open(QIODevice::WriteOnly);
  EXPECT_TRUE(handlers::WaitFor([mark] { return ReadFile(mark) == "done"; }, 60000));
}

TEST(ProcessExec, ProgramAtTheDeadlineIsEnded) {
  const QString pidFile = Temp(QStringLiteral("deadline.pid"));
  QFile::remove(pidFile);
  // A shell script starts at once even on a loaded machine; exec keeps its
  // process id for the sleep.
  const QString prog = Program(QStringLiteral("deadline.sh"), "echo $$ > \"$1\"\nexec sleep 60\n");
  const QString line = QStringLiteral("Process.Exec (\"sh\", \"%1 %2\", 5000)").arg(prog, pidFile);
  const handlers::RUN run = handlers::Console(line);
  EXPECT_EQ(run.result, -1);
  EXPECT_EQ(run.lines.value(1),
            QStringLiteral("error (101): Process did not complete in expected time: sh %1 %2, expected execution time: 5000ms.")
                .arg(prog, pidFile));
  const QByteArray pid = ReadFile(pidFile);
  ASSERT_FALSE(pid.isEmpty());
  EXPECT_TRUE(ProcessGone(pid));
}

// The wait reads the clock the other waits read (Util.Sleep's): on a clock
// that runs a minute per reading, a ten-minute time-out passes within a
// few rounds, and the program is ended.
I64 _processClock = 0;
I64 _FastClock() { return _processClock += 60000; }

TEST(ProcessExec, TheWaitFollowsTheWaitsClock) {
  const QString pidFile = Temp(QStringLiteral("clock.pid"));
  QFile::remove(pidFile);
  const QString prog = Program(QStringLiteral("clock.sh"), "echo $$ > \"$1\"\nexec sleep 60\n");
  I64 (*saved)() = STATE_NowMs;
  STATE_NowMs = _FastClock;
  const handlers::RUN run =
      handlers::Console(QStringLiteral("Process.Exec (\"sh\", \"%1 %2\", 600000)").arg(prog, pidFile));
  STATE_NowMs = saved;
  EXPECT_EQ(run.result, -1);
  EXPECT_TRUE(run.lines.value(1).startsWith(QLatin1String("error (101): Process did not complete in expected time")))
      << run.lines.value(1).toStdString();
  const QByteArray pid = ReadFile(pidFile);
  if (!pid.isEmpty()) {
    EXPECT_TRUE(ProcessGone(pid));
  }
}

TEST(ProcessExec, ClosingTheWindowEndsAWaitingProgram) {
  const QString pidFile = Temp(QStringLiteral("closing.pid"));
  QFile::remove(pidFile);
  const QString prog = Program(QStringLiteral("closing.py"),
                               "import os, sys, time\n"
                               "open(sys.argv[1], 'w').write(str(os.getpid()))\n"
                               "time.sleep(600)\n");
  // The window closes once the program runs.
  QTimer started;
  QObject::connect(&started, &QTimer::timeout, [pidFile] {
    if (QFileInfo::exists(pidFile) && QFileInfo(pidFile).size() > 0) GUI_ShuttingDown = true;
  });
  started.start(20);
  QElapsedTimer clock;
  clock.start();
  const handlers::RUN run =
      handlers::Console(QStringLiteral("Process.Exec (\"python3\", \"%1 %2\", 600000)").arg(prog, pidFile));
  started.stop();
  GUI_ShuttingDown = false;
  // The program would run for ten minutes and the command wait as long: the
  // close ended both, long before, however loaded the machine.
  EXPECT_LT(clock.elapsed(), 120000);
  EXPECT_EQ(run.result, -1);
  EXPECT_TRUE(run.lines.value(1).startsWith(QLatin1String("error (101): Process did not complete in expected time"))) << run.lines.value(1).toStdString();
  const QByteArray pid = ReadFile(pidFile);
  ASSERT_FALSE(pid.isEmpty());
  EXPECT_TRUE(ProcessGone(pid));
}

TEST(ProcessExec, OneProgramAtATime) {
  const QString prog = Program(QStringLiteral("slow.py"), "import time\ntime.sleep(1)\n");
  handlers::RUN second;
  QTimer::singleShot(200, [&second] {
    second = handlers::Console(QStringLiteral("Process.Exec (\"python3\", \"\", 1000)"));
  });
  int status = -1;
  const I64 first = handlers::Script(QStringLiteral("Process.Exec"),
                                     QStringLiteral("Process.Exec(\"python3\", \"%1\", 20000)").arg(prog), &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second.result, -1);
  EXPECT_EQ(second.lines.value(1), QStringLiteral("error (102): Process already executing. Can execute only one process at a time."));
  // Free again afterwards.
  EXPECT_EQ(handlers::Console(QStringLiteral("Process.Exec (\"python3\", \"%1\", 20000)").arg(prog)).result, 0);
}

TEST(ProcessExec, ArgumentsReachTheProgramAsText) {
  const QString outFile = Temp(QStringLiteral("args.txt"));
  const QString prog = Program(QStringLiteral("args.py"),
                               "import sys\n"
                               "open(sys.argv[1], 'w').write('|'.join(sys.argv[2:]))\n");
  const handlers::RUN run =
      handlers::Both(QStringLiteral("Process.Exec (\"python3\", \"%1 %2 a;b $(id) x|y\", 20000)").arg(prog, outFile));
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(ReadFile(outFile), QByteArray("a;b|$(id)|x|y"));
}

TEST(ProcessExec, ProjectDirMacroRunsTheProjectsTool) {
  const QString saved = SCR_GetProjectFilePath();
  const QString tool = Program(QStringLiteral("tool"), "import sys\nsys.exit(7)\n", true);
  SCR_SetProjectFilePath(Temp(QStringLiteral("demo.vxdebug")));
  const handlers::RUN run = handlers::Both(QStringLiteral("Process.Exec (\"$(ProjectDir)/tool\", \"\", 20000)"));
  SCR_SetProjectFilePath(saved);
  EXPECT_EQ(run.result, 7);
  EXPECT_EQ(run.lines, QStringList{QStringLiteral("Process.Exec (\"$(ProjectDir)/tool\", \"\", 20000); // returns 0x7")});
  (void)tool;
}

}  // namespace
