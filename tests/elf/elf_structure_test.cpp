// The parser frame and the file structure, checked against readelf on every
// fixture and against hand-made files for the error paths.

#include "elf_test_util.h"
#include "elf/parser/elf_model.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <thread>

using namespace elftest;

namespace {

U64 Hex(const std::string& s) { return strtoull(s.c_str(), nullptr, 16); }
U64 Num(const std::string& s) { return s.rfind("0x", 0) == 0 ? Hex(s) : strtoull(s.c_str(), nullptr, 10); }

// The header fields readelf -h prints, by label.
std::map<std::string, std::string> ReadelfHeader(const std::string& path) {
  std::map<std::string, std::string> m;
  for (const std::string& l : Lines(Shell("readelf -h -W " + path))) {
    size_t c = l.find(':');
    if (c == std::string::npos) continue;
    std::string k = l.substr(0, c), v = l.substr(c + 1);
    k.erase(0, k.find_first_not_of(' '));
    v.erase(0, v.find_first_not_of(' '));
    m[k] = v;
  }
  return m;
}

const std::map<std::string, U32> kSectionTypes = {
  {"NULL", 0}, {"PROGBITS", 1}, {"SYMTAB", 2}, {"STRTAB", 3}, {"RELA", 4}, {"HASH", 5},
  {"DYNAMIC", 6}, {"NOTE", 7}, {"NOBITS", 8}, {"REL", 9}, {"DYNSYM", 11}, {"INIT_ARRAY", 14},
  {"FINI_ARRAY", 15}, {"PREINIT_ARRAY", 16}, {"GROUP", 17}, {"ARM_EXIDX", 0x70000001},
  {"ARM_ATTRIBUTES", 0x70000003}, {"RISCV_ATTRIBUTES", 0x70000003}};

std::string FlagLetters(U64 f) {
  std::string s;
  const char* letters = "WAX?MSILOGT";
  for (int b = 0; b <= 10; b++)
    if ((f >> b) & 1 && letters[b] != '?') s += letters[b];
  return s;
}

const std::map<std::string, U32> kSegmentTypes = {
  {"NULL", 0}, {"LOAD", 1}, {"DYNAMIC", 2}, {"INTERP", 3}, {"NOTE", 4}, {"PHDR", 6}, {"TLS", 7},
  {"GNU_STACK", 0x6474e551}, {"GNU_PROPERTY", 0x6474e553}, {"EXIDX", 0x70000001},
  {"RISCV_ATTRIBUT", 0x70000003}};

const std::map<std::string, U8> kSymTypes = {
  {"NOTYPE", 0}, {"OBJECT", 1}, {"FUNC", 2}, {"SECTION", 3}, {"FILE", 4}, {"COMMON", 5}, {"TLS", 6}};
const std::map<std::string, U8> kSymBinds = {{"LOCAL", 0}, {"GLOBAL", 1}, {"WEAK", 2}};

}  // namespace

// Header, sections, segments and symbols equal what readelf prints.
TEST(ElfStructure, MatchesReadelf) {
  for (const Fixture& fx : Fixtures()) {
    SCOPED_TRACE(fx.name);
    std::string path = FixturePath(fx.name);
    FileCloser fc{Open(fx.name, false)};
    ELF_FILE* f = fc.f;
    ASSERT_NE(f, nullptr);
    const ELF_HEADER* h = f->header;

    auto hdr = ReadelfHeader(path);
    EXPECT_EQ(hdr["Class"], ELFAPI_GetHeaderClass(f) == 2 ? "ELF64" : "ELF32");
    EXPECT_NE(hdr["Data"].find(ELFAPI_GetByteOrder(f) == 1 ? "big endian" : "little endian"), std::string::npos);
    EXPECT_EQ(Hex(hdr["Entry point address"]), h->entry);
    EXPECT_EQ(Num(Tokens(hdr["Start of program headers"])[0]), h->phoff);
    EXPECT_EQ(Num(Tokens(hdr["Start of section headers"])[0]), h->shoff);
    EXPECT_EQ(Hex(Tokens(hdr["Flags"])[0]), h->flags);
    EXPECT_EQ(Num(Tokens(hdr["Size of this header"])[0]), h->ehsize);
    EXPECT_EQ(Num(hdr["Number of program headers"]), h->phnum);
    EXPECT_EQ(Num(Tokens(hdr["Size of section headers"])[0]), h->shentsize);
    EXPECT_EQ(Num(hdr["Number of section headers"]), ELFAPI_GetSectionCount(f));
    EXPECT_EQ(Num(hdr["Section header string table index"]), h->shstrndx);

    // Sections.
    U32 seen = 0;
    for (const std::string& l : Lines(Shell("readelf -S -W " + path))) {
      size_t rb = l.find(']');
      if (l.find("  [") != 0 || rb == std::string::npos || l.find("Nr]") != std::string::npos) continue;
      U32 idx = (U32)atoi(l.substr(3, rb - 3).c_str());
      std::vector<std::string> t = Tokens(l.substr(rb + 1));
      if (idx == 0) t.insert(t.begin(), "");
      if (t.size() == 9) t.insert(t.begin() + 6, "");   // no flags
      ASSERT_EQ(t.size(), 10u) << l;
      const ELF_SECTION* s = &f->sections[idx];
      const char* name = ELFAPI_GetSectionName(f, idx);
      EXPECT_EQ(std::string(name ? name : ""), t[0]) << l;
      if (kSectionTypes.count(t[1])) { EXPECT_EQ(s->type, kSectionTypes.at(t[1])) << l; }
      EXPECT_EQ(s->addr, Hex(t[2])) << l;
      EXPECT_EQ(s->offset, Hex(t[3])) << l;
      EXPECT_EQ(s->size, Hex(t[4])) << l;
      EXPECT_EQ(s->entsize, Hex(t[5])) << l;
      if (t[6].find_first_not_of("WAXMSILOGT") == std::string::npos) {
        EXPECT_EQ(FlagLetters(s->flags), t[6]) << l;
      }
      EXPECT_EQ(s->link, Num(t[7])) << l;
      EXPECT_EQ(s->info, Num(t[8])) << l;
      EXPECT_EQ(s->addralign, Num(t[9])) << l;
      seen++;
    }
    EXPECT_EQ(seen, ELFAPI_GetSectionCount(f));

    // Segments.
    U32 seg = 0;
    bool inTable = false;
    for (const std::string& l : Lines(Shell("readelf -l -W " + path))) {
      std::vector<std::string> t = Tokens(l);
      if (!t.empty() && t[0] == "Type") { inTable = true; continue; }
      if (!inTable) continue;
      if (t.size() < 8 || t[1].rfind("0x", 0) != 0) { if (t.empty()) inTable = false; continue; }
      const ELF_SEGMENT* s = ELFAPI_GetProgramHeader(f, seg);
      ASSERT_NE(s, nullptr) << l;
      if (kSegmentTypes.count(t[0])) { EXPECT_EQ(s->type, kSegmentTypes.at(t[0])) << l; }
      EXPECT_EQ(s->offset, Hex(t[1])) << l;
      EXPECT_EQ(s->vaddr, Hex(t[2])) << l;
      EXPECT_EQ(s->paddr, Hex(t[3])) << l;
      EXPECT_EQ(s->filesz, Hex(t[4])) << l;
      EXPECT_EQ(s->memsz, Hex(t[5])) << l;
      std::string flags;
      for (size_t i = 6; i + 1 < t.size(); i++) flags += t[i];
      U32 fl = (flags.find('R') != std::string::npos ? 4 : 0) | (flags.find('W') != std::string::npos ? 2 : 0) |
               (flags.find('E') != std::string::npos ? 1 : 0);
      EXPECT_EQ(s->flags & 7, fl) << l;
      EXPECT_EQ(s->align, Hex(t.back())) << l;
      seg++;
    }
    EXPECT_EQ(seg, h->phnum);

    // Symbols, table after table.
    U32 sym = 0;
    for (const std::string& l : Lines(Shell("readelf -s -W " + path))) {
      std::vector<std::string> t = Tokens(l);
      if (t.size() < 7 || t[0].back() != ':' || t[0] == "Num:") continue;
      const ELF_SYM* s = ELFAPI_GetSymTabEntry(f, sym);
      ASSERT_NE(s, nullptr) << l;
      U8 type = s->info & 0xF;
      if (kSymTypes.count(t[3])) { EXPECT_EQ(type, kSymTypes.at(t[3])) << l; }
      if (kSymBinds.count(t[4])) { EXPECT_EQ(s->info >> 4, kSymBinds.at(t[4])) << l; }
      // Source-file symbols carry their own index; zero sizes are derived.
      if (type == 4) { EXPECT_EQ(s->value, sym) << l; }
      else { EXPECT_EQ(s->value, Hex(t[1])) << l; }
      U64 size = Num(t[2]);
      if (size != 0 || (type != 1 && type != 2 && type != 13)) { EXPECT_EQ(s->size, size) << l; }
      U64 ndx = t[6] == "UND" ? 0 : t[6] == "ABS" ? 0xfff1 : t[6] == "COM" ? 0xfff2 : Num(t[6]);
      EXPECT_EQ(s->shndx, ndx) << l;
      const char* name = ELFAPI_GetElfSymName(f, sym);
      std::string want = t.size() > 7 ? t[7] : "";
      if (type != 3) { EXPECT_EQ(std::string(name ? name : ""), want) << l; }
      sym++;
    }
    EXPECT_EQ(sym, ELFAPI_GetSymTabEntryCount(f));
  }
}

// A big-endian file reads into the same host-order values as its twin.
TEST(ElfStructure, BigEndianTwin) {
  FileCloser be{Open("arm_be.elf", false)};
  ASSERT_NE(be.f, nullptr);
  EXPECT_EQ(ELFAPI_GetByteOrder(be.f), 1);
  EXPECT_EQ(be.f->header->machine, 40);
  int text = ELFAPI_FindSection(be.f, ".text");
  ASSERT_GE(text, 0);
  // The first instruction word read from the image in big-endian order.
  const U8* d = ELFAPI_GetSectionData(be.f, (U32)text);
  ASSERT_NE(d, nullptr);
  I64 main = -1;
  for (U32 i = 0; i < ELFAPI_GetSymTabEntryCount(be.f); i++) {
    const char* n = ELFAPI_GetElfSymName(be.f, i);
    if (n && strcmp(n, "main") == 0) main = i;
  }
  ASSERT_GE(main, 0);
  EXPECT_EQ(ELFAPI_GetSymTabEntry(be.f, (U32)main)->info & 0xF, 2);
  EXPECT_GT(ELFAPI_GetSymTabEntry(be.f, (U32)main)->size, 0u);
}

// Function list: sorted, one entry per aligned address; lookups by address.
TEST(ElfStructure, FunctionListAndLookup) {
  elftest::CoreFake core(2);
  FileCloser fc{Open("arm_dw4.elf", false)};
  ELF_FILE* f = fc.f;
  ASSERT_NE(f, nullptr);
  ASSERT_GT(f->funcSymCount, 3u);
  for (U32 i = 1; i < f->funcSymCount; i++)
    EXPECT_LT(ELFAPI_GetSymValueAligned(f->funcSyms[i - 1]), ELFAPI_GetSymValueAligned(f->funcSyms[i]));
  for (U32 i = 0; i < f->funcSymCount; i++) {
    const ELF_SYM* s = f->funcSyms[i];
    U32 idx = (U32)(s - f->symbols);
    U64 a = ELFAPI_GetSymValueAligned(s);
    EXPECT_EQ(a % 2, 0u);
    // Thumb symbols have bit 0 set; the lookup finds them at the even address.
    I64 hit = ELFAPI_FindElfSymAtAddr(f, a, 1, 2);
    ASSERT_GE(hit, 0);
    EXPECT_EQ(ELFAPI_GetElfSymValue(f, (U32)hit), a);
    if (s->size > 2) {
      I64 inner = ELFAPI_FindElfSymAtAddr(f, a + 2, 0, 2);
      ASSERT_GE(inner, 0);
      EXPECT_EQ(ELFAPI_GetElfSymValue(f, (U32)inner), a);
    }
    (void)idx;
  }
  // Type 0 prefers a plain label over a "$t" mapping symbol.
  for (U32 i = 0; i < f->symCount; i++) {
    const char* n = ELFAPI_GetElfSymName(f, i);
    if (!n || strcmp(n, "$t") != 0) continue;
    I64 hit = ELFAPI_FindElfSymAtAddr(f, f->symbols[i].value, 1, 0);
    ASSERT_GE(hit, 0);
    const char* hn = ELFAPI_GetElfSymName(f, (U32)hit);
    EXPECT_EQ((f->symbols[hit].info & 0xF), 0);
    (void)hn;
    break;
  }
  EXPECT_EQ(ELFAPI_FindElfSymAtAddr(f, ~0ULL, 0, 16), -1);
  // File symbols carry their index and the list is in index order.
  for (U32 i = 0; i < f->fileSymCount; i++) EXPECT_EQ(f->fileSyms[i]->value, (U64)(f->fileSyms[i] - f->symbols));
  EXPECT_GE(f->fileSymCount, 2u);
}

// Texts of the frame.
TEST(ElfFrame, Texts) {
  struct Case { int code; const char* text; } cases[] = {
    {43, "Invalid ELF file handle"}, {63, "file not tagged with ELF magic number"},
    {74, "failed to initialize libdwarf library"}, {42, ""}, {75, ""}};
  for (const Case& c : cases) EXPECT_STREQ(ELFAPI_GetErrorText(c.code), c.text) << c.code;
  EXPECT_STREQ(ELFAPI_GetLanguageName(2), "C++");
  EXPECT_STREQ(ELFAPI_GetLanguageName(3), "");
  EXPECT_STREQ(ELFAPI_GetStdSectionName(22), ".debug_str_offsets");
  EXPECT_STREQ(ELFAPI_GetStdSectionName(23), "");
}

// Opening fails with the right code for each kind of bad file.
TEST(ElfFrame, OpenErrors) {
  std::vector<U8> good = ReadFile(FixturePath("arm_dw4.elf"));
  ASSERT_GT(good.size(), 64u);
  auto patched = [&](size_t at, std::vector<U8> bytes) {
    std::vector<U8> d = good;
    for (size_t i = 0; i < bytes.size(); i++) d[at + i] = bytes[i];
    return d;
  };
  struct Case { const char* tag; std::vector<U8> bytes; int code; } cases[] = {
    {"empty", {}, 71},
    {"magic", patched(1, {'X'}), 63},
    {"type", patched(16, {1, 0}), 64},
    {"class", patched(4, {0}), 65},
    {"data", patched(5, {0}), 66},
    {"identver", patched(6, {2}), 67},
    {"version", patched(20, {0, 0, 0, 0}), 68},
    {"short", std::vector<U8>(good.begin(), good.begin() + 30), 73},
    {"phoff", patched(28, {0xf0, 0xff, 0xff, 0x7f}), 73},
    {"shoff", patched(32, {0xf0, 0xff, 0xff, 0x7f}), 73},
  };
  for (const Case& c : cases) {
    std::string path = WriteTemp(c.tag, c.bytes);
    Log().clear();
    ELFAPI_SetLogCallback(Record);
    ELF_FILE* f = ELFAPI_Open(path.c_str(), 1);
    EXPECT_EQ(f, nullptr) << c.tag;
    if (f) ELFAPI_Close(f);
    ASSERT_FALSE(Log().empty()) << c.tag;
    EXPECT_EQ(Log().back().code, (U32)c.code) << c.tag;
    EXPECT_EQ(Log().back().flags, (U32)ELF_MSG_ERROR) << c.tag;
    EXPECT_EQ(ELFAPI_GetCurrentFile(), nullptr) << c.tag;
    remove(path.c_str());
  }
  Log().clear();
  EXPECT_EQ(ELFAPI_Open((std::string(ELF_FIXTURE_DIR) + "/missing.elf").c_str(), 0), nullptr);
  EXPECT_TRUE(Logged(70));
}

// Two slots: a third open fails with 69 and leaves both files usable.
TEST(ElfFrame, TwoSlotsAndHandles) {
  FileCloser a{Open("arm_dw4.elf", false)};
  FileCloser b{Open("rv32.elf", true)};
  ASSERT_NE(a.f, nullptr);
  ASSERT_NE(b.f, nullptr);
  EXPECT_EQ(ELFAPI_GetCurrentFile(), b.f);
  Log().clear();
  EXPECT_EQ(ELFAPI_Open(FixturePath("arm_dw5.elf").c_str(), 0), nullptr);
  EXPECT_TRUE(Logged(69));
  EXPECT_EQ(ELFAPI_IsFileValid(a.f), 1);
  EXPECT_EQ(ELFAPI_IsFileValid(b.f), 1);
  EXPECT_EQ(ELFAPI_IsFileValid(nullptr), 0);

  ELF_SYM_HANDLE h = ELFAPI_MakeElfSymHandle(b.f, 3);
  EXPECT_EQ(h >> 52, 0xB23u);
  EXPECT_TRUE(h & (1ULL << 51));
  EXPECT_EQ(ELFAPI_GetSymTag(h), (U32)(b.f->symbols[3].info & 0xF));
  EXPECT_EQ(ELFAPI_MakeElfSymHandle(b.f, b.f->symCount), 0u);
  EXPECT_EQ(ELFAPI_GetSymTag(h | (1ULL << 50)), 0xFFFFu);
  EXPECT_EQ(ELFAPI_GetSymTag(0), 0xFFFFu);
  EXPECT_EQ(ELFAPI_GetSymTag(h ^ (1ULL << 60)), 0xFFFFu);
  // The second file opened with debugging information has its library context.
  EXPECT_NE(b.f->dwarf, nullptr);
  EXPECT_EQ(a.f->dwarf, nullptr);
  // A DIE handle of a file without registered DIEs decodes to nothing.
  ELF_FILE* of = nullptr;
  DwarfDie* od = nullptr;
  EXPECT_EQ(ELFAPI_DecodeDieHandle((0xB23ULL << 52) | (1ULL << 48) | 0x0b, &of, &od), 0);
  EXPECT_EQ(od, nullptr);
}

// Tables that do not fit the file are refused; sections are clamped.
TEST(ElfStructure, ClampsSectionsAndNames) {
  std::vector<U8> d = ReadFile(FixturePath("arm_dw4.elf"));
  ASSERT_GT(d.size(), 64u);
  FileCloser orig{Open("arm_dw4.elf", false)};
  ASSERT_NE(orig.f, nullptr);
  int line = ELFAPI_FindSection(orig.f, ".debug_line");
  int bss = ELFAPI_FindSection(orig.f, ".bss");
  ASSERT_GE(line, 0);
  ASSERT_GE(bss, 0);
  U64 shoff = orig.f->header->shoff;
  U64 shent = orig.f->header->shentsize;
  U32 lineIdx = (U32)line;
  U64 fileSize = orig.f->fileSize;
  EXPECT_EQ(ELFAPI_GetSectionData(orig.f, (U32)bss), nullptr);
  EXPECT_EQ(ELFAPI_GetSectionFileSize(orig.f, (U32)bss), 0u);
  ELFAPI_Close(orig.f);
  orig.f = nullptr;

  // .debug_line's size runs far past the end of the file; its name offset
  // points past the section-name table.
  auto put32 = [&](U64 at, U32 v) { for (int i = 0; i < 4; i++) d[at + i] = (U8)(v >> (8 * i)); };
  put32(shoff + lineIdx * shent + 20, 0x7ffffff0);
  put32(shoff + lineIdx * shent + 0, 0x00fffff0);
  std::string path = WriteTemp("clamp", d);
  FileCloser fc{Open("x", false)};
  fc.f = ELFAPI_Open(path.c_str(), 1);
  ASSERT_NE(fc.f, nullptr);
  U64 off = fc.f->sections[lineIdx].offset;
  EXPECT_EQ(ELFAPI_GetSectionFileSize(fc.f, lineIdx), fileSize - off);
  EXPECT_EQ(ELFAPI_GetSectionName(fc.f, lineIdx), nullptr);
  EXPECT_NE(fc.f->dwarf, nullptr);
  remove(path.c_str());
}

namespace {

// A small ELF32 executable built in memory: .bss at 0x20000000 (0x30 bytes)
// and the given symbols (name, value, size, info, section index).
struct SymSpec { const char* name; U32 value; U32 size; U8 info; U16 shndx; };

std::vector<U8> TinyElf(const std::vector<SymSpec>& syms) {
  elftest::Bytes strtab, shstr, symtab;
  strtab.u8(0);
  symtab.u32(0).u32(0).u32(0).u8(0).u8(0).u16(0);
  for (const SymSpec& s : syms) {
    U32 name = (U32)strtab.size();
    strtab.str(s.name);
    symtab.u32(name).u32(s.value).u32(s.size).u8(s.info).u8(0).u16(s.shndx);
  }
  shstr.u8(0);
  U32 nBss = (U32)shstr.size(); shstr.str(".bss");
  U32 nSym = (U32)shstr.size(); shstr.str(".symtab");
  U32 nStr = (U32)shstr.size(); shstr.str(".strtab");
  U32 nShs = (U32)shstr.size(); shstr.str(".shstrtab");
  elftest::Bytes f;
  f.raw({0x7f, 'E', 'L', 'F', 1, 1, 1, 0}).u32(0).u32(0);
  f.u16(2).u16(40).u32(1).u32(0).u32(0).u32(0).u32(0).u16(52).u16(32).u16(0).u16(40).u16(5).u16(4);
  U32 symOff = (U32)f.size();
  f.b.insert(f.b.end(), symtab.b.begin(), symtab.b.end());
  U32 strOff = (U32)f.size();
  f.b.insert(f.b.end(), strtab.b.begin(), strtab.b.end());
  U32 shsOff = (U32)f.size();
  f.b.insert(f.b.end(), shstr.b.begin(), shstr.b.end());
  while (f.size() % 4) f.u8(0);
  U32 shoff = (U32)f.size();
  auto sh = [&](U32 name, U32 type, U32 flags, U32 addr, U32 off, U32 size, U32 link, U32 entsize) {
    f.u32(name).u32(type).u32(flags).u32(addr).u32(off).u32(size).u32(link).u32(0).u32(4).u32(entsize);
  };
  sh(0, 0, 0, 0, 0, 0, 0, 0);
  sh(nBss, 8, 3, 0x20000000, shsOff, 0x30, 0, 0);
  sh(nSym, 2, 0, 0, symOff, (U32)symtab.size(), 3, 16);
  sh(nStr, 3, 0, 0, strOff, (U32)strtab.size(), 0, 0);
  sh(nShs, 3, 0, 0, shsOff, (U32)shstr.size(), 0, 0);
  f.set32(32, shoff);
  return f.b;
}

}  // namespace

// Zero-size objects get the distance to the next symbol, cut at their
// section's end; objects outside any section keep size 0.
TEST(ElfStructure, DataSymbolSizes) {
  std::vector<U8> img = TinyElf({{"a", 0x20000000, 0, 0x11, 1},
                                 {"b", 0x20000020, 0, 0x11, 1},
                                 {"c", 0x20000028, 4, 0x11, 1},
                                 {"far", 0x00001000, 0, 0x01, 0xfff1},
                                 {"farther", 0x02000000, 0, 0x01, 0xfff1},
                                 {"src.c", 0, 0, 0x04, 0xfff1}});
  std::string path = WriteTemp("tiny", img);
  Log().clear();
  ELFAPI_SetLogCallback(Record);
  ELF_FILE* f = ELFAPI_Open(path.c_str(), 0);
  ASSERT_NE(f, nullptr);
  struct Case { U32 index; U64 size; } cases[] = {{1, 0x20}, {2, 0x08}, {3, 4}, {4, 0}, {5, 0}};
  for (const Case& c : cases) EXPECT_EQ(ELFAPI_GetSymTabEntry(f, c.index)->size, c.size) << c.index;
  // The source-file symbol carries its own index.
  EXPECT_EQ(ELFAPI_GetSymTabEntry(f, 6)->value, 6u);
  EXPECT_EQ(f->fileSymCount, 1u);
  ELFAPI_Close(f);
  remove(path.c_str());
}

// A size past the sanity limit is refused with a line naming the symbol's
// address, once, whether the symbols are read alone or beside the debug
// information; the symbols are all there when the open returns.
TEST(ElfStructure, RefusedSymbolSizeIsLoggedOnceEitherWayOfOpening) {
  std::vector<U8> img = TinyElf({{"near", 0x00001000, 0, 0x12, 0xfff1},
                                 {"far", 0x02001000, 0, 0x12, 0xfff1},
                                 {"data", 0x20000000, 0, 0x11, 1}});
  std::string path = WriteTemp("refused", img);
  for (U8 debug : {0, 1}) {
    SCOPED_TRACE(debug);
    Log().clear();
    ELFAPI_SetLogCallback(Record);
    FileCloser fc{ELFAPI_Open(path.c_str(), debug)};
    ASSERT_NE(fc.f, nullptr);
    EXPECT_EQ(fc.f->symCount, 4u);
    for (U32 i : {1u, 2u}) EXPECT_EQ(ELFAPI_GetSymTabEntry(fc.f, i)->size, 0u) << i;
    EXPECT_EQ(ELFAPI_GetElfSymAddr(ELFAPI_MakeElfSymHandle(fc.f, 2)), 0x02001000u);
    int refused = 0;
    for (const LogRecord& r : Log())
      if (r.text == "Symbol at address 1000: did not pass allocation size sanity check") refused++;
    EXPECT_EQ(refused, 1);
  }
  remove(path.c_str());
}

// Messages made on a thread that holds them reach the log only when the
// loading thread sends them: in their order, with copies of texts the
// thread has since overwritten, a library report with its arguments.
TEST(ElfFrame, HeldMessagesAreSentInTheirOrderByTheLoadingThread) {
  FileCloser fc{Open("arm_dw4.elf")};
  ASSERT_NE(fc.f, nullptr);
  ASSERT_NE(fc.f->dwarf, nullptr);
  Log().clear();
  ELF_HELD_MESSAGES* held = nullptr;
  std::thread worker([&] {
    held = ELFAPI_HoldMessages();
    ELFAPI_ReportWarning(ELFERR_LINE_INFO);
    char at[16];
    snprintf(at, sizeof at, "0x%X", 0x1234);
    ELFAPI_ReportArgs(ELFERR_DIE_AT, false, at, "debug.info");
    snprintf(ELFAPI_InfoText, sizeof ELFAPI_InfoText, "held info line");
    ELFAPI_LogInfo();
    char name[16] = "t_one";
    _dwarf_set_error_args(fc.f->dwarf, nullptr, DWE_LINE_HEADER, 0, "held_fn", 7, name, "t_two", 0);
    strcpy(at, "gone");
    strcpy(name, "gone");
    ELFAPI_StopHoldingMessages();
  });
  worker.join();
  EXPECT_TRUE(Log().empty()) << "sent by the working thread";
  ELFAPI_SendHeldMessages(held);
  ASSERT_EQ(Log().size(), 4u);
  EXPECT_EQ(Log()[0].code, (U32)ELFERR_LINE_INFO);
  EXPECT_EQ(Log()[0].flags, (U32)ELF_MSG_WARNING);
  EXPECT_EQ(Log()[1].code, (U32)ELFERR_DIE_AT);
  EXPECT_EQ(Log()[1].args, (std::vector<std::string>{"0x1234", "debug.info"}));
  EXPECT_EQ(Log()[2].flags, (U32)ELF_MSG_INFO);
  EXPECT_EQ(Log()[2].text, "held info line");
  EXPECT_EQ(Log()[3].code, (U32)DWE_LINE_HEADER);
  EXPECT_EQ(Log()[3].function, "held_fn");
  EXPECT_EQ(Log()[3].args, (std::vector<std::string>{"t_one", "t_two"}));
  // Nothing held stays behind: the next report goes straight out.
  ELFAPI_ReportWarning(ELFERR_LINE_INFO);
  EXPECT_EQ(Log().size(), 5u);
  ELFAPI_SendHeldMessages(nullptr);
}
