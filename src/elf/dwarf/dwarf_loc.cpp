// dwarf_loc.cpp: location expressions decoded into operation records, and
// location lists of ".debug_loc" and ".debug_loclists", cached by offset.

#include "elf/dwarf/dwarf_internal.h"

#include <cstdlib>
#include <cstring>
#include <unordered_map>

/* ---- expressions ---------------------------------------------------- */

static bool _rejected(U8 op) {
  // An opcode has to be refused here because the default case of the operand switch treats
  // whatever it has no case for as operand-free. An undefined opcode would pass there, and its
  // operand bytes would then be read as further opcodes.
  return op <= 0x02 || op == 0x04 || op == 0x05 || op == 0x07 || (op >= 0xaa && op <= 0xdf) ||
         (op >= 0xe1 && op <= 0xef) || op == 0xf1 || op == 0xf8 || op >= 0xfd;
}

// Decodes operation by operation and returns their number, or -1 after recording an error. It is
// run twice over the same bytes: with desc null it validates and counts, then with desc->ops
// allocated and desc->opCount set it stores the records. An empty expression gives 0. The bytes 77
// 08 give one record with atom 0x77, operand1 8 and position 0.
int _dwarf_loc_fill_loc(DwarfDebug* dbg, DwarfCu* cu, DwarfLocdesc* desc, int addrSize,
                        const U8* expr, U64 length) {
  if (!dbg) {
    DWERR(nullptr, nullptr, DWE_ARGUMENT);
    return -1;
  }
  // Some operands have the width of a section offset, 4 or 8 bytes, which belongs to the unit;
  // without a unit the handle's size stands in.
  int offsetSize = cu ? cu->offsetSize : (int)dbg->offsetSize;
  BYTE_CURSOR c = BYTES_Cursor(expr, length, 0, dbg->read == _dwarf_read_msb);
  int n = 0;
  while (c.pos < c.size) {
    DwarfLoc l = {0, 0, 0, c.pos, 0};
    U8 op = BYTES_U8(&c);
    l.atom = op;
    if (_rejected(op)) {
      DWERR_ARGS(dbg, nullptr, DWE_LOC_OP, _dwarf_op_text(op), nullptr, 0);
      return -1;
    }
    switch (op) {
      case 0x03: l.operand1 = BYTES_U(&c, addrSize); break;
      case 0x08: case 0x09: case 0x15: case 0x94: case 0x95: l.operand1 = BYTES_U8(&c); break;
      case 0x0a: case 0x0b: case 0x28: case 0x2f: case 0x98: l.operand1 = BYTES_U(&c, 2); break;
      case 0x0c: case 0x0d: case 0x99: case 0xfa: l.operand1 = BYTES_U(&c, 4); break;
      case 0x0e: case 0x0f: l.operand1 = BYTES_U(&c, 8); break;
      case 0x10: case 0x23: case 0x90: case 0x93: case 0xa8: case 0xa9: case 0xf7: case 0xf9:
        l.operand1 = BYTES_Uleb(&c); break;
      case 0x11: case 0x91: l.operand1 = (U64)BYTES_Sleb(&c); break;
      case 0x92: l.operand1 = BYTES_Uleb(&c); l.operand2 = (U64)BYTES_Sleb(&c); break;
      case 0x9a: l.operand1 = BYTES_U(&c, offsetSize); break;
      case 0x9d: case 0xa5: case 0xf5: l.operand1 = BYTES_Uleb(&c); l.operand2 = BYTES_Uleb(&c); break;
      case 0x9e: case 0xa3: case 0xf3: {
        // The block is kept as its length in operand1 and the address of its bytes, cast to an
        // integer, in operand2. A reader must cast it back and take no more than operand1 bytes.
        l.operand1 = BYTES_Uleb(&c);
        l.operand2 = (U64)(uintptr_t)BYTES_Bytes(&c, l.operand1);
        break;
      }
      case 0xa0: case 0xf2: l.operand1 = BYTES_U(&c, offsetSize); l.operand2 = (U64)BYTES_Sleb(&c); break;
      case 0xa1: case 0xa2: case 0xfb: case 0xfc: {
        l.operand1 = BYTES_Uleb(&c);
        U64 a = 0;
        // An index that was read but cannot be resolved does not fail the expression: both
        // operands become 0 and decoding goes on behind it. On success operand1 keeps the index
        // and operand2 gets the address.
        if (BYTES_Ok(&c) && cu && _dwarf_read_addridx_dot_debug_addr(dbg, cu, l.operand1, &a) == 0) l.operand2 = a;
        else { l.operand1 = 0; l.operand2 = 0; }
        break;
      }
      case 0xa4: case 0xf4: {
        // The type reference comes first in the bytes but goes to operand3, so that operand1 and
        // operand2 hold length and address as they do for the plain blocks. The length is a single
        // byte here, not a LEB128 number.
        l.operand3 = BYTES_Uleb(&c);
        l.operand1 = BYTES_U8(&c);
        l.operand2 = (U64)(uintptr_t)BYTES_Bytes(&c, l.operand1);
        break;
      }
      case 0xa6: case 0xa7: case 0xf6: l.operand1 = BYTES_U8(&c); l.operand2 = BYTES_Uleb(&c); break;
      default:
        // Opcodes 0x70 to 0x8f take a signed offset from a register. An offset of -8 is stored as
        // 0xfffffffffffffff8 and has to be cast back to a signed type.
        if (op >= 0x70 && op <= 0x8f) l.operand1 = (U64)BYTES_Sleb(&c);
        break;
    }
    // Operands that run past the expression make it unreadable.
    if (!BYTES_Ok(&c) || n >= 0xffff) {
      // The limit on n exists because callers keep the count in a 16-bit opCount: 65535 operations
      // still fit, one more would wrap to 0.
      DWERR_ARGS(dbg, nullptr, DWE_LOC_OP, _dwarf_op_text(op), nullptr, 0);
      return -1;
    }
    // Storing stops at opCount while counting goes on, so a short array is not overrun and the
    // return value is still the full number.
    if (desc && desc->ops && n < desc->opCount) desc->ops[n] = l;
    n++;
  }
  return n;
}

// Fills a description supplied by the caller, leaving lowPc and highPc to that caller. If the
// expression is unreadable, desc is not touched. The operations come from _dwarf_calloc_mem, so
// such a description must not be passed to _dwarf_locdesc_free.
int _dwarf_loc_fill_locdesc(DwarfDebug* dbg, DwarfCu* cu, DwarfLocdesc* desc, const U8* expr,
                            U64 length, int addrSize) {
  if (!dbg || !desc || !expr) {
    DWERR(dbg, nullptr, DWE_ARGUMENT);
    return DWE_ARGUMENT;
  }
  int n = _dwarf_loc_fill_loc(dbg, cu, nullptr, addrSize, expr, length);
  if (n < 0) return DWE_LOC_OP;
  desc->opCount = (U16)n;
  desc->ops = nullptr;
  if (n > 0) {
    desc->ops = (DwarfLoc*)_dwarf_calloc_mem((U64)n * sizeof(DwarfLoc));
    if (!desc->ops) return DWE_NOMEM;
    // The result can be ignored, since the same bytes have just been decoded without error by the
    // counting call.
    _dwarf_loc_fill_loc(dbg, cu, desc, addrSize, expr, length);
  }
  return 0;
}

// A description made for one expression owns its operations (not arena).
int _dwarf_loc_fill_locexpr(DwarfDebug* dbg, DwarfCu* cu, DwarfLocdesc** out, const U8* expr,
                            U64 length, int addrSize) {
  if (!dbg || !out || !expr) {
    DWERR(dbg, nullptr, DWE_ARGUMENT);
    return DWE_ARGUMENT;
  }
  // Plain calloc for both record and operations is what allows _dwarf_locdesc_free to release
  // them.
  DwarfLocdesc* d = (DwarfLocdesc*)calloc(1, sizeof(DwarfLocdesc));
  if (!d) {
    DWERR(dbg, nullptr, DWE_NOMEM);
    return DWE_NOMEM;
  }
  d->lowPc = 0;
  // A bare expression has no range of its own, so it gets the widest one. _probe_entry overwrites
  // both bounds when the expression comes from a list.
  d->highPc = ~0ULL;
  int n = _dwarf_loc_fill_loc(dbg, cu, nullptr, addrSize, expr, length);
  if (n < 0) {
    free(d);
    return DWE_LOC_OP;
  }
  d->opCount = (U16)n;
  if (n > 0) {
    d->ops = (DwarfLoc*)calloc((size_t)n, sizeof(DwarfLoc));
    if (!d->ops) {
      free(d);
      DWERR(dbg, nullptr, DWE_NOMEM);
      return DWE_NOMEM;
    }
    // Both opCount and ops must be set before this call, as the decoder reads them to decide where
    // and how much to store.
    _dwarf_loc_fill_loc(dbg, cu, d, addrSize, expr, length);
  }
  *out = d;
  return 0;
}

// Only for descriptions made by _dwarf_loc_fill_locexpr or copied in _loclist_first. Those in a
// DwarfLocList are allocated differently and are shared through the cache.
void _dwarf_locdesc_free(DwarfLocdesc* desc) {
  if (!desc) return;
  free(desc->ops);
  free(desc);
}

int _dwarf_loc_add(DwarfDie* die, DwarfAttribute* at) {
  if (!die || !die->cu || !die->dbg || !at) {
    DWERR(die ? die->dbg : nullptr, nullptr, DWE_ARGUMENT);
    return DWE_ARGUMENT;
  }
  // The decoded expression is kept on the attribute, so a second call costs nothing. An attribute
  // without block data also counts as success, and its locdesc then stays null.
  if (at->locdesc || at->blockLength == 0 || !at->blockData) return 0;
  return _dwarf_loc_fill_locexpr(die->dbg, die->cu, &at->locdesc, at->blockData, at->blockLength,
                                 die->cu->addressSize);
}

/* ---- list caches ---------------------------------------------------- */

// Lists by section offset: a few words per list, not per byte of the section.
struct LocCache {
  std::unordered_map<U64, DwarfLocList*> byOffset;
};
static LocCache _caches[2];   // 0 ".debug_loc", 1 ".debug_loclists"
static DwarfDebug* _owner;    // handle whose lists the caches hold

static void _clear() {
  // Swapping with an empty map gives back the bucket memory too. Only the pointers are dropped;
  // the lists themselves are not freed here.
  for (LocCache& c : _caches) std::unordered_map<U64, DwarfLocList*>().swap(c.byOffset);
  _owner = nullptr;
}

void _dwarf_loclist_free(DwarfDebug* dbg) {
  // A null handle clears unconditionally, while a handle that is not the owner leaves another
  // handle's lists alone.
  if (!dbg || dbg == _owner) _clear();
}

// Makes dbg the owner and drops what another handle left. The maps are keyed by offset alone, so
// without this a list at offset 0x40 of one handle would answer for offset 0x40 of the next.
static void _own(DwarfDebug* dbg) {
  if (_owner == dbg) return;
  _clear();
  _owner = dbg;
}

static void _cache_put(DwarfDebug* dbg, int which, DwarfSection* sec, U64 offset, DwarfLocList* list) {
  // Ownership has to be settled before the insert, because a change of owner empties the maps and
  // would discard the new entry.
  _own(dbg);
  if (offset < sec->size) _caches[which].byOffset[offset] = list;
}

static DwarfLocList* _cache_get(DwarfDebug* dbg, int which, U64 offset) {
  _own(dbg);
  const LocCache& c = _caches[which];
  auto it = c.byOffset.find(offset);
  return it == c.byOffset.end() ? nullptr : it->second;
}

/* ---- .debug_loc ----------------------------------------------------- */

// The first entry of a list with operations, decoded into its own
// description; the other entries are checked as a full read checks them,
// unless the probe stops at the first.
struct LocProbe {
  // Allocated on the heap by _dwarf_loc_fill_locexpr. Whoever runs the probe must hand it on or
  // free it, also when the pass ends in an error after it was set.
  DwarfLocdesc* first = nullptr;
  bool stopAtFirst = false;
  bool bytesOnly = false;          // the first entry's bytes taken, not decoded
  const U8* bytes = nullptr;
  U64 length = 0;
};

static int _probe_entry(DwarfDebug* dbg, DwarfCu* cu, LocProbe* probe, U64 lo, U64 hi, const U8* expr,
                        U64 len, int as) {
  if (len == 0) return 0;
  if (probe->bytesOnly) {
    if (!probe->bytes) {
      probe->bytes = expr;
      probe->length = len;
    }
    return 0;
  }
  // Decoding without storing comes before the test for an earlier find, so that a malformed
  // expression later in the list still fails a probe that checks the rest.
  int n = _dwarf_loc_fill_loc(dbg, cu, nullptr, as, expr, len);
  if (n < 0) return DWE_LOC_OP;
  if (n == 0 || probe->first) return 0;
  int rc = _dwarf_loc_fill_locexpr(dbg, cu, &probe->first, expr, len, as);
  if (rc) return rc;
  // The bounds go in as the pass delivers them: raw from ".debug_loc", resolved from
  // ".debug_loclists".
  probe->first->lowPc = lo;
  probe->first->highPc = hi;
  return 0;
}

// One pass over a list; with descs it fills them, with a probe it finds the
// first entry with operations, else it only counts.
static int _loclist_pass(DwarfDebug* dbg, DwarfCu* cu, DwarfSection* sec, U64 offset,
                         DwarfLocdesc** descs, U64* count, U64* bytes, LocProbe* probe = nullptr) {
  int as = cu->addressSize;
  // A start address with all bits set marks an entry that selects a new base, for instance
  // 0xffffffff with 4-byte addresses.
  U64 ones = _dwarf_all_ones(as);
  BYTE_CURSOR c = _dwarf_cursor_sec(dbg, sec, offset);
  *count = 0;
  if (bytes) *bytes = 0;
  while (c.pos < c.size) {
    U64 lo = BYTES_U(&c, as), hi = BYTES_U(&c, as);
    // An address pair cut off by the section end just ends the list with the entries so far,
    // whereas a cut-off expression below is an error.
    if (!BYTES_Ok(&c)) break;
    DwarfLocdesc* d = descs ? descs[*count] : nullptr;
    // The bounds are stored as read. No base is added, so a consumer has to apply the base
    // entries, which are kept in the list for that purpose.
    if (d) { d->lowPc = lo; d->highPc = hi; }
    if (bytes) *bytes += 2 * (U64)as;
    // Counting precedes both tests below, so the terminator and base entries take a slot as well:
    // two locations, one base entry and the terminator give a count of 4.
    ++*count;
    if (lo == 0 && hi == 0) break;
    if (lo == ones) {
      _dwarf_set_error(dbg, nullptr, 0, 0, "_dwarf_loclist_add_locdesc", __LINE__);
      // No length or expression follows a base entry; reading on would take the next entry's
      // address for a length.
      continue;
    }
    U64 len = BYTES_U(&c, 2);
    const U8* expr = BYTES_Bytes(&c, len);
    if (!BYTES_Ok(&c)) {
      DWERR(dbg, nullptr, DWE_LOC_EXPR);
      return DWE_LOC_EXPR;
    }
    if (bytes) *bytes += len;
    if (d && len > 0) {
      int rc = _dwarf_loc_fill_locdesc(dbg, cu, d, expr, len, as);
      if (rc) return rc;
    }
    if (probe) {
      int rc = _probe_entry(dbg, cu, probe, lo, hi, expr, len, as);
      if (rc) return rc;
      if (probe->stopAtFirst && (probe->first || probe->bytes)) return 0;
    }
  }
  return 0;
}

// Allocates one zero-length-tolerant pointer array and a separate record per entry. With n equal
// to 0 the array still has one slot, so descs is not null after success.
static int _make_descs(DwarfLocList* list, U64 n) {
  list->descs = (DwarfLocdesc**)_dwarf_calloc_mem((n ? n : 1) * sizeof(DwarfLocdesc*));
  if (!list->descs) return DWE_NOMEM;
  for (U64 i = 0; i < n; i++) {
    list->descs[i] = (DwarfLocdesc*)_dwarf_calloc_mem(sizeof(DwarfLocdesc));
    if (!list->descs[i]) return DWE_NOMEM;
  }
  return 0;
}

// Reads a list by counting, allocating and filling, or with a probe makes a single pass. Both
// passes see the same bytes and so agree on the number of entries. A missing section or an offset
// beyond it gives DWE_NO_ENTRY, which the public functions turn into -1.
static int _loclist_read(DwarfDebug* dbg, DwarfCu* cu, U64 offset, DwarfLocList** out, LocProbe* probe) {
  if (!dbg || !cu || (!out && !probe)) return DWE_ARGUMENT;
  DwarfSection* sec = _dwarf_find_section(dbg, DSK_LOC);
  if (!sec) {
    DWERR_ARGS(dbg, nullptr, DWE_NO_SECTION, ".debug_loc", nullptr, 0);
    return DWE_NO_ENTRY;
  }
  if (offset >= sec->size) {
    DWERR(dbg, nullptr, DWE_ARGUMENT);
    return DWE_NO_ENTRY;
  }
  U64 n = 0, bytes = 0;
  // A probe leaves before anything is allocated or cached, so it does not spare a later full read
  // any work.
  if (probe) return _loclist_pass(dbg, cu, sec, offset, nullptr, &n, nullptr, probe);
  DwarfLocList* list = (DwarfLocList*)_dwarf_calloc_mem(sizeof(DwarfLocList));
  if (!list) return DWE_NOMEM;
  int rc = _loclist_pass(dbg, cu, sec, offset, nullptr, &n, nullptr);
  if (rc) return rc;
  if ((rc = _make_descs(list, n)) != 0) return rc;
  rc = _loclist_pass(dbg, cu, sec, offset, list->descs, &n, &bytes);
  if (rc) return rc;
  list->count = (U32)n;
  list->offset = offset;
  list->length = bytes;
  // The list enters the cache only once it is completely filled, so a failed read is not
  // remembered as a result.
  _cache_put(dbg, 0, sec, offset, list);
  *out = list;
  return 0;
}

// Reads the section without looking in the cache first, and replaces a list already kept for that
// offset. Callers that want reuse ask _cache_get beforehand, as dwarf_loclist_n does.
int _dwarf_loclist_add(DwarfDebug* dbg, DwarfCu* cu, U64 offset, DwarfLocList** out) {
  return _loclist_read(dbg, cu, offset, out, nullptr);
}

/* ---- .debug_loclists ------------------------------------------------ */

static int _loclists_pass(DwarfDebug* dbg, DwarfCu* cu, DwarfSection* sec, U64 start, int addrSize,
                          DwarfLocdesc** descs, U64* count, LocProbe* probe = nullptr) {
  U64 base = 0;
  // Offset pairs are relative to the unit's low pc until a base entry replaces it. A unit without
  // that attribute starts with no base at all.
  bool baseSet = _dwarf_cu_attrval(cu, DW_AT_low_pc, &base, nullptr) == 0;
  U64 ones = _dwarf_all_ones(addrSize);
  *count = 0;
  // An offset table entry that points past the section names no list.
  if (start > sec->size) return DWE_LOCLISTS;
  BYTE_CURSOR c = _dwarf_cursor_sec(dbg, sec, start);
  while (c.pos < c.size) {
    U8 kind = BYTES_U8(&c);
    U64 lo = 0, hi = 0;
    bool entry = true, noBase = false;
    switch (kind) {
      // The terminator is not counted here, unlike in _loclist_pass.
      case 0: return 0;
      case 1: {
        U64 a = 0;
        int rc = _dwarf_read_addridx_dot_debug_addr(dbg, cu, BYTES_Uleb(&c), &a);
        // If the index itself was cut off, the list is malformed and that is reported in
        // preference to the failed address lookup.
        if (rc) return BYTES_Ok(&c) ? rc : DWE_LOCLISTS;
        base = a;
        baseSet = true;
        entry = false;
        break;
      }
      case 2: {
        U64 i1 = BYTES_Uleb(&c), i2 = BYTES_Uleb(&c);
        int rc = _dwarf_read_addridx_dot_debug_addr(dbg, cu, i1, &lo);
        if (!rc) rc = _dwarf_read_addridx_dot_debug_addr(dbg, cu, i2, &hi);
        if (rc) return BYTES_Ok(&c) ? rc : DWE_LOCLISTS;
        break;
      }
      case 3: {
        U64 i1 = BYTES_Uleb(&c), len = BYTES_Uleb(&c);
        int rc = _dwarf_read_addridx_dot_debug_addr(dbg, cu, i1, &lo);
        if (rc) return BYTES_Ok(&c) ? rc : DWE_LOCLISTS;
        hi = lo + len;
        break;
      }
      case 4: {
        U64 a = BYTES_Uleb(&c), b = BYTES_Uleb(&c);
        // With a base of 0x1000 the pair 0x10, 0x20 becomes 0x1010 to 0x1020. Without a base the
        // entry is still consumed and counted, but its description stays unfilled and a probe
        // passes over it.
        if (baseSet) { lo = base + a; hi = base + b; }
        else { DWERR(dbg, nullptr, DWE_NO_BASE); noBase = true; }
        break;
      }
      // The default location carries no addresses, so it is given the whole address range.
      case 5: lo = 0; hi = ones; break;
      case 6: base = BYTES_U(&c, addrSize); baseSet = true; entry = false; break;
      case 7: lo = BYTES_U(&c, addrSize); hi = BYTES_U(&c, addrSize); break;
      case 8: lo = BYTES_U(&c, addrSize); hi = lo + BYTES_Uleb(&c); break;
      default: return 0;   // ends the list after the entries so far
    }
    if (!BYTES_Ok(&c)) return DWE_LOCLISTS;
    // Base entries have no expression behind them and take no slot; their effect is already
    // contained in the bounds of the entries that follow.
    if (!entry) continue;
    U64 len = BYTES_Uleb(&c);
    const U8* expr = BYTES_Bytes(&c, len);
    if (!BYTES_Ok(&c)) return DWE_LOCLISTS;
    DwarfLocdesc* d = descs ? descs[*count] : nullptr;
    if (d && !noBase) {
      d->lowPc = lo;
      d->highPc = hi;
      if (len > 0) {
        int rc = _dwarf_loc_fill_locdesc(dbg, cu, d, expr, len, cu->addressSize);
        if (rc) return rc;
      }
    }
    if (probe && !noBase) {
      int rc = _probe_entry(dbg, cu, probe, lo, hi, expr, len, cu->addressSize);
      if (rc) return rc;
      if (probe->stopAtFirst && (probe->first || probe->bytes)) return 0;
    }
    ++*count;
  }
  return 0;
}

static int _loclists_read(DwarfDebug* dbg, DwarfCu* cu, U64 offset, int viaTable, DwarfLocList** out,
                          LocProbe* probe) {
  if (!dbg || !cu || (!out && !probe)) return DWE_ARGUMENT;
  DwarfSection* sec = _dwarf_find_section(dbg, DSK_LOCLISTS);
  if (!sec) {
    DWERR_ARGS(dbg, nullptr, DWE_NO_SECTION, ".debug_loclists", nullptr, 0);
    return DWE_NO_ENTRY;
  }
  if (offset >= sec->size) {
    DWERR(dbg, nullptr, DWE_ARGUMENT);
    return DWE_NO_ENTRY;
  }
  ListsUnit u;
  if (_dwarf_lists_unit(dbg, sec, offset, &u, DWE_LOCLISTS)) return DWE_LOCLISTS;
  U64 start = offset;
  if (viaTable && u.offsetEntryCount) {
    BYTE_CURSOR t = _dwarf_cursor_sec(dbg, sec, offset);
    U64 rel = BYTES_U(&t, u.offsetSize);
    if (!BYTES_Ok(&t)) return DWE_LOCLISTS;
    // A table slot holds an offset from the end of the header. With the header ending at 12 and 8
    // in the slot, the list starts at 20.
    start = u.headerEnd + rel;
  }
  U64 n = 0;
  if (probe) return _loclists_pass(dbg, cu, sec, start, u.addressSize, nullptr, &n, probe);
  DwarfLocList* list = (DwarfLocList*)_dwarf_calloc_mem(sizeof(DwarfLocList));
  if (!list) return DWE_NOMEM;
  int rc = _loclists_pass(dbg, cu, sec, start, u.addressSize, nullptr, &n);
  if (rc) return rc;
  if ((rc = _make_descs(list, n)) != 0) return rc;
  rc = _loclists_pass(dbg, cu, sec, start, u.addressSize, list->descs, &n);
  if (rc) return rc;
  list->count = (U32)n;
  // The key is the offset the attribute gave, not the resolved start, because later lookups know
  // only the former.
  list->offset = offset;
  list->length = 0;
  _cache_put(dbg, 1, sec, offset, list);
  *out = list;
  return 0;
}

int _dwarf_loclists_add(DwarfDebug* dbg, DwarfCu* cu, U64 offset, int viaTable, DwarfLocList** out) {
  return _loclists_read(dbg, cu, offset, viaTable, out, nullptr);
}

/* ---- public --------------------------------------------------------- */

// Which section and offset a list attribute names: 0 with them set, 1 for
// a bad argument, -1 for a form that names no list, 2 for an expression.
static int _list_place(DwarfAttribute* at, DwarfError* err, int* which, int* viaTable, U64* offset) {
  DwarfDie* die = at->die;
  DwarfDebug* dbg = die->dbg;
  switch (at->attr) {
    case DW_AT_location: case DW_AT_string_length: case DW_AT_return_addr:
    case DW_AT_data_member_location: case DW_AT_frame_base: case DW_AT_segment:
    case DW_AT_static_link: case DW_AT_use_location: case DW_AT_vtable_elem_location: break;
    default:
      DWERR_ARGS(dbg, err, DWE_ARGUMENT, _dwarf_attr_text(at->attr), nullptr, 0);
      return 1;
  }
  *which = 0;
  *viaTable = 0;
  *offset = 0;
  switch (at->form) {
    case DW_FORM_block2: case DW_FORM_block4: case DW_FORM_block: case DW_FORM_block1: return 2;
    // These small constants are plain values, not section offsets, so no error is recorded for
    // them.
    case DW_FORM_data1: case DW_FORM_data2: return -1;
    case DW_FORM_data4: case DW_FORM_data8: *offset = at->value1; return 0;
    // The same form points into either section, and only the unit's version tells which one.
    case DW_FORM_sec_offset: *offset = at->value1; *which = die->cu->version > 4 ? 1 : 0; return 0;
    case DW_FORM_loclistx: *offset = at->value2; *which = 1; *viaTable = 1; return 0;
    default:
      _dwarf_set_error_args_text(dbg, err, DWE_FORM, "dwarf_loclist_n", __LINE__,
                                 _dwarf_attr_text(at->attr), "loclist", _dwarf_form_text(at->form));
      return -1;
  }
}

// Returns 0 with the descriptions, 1 for an error and -1 if there is no list. For an expression,
// descs points at the attribute's own locdesc field; for a list, at the array of the cached list.
// Neither is the caller's to free.
int dwarf_loclist_n(DwarfAttribute* at, DwarfLocdesc*** descs, I64* count, DwarfError* err) {
  if (!at || !descs || !count || !at->die || !at->die->cu) {
    DWERR(at && at->die ? at->die->dbg : nullptr, err, DWE_ARGUMENT);
    return 1;
  }
  DwarfDie* die = at->die;
  DwarfDebug* dbg = die->dbg;
  int which = 0, viaTable = 0;
  U64 offset = 0;
  int place = _list_place(at, err, &which, &viaTable, &offset);
  if (place == 2) {
    if (_dwarf_loc_add(die, at) != 0) return 1;
    *descs = &at->locdesc;
    *count = 1;
    return 0;
  }
  if (place) return place;
  DwarfLocList* list = _cache_get(dbg, which, offset);
  if (!list) {
    int rc = which ? _dwarf_loclists_add(dbg, die->cu, offset, viaTable, &list)
                   : _dwarf_loclist_add(dbg, die->cu, offset, &list);
    if (rc == DWE_NO_ENTRY) {
      DWERR(dbg, err, DWE_LOCLIST);
      return -1;
    }
    if (rc) return 1;
  }
  *descs = list->descs;
  *count = list->count;
  return 0;
}

// The first entry with operations of the list an attribute names (or its
// expression): decoded into *first, or, with bytes given, only its bytes
// found. With checkRest the entries after it are checked as a full read
// checks them.
static int _loclist_first(DwarfAttribute* at, DwarfLocdesc** first, const U8** bytes, U64* length,
                          DwarfError* err, bool checkRest) {
  if (!at || !(bytes ? length != nullptr : first != nullptr) || !at->die || !at->die->cu) {
    DWERR(at && at->die ? at->die->dbg : nullptr, err, DWE_ARGUMENT);
    return 1;
  }
  if (bytes) {
    *bytes = nullptr;
    *length = 0;
  } else {
    *first = nullptr;
  }
  DwarfDie* die = at->die;
  DwarfDebug* dbg = die->dbg;
  int which = 0, viaTable = 0;
  U64 offset = 0;
  int place = _list_place(at, err, &which, &viaTable, &offset);
  if (place == 2) {
    // An empty expression is a success with the outputs left null, which callers must tell apart
    // from a find.
    if (!at->blockData || !at->blockLength) return 0;
    if (bytes) {
      *bytes = at->blockData;
      *length = at->blockLength;
      return 0;
    }
    DwarfLocdesc* d = nullptr;
    if (_dwarf_loc_fill_locexpr(dbg, die->cu, &d, at->blockData, at->blockLength, die->cu->addressSize))
      return 1;
    if (d && d->opCount) *first = d;
    else _dwarf_locdesc_free(d);
    return 0;
  }
  if (place) return place;
  LocProbe probe;
  probe.stopAtFirst = !checkRest;
  probe.bytesOnly = bytes != nullptr;
  // A kept list holds its entries decoded, not their bytes.
  if (DwarfLocList* list = bytes ? nullptr : _cache_get(dbg, which, offset)) {
    for (U32 i = 0; i < list->count; i++) {
      const DwarfLocdesc* d = list->descs[i];
      if (!d || !d->opCount) continue;
      // The caller gets a deep copy, so that it can free the result in the same way whether it
      // came from the cache or from a fresh read.
      DwarfLocdesc* copy = (DwarfLocdesc*)calloc(1, sizeof(DwarfLocdesc));
      DwarfLoc* ops = (DwarfLoc*)calloc(d->opCount, sizeof(DwarfLoc));
      if (!copy || !ops) {
        free(copy);
        free(ops);
        DWERR(dbg, err, DWE_NOMEM);
        return 1;
      }
      *copy = *d;
      memcpy(ops, d->ops, d->opCount * sizeof(DwarfLoc));
      // This must follow the structure copy, which brought along the pointer to the cached list's
      // operations.
      copy->ops = ops;
      *first = copy;
      return 0;
    }
    return 0;
  }
  int rc = which ? _loclists_read(dbg, die->cu, offset, viaTable, nullptr, &probe)
                 : _loclist_read(dbg, die->cu, offset, nullptr, &probe);
  if (rc) {
    // With checkRest an entry may already have been decoded when a later one turns out unreadable.
    _dwarf_locdesc_free(probe.first);
    if (rc == DWE_NO_ENTRY) {
      DWERR(dbg, err, DWE_LOCLIST);
      return -1;
    }
    return 1;
  }
  if (bytes) {
    *bytes = probe.bytes;
    *length = probe.length;
  } else {
    *first = probe.first;
  }
  return 0;
}

// Finds the first entry but also validates those behind it, so a damaged tail makes the call fail.
// The description belongs to the caller.
int dwarf_loclist_first(DwarfAttribute* at, DwarfLocdesc** first, DwarfError* err) {
  return _loclist_first(at, first, nullptr, nullptr, err, true);
}

// Stops at the first entry with operations, so damage further on goes unnoticed when the list is
// read from the section.
int dwarf_loclist_first_entry(DwarfAttribute* at, DwarfLocdesc** first, DwarfError* err) {
  return _loclist_first(at, first, nullptr, nullptr, err, false);
}

// Takes the bytes undecoded, which means that an unreadable expression is still returned as a
// success.
int dwarf_loclist_first_bytes(DwarfAttribute* at, const U8** bytes, U64* length, DwarfError* err) {
  return _loclist_first(at, nullptr, bytes, length, err, false);
}
