// dwarf_ranges.cpp: range lists of ".debug_ranges" (DWARF 2-4) and
// ".debug_rnglists" (DWARF 5) read into uniform entries and kept by offset.

#include "elf/dwarf/dwarf_internal.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

// One table per section: the two sections number their offsets apart, so a
// list of one must never answer a request for the other.
struct RangeTable {
  DwarfRangeList** byOffset;   // one per byte of the section
  U64 capacity;
  U64 count;                // lists registered
};
static RangeTable _tables[2];   // 0 ".debug_ranges", 1 ".debug_rnglists"
static DwarfDebug* _owner;      // handle whose lists the tables hold

static void _clear() {
  for (RangeTable& t : _tables) {
    free(t.byOffset);
    // Resets pointer, capacity and count together, so the next list allocates a table sized for
    // its own section. The lists themselves are not freed.
    t = RangeTable();
  }
  _owner = nullptr;
}

static void _clear_unit_index(DwarfDebug* dbg);

void _dwarf_ranges_free(DwarfDebug* dbg) {
  if (!dbg || dbg == _owner) _clear();
  // The unit index is kept per handle independently of _owner, so it is cleared even if the tables
  // belong to another handle.
  _clear_unit_index(dbg);
}

// Has to run before a table is consulted: the slots are addressed by offset alone and would
// otherwise return another handle's list.
static void _own(DwarfDebug* dbg) {
  if (_owner == dbg) return;
  _clear();
  _owner = dbg;
}

// With entries null it only counts, so callers run it once for the size and once to fill. An
// offset beyond the section is an empty list, not an error. Units of version 5 or later are passed
// on to the other parser.
int _dwarf_ranges_parse_dwarf4(DwarfDebug* dbg, DwarfCu* cu, DwarfSection* sec, U64 offset,
                               DwarfRangeEntry* entries, U64* count) {
  if (!dbg || !sec || !count) return DWE_ARGUMENT;
  if (cu && cu->version >= 5) return _dwarf_ranges_parse_dwarf5(dbg, cu, sec, offset, 0, entries, count);
  *count = 0;
  int as = cu ? cu->addressSize : (int)dbg->pointerSize;
  U64 ones = _dwarf_all_ones(as);
  if (offset >= sec->size) return 0;
  BYTE_CURSOR c = _dwarf_cursor_sec(dbg, sec, offset);
  while (c.pos < c.size) {
    U64 a = BYTES_U(&c, as), b = BYTES_U(&c, as);
    if (!BYTES_Ok(&c)) break;
    DwarfRangeEntry e = {a, b, RANGE_PAIR};
    // With 4-byte addresses, 0 and 0 end the list, while 0xffffffff and 0x1000 set the base to
    // 0x1000. Both kinds are stored and counted; the pairs stay relative.
    if (a == 0 && b == 0) e.kind = RANGE_END;
    else if (a == ones) e.kind = RANGE_BASE;
    if (entries) entries[*count] = e;
    ++*count;
    if (e.kind == RANGE_END) break;
  }
  return 0;
}

// Where each unit of a lists section starts and ends, read once per section
// up to the first unreadable header (nothing after it is reachable).
struct ListsUnitSpan {
  U64 start, end;
};
struct ListsUnitIndex {
  DwarfDebug* dbg = nullptr;
  // Section, data pointer and size are compared along with the handle, so spans computed for other
  // contents are not reused.
  const DwarfSection* sec = nullptr;
  const U8* data = nullptr;
  U64 size = 0;
  std::vector<ListsUnitSpan> spans;
};
static ListsUnitIndex _unitIndex[2];

static void _clear_unit_index(DwarfDebug* dbg) {
  for (ListsUnitIndex& x : _unitIndex)
    if (!dbg || x.dbg == dbg) x = ListsUnitIndex();
}

// The reference points into a static slot and holds only until that slot is refilled or cleared,
// so it should not be kept across calls.
static const std::vector<ListsUnitSpan>& _lists_spans(DwarfDebug* dbg, DwarfSection* sec) {
  for (ListsUnitIndex& x : _unitIndex)
    if (x.dbg == dbg && x.sec == sec && x.data == sec->data && x.size == sec->size) return x.spans;
  // An empty slot, else one of another handle, else the first.
  ListsUnitIndex* slot = &_unitIndex[0];
  for (ListsUnitIndex& y : _unitIndex)
    if (!y.dbg) { slot = &y; break; }
  if (slot->dbg)
    for (ListsUnitIndex& y : _unitIndex)
      if (y.dbg != dbg) { slot = &y; break; }
  ListsUnitIndex& x = *slot;
  // Empties the slot first, as the spans of its former section would otherwise remain in front of
  // the new ones.
  x = ListsUnitIndex();
  x.dbg = dbg;
  x.sec = sec;
  x.data = sec->data;
  x.size = sec->size;
  BYTE_CURSOR c = _dwarf_cursor_sec(dbg, sec, 0);
  while (c.pos < c.size) {
    U64 start = c.pos;
    bool reserved = false;
    int os = 4;
    U64 len = _dwarf_cur_initial_length(&c, &os, &reserved);
    if (!BYTES_Ok(&c) || reserved) break;
    // Comparing with the bytes left avoids an overflowing sum. In a section of 100 bytes, a length
    // of 200 read up to position 4 gives an end of 100.
    U64 end = len > c.size - c.pos ? c.size : c.pos + len;
    x.spans.push_back(ListsUnitSpan{start, end});
    c.pos = end;
  }
  return x.spans;
}

int _dwarf_lists_unit(DwarfDebug* dbg, DwarfSection* sec, U64 offset, ListsUnit* u, int badResult) {
  // The first unit that ends at or after the offset.
  const std::vector<ListsUnitSpan>& spans = _lists_spans(dbg, sec);
  // The binary search relies on spans being stored in ascending order. With units 0 to 40 and 40
  // to 100, offset 50 finds the second.
  std::vector<ListsUnitSpan>::const_iterator it = std::lower_bound(
      spans.begin(), spans.end(), offset, [](const ListsUnitSpan& s, U64 o) { return s.end < o; });
  if (it == spans.end()) return badResult;
  BYTE_CURSOR h = _dwarf_cursor_sec(dbg, sec, it->start);
  bool reserved = false;
  int os = 4;
  // Read again to move past the length field and to learn the offset size, which the spans do not
  // hold.
  _dwarf_cur_initial_length(&h, &os, &reserved);
  U16 version = (U16)BYTES_U(&h, 2);
  u->addressSize = BYTES_U8(&h);
  BYTES_U8(&h);
  u->offsetEntryCount = (U32)BYTES_U(&h, 4);
  if (!BYTES_Ok(&h) || version != 5) return badResult;
  u->headerEnd = h.pos;
  u->offsetSize = os;
  return 0;
}

static int _addr_entry(DwarfCu* cu, U64 index, U64* out) {
  U64 base = 0;
  if (_dwarf_cu_attrval(cu, DW_AT_addr_base, &base, nullptr) != 0) return DWE_NO_ENTRY;
  // Guards the multiplication and sum below against wrapping. Base 8, index 3 and 8-byte addresses
  // give offset 32. An address size of 0 is replaced to avoid dividing by it.
  if (index > (~0ULL - base) / (cu->addressSize ? cu->addressSize : 1)) return DWE_NO_ENTRY;
  return _dwarf_read_value_from_section(cu, DSK_ADDR, base + index * cu->addressSize, cu->addressSize,
                                        out, nullptr) ? DWE_NO_ENTRY : 0;
}

// Translates each entry kind into the same few kinds the older format yields, plus absolute pairs.
// Like its counterpart it counts when entries is null, but an offset beyond the section is an
// error here.
int _dwarf_ranges_parse_dwarf5(DwarfDebug* dbg, DwarfCu* cu, DwarfSection* sec, U64 offset,
                               int viaTable, DwarfRangeEntry* entries, U64* count) {
  if (!dbg || !sec || !cu || !count) return DWE_ARGUMENT;
  *count = 0;
  if (offset >= sec->size) return DWE_RNGLISTS;
  ListsUnit u;
  if (_dwarf_lists_unit(dbg, sec, offset, &u, DWE_RNGLISTS)) return DWE_RNGLISTS;
  U64 start = offset;
  if (viaTable && u.offsetEntryCount) {
    BYTE_CURSOR t = _dwarf_cursor_sec(dbg, sec, offset);
    U64 rel = BYTES_U(&t, u.offsetSize);
    if (!BYTES_Ok(&t)) return DWE_RNGLISTS;
    // The slot value counts from the end of the header, so a header ending at 12 and a value of 8
    // lead to 20.
    start = u.headerEnd + rel;
  }
  U64 ones = _dwarf_all_ones(u.addressSize);
  if (start >= sec->size) return DWE_RNGLISTS;
  BYTE_CURSOR c = _dwarf_cursor_sec(dbg, sec, start);
  while (c.pos < c.size) {
    U8 kind = BYTES_U8(&c);
    DwarfRangeEntry e = {0, 0, RANGE_PAIR};
    bool stop = false;
    switch (kind) {
      case 0: e.kind = RANGE_END; stop = true; break;
      case 1: {
        U64 a = 0;
        if (_addr_entry(cu, BYTES_Uleb(&c), &a)) return BYTES_Ok(&c) ? DWE_NO_ENTRY : DWE_RNGLISTS;
        // Base entries take the older format's shape, all ones followed by the address, so
        // consumers handle both alike.
        e = {ones, a, RANGE_BASE};
        break;
      }
      case 2: {
        U64 a = 0, b = 0;
        U64 i1 = BYTES_Uleb(&c), i2 = BYTES_Uleb(&c);
        if (_addr_entry(cu, i1, &a) || _addr_entry(cu, i2, &b)) return BYTES_Ok(&c) ? DWE_NO_ENTRY : DWE_RNGLISTS;
        e = {a, b, RANGE_ABSOLUTE};
        break;
      }
      case 3: {
        U64 a = 0;
        U64 i1 = BYTES_Uleb(&c), len = BYTES_Uleb(&c);
        if (_addr_entry(cu, i1, &a)) return BYTES_Ok(&c) ? DWE_NO_ENTRY : DWE_RNGLISTS;
        // Lengths become end addresses: 0x2000 with length 0x30 is stored as 0x2000 to 0x2030. The
        // absolute kind tells consumers not to add a base.
        e = {a, a + len, RANGE_ABSOLUTE};
        break;
      }
      case 4: {
        U64 a = BYTES_Uleb(&c), b = BYTES_Uleb(&c);
        e = {a, b, RANGE_PAIR};
        break;
      }
      case 5: e = {ones, BYTES_U(&c, u.addressSize), RANGE_BASE}; break;
      case 6: {
        U64 a = BYTES_U(&c, u.addressSize), b = BYTES_U(&c, u.addressSize);
        e = {a, b, RANGE_ABSOLUTE};
        break;
      }
      case 7: {
        U64 a = BYTES_U(&c, u.addressSize), len = BYTES_Uleb(&c);
        e = {a, a + len, RANGE_ABSOLUTE};
        break;
      }
      default: break;   // counted, nothing stored, nothing more consumed
    }
    // An entry cut off by the section end is dropped and the ones before it are kept as a valid
    // list.
    if (!BYTES_Ok(&c)) break;
    if (entries) entries[*count] = e;
    ++*count;
    if (stop) break;
  }
  return 0;
}

int _dwarf_ranges_add(DwarfDebug* dbg, DwarfCu* cu, U64 offset, U32 form, DwarfRangeList** out) {
  if (!dbg || !out) return DWE_ARGUMENT;
  bool v5 = cu && cu->version >= 5;
  int kind = v5 ? DSK_RNGLISTS : DSK_RANGES;
  DwarfSection* sec = _dwarf_find_section(dbg, kind);
  if (!sec) {
    DWERR_ARGS(dbg, nullptr, DWE_NO_SECTION, _dwarf_kind_name(kind), nullptr, 0);
    return DWE_NO_ENTRY;
  }
  int viaTable = form == DW_FORM_rnglistx;
  _own(dbg);
  DwarfRangeList* list = (DwarfRangeList*)_dwarf_calloc_mem(sizeof(DwarfRangeList));
  if (!list) return DWE_NOMEM;
  list->offset = offset;
  U64 n = 0;
  int rc = v5 ? _dwarf_ranges_parse_dwarf5(dbg, cu, sec, offset, viaTable, nullptr, &n)
              : _dwarf_ranges_parse_dwarf4(dbg, cu, sec, offset, nullptr, &n);
  if (rc) return rc;
  if (n) {
    list->entries = (DwarfRangeEntry*)_dwarf_calloc_mem(n * sizeof(DwarfRangeEntry));
    if (!list->entries) return DWE_NOMEM;
    U64 m = 0;
    rc = v5 ? _dwarf_ranges_parse_dwarf5(dbg, cu, sec, offset, viaTable, list->entries, &m)
            : _dwarf_ranges_parse_dwarf4(dbg, cu, sec, offset, list->entries, &m);
    if (rc) return rc;
    // The smaller count keeps readers within both the allocated and the filled entries.
    n = m < n ? m : n;
  }
  list->count = n;
  RangeTable& t = _tables[v5 ? 1 : 0];
  if (!t.byOffset) {
    t.byOffset = (DwarfRangeList**)calloc(sec->size ? sec->size : 1, sizeof(DwarfRangeList*));
    // If the table cannot be allocated, capacity stays 0 and the list is still returned, just not
    // remembered.
    t.capacity = t.byOffset ? sec->size : 0;
  }
  if (t.byOffset && offset < t.capacity) {
    // Replacing a list at the same offset must not raise the number of registered lists.
    if (!t.byOffset[offset]) t.count++;
    t.byOffset[offset] = list;
  }
  *out = list;
  return 0;
}

int _dwarf_get_ranges(DwarfDebug* dbg, DwarfCu* cu, U64 offset, U32 form, DwarfRangeEntry** ranges,
                      U64* count, U64* byteCount) {
  if (!dbg || !cu || !ranges || !count) {
    DWERR(dbg, nullptr, DWE_ARGUMENT);
    return 1;
  }
  _own(dbg);
  const RangeTable& t = _tables[cu->version >= 5 ? 1 : 0];
  // A hit skips parsing altogether, and form matters only on a miss. The entries handed out belong
  // to the kept list.
  DwarfRangeList* list = t.byOffset && offset < t.capacity ? t.byOffset[offset] : nullptr;
  if (!list && _dwarf_ranges_add(dbg, cu, offset, form, &list) != 0) return 1;
  if (!list) {
    DWERR(dbg, nullptr, DWE_ARGUMENT);
    return 1;
  }
  *ranges = list->entries;
  *count = list->count;
  // Computed as two addresses per entry, so 3 entries of 8-byte addresses give 48.
  if (byteCount) *byteCount = list->count * 2 * cu->addressSize;
  return 0;
}
