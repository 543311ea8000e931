// The per-user settings across real runs of the program: a run closed
// maximized comes back maximized with the same docks, and a damaged
// settings file gives the defaults and is written sane at the close. Each
// run ends with File.Exit sent over the automation socket; the settings
// file is read back with python3's configparser.
#include <gtest/gtest.h>

#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cstdlib>
#include <thread>

#include "app/entry.h"
#include "commands/automation.h"
#include "foundation/app/crash.h"
#include "state/sessionstate.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/widgets/dockwindow.h"
#include "ui/widgets/toolbar.h"

namespace {

// Both are set by RunProgram before APP_Main starts: a startup observer receives only a step name,
// so Report has to find its output file through them.
QString g_settingsDir;
const char* g_settingsReport = nullptr;  // file the run writes what it saw into

// The death-test child runs the test binary again: the folder is passed on
// in the environment.
QString SettingsRunWorkDir() {
  if (const char* env = getenv("ZELTA_SETTINGS_RUN_DIR")) return QString::fromLocal8Bit(env);
  // Being static, the folder lasts until the process that made it ends. A child returns above with
  // the inherited path, so it neither creates a folder nor removes one.
  static QTemporaryDir dir;
  setenv("ZELTA_SETTINGS_RUN_DIR", dir.path().toLocal8Bit().constData(), 1);
  return dir.path();
}

// The automation client: File.Exit as a typed command line.
void SendExit() {
  CAutomationTask* task = CAutomationTask::Instance();
  // Waits up to 4000 × 5 ms = 20 s for the port to become nonzero. The number has to come from the
  // task, as the run is started with "-port 0".
  for (int i = 0; i < 4000 && task->ListeningPort() == 0; i++) usleep(5000);
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  struct sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_port = htons(task->ListeningPort());
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<struct sockaddr*>(&a), sizeof a) == 0) {
    const char line[] = "File.Exit\r\n";
    // Sends 11 bytes, leaving out the terminating NUL. MSG_NOSIGNAL turns a connection closed by
    // the peer into an error; a SIGPIPE would end the whole program and spoil its exit code.
    send(fd, line, sizeof line - 1, MSG_NOSIGNAL);
    usleep(500000);
  }
  close(fd);
}

// What the window shows: its mode, the shown docks and toolbars.
void Report(CMainWindow* w) {
  QStringList lines;
  lines << QString("maximized=%1").arg(w->isMaximized());
  lines << QString("normalGeometry=%1").arg(!w->normalGeometry.isEmpty());
  QStringList docks, bars;
  // isHidden tells a widget's own state, whether or not its parent is on screen.
  for (CDockWindow* d : w->docks)
    if (!d->isHidden()) docks << d->objectName();
  for (CToolBar* t : w->toolBars)
    if (!t->isHidden()) bars << t->objectName();
  // Sorted so that the lists of two runs compare equal whatever the order in w->docks.
  docks.sort();
  lines << "docks=" + docks.join(",") << "toolbars=" + bars.join(",");
  lines << "dir=" + STATE_Session()->defaultOpenDir << QString("recent=%1").arg(STATE_Session()->recentProjects.size());
  QFile f(g_settingsDir + "/" + g_settingsReport);
  f.open(QIODevice::WriteOnly);
  f.write(lines.join("\n").toUtf8());
}

// Polls from the event loop every 50 ms until the main window exists and has set continuationDone,
// then calls `then` once. The callback is kept in a static, so a process can wait for one at a
// time.
void WhenStarted(void (*then)(CMainWindow*)) {
  static void (*s_then)(CMainWindow*) = nullptr;
  s_then = then;
  QTimer* poll = new QTimer();
  QObject::connect(poll, &QTimer::timeout, [poll] {
    CMainWindow* w = FindMainWindow();
    if (!w || !w->continuationDone) return;
    poll->stop();
    // The timer is still emitting timeout here, so it is deleted later from the event loop and not
    // on the spot.
    poll->deleteLater();
    s_then(w);
  });
  poll->start(50);
}

// Makes the state that the second run must bring back: the file toolbar shown and the window
// maximized. The 600 ms let the event loop apply both before Report looks.
void FirstRun(const char* step) {
  if (QByteArray(step) != "exec") return;
  WhenStarted([](CMainWindow* w) {
    w->ui.toolBarFile->show();
    w->showMaximized();
    QTimer::singleShot(600, [w] {
      Report(w);
      // SendExit sleeps and waits, so it gets a thread of its own; on this one it would hold up
      // the event loop.
      std::thread(SendExit).detach();
    });
  });
}

// Changes nothing in the window, so the report shows what start-up made of the settings file.
void LaterRun(const char* step) {
  if (QByteArray(step) != "exec") return;
  WhenStarted([](CMainWindow* w) {
    QTimer::singleShot(600, [w] {
      Report(w);
      std::thread(SendExit).detach();
    });
  });
}

// Each test keeps its own settings folder: the death-test child runs the
// test body again up to its own run.
[[noreturn]] void RunProgram(APP_STARTUP_OBSERVER observer, const char* report, const char* config) {
  g_settingsDir = SettingsRunWorkDir();
  g_settingsReport = report;
  APP_SetStartupObserver(observer);
  APP_EnableCrashNotifier(false);
  setenv("XDG_DATA_HOME", (g_settingsDir + "/data").toLocal8Bit().constData(), 1);
  setenv("XDG_CONFIG_HOME", (g_settingsDir + "/" + config).toLocal8Bit().constData(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static char a0[] = "zelta", a1[] = "-port", a2[] = "0";
  static char* argv[] = {a0, a1, a2, nullptr};
  int argc = 3;
  // Any failure becomes 10. Passed on directly, a result such as 256 would look like success,
  // because only the low 8 bits of an exit status reach the parent.
  exit(APP_Main(argc, argv) != 0 ? 10 : 0);
}

// Splits each line at its first '=', so a value may contain more of them. A missing file gives
// empty values, which fail the comparisons in the tests.
QMap<QString, QString> ReadReport(const char* name) {
  QFile f(SettingsRunWorkDir() + "/" + name);
  f.open(QIODevice::ReadOnly);
  QMap<QString, QString> out;
  for (const QByteArray& l : f.readAll().split('\n')) out.insert(l.left(l.indexOf('=')), l.mid(l.indexOf('=') + 1));
  return out;
}

// The values of the settings file as python3's configparser reads them.
QMap<QString, QString> ReadIni(const char* config) {
  // strict=False accepts repeated keys and optionxform=str keeps the case of key names.
  // Backslashes become slashes, so `Perspectives\Debug\ToolbarFileState` in section AppData is
  // looked up as "AppData/Perspectives/Debug/ToolbarFileState". Values are cut to 200 characters.
  const char* script =
      "import configparser,sys\n"
      "c=configparser.RawConfigParser(strict=False)\n"
      "c.optionxform=str\n"
      "c.read(sys.argv[1])\n"
      "for s in c.sections():\n"
      "  for k,v in c.items(s):\n"
      "    print(s+'/'+k.replace('\\\\','/')+'='+v[:200])\n";
  QProcess p;
  p.start("python3", {"-c", script, SettingsRunWorkDir() + "/" + config + "/MARVEK/Zelta.conf"});
  p.waitForFinished(-1);
  QMap<QString, QString> out;
  for (const QByteArray& l : p.readAllStandardOutput().split('\n'))
    if (l.contains('=')) out.insert(l.left(l.indexOf('=')), l.mid(l.indexOf('=') + 1));
  return out;
}

}  // namespace

TEST(AppSettingsRun, ClosedMaximizedComesBackMaximizedWithTheSameDocks) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Called before the first EXPECT_EXIT so that the child inherits the folder's path; otherwise it
  // would write its report and settings into a folder of its own.
  SettingsRunWorkDir();
  EXPECT_EXIT(RunProgram(FirstRun, "first.txt", "config_max"), ::testing::ExitedWithCode(0), "");
  const auto first = ReadReport("first.txt");
  ASSERT_EQ(first.value("maximized"), "1");
  const auto ini = ReadIni("config_max");
  EXPECT_EQ(ini.value("AppData/Perspectives/Debug/WindowModeMaximized"), "true");
  EXPECT_EQ(ini.value("AppData/Perspectives/Debug/WindowModeFullScreen"), "false");
  EXPECT_EQ(ini.value("AppData/Perspectives/Debug/ToolbarFileState"), "true");
  EXPECT_TRUE(ini.value("AppData/MainWindow/Version").startsWith("V")) << ini.value("AppData/MainWindow/Version").toStdString();
  bool headers = false;
  for (auto it = ini.cbegin(); it != ini.cend(); ++it) headers |= it.key().startsWith("AppData/Perspectives/Debug/TableHeaderState/");
  EXPECT_TRUE(headers);

  // Uses the same config folder as the first run, so it starts from the settings saved there.
  EXPECT_EXIT(RunProgram(LaterRun, "second.txt", "config_max"), ::testing::ExitedWithCode(0), "");
  const auto second = ReadReport("second.txt");
  EXPECT_EQ(second.value("maximized"), "1");
  EXPECT_EQ(second.value("normalGeometry"), "1");
  EXPECT_EQ(second.value("docks"), first.value("docks"));
  EXPECT_EQ(second.value("toolbars"), first.value("toolbars"));
}

TEST(AppSettingsRun, DamagedSettingsFileGivesTheDefaults) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const QString conf = SettingsRunWorkDir() + "/config_damaged/MARVEK/Zelta.conf";
  QDir().mkpath(SettingsRunWorkDir() + "/config_damaged/MARVEK");
  QByteArray text;
  // The fixed seed gives the child, which writes this file again before its own run, the same
  // bytes as the parent.
  QRandomGenerator rng(37);
  for (int i = 0; i < 4096; i++) text += char(rng.bounded(256));
  // The leading newline ends the noise, so the section header stands on a line of its own. The
  // entries below it are well placed but hold malformed values or ones of the wrong kind, the last
  // of them 10 MiB long.
  text += "\n[AppData]\n"
          "MainWindow\\DefaultDirOpen=@ByteArray(\\x1)\n"
          "MainWindow\\RecentProjects=@Variant(\\0\\0\\0\\x7f\\xff)\n"
          "MainWindow\\RecentPrograms=42\n"
          "Perspectives\\Debug\\WindowModeMaximized=@ByteArray(yes)\n"
          "Perspectives\\Debug\\WindowModeFullScreen=maybe\n"
          "Perspectives\\Debug\\WindowState=true\n"
          "Perspectives\\Debug\\ToolbarDebugState=@Rect(1 2 3 4)\n"
          "Perspectives\\Debug\\ToolbarFileState=17.5\n"
          "Perspectives\\Debug\\WindowGeometry=@ByteArray(" +
          QByteArray(10 * 1024 * 1024, 'A') + ")\n";
  QFile f(conf);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(text);
  // Closed here so that the whole text is on disk before the program reads it.
  f.close();
  EXPECT_EXIT(RunProgram(LaterRun, "damaged.txt", "config_damaged"), ::testing::ExitedWithCode(0), "");
  const auto seen = ReadReport("damaged.txt");
  EXPECT_EQ(seen.value("maximized"), "0");
  EXPECT_EQ(seen.value("docks"), "Console,Functions,Memory 1,Registers 1");
  // The file toolbar is absent by default, which is why FirstRun has to show it.
  EXPECT_EQ(seen.value("toolbars"), "toolBarDebug");
  EXPECT_EQ(seen.value("dir"), QDir::homePath());
  EXPECT_EQ(seen.value("recent"), "0");
  const auto ini = ReadIni("config_damaged");
  EXPECT_EQ(ini.value("AppData/Perspectives/Debug/WindowModeMaximized"), "false");
  EXPECT_EQ(ini.value("AppData/Perspectives/Debug/ToolbarDebugState"), "true");
  EXPECT_EQ(ini.value("AppData/MainWindow/DefaultDirOpen"), QDir::homePath());
  // A size below 2 MiB proves that the 10 MiB geometry value was not written back.
  EXPECT_LT(QFileInfo(conf).size(), 2 * 1024 * 1024);
}
