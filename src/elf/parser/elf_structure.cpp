// elf_structure.cpp: reads header, program headers, section headers and
// symbol tables into the 64-bit host-order records, sizes symbols, builds the
// function and file lists and finds the symbol at an address.

#include "elf/parser/elf_api.h"
#include "foundation/bytes/bytecursor.h"
#include "foundation/data/carr.h"
#include "foundation/os/alloc.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <sys/mman.h>
#include <unistd.h>

static const U64 SIZE_LIMIT = 10000000;

static bool _msb(const ELF_FILE* f) { return ELFAPI_GetByteOrder(f) == 1; }

// A cursor over the whole file image at an offset, in the file's byte order.
static BYTE_CURSOR _at(const ELF_FILE* f, U64 offset) {
  return BYTES_Cursor(f->image, f->fileSize, offset, _msb(f));
}

static bool _fits(const ELF_FILE* f, U64 offset, U64 size) {
  return offset <= f->fileSize && size <= f->fileSize - offset;
}

static bool _is_func_type(U8 info) {
  U8 t = info & 0xF;
  return t == ELF_STT_FUNC || t == ELF_STT_ARM_TFUNC;
}

static U64 _align(U64 v) {
  U32 a = ELF_InstAlignment();
  return v == ~0ULL ? v : v - v % a;
}

/* ---- accessors ------------------------------------------------------ */

U8 ELFAPI_GetHeaderClass(const ELF_FILE* file) {
  return ELFAPI_IsListed(file) && file->header ? file->header->ident[4] : 0;
}
U8 ELFAPI_GetFileClass(const ELF_FILE* file) { return ELFAPI_GetHeaderClass(file); }

U8* ELFAPI_GetFileImage(const ELF_FILE* file) {
  return ELFAPI_IsListed(file) && file->header ? file->image : nullptr;
}

int ELFAPI_GetByteOrder(const ELF_FILE* file) {
  if (!ELFAPI_IsListed(file) || !file->header) return 2;
  U8 e = file->header->ident[5];
  return e == 1 ? 0 : e == 2 ? 1 : 2;
}

U32 ELFAPI_GetSectionCount(const ELF_FILE* file) {
  if (!ELFAPI_IsListed(file) || !file->header) return 0;
  if (file->header->shnum) return file->header->shnum;
  // Extended numbering: the count lives in section header 0's size field.
  const ELF_HEADER* h = file->header;
  bool is64 = h->ident[4] == 2;
  U64 at = h->shoff + (is64 ? 32 : 20);
  int w = is64 ? 8 : 4;
  if (!h->shoff) return 0;
  BYTE_CURSOR c = _at(file, at);
  U64 n = BYTES_U(&c, w);
  if (!BYTES_Ok(&c)) return 0;
  return n > 0xffffffffULL ? 0 : (U32)n;
}

static const ELF_SECTION* _sec(const ELF_FILE* file, U32 i) {
  if (!ELFAPI_IsListed(file) || !file->sections || i >= file->sectionCount) return nullptr;
  return &file->sections[i];
}

U64 ELFAPI_GetSectionSpan(const ELF_FILE* file, U32 i) {
  const ELF_SECTION* s = _sec(file, i);
  if (!s) return 0;
  U64 span = std::min(s->size, ~s->addr);
  // A section with file data cannot reach past the end of the file; one
  // without (NOBITS) spans its memory size only.
  if (s->type != ELF_SHT_NOBITS) span = std::min(span, s->offset < file->fileSize ? file->fileSize - s->offset : 0);
  return span;
}

U64 ELFAPI_GetSectionAddr(const ELF_FILE* file, U32 i) {
  if (!ELFAPI_IsListed(file)) return 0;
  const ELF_SECTION* s = _sec(file, i);
  return s ? s->addr : ~0ULL;
}

U64 ELFAPI_GetSectionSize(const ELF_FILE* file, U32 i) { return ELFAPI_GetSectionSpan(file, i); }

U64 ELFAPI_GetSectionFileSize(const ELF_FILE* file, U32 i) {
  const ELF_SECTION* s = _sec(file, i);
  if (!s || s->type == ELF_SHT_NOBITS || s->offset >= file->fileSize) return 0;
  return std::min(s->size, file->fileSize - s->offset);
}

const U8* ELFAPI_GetSectionData(const ELF_FILE* file, U32 i) {
  const ELF_SECTION* s = _sec(file, i);
  if (!s || !file->header || !file->image) return nullptr;
  if (s->type == ELF_SHT_NOBITS || s->released || s->offset > file->fileSize) return nullptr;
  return file->image + s->offset;
}

static I64 _shstrndx(const ELF_FILE* file) {
  const ELF_HEADER* h = file->header;
  if (h->shstrndx != 0xFFFF) return h->shstrndx;
  bool is64 = h->ident[4] == 2;
  U64 at = h->shoff + (is64 ? 40 : 24);
  if (!h->shoff) return -1;
  BYTE_CURSOR c = _at(file, at);
  U64 v = BYTES_U32(&c);
  return !BYTES_Ok(&c) ? -1 : (I64)v;
}

// Text at an offset of a string section; it must end inside the section.
static const char* _section_text(const ELF_FILE* file, I64 sec, U64 offset) {
  if (sec < 0 || sec > 0xffffffffLL) return nullptr;
  const U8* d = ELFAPI_GetSectionData(file, (U32)sec);
  U64 n = ELFAPI_GetSectionFileSize(file, (U32)sec);
  if (!d || offset >= n) return nullptr;
  if (!memchr(d + offset, 0, n - offset)) return nullptr;
  return (const char*)d + offset;
}

const char* ELFAPI_GetSectionName(const ELF_FILE* file, U32 i) {
  const ELF_SECTION* s = _sec(file, i);
  if (!s || !file->header) return nullptr;
  return _section_text(file, _shstrndx(file), s->name);
}

int ELFAPI_FindSection(const ELF_FILE* file, const char* name) {
  if (!name || !ELFAPI_IsListed(file)) return -1;
  for (U32 i = 0; i < file->sectionCount; i++) {
    const char* n = ELFAPI_GetSectionName(file, i);
    if (n && strcmp(n, name) == 0) return (int)i;
  }
  return -1;
}

U16 ELFAPI_GetHeaderPhnum(const ELF_FILE* file) {
  return ELFAPI_IsListed(file) && file->header ? file->header->phnum : 0;
}

const ELF_SEGMENT* ELFAPI_GetProgramHeader(const ELF_FILE* file, U32 i) {
  if (!ELFAPI_IsListed(file) || !file->segments || i >= file->segmentCount) return nullptr;
  return &file->segments[i];
}

U32 ELFAPI_GetSymTabEntryCount(const ELF_FILE* file) {
  return ELFAPI_IsListed(file) ? file->symCount : 0;
}

const ELF_SYM* ELFAPI_GetSymTabEntry(const ELF_FILE* file, U32 i) {
  if (!ELFAPI_IsListed(file) || i >= file->symCount) return nullptr;
  return &file->symbols[i];
}

const char* ELFAPI_GetElfSymName(const ELF_FILE* file, U32 i) {
  const ELF_SYM* s = ELFAPI_GetSymTabEntry(file, i);
  if (!s) return nullptr;
  I32 strtab = file->strtabIndex;
  for (U32 k = file->symTableCount; k-- > 0;)
    if (i >= file->symTables[k].first) {
      strtab = (I32)file->symTables[k].strtab;
      break;
    }
  return _section_text(file, strtab, s->name);
}

bool ELFAPI_HasElfSymNamed(const ELF_FILE* file, const char* name) {
  if (!name || !ELFAPI_IsListed(file) || !file->symbols) return false;
  const size_t bytes = strlen(name) + 1;   // its end too: the name is whole
  U32 i = 0;
  // Symbols before the first table's and after each table's first take the
  // string section ELFAPI_GetElfSymName takes for them.
  for (U32 k = 0; k <= file->symTableCount && i < file->symCount; k++) {
    const U32 end = k < file->symTableCount ? std::min(file->symTables[k].first, file->symCount) : file->symCount;
    const I64 strtab = k == 0 ? (I64)file->strtabIndex : (I64)file->symTables[k - 1].strtab;
    const U8* d = strtab >= 0 && strtab <= 0xffffffffLL ? ELFAPI_GetSectionData(file, (U32)strtab) : nullptr;
    const U64 n = d ? ELFAPI_GetSectionFileSize(file, (U32)strtab) : 0;
    for (; i < end; i++) {
      const U64 at = file->symbols[i].name;
      if (at < n && n - at >= bytes && memcmp(d + at, name, bytes) == 0) return true;
    }
  }
  return false;
}

I64 ELFAPI_GetElfSymShndx(const ELF_FILE* file, U32 i) {
  const ELF_SYM* s = ELFAPI_GetSymTabEntry(file, i);
  if (!s) return -1;
  if (s->shndx != ELF_SHN_XINDEX) return s->shndx;
  if (file->shndxIndex < 0) return -1;
  const U8* d = ELFAPI_GetSectionData(file, (U32)file->shndxIndex);
  U64 n = std::min(ELFAPI_GetSectionSpan(file, (U32)file->shndxIndex),
                   ELFAPI_GetSectionFileSize(file, (U32)file->shndxIndex));
  if (!d || n < ((U64)i + 1) * 4) return -1;
  BYTE_CURSOR c = BYTES_Cursor(d, n, (U64)i * 4, _msb(file));
  U64 v = BYTES_U32(&c);
  return v == 0xFFFF ? -1 : (I64)v;
}

U64 ELFAPI_GetSymValueAligned(const ELF_SYM* sym) {
  if (!sym) return ~0ULL;
  return _is_func_type(sym->info) ? _align(sym->value) : sym->value;
}

U64 ELFAPI_GetElfSymValue(const ELF_FILE* file, U32 i) {
  return ELFAPI_GetSymValueAligned(ELFAPI_GetSymTabEntry(file, i));
}

static const ELF_SYM* _lastLower;   // nearest lower entry of the last search

int ELFAPI_CompareSymAddr(const ELF_SYM* a, const ELF_SYM* b) {
  if (!a) return -1;
  if (!b) return 1;
  U64 va = ELFAPI_GetSymValueAligned(a), vb = ELFAPI_GetSymValueAligned(b);
  if (va < vb) return -1;
  if (va > vb) { _lastLower = b; return 1; }
  return 0;
}

int ELFAPI_GetRelocation(const ELF_FILE* file, U32 section, U64 i, ELF_RELOCATION* out) {
  const ELF_SECTION* s = _sec(file, section);
  if (!s || !out || s->entsize == 0 || s->size == 0 || i >= s->size / s->entsize) return -1;
  memset(out, 0, sizeof *out);
  if (s->type != ELF_SHT_REL && s->type != ELF_SHT_RELA) return 0;
  bool is64 = ELFAPI_GetHeaderClass(file) == 2;
  U64 rec = (is64 ? 16 : 8) + (s->type == ELF_SHT_RELA ? (is64 ? 8 : 4) : 0);
  U64 at = s->offset + i * s->entsize;
  if (s->type == ELF_SHT_NOBITS || !_fits(file, at, rec)) return -1;
  BYTE_CURSOR r = _at(file, at);
  int w = is64 ? 8 : 4;
  out->offset = BYTES_U(&r, w);
  U64 info = BYTES_U(&r, w);
  out->type = is64 ? (U32)info : (U32)(info & 0xff);
  out->symbol = is64 ? (U32)(info >> 32) : (U32)(info >> 8);
  if (s->type == ELF_SHT_RELA) out->addend = BYTES_U(&r, w);
  return 0;
}

/* ---- read steps ----------------------------------------------------- */

static int _read_header(ELF_FILE* f) {
  f->header = (ELF_HEADER*)calloc(1, sizeof(ELF_HEADER));
  if (!f->header) { ELFAPI_ReportError(ELFERR_NOMEM); return -1; }
  ELF_HEADER* h = f->header;
  // Missing bytes of a short file read as zero; the checks below refuse it.
  U8 raw[64] = {0};
  memcpy(raw, f->image, (size_t)std::min<U64>(64, f->fileSize));
  memcpy(h->ident, raw, 16);
  bool is64 = h->ident[4] == 2;
  BYTE_CURSOR r = BYTES_Cursor(raw, sizeof raw, 16, h->ident[5] == 2);
  h->type = BYTES_U16(&r);
  h->machine = BYTES_U16(&r);
  h->version = BYTES_U32(&r);
  int w = is64 ? 8 : 4;
  h->entry = BYTES_U(&r, w);
  h->phoff = BYTES_U(&r, w);
  h->shoff = BYTES_U(&r, w);
  h->flags = BYTES_U32(&r);
  h->ehsize = BYTES_U16(&r);
  h->phentsize = BYTES_U16(&r);
  h->phnum = BYTES_U16(&r);
  h->shentsize = BYTES_U16(&r);
  h->shnum = BYTES_U16(&r);
  h->shstrndx = BYTES_U16(&r);
  return 0;
}

static int _check_header(ELF_FILE* f) {
  const ELF_HEADER* h = f->header;
  int code = 0;
  if (memcmp(h->ident, "\x7f" "ELF", 4) != 0) code = ELFERR_NO_MAGIC;
  else if (h->type != ELF_ET_EXEC) code = ELFERR_NOT_EXEC;
  else if (h->ident[4] == 0) code = ELFERR_CLASS_NONE;
  else if (h->ident[5] != 1 && h->ident[5] != 2) code = ELFERR_DATA_NONE;
  else if (h->ident[6] != 1) code = ELFERR_HDR_VERSION;
  else if (h->version == 0) code = ELFERR_FILE_VERSION;
  else if (f->fileSize < (h->ident[4] == 2 ? 64u : 52u)) code = ELFERR_READ;
  if (code) { ELFAPI_ReportError(code); return -1; }
  return 0;
}

// A table of count entries of at least recSize bytes at stride entSize must
// lie inside the file.
static bool _table_fits(const ELF_FILE* f, U64 offset, U64 count, U64 entSize, U64 recSize) {
  if (count == 0) return true;
  if (entSize < recSize) return false;
  U64 last = (count - 1) * entSize;
  return offset <= f->fileSize && last <= f->fileSize - offset &&
         _fits(f, offset + last, recSize);
}

static int _read_program_headers(ELF_FILE* f) {
  const ELF_HEADER* h = f->header;
  if (h->phnum == 0) return 0;
  bool is64 = h->ident[4] == 2;
  U64 rec = is64 ? 56 : 32;
  if (!_table_fits(f, h->phoff, h->phnum, h->phentsize, rec)) {
    ELFAPI_ReportError(ELFERR_READ);
    return -1;
  }
  f->segments = (ELF_SEGMENT*)calloc(h->phnum, sizeof(ELF_SEGMENT));
  if (!f->segments) { ELFAPI_ReportError(ELFERR_NOMEM); return -1; }
  for (U32 k = 0; k < h->phnum; k++) {
    BYTE_CURSOR r = _at(f, h->phoff + (U64)k * h->phentsize);
    ELF_SEGMENT& s = f->segments[k];
    if (is64) {
      s.type = BYTES_U32(&r); s.flags = BYTES_U32(&r); s.offset = BYTES_U64(&r);
      s.vaddr = BYTES_U64(&r); s.paddr = BYTES_U64(&r); s.filesz = BYTES_U64(&r);
      s.memsz = BYTES_U64(&r); s.align = BYTES_U64(&r);
    } else {
      s.type = BYTES_U32(&r); s.offset = BYTES_U32(&r); s.vaddr = BYTES_U32(&r);
      s.paddr = BYTES_U32(&r); s.filesz = BYTES_U32(&r); s.memsz = BYTES_U32(&r);
      s.flags = BYTES_U32(&r); s.align = BYTES_U32(&r);
    }
  }
  f->segmentCount = h->phnum;
  return 0;
}

static int _read_section_headers(ELF_FILE* f) {
  const ELF_HEADER* h = f->header;
  U32 count = ELFAPI_GetSectionCount(f);
  if (count == 0) return 0;
  bool is64 = h->ident[4] == 2;
  U64 rec = is64 ? 64 : 40;
  if (!_table_fits(f, h->shoff, count, h->shentsize, rec)) {
    ELFAPI_ReportError(ELFERR_READ);
    return -1;
  }
  f->sections = (ELF_SECTION*)calloc(count, sizeof(ELF_SECTION));
  if (!f->sections) { ELFAPI_ReportError(ELFERR_NOMEM); return -1; }
  int w = is64 ? 8 : 4;
  for (U32 k = 0; k < count; k++) {
    BYTE_CURSOR r = _at(f, h->shoff + (U64)k * h->shentsize);
    ELF_SECTION& s = f->sections[k];
    s.name = BYTES_U32(&r); s.type = BYTES_U32(&r); s.flags = BYTES_U(&r, w);
    s.addr = BYTES_U(&r, w); s.offset = BYTES_U(&r, w); s.size = BYTES_U(&r, w);
    s.link = BYTES_U32(&r); s.info = BYTES_U32(&r);
    s.addralign = BYTES_U(&r, w); s.entsize = BYTES_U(&r, w);
  }
  f->sectionCount = count;
  f->strtabIndex = ELFAPI_FindSection(f, ".strtab");
  f->symtabIndex = ELFAPI_FindSection(f, ".symtab");
  f->shndxIndex = ELFAPI_FindSection(f, ".symtab_shndx");
  f->debugInfoIndex = ELFAPI_FindSection(f, ELFAPI_GetStdSectionName(0));
  f->debugTypesIndex = ELFAPI_FindSection(f, ELFAPI_GetStdSectionName(1));
  return 0;
}

// Entries of a symbol table that lie inside the file.
static U64 _symtab_entries(const ELF_FILE* f, U32 i) {
  const ELF_SECTION& s = f->sections[i];
  if (s.entsize == 0) return 0;
  U64 rec = ELFAPI_GetHeaderClass(f) == 2 ? 24 : 16;
  if (s.entsize < rec) return 0;
  U64 n = ELFAPI_GetSectionSpan(f, i) / s.entsize;
  U64 avail = ELFAPI_GetSectionFileSize(f, i);
  U64 inFile = avail >= rec ? (avail - rec) / s.entsize + 1 : 0;
  return std::min(n, inFile);
}

int ELFAPI_ReadSymbols(ELF_FILE* f) {
  U64 count = 0;
  for (U32 i = 0; i < f->sectionCount; i++)
    if (f->sections[i].type == ELF_SHT_SYMTAB || f->sections[i].type == ELF_SHT_DYNSYM)
      count += _symtab_entries(f, i);
  if (count > 0xffffffffULL) { ELFAPI_ReportError(ELFERR_NOMEM); return -1; }
  U32 tables = 0;
  for (U32 i = 0; i < f->sectionCount; i++)
    if ((f->sections[i].type == ELF_SHT_SYMTAB || f->sections[i].type == ELF_SHT_DYNSYM) && _symtab_entries(f, i))
      tables++;
  if (count) {
    f->symbols = (ELF_SYM*)calloc(count, sizeof(ELF_SYM));
    f->byAddr = (ELF_SYM**)calloc(count, sizeof(ELF_SYM*));
    f->symTables = (ELF_SYM_TABLE*)calloc(tables, sizeof(ELF_SYM_TABLE));
    if (!f->symbols || !f->byAddr || !f->symTables) { ELFAPI_ReportError(ELFERR_NOMEM); return -1; }
    // Every entry is written below.
    SYS_MEM_Populate(f->symbols, (size_t)count * sizeof(ELF_SYM));
    SYS_MEM_Populate(f->byAddr, (size_t)count * sizeof(ELF_SYM*));
  }
  bool is64 = ELFAPI_GetHeaderClass(f) == 2;
  U64 n = 0;
  for (U32 i = 0; i < f->sectionCount; i++) {
    const ELF_SECTION& s = f->sections[i];
    if (s.type != ELF_SHT_SYMTAB && s.type != ELF_SHT_DYNSYM) continue;
    U64 entries = _symtab_entries(f, i);
    // Names live in the table's own linked string section (.strtab for
    // .symtab, .dynstr for .dynsym); a bad link falls back to .strtab.
    U32 strtab = s.link < f->sectionCount && f->sections[s.link].type == ELF_SHT_STRTAB
                     ? s.link : (U32)f->strtabIndex;
    if (entries) f->symTables[f->symTableCount++] = {(U32)n, strtab};
    for (U64 k = 0; k < entries; k++) {
      BYTE_CURSOR r = _at(f, s.offset + k * s.entsize);
      ELF_SYM& y = f->symbols[n++];
      if (is64) {
        y.name = BYTES_U32(&r); y.info = BYTES_U8(&r); y.other = BYTES_U8(&r);
        y.shndx = BYTES_U16(&r); y.value = BYTES_U64(&r); y.size = BYTES_U64(&r);
      } else {
        y.name = BYTES_U32(&r); y.value = BYTES_U32(&r); y.size = BYTES_U32(&r);
        y.info = BYTES_U8(&r); y.other = BYTES_U8(&r); y.shndx = BYTES_U16(&r);
      }
    }
  }
  f->symCount = (U32)n;
  // By aligned value (ELFAPI_GetSymValueAligned), the alignment asked for
  // once. The values are sorted beside the entries, so that a comparison
  // reads no entry; the sort takes the same steps either way, so symbols
  // of one value keep the order they had.
  const U64 align = ELF_InstAlignment();
  const bool pow2 = (align & (align - 1)) == 0;
  auto aligned = [align, pow2](const ELF_SYM* s) -> U64 {
    U64 v = s->value;
    if (!_is_func_type(s->info) || v == ~0ULL) return v;
    return pow2 ? v & ~(align - 1) : v - v % align;
  };
  std::vector<std::pair<U64, ELF_SYM*>> byValue;
  try {
    byValue.reserve(f->symCount);
  } catch (...) {
    ELFAPI_ReportError(ELFERR_NOMEM);
    return -1;
  }
  SYS_MEM_Populate(byValue.data(), byValue.capacity() * sizeof(byValue[0]));
  byValue.resize(f->symCount);
  for (U32 i = 0; i < f->symCount; i++) byValue[i] = {aligned(&f->symbols[i]), &f->symbols[i]};
  std::sort(byValue.begin(), byValue.end(),
            [](const std::pair<U64, ELF_SYM*>& a, const std::pair<U64, ELF_SYM*>& b) { return a.first < b.first; });
  for (U32 i = 0; i < f->symCount; i++) f->byAddr[i] = byValue[i].second;
  std::vector<std::pair<U64, ELF_SYM*>>().swap(byValue);
  ELFAPI_SizeDataSyms(f);
  ELFAPI_SizeFuncSyms(f);
  if (ELFAPI_BuildFuncSymList(f) != 0) return -1;
  if (ELFAPI_BuildFileSymList(f) != 0) return -1;
  return 0;
}

void ELFAPI_FreeSymbols(ELF_FILE* f) {
  free(f->funcSyms);
  free(f->fileSyms);
  free(f->byAddr);
  free(f->symbols);
  free(f->symTables);
  f->funcSyms = f->fileSyms = f->byAddr = nullptr;
  f->symbols = nullptr;
  f->symTables = nullptr;
  f->symCount = f->funcSymCount = f->fileSymCount = f->symTableCount = 0;
}

static U32 _index_of(const ELF_FILE* f, const ELF_SYM* s) { return (U32)(s - f->symbols); }

static void _size_refused(ELF_SYM* s) {
  s->size = 0;
  snprintf(ELFAPI_InfoText, sizeof ELFAPI_InfoText,
           "Symbol at address %llX: did not pass allocation size sanity check",
           (unsigned long long)s->value);
  ELFAPI_LogInfo();
}

void ELFAPI_SizeDataSyms(ELF_FILE* f) {
  for (U32 p = 0; p < f->symCount; p++) {
    ELF_SYM* s = f->byAddr[p];
    if ((s->info & 0xF) != ELF_STT_OBJECT || s->size != 0) continue;
    I64 sec = ELFAPI_GetElfSymShndx(f, _index_of(f, s));
    if (sec < 0 || (U64)sec >= f->sectionCount) continue;
    U64 addr = f->sections[sec].addr, span = ELFAPI_GetSectionSpan(f, (U32)sec);
    if (addr == ~0ULL || span == 0) continue;
    U64 secEnd = addr + span;
    U64 end = s->value;
    for (U32 q = p + 1; q < f->symCount && q <= p + 9; q++) {
      U64 v = ELFAPI_GetSymValueAligned(f->byAddr[q]);
      if (v > s->value) { end = std::min(v, secEnd); break; }
    }
    U64 size = end > s->value ? end - s->value : 0;
    s->size = size;
    if (size > SIZE_LIMIT) _size_refused(s);
  }
}

void ELFAPI_SizeFuncSyms(ELF_FILE* f) {
  for (U32 p = 0; p < f->symCount; p++) {
    ELF_SYM* s = f->byAddr[p];
    U64 value = ELFAPI_GetSymValueAligned(s);
    if (!_is_func_type(s->info) || s->size != 0 || value == 0 || value == ~0ULL) continue;
    I64 sec = ELFAPI_GetElfSymShndx(f, _index_of(f, s));
    bool hasSec = sec >= 0 && (U64)sec < f->sectionCount;
    U64 secAddr = hasSec ? f->sections[sec].addr : ~0ULL;
    U64 secSpan = hasSec ? ELFAPI_GetSectionSpan(f, (U32)sec) : 0;
    U64 secEnd = secAddr + secSpan;
    bool found = false;
    U64 next = 0;
    for (U32 q = p + 1; q < f->symCount && !found; q++) {
      const ELF_SYM* t = f->byAddr[q];
      U64 v = ELFAPI_GetSymValueAligned(t);
      if (_is_func_type(t->info) && v > value) { next = v; found = true; }
    }
    if (!found && s->shndx == ELF_SHN_ABS) {
      for (U32 q = p + 1; q < f->symCount && !found; q++) {
        const ELF_SYM* t = f->byAddr[q];
        U64 v = ELFAPI_GetSymValueAligned(t);
        if (t->shndx == ELF_SHN_ABS && v > value) { next = v; found = true; }
      }
    }
    if (!found) {
      if (secSpan == 0 || secAddr == ~0ULL) return;
      next = secEnd;
    }
    U64 end = (secSpan && secEnd < next) ? secEnd : next;
    U64 size = end > value ? end - value : 0;
    s->size = size;
    if (size > SIZE_LIMIT) _size_refused(s);
  }
}

static U64 _capped(const ELF_SYM* s) { return std::min(s->size, ~s->value); }

// The lists grow in a chunked array and end up as plain pointer arrays.
static CARR_ARRAY _new_list() {
  CARR_ARRAY a;
  memset(&a, 0, sizeof a);
  a.elementSize = 8;
  a.chunkSize = 1000000;
  return a;
}

static ELF_SYM* _list_at(const CARR_ARRAY* a, U64 i) { return (ELF_SYM*)(uintptr_t)CARR_GetU64(a, i); }

static int _finish_list(CARR_ARRAY* a, ELF_SYM*** out, U32* count) {
  *out = (ELF_SYM**)malloc((a->count ? a->count : 1) * sizeof(ELF_SYM*));
  if (!*out) {
    CARR_Destroy(a);
    ELFAPI_ReportError(ELFERR_NOMEM);
    return -1;
  }
  CARR_ReadRange(a, 0, a->count, *out);
  *count = (U32)a->count;
  CARR_Destroy(a);
  return 0;
}

int ELFAPI_BuildFuncSymList(ELF_FILE* f) {
  CARR_ARRAY list = _new_list();
  for (U32 p = 0; p < f->symCount; p++) {
    ELF_SYM* s = f->byAddr[p];
    if (!_is_func_type(s->info) || s->value == ~0ULL || f->strtabIndex < 0) continue;
    const char* name = ELFAPI_GetElfSymName(f, _index_of(f, s));
    if (name && (name[0] == '?' || name[0] == '$')) continue;
    U64 v = ELFAPI_GetSymValueAligned(s);
    ELF_SYM* last = list.count ? _list_at(&list, list.count - 1) : nullptr;
    if (!last || ELFAPI_GetSymValueAligned(last) != v) {
      if (CARR_Append(&list, (U64)(uintptr_t)s) != 0) {
        CARR_Destroy(&list);
        ELFAPI_ReportError(ELFERR_NOMEM);
        return -1;
      }
      continue;
    }
    if (_capped(s) > _capped(last) || _index_of(f, s) < _index_of(f, last)) {
      U64 value = (U64)(uintptr_t)s;
      CARR_Set(&list, list.count - 1, &value);
    }
  }
  return _finish_list(&list, &f->funcSyms, &f->funcSymCount);
}

int ELFAPI_BuildFileSymList(ELF_FILE* f) {
  CARR_ARRAY list = _new_list();
  for (U32 i = 0; i < f->symCount; i++) {
    ELF_SYM* s = &f->symbols[i];
    if ((s->info & 0xF) != ELF_STT_FILE) continue;
    s->value = i;
    if (CARR_Append(&list, (U64)(uintptr_t)s) != 0) {
      CARR_Destroy(&list);
      ELFAPI_ReportError(ELFERR_NOMEM);
      return -1;
    }
  }
  return _finish_list(&list, &f->fileSyms, &f->fileSymCount);
}

I64 ELFAPI_FindElfSymAtAddr(const ELF_FILE* file, U64 addr, int exact, int type) {
  if (!ELFAPI_IsListed(file) || addr == ~0ULL || file->symCount == 0) return -1;
  ELF_SYM key;
  memset(&key, 0, sizeof key);
  key.value = addr;
  _lastLower = nullptr;
  I64 lo = 0, hi = (I64)file->symCount - 1, found = -1;
  while (lo <= hi) {
    I64 mid = lo + (hi - lo) / 2;
    int c = ELFAPI_CompareSymAddr(&key, file->byAddr[mid]);
    if (c == 0) { found = mid; break; }
    if (c < 0) hi = mid - 1; else lo = mid + 1;
  }
  if (found < 0) {
    // hi is now the position of the nearest lower entry.
    if (!_lastLower || hi < 0) return -1;
    found = hi;
  }
  bool funcWanted = type == ELF_STT_FUNC || type == ELF_STT_ARM_TFUNC;
  U64 search = exact ? addr : ELFAPI_GetSymValueAligned(file->byAddr[found]);
  auto matches = [&](const ELF_SYM* s) {
    U64 v = funcWanted ? _align(s->value) : s->value;
    return v == (funcWanted ? _align(search) : search);
  };
  std::vector<const ELF_SYM*> got;
  for (I64 i = found - 1; i >= 0 && got.size() < 128 && matches(file->byAddr[i]); i--)
    got.push_back(file->byAddr[i]);
  for (I64 i = found; i < (I64)file->symCount && got.size() < 128 && matches(file->byAddr[i]); i++)
    got.push_back(file->byAddr[i]);
  const ELF_SYM* pick = nullptr;
  if (type == ELF_STT_NOTYPE) {
    for (const ELF_SYM* s : got) {
      if ((s->info & 0xF) != ELF_STT_NOTYPE) continue;
      const char* n = ELFAPI_GetElfSymName(file, _index_of(file, s));
      if (n && n[0] != '$' && n[0] != '.' && n[0] != '?') { pick = s; break; }
    }
    if (!pick)
      for (const ELF_SYM* s : got)
        if ((s->info & 0xF) == ELF_STT_NOTYPE) { pick = s; break; }
  } else if (type == ELF_STT_ANY) {
    if (!got.empty()) pick = got[0];
  } else {
    for (const ELF_SYM* s : got)
      if ((s->info & 0xF) == type) { pick = s; break; }
  }
  return pick ? (I64)_index_of(file, pick) : -1;
}

// Once read into the symbol records, nothing reads a symbol table's bytes
// again: a large image gives their pages back (a program of 20,000
// functions holds 1.3 MB of them). The pages are left without access and
// the section gives no data, so that a later reader fails rather than read
// zeros. A page any other part of the file shares (headers, sections or
// segments lying over the table) is kept.
void _elf_release_symtab(ELF_FILE* f) {
  if (!f->imageMapped) return;
  const U64 page = (U64)sysconf(_SC_PAGESIZE);
  const ELF_HEADER* h = f->header;
  bool is64 = h->ident[4] == 2;
  std::vector<std::pair<U64, U64>> kept;   // [begin, end) of bytes read later
  kept.push_back({0, is64 ? 64u : 52u});
  if (h->phnum) kept.push_back({h->phoff, h->phoff + (U64)h->phnum * h->phentsize});
  if (f->sectionCount) kept.push_back({h->shoff, h->shoff + (U64)f->sectionCount * h->shentsize});
  for (U32 k = 0; k < f->segmentCount; k++)
    kept.push_back({f->segments[k].offset, f->segments[k].offset + f->segments[k].filesz});
  for (U32 i = 0; i < f->sectionCount; i++)
    if (f->sections[i].type != ELF_SHT_SYMTAB)
      kept.push_back({f->sections[i].offset, f->sections[i].offset + ELFAPI_GetSectionFileSize(f, i)});
  for (U32 i = 0; i < f->sectionCount; i++) {
    ELF_SECTION& s = f->sections[i];
    U64 avail = s.type == ELF_SHT_SYMTAB ? ELFAPI_GetSectionFileSize(f, i) : 0;
    if (!avail) continue;
    U64 lo = (s.offset + page - 1) / page * page, hi = (s.offset + avail) / page * page;
    if (hi <= lo) continue;
    // A reader of a malformed table may run a record's length past its end.
    const U64 margin = 64;
    bool shared = false;
    for (const std::pair<U64, U64>& r : kept)
      if (r.first < r.second && r.first < hi && r.second + margin > lo) shared = true;
    // Another symbol table over this one keeps its bytes too.
    for (U32 j = 0; j < f->sectionCount; j++)
      if (j != i && f->sections[j].type == ELF_SHT_SYMTAB && !f->sections[j].released &&
          f->sections[j].offset < hi && f->sections[j].offset + ELFAPI_GetSectionFileSize(f, j) > lo)
        shared = true;
    if (shared) continue;
    if (madvise(f->image + lo, hi - lo, MADV_DONTNEED) != 0) continue;
    mprotect(f->image + lo, hi - lo, PROT_NONE);
    s.released = 1;
  }
}

int _elf_read_headers(ELF_FILE* f) {
  if (_read_header(f) != 0) return -1;
  if (_check_header(f) != 0) return -1;
  if (_read_program_headers(f) != 0) return -1;
  if (_read_section_headers(f) != 0) return -1;
  return 0;
}
