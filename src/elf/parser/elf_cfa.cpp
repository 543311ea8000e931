// elf_cfa.cpp: call frame queries: the register rules of a frame turned
// into one location per register, the CFA at a program counter, a
// function's largest CFA offset and the return-address register.

#include "elf/parser/elf_model.h"
#include "elf/dwarf/dwarf.h"
#include "foundation/bytes/bytecursor.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <numeric>

// Finds the frame description entry covering a program counter and turns its rules into register,
// memory or value locations. Queries by program counter go through _fde_at, which reloads a
// released entry list and rebuilds the span index when the list pointer changes. Two of them then
// fetch the rule table for that address and convert its rules with ELFAPI_CfiRuleToPiece, while
// the frame size query walks the entry's raw instructions. They share the model, which holds the
// list, its index and the last CFA found.
static const U32 MAX_RULES = 16400;

// Zero-filled, so count is 0, which callers here take as no location.
static ELF_SYM_LOC _empty() {
  ELF_SYM_LOC l;
  memset(&l, 0, sizeof l);
  return l;
}

ELF_SYM_LOC ELFAPI_CfiRuleToPiece(U8 valueType, U8 offsetRelevant, I32 registerIndex,
                                  U32 ruleRegister, I64 offset) {
  ELF_SYM_LOC l = _empty();
  ELF_LOC_PIECE& p = l.pieces[0];
  // Tested before valueType, since an unchanged register is its own location whatever the rule's
  // other fields say.
  if (ruleRegister == ELF_REG_SAME_VALUE) {
    l.count = 1;
    p.kind = LOC_REG;
    p.reg = registerIndex;
    return l;
  }
  switch (valueType) {
    case 0:
      l.count = 1;
      if (!offsetRelevant) {
        p.kind = LOC_REG;
        p.reg = (I32)ruleRegister;
      } else if (registerIndex == ELF_SpRegIndex()) {
        p.kind = LOC_REG_OFFSET;
        p.reg = (I32)ruleRegister;
        p.offset = offset;
      } else {
        p.kind = LOC_CFA_MEM;
        p.offset = offset;
      }
      return l;
    case 1:
      l.count = 1;
      p.kind = LOC_CFA_VALUE;
      p.offset = offset;
      return l;
    // Kinds 2 and 3 only raise a warning and leave count at 0, so the caller gets no location.
    case 2: ELFAPI_ReportWarning(59); return l;
    case 3: ELFAPI_ReportWarning(60); return l;
    default: ELFAPI_ReportWarning(61); return l;
  }
}

// Builds the model's index of its entry list: bounds at every entry's start
// and end, each span owned by the first entry in list order that covers it
// (entries painted in list order onto the spans still free, skipping painted
// runs through a next-free link).
static void _index_fdes(ELF_MODEL* m) {
  m->fdeIndexed = m->fdes;
  m->fdeBounds.clear();
  m->fdeOwner.clear();
  m->fdeFirstBad = -1;
  const I64 n = m->fdeListCount;
  auto endOf = [](const DwarfFde* f) {
    const U64 e = f->initialLocation + f->addressRange;
    // An end that wraps past the top of the address space is held at the highest value, keeping
    // bounds in order.
    return e < f->initialLocation ? ~0ull : e;
  };
  for (I64 i = 0; i < n; i++) {
    const DwarfFde* f = m->fdes[i];
    if (!f || !f->frameSec) {
      if (m->fdeFirstBad < 0) m->fdeFirstBad = i;
      continue;
    }
    if (!f->addressRange) continue;
    m->fdeBounds.push_back(f->initialLocation);
    m->fdeBounds.push_back(endOf(f));
  }
  std::vector<U64>& b = m->fdeBounds;
  std::sort(b.begin(), b.end());
  // Without duplicates no span is empty. Entries 0x10-0x30 and 0x20-0x40 give bounds 0x10, 0x20,
  // 0x30, 0x40 and owners 0, 0, 1.
  b.erase(std::unique(b.begin(), b.end()), b.end());
  if (b.size() < 2) {
    b.clear();
    return;
  }
  const size_t spans = b.size() - 1;
  m->fdeOwner.assign(spans, -1);
  // The extra last element always links to itself, so a search past the final span stops there.
  std::vector<size_t> nextFree(spans + 1);
  std::iota(nextFree.begin(), nextFree.end(), 0);
  auto find = [&nextFree](size_t k) {
    size_t r = k;
    while (nextFree[r] != r) r = nextFree[r];
    // Points the links just walked straight at the free span found, so later searches over the
    // same run are short.
    while (nextFree[k] != r) {
      const size_t up = nextFree[k];
      nextFree[k] = r;
      k = up;
    }
    return r;
  };
  // Stopping here also keeps the loop below from dereferencing a null entry.
  const I64 last = m->fdeFirstBad >= 0 ? m->fdeFirstBad : n;  // later entries are never reached
  for (I64 i = 0; i < last; i++) {
    const DwarfFde* f = m->fdes[i];
    if (!f->addressRange) continue;
    const size_t from = (size_t)(std::lower_bound(b.begin(), b.end(), f->initialLocation) - b.begin());
    const size_t to = (size_t)(std::lower_bound(b.begin(), b.end(), endOf(f)) - b.begin());
    for (size_t k = find(from); k < to; k = find(k)) {
      m->fdeOwner[k] = i;
      nextFree[k] = k + 1;
    }
  }
}

// FDE that covers pc: 0 found, -1 none, 1 error.
static int _fde_at(ELF_FILE* file, ELF_MODEL* m, U64 pc, DwarfFde** fde) {
  *fde = nullptr;
  if (m && m->framesReleased && file && file->dwarf) {
    m->framesReleased = false;
    // Forces a new index even if the reloaded list lands at the old address.
    m->fdeIndexed = nullptr;
    DwarfError err;
    if (dwarf_get_fde_list(file->dwarf, &m->cies, &m->cieListCount, &m->fdes, &m->fdeListCount, &err) != 0) {
      m->cies = nullptr;
      m->fdes = nullptr;
      m->cieListCount = m->fdeListCount = 0;
    }
  }
  if (!m || !m->fdes || m->fdeListCount <= 0) return -1;
  if (m->fdeIndexed != m->fdes) _index_fdes(m);
  // The entry the list scan of dwarf_get_fde_at_pc finds first, without the
  // scan: the span's owner, or the scan's error where an unusable entry
  // comes before it in the list.
  const std::vector<U64>& b = m->fdeBounds;
  const size_t k = (size_t)(std::upper_bound(b.begin(), b.end(), pc) - b.begin());
  // Bounds are half-open: with bounds 0x10, 0x20, 0x30, 0x40, pc 0x30 gives k = 3 and span 2,
  // while 0x40 gives k = 4 and no owner.
  const I64 owner = k == 0 || k >= b.size() ? -1 : m->fdeOwner[k - 1];
  // With the first bad entry at 3, an owner at 5 yields the error, but an owner at 2 is still
  // found.
  if (m->fdeFirstBad >= 0 && (owner < 0 || m->fdeFirstBad < owner)) return 1;
  if (owner < 0) return -1;
  *fde = m->fdes[owner];
  return 0;
}

static bool _inside(const DwarfFde* f, U64 pc) {
  // Subtracting the start avoids the overflow that start plus range could have.
  return pc >= f->initialLocation && pc - f->initialLocation < f->addressRange;
}

// A register the table has no row for counts as unchanged.
static DwarfRegRule _rule(const DwarfRegTable* t, U32 j) {
  if (t && j < t->ruleCount && t->rules) return t->rules[j];
  DwarfRegRule same;
  memset(&same, 0, sizeof same);
  same.reg = ELF_REG_SAME_VALUE;
  return same;
}

// Fills out by register number and returns how many elements were written, 0 on failure.
U32 ELFAPI_GetFrameRegRules(ELF_FILE* file, U64 pc, U32 count, ELF_SYM_LOC* out) {
  if (!ELFAPI_IsListed(file) || !count || !out || pc == ~0ULL) return 0;
  ELF_MODEL* m = ELFAPI_GetModel(file);
  DwarfFde* fde = nullptr;
  if (_fde_at(file, m, pc, &fde) != 0) return 0;
  U32 n = count < MAX_RULES ? count : MAX_RULES;
  if (!_inside(fde, pc)) {
    ELFAPI_ReportDwarfError(fde->dbg, DWE_ARGUMENT, "dwarf_get_fde_info_for_all_regs3");
    return 0;
  }
  DwarfRegTable* table = nullptr;
  U64 rowPc = 0;
  DwarfError err;
  if (_dwarf_frame_get_internal_table(fde, pc, &table, &rowPc, &err) != 0 || !table) return 0;
  U32 ra = m->returnAddrReg;
  for (U32 j = 0; j < n; j++) {
    DwarfRegRule r;
    I32 index = (I32)j;
    if ((I32)j == ELF_PcRegIndex()) {
      r = _rule(table, ra);
      // If the return address rule says unchanged, the location then names the return address
      // register, not the program counter.
      index = (I32)ra;
    } else if ((I32)j == ELF_SpRegIndex()) {
      r = table->cfa;
    } else {
      r = _rule(table, j);
    }
    I64 off = r.offsetOrBlockLen;
    if ((I32)j == ELF_SpRegIndex()) off *= m->stackScale;
    out[j] = ELFAPI_CfiRuleToPiece(r.valueType, r.offsetRelevant, index, r.reg, off);
    // The return address column's own rule is already reported under the program counter, so here
    // it reads as undefined, unless both share one number.
    if (j == ra && (I32)j != ELF_PcRegIndex()) {
      out[j] = _empty();
      out[j].count = 1;
      out[j].pieces[0].kind = LOC_REG;
      out[j].pieces[0].reg = ELF_REG_UNDEFINED;
    }
  }
  return n;
}

ELF_SYM_LOC ELFAPI_GetCfaLocation(ELF_FILE* file, U64 pc) {
  if (!ELFAPI_IsListed(file) || pc == ~0ULL) return _empty();
  ELF_MODEL* m = ELFAPI_GetModel(file);
  if (!m) return _empty();
  // One-entry cache: repeated queries for the same address skip the lookup.
  if (pc == m->cfaPc) return m->cfaLoc;
  DwarfFde* fde = nullptr;
  int rc = _fde_at(file, m, pc, &fde);
  if (rc == 1) return _empty();
  if (rc != 0) {
    ELFAPI_ReportDwarfError(nullptr, DWE_ARGUMENT, "dwarf_get_fde_info_for_cfa_reg3");
    return _empty();
  }
  if (!_inside(fde, pc)) {
    ELFAPI_ReportDwarfError(fde->dbg, DWE_ARGUMENT, "dwarf_get_fde_info_for_cfa_reg3");
    return _empty();
  }
  DwarfRegTable* table = nullptr;
  U64 rowPc = 0;
  DwarfError err;
  if (_dwarf_frame_get_internal_table(fde, pc, &table, &rowPc, &err) != 0 || !table) return _empty();
  const DwarfRegRule& c = table->cfa;
  ELF_SYM_LOC loc = ELFAPI_CfiRuleToPiece(c.valueType, c.offsetRelevant, ELF_SpRegIndex(), c.reg,
                                          c.offsetOrBlockLen);
  // Failed conversions are not cached, so asking again repeats the warning.
  if (!loc.count) return loc;
  m->cfaPc = pc;
  m->cfaLoc = loc;
  return loc;
}

// Returns the largest magnitude among the CFA offsets set by the entry's own instructions, 0 if
// they set none, -1 if no entry is found.
I32 ELFAPI_GetFrameSize(ELF_FILE* file, U64 pc) {
  if (!ELFAPI_IsListed(file) || pc == ~0ULL) return -1;
  ELF_MODEL* m = ELFAPI_GetModel(file);
  DwarfFde* fde = nullptr;
  if (_fde_at(file, m, pc, &fde) != 0) return -1;
  I64 daf = fde->cie ? fde->cie->daf : 1;
  BYTE_CURSOR c = BYTES_Cursor(fde->inst, fde->inst ? fde->instLength : 0, 0, false);
  I32 hi = 0, lo = 0;
  auto uleb = [&]() { return BYTES_Uleb(&c); };
  auto sleb = [&]() { return BYTES_Sleb(&c); };
  auto skip = [&](U64 n) { BYTES_Skip(&c, n); };
  auto meet = [&](I64 v) {
    I32 s = (I32)v;
    if (s > hi) hi = s;
    if (s < lo) lo = s;
  };
  while (BYTES_Left(&c)) {
    U8 op = BYTES_U8(&c);
    U8 high = op & 0xC0;
    // These two opcodes carry their operand in the low six bits, so no bytes follow.
    if (high == 0x40 || high == 0xC0) continue;
    if (high == 0x80) { uleb(); continue; }
    switch (op) {
      // The register operand comes first and must be read to reach the offset.
      case 0x0C: uleb(); meet((I64)uleb()); break;
      case 0x0E: meet((I64)uleb()); break;
      // Signed offsets are stored divided by the data alignment factor: -2 with a factor of -8
      // means 16.
      case 0x12: uleb(); meet(sleb() * daf); break;
      case 0x13: meet(sleb() * daf); break;
      case 0x01: skip(4); break;
      case 0x02: skip(1); break;
      case 0x03: skip(2); break;
      case 0x04: skip(4); break;
      // Some second operands are signed, but both LEB128 forms end at the first byte with a clear
      // top bit, so the unsigned read consumes the same bytes.
      case 0x05: case 0x09: case 0x14: case 0x11: case 0x15: uleb(); uleb(); break;
      case 0x0F: skip(uleb()); break;
      case 0x10: case 0x16: uleb(); skip(uleb()); break;
      case 0x06: case 0x07: case 0x08: case 0x0D: uleb(); break;
      default: break;
    }
  }
  // Instructions cut off end the walk; the offsets met before stand.
  (void)BYTES_Ok(&c);
  // Widened first, so negating the lowest 32-bit value cannot overflow. Offsets 16 and -24 give
  // 24.
  I64 a = hi, b = -(I64)lo;
  return (I32)(b > a ? b : a);
}

I32 ELFAPI_GetReturnAddrReg() {
  ELF_FILE* f = ELFAPI_GetCurrentFile();
  if (!f || !ELFAPI_IsFileValid(f)) return -1;
  ELF_MODEL* m = ELFAPI_GetModel(f);
  // The register is only reported once the model has a CIE; otherwise the answer is -1.
  return m && m->cieCount ? (I32)m->returnAddrReg : -1;
}
