// The scriptable fake library behaves as scripted, loaded by name from its
// folder the way the binding loads the real one.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

#include "fake_vexo.h"
#include "vexo_api.h"

namespace {

struct FakeLib {
  void* H = nullptr;
  explicit FakeLib(const char* variant) {
    std::string path = std::string(ZELTA_FAKE_VEXO_DIR) + "/" + variant + "/" + VEXO_LIB_FILE_NAME;
    H = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  }
  ~FakeLib() {
    if (H) dlclose(H);
  }
  template <typename F>
  F Get(const char* name) {
    return reinterpret_cast<F>(dlsym(H, name));
  }
};

// Sample reads answer with queued bytes, one queued answer per read, cut to
// the caller's buffer; with nothing queued they give the scripted count.
TEST(FakeVexo, ScriptedSampleReads) {
  FakeLib lib("full");
  ASSERT_NE(lib.H, nullptr) << dlerror();
  auto reset = lib.Get<void (*)()>("FAKEVEXO_Reset");
  auto set = lib.Get<void (*)(const char*, long long)>("FAKEVEXO_Set");
  auto queue = lib.Get<void (*)(int, const void*, unsigned)>("FAKEVEXO_QueueSamples");
  auto hss = lib.Get<int (*)(void*, uint32_t)>("VEXO_HSS_Read");
  auto power = lib.Get<int (*)(void*, uint32_t)>("VEXO_POWERTRACE_Read");
  ASSERT_TRUE(reset && set && queue && hss && power);
  reset();
  const uint32_t raw[] = {100, 7, 200, 8};
  queue(0, raw, sizeof raw);
  queue(0, raw, 8);
  const uint64_t samples[] = {0x0000300000000000ull | 0, 0x0000300100000064ull};
  queue(1, samples, sizeof samples);
  uint32_t got[4] = {};
  EXPECT_EQ(hss(got, 12), 12);  // cut to the buffer
  EXPECT_EQ(got[2], 200u);
  EXPECT_EQ(hss(got, sizeof got), 8);
  set("VEXO_HSS_Read", 0);
  EXPECT_EQ(hss(got, sizeof got), 0);  // nothing queued
  uint64_t p[4] = {};
  EXPECT_EQ(power(p, 4), 2);
  EXPECT_EQ(p[1], samples[1]);
  set("VEXO_POWERTRACE_Read", -1);
  EXPECT_EQ(power(p, 4), -1);
  reset();
  queue(1, samples, sizeof samples);
  reset();
  set("VEXO_POWERTRACE_Read", 0);
  EXPECT_EQ(power(p, 4), 0);  // a reset drops what was queued
}

TEST(FakeVexo, ScriptedAnswers) {
  FakeLib lib("full");
  ASSERT_NE(lib.H, nullptr) << dlerror();
  auto reset = lib.Get<void (*)()>("FAKEVEXO_Reset");
  auto set = lib.Get<void (*)(const char*, long long)>("FAKEVEXO_Set");
  auto setText = lib.Get<void (*)(const char*, const char*)>("FAKEVEXO_SetText");
  auto calls = lib.Get<int (*)(const char*)>("FAKEVEXO_GetCallCount");
  auto open = lib.Get<const char* (*)()>("VEXO_Open");
  auto connect = lib.Get<int (*)()>("VEXO_Connect");
  auto isHalted = lib.Get<int (*)()>("VEXO_IsHalted");
  auto exec = lib.Get<int (*)(const char*, char*, int)>("VEXO_ExecCommand");
  auto getpFunc = lib.Get<void* (*)(int)>("VEXO_GetpFunc");
  ASSERT_TRUE(reset && set && setText && calls && open && connect && isHalted && exec && getpFunc);
  reset();

  setText("OpenError", "Probe busy");
  EXPECT_STREQ(open(), "Probe busy");
  setText("OpenError", "");
  EXPECT_EQ(open(), nullptr);

  set("ConnectFailures", 1);
  EXPECT_NE(connect(), 0);
  EXPECT_EQ(connect(), 0);
  EXPECT_EQ(calls("VEXO_Connect"), 2);

  set("IsHalted", -1);
  EXPECT_EQ((int8_t)(isHalted() & 0xFF), -1);
  set("IsHalted", 0x101);
  EXPECT_EQ((int8_t)(isHalted() & 0xFF), 1);

  char answer[128];
  setText("CommandAnswer", "Unknown command");
  EXPECT_NE(exec("device=X", answer, sizeof(answer)), 0);
  EXPECT_STREQ(answer, "Unknown command");
  setText("CommandAnswer", "");
  EXPECT_EQ(exec("device=X", answer, sizeof(answer)), 0);
  EXPECT_STREQ(answer, "");
  EXPECT_STREQ(lib.Get<const char* (*)()>("FAKEVEXO_GetLastCommand")(), "device=X");

  auto bma = (VEXO_FUNC_INT_VOID*)getpFunc(VEXO_FUNC_GET_BMA_CAPABILITY);
  ASSERT_NE(bma, nullptr);
  set("Bma", 2);
  EXPECT_EQ(bma(), 2);
  EXPECT_EQ(getpFunc(99), nullptr);
}

TEST(FakeVexo, MinimalLacksExports) {
  FakeLib lib("minimal");
  ASSERT_NE(lib.H, nullptr) << dlerror();
  EXPECT_NE(lib.Get<void*>("VEXO_ReadMemEx"), nullptr);
  EXPECT_EQ(lib.Get<void*>("VEXO_ReadMemZonedEx"), nullptr);
  EXPECT_EQ(lib.Get<void*>("VEXO_SetBPEx_64"), nullptr);
  auto getpFunc = lib.Get<void* (*)(int)>("VEXO_GetpFunc");
  ASSERT_NE(getpFunc, nullptr);
  EXPECT_EQ(getpFunc(VEXO_FUNC_GET_ENDIAN), nullptr);
}

}  // namespace
