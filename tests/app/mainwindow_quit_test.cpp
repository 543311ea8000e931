// Quitting the real program: the close drops only the "do not show again"
// answers that ran out, the quit sequence drains the device thread, saves
// the preferences, cuts an oversized log and closes it with the scheduler
// lines last; a device thread that never ends does not keep the program.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "app/entry.h"
#include "device/device.h"
#include "foundation/app/appvars.h"
#include "foundation/app/cfg.h"
#include "foundation/app/crash.h"
#include "foundation/app/log.h"
#include "project/sysvar.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/widgets/messagebox.h"

namespace {

QString QuitWorkDir() {
  if (const char* env = getenv("ZELTA_QUIT_TEST_DIR")) return QString::fromLocal8Bit(env);
  static QTemporaryDir dir;
  setenv("ZELTA_QUIT_TEST_DIR", dir.path().toLocal8Bit().constData(), 1);
  return dir.path();
}

const U64 kForEver = 0xFFFFFFFFull;   // "yes", never expires
const U64 kExpired = 1000;            // "yes" until shortly after 1970
QString g_dir;
QByteArray g_log;

void CloseAfterStartup(const char* step) {
  if (QByteArray(step) != "exec") return;
  QTimer::singleShot(300, [] {
    // A log that has grown past its limit while the program ran.
    const QByteArray line(1999, 'x');
    while (QFileInfo(QString::fromLocal8Bit(g_log)).size() <= 16000000) {
      LOG_Write(line.constData(), MSG_INFO | MSG_TO_LOGFILE);
      LOG_FlushFile();
    }
    // A preference the user has set.
    SYSVAR_SetValueRaw(SYSVAR_GetByIndex(PREF_START_WITH_MOST_RECENT_PROJ), 1, true);
    GetMainWindow()->close();
  });
}

[[noreturn]] void RunAndQuit(const QString& dir) {
  g_dir = dir;
  g_log = (dir + "/app.log").toLocal8Bit();
  APP_SetStartupObserver(CloseAfterStartup);
  APP_EnableCrashNotifier(false);
  setenv("XDG_DATA_HOME", (dir + "/data").toLocal8Bit().constData(), 1);
  setenv("XDG_CONFIG_HOME", (dir + "/config").toLocal8Bit().constData(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  {
    QSettings seed(dir + "/config/MARVEK/Zelta.conf", QSettings::IniFormat);
    seed.setValue("AppData/MessageTimeouts/forever", QString::number(kForEver));
    seed.setValue("AppData/MessageTimeouts/expired", QString::number(kExpired));
  }
  static char a0[] = "zelta", a1[] = "-logfile", a3[] = "-port", a4[] = "0";
  static char* argv[] = {a0, a1, g_log.data(), a3, a4, nullptr};
  int argc = 5;
  const int rc = APP_Main(argc, argv);
  const CDevice* device = CDevice::Instance();
  exit(rc != 0 ? 10 + rc : device && device->isRunning() ? 2 : 0);
}

}  // namespace

TEST(AppQuit, CloseAndQuitSequence) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const QString dir = QuitWorkDir();
  EXPECT_EXIT(RunAndQuit(dir), ::testing::ExitedWithCode(0), "");

  // The log: cut to its first 16,000 bytes, then the last block, which ends
  // with the two scheduler lines.
  QFile log(dir + "/app.log");
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QByteArray text = log.readAll();
  EXPECT_GT(text.size(), 16000);
  EXPECT_LT(text.size(), 16000 + 8192);
  EXPECT_TRUE(text.startsWith("[i]  ")) << text.left(200).toStdString();
  const QByteArray tail = text.mid(16000);
  EXPECT_FALSE(tail.contains("xxxx")) << tail.left(300).toStdString();
  const int waiting = tail.indexOf("Waiting for scheduler to terminate...\n");
  const int ended = tail.indexOf("Scheduler terminated.\n");
  ASSERT_GE(waiting, 0) << tail.toStdString();
  EXPECT_GT(ended, waiting);
  // Only the program information's own debug lines may follow.
  for (const QByteArray& after : tail.mid(ended).split('\n').mid(1))
    EXPECT_TRUE(after.isEmpty() || after.startsWith("[i]  FRM")) << after.toStdString();

  // The settings file: the preference saved; the answer given for ever
  // kept, the one that ran out dropped.
  QSettings saved(dir + "/config/MARVEK/Zelta.conf", QSettings::IniFormat);
  EXPECT_EQ(saved.value("AppData/Preferences/Preferences/PREF_START_WITH_MOST_RECENT_PROJ").toString(), "1")
      << saved.allKeys().join(", ").toStdString();
  EXPECT_EQ(saved.value("AppData/MessageTimeouts/forever").toString(), QString::number(kForEver));
  EXPECT_FALSE(saved.contains("AppData/MessageTimeouts/expired"));
}

namespace {

// The device thread blocks on the job lock this thread holds, as a thread
// stuck in a probe call would.
void CloseWithStuckDevice(const char* step) {
  if (QByteArray(step) != "exec") return;
  QTimer::singleShot(300, [] {
    CMainWindow::DeviceStopTimeoutMs = 1000;
    DEVICE_JobMutex().lock();
    // Woken, the thread waits for the lock it never gets.
    CDevice::Instance()->WakeUp();
    QThread::msleep(100);
    GetMainWindow()->close();
  });
}

[[noreturn]] void RunWithStuckDevice(const QString& dir) {
  const QByteArray log = (dir + "/stuck.log").toLocal8Bit();
  APP_SetStartupObserver(CloseWithStuckDevice);
  APP_EnableCrashNotifier(false);
  setenv("XDG_DATA_HOME", (dir + "/data").toLocal8Bit().constData(), 1);
  setenv("XDG_CONFIG_HOME", (dir + "/config_stuck").toLocal8Bit().constData(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static QByteArray path;
  path = log;
  static char a0[] = "zelta", a1[] = "-logfile", a3[] = "-port", a4[] = "0";
  static char* argv[] = {a0, a1, path.data(), a3, a4, nullptr};
  int argc = 5;
  exit(10 + APP_Main(argc, argv));
}

}  // namespace

TEST(AppQuit, StuckDeviceThreadDoesNotKeepTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const QString dir = QuitWorkDir();
  EXPECT_EXIT(RunWithStuckDevice(dir), ::testing::ExitedWithCode(0), "");
  QFile log(dir + "/stuck.log");
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QByteArray text = log.readAll();
  EXPECT_TRUE(text.contains("Waiting for scheduler to terminate...\n")) << text.toStdString();
  EXPECT_TRUE(text.contains("The device thread did not end within 1 s; quitting without it\n")) << text.toStdString();
  EXPECT_FALSE(text.contains("Scheduler terminated.")) << text.toStdString();
}
