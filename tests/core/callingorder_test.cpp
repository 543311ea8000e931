// The main window's plug-in set-up for a device, as one host function: the
// events it reports, and what a failed de-initialisation leaves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/corehost.h"

namespace {

struct Event {
  COREHOST_PLUGIN_EVENT What;
  std::string Path;
};
std::vector<Event> g_events;
void _Sink(COREHOST_PLUGIN_EVENT e, const char* path, I32 type) {
  EXPECT_EQ(0, type);
  g_events.push_back({e, path});
}
void _Quiet(const char*, U32) {}

bool _EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(CoreHostCallingOrder, LoadReconfigureSwitchAndUnload) {
  COREHOST_SetLogSink(_Quiet);
  COREHOST_SetPluginsDir(ZELTA_BIN_DIR "/Plugins");
  COREHOST_SelectInputs()->ProjectPluginPath[0] = 0;
  g_events.clear();
  // Family 3: the ARM plug-in is loaded.
  ASSERT_EQ(0, COREHOST_InitCorePlugin(CORE_ID_CORTEX_M3, false, _Sink));
  ASSERT_EQ(1u, g_events.size());
  EXPECT_EQ(COREHOST_PLUGIN_LOADED, g_events[0].What);
  EXPECT_TRUE(_EndsWith(g_events[0].Path, "/Core/CorePluginARM.so")) << g_events[0].Path;
  EXPECT_TRUE(COREHOST_IsCorePluginOK());
  // The same file and configuration again: the plug-in keeps itself as it
  // is (1), and nothing is reported.
  ASSERT_EQ(1, COREHOST_InitCorePlugin(CORE_ID_CORTEX_M3, false, _Sink));
  ASSERT_EQ(1u, g_events.size());
  // Another ARM core: the same file; reconfigured, or loaded anew when its
  // register set differs.
  ASSERT_EQ(0, COREHOST_InitCorePlugin(CORE_ID_CORTEX_M4F, false, _Sink));
  ASSERT_EQ(2u, g_events.size());
  EXPECT_NE(COREHOST_PLUGIN_UNLOADED, g_events[1].What);
  EXPECT_EQ(CORE_ID_CORTEX_M4F, COREHOST_GetConfig()->Core);
  // Family 19: unloaded and the RISC-V plug-in loaded.
  ASSERT_EQ(0, COREHOST_InitCorePlugin(CORE_ID_RV32, false, _Sink));
  ASSERT_EQ(3u, g_events.size());
  EXPECT_EQ(COREHOST_PLUGIN_LOADED, g_events[2].What);
  EXPECT_TRUE(_EndsWith(g_events[2].Path, "/Core/CorePluginRISCV.so")) << g_events[2].Path;
  EXPECT_EQ(CORE_ID_RV32, COREHOST_GetCurrentCore());
  // Family 13 has no plug-in: unloaded, reported with the (now empty) path.
  EXPECT_EQ(-1, COREHOST_InitCorePlugin(0x0D0000FFu, false, _Sink));
  ASSERT_EQ(4u, g_events.size());
  EXPECT_EQ(COREHOST_PLUGIN_UNLOADED, g_events[3].What);
  EXPECT_EQ("", g_events[3].Path);
  EXPECT_FALSE(COREHOST_IsCorePluginOK());
  EXPECT_FALSE(COREHOST_IsPluginInitialized());
  COREHOST_SetLogSink(nullptr);
}

}  // namespace
