// elf_query_handle.cpp: queries on symbol handles: locals, members, base
// classes, types, declaration places, bit offsets, constant values,
// scopes, array shapes, sizes, addresses, names and locations.

#include "elf/parser/elf_model.h"
#include "elf/dwarf/dwarf.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>

// In a DIE key the low 48 bits are the offset, and this bit tells a DIE of the debug info section
// from one of the types section at the same offset.
static const U64 KEY_INFO = 1ULL << 48;
static const U64 CONST_BLOCK_LIMIT = 10000000;

static ELF_DIE_INFO* _info_of(DwarfDie* d) {
  return d && d->dbg ? ELFAPI_FindDieInfo(d->dbg->file, ELFAPI_GetDieKey(d)) : nullptr;
}

// A list of a DIE's record, or null.
static ELF_HANDLE_LIST* _list_of(DwarfDie* d, ELF_HANDLE_LIST* ELF_DIE_EXTRA::*which) {
  // The member pointer picks the list, so locals, base classes and members share one lookup. A DIE
  // without a record or without that list gives null, which callers treat as empty.
  return d && d->dbg ? ELFAPI_InfoList(d->dbg->file, _info_of(d), which) : nullptr;
}

static ELF_SYM_HANDLE _make(ELF_FILE* f, DwarfDie* d) { return d ? ELFAPI_MakeDieHandle(f, d) : 0; }

static ELF_SYM_HANDLE _list_item(ELF_SYM_HANDLE h, ELF_HANDLE_LIST* ELF_DIE_EXTRA::*which, U32 i) {
  ELF_FILE* f = nullptr;
  DwarfDie* d = ELFAPI_HandleDie(h, &f);
  ELF_HANDLE_LIST* l = _list_of(d, which);
  if (!l || i >= l->count) return 0;
  // List items are stored in their own handle form. They are turned into a DIE of the same file
  // first and then into a handle for callers.
  return _make(f, ELFAPI_GetDieByHandle(f, l->items[i]));
}

static U32 _list_count(ELF_SYM_HANDLE h, ELF_HANDLE_LIST* ELF_DIE_EXTRA::*which) {
  DwarfDie* d = ELFAPI_HandleDie(h, nullptr);
  ELF_HANDLE_LIST* l = _list_of(d, which);
  return l ? (U32)l->count : 0;
}

U32 ELFAPI_GetLocalSymCount(ELF_SYM_HANDLE h) { return _list_count(h, &ELF_DIE_EXTRA::locals); }
ELF_SYM_HANDLE ELFAPI_GetLocalSym(ELF_SYM_HANDLE h, U32 i) { return _list_item(h, &ELF_DIE_EXTRA::locals, i); }
U32 ELFAPI_GetSymBaseClassCount(ELF_SYM_HANDLE h) { return _list_count(h, &ELF_DIE_EXTRA::baseClasses); }
ELF_SYM_HANDLE ELFAPI_GetSymBaseClass(ELF_SYM_HANDLE h, U32 i) {
  return _list_item(h, &ELF_DIE_EXTRA::baseClasses, i);
}

// Tries the DIE's own members, then those of its full definition, then those of the DIE its
// specification attribute names. _member_owner follows the same steps, and the two must stay in
// line, or counts and indexes would refer to different lists. The depth limit ends chains of
// definitions that lead back to themselves.
U32 ELFAPI_GetDieMemberCount(DwarfDie* die, int depth) {
  if (!die || depth > 20) return 0;
  ELF_HANDLE_LIST* own = _list_of(die, &ELF_DIE_EXTRA::members);
  if (own && own->count) return (U32)own->count;
  DwarfDie* def = ELFAPI_GetDieDefinition(die);
  if (def && def != die) {
    U32 n = ELFAPI_GetDieMemberCount(def, depth + 1);
    if (n) return n;
  }
  U8 found = 0;
  I64 v = ELFAPI_GetDieAttrValue(die, DW_AT_specification, &found);
  // Offset 0 is where a unit header sits, so it can't name a DIE.
  if (!found || v <= 0) return 0;
  // Builds the record key by hand, so the other DIE need not be read. Offset 0x2A0 in the debug
  // info section becomes 0x10000000002A0; the section is taken to be that of the referring DIE.
  ELF_DIE_INFO* other = ELFAPI_FindDieInfo(die->dbg->file, ((U64)v & 0xFFFFFFFFFFFFULL) |
                                                               (ELFAPI_DieIsInfo(die) ? KEY_INFO : 0));
  ELF_HANDLE_LIST* l = ELFAPI_InfoList(die->dbg->file, other, &ELF_DIE_EXTRA::members);
  return l ? (U32)l->count : 0;
}

// The DIE whose members list a member count or member index reads.
static DwarfDie* _member_owner(DwarfDie* die, int depth) {
  if (!die || depth > 20) return nullptr;
  ELF_HANDLE_LIST* own = _list_of(die, &ELF_DIE_EXTRA::members);
  if (own && own->count) return die;
  DwarfDie* def = ELFAPI_GetDieDefinition(die);
  if (def && def != die) {
    DwarfDie* o = _member_owner(def, depth + 1);
    if (o) return o;
  }
  U8 found = 0;
  I64 v = ELFAPI_GetDieAttrValue(die, DW_AT_specification, &found);
  return found && v > 0 ? ELFAPI_GetDieAt(die->dbg->file, (U64)v, ELFAPI_DieIsInfo(die)) : nullptr;
}

U32 ELFAPI_GetSymMemberCount(ELF_SYM_HANDLE h) {
  return ELFAPI_GetDieMemberCount(ELFAPI_HandleDie(h, nullptr), 0);
}

ELF_SYM_HANDLE ELFAPI_GetSymMember(ELF_SYM_HANDLE h, U32 i) {
  ELF_FILE* f = nullptr;
  DwarfDie* owner = _member_owner(ELFAPI_HandleDie(h, &f), 0);
  ELF_HANDLE_LIST* l = _list_of(owner, &ELF_DIE_EXTRA::members);
  if (!l || i >= l->count) return 0;
  return _make(f, ELFAPI_GetDieByHandle(f, l->items[i]));
}

ELF_SYM_HANDLE ELFAPI_GetSymParent(ELF_SYM_HANDLE h) {
  ELF_FILE* f = nullptr;
  DwarfDie* d = ELFAPI_HandleDie(h, &f);
  return _make(f, ELFAPI_GetDieParent(d));
}

ELF_SYM_HANDLE ELFAPI_GetSymTypeHandle(ELF_SYM_HANDLE h) {
  DwarfDie* d = ELFAPI_HandleDie(h, nullptr);
  DwarfDie* t = ELFAPI_GetDieAttrRef(d, DW_AT_type);
  // The handle is made for the file that owns the type DIE, which is not assumed to be the file of
  // h. This takes one step only, so the result may be a typedef or a qualifier;
  // ELFAPI_GetSymResolvedType goes past those.
  return t && t->dbg ? _make(t->dbg->file, t) : 0;
}

// Typedefs and const or volatile qualifiers are not in this list, which is what makes
// ELFAPI_ResolveDieType walk through them.
bool ELFAPI_IsRealTypeTag(U32 tag) {
  switch (tag) {
    case DW_TAG_array_type: case DW_TAG_class_type: case DW_TAG_enumeration_type: case DW_TAG_pointer_type:
    case DW_TAG_reference_type: case DW_TAG_structure_type: case DW_TAG_subroutine_type:
    case DW_TAG_union_type: case DW_TAG_ptr_to_member_type: case DW_TAG_base_type: case DW_TAG_subprogram:
    case DW_TAG_unspecified_type:
      return true;
    default:
      return false;
  }
}

// With keep set, a DIE that is already a real type is its own starting point; otherwise the walk
// starts at its type attribute. A variable whose type is const, then a typedef, then int resolves
// to int. For a pointer type, keep returns the pointer and without keep the walk goes on to what
// it points to. A chain that ends without a type, as for void, gives null.
DwarfDie* ELFAPI_ResolveDieType(DwarfDie* die, bool keep) {
  if (!die) return nullptr;
  DwarfDie* r = die;
  if (!keep || !die->cu || !ELFAPI_IsRealTypeTag(ELFAPI_DieTag(die))) {
    std::unordered_set<const DwarfDie*> seen{die};
    r = ELFAPI_GetDieAttrRef(die, DW_AT_type);
    while (r && !(r->cu && ELFAPI_IsRealTypeTag(ELFAPI_DieTag(r)))) {
      // A DIE met twice means the type chain is a loop, which would otherwise never end.
      if (!seen.insert(r).second) return nullptr;
      r = ELFAPI_GetDieAttrRef(r, DW_AT_type);
    }
    if (!r) return nullptr;
  }
  DwarfDie* def = ELFAPI_GetDieDefinition(r);
  if (def) r = def;
  // A size of 0 suggests a mere declaration, so a fuller DIE is looked for through the name index.
  // Without a match the DIE found so far is kept.
  if (r->cu && ELFAPI_GetDieByteSize(r) == 0) {
    DwarfDie* full = ELFAPI_FindDieByNameIndex(r);
    if (full) r = full;
  }
  return r;
}

ELF_SYM_HANDLE ELFAPI_GetSymResolvedType(ELF_SYM_HANDLE h, bool keep) {
  ELF_FILE* f = nullptr;
  DwarfDie* d = ELFAPI_HandleDie(h, &f);
  DwarfDie* t = ELFAPI_ResolveDieType(d, keep);
  return t && t->dbg ? _make(t->dbg->file, t) : 0;
}

const char* ELFAPI_GetSymTypeName(ELF_SYM_HANDLE h) {
  DwarfDie* d = ELFAPI_HandleDie(h, nullptr);
  return d ? ELFAPI_GetDieTypeName(d) : nullptr;
}

/* ---- source places -------------------------------------------------- */

static char _path1[2047];
// Both path buffers are shared by all calls of ELFAPI_GetDieFilePath. A returned path holds only
// until the next call, so it must be copied to be kept, and two threads must not ask at once.
// Paths over 2046 characters are cut.
static char _path2[2047];

U8 ELFAPI_IsRelativePath(const char* t) {
  if (!t) return 0;
  if (t[0] == '.') return 1;
  const char* colon = strchr(t, ':');
  // Looks for a drive letter: one letter or underscore before the first colon, with nothing but
  // blanks in front. C:/src/a.c is absolute, while lib:a.c is relative because of the letters
  // before the b.
  if (colon && colon > t) {
    char c = colon[-1];
    bool before = true;
    for (const char* p = t; p < colon - 1; p++)
      if (*p != ' ' && *p != '\t') before = false;
    if ((isalpha((unsigned char)c) || c == '_') && before) return 0;
  }
  if (t[0] == '\\' || t[0] == '/') return 0;
  // An empty string ends up here and counts as relative; null returned 0 above.
  return 1;
}

U8 ELFAPI_IsBuiltinFileName(const char* t) {
  if (!t) return 0;
  size_t n = strlen(t);
  // Compares the end of the name, because a directory may have been put in front: /src/<built-in>
  // matches too.
  auto ends = [&](const char* e) { size_t k = strlen(e); return n >= k && strcmp(t + n - k, e) == 0; };
  return ends("<built-in>") || ends("<stdin>") ? 1 : 0;
}

U8 ELFAPI_IsLocalLabelName(const char* t) {
  return t && (t[0] == '.' || t[0] == '$' || t[0] == '?') ? 1 : 0;
}

// The attribute names the file by number, which is looked up in the unit's line table. Without a
// usable table, or with a number past its end, the unit's own name is used, joined to its
// compilation directory if it is relative. The result is never null.
const char* ELFAPI_GetDieFilePath(DwarfDie* die, U16 attr) {
  DwarfDie* cu = ELFAPI_GetDieCompUnit(die);
  if (!cu) return "";
  U8 found = 0;
  I64 number = ELFAPI_GetDieAttrValue(die, attr, &found);
  if (!found) number = -1;
  if (ELFAPI_HasOwnAttr(cu, DW_AT_stmt_list)) {
    const char** files = nullptr;
    I64 count = 0;
    DwarfError err;
    if (dwarf_srcfiles(cu, &files, &count, &err) == 0 && files) {
      // File numbers follow the line table's version, which may be older
      // than the unit's (GNU as writes version 3 tables for DWARF 5 units).
      U16 version = cu->cu && cu->cu->lines ? cu->cu->lines->version : cu->cu ? cu->cu->version : 5;
      // Numbers before version 5 start at 1, so 1 becomes index 0. Number 0, meaning no file,
      // becomes -1 and gives an empty path below.
      if (found && version < 5) number--;
      if (number >= 0 && number < count) {
        snprintf(_path1, sizeof _path1, "%s", files[number] ? files[number] : "");
        return _path1;
      }
      if (number < 0) return "";
    }
  }
  if (found && cu->cu && cu->cu->version < 5) number--;
  const char* name = ELFAPI_GetOwnName(cu);
  if (!name || !*name) return "";
  snprintf(_path1, sizeof _path1, "%s", name);
  // The name main.c with directory /work gives /work/main.c. If the directory is missing or itself
  // relative, the bare name is returned, since joining would not make it absolute.
  if (!ELFAPI_IsRelativePath(_path1)) return _path1;
  const char* dir = nullptr;
  DwarfError err;
  if (!ELFAPI_HasOwnAttr(cu, DW_AT_comp_dir) || dwarf_attrval_string(cu, DW_AT_comp_dir, &dir, &err) != 0 ||
      !dir || ELFAPI_IsRelativePath(dir))
    return _path1;
  std::string joined = std::string(dir) + "/" + _path1;
  snprintf(_path2, sizeof _path2, "%s", joined.c_str());
  return _path2;
}

const char* ELFAPI_GetSymDeclFile(ELF_SYM_HANDLE h) {
  DwarfDie* d = ELFAPI_HandleDie(h, nullptr);
  return d ? ELFAPI_GetDieFilePath(d, DW_AT_decl_file) : "";
}

U32 ELFAPI_GetSymDeclLine(ELF_SYM_HANDLE h) {
  U8 found = 0;
  return (U32)ELFAPI_GetDieAttrValue(ELFAPI_HandleDie(h, nullptr), DW_AT_decl_line, &found);
}

I32 ELFAPI_GetSymCallLine(ELF_SYM_HANDLE h) {
  U8 found = 0;
  return (I32)ELFAPI_GetDieAttrValue(ELFAPI_HandleDie(h, nullptr), DW_AT_call_line, &found);
}

/* ---- bit offsets and constants -------------------------------------- */

static bool _big_endian(DwarfDie* d) { return ELFAPI_GetByteOrder(d->dbg ? d->dbg->file : nullptr) == 1; }

// Storage size of a bit-field member: its own size, else its parent's.
static U64 _storage_size(DwarfDie* die) {
  // A result of 0 is allowed: _flip then falls back to a width of 32 bits.
  U64 s = ELFAPI_GetDieDeclaredSize(die);
  if (s) return s;
  DwarfDie* p = ELFAPI_GetDieParent(die);
  return p ? ELFAPI_GetDieDeclaredSize(p) : 0;
}

// Turns an offset counted from one end of the storage into one counted from the other end;
// flipping twice restores it. In 4 bytes, 5 bits at offset 24 give 32 - 5 - 24 = 3. A field that
// does not fit its storage is measured in 32 bits instead.
static I64 _flip(I64 offset, I64 bitSize, U64 storage) {
  I64 w = (I64)(8 * storage);
  if (w < offset + bitSize) w = 32;
  return w - bitSize - offset;
}

I64 ELFAPI_GetDieBitOffsetAlt(DwarfDie* die) {
  U8 found = 0;
  bool fromOld = false;
  I64 off = ELFAPI_GetDieAttrValue(die, DW_AT_data_bit_offset, &found);
  if (!found) {
    off = ELFAPI_GetDieAttrValue(die, DW_AT_bit_offset, &found);
    if (!found) return 0;
    fromOld = true;
  }
  I64 n = fromOld && !_big_endian(die) ? 1 : 0;
  I64 D = n, E = 1;
  bool readNext = false, nextHadOffset = false;
  DwarfDie* parent = ELFAPI_GetDieParent(die);
  DwarfDie* first = parent ? ELFAPI_GetFirstChild(parent) : nullptr;
  if (first) {
    readNext = true;
    U8 f1 = 0, f2 = 0;
    D = ELFAPI_GetDieAttrValue(first, DW_AT_data_bit_offset, &f1);
    if (!f1) D = ELFAPI_GetDieAttrValue(first, DW_AT_bit_offset, &f1);
    nextHadOffset = f1 != 0;
    E = ELFAPI_GetDieAttrValue(first, DW_AT_bit_size, &f2);
    if (!f2) E = 0;
    // The values needed from the first child have been copied by now, and it must not be used
    // after this.
    ELFAPI_ReleaseTempDie(first);
  }
  if (readNext && !nextHadOffset) return 0;
  U64 S = _storage_size(die);
  bool be = _big_endian(die);
  // The first child's offset decides how offsets are counted. In little-endian 4-byte storage, a
  // first field with offset 29 and 3 bits leads here, and a field with offset 24 and 5 bits is
  // flipped to 3, right above the first.
  if ((be && D == 0) || (!be && D != 0)) {
    U8 fb = 0;
    I64 bits = ELFAPI_GetDieAttrValue(die, DW_AT_bit_size, &fb);
    return fb && bits ? _flip(off, bits, S) : off;
  }
  return off + (I64)(8 * S) - E - D;
}

// Brings the attribute styles to one count from the low bit. A little-endian data bit offset
// already has that form and is returned as it is. The older bit offset counts from the high bit
// and is flipped, and so is a big-endian data bit offset: 0 with 3 bits in 4 bytes becomes 29.
I64 ELFAPI_GetSymBitOffset(ELF_SYM_HANDLE h) {
  DwarfDie* d = ELFAPI_HandleDie(h, nullptr);
  if (!d) return 0;
  if (ELFAPI_ConfigFlags & 1) return ELFAPI_GetDieBitOffsetAlt(d);
  U8 found = 0;
  I64 off = ELFAPI_GetDieAttrValue(d, DW_AT_data_bit_offset, &found);
  if (found && !_big_endian(d)) return off;
  if (!found) {
    off = ELFAPI_GetDieAttrValue(d, DW_AT_bit_offset, &found);
    if (!found) return 0;
  }
  U8 fb = 0;
  I64 bits = ELFAPI_GetDieAttrValue(d, DW_AT_bit_size, &fb);
  if (fb && bits) return _flip(off, bits, _storage_size(d));
  return off;
}

static U8 _constValue[8];
// Grows to the largest block seen and is reused by later calls.
static U8* _constBlock;
static U64 _constBlockSize;

// Returns a pointer into static storage, which the next call may overwrite or move and which the
// caller must not free. A value readable as a number comes back as 8 bytes in host byte order,
// whatever its stored width; other values must be blocks. Null with size 0 means there is no
// value.
const U8* ELFAPI_GetSymConstValue(ELF_SYM_HANDLE h, U64* size) {
  if (size) *size = 0;
  DwarfDie* d = ELFAPI_HandleDie(h, nullptr);
  if (!d) return nullptr;
  U8 found = 0;
  I64 v = ELFAPI_GetDieAttrValue(d, DW_AT_const_value, &found);
  if (found) {
    memcpy(_constValue, &v, 8);
    if (size) *size = 8;
    return _constValue;
  }
  DwarfAttribute* at = ELFAPI_FindAttr(d, DW_AT_const_value, &found, 0);
  if (!at) return nullptr;
  const U8* result = nullptr;
  U32 f = at->form;
  if (f == DW_FORM_block2 || f == DW_FORM_block4 || f == DW_FORM_block || f == DW_FORM_block1) {
    U64 n = at->blockLength;
    if (n > CONST_BLOCK_LIMIT) {
      ELFAPI_ReportWarning(ELFERR_CONST_SIZE);
    } else if (at->blockData || !n) {
      if (n > _constBlockSize) {
        // The new pointer is kept aside until realloc has succeeded. On failure the old buffer and
        // its size still belong together, and the call returns null.
        U8* b = (U8*)realloc(_constBlock, n);
        if (b) { _constBlock = b; _constBlockSize = n; }
      }
      if (n <= _constBlockSize) {
        if (n) memcpy(_constBlock, at->blockData, n);
        // An empty block may arrive before a buffer exists. The number buffer then serves as a
        // non-null pointer with size 0, which tells an empty value from a missing one.
        result = _constBlock ? _constBlock : _constValue;
        if (size) *size = n;
      }
    }
  }
  // The block bytes were copied above because they are not to be used once the attribute is freed.
  _dwarf_attr_free(at);
  return result;
}

/* ---- scopes and arrays ---------------------------------------------- */

U32 ELFAPI_GetSymScopes(ELF_SYM_HANDLE h, void*, ELF_SYM_HANDLE* out) {
  ELF_FILE* f = nullptr;
  U64 offset = 0;
  bool isInfo = false;
  // The chain comes from the DIE records: a DIE not read yet is not read
  // for it (every function's is asked for when the symbol lists are made).
  if (!ELFAPI_DecodeDiePlace(h, &f, &offset, &isInfo)) {
    DwarfDie* d = ELFAPI_HandleDie(h, &f);
    if (!d) return 0;
    offset = d->offset;
    isInfo = ELFAPI_DieIsInfo(d);
  }
  U64 path[64];
  U32 n = ELFAPI_ScopeDepth(f, offset, isInfo, path, 64);
  // Without out the call just tells the depth, so callers can size their array. With out at most
  // 64 handles are written, and the number written is returned.
  if (!out) return n;
  U32 k = n < 64 ? n : 64;
  for (U32 i = 0; i < k; i++)
    out[i] = _make(f, ELFAPI_GetDieAt(f, path[i], isInfo));
  return k;
}

ELF_ARRAY_INFO ELFAPI_GetDieArrayInfo(DwarfDie* die) {
  ELF_ARRAY_INFO a;
  memset(&a, 0, sizeof a);
  if (!die || !die->cu || ELFAPI_DieTag(die) != DW_TAG_array_type) return a;
  // An element type that leads back to the array (corrupt information)
  // must not recurse without end through the element size.
  static int nesting;
  // Tested before the guard object exists, so this return leaves the count as it was. After that
  // the destructor lowers it on every way out.
  if (nesting >= 16) return a;
  struct Nest {
    Nest() { nesting++; }
    ~Nest() { nesting--; }
  } nest;
  bool isInfo = ELFAPI_DieIsInfo(die);
  // A flag is needed because a count of 0 is a valid product: for dimensions 0 and 3 the total
  // must stay 0, which a test for zero would turn into 3.
  bool first = true;
  for (DwarfDie* c = ELFAPI_GetFirstChild(die); c; c = ELFAPI_GetNextSibling(c, isInfo)) {
    if (a.dimCount >= 10) {
      // Leaving the loop early means this child is not passed on to ELFAPI_GetNextSibling, so it
      // is released here.
      ELFAPI_ReleaseTempDie(c);
      break;
    }
    U32 tag = ELFAPI_DieTag(c);
    if (tag == DW_TAG_subrange_type) {
      U64 n = ELFAPI_GetSubrangeCount(c);
      a.dims[a.dimCount++] = n;
      a.elementCount = first ? n : a.elementCount * n;
      first = false;
    } else if (tag == DW_TAG_generic_subrange) {
      U8 found = 0;
      I64 rank = ELFAPI_GetDieAttrValue(c, DW_AT_rank, &found);
      if (found && rank > 0 && rank < 10) {
        U64 n = ELFAPI_GetSubrangeCount(c);
        // One generic subrange stands for rank dimensions, which all get the same count. Rank 2
        // with count 3 gives dimensions 3 and 3 and 9 elements. The test on rank keeps the writes
        // within the ten dimensions.
        for (I64 r = 0; r < rank; r++) {
          a.dims[r] = n;
          a.elementCount = first ? n : a.elementCount * n;
          first = false;
        }
        a.dimCount = (U64)rank;
      }
    }
  }
  // Without keep the array itself is passed over and its element type is found. For int a[2][3]
  // with 4-byte int this gives 6 elements of size 4, 24 bytes in all. An element type that can't
  // be resolved makes both sizes 0.
  DwarfDie* elem = ELFAPI_ResolveDieType(die, false);
  a.elementSize = elem ? ELFAPI_GetDieSize(elem) : 0;
  a.totalSize = a.elementCount * a.elementSize;
  return a;
}

ELF_ARRAY_INFO ELFAPI_GetSymArrayInfo(ELF_SYM_HANDLE h) {
  return ELFAPI_GetDieArrayInfo(ELFAPI_HandleDie(h, nullptr));
}

/* ---- both kinds ----------------------------------------------------- */

U64 ELFAPI_GetSymSize(ELF_SYM_HANDLE h) {
  ELF_FILE* f = nullptr;
  DwarfDie* d = ELFAPI_HandleDie(h, &f);
  if (d) return ELFAPI_GetDieSize(d);
  I64 i = ELFAPI_DecodeElfSymHandle(h, &f);
  if (i < 0) return 0;
  const ELF_SYM* s = &f->symbols[i];
  // The cap keeps value + size from wrapping. A symbol at 0xFFFFFFFFFFFFFFF0 with size 0x100
  // reports 0xF.
  return std::min(s->size, ~s->value);
}

I64 ELFAPI_GetSymSectionIndex(ELF_SYM_HANDLE h) {
  ELF_FILE* f = nullptr;
  DwarfDie* d = ELFAPI_HandleDie(h, &f);
  if (d) return ELFAPI_DieIsInfo(d) ? f->debugInfoIndex : f->debugTypesIndex;
  I64 i = ELFAPI_DecodeElfSymHandle(h, &f);
  return i < 0 ? -1 : ELFAPI_GetElfSymShndx(f, (U32)i);
}

U64 ELFAPI_GetElfSymAddr(ELF_SYM_HANDLE h) {
  ELF_FILE* f = nullptr;
  I64 i = ELFAPI_DecodeElfSymHandle(h, &f);
  return i < 0 ? ~0ULL : ELFAPI_GetSymValueAligned(&f->symbols[i]);
}

I32 ELFAPI_GetElfSymBinding(ELF_SYM_HANDLE h) {
  ELF_FILE* f = nullptr;
  I64 i = ELFAPI_DecodeElfSymHandle(h, &f);
  // The binding is the upper four bits of the info byte, so it runs from 0 to 15, and 16 can't be
  // confused with a real one.
  return i < 0 ? 16 : f->symbols[i].info >> 4;
}

const char* ELFAPI_GetSymName(ELF_SYM_HANDLE h) {
  ELF_FILE* f = nullptr;
  DwarfDie* d = nullptr;
  bool own = false;
  // Every global's and function's name is asked when the program is loaded
  // (the name index, the symbol lists): a DIE not read yet that names itself
  // is not read for it, and one read for the links to its name is not kept.
  // The name is copied out of the image.
  U64 offset = 0;
  bool isInfo = false;
  if (h && ELFAPI_DecodeDiePlace(h, &f, &offset, &isInfo))
    if (const char* name = ELFAPI_KeyOwnName(f, h)) return ELFAPI_CopyName(name);
  if (h && ELFAPI_DecodeDieHandleOnce(h, &f, &d, &own)) {
    const char* n = ELFAPI_GetDieName(d, 0);
    // The name is returned after its DIE is released, so ELFAPI_GetDieName must hand out text that
    // does not live in the DIE.
    if (own) dwarf_release(f->dwarf, d, DW_DLA_DIE);
    return n;
  }
  I64 i = ELFAPI_DecodeElfSymHandle(h, &f);
  return i < 0 ? nullptr : ELFAPI_GetElfSymName(f, (U32)i);
}

// For an ELF symbol the answer is the file symbol before it in the table. With file symbols at 1,
// 40 and 90, symbol 57 gets 40, and a symbol before the first gets 1. Global symbols follow the
// local ones in ELF, so they get the last file symbol, which need not be where they were defined.
ELF_SYM_HANDLE ELFAPI_GetSymCompUnit(ELF_SYM_HANDLE h) {
  ELF_FILE* f = nullptr;
  DwarfDie* d = ELFAPI_HandleDie(h, &f);
  if (d) return _make(f, ELFAPI_GetDieCompUnit(d));
  I64 i = ELFAPI_DecodeElfSymHandle(h, &f);
  if (i < 0 || !f->fileSyms || !f->fileSymCount) return 0;
  // File symbols carry their own index as value, in index order.
  ELF_SYM** b = f->fileSyms;
  ELF_SYM** e = b + f->fileSymCount;
  ELF_SYM** up = std::upper_bound(b, e, (U64)i, [](U64 k, const ELF_SYM* s) { return k < s->value; });
  ELF_SYM* chosen = up == b ? *b : *(up - 1);
  return ELFAPI_MakeElfSymHandle(f, (U32)(chosen - f->symbols));
}

// Returns the number of ranges even when out is null. A single address range is tried first, then
// the DIE's range list. max limits what is written.
I32 ELFAPI_GetSymAddrRanges(ELF_SYM_HANDLE h, U32 max, ELF_ADDR_RANGE* out) {
  ELF_FILE* f = nullptr;
  DwarfDie* d = nullptr;
  bool own = false;
  // The ranges of every function are asked when the program is loaded: a
  // DIE not read yet is not kept for them.
  if (h && ELFAPI_DecodeDieHandleOnce(h, &f, &d, &own)) {
    ELF_ADDR_RANGE r;
    I32 n = 1;
    if (ELFAPI_GetDiePcRange(d, true, &r)) {
      if (out && max) out[0] = r;
    } else {
      n = (I32)ELFAPI_GetDieRanges(d, max, out);
    }
    // Released only after the ranges were read, and only when this call owns the DIE; otherwise
    // others may still hold it.
    if (own) dwarf_release(f->dwarf, d, DW_DLA_DIE);
    return n;
  }
  I64 i = ELFAPI_DecodeElfSymHandle(h, &f);
  if (i < 0) return 0;
  if (out && max) {
    const ELF_SYM* s = &f->symbols[i];
    U64 v = ELFAPI_GetSymValueAligned(s);
    // The end is exclusive: value 0x1000 with size 0x40 gives 0x1000 to 0x1040. The cap stops the
    // end at ~0.
    out[0] = {v, v + std::min(s->size, ~v)};
  }
  return 1;
}

const char* ELFAPI_GetSymUnitProducer(ELF_SYM_HANDLE h) {
  ELF_FILE* f = nullptr;
  DwarfDie* d = ELFAPI_HandleDie(h, &f);
  DwarfDie* cu = d ? ELFAPI_GetDieCompUnit(d) : nullptr;
  if (!cu || !ELFAPI_HasOwnAttr(cu, DW_AT_producer)) return "";
  const char* t = nullptr;
  DwarfError err;
  return dwarf_attrval_string(cu, DW_AT_producer, &t, &err) == 0 && t ? t : "";
}

U8 ELFAPI_IsSymUnitLocationListed(ELF_SYM_HANDLE h) {
  ELF_FILE* f = nullptr;
  DwarfDie* d = ELFAPI_HandleDie(h, &f);
  return d ? ELFAPI_IsUnitLocationListed(ELFAPI_GetDieCompUnit(d)) : 0;
}

U8 ELFAPI_IsSymLocationByPc(ELF_SYM_HANDLE h) {
  ELF_FILE* f = nullptr;
  DwarfDie* d = ELFAPI_HandleDie(h, &f);
  return d ? ELFAPI_IsDieLocationByPc(d) : 0;
}

// The first handle serves only to pick the file, so an ELF symbol's handle will do as well. The
// offset is looked up in the debug info section, not in the types section.
ELF_SYM_HANDLE ELFAPI_GetDieHandleAt(ELF_SYM_HANDLE sameFile, U64 offset) {
  ELF_FILE* f = ELFAPI_FileOfHandle(sameFile);
  DwarfDie* d = f ? ELFAPI_GetDieAt(f, offset, true) : nullptr;
  return d ? ELFAPI_MakeDieHandle(f, d) : 0;
}

ELF_SYM_LOC ELFAPI_GetSymLocation(ELF_SYM_HANDLE h, U64 pc) {
  ELF_SYM_LOC loc;
  // A count of 0 means no location, which is what a bad handle or an ELF symbol of a type not
  // handled below returns.
  memset(&loc, 0, sizeof loc);
  ELF_FILE* f = nullptr;
  DwarfDie* d = ELFAPI_HandleDie(h, &f);
  if (d) return ELFAPI_GetDieLocation(d, pc);
  I64 i = ELFAPI_DecodeElfSymHandle(h, &f);
  if (i < 0) return loc;
  const ELF_SYM* s = &f->symbols[i];
  U32 type = s->info & 0xF;
  if (type == ELF_STT_OBJECT) {
    loc.count = 1;
    loc.pieces[0].kind = LOC_ADDR;
    // The raw value is used, not the aligned one, because data need not lie on an instruction
    // boundary.
    loc.pieces[0].address = s->value;
  } else if (type == 0) {
    // A symbol without a type is given as a constant, so callers get its value itself rather than
    // an address to read from. The pc plays no part for ELF symbols.
    loc.count = 1;
    loc.pieces[0].kind = LOC_CONST;
    loc.pieces[0].value = s->value;
  }
  return loc;
}
