// Watchpoints and tracepoints against the scriptable fake library.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "device_test_util.h"

namespace {

class WatchTest : public FakeDeviceTest {
 protected:
  void SetUp() override {
    FakeDeviceTest::SetUp();
    TestEnv::Var(DSV_INITIAL_PROGRAM_OP_COMPLETE) = 1;
  }
  void Connect() { ASSERT_EQ(m_dev->Connect(CM_ATTACH), 0); }
  TEST_ServicesGuard<DEVICE_SERVICES> m_services{DEVICE_SetServices,
                                                 DEVICE_SERVICES{&TestEnv::Now, &TestEnv::SysVar, nullptr}};
};

WP Watch(U64 addr, U32 size, U32 state = BP_STATE_ON) {
  WP w = WP_New(addr);
  w.AccessSize = size;
  w.State = state;
  return w;
}

TEST_F(WatchTest, ProbeEventsMatchBySizeAndAreNotSentTwice) {
  Connect();
  struct Case {
    U32 size;
  } cases[] = {{AW_ANY}, {AW_BYTE}, {AW_HALF_WORD}, {AW_WORD}};
  for (const Case& c : cases) {
    WP w = Watch(0x20000100 + 8 * c.size, c.size);
    ASSERT_EQ(m_dev->SetWatchpoint(w), 0) << c.size;
    // The probe reports the halfword and word masks widened; still the same event.
    EXPECT_GE(m_dev->FindProbeWPHandle(w), 0) << c.size;
    const int sets = m_fake->Calls("VEXO_SetDataEvent");
    WP again = Watch(w.Addr, c.size);
    EXPECT_EQ(m_dev->SetWatchpoint(again), 0) << c.size;
    EXPECT_EQ(m_fake->Calls("VEXO_SetDataEvent"), sets) << c.size;
  }
  EXPECT_EQ(m_fake->DataEventCount(), 4);
  EXPECT_EQ(m_dev->GetWPCount(), 4);
}

TEST_F(WatchTest, DisablingKeepsTheEntryAndRefusalsAreRecorded) {
  Connect();
  WP w = Watch(0x20000200, AW_WORD);
  ASSERT_EQ(m_dev->SetWatchpoint(w), 0);
  WP off = w;
  off.State = BP_STATE_DISABLED;
  ASSERT_EQ(m_dev->SetWatchpoint(off), 0);
  EXPECT_EQ(m_fake->DataEventCount(), 0);
  const int i = m_dev->WpListFind(w);
  ASSERT_GE(i, 0);
  EXPECT_EQ(m_dev->WpListGet(i).State, (U32)BP_STATE_DISABLED);
  // The probe refuses: listed, disabled, with its error code.
  m_fake->Set("SetDataEventResult", -3);
  WP refused = Watch(0x20000300, AW_BYTE);
  EXPECT_EQ(m_dev->SetWatchpoint(refused), -3);
  const WP got = m_dev->WpListGet(m_dev->WpListFind(refused));
  EXPECT_EQ(got.State, (U32)BP_STATE_DISABLED);
  EXPECT_EQ(got.ErrorCode, -3);
  // Clearing a record never seen counts as cleared.
  WP unknown = Watch(0x20000400, AW_BYTE);
  EXPECT_EQ(m_dev->ClearWatchpoints(1, &unknown), 1);
}

TEST_F(WatchTest, ArraysHandleTheFirst256AndAFullListSendsNothing) {
  Connect();
  std::vector<WP> wps;
  for (U32 i = 0; i < 300; i++) wps.push_back(Watch(0x20001000 + 4 * i, AW_WORD));
  EXPECT_EQ(m_dev->SetWatchpoints(300, wps.data()), 256);
  EXPECT_EQ(m_dev->GetWPCount(), 256);
  EXPECT_EQ(m_fake->DataEventCount(), 256);
  WP extra = Watch(0x20008000, AW_WORD);
  const int sets = m_fake->Calls("VEXO_SetDataEvent");
  EXPECT_EQ(m_dev->SetWatchpoint(extra), -1);
  EXPECT_EQ(m_fake->Calls("VEXO_SetDataEvent"), sets);
  EXPECT_EQ(m_fake->DataEventCount(), 256);

  std::vector<TP> tps(300);
  for (U32 i = 0; i < 300; i++) tps[i] = TP{0, 0x1000 + 2ull * i, BP_STATE_ON, 0, -1, 0, 0, 0};
  EXPECT_EQ(m_dev->SetTracepoints(300, tps.data()), 256);
  EXPECT_EQ(m_dev->GetTPCount(), 256);
  EXPECT_EQ(m_fake->TraceEventCount(), 256);
  TP more{0, 0x9000, BP_STATE_ON, 0, -1, 0, 0, 0};
  EXPECT_EQ(m_dev->SetTracepoint(more), -1);
  EXPECT_EQ(m_fake->TraceEventCount(), 256);
}

TEST_F(WatchTest, TracepointSetTwiceKeepsOneProbeEvent) {
  Connect();
  TP a{0, 0x1000, BP_STATE_ON, 0, -1, 0, 0, 0};
  TP b{1, 0x2000, BP_STATE_ON, 0, -1, 0, 0, 0};
  ASSERT_EQ(m_dev->SetTracepoint(a), 0);
  ASSERT_EQ(m_dev->SetTracepoint(b), 0);
  TP again = a;
  ASSERT_EQ(m_dev->SetTracepoint(again), 0);
  EXPECT_EQ(m_fake->TraceEventCount(), 2);
  EXPECT_EQ(m_dev->FindTracepointByAddr(0x1000).Handle, again.Handle);
  // Clearing one of two removes only that one.
  TP clr = a;
  ASSERT_EQ(m_dev->ClearTracepoint(clr), 0);
  EXPECT_EQ(m_fake->TraceEventCount(), 1);
  EXPECT_EQ(m_dev->GetTPCount(), 1);
  // Disabling the only one clears every event and keeps it listed.
  TP off = b;
  off.State = BP_STATE_DISABLED;
  ASSERT_EQ(m_dev->SetTracepoint(off), 0);
  EXPECT_EQ(m_fake->TraceEventCount(), 0);
  const TP listed = m_dev->FindTracepointByAddr(0x2000);
  EXPECT_EQ(listed.State, BP_STATE_DISABLED);
  EXPECT_EQ(listed.Handle, -1);
  EXPECT_EQ(listed.InUse, 1);
}

}  // namespace
