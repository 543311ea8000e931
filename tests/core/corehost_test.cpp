// The core plug-in host: selection by core family, the load sequence with
// its failure texts, the ordered static-information checks (tripped one by
// one by a deliberately broken plug-in), and the lifecycle with the real
// ARM and RISC-V plug-ins.
#include <gtest/gtest.h>

#include "common/log_capture.h"
#include "core/corehost.h"
#include "core/coremodule.h"
#include "device/devevt.h"
#include "device/device.h"
#include "device/probeapi.h"
#include "foundation/app/appenv.h"
#include "elf/parser/elf_api.h"
#include "elf/parser/elf_query.h"
#include "foundation/files/vxfile.h"

#include <dlfcn.h>

#include <QThread>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// Records arrive here in call order. SetUp and many steps clear the list first, so a later text or
// count check sees just what the last action logged.
std::vector<std::pair<std::string, U32>> g_logs;

void Sink(const char* text, U32 flags) { g_logs.emplace_back(text, flags); }

// The text must match in full. A flags argument of 0 accepts a record with any flag word, so pass
// the flags wherever the severity matters.
bool Logged(const std::string& text, U32 flags = 0) {
  for (auto& l : g_logs)
    if (l.first == text && (flags == 0 || l.second == flags)) return true;
  return false;
}

// Streamed into failing expectations to show what was logged instead. Flag words print in decimal:
// 0x2044 appears as 8260.
std::string AllLogs() {
  std::string s;
  for (auto& l : g_logs) s += "  [" + std::to_string(l.second) + "] " + l.first + "\n";
  return s;
}

const std::string kBrokenPath = std::string(ZELTA_TEST_PLUGIN_DIR) + "/CorePluginBroken.so";
const std::string kNoNamePath = std::string(ZELTA_TEST_PLUGIN_DIR) + "/CorePluginNoName.so";

class CoreHost : public ::testing::Test {
 protected:
  // The host keeps its state for the whole process, so each test starts by putting the inputs
  // back. The last three values feed the disassembly flags that SelectionFillsTheConfiguration
  // computes.
  void SetUp() override {
    g_logs.clear();
    COREHOST_SetLogSink(Sink);
    COREHOST_SetHasLogFile(false);
    COREHOST_SetPluginsDir(ZELTA_BIN_DIR "/Plugins");
    COREHOST_SELECT_INPUTS* in = COREHOST_SelectInputs();
    in->Interactive = false;
    in->ProjectPluginPath[0] = 0;
    in->DasmFlagsVar = 10;
    in->RegNameFormat = 0;
    in->ShowPseudoInsts = 1;
  }
  // Runs even when an ASSERT has left the test body early, so a plug-in or dialog hook from one
  // test does not reach the next.
  void TearDown() override {
    COREHOST_DeinitPlugin();
    COREHOST_SetAskPathHook(nullptr);
  }

 public:
  // Public and static because the free function ExpectInitFails needs it too. Zeroing first sets
  // DasmFlags to 0 and guarantees a terminated Path, since strncpy writes at most all but the last
  // byte.
  static CORE_PLUGIN_CONFIG Config(U32 core, const std::string& path) {
    CORE_PLUGIN_CONFIG c;
    memset(&c, 0, sizeof c);
    c.Core = core;
    strncpy(c.Path, path.c_str(), sizeof c.Path - 1);
    return c;
  }
};

// The table pairs a core family with the library expected for it and with the architecture number:
// 1 for ARM, 2 for RISC-V, 0 for a family that has neither.
TEST_F(CoreHost, DefaultLibraryByFamily) {
  struct Case { U32 family; const char* lib; I32 arch; } cases[] = {
    {3, "CorePluginARM", 1}, {6, "CorePluginARM", 1}, {7, "CorePluginARM", 1}, {12, "CorePluginARM", 1},
    {14, "CorePluginARM", 1}, {15, "CorePluginARM", 1}, {20, "CorePluginARM", 1}, {19, "CorePluginRISCV", 2},
    {4, nullptr, 0}, {5, nullptr, 0}, {13, nullptr, 0}, {16, nullptr, 0}, {18, nullptr, 0}, {21, nullptr, 0},
    {255, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.family);
    // The family is the top byte of a core ID, so family 19 becomes 0x13000012. The low byte 0x12
    // must make no difference to the result.
    U32 core = c.family << 24 | 0x12;
    char path[2048] = "untouched";
    EXPECT_EQ(c.arch, Core::GetCoreArch(core));
    if (c.lib) {
      ASSERT_EQ(0, COREHOST_GetDefaultPluginPath(core, path, sizeof path));
      EXPECT_EQ(std::string(ZELTA_BIN_DIR) + "/Plugins/Core/" + c.lib + ".so", path);
    } else {
      EXPECT_EQ(-1, COREHOST_GetDefaultPluginPath(core, path, sizeof path));
      // A failed lookup must leave the caller's buffer as it was, which is why the buffer starts
      // with a known word.
      EXPECT_STREQ("untouched", path);
    }
  }
}

TEST_F(CoreHost, SameFileNameComparesNamePartsIgnoringCase) {
  // Both slash styles separate directories, so these two reduce to CorePluginARM.so and
  // corepluginarm.SO, which differ in case alone.
  EXPECT_EQ(0, COREHOST_SameFileName("/a/b/CorePluginARM.so", "C:\\x\\corepluginarm.SO"));
  EXPECT_NE(0, COREHOST_SameFileName("/a/CorePluginARM.so", "/a/CorePluginRISCV.so"));
  EXPECT_EQ(0, COREHOST_SameFileName("", ""));
}

TEST_F(CoreHost, SelectionFillsTheConfiguration) {
  CORE_PLUGIN_CONFIG c;
  ASSERT_EQ(0, COREHOST_SelectPlugin(CORE_ID_RV32, &c));
  EXPECT_EQ(CORE_ID_RV32, c.Core);
  EXPECT_EQ(std::string(ZELTA_BIN_DIR) + "/Plugins/Core/CorePluginRISCV.so", c.Path);
  EXPECT_EQ(0xCEu, c.DasmFlags);   // 10, ABI names (0x4), pseudo (0x8), 0xC0
  COREHOST_SelectInputs()->RegNameFormat = 1;
  COREHOST_SelectInputs()->ShowPseudoInsts = 0;
  COREHOST_SelectInputs()->DasmFlagsVar = 0xF;
  ASSERT_EQ(0, COREHOST_SelectPlugin(CORE_ID_RV32, &c));
  // The two option bits come from the options and not from the variable: 0xF loses 0x4 and 0x8,
  // leaving 0x3, and adding 0xC0 gives 0xC3.
  EXPECT_EQ(0xC3u, c.DasmFlags);
  // The project's path wins over the default.
  strcpy(COREHOST_SelectInputs()->ProjectPluginPath, "/opt/x/MyPlugin.so");
  // Selection takes this path although its file name is not the default library's and nothing here
  // creates such a file. Whether the file exists is the business of COREHOST_CheckPluginPath.
  ASSERT_EQ(0, COREHOST_SelectPlugin(CORE_ID_CORTEX_M3, &c));
  EXPECT_STREQ("/opt/x/MyPlugin.so", c.Path);
}

TEST_F(CoreHost, NoDialogWithoutInteractionAndNoHook) {
  CORE_PLUGIN_CONFIG c;
  // A family without a default: not interactive, so no dialog and no path.
  ASSERT_EQ(0, COREHOST_SelectPlugin(4u << 24, &c));
  // Selection reports success even with no path found. Callers learn of the empty path from
  // COREHOST_CheckPluginPath, which refuses it with its own text.
  EXPECT_STREQ("", c.Path);
  COREHOST_SelectInputs()->Interactive = true;
  ASSERT_EQ(0, COREHOST_SelectPlugin(4u << 24, &c));   // no GUI hook installed: still none
  EXPECT_STREQ("", c.Path);
}

// Plays the user choosing a file in the dialog: the path goes into the caller's buffer, cut to its
// size, and 0 means that a choice was made.
I32 AskArm(char* path, U32 size) {
  snprintf(path, size, "%s", ZELTA_BIN_DIR "/Plugins/Core/CorePluginARM.so");
  return 0;
}

TEST_F(CoreHost, DialogPathIsDroppedWhenTheFamilyChanges) {
  COREHOST_SelectInputs()->Interactive = true;
  COREHOST_SetAskPathHook(AskArm);
  CORE_PLUGIN_CONFIG c;
  ASSERT_EQ(0, COREHOST_SelectPlugin(4u << 24, &c));   // no default: asks
  EXPECT_STREQ(ZELTA_BIN_DIR "/Plugins/Core/CorePluginARM.so", c.Path);
  // The answer is also stored as the project's path, so the next selection can use it without
  // asking again.
  EXPECT_STREQ(c.Path, COREHOST_SelectInputs()->ProjectPluginPath);
  ASSERT_EQ(0, COREHOST_SelectPlugin(CORE_ID_CORTEX_M4F, &c));   // same file name: kept
  EXPECT_STREQ(ZELTA_BIN_DIR "/Plugins/Core/CorePluginARM.so", c.Path);
  // With the hook gone, the path found for the RISC-V core cannot be a second answer from AskArm.
  COREHOST_SetAskPathHook(nullptr);
  ASSERT_EQ(0, COREHOST_SelectPlugin(CORE_ID_RV64, &c));   // RISC-V: the ARM path is dropped
  EXPECT_EQ(std::string(ZELTA_BIN_DIR) + "/Plugins/Core/CorePluginRISCV.so", c.Path);
  // The stored project path is emptied too, not just passed over for this one selection.
  EXPECT_STREQ("", COREHOST_SelectInputs()->ProjectPluginPath);
}

// The first two cases name a file that exists, so the unknown core alone can make them fail. The
// last two use a valid core and vary the path.
TEST_F(CoreHost, PathChecks) {
  struct Case { U32 core; std::string path; std::string text; } cases[] = {
    {0, kBrokenPath, "Project Warning: unknown target device specified."},
    {0x80000000u, kBrokenPath, "Project Warning: unknown target device specified."},
    {CORE_ID_CORTEX_M3, "", "Project Warning: target core support plugin not specified and could not determine default."},
    {CORE_ID_CORTEX_M3, "/no/such/CorePlugin.so", "Project Warning: target core support plugin not found at /no/such/CorePlugin.so"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    g_logs.clear();
    CORE_PLUGIN_CONFIG cfg = Config(c.core, c.path);
    // Although the texts say "Warning", they carry 0x2044, the same flag word that COREHOST_Log
    // gives to type 0.
    EXPECT_EQ(-1, COREHOST_CheckPluginPath(&cfg));
    EXPECT_TRUE(Logged(c.text, 0x2044)) << AllLogs();
  }
  CORE_PLUGIN_CONFIG ok = Config(CORE_ID_CORTEX_M3, kBrokenPath);
  EXPECT_EQ(0, COREHOST_CheckPluginPath(&ok));
  // An in-memory virtual file passes the check; loading it then fails.
  QFile vf;
  VxFile::SetFileName(QString(), vf);
  ASSERT_TRUE(VxFile::OpenFile(QIODevice::WriteOnly, vf));
  CORE_PLUGIN_CONFIG virt = Config(CORE_ID_CORTEX_M3, vf.fileName().toStdString());
  g_logs.clear();
  EXPECT_EQ(0, COREHOST_CheckPluginPath(&virt)) << AllLogs();
  // The path check accepts the virtual name, but the system loader needs a real file. The failure
  // therefore comes from the loading step, with flag word 0x1A instead of 0x2044.
  EXPECT_EQ(-1, COREHOST_InitPlugin(&virt));
  EXPECT_TRUE(Logged("Failed to load library at " + vf.fileName().toStdString(), 0x1A)) << AllLogs();
  EXPECT_FALSE(COREHOST_IsCorePluginOK());
}

TEST_F(CoreHost, BothPluginsPassTheStaticInformationChecks) {
  // Two cores for each plug-in, so both libraries are loaded twice with different configurations.
  // The de-initialisation at the end of each round lets the next one start from nothing.
  for (U32 core : {CORE_ID_CORTEX_M3, CORE_ID_CORTEX_M4F, CORE_ID_RV32, CORE_ID_RV64}) {
    SCOPED_TRACE(core);
    g_logs.clear();
    CORE_PLUGIN_CONFIG c;
    ASSERT_EQ(0, COREHOST_SelectPlugin(core, &c));
    ASSERT_EQ(0, COREHOST_CheckPluginPath(&c));
    ASSERT_EQ(0, COREHOST_InitPlugin(&c)) << AllLogs();
    EXPECT_TRUE(COREHOST_IsCorePluginOK());
    EXPECT_TRUE(COREHOST_IsPluginInitialized());
    const CORE_STATIC_INFO* s = COREHOST_GetStaticInfo();
    EXPECT_EQ(core == CORE_ID_RV64 ? 8u : 4u, s->AddrSize);
    // Holds for both architectures, as Thumb code and compressed RISC-V code have two-byte
    // instructions.
    EXPECT_EQ(2u, s->MinInstLen);
    const CORE_PLUGIN_API* api = COREHOST_GetPluginApi();
    EXPECT_NE(nullptr, api->AnalyzeInst);
    EXPECT_NE(nullptr, api->DisassembleInstEx);
    // The register arrays: one entry per core register, states unknown, the
    // probe register of each as the plug-in maps it; the CPU's register
    // table spans the unwound registers over the same arrays.
    const COREHOST_REG_ARRAYS* r = COREHOST_GetRegArrays();
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(s->NumRegs, r->Count);
    for (U32 i = 0; i < r->Count; i++) {
      EXPECT_EQ(3, r->States[i]);
      EXPECT_EQ((U32)api->GetProbeRegIndex(i), r->IndexMap[i]);
      // The map is unsigned while the lookup is signed: a negative answer such as -1 is stored as
      // 0xFFFFFFFF and must come back as -1.
      EXPECT_EQ((I32)r->IndexMap[i], Core::GetProbeRegOfCoreReg(i));
      // The sign is tested first, because an unmapped register has no way back. Of the mapped
      // ones, those up to MaxProbeRegIndex must be found by the reverse lookup, though not
      // necessarily as i, so several core registers may share a probe register.
      if ((I32)r->IndexMap[i] >= 0 && r->IndexMap[i] <= s->MaxProbeRegIndex) {
        EXPECT_GE(Core::GetCoreRegOfProbeReg(r->IndexMap[i]), 0);
      }
      EXPECT_EQ(0u, r->Values[i]);
    }
    // MaxUnwindRegIndex is itself a valid index, hence the plus one: a highest index of 15 makes a
    // table of 16 registers.
    EXPECT_EQ(s->MaxUnwindRegIndex + 1, r->CpuRegs.RegCount);
    // Values are eight bytes wide on the 32-bit cores as well.
    EXPECT_EQ(8u, r->CpuRegs.ValueWidth);
    // These compare addresses, not contents: the unwinder's table must look into the host's own
    // arrays, so that a change in one is seen in the other.
    EXPECT_EQ((CP_U8*)r->Values, r->CpuRegs.Values);
    EXPECT_EQ(r->States, r->CpuRegs.States);
    EXPECT_EQ(r->Locs, r->CpuRegs.UnwindRules);
    EXPECT_EQ(0, COREHOST_DeinitPlugin());
    EXPECT_FALSE(COREHOST_IsCorePluginOK());
    // After unloading, the API table can still be read and its entries are null, while the
    // register arrays are gone as a whole. Callers have to test the second pointer itself.
    EXPECT_EQ(nullptr, COREHOST_GetPluginApi()->AnalyzeInst);
    EXPECT_EQ(nullptr, COREHOST_GetRegArrays());
    EXPECT_EQ(1u, COREHOST_GetStaticInfo()->MaxInstLen);   // defaults again
  }
}

// The broken plug-in's library stays mapped through this handle, so its
// fault selection survives the host's dlopen/dlclose.
struct Broken {
  void* Lib;
  void (*SetFault)(int);
  int (*InitCalls)();
  int (*DeinitCalls)();
  // A library or symbol that cannot be found leaves null pointers, so tests assert on the ones
  // they need before calling them.
  Broken() {
    Lib = dlopen(kBrokenPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    SetFault = Lib ? (void (*)(int))dlsym(Lib, "BROKEN_SetFault") : nullptr;
    InitCalls = Lib ? (int (*)())dlsym(Lib, "BROKEN_InitCalls") : nullptr;
    DeinitCalls = Lib ? (int (*)())dlsym(Lib, "BROKEN_DeinitCalls") : nullptr;
  }
  // Runs before the fixture's TearDown. A plug-in that the host still has loaded stays mapped,
  // because dlopen counts references and the host holds its own.
  ~Broken() {
    if (Lib) dlclose(Lib);
  }
};

// Loads the broken plug-in with one fault and expects the initialisation to
// fail with that text, leaving nothing loaded.
void ExpectInitFails(Broken& b, int fault, const char* text) {
  g_logs.clear();
  // The fault has to be chosen before the host loads the file. The host's dlopen then finds the
  // library already mapped and shares its data, so the choice is in force during initialisation.
  b.SetFault(fault);
  CORE_PLUGIN_CONFIG cfg = CoreHost::Config(CORE_ID_CORTEX_M3, kBrokenPath);
  EXPECT_EQ(-1, COREHOST_InitPlugin(&cfg));
  EXPECT_TRUE(Logged(text, 0x2044)) << AllLogs();
  EXPECT_FALSE(COREHOST_IsCorePluginOK());
  EXPECT_EQ(nullptr, COREHOST_GetPluginApi()->Init);   // unloaded
}

// Faults 1, 2 and 14 end in the same text, being three ways to trip one rule. Each round loads the
// plug-in anew with a single fault.
TEST_F(CoreHost, BrokenPluginTripsEachStaticCheckInOrder) {
  Broken b;
  ASSERT_TRUE(b.SetFault && b.InitCalls) << dlerror();
  struct Case { int fault; const char* text; } cases[] = {
    {1, "invalid minimum instruction length."},
    {2, "invalid minimum instruction length."},
    {3, "invalid maximum mnemonic length"},
    {4, "invalid instruction alignment"},
    {5, "invalid register count"},
    {6, "invalid register size"},
    {7, "Warning: register sizes > 64 bit are not yet supported"},
    {8, "Error: SP register is larger than 64 bit. This is not supported. Check core plugin compatibility."},
    {9, "Warning: PC register is larger than 64 bit. This is not yet supported"},
    {10, "invalid SP register index"},
    {11, "invalid LR register index"},
    {12, "invalid PC register index"},
    {13, "invalid maximum unwindable register index"},
    {14, "invalid minimum instruction length."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    ExpectInitFails(b, c.fault, c.text);
    // One record in total also shows that the clean-up after the failure adds no complaint of its
    // own.
    EXPECT_EQ(1u, g_logs.size()) << AllLogs();   // the first failing rule only
    EXPECT_FALSE(COREHOST_IsPluginInitialized());
    // The static checks come after a successful Init, so the host owes the plug-in a Deinit before
    // unloading it. The count is 1 in every round, not a running total.
    EXPECT_EQ(1, b.DeinitCalls());
  }
  // Without a fault it loads, and the reserved words come back cleared.
  b.SetFault(0);
  CORE_PLUGIN_CONFIG cfg = Config(CORE_ID_CORTEX_M3, kBrokenPath);
  ASSERT_EQ(0, COREHOST_InitPlugin(&cfg)) << AllLogs();
  for (U32 w : COREHOST_GetStaticInfo()->Reserved) EXPECT_EQ(0u, w);
}

TEST_F(CoreHost, BrokenPluginTripsTheLoadSequence) {
  Broken b;
  ASSERT_TRUE(b.SetFault);
  // The last column tells how far loading got: 0 where the plug-in is refused before its Init is
  // called, 1 from the Init call onwards. Fault 103 counts as 1 because Init did run, and answered
  // 7.
  struct Case { int fault; const char* text; int initCalls; } cases[] = {
    {100, "Target core support plugin initialization failed: incompatible plugin API", 0},
    {101, "Target core support plugin initialization failed: incompatible debugger API", 0},
    {102, "Target core support plugin initialization failed: plugin API is missing init function", 0},
    {103, "Target core support plugin initialization failed: plugin API function 'Init' returned error code 7", 1},
    {104, "Error reading static core information from plugin", 1},
    {105, "Error reading static core information from plugin", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    ExpectInitFails(b, c.fault, c.text);
    EXPECT_EQ(c.initCalls, b.InitCalls());
  }
}

TEST_F(CoreHost, DeinitWithoutOrWithFailingDeinit) {
  Broken b;
  ASSERT_TRUE(b.SetFault);
  b.SetFault(106);   // no Deinit: unloaded all the same, with the complaint
  CORE_PLUGIN_CONFIG cfg = Config(CORE_ID_CORTEX_M3, kBrokenPath);
  ASSERT_EQ(0, COREHOST_InitPlugin(&cfg));
  g_logs.clear();
  // A missing Deinit is logged but still answers 0, whereas the error code of a Deinit that exists
  // is handed on to the caller, as the 5 below shows.
  EXPECT_EQ(0, COREHOST_DeinitPlugin());
  EXPECT_TRUE(Logged("Target core support plugin deinitialization failed: plugin API is missing deinit function", 0x2044)) << AllLogs();
  EXPECT_EQ(nullptr, COREHOST_GetPluginApi()->Init);

  b.SetFault(107);   // Deinit answers 5
  ASSERT_EQ(0, COREHOST_InitPlugin(&cfg));
  // Core and path are recorded by hand, so that there is something to keep when the
  // de-initialisation fails.
  COREHOST_SetCurrentCore(CORE_ID_CORTEX_M3);
  COREHOST_SetCurrentPath(kBrokenPath.c_str());
  g_logs.clear();
  EXPECT_EQ(5, COREHOST_DeinitPlugin());
  EXPECT_TRUE(Logged("Target core support plugin deinitialization failed", 0x2044)) << AllLogs();
  EXPECT_EQ(CORE_ID_CORTEX_M3, COREHOST_GetCurrentCore());   // kept after a failure
  EXPECT_FALSE(COREHOST_IsCorePluginOK());   // the library is gone all the same
  b.SetFault(0);
}

TEST_F(CoreHost, MissingExportsAndUnloadableFiles) {
  CORE_PLUGIN_CONFIG cfg = Config(CORE_ID_CORTEX_M3, kNoNamePath);
  // One missing export leaves three records: the failed symbol lookup with 0x1A, the host's
  // refusal, and a complaint about the missing Deinit, because the clean-up also runs for a
  // plug-in that never supplied its functions.
  EXPECT_EQ(-1, COREHOST_InitPlugin(&cfg));
  EXPECT_TRUE(Logged("DLL function CORE_PLUGIN_GetName(...) not found !", 0x1A)) << AllLogs();
  EXPECT_TRUE(Logged("invalid target core support plugin: required function 'CORE_PLUGIN_GetName' not found.", 0x2044));
  EXPECT_TRUE(Logged("Target core support plugin deinitialization failed: plugin API is missing deinit function", 0x2044));
  g_logs.clear();
  // A file that is no library at all
  cfg = Config(CORE_ID_CORTEX_M3, ZELTA_SOURCE_DIR "/CMakeLists.txt");
  // The file exists, so this is a failure to load and not a missing path. COREHOST_InitPlugin is
  // called directly here, without the path check.
  EXPECT_EQ(-1, COREHOST_InitPlugin(&cfg));
  EXPECT_TRUE(Logged(std::string("Failed to load library at ") + ZELTA_SOURCE_DIR "/CMakeLists.txt", 0x1A)) << AllLogs();
  EXPECT_FALSE(COREHOST_IsCorePluginOK());
}

TEST_F(CoreHost, ReconfigureKeepsOrReportsNotInitialized) {
  // The answer is -1 with or without a log file; the log file decides just whether the message is
  // written.
  EXPECT_EQ(-1, COREHOST_ReconfigurePlugin());
  EXPECT_TRUE(g_logs.empty());   // no log file: nothing written
  COREHOST_SetHasLogFile(true);
  EXPECT_EQ(-1, COREHOST_ReconfigurePlugin());
  EXPECT_TRUE(Logged("Target core support plugin reconfiguration requested but plugin is not initialized", 0x2012));
  COREHOST_SetHasLogFile(false);
  CORE_PLUGIN_CONFIG c;
  ASSERT_EQ(0, COREHOST_SelectPlugin(CORE_ID_CORTEX_M4F, &c));
  ASSERT_EQ(0, COREHOST_InitPlugin(&c));
  COREHOST_SetCurrentCore(CORE_ID_CORTEX_M4F);
  // Three answers have to be told apart: -1 for no plug-in, 1 for an unchanged configuration that
  // is kept, and 0 for a plug-in that took a new one.
  EXPECT_EQ(1, COREHOST_ReconfigurePlugin());    // nothing changed: kept as it is
  COREHOST_SelectInputs()->RegNameFormat = 1;    // option change: reconfigured in place
  EXPECT_EQ(0, COREHOST_ReconfigurePlugin());
  EXPECT_TRUE(COREHOST_IsCorePluginOK());
}

TEST_F(CoreHost, LogTypesAndHostTable) {
  // A dropped warning still counts as success; the unknown type 3 is what answers -1. Of the four
  // calls, types 0 and 2 reach the sink, hence two records.
  EXPECT_EQ(0, COREHOST_Log("e", 0));
  EXPECT_EQ(0, COREHOST_Log("w", 1));   // no log file: dropped
  EXPECT_EQ(0, COREHOST_Log("i", 2));
  EXPECT_EQ(-1, COREHOST_Log("x", 3));
  ASSERT_EQ(2u, g_logs.size());
  EXPECT_EQ(0x2044u, g_logs[0].second);
  EXPECT_EQ(0x2041u, g_logs[1].second);
  g_logs.clear();
  const CORE_HOST_API* h = COREHOST_GetHostApi();
  U8 buf[4];
  EXPECT_EQ(-1, h->ReadTargetMem(0x1000, 0, buf));
  EXPECT_TRUE(Logged("invalid target memory read request of size 0", 0x2044));
  // Outside the program and its image, with no target: not available.
  EXPECT_EQ(-1, h->ReadTargetMem(0x70000000, 4, buf));
  EXPECT_EQ(-1, h->ReadProgramBytes(0x70000000, 4, buf));
  // With no plug-in loaded, a register value gets the answer 1, where the memory reads above
  // answer -1.
  EXPECT_EQ(1, h->GetShownRegValue(0, 4, buf));
}

// The device thread never logs itself: what the plug-in or the host logs
// there reaches the GUI thread as log events with the same flag words, and
// the sink sees nothing on the device thread.
class LoggingDevice : public CDevice {
 public:
  LoggingDevice() : CDevice(false) {}

 private:
  // Runs on the device's own thread once start() is called. The order of these calls is the order
  // in which the test expects the events.
  void run() override {
    COREHOST_Log("error on the device thread", 0);
    COREHOST_Log("warning on the device thread", 1);
    COREHOST_Log("note on the device thread", 2);
    U8 buf[4];
    COREHOST_GetHostApi()->ReadTargetMem(0x1000, 0, buf);
  }
};

// Registration lasts as long as the object, so the listener list keeps no pointer to a destroyed
// listener when the test ends.
struct LogEvents : CDeviceEventListener {
  LogEvents() { DEVEVT_AddListener(this); }
  ~LogEvents() override { DEVEVT_RemoveListener(this); }
  std::vector<std::pair<std::string, U32>> Texts;
  // A null text is stored as an empty string, since building a std::string from a null pointer is
  // undefined.
  void OnDeviceLogMsg(const char* text, U32 flags) override { Texts.emplace_back(text ? text : "", flags); }
};

TEST_F(CoreHost, LogOnTheDeviceThreadGoesToTheGuiThread) {
  TEST_EnsureCoreApp("core_tests");
  // The test's thread takes the part of the GUI thread, which makes the device's thread a
  // different one for the host.
  APP_GuiThreadId = QThread::currentThreadId();
  // Clears events left by earlier tests, which would otherwise be dispatched into the list
  // compared below.
  DEVEVT_ResetRing();
  LogEvents events;
  {
    LoggingDevice device;
    device.start();
    // Waiting for the thread to end means that all its events are in the ring before the first one
    // is taken out.
    device.wait();
  }
  EXPECT_TRUE(g_logs.empty()) << AllLogs();
  for (;;) {
    DEVEVT_EVENT e;
    DEVEVT_PopEvent(&e);
    // An event code of 0 means that the ring is empty and ends the loop.
    if (!e.code) break;
    DEVEVT_DispatchEvent(&e);
  }
  // The warning is expected although SetUp declared that there is no log file; on the GUI thread
  // the same type would have been dropped.
  const std::vector<std::pair<std::string, U32>> expected = {
      {"error on the device thread", 0x2044},
      {"warning on the device thread", 0x2012},
      {"note on the device thread", 0x2041},
      {"invalid target memory read request of size 0", 0x2044}};
  EXPECT_EQ(expected, events.Texts);
  DEVEVT_ResetRing();
}

// The disassembly hook table: "none answered" until the script plug-ins'
// handlers are installed, then their answers unchanged.
CP_I32 HookText(CP_U64 addr, CP_U32 len, CP_U32, CP_U8 phase, char* buf, CP_U32 size) {
  // Answers for one address and one phase and declines the rest with -1, so the test can tell a
  // passed-on refusal from an answer. Success is the instruction length it was given.
  if (phase != 1 || addr != 0x100) return -1;
  snprintf(buf, size, "HOOKED");
  return (CP_I32)len;
}
CP_I32 HookAnalyze(CP_U64, CP_U32, CP_U32 opcode, CP_U8, INST_INFO* info) {
  // Adding one marks the result as the hook's own: 0xBF00 comes back as 0xBF01.
  info->Opcode = opcode + 1;
  return 0;
}

TEST_F(CoreHost, DisassemblyHookTable) {
  // Fetched once, before any provider exists, and used to the end: the same table has to follow
  // each later change of provider.
  const CORE_DASM_API* d = COREHOST_GetDasmApi();
  ASSERT_TRUE(d && d->DasmPluginText && d->DasmPluginAnalyze);
  char buf[16] = "";
  INST_INFO info;
  memset(&info, 0, sizeof info);
  EXPECT_EQ(-1, d->DasmPluginText(0x100, 2, 0xBF00, 1, buf, sizeof buf));
  EXPECT_EQ(-1, d->DasmPluginAnalyze(0x100, 2, 0xBF00, 1, &info));
  const CORE_DASM_API hooks = {HookText, HookAnalyze};
  COREHOST_SetDasmProvider(&hooks);
  EXPECT_EQ(2, d->DasmPluginText(0x100, 2, 0xBF00, 1, buf, sizeof buf));
  EXPECT_STREQ("HOOKED", buf);
  // Phase 0 makes HookText decline, and its -1 must come through unchanged.
  EXPECT_EQ(-1, d->DasmPluginText(0x100, 2, 0xBF00, 0, buf, sizeof buf));
  EXPECT_EQ(0, d->DasmPluginAnalyze(0x100, 2, 0xBF00, 1, &info));
  EXPECT_EQ(0xBF01u, info.Opcode);
  // Takes the provider out again before hooks, a local of this test, goes out of scope.
  COREHOST_SetDasmProvider(nullptr);
  EXPECT_EQ(-1, d->DasmPluginText(0x100, 2, 0xBF00, 1, buf, sizeof buf));
}

// The probe stands behind a provider; the program bytes and code ranges
// are the host's own, from the program file the ELF reader holds.
U64 g_regs[64];
int ProvReadRegs64(const U32* regs, U64* values, U8* st, U32 n) {
  for (CP_U32 i = 0; i < n; i++) {
    // The mask keeps any index inside the 64 entries; index 64 would wrap to 0. The status array
    // is optional, and 0 in it means that the register was read.
    values[i] = g_regs[regs[i] & 63];
    if (st) st[i] = 0;
  }
  return 0;
}
int ProvWriteRegs64(const U32* regs, const U64* values, U8*, U32 n) {
  for (CP_U32 i = 0; i < n; i++) g_regs[regs[i] & 63] = values[i];
  return 0;
}

// The program file as the program-open path leaves it for the core host.
struct OpenProgram {
  ELF_FILE* File;
  explicit OpenProgram(const std::string& path) {
    // If opening fails, the remaining steps are skipped and File stays null, which the destructor
    // also checks. Otherwise the file is made the program file before the section lookup is built.
    File = ELFAPI_Open(path.c_str(), 1);
    if (!File) return;
    ELFAPI_LoadDebugInfo(File);
    ELFAPI_OnFileLoaded(File);
    ELFAPI_SetProgramFile(File);
    ELFAPI_SetCurrentFile(File);
    ELFAPI_BuildSectionLookup();
  }
  ~OpenProgram() {
    if (!File) return;
    // Undone from the top: the lookup and the debug model go while the file is still open, and
    // closing it comes last.
    ELFAPI_DropSectionLookup();
    ELFAPI_ReleaseDebugModel(File);
    ELFAPI_Close(File);
  }
};

TEST_F(CoreHost, PluginReachesProgramAndRegistersThroughTheHostTable) {
  OpenProgram prog(std::string(ZELTA_FIRMWARE_DIR) + "/demo_cm3_O0_dw5.elf");
  ASSERT_NE(nullptr, prog.File);
  I32 text = ELFAPI_FindSection(prog.File, ".text");
  ASSERT_GE(text, 0);
  U64 a = ELFAPI_GetSectionAddr(prog.File, (U32)text), n = ELFAPI_GetSectionSize(prog.File, (U32)text);
  const CORE_HOST_API* h = COREHOST_GetHostApi();
  // Program bytes: the file's, whole ranges only.
  U8 buf[16];
  ASSERT_EQ(16, h->ReadProgramBytes(a, 16, buf));
  EXPECT_EQ(0, memcmp(buf, ELFAPI_GetSectionData(prog.File, (U32)text), 16));
  // A length of 0 is a valid request here and answers 0, unlike ReadTargetMem, which refuses it
  // with an error.
  EXPECT_EQ(0, h->ReadProgramBytes(a, 0, buf));
  EXPECT_EQ(-1, h->ReadProgramBytes(a, 4, nullptr));
  EXPECT_EQ(-1, h->ReadProgramBytes(0x70000000, 4, buf));
  // The range starts at 0xFFFFFFFFFFFFFFFE, so adding 4 wraps round to 2. A plain comparison of
  // the end address would be misled by that.
  EXPECT_EQ(-1, h->ReadProgramBytes(~0ull - 1, 4, buf));
  // Code ranges, searched from the one found last, in both directions.
  struct Case { U64 addr; I32 rc; U64 start, end; } cases[] = {
    {a + n - 1, 0, a, a + n}, {a, 0, a, a + n}, {a + n, -1, 0, 0}, {0x70000000, -1, 0, 0},
    {a + 2, 0, a, a + n},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.addr);
    U64 s = 0, e = 0;
    // Ranges exclude their end: a + n - 1 is still found and a + n is not. The addresses jump back
    // and forth so that a remembered range must not spoil the next answer.
    EXPECT_EQ(c.rc, h->GetCodeRange(c.addr, &s, &e));
    if (c.rc == 0) {
      EXPECT_EQ(c.start, s);
      EXPECT_EQ(c.end, e);
    }
  }
  // The plug-in decodes the program without a target.
  PROBE_BACKEND probe = VexoProbeBackend;
  // The backend is a copy with two functions replaced, so register access ends in g_regs while the
  // other entries stay as they were.
  probe.VxDebug_ReadRegs_64 = ProvReadRegs64;
  probe.VxDebug_WriteRegs_64 = ProvWriteRegs64;
  ActiveProbeBackend = &probe;
  CORE_PLUGIN_CONFIG c;
  ASSERT_EQ(0, COREHOST_SelectPlugin(CORE_ID_CORTEX_M3, &c));
  ASSERT_EQ(0, COREHOST_InitPlugin(&c)) << AllLogs();
  const CORE_PLUGIN_API* api = COREHOST_GetPluginApi();
  INST_INFO info;
  ASSERT_EQ(0, api->AnalyzeInst(40, a, &info));
  EXPECT_TRUE(info.Length == 2 || info.Length == 4);
  char txt[512];
  // The text function must consume as many bytes as the analysis reported, or a listing would
  // drift away from the instruction boundaries.
  EXPECT_EQ((I32)info.Length, api->DisassembleInstEx(40, a, (CP_U8)info.Length, txt, sizeof txt, 40, COREHOST_GetDasmApi()));
  // Core registers go to the probe through the provider.
  g_regs[15] = 0x1234;
  // The plug-in translates its own PC index into the probe's. The value is planted in slot 15, so
  // the read succeeds just when the translation leads there.
  CP_U32 pc = (CP_U32)api->GetProbeRegIndex(COREHOST_GetStaticInfo()->PCIndex);
  CP_U64 v = 0;
  CP_U8 st = 9;
  ASSERT_EQ(0, api->ReadRegs(1, &pc, 8, &v, &st));
  EXPECT_EQ(0x1234u, v);
  CP_U64 w = 0x2000;
  // The status pointer may be null for a write.
  ASSERT_EQ(0, api->WriteRegs(1, &pc, 8, &w, nullptr));
  EXPECT_EQ(0x2000u, g_regs[15]);
  // Changes the table that ActiveProbeBackend already points to, so the failure takes effect at
  // once, without initialising the plug-in again.
  probe.VxDebug_ReadRegs_64 = [](const U32*, U64*, U8*, U32) { return -1; };
  EXPECT_NE(0, api->ReadRegs(1, &pc, 8, &v, &st));   // the probe fails: so does the read
  // The backend in use is a local of this test, so the global pointer is cleared before it goes
  // away.
  ActiveProbeBackend = nullptr;
}

}  // namespace
