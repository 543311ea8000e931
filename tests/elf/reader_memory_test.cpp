// What the reader keeps small once a file is open: abbreviation tables
// shared between units whose tables are equal, and the symbol table's
// bytes given back once the symbols are read.

#include "elf_test_util.h"
#include "elf/dwarf/dwarf_internal.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace elftest;

namespace {

// One abbreviation, code 1: a base type with a name string, a byte size of
// the given form and a declaration line given as an implicit constant.
void BaseTypeAbbrev(Bytes* ab, U64 sizeForm, I64 line) {
  ab->uleb(1).uleb(0x24).u8(0)
      .uleb(0x03).uleb(0x08)
      .uleb(0x0b).uleb(sizeForm)
      .uleb(0x3b).uleb(0x21).sleb(line)
      .uleb(0).uleb(0);
}

// A DWARF 5 unit of one entry of code 1 with its table at abbrevOffset.
void AddUnit(Bytes* info, U32 abbrevOffset, U64 sizeForm) {
  size_t at = info->size();
  info->u32(0).u16(5).u8(1).u8(4).u32(abbrevOffset);
  info->uleb(1).str("t");
  if (sizeForm == 0x05) info->u16(0x2211);
  else info->u8(0x11);
  info->set32(at, (U32)(info->size() - at - 4));
}

}  // namespace

// Units whose tables have equal bytes share them; a table that differs by
// one form or by its implicit constant has its own; a table cut off by the
// section's end knows none of the abbreviations it cuts.
TEST(ReaderMemory, AbbreviationTablesSharedOnlyWhenEqual) {
  Bytes ab;
  U32 t0 = (U32)ab.size();
  BaseTypeAbbrev(&ab, 0x0b, 7);
  ab.uleb(0);
  U32 t1 = (U32)ab.size();   // the same bytes again
  BaseTypeAbbrev(&ab, 0x0b, 7);
  ab.uleb(0);
  U32 t2 = (U32)ab.size();   // byte size as data2
  BaseTypeAbbrev(&ab, 0x05, 7);
  ab.uleb(0);
  U32 t3 = (U32)ab.size();   // another constant
  BaseTypeAbbrev(&ab, 0x0b, 9);
  ab.uleb(0);
  U32 t4 = (U32)ab.size();   // the first abbreviation's start, cut off
  ab.uleb(1).uleb(0x24).u8(0).uleb(0x03).uleb(0x08);

  struct Case { U32 table; U64 sizeForm; bool found; U64 byteSize; I64 line; } cases[] = {
      {t0, 0x0b, true, 0x11, 7}, {t1, 0x0b, true, 0x11, 7}, {t2, 0x05, true, 0x2211, 7},
      {t3, 0x0b, true, 0x11, 9}, {t0, 0x0b, true, 0x11, 7}, {t4, 0x0b, false, 0, 0}};
  Bytes info;
  for (const Case& c : cases) AddUnit(&info, c.table, c.sizeForm);
  Synth s;
  s.Add(DSK_INFO, info.b);
  s.Add(DSK_ABBREV, ab.b);
  DwarfDebug* dbg = s.Finish();
  ASSERT_EQ(_dwarf_info_load(dbg, 1, 1), 0);

  std::vector<DwarfAbbrev*> found;
  DwarfCu* cu = dbg->infoHead;
  for (const Case& c : cases) {
    ASSERT_NE(cu, nullptr);
    SCOPED_TRACE(c.table);
    DwarfAbbrev* a = nullptr;
    DwarfDie* die = nullptr;
    if (!c.found) {
      EXPECT_EQ(_dwarf_abbrev_find(cu, 1, &a, nullptr), DWE_NO_ENTRY);
      EXPECT_NE(dwarf_offdie_b(dbg, (I64)cu->firstEntry, 1, &die, nullptr), 0);
      found.push_back(nullptr);
      cu = cu->next;
      continue;
    }
    ASSERT_EQ(_dwarf_abbrev_find(cu, 1, &a, nullptr), 0);
    EXPECT_EQ(_dwarf_abbrev_find(cu, 2, &a, nullptr), DWE_NO_ENTRY);
    ASSERT_EQ(_dwarf_abbrev_find(cu, 1, &a, nullptr), 0);
    found.push_back(a);
    ASSERT_EQ(a->attrCount, 3u);
    EXPECT_EQ(a->head->next->form, c.sizeForm);
    ASSERT_EQ(dwarf_offdie_b(dbg, (I64)cu->firstEntry, 1, &die, nullptr), 0);
    U64 size = 0;
    I64 line = 0;
    EXPECT_EQ(dwarf_attrval_unsigned(die, 0x0b, &size, nullptr), 0);
    EXPECT_EQ(size, c.byteSize);
    EXPECT_EQ(dwarf_attrval_signed(die, 0x3b, &line, nullptr), 0);
    EXPECT_EQ(line, c.line);
    dwarf_release(dbg, die, DW_DLA_DIE);
    cu = cu->next;
  }
  EXPECT_EQ(found[1], found[0]) << "equal bytes at another offset";
  EXPECT_EQ(found[4], found[0]) << "the same offset";
  EXPECT_NE(found[2], found[0]) << "one form differs";
  EXPECT_NE(found[3], found[0]) << "the constant differs";
}

// The tables serve one handle at a time: a unit of the first handle finds
// its own table again after another handle used tables at the same offset.
TEST(ReaderMemory, AbbreviationTablesFollowTheirHandle) {
  Synth a, b;
  DwarfDebug* dbgs[2];
  Synth* synths[2] = {&a, &b};
  for (int k = 0; k < 2; k++) {
    Bytes ab;
    BaseTypeAbbrev(&ab, k ? 0x05 : 0x0b, 7);
    ab.uleb(0);
    Bytes info;
    AddUnit(&info, 0, k ? 0x05 : 0x0b);
    synths[k]->Add(DSK_INFO, info.b);
    synths[k]->Add(DSK_ABBREV, ab.b);
    dbgs[k] = synths[k]->Finish();
    ASSERT_EQ(_dwarf_info_load(dbgs[k], 1, 1), 0);
  }
  for (int k : {0, 1, 0, 1}) {
    DwarfAbbrev* x = nullptr;
    ASSERT_EQ(_dwarf_abbrev_find(dbgs[k]->infoHead, 1, &x, nullptr), 0);
    EXPECT_EQ(x->head->next->form, k ? 0x05u : 0x0bu) << k;
  }
}

namespace {

// An ELF32 program of count absolute symbols "s<i>" at 4 * i, its symbol
// table starting inside a page with the string table right after it, and
// a section of padding that makes the file large. With a segment over the
// symbol table when asked.
std::vector<U8> ManySymbols(U32 count, bool segmentOverTable, U32* symOff, U32* symSize) {
  Bytes strtab, symtab, shstr;
  strtab.u8(0);
  symtab.u32(0).u32(0).u32(0).u8(0).u8(0).u16(0);
  for (U32 i = 1; i <= count; i++) {
    U32 name = (U32)strtab.size();
    strtab.str(("s" + std::to_string(i)).c_str());
    symtab.u32(name).u32(4 * i).u32(4).u8(0x11).u8(0).u16(0xfff1);
  }
  shstr.u8(0);
  U32 nSym = (U32)shstr.size(); shstr.str(".symtab");
  U32 nStr = (U32)shstr.size(); shstr.str(".strtab");
  U32 nShs = (U32)shstr.size(); shstr.str(".shstrtab");
  U32 nPad = (U32)shstr.size(); shstr.str(".pad");
  Bytes f;
  f.raw({0x7f, 'E', 'L', 'F', 1, 1, 1, 0}).u32(0).u32(0);
  f.u16(2).u16(40).u32(1).u32(0).u32(52).u32(0).u32(0).u16(52).u16(32).u16(segmentOverTable ? 1 : 0)
      .u16(40).u16(5).u16(3);
  size_t phAt = f.size();
  if (segmentOverTable) f.b.resize(f.size() + 32);
  f.b.resize(0x1010);
  *symOff = (U32)f.size();
  *symSize = (U32)symtab.size();
  f.b.insert(f.b.end(), symtab.b.begin(), symtab.b.end());
  U32 strOff = (U32)f.size();
  f.b.insert(f.b.end(), strtab.b.begin(), strtab.b.end());
  U32 shsOff = (U32)f.size();
  f.b.insert(f.b.end(), shstr.b.begin(), shstr.b.end());
  U32 padOff = (U32)f.size();
  const U32 padSize = 3u << 20;
  for (U32 i = 0; i < padSize; i++) f.u8(i * 7);
  while (f.size() % 4) f.u8(0);
  U32 shoff = (U32)f.size();
  auto sh = [&](U32 name, U32 type, U32 off, U32 size, U32 link, U32 entsize) {
    f.u32(name).u32(type).u32(0).u32(0).u32(off).u32(size).u32(link).u32(0).u32(4).u32(entsize);
  };
  sh(0, 0, 0, 0, 0, 0);
  sh(nSym, 2, *symOff, *symSize, 2, 16);
  sh(nStr, 3, strOff, (U32)strtab.size(), 0, 0);
  sh(nShs, 3, shsOff, (U32)shstr.size(), 0, 0);
  sh(nPad, 1, padOff, padSize, 0, 0);
  f.set32(32, shoff);
  if (segmentOverTable) {
    Bytes ph;
    ph.u32(1).u32(*symOff).u32(0x10000000).u32(0x10000000).u32(*symSize).u32(*symSize).u32(4).u32(4);
    std::copy(ph.b.begin(), ph.b.end(), f.b.begin() + (long)phAt);
  }
  return f.b;
}

}  // namespace

// Once read, the symbol table's pages go back and its section gives no
// data; the symbols and every other byte of the file stay as they were.
// Under a segment the table's bytes stay readable.
TEST(ReaderMemory, SymbolTableBytesGivenBackOnceRead) {
  const U32 count = 3000;
  for (bool covered : {false, true}) {
    SCOPED_TRACE(covered ? "segment over the table" : "table alone");
    U32 symOff = 0, symSize = 0;
    std::vector<U8> bytes = ManySymbols(count, covered, &symOff, &symSize);
    std::string path = WriteTemp("manysyms", bytes);
    ELF_FILE* f = ELFAPI_Open(path.c_str(), 0);
    ASSERT_NE(f, nullptr);
    ASSERT_NE(f->imageMapped, 0u) << "a large image has a mapping of its own";
    ASSERT_EQ(ELFAPI_GetSymTabEntryCount(f), count + 1);
    for (U32 i = 1; i <= count; i++) {
      const char* n = ELFAPI_GetElfSymName(f, i);
      ASSERT_NE(n, nullptr) << i;
      EXPECT_EQ(std::string(n), "s" + std::to_string(i));
      EXPECT_EQ(ELFAPI_GetSymTabEntry(f, i)->value, 4u * i);
    }
    EXPECT_EQ(ELFAPI_GetSectionFileSize(f, 1), symSize);
    const U8* table = ELFAPI_GetSectionData(f, 1);
    if (covered) {
      ASSERT_NE(table, nullptr);
      EXPECT_EQ(memcmp(table, bytes.data() + symOff, symSize), 0);
      ASSERT_NE(ELFAPI_GetSegmentFileData(f, 0), nullptr);
    } else {
      EXPECT_EQ(table, nullptr);
    }
    for (U32 i = 2; i < 5; i++) {
      const U8* d = ELFAPI_GetSectionData(f, i);
      ASSERT_NE(d, nullptr) << i;
      U64 off = f->sections[i].offset;
      EXPECT_EQ(memcmp(d, bytes.data() + off, (size_t)ELFAPI_GetSectionFileSize(f, i)), 0) << i;
    }
    EXPECT_STREQ(ELFAPI_GetSectionName(f, 4), ".pad");
    ELFAPI_Close(f);
    remove(path.c_str());
  }
}

// The readers' blocks come from the pool's own mappings: many readers at
// once, each holding more blocks than one mapping has, get storage apart
// from each other's, and blocks given back serve the next readers.
TEST(ReaderMemory, PoolBlocksKeptApartAcrossItsMappings) {
  Bytes ab;
  BaseTypeAbbrev(&ab, 0x0b, 7);
  ab.uleb(0);
  Bytes info;
  AddUnit(&info, 0, 0x0b);
  Synth s;
  s.Add(DSK_INFO, info.b);
  s.Add(DSK_ABBREV, ab.b);
  DwarfDebug* dbg = s.Finish();
  ASSERT_EQ(_dwarf_info_load(dbg, 1, 1), 0);
  DwarfBlockPool* pool = _dwarf_block_pool_create();
  ASSERT_NE(pool, nullptr);
  const U64 piece = 12 << 10;   // five to a block
  for (int round = 0; round < 2; round++) {
    std::vector<DwarfUnitReader*> readers;
    std::vector<std::pair<U8*, U8>> pieces;
    for (int k = 0; k < 3; k++) {
      DwarfUnitReader* r = _dwarf_unit_reader_create(dbg->infoHead, pool);
      ASSERT_NE(r, nullptr);
      ASSERT_NE(_dwarf_unit_reader_abbrev(r, 1), nullptr);
      readers.push_back(r);
      for (int i = 0; i < 5 * 20; i++) {
        U8* p = (U8*)_dwarf_unit_reader_alloc(r, piece);
        ASSERT_NE(p, nullptr);
        for (U64 j = 0; j < piece; j++) ASSERT_EQ(p[j], 0) << "pieces come cleared";
        U8 mark = (U8)(pieces.size() * 31 + round + 1);
        memset(p, mark, (size_t)piece);
        pieces.push_back({p, mark});
      }
    }
    for (const std::pair<U8*, U8>& p : pieces)
      for (U64 j = 0; j < piece; j += 1024) ASSERT_EQ(p.first[j], p.second);
    for (DwarfUnitReader* r : readers) _dwarf_unit_reader_free(r);
  }
  _dwarf_block_pool_free(pool);
}

// A large file is read in pieces at once: every byte lands where the file
// has it, at piece edges and in a last piece shorter than the others; the
// program in it reads as it does from its own, small file.
TEST(ReaderMemory, LargeFileReadInPiecesByteForByte) {
  std::vector<U8> bytes = ReadFile(FixturePath("arm_dw5.elf"));
  ASSERT_FALSE(bytes.empty());
  ELF_FILE* small = Open("arm_dw5.elf", false);
  ASSERT_NE(small, nullptr);
  U32 sections = ELFAPI_GetSectionCount(small);
  U32 symbols = ELFAPI_GetSymTabEntryCount(small);
  ELFAPI_Close(small);
  // Past the program, 13 MiB and an odd tail that no piece edge falls on
  // by chance.
  size_t program = bytes.size();
  bytes.resize(program + (13u << 20) + 4093);
  for (size_t i = program; i < bytes.size(); i++) bytes[i] = (U8)((i * 2654435761u) >> 13);
  std::string path = WriteTemp("largeread", bytes);
  ELF_FILE* f = Open(path, false);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->fileSize, bytes.size());
  EXPECT_EQ(memcmp(f->image, bytes.data(), bytes.size()), 0);
  EXPECT_EQ(ELFAPI_GetSectionCount(f), sections);
  EXPECT_EQ(ELFAPI_GetSymTabEntryCount(f), symbols);
  ELFAPI_Close(f);
  remove(path.c_str());
}
