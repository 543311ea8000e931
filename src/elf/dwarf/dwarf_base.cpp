// dwarf_base.cpp: the library's common layer: error reports, the arena for
// long-lived records, byte-order readers and writers, LEB128 and bounded
// reads from a section chosen by its kind.

#include "elf/dwarf/dwarf_internal.h"
#include "elf/parser/elf_api.h"

#include <cstdio>
#include <cstdlib>

/* ---- error reports -------------------------------------------------- */

static DwarfHandler _defaultHandler;       // used where no handle has a handler
static DwarfErrorArgs* _defaultArgs;       // its argument record

// Reports of a thread that decodes on the side are counted here instead of
// handled: its result is then dropped and the work done again on the
// loading thread, which reports as usual.
static thread_local U64* _quietReports;

// The setting belongs to the calling thread alone. A null counter restores normal reporting, and
// the counter must stay alive until then. Only reports without an out record are counted, because
// the setters test that record first.
void _dwarf_set_quiet_reports(U64* counter) { _quietReports = counter; }

// Both pointers are kept as given, so the argument record must outlive its use here. Unlike a
// handle's record, it is passed on without the report's arguments being written into it.
void _dwarf_set_default_handler(DwarfHandler handler, DwarfErrorArgs* args) {
  _defaultHandler = handler;
  _defaultArgs = args;
}

static DwarfError _make_error(int number, int elfNumber, const char* function, int line) {
  DwarfError e;
  e.number = number;
  e.elfNumber = elfNumber;
  e.function = function;
  e.line = line;
  e.message[0] = 0;
  return e;
}

// A report sent as the library sends it; with hasArgs its arguments go
// with it.
void _dwarf_send_report(DwarfDebug* dbg, const DwarfError& e, bool hasArgs, const char* t1, const char* t2,
                      U64 value, bool valueIsText) {
  // A handle's own handler takes precedence over the default one. With neither set, the report
  // simply disappears.
  if (dbg && dbg->handler) {
    DwarfErrorArgs* a = dbg->handlerArgs;
    if (hasArgs && a) {
      // A report raised while another one is being handled would overwrite
      // its arguments; it is dropped instead.
      if (a->count > 0) return;
      // Only the pointers are stored, so the texts must live as long as the handler uses them.
      a->arg1 = t1;
      a->arg2 = t2;
      a->arg3 = value;
      a->arg3IsText = valueIsText ? 1 : 0;
      // Empty texts and a zero value don't count: t1 ".debug_frame", t2 null and value 0 give a
      // count of 1. Nothing here sets the count back to 0, so the handler side has to do it before
      // the next report with arguments can pass the test above.
      a->count = (U8)((t1 && *t1 ? 1 : 0) + (t2 && *t2 ? 1 : 0) + (value ? 1 : 0));
    }
    // The record goes along even for a report without arguments, and may then still hold those of
    // an earlier one.
    dbg->handler(e, a);
    return;
  }
  if (_defaultHandler) _defaultHandler(e, _defaultArgs);
}

// A report has one destination, tried in order: the caller's record, this thread's quiet counter,
// the parser if it holds the report back, then the handler. A caller that passes out therefore
// never triggers a handler and must look at the record itself.
void _dwarf_set_error(DwarfDebug* dbg, DwarfError* out, int number, int elfNumber,
                      const char* function, int line) {
  DwarfError e = _make_error(number, elfNumber, function, line);
  if (out) { *out = e; return; }
  if (_quietReports) { ++*_quietReports; return; }
  if (ELFAPI_HoldLibraryReport(dbg, e, false, nullptr, nullptr, 0, false)) return;
  _dwarf_send_report(dbg, e, false, nullptr, nullptr, 0, false);
}

// Follows the same order as _dwarf_set_error. The texts and the value are not part of DwarfError,
// so they are lost when the report goes to out.
static void _set_error_args(DwarfDebug* dbg, DwarfError* out, int number, int elfNumber,
                            const char* function, int line, const char* t1, const char* t2,
                            U64 value, bool valueIsText) {
  DwarfError e = _make_error(number, elfNumber, function, line);
  if (out) { *out = e; return; }
  if (_quietReports) { ++*_quietReports; return; }
  if (ELFAPI_HoldLibraryReport(dbg, e, true, t1, t2, value, valueIsText)) return;
  _dwarf_send_report(dbg, e, true, t1, t2, value, valueIsText);
}

void _dwarf_set_error_args(DwarfDebug* dbg, DwarfError* out, int number, int elfNumber,
                           const char* function, int line, const char* text1,
                           const char* text2, U64 value) {
  _set_error_args(dbg, out, number, elfNumber, function, line, text1, text2, value, false);
}

// The third text travels in the integer slot as a pointer value, and arg3IsText tells the handler
// to turn it back into one.
void _dwarf_set_error_args_text(DwarfDebug* dbg, DwarfError* out, int number,
                                const char* function, int line, const char* text1,
                                const char* text2, const char* text3) {
  _set_error_args(dbg, out, number, 0, function, line, text1, text2, (U64)(uintptr_t)text3,
                  text3 != nullptr);
}

/* ---- arena ---------------------------------------------------------- */

enum { ARENA_BLOCK = 1000000, ARENA_LARGE = 500000, ARENA_SLOTS = 1000000 };

// There is one arena for the process, not one per thread, and its functions take no lock, so
// callers must keep allocations and the reset from overlapping.
struct ArenaState {
  U8** blocks;        // blocks in use order
  U64 blockCount;     // blocks allocated
  U64 blockCap;       // room in blocks
  // Refers to the last block only; room left at the end of earlier blocks is not used again.
  U64 used;           // bytes used in the current block
  void** large;       // separately allocated objects
  U64 largeCount;
  U64 largeCap;
};
static ArenaState _arena;

// Hands out zeroed memory that is never freed record by record: it lives until _dwarf_arena_reset.
// Callers must expect null when memory runs out and must not pass the result to free.
void* _dwarf_calloc_mem(U64 size) {
  // 13 becomes 16, for example. The rounding comes before the size test, so a request for 499,993
  // bytes becomes 500,000 and already counts as large.
  size = (size + 7) & ~7ULL;   // records handed out back to back stay aligned
  if (size >= ARENA_LARGE) {
    if (_arena.largeCount == _arena.largeCap) {
      // The capacity goes 0, 10, 20, 40 and so on.
      U64 cap = _arena.largeCap * 2 < 10 ? 10 : _arena.largeCap * 2;
      void** l = (void**)realloc(_arena.large, cap * sizeof(void*));
      if (!l) {
        _arena.largeCap = 0;
        DWERR(nullptr, nullptr, DWE_NOMEM);
        return nullptr;
      }
      _arena.large = l;
      _arena.largeCap = cap;
    }
    void* p = calloc(1, size);
    if (!p) return nullptr;
    _arena.large[_arena.largeCount++] = p;
    return p;
  }
  // A record never spans two blocks. With 999,992 bytes used, a 16-byte record opens a new block,
  // while one of 8 bytes still fits exactly. Since ARENA_LARGE is below ARENA_BLOCK, whatever gets
  // here fits an empty block.
  if (_arena.blockCount == 0 || _arena.used + size > ARENA_BLOCK) {
    if (_arena.blockCount >= ARENA_SLOTS) { DWERR(nullptr, nullptr, DWE_NOMEM); return nullptr; }
    if (_arena.blockCount == _arena.blockCap) {
      // The table of blocks grows with them: a small program keeps a few words.
      U64 cap = _arena.blockCap ? _arena.blockCap * 2 : 16;
      U8** t = (U8**)realloc(_arena.blocks, cap * sizeof(U8*));
      if (!t) { DWERR(nullptr, nullptr, DWE_NOMEM); return nullptr; }
      // Only the table of pointers may move; the blocks stay where they are, so records already
      // handed out keep their addresses.
      _arena.blocks = t;
      _arena.blockCap = cap;
    }
    U8* b = (U8*)calloc(1, ARENA_BLOCK);
    // The count has not been raised yet, so a failure leaves the arena as it was apart from a
    // larger table.
    if (!b) { DWERR(nullptr, nullptr, DWE_NOMEM); return nullptr; }
    _arena.blocks[_arena.blockCount++] = b;
    _arena.used = 0;
  }
  U8* p = _arena.blocks[_arena.blockCount - 1] + _arena.used;
  _arena.used += size;
  return p;
}

// Ends the life of every record the arena has handed out, so no pointer to one may be used
// afterwards. The state goes back to zero, which lets the next allocation start afresh.
void _dwarf_arena_reset() {
  for (U64 i = 0; i < _arena.blockCount; i++) free(_arena.blocks[i]);
  for (U64 i = 0; i < _arena.largeCount; i++) free(_arena.large[i]);
  free(_arena.blocks);
  free(_arena.large);
  _arena = ArenaState();
}

/* ---- byte order ----------------------------------------------------- */

static bool _width_ok_read(int w) { return w == 1 || w == 2 || w == 3 || w == 4 || w == 8; }
// Three bytes can be read, as forms such as DW_FORM_strx3 need, but not written.
static bool _width_ok_write(int w) { return w == 1 || w == 2 || w == 4 || w == 8; }

// Nothing here knows the size of the data, so the caller must make sure that width bytes are
// there. A refused width returns 0 without moving the offset; the offset is what tells it from a
// stored zero.
U64 _dwarf_read_lsb(const U8* data, U64* offset, int width) {
  if (!data || !offset || !_width_ok_read(width)) return 0;
  U64 v = BYTES_GetLe(data + *offset, width);
  *offset += width;
  return v;
}

// The call frame interpreter compares dbg->read with this function's address to learn the byte
// order. A wrapper stored there instead would make it read big-endian data as little-endian.
U64 _dwarf_read_msb(const U8* data, U64* offset, int width) {
  if (!data || !offset || !_width_ok_read(width)) return 0;
  U64 v = BYTES_GetBe(data + *offset, width);
  *offset += width;
  return v;
}

// Moves the pointer itself rather than an offset. A refused width leaves off at 0, so the cursor
// stays put.
U64 _dwarf_decode_lsb(const U8** cursor, int width) {
  if (!cursor || !*cursor) return 0;
  U64 off = 0;
  U64 v = _dwarf_read_lsb(*cursor, &off, width);
  *cursor += off;
  return v;
}

U64 _dwarf_decode_msb(const U8** cursor, int width) {
  if (!cursor || !*cursor) return 0;
  U64 off = 0;
  U64 v = _dwarf_read_msb(*cursor, &off, width);
  *cursor += off;
  return v;
}

// 0x1234 at width 2 is stored as 34 12. Higher bits that don't fit the width are dropped, and the
// caller must provide the room.
void _dwarf_write_lsb(U8* buf, U64* offset, U64 value, int width) {
  if (!buf || !offset || !_width_ok_write(width)) return;
  for (int i = 0; i < width; i++) buf[*offset + i] = (U8)(value >> (8 * i));
  *offset += width;
}

// The first byte takes the highest shift: 0x1234 at width 2 shifts by 8, then 0, and is stored as
// 12 34.
void _dwarf_write_msb(U8* buf, U64* offset, U64 value, int width) {
  if (!buf || !offset || !_width_ok_write(width)) return;
  for (int i = 0; i < width; i++) buf[*offset + i] = (U8)(value >> (8 * (width - 1 - i)));
  *offset += width;
}

// *buf must be null or come from malloc, as it may be reallocated and move; older pointers into it
// are then invalid. With size 16, offset 14 and width 4, the 18 bytes needed make it double to 32.
int _dwarf_write_msb_alloc(U8** buf, U64* size, U64* offset, U64 value, int width, DwarfError* err) {
  if (!buf || !size || !offset) return DWE_ARGUMENT;
  while (*offset + width > *size) {
    U64 ns = *size ? *size * 2 : 16;
    U8* nb = (U8*)realloc(*buf, ns);
    if (!nb) {
      _dwarf_set_error(nullptr, err, DWE_NOMEM, 0, "_dwarf_write_msb_alloc", __LINE__);
      // The old buffer and its size are unchanged, and the caller still owns them.
      return DWE_NOMEM;
    }
    *buf = nb;
    *size = ns;
  }
  _dwarf_write_msb(*buf, offset, value, width);
  return 0;
}

/* ---- LEB128 --------------------------------------------------------- */

// The foundation's decoders: only the first nine bytes carry bits.
U64 _dwarf_read_uleb(const U8* data, U64 size, U64* offset, int* overrun) {
  return BYTES_DecodeUleb(data, size, offset, overrun);
}

I64 _dwarf_read_sleb(const U8* data, U64 size, U64* offset, int* overrun) {
  return BYTES_DecodeSleb(data, size, offset, overrun);
}

/* ---- bounded section reads ----------------------------------------- */

DwarfSection* _dwarf_find_section(DwarfDebug* dbg, int kind) {
  if (!dbg || kind < 0 || kind >= DSK_COUNT || !dbg->sections) return nullptr;
  // kindMap leads from a kind to a place in the section table, and a negative entry means the file
  // has no such section. The pointer returned goes into that table and is not the caller's to
  // free.
  I64 idx = dbg->kindMap[kind];
  if (idx < 0 || (U64)idx >= dbg->sectionCount) return nullptr;
  return &dbg->sections[idx];
}

int _dwarf_read_value_from_section(DwarfCu* cu, int kind, U64 offset, int width, U64* value,
                                   DwarfError* err) {
  // Without a unit there is no handle either, so such a report can only reach err or the default
  // handler.
  DwarfDebug* dbg = cu ? cu->dbg : nullptr;
  if (!dbg || !value) {
    _dwarf_set_error(dbg, err, DWE_ARGUMENT, 0, "_dwarf_read_value_from_section", __LINE__);
    return DWE_ARGUMENT;
  }
  DwarfSection* s = _dwarf_find_section(dbg, kind);
  if (!s) {
    _dwarf_set_error_args(dbg, err, DWE_NO_SECTION, 0, "_dwarf_read_value_from_section", __LINE__,
                          _dwarf_kind_name(kind), nullptr, 0);
    // The report says DWE_NO_SECTION but the return value is DWE_NO_ENTRY, which lets callers tell
    // an absent section from a bad offset.
    return DWE_NO_ENTRY;
  }
  if (offset >= s->size) {
    _dwarf_set_error(dbg, err, DWE_ARGUMENT, 0, "_dwarf_read_value_from_section", __LINE__);
    return DWE_ARGUMENT;
  }
  BYTE_CURSOR c = _dwarf_cursor_sec(dbg, s, offset);
  U64 v = BYTES_U(&c, width);
  // The test above only covers the first byte. An offset 2 bytes before the end with width 4
  // passes it and is caught here, before *value is touched.
  if (!BYTES_Ok(&c)) {
    _dwarf_set_error(dbg, err, DWE_ARGUMENT, 0, "_dwarf_read_value_from_section", __LINE__);
    return DWE_ARGUMENT;
  }
  *value = v;
  return 0;
}

int _dwarf_read_string_from_section(DwarfDebug* dbg, int kind, U64 offset, const char** text,
                                    DwarfError* err) {
  if (!dbg || !text) {
    _dwarf_set_error(dbg, err, DWE_ARGUMENT, 0, "_dwarf_read_string_from_section", __LINE__);
    return DWE_ARGUMENT;
  }
  DwarfSection* s = _dwarf_find_section(dbg, kind);
  if (!s) {
    _dwarf_set_error_args(dbg, err, DWE_NO_SECTION, 0, "_dwarf_read_string_from_section", __LINE__,
                          _dwarf_kind_name(kind), nullptr, 0);
    return DWE_NO_ENTRY;
  }
  // A null result covers any offset at which no string can be had; *text is then left alone.
  const char* t = _dwarf_sec_str(s, offset);
  if (!t) {
    _dwarf_set_error(dbg, err, DWE_ARGUMENT, 0, "_dwarf_read_string_from_section", __LINE__);
    return DWE_ARGUMENT;
  }
  *text = t;
  return 0;
}

// Shared by the three name texts below; one per thread, since units are
// read on several threads.
static thread_local char _codeText[32];

// A code without a name comes back as hexadecimal in the thread's buffer, valid only until the
// next such code on the same thread. Two unknown codes in one message would therefore both show
// the later one. The longest text, "0x" with 16 digits, fits the 32 bytes.
static const char* _code_text(int (*fn)(U64, const char**), U64 code) {
  const char* n = nullptr;
  if (fn(code, &n) == 0) return n;
  snprintf(_codeText, sizeof _codeText, "0x%llX", (unsigned long long)code);
  return _codeText;
}

const char* _dwarf_attr_text(U64 attr) { return _code_text(_dwarf_attr_name, attr); }
const char* _dwarf_form_text(U64 form) { return _code_text(_dwarf_form_name, form); }
const char* _dwarf_op_text(U64 op) { return _code_text(_dwarf_op_name, op); }

// Section kinds share the parser's numbering of standard section names.
const char* _dwarf_kind_name(int kind) {
  // Null for a kind out of range is harmless in a report, where a null text isn't counted as an
  // argument.
  return kind >= 0 && kind < DSK_COUNT ? ELFAPI_GetStdSectionName(kind) : nullptr;
}
