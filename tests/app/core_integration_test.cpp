// The core module as the wiring joins it to the program information model
// and the ELF reader: the model's instruction lengths, data addresses, code
// labels and instruction counts come from the plug-in's analysis.
#include <gtest/gtest.h>

#include <QString>
#include <cstring>
#include <string>

#include "app/wiring.h"
#include "common/log_capture.h"
#include "core/corehost.h"
#include "core/coremodule.h"
#include "core/instwalk.h"
#include "elf/parser/elf_services.h"
#include "proginfo/proginfo.h"
#include "proginfo/proginfo_hooks.h"

namespace {

TEST(CoreIntegration, ModelTakesLengthsLabelsAndCountsFromTheCore) {
  TEST_EnsureCoreApp("app_tests");
  APP_InstallServices();
  COREHOST_SetPluginsDir(ZELTA_BIN_DIR "/Plugins");
  COREHOST_SelectInputs()->Interactive = false;
  const std::string path = std::string(ZELTA_FIRMWARE_DIR) + "/demo_cm3_O2_dw4.elf";
  ASSERT_EQ(ELF_Open(QString::fromStdString(path)), 0);
  CORE_PLUGIN_CONFIG c;
  memset(&c, 0, sizeof c);
  ASSERT_EQ(COREHOST_SelectPlugin(CORE_ID_CORTEX_M3, &c), 0);
  ASSERT_EQ(APP_InitCorePlugin(&c), 0);
  EXPECT_EQ(2u, ELF_InstAlignment());
  EXPECT_EQ(13, ELF_SpRegIndex());
  // _on_tick: 0x80 ldr (2), 0x82 add.w (4), literal at 0x90.
  Core::AnalyzeAdd(0x80, 0x94);
  EXPECT_EQ(2u, PROGINFO_InstLen(0x80));
  EXPECT_EQ(4u, PROGINFO_InstLen(0x82));
  EXPECT_TRUE(PROGINFO_IsDataAddr(0x90));
  EXPECT_FALSE(PROGINFO_IsDataAddr(0x8c));
  U64 start = 0;
  bool data = false;
  QString text;
  ASSERT_TRUE(PROGINFO_CodeLabelAt(0x92, &start, &data, &text));
  EXPECT_EQ(0x90u, start);
  EXPECT_TRUE(data);
  // ldr, add.w, add.w, str, bx, nop: six instructions before the literal.
  INSTWALK_ClearCaches();
  EXPECT_EQ(6u, PROGINFO_CountInstructions(0x80, 0x94));
  ELF_Close();
  // The core's mapping symbols went with the file they point into.
  EXPECT_EQ(0u, Core::GetMappingSymbolCount());
  EXPECT_FALSE(PROGINFO_CodeLabelAt(0x92, &start, &data, &text));
  APP_DeinitCorePlugin();
  EXPECT_EQ(1u, ELF_InstAlignment());
}

}  // namespace
