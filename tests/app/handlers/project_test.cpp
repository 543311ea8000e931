// Projects and files: File.Open routing each kind of file, a missing file
// from the console and from OnProjectLoad, File.Load with and without a
// load address, the recent-programs command, opening a project file (its
// OnProjectLoad, AfterProjectLoad and the state reset before them), a
// script without OnProjectLoad, opening while connected, a dropped file,
// the byte order of a big-endian program, and a project created from the
// command line.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QFile>
#include <QDropEvent>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QUrl>
#include <cstring>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "core/corehost.h"
#include "device/device.h"
#include "elf/parser/elf_api.h"
#include "foundation/app/appenv.h"
#include "foundation/app/appvars.h"
#include "foundation/app/cmdids.h"
#include "foundation/data/image.h"
#include "common/log_capture.h"
#include "handlers_env.h"
#include "project/project.h"
#include "proginfo/proginfo.h"
#include "script/scrhost.h"
#include "state/sessionstate.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/windows/memory/memdialog.h"
#include "ui/windows/code/sourcewindow.h"
#include "ui/windows/symbols/funcwindow.h"
#include "ui/widgets/helpers.h"
#include "ui/widgets/inputdialog.h"
#include "ui/widgets/messagebox.h"

namespace {

const char _projectFixture[] = "demo_cm3_O0_dw5";

QString _Copy(const std::string& from, const QString& name) {
  const QString to = QDir(handlers::TempDir()).filePath(QStringLiteral("files/") + name);
  QDir().mkpath(QFileInfo(to).path());
  QFile::remove(to);
  EXPECT_TRUE(QFile::copy(QString::fromStdString(from), to)) << to.toStdString();
  return to;
}

QString _Write(const QString& name, const QByteArray& text) {
  const QString to = QDir(handlers::TempDir()).filePath(QStringLiteral("files/") + name);
  QDir().mkpath(QFileInfo(to).path());
  QFile f(to);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(text);
  return to;
}

// The documents of this fixture's folder open in the source window.
QStringList _Documents() {
  QStringList paths;
  const QString folder = QDir(handlers::TempDir()).filePath(QStringLiteral("files/"));
  if (CSourceWindow* source = qobject_cast<CSourceWindow*>(handlers::Window()->sourceWindow))
    for (const CSourceFile& f : source->GetOpenDocs())
      if (f.path.startsWith(folder)) paths << f.path;
  return paths;
}

// Answers every message box with one button and records the titles.
QDialogButtonBox::StandardButton _projectAnswer = QDialogButtonBox::No;
QStringList _projectAsked;
void _ProjectAnswer(CMessageBox* box) {
  _projectAsked << box->windowTitle().trimmed();
  if (QPushButton* b = box->buttonBox->button(_projectAnswer)) box->OnButtonClicked(b);
}

QString _projectDialogAnswer;
QString _OpenDialog(const QString&, const QString&) { return _projectDialogAnswer; }

class Files : public ::testing::Test {
 protected:
  static void _CloseDocuments() {
    CSourceWindow* source = qobject_cast<CSourceWindow*>(handlers::Window()->sourceWindow);
    for (const QString& path : _Documents()) source->Close(path);
  }
  void SetUp() override {
    _CloseDocuments();
    _projectAsked.clear();
    CMessageBox::ExecHook = _ProjectAnswer;
    GUI_OpenFileNameHook = _OpenDialog;
  }
  void TearDown() override {
    _CloseDocuments();
    CMessageBox::ExecHook = nullptr;
    GUI_OpenFileNameHook = nullptr;
    STATE_Session()->binaryLoadAddress = -1;
    // No program is left behind for the tests that follow.
    handlers::Window()->OpenProgramFile(QString());
  }
};

TEST_F(Files, OpenRoutesEachKindOfFile) {
  CMainWindow* w = handlers::Window();
  const QString hex = _Copy(handlers::Fixture(_projectFixture, ".hex"), "x.hex");
  const QString text = _Write("x.txt", "hello\n");
  const QString missing = QDir(handlers::TempDir()).filePath("files/missing.elf");
  handlers::RunRows(
      {
          {qPrintable("File.Open (\"" + hex + "\")"), {"File.Open (\"" + hex + "\");"}, 0},
          {qPrintable("File.Open (\"" + missing + "\")"), {"File.Open (\"" + missing + "\");", "File not found."}, -1},
      },
      "File.Open");
  EXPECT_EQ(CProject::Instance()->GetProgramFile(), hex);
  EXPECT_GT(IMG_State.segmentCount, 0u);
  // The missing program file is a load diagnostic as well.
  EXPECT_TRUE(CProject::Instance()->GetDiagnosticIds().contains(87));

  if (w->sourceWindow) {
    EXPECT_EQ(handlers::Console("File.Open (\"" + text + "\")").lines, QStringList{"File.Open (\"" + text + "\");"});
    EXPECT_EQ(_Documents(), QStringList{text});
  }

  // A snapshot file runs the snapshot command with the path.
  const QString snap = _Write("x.vxsnap", "snapshot");
  const QStringList lines = handlers::Console("File.Open (\"" + snap + "\")").lines;
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_TRUE(lines.first().startsWith("Debug.LoadSnapshot (\"" + snap + "\")")) << lines.join('|').toStdString();
}

TEST_F(Files, AFileWithoutExtensionIsAskedAbout) {
  CMainWindow* w = handlers::Window();
  const QString notes = _Write("notes", "plain words\n");
  const QString line = "File.Open (\"" + notes + "\")";
  // Cancel: no echo, no error, nothing opened.
  _projectAnswer = QDialogButtonBox::Cancel;
  EXPECT_EQ(handlers::Console(line).lines, QStringList());
  EXPECT_EQ(_projectAsked, QStringList{"File type unknown"});
  EXPECT_TRUE(_Documents().isEmpty());
  if (w->sourceWindow) {
    _projectAnswer = QDialogButtonBox::Yes;
    EXPECT_EQ(handlers::Console(line).lines, QStringList{line + ";"});
    EXPECT_EQ(_Documents(), QStringList{notes});
  }
  // Binary: no data file of a known kind, so nothing is loaded, and the
  // command says so.
  _projectAnswer = QDialogButtonBox::No;
  EXPECT_EQ(handlers::Console(line).lines,
            QStringList({line + ";", notes + QStringLiteral(" is not opened: it holds no data that can be loaded")}));
  EXPECT_EQ(CProject::Instance()->GetProgramFile(), notes);
}

TEST_F(Files, OpenWithoutArgumentAsksForTheFile) {
  ASSERT_NE(handlers::Window(), nullptr);  // the open dialog is the main window's
  const QString hex = _Copy(handlers::Fixture(_projectFixture, ".hex"), "dialog.hex");
  _projectDialogAnswer = QString();
  EXPECT_EQ(handlers::Console("File.Open ()").lines, QStringList());  // cancelled
  _projectDialogAnswer = hex;
  EXPECT_EQ(handlers::Console("File.Open ()").lines, QStringList{"File.Open (\"" + hex + "\");"});
  EXPECT_EQ(STATE_Session()->defaultOpenDir, QFileInfo(hex).absolutePath());
  EXPECT_EQ(CProject::Instance()->GetProgramFile(), hex);
}

TEST_F(Files, LoadTakesTheAddressOfARawBinary) {
  const QString bin = _Copy(handlers::Fixture(_projectFixture, ".bin"), "x.bin");
  const QString elf = _Copy(handlers::Fixture(_projectFixture, ".elf"), "x.elf");
  const QString q = "\"" + bin + "\"";
  handlers::RunRows(
      {
          {qPrintable("File.Load (" + q + ")"), {"File.Load (" + q + ");", "Invalid Address Parameter"}, -1},
          {qPrintable("File.Load (" + q + ", 0xFFFFFFFFFFFFFFFF)"),
           {"File.Load (" + q + ", 0xFFFFFFFFFFFFFFFF);", "Invalid Address Parameter"}, -1},
          {qPrintable("File.Load (" + q + ", 0x20000000)"), {"File.Load (" + q + ");"}, 0},
      },
      "File.Load");
  EXPECT_EQ(CProject::Instance()->GetProgramFile(), bin);
  ASSERT_EQ(IMG_State.segmentCount, 1u);
  EXPECT_EQ(IMG_State.segments[0].address, 0x20000000u);
  EXPECT_EQ(IMG_State.low, 0x20000000u);
  // An ELF file keeps its own addresses.
  EXPECT_EQ(handlers::Console("File.Load (\"" + elf + "\", 0x20000000)").lines,
            QStringList{"File.Load (\"" + elf + "\");"});
  EXPECT_TRUE(ProgramInfoReady);
  EXPECT_EQ(STATE_Session()->binaryLoadAddress, -1);
}

// A program file the console opens is announced by the session state
// below the windows; the main window passes it on to the windows, once.
TEST_F(Files, OpenedProgramIsAnnouncedByTheSessionStateThroughTheMainWindow) {
  const QString hex = _Copy(handlers::Fixture(_projectFixture, ".hex"), "announced.hex");
  QSignalSpy state(STATE_Session(), &CSessionState::ProgramFileOpened);
  QSignalSpy window(handlers::Window(), &CMainWindow::ProgramFileOpened);
  EXPECT_EQ(handlers::Console("File.Open (\"" + hex + "\")").lines, QStringList{"File.Open (\"" + hex + "\");"});
  ASSERT_EQ(state.count(), 1);
  ASSERT_EQ(window.count(), 1);
  EXPECT_EQ(window.at(0).at(0).toString(), hex);
  EXPECT_EQ(CProject::Instance()->GetProgramFile(), hex);
}

// A raw binary opened by File.Open asks for its load address: the prompt
// shows the file's size; an accepted address places the file there, a
// cancelled prompt or a text that is no address opens nothing.
// Answers the memory load dialog: the start typed, then OK clicked (which
// does nothing while the start is no number), Cancel, or Escape.
QString _typedAddress;
int _promptAnswer = 1;  // 1 OK, 0 Cancel, 2 Escape
QString _promptFile, _promptSize;
int _AnswerAddress(CMemRangeDialog* dialog) {
  _promptFile = dialog->pEditBoxGenVal->text();
  _promptSize = dialog->pEditBoxSize->text();
  dialog->pEditBoxAddr->setText(_typedAddress);
  emit dialog->pEditBoxAddr->textEdited(_typedAddress);
  if (_promptAnswer == 1) dialog->buttonBox->button(QDialogButtonBox::Ok)->click();
  else if (_promptAnswer == 0) dialog->buttonBox->button(QDialogButtonBox::Cancel)->click();
  else dialog->SetResult(2);
  return dialog->GetResult();
}

TEST_F(Files, OpenBinaryAsksForTheLoadAddress) {
  const QString bin = _Copy(handlers::Fixture(_projectFixture, ".bin"), "asked.bin");
  const QString line = "File.Open (\"" + bin + "\")";
  CMemRangeDialog::ExecHook = _AnswerAddress;
  const struct {
    const char* typed;
    int answer;
    bool opened;
    U64 address;
  } rows[] = {{"20000000", 1, true, 0x20000000}, {"20000100", 1, true, 0x20000100},
              {"20000000", 0, false, 0},         {"20000000", 2, false, 0},
              {"zz", 1, false, 0}};
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.typed) + " " + std::to_string(r.answer));
    // A fresh open: no address known from an earlier one.
    handlers::Window()->OpenProgramFile(QString());
    STATE_Session()->binaryLoadAddress = -1;
    _typedAddress = r.typed;
    _promptAnswer = r.answer;
    _promptFile.clear();
    handlers::Console(line);
    EXPECT_EQ(_promptFile, bin);
    EXPECT_EQ(_promptSize, QString::number(QFileInfo(bin).size(), 16));
    EXPECT_EQ(CProject::Instance()->GetProgramFile() == bin, r.opened);
    if (r.opened) {
      ASSERT_GE(IMG_State.segmentCount, 1u);
      EXPECT_EQ(IMG_State.segments[0].address, r.address);
    }
  }
  CMemRangeDialog::ExecHook = nullptr;
}

TEST_F(Files, OpenRecentProgram) {
  ASSERT_NE(handlers::Window(), nullptr);
  const QString hex = _Copy(handlers::Fixture(_projectFixture, ".hex"), "recent.hex");
  ASSERT_EQ(handlers::Console("File.Open (\"" + hex + "\")").result, 0);
  ASSERT_FALSE(STATE_Session()->recentPrograms.isEmpty());
  EXPECT_EQ(STATE_Session()->recentPrograms.first(), hex);
  const QString beyond = QString("File.OpenRecent (%1)").arg(STATE_Session()->recentPrograms.size());
  EXPECT_EQ(handlers::Console(beyond).lines, QStringList{beyond + ";"});
  EXPECT_EQ(handlers::Console(beyond).result, 0);
  const QStringList lines = handlers::Console("File.OpenRecent (0)").lines;
  EXPECT_TRUE(lines.contains("File.Open (\"" + hex + "\");")) << lines.join('|').toStdString();
}

TEST_F(Files, DroppedFileOpensByKind) {
  CMainWindow* w = handlers::Window();
  const QString hex = _Copy(handlers::Fixture(_projectFixture, ".hex"), "dropped.hex");
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(hex)});
  QDropEvent drop(QPointF(1, 1), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  w->OnDragDrop(&drop);
  EXPECT_EQ(CProject::Instance()->GetProgramFile(), hex);
}

TEST_F(Files, BigEndianProgramConfiguresTheTarget) {
  const QString elf = _Copy(handlers::Fixture("demo_cm3be_O0_dw5", ".elf"), "be.elf");
  handlers::TakePrinted();
  handlers::Console("File.Open (\"" + elf + "\")");
  const QStringList changes = [] {
    QStringList out;
    for (const handlers::CONFIG_CHANGE& c : handlers::ConfigChanges()) out << QString("%1=%2").arg(c.first).arg(c.second);
    return out;
  }();
  EXPECT_TRUE(changes.contains(QString("%1=1").arg((int)DCP_ENDIAN))) << changes.join(' ').toStdString();
  // Back to a little-endian program: the target follows.
  const QString le = _Copy(handlers::Fixture(_projectFixture, ".elf"), "le.elf");
  handlers::Console("File.Open (\"" + le + "\")");
  bool back = false;
  for (const handlers::CONFIG_CHANGE& c : handlers::ConfigChanges()) back |= c.first == DCP_ENDIAN && c.second == 0;
  EXPECT_TRUE(back);
}

// ---- projects ------------------------------------------------------------------------------------

QByteArray _ProjectText(const QString& program, const char* extra = "") {
  return QByteArray("int afterLoad;\n"
                    "void OnProjectLoad (void) {\n"
                    "  Project.SetDevice (\"VexoSim-CM3\");\n"
                    "  Project.SetHostIF (\"USB\", \"\");\n"
                    "  Project.SetTraceFile (\"\", 0, 0);\n"
                    "  File.Open (\"") +
         program.toUtf8() + "\");\n  File.Open (\"" + program.toUtf8() + ".missing.elf\");\n" + extra +
         "}\n"
         "void AfterProjectLoad (void) { afterLoad = afterLoad + 1; }\n"
         "int AfterLoadCount (void) { return afterLoad; }\n";
}

I64 _AfterLoadCount() {
  I64 r = -1;
  SCR_CallFunction("AfterLoadCount", 0, {}, &r);
  return r;
}

class Projects : public Files {
 protected:
  void SetUp() override {
    Files::SetUp();
    COREHOST_SelectInputs()->Interactive = false;
  }
  void TearDown() override {
    if (GetDevice()->IsConnected()) {
      handlers::Console("Debug.Stop ()");
      handlers::WaitFor([] { return APPVAR_Get(VAR_CONNECTED) == 0 && !GetDevice()->IsConnected(); });
    }
    Files::TearDown();
  }
  // Opens a project through File.Open and waits until the project object
  // has reported it opened.
  void Open(const QString& path) {
    QSignalSpy opened(CProject::Instance(), &CProject::Opened);
    EXPECT_EQ(handlers::Console("File.Open (\"" + path + "\")").lines, QStringList{"File.Open (\"" + path + "\");"});
    ASSERT_TRUE(handlers::WaitFor([&] { return opened.count() >= 1; }));
  }
};

TEST_F(Projects, OpeningRunsOnProjectLoadAfterResettingState) {
  CMainWindow* w = handlers::Window();
  const QString elf = _Copy(handlers::Fixture(_projectFixture, ".elf"), "proj.elf");
  const QString svd = elf + ".missing.svd";
  const QString project =
      _Write("demo.vxdebug", _ProjectText(elf, qPrintable("  Project.AddSvdFile (\"" + svd + "\");\n")));
  ELFAPI_ConfigFlags = 5;
  QSignalSpy programs(w, &CMainWindow::ProgramFileOpened);
  Open(project);
  EXPECT_EQ(SCR_GetProjectFilePath(), project);
  EXPECT_EQ(CProject::Instance()->GetProgramFile(), elf);
  EXPECT_TRUE(ProgramInfoReady);
  EXPECT_EQ(ELFAPI_ConfigFlags, 0u);
  EXPECT_EQ(APPVAR_Get(VAR_TRACE_FILE_ENABLED), 1);
  EXPECT_EQ(APPVAR_Get(VAR_TRACE_OVERRIDE_TIMINGS), 0);
  EXPECT_EQ(STATE_Session()->recentProjects.value(0), project);
  EXPECT_EQ(_AfterLoadCount(), 1);
  // The program file opened inside OnProjectLoad is announced once, after it.
  ASSERT_GE(programs.count(), 1);
  EXPECT_EQ(programs.last().at(0).toString(), elf);
  int announcedElf = 0;
  for (const QList<QVariant>& args : programs) announcedElf += args.at(0).toString() == elf;
  EXPECT_EQ(announcedElf, 1);
  // The missing second file is a diagnostic, not a File.Open error.
  EXPECT_TRUE(CProject::Instance()->GetDiagnosticIds().contains(87));
  // So is the missing register description file, by its name.
  QList<int> ids;
  QStringList texts;
  CProject::Instance()->CollectLoadDiagnostics(ids, texts);
  QStringList shown;
  for (int i = 0; i < ids.size(); i++) shown << CProject::FormatDiagnostic(ids[i], texts[i]);
  EXPECT_TRUE(shown.contains("File not found: " + svd + ".")) << shown.join(" | ").toStdString();
  // Clearing the device's settings: the project's own device stays.
  EXPECT_EQ(QString::fromUtf8(GetDevice()->GetConfig().DeviceName), QString("VexoSim-CM3"));
}

// A shown list window fills once per project load, for the program, though
// the load adds the core's register description (every window's Init)
// before it tells the windows of the program.
TEST_F(Projects, AShownListWindowFillsOncePerLoad) {
  CMainWindow* w = handlers::Window();
  ASSERT_FALSE(w->registerWindows.isEmpty());
  CFunctionsWindow* functions = CFunctionsWindow::Instance();
  w->ShowDebugWindow(functions, false);
  ASSERT_TRUE(handlers::WaitFor([&] { return functions->IsVisible(); }));
  const QString elf = _Copy(handlers::Fixture(_projectFixture, ".elf"), "once.elf");
  const QString project = _Write("once.vxdebug", _ProjectText(elf));
  CProject::Instance()->ClearSvdFiles();
  // The window tells each fill on the debug channel; the load's first one,
  // before the project's script runs, empties it.
  static int fills = 0;
  fills = 0;
  const QtMessageHandler before = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
    if (text.startsWith(QLatin1String("Function window initialized")) &&
        CFunctionsWindow::Existing()->GetModel()->rowCount() > 0)
      fills++;
  });
  Open(project);
  qInstallMessageHandler(before);
  EXPECT_FALSE(CProject::Instance()->GetSvdFiles().isEmpty()) << "the core's register description was added";
  EXPECT_EQ(fills, 1);
  EXPECT_GT(functions->GetModel()->rowCount(), 10);
}

TEST_F(Projects, ScriptWithoutOnProjectLoadIsReportedOnFileOpen) {
  const QString project = _Write("broken.vxdebug", "void Other (void) { }\n");
  Open(project);
  EXPECT_TRUE(CMD_GetError(CMD_FILE_OPEN).contains("Script interpretation failure: Required user function missing")) <<
      CMD_GetError(CMD_FILE_OPEN).toStdString();
  CMD_ClearInvocation(CMD_FILE_OPEN);
}

TEST_F(Projects, OpeningWhileConnectedAsksToCloseTheSession) {
  const QString elf = _Copy(handlers::Fixture(_projectFixture, ".elf"), "conn.elf");
  const QString first = _Write("first.vxdebug", _ProjectText(elf));
  const QString second = _Write("second.vxdebug", _ProjectText(elf));
  Open(first);
  CORE_PLUGIN_CONFIG c;
  memset(&c, 0, sizeof c);
  ASSERT_EQ(COREHOST_SelectPlugin(CORE_ID_CORTEX_M3, &c), 0);
  handlers::Console("Debug.SetConnectMode (1)");
  ASSERT_EQ(handlers::Console("Exec.Connect ()").result, 0);
  ASSERT_TRUE(handlers::WaitFor([] { return GetDevice()->IsConnected(); }));
  _projectAnswer = QDialogButtonBox::No;
  _projectAsked.clear();
  handlers::Console("File.Open (\"" + second + "\")");
  handlers::WaitFor([] { return false; }, 200);  // kept: No must NOT stop the session nor open the project
  EXPECT_EQ(_projectAsked, QStringList{"Stop Debugging"});
  EXPECT_TRUE(GetDevice()->IsConnected());
  EXPECT_EQ(SCR_GetProjectFilePath(), first);
  _projectAnswer = QDialogButtonBox::Yes;
  QSignalSpy opened(CProject::Instance(), &CProject::Opened);
  handlers::Console("File.Open (\"" + second + "\")");
  ASSERT_TRUE(handlers::WaitFor([&] { return opened.count() >= 1; }));
  EXPECT_FALSE(GetDevice()->IsConnected());
  EXPECT_EQ(SCR_GetProjectFilePath(), second);
  handlers::Console("Debug.SetConnectMode (0)");
}

TEST_F(Projects, CreatedFromTheCommandLine) {
  const CMDLINE_OPTIONS saved = APP_CmdLineOptions;
  APP_CmdLineOptions.device = "VexoSim-CM3";
  APP_CmdLineOptions.hostInterface = "USB";
  APP_CmdLineOptions.targetInterface = "SWD";
  APP_CmdLineOptions.projectFile = QDir(handlers::TempDir()).filePath("files/cmdline.vxdebug");
  EXPECT_TRUE(handlers::Window()->CreateProjectFromCmdLine());
  EXPECT_EQ(SCR_GetProjectFilePath(), APP_CmdLineOptions.projectFile);
  EXPECT_TRUE(CProject::Instance()->IsCreatedFromCmdLine());
  EXPECT_TRUE(QString::fromUtf8(SCR_GetScriptText()).contains("VexoSim-CM3"));
  handlers::ConfigChanges();
  EXPECT_EQ(QString::fromUtf8(GetDevice()->GetConfig().DeviceName), QString("VexoSim-CM3"));
  // Without a host interface nothing is created.
  APP_CmdLineOptions.hostInterface.clear();
  APP_CmdLineOptions.projectFile = QDir(handlers::TempDir()).filePath("files/other.vxdebug");
  EXPECT_FALSE(handlers::Window()->CreateProjectFromCmdLine());
  EXPECT_NE(SCR_GetProjectFilePath(), APP_CmdLineOptions.projectFile);
  APP_CmdLineOptions = saved;
  CProject::Instance()->SetCreatedFromCmdLine(false);
  CProject::Instance()->SetModified(false);
}

// A project named on the command line with settings options: its settings
// lines are replaced in the file, then it opens with the new ones.
TEST_F(Projects, UpdatedFromTheCommandLine) {
  const CMDLINE_OPTIONS saved = APP_CmdLineOptions;
  const QString elf = _Copy(handlers::Fixture(_projectFixture, ".elf"), "update.elf");
  QByteArray text = _ProjectText(elf);
  text.replace("VexoSim-CM3", "VexoSim-CM0");
  const QString project = _Write("update.vxdebug", text);
  APP_CmdLineOptions = CMDLINE_OPTIONS();
  APP_CmdLineOptions.device = "VexoSim-CM3";
  APP_CmdLineOptions.interfaceSpeed = "2000";
  APP_CmdLineOptions.projectFile = project;
  QSignalSpy opened(CProject::Instance(), &CProject::Opened);
  EXPECT_TRUE(handlers::Window()->UpdateProjectFromCmdLine());
  ASSERT_TRUE(handlers::WaitFor([&] { return opened.count() >= 1; }));
  QFile f(project);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QString written = QString::fromUtf8(f.readAll());
  EXPECT_TRUE(written.contains("Project.SetDevice (\"VexoSim-CM3\")")) << written.toStdString();
  EXPECT_FALSE(written.contains("VexoSim-CM0")) << written.toStdString();
  EXPECT_TRUE(written.contains("Project.SetTIFSpeed (\"2000\")")) << written.toStdString();
  EXPECT_TRUE(written.contains("void AfterProjectLoad")) << "the rest of the script stays";
  EXPECT_EQ(SCR_GetProjectFilePath(), project);
  EXPECT_EQ(_AfterLoadCount(), 1);
  handlers::ConfigChanges();
  EXPECT_EQ(QString::fromUtf8(GetDevice()->GetConfig().DeviceName), QString("VexoSim-CM3"));
  EXPECT_EQ(GetDevice()->GetConfig().TIFSpeed, 2000000u);
  APP_CmdLineOptions = saved;
}

// A project whose OnProjectLoad never returns: after a few seconds the
// interpreter asks through the program's message box whether to stop it;
// stopping fails the open with the script's line, and the window goes on.
TEST_F(Projects, EndlessOnProjectLoadAsksWhetherToStop) {
  const QString project = _Write("endless.vxdebug",
                                 "void OnProjectLoad (void) {\n"
                                 "  int i;\n"
                                 "  while (1) {\n"
                                 "    i = i + 1;\n"
                                 "  }\n"
                                 "}\n");
  _projectAnswer = QDialogButtonBox::Yes;
  TEST_LogCapture log;
  QSignalSpy opened(CProject::Instance(), &CProject::Opened);
  handlers::Console("File.Open (\"" + project + "\")");
  ASSERT_TRUE(handlers::WaitFor([&] { return opened.count() >= 1; }, 60000)) << "the loop was never stopped";
  EXPECT_EQ(_projectAsked, QStringList{"Script Running"});
  EXPECT_NE(log.Text().find("Script interpretation failure: script function OnProjectLoad stopped by the user at line 4"),
            std::string::npos)
      << log.Text();
  EXPECT_EQ(handlers::Console("Util.Log (\"after\")").result, 0);
}

// A project whose OnProjectLoad opens a project (itself, here) would nest a
// new load inside the running one at every open: the open is refused with a
// message naming both files, and the load runs to its end once. A reload
// asked for outside a script while the load runs (the diagnostics' Reload
// Project) is not lost: it runs after the load.
TEST_F(Projects, OpenWhileLoadingIsRefusedOrRunsAfter) {
  const QString project = QDir(handlers::TempDir()).filePath("files/self.vxdebug");
  _Write("self.vxdebug", "void OnProjectLoad (void) {\n"
                         "  File.Open (\"" + project.toUtf8() + "\");\n"
                         "}\n");
  TEST_LogCapture log;
  QSignalSpy opened(CProject::Instance(), &CProject::Opened);
  handlers::Console("File.Open (\"" + project + "\")");
  ASSERT_TRUE(handlers::WaitFor([&] { return opened.count() >= 1; }));
  const std::string name = QDir::toNativeSeparators(project).toStdString();
  EXPECT_NE(log.Text().find("The project file " + name + " is not opened: the project " + name + " is still loading"),
            std::string::npos)
      << log.Text();
  // Nothing was put off for a later load.
  EXPECT_EQ(CProject::Instance()->PendingOpenCount(), 0);
  EXPECT_FALSE(CProject::Instance()->IsLoading());
  EXPECT_EQ(handlers::Console("Util.Log (\"after\")").result, 0);

  // Asked for from outside a script while the load runs: held until it ends.
  const QMetaObject::Connection reload = QObject::connect(
      CProject::Instance(), &CProject::Opened, CProject::Instance(),
      [&] { CMD_Execute(CMD_FILE_OPEN, {project}); }, Qt::SingleShotConnection);
  handlers::Console("File.Open (\"" + project + "\")");
  ASSERT_TRUE(handlers::WaitFor([&] { return opened.count() >= 3; })) << "the reload asked for during the load never ran";
  QObject::disconnect(reload);
}

// The main window's repaint requests that reach it, each noted with the
// phase of the open it came in (0 before, 1 from the File.Open until the
// project reported its load over, 2 after) and when.
class LoadPaints : public QObject {
 public:
  struct PAINT {
    int phase;
    qint64 ms;
  };
  explicit LoadPaints(QWidget* window) : m_window(window) {
    m_clock.start();
    window->installEventFilter(this);
    connect(CProject::Instance(), &CProject::Opened, this, [this] {
      if (phase == 1) phase = 2;
    });
  }
  ~LoadPaints() override {
    if (m_window) m_window->removeEventFilter(this);
  }
  int phase = 0;
  QVector<PAINT> paints;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::UpdateRequest) paints.append({phase, m_clock.elapsed()});
    return false;
  }

 private:
  QPointer<QWidget> m_window;
  QElapsedTimer m_clock;
};

// A project's open paints the main window once its load is over: the
// windows emptied with the old project and half filled on the way are not
// painted, but for the program's read. A load that lasts still paints, at
// most once per 100 ms.
TEST_F(Projects, AnOpenPaintsTheWindowOnceTheLoadIsOverOrAsItLasts) {
  CMainWindow* w = handlers::Window();
  const QString elf = _Copy(handlers::Fixture(_projectFixture, ".elf"), "painted.elf");
  struct Case {
    const char* name;
    QByteArray body;
    int fewestDuring, mostDuring;
  };
  const Case cases[] = {
      {"a load that opens its program",
       "  Project.SetDevice (\"VexoSim-CM3\");\n  File.Open (\"" + elf.toUtf8() + "\");\n", 0, 1},
      {"a load that waits", "  Util.Log (\"waiting\");\n  Util.Sleep (450);\n  Util.Log (\"waited\");\n", 1, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString project = _Write("painted.vxdebug", "void OnProjectLoad (void) {\n" + c.body + "}\n");
    // Whatever the set-up left to paint is painted first.
    {
      LoadPaints idle(w);
      w->update();
      ASSERT_TRUE(handlers::WaitFor([&] { return !idle.paints.isEmpty(); }));
    }
    LoadPaints log(w);
    log.phase = 1;
    Open(project);
    ASSERT_EQ(log.phase, 2);
    ASSERT_TRUE(handlers::WaitFor([&] { return !log.paints.isEmpty() && log.paints.last().phase == 2; }))
        << "the window was not painted after the load";
    QVector<qint64> during;
    for (const LoadPaints::PAINT& p : log.paints)
      if (p.phase == 1) during.append(p.ms);
    EXPECT_GE(during.size(), c.fewestDuring);
    EXPECT_LE(during.size(), c.mostDuring);
    for (int i = 1; i < during.size(); i++) EXPECT_GE(during[i] - during[i - 1], 95) << "paint " << i;
  }
}

}  // namespace
