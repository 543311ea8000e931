// The snapshot host joined to the session file layer by the wiring alone: a
// session file saved from the simulated target, halted in the demo firmware,
// and loaded back after the program ran on and memory was overwritten.
#include <optional>
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QString>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/wiring.h"
#include "common/services_guard.h"
#include "common/device_jobs.h"
#include "common/firmware.h"
#include "common/log_capture.h"
#include "core/corehost.h"
#include "core/coremodule.h"
#include "core/instcache.h"
#include "device/devevt.h"
#include "device/device.h"
#include "device/devsnap.h"
#include "device/probelib.h"
#include "foundation/app/appenv.h"
#include "foundation/app/appvars.h"
#include "proginfo/proginfo.h"
#include "project/session.h"
#include "trace/execcnt.h"
#include "ui/windows/profile/cprof.h"

namespace {

std::string SnapshotFixture(const char* name, const char* ext) { return testcommon::FirmwareFile(name, ext); }
U64 Symbol(const std::string& elf, const char* name) { return testcommon::NmSymbol(elf, name); }

struct SnapshotEvents : CDeviceEventListener {
  SnapshotEvents() { DEVEVT_AddListener(this); }
  ~SnapshotEvents() override { DEVEVT_RemoveListener(this); }
  int Connects = 0, Resets = 0, Halts = 0;
  U64 Pc = 0;
  void OnDeviceConnectDone(CONNECT_MODES) override { Connects++; }
  void OnDeviceResetDone(U64, RESET_MODES) override { Resets++; }
  void OnDeviceHaltDone(U64 pc, HALT_REASONS) override { Halts++, Pc = pc; }
};

// What the snapshot dialog and the register selection would choose: the
// test's own lists.
std::vector<U32> selectedRegs;
std::vector<DEV_ADDR_RANGE> selectedMemory;
void Selection(std::vector<U32>* coreRegs, std::vector<DEV_ADDR_RANGE>*, std::vector<DEV_ADDR_RANGE>* mem) {
  *coreRegs = selectedRegs;
  *mem = selectedMemory;
}

const U64 kRam = 0x20000000;
const U32 kRamSize = 0x10000;  // the simulated device's whole SRAM

class DeviceSnapshot : public ::testing::Test {
 protected:
  void SetUp() override {
    TEST_EnsureCoreApp("app_tests");
    APP_GuiThreadId = QThread::currentThreadId();
    APP_InstallServices();
    // The wiring made the code profile's counter stores, which the session
    // file carries, in the first four slots.
    ASSERT_EQ(CPROF_CreateStores(4), 0);
    COREHOST_SetPluginsDir(ZELTA_BIN_DIR "/Plugins");
    COREHOST_SelectInputs()->Interactive = false;
    CORE_PLUGIN_CONFIG c;
    memset(&c, 0, sizeof c);
    ASSERT_EQ(COREHOST_SelectPlugin(CORE_ID_CORTEX_M3, &c), 0);
    ASSERT_EQ(APP_InitCorePlugin(&c), 0);
    APPVAR_Set(VAR_INITIAL_PROGRAM_OP_COMPLETE, 1);
    DEVEVT_ResetRing();
    PROBELIB_ResetForTest(ZELTA_BIN_DIR);
    ASSERT_EQ(PROBELIB_LoadOptional(), 1);
    // The device thread runs: the host waits for its write jobs as it
    // would in the program.
    m_dev = std::make_unique<CDevice>(true);
    // The wiring's table with the selection the dialog would give.
    ASSERT_NE(DEVSNAP_GetServices(), nullptr);
    m_services.emplace(DEVSNAP_SetServices, DEVSNAP_GetServices);
    (*m_services)->selection = Selection;
  }
  void TearDown() override {
    m_services.reset();
    APP_InstallServices();
    if (m_dev) {
      m_dev->Disconnect();
      m_dev.reset();
    }
    DEVEVT_ResetRing();
    ELF_Close();
    APP_DeinitCorePlugin();
    selectedRegs.clear();
    selectedMemory.clear();
  }
  void Post(int type, U64 p0 = 0, U64 p1 = 0) { testcommon::PostJob(*m_dev, type, p0, p1); }
  template <typename F>
  bool RunUntil(F done) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 20000) {
      for (;;) {
        DEVEVT_EVENT e;
        DEVEVT_PopEvent(&e);
        if (!e.code) break;
        DEVEVT_DispatchEvent(&e);
      }
      if (done()) return true;
      QThread::msleep(2);
    }
    return false;
  }
  std::vector<U8> Ram() {
    std::vector<U8> data(kRamSize), status(kRamSize);
    EXPECT_EQ(m_dev->ReadMemSimple(kRam, kRamSize, 0, 24, nullptr, data.data(), status.data()), (int)kRamSize);
    return data;
  }
  std::vector<U64> Regs() {
    std::vector<U64> v(selectedRegs.size());
    std::vector<U8> s(selectedRegs.size());
    EXPECT_EQ(m_dev->ReadRegs((U32)selectedRegs.size(), selectedRegs.data(), v.data(), s.data()), 0);
    return v;
  }

  std::unique_ptr<CDevice> m_dev;
  std::optional<TEST_ServicesGuard<DEVSNAP_SERVICES>> m_services;
  SnapshotEvents m_ev;
  QTemporaryDir m_dir;
};

TEST_F(DeviceSnapshot, SavedFromTheTargetAndLoadedBack) {
  const char* fx = "demo_cm3_O0_dw5";
  const std::string elf = SnapshotFixture(fx, ".elf");
  ASSERT_EQ(ELF_Open(QString::fromStdString(elf)), 0);
  ASSERT_EQ(m_dev->SetConfigParam(DCP_DEVICE_NAME, "VexoSim-CM3"), 0);
  Post(JT_CONNECT, CM_DOWNLOAD_RESET);
  ASSERT_TRUE(RunUntil([&] { return m_ev.Connects == 1; }));
  const std::vector<U8> bin = testcommon::FileBytes(SnapshotFixture(fx, ".bin"));
  ASSERT_FALSE(bin.empty());
  // Program code: the write brackets itself as a download.
  ASSERT_GE(m_dev->ScheduleWriteMem(0, (U32)bin.size(), bin.data(), 0, MA_CODE | MA_ALLOW_TARGET, nullptr), 0);
  ASSERT_GE(m_dev->WaitForJobCompletionOrTO(JT_WRITE_MEM, true, 30000), 0);
  Post(JT_RESET, RM_RESET_HALT);
  ASSERT_TRUE(RunUntil([&] { return m_ev.Resets == 1; }));
  const U64 loop = Symbol(elf, "demo_loop_step");
  ASSERT_NE(loop, 0u);
  Post(JT_RUN_TO, loop, ~0ull);
  ASSERT_TRUE(RunUntil([&] { return m_ev.Halts == 1 && m_dev->IsHaltHandled(); }));
  ASSERT_EQ(m_ev.Pc, loop);

  // R0 to R12, SP, LR and PC by their probe indexes, and the whole SRAM.
  for (U32 r = 0; r <= 15; r++) {
    const I32 p = Core::GetProbeRegOfCoreReg(r);
    ASSERT_GE(p, 0) << r;
    selectedRegs.push_back((U32)p);
  }
  selectedMemory = {{kRam, kRamSize}};
  const std::vector<U8> ram = Ram();
  const std::vector<U64> regs = Regs();
  // Execution counts of the code profile go along with the (empty) trace,
  // over the code ranges of the instruction cache.
  INSTCACHE_Update(0);
  CPROF_Reset();
  EXECCNT_Ops.set(CPROF_State.liveFetch, loop, 7);
  EXECCNT_Ops.set(CPROF_State.liveSkip, loop + 2, 3);
  EXECCNT_SetTotal(CPROF_State.liveFetch, 7);
  const std::string path = m_dir.filePath("halted.vxsnap").toStdString();
  ASSERT_EQ(SESSION_Save(path.c_str(), SESSION_SKIP_POWER_TRACE | SESSION_SKIP_HSS), 0) << SESSION_GetLastError();
  CPROF_Reset();
  // The items the save collected; reading them changed nothing on the target.
  EXPECT_EQ(DEVSNAP_GetStoreCount(), selectedRegs.size() + 1);
  EXPECT_EQ(Ram(), ram);

  // The producer header from the device, the program and the byte orders.
  std::vector<char> header(SESSION_HEADER_READ_SIZE);
  ASSERT_EQ(SESSION_ReadHeader(path.c_str(), header.data()), 0);
  const std::string text(header.data());
  EXPECT_NE(text.find("Target device:  \tVexoSim-CM3\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Program file:   \tdemo_cm3_O0_dw5.elf\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Byte order:     \tdata: little endian, code: little endian\n"), std::string::npos) << text;

  // The program runs on to the next pass of its loop, and part of memory is
  // overwritten besides.
  Post(JT_RUN_TO, loop, ~0ull);
  ASSERT_TRUE(RunUntil([&] { return m_ev.Halts == 2 && m_dev->IsHaltHandled(); }));
  std::vector<U8> junk(0x400, 0xA5);
  ASSERT_GE(m_dev->ScheduleWriteMem(kRam + 0x100, (U32)junk.size(), junk.data(), 0, 0, nullptr), 0);
  ASSERT_GE(m_dev->WaitForJobCompletionOrTO(JT_WRITE_MEM, true, 20000), 0);
  ASSERT_NE(Ram(), ram);
  ASSERT_NE(Regs(), regs);

  // The load writes every item back through the cache and register jobs.
  ASSERT_EQ(SESSION_Load(path.c_str()), 0) << SESSION_GetLastError();
  EXPECT_EQ(Ram(), ram);
  EXPECT_EQ(Regs(), regs);
  // The counts come back as the loaded ones.
  EXPECT_EQ(CPROF_GetFetchCount(loop), 7u);
  EXPECT_EQ(CPROF_GetSkipCount(loop + 2), 3u);
  EXPECT_EQ(EXECCNT_Ops.get(CPROF_State.loadedFetch, loop), 7u);
  EXPECT_EQ(CPROF_GetTotalFetchCount(), 7u);
  CPROF_Reset();
}

}  // namespace
