// proginfo_symlists.cpp: build steps that turn the reader's symbol table and
// per-kind DIE lists into the store's symbol, inline-expansion and function
// lists.

#include <QByteArray>
#include <QDebug>
#include <algorithm>
#include <cstring>
#include <vector>
#include "elf/dwarf/dwarf.h"
#include "elf/parser/elf_model.h"
#include "foundation/data/image.h"
#include "foundation/data/ranges.h"
#include "foundation/os/alloc.h"
#include "proginfo/proginfo_hooks.h"
#include "proginfo/proginfo_store.h"

bool PI_PassesImageTest(U64 addr) {
  U64 low = IMG_State.segmentCount ? IMG_State.low : 0;
  return ELFAPI_UnrelocateAddr(addr, 0, 1) >= low;
}

bool PI_IsFunctionLikeElfSym(ELF_SYM_HANDLE h) {
  U32 type = ELF_GetSymTag(h);
  if (type == ELF_STT_FUNC || type == ELF_STT_ARM_TFUNC) return true;
  if (type != ELF_STT_NOTYPE) return false;
  QMutexLocker lock(&ProgramInfoMutex);
  return ELFAPI_GetElfSymBinding(h) == ELF_STB_WEAK;
}

// PI_IsFunctionLikeElfSym without its memo: the build asks once per
// symbol, and most symbols are never asked about again.
static bool _IsFunctionLike(ELF_SYM_HANDLE h) {
  U32 type = h ? ELFAPI_GetSymTag(h) : 0xFFFF;
  if (type == ELF_STT_FUNC || type == ELF_STT_ARM_TFUNC) return true;
  return type == ELF_STT_NOTYPE && ELFAPI_GetElfSymBinding(h) == ELF_STB_WEAK;
}

// What the scan of the symbol table leaves for the address index: the
// kept symbols with their addresses, whether each is function-like, and
// the number in the kept list of each symbol of the table (~0: not kept).
namespace {
struct ByAddr {
  U64 addr;
  U32 i;
};
struct ElfSymScan {
  std::vector<ByAddr> order;   // kept list order, then address order
  std::vector<U8> func;
  std::vector<U32> keptAs;     // without relocation ranges only
  bool relocated = false;
  U32 n = 0;
};
ElfSymScan _scan;
}  // namespace

void ELF_ScanElfSyms() {
  LowestFuncSymAddr = ~0ull;
  HighestFuncSymAddr = 0;
  PI.elfFuncSymList.clear();
  PI.elfSymList.clear();
  std::vector<U64>().swap(PI.elfSymAddrList);
  std::vector<U32>().swap(PI.elfSymAddrStart);
  std::vector<U32>().swap(PI.elfSymsByAddr);
  _scan = ElfSymScan();
  std::vector<ByAddr>& order = _scan.order;
  std::vector<U8>& func = _scan.func;
  std::vector<U32>& keptAs = _scan.keptAs;
  const bool relocated = _scan.relocated = ELFAPI_GetRelocRangeCount() != 0;
  const U32 n = _scan.n = ELFAPI_GetElfSymCount(CurElfFile);
  order.reserve(n);
  func.reserve(n);
  PI.elfSymList.reserve((qsizetype)n);
  if (!relocated) {
    keptAs.reserve(n);
    SYS_MEM_Populate(keptAs.data(), (size_t)n * sizeof(U32));
    keptAs.assign(n, ~0u);
  }
  // The arrays filled as the symbols are kept have their pages made
  // present a stretch ahead, not one fault at a time.
  SYS_MEM_PagesAhead orderAhead, listAhead;
  for (U32 i = 0; i < n; i++) {
    ELF_SYM_HANDLE h = ELFAPI_GetElfSymHandle(CurElfFile, i);
    if (!h) continue;
    U64 a = ELFAPI_GetElfSymAddr(h);
    if (relocated) a = ELFAPI_RelocateAddr(a, 1, 0);
    if (a == ~0ull) continue;
    bool f = _IsFunctionLike(h);
    if (f) {
      if (!PI_PassesImageTest(a)) continue;
      PI.elfFuncSymList.append(h);
      // A Thumb function's symbol has bit 0 set; its code starts below it.
      if ((a & ~1ull) < LowestFuncSymAddr) LowestFuncSymAddr = a & ~1ull;
      if (a > HighestFuncSymAddr) HighestFuncSymAddr = a;
    } else {
      I64 s = ELFAPI_GetSymSectionIndex(h);
      bool keep = s == -1 || s == ELF_SHN_ABS ||
                  (s >= 0 && (ELFAPI_GetSectionFlags(CurElfFile, (U32)s) & 6) != 0);
      if (!keep) continue;
    }
    if (!relocated) keptAs[i] = (U32)PI.elfSymList.size();
    orderAhead.Fill(order);
    order.push_back({a, (U32)PI.elfSymList.size()});
    func.push_back(f ? 1 : 0);
    listAhead.Fill(PI.elfSymList);
    PI.elfSymList.append(h);
  }
  orderAhead.Done(order);
  listAhead.Done(PI.elfSymList);
}

void ELF_IndexElfSyms() {
  ElfSymScan scan;
  std::swap(scan, _scan);
  std::vector<ByAddr>& order = scan.order;
  const std::vector<U8>& func = scan.func;
  std::vector<U32>& keptAs = scan.keptAs;
  const bool relocated = scan.relocated;
  const U32 n = scan.n;
  if (order.size() != func.size() || order.size() != (size_t)PI.elfSymList.size()) return;
  // By address, the latest in table order first within one address. The
  // reader keeps the symbols by address (source-file symbols by the number
  // they carry): unless relocation ranges move them, that order is taken,
  // each address's few symbols sorted, and the few out of place merged in.
  auto byAddr = [](const ByAddr& x, const ByAddr& y) {
    return x.addr < y.addr || (x.addr == y.addr && x.i > y.i);
  };
  bool ordered = !relocated;
  if (ordered) {
    std::vector<ByAddr> inPlace, outOfPlace;
    inPlace.reserve(order.size());
    for (U32 p = 0; p < n && ordered; p++) {
      U32 i = ELFAPI_GetSymIndexByAddr(CurElfFile, p);
      if (i >= n) {
        ordered = false;
      } else if (keptAs[i] != ~0u) {
        const ByAddr& b = order[keptAs[i]];
        if (inPlace.empty() || b.addr >= inPlace.back().addr) inPlace.push_back(b);
        else outOfPlace.push_back(b);
      }
    }
    if (ordered && inPlace.size() + outOfPlace.size() == order.size()) {
      for (size_t g = 0; g < inPlace.size();) {
        size_t e = g + 1;
        while (e < inPlace.size() && inPlace[e].addr == inPlace[g].addr) e++;
        if (e - g > 1) std::sort(inPlace.begin() + (std::ptrdiff_t)g, inPlace.begin() + (std::ptrdiff_t)e, byAddr);
        g = e;
      }
      std::sort(outOfPlace.begin(), outOfPlace.end(), byAddr);
      std::merge(inPlace.begin(), inPlace.end(), outOfPlace.begin(), outOfPlace.end(), order.begin(), byAddr);
    } else {
      ordered = false;
    }
  }
  std::vector<U32>().swap(keptAs);
  if (!ordered) std::sort(order.begin(), order.end(), byAddr);
  // Sizes first, so that every array is made once at its size.
  size_t addrs = 0, entries = order.size();
  for (size_t i = 0; i < order.size();) {
    size_t e = i;
    bool anyFunc = false;
    for (; e < order.size() && order[e].addr == order[i].addr; e++)
      if (func[order[e].i]) anyFunc = true;
    addrs++;
    if (anyFunc && !func[order[i].i]) entries++;
    i = e;
  }
  PI.elfSymAddrList.reserve(addrs);
  PI.elfSymAddrStart.reserve(addrs + 1);
  PI.elfSymsByAddr.reserve(entries);
  for (size_t i = 0; i < order.size();) {
    size_t e = i;
    const U64 a = order[i].addr;
    while (e < order.size() && order[e].addr == a) e++;
    PI.elfSymAddrList.push_back(a);
    PI.elfSymAddrStart.push_back((U32)PI.elfSymsByAddr.size());
    // At an address with a function symbol, that symbol is looked up first.
    if (!func[order[i].i]) {
      for (size_t k = i + 1; k < e; k++) {
        if (func[order[k].i]) {
          PI.elfSymsByAddr.push_back(order[k].i);
          break;
        }
      }
    }
    for (size_t k = i; k < e; k++) PI.elfSymsByAddr.push_back(order[k].i);
    i = e;
  }
  PI.elfSymAddrStart.push_back((U32)PI.elfSymsByAddr.size());
}

void PI_ElfSymsAt(U64 addr, size_t* first, size_t* last) {
  const std::vector<U64>& v = PI.elfSymAddrList;
  std::vector<U64>::const_iterator it = std::lower_bound(v.begin(), v.end(), addr);
  size_t i = (size_t)(it - v.begin());
  *first = *last = 0;
  if (it == v.end() || *it != addr || i + 1 >= PI.elfSymAddrStart.size()) return;
  *first = PI.elfSymAddrStart[i];
  *last = std::min<size_t>(PI.elfSymAddrStart[i + 1], PI.elfSymsByAddr.size());
}

static void _WarnNulls(const ELF_SYM_HANDLES& list) {
  int nulls = (int)list.count(0);
  if (nulls) qWarning() << "Warning: found " << nulls << " null pointers in symbol list";
}

void ELF_FillDieList(ELF_SYM_HANDLES& list, int listId) {
  U32 n = ELFAPI_GetListedDieCount(CurElfFile, listId);
  list.clear();
  list.reserve((int)n);
  SYS_MEM_Populate(list.data(), (size_t)n * sizeof(ELF_SYM_HANDLE));
  for (U32 i = 0; i < n; i++)
    list.append(ELFAPI_GetListedDieHandle(CurElfFile, listId, i));
  _WarnNulls(list);
}

void ELF_FillLocalSymList(ELF_SYM_HANDLES& list, ELF_SYM_HANDLE func) {
  list.clear();
  if (!ELF_IsDieHandle(func)) return;
  U32 n = ELFAPI_GetLocalSymCount(func);
  list.reserve((int)n);
  for (U32 i = 0; i < n; i++) list.append(ELFAPI_GetLocalSym(func, i));
  _WarnNulls(list);
}

// Range usable by the function lists: a start, a size and inside the image.
static bool _HasUsableRange(const CAddrRange& r) {
  return PI_IsCodeStart(r.start) && r.start != ~0ull && r.size != 0 && PI_PassesImageTest(r.start);
}

// Linkage name of a function's entry, its own or that of its abstract
// origin or specification; null when none has one.
static const char* _LinkageName(DwarfDie* die, int depth) {
  if (!die || depth > 4) return nullptr;
  const char* t = nullptr;
  DwarfError err;
  for (U16 attr : {(U16)DW_AT_linkage_name, (U16)DW_AT_MIPS_linkage_name})
    if (ELFAPI_HasOwnAttr(die, attr) && dwarf_attrval_string(die, attr, &t, &err) == 0 && t) return t;
  for (U16 ref : {(U16)DW_AT_abstract_origin, (U16)DW_AT_specification}) {
    DwarfDie* next = ELFAPI_GetDieAttrRef(die, ref);
    if (next && next != die && (t = _LinkageName(next, depth + 1))) return t;
  }
  return nullptr;
}

// Whether a symbol's name is the name, or the name with a suffix the
// compiler gives a copy of the function (".constprop.0", ".part.0").
static bool _SymbolNames(const QByteArray& symbol, const char* name) {
  size_t n = name ? strlen(name) : 0;
  return n && (size_t)symbol.size() >= n && memcmp(symbol.constData(), name, n) == 0 &&
         ((size_t)symbol.size() == n || symbol[(int)n] == '.');
}

void ELF_FindRemovedFuncs() {
  PI.removedJudged = false;
  PI.removedFuncs.clear();
  PI.keptAtZeroUnits.clear();
  PI.removedEnd = 0;
  // Where 0 holds no code, everything at 0 is passed over anyway; without
  // function symbols nothing tells removed code from kept code.
  if (!ELFAPI_IsExecAddr(CurElfFile, 0) || PI.elfFuncSymList.isEmpty()) return;
  QList<QByteArray> atZero;
  for (ELF_SYM_HANDLE f : PI.elfFuncSymList)
    if (ELF_GetSymAddrRange(f).start == 0) atZero.append(QByteArray(ELFAPI_GetSymName(f)));
  PI.removedJudged = true;
  // A linker that drops a function moves its entry and the line rows of
  // its code to 0. A function whose range starts at 0 is kept when a
  // function symbol there carries its name, else it was removed: its
  // range holds another function's code.
  for (ELF_SYM_HANDLE s : PI.subprogramList) {
    CAddrRange r = ELF_GetSymAddrRange(s);
    if (r.start != 0 || r.size == 0) continue;
    DwarfDie* die = ELFAPI_HandleDie(s, nullptr);
    if (!die || !die->cu) continue;
    const char* linkage = _LinkageName(die, 0);
    QByteArray name(ELFAPI_GetSymName(s));
    bool kept = false;
    for (const QByteArray& symbol : atZero)
      kept = kept || _SymbolNames(symbol, linkage) || _SymbolNames(symbol, name.constData());
    if (kept) {
      PI.keptAtZeroUnits.insert(die->cu->offset);
    } else {
      PI.removedFuncs.insert(die->offset);
      PI.removedEnd = qMax(PI.removedEnd, r.End());
    }
  }
}

// Whether a function's entry, or the function an expansion lies in, is one
// the linker removed.
static bool _InRemovedFunc(ELF_SYM_HANDLE h) {
  if (PI.removedFuncs.isEmpty()) return false;
  ELF_FILE* file = nullptr;
  DwarfDie* die = ELFAPI_HandleDie(h, &file);
  if (!die || !file) return false;
  const bool info = ELFAPI_DieIsInfo(die);
  U64 at = die->offset;
  for (int depth = 0; depth < 256 && at; depth++) {
    if (ELFAPI_GetDieTagAt(file, at, info) == DW_TAG_subprogram) return PI.removedFuncs.contains(at);
    I64 parent = ELFAPI_GetParentOffset(file, at, info);
    at = parent > 0 ? (U64)parent : 0;
  }
  return false;
}

void ELF_BuildInlineExpansions() {
  for (ELF_SYM_HANDLE b : PI.inlinedSubroutineList) {
    ELF_SYM_HANDLE origin = 0;
    ELF_FILE* file = nullptr;
    DwarfDie* die = b ? ELFAPI_HandleDie(b, &file) : nullptr;
    if (die && ELFAPI_HasOwnAttr(die, AT_abstract_origin))
      origin = ELFAPI_MakeDieHandle(file, ELFAPI_GetDieAttrRef(die, AT_abstract_origin));
    CAddrRange r = ELF_GetSymAddrRange(b);
    if (r.start == ~0ull || r.size == 0 || !PI_PassesImageTest(r.start) || !PI_IsCodeStart(r.start))
      continue;
    if (r.start < PI.removedEnd && _InRemovedFunc(b)) continue;
    PI.inlineExpansions.Insert(origin, b);
  }
  PI.inlinedSubroutineList.clear();
}

void ELF_BuildFuncList() {
  // Functions with code are keyed by their full start, inline-only ones by
  // their name: neither kind can replace an entry of the other.
  struct Entry {
    U64 start, size;
    ELF_SYM_HANDLE h;
  };
  std::vector<Entry> byStart;
  QHash<QByteArray, ELF_SYM_HANDLE> inlineOnlyByName;
  FuncList.clear();
  PI.funcsWithoutLineInfo.clear();
  // Room for every candidate's range at once (the table would grow a
  // dozen times).
  const qsizetype candidates = PI.subprogramList.size() + PI.elfFuncSymList.size();
  SymAddrRangeCache.reserve(SymAddrRangeCache.size() + candidates);
  byStart.reserve((size_t)PI.subprogramList.size());
  for (ELF_SYM_HANDLE s : PI.subprogramList) {
    QList<ELF_SYM_HANDLE> e = PI.inlineExpansions.Values(s);
    if (e.isEmpty()) {
      CAddrRange r = ELF_GetSymAddrRange(s);
      if (!_HasUsableRange(r) || (r.start == 0 && _InRemovedFunc(s))) continue;
      byStart.push_back(Entry{r.start, r.size, s});
    } else {
      bool any = false;
      for (ELF_SYM_HANDLE x : e) any = any || _HasUsableRange(ELF_GetSymAddrRange(x));
      if (any) inlineOnlyByName[QByteArray(ELFAPI_GetSymName(s))] = s;
    }
  }
  PI.subprogramList.clear();
  // Of the functions starting at one address the largest is kept, the
  // first in the list of equal ones.
  std::stable_sort(byStart.begin(), byStart.end(), [](const Entry& a, const Entry& b) {
    return a.start != b.start ? a.start < b.start : a.size > b.size;
  });
  byStart.erase(std::unique(byStart.begin(), byStart.end(),
                            [](const Entry& a, const Entry& b) { return a.start == b.start; }),
                byStart.end());
  // Function symbols come after them, each replacing what starts at its
  // address when it is larger; those kept are listed apart.
  QHash<U64, Entry> bySymbol;
  auto sizeAt = [&](U64 start, U64* size) {
    QHash<U64, Entry>::const_iterator it = bySymbol.constFind(start);
    if (it != bySymbol.constEnd()) {
      *size = it->size;
      return true;
    }
    std::vector<Entry>::const_iterator at = std::lower_bound(
        byStart.begin(), byStart.end(), start, [](const Entry& e, U64 a) { return e.start < a; });
    if (at == byStart.end() || at->start != start) return false;
    *size = at->size;
    return true;
  };
  // Without a configured core the Thumb bit of an ARM function symbol is
  // still in its value: the symbol then names the function that starts one
  // byte lower, which must not be listed a second time.
  const bool thumbBit = ELFAPI_GetMachine() == ELF_EM_ARM && PROGINFO_InstAlignment() < 2;
  for (ELF_SYM_HANDLE f : PI.elfFuncSymList) {
    CAddrRange r = ELF_GetSymAddrRange(f);
    U64 size = 0;
    if ((sizeAt(r.start, &size) && size >= r.size) || !PI_IsCodeStart(r.start)) continue;
    if (thumbBit && (r.start & 1) && sizeAt(r.start - 1, &size) && size >= r.size) continue;
    if (r.size == 0 && ELF_GetSymTag(f) == 0) {
      r.size = PROGINFO_InstLen(r.start);
      if (SymAddrRangeCache.contains(f)) SymAddrRangeCache[f] = r;
    }
    if (PI_PassesImageTest(r.start) && r.size != 0 && r.start != ~0ull) bySymbol[r.start] = Entry{r.start, r.size, f};
  }
  PI.elfFuncSymList.clear();
  // The functions in address order, then the inline-only ones.
  std::vector<Entry> symbols;
  symbols.reserve((size_t)bySymbol.size());
  for (QHash<U64, Entry>::const_iterator it = bySymbol.constBegin(); it != bySymbol.constEnd(); ++it)
    symbols.push_back(it.value());
  std::sort(symbols.begin(), symbols.end(), [](const Entry& a, const Entry& b) { return a.start < b.start; });
  FuncList.reserve((qsizetype)(byStart.size() + symbols.size()) + inlineOnlyByName.size());
  std::vector<Entry>::const_iterator sym = symbols.begin();
  for (const Entry& e : byStart) {
    for (; sym != symbols.end() && sym->start < e.start; ++sym) FuncList.append(sym->h);
    if (sym != symbols.end() && sym->start == e.start) continue;   // replaced by the symbol
    FuncList.append(e.h);
  }
  for (; sym != symbols.end(); ++sym) FuncList.append(sym->h);
  FuncList += inlineOnlyByName.values();
}
