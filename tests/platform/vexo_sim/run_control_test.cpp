// Loading the firmware fixtures through the simulated probe library and
// controlling them: download bracket, reset, breakpoints, registers, memory.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "sim_target.h"

namespace {

struct FixtureCase {
  const char* Fixture;
  const char* Device;
  const char* LoopStep;  // function hit once per loop pass
  const char* Checked;   // a global set up before the loop
  uint32_t Value;        // its value then
};

const FixtureCase kFixtures[] = {
    {"demo_cm3_O0_dw5", "VexoSim-CM3", "demo_loop_step", "g_zeroed", 3628800u},
    {"demo_cm3_O2_dw4", "VexoSim-CM3", "demo_loop_step", "g_zeroed", 3628800u},
    {"demo_cm3_O0_dw2", "VexoSim-CM3", "demo_loop_step", "g_zeroed", 3628800u},
    {"demo_cm3_clang_O0_dw5", "VexoSim-CM3", "demo_loop_step", "g_zeroed", 3628800u},
    {"demo_cm3_clang_O2_dw5", "VexoSim-CM3", "demo_loop_step", "g_zeroed", 3628800u},
    {"demo_cm4f_O0_dw5", "VexoSim-CM4F", "demo_loop_step", "g_zeroed", 3628800u},
    {"demo_cm4f_O0_dw5", "MK66FN2M0XXX18", "demo_loop_step", "g_zeroed", 3628800u},  // board preset
    {"cxx_cm3_O0_dw5", "VexoSim-CM3", "_Z13cxx_loop_stepv", "g_total_area", 49u},
    {"demo_rv32_O0_dw5", "VexoSim-RV32", "demo_loop_step", "g_zeroed", 3628800u},
    {"demo_rv64_O0_dw5", "VexoSim-RV64", "demo_loop_step", "g_zeroed", 3628800u},
};

class RunControl : public ::testing::Test {
 protected:
  void TearDown() override { SimDisconnect(); }
};

// Every fixture: download, reset, run to main, then to the loop function;
// registers and globals must match the program's state there.
TEST_F(RunControl, FixturesRunToMainAndLoop) {
  for (const FixtureCase& c : kFixtures) {
    SCOPED_TRACE(c.Fixture);
    if (!FirmwareExists(c.Fixture)) {
      ADD_FAILURE() << "fixture missing: " << FirmwarePath(c.Fixture);
      continue;
    }
    ElfImage img;
    ASSERT_EQ(LoadElf(FirmwarePath(c.Fixture), img), "");
    bool arm = img.Machine == 40;
    ASSERT_TRUE(SimConnect(c.Device, arm ? VEXO_TIF_SWD : VEXO_TIF_JTAG));
    ASSERT_EQ(VEXO_Halt() & 0xFF, 0);
    ASSERT_EQ(SimDownload(img), 0);
    ASSERT_EQ(VEXO_Reset(), 0);
    ASSERT_EQ((int8_t)VEXO_IsHalted(), 1);
    EXPECT_EQ(SimHaltReason(), (uint32_t)VEXO_HALT_REASON_RESET);
    // Reset takes PC from the vector table (Cortex-M) or the reset address.
    uint64_t resetPc = arm ? (SimReadU32(4) & ~1u) : 0x80000000u;
    EXPECT_EQ(SimReadPC(arm), resetPc);
    if (arm) {
      uint32_t idx = SIM_CM_SP;
      uint32_t sp = 0;
      uint8_t st = 1;
      ASSERT_EQ(VEXO_ReadRegs(&idx, &sp, &st, 1), 0);
      EXPECT_EQ(sp, SimReadU32(0) & ~3u);
    }

    uint64_t mainAddr = img.Symbols.at("main") & ~1ull;
    int h = VEXO_SetBPEx_64(mainAddr, VEXO_BP_TYPE_ANY);
    ASSERT_NE(h, 0);
    VEXO_GoEx(VEXO_GO_MAX_EMUL_UNLIMITED, VEXO_GO_FLAG_OVERSTEP_BP);
    ASSERT_TRUE(SimWaitHalted());
    EXPECT_EQ(SimReadPC(arm), mainAddr);
    EXPECT_EQ(SimHaltReason(), (uint32_t)VEXO_HALT_REASON_BREAKPOINT);
    if (img.Symbols.count("g_initialised")) {
      EXPECT_EQ(SimReadU32(img.Symbols["g_initialised"]), 42u);
    }
    EXPECT_EQ(VEXO_ClrBPEx((uint32_t)h), 0);

    uint64_t step = img.Symbols.at(c.LoopStep) & ~1ull;
    ASSERT_NE(VEXO_SetBPEx_64(step, VEXO_BP_TYPE_ANY), 0);
    VEXO_GoEx(VEXO_GO_MAX_EMUL_UNLIMITED, VEXO_GO_FLAG_OVERSTEP_BP);
    ASSERT_TRUE(SimWaitHalted());
    EXPECT_EQ(SimReadPC(arm), step);
    EXPECT_EQ(SimReadU32(img.Symbols.at(c.Checked)), c.Value);
    uint32_t loops = SimReadU32(img.Symbols.at("g_loop_counter"));
    // Two more passes through the loop: the counter follows.
    for (int i = 0; i < 2; i++) {
      VEXO_GoEx(VEXO_GO_MAX_EMUL_UNLIMITED, VEXO_GO_FLAG_OVERSTEP_BP);
      ASSERT_TRUE(SimWaitHalted());
    }
    EXPECT_EQ(SimReadU32(img.Symbols.at("g_loop_counter")), loops + 2);
    // The first pass computed the checksum of the message from SRAM code.
    if (img.Symbols.count("g_checksum")) {
      EXPECT_EQ(SimReadU32(img.Symbols["g_checksum"]), 936891097u);
    }
    SimDisconnect();
  }
}

// Every fixture the build lists that a simulated device can run: after the
// start-up code, at main, initialised data holds its load image and .bss is
// zero (unless static constructors ran), as the program expects.
TEST_F(RunControl, EveryFixtureReachesMainWithItsData) {
  std::ifstream list(std::string(ZELTA_FIRMWARE_DIR) + "/fixtures.txt");
  ASSERT_TRUE(list.good());
  std::map<std::string, const char*> deviceOf = {{"cm3", "VexoSim-CM3"},
                                                 {"clang-cm3", "VexoSim-CM3"},
                                                 {"cm4f", "VexoSim-CM4F"},
                                                 {"rv32", "VexoSim-RV32"},
                                                 {"rv64", "VexoSim-RV64"},
                                                 {"rv32imafc", "VexoSim-RV32"},
                                                 {"rv64gc", "VexoSim-RV64"}};  // no big-endian device
  std::string name, arch;
  int stackUsage;
  int run = 0;
  while (list >> name >> arch >> stackUsage) {
    if (!deviceOf.count(arch)) continue;
    SCOPED_TRACE(name);
    ElfImage img;
    ASSERT_EQ(LoadElf(FirmwarePath(name), img), "");
    bool arm = img.Machine == 40;
    ASSERT_TRUE(SimConnect(deviceOf[arch], arm ? VEXO_TIF_SWD : VEXO_TIF_JTAG));
    VEXO_Halt();
    ASSERT_EQ(SimDownload(img), 0);
    ASSERT_EQ(VEXO_Reset(), 0);
    uint64_t mainAddr = img.Symbols.at("main") & ~1ull;
    int h = VEXO_SetBPEx_64(mainAddr, VEXO_BP_TYPE_ANY);
    VEXO_GoEx(VEXO_GO_MAX_EMUL_UNLIMITED, VEXO_GO_FLAG_OVERSTEP_BP);
    ASSERT_TRUE(SimWaitHalted());
    EXPECT_EQ(SimReadPC(arm), mainAddr);
    VEXO_ClrBPEx((uint32_t)h);
    uint64_t dataStart = img.Symbols.at("__data_start"), dataEnd = img.Symbols.at("__data_end");
    uint64_t dataLoad = img.Symbols.at("__data_load");
    uint64_t bssStart = img.Symbols.at("__bss_start"), bssEnd = img.Symbols.at("__bss_end");
    std::vector<uint8_t> data(dataEnd - dataStart), load(dataEnd - dataStart), bss(bssEnd - bssStart, 0xAA);
    if (!data.empty()) {
      ASSERT_EQ(VEXO_ReadMemEx_64(dataStart, (uint32_t)data.size(), data.data(), 0), (int)data.size());
      ASSERT_EQ(VEXO_ReadMemEx_64(dataLoad, (uint32_t)load.size(), load.data(), 0), (int)load.size());
      EXPECT_EQ(data, load);
    }
    // Static constructors, which run before main, may have set some of it.
    bool constructors = img.Symbols.at("__init_array_end") != img.Symbols.at("__init_array_start");
    if (!bss.empty() && !constructors) {
      ASSERT_EQ(VEXO_ReadMemEx_64(bssStart, (uint32_t)bss.size(), bss.data(), 0), (int)bss.size());
      EXPECT_EQ(bss, std::vector<uint8_t>(bss.size(), 0));
    }
    SimDisconnect();
    run++;
  }
  EXPECT_GE(run, 16);
}

// The halt notification: called once the running core has halted at a
// breakpoint (the status says halted by then), again for the next hit; removing
// it with another context changes nothing, with its own it ends the calls.
TEST_F(RunControl, HaltNotificationComesWithEveryHalt) {
  ElfImage img;
  ASSERT_EQ(LoadElf(FirmwarePath("demo_cm3_O0_dw5"), img), "");
  ASSERT_TRUE(SimConnect("VexoSim-CM3", VEXO_TIF_SWD));
  VEXO_Halt();
  ASSERT_EQ(SimDownload(img), 0);
  ASSERT_EQ(VEXO_Reset(), 0);
  auto set = (VEXO_FUNC_SET_HALT_NOTIFY_T*)VEXO_GetpFunc(VEXO_FUNC_SET_HALT_NOTIFY);
  ASSERT_NE(set, nullptr);
  struct Seen {
    std::atomic<int> calls{0};
  };
  static Seen seen;
  seen.calls = 0;
  VEXO_HALT_NOTIFY_FUNC* fn = [](void* ctx) { static_cast<Seen*>(ctx)->calls++; };
  ASSERT_EQ(set(fn, &seen), 0);
  ASSERT_NE(VEXO_SetBPEx_64(img.Symbols.at("demo_loop_step") & ~1ull, VEXO_BP_TYPE_ANY), 0);
  auto waitCalls = [](int n) {
    for (int i = 0; i < 2000 && seen.calls < n; i++) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return seen.calls >= n;
  };
  for (int hit = 1; hit <= 2; hit++) {
    VEXO_GoEx(VEXO_GO_MAX_EMUL_UNLIMITED, VEXO_GO_FLAG_OVERSTEP_BP);
    ASSERT_TRUE(waitCalls(hit)) << hit;
    EXPECT_EQ((int8_t)VEXO_IsHalted(), 1) << "halted when told";
    EXPECT_EQ(SimHaltReason(), (uint32_t)VEXO_HALT_REASON_BREAKPOINT);
  }
  int other = 0;
  EXPECT_EQ(set(nullptr, &other), 0);
  VEXO_GoEx(VEXO_GO_MAX_EMUL_UNLIMITED, VEXO_GO_FLAG_OVERSTEP_BP);
  EXPECT_TRUE(waitCalls(3)) << "still registered";
  EXPECT_EQ(set(nullptr, &seen), 0);
  VEXO_GoEx(VEXO_GO_MAX_EMUL_UNLIMITED, VEXO_GO_FLAG_OVERSTEP_BP);
  ASSERT_TRUE(SimWaitHalted());
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(seen.calls.load(), 3);
}

}  // namespace

namespace {

class Connection : public SimTargetTest {};

// The calls the device makes on connect, in its order, and an attach to a
// program left running by an earlier session.
TEST_F(Connection, ConnectSequenceAndAttach) {
  if (!Load("simio_cm3", "VexoSim-CM3")) return;
  VEXO_GoEx(VEXO_GO_MAX_EMUL_UNLIMITED, VEXO_GO_FLAG_OVERSTEP_BP);
  // A loaded machine may give the simulator's thread no time at first: wait
  // for the first count rather than a fixed 10 ms.
  uint32_t before = 0;
  for (int i = 0; i < 500 && before == 0; i++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    before = SimReadU32(Sym("g_counter"));
  }
  EXPECT_GT(before, 0u);
  VEXO_Close();  // the board keeps running without the probe

  char answer[2049];
  ASSERT_EQ(VEXOARM_SelectUSB(0), 0);
  ASSERT_EQ(VEXO_Open(), nullptr);
  for (const char* cmd : {"SetSkipInitECCRAMOnConnect=1", "ForceAttachTarget=1", "device=VexoSim-CM3"}) {
    ASSERT_EQ(VEXO_ExecCommand(cmd, answer, sizeof(answer)), 0) << cmd;
    EXPECT_STREQ(answer, "") << cmd;
  }
  EXPECT_GT(VEXO_GetSN(), 0);
  char fw[256];
  VEXO_GetFirmwareString(fw, sizeof(fw));
  EXPECT_NE(strstr(fw, "compiled"), nullptr);
  EXPECT_EQ(VEXO_GetpFunc(33), nullptr);  // no web server: the default port applies
  EXPECT_EQ(VEXO_SetEndian(0), 0);
  VEXOARM_SetCoreIndex(0);
  EXPECT_EQ(VEXO_TIF_Select(VEXO_TIF_SWD), 0);
  VEXO_SetSpeed(4000);
  ASSERT_EQ(VEXO_Connect(), 0);
  EXPECT_EQ(VEXO_IsConnected() & 0xFF, 1);
  EXPECT_EQ(VEXO_GetSpeed() & 0xFFFF, 4000u);
  EXPECT_EQ(((VEXO_FUNC_INT_VOID*)VEXO_GetpFunc(VEXO_FUNC_GET_BMA_CAPABILITY))(), 1);
  VEXO_POWERTRACE_CAPS caps{sizeof(caps), 0, 0};
  EXPECT_EQ(VEXO_POWERTRACE_Control(VEXO_POWER_CMD_GET_CAPS, nullptr, &caps), 0);
  EXPECT_EQ(caps.Flags & 2, 2u);
  EXPECT_EQ(VEXO_GetMemZones(nullptr, 16), 0);

  // Attached without a halt: the program ran on and still runs.
  EXPECT_EQ((int8_t)VEXO_IsHalted(), 0);
  // A busy machine may give the emulator no time for a while: wait for it.
  bool ranOn = false;
  for (int i = 0; i < 400 && !ranOn; i++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ranOn = SimReadU32(Sym("g_counter")) > before;
  }
  EXPECT_TRUE(ranOn);
  VEXO_Close();

  // A plain connect halts the core. FINE is no Cortex-M interface; JTAG is.
  ASSERT_EQ(VEXO_Open(), nullptr);
  ASSERT_EQ(VEXO_TIF_Select(VEXO_TIF_FINE), 0);
  EXPECT_LT(VEXO_Connect(), 0);
  ASSERT_EQ(VEXO_TIF_Select(VEXO_TIF_JTAG), 0);
  ASSERT_EQ(VEXO_Connect(), 0);
  EXPECT_EQ((int8_t)VEXO_IsHalted(), 1);
  EXPECT_EQ(VEXOARM_SWO_EnableTarget(50000000, 25000000, 0, 1), -1);  // SWO needs SWD
  EXPECT_EQ(VEXO_ExecCommand("device=VexoSim-RV32", answer, sizeof(answer)), -1);  // not while connected
}

}  // namespace
