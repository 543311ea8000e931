// gdb_integration_test.cpp: the GDB back-end joined to the probe access
// layer by the wiring: the connection settings select the backend table, a
// session runs through the PROBEAPI_ functions, and the maker's-server test
// reads the session's feature table. Against QEMU, the wiring's register
// lookup maps the stub's registers to the core plug-in's numbers, so the PC
// reads and the target resumes and halts.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app/wiring.h"
#include "common/log_capture.h"
#include "core/corehost.h"
#include "device/device.h"
#include "device/gdb/gdbbackend.h"
#include "device/gdb/gdbsession.h"
#include "device/probeapi.h"
#include "device/gdb/fake_maker_server.h"
#include "device/gdb/qemu_peer.h"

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

U32 LeWord(const std::string& bytes, size_t offset) {
  U32 v = 0;
  for (int i = 3; i >= 0; i--) v = v << 8 | (U8)bytes[offset + (size_t)i];
  return v;
}

// Polls the halt state until it equals `want` or the deadline passes.
bool WaitHaltState(U8 want) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    if (PROBEAPI_IsHalted() == want) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// The GDB back-end's register look-up: the names of the loaded core's CPU
// register set (floating-point and double views included, case aside),
// without any register window; none once the core plug-in is gone.
TEST(GdbIntegration, RegisterNamesFollowTheCoreFamily) {
  TEST_EnsureCoreApp("app_tests");
  APP_InstallServices();
  COREHOST_SetPluginsDir(ZELTA_BIN_DIR "/Plugins");
  COREHOST_SelectInputs()->Interactive = false;
  struct Case {
    U32 core;
    const char* name;
    std::vector<I32> indexes;  // empty: unknown
  };
  const Case cases[] = {
      {CORE_ID_CORTEX_M3, "r0", {0}},      {CORE_ID_CORTEX_M3, "sp", {13}},     {CORE_ID_CORTEX_M3, "R13", {13}},
      {CORE_ID_CORTEX_M3, "pc", {15}},     {CORE_ID_CORTEX_M3, "xpsr", {16}},   {CORE_ID_CORTEX_M0, "control", {22}},
      {CORE_ID_CORTEX_M3, "x8", {}},       {CORE_ID_CORTEX_M3, "s0", {}},       {CORE_ID_CORTEX_M4F, "s0", {23}},
      {CORE_ID_CORTEX_M4F, "d0", {23, 24}}, {CORE_ID_CORTEX_M4F, "fpscr", {55}}, {CORE_ID_RV32, "zero", {0}},
      {CORE_ID_RV32, "fp", {8}},           {CORE_ID_RV32, "s0", {8}},           {CORE_ID_RV32, "x8", {8}},
      {CORE_ID_RV32, "pc", {32}},          {CORE_ID_RV64, "ra", {1}},        {CORE_ID_RV32, "r0", {}},
      {CORE_ID_RV32, "", {}},         {CORE_ID_RV32, "mepc", {}},  // CSRs go by number, as system registers
  };
  const GDB_SERVICES* gdb = GDB_GetServices();
  ASSERT_NE(gdb->findRegister, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CORE_PLUGIN_CONFIG config;
    memset(&config, 0, sizeof config);
    ASSERT_EQ(COREHOST_SelectPlugin(c.core, &config), 0);
    ASSERT_EQ(APP_InitCorePlugin(&config), 0);
    I32 id = -1, count = 0, idx[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    if (c.indexes.empty()) {
      EXPECT_EQ(gdb->findRegister(c.name, &id, &count, idx), -1);
    } else {
      ASSERT_EQ(gdb->findRegister(c.name, &id, &count, idx), 0);
      EXPECT_EQ(std::vector<I32>(idx, idx + count), c.indexes);
      if (c.indexes.size() == 1) {
        EXPECT_EQ(id, c.indexes[0]);
      }
    }
    APP_DeinitCorePlugin();
  }
  I32 id = -1, count = 0, idx[8] = {};
  EXPECT_EQ(gdb->findRegister("pc", &id, &count, idx), -1);
  EXPECT_EQ(gdb->findRegister(nullptr, &id, &count, idx), -1);
}

TEST(GdbIntegration, QemuPcReadsAndTheTargetResumesAndHalts) {
  if (!HaveTool("qemu-system-arm")) GTEST_SKIP() << "qemu-system-arm missing";
  TEST_EnsureCoreApp("app_tests");
  APP_InstallServices();
  COREHOST_SetPluginsDir(ZELTA_BIN_DIR "/Plugins");
  COREHOST_SelectInputs()->Interactive = false;
  CORE_PLUGIN_CONFIG config;
  memset(&config, 0, sizeof config);
  ASSERT_EQ(COREHOST_SelectPlugin(CORE_ID_CORTEX_M3, &config), 0);
  ASSERT_EQ(APP_InitCorePlugin(&config), 0);
  const std::string image = ReadFileBytes(FirmwarePath("demo_cm3_O0_dw5.bin"));
  ASSERT_GT(image.size(), 8u);
  const U32 initialSp = LeWord(image, 0), resetVector = LeWord(image, 4) & ~1u;
  QemuPeer qemu;
  ASSERT_TRUE(qemu.Start(Arch::Arm, FirmwarePath("demo_cm3_O0_dw5.elf"), true));
  {
    CDevice device(false);
    device.SetConfigParam(DCP_GDB_SERVER_HOST_NAME, ("127.0.0.1:" + std::to_string(qemu.Port())).c_str());
    device.SetConfigParam(DCP_HOST_IF, (I64)HOST_IF_GDB_SERVER);
    APP_SelectProbeBackend();
    ASSERT_EQ(PROBEAPI_Backend(), &GDB_BackendOps);
    // The stub listens a moment after QEMU starts.
    const char* error = "not tried";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (error && std::chrono::steady_clock::now() < deadline) {
      QMutexLocker<QMutex> lock(&ProbeApiMutex);
      error = PROBEAPI_Backend()->VxDebug_Open();
      if (!error) break;
      PROBEAPI_Backend()->VxDebug_Close();
      lock.unlock();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(error, nullptr);
    EXPECT_EQ(PROBEAPI_IsHalted(), 1);
    EXPECT_EQ(PROBEAPI_ReadReg(15), resetVector);
    EXPECT_EQ(PROBEAPI_ReadReg(13), initialSp);
    EXPECT_EQ(PROBEAPI_ReadReg(16) & (1u << 24), 1u << 24);  // Thumb bit of xPSR
    PROBEAPI_GoEx();
    EXPECT_TRUE(WaitHaltState(0));
    EXPECT_EQ(PROBEAPI_Halt(), 0);
    EXPECT_TRUE(WaitHaltState(1));
    // In the program's code: the flash image, or the function the start-up
    // copies to RAM and runs there.
    const U32 pc = PROBEAPI_ReadReg(15);
    EXPECT_NE(pc, 0xFFFFFFFFu);
    const std::string elf = FirmwarePath("demo_cm3_O0_dw5.elf");
    const U64 ramStart = SymbolAddress(elf, "__ramfunc_start"), ramEnd = SymbolAddress(elf, "__ramfunc_end");
    ASSERT_LT(ramStart, ramEnd);
    EXPECT_TRUE(pc < (U32)image.size() || (pc >= ramStart && pc < ramEnd)) << std::hex << pc;
    {
      QMutexLocker<QMutex> lock(&ProbeApiMutex);
      PROBEAPI_Backend()->VxDebug_Close();
    }
    device.SetConfigParam(DCP_HOST_IF, (I64)HOST_IF_USB);
    APP_SelectProbeBackend();
  }
  ActiveProbeBackend.store(&VexoProbeBackend);
  APP_DeinitCorePlugin();
}

}  // namespace
