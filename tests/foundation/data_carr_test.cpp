// Tests of the chunked arrays: growth without moving elements, insertion,
// range reads, the sorted search, and the saved form in compressed streams.
#include <gtest/gtest.h>

#include <cstring>

#include "compress_corpus.h"
#include "compress_testutil.h"
#include "foundation/compress/lzf.h"
#include "foundation/data/carr.h"
#include "foundation/data/progress.h"

namespace {

struct Rec24 {
  I64 key;
  U64 a, b;
};

CARR_ARRAY MakeArray(U32 chunkSize, U32 elementSize) {
  CARR_ARRAY a = {};
  a.chunkSize = chunkSize;
  a.elementSize = elementSize;
  a.compare = CARR_CompareI64;
  a.nearest = &CARR_StockNearest;
  return a;
}

struct ArrayGuard {
  CARR_ARRAY* a;
  ~ArrayGuard() { CARR_Destroy(a); }
};

}  // namespace

TEST(DataCarr, GrowsChunkByChunkWithoutMovingElements) {
  CARR_ARRAY a = MakeArray(1000, 24);
  ArrayGuard g{&a};
  for (I64 i = 0; i < 41; i++) {
    Rec24 r = {i, (U64)i * 2, (U64)i * 3};
    ASSERT_EQ(CARR_Insert(&a, a.count, 1, &r), 0);
  }
  EXPECT_EQ(a.chunkCount, 1u);
  EXPECT_EQ(a.capacity, 41u);
  const U8* first = a.chunks[0];
  Rec24 r = {41, 82, 123};
  ASSERT_EQ(CARR_Insert(&a, a.count, 1, &r), 0);
  EXPECT_EQ(a.chunkCount, 2u);
  EXPECT_EQ(a.capacity, 82u);
  EXPECT_EQ(a.chunks[0], first) << "stored elements never move";
  EXPECT_EQ(memcmp(a.chunks[1], &r, sizeof r), 0) << "element 41 opens chunk 1";
  EXPECT_EQ(CARR_GetU64(&a, 41), 41);
  EXPECT_EQ(CARR_GetU64(&a, 42), 0) << "beyond the count";
  // The unused tail of the chunk and the unused capacity read as zero.
  Rec24 zero = {};
  EXPECT_EQ(memcmp(a.chunks[1] + 24, &zero, sizeof zero), 0);
}

// An array whose sizes were never set refuses to grow instead of dividing
// by them.
TEST(DataCarr, ArrayWithoutSizesRefusesToGrow) {
  CARR_ARRAY zeroed = {};
  EXPECT_EQ(CARR_Reserve(&zeroed, 1), -1);
  EXPECT_EQ(CARR_Append(&zeroed, 5), -1);
  EXPECT_EQ(zeroed.count, 0u);
  CARR_Destroy(&zeroed);
}

TEST(DataCarr, AppendTakesTheLowBytesOfTheValue) {
  CARR_ARRAY a = MakeArray(16, 4);
  ArrayGuard g{&a};
  for (U64 i = 0; i < 10; i++) ASSERT_EQ(CARR_Append(&a, 0xAABBCCDD00000000ull | i), 0);
  EXPECT_EQ(a.count, 10u);
  EXPECT_EQ(a.chunkCount, 3u);
  U32 v[10];
  ASSERT_EQ(CARR_ReadRange(&a, 0, 10, v), 10u);
  for (U32 i = 0; i < 10; i++) EXPECT_EQ(v[i], i);
}

TEST(DataCarr, InsertMovesTheTailAcrossChunks) {
  CARR_ARRAY a = MakeArray(40, 8);   // five per chunk
  ArrayGuard g{&a};
  for (I64 i = 0; i < 5; i++) ASSERT_EQ(CARR_Append(&a, (U64)(i * 10)), 0);
  const I64 front[3] = {-3, -2, -1};
  ASSERT_EQ(CARR_Insert(&a, 0, 3, front), 0);
  EXPECT_EQ(a.chunkCount, 2u);
  std::vector<I64> expected = {-3, -2, -1, 0, 10, 20, 30, 40};
  for (size_t i = 0; i < expected.size(); i++) EXPECT_EQ(CARR_GetU64(&a, i), expected[i]) << i;
  // A longer insertion in the middle, spanning several chunks.
  std::vector<I64> mid(12);
  for (int i = 0; i < 12; i++) mid[i] = 100 + i;
  ASSERT_EQ(CARR_Insert(&a, 4, 12, mid.data()), 0);
  expected.insert(expected.begin() + 4, mid.begin(), mid.end());
  ASSERT_EQ(a.count, expected.size());
  for (size_t i = 0; i < expected.size(); i++) EXPECT_EQ(CARR_GetU64(&a, i), expected[i]) << i;
  // At the end, nothing, and out of range.
  const I64 last = 999;
  EXPECT_EQ(CARR_Insert(&a, a.count, 1, &last), 0);
  EXPECT_EQ(CARR_GetU64(&a, a.count - 1), 999);
  EXPECT_EQ(CARR_Insert(&a, 0, 0, &last), 0);
  EXPECT_EQ(CARR_Insert(&a, 0, 1, nullptr), 0);
  EXPECT_EQ(CARR_Insert(&a, a.count + 1, 1, &last), -1);
  EXPECT_EQ(a.count, expected.size() + 1);
  // Overwrite.
  const I64 seven = 7;
  EXPECT_EQ(CARR_Set(&a, 2, &seven), 0);
  EXPECT_EQ(CARR_GetU64(&a, 2), 7);
  EXPECT_EQ(CARR_Set(&a, a.count, &seven), -1);
}

TEST(DataCarr, ReadRangeWithinAllocatedChunks) {
  CARR_ARRAY a = MakeArray(40, 8);
  ArrayGuard g{&a};
  for (I64 i = 0; i < 12; i++) ASSERT_EQ(CARR_Append(&a, (U64)i), 0);   // 3 chunks, capacity 15
  I64 buf[15] = {};
  struct Case {
    U64 first, n, result;
  } cases[] = {{0, 0, 0}, {0, 12, 12}, {3, 9, 9}, {4, 11, 11}, {14, 1, 1}, {14, 2, 0}, {15, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << "+" << c.n);
    memset(buf, 0x77, sizeof buf);
    EXPECT_EQ(CARR_ReadRange(&a, c.first, c.n, buf), c.result);
    for (U64 i = 0; i < c.result; i++) EXPECT_EQ(buf[i], c.first + i < 12 ? (I64)(c.first + i) : 0);
    if (c.result == 0) {
      EXPECT_EQ(buf[0], 0x7777777777777777);
    }
  }
}

TEST(DataCarr, SearchFindsEqualOrPredecessor) {
  struct Case {
    std::vector<I64> keys;
    U32 chunkSize;
    I64 key, expected;
  } cases[] = {
      {{10, 20, 30}, 1000, 25, 1},
      {{10, 20, 30}, 1000, 5, -1},
      {{10, 20, 30}, 1000, 40, 2},
      {{10, 20, 30}, 1000, 20, 1},
      {{10, 20, 30}, 1000, 10, 0},
      {{10, 20, 20, 30}, 1000, 20, 2},   // the later of two equals
      {{10, 20, 30, 40, 50, 60, 70}, 24, 45, 3},   // three per chunk
      {{10, 20, 30, 40, 50, 60, 70}, 24, 60, 5},
      {{10, 20, 30, 40, 50, 60, 70}, 24, 75, 6},
      {{10, 20, 30, 40, 50, 60, 70}, 24, 9, -1},
      {{-50, -20, 5}, 1000, -30, 0},
      {{}, 1000, 5, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "key " << c.key << " in " << c.keys.size()
                                    << " keys, chunk " << c.chunkSize);
    CARR_ARRAY a = MakeArray(c.chunkSize, 8);
    ArrayGuard g{&a};
    for (I64 k : c.keys) ASSERT_EQ(CARR_Append(&a, (U64)k), 0);
    EXPECT_EQ(CARR_BinarySearch(&a, &c.key, CARR_CompareI64), c.expected);
  }
  // 32-bit keys and the refusals.
  CARR_ARRAY a = MakeArray(100, 4);
  ArrayGuard g{&a};
  for (I32 k : {-5, 3, 9}) ASSERT_EQ(CARR_Append(&a, (U64)(U32)k), 0);
  I32 key = 4;
  EXPECT_EQ(CARR_BinarySearch(&a, &key, CARR_CompareI32), 1);
  EXPECT_EQ(CARR_BinarySearch(&a, &key, nullptr), -1);
  a.nearest = nullptr;
  EXPECT_EQ(CARR_BinarySearch(&a, &key, CARR_CompareI32), -1);
}

namespace {

class DataCarrSave : public testing::Test {
 protected:
  void SetUp() override { dir_ = lztest::TempDir(); }
  void TearDown() override {
    for (int i = 0; i < LZF_MAX_STREAMS; i++) LZF_CloseSlot(i);
    lztest::Shell("rm -rf " + dir_);
  }
  std::string Path(const char* n) const { return dir_ + "/" + n; }
  std::string dir_;
};

}  // namespace

TEST_F(DataCarrSave, MillionElementsSaveAndLoadIdentically) {
  CARR_ARRAY a = MakeArray(1000000, 8);
  ArrayGuard ga{&a};
  corpus::Rng r(31);
  I64 v = 0;
  for (int i = 0; i < 1000000; i++) {
    v += 1 + (I64)r.Below(1000);
    ASSERT_EQ(CARR_Append(&a, (U64)v), 0);
  }
  SYS_FILE_HANDLE h = LZF_Open(Path("a").c_str(), LZF_OPEN_WRITE);
  ASSERT_EQ(CARR_Save(&a, h), 0);
  const U64 after = 0x5151515151515151ull;
  ASSERT_EQ(LZF_Write(h, &after, 8), 0);
  ASSERT_EQ(LZF_Close(h), 0);

  CARR_ARRAY b = MakeArray(1000000, 8);
  ArrayGuard gb{&b};
  ASSERT_EQ(CARR_Append(&b, 12345), 0);   // replaced by the load
  h = LZF_Open(Path("a").c_str(), LZF_OPEN_READ);
  ASSERT_EQ(CARR_Load(&b, h), 0);
  EXPECT_EQ(LZF_ExpectTag(h, after), 0) << "the load takes exactly its record";
  ASSERT_EQ(b.count, a.count);
  for (U32 c = 0; c < a.chunkCount; c++)
    ASSERT_EQ(memcmp(a.chunks[c], b.chunks[c], a.chunkSize), 0) << "chunk " << c;
}

TEST_F(DataCarrSave, SavedFormAndRefusals) {
  CARR_ARRAY a = MakeArray(1000, 24);
  ArrayGuard ga{&a};
  for (I64 i = 0; i < 3; i++) {
    Rec24 rec = {i, 0x1111, 0x2222};
    ASSERT_EQ(CARR_Insert(&a, a.count, 1, &rec), 0);
  }
  CARR_ARRAY empty = MakeArray(1000, 24);
  SYS_FILE_HANDLE h = LZF_Open(Path("a").c_str(), LZF_OPEN_WRITE);
  ASSERT_EQ(CARR_Save(&a, h), 0);
  ASSERT_EQ(CARR_Save(&empty, h), 0);
  ASSERT_EQ(LZF_Close(h), 0);

  // The record as it lies in the stream.
  h = LZF_Open(Path("a").c_str(), LZF_OPEN_READ);
  U8 head[28];
  ASSERT_EQ(LZF_Read(h, head, sizeof head), 0);
  const U8 expected[28] = {0xaa, 0xeb, 0x6d, 0x35, 0x36, 0x72, 0x34, 0xfa, 84, 0, 0, 0, 0, 0,
                           0,    0,    3,    0,    0,    0,    0,    0,    0,  0, 24, 0, 0, 0};
  EXPECT_EQ(memcmp(head, expected, sizeof head), 0);
  LZF_Close(h);

  // Another element size: refused, the array as it was.
  CARR_ARRAY other = MakeArray(1000, 16);
  ArrayGuard go{&other};
  ASSERT_EQ(CARR_Append(&other, 77), 0);
  h = LZF_Open(Path("a").c_str(), LZF_OPEN_READ);
  EXPECT_EQ(CARR_Load(&other, h), -1);
  EXPECT_EQ(other.count, 1u);
  EXPECT_EQ(CARR_GetU64(&other, 0), 77);
  LZF_Close(h);

  // The right size loads; a record of count 0 leaves the array empty; then
  // the end of the data is not a tag.
  CARR_ARRAY b = MakeArray(1000, 24);
  ArrayGuard gb{&b};
  h = LZF_Open(Path("a").c_str(), LZF_OPEN_READ);
  ASSERT_EQ(CARR_Load(&b, h), 0);
  EXPECT_EQ(b.count, 3u);
  EXPECT_EQ(CARR_GetU64(&b, 2), 2);
  ASSERT_EQ(CARR_Load(&b, h), 0);
  EXPECT_EQ(b.count, 0u);
  EXPECT_EQ(CARR_Load(&b, h), -1);
  EXPECT_EQ(LZF_LastError, -107);
  LZF_Close(h);

  // A stream that holds something else: the tag test says so.
  h = LZF_Open(Path("b").c_str(), LZF_OPEN_WRITE);
  const U64 junk[2] = {1, 2};
  ASSERT_EQ(LZF_Write(h, junk, sizeof junk), 0);
  ASSERT_EQ(LZF_Close(h), 0);
  h = LZF_Open(Path("b").c_str(), LZF_OPEN_READ);
  EXPECT_EQ(CARR_Load(&b, h), -2);
  LZF_Close(h);
}

TEST_F(DataCarrSave, TruncatedRecordKeepsWhatWasRead) {
  CARR_ARRAY a = MakeArray(64, 8);
  ArrayGuard ga{&a};
  for (I64 i = 0; i < 100; i++) ASSERT_EQ(CARR_Append(&a, (U64)i), 0);
  SYS_FILE_HANDLE h = LZF_Open(Path("a").c_str(), LZF_OPEN_WRITE);
  ASSERT_EQ(CARR_Save(&a, h), 0);
  ASSERT_EQ(LZF_Close(h), 0);
  // Rewrite the stream with the record cut after 60 elements.
  h = LZF_Open(Path("a").c_str(), LZF_OPEN_READ);
  std::vector<U8> bytes(28 + 60 * 8 + 3);
  ASSERT_EQ(LZF_Read(h, bytes.data(), bytes.size()), 0);
  LZF_Close(h);
  h = LZF_Open(Path("c").c_str(), LZF_OPEN_WRITE);
  ASSERT_EQ(LZF_Write(h, bytes.data(), bytes.size()), 0);
  ASSERT_EQ(LZF_Close(h), 0);

  CARR_ARRAY b = MakeArray(64, 8);
  ArrayGuard gb{&b};
  h = LZF_Open(Path("c").c_str(), LZF_OPEN_READ);
  EXPECT_EQ(CARR_Load(&b, h), -1);
  EXPECT_EQ(b.count, 60u);
  EXPECT_EQ(CARR_GetU64(&b, 59), 59);
  I64 tail = -1;
  ASSERT_EQ(CARR_ReadRange(&b, 60, 1, &tail), 1u);
  EXPECT_EQ(tail, 0) << "the partly read element is not left behind";
  LZF_Close(h);
}
