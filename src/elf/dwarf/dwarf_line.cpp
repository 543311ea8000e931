// dwarf_line.cpp: line-number programs of ".debug_line" (DWARF 2 to 5):
// header, directory and file tables with full paths, and the state machine.

#include "elf/dwarf/dwarf_internal.h"
#include "foundation/os/alloc.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>
#include <sys/mman.h>
#include <unistd.h>

enum {
  DW_LNCT_path = 1, DW_LNCT_directory_index = 2, DW_LNCT_timestamp = 3, DW_LNCT_size = 4,
  DW_LNCT_MD5 = 5
};

/* ---- paths ---------------------------------------------------------- */

int _dwarf_path_is_relative(const char* text, I64 length) {
  if (!text || length <= 0) return 0;
  if (text[0] == '.') return 1;
  const char* colon = (const char*)memchr(text, ':', (size_t)length);
  if (colon && colon != text) {
    // A drive prefix: one letter or '_' before the colon, blanks before it.
    const char* p = colon - 1;
    char d = *p;
    bool letter = (d >= 'A' && d <= 'Z') || (d >= 'a' && d <= 'z') || d == '_';
    bool blanks = true;
    for (const char* q = text; q < p; q++)
      if (*q != ' ' && *q != '\t') blanks = false;
    if (letter && blanks) return 0;
  }
  if (text[0] == '/' || text[0] == '\\') return 0;
  return 1;
}

int _dwarf_path_join(const char* first, I64 firstLen, const char* second, I64 secondLen,
                     const char* name, I64 nameLen, char** result) {
  if (!result) return 0;
  *result = nullptr;
  bool hasFirst = first && firstLen > 0, hasSecond = second && secondLen > 0;
  if (!hasFirst && !hasSecond) return 0;
  bool hasName = name && nameLen > 0;
  size_t n = (hasFirst ? firstLen : 0) + (hasSecond ? secondLen : 0) + (hasName ? nameLen : 0) + 3;
  char* r = (char*)malloc(n);
  if (!r) return 1;
  size_t at = 0;
  auto put = [&](const char* s, I64 len) {
    if (at) r[at++] = '/';
    memcpy(r + at, s, (size_t)len);
    at += (size_t)len;
  };
  if (hasFirst) put(first, firstLen);
  if (hasSecond) put(second, secondLen);
  if (hasName) put(name, nameLen);
  r[at] = 0;
  *result = r;
  return 0;
}

/* ---- tables --------------------------------------------------------- */

void _dwarf_lineno_free(DwarfLineTable* lt) {
  if (!lt) return;
  for (DwarfFileEntry* f = lt->fileHead; f;) {
    DwarfFileEntry* n = f->next;
    free(f->fullPath);
    free(f);
    f = n;
  }
  _dwarf_lineno_release_rows(lt);
  free(lt->stdOpcodeLengths);
  free(lt->dirs);
  free(lt->dirLengths);
  free(lt->fileNames);
  free(lt->rows);
  free(lt->dirFormatType);
  free(lt->dirFormatForm);
  free(lt->fileFormatType);
  free(lt->fileFormatForm);
  free(lt);
}

static void _append_file(DwarfLineTable* lt, DwarfFileEntry* f) {
  if (lt->fileTail) lt->fileTail->next = f; else lt->fileHead = f;
  lt->fileTail = f;
  lt->fileCount++;
}

static thread_local bool _onSide;   // this thread reads a table on the side

// State shared by the header readers of one table.
struct LineCtx {
  DwarfDebug* dbg;
  DwarfCu* cu;
  DwarfSection* sec;   // ".debug_line"
  DwarfLineTable* lt;
  int offsetSize;      // of the line program's own header
  const char* compDir;
  U64 compDirLen;
  bool again;          // a second run: file entries are listed already
};

// DWARF 2-4 file entry (also DW_LNE_define_file).
static int _add_file(LineCtx* x, BYTE_CURSOR* c) {
  DwarfFileEntry* f = (DwarfFileEntry*)calloc(1, sizeof(DwarfFileEntry));
  if (!f) { DWERR(x->dbg, nullptr, DWE_NOMEM); return DWE_NOMEM; }
  f->name = BYTES_Str(c);
  f->dirIndex = BYTES_Uleb(c);
  f->mtime = BYTES_Uleb(c);
  f->size = BYTES_Uleb(c);
  if (!BYTES_Ok(c)) {
    free(f);
    DWERR(x->dbg, nullptr, DWE_LINE_HEADER);
    return DWE_LINE_HEADER;
  }
  DwarfLineTable* lt = x->lt;
  if (f->dirIndex > lt->dirCount) {
    free(f);
    DWERR(x->dbg, nullptr, DWE_LINE_DIR);
    return DWE_LINE_DIR;
  }
  I64 nameLen = (I64)strlen(f->name);
  if (_dwarf_path_is_relative(f->name, nameLen)) {
    const char* dir = f->dirIndex ? lt->dirs[f->dirIndex - 1] : nullptr;
    I64 dirLen = f->dirIndex ? lt->dirLengths[f->dirIndex - 1] : 0;
    bool dirAbs = dir && !_dwarf_path_is_relative(dir, dirLen);
    if (_dwarf_path_join(dirAbs ? nullptr : x->compDir, dirAbs ? 0 : (I64)x->compDirLen, dir, dirLen,
                         f->name, nameLen, &f->fullPath)) {
      free(f);
      DWERR(x->dbg, nullptr, DWE_NOMEM);
      return DWE_NOMEM;
    }
  }
  _append_file(lt, f);
  return 0;
}

static int _include_dirs_v4(LineCtx* x, BYTE_CURSOR* c) {
  BYTE_CURSOR scan = *c;
  U64 n = 0;
  for (;;) {
    const char* s = BYTES_Str(&scan);
    if (!BYTES_Ok(&scan)) {
      DWERR(x->dbg, nullptr, DWE_LINE_HEADER);
      return DWE_LINE_HEADER;
    }
    if (!*s) break;
    n++;
  }
  DwarfLineTable* lt = x->lt;
  lt->dirs = (const char**)calloc(n ? n : 1, sizeof(const char*));
  lt->dirLengths = (U16*)calloc(n ? n : 1, sizeof(U16));
  if (!lt->dirs || !lt->dirLengths) { DWERR(x->dbg, nullptr, DWE_NOMEM); return DWE_NOMEM; }
  for (U64 i = 0; i < n; i++) {
    lt->dirs[i] = BYTES_Str(c);
    size_t len = strlen(lt->dirs[i]);
    lt->dirLengths[i] = (U16)(len > 0xffff ? 0xffff : len);
  }
  lt->dirCount = n;
  BYTES_U8(c);   // the empty name
  return 0;
}

// A text of a DWARF 5 entry; *skipped when the form carries no text.
static int _entry_text(LineCtx* x, BYTE_CURSOR* c, U64 form, const char** text) {
  *text = nullptr;
  U64 idx = 0;
  switch (form) {
    case DW_FORM_string:
      *text = BYTES_Str(c);
      return !BYTES_Ok(c) ? DWE_LINE_HEADER : 0;
    case DW_FORM_strp: case DW_FORM_line_strp: {
      U64 off = BYTES_U(c, x->offsetSize);
      if (!BYTES_Ok(c)) return DWE_LINE_HEADER;
      if (_dwarf_read_string_from_section(x->dbg, form == DW_FORM_strp ? DSK_STR : DSK_LINE_STR, off,
                                          text, nullptr) != 0) {
        DWERR(x->dbg, nullptr, DWE_ARGUMENT);
        return DWE_ARGUMENT;
      }
      return 0;
    }
    case DW_FORM_strx: case DW_FORM_strx1: case DW_FORM_strx2: case DW_FORM_strx3:
    case DW_FORM_strx4: {
      // The offsets base is read from the unit, which only the loading
      // thread may do: a table on the side gives up here.
      if (_onSide) return DWE_ARGUMENT;
      int rc = form == DW_FORM_strx
                   ? _dwarf_read_strx_uleb(x->dbg, c->data, c->size, &c->pos, x->cu, &idx, text, nullptr)
                   : _dwarf_read_strx_fixed(x->dbg, c->data, c->size, &c->pos, (int)(form - DW_FORM_strx1 + 1),
                                            x->cu, &idx, text, nullptr);
      if (rc) {
        DWERR(x->dbg, nullptr, DWE_ARGUMENT);
        return DWE_ARGUMENT;
      }
      return 0;
    }
    default:
      return _dwarf_form_skip(x->dbg, x->sec, &c->pos, c->size, x->lt->addressSize, form)
                 ? DWE_LINE_HEADER : 0;
  }
}

static U64 _entry_number(LineCtx* x, BYTE_CURSOR* c, U64 form, const U64* accepted, int n) {
  for (int i = 0; i < n; i++)
    if (accepted[i] == form) {
      switch (form) {
        case DW_FORM_data1: return BYTES_U8(c);
        case DW_FORM_data2: return BYTES_U(c, 2);
        case DW_FORM_data4: return BYTES_U(c, 4);
        case DW_FORM_data8: return BYTES_U(c, 8);
        case DW_FORM_udata: return BYTES_Uleb(c);
      }
    }
  _dwarf_form_skip(x->dbg, x->sec, &c->pos, c->size, x->lt->addressSize, form);
  return 0;
}

static int _read_formats(LineCtx* x, BYTE_CURSOR* c, U8* count, U64** types, U64** forms) {
  *count = BYTES_U8(c);
  *types = (U64*)calloc(*count ? *count : 1, sizeof(U64));
  *forms = (U64*)calloc(*count ? *count : 1, sizeof(U64));
  if (!*types || !*forms) { DWERR(x->dbg, nullptr, DWE_NOMEM); return DWE_NOMEM; }
  for (U8 i = 0; i < *count; i++) {
    (*types)[i] = BYTES_Uleb(c);
    (*forms)[i] = BYTES_Uleb(c);
  }
  return !BYTES_Ok(c) ? DWE_LINE_HEADER : 0;
}

// Entry counts come from the file: more entries than bytes left cannot be
// real, and would only make the reader allocate or loop without end.
static bool _count_plausible(BYTE_CURSOR* c, U64 n) { return n <= c->size - c->pos; }

static int _include_dirs_v5(LineCtx* x, BYTE_CURSOR* c) {
  DwarfLineTable* lt = x->lt;
  int rc = _read_formats(x, c, &lt->dirFormatCount, &lt->dirFormatType, &lt->dirFormatForm);
  if (rc) return rc;
  U64 n = BYTES_Uleb(c);
  if (!BYTES_Ok(c) || !_count_plausible(c, n)) {
    DWERR(x->dbg, nullptr, DWE_LINE_HEADER);
    return DWE_LINE_HEADER;
  }
  lt->dirs = (const char**)calloc(n ? n : 1, sizeof(const char*));
  lt->dirLengths = (U16*)calloc(n ? n : 1, sizeof(U16));
  if (!lt->dirs || !lt->dirLengths) { DWERR(x->dbg, nullptr, DWE_NOMEM); return DWE_NOMEM; }
  lt->dirCount = n;
  for (U64 i = 0; i < n; i++) {
    for (U8 k = 0; k < lt->dirFormatCount; k++) {
      if (lt->dirFormatType[k] == DW_LNCT_path) {
        const char* t = nullptr;
        rc = _entry_text(x, c, lt->dirFormatForm[k], &t);
        if (rc) return rc;
        lt->dirs[i] = t;
        size_t len = t ? strlen(t) : 0;
        lt->dirLengths[i] = (U16)(len > 0xffff ? 0xffff : len);
      } else if (_dwarf_form_skip(x->dbg, x->sec, &c->pos, c->size, lt->addressSize, lt->dirFormatForm[k])) {
        return DWE_LINE_HEADER;
      }
    }
    if (!BYTES_Ok(c)) return DWE_LINE_HEADER;
  }
  return 0;
}

static int _file_list_v5(LineCtx* x, BYTE_CURSOR* c) {
  DwarfLineTable* lt = x->lt;
  int rc = _read_formats(x, c, &lt->fileFormatCount, &lt->fileFormatType, &lt->fileFormatForm);
  if (rc) return rc;
  U64 n = BYTES_Uleb(c);
  if (!BYTES_Ok(c) || !_count_plausible(c, n)) {
    DWERR(x->dbg, nullptr, DWE_LINE_HEADER);
    return DWE_LINE_HEADER;
  }
  bool hasPath = false, hasDir = false;
  for (U8 k = 0; k < lt->fileFormatCount; k++) {
    if (lt->fileFormatType[k] == DW_LNCT_path) hasPath = true;
    if (lt->fileFormatType[k] == DW_LNCT_directory_index) hasDir = true;
  }
  static const U64 dirForms[] = {DW_FORM_data1, DW_FORM_data2, DW_FORM_udata};
  static const U64 timeForms[] = {DW_FORM_data4, DW_FORM_data8, DW_FORM_udata};
  static const U64 sizeForms[] = {DW_FORM_data1, DW_FORM_data2, DW_FORM_data4, DW_FORM_data8, DW_FORM_udata};
  for (U64 i = 0; i < n; i++) {
    const char* name = nullptr;
    U64 dir = 0, mtime = 0, size = 0;
    for (U8 k = 0; k < lt->fileFormatCount; k++) {
      U64 form = lt->fileFormatForm[k];
      switch (lt->fileFormatType[k]) {
        case DW_LNCT_path: rc = _entry_text(x, c, form, &name); break;
        case DW_LNCT_directory_index: dir = _entry_number(x, c, form, dirForms, 3); break;
        case DW_LNCT_timestamp: mtime = _entry_number(x, c, form, timeForms, 3); break;
        case DW_LNCT_size: size = _entry_number(x, c, form, sizeForms, 5); break;
        case DW_LNCT_MD5:
          if (form == DW_FORM_data16) BYTES_Bytes(c, 16);
          else _dwarf_form_skip(x->dbg, x->sec, &c->pos, c->size, lt->addressSize, form);
          break;
        default: _dwarf_form_skip(x->dbg, x->sec, &c->pos, c->size, lt->addressSize, form); break;
      }
      if (rc) return rc;
      if (!BYTES_Ok(c)) { DWERR(x->dbg, nullptr, DWE_LINE_HEADER); return DWE_LINE_HEADER; }
    }
    if (!hasPath || !hasDir) continue;
    if (dir >= lt->dirCount) {
      DWERR(x->dbg, nullptr, DWE_LINE_DIR);
      return DWE_LINE_DIR;
    }
    DwarfFileEntry* f = (DwarfFileEntry*)calloc(1, sizeof(DwarfFileEntry));
    if (!f) { DWERR(x->dbg, nullptr, DWE_NOMEM); return DWE_NOMEM; }
    f->name = name;
    f->dirIndex = dir;
    f->mtime = mtime;
    f->size = size;
    I64 nameLen = name ? (I64)strlen(name) : 0;
    if (name && _dwarf_path_is_relative(name, nameLen)) {
      const char* d = lt->dirs[dir];
      I64 dl = lt->dirLengths[dir];
      bool rel = d && _dwarf_path_is_relative(d, dl);
      if (_dwarf_path_join(rel ? lt->dirs[0] : nullptr, rel ? lt->dirLengths[0] : 0, d, dl, name,
                           nameLen, &f->fullPath)) {
        free(f);
        DWERR(x->dbg, nullptr, DWE_NOMEM);
        return DWE_NOMEM;
      }
    }
    _append_file(lt, f);
  }
  return 0;
}

/* ---- state machine -------------------------------------------------- */

struct LineRegs {
  U64 address, file, line, column;
  I32 isStmt, basicBlock;
  bool suppress;
  bool atZero;                  // the sequence was set to address 0
};

static void _reset(LineRegs* r, const DwarfLineTable* lt) {
  r->address = 0;
  r->file = 1;
  r->line = 1;
  r->column = 0;
  r->isStmt = lt->defaultIsStmt;
  r->basicBlock = 0;
  r->suppress = false;
  r->atZero = false;
}

static U32 _sat32(U64 v) { return v > 0xffffffffULL ? 0xffffffffU : (U32)v; }

// Rows of a large table live in paged memory, not among the small records
// of the heap, so that giving them back returns their memory to the system
// at once; small tables stay in the heap. Each row takes at least one byte
// of its program, so a table has room for every row its program can emit
// in the handle's row region, at the place its program has in the
// section: one reservation for all tables, whose pages never touched take
// no memory, and whose tables neither move while they grow nor shrink
// when complete. Tables given back together return their pages in one
// call (each unmapping makes every processor of the process drop its
// address cache). A table whose program overlaps one already there (a
// malformed file) gets a mapping of its own.
static const U64 PAGED_ROWS_MIN = 16u << 10;

static U64 _page() {
  static const U64 page = (U64)sysconf(_SC_PAGESIZE);
  return page;
}

static U64 _page_bytes(U64 rows) {
  U64 b = rows * sizeof(DwarfLineRow);
  return (b + _page() - 1) / _page() * _page();
}

// Rows read while a pass gives each table's rows back once it has gone
// past them (see _dwarf_lineno_recycle_rows) take their room in a pool
// instead, where rows given back leave their pages present for the next
// table: the pass then neither makes fresh pages present (each cleared by
// the system) nor returns any (each return makes every processor of the
// process drop its address cache). Room is taken lowest first, so the pool
// takes little more memory than the most rows it holds at once.
struct DwarfRowPool {
  U8* base = nullptr;
  U64 rows = 0;                 // room, in rows
  U64 present = 0;              // rows below this had their pages made present
  std::map<U64, U64> spans;     // free room: first row -> end
  U64 placed = 0;               // tables with rows in the pool
  bool open = false;            // tables may take room
};

struct DwarfRowRegion {
  std::mutex lock;        // tables are read on more than one thread
  U8* base = nullptr;     // null when the reservation failed
  U64 size = 0;           // bytes reserved
  std::map<U64, U64> claims;  // program start -> end of the tables placed
  DwarfRowPool pool;      // under lock too
};

static DwarfRowRegion* _region(DwarfDebug* dbg) {
  static std::mutex made;
  std::lock_guard<std::mutex> l(made);
  if (!dbg->rowRegion) {
    DwarfRowRegion* r = new (std::nothrow) DwarfRowRegion;
    if (!r) return nullptr;
    DwarfSection* sec = _dwarf_find_section(dbg, DSK_LINE);
    U64 rows = sec ? sec->size : 0;
    if (rows && rows <= (~0ULL >> 2) / sizeof(DwarfLineRow)) {
      void* p = mmap(nullptr, _page_bytes(rows), PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
      if (p != MAP_FAILED) {
        r->base = (U8*)p;
        r->size = _page_bytes(rows);
      }
    }
    dbg->rowRegion = r;
  }
  return dbg->rowRegion;
}

static void _pool_unmap(DwarfRowPool& p) {
  if (p.base) munmap(p.base, _page_bytes(p.rows));
  p = DwarfRowPool();
}

void _dwarf_lineno_region_free(DwarfDebug* dbg) {
  if (!dbg || !dbg->rowRegion) return;
  if (dbg->rowRegion->base) munmap(dbg->rowRegion->base, dbg->rowRegion->size);
  _pool_unmap(dbg->rowRegion->pool);
  delete dbg->rowRegion;
  dbg->rowRegion = nullptr;
}

void _dwarf_lineno_recycle_rows(DwarfDebug* dbg, U64 rows) {
  DwarfRowRegion* r = dbg ? _region(dbg) : nullptr;
  if (!r) return;
  std::lock_guard<std::mutex> l(r->lock);
  DwarfRowPool& p = r->pool;
  // A pool still holding rows stays until they go back (or the handle
  // goes); the pages of its free room go back now.
  if (!rows) {
    p.open = false;
    if (!p.placed) {
      _pool_unmap(p);
      return;
    }
    for (const std::pair<const U64, U64>& span : p.spans) {
      U64 b = (span.first * sizeof(DwarfLineRow) + _page() - 1) / _page() * _page();
      U64 e = span.second * sizeof(DwarfLineRow) / _page() * _page();
      if (b < e) madvise(p.base + b, e - b, MADV_DONTNEED);
    }
    p.present = 0;
    return;
  }
  // No pass holds more rows than the section's programs can make (a row
  // takes a byte of its program at least).
  DwarfSection* sec = _dwarf_find_section(dbg, DSK_LINE);
  if (!sec || !sec->size) return;
  if (rows > sec->size) rows = sec->size;
  if (p.base && (p.placed || p.rows >= rows)) {
    p.open = true;
    return;
  }
  _pool_unmap(p);
  if (rows > (~0ULL >> 2) / sizeof(DwarfLineRow)) return;
  void* at = mmap(nullptr, _page_bytes(rows), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                  -1, 0);
  if (at == MAP_FAILED) return;
  p.base = (U8*)at;
  p.rows = _page_bytes(rows) / sizeof(DwarfLineRow);
  p.spans.emplace(0, p.rows);
  p.open = true;
}

// Gives a table room for count rows in the pool; false when the pool is
// off or has no free span that large. With populate set, room never used
// before has its pages made present at once (for rows known to come).
static bool _pool_claim(DwarfLineTable* lt, U64 count, bool populate) {
  DwarfRowRegion* r = lt->unit && lt->unit->dbg ? lt->unit->dbg->rowRegion : nullptr;
  if (!r || !count) return false;
  U64 first = 0, end = 0;
  bool fresh = false;
  {
    std::lock_guard<std::mutex> l(r->lock);
    DwarfRowPool& p = r->pool;
    if (!p.open) return false;
    // The lowest span that fits: rows given back are taken again before
    // room never used.
    auto it = p.spans.begin();
    while (it != p.spans.end() && it->second - it->first < count) ++it;
    if (it == p.spans.end()) return false;
    first = it->first;
    end = first + count;
    U64 spanEnd = it->second;
    p.spans.erase(it);
    if (end < spanEnd) p.spans.emplace(end, spanEnd);
    p.placed++;
    fresh = populate && end > p.present;
    if (fresh) p.present = end;
    lt->rowData = (DwarfLineRow*)(p.base + first * sizeof(DwarfLineRow));
  }
  if (fresh) SYS_MEM_Populate(lt->rowData, (size_t)(count * sizeof(DwarfLineRow)));
  lt->rowsInPages = 3;
  lt->rowsMapped = count;
  lt->rowCap = count;
  return true;
}

// Gives back to the pool a table's room from its row `from` to the room's
// end (its pages stay), joined with the free room either side. Caller
// holds the region's lock.
static void _pool_give(DwarfRowPool& p, const DwarfLineTable* lt, U64 from) {
  U64 first = (U64)((const U8*)lt->rowData - p.base) / sizeof(DwarfLineRow) + from;
  U64 end = first + (lt->rowsMapped - from);
  auto next = p.spans.lower_bound(first);
  if (next != p.spans.end() && next->first == end) {
    end = next->second;
    next = p.spans.erase(next);
  }
  if (next != p.spans.begin() && std::prev(next)->second == first) {
    auto prev = std::prev(next);
    first = prev->first;
    p.spans.erase(prev);
  }
  p.spans.emplace(first, end);
}

// A complete table's room in the pool past its rows goes back to the pool.
static void _pool_trim(DwarfLineTable* lt) {
  DwarfRowRegion* r = lt->unit && lt->unit->dbg ? lt->unit->dbg->rowRegion : nullptr;
  if (!r || lt->rowCount >= lt->rowsMapped) return;
  std::lock_guard<std::mutex> l(r->lock);
  if (!r->pool.base) return;
  _pool_give(r->pool, lt, lt->rowCount);
  lt->rowsMapped = lt->rowCap = lt->rowCount;
}

// Gives a table's room in the pool back to it (its pages stay).
static void _pool_release(DwarfLineTable* lt) {
  DwarfRowRegion* r = lt->unit && lt->unit->dbg ? lt->unit->dbg->rowRegion : nullptr;
  if (!r) return;
  std::lock_guard<std::mutex> l(r->lock);
  DwarfRowPool& p = r->pool;
  if (!p.base) return;
  _pool_give(p, lt, 0);
  if (p.placed) p.placed--;
  if (!p.placed && !p.open) _pool_unmap(p);
}

// Places a table's rows in the region; false when it has no room there.
static bool _region_claim(DwarfLineTable* lt) {
  DwarfDebug* dbg = lt->unit ? lt->unit->dbg : nullptr;
  U64 start = lt->programStart, end = lt->programEnd;
  if (!dbg || end <= start) return false;
  DwarfRowRegion* r = _region(dbg);
  if (!r) return false;
  std::lock_guard<std::mutex> l(r->lock);
  if (!r->base || end > r->size / sizeof(DwarfLineRow)) return false;
  auto next = r->claims.lower_bound(start);
  if (next != r->claims.end() && next->first < end) return false;
  if (next != r->claims.begin() && std::prev(next)->second > start) return false;
  r->claims.emplace(start, end);
  lt->rowData = (DwarfLineRow*)(r->base + start * sizeof(DwarfLineRow));
  lt->rowsInPages = 2;
  lt->rowsMapped = end - start;
  return true;
}

// Takes a table out of the region; with giveBack its pages go back to the
// system (those it shares with a neighbour stay).
static void _region_release(DwarfLineTable* lt, bool giveBack) {
  DwarfRowRegion* r = lt->unit && lt->unit->dbg ? lt->unit->dbg->rowRegion : nullptr;
  if (!r) return;
  std::lock_guard<std::mutex> l(r->lock);
  U64 start = lt->programStart;
  auto it = r->claims.find(start);
  if (it == r->claims.end()) return;
  U64 end = it->second;
  r->claims.erase(it);
  if (!giveBack) return;
  U64 page = _page();
  U64 b = (start * sizeof(DwarfLineRow) + page - 1) / page * page;
  U64 e = end * sizeof(DwarfLineRow) / page * page;
  if (b < e) madvise(r->base + b, e - b, MADV_DONTNEED);
}

// Makes room for cap rows (cap > 0), keeping the rows there are; false
// when memory runs out (the rows stay as they were).
static bool _resize_rows(DwarfLineTable* lt, U64 cap) {
  if (cap > (~0ULL >> 1) / sizeof(DwarfLineRow)) return false;
  U64 bytes = cap * sizeof(DwarfLineRow);
  if (lt->rowsInPages == 3) {
    // Rows in the pool have room for as many as came before; a table that
    // makes more moves to a mapping of its own.
    if (cap > lt->rowsMapped) {
      void* p = mmap(nullptr, _page_bytes(cap), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                     -1, 0);
      if (p == MAP_FAILED) return false;
      memcpy(p, lt->rowData, lt->rowCount * sizeof(DwarfLineRow));
      _pool_release(lt);
      lt->rowData = (DwarfLineRow*)p;
      lt->rowsInPages = 1;
      lt->rowsMapped = _page_bytes(cap) / sizeof(DwarfLineRow);
    }
  } else if (lt->rowsInPages == 2) {
    // A table has room in the region for as many rows as its program has
    // bytes; one that needs more anyway moves to a mapping of its own.
    if (cap > lt->rowsMapped) cap = lt->rowsMapped;
    if (cap <= lt->rowCount) {
      U64 want = lt->rowCount * 2;
      void* p = mmap(nullptr, _page_bytes(want), PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
      if (p == MAP_FAILED) return false;
      memcpy(p, lt->rowData, lt->rowCount * sizeof(DwarfLineRow));
      _region_release(lt, true);
      lt->rowData = (DwarfLineRow*)p;
      lt->rowsInPages = 1;
      lt->rowsMapped = _page_bytes(want) / sizeof(DwarfLineRow);
      cap = want;
    }
  } else if (lt->rowsInPages) {
    if (cap > lt->rowsMapped) {
      U64 have = _page_bytes(lt->rowsMapped), want = _page_bytes(cap);
      void* p = mremap(lt->rowData, have, want, MREMAP_MAYMOVE);
      if (p == MAP_FAILED) return false;
      lt->rowData = (DwarfLineRow*)p;
      lt->rowsMapped = want / sizeof(DwarfLineRow);
    }
  } else if (bytes >= PAGED_ROWS_MIN) {
    DwarfLineRow* old = lt->rowData;
    const U64 program = lt->programEnd > lt->programStart ? lt->programEnd - lt->programStart : 0;
    // In the pool, while a pass uses one: room for every row the program
    // can make, what it leaves unused given back when the table is done.
    if (program > lt->rowCount && _pool_claim(lt, program, false)) {
      if (lt->rowCount) memcpy(lt->rowData, old, lt->rowCount * sizeof(DwarfLineRow));
      free(old);
      return true;
    }
    if (program > lt->rowCount && _region_claim(lt)) {
      if (lt->rowCount) memcpy(lt->rowData, old, lt->rowCount * sizeof(DwarfLineRow));
      free(old);
      lt->rowCap = cap < lt->rowsMapped ? cap : lt->rowsMapped;
      return true;
    }
    U64 room = cap;
    if (program > room && program <= (~0ULL >> 1) / sizeof(DwarfLineRow)) room = program;
    void* p = mmap(nullptr, _page_bytes(room), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                   -1, 0);
    if (p != MAP_FAILED) {
      if (lt->rowCount) memcpy(p, lt->rowData, lt->rowCount * sizeof(DwarfLineRow));
      free(lt->rowData);
      lt->rowData = (DwarfLineRow*)p;
      lt->rowsInPages = 1;
      lt->rowsMapped = _page_bytes(room) / sizeof(DwarfLineRow);
    } else {
      DwarfLineRow* d = (DwarfLineRow*)realloc(lt->rowData, bytes);
      if (!d) return false;
      lt->rowData = d;
    }
  } else {
    DwarfLineRow* d = (DwarfLineRow*)realloc(lt->rowData, bytes);
    if (!d) return false;
    lt->rowData = d;
  }
  lt->rowCap = cap;
  return true;
}

static int _emit(DwarfDebug* dbg, DwarfLineTable* lt, const LineRegs* r) {
  if (r->suppress) return 0;
  if (lt->rowCount == lt->rowCap && !_resize_rows(lt, lt->rowCap ? lt->rowCap * 2 : 64)) {
    DWERR(dbg, nullptr, DWE_NOMEM);
    return DWE_NOMEM;
  }
  DwarfLineRow* row = &lt->rowData[lt->rowCount++];
  memset(row, 0, sizeof *row);
  row->address = r->address;
  row->file = _sat32(r->file);
  row->line = (U32)r->line;
  row->column = _sat32(r->column);
  row->basicBlock = r->basicBlock ? 1 : 0;
  row->isStmt = r->isStmt ? 1 : 0;
  row->atZero = r->atZero ? 1 : 0;
  return 0;
}

// Frees a table's rows; rows in the region give back their pages unless
// the caller gives back those of several tables at once.
static void _free_rows(DwarfLineTable* lt, bool giveBack = true) {
  if (lt->rowsInPages == 3) _pool_release(lt);
  else if (lt->rowsInPages == 2) _region_release(lt, giveBack);
  else if (lt->rowsInPages) munmap(lt->rowData, _page_bytes(lt->rowsMapped));
  else free(lt->rowData);
  lt->rowData = nullptr;
  lt->rowsInPages = 0;
  lt->rowsMapped = 0;
  lt->rowCount = lt->rowCap = 0;
}

// The rows are complete: give back the room kept for more.
static void _fit_rows(DwarfLineTable* lt) {
  if (!lt->rowData || lt->rowCount == lt->rowCap) return;
  if (lt->rowCount == 0) { _free_rows(lt); return; }
  if (lt->rowsInPages == 3) {
    _pool_trim(lt);
    return;
  }
  // Mapped rows keep their room: the pages past the last row were never
  // touched.
  if (lt->rowsInPages) {
    lt->rowCap = lt->rowCount;
    return;
  }
  _resize_rows(lt, lt->rowCount);
}

static int _run(LineCtx* x, U64 start, U64 end) {
  DwarfDebug* dbg = x->dbg;
  DwarfLineTable* lt = x->lt;
  BYTE_CURSOR c = _dwarf_cursor_sec(dbg, x->sec, start);
  if (end < c.size) c.size = end;
  LineRegs r;
  _reset(&r, lt);
  U64 seqFirst = lt->rowCount;  // first row of the current sequence
  int rc = 0;
  int addrSize = x->cu->addressSize ? x->cu->addressSize : (lt->addressSize ? lt->addressSize : 4);
  while (!rc && c.pos < c.size) {
    U8 op = BYTES_U8(&c);
    if (op == 0) {
      U64 len = BYTES_Uleb(&c);
      U64 subAt = c.pos;
      U8 sub = BYTES_U8(&c);
      switch (sub) {
        case 1:
          // Rows at the end address of their sequence cover no code.
          for (U64 k = lt->rowCount; k > seqFirst && lt->rowData[k - 1].address == r.address; k--)
            lt->rowData[k - 1].empty = 1;
          _reset(&r, lt);
          seqFirst = lt->rowCount;
          break;
        case 2:
          r.address = BYTES_U(&c, addrSize);
          if (r.address == 0 && !dbg->zeroIsCode) r.suppress = true;
          if (r.address == 0) r.atZero = true;
          break;
        case 3:
          if (!x->again) {
            rc = _add_file(x, &c);
          } else {
            BYTES_Str(&c);
            BYTES_Uleb(&c);
            BYTES_Uleb(&c);
            BYTES_Uleb(&c);
          }
          break;
        case 4: BYTES_Uleb(&c); break;
        default:
          if (len > c.size - subAt) c.pos = c.size;
          else c.pos = subAt + len;
          break;
      }
    } else if (op < lt->opcodeBase) {
      switch (op) {
        case 1: rc = _emit(dbg, lt, &r); r.basicBlock = 0; break;
        case 2: r.address += BYTES_Uleb(&c) * lt->minInstLength; break;
        case 3: r.line += (U64)BYTES_Sleb(&c); break;
        case 4: r.file = BYTES_Uleb(&c); break;
        case 5: r.column = BYTES_Uleb(&c); break;
        case 6: r.isStmt = !r.isStmt; break;
        case 7: r.basicBlock = 1; break;
        case 8: r.address += (U64)((255 - lt->opcodeBase) / lt->lineRange) * lt->minInstLength; break;
        case 9: r.address += BYTES_U(&c, 2); break;
        case 10: case 11: break;
        case 12: BYTES_Uleb(&c); break;
        default:
          // Opcodes of newer producers: their operand count is in the header.
          for (U8 k = 0; k < lt->stdOpcodeLengths[op]; k++) BYTES_Uleb(&c);
          break;
      }
    } else {
      U8 a = (U8)(op - lt->opcodeBase);
      r.address += (U64)(a / lt->lineRange) * lt->minInstLength;
      r.line += (U64)(I64)(lt->lineBase + a % lt->lineRange);
      rc = _emit(dbg, lt, &r);
      r.basicBlock = 0;
    }
  }
  // A program cut off inside an operation keeps the rows emitted before it,
  // as one that ends between operations does.
  (void)BYTES_Ok(&c);
  if (rc) _free_rows(lt);
  else _fit_rows(lt);
  return rc;
}

int _dwarf_lineno_run_program(DwarfCu* cu, DwarfLineTable* lt, const U8*, U64 start, U64 end,
                              const char* compDir, U64 compDirLen) {
  if (!cu || !cu->dbg || !lt) return DWE_ARGUMENT;
  LineCtx x = {cu->dbg, cu, _dwarf_find_section(cu->dbg, DSK_LINE), lt, cu->offsetSize, compDir,
               compDirLen, false};
  if (!x.sec) return DWE_ARGUMENT;
  return _run(&x, start, end);
}

/* ---- header --------------------------------------------------------- */

static int _lineno_read(DwarfCu* cu, DwarfSection* sec, U64 offset, const char* cd, DwarfError* err,
                        DwarfLineTable** out);

int _dwarf_lineno_init(DwarfDie* root, U64 offset, DwarfError* err) {
  if (!root || !root->cu || !root->cu->dbg) {
    DWERR(root ? root->dbg : nullptr, err, DWE_ARGUMENT);
    return DWE_ARGUMENT;
  }
  DwarfCu* cu = root->cu;
  DwarfSection* sec = _dwarf_find_section(cu->dbg, DSK_LINE);
  if (!sec) return 0;
  const char* cd = nullptr;
  if (dwarf_attrval_string(root, DW_AT_comp_dir, &cd, nullptr) != 0) cd = nullptr;
  DwarfLineTable* lt = nullptr;
  int rc = _lineno_read(cu, sec, offset, cd, err, &lt);
  if (rc == 0) cu->lines = lt;
  return rc;
}

DwarfLineTable* _dwarf_lineno_decode_quiet(DwarfCu* cu, U64 offset, const char* compDir) {
  if (!cu || !cu->dbg) return nullptr;
  DwarfSection* sec = _dwarf_find_section(cu->dbg, DSK_LINE);
  if (!sec) return nullptr;
  U64 reports = 0;
  _dwarf_set_quiet_reports(&reports);
  _onSide = true;
  DwarfError err;
  DwarfLineTable* lt = nullptr;
  int rc = _lineno_read(cu, sec, offset, compDir, &err, &lt);
  _onSide = false;
  _dwarf_set_quiet_reports(nullptr);
  if (rc == 0 && reports == 0) return lt;
  if (rc == 0) _dwarf_lineno_free(lt);
  return nullptr;
}

// Reads the header and runs the program of the table at offset; the
// table is given back in *out (0), or freed (an error number).
static int _lineno_read(DwarfCu* cu, DwarfSection* sec, U64 offset, const char* cd, DwarfError* err,
                        DwarfLineTable** out) {
  DwarfDebug* dbg = cu->dbg;
  LineCtx x = {dbg, cu, sec, nullptr, 4, nullptr, 0, false};
  if (cd) {
    x.compDir = cd;
    x.compDirLen = strlen(cd);
  }
  BYTE_CURSOR c = _dwarf_cursor_sec(dbg, sec, offset);
  U64 length = _dwarf_cur_initial_length(&c, &x.offsetSize, nullptr);
  if (!BYTES_Ok(&c) || length > c.size - c.pos) {
    DWERR(dbg, err, DWE_LINE_HEADER);
    return DWE_LINE_HEADER;
  }
  U64 unitEnd = c.pos + length;
  c.size = unitEnd;
  DwarfLineTable* lt = (DwarfLineTable*)calloc(1, sizeof(DwarfLineTable));
  if (!lt) {
    DWERR(dbg, err, DWE_NOMEM);
    return DWE_NOMEM;
  }
  x.lt = lt;
  lt->unitLength = length;
  lt->version = (U16)BYTES_U(&c, 2);
  if (lt->version >= 5) {
    lt->addressSize = BYTES_U8(&c);
    lt->segSelSize = BYTES_U8(&c);
  }
  lt->headerLength = BYTES_U(&c, x.offsetSize);
  U64 headerStart = c.pos;
  lt->minInstLength = BYTES_U8(&c);
  lt->maxOpsPerInst = lt->version >= 4 ? BYTES_U8(&c) : 1;
  lt->defaultIsStmt = BYTES_U8(&c);
  lt->lineBase = (I8)BYTES_U8(&c);
  lt->lineRange = BYTES_U8(&c);
  lt->opcodeBase = BYTES_U8(&c);
  int rc = 0;
  // A line range of 0 would be divided by in every special opcode.
  if (!BYTES_Ok(&c) || (I32)lt->headerLength - 5 < (I32)lt->opcodeBase - 1 || lt->lineRange == 0 ||
      lt->headerLength > unitEnd - headerStart) {
    DWERR(dbg, err, DWE_LINE_HEADER);
    _dwarf_lineno_free(lt);
    return DWE_LINE_HEADER;
  }
  lt->stdOpcodeLengths = (U8*)calloc(lt->opcodeBase ? lt->opcodeBase : 1, 1);
  if (!lt->stdOpcodeLengths) {
    DWERR(dbg, err, DWE_NOMEM);
    _dwarf_lineno_free(lt);
    return DWE_NOMEM;
  }
  for (int i = 1; i < lt->opcodeBase; i++) lt->stdOpcodeLengths[i] = BYTES_U8(&c);
  if (lt->version >= 5) {
    rc = _include_dirs_v5(&x, &c);
    if (!rc) rc = _file_list_v5(&x, &c);
  } else {
    rc = _include_dirs_v4(&x, &c);
    while (!rc) {
      if (c.pos >= c.size) {
        _dwarf_set_error(dbg, nullptr, DWE_LINE_HEADER, 0, "_dwarf_lineno_init_file_list", __LINE__);
        rc = DWE_LINE_HEADER;
        break;
      }
      if (c.data[c.pos] == 0) { c.pos++; break; }
      rc = _add_file(&x, &c);
    }
  }
  if (rc) {
    DWERR(dbg, err, rc);
    _dwarf_lineno_free(lt);
    return rc;
  }
  if (!BYTES_Ok(&c) || c.pos != headerStart + lt->headerLength) {
    DWERR(dbg, err, DWE_LINE_HEADER);
    _dwarf_lineno_free(lt);
    return DWE_LINE_HEADER;
  }
  lt->unit = cu;
  lt->programStart = c.pos;
  lt->programEnd = unitEnd;
  rc = _run(&x, c.pos, unitEnd);
  if (rc) {
    _dwarf_lineno_free(lt);
    return rc;
  }
  *out = lt;
  return 0;
}

void _dwarf_lineno_release_rows(DwarfLineTable* lt) {
  if (!lt) return;
  lt->rowsBefore = lt->rowCount;
  _free_rows(lt);
  free(lt->rows);
  lt->rows = nullptr;
  if (lt->unit) lt->released = 1;
}

void _dwarf_lineno_release_rows_many(DwarfLineTable* const* tables, U64 count) {
  // Byte ranges of the region's tables given back, by handle.
  std::vector<std::pair<DwarfRowRegion*, std::pair<U64, U64>>> spans;
  for (U64 i = 0; i < count; i++) {
    DwarfLineTable* lt = tables[i];
    if (!lt) continue;
    if (lt->rowsInPages == 2 && lt->unit && lt->unit->dbg && lt->unit->dbg->rowRegion) {
      DwarfRowRegion* r = lt->unit->dbg->rowRegion;
      spans.push_back({r, {lt->programStart * sizeof(DwarfLineRow), lt->programEnd * sizeof(DwarfLineRow)}});
    }
    lt->rowsBefore = lt->rowCount;
    _free_rows(lt, false);
    free(lt->rows);
    lt->rows = nullptr;
    if (lt->unit) lt->released = 1;
  }
  std::sort(spans.begin(), spans.end());
  U64 page = _page();
  for (size_t i = 0; i < spans.size();) {
    DwarfRowRegion* r = spans[i].first;
    std::lock_guard<std::mutex> l(r->lock);
    U64 b = spans[i].second.first, e = spans[i].second.second;
    size_t k = i + 1;
    // Neighbours join while no table still in the region lies between.
    for (; k < spans.size() && spans[k].first == r; k++) {
      auto live = r->claims.lower_bound(e / sizeof(DwarfLineRow));
      if (live != r->claims.end() && live->first * sizeof(DwarfLineRow) < spans[k].second.first) break;
      e = std::max(e, spans[k].second.second);
    }
    // Pages shared with a table still in the region stay.
    U64 pb = (b + page - 1) / page * page, pe = e / page * page;
    if (pb < pe) madvise(r->base + pb, pe - pb, MADV_DONTNEED);
    i = k;
  }
}

int _dwarf_lineno_rows_quiet(DwarfLineTable* lt) {
  U64 reports = 0;
  _dwarf_set_quiet_reports(&reports);
  _onSide = true;
  int rc = _dwarf_lineno_rows(lt);
  _onSide = false;
  _dwarf_set_quiet_reports(nullptr);
  if (rc == 0 && reports) {
    _dwarf_lineno_release_rows(lt);
    rc = DWE_ARGUMENT;
  }
  return rc;
}

int _dwarf_lineno_rows(DwarfLineTable* lt) {
  if (!lt || !lt->unit || !lt->unit->dbg) return DWE_ARGUMENT;
  if (!lt->released) return 0;
  DwarfCu* cu = lt->unit;
  LineCtx x = {cu->dbg, cu, _dwarf_find_section(cu->dbg, DSK_LINE), lt, cu->offsetSize, nullptr, 0, true};
  if (!x.sec) return DWE_ARGUMENT;
  // The same rows come again: room for them all at once, its pages made
  // present in one call (no growing, copying or a fault on each page).
  if (lt->rowsBefore && !lt->rowData && !_pool_claim(lt, lt->rowsBefore, true) && _resize_rows(lt, lt->rowsBefore) &&
      lt->rowsInPages)
    SYS_MEM_Populate(lt->rowData, (size_t)(std::min(lt->rowsBefore, lt->rowCap) * sizeof(DwarfLineRow)));
  int rc = _run(&x, lt->programStart, lt->programEnd);
  if (rc == 0) lt->released = 0;
  return rc;
}
