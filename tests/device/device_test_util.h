// device_test_util.h: shared helpers of the device tests: the fake probe
// library loaded through the real binding, a recording listener, draining
// the event channel and scripted system variables and clock.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <cstdio>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "common/log_capture.h"
#include "common/services_guard.h"
#include "device/devevt.h"
#include "foundation/app/appenv.h"
#include "device/device.h"
#include "device/probeapi.h"
#include "device/probelib.h"
#include "fake_vexo.h"

// The fake library, loaded by the binding from its folder.
struct FakeVexo {
  void (*Reset)();
  void (*Set)(const char*, long long);
  void (*SetText)(const char*, const char*);
  int (*Calls)(const char*);
  int (*LastArgs)(const char*, unsigned long long*, int);
  int (*Overlaps)();
  void (*SetProbe)(int, unsigned, unsigned, unsigned, const char*, const char*);
  void (*SetDevice)(int, const char*, unsigned, unsigned, unsigned);
  void (*SetZones)(int, const char* const*);
  int (*CommandCount)();
  const char* (*Command)(int);
  int (*BPCount)();
  int (*DataEventCount)();
  int (*TraceEventCount)();
  int LoadResult = -2;

  explicit FakeVexo(const char* variant = "full") {
    std::string dir = std::string(ZELTA_FAKE_VEXO_DIR) + "/" + variant;
    PROBELIB_ResetForTest(dir.c_str());
    LoadResult = PROBELIB_LoadOptional();
    Reset = Get<void (*)()>("FAKEVEXO_Reset");
    Set = Get<void (*)(const char*, long long)>("FAKEVEXO_Set");
    SetText = Get<void (*)(const char*, const char*)>("FAKEVEXO_SetText");
    Calls = Get<int (*)(const char*)>("FAKEVEXO_GetCallCount");
    LastArgs = Get<int (*)(const char*, unsigned long long*, int)>("FAKEVEXO_GetLastArgs");
    Overlaps = Get<int (*)()>("FAKEVEXO_GetOverlaps");
    SetProbe = Get<void (*)(int, unsigned, unsigned, unsigned, const char*, const char*)>("FAKEVEXO_SetProbe");
    SetDevice = Get<void (*)(int, const char*, unsigned, unsigned, unsigned)>("FAKEVEXO_SetDevice");
    SetZones = Get<void (*)(int, const char* const*)>("FAKEVEXO_SetZones");
    CommandCount = Get<int (*)()>("FAKEVEXO_GetCommandCount");
    Command = Get<const char* (*)(int)>("FAKEVEXO_GetCommand");
    BPCount = Get<int (*)()>("FAKEVEXO_GetBPCount");
    DataEventCount = Get<int (*)()>("FAKEVEXO_GetDataEventCount");
    TraceEventCount = Get<int (*)()>("FAKEVEXO_GetTraceEventCount");
    if (Reset) Reset();
  }
  ~FakeVexo() { PROBELIB_ResetForTest(nullptr); }
  template <typename F>
  F Get(const char* name) {
    return reinterpret_cast<F>(PROBELIB_GetProc(name));
  }
  std::vector<unsigned long long> Args(const char* name) {
    unsigned long long a[16];
    int n = LastArgs(name, a, 16);
    return n < 0 ? std::vector<unsigned long long>{~0ull} : std::vector<unsigned long long>(a, a + (n > 16 ? 16 : n));
  }
};

// Scripted system variables and program clock.
struct TestEnv {
  static I64& Var(DEVICE_SYSVARS w) {
    static I64 vars[DSV_COUNT] = {0, -1, -1, 0, 0, 1, 0, 0, 0, 0, 1, 2000, 2000, 2000, 2000, 0};
    return vars[w];
  }
  static U64& Clock() {
    static U64 now = 1000;
    return now;
  }
  static U64 ClockStep() {
    static U64 step = 0;
    return step;
  }
  static I64 SysVar(DEVICE_SYSVARS w) { return Var(w); }
  static U64 Now() { return Clock() += 1000; }  // each look at the clock is a second later
};

inline void TEST_SetupGuiThread() {
  TEST_EnsureCoreApp("device_tests");
  APP_GuiThreadId = QThread::currentThreadId();
}

// Delivers every waiting event on this thread; the number delivered.
inline int TEST_DrainEvents() {
  int n = 0;
  for (;;) {
    DEVEVT_EVENT e;
    DEVEVT_PopEvent(&e);
    if (!e.code) return n;
    DEVEVT_DispatchEvent(&e);
    n++;
  }
}

// One listener argument as text: numbers in hexadecimal, texts quoted.
template <typename T>
std::string TEST_Arg(T v) {
  if constexpr (std::is_same_v<T, const char*>) {
    return v ? std::string("\"") + v + "\"" : "null";
  } else if constexpr (std::is_pointer_v<T>) {
    return v ? "ptr" : "null";
  } else if constexpr (std::is_same_v<T, bool>) {
    return v ? "true" : "false";
  } else {
    char b[24];
    snprintf(b, sizeof b, "%llx", (unsigned long long)(long long)v);
    return b;
  }
}

// Records each listener operation as "Name(arg,arg)".
class RecordingListener : public CDeviceEventListener {
 public:
  explicit RecordingListener(bool registered = true) {
    if (registered) DEVEVT_AddListener(this);
  }
  std::vector<std::string> Ops;
  std::string Joined() const {
    std::string s;
    for (const auto& o : Ops) s += (s.empty() ? "" : " ") + o;
    return s;
  }
  template <typename... A>
  void Log(const char* name, A... a) {
    std::string s = std::string(name) + "(";
    bool first = true;
    ((s += (first ? "" : ","), s += TEST_Arg(a), first = false), ...);
    Ops.push_back(s + ")");
  }
#define L0(N) \
  void N() override { Log(#N); }
#define L1(N, T1) \
  void N(T1 a) override { Log(#N, a); }
#define L2(N, T1, T2) \
  void N(T1 a, T2 b) override { Log(#N, a, b); }
#define L3(N, T1, T2, T3) \
  void N(T1 a, T2 b, T3 c) override { Log(#N, a, b, c); }
#define L4(N, T1, T2, T3, T4) \
  void N(T1 a, T2 b, T3 c, T4 d) override { Log(#N, a, b, c, d); }
#define L7(N, T1, T2, T3, T4, T5, T6, T7) \
  void N(T1 a, T2 b, T3 c, T4 d, T5 e, T6 f, T7 g) override { Log(#N, a, b, c, d, e, f, g); }
  L1(OnDeviceConnectDone, CONNECT_MODES) L1(OnDeviceConnectFailed, CONNECT_MODES)
  L0(OnDeviceDisconnectDone) L0(OnDeviceDisconnectFailed)
  L1(OnDeviceResumeDone, RESUME_MODES) L1(OnDeviceResumeFailed, RESUME_MODES)
  L2(OnDeviceHaltDone, U64, HALT_REASONS) L0(OnDeviceHaltFailed)
  L2(OnDeviceResetDone, U64, RESET_MODES) L2(AfterDeviceResetDone, U64, RESET_MODES)
  L2(OnDeviceResetFailed, U64, RESET_MODES) L2(AfterDeviceResetFailed, U64, RESET_MODES)
  L1(OnDeviceStepInstDone, U64) L1(OnDeviceStepInstFailed, U64) L1(OnDeviceStepIntoDone, U64)
  L1(OnDeviceStepIntoFailed, U64) L1(OnDeviceStepOverDone, U64) L1(OnDeviceStepOverFailed, U64)
  L1(OnDeviceStepOutDone, U64) L1(OnDeviceStepOutFailed, U64) L1(OnDeviceStepped, U64)
  L0(OnDeviceBeginDownloadDone) L0(OnDeviceBeginDownloadFailed)
  L2(OnDeviceEndDownloadDone, const char*, DOWNLOAD_MODES) L3(OnDeviceEndDownloadFailed, const char*, DOWNLOAD_MODES, int)
  L3(OnDeviceReadMemFailed, U64, U32, const char*) L3(OnDeviceWriteMemDone, U64, U32, U8*) L3(OnDeviceWriteMemFailed, U64, U32, U8*)
  L0(OnDeviceEraseChipDone) L0(OnDeviceEraseChipFailed)
  L2(OnDeviceReadSysRegDone, const char*, U64) L1(OnDeviceReadSysRegFailed, const char*)
  L3(OnDeviceWriteRegsDone, U32, U32*, U64*) L3(OnDeviceWriteRegsFailed, U32, U32*, U64*)
  L2(OnDeviceWriteSysRegDone, const char*, U64) L1(OnDeviceWriteSysRegFailed, const char*)
  L1(OnDeviceWriteVectorCatchDone, U32) L1(OnDeviceWriteVectorCatchFailed, U32)
  L0(OnDeviceStartInstTraceDone) L0(OnDeviceStartInstTraceFailed) L0(OnDeviceStopInstTraceDone)
  L0(OnDeviceStopInstTraceFailed) L0(OnDeviceFlushInstTraceBufferDone) L0(OnDeviceFlushInstTraceBufferFailed)
  L3(OnDeviceStartSWOTraceDone, U32, U32, U32) L3(OnDeviceStartSWOTraceFailed, U32, U32, U32)
  L1(OnDeviceStopSWOTraceDone, U32) L1(OnDeviceStopSWOTraceFailed, U32)
  L4(OnDeviceReadSWOTraceDone, U32, U32, U32, U8*) L2(OnDeviceReadSWOTraceFailed, U32, U32)
  L0(OnDeviceStopHSSDone) L0(OnDeviceStopHSSFailed) L3(OnDeviceReadHSSDone, U32, U32, U8*) L1(OnDeviceReadHSSFailed, U32)
  L4(OnDeviceStartPowerTraceDone, U32, U32, U32, U32) L4(OnDeviceStartPowerTraceFailed, U32, U32, U32, U32)
  L0(OnDeviceStopPowerTraceDone) L0(OnDeviceStopPowerTraceFailed)
  L0(OnDeviceFlushPowerTraceDone) L0(OnDeviceFlushPowerTraceFailed)
  L0(OnDeviceStartQVTDone) L0(OnDeviceStartQVTFailed) L0(OnDeviceStopQVTDone) L0(OnDeviceStopQVTFailed)
  L4(OnDeviceWriteQVTFailed, U32, U32, U32, U8*) L4(OnDeviceReadQVTDone, U32, U32, U32, U8*) L2(OnDeviceReadQVTFailed, U32, U32)
  L1(OnDeviceSetBPDone, U64) L1(OnDeviceSetBPFailed, U64) L1(OnDeviceClearBPDone, U64) L1(OnDeviceClearBPFailed, U64)
  L0(OnDeviceClearAllBPsDone) L0(OnDeviceClearAllBPsFailed) L0(OnDeviceResetBPsDone) L0(OnDeviceResetBPsFailed)
  L0(OnDeviceClearAllWPsDone) L0(OnDeviceClearAllWPsFailed) L0(OnDeviceResetTPsDone) L0(OnDeviceResetTPsFailed)
  L1(OnDeviceConfigureDone, const char*) L1(OnDeviceConfigureFailed, const char*)
  L2(OnDeviceSetConfigParamDone, DEV_CONFIG_PARAMS, const char*) L2(OnDeviceSetConfigParamDone, DEV_CONFIG_PARAMS, I64)
  L2(OnDeviceSetConfigParamFailed, DEV_CONFIG_PARAMS, const char*) L2(OnDeviceSetConfigParamFailed, DEV_CONFIG_PARAMS, I64)
  L1(OnDeviceExecVexoCmdDone, const char*) L2(OnDeviceExecVexoCmdFailed, const char*, const char*)
  L4(OnDeviceSetExecStateDone, U64, U8, U64, U8) L4(OnDeviceSetExecStateFailed, U64, U8, U64, U8)
  L0(OnDeviceResetExecStateDone) L0(OnDeviceResetExecStateFailed)
  L2(OnDeviceGetDeviceInfoDone, void*, U32) L1(OnDeviceGetDeviceInfoFailed, void*)
  L1(OnDeviceMeasureCoreSpeedDone, U64) L0(OnDeviceMeasureCoreSpeedFailed)
  L2(OnDeviceConfigParamChanged, int, int) L2(OnDeviceHWCapabilityChanged, int, int)
  L1(OnDeviceAboutToResume, RESUME_MODES) L2(OnDeviceEndianessChanged, int, int)
  L4(OnDeviceReadRegsDone, U32, U32*, U64*, U8*) L2(OnDeviceReadRegsFailed, U32, U32*)
  L7(OnDeviceReadInstStatsDone, U32, U32*, U64, U64, U64, void*, void*) L2(OnDeviceReadInstStatsFailed, U32, U32*)
  L7(OnDeviceReadInstTraceDone, U32, U64, U64, U64, void*, void*, U64) L1(OnDeviceReadInstTraceFailed, U32)
  L3(OnDeviceGetCompatibleSWOSpeedsDone, U32, U32, U32*) L3(OnDeviceGetCompatibleSWOSpeedsFailed, U32, U32, U32*)
  L4(OnDeviceStartHSSDone, U32, U64*, int, int) L4(OnDeviceStartHSSFailed, U32, U64*, int, int)
  L3(OnDeviceWriteMemMultipleDone, U32, U64*, U32*) L3(OnDeviceWriteMemMultipleFailed, U32, U64*, U32*)
  L2(OnDeviceSetBPsDone, U32, U64*) L2(OnDeviceSetBPsFailed, U32, U64*) L2(OnDeviceClearBPsDone, U32, U64*)
  L2(OnDeviceClearBPsFailed, U32, U64*) L2(OnDeviceSetWPsDone, U32, WP*) L2(OnDeviceSetWPsFailed, U32, WP*)
  L2(OnDeviceClearWPsDone, U32, WP*) L2(OnDeviceClearWPsFailed, U32, WP*) L4(OnDeviceWriteQVTDone, U32, U32, U8*, U8*)
  L3(OnDeviceReadPowerTraceDone, U32, U32, U8*) L1(OnDeviceReadPowerTraceFailed, U32)
  L0(OnDeviceWPStateChanged) L0(OnDeviceBPStateChanged) L0(OnDeviceTPStateChanged) L1(OnDeviceWriteAccess, bool)
#undef L0
#undef L1
#undef L2
#undef L3
#undef L4
#undef L7
  void OnDeviceReadMemDone(U64 a, U32 n, const char* zone, U8* data, U8*) override {
    Log("OnDeviceReadMemDone", a, (U64)n, zone, (const void*)data);
  }
  void OnDeviceLogMsg(const char* text, U32 flags) override {
    Logs.push_back(text ? text : "");
    LogFlags.push_back(flags);
  }
  void OnDeviceJobProcessed(DEVICE_JOB* job) override {
    Jobs.push_back(job->JobType);
    CDeviceEventListener::OnDeviceJobProcessed(job);
  }
  std::vector<std::string> Logs;
  std::vector<U32> LogFlags;
  std::vector<int> Jobs;
  int CountLogs(const std::string& needle) const {
    int n = 0;
    for (const auto& l : Logs) n += l.find(needle) != std::string::npos;
    return n;
  }
};

// A device without its thread over the scriptable fake library, with device
// logging on; each test gets a fresh ring of events.
class FakeDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TEST_SetupGuiThread();
    DEVEVT_ResetRing();
    m_oldDebug = APP_CmdLineOptions.debug;
    APP_CmdLineOptions.debug = true;
    m_fake = std::make_unique<FakeVexo>();
    m_dev = std::make_unique<CDevice>(false);
  }
  void TearDown() override {
    m_dev.reset();
    m_fake.reset();
    APP_CmdLineOptions.debug = m_oldDebug;
    DEVEVT_ResetRing();
  }
  bool m_oldDebug = false;
  std::unique_ptr<FakeVexo> m_fake;
  std::unique_ptr<CDevice> m_dev;
};
