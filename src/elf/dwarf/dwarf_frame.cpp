// dwarf_frame.cpp: ".debug_frame" parsed into CIEs and FDEs, the FDE of an
// address, and the call frame instruction interpreter that builds the
// register rule table at a program counter.

#include "elf/dwarf/dwarf_internal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

enum { REMEMBER_DEPTH = 64 };   // deeper remember_state nesting is refused

/* ---- rule tables ---------------------------------------------------- */

static DwarfRegTable* _table_new(U16 count) {
  DwarfRegTable* t = (DwarfRegTable*)calloc(1, sizeof(DwarfRegTable));
  if (!t) return nullptr;
  // A count of 0 still allocates one rule, so null can only mean that memory ran out.
  t->rules = (DwarfRegRule*)calloc(count ? count : 1, sizeof(DwarfRegRule));
  if (!t->rules) { free(t); return nullptr; }
  t->ruleCount = count;
  return t;
}

void _dwarf_frame_regtable_free(DwarfRegTable* rt) {
  if (!rt) return;
  free(rt->rules);
  free(rt);
}

// Makes the handle's one working table. Later calls do nothing, so the table keeps the size that
// frameRuleTableSize had at the first call.
int _dwarf_frame_interal_table_init(DwarfDebug* dbg) {
  if (!dbg) return DWE_ARGUMENT;
  if (dbg->regTable) return 0;
  dbg->regTable = _table_new(dbg->frameRuleTableSize ? dbg->frameRuleTableSize : 515);
  if (!dbg->regTable) {
    DWERR(dbg, nullptr, DWE_NOMEM);
    return DWE_NOMEM;
  }
  return 0;
}

// With *dest null a new table is made, which the caller must free; otherwise the existing one is
// overwritten in place and keeps its own size.
int _dwarf_frame_regtable_copy(DwarfDebug* dbg, DwarfRegTable** dest, DwarfRegTable* src,
                               DwarfError* err) {
  if (!dest || !src) {
    DWERR(dbg, err, DWE_ARGUMENT);
    return DWE_ARGUMENT;
  }
  if (!*dest) {
    *dest = _table_new(src->ruleCount);
    if (!*dest) {
      DWERR(dbg, err, DWE_NOMEM);
      return 1;
    }
  }
  DwarfRegTable* d = *dest;
  d->cfa = src->cfa;
  U16 n = d->ruleCount < src->ruleCount ? d->ruleCount : src->ruleCount;
  // The copy is shallow: expression blocks are shared pointers, which is why
  // _dwarf_frame_regtable_free doesn't release them.
  memcpy(d->rules, src->rules, n * sizeof(DwarfRegRule));
  // Columns the source doesn't have are marked undefined: copying 6 rules into a table of 10 marks
  // 6 to 9.
  for (U16 i = n; i < d->ruleCount; i++) d->rules[i].reg = dbg ? dbg->frameUndefined : 1034;
  return 0;
}

/* ---- interpreter ---------------------------------------------------- */

int _dwarf_frame_run_inst(DwarfDebug* dbg, DwarfRegTable* rt, const U8* insts, U64 len, U64 caf,
                          I64 daf, U64 loc, U64 pc, U64* rowPc, int isCie, DwarfError* err) {
  // Runs instructions on rt in place until they end or the location passes pc, so rt ends up
  // holding the row that covers pc. The caller must fill rt with the starting rules first. *rowPc
  // receives the location of that row.
  if (!dbg || !rt) return DWE_ARGUMENT;
  // The restore opcodes return a register to its rule on entry. For an FDE that is the state its
  // CIE's instructions left, so the snapshot must be taken before the first instruction runs.
  DwarfRegTable* init = nullptr;
  if (_dwarf_frame_regtable_copy(dbg, &init, rt, err)) return DWE_NOMEM;
  // Remembered states nest; each restore_state brings back the latest one.
  std::vector<DwarfRegTable*> remembered;
  BYTE_CURSOR c = BYTES_Cursor(insts, insts ? len : 0, 0, dbg->read == _dwarf_read_msb);
  // Advances alone don't move row; it takes over loc when a rule is changed there.
  U64 row = loc;
  int rc = 0;
  // Register numbers come from the file, so they must pass here before they index rules. A failure
  // sets rc, which ends the loop.
  auto ruleOk = [&](U64 reg) {
    if (reg < rt->ruleCount) return true;
    DWERR(dbg, err, DWE_ARGUMENT);
    rc = DWE_ARGUMENT;
    return false;
  };
  // Factors and operands come from the file: scale with wrap-around, as a
  // hostile factor must give a wrong offset, never undefined behaviour.
  auto scaled = [](U64 v, I64 factor) { return (I64)(v * (U64)factor); };
  // Type 0 means the register was saved at CFA + off; type 1 means its value is CFA + off itself.
  auto setOffset = [&](U64 reg, I64 off, U8 type) {
    if (!ruleOk(reg)) return;
    DwarfRegRule& r = rt->rules[reg];
    r.offsetRelevant = 1;
    r.valueType = type;
    r.reg = dbg->frameCfa;
    r.offsetOrBlockLen = off;
    row = loc;
  };
  while (!rc && c.pos < c.size) {
    U8 op = BYTES_U8(&c);
    // Three opcodes live in the top two bits and carry their operand in the lower six: 0x44
    // advances by 4 code units and 0x86 sets the offset of register 6. With the top bits clear the
    // whole byte is the opcode.
    U8 high = op & 0xc0, low = op & 0x3f;
    bool stop = false;
    if (high == 0x40) {
      loc += low * caf;
      // A row starting exactly at pc still applies, hence the strict comparison. From 0x1000 with
      // factor 1, an advance of 4 stops the run for pc 0x1003 but not for 0x1004.
      stop = pc < loc;
    } else if (high == 0x80) {
      setOffset(low, scaled(BYTES_Uleb(&c), daf), 0);
    } else if (high == 0xc0) {
      if (ruleOk(low)) { rt->rules[low] = init->rules[low]; row = loc; }
    } else {
      switch (op) {
        case 0x00: break;
        // DW_CFA_set_loc gives a full address, so the code factor is not applied. The next three
        // are advances with operands of 1, 2 and 4 bytes.
        case 0x01: loc = BYTES_U(&c, (int)dbg->pointerSize); stop = pc < loc; break;
        case 0x02: loc += BYTES_U(&c, 1) * caf; stop = pc < loc; break;
        case 0x03: loc += BYTES_U(&c, 2) * caf; stop = pc < loc; break;
        case 0x04: loc += BYTES_U(&c, 4) * caf; stop = pc < loc; break;
        // The register is read in a statement of its own, because C++ doesn't fix the order in
        // which the arguments of a call are evaluated; two reads in one call could swap the
        // operands.
        case 0x05: { U64 reg = BYTES_Uleb(&c); setOffset(reg, scaled(BYTES_Uleb(&c), daf), 0); break; }
        case 0x06: { U64 reg = BYTES_Uleb(&c); if (ruleOk(reg)) { rt->rules[reg] = init->rules[reg]; row = loc; } break; }
        case 0x07: {
          U64 reg = BYTES_Uleb(&c);
          if (ruleOk(reg)) {
            rt->rules[reg].offsetRelevant = 0;
            rt->rules[reg].reg = isCie ? dbg->frameSameValue : dbg->frameUndefined;
            row = loc;
          }
          break;
        }
        case 0x08: {
          U64 reg = BYTES_Uleb(&c);
          if (ruleOk(reg)) { rt->rules[reg].offsetRelevant = 0; rt->rules[reg].reg = dbg->frameSameValue; }
          break;
        }
        case 0x09: {
          // Declarators in one declaration are evaluated from left to right, so reg gets the first
          // operand.
          U64 reg = BYTES_Uleb(&c), reg2 = BYTES_Uleb(&c);
          if (ruleOk(reg)) { rt->rules[reg].offsetRelevant = 0; rt->rules[reg].reg = (U16)reg2; row = loc; }
          break;
        }
        // DW_CFA_remember_state. Each level costs a copy of the whole table for a single byte of
        // input, so the depth limit also bounds the memory used.
        case 0x0a: {
          if (remembered.size() >= REMEMBER_DEPTH) {
            DWERR(dbg, err, DWE_FRAME_INST);
            rc = DWE_FRAME_INST;
            break;
          }
          DwarfRegTable* saved = nullptr;
          if (_dwarf_frame_regtable_copy(dbg, &saved, rt, err)) { rc = DWE_NOMEM; break; }
          remembered.push_back(saved);
          break;
        }
        case 0x0b:
          // A restore with nothing remembered is reported but doesn't end the run; the rules stay
          // as they are.
          if (remembered.empty()) {
            DWERR(dbg, err, DWE_ARGUMENT);
          } else {
            // Copies into the existing table, since the caller holds a pointer to it. The CFA rule
            // comes back along with the registers.
            _dwarf_frame_regtable_copy(dbg, &rt, remembered.back(), err);
            _dwarf_frame_regtable_free(remembered.back());
            remembered.pop_back();
            row = loc;
          }
          break;
        case 0x0c:
          rt->cfa.reg = (U16)BYTES_Uleb(&c);
          rt->cfa.offsetRelevant = 1;
          rt->cfa.valueType = 0;
          // DW_CFA_def_cfa and DW_CFA_def_cfa_offset take the offset as it stands; only the signed
          // forms at 0x12 and 0x13 multiply it by the data factor.
          rt->cfa.offsetOrBlockLen = (I64)BYTES_Uleb(&c);
          row = loc;
          break;
        // Changes the register alone; the offset set earlier stays in force.
        case 0x0d: rt->cfa.reg = (U16)BYTES_Uleb(&c); row = loc; break;
        case 0x0e:
          rt->cfa.offsetRelevant = 1;
          rt->cfa.valueType = 0;
          rt->cfa.offsetOrBlockLen = (I64)BYTES_Uleb(&c);
          row = loc;
          break;
        // The CFA is now computed by an expression, so offsetOrBlockLen holds the block's length
        // instead of an offset. A reader has to check valueType first.
        case 0x0f: {
          U64 n = BYTES_Uleb(&c);
          rt->cfa.offsetRelevant = 0;
          rt->cfa.valueType = 2;
          rt->cfa.offsetOrBlockLen = (I64)n;
          rt->cfa.block = BYTES_Bytes(&c, n);
          row = loc;
          break;
        }
        case 0x10: case 0x16: {
          U64 reg = BYTES_Uleb(&c), n = BYTES_Uleb(&c);
          const U8* b = BYTES_Bytes(&c, n);
          // The block is checked before the rule is written, so a truncated expression never gets
          // into a register's rule.
          if (BYTES_Ok(&c) && ruleOk(reg)) {
            DwarfRegRule& r = rt->rules[reg];
            r.offsetRelevant = 0;
            // Completes the set of types: 2 is an expression giving the address where the register
            // was saved, 3 one giving its value.
            r.valueType = op == 0x10 ? 2 : 3;
            r.offsetOrBlockLen = (I64)n;
            r.block = b;
            row = loc;
          }
          break;
        }
        case 0x11: { U64 reg = BYTES_Uleb(&c); setOffset(reg, scaled((U64)BYTES_Sleb(&c), daf), 0); break; }
        case 0x12:
          rt->cfa.reg = (U16)BYTES_Uleb(&c);
          rt->cfa.offsetRelevant = 1;
          rt->cfa.valueType = 0;
          // Both factors can be negative: an operand of -2 with a factor of -8 gives 16.
          rt->cfa.offsetOrBlockLen = scaled((U64)BYTES_Sleb(&c), daf);
          row = loc;
          break;
        case 0x13:
          rt->cfa.offsetRelevant = 1;
          rt->cfa.valueType = 0;
          rt->cfa.offsetOrBlockLen = scaled((U64)BYTES_Sleb(&c), daf);
          row = loc;
          break;
        case 0x14: { U64 reg = BYTES_Uleb(&c); setOffset(reg, scaled(BYTES_Uleb(&c), daf), 1); break; }
        case 0x15: { U64 reg = BYTES_Uleb(&c); setOffset(reg, scaled((U64)BYTES_Sleb(&c), daf), 1); break; }
        // The operand length of an unknown opcode is unknown too, so the run can't skip it and go
        // on.
        default:
          DWERR(dbg, err, DWE_FRAME_INST);
          rc = DWE_FRAME_INST;
          break;
      }
    }
    // Operands cut off by the end of the instructions.
    if (!rc && !BYTES_Ok(&c)) {
      DWERR(dbg, err, DWE_FRAME_INST);
      rc = DWE_FRAME_INST;
    }
    if (stop) break;
  }
  // Tables may be left over after any exit, as the run can stop between a remember and its
  // restore.
  for (DwarfRegTable* t : remembered) _dwarf_frame_regtable_free(t);
  _dwarf_frame_regtable_free(init);
  if (rowPc) *rowPc = row;
  return rc;
}

/* ---- section parse -------------------------------------------------- */

// Per-parse lookup of CIEs by offset.
typedef std::unordered_map<U64, DwarfCie*> CieIndex;

// The low four bits of enc choose the format and the high four how it is applied. The only caller
// passes a null value: it just needs the cursor moved past the pointer.
static int _read_encoded(DwarfDebug* dbg, U64* value, BYTE_CURSOR* c, U8 enc, U64 pcBase,
                         DwarfError* err) {
  // 0xff means that no pointer is present, so no bytes are consumed and *value is left alone.
  if (enc == 0xff) return 0;
  U64 v = 0;
  switch (enc & 0x0f) {
    case 0: v = BYTES_U(c, (int)dbg->pointerSize); break;
    case 1: v = BYTES_Uleb(c); break;
    case 2: v = BYTES_U(c, 2); break;
    case 3: v = BYTES_U(c, 4); break;
    case 4: v = BYTES_U(c, 8); break;
    case 9: v = (U64)BYTES_Sleb(c); break;
    // The casts extend the sign: the 2-byte 0xfffe becomes -2, not 65534.
    case 10: v = (U64)(I64)(I16)BYTES_U(c, 2); break;
    case 11: v = (U64)(I64)(I32)BYTES_U(c, 4); break;
    case 12: v = BYTES_U(c, 8); break;
    default:
      _dwarf_set_error(dbg, err, DWE_FRAME_AUGMENT, 0, "_dwarf_frame_read_lsb_encoded", __LINE__);
      return DWE_FRAME_AUGMENT;
  }
  if ((enc & 0xf0) == 0x10 && (enc & 0x0f) != 0) v += pcBase;
  if (value) *value = v;
  return 0;
}

// Reads the fields shared by the CIE layouts. The caller must have placed the cursor right after
// the augmentation string, or after the extra pointer of an "eh" CIE.
static void _common_fields(DwarfDebug* dbg, BYTE_CURSOR* c, DwarfCie* cie, DwarfError* err) {
  // Version 4 added the address and segment size bytes. When one is out of range, the cursor goes
  // back to it and the byte is read as part of the code factor.
  if (cie->version > 3) {
    if (c->size - c->pos < 3) DWERR(dbg, err, DWE_FRAME_LENGTH);
    U64 at = c->pos;
    U8 as = BYTES_U8(c);
    if (as == 0 || as > 8) { DWERR(dbg, err, DWE_CIE_ADDR_SIZE); c->pos = at; }
    else {
      at = c->pos;
      U8 ss = BYTES_U8(c);
      if (ss > 8) { DWERR(dbg, err, DWE_CIE_SEG_SIZE); c->pos = at; }
    }
  }
  cie->caf = BYTES_Uleb(c);
  cie->daf = BYTES_Sleb(c);
  // Version 1 stores the return address register as a plain byte; later versions use ULEB128.
  cie->raReg = cie->version == 1 ? BYTES_U8(c) : BYTES_Uleb(c);
}

// Reads the initial length of the CIE or FDE at `offset`, leaving the
// cursor after it; false where the length is zero or runs past the section.
static bool _entry_length(DwarfDebug* dbg, DwarfSection* sec, U64 offset, BYTE_CURSOR* c, int* os, U64* len) {
  *c = _dwarf_cursor_sec(dbg, sec, offset);
  *os = 4;
  *len = _dwarf_cur_initial_length(c, os, nullptr);
  // Comparing the length with the remaining bytes avoids adding a 64-bit length from the file to
  // the position, which could wrap.
  return BYTES_Ok(c) && *len != 0 && *len <= c->size - c->pos;
}

// Called by the section loop and by _add_fde, whose FDE may name a CIE further on. The index keeps
// such a CIE from being added twice when the loop reaches it. On success *offset ends up after the
// entry.
static int _add_cie(DwarfDebug* dbg, DwarfFrameSec* fs, CieIndex* index, DwarfSection* sec,
                    U64* offset, DwarfCie** out, DwarfError* err) {
  auto it = index->find(*offset);
  if (it != index->end()) {
    DwarfCie* known = it->second;
    // The stored length doesn't include the length field, so that field is read again for its
    // size: a CIE at 0 with a 4-byte field holding 0x14 ends at 0x18.
    BYTE_CURSOR k = _dwarf_cursor_sec(dbg, sec, known->offset);
    int kos = 4;
    _dwarf_cur_initial_length(&k, &kos, nullptr);
    *offset = k.pos + known->length;
    if (out) *out = known;
    return 0;
  }
  BYTE_CURSOR c;
  int os;
  U64 len;
  if (!_entry_length(dbg, sec, *offset, &c, &os, &len)) {
    DWERR(dbg, err, DWE_FRAME_LENGTH);
    return DWE_FRAME_LENGTH;
  }
  U64 start = *offset;
  U64 end = c.pos + len;
  // Narrows the cursor to this entry, so that a damaged field can't read on into the next.
  c.size = end;
  DwarfCie* cie = (DwarfCie*)calloc(1, sizeof(DwarfCie));
  if (!cie) { DWERR(dbg, err, DWE_NOMEM); return DWE_NOMEM; }
  cie->dbg = dbg;
  cie->index = fs->cieCount;
  cie->offset = start;
  cie->length = len;
  // The CIE is linked before its contents are checked. From here on the list owns it, and the
  // error returns below need no free.
  if (fs->cieTail) fs->cieTail->next = cie; else fs->cieHead = cie;
  fs->cieTail = cie;
  (*index)[start] = cie;
  fs->cieCount++;
  // Both callers have already checked that this is a CIE id.
  BYTES_U(&c, os);   // the id
  cie->version = BYTES_U8(&c);
  if (cie->version != 1 && cie->version != 3 && cie->version != 4) {
    DWERR(dbg, err, DWE_CIE_VERSION);
    return DWE_CIE_VERSION;
  }
  const char* aug = BYTES_Str(&c);
  cie->augmentation = aug ? aug : "";
  if (!aug || !*aug) {
    _common_fields(dbg, &c, cie, err);
  } else if (aug[0] == 'z') {
    _common_fields(dbg, &c, cie, err);
    cie->augLength = BYTES_Uleb(&c);
    cie->augData = BYTES_Bytes(&c, cie->augLength);
    // The letters are read through a cursor of their own, limited to the augmentation data. For
    // "zPLR" it takes an encoding byte and a pointer, a byte for L, and a byte for R that becomes
    // fdeEncoding.
    BYTE_CURSOR a = BYTES_Cursor(cie->augData, cie->augData ? cie->augLength : 0, 0, c.msb);
    for (const char* p = aug + 1; *p; p++) {
      if (*p == 'L') BYTES_U8(&a);
      else if (*p == 'P') {
        U8 enc = BYTES_U8(&a);
        int rc = _read_encoded(dbg, nullptr, &a, enc, 0, err);
        if (rc) return rc;
      } else if (*p == 'R') cie->fdeEncoding = BYTES_U8(&a);
      else {
        _dwarf_set_error(dbg, err, DWE_FRAME_AUGMENT, 0, "_dwarf_frame_parse_lsb_cie_augment", __LINE__);
        return DWE_FRAME_AUGMENT;
      }
    }
    // Augmentation data shorter than its string asks for reads as zeros:
    // absolute pointers, the encoding of an entry that names none.
    (void)BYTES_Ok(&a);
  } else if (strncmp(aug, "eh", 2) == 0) {
    // This layout has a pointer-sized field before the factors; without reading it, every later
    // field would be shifted.
    cie->ehData = BYTES_U(&c, (int)dbg->pointerSize);
    _common_fields(dbg, &c, cie, err);
  } else if (strncmp(aug, "armcc+", 6) == 0) {
    _common_fields(dbg, &c, cie, err);
  }
  // If a header field was cut off, the entry is kept with an empty instruction list.
  U64 pos = !BYTES_Ok(&c) ? end : c.pos;
  cie->initInst = sec->data + pos;
  cie->initInstLength = end - pos;
  *offset = end;
  if (out) *out = cie;
  return 0;
}

// With scratch given, the entry is read into it and counted, not kept.
static int _add_fde(DwarfDebug* dbg, DwarfFrameSec* fs, CieIndex* index, DwarfSection* sec,
                    U64* offset, DwarfError* err, DwarfFde* scratch = nullptr) {
  BYTE_CURSOR c;
  int os;
  U64 len;
  if (!_entry_length(dbg, sec, *offset, &c, &os, &len)) {
    DWERR(dbg, err, DWE_FRAME_LENGTH);
    return DWE_FRAME_LENGTH;
  }
  U64 start = *offset;
  U64 end = c.pos + len;
  c.size = end;
  DwarfFde* fde = scratch;
  if (fde) {
    // The same scratch record serves every entry, so what the last one left must be cleared.
    memset(fde, 0, sizeof *fde);
  } else {
    fde = (DwarfFde*)calloc(1, sizeof(DwarfFde));
    if (!fde) { DWERR(dbg, err, DWE_NOMEM); return DWE_NOMEM; }
  }
  fde->dbg = dbg;
  fde->frameSec = fs;
  fde->start = sec->data + start;
  fde->offset = start;
  fde->length = len;
  if (!scratch) {
    if (fs->fdeTail) fs->fdeTail->next = fde; else fs->fdeHead = fde;
    fs->fdeTail = fde;
  }
  // Scratch entries are counted too, so fdeCount can be above 0 while the list is empty.
  fs->fdeCount++;
  fde->cieOffset = BYTES_U(&c, os);
  if (!BYTES_Ok(&c) || fde->cieOffset >= sec->size) {
    DWERR(dbg, err, DWE_FDE_CIE);
    return DWE_FDE_CIE;
  }
  // _add_cie moves the offset it is given, so it gets a copy and fde->cieOffset keeps its value.
  U64 cieAt = fde->cieOffset;
  auto it = index->find(cieAt);
  if (it != index->end()) {
    fde->cie = it->second;
  } else {
    // The entry there must really be a CIE.
    BYTE_CURSOR k = _dwarf_cursor_sec(dbg, sec, cieAt);
    int kos = 4;
    _dwarf_cur_initial_length(&k, &kos, nullptr);
    U64 id = BYTES_U(&k, kos);
    // The id of a CIE is all ones in the entry's offset size, 4 or 8 bytes.
    if (!BYTES_Ok(&k) || id != (kos == 8 ? ~0ULL : 0xffffffffULL)) {
      DWERR(dbg, err, DWE_FDE_CIE);
      return DWE_FDE_CIE;
    }
    int rc = _add_cie(dbg, fs, index, sec, &cieAt, &fde->cie, err);
    if (rc) return rc;
  }
  fde->initialLocation = BYTES_U(&c, (int)dbg->pointerSize);
  fde->addressRange = BYTES_U(&c, (int)dbg->pointerSize);
  U64 pos = !BYTES_Ok(&c) ? end : c.pos;
  fde->inst = sec->data + pos;
  fde->instLength = end - pos;
  *offset = end;
  return 0;
}

// The lists own the records, while cies and fdes are only arrays of pointers to them. It also
// accepts a half-built section, where those arrays are still null.
void _dwarf_frame_section_free(DwarfFrameSec* fs) {
  if (!fs) return;
  for (DwarfCie* c = fs->cieHead; c;) { DwarfCie* n = c->next; free(c); c = n; }
  for (DwarfFde* f = fs->fdeHead; f;) { DwarfFde* n = f->next; free(f); f = n; }
  free(fs->cies);
  free(fs->fdes);
  free(fs);
}

// Builds the whole section or nothing: one bad entry discards all that was read, and *out is set
// only on success. Without keepFdes the CIEs are kept but the FDEs share one scratch record.
int _dwarf_frame_section_init(DwarfDebug* dbg, DwarfFrameSec** out, DwarfSection* sec, bool keepFdes) {
  if (!dbg || !out || !sec) {
    DWERR(dbg, nullptr, DWE_ARGUMENT);
    return DWE_ARGUMENT;
  }
  DwarfFrameSec* fs = (DwarfFrameSec*)calloc(1, sizeof(DwarfFrameSec));
  if (!fs) { DWERR(dbg, nullptr, DWE_NOMEM); return DWE_NOMEM; }
  DwarfFde scratch;
  CieIndex index;
  U64 off = 0;
  int rc = 0;
  // Ends because _entry_length refuses a zero length, so each accepted entry moves off forward.
  // The cursor here only looks at the id; the add functions read the entry again from its start.
  while (!rc && off < sec->size) {
    BYTE_CURSOR c;
    int os;
    U64 len;
    if (!_entry_length(dbg, sec, off, &c, &os, &len)) {
      DWERR(dbg, nullptr, DWE_FRAME_LENGTH);
      rc = DWE_FRAME_LENGTH;
      break;
    }
    U64 id = BYTES_U(&c, os);
    bool isCie = id == (os == 8 ? ~0ULL : 0xffffffffULL);
    rc = isCie ? _add_cie(dbg, fs, &index, sec, &off, nullptr, nullptr)
               : _add_fde(dbg, fs, &index, sec, &off, nullptr, keepFdes ? nullptr : &scratch);
  }
  if (!rc) {
    fs->cies = (DwarfCie**)malloc((fs->cieCount ? fs->cieCount : 1) * sizeof(DwarfCie*));
    // Tests the list rather than the count, since FDEs that were only counted need no slots.
    fs->fdes = (DwarfFde**)malloc((fs->fdeHead ? fs->fdeCount : 1) * sizeof(DwarfFde*));
    if (!fs->cies || !fs->fdes) {
      DWERR(dbg, nullptr, DWE_NOMEM);
      rc = DWE_NOMEM;
    } else {
      U64 i = 0;
      for (DwarfCie* c = fs->cieHead; c; c = c->next) fs->cies[i++] = c;
      i = 0;
      for (DwarfFde* f = fs->fdeHead; f; f = f->next) fs->fdes[i++] = f;
    }
  }
  if (rc) {
    _dwarf_frame_section_free(fs);
    return rc;
  }
  *out = fs;
  return 0;
}

/* ---- public --------------------------------------------------------- */

void dwarf_release_fde_list(DwarfDebug* dbg) {
  // Lists obtained from dwarf_get_fde_list are invalid after this. The rule table stays, and the
  // next request reads the section again.
  if (!dbg || !dbg->frame) return;
  _dwarf_frame_section_free(dbg->frame);
  dbg->frame = nullptr;
}

// The section's entries as dwarf_get_fde_list reads them: those read
// before, else read now, kept (as the handle's) or, without keepFdes, with
// the FDEs only counted (the caller frees them unless they are the
// handle's). 0, -1 (no section, or no entries) or 1 (an error).
static int _frame_entries(DwarfDebug* dbg, bool keepFdes, DwarfFrameSec** out, DwarfError* err) {
  *out = nullptr;
  // Comes first because _dwarf_frame_get_internal_table needs the table and doesn't create it.
  if (_dwarf_frame_interal_table_init(dbg)) return 1;
  DwarfFrameSec* fs = dbg->frame;
  if (!fs) {
    DwarfSection* sec = _dwarf_find_section(dbg, DSK_FRAME);
    if (!sec) {
      DWERR_ARGS(dbg, err, DWE_NO_SECTION, ".debug_frame", nullptr, 0);
      return -1;
    }
    // Errors inside the section go to the handler, so err may be unset when 1 is returned here.
    if (_dwarf_frame_section_init(dbg, &fs, sec, keepFdes)) return 1;
    if (keepFdes) dbg->frame = fs;
  }
  *out = fs;
  // *out is already set at this point, so a caller can free a temporary section even when the
  // result is -1.
  if (fs->cieCount == 0 || fs->fdeCount == 0) {
    DWERR_ARGS(dbg, err, DWE_NO_FRAME_ENTRIES, ".debug_frame", nullptr, 0);
    return -1;
  }
  return 0;
}

// The arrays and records belong to the handle: the caller must not free them and may use them
// until dwarf_release_fde_list.
int dwarf_get_fde_list(DwarfDebug* dbg, DwarfCie*** cies, I64* cieCount, DwarfFde*** fdes,
                       I64* fdeCount, DwarfError* err) {
  if (!dbg || !cies || !cieCount || !fdes || !fdeCount) {
    DWERR(dbg, err, DWE_ARGUMENT);
    return 1;
  }
  DwarfFrameSec* fs = nullptr;
  int rc = _frame_entries(dbg, true, &fs, err);
  if (rc) return rc;
  *cies = fs->cies;
  *cieCount = (I64)fs->cieCount;
  *fdes = fs->fdes;
  *fdeCount = (I64)fs->fdeCount;
  return 0;
}

// Counts without keeping the FDEs, unless the handle already has them. The return address register
// is that of the first CIE, which exists because a result of 0 rules out an empty list.
int dwarf_count_fde_list(DwarfDebug* dbg, I64* cieCount, I64* fdeCount, U64* raReg, DwarfError* err) {
  if (!dbg || !cieCount || !fdeCount || !raReg) {
    DWERR(dbg, err, DWE_ARGUMENT);
    return 1;
  }
  DwarfFrameSec* fs = nullptr;
  int rc = _frame_entries(dbg, false, &fs, err);
  if (rc == 0) {
    *cieCount = (I64)fs->cieCount;
    *fdeCount = (I64)fs->fdeCount;
    *raReg = fs->cieHead->raReg;
  }
  if (fs && fs != dbg->frame) _dwarf_frame_section_free(fs);
  return rc;
}

// Scans in the order given, so the list needn't be sorted and the first match wins. *high is the
// last address covered, not the one after it.
int dwarf_get_fde_at_pc(DwarfFde** fdes, I64 fdeCount, U64 pc, DwarfFde** out, U64* low, U64* high,
                        DwarfError* err) {
  if (!fdes || !out || !low || !high) {
    DWERR(nullptr, err, DWE_ARGUMENT);
    return 1;
  }
  DwarfDebug* dbg = fdeCount > 0 && fdes[0] ? fdes[0]->dbg : nullptr;
  for (I64 i = 0; i < fdeCount; i++) {
    DwarfFde* f = fdes[i];
    if (!f || !f->frameSec) {
      DWERR(dbg, err, DWE_ARGUMENT);
      return 1;
    }
    // Subtracting avoids the overflow that start + range could have. With start 0x1000 and range
    // 0x20, 0x101f matches and 0x1020 doesn't; a range of 0 matches nothing.
    if (f->initialLocation <= pc && pc - f->initialLocation < f->addressRange) {
      *out = f;
      *low = f->initialLocation;
      *high = f->initialLocation + f->addressRange - 1;
      return 0;
    }
  }
  // The argument record keeps the pointer, so the text must outlast this call. The next miss
  // overwrites it.
  static char text[32];
  snprintf(text, sizeof text, "0x%llX", (unsigned long long)pc);
  DWERR_ARGS(dbg, err, DWE_NO_FDE, text, nullptr, 0);
  return -1;
}

// Runs the CIE's instructions and then the FDE's on the handle's working table. The result is that
// same table: the caller must not free it, and the next call on the handle overwrites it.
int _dwarf_frame_get_internal_table(DwarfFde* fde, U64 pc, DwarfRegTable** table, U64* rowPc,
                                    DwarfError* err) {
  if (!fde || !table) {
    DWERR(fde ? fde->dbg : nullptr, err, DWE_ARGUMENT);
    return DWE_ARGUMENT;
  }
  DwarfDebug* dbg = fde->dbg;
  if (!dbg || !dbg->regTable || !fde->cie) return DWE_GENERIC;
  DwarfRegTable* rt = dbg->regTable;
  // The table still holds the rows of the previous lookup, so it is cleared before the CIE's rules
  // are laid down.
  memset(&rt->cfa, 0, sizeof rt->cfa);
  for (U16 i = 0; i < rt->ruleCount; i++) {
    memset(&rt->rules[i], 0, sizeof rt->rules[i]);
    rt->rules[i].reg = dbg->frameRuleInitial;
  }
  DwarfCie* cie = fde->cie;
  U64 row = 0;
  // With the highest possible pc no advance can pass it, so the CIE's instructions run to their
  // end.
  int rc = _dwarf_frame_run_inst(dbg, rt, cie->initInst, cie->initInstLength, cie->caf, cie->daf, 0,
                                 ~0ULL, &row, 1, err);
  if (rc) return rc;
  // For a pc below the FDE's start, only the CIE's rules are returned.
  if (pc >= fde->initialLocation) {
    rc = _dwarf_frame_run_inst(dbg, rt, fde->inst, fde->instLength, cie->caf, cie->daf,
                               fde->initialLocation, pc, &row, 0, err);
    if (rc) return rc;
  }
  *table = rt;
  if (rowPc) *rowPc = row;
  return 0;
}
