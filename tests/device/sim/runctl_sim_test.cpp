// The device's run control against the simulated target: connect, download
// a firmware fixture, reset, run to main, breakpoints, halts and memory,
// with the cross toolchain's objcopy output and nm as the references.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutexLocker>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

#include "common/device_jobs.h"
#include "common/log_capture.h"
#include "common/services_guard.h"
#include "foundation/app/appenv.h"
#include "device/devevt.h"
#include "device/device.h"
#include "device/probeapi.h"
#include "device/probelib.h"
#include "qemu_gdb.h"

namespace {

std::string Fixture(const std::string& name, const char* ext) {
  return std::string(ZELTA_FIRMWARE_DIR) + "/" + name + ext;
}

std::vector<U8> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<U8>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Segment {
  U64 Addr;
  std::vector<U8> Data;
};

// The loadable segments of a 32-bit little-endian ELF, at their load addresses.
std::vector<Segment> LoadSegments(const std::string& path) {
  std::vector<Segment> out;
  const std::vector<U8> f = ReadFile(path);
  auto u32 = [&](size_t o) {
    U32 v = 0;
    if (o + 4 <= f.size()) memcpy(&v, f.data() + o, 4);
    return v;
  };
  auto u16 = [&](size_t o) {
    U16 v = 0;
    if (o + 2 <= f.size()) memcpy(&v, f.data() + o, 2);
    return v;
  };
  if (f.size() < 52 || memcmp(f.data(), "\x7f" "ELF", 4) != 0 || f[4] != 1) return out;
  const U32 phoff = u32(28), phent = u16(42), phnum = u16(44);
  for (U32 i = 0; i < phnum; i++) {
    const size_t ph = phoff + (size_t)i * phent;
    if (u32(ph) != 1) continue;
    const U32 off = u32(ph + 4), paddr = u32(ph + 12), filesz = u32(ph + 16);
    if (!filesz || (size_t)off + filesz > f.size()) continue;
    out.push_back(Segment{paddr, std::vector<U8>(f.begin() + off, f.begin() + off + filesz)});
  }
  return out;
}

std::map<std::string, U64> Symbols(const std::string& elf) {
  std::map<std::string, U64> m;
  std::string cmd = "arm-none-eabi-nm " + elf + " 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return m;
  char line[512];
  while (fgets(line, sizeof line, p)) {
    unsigned long long a;
    char type;
    char name[400];
    if (sscanf(line, "%llx %c %399s", &a, &type, name) == 3) m[name] = a;
  }
  pclose(p);
  return m;
}

// Cortex-M registers straight from the probe: PC 15, SP 13.
I32 _ReadRegs(U32 n, const U32* idx, U32, U64* v, U8* st) {
  return PROBEAPI_ReadRegs_64(idx, v, st, n) < 0 ? -1 : 0;
}
I32 _WriteRegs(U32 n, const U32* idx, U32, const U64* v, U8* st) {
  return PROBEAPI_WriteRegs_64(idx, v, st, n) < 0 ? -1 : 0;
}
DEVCORE_SERVICES CortexM() {
  DEVCORE_SERVICES s{};
  s.ready = [] { return true; };
  s.instAlign = [] { return 2u; };
  s.addrSize = [] { return 4u; };
  s.pcProbeIndex = [] { return (I32)15; };
  s.spProbeIndex = [] { return (I32)13; };
  s.readRegs = &_ReadRegs;
  s.writeRegs = &_WriteRegs;
  return s;
}

I64 _SysVar(DEVICE_SYSVARS w) {
  switch (w) {
    case DSV_INITIAL_PROGRAM_OP_COMPLETE: return 1;
    case DSV_STARTUP_COMPLETION_PC:
    case DSV_BREAK_AT_THIS_PC: return -1;
    case DSV_CONTEXT_AWARE_STEPPING: return 1;
    case DSV_QVT_ENABLED: return 1;
    default: return 0;
  }
}

struct Halts : CDeviceEventListener {
  Halts() { DEVEVT_AddListener(this); }
  ~Halts() override { DEVEVT_RemoveListener(this); }
  std::vector<std::pair<U64, int>> Halt;
  int Connected = 0, Resets = 0;
  U64 ResetPC = 0;
  std::string Log;  // the device's messages, shown when a test fails
  void OnDeviceLogMsg(const char* text, U32) override { Log += std::string(text ? text : "") + "\n"; }
  void OnDeviceHaltDone(U64 pc, HALT_REASONS r) override { Halt.push_back({pc, (int)r}); }
  void OnDeviceConnectDone(CONNECT_MODES) override { Connected++; }
  std::vector<U64> Steps;
  void OnDeviceStepInstDone(U64 pc) override { Steps.push_back(pc); }
  void OnDeviceResetDone(U64 pc, RESET_MODES) override {
    Resets++;
    ResetPC = pc;
  }
};

class RunCtlSimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TEST_EnsureCoreApp("device_sim_tests");
    APP_GuiThreadId = QThread::currentThreadId();
    DEVEVT_ResetRing();
    PROBELIB_ResetForTest(ZELTA_BIN_DIR);
    ASSERT_EQ(PROBELIB_LoadOptional(), 1);
    m_dev = std::make_unique<CDevice>(false);
    m_oldDebug = APP_CmdLineOptions.debug;
    APP_CmdLineOptions.debug = true;
  }
  void TearDown() override {
    if (m_dev) m_dev->Disconnect();
    m_dev.reset();
    DEVEVT_ResetRing();
    APP_CmdLineOptions.debug = m_oldDebug;
    if (HasFailure()) printf("%s", m_halts.Log.c_str());
  }
  bool m_oldDebug = false;
  void Drain() {
    for (;;) {
      DEVEVT_EVENT e;
      DEVEVT_PopEvent(&e);
      if (!e.code) return;
      DEVEVT_DispatchEvent(&e);
    }
  }
  int Post(int type, U64 p0 = 0, U64 p1 = 0) { return testcommon::PostJob(*m_dev, type, p0, p1); }
  // Runs passes until the predicate holds or 10 s pass.
  template <typename F>
  bool RunUntil(F done) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 10000) {
      m_dev->ProcessJobs();
      Drain();
      if (done()) return true;
      QThread::msleep(2);
    }
    return false;
  }
  // Connects in mode 0 and downloads the fixture's loadable segments.
  bool ConnectAndDownload(const std::string& fixture, const char* device) {
    if (m_dev->SetConfigParam(DCP_DEVICE_NAME, device) != 0) return false;
    Post(JT_CONNECT, CM_DOWNLOAD_RESET);
    if (!RunUntil([&] { return m_halts.Connected == 1; })) return false;
    Post(JT_BEGIN_DOWNLOAD);
    for (const Segment& s : LoadSegments(Fixture(fixture, ".elf"))) {
      DEVICE_JOB job{};
      job.JobType = JT_WRITE_MEM;
      job.Param0 = s.Addr;
      job.Param1 = s.Data.size();
      job.Param2 = 0x4000;
      job.Param4 = MA_CODE | MA_ALLOW_TARGET;
      if (m_dev->AllocJobParam(&job, 0, (U32)s.Data.size()) < 0) return false;
      memcpy(job.DynParam0, s.Data.data(), s.Data.size());
      m_dev->ScheduleJob(&job, CDevice::GetDefaultJobPrio(JT_WRITE_MEM));
    }
    Post(JT_END_DOWNLOAD, 0, 1);
    m_dev->ProcessJobs();
    Drain();
    return m_dev->GetDownloadErrorCode() == 0;
  }
  TEST_ServicesGuard<DEVICE_SERVICES> m_services{DEVICE_SetServices, DEVICE_SERVICES{nullptr, &_SysVar, nullptr}};
  TEST_ServicesGuard<DEVCORE_SERVICES> m_core{DEVCORE_SetServices, CortexM()};
  std::unique_ptr<CDevice> m_dev;
  Halts m_halts;
};

TEST_F(RunCtlSimTest, ConnectDownloadResetAndRunToMain) {
  const std::string fx = "demo_cm3_O0_dw5";
  ASSERT_TRUE(ConnectAndDownload(fx, "VexoSim-CM3"));
  // Flash read back equals objcopy's image.
  const std::vector<U8> bin = ReadFile(Fixture(fx, ".bin"));
  ASSERT_GT(bin.size(), 64u);
  std::vector<U8> got(bin.size()), st(bin.size());
  ASSERT_EQ(m_dev->ReadMem(0, (U32)bin.size(), 0x1000, 0, MA_ALLOW_TARGET, nullptr, got.data(), st.data()),
            (int)bin.size());
  EXPECT_EQ(got, bin);
  // Reset halts at the reset vector.
  Post(JT_RESET, RM_RESET_HALT);
  ASSERT_TRUE(RunUntil([&] { return m_halts.Resets == 1; }));
  U32 vector;
  memcpy(&vector, bin.data() + 4, 4);
  EXPECT_EQ(m_halts.ResetPC, (U64)(vector & ~1u));
  // Run to main: a halt with reason 4 at nm's address.
  const U64 mainAddr = Symbols(Fixture(fx, ".elf"))["main"] & ~1ull;
  ASSERT_NE(mainAddr, 0u);
  Post(JT_RUN_TO, mainAddr, ~0ull);
  ASSERT_TRUE(RunUntil([&] { return !m_halts.Halt.empty(); }));
  EXPECT_EQ(m_halts.Halt[0], (std::pair<U64, int>{mainAddr, 4}));
  EXPECT_EQ(m_dev->GetBPCount(), 0);  // the hidden breakpoint is swept away
}

// Memory write jobs inside RAM, across its end (0x20010000) and outside it,
// alone and as one range of a multiple write: a job that wrote fewer bytes
// than it was given fails, and the device's record says how many it wrote
// and the first address it missed.
TEST_F(RunCtlSimTest, ShortWriteJobsFailAndSayHowFarTheyCame) {
  ASSERT_TRUE(ConnectAndDownload("demo_cm3_O0_dw5", "VexoSim-CM3"));
  struct Outcomes : CDeviceEventListener {
    Outcomes() { DEVEVT_AddListener(this); }
    ~Outcomes() override { DEVEVT_RemoveListener(this); }
    int done = 0, failed = 0;
    void OnDeviceWriteMemDone(U64, U32, U8*) override { done++; }
    void OnDeviceWriteMemFailed(U64, U32, U8*) override { failed++; }
    void OnDeviceWriteMemMultipleDone(U32, U64*, U32*) override { done++; }
    void OnDeviceWriteMemMultipleFailed(U32, U64*, U32*) override { failed++; }
  } outcomes;
  struct Case {
    const char* name;
    U64 addr;
    U32 count;
    U64 written;   // bytes the target took
    U64 failedAt;  // the first it did not (unused when all went)
  };
  const Case cases[] = {
      {"inside", 0x20000400, 40, 40, 0},
      {"across the end", 0x2000FFF0, 40, 16, 0x20010000},
      {"outside", 0x30000000, 40, 0, 0x30000000},
      {"one byte outside", 0x30000000, 1, 0, 0x30000000},
      {"a word across the end", 0x2000FFFE, 4, 2, 0x20010000},
  };
  std::vector<U8> data(64);
  for (size_t i = 0; i < data.size(); i++) data[i] = U8(i + 1);
  for (const Case& c : cases) {
    for (const bool multiple : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (multiple ? ", multiple" : ""));
      const U64 mark = m_dev->GetWriteJobsDone();
      const int done = outcomes.done, failed = outcomes.failed;
      if (!multiple) {
        ASSERT_EQ(m_dev->ScheduleWriteMem(c.addr, c.count, data.data(), 0, MA_ALLOW_TARGET, nullptr), 0);
      } else {
        const U64 ranges[2] = {c.addr, c.addr + c.count};
        ASSERT_EQ(m_dev->ScheduleWriteMemMultiple(1, ranges, c.count, data.data(), 0, MA_ALLOW_TARGET, nullptr), 0);
      }
      ASSERT_TRUE(RunUntil([&] { return outcomes.done + outcomes.failed > done + failed; }));
      const bool whole = c.written == c.count;
      EXPECT_EQ(outcomes.failed - failed, whole ? 0 : 1);
      EXPECT_EQ(m_dev->GetWriteJobsDone(), mark + 1);
      U64 written = 0, failedAt = 0;
      EXPECT_EQ(DEVICE_SumShortfalls(m_dev->GetWriteShortfallsSince(mark, c.addr, c.count), c.addr, c.count, &written,
                                     &failedAt),
                !whole);
      EXPECT_EQ(written, c.written);
      if (!whole) {
        EXPECT_EQ(failedAt, c.failedAt);
      }
      // What the target took reads back.
      if (c.written) {
        std::vector<U8> back(c.written), st(c.written);
        ASSERT_EQ(m_dev->ReadMem(c.addr, (U32)c.written, 0, 0, MA_ALLOW_TARGET, nullptr, back.data(), st.data()),
                  (int)c.written);
        EXPECT_TRUE(std::equal(back.begin(), back.end(), data.begin()));
      }
    }
  }
}

TEST_F(RunCtlSimTest, UserBreakpointHitsAgainAfterResume) {
  const std::string fx = "demo_cm3_O0_dw5";
  ASSERT_TRUE(ConnectAndDownload(fx, "VexoSim-CM3"));
  Post(JT_RESET, RM_RESET_HALT);
  ASSERT_TRUE(RunUntil([&] { return m_halts.Resets == 1; }));
  std::map<std::string, U64> sym = Symbols(Fixture(fx, ".elf"));
  const U64 fn = sym["demo_loop_step"] & ~1ull;
  ASSERT_NE(fn, 0u);
  Post(JT_SET_BP, fn, BP_STATE_ON);
  Post(JT_CONTINUE, 0);
  ASSERT_TRUE(RunUntil([&] { return m_halts.Halt.size() == 1; }));
  EXPECT_EQ(m_halts.Halt[0], (std::pair<U64, int>{fn, 2}));
  Post(JT_CONTINUE, 0);
  ASSERT_TRUE(RunUntil([&] { return m_halts.Halt.size() == 2; }));
  EXPECT_EQ(m_halts.Halt[1], (std::pair<U64, int>{fn, 2}));
  EXPECT_EQ(m_dev->BpListGet(fn).HitCnt, 2u);
}

// A memory access that halts a running target around itself can meet a
// target that has just stopped at a breakpoint on its own, before the
// device's halt handling saw it. The breakpoint hit is not lost: the target
// is not resumed after the access, and the next pass reports the hit at the
// first pass through the breakpoint.
TEST_F(RunCtlSimTest, HaltedMemoryAccessKeepsABreakpointHitItMeets) {
  const std::string fx = "demo_cm3_O0_dw5";
  ASSERT_TRUE(ConnectAndDownload(fx, "VexoSim-CM3"));
  Post(JT_RESET, RM_RESET_HALT);
  ASSERT_TRUE(RunUntil([&] { return m_halts.Resets == 1; }));
  std::map<std::string, U64> sym = Symbols(Fixture(fx, ".elf"));
  const U64 fn = sym["demo_loop_step"] & ~1ull, counter = sym["g_loop_counter"];
  ASSERT_NE(fn, 0u);
  ASSERT_NE(counter, 0u);
  Post(JT_SET_BP, fn, BP_STATE_ON);
  // Resumed, and stopped at the breakpoint with no pass of the device after
  // the stop. A pass can see the stop itself when the target is quick; then
  // the next time round is taken.
  bool caught = false;
  for (int attempt = 0; attempt < 50 && !caught; attempt++) {
    Post(JT_CONTINUE, 0);
    m_dev->ProcessJobs();
    if (m_dev->IsHalted()) {
      Drain();
      continue;
    }
    QElapsedTimer t;
    t.start();
    while (PROBEAPI_IsHalted() != 1 && t.elapsed() < 10000) QThread::msleep(1);
    ASSERT_EQ(PROBEAPI_IsHalted(), 1) << "the target stops at the breakpoint";
    caught = true;
  }
  ASSERT_TRUE(caught);
  const size_t halts = m_halts.Halt.size();
  const U32 hits = m_dev->BpListGet(fn).HitCnt;
  // The access as the target-data cache makes it for a running target.
  U8 before[4] = {}, st[4] = {};
  m_dev->HaltBeforeMemoryIO();
  ASSERT_EQ(m_dev->ReadMemSimple(counter, 4, 0, MA_ALLOW_TARGET, nullptr, before, st), 4);
  m_dev->ResumeAfterMemoryIO();
  ASSERT_TRUE(RunUntil([&] { return m_halts.Halt.size() == halts + 1; }));
  EXPECT_EQ(m_halts.Halt.back(), (std::pair<U64, int>{fn, 2}));
  U8 after[4] = {};
  ASSERT_EQ(m_dev->ReadMem(counter, 4, 0, 0, MA_ALLOW_TARGET, nullptr, after, st), 4);
  EXPECT_EQ(memcmp(before, after, 4), 0) << "the program did not pass the breakpoint again";
  EXPECT_EQ(m_dev->BpListGet(fn).HitCnt, hits + 1);
}

// A breakpoint whose condition never holds (every pass halts, the answer
// "no" resumes it): a halt job posted at any moment of that loop, also while
// a condition is being decided, is reported promptly, and the loop resumes
// as often as the program passes.
TEST_F(RunCtlSimTest, HaltIsPromptUnderAConditionThatNeverHolds) {
  struct No : CDeviceEventListener {
    CDevice* Dev = nullptr;
    int Asked = 0;
    bool Hold = false;    // keep the next answer back
    U64 Pending = ~0ull;  // the question kept back
    void OnDeviceEvalBPCondition(U64 pc) override {
      Asked++;
      if (Hold) {
        Pending = pc;
        Hold = false;
      } else {
        Dev->NotifyBPCondition(pc, false);
      }
    }
  } no;
  no.Dev = m_dev.get();
  DEVEVT_AddListener(&no);
  const std::string fx = "demo_cm3_O0_dw5";
  ASSERT_TRUE(ConnectAndDownload(fx, "VexoSim-CM3"));
  EXPECT_TRUE(m_dev->HasHaltNotification());
  Post(JT_RESET, RM_RESET_HALT);
  ASSERT_TRUE(RunUntil([&] { return m_halts.Resets == 1; }));
  const U64 fn = Symbols(Fixture(fx, ".elf"))["demo_loop_step"] & ~1ull;
  ASSERT_NE(fn, 0u);
  BP bp{};
  bp.Addr = fn;
  bp.State = BP_STATE_ON;
  bp.EvalCond = 1;
  ASSERT_EQ(m_dev->SetBreakpoint(bp), 0);
  double worstMs = 0;
  for (int round = 0; round < 8; round++) {
    const size_t halts = m_halts.Halt.size();
    const int asked = no.Asked;
    Post(JT_CONTINUE, 0);
    // Let the loop go round a few times, then halt at a different moment
    // of it each round; every other round while the answer is kept back.
    no.Pending = ~0ull;
    ASSERT_TRUE(RunUntil([&] { return no.Asked >= asked + 3 + round; })) << round;
    if (round % 2) {
      no.Hold = true;
      ASSERT_TRUE(RunUntil([&] { return no.Pending != ~0ull; })) << round;
    }
    Post(JT_HALT);
    QElapsedTimer t;
    t.start();
    if (no.Pending != ~0ull) {
      m_dev->ProcessJobs();  // the halt job meets the target halted at the breakpoint
      Drain();
      m_dev->NotifyBPCondition(no.Pending, false);
    }
    ASSERT_TRUE(RunUntil([&] { return m_halts.Halt.size() > halts; })) << round;
    worstMs = std::max(worstMs, (double)t.elapsed());
    EXPECT_EQ(m_halts.Halt.back().second, (int)HALT_REASON_HALT) << round;
    EXPECT_FALSE(m_dev->IsRunning()) << round;
    EXPECT_FALSE(m_dev->IsUserHaltRequested()) << round;
  }
  // "Promptly": far below a second even on a loaded machine; the lost halt
  // this guards against never came at all.
  EXPECT_LT(worstMs, 1000.0);
  // A halt the library tells of is taken at once, with the halt polls
  // otherwise held back: on a clock that stands still only the library's
  // word can show the hits.
  TEST_ServicesGuard<DEVICE_SERVICES> device(DEVICE_SetServices,
                                             DEVICE_SERVICES{[]() -> U64 { return 5000; }, &_SysVar, nullptr});
  const int asked = no.Asked;
  Post(JT_CONTINUE, 0);
  EXPECT_TRUE(RunUntil([&] { return no.Asked >= asked + 5; }));
  *device = DEVICE_SERVICES{nullptr, &_SysVar, nullptr};
  device.Reinstall();
  Post(JT_HALT);
  EXPECT_TRUE(RunUntil([&] { return !m_dev->IsRunning() && m_dev->IsHaltHandled(); }));
  DEVEVT_RemoveListener(&no);
}

// The streams of a running target: ITM text through SWO, the QVT terminal
// and its input echoed back by the firmware, power samples at the rate the
// probe picks, and high-speed samples of a counter.
TEST_F(RunCtlSimTest, StreamsFromTheRunningFirmware) {
  const std::string fx = "simio_cm3";
  ASSERT_EQ(m_dev->SetConfigParam(DCP_TARGET_IF, (I64)1), 0);   // SWD, for SWO
  ASSERT_TRUE(ConnectAndDownload(fx, "VexoSim-CM3"));
  Post(JT_RESET, RM_RESET_HALT);
  ASSERT_TRUE(RunUntil([&] { return m_halts.Resets == 1; }));
  ASSERT_EQ(m_dev->StartSWOTrace(48000000, 0, 0x3), 0) << m_dev->GetErrorMsg(DEVICE_ERR_MSG_SWO);
  ASSERT_EQ(m_dev->StartQVT(), 0);
  EXPECT_EQ(m_dev->StartPowerTrace(1, 3000, 0, 0), 2000);
  const U64 counter = Symbols(Fixture(fx, ".elf"))["g_counter"];
  ASSERT_NE(counter, 0u);
  const U64 block[2] = {counter, counter + 4};
  ASSERT_EQ(m_dev->StartHSS(1, block, 1000, 0), 0);
  Post(JT_CONTINUE, 0);

  std::string itm, terminal, data;
  auto take = [](std::string* into, int n, const U8* buf) {
    if (n > 0) into->append(reinterpret_cast<const char*>(buf), (size_t)n);
  };
  U8 buf[256];
  bool wrote = false;
  ASSERT_TRUE(RunUntil([&] {
    take(&itm, m_dev->ReadSWOTrace(0, sizeof buf, buf), buf);
    take(&terminal, m_dev->ReadQVT(0, sizeof buf, buf), buf);
    take(&data, m_dev->ReadQVT(1, sizeof buf, buf), buf);
    if (!wrote && terminal.find("Hello QVT") != std::string::npos) {
      EXPECT_EQ(m_dev->WriteQVT(0, 4, reinterpret_cast<const U8*>("ping")), 4);
      wrote = true;
    }
    return itm.find("Hello ITM\n") != std::string::npos && data.find("echo:ping") != std::string::npos;
  })) << "itm \"" << itm << "\" terminal \"" << terminal << "\" data \"" << data << "\"";
  EXPECT_EQ(terminal, "Hello QVT\n");

  // Power samples and HSS samples (a 4-byte time stamp, then the counter)
  // arrive.
  std::vector<U64> samples(64);
  int powerRead = 0, hssRead = 0;
  U32 lastCount = 0;
  ASSERT_TRUE(RunUntil([&] {
    powerRead += m_dev->ReadPowerTrace(64, samples.data(), 0);
    const int n = m_dev->ReadHSS(120, buf);
    EXPECT_EQ(n % 8, 0);
    if (n >= 8) memcpy(&lastCount, buf + n - 4, 4);
    hssRead += n;
    return powerRead > 0 && hssRead >= 16 && lastCount > 0;
  }));
  EXPECT_EQ(m_dev->StopHSS(), 0);
  EXPECT_EQ(m_dev->StopPowerTrace(), 0);
  EXPECT_EQ(m_dev->StopQVT(), 0);
  Post(JT_HALT);
  ASSERT_TRUE(RunUntil([&] { return !m_halts.Halt.empty(); }));
}

// Stepping, registers and memory against QEMU's GDB stub on the same ELF:
// the device steps the simulated core by JT_STEP_INST, gdb steps QEMU by
// stepi; at the first hit of the same breakpoint both hold the same core
// registers and the same .data and .bss.
class QemuOracleTest : public RunCtlSimTest {
 protected:
  static std::vector<std::string> Qemu(const std::string& elf, const std::string& body) {
    const std::vector<std::string> args = {"qemu-system-arm", "-M", "lm3s6965evb", "-nographic", "-S",
                                           "-monitor", "none", "-serial", "null", "-kernel", elf};
    return QemuGdb(args, elf, body, 300);
  }
  // Address and size of a section, from readelf.
  static std::pair<U64, U64> Section(const std::string& elf, const char* name) {
    FILE* p = popen(("arm-none-eabi-readelf -S -W '" + elf + "'").c_str(), "r");
    std::pair<U64, U64> r{0, 0};
    char line[512];
    while (p && fgets(line, sizeof line, p)) {
      const char* br = strchr(line, ']');
      char n[64], type[64];
      unsigned long long a, off, size;
      if (br && sscanf(br + 1, "%63s %63s %llx %llx %llx", n, type, &a, &off, &size) == 5 && strcmp(n, name) == 0)
        r = {a, size};
    }
    if (p) pclose(p);
    return r;
  }
};

TEST_F(QemuOracleTest, InstructionStepsMatchGdbStepi) {
  if (!HaveTool("gdb-multiarch") || !HaveTool("qemu-system-arm")) GTEST_SKIP() << "no QEMU or gdb-multiarch";
  const std::string fx = "demo_cm3_O0_dw5";
  ASSERT_TRUE(ConnectAndDownload(fx, "VexoSim-CM3"));
  Post(JT_RESET, RM_RESET_HALT);
  ASSERT_TRUE(RunUntil([&] { return m_halts.Resets == 1; }));
  std::vector<U64> sim{m_halts.ResetPC};
  for (int i = 0; i < 200; i++) {
    const size_t before = m_halts.Steps.size();
    Post(JT_STEP_INST);
    ASSERT_TRUE(RunUntil([&] { return m_halts.Steps.size() > before; })) << "step " << i;
    sim.push_back(m_halts.Steps.back());
  }
  std::vector<U64> qemu;
  const std::string body =
      "printf \"PC %x\\n\", $pc\nset $i = 0\nwhile $i < 200\n  stepi\n  printf \"PC %x\\n\", $pc\n"
      "  set $i = $i + 1\nend\n";
  for (const std::string& line : Qemu(Fixture(fx, ".elf"), body)) {
    unsigned long long v;
    if (sscanf(line.c_str(), "PC %llx", &v) == 1) qemu.push_back(v);
  }
  ASSERT_EQ(qemu.size(), 201u);
  for (size_t i = 0; i < sim.size(); i++) ASSERT_EQ(sim[i], qemu[i]) << "step " << i;
}

TEST_F(QemuOracleTest, RegistersAndDataAtABreakpointMatchGdb) {
  if (!HaveTool("gdb-multiarch") || !HaveTool("qemu-system-arm")) GTEST_SKIP() << "no QEMU or gdb-multiarch";
  const std::string fx = "demo_cm3_O0_dw5", elf = Fixture(fx, ".elf");
  ASSERT_TRUE(ConnectAndDownload(fx, "VexoSim-CM3"));
  Post(JT_RESET, RM_RESET_HALT);
  ASSERT_TRUE(RunUntil([&] { return m_halts.Resets == 1; }));
  const U64 fn = Symbols(elf)["demo_loop_step"] & ~1ull;
  ASSERT_NE(fn, 0u);
  Post(JT_SET_BP, fn, BP_STATE_ON);
  Post(JT_CONTINUE, 0);
  ASSERT_TRUE(RunUntil([&] { return m_halts.Halt.size() == 1; }));
  U32 idx[17];
  U64 values[17];
  U8 st[17];
  for (U32 i = 0; i < 17; i++) idx[i] = i;
  ASSERT_EQ(m_dev->ReadRegs(17, idx, values, st), 0);
  const auto data = Section(elf, ".data"), bss = Section(elf, ".bss");
  ASSERT_GT(data.second, 0u);
  ASSERT_GT(bss.second, 0u);
  std::vector<U8> simData(data.second), simBss(bss.second), s1(data.second), s2(bss.second);
  ASSERT_EQ(m_dev->ReadMem(data.first, (U32)data.second, 0x1000, 0, MA_ALLOW_TARGET, nullptr, simData.data(), s1.data()),
            (int)data.second);
  ASSERT_EQ(m_dev->ReadMem(bss.first, (U32)bss.second, 0x1000, 0, MA_ALLOW_TARGET, nullptr, simBss.data(), s2.data()),
            (int)bss.second);

  char body[512];
  snprintf(body, sizeof body,
           "hbreak *0x%llx\ncontinue\n%s\nx/%lluxb 0x%llx\nx/%lluxb 0x%llx\n", (unsigned long long)fn,
           "printf \"R %x %x %x %x %x %x %x %x %x %x %x %x %x %x %x %x %x\\n\", $r0, $r1, $r2, $r3, $r4, $r5, "
           "$r6, $r7, $r8, $r9, $r10, $r11, $r12, $sp, $lr, $pc, $xpsr",
           (unsigned long long)data.second, (unsigned long long)data.first, (unsigned long long)bss.second,
           (unsigned long long)bss.first);
  std::vector<U64> regs;
  std::map<U64, U8> bytes;
  for (const std::string& line : Qemu(elf, body)) {
    if (line.rfind("R ", 0) == 0) {
      std::istringstream s(line.substr(2));
      unsigned long long v;
      while (s >> std::hex >> v) regs.push_back(v);
      continue;
    }
    unsigned long long at;
    if (sscanf(line.c_str(), "0x%llx", &at) != 1) continue;
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::istringstream s(line.substr(colon + 1));
    std::string b;
    while (s >> b) bytes[at++] = (U8)std::stoul(b, nullptr, 16);
  }
  ASSERT_EQ(regs.size(), 17u);
  static const char* const names[17] = {"r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7", "r8",
                                        "r9", "r10", "r11", "r12", "sp", "lr", "pc", "xpsr"};
  for (U32 i = 0; i < 17; i++) EXPECT_EQ(values[i], regs[i]) << names[i];
  for (U64 i = 0; i < data.second; i++) ASSERT_EQ(simData[i], bytes[data.first + i]) << ".data +" << i;
  for (U64 i = 0; i < bss.second; i++) ASSERT_EQ(simBss[i], bytes[bss.first + i]) << ".bss +" << i;
}

TEST_F(QemuOracleTest, WriteWatchpointHaltsWhereGdbWatchDoes) {
  if (!HaveTool("gdb-multiarch") || !HaveTool("qemu-system-arm")) GTEST_SKIP() << "no QEMU or gdb-multiarch";
  const std::string fx = "demo_cm3_O0_dw5", elf = Fixture(fx, ".elf");
  ASSERT_TRUE(ConnectAndDownload(fx, "VexoSim-CM3"));
  Post(JT_RESET, RM_RESET_HALT);
  ASSERT_TRUE(RunUntil([&] { return m_halts.Resets == 1; }));
  // From main on: gdb reports a write only when it changes the value, so
  // the start-up code's clearing of .bss is left behind on both sides.
  std::map<std::string, U64> sym = Symbols(elf);
  const U64 counter = sym["g_loop_counter"], mainAddr = sym["main"] & ~1ull;
  ASSERT_NE(counter, 0u);
  Post(JT_RUN_TO, mainAddr, ~0ull);
  ASSERT_TRUE(RunUntil([&] { return m_halts.Halt.size() == 1; }));
  m_halts.Halt.clear();
  WP wp = WP_New(counter);
  wp.AccessType = AT_WRITE_ONLY;
  wp.AccessSize = AW_WORD;
  wp.State = BP_STATE_ON;
  ASSERT_EQ(m_dev->SetWatchpoint(wp), 0);
  Post(JT_CONTINUE, 0);
  ASSERT_TRUE(RunUntil([&] { return !m_halts.Halt.empty(); }));
  const U64 simPC = m_halts.Halt[0].first;

  char body[256];
  snprintf(body, sizeof body,
           "hbreak *0x%llx\ncontinue\ndelete\nwatch *(unsigned int*)0x%llx\ncontinue\nprintf \"PC %%x\\n\", $pc\n",
           (unsigned long long)mainAddr, (unsigned long long)counter);
  U64 qemuPC = 0;
  for (const std::string& line : Qemu(elf, body)) {
    unsigned long long v;
    if (sscanf(line.c_str(), "PC %llx", &v) == 1) qemuPC = v;
  }
  ASSERT_NE(qemuPC, 0u);
  EXPECT_EQ(simPC, qemuPC);
}

TEST_F(QemuOracleTest, TraceRingOfTheKnownLoopEqualsStepi) {
  if (!HaveTool("gdb-multiarch") || !HaveTool("qemu-system-arm")) GTEST_SKIP() << "no QEMU or gdb-multiarch";
  const std::string fx = "simio_cm3", elf = Fixture(fx, ".elf");
  ASSERT_TRUE(ConnectAndDownload(fx, "VexoSim-CM3"));
  Post(JT_RESET, RM_RESET_HALT);
  ASSERT_TRUE(RunUntil([&] { return m_halts.Resets == 1; }));
  std::map<std::string, U64> sym = Symbols(elf);
  const U64 loop = sym["trace_loop"] & ~1ull, end = sym["trace_loop_end"] & ~1ull;
  ASSERT_NE(loop, 0u);
  ASSERT_NE(end, 0u);
  Post(JT_RUN_TO, loop, ~0ull);
  ASSERT_TRUE(RunUntil([&] { return m_halts.Halt.size() == 1; }));
  ASSERT_EQ(m_dev->StartSimpleInstTrace(), 0) << m_dev->GetErrorMsg(DEVICE_ERR_MSG_TRACE);
  Post(JT_RUN_TO, end, ~0ull);
  ASSERT_TRUE(RunUntil([&] { return m_halts.Halt.size() == 2; }));
  ASSERT_EQ(m_halts.Halt[1].first, end);
  std::vector<U64> ring(1000);
  const int n = m_dev->ReadSimpleInstTrace((U32)ring.size(), ring.data(), nullptr, nullptr);
  ASSERT_GT(n, 0) << m_dev->GetErrorMsg(DEVICE_ERR_MSG_TRACE);
  ring.resize((size_t)n);
  m_dev->StopSimpleInstTrace();

  // gdb: every PC stepped through from the loop's entry up to its end.
  char body[512];
  snprintf(body, sizeof body,
           "hbreak *0x%llx\ncontinue\ndelete\nwhile $pc != 0x%llx\n  printf \"PC %%x\\n\", $pc\n  stepi\nend\n",
           (unsigned long long)loop, (unsigned long long)end);
  std::vector<U64> steps;
  for (const std::string& line : Qemu(elf, body)) {
    unsigned long long v;
    if (sscanf(line.c_str(), "PC %llx", &v) == 1) steps.push_back(v);
  }
  ASSERT_GT(steps.size(), 5u);
  EXPECT_EQ(ring, std::vector<U64>(steps.rbegin(), steps.rend()));  // the trace reads back newest first
}

}  // namespace
