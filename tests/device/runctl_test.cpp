// Run control, halt handling, memory, registers and breakpoints of the
// device against the scriptable fake library, with the core support faked
// through its service table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/device_jobs.h"
#include "device_test_util.h"

namespace {

// The fake core: registers 0-15 of a Cortex-M, PC 15 and SP 13; the values
// a test scripts, with register 1 unreadable when asked.
struct FakeCore {
  static U64& Reg(U32 i) {
    static U64 regs[64];
    return regs[i & 63];
  }
  static bool& SecondUnreadable() {
    static bool b = false;
    return b;
  }
  static int& SysRegCalls() {
    static int n = 0;
    return n;
  }
  static I32 Read(U32 n, const U32* idx, U32, U64* v, U8* st) {
    for (U32 i = 0; i < n; i++) {
      v[i] = Reg(idx[i]);
      if (st) st[i] = (SecondUnreadable() && i == 1) ? 1 : 0;
    }
    return 0;
  }
  static I32 Write(U32 n, const U32* idx, U32, const U64* v, U8*) {
    for (U32 i = 0; i < n; i++) Reg(idx[i]) = v[i];
    return 0;
  }
  static DEVCORE_SERVICES Table() {
    DEVCORE_SERVICES s{};
    s.ready = [] { return true; };
    s.instAlign = [] { return 2u; };
    s.addrSize = [] { return 4u; };
    s.pcProbeIndex = [] { return (I32)15; };
    s.spProbeIndex = [] { return (I32)13; };
    s.readRegs = &Read;
    s.writeRegs = &Write;
    return s;
  }
};

class RunCtlTest : public FakeDeviceTest {
 protected:
  void SetUp() override {
    FakeDeviceTest::SetUp();
    for (int i = 0; i < DSV_COUNT; i++) TestEnv::Var((DEVICE_SYSVARS)i) = (i == 1 || i == 2) ? -1 : 0;
    TestEnv::Var(DSV_INITIAL_PROGRAM_OP_COMPLETE) = 1;
    FakeCore::SecondUnreadable() = false;
    for (U32 i = 0; i < 64; i++) FakeCore::Reg(i) = 0x100 + i;
  }
  // Connects in attach mode and leaves the target halted and reported.
  void ConnectHalted() {
    ASSERT_EQ(m_dev->Connect(CM_ATTACH), 0);
    ASSERT_TRUE(m_dev->IsConnected());
    ProcessUntilQuiet();
    TEST_DrainEvents();
  }
  void ProcessUntilQuiet() {
    for (int i = 0; i < 5; i++) m_dev->ProcessJobs();
  }
  TEST_ServicesGuard<DEVICE_SERVICES> m_services{DEVICE_SetServices,
                                                 DEVICE_SERVICES{&TestEnv::Now, &TestEnv::SysVar, nullptr}};
  TEST_ServicesGuard<DEVCORE_SERVICES> m_core{DEVCORE_SetServices, FakeCore::Table()};
};

// ---- Connect ----------------------------------------------------------------

TEST_F(RunCtlTest, AttachModesSendTheirCommandsAndDownloadModeDoesNot) {
  struct Case {
    CONNECT_MODES mode;
    bool attachCommands;
    U8 resetPendingAfter;
  } cases[] = {{CM_DOWNLOAD_RESET, false, 1}, {CM_ATTACH, true, 0}, {CM_ATTACH_HALT, true, 0}};
  for (const Case& c : cases) {
    m_fake->Reset();
    ASSERT_EQ(m_dev->Connect(c.mode), 0) << c.mode;
    std::vector<std::string> cmds;
    for (int i = 0; i < m_fake->CommandCount(); i++) cmds.push_back(m_fake->Command(i));
    const bool skip = std::find(cmds.begin(), cmds.end(), "SetSkipInitECCRAMOnConnect=1") != cmds.end();
    const bool force = std::find(cmds.begin(), cmds.end(), "ForceAttachTarget=1") != cmds.end();
    EXPECT_EQ(skip, c.attachCommands) << c.mode;
    EXPECT_EQ(force, c.attachCommands) << c.mode;
    EXPECT_TRUE(std::find(cmds.begin(), cmds.end(), "device=") != cmds.end()) << c.mode;
    EXPECT_TRUE(m_dev->IsConnected()) << c.mode;
    EXPECT_EQ(m_dev->Disconnect(), 0);
    EXPECT_FALSE(m_dev->IsConnected());
  }
}

TEST_F(RunCtlTest, LoaderSelectionParsesWholePairsOnly) {
  struct Case {
    const char* text;
    int result;
    std::vector<std::string> commands;
  } cases[] = {
      {"", -3, {}},
      {" 0x08000000 = Loader A ;0x10000000=B", 0,
       {"DEVICE_SelectLoader BankAddr=0x08000000 Loader=Loader A", "DEVICE_SelectLoader BankAddr=0x10000000 Loader=B"}},
      {"0x08000000=A;0x10000000", -1, {"DEVICE_SelectLoader BankAddr=0x08000000 Loader=A"}},
      {"bank=A", -2, {}},
      {"64K=A", 0, {"DEVICE_SelectLoader BankAddr=64K Loader=A"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> cmds;
    EXPECT_EQ(CDevice::ParseLoaderSelection(c.text, &cmds), c.result) << c.text;
    EXPECT_EQ(cmds, c.commands) << c.text;
  }
  // A bad pair anywhere: the connect fails before the device name goes out
  // and no loader command at all is sent.
  ASSERT_EQ(m_dev->SetConfigParam(DCP_FLASH_LOADER, "0x08000000=A;0x10000000"), 0);
  EXPECT_EQ(m_dev->Connect(CM_ATTACH), -1);
  for (int i = 0; i < m_fake->CommandCount(); i++) {
    EXPECT_EQ(std::string(m_fake->Command(i)).find("DEVICE_SelectLoader"), std::string::npos);
    EXPECT_EQ(std::string(m_fake->Command(i)).find("device="), std::string::npos);
  }
  EXPECT_FALSE(m_dev->IsConnected());
}

TEST_F(RunCtlTest, DeviceNameRefusedClosesTheProbe) {
  m_fake->SetText("CommandAnswer", "unknown device");
  EXPECT_EQ(m_dev->Connect(CM_ATTACH), -1);
  EXPECT_FALSE(m_dev->IsConnected());
  EXPECT_GE(m_fake->Calls("VEXO_Close"), 1);
}

// ---- Halts --------------------------------------------------------------------

TEST_F(RunCtlTest, UserBreakpointHaltReportsReasonTwoAndCountsTheHit) {
  RecordingListener rec;
  ConnectHalted();
  ASSERT_EQ(m_dev->SetBreakpoint(0x1000, BP_STATE_ON, BP_TYPE_ANY), 0);
  FakeCore::Reg(15) = 0x1000;
  // Running, then halted at the breakpoint.
  m_fake->Set("IsHalted", 0);
  m_dev->CheckHandleResume(-1);
  ASSERT_TRUE(m_dev->IsRunning());
  m_fake->Set("IsHalted", 1);
  rec.Ops.clear();
  m_dev->ProcessJobs();
  TEST_DrainEvents();
  EXPECT_NE(rec.Joined().find("OnDeviceHaltDone(1000,2)"), std::string::npos) << rec.Joined();
  EXPECT_EQ(m_dev->BpListGet(0x1000).HitCnt, 1u);
  EXPECT_EQ(m_dev->GetLastExecKind(), HALT_REASON_BP);
}

TEST_F(RunCtlTest, ConditionAnsweredFalseResumesUnreported) {
  RecordingListener rec;
  ConnectHalted();
  BP bp{};
  bp.Addr = 0x2000;
  bp.State = BP_STATE_ON;
  bp.EvalCond = 1;
  m_dev->SetBreakpoint(bp);
  FakeCore::Reg(15) = 0x2000;
  m_fake->Set("IsHalted", 0);
  m_dev->CheckHandleResume(-1);
  m_fake->Set("IsHalted", 1);
  rec.Ops.clear();
  m_dev->ProcessJobs();
  TEST_DrainEvents();
  EXPECT_EQ(rec.Joined().find("OnDeviceHaltDone"), std::string::npos) << rec.Joined();
  const int goBefore = m_fake->Calls("VEXO_GoEx");
  m_fake->Set("IsHalted", 0);  // the target runs once resumed
  m_dev->NotifyBPCondition(0x2000, false);  // the GUI's answer through the inbox
  m_dev->ProcessJobs();
  TEST_DrainEvents();
  EXPECT_EQ(m_fake->Calls("VEXO_GoEx"), goBefore + 1);
  EXPECT_TRUE(m_dev->IsRunning());
  EXPECT_EQ(rec.Joined().find("OnDeviceHaltDone"), std::string::npos) << rec.Joined();
  EXPECT_EQ(m_dev->BpListGet(0x2000).HitCnt, 1u);
}

// A halt job that arrives while a condition is being decided: the target is
// halted already, so nothing goes to the probe, but a condition answered
// false then ends in the user's halt (reason 0, not the breakpoint's) and
// not in a resume. A halt job on a target whose halt was reported leaves no
// request behind: the next hit still asks for its condition.
TEST_F(RunCtlTest, HaltWhileAConditionIsDecidedIsReportedNotLost) {
  struct Asked : CDeviceEventListener {
    int n = 0;
    void OnDeviceEvalBPCondition(U64) override { n++; }
  } asked;
  DEVEVT_AddListener(&asked);
  RecordingListener rec;
  ConnectHalted();
  BP bp{};
  bp.Addr = 0x2000;
  bp.State = BP_STATE_ON;
  bp.EvalCond = 1;
  m_dev->SetBreakpoint(bp);
  FakeCore::Reg(15) = 0x2000;
  auto hitAndAsk = [&] {
    const int before = asked.n;
    m_fake->Set("IsHalted", 0);
    m_dev->TestConnectionLost();  // notices the run at once
    ASSERT_TRUE(m_dev->IsRunning());
    m_fake->Set("IsHalted", 1);
    rec.Ops.clear();
    m_dev->ProcessJobs();
    TEST_DrainEvents();
    ASSERT_EQ(asked.n, before + 1);
  };
  for (bool viaGui : {false, true}) {
    SCOPED_TRACE(viaGui ? "flag set before the post" : "bare halt job");
    hitAndAsk();
    const int haltsBefore = m_fake->Calls("VEXO_Halt"), goBefore = m_fake->Calls("VEXO_GoEx");
    if (viaGui) m_dev->SetUserHaltRequested(true);
    ASSERT_GE(testcommon::PostJob(*m_dev, JT_HALT), 0);
    m_dev->ProcessJobs();
    m_dev->NotifyBPCondition(0x2000, false);
    m_dev->ProcessJobs();
    TEST_DrainEvents();
    EXPECT_EQ(m_fake->Calls("VEXO_Halt"), haltsBefore);
    EXPECT_EQ(m_fake->Calls("VEXO_GoEx"), goBefore);
    EXPECT_NE(rec.Joined().find("OnDeviceHaltDone(2000,0)"), std::string::npos) << rec.Joined();
    EXPECT_FALSE(m_dev->IsRunning());
    EXPECT_FALSE(m_dev->IsUserHaltRequested());
  }
  // Halted and reported: a halt job changes nothing, the next run's hit is
  // decided by its condition again.
  ASSERT_GE(testcommon::PostJob(*m_dev, JT_HALT), 0);
  m_dev->ProcessJobs();
  EXPECT_FALSE(m_dev->IsUserHaltRequested());
  hitAndAsk();
  EXPECT_EQ(rec.Joined().find("OnDeviceHaltDone"), std::string::npos) << rec.Joined();
  DEVEVT_RemoveListener(&asked);
}

TEST_F(RunCtlTest, InvalidHaltStatusGivesOneConnectionLostEvent) {
  struct Lost : CDeviceEventListener {
    int n = 0;
    void OnDeviceConnectionLost() override { n++; }
  };
  Lost lost;
  DEVEVT_AddListener(&lost);
  ConnectHalted();
  m_fake->Set("IsHalted", 0);
  m_dev->CheckHandleResume(-1);
  m_fake->Set("IsHalted", -1);
  for (int i = 0; i < 20; i++) m_dev->ProcessJobs();
  EXPECT_EQ(m_dev->TestConnectionLost(), 1);
  TEST_DrainEvents();
  EXPECT_EQ(lost.n, 1);
  EXPECT_TRUE(m_dev->IsConnectionLost());
  DEVEVT_RemoveListener(&lost);
}

TEST_F(RunCtlTest, PollsWithinTheIntervalDoNotReachTheProbe) {
  ConnectHalted();
  TEST_ServicesGuard<DEVICE_SERVICES> clock(DEVICE_SetServices, DEVICE_SERVICES{[] { return (U64)TestEnv::Clock(); },
                                                                             &TestEnv::SysVar, nullptr});
  TestEnv::Clock() += 100000;
  EXPECT_EQ(m_dev->PollTargetHaltStatus(50), 1);
  const int calls = m_fake->Calls("VEXO_IsHalted");
  TestEnv::Clock() += 30;
  EXPECT_EQ(m_dev->PollTargetHaltStatus(50), -2);
  EXPECT_EQ(m_fake->Calls("VEXO_IsHalted"), calls);
}

// A halt that another caller's poll finds (a register or memory access while
// the target runs) is the halt detection's news: its next pass reports it,
// though its own poll would still be inside the interval that poll began.
TEST_F(RunCtlTest, AHaltAnotherPollFoundIsReportedWithinTheInterval) {
  RecordingListener rec;
  ConnectHalted();
  TEST_ServicesGuard<DEVICE_SERVICES> clock(DEVICE_SetServices, DEVICE_SERVICES{[] { return (U64)TestEnv::Clock(); },
                                                                             &TestEnv::SysVar, nullptr});
  TestEnv::Clock() += 100000;
  m_fake->Set("IsHalted", 0);
  m_dev->CheckHandleResume(-1);
  ASSERT_TRUE(m_dev->IsRunning());
  FakeCore::Reg(15) = 0x1000;
  m_fake->Set("IsHalted", 1);
  TestEnv::Clock() += 100;
  EXPECT_TRUE(m_dev->IsTargetHalted());
  rec.Ops.clear();
  m_dev->ProcessJobs();
  TEST_DrainEvents();
  EXPECT_NE(rec.Joined().find("OnDeviceHaltDone(1000,"), std::string::npos) << rec.Joined();
  EXPECT_FALSE(m_dev->IsRunning());
}

TEST_F(RunCtlTest, NoMemoryBeforeTheInitialProgramOperation) {
  ConnectHalted();
  TestEnv::Var(DSV_INITIAL_PROGRAM_OP_COMPLETE) = 0;
  EXPECT_FALSE(m_dev->CanAccessMemory(0));
  EXPECT_TRUE(m_dev->CanAccessMemory(MA_ALLOW_TARGET));
}

// ---- Memory ---------------------------------------------------------------------

TEST_F(RunCtlTest, PartialBlockReadRetriedInChunks) {
  ConnectHalted();
  m_fake->Set("ReadLimit", 6);
  U8 data[10], st[10];
  EXPECT_EQ(m_dev->ReadMemSimple(0x20000001, 10, 0, 0x1, nullptr, data, st), 6);
  for (int i = 0; i < 10; i++) EXPECT_EQ(st[i], i < 6 ? 0 : 1) << i;
  const int reads = m_fake->Calls("VEXO_ReadMemEx");
  memset(st, 0xEE, sizeof st);
  EXPECT_EQ(m_dev->ReadMem(0x20000001, 10, 2, 0, 0x1, nullptr, data, st), 10);
  EXPECT_EQ(m_fake->Calls("VEXO_ReadMemEx"), reads + 3);  // the whole, then two chunks of 2
  for (int i = 0; i < 10; i++) {
    EXPECT_EQ(st[i], 0) << i;
    EXPECT_EQ(data[i], (U8)(0x01 + i)) << i;
  }
}

TEST_F(RunCtlTest, ValidationTexts) {
  RecordingListener rec;
  struct Case {
    bool connect;
    U64 addr;
    U32 count;
    int result;
    const char* text;
  } cases[] = {
      {false, 0x1000, 4, 0, "ReadMem: not connected to target"},
      {true, 0xFFFFFFFF, 2, 0, "ReadMem: attempting to access 2 bytes at invalid address FFFFFFFF"},
      {true, 0xFFFFFFFF, 1, 1, nullptr},
      {true, ~0ull, 1, 0, "ReadMem: attempting to access 1 bytes at invalid address FFFFFFFF"},
  };
  for (const Case& c : cases) {
    if (c.connect && !m_dev->IsConnected()) ConnectHalted();
    rec.Logs.clear();
    U8 d[4], s[4];
    EXPECT_EQ(m_dev->ReadMem(c.addr, c.count, 0, 0, 0x1, nullptr, d, s), c.result) << std::hex << c.addr;
    TEST_DrainEvents();
    if (c.text) {
      EXPECT_EQ(rec.CountLogs(c.text), 1) << c.text;
      EXPECT_STREQ(CDevice::GetMemAccessMsg(), c.text);
    }
  }
}

TEST_F(RunCtlTest, BigEndianValuesSwapOnlyValueTransfers) {
  ConnectHalted();
  m_fake->Set("Endian", 1);
  m_dev->UpdateEndianess();
  ASSERT_EQ(m_dev->GetDataEndian(), ENDIAN_BIG);
  m_fake->Set("ValueEndian", 1);  // the library hands values in host order
  U8 d[4], s[4];
  ASSERT_EQ(m_dev->ReadMemSimple(0x20000000, 4, 0, 0x1, nullptr, d, s), 4);
  EXPECT_EQ(std::vector<U8>(d, d + 4), (std::vector<U8>{0x00, 0x01, 0x02, 0x03}));
  // Unaligned: one block read, no reversal.
  ASSERT_EQ(m_dev->ReadMemSimple(0x20000001, 4, 0, 0x1, nullptr, d, s), 4);
  EXPECT_EQ(std::vector<U8>(d, d + 4), (std::vector<U8>{0x01, 0x02, 0x03, 0x04}));
  // A write swaps into its own copy: the caller's bytes stay in target order.
  U8 w[4] = {0x11, 0x22, 0x33, 0x44};
  ASSERT_EQ(m_dev->WriteMemSimple(0x20000000, 4, 0, 0, nullptr, w), 4);
  EXPECT_EQ(std::vector<U8>(w, w + 4), (std::vector<U8>{0x11, 0x22, 0x33, 0x44}));
  EXPECT_EQ(m_fake->Args("VEXO_WriteU32")[1], 0x11223344u);
}

TEST_F(RunCtlTest, WriteMultipleStopsAtTheTotal) {
  ConnectHalted();
  U64 ranges[4] = {0x20000000, 0x20000010, 0x20000100, 0x20000120};
  U8 data[48] = {};
  EXPECT_EQ(m_dev->WriteMemMultiple(2, ranges, 40, data, 0, 0, 0, nullptr), 16);
}

TEST_F(RunCtlTest, DirectReadWithoutStatusBuffer) {
  ConnectHalted();
  std::vector<U8> data(6000);
  EXPECT_EQ(CDevice::ReadMemDirect(m_dev.get(), 0x20000000, nullptr, 6000, 0, 0, 0x1, data.data(), nullptr), 6000);
  EXPECT_EQ(data[5999], (U8)(0x20000000 + 5999));
  EXPECT_EQ(CDevice::ReadMemDirect(m_dev.get(), 0x20000000, nullptr, 0, 0, 0, 0x1, data.data(), nullptr), -1);
}

// ---- Registers -------------------------------------------------------------------

TEST_F(RunCtlTest, RegisterReadsStatusesAndAlignment) {
  ConnectHalted();
  FakeCore::SecondUnreadable() = true;
  U32 idx[3] = {0, 1, 2};
  U64 v[3];
  U8 st[3];
  ASSERT_EQ(m_dev->ReadRegs(3, idx, v, st), 0);
  EXPECT_EQ(std::vector<U8>(st, st + 3), (std::vector<U8>{0, 1, 0}));
  EXPECT_EQ(v[1], ~0ull);
  EXPECT_EQ(v[0], 0x100u);
  FakeCore::Reg(15) = 0x123;
  FakeCore::Reg(3) = 0x123;
  U64 pc = 0, r3 = 0;
  ASSERT_EQ(m_dev->ReadReg(15, &pc), 0);
  ASSERT_EQ(m_dev->ReadReg(3, &r3), 0);
  EXPECT_EQ(pc, 0x122u);
  EXPECT_EQ(r3, 0x123u);
  FakeCore::Reg(15) = ~0ull;
  ASSERT_EQ(m_dev->ReadReg(15, &pc), 0);
  EXPECT_EQ(pc, ~0ull);
  // No system register entry: success with 0; a null name: -1 in silence.
  U64 sys = 5;
  EXPECT_EQ(m_dev->ReadSysReg("XPSR", &sys), 0);
  EXPECT_EQ(sys, 0u);
  RecordingListener rec;
  EXPECT_EQ(m_dev->WriteSysReg(nullptr, 1), -1);
  TEST_DrainEvents();
  EXPECT_TRUE(rec.Logs.empty());
}

TEST_F(RunCtlTest, ExecStateLeavesTheUsersLogSettingAlone) {
  ConnectHalted();
  m_dev->SetConfigParam(DCP_SUPPRESS_LOG, (I64)1);
  m_dev->RefreshExecState();
  EXPECT_EQ(m_dev->GetConfig().SuppressLog, 1);
  m_dev->SetConfigParam(DCP_SUPPRESS_LOG, (I64)0);
  m_dev->RefreshExecState();
  EXPECT_EQ(m_dev->GetConfig().SuppressLog, 0);
  EXPECT_FALSE(m_dev->IsLogSilenced());
  // The last known PC survives a reset of the state.
  FakeCore::Reg(15) = 0x4000;
  m_dev->RefreshExecState();
  m_dev->ResetExecState();
  EXPECT_EQ(m_dev->GetLastKnownPC(), 0x4000u);
  EXPECT_EQ(m_dev->GetCurrentPC(), ~0ull);
}

// ---- Breakpoints -------------------------------------------------------------------

TEST_F(RunCtlTest, HiddenBreakpointOnADisabledOneAndTheSweep) {
  ConnectHalted();
  ASSERT_EQ(m_dev->SetBreakpoint(0x3000, BP_STATE_DISABLED, BP_TYPE_ANY), 0);
  EXPECT_EQ(m_fake->BPCount(), 0);
  ASSERT_EQ(m_dev->SetBreakpoint(0x3000, BP_STATE_ON_HIDDEN, BP_TYPE_ANY), 0);
  EXPECT_EQ(m_dev->BpListGet(0x3000).State, (U32)BP_STATE_ON);
  EXPECT_TRUE(m_dev->IsHiddenBPSet(0x3000));
  EXPECT_EQ(m_fake->BPCount(), 1);
  ASSERT_EQ(m_dev->ClearAllBreakpoints(BP_STATE_ON_HIDDEN), 0);
  EXPECT_EQ(m_dev->BpListGet(0x3000).State, (U32)BP_STATE_DISABLED);
  EXPECT_FALSE(m_dev->IsHiddenBPSet(0x3000));
  EXPECT_EQ(m_fake->BPCount(), 0);
  // A hidden request on an enabled one changes nothing.
  ASSERT_EQ(m_dev->SetBreakpoint(0x3100, BP_STATE_ON, BP_TYPE_ANY), 0);
  ASSERT_EQ(m_dev->SetBreakpoint(0x3100, BP_STATE_ON_HIDDEN, BP_TYPE_ANY), 0);
  EXPECT_EQ(m_dev->BpListGet(0x3100).State, (U32)BP_STATE_ON);
  EXPECT_FALSE(m_dev->IsHiddenBPSet(0x3100));
  // Twice with one type: one probe breakpoint; another type replaces it.
  const int sets = m_fake->Calls("VEXO_SetBPEx_64");
  ASSERT_EQ(m_dev->SetBreakpoint(0x3100, BP_STATE_ON, BP_TYPE_ANY), 0);
  EXPECT_EQ(m_fake->Calls("VEXO_SetBPEx_64"), sets);
  ASSERT_EQ(m_dev->SetBreakpoint(0x3100, BP_STATE_ON, BP_TYPE_HARD), 0);
  EXPECT_EQ(m_fake->Calls("VEXO_SetBPEx_64"), sets + 1);
  EXPECT_EQ(m_fake->BPCount(), 1);
}

TEST_F(RunCtlTest, FullListRefusesBeforeTheProbe) {
  RecordingListener rec;
  ConnectHalted();
  for (U64 i = 0; i < DEVICE_BP_MAX; i++) ASSERT_EQ(m_dev->SetBreakpoint(0x8000 + 2 * i, BP_STATE_ON, BP_TYPE_ANY), 0);
  const int sets = m_fake->Calls("VEXO_SetBPEx_64");
  EXPECT_EQ(m_dev->SetBreakpoint(0x9000, BP_STATE_ON, BP_TYPE_ANY), -1);
  EXPECT_EQ(m_fake->Calls("VEXO_SetBPEx_64"), sets);
  EXPECT_EQ(m_fake->BPCount(), DEVICE_BP_MAX);
  EXPECT_EQ(m_dev->GetBPCount(), DEVICE_BP_MAX);
  TEST_DrainEvents();
  EXPECT_EQ(rec.CountLogs("breakpoint list full."), 1);
  // Removing one leaves a free last entry for the next insertion.
  ASSERT_EQ(m_dev->ClearBreakpoint(0x8000), 0);
  EXPECT_FALSE(m_dev->BpListOccupied(255));
  ASSERT_EQ(m_dev->SetBreakpoint(0x9000, BP_STATE_ON, BP_TYPE_ANY), 0);
  EXPECT_EQ(m_dev->BpListFind(0x9000), 255);
}

TEST_F(RunCtlTest, FlashDownloadKeepsAndSetsTheListAgain) {
  ConnectHalted();
  m_dev->SetBreakpoint(0x100, BP_STATE_ON, BP_TYPE_ANY);
  m_dev->SetBreakpoint(0x200, BP_STATE_DISABLED, BP_TYPE_ANY);
  m_dev->SetBreakpoint(0x300, BP_STATE_ON, BP_TYPE_HARD);
  ASSERT_EQ(m_dev->BeginDownload(), 0);
  EXPECT_EQ(m_fake->BPCount(), 0);
  EXPECT_EQ(m_dev->GetBPCount(), 3);
  ASSERT_EQ(m_dev->EndDownload(false), 0);
  EXPECT_EQ(m_fake->BPCount(), 2);
  EXPECT_EQ(m_dev->GetBPCount(), 3);
  EXPECT_EQ(m_dev->BpListGet(0x200).State, (U32)BP_STATE_DISABLED);
  m_fake->Set("BPImpFlags", 0x10);
  m_dev->UpdateBPImplTypes();
  EXPECT_EQ(m_dev->BpListGet(0x100).ImplType, (U32)BP_TYPE_FLASH);
  EXPECT_EQ(m_dev->BpListGet(0x200).ImplType, (U32)BP_TYPE_HARD);
}

TEST_F(RunCtlTest, DisconnectedBreakpointsOnlyChangeTheList) {
  ASSERT_EQ(m_dev->SetBreakpoint(0x500, BP_STATE_ON, BP_TYPE_ANY), 0);
  EXPECT_EQ(m_dev->BpListGet(0x500).ImplType, 0u);
  m_dev->UpdateBPImplTypes();
  EXPECT_EQ(m_dev->BpListGet(0x500).ImplType, (U32)BP_TYPE_HARD);
  EXPECT_EQ(m_fake->Calls("VEXO_SetBPEx_64"), 0);
  EXPECT_EQ(m_dev->ClearBreakpoint(0x600), 0);
  EXPECT_EQ(m_dev->SetBreakpoints(0, nullptr, BP_STATE_ON, BP_TYPE_ANY), 0);
}

}  // namespace
