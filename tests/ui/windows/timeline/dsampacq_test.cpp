// dsampacq_test.cpp: the data sampler's acquisition against the
// scriptable fake probe library through the real device (its jobs run and
// its events are delivered step by step): the start job's ranges and
// periods, the read cycle's stop rule while halted and its resumption, a
// target that stops answering, refused starts, reads cut to the buffer,
// and reads that arrive after the expression list changed.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include <QComboBox>
#include <QThread>

#include "common/services_guard.h"
#include "device/devevt.h"
#include "device/device.h"
#include "device/probelib.h"
#include "foundation/app/appenv.h"
#include "expr/demo_target.h"
#include "foundation/app/appvars.h"
#include "foundation/app/msgcatalog.h"
#include "ui/windows/timeline/dsampler.h"
#include "ui/windows/timeline/dsampmodels.h"
#include "ui/windows/timeline/dsampstore.h"
#include "ui/windows/timeline/dsampwindow.h"

namespace {

// The fake library, loaded by the binding from its folder.
struct DsampFakeLibrary {
  DsampFakeLibrary() {
    PROBELIB_ResetForTest(ZELTA_FAKE_VEXO_DIR "/full");
    loaded = PROBELIB_LoadOptional();
    if (auto reset = Get<void (*)()>("FAKEVEXO_Reset")) reset();
    Set = Get<void (*)(const char*, long long)>("FAKEVEXO_Set");
    Calls = Get<int (*)(const char*)>("FAKEVEXO_GetCallCount");
    LastArgs = Get<int (*)(const char*, unsigned long long*, int)>("FAKEVEXO_GetLastArgs");
    Queue = Get<void (*)(int, const void*, unsigned)>("FAKEVEXO_QueueSamples");
  }
  ~DsampFakeLibrary() { PROBELIB_ResetForTest(nullptr); }
  template <typename F>
  F Get(const char* name) {
    return reinterpret_cast<F>(PROBELIB_GetProc(name));
  }
  std::vector<unsigned long long> Args(const char* name) {
    unsigned long long a[16];
    const int n = LastArgs(name, a, 16);
    return n < 0 ? std::vector<unsigned long long>() : std::vector<unsigned long long>(a, a + (n > 16 ? 16 : n));
  }
  int loaded = -1;
  void (*Set)(const char*, long long) = nullptr;
  int (*Calls)(const char*) = nullptr;
  int (*LastArgs)(const char*, unsigned long long*, int) = nullptr;
  void (*Queue)(int, const void*, unsigned) = nullptr;
};

// The device's system variables and clock.
I64 _dsampDeviceVars[DSV_COUNT];
U64 _dsampClock = 1000;
I64 DsampSysVar(DEVICE_SYSVARS w) { return _dsampDeviceVars[w]; }
U64 DsampNow() { return _dsampClock += 1000; }

void DsampDrainEvents() {
  for (;;) {
    DEVEVT_EVENT e;
    DEVEVT_PopEvent(&e);
    if (!e.code) return;
    DEVEVT_DispatchEvent(&e);
  }
}

class DataSamplingAcquisition : public DemoTarget {
 protected:
  void SetUp() override {
    DemoTarget::SetUp();
    MSG_Init();
    APP_GuiThreadId = QThread::currentThreadId();
    DEVEVT_ResetRing();
    for (I64& v : _dsampDeviceVars) v = 0;
    _dsampDeviceVars[DSV_STARTUP_COMPLETION_PC] = _dsampDeviceVars[DSV_BREAK_AT_THIS_PC] = -1;
    _dsampDeviceVars[DSV_INITIAL_PROGRAM_OP_COMPLETE] = 1;
    fake = std::make_unique<DsampFakeLibrary>();
    ASSERT_NE(fake->Set, nullptr);
    ASSERT_NE(fake->Queue, nullptr);
    device = std::make_unique<CDevice>(false);
    APPVAR_Set(VAR_STARTUP_COMPLETE, 1);
    APPVAR_Set(VAR_HSS_SPEED, 1000);
    window = CDataSamplingWindow::Instance();
    window->Clear();
    DSAMP_SetDataLimit(64);
    ASSERT_EQ(device->Connect(CM_ATTACH), 0);
    Pump();
  }
  void TearDown() override {
    window->Clear();
    Pump();
    // The next test starts without the window: the timeline takes its
    // data expressions from one that exists.
    delete window;
    window = nullptr;
    CDataSampler::Instance()->readTimer.stop();
    device.reset();
    fake.reset();
    DEVEVT_ResetRing();
    APPVAR_Set(VAR_HSS_SPEED, 0);
    DemoTarget::TearDown();
  }
  // Runs the queued jobs and delivers their results.
  void Pump() {
    for (int i = 0; i < 4; ++i) {
      device->ProcessJobs();
      DsampDrainEvents();
    }
  }
  // One read cycle as the read timer runs it.
  void Cycle() {
    CDataSampler::Instance()->OnReadTimerTimeout();
    Pump();
  }
  void Running(bool running) {
    fake->Set("IsHalted", running ? 0 : 1);
    device->SetPcForTest(0x100, true, !running, true);
    if (running) CDataSampler::Instance()->OnDeviceAboutToResume(0);
  }
  std::vector<U8> Samples(int n, U32 firstStamp) {
    std::vector<U8> raw;
    for (int i = 0; i < n; ++i) {
      const U32 stamp = firstStamp + 100 * i;
      raw.insert(raw.end(), (const U8*)&stamp, (const U8*)&stamp + 4);
      for (const CAddrRange& r : DSAMP_RANGE_LIST)
        for (U64 a = r.start; a < r.End(); ++a) raw.push_back(dev.mem.count(a) ? dev.mem[a] : 0);
    }
    return raw;
  }
  void Queue(const std::vector<U8>& raw) { fake->Queue(0, raw.data(), (unsigned)raw.size()); }
  // The last start's arguments as the library got them: blocks, period.
  std::vector<unsigned long long> StartArgs() { return fake->Args("VEXO_HSS_Start"); }

  TEST_ServicesGuard<DEVICE_SERVICES> services{DEVICE_SetServices, DEVICE_SERVICES{&DsampNow, &DsampSysVar, nullptr}};
  std::unique_ptr<DsampFakeLibrary> fake;
  std::unique_ptr<CDevice> device;
  CDataSamplingWindow* window = nullptr;
};

TEST_F(DataSamplingAcquisition, StartsWithTheRangesAndTheChosenPeriod) {
  window->AddItem("g_initialised");
  window->AddItem("g_byte");
  Pump();
  ASSERT_TRUE(device->IsHSSStarted());
  const std::vector<unsigned long long> a = StartArgs();
  ASSERT_GE(a.size(), 4u);
  EXPECT_EQ(a[1], (unsigned long long)DSAMP_RANGE_LIST.size());
  EXPECT_EQ(a[2], 1000u) << "1 kHz: 1,000 us";
  EXPECT_EQ(a[3], 1u);
  // A frequency change stops and starts with the new period; "Off" starts
  // nothing.
  const struct { I64 speed; unsigned long long period; bool started; } cases[] = {
      {1000000, 1, true}, {100, 10000, true}, {10000, 100, true}, {0, 0, false}};
  for (const auto& c : cases) {
    const int starts = fake->Calls("VEXO_HSS_Start"), stops = fake->Calls("VEXO_HSS_Stop");
    APPVAR_Set(VAR_HSS_SPEED, c.speed);
    CDataSampler::Instance()->OnSysVarChanged(VAR_HSS_SPEED, c.speed);
    window->OnSysVarChanged(VAR_HSS_SPEED, c.speed);
    Pump();
    EXPECT_EQ(fake->Calls("VEXO_HSS_Stop"), stops + 1) << c.speed;
    EXPECT_EQ(fake->Calls("VEXO_HSS_Start"), starts + (c.started ? 1 : 0)) << c.speed;
    if (c.started) {
      EXPECT_EQ(StartArgs()[2], c.period) << c.speed;
    }
    EXPECT_EQ(device->IsHSSStarted(), c.started);
  }
  EXPECT_EQ(window->comboBoxSamplFreq->currentText(), "Off");
}

TEST_F(DataSamplingAcquisition, ReadingStopsAtTheFourthEmptyReadWhileHaltedAndResumes) {
  window->AddItem("g_initialised");
  Pump();
  Running(true);
  ASSERT_TRUE(CDataSampler::Instance()->readTimer.isActive());
  Queue(Samples(5, 1000));
  Cycle();
  EXPECT_EQ(DSAMP_GetSampleCount(), 5u);
  // Running, empty reads never stop the cycle; the count starts over.
  for (int i = 0; i < 9; ++i) {
    Cycle();
    EXPECT_TRUE(CDataSampler::Instance()->readTimer.isActive()) << "empty read " << i + 1 << " while running";
  }
  // 9 empty reads: the counter stands at 1. Halted, the fourth since the
  // last check stops reading.
  ASSERT_EQ(CDataSampler::EmptyReadCount(), 1);
  Running(false);
  Cycle();
  Cycle();
  EXPECT_TRUE(CDataSampler::Instance()->readTimer.isActive());
  Cycle();
  EXPECT_FALSE(CDataSampler::Instance()->readTimer.isActive());
  EXPECT_FALSE(window->IsUpdating());
  EXPECT_EQ(DSAMP_GetSampleCount(), 5u) << "the samples stay";
  Running(true);
  EXPECT_TRUE(CDataSampler::Instance()->readTimer.isActive());
  // A target that stops answering reads as empty: the same rule applies.
  fake->Set("VEXO_HSS_Read", -1);
  Running(false);
  for (int i = 0; i < 4; ++i) Cycle();
  EXPECT_FALSE(CDataSampler::Instance()->readTimer.isActive());
  EXPECT_EQ(DSAMP_GetSampleCount(), 5u);
}

TEST_F(DataSamplingAcquisition, ARefusedStartLogsOnceAndPostsAStop) {
  for (int code : {-2, -3, -4}) {
    TEST_LogCapture log;
    window->Clear();
    Pump();
    fake->Set("VEXO_HSS_Start", code);
    const int stops = fake->Calls("VEXO_HSS_Stop");
    window->AddItem("g_initialised");
    Pump();
    EXPECT_FALSE(device->IsHSSStarted()) << code;
    EXPECT_EQ(log.Count("Failed to start high speed sampling (HSS)"), 1) << code << log.Text();
    EXPECT_GE(fake->Calls("VEXO_HSS_Stop") + (device->IsHSSStarted() ? 0 : 1), stops + 1);
    EXPECT_FALSE(CDataSampler::Instance()->readTimer.isActive());
    fake->Set("VEXO_HSS_Start", 0);
  }
}

TEST_F(DataSamplingAcquisition, ReadsAreCutToTheBufferAndOldLayoutReadsAreDropped) {
  window->AddItem("g_initialised");
  Pump();
  Running(true);
  // More bytes than a read takes: the read takes 200,000 bytes, whole
  // samples of them are stored (8 bytes each).
  DSAMP_SetDataLimit(1000);
  Queue(std::vector<U8>(300000, 0));
  Cycle();
  EXPECT_EQ(DSAMP_GetSampleCount(), 25000u);
  window->Clear();
  Pump();
  DSAMP_SetDataLimit(64);
  window->AddItem("g_initialised");
  Pump();
  Running(true);
  // A read that ran before the expression list changed answers after it:
  // its samples have the old layout and are dropped.
  Queue(Samples(3, 50));
  CDataSampler::Instance()->OnReadTimerTimeout();
  device->ProcessJobs();
  window->AddItem("g_byte");
  EXPECT_EQ(DSAMP_GetSampleCount(), 0u);
  DsampDrainEvents();
  EXPECT_EQ(DSAMP_GetSampleCount(), 0u) << "old-layout samples dropped";
  Pump();
  ASSERT_TRUE(device->IsHSSStarted());
  Running(true);
  Queue(Samples(2, 80));
  Cycle();
  ASSERT_EQ(DSAMP_GetSampleCount(), 2u);
  EXPECT_EQ(DSAMP_GetValue(0, 1), 42.0);
  EXPECT_EQ(DSAMP_GetValue(1, 1), 165.0);
}

TEST_F(DataSamplingAcquisition, ResetAndDisconnectStopAndKeepTheSamples) {
  window->AddItem("g_initialised");
  Pump();
  Running(true);
  Queue(Samples(4, 10));
  Cycle();
  ASSERT_EQ(DSAMP_GetSampleCount(), 4u);
  const int stops = fake->Calls("VEXO_HSS_Stop");
  CDataSampler::Instance()->OnDeviceResetDone(0x100, RM_RESET_HALT);
  Pump();
  EXPECT_EQ(fake->Calls("VEXO_HSS_Stop"), stops + 1);
  EXPECT_EQ(DSAMP_GetSampleCount(), 4u);
  CDataSampler::Instance()->OnStartupComplete(0x100);
  Pump();
  EXPECT_TRUE(device->IsHSSStarted());
  CDataSampler::Instance()->OnDeviceAboutToDisconnect();
  Pump();
  EXPECT_FALSE(device->IsHSSStarted());
  device->Disconnect();
  Pump();
  EXPECT_EQ(DSAMP_GetSampleCount(), 4u);
  EXPECT_EQ(window->SampleModel()->rowCount(), 4);
}

}  // namespace
