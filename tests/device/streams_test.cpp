// Power sampling, high-speed sampling, QVT channels and the target supply
// against the scriptable fake library.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device_test_util.h"
#include "foundation/app/msgcatalog.h"

namespace {

class StreamsTest : public FakeDeviceTest {
 protected:
  void SetUp() override {
    FakeDeviceTest::SetUp();
    for (int i = 0; i < DSV_COUNT; i++) TestEnv::Var((DEVICE_SYSVARS)i) = 0;
    TestEnv::Var(DSV_STARTUP_COMPLETION_PC) = TestEnv::Var(DSV_BREAK_AT_THIS_PC) = -1;
    TestEnv::Var(DSV_INITIAL_PROGRAM_OP_COMPLETE) = 1;
    TestEnv::Var(DSV_QVT_ENABLED) = 1;
    MSG_Init();
  }
  void TearDown() override {
    TestEnv::Var(DSV_QVT_ENABLED) = 0;
    FakeDeviceTest::TearDown();
  }
  void Connect() {
    ASSERT_EQ(m_dev->Connect(CM_ATTACH), 0);
    m_dev->ProcessJobs();
    TEST_DrainEvents();
  }
  int Setups() { return m_fake->Calls("PowerSetup"); }
  TEST_ServicesGuard<DEVICE_SERVICES> m_services{DEVICE_SetServices,
                                                 DEVICE_SERVICES{&TestEnv::Now, &TestEnv::SysVar, nullptr}};
};

TEST_F(StreamsTest, PowerSetupSentOnceAndFrequencyTexts) {
  RecordingListener rec;
  EXPECT_EQ(m_dev->StartPowerTrace(1, 1000, 0, 0), -1);   // not connected
  Connect();
  const int setupsBefore = Setups();
  m_fake->Set("PowerFlags", 2);
  EXPECT_EQ(m_dev->StartPowerTrace(1, 1000, 0, 0), 1000);
  EXPECT_EQ(m_dev->GetPowerValueScale(), 1000000u);
  EXPECT_EQ(m_dev->StopPowerTrace(), 0);
  EXPECT_EQ(m_dev->StartPowerTrace(1, 1000, 0, 0), 1000);  // same settings: no second setup
  EXPECT_EQ(Setups() - setupsBefore, 1);
  EXPECT_TRUE(m_dev->IsPowerTraceStarted());
  m_dev->StopPowerTrace();

  // The probe picks another rate: message 134 with both rates in their units.
  m_fake->Set("PowerSelect", 2000);
  EXPECT_EQ(m_dev->StartPowerTrace(1, 3000, 0, 0), 2000);
  m_fake->Set("PowerSelect", 5000000);
  m_fake->Set("PowerFlags", 0);
  EXPECT_EQ(m_dev->StartPowerTrace(1, 1500, 0, 0), 5000000);
  EXPECT_EQ(m_dev->GetPowerValueScale(), 1000u);
  TEST_DrainEvents();
  EXPECT_EQ(rec.CountLogs("The requested power sampling frequency (3 kHz) is not supported. Selecting 2 kHz"), 1);
  EXPECT_EQ(rec.CountLogs("The requested power sampling frequency (1500 Hz) is not supported. Selecting 5 MHz"), 1);

  // A refused setup is sent again next time instead of counted as taken.
  m_fake->Set("PowerSelect", -7);
  const int before = Setups();
  EXPECT_EQ(m_dev->StartPowerTrace(1, 800, 0, 0), -1);
  EXPECT_EQ(m_dev->StartPowerTrace(1, 800, 0, 0), -1);
  EXPECT_EQ(Setups() - before, 2);
  TEST_DrainEvents();
  EXPECT_GE(rec.CountLogs("StartPowerTrace: configuration returned error code -7"), 2);

  // Channels the probe lacks are refused before any setup.
  m_fake->Set("PowerChannels", 1);
  EXPECT_EQ(m_dev->StartPowerTrace(3, 800, 0, 0), -1);
  TEST_DrainEvents();
  EXPECT_EQ(rec.CountLogs("StartPowerTrace: not all of the selected channels are supported."), 1);

  // A new connection sends the setup again.
  m_fake->Set("PowerSelect", 100);
  EXPECT_EQ(m_dev->StartPowerTrace(1, 100, 0, 0), 100);
  m_dev->Disconnect();
  Connect();
  const int afterReconnect = Setups();
  EXPECT_FALSE(m_dev->IsPowerTraceStarted());
  EXPECT_EQ(m_dev->StartPowerTrace(1, 100, 0, 0), 100);
  EXPECT_EQ(Setups() - afterReconnect, 1);
}

TEST_F(StreamsTest, PowerStopFetchesTheTailAndReadsAreCut) {
  Connect();
  U64 samples[8];
  EXPECT_EQ(m_dev->ReadPowerTrace(8, samples, 0), 0);     // not started
  ASSERT_EQ(m_dev->StartPowerTrace(1, 1000, 0, 0), 1000);
  m_fake->Set("VEXO_POWERTRACE_Read", 100);               // claims more than asked
  EXPECT_EQ(m_dev->ReadPowerTrace(8, samples, 0), 8);
  EXPECT_EQ(m_dev->ReadPowerTrace(0, samples, 0), 0);
  EXPECT_EQ(m_dev->ReadPowerTrace(8, nullptr, 0), 0);
  m_fake->Set("VEXO_POWERTRACE_Read", -1);
  EXPECT_EQ(m_dev->ReadPowerTrace(8, samples, 0), 0);

  RecordingListener rec;
  m_fake->Set("PowerHeld", 5);
  m_fake->Set("VEXO_POWERTRACE_Read", 5);
  EXPECT_EQ(m_dev->StopPowerTrace(), 0);
  EXPECT_EQ(m_dev->StopPowerTrace(), -1);                 // not started any more
  m_dev->ProcessJobs();
  TEST_DrainEvents();
  int reads = 0;
  for (const std::string& op : rec.Ops) reads += op.rfind("OnDeviceReadPowerTraceDone(5,5,", 0) == 0;
  EXPECT_EQ(reads, 1) << rec.Joined();
}

TEST_F(StreamsTest, HssBlocksCodesAndReads) {
  std::vector<U64> ranges(2 * 512);
  for (U32 i = 0; i < 512; i++) {
    ranges[2 * i] = 0x20000000 + 16 * i;
    ranges[2 * i + 1] = ranges[2 * i] + 4;
  }
  EXPECT_EQ(m_dev->StartHSS(1, ranges.data(), 1000, 0), -1);   // not connected
  Connect();
  RecordingListener rec;
  EXPECT_EQ(m_dev->StartHSS(512, ranges.data(), 1000, 0), -1);
  EXPECT_EQ(m_dev->StartHSS(0, ranges.data(), 1000, 0), -1);
  EXPECT_EQ(m_dev->StartHSS(1, nullptr, 1000, 0), -1);
  EXPECT_EQ(m_fake->Calls("VEXO_HSS_Start"), 0);
  EXPECT_EQ(m_dev->StartHSS(511, ranges.data(), -5, 3), 0);
  auto a = m_fake->Args("VEXO_HSS_Start");
  EXPECT_EQ(a[1], 511u);
  EXPECT_EQ(a[2], 0u);   // a negative interval counts as 0
  EXPECT_EQ(a[3], 3u);
  TEST_DrainEvents();
  EXPECT_EQ(rec.CountLogs("0: Addr=0x20000000, NumBytes=4"), 1);
  EXPECT_EQ(rec.CountLogs("510: Addr=0x20001FE0, NumBytes=4"), 1);

  U8 buf[64];
  m_fake->Set("VEXO_HSS_Read", 1000);
  EXPECT_EQ(m_dev->ReadHSS(sizeof buf, buf), 64);
  EXPECT_EQ(m_dev->StopHSS(), 0);
  EXPECT_EQ(m_dev->StopHSS(), -1);
  EXPECT_EQ(m_dev->ReadHSS(sizeof buf, buf), 0);

  struct Case {
    int code;
    const char* text;
  } cases[] = {{-2, "Failed to allocate memory for one or more buffers on the debug probe side"},
               {-3, "Too many memory blocks specified"},
               {-4, "Target hardware does not support high speed sampling"},
               {-9, "Unspecified error"}};
  for (const Case& c : cases) {
    m_fake->Set("VEXO_HSS_Start", c.code);
    rec.Logs.clear();
    EXPECT_EQ(m_dev->StartHSS(1, ranges.data(), 100, 0), -1) << c.code;
    EXPECT_FALSE(m_dev->IsHSSStarted());
    TEST_DrainEvents();
    EXPECT_EQ(rec.CountLogs(std::string("StartHSS: ") + c.text), 1) << c.code;
  }
}

TEST_F(StreamsTest, QvtGatesAndChannels) {
  U8 buf[32] = {};
  Connect();
  EXPECT_EQ(m_dev->ReadQVT(0, sizeof buf, buf), -1);      // not started
  ASSERT_EQ(m_dev->StartQVT(), 0);
  EXPECT_TRUE(m_dev->IsQVTStarted());
  m_fake->Set("VEXO_QVTERMINAL_Read", 500);
  m_fake->Set("VEXO_QVTERMINAL_Write", 7);
  EXPECT_EQ(m_dev->ReadQVT(0, sizeof buf, buf), 32);      // cut to the buffer
  EXPECT_EQ(m_dev->WriteQVT(0, 7, buf), 7);

  TestEnv::Var(DSV_QVT_ENABLED) = 0;
  const int reads = m_fake->Calls("VEXO_QVTERMINAL_Read"), writes = m_fake->Calls("VEXO_QVTERMINAL_Write");
  EXPECT_EQ(m_dev->ReadQVT(0, sizeof buf, buf), -1);
  EXPECT_EQ(m_dev->WriteQVT(0, 7, buf), 0);
  EXPECT_EQ(m_fake->Calls("VEXO_QVTERMINAL_Read"), reads);
  EXPECT_EQ(m_fake->Calls("VEXO_QVTERMINAL_Write"), writes);
  TestEnv::Var(DSV_QVT_ENABLED) = 1;

  // The job fails unless every byte was written.
  DEVICE_JOB job{};
  job.JobType = JT_WRITE_QVT;
  job.Param0 = 0;
  job.Param1 = 10;
  ASSERT_EQ(m_dev->AllocJobParam(&job, 0, 10), 0);
  EXPECT_EQ(m_dev->DispatchJob(&job), -1);
  EXPECT_EQ(job.Result1, 7u);
  JOB_FreeDynParams(&job);

  EXPECT_EQ(m_dev->StopQVT(), 0);
  EXPECT_EQ(m_dev->StopQVT(), 0);
  EXPECT_FALSE(m_dev->IsQVTStarted());
}

TEST_F(StreamsTest, QvtWithoutTheBackgroundAccessQuery) {
  m_fake->Set("Bma", -1);
  Connect();
  ASSERT_EQ(m_dev->GetHWCapability(HW_CAP_BMA), (U8)-1);
  EXPECT_EQ(m_dev->StartQVT(), 0);   // proceeds
  U8 buf[4] = {};
  EXPECT_EQ(m_dev->ReadQVT(0, 4, buf), -1);
  EXPECT_EQ(m_dev->WriteQVT(0, 4, buf), -1);
  EXPECT_EQ(m_fake->Calls("VEXO_QVTERMINAL_Read") + m_fake->Calls("VEXO_QVTERMINAL_Write"), 0);
}

TEST_F(StreamsTest, QvtSearchRangesAreWholeAndAddressCommand) {
  DEV_CONFIG config{};
  config.QVTSearchRangeCnt = 50;
  for (int i = 0; i < 50; i++) config.QVTSearchRanges[i] = {0xFFFFFFFF00000000ull + 0x1000ull * (U64)i, 0x123456789ull};
  U32 left = 0;
  const std::string cmd = CDevice::BuildQVTSearchRangesCmd(config, &left);
  EXPECT_LE(cmd.size(), 1023u);
  EXPECT_GT(left, 0u);
  const std::string first = " 0xFFFFFFFF00000000 0x123456789";
  EXPECT_EQ(cmd.rfind("SetQVTSearchRanges" + first, 0), 0u);
  // Every range present is whole: "0x... 0x..." pairs, separated by ", ".
  const size_t kept = 50 - left;
  size_t pos = 18, pairs = 0;
  while (pos < cmd.size()) {
    size_t next = cmd.find(',', pos);
    std::string part = cmd.substr(pos, next == std::string::npos ? std::string::npos : next - pos);
    EXPECT_EQ(part.size(), first.size()) << part;
    pairs++;
    if (next == std::string::npos) break;
    pos = next + 1;
  }
  EXPECT_EQ(pairs, kept);

  config.QVTSearchRangeCnt = 2;
  EXPECT_EQ(CDevice::BuildQVTSearchRangesCmd(config, &left),
            "SetQVTSearchRanges 0xFFFFFFFF00000000 0x123456789, 0xFFFFFFFF00001000 0x123456789");
  EXPECT_EQ(left, 0u);

  Connect();
  const int before = m_fake->CommandCount();
  EXPECT_EQ(m_dev->InitQVTSearchRanges(), 0);   // none set: nothing sent
  EXPECT_EQ(m_dev->InitQVTCtrlBlockAddr(), 0);  // search: nothing sent
  EXPECT_EQ(m_fake->CommandCount(), before);
  m_dev->SetConfigParam(DCP_QVT_CB_ADDR, (I64)0x2000ABCD);
  EXPECT_EQ(m_dev->InitQVTCtrlBlockAddr(), 0);
  EXPECT_STREQ(m_fake->Command(m_fake->CommandCount() - 1), "SetQVTAddr 0x2000abcd");
  m_fake->SetText("CommandAnswer", "no such block");
  EXPECT_EQ(m_dev->InitQVTCtrlBlockAddr(), -1);
}

// The search-range command's place in the connection settings: ranges are
// appended up to the 50 places, an empty one is refused, and the command
// sends them in order.
TEST_F(StreamsTest, QvtSearchRangesAddedUpToTheirPlaces) {
  EXPECT_EQ(m_dev->AddQVTSearchRange(0x20000000, 0), -1);
  EXPECT_EQ(m_dev->GetConfig().QVTSearchRangeCnt, 0);
  for (int i = 0; i < DEV_CONFIG_QVT_RANGES; i++) ASSERT_EQ(m_dev->AddQVTSearchRange(0x20000000 + 0x400 * i, 0x400), 0);
  EXPECT_EQ(m_dev->AddQVTSearchRange(0x30000000, 0x400), -1);
  const DEV_CONFIG c = m_dev->GetConfig();
  ASSERT_EQ(c.QVTSearchRangeCnt, DEV_CONFIG_QVT_RANGES);
  EXPECT_EQ(c.QVTSearchRanges[1].Start, 0x20000400u);
  EXPECT_EQ(c.QVTSearchRanges[DEV_CONFIG_QVT_RANGES - 1].Size, 0x400u);
  Connect();
  EXPECT_EQ(m_dev->InitQVTSearchRanges(), 0);
  const std::string sent = m_fake->Command(m_fake->CommandCount() - 1);
  EXPECT_EQ(sent.rfind("SetQVTSearchRanges 0x20000000 0x400, 0x20000400 0x400", 0), 0u) << sent;
}

TEST_F(StreamsTest, TargetSupply) {
  Connect();
  RecordingListener rec;
  EXPECT_FALSE(m_dev->TurnOnTargetPower());
  EXPECT_STREQ(m_fake->Command(m_fake->CommandCount() - 1), "SupplyPower=1");
  m_dev->TurnOffTargetPower();
  EXPECT_STREQ(m_fake->Command(m_fake->CommandCount() - 1), "SupplyPower=0");
  m_fake->SetText("CommandAnswer", "no supply on this probe");
  EXPECT_TRUE(m_dev->TurnOnTargetPower());
  TEST_DrainEvents();
  EXPECT_EQ(rec.CountLogs("Executed Vexo command \"SupplyPower=1\""), 1);
  EXPECT_EQ(rec.CountLogs("Error executing Vexo command \"SupplyPower=1\": no supply on this probe"), 1);
}

}  // namespace
