// dwarf_abbrev.cpp: abbreviation tables read on demand from ".debug_abbrev"
// into one process-wide set, and the attribute, form and operation names.

#include "elf/dwarf/dwarf_internal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string_view>
#include <sys/mman.h>
#include <unordered_map>
#include <vector>

/* ---- reading -------------------------------------------------------- */

// One abbreviation table as read, by code.
struct DwarfAbbrevTable {
  // Grows only as far as the highest dense code read, so unused codes below it hold null. The
  // records pointed at here and in sparse belong to whichever allocator made them; deleting the
  // table does not free them.
  std::vector<DwarfAbbrev*> dense;       // codes below DENSE
  std::unordered_map<U64, DwarfAbbrev*> sparse;
  bool duplicate = false;                // a code defined twice (the last one counts)
  const U8* bytes = nullptr;             // the table's bytes in the section
  U64 size = 0;
  enum { DENSE = 1024 };
};

// Null means the table does not define the code. The size test is needed because dense may be
// shorter than DENSE: with codes 1 to 5 read it has 6 slots, so code 900 is answered without
// indexing.
static inline DwarfAbbrev* _table_abbrev(const DwarfAbbrevTable* t, U64 code) {
  if (code < DwarfAbbrevTable::DENSE) return code < t->dense.size() ? t->dense[code] : nullptr;
  auto it = t->sparse.find(code);
  return it == t->sparse.end() ? nullptr : it->second;
}

// The storage returned must be zeroed, since _abbrev_read leaves head, next and the starting
// attrCount to it. Null reports that memory ran out.
typedef void* (*AbbrevAlloc)(void* ctx, U64 size);

enum { ABBREV_READ = 0, ABBREV_TABLE_END = -1 };

// Reads the abbreviation at *offset into memory from alloc (without alloc
// it only steps over it): ABBREV_READ (*out set), ABBREV_TABLE_END for the
// code 0 that ends a table, DWE_NO_ENTRY past the section or cut off by
// its end, or DWE_NOMEM. *offset moves past what was read unless the
// result is DWE_NO_ENTRY or DWE_NOMEM.
static int _abbrev_read(DwarfDebug* dbg, DwarfSection* s, U64* offset, DwarfAbbrev** out,
                        AbbrevAlloc alloc, void* allocCtx, DwarfError* err) {
  if (*offset >= s->size) return DWE_NO_ENTRY;
  BYTE_CURSOR c = _dwarf_cursor_sec(dbg, s, *offset);
  U64 code = BYTES_Uleb(&c);
  // Tested before the code is compared with 0, so a code cut off by the section end cannot pass
  // for the end mark of the table.
  if (!BYTES_Ok(&c)) return DWE_NO_ENTRY;
  if (code == 0) {
    *offset = c.pos;
    return ABBREV_TABLE_END;
  }
  U64 tag = BYTES_Uleb(&c);
  U8 children = BYTES_U8(&c);
  DwarfAbbrev* a = nullptr;
  // Without alloc, a stays null and the loop below still decodes each pair, because the length of
  // an abbreviation is known only by reading it through.
  if (alloc) {
    a = (DwarfAbbrev*)alloc(allocCtx, sizeof(DwarfAbbrev));
    if (!a) {
      _dwarf_set_error(dbg, err, DWE_NOMEM, 0, "_dwarf_abbrev_add", __LINE__);
      return DWE_NOMEM;
    }
    a->code = code;
    a->tag = tag;
    a->children = children;
  }
  // Last definition linked so far. Appending behind it keeps the list in the order of the section,
  // which is the order in which an entry's attribute values are stored.
  DwarfAttrDef* tail = nullptr;
  for (;;) {
    U16 attr = (U16)BYTES_Uleb(&c);
    U64 form = BYTES_Uleb(&c);
    if (!BYTES_Ok(&c)) return DWE_NO_ENTRY;  // cut off by the section end
    if (attr == 0) break;
    I64 ic = 0;
    // The constant stands in the abbreviation itself, right after the form. It has to be read even
    // when only stepping over, or its bytes would be taken for the next attribute and form pair.
    if (form == DW_FORM_implicit_const) ic = BYTES_Sleb(&c);
    if (!BYTES_Ok(&c)) return DWE_NO_ENTRY;
    if (!a) continue;
    DwarfAttrDef* d = (DwarfAttrDef*)alloc(allocCtx, sizeof(DwarfAttrDef));
    if (!d) {
      _dwarf_set_error(dbg, err, DWE_NOMEM, 0, "_dwarf_attrdef_add", __LINE__);
      return DWE_NOMEM;
    }
    d->attr = attr;
    // Clamped rather than truncated: a form of 0x100000001 cut to 32 bits would become 1,
    // DW_FORM_addr, while 0xffffffff matches no form named in this file.
    d->form = (U32)(form > 0xffffffffULL ? 0xffffffffULL : form);
    d->implicitConst = ic;
    // The first definition becomes the head, and later ones hang from the tail. An abbreviation
    // without attributes keeps the null head from the zeroed storage.
    if (tail) tail->next = d; else a->head = d;
    tail = d;
    a->attrCount++;
  }
  *offset = c.pos;
  *out = a;
  return ABBREV_READ;
}

// Reads the table at offset into t, up to its end mark, the section's end
// or an error: 0, or DWE_NOMEM.
static int _table_read(DwarfDebug* dbg, DwarfSection* s, U64 offset, DwarfAbbrevTable* t,
                       AbbrevAlloc alloc, void* allocCtx, DwarfError* err) {
  for (;;) {
    DwarfAbbrev* a = nullptr;
    int rc = _abbrev_read(dbg, s, &offset, &a, alloc, allocCtx, err);
    // A table cut off by the section end counts as read: the complete abbreviations before the cut
    // stay usable, and the incomplete one is not entered.
    if (rc == ABBREV_TABLE_END || rc == DWE_NO_ENTRY) return 0;
    if (rc) return rc;
    DwarfAbbrev** slot;
    if (a->code < DwarfAbbrevTable::DENSE) {
      // Code 5 in an empty vector makes 6 slots, with 0 to 4 null. The slot's address is taken
      // only after this, because resizing may move the storage.
      if (t->dense.size() <= a->code) t->dense.resize(a->code + 1, nullptr);
      slot = &t->dense[a->code];
    } else {
      // Indexing inserts a null pointer for a code not seen before, so the duplicate test below
      // works the same for both containers.
      slot = &t->sparse[a->code];
    }
    if (*slot) t->duplicate = true;
    *slot = a;
  }
}

// Just past the table at offset: after its end mark, or the section's end
// for a table cut off by it. What a table reads to depends on these bytes
// alone.
static U64 _table_end(DwarfDebug* dbg, DwarfSection* s, U64 offset) {
  // Returning the offset itself gives the caller an empty table, with end equal to begin, rather
  // than an end that lies before its start.
  if (offset >= s->size) return offset;
  U64 at = offset;
  for (;;) {
    DwarfAbbrev* a = nullptr;
    // With no allocator nothing is stored and DWE_NOMEM cannot occur, so a result other than the
    // two good ones means that the section ended first.
    int rc = _abbrev_read(dbg, s, &at, &a, nullptr, nullptr, nullptr);
    if (rc == ABBREV_TABLE_END) return at;
    if (rc != ABBREV_READ) return s->size;
  }
}

/* ---- the shared tables ---------------------------------------------- */

// Tables by their offset. Units whose tables have equal bytes (compilers
// repeat one table for many units) share one. A unit keeps its table
// while the generation it was found in lasts.
struct AbbrevTables {
  // Owns the tables; the two maps only refer to them. Deleting through byOffset would free a
  // shared table twice, as several offsets can lead to the same one.
  std::vector<DwarfAbbrevTable*> all;
  std::unordered_map<U64, DwarfAbbrevTable*> byOffset;
  // Keyed by a hash of the table's bytes. It is a multimap because different tables may have the
  // same hash, so a hit still needs its bytes compared.
  std::unordered_multimap<size_t, DwarfAbbrevTable*> byBytes;
  ~AbbrevTables() {
    for (DwarfAbbrevTable* t : all) delete t;
  }
};
static AbbrevTables* _tables;
// Starts at 1, so a unit whose abbrevGeneration is 0 matches no generation and looks its table up.
static U64 _generation = 1;
static DwarfDebug* _owner;       // handle whose abbreviations the tables hold

// Raising the generation invalidates the table pointers cached in units without visiting them. A
// unit stamped 4 no longer matches once the count is 5, so its deleted table is not used again.
static void _clear() {
  delete _tables;
  _tables = nullptr;
  _owner = nullptr;
  _generation++;
}

void _dwarf_abbrev_free(DwarfDebug* dbg) {
  // A null handle drops the tables whoever owns them. A handle that is not the owner has nothing
  // here, so its call leaves the tables alone.
  if (!dbg || dbg == _owner) _clear();
}

// Offsets are keys within one handle's section only, so tables of two handles cannot stand side by
// side. Changing handles discards everything, and going back to the first one reads its tables
// anew.
static void _own(DwarfDebug* dbg) {
  if (_owner == dbg) return;
  _clear();
  _owner = dbg;
}

// Takes no context, unlike _reader_alloc: records of the shared tables are not tied to a reader's
// storage.
static void* _arena_alloc(void*, U64 size) { return _dwarf_calloc_mem(size); }

// The table of a unit, read on first use: 0, DWE_NO_ENTRY without an
// abbreviation section, or DWE_NOMEM.
static int _table_of(DwarfCu* cu, DwarfAbbrevTable** out, DwarfError* err) {
  DwarfDebug* dbg = cu->dbg;
  DwarfSection* s = _dwarf_find_section(dbg, DSK_ABBREV);
  if (!s) return DWE_NO_ENTRY;
  if (!_tables) _tables = new (std::nothrow) AbbrevTables;
  if (!_tables) {
    DWERR(dbg, err, DWE_NOMEM);
    return DWE_NOMEM;
  }
  DwarfAbbrevTable* t = nullptr;
  // Cheapest case: another unit with this offset has been here, and neither the scan nor the hash
  // is needed.
  auto at = _tables->byOffset.find(cu->abbrevOffset);
  if (at != _tables->byOffset.end()) {
    t = at->second;
  } else {
    U64 begin = cu->abbrevOffset;
    // This first pass only measures the table. An equal table can then be found by its bytes
    // before any records are allocated.
    U64 end = _table_end(dbg, s, begin);
    // Null for an empty table. The hash then covers a view of length 0, and all empty tables end
    // up sharing one object.
    const U8* bytes = end > begin ? s->data + begin : nullptr;
    size_t hash = std::hash<std::string_view>()(std::string_view((const char*)bytes, (size_t)(end - begin)));
    auto range = _tables->byBytes.equal_range(hash);
    for (auto it = range.first; it != range.second && !t; ++it) {
      DwarfAbbrevTable* o = it->second;
      // Equal hashes do not prove equal tables, so size and bytes decide. The size test in front
      // keeps memcmp away from the null bytes of an empty table.
      if (o->size == end - begin && (!o->size || memcmp(o->bytes, bytes, (size_t)o->size) == 0)) t = o;
    }
    if (!t) {
      t = new (std::nothrow) DwarfAbbrevTable;
      if (!t) {
        DWERR(dbg, err, DWE_NOMEM);
        return DWE_NOMEM;
      }
      // The table enters the set only after this succeeds. On DWE_NOMEM it is deleted
      // unregistered, so a later lookup starts afresh instead of finding half a table.
      int rc = _table_read(dbg, s, begin, t, _arena_alloc, nullptr, err);
      if (rc) {
        delete t;
        return rc;
      }
      // Points into the section data without copying, so that data has to stay in place while the
      // table is in the set.
      t->bytes = bytes;
      t->size = end - begin;
      _tables->all.push_back(t);
      _tables->byBytes.emplace(hash, t);
    }
    // Recorded for a shared table too. If the tables at 0 and 0x80 have equal bytes, byOffset gets
    // two entries while all holds one table, and later units at 0x80 skip the scan.
    _tables->byOffset[begin] = t;
  }
  // Pointer and generation are stored together; _dwarf_abbrev_find uses the pointer only while the
  // generation is the current one.
  cu->abbrevTable = t;
  cu->abbrevGeneration = _generation;
  *out = t;
  return 0;
}

int _dwarf_abbrev_find(DwarfCu* cu, U64 code, DwarfAbbrev** out, DwarfError* err) {
  // Code 0 marks a null entry in the entry tree and has no abbreviation. It is answered before the
  // arguments are checked, so it gives DWE_NO_ENTRY even without a unit.
  if (code == 0) return DWE_NO_ENTRY;
  if (!cu || !cu->dbg || !out) {
    DWERR(cu ? cu->dbg : nullptr, err, DWE_ARGUMENT);
    return DWE_ARGUMENT;
  }
  // Must come before the generation is compared: a change of handle raises it, and a pointer
  // accepted earlier would refer to a deleted table.
  _own(cu->dbg);
  DwarfAbbrevTable* t = cu->abbrevGeneration == _generation ? cu->abbrevTable : nullptr;
  if (!t) {
    int rc = _table_of(cu, &t, err);
    if (rc) return rc;
  }
  DwarfAbbrev* a = _table_abbrev(t, code);
  if (!a) return DWE_NO_ENTRY;
  *out = a;
  return 0;
}

/* ---- a unit's own abbreviations ------------------------------------- */

// Blocks of the readers' storage, kept for the next reader instead of
// being given back to the heap, and cut from mappings of the pool's own
// that go back to the system with the pool: readers work on several
// threads, and blocks of a thread's heap would stay with that heap once
// the readers are done.
struct DwarfBlockPool {
  // Guards the two lists and slabUsed, which readers on different threads change when they take or
  // return blocks.
  std::mutex lock;
  // Blocks handed back by finished readers. They still hold old contents, and they remain part of
  // their slab, so they must not be passed to free().
  std::vector<U8*> free;
  std::vector<U8*> slabs;                // SLAB_BLOCKS blocks each
  U32 slabUsed = 0;                      // blocks cut from the last slab
};

// A block is 65536 bytes, so a slab of 16 is a mapping of 1 MiB.
enum { READER_BLOCK = 64 << 10, SLAB_BLOCKS = 16 };

DwarfBlockPool* _dwarf_block_pool_create() { return new (std::nothrow) DwarfBlockPool; }

// Readers made with this pool must be freed first: their blocks lie in the slabs unmapped here,
// and freeing a reader locks the pool.
void _dwarf_block_pool_free(DwarfBlockPool* pool) {
  if (!pool) return;
  for (U8* s : pool->slabs) munmap(s, (size_t)READER_BLOCK * SLAB_BLOCKS);
  delete pool;
}

// Storage of a unit reader: its abbreviations and the entries it hands
// out, freed together.
struct DwarfUnitReader {
  DwarfCu* cu = nullptr;
  DwarfBlockPool* pool = nullptr;
  // Private to the reader and filled once at creation, so lookups through a reader do not touch
  // the shared tables or their generation.
  DwarfAbbrevTable table;
  std::vector<U8*> blocks;               // READER_BLOCK bytes each
  std::vector<U8*> large;                // pieces too large for a block
  // Bytes handed out from the last block; the earlier blocks are not cut any further.
  U64 used = 0;
};

static U8* _block_take(DwarfBlockPool* pool) {
  // Without a pool the block comes from the heap, and _dwarf_unit_reader_free has to make the same
  // distinction when it gives blocks back.
  if (!pool) return (U8*)malloc(READER_BLOCK);
  std::lock_guard<std::mutex> l(pool->lock);
  // Returned blocks go first, so a new slab is mapped only when none is waiting and the last slab
  // is used up.
  if (!pool->free.empty()) {
    U8* b = pool->free.back();
    pool->free.pop_back();
    return b;
  }
  if (pool->slabs.empty() || pool->slabUsed == SLAB_BLOCKS) {
    void* s = mmap(nullptr, (size_t)READER_BLOCK * SLAB_BLOCKS, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (s == MAP_FAILED) return nullptr;
    // A slab missing from the list would not be unmapped with the pool, so it is given back at
    // once if it cannot be recorded.
    try {
      pool->slabs.push_back((U8*)s);
    } catch (const std::bad_alloc&) {
      munmap(s, (size_t)READER_BLOCK * SLAB_BLOCKS);
      return nullptr;
    }
    pool->slabUsed = 0;
  }
  // With slabUsed at 3 this returns the block 196608 bytes into the slab and leaves 4 as the next
  // to cut.
  return pool->slabs.back() + (size_t)READER_BLOCK * pool->slabUsed++;
}

// Returns zeroed storage that lasts until the reader is freed, or null when memory runs out.
// Single pieces cannot be given back.
void* _dwarf_unit_reader_alloc(DwarfUnitReader* r, U64 size) {
  // Rounds up to a multiple of 8, so 13 becomes 16. As used grows only by such sizes, each piece
  // starts 8-byte aligned within its block.
  size = (size + 7) & ~7ULL;
  // Pieces above 16384 bytes get an allocation of their own. This bounds the loss when a block is
  // left early: the unused rest is smaller than the piece that did not fit, thus below 16384
  // bytes.
  if (size > READER_BLOCK / 4) {
    U8* p = (U8*)calloc(1, size);
    if (p) r->large.push_back(p);
    return p;
  }
  // With 65000 bytes used, a piece of 600 would end at 65600, past 65536, so a new block is begun
  // and the last 536 bytes stay unused. The test for no blocks covers the first call, when used is
  // 0 but there is nothing to cut from.
  if (r->blocks.empty() || r->used + size > READER_BLOCK) {
    U8* b = _block_take(r->pool);
    if (!b) return nullptr;
    r->blocks.push_back(b);
    r->used = 0;
  }
  U8* p = r->blocks.back() + r->used;
  r->used += size;
  // Needed for each piece, because blocks from malloc or from an earlier reader hold arbitrary
  // bytes.
  memset(p, 0, size);
  return p;
}

static void* _reader_alloc(void* ctx, U64 size) {
  return _dwarf_unit_reader_alloc((DwarfUnitReader*)ctx, size);
}

// Null for a missing unit or handle, or without memory for the reader. Without an abbreviation
// section there is still a reader, whose table is empty and whose lookups all give null.
DwarfUnitReader* _dwarf_unit_reader_create(DwarfCu* cu, DwarfBlockPool* pool) {
  if (!cu || !cu->dbg) return nullptr;
  DwarfUnitReader* r = new (std::nothrow) DwarfUnitReader;
  if (!r) return nullptr;
  r->cu = cu;
  r->pool = pool;
  DwarfSection* s = _dwarf_find_section(cu->dbg, DSK_ABBREV);
  DwarfError err;
  // The whole table, as a lookup of the shared tables reads it on first use.
  if (s) _table_read(cu->dbg, s, cu->abbrevOffset, &r->table, _reader_alloc, r, &err);
  return r;
}

// Ends the life of every abbreviation and piece obtained through the reader, so no pointer to them
// may be kept beyond this call.
void _dwarf_unit_reader_free(DwarfUnitReader* r) {
  if (!r) return;
  // Large pieces came from calloc with or without a pool, so they go back to the heap in both
  // cases.
  for (U8* b : r->large) free(b);
  if (r->pool) {
    std::lock_guard<std::mutex> l(r->pool->lock);
    // Only the pointers move; the memory stays mapped for the next reader. The lock is held
    // because other readers may be taking blocks.
    r->pool->free.insert(r->pool->free.end(), r->blocks.begin(), r->blocks.end());
  } else {
    for (U8* b : r->blocks) free(b);
  }
  delete r;
}

// A code defined twice makes the reader unusable, although a lookup would still give the last
// definition. Callers have to ask, as creation does not fail for it.
bool _dwarf_unit_reader_usable(const DwarfUnitReader* r) { return r && !r->table.duplicate; }

DwarfCu* _dwarf_unit_reader_unit(const DwarfUnitReader* r) { return r ? r->cu : nullptr; }

// The result belongs to the reader's storage. Null stands for a missing reader, the null entry's
// code 0 and an undefined code alike.
DwarfAbbrev* _dwarf_unit_reader_abbrev(const DwarfUnitReader* r, U64 code) {
  if (!r || code == 0) return nullptr;
  return _table_abbrev(&r->table, code);
}

/* ---- names ---------------------------------------------------------- */

struct CodeName { U16 code; const char* name; };

// Codes missing from the list have no name here. The last two entries lie far above the rest and
// are the only ones outside the direct table in _dwarf_attr_name.
static const CodeName _attrNames[] = {
  {0x01, "DW_AT_sibling"}, {0x02, "DW_AT_location"}, {0x03, "DW_AT_name"},
  {0x09, "DW_AT_ordering"}, {0x0a, "DW_AT_subscr_data"}, {0x0b, "DW_AT_byte_size"},
  {0x0c, "DW_AT_bit_offset"}, {0x0d, "DW_AT_bit_size"}, {0x0f, "DW_AT_element_list"},
  {0x10, "DW_AT_stmt_list"}, {0x11, "DW_AT_low_pc"}, {0x12, "DW_AT_high_pc"},
  {0x13, "DW_AT_language"}, {0x14, "DW_AT_member"}, {0x15, "DW_AT_discr"},
  {0x16, "DW_AT_discr_value"}, {0x17, "DW_AT_visibility"}, {0x18, "DW_AT_import"},
  {0x19, "DW_AT_string_length"}, {0x1a, "DW_AT_common_reference"}, {0x1b, "DW_AT_comp_dir"},
  {0x1c, "DW_AT_const_value"}, {0x1d, "DW_AT_containing_type"}, {0x1e, "DW_AT_default_value"},
  {0x20, "DW_AT_inline"}, {0x21, "DW_AT_is_optional"}, {0x22, "DW_AT_lower_bound"},
  {0x25, "DW_AT_producer"}, {0x27, "DW_AT_prototyped"}, {0x2a, "DW_AT_return_addr"},
  {0x2c, "DW_AT_start_scope"}, {0x2e, "DW_AT_bit_stride"}, {0x2f, "DW_AT_upper_bound"},
  {0x31, "DW_AT_abstract_origin"}, {0x32, "DW_AT_accessibility"}, {0x33, "DW_AT_address_class"},
  {0x34, "DW_AT_artificial"}, {0x35, "DW_AT_base_types"}, {0x36, "DW_AT_calling_convention"},
  {0x37, "DW_AT_count"}, {0x38, "DW_AT_data_member_location"}, {0x39, "DW_AT_decl_column"},
  {0x3a, "DW_AT_decl_file"}, {0x3b, "DW_AT_decl_line"}, {0x3c, "DW_AT_declaration"},
  {0x3d, "DW_AT_discr_list"}, {0x3e, "DW_AT_encoding"}, {0x3f, "DW_AT_external"},
  {0x40, "DW_AT_frame_base"}, {0x41, "DW_AT_friend"}, {0x42, "DW_AT_identifier_case"},
  {0x43, "DW_AT_macro_info"}, {0x44, "DW_AT_namelist_item"}, {0x45, "DW_AT_priority"},
  {0x46, "DW_AT_segment"}, {0x47, "DW_AT_specification"}, {0x48, "DW_AT_static_link"},
  {0x49, "DW_AT_type"}, {0x4a, "DW_AT_use_location"}, {0x4b, "DW_AT_variable_parameter"},
  {0x4c, "DW_AT_virtuality"}, {0x4d, "DW_AT_vtable_elem_location"}, {0x4e, "DW_AT_allocated"},
  {0x4f, "DW_AT_associated"}, {0x50, "DW_AT_data_location"}, {0x51, "DW_AT_byte_stride"},
  {0x52, "DW_AT_entry_pc"}, {0x53, "DW_AT_use_UTF8"}, {0x54, "DW_AT_extension"},
  {0x55, "DW_AT_ranges"}, {0x56, "DW_AT_trampoline"}, {0x57, "DW_AT_call_column"},
  {0x58, "DW_AT_call_file"}, {0x59, "DW_AT_call_line"}, {0x5a, "DW_AT_description"},
  {0x5b, "DW_AT_binary_scale"}, {0x5c, "DW_AT_decimal_scale"}, {0x5d, "DW_AT_small"},
  {0x5e, "DW_AT_decimal_sign"}, {0x5f, "DW_AT_digit_count"}, {0x60, "DW_AT_picture_string"},
  {0x61, "DW_AT_mutable"}, {0x62, "DW_AT_threads_scaled"}, {0x63, "DW_AT_explicit"},
  {0x64, "DW_AT_object_pointer"}, {0x65, "DW_AT_endianity"}, {0x66, "DW_AT_elemental"},
  {0x67, "DW_AT_pure"}, {0x68, "DW_AT_recursive"}, {0x69, "DW_AT_signature"},
  {0x6a, "DW_AT_main_subprogram"}, {0x6b, "DW_AT_data_bit_offset"}, {0x6c, "DW_AT_const_expr"},
  {0x6d, "DW_AT_enum_class"}, {0x6e, "DW_AT_linkage_name"}, {0x6f, "DW_AT_string_length_bit_size"},
  {0x70, "DW_AT_string_length_byte_size"}, {0x71, "DW_AT_rank"}, {0x72, "DW_AT_str_offsets_base"},
  {0x73, "DW_AT_addr_base"}, {0x74, "DW_AT_rnglists_base"}, {0x76, "DW_AT_dwo_name"},
  {0x77, "DW_AT_reference"}, {0x78, "DW_AT_rvalue_reference"}, {0x79, "DW_AT_macros"},
  {0x7a, "DW_AT_call_all_calls"}, {0x7b, "DW_AT_call_all_source_calls"},
  {0x7c, "DW_AT_call_all_tail_calls"}, {0x7d, "DW_AT_call_return_pc"}, {0x7e, "DW_AT_call_value"},
  {0x7f, "DW_AT_call_origin"}, {0x80, "DW_AT_call_parameter"}, {0x81, "DW_AT_call_pc"},
  {0x82, "DW_AT_call_tail_call"}, {0x83, "DW_AT_call_target"},
  {0x84, "DW_AT_call_target_clobbered"}, {0x85, "DW_AT_call_data_location"},
  {0x86, "DW_AT_call_data_value"}, {0x87, "DW_AT_noreturn"}, {0x88, "DW_AT_alignment"},
  {0x89, "DW_AT_export_symbols"}, {0x8a, "DW_AT_deleted"}, {0x8b, "DW_AT_defaulted"},
  {0x8c, "DW_AT_loclists_base"}, {0x2000, "DW_AT_lo_user"}, {0x3fff, "DW_AT_hi_user"},
};

// Indexed by the form code itself, so the order matters and the null entries for 0 and 2 must
// stay: removing one would shift all the names after it.
static const char* const _formNames[0x2d] = {
  nullptr, "DW_FORM_addr", nullptr, "DW_FORM_block2", "DW_FORM_block4", "DW_FORM_data2",
  "DW_FORM_data4", "DW_FORM_data8", "DW_FORM_string", "DW_FORM_block", "DW_FORM_block1",
  "DW_FORM_data1", "DW_FORM_flag", "DW_FORM_sdata", "DW_FORM_strp", "DW_FORM_udata",
  "DW_FORM_ref_addr", "DW_FORM_ref1", "DW_FORM_ref2", "DW_FORM_ref4", "DW_FORM_ref8",
  "DW_FORM_ref_udata", "DW_FORM_indirect", "DW_FORM_sec_offset", "DW_FORM_exprloc",
  "DW_FORM_flag_present", "DW_FORM_strx", "DW_FORM_addrx", "DW_FORM_ref_sup4",
  "DW_FORM_strp_sup", "DW_FORM_data16", "DW_FORM_line_strp", "DW_FORM_ref_sig8",
  "DW_FORM_implicit_const", "DW_FORM_loclistx", "DW_FORM_rnglistx", "DW_FORM_ref_sup8",
  "DW_FORM_strx1", "DW_FORM_strx2", "DW_FORM_strx3", "DW_FORM_strx4", "DW_FORM_addrx1",
  "DW_FORM_addrx2", "DW_FORM_addrx3", "DW_FORM_addrx4"};

// Codes 0x30 to 0x8f are left out because _dwarf_op_name builds their names by number.
static const CodeName _opNames[] = {
  {0x03, "DW_OP_addr"}, {0x06, "DW_OP_deref"}, {0x08, "DW_OP_const1u"}, {0x09, "DW_OP_const1s"},
  {0x0a, "DW_OP_const2u"}, {0x0b, "DW_OP_const2s"}, {0x0c, "DW_OP_const4u"},
  {0x0d, "DW_OP_const4s"}, {0x0e, "DW_OP_const8u"}, {0x0f, "DW_OP_const8s"},
  {0x10, "DW_OP_constu"}, {0x11, "DW_OP_consts"}, {0x12, "DW_OP_dup"}, {0x13, "DW_OP_drop"},
  {0x14, "DW_OP_over"}, {0x15, "DW_OP_pick"}, {0x16, "DW_OP_swap"}, {0x17, "DW_OP_rot"},
  {0x18, "DW_OP_xderef"}, {0x19, "DW_OP_abs"}, {0x1a, "DW_OP_and"}, {0x1b, "DW_OP_div"},
  {0x1c, "DW_OP_minus"}, {0x1d, "DW_OP_mod"}, {0x1e, "DW_OP_mul"}, {0x1f, "DW_OP_neg"},
  {0x20, "DW_OP_not"}, {0x21, "DW_OP_or"}, {0x22, "DW_OP_plus"}, {0x23, "DW_OP_plus_uconst"},
  {0x24, "DW_OP_shl"}, {0x25, "DW_OP_shr"}, {0x26, "DW_OP_shra"}, {0x27, "DW_OP_xor"},
  {0x28, "DW_OP_bra"}, {0x29, "DW_OP_eq"}, {0x2a, "DW_OP_ge"}, {0x2b, "DW_OP_gt"},
  {0x2c, "DW_OP_le"}, {0x2d, "DW_OP_lt"}, {0x2e, "DW_OP_ne"}, {0x2f, "DW_OP_skip"},
  {0x90, "DW_OP_regx"}, {0x91, "DW_OP_fbreg"}, {0x92, "DW_OP_bregx"}, {0x93, "DW_OP_piece"},
  {0x94, "DW_OP_deref_size"}, {0x95, "DW_OP_xderef_size"}, {0x96, "DW_OP_nop"},
  {0x97, "DW_OP_push_object_address"}, {0x98, "DW_OP_call2"}, {0x99, "DW_OP_call4"},
  {0x9a, "DW_OP_call_ref"}, {0x9b, "DW_OP_form_tls_address"}, {0x9c, "DW_OP_call_frame_cfa"},
  {0x9d, "DW_OP_bit_piece"}, {0x9e, "DW_OP_implicit_value"}, {0x9f, "DW_OP_stack_value"},
  {0xa0, "DW_OP_implicit_pointer"}, {0xa1, "DW_OP_addrx"}, {0xa2, "DW_OP_constx"},
  {0xa3, "DW_OP_entry_value"}, {0xa4, "DW_OP_const_type"}, {0xa5, "DW_OP_regval_type"},
  {0xa6, "DW_OP_deref_type"}, {0xa7, "DW_OP_xderef_type"}, {0xa8, "DW_OP_convert"},
  {0xa9, "DW_OP_reinterpret"}, {0xe0, "DW_OP_GNU_push_tls_address"},
  {0xf2, "DW_OP_GNU_implicit_pointer"}, {0xf3, "DW_OP_GNU_entry_value"},
  {0xf4, "DW_OP_GNU_const_type"}, {0xf5, "DW_OP_GNU_regval_type"},
  {0xf6, "DW_OP_GNU_deref_type"}, {0xf7, "DW_OP_GNU_convert"}, {0xf9, "DW_OP_GNU_reinterpret"},
  {0xfa, "DW_OP_GNU_parameter_ref"}, {0xfb, "DW_OP_GNU_addrx"}, {0xfc, "DW_OP_GNU_constx"},
};

// Scans from the start, so the tables need no sorting. On a miss it returns -1 and leaves *name as
// it was.
static int _find_name(const CodeName* t, size_t n, U64 code, const char** name) {
  if (!name) return -1;
  for (size_t i = 0; i < n; i++)
    if (t[i].code == code) { *name = t[i].name; return 0; }
  return -1;
}

int _dwarf_attr_name(U64 code, const char** name) {
  // Messages name attributes often; the standard range is looked up directly.
  struct Direct {
    // One slot for each code from 0 to 0x8c, the highest standard attribute listed. Codes without
    // a name stay null.
    const char* names[0x8d] = {};
    Direct() {
      for (const CodeName& c : _attrNames)
        if (c.code < 0x8d) names[c.code] = c.name;
    }
  };
  static const Direct table;   // made once, safely for every thread
  const char* const* direct = table.names;
  if (!name) return -1;
  if (code < 0x8d) {
    if (!direct[code]) return -1;
    *name = direct[code];
    return 0;
  }
  // Reached only for codes from 0x8d up, which leaves the two user range bounds as possible
  // matches.
  return _find_name(_attrNames, sizeof _attrNames / sizeof *_attrNames, code, name);
}

int _dwarf_form_name(U64 code, const char** name) {
  // The range is tested before the array is indexed; a gap in the numbering fails just like a code
  // past the end.
  if (!name || code >= 0x2d || !_formNames[code]) return -1;
  *name = _formNames[code];
  return 0;
}

int _dwarf_op_name(U64 code, const char** name) {
  if (!name) return -1;
  // Literals, registers and base registers follow a numbering of their own.
  static char buf[3][32][24];
  static bool made;
  if (!made) {
    // The three rows follow the order of the codes: literals, registers, then base registers, 32
    // of each. The lookup below relies on this order.
    for (int i = 0; i < 32; i++) {
      snprintf(buf[0][i], sizeof buf[0][i], "DW_OP_lit%d", i);
      snprintf(buf[1][i], sizeof buf[1][i], "DW_OP_reg%d", i);
      snprintf(buf[2][i], sizeof buf[2][i], "DW_OP_breg%d", i);
    }
    made = true;
  }
  // The 96 codes form three runs of 32. For 0x53 the distance from 0x30 is 35, giving row 1 and
  // column 3, so the name is DW_OP_reg3. It points into static storage, which the caller must not
  // free.
  if (code >= 0x30 && code <= 0x8f) {
    *name = buf[(code - 0x30) / 32][(code - 0x30) % 32];
    return 0;
  }
  return _find_name(_opNames, sizeof _opNames / sizeof *_opNames, code, name);
}
