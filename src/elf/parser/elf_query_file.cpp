// elf_query_file.cpp: queries on a whole open file: header facts, sections,
// segments, ELF and function symbols, the per-kind DIE lists and the merged
// source-line table.

#include "elf/parser/elf_model.h"
#include "elf/dwarf/dwarf.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <unordered_map>
#include <vector>

/* ---- shared helpers ------------------------------------------------- */

U64 ELFAPI_AlignDown(U64 v) {
  U32 a = ELF_InstAlignment();
  // The divisor must not be zero. With alignment 4, 0x1003 becomes 0x1000. The value ~0 stands for
  // no address and passes through unchanged, because rounded down it would end in FC and no longer
  // compare equal to ~0.
  return v == ~0ULL ? v : v - v % a;
}

bool ELFAPI_IsFuncType(U32 type) { return type == ELF_STT_FUNC || type == ELF_STT_ARM_TFUNC; }

// Handles carry 0xB23 in their top 12 bits. Below that, bit 51 marks an ELF symbol, bit 50 must be
// clear and bit 49 is the file slot. An ELF symbol handle keeps its symbol index in the low 32
// bits.
static const U64 TAG_MASK = 0xB23ULL << 52;

// File in a slot of the open-file table (null when free).
static ELF_FILE* _file_at(U32 slot) {
  ELF_FILE* f = nullptr;
  // A handle made of the tag and the slot bit alone is enough to reach the slot through the handle
  // decoder. The decoder's result is ignored, so f stays null unless it is set there.
  ELFAPI_DecodeDieHandle(TAG_MASK | ((U64)(slot & 1) << 49), &f, nullptr);
  return f;
}

ELF_FILE* ELFAPI_FileOfHandle(ELF_SYM_HANDLE h) {
  // Bit 51 is not tested, so the handle of an ELF symbol leads to its file just as a DIE handle
  // does.
  if ((h >> 52) != 0xB23 || (h & (1ULL << 50))) return nullptr;
  return _file_at((U32)(h >> 49) & 1);
}

// Returns the symbol index or -1, and sets *file only on success. For example 0xB23A000000000005
// has bits 51 and 49 set, so it means symbol 5 of the file in slot 1.
I64 ELFAPI_DecodeElfSymHandle(ELF_SYM_HANDLE h, ELF_FILE** file) {
  if (file) *file = nullptr;
  if ((h >> 52) != 0xB23 || !(h & (1ULL << 51)) || (h & (1ULL << 50))) return -1;
  ELF_FILE* f = _file_at((U32)(h >> 49) & 1);
  if (!ELFAPI_IsFileValid(f)) return -1;
  // An index above 0x7FFFFFFF turns negative here and is refused below, so it can't be mistaken
  // for a valid result or for the -1 of a failure.
  I32 idx = (I32)(U32)(h & 0xFFFFFFFFULL);
  if (idx < 0 || (U32)idx >= f->symCount) return -1;
  if (file) *file = f;
  return idx;
}

// On failure *file is left as it was, unlike in ELFAPI_DecodeElfSymHandle, so callers set their
// file pointer to null first and test the returned DIE before they use it.
DwarfDie* ELFAPI_HandleDie(ELF_SYM_HANDLE h, ELF_FILE** file) {
  ELF_FILE* f = nullptr;
  DwarfDie* d = nullptr;
  if (!h || !ELFAPI_DecodeDieHandle(h, &f, &d)) return nullptr;
  if (file) *file = f;
  return d;
}

static bool _ready(const ELF_FILE* f) { return f && ELFAPI_IsFileValid(f); }

/* ---- files ---------------------------------------------------------- */

U8 ELFAPI_GetElfClass(const ELF_FILE* file) { return ELFAPI_GetHeaderClass(file); }

U16 ELFAPI_GetMachine() {
  ELF_FILE* f = ELFAPI_GetProgramFile();
  return ELFAPI_IsListed(f) && f->header ? f->header->machine : 0;
}

// Returns ~0 when there is no header, since 0 can be a real entry value. The address is aligned
// down: with alignment 2 an entry of 0x8001 is given as 0x8000.
U64 ELFAPI_GetEntryPoint(const ELF_FILE* file) {
  if (!_ready(file) || !file->header) return ~0ULL;
  return ELFAPI_AlignDown(file->header->entry);
}

// Sets state to tell the failures apart: 0 means no unit DIE or no producer attribute, 1 means the
// attribute is there but its string could not be read, 2 means the string is returned.
static const char* _producer(ELF_FILE* f, U32 i, int* state) {
  DwarfDie* cu = ELFAPI_GetListedDie(f, ELF_LIST_UNITS, i);
  *state = 0;
  if (!cu || !ELFAPI_HasOwnAttr(cu, DW_AT_producer)) return nullptr;
  const char* t = nullptr;
  DwarfError err;
  *state = 1;
  if (dwarf_attrval_string(cu, DW_AT_producer, &t, &err) != 0 || !t) return nullptr;
  *state = 2;
  return t;
}

// A unit of 0 or more asks for that unit, -1 for the first producer that can be read, and other
// negative values give an empty string. The result is never null.
const char* ELFAPI_GetProducer(const ELF_FILE* file, I32 unit) {
  if (!_ready(file)) return "";
  ELF_FILE* f = const_cast<ELF_FILE*>(file);
  U32 n = ELFAPI_GetListedDieCount(f, ELF_LIST_UNITS);
  int state = 0;
  if (unit >= 0) {
    const char* t = (U32)unit < n ? _producer(f, (U32)unit, &state) : nullptr;
    return t ? t : "";
  }
  if (unit != -1) return "";
  for (U32 i = 0; i < n; i++) {
    const char* t = _producer(f, i, &state);
    // The scan ends at a unit without a producer attribute, but goes on past one whose string
    // could not be read. If unit 0 is unreadable and unit 1 is fine, unit 1 answers; if unit 0 has
    // no attribute, the answer is empty.
    if (state == 0) return "";
    if (t) return t;
  }
  return "";
}

U16 ELFAPI_GetProgramHeaderCount(const ELF_FILE* file) {
  return _ready(file) ? ELFAPI_GetHeaderPhnum(file) : 0;
}

ELF_SYM_HANDLE ELFAPI_GetMainFuncHandle() {
  ELF_FILE* f = ELFAPI_GetProgramFile();
  ELF_MODEL* m = _ready(f) ? ELFAPI_GetModel(f) : nullptr;
  return m && m->mainSubprogram ? ELFAPI_MakeDieHandle(f, m->mainSubprogram) : 0;
}

U64 ELFAPI_GetLoadStamp() {
  ELF_FILE* f = ELFAPI_GetCurrentFile();
  return _ready(f) ? f->openClock : 0x10000;
}

I32 ELFAPI_GetSourceLanguage(const ELF_FILE* file) {
  ELF_MODEL* m = ELFAPI_GetModel(file);
  return m ? m->language : ELF_LANG_C;
}

/* ---- sections and segments ------------------------------------------ */

static const ELF_SECTION* _section(const ELF_FILE* f, U32 i) {
  return f->sections && i < f->sectionCount && i < ELFAPI_GetSectionCount(f) ? &f->sections[i] : nullptr;
}

U32 ELFAPI_GetSectionFlags(const ELF_FILE* file, U32 i) {
  const ELF_SECTION* s = _ready(file) ? _section(file, i) : nullptr;
  return s ? (U32)s->flags : 0;
}

bool ELFAPI_IsExecAddr(const ELF_FILE* file, U64 addr) {
  if (!file || !file->sections) return false;
  for (U32 i = 0; i < file->sectionCount; i++) {
    const ELF_SECTION& s = file->sections[i];
    const U64 code = ELF_SHF_ALLOC | ELF_SHF_EXECINSTR;
    // The subtraction form can't wrap, while s.addr + s.size could for a section at the top of the
    // address space. A section at 0x1000 of size 0x200 covers 0x1000 to 0x11FF.
    if ((s.flags & code) == code && s.size != 0 && addr >= s.addr && addr - s.addr < s.size) return true;
  }
  return false;
}

U32 ELFAPI_GetSectionType(const ELF_FILE* file, U32 i) {
  const ELF_SECTION* s = _ready(file) ? _section(file, i) : nullptr;
  return s ? s->type : 0;
}

const U8* ELFAPI_GetSectionBytes(const ELF_FILE* file, U32 i) {
  return ELFAPI_IsListed(file) ? ELFAPI_GetSectionData(file, i) : nullptr;
}

// Matches by address, not by file offset or segment type. Where segments overlap, the first in
// program header order wins. A section with address 0 can match only a segment that starts at 0.
I32 ELFAPI_GetSectionSegment(const ELF_FILE* file, U32 i) {
  if (!_ready(file)) return -1;
  U64 addr = ELFAPI_GetSectionAddr(file, i);
  for (U32 k = 0; k < ELFAPI_GetHeaderPhnum(file); k++) {
    const ELF_SEGMENT* p = ELFAPI_GetProgramHeader(file, k);
    if (!p || p->vaddr == ~0ULL || !p->memsz) continue;
    if (addr >= p->vaddr && addr - p->vaddr < p->memsz) return (I32)k;
  }
  return -1;
}

// Unlike the size queries below, this one takes no file and reads the current file's program
// headers.
U32 ELFAPI_GetSegmentFlags(U32 i) {
  ELF_FILE* f = ELFAPI_GetCurrentFile();
  const ELF_SEGMENT* p = _ready(f) ? ELFAPI_GetProgramHeader(f, i) : nullptr;
  return p ? p->flags : 0;
}

U64 ELFAPI_GetSegmentMemSize(const ELF_FILE* file, U32 i) {
  const ELF_SEGMENT* p = _ready(file) ? ELFAPI_GetProgramHeader(file, i) : nullptr;
  return p ? p->memsz : 0;
}

U64 ELFAPI_GetSegmentFileSize(const ELF_FILE* file, U32 i) {
  const ELF_SEGMENT* p = _ready(file) ? ELFAPI_GetProgramHeader(file, i) : nullptr;
  return p ? p->filesz : 0;
}

const U8* ELFAPI_GetSegmentFileData(const ELF_FILE* file, U32 i) {
  if (!_ready(file) || !file->header || !file->image) return nullptr;
  const ELF_SEGMENT* p = ELFAPI_GetProgramHeader(file, i);
  if (!p || !p->filesz) return nullptr;
  // The offset is checked first so that the subtraction can't wrap. In a file of 100 bytes, offset
  // 90 with size 20 fails because 20 is more than the 10 bytes left. The returned pointer leads
  // into the file image and must not be freed.
  if (p->offset > file->fileSize || p->filesz > file->fileSize - p->offset) return nullptr;
  return file->image + p->offset;
}

/* ---- symbols -------------------------------------------------------- */

U32 ELFAPI_GetElfSymCount(const ELF_FILE* file) { return _ready(file) ? file->symCount : 0; }

ELF_SYM_HANDLE ELFAPI_GetElfSymHandle(const ELF_FILE* file, U32 i) {
  return _ready(file) ? ELFAPI_MakeElfSymHandle(file, i) : 0;
}

U32 ELFAPI_GetFuncSymCount(const ELF_FILE* file) { return _ready(file) ? file->funcSymCount : 0; }

U32 ELFAPI_GetFuncSymIndex(const ELF_FILE* file, U32 i) {
  if (!_ready(file) || !file->funcSyms || i >= file->funcSymCount) return ~0U;
  // The list holds pointers into the symbol table, so the difference is the table index. Taken as
  // unsigned, a pointer from before the table becomes a huge number and fails the range test.
  U64 idx = (U64)(file->funcSyms[i] - file->symbols);
  return idx < file->symCount ? (U32)idx : ~0U;
}

// Here p is a position in the byAddr order, and the result is the matching index in the symbol
// table.
U32 ELFAPI_GetSymIndexByAddr(const ELF_FILE* file, U32 p) {
  if (!_ready(file) || !file->byAddr || p >= file->symCount) return ~0U;
  U64 idx = (U64)(file->byAddr[p] - file->symbols);
  return idx < file->symCount ? (U32)idx : ~0U;
}

// The function symbols must be sorted by aligned value for the binary search. With values 0x1000,
// 0x1040, 0x1040 and 0x1080, address 0x1050 gives the second symbol at 0x1040. Symbol sizes are
// not looked at, so an address in a gap still gets the symbol below it.
U32 ELFAPI_FindFuncSymAtAddr(const ELF_FILE* file, U64 addr, bool exact) {
  if (!_ready(file) || !file->funcSyms || !file->funcSymCount) return ~0U;
  ELF_SYM** b = file->funcSyms;
  ELF_SYM** e = b + file->funcSymCount;
  U64 key = ELFAPI_AlignDown(addr);
  // The first entry is the fallback for ~0 and for an address below all symbols. With exact set,
  // the comparison further down turns it away unless its value really equals addr.
  ELF_SYM** it = b;
  if (addr != ~0ULL) {
    // Last entry whose aligned value is at or below the key.
    ELF_SYM** up = std::upper_bound(b, e, key, [](U64 k, const ELF_SYM* s) {
      return k < ELFAPI_GetSymValueAligned(s);
    });
    if (up != b) it = up - 1;
  }
  U64 idx = (U64)(*it - file->symbols);
  if (idx >= file->symCount) return ~0U;
  // The comparison is with addr, not with the aligned key: with alignment 4, address 0x1042 finds
  // the symbol at 0x1040 when exact is false and nothing when it is true.
  if (exact && ELFAPI_GetSymValueAligned(*it) != addr) return ~0U;
  return (U32)idx;
}

/* ---- per-kind lists ------------------------------------------------- */

static U32 _count(const ELF_FILE* f, int id) { return _ready(f) ? ELFAPI_GetListedDieCount(f, id) : 0; }

static ELF_SYM_HANDLE _handle(const ELF_FILE* f, int id, U32 i) {
  if (!_ready(f)) return 0;
  return ELFAPI_MakeDieHandle(f, ELFAPI_GetListedDie(const_cast<ELF_FILE*>(f), id, i));
}

// These pairs differ only in the list they name. Count and handle must use the same list id, or an
// index taken from the count would address entries of another kind.
U32 ELFAPI_GetCompUnitCount(const ELF_FILE* f) { return _count(f, ELF_LIST_UNITS); }
ELF_SYM_HANDLE ELFAPI_GetCompUnitHandle(const ELF_FILE* f, U32 i) { return _handle(f, ELF_LIST_UNITS, i); }
U32 ELFAPI_GetGlobalVarCount(const ELF_FILE* f) { return _count(f, ELF_LIST_GLOBALS); }
ELF_SYM_HANDLE ELFAPI_GetGlobalVarHandle(const ELF_FILE* f, U32 i) { return _handle(f, ELF_LIST_GLOBALS, i); }
U32 ELFAPI_GetTypeCount(const ELF_FILE* f) { return _count(f, ELF_LIST_TYPES); }
ELF_SYM_HANDLE ELFAPI_GetTypeHandle(const ELF_FILE* f, U32 i) { return _handle(f, ELF_LIST_TYPES, i); }
U32 ELFAPI_GetNamespaceCount(const ELF_FILE* f) { return _count(f, ELF_LIST_NAMESPACES); }
ELF_SYM_HANDLE ELFAPI_GetNamespaceHandle(const ELF_FILE* f, U32 i) { return _handle(f, ELF_LIST_NAMESPACES, i); }
U32 ELFAPI_GetFuncCount(const ELF_FILE* f) { return _count(f, ELF_LIST_FUNCS); }
ELF_SYM_HANDLE ELFAPI_GetFuncHandle(const ELF_FILE* f, U32 i) { return _handle(f, ELF_LIST_FUNCS, i); }
U32 ELFAPI_GetInlinedFuncCount(const ELF_FILE* f) { return _count(f, ELF_LIST_INLINED); }
ELF_SYM_HANDLE ELFAPI_GetInlinedFuncHandle(const ELF_FILE* f, U32 i) { return _handle(f, ELF_LIST_INLINED, i); }

/* ---- source lines --------------------------------------------------- */

U32 ELFAPI_GetSrcLineCount() {
  ELF_FILE* f = ELFAPI_GetProgramFile();
  ELF_MODEL* m = _ready(f) ? ELFAPI_GetModel(f) : nullptr;
  return m ? m->lineRowCount : 0;
}

// Gives back the decoded rows of units that lie wholly below end. With units starting at rows 0,
// 100 and 250, an end of 200 releases the first but keeps the second. Row pointers obtained
// earlier for released units must not be used any more.
void ELFAPI_ReleaseSrcLines(const ELF_FILE* file, U32 end) {
  ELF_MODEL* m = ELFAPI_GetModel(file);
  if (!m) return;
  std::vector<DwarfLineTable*> done;
  // Only units that start before end: those after it may be being read.
  for (const ELF_MODEL::LineUnit& u : m->lineUnits) {
    if (u.firstRow >= end) break;
    // The sum is made in 64 bits so that it can't wrap. A unit that reaches past end keeps its
    // rows, since some of them may still be wanted.
    if (!u.table || u.table->released || (U64)u.firstRow + u.table->rowCount > end) continue;
    done.push_back(u.table);
  }
  _dwarf_lineno_release_rows_many(done.data(), done.size());
}

const CARR_ARRAY* ELFAPI_GetMacroList(const ELF_FILE* file) {
  ELF_MODEL* m = ELFAPI_GetModel(file);
  return m ? &m->macros : nullptr;
}

// File entry of a line table by its number, or null.
static const DwarfFileEntry* _file_entry(const DwarfLineTable* lt, U64 number) {
  if (!lt) return nullptr;
  // Before DWARF 5 files are numbered from 1 and 0 means no file; from version 5 they are numbered
  // from 0. So number 2 is the second entry in a version 4 table and the third in a version 5
  // table.
  if (lt->version < 5) {
    if (number == 0) return nullptr;
    number--;
  }
  U64 i = 0;
  for (const DwarfFileEntry* e = lt->fileHead; e; e = e->next, i++)
    if (i == number) return e;
  return nullptr;
}

// One row of a unit's decoded table as a source line.
static void _src_line(const ELF_MODEL* m, const ELF_MODEL::LineUnit& u, const DwarfLineRow* r,
                      ELF_SRC_LINE* out) {
  out->line = (U32)r->line;
  out->column = (U32)r->column;
  out->address = r->address;
  // The unit offset is added because file numbers restart in each unit. File 3 of a unit at 0x200
  // gets the key 0x203, cut to 32 bits.
  out->fileKey = (U32)(u.unitOffset + r->file);
  // Only the low three bits are replaced; the others keep what the caller had, so out must be
  // initialised. A statement row that also ends a sequence gets 2 + 4 = 6.
  out->flags = (out->flags & ~7U) | (r->basicBlock ? 1 : 0) | (r->isStmt ? 2 : 0) |
               (r->endSequence ? 4 : 0);
  out->path = "";
  // The model's path list is indexed by the raw file number, with no shift for the table version.
  // The table's own file entries are the fallback, and path is never left null.
  const char* own = r->file < u.pathCount ? m->linePaths[u.pathStart + r->file] : nullptr;
  if (own) {
    out->path = own;
    return;
  }
  const DwarfFileEntry* e = _file_entry(u.table, r->file);
  if (!e) {
    ELFAPI_ReportDwarfError(nullptr, 13, "dwarf_linesrc");
    return;
  }
  out->path = e->fullPath ? e->fullPath : (e->name ? e->name : "");
}

// The first unit starting after row i.
static std::vector<ELF_MODEL::LineUnit>::const_iterator _unit_after(const ELF_MODEL* m, U32 i) {
  // Units must be sorted by first row. With starts 0, 100, 100 and 250, row 120 gives the unit at
  // 250, and stepping back lands on the last unit that starts at 100. Callers must test for begin
  // before stepping back.
  return std::upper_bound(m->lineUnits.begin(), m->lineUnits.end(), i,
                          [](U32 row, const ELF_MODEL::LineUnit& x) { return row < x.firstRow; });
}

// The unit holding row i with its rows decoded, or null.
static const ELF_MODEL::LineUnit* _row_unit(const ELF_MODEL* m, U32 i) {
  if (!m || i >= m->lineRowCount || m->lineUnits.empty()) return nullptr;
  // The last unit starting at or before the row.
  auto u = _unit_after(m, i);
  if (u == m->lineUnits.begin()) return nullptr;
  --u;
  // The order matters: _dwarf_lineno_rows makes sure the rows are decoded before rowCount and
  // rowData are used. This is also how released rows come back on the next access.
  if (!u->table || _dwarf_lineno_rows(u->table) != 0 || i - u->firstRow >= u->table->rowCount) return nullptr;
  return &*u;
}

// Lends the rows from first to the end of its unit without copying. For a unit of 150 rows
// starting at row 100, first 120 returns 130, and the caller goes on at 250. The pointers hold
// until the unit's rows are released. The outputs are untouched when 0 is returned.
U32 ELFAPI_GetSrcLineRows(const ELF_FILE* file, U32 first, const DwarfLineRow** rows,
                          const char* const** paths, U32* pathCount) {
  ELF_MODEL* m = ELFAPI_GetModel(file);
  const ELF_MODEL::LineUnit* u = rows && paths && pathCount ? _row_unit(m, first) : nullptr;
  if (!u) return 0;
  U64 k = first - u->firstRow;
  *rows = &u->table->rowData[k];
  *paths = u->pathCount ? &m->linePaths[u->pathStart] : nullptr;
  *pathCount = u->pathCount;
  return (U32)(u->table->rowCount - k);
}

// Works from the summaries kept for each unit, so no rows have to be decoded.
bool ELFAPI_GetSrcLineBounds(const ELF_FILE* file, ELF_SRC_LINE_BOUNDS* out) {
  ELF_MODEL* m = ELFAPI_GetModel(file);
  if (!m || !out || !m->lineRowCount) return false;
  *out = ELF_SRC_LINE_BOUNDS{~0ULL, 0, 0, false, true};
  const ELF_MODEL::LineUnit* prev = nullptr;
  for (const ELF_MODEL::LineUnit& u : m->lineUnits) {
    if (u.lowAddr > u.highAddr) continue;   // no rows
    out->lowAddr = std::min(out->lowAddr, u.lowAddr);
    out->highAddr = std::max(out->highAddr, u.highAddr);
    out->maxColumn = std::max(out->maxColumn, u.maxColumn);
    out->anyStmt = out->anyStmt || u.anyStmt;
    // Units in turn: each one's rows rise, and none starts below the end
    // of the one before.
    out->ascending = out->ascending && u.ascending && (!prev || prev->highAddr <= u.lowAddr);
    prev = &u;
  }
  return true;
}

// Reads the unread tables of the units holding rows first to end - 1, on
// up to four threads; with ahead set, only those of units that start at or
// after first, on the calling thread alone (it runs beside the one that
// passes over the rows, whose rows ahead go into pages used before: one
// thread reads them faster than that one passes over them).
static void _read_src_lines(const ELF_FILE* file, U32 first, U32 end, bool ahead) {
  ELF_MODEL* m = ELFAPI_GetModel(file);
  if (!m || first >= end) return;
  std::vector<DwarfLineTable*> tables;
  auto u = _unit_after(m, first);
  if (u != m->lineUnits.begin()) {
    --u;
    // The unit that holds first belongs to the thread passing over the rows, so reading ahead
    // starts with the next one.
    if (ahead && u->firstRow < first) ++u;
  }
  for (; u != m->lineUnits.end() && u->firstRow < end; ++u)
    if (u->table && u->table->released) tables.push_back(u->table);
  // With 8 hardware threads and 6 tables this gives 4 workers: three new threads and the caller.
  // hardware_concurrency may return 0, and then nothing is read here and _row_unit decodes the
  // rows when they are asked for.
  size_t workers = std::min<size_t>({std::thread::hardware_concurrency(), ahead ? 1u : 4u, tables.size()});
  if (workers < (ahead ? 1u : 2u)) return;   // read on first use
  // The shared counter hands each table to one worker, so no table is read twice and a fast worker
  // simply takes more of them. It also lets the work finish if fewer threads could be started.
  std::atomic<size_t> next{0};
  auto work = [&]() {
    for (size_t k; (k = next++) < tables.size();) _dwarf_lineno_rows_quiet(tables[k]);
  };
  std::vector<std::thread> threads;
  for (size_t t = 1; t < workers; t++) {
    try {
      threads.emplace_back(work);
    } catch (...) {
      break;   // fewer threads
    }
  }
  work();
  // The workers use tables and next by reference, so they must end before this function returns.
  // Destroying a thread that was not joined would also end the program.
  for (std::thread& t : threads) t.join();
}

void ELFAPI_ReadSrcLines(const ELF_FILE* file, U32 first, U32 end) { _read_src_lines(file, first, end, false); }

void ELFAPI_ReadSrcLinesAhead(const ELF_FILE* file, U32 first, U32 end) { _read_src_lines(file, first, end, true); }

void ELFAPI_RecycleSrcLineRows(const ELF_FILE* file, U32 rows) {
  if (ELFAPI_GetModel(file) && file->dwarf) _dwarf_lineno_recycle_rows(file->dwarf, rows);
}

// Gives the same span as ELFAPI_GetSrcLineRows but without decoding rows, so it also works after a
// release. With units at 100 and 250, first 120 returns 250 - 120 = 130.
U32 ELFAPI_GetSrcLineFiles(const ELF_FILE* file, U32 first, const U32** numbers, U32* numberCount,
                           const char* const** paths, U32* pathCount) {
  ELF_MODEL* m = ELFAPI_GetModel(file);
  if (!m || !numbers || !numberCount || !paths || !pathCount || first >= m->lineRowCount) return 0;
  auto u = _unit_after(m, first);
  if (u == m->lineUnits.begin()) return 0;
  // Its rows may have gone back: the next unit's first row ends them.
  U32 end = u == m->lineUnits.end() ? m->lineRowCount : u->firstRow;
  --u;
  if (!u->table) return 0;
  *numbers = u->fileCount ? &m->lineFiles[u->fileStart] : nullptr;
  *numberCount = u->fileCount;
  *paths = u->pathCount ? &m->linePaths[u->pathStart] : nullptr;
  *pathCount = u->pathCount;
  return end - first;
}

// This goes through _row_unit, so it may decode the unit's rows although only the offset is
// returned.
U64 ELFAPI_GetSrcLineUnitOffset(const ELF_FILE* file, U32 i) {
  const ELF_MODEL::LineUnit* u = _row_unit(ELFAPI_GetModel(file), i);
  return u ? u->unitOffset : ~0ULL;
}

I32 ELFAPI_GetSrcLine(const ELF_FILE* file, U32 i, ELF_SRC_LINE* out) {
  ELF_MODEL* m = ELFAPI_GetModel(file);
  const ELF_MODEL::LineUnit* u = out ? _row_unit(m, i) : nullptr;
  if (!u) return -1;
  _src_line(m, *u, &u->table->rowData[i - u->firstRow], out);
  return 0;
}

// Stops at the end of the unit that holds first, so a result below room does not mean the last
// line was reached. For a unit of rows 100 to 249, first 240 with room 64 gives 10 lines, and the
// next call starts at 250.
U32 ELFAPI_GetSrcLines(const ELF_FILE* file, U32 first, ELF_SRC_LINE* out, U32 room) {
  ELF_MODEL* m = ELFAPI_GetModel(file);
  const ELF_MODEL::LineUnit* u = out && room ? _row_unit(m, first) : nullptr;
  if (!u) return 0;
  U64 k = first - u->firstRow;
  U64 n = u->table->rowCount - k;
  if (n > room) n = room;
  const DwarfLineRow* r = &u->table->rowData[k];
  for (U64 j = 0; j < n; j++) {
    // Cleared first because _src_line keeps the upper flag bits it finds.
    out[j] = ELF_SRC_LINE{};
    _src_line(m, *u, &r[j], &out[j]);
  }
  return (U32)n;
}
