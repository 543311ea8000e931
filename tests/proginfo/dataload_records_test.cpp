// Data-file loader: S-record and HEX record parsing, record files (line
// ends, chunk boundaries, merging, malformed records), raw binary files,
// base addresses and the conversion to and from image segments.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "dataload_test_util.h"
#include "foundation/data/image.h"
#include "foundation/files/vxfile.h"
#include "proginfo/dataload.h"

using VxFile::CFileRecord;
using VxFile::CFileWorker;

namespace {

class DataLoadRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    DATALOAD_Prepare();
    ASSERT_TRUE(dir.isValid());
  }
  QString Write(const QString& name, const QByteArray& bytes) { return DATALOAD_WriteFile(dir, name, bytes); }
  QTemporaryDir dir;
};

const char* kS1 = "S1131000000102030405060708090A0B0C0D0E0F64";   // 0x1000: 00..0F

}  // namespace

TEST_F(DataLoadRecords, ParseMotFileRecord) {
  struct Case {
    const char* text;
    int ok;
    U32 type;
    U64 address;
    const char* data;      // hexadecimal
    const char* warning;   // expected warning, or null for none
  } cases[] = {
    {kS1, 1, 1, 0x1000, "000102030405060708090A0B0C0D0E0F", nullptr},
    {"S206123456AABBF8", 1, 2, 0x123456, "AABB", nullptr},
    {"S3090800100001020304D4", 1, 3, 0x08001000, "01020304", nullptr},
    {"S3090800100001020304d4", 1, 3, 0x08001000, "01020304", nullptr},
    {"S0060000686472BB", 1, 0, 0, "686472", nullptr},
    {"S5030003F9", 1, 5, 3, "", nullptr},
    {"S70508000000F2", 1, 7, 0x08000000, "", nullptr},
    {"S8041234565F", 1, 8, 0x123456, "", nullptr},
    {"S9031000EC", 1, 9, 0x1000, "", nullptr},
    {"S1131000000102030405060708090A0B0C0D0E0F65", 0, 0, 0, "", "ParseMotFileRecord: invalid record"},
    {"S1141000000102030405060708090A0B0C0D0E0F63", 0, 0, 0, "", "ParseMotFileRecord: invalid record"},
    {"S1131000000102030405060708090A0B0C0D0E0F64 ", 0, 0, 0, "", "ParseMotFileRecord: invalid record"},
    {"S1131000000102030405060708090A0B0C0D0E0F", 0, 0, 0, "", "ParseMotFileRecord: invalid record"},
    {"S903100", 0, 0, 0, "", "ParseMotFileRecord: invalid record"},
    {"", 0, 0, 0, "", "ParseMotFileRecord: invalid record"},
    {"X9031000EC", 0, 0, 0, "", "ParseMotFileRecord: invalid record"},
    {"S9031G00EC", 0, 0, 0, "", "ParseMotFileRecord: invalid record"},
    {"S404100001EA", 0, 0, 0, "", "ParseMotFileRecord: unsupported record type"},
    {"S604100001EA", 0, 0, 0, "", "ParseMotFileRecord: unsupported record type"},
    // A count that leaves no room for the address and checksum.
    {"S30408001003DC", 0, 0, 0, "", "ParseMotFileRecord: invalid record"},
  };
  for (const Case& c : cases) {
    DATALOAD_LogCapture log;
    int ok = -1;
    CFileRecord r = CFileWorker::ParseMotFileRecord(c.text, (int)strlen(c.text), ok);
    EXPECT_EQ(ok, c.ok) << c.text;
    EXPECT_EQ(r.type, c.type) << c.text;
    EXPECT_EQ(r.block.address, c.address) << c.text;
    EXPECT_EQ(r.block.virtAddress, c.address) << c.text;
    EXPECT_EQ(r.block.data.toHex().toUpper(), QByteArray(c.data)) << c.text;
    EXPECT_TRUE(r.block.data2.isEmpty());
    if (c.warning) {
      EXPECT_EQ(log.Count(c.warning), 1) << c.text;
    }
    EXPECT_EQ(log.Count("Discarded invalid record in s-record file"), c.ok ? 0 : 1) << c.text;
  }
}

TEST_F(DataLoadRecords, ParseHexFileRecord) {
  struct Case {
    U32 extIn;
    const char* text;
    int ok;
    U32 type;
    U64 address;
    const char* data;
    U32 extOut;
    bool warning;   // "ParseHexFileRecord: ..." expected
  } cases[] = {
    {0, ":10010000000102030405060708090A0B0C0D0E0F77", 1, 0, 0x100, "000102030405060708090A0B0C0D0E0F", 0, false},
    {0x08000000, ":0410000001020304E2", 1, 0, 0x08001000, "01020304", 0x08000000, false},
    {0xFFFFFF00, ":01010000EE10", 1, 0, 0, "EE", 0xFFFFFF00, false},   // wraps modulo 2^32
    {0, ":020000040800F2", 1, 4, 0, "", 0x08000000, false},
    {0x5, ":020000021200EA", 1, 2, 0, "", 0x12000, false},
    {0, ":00000001FF", 1, 1, 0, "", 0, false},
    {0, ":0400000508000041AE", 1, 5, 0, "08000041", 0, false},
    {0, ":0400000300001234B3", 1, 3, 0, "00001234", 0, false},
    // Rule breaks of types 1 to 5 are invalid without a warning line.
    {0, ":0100000100FE", 0, 0, 0, "", 0, false},
    {0x7, ":020010040800E2", 0, 0, 0, "", 0x7, false},
    {0, ":0100000601F8", 0, 0, 0, "", 0, true},
    {0, ":10010000000102030405060708090A0B0C0D0E0F78", 0, 0, 0, "", 0, true},
    {0, ":10010000000102030405060708090A0B0C0D0E0F77 ", 0, 0, 0, "", 0, true},
    {0, ":0000000", 0, 0, 0, "", 0, true},
    {0, "S9031000EC", 0, 0, 0, "", 0, true},
    {0, ":00000011EF", 0, 0, 0, "", 0, true},   // first type digit not 0
    {0, ":0000000XFF", 0, 0, 0, "", 0, true},
  };
  for (const Case& c : cases) {
    DATALOAD_LogCapture log;
    int ok = -1;
    U32 ext = c.extIn;
    CFileRecord r = CFileWorker::ParseHexFileRecord(c.text, (int)strlen(c.text), ext, ok);
    EXPECT_EQ(ok, c.ok) << c.text;
    EXPECT_EQ(r.type, c.type) << c.text;
    EXPECT_EQ(r.block.address, c.address) << c.text;
    EXPECT_EQ(r.block.data.toHex().toUpper(), QByteArray(c.data)) << c.text;
    EXPECT_EQ(ext, c.extOut) << c.text;
    EXPECT_EQ(log.Count("ParseHexFileRecord: "), c.warning ? 1 : 0) << c.text;
    EXPECT_EQ(log.Count("Discarded invalid record in s-record file"), c.ok ? 0 : 1) << c.text;
  }
}

TEST_F(DataLoadRecords, RecordFiles) {
  struct Block { U64 address; int size; };
  struct Case {
    const char* name;
    QByteArray text;
    int badRecord;           // line of the first bad record, -1: every record valid
    std::vector<Block> blocks;
  } cases[] = {
    {"header.srec", "S0060000686472BB\nS9031000EC\n", -1, {}},
    {"ext.hex", ":020000040800F2\n:0410000001020304E2\n:00000001FF\n", -1, {{0x08001000, 4}}},
    {"eof_middle.hex", ":00000001FF\n:0410000001020304E2\n", -1, {{0x1000, 4}}},
    {"touching.srec", QByteArray(kS1) + "\nS1131010000102030405060708090A0B0C0D0E0F54\n", -1, {{0x1000, 32}}},
    {"apart.srec", QByteArray(kS1) + "\nS1131020000102030405060708090A0B0C0D0E0F44\n", -1, {{0x1000, 16}, {0x1020, 16}}},
    {"unsorted.srec", "S1131020000102030405060708090A0B0C0D0E0F44\n" + QByteArray(kS1), -1, {{0x1000, 16}, {0x1020, 16}}},
    {"blanks.srec", "\r\n  \t" + QByteArray(kS1) + "\r\n\r\n\n\x0b\x0c" + "S9031000EC", -1, {{0x1000, 16}}},
    {"cr_only.srec", QByteArray(kS1) + "\rS9031000EC\r", -1, {{0x1000, 16}}},
    {"trailing_blank.srec", "S0060000686472BB\n" + QByteArray(kS1) + " \r\n", 2, {}},
    {"srec_in.hex", QByteArray(kS1) + "\n", 1, {}},
    {"truncated.hex", ":10010000000102030405060708090A0B0C0D", 1, {}},
    // Blank lines count; CR, LF and CR LF each end one line.
    {"bad_after_blanks.hex", "\n\r\n:00000001FF\r\r:0410000001020304E3\n", 5, {}},
    {"bad_third.hex", ":00000001FF\n:0410000001020304E2\n:0410000001020304E3\n", 3, {}},
    {"noext_hex", ":0410000001020304E2\n", -1, {{0x1000, 4}}},
    {"noext_srec", QByteArray(kS1), -1, {{0x1000, 16}}},
    {"empty.hex", "", -1, {}},
    {"binary.srec", QByteArray("\x00\x01\x02\xff\xfe", 5), 1, {}},
  };
  for (const Case& c : cases) {
    DATALOAD_LogCapture log;
    QString path = Write(c.name, c.text);
    QMemBlocks blocks = CFileWorker::Instance()->ReadDataFile(path, CFileWorker::NO_BASE_ADDRESS);
    std::string corrupt = "file contains corrupt data record at line " + std::to_string(c.badRecord) + ".";
    if (c.badRecord >= 0) {
      EXPECT_TRUE(blocks.isEmpty()) << c.name;
      EXPECT_EQ(log.Count("Could not open file " + path.toStdString() + ": " + corrupt), 1) << c.name << log.Text();
      continue;
    }
    EXPECT_EQ(log.Count("Could not open file"), 0) << c.name;
    ASSERT_EQ(blocks.size(), (int)c.blocks.size()) << c.name;
    for (int i = 0; i < blocks.size(); i++) {
      EXPECT_EQ(blocks[i].address, c.blocks[i].address) << c.name;
      EXPECT_EQ(blocks[i].virtAddress, c.blocks[i].address) << c.name;
      EXPECT_EQ(blocks[i].size, (U64)c.blocks[i].size) << c.name;
      EXPECT_EQ(blocks[i].memSize, (U64)c.blocks[i].size) << c.name;
      EXPECT_EQ(blocks[i].data.size(), c.blocks[i].size) << c.name;
    }
  }
}

TEST_F(DataLoadRecords, OverlapsLaterBlockWins) {
  // 0x1008..0x100B overwritten by the record at the higher address order.
  QByteArray text = QByteArray(kS1) + "\nS1071008AABBCCDDD2\n";
  QMemBlocks blocks = CFileWorker::Instance()->ReadDataFile(Write("overlap.srec", text), CFileWorker::NO_BASE_ADDRESS);
  ASSERT_EQ(blocks.size(), 1);
  EXPECT_EQ(blocks[0].data.toHex().toUpper(), QByteArray("0001020304050607AABBCCDD0C0D0E0F"));
}

TEST_F(DataLoadRecords, ChunkBoundariesGiveTheSameBlocks) {
  // Enough records for several 1,000,000-byte chunks; the filler of blank
  // lines shifts where the chunks cut, among them inside a CR LF pair and
  // inside a record.
  QByteArray lf, crlf;
  for (U32 a = 0; a < 0x40000; a += 16) {
    QByteArray rec = QByteArray("S3150") + QByteArray::number(a, 16).toUpper().rightJustified(7, '0');
    QByteArray bytes;
    U32 sum = 0x15 + (a >> 24) + ((a >> 16) & 0xFF) + ((a >> 8) & 0xFF) + (a & 0xFF);
    for (int i = 0; i < 16; i++) {
      U8 v = (U8)(a / 16 + i * 7);
      bytes += QByteArray::number(v, 16).toUpper().rightJustified(2, '0');
      sum += v;
    }
    rec += bytes + QByteArray::number(255 - (sum & 0xFF), 16).toUpper().rightJustified(2, '0');
    lf += rec + "\n";
    crlf += rec + "\r\n";
  }
  QMemBlocks reference = CFileWorker::Instance()->ReadDataFile(Write("ref.srec", lf), CFileWorker::NO_BASE_ADDRESS);
  ASSERT_EQ(reference.size(), 1);
  ASSERT_EQ(reference[0].size, 0x40000u);
  for (int shift : {0, 1, 7, 23, 24, 25, 26}) {
    QByteArray text = QByteArray(shift, '\n') + crlf;
    I32 bad = 99;
    QMemBlocks blocks = CFileWorker::Instance()->ReadRecordFile(Write("shift.srec", text), bad);
    EXPECT_EQ(bad, -1) << shift;
    ASSERT_EQ(blocks.size(), 1) << shift;
    EXPECT_EQ(blocks[0].address, 0u);
    EXPECT_TRUE(blocks[0].data == reference[0].data) << shift;
  }
}

TEST_F(DataLoadRecords, OverlongLineIsInvalidNotAHang) {
  DATALOAD_LogCapture log;
  QByteArray text = QByteArray(kS1) + "\n" + "S1" + QByteArray(2500000, '0') + "\n" + kS1 + "\n";
  I32 bad = -1;
  QMemBlocks blocks = CFileWorker::Instance()->ReadRecordFile(Write("long.srec", text), bad);
  EXPECT_EQ(bad, 2);
  ASSERT_EQ(blocks.size(), 1);
  EXPECT_EQ(blocks[0].size, 16u);
  EXPECT_GE(log.Count("Discarded invalid record"), 3);   // pieces of 1,000,000 bytes
}

TEST_F(DataLoadRecords, FileTypesAndMissingFiles) {
  DATALOAD_LogCapture log;
  EXPECT_TRUE(CFileWorker::Instance()->ReadDataFile(dir.filePath("missing.hex"), 0).isEmpty());
  EXPECT_EQ(log.Text(), "");
  QString txt = Write("notes.txt", "hello");
  EXPECT_TRUE(CFileWorker::Instance()->ReadDataFile(txt, CFileWorker::NO_BASE_ADDRESS).isEmpty());
  EXPECT_EQ(log.Count("ot a supported data file type: " + txt.toStdString()), 1);

  // An empty binary is one block of size 0 at address 0.
  QMemBlocks empty = CFileWorker::Instance()->ReadDataFile(Write("empty.BIN", ""), CFileWorker::NO_BASE_ADDRESS);
  ASSERT_EQ(empty.size(), 1);
  EXPECT_EQ(empty[0].address, 0u);
  EXPECT_EQ(empty[0].size, 0u);
  EXPECT_EQ(empty[0].memSize, 0u);

  // A binary larger than one chunk is one block of all its bytes.
  QByteArray big(2500001, 0);
  for (int i = 0; i < big.size(); i++) big[i] = (char)(i * 13);
  QMemBlocks bin = CFileWorker::Instance()->ReadDataFile(Write("big.bin", big), 0x20000000);
  ASSERT_EQ(bin.size(), 1);
  EXPECT_EQ(bin[0].address, 0x20000000u);
  EXPECT_EQ(bin[0].virtAddress, 0u);
  EXPECT_EQ(bin[0].memSize, (U64)big.size());
  EXPECT_TRUE(bin[0].data == big);
}

TEST_F(DataLoadRecords, BaseAddressMovesLoadAddressesOnly) {
  QByteArray text = "S1040100AA50\nS1040300BB3D\n";
  struct Case { U64 base; U64 first, second; } cases[] = {
    {0x800, 0x800, 0xA00},
    {0x100, 0x100, 0x300},
    {0, 0, 0x200},
    {CFileWorker::NO_BASE_ADDRESS, 0x100, 0x300},
    {0xFFFFFFFFFFFFFF80ULL, 0xFFFFFFFFFFFFFF80ULL, 0x180},   // wraps
  };
  QString path = Write("two.srec", text);
  for (const Case& c : cases) {
    QMemBlocks blocks = CFileWorker::Instance()->ReadDataFile(path, c.base);
    ASSERT_EQ(blocks.size(), 2);
    EXPECT_EQ(blocks[0].address, c.first) << c.base;
    EXPECT_EQ(blocks[1].address, c.second) << c.base;
    EXPECT_EQ(blocks[0].virtAddress, 0x100u);
    EXPECT_EQ(blocks[1].virtAddress, 0x300u);
  }
}

TEST_F(DataLoadRecords, VirtualFilesAreRead) {
  QString name = QStringLiteral("zelta-virtual-%1.hex").arg(quintptr(this));
  VxFile::GetVirtualFileData(name) = ":0410000001020304E2\n";
  QMemBlocks blocks = CFileWorker::Instance()->ReadDataFile(name, CFileWorker::NO_BASE_ADDRESS);
  ASSERT_EQ(blocks.size(), 1);
  EXPECT_EQ(blocks[0].address, 0x1000u);
  // The virtual file stays available after reading.
  EXPECT_TRUE(VxFile::IsVirtualFile(name));
  EXPECT_EQ(CFileWorker::Instance()->ReadDataFile(name, CFileWorker::NO_BASE_ADDRESS).size(), 1);
}

namespace {
QString g_message;
QList<I64> g_values;
I64 g_max = -1;
int g_ends = 0;
}  // namespace

TEST_F(DataLoadRecords, ProgressFollowsTheFile) {
  static const VxFile::FILEWORKER_PROGRESS sink = {
    [](const QString& t) { g_message = t; },
    [](I64 lo, I64 hi, bool) { g_max = lo == 0 ? hi : -2; },
    [](I64 v) { g_values.append(v); },
    [] { g_ends++; },
  };
  g_message.clear();
  g_values.clear();
  g_max = -1;
  g_ends = 0;
  CFileWorker::SetProgressSink(&sink);
  QByteArray text = QByteArray(kS1) + "\r\n" + kS1 + "\r\nS9031000EC";
  I32 bad = 0;
  CFileWorker::Instance()->ReadRecordFile(Write("p.srec", text), bad);
  CFileWorker::SetProgressSink(nullptr);
  EXPECT_EQ(g_message, QStringLiteral("Reading File...."));   // the catalogue adds the "."
  EXPECT_EQ(g_max, text.size());
  EXPECT_EQ(g_ends, 1);
  ASSERT_FALSE(g_values.isEmpty());
  EXPECT_EQ(g_values.first(), 42);   // the end of the first line
  EXPECT_EQ(g_values.last(), text.size());
  for (int i = 1; i < g_values.size(); i++) EXPECT_LE(g_values[i - 1], g_values[i]);
}

TEST_F(DataLoadRecords, SegmentsAndBlocks) {
  CMemBlock a, b, c;
  a.address = 0x100; a.virtAddress = 0x2000; a.size = 4; a.memSize = 8; a.data = "abcd";
  b.address = 0x200; b.virtAddress = 0x200; b.size = 0; b.memSize = 0x100;
  c.address = 0x300; c.virtAddress = 0x300; c.size = 2; c.memSize = 2; c.data = "xy";
  QMemBlocks blocks = {a, b, c};
  IMG_SEGMENT segs[3] = {};
  EXPECT_EQ(CFileWorker::Instance()->MemBlocksToSegments(blocks, 2, segs), -1);
  EXPECT_EQ(segs[0].firstAddress, 0u);   // nothing copied
  EXPECT_EQ(CFileWorker::Instance()->MemBlocksToSegments(blocks, 3, nullptr), -1);
  ASSERT_EQ(CFileWorker::Instance()->MemBlocksToSegments(blocks, 3, segs), 3);
  EXPECT_EQ(segs[0].firstAddress, 0x100u);
  EXPECT_EQ(segs[0].address, 0x2000u);
  EXPECT_EQ(segs[0].firstSize, 4u);
  EXPECT_EQ(segs[0].size, 8u);
  EXPECT_EQ((const char*)segs[0].data, blocks[0].data.constData());
  EXPECT_EQ(segs[1].data, nullptr);

  ASSERT_EQ(IMG_SetSegments(3, segs), 0);
  QMemBlocks back = CFileWorker::Instance()->SegmentsToMemBlocks((I32)IMG_State.segmentCount, IMG_State.segments);
  ASSERT_EQ(back.size(), 3);
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(back[i].address, blocks[i].address);
    EXPECT_EQ(back[i].virtAddress, blocks[i].virtAddress);
    EXPECT_EQ(back[i].size, blocks[i].size);
    EXPECT_EQ(back[i].memSize, blocks[i].memSize);
    EXPECT_EQ(back[i].data, blocks[i].data);
  }
  // The blocks refer to the image's bytes.
  EXPECT_EQ((const U8*)back[0].data.constData(), IMG_State.segments[0].data);
  EXPECT_TRUE(CFileWorker::Instance()->SegmentsToMemBlocks(0, IMG_State.segments).isEmpty());
  EXPECT_TRUE(CFileWorker::Instance()->SegmentsToMemBlocks(3, nullptr).isEmpty());
  IMG_SetSegments(0, nullptr);
}
