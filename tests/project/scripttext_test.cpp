// scripttext_test.cpp: event-function bodies found past comments and
// strings, and the queries on OnProjectLoad and OnStartupComplete.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "project/project.h"
#include "project/scripttext.h"
#include "script/screvents.h"
#include "script/scrhost.h"

namespace {

// The banner above the function names it, and the body holds braces in a
// string and in comments: none of them may move the body's bounds.
const char kProject[] =
    "/* OnProjectLoad: called when the project opens { */\r\n"
    "void OnProjectLoad (void) {\r\n"
    "  //\r\n"
    "  // Dialog-generated settings\r\n"
    "  //\r\n"
    "  Project.SetDevice (\"STM32F407VG\");\r\n"
    "  Util.Log (\"}\");  // a brace: }\r\n"
    "  Project.SetDevice (\"STM32F407VG\");\r\n"
    "  // Project.SetHostIF (\"USB\", \"\");\r\n"
    "  Project.SetHostIF (\"USB\", \"\");\r\n"
    "  Project.SetDevice (\"STM32F407VG\");\r\n"
    "  File.Open (\"a.elf\");\r\n"
    "  File.Open (\"b.elf\");\r\n"
    "  Edit.SysVar (VAR_RESET_MODE, RESET_MODE_HALT);\r\n"
    "  Edit.SysVar (VAR_RESET_MODE, RESET_MODE_HALT);\r\n"
    "}\r\n"
    "void OnStartupComplete (void) {\r\n"
    "  Debug.Continue ();\r\n"
    "  Debug.Continue ();\r\n"
    "  Debug.StepOver ();\r\n"
    "}\r\n"
    "int Outside;\r\n";

}  // namespace

// Strings, character constants and comments become blanks of the same length, quotes included,
// while line feeds stay. An offset in the masked text is thus valid in the original: "x}" with its
// quotes turns into four blanks and '}' into three.
TEST(ScriptText, MaskKeepsOffsetsAndLineEnds) {
  const QString text = "a(\"x}\"); // {c}\n/* {\n} */ b('}');";
  const QString masked = PROJECT_MaskScriptText(text);
  EXPECT_EQ(masked.size(), text.size());
  EXPECT_EQ(masked, QString("a(    );       \n    \n     b(   );"));
}

TEST(ScriptText, BodyIsFoundPastBannersStringsAndComments) {
  const QString text = QString::fromUtf8(kProject).replace("\r\n", "\n");
  int start = -1, end = -1;
  ASSERT_EQ(PROJECT_FindScriptFunctionBody(text, SCR_EVENT_ON_PROJECT_LOAD, &start, &end), 0);
  // start lies just after the line of the opening brace and end on the closing brace itself. The
  // body is therefore the half-open range from start to end, with its last line feed but without
  // the brace.
  EXPECT_TRUE(text.mid(start).startsWith("  //\n  // Dialog-generated settings"));
  EXPECT_EQ(text.mid(end, 3), "}\nv");
  EXPECT_TRUE(text.mid(start, end - start).contains("Edit.SysVar (VAR_RESET_MODE, RESET_MODE_HALT);\n"));
  // A longer name, a declaration and a body that never closes are not found. Spacing is free: the
  // last row has two blanks after void, none before the parenthesis and the brace on its own line.
  struct Case {
    const char* text;
    int found;
  } cases[] = {
      {"void OnProjectLoadX (void) {\n}\n", -1},
      {"void OnProjectLoad (void);\n", -1},
      {"void OnProjectLoad (void) {\n  if (1) {\n", -1},
      {"", -1},
      {"void  OnProjectLoad(void)\n{\n}\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(PROJECT_FindScriptFunctionBody(c.text, SCR_EVENT_ON_PROJECT_LOAD, &start, &end), c.found);
  }
  EXPECT_EQ(PROJECT_FindScriptFunctionBody(text, 21, &start, &end), -1);
}

TEST(ScriptText, QueriesOnTheOpenProject) {
  QTemporaryDir dir;
  const QString path = dir.filePath("q.vxdebug");
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(kProject);
  f.close();
  // Opened through the script host alone, without OpenAsync: the project's queries read the text
  // of the script that is open there.
  ASSERT_EQ(SCR_OpenProjectScript(path), 0) << SCR_GetLastError().toStdString();
  const CProject* p = CProject::Instance();
  QStringList repeated;
  p->GetRepeatedCommands(repeated);
  // SetDevice stands three times in the body with other lines between and is listed once.
  // SetHostIF has a second occurrence only in a comment, which does not count, and the repeated
  // Edit.SysVar line is not listed either.
  EXPECT_EQ(repeated, QStringList({"Project.SetDevice"}));
  // Starts with an entry to show that the query appends and adds no duplicates: StepOver keeps its
  // place and Continue, called twice, is added once.
  QStringList run{"Debug.StepOver"};
  p->GetRunControlCommandsInOnStartupComplete(run);
  EXPECT_EQ(run, QStringList({"Debug.StepOver", "Debug.Continue"}));
  // A match has to begin inside the body but may run past its end. The file has \r\n line ends and
  // the search text below has \n, so the text is compared with plain line feeds.
  EXPECT_TRUE(p->IsTextInOnProjectLoad("Project.SetHostIF"));
  EXPECT_TRUE(p->IsTextInOnProjectLoad("HALT);\n}\nvoid OnStartupComplete"));  // starts inside
  EXPECT_FALSE(p->IsTextInOnProjectLoad("Debug.Continue"));
  EXPECT_FALSE(p->IsTextInOnProjectLoad("int Outside"));
  SCR_Release();
}
