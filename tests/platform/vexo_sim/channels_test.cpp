// Data the simulated probe gathers from the running program: ITM through
// SWO, QVT channels, instruction trace and statistics, semihosting halts,
// high-speed sampling and power samples.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "sim_target.h"

namespace {

class Channels : public SimTargetTest {};

static std::string _ReadSwo(int port, int timeoutMs, size_t want) {
  std::string got;
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (got.size() < want && std::chrono::steady_clock::now() < end) {
    uint8_t buf[64];
    int n = VEXOARM_SWO_ReadStimulus(port, buf, sizeof(buf));
    if (n > 0) {
      got.append((const char*)buf, (size_t)n);
      uint32_t drop = (uint32_t)n;
      VEXO_SWO_Control(VEXO_SWO_CMD_FLUSH, &drop);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  return got;
}

TEST_F(Channels, ItmTextThroughSwo) {
  if (!Load("simio_cm3", "VexoSim-CM3")) return;
  uint32_t speeds[10];
  int n = VEXOARM_SWO_GetCompatibleSpeeds(50000000, 0, speeds, 10);
  ASSERT_GT(n, 0);
  EXPECT_EQ(speeds[0], 50000000u);
  EXPECT_EQ(speeds[1], 25000000u);
  EXPECT_EQ(VEXOARM_SWO_EnableTarget(50000000, 3000000, 0, 0x3), -1);  // not a divisor of the clock
  ASSERT_EQ(VEXOARM_SWO_EnableTarget(50000000, speeds[1], 0, 0x3), 0);
  VEXO_SWO_Control(VEXO_SWO_CMD_FLUSH, nullptr);
  VEXO_GoEx(VEXO_GO_MAX_EMUL_UNLIMITED, 0);
  EXPECT_EQ(_ReadSwo(0, 2000, 10), "Hello ITM\n");
  EXPECT_EQ(_ReadSwo(1, 2000, 9), "port one\n");
  // Without SWO enabled by the probe the firmware's ITM writes go nowhere.
  VEXO_Halt();
  VEXOARM_SWO_DisableTarget(0xFFFFFFFFu);
  VEXO_Reset();
  VEXO_GoEx(VEXO_GO_MAX_EMUL_UNLIMITED, 0);
  EXPECT_EQ(_ReadSwo(0, 50, 1), "");
}

TEST_F(Channels, QvtUpAndDownChannels) {
  for (const SimFixture& c : kSimioFixtures) {
    SCOPED_TRACE(c.Fixture);
    if (!Load(c.Fixture, c.Device)) return;
    char err[128] = "";
    // RISC-V: search a given range; Cortex-M: the device's RAM.
    const char* ranges = arm ? "SetQVTSearchRanges" : "SetQVTSearchRanges 0x80000000 0x10000";
    ASSERT_EQ(VEXO_ExecCommand(ranges, err, sizeof(err)), 0) << err;
    // RAM still holds the block of an earlier run of the program: let this
    // run set its block up before the host reads and writes.
    ASSERT_TRUE(RunTo("trace_loop"));
    ASSERT_EQ(VEXO_QVTERMINAL_Control(VEXO_QVT_CMD_START, nullptr), 0);
    VEXO_GoEx(VEXO_GO_MAX_EMUL_UNLIMITED, VEXO_GO_FLAG_OVERSTEP_BP);
    std::string up;
    for (int i = 0; i < 500 && up.size() < 10; i++) {
      char buf[64];
      int n = VEXO_QVTERMINAL_Read(0, buf, sizeof(buf));
      ASSERT_GE(n, 0);
      up.append(buf, (size_t)n);
      if (n == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(up, "Hello QVT\n");
    ASSERT_EQ(VEXO_QVTERMINAL_Write(0, "ping", 4), 4);
    std::string echo;
    for (int i = 0; i < 500 && echo.size() < 9; i++) {
      char buf[64];
      int n = VEXO_QVTERMINAL_Read(1, buf, sizeof(buf));
      ASSERT_GE(n, 0);
      echo.append(buf, (size_t)n);
      if (n == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(echo, "echo:ping");
    VEXO_Halt();
    char rx[8] = {0};
    ASSERT_EQ(VEXO_ReadMemEx_64(Sym("g_rx"), 4, rx, 0), 4);
    EXPECT_STREQ(rx, "ping");
    EXPECT_EQ(VEXO_QVTERMINAL_Read(5, rx, 4), -1);  // no such channel
    EXPECT_EQ(VEXO_QVTERMINAL_Write(1, "x", 1), -1);
    EXPECT_EQ(VEXO_QVTERMINAL_Control(VEXO_QVT_CMD_STOP, nullptr), 0);
    EXPECT_EQ(VEXO_QVTERMINAL_Read(0, rx, 4), -1);  // stopped
    SimDisconnect();
  }
}

// The trace ring holds the PCs of the known loop, read back newest first:
// the sequence single steps visit, reversed; the statistics count fetches, the
// IT-block instruction whose condition failed and the branch not taken.
TEST_F(Channels, InstructionTraceOfKnownLoop) {
  for (const SimFixture& c : kSimioFixtures) {
    SCOPED_TRACE(c.Fixture);
    if (!Load(c.Fixture, c.Device)) return;
    ASSERT_TRUE(RunTo("trace_loop"));
    std::vector<uint32_t> stepped;
    uint32_t pcIdx = arm ? (uint32_t)SIM_CM_PC : (uint32_t)SIM_RV_PC;
    uint32_t saved[2];
    uint32_t idx[2] = {pcIdx, arm ? (uint32_t)SIM_CM_R0 : (uint32_t)SIM_RV_X(10)};
    uint8_t st[2];
    ASSERT_EQ(VEXO_ReadRegs(idx, saved, st, 2), 0);
    EXPECT_EQ(saved[1], 3u);
    while (SimReadPC(arm) != Sym("trace_loop_end") && stepped.size() < 100) {
      stepped.push_back((uint32_t)SimReadPC(arm));
      ASSERT_EQ(VEXO_Step() & 0xFF, 0);
    }
    ASSERT_EQ(VEXO_WriteRegs(idx, saved, st, 2), 0);  // back to the loop start
    ASSERT_EQ(VEXO_STRACE_Start(), 0);
    int bp = VEXO_SetBPEx_64(Sym("trace_loop_end"), VEXO_BP_TYPE_ANY);
    VEXO_GoEx(VEXO_GO_MAX_EMUL_UNLIMITED, VEXO_GO_FLAG_OVERSTEP_BP);
    ASSERT_TRUE(SimWaitHalted());
    VEXO_ClrBPEx((uint32_t)bp);
    std::vector<uint32_t> pcs(200);
    std::vector<VEXO_STRACE_TIMESTAMP_INFO> ts(200);
    int nts = -1;
    int n = VEXO_STRACE_ReadEx(pcs.data(), 200, ts.data(), &nts, 0);
    ASSERT_EQ(n, (int)stepped.size());
    pcs.resize((size_t)n);
    EXPECT_EQ(pcs, std::vector<uint32_t>(stepped.rbegin(), stepped.rend()));  // newest first
    EXPECT_EQ(nts, n);
    for (int i = 1; i < n; i++) EXPECT_LT(ts[(size_t)i].Timestamp, ts[(size_t)i - 1].Timestamp);
    // Each stamp names its instruction's place in the read.
    for (int i = 0; i < n; i++) EXPECT_EQ(ts[(size_t)i].Index, (uint32_t)i);
    EXPECT_EQ(VEXO_STRACE_Read(pcs.data(), 10), 0);  // the ring was emptied

    uint32_t span = (uint32_t)(Sym("trace_loop_end") - Sym("trace_loop"));
    uint32_t items = 2 * (span / 2 + 1);
    std::vector<uint64_t> stats(items);
    ASSERT_EQ(VEXO_STRACE_GetInstStats(stats.data(), (uint32_t)Sym("trace_loop"), items, 8, 9), (int)items);
    uint32_t h = span / 2;
    EXPECT_EQ(stats[0], 1u);                        // the first instruction ran once
    uint32_t body = (uint32_t)(Sym("trace_loop_body") - Sym("trace_loop")) / 2;
    EXPECT_EQ(stats[body], 3u);
    EXPECT_EQ(stats[h], (uint64_t)stepped.size());  // fetch total
    // The loop's branch back is fetched three times and not taken (its
    // condition fails) the last time.
    const uint32_t back = arm ? body + 5 : body + 4;
    EXPECT_EQ(stats[back], 3u);
    EXPECT_EQ(stats[h + 1 + back], 1u);
    if (arm) {
      // addeq is fetched three times (stepped and traced each time); its
      // condition fails twice.
      EXPECT_EQ(stats[body + 3], 3u);
      EXPECT_EQ(stats[h + 1 + body + 3], 2u);
      EXPECT_EQ(stats[2 * h + 1], 3u);  // skip total
      EXPECT_EQ(VEXO_ReadReg(SIM_CM_R0), 106u);
    } else {
      EXPECT_EQ(VEXO_ReadReg(SIM_RV_X(10)), 6u);
      EXPECT_EQ(stats[2 * h + 1], 1u);
    }
    VEXO_STRACE_Stop();
    SimDisconnect();
  }
}

// BKPT 0xAB / the RISC-V semihosting sequence halts the core at the request
// with the operation and its argument in the registers.
TEST_F(Channels, SemihostingHalts) {
  for (const SimFixture& c : kSimioFixtures) {
    SCOPED_TRACE(c.Fixture);
    if (!Load(c.Fixture, c.Device)) return;
    ASSERT_TRUE(RunTo("main"));  // after the start-up code cleared .bss
    ASSERT_EQ(VEXO_WriteU32((uint32_t)Sym("g_mode"), 1), 0);
    VEXO_GoEx(VEXO_GO_MAX_EMUL_UNLIMITED, VEXO_GO_FLAG_OVERSTEP_BP);
    ASSERT_TRUE(SimWaitHalted());
    EXPECT_EQ(SimHaltReason(), (uint32_t)VEXO_HALT_REASON_BKPT_INSTR);
    uint64_t pc = SimReadPC(arm);
    uint32_t insn = SimReadU32(pc);
    if (arm) {
      EXPECT_EQ(insn & 0xFFFF, 0xBEABu);
    } else {
      EXPECT_EQ(insn, 0x00100073u);                 // ebreak
      EXPECT_EQ(SimReadU32(pc - 4), 0x01F01013u);   // slli x0, x0, 0x1f
    }
    uint32_t idx[2] = {arm ? (uint32_t)SIM_CM_R0 : (uint32_t)SIM_RV_X(10),
                       arm ? (uint32_t)SIM_CM_R1 : (uint32_t)SIM_RV_X(11)};
    uint32_t val[2];
    uint8_t st[2];
    ASSERT_EQ(VEXO_ReadRegs(idx, val, st, 2), 0);
    EXPECT_EQ(val[0], 4u);  // SYS_WRITE0
    char text[32] = {0};
    ASSERT_EQ(VEXO_ReadMemEx(val[1], 18, text, 0), 18);
    EXPECT_STREQ(text, "Hello semihosting\n");
    // Resuming without serving the request halts there again.
    VEXO_GoEx(VEXO_GO_MAX_EMUL_UNLIMITED, VEXO_GO_FLAG_OVERSTEP_BP);
    ASSERT_TRUE(SimWaitHalted());
    EXPECT_EQ(SimReadPC(arm), pc);
    // Served: result in r0/a0, PC past the request.
    uint32_t pcIdx = arm ? (uint32_t)SIM_CM_PC : (uint32_t)SIM_RV_PC;
    uint32_t w[2] = {idx[0], pcIdx};
    uint32_t wv[2] = {0, (uint32_t)pc + (arm ? 2u : 8u)};
    ASSERT_EQ(VEXO_WriteRegs(w, wv, st, 2), 0);
    ASSERT_TRUE(RunTo("touch_watched"));
    EXPECT_EQ(SimReadU32(Sym("g_semihost_result")), 0u);
    SimDisconnect();
  }
}

// HSS reads the chosen block while the program runs; power samples are
// higher while the core executes than while it sleeps in WFI.
TEST_F(Channels, HighSpeedAndPowerSampling) {
  if (!Load("simio_cm3", "VexoSim-CM3")) return;
  VEXO_HSS_MEM_BLOCK_DESC blk{(uint32_t)Sym("g_counter"), 4, 0};
  ASSERT_EQ(VEXO_HSS_Start(&blk, 1, 1000, 0), 0);
  VEXO_POWERTRACE_CAPS caps{sizeof(caps), 0, 0};
  ASSERT_EQ(VEXO_POWERTRACE_Control(VEXO_POWER_CMD_GET_CAPS, nullptr, &caps), 0);
  EXPECT_EQ(caps.ChannelMask, 1u);
  VEXO_POWERTRACE_SETUP setup{sizeof(setup), 1, 3000, 0, 0, 2};
  EXPECT_EQ(VEXO_POWERTRACE_Control(VEXO_POWER_CMD_SETUP, &setup, nullptr), 2000);
  ASSERT_EQ(VEXO_POWERTRACE_Control(VEXO_POWER_CMD_START, nullptr, nullptr), 0);
  VEXO_GoEx(VEXO_GO_MAX_EMUL_UNLIMITED, 0);
  // Sampling runs on wall-clock periods and a busy machine may give the
  // sampler little time: collect until both channels hold enough samples.
  std::vector<uint8_t> hss;
  std::vector<uint64_t> run;
  auto collect = [&]() {
    uint8_t hb[4096];
    int k = VEXO_HSS_Read(hb, sizeof hb);
    if (k > 0) hss.insert(hss.end(), hb, hb + k);
    uint64_t pb[1024];
    int m = VEXO_POWERTRACE_Read(pb, 1024);
    if (m > 0) run.insert(run.end(), pb, pb + m);
  };
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  collect();
  for (int i = 0; i < 1000 && (hss.size() < 8 * 10 || run.size() <= 20); i++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    collect();
  }
  EXPECT_EQ(VEXO_HSS_Stop(), 0);
  collect();
  int n = (int)hss.size();
  // Samples of a U32 stamp and the 4 block bytes.
  ASSERT_GE(n, 8 * 10);
  ASSERT_EQ(n % 8, 0);
  uint32_t t0, t1, c0, c1;
  memcpy(&t0, &hss[0], 4);
  memcpy(&c0, &hss[4], 4);
  memcpy(&t1, &hss[(size_t)n - 8], 4);
  memcpy(&c1, &hss[(size_t)n - 4], 4);
  EXPECT_GT(t1, t0);
  EXPECT_GT(c1, c0);  // sampled while the counter kept counting

  // Now the core sleeps in WFI once per pass and wakes on the millisecond
  // tick: it keeps counting, slowly, and draws less current on average.
  int nr = (int)run.size();
  ASSERT_GT(nr, 20);
  VEXO_Halt();
  VEXO_WriteU32((uint32_t)Sym("g_mode"), 2);
  uint32_t before = SimReadU32(Sym("g_counter"));
  VEXO_GoEx(VEXO_GO_MAX_EMUL_UNLIMITED, 0);
  auto sleepStart = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  VEXO_POWERTRACE_Control(VEXO_POWER_CMD_FLUSH, nullptr, nullptr);
  std::vector<uint64_t> sleep;
  auto collectSleep = [&]() {
    uint64_t pb[1024];
    int m = VEXO_POWERTRACE_Read(pb, 1024);
    if (m > 0) sleep.insert(sleep.end(), pb, pb + m);
  };
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
  collectSleep();
  for (int i = 0; i < 1000 && sleep.size() <= 20; i++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    collectSleep();
  }
  auto waited = std::chrono::steady_clock::now() - sleepStart;
  int held = VEXO_POWERTRACE_Control(VEXO_POWER_CMD_STOP, nullptr, nullptr);
  uint32_t after = SimReadU32(Sym("g_counter"));
  EXPECT_GT(after, before);
  // About one pass per millisecond of the time the core slept.
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(waited).count();
  EXPECT_LT(after - before, 500u + 2u * (uint32_t)ms);
  ASSERT_GE(held, 0);
  collectSleep();
  int ns = (int)sleep.size();
  ASSERT_GT(ns, 20);
  double meanRun = 0, meanSleep = 0;
  for (int i = 0; i < nr; i++) meanRun += (uint32_t)(run[(size_t)i] >> 32);
  for (int i = 0; i < ns; i++) meanSleep += (uint32_t)(sleep[(size_t)i] >> 32);
  meanRun /= nr;
  meanSleep /= ns;
  EXPECT_GT(meanRun, 10000.0);
  EXPECT_LT(meanSleep, meanRun / 2);
  // Stamps run on one sample period (500 us at 2 kHz) apart, without gaps.
  for (int i = 1; i < nr; i++) ASSERT_EQ((uint32_t)run[(size_t)i] - (uint32_t)run[(size_t)i - 1], 500u) << i;
}

}  // namespace
