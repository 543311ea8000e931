// Tests of the compressed file streams: round trips, the file header, slots
// and directions, tags, error texts, and damaged files.
#include <gtest/gtest.h>

#include <cstring>

#include "compress_corpus.h"
#include "compress_testutil.h"
#include "foundation/compress/lzf.h"

using namespace lztest;

namespace {

// Open streams live in the process-wide LZF_SlotTable, so whatever one test leaves open would
// still hold slots in the next. The fixture closes all of them after each test, also when a fatal
// assertion ended it early, which is why several tests here never close their last handle.
class CompressLzf : public testing::Test {
 protected:
  void SetUp() override { dir_ = TempDir(); }
  void TearDown() override {
    // Streams are closed before their folder is deleted. Results are ignored, since slots with no
    // stream in them are part of the sweep.
    for (int i = 0; i < LZF_MAX_STREAMS; i++) LZF_CloseSlot(i);
    Shell("rm -rf " + dir_);
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  // Writes data in pieces of the given size and closes the stream.
  void WriteStream(const std::string& path, const Bytes& data, size_t piece) {
    // A failed ASSERT leaves this helper only; the calling test carries on.
    SYS_FILE_HANDLE h = LZF_Open(path.c_str(), LZF_OPEN_WRITE);
    ASSERT_NE(h, LZF_NO_HANDLE);
    // The piece size must not be zero, or the loop would not advance. The last piece is whatever
    // remains: 123457 bytes in pieces of 4096 make 30 full writes and one of 577.
    for (size_t at = 0; at < data.size(); at += piece) {
      size_t n = std::min(piece, data.size() - at);
      ASSERT_EQ(LZF_Write(h, data.data() + at, n), 0);
    }
    ASSERT_EQ(LZF_Close(h), 0);
  }

  std::string dir_;
};

std::string ErrorText(int code) {
  // The preset text makes a call that returns 0 without filling the buffer show up as a wrong
  // text.
  char buf[LZF_ERROR_TEXT_SIZE] = "untouched";
  int r = LZF_GetErrorText(code, 0, buf);
  return r == 0 ? std::string(buf) : "(none)";
}

}  // namespace

TEST_F(CompressLzf, RoundTripsInPiecesOfAnySize) {
  // These are 1536000 bytes. The write sizes lie around the 10000-byte staging buffer: exactly one
  // fill, one byte less, two and a half fills, single bytes, and far more than it holds.
  Bytes data = corpus::Mixed(1500 * 1024, 21);
  struct Case {
    size_t writePiece, readPiece;
  } cases[] = {{1 << 20, 1 << 20}, {10000, 7}, {9999, 65536}, {25000, 10001}, {1, 1000000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "write " << c.writePiece << " read " << c.readPiece);
    // One-byte writes cost a call per byte, so that case uses only the first 30000 bytes; its read
    // size of 1000000 then fetches everything in a single call.
    Bytes part(data.begin(), data.begin() + (c.writePiece == 1 ? 30000 : data.size()));
    WriteStream(Path("s"), part, c.writePiece);
    SYS_FILE_HANDLE h = LZF_Open(Path("s").c_str(), LZF_OPEN_READ);
    ASSERT_NE(h, LZF_NO_HANDLE);
    Bytes back(part.size());
    for (size_t at = 0; at < back.size(); at += c.readPiece)
      ASSERT_EQ(LZF_Read(h, back.data() + at, std::min(c.readPiece, back.size() - at)), 0);
    EXPECT_TRUE(back == part);
    uint8_t extra;
    // The last error is cleared first, so that a code left by an earlier call cannot satisfy the
    // check.
    LZF_LastError = 0;
    // All promised bytes are out, so the failure must be -107, the clean end, and not one of the
    // codes for a damaged stream.
    EXPECT_EQ(LZF_Read(h, &extra, 1), -1);
    EXPECT_EQ(LZF_LastError, -107);
    EXPECT_EQ(LZF_Close(h), 0);
  }
}

// The file is the classic container that any LZMA decoder reads.
TEST_F(CompressLzf, WritesTheClassicHeaderThatXzReads) {
  Bytes data = corpus::Firmware(123457, 22);
  WriteStream(Path("f.lzma"), data, 4096);
  Bytes file = ReadFile(Path("f.lzma"));
  ASSERT_GT(file.size(), 18u);
  // Byte 0 holds the properties (lc, lp and pb all 0), bytes 1 to 4 the dictionary size 0x400 =
  // 1024, bytes 5 to 12 the data size 0x1E241 = 123457, both little-endian. Byte 13 is the first
  // byte of the range coder, which is 0 in a valid stream.
  const uint8_t head[] = {0x00, 0x00, 0x04, 0x00, 0x00, 0x41, 0xE2, 0x01, 0x00, 0, 0, 0, 0, 0x00};
  EXPECT_EQ(Bytes(file.begin(), file.begin() + sizeof head), Bytes(head, head + sizeof head));
  WriteFile(Path("f"), data);
  // A pipeline returns the status of its last command, so 0 means that cmp found the decoded data
  // equal to the input.
  EXPECT_EQ(Shell("xz --format=lzma -dc " + Path("f.lzma") + " | cmp -s - " + Path("f")), 0);
}

// Sizes of 4 GiB and more are written in full (faked: the count is raised
// behind the stream's back, so the data is short of what the header says).
TEST_F(CompressLzf, WritesSixtyFourBitSizes) {
  SYS_FILE_HANDLE h = LZF_Open(Path("big").c_str(), LZF_OPEN_WRITE);
  ASSERT_NE(h, LZF_NO_HANDLE);
  Bytes data = corpus::Text(1000, 23);
  ASSERT_EQ(LZF_Write(h, data.data(), data.size()), 0);
  LZF_SLOT* slot = nullptr;
  for (LZF_SLOT& s : LZF_SlotTable)
    if (s.inUse && s.handle == h) slot = &s;
  ASSERT_NE(slot, nullptr);
  // This must happen before the close, which puts the count into the header. Only the upper half
  // changes: the low half stays 1000 = 0x3E8, giving the bytes E8 03 00 00, then 05 00 00 00.
  slot->byteCount += 5ull << 32;
  ASSERT_EQ(LZF_Close(h), 0);
  Bytes file = ReadFile(Path("big"));
  const uint8_t size[] = {0xE8, 0x03, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00};
  EXPECT_EQ(Bytes(file.begin() + 5, file.begin() + 13), Bytes(size, size + 8));
  // Reading finds the stream short of its size instead of ending early.
  h = LZF_Open(Path("big").c_str(), LZF_OPEN_READ);
  Bytes back(1000);
  ASSERT_EQ(LZF_Read(h, back.data(), back.size()), 0);
  EXPECT_TRUE(back == data);
  uint8_t more;
  // The header still promises 5 * 2^32 more bytes, so running out here is an invalid bitstream
  // (-102) and not the regular end (-107).
  EXPECT_EQ(LZF_Read(h, &more, 1), -1);
  EXPECT_EQ(LZF_LastError, -102);
}

TEST_F(CompressLzf, StagesWritesInTenThousandBytePieces) {
  SYS_FILE_HANDLE h = LZF_Open(Path("s").c_str(), LZF_OPEN_WRITE);
  ASSERT_NE(h, LZF_NO_HANDLE);
  Bytes data = corpus::Random(25000, 24);
  ASSERT_EQ(LZF_Write(h, data.data(), data.size()), 0);
  const LZF_SLOT* slot = nullptr;
  for (const LZF_SLOT& s : LZF_SlotTable)
    if (s.inUse && s.handle == h) slot = &s;
  ASSERT_NE(slot, nullptr);
  // Two full pieces of 10000 have gone to the encoder and 5000 bytes wait for the next write or
  // the close. The byte count covers everything accepted, staged bytes included.
  EXPECT_EQ(slot->stagingLen, 5000u);
  EXPECT_EQ(slot->byteCount, 25000u);
  EXPECT_EQ(LZF_Close(h), 0);
}

TEST_F(CompressLzf, SlotsAndDirections) {
  WriteStream(Path("r"), corpus::Text(100, 25), 100);
  SYS_FILE_HANDLE r = LZF_Open(Path("r").c_str(), LZF_OPEN_READ);
  ASSERT_NE(r, LZF_NO_HANDLE);
  uint8_t b[10];
  ASSERT_EQ(LZF_Read(r, b, 10), 0);
  // The same path in the same direction: the same stream, where it was.
  EXPECT_EQ(LZF_Open(Path("r").c_str(), LZF_OPEN_READ), r);
  uint8_t next[10];
  ASSERT_EQ(LZF_Read(r, next, 10), 0);
  Bytes text = corpus::Text(100, 25);
  // A newly opened stream would have delivered bytes 0 to 9 again; bytes 10 to 19 prove that the
  // position was kept.
  EXPECT_EQ(Bytes(next, next + 10), Bytes(text.begin() + 10, text.begin() + 20));
  // The other direction is refused, never handed the reading stream.
  LZF_LastError = 0;
  EXPECT_EQ(LZF_Open(Path("r").c_str(), LZF_OPEN_WRITE), LZF_NO_HANDLE);
  EXPECT_EQ(LZF_LastError, -104);
  LZF_LastError = 0;
  EXPECT_EQ(LZF_Write(r, b, 1), -1);
  EXPECT_EQ(LZF_LastError, -101);
  SYS_FILE_HANDLE w = LZF_Open(Path("w").c_str(), LZF_OPEN_WRITE);
  ASSERT_NE(w, LZF_NO_HANDLE);
  LZF_LastError = 0;
  EXPECT_EQ(LZF_Read(w, b, 1), -1);
  EXPECT_EQ(LZF_LastError, -101);
  EXPECT_EQ(LZF_ExpectTag(w, 1), -1);
  // An unknown handle fails without touching the last error.
  LZF_LastError = 7;
  // Library error codes are negative, so a surviving 7 shows that none of these calls stored one.
  EXPECT_EQ(LZF_Read(w + 1000, b, 1), -1);
  EXPECT_EQ(LZF_Write(r + 1000, b, 1), -1);
  EXPECT_EQ(LZF_Close(r + 1000), -1);
  // Valid slots run from 0 to LZF_MAX_STREAMS - 1; these two calls probe just outside either
  // bound.
  EXPECT_EQ(LZF_CloseSlot(-1), -1);
  EXPECT_EQ(LZF_CloseSlot(LZF_MAX_STREAMS), -1);
  EXPECT_EQ(LZF_LastError, 7);
  // Paths that cannot be opened set the open error.
  struct Case {
    const char* name;
    std::string path;
    U32 flags;
  } cases[] = {
      {"empty path", "", LZF_OPEN_READ},
      {"missing file", Path("missing"), LZF_OPEN_READ},
      {"folder", dir_, LZF_OPEN_READ},
      {"neither direction", Path("x"), 0x30},
      {"both directions", Path("x"), 0x33},
      {"path too long", "/tmp/" + std::string(2100, 'a'), LZF_OPEN_WRITE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LZF_LastError = 0;
    // Only r and w are open at this point, so a refusal cannot come from a full table, which would
    // report -105.
    EXPECT_EQ(LZF_Open(c.path.c_str(), c.flags), LZF_NO_HANDLE);
    EXPECT_EQ(LZF_LastError, -104);
  }
  EXPECT_EQ(LZF_Close(w), 0);
  EXPECT_EQ(LZF_Close(r), 0);
}

TEST_F(CompressLzf, EleventhStreamIsRefused) {
  std::vector<SYS_FILE_HANDLE> open;
  for (int i = 0; i < LZF_MAX_STREAMS; i++) {
    std::string p = Path("s" + std::to_string(i));
    // Writing needs a slot too. Each file is closed before it is reopened for reading, so even the
    // last round finds one free. The seed differs per file, which lets the contents tell the
    // streams apart.
    WriteStream(p, corpus::Text(50, (uint64_t)i + 1), 50);
    SYS_FILE_HANDLE h = LZF_Open(p.c_str(), LZF_OPEN_READ);
    ASSERT_NE(h, LZF_NO_HANDLE);
    open.push_back(h);
  }
  LZF_LastError = 0;
  EXPECT_EQ(LZF_Open(Path("s10").c_str(), LZF_OPEN_WRITE), LZF_NO_HANDLE);
  EXPECT_EQ(LZF_LastError, -105);
  EXPECT_EQ(ErrorText(LZF_LastError), "maximum amount of files already open");
  // Streams still open keep working; a closed slot is free again.
  uint8_t b[50];
  EXPECT_EQ(LZF_Read(open[9], b, 50), 0);
  // Stream 9 was written with seed 9 + 1 = 10.
  EXPECT_TRUE(Bytes(b, b + 50) == corpus::Text(50, 10));
  EXPECT_EQ(LZF_Close(open[3]), 0);
  SYS_FILE_HANDLE h = LZF_Open(Path("s10").c_str(), LZF_OPEN_WRITE);
  EXPECT_NE(h, LZF_NO_HANDLE);
}

TEST_F(CompressLzf, TagsAndReadingPastTheEnd) {
  SYS_FILE_HANDLE h = LZF_Open(Path("t").c_str(), LZF_OPEN_WRITE);
  const U64 tag = 0x1122334455667788ull;
  const uint8_t tail[5] = {1, 2, 3, 4, 5};
  ASSERT_EQ(LZF_Write(h, &tag, 8), 0);
  ASSERT_EQ(LZF_Write(h, &tag, 8), 0);
  ASSERT_EQ(LZF_Write(h, tail, 5), 0);
  ASSERT_EQ(LZF_Close(h), 0);

  h = LZF_Open(Path("t").c_str(), LZF_OPEN_READ);
  EXPECT_EQ(LZF_ExpectTag(h, tag), 0);
  // A mismatch returns -2 and leaves the position alone, so the read below still gets the whole
  // second tag.
  EXPECT_EQ(LZF_ExpectTag(h, tag + 1), -2);   // nothing consumed
  U64 again = 0;
  ASSERT_EQ(LZF_Read(h, &again, 8), 0);
  EXPECT_EQ(again, tag);
  LZF_LastError = 0;
  // The low five bytes of this value equal the tail 1, 2, 3, 4, 5. A partial match must still
  // count as a read past the end, and the tail must stay for the next read.
  EXPECT_EQ(LZF_ExpectTag(h, 0x0504030201ull), -1);   // only five bytes left
  EXPECT_EQ(LZF_LastError, -107);
  uint8_t buf[8] = {};
  LZF_LastError = 0;
  EXPECT_EQ(LZF_Read(h, buf, 8), -1);
  EXPECT_EQ(LZF_LastError, -107);
  EXPECT_EQ(Bytes(buf, buf + 5), Bytes(tail, tail + 5)) << "what remains is handed over first";
  EXPECT_EQ(LZF_Read(h, buf, 0), 0);
}

// A tag that straddles the end of the decoded block is still seen whole.
TEST_F(CompressLzf, TagAcrossDecodedBlocks) {
  // Three bytes of the tag fit into the first decoded block and the other five land in the next.
  Bytes data = corpus::Random(LZF_OUTPUT_SIZE - 3, 26);
  const U64 tag = 0xfa347236356debaaull;
  SYS_FILE_HANDLE h = LZF_Open(Path("t").c_str(), LZF_OPEN_WRITE);
  ASSERT_EQ(LZF_Write(h, data.data(), data.size()), 0);
  ASSERT_EQ(LZF_Write(h, &tag, 8), 0);
  ASSERT_EQ(LZF_Close(h), 0);
  h = LZF_Open(Path("t").c_str(), LZF_OPEN_READ);
  Bytes back(data.size());
  ASSERT_EQ(LZF_Read(h, back.data(), back.size()), 0);
  EXPECT_EQ(LZF_ExpectTag(h, tag), 0);
}

// Long zero runs decode to far more than one output block per file block.
TEST_F(CompressLzf, HighlyCompressibleStreams) {
  Bytes zeros(5 * LZF_OUTPUT_SIZE + 17, 0);
  // The single nonzero byte opens the fourth output block, so a block lost or delivered twice
  // would shift it and fail the comparison.
  zeros[3 * LZF_OUTPUT_SIZE] = 0x42;
  WriteStream(Path("z"), zeros, 1 << 20);
  EXPECT_LT(ReadFile(Path("z")).size(), 5000u);
  SYS_FILE_HANDLE h = LZF_Open(Path("z").c_str(), LZF_OPEN_READ);
  // Filled with ones, so that bytes the read never stored differ from the expected zeros.
  Bytes back(zeros.size(), 1);
  ASSERT_EQ(LZF_Read(h, back.data(), back.size()), 0);
  EXPECT_TRUE(back == zeros);
}

TEST_F(CompressLzf, EmptyStreamHoldsTheHeaderAlone) {
  SYS_FILE_HANDLE h = LZF_Open(Path("e").c_str(), LZF_OPEN_WRITE);
  ASSERT_NE(h, LZF_NO_HANDLE);
  EXPECT_EQ(LZF_Write(h, nullptr, 0), 0);
  ASSERT_EQ(LZF_Close(h), 0);
  EXPECT_EQ(ReadFile(Path("e")), Bytes({0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  h = LZF_Open(Path("e").c_str(), LZF_OPEN_READ);
  uint8_t b;
  // No range coder bytes follow the header, so even a size of 0 gives an invalid bitstream here
  // and not the end of the file.
  EXPECT_EQ(LZF_Read(h, &b, 1), -1);
  EXPECT_EQ(LZF_LastError, -102);
}

TEST(CompressLzfText, ErrorTexts) {
  struct Case {
    int code;
    const char* text;
  } cases[] = {
      {-101, "compressor API usage violation"},
      {-102, "invalid bitstream"},
      {-103, "invalid compressor parameter(s)"},
      {-104, "could not open file"},
      {-105, "maximum amount of files already open"},
      {-106, "could not read from file"},
      {-107, "read past end of file"},
      {-108, "could not write to file"},
      {-109, "could not seek to file position"},
      {-110, "could not write file header"},
      {-111, "could not setup encoder"},
      {-112, "could not decode file data"},
      {-113, "could not encode input data"},
      {-114, "(none)"},
      {-115, "could not flush encoder state"},
      {-116, "could not flush to file system"},
      {-117, "(none)"},
      {-100, "(none)"},
      {0, "(none)"},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorText(c.code), c.text) << c.code;
  // A null buffer is allowed and just asks whether the code has a text.
  EXPECT_EQ(LZF_GetErrorText(-104, 0, nullptr), 0);
}

// Damaged files: every read ends in one of the stream errors, never in a
// crash, a hang or more bytes than the header promised.
TEST_F(CompressLzf, DamagedFilesFailCleanly) {
  Bytes data = corpus::Mixed(40000, 27);
  WriteStream(Path("good"), data, 40000);
  Bytes good = ReadFile(Path("good"));
  ASSERT_GT(good.size(), 200u);
  // With at and value a case overwrites one byte of the header or stream. The size 40000 is
  // 0x9C40: storing 0x00 at byte 5 makes it 0x9C00 = 39936, and 0x10 at byte 7 makes it 0x109C40 =
  // 1088576.
  struct Case {
    const char* name;
    size_t at;
    int value;   // byte value to store, -1 to cut the file to `at` bytes, -2 to append
    bool mustFail;
  } cases[] = {
      {"empty file", 0, -1, true},
      {"cut in the header", 7, -1, true},
      {"header only", 13, -1, true},
      {"cut in the range coder start", 16, -1, true},
      {"cut after 18 bytes", 18, -1, true},
      {"cut in the middle", good.size() / 2, -1, true},
      {"cut one byte short", good.size() - 1, -1, true},
      {"trailing byte", 0, -2, true},
      {"properties 225", 0, 225, true},
      {"dictionary 16 MiB", 4, 0x01, true},
      {"size smaller", 5, 0x00, true},
      {"size larger", 7, 0x10, true},
      {"first range byte", 13, 0x80, true},
      {"early stream byte", 20, 0x5A, false},
      {"middle stream byte", good.size() / 3, 0xFF, false},
      {"late stream byte", good.size() - 3, 0x00, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bad = good;
    // When the byte already holds the wanted value, it is stored XORed with 0x55 (0x00 becomes
    // 0x55), so that every overwrite really changes the file.
    if (c.value == -1) bad.resize(c.at);
    else if (c.value == -2) bad.push_back(0);
    else bad[c.at] = (uint8_t)(bad[c.at] == c.value ? c.value ^ 0x55 : c.value);
    WriteFile(Path("bad"), bad);
    SYS_FILE_HANDLE h = LZF_Open(Path("bad").c_str(), LZF_OPEN_READ);
    // Opening succeeds even for an empty file; the header is judged by the first read.
    ASSERT_NE(h, LZF_NO_HANDLE);
    Bytes back(data.size());
    LZF_LastError = 0;
    int r = LZF_Read(h, back.data(), back.size());
    if (r == 0) {
      uint8_t more;   // the stream must end where the header says
      r = LZF_Read(h, &more, 1);
      EXPECT_EQ(r, -1);
      // The format has no checksum, so a changed stream byte may decode to other data and still
      // end regularly. Only the cases marked mustFail rule out -107 after a full read.
      if (c.mustFail) {
        EXPECT_NE(LZF_LastError, -107) << "damage went unnoticed";
      }
    }
    EXPECT_EQ(r, -1);
    const int known[] = {-102, -103, -107, -112};
    EXPECT_NE(std::find(std::begin(known), std::end(known), LZF_LastError), std::end(known))
        << "error " << LZF_LastError;
    // The next case reuses the path, and an open stream would be handed back by LZF_Open in its
    // old state.
    EXPECT_EQ(LZF_Close(h), 0);
  }
}

// Single flipped bits all over a small file, as a sweep: nothing crashes or
// hangs, and no stream ever hands out more than its header size.
TEST_F(CompressLzf, BitFlipSweep) {
  Bytes data = corpus::Firmware(3000, 28);
  WriteStream(Path("good"), data, 3000);
  Bytes good = ReadFile(Path("good"));
  for (size_t at = 0; at < good.size(); at += 3) {
    Bytes bad = good;
    // Steps of 3 bytes with bit at % 8 go through all eight bit positions every 24 bytes. At byte
    // 6 bit 6 flips, turning the size 3000 (0x0BB8) into 19384 (0x4BB8).
    bad[at] ^= (uint8_t)(1u << (at % 8));
    WriteFile(Path("bad"), bad);
    SYS_FILE_HANDLE h = LZF_Open(Path("bad").c_str(), LZF_OPEN_READ);
    ASSERT_NE(h, LZF_NO_HANDLE);
    Bytes back(data.size());
    int r = LZF_Read(h, back.data(), back.size());
    // The decoded bytes are not compared, since a flipped bit may yield other data without an
    // error. What counts is that nothing follows the 3000 bytes.
    if (r == 0) {
      uint8_t more;
      EXPECT_EQ(LZF_Read(h, &more, 1), -1) << "byte " << at;
    }
    LZF_Close(h);
  }
}
