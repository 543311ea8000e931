// host_test.cpp: the project-script host: call statuses and nesting, host
// arguments, the string-argument check, exceptions, the log's OnError hook,
// project files and reloading.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "foundation/app/log.h"
#include "foundation/data/ranges.h"
#include "script/screvents.h"
#include "script/scrhost.h"
#include "script/scrservices.h"
#include "script_fixture.h"

using namespace scrtest;

namespace {

class Host : public ::testing::Test {
 protected:
  void SetUp() override { logged.clear(); }
  void TearDown() override { SCR_Release(); }
  TEST_ServicesGuard<CMD_SERVICES> cmd{CMD_SetServices, CMD_SERVICES{&FakeApiFunc, nullptr}};
};

TEST_F(Host, CallStatuses) {
  SCR_Release();
  EXPECT_EQ(SCR_CallFunction("F", 0), -1);
  EXPECT_EQ(SCR_GetLastError(), "script interpreter not allocated");

  ASSERT_EQ(Load("int F() { return 3; } int G() { Script.Exec(\"G\"); return 0; }"), QString());
  I64 r = 0;
  EXPECT_EQ(SCR_CallFunction("F", 0, {}, &r), 0);
  EXPECT_EQ(r, 3);
  EXPECT_EQ(SCR_CallFunction("", 0), -2);
  EXPECT_EQ(SCR_GetLastError(), "empty function name");
  EXPECT_EQ(SCR_CallFunction("Missing", 0), -2);
  EXPECT_EQ(SCR_CallFunction("Util.Log", 0), -2);  // a native is no script function
  EXPECT_EQ(SCR_CallFunction("F", 0, {1, 2, 3, 4, 5, 6, 7, 8}), -6);
  EXPECT_EQ(SCR_GetLastError(), "maximum amount of function parameters (7) exceeded");

  // G calls itself through the host until the twelfth level is refused
  EXPECT_EQ(SCR_CallFunction("G", 5), 0);
  ASSERT_EQ(logged.size(), 11);
  EXPECT_EQ(logged.first(), "status -5");
  EXPECT_EQ(logged.last(), "status 0");
  EXPECT_EQ(SCR_GetCallLevel(), 0);
  EXPECT_EQ(SCR_GetCallingEventId(), -1);

  SCR_SetClosing(true);
  EXPECT_EQ(SCR_CallFunction("F", 0), 0);
  EXPECT_EQ(SCR_GetLastError(), "script is closing");
  SCR_SetClosing(false);
}

TEST_F(Host, ArgumentsPassAsIntegersOrTexts) {
  ASSERT_EQ(Load("int H(int a, const char* s) { Util.Log(s); return a; }\n"
                 "int N() { return x; }"),
            QString());
  I64 r = 0;
  EXPECT_EQ(SCR_CallFunction("H", 0, {QString("12"), QString("abc")}, &r), 0);
  EXPECT_EQ(r, 12);
  EXPECT_EQ(logged, QStringList{"abc"});
  // without arguments the parameters are not bound
  EXPECT_EQ(SCR_CallFunction("H", 0, {}, &r), -1);
  EXPECT_TRUE(SCR_GetLastError().startsWith("unknown identifier \"a\"")) << SCR_GetLastError().toStdString();
  EXPECT_EQ(SCR_CallFunction("H", 0), -4);
  EXPECT_EQ(SCR_GetLastError(), "syntax error");
}

TEST_F(Host, StringArgumentCheck) {
  ASSERT_EQ(Load("int F() { return 0; }"), QString());
  SCR_CONTEXT* ctx = SCR_GetContext();
  const U64 last = (U64)(uintptr_t)(ctx->heapEnd - 1);
  EXPECT_TRUE(SCR_CheckStringArg(last, "VXAPI::FileOpenGen", false));
  EXPECT_FALSE(SCR_CheckStringArg(last + 1, "VXAPI::FileOpenGen", false));
  EXPECT_FALSE(SCR_CheckStringArg(0x1234, "VXAPI::FileOpenGen", false));
  // a text that runs into the heap's end is not a text
  memset(ctx->heapEnd - 3, 'x', 3);
  EXPECT_FALSE(SCR_CheckStringArg(last - 2, "VXAPI::FileOpenGen", false));
  memset(ctx->heapEnd - 3, 0, 3);
}

TEST_F(Host, ExceptionEndsTheCallAndNamesTheEvent) {
  ASSERT_EQ(Load("void OnError(void) { Window.ShowFullScreen(1); }\nint F() { Window.ShowFullScreen(1); return 1; }"),
            QString());
  EXPECT_EQ(SCR_CallFunction("F", 4711), -1);
  EXPECT_EQ(SCR_GetCallLevel(), 0);
  EXPECT_EQ(SCR_GetCallingEventId(), -1);
  EXPECT_FALSE(SCR_IsFailed());  // no event id: nothing recorded
  EXPECT_EQ(SCR_CallEventFunction(SCR_EVENT_ON_ERROR), -1);
  EXPECT_TRUE(SCR_IsFailed());
  EXPECT_TRUE(SCR_GetLastError().contains("Error in script function"));
  EXPECT_TRUE(SCR_GetLastError().endsWith(" OnError"));
  EXPECT_EQ(SCR_GetCallingEventId(), -1);
}

TEST_F(Host, EventFunctions) {
  ASSERT_EQ(Load("void OnProjectLoad(void) { Util.Log(\"loaded\"); }"), QString());
  EXPECT_TRUE(SCR_HasEventFunction(SCR_EVENT_ON_PROJECT_LOAD));
  EXPECT_FALSE(SCR_HasEventFunction(SCR_EVENT_ON_ERROR));
  EXPECT_FALSE(SCR_HasEventFunction(21));
  EXPECT_EQ(SCR_CallEventFunction(SCR_EVENT_ON_PROJECT_LOAD), 0);
  EXPECT_EQ(logged, QStringList{"loaded"});
  EXPECT_EQ(SCR_CallEventFunction(SCR_EVENT_AFTER_PROJECT_LOAD), -2);
  EXPECT_EQ(SCR_CallEventFunction(21), -2);
  EXPECT_EQ(SCR_GetLastError(), "invalid function ID: 21");
  EXPECT_EQ(SCR_GetEventFunctionName(20), "OnDebugStartBreakSymReached");
}

// A call that runs on asks, through the services, whether to stop it: each
// "no" lets it run another while, a "yes" fails the call at the line it
// reached. Calls that return in time ask nothing.
namespace watch {
U64 now = 0;
QStringList asked;
int stopAt = 0;  // the question answered "yes"
U64 Now() { return now += 1000; }  // every look at the clock: a second later
bool Ask(const QString& function, U32 seconds) {
  asked.append(QStringLiteral("%1 %2").arg(function).arg(seconds >= 5 ? "late" : "early"));
  return asked.size() == stopAt;
}
}  // namespace watch

TEST_F(Host, LongRunningCallAsksWhetherToStop) {
  SCR_SERVICES services{};
  services.nowMs = watch::Now;
  services.askStopScript = watch::Ask;
  TEST_ServicesGuard<SCR_SERVICES> guard(SCR_SetServices, services);
  const QString text = QStringLiteral(
      "int Quick() { int i; i = 0; while (i < 100) { i = i + 1; } return i; }\n"
      "void OnProjectLoad(void) {\n"
      "  while (1) {\n"
      "  }\n"
      "}\n");
  for (int stopAt : {1, 3}) {
    watch::now = 0;
    watch::asked.clear();
    watch::stopAt = stopAt;
    ASSERT_EQ(Load(text), QString());
    I64 r = 0;
    EXPECT_EQ(SCR_CallFunction("Quick", 0, {}, &r), 0);
    EXPECT_EQ(r, 100);
    EXPECT_TRUE(watch::asked.isEmpty());
    EXPECT_EQ(SCR_CallEventFunction(SCR_EVENT_ON_PROJECT_LOAD), -1);
    EXPECT_EQ(watch::asked, QStringList(stopAt, "The script function OnProjectLoad late"));
    // the error stands where the loop was: its body's line
    EXPECT_TRUE(SCR_GetLastError().startsWith("script function OnProjectLoad stopped by the user at line 3"))
        << SCR_GetLastError().toStdString();
    EXPECT_EQ(SCR_GetErrorLine(), 3);
    EXPECT_EQ(SCR_GetCallLevel(), 0);
  }
  // A loop of commands is asked after the same time as one of statements:
  // the clock is read after every command, so the question does not wait
  // for thousands of them.
  watch::now = 0;
  watch::asked.clear();
  watch::stopAt = 1;
  ASSERT_EQ(Load("void OnProjectLoad(void) {\n  while (1) { Util.Log (\"x\"); }\n}\n"), QString());
  EXPECT_EQ(SCR_CallEventFunction(SCR_EVENT_ON_PROJECT_LOAD), -1);
  EXPECT_EQ(watch::asked, QStringList{"The script function OnProjectLoad late"});
  EXPECT_LT(SCR_GetContext()->statements, 100u);
  EXPECT_TRUE(SCR_GetLastError().startsWith("script function OnProjectLoad stopped by the user at line 2"))
      << SCR_GetLastError().toStdString();
  // Without anyone to ask, nothing is asked (the test would hang if the
  // loop ran: a loop that ends shows the watch does no harm).
  services.askStopScript = nullptr;
  TEST_ServicesGuard<SCR_SERVICES> none(SCR_SetServices, services);
  ASSERT_EQ(Load("int F() { int i; i = 0; while (i < 20000) { i = i + 1; } return i; }"), QString());
  I64 r = 0;
  EXPECT_EQ(SCR_CallFunction("F", 0, {}, &r), 0);
  EXPECT_EQ(r, 20000);
}

TEST_F(Host, LogErrorsReachOnError) {
  const LOG_SERVICES logServices{nullptr, &SCR_OnLogError};
  TEST_ServicesGuard<LOG_SERVICES> log(LOG_SetServices, logServices);
  ASSERT_EQ(Load("void OnError(const char* s) { Util.Log(s); }"), QString());
  LOG_GuiError("boom happened");
  ASSERT_EQ(logged.size(), 1);
  EXPECT_TRUE(logged[0].contains("oom happened")) << logged[0].toStdString();
  EXPECT_EQ(SCR_GetCallLevel(), 0);
  // an error inside OnError nests, bounded by the call level
  ASSERT_EQ(Load("void OnError(const char* s) { Util.Log(s); Util.Log(7); }"), QString());
  logged.clear();
  LOG_GuiError("second");
  EXPECT_GE(logged.size(), 1);
  EXPECT_TRUE(SCR_IsFailed());
  EXPECT_EQ(SCR_GetCallLevel(), 0);
}

TEST_F(Host, ProjectFileOpenReloadAndSave) {
  QTemporaryDir dir;
  const QString path = dir.filePath("p.vxdebug");
  const auto write = [&](const QByteArray& text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  };
  write("void OnProjectLoad(void) { }\n");
  EXPECT_EQ(SCR_OpenProjectScript(path), 0);
  EXPECT_EQ(SCR_GetProjectFilePath(), path);
  EXPECT_EQ(QDir(SCR_GetProjectDir()).canonicalPath(), QDir(dir.path()).canonicalPath());
  EXPECT_FALSE(SCR_IsProjectFileChanged());
  EXPECT_FALSE(SCR_ReloadIfChanged());
  write("void Other(void) { }\n");
  EXPECT_TRUE(SCR_IsProjectFileChanged());
  EXPECT_TRUE(SCR_ReloadIfChanged());
  EXPECT_TRUE(SCR_IsFailed());  // the new text lacks OnProjectLoad
  EXPECT_TRUE(SCR_GetLastError().contains("OnProjectLoad"));
  EXPECT_FALSE(SCR_ReloadIfChanged());

  EXPECT_EQ(SCR_SaveProjectText(path, "void OnProjectLoad(void) { Util.Log(\"x\"); }\n"), 0);
  EXPECT_FALSE(SCR_IsProjectFileChanged());
  EXPECT_EQ(SCR_LoadScriptFile(dir.filePath("missing.vxdebug")), -1);
  EXPECT_TRUE(SCR_GetLastError().contains("File not found"));
}

// A project made before it had a file (by the new-project wizard) names the
// file in its banner once saved; a banner that names one already, and a
// text without a banner, are written as they are.
TEST_F(Host, SavedProjectNamesItsFileInTheBanner) {
  QTemporaryDir dir;
  const QString path = dir.filePath("new.vxdebug");
  const QString generated = SCR_GenerateProjectScript(QString(), nullptr, {"File.Open (\"a.elf\");"});
  ASSERT_TRUE(generated.contains("\nFile          : \n"));
  ASSERT_EQ(SCR_LoadScript(generated), 0);
  const auto saved = [&](const QString& text) {
    EXPECT_EQ(SCR_SaveProjectText(path, text), 0);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
    return QString::fromUtf8(f.readAll());
  };
  const QString named = saved(QString());
  EXPECT_TRUE(named.contains("\nFile          : " + path + "\n")) << named.left(600).toStdString();
  EXPECT_EQ(named.size(), generated.size() + path.size());
  EXPECT_FALSE(SCR_IsProjectFileChanged());
  const QString other = SCR_GenerateProjectScript("/elsewhere/old.vxdebug", nullptr, {});
  EXPECT_EQ(saved(other), other);
  const QString plain = "void OnProjectLoad(void) {\n}\n// File          : \n";
  EXPECT_EQ(saved(plain), plain);
}

}  // namespace
