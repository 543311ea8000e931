// Tests of the program image, the register cache and save progress.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "foundation/data/image.h"
#include "foundation/data/progress.h"
#include "foundation/data/ranges.h"
#include "foundation/data/regcache.h"

namespace {

struct ImageGuard {
  ~ImageGuard() { IMG_SetSegments(0, nullptr); }
};

}  // namespace

TEST(DataImage, WritesIntoAnEmptyImageMakeSegments) {
  ImageGuard g;
  IMG_SetSegments(0, nullptr);
  const U8 four[4] = {1, 2, 3, 4};
  ASSERT_EQ(IMG_WriteData(0x20000010, 4, four), 0);
  ASSERT_EQ(IMG_State.segmentCount, 1u);
  const IMG_SEGMENT& s = IMG_State.segments[0];
  EXPECT_EQ(s.address, 0x20000010u);
  EXPECT_EQ(s.size, 4u);
  EXPECT_EQ(s.dataSize, 4u);
  EXPECT_EQ(IMG_State.low, 0x20000010u);
  EXPECT_EQ(IMG_State.high, 0x20000014u);
  // Crossing the segment's end: refused, nothing changes.
  const U8 other[4] = {9, 9, 9, 9};
  EXPECT_EQ(IMG_WriteData(0x20000012, 4, other), -1);
  EXPECT_EQ(IMG_State.segmentCount, 1u);
  EXPECT_EQ(memcmp(IMG_GetHostPointer(0x20000010, 4), four, 4), 0);
  EXPECT_EQ(IMG_WriteData(0x20000012, 2, other), 0);
  const U8 now[4] = {1, 2, 9, 9};
  EXPECT_EQ(memcmp(IMG_GetHostPointer(0x20000010, 4), now, 4), 0);
  EXPECT_EQ(IMG_WriteData(0x20000010, 0, other), -1);
  EXPECT_EQ(IMG_WriteData(0x20000010, 1, nullptr), -1);
}

TEST(DataImage, SegmentsFromTheLoader) {
  ImageGuard g;
  std::vector<U8> code(0x100);
  for (size_t i = 0; i < code.size(); i++) code[i] = (U8)i;
  IMG_SEGMENT d[2] = {};
  d[0].firstAddress = 0x08000000;
  d[0].address = 0x08000000;
  d[0].firstSize = 0x80;     // data size 0: the first size is taken
  d[0].size = 0x100;
  d[0].machine = 40;
  d[0].fileClass = 1;
  d[0].data = code.data();
  d[1].firstAddress = 0x20000000;
  d[1].address = 0x20000000;
  d[1].firstSize = 0x40;
  d[1].size = 0x400;         // no data: RAM
  ASSERT_EQ(IMG_SetSegments(2, d), 0);
  EXPECT_EQ(IMG_State.segmentCount, 2u);
  EXPECT_EQ(IMG_State.segments[0].dataSize, 0x80u);
  EXPECT_EQ(IMG_State.segments[0].machine, 40u);
  EXPECT_EQ(IMG_State.segments[1].data, nullptr);
  EXPECT_EQ(IMG_State.segments[1].dataSize, 0u);
  EXPECT_EQ(IMG_State.firstLow, 0x08000000u);
  EXPECT_EQ(IMG_State.firstHigh, 0x20000040u);
  EXPECT_EQ(IMG_State.low, 0x08000000u);
  EXPECT_EQ(IMG_State.high, 0x20000400u);
  EXPECT_EQ(IMG_State.totalSize, 0x500u);
  EXPECT_NE(IMG_State.segments[0].data, code.data()) << "the image keeps its own copy";

  struct Case {
    U64 address, length;
    bool found;
  } cases[] = {
      {0x08000000, 4, true},   {0x0800007C, 4, true},   {0x0800007E, 4, false},  // past held data
      {0x08000080, 0, true},   {0x08000081, 0, false},  {0x07FFFFFF, 2, false},
      {0x20000000, 1, false},  // RAM holds no data yet
  };
  for (const Case& c : cases) {
    const U8* p = IMG_GetHostPointer(c.address, c.length);
    EXPECT_EQ(p != nullptr, c.found) << std::hex << c.address << "+" << c.length;
    if (p && c.length) {
      EXPECT_EQ(*p, (U8)(c.address - 0x08000000));
    }
  }
  // Writing into held data grows it to the full segment; writing RAM
  // gives it a zero-filled block.
  const U8 v[2] = {0xEE, 0xFF};
  ASSERT_EQ(IMG_WriteData(0x080000F0, 2, v), 0);
  EXPECT_EQ(IMG_State.segments[0].dataSize, 0x100u);
  EXPECT_EQ(IMG_GetHostPointer(0x080000F0, 2)[1], 0xFF);
  EXPECT_EQ(IMG_GetHostPointer(0x080000A0, 1)[0], 0) << "grown bytes are zero";
  ASSERT_EQ(IMG_WriteData(0x20000100, 2, v), 0);
  EXPECT_EQ(IMG_State.segments[1].dataSize, 0x400u);
  EXPECT_EQ(IMG_GetHostPointer(0x20000100, 2)[0], 0xEE);
  EXPECT_EQ(IMG_State.segmentCount, 2u);

  EXPECT_EQ(IMG_SetSegments(0, d), -1);
  EXPECT_EQ(IMG_State.segmentCount, 0u);
  EXPECT_EQ(IMG_GetHostPointer(0x08000000, 1), nullptr);
}

namespace {

class DataRegCache : public testing::Test {
 protected:
  void SetUp() override {
    REGCACHE_Invalidate();
    REGCACHE_State.enabled = 1;
    REGCACHE_State.regCount = 16;
  }
  void TearDown() override {
    REGCACHE_Invalidate();
    REGCACHE_State.enabled = 0;
  }
};

}  // namespace

TEST_F(DataRegCache, ByNameNewestWinsUntilInvalidated) {
  U64 v = 0;
  ASSERT_EQ(REGCACHE_StoreByName("R0", 1), 0);
  ASSERT_EQ(REGCACHE_StoreByName("R0", 2), 0);
  EXPECT_EQ(REGCACHE_LookupByName("R0", &v), 0);
  EXPECT_EQ(v, 2u);
  EXPECT_EQ(REGCACHE_LookupByName("R1", &v), 3);
  REGCACHE_Invalidate();
  EXPECT_EQ(REGCACHE_LookupByName("R0", &v), 3);
  REGCACHE_State.enabled = 0;
  EXPECT_EQ(REGCACHE_StoreByName("R0", 5), -1);
  EXPECT_EQ(REGCACHE_LookupByName("R0", &v), 1);
}

// Names whose hashes collide are still told apart.
TEST_F(DataRegCache, CollidingNamesAreKeptApart) {
  // djb2 (h x 33 + c): "Aa" and "B@" hash alike, as do strings built from them.
  ASSERT_EQ(UTIL_HashBytes("AaAa"), UTIL_HashBytes("B@B@"));
  ASSERT_EQ(REGCACHE_StoreByName("AaAa", 10), 0);
  ASSERT_EQ(REGCACHE_StoreByName("B@B@", 20), 0);
  U64 v = 0;
  EXPECT_EQ(REGCACHE_LookupByName("AaAa", &v), 0);
  EXPECT_EQ(v, 10u);
  EXPECT_EQ(REGCACHE_LookupByName("B@B@", &v), 0);
  EXPECT_EQ(v, 20u);
  EXPECT_EQ(REGCACHE_LookupByName("AaB@", &v), 3);
  EXPECT_EQ(REGCACHE_LookupByName(nullptr, &v), 3);
  EXPECT_EQ(REGCACHE_StoreByName(std::string(REGCACHE_NAME_SIZE, 'x').c_str(), 1), -1);
}

TEST_F(DataRegCache, RingKeepsTheThousandNewest) {
  for (int i = 0; i < 1001; i++)
    ASSERT_EQ(REGCACHE_StoreByName(("N" + std::to_string(i)).c_str(), (U64)i), 0);
  EXPECT_EQ(REGCACHE_State.entryCount, 1000u);
  EXPECT_EQ(REGCACHE_State.writeIndex, 1u);
  U64 v = 0;
  EXPECT_EQ(REGCACHE_LookupByName("N0", &v), 3) << "the oldest was overwritten";
  for (int i : {1, 2, 500, 999, 1000}) {
    EXPECT_EQ(REGCACHE_LookupByName(("N" + std::to_string(i)).c_str(), &v), 0) << i;
    EXPECT_EQ(v, (U64)i);
  }
  // A name stored again both before and after the wrap: the newest counts.
  ASSERT_EQ(REGCACHE_StoreByName("N999", 7), 0);
  EXPECT_EQ(REGCACHE_LookupByName("N999", &v), 0);
  EXPECT_EQ(v, 7u);
}

// An invalidation hides every name of a ring that had wrapped, including
// those past the entries stored after it.
TEST_F(DataRegCache, InvalidationHidesAWrappedRing) {
  for (int i = 0; i < 1500; i++)
    ASSERT_EQ(REGCACHE_StoreByName(("N" + std::to_string(i)).c_str(), (U64)i), 0);
  REGCACHE_Invalidate();
  ASSERT_EQ(REGCACHE_StoreByName("R0", 1), 0);
  ASSERT_EQ(REGCACHE_StoreByName("R1", 2), 0);
  U64 v = 0;
  for (int i : {500, 501, 502, 1000, 1499})
    EXPECT_EQ(REGCACHE_LookupByName(("N" + std::to_string(i)).c_str(), &v), 3) << i;
  EXPECT_EQ(REGCACHE_LookupByName("R1", &v), 0);
  EXPECT_EQ(v, 2u);
}

TEST_F(DataRegCache, ByIndex) {
  const U32 idx[3] = {0, 5, 15};
  const U64 val[3] = {100, 105, 115};
  ASSERT_EQ(REGCACHE_StoreByIndex(3, idx, val), 0);
  EXPECT_EQ(REGCACHE_State.values[5], 105u);
  EXPECT_EQ(REGCACHE_State.status[15], 0);
  const U32 bad[2] = {1, 16};
  const U64 nv[2] = {1, 2};
  EXPECT_EQ(REGCACHE_StoreByIndex(2, bad, nv), -1);
  EXPECT_NE(REGCACHE_State.values[1], 1u) << "nothing stored when one index is out of range";
  EXPECT_EQ(REGCACHE_StoreByIndex(0, idx, val), -1);
  EXPECT_EQ(REGCACHE_StoreByIndex(1, nullptr, val), -1);
  REGCACHE_Invalidate();
  EXPECT_EQ(REGCACHE_State.status[5], 3);
}

namespace {

std::vector<U32> g_reported;

class DataProgress : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = PROGRESS_Host;
    PROGRESS_Host = PROGRESS_HOST();
    PROGRESS_Host.progress = [](U32 p) { g_reported.push_back(p); };
    g_reported.clear();
  }
  void TearDown() override {
    PROGRESS_Host = saved_;
    PROGRESS_State = PROGRESS_STATE();
  }
  PROGRESS_HOST saved_;
};

}  // namespace

TEST_F(DataProgress, ReportsWholePercentagesAfterMoreThanOne) {
  // Only the memory part, of 1000 bytes in two blocks.
  PROGRESS_Host.memoryBlocks = [](U32 capacity, U64* rec) -> U32 {
    if (capacity) {
      rec[2] = 600;
      rec[5] = 400;
    }
    return 2;
  };
  PROGRESS_Begin(0x4 | 0x8 | 0x10 | 0x20 | 0x40, nullptr);
  EXPECT_EQ(PROGRESS_State.total, 1000u);
  PROGRESS_Advance(10);
  EXPECT_TRUE(g_reported.empty());
  PROGRESS_Advance(1);
  EXPECT_EQ(g_reported, std::vector<U32>({1}));
  PROGRESS_Advance(50);
  EXPECT_EQ(g_reported, std::vector<U32>({1, 6}));
}

TEST_F(DataProgress, SumsThePartsTheFlagsKeep) {
  PROGRESS_Host.traceStore = [](int i, U64* count, U32* size) {
    *count = 10 * (U64)(i + 1);
    *size = 8;
  };
  PROGRESS_Host.sampleBuffer = [](int b, U64* fill, U64* cap) {
    *fill = b == 0 ? 500 : 50;
    *cap = 300;
  };
  PROGRESS_Host.dataSamplingSetupLength = [](int, char*, void* ctx) -> U32 {
    return ctx ? 7 : 0;
  };
  PROGRESS_Host.firstLogLength = [](int, char*) -> U32 { return 100; };
  PROGRESS_Host.secondLogLength = [](int, char*) -> U32 { return 200; };
  PROGRESS_Host.memoryBlocks = [](U32 capacity, U64* rec) -> U32 {
    if (capacity) rec[2] = 4096;
    return 1;
  };
  ImageGuard g;
  const U8 b[16] = {};
  ASSERT_EQ(IMG_WriteData(0x1000, 16, b), 0);
  int ctx = 0;
  struct Case {
    U32 flags;
    U64 total;
  } cases[] = {
      // recorded 800+128, counts 8*16+20, power 300+32, data 50+32+7+4, logs 104 + 204, memory 4096
      {0x0, 928 + 148 + 332 + 93 + 104 + 204 + 4096},
      {0x3, 928 + 148 + 332 + 93 + 104 + 204},
      {0x1, 928 + 148 + 332 + 93 + 104 + 204 + 4096},
      {0x4 | 0x8 | 0x10, 104 + 204 + 4096},
      {0x7F, 0},
  };
  for (const Case& c : cases) {
    PROGRESS_Begin(c.flags, &ctx);
    EXPECT_EQ(PROGRESS_State.total, c.total) << std::hex << c.flags;
  }
  // Nothing expected: advancing reports nothing and does not divide by zero.
  PROGRESS_Begin(0x7F, &ctx);
  EXPECT_EQ(PROGRESS_Advance(1000), 0);
  EXPECT_TRUE(g_reported.empty());
  EXPECT_EQ(PROGRESS_State.running, 0.0);
}
