// dwarf_internal.h: helpers shared by the readers of the library (error
// reports, section cursors, unit headers); not for use outside elf/dwarf/.
#pragma once

#include "elf/dwarf/dwarf.h"
#include "elf/dwarf/dwarf_const.h"
#include "foundation/bytes/bytecursor.h"

#include <cstring>

// Report with the calling function's name and the site's source line.
#define DWERR(dbg, err, n) _dwarf_set_error((dbg), (err), (n), 0, __func__, __LINE__)
#define DWERR_ARGS(dbg, err, n, t1, t2, v) \
  _dwarf_set_error_args((dbg), (err), (n), 0, __func__, __LINE__, (t1), (t2), (v))

// Every reader of the library reads through the foundation's bounded cursor.
inline BYTE_CURSOR _dwarf_cursor_sec(DwarfDebug* dbg, const DwarfSection* sec, U64 pos) {
  bool msb = dbg && dbg->read == _dwarf_read_msb;
  return BYTES_Cursor(sec ? sec->data : nullptr, sec ? sec->size : 0, pos, msb);
}

// Text at an offset of a section, or null when it does not end inside it.
inline const char* _dwarf_sec_str(const DwarfSection* sec, U64 off) {
  if (!sec || !sec->data || off >= sec->size) return nullptr;
  const void* z = memchr(sec->data + off, 0, sec->size - off);
  return z ? (const char*)(sec->data + off) : nullptr;
}

// Reads a unit's initial length; returns the length and sets the offset size
// (4 or 8). Reserved values 0xfffffff0..0xfffffffe set *reserved.
inline U64 _dwarf_cur_initial_length(BYTE_CURSOR* c, int* offsetSize, bool* reserved) {
  U64 len = BYTES_U(c, 4);
  *offsetSize = 4;
  if (reserved) *reserved = false;
  if (len == 0xffffffffULL) {
    len = BYTES_U(c, 8);
    *offsetSize = 8;
  } else if (len >= 0xfffffff0ULL && reserved) {
    *reserved = true;
  }
  return len;
}

inline U64 _dwarf_all_ones(int addrSize) {
  return addrSize >= 8 ? ~0ULL : (addrSize == 4 ? 0xffffffffULL : ((1ULL << (8 * addrSize)) - 1));
}

inline U64 _dwarf_sat_add(U64 a, U64 b) { return a + b < a ? ~0ULL : a + b; }

// Header of the ".debug_rnglists" or ".debug_loclists" unit holding an offset.
struct ListsUnit {
  U64 headerEnd;        // start of the offsets table
  int offsetSize;       // 4, or 8 in a unit with the 64-bit length
  int addressSize;
  U32 offsetEntryCount;
};
// 0, or badResult when no valid unit holds the offset.
int _dwarf_lists_unit(DwarfDebug* dbg, DwarfSection* sec, U64 offset, ListsUnit* u, int badResult);
