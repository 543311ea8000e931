// Tests of the crash notifier mode of the executable.
#include <gtest/gtest.h>

#include <QByteArray>
#include <string>

#include "app/crashnotifier.h"
#include "foundation/app/crash.h"

// The notifier mode: without a screen nobody could answer the box, so the
// message (with the dump path) goes to standard error and the mode ends.
TEST(CrashNotifier, WithoutScreenTellsOnStandardError) {
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static char a0[] = "zelta", a1[] = APP_CRASH_REPORT_OPTION, a2[] = "/data/MARVEK/Zelta/1234.dmp";
  char* argv[] = {a0, a1, a2, nullptr};
  int argc = 3;
  ::testing::internal::CaptureStderr();
  const int rc = APP_RunCrashNotifier(argc, argv);
  const std::string err = ::testing::internal::GetCapturedStderr();
  if (platform.isNull()) qunsetenv("QT_QPA_PLATFORM");
  else qputenv("QT_QPA_PLATFORM", platform);
  EXPECT_EQ(rc, 1);
  EXPECT_EQ(err,
            "An unexpected exception occurred and Zelta needs to close.\nA crash report was stored to:\n\n"
            "/data/MARVEK/Zelta/1234.dmp.\n\nPress OK to copy the file path to the clipboard.\n");
}
