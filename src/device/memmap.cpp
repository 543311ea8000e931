// memmap.cpp: the memory map model: the three region lists, memory-map files,
// the program's sections and symbols, nesting levels and display addresses.
#include "device/memmap.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "elf/parser/elf_api.h"
#include "elf/parser/elf_query.h"
#include "foundation/files/mxml.h"

namespace {

// The list owns its regions through pointers, so sorting or growing it moves only the pointers. A
// region's address stays the same until the region is cleared or merged away.
typedef std::vector<std::unique_ptr<MEMMAP_REGION>> RegionList;

// The one state shared by all functions here. The lists may be unsorted and the levels, display
// addresses and extent out of date after a plain add or clear; MEMMAP_Update brings the derived
// values up to date, and it expects sorted lists.
struct MemMapModel {
  RegionList lists[3];                         // one per REGION_TYPES 0 to 2
  std::vector<std::unique_ptr<std::string>> segmentNames;  // by item index; null: no name
  // Borrowed, not owned: MEMMAP_Exit only drops the pointer, so the file must stay open as long as
  // section or symbol names are asked for.
  ELF_FILE* program = nullptr;                 // the file of the sections and symbols
  MEMMAP_ERROR_CALLBACK onError = nullptr;     // null: messages are dropped
  MEMMAP_EXTENT extent{~0ull, 0, 0, 0, 0, {0, 0, 0}};
};

MemMapModel _model;
// Overwritten by each MEMMAP_GetSymbolName call that demangles a name, so a caller that keeps a
// name must copy it.
char _symName[2048];   // the last demangled symbol name
char _segName[128];    // the name of the last parsed segment element

enum { _LIST_ROOM = 4, _TEXT_MAX = 127 };
// A warning for standard output and the log file.
const U32 _ERROR_FLAGS = 0x1A;

void _Report(const char* text) {
  if (_model.onError) _model.onError(text, _ERROR_FLAGS);
}

// Gives null for REGION_TYPE_ALL as well as for unknown kinds; callers that accept the combined
// view handle it before they come here.
RegionList* _List(U32 kind) { return kind < 3 ? &_model.lists[kind] : nullptr; }

// The combined view: symbols, then sections, then segments.
MEMMAP_REGION* _At(U32 kind, I64 index) {
  if (index < 0) return nullptr;
  if (kind == REGION_TYPE_ALL) {
    for (U32 k : {REGION_TYPE_SYMBOL, REGION_TYPE_SECTION, REGION_TYPE_SEGMENT}) {
      I64 n = (I64)_model.lists[k].size();
      if (index < n) return _model.lists[k][(size_t)index].get();
      // What remains is the position in the next list: with 5 symbols and 3 sections, index 6
      // becomes 1, the second section.
      index -= n;
    }
    return nullptr;
  }
  RegionList* l = _List(kind);
  if (!l || index >= (I64)l->size()) return nullptr;
  return (*l)[(size_t)index].get();
}

// The end is exclusive and wraps at 64 bits: a region that reaches the very top of the address
// space has the end 0.
U64 _End(const MEMMAP_REGION* r) { return r->Start + r->Size; }

// Compares instead of subtracting, since a 64-bit difference would not fit the int result.
int _Cmp(U64 a, U64 b) { return a < b ? -1 : (a > b ? 1 : 0); }

void _Sort(RegionList* l) {
  std::sort(l->begin(), l->end(), [](const std::unique_ptr<MEMMAP_REGION>& a, const std::unique_ptr<MEMMAP_REGION>& b) {
    return MEMMAP_CompareStart(a.get(), b.get()) < 0;
  });
}

// "start" and "size": decimal, or hexadecimal after "0x"; reading stops at
// the first other character and the value wraps at 32 bits.
U64 _ParseNumber(const char* text) {
  // Reads at most 127 characters of the text. For example "0x1F" gives 1 * 16 + 15 = 31, and a
  // text without leading digits gives 0, which as a size makes MEMMAP_AddRegion refuse the region.
  std::string v(text, strnlen(text, _TEXT_MAX));
  const char* p = v.c_str();
  U32 value = 0;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    for (p += 2; isxdigit((unsigned char)*p); p++) {
      int c = (unsigned char)*p;
      U32 digit = (U32)(isdigit(c) ? c - '0' : (tolower(c) - 'a' + 10));
      value = value * 16 + digit;
    }
  } else {
    for (; isdigit((unsigned char)*p); p++) value = value * 10 + (U32)(*p - '0');
  }
  return value;
}

// Case does not matter, but the whole word must match; any other text gives MEMMAP_ACCESS_NONE
// rather than an error.
I32 _ParseAccess(const char* text) {
  std::string v(text, strnlen(text, _TEXT_MAX));
  if (strcasecmp(v.c_str(), "ReadOnly") == 0) return MEMMAP_ACCESS_RO;
  if (strcasecmp(v.c_str(), "Read/Write") == 0) return MEMMAP_ACCESS_RW;
  if (strcasecmp(v.c_str(), "WriteOnly") == 0) return MEMMAP_ACCESS_WO;
  return MEMMAP_ACCESS_NONE;
}

// The first attribute with the name wins, whatever its case. One without a value gives an empty
// text, so null means only that the attribute is absent.
const char* _FindAttribute(const MXML_ELEMENT* element, const char* name) {
  for (const MXML_ATTRIBUTE* a = element->attributes; a; a = a->next)
    if (a->name && strcasecmp(a->name, name) == 0) return a->value ? a->value : "";
  return nullptr;
}

// Levels and heights of one list, in one sweep over start and end order.
U8 _UpdateLevels(RegionList* l) {
  std::vector<MEMMAP_REGION*> byStart, byEnd, open;
  for (auto& r : *l) {
    r->Level = 0;
    r->Height = 0;
    byStart.push_back(r.get());
  }
  byEnd = byStart;
  std::sort(byStart.begin(), byStart.end(), [](MEMMAP_REGION* a, MEMMAP_REGION* b) { return MEMMAP_CompareStart(a, b) < 0; });
  std::sort(byEnd.begin(), byEnd.end(), [](MEMMAP_REGION* a, MEMMAP_REGION* b) { return MEMMAP_CompareEnd(a, b) < 0; });
  U8 maxLevel = 0;
  size_t i = 0, j = 0;
  while (i < byStart.size()) {
    MEMMAP_REGION* r = byStart[i];
    // A region whose end wrapped past zero ends first in end order before it
    // ever opened; then the walk runs out of ends and every rest opens.
    if (j >= byEnd.size() || r->Start < _End(byEnd[j])) {
      size_t before = open.size();
      // The open regions stand in the order they opened, so the newest gets height 1 and the
      // oldest a height equal to their number. With three open they get at least 3, 2 and 1. A
      // height only grows, and stops at 255 to fit its byte.
      for (size_t m = 0; m < before; m++) {
        size_t h = std::min<size_t>(before - m, 255);
        if (open[m]->Height < h) open[m]->Height = (U8)h;
      }
      r->Level = (U8)std::min<size_t>(before, 255);
      maxLevel = std::max(maxLevel, r->Level);
      open.push_back(r);
      i++;
    } else {
      auto it = std::find(open.begin(), open.end(), byEnd[j]);
      if (it != open.end()) open.erase(it);
      j++;
    }
  }
  return maxLevel;
}

// Display addresses: the gaps before top-level regions are squeezed out.
void _UpdateDisplayAddrs() {
  std::vector<MEMMAP_REGION*> all;
  for (auto& l : _model.lists)
    for (auto& r : l) {
      r->DisplayAddr = r->Start;
      r->AfterGap = 0;
      all.push_back(r.get());
    }
  std::sort(all.begin(), all.end(), [](MEMMAP_REGION* a, MEMMAP_REGION* b) { return MEMMAP_CompareStart(a, b) < 0; });
  struct Gap {
    U64 At;      // start of the region after the gap
    U64 Total;   // all gaps up to and including this one
    bool Marks;  // the first region at or above it gets AfterGap
  };
  std::vector<Gap> gaps;
  U64 end = 0, total = 0;
  for (size_t i = 0; i < all.size(); i++) {
    const MEMMAP_REGION* t = all[i];
    if (t->Level != 0) continue;
    if (t->Start > end) {
      total += t->Start - end;
      // The space below the very first region is squeezed out too, but it is not marked as a gap.
      gaps.push_back({t->Start, total, i != 0});
    }
    // The maximum matters because top-level regions of different lists can overlap: a short one
    // must not pull the end back and create a gap that is covered.
    end = std::max(end, _End(t));
  }
  if (gaps.empty()) return;
  for (auto& l : _model.lists) {
    for (auto& r : l) {
      // Finds the last gap at or below the region's start; its running total already includes all
      // the earlier gaps, so one subtraction is enough.
      auto it = std::upper_bound(gaps.begin(), gaps.end(), r->Start, [](U64 s, const Gap& g) { return s < g.At; });
      if (it != gaps.begin()) r->DisplayAddr -= (it - 1)->Total;
    }
    // The first region in list order at or above each gap; that position
    // never moves back as the gaps rise.
    size_t p = 0;
    for (const Gap& g : gaps) {
      while (p < l.size() && l[p]->Start < g.At) p++;
      if (p == l.size()) break;
      if (g.Marks) l[p]->AfterGap = 1;
    }
  }
}

}  // namespace

// On equal starts the larger region comes first, so an enclosing region precedes what it contains
// and gets the lower level in the sweep.
int MEMMAP_CompareStart(const MEMMAP_REGION* a, const MEMMAP_REGION* b) {
  if (a->Start != b->Start) return _Cmp(a->Start, b->Start);
  return _Cmp(b->Size, a->Size);
}

int MEMMAP_CompareEnd(const MEMMAP_REGION* a, const MEMMAP_REGION* b) {
  if (_End(a) != _End(b)) return _Cmp(_End(a), _End(b));
  return _Cmp(b->Size, a->Size);
}

int MEMMAP_CompareDisplayAddr(const MEMMAP_REGION* a, const MEMMAP_REGION* b) {
  if (a->DisplayAddr != b->DisplayAddr) return _Cmp(a->DisplayAddr, b->DisplayAddr);
  return _Cmp(b->Size, a->Size);
}

void MEMMAP_Exit() {
  for (auto& l : _model.lists) RegionList().swap(l);
  _model.segmentNames.clear();
  _model.segmentNames.shrink_to_fit();
  _model.program = nullptr;
  _model.onError = nullptr;
  _model.extent = MEMMAP_EXTENT{~0ull, 0, 0, 0, 0, {0, 0, 0}};
}

// The reset also drops the callback, so the new one is stored last.
void MEMMAP_Init(MEMMAP_ERROR_CALLBACK onError) {
  MEMMAP_Exit();
  for (auto& l : _model.lists) l.reserve(_LIST_ROOM);
  _model.segmentNames.reserve(_LIST_ROOM);
  _model.onError = onError;
}

I32 MEMMAP_ClearRegions(U32 kind) {
  RegionList* l = _List(kind);
  if (!l) return 0;
  // Swapping with an empty list also releases the storage. All region pointers handed out for this
  // kind become invalid.
  RegionList().swap(*l);
  l->reserve(_LIST_ROOM);
  // Names go together with the segments, because their ItemIndex values count from 0 again
  // afterwards.
  if (kind == REGION_TYPE_SEGMENT) {
    _model.segmentNames.clear();
    _model.segmentNames.reserve(_LIST_ROOM);
  }
  return 0;
}

// Stores a copy at the end of the list without sorting or updating, so many regions can be added
// before one sort and MEMMAP_Update. An empty region is refused silently, an unknown type with a
// message. For segments the caller's ItemIndex is replaced and the name copied.
I32 MEMMAP_AddRegion(const MEMMAP_REGION* region, const char* name) {
  if (!region || region->Size == 0) return -1;
  RegionList* l = _List(region->Type);
  if (!l) {
    char text[128];
    snprintf(text, sizeof text, "cannot add region %.63s to the memory map: unknown region type", name ? name : "<?>");
    _Report(text);
    return -1;
  }
  std::unique_ptr<MEMMAP_REGION> copy(new (std::nothrow) MEMMAP_REGION(*region));
  if (!copy) return -1;
  if (region->Type == REGION_TYPE_SEGMENT) {
    // The position of its name: the segment list may have lost merged
    // duplicates since, so its length would name another segment.
    copy->ItemIndex = (I32)_model.segmentNames.size();
    // A segment without a name still takes a slot, which keeps the positions in step with
    // ItemIndex.
    _model.segmentNames.push_back(name ? std::make_unique<std::string>(name) : nullptr);
  }
  l->push_back(std::move(copy));
  return 0;
}

// For single additions: sorts and updates at once, but does not merge duplicates.
I32 MEMMAP_InsertRegion(const MEMMAP_REGION* region, const char* name) {
  if (MEMMAP_AddRegion(region, name) != 0) return -1;
  _Sort(_List(region->Type));
  MEMMAP_Update();
  return 0;
}

I32 MEMMAP_ParseSegmentElement(const MXML_ELEMENT* element, MEMMAP_REGION* region, const char** name) {
  if (!element || !element->name || !region) return -1;
  std::string tag(element->name, strnlen(element->name, _TEXT_MAX));
  // A part of the tag is enough, so a prefixed tag such as "x:MemorySegment" matches; case counts.
  // Other elements are turned down without a message.
  if (tag.find("MemorySegment") == std::string::npos) return -1;
  static const char* const attrs[4] = {"start", "size", "access", "name"};
  const char* values[4];
  for (int i = 0; i < 4; i++) {
    // All four attributes are checked before the region is touched, so a failed parse leaves the
    // caller's region unchanged.
    values[i] = _FindAttribute(element, attrs[i]);
    if (!values[i]) {
      char text[128];
      snprintf(text, sizeof text, "Cannot parse segment description. '%s' attribute expected but missing.", attrs[i]);
      _Report(text);
      return -1;
    }
  }
  *region = MEMMAP_REGION{};
  region->Start = _ParseNumber(values[0]);
  region->Size = _ParseNumber(values[1]);
  region->Access = _ParseAccess(values[2]);
  region->DisplayAddr = region->Start;
  region->Type = REGION_TYPE_SEGMENT;
  snprintf(_segName, sizeof _segName, "%s", values[3]);
  // Points to the shared buffer, valid until the next successful parse; MEMMAP_AddRegion makes its
  // own copy.
  if (name) *name = _segName;
  return 0;
}

// Replaces the segments even when the file cannot be loaded: the list is then empty and the
// derived values are still updated. Only direct children of the root are looked at, and an element
// that does not parse is skipped.
void MEMMAP_LoadFile(const char* path) {
  MEMMAP_ClearRegions(REGION_TYPE_SEGMENT);
  MXML_DOCUMENT* doc = path ? MXML_LoadFile(path) : nullptr;
  if (doc) {
    for (const MXML_ELEMENT* e = doc->root ? doc->root->firstChild : nullptr; e; e = e->next) {
      MEMMAP_REGION r;
      const char* name = nullptr;
      if (MEMMAP_ParseSegmentElement(e, &r, &name) == 0) MEMMAP_AddRegion(&r, name);
    }
    MXML_Free(doc);
  }
  _Sort(&_model.lists[REGION_TYPE_SEGMENT]);
  MEMMAP_MergeDuplicates(REGION_TYPE_SEGMENT);
  MEMMAP_Update();
}

void MEMMAP_LoadProgram(ELF_FILE* program) {
  MEMMAP_ClearRegions(REGION_TYPE_SECTION);
  MEMMAP_ClearRegions(REGION_TYPE_SYMBOL);
  if (!program) return;
  // Must be set before the two calls below, which read the program from the model.
  _model.program = program;
  MEMMAP_AddProgramSections();
  MEMMAP_AddProgramSymbols();
  // Sorting has to come before merging, which compares neighbours only.
  for (U32 k : {REGION_TYPE_SECTION, REGION_TYPE_SYMBOL}) {
    _Sort(&_model.lists[k]);
    MEMMAP_MergeDuplicates(k);
  }
  MEMMAP_Update();
}

I32 MEMMAP_AddProgramSections() {
  ELF_FILE* f = _model.program;
  if (!f || !ELFAPI_IsListed(f)) return 0;
  I32 added = 0;
  U32 n = ELFAPI_GetSectionCount(f);
  for (U32 i = 0; i < n; i++) {
    const ELF_SECTION& s = f->sections[i];
    // These are the ELF flags for sections that occupy memory or hold instructions; sections with
    // neither, such as debug information, are left out.
    if (!(s.flags & (2 | 4))) continue;
    MEMMAP_REGION r{};
    r.Start = ELFAPI_RelocateAddr(s.addr, 1, 0);
    // Limits the size so that the section's address plus its size cannot wrap past the top.
    r.Size = std::min<U64>(s.size, ~0ull - s.addr);
    r.DisplayAddr = r.Start;
    // The section's index in the file, by which MEMMAP_GetSectionName finds the name later; no
    // name is stored here.
    r.ItemIndex = (I32)i;
    r.Type = REGION_TYPE_SECTION;
    if (r.Size != 0 && MEMMAP_AddRegion(&r, nullptr) == 0) added++;
  }
  return added;
}

I32 MEMMAP_AddProgramSymbols() {
  ELF_FILE* f = _model.program;
  if (!f || !ELFAPI_IsListed(f)) return 0;
  I32 added = 0;
  U32 n = ELFAPI_GetSymTabEntryCount(f);
  for (U32 i = 0; i < n; i++) {
    const ELF_SYM* s = ELFAPI_GetSymTabEntry(f, i);
    if (!s) continue;
    // The low four bits hold the symbol type: an info byte of 0x12 gives 2, a function.
    U32 type = s->info & 0xF;
    if (type != ELF_STT_OBJECT && type != ELF_STT_FUNC && type != ELF_STT_ARM_TFUNC) continue;
    U64 addr = ELFAPI_GetSymValueAligned(s);
    if (addr == ~0ull || s->size == 0) continue;
    const char* name = MEMMAP_GetSymbolName((I32)i);
    // Leaves out symbols such as the ARM mapping symbols "$a", "$t" and "$d". The test sees the
    // demangled name where there is one, and a symbol without a name is kept.
    if (name && (name[0] == '$' || name[0] == '.' || name[0] == '?')) continue;
    MEMMAP_REGION r{};
    r.Start = ELFAPI_RelocateAddr(addr, 1, 0);
    r.Size = s->size;
    r.DisplayAddr = r.Start;
    r.ItemIndex = (I32)i;
    r.Type = REGION_TYPE_SYMBOL;
    if (MEMMAP_AddRegion(&r, nullptr) == 0) added++;
  }
  return added;
}

// Expects a sorted list. Of two regions with the same start and size the later stays and remembers
// the other's ItemIndex as its alias: items 5 and 9 leave 9 with alias 5. In a longer run the
// survivor names only the one just before it.
I32 MEMMAP_MergeDuplicates(U32 kind) {
  RegionList* l = _List(kind);
  if (!l) return 0;
  size_t i = 0;
  while (i + 1 < l->size()) {
    MEMMAP_REGION* cur = (*l)[i].get();
    MEMMAP_REGION* next = (*l)[i + 1].get();
    if (cur->Start == next->Start && cur->Size == next->Size) {
      if (next->AliasIndex == 0) next->AliasIndex = cur->ItemIndex;
      // The index stays, so the survivor is compared with its new neighbour next.
      l->erase(l->begin() + (long)i);
    } else {
      i++;
    }
  }
  return 0;
}

// The order matters: display addresses need the levels, and the extent needs the display
// addresses. Call it after the lists are sorted and merged, since it also stores each region's
// position in its list.
void MEMMAP_Update() {
  for (U32 k = 0; k < 3; k++) _model.extent.MaxLevel[k] = _UpdateLevels(&_model.lists[k]);
  _UpdateDisplayAddrs();
  MEMMAP_EXTENT& e = _model.extent;
  e.LowestStart = ~0ull;
  e.HighestStart = 0;
  e.HighestLast = 0;
  e.HighestDisplayEnd = 0;
  e.NumRegions = 0;
  for (auto& l : _model.lists)
    for (size_t i = 0; i < l.size(); i++) {
      MEMMAP_REGION* r = l[i].get();
      r->ListIndex = (I32)i;
      e.LowestStart = std::min(e.LowestStart, r->Start);
      e.HighestStart = std::max(e.HighestStart, r->Start);
      // An empty region, or one whose end wraps, ends at its start or at the top.
      const U64 last = r->Size == 0 ? r->Start : r->Size - 1 > ~0ull - r->Start ? ~0ull : r->Start + (r->Size - 1);
      // An inclusive address, unlike the display end below: start 0x100 with size 0x10 gives
      // 0x10F.
      e.HighestLast = std::max(e.HighestLast, last);
      e.HighestDisplayEnd = std::max(e.HighestDisplayEnd, r->DisplayAddr + r->Size);
      e.NumRegions++;
    }
}

// A copy of the values from the last MEMMAP_Update; with no regions, LowestStart is all ones and
// the rest 0.
MEMMAP_EXTENT MEMMAP_GetExtent() { return _model.extent; }

I32 MEMMAP_GetNumRegions(U32 kind) {
  if (kind == REGION_TYPE_ALL) {
    size_t n = 0;
    for (auto& l : _model.lists) n += l.size();
    return (I32)n;
  }
  RegionList* l = _List(kind);
  return l ? (I32)l->size() : 0;
}

// The region stays owned by the model. A null output pointer just tests whether the index exists.
I32 MEMMAP_GetRegion(U32 kind, I32 index, const MEMMAP_REGION** region) {
  MEMMAP_REGION* r = _At(kind, index);
  if (!r) return -1;
  if (region) *region = r;
  return 0;
}

I32 MEMMAP_FindRegion(U32 kind, U32 method, U64 value) {
  if (kind == REGION_TYPE_ALL) {
    for (U32 k : {REGION_TYPE_SYMBOL, REGION_TYPE_SECTION, REGION_TYPE_SEGMENT}) {
      // A valid method gives -1 only for an empty list, so the first list with regions answers.
      // The lists before it are empty, so its index holds in the combined view too.
      I32 r = MEMMAP_FindRegion(k, method, value);
      if (r != -1) return r;
    }
    return -1;
  }
  RegionList* l = _List(kind);
  if (!l || l->empty()) return -1;
  // The key has size 0, so a stored region with the same address sorts before it and counts as
  // below.
  MEMMAP_REGION key{};
  int (*cmp)(const MEMMAP_REGION*, const MEMMAP_REGION*);
  switch (method) {
    case 0: key.Start = value; cmp = MEMMAP_CompareStart; break;
    case 1: key.Start = value; cmp = MEMMAP_CompareEnd; break;
    case 2: key.DisplayAddr = value; cmp = MEMMAP_CompareDisplayAddr; break;
    default: return -1;
  }
  // Finds the last region that sorts below the key. With starts 0x100, 0x200 and 0x300, the value
  // 0x200 gives index 1. A value under all regions gives 0, not -1, so the caller must check
  // whether the region really contains the value.
  I32 lo = 0, hi = (I32)l->size(), below = 0;
  while (lo < hi) {
    I32 mid = lo + (hi - lo) / 2;
    if (cmp((*l)[(size_t)mid].get(), &key) < 0) {
      below = mid;
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return std::min(below, (I32)l->size() - 1);
}

// Looks for regions of another level around the given one: deeper levels forward through the list,
// lower levels backward, nearest first.
I32 MEMMAP_GetRelatedRegions(U32 kind, I32 index, U32 level, U32 maxCount, I32* indices) {
  if (kind != REGION_TYPE_ALL && kind > 2) return 0;
  const MEMMAP_REGION* r = _At(kind, index);
  if (!r) return 0;
  if (r->Level == level) {
    if (indices) indices[0] = index;
    return 1;
  }
  bool forward = level > r->Level;
  I32 found = 0;
  U32 stored = 0;
  I64 total = MEMMAP_GetNumRegions(kind);
  for (I64 i = 1; i <= 9999; i++) {
    I64 pos = forward ? (I64)index + i : (I64)index - i;
    if (pos < 0 || pos >= total) break;  // every later position lies outside as well
    const MEMMAP_REGION* n = _At(kind, pos);
    // Going forward, the search ends at the first region that starts outside this one. In the
    // combined view the next list can begin at a lower address, which ends it as well.
    if (forward && (n->Start < r->Start || n->Start >= _End(r))) break;
    if (n->Level == level) {
      if (indices && stored < maxCount) indices[stored++] = (I32)pos;
      // Counts matches beyond maxCount too, so the result can exceed the number of indices stored.
      found++;
    }
    // Going back has no address limit, so the search stops at the eleventh match instead.
    if (!forward && found > 10) break;
  }
  return found;
}

const char* MEMMAP_GetSymbolName(I32 itemIndex) {
  ELF_FILE* f = _model.program;
  if (!f || itemIndex < 0) return nullptr;
  const char* raw = ELFAPI_GetElfSymName(f, (U32)itemIndex);
  if (!raw || !*raw) return nullptr;
  char* d = ELFAPI_Demangle(raw);
  // Without a demangled form the raw name is returned, which comes from the ELF reader and not
  // from the shared buffer.
  if (!d) return raw;
  // Copies the name, cut to 2047 characters, so the demangler's allocation can be freed here and
  // the caller has nothing to release.
  snprintf(_symName, sizeof _symName, "%s", d);
  free(d);
  return _symName;
}

const char* MEMMAP_GetSectionName(I32 itemIndex) {
  ELF_FILE* f = _model.program;
  if (!f || itemIndex < 0 || !ELFAPI_IsListed(f)) return nullptr;
  return ELFAPI_GetSectionName(f, (U32)itemIndex);
}

// Takes the region's ItemIndex, not its list position; the two differ once segments are sorted or
// merged. The text stays valid until the segments are cleared.
const char* MEMMAP_GetSegmentName(I32 itemIndex) {
  if (itemIndex < 0 || (size_t)itemIndex >= _model.segmentNames.size() || !_model.segmentNames[(size_t)itemIndex])
    return nullptr;
  return _model.segmentNames[(size_t)itemIndex]->c_str();
}
