// elf_reloc.cpp: symbol relocation ranges (program addresses moved on the
// target), range specifications, relocated symbol ranges and the table of
// loaded segments through which program bytes are found.

#include "elf/parser/elf_model.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

static std::vector<ELF_RELOC_RANGE> _ranges;      // process-wide relocation table
static std::vector<ELF_LOADED_SEGMENT> _segments; // of the file the table was built for
static ELF_FILE* _lookupOwner;                    // file whose lookup state is built

U32 ELFAPI_GetRelocRangeCount() { return (U32)_ranges.size(); }

const ELF_RELOC_RANGE* ELFAPI_GetRelocRange(U32 i) { return i < _ranges.size() ? &_ranges[i] : nullptr; }

I32 ELFAPI_AddRelocRange(const char* spec, U64 start, U64 end, I64 offset) {
  ELF_RELOC_RANGE r;
  memset(&r, 0, sizeof r);
  r.start = start;
  r.end = end;
  r.offset = offset;
  if (spec) strncpy(r.spec, spec, sizeof r.spec - 1);
  try {
    _ranges.push_back(r);
  } catch (...) {
    return -1;
  }
  return 0;
}

void ELFAPI_ClearRelocRanges() { std::vector<ELF_RELOC_RANGE>().swap(_ranges); }

void ELFAPI_ResolveRelocRanges() {
  for (ELF_RELOC_RANGE& r : _ranges) {
    if (!r.spec[0]) continue;
    U64 s = 0, e = 0;
    if (ELFAPI_ParseAddrRangeSpec(r.spec, &s, &e) == 0) {
      r.start = s;
      r.end = e;
    }
  }
}

// addr + offset when it neither wraps below 0 nor past the top.
static bool _add(U64 addr, I64 offset, U64* out) {
  if (offset >= 0 ? addr > ~(U64)offset : addr < (U64)(-(offset + 1)) + 1) return false;
  *out = addr + (U64)offset;
  return true;
}

U64 ELFAPI_RelocateAddr(U64 addr, U8 len, U8 before) {
  if (addr == ~0ULL) return addr;
  for (const ELF_RELOC_RANGE& r : _ranges) {
    U64 hiEnd = addr + len < addr ? ~0ULL : addr + len;
    U64 lo = addr < before ? 0 : addr - before;
    U64 moved;
    if (r.start < hiEnd && lo < r.end && _add(addr, r.offset, &moved)) return moved;
  }
  return addr;
}

U64 ELFAPI_UnrelocateAddr(U64 addr, U8, U8 before) {
  if (addr == ~0ULL) return addr;
  for (const ELF_RELOC_RANGE& r : _ranges) {
    U64 back;
    if (r.offset >= 0) {
      if (addr < (U64)r.offset) continue;
      back = addr - (U64)r.offset;
    } else {
      U64 mag = (U64)(-(r.offset + 1)) + 1;
      if (addr > ~0ULL - mag) continue;
      back = addr + mag;
    }
    if (r.start <= back && back - before < r.end) return back;
  }
  return addr;
}

static bool _parse_number(const char* t, U64* v) {
  while (*t == ' ' || *t == '\t') t++;
  if (!*t) return false;
  char* end = nullptr;
  errno = 0;
  U64 n = strtoull(t, &end, 0);
  if (errno || end == t) return false;
  while (*end == ' ' || *end == '\t') end++;
  if (*end) return false;
  *v = n;
  return true;
}

I32 ELFAPI_ParseAddrRangeSpec(const char* spec, U64* start, U64* end) {
  if (!spec || !start || !end) return -1;
  if (strcmp(spec, "*") == 0) {
    *start = 0;
    *end = ~1ULL;
    return 0;
  }
  const char* dash = strchr(spec, '-');
  if (dash) {
    // Parse a copy: the caller's text stays as it was.
    std::string first(spec, (size_t)(dash - spec));
    U64 s = 0, e = 0;
    if (!_parse_number(first.c_str(), &s)) s = 0;
    if (!_parse_number(dash + 1, &e)) e = 0;
    if (!s && !e) return -1;
    *start = s;
    *end = e;
    return 0;
  }
  ELF_FILE* f = ELFAPI_GetCurrentFile();
  if (ELFAPI_IsListed(f)) {
    U32 n = ELFAPI_GetSectionCount(f);
    for (U32 i = 0; i < n; i++) {
      const char* name = ELFAPI_GetSectionName(f, i);
      if (name && strcmp(name, spec) == 0) {
        *start = ELFAPI_GetSectionAddr(f, i);
        *end = *start + ELFAPI_GetSectionSize(f, i);
        return 0;
      }
    }
  }
  I32 sym = ELFAPI_FindElfSymByName(spec);
  if (sym < 0) return -1;
  ELF_ADDR_RANGE r{~0ULL, ~0ULL};
  if (ELFAPI_GetSymAddrRanges(ELFAPI_MakeElfSymHandle(f, (U32)sym), 1, &r) < 1 || r.start == ~0ULL)
    return -1;
  *start = r.start;
  *end = r.end;
  return 0;
}

// Moved value of an address inside a range, or false.
static bool _move_inside(U64 a, U64* out) {
  for (const ELF_RELOC_RANGE& r : _ranges)
    if (r.start <= a && a < r.end && _add(a, r.offset, out)) return true;
  return false;
}

I32 ELFAPI_GetRelocatedSymAddrRanges(ELF_SYM_HANDLE h, U32 n, ELF_ADDR_RANGE* out) {
  if (out) memset(out, 0, (size_t)n * sizeof *out);
  if (!n) return 0;
  I32 got = ELFAPI_GetSymAddrRanges(h, n, out);
  if (got <= 0 || _ranges.empty() || !out) return got;
  U32 k = (U32)got < n ? (U32)got : n;
  for (U32 i = 0; i < k; i++) {
    U64 s, e;
    // The end is exclusive: look its last byte up so that a function that
    // ends exactly where a range ends moves with it.
    if (out[i].end <= out[i].start) continue;
    if (_move_inside(out[i].start, &s) && _move_inside(out[i].end - 1, &e)) {
      out[i].start = s;
      out[i].end = e + 1;
    }
  }
  return got;
}

/* ---- loaded segments ------------------------------------------------ */

U64 ELFAPI_GetSegmentFirstSectionOffset(U32 i) {
  ELF_FILE* f = ELFAPI_GetCurrentFile();
  const ELF_SEGMENT* p = ELFAPI_IsListed(f) ? ELFAPI_GetProgramHeader(f, i) : nullptr;
  if (!p || p->vaddr == ~0ULL || !p->filesz) return 0;
  U64 best = ~0ULL;
  U32 n = ELFAPI_GetSectionCount(f);
  for (U32 k = 0; k < n && k < f->sectionCount; k++) {
    const ELF_SECTION& s = f->sections[k];
    U64 size = ELFAPI_GetSectionSize(f, k);
    if (!(s.flags & ELF_SHF_ALLOC) || s.addr == ~0ULL || !size) continue;
    if (s.addr < p->vaddr || s.addr + size > p->vaddr + p->filesz) continue;
    if (s.addr < best) best = s.addr;
  }
  return best == ~0ULL ? 0 : best - p->vaddr;
}

void ELFAPI_BuildSegmentTable() {
  ELF_FILE* f = ELFAPI_GetCurrentFile();
  U32 n = ELFAPI_IsListed(f) ? ELFAPI_GetHeaderPhnum(f) : 0;
  if (!n) {
    _segments.clear();
    return;
  }
  std::vector<ELF_LOADED_SEGMENT> t(n);
  for (U32 i = 0; i < n; i++) {
    const ELF_SEGMENT* p = ELFAPI_GetProgramHeader(f, i);
    ELF_LOADED_SEGMENT& e = t[i];
    memset(&e, 0, sizeof e);
    if (!p || p->vaddr == ~0ULL || p->paddr == ~0ULL) continue;
    e.vaddr = p->vaddr;
    e.paddr = p->paddr;
    e.fileSize = p->filesz;
    e.memSize = p->memsz;
    e.flags = p->flags;
    e.type = p->type;
    e.data = ELFAPI_GetSegmentFileData(f, i);
    if (e.type == ELF_PT_LOAD) {
      U64 skip = ELFAPI_GetSegmentFirstSectionOffset(i);
      if (skip && skip <= e.fileSize) {
        e.vaddr += skip;
        e.paddr += skip;
        if (e.data) e.data += skip;
        e.fileSize -= skip;
        e.memSize = e.memSize > skip ? e.memSize - skip : 0;
      }
    }
  }
  _segments.swap(t);
}

U32 ELFAPI_GetLoadedSegmentCount() { return (U32)_segments.size(); }

const ELF_LOADED_SEGMENT* ELFAPI_GetLoadedSegment(U32 i) {
  return i < _segments.size() ? &_segments[i] : nullptr;
}

const U8* ELFAPI_GetSegmentData(U64 start, U64 end) {
  if (_segments.empty() || start >= end) return nullptr;
  U64 ms = ELFAPI_UnrelocateAddr(start, 0, 1);
  U64 me = end - (start - ms);
  for (const ELF_LOADED_SEGMENT& e : _segments) {
    if (!e.data) continue;
    if (e.vaddr <= ms && e.vaddr + e.fileSize >= me) return e.data + (ms - e.vaddr);
  }
  return nullptr;
}

/* ---- open and release hooks ----------------------------------------- */

void ELFAPI_OnFileLoaded(ELF_FILE* file) {
  if (!ELFAPI_IsListed(file)) return;
  ELF_FILE* saved = ELFAPI_GetCurrentFile();
  ELFAPI_SetCurrentFile(file);
  ELFAPI_ResolveRelocRanges();
  ELFAPI_BuildSegmentTable();
  ELFAPI_BuildSectionLookup();
  _lookupOwner = file;
  ELFAPI_SetCurrentFile(saved ? saved : file);
}

void _elf_drop_lookup_state(ELF_FILE* file);
void _elf_drop_lookup_state(ELF_FILE* file) {
  // A data file opened for a moment must not take the program's tables.
  if (file != _lookupOwner) return;
  _segments.clear();
  ELFAPI_DropSectionLookup();
  ELFAPI_ClearRelocRanges();
  _lookupOwner = nullptr;
}
