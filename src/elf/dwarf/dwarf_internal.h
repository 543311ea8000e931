// dwarf_internal.h: the bounded byte cursor and the DWARF constants shared
// by the readers of the library; not for use outside elf/dwarf/.
#pragma once

#include "elf/dwarf/dwarf.h"

#include <cstring>

// Report with the calling function's name and the site's source line.
#define DWERR(dbg, err, n) _dwarf_set_error((dbg), (err), (n), 0, __func__, __LINE__)
#define DWERR_ARGS(dbg, err, n, t1, t2, v) \
  _dwarf_set_error_args((dbg), (err), (n), 0, __func__, __LINE__, (t1), (t2), (v))

// A reader over one section or block. Every read checks the bound; the first
// overrun marks the cursor bad, moves it to the end and makes later reads
// return zero, so parsing code stays straight-line.
struct DwarfCursor {
  const U8* data;   // first byte of the section or block
  U64 size;         // bytes readable at data
  U64 pos;          // current offset from data
  U8 msb;           // big-endian values
  U8 bad;           // an overrun happened
};

inline DwarfCursor _dwarf_cursor(const U8* data, U64 size, U64 pos, bool msb) {
  DwarfCursor c;
  c.data = data;
  c.size = data ? size : 0;
  c.pos = pos;
  c.msb = msb ? 1 : 0;
  c.bad = 0;
  if (c.pos > c.size) { c.pos = c.size; c.bad = 1; }
  return c;
}

inline DwarfCursor _dwarf_cursor_sec(DwarfDebug* dbg, const DwarfSection* sec, U64 pos) {
  bool msb = dbg && dbg->read == _dwarf_read_msb;
  return _dwarf_cursor(sec ? sec->data : nullptr, sec ? sec->size : 0, pos, msb);
}

inline bool _dwarf_cur_fail(DwarfCursor* c) {
  c->bad = 1;
  c->pos = c->size;
  return false;
}

inline bool _dwarf_cur_has(DwarfCursor* c, U64 n) {
  if (c->bad) return false;
  if (n > c->size - c->pos) return _dwarf_cur_fail(c);
  return true;
}

inline U64 _dwarf_cur_u(DwarfCursor* c, int width) {
  if (width < 1 || width > 8 || !_dwarf_cur_has(c, (U64)width)) {
    if (width < 1 || width > 8) _dwarf_cur_fail(c);
    return 0;
  }
  return c->msb ? _dwarf_read_msb(c->data, &c->pos, width) : _dwarf_read_lsb(c->data, &c->pos, width);
}

inline U8 _dwarf_cur_u8(DwarfCursor* c) {
  if (!_dwarf_cur_has(c, 1)) return 0;
  return c->data[c->pos++];
}

inline U64 _dwarf_cur_uleb(DwarfCursor* c) {
  if (c->bad) return 0;
  int over = 0;
  U64 v = _dwarf_read_uleb(c->data, c->size, &c->pos, &over);
  if (over) { _dwarf_cur_fail(c); return 0; }
  return v;
}

inline I64 _dwarf_cur_sleb(DwarfCursor* c) {
  if (c->bad) return 0;
  int over = 0;
  I64 v = _dwarf_read_sleb(c->data, c->size, &c->pos, &over);
  if (over) { _dwarf_cur_fail(c); return 0; }
  return v;
}

// A NUL-terminated text that ends inside the bound, or null.
inline const char* _dwarf_cur_str(DwarfCursor* c) {
  if (c->bad || c->pos >= c->size) { _dwarf_cur_fail(c); return nullptr; }
  const U8* s = c->data + c->pos;
  const void* z = memchr(s, 0, c->size - c->pos);
  if (!z) { _dwarf_cur_fail(c); return nullptr; }
  c->pos += (U64)((const U8*)z - s) + 1;
  return (const char*)s;
}

inline const U8* _dwarf_cur_bytes(DwarfCursor* c, U64 n) {
  if (!_dwarf_cur_has(c, n)) return nullptr;
  const U8* p = c->data + c->pos;
  c->pos += n;
  return p;
}

// Text at an offset of a section, or null when it does not end inside it.
inline const char* _dwarf_sec_str(const DwarfSection* sec, U64 off) {
  if (!sec || !sec->data || off >= sec->size) return nullptr;
  const void* z = memchr(sec->data + off, 0, sec->size - off);
  return z ? (const char*)(sec->data + off) : nullptr;
}

// Reads a unit's initial length; returns the length and sets the offset size
// (4 or 8). Reserved values 0xfffffff0..0xfffffffe set *reserved.
inline U64 _dwarf_cur_initial_length(DwarfCursor* c, int* offsetSize, bool* reserved) {
  U64 len = _dwarf_cur_u(c, 4);
  *offsetSize = 4;
  if (reserved) *reserved = false;
  if (len == 0xffffffffULL) {
    len = _dwarf_cur_u(c, 8);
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

// DWARF constants used by the readers.
enum {
  DW_TAG_compile_unit = 0x11, DW_TAG_type_unit = 0x41, DW_TAG_partial_unit = 0x3c,
  DW_CHILDREN_yes = 1,
  DW_AT_sibling = 0x01, DW_AT_location = 0x02, DW_AT_name = 0x03,
  DW_AT_byte_size = 0x0b, DW_AT_stmt_list = 0x10, DW_AT_low_pc = 0x11,
  DW_AT_high_pc = 0x12, DW_AT_language = 0x13, DW_AT_comp_dir = 0x1b,
  DW_AT_string_length = 0x19, DW_AT_return_addr = 0x2a, DW_AT_segment = 0x46,
  DW_AT_static_link = 0x48, DW_AT_type = 0x49, DW_AT_use_location = 0x4a,
  DW_AT_vtable_elem_location = 0x4d, DW_AT_data_member_location = 0x38,
  DW_AT_frame_base = 0x40, DW_AT_abstract_origin = 0x31, DW_AT_ranges = 0x55,
  DW_AT_str_offsets_base = 0x72, DW_AT_addr_base = 0x73,
  DW_AT_rnglists_base = 0x74, DW_AT_loclists_base = 0x8c,
  DW_AT_GNU_addr_base = 0x2133
};

enum {
  DW_FORM_addr = 0x01, DW_FORM_block2 = 0x03, DW_FORM_block4 = 0x04,
  DW_FORM_data2 = 0x05, DW_FORM_data4 = 0x06, DW_FORM_data8 = 0x07,
  DW_FORM_string = 0x08, DW_FORM_block = 0x09, DW_FORM_block1 = 0x0a,
  DW_FORM_data1 = 0x0b, DW_FORM_flag = 0x0c, DW_FORM_sdata = 0x0d,
  DW_FORM_strp = 0x0e, DW_FORM_udata = 0x0f, DW_FORM_ref_addr = 0x10,
  DW_FORM_ref1 = 0x11, DW_FORM_ref2 = 0x12, DW_FORM_ref4 = 0x13,
  DW_FORM_ref8 = 0x14, DW_FORM_ref_udata = 0x15, DW_FORM_indirect = 0x16,
  DW_FORM_sec_offset = 0x17, DW_FORM_exprloc = 0x18, DW_FORM_flag_present = 0x19,
  DW_FORM_strx = 0x1a, DW_FORM_addrx = 0x1b, DW_FORM_ref_sup4 = 0x1c,
  DW_FORM_strp_sup = 0x1d, DW_FORM_data16 = 0x1e, DW_FORM_line_strp = 0x1f,
  DW_FORM_ref_sig8 = 0x20, DW_FORM_implicit_const = 0x21, DW_FORM_loclistx = 0x22,
  DW_FORM_rnglistx = 0x23, DW_FORM_ref_sup8 = 0x24, DW_FORM_strx1 = 0x25,
  DW_FORM_strx2 = 0x26, DW_FORM_strx3 = 0x27, DW_FORM_strx4 = 0x28,
  DW_FORM_addrx1 = 0x29, DW_FORM_addrx2 = 0x2a, DW_FORM_addrx3 = 0x2b,
  DW_FORM_addrx4 = 0x2c
};
