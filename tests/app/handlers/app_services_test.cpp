// The application's own service tables under the command handlers: the
// project reaching every debug window and the save dialog, the settings
// warning box, and snapshot registers by the core plug-in's names. Nothing
// here installs a fake of those tables; the dialogs are answered through
// the widgets' hooks.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "common/services_guard.h"
#include "common/firmware.h"
#include "core/core_plugin_api.h"
#include "core/corehost.h"
#include "device/device.h"
#include "device/devsnap.h"
#include "expr/datamgr.h"
#include "foundation/app/appenv.h"
#include "foundation/app/cmdids.h"
#include "handlers_env.h"
#include "handlers_target.h"
#include "project/prjservices.h"
#include "project/project.h"
#include "script/scrhost.h"
#include "ui/framework/window.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/widgets/helpers.h"
#include "ui/widgets/messagebox.h"
#include "ui/windows/code/sourcewindow.h"

namespace {

// A debug window that records the project's calls, in the order they come.
QStringList _calls;
class RecordingWindow : public CWindow {
 public:
  explicit RecordingWindow(const QString& name) : CWindow(nullptr, name) {}
  void Init() override { _calls << GetName() + QStringLiteral(".Init"); }
  void Clear() override { _calls << GetName() + QStringLiteral(".Clear"); }
};

class AppServices : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = handlers::TempDir() + QStringLiteral("/appsvc");
    QDir().mkpath(dir);
    _calls.clear();
    CMainWindow* main = handlers::Window();
    first = new RecordingWindow(QStringLiteral("First"));
    second = new RecordingWindow(QStringLiteral("Second"));
    main->windows << first << second;
  }
  void TearDown() override {
    CMainWindow* main = handlers::Window();
    main->windows.removeAll(first);
    main->windows.removeAll(second);
    delete first;
    delete second;
    GUI_SaveFileNameHook = nullptr;
    CMessageBox::ExecHook = nullptr;
  }
  QString dir;
  RecordingWindow* first = nullptr;
  RecordingWindow* second = nullptr;
};

TEST_F(AppServices, SvdFilesInitAndClearEveryDebugWindowInListOrder) {
  const QString svd = QStringLiteral(ZELTA_BIN_DIR "/Config/CPU/Cortex-M3.svd");
  ASSERT_TRUE(QFile::exists(svd));
  CProject* project = CProject::Instance();
  const handlers::RUN run = handlers::Console(QStringLiteral("Project.AddSvdFile (\"%1\")").arg(svd));
  EXPECT_EQ(run.result, 0) << run.lines.join('|').toStdString();
  EXPECT_EQ(project->GetSvdFiles().value(project->GetSvdFiles().size() - 1), svd);
  EXPECT_EQ(_calls, QStringList({"First.Init", "Second.Init"}));

  // An empty path notifies nobody.
  _calls.clear();
  project->AddSvdFile(QString());
  EXPECT_TRUE(_calls.isEmpty());

  project->ClearSvdFiles();
  EXPECT_TRUE(project->GetSvdFiles().isEmpty());
  EXPECT_EQ(_calls, QStringList({"First.Clear", "Second.Clear"}));
}

// A new project empties the windows of the old one: the real source
// window closes its documents (after the unsaved-changes question).
TEST_F(AppServices, NewProjectClearsTheDebugWindows) {
  const QString doc = dir + QStringLiteral("/notes.c");
  {
    QFile f(doc);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("int notes;\n");
  }
  CSourceWindow* source = CSourceWindow::Instance();
  source->Open(doc);
  ASSERT_TRUE(source->IsOpen(doc));
  const handlers::RUN run = handlers::Console(QStringLiteral("File.NewProject"));
  EXPECT_EQ(run.result, 0) << run.lines.join('|').toStdString();
  EXPECT_FALSE(source->IsOpen(doc));
  EXPECT_TRUE(_calls.contains(QStringLiteral("First.Clear"))) << _calls.join('|').toStdString();
  EXPECT_TRUE(_calls.contains(QStringLiteral("Second.Clear"))) << _calls.join('|').toStdString();
}

// A change of core swaps the previous core's default register description
// for the new core's, in its place; the files the user added stay, and the
// windows are initialised again but never cleared (no breakpoint or open
// document is dropped).
QString _DefaultCpuSvd(U32 core) {
  if (core == CORE_ID_CORTEX_M3) return QStringLiteral("/cpu/Cortex-M3.svd");
  if (core == CORE_ID_CORTEX_M4) return QStringLiteral("/cpu/Cortex-M4.svd");
  return QString();
}
TEST_F(AppServices, ACoreChangeReplacesOnlyTheDefaultCpuDescription) {
  TEST_ServicesGuard<PROJECT_SERVICES> services(PROJECT_SetServices, PROJECT_GetServices);
  services->defaultCpuSvdFilePath = _DefaultCpuSvd;
  const QString doc = dir + QStringLiteral("/core.c");
  {
    QFile f(doc);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("int core;\n");
  }
  CProject* project = CProject::Instance();
  const QStringList saved = project->GetSvdFiles();
  project->ClearSvdFiles();
  for (const char* f : {"/user/board.svd", "/cpu/Cortex-M3.svd", "/user/sensor.svd"})
    project->AddSvdFile(QString::fromLatin1(f));
  CSourceWindow* source = CSourceWindow::Instance();
  source->Open(doc);
  ASSERT_TRUE(source->IsOpen(doc));
  _calls.clear();

  CMainWindow* main = handlers::Window();
  main->UpdateDefaultCpuSvdFile(CORE_ID_CORTEX_M3, CORE_ID_CORTEX_M4);
  EXPECT_EQ(project->GetSvdFiles(), QStringList({"/user/board.svd", "/cpu/Cortex-M4.svd", "/user/sensor.svd"}));
  EXPECT_EQ(_calls, QStringList({"First.Init", "Second.Init"}));
  EXPECT_TRUE(source->IsOpen(doc));
  // A core without a default description: the old default goes, the rest stays.
  _calls.clear();
  main->UpdateDefaultCpuSvdFile(CORE_ID_CORTEX_M4, CORE_ID_RV32);
  EXPECT_EQ(project->GetSvdFiles(), QStringList({"/user/board.svd", "/user/sensor.svd"}));
  EXPECT_EQ(_calls, QStringList({"First.Init", "Second.Init"}));
  // The previous core's default is not in the list, or both cores share one:
  // nothing changes.
  _calls.clear();
  main->UpdateDefaultCpuSvdFile(CORE_ID_CORTEX_M3, CORE_ID_CORTEX_M4);
  main->UpdateDefaultCpuSvdFile(CORE_ID_CORTEX_M3, CORE_ID_CORTEX_M3);
  EXPECT_EQ(project->GetSvdFiles(), QStringList({"/user/board.svd", "/user/sensor.svd"}));
  EXPECT_TRUE(_calls.isEmpty()) << _calls.join('|').toStdString();
  EXPECT_TRUE(source->IsOpen(doc));

  services.Restore();
  project->ClearSvdFiles();
  for (const QString& f : saved) project->AddSvdFile(f);
  source->GetTextEditor()->CloseAllDocuments();
}

// The default description as the application finds it: named by the loaded
// core plug-in, found among the installed CPU files, else beside the
// plug-in library (where this test program's installation puts no CPU
// files); a core the plug-in names none for has none. A core change then
// swaps the real files.
TEST_F(AppServices, TheDefaultCpuDescriptionIsTheCorePluginsFile) {
  handlers::ConnectTarget();
  const PROJECT_SERVICES* s = PROJECT_GetServices();
  ASSERT_TRUE(s && s->defaultCpuSvdFilePath);
  const CORE_PLUGIN_API* api = COREHOST_GetPluginApi();
  ASSERT_TRUE(api && api->GetDefaultSvdFileName) << "the ARM core plug-in is loaded";
  const QString cpu = APP_GetCpuConfigDir();
  const QString pluginDir = QFileInfo(QString::fromUtf8(COREHOST_GetCurrentPath())).path();
  ASSERT_TRUE(QFileInfo(pluginDir + QStringLiteral("/CorePluginARM.so")).exists()) << pluginDir.toStdString();
  const struct {
    U32 core;
    const char* file;
  } rows[] = {{CORE_ID_CORTEX_M3, "Cortex-M3.svd"}, {CORE_ID_CORTEX_M4F, "Cortex-M4F.svd"}, {CORE_ID_RV32, nullptr}};
  for (const auto& row : rows) {
    const QString path = s->defaultCpuSvdFilePath(row.core);
    if (!row.file) {
      EXPECT_TRUE(path.isEmpty()) << path.toStdString();
      continue;
    }
    const QString installed = cpu + QLatin1String(row.file);
    const QString expected = QFileInfo(installed).isFile() ? installed : pluginDir + '/' + QLatin1String(row.file);
    EXPECT_EQ(QDir::cleanPath(path), QDir::cleanPath(expected)) << row.file;
  }

  CProject* project = CProject::Instance();
  const QStringList saved = project->GetSvdFiles();
  project->ClearSvdFiles();
  const QString m3 = s->defaultCpuSvdFilePath(CORE_ID_CORTEX_M3);
  const QString m4f = s->defaultCpuSvdFilePath(CORE_ID_CORTEX_M4F);
  for (const QString& f : {QStringLiteral("/user/board.svd"), m3}) project->AddSvdFile(f);
  _calls.clear();
  handlers::Window()->UpdateDefaultCpuSvdFile(CORE_ID_CORTEX_M3, CORE_ID_CORTEX_M4F);
  EXPECT_EQ(project->GetSvdFiles(), QStringList({"/user/board.svd", m4f}));
  EXPECT_EQ(_calls, QStringList({"First.Init", "Second.Init"}));
  project->ClearSvdFiles();
  for (const QString& f : saved) project->AddSvdFile(f);
}

// File.SaveProjectAs without a path asks the save dialog for one.
QString _dialogAnswer;
QStringList _dialogCalls;
TEST_F(AppServices, SaveProjectAsWithoutAPathAsksTheSaveDialog) {
  CProject::Instance()->Close();
  CProject::Instance()->New(nullptr, QStringList());
  GUI_SaveFileNameHook = [](const QString& caption, const QString& directory) {
    _dialogCalls << caption + QLatin1Char('|') + directory;
    return _dialogAnswer;
  };
  _dialogCalls.clear();
  _dialogAnswer = dir + QStringLiteral("/asked");
  const handlers::RUN saved = handlers::Console(QStringLiteral("File.SaveProjectAs"));
  EXPECT_EQ(saved.result, 1) << saved.lines.join('|').toStdString();
  ASSERT_EQ(_dialogCalls.size(), 1);
  EXPECT_TRUE(_dialogCalls[0].startsWith(QStringLiteral("Save Project As...|"))) << _dialogCalls[0].toStdString();
  EXPECT_TRUE(QFileInfo(dir + QStringLiteral("/asked.vxdebug")).isFile());
  EXPECT_EQ(SCR_GetProjectFilePath(), dir + QStringLiteral("/asked.vxdebug"));

  // The dialog starts at the project's file now; cancelled gives 2.
  _dialogAnswer.clear();
  const handlers::RUN cancelled = handlers::Console(QStringLiteral("File.SaveProjectAs"));
  EXPECT_EQ(cancelled.result, 2);
  ASSERT_EQ(_dialogCalls.size(), 2);
  EXPECT_EQ(_dialogCalls[1], QStringLiteral("Save Project As...|") + dir + QStringLiteral("/asked.vxdebug"));
  EXPECT_EQ(handlers::Script(QStringLiteral("File.SaveProjectAs(\"\")")), 2);
  // A new unnamed project, as the program leaves after a close: later
  // tests save settings into its script.
  CProject::Instance()->Close();
  CProject::Instance()->New(nullptr, QStringList());
}

// A project file that cannot be written (a full disk) says why, and the
// project keeps its file.
TEST_F(AppServices, SaveProjectAsOnAFullDiskSaysWhy) {
  if (!QFileInfo(QStringLiteral("/dev/full")).exists()) GTEST_SKIP() << "no /dev/full";
  CProject::Instance()->Close();
  CProject::Instance()->New(nullptr, QStringList());
  const QString full = dir + QStringLiteral("/full.vxdebug");
  ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), full));
  const QString before = SCR_GetProjectFilePath();
  const handlers::RUN run = handlers::Console(QStringLiteral("File.SaveProjectAs (\"") + full + QStringLiteral("\")"));
  const QString text = run.lines.join('|');
  EXPECT_TRUE(text.contains(QStringLiteral("Could not write the project file: No space left on device")))
      << text.toStdString();
  EXPECT_FALSE(text.contains(QStringLiteral("Invalid file or directory path"))) << text.toStdString();
  EXPECT_EQ(SCR_GetProjectFilePath(), before);
  QFile::remove(full);
  CProject::Instance()->Close();
  CProject::Instance()->New(nullptr, QStringList());
}

// The settings warning is the program's message box, once: a box already
// open takes the place of a second one.
QStringList _boxes;
TEST_F(AppServices, SettingsWarningIsAMessageBox) {
  const PROJECT_SERVICES* s = PROJECT_GetServices();
  ASSERT_NE(s, nullptr);
  ASSERT_NE(s->showWarning, nullptr);
  _boxes.clear();
  CMessageBox::ExecHook = [](CMessageBox* box) {
    _boxes << box->windowTitle() + QLatin1Char('|') + box->labelMessage->text();
    // A second warning while this box is open shows nothing.
    PROJECT_GetServices()->showWarning(QStringLiteral("Project Warning"), QStringLiteral("second"));
    box->OnButtonClicked(box->buttonBox->button(QDialogButtonBox::Ok));
  };
  s->showWarning(QStringLiteral("Project Warning"), QStringLiteral("Project settings could not be saved: disk full"));
  ASSERT_EQ(_boxes.size(), 1);
  EXPECT_TRUE(_boxes[0].contains(QStringLiteral("Project Warning"))) << _boxes[0].toStdString();
  EXPECT_TRUE(_boxes[0].endsWith(QStringLiteral("Project settings could not be saved: disk full")))
      << _boxes[0].toStdString();
}

// A core register named in the project script's OnSnapshotSave is saved
// under the core plug-in's name, read back after a load and written to the
// target again.
TEST_F(AppServices, SnapshotRegistersByTheCorePluginsNames) {
  handlers::ConnectTarget();
  for (int id : {CMD_SNAPSHOT_SAVE_REG, CMD_SNAPSHOT_LOAD_REG, CMD_SNAPSHOT_READ_REG}) CMD_SetEnabled(id, true);
  CDevice* d = GetDevice();
  const U32 r0 = 0;
  const auto setR0 = [&](U64 value) {
    ASSERT_GE(d->ScheduleWriteRegs(1, &r0, &value), 0);
    handlers::DrainWrites();
    CDeviceDataManager::Instance()->InvalidateAll();
  };
  setR0(0x5A5A1234);
  // The project's script comes back afterwards: later tests save settings
  // into it.
  const QString projectScript = QString::fromUtf8(SCR_GetScriptText());
  ASSERT_EQ(SCR_LoadScript("int OnSnapshotSave() {\n  Snapshot.SaveReg(\"R0\");\n  return 0;\n}\n"), 0);
  const QString path = dir + QStringLiteral("/regs.vxsnap");
  const handlers::RUN saved = handlers::Console(QStringLiteral("Debug.SaveSnapshot (\"%1\", 0x60)").arg(path));
  SCR_LoadScript(projectScript);
  ASSERT_EQ(saved.result, 1) << saved.lines.join('|').toStdString();

  setR0(0x77);
  const handlers::RUN loaded = handlers::Console(QStringLiteral("Debug.LoadSnapshot \"%1\"").arg(path));
  ASSERT_EQ(loaded.result, 1) << loaded.lines.join('|').toStdString();
  EXPECT_EQ(handlers::Both(QStringLiteral("Snapshot.ReadReg \"R0\"")).result, 0x5A5A1234);
  const handlers::RUN unknown = handlers::Both(QStringLiteral("Snapshot.ReadReg \"NoSuchRegister\""));
  EXPECT_EQ(unknown.result, -1);
  EXPECT_TRUE(unknown.lines.contains(QStringLiteral("snapshot does not contain data for register NoSuchRegister")))
      << unknown.lines.join('|').toStdString();

  EXPECT_EQ(handlers::Console(QStringLiteral("Snapshot.LoadReg \"R0\"")).result, 0);
  handlers::DrainWrites();
  CDeviceDataManager::Instance()->InvalidateAll();
  U64 value = 0;
  U8 state = 3;
  ASSERT_EQ(d->ReadRegs(1, const_cast<U32*>(&r0), &value, &state), 0);
  EXPECT_EQ(state, 0);
  EXPECT_EQ(value, 0x5A5A1234u);
  DEVSNAP_ClearStore();
}

}  // namespace

// Opening a program analyses its code into the instruction cache, which
// tells the main window (and so every window that follows its signal).
TEST_F(AppServices, AnOpenedProgramsAnalysisReachesTheMainWindow) {
  QSignalSpy updated(handlers::Window(), &CMainWindow::InstCacheUpdated);
  const std::string elf = testcommon::FirmwareFile("demo_cm3_O0_dw5", ".elf");
  handlers::Console(QStringLiteral("File.Open (\"") + QString::fromStdString(elf) + QStringLiteral("\")"));
  EXPECT_TRUE(handlers::WaitFor([&] { return updated.count() >= 1; })) << "no InstCacheUpdated";
}
