// elf_callsite.cpp: the call sites a function's debugging information
// records (DW_TAG_call_site, and GCC's DW_TAG_GNU_call_site before DWARF 5):
// which function a call reaches and the values it passes in registers,
// found by the address the call returns to.

#include "elf/parser/elf_model.h"
#include "elf/dwarf/dwarf.h"

#include <cstring>

namespace {

enum : U32 {
  kTagCallSite = 0x48, kTagCallSiteParam = 0x49, kTagGnuCallSite = 0x4109, kTagGnuCallSiteParam = 0x410a
};
enum : U16 {
  kAtCallAllCalls = 0x7a, kAtCallAllTailCalls = 0x7c, kAtCallReturnPc = 0x7d, kAtCallValue = 0x7e,
  kAtCallOrigin = 0x7f, kAtCallTailCall = 0x82, kAtCallTarget = 0x83, kAtGnuCallSiteValue = 0x2111,
  kAtCallDataValue = 0x86, kAtGnuCallSiteDataValue = 0x2112,
  kAtGnuCallSiteTarget = 0x2113, kAtGnuTailCall = 0x2115, kAtGnuAllTailCallSites = 0x2116,
  kAtGnuAllCallSites = 0x2117
};

// An expression attribute of the DIE decoded into operations; false when it
// has none or it cannot be decoded.
bool _ReadExpr(DwarfDie* die, U16 attr, ELF_VALUE_EXPR* out) {
  out->clear();
  U8 found = 0;
  DwarfAttribute* at = ELFAPI_GetOwnAttr(die, attr, &found);
  if (!at) return false;
  bool ok = false;
  const U32 form = at->form;
  const bool block = form == DW_FORM_exprloc || form == DW_FORM_block1 || form == DW_FORM_block2 ||
                     form == DW_FORM_block4 || form == DW_FORM_block;
  DwarfCu* unit = at->die && at->die->cu ? at->die->cu : die->cu;
  DwarfLocdesc* desc = nullptr;
  if (block && at->blockData && at->blockLength && unit &&
      _dwarf_loc_fill_locexpr(die->dbg, unit, &desc, at->blockData, at->blockLength, unit->addressSize) == 0 &&
      desc) {
    ok = desc->opCount > 0;
    ELFAPI_ToValueOps(desc, out, unit);
    _dwarf_locdesc_free(desc);
  }
  _dwarf_attr_free(at);
  return ok;
}

bool _OwnAddr(DwarfDie* die, U16 attr, U64* out) {
  U8 found = 0;
  DwarfAttribute* at = ELFAPI_GetOwnAttr(die, attr, &found);
  if (!at) return false;
  I64 v = 0;
  const bool ok = ELFAPI_IsAddressForm(at) && ELFAPI_AttrValue(at, &v);
  _dwarf_attr_free(at);
  if (ok) *out = ELFAPI_AlignDown((U64)v);
  return ok;
}

// The function a call site names as the one it calls: its first address,
// or for a declaration its linkage name (else its name).
template <class SITE>
void _ReadOrigin(DwarfDie* site, SITE* out) {
  DwarfDie* o = ELFAPI_GetDieAttrRef(site, kAtCallOrigin);
  if (!o) o = ELFAPI_GetDieAttrRef(site, DW_AT_abstract_origin);
  if (!o) return;
  if (ELFAPI_GetDieFlag(o, DW_AT_declaration) && !ELFAPI_HasOwnAttr(o, DW_AT_specification)) {
    const char* t = nullptr;
    DwarfError err;
    if (!(ELFAPI_HasOwnAttr(o, DW_AT_linkage_name) && dwarf_attrval_string(o, DW_AT_linkage_name, &t, &err) == 0 &&
          t && *t))
      t = ELFAPI_GetOwnName(o);
    if (t) out->originName = QByteArray(t);
  } else {
    U64 low = ~0ull;
    if (_OwnAddr(o, DW_AT_low_pc, &low)) out->originAddr = low;
  }
  ELFAPI_ReleaseTempDie(o);
}

// The parameter of a call site passed in the register, and what the memory
// it points at holds where the site records it.
bool _ReadParam(DwarfDie* site, I32 reg, ELF_VALUE_EXPR* value, ELF_VALUE_EXPR* dataValue, bool* hasData) {
  const bool isInfo = ELFAPI_DieIsInfo(site);
  for (DwarfDie* c = ELFAPI_GetFirstChild(site); c; c = ELFAPI_GetNextSibling(c, isInfo)) {
    const U32 tag = ELFAPI_DieTag(c);
    if (tag != kTagCallSiteParam && tag != kTagGnuCallSiteParam) continue;
    ELF_VALUE_EXPR where;
    if (!_ReadExpr(c, DW_AT_location, &where) || where.size() != 1) continue;
    const U8 a = where[0].atom;
    const I32 r = a >= DW_OP_reg0 && a <= DW_OP_reg31 ? a - DW_OP_reg0 : a == DW_OP_regx ? (I32)where[0].operand1 : -1;
    if (r != reg) continue;
    const bool ok = _ReadExpr(c, kAtCallValue, value) || _ReadExpr(c, kAtGnuCallSiteValue, value);
    *hasData = _ReadExpr(c, kAtCallDataValue, dataValue) || _ReadExpr(c, kAtGnuCallSiteDataValue, dataValue);
    ELFAPI_ReleaseTempDie(c);
    return ok;
  }
  return false;
}

// Searches the scopes below a function for the call site returning to pc.
bool _FindSite(DwarfDie* scope, U64 pc, I32 reg, ELF_CALL_SITE* out, int depth) {
  if (depth > 64) return false;
  const bool isInfo = ELFAPI_DieIsInfo(scope);
  for (DwarfDie* c = ELFAPI_GetFirstChild(scope); c; c = ELFAPI_GetNextSibling(c, isInfo)) {
    bool hit = false;
    switch (ELFAPI_DieTag(c)) {
      case kTagCallSite:
      case kTagGnuCallSite: {
        U64 ret = ~0ull;
        if (!(_OwnAddr(c, kAtCallReturnPc, &ret) || _OwnAddr(c, DW_AT_low_pc, &ret)) || ret != pc) break;
        hit = true;
        _ReadOrigin(c, out);
        if (!_ReadExpr(c, kAtCallTarget, &out->target)) _ReadExpr(c, kAtGnuCallSiteTarget, &out->target);
        out->hasParam = _ReadParam(c, reg, &out->value, &out->dataValue, &out->hasDataValue);
        break;
      }
      case DW_TAG_lexical_block:
      case DW_TAG_inlined_subroutine: hit = _FindSite(c, pc, reg, out, depth + 1); break;
      default: break;
    }
    if (hit) {
      ELFAPI_ReleaseTempDie(c);
      return true;
    }
  }
  return false;
}

// Collects the tail calls in the scopes below a function.
void _CollectTailCalls(DwarfDie* scope, QList<ELF_TAIL_CALL>* out, int depth) {
  if (depth > 64) return;
  const bool isInfo = ELFAPI_DieIsInfo(scope);
  for (DwarfDie* c = ELFAPI_GetFirstChild(scope); c; c = ELFAPI_GetNextSibling(c, isInfo)) {
    switch (ELFAPI_DieTag(c)) {
      case kTagCallSite:
      case kTagGnuCallSite: {
        if (!ELFAPI_GetDieFlag(c, kAtCallTailCall) && !ELFAPI_GetDieFlag(c, kAtGnuTailCall)) break;
        ELF_TAIL_CALL t;
        if (!(_OwnAddr(c, kAtCallReturnPc, &t.returnPc) || _OwnAddr(c, DW_AT_low_pc, &t.returnPc))) break;
        // A computed target is the caller's register or memory at the
        // call, which no frame keeps once the caller has branched.
        if (!ELFAPI_HasOwnAttr(c, kAtCallTarget) && !ELFAPI_HasOwnAttr(c, kAtGnuCallSiteTarget)) _ReadOrigin(c, &t);
        out->append(t);
        break;
      }
      case DW_TAG_lexical_block:
      case DW_TAG_inlined_subroutine: _CollectTailCalls(c, out, depth + 1); break;
      default: break;
    }
  }
}

}  // namespace

I32 ELFAPI_GetTailCalls(ELF_SYM_HANDLE func, QList<ELF_TAIL_CALL>* out) {
  if (!out) return -1;
  out->clear();
  ELF_FILE* f = nullptr;
  DwarfDie* d = ELFAPI_HandleDie(func, &f);
  if (!d || !d->cu || ELFAPI_DieTag(d) != DW_TAG_subprogram) return -1;
  // A list that may miss a tail call cannot tell which calls lead on.
  if (ELFAPI_GetDieFlag(d, kAtCallAllCalls) || ELFAPI_GetDieFlag(d, kAtCallAllTailCalls) ||
      ELFAPI_GetDieFlag(d, kAtGnuAllCallSites) || ELFAPI_GetDieFlag(d, kAtGnuAllTailCallSites))
    _CollectTailCalls(d, out, 0);
  return 0;
}

I32 ELFAPI_GetCallSite(ELF_SYM_HANDLE func, U64 returnPc, I32 reg, ELF_CALL_SITE* out) {
  if (!out) return -1;
  *out = ELF_CALL_SITE();
  ELF_FILE* f = nullptr;
  DwarfDie* d = ELFAPI_HandleDie(func, &f);
  if (!d || !d->cu || ELFAPI_DieTag(d) != DW_TAG_subprogram) return -1;
  return _FindSite(d, ELFAPI_AlignDown(returnPc), reg, out, 0) ? 0 : -1;
}
