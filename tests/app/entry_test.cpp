// Tests of the program entry: start-up and shut-down order through the
// real automation task and the real main window, log file flushed at the
// end, settings saved.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/app/appenv.h"
#include "foundation/app/cfg.h"
#include "foundation/app/crash.h"
#include "app/entry.h"
#include "common/firmware.h"
#include "device/probelib.h"
#include "foundation/app/log.h"
#include "ui/mainwindow/mainwindow.h"

#include <QTimer>

namespace {

// The entry runs in a child process (it owns the application object); the
// child leaves its trace in a file the parent reads.
QString WorkDir() {
  if (const char* env = getenv("ZELTA_ENTRY_TEST_DIR")) return QString::fromLocal8Bit(env);
  static QTemporaryDir dir;   // removed when the parent process ends
  setenv("ZELTA_ENTRY_TEST_DIR", dir.path().toLocal8Bit().constData(), 1);
  return dir.path();
}

FILE* _trace = nullptr;

void Observe(const char* step) {
  fprintf(_trace, "%s\n", step);
  fflush(_trace);
  // Something to log while the program runs; it must reach the file by the
  // end even though it is far below the block size. The user closes the
  // window once its start-up has run.
  if (std::string(step) == "exec") {
    LOG_Write("running", 0x41);
    // Once the start-up continuation has run (a slow machine may take
    // seconds to get there).
    QTimer* closer = new QTimer(GetMainWindow());
    QObject::connect(closer, &QTimer::timeout, [closer] {
      if (!GetMainWindow()->continuationDone) return;
      closer->stop();
      QTimer::singleShot(300, [] { GetMainWindow()->close(); });
    });
    closer->start(20);
  }
}

[[noreturn]] void RunEntryWithDebug(const QString& dir) {
  _trace = fopen((dir + "/trace_debug.txt").toLocal8Bit().constData(), "w");
  APP_SetStartupObserver(Observe);
  APP_EnableCrashNotifier(false);
  setenv("XDG_DATA_HOME", (dir + "/data").toLocal8Bit().constData(), 1);
  setenv("XDG_CONFIG_HOME", (dir + "/config_debug").toLocal8Bit().constData(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static char a0[] = "zelta", a1[] = "-DEBUG", a2[] = "-port", a3[] = "0";
  static char* argv[] = {a0, a1, a2, a3, nullptr};
  int argc = 4;
  int rc = APP_Main(argc, argv);
  fclose(_trace);
  exit(rc);
}

[[noreturn]] void RunEntry(const QString& dir) {
  _trace = fopen((dir + "/trace.txt").toLocal8Bit().constData(), "w");
  APP_SetStartupObserver(Observe);
  APP_EnableCrashNotifier(false);
  setenv("XDG_DATA_HOME", (dir + "/data").toLocal8Bit().constData(), 1);
  setenv("XDG_CONFIG_HOME", (dir + "/config").toLocal8Bit().constData(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const QByteArray log = (dir + "/app.log").toLocal8Bit();
  const QByteArray timestamps = (dir + "/timestamps.log").toLocal8Bit();
  // Port 0: the automation server takes any free port, so parallel runs never collide.
  static char a0[] = "zelta", a1[] = "--logfile", a3[] = "-device", a4[] = "STM32F407", a5[] = "-logtimestamps",
              a7[] = "-port", a8[] = "0";
  static char* argv[] = {a0, a1, const_cast<char*>(log.constData()), a3, a4, a5,
                         const_cast<char*>(timestamps.constData()), a7, a8, nullptr};
  int argc = 9;
  CFG_SetValue({"AppData"}, "Version", "V3.40d");   // saved at the end
  int rc = APP_Main(argc, argv);
  fprintf(_trace, "device=%s\n", APP_CmdLineOptions.device.toUtf8().constData());
  fclose(_trace);
  exit(rc == 0 ? 0 : 10 + rc);
}

[[noreturn]] void RunEntryWithoutWindowSystem(const QString& dir) {
  setenv("XDG_DATA_HOME", (dir + "/data_nows").toLocal8Bit().constData(), 1);
  setenv("XDG_CONFIG_HOME", (dir + "/config_nows").toLocal8Bit().constData(), 1);
  setenv("QT_QPA_PLATFORM", "nosuchplatform", 1);
  static char a0[] = "zelta", a1[] = "-port", a2[] = "0";
  static char* argv[] = {a0, a1, a2, nullptr};
  int argc = 3;
  exit(10 + APP_Main(argc, argv));
}

// When the user's close comes in an early run: before the first paint,
// while the start-up continuation chooses the first project, just after
// the continuation with an error box still on its way, or 300 ms after the
// start wherever the start-up is by then (on a loaded machine anywhere
// before, in or after the continuation).
enum EARLY_CLOSE { CLOSE_BEFORE_PAINT, CLOSE_DURING_CONTINUATION, CLOSE_AFTER_CONTINUATION, CLOSE_AT_300MS };
EARLY_CLOSE _earlyClose = CLOSE_BEFORE_PAINT;

void CloseFromTheContinuation(const char*, const QString&) {
  if (_earlyClose != CLOSE_DURING_CONTINUATION) return;
  fprintf(_trace, "close in the continuation\n");
  GetMainWindow()->close();
}

void ObserveEarlyClose(const char* step) {
  fprintf(_trace, "%s\n", step);
  fflush(_trace);
  if (std::string(step) != "exec") return;
  if (_earlyClose == CLOSE_BEFORE_PAINT) QTimer::singleShot(0, [] { GetMainWindow()->close(); });
  if (_earlyClose == CLOSE_AT_300MS) QTimer::singleShot(300, [] { GetMainWindow()->close(); });
  if (_earlyClose == CLOSE_AFTER_CONTINUATION) {
    QTimer* closer = new QTimer(GetMainWindow());
    QObject::connect(closer, &QTimer::timeout, [closer] {
      if (!GetMainWindow()->continuationDone) return;
      closer->stop();
      // A probe library that is not found is reported in a box, queued to
      // the GUI thread from whichever thread loaded it; here it is still
      // queued when the close comes, and shows after it.
      PROBELIB_ResetForTest("/nonexistent");
      PROBELIB_Load(1);
      GetMainWindow()->close();
    });
    closer->start(0);
  }
}

[[noreturn]] void RunEntryClosedEarly(const QString& dir, EARLY_CLOSE when) {
  // A program that runs on after its window closed never ends by itself.
  alarm(60);
  _earlyClose = when;
  _trace = fopen((dir + QString("/trace_early%1.txt").arg(int(when))).toLocal8Bit().constData(), "w");
  APP_SetStartupObserver(ObserveEarlyClose);
  APP_EnableCrashNotifier(false);
  CMainWindow::StartupChoiceHook = CloseFromTheContinuation;
  setenv("XDG_DATA_HOME", (dir + "/data").toLocal8Bit().constData(), 1);
  setenv("XDG_CONFIG_HOME", (dir + QString("/config_early%1").arg(int(when))).toLocal8Bit().constData(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // The device option makes the continuation create a project, the longest
  // of its choices.
  static char a0[] = "zelta", a1[] = "-device", a2[] = "STM32F407", a3[] = "-port", a4[] = "0";
  static char* argv[] = {a0, a1, a2, a3, a4, nullptr};
  int argc = 5;
  int rc = APP_Main(argc, argv);
  fclose(_trace);
  exit(rc);
}

}  // namespace

// A window closed early still ends the program, through the whole quit
// sequence.
TEST(AppEntry, WindowClosedEarlyEndsTheRun) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const QString dir = WorkDir();
  for (EARLY_CLOSE when : {CLOSE_BEFORE_PAINT, CLOSE_DURING_CONTINUATION, CLOSE_AFTER_CONTINUATION, CLOSE_AT_300MS}) {
    SCOPED_TRACE(int(when));
    EXPECT_EXIT(RunEntryClosedEarly(dir, when), ::testing::ExitedWithCode(0), "");
    QFile f(dir + QString("/trace_early%1.txt").arg(int(when)));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList trace = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    if (when == CLOSE_DURING_CONTINUATION) {
      EXPECT_TRUE(trace.contains("close in the continuation"));
    }
    const QStringList end = {"exec", "CMainWindow::OnAboutToQuit", "exec returned", "CMainWindow::~CMainWindow",
                             "CFG_Save"};
    int from = 0;
    for (const QString& step : end) {
      const int at = trace.indexOf(step, from);
      EXPECT_GE(at, 0) << step.toStdString() << " in " << trace.join(", ").toStdString();
      if (at >= 0) from = at + 1;
    }
  }
}

// Without a window system the start ends with a message that says so, and
// an error code; it is no crash and leaves no crash report.
TEST(AppEntry, WithoutAWindowSystemTheStartEndsWithAMessage) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const QString dir = WorkDir();
  EXPECT_EXIT(RunEntryWithoutWindowSystem(dir), ::testing::ExitedWithCode(1),
              "Zelta cannot start: no window system could be used");
  QStringList reports;
  QDirIterator it(dir + "/data_nows", {"*.dmp"}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) reports << it.next();
  EXPECT_TRUE(reports.isEmpty()) << reports.join(", ").toStdString();
}

TEST(AppEntry, StartUpAndShutDownOrder) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const QString dir = WorkDir();
  // The time-stamp log is opened afresh: what an earlier run left is gone.
  QFile stale(dir + "/timestamps.log");
  ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
  stale.write("left over from an earlier run\n");
  stale.close();
  EXPECT_EXIT(RunEntry(dir), ::testing::ExitedWithCode(0), "");
  EXPECT_TRUE(QFile::exists(dir + "/timestamps.log"));
  EXPECT_EQ(QFileInfo(dir + "/timestamps.log").size(), 0);

  QFile f(dir + "/trace.txt");
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QStringList trace = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
  const QStringList expected = {
      "APP_InstallCrashHandler", "QApplication", "APP_GuiThreadId", "MSG_Init", "ParseCommandLine",
      "APP_StartupDir", "OpenLogFile", "OpenTimestampLog", "GUI_SetFont", "ELFAPI_Prefetch", "CDeviceDataManager::Instance",
      "CAutomationTask::Instance", "CMainWindow::CMainWindow", "CAppConsole::Instance", "CAppConsole::Detach",
      "qInstallMessageHandler", "CMainWindow::show", "exec", "CMainWindow::OnAboutToQuit", "exec returned",
      "CMainWindow::~CMainWindow", "CFG_Save", "APP_UninstallCrashHandler", "QApplication destroyed",
      "device=STM32F407"};
  // The task's Init and Quit run on its own thread, so they may interleave;
  // they must be there, Init before Quit.
  QStringList main = trace;
  main.removeAll("CAutomationTask::Init");
  main.removeAll("CAutomationTask::Quit");
  EXPECT_EQ(main, expected) << trace.join(", ").toStdString();
  EXPECT_LT(trace.indexOf("CAutomationTask::Init"), trace.indexOf("CAutomationTask::Quit"));
  EXPECT_GT(trace.indexOf("CAutomationTask::Init"), trace.indexOf("CAutomationTask::Instance"));
  EXPECT_GE(trace.indexOf("CAutomationTask::Quit"), 0);

  QFile log(dir + "/app.log");
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QString logText = QString::fromUtf8(log.readAll());
  // The lines of start-up and quit, in this order; other lines (the
  // automation server's, from its own thread) may stand between them.
  const QStringList lines = {
      "\\[i\\]  UNK  \\d{4}:\\d{3}  Running\\n",
      "\\[i\\]  GUI  \\d{4}:\\d{3}  MARVEK Zelta - The Vexo Debugger V3\\.40d\\n",
      "\\[i\\]  GUI  \\d{4}:\\d{3}  Build time: \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\n",
      "\\[i\\]  GUI  \\d{4}:\\d{3}  CLI Parameters: --logfile \\S+ -device STM32F407 -logtimestamps \\S+ -port 0\\n",
      "\\[i\\]  GUI  \\d{4}:\\d{3}  Waiting for scheduler to terminate\\.\\.\\.\\n",
      "\\[i\\]  GUI  \\d{4}:\\d{3}  Scheduler terminated\\.\\n"};
  int from = 0;
  for (const QString& line : lines) {
    const QRegularExpressionMatch m = QRegularExpression(line, QRegularExpression::MultilineOption).match(logText, from);
    ASSERT_TRUE(m.hasMatch()) << line.toStdString() << "\n" << logText.toStdString();
    from = m.capturedEnd();
  }

  QSettings saved(dir + "/config/MARVEK/Zelta.conf", QSettings::IniFormat);
  EXPECT_EQ(saved.value("AppData/Version").toString(), "V3.40d");
}

// With the debug option the console is opened instead of detached, and the
// log lines routed to standard output appear there.
TEST(AppEntry, DebugOptionOpensConsole) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const QString dir = WorkDir();
  EXPECT_EXIT(RunEntryWithDebug(dir), ::testing::ExitedWithCode(0), "");
  QFile f(dir + "/trace_debug.txt");
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QStringList trace = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
  EXPECT_TRUE(trace.contains("CAppConsole::Open"));
  EXPECT_FALSE(trace.contains("CAppConsole::Detach"));
}

// The program the start-up will open, told before the project runs: the
// first File.Open of the project named on the command line when it names
// an ELF file by a plain path (comments passed over), else the program the
// command line names, else nothing. A wrong guess only reads a file for
// nothing; a guess where none can be made would read one file too many.
TEST(AppEntry, TheStartupProgramIsToldFromTheCommandLine) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString elf = QString::fromStdString(testcommon::FirmwareFile("demo_cm3_O0_dw5", ".elf"));
  if (!QFileInfo::exists(elf)) GTEST_SKIP() << "no firmware fixtures in this build";
  const QString local = dir.filePath("sub/local.elf");
  ASSERT_TRUE(QDir(dir.path()).mkpath("sub"));
  ASSERT_TRUE(QFile::copy(elf, local));
  const QString notElf = dir.filePath("data.bin");
  {
    QFile f(notElf);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("\x7f" "ELX not an ELF file");
  }
  auto project = [&dir](const QString& name, const QString& text) {
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
    return dir.filePath(name);
  };
  // Pipes that nothing writes to: looking into one would hold the start.
  auto pipe = [&dir](const QString& name) {
    EXPECT_EQ(mkfifo(QFile::encodeName(dir.filePath(name)).constData(), 0600), 0);
    return dir.filePath(name);
  };
  const QString open = "void OnProjectLoad (void) {\n  File.Open (\"" + elf + "\");\n}\n";
  struct CASE {
    const char* what;
    QStringList args;
    QString want;
  };
  const std::vector<CASE> cases = {
      {"the project's File.Open", {project("a.vxdebug", open), "-port", "0"}, elf},
      {"after commented ones",
       {project("b.vxdebug", "// File.Open (\"" + notElf + "\")\n/* File.Open (\"" + notElf + "\") */\n" +
                                 "void OnProjectLoad (void) {\n  Util.Log (\"//\");\n  File.Open(\"" + elf +
                                 "\");\n}\n")},
       elf},
      {"relative to the project", {project("c.vxdebug", "File.Open (\"sub/local.elf\");\n")}, local},
      {"a path made of macros", {project("d.vxdebug", "File.Open (\"$(ProjectDir)/sub/local.elf\");\n" + open)}, ""},
      {"a path in a variable", {project("e.vxdebug", "File.Open (path);\n" + open)}, ""},
      {"a program that is no ELF file", {project("f.vxdebug", "File.Open (\"" + notElf + "\");\n")}, ""},
      {"no File.Open", {project("g.vxdebug", "void OnProjectLoad (void) {\n}\n")}, ""},
      {"a missing project", {dir.filePath("missing.vxdebug")}, ""},
      {"a pipe for a project", {pipe("p.vxdebug")}, ""},
      {"a pipe for a program", {project("h.vxdebug", "File.Open (\"" + pipe("program") + "\");\n")}, ""},
      {"a pipe named like a program", {project("i.vxdebug", "File.Open (\"" + pipe("program.elf") + "\");\n")}, ""},
      {"the program option", {"-device", "STM32F407", "-programfile", elf}, elf},
      {"nothing", {"-port", "0"}, ""},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    const CMDLINE_OPTIONS options = ParseCommandLine(QStringList{"zelta"} + c.args);
    EXPECT_EQ(APP_StartupProgramGuess(c.args, options), c.want);
  }
}
