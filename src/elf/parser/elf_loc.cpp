// elf_loc.cpp: where symbols live: location descriptions evaluated into
// at most two tagged pieces, the predicates over them, address ranges of
// DIEs and ELF symbols, and symbol sizes.

#include "elf/parser/elf_model.h"
#include "elf/dwarf/dwarf.h"

#include <cstdio>
#include <cstring>
#include <unordered_set>

static const U64 SIZE_LIMIT = 10000000;

/* ---- predicates ----------------------------------------------------- */

static bool _is_register_kind(I32 k) { return k == LOC_REG || k == LOC_REG_OFFSET; }

static bool _is_memory_kind(I32 k) {
  return k == LOC_ADDR || k == LOC_ADDR_OFFSET || k == LOC_MEM_INNER || k == LOC_SP_MEM || k == LOC_FRAME_BASE ||
         k == LOC_CFA_MEM || k == LOC_ENTRY_VALUE || k == LOC_STACK_VALUE;
}

U8 ELFAPI_IsPieceFrameIndependent(const ELF_LOC_PIECE* p) {
  if (!p) return 0;
  if (p->kind == LOC_CONST || p->kind == LOC_ADDR || p->kind == LOC_ADDR_OFFSET) return 1;
  if (_is_register_kind(p->kind)) return p->reg != ELF_REG_UNDEFINED && p->reg != ELF_REG_SAME_VALUE;
  return 0;
}

static int _count(const ELF_SYM_LOC& loc) { return loc.count < 0 ? 0 : loc.count > 2 ? 2 : loc.count; }

U8 ELFAPI_IsFrameIndependentLocation(const ELF_SYM_LOC& loc) {
  int n = _count(loc);
  if (!n) return 0;
  for (int i = 0; i < n; i++)
    if (!ELFAPI_IsPieceFrameIndependent(&loc.pieces[i])) return 0;
  return 1;
}

U8 ELFAPI_IsMixedLocation(const ELF_SYM_LOC& loc) {
  bool reg = false, mem = false;
  for (int i = 0; i < _count(loc); i++) {
    reg |= _is_register_kind(loc.pieces[i].kind);
    mem |= _is_memory_kind(loc.pieces[i].kind);
  }
  return reg && mem ? 1 : 0;
}

U8 ELFAPI_IsMemoryLocation(const ELF_SYM_LOC& loc) {
  int n = _count(loc);
  if (!n || !_is_memory_kind(loc.pieces[0].kind)) return 0;
  return n == 1 || !ELFAPI_IsMixedLocation(loc) ? 1 : 0;
}

U8 ELFAPI_IsRegisterLocation(const ELF_SYM_LOC& loc) {
  int n = _count(loc);
  if (!n || !_is_register_kind(loc.pieces[0].kind)) return 0;
  return n == 1 || !ELFAPI_IsMixedLocation(loc) ? 1 : 0;
}

ELF_SYM_LOC ELFAPI_RelocateLocation(const ELF_SYM_LOC& loc) {
  ELF_SYM_LOC r = loc;
  if (!ELFAPI_GetRelocRangeCount()) return r;
  auto move = [](U64 a) {
    if (a == ~0ULL) return a;
    for (U32 i = 0; i < ELFAPI_GetRelocRangeCount(); i++) {
      const ELF_RELOC_RANGE* rr = ELFAPI_GetRelocRange(i);
      if (rr->start > a || a >= rr->end) continue;
      U64 moved = a + (U64)rr->offset;
      if (rr->offset >= 0 ? moved >= a : moved < a) return moved;
    }
    return a;
  };
  for (int i = 0; i < _count(r); i++) {
    r.pieces[i].address = move(r.pieces[i].address);
    r.pieces[i].innerAddress = move(r.pieces[i].innerAddress);
  }
  return r;
}

/* ---- evaluation ----------------------------------------------------- */

static ELF_FILE* _unit_file(DwarfCu* unit) { return unit && unit->dbg ? unit->dbg->file : nullptr; }

I32 ELFAPI_EvalLocOp(DwarfCu* unit, DwarfDie* cu, U64 pc, U16 attribute, const DwarfLoc* op,
                     ELF_LOC_PIECE* piece) {
  if (!piece) return -1;
  memset(piece, 0, sizeof *piece);
  if (!op) return -1;
  U8 a = op->atom;
  bool frameBase = attribute == 0x40;
  if (a == DW_OP_addr) {
    piece->kind = LOC_ADDR;
    piece->address = op->operand1;
  } else if (a >= DW_OP_const1u && a <= DW_OP_consts) {
    piece->kind = LOC_CONST;
    piece->value = op->operand1;
    if (a == DW_OP_const1s) piece->value = (U64)(I64)(I8)op->operand1;
    else if (a == DW_OP_const2s) piece->value = (U64)(I64)(I16)op->operand1;
    else if (a == DW_OP_const4s) piece->value = (U64)(I64)(I32)op->operand1;
  } else if (a == DW_OP_plus_uconst) {
    piece->kind = LOC_MEMBER_OFFSET;
    piece->offset = (I64)op->operand1;
  } else if (a >= DW_OP_reg0 && a <= DW_OP_reg31) {
    piece->kind = LOC_REG;
    piece->reg = a - DW_OP_reg0;
  } else if ((a >= DW_OP_breg0 && a <= DW_OP_breg31) || a == DW_OP_bregx) {
    I32 reg = a == DW_OP_bregx ? (I32)op->operand1 : a - DW_OP_breg0;
    I64 off = (I64)(a == DW_OP_bregx ? op->operand2 : op->operand1);
    if (frameBase) {
      piece->kind = LOC_REG_OFFSET;
      piece->reg = reg;
      piece->offset = off;
    } else {
      piece->kind = LOC_MEM_INNER;
      piece->innerKind = LOC_REG_OFFSET;
      piece->innerReg = (U64)(U32)reg;
      piece->innerOffset = off;
    }
  } else if (a == DW_OP_regx || a == DW_OP_regval_type) {
    piece->kind = LOC_REG;
    piece->reg = (I32)(U32)op->operand1;
  } else if (a == DW_OP_fbreg) {
    piece->kind = LOC_FRAME_BASE;
    piece->offset = (I64)op->operand1;
  } else if (a == DW_OP_call_frame_cfa) {
    ELF_SYM_LOC cfa = ELFAPI_GetCfaLocation(_unit_file(unit), pc);
    *piece = cfa.pieces[0];
  } else if (a == DW_OP_implicit_value || a == DW_OP_const_type) {
    piece->kind = LOC_CONST;
    U64 size = op->operand1;
    if (size > 8) {
      ELFAPI_ReportWarning(46);
      size = 8;
    }
    piece->size = size;
    const U8* block = (const U8*)(uintptr_t)op->operand2;
    if (block && size) memcpy(&piece->value, block, size);
  } else if (a == DW_OP_addrx || a == DW_OP_GNU_addr_index) {
    piece->kind = LOC_ADDR;
    piece->address = op->operand2;
  } else if (a == DW_OP_constx || a == DW_OP_GNU_const_index) {
    piece->kind = LOC_CONST;
    piece->value = op->operand2;
  } else if (a == DW_OP_entry_value || a == DW_OP_GNU_entry_value) {
    const U8* block = (const U8*)(uintptr_t)op->operand2;
    if (!op->operand1 || !block) {
      ELFAPI_ReportDwarfError(unit ? unit->dbg : nullptr, DWE_ARGUMENT, "dwarf_loclist_from_expr");
      return 0;
    }
    DwarfLocdesc* desc = nullptr;
    if (!unit || _dwarf_loc_fill_locexpr(unit->dbg, unit, &desc, block, op->operand1,
                                         unit->addressSize) != 0 || !desc)
      return 0;
    ELF_SYM_LOC inner;
    memset(&inner, 0, sizeof inner);
    DwarfLocdesc* list[1] = {desc};
    if (ELFAPI_SelectLocListEntry(unit, cu, 1, list, pc, 0, attribute, &inner) != 0) {
      ELFAPI_ReportWarning(47);
    } else {
      piece->kind = LOC_ENTRY_VALUE;
      piece->innerKind = inner.pieces[0].kind;
      piece->innerAddress = inner.pieces[0].address;
      piece->innerReg = (U64)(U32)inner.pieces[0].reg;
      piece->innerOffset = inner.pieces[0].offset;
    }
    _dwarf_locdesc_free(desc);
    return 0;
  } else {
    return -1;
  }
  return 0;
}

// Operations the pieces above describe alone.
static bool _is_piece_op(U8 a) {
  return a == DW_OP_addr || (a >= DW_OP_const1u && a <= DW_OP_consts) || (a >= DW_OP_reg0 && a <= DW_OP_reg31) ||
         (a >= DW_OP_breg0 && a <= DW_OP_breg31) || a == DW_OP_regx || a == DW_OP_bregx || a == DW_OP_fbreg ||
         a == DW_OP_implicit_value || a == DW_OP_addrx || a == DW_OP_GNU_addr_index || a == DW_OP_constx ||
         a == DW_OP_GNU_const_index;
}

// Whether a variable's place is an expression to be computed in its frame:
// anything but one operation, a place plus an offset, a register's value
// on entry, and two pieces of single places holding no more than 8 bytes
// (a location holds two; more, or more bytes, are computed together).
static bool _needs_computing(const DwarfLocdesc* d) {
  const U16 n = d->opCount;
  const DwarfLoc* o = d->ops;
  // A value on entry of more than a register alone (a register's target)
  // is computed with the call site's data value.
  const bool entry = n >= 1 && (o[0].atom == DW_OP_entry_value || o[0].atom == DW_OP_GNU_entry_value);
  if (entry && ELFAPI_EntryValueRegister((const U8*)(uintptr_t)o[0].operand2, o[0].operand1) < 0) return true;
  if (n == 1)
    return !(_is_piece_op(o[0].atom) || o[0].atom == DW_OP_call_frame_cfa || entry ||
             o[0].atom == DW_OP_regval_type || o[0].atom == DW_OP_const_type);
  if (n == 2 && entry && o[1].atom == DW_OP_stack_value) return false;
  if (n == 2 && _is_piece_op(o[0].atom) && o[0].atom != DW_OP_implicit_value && o[1].atom == DW_OP_plus_uconst)
    return false;
  if (n > 4) return true;
  U64 bytes = 0;
  for (U16 i = 0; i < n; i += 2) {
    if (i + 1 >= n || !_is_piece_op(o[i].atom) || o[i + 1].atom != DW_OP_piece) return true;
    bytes += o[i + 1].operand1;
  }
  return bytes > 8;
}

I32 ELFAPI_EvalLocDesc(DwarfCu* unit, DwarfDie* cu, U64 pc, U16 attribute, DwarfLocdesc* desc,
                       ELF_SYM_LOC* out) {
  ELF_SYM_LOC loc;
  memset(&loc, 0, sizeof loc);
  if (!desc) {
    if (out) *out = loc;
    return -1;
  }
  // A variable's place that takes several operations is kept whole, to be
  // computed in the frame it is read in.
  if (attribute == DW_AT_location && desc->opCount && desc->ops && _needs_computing(desc)) {
    ELF_VALUE_EXPR ops;
    ELFAPI_ToValueOps(desc, &ops, unit);
    loc.count = 1;
    loc.pieces[0].kind = LOC_EXPR;
    loc.pieces[0].value = ELFAPI_InternValueExpr(ops);
    if (out) *out = loc;
    return 0;
  }
  for (U16 i = 0; i < desc->opCount; i++) {
    const DwarfLoc* op = &desc->ops[i];
    ELF_LOC_PIECE p;
    if (ELFAPI_EvalLocOp(unit, cu, pc, attribute, op, &p) == 0) {
      if (loc.count < 2) {
        loc.pieces[loc.count++] = p;
      } else {
        ELFAPI_ReportWarning(48);
        break;
      }
    } else if (op->atom == DW_OP_piece) {
      if (loc.count) loc.pieces[loc.count - 1].size = op->operand1;
    } else if (op->atom == DW_OP_bit_piece) {
      ELFAPI_ReportWarning(49);
    } else {
      ELFAPI_ReportWarning(50);
    }
  }
  if (!loc.count) {
    if (out) *out = loc;
    return -1;
  }
  if (loc.count == 2 && loc.pieces[1].kind == LOC_MEMBER_OFFSET) {
    ELF_LOC_PIECE& f = loc.pieces[0];
    I64 off = loc.pieces[1].offset;
    if (f.kind == LOC_ADDR) f.address += (U64)off;
    else if (f.kind == LOC_REG) { f.kind = LOC_REG_OFFSET; f.offset = off; }
    else f.offset += off;
    memset(&loc.pieces[1], 0, sizeof loc.pieces[1]);
    loc.count = 1;
  }
  // A value on entry is a value already: it keeps its register.
  if (desc->opCount && desc->ops[desc->opCount - 1].atom == DW_OP_stack_value && loc.count == 1 &&
      loc.pieces[0].kind != LOC_ENTRY_VALUE) {
    ELF_LOC_PIECE& p = loc.pieces[0];
    p.innerKind = p.kind;
    p.innerAddress = p.address;
    p.innerReg = (U64)(U32)p.reg;
    p.innerOffset = p.offset;
    p.kind = LOC_STACK_VALUE;
    p.address = 0;
    p.reg = 0;
    p.offset = 0;
  }
  if (out) *out = loc;
  return 0;
}

I32 ELFAPI_SelectLocListEntry(DwarfCu* unit, DwarfDie* cu, I64 count, DwarfLocdesc** list, U64 pc,
                              U64 base, U16 attribute, ELF_SYM_LOC* out) {
  if (!list) return -1;
  bool addBase = unit && unit->version < 5;
  for (I64 i = 0; i < count; i++) {
    DwarfLocdesc* d = list[i];
    if (!d || !d->opCount) continue;
    if (pc != 0 && pc != ~0ULL) {
      U64 start = addBase ? base + d->lowPc : d->lowPc;
      U64 end = addBase ? base + d->highPc : d->highPc;
      if (addBase && end < base) end = ~0ULL;
      // [start, end): an entry whose start equals its end covers no
      // address (the compiler leaves such entries where a variable's place
      // lasts no instruction).
      bool hit = start <= pc && pc < end;
      if (!hit) continue;
    }
    return ELFAPI_EvalLocDesc(unit, cu, pc, attribute, d, out);
  }
  return -1;
}

// A location attribute given as an expression block.
static bool _is_location_block(const DwarfAttribute* at) {
  const U32 form = at->form;
  return form == DW_FORM_exprloc || form == DW_FORM_block1 || form == DW_FORM_block2 || form == DW_FORM_block4 ||
         form == DW_FORM_block;
}

// A location attribute given as a location list (before DWARF 4 a data4 or
// data8 offset, except for a member's offset).
static bool _is_list_form(U32 form, const DwarfCu* unit, U16 attribute) {
  return form == DW_FORM_sec_offset || form == DW_FORM_loclistx ||
         ((form == DW_FORM_data4 || form == DW_FORM_data8) && unit->version < 4 &&
          attribute != DW_AT_data_member_location);
}

static bool _is_location_list(const DwarfAttribute* at, const DwarfCu* unit, U16 attribute) {
  return _is_list_form(at->form, unit, attribute);
}

// Whether the DIE's own location is a location list, from the form its
// entry gives (no attribute is read).
static bool _own_location_listed(const DwarfDie* die) {
  for (U32 i = 0; i < die->attrCount; i++)
    if (die->attrs[i].attr == DW_AT_location) return _is_list_form(die->attrs[i].form, die->cu, DW_AT_location);
  return false;
}

// How much of a location list is read.
enum ListRead {
  kWholeList,     // every entry, the list kept
  kFirstChecked,  // its first entry with operations (the one pc 0 selects),
                  // the others checked; nothing kept
  kFirstAlone,    // that entry's bytes alone, nothing after them read;
                  // asked only whether the place is static, see _never_static
};

// Whether an expression is known to give no static place without
// decoding it: one whose first operation names a register, or a place
// relative to a register or to the frame base, whatever follows (its
// first piece is a register, a register-relative or frame-relative place,
// or a value on the stack), and a small constant as the value (lit0 to
// lit31 and stack_value, which gives no piece).
static bool _never_static(const U8* bytes, U64 length) {
  if (!bytes || !length) return false;
  U8 op = bytes[0];
  if ((op >= DW_OP_reg0 && op <= DW_OP_reg31) || (op >= DW_OP_breg0 && op <= DW_OP_breg31) ||
      op == DW_OP_regx || op == DW_OP_bregx || op == DW_OP_fbreg)
    return true;
  return length == 2 && op >= DW_OP_lit0 && op <= DW_OP_lit31 && bytes[1] == DW_OP_stack_value;
}

// *isList (when given) tells whether the location is a list.
static ELF_SYM_LOC _eval_die_location(DwarfDie* die, U64 pc, U16 attribute, ListRead read,
                                      bool* isList = nullptr) {
  const bool firstOnly = read != kWholeList;
  ELF_SYM_LOC loc;
  memset(&loc, 0, sizeof loc);
  if (!die || !die->cu || !die->dbg) return loc;
  bool isInfo = ELFAPI_DieIsInfo(die);
  // A question about the static location (the load asks it of every
  // local variable) reads the DIE as it is given; the others read it
  // again, making its unit the current one.
  DwarfDie* copy = firstOnly ? die : ELFAPI_LoadDie(die->dbg, die->offset, isInfo, true, nullptr);
  if (!copy) return loc;
  DwarfCu* unit = copy->cu;
  U8 found = 0;
  DwarfAttribute* at = ELFAPI_FindAttr(copy, attribute, &found, 0);
  if (!at) {
    if (attribute == DW_AT_data_member_location) {
      // Union members start at 0; so do DWARF 5 bit-fields, which give
      // their whole position as DW_AT_data_bit_offset.
      DwarfDie* parent = ELFAPI_GetDieParent(die);
      if ((parent && ELFAPI_DieTag(parent) == DW_TAG_union_type) ||
          ELFAPI_HasOwnAttr(copy, DW_AT_data_bit_offset)) {
        loc.count = 1;
        loc.pieces[0].kind = LOC_MEMBER_OFFSET;
      }
    }
    if (copy != die) dwarf_release(copy->dbg, copy, DW_DLA_DIE);
    return loc;
  }
  DwarfCu* atUnit = at->die && at->die->cu ? at->die->cu : unit;
  I32 rc = -1;
  const bool block = _is_location_block(at);
  const bool list = _is_location_list(at, atUnit, attribute);
  if (isList) *isList = list;
  // The expression evaluated: the attribute's own, or with kFirstAlone the
  // first entry of its list taken as it stands (a list without one, or
  // that cannot be read as far as one, gives no place).
  const U8* expr = at->blockData;
  U64 exprLength = at->blockLength;
  bool asBlock = block, none = false;
  if (read == kFirstAlone && list) {
    DwarfError err;
    none = dwarf_loclist_first_bytes(at, &expr, &exprLength, &err) != 0 || !expr;
    asBlock = true;
  }
  // Only whether the place is static is asked: some expressions answer no
  // without being decoded.
  if (none || (read == kFirstAlone && _never_static(expr, exprLength))) {
    // no place
  } else if (asBlock) {
    if (!expr) {
      ELFAPI_ReportDwarfError(die->dbg, DWE_ARGUMENT, "dwarf_loclist_from_expr");
    } else {
      DwarfLocdesc* desc = nullptr;
      if (_dwarf_loc_fill_locexpr(die->dbg, atUnit, &desc, expr, exprLength, atUnit->addressSize) == 0 && desc) {
        if (desc->opCount) rc = ELFAPI_EvalLocDesc(atUnit, copy, pc, attribute, desc, &loc);
        _dwarf_locdesc_free(desc);
      }
    }
  } else if (list && firstOnly) {
    DwarfLocdesc* first = nullptr;
    DwarfError err;
    if (dwarf_loclist_first(at, &first, &err) == 0 && first) {
      rc = ELFAPI_SelectLocListEntry(atUnit, copy, 1, &first, pc, 0, attribute, &loc);
      _dwarf_locdesc_free(first);
    }
  } else if (list) {
    DwarfLocdesc** descs = nullptr;
    I64 n = 0;
    DwarfError err;
    if (dwarf_loclist_n(at, &descs, &n, &err) == 0 && descs) {
      U64 base = ELFAPI_GetUnitBaseAddr(copy);
      if (base == ~0ULL) base = 0;
      rc = ELFAPI_SelectLocListEntry(atUnit, copy, n, descs, pc, base, attribute, &loc);
    }
  }
  if (rc != 0 && attribute == DW_AT_data_member_location) {
    memset(&loc, 0, sizeof loc);
    I64 v = 0;
    if (ELFAPI_AttrValue(at, &v)) {
      loc.count = 1;
      loc.pieces[0].kind = LOC_MEMBER_OFFSET;
      loc.pieces[0].offset = v;
    } else if (ELFAPI_HasOwnAttr(copy, DW_AT_data_bit_offset)) {
      loc.count = 1;
      loc.pieces[0].kind = LOC_MEMBER_OFFSET;
    }
  }
  _dwarf_attr_free(at);
  if (copy != die) dwarf_release(copy->dbg, copy, DW_DLA_DIE);
  return loc;
}

ELF_SYM_LOC ELFAPI_EvalDieLocation(DwarfDie* die, U64 pc, U16 attribute) {
  return _eval_die_location(die, pc, attribute, kWholeList);
}

/* ---- DIE locations, ranges and sizes -------------------------------- */

U8 ELFAPI_HasStaticLocation(DwarfDie* die) {
  auto isStatic = [](const ELF_SYM_LOC& loc) {
    return ELFAPI_IsMemoryLocation(loc) && ELFAPI_IsFrameIndependentLocation(loc);
  };
  // The load asks this of every local variable. A list's first entry is
  // read alone first: where it gives no static location the answer is no
  // whatever follows it (a bad entry after it fails the list, which
  // answers no as well), so only a yes needs the rest read and checked.
  bool list = false;
  ELF_SYM_LOC loc = _eval_die_location(die, 0, DW_AT_location, kFirstAlone, &list);
  if (!isStatic(loc)) return 0;
  if (list) loc = _eval_die_location(die, 0, DW_AT_location, kFirstChecked);
  return isStatic(loc) ? 1 : 0;
}

// Whether what ELFAPI_GetDieLocation answers for a DIE can change with the
// address asked for: a location list, a frame base, or an expression that
// may ask for the canonical frame address there (a byte of that operation
// anywhere in the block counts: a false yes only costs a new evaluation).
// Whether a variable or parameter below the DIE, in functions, blocks and
// inline expansions, has its place in a location list.
static bool _has_listed_variable(DwarfDie* die, bool isInfo, int depth) {
  if (depth > 64) return false;
  for (DwarfDie* c = ELFAPI_GetFirstChild(die); c; c = ELFAPI_GetNextSibling(c, isInfo)) {
    bool listed = false;
    switch (ELFAPI_DieTag(c)) {
      case DW_TAG_variable:
      case DW_TAG_formal_parameter: listed = c->cu && _own_location_listed(c); break;
      case DW_TAG_subprogram:
      case DW_TAG_lexical_block:
      case DW_TAG_inlined_subroutine:
      case DW_TAG_namespace: listed = _has_listed_variable(c, isInfo, depth + 1); break;
      default: break;
    }
    if (listed) {
      ELFAPI_ReleaseTempDie(c);
      return true;
    }
  }
  return false;
}

void ELFAPI_NoteLocationListed(DwarfDie* die) {
  if (die && die->cu && !die->cu->locationListed && _own_location_listed(die)) die->cu->locationListed = 1;
}

U8 ELFAPI_IsUnitLocationListed(DwarfDie* unit) {
  if (!unit || !unit->cu) return 0;
  if (unit->cu->locationListed) return 1;
  return _has_listed_variable(unit, ELFAPI_DieIsInfo(unit), 0) ? 1 : 0;
}

U8 ELFAPI_IsDieLocationByPc(DwarfDie* die) {
  if (!die || !die->cu || !die->dbg) return 0;
  U16 attribute = DW_AT_location;
  switch (ELFAPI_DieTag(die)) {
    case DW_TAG_member:
    case DW_TAG_inheritance: attribute = DW_AT_data_member_location; break;
    case DW_TAG_subprogram: case DW_TAG_inlined_subroutine: return 1;
    default: break;
  }
  U8 found = 0;
  DwarfAttribute* at = ELFAPI_FindAttr(die, attribute, &found, 0);
  if (!at && ELFAPI_DieTag(die) == DW_TAG_member) {
    attribute = DW_AT_location;
    at = ELFAPI_FindAttr(die, attribute, &found, 0);
  }
  if (!at) return 0;
  const DwarfCu* unit = at->die && at->die->cu ? at->die->cu : die->cu;
  if (_is_location_list(at, unit, attribute)) return 1;
  return _is_location_block(at) && at->blockData &&
                 memchr(at->blockData, DW_OP_call_frame_cfa, (size_t)at->blockLength)
             ? 1
             : 0;
}

ELF_SYM_LOC ELFAPI_GetDieLocation(DwarfDie* die, U64 pc) {
  ELF_SYM_LOC loc;
  memset(&loc, 0, sizeof loc);
  if (!die) return loc;
  if (!die->dbg) return ELFAPI_EvalDieLocation(die, pc, DW_AT_location);
  switch (ELFAPI_DieTag(die)) {
    case DW_TAG_member:
      loc = ELFAPI_EvalDieLocation(die, pc, DW_AT_data_member_location);
      return loc.count ? loc : ELFAPI_EvalDieLocation(die, pc, DW_AT_location);
    case DW_TAG_inheritance: return ELFAPI_EvalDieLocation(die, pc, DW_AT_data_member_location);
    case DW_TAG_subprogram: case DW_TAG_inlined_subroutine: return ELFAPI_EvalDieLocation(die, pc, DW_AT_frame_base);
    default: return ELFAPI_EvalDieLocation(die, pc, DW_AT_location);
  }
}

int ELFAPI_GetDiePcRange(DwarfDie* die, bool store, ELF_ADDR_RANGE* out) {
  if (!die) return 0;
  U8 f1 = 0, f2 = 0;
  DwarfAttribute* lo = ELFAPI_FindAttr(die, DW_AT_low_pc, &f1, 0);
  DwarfAttribute* hi = lo ? ELFAPI_FindAttr(die, DW_AT_high_pc, &f2, 0) : nullptr;
  int r = 0;
  if (lo && hi) {
    U64 low = ~0ULL, high = 0, v = 0;
    DwarfError err;
    if (ELFAPI_IsAddressForm(lo)) { if (dwarf_formaddr(lo, &v, &err) == 0) low = v; }
    else if (ELFAPI_IsConstantForm(lo) && dwarf_formudata(lo, &v, &err) == 0) low = v;
    if (ELFAPI_IsAddressForm(hi)) { if (dwarf_formaddr(hi, &v, &err) == 0) high = v; }
    else if (ELFAPI_IsConstantForm(hi) && dwarf_formudata(hi, &v, &err) == 0) high = low + v;
    if (low != ~0ULL && low < high) {
      r = 1;
      if (store && out) out[0] = {low, high};
    }
  }
  _dwarf_attr_free(lo);
  _dwarf_attr_free(hi);
  return r;
}

U32 ELFAPI_GetDieRanges(DwarfDie* die, U32 max, ELF_ADDR_RANGE* out) {
  if (!die || !ELFAPI_HasOwnAttr(die, DW_AT_ranges)) return 0;
  U8 found = 0;
  DwarfAttribute* at = ELFAPI_GetOwnAttr(die, DW_AT_ranges, &found);
  if (!at) return 0;
  U64 offset = 0;
  DwarfError err;
  U32 form = at->form;
  bool ok = dwarf_formudata(at, &offset, &err) == 0;
  _dwarf_attr_free(at);
  if (!ok) return 0;
  if (!die->dbg || !die->cu) {
    ELFAPI_ReportDwarfError(die->dbg, DWE_ARGUMENT, "dwarf_get_ranges");
    return 0;
  }
  if (!die->dbg->infoLoaded) _dwarf_info_load(die->dbg, 1, 1);
  DwarfRangeEntry* entries = nullptr;
  U64 count = 0, bytes = 0;
  if (_dwarf_get_ranges(die->dbg, die->cu, offset, form, &entries, &count, &bytes) != 0 || !entries)
    return 0;
  U64 base = ELFAPI_GetUnitBaseAddr(die);
  if (base == ~0ULL) base = 0;
  U32 n = 0;
  for (U64 i = 0; i < count; i++) {
    const DwarfRangeEntry& e = entries[i];
    U64 s, t;
    if (e.kind == RANGE_BASE) { base = e.second; continue; }
    if (e.kind == RANGE_PAIR) { s = base + e.first; t = base + e.second; }
    else if (e.kind == RANGE_ABSOLUTE) { s = e.first; t = e.second; }
    else continue;
    if (t <= s || (!s && !die->dbg->zeroIsCode)) continue;
    if (out && n < max) out[n] = {s, t};
    n++;
  }
  return n;
}

U64 ELFAPI_GetDieDeclaredSize(DwarfDie* die) {
  U8 found = 0;
  I64 v = ELFAPI_GetDieAttrValue(die, DW_AT_byte_size, &found);
  if (found) return (U64)v;
  v = ELFAPI_GetDieAttrValue(die, DW_AT_bit_size, &found);
  return found ? (U64)v / 8 : 0;
}

U64 ELFAPI_GetDieByteSize(DwarfDie* die) {
  if (!die) return 0;
  switch (ELFAPI_DieTag(die)) {
    case DW_TAG_pointer_type: case DW_TAG_reference_type:
      return die->dbg ? die->dbg->pointerSize : 0;
    case DW_TAG_array_type: return ELFAPI_GetDieArrayInfo(die).totalSize;
    default: return ELFAPI_GetDieDeclaredSize(die);
  }
}

U64 ELFAPI_GetDieSize(DwarfDie* die) {
  if (!die) return 0;
  std::unordered_set<const DwarfDie*> seen;
  for (DwarfDie* d = die; d && seen.insert(d).second;) {
    U64 s = ELFAPI_GetDieByteSize(d);
    if (s) return s;
    // A declaration that names another type unit's type by its signature
    // (DW_AT_signature) has that type's size.
    DwarfDie* next = ELFAPI_GetDieAttrRef(d, DW_AT_type);
    d = next ? next : ELFAPI_GetDieAttrRef(d, DW_AT_signature);
  }
  ELF_ADDR_RANGE r{0, 0};
  if (!ELFAPI_GetDiePcRange(die, true, &r) && ELFAPI_GetDieRanges(die, 1, &r) == 0) return 0;
  U64 size = r.end - r.start;
  if (size > SIZE_LIMIT && ELFAPI_DieTag(die) != DW_TAG_compile_unit) {
    snprintf(ELFAPI_InfoText, sizeof ELFAPI_InfoText,
             "Symbol at address %llX: did not pass allocation size sanity check",
             (unsigned long long)r.start);
    ELFAPI_LogInfo();
    return 0;
  }
  return size;
}
