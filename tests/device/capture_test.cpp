// Instruction trace and SWO capture against the scriptable fake library.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device_test_util.h"

namespace {

class CaptureTest : public FakeDeviceTest {
 protected:
  void SetUp() override {
    FakeDeviceTest::SetUp();
    for (int i = 0; i < DSV_COUNT; i++) TestEnv::Var((DEVICE_SYSVARS)i) = 0;
    TestEnv::Var(DSV_STARTUP_COMPLETION_PC) = TestEnv::Var(DSV_BREAK_AT_THIS_PC) = -1;
    TestEnv::Var(DSV_INITIAL_PROGRAM_OP_COMPLETE) = 1;
    TestEnv::Var(DSV_TRACE_PORT_WIDTH) = 2;
    for (int i = 0; i < 4; i++) TestEnv::Var((DEVICE_SYSVARS)(DSV_TRACE_PORT_DELAY_0 + i)) = 2000;
    TestEnv::Var(DSV_TRACE_SOURCE) = 2;
  }
  int SampleCommands() {
    int n = 0;
    for (int i = 0; i < m_fake->CommandCount(); i++)
      n += std::string(m_fake->Command(i)).rfind("TraceSampleAdjust", 0) == 0;
    return n;
  }
  TEST_ServicesGuard<DEVICE_SERVICES> m_services{DEVICE_SetServices,
                                                 DEVICE_SERVICES{&TestEnv::Now, &TestEnv::SysVar, nullptr}};
};

TEST_F(CaptureTest, SampleAdjustTextAndWhenItIsSent) {
  struct Case {
    I64 width;
    U32 delays[4];
    const char* text;
  } cases[] = {
      {2, {2000, 1500, 0, 0}, "TraceSampleAdjust TD0 = 2000 TD1 = 1500 "},
      {2, {1800, 1800, 5, 5}, "TraceSampleAdjust TD = 1800"},
      {1, {1200, 1500, 0, 0}, "TraceSampleAdjust TD = 1200"},
      {4, {1, 2, 3, -4u}, "TraceSampleAdjust TD0 = 1 TD1 = 2 TD2 = 3 TD3 = -4"},
  };
  for (const Case& c : cases) {
    TestEnv::Var(DSV_TRACE_PORT_WIDTH) = c.width;
    EXPECT_EQ(CDevice::BuildTraceSampleAdjustCmd(c.delays), c.text);
  }
  TestEnv::Var(DSV_TRACE_PORT_WIDTH) = 2;
  ASSERT_EQ(m_dev->Connect(CM_ATTACH), 0);
  m_dev->ApplySimpleInstTraceConfig();
  EXPECT_EQ(SampleCommands(), 0);
  TestEnv::Var(DSV_TRACE_PORT_DELAY_1) = 1500;
  m_dev->ApplySimpleInstTraceConfig();
  TestEnv::Var(DSV_TRACE_PORT_DELAY_1) = 2000;
  m_dev->ApplySimpleInstTraceConfig();
  m_dev->ApplySimpleInstTraceConfig();
  EXPECT_EQ(SampleCommands(), 2);
}

TEST_F(CaptureTest, StatisticsOfATenByteRange) {
  m_fake->Set("RawCaps", 1 << 5);  // streaming trace
  ASSERT_EQ(m_dev->Connect(CM_ATTACH), 0);
  m_dev->ProcessJobs();
  ASSERT_EQ(m_dev->StartSimpleInstTrace(), 0);
  U64 ranges[2] = {0x1000, 0x100A};
  VEXO_STRACE_INST_STAT fetch[16], skip[16];
  U64 ft = 0, st = 0;
  EXPECT_EQ(m_dev->ReadSimpleTraceInstStats(1, ranges, 16, fetch, skip, &ft, &st), 5);
  EXPECT_EQ(m_fake->Args("VEXO_STRACE_GetInstStats")[2], 12u);
  EXPECT_EQ(fetch[0].ExecCnt, 1u);
  EXPECT_EQ(fetch[4].ExecCnt, 5u);
  EXPECT_EQ(ft, 6u);
  EXPECT_EQ(skip[0].ExecCnt, 7u);
  EXPECT_EQ(st, 12u);
  // One entry per halfword position of every range, zeros where the probe
  // answered less, so the counts of later ranges stay at their positions.
  const U64 wide[2] = {0x1000, 0x1020};  // leaves 1..34 in the statistics buffer
  EXPECT_EQ(m_dev->ReadSimpleTraceInstStats(1, wide, 16, fetch, skip, &ft, &st), 16);
  m_fake->Set("VEXO_STRACE_GetInstStats", 4);  // four items: one count each
  const U64 three[6] = {0x1000, 0x100A, ~0ull, ~0ull, 0x2000, 0x2004};
  for (auto& e : fetch) e.ExecCnt = 99;
  for (auto& e : skip) e.ExecCnt = 99;
  EXPECT_EQ(m_dev->ReadSimpleTraceInstStats(3, three, 16, fetch, skip, &ft, &st), 7);
  const U64 wantFetch[7] = {1, 0, 0, 0, 0, 1, 0}, wantSkip[7] = {3, 0, 0, 0, 0, 3, 0};
  for (int i = 0; i < 7; i++) {
    EXPECT_EQ(fetch[i].ExecCnt, wantFetch[i]) << i;
    EXPECT_EQ(skip[i].ExecCnt, wantSkip[i]) << i;
  }
  EXPECT_EQ(fetch[7].ExecCnt, 99u);
  // A probe that answers nothing still gives the range's positions.
  m_fake->Set("VEXO_STRACE_GetInstStats", 0);
  EXPECT_EQ(m_dev->ReadSimpleTraceInstStats(1, ranges, 16, fetch, skip, &ft, &st), 5);
  EXPECT_EQ(fetch[0].ExecCnt, 0u);
  EXPECT_EQ(m_dev->ReadSimpleTraceInstStats(3, three, 6, fetch, skip, &ft, &st), 5);
  EXPECT_EQ(m_dev->GetErrorMsg(DEVICE_ERR_MSG_STRACE), "request exceeds output buffer size");
  // Read sizes: above the read limit fails.
  std::vector<U64> pcs(200001);
  EXPECT_EQ(m_dev->ReadSimpleInstTrace(200001, pcs.data(), nullptr, nullptr), -1);
  EXPECT_EQ(m_dev->GetErrorMsg(DEVICE_ERR_MSG_TRACE), "Invalid read size");
}

TEST_F(CaptureTest, SwoNeedsAClockAndCutsLargeAnswers) {
  m_fake->SetDevice(0, "CM3", 0x030000FF, 0x20000000, 1);
  m_fake->Set("HasCap", 1);
  ASSERT_EQ(m_dev->SetConfigParam(DCP_DEVICE_NAME, "CM3"), 0);
  m_dev->SetConfigParam(DCP_TARGET_IF, (I64)1);
  ASSERT_EQ(m_dev->Connect(CM_ATTACH), 0);
  EXPECT_EQ(m_dev->StartSWOTrace(0, 0, 1), -1);
  EXPECT_EQ(m_dev->GetErrorMsg(DEVICE_ERR_MSG_SWO), "SWO trace cannot be started: invalid core frequency");
  ASSERT_EQ(m_dev->StartSWOTrace(72000000, 6000000, 1), 0);
  std::vector<U8> buf(4001, 0xEE);
  EXPECT_EQ(m_dev->ReadSWOTrace(0, 4001, buf.data()), -1);
  m_fake->Set("SWOAnswer", 9000);  // the library claims more than asked
  EXPECT_EQ(m_dev->ReadSWOTrace(0, 100, buf.data()), 100);
  EXPECT_EQ(buf[100], 0xEE);
  // Polls that find nothing, as between a target's messages: no log lines.
  {
    RecordingListener rec;
    TEST_DrainEvents();
    rec.Logs.clear();
    m_fake->Set("SWOAnswer", 0);
    for (int i = 0; i < 48; i++) EXPECT_EQ(m_dev->ReadSWOTrace(0, 100, buf.data()), 0);
    TEST_DrainEvents();
    EXPECT_EQ(rec.CountLogs("ReadSWOTrace"), 0);
  }
  m_fake->Set("SpeedsAnswer", 500);
  U32 speeds[4] = {};
  EXPECT_EQ(m_dev->GetCompatibleSWOSpeeds(72000000, 4, speeds), 4);
  EXPECT_EQ(m_dev->StopSWOTrace(1), 0);
}

TEST_F(CaptureTest, TraceCacheCommandAndStatisticsJob) {
  struct Case {
    U32 addrSize;
    U64 start, size;
    const char* text;
  } cases[] = {{4, 0x1000, 0x200, "ReadIntoTraceCache 0x00001000 0x200"},
               {8, 0x8000000, 0x1234567890ull, "ReadIntoTraceCache 0x0000000008000000 0x34567890"},
               {0, 0x10, 1, "ReadIntoTraceCache 0x10 0x1"}};
  for (const Case& c : cases) {
    DEVCORE_SERVICES core{};
    static U32 s_size;
    s_size = c.addrSize;
    core.addrSize = [] { return s_size; };
    TEST_ServicesGuard<DEVCORE_SERVICES> g(DEVCORE_SetServices, core);
    EXPECT_EQ(CDevice::BuildReadIntoTraceCacheCmd(c.start, c.size), c.text);
  }

  m_fake->Set("RawCaps", 1 << 5);  // streaming trace
  ASSERT_EQ(m_dev->Connect(CM_ATTACH), 0);
  m_dev->ProcessJobs();
  TEST_DrainEvents();
  RecordingListener rec;
  // Without the trace source's capability nothing is posted.
  TestEnv::Var(DSV_TRACE_SOURCE) = 1;
  m_dev->OnStartSimpleInstTraceFailed();   // trace pins found missing
  const int before = m_fake->CommandCount();
  m_dev->ReadIntoTraceCache(0x1000, 0x100);
  m_dev->ProcessJobs();
  EXPECT_EQ(m_fake->CommandCount(), before);
  TestEnv::Var(DSV_TRACE_SOURCE) = 2;
  EXPECT_GE(m_dev->ReadIntoTraceCache(0x1000, 0x100), 0);
  m_dev->ProcessJobs();
  ASSERT_EQ(m_fake->CommandCount(), before + 1);
  EXPECT_STREQ(m_fake->Command(before), "ReadIntoTraceCache 0x00001000 0x100");

  // The statistics job of a 10-byte range: capacity 6, five fetch and five
  // skip counts.
  ASSERT_EQ(m_dev->StartSimpleInstTrace(), 0);
  const U64 ranges[2] = {0x1000, 0x100A};
  ASSERT_GE(m_dev->ScheduleReadInstStats(1, ranges), 0);
  m_dev->ProcessJobs();
  TEST_DrainEvents();
  int done = 0;
  for (const std::string& op : rec.Ops) done += op.rfind("OnDeviceReadInstStatsDone(1,ptr,5,", 0) == 0;
  EXPECT_EQ(done, 1) << rec.Joined();
}

}  // namespace
