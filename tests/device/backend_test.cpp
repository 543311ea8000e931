// The probe access layer, the Vexo backend and the binding, against the
// scriptable fake library loaded through the real binding.
#include <gtest/gtest.h>

#include <QDir>
#include <QMutexLocker>
#include <QSettings>
#include <QTemporaryDir>
#include <cstring>
#include <thread>
#include <utility>

#include "device_test_util.h"

namespace {

alignas(16) unsigned char g_arena[64 * 32];

template <typename T>
T MakeArg(int i) {
  if constexpr (std::is_pointer_v<T>)
    return (T)(uintptr_t)(g_arena + 64 * (i + 1));
  else
    return (T)(0x10 + i);
}
template <typename T>
unsigned long long Widen(T v) {
  if constexpr (std::is_pointer_v<T>)
    return (unsigned long long)(uintptr_t)v;
  else
    return (unsigned long long)v;
}

// Calls one backend entry with distinct arguments; the arguments expected at
// the library entry point.
template <typename Ret, typename... A, size_t... I>
std::vector<unsigned long long> CallWith(Ret (*fn)(A...), std::index_sequence<I...>) {
  fn(MakeArg<A>((int)I)...);
  return std::vector<unsigned long long>{Widen(MakeArg<A>((int)I))...};
}
template <typename Ret, typename... A>
std::vector<unsigned long long> Call(Ret (*fn)(A...)) {
  return CallWith(fn, std::index_sequence_for<A...>{});
}

// A backend entry called as the access layer calls it: with its lock held.
template <typename Ret, typename... A>
auto Held(Ret (*fn)(A...)) {
  return [fn](A... a) {
    QMutexLocker<QMutex> lock(&ProbeApiMutex);
    return fn(a...);
  };
}

class BackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TEST_SetupGuiThread();
    ASSERT_TRUE(m_user.isValid() && m_system.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_user.path());
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, m_system.path());
  }
  void TearDown() override { PROBELIB_ResetForTest(nullptr); }
  QTemporaryDir m_user, m_system, m_empty;
};

TEST_F(BackendTest, EveryOperationReachesItsEntryPointUnchanged) {
  FakeVexo fake;
  ASSERT_EQ(fake.LoadResult, 1);
  ASSERT_EQ(PROBE_BACKEND_OP_COUNT, 115);
  const PROBE_BACKEND* b = PROBEAPI_Backend();
  int checked = 0;
  // The entries are called as the access layer calls them: with its lock held.
  QMutexLocker<QMutex> lock(&ProbeApiMutex);
#define PROBE_OP_R(Name, Entry, ...)                                                      \
  {                                                                                       \
    const int before = fake.Calls(#Entry);                                                \
    std::vector<unsigned long long> expected = Call(b->VxDebug_##Name);                   \
    EXPECT_EQ(fake.Calls(#Entry), before + 1) << #Name;                                   \
    EXPECT_EQ(fake.Args(#Entry), expected) << #Name;                                      \
    checked++;                                                                            \
  }
#define PROBE_OP_V PROBE_OP_R
#define PROBE_OP_B PROBE_OP_R
#define PROBE_OP_X(...)
#define PROBE_OP(kind, ...) PROBE_OP_##kind(__VA_ARGS__)
#include "device/probeops.h"
#undef PROBE_OP
#undef PROBE_OP_R
#undef PROBE_OP_V
#undef PROBE_OP_B
#undef PROBE_OP_X
  EXPECT_EQ(checked, 115 - 7);
  // Results pass through.
  fake.Set("VEXO_ClrBPEx", -7);
  EXPECT_EQ(b->VxDebug_ClrBPEx(3), -7);
}

TEST_F(BackendTest, ExtensionFunctionsAndNarrowedResults) {
  {
    FakeVexo fake;
    const PROBE_BACKEND* b = PROBEAPI_Backend();
    fake.Set("Bma", 2);
    EXPECT_EQ(Held(b->VxDebug_GetBMACapability)(), 2);
    fake.Set("Endian", 3);
    EXPECT_EQ(Held(b->VxDebug_GetEndian)(), 3);
    const int getpFunc = fake.Calls("VEXO_GetpFunc");
    EXPECT_EQ(Held(b->VxDebug_GetWebServerInfo)(nullptr), -1);
    EXPECT_EQ(fake.Calls("VEXO_GetpFunc"), getpFunc);
    unsigned char rec[16] = {};
    fake.Set("WebPort", 19111);
    EXPECT_EQ(Held(b->VxDebug_GetWebServerInfo)(rec), 0);
    EXPECT_EQ(rec[4] | rec[5] << 8, 19111);
    EXPECT_EQ(Held(b->VxDebug_ExtFunc37)(1, g_arena, 2), 37);
    EXPECT_EQ(fake.Args("EXT37"), (std::vector<unsigned long long>{1, (unsigned long long)(uintptr_t)g_arena, 2}));
    EXPECT_EQ(Held(b->VxDebug_ExtFunc38)(3, nullptr, 4), 38);
    EXPECT_EQ(Held(b->VxDebug_GetSpeed)(), 0x5678);
    fake.Set("IsHalted", -1);
    EXPECT_EQ(Held(b->VxDebug_IsHalted)(), -1);
    EXPECT_EQ(PROBEAPI_IsHalted(), 0xFF);
    fake.Set("IsHalted", 0x101);
    EXPECT_EQ(Held(b->VxDebug_IsHalted)(), 1);
    Held(b->VxDebug_GoEx)(5, 6);
    EXPECT_EQ(fake.Args("VEXO_GoEx"), (std::vector<unsigned long long>{5, 6}));
    PROBEAPI_GoEx();
    EXPECT_EQ(fake.Args("VEXO_GoEx"), (std::vector<unsigned long long>{0xFFFFFFFFu, 1}));
    int swo = 9;
    PROBEAPI_SWO_Control(77, &swo);
    EXPECT_EQ(fake.Args("VEXO_SWO_Control"), (std::vector<unsigned long long>{2, (unsigned long long)(uintptr_t)&swo}));
  }
  {
    FakeVexo minimal("minimal");
    const PROBE_BACKEND* b = PROBEAPI_Backend();
    EXPECT_EQ(Held(b->VxDebug_GetBMACapability)(), -1);
    EXPECT_EQ(Held(b->VxDebug_GetEndian)(), -1);
    EXPECT_EQ(Held(b->VxDebug_ExtFunc37)(1, nullptr, 2), -1);
  }
  std::string none = m_empty.path().toStdString();
  PROBELIB_ResetForTest(none.c_str());
  EXPECT_EQ(Held(PROBEAPI_Backend()->VxDebug_GetMaxTraceReadCnt)(), 200000);
}

TEST_F(BackendTest, AccessLayerSerialisesCalls) {
  FakeVexo fake;
  fake.Set("SlowMs", 2);
  std::thread a([] {
    for (int i = 0; i < 25; i++) PROBEAPI_ReadReg(1);
  });
  std::thread b([] {
    for (int i = 0; i < 25; i++) PROBEAPI_Halt();
  });
  a.join();
  b.join();
  EXPECT_EQ(fake.Calls("VEXO_ReadReg"), 25);
  EXPECT_EQ(fake.Calls("VEXO_Halt"), 25);
  EXPECT_EQ(fake.Overlaps(), 0);
}

TEST_F(BackendTest, GdbServerTestNeedsTheGdbBackendActive) {
  static PROBE_BACKEND gdb;
  gdb = VexoProbeBackend;
  TEST_ServicesGuard<PROBEAPI_SERVICES> guard(
      PROBEAPI_SetServices, PROBEAPI_SERVICES{&gdb, [](const char* n) { return strcmp(n, "VexoGdbServer") == 0 ? 1 : -1; }});
  EXPECT_FALSE(PROBEAPI_IsVexoGdbServer());
  ActiveProbeBackend.store(&gdb);
  EXPECT_TRUE(PROBEAPI_IsVexoGdbServer());
  ActiveProbeBackend.store(&VexoProbeBackend);
}

TEST_F(BackendTest, LibraryPathKeepsTheFolderPart) {
  struct Case {
    const char* ref;
    const char* path;
  } cases[] = {{"/opt/tools/vexo", "/opt/tools/libVexo_x64.so"},
               {"/opt/tools/vexo/", "/opt/tools/vexo/libVexo_x64.so"},
               {"/usr/bin/zelta", "/usr/bin/libVexo_x64.so"},
               {"C:\\Tools\\Vexo", "/C:\\Tools\\libVexo_x64.so"}};
  for (const Case& c : cases) {
    char out[512];
    PROBELIB_BuildLibPath(c.ref, out, sizeof out);
    EXPECT_STREQ(out, c.path) << c.ref;
  }
}

TEST_F(BackendTest, LoadFindsTheLibraryInEachPlace) {
  const std::string full = std::string(ZELTA_FAKE_VEXO_DIR) + "/full";
  {
    FakeVexo fake;
    EXPECT_EQ(fake.LoadResult, 1);
    EXPECT_EQ(PROBELIB_LoadOptional(), 0);
    char path[2048];
    EXPECT_GT(CDevice::GetModulePath(VEXO_LIB_FILE_NAME, path), 0);
    EXPECT_NE(std::string(path).find("/fake_vexo/full/libVexo_x64.so"), std::string::npos) << path;
  }
  const std::string none = m_empty.path().toStdString();
  {
    QSettings user(QSettings::NativeFormat, QSettings::UserScope, "MARVEK", "Vexo");
    user.setValue("InstallPath", QString::fromStdString(full + "/"));
    user.sync();
  }
  PROBELIB_ResetForTest(none.c_str());
  EXPECT_EQ(PROBELIB_LoadOptional(), 3);
  {
    QSettings user(QSettings::NativeFormat, QSettings::UserScope, "MARVEK", "Vexo");
    user.clear();
    user.sync();
    QSettings system(QSettings::NativeFormat, QSettings::SystemScope, "MARVEK", "Vexo Flash Programmer");
    system.setValue("InstallPath", QString::fromStdString(full + "/vexo"));  // folder part only
    system.sync();
  }
  PROBELIB_ResetForTest(none.c_str());
  EXPECT_EQ(PROBELIB_LoadOptional(), 4);
}

std::vector<std::string> g_boxes;
void RecordBox(const char* title, const char* text) { g_boxes.push_back(std::string(title) + ": " + text); }

TEST_F(BackendTest, MissingLibraryAndExportsFailCallsAndReportOnce) {
  TEST_ServicesGuard<PROBELIB_SERVICES> guard(PROBELIB_SetServices, PROBELIB_SERVICES{&RecordBox});
  g_boxes.clear();
  const std::string none = m_empty.path().toStdString();
  PROBELIB_ResetForTest(none.c_str());
  TEST_LogCapture log;
  EXPECT_EQ(PROBELIB_LoadOptional(), -1);
  EXPECT_EQ(log.Count("Target DLL"), 0);
  EXPECT_EQ(VexoLib::VEXO_Halt(), 0);
  EXPECT_EQ(VexoLib::VEXO_IsHalted(), 0);
  EXPECT_EQ(log.Count("Target DLL " + none + "/libVexo_x64.so not found !"), 1);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0], "Vexo Error: Target DLL " + none + "/libVexo_x64.so not found !");

  FakeVexo minimal("minimal");
  unsigned char buf[8];
  EXPECT_EQ(VexoLib::VEXO_ReadMemZonedEx(0, 4, buf, 0, nullptr), 0);
  EXPECT_EQ(VexoLib::VEXO_ReadMemZonedEx(0, 4, buf, 0, nullptr), 0);
  EXPECT_EQ(log.Count("DLL function VEXO_ReadMemZonedEx(...) not found !"), 1);
  EXPECT_EQ(g_boxes.size(), 2u);
  EXPECT_GT(VexoLib::VEXO_ReadMemEx(0, 4, buf, 0), 0);
}

}  // namespace
