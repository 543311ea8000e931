// settings_test.cpp: the settings writer against golden project files
// (before and after, CR LF on disk, compared byte for byte), the removal
// patterns, edits while a script function runs, failures, and saving.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "common/log_capture.h"
#include "common/services_guard.h"
#include "foundation/app/cmdids.h"
#include "project/prjservices.h"
#include "project/project.h"
#include "project/settings.h"
#include "project/sysvar.h"
#include "script/scrhost.h"
#include "script/vxapi.h"

namespace {

const QString kData = QStringLiteral(ZELTA_SOURCE_DIR "/tests/project/data/settings/");

QByteArray ReadBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

QStringList warnings;
void _Warn(const QString& title, const QString& text) { warnings << title + "|" + text; }

bool WaitForSettings(const std::function<bool()>& done) {
  QDeadlineTimer deadline(20000);
  while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return done();
}

U64 _SettingsSleep(const U64* args) {
  QDeadlineTimer deadline((qint64)args[0]);
  while (!deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return 0;
}
CMD_API_FUNC _SettingsApiFunc(I32 id) {
  if (CMD_GetName(id) == QLatin1String("Util.Sleep"))
    return reinterpret_cast<CMD_API_FUNC>(reinterpret_cast<void (*)()>(&_SettingsSleep));
  return nullptr;
}

// Commands keep their arguments only once they are bound to actions, as
// the main window's form binds them.
void BindSettingsActions() {
  static QObject* form = nullptr;
  if (form) return;
  form = new QObject;
  for (I32 id = 0; id <= CMD_LAST_ID; id++)
    if (!CMD_FindInfo(id).ActionName.isEmpty() && !CMD_GetAction(id))
      (new QAction(form))->setObjectName(CMD_FindInfo(id).ActionName);
  CMD_BindActions(form);
}

class Settings : public ::testing::Test {
 protected:
  void SetUp() override {
    BindSettingsActions();
    CProject::Instance()->Close();
    SCR_Release();
    SYSVAR_ResetAll();
    warnings.clear();
    ui->showWarning = _Warn;
  }
  static int SysVarConstGroup(const QString& var) {
    const SYSVAR_INFO* row = SYSVAR_Find(var);
    return row ? (int)row->constGroup : -1;
  }
  void TearDown() override {
    CProject::Instance()->Close();
    CProject::Instance()->SetCreatedFromCmdLine(false);
    SCR_Release();
    SYSVAR_ResetAll();
  }
  // A copy of a fixture in the temporary folder, opened as the project.
  QString Open(const QString& fixture, const QString& as = QString()) {
    const QString path = dir.filePath(as.isEmpty() ? fixture : as);
    QFile::remove(path);
    EXPECT_TRUE(QFile::copy(kData + fixture, path));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(SCR_OpenProjectScript(path), 0) << SCR_GetLastError().toStdString();
    return path;
  }
  // The file equals the golden one, with the temporary folder written as
  // "<dir>" (and in lower case as "<lowerdir>"); the loaded script holds
  // the same text.
  void ExpectGolden(const QString& path, const QString& golden, bool loadedToo = true) {
    QByteArray got = ReadBytes(path);
    got.replace(dir.path().toUtf8(), "<dir>").replace(dir.path().toLower().toUtf8(), "<lowerdir>");
    const QByteArray want = ReadBytes(kData + golden);
    if (got != want || want.isEmpty()) {
      const QString actual = QDir::temp().filePath(golden + ".actual");
      WriteBytes(actual, got);
      ADD_FAILURE() << golden.toStdString() << " differs; the file written is " << actual.toStdString();
    }
    if (loadedToo) {
      EXPECT_EQ(QString::fromUtf8(SCR_GetScriptText()).replace("\n", "\r\n"), QString::fromUtf8(ReadBytes(path)));
    }
  }
  // Mixed case, so that the lower-case folder differs from the folder.
  QTemporaryDir dir{QDir::tempPath() + "/Zelta-XXXXXX"};
  TEST_ServicesGuard<PROJECT_SERVICES> ui{PROJECT_SetServices, PROJECT_GetServices};
  // The echo names values by their script constants, as at start-up.
  TEST_ServicesGuard<CMD_ECHO_SERVICES> echo{
      CMD_SetEchoServices, CMD_ECHO_SERVICES{VXAPI_EchoFindConst, VXAPI_EchoParseFrequency, &SysVarConstGroup}};
};

int _Id(const char* name) { return SYSVAR_FindIndex(QLatin1String(name)); }

}  // namespace

TEST(SettingsPatterns, MatchOnlyACallAtTheStartOfTheLine) {
  struct Case {
    const char* line;
    const char* pattern;
    bool regex;
    bool match;
  } cases[] = {
      {"  File.Open (\"a.elf\");", "File.Open", true, true},
      {"File.Open(\"a.elf\");", "File.Open", false, true},
      {"  File.OpenRecent (1);", "File.Open", true, false},
      {"  File.OpenProjectInEditor ();", "File.Open", true, false},
      {"  // File.Open (\"old.elf\");", "File.Open", true, false},
      {"  Util.Log (\"File.Open (x)\");", "File.Open", true, false},
      {"  Project_SetDevice (\"x\");", "Project.SetDevice", true, true},  // a regular expression's point
      {"  Project_SetDevice (\"x\");", "Project.SetDevice", false, false},
      {"  Edit.SysVar (VAR_STARTUP_COMPLETE, 1);", "Edit.SysVar.*VAR_STARTUP_COMPLETE", true, true},
      {"  Edit.SysVar (VAR_STARTUP_COMPLETION_POINT, \"main\");", "Edit.SysVar.*VAR_STARTUP_COMPLETE", true, false},
      {"  Edit.SysVar(VAR_STARTUP_COMPLETE);", "Edit.SysVar.*VAR_STARTUP_COMPLETE", true, true},
      {"  Edit.SysVar (VAR_ACCESS_WIDTH, VAR_STARTUP_COMPLETE);", "Edit.SysVar.*VAR_STARTUP_COMPLETE", true, false},
      {"  Project.AddSvdFile (\"$(InstallDir)/a.svd\");", "Project.AddSvdFile (\"$(InstallDir)/a.svd\");", false,
       true},
      {"  Project.AddSvdFile (\"$(InstallDir)/b.svd\");", "Project.AddSvdFile (\"$(InstallDir)/a.svd\");", false,
       false},
      {"  Project.SetDevice (\"x\");", "", true, false},
      {"  Project.SetDevice (\"x\");", "Project.SetDevice(", true, false},  // not a valid expression
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.line) + " / " + c.pattern);
    EXPECT_EQ(PROJECT_MatchesSettingsPattern(c.line, c.pattern, c.regex), c.match);
  }
}

TEST(SettingsPatterns, CommandNamesOfLines) {
  const QStringList names = CProject::GetCommandNames(
      {"Project.SetDevice (\"x\");", "", "  File.Open(\"a\")", "(x)", "a (1)", "Util.Log", "  Debug.Halt now"});
  EXPECT_EQ(names, QStringList({"Project.SetDevice", "", "File.Open", "", "", "Util.Log", "Debug.Halt"}));
}

TEST(SettingsPatterns, ListsAndBlocks) {
  EXPECT_EQ(CProject::GetConnectionSettingsPatterns().first(), "Project.SetCorePlugin");
  EXPECT_EQ(CProject::GetTraceSettingsPatterns().last(), "Edit.SysVar.*VAR_SWO_PORTMASK");
  const QStringList sysvars = PROJECT_GetSysVarSettingsPatterns();
  EXPECT_EQ(sysvars.mid(0, 2), QStringList({"Edit.SysVar.*VAR_ACCESS_WIDTH", "Target.SetAccessWidth"}));
  EXPECT_TRUE(sysvars.contains("Debug.SetResetMode"));
  QStringList dialog, user;
  PROJECT_SplitSettingsLines({"Target.SetAccessWidth (4);", "Edit.SysVar (VAR_ACCESS_WIDTH, 4);",
                              "Project.AddSvdFile (\"a.svd\");", "File.Open (\"a.elf\");"},
                             dialog, user);
  EXPECT_EQ(dialog, QStringList({"Target.SetAccessWidth (4);", "Project.AddSvdFile (\"a.svd\");"}));
  EXPECT_EQ(user, QStringList({"Edit.SysVar (VAR_ACCESS_WIDTH, 4);", "File.Open (\"a.elf\");"}));
}

// Each edit on a copy of a fixture, the file compared with its golden copy.
TEST_F(Settings, GoldenEdits) {
  struct Case {
    const char* before;
    const char* after;
    std::function<int(const QString& path)> edit;
  } cases[] = {
      // Another value: the old line goes, the new one comes first in the
      // user block; the bound command's line stays.
      {"board.vxdebug", "board.savesysvar.vxdebug",
       [](const QString&) { return CProject::Instance()->SaveSysVar(_Id("VAR_ACCESS_WIDTH"), 1); }},
      // The default: the line is only removed; the completion point, whose
      // name starts with the same letters, stays.
      {"board.vxdebug", "board.savesysvar-default.vxdebug",
       [](const QString&) { return CProject::Instance()->SaveSysVar(_Id("VAR_STARTUP_COMPLETE"), 0); }},
      // Every project-setting variable: the access width differs, so its
      // bound command goes into the dialog block and its other lines go.
      {"board.vxdebug", "board.savesysvars.vxdebug",
       [](const QString&) {
         SYSVAR_SetValue(SYSVAR_GetByIndex(_Id("VAR_ACCESS_WIDTH")), 4);
         return CProject::Instance()->SaveSysVars();
       }},
      // Only the calls of the same commands go: not File.OpenProjectInEditor,
      // the commented-out call or the log text that mentions File.Open.
      {"board.vxdebug", "board.replace.vxdebug",
       [](const QString& path) {
         return CProject::Instance()->ReplaceSettingsLines(
             {"Project.SetDevice (\"NRF52840_XXAA\");", "File.Open (\"$(ProjectDir)/new.elf\");"}, path);
       }},
      // The command-line update: plain patterns, the CPU description line
      // as a whole line.
      {"board.vxdebug", "board.cmdline.vxdebug",
       [](const QString& path) {
         CMDLINE_OPTIONS o;
         o.device = "STM32F407ZG";
         o.targetInterface = "JTAG";
         o.interfaceSpeed = "12 MHz";
         QStringList lines;
         if (!CProject::GetCmdLineSettings(o, lines, false)) return -9;
         QStringList patterns = CProject::GetCommandNames(lines);
         patterns.removeAll("Project.AddSvdFile");
         patterns << "Project.AddSvdFile (\"$(InstallDir)/Config/CPU/Cortex-M4F.svd\");";
         return UpdateProjectFileSettings(path, true, lines, patterns, false);
       }},
      // No block headers: the whole body is the block, re-indented.
      {"noheaders.vxdebug", "noheaders.replace.vxdebug",
       [](const QString& path) {
         return CProject::Instance()->ReplaceSettingsLines({"Project.SetTargetIF (\"JTAG\");"}, path);
       }},
      // The closing brace right after the opening one: lines go in between,
      // at the start or at the end alike.
      {"emptybody.vxdebug", "emptybody.prepend.vxdebug",
       [](const QString& path) {
         return UpdateProjectFileSettings(path, true, {"Project.SetDevice (\"X\");", "Util.Log (\"x\");"}, {}, true);
       }},
      {"emptybody.vxdebug", "emptybody.append.vxdebug",
       [](const QString& path) {
         return UpdateProjectFileSettings(path, false, {"Project.SetDevice (\"X\");", "Util.Log (\"x\");"}, {}, true);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.after);
    SYSVAR_ResetAll();
    const QString path = Open(c.before);
    QSignalSpy saved(CProject::Instance(), &CProject::Saved);
    EXPECT_EQ(c.edit(path), 0);
    ExpectGolden(path, c.after);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join("\n").toStdString();
    CProject::Instance()->Close();
  }
}

// A second save changes nothing: the blocks are stable.
TEST_F(Settings, SavingTwiceChangesNothing) {
  const QString path = Open("board.vxdebug");
  SYSVAR_SetValue(SYSVAR_GetByIndex(_Id("VAR_ACCESS_WIDTH")), 4);
  ASSERT_EQ(CProject::Instance()->SaveSysVars(), 0);
  const QByteArray once = ReadBytes(path);
  ASSERT_EQ(CProject::Instance()->SaveSysVars(), 0);
  EXPECT_EQ(ReadBytes(path), once);
}

TEST_F(Settings, EditsWhileAScriptFunctionRunsAreKept) {
  TEST_ServicesGuard<CMD_SERVICES> cmd{CMD_SetServices, CMD_SERVICES{&_SettingsApiFunc, nullptr}};
  QString text = QString::fromUtf8(ReadBytes(kData + "board.vxdebug"));
  text += "void Busy (void) {\r\n  Util.Sleep (300);\r\n}\r\n";
  const QString path = dir.filePath("busy.vxdebug");
  WriteBytes(path, text.toUtf8());
  ASSERT_EQ(SCR_OpenProjectScript(path), 0) << SCR_GetLastError().toStdString();
  const QByteArray before = SCR_GetScriptText();
  // Two edits come while Busy runs; the second must not undo the first.
  int first = -1, second = -1;
  QByteArray loadedDuring;
  QTimer::singleShot(0, [&] {
    first = CProject::Instance()->ReplaceSettingsLines({"Project.SetDevice (\"NRF52840_XXAA\");"}, path);
    second = CProject::Instance()->ReplaceSettingsLines({"Project.SetTargetIF (\"JTAG\");"}, path);
    loadedDuring = SCR_GetScriptText();
  });
  SCR_CallFunction("Busy", -1);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 0);
  EXPECT_EQ(loadedDuring, before);  // the interpreter kept its script
  const QString file = QString::fromUtf8(ReadBytes(path));
  EXPECT_TRUE(file.contains("  Project.SetTargetIF (\"JTAG\");\r\n  Project.SetDevice (\"NRF52840_XXAA\");\r\n"))
      << file.toStdString();
  // Loaded once Busy has returned, with both edits.
  ASSERT_TRUE(WaitForSettings([] { return PROJECT_GetPendingScriptText().isEmpty(); }));
  EXPECT_EQ(QString::fromUtf8(SCR_GetScriptText()).replace("\n", "\r\n"), file);
}

TEST_F(Settings, Failures) {
  // No script loaded.
  EXPECT_EQ(UpdateProjectFileSettings(QString(), true, {"Util.Log (\"x\");"}, {}, true), -1);
  ASSERT_EQ(warnings.size(), 1);
  EXPECT_EQ(warnings[0], "Project Warning|Project settings could not be saved: Project file contents could not be read.");

  // No OnProjectLoad: nothing changes, one warning per block.
  warnings.clear();
  const QString path = dir.filePath("nofunc.vxdebug");
  WriteBytes(path, "void AfterProjectLoad (void) {\r\n}\r\n");
  ASSERT_EQ(SCR_LoadScript("void AfterProjectLoad (void) {\n}\n"), 0);
  SCR_SetProjectFilePath(path);
  EXPECT_EQ(UpdateProjectFileSettings(path, true, {"Util.Log (\"x\");"}, {"Util.Log"}, true), 0);
  EXPECT_EQ(warnings.size(), 2);
  EXPECT_TRUE(warnings[0].endsWith("could not determine text insertion position.\nVerify that script function "
                                   "'OnProjectLoad' is present."));
  EXPECT_EQ(ReadBytes(path), QByteArray("void AfterProjectLoad (void) {\r\n}\r\n"));

  // The file cannot be written: the script stays as it was, and the user
  // is told once, with the file named (callers go on as if saved).
  const QString board = Open("board.vxdebug");
  const QByteArray loaded = SCR_GetScriptText();
  QSignalSpy saved(CProject::Instance(), &CProject::Saved);
  const QString unwritable = "/proc/version";
  ASSERT_TRUE(QFileInfo(unwritable).isFile());
  warnings.clear();
  TEST_LogCapture log;
  EXPECT_EQ(CProject::Instance()->ReplaceSettingsLines({"Project.SetDevice (\"X\");"}, unwritable), -2);
  EXPECT_EQ(SCR_GetScriptText(), loaded);
  EXPECT_EQ(saved.count(), 0);
  EXPECT_EQ(warnings, QStringList({"Project Warning|Project settings could not be saved: could not write the project "
                                   "file \"/proc/version\"."}));
  EXPECT_EQ(log.Count("Error writing project settings"), 1) << log.Text();
  (void)board;
}

// A call written over several lines is removed as a whole; a parenthesis
// in a string or a comment does not count.
TEST_F(Settings, ACallOverSeveralLinesIsRemovedWhole) {
  const QString path = dir.filePath("split.vxdebug");
  WriteBytes(path,
             "void OnProjectLoad (void) {\r\n  //\r\n  // Dialog-generated settings\r\n  //\r\n"
             "  Project.SetDevice (\r\n    \"STM32F407VG\"  // (\r\n  );\r\n"
             "  Project.SetHostIF (\"USB\", \")\");\r\n  Util.Log (\"kept\");\r\n"
             "  //\r\n  // User settings\r\n  //\r\n}\r\n");
  ASSERT_EQ(SCR_OpenProjectScript(path), 0) << SCR_GetLastError().toStdString();
  EXPECT_EQ(CProject::Instance()->ReplaceSettingsLines({"Project.SetDevice (\"X\");", "Project.SetHostIF (\"IP\", \"\");"},
                                                       path),
            0);
  EXPECT_EQ(ReadBytes(path), QByteArray("void OnProjectLoad (void) {\r\n  //\r\n  // Dialog-generated settings\r\n  //\r\n"
                                        "  Project.SetDevice (\"X\");\r\n  Project.SetHostIF (\"IP\", \"\");\r\n"
                                        "  Util.Log (\"kept\");\r\n  //\r\n  // User settings\r\n  //\r\n}\r\n"));
}

TEST_F(Settings, SaveSysVarOutsideTheTableDoesNothing) {
  const QString path = Open("board.vxdebug");
  const QByteArray before = ReadBytes(path);
  QSignalSpy saved(CProject::Instance(), &CProject::Saved);
  EXPECT_EQ(CProject::Instance()->SaveSysVar(125, 1), 0);
  EXPECT_EQ(CProject::Instance()->SaveSysVar(-1, 1), 0);
  EXPECT_EQ(saved.count(), 0);
  EXPECT_EQ(ReadBytes(path), before);
}

// Save: same path, a new path from disk, a never-saved project.
TEST_F(Settings, Save) {
  CProject* p = CProject::Instance();
  // Same path: the loaded text, edits included, goes to the file.
  const QString path = Open("board.vxdebug");
  ASSERT_EQ(p->ReplaceSettingsLines({"Project.SetDevice (\"NRF52840_XXAA\");"}, QString()), 0);
  p->SetModified(true);
  EXPECT_EQ(p->Save(path), 0);
  EXPECT_FALSE(p->IsModified());
  EXPECT_TRUE(QString::fromUtf8(ReadBytes(path)).contains("NRF52840_XXAA"));

  // A new path: the text of the old file on disk, not the loaded edits.
  const QString old = Open("board.vxdebug");
  ASSERT_EQ(p->ReplaceSettingsLines({"Project.SetDevice (\"NRF52840_XXAA\");"}, QString()), 0);
  const QString copy = dir.filePath("copy.vxdebug");
  EXPECT_EQ(p->Save(copy), 0);
  EXPECT_EQ(ReadBytes(copy), ReadBytes(kData + "board.vxdebug"));
  EXPECT_EQ(SCR_GetProjectFilePath(), copy);
  (void)old;

  // Never saved: the file lines are made for the new folder first.
  p->Close();
  ASSERT_EQ(SCR_LoadScript(QString::fromUtf8(ReadBytes(kData + "board.vxdebug")).replace("\r\n", "\n")), 0);
  QDir(dir.path()).mkpath("fw");
  const QString target = dir.filePath("new.vxdebug");
  SCR_SetProjectFilePath(QString());
  p->SetProgramFile(dir.filePath("fw/app.elf"));
  EXPECT_EQ(p->Save(target), 0);
  ExpectGolden(target, "board.neversaved.vxdebug");

  // A write that fails keeps the old path and the modified flag.
  p->SetModified(true);
  EXPECT_EQ(p->Save(dir.filePath("board.vxdebug/x.vxdebug")), -1);  // a file stands where the folder would
  EXPECT_EQ(SCR_GetProjectFilePath(), target);
  EXPECT_TRUE(p->IsModified());
}
