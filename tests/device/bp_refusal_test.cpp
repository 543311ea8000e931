// Code breakpoints the probe refuses, against the scriptable fake library:
// every refusal gives one error line that names the address and what was
// refused, the list stays as it was (or keeps a replaced breakpoint as
// disabled), and the next set that the probe takes goes through.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "device_test_util.h"

namespace {

class BpRefusalTest : public FakeDeviceTest {
 protected:
  void SetUp() override {
    FakeDeviceTest::SetUp();
    for (int i = 0; i < DSV_COUNT; i++) TestEnv::Var((DEVICE_SYSVARS)i) = (i == 1 || i == 2) ? -1 : 0;
    TestEnv::Var(DSV_INITIAL_PROGRAM_OP_COMPLETE) = 1;
    ASSERT_EQ(m_dev->Connect(CM_ATTACH), 0);
    for (int i = 0; i < 5; i++) m_dev->ProcessJobs();
    TEST_DrainEvents();
  }
  TEST_ServicesGuard<DEVICE_SERVICES> m_services{DEVICE_SetServices,
                                                 DEVICE_SERVICES{&TestEnv::Now, &TestEnv::SysVar, nullptr}};
};

std::string _Line(U64 address, const char* reason) {
  char text[200];
  snprintf(text, sizeof text, "SetBreakpoint: VEXO API call failed @ 0x%llX: %s", (unsigned long long)address,
           reason);
  return text;
}

TEST_F(BpRefusalTest, EachRefusalLogsOneLineWithAddressAndReason) {
  struct Case {
    U64 addr;
    BP_TYPES type;
    const char* reason;
  } cases[] = {
      {0x1000, BP_TYPE_ANY, "the probe refused the breakpoint"},
      {0x2002, BP_TYPE_HARD, "the probe refused a hardware breakpoint (every unit may be taken)"},
      {0xFFFFFFFE, BP_TYPE_SOFT, "the probe refused a software breakpoint"},
      {0x123456789ABCull, BP_TYPE_ANY, "the probe refused the breakpoint"},
  };
  m_fake->Set("VEXO_SetBPEx_64", 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.addr);
    RecordingListener rec;
    EXPECT_EQ(m_dev->SetBreakpoint(c.addr, BP_STATE_ON, c.type), -1);
    EXPECT_EQ(m_dev->BpListFind(c.addr), -1) << "a refused new breakpoint is not listed";
    TEST_DrainEvents();
    ASSERT_EQ(rec.Logs.size(), 1u);
    EXPECT_EQ(rec.Logs[0], _Line(c.addr, c.reason));
    EXPECT_TRUE(rec.LogFlags[0] & MSG_ERROR);
  }
  EXPECT_EQ(m_dev->GetBPCount(), 0);

  // Once the probe takes breakpoints again, the same addresses go through.
  m_fake->Reset();
  RecordingListener rec;
  for (const Case& c : cases) EXPECT_EQ(m_dev->SetBreakpoint(c.addr, BP_STATE_ON, c.type), 0);
  TEST_DrainEvents();
  EXPECT_EQ(rec.CountLogs("SetBreakpoint"), 0);
  EXPECT_EQ(m_fake->BPCount(), 4);
}

TEST_F(BpRefusalTest, ReplacingABreakpointTheProbeRefusesKeepsItDisabled) {
  ASSERT_EQ(m_dev->SetBreakpoint(0x3000, BP_STATE_ON, BP_TYPE_ANY), 0);
  RecordingListener rec;
  // A new type needs the probe's breakpoint removed and set again; the set
  // is refused, so the entry stays as a disabled breakpoint.
  m_fake->Set("VEXO_SetBPEx_64", 0);
  EXPECT_EQ(m_dev->SetBreakpoint(0x3000, BP_STATE_ON, BP_TYPE_HARD), 0);
  EXPECT_EQ(m_dev->BpListGet(0x3000).State, (U32)BP_STATE_DISABLED);
  TEST_DrainEvents();
  ASSERT_EQ(rec.Logs.size(), 1u);
  EXPECT_EQ(rec.Logs[0], _Line(0x3000, "the probe refused a hardware breakpoint (every unit may be taken)"));

  // The probe's breakpoint cannot be removed: the list keeps the entry.
  m_fake->Reset();
  ASSERT_EQ(m_dev->SetBreakpoint(0x3000, BP_STATE_ON, BP_TYPE_ANY), 0);
  m_fake->Set("VEXO_ClrBPEx", 1);
  rec.Logs.clear();
  EXPECT_EQ(m_dev->SetBreakpoint(0x3000, BP_STATE_ON, BP_TYPE_SOFT), -1);
  EXPECT_EQ(m_dev->BpListGet(0x3000).Type, (U32)BP_TYPE_ANY);
  TEST_DrainEvents();
  EXPECT_EQ(rec.CountLogs(_Line(0x3000, "the breakpoint already there could not be removed")), 1);
}

}  // namespace
