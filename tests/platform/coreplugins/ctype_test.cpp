// C base type sizes and signedness as the type descriptors, the value
// formatter and the expression evaluator ask for them: by the program's ELF
// class and the base type code.
#include "plugin_cases.h"

using namespace harness;

namespace {

TEST(CTypes, SizesBySelectedAbi) {
  const uint8_t S = CORE_CTYPE_FLAG_SIGNED, F = CORE_CTYPE_FLAG_FLOAT | CORE_CTYPE_FLAG_SIGNED;
  struct Case {
    const char* plugin;
    uint32_t core;
    uint32_t elfClass;
    uint32_t code;
    int rc;
    uint32_t size;
    uint8_t flags;
  } cases[] = {
    {"CorePluginARM", CORE_ID_CORTEX_M4F, 1, 1, 0, 1, S},     // char
    {"CorePluginARM", CORE_ID_CORTEX_M4F, 1, 2, 0, 1, 0},     // unsigned char
    {"CorePluginARM", CORE_ID_CORTEX_M4F, 1, 5, 0, 4, S},     // int
    {"CorePluginARM", CORE_ID_CORTEX_M4F, 1, 6, 0, 4, 0},     // unsigned int: the fallback integer
    {"CorePluginARM", CORE_ID_CORTEX_M4F, 1, 7, 0, 4, S},     // long
    {"CorePluginARM", CORE_ID_CORTEX_M4F, 1, 10, 0, 8, 0},    // unsigned long long
    {"CorePluginARM", CORE_ID_CORTEX_M4F, 1, 11, 0, 4, F},    // float
    {"CorePluginARM", CORE_ID_CORTEX_M4F, 1, 12, 0, 8, F},    // double
    {"CorePluginARM", CORE_ID_CORTEX_M4F, 1, 13, 0, 8, F},    // long double is double on ARM
    {"CorePluginARM", CORE_ID_CORTEX_M4F, 1, 14, 0, 1, 0},    // bool
    {"CorePluginARM", CORE_ID_CORTEX_M4F, 1, 15, 0, 4, 0},    // data pointer
    {"CorePluginARM", CORE_ID_CORTEX_M4F, 0, 15, 0, 4, 0},    // unknown class: the core's own
    {"CorePluginARM", CORE_ID_CORTEX_M4F, 1, 16, 0, 4, S},    // enumeration
    {"CorePluginARM", CORE_ID_CORTEX_M4F, 1, 17, 0, 4, S},    // isize of a 32-bit program
    {"CorePluginARM", CORE_ID_CORTEX_M4F, 1, 20, 0, 8, 0},    // usize of a 64-bit program
    {"CorePluginARM", CORE_ID_CORTEX_M4F, 1, 21, -1, 0, 0},
    {"CorePluginARM", CORE_ID_CORTEX_M4F, 3, 5, -1, 0, 0},    // no such class
    {"CorePluginRISCV", CORE_ID_RV64, 2, 7, 0, 8, S},         // LP64 long
    {"CorePluginRISCV", CORE_ID_RV64, 2, 15, 0, 8, 0},        // LP64 pointer
    {"CorePluginRISCV", CORE_ID_RV64, 0, 8, 0, 8, 0},         // unknown class on RV64: LP64
    {"CorePluginRISCV", CORE_ID_RV64, 1, 8, 0, 4, 0},         // a 32-bit program: ILP32
    {"CorePluginRISCV", CORE_ID_RV32, 0, 15, 0, 4, 0},
    {"CorePluginRISCV", CORE_ID_RV32, 1, 13, 0, 16, F},       // long double is quad on RISC-V
    {"CorePluginRISCV", CORE_ID_RV32, 1, 5, 0, 4, S},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.plugin) + " class " + std::to_string(c.elfClass) + " code " + std::to_string(c.code));
    Host host;
    Current() = &host;
    Plugin p;
    ASSERT_TRUE(p.Load(PluginPath(c.plugin), c.core)) << p.Error;
    CORE_CTYPE_INFO ti;
    memset(&ti, 0, sizeof ti);
    ASSERT_EQ(c.rc, p.Api.GetCTypeInfo(c.elfClass, c.code, &ti));
    if (c.rc != 0) continue;
    EXPECT_EQ(c.size, ti.Size);
    EXPECT_EQ(c.flags, ti.Flags);
  }
}

}  // namespace
