// What the session state keeps of the device's reports and of the files
// the user opened, with no window made: the reports reach the state through
// the device's event channel, the files through the program and project
// opens themselves.
#include <gtest/gtest.h>

#include <QStringList>

#include "common/services_guard.h"
#include "device/devevt.h"
#include "device/device.h"
#include "device/probelib.h"
#include "project/prjservices.h"
#include "project/project.h"
#include "state/plugincmds.h"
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
  ASSERT_EQ(PROBELIB_LoadOptional(), 0);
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
  const PROJECT_SERVICES* projectBefore = PROJECT_GetServices();
  PROJECT_SERVICES project = projectBefore ? *projectBefore : PROJECT_SERVICES{};
  project.defaultCpuSvdFilePath = _DefaultSvd;
  PROJECT_SetServices(&project);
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
  PROJECT_SetServices(projectBefore);
  session->Reset();
  reset();
  PROBELIB_ResetForTest(nullptr);
}

}  // namespace
