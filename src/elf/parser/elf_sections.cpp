// elf_sections.cpp: the address-sorted tables of executable and allocated
// data sections, and the relocation entry and target symbol at an
// instruction address.

#include "elf/parser/elf_model.h"

#include <algorithm>
#include <atomic>
#include <vector>

struct SectionTable {
  std::vector<ELF_SECTION_SPAN> spans;  // sorted by address
};

static SectionTable _code;      // executable sections (flag 0x4)
static SectionTable _data;      // allocated sections without it (flag 0x2)
static std::atomic<U32> _relocMemo{0};  // relocation section found last (any thread)

// The next section start is the same for every address from one section
// start of either table up to the next distinct one: one step per distinct
// start, in address order, built with the tables.
struct StartStep {
  U64 start;  // the greatest section start at or below the addresses
  U64 next;   // the next start, ~0 when none
};
static std::vector<StartStep> _steps;
static std::atomic<U32> _stepHint{0};  // step found last (addresses come in order)

static void _buildSteps() {
  std::vector<U64> starts;
  for (const SectionTable* t : {&_code, &_data})
    for (const ELF_SECTION_SPAN& s : t->spans) starts.push_back(s.address);
  std::sort(starts.begin(), starts.end());
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  _steps.reserve(starts.size());
  for (U64 a : starts) {
    // A table counts only from its own first start on.
    U64 next = ~0ULL;
    for (const SectionTable* t : {&_code, &_data}) {
      if (t->spans.empty() || t->spans.front().address > a) continue;
      auto it = std::upper_bound(t->spans.begin(), t->spans.end(), a,
                                 [](U64 x, const ELF_SECTION_SPAN& s) { return x < s.address; });
      if (it != t->spans.end() && it->address < next) next = it->address;
    }
    _steps.push_back({a, next});
  }
}

I32 ELFAPI_BuildSectionLookup() {
  ELFAPI_DropSectionLookup();
  ELF_FILE* f = ELFAPI_GetCurrentFile();
  if (!ELFAPI_IsListed(f)) return 0;
  U32 n = ELFAPI_GetSectionCount(f);
  try {
    for (U32 i = 0; i < n && i < f->sectionCount; i++) {
      U64 flags = f->sections[i].flags;
      ELF_SECTION_SPAN s{ELFAPI_GetSectionAddr(f, i), ELFAPI_GetSectionSize(f, i), i};
      if (flags & ELF_SHF_EXECINSTR) _code.spans.push_back(s);
      else if (flags & ELF_SHF_ALLOC) _data.spans.push_back(s);
    }
  } catch (...) {
    ELFAPI_DropSectionLookup();
    return -1;
  }
  auto by = [](const ELF_SECTION_SPAN& a, const ELF_SECTION_SPAN& b) { return a.address < b.address; };
  std::stable_sort(_code.spans.begin(), _code.spans.end(), by);
  std::stable_sort(_data.spans.begin(), _data.spans.end(), by);
  try {
    _buildSteps();
  } catch (...) {
    ELFAPI_DropSectionLookup();
    return -1;
  }
  return 0;
}

void ELFAPI_DropSectionLookup() {
  _code = SectionTable();
  _data = SectionTable();
  _steps = std::vector<StartStep>();
  _stepHint.store(0, std::memory_order_relaxed);
}

U32 ELFAPI_GetCodeRangeCount() { return (U32)_code.spans.size(); }
const ELF_SECTION_SPAN* ELFAPI_GetCodeRanges() { return _code.spans.empty() ? nullptr : _code.spans.data(); }
U32 ELFAPI_GetDataRangeCount() { return (U32)_data.spans.size(); }
const ELF_SECTION_SPAN* ELFAPI_GetDataRanges() { return _data.spans.empty() ? nullptr : _data.spans.data(); }

U64 ELFAPI_CodeEnd() {
  U64 end = 0;
  for (const ELF_SECTION_SPAN& s : _code.spans) {
    U64 e = s.address + s.size < s.address ? ~0ULL : s.address + s.size;
    if (s.address != ~0ULL && e > end) end = e;
  }
  return end;
}

// The entry with the greatest start at or below addr; of several entries
// at that start, one that holds addr. -1 below every start. A binary search
// with no state kept between calls: every address, the top of memory
// included, is an ordinary key.
static I64 _position(const SectionTable& t, U64 addr) {
  auto it = std::upper_bound(t.spans.begin(), t.spans.end(), addr,
                             [](U64 a, const ELF_SECTION_SPAN& s) { return a < s.address; });
  if (it == t.spans.begin()) return -1;
  const I64 pos = (I64)(it - t.spans.begin()) - 1;
  const U64 start = t.spans[pos].address;
  for (I64 i = pos; i >= 0 && t.spans[i].address == start; i--)
    if (addr - start < t.spans[i].size) return i;
  return pos;
}

// The offset is taken from the nearest section start at or below the address
// over both tables (the section the address lies in); nothing is written for
// an address below every start.
U64 ELFAPI_GetNextSectionStart(U64 addr, U64* offset) {
  const size_t n = _steps.size();
  if (!n || addr < _steps[0].start) return ~0ULL;
  size_t k = _stepHint.load(std::memory_order_relaxed);
  if (!(k < n && _steps[k].start <= addr && (k + 1 == n || addr < _steps[k + 1].start))) {
    auto it = std::upper_bound(_steps.begin(), _steps.end(), addr,
                               [](U64 a, const StartStep& s) { return a < s.start; });
    k = (size_t)(it - _steps.begin()) - 1;
    _stepHint.store((U32)k, std::memory_order_relaxed);
  }
  if (offset) *offset = addr - _steps[k].start;
  return _steps[k].next;
}

I32 ELFAPI_FindSectionOfAddr(U64 addr) {
  for (const SectionTable* t : {&_code, &_data}) {
    const I64 pos = _position(*t, addr);
    if (pos < 0) continue;
    const ELF_SECTION_SPAN& s = t->spans[(size_t)pos];
    if (addr - s.address < s.size) return (I32)s.section;
  }
  return -1;
}

I32 ELFAPI_FindRelocAtAddr(U64 addr, U32* section, U32* entry) {
  I64 pos = _position(_code, addr);
  if (pos < 0) return -1;
  const ELF_SECTION_SPAN& span = _code.spans[pos];
  if (!(addr >= span.address && addr - span.address < span.size)) return -1;
  ELF_FILE* f = ELFAPI_GetCurrentFile();
  if (!f || !ELFAPI_IsFileValid(f)) return -1;
  U32 n = ELFAPI_GetSectionCount(f);
  if (n > f->sectionCount) n = f->sectionCount;
  // The section remembered from an earlier call (perhaps of another file)
  // must still be a relocation section of this one.
  auto isRelocFor = [f](U32 i, U32 target) {
    return f->sections[i].info == target && (f->sections[i].type == ELF_SHT_RELA || f->sections[i].type == ELF_SHT_REL);
  };
  U32 rel = _relocMemo.load(std::memory_order_relaxed);
  if (!(rel < n && isRelocFor(rel, span.section))) {
    rel = ~0U;
    for (U32 i = 0; i < n; i++)
      if (isRelocFor(i, span.section)) {
        rel = i;
        break;
      }
    if (rel == ~0U) return -1;
    _relocMemo.store(rel, std::memory_order_relaxed);
  }
  const ELF_SECTION& rs = f->sections[rel];
  const U8* bytes = ELFAPI_GetSectionData(f, rel);
  U64 avail = ELFAPI_GetSectionFileSize(f, rel);
  if (!rs.size || !rs.entsize || !bytes || avail < rs.size) return -1;
  U64 count = rs.size / rs.entsize;
  // Bisection on the entries' offsets, remembering the nearest lower one.
  U64 lo = 0, hi = count;
  I64 found = -1, lower = -1;
  while (lo < hi) {
    U64 mid = lo + (hi - lo) / 2;
    ELF_RELOCATION r;
    if (ELFAPI_GetRelocation(f, rel, mid, &r) != 0) return -1;
    if (r.offset == addr) { found = (I64)mid; break; }
    if (r.offset < addr) { lower = (I64)mid; lo = mid + 1; }
    else hi = mid;
  }
  I64 e = found >= 0 ? found : lower;
  if (e < 0 || (U64)e >= count) return -1;
  if (section) *section = rel;
  if (entry) *entry = (U32)e;
  return 0;
}

I32 ELFAPI_GetRelocTargetName(U64 addr, U64 target, const char** name, U64* symAddr) {
  U32 sec = 0, ent = 0;
  if (ELFAPI_FindRelocAtAddr(addr, &sec, &ent) != 0) return -1;
  ELF_FILE* f = ELFAPI_GetCurrentFile();
  ELF_RELOCATION r;
  if (ELFAPI_GetRelocation(f, sec, ent, &r) != 0 || r.offset != addr) return -1;
  ELF_SYM_HANDLE h = ELFAPI_MakeElfSymHandle(f, r.symbol);
  if (!h) return -1;
  U64 a = f->symbols[r.symbol].value;
  if (ELFAPI_GetRelocRangeCount()) a = ELFAPI_RelocateAddr(a, 1, 0);
  U64 t = target;
  if (ELFAPI_IsFuncType(f->symbols[r.symbol].info & 0xF)) {
    a = ELFAPI_AlignDown(a);
    t = ELFAPI_AlignDown(t);
  }
  if (a != t) return -1;
  const char* n = ELFAPI_GetSymDemangledName(h);
  if (!n || !*n) return -1;
  if (name) *name = n;
  if (symAddr) *symAddr = a;
  return (I32)r.symbol;
}
