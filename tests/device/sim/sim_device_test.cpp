// The device against the simulated probe library: the device database, a
// connection made through the backend, capabilities and a device job.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutexLocker>
#include <QThread>
#include <algorithm>
#include <cstring>

#include "common/log_capture.h"
#include "device/devevt.h"
#include "device/device.h"
#include "device/probeapi.h"
#include "device/probelib.h"

namespace {

struct InfoListener : CDeviceEventListener {
  InfoListener() { DEVEVT_AddListener(this); }
  U64 Core = 0;
  int Done = 0;
  void OnDeviceGetDeviceInfoDone(void*, U32 core) override {
    Core = core;
    Done++;
  }
};

class SimDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TEST_EnsureCoreApp("device_sim_tests");
    APP_GuiThreadId = QThread::currentThreadId();
    DEVEVT_ResetRing();
    PROBELIB_ResetForTest(ZELTA_BIN_DIR);
    ASSERT_EQ(PROBELIB_LoadOptional(), 1);
  }
  void TearDown() override { DEVEVT_ResetRing(); }
};

TEST_F(SimDeviceTest, DeviceDatabase) {
  CDevice dev(false);
  struct Case {
    const char* name;
    U32 core;
    I32 family;
    U64 ram;
  } cases[] = {{"VexoSim-CM3", VEXO_CORE_CORTEX_M3, 3, 0x20000000},
               {"VexoSim-CM4F", VEXO_CORE_CORTEX_M4F, 14, 0x20000000},
               {"VexoSim-RV32", VEXO_CORE_RV32, 19, 0}};
  for (const Case& c : cases) {
    ASSERT_EQ(dev.SetConfigParam(DCP_DEVICE_NAME, c.name), 0) << c.name;
    EXPECT_GE(dev.GetConfig().DeviceIndex, 0) << c.name;
    EXPECT_STREQ(dev.GetConfig().DeviceName, c.name);
    EXPECT_EQ(dev.GetCoreId(), c.core) << c.name;
    EXPECT_EQ(dev.GetCoreFamily(), c.family) << c.name;
    EXPECT_FALSE(dev.GetCoreName().empty()) << c.name;
    ASSERT_FALSE(dev.GetRamAreas().empty()) << c.name;
    EXPECT_EQ(dev.GetRAMAddr(), dev.GetRamAreas()[0].Start) << c.name;
    if (c.ram) {
      EXPECT_EQ(dev.GetRAMAddr(), c.ram) << c.name;
    }
    EXPECT_FALSE(dev.GetFlashAreas().empty()) << c.name;
  }
  dev.UpdateSupportedCoresList();
  std::vector<U32> cores = dev.GetSupportedCores();
  for (U32 core : {VEXO_CORE_CORTEX_M3, VEXO_CORE_CORTEX_M0, VEXO_CORE_RV32})
    EXPECT_NE(std::find(cores.begin(), cores.end(), core), cores.end()) << std::hex << core;
  dev.UpdateVexoLibPath();
  EXPECT_NE(dev.GetVexoLibPath().find("/bin/libVexo_x64.so"), std::string::npos) << dev.GetVexoLibPath();
}

TEST_F(SimDeviceTest, ConnectedThroughTheBackend) {
  CDevice dev(false);
  ASSERT_EQ(dev.SetConfigParam(DCP_DEVICE_NAME, "VexoSim-CM3"), 0);
  const PROBE_BACKEND* b = PROBEAPI_Backend();
  VexoLib::VEXOARM_SelectUSB(0);
  {
    QMutexLocker<QMutex> l(&ProbeApiMutex);
    ASSERT_EQ(b->VxDebug_Open(), nullptr);
    char err[128] = {};
    ASSERT_EQ(b->VxDebug_ExecCommand("device=VexoSim-CM3", err, sizeof err), 0) << err;
    ASSERT_EQ(b->VxDebug_TIF_Select(1), 0);
    ASSERT_EQ(b->VxDebug_Connect(), 0);
  }
  dev.SetConfigParam(DCP_TARGET_IF, (I64)1);
  dev.SetConnectedForTest(true);
  dev.UpdateHWCapabilityFlags();
  int bma;
  {
    QMutexLocker<QMutex> l(&ProbeApiMutex);
    bma = b->VxDebug_GetBMACapability();
  }
  EXPECT_EQ(dev.GetHWCapability(HW_CAP_BMA), bma == 2 ? 0 : bma);
  EXPECT_EQ(dev.GetHWCapability(HW_CAP_SWO), 1);
  EXPECT_EQ(dev.GetErrorMsg(DEVICE_ERR_MSG_SWO), "");
  dev.UpdateMemZones();
  EXPECT_TRUE(dev.GetMemZoneNames().empty());
  dev.UpdateEndianess();
  EXPECT_EQ(dev.GetDataEndian(), 0);
  EXPECT_EQ(PROBEAPI_IsConnected(), 1);
  QMutexLocker<QMutex> l(&ProbeApiMutex);
  b->VxDebug_Close();
}

TEST_F(SimDeviceTest, DeviceInfoJobOnTheDeviceThread) {
  CDevice dev(true);
  InfoListener rec;
  DEVICE_JOB j{};
  j.JobType = JT_GET_DEVICE_INFO;
  const char* name = "VexoSim-RV32";
  ASSERT_EQ(dev.AllocJobParam(&j, 0, (U32)strlen(name)), 0);
  memcpy(j.DynParam0, name, strlen(name));
  ASSERT_EQ(dev.ScheduleJob(&j, 3), 0);
  EXPECT_GE(dev.WaitForJobCompletionOrTO(JT_GET_DEVICE_INFO, true, -1), 0);
  QElapsedTimer t;
  t.start();
  CDeviceEventWorker worker;
  worker.RequestStart();
  while (!rec.Done && t.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  EXPECT_EQ(rec.Core, VEXO_CORE_RV32);
}

}  // namespace
