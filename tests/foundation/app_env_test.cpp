// Tests of the start-up options and the application environment.
#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>
#include <QStringList>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "foundation/app/appenv.h"

namespace {

// Builds the argument list as a program receives it: the first entry is the program name, and the
// options under test follow.
CMDLINE_OPTIONS Parse(std::initializer_list<const char*> args) {
  QStringList list;
  list << "zelta";
  for (const char* a : args) list << QString::fromUtf8(a);
  return ParseCommandLine(list);
}

}  // namespace

// Each row checks one field, so an option that sets two fields takes two rows with the same
// arguments. With "-device -if SWD" the device stays empty, since a word with a leading dash is no
// value, and "-if" is still read and gives SWD. A "-select" value is split at the equals sign:
// "COM=7" has an unknown type, so the interface stays empty while the id becomes 7.
TEST(AppCmdLine, OptionForms) {
  struct Case {
    const char* name;
    std::initializer_list<const char*> args;
    // A pointer to member lets one loop read whichever field the row names.
    QString CMDLINE_OPTIONS::*field;
    const char* expected;
  } cases[] = {
      {"one dash", {"-device", "STM32F407"}, &CMDLINE_OPTIONS::device, "STM32F407"},
      {"capitals and three dashes", {"---DEVICE", "nRF52"}, &CMDLINE_OPTIONS::device, "nRF52"},
      {"device followed by option", {"-device", "-if", "SWD"}, &CMDLINE_OPTIONS::device, ""},
      {"option after valueless device", {"-device", "-if", "SWD"}, &CMDLINE_OPTIONS::targetInterface, "SWD"},
      {"select type=id", {"--select", "USB=123456"}, &CMDLINE_OPTIONS::hostInterface, "USB"},
      {"select id", {"--select", "USB=123456"}, &CMDLINE_OPTIONS::hostId, "123456"},
      {"select ip lower case", {"-select", "ip=192.168.0.10"}, &CMDLINE_OPTIONS::hostInterface, "IP"},
      {"select ip id", {"-select", "ip=192.168.0.10"}, &CMDLINE_OPTIONS::hostId, "192.168.0.10"},
      {"select gdb server", {"-select", "gdb_server=\"localhost\""}, &CMDLINE_OPTIONS::hostInterface, "GDB_Server"},
      {"select unquotes id", {"-select", "gdb_server=\"localhost\""}, &CMDLINE_OPTIONS::hostId, "localhost"},
      {"select unknown type keeps interface", {"-select", "COM=7"}, &CMDLINE_OPTIONS::hostInterface, ""},
      {"select unknown type sets id", {"-select", "COM=7"}, &CMDLINE_OPTIONS::hostId, "7"},
      {"select without value", {"-select"}, &CMDLINE_OPTIONS::hostInterface, ""},
      {"select type only", {"-select", "usb"}, &CMDLINE_OPTIONS::hostInterface, "USB"},
      {"usb without value", {"-usb"}, &CMDLINE_OPTIONS::hostInterface, "USB"},
      {"usb without value leaves id", {"-usb"}, &CMDLINE_OPTIONS::hostId, ""},
      {"ip with host", {"-ip", "10.0.0.2"}, &CMDLINE_OPTIONS::hostId, "10.0.0.2"},
      {"gdb_server", {"-gdb_server", "host"}, &CMDLINE_OPTIONS::hostInterface, "GDB_Server"},
      {"quoted program file with blanks",
       {"-programfile", "\"C:\\My Projects\\app build\\app.elf\""},
       &CMDLINE_OPTIONS::programFile,
       "C:/My Projects/app build/app.elf"},
      {"datafile then programfile", {"-datafile", "a.bin", "-programfile", "b.elf"}, &CMDLINE_OPTIONS::programFile, "b.elf"},
      {"project cleaned", {"-project", "/p/./x/../demo.vxdebug"}, &CMDLINE_OPTIONS::projectFile, "/p/demo.vxdebug"},
      {"log file", {"-logfile", "\"/tmp/a b/log.txt\""}, &CMDLINE_OPTIONS::logFile, "/tmp/a b/log.txt"},
      {"log interval", {"-loginterval", "0"}, &CMDLINE_OPTIONS::logInterval, "0"},
      {"timestamps", {"-logtimestamps", "/t//ts.bin"}, &CMDLINE_OPTIONS::timestampLogFile, "/t/ts.bin"},
      {"probe script not cleaned", {"-vexoscriptfile", "a//b.vexo"}, &CMDLINE_OPTIONS::probeScriptFile, "a//b.vexo"},
      {"jtag", {"-jtagconfig", " 1,4 "}, &CMDLINE_OPTIONS::jtagConfig, "1,4"},
      {"port", {"-port", "19300"}, &CMDLINE_OPTIONS::port, "19300"},
      {"board preset device", {"-tarvion"}, &CMDLINE_OPTIONS::device, "MK66FN2M0XXX18"},
      {"board preset speed", {"-tarvion"}, &CMDLINE_OPTIONS::interfaceSpeed, "2000"},
      {"unknown option ignored", {"-frobnicate", "x", "-speed", "4000"}, &CMDLINE_OPTIONS::interfaceSpeed, "4000"},
      {"later wins", {"-speed", "1", "-speed", "2"}, &CMDLINE_OPTIONS::interfaceSpeed, "2"},
  };
  for (const Case& c : cases) {
    CMDLINE_OPTIONS o = Parse(c.args);
    // A field that was never set compares equal to "", because Qt treats null and empty strings as
    // equal here.
    EXPECT_EQ(o.*c.field, QString::fromUtf8(c.expected)) << c.name;
  }
  // Trusted folders add up, cleaned; one without a value adds none, and its
  // value is no file argument.
  EXPECT_EQ(Parse({"-trustfolder", "/a/./b", "-TrustFolder", "\"/c d/\"", "-trustfolder", "-port", "1"}).trustedFolders,
            (QStringList{"/a/b", "/c d"}));
  // The list starts directly with an option, without the program name that Parse puts in front.
  EXPECT_EQ(APP_GetFileArgument({"-trustfolder", "/p", "x.vxdebug"}), QStringLiteral("x.vxdebug"));
  // This option is a plain switch, and the stray word after it does not disturb it.
  EXPECT_TRUE(Parse({"-debug", "stray"}).debug);
  EXPECT_FALSE(Parse({}).debug);
  EXPECT_TRUE(Parse({}).device.isEmpty());
}

TEST(AppEnv, TitleVersionBuildDate) {
  EXPECT_EQ(APP_GetTitle(false, false, false), "Zelta");
  EXPECT_EQ(APP_GetTitle(false, false, true), "Zelta - The Vexo Debugger");
  // The first two switches are tested together, so this row pins the company name and the version
  // only as a pair.
  EXPECT_EQ(APP_GetTitle(true, true, true), "MARVEK Zelta - The Vexo Debugger V3.40d");
  EXPECT_EQ(APP_GetVersionString(), "V3.40d");
  // Starting from -1 shows that each number is really written by the call.
  int y = -1, m = -1, d = -1;
  APP_ParseBuildDateText("Nov 20 2025", &y, &m, &d);
  EXPECT_EQ(y, 2025);
  EXPECT_EQ(m, 11);
  EXPECT_EQ(d, 20);
  // An unknown month gives 0, which no real month has since they count from 1. The two blanks are
  // the padding that the compiler's date text uses for a one-digit day.
  APP_ParseBuildDateText("Foo  5 2024", &y, &m, &d);
  EXPECT_EQ(m, 0);
  EXPECT_EQ(d, 5);
  // The real date changes with the build, so only its shape can be checked.
  EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d{2}-\\d{2}$").match(APP_GetBuildDate()).hasMatch());
}

TEST(AppEnv, EnvironmentReferences) {
  setenv("ZELTA_TEST_VAR", "value1", 1);
  // All three notations name the same variable, and blanks around the reference are dropped.
  for (const char* form : {"$(ZELTA_TEST_VAR)", "%ZELTA_TEST_VAR%", "$ZELTA_TEST_VAR", "  %ZELTA_TEST_VAR%  "})
    EXPECT_EQ(APP_GetEnvVariable(form), "value1") << form;
  EXPECT_EQ(APP_GetEnvVariable("$()"), "");
  // An unset variable gives empty text, not the reference itself.
  EXPECT_EQ(APP_GetEnvVariable("%ZELTA_UNSET_VAR_X%"), "");

  // The position moves just past the reference found: in "x/%A%/y" it starts at 2 and is three
  // long, giving 5. In the first row "$(B)" at 4 wins over "%A%" at 0, so the dollar form is
  // looked for first and the position ends at 8. A missing closing bracket takes the rest of the
  // text, here six characters.
  struct Case {
    const char* text;
    int start;
    const char* ref;   // null: none
    int after;
  } cases[] = {
      {"%A%/$(B)", 0, "$(B)", 8},
      {"x/%A%/y", 0, "%A%", 5},
      {"$(HOME", 0, "$(HOME", 6},
      {"plain", 0, nullptr, 0},
      {"$(X)$(Y)", 4, "$(Y)", 8},
  };
  for (const Case& c : cases) {
    // Both input and output: the search begins here and the call moves it on, so a caller can go
    // from one reference to the next.
    int pos = c.start;
    QString ref = APP_FindEnvReference(c.text, &pos);
    if (!c.ref) {
      // Null, not just empty, is the sign for no reference, and the position must then stay where
      // it was.
      EXPECT_TRUE(ref.isNull()) << c.text;
      EXPECT_EQ(pos, c.start) << c.text;
    } else {
      EXPECT_EQ(ref, c.ref) << c.text;
      EXPECT_EQ(pos, c.after) << c.text;
    }
  }
}

TEST(AppEnv, Folders) {
  const QString install = APP_GetInstallDir();
  ASSERT_FALSE(install.isEmpty());
  // canonicalPath is empty for a folder that does not exist, so with the check above this also
  // proves that the folder is there and has no symbolic links in its path.
  EXPECT_EQ(install, QDir(install).canonicalPath());
  EXPECT_EQ(APP_GetConfigDir(), install + "/Config/");
  EXPECT_EQ(APP_GetCpuConfigDir(), install + "/Config/CPU/");
  EXPECT_EQ(APP_GetDocDir(), install + "/Doc/");
  EXPECT_EQ(APP_GetPluginDir(), install + "/Plugins/");
  EXPECT_TRUE(APP_GetAppDataDir().contains("MARVEK/Zelta", Qt::CaseInsensitive));
  // The folders named here don't exist, so the file's suffix decides the answer; one without a
  // folder of its own, such as ".c", falls back to the home folder.
  EXPECT_EQ(APP_GetDefaultDir("/nonexistent/board.svd"), install + "/Config/Peripherals/");
  EXPECT_EQ(APP_GetDefaultDir("/nonexistent/manual.pdf"), install + "/Doc/");
  EXPECT_EQ(APP_GetDefaultDir("/nonexistent/plugin.so"), install + "/Plugins/");
  EXPECT_EQ(APP_GetDefaultDir("/nonexistent/main.c"), QDir::homePath());
}

// Callers on many threads at once all get the one computed folder, never
// an empty text. A fresh process, so the first computation is among them.
static void RaceForInstallDir() {
  // Sized before the threads start and never resized, so each thread writes its own element and no
  // lock is needed.
  std::vector<QString> seen(8);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) threads.emplace_back([&seen, i] { seen[i] = APP_GetInstallDir(); });
  // The results may be read only after all the threads have ended.
  for (auto& t : threads) t.join();
  for (const QString& s : seen)
    if (s.isEmpty() || s != seen[0]) exit(1);
  // Must end the process itself, since EXPECT_EXIT fails if the statement returns.
  exit(0);
}

TEST(AppEnv, InstallDirIsComputedOnceForAllThreads) {
  // This style runs the test binary afresh for the child. A plain fork would inherit a folder that
  // an earlier test had already computed, and there would be no race left to test.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(RaceForInstallDir(), ::testing::ExitedWithCode(0), "");
}

// The log paths are taken from the options by the first call that finds one
// and kept from then on, cut to what their buffers hold.
TEST(AppEnv, LogPathsAreKeptFromTheFirstCallThatFindsThem) {
  // The options are global, so they are put back at the end for the other tests.
  const CMDLINE_OPTIONS saved = APP_CmdLineOptions;
  APP_ResetLogPathCache();
  APP_CmdLineOptions = CMDLINE_OPTIONS();
  // A miss is not remembered: once the option is set, the same call below finds the path.
  EXPECT_EQ(APP_GetLogFilePath(), nullptr);
  EXPECT_EQ(APP_GetTimestampLogPath(), nullptr);

  APP_CmdLineOptions.logFile = "/tmp/zelta/app.log";
  APP_CmdLineOptions.timestampLogFile = QString("/t/") + QString(3000, 'x');
  ASSERT_NE(APP_GetLogFilePath(), nullptr);
  EXPECT_STREQ(APP_GetLogFilePath(), "/tmp/zelta/app.log");
  ASSERT_NE(APP_GetTimestampLogPath(), nullptr);
  // The path has 3003 characters and is cut to 2047, which with the closing zero fills 2048 bytes.
  EXPECT_EQ(strlen(APP_GetTimestampLogPath()), 2047u);

  APP_CmdLineOptions.logFile = "/elsewhere.log";
  EXPECT_STREQ(APP_GetLogFilePath(), "/tmp/zelta/app.log");

  APP_CmdLineOptions = saved;
  // Drops the paths kept above, which would otherwise be returned to later tests.
  APP_ResetLogPathCache();
}
