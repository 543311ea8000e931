// dwarf_info.cpp: unit headers of ".debug_info" and ".debug_types", entries
// parsed on demand at any offset, and attribute values of every form.

#include "elf/dwarf/dwarf_internal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

/* ---- unit headers --------------------------------------------------- */

DwarfSection* _dwarf_unit_section(DwarfCu* cu) {
  // A null unit, or one without a handle, gives null, and several callers pass that result on
  // unchecked because the functions they call refuse a null section.
  if (!cu || !cu->dbg) return nullptr;
  return cu->isInfo ? cu->dbg->infoSection : cu->dbg->typesSection;
}

// Reads headers onward from where the last call stopped: a single unit when all is 0, otherwise
// the rest of the section. The next offset and the loaded flag are kept in the handle, separately
// for the two sections, so a caller may step unit by unit and later ask for the remainder. A
// result of 0 also means that nothing was left to read, so it does not prove that a unit was
// added.
int _dwarf_info_load(DwarfDebug* dbg, int all, int isInfo) {
  if (!dbg) return DWE_ARGUMENT;
  DwarfSection* sec = isInfo ? dbg->infoSection : dbg->typesSection;
  if (!sec) return DWE_NO_ENTRY;
  I32* loaded = isInfo ? &dbg->infoLoaded : &dbg->typesLoaded;
  I32* next = isInfo ? &dbg->nextInfoOffset : &dbg->nextTypesOffset;
  if (*loaded) return 0;
  for (;;) {
    U64 off = (U64)(U32)*next;
    // An empty section ends here on the first call, with an empty list and the loaded flag set.
    if (off >= sec->size) { *loaded = 1; return 0; }
    BYTE_CURSOR c = _dwarf_cursor_sec(dbg, sec, off);
    int offsetSize = 4;
    U64 length = _dwarf_cur_initial_length(&c, &offsetSize, nullptr);
    // The cursor now stands behind the length field, so the difference is the room left for the
    // unit. Comparing against it avoids adding a huge length to the position, which could wrap. In
    // a section of 100 bytes with a 4-byte length field at its start, a length of 96 fits and 97
    // is refused.
    if (!BYTES_Ok(&c) || length > sec->size - c.pos) {
      // Without a usable length the next header cannot be found, so the section counts as loaded.
      // Units linked before this one stay in the list, and later calls return 0 without repeating
      // the report.
      DWERR(dbg, nullptr, DWE_UNIT_LENGTH);
      *loaded = 1;
      return DWE_UNIT_LENGTH;
    }
    U64 end = c.pos + length;
    // Fields of the header must lie inside the unit.
    c.size = end;
    U16 version = (U16)BYTES_U(&c, 2);
    if (version < 2 || version > 5) {
      static char text[64];
      snprintf(text, sizeof text, "'compilation unit @ 0x%llX'", (unsigned long long)off);
      DWERR_ARGS(dbg, nullptr, DWE_UNIT_VERSION, text, nullptr, 0);
      *loaded = 1;
      return DWE_UNIT_VERSION;
    }
    DwarfCu* cu = (DwarfCu*)calloc(1, sizeof(DwarfCu));
    // Unlike the other failures this leaves the loaded flag and the next offset alone, so a later
    // call tries the same unit again.
    if (!cu) { DWERR(dbg, nullptr, DWE_NOMEM); return DWE_NOMEM; }
    cu->dbg = dbg;
    cu->offset = off;
    cu->length = length;
    // The 64-bit format writes a 4-byte escape before its 8-byte length, hence 12 bytes; the
    // 32-bit format has the 4 bytes alone.
    cu->lengthSize = (U16)(offsetSize == 8 ? 12 : 4);
    cu->version = version;
    cu->offsetSize = (U8)offsetSize;
    cu->isInfo = isInfo ? 1 : 0;
    // Version 5 puts the unit type and the address size before the abbreviation offset; the older
    // versions start with the abbreviation offset. Reading them in the wrong order would shift the
    // later fields.
    if (version == 5) {
      cu->unitType = BYTES_U8(&c);
      cu->addressSize = BYTES_U8(&c);
      cu->abbrevOffset = BYTES_U(&c, offsetSize);
      // In version 5 the unit type decides what follows: types 2 and 6 carry an 8-byte signature
      // and a type offset, types 4 and 5 an 8-byte id. Other types end their header here, and the
      // fields keep the zeros from calloc.
      if (cu->unitType == 2 || cu->unitType == 6) {
        const U8* sig = BYTES_Bytes(&c, 8);
        if (sig) memcpy(cu->typeSignature, sig, 8);
        cu->typeOffset = BYTES_U(&c, offsetSize);
      } else if (cu->unitType == 4 || cu->unitType == 5) {
        cu->unitId = BYTES_U(&c, 8);
      }
    } else {
      cu->abbrevOffset = BYTES_U(&c, offsetSize);
      cu->addressSize = BYTES_U8(&c);
      // Before version 5 it is the section that marks a type unit, so the signature and type
      // offset are read for units of the types section and not for those of the info section.
      if (!isInfo) {
        const U8* sig = BYTES_Bytes(&c, 8);
        if (sig) memcpy(cu->typeSignature, sig, 8);
        cu->typeOffset = BYTES_U(&c, offsetSize);
      }
    }
    // A single check after the reads is enough because an overrun leaves the cursor bad. The unit
    // is not linked into a list yet, so freeing it is the whole cleanup.
    if (!BYTES_Ok(&c)) {
      free(cu);
      DWERR(dbg, nullptr, DWE_UNIT_LENGTH);
      *loaded = 1;
      return DWE_UNIT_LENGTH;
    }
    // Whatever follows the header is entries: the root entry starts at firstEntry, and endOffset
    // is the first byte behind the unit. Lookups by offset and the reading of root attributes rest
    // on these two.
    cu->firstEntry = c.pos;
    cu->endOffset = end;
    DwarfCu** head = isInfo ? &dbg->infoHead : &dbg->typesHead;
    DwarfCu** tail = isInfo ? &dbg->infoTail : &dbg->typesTail;
    // Units are appended once their header has been read in full, which keeps the list in section
    // order.
    if (*tail) (*tail)->next = cu; else *head = cu;
    *tail = cu;
    // Offsets are kept in 32 bits; larger sections are outside the design.
    if (end > 0x7fffffffULL) { *loaded = 1; return 0; }
    *next = (I32)end;
    // The flag is set as soon as the last unit is linked, so the next call returns at the top
    // without looking at the section.
    if (end >= sec->size) *loaded = 1;
    if (!all) return 0;
  }
}

// Frees the units of both sections with their line tables, then the abbreviations, and puts the
// handle back to its state before loading. Entries, units and line tables obtained earlier must
// not be used afterwards, since entries point to their unit and abbreviation.
int _dwarf_info_cleanup(DwarfDebug* dbg) {
  if (!dbg) return DWE_ARGUMENT;
  for (int s = 0; s < 2; s++) {
    DwarfCu* cu = s == 0 ? dbg->infoHead : dbg->typesHead;
    while (cu) {
      // The link is taken before the unit that holds it is freed.
      DwarfCu* n = cu->next;
      _dwarf_lineno_free(cu->lines);
      free(cu);
      cu = n;
    }
  }
  dbg->infoHead = dbg->infoTail = dbg->typesHead = dbg->typesTail = nullptr;
  // The current units pointed into the lists just freed. With the offsets at 0 and the flags
  // clear, a later load starts again from the beginning of each section.
  dbg->curInfoCu = dbg->curTypesCu = nullptr;
  dbg->infoLoaded = dbg->typesLoaded = 0;
  dbg->nextInfoOffset = dbg->nextTypesOffset = 0;
  _dwarf_abbrev_free(dbg);
  return 0;
}

/* ---- stepping over values ------------------------------------------- */

// Steps over one value; resolves DW_FORM_indirect into *form. Returns false
// for a form outside the accepted set (the cursor stays valid) and leaves
// the cursor bad on an overrun.
static bool _skip_value(BYTE_CURSOR* c, U64* form, int addrSize, int offsetSize, int version) {
  for (;;) {
    U64 f = *form;
    switch (f) {
      case DW_FORM_addr: BYTES_Bytes(c, addrSize); return true;
      // The inner call reads the length and moves the cursor, then the outer one steps over that
      // many bytes. A block2 with length 3 therefore moves the cursor by 5 bytes.
      case DW_FORM_block2: BYTES_Bytes(c, BYTES_U(c, 2)); return true;
      case DW_FORM_block4: BYTES_Bytes(c, BYTES_U(c, 4)); return true;
      case DW_FORM_block1: BYTES_Bytes(c, BYTES_U8(c)); return true;
      case DW_FORM_block: case DW_FORM_exprloc: BYTES_Bytes(c, BYTES_Uleb(c)); return true;
      case DW_FORM_data1: case DW_FORM_flag: case DW_FORM_ref1: case DW_FORM_strx1:
      case DW_FORM_addrx1: BYTES_Bytes(c, 1); return true;
      case DW_FORM_data2: case DW_FORM_ref2: case DW_FORM_strx2: case DW_FORM_addrx2:
        BYTES_Bytes(c, 2); return true;
      case DW_FORM_strx3: case DW_FORM_addrx3: BYTES_Bytes(c, 3); return true;
      case DW_FORM_data4: case DW_FORM_ref4: case DW_FORM_ref_sup4: case DW_FORM_strx4:
      case DW_FORM_addrx4: BYTES_Bytes(c, 4); return true;
      case DW_FORM_data8: case DW_FORM_ref8: case DW_FORM_ref_sup8: case DW_FORM_ref_sig8:
        BYTES_Bytes(c, 8); return true;
      case DW_FORM_data16: BYTES_Bytes(c, 16); return true;
      case DW_FORM_string: BYTES_Str(c); return true;
      case DW_FORM_sdata: case DW_FORM_udata: case DW_FORM_ref_udata: case DW_FORM_strx:
      case DW_FORM_addrx: case DW_FORM_loclistx: case DW_FORM_rnglistx:
        BYTES_Uleb(c); return true;
      case DW_FORM_strp: case DW_FORM_line_strp: case DW_FORM_strp_sup: case DW_FORM_sec_offset:
        BYTES_Bytes(c, offsetSize); return true;
      // In version 2 this reference has the size of an address; later versions give it the size of
      // a section offset.
      case DW_FORM_ref_addr: BYTES_Bytes(c, version == 2 ? addrSize : offsetSize); return true;
      // Neither form has bytes in the entry: the flag is true by being listed, and the constant is
      // stored in the abbreviation.
      case DW_FORM_flag_present: case DW_FORM_implicit_const: return true;
      case DW_FORM_indirect:
        *form = BYTES_Uleb(c);
        // An overrun while reading the form code still returns true, so the caller's check of the
        // cursor reports it as an overrun and not as an unknown form.
        if (!BYTES_Ok(c)) return true;
        continue;
      default: return false;
    }
  }
}

// Steps over one value outside the parsing of entries, where no unit is at hand. The single size
// serves for addresses and for section offsets alike, and the end is cut to the section. The
// offset is written back on failure too, so the result must be checked before it is used.
int _dwarf_form_skip(DwarfDebug* dbg, DwarfSection* sec, U64* offset, U64 end, int size, U64 form) {
  if (!dbg || !sec || !offset) return DWE_ARGUMENT;
  BYTE_CURSOR c = _dwarf_cursor_sec(dbg, sec, *offset);
  if (end < c.size) c.size = end;
  U64 f = form;
  if (!_skip_value(&c, &f, size, size, 4)) {
    // Unknown forms take the caller's size.
    BYTES_Bytes(&c, (U64)size);
  }
  *offset = c.pos;
  return !BYTES_Ok(&c) ? DWE_ARGUMENT : 0;
}

/* ---- entries -------------------------------------------------------- */

static const char* _die_name_text(DwarfDie* die) { return die && die->name ? die->name : ""; }

// Entries come from the handle's shared abbreviations and the heap, or
// with a unit reader from the reader's own.
static int _die_parse(DwarfDebug* dbg, DwarfSection* sec, DwarfCu* cu, int offsetSize,
                      U64 offset, U64 endOffset, DwarfDie** out, int searchSibling,
                      DwarfError* err, DwarfUnitReader* reader) {
  if (!dbg || !sec || !cu || !out) {
    DWERR(dbg, err, DWE_ARGUMENT);
    return DWE_ARGUMENT;
  }
  // The limit is the smaller of the given end and the section's size, so a wrong end offset cannot
  // lead reads out of the section.
  U64 end = endOffset < sec->size ? endOffset : sec->size;
  // Depth below the level of the wanted sibling; it matters when searchSibling is set. The search
  // starts at the first child, hence 1. For a parent with children B and C, where B has a child D,
  // the section holds B, D, 0, C, 0 and then the sibling: the level goes 1, 2, 2, 1, 1, 0, and the
  // entry met at 0 is returned.
  int level = 1;
  while (offset < end) {
    BYTE_CURSOR c = _dwarf_cursor_sec(dbg, sec, offset);
    c.size = end;
    U64 code = BYTES_Uleb(&c);
    if (!BYTES_Ok(&c)) break;
    if (code == 0) {
      // A code of 0 closes a list of children. Outside a sibling search, or once the search is
      // back at its own level, it means that no entry follows in this list, told to the caller as
      // -1. DWE_NO_ENTRY, in contrast, says that the range ran out.
      if (level == 0 || !searchSibling) return -1;
      level--;
      offset = c.pos;
      continue;
    }
    DwarfAbbrev* ab = nullptr;
    if (reader) {
      ab = _dwarf_unit_reader_abbrev(reader, code);
      // A reader that lacks the code gives DWE_NO_ENTRY with no report from this function, the
      // same result as the end of the range.
      if (!ab) return DWE_NO_ENTRY;
    } else {
      int rc = _dwarf_abbrev_find(cu, code, &ab, err);
      if (rc) return rc;
    }
    U64 n = ab->attrCount;
    // The entry and its attribute records share one block, with the records right behind the
    // entry. One free releases both, and die->attrs must not be freed on its own.
    U64 bytes = sizeof(DwarfDie) + n * sizeof(DwarfAttrEntry);
    DwarfDie* die = (DwarfDie*)(reader ? _dwarf_unit_reader_alloc(reader, bytes) : malloc(bytes));
    if (!die) {
      _dwarf_set_error(dbg, err, DWE_NOMEM, 0, "_dwarf_die_alloc", __LINE__);
      return DWE_NOMEM;
    }
    die->offset = offset;
    die->code = (U32)code;
    die->abbrev = ab;
    die->dbg = dbg;
    die->cu = cu;
    die->name = nullptr;
    die->attrCount = (U32)n;
    die->attrs = (DwarfAttrEntry*)(die + 1);
    U32 k = 0;
    // The second condition keeps k inside the records allocated above even when the list holds
    // more definitions than attrCount says.
    for (DwarfAttrDef* d = ab->head; d && k < n; d = d->next, k++) {
      // _dwarf_attr_init: record the entry and step over its value.
      U64 form = d->form;
      U64 at = c.pos;
      // These codes are refused before a byte of the value is touched. An unknown form has an
      // unknown size, so the attributes after it could not be located either, and the whole entry
      // fails.
      if (form == 0 || form > 0x2c || form == 0x02) {
        _dwarf_set_error_args_text(dbg, err, DWE_FORM, "_dwarf_attr_init", __LINE__,
                                   _dwarf_attr_text(d->attr), _die_name_text(die),
                                   _dwarf_form_text(form));
        // Memory from a reader belongs to the reader and is not freed here, on failure or on
        // success.
        if (!reader) free(die);
        return DWE_FORM;
      }
      // This catches a form that became known through DW_FORM_indirect and is not accepted; the
      // check above saw just the code from the abbreviation.
      if (!_skip_value(&c, &form, cu->addressSize, offsetSize, cu->version)) {
        _dwarf_set_error_args_text(dbg, err, DWE_FORM, "_dwarf_attr_init", __LINE__,
                                   _dwarf_attr_text(d->attr), _die_name_text(die),
                                   _dwarf_form_text(form));
        if (!reader) free(die);
        return DWE_FORM;
      }
      if (!BYTES_Ok(&c)) {
        DWERR(dbg, err, DWE_DIE_END);
        if (!reader) free(die);
        return DWE_DIE_END;
      }
      DwarfAttrEntry& e = die->attrs[k];
      e.attr = d->attr;
      e.form = (U16)form;
      // An indirect value starts after the form code it carries.
      U64 valueOffset = at;
      // The record keeps the final form, so its offset must point behind the form codes. With the
      // value at 0x20 and a one-byte code naming DW_FORM_data1, the data byte is at 0x21. The
      // codes are read again here because the cursor already stands behind the value.
      if (d->form == DW_FORM_indirect) {
        BYTE_CURSOR ic = _dwarf_cursor_sec(dbg, sec, at);
        ic.size = end;
        U64 f = BYTES_Uleb(&ic);
        while (f == DW_FORM_indirect && BYTES_Ok(&ic)) f = BYTES_Uleb(&ic);
        valueOffset = ic.pos;
      }
      // Kept relative to the entry's start, which lets 32 bits do; the value readers turn it back
      // into a section offset.
      e.valueDelta = (U32)(valueOffset - offset);
      // The name is picked up during the parse because error texts quote it. An indexed string is
      // not resolved here and leaves the name null; dwarf_attrval_string can still read it.
      if (d->attr == DW_AT_name) {
        if (form == DW_FORM_string) {
          die->name = (const char*)(sec->data + valueOffset);
        } else if (form == DW_FORM_strp || form == DW_FORM_line_strp) {
          BYTE_CURSOR vc = _dwarf_cursor_sec(dbg, sec, valueOffset);
          U64 so = BYTES_U(&vc, offsetSize);
          die->name = _dwarf_sec_str(_dwarf_find_section(dbg, form == DW_FORM_strp ? DSK_STR : DSK_LINE_STR), so);
        }
      }
    }
    // The list may have ended before attrCount definitions, so the count is cut to the records
    // that were filled.
    die->attrCount = k;
    die->endOffset = c.pos;
    // Without a sibling search the first entry read is the answer; in a search it is the first one
    // met at level 0.
    if (!searchSibling || level == 0) {
      *out = die;
      return 0;
    }
    // An entry with children is followed directly by them, so the level rises until their closing
    // 0 has been read.
    if (ab->children) level++;
    offset = die->endOffset;
    // Entries passed on the way are parsed in full merely to learn where they end, and are dropped
    // at once.
    if (!reader) free(die);
  }
  return DWE_NO_ENTRY;
}

// Parses with the handle's shared abbreviations. On success the entry is a heap block owned by the
// caller, to be given to dwarf_release with DW_DLA_DIE.
int _dwarf_die_parse(DwarfDebug* dbg, DwarfSection* sec, DwarfCu* cu, int offsetSize,
                     U64 offset, U64 endOffset, DwarfDie** out, int searchSibling,
                     DwarfError* err) {
  return _die_parse(dbg, sec, cu, offsetSize, offset, endOffset, out, searchSibling, err, nullptr);
}

// Walks over one entry without allocating a record, for callers that need its abbreviation and the
// offset behind it. A closing 0 returns -1 with next already moved past it, so a walk can go on
// from there. On an error in an attribute, next holds the offset behind the code and the
// abbreviation is not set.
int _dwarf_die_skip(DwarfCu* cu, U64 offset, DwarfAbbrev** abbrev, U64* next) {
  DwarfDebug* dbg = cu ? cu->dbg : nullptr;
  DwarfSection* sec = cu ? _dwarf_unit_section(cu) : nullptr;
  if (!dbg || !sec || !abbrev || !next) return DWE_ARGUMENT;
  U64 end = cu->endOffset < sec->size ? cu->endOffset : sec->size;
  if (offset >= end) return DWE_DIE_END;
  BYTE_CURSOR c = _dwarf_cursor_sec(dbg, sec, offset);
  c.size = end;
  U64 code = BYTES_Uleb(&c);
  if (!BYTES_Ok(&c)) return DWE_DIE_END;
  *next = c.pos;
  if (code == 0) return -1;
  // Lookup errors go to this local record rather than to the caller, who gets the code alone.
  DwarfError err;
  DwarfAbbrev* ab = nullptr;
  int rc = _dwarf_abbrev_find(cu, code, &ab, &err);
  if (rc) return rc;
  U64 k = 0;
  for (DwarfAttrDef* d = ab->head; d && k < ab->attrCount; d = d->next, k++) {
    U64 form = d->form;
    if (form == 0 || form > 0x2c || form == 0x02) return DWE_FORM;
    if (!_skip_value(&c, &form, cu->addressSize, cu->offsetSize, cu->version)) return DWE_FORM;
    if (!BYTES_Ok(&c)) return DWE_DIE_END;
  }
  *abbrev = ab;
  *next = c.pos;
  return 0;
}

// Reads an entry's name without building the entry. The result is 0 with the name set, 1 when the
// attributes were read to the end and none is a name, and -1 when this short way gives no answer:
// a closing 0, an indexed or indirect form, or a failed read. So -1 does not mean that the entry
// has no name.
int _dwarf_die_own_name(DwarfCu* cu, U64 offset, const char** name) {
  DwarfDebug* dbg = cu ? cu->dbg : nullptr;
  DwarfSection* sec = cu ? _dwarf_unit_section(cu) : nullptr;
  if (!dbg || !sec || !name) return -1;
  U64 end = cu->endOffset < sec->size ? cu->endOffset : sec->size;
  if (offset >= end) return -1;
  BYTE_CURSOR c = _dwarf_cursor_sec(dbg, sec, offset);
  c.size = end;
  U64 code = BYTES_Uleb(&c);
  if (!BYTES_Ok(&c) || code == 0) return -1;
  DwarfError err;
  DwarfAbbrev* ab = nullptr;
  if (_dwarf_abbrev_find(cu, code, &ab, &err) != 0 || !ab) return -1;
  U64 k = 0;
  for (DwarfAttrDef* d = ab->head; d && k < ab->attrCount; d = d->next, k++) {
    U64 form = d->form;
    // With an indirect form the value starts behind its form code, which the offset taken below
    // does not allow for, so such entries are left to the full parse.
    if (form == 0 || form > 0x2c || form == 0x02 || form == DW_FORM_indirect) return -1;
    const U64 at = c.pos;
    if (d->attr == DW_AT_name) {
      if (form == DW_FORM_string) {
        // The text must end within the section, as the parse's step over it
        // requires.
        if (!_skip_value(&c, &form, cu->addressSize, cu->offsetSize, cu->version) || !BYTES_Ok(&c)) return -1;
        *name = (const char*)(sec->data + at);
        return 0;
      }
      if (form != DW_FORM_strp && form != DW_FORM_line_strp) return -1;
      BYTE_CURSOR vc = c;
      U64 so = BYTES_U(&vc, cu->offsetSize);
      if (!BYTES_Ok(&vc)) return -1;
      const char* t = _dwarf_sec_str(_dwarf_find_section(dbg, form == DW_FORM_strp ? DSK_STR : DSK_LINE_STR), so);
      if (!t) return -1;
      *name = t;
      return 0;
    }
    if (!_skip_value(&c, &form, cu->addressSize, cu->offsetSize, cu->version) || !BYTES_Ok(&c)) return -1;
  }
  return 1;
}

// Uses the reader's own abbreviations and memory in place of the shared ones. The entry belongs to
// the reader and must not be passed to dwarf_release, which would free it as a heap block.
int _dwarf_unit_reader_die(DwarfUnitReader* r, U64 offset, DwarfDie** out, DwarfError* err) {
  DwarfCu* cu = _dwarf_unit_reader_unit(r);
  if (!cu) return DWE_ARGUMENT;
  return _die_parse(cu->dbg, _dwarf_unit_section(cu), cu, cu->offsetSize, offset, cu->endOffset, out,
                    0, err, r);
}

// Returns 1 for missing arguments and otherwise the raw result of the parse, so -1 stands for a
// closing 0 and DWE_NO_ENTRY for an offset at or past the unit's end.
int _dwarf_search_die_within_cu(DwarfDebug* dbg, DwarfCu* cu, U64 offset, DwarfDie** out) {
  if (!dbg || !cu || !out) {
    DWERR(dbg, nullptr, DWE_ARGUMENT);
    return 1;
  }
  return _dwarf_die_parse(dbg, _dwarf_unit_section(cu), cu, cu->offsetSize, offset,
                          cu->endOffset, out, 0, nullptr);
}

void dwarf_release(DwarfDebug*, void* object, int kind) {
  // Other kinds are ignored. Line rows and file names handed out further down belong to the unit's
  // line table and go with it.
  if (kind == DW_DLA_DIE || kind == DW_DLA_LIST) free(object);
}

/* ---- attribute values ----------------------------------------------- */

I64 dwarf_entry_implicit_const(const DwarfDie* die, const DwarfAttrEntry* e) {
  // The value lies in the abbreviation, not in the entry. Records are filled in the order of the
  // abbreviation's definitions, one for each, so the record's index finds its definition: the
  // third record has index 2 and is reached by two steps. The record must therefore be an element
  // of die->attrs and not a copy.
  if (!die || !e || !die->abbrev || e->form != DW_FORM_implicit_const) return 0;
  U64 k = (U64)(e - die->attrs);
  const DwarfAttrDef* d = die->abbrev->head;
  for (; d && k; k--) d = d->next;
  return d ? d->implicitConst : 0;
}

void _dwarf_attr_free(DwarfAttribute* at) {
  if (!at) return;
  // The description may have been attached after decoding, since decoding itself leaves the field
  // null.
  _dwarf_locdesc_free(at->locdesc);
  free(at);
}

// Turns a string index into text in two steps: the unit's base plus index times offset size finds
// a slot in the offsets section, and the slot holds the position of the text. With base 8, 4-byte
// offsets and index 3, the slot is at 20. A unit without a base fails with DWE_NO_ATTR, and the
// text stays null on that path.
static U64 _str_offsets_entry(DwarfDebug* dbg, DwarfCu* cu, U64 index, const char** text,
                              DwarfError* err) {
  *text = nullptr;
  U64 base = 0;
  int rc = _dwarf_cu_attrval(cu, DW_AT_str_offsets_base, &base, err);
  if (rc) return rc;
  U64 so = 0;
  rc = _dwarf_read_value_from_section(cu, DSK_STR_OFFSETS, base + index * cu->offsetSize,
                                      cu->offsetSize, &so, err);
  if (rc) return rc;
  return _dwarf_read_string_from_section(dbg, DSK_STR, so, text, err);
}

// Decodes one value into *at; the readers below decode into records of
// their own on the stack, so a value costs no allocation.
static bool _attr_fill(DwarfDebug* dbg, DwarfSection* sec, U64 offset, int offsetSize, DwarfCu* cu,
                       DwarfDie* die, const DwarfAttrEntry* entry, U32 form, DwarfError* err,
                       DwarfAttribute* at) {
  // Clearing the record matters beyond tidiness: value2 stays 0 when an index or string cannot be
  // resolved, and the readers of strings test for that null.
  memset(at, 0, sizeof *at);
  at->die = die;
  at->attr = entry->attr;
  at->form = form;
  BYTE_CURSOR c = _dwarf_cursor_sec(dbg, sec, offset);
  c.size = cu->endOffset < sec->size ? cu->endOffset : sec->size;
  // A value offset behind the end marks the cursor bad, so the check at the bottom refuses even
  // forms that read no bytes.
  if (c.pos > c.size) c.bad = 1;
  int as = cu->addressSize;
  switch (form) {
    case DW_FORM_addr: at->value1 = BYTES_U(&c, as); break;
    case DW_FORM_block2: case DW_FORM_block4: case DW_FORM_block1: case DW_FORM_block:
    case DW_FORM_exprloc: {
      // The length goes to value1 and a pointer into the section to value2. The data is not
      // copied, so it lives as long as the section does.
      U64 len = form == DW_FORM_block2 ? BYTES_U(&c, 2)
              : form == DW_FORM_block4 ? BYTES_U(&c, 4)
              : form == DW_FORM_block1 ? BYTES_U8(&c) : BYTES_Uleb(&c);
      const U8* p = BYTES_Bytes(&c, len);
      at->value1 = len;
      at->value2 = (U64)(uintptr_t)p;
      at->blockLength = p ? len : 0;
      at->blockData = p;
      break;
    }
    case DW_FORM_data2: case DW_FORM_ref2: at->value1 = BYTES_U(&c, 2); break;
    case DW_FORM_data4: case DW_FORM_ref4: case DW_FORM_ref_sup4: at->value1 = BYTES_U(&c, 4); break;
    case DW_FORM_data8: case DW_FORM_ref8: case DW_FORM_ref_sup8: at->value1 = BYTES_U(&c, 8); break;
    case DW_FORM_data1: case DW_FORM_flag: case DW_FORM_ref1: at->value1 = BYTES_U8(&c); break;
    case DW_FORM_string: at->value1 = (U64)(uintptr_t)BYTES_Str(&c); break;
    case DW_FORM_sdata: at->value1 = (U64)BYTES_Sleb(&c); break;
    case DW_FORM_udata: case DW_FORM_ref_udata: at->value1 = BYTES_Uleb(&c); break;
    // value1 keeps the raw offset and value2 the text it leads to. The same split serves the
    // indexed forms below: what was written in value1, what it resolves to in value2.
    case DW_FORM_strp: case DW_FORM_line_strp:
      at->value1 = BYTES_U(&c, offsetSize);
      at->value2 = (U64)(uintptr_t)_dwarf_sec_str(
          _dwarf_find_section(dbg, form == DW_FORM_strp ? DSK_STR : DSK_LINE_STR), at->value1);
      break;
    // Nothing is looked up for this form, so value2 stays 0 and dwarf_attrval_string answers -1
    // for it.
    case DW_FORM_strp_sup: at->value1 = BYTES_U(&c, offsetSize); break;
    case DW_FORM_ref_addr: at->value1 = BYTES_U(&c, cu->version == 2 ? as : offsetSize); break;
    case DW_FORM_sec_offset: at->value1 = BYTES_U(&c, offsetSize); break;
    case DW_FORM_flag_present: at->value1 = 1; break;
    // The first eight bytes go to value1 and the next eight to value2, whatever the byte order, so
    // on big-endian data value1 is the upper half.
    case DW_FORM_data16: at->value1 = BYTES_U(&c, 8); at->value2 = BYTES_U(&c, 8); break;
    // Laid out like a block: value1 is the length 8 and value2 points to the signature's bytes in
    // the section.
    case DW_FORM_ref_sig8: at->value1 = 8; at->value2 = (U64)(uintptr_t)BYTES_Bytes(&c, 8); break;
    case DW_FORM_implicit_const: at->value1 = (U64)dwarf_entry_implicit_const(die, entry); break;
    case DW_FORM_strx: case DW_FORM_strx1: case DW_FORM_strx2: case DW_FORM_strx3:
    case DW_FORM_strx4: {
      // The fixed-width forms have consecutive codes, so the distance from the first gives the
      // width: DW_FORM_strx3 lies 2 above DW_FORM_strx1 and reads 3 bytes. The address forms below
      // use the same rule.
      at->value1 = form == DW_FORM_strx ? BYTES_Uleb(&c) : BYTES_U(&c, form - DW_FORM_strx1 + 1);
      const char* t = nullptr;
      // A failed lookup does not fail the decoding: the index stays valid in value1 and value2 is
      // null.
      if (BYTES_Ok(&c)) _str_offsets_entry(dbg, cu, at->value1, &t, err);
      at->value2 = (U64)(uintptr_t)t;
      break;
    }
    case DW_FORM_addrx: case DW_FORM_addrx1: case DW_FORM_addrx2: case DW_FORM_addrx3:
    case DW_FORM_addrx4: {
      at->value1 = form == DW_FORM_addrx ? BYTES_Uleb(&c) : BYTES_U(&c, form - DW_FORM_addrx1 + 1);
      U64 a = 0;
      // As with strings, an index that cannot be resolved leaves value2 at 0 and the decoding
      // succeeds.
      if (BYTES_Ok(&c) && _dwarf_read_addridx_dot_debug_addr(dbg, cu, at->value1, &a) == 0) at->value2 = a;
      break;
    }
    case DW_FORM_loclistx: case DW_FORM_rnglistx: {
      at->value1 = BYTES_Uleb(&c);
      U64 base = 0;
      // The result is the position of a slot in the table that starts at the base, not the list
      // itself. With base 12, index 2 and 4-byte offsets value2 becomes 20. Without a base it
      // stays 0.
      if (BYTES_Ok(&c) && _dwarf_cu_attrval(cu, form == DW_FORM_loclistx ? DW_AT_loclists_base
                                                                   : DW_AT_rnglists_base,
                                      &base, err) == 0)
        at->value2 = base + at->value1 * cu->offsetSize;
      break;
    }
    default:
      _dwarf_set_error_args_text(dbg, err, DWE_FORM, "_dwarf_attr_create", __LINE__,
                                 _dwarf_attr_text(entry->attr), _die_name_text(die),
                                 _dwarf_form_text(form));
      return false;
  }
  if (!BYTES_Ok(&c)) {
    DWERR(dbg, err, DWE_DIE_END);
    return false;
  }
  return true;
}

// Heap version of the decoding, for attributes that outlive the call. The caller owns the record
// and frees it with _dwarf_attr_free; null means failure, reported through err or the handle.
DwarfAttribute* _dwarf_attr_create(DwarfDebug* dbg, DwarfSection* sec, U64 offset, int offsetSize,
                                   DwarfCu* cu, DwarfDie* die, const DwarfAttrEntry* entry,
                                   U32 form, DwarfError* err) {
  if (!dbg || !sec || !cu || !entry) {
    DWERR(dbg, err, DWE_ARGUMENT);
    return nullptr;
  }
  DwarfAttribute* at = (DwarfAttribute*)malloc(sizeof(DwarfAttribute));
  if (!at) {
    DWERR(dbg, err, DWE_ARGUMENT);
    return nullptr;
  }
  if (!_attr_fill(dbg, sec, offset, offsetSize, cu, die, entry, form, err, at)) {
    free(at);
    return nullptr;
  }
  return at;
}

// Searches in order and returns the first match, so of a repeated attribute the first one counts.
// The pointer leads into the entry and dies with it.
static const DwarfAttrEntry* _entry_of(DwarfDie* die, U16 attr) {
  if (!die) return nullptr;
  for (U32 i = 0; i < die->attrCount; i++)
    if (die->attrs[i].attr == attr) return &die->attrs[i];
  return nullptr;
}

// Decodes into the caller's record, normally one on the stack. Such a record must not be given to
// _dwarf_attr_free, which would free it.
static bool _decode_local(DwarfDie* die, const DwarfAttrEntry* e, DwarfError* err, DwarfAttribute* at) {
  DwarfCu* cu = die->cu;
  DwarfSection* sec = _dwarf_unit_section(cu);
  if (!die->dbg || !sec || !cu) {
    DWERR(die->dbg, err, DWE_ARGUMENT);
    return false;
  }
  return _attr_fill(die->dbg, sec, dwarf_entry_value_offset(die, e), cu->offsetSize, cu, die, e,
                    e->form, err, at);
}

static DwarfAttribute* _decode(DwarfDie* die, const DwarfAttrEntry* e, DwarfError* err) {
  DwarfCu* cu = die->cu;
  // A null unit gets a placeholder size of 4 here, but the decoding is then refused, since its
  // unit and section are null.
  return _dwarf_attr_create(die->dbg, _dwarf_unit_section(cu), dwarf_entry_value_offset(die, e),
                            cu ? cu->offsetSize : 4, cu, die, e, e->form, err);
}

DwarfAttribute* _dwarf_attr_find(DwarfDie* die, U16 attr) {
  const DwarfAttrEntry* e = _entry_of(die, attr);
  return e ? _decode(die, e, nullptr) : nullptr;
}

// Slot of an attribute in a unit's base cache, or -1.
static int _base_slot(U16 attr) {
  switch (attr) {
    case DW_AT_low_pc: return 0;
    case DW_AT_str_offsets_base: return 1;
    case DW_AT_addr_base: return 2;
    case DW_AT_loclists_base: return 3;
    case DW_AT_rnglists_base: return 4;
    default: return -1;
  }
}

static int _cu_attrval_read(DwarfCu* cu, U16 attr, U64* value, DwarfError* err, bool* clean);

// Forms whose value is read in place: reading one reports nothing (an
// indexed form may report a bad index and still give a value).
static bool _plain_form(U32 form) {
  switch (form) {
    case DW_FORM_addr: case DW_FORM_data1: case DW_FORM_data2: case DW_FORM_data4: case DW_FORM_data8:
    case DW_FORM_sdata: case DW_FORM_udata: case DW_FORM_sec_offset:
      return true;
    default:
      return false;
  }
}

// Every location list, range list, indexed string and indexed address asks
// for one of these: the root is read once per unit, not once per question.
// Only answers that raised no report are kept, so that a failing read
// reports as often as it did. Units are read on several threads: the value
// is published before its state.
int _dwarf_cu_attrval(DwarfCu* cu, U16 attr, U64* value, DwarfError* err) {
  if (!cu || !value) {
    DWERR(cu ? cu->dbg : nullptr, err, DWE_ARGUMENT);
    return DWE_ARGUMENT;
  }
  if (!cu->dbg) return DWE_GENERIC;
  int slot = _base_slot(attr);
  if (slot >= 0) {
    // The acquire load pairs with the release store below: a thread that sees the present state
    // also sees the value stored before it, which is why the value itself can be read relaxed.
    U8 state = __atomic_load_n(&cu->baseState[slot], __ATOMIC_ACQUIRE);
    if (state == DWARF_BASE_PRESENT) {
      *value = __atomic_load_n(&cu->baseValue[slot], __ATOMIC_RELAXED);
      return 0;
    }
    // A missing attribute is remembered too, so units without a base do not have their root parsed
    // again for each question.
    if (state == DWARF_BASE_ABSENT) return DWE_NO_ATTR;
  }
  // Two threads may both get here for the same slot. Each reads the root for itself and stores the
  // same answer, so no lock is needed.
  bool clean = false;
  int rc = _cu_attrval_read(cu, attr, value, err, &clean);
  if (slot >= 0 && clean && (rc == 0 || rc == DWE_NO_ATTR)) {
    if (rc == 0) __atomic_store_n(&cu->baseValue[slot], *value, __ATOMIC_RELAXED);
    __atomic_store_n(&cu->baseState[slot], (U8)(rc == 0 ? DWARF_BASE_PRESENT : DWARF_BASE_ABSENT), __ATOMIC_RELEASE);
  }
  return rc;
}

static int _cu_attrval_read(DwarfCu* cu, U16 attr, U64* value, DwarfError* err, bool* clean) {
  DwarfDie* root = nullptr;
  // The root is parsed afresh and freed before returning, so values leave this function as plain
  // numbers and not as pointers into the entry.
  if (_dwarf_die_parse(cu->dbg, _dwarf_unit_section(cu), cu, cu->offsetSize, cu->firstEntry,
                       cu->endOffset, &root, 0, err) != 0)
    return DWE_GENERIC;
  int rc = DWE_NO_ATTR;
  if (_entry_of(root, attr)) {
    U64 u = 0;
    I64 s = 0;
    // A base given in a form that needs a base would resolve itself forever.
    const DwarfAttrEntry* e = _entry_of(root, attr);
    bool isBase = attr == DW_AT_str_offsets_base || attr == DW_AT_addr_base ||
                  attr == DW_AT_rnglists_base || attr == DW_AT_loclists_base;
    // The range from DW_FORM_strx1 to DW_FORM_addrx4 covers the fixed-width string and address
    // indexes. An address base written as DW_FORM_addrx, for example, would ask _dwarf_cu_attrval
    // for the address base again. DW_AT_low_pc may be an index, since it needs the address base
    // and that one is refused in such a form.
    bool nested = isBase && (e->form == DW_FORM_strx || (e->form >= DW_FORM_strx1 && e->form <= DW_FORM_addrx4) ||
                  e->form == DW_FORM_addrx || e->form == DW_FORM_loclistx || e->form == DW_FORM_rnglistx);
    if (nested) rc = DWE_GENERIC;
    else if (dwarf_attrval_unsigned(root, attr, &u, err) == 0) { *value = u; rc = 0; *clean = _plain_form(e->form); }
    else if (dwarf_attrval_signed(root, attr, &s, err) == 0) { *value = (U64)s; rc = 0; }
    else rc = DWE_GENERIC;
  } else {
    *clean = true;
  }
  free(root);
  return rc;
}

// Resolves an index into the address section: the slot is at the unit's base plus index times
// address size, so base 8, index 2 and 8-byte addresses give 24. Failures are reported on the
// handle, and the address is written on success alone.
int _dwarf_read_addridx_dot_debug_addr(DwarfDebug* dbg, DwarfCu* cu, U64 index, U64* address) {
  if (!dbg || !cu || !address) {
    DWERR(dbg, nullptr, DWE_ARGUMENT);
    return DWE_ARGUMENT;
  }
  DwarfSection* s = _dwarf_find_section(dbg, DSK_ADDR);
  if (!s) {
    DWERR_ARGS(dbg, nullptr, DWE_NO_SECTION, ".debug_addr", nullptr, 0);
    return DWE_NO_ENTRY;
  }
  U64 base = 0;
  if (_dwarf_cu_attrval(cu, DW_AT_addr_base, &base, nullptr) != 0) return DWE_NO_ENTRY;
  U64 at = base + index * cu->addressSize;
  // The first test bounds the index, and with it the product; the last one catches a sum that
  // wrapped around. The read below still checks that the whole address fits.
  if (index > s->size || at >= s->size || at < base) {
    DWERR(dbg, nullptr, DWE_ARGUMENT);
    return DWE_NO_ENTRY;
  }
  BYTE_CURSOR c = _dwarf_cursor_sec(dbg, s, at);
  U64 v = BYTES_U(&c, cu->addressSize);
  if (!BYTES_Ok(&c)) {
    DWERR(dbg, nullptr, DWE_ARGUMENT);
    return DWE_NO_ENTRY;
  }
  *address = v;
  return 0;
}

static int _read_strx(DwarfDebug* dbg, const U8* data, U64 size, U64* offset, int width,
                      DwarfCu* cu, U64* index, const char** text, DwarfError* err) {
  // The text is cleared before the arguments are checked, so a caller sees null on each failing
  // path.
  if (text) *text = nullptr;
  if (!dbg || !cu || !data || !offset || !index || !text) {
    DWERR(dbg, err, DWE_ARGUMENT);
    return DWE_ARGUMENT;
  }
  // The input is a plain buffer, not a section, so its byte order is taken from the reading
  // function the handle uses.
  BYTE_CURSOR c = BYTES_Cursor(data, size, *offset, dbg->read == _dwarf_read_msb);
  *index = width ? BYTES_U(&c, width) : BYTES_Uleb(&c);
  if (!BYTES_Ok(&c)) {
    DWERR(dbg, err, DWE_ARGUMENT);
    return DWE_ARGUMENT;
  }
  *offset = c.pos;
  // The offset has been moved past the index by now, so a caller can go on reading its data even
  // when the text cannot be found.
  return (int)_str_offsets_entry(dbg, cu, *index, text, err);
}

int _dwarf_read_strx_uleb(DwarfDebug* dbg, const U8* data, U64 size, U64* offset, DwarfCu* cu,
                          U64* index, const char** text, DwarfError* err) {
  // Width 0 selects the variable-length index.
  return _read_strx(dbg, data, size, offset, 0, cu, index, text, err);
}

int _dwarf_read_strx_fixed(DwarfDebug* dbg, const U8* data, U64 size, U64* offset, int width,
                           DwarfCu* cu, U64* index, const char** text, DwarfError* err) {
  // The check also keeps out width 0, which would make the shared reader take the index as
  // variable-length.
  if (width < 1 || width > 4) {
    DWERR(dbg, err, DWE_ARGUMENT);
    return DWE_ARGUMENT;
  }
  return _read_strx(dbg, data, size, offset, width, cu, index, text, err);
}

/* ---- public access -------------------------------------------------- */

static int _parse_result(DwarfDebug* dbg, int rc, DwarfError* err) {
  if (rc == -1) return -1;
  if (rc == DWE_NO_ENTRY) {
    DWERR(dbg, err, DWE_DIE_END);
    return -1;
  }
  return 1;
}

int dwarf_child_b(DwarfDie* die, DwarfDie** child, int, DwarfError* err) {
  if (!die || !child || !die->abbrev || !die->cu) {
    DWERR(die ? die->dbg : nullptr, err, DWE_ARGUMENT);
    return 1;
  }
  // An entry whose abbreviation promises no children answers DWE_NO_ENTRY, whereas one with an
  // empty list of children answers -1. Callers should treat both as having no child.
  if (!die->abbrev->children) return DWE_NO_ENTRY;
  DwarfCu* cu = die->cu;
  // The first child, if there is one, starts right behind its parent's last attribute.
  int rc = _dwarf_die_parse(die->dbg, _dwarf_unit_section(cu), cu, cu->offsetSize, die->endOffset,
                            cu->endOffset, child, 0, err);
  return rc == 0 ? 0 : _parse_result(die->dbg, rc, err);
}

int dwarf_siblingof_b(DwarfDebug* dbg, DwarfDie* die, DwarfDie** sibling, int isInfo, DwarfError* err) {
  if (!dbg || !sibling) {
    DWERR(dbg, err, DWE_ARGUMENT);
    return 1;
  }
  // A null entry asks for the first entry of the handle's current unit, so that unit must have
  // been set before; otherwise the call fails with DWE_CU_NOT_CURRENT.
  DwarfCu* cu = isInfo ? dbg->curInfoCu : dbg->curTypesCu;
  if (!die) {
    if (!cu) {
      DWERR(dbg, err, DWE_CU_NOT_CURRENT);
      return 1;
    }
    return dwarf_offdie_b(dbg, (I64)cu->firstEntry, isInfo, sibling, err);
  }
  if (!die->cu || (int)die->cu->isInfo != (isInfo ? 1 : 0) || !die->abbrev) {
    DWERR(dbg, err, DWE_ARGUMENT);
    return 1;
  }
  if (!cu) cu = die->cu;
  DwarfSection* sec = _dwarf_unit_section(cu);
  int rc;
  // The link saves walking over the children. It is not looked for in an entry without children,
  // whose sibling follows directly anyway.
  const DwarfAttrEntry* sib = die->abbrev->children ? _entry_of(die, DW_AT_sibling) : nullptr;
  U64 off = 0;
  if (sib) {
    DwarfAttribute atv;
    DwarfAttribute* at = &atv;
    if (!_decode_local(die, sib, err, at)) return 1;
    // DW_FORM_ref_addr counts from the start of the section, the other references from the start
    // of the unit. In a unit at 0x100 a DW_FORM_ref4 of 0x40 means 0x140.
    off = at->value1 + (at->form == DW_FORM_ref_addr ? 0 : cu->offset);
  }
  // A link that does not lead forward inside the unit would make a walk
  // over siblings circle: skip the children instead.
  if (sib && off >= die->endOffset && off < cu->endOffset) {
    rc = _dwarf_die_parse(dbg, sec, cu, cu->offsetSize, off, cu->endOffset, sibling, 0, err);
  } else {
    // With children, the parse starts at the first of them and searches until their list has
    // closed. Without children the next entry is the sibling, and a closing 0 there means that
    // this was the last one.
    rc = _dwarf_die_parse(dbg, sec, cu, cu->offsetSize, die->endOffset, cu->endOffset, sibling,
                          die->abbrev->children ? 1 : 0, err);
  }
  return rc == 0 ? 0 : _parse_result(dbg, rc, err);
}

static int _offdie_fail(DwarfDebug* dbg, I64 offset, DwarfError* err) {
  static char text[32];
  snprintf(text, sizeof text, "0x%llX", (unsigned long long)offset);
  DWERR_ARGS(dbg, err, DWE_NO_DIE, text, nullptr, 0);
  return -1;
}

// Finds the entry at a section offset and parses it. The handle's current unit is tried first
// because it needs no search, and it is not changed by the lookup. Returns -1 with a DWE_NO_DIE
// report when there is no entry at the offset.
int dwarf_offdie_b(DwarfDebug* dbg, I64 offset, int isInfo, DwarfDie** out, DwarfError* err) {
  if (!dbg || !out || offset < 0) {
    DWERR(dbg, err, DWE_ARGUMENT);
    return 1;
  }
  U64 off = (U64)offset;
  DwarfCu* cu = isInfo ? dbg->curInfoCu : dbg->curTypesCu;
  // Offsets inside a unit header name no entry.
  if (!cu || !(cu->firstEntry <= off && off < cu->endOffset)) {
    // The result is ignored on purpose of the search: units read before a bad header are in the
    // list and can still hold the offset.
    _dwarf_info_load(dbg, 1, isInfo);
    cu = isInfo ? dbg->infoHead : dbg->typesHead;
    while (cu && !(cu->firstEntry <= off && off <= cu->endOffset)) cu = cu->next;
    if (!cu) return _offdie_fail(dbg, offset, err);
  }
  int rc = _dwarf_die_parse(dbg, _dwarf_unit_section(cu), cu, cu->offsetSize, off, cu->endOffset,
                            out, 0, err);
  if (rc == 0) return 0;
  // Both a closing 0 and an offset at the unit's end count as no entry; other failures have their
  // own report and return 1.
  if (rc == DWE_NO_ENTRY || rc == -1) return _offdie_fail(dbg, offset, err);
  return 1;
}

int dwarf_hasattr(DwarfDie* die, U16 attr, int* present, DwarfError* err) {
  if (!die || !present) {
    DWERR(die ? die->dbg : nullptr, err, DWE_ARGUMENT);
    return 1;
  }
  *present = _entry_of(die, attr) ? 1 : 0;
  return 0;
}

// An absent attribute is -1, which keeps it apart from the 1 of a failed read; both leave a
// report.
static int _absent(DwarfDie* die, U16 attr, DwarfError* err) {
  DWERR_ARGS(die->dbg, err, DWE_NO_ATTR, _dwarf_attr_text(attr), _die_name_text(die), 0);
  return -1;
}

int dwarf_attr_create(DwarfDie* die, U16 attr, DwarfAttribute** out, DwarfError* err) {
  if (!die || !out) {
    DWERR(die ? die->dbg : nullptr, err, DWE_ARGUMENT);
    return 1;
  }
  const DwarfAttrEntry* e = _entry_of(die, attr);
  if (!e) return _absent(die, attr, err);
  *out = _decode(die, e, err);
  // The caller owns the record and frees it with _dwarf_attr_free. On a failed decoding the output
  // has been set to null.
  return *out ? 0 : 1;
}

int dwarf_attrval_string(DwarfDie* die, U16 attr, const char** text, DwarfError* err) {
  if (!die || !text) {
    DWERR(die ? die->dbg : nullptr, err, DWE_ARGUMENT);
    return 1;
  }
  const DwarfAttrEntry* e = _entry_of(die, attr);
  if (!e) return _absent(die, attr, err);
  U32 f = e->form;
  // Text stored in the entry itself is found in value1, text reached through an offset or index in
  // value2.
  bool inl = f == DW_FORM_string;
  bool viaValue2 = f == DW_FORM_strp || f == DW_FORM_strx || f == DW_FORM_strp_sup ||
                   f == DW_FORM_line_strp || (f >= DW_FORM_strx1 && f <= DW_FORM_strx4);
  if (!inl && !viaValue2) {
    _dwarf_set_error_args_text(die->dbg, err, DWE_FORM, __func__, __LINE__, _dwarf_attr_text(attr),
                               _die_name_text(die), _dwarf_form_text(f));
    return 1;
  }
  DwarfAttribute atv;
  DwarfAttribute* at = &atv;
  if (!_decode_local(die, e, err, at)) return 1;
  const char* t = (const char*)(uintptr_t)(inl ? at->value1 : at->value2);
  // A text that cannot be resolved does not exist; never hand out null.
  if (!t) return -1;
  *text = t;
  return 0;
}

int dwarf_attrval_signed(DwarfDie* die, U16 attr, I64* value, DwarfError* err) {
  if (!die || !value) {
    DWERR(die ? die->dbg : nullptr, err, DWE_ARGUMENT);
    return 1;
  }
  const DwarfAttrEntry* e = _entry_of(die, attr);
  if (!e) return _absent(die, attr, err);
  U32 f = e->form;
  // Forms without a usable sign, such as addresses and references, return 1 with no report, which
  // lets a caller try one reading and then another.
  if (f != DW_FORM_data1 && f != DW_FORM_data2 && f != DW_FORM_data4 && f != DW_FORM_sec_offset &&
      f != DW_FORM_data8 && f != DW_FORM_sdata && f != DW_FORM_data16 && f != DW_FORM_implicit_const)
    return 1;
  DwarfAttribute atv;
  DwarfAttribute* at = &atv;
  if (!_decode_local(die, e, err, at)) return 1;
  U64 v = at->value1;
  // The fixed-size forms are extended by the sign of their own width: a DW_FORM_data1 of 0xff
  // becomes -1, a DW_FORM_data2 of 0xfffe becomes -2. DW_FORM_sdata was already extended when
  // decoded.
  switch (f) {
    case DW_FORM_data1: *value = (I8)v; break;
    case DW_FORM_data2: *value = (I16)v; break;
    case DW_FORM_data4: case DW_FORM_sec_offset: *value = (I32)v; break;
    default: *value = (I64)v; break;
  }
  return 0;
}

// Forms whose number is the one written in the entry. References are included and come back as
// written, so the unit-relative ones still need the unit's offset added. DW_FORM_sdata is left to
// the signed reader.
static bool _unsigned_value1(U32 f) {
  return f == DW_FORM_addr || (f >= DW_FORM_data2 && f <= DW_FORM_data8) || f == DW_FORM_data1 ||
         f == DW_FORM_udata || (f >= DW_FORM_ref1 && f <= DW_FORM_ref_udata) ||
         f == DW_FORM_sec_offset || f == DW_FORM_ref_sup4 || f == DW_FORM_data16 ||
         f == DW_FORM_implicit_const || f == DW_FORM_ref_sup8;
}

// Forms that hold an index; the useful number is the address or slot position found through it,
// not the index.
static bool _unsigned_value2(U32 f) {
  return f == DW_FORM_addrx || f == DW_FORM_loclistx || f == DW_FORM_rnglistx ||
         (f >= DW_FORM_addrx1 && f <= DW_FORM_addrx4);
}

int dwarf_attrval_unsigned(DwarfDie* die, U16 attr, U64* value, DwarfError* err) {
  if (!die || !value) {
    DWERR(die ? die->dbg : nullptr, err, DWE_ARGUMENT);
    return 1;
  }
  const DwarfAttrEntry* e = _entry_of(die, attr);
  if (!e) {
    if (attr != DW_AT_type) return _absent(die, attr, err);
    // The type of an inlined or out-of-line instance is its origin's.
    const DwarfAttrEntry* ao = _entry_of(die, DW_AT_abstract_origin);
    // The accepted forms are the unit-relative references, which fits the sum below and keeps the
    // origin in the same unit. The type found there is relative to that unit too, so it holds for
    // this entry unchanged.
    if (!ao || ao->form < DW_FORM_ref1 || ao->form > DW_FORM_ref_udata) return 1;
    DwarfAttribute atv;
    DwarfAttribute* at = &atv;
    if (!_decode_local(die, ao, err, at)) return 1;
    DwarfCu* cu = die->cu;
    DwarfDie* origin = nullptr;
    int rc = _dwarf_die_parse(die->dbg, _dwarf_unit_section(cu), cu, cu->offsetSize,
                              cu->offset + at->value1, cu->endOffset, &origin, 0, err);
    if (rc != 0) {
      DWERR(die->dbg, err, DWE_DIE_END);
      return -1;
    }
    int r = -1;
    const DwarfAttrEntry* te = _entry_of(origin, DW_AT_type);
    // The inner call is made just when the origin has a type of its own, so it cannot take this
    // detour again: a single step is followed and origins that refer to each other cannot loop.
    if (te && te->form >= DW_FORM_ref1 && te->form <= DW_FORM_ref_udata)
      r = dwarf_attrval_unsigned(origin, DW_AT_type, value, err);
    free(origin);
    return r;
  }
  bool v1 = _unsigned_value1(e->form), v2 = _unsigned_value2(e->form);
  if (!v1 && !v2) return 1;
  DwarfAttribute atv;
  DwarfAttribute* at = &atv;
  if (!_decode_local(die, e, err, at)) return 1;
  *value = v1 ? at->value1 : at->value2;
  return 0;
}

// Takes the address from an attribute decoded earlier, without reading the section again: value1
// for a written address, value2 for one found through an index.
int dwarf_formaddr(DwarfAttribute* at, U64* address, DwarfError* err) {
  if (!at || !address) {
    DWERR(at && at->die ? at->die->dbg : nullptr, err, DWE_ARGUMENT);
    return 1;
  }
  if (at->form == DW_FORM_addr) *address = at->value1;
  else if (at->form == DW_FORM_addrx || (at->form >= DW_FORM_addrx1 && at->form <= DW_FORM_addrx4))
    *address = at->value2;
  else {
    DWERR(at->die ? at->die->dbg : nullptr, err, DWE_ARGUMENT);
    return 1;
  }
  return 0;
}

int dwarf_formudata(DwarfAttribute* at, U64* value, DwarfError* err) {
  if (!at || !value) {
    DWERR(at && at->die ? at->die->dbg : nullptr, err, DWE_ARGUMENT);
    return 1;
  }
  U32 f = at->form;
  // Narrower than dwarf_attrval_unsigned: addresses, unit-relative references and implicit
  // constants are refused here.
  if ((f >= DW_FORM_data2 && f <= DW_FORM_data8) || f == DW_FORM_data1 || f == DW_FORM_udata ||
      f == DW_FORM_sec_offset || f == DW_FORM_ref_sup4 || f == DW_FORM_data16 || f == DW_FORM_ref_sup8)
    *value = at->value1;
  else if (_unsigned_value2(f))
    *value = at->value2;
  else {
    DWERR(at->die ? at->die->dbg : nullptr, err, DWE_ARGUMENT);
    return 1;
  }
  return 0;
}

/* ---- line tables and ranges of a unit ------------------------------- */

// The unit's line table, read when it is not yet; with rows set, its rows
// too (a table whose rows were given back keeps its header and files).
static int _unit_lines(DwarfDie* die, DwarfError* err, const char* what, bool rows = true) {
  DwarfCu* cu = die->cu;
  // The table is kept in the unit, so later calls for entries of the same unit reuse it, whichever
  // entry they pass.
  if (cu->lines) {
    if (!rows) return 0;
    int rc = _dwarf_lineno_rows(cu->lines);
    if (rc == 0) return 0;
    DWERR(die->dbg, err, rc);
    return 1;
  }
  U64 off = 0;
  const DwarfAttrEntry* e = _entry_of(die, DW_AT_stmt_list);
  if (!e) {
    DWERR_ARGS(die->dbg, err, DWE_NO_ATTR, "DW_AT_stmt_list", _die_name_text(die), 0);
    return -1;
  }
  DwarfAttribute atv;
  DwarfAttribute* at = &atv;
  if (!_decode_local(die, e, err, at)) return 1;
  off = at->value1;
  // The table is delivered through cu->lines, not through the result, so success can still leave
  // the unit without one; the next check tells that case apart.
  if (_dwarf_lineno_init(die, off, err) != 0) return 1;
  if (!cu->lines) {
    DWERR_ARGS(die->dbg, err, DWE_NO_ATTR, what, _die_name_text(die), 0);
    return -1;
  }
  return 0;
}

int dwarf_srclines(DwarfDie* die, DwarfLineRow*** lines, I64* count, DwarfError* err) {
  if (!die || !lines || !count) {
    DWERR(die ? die->dbg : nullptr, err, DWE_ARGUMENT);
    return 1;
  }
  if (!die->cu) {
    DWERR_ARGS(die->dbg, err, DWE_NO_ATTR, "compilation unit", _die_name_text(die), 0);
    return 1;
  }
  int rc = _unit_lines(die, err, "source lines");
  if (rc) return rc;
  DwarfLineTable* lt = die->cu->lines;
  // Tested before the array is made, so its allocation is not asked for zero bytes.
  if (lt->rowCount == 0) return -1;
  if (!lt->rows) {
    // The array of pointers is built on the first call and kept in the table. The caller gets the
    // table's own array and must not free it.
    lt->rows = (DwarfLineRow**)malloc(lt->rowCount * sizeof(DwarfLineRow*));
    if (!lt->rows) {
      DWERR(die->dbg, err, DWE_NOMEM);
      return 1;
    }
    U64 i = 0;
    for (; i < lt->rowCount; i++) lt->rows[i] = &lt->rowData[i];
  }
  *lines = lt->rows;
  *count = (I64)lt->rowCount;
  return 0;
}

int _dwarf_unit_line_source(DwarfDie* root, U64* offset, const char** compDir) {
  // Answers for units whose table is not read yet; one that has it gives -1, as do a missing
  // attribute and a failed read.
  if (!root || !root->cu || !offset || !compDir || root->cu->lines) return -1;
  const DwarfAttrEntry* e = _entry_of(root, DW_AT_stmt_list);
  if (!e) return -1;
  U64 reports = 0;
  // Reports are counted instead of raised while the two attributes are read. The counter is a
  // local variable, so it must be unhooked before this function returns, on failure as well.
  _dwarf_set_quiet_reports(&reports);
  DwarfError err;
  DwarfAttribute at;
  bool ok = _decode_local(root, e, &err, &at);
  const char* cd = nullptr;
  ok = ok && dwarf_attrval_string(root, DW_AT_comp_dir, &cd, &err) == 0 && cd;
  _dwarf_set_quiet_reports(nullptr);
  // A value that came with a report is not used either, so the regular reading can meet the same
  // trouble and raise it.
  if (!ok || reports) return -1;
  *offset = at.value1;
  *compDir = cd;
  return 0;
}

int dwarf_srclines_table(DwarfDie* die, DwarfLineTable** table, DwarfError* err) {
  if (!die || !table) {
    DWERR(die ? die->dbg : nullptr, err, DWE_ARGUMENT);
    return 1;
  }
  if (!die->cu) {
    DWERR_ARGS(die->dbg, err, DWE_NO_ATTR, "compilation unit", _die_name_text(die), 0);
    return 1;
  }
  // Same steps as dwarf_srclines, but the table itself is handed out and no array of pointers is
  // built. It stays owned by the unit.
  int rc = _unit_lines(die, err, "source lines");
  if (rc) return rc;
  if (die->cu->lines->rowCount == 0) return -1;
  *table = die->cu->lines;
  return 0;
}

int dwarf_srcfiles(DwarfDie* die, const char*** files, I64* count, DwarfError* err) {
  if (!die || !files || !count) {
    DWERR(die ? die->dbg : nullptr, err, DWE_ARGUMENT);
    return 1;
  }
  if (!_entry_of(die, DW_AT_stmt_list)) {
    DWERR_ARGS(die->dbg, err, DWE_NO_ATTR, "DW_AT_stmt_list", _die_name_text(die), 0);
    return -1;
  }
  if (!die->cu) {
    DWERR_ARGS(die->dbg, err, DWE_NO_ATTR, "compilation unit", _die_name_text(die), 0);
    return 1;
  }
  // File names need the header alone, so rows that were given back are not read again for them.
  int rc = _unit_lines(die, err, "source files", false);
  if (rc) return rc;
  DwarfLineTable* lt = die->cu->lines;
  if (lt->fileCount == 0) return -1;
  // Built once and owned by the table, like the array of rows. The strings belong to the file
  // entries; the full path is preferred, with the plain name as the substitute.
  if (!lt->fileNames) {
    lt->fileNames = (const char**)malloc(lt->fileCount * sizeof(const char*));
    if (!lt->fileNames) {
      DWERR(die->dbg, err, DWE_NOMEM);
      return 1;
    }
    U64 i = 0;
    for (DwarfFileEntry* f = lt->fileHead; f && i < lt->fileCount; f = f->next)
      lt->fileNames[i++] = f->fullPath ? f->fullPath : f->name;
  }
  *files = lt->fileNames;
  *count = (I64)lt->fileCount;
  return 0;
}
