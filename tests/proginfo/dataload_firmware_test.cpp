// Data-file loader on the firmware fixtures: ELF segments checked against
// an independent reading of the program and section headers, and the HEX,
// S-record and raw binary copies that objcopy made checked against them.
#include <gtest/gtest.h>

#include <QFile>
#include <QMutexLocker>
#include <QTemporaryDir>
#include <QTextStream>

#include "dataload_test_util.h"
#include "elf/parser/elf_api.h"
#include "proginfo/dataload.h"
#include "proginfo/proginfo.h"

using VxFile::CFileWorker;

namespace {

// Holds the program header fields of both ELF classes; 32-bit values are widened to U64, so the
// tests need no separate path for each class.
struct Segment {
  U32 type;
  U64 offset, vaddr, paddr, filesz, memsz;
};
// Only what is needed to find where the first loaded section of a segment starts.
struct Section {
  U64 flags, addr, size;
};

// Collects the value from its most significant byte down: the index runs forward for big-endian
// data and backward otherwise. The little-endian bytes 34 12 are read as 12, then 34, and give
// 0x1234. The range at to at + width must lie inside f.
U64 Field(const QByteArray& f, U64 at, int width, bool msb) {
  U64 v = 0;
  for (int i = 0; i < width; i++) {
    // The cast to U8 matters: a signed char of 0x80 or more would be sign-extended and set all the
    // upper bits of v.
    U8 b = (U8)f[(int)(at + (msb ? i : width - 1 - i))];
    v = v << 8 | b;
  }
  return v;
}

// Program and section headers read straight from the file bytes.
void ReadHeaders(const QByteArray& f, QList<Segment>& segs, QList<Section>& secs) {
  // Byte 4 of the ELF identification gives the class (2 is 64-bit) and byte 5 the byte order (2 is
  // big-endian). Every later offset and width depends on these two, so they are read first.
  bool is64 = f[4] == 2, msb = f[5] == 2;
  int w = is64 ? 8 : 4;
  U64 phoff = Field(f, is64 ? 32 : 28, w, msb), shoff = Field(f, is64 ? 40 : 32, w, msb);
  U64 phent = Field(f, is64 ? 54 : 42, 2, msb), phnum = Field(f, is64 ? 56 : 44, 2, msb);
  U64 shent = Field(f, is64 ? 58 : 46, 2, msb), shnum = Field(f, is64 ? 60 : 48, 2, msb);
  for (U64 k = 0; k < phnum; k++) {
    // Steps by the entry size stored in the file, not by a fixed 32 or 56 bytes.
    U64 p = phoff + k * phent;
    Segment s;
    s.type = (U32)Field(f, p, 4, msb);
    if (is64) {
      // The 64-bit entry keeps its flags at offset 4, directly after the type, so the file offset
      // starts at 8. The 32-bit entry has them near its end and starts the file offset at 4.
      s.offset = Field(f, p + 8, 8, msb); s.vaddr = Field(f, p + 16, 8, msb);
      s.paddr = Field(f, p + 24, 8, msb); s.filesz = Field(f, p + 32, 8, msb);
      s.memsz = Field(f, p + 40, 8, msb);
    } else {
      s.offset = Field(f, p + 4, 4, msb); s.vaddr = Field(f, p + 8, 4, msb);
      s.paddr = Field(f, p + 12, 4, msb); s.filesz = Field(f, p + 16, 4, msb);
      s.memsz = Field(f, p + 20, 4, msb);
    }
    segs.append(s);
  }
  for (U64 k = 0; k < shnum; k++) {
    U64 p = shoff + k * shent;
    // Flags, address and size; the file offset between the last two is skipped. With w = 4 they
    // lie at 8, 12 and 20, with w = 8 at 8, 16 and 32.
    secs.append({Field(f, p + 8, w, msb), Field(f, p + 8 + w, w, msb), Field(f, p + 8 + 3 * w, w, msb)});
  }
}

// Takes the first word of each non-blank line as a fixture name. A list that can't be opened gives
// an empty result, which SetUp turns into a skip.
QStringList Fixtures() {
  QStringList names;
  QFile list(QStringLiteral(ZELTA_FIRMWARE_DIR "/fixtures.txt"));
  if (!list.open(QIODevice::ReadOnly)) return names;
  QTextStream in(&list);
  while (!in.atEnd()) {
    // Trimming comes first because a leading blank would make the first space-separated field
    // empty.
    QString line = in.readLine().trimmed();
    if (!line.isEmpty()) names.append(line.section(QLatin1Char(' '), 0, 0));
  }
  return names;
}

QString FixturePath(const QString& name, const char* ext) {
  return QStringLiteral(ZELTA_FIRMWARE_DIR "/") + name + QLatin1String(ext);
}

class DataLoadFirmware : public ::testing::Test {
 protected:
  void SetUp() override {
    DATALOAD_Prepare();
    fixtures = Fixtures();
    // A skip in SetUp keeps the test body from running, so the tests may call fixtures.first()
    // without checking for an empty list.
    if (fixtures.isEmpty()) GTEST_SKIP() << "no firmware fixtures built";
  }
  QStringList fixtures;
};

}  // namespace

TEST_F(DataLoadFirmware, ElfSegmentsMatchTheProgramHeaders) {
  for (const QString& name : fixtures) {
    QString path = FixturePath(name, ".elf");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    QByteArray bytes = file.readAll();
    QList<Segment> segs;
    QList<Section> secs;
    ReadHeaders(bytes, segs, secs);
    QMemBlocks expected;
    for (const Segment& s : segs) {
      if (s.type != 1) continue;
      // Looks for the lowest non-empty section with the allocate flag (2) that lies wholly in the
      // file-backed part of the segment. What comes before it is the head to leave out: a segment
      // at 0x1000 whose first section is at 0x1400 loses 0x400 bytes. If no section qualifies, the
      // all-ones start value remains and the head is 0.
      U64 lowest = ~0ULL;
      for (const Section& c : secs)
        if ((c.flags & 2) && c.size && c.addr >= s.vaddr && c.addr + c.size <= s.vaddr + s.filesz && c.addr < lowest)
          lowest = c.addr;
      U64 head = lowest == ~0ULL ? 0 : lowest - s.vaddr;
      CMemBlock b;
      // Both addresses move up by the head and both sizes shrink by it, so the end of the segment
      // stays where it was.
      b.address = s.paddr + head;
      b.virtAddress = s.vaddr + head;
      b.size = s.filesz - head;
      b.memSize = s.memsz - head;
      b.data = bytes.mid((int)(s.offset + head), (int)b.size);
      if (b.memSize) expected.append(b);
    }
    QMemBlocks blocks = CFileWorker::Instance()->ReadDataFile(path, CFileWorker::NO_BASE_ADDRESS);
    ASSERT_EQ(blocks.size(), expected.size()) << name.toStdString();
    for (int i = 0; i < blocks.size(); i++) {
      EXPECT_EQ(blocks[i].address, expected[i].address) << name.toStdString() << " " << i;
      EXPECT_EQ(blocks[i].virtAddress, expected[i].virtAddress) << name.toStdString() << " " << i;
      EXPECT_EQ(blocks[i].size, expected[i].size) << name.toStdString() << " " << i;
      EXPECT_EQ(blocks[i].memSize, expected[i].memSize) << name.toStdString() << " " << i;
      EXPECT_TRUE(blocks[i].data == expected[i].data) << name.toStdString() << " " << i;
      EXPECT_TRUE(blocks[i].data2.isEmpty());
    }
  }
}

TEST_F(DataLoadFirmware, HexAndSrecCopiesHoldTheElfBytes) {
  for (const QString& name : fixtures) {
    // Comparing address by address makes the result independent of how each format divides its
    // data into blocks.
    QMap<U64, U8> elf = DATALOAD_ByteMap(
        CFileWorker::Instance()->ReadDataFile(FixturePath(name, ".elf"), CFileWorker::NO_BASE_ADDRESS));
    ASSERT_FALSE(elf.isEmpty()) << name.toStdString();
    for (const char* ext : {".hex", ".srec"}) {
      DATALOAD_LogCapture log;
      QMemBlocks blocks = CFileWorker::Instance()->ReadDataFile(FixturePath(name, ext), CFileWorker::NO_BASE_ADDRESS);
      EXPECT_EQ(log.Count("Discarded invalid record"), 0) << name.toStdString() << ext;
      // Equality fails as well: after a block at 0x100 with size 0x10, a block at 0x110 should
      // have been merged into it.
      for (int i = 1; i < blocks.size(); i++)   // merged, ascending, apart
        EXPECT_GT(blocks[i].address, blocks[i - 1].address + blocks[i - 1].size) << name.toStdString() << ext;
      QMap<U64, U8> rec = DATALOAD_ByteMap(blocks);
      int mismatches = 0, onlyElf = 0;
      for (auto it = rec.constBegin(); it != rec.constEnd(); ++it)
        if (!elf.contains(it.key()) || elf.value(it.key()) != it.value()) mismatches++;
      // Bytes between sections that objcopy leaves out are padding.
      for (auto it = elf.constBegin(); it != elf.constEnd(); ++it)
        if (!rec.contains(it.key()) && it.value() != 0) onlyElf++;
      EXPECT_EQ(mismatches, 0) << name.toStdString() << ext;
      EXPECT_EQ(onlyElf, 0) << name.toStdString() << ext;
      // The counts above tolerate missing zero bytes, so this limits how much a copy may lack.
      EXPECT_GE(rec.size(), elf.size() / 2) << name.toStdString() << ext;
    }
  }
}

TEST_F(DataLoadFirmware, BinaryCopyLoadsAtTheLowestLoadAddress) {
  for (const QString& name : fixtures) {
    QMap<U64, U8> elf = DATALOAD_ByteMap(
        CFileWorker::Instance()->ReadDataFile(FixturePath(name, ".elf"), CFileWorker::NO_BASE_ADDRESS));
    ASSERT_FALSE(elf.isEmpty());
    // QMap keeps its keys sorted, so the first key is the lowest load address. A raw binary
    // carries no address, hence it is passed as the base.
    U64 low = elf.firstKey();
    QMemBlocks bin = CFileWorker::Instance()->ReadDataFile(FixturePath(name, ".bin"), low);
    ASSERT_EQ(bin.size(), 1) << name.toStdString();
    EXPECT_EQ(bin[0].address, low);
    EXPECT_EQ(bin[0].virtAddress, 0u);
    int mismatches = 0;
    // Gaps between segments have no entry in the map and are expected to be zero in the binary.
    for (int i = 0; i < bin[0].data.size(); i++)
      if ((U8)bin[0].data[i] != elf.value(low + (U64)i, 0)) mismatches++;
    EXPECT_EQ(mismatches, 0) << name.toStdString();
  }
}

TEST_F(DataLoadFirmware, OpenProgramFileIsReadWithoutASecondOpen) {
  QString path = FixturePath(fixtures.first(), ".elf");
  QMemBlocks reference = CFileWorker::Instance()->ReadDataFile(path, CFileWorker::NO_BASE_ADDRESS);
  ASSERT_FALSE(reference.isEmpty());

  // Both reader slots taken: a second open of the program file would fail.
  ELF_Close();   // whatever an earlier test left open
  ELF_FILE* program = ELFAPI_Open(path.toUtf8().constData(), 0);
  ELF_FILE* other = ELFAPI_Open(FixturePath(fixtures.last(), ".elf").toUtf8().constData(), 0);
  ASSERT_TRUE(program && other);
  ELF_FILE* savedFile;
  QString savedPath;
  {
    // The handle and its path change together under the mutex, so that they always describe the
    // same file. The block ends, and releases the lock, before the loader is called.
    QMutexLocker<CRecursiveMutex> lock(&ProgramInfoMutex);
    savedFile = CurElfFile;
    savedPath = ProgramFilePath;
    CurElfFile = program;
    ProgramFilePath = path;
  }
  // Sets a known current file, so the checks after each load show whether the loader left it in
  // place.
  ELFAPI_SetCurrentFile(program);
  QMemBlocks blocks = CFileWorker::Instance()->ReadDataFile(path, CFileWorker::NO_BASE_ADDRESS);
  EXPECT_EQ(ELFAPI_GetCurrentFile(), program);
  EXPECT_TRUE(ELFAPI_IsFileValid(program));   // not closed by the loader
  ASSERT_EQ(blocks.size(), reference.size());
  for (int i = 0; i < blocks.size(); i++) EXPECT_TRUE(blocks[i].data == reference[i].data);
  // Another ELF file cannot be opened now; the result is empty, not a crash.
  EXPECT_TRUE(CFileWorker::Instance()->ReadDataFile(FixturePath(fixtures[1], ".elf"), 0).isEmpty());
  // Must also hold after the failed open.
  EXPECT_EQ(ELFAPI_GetCurrentFile(), program);
  {
    // The old values go back before program is closed; otherwise CurElfFile would refer to a
    // closed file.
    QMutexLocker<CRecursiveMutex> lock(&ProgramInfoMutex);
    CurElfFile = savedFile;
    ProgramFilePath = savedPath;
  }
  ELFAPI_Close(other);
  ELFAPI_Close(program);

  // With a file open, reading another one leaves the reader's current file.
  ELF_FILE* current = ELFAPI_Open(path.toUtf8().constData(), 0);
  ASSERT_TRUE(current);
  // Only one slot is taken here, so the loader can open the second file itself, unlike above.
  EXPECT_FALSE(CFileWorker::Instance()->ReadDataFile(FixturePath(fixtures[1], ".elf"), 0).isEmpty());
  EXPECT_EQ(ELFAPI_GetCurrentFile(), current);
  ELFAPI_Close(current);
}

TEST_F(DataLoadFirmware, DamagedRecordFilesNeverLoadWrongBytes) {
  // One changed character either leaves the file valid (the case of a hex
  // letter) and the blocks as they were, or makes it invalid as a whole.
  QTemporaryDir dir;
  for (const char* ext : {".hex", ".srec"}) {
    QString source = FixturePath(fixtures.first(), ext);
    QFile in(source);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QByteArray original = in.readAll();
    QMap<U64, U8> reference = DATALOAD_ByteMap(CFileWorker::Instance()->ReadDataFile(source, CFileWorker::NO_BASE_ADDRESS));
    // The fixed seed gives the same damage in every run, so a reported round can be repeated. The
    // shift drops the low bits, which repeat after few steps in such a generator.
    U32 seed = 12345;
    auto next = [&seed] { seed = seed * 1103515245u + 12345u; return seed >> 8; };
    const char replacements[] = "0F9a:S\r\n x";
    int invalid = 0;
    for (int round = 0; round < 60; round++) {
      QByteArray damaged = original;
      int at = (int)(next() % (U32)damaged.size());
      // The - 1 keeps the terminating zero of the string out of the choice.
      damaged[at] = replacements[next() % (sizeof replacements - 1)];
      // Rounds 9, 19 and so on to 59 cut the file at the changed position, which removes the new
      // character too; these six rounds test truncation alone.
      if (round % 10 == 9) damaged.truncate(at);   // cut anywhere
      QString path = DATALOAD_WriteFile(dir, QStringLiteral("damaged") + QLatin1String(ext), damaged);
      DATALOAD_LogCapture log;
      QMemBlocks blocks = CFileWorker::Instance()->ReadDataFile(path, CFileWorker::NO_BASE_ADDRESS);
      if (blocks.isEmpty()) {
        invalid++;
        continue;
      }
      QMap<U64, U8> got = DATALOAD_ByteMap(blocks);
      // An address missing from the reference yields 0x5A rather than the default 0, so a stray
      // zero byte at a wrong address is still noticed.
      for (auto it = got.constBegin(); it != got.constEnd(); ++it)
        ASSERT_EQ(reference.value(it.key(), 0x5A), it.value()) << ext << " round " << round;
    }
    // At least 31 of the 60 rounds must be rejected. The rest leaves room for harmless changes,
    // such as a 0 replaced by a 0.
    EXPECT_GT(invalid, 30) << ext;
  }
}
