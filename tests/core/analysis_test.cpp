// Instruction analysis of the core module over real firmware, against
// objdump and GCC's stack-usage files, and its edge cases.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "core_fixture.h"
#include "foundation/app/log.h"
#include "foundation/app/appvars.h"
#include "foundation/data/image.h"

namespace {

struct Fixture {
  const char* Name;
  U32 Core;
  const char* Objdump;
  U32 StoreAddrSize;   // 4: halfword pages, 8: the paged 64-bit store
};

const Fixture kFixtures[] = {
    {"demo_cm3_O0_dw5", CORE_ID_CORTEX_M3, "arm-none-eabi-objdump", 4},
    {"demo_cm3_O2_dw4", CORE_ID_CORTEX_M3, "arm-none-eabi-objdump", 4},
    {"inline_cm3_O2_dw5", CORE_ID_CORTEX_M3, "arm-none-eabi-objdump", 4},
    {"rtos_cm4f_O2", CORE_ID_CORTEX_M4F, "arm-none-eabi-objdump", 4},
    {"query_callgraph", CORE_ID_CORTEX_M3, "arm-none-eabi-objdump", 4},
    {"demo_rv32_O0_dw5", CORE_ID_RV32, "riscv64-unknown-elf-objdump", 4},
    {"demo_rv64gc_O2_dw5", CORE_ID_RV64, "riscv64-unknown-elf-objdump", 8},
};

// Every executable section analysed: the instruction starts and lengths are
// objdump's, data items are no instruction starts and are data addresses.
TEST(CoreAnalysis, AnalyzeAddAgreesWithObjdump) {
  for (const Fixture& fx : kFixtures) {
    SCOPED_TRACE(fx.Name);
    CORE_TEST_PROGRAM prog(fx.Name, fx.Core);
    ASSERT_NE(nullptr, prog.File);
    ASSERT_TRUE(prog.PluginUp);
    EXPECT_EQ(fx.StoreAddrSize, COREHOST_GetStaticInfo()->AddrSize <= 4 ? 4u : 8u);
    auto dump = OBJDUMP_Read(fx.Objdump, std::string(ZELTA_FIRMWARE_DIR) + "/" + fx.Name + ".elf");
    ASSERT_FALSE(dump.empty());
    U32 checked = 0, mismatches = 0;
    for (U32 s = 0; s < ELFAPI_GetSectionCount(prog.File); s++) {
      if (!(ELFAPI_GetSectionFlags(prog.File, s) & 0x4) || ELFAPI_GetSectionType(prog.File, s) != 1) continue;
      U64 a = ELFAPI_GetSectionAddr(prog.File, s), n = ELFAPI_GetSectionSize(prog.File, s);
      EXPECT_GT(Core::AnalyzeAdd(a, a + n), 0u);
      for (U64 x = a; x < a + n; x += 2) {
        auto it = dump.find(x);
        INST_INFO r;
        const bool stored = Core::IsInstStart(x) == 1;
        if (it == dump.end()) {
          // objdump leaves out runs of zero bytes ("..."): padding.
          const U8* b = ELFAPI_GetSegmentData(x, x + 2);
          if (stored && !(b && b[0] == 0 && b[1] == 0)) {
            mismatches++;
            ADD_FAILURE() << std::hex << "0x" << x << " analysed as an instruction start, objdump has none";
          }
          continue;
        }
        checked++;
        if (it->second.Data) {
          EXPECT_FALSE(stored) << std::hex << "data at 0x" << x;
          EXPECT_TRUE(Core::IsDataAddr(x)) << std::hex << "0x" << x;
          continue;
        }
        EXPECT_FALSE(Core::IsDataAddr(x)) << std::hex << "0x" << x;
        if (!stored || Core::StoreLookup(&r, x) <= 0 || r.Length != it->second.Length) {
          mismatches++;
          if (mismatches < 20)
            ADD_FAILURE() << std::hex << "0x" << x << " " << it->second.Mnemonic << ": objdump length "
                          << it->second.Length << ", stored " << (stored ? r.Length : 0);
        }
      }
    }
    EXPECT_GT(checked, 20u);
    EXPECT_EQ(0u, mismatches);
  }
}

// GCC's static frame sizes (.su) equal the largest stack use of the
// function's instructions.
TEST(CoreAnalysis, MaxStackUsageEqualsGccStaticFrames) {
  for (const char* name : {"demo_cm3_O2_dw4", "demo_cm3_O0_dw5", "query_callgraph"}) {
    SCOPED_TRACE(name);
    CORE_TEST_PROGRAM prog(name, CORE_ID_CORTEX_M3);
    ASSERT_TRUE(prog.PluginUp);
    for (U32 s = 0; s < ELFAPI_GetSectionCount(prog.File); s++)
      if ((ELFAPI_GetSectionFlags(prog.File, s) & 0x4) && ELFAPI_GetSectionType(prog.File, s) == 1)
        Core::AnalyzeAdd(ELFAPI_GetSectionAddr(prog.File, s),
                         ELFAPI_GetSectionAddr(prog.File, s) + ELFAPI_GetSectionSize(prog.File, s));
    // Function names defined once, with their symbol index.
    std::map<std::string, I32> funcs;
    std::set<std::string> twice;
    for (U32 i = 0; i < ELFAPI_GetSymTabEntryCount(prog.File); i++) {
      const ELF_SYM* sym = ELFAPI_GetSymTabEntry(prog.File, i);
      const char* n = ELFAPI_GetElfSymName(prog.File, i);
      if (!sym || (sym->info & 0xF) != 2 || !n || !sym->size) continue;
      if (funcs.count(n)) twice.insert(n);
      funcs[n] = (I32)i;
    }
    std::ifstream su(std::string(ZELTA_FIRMWARE_DIR) + "/" + name + ".su");
    ASSERT_TRUE(su.good());
    std::string line;
    U32 compared = 0;
    while (std::getline(su, line)) {
      std::istringstream ls(line);
      std::string where, kind;
      I32 bytes = 0;
      if (!std::getline(ls, where, '\t') || !(ls >> bytes >> kind) || kind != "static") continue;
      std::string fn = where.substr(where.rfind(':') + 1);
      if (!funcs.count(fn) || twice.count(fn)) continue;
      compared++;
      EXPECT_EQ(bytes, Core::GetMaxStackUsage((U32)funcs[fn])) << fn;
    }
    EXPECT_GT(compared, 5u);
  }
}

TEST(CoreAnalysis, VectorTableIsTheVectorSection) {
  for (const char* name : {"demo_cm3_O2_dw4", "rtos_cm4f_O2"}) {
    SCOPED_TRACE(name);
    CORE_TEST_PROGRAM prog(name, CORE_ID_CORTEX_M3);
    ASSERT_TRUE(prog.PluginUp);
    I32 sec = ELFAPI_FindSection(prog.File, ".isr_vector");
    ASSERT_GE(sec, 0);
    U64 a = 1, n = 0;
    ASSERT_EQ(0, Core::GetVectorTableRange(&a, &n));
    EXPECT_EQ(ELFAPI_GetSectionAddr(prog.File, (U32)sec), a);
    EXPECT_EQ(ELFAPI_GetSectionSize(prog.File, (U32)sec), n);
    // A size set by the user wins over every computed one.
    APPVAR_Set(VAR_VECTORTABLE_SIZE, 0x40);
    Core::GetVectorTableRange(&a, &n);
    EXPECT_EQ(0x40u, n);
    APPVAR_Set(VAR_VECTORTABLE_SIZE, 0);
  }
}

std::vector<std::string> g_logged;
void _Sink(const char* text, U32) { g_logged.push_back(text); }

TEST(CoreAnalysis, EdgeCases) {
  CORE_TEST_PROGRAM prog("demo_cm3_O2_dw4", CORE_ID_CORTEX_M3);
  ASSERT_TRUE(prog.PluginUp);
  COREHOST_SetLogSink(_Sink);
  COREHOST_SetHasLogFile(true);
  g_logged.clear();
  EXPECT_EQ(0u, Core::AnalyzeAdd(0x80, 0x80));
  ASSERT_FALSE(g_logged.empty());
  EXPECT_EQ("Invalid address range input to function Core::AnalyzeAdd", g_logged.back());
  // Swapping: only 2, 4 and 8 bytes.
  U8 src[4] = {1, 2, 3, 4}, dst[4] = {9, 9, 9, 9};
  EXPECT_EQ(3u, Core::SwapBytes(3, dst, src));
  EXPECT_EQ(9, dst[0]);
  Core::SwapBytes(4, dst, src);
  EXPECT_EQ(4, dst[0]);
  // _on_tick at 0x80: after analysis the length 3 bytes before a known start
  // is guessed as the distance (MaxInstLen 4).
  Core::AnalyzeAdd(0x80, 0x94);
  EXPECT_EQ(2u, Core::GetInstLen(0x80));
  EXPECT_EQ(4u, Core::GetInstLen(0x82));
  EXPECT_TRUE(Core::IsDataAddr(0x90));
  EXPECT_EQ(4u, Core::GetDataItemSize(0x90));
  EXPECT_EQ(2u, Core::GetDataItemSize(0x92));   // 2 bytes before the next mapping symbol
  // While connecting, addresses the program image does not hold are not
  // analysed, though the program file has their bytes.
  const U32 segments = IMG_State.segmentCount;
  IMG_State.segmentCount = 0;
  APPVAR_Set(VAR_CONNECTED, 1);
  APPVAR_Set(VAR_STARTUP_COMPLETE, 0);
  INST_INFO r;
  EXPECT_EQ(-1, Core::AnalyzeInst(0, 0x80, &r));
  EXPECT_EQ(0u, r.Length);
  char txt[512];
  EXPECT_LT(Core::GetInstText(0x96, txt), 0);
  APPVAR_Set(VAR_STARTUP_COMPLETE, 1);
  EXPECT_EQ(0, Core::AnalyzeInst(0, 0x80, &r));
  APPVAR_Set(VAR_STARTUP_COMPLETE, 0);
  APPVAR_Set(VAR_CONNECTED, 0);
  EXPECT_EQ(0, Core::AnalyzeInst(0, 0x80, &r));
  IMG_State.segmentCount = segments;
  EXPECT_EQ(2, Core::GetInstText(0x80, txt));
  EXPECT_STREQ("4B03", txt);   // this plug-in's export text: the encoding
  COREHOST_SetLogSink(nullptr);
  COREHOST_SetHasLogFile(false);
}

// The mapping symbol of an address is the last one at or before it, however
// the addresses are asked for: in order (a walk over the code), backwards,
// and scattered over the code (a jump elsewhere). Each halfword's answer is
// checked against the table itself; data addresses are those of "$d".
TEST(CoreAnalysis, MappingSymbolOfEveryAddressInAnyOrder) {
  for (const char* name : {"demo_cm3_O2_dw4", "rtos_cm4f_O2"}) {
    SCOPED_TRACE(name);
    CORE_TEST_PROGRAM prog(name, name[0] == 'r' ? CORE_ID_CORTEX_M4F : CORE_ID_CORTEX_M3);
    ASSERT_TRUE(prog.PluginUp);
    const U32 n = Core::GetMappingSymbolCount();
    ASSERT_GT(n, 2u);
    std::vector<U64> addrs;
    U32 dataSyms = 0;
    for (U32 s = 0; s < ELFAPI_GetSectionCount(prog.File); s++) {
      if (!(ELFAPI_GetSectionFlags(prog.File, s) & 0x4) || ELFAPI_GetSectionType(prog.File, s) != 1) continue;
      const U64 a = ELFAPI_GetSectionAddr(prog.File, s), size = ELFAPI_GetSectionSize(prog.File, s);
      for (U64 x = a; x < a + size; x += 2) addrs.push_back(x);
    }
    for (U32 p = 0; p < n; p++) dataSyms += Core::GetMappingSymbol(p)->IsData;
    ASSERT_GT(dataSyms, 0u);
    ASSERT_FALSE(addrs.empty());
    auto expected = [n](U64 x) {
      I32 last = -1;
      for (U32 p = 0; p < n && Core::GetMappingSymbol(p)->Addr <= x; p++) last = (I32)p;
      return last;
    };
    std::vector<U64> backwards(addrs.rbegin(), addrs.rend());
    std::vector<U64> scattered;
    for (size_t k = 0; k < addrs.size(); k++) scattered.push_back(addrs[(k * 7919) % addrs.size()]);
    for (const std::vector<U64>* order : {&addrs, &backwards, &scattered}) {
      U32 wrong = 0;
      for (U64 x : *order) {
        const I32 want = expected(x);
        if (Core::GetMappingSymbolIndex(x) != want && wrong++ < 5)
          ADD_FAILURE() << std::hex << "0x" << x << ": mapping symbol " << Core::GetMappingSymbolIndex(x)
                        << ", the table's " << want;
        EXPECT_EQ(want >= 0 && Core::GetMappingSymbol((U32)want)->IsData, Core::IsDataAddr(x)) << std::hex << x;
      }
      EXPECT_EQ(0u, wrong);
    }
  }
}

// The plug-in reaches the program through the host table while nothing is
// connected.
TEST(CoreHostApi, ProgramSymbolsAndMemoryWhileDisconnected) {
  CORE_TEST_PROGRAM prog("demo_cm3_O2_dw4", CORE_ID_CORTEX_M3);
  ASSERT_TRUE(prog.PluginUp);
  const CORE_HOST_API* h = COREHOST_GetHostApi();
  U8 buf[8];
  ASSERT_EQ(0, h->ReadTargetMem(0x80, 8, buf));
  EXPECT_EQ(0x03, buf[0]);   // ldr r3, [pc, #12]
  EXPECT_EQ(-1, h->ReadTargetMem(0x80, 0, buf));
  EXPECT_EQ(-1, h->ReadTargetMem(0x70000000, 4, buf));   // not connected
  // A mapping symbol "$t" sits at _on_tick: the function is named.
  const char* name = nullptr;
  U64 off = 99;
  ASSERT_GE(h->GetSymbolAt(0x80, &name, &off), 0);
  EXPECT_STREQ("_on_tick", name);
  EXPECT_EQ(0u, off);
  ASSERT_GE(h->GetSymbolAt(0x8a, &name, &off), 0);
  EXPECT_STREQ("_on_tick", name);
  EXPECT_EQ(10u, off);
  // Mapping symbols: "$d" governs the literal.
  U64 s = 0, e = 0;
  ASSERT_EQ(0, h->GetMappingSymbolAt(0x90, &name, &s, &e));
  EXPECT_STREQ("$d", name);
  EXPECT_EQ(0x90u, s);
  EXPECT_EQ(0x94u, e);
}

}  // namespace
