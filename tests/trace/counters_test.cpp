// Tests of the paged value stores, the instruction-information cache and the
// execution counters: edge cases, the registry, handle checks, and random
// operations against a std::map model.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "trace/execcnt.h"
#include "trace/instinfo.h"
#include "trace/pagestore.h"
#include "trace_testutil.h"

using namespace tracetest;

namespace {

// Destroys every registered store so each test starts with an empty registry.
class Counters : public testing::Test {
 protected:
  void TearDown() override {
    while (EXECCNT_RegistryCount) EXECCNT_DestroyStore(EXECCNT_Registry[0].store);
    for (U8 i = 0; i < PAGESTORE_SLOTS; i++) PAGESTORE_Free(i);
  }
};

struct Record {
  U32 word0;
  I32 flags;
  U8 rest[104];
};
static_assert(sizeof(Record) == INSTINFO_RECORD_SIZE, "record size");

Record MakeRecord(I32 flags, U8 fill) {
  Record r;
  memset(&r, fill, sizeof r);
  r.flags = flags;
  return r;
}

// Addresses clustered in a few regions, as code is.
U64 Clustered(std::mt19937_64& rng, const std::vector<U64>& bases, U64 spread) {
  return bases[rng() % bases.size()] + (rng() % spread) * 2;
}

}  // namespace

TEST_F(Counters, PageStoreCopiesRunsAcrossPagesAndHoles) {
  U8 slot = PAGESTORE_Create(1ull << 30, 1024, 4, false);
  PAGE_STORE* s = PAGESTORE_Get(slot);
  ASSERT_NE(s, nullptr);
  std::vector<U32> in(3000);
  for (U32 i = 0; i < in.size(); i++) in[i] = i + 1;
  // Starts mid-page, spans whole pages, ends mid-page.
  EXPECT_EQ(PAGESTORE_Copy(s, PAGESTORE_WRITE, 500, 3000, in.data()), 3000u);
  std::vector<U32> out(5000, 0xEEEEEEEE);
  // Pages 0..3 exist, the range then runs into pages never written.
  EXPECT_EQ(PAGESTORE_Copy(s, PAGESTORE_READ, 0, 5000, out.data()), 4096u);
  EXPECT_EQ(out[0], 0u);
  EXPECT_EQ(out[500], 1u);
  EXPECT_EQ(out[3499], 3000u);
  EXPECT_EQ(out[3500], 0u);          // in a written page, never written itself
  EXPECT_EQ(out[4096], 0xEEEEEEEEu);  // a hole keeps the buffer's content
  struct Case {
    U64 first, count, copied;
  } cases[] = {{(1ull << 30) - 1, 1, 1}, {(1ull << 30) - 1, 2, 0}, {1ull << 30, 1, 0}, {5, 0, 0},
               {~0ull - 2, 8, 0}};   // first + count wraps: still refused
  U32 v[8] = {0};
  for (const Case& c : cases)
    EXPECT_EQ(PAGESTORE_Copy(s, PAGESTORE_WRITE, c.first, c.count, v), c.copied) << c.first << "+" << c.count;
  EXPECT_EQ(PAGESTORE_Copy(nullptr, PAGESTORE_WRITE, 0, 1, v), 0u);
  EXPECT_EQ(PAGESTORE_Copy(s, PAGESTORE_WRITE, 0, 1, nullptr), 0u);
  U8 inUse = PAGESTORE_InUse;
  PAGESTORE_Free(10);
  PAGESTORE_Free(9);   // free slot
  EXPECT_EQ(PAGESTORE_InUse, inUse);
  PAGESTORE_Free(slot);
  EXPECT_EQ(PAGESTORE_InUse, inUse - 1);
  EXPECT_EQ(PAGESTORE_Get(slot), nullptr);
}

TEST_F(Counters, PageStoreTableHoldsTenStores) {
  std::vector<U8> taken;
  for (int i = 0; i < PAGESTORE_SLOTS; i++) taken.push_back(PAGESTORE_Create(100, 10, 8, false));
  for (int i = 0; i < PAGESTORE_SLOTS; i++) EXPECT_EQ(taken[i], i);
  EXPECT_EQ(PAGESTORE_Create(100, 10, 8, false), PAGESTORE_NO_SLOT);
}

TEST_F(Counters, InstructionInfoCacheBothVariants) {
  Record r = MakeRecord(0x801, 0xAB), zero = MakeRecord(0, 0xCD), out;
  // Flat: the flags word is returned; 0 is a valid answer; 2^32 and above refused.
  INSTINFO_Install(4);
  INSTINFO_Ops.start(0);
  EXPECT_EQ(INSTINFO_Ops.read(&out, 0x1000), -2);
  EXPECT_EQ(INSTINFO_Ops.write(0x1000, &r), 0);
  EXPECT_EQ(INSTINFO_Ops.write(0x1002, &zero), 0);
  EXPECT_EQ(INSTINFO_Ops.read(&out, 0x1000), 0x801);
  EXPECT_EQ(memcmp(&out, &r, sizeof r), 0);
  EXPECT_EQ(INSTINFO_Ops.read(&out, 0x1002), 0);
  EXPECT_EQ(INSTINFO_Ops.write(0x100000000ull, &r), -1);
  EXPECT_EQ(INSTINFO_Ops.read(&out, 0x100001000ull), -1);
  EXPECT_EQ(INSTINFO_Ops.write(0x1000, nullptr), -1);
  EXPECT_EQ(INSTINFO_Ops.read(nullptr, 0x1000), -1);
  EXPECT_EQ(INSTINFO_Ops.write(0xFFFFFFF0ull, &r), 0);   // the table's last page
  INSTINFO_Ops.clear();
  EXPECT_EQ(INSTINFO_Ops.read(&out, 0x1000), -2);
  EXPECT_EQ(INSTINFO_Ops.read(&out, 0xFFFFFFF0ull), -2);
  EXPECT_EQ(INSTINFO_Ops.write(0x1000, &r), 0);   // made again after a clear
  EXPECT_EQ(INSTINFO_Ops.read(&out, 0x1000), 0x801);
  INSTINFO_Ops.clear();
  EXPECT_EQ(INSTINFO_Ops.read(&out, 0x1000), -2);
  INSTINFO_Ops.end();
  // Paged: flags word from write, a zero flags word reads as none.
  INSTINFO_Install(8);
  INSTINFO_Ops.start(0);
  ASSERT_NE(INSTINFO_PagedSlot(), PAGESTORE_NO_SLOT);
  U64 far = 0xFFFF800012340000ull;
  EXPECT_EQ(INSTINFO_Ops.read(&out, far), -2);
  EXPECT_EQ(INSTINFO_Ops.write(far, &r), 0x801);
  EXPECT_EQ(INSTINFO_Ops.write(far, &r), 0x801);   // overwrite frees the old copy
  EXPECT_EQ(INSTINFO_Ops.write(far + 2, &zero), 0);
  EXPECT_EQ(INSTINFO_Ops.read(&out, far), 0x801);
  EXPECT_EQ(memcmp(&out, &r, sizeof r), 0);
  EXPECT_EQ(INSTINFO_Ops.read(&out, far + 2), -2);
  EXPECT_EQ(out.flags, 0);
  INSTINFO_Ops.clear();
  EXPECT_EQ(INSTINFO_Ops.read(&out, far), -2);
  INSTINFO_Ops.end();
  EXPECT_EQ(INSTINFO_Ops.read(&out, far), -1);
  EXPECT_EQ(INSTINFO_Ops.write(far, &r), -1);
  INSTINFO_Install(4);
}

// Every halfword of one 64 KiB page, then every word of the next: each
// record reads back as written, across the store's chunks, and an
// overwrite changes the one record only.
TEST_F(Counters, FlatInstructionInfoKeepsEveryRecordOfFullPages) {
  INSTINFO_Install(4);
  INSTINFO_Ops.start(0);
  auto fill = [](U64 a) { return U8(a * 7 + (a >> 9)); };
  const U64 base = 0x20000;
  for (U64 a = base; a < base + 0x10000; a += 2) {
    const Record r = MakeRecord(I32(a | 1), fill(a));
    ASSERT_EQ(INSTINFO_Ops.write(a, &r), 0);
  }
  for (U64 a = base + 0x10000; a < base + 0x20000; a += 4) {
    const Record r = MakeRecord(I32(a | 1), fill(a));
    ASSERT_EQ(INSTINFO_Ops.write(a, &r), 0);
  }
  const Record changed = MakeRecord(0x42, 0x5A);
  ASSERT_EQ(INSTINFO_Ops.write(base + 0x400, &changed), 0);
  Record out;
  for (U64 a = base; a < base + 0x20000; a += 2) {
    const bool written = a < base + 0x10000 || (a & 3) == 0;
    const Record want = a == base + 0x400 ? changed : written ? MakeRecord(I32(a | 1), fill(a)) : MakeRecord(0, 0);
    ASSERT_EQ(INSTINFO_Ops.read(&out, a), want.flags) << std::hex << a;
    ASSERT_EQ(memcmp(&out, &want, sizeof out), 0) << std::hex << a;
  }
  EXPECT_EQ(INSTINFO_Ops.read(&out, base + 0x20000), -2);
  INSTINFO_Ops.end();
  EXPECT_EQ(INSTINFO_Ops.read(&out, base), -2);
}

// Records that differ only in the bytes between their first 28 and last 8
// (the register sets) read back each with its own, also after an
// overwrite that changes those bytes alone and after a clear.
TEST_F(Counters, FlatInstructionInfoKeepsEachRecordsRegisterSets) {
  INSTINFO_Install(4);
  INSTINFO_Ops.start(0);
  auto make = [](U64 a, U8 sets) {
    Record r = MakeRecord(I32(a | 1), 0x11);
    memset(r.rest + 24, sets, 76);
    return r;
  };
  struct Case {
    U64 addr;
    U8 sets;
  } cases[] = {{0x8000, 0}, {0x8002, 1}, {0x8004, 0}, {0x8006, 0xFF}, {0x30000, 1}, {0x8000, 2}};
  for (int round = 0; round < 2; round++) {
    for (const Case& c : cases) {
      const Record r = make(c.addr, c.sets);
      ASSERT_EQ(INSTINFO_Ops.write(c.addr, &r), 0);
    }
    Record out;
    for (const Case& c : cases) {
      // The last write of an address is what it reads.
      U8 sets = c.sets;
      for (const Case& d : cases)
        if (d.addr == c.addr) sets = d.sets;
      const Record want = make(c.addr, sets);
      ASSERT_EQ(INSTINFO_Ops.read(&out, c.addr), want.flags);
      EXPECT_EQ(memcmp(&out, &want, sizeof out), 0) << std::hex << c.addr << " round " << round;
    }
    INSTINFO_Ops.clear();
    EXPECT_EQ(INSTINFO_Ops.read(&out, 0x8000), -2);
  }
  INSTINFO_Ops.end();
}

TEST_F(Counters, FlatCountersEdgeCases) {
  EXECCNT_STORE a = EXECCNT_CreateStore(4);
  EXECCNT_STORE b = EXECCNT_CreateStore(4);
  ASSERT_TRUE(a && b);
  const EXECCNT_OPS& o = EXECCNT_Ops;
  EXPECT_EQ(o.get(a, 0x1234), 0u);
  o.increment(a, 0x1234);
  o.add(a, 0x1234, 10);
  o.set(a, 0x2000, ~0ull);
  o.increment(a, 0x2000);   // wraps
  EXPECT_EQ(o.get(a, 0x1234), 11u);
  EXPECT_EQ(o.get(a, 0x1235), 11u);   // one counter per halfword
  EXPECT_EQ(o.get(a, 0x2000), 0u);
  // Addresses of 2^32 and above are refused rather than wrapped.
  o.set(a, 0x100001234ull, 5);
  o.increment(a, 0x100001234ull);
  EXPECT_EQ(o.get(a, 0x100001234ull), 0u);
  EXPECT_EQ(o.get(a, 0x1234), 11u);
  // Set range from near the end of a page continues in the next one.
  std::vector<U64> v = {1, 2, 3, 4};
  U64 pageEnd = 0x200000 - 4;
  EXPECT_EQ(o.setRange(a, pageEnd, 4, v.data()), 4u);
  std::vector<U64> back(6, 99);
  EXPECT_EQ(o.getRange(a, pageEnd - 2, 6, back.data()), 6u);
  EXPECT_EQ(back, (std::vector<U64>{0, 1, 2, 3, 4, 0}));
  std::vector<U64> untouched(3, 99);
  EXPECT_EQ(o.getRange(a, 0x80000000ull, 3, untouched.data()), 3u);
  EXPECT_EQ(untouched, (std::vector<U64>{0, 0, 0}));
  EXPECT_EQ(o.setRange(a, 0xFFFFFFFCull, 3, v.data()), 0u);   // would pass 2^32
  EXPECT_EQ(o.setRange(a, 0xFFFFFFFCull, 2, v.data()), 2u);
  // Merge adds page by page and makes destination pages only where the source has them.
  o.set(b, 0x1234, 100);
  o.merge(b, a);
  EXPECT_EQ(o.get(b, 0x1234), 111u);
  EXPECT_EQ(o.get(b, pageEnd + 2), 2u);
  // Stores whose pages come from a range or a merge alone are cleared too.
  EXECCNT_STORE c = EXECCNT_CreateStore(4), d = EXECCNT_CreateStore(4);
  ASSERT_TRUE(c && d);
  EXPECT_EQ(o.setRange(c, 0x40000, 4, v.data()), 4u);
  o.merge(d, c);
  EXPECT_EQ(o.get(d, 0x40002), 2u);
  o.clear(c);
  o.clear(d);
  EXPECT_EQ(o.get(c, 0x40002), 0u);
  EXPECT_EQ(o.get(d, 0x40002), 0u);
  EXECCNT_DestroyStore(c);
  EXECCNT_DestroyStore(d);
  o.clear(a);
  EXPECT_EQ(o.get(a, 0x1234), 0u);
  // Handles that are not live stores do nothing.
  U64 junk[4096] = {0};
  o.set(&junk, 0x10, 1);
  o.set(nullptr, 0x10, 1);
  EXPECT_EQ(o.get(&junk, 0x10), 0u);
  EXPECT_EQ(junk[0], 0u);
  EXECCNT_DestroyStore(a);
  o.set(a, 0x10, 1);
  EXPECT_EQ(o.get(a, 0x10), 0u);
}

TEST_F(Counters, PagedCountersCountFromNothing) {
  EXECCNT_STORE a = EXECCNT_CreateStore(8);
  EXECCNT_STORE b = EXECCNT_CreateStore(8);
  ASSERT_TRUE(a && b);
  const EXECCNT_OPS& o = EXECCNT_Ops;
  U64 far = 0xFFFFFFF000000000ull;
  o.increment(a, far);   // a page never written: counting creates it
  o.add(a, far, 4);
  o.add(a, 0x1000, 7);
  EXPECT_EQ(o.get(a, far), 5u);
  EXPECT_EQ(o.get(a, 0x1000), 7u);
  std::vector<U64> back(3, 99);
  EXPECT_EQ(o.getRange(b, far, 3, back.data()), 3u);
  EXPECT_EQ(back, (std::vector<U64>{99, 99, 99}));   // missing pages leave the destination alone
  o.set(b, far, 10);
  o.merge(b, a);
  EXPECT_EQ(o.get(b, far), 15u);
  EXPECT_EQ(o.get(b, 0x1000), 7u);
  o.clear(a);
  EXPECT_EQ(o.get(a, far), 0u);
  // A handle of a paged store the counters do not own is refused.
  U8 foreign = PAGESTORE_Create(100, 10, 8, false);
  EXECCNT_STORE fake = reinterpret_cast<void*>((uintptr_t)foreign + 1);
  o.set(fake, 0, 1);
  EXPECT_EQ(o.get(fake, 0), 0u);
  PAGESTORE_Free(foreign);
}

TEST_F(Counters, RegistryKeepsOrderTotalsAndOneVariant) {
  std::vector<EXECCNT_STORE> s;
  for (int i = 0; i < 4; i++) {
    s.push_back(EXECCNT_CreateStore(4));
    EXECCNT_SetTotal(s.back(), 100 + i);
  }
  // While flat stores live, a wide store would switch the table under them.
  EXPECT_EQ(EXECCNT_CreateStore(8), nullptr);
  EXPECT_EQ(EXECCNT_Ops.get, EXECCNT_FlatOps.get);
  EXECCNT_DestroyStore(s[1]);
  ASSERT_EQ(EXECCNT_RegistryCount, 3u);
  EXPECT_EQ(EXECCNT_Registry[1].store, s[2]);
  EXPECT_EQ(EXECCNT_Registry[1].total, 102u);
  EXPECT_EQ(EXECCNT_Registry[2].store, s[3]);
  EXPECT_EQ(EXECCNT_Registry[2].total, 103u);
  EXECCNT_STORE n = EXECCNT_CreateStore(4);
  EXPECT_EQ(EXECCNT_GetTotal(n), 0u);   // a new entry starts at 0
  while (EXECCNT_RegistryCount < EXECCNT_MAX_STORES) ASSERT_NE(EXECCNT_CreateStore(4), nullptr);
  EXPECT_EQ(EXECCNT_CreateStore(4), nullptr);
  EXECCNT_SetTotal(nullptr, 5);   // no store: nothing registered
  EXPECT_EQ(EXECCNT_RegistryCount, (U32)EXECCNT_MAX_STORES);
  while (EXECCNT_RegistryCount) EXECCNT_DestroyStore(EXECCNT_Registry[0].store);
  EXECCNT_STORE wide = EXECCNT_CreateStore(8);
  EXPECT_NE(wide, nullptr);
  EXPECT_EQ(EXECCNT_Ops.get, EXECCNT_PagedOps.get);
}

// Random set, add, increment, get and range operations on clustered
// addresses against a model; both variants agree below 2^32.
TEST_F(Counters, RandomOperationsMatchAModel) {
  const int kOps = 1000000;
  std::vector<U64> bases = {0x0, 0x08000000, 0x20000000, 0xFFFF0000ull};
  for (int variant = 0; variant < 2; variant++) {
    SCOPED_TRACE(variant ? "paged" : "flat");
    while (EXECCNT_RegistryCount) EXECCNT_DestroyStore(EXECCNT_Registry[0].store);
    EXECCNT_STORE st = EXECCNT_CreateStore(variant ? 8 : 4);
    ASSERT_NE(st, nullptr);
    std::vector<U64> vb = bases;
    if (variant) vb.push_back(0x7FFFFFFF00000000ull);
    const EXECCNT_OPS& o = EXECCNT_Ops;
    std::map<U64, U64> model;
    std::mt19937_64 rng(77);
    auto at = [&](U64 a) { auto it = model.find(a >> 1); return it == model.end() ? 0 : it->second; };
    for (int i = 0; i < kOps; i++) {
      U64 a = Clustered(rng, vb, 0x8000);
      switch (rng() % 6) {
        case 0: { U64 v = rng() % 1000; o.set(st, a, v); model[a >> 1] = v; break; }
        case 1: o.increment(st, a); model[a >> 1]++; break;
        case 2: { U64 v = rng() % 50; o.add(st, a, v); model[a >> 1] += v; break; }
        case 3: ASSERT_EQ(o.get(st, a), at(a)) << std::hex << a; break;
        case 4: {
          U64 n = rng() % 40 + 1;
          std::vector<U64> v(n);
          for (U64& x : v) x = rng() % 9;
          if (o.setRange(st, a, n, v.data()) == n)
            for (U64 k = 0; k < n; k++) model[(a >> 1) + k] = v[k];
          break;
        }
        default: {
          U64 n = rng() % 40 + 1;
          std::vector<U64> v(n, 0);
          if (o.getRange(st, a, n, v.data()) != n) break;   // the flat table ends at 2^32
          for (U64 k = 0; k < n; k++) ASSERT_EQ(v[k], at(a + 2 * k)) << std::hex << a + 2 * k;
        }
      }
    }
    for (const auto& kv : model) ASSERT_EQ(o.get(st, kv.first * 2), kv.second);
  }
}
