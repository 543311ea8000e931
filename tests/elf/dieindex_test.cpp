// The slot-keyed DIE index: every inserted slot is found again through
// growth, in rising and in scattered order, and absent slots are not; the
// records keep their place while the table grows.

#include "elf/parser/elf_dieindex.h"

#include <gtest/gtest.h>

#include <unordered_set>
#include <vector>

TEST(DieIndex, FindsEverySlotThroughGrowth) {
  struct Case { const char* what; U64 expected; U64 space; U64 count; U64 stride; bool scattered; } cases[] = {
    {"rising, estimate right", 1000, 13000, 1000, 13, false},
    {"rising, estimate far too low", 10, 13000, 1000, 13, false},
    {"dense run at the end", 100, 5000, 2000, 1, false},
    {"scattered", 50, 1 << 20, 5000, 199, true},
    {"last slot of the space", 4, 64, 64, 1, true},
    // A table of a large program: pages of its own, fitted in place.
    {"rising, large table", 200000, 2400000, 150000, 16, false},
    {"scattered, large table", 200000, 2400000, 150000, 7, true},
  };
  for (const Case& c : cases) {
    ELF_DIE_INDEX* index = ELFAPI_DieIndexCreate(c.expected, c.space);
    ASSERT_NE(index, nullptr) << c.what;
    std::vector<U64> slots;
    for (U64 i = 0; i < c.count; i++) {
      U64 s = c.scattered ? (i * 7919 * c.stride) % c.space : c.space - c.count * c.stride + i * c.stride;
      slots.push_back(s);
    }
    std::vector<ELF_DIE_INFO*> records;
    for (U64 s : slots) {
      ELF_DIE_SLOT* e = ELFAPI_DieIndexAdd(index, s);
      ASSERT_NE(e, nullptr) << c.what;
      ELF_DIE_INFO* r = ELFAPI_DieIndexRecord(index, e);
      EXPECT_EQ(r->parent, 0u) << c.what;
      r->parent = (U32)(s + 1);
      records.push_back(r);
    }
    EXPECT_LE(index->count * 4, index->capacity * 3) << c.what;
    for (size_t i = 0; i < slots.size(); i++) {
      U64 s = slots[i];
      ELF_DIE_SLOT* e = ELFAPI_DieIndexFind(index, s);
      ASSERT_NE(e, nullptr) << c.what << " slot " << s;
      EXPECT_EQ(ELFAPI_DieIndexRecord(index, e), records[i]) << c.what;
      EXPECT_EQ(ELFAPI_DieIndexRecord(index, e)->parent, s + 1) << c.what;
      EXPECT_EQ(ELFAPI_DieIndexAdd(index, s), e) << c.what;   // present: the same entry
    }
    // A slot next to an inserted one that was never inserted.
    U64 missing = 0;
    std::unordered_set<U64> used(slots.begin(), slots.end());
    while (missing < c.space && used.count(missing)) missing++;
    if (index->count < c.space) {
      EXPECT_EQ(ELFAPI_DieIndexFind(index, missing), nullptr) << c.what;
    }
    // Fitted to its entries once filled: every slot found again with its
    // record, the absent one still absent, and a late entry fits in.
    U64 before = index->capacity;
    ASSERT_TRUE(ELFAPI_DieIndexFit(index)) << c.what;
    EXPECT_LE(index->capacity, before) << c.what;
    EXPECT_EQ(index->capacity, index->count) << c.what;
    for (size_t i = 0; i < slots.size(); i++) {
      ELF_DIE_SLOT* e = ELFAPI_DieIndexFind(index, slots[i]);
      ASSERT_NE(e, nullptr) << c.what << " slot " << slots[i] << " after fitting";
      EXPECT_EQ(ELFAPI_DieIndexRecord(index, e), records[i]) << c.what;
    }
    if (index->count < c.space) {
      EXPECT_EQ(ELFAPI_DieIndexFind(index, missing), nullptr) << c.what;
      ELF_DIE_SLOT* late = ELFAPI_DieIndexAdd(index, missing);
      ASSERT_NE(late, nullptr) << c.what;
      EXPECT_EQ(ELFAPI_DieIndexFind(index, missing), late) << c.what;
      for (size_t i = 0; i < slots.size(); i++)
        EXPECT_EQ(ELFAPI_DieIndexRecord(index, ELFAPI_DieIndexFind(index, slots[i])), records[i]) << c.what;
    }
    ELFAPI_DieIndexFree(index);
  }
}

// Entries added once the table is fitted (members read on first use, in
// clusters of neighbouring offsets and in any order) are found with their
// records, the fitted entries are still found, absent slots stay absent,
// and the fitted table keeps its size.
TEST(DieIndex, EntriesAddedOnceFittedLeaveTheFittedTableAsItIs) {
  const U64 space = 600000;
  ELF_DIE_INDEX* index = ELFAPI_DieIndexCreate(space / 12, space);
  ASSERT_NE(index, nullptr);
  std::vector<std::pair<U64, ELF_DIE_INFO*>> all;
  auto add = [&](U64 s) {
    ELF_DIE_SLOT* e = ELFAPI_DieIndexAdd(index, s);
    ASSERT_NE(e, nullptr) << "slot " << s;
    ELF_DIE_INFO* r = ELFAPI_DieIndexRecord(index, e);
    EXPECT_EQ(r->parent, 0u) << "slot " << s;
    r->parent = (U32)(s + 1);
    all.push_back({s, r});
  };
  for (U64 s = 0; s < space; s += 6) add(s);
  ASSERT_TRUE(ELFAPI_DieIndexFit(index));
  const U64 fitted = index->capacity;
  // A dense run of neighbours between the fitted entries, then more
  // between them in scattered order.
  for (U64 s = space / 2; s < space / 2 + 60000; s++)
    if (s % 6 == 1 || s % 6 == 2 || s % 6 == 4) add(s);
  for (U64 i = 0; i < space / 6; i++) add(((i * 7919) % (space / 6)) * 6 + 3);
  EXPECT_EQ(index->capacity, fitted);
  EXPECT_EQ(index->count, all.size());
  for (const auto& [s, r] : all) {
    ELF_DIE_SLOT* e = ELFAPI_DieIndexFind(index, s);
    ASSERT_NE(e, nullptr) << "slot " << s;
    EXPECT_EQ(ELFAPI_DieIndexRecord(index, e), r) << "slot " << s;
    EXPECT_EQ(r->parent, s + 1) << "slot " << s;
    EXPECT_EQ(ELFAPI_DieIndexAdd(index, s), e) << "slot " << s;   // present: the same entry
  }
  EXPECT_EQ(index->count, all.size());
  for (U64 s = 5; s < space; s += 6) ASSERT_EQ(ELFAPI_DieIndexFind(index, s), nullptr) << "slot " << s;
  ELFAPI_DieIndexFree(index);
}
