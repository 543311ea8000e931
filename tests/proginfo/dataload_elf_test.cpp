// Data-file loader on small hand-made ELF files: the head of a segment that
// holds the ELF headers is left out, segments with an all-ones address or
// without memory are skipped, and segment bytes outside the file give an
// empty block instead of a read past the end.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstring>

#include "dataload_test_util.h"
#include "proginfo/dataload.h"

using VxFile::CFileWorker;

namespace {

struct Phdr { U32 type; U64 offset, vaddr, paddr, filesz, memsz; };

void Put(QByteArray& f, int at, U64 v, int width) {
  for (int i = 0; i < width; i++) f[at + i] = (char)(v >> (8 * i));
}

// A little-endian ELF64 executable: headers (room for 15 program headers),
// 32 bytes of .text at file offset 1024 (address vaddr0 + 1024), a
// section-name table and the section headers.
QByteArray MakeElf(const QList<Phdr>& phdrs, U64 vaddr0) {
  QByteArray f(1280, 0);
  memcpy(f.data(), "\x7f" "ELF\x02\x01\x01", 7);
  Put(f, 16, 2, 2);        // executable
  Put(f, 18, 0xF3, 2);     // RISC-V
  Put(f, 20, 1, 4);
  Put(f, 32, 64, 8);       // phoff
  Put(f, 40, 1088, 8);     // shoff
  Put(f, 52, 64, 2);
  Put(f, 54, 56, 2);
  Put(f, 56, (U64)phdrs.size(), 2);
  Put(f, 58, 64, 2);
  Put(f, 60, 3, 2);        // null, .text, .shstrtab
  Put(f, 62, 2, 2);
  for (int k = 0; k < phdrs.size(); k++) {
    int p = 64 + 56 * k;
    Put(f, p, phdrs[k].type, 4);
    Put(f, p + 8, phdrs[k].offset, 8);
    Put(f, p + 16, phdrs[k].vaddr, 8);
    Put(f, p + 24, phdrs[k].paddr, 8);
    Put(f, p + 32, phdrs[k].filesz, 8);
    Put(f, p + 40, phdrs[k].memsz, 8);
  }
  for (int i = 0; i < 32; i++) f[1024 + i] = (char)(0xA0 + i);
  memcpy(f.data() + 1056, "\0.text\0.shstrtab\0", 17);
  int s = 1088 + 64;   // .text
  Put(f, s, 1, 4);
  Put(f, s + 4, 1, 4);
  Put(f, s + 8, 6, 8);
  Put(f, s + 16, vaddr0 + 1024, 8);
  Put(f, s + 24, 1024, 8);
  Put(f, s + 32, 32, 8);
  s += 64;            // .shstrtab
  Put(f, s, 7, 4);
  Put(f, s + 4, 3, 4);
  Put(f, s + 24, 1056, 8);
  Put(f, s + 32, 17, 8);
  return f;
}

}  // namespace

TEST(DataLoadElf, SegmentHeadsAndSkippedSegments) {
  DATALOAD_Prepare();
  QTemporaryDir dir;
  const U64 ones = ~0ULL;
  QList<Phdr> phdrs = {
    {1, 0, 0x1000, 0x8000, 1056, 0x500},         // headers, then .text
    {1, 1024, ones, 0x9000, 32, 32},              // indeterminable address
    {1, 1024, 0xA000, ones, 32, 32},
    {1, 0x100000, 0xB000, 0xB000, 16, 16},       // bytes outside the file
    {1, 1024, 0xC000, 0xC000, 0, 0},              // no memory
    {4, 1024, 0xD000, 0xD000, 32, 32},            // not loadable
    {1, 1100, 0xE000, 0xE100, 0, 0x40},           // zero-filled only
  };
  QString path = DATALOAD_WriteFile(dir, "made.elf", MakeElf(phdrs, 0x1000));
  DATALOAD_LogCapture log;
  QMemBlocks blocks = CFileWorker::Instance()->ReadDataFile(path, CFileWorker::NO_BASE_ADDRESS);
  EXPECT_EQ(log.Count("Skipping program segment with indeterminable address range at segment index 1"), 1);
  EXPECT_EQ(log.Count("Skipping program segment with indeterminable address range at segment index 2"), 1);
  struct Expected { U64 address, virt, size, memSize; int bytes; } expected[] = {
    {0x8400, 0x1400, 32, 0x100, 32},
    {0xB000, 0xB000, 0, 16, 0},
    {0xE100, 0xE000, 0, 0x40, 0},
  };
  ASSERT_EQ(blocks.size(), 3) << log.Text();
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(blocks[i].address, expected[i].address) << i;
    EXPECT_EQ(blocks[i].virtAddress, expected[i].virt) << i;
    EXPECT_EQ(blocks[i].size, expected[i].size) << i;
    EXPECT_EQ(blocks[i].memSize, expected[i].memSize) << i;
    EXPECT_EQ(blocks[i].data.size(), expected[i].bytes) << i;
  }
  EXPECT_EQ((U8)blocks[0].data[0], 0xA0);
  EXPECT_EQ((U8)blocks[0].data[31], 0xBF);

  // With a base address the load addresses move, the run addresses stay.
  QMemBlocks moved = CFileWorker::Instance()->ReadDataFile(path, 0x100);
  ASSERT_EQ(moved.size(), 3);
  EXPECT_EQ(moved[0].address, 0x100u);
  EXPECT_EQ(moved[1].address, 0xB000u - 0x8400u + 0x100u);
  EXPECT_EQ(moved[0].virtAddress, 0x1400u);
}

TEST(DataLoadElf, DamagedFilesGiveEmptyLists) {
  DATALOAD_Prepare();
  QTemporaryDir dir;
  QByteArray good = MakeElf({{1, 0, 0x1000, 0x1000, 1056, 1056}}, 0x1000);
  struct Case { const char* name; QByteArray bytes; } cases[] = {
    {"empty.elf", QByteArray()},
    {"magic.elf", QByteArray("\x7f" "ELX") + good.mid(4)},
    {"cut.elf", good.left(100)},
    {"text.elf", QByteArray("not an ELF file at all")},
  };
  for (const Case& c : cases) {
    QString path = DATALOAD_WriteFile(dir, c.name, c.bytes);
    EXPECT_TRUE(CFileWorker::Instance()->ReadDataFile(path, CFileWorker::NO_BASE_ADDRESS).isEmpty()) << c.name;
  }
  // Without an extension the first bytes decide.
  QString noExt = DATALOAD_WriteFile(dir, "program", good);
  EXPECT_EQ(CFileWorker::Instance()->ReadDataFile(noExt, CFileWorker::NO_BASE_ADDRESS).size(), 1);
}
