// plugin_cases.h - what the plug-in tests share beyond the harness: a
// fixture that serves one code image to a loaded plug-in, and the table
// check of analysis and text per instruction.
#pragma once

#include <gtest/gtest.h>

#include "plugin_harness.h"

namespace harness {

class ImageTest : public ::testing::Test {
 protected:
  Host host;
  Plugin plugin;
  // Serves `size` bytes at `base` as the program's code and loads the plug-in.
  void Serve(const char* pluginName, uint32_t core, uint32_t dasmFlags, uint64_t base, const uint8_t* bytes,
             size_t size) {
    Current() = &host;
    host.Segments[base] = std::vector<uint8_t>(bytes, bytes + size);
    host.CodeEnd = base + size;
    ASSERT_TRUE(plugin.Load(PluginPath(pluginName), core, dasmFlags)) << plugin.Error;
  }
};

// One instruction of a table: where, its length, the flags that must be set
// and those that must be clear, its target (0: not checked), its stack delta
// and its text.
struct AnalysisCase {
  uint32_t off;
  uint32_t len;
  uint32_t flags;
  uint32_t notFlags;
  uint64_t target;
  int32_t stackDelta;
  const char* text;
};

template <size_t N>
void CheckAnalysis(Plugin& plugin, uint64_t base, const AnalysisCase (&cases)[N]) {
  for (const AnalysisCase& c : cases) {
    SCOPED_TRACE(c.text);
    INST_INFO info;
    ASSERT_EQ(0, plugin.Analyze(base + c.off, &info));
    EXPECT_EQ(c.len, info.Length);
    EXPECT_EQ(c.flags, info.Flags & c.flags);
    EXPECT_EQ(0u, info.Flags & c.notFlags);
    if (c.target) {
      EXPECT_EQ(c.target, info.Target);
    }
    EXPECT_EQ(c.stackDelta, info.StackDelta);
    int len = 0;
    EXPECT_EQ(c.text, plugin.Text(base + c.off, &len));
    EXPECT_EQ((int)c.len, len);
  }
}

}  // namespace harness
