// Tests of the crash-dump handler: a crashing child process leaves its dump
// in the per-user folder and still dies by its signal.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <csignal>
#include <stdexcept>
#include <sys/resource.h>
#include <thread>

#include "foundation/app/appenv.h"
#include "foundation/app/crash.h"

namespace {

// The per-user folder of the child is below XDG_DATA_HOME; the death test
// runs the test again in a fresh process, which finds the folder chosen by
// the parent through the environment.
QString DataHome() {
  if (const char* env = getenv("ZELTA_CRASH_TEST_HOME")) return QString::fromLocal8Bit(env);
  static QTemporaryDir dir;   // removed when the parent process ends
  setenv("ZELTA_CRASH_TEST_HOME", dir.path().toLocal8Bit().constData(), 1);
  return dir.path();
}

QStringList Dumps(const QString& folder) { return QDir(folder).entryList({"*.dmp"}, QDir::Files); }

// The crashing child leaves our dump, not a core file in the test's folder.
void NoCoreFile() {
  struct rlimit none = {0, 0};
  setrlimit(RLIMIT_CORE, &none);
}

// The fault must reach the handler as a real SIGSEGV, not as the
// sanitizer's report of a null store.
[[noreturn]] __attribute__((no_sanitize("undefined"))) void CrashBySegv() {
  NoCoreFile();
  APP_InstallCrashHandler(false);
  volatile int* p = nullptr;
  *p = 1;
  abort();
}

[[noreturn]] void CrashByUncaughtException() {
  NoCoreFile();
  APP_InstallCrashHandler(false);
  // Nothing catches an exception on a thread of its own: std::terminate.
  std::thread([] { throw std::runtime_error("nobody catches this"); }).join();
  abort();
}

class CrashFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    m_home = DataHome() + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    setenv("XDG_DATA_HOME", m_home.toLocal8Bit().constData(), 1);
    m_folder = APP_GetAppDataDir();
  }
  QString m_home, m_folder;
};

}  // namespace

TEST_F(CrashFixture, SegvLeavesDumpAndDiesBySignal) {
  QDir(m_folder).removeRecursively();
  EXPECT_EXIT(CrashBySegv(), ::testing::KilledBySignal(SIGSEGV), "");
  const QStringList dumps = Dumps(m_folder);
  ASSERT_EQ(dumps.size(), 1) << m_folder.toStdString();
  QFile f(m_folder + "/" + dumps.at(0));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray text = f.readAll();
  EXPECT_TRUE(text.startsWith("Zelta crash dump\nid: " + dumps.at(0).chopped(4).toUtf8() + "\n"));
  EXPECT_TRUE(text.contains("signal: 11 (SIGSEGV)\n"));
  EXPECT_TRUE(text.contains("fault address: 0x0000000000000000\n"));
  EXPECT_TRUE(text.contains("registers:\n"));
  EXPECT_TRUE(text.contains("backtrace:\n"));
  EXPECT_GT(text.split('\n').size(), 15);
}

TEST_F(CrashFixture, UncaughtExceptionLeavesDumpAndAborts) {
  QDir(m_folder).removeRecursively();
  EXPECT_EXIT(CrashByUncaughtException(), ::testing::KilledBySignal(SIGABRT), "");
  const QStringList dumps = Dumps(m_folder);
  ASSERT_EQ(dumps.size(), 1);
  QFile f(m_folder + "/" + dumps.at(0));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray text = f.readAll();
  EXPECT_TRUE(text.contains("signal: 6 (SIGABRT)\n"));
  EXPECT_TRUE(text.contains("reason: std::terminate"));
}

TEST_F(CrashFixture, InstallPreparesPathAndUninstallRestores) {
  // Whatever was there before (the default, or a sanitizer's handler) comes back.
  struct sigaction before;
  sigaction(SIGSEGV, nullptr, &before);
  APP_InstallCrashHandler(false);
  struct sigaction during;
  sigaction(SIGSEGV, nullptr, &during);
  EXPECT_NE(during.sa_sigaction, before.sa_sigaction);
  const QString path = QString::fromUtf8(APP_GetCrashDumpPath());
  EXPECT_TRUE(path.startsWith(m_folder + "/"));
  EXPECT_TRUE(path.endsWith(".dmp"));
  EXPECT_TRUE(QDir(m_folder).exists());
  APP_UninstallCrashHandler();
  struct sigaction sa;
  sigaction(SIGSEGV, nullptr, &sa);
  EXPECT_EQ(sa.sa_sigaction, before.sa_sigaction);
}
