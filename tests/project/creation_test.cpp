// creation_test.cpp: settings lines from the start-up options and from the
// open project, new projects, CPU description lines, the "save as" path,
// and saving projects that were made from settings.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "commands/cmdtable.h"
#include "common/log_capture.h"
#include "common/services_guard.h"
#include "project/prjservices.h"
#include "project/project.h"
#include "project/sysvar.h"
#include "script/screvents.h"
#include "script/scrhost.h"
#include "script/vxapi.h"

namespace {

void BindActions() {
  // The form lives until the process ends and is made once, so the actions it owns outlast the
  // single tests and later calls return at once.
  static QObject* form = nullptr;
  if (form) return;
  form = new QObject;
  // Commands without an action name, and those that already have an action, are passed over. The
  // object name is set before CMD_BindActions gets the form.
  for (I32 id = 0; id <= CMD_LAST_ID; id++)
    if (!CMD_FindInfo(id).ActionName.isEmpty() && !CMD_GetAction(id))
      (new QAction(form))->setObjectName(CMD_FindInfo(id).ActionName);
  CMD_BindActions(form);
}

// Gives -1 for a variable that is not in the table, so that an unknown name cannot be taken for a
// constant group.
int SysVarConstGroup(const QString& var) {
  const SYSVAR_INFO* row = SYSVAR_Find(var);
  return row ? (int)row->constGroup : -1;
}

// Answers for the target services and the save dialog. The callbacks read it when they are called,
// so a test can change a field between two calls and see the new value in the second.
struct FakeDevice {
  QString name = "STM32F407VG";
  int host = 1, tif = 1;
  U32 speed = 4000000;
  U32 core = 0x0E000400;  // listed devices get this core
  // Title, start path and filter of the latest dialog call, in that order.
  QStringList dialogArgs;
  QString chosen;
};
// The callbacks capture nothing and reach the running test's device through this pointer, so SetUp
// has to set it before one of them runs.
FakeDevice* dev = nullptr;

PROJECT_TARGET_SERVICES Target() {
  // Value initialisation leaves the services not assigned below empty.
  PROJECT_TARGET_SERVICES t{};
  t.deviceName = [] { return dev->name; };
  t.hostInterface = [] { return dev->host; };
  t.targetInterface = [] { return dev->tif; };
  t.interfaceSpeed = [] { return dev->speed; };
  // A name that does not begin with "STM32" gets core 0, for which the fixture's
  // defaultCpuSvdFilePath has no file. That is why the device "Unknown" ends up without an
  // AddSvdFile line.
  t.deviceCoreId = [](const QString& name) { return name.startsWith("STM32") ? dev->core : 0u; };
  return t;
}

class Creation : public ::testing::Test {
 protected:
  void SetUp() override {
    BindActions();
    dev = &fake;
    ui->defaultCpuSvdFilePath = [](U32 core) {
      return core == 0x0E000400 ? APP_GetInstallDir() + "/Config/CPU/Cortex-M4F.svd" : QString();
    };
    ui->askSaveFilePath = [](const QString& title, const QString& start, const QString& filter) {
      dev->dialogArgs = QStringList{title, start, filter};
      return dev->chosen;
    };
    CProject::Instance()->Close();
    SCR_Release();
  }
  void TearDown() override {
    CProject::Instance()->Close();
    // The project is a single instance shared by the tests, so this mark would otherwise carry
    // over into the next one.
    CProject::Instance()->SetCreatedFromCmdLine(false);
    SCR_Release();
    // The options are global and SavingACommandLineProject fills them in.
    APP_CmdLineOptions = CMDLINE_OPTIONS();
  }
  FakeDevice fake;
  QTemporaryDir dir{QDir::tempPath() + "/Zelta-XXXXXX"};
  TEST_ServicesGuard<PROJECT_SERVICES> ui{PROJECT_SetServices, PROJECT_GetServices};
  TEST_ServicesGuard<PROJECT_TARGET_SERVICES> target{PROJECT_SetTargetServices, Target()};
  TEST_ServicesGuard<CMD_ECHO_SERVICES> echo{
      CMD_SetEchoServices, CMD_ECHO_SERVICES{VXAPI_EchoFindConst, VXAPI_EchoParseFrequency, &SysVarConstGroup}};
};

}  // namespace

TEST_F(Creation, SettingsFromTheStartupOptions) {
  CMDLINE_OPTIONS o;
  o.device = "STM32F407VG";
  o.hostInterface = "USB";
  o.targetInterface = "SWD";
  o.interfaceSpeed = "4000";
  o.programFile = "/work/fw/app.elf";
  // The old entry must be gone afterwards: a successful call replaces the list rather than adding
  // to it.
  QStringList lines{"stale"};
  ASSERT_TRUE(CProject::GetCmdLineSettings(o, lines, true));
  // The speed is passed on as the text that was given, "4000", whereas the settings of an open
  // project spell it with a unit. The install folder is written as its variable, the program path
  // as it stands.
  EXPECT_EQ(lines, QStringList({"Project.SetDevice (\"STM32F407VG\");", "Project.SetHostIF (\"USB\", \"\");",
                                "Project.SetTargetIF (\"SWD\");", "Project.SetTIFSpeed (\"4000\");",
                                "Project.AddSvdFile (\"$(InstallDir)/Config/CPU/Cortex-M4F.svd\");",
                                "File.Open (\"/work/fw/app.elf\");"}));

  // A host id, a probe script, a scan chain; a device the probe library
  // does not list gets no CPU description.
  o.device = "Unknown";
  o.hostId = "123456";
  o.probeScriptFile = "board.vexoscript";
  // The two parts of the text come out as two separate arguments, 0 and 5, without quotes.
  o.jtagConfig = "0,5";
  o.programFile.clear();
  ASSERT_TRUE(CProject::GetCmdLineSettings(o, lines, true));
  EXPECT_EQ(lines, QStringList({"Project.SetDevice (\"Unknown\");", "Project.SetHostIF (\"USB\", \"123456\");",
                                "Project.SetTargetIF (\"SWD\");", "Project.SetTIFSpeed (\"4000\");",
                                "Project.SetVexoScript (\"board.vexoscript\");", "Project.SetJTAGConfig (0, 5);"}));

  // What decides is the number of parts between commas: exactly two give a line, even when both
  // are empty as in ",", while one or three give none.
  struct Case {
    const char* jtag;
    bool line;
  } jtag[] = {{"0,5", true}, {"1,2,3", false}, {"7", false}, {",", true}, {"", false}};
  for (const Case& c : jtag) {
    SCOPED_TRACE(c.jtag);
    CMDLINE_OPTIONS only;
    only.jtagConfig = c.jtag;
    // With false as the last argument the call succeeds although device, host and target interface
    // are missing, so the scan chain is the one possible line.
    ASSERT_TRUE(CProject::GetCmdLineSettings(only, lines, false));
    EXPECT_EQ(lines.size(), c.line ? 1 : 0);
  }
}

TEST_F(Creation, RequiredStartupOptions) {
  struct Case {
    const char* device;
    const char* host;
    const char* tif;
    const char* missing;
  } cases[] = {
      {"", "USB", "SWD", "device"},
      {"STM32F407VG", "", "", "host interface"},
      {"STM32F407VG", "USB", "", "target interface"},
  };
  // The options are checked in the order device, host interface, target interface. The second row
  // lacks both interfaces, yet only the host interface is reported.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.missing);
    CMDLINE_OPTIONS o;
    o.device = c.device;
    o.hostInterface = c.host;
    o.targetInterface = c.tif;
    QStringList lines{"kept"};
    TEST_LogCapture log;
    EXPECT_FALSE(CProject::GetCmdLineSettings(o, lines, true));
    // A refused call leaves the caller's list as it was.
    EXPECT_EQ(lines, QStringList({"kept"}));
    // The log writes the first letter in upper case.
    EXPECT_EQ(log.Count("ailed to create project from command line arguments: required argument \"" +
                        std::string(c.missing) + "\" is missing."),
              1)
        << log.Text();
    EXPECT_EQ(log.Count("required argument"), 1);
  }
}

TEST_F(Creation, SettingsOfTheOpenProject) {
  CProject* p = CProject::Instance();
  // The argument selects the group of lines: true gives the program file and path substitutes,
  // empty here as neither has been set, and false gives the device settings.
  EXPECT_TRUE(p->GetProjectSettings(true).isEmpty());
  p->AddSvdFile(APP_GetInstallDir() + "/Config/Peripherals/STM32F407.svd");
  p->AddSvdFile("/elsewhere/board.svd");
  // Of the two description files only the one below the install folder is rewritten with a
  // variable. The speed of 4000000 becomes "4 MHz".
  EXPECT_EQ(p->GetProjectSettings(false),
            QStringList({"Project.SetDevice (\"STM32F407VG\");", "Project.SetHostIF (\"USB\", \"\");",
                         "Project.SetTargetIF (\"SWD\");", "Project.SetTIFSpeed (\"4 MHz\");",
                         "Project.AddSvdFile (\"$(InstallDir)/Config/Peripherals/STM32F407.svd\");",
                         "Project.AddSvdFile (\"/elsewhere/board.svd\");"}));

  // Texts of unknown interfaces are empty but written; the speed's names.
  fake.host = 3;
  fake.tif = 2;
  fake.speed = 0;
  QStringList lines = p->GetProjectSettings(false);
  // The slice skips the device line and stops before the description files, which do not depend on
  // the interfaces.
  EXPECT_EQ(lines.mid(1, 3), QStringList({"Project.SetHostIF (\"\", \"\");", "Project.SetTargetIF (\"\");",
                                          "Project.SetTIFSpeed (\"Automatic\");"}));

  // The program below the project folder, and outside it.
  SCR_SetProjectFilePath(dir.filePath("board.vxdebug"));
  p->SetProgramFile(dir.filePath("fw/app.elf"));
  const QString d = dir.path();
  // The folder's lower-case form is a second substitute only where it
  // differs.
  QStringList expected({"File.Open (\"$(ProjectDir)/fw/app.elf\");",
                        "Project.AddPathSubstitute (\"" + d + "\", \"$(ProjectDir)\");"});
  // The order counts, since the whole list is compared: the folder as written comes first, then
  // its lower-case form.
  if (d.toLower() != d) expected << "Project.AddPathSubstitute (\"" + d.toLower() + "\", \"$(ProjectDir)\");";
  EXPECT_EQ(p->GetProjectSettings(true), expected);
  // A program outside the project folder keeps its full path, but the substitutes stay because
  // they depend on the project folder alone.
  p->SetProgramFile("/opt/fw/app.elf");
  EXPECT_EQ(p->GetProjectSettings(true).first(), "File.Open (\"/opt/fw/app.elf\");");
  EXPECT_EQ(p->GetProjectSettings(true).size(), expected.size());
  // A fixed folder with capitals shows both substitutes, whatever the temporary folder is called.
  SCR_SetProjectFilePath(QStringLiteral("/Work/Board/board.vxdebug"));
  EXPECT_EQ(p->GetProjectSettings(true).mid(1),
            QStringList({"Project.AddPathSubstitute (\"/Work/Board\", \"$(ProjectDir)\");",
                         "Project.AddPathSubstitute (\"/work/board\", \"$(ProjectDir)\");"}));
}

TEST_F(Creation, NewProjects) {
  CProject* p = CProject::Instance();
  // Without settings lines the new project still gets a script, with event function 0 present, and
  // counts as unmodified. With a line to insert it counts as modified.
  EXPECT_EQ(p->New(nullptr, {}), 0);
  EXPECT_FALSE(p->IsModified());
  EXPECT_TRUE(SCR_HasEventFunction(0));
  EXPECT_EQ(p->New(nullptr, {"Project.SetDevice (\"STM32F407VG\");"}), 0);
  EXPECT_TRUE(p->IsModified());
  // The line is indented by two blanks and ends in a bare newline: the script in memory has no
  // carriage returns, unlike the saved file.
  EXPECT_TRUE(QString::fromUtf8(SCR_GetScriptText()).contains("  Project.SetDevice (\"STM32F407VG\");\n"));
}

TEST_F(Creation, CpuDescriptionLines) {
  const QString folder = APP_GetCpuConfigDir();
  // Remembers whether the folder was missing, so that the clean-up removes it only if this test
  // made it.
  const bool made = !QDir(folder).exists();
  // The result must be empty only when the folder did not exist; with a folder already there this
  // line asserts nothing.
  EXPECT_TRUE(CProject::GetCpuSvdFileLines("Project.AddSvdFile (\"x/Zelta-Test-M4.svd\");").isEmpty() || !made);
  ASSERT_TRUE(QDir().mkpath(folder));
  // The name is appended directly, so the folder text has to end in a slash.
  const QString file = folder + "Zelta-Test-M4.svd";
  {
    // The file stays empty, as its name is enough for the match, and the block closes it before
    // the lines are looked up.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  // Only the first line qualifies: no board.svd was put in the CPU folder, the third name differs
  // in letter case, and the Util.Log line names the file without adding it.
  const QString text =
      "void OnProjectLoad (void) {\n"
      "  Project.AddSvdFile (\"$(InstallDir)/Config/CPU/Zelta-Test-M4.svd\");\n"
      "  Project.AddSvdFile (\"$(ProjectDir)/board.svd\");\n"
      "  Project.AddSvdFile (\"zelta-test-m4.svd\");\n"  // letter case counts
      "  Util.Log (\"Zelta-Test-M4.svd\");\n"
      "}\n";
  EXPECT_EQ(CProject::GetCpuSvdFileLines(text),
            QStringList({"Project.AddSvdFile (\"$(InstallDir)/Config/CPU/Zelta-Test-M4.svd\");"}));
  QFile::remove(file);
  // rmpath also removes parent folders that have become empty and stops at the first one that is
  // not.
  if (made) QDir().rmpath(folder);
}

TEST_F(Creation, SaveAsPath) {
  CProject* p = CProject::Instance();
  fake.chosen = QString();
  EXPECT_TRUE(p->GetSaveAsFilePath().isNull());
  // With no project file yet the dialog starts in the home folder; once a path is set it starts at
  // that file.
  EXPECT_EQ(fake.dialogArgs,
            QStringList({"Save Project As...", QDir::homePath(), "Project Files (*.vxdebug);;All Files (*)"}));
  SCR_SetProjectFilePath(dir.filePath("board.vxdebug"));
  fake.chosen = dir.filePath("copy.vxdebug");
  EXPECT_EQ(p->GetSaveAsFilePath(), fake.chosen);
  EXPECT_EQ(fake.dialogArgs[1], dir.filePath("board.vxdebug"));
  // With no dialog service at all the answer is a null path, the same as when nothing is chosen.
  PROJECT_SERVICES none{};
  TEST_ServicesGuard<PROJECT_SERVICES> g{PROJECT_SetServices, none};
  EXPECT_TRUE(p->GetSaveAsFilePath().isNull());
}

// A project made from the command line and saved over an existing file:
// the file's settings lines are replaced by the start-up options'.
TEST_F(Creation, SavingACommandLineProject) {
  CProject* p = CProject::Instance();
  const QString path = dir.filePath("board.vxdebug");
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The settings block holds an old device between the two headings, and the lines end in
    // carriage return and newline. Both headings and line ends have to survive the save.
    f.write("void OnProjectLoad (void) {\r\n  //\r\n  // Dialog-generated settings\r\n  //\r\n"
            "  Project.SetDevice (\"OLD\");\r\n  //\r\n  // User settings\r\n  //\r\n}\r\n");
  }
  APP_CmdLineOptions.device = "STM32F407VG";
  // The target interface is in the options but not in the lines given to New, so its presence in
  // the saved file shows that Save builds the lines from the options. The host interface stays
  // empty and gets no line.
  APP_CmdLineOptions.targetInterface = "SWD";
  ASSERT_EQ(p->New(nullptr, {"Project.SetDevice (\"STM32F407VG\");"}), 0);
  p->SetCreatedFromCmdLine(true);
  // Replaces the script made by New with the text of the existing file, which Save then edits.
  ASSERT_EQ(SCR_OpenProjectScript(path), 0);
  p->SetModified(true);
  EXPECT_EQ(p->Save(path), 0);
  EXPECT_FALSE(p->IsModified());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // Comparing the whole file also catches changes outside the settings block.
  EXPECT_EQ(f.readAll(), QByteArray("void OnProjectLoad (void) {\r\n  //\r\n  // Dialog-generated settings\r\n  //\r\n"
                                    "  Project.SetDevice (\"STM32F407VG\");\r\n"
                                    "  Project.SetTargetIF (\"SWD\");\r\n"
                                    "  Project.AddSvdFile (\"$(InstallDir)/Config/CPU/Cortex-M4F.svd\");\r\n"
                                    "  //\r\n  // User settings\r\n  //\r\n}\r\n"));
}

// No script loaded at all: a project script is generated from the device's
// settings and written.
TEST_F(Creation, SavingWithoutAScript) {
  CProject* p = CProject::Instance();
  const QString path = dir.filePath("fresh.vxdebug");
  // Set by hand, so that the cleared mark after the save can be put down to Save itself.
  p->SetModified(true);
  ASSERT_EQ(p->Save(path), 0);
  EXPECT_FALSE(p->IsModified());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(f.readAll());
  EXPECT_TRUE(text.contains("File          : " + path + "\r\n"));
  EXPECT_TRUE(text.contains("  Project.SetDevice (\"STM32F407VG\");\r\n  Project.SetHostIF (\"USB\", \"\");\r\n"));
  // Saving also makes the path that of the current project.
  EXPECT_EQ(SCR_GetProjectFilePath(), path);
  // The generated script is kept in memory too, so the two texts must agree once the line ends are
  // matched.
  EXPECT_EQ(QString::fromUtf8(SCR_GetScriptText()).replace("\n", "\r\n"), text);
}
