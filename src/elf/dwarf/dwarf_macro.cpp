// dwarf_macro.cpp: macro units of ".debug_macinfo" (DWARF 2-4) or
// ".debug_macro" (DWARF 5) read into one process-wide list of units.

#include "elf/dwarf/dwarf_internal.h"

#include <cstdlib>
#include <cstring>

// Reads the macro section of one handle at a time into an array of units, each an exact-size copy
// of the entries gathered in a growing buffer. The accessor that takes a handle starts the reading
// when another handle owns the array or when macroVersion is 0, so macroVersion doubles as the
// mark that a reading was tried. Parsing goes through the section unit by unit with one cursor,
// and each unit must leave that cursor where the next begins. An include stack supplies the file
// each entry belongs to. The state is static and has no locking, so callers must serialize access.
enum { INCLUDE_DEPTH = 16384 };   // levels of the include stack, outermost included

// One slot per byte is enough, since a unit consumes at least one byte.
static DwarfMacroUnit** _units;   // one slot per byte of the macro section
static I64 _unitCap;              // slots
static I64 _unitCount;            // units in the list
static DwarfDebug* _owner;        // handle whose macros the list holds

DwarfMacroUnit** _dwarf_macinfo_units(I64* count) {
  if (count) *count = _unitCount;
  return _units;
}

DwarfMacroUnit** _dwarf_macinfo_units(DwarfDebug* dbg, I64* count) {
  if (dbg && (_owner != dbg || dbg->macroVersion == 0)) {
    dbg->macroVersion = 0;
    _dwarf_macinfo_init(dbg);
  }
  return _dwarf_macinfo_units(count);
}

// A null handle empties the list whoever owns it. A handle that is not the owner only has its own
// version reset, which makes its next access read again.
void _dwarf_macinfo_free(DwarfDebug* dbg) {
  if (dbg) dbg->macroVersion = 0;
  if (dbg && _owner && dbg != _owner) return;
  _owner = nullptr;
  // Units and entries live in the arena: records handed out stay valid.
  free(_units);
  _units = nullptr;
  _unitCap = 0;
  _unitCount = 0;
}

struct MacroOpForms {
  U8 opcode;
  U64 count;
  const U8* forms;   // count form codes, in the section
};

struct MacroHeader {
  U16 version;
  U8 flags;
  U32 lineOffset;
  // Width of the offsets in the unit: 4, or 8 if the header flag says so.
  int offsetSize;
  MacroOpForms* ops;
  U64 opCount;
};

static int _parse_ops_table(DwarfDebug* dbg, BYTE_CURSOR* c, MacroHeader* h) {
  h->opCount = BYTES_U8(c);
  h->ops = (MacroOpForms*)calloc(h->opCount ? h->opCount : 1, sizeof(MacroOpForms));
  if (!h->ops) { DWERR(dbg, nullptr, DWE_NOMEM); return DWE_NOMEM; }
  for (U64 i = 0; i < h->opCount; i++) {
    h->ops[i].opcode = BYTES_U8(c);
    h->ops[i].count = BYTES_Uleb(c);
    h->ops[i].forms = BYTES_Bytes(c, h->ops[i].count);
    // Checked after each row, so a table that runs off the section stops at once and its rows are
    // released here rather than by the caller.
    if (!BYTES_Ok(c)) {
      DWERR(dbg, nullptr, DWE_MACRO_TABLE);
      free(h->ops);
      h->ops = nullptr;
      return DWE_NOMEM;
    }
  }
  return 0;
}

// One unit from the cursor into *entries (room for *cap entries).
static int _parse_unit(DwarfDebug* dbg, DwarfSection* sec, bool isMacro, BYTE_CURSOR* c,
                       DwarfMacroEntry** entries, I64* cap, I64* count) {
  // The older section has no unit header, so these defaults, with 4-byte offsets, apply to it
  // unchanged.
  MacroHeader h = {0, 0, 0, 4, nullptr, 0};
  if (isMacro) {
    h.version = (U16)BYTES_U(c, 2);
    h.flags = BYTES_U8(c);
    // The flag has to be evaluated before the line offset is read, because it decides that field's
    // width.
    if (h.flags & DW_MACRO_offset_size_flag) h.offsetSize = 8;
    if (h.flags & DW_MACRO_debug_line_offset_flag) h.lineOffset = (U32)BYTES_U(c, h.offsetSize);
    if (h.flags & DW_MACRO_opcode_operands_table_flag) {
      int rc = _parse_ops_table(dbg, c, &h);
      if (rc) return rc;
    }
  }
  U64 stack[64];   // the first levels live here; deeper ones on the heap
  U64* levels = stack;
  U64 levelCap = 64;
  U64 depth = 1;        // levels in use
  U64 hidden = 0;       // pushes beyond the stack's depth, not stored
  // The outermost level has no file, which entries outside any include show as all bits set.
  levels[0] = ~0ULL;
  int rc = 0;
  *count = 0;
  while (!rc && c->pos < c->size) {
    if (*count == *cap) {
      DwarfMacroEntry* n = (DwarfMacroEntry*)realloc(*entries, (size_t)*cap * 2 * sizeof(DwarfMacroEntry));
      if (!n) { DWERR(dbg, nullptr, DWE_NOMEM); rc = DWE_NOMEM; break; }
      *entries = n;
      *cap *= 2;
    }
    // The file is taken before the opcode acts on the stack, so an end-file entry names the file
    // being left. A start-file entry replaces it with the file being entered.
    DwarfMacroEntry e = {(U32)c->pos, 0, 0, levels[depth - 1], -1, nullptr};
    U8 op = BYTES_U8(c);
    e.type = op;
    bool end = false;
    switch (op) {
      case 0: end = true; break;
      case DW_MACRO_define: case DW_MACRO_undef:
        e.line = BYTES_Uleb(c);
        e.text = BYTES_Str(c);
        break;
      case DW_MACRO_start_file:
        e.line = BYTES_Uleb(c);
        e.file = BYTES_Uleb(c);
        // Levels beyond the limit are only counted. Entries inside them keep the file of the
        // deepest stored level, and the matching end-file entries must use up this count before
        // the stack shrinks.
        if (depth == INCLUDE_DEPTH) { hidden++; break; }
        if (depth == levelCap) {
          // Capacity grows from 64 through 256, 1024 and 4096 to 16384, where it meets the depth
          // limit.
          U64 nc = levelCap * 4 > (U64)INCLUDE_DEPTH ? (U64)INCLUDE_DEPTH : levelCap * 4;
          U64* nl = (U64*)malloc(nc * sizeof(U64));
          if (!nl) { DWERR(dbg, nullptr, DWE_NOMEM); rc = DWE_NOMEM; break; }
          for (U64 i = 0; i < depth; i++) nl[i] = levels[i];
          // The first array is a local one and must not be passed to free.
          if (levels != stack) free(levels);
          levels = nl;
          levelCap = nc;
        }
        levels[depth++] = e.file;
        break;
      case DW_MACRO_end_file:
        // An end-file without its start-file leaves the outermost level.
        if (hidden) hidden--;
        else if (depth > 1) depth--;
        break;
      case DW_MACRO_define_strp: case DW_MACRO_undef_strp: case DW_MACRO_define_sup: case DW_MACRO_undef_sup: {
        e.line = BYTES_Uleb(c);
        U64 off = BYTES_U(c, h.offsetSize);
        const char* t = nullptr;
        I64 len = 0;
        // A string that cannot be fetched leaves the text null but keeps the entry. The bound
        // protects the cast to a signed 32-bit offset.
        if (BYTES_Ok(c) && off <= 0x7fffffffULL && dwarf_get_str(dbg, (I32)off, &t, &len) == 0) e.text = t;
        break;
      }
      case DW_MACRO_import: case DW_MACRO_import_sup: e.offset = (U32)BYTES_U(c, h.offsetSize); break;
      case DW_MACRO_define_strx: case DW_MACRO_undef_strx: {
        e.line = BYTES_Uleb(c);
        U64 idx = BYTES_Uleb(c);
        const char* t = nullptr;
        I64 len = 0;
        if (BYTES_Ok(c) && idx <= 0x7fffffffULL && dwarf_get_str(dbg, (I32)idx, &t, &len) == 0) e.text = t;
        break;
      }
      default: {
        if (isMacro && op >= DW_MACRO_lo_user) {
          for (U64 i = 0; i < h.opCount; i++)
            if (h.ops[i].opcode == op) {
              // The operands of a vendor opcode are skipped by their forms from the header table,
              // so that the cursor lands on the next opcode. The entry itself is stored without
              // them.
              for (U64 k = 0; k < h.ops[i].count && BYTES_Ok(c); k++)
                _dwarf_form_skip(dbg, sec, &c->pos, c->size, h.offsetSize, h.ops[i].forms[k]);
              break;
            }
        } else if (!isMacro && op == DW_MACINFO_vendor_ext) {
          BYTES_Uleb(c);
          BYTES_Str(c);
        } else {
          DWERR(dbg, nullptr, DWE_MACRO_OP);
          rc = DWE_MACRO_OP;
        }
        break;
      }
    }
    if (rc) break;
    // An entry cut off by the section end cannot be used.
    if (!BYTES_Ok(c)) { DWERR(dbg, nullptr, DWE_MACRO_OP); rc = DWE_MACRO_OP; break; }
    (*entries)[(*count)++] = e;
    // The terminator has been stored by now, so it is included in the count.
    if (end) break;
  }
  if (levels != stack) free(levels);
  free(h.ops);
  return rc;
}

int _dwarf_macinfo_init(DwarfDebug* dbg) {
  if (!dbg) return DWE_ARGUMENT;
  // A second reading starts afresh instead of adding the units again.
  _dwarf_macinfo_free(nullptr);
  _owner = dbg;
  // Set before any section is looked for, so that a handle without macros is not searched again on
  // every access.
  dbg->macroVersion = 4;
  DwarfSection* sec = _dwarf_find_section(dbg, DSK_MACINFO);
  bool isMacro = false;
  if (!sec) {
    sec = _dwarf_find_section(dbg, DSK_MACRO);
    if (sec) { dbg->macroVersion = 5; isMacro = true; }
  }
  if (!sec) {
    DWERR(dbg, nullptr, DWE_NO_MACRO);
    return 0;
  }
  if (!_units) {
    _units = (DwarfMacroUnit**)calloc(sec->size ? sec->size : 1, sizeof(DwarfMacroUnit*));
    if (!_units) { DWERR(dbg, nullptr, DWE_NOMEM); return DWE_NOMEM; }
    _unitCap = (I64)sec->size;
  }
  BYTE_CURSOR c = _dwarf_cursor_sec(dbg, sec, 0);
  while (c.pos < c.size) {
    I64 cap = 32, count = 0;
    DwarfMacroEntry* entries = (DwarfMacroEntry*)calloc((size_t)cap, sizeof(DwarfMacroEntry));
    if (!entries) {
      DWERR(dbg, nullptr, DWE_NOMEM);
      _dwarf_macinfo_free(dbg);
      return DWE_NOMEM;
    }
    int rc = _parse_unit(dbg, sec, isMacro, &c, &entries, &cap, &count);
    if (rc) {
      free(entries);
      // Units read before the bad one stay in the list, while the allocation failures around this
      // clear it.
      return rc;
    }
    DwarfMacroUnit* u = (DwarfMacroUnit*)_dwarf_calloc_mem(sizeof(DwarfMacroUnit));
    if (!u) {
      free(entries);
      _dwarf_macinfo_free(dbg);
      return DWE_NOMEM;
    }
    u->entries = (DwarfMacroEntry*)_dwarf_calloc_mem((U64)(count ? count : 1) * sizeof(DwarfMacroEntry));
    if (!u->entries) {
      free(entries);
      _dwarf_macinfo_free(dbg);
      return DWE_NOMEM;
    }
    memcpy(u->entries, entries, (size_t)count * sizeof(DwarfMacroEntry));
    free(entries);
    u->count = count;
    if (_unitCount < _unitCap) _units[_unitCount++] = u;
  }
  return 0;
}
