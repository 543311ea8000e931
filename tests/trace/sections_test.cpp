// The snapshot sections of the stores against independent readers: the
// external LZMA decoder and a Python struct reader; round trips of all
// three kinds in one stream; damaged sections under the loaders.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <vector>

#include "trace/execcnt.h"
#include "trace/fifo.h"
#include "trace/itrace.h"
#include "trace/pagestore.h"
#include "trace_testutil.h"

using namespace tracetest;

namespace {

std::vector<U64> g_ranges;   // start, size pairs handed out as code ranges
// Returns the full number of ranges even when capacity is smaller, and writes no more than
// capacity pairs, so a caller can learn the size it needs.
U32 CodeRanges(U32 capacity, U64* pairs) {
  U32 n = (U32)(g_ranges.size() / 2);
  for (U32 i = 0; i < n && i < capacity; i++) {
    pairs[2 * i] = g_ranges[2 * i];
    pairs[2 * i + 1] = g_ranges[2 * i + 1];
  }
  return n;
}

class Sections : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = TempDir();
    ITRACE_Init();
    ITRACE_SetLimit(100000000);
    // The second range lies far from the first, and the third has size 0, so a saved section also
    // holds a record without counters.
    g_ranges = {0x1000, 0x200, 0x20000000, 0x40, 0x3000, 0};
  }
  void TearDown() override {
    ITRACE_Clear();
    FIFO_Resize(&fifo_, 0);
    while (EXECCNT_RegistryCount) EXECCNT_DestroyStore(EXECCNT_Registry[0].store);
    testcommon::Shell("rm -rf '" + dir_ + "'");
  }
  // Leaves two blocks with 5003 instructions. The later block of 3 ends up in front, so the saved
  // block ends are 3 and 5003, the tags read 12 then 11, and the samples of the first call carry
  // an offset of 3.
  void FillTrace() {
    std::vector<U64> a(5000);
    for (U64 i = 0; i < a.size(); i++) a[i] = 0x8000 + 2 * i;
    std::vector<INST_TRACE_SAMPLE> s = {{70000, 0, 0}, {60000, 2500, 0}, {50000, 4999, 0}};
    ITRACE_AddInsts(a.size(), a.data(), s.size(), s.data(), true, false, 11, nullptr);
    ITRACE_AddInsts(3, a.data(), 0, nullptr, true, false, 12, nullptr);
  }
  EXECCNT_STORE FillCounters(U64 width) {
    EXECCNT_STORE st = EXECCNT_CreateStore(width);
    // Stores each address as its own count, so a counter restored to the wrong place shows up.
    // Steps of 6 leave two zero counters between set ones, as there is one counter for every 2
    // bytes.
    for (U64 a = 0x1000; a < 0x1200; a += 6) EXECCNT_Ops.set(st, a, a);
    EXECCNT_Ops.add(st, 0x20000010, 5);
    EXECCNT_Ops.set(st, 0x5000, 77);   // outside every range: not saved
    EXECCNT_SetTotal(st, 4242);
    return st;
  }
  std::string Path(const char* n) { return dir_ + "/" + n; }
  std::string dir_;
  FIFO_BUFFER fifo_{};
};

// Byte offsets of the four list records of a trace section.
std::vector<size_t> ListOffsets(const Bytes& b) {
  std::vector<size_t> at;
  // The lists start after 16 bytes of section tag and size. Each has a 28-byte header with the
  // element count at offset 16 and the element size at 24. For FillTrace this gives 16, then
  // 16+28+2*8 = 60, then 60+28+2*4 = 96, then 96+28+5003*8 = 40148.
  size_t p = 16;
  for (int i = 0; i < 4 && p + 28 <= b.size(); i++) {
    at.push_back(p);
    p += 28 + Get<U64>(b, p + 16) * Get<U32>(b, p + 24);
  }
  return at;
}

}  // namespace

TEST_F(Sections, PythonReaderFindsTheLayout) {
  TRACE_SERVICES sv{nullptr, CodeRanges};
  ServicesGuard guard(&sv);
  FillTrace();
  EXECCNT_STORE st = FillCounters(4);
  fifo_.recordSize = 8;
  fifo_.keySize = 4;
  FIFO_Resize(&fifo_, 64);
  for (U64 i = 0; i < 64; i++) fifo_.block[i] = (U8)i;
  // Of the 64 bytes in the block, 40 count as written, so the expected byte sum is 0+1+...+39 =
  // 780.
  fifo_.total = 40;
  ASSERT_TRUE(WriteStream(Path("all"), [&](SYS_FILE_HANDLE h) {
    EXPECT_EQ(ITRACE_Save(h), 0);
    EXPECT_EQ(EXECCNT_Save(st, h), 0);
    EXPECT_EQ(FIFO_Save(&fifo_, h), 0);
  }));
  std::string out = testcommon::Shell("xz --format=lzma -dc '" + Path("all") + "' | python3 '" +
                                      ZELTA_TRACE_TEST_DIR "/sections.py'");
  U64 sum = 0;
  for (U64 a = 0x1000; a < 0x1200; a += 6) sum += a;
  std::ostringstream want;
  // The last term, 112, is the four list headers of 28 bytes. A list's own size field covers its
  // data plus 12 bytes for the count and element size, hence 2*8+12 = 28 for the first list. In
  // the counter section, 12 is the total and the range count, and each range adds a 16-byte header
  // and 8 bytes per counter, although this store has a width of 4.
  want << "itrace size=" << (2 * 8 + 2 * 4 + 5003 * 8 + 3 * 16 + 112) << "\n"
       << "list tag=ok size=28 count=2 es=8 first=3 last=5003\n"
       << "list tag=ok size=20 count=2 es=4 first=12 last=11\n"
       << "list tag=ok size=40036 count=5003 es=8 first=" << 0x8000 << " last=" << 0x8000 + 2 * 4999 << "\n"
       << "list tag=ok size=60 count=3 es=16 first=70000,0,3 last=50000,4999,3\n"
       << "execcnt size=" << 12 + 16 + 8 * 0x100 + 16 + 8 * 0x20 + 16 << " total=4242 ranges=3\n"
       << "range start=" << 0x1000 << " count=256 sum=" << sum << " nonzero=" << (0x200 + 5) / 6 << "\n"
       << "range start=" << 0x20000000 << " count=32 sum=5 nonzero=1\n"
       << "range start=" << 0x3000 << " count=0 sum=0 nonzero=0\n"
       << "fifo size=72 capacity=64 total=40 record=8 key=0+4 bytesum=" << 39 * 40 / 2 << "\n";
  // Compares the whole text, so the sections must also come out in the order they were written.
  EXPECT_EQ(out, want.str());
}

TEST_F(Sections, AllThreeKindsRoundTripInOneStream) {
  TRACE_SERVICES sv{nullptr, CodeRanges};
  ServicesGuard guard(&sv);
  for (U64 width : {4, 8}) {
    SCOPED_TRACE(width);
    // The stores outlive a pass of the loop. Without emptying them, the second width would add its
    // blocks to those of the first.
    ITRACE_Clear();
    while (EXECCNT_RegistryCount) EXECCNT_DestroyStore(EXECCNT_Registry[0].store);
    FillTrace();
    EXECCNT_STORE st = FillCounters(width);
    fifo_.recordSize = 16;
    FIFO_Resize(&fifo_, 48);
    for (U64 i = 0; i < 48; i++) fifo_.block[i] = (U8)(i * 7);
    // More than the capacity of 48, so the buffer has wrapped twice. After loading, the read
    // position has to be 100 % 48 = 4.
    fifo_.total = 100;
    ASSERT_TRUE(WriteStream(Path("all"), [&](SYS_FILE_HANDLE h) {
      EXPECT_EQ(ITRACE_Save(h), 0);
      EXPECT_EQ(EXECCNT_Save(st, h), 0);
      EXPECT_EQ(FIFO_Save(&fifo_, h), 0);
    }));
    // Taken before the clear below, since these values are the reference for the loaded trace.
    U64 n = ITRACE_InstCount(), tag0 = ITRACE_GetBlockTag(0);
    ITRACE_Clear();
    EXECCNT_STORE back = EXECCNT_CreateStore(width);
    EXECCNT_Ops.set(back, 0x7000, 9);   // kept: the load does not clear
    FIFO_BUFFER f{};
    EXPECT_EQ(ReadStream(Path("all"), [&](SYS_FILE_HANDLE h) {
                // A loader that meets another kind's section returns -2 and leaves the stream
                // where it was. That is why the two refused calls can be followed by the three
                // matching loads in file order.
                EXPECT_EQ(FIFO_Load(&f, h), -2);
                EXPECT_EQ(EXECCNT_Load(back, h), -2);
                EXPECT_EQ(ITRACE_Load(h), 0);
                EXPECT_EQ(EXECCNT_Load(back, h), 0);
                return FIFO_Load(&f, h);
              }),
              0);
    EXPECT_EQ(ITRACE_InstCount(), n);
    EXPECT_EQ(ITRACE_GetBlockTag(0), tag0);
    EXPECT_EQ(EXECCNT_GetTotal(back), 4242u);
    // Steps by 2 to visit each counter of the range, so the zeros between the set ones are
    // compared as well.
    for (U64 a = 0x1000; a < 0x1200; a += 2) EXPECT_EQ(EXECCNT_Ops.get(back, a), EXECCNT_Ops.get(st, a)) << a;
    EXPECT_EQ(EXECCNT_Ops.get(back, 0x20000010), 5u);
    EXPECT_EQ(EXECCNT_Ops.get(back, 0x5000), 0u);
    EXPECT_EQ(EXECCNT_Ops.get(back, 0x7000), 9u);
    EXPECT_EQ(f.total, 100u);
    EXPECT_EQ(f.readPos, 100u % 48);
    EXPECT_EQ(memcmp(f.block, fifo_.block, 48), 0);
    FIFO_Resize(&f, 0);
  }
}

TEST_F(Sections, DamagedTraceSectionsClearTheStore) {
  FillTrace();
  ASSERT_TRUE(WriteStream(Path("good"), [](SYS_FILE_HANDLE h) { ITRACE_Save(h); }));
  Bytes good = Decode(Path("good"));
  // The damage offsets below are all relative to these four positions, so they are only meaningful
  // when each list was found.
  std::vector<size_t> L = ListOffsets(good);
  ASSERT_EQ(L.size(), 4u);
  const char* blocks = "error loading block layout";
  const char* data = "error loading instruction trace data";
  // width selects an 8- or 4-byte overwrite at the given offset, and 0 means none; a nonzero cut
  // shortens the section instead. The text tells how far the load got: damage to the first two
  // lists reports the block layout, damage further on reports the trace data. A total size of 1000
  // still covers both block lists, which end at byte 96, so it is reported as trace data.
  struct Case {
    const char* name;
    size_t at;
    U64 value;
    int width;
    size_t cut;
    const char* text;
  } cases[] = {
      {"total size", 8, 1000, 8, 0, data},   // the instructions no longer fit
      {"list tag", L[0], 1, 8, 0, blocks},
      {"list size field", L[2] + 8, 12, 8, 0, data},
      {"element size", L[1] + 24, 8, 4, 0, blocks},
      {"2^29 instructions", L[2] + 16, 1ull << 29, 8, 0, data},
      {"10^10 instructions", L[2] + 16, 10000000000ull, 8, 0, data},
      {"more than 10^10", L[2] + 16, 10000000001ull, 8, 0, data},
      {"block ends out of order", L[0] + 36, 2, 8, 0, blocks},
      {"block end past the instructions", L[0] + 36, 6000, 8, 0, blocks},
      {"negative block end", L[0] + 28, ~0ull, 8, 0, blocks},
      {"sample past the instructions", L[3] + 28 + 16 + 8, 6000, 4, 0, data},
      {"samples out of order", L[3] + 28 + 16 + 8, 0, 4, 0, data},
      {"timestamps rising", L[3] + 28 + 16, 80000, 8, 0, data},
      {"cut in the instructions", 0, 0, 0, L[2] + 28 + 100, data},
      {"cut in a header", 0, 0, 0, L[1] + 10, blocks},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bad = good;
    if (c.width == 8) Put<U64>(bad, c.at, c.value);
    if (c.width == 4) Put<U32>(bad, c.at, (U32)c.value);
    if (c.cut) bad.resize(c.cut);
    ASSERT_TRUE(WriteRaw(Path("bad"), bad));
    // Fills the store again before each load. The zero counts below then prove that a failed load
    // emptied it, not that it was empty to begin with.
    FillTrace();
    EXPECT_EQ(ReadStream(Path("bad"), [](SYS_FILE_HANDLE h) { return ITRACE_Load(h); }), -1);
    EXPECT_STREQ(TRACE_GetLastError(), c.text);
    EXPECT_EQ(ITRACE_InstCount(), 0u);
    EXPECT_EQ(ITRACE_BlockCount(), 0u);
    EXPECT_EQ(ITRACE_TimestampCount(), 0u);
  }
}

TEST_F(Sections, DamagedCounterSectionsKeepWhatLoadedBefore) {
  TRACE_SERVICES sv{nullptr, CodeRanges};
  ServicesGuard guard(&sv);
  // Two ranges of 0x20 bytes give 16 counters each, so one record can be damaged while the other
  // stays whole.
  g_ranges = {0x1000, 0x20, 0x2000, 0x20};
  EXECCNT_STORE st = EXECCNT_CreateStore(4);
  for (U64 a = 0x1000; a < 0x1020; a += 2) EXECCNT_Ops.set(st, a, 1);
  for (U64 a = 0x2000; a < 0x2020; a += 2) EXECCNT_Ops.set(st, a, 2);
  ASSERT_TRUE(WriteStream(Path("good"), [&](SYS_FILE_HANDLE h) { EXECCNT_Save(st, h); }));
  Bytes good = Decode(Path("good"));
  // The first record follows the 16-byte section header and 12 bytes of total and range count. The
  // second follows the first record's 16-byte header and 16 counters of 8 bytes, at 172; the
  // section ends at 316.
  const size_t r1 = 28, r2 = 28 + 16 + 16 * 8;
  ASSERT_EQ(good.size(), r2 + 16 + 16 * 8);
  // Records are stored as they are read, so damage in the second leaves the first one's counters
  // in place. A record starts with its counter count, followed by the start address 8 bytes on.
  // 2^61 counters of 8 bytes would wrap a 64-bit product to 0, so a size check has to hold without
  // that multiplication.
  struct Case {
    const char* name;
    size_t at;
    U64 value;
    size_t cut;
    bool firstKept;
  } cases[] = {
      {"size field short", 8, 12 + 16 + 128, 0, true},
      {"size field long", 8, 100000, 0, true},
      {"2^29 counters", r2, 1ull << 29, 0, true},
      {"10^10 counters", r2, 10000000000ull, 0, true},
      {"2^61 counters", r2, 1ull << 61, 0, true},
      {"past the 32-bit space", r2 + 8, 0xFFFFFFF0ull, 0, true},
      {"address of 2^32", r2 + 8, 0x100000000ull, 0, true},
      {"range count", 24, 3, 0, true},
      {"first record's count", r1, 1ull << 29, 0, false},
      {"cut", 0, 0, r2 + 40, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bad = good;
    // The width of the overwrite hangs on the case's name: the one starting with 'r', the range
    // count, is a 4-byte field and the others take 8 bytes. Renaming a case can therefore change
    // what it damages.
    if (c.name[0] == 'r') Put<U32>(bad, c.at, (U32)c.value);
    else if (!c.cut) Put<U64>(bad, c.at, c.value);
    if (c.cut) bad.resize(c.cut);
    ASSERT_TRUE(WriteRaw(Path("bad"), bad));
    EXECCNT_STORE into = EXECCNT_CreateStore(4);
    EXPECT_EQ(ReadStream(Path("bad"), [&](SYS_FILE_HANDLE h) { return EXECCNT_Load(into, h); }), -1);
    EXPECT_NE(std::string(TRACE_GetLastError()), "");
    EXPECT_EQ(EXECCNT_Ops.get(into, 0x1000), c.firstKept ? 1u : 0u);
    // No counter may appear near the top of the 32-bit space, not even from the case whose second
    // record starts there and runs past the end.
    EXPECT_EQ(EXECCNT_Ops.get(into, 0xFFFFFFF0ull), 0u);
    EXECCNT_DestroyStore(into);
  }
}

// Flipped and cut bytes anywhere: a result of 0, -1 or -2, never a crash,
// and a store that keeps its invariants.
TEST_F(Sections, RandomDamageNeverBreaksTheStores) {
  TRACE_SERVICES sv{nullptr, CodeRanges};
  ServicesGuard guard(&sv);
  FillTrace();
  EXECCNT_STORE st = FillCounters(4);
  fifo_.recordSize = 8;
  FIFO_Resize(&fifo_, 64);
  fifo_.total = 24;
  ASSERT_TRUE(WriteStream(Path("t"), [&](SYS_FILE_HANDLE h) { ITRACE_Save(h); }));
  ASSERT_TRUE(WriteStream(Path("c"), [&](SYS_FILE_HANDLE h) { EXECCNT_Save(st, h); }));
  ASSERT_TRUE(WriteStream(Path("f"), [&](SYS_FILE_HANDLE h) { FIFO_Save(&fifo_, h); }));
  Bytes goods[3] = {Decode(Path("t")), Decode(Path("c")), Decode(Path("f"))};
  // The fixed seed repeats the same damage on each run, so a failure can be reproduced.
  std::mt19937_64 rng(11);
  // Shared by all counter rounds, so each load also meets whatever earlier damaged sections left
  // behind.
  EXECCNT_STORE into = EXECCNT_CreateStore(4);
  for (int i = 0; i < 300; i++) {
    int kind = i % 3;
    Bytes bad = goods[kind];
    // Header fields are where damage matters most: aim half the flips there.
    for (int f = 0; f < 1 + (int)(rng() % 3); f++) {
      size_t at = rng() % 2 ? rng() % std::min<size_t>(bad.size(), 64) : rng() % bad.size();
      // Flips a single bit, which leaves most fields close to plausible values and gets further
      // into a loader than random bytes would.
      bad[at] ^= (U8)(1u << (rng() % 8));
    }
    // One section in four is cut as well, possibly down to nothing.
    if (rng() % 4 == 0) bad.resize(rng() % bad.size());
    ASSERT_TRUE(WriteRaw(Path("bad"), bad));
    FIFO_BUFFER f{};
    int r = ReadStream(Path("bad"), [&](SYS_FILE_HANDLE h) {
      return kind == 0 ? ITRACE_Load(h) : kind == 1 ? EXECCNT_Load(into, h) : FIFO_Load(&f, h);
    });
    // A result of -100 from ReadStream, for a file that did not open, fails here too.
    EXPECT_TRUE(r == 0 || r == -1 || r == -2) << r;
    if (kind == 0) {
      // Whatever the load returned, block ends must not fall and must stay within the
      // instructions, and each sample must point at an existing instruction. An emptied store
      // passes through the loops untouched.
      U64 prev = 0;
      for (U64 b = 0; b < ITRACE_BlockCount(); b++) {
        EXPECT_LE(ITRACE_GetBlockEnd(b), ITRACE_InstCount());
        EXPECT_GE(ITRACE_GetBlockEnd(b), prev);
        prev = ITRACE_GetBlockEnd(b);
      }
      for (U64 s = 0; s < ITRACE_TimestampCount(); s++)
        EXPECT_LT(ITRACE_SamplePos(ITRACE_GetSample(s)), ITRACE_InstCount());
    }
    if (kind == 2) {
      // Either nothing was allocated, or the block holds a whole number of records.
      EXPECT_TRUE(f.capacity == 0 || (f.block && f.recordSize && f.capacity % f.recordSize == 0));
      EXPECT_LE(f.available, f.capacity);
      FIFO_Resize(&f, 0);
    }
  }
}
