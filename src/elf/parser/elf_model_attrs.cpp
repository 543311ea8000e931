// elf_model_attrs.cpp: attributes with inheritance along declaration,
// abstract-origin and definition links, integer values and references in
// every form, enclosing scopes, units and names of DIEs.

#include "elf/parser/elf_model.h"
#include "elf/dwarf/dwarf.h"

#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// Answers questions about single debug entries (DIEs): attribute values, the entries they refer
// to, names, and the scopes around them. An attribute is looked up on the entry itself and then
// along its links, turned into a plain number, and, where it is a reference, resolved to another
// DIE through the model's index. Scope questions work on section offsets and index records
// instead, so that long chains can be followed without reading every entry. The answers rest on
// what the load has recorded so far: parents, type-unit signatures and the list of namespace
// extensions. Attributes handed out must be released with _dwarf_attr_free, and names returned by
// the copying calls share one buffer.
static const U64 KEY_INFO = 1ULL << 48;

U8 ELFAPI_IsAddressForm(const DwarfAttribute* at) {
  if (!at) return 0;
  U32 f = at->form;
  return f == DW_FORM_addr || f == DW_FORM_addrx || (f >= DW_FORM_addrx1 && f <= DW_FORM_addrx4);
}

// The signed forms are left out on purpose: ELFAPI_AttrValue reads them in its own switch and
// keeps their sign. The addrx forms also pass ELFAPI_IsAddressForm, which ELFAPI_AttrValue asks
// first, so the constant reading is used for them just when dwarf_formaddr fails.
U8 ELFAPI_IsConstantForm(const DwarfAttribute* at) {
  if (!at) return 0;
  switch (at->form) {
    case DW_FORM_data2: case DW_FORM_data4: case DW_FORM_data8: case DW_FORM_data1: case DW_FORM_udata:
    case DW_FORM_sec_offset: case DW_FORM_addrx: case DW_FORM_ref_sup4: case DW_FORM_loclistx:
    case DW_FORM_rnglistx: case DW_FORM_ref_sup8:
      return 1;
    default:
      return at->form >= DW_FORM_addrx1 && at->form <= DW_FORM_addrx4;
  }
}

bool ELFAPI_HasOwnAttr(const DwarfDie* die, U16 attr) {
  if (!die) return false;
  for (U32 i = 0; i < die->attrCount; i++)
    if (die->attrs[i].attr == attr) return true;
  return false;
}

// Looks at this entry alone, following no links. The attribute returned is the caller's to release
// with _dwarf_attr_free; found is 1 exactly when the result is not null.
DwarfAttribute* ELFAPI_GetOwnAttr(DwarfDie* die, U16 attr, U8* found) {
  if (found) *found = 0;
  if (!die || !ELFAPI_HasOwnAttr(die, attr)) return nullptr;
  DwarfAttribute* at = nullptr;
  DwarfError err;
  if (dwarf_attr_create(die, attr, &at, &err) != 0 || !at) return nullptr;
  if (found) *found = 1;
  return at;
}

// These describe the entry's own links or its own status, so another entry's value would be wrong
// here. The list also ends a recursion: ELFAPI_FindAttr follows the abstract origin through
// ELFAPI_GetDieAttrRef, which calls ELFAPI_FindAttr for DW_AT_abstract_origin. Were that attribute
// inherited, an entry without one would ask the same question without end.
static bool _never_inherited(U16 attr) {
  return attr == DW_AT_abstract_origin || attr == DW_AT_declaration || attr == DW_AT_specification ||
         attr == DW_AT_extension;
}

// A place (file, line, column) counts only in its own unit: a file number
// indexes that unit's file table, and another unit's declaration of the
// name (a header's, for a function written in assembler) is not where this
// entry is.
static bool _foreign_place(const DwarfDie* die, const DwarfDie* other, U16 attr) {
  if (attr != DW_AT_decl_file && attr != DW_AT_decl_line && attr != 0x39 /* DW_AT_decl_column */) return false;
  // When either unit is unknown the place is not taken as foreign, and the declaration may still
  // supply it.
  return die->cu && other->cu && die->cu->offset != other->cu->offset;
}

// The nearest source wins: the entry itself, its declaration, its abstract origin, then its
// definition. Only the origin step recurses, so an origin's own links are searched too, while a
// declaration or definition is asked just for what it carries itself. The depth limit allows the
// starting entry and five origins after it, which also ends a circular chain. The caller releases
// the result.
DwarfAttribute* ELFAPI_FindAttr(DwarfDie* die, U16 attr, U8* found, int depth) {
  if (found) *found = 0;
  if (!die || depth > 5) return nullptr;
  DwarfAttribute* at = ELFAPI_GetOwnAttr(die, attr, found);
  if (at || _never_inherited(attr)) return at;
  if (ELFAPI_DieTag(die) != DW_TAG_namespace) {
    DwarfDie* decl = ELFAPI_GetDieDeclaration(die);
    if (decl && decl != die && !_foreign_place(die, decl, attr) && (at = ELFAPI_GetOwnAttr(decl, attr, found)))
      return at;
    DwarfDie* origin = ELFAPI_GetDieAttrRef(die, DW_AT_abstract_origin);
    if (origin && origin != die && (at = ELFAPI_FindAttr(origin, attr, found, depth + 1))) return at;
    DwarfDie* def = ELFAPI_GetDieDefinition(die);
    if (def && def != die && (at = ELFAPI_GetOwnAttr(def, attr, found))) return at;
    return nullptr;
  }
  ELF_FILE* f = die->dbg ? die->dbg->file : nullptr;
  U32 n = ELFAPI_GetListedDieCount(f, ELF_LIST_NS_EXT);
  // A namespace is searched the other way round: the extension names the namespace it extends, so
  // the list is scanned for an entry whose DW_AT_extension resolves to this offset. The first
  // match decides, even when it lacks the attribute.
  for (U32 i = 0; i < n; i++) {
    DwarfDie* ext = ELFAPI_GetListedDie(f, ELF_LIST_NS_EXT, i);
    U8 ok = 0;
    DwarfAttribute* e = ELFAPI_GetOwnAttr(ext, DW_AT_extension, &ok);
    I64 v = 0;
    bool match = e && ELFAPI_AttrValue(e, &v) && (U64)v == die->offset;
    _dwarf_attr_free(e);
    if (match) return ELFAPI_GetOwnAttr(ext, attr, found);
  }
  return nullptr;
}

// Reads the entry's own flag and never an inherited one. The collectors depend on this: a
// definition linked to a declaration must not pass for a declaration itself.
U8 ELFAPI_GetDieFlag(DwarfDie* die, U16 attr) {
  if (!die) return 0;
  const DwarfAttrEntry* e = nullptr;
  for (U32 i = 0; i < die->attrCount; i++)
    if (die->attrs[i].attr == attr) e = &die->attrs[i];
  if (!e) return 0;
  // This form has no bytes in the entry; being listed is what makes the flag true.
  if (e->form == DW_FORM_flag_present) return 1;
  if (e->form != DW_FORM_data1 && e->form != DW_FORM_flag) {
    _dwarf_set_error_args_text(die->dbg, nullptr, DWE_FORM, "dwarf_attrval_flag", 0,
                               _dwarf_attr_text(attr), ELFAPI_GetOwnName(die),
                               _dwarf_form_text(e->form));
    return 0;
  }
  U8 found = 0;
  DwarfAttribute* at = ELFAPI_GetOwnAttr(die, attr, &found);
  U8 v = at && at->value1 ? 1 : 0;
  _dwarf_attr_free(at);
  return v;
}

// Leaves *value untouched when it returns false. The order matters: address forms come first, then
// unsigned constants, and the switch takes the signed forms, flags and references, along with
// forms whose earlier reading failed.
bool ELFAPI_AttrValue(DwarfAttribute* at, I64* value) {
  if (!at) return false;
  U64 u = 0;
  DwarfError err;
  U32 f = at->form;
  if (ELFAPI_IsAddressForm(at) && dwarf_formaddr(at, &u, &err) == 0) { *value = (I64)u; return true; }
  // Fixed-size data forms carry no sign: lines, sizes and offsets of 128 or
  // 32,768 and up are positive. Only sdata and implicit_const are signed.
  if (ELFAPI_IsConstantForm(at) && dwarf_formudata(at, &u, &err) == 0) { *value = (I64)u; return true; }
  switch (f) {
    case DW_FORM_sdata: *value = (I64)at->value1; return true;
    // DWARF 5 writes shared sizes, files and lines as constants in the
    // abbreviation; they are values like any other.
    case DW_FORM_implicit_const: *value = (I64)at->value1; return true;
    case DW_FORM_flag: case DW_FORM_flag_present: *value = at->value1 ? 1 : 0; return true;
    case DW_FORM_ref_addr: case DW_FORM_ref_sup4: case DW_FORM_ref_sup8:
      *value = (I64)(I32)(U32)at->value1;
      return true;
    // These references count from the start of the unit, and the sum is a section offset that can
    // be looked up directly. In a unit at 0x400, a stored 0x2A gives 0x42A.
    case DW_FORM_ref1: case DW_FORM_ref2: case DW_FORM_ref4: case DW_FORM_ref8: case DW_FORM_ref_udata:
      *value = (I64)((at->die && at->die->cu ? at->die->cu->offset : 0) + (U32)at->value1);
      return true;
    default:
      return false;
  }
}

// Returns 0 both for a missing attribute and for a stored zero, so a caller that must tell them
// apart has to pass found. The lookup includes inherited values.
I64 ELFAPI_GetDieAttrValue(DwarfDie* die, U16 attr, U8* found) {
  U8 exists = 0;
  if (found) *found = 0;
  DwarfAttribute* at = ELFAPI_FindAttr(die, attr, &exists, 0);
  I64 v = 0;
  bool ok = at && ELFAPI_AttrValue(at, &v);
  _dwarf_attr_free(at);
  if (found) *found = ok ? 1 : 0;
  return ok ? v : 0;
}

// Returns 0 on a match and -1 otherwise. On a match it also makes the unit current in
// ctx->curTypesCu, which is where ELFAPI_GetDieAttrRef picks it up. Signatures are entered as the
// load reaches each type unit, and the types section is walked before the info section so that
// references from there find them.
int ELFAPI_FindTypeUnit(DwarfDebug* ctx, const U8* signature) {
  ELF_MODEL* m = ctx ? ELFAPI_GetModel(ctx->file) : nullptr;
  if (!m || !signature) return -1;
  U64 sig;
  // The key is made by the same eight-byte copy that filled the map during the load, so both sides
  // agree whatever the file's byte order. The copy also needs no alignment of the signature.
  memcpy(&sig, signature, 8);
  auto it = m->typeSigs.find(sig);
  if (it == m->typeSigs.end()) return -1;
  ctx->curTypesCu = it->second;
  return 0;
}

DwarfDie* ELFAPI_GetDieAttrRef(DwarfDie* die, U16 attr) {
  if (!die || !die->dbg) return nullptr;
  U8 found = 0;
  DwarfAttribute* at = ELFAPI_FindAttr(die, attr, &found, 0);
  if (!at) return nullptr;
  ELF_FILE* f = die->dbg->file;
  DwarfDie* result = nullptr;
  // An inherited attribute can belong to another entry. Its own unit, not the one of die, decides
  // the DWARF version and the section that the reference points into.
  DwarfDie* owner = at->die ? at->die : die;
  if (at->form == DW_FORM_ref_sig8) {
    if (owner->cu && owner->cu->version < 5 && at->value2 &&
        ELFAPI_FindTypeUnit(die->dbg, (const U8*)(uintptr_t)at->value2) == 0) {
      // The header's type offset names the type itself, also when it sits
      // inside namespaces below the unit's root.
      DwarfCu* tu = die->dbg->curTypesCu;
      // The type offset counts from the unit header: a unit at 0x200 with type offset 0x1D names
      // the entry at 0x21D. The false selects the types section.
      result = ELFAPI_GetDieAt(f, tu->offset + tu->typeOffset, false);
    }
  } else {
    I64 v = 0;
    // Offset 0 holds a unit header and never an entry, so zero serves as no reference.
    if (ELFAPI_AttrValue(at, &v) && v > 0) result = ELFAPI_GetDieAt(f, (U64)v, ELFAPI_DieIsInfo(owner));
  }
  _dwarf_attr_free(at);
  // An entry that refers to itself counts as having no link, which keeps callers that follow
  // references from going round on the spot. The section is compared too, as the same offset can
  // occur in both.
  if (result && result->offset == die->offset && ELFAPI_DieIsInfo(result) == ELFAPI_DieIsInfo(die))
    return nullptr;
  return result;
}

/* ---- enclosing DIEs and scopes -------------------------------------- */

// Offset that the DW_AT_abstract_origin of the DIE at (offset, section)
// names, 0 when none.
static U64 _origin_of(ELF_FILE* file, U64 offset, bool isInfo) {
  // A DIE not read yet is not read for the question (every function's
  // scope chain asks it) when its abbreviation has no origin.
  const U64 key = (offset & 0xFFFFFFFFFFFFULL) | (isInfo ? KEY_INFO : 0);
  // A key is the section offset in the low 48 bits, with bit 48 set for the info section. Without
  // that bit, entries at equal offsets in the info and types sections would share one record.
  const ELF_DIE_INFO* info = offset ? ELFAPI_FindDieInfo(file, key) : nullptr;
  if (info && info->state == ELF_DIE_MARKED && !ELFAPI_KeyHasOwnAttr(file, key, DW_AT_abstract_origin)) return 0;
  DwarfDie* d = ELFAPI_GetDieAt(file, offset, isInfo);
  if (!d || !ELFAPI_HasOwnAttr(d, DW_AT_abstract_origin)) return 0;
  U8 found = 0;
  DwarfAttribute* at = ELFAPI_GetOwnAttr(d, DW_AT_abstract_origin, &found);
  I64 v = 0;
  // A signature form holds no section offset, so it yields no origin here.
  bool ok = at && at->form != DW_FORM_ref_sig8 && ELFAPI_AttrValue(at, &v);
  _dwarf_attr_free(at);
  return ok && v > 0 ? (U64)v : 0;
}

// The starting entry is tested as well, so asking from a function for a function gives that same
// offset. With no tags to match, the start is returned as it is, and 0 means nothing matched.
U64 ELFAPI_FindEnclosingDie(ELF_FILE* file, U64 offset, bool isInfo, int depth, int count,
                            const U32* tags) {
  if (!offset || !file) return 0;
  if (count == 0) return offset;
  // Depth-first in the order parent, declaration, abstract origin; every
  // offset is looked at once, so cyclic links end.
  struct Item { U64 offset; int depth; };
  std::vector<Item> stack{{offset, depth}};
  std::unordered_set<U64> seen;
  bool warned = false;
  while (!stack.empty()) {
    Item it = stack.back();
    stack.pop_back();
    // Missing links arrive here as 0 and are dropped together with offsets already visited.
    if (!it.offset || !seen.insert(it.offset).second) continue;
    if (it.depth >= 1000) {
      if (!warned) ELFAPI_ReportWarning(ELFERR_RECURSION);
      warned = true;
      continue;
    }
    U32 tag = ELFAPI_GetDieTagAt(file, it.offset, isInfo);
    for (int i = 0; i < count; i++)
      if (tag == tags[i]) return it.offset;
    ELF_DIE_INFO* info = ELFAPI_FindDieInfo(file, (it.offset & 0xFFFFFFFFFFFFULL) | (isInfo ? KEY_INFO : 0));
    U64 parent = info ? info->parent : 0;
    U64 decl = ELFAPI_InfoDeclaration(file, info);
    U64 origin = _origin_of(file, it.offset, isInfo);
    // The stack gives back the last item first, so the links are pushed in reverse: the parent
    // goes last and its whole branch is searched before the declaration and the origin.
    stack.push_back({origin, it.depth + 1});
    stack.push_back({decl, it.depth + 1});
    stack.push_back({parent, it.depth + 1});
  }
  return 0;
}

U64 ELFAPI_FindEnclosingTag(DwarfDie* die, U32 tag) {
  if (!die || !die->dbg) return 0;
  return ELFAPI_FindEnclosingDie(die->dbg->file, die->offset, ELFAPI_DieIsInfo(die), 0, 1, &tag);
}

DwarfDie* ELFAPI_GetDieParent(DwarfDie* die) {
  if (!die || !die->dbg) return nullptr;
  ELF_FILE* f = die->dbg->file;
  I64 p = ELFAPI_GetParentOffset(f, die->offset, ELFAPI_DieIsInfo(die));
  return p > 0 ? ELFAPI_GetDieAt(f, (U64)p, ELFAPI_DieIsInfo(die)) : nullptr;
}

// The unit's first entry is returned whatever its tag, so the result can be the root of a type or
// partial unit. The search for an enclosing compile unit serves entries without a unit or whose
// root cannot be read.
DwarfDie* ELFAPI_GetDieCompUnit(DwarfDie* die) {
  if (!die || !die->dbg) return nullptr;
  ELF_FILE* f = die->dbg->file;
  if (die->cu) {
    DwarfDie* root = ELFAPI_GetDieAt(f, die->cu->firstEntry, die->cu->isInfo);
    if (root) return root;
  }
  U64 off = ELFAPI_FindEnclosingTag(die, DW_TAG_compile_unit);
  return off ? ELFAPI_GetDieAt(f, off, ELFAPI_DieIsInfo(die)) : nullptr;
}

// All bits set means no base address, because 0 is a valid one. Members get that answer without a
// lookup.
U64 ELFAPI_GetUnitBaseAddr(DwarfDie* die) {
  if (!die) return ~0ULL;
  U32 tag = ELFAPI_DieTag(die);
  if (tag == DW_TAG_member) return ~0ULL;
  DwarfDie* cu = tag == DW_TAG_compile_unit ? die : ELFAPI_GetDieCompUnit(die);
  if (!cu) return ~0ULL;
  U8 found = 0;
  I64 v = ELFAPI_GetDieAttrValue(cu, DW_AT_low_pc, &found);
  return found ? (U64)v : ~0ULL;
}

// Unsigned reading first, then signed.
static bool _bound(DwarfDie* die, U16 attr, I64* v) {
  U64 u = 0;
  I64 s = 0;
  DwarfError err;
  if (!ELFAPI_HasOwnAttr(die, attr)) return false;
  if (dwarf_attrval_unsigned(die, attr, &u, &err) == 0) { *v = (I64)u; return true; }
  if (dwarf_attrval_signed(die, attr, &s, &err) == 0) { *v = s; return true; }
  return false;
}

U32 ELFAPI_GetSubrangeCount(DwarfDie* die) {
  if (!die) return 0;
  I64 count = 0, lower = 0, upper = 0;
  if (_bound(die, DW_AT_count, &count)) return (U32)count;
  if (!_bound(die, DW_AT_lower_bound, &lower)) lower = 0;
  if (!_bound(die, DW_AT_upper_bound, &upper)) return (U32)(1 - lower);
  // Both bounds are inclusive: 0 to 9 gives 10, and 1 to 10 gives 10 as well.
  return (U32)(upper - lower + 1);
}

const char* ELFAPI_GetOwnName(DwarfDie* die) {
  if (!die) return nullptr;
  if (die->name) return die->name;
  if (!ELFAPI_HasOwnAttr(die, DW_AT_name)) return nullptr;
  const char* t = nullptr;
  DwarfError err;
  // The text found is kept in the DIE, so later calls return at once. A failed read leaves the
  // name null and is tried again next time.
  if (dwarf_attrval_string(die, DW_AT_name, &t, &err) == 0 && t) die->name = t;
  return die->name;
}

static char _nameBuffer[2048];

static const char* _name(DwarfDie* die, int depth, std::unordered_set<const DwarfDie*>& seen) {
  // The levels are weighted: an origin costs nothing, a specification one and a definition two.
  // From level 0 two definition links fit (2, then 4) and a third does not. Since origins add no
  // level, it is the seen set that stops a repeated entry there.
  if (!die || depth > 4 || !seen.insert(die).second) return nullptr;
  const char* n = ELFAPI_GetOwnName(die);
  if (n) return n;
  DwarfDie* origin = ELFAPI_GetDieAttrRef(die, DW_AT_abstract_origin);
  if (origin == die) return nullptr;
  if (origin && (n = _name(origin, depth, seen))) return n;
  DwarfDie* spec = ELFAPI_GetDieAttrRef(die, DW_AT_specification);
  if (spec == die) return nullptr;
  if (spec && (n = _name(spec, depth + 1, seen))) return n;
  DwarfDie* def = ELFAPI_GetDieDefinition(die);
  if (def == die) return nullptr;
  return def ? _name(def, depth + 2, seen) : nullptr;
}

// The result lies in the shared buffer and lasts until the next name is copied, so a caller that
// needs two names must save the first. ELFAPI_GetOwnName does not use the buffer.
const char* ELFAPI_GetDieName(DwarfDie* die, int depth) {
  // Most DIEs carry their own name: no links to follow.
  const char* n = die && depth <= 4 ? ELFAPI_GetOwnName(die) : nullptr;
  if (!n) {
    std::unordered_set<const DwarfDie*> seen;
    n = _name(die, depth, seen);
    if (!n) return nullptr;
  }
  return ELFAPI_CopyName(n);
}

const char* ELFAPI_CopyName(const char* name) {
  if (!name) return nullptr;
  // Names longer than 2047 bytes are cut there, leaving room for the closing zero.
  const size_t len = strnlen(name, sizeof _nameBuffer - 1);
  // The name may already lie in this buffer, for instance when an earlier result is passed in
  // again, so the copy has to allow overlap.
  memmove(_nameBuffer, name, len);
  _nameBuffer[len] = 0;
  return _nameBuffer;
}

// A function or inline expansion counts as being inside itself. For other entries the parent, the
// declaration and the abstract origin are tried in turn, and one path that meets a function is
// enough.
U8 ELFAPI_IsInFunction(DwarfDie* die) {
  if (!die || !die->dbg) return 0;
  U32 tag = ELFAPI_DieTag(die);
  if (tag == DW_TAG_subprogram || tag == DW_TAG_inlined_subroutine) return 1;
  ELF_FILE* f = die->dbg->file;
  bool isInfo = ELFAPI_DieIsInfo(die);
  static const U32 tags[2] = {DW_TAG_subprogram, DW_TAG_inlined_subroutine};
  ELF_DIE_INFO* info = ELFAPI_FindDieInfo(f, ELFAPI_GetDieKey(die));
  if (info && info->parent && ELFAPI_FindEnclosingDie(f, info->parent, isInfo, 1, 2, tags)) return 1;
  U32 decl = ELFAPI_InfoDeclaration(f, info);
  if (decl && ELFAPI_FindEnclosingDie(f, decl, isInfo, 1, 2, tags))
    return 1;
  U64 origin = _origin_of(f, die->offset, isInfo);
  return origin && ELFAPI_FindEnclosingDie(f, origin, isInfo, 1, 2, tags) ? 1 : 0;
}

U8 ELFAPI_IsStaticSym(DwarfDie* die) {
  if (!die) return 0;
  if (ELFAPI_IsInFunction(die)) return ELFAPI_HasStaticLocation(die);
  switch (ELFAPI_DieTag(die)) {
    case DW_TAG_member: case DW_TAG_enumerator: return ELFAPI_GetDieFlag(die, DW_AT_external);
    case DW_TAG_subprogram: case DW_TAG_inlined_subroutine:
      return ELFAPI_HasOwnAttr(die, DW_AT_object_pointer) ? 0 : 1;
    default: return 0;
  }
}

// Longest scope chain from an offset: a parent link is one level deeper,
// declaration and abstract-origin links stay on the level. Results are
// remembered per offset and links back onto the current chain are cut, so
// cyclic or heavily shared links cost one visit each.
struct ScopeWalk {
  ELF_FILE* file;
  bool isInfo;
  std::unordered_map<U64, std::pair<I32, int>> memo;  // offset -> (depth gained, choice)
  // Holds just the entries of the recursion in progress. Each is removed on the way back, so an
  // entry shared by two branches is not mistaken for a cycle.
  std::unordered_set<U64> onPath;
};

// Returns -1 for no entry, for a link back onto the current chain and beyond 64 levels. An entry
// without links thus gets 1 + -1 = 0, a function in that unit 1, and a variable in the function 2.
static I32 _scope(ScopeWalk& w, U64 off, int level) {
  if (!off) return -1;
  if (level >= 64 || w.onPath.count(off)) return -1;
  auto it = w.memo.find(off);
  if (it != w.memo.end()) return it->second.first;
  w.onPath.insert(off);
  ELF_DIE_INFO* info = ELFAPI_FindDieInfo(w.file, (off & 0xFFFFFFFFFFFFULL) | (w.isInfo ? KEY_INFO : 0));
  U64 links[3] = {info ? info->parent : 0, ELFAPI_InfoDeclaration(w.file, info),
                  _origin_of(w.file, off, w.isInfo)};
  I32 best = 1 + _scope(w, links[0], level + 1);
  int choice = 0;
  for (int k = 1; k < 3; k++) {
    if (!links[k]) continue;
    I32 v = _scope(w, links[k], level + 1);
    // Only a strictly longer chain replaces the parent, so on a tie the parent link is kept and
    // the path follows the plain nesting.
    if (v > best) { best = v; choice = k; }
  }
  w.onPath.erase(off);
  w.memo[off] = {best, choice};
  return best;
}

// The scope chain of a DIE that reaches its root by parent links alone,
// with no declaration or abstract origin on the way (every function and
// variable of a C program): its length, or -1 where the longest-chain walk
// must decide.
static I32 _plain_scope(ELF_FILE* file, U64 offset, bool isInfo, U64* path, U32 pathRoom) {
  U32 depth = 0;
  for (U64 cur = offset; depth < 63;) {
    ELF_DIE_INFO* info = ELFAPI_FindDieInfo(file, (cur & 0xFFFFFFFFFFFFULL) | (isInfo ? KEY_INFO : 0));
    // A single such link anywhere on the way may lead to a longer chain, so the short answer is
    // given up at once.
    if (ELFAPI_InfoDeclaration(file, info) || _origin_of(file, cur, isInfo)) return -1;
    cur = info ? info->parent : 0;
    if (!cur) return (I32)depth;
    if (path && depth < pathRoom) path[depth] = cur;
    depth++;
  }
  return -1;
}

// Returns the number of enclosing scopes and writes their offsets to path, innermost first. The
// return value is the full depth even when it exceeds pathRoom, so a caller must not read more
// than pathRoom entries. Path may be null when just the depth is wanted.
U32 ELFAPI_ScopeDepth(ELF_FILE* file, U64 offset, bool isInfo, U64* path, U32 pathRoom) {
  if (!file || !offset) return 0;
  const I32 plain = _plain_scope(file, offset, isInfo, path, pathRoom);
  if (plain >= 0) return (U32)plain;
  // The quick attempt may have written part of the path before giving up; the replay below starts
  // again from index 0.
  ScopeWalk w{file, isInfo, {}, {}};
  I32 n = _scope(w, offset, 0);
  if (n <= 0) return 0;
  U32 depth = 0;
  U64 cur = offset;
  // Replays the choices remembered by _scope. A parent step adds a scope to the path, while a
  // declaration or origin step just moves to the linked entry on the same level. The step limit
  // bounds the replay, as those sideways moves do not raise depth.
  for (int steps = 0; cur && depth < (U32)n && steps < 256; steps++) {
    auto it = w.memo.find(cur);
    if (it == w.memo.end()) break;
    ELF_DIE_INFO* info = ELFAPI_FindDieInfo(file, (cur & 0xFFFFFFFFFFFFULL) | (isInfo ? KEY_INFO : 0));
    int choice = it->second.second;
    if (choice == 0) {
      cur = info ? info->parent : 0;
      if (cur && path && depth < pathRoom) path[depth] = cur;
      if (cur) depth++;
    } else if (choice == 1) {
      cur = ELFAPI_InfoDeclaration(file, info);
    } else {
      cur = _origin_of(file, cur, isInfo);
    }
  }
  return (U32)n;
}

// The list is filled by ELFAPI_CollectLocal and holds parameters as well as variables, including
// those in nested blocks, in the order of the walk. An entry without a list counts as 0.
U32 ELFAPI_GetDieLocalCount(DwarfDie* die) {
  if (!die || !die->dbg) return 0;
  ELF_DIE_INFO* info = ELFAPI_FindDieInfo(die->dbg->file, ELFAPI_GetDieKey(die));
  ELF_HANDLE_LIST* l = ELFAPI_InfoList(die->dbg->file, info, &ELF_DIE_EXTRA::locals);
  return l ? (U32)l->count : 0;
}

DwarfDie* ELFAPI_GetDieLocalAt(DwarfDie* die, int i) {
  if (!die || !die->dbg || i < 0) return nullptr;
  ELF_DIE_INFO* info = ELFAPI_FindDieInfo(die->dbg->file, ELFAPI_GetDieKey(die));
  ELF_HANDLE_LIST* l = ELFAPI_InfoList(die->dbg->file, info, &ELF_DIE_EXTRA::locals);
  // Negative indexes were turned away above, so the unsigned comparison cannot misread one. The
  // list holds keys and not DIEs, and the entry is fetched by its key.
  if (!l || (U64)i >= l->count) return nullptr;
  return ELFAPI_GetDieByHandle(die->dbg->file, l->items[i]);
}
