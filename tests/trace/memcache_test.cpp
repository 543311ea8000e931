// Tests of the target-memory caches: the edge cases of both variants and
// random operations against a std::map model.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "trace/memcache.h"

namespace {

// Runs two target-memory caches, flat and radix, through the same table of operations, so that
// shared behaviour is checked by one body of code for both. Separate tests cover where they
// differ: the flat one ends at 4 GiB, the radix one reaches the last 64-bit address. A test calls
// start with the byte order, then works on the cache; the calls carry no handle, so state lasts
// until the variant is ended. The last tests compare random operations with a map and bound the
// memory used.
struct Variant {
  const char* name;
  const MEMCACHE_OPS* ops;
};
const Variant kVariants[] = {{"flat", &MEMCACHE_FlatOps}, {"radix", &MEMCACHE_RadixOps}};

class MemCache : public testing::Test {
 protected:
  // A failed ASSERT leaves a test before its own end call, and some tests make none. Ending must
  // therefore also work on a variant that was never started or has already ended.
  void TearDown() override {
    MEMCACHE_FlatEnd();
    MEMCACHE_RadixEnd();
  }
};

}  // namespace

TEST_F(MemCache, StatesCombineWorstFirst) {
  struct Case {
    I32 a, b, want;
  } cases[] = {{0, 0, 0}, {1, 2, 2}, {2, 1, 2}, {0, 1, 1}, {3, 0, 3}, {2, 3, 3}, {1, 1, 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(MEMCACHE_CombineStates(c.a, c.b), c.want) << c.a << "," << c.b;
    EXPECT_EQ(MEMCACHE_RadixCombineStates(c.a, c.b), c.want);
  }
}

TEST_F(MemCache, CommonBehaviourOfBothVariants) {
  for (const Variant& v : kVariants) {
    SCOPED_TRACE(v.name);
    const MEMCACHE_OPS& o = *v.ops;
    ASSERT_NE(o.start(0), nullptr);
    U8 data[8] = {1, 2, 3, 4, 5, 6, 7, 8}, back[8], st[8];
    // Never written: state 3, data 0.
    memset(back, 0xEE, sizeof back);
    // The 0xEE filled in beforehand shows that the read itself writes zeros for bytes never
    // cached.
    EXPECT_EQ(o.read(nullptr, 0x1000, 8, back, st), 3);
    EXPECT_EQ(back[0], 0);
    EXPECT_EQ(st[7], 3);
    // Written without states: valid.
    EXPECT_EQ(o.write(nullptr, 0x1000, 8, data, nullptr), 8);
    EXPECT_EQ(o.read(nullptr, 0x1000, 8, back, st), 0);
    EXPECT_EQ(memcmp(back, data, 8), 0);
    U8 states[4] = {0, 1, 2, 0};
    EXPECT_EQ(o.write(nullptr, 0x2000, 4, data, states), 4);
    // The range's state is the worst of its bytes: 0 and 1 give 1, while all four, 0, 1, 2, 0,
    // give 2.
    EXPECT_EQ(o.getState(nullptr, 0x2000, 2), 1);
    EXPECT_EQ(o.getState(nullptr, 0x2000, 4), 2);
    EXPECT_EQ(o.setStates(nullptr, 0x2000, 4, 1), 4);
    EXPECT_EQ(o.getState(nullptr, 0x2000, 4), 1);
    U64 found = 0;
    // The search starts four bytes early, on bytes never written and so in state 3, and must pass
    // over them to reach 0x2000.
    EXPECT_EQ(o.findState(nullptr, 0x1FFC, 16, 1, &found), 0);
    EXPECT_EQ(found, 0x2000u);
    // A write across a 64 KiB boundary lands in two pages.
    EXPECT_EQ(o.write(nullptr, 0x1FFFC, 8, data, nullptr), 8);
    EXPECT_EQ(o.read(nullptr, 0x1FFFC, 8, back, nullptr), 0);
    EXPECT_EQ(memcmp(back, data, 8), 0);
    // Values in host order, reversed for a big-endian cache.
    U32 x = 0x11223344, y = 0;
    EXPECT_EQ(o.writeValue(nullptr, 0x3000, 4, &x), 0);
    EXPECT_EQ(o.readValue(nullptr, 0x3000, 4, &y), 0);
    EXPECT_EQ(y, x);
    EXPECT_EQ(o.read(nullptr, 0x3000, 1, back, nullptr), 0);
    EXPECT_EQ(back[0], 0x44);
    // A width of 3 is refused, with -1 from the write but state 3 from the read.
    EXPECT_EQ(o.writeValue(nullptr, 0x3000, 3, &x), -1);
    EXPECT_EQ(o.readValue(nullptr, 0x3000, 3, &y), 3);
    y = 7;
    EXPECT_EQ(o.readValue(nullptr, 0x9000, 4, &y), 3);   // never cached: output untouched
    EXPECT_EQ(y, 7u);
    // Zones: 16 at most; names longer than 127 characters find their zone.
    std::string longName(200, 'z');
    EXPECT_EQ(o.write(longName.c_str(), 0x10, 1, data, nullptr), 1);
    // Repeated writes must find the zone made above; if each made a new one, the 16 places would
    // run out before the count below.
    for (int i = 0; i < 5; i++) EXPECT_EQ(o.write(longName.c_str(), 0x10, 1, data, nullptr), 1);
    // Both names share their first 127 characters, all that is compared, so this reads the byte
    // written under the long name.
    EXPECT_EQ(o.read((longName.substr(0, 127) + "other").c_str(), 0x10, 1, back, nullptr), 0);
    // The default zone, the long name and these 14 make 16, so the next new name is refused.
    for (int i = 0; i < 14; i++) EXPECT_EQ(o.write(("zone" + std::to_string(i)).c_str(), 0, 1, data, nullptr), 1);
    EXPECT_EQ(o.write("seventeenth", 0, 1, data, nullptr), -1);
    EXPECT_EQ(o.setStates("seventeenth", 0, 1, 0), 0);
    EXPECT_EQ(o.read("seventeenth", 0, 1, back, nullptr), 3);
    EXPECT_EQ(o.read("", 0x1000, 8, back, nullptr), 0);   // the empty name is the default zone
    // Invalidation keeps data, sets states to 3.
    o.invalidateZone("zone0");
    EXPECT_EQ(o.getState("zone0", 0, 1), 3);
    EXPECT_EQ(o.getState(nullptr, 0x1000, 8), 0);
    o.invalidateAll();
    EXPECT_EQ(o.read(nullptr, 0x1000, 8, back, nullptr), 3);
    EXPECT_EQ(memcmp(back, data, 8), 0);
    // Refused ranges.
    EXPECT_EQ(o.write(nullptr, 0x10, 0, data, nullptr), -1);
    EXPECT_EQ(o.write(nullptr, 0x10, 4, nullptr, nullptr), -1);
    EXPECT_EQ(o.setStates(nullptr, 0x10, 0, 1), 0);
    EXPECT_EQ(o.read(nullptr, 0x10, 0, back, nullptr), 3);
    EXPECT_EQ(o.findState(nullptr, 0x10, 0, 3, &found), -1);
    EXPECT_EQ(found, ~0ull);
    o.end();
  }
}

TEST_F(MemCache, BigEndianValuesAreReversed) {
  for (const Variant& v : kVariants) {
    SCOPED_TRACE(v.name);
    v.ops->start(1);
    U32 x = 0x11223344, y = 0;
    U8 raw[4];
    EXPECT_EQ(v.ops->writeValue(nullptr, 0x40, 4, &x), 0);
    EXPECT_EQ(v.ops->read(nullptr, 0x40, 4, raw, nullptr), 0);
    EXPECT_EQ(raw[0], 0x11);
    EXPECT_EQ(v.ops->readValue(nullptr, 0x40, 4, &y), 0);
    EXPECT_EQ(y, x);
    U8 le[4] = {0x44, 0x33, 0x22, 0x11};
    // write stores bytes in memory order and never reverses them; only the value calls do. The
    // bytes 44 33 22 11 therefore read back as 0x44332211 in a big-endian cache.
    v.ops->write(nullptr, 0x50, 4, le, nullptr);
    EXPECT_EQ(v.ops->readValue(nullptr, 0x50, 4, &y), 0);
    EXPECT_EQ(y, 0x44332211u);
    v.ops->end();
  }
}

TEST_F(MemCache, FlatVariantEndsAt4GiB) {
  const MEMCACHE_OPS& o = MEMCACHE_FlatOps;
  o.start(0);
  U8 data[8] = {1, 2, 3, 4, 5, 6, 7, 8}, back[8];
  EXPECT_EQ(o.write(nullptr, 0xFFFFFFFCull, 8, data, nullptr), 4);   // cut at 2^32
  EXPECT_EQ(o.write(nullptr, 0x100000000ull, 1, data, nullptr), -1);
  // Unlike a block write, a value is not cut at the end: two of its four bytes would fit, yet
  // nothing is accepted.
  EXPECT_EQ(o.writeValue(nullptr, 0xFFFFFFFEull, 4, data), -1);
  EXPECT_EQ(o.readValue(nullptr, 0xFFFFFFFEull, 4, back), 3);
  EXPECT_EQ(o.read(nullptr, 0x100000000ull, 1, back, nullptr), 3);
  EXPECT_EQ(o.setStates(nullptr, 0x100000000ull, 1, 0), 0);
  // Find state: bytes never cached are in state 3, and in no other.
  U64 found = 0;
  EXPECT_EQ(o.findState(nullptr, 0x50000000, 0x20000, 3, &found), 0);
  EXPECT_EQ(found, 0x50000000u);
  // Here 0 comes back without a match, so a caller of the flat variant must look at found as well
  // as the return value.
  EXPECT_EQ(o.findState(nullptr, 0x50000000, 0x20000, 0, &found), 0);
  EXPECT_EQ(found, ~0ull);
  EXPECT_EQ(o.findState(nullptr, 0xFFFFFFF0ull, 16, 0, &found), 0);
  EXPECT_EQ(found, 0xFFFFFFFCull);
  EXPECT_EQ(o.findState(nullptr, 0xFFFFFFFCull, 4, 2, &found), 0);   // none: 0 with -1
  EXPECT_EQ(found, ~0ull);
}

TEST_F(MemCache, RadixVariantCoversTheWholeSpace) {
  const MEMCACHE_OPS& o = MEMCACHE_RadixOps;
  o.start(0);
  U8 data[8] = {1, 2, 3, 4, 5, 6, 7, 8}, back[8];
  EXPECT_EQ(o.writeValue(nullptr, 0xFFFFFFFFFFFFFFFEull, 4, data), -1);   // passes 2^64
  // The radix variant refuses a range that passes 2^64 as a whole, where the flat one cuts at its
  // end.
  EXPECT_EQ(o.write(nullptr, 0xFFFFFFFFFFFFFFFEull, 4, data, nullptr), -1);
  EXPECT_EQ(o.setStates(nullptr, 0xFFFFFFFFFFFFFFFEull, 4, 0), 0);
  // Ends exactly on the last address. Address plus size wraps to 0 here although the range is
  // valid, so a bounds check has to use the last byte instead.
  EXPECT_EQ(o.write(nullptr, 0xFFFFFFFFFFFFFFF8ull, 8, data, nullptr), 8);
  EXPECT_EQ(o.read(nullptr, 0xFFFFFFFFFFFFFFF8ull, 8, back, nullptr), 0);
  EXPECT_EQ(memcmp(back, data, 8), 0);
  // Across the 4 GiB and 2^48 boundaries: leaves under different parents.
  for (U64 edge : {0x100000000ull, 0x1000000000000ull}) {
    EXPECT_EQ(o.write(nullptr, edge - 4, 8, data, nullptr), 8);
    EXPECT_EQ(o.read(nullptr, edge - 4, 8, back, nullptr), 0);
    EXPECT_EQ(memcmp(back, data, 8), 0);
  }
  U64 found = 0;
  EXPECT_EQ(o.findState(nullptr, 0x123456780000ull, 32, 3, &found), 0);   // never cached: its first address
  EXPECT_EQ(found, 0x123456780000ull);
  EXPECT_EQ(o.findState(nullptr, 0x123456780000ull, 32, 1, &found), -1);
  EXPECT_EQ(found, ~0ull);
  o.setStates(nullptr, ~0ull, 1, 2);
  // The match is at the address that also means not found, so only the return value 0 tells the
  // two apart.
  EXPECT_EQ(o.findState(nullptr, ~0ull - 3, 4, 2, &found), 0);   // the very last address
  EXPECT_EQ(found, ~0ull);
}

// Random writes, state changes, reads and finds on clustered addresses
// against a model of bytes and states.
TEST_F(MemCache, RandomOperationsMatchAModel) {
  const int kOps = 1000000;
  struct Run {
    const char* name;
    const MEMCACHE_OPS* ops;
    std::vector<U64> bases;
  } runs[] = {
      {"flat", &MEMCACHE_FlatOps, {0x0, 0x20000000, 0xFFFFF000ull}},
      {"radix below 4 GiB", &MEMCACHE_RadixOps, {0x0, 0x20000000, 0xFFFFF000ull}},
      {"radix across 4 GiB and 2^48", &MEMCACHE_RadixOps,
       {0xFFFFF000ull, 0xFFFFFFFFF000ull, 0xFFFFFFFFFFFFE000ull, 0x7FFF12345000ull}},
  };
  for (const Run& run : runs) {
    SCOPED_TRACE(run.name);
    const MEMCACHE_OPS& o = *run.ops;
    o.start(0);
    std::map<U64, std::pair<U8, U8>> model;   // address -> data, state
    // Looks up with find because model[a] would insert a zero pair, turning a byte never written
    // (state 3) into a valid one (state 0).
    auto byteAt = [&](U64 a) {
      auto it = model.find(a);
      return it == model.end() ? std::make_pair((U8)0, (U8)3) : it->second;
    };
    // The fixed seed repeats the same sequence on each run, so a failure can be reproduced.
    std::mt19937_64 rng(5);
    U8 buf[64], st[64];
    for (int i = 0; i < kOps; i++) {
      U64 base = run.bases[rng() % run.bases.size()];
      U64 a = base + rng() % 0x3000;
      U32 n = (U32)(rng() % 48 + 1);
      // Testing the last byte lets a range end exactly at 2^64 - 1. Ranges past 4 GiB are skipped
      // for the flat variant, which would cut them and return less than n.
      if (a + n - 1 < a || (run.ops == &MEMCACHE_FlatOps && a + n > 0x100000000ull)) continue;
      switch (rng() % 5) {
        case 0: {
          for (U32 k = 0; k < n; k++) buf[k] = (U8)rng();
          bool withStates = rng() & 1;
          for (U32 k = 0; k < n; k++) st[k] = (U8)(rng() % 4);
          ASSERT_EQ(o.write(nullptr, a, n, buf, withStates ? st : nullptr), (I32)n);
          for (U32 k = 0; k < n; k++) model[a + k] = {buf[k], withStates ? st[k] : (U8)0};
          break;
        }
        case 1: {
          U8 s = (U8)(rng() % 4);
          ASSERT_EQ(o.setStates(nullptr, a, n, s), (I32)n);
          for (U32 k = 0; k < n; k++) model[a + k] = {byteAt(a + k).first, s};
          break;
        }
        case 2: {
          // -1 means no byte seen yet; the first byte's state replaces it and later ones are
          // combined in.
          I32 want = -1;
          ASSERT_GE(o.read(nullptr, a, n, buf, st), 0);
          for (U32 k = 0; k < n; k++) {
            auto m = byteAt(a + k);
            ASSERT_EQ(buf[k], m.first) << std::hex << a + k;
            ASSERT_EQ(st[k], m.second) << std::hex << a + k;
            want = want < 0 ? m.second : MEMCACHE_CombineStates(want, m.second);
          }
          I32 got = o.getState(nullptr, a, n);
          ASSERT_EQ(got, want);
          break;
        }
        case 3: {
          U64 found = 0;
          U8 s = (U8)(rng() % 3);
          I32 r = o.findState(nullptr, a, n, s, &found);
          // All ones stands for no match and also ends the loop at the first hit, so want is the
          // lowest matching address.
          U64 want = ~0ull;
          for (U32 k = 0; k < n && want == ~0ull; k++)
            if (byteAt(a + k).second == s) want = a + k;
          // Reads made every page of the range in the model's world; the flat
          // variant stops at pages never made, which then hold no match.
          if (r == 0) ASSERT_EQ(found, want) << std::hex << a;
          else ASSERT_EQ(found, ~0ull);
          break;
        }
        default: {
          // The range check above used n, not w, so a flat read may still pass 4 GiB. The model
          // holds no bytes there, so they count as state 3 and a nonzero return is expected.
          U32 w = 1u << (rng() % 4);
          U64 v = 0;
          if (a + w - 1 < a) break;
          I32 r = o.readValue(nullptr, a, w, &v);
          bool valid = true;
          U64 want = 0;
          for (U32 k = 0; k < w; k++) {
            auto m = byteAt(a + k);
            valid = valid && m.second == 0;
            // The byte at the lowest address is the least significant, matching start(0).
            want |= (U64)m.first << (8 * k);
          }
          if (valid) {
            ASSERT_EQ(r, 0);
            ASSERT_EQ(v, want);
          } else {
            ASSERT_NE(r, 0);
          }
        }
      }
    }
    o.end();
  }
}

namespace {

// The process's resident memory in KiB.
long _ResidentKiB() {
  FILE* f = fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  long kib = 0;
  while (fgets(line, sizeof line, f))
    if (sscanf(line, "VmRSS: %ld", &kib) == 1) break;
  fclose(f);
  return kib;
}

}  // namespace

// One byte in each of 200,000 places 64 KiB or more apart (what a HEX file
// with an address record before every byte loads), the posted writes'
// invalidation of each and reads of the space between them: the memory
// follows the bytes cached, not the spread.
TEST_F(MemCache, ScatteredBytesCostOnlyTheirPages) {
  for (const Variant& v : kVariants) {
    SCOPED_TRACE(v.name);
    const MEMCACHE_OPS& o = *v.ops;
    o.start(0);
    const long before = _ResidentKiB();
    const int kBytes = 200000;
    // The low 16 bits of i pick a 64 KiB block, the rest an offset in steps of 256: at(1) is
    // 0x10000, at(65536) is 0x100. All 65,536 blocks below 4 GiB get a byte, and none gets more
    // than four.
    auto at = [](int i) { return (U64(i % 65536) << 16) | (U64(i / 65536) << 8); };
    for (int i = 0; i < kBytes; i++) {
      const U8 b = U8(i);
      ASSERT_EQ(o.setStates(nullptr, at(i), 1, MEMCACHE_UNKNOWN), 1);
      ASSERT_EQ(o.write(nullptr, at(i), 1, &b, nullptr), 1);
    }
    // Reads of the space between make no pages, nor does a wide
    // invalidation of what is cached.
    std::vector<U8> buf(1 << 20), st(1 << 20);
    for (U64 a = 0x1000; a < 0x100000000ull; a += 0x1000000) o.read(nullptr, a, 1 << 20, buf.data(), st.data());
    // 100 MiB for 200,000 bytes is about 524 bytes each. Holding every touched 64 KiB block whole
    // would take 4 GiB.
    EXPECT_LT(_ResidentKiB() - before, 100 * 1024);
    // The count 0x80000000 does not fit a positive I32 and comes back negative, so a negative
    // result is no sign of failure here.
    EXPECT_EQ(o.setStates(nullptr, 0, 0x80000000u, MEMCACHE_UNKNOWN), I32(0x80000000u));
    EXPECT_EQ(o.getState(nullptr, at(1), 1), 3);
    EXPECT_EQ(o.setStates(nullptr, 0, 0x80000000u, MEMCACHE_VALID), I32(0x80000000u)) << "a range cached whole";
    EXPECT_EQ(o.getState(nullptr, at(1), 1), 0);
    // The first, second, fourth and last places lie within the 2 GiB whose states were changed
    // twice, and must still hold their data; 65535 lies at 0xFFFF0000, outside it.
    for (int i : {0, 1, 65535, 65536, kBytes - 1}) {
      U8 b = 0;
      EXPECT_EQ(o.read(nullptr, at(i), 1, &b, nullptr), 0) << i;
      EXPECT_EQ(b, U8(i)) << i;
    }
    // at(40000) is 0x9C400000, above the 2 GiB range, so its unwritten neighbour must still be in
    // state 3.
    EXPECT_EQ(o.getState(nullptr, at(40000) + 1, 1), 3);
    o.end();
  }
}
