// Garbage, mutated and truncated instruction bytes: every slot that reads
// instructions answers within its contract (an instruction of a valid
// length, data, or a clean failure) and never writes past its buffer.
#include <gtest/gtest.h>

#include "elf_mini.h"
#include "plugin_harness.h"

#include <algorithm>
#include <thread>

using namespace harness;

namespace {

// A linear congruential generator: the same seed gives the same bytes, so a failure can be
// repeated. Next returns the upper 31 bits because the low bits of such a state repeat after short
// periods.
struct Rng {
  uint64_t s;
  uint32_t Next() {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    return (uint32_t)(s >> 33);
  }
};

struct Target {
  const char* Plugin;
  uint32_t Core;
  const char* Firmware;
};

void PrintTo(const Target& t, std::ostream* os) { *os << t.Plugin << " core " << std::hex << t.Core; }

// A line covers one instruction, or one unknown encoding: RISC-V's length
// scheme names encodings of up to 22 bytes, each shown as one data item.
int MaxLine(const Target& t) { return strcmp(t.Plugin, "CorePluginRISCV") == 0 ? 22 : 4; }

// Calls the decoding slots at each address from base to size + 3 bytes beyond it and checks their
// results against each other. The ASSERTs leave just this function, so a caller that goes on
// afterwards has to test HasFatalFailure itself.
void Hammer(Plugin& p, Host& host, uint64_t base, size_t size, const char* what, int maxLine) {
  for (uint64_t a = base; a < base + size + 4; a++) {   // odd addresses and the end too
    INST_INFO info;
    // The filler makes a forgotten field visible: a failing Analyze that leaves Length alone would
    // not pass the check for 0 below.
    memset(&info, 0xCD, sizeof info);
    int rc = p.Analyze(a, &info);
    if (rc == 0) {
      ASSERT_TRUE(info.Length == 2 || info.Length == 4) << what << std::hex << " 0x" << a;
    } else if (rc < 0) {
      ASSERT_EQ(0u, info.Length) << what << std::hex << " 0x" << a;
    }
    char buf[64];
    // A guard byte behind the 63 bytes the plug-in is told about; an overrun by one replaces the
    // 'Z'.
    buf[sizeof buf - 1] = 'Z';
    int n = p.Api.DisassembleInstEx(0, a, 0, buf, sizeof buf - 1, 0, nullptr);
    ASSERT_EQ('Z', buf[sizeof buf - 1]);
    ASSERT_TRUE(n == -1 || (n >= 1 && n <= maxLine)) << what << std::hex << " 0x" << a;
    if (n > 0) {
      // The text must be terminated inside the 63 bytes it was given, before the guard.
      ASSERT_LT(strlen(buf), sizeof buf - 1);
    }
    // Where the analysis finds an instruction, the disassembler must report the same length.
    if (rc == 0) {
      ASSERT_EQ((int)info.Length, n) << what << std::hex << " 0x" << a << " " << buf;
    }
    char tiny[3];
    // Two bytes leave room for one character and the terminator, so nearly any text has to be cut
    // here.
    tiny[2] = 'Z';
    p.Api.DisassembleInstEx(0, a, 0, tiny, 2, 0, nullptr);
    ASSERT_EQ('Z', tiny[2]);
    n = p.Api.DisassembleInst(0, a, 0, buf, sizeof buf - 1, 0, 0);
    ASSERT_EQ('Z', buf[sizeof buf - 1]);
    // Item lengths of zero, of odd size and of more than a normal data word; the results are not
    // looked at, the guard byte is.
    for (CP_U32 len : {0u, 1u, 3u, 8u, 100u}) p.Api.FormatDataItemEx(a, len, buf, sizeof buf - 1);
    ASSERT_EQ('Z', buf[sizeof buf - 1]);
  }
  (void)host;
}

class Mutation : public ::testing::TestWithParam<Target> {};

TEST_P(Mutation, RandomBytesDecodeAsInstructionsDataOrFailCleanly) {
  const Target& t = GetParam();
  Host host;
  Current() = &host;
  Plugin p;
  ASSERT_TRUE(p.Load(PluginPath(t.Plugin), t.Core)) << p.Error;
  // Adding the core gives targets with different core numbers different but repeatable byte
  // streams.
  Rng rng{0x5EEDu + t.Core};
  const uint64_t base = 0x10000;
  for (int round = 0; round < 40; round++) {
    // Sizes run from 512 to 575, odd ones included, so the end of the code can cut an instruction
    // in two.
    std::vector<uint8_t> bytes(512 + rng.Next() % 64);
    for (auto& b : bytes) b = (uint8_t)rng.Next();
    host.Segments.clear();
    host.Segments[base] = bytes;
    host.CodeEnd = base + bytes.size();
    host.MapSyms.clear();
    if (round % 2) {   // scatter mapping symbols, data among them
      static const char* names[] = {"$t", "$d", "$a", "$x", "$d.1"};
      for (int i = 0; i < 6; i++) host.MapSyms.push_back({base + (rng.Next() % bytes.size()), 0, names[rng.Next() % 5]});
      std::sort(host.MapSyms.begin(), host.MapSyms.end(), [](const Symbol& a, const Symbol& b) { return a.Addr < b.Addr; });
    }
    Hammer(p, host, base, bytes.size(), "random", MaxLine(t));
    // Ends the test at the first bad round instead of reporting later rounds as well.
    if (HasFatalFailure()) return;
  }
}

TEST_P(Mutation, MutatedFirmwareDecodesSafely) {
  const Target& t = GetParam();
  elfmini::File elf;
  if (!elf.Load(std::string(ZELTA_FIRMWARE_DIR) + "/" + t.Firmware + ".elf")) GTEST_SKIP() << "no firmware";
  const elfmini::Section* text = elf.Find(".text");
  ASSERT_NE(nullptr, text);
  Host host;
  Current() = &host;
  Plugin p;
  ASSERT_TRUE(p.Load(PluginPath(t.Plugin), t.Core)) << p.Error;
  Rng rng{42};
  std::vector<uint8_t> bytes(text->Bytes.begin(), text->Bytes.begin() + std::min<size_t>(text->Bytes.size(), 2048));
  // Flips single bits, 300 times in at most 2048 bytes, so much of the code stays close to real
  // instructions. A bit drawn twice is restored.
  for (int i = 0; i < 300; i++) bytes[rng.Next() % bytes.size()] ^= (uint8_t)(1u << (rng.Next() % 8));
  host.Segments[text->Addr] = bytes;
  host.CodeEnd = text->Addr + bytes.size();
  Hammer(p, host, text->Addr, bytes.size(), "mutated", MaxLine(t));
}

std::string TargetName(const ::testing::TestParamInfo<Target>& i) {
  // Drops the ten letters of "CorePlugin": the first target becomes ARM0, the third RISCV2. The
  // index keeps the names unique, which GoogleTest requires.
  return std::string(i.param.Plugin).substr(10) + std::to_string(i.index);
}

INSTANTIATE_TEST_SUITE_P(Plugins, Mutation,
                         ::testing::Values(Target{"CorePluginARM", CORE_ID_CORTEX_M4F, "demo_cm3_O2_dw4"},
                                           Target{"CorePluginARM", 0x07000000u, "demo_cm3_O0_dw5"},
                                           Target{"CorePluginRISCV", CORE_ID_RV32, "demo_rv32_O0_dw5"},
                                           Target{"CorePluginRISCV", CORE_ID_RV64, "demo_rv64_O0_dw5"}),
                         TargetName);

}  // namespace

namespace {

// The GUI and the device thread call the plug-in at the same time; each
// thread's decoders and caches must give the same answers as one thread.
TEST(Concurrency, TwoThreadsDecodeLikeOne) {
  elfmini::File elf;
  if (!elf.Load(std::string(ZELTA_FIRMWARE_DIR) + "/demo_cm3_O2_dw4.elf")) GTEST_SKIP() << "no firmware";
  const elfmini::Section* text = elf.Find(".text");
  ASSERT_NE(nullptr, text);
  Host host;
  Current() = &host;
  host.Segments[text->Addr] = text->Bytes;
  host.CodeEnd = text->Addr + text->Bytes.size();
  // Type 0 symbols starting with '$' are the mapping symbols, which tell code from literal data in
  // the section.
  for (const auto& y : elf.Syms)
    if (y.Type == 0 && y.Name.size() >= 2 && y.Name[0] == '$') host.MapSyms.push_back({y.Value, 0, y.Name});
  std::sort(host.MapSyms.begin(), host.MapSyms.end(), [](const Symbol& a, const Symbol& b) { return a.Addr < b.Addr; });
  Plugin p;
  ASSERT_TRUE(p.Load(PluginPath("CorePluginARM"), CORE_ID_CORTEX_M3)) << p.Error;
  // Turns each answer into one string. The step is 2 whatever the length, so the second half of a
  // 4-byte instruction is decoded too. Threads share the host and the plug-in but write to
  // separate vectors.
  auto walk = [&](std::vector<std::string>* out) {
    for (uint64_t a = text->Addr; a < host.CodeEnd; a += 2) {
      INST_INFO info;
      int rc = p.Analyze(a, &info);
      char buf[128];
      int n = p.Api.DisassembleInstEx(0, a, 0, buf, sizeof buf, 0, nullptr);
      out->push_back(std::to_string(rc) + ":" + std::to_string(info.Length) + ":" + std::to_string(info.Flags) + ":" +
                     std::to_string(info.Target) + ":" + std::to_string(n) + ":" + (n > 0 ? buf : ""));
    }
  };
  std::vector<std::string> one, a, b;
  // The reference run finishes before the threads start.
  walk(&one);
  std::thread t1([&] { walk(&a); });
  std::thread t2([&] { walk(&b); });
  t1.join();
  t2.join();
  // Compared as a plain bool so that a mismatch does not print both long vectors.
  EXPECT_TRUE(one == a);
  EXPECT_TRUE(one == b);
}

}  // namespace
