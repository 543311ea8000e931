// The device, the core support plug-in and the program information joined
// by the wiring alone: source-level steps on the simulated target, judged by
// the plug-in's instruction analysis and the program's line table.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QMutexLocker>
#include <QString>
#include <QThread>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/device_jobs.h"
#include "app/wiring.h"
#include "common/log_capture.h"
#include "core/corehost.h"
#include "device/devevt.h"
#include "device/device.h"
#include "device/probelib.h"
#include "foundation/app/appenv.h"
#include "foundation/app/appvars.h"
#include "proginfo/proginfo.h"

namespace {

std::string Fixture(const char* name, const char* ext) { return std::string(ZELTA_FIRMWARE_DIR) + "/" + name + ext; }

U64 Symbol(const std::string& elf, const char* name) {
  std::string cmd = "arm-none-eabi-nm " + elf;
  FILE* p = popen(cmd.c_str(), "r");
  U64 v = 0;
  char line[512];
  while (p && fgets(line, sizeof line, p)) {
    unsigned long long a;
    char t, n[400];
    if (sscanf(line, "%llx %c %399s", &a, &t, n) == 3 && strcmp(n, name) == 0) v = a & ~1ull;
  }
  if (p) pclose(p);
  return v;
}

U64 FuncAt(U64 pc) {
  QMutexLocker<QRecursiveMutex> lock(&ProgramInfoMutex);
  return (U64)ELF_GetFuncAtAddr(pc);
}
U32 LineAt(U64 pc) {
  QMutexLocker<QRecursiveMutex> lock(&ProgramInfoMutex);
  return ELF_GetSrcLocAtAddr(pc).line;
}

struct Events : CDeviceEventListener {
  Events() { DEVEVT_AddListener(this); }
  ~Events() override { DEVEVT_RemoveListener(this); }
  int Connects = 0, Resets = 0, Halts = 0, Steps = 0;
  U64 Pc = 0;
  void OnDeviceConnectDone(CONNECT_MODES) override { Connects++; }
  void OnDeviceResetDone(U64, RESET_MODES) override { Resets++; }
  void OnDeviceHaltDone(U64 pc, HALT_REASONS) override { Halts++, Pc = pc; }
  void OnDeviceStepOverDone(U64 pc) override { Steps++, Pc = pc; }
  void OnDeviceStepIntoDone(U64 pc) override { Steps++, Pc = pc; }
  void OnDeviceStepOutDone(U64 pc) override { Steps++, Pc = pc; }
};

class DeviceSteps : public ::testing::Test {
 protected:
  void SetUp() override {
    TEST_EnsureCoreApp("app_tests");
    APP_GuiThreadId = QThread::currentThreadId();
    APP_InstallServices();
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
    m_dev = std::make_unique<CDevice>(false);
  }
  void TearDown() override {
    if (m_dev) m_dev->Disconnect();
    m_dev.reset();
    DEVEVT_ResetRing();
    ELF_Close();
    APP_DeinitCorePlugin();
  }
  void Post(int type, U64 p0 = 0, U64 p1 = 0) { testcommon::PostJob(*m_dev, type, p0, p1); }
  template <typename F>
  bool RunUntil(F done) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 10000) {
      m_dev->ProcessJobs();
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
  std::unique_ptr<CDevice> m_dev;
  Events m_ev;
};

TEST_F(DeviceSteps, OverIntoAndOutOnTheDemoLoop) {
  const char* fx = "demo_cm3_O0_dw5";
  const std::string elf = Fixture(fx, ".elf");
  ASSERT_EQ(ELF_Open(QString::fromStdString(elf)), 0);
  ASSERT_EQ(m_dev->SetConfigParam(DCP_DEVICE_NAME, "VexoSim-CM3"), 0);
  Post(JT_CONNECT, CM_DOWNLOAD_RESET);
  ASSERT_TRUE(RunUntil([&] { return m_ev.Connects == 1; }));
  // The whole image, as objcopy wrote it, programmed through the download bracket.
  std::vector<U8> bin;
  {
    FILE* f = fopen(Fixture(fx, ".bin").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    U8 buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) bin.insert(bin.end(), buf, buf + n);
    fclose(f);
  }
  ASSERT_EQ(m_dev->BeginDownload(), 0);
  ASSERT_EQ(m_dev->WriteMem(0, (U32)bin.size(), 0x4000, 0, MA_CODE | MA_ALLOW_TARGET, nullptr, bin.data()),
            (int)bin.size());
  ASSERT_EQ(m_dev->EndDownload(true), 0);
  Post(JT_RESET, RM_RESET_HALT);
  ASSERT_TRUE(RunUntil([&] { return m_ev.Resets == 1; }));
  const U64 loop = Symbol(elf, "demo_loop_step"), callee = Symbol(elf, "control_next");
  Post(JT_RUN_TO, loop, ~0ull);
  ASSERT_TRUE(RunUntil([&] { return m_ev.Halts == 1; }));
  ASSERT_EQ(m_ev.Pc, loop);
  const U64 loopFunc = FuncAt(loop);
  ASSERT_NE(loopFunc, 0u);
  U32 line = LineAt(loop);
  int n = 0;
  for (int i = 0; i < 3; i++) {
    Post(JT_STEP_OVER);
    ASSERT_TRUE(RunUntil([&] { return m_ev.Steps == n + 1; })) << i;
    n = m_ev.Steps;
    EXPECT_EQ(FuncAt(m_ev.Pc), loopFunc) << std::hex << m_ev.Pc;
    EXPECT_NE(LineAt(m_ev.Pc), line) << std::hex << m_ev.Pc;
    line = LineAt(m_ev.Pc);
  }
  for (int i = 0; i < 6 && FuncAt(m_ev.Pc) == loopFunc; i++) {
    Post(JT_STEP_INTO);
    ASSERT_TRUE(RunUntil([&] { return m_ev.Steps == n + 1; }));
    n = m_ev.Steps;
  }
  EXPECT_EQ(FuncAt(m_ev.Pc), FuncAt(callee)) << std::hex << m_ev.Pc;
  Post(JT_STEP_OUT);
  ASSERT_TRUE(RunUntil([&] { return m_ev.Steps == n + 1; }));
  EXPECT_EQ(FuncAt(m_ev.Pc), loopFunc) << std::hex << m_ev.Pc;
}

}  // namespace
