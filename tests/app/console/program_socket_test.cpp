// program_socket_test.cpp: the shipped program as a user runs it: the real
// zelta process on the demo project, offscreen, driven over the automation
// socket alone by a python3 client. Every line gets its echo, result or
// error back, and the values equal gdb-multiarch's on QEMU with the same
// program.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <iterator>
#include <sys/wait.h>

#include "common/firmware.h"
#include "common/qemu_gdb.h"
#include "program_session.h"

using programsession::Returned;

// A client that connects while the program starts is answered once the
// project on the command line has loaded, never from within that load: its
// first line already sees the project's program.
TEST(ProgramSocket, FirstLinesWaitForTheStartupProject) {
  const QString project = QStringLiteral(ZELTA_FIRMWARE_DIR "/demo.vxdebug");
  if (!QFile::exists(project)) GTEST_SKIP() << "no demo project";
  programsession::Program zelta({project});
  ASSERT_TRUE(zelta.Started());
  QString error;
  const QList<QStringList> r = zelta.Ask({QStringLiteral("Elf.GetEntryFuncPC ()")}, &error);
  ASSERT_TRUE(error.isEmpty()) << error.toStdString() << "\nprogram:\n" << zelta.Output().toStdString();
  ASSERT_EQ(r.size(), 1);
  EXPECT_GT(Returned(r[0]), 0) << r[0].join(QLatin1Char('\n')).toStdString();
}

TEST(ProgramSocket, ASessionOverTheSocketAlone) {
  const std::string elf = std::string(ZELTA_FIRMWARE_DIR) + "/demo_cm3_O0_dw5.elf";
  const QString project = QStringLiteral(ZELTA_FIRMWARE_DIR "/demo.vxdebug");
  if (!QFile::exists(project)) GTEST_SKIP() << "no demo project";
  const uint64_t counter = testcommon::NmSymbol(elf, "g_loop_counter");
  ASSERT_NE(counter, 0u);

  const QString counterHex = QStringLiteral("0x") + QString::number((qulonglong)counter, 16).toUpper();

  programsession::Program zelta({project});
  ASSERT_TRUE(zelta.Started());

  const QStringList lines = {
      QStringLiteral("Debug.Start ()"),
      QStringLiteral("!Debug.IsHalted ()"),
      QStringLiteral("Break.Set (demo_loop_step)"),
      QStringLiteral("Debug.Continue ()"),
      QStringLiteral("!Debug.IsHalted ()"),
      QStringLiteral("Target.GetReg (\"PC\")"),
      QStringLiteral("Target.ReadU32 (%1)").arg(counterHex),
      QStringLiteral("Debug.StepOver ()"),
      QStringLiteral("!Debug.IsHalted ()"),
      QStringLiteral("Elf.GetExprValue (\"g_loop_counter\")"),
      QStringLiteral("Foo.Bar ()"),
  };
  QString error;
  const QList<QStringList> r = zelta.Ask(lines, &error);
  ASSERT_TRUE(error.isEmpty()) << error.toStdString() << "\nprogram:\n" << zelta.Output().toStdString();
  ASSERT_EQ(r.size(), lines.size());
  QString all;
  for (int i = 0; i < r.size(); i++) all += lines[i] + QStringLiteral(" => ") + r[i].join(QStringLiteral(" | ")) + QLatin1Char('\n');
  SCOPED_TRACE(all.toStdString());
  // Every line got its echo or its error back.
  for (int i = 0; i < lines.size(); i++) {
    QString line = lines[i];
    if (line.startsWith(QLatin1Char('!'))) line.remove(0, 1);
    ASSERT_FALSE(r[i].isEmpty()) << line.toStdString();
    EXPECT_TRUE(r[i].join(QLatin1Char('\n')).contains(line.section(QLatin1Char(' '), 0, 0)))
        << line.toStdString() << ": " << r[i].join(QLatin1Char('|')).toStdString();
  }
  // Log lines of the session may come between (the console shows them too).
  EXPECT_TRUE(r[0].contains(QStringLiteral("Debug.Start();")));
  EXPECT_EQ(Returned(r[1]), 1);
  EXPECT_EQ(Returned(r[4]), 1);
  EXPECT_TRUE(r[10].contains(QStringLiteral("Foo.Bar (): unknown command")));
  // Break.Set on a function stops where its body begins, as gdb's
  // "break function" does.
  const qint64 pc = Returned(r[5]);
  const qint64 word = Returned(r[6], true);
  const qint64 value = Returned(r[9]);

  if (!testcommon::HaveTool("qemu-system-arm") || !testcommon::HaveTool("gdb-multiarch"))
    GTEST_SKIP() << "QEMU or gdb-multiarch missing";
  const std::vector<std::string> gdb = testcommon::GdbOnQemu(
      {"qemu-system-arm", "-M", "lm3s6965evb", "-S", "-nographic", "-monitor", "none", "-serial", "none", "-nodefaults",
       "-kernel", elf},
      elf,
      "break demo_loop_step\ncontinue\nprintf \"pc=%u\\n\", $pc\nprintf \"word=%u\\n\", *(unsigned int*)" +
          counterHex.toStdString() + "\nnext\nprintf \"value=%u\\n\", g_loop_counter\n",
      120);
  auto gdbValue = [&gdb](const char* key) -> qint64 {
    for (const std::string& l : gdb)
      if (l.rfind(key, 0) == 0) return QString::fromStdString(l.substr(strlen(key))).toLongLong();
    return -2;
  };
  EXPECT_EQ(pc, gdbValue("pc="));
  EXPECT_EQ(word, gdbValue("word="));
  EXPECT_EQ(value, gdbValue("value="));
}

namespace {

// One way to move the target through the socket: the code window that
// makes Debug.StepInto and StepOver the kind of step wanted, the command,
// and gdb's command for the same move.
struct MoveCase {
  const char* name;
  const char* window;
  const char* command;
  const char* gdb;
};

// The session's host interface: the simulated probe, or QEMU's GDB stub.
class ProgramSocketMoves : public ::testing::TestWithParam<bool> {};

// The demo program on QEMU's Cortex-M3 board behind its GDB stub, and a
// project in a folder of its own that reaches it; QEMU ends with the object.
struct _DemoOnQemu {
  const std::string elf = std::string(ZELTA_FIRMWARE_DIR) + "/demo_cm3_O0_dw5.elf";
  QTemporaryDir dir;
  QString project;
  QString error;
  pid_t qemu = -1;
  bool Start() {
    int port = -1;
    qemu = testcommon::SpawnQemuStub({"qemu-system-arm", "-M", "lm3s6965evb", "-S", "-nographic", "-monitor", "none",
                                      "-serial", "none", "-nodefaults", "-kernel", elf},
                                     &port);
    if (qemu <= 0) error = QStringLiteral("QEMU does not start");
    else if (!dir.isValid()) error = QStringLiteral("no temporary folder");
    else project = programsession::GdbServerProject(dir.path(), port, &error);
    return !project.isEmpty();
  }
  ~_DemoOnQemu() {
    if (qemu <= 0) return;
    kill(qemu, SIGKILL);
    waitpid(qemu, nullptr, 0);
  }
};

}  // namespace

// A client that polls Debug.IsHalted after a step learns of the halt only
// once the step is over: the PC it reads next is where gdb's stepi and next
// stop on QEMU, never the PC before the step or a running target.
TEST_P(ProgramSocketMoves, IsHaltedAnswersOnceTheStepIsOver) {
  const bool onQemu = GetParam();
  const std::string elf = std::string(ZELTA_FIRMWARE_DIR) + "/demo_cm3_O0_dw5.elf";
  if (!QFile::exists(QStringLiteral(ZELTA_FIRMWARE_DIR "/demo.vxdebug"))) GTEST_SKIP() << "no demo project";
  if (!testcommon::HaveTool("qemu-system-arm") || !testcommon::HaveTool("gdb-multiarch"))
    GTEST_SKIP() << "QEMU or gdb-multiarch missing";
  const std::vector<std::string> qemuArgs = {"qemu-system-arm", "-M",   "lm3s6965evb", "-S",      "-nographic",
                                             "-monitor",        "none", "-serial",     "none",    "-nodefaults",
                                             "-kernel",         elf};
  const MoveCase cases[] = {
      {"line steps", "Source", "Debug.StepOver ()", "next"},
      {"instruction steps", "Disassembly", "Debug.StepInto ()", "stepi"},
  };
  const int kMoves = 14;  // out of demo_loop_step, and over its next call

  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QString project = QStringLiteral(ZELTA_FIRMWARE_DIR "/demo.vxdebug");
  pid_t qemu = -1;
  if (onQemu) {
    int port = -1;
    qemu = testcommon::SpawnQemuStub(qemuArgs, &port);
    ASSERT_GT(qemu, 0) << "QEMU does not start";
    QString error;
    project = programsession::GdbServerProject(dir.path(), port, &error);
    ASSERT_FALSE(project.isEmpty()) << error.toStdString();
  }
  struct Stop {
    pid_t pid;
    ~Stop() {
      if (pid <= 0) return;
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  } stop{qemu};

  programsession::Program zelta({project});
  ASSERT_TRUE(zelta.Started());
  QStringList lines = {QStringLiteral("Debug.Start ()"), QStringLiteral("!Debug.IsHalted ()"),
                       QStringLiteral("Break.Set (demo_loop_step)"), QStringLiteral("Debug.Continue ()"),
                       QStringLiteral("!Debug.IsHalted ()"), QStringLiteral("Break.ClearAll ()")};
  std::string script = "break demo_loop_step\ncontinue\ndelete\n";
  for (const MoveCase& c : cases) {
    lines << QStringLiteral("Window.Show (\"%1\")").arg(QLatin1String(c.window));
    for (int i = 0; i < kMoves; i++) {
      lines << QLatin1String(c.command) << QStringLiteral("!Debug.IsHalted ()") << QStringLiteral("Target.GetReg (\"PC\")");
      script += std::string(c.gdb) + "\nprintf \"pc=%u\\n\", $pc\n";
    }
  }
  QString error;
  const QList<QStringList> r = zelta.Ask(lines, &error);
  ASSERT_TRUE(error.isEmpty()) << error.toStdString() << "\nprogram:\n" << zelta.Output().toStdString();
  ASSERT_EQ(r.size(), lines.size());
  ASSERT_EQ(Returned(r[4]), 1) << "no halt at demo_loop_step";

  std::vector<qint64> gdbStops;
  for (const std::string& l : testcommon::GdbOnQemu(qemuArgs, elf, script, 120))
    if (l.rfind("pc=", 0) == 0) gdbStops.push_back(QString::fromStdString(l.substr(3)).toLongLong());
  ASSERT_EQ(gdbStops.size(), std::size(cases) * kMoves) << "gdb did not make every move";

  int at = 6, stopNo = 0;
  for (const MoveCase& c : cases) {
    at++;  // the window shown
    for (int i = 0; i < kMoves; i++, at += 3, stopNo++) {
      const QStringList& pc = r[at + 2];
      EXPECT_EQ(Returned(pc), gdbStops[stopNo])
          << c.name << ", move " << i + 1 << ": " << pc.join(QStringLiteral(" | ")).toStdString()
          << "\nthe poll: " << r[at + 1].join(QStringLiteral(" | ")).toStdString();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(HostInterfaces, ProgramSocketMoves, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "QemuGdbStub" : "SimulatedProbe"; });

// Continues to a breakpoint on QEMU, whose GDB stub takes no packet while
// the target runs, each sent as soon as the halt before is known (the
// client asks again without a pause): the windows' reads for that halt,
// still under way, never reach the running target. In the packet log,
// nothing goes to the server between a continue and its stop reply: no
// halt byte, no memory read.
TEST(ProgramSocket, ContinuesLeaveTheRunningTargetAlone) {
  if (!QFile::exists(QStringLiteral(ZELTA_FIRMWARE_DIR "/demo.vxdebug"))) GTEST_SKIP() << "no demo project";
  if (!testcommon::HaveTool("qemu-system-arm")) GTEST_SKIP() << "QEMU missing";
  _DemoOnQemu target;
  ASSERT_TRUE(target.Start()) << target.error.toStdString();
  QString& error = target.error;
  const QString& project = target.project;
  const QString log = target.dir.path() + QStringLiteral("/gdb.log");

  const int kContinues = 12;
  // The log is named once the session halted: a line sent before the
  // project has loaded would be undone by the project's own settings.
  QStringList lines = {QStringLiteral("Debug.Start ()"), QStringLiteral("!Debug.IsHalted ()"),
                       QStringLiteral("Project.SetVexoLogFile (\"%1\")").arg(log),
                       QStringLiteral("Break.Set (demo_loop_step)")};
  for (int i = 0; i < kContinues; i++)
    lines << QStringLiteral("Debug.Continue ()") << QStringLiteral("?Debug.IsHalted ()")
          << QStringLiteral("Target.GetReg (\"PC\")");
  {
    programsession::Program zelta({project});
    ASSERT_TRUE(zelta.Started());
    const QList<QStringList> r = zelta.Ask(lines, &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString() << "\nprogram:\n" << zelta.Output().toStdString();
    ASSERT_EQ(r.size(), lines.size());
    for (int i = 0; i < kContinues; i++) ASSERT_EQ(Returned(r[5 + 3 * i]), 1) << "continue " << i + 1 << " did not halt";
  }

  // Each continue packet up to the stop reply that ends it.
  QFile file(log);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QStringList packets = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
  QList<QStringList> runs;
  for (int i = 0; i < packets.size(); i++) {
    if (!packets[i].contains(QStringLiteral("> 'vCont;c")) && !packets[i].endsWith(QStringLiteral("> 'c'"))) continue;
    QStringList run;
    for (int k = i + 1; k < packets.size() && !packets[k].contains(QStringLiteral("< 'T")); k++) run << packets[k];
    runs << run;
  }
  ASSERT_GE(runs.size(), kContinues) << "the packet log:\n" << packets.mid(0, 60).join('\n').toStdString();
  for (int i = (int)runs.size() - kContinues; i < (int)runs.size(); i++) {
    for (const QString& p : runs[i])
      EXPECT_TRUE(p.contains(QStringLiteral("< '+'")) || p.contains(QStringLiteral("> '+'")))
          << "continue " << i - (runs.size() - kContinues) + 1 << " of " << kContinues << ": " << p.toStdString();
  }
}

// After a download on QEMU the program written runs: in reset mode "break
// at symbol" it stops at main again and the user continues it; in "reset
// and run" it runs at once. It is left running while the client asks
// whether it halted, and then halted by the user. Nothing reads the running
// target: between each continue and its stop reply the packet log holds no
// memory read and no halt byte, except the one halt byte of the user's own
// halt in the last run.
class ProgramSocketDownloadRun : public ::testing::TestWithParam<int> {};

TEST_P(ProgramSocketDownloadRun, IsLeftAloneUntilTheUserHalts) {
  const int resetMode = GetParam();
  if (!QFile::exists(QStringLiteral(ZELTA_FIRMWARE_DIR "/demo.vxdebug"))) GTEST_SKIP() << "no demo project";
  if (!testcommon::HaveTool("qemu-system-arm")) GTEST_SKIP() << "QEMU missing";
  _DemoOnQemu target;
  ASSERT_TRUE(target.Start()) << target.error.toStdString();
  QString& error = target.error;
  const std::string& elf = target.elf;
  const QString& project = target.project;
  const QString log = target.dir.path() + QStringLiteral("/gdb.log");

  const int kPolls = 200;  // answers of a running target the client waits through
  const QStringList start = {QStringLiteral("Debug.Start ()"), QStringLiteral("!Debug.IsHalted ()"),
                             QStringLiteral("Project.SetVexoLogFile (\"%1\")").arg(log),
                             QStringLiteral("Debug.SetResetMode (%1)").arg(resetMode),
                             QStringLiteral("Debug.Download ()")};
  QStringList run;
  if (resetMode == 1) run << QStringLiteral("Debug.Continue ()");
  for (int i = 0; i < kPolls; i++) run << QStringLiteral("Debug.IsHalted ()");
  run << QStringLiteral("Debug.Halt ()") << QStringLiteral("!Debug.IsHalted ()");
  const qint64 mainAddr = (qint64)testcommon::NmSymbol(elf, "main") & ~1;
  {
    programsession::Program zelta({project});
    ASSERT_TRUE(zelta.Started());
    QList<QStringList> r = zelta.Ask(start, &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString() << "\nprogram:\n" << zelta.Output().toStdString();
    ASSERT_EQ(r.size(), start.size());
    // The program written runs to main and halts there; the PC is asked
    // for only while the target is halted, so no read meets it running.
    qint64 pc = -1;
    bool ran = false;
    for (int tries = 0; tries < 600 && resetMode == 2 && !ran; tries++) {
      r = zelta.Ask({QStringLiteral("Debug.IsHalted ()")}, &error);
      ASSERT_EQ(r.size(), 1) << error.toStdString();
      ran = Returned(r[0]) == 0;
    }
    for (int tries = 0; tries < 600 && resetMode == 1 && !(pc >= mainAddr && pc < mainAddr + 64); tries++) {
      r = zelta.Ask({QStringLiteral("Debug.IsHalted ()")}, &error);
      ASSERT_EQ(r.size(), 1) << error.toStdString();
      if (Returned(r[0]) != 1) continue;
      r = zelta.Ask({QStringLiteral("Target.GetReg (\"PC\")")}, &error);
      ASSERT_EQ(r.size(), 1) << error.toStdString();
      pc = Returned(r[0]);
    }
    if (resetMode == 1)
      ASSERT_TRUE(pc >= mainAddr && pc < mainAddr + 64) << "the download did not stop at main: pc " << std::hex << pc;
    else
      ASSERT_TRUE(ran) << "the program written does not run";
    r = zelta.Ask(run, &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString() << "\nprogram:\n" << zelta.Output().toStdString();
    ASSERT_EQ(r.size(), run.size());
    EXPECT_EQ(Returned(r[resetMode == 1 ? 1 : 0]), 0) << "the target did not run";
    ASSERT_EQ(Returned(r.back()), 1) << "the user's halt did not stop the target";
  }

  QFile file(log);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QStringList packets = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
  QList<int> starts;  // the continue of each run
  QList<QStringList> runs;
  for (int i = 0; i < packets.size(); i++) {
    if (!packets[i].contains(QStringLiteral("> 'vCont;c")) && !packets[i].endsWith(QStringLiteral("> 'c'"))) continue;
    QStringList run;
    for (int k = i + 1; k < packets.size() && !packets[k].contains(QStringLiteral("< 'T")) &&
                        !packets[k].contains(QStringLiteral("Stop-reply"));
         k++)
      run << packets[k];
    runs << run;
    starts << i;
  }
  ASSERT_GE(runs.size(), resetMode == 1 ? 2 : 1) << "the packet log:\n" << packets.mid(0, 80).join('\n').toStdString();
  for (int i = 0; i < (int)runs.size(); i++) {
    int halts = 0;
    for (const QString& p : runs[i]) {
      if (p.contains(QStringLiteral("Ctrl-C"))) {
        halts++;
        continue;
      }
      EXPECT_TRUE(p.contains(QStringLiteral("< '+'")) || p.contains(QStringLiteral("> '+'")))
          << "run " << i + 1 << " of " << runs.size() << ": " << p.toStdString();
    }
    EXPECT_EQ(halts, i + 1 == (int)runs.size() ? 1 : 0)
        << "run " << i + 1 << " of " << runs.size() << ", the log around it:\n"
        << packets.mid(std::max(0, starts[i] - 30), 60).join('\n').toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(ResetModes, ProgramSocketDownloadRun, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int>& i) {
                           return i.param == 1 ? "BreakAtSymbol" : "ResetAndRun";
                         });
