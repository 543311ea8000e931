// The instruction cache and the walks over it: the update analyses every
// executable section, walks give objdump's addresses, reads of code the file
// does not hold are requested, completed and analysed.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QCoreApplication>

#include <fstream>
#include <map>
#include <vector>

#include "core/instcache.h"
#include "core/instwalk.h"
#include "core_fixture.h"
#include "foundation/app/appvars.h"
#include "foundation/data/image.h"
#include "common/services_guard.h"
#include "common/shell.h"

namespace {

struct Request { U64 Addr, Size; U32 Flags; };
std::vector<Request> g_requests;
U32 g_updated = 0;
int _Read(U64 a, U64 n, U32 f) {
  g_requests.push_back({a, n, f});
  return 0;
}
void _Updated() { g_updated++; }
const INSTCACHE_SERVICES kInstCacheServices = {_Read, nullptr, _Updated, nullptr};
// A client's lines waiting to run, as the automation server tells.
bool g_linesWaiting = false;
const INSTCACHE_SERVICES kLinesServices = {_Read, nullptr, _Updated, [] { return g_linesWaiting; }};

TEST(InstCache, UpdateAnalysesTheProgramAndWalksGiveObjdumpsAddresses) {
  CORE_TEST_PROGRAM prog("demo_cm3_O2_dw4", CORE_ID_CORTEX_M3);
  ASSERT_TRUE(prog.PluginUp);
  TEST_ServicesGuard<INSTCACHE_SERVICES> instcacheGuard(INSTCACHE_SetServices, kInstCacheServices);
  INSTCACHE_Clear();
  INSTWALK_ClearCaches();
  g_updated = 0;
  EXPECT_EQ(2, INSTCACHE_Update(0));   // .text and .ramfunc
  EXPECT_EQ(1u, g_updated);
  EXPECT_EQ(2, INSTCACHE_GetCodeRanges().size());
  auto dump = OBJDUMP_Read("arm-none-eabi-objdump", std::string(ZELTA_FIRMWARE_DIR) + "/demo_cm3_O2_dw4.elf");
  // Every function walked: objdump's addresses (data items included).
  U32 funcs = 0;
  for (U32 i = 0; i < ELFAPI_GetSymTabEntryCount(prog.File); i++) {
    const ELF_SYM* s = ELFAPI_GetSymTabEntry(prog.File, i);
    if (!s || (s->info & 0xF) != 2 || !s->size) continue;
    const U64 start = s->value & ~1ull, end = start + s->size;
    std::vector<U64> got(4096, ~0ull);
    ASSERT_EQ(0, INSTWALK_GetInstAddrs(start, end, 4096, got.data()));
    std::vector<U64> want;
    for (auto it = dump.lower_bound(start); it != dump.end() && it->first < end; ++it) want.push_back(it->first);
    got.resize(want.size());
    EXPECT_EQ(want, got) << ELFAPI_GetElfSymName(prog.File, i);
    funcs++;
  }
  EXPECT_GT(funcs, 20u);
  EXPECT_TRUE(INSTWALK_IsTextCached(0x80));
  // Mnemonic, blanks to the operand column, operands.
  const QString text = INSTWALK_GetCachedText(0x80);
  const int col = (int)COREHOST_GetStaticInfo()->MaxMnemonicLen + 1;
  EXPECT_TRUE(text.startsWith("LDR ")) << text.toStdString();
  EXPECT_EQ("R3,", text.mid(col, 3).toStdString()) << text.toStdString();
  EXPECT_TRUE(INSTWALK_GetCachedText(~0ull).isEmpty());
  // The bytes of every walked text are the text; none for an address
  // without one.
  U32 texts = 0;
  for (const auto& d : dump) {
    const char* bytes = nullptr;
    size_t size = 0;
    const bool cached = INSTWALK_GetCachedTextBytes(d.first, &bytes, &size);
    EXPECT_EQ(INSTWALK_IsTextCached(d.first), cached) << std::hex << d.first;
    if (!cached) continue;
    EXPECT_EQ(INSTWALK_GetCachedText(d.first), QString::fromUtf8(bytes, (qsizetype)size)) << std::hex << d.first;
    texts++;
  }
  EXPECT_GT(texts, 200u);
  // Walking the code again replaces every text with the same one.
  std::map<U64, QString> before;
  for (const auto& d : dump) before[d.first] = INSTWALK_GetCachedText(d.first);
  for (U32 i = 0; i < ELFAPI_GetSymTabEntryCount(prog.File); i++) {
    const ELF_SYM* s = ELFAPI_GetSymTabEntry(prog.File, i);
    if (s && (s->info & 0xF) == 2 && s->size) INSTWALK_GetInstAddrs(s->value & ~1ull, (s->value & ~1ull) + s->size, 0, nullptr);
  }
  for (const auto& b : before) EXPECT_EQ(b.second, INSTWALK_GetCachedText(b.first)) << std::hex << b.first;
  const char* none = "x";
  size_t noneSize = 1;
  EXPECT_FALSE(INSTWALK_GetCachedTextBytes(~0ull, &none, &noneSize));
  EXPECT_EQ(nullptr, none);
  EXPECT_EQ(0u, noneSize);
  // Counts: six instructions in _on_tick before its literal.
  EXPECT_EQ(6u, INSTWALK_CountInstructions(0x80, 0x94));
  // Neighbouring ranges keep their own counts.
  EXPECT_EQ(INSTWALK_CountInstructions(0x94, 0x17c) - 1, INSTWALK_CountInstructions(0x96, 0x17c));
  EXPECT_EQ(INSTWALK_CountInstructions(0x80, 0x94) + INSTWALK_CountInstructions(0x94, 0x17c),
            INSTWALK_CountInstructionsInRanges({CAddrRange(0x80, 0x14), CAddrRange(0x94, 0xe8)}));
  // Ranges whose bounds a summing key would merge, (s, e) and (s + 2, e - 32),
  // each counted as objdump lists their instructions, in either order.
  auto objdumpCount = [&](U64 s, U64 e) {
    U64 n = 0;
    for (auto it = dump.lower_bound(s); it != dump.end() && it->first < e; ++it) n += it->second.Data ? 0 : 1;
    return n;
  };
  for (int order = 0; order < 2; order++) {
    INSTWALK_ClearCaches();
    const U64 a = order ? 0x96 : 0x94, b = order ? 0x15c : 0x17c;
    EXPECT_EQ(objdumpCount(a, b), INSTWALK_CountInstructions(a, b));
    const U64 c = order ? 0x94 : 0x96, d = order ? 0x17c : 0x15c;
    EXPECT_EQ(objdumpCount(c, d), INSTWALK_CountInstructions(c, d));
  }
  // Limits.
  EXPECT_EQ(-1, INSTWALK_GetInstAddrs(0x100, 0x100, 0, nullptr));
  EXPECT_EQ(-1, INSTWALK_GetInstAddrs(0, 100000000, 0, nullptr));
  EXPECT_EQ(0, INSTWALK_GetDecodeStart(0x70000000) == 0x70000000 ? 0 : 1);
  EXPECT_EQ(0x94u, INSTWALK_GetDecodeStart(0xa2));
  instcacheGuard.Restore();
  INSTCACHE_Clear();
}

// Disassembly shown far into a long function starts decoding at the shown
// address itself: decoding never starts more than 10,000 bytes before it.
TEST(InstWalk, DecodeStartsAtMost10000BytesBefore) {
  if (testcommon::Shell("command -v arm-none-eabi-gcc").empty()) GTEST_SKIP() << "arm-none-eabi-gcc not available";
  const std::string dir = std::string(ZELTA_BINARY_DIR) + "/tests/instwalk_long_" + std::to_string(getpid());
  testcommon::Shell("mkdir -p '" + dir + "' && cd '" + dir + "' && printf '%s\\n' "
                    "'void longest(void) { __asm__ volatile(\".rept 6000\\n nop\\n .endr\"); }' "
                    "'void _start(void) { longest(); for (;;) {} }' > t.c && "
                    "arm-none-eabi-gcc -mcpu=cortex-m3 -mthumb -O0 -g -nostdlib -o t.elf t.c 2>&1");
  const std::string nm = testcommon::Shell("arm-none-eabi-nm '" + dir + "/t.elf' | grep ' longest$'");
  ASSERT_FALSE(nm.empty()) << "the long function was not built";
  const U64 start = std::stoull(nm.substr(0, nm.find(' ')), nullptr, 16) & ~1ull;
  {
    CORE_TEST_PROGRAM prog(dir + "/t.elf", CORE_ID_CORTEX_M3);
    ASSERT_TRUE(prog.PluginUp);
    // The function's own start while within the bound, the address past it.
    const struct {
      U64 offset;
      U64 decodeStart;
    } cases[] = {{0, start}, {2, start}, {9000, start}, {10000, start}, {10002, start + 10002}, {11000, start + 11000}};
    for (const auto& c : cases) EXPECT_EQ(INSTWALK_GetDecodeStart(start + c.offset), c.decodeStart) << c.offset;
  }
  testcommon::Shell("rm -rf '" + dir + "'");
}

// A program with more code than is analysed at once: the update returns
// before the analysis, a lookup in code not analysed yet answers as the
// analysis would, and once the event loop has idled through the rest every
// instruction is objdump's and the update is told once.
TEST(InstCache, LargeCodeIsAnalysedInTheBackgroundAndOnDemand) {
  if (testcommon::Shell("command -v arm-none-eabi-gcc").empty()) GTEST_SKIP() << "arm-none-eabi-gcc not available";
  const std::string dir = std::string(ZELTA_BINARY_DIR) + "/tests/instcache_large_" + std::to_string(getpid());
  // 48 functions of 16- and 32-bit instructions, 12 KiB each.
  testcommon::Shell("mkdir -p '" + dir + "'");
  {
    std::ofstream c(dir + "/t.c");
    for (int i = 0; i < 48; i++)
      c << "void f" << i << "(void) { __asm__ volatile(\".rept 2000\\n add.w r0, r0, #1000\\n nop\\n .endr\"); }\n";
    c << "void _start(void) { f0(); for (;;) {} }\n";
  }
  testcommon::Shell("cd '" + dir + "' && arm-none-eabi-gcc -mcpu=cortex-m3 -mthumb -O0 -nostdlib -o t.elf t.c 2>&1");
  ASSERT_FALSE(testcommon::Shell("arm-none-eabi-nm '" + dir + "/t.elf' | grep ' f47$'").empty()) << "not built";
  int argc = 0;
  QCoreApplication app(argc, nullptr);
  {
    CORE_TEST_PROGRAM prog(dir + "/t.elf", CORE_ID_CORTEX_M3);
    ASSERT_TRUE(prog.PluginUp);
    TEST_ServicesGuard<INSTCACHE_SERVICES> instcacheGuard(INSTCACHE_SetServices, kLinesServices);
    INSTCACHE_Clear();
    g_updated = 0;
    EXPECT_EQ(1, INSTCACHE_Update(0));
    EXPECT_TRUE(INSTCACHE_AnalysisDue());
    EXPECT_EQ(0u, g_updated);
    const auto dump = OBJDUMP_Read("arm-none-eabi-objdump", dir + "/t.elf");
    ASSERT_GT(dump.size(), 190000u);
    // Far into the code, before the background got there.
    const auto late = std::prev(dump.end(), 1001);
    INST_INFO info{};
    ASSERT_GT(Core::StoreLookup(&info, late->first), 0);
    EXPECT_EQ(late->second.Length, info.Length);
    // While a client's lines wait, the background does nothing: far more
    // turns than its work takes leave it due.
    g_linesWaiting = true;
    for (int turns = 0; turns < 200; turns++) QCoreApplication::processEvents(QEventLoop::AllEvents);
    EXPECT_TRUE(INSTCACHE_AnalysisDue());
    EXPECT_EQ(0u, g_updated);
    g_linesWaiting = false;
    for (int turns = 0; INSTCACHE_AnalysisDue() && turns < 100000; turns++)
      QCoreApplication::processEvents(QEventLoop::AllEvents);
    EXPECT_FALSE(INSTCACHE_AnalysisDue());
    EXPECT_EQ(1u, g_updated);
    U32 wrong = 0;
    for (const auto& d : dump) {
      if (d.second.Data) continue;
      if (Core::StoreLookup(&info, d.first) <= 0 || info.Length != d.second.Length) wrong++;
    }
    EXPECT_EQ(0u, wrong);
    instcacheGuard.Restore();
    INSTCACHE_Clear();
  }
  testcommon::Shell("rm -rf '" + dir + "'");
}

TEST(InstCache, TabExpansion) {
  CORE_TEST_PROGRAM prog("demo_cm3_O2_dw4", CORE_ID_CORTEX_M3);
  ASSERT_TRUE(prog.PluginUp);
  const U32 col = COREHOST_GetStaticInfo()->MaxMnemonicLen;
  const QString t = INSTWALK_ExpandTabs("ADD\tR0,\tR1");
  EXPECT_EQ(QString("ADD") + QString(col - 3 + 1, ' ') + "R0, R1", t);
  EXPECT_EQ("NOP", INSTWALK_ExpandTabs("NOP").toStdString());
}

// A block read on request: recorded once, completed, written into the image
// and analysed; completions nobody asked for are ignored; after the last
// pending read the update runs again.
TEST(InstCache, ReadsAreRequestedCompletedAndAnalysed) {
  CORE_TEST_PROGRAM prog("demo_cm3_O2_dw4", CORE_ID_CORTEX_M3);
  ASSERT_TRUE(prog.PluginUp);
  TEST_ServicesGuard<INSTCACHE_SERVICES> instcacheGuard(INSTCACHE_SetServices, kInstCacheServices);
  INSTCACHE_Clear();
  g_requests.clear();
  g_updated = 0;
  INSTCACHE_RequestRead(0x80, 0x14, 1);
  INSTCACHE_RequestRead(0x80, 0x14, 1);
  ASSERT_EQ(1u, g_requests.size());
  EXPECT_EQ(0, INSTCACHE_FindPendingRead(0x80, 0x14));
  EXPECT_EQ(-1, INSTCACHE_FindPendingRead(0x80, 0x16));
  const U8* bytes = IMG_GetHostPointer(0x80, 0x14);
  ASSERT_NE(nullptr, bytes);
  std::vector<U8> copy(bytes, bytes + 0x14);
  INSTCACHE_OnReadDone(0x80, 0x16, copy.data());   // not asked for: ignored
  EXPECT_EQ(1u, INSTCACHE_PendingReadCount());
  INSTCACHE_OnReadDone(0x80, 0x14, nullptr);        // failed: stays pending
  EXPECT_EQ(1u, INSTCACHE_PendingReadCount());
  INSTCACHE_OnReadDone(0x80, 0x14, copy.data());
  EXPECT_EQ(0u, INSTCACHE_PendingReadCount());
  EXPECT_EQ(1, Core::IsInstStart(0x82));
  ASSERT_EQ(1, INSTCACHE_GetCodeRanges().size());
  EXPECT_EQ(0x80u, INSTCACHE_GetCodeRanges()[0].start);
  // Without the analyse flag, the last completion runs the update.
  INSTCACHE_RequestRead(0x94, 0x10, 0);
  INSTCACHE_OnReadDone(0x94, 0x10, IMG_GetHostPointer(0x94, 0x10));
  EXPECT_EQ(1u, g_updated);
  EXPECT_EQ(1, Core::IsInstStart(0x17c));
  instcacheGuard.Restore();
  INSTCACHE_Clear();
}

}  // namespace
