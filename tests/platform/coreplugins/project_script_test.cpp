// What the plug-ins give a new project: the initial register settings they
// propose per core family, and the bodies of the event functions that set
// SP and PC after a reset and after a download from those settings.
#include "plugin_cases.h"

#include <string>

using namespace harness;

namespace {

// Checks the project script text a plug-in generates from a block of PC and SP settings. Paras
// builds such a block and Body asks a loaded plug-in for the event function text, turning a
// refusal into an empty string plus a return code. The first test covers the settings proposed per
// family, the second the script bodies made from given settings. Both set Current() to a live Host
// before loading, because the plug-in reports through the host callbacks.
CORE_SCRIPT_FUNC_PARAS Paras(CP_I32 pc, CP_I32 sp, const char* pcLoc = "", const char* spLoc = "") {
  CORE_SCRIPT_FUNC_PARAS p;
  memset(&p, 0, sizeof p);
  p.PCMode = pc;
  p.SPMode = sp;
  snprintf(p.PCLocation, sizeof p.PCLocation, "%s", pcLoc);
  snprintf(p.SPLocation, sizeof p.SPLocation, "%s", spLoc);
  return p;
}

std::string Body(Plugin& p, CP_U32 event, const CORE_SCRIPT_FUNC_PARAS* paras, int* rc = nullptr) {
  char buf[10000];
  // The filler makes a missing terminator or unwritten text show up as a run of Z in the
  // comparison, where zeroed memory would hide it.
  memset(buf, 'Z', sizeof buf);
  int r = p.Api.GetEventFunctionBody(event, paras, buf, sizeof buf);
  if (rc) *rc = r;
  return r == 0 ? std::string(buf) : std::string();
}

TEST(ProjectScript, ProposedInitialRegisterSettingsPerFamily) {
  // The same core is loaded for every row of a plug-in, so the result depends on the family
  // argument: with the Cortex-M3 core, family 7 still gets the ELF entry point and no SP setting.
  // Rows with rc -1 are families the plug-in must refuse.
  struct Case { const char* plugin; uint32_t core; int family; int rc; CP_I32 pc, sp; } cases[] = {
    {"CorePluginARM", CORE_ID_CORTEX_M3, 3, 0, CORE_INIT_REG_VECTOR, CORE_INIT_REG_VECTOR},
    {"CorePluginARM", CORE_ID_CORTEX_M3, 6, 0, CORE_INIT_REG_VECTOR, CORE_INIT_REG_VECTOR},
    {"CorePluginARM", CORE_ID_CORTEX_M3, 14, 0, CORE_INIT_REG_VECTOR, CORE_INIT_REG_VECTOR},
    {"CorePluginARM", CORE_ID_CORTEX_M3, 7, 0, CORE_INIT_REG_ELF_ENTRY, CORE_INIT_REG_NONE},   // Cortex-A/R
    {"CorePluginARM", CORE_ID_CORTEX_M3, 19, -1, 0, 0},
    {"CorePluginRISCV", CORE_ID_RV32, 19, 0, CORE_INIT_REG_ELF_ENTRY, CORE_INIT_REG_NONE},
    {"CorePluginRISCV", CORE_ID_RV32, 3, -1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.plugin) + " family " + std::to_string(c.family));
    // Declared before the plug-in so that it is destroyed after it and is still there while Deinit
    // runs. Current() is set again in each pass because the previous Host is gone.
    Host host;
    Current() = &host;
    Plugin p;
    ASSERT_TRUE(p.Load(PluginPath(c.plugin), c.core)) << p.Error;
    // Seeded with values no row expects, so the checks below pass only if the plug-in overwrites
    // both modes and clears both locations.
    CORE_SCRIPT_FUNC_PARAS paras = Paras(77, 77, "junk", "junk");
    ASSERT_EQ(c.rc, p.Api.GetProjectDefaults((CP_I8)c.family, &paras));
    // After a refusal the contents of the block are not checked.
    if (c.rc != 0) continue;
    EXPECT_EQ(c.pc, paras.PCMode);
    EXPECT_EQ(c.sp, paras.SPMode);
    EXPECT_STREQ("", paras.PCLocation);
    EXPECT_STREQ("", paras.SPLocation);
  }
}

TEST(ProjectScript, ResetAndDownloadBodiesFollowTheSettings) {
  Host host;
  Current() = &host;
  Plugin arm;
  ASSERT_TRUE(arm.Load(PluginPath("CorePluginARM"), CORE_ID_CORTEX_M4F)) << arm.Error;
  CORE_SCRIPT_FUNC_PARAS vec = Paras(CORE_INIT_REG_VECTOR, CORE_INIT_REG_VECTOR);
  // Compared as a whole, so spacing, order and the absence of a final newline are all part of the
  // expectation.
  const std::string want =
      "  unsigned int SP;\n"
      "  unsigned int PC;\n"
      "  unsigned int VectorTableAddr;\n"
      "\n"
      "  VectorTableAddr = Elf.GetBaseAddr();\n"
      "  //\n"
      "  // Set up initial SP\n"
      "  //\n"
      "  if (VectorTableAddr != 0xFFFFFFFF) {\n"
      "    SP = Target.ReadU32(VectorTableAddr);\n"
      "    Target.SetReg(\"SP\", SP);\n"
      "  } else {\n"
      "    Util.Error(\"Project file error: failed to set initial SP\", 1);\n"
      "  }\n"
      "  //\n"
      "  // Set up entry point PC\n"
      "  //\n"
      "  if (VectorTableAddr != 0xFFFFFFFF) {\n"
      "    PC = Target.ReadU32(VectorTableAddr + 4);\n"
      "    Target.SetReg(\"PC\", PC);\n"
      "  } else {\n"
      "    Util.Error(\"Project file error: failed to set entry point PC\", 1);\n"
      "  }";
  // AfterTargetReset and AfterTargetDownload get the same body, which the
  // generator then shares as _SetupTarget.
  EXPECT_EQ(want, Body(arm, 4, &vec));
  EXPECT_EQ(want, Body(arm, 11, &vec));
  int rc = 0;
  // Events other than 4 and 11 must be refused even though the settings are valid.
  for (CP_U32 other : {0u, 1u, 2u, 3u, 5u, 10u, 12u, 20u, 21u}) {
    Body(arm, other, &vec, &rc);
    EXPECT_NE(0, rc) << other;
  }
  Body(arm, 4, nullptr, &rc);   // a save passes no block
  EXPECT_NE(0, rc);
  // With neither register to set there is no body to produce, and this is reported as a nonzero
  // result, not as empty text.
  CORE_SCRIPT_FUNC_PARAS none = Paras(CORE_INIT_REG_NONE, CORE_INIT_REG_NONE);
  Body(arm, 4, &none, &rc);
  EXPECT_NE(0, rc);

  // Each row names text that must appear and text that must not. The second part shows that
  // unneeded pieces are left out: with SP set to none, not even its declaration may remain, and a
  // fixed PC value needs no variable at all.
  struct Case { CORE_SCRIPT_FUNC_PARAS paras; const char* has; const char* hasNot; } cases[] = {
    {Paras(CORE_INIT_REG_ELF_ENTRY, CORE_INIT_REG_NONE), "  PC = Elf.GetEntryPointPC();\n", "SP"},
    {Paras(CORE_INIT_REG_SET_TO, CORE_INIT_REG_READ_FROM, "0x20000100", "_estack_ptr + 4"),
     "  SP = Target.ReadU32(_estack_ptr + 4);\n  Target.SetReg(\"SP\", SP);\n", "VectorTableAddr"},
    {Paras(CORE_INIT_REG_SET_TO, CORE_INIT_REG_NONE, "0x20000100"), "  Target.SetReg(\"PC\", 0x20000100);", "unsigned"},
    // A location that would break the script is dropped with a warning.
    {Paras(CORE_INIT_REG_SET_TO, CORE_INIT_REG_VECTOR, "0x1\"); Util.Exec(\"x"), "SP = Target.ReadU32(VectorTableAddr);",
     "Util.Exec"},
    {Paras(CORE_INIT_REG_READ_FROM, CORE_INIT_REG_VECTOR, "0x100 // c"), "initial SP", "entry point"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.has);
    std::string b = Body(arm, 4, &c.paras, &rc);
    ASSERT_EQ(0, rc);
    EXPECT_NE(std::string::npos, b.find(c.has)) << b;
    EXPECT_EQ(std::string::npos, b.find(c.hasNot)) << b;
    // The last line carries no newline, whichever combination of settings was used.
    EXPECT_NE('\n', b.back());
  }
  // Logs collects messages from the whole test, so this shows that at least one was issued, not
  // which row caused it.
  EXPECT_FALSE(host.Logs.empty());

  // Loaded while the ARM plug-in is still open; both use the same Host.
  Plugin rv64;
  ASSERT_TRUE(rv64.Load(PluginPath("CorePluginRISCV"), CORE_ID_RV64)) << rv64.Error;
  CORE_SCRIPT_FUNC_PARAS entry = Paras(CORE_INIT_REG_ELF_ENTRY, CORE_INIT_REG_NONE);
  // The 64-bit core needs a 64-bit variable and an all-ones check of the same width, and its
  // register name is lower case.
  EXPECT_EQ("  __int64 PC;\n"
            "  //\n"
            "  // Set up entry point PC\n"
            "  //\n"
            "  PC = Elf.GetEntryPointPC();\n"
            "  if (PC != 0xFFFFFFFFFFFFFFFF) {\n"
            "    Target.SetReg(\"pc\", PC);\n"
            "  } else {\n"
            "    Util.Error(\"Project file error: failed to set entry point PC\", 1);\n"
            "  }",
            Body(rv64, 11, &entry));
  // A body that does not fit the buffer is not handed out cut short.
  char small[40];
  // The same settings gave a full body above, so the refusal comes from the 40-byte buffer, which
  // cannot hold even the first three lines.
  EXPECT_NE(0, rv64.Api.GetEventFunctionBody(4, &entry, small, sizeof small));
}

}  // namespace
