// query_sections_test.cpp: the next section start and the offset into the
// section at an address, against a plain scan of the section tables, on
// every fixture and on copies whose section headers were changed into
// overlapping, repeated, empty and top-of-memory sections.

#include "elf/parser/elf_model.h"
#include "elf_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

struct Answer {
  U64 next;
  U64 offset;
};

const U64 kUntouched = 0x5A5A5A5A5A5A5A5AULL;

// The start found by scanning both tables whole: per table, the section
// start at or below the address gives the offset (the greatest over both
// tables counts), and the first start above the address counts only for a
// table that has a start at or below it.
Answer Scan(U64 addr) {
  Answer a{~0ULL, kUntouched};
  bool any = false;
  U64 below = 0;
  const ELF_SECTION_SPAN* tables[2] = {ELFAPI_GetCodeRanges(), ELFAPI_GetDataRanges()};
  const U32 counts[2] = {ELFAPI_GetCodeRangeCount(), ELFAPI_GetDataRangeCount()};
  for (int t = 0; t < 2; t++) {
    bool has = false;
    U64 at = 0, above = ~0ULL;
    for (U32 i = 0; i < counts[t]; i++) {
      U64 s = tables[t][i].address;
      if (s <= addr) {
        if (!has || s > at) at = s;
        has = true;
      } else if (s < above) {
        above = s;
      }
    }
    if (!has) continue;
    if (!any || at > below) below = at;
    any = true;
    if (above < a.next) a.next = above;
  }
  if (any) a.offset = addr - below;
  return a;
}

// The addresses around every section's start and end, in several orders,
// and random ones in and around the tables' span and over the whole space.
std::vector<U64> Probes(elftest::Rng& rng) {
  std::vector<U64> edges = {0, 1, ~0ULL, ~0ULL - 1};
  U64 lo = ~0ULL, hi = 0;
  const ELF_SECTION_SPAN* tables[2] = {ELFAPI_GetCodeRanges(), ELFAPI_GetDataRanges()};
  const U32 counts[2] = {ELFAPI_GetCodeRangeCount(), ELFAPI_GetDataRangeCount()};
  for (int t = 0; t < 2; t++)
    for (U32 i = 0; i < counts[t]; i++) {
      const ELF_SECTION_SPAN& s = tables[t][i];
      for (U64 at : {s.address, s.address + s.size})
        for (U64 d : {-1LL, 0LL, 1LL}) edges.push_back(at + (U64)d);
      lo = std::min(lo, s.address);
      hi = std::max(hi, s.address + s.size);
    }
  std::sort(edges.begin(), edges.end());
  std::vector<U64> all = edges;
  all.insert(all.end(), edges.rbegin(), edges.rend());
  std::vector<U64> mixed = edges;
  for (size_t i = mixed.size(); i > 1; i--) std::swap(mixed[i - 1], mixed[rng.below(i)]);
  all.insert(all.end(), mixed.begin(), mixed.end());
  U64 width = hi > lo ? hi - lo : 0;
  for (int i = 0; i < 2000; i++) {
    U64 r = lo - 0x1000 + rng.below(width + 0x2000);
    all.push_back(r);
    all.push_back(r + 1 + rng.below(16));  // a walk forward, as a disassembly does
  }
  for (int i = 0; i < 200; i++) all.push_back(rng.next());
  return all;
}

// Builds the tables of the current file and compares every probe; returns
// the number of probes compared.
size_t CompareAll(const std::string& what, elftest::Rng& rng) {
  EXPECT_EQ(ELFAPI_BuildSectionLookup(), 0) << what;
  size_t n = 0;
  for (U64 addr : Probes(rng)) {
    Answer want = Scan(addr);
    U64 off = kUntouched;
    U64 next = ELFAPI_GetNextSectionStart(addr, &off);
    EXPECT_EQ(next, want.next) << what << std::hex << " at 0x" << addr;
    EXPECT_EQ(off, want.offset) << what << std::hex << " at 0x" << addr;
    EXPECT_EQ(ELFAPI_GetNextSectionStart(addr, nullptr), want.next) << what << std::hex << " at 0x" << addr;
    n++;
  }
  return n;
}

U64 Get(const std::vector<U8>& d, size_t at, int width, bool big) {
  U64 v = 0;
  for (int i = 0; i < width; i++) v |= (U64)d[at + (big ? width - 1 - i : i)] << (8 * i);
  return v;
}

void Put(std::vector<U8>& d, size_t at, int width, bool big, U64 v) {
  for (int i = 0; i < width; i++) d[at + (big ? width - 1 - i : i)] = (U8)(v >> (8 * i));
}

// Section header fields of an ELF image, in either class and byte order.
struct Headers {
  std::vector<U8>& d;
  bool wide = false, big = false, ok = false;
  U64 table = 0, entry = 0, count = 0;
  explicit Headers(std::vector<U8>& bytes) : d(bytes) {
    if (d.size() < 64 || d[0] != 0x7F || d[1] != 'E') return;
    wide = d[4] == 2;
    big = d[5] == 2;
    table = Get(d, wide ? 0x28 : 0x20, wide ? 8 : 4, big);
    entry = Get(d, wide ? 0x3A : 0x2E, 2, big);
    count = Get(d, wide ? 0x3C : 0x30, 2, big);
    ok = entry >= (wide ? 64u : 40u) && count > 1 && table + entry * count <= d.size();
  }
  int width() const { return wide ? 8 : 4; }
  size_t at(U64 i, int field) const {  // 0 flags, 1 address, 2 size
    static const int narrow[] = {8, 12, 20}, broad[] = {8, 16, 32};
    return (size_t)(table + i * entry + (wide ? broad : narrow)[field]);
  }
  U64 get(U64 i, int field) const { return Get(d, at(i, field), width(), big); }
  void set(U64 i, int field, U64 v) { Put(d, at(i, field), width(), big, v); }
};

TEST(QuerySections, NextStartAndOffsetEqualAScanOfTheTablesOnEveryFixture) {
  elftest::Rng rng{0x9E3779B97F4A7C15ULL};
  size_t compared = 0, files = 0;
  for (const elftest::Fixture& fx : elftest::Fixtures()) {
    ELF_FILE* f = elftest::Open(fx.name, false);
    ASSERT_NE(f, nullptr) << fx.name;
    elftest::FileCloser closer{f};
    ELFAPI_SetCurrentFile(f);
    compared += CompareAll(fx.name, rng);
    EXPECT_GT(ELFAPI_GetCodeRangeCount(), 0u) << fx.name;
    ELFAPI_DropSectionLookup();
    files++;
  }
  EXPECT_GE(files, 10u);
  EXPECT_GT(compared, files * 4000);
}

TEST(QuerySections, NextStartAndOffsetEqualAScanWithOverlappingRepeatedEmptyAndTopSections) {
  elftest::Rng rng{0xD1B54A32D192ED03ULL};
  size_t rounds = 0;
  for (const char* name : {"arm_dw5.elf", "arm_be.elf", "rv64.elf", "host.elf"}) {
    const std::vector<U8> original = elftest::ReadFile(elftest::FixturePath(name));
    ASSERT_FALSE(original.empty()) << name;
    for (int round = 0; round < 40; round++) {
      std::vector<U8> bytes = original;
      Headers h(bytes);
      ASSERT_TRUE(h.ok) << name;
      const U64 top = h.wide ? ~0ULL : 0xFFFFFFFFULL;
      std::string edits;
      for (int e = 0, n = 1 + (int)rng.below(6); e < n; e++) {
        U64 i = 1 + rng.below(h.count - 1), j = 1 + rng.below(h.count - 1);
        switch (rng.below(7)) {
          case 0: h.set(i, 1, h.get(j, 1)); edits += " same"; break;
          case 1: h.set(i, 1, h.get(j, 1) + rng.below(h.get(j, 2) + 1)); edits += " overlap"; break;
          case 2: h.set(i, 2, 0); edits += " empty"; break;
          case 3: h.set(i, 0, (h.get(i, 0) ^ 4) | 2); edits += " kind"; break;
          case 4: h.set(i, 1, top - rng.below(2)); edits += " top"; break;
          case 5: h.set(i, 1, h.get(j, 1) + h.get(j, 2)); edits += " adjacent"; break;
          default: h.set(i, 0, h.get(i, 0) | 2); edits += " allocated"; break;
        }
      }
      ELF_FILE* f = elftest::Open(elftest::WriteTemp("sections", bytes), false);
      if (!f) continue;
      elftest::FileCloser closer{f};
      ELFAPI_SetCurrentFile(f);
      CompareAll(std::string(name) + " round " + std::to_string(round) + ":" + edits, rng);
      ELFAPI_DropSectionLookup();
      rounds++;
    }
  }
  EXPECT_GE(rounds, 120u);
}

}  // namespace
