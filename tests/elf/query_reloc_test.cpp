// query_reloc_test.cpp: symbol relocation ranges and their mappings,
// range specifications, loaded segments, section lookups and relocation
// entries at call sites.

#include "query_util.h"

#include <gtest/gtest.h>

#include <cstring>

using querytest::Program;

namespace {

struct RelocTable {
  RelocTable() { ELFAPI_ClearRelocRanges(); }
  ~RelocTable() { ELFAPI_ClearRelocRanges(); }
};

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

}  // namespace
