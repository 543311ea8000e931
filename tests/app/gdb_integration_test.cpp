// gdb_integration_test.cpp: the GDB back-end joined to the probe access
// layer by the wiring: the connection settings select the backend table, a
// session runs through the PROBEAPI_ functions, and the maker's-server test
// reads the session's feature table.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <string>

#include "app/wiring.h"
#include "device/device.h"
#include "device/gdb/gdbbackend.h"
#include "device/gdb/gdbsession.h"
#include "device/probeapi.h"
#include "device/gdb/fake_maker_server.h"

namespace {

TEST(GdbIntegration, HostInterfaceSelectsTheGdbBackend) {
  int argc = 1;
  char name[] = "app_tests";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  APP_InstallServices();
  FakeMakerServer server({
      {"qSupported:hwbreak+;vContSupported+", "PacketSize=1000;qXfer:features:read+"},
      {"vMustReplyEmpty", ""},
      {"qMarvekVersion", "148E8"},
      {"qMarvekSTRACE:caps", "config;start;stop;read"},
      {"qMarvekVEXO:GetProbeInfo", "ProdName=Vexo PRO;HWVer=10.10;SN=17"},
      {"qXfer:features:read:target.xml:0, 1000", "l<target><feature name=\"c\"><reg name=\"pc\" bitsize=\"32\"/></feature></target>"},
      {"Hc-1", "OK"},
      {"D", "OK"},
  });
  {
    CDevice device(false);
    device.SetConfigParam(DCP_GDB_SERVER_HOST_NAME, ("127.0.0.1:" + std::to_string(server.Port())).c_str());
    device.SetConfigParam(DCP_HOST_IF, (I64)HOST_IF_GDB_SERVER);
    APP_SelectProbeBackend();
    ASSERT_EQ(PROBEAPI_Backend(), &GDB_BackendOps);
    EXPECT_FALSE(PROBEAPI_IsVexoGdbServer());
    {
      QMutexLocker<QMutex> lock(&ProbeApiMutex);
      ASSERT_EQ(PROBEAPI_Backend()->VxDebug_Open(), nullptr);
    }
    EXPECT_EQ(PROBEAPI_IsConnected(), 1);
    EXPECT_EQ(PROBEAPI_IsHalted(), 1);
    EXPECT_TRUE(PROBEAPI_IsVexoGdbServer());
    {
      QMutexLocker<QMutex> lock(&ProbeApiMutex);
      PROBEAPI_Backend()->VxDebug_Close();
    }
    EXPECT_FALSE(PROBEAPI_IsVexoGdbServer());
    device.SetConfigParam(DCP_HOST_IF, (I64)HOST_IF_USB);
    APP_SelectProbeBackend();
    EXPECT_EQ(PROBEAPI_Backend(), &VexoProbeBackend);
  }
  ActiveProbeBackend.store(&VexoProbeBackend);
}

}  // namespace
