// generator_test.cpp: the project generator: the golden text for a fixed
// date and version, live code only in OnProjectLoad without plug-in bodies,
// _SetupTarget for equal plug-in bodies, and that generated texts load.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

#include "common/services_guard.h"
#include "script/screvents.h"
#include "script/scrhost.h"
#include "script/scrservices.h"

namespace {

// Generates project scripts from fixed settings, date and version, compares them with expected
// text and loads the results into the interpreter. The first test covers a whole project without
// plug-in bodies, the second the single pieces it is built from, and the last a service callback
// that supplies bodies. A loaded script is global state, so the tests that load one release it at
// their end.
const QStringList kSettings = {"Project.SetDevice (\"STM32F407IG\");", "Project.SetHostIF (\"USB\", \"\");",
                               "File.Open (\"$(ProjectDir)/app.elf\");", "Project.SetTargetIF (\"SWD\");"};

// The braces zero the fields that are not set here, so the generated text cannot vary with the
// clock.
CUTIL_DATETIME _Date() {
  CUTIL_DATETIME d{};
  d.year = 2026;
  d.month = 12;
  d.day = 14;
  d.hour = 9;
  d.minute = 5;
  return d;
}

TEST(Generator, GoldenTextWithoutPluginBodies) {
  const QString text = SCR_GenerateProjectScriptAt("/p/demo.vxdebug", nullptr, kSettings, _Date(), "V3.40d");
  const QString path = QStringLiteral(ZELTA_SOURCE_DIR "/tests/script/generated_golden.vxdebug");
  // With this variable set, the golden file is rewritten first and the comparison below then reads
  // back the text just written.
  if (qEnvironmentVariableIsSet("ZELTA_UPDATE_GOLDEN")) {
    // This inner QFile closes at the end of the block, which flushes the text before the file is
    // opened again for reading.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
  }
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(text, QString::fromUtf8(f.readAll()));
  // live code only in OnProjectLoad; every header line of the box is 70 wide
  const QStringList live = text.split('\n').filter(QRegularExpression("^void "));
  // Commented-out functions start with "//void", so the pattern anchored at the line start skips
  // them.
  EXPECT_EQ(live, QStringList{"void OnProjectLoad (void) {"});
  EXPECT_FALSE(text.contains("_SetupTarget"));
  EXPECT_TRUE(text.contains("*       OnDebugStartBreakSymbolReached\n"));
  EXPECT_TRUE(text.contains("//void OnDebugStartBreakSymReached (void) {\n//}\n"));
  EXPECT_TRUE(text.contains("*   Called when an error ocurred. Optional.\n"));
  // File.Open is second in kSettings but comes out last, below the user settings heading.
  EXPECT_TRUE(text.contains("  //\n  // User settings\n  //\n  File.Open (\"$(ProjectDir)/app.elf\");\n}\n"));
  // the generated project loads and runs
  ASSERT_EQ(SCR_LoadScript(text), 0) << SCR_GetLastError().toStdString();
  EXPECT_TRUE(SCR_HasEventFunction(SCR_EVENT_ON_PROJECT_LOAD));
  EXPECT_FALSE(SCR_HasEventFunction(SCR_EVENT_TARGET_RESET));
  SCR_Release();
}

TEST(Generator, OnProjectLoadBody) {
  EXPECT_EQ(SCR_GenerateOnProjectLoadBody({"A ();", "B ();"}),
            "  //\n  // Dialog-generated settings\n  //\n  A ();\n  B ();\n  //\n  // User settings\n  //\n");
  // 21 is no valid event id, so the result is empty; the body pointer may be null when the caller
  // does not want the body.
  EXPECT_EQ(SCR_GenerateEventFunction(21, nullptr, {}, nullptr), QString());
  QString body;
  const QString reset = SCR_GenerateEventFunction(SCR_EVENT_TARGET_RESET, nullptr, {}, &body);
  EXPECT_EQ(body.count('\n'), 26);  // example A: example B without its else branch
  // The slash and 69 stars make up the 70 columns of the box.
  EXPECT_TRUE(reset.startsWith("/" + QString(69, '*') + "\n*\n*      TargetReset\n*\n* Function description\n"));
  EXPECT_TRUE(SCR_GenerateEventFunction(SCR_EVENT_AFTER_TARGET_RESET, nullptr, {}, nullptr)
                  .contains("\n**\n" + QString(70, '*') + "\n*/\n"));
}

// Supplies the same body for two event ids and reports -1, no body, for the rest; qstrncpy cuts
// the text to size and terminates it.
I32 _SameBody(U32 id, const void*, char* buf, U32 size) {
  if (id != 4 && id != 11) return -1;
  qstrncpy(buf, "  Util.Log(\"setup\");", size);
  return 0;
}

TEST(Generator, EqualPluginBodiesShareSetupTarget) {
  SCR_SERVICES s{};
  s.eventBody = _SameBody;
  TEST_ServicesGuard<SCR_SERVICES> guard(SCR_SetServices, s);
  const QString text = SCR_GenerateProjectScriptAt("/p/demo.vxdebug", nullptr, kSettings, _Date(), "V3.40d");
  EXPECT_TRUE(text.contains("void AfterTargetReset (void) {\n  _SetupTarget();\n}\n"));
  EXPECT_TRUE(text.contains("void AfterTargetDownload (void) {\n  _SetupTarget();\n}\n"));
  // The shared body is written once, as the last function, with no line end after its brace.
  EXPECT_TRUE(text.endsWith("*/\nvoid _SetupTarget(void) {\n  Util.Log(\"setup\");\n}"));
  EXPECT_TRUE(text.contains("*   Auto-generated function. May be overridden by Zelta.\n"));
  ASSERT_EQ(SCR_LoadScript(text), 0) << SCR_GetLastError().toStdString();
  SCR_Release();
}

}  // namespace
