// query_reloc_test.cpp: symbol relocation ranges and their mappings,
// range specifications, loaded segments, section lookups and relocation
// entries at call sites and in a 64-bit program with a section at the top
// of the address space.

#include "query_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>

using querytest::Program;

namespace {

struct RelocTable {
  RelocTable() { ELFAPI_ClearRelocRanges(); }
  ~RelocTable() { ELFAPI_ClearRelocRanges(); }
};

U64 Get64(const std::vector<U8>& d, U64 at) {
  U64 v = 0;
  for (int i = 7; i >= 0; i--) v = v << 8 | d[at + i];
  return v;
}

void Put64(std::vector<U8>& d, U64 at, U64 v) {
  for (int i = 0; i < 8; i++) d[at + i] = (U8)(v >> (8 * i));
}

TEST(QueryReloc, MappingsAndTheirBounds) {
  RelocTable t;
  EXPECT_EQ(ELFAPI_RelocateAddr(0x1234, 1, 0), 0x1234u) << "no ranges, no change";
  EXPECT_EQ(ELFAPI_UnrelocateAddr(0x1234, 0, 0), 0x1234u);
  ASSERT_EQ(ELFAPI_AddRelocRange(nullptr, 0x100, 0x200, 0x1000), 0);
  ASSERT_EQ(ELFAPI_AddRelocRange(nullptr, 0x0, ~1ULL, -0x10), 0);
  struct Case {
    U64 in;
    U8 len, before;
    U64 out;
  } cases[] = {
      {0x100, 1, 0, 0x1100}, {0x1FF, 1, 0, 0x11FF},
      {0x200, 1, 0, 0x1F0},   // the end is outside the first range
      {0x200, 1, 1, 0x1200},  // ... unless widened below
      {0x8, 1, 0, 0x8},       // would wrap below 0: not moved
      {~0ULL, 1, 0, ~0ULL},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ELFAPI_RelocateAddr(c.in, c.len, c.before), c.out) << std::hex << c.in;
  EXPECT_EQ(ELFAPI_UnrelocateAddr(0x1100, 0, 0), 0x100u);
  EXPECT_EQ(ELFAPI_UnrelocateAddr(0x1200, 0, 1), 0x200u) << "one past the end maps back with before 1";
  EXPECT_EQ(ELFAPI_UnrelocateAddr(0x1F0, 0, 0), 0x200u);
  EXPECT_EQ(ELFAPI_UnrelocateAddr(~0ULL, 0, 0), ~0ULL);
  ELF_SYM_LOC l;
  memset(&l, 0, sizeof l);
  l.count = 1;
  l.pieces[0].kind = LOC_ADDR;
  l.pieces[0].address = 0x180;
  l.pieces[0].innerAddress = ~0ULL;
  ELF_SYM_LOC r = ELFAPI_RelocateLocation(l);
  EXPECT_EQ(r.pieces[0].address, 0x1180u);
  EXPECT_EQ(r.pieces[0].innerAddress, ~0ULL);
  ELFAPI_ClearRelocRanges();
  ASSERT_EQ(ELFAPI_AddRelocRange(nullptr, 0, ~1ULL, 0x1000), 0);
  EXPECT_EQ(ELFAPI_RelocateAddr(0x5000, 1, 0), 0x6000u);
  EXPECT_EQ(ELFAPI_RelocateAddr(~0ULL - 0x800, 1, 0), ~0ULL - 0x800) << "past the top: not moved";
}

TEST(QueryReloc, RangeSpecifications) {
  RelocTable t;
  Program p("demo_cm3_O0_dw5");
  ASSERT_NE(p.file, nullptr);
  ELFAPI_SetCurrentFile(p.file);
  struct Case {
    const char* spec;
    I32 result;
    U64 start, end;
  } cases[] = {
      {"*", 0, 0, ~1ULL},
      {"0x100-0x200", 0, 0x100, 0x200},
      {"256-0x300", 0, 256, 0x300},
      {"0-0", -1, 0, 0},
      {".text", 0, 0x80, 0x80 + 0x19ac},
      {"main", 0, 0x320, 0x340},
      {"no_such_symbol", -1, 0, 0},
  };
  for (const Case& c : cases) {
    char text[64];
    snprintf(text, sizeof text, "%s", c.spec);
    U64 s = 0, e = 0;
    EXPECT_EQ(ELFAPI_ParseAddrRangeSpec(text, &s, &e), c.result) << c.spec;
    EXPECT_STREQ(text, c.spec) << "the caller's text stays whole";
    if (c.result == 0) {
      EXPECT_EQ(s, c.start) << c.spec;
      EXPECT_EQ(e, c.end) << c.spec;
    }
  }
  EXPECT_EQ(ELFAPI_ParseAddrRangeSpec(nullptr, nullptr, nullptr), -1);
}

TEST(QueryReloc, RangesGivenBeforeOpenResolveAtOpen) {
  RelocTable t;
  ASSERT_EQ(ELFAPI_AddRelocRange("main", 0, 0, 0x10000), 0);
  Program p("demo_cm3_O0_dw5");
  ASSERT_NE(p.file, nullptr);
  ASSERT_EQ(ELFAPI_GetRelocRangeCount(), 1u);
  EXPECT_EQ(ELFAPI_GetRelocRange(0)->start, 0x320u);
  EXPECT_EQ(ELFAPI_GetRelocRange(0)->end, 0x340u);
  // main ends exactly where the range ends: it moves as a whole.
  ELF_SYM_HANDLE h = ELFAPI_GetElfSymHandle(p.file, ELFAPI_FindFuncSymAtAddr(p.file, 0x320, true));
  ELF_ADDR_RANGE r[2];
  ASSERT_EQ(ELFAPI_GetRelocatedSymAddrRanges(h, 2, r), 1);
  EXPECT_EQ(r[0].start, 0x10320u);
  EXPECT_EQ(r[0].end, 0x10340u);
  EXPECT_EQ(r[1].start, 0u) << "unused ranges are cleared";
  ELF_SYM_HANDLE dl = p.Func("demo_loop_step");
  ASSERT_EQ(ELFAPI_GetRelocatedSymAddrRanges(dl, 1, r), 1);
  EXPECT_EQ(r[0].start, 0xA8u) << "outside the range: as read";
  p.Close();
  EXPECT_EQ(ELFAPI_GetRelocRangeCount(), 0u) << "closing the program takes its ranges";
}

TEST(QueryReloc, SymbolAddressSpanFollowsTheRanges) {
  U64 low = 0, high = 0;
  {
    Program p("demo_cm3_O0_dw5");
    ASSERT_NE(p.file, nullptr);
    low = p.file->symAddrLow;
    high = p.file->symAddrHigh;
    ASSERT_LT(low, high);
  }
  RelocTable t;
  ASSERT_EQ(ELFAPI_AddRelocRange(nullptr, 0, ~1ULL, 0x1000), 0);
  Program p("demo_cm3_O0_dw5");
  ASSERT_NE(p.file, nullptr);
  EXPECT_EQ(p.file->symAddrLow, low + 0x1000);
  EXPECT_EQ(p.file->symAddrHigh, high + 0x1000);
}

TEST(QueryReloc, LoadedSegmentsGiveTheFileBytes) {
  RelocTable t;
  Program p("demo_cm3_O0_dw5");
  ASSERT_NE(p.file, nullptr);
  ELFAPI_SetCurrentFile(p.file);
  ASSERT_EQ(ELFAPI_GetLoadedSegmentCount(), ELFAPI_GetHeaderPhnum(p.file));
  for (const char* name : {".text", ".rodata", ".data", ".ramfunc", ".isr_vector"}) {
    I32 s = ELFAPI_FindSection(p.file, name);
    ASSERT_GE(s, 0) << name;
    U64 a = ELFAPI_GetSectionAddr(p.file, (U32)s), n = ELFAPI_GetSectionSize(p.file, (U32)s);
    const U8* data = ELFAPI_GetSegmentData(a, a + n);
    ASSERT_NE(data, nullptr) << name;
    EXPECT_EQ(memcmp(data, ELFAPI_GetSectionData(p.file, (U32)s), n), 0) << name;
  }
  EXPECT_EQ(ELFAPI_GetSegmentData(0x1000, 0x20000010), nullptr) << "spans two segments";
  EXPECT_EQ(ELFAPI_GetSegmentData(0x200001d0, 0x200001d4), nullptr) << "no file bytes";
  EXPECT_EQ(ELFAPI_GetSegmentData(0x100, 0x100), nullptr);
  // With a relocation range the target addresses map back to the file.
  ASSERT_EQ(ELFAPI_AddRelocRange(nullptr, 0x80, 0x1a30, 0x08000000), 0);
  const U8* moved = ELFAPI_GetSegmentData(0x08000080, 0x08000090);
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(memcmp(moved, ELFAPI_GetSectionData(p.file, (U32)ELFAPI_FindSection(p.file, ".text")), 16), 0);
  EXPECT_EQ(ELFAPI_GetSegmentFirstSectionOffset(0), 0u);
}

TEST(QueryReloc, SectionLookups) {
  Program p("demo_cm3_O0_dw5");
  ASSERT_NE(p.file, nullptr);
  ELFAPI_SetCurrentFile(p.file);
  ASSERT_EQ(ELFAPI_BuildSectionLookup(), 0);
  EXPECT_EQ(ELFAPI_GetCodeRangeCount(), 2u);   // .text, .ramfunc
  EXPECT_EQ(ELFAPI_GetDataRangeCount(), 6u);   // .isr_vector .rodata .init_array .data .bss .stack
  EXPECT_EQ(ELFAPI_CodeEnd(), 0x200000dcu + 0x44u);
  struct Case {
    U64 addr;
    U64 next;
    U64 offset;
  } cases[] = {
      {0x100, 0x1a30, 0x80},        // inside .text: .rodata starts next
      {0x1a30, 0x1a98, 0},          // at .rodata
      {0x20000000, 0x200000dc, 0},  // .data, then .ramfunc
      {0x20000100, 0x20000120, 0x24},
  };
  for (const Case& c : cases) {
    U64 off = 0;
    EXPECT_EQ(ELFAPI_GetNextSectionStart(c.addr, &off), c.next) << std::hex << c.addr;
    EXPECT_EQ(off, c.offset) << std::hex << c.addr;
  }
  EXPECT_EQ(ELFAPI_GetNextSectionStart(0x30000000, nullptr), ~0ULL);
  EXPECT_EQ(ELFAPI_FindSectionOfAddr(0x100), ELFAPI_FindSection(p.file, ".text"));
  EXPECT_EQ(ELFAPI_FindSectionOfAddr(0x20000130), ELFAPI_FindSection(p.file, ".bss"));
  EXPECT_EQ(ELFAPI_FindSectionOfAddr(0x40000000), -1);
}

TEST(QueryReloc, RelocationEntriesAtCallSites) {
  Program p("query_callgraph");
  ASSERT_NE(p.file, nullptr);
  ELFAPI_SetCurrentFile(p.file);
  // Every R_ARM_THM_CALL that readelf lists names its callee.
  std::string text = elftest::Shell("arm-none-eabi-readelf -rW " + querytest::FirmwarePath("query_callgraph"));
  int checked = 0;
  bool inText = false;
  for (const std::string& line : elftest::Lines(text)) {
    if (line.find("Relocation section") != std::string::npos) inText = line.find("'.rel.text'") != std::string::npos;
    std::vector<std::string> t = elftest::Tokens(line);
    if (!inText || t.size() < 5 || t[2] != "R_ARM_THM_CALL") continue;
    U64 site = strtoull(t[0].c_str(), nullptr, 16);
    U64 target = strtoull(t[3].c_str(), nullptr, 16) & ~1ULL;
    const char* name = nullptr;
    U64 symAddr = 0;
    I32 sym = ELFAPI_GetRelocTargetName(site, target, &name, &symAddr);
    ASSERT_GE(sym, 0) << line;
    EXPECT_EQ(std::string(name), t[4]) << line;
    EXPECT_EQ(symAddr, target) << line;
    // Four bytes into the call the entry is found but is not at the address.
    U32 sec = 0, ent = 0;
    EXPECT_EQ(ELFAPI_FindRelocAtAddr(site + 2, &sec, &ent), 0);
    EXPECT_EQ(ELFAPI_GetRelocTargetName(site + 2, target, &name, &symAddr), -1);
    EXPECT_EQ(ELFAPI_GetRelocTargetName(site, target + 8, &name, &symAddr), -1) << "another target";
    checked++;
  }
  EXPECT_GT(checked, 40);
}

// The sections and relocation entries of an ELF file as readelf lists them.
struct ReadelfView {
  struct Section {
    U64 address = 0, size = 0;
    U32 info = 0;
    bool code = false, relocs = false;
  };
  std::map<U32, Section> sections;
  std::map<U32, std::vector<std::vector<std::string>>> entries;  // by relocation section

  explicit ReadelfView(const std::string& path) {
    std::map<std::string, U32> byName;
    for (std::string line : elftest::Lines(elftest::Shell("riscv64-unknown-elf-readelf -SW " + path))) {
      if (line.find('[') == std::string::npos || line.find(']') == std::string::npos) continue;
      std::replace(line.begin(), line.end(), '[', ' ');
      std::replace(line.begin(), line.end(), ']', ' ');
      std::vector<std::string> t = elftest::Tokens(line);
      // number name type address offset size entsize [flags] link info align
      if (t.size() < 10 || t[0].find_first_not_of("0123456789") != std::string::npos) continue;
      Section s;
      s.address = strtoull(t[3].c_str(), nullptr, 16);
      s.size = strtoull(t[5].c_str(), nullptr, 16);
      s.code = t.size() == 11 && t[7].find('X') != std::string::npos;
      s.relocs = t[2] == "RELA" || t[2] == "REL";
      s.info = (U32)strtoul(t[t.size() - 2].c_str(), nullptr, 10);
      U32 n = (U32)strtoul(t[0].c_str(), nullptr, 10);
      sections[n] = s;
      byName[t[1]] = n;
    }
    U32 current = 0;
    for (const std::string& line : elftest::Lines(elftest::Shell("riscv64-unknown-elf-readelf -rW " + path))) {
      size_t q = line.find("Relocation section '");
      if (q != std::string::npos) {
        std::string name = line.substr(q + 20, line.find('\'', q + 20) - q - 20);
        current = byName.count(name) ? byName[name] : 0;
        continue;
      }
      std::vector<std::string> t = elftest::Tokens(line);
      if (current && t.size() >= 4 && t[2].rfind("R_", 0) == 0) entries[current].push_back(t);
    }
  }

  // The executable section holding addr, its relocation section and the
  // offset of the entry at or nearest below addr; false when there is none.
  bool Find(U64 addr, U32* relSection, U64* offset) const {
    for (const auto& [code, s] : sections) {
      if (!s.code || addr - s.address >= s.size) continue;
      for (const auto& [rel, r] : sections) {
        if (!r.relocs || r.info != code || !entries.count(rel)) continue;
        bool any = false;
        for (const std::vector<std::string>& e : entries.at(rel)) {
          U64 at = strtoull(e[0].c_str(), nullptr, 16);
          if (at <= addr && (!any || at > *offset)) *offset = at;
          any = any || at <= addr;
        }
        *relSection = rel;
        return any;
      }
      return false;
    }
    return false;
  }
};

// A 64-bit program with its relocations kept, its section headers changed
// so that more executable sections lie around .text: one below it, one
// above it and one at the very top of the address space (a table position
// on the top section must not be taken for "none" by the next, lower look-
// up), with an empty twin of .text at its address, and with two sections
// sharing the top address. Every look-up, in orders that visit the top
// section before low addresses, equals readelf's sections and entries.
TEST(QueryReloc, EntriesEqualReadelfWithExecutableSectionsUpToTheTopOfMemory) {
  RelocTable table;
  elftest::CoreFake core(2);
  const std::string fixture = elftest::FixturePath("rv64_relocs.elf");
  std::map<std::string, U32> index;
  {
    ELF_FILE* f = elftest::Open(fixture, false);
    ASSERT_NE(f, nullptr);
    elftest::FileCloser closer{f};
    for (const char* name : {".text", ".rodata", ".data", ".sdata", ".comment", ".riscv.attributes"}) {
      I32 i = ELFAPI_FindSection(f, name);
      ASSERT_GT(i, 0) << name;
      index[name] = (U32)i;
    }
  }
  const std::vector<U8> original = elftest::ReadFile(fixture);
  ASSERT_GT(original.size(), 64u);
  ASSERT_EQ(original[4], 2) << "a 64-bit file";
  const U64 shoff = Get64(original, 0x28), shentsize = original[0x3A] | original[0x3B] << 8;
  const U64 textAddr = Get64(original, shoff + index[".text"] * shentsize + 16);
  struct Edit {
    const char* section;
    U64 address, size;  // address 0, size kKeep: as built
  };
  const U64 kKeep = ~0ULL, kTop = ~0ULL;
  struct Layout {
    const char* what;
    std::vector<Edit> edits;
  } layouts[] = {
      {"below, above and at the top",
       {{".riscv.attributes", 0x1000, kKeep}, {".rodata", 0, kKeep}, {".comment", kTop, 1}}},
      {"an empty twin of .text after it",
       {{".riscv.attributes", 0x1000, kKeep}, {".rodata", 0, kKeep}, {".comment", kTop, 1},
        {".data", textAddr, 0}}},
      {"two at the top",
       {{".rodata", 0, kKeep}, {".comment", kTop, 1}, {".sdata", kTop, 0}, {".riscv.attributes", kTop, 1}}},
  };
  elftest::Rng rng{0x2545F4914F6CDD1DULL};
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.what);
    std::vector<U8> bytes = original;
    for (const Edit& e : layout.edits) {
      U64 at = shoff + index[e.section] * shentsize;
      Put64(bytes, at + 8, 6);  // allocated, executable
      if (e.address) Put64(bytes, at + 16, e.address);
      if (e.size != kKeep) Put64(bytes, at + 32, e.size);
    }
    const std::string path = elftest::WriteTemp("reloc_top", bytes);
    const ReadelfView oracle(path);
    U32 code = 0;
    for (const auto& [n, s] : oracle.sections) code += s.code;
    ASSERT_GE(code, 4u);
    ASSERT_FALSE(oracle.entries.empty());
    ELF_FILE* f = elftest::Open(path, false);
    ASSERT_NE(f, nullptr);
    elftest::FileCloser closer{f};
    ELFAPI_SetCurrentFile(f);
    ASSERT_EQ(ELFAPI_BuildSectionLookup(), 0);
    ASSERT_EQ(ELFAPI_GetCodeRangeCount(), code);

    // Every entry's site and its neighbours, every executable section's
    // edges, the top of memory and random addresses around .text.
    std::vector<U64> probes = {0, 1, kTop, kTop - 1};
    for (const auto& [rel, list] : oracle.entries)
      for (const std::vector<std::string>& e : list)
        for (U64 d : {-2LL, -1LL, 0LL, 1LL, 3LL}) probes.push_back(strtoull(e[0].c_str(), nullptr, 16) + (U64)d);
    for (const auto& [n, s] : oracle.sections)
      if (s.code)
        for (U64 at : {s.address, s.address + s.size})
          for (U64 d : {-1LL, 0LL, 1LL}) probes.push_back(at + (U64)d);
    for (int i = 0; i < 300; i++) probes.push_back(textAddr - 0x100 + rng.below(0x400));
    std::vector<U64> up = probes, down = probes, mixed = probes;
    std::sort(up.begin(), up.end());
    std::sort(down.rbegin(), down.rend());
    for (size_t i = mixed.size(); i > 1; i--) std::swap(mixed[i - 1], mixed[rng.below(i)]);
    std::vector<U64> topFirst;  // the top of memory before every probe
    for (U64 a : up) {
      topFirst.push_back(kTop);
      topFirst.push_back(a);
    }
    size_t found = 0, entries = 0;
    for (const auto& [rel, list] : oracle.entries) entries += list.size();
    for (const std::vector<U64>* order : {&topFirst, &up, &down, &mixed})
      for (U64 addr : *order) {
        U32 wantSec = 0, sec = ~0U, ent = ~0U;
        U64 wantOffset = 0;
        bool want = oracle.Find(addr, &wantSec, &wantOffset);
        I32 r = ELFAPI_FindRelocAtAddr(addr, &sec, &ent);
        ASSERT_EQ(r, want ? 0 : -1) << std::hex << "at 0x" << addr;
        if (!want) continue;
        ELF_RELOCATION rel;
        ASSERT_EQ(ELFAPI_GetRelocation(f, sec, ent, &rel), 0) << std::hex << "at 0x" << addr;
        EXPECT_EQ(sec, wantSec) << std::hex << "at 0x" << addr;
        EXPECT_EQ(rel.offset, wantOffset) << std::hex << "at 0x" << addr;
        found++;
      }
    EXPECT_GT(found, 4 * entries) << "each order finds every entry at its site and more";

    // The symbol each named entry refers to, asked right after the top.
    size_t named = 0;
    for (const auto& [relSec, list] : oracle.entries)
      for (const std::vector<std::string>& e : list) {
        if (e.size() < 5 || e[4].rfind(".L", 0) == 0) continue;
        U64 site = strtoull(e[0].c_str(), nullptr, 16), target = strtoull(e[3].c_str(), nullptr, 16);
        const char* name = nullptr;
        U64 symAddr = 0;
        EXPECT_EQ(ELFAPI_GetRelocTargetName(kTop, target, &name, &symAddr), -1);
        ASSERT_GE(ELFAPI_GetRelocTargetName(site, target, &name, &symAddr), 0) << e[0] << " " << e[4];
        EXPECT_EQ(std::string(name), e[4]) << e[0];
        EXPECT_EQ(symAddr, target) << e[0];
        named++;
      }
    EXPECT_GE(named, 10u);
    ELFAPI_DropSectionLookup();
  }
}

// The relocation section found last is remembered across files; in the
// next file, a section at that index whose link to the code section is the
// same but which is no relocation section is not read as one.
TEST(QueryReloc, TheRememberedRelocationSectionMustStillBeOne) {
  const std::string fixture = elftest::FixturePath("rv64_relocs.elf");
  U64 site = 0;
  U32 relSec = 0;
  {
    ELF_FILE* f = elftest::Open(fixture, false);
    ASSERT_NE(f, nullptr);
    elftest::FileCloser closer{f};
    ELFAPI_SetCurrentFile(f);
    ASSERT_EQ(ELFAPI_BuildSectionLookup(), 0);
    const I32 text = ELFAPI_FindSection(f, ".text");
    ASSERT_GT(text, 0);
    site = ELFAPI_GetSectionAddr(f, (U32)text) + ELFAPI_GetSectionSize(f, (U32)text) - 2;  // an entry lies below
    U32 ent = 0;
    ASSERT_EQ(ELFAPI_FindRelocAtAddr(site, &relSec, &ent), 0);  // remembered now
    ELFAPI_DropSectionLookup();
  }
  std::vector<U8> bytes = elftest::ReadFile(fixture);
  const U64 shoff = Get64(bytes, 0x28), shentsize = bytes[0x3A] | bytes[0x3B] << 8;
  const U64 at = shoff + relSec * shentsize + 4;  // sh_type
  ASSERT_LE(at + 4, bytes.size());
  bytes[at] = 1;  // SHT_PROGBITS, sh_info left pointing at .text
  bytes[at + 1] = bytes[at + 2] = bytes[at + 3] = 0;
  const std::string path = elftest::WriteTemp("reloc_memo", bytes);
  ELF_FILE* f = elftest::Open(path, false);
  ASSERT_NE(f, nullptr);
  elftest::FileCloser closer{f};
  ELFAPI_SetCurrentFile(f);
  ASSERT_EQ(ELFAPI_BuildSectionLookup(), 0);
  U32 sec = 0, ent = 0;
  EXPECT_EQ(ELFAPI_FindRelocAtAddr(site, &sec, &ent), -1) << "section " << sec << " is no relocation section";
  ELFAPI_DropSectionLookup();
}

}  // namespace
