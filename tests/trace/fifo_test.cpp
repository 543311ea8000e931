// Tests of the sample ring buffers: resize and the snapshot section.
#include <gtest/gtest.h>

#include <cstring>

#include "trace/fifo.h"
#include "trace_testutil.h"

using namespace tracetest;

namespace {

// Fills a ring buffer, saves it to a file and loads it into a second ring to compare the two, then
// feeds the loader damaged sections. The fixture holds both rings: a_ is filled by Push and saved,
// b_ is loaded. A ring needs its recordSize before FIFO_Resize, which rounds the capacity to whole
// records. To start a case afresh, a ring is first resized to 0 and only then overwritten with an
// empty struct.
class Fifo : public testing::Test {
 protected:
  void SetUp() override { dir_ = TempDir(); }
  void TearDown() override {
    FIFO_Resize(&a_, 0);
    FIFO_Resize(&b_, 0);
    testcommon::Shell("rm -rf '" + dir_ + "'");
  }
  // Writes count records of the ring's size, as the sampling code does.
  static void Push(FIFO_BUFFER* f, U64 count, U8 seed) {
    // Needs a nonzero capacity in whole records, so no record straddles the end. total keeps
    // growing past the capacity: 13 records of 24 bytes in 240 bytes make total 312, overwrite the
    // first three records and leave writePos at 72.
    for (U64 i = 0; i < count; i++) {
      U64 at = f->total % f->capacity;
      for (U64 k = 0; k < f->recordSize; k++) f->block[at + k] = (U8)(seed + i + k);
      f->total += f->recordSize;
      f->writePos = (at + f->recordSize) % f->capacity;
      f->available = f->total < f->capacity ? f->total : f->capacity;
    }
  }
  std::string Path(const char* n) { return dir_ + "/" + n; }
  FIFO_BUFFER a_{}, b_{};
  std::string dir_;
};

}  // namespace

TEST_F(Fifo, ResizeRoundsToRecordsAndKeepsAnEqualCapacity) {
  a_.recordSize = 8;
  struct Case {
    U64 ask, capacity, records;
  } cases[] = {{10, 16, 2}, {16, 16, 2}, {0, 0, 0}, {1, 8, 1}, {800, 800, 100}};
  for (const Case& c : cases) {
    EXPECT_EQ(FIFO_Resize(&a_, c.ask), 0);
    EXPECT_EQ(a_.capacity, c.capacity) << c.ask;
    EXPECT_EQ(a_.capacityRecords, c.records) << c.ask;
    EXPECT_EQ(a_.block == nullptr, c.capacity == 0);
  }
  Push(&a_, 3, 1);
  U64 total = a_.total;
  // The last case above left the capacity at 800, which this check relies on.
  EXPECT_EQ(FIFO_Resize(&a_, 795), 0);   // rounds to the same 800: content stays
  EXPECT_EQ(a_.total, total);
  // Byte 8 starts the second record: seed 1 + i 1 + k 0 = 2.
  EXPECT_EQ(a_.block[8], 2);
  // A block that cannot be had leaves an empty ring.
  EXPECT_EQ(FIFO_Resize(&a_, ~0ull - 3), -1);
  EXPECT_EQ(a_.capacity, 0u);
  EXPECT_EQ(a_.block, nullptr);
  EXPECT_EQ(a_.total, 0u);
}

TEST_F(Fifo, SectionRoundTrips) {
  struct Case {
    const char* name;
    U64 recordSize, capacity, records;
    U32 keyOffset, keySize;
  } cases[] = {
      {"partly filled", 8, 80, 4, 0, 4},
      {"wrapped", 24, 240, 13, 0, 8},
      {"exactly full", 8, 64, 8, 4, 4},
      {"unused", 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Must come before the struct is overwritten, or the pointer to the old block would be lost.
    FIFO_Resize(&a_, 0);
    a_ = FIFO_BUFFER{};
    a_.recordSize = c.recordSize;
    a_.keyOffset = c.keyOffset;
    a_.keySize = c.keySize;
    FIFO_Resize(&a_, c.capacity);
    // Push takes a remainder by the capacity, so the unused case, with capacity 0, must skip it.
    if (c.records) Push(&a_, c.records, 9);
    ASSERT_TRUE(WriteStream(Path("f"), [&](SYS_FILE_HANDLE h) { EXPECT_EQ(FIFO_Save(&a_, h), 0); }));
    Bytes raw = Decode(Path("f"));
    // A 48-byte header, then only the bytes in use: 48 + 32 for the partly filled case, 48 + 240
    // for the wrapped one.
    EXPECT_EQ(raw.size(), 48 + std::min(a_.total, a_.capacity));
    FIFO_Resize(&b_, 0);
    b_ = FIFO_BUFFER{};
    b_.recordSize = c.recordSize;
    EXPECT_EQ(ReadStream(Path("f"), [&](SYS_FILE_HANDLE h) { return FIFO_Load(&b_, h); }), 0);
    EXPECT_EQ(b_.capacity, a_.capacity);
    EXPECT_EQ(b_.total, a_.total);
    EXPECT_EQ(b_.recordSize, a_.recordSize);
    EXPECT_EQ(b_.keyOffset, a_.keyOffset);
    EXPECT_EQ(b_.keySize, a_.keySize);
    EXPECT_EQ(b_.available, std::min(a_.total, a_.capacity));
    EXPECT_EQ(b_.writePos, a_.capacity ? a_.total % a_.capacity : 0);
    // Once the ring is full, the oldest record lies where the next write goes: 312 % 240 = 72 when
    // wrapped, 64 % 64 = 0 when exactly full. Before that, reading starts at 0.
    EXPECT_EQ(b_.readPos, a_.total >= a_.capacity && a_.capacity ? a_.total % a_.capacity : 0);
    if (a_.capacity) {
      EXPECT_EQ(memcmp(a_.block, b_.block, std::min(a_.total, a_.capacity)), 0);
    }
  }
}

TEST_F(Fifo, DamagedSectionsEmptyTheBuffer) {
  a_.recordSize = 16;
  a_.keySize = 8;
  FIFO_Resize(&a_, 160);
  Push(&a_, 5, 3);
  ASSERT_TRUE(WriteStream(Path("good"), [&](SYS_FILE_HANDLE h) { FIFO_Save(&a_, h); }));
  Bytes good = Decode(Path("good"));
  ASSERT_EQ(good.size(), 48u + 80u);
  struct Case {
    const char* name;
    // Offset in the decoded section where value is written, width bytes wide; width 0 writes
    // nothing. A nonzero cut shortens the section to that length, so 100 keeps the header and 52
    // of the 80 data bytes.
    size_t at;
    U64 value;
    int width;
    size_t cut;
  } cases[] = {
      {"size field", 8, 100, 8, 0},
      {"capacity of 2^60", 16, 1ull << 60, 8, 0},
      {"capacity not whole records", 16, 168 + 4, 8, 0},
      {"capacity below a record", 16, 8, 8, 0},
      {"key past the record", 40, 12, 4, 0},
      {"key size past the record", 44, 17, 4, 0},
      {"record size 0 with a capacity", 32, 0, 8, 0},
      {"data cut short", 0, 0, 0, 100},
      {"header cut short", 0, 0, 0, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bad = good;
    if (c.width == 8) Put<U64>(bad, c.at, c.value);
    if (c.width == 4) Put<U32>(bad, c.at, (U32)c.value);
    if (c.cut) bad.resize(c.cut);
    ASSERT_TRUE(WriteRaw(Path("bad"), bad));
    FIFO_Resize(&b_, 0);
    b_ = FIFO_BUFFER{};
    b_.recordSize = 16;
    // Gives b_ a real block first, so the checks below show that a failed load also drops what the
    // ring held.
    FIFO_Resize(&b_, 64);
    EXPECT_EQ(ReadStream(Path("bad"), [&](SYS_FILE_HANDLE h) { return FIFO_Load(&b_, h); }), -1);
    EXPECT_STREQ(TRACE_GetLastError(), "failed to read FIFO buffer data from file");
    EXPECT_EQ(b_.capacity, 0u);
    EXPECT_EQ(b_.block, nullptr);
    EXPECT_EQ(b_.recordSize, 0u);
    EXPECT_EQ(b_.total, 0u);
  }
  // Another section: -2, nothing changed.
  ASSERT_TRUE(WriteRaw(Path("other"), Bytes(48, 0x11)));
  FIFO_Resize(&b_, 0);
  b_.recordSize = 8;
  FIFO_Resize(&b_, 64);
  EXPECT_EQ(ReadStream(Path("other"), [&](SYS_FILE_HANDLE h) { return FIFO_Load(&b_, h); }), -2);
  EXPECT_EQ(b_.capacity, 64u);
}
