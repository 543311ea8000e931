// What the session state keeps of the device's reports and of the files
// the user opened, with no window made: the reports reach the state through
// the device's event channel, the files through the program and project
// opens themselves.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QStringList>
#include <QTemporaryDir>

#include "common/services_guard.h"
#include "device/devevt.h"
#include "device/device.h"
#include "device/probelib.h"
#include "project/prjservices.h"
#include "project/project.h"
#include "script/scrhost.h"
#include "state/plugincmds.h"
#include "state/programcmds.h"
#include "state/projectcmds.h"
#include "state/recentfiles.h"
#include "state/sessionstate.h"

namespace {

// Every event waiting in the channel handed to the listeners.
void _DrainEvents() {
  for (;;) {
    DEVEVT_EVENT e;
    DEVEVT_PopEvent(&e);
    if (!e.code) return;
    DEVEVT_DispatchEvent(&e);
  }
}

void _DeliverJob(int type, int state, U64 param0) {
  DEVICE_JOB job = {};
  job.JobType = type;
  job.State = state;
  job.Param0 = param0;
  DEVEVT_DeliverJob(&job);
}

// The device's resume modes: a plain continue, a run to an address.
enum { _RESUME_NORMAL = 0, _RESUME_RUN_TO = 1 };

TEST(SessionReports, LastResumeModeFollowsTheResumesTheDeviceReports) {
  struct Case {
    const char* name;
    int type;
    int state;
    U64 mode;
    I32 expected;
  };
  const Case cases[] = {
      {"a run to an address", JT_CONTINUE, JOB_STATE_DONE, _RESUME_RUN_TO, _RESUME_RUN_TO},
      {"a step leaves it", JT_STEP_INST, JOB_STATE_DONE, 0, _RESUME_RUN_TO},
      {"a refused resume leaves it", JT_CONTINUE, JOB_STATE_FAILED, _RESUME_NORMAL, _RESUME_RUN_TO},
      {"a plain continue", JT_CONTINUE, JOB_STATE_DONE, _RESUME_NORMAL, _RESUME_NORMAL},
  };
  CSessionState* session = STATE_Session();
  session->Reset();
  for (const Case& c : cases) {
    _DeliverJob(c.type, c.state, c.mode);
    EXPECT_EQ(session->lastResumeMode, c.expected) << c.name;
  }
  session->Reset();
}

// The fake probe library's devices, and the calls the selection makes.
enum : U32 { _CORE_A = 0x0E0100FF, _CORE_B = 0x030000FF };
QList<U32> _pluginCores;
void _InitCorePlugin(U32 core) { _pluginCores.append(core); }
QString _DefaultSvd(U32 core) { return QStringLiteral("/cores/%1.svd").arg(core, 8, 16, QLatin1Char('0')); }

TEST(SessionReports, SelectedDeviceMovesTheCoreAndItsDefaultRegisterFile) {
  PROBELIB_ResetForTest(ZELTA_FAKE_VEXO_DIR "/full");
  ASSERT_GE(PROBELIB_LoadOptional(), 0);
  const auto reset = reinterpret_cast<void (*)()>(PROBELIB_GetProc("FAKEVEXO_Reset"));
  const auto setDevice =
      reinterpret_cast<void (*)(int, const char*, unsigned, unsigned, unsigned)>(PROBELIB_GetProc("FAKEVEXO_SetDevice"));
  ASSERT_TRUE(reset && setDevice);
  reset();
  setDevice(0, "Chip A", _CORE_A, 0x20000000, 1);
  setDevice(1, "Chip B", _CORE_B, 0x20000000, 1);

  PLUGINCMD_SERVICES plugins = {};
  plugins.initCorePlugin = _InitCorePlugin;
  TEST_ServicesGuard<PLUGINCMD_SERVICES> pluginGuard(PLUGINCMD_SetServices, PLUGINCMD_GetServices, plugins);
  TEST_ServicesGuard<PROJECT_SERVICES> projectGuard(PROJECT_SetServices, PROJECT_GetServices);
  projectGuard->defaultCpuSvdFilePath = _DefaultSvd;
  projectGuard.Reinstall();
  CProject::Instance()->ClearSvdFiles();
  CProject::Instance()->AddSvdFile(QStringLiteral("/mine/board.svd"));
  CProject::Instance()->AddSvdFile(_DefaultSvd(0));

  CSessionState* session = STATE_Session();
  session->Reset();
  _pluginCores.clear();
  struct Case {
    const char* name;
    I64 index;
    U32 core;
  };
  const Case cases[] = {{"first device", 0, _CORE_A}, {"another device", 1, _CORE_B}, {"the first again", 0, _CORE_A}};
  for (const Case& c : cases) {
    ASSERT_EQ(GetDevice()->SetConfigParam(DCP_DEVICE_INDEX, c.index), 0) << c.name;
    _DrainEvents();
    EXPECT_EQ(session->currentCoreId, c.core) << c.name;
    EXPECT_EQ(_pluginCores.value(_pluginCores.size() - 1), c.core) << c.name << ": the core support follows";
    // The previous core's default file is replaced in place; the user's stays.
    EXPECT_EQ(CProject::Instance()->GetSvdFiles(), QStringList({QStringLiteral("/mine/board.svd"), _DefaultSvd(c.core)}))
        << c.name;
  }
  EXPECT_EQ(_pluginCores.size(), 3);

  CProject::Instance()->ClearSvdFiles();
  session->Reset();
  reset();
  PROBELIB_ResetForTest(nullptr);
}

QString _Write(const QTemporaryDir& dir, const QString& name, const QByteArray& text) {
  const QString path = dir.filePath(name);
  QFile file(path);
  if (file.open(QIODevice::WriteOnly)) file.write(text);
  return path;
}

// One Intel HEX record of four bytes, then the end record.
const char _hex[] = ":0400000001020304F2\n:00000001FF\n";

TEST(SessionFiles, RecentProgramsFollowTheProgramsOpened) {
  QTemporaryDir dir;
  QStringList paths;
  for (int i = 0; i < STATE_RECENT_MAX + 2; i++) paths << _Write(dir, QStringLiteral("p%1.hex").arg(i), _hex);
  CSessionState* session = STATE_Session();
  session->Reset();
  QSignalSpy changed(session, &CSessionState::RecentProgramsChanged);
  for (const QString& p : paths) STATE_OpenProgramFile(p);
  EXPECT_EQ(changed.count(), paths.size());
  struct Case {
    const char* name;
    QString open;      // opened next; empty: none
    QStringList head;  // the list's first entries then
  };
  const Case cases[] = {
      {"most recent first", QString(), {paths[11], paths[10], paths[9]}},
      {"opened again: to the front, not twice", paths[5], {paths[5], paths[11], paths[10]}},
      {"dropped beyond the tenth, back at the front", paths[0], {paths[0], paths[5], paths[11]}},
  };
  for (const Case& c : cases) {
    if (!c.open.isEmpty()) STATE_OpenProgramFile(c.open);
    EXPECT_EQ(session->recentPrograms.size(), STATE_RECENT_MAX) << c.name;
    EXPECT_EQ(session->recentPrograms.mid(0, c.head.size()), c.head) << c.name;
    EXPECT_EQ(session->recentPrograms.count(c.head.first()), 1) << c.name;
  }
  // A list read back keeps the program files that still exist.
  const QString text = _Write(dir, QStringLiteral("notes.txt"), "notes");
  STATE_SetRecentPrograms({paths[3], dir.filePath(QStringLiteral("gone.hex")), text, paths[3], paths[4]});
  EXPECT_EQ(session->recentPrograms, QStringList({paths[3], paths[4]}));
  STATE_OpenProgramFile(QString());
  session->Reset();
}

TEST(SessionFiles, RecentProjectsFollowTheProjectsOpened) {
  int argc = 1;
  char name[] = "state_tests";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  const QString first = _Write(dir, QStringLiteral("first.vxdebug"), "void OnProjectLoad (void) {\n}\n");
  const QString second = _Write(dir, QStringLiteral("second.vxdebug"), "void OnProjectLoad (void) {\n}\n");
  CSessionState* session = STATE_Session();
  session->Reset();
  CProject* project = CProject::Instance();
  for (const QString& path : {first, second, first}) {
    QSignalSpy opened(project, &CProject::Opened);
    STATE_OpenProject(path);
    ASSERT_TRUE(opened.wait(10000)) << path.toStdString();
    EXPECT_EQ(session->recentProjects.value(0), path);
  }
  EXPECT_EQ(session->recentProjects, QStringList({first, second}));
  // Saved under another name: the entry takes the name where it stands.
  const QString renamed = dir.filePath(QStringLiteral("renamed.vxdebug"));
  STATE_RenameRecentProject(second, renamed);
  EXPECT_EQ(session->recentProjects, QStringList({first, renamed}));
  project->Close();
  SCR_SetProjectFilePath(QString());
  SCR_SetClosing(false);
  session->Reset();
}

TEST(SessionFiles, OpenDialogsStartInTheProjectFolderUntilAFileIsPickedElsewhere) {
  CSessionState* session = STATE_Session();
  session->Reset();
  session->defaultOpenDir = QStringLiteral("/remembered");
  struct Case {
    const char* name;
    QString project;  // the open project
    QString picked;   // a file picked before the question; empty: none
    QString dir;
  };
  const Case cases[] = {
      {"no project", QString(), QString(), QStringLiteral("/remembered")},
      {"a project open", QStringLiteral("/work/a/a.vxdebug"), QString(), QStringLiteral("/work/a")},
      {"a file picked under it", QStringLiteral("/work/a/a.vxdebug"), QStringLiteral("/data/x.elf"),
       QStringLiteral("/data")},
      {"another project", QStringLiteral("/work/b/b.vxdebug"), QString(), QStringLiteral("/work/b")},
  };
  for (const Case& c : cases) {
    SCR_SetProjectFilePath(c.project);
    if (!c.picked.isEmpty()) STATE_NoteOpenDialogPick(c.picked);
    EXPECT_EQ(STATE_OpenDialogDir(), c.dir) << c.name;
  }
  SCR_SetProjectFilePath(QString());
  session->Reset();
}

}  // namespace
