// elf_walk.h: opens a program file and reads everything the reader offers:
// symbols, every entry with every attribute value, line tables, range and
// location lists, call frame rules and macros. Shared by the mutation test,
// the fuzz target and the benchmark.
#pragma once

#include "elf/dwarf/dwarf.h"
#include "elf/parser/elf_api.h"

namespace elfwalk {

// Totals for one walk of an open file. WalkFile starts them at zero, passes them by pointer
// through the unit, frame and macro walkers, and returns them by value. The unit walker hands them
// on to the attribute walker for each entry. Results are folded into checksum by addition that may
// wrap, so it has no meaning as a quantity.
struct Stats {
  U64 dies = 0;
  U64 attrs = 0;
  U64 lines = 0;
  U64 lists = 0;
  U64 frameRows = 0;
  U64 macros = 0;
  U64 checksum = 0;   // keeps the work from being optimised away
};

// Goes by the attribute alone. The form is left to _walk_attrs, which tries a location list first
// and a single expression second.
inline bool _is_loc_attr(U16 a) {
  return a == 0x02 || a == 0x40 || a == 0x38 || a == 0x19 || a == 0x2a || a == 0x48 || a == 0x4a || a == 0x4d;
}

inline bool _is_string_form(U32 f) { return f == 0x08 || f == 0x0e || f == 0x1f || f == 0x1a || (f >= 0x25 && f <= 0x28); }

// thorough: every reader on every attribute, and the tree moves from every
// entry (robustness runs); otherwise each value is decoded once, the way a
// debugger loads a file (benchmark).
inline void _walk_attrs(DwarfDie* die, Stats* st, bool thorough) {
  for (U32 i = 0; i < die->attrCount; i++) {
    const DwarfAttrEntry& e = die->attrs[i];
    DwarfAttribute* at = nullptr;
    st->attrs++;
    // The attribute is already counted here, so attrs includes those that cannot be decoded.
    if (dwarf_attr_create(die, e.attr, &at, nullptr) != 0) continue;
    st->checksum += at->value1;
    const char* t = nullptr;
    U64 u = 0;
    I64 s = 0;
    // A benchmark run asks for text only where the form holds a string; a thorough run asks for
    // every form and ignores the refusals. An empty string adds 0.
    if ((thorough || _is_string_form(e.form)) && dwarf_attrval_string(die, e.attr, &t, nullptr) == 0 && t)
      st->checksum += (U8)t[0];
    if (thorough) {
      if (dwarf_attrval_unsigned(die, e.attr, &u, nullptr) == 0) st->checksum += u;
      if (dwarf_attrval_signed(die, e.attr, &s, nullptr) == 0) st->checksum += (U64)s;
    }
    // For form 0x23 the list's position comes from value2, for the other two forms from value1.
    if (e.attr == 0x55 && (e.form == 0x17 || e.form == 0x23 || e.form == 0x06)) {
      DwarfRangeEntry* r = nullptr;
      U64 n = 0;
      if (_dwarf_get_ranges(die->dbg, die->cu, e.form == 0x23 ? at->value2 : at->value1, e.form, &r, &n,
                            nullptr) == 0) {
        st->lists++;
        for (U64 k = 0; k < n; k++) st->checksum += r[k].first ^ r[k].second;
      }
    } else if (_is_loc_attr(e.attr)) {
      DwarfLocdesc** d = nullptr;
      I64 n = 0;
      if (dwarf_loclist_n(at, &d, &n, nullptr) == 0) {
        st->lists++;
        for (I64 k = 0; k < n; k++)
          if (d[k]) st->checksum += d[k]->lowPc + d[k]->opCount;
      } else if (e.form == 0x18) {
        // Reached only when the list read failed. The expression built here belongs to this block,
        // which frees it.
        DwarfLocdesc* one = nullptr;
        if (_dwarf_loc_fill_locexpr(die->dbg, die->cu, &one, at->blockData, at->blockLength,
                                    die->cu->addressSize) == 0) {
          st->checksum += one->opCount;
          _dwarf_locdesc_free(one);
        }
      }
    }
    // Every path past a successful create must arrive here, so a continue added above would leak
    // the attribute.
    _dwarf_attr_free(at);
  }
}

inline void _walk_units(DwarfDebug* dbg, int isInfo, Stats* st, bool thorough) {
  _dwarf_info_load(dbg, 1, isInfo);
  for (DwarfCu* cu = isInfo ? dbg->infoHead : dbg->typesHead; cu; cu = cu->next) {
    if (isInfo) dbg->curInfoCu = cu; else dbg->curTypesCu = cu;
    DwarfSection* sec = _dwarf_unit_section(cu);
    U64 off = cu->firstEntry;
    bool root = true;
    while (off < cu->endOffset) {
      DwarfDie* die = nullptr;
      int rc = _dwarf_die_parse(dbg, sec, cu, cu->offsetSize, off, cu->endOffset, &die, 0, nullptr);
      // A null entry takes one byte: one at offset 0x40 moves the walk to 0x41.
      if (rc == -1) { off++; continue; }
      // Any other failure gives up the rest of this unit, since no next offset is known; the
      // following units are still walked.
      if (rc != 0) break;
      st->dies++;
      _walk_attrs(die, st, thorough);
      // Line rows and file names belong to the whole unit, so they are read once, at its first
      // readable entry.
      if (root && isInfo) {
        DwarfLineRow** rows = nullptr;
        const char** files = nullptr;
        I64 n = 0;
        if (dwarf_srclines(die, &rows, &n, nullptr) == 0)
          for (I64 k = 0; k < n; k++) { st->lines++; st->checksum += rows[k]->address + rows[k]->line; }
        if (dwarf_srcfiles(die, &files, &n, nullptr) == 0)
          for (I64 k = 0; k < n; k++) st->checksum += files[k] ? (U8)files[k][0] : 0;
      }
      // Only exercises the child and sibling moves: what they find is released at once, and the
      // walk goes on by offset.
      if (thorough) {
        DwarfDie* other = nullptr;
        if (dwarf_child_b(die, &other, isInfo, nullptr) == 0) dwarf_release(dbg, other, DW_DLA_DIE);
        other = nullptr;
        if (dwarf_siblingof_b(dbg, die, &other, isInfo, nullptr) == 0) dwarf_release(dbg, other, DW_DLA_DIE);
      }
      root = false;
      // Must be read before the release below, which gives up the entry.
      off = die->endOffset;
      dwarf_release(dbg, die, DW_DLA_DIE);
    }
  }
}

inline void _walk_frames(DwarfDebug* dbg, Stats* st) {
  DwarfCie** cies = nullptr;
  DwarfFde** fdes = nullptr;
  I64 nc = 0, nf = 0;
  if (dwarf_get_fde_list(dbg, &cies, &nc, &fdes, &nf, nullptr) != 0) return;
  for (I64 i = 0; i < nf; i++) {
    DwarfFde* f = fdes[i];
    // Probes the first, middle and last address: start 0x100 with range 0x20 gives 0x100, 0x110
    // and 0x11f.
    for (U64 pc : {f->initialLocation, f->initialLocation + f->addressRange / 2,
                   f->initialLocation + f->addressRange - 1}) {
      DwarfRegTable* t = nullptr;
      U64 row = 0;
      if (_dwarf_frame_get_internal_table(f, pc, &t, &row, nullptr) == 0) {
        st->frameRows++;
        st->checksum += t->cfa.reg + (U64)t->cfa.offsetOrBlockLen + row;
      }
      DwarfFde* hit = nullptr;
      U64 lo = 0, hi = 0;
      if (dwarf_get_fde_at_pc(fdes, nf, pc, &hit, &lo, &hi, nullptr) == 0) st->checksum += lo;
    }
  }
}

inline void _walk_macros(DwarfDebug* dbg, Stats* st) {
  I64 n = 0;
  DwarfMacroUnit** units = _dwarf_macinfo_units(dbg, &n);
  for (I64 u = 0; u < n; u++)
    for (I64 i = 0; i < units[u]->count; i++) {
      st->macros++;
      st->checksum += units[u]->entries[i].line + (units[u]->entries[i].text ? 1 : 0);
    }
}

// Everything the reader offers about an open file.
inline Stats WalkFile(ELF_FILE* f, bool thorough = true) {
  Stats st;
  for (U32 i = 0; i < ELFAPI_GetSymTabEntryCount(f); i++) {
    const char* n = ELFAPI_GetElfSymName(f, i);
    st.checksum += n ? (U8)n[0] : 0;
    if (thorough) st.checksum += (U64)ELFAPI_FindElfSymAtAddr(f, ELFAPI_GetElfSymValue(f, i), 0, 2);
    st.checksum += (U64)ELFAPI_GetElfSymShndx(f, i);
  }
  for (U32 i = 0; i < ELFAPI_GetSectionCount(f); i++) {
    const char* n = ELFAPI_GetSectionName(f, i);
    st.checksum += n ? (U8)n[0] : 0;
    ELF_RELOCATION r;
    for (U64 k = 0; k < 4; k++)
      if (ELFAPI_GetRelocation(f, i, k, &r) == 0) st.checksum += r.offset;
  }
  DwarfDebug* dbg = f->dwarf;
  // Without a debug context the totals cover symbols, sections and relocations only.
  if (!dbg) return st;
  _walk_units(dbg, 0, &st, thorough);
  _walk_units(dbg, 1, &st, thorough);
  _walk_frames(dbg, &st);
  _walk_macros(dbg, &st);
  return st;
}

}  // namespace elfwalk
