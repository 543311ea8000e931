// proginfo_addrquery.cpp: address to source line and back, line starts,
// instruction blocks of a line, code labels, main, entry point and the
// lowest load address.

#include <algorithm>
#include "foundation/data/image.h"
#include "proginfo/proginfo_hooks.h"
#include "proginfo/proginfo_store.h"

const std::vector<U32>& PI_CodeLines(U32 fileNo) {
  if (PI.codeLinesByFile.isEmpty()) {
    // Keys ascend, and with them the lines of each file.
    for (U64 key : PI.lineKeys) PI.codeLinesByFile[(U32)(key >> 32)].push_back((U32)key);
    if (PI.codeLinesByFile.isEmpty()) PI.codeLinesByFile[0];
  }
  static const std::vector<U32> none;
  QHash<U32, std::vector<U32>>::const_iterator it = PI.codeLinesByFile.constFind(fileNo);
  return it == PI.codeLinesByFile.constEnd() ? none : it.value();
}

CSrcLocs ELF_GetSrcLocsAtAddr(U64 addr) {
  QMutexLocker lock(&ProgramInfoMutex);
  if (PI.lineAddrs.empty() || addr == ~0ull) return CSrcLocs();
  if (PI_HasLocsAt(addr)) return PI_LocsAt(addr);
  return ELF_GetSrcLocsNearAddr(addr);
}

// The location shown for an address, with one search of the row addresses
// and no list: at a row address its last statement location (its last
// location where it has none), else
// that of the row before when it lies in the same function, at most 256
// bytes back.
CSrcLoc ELF_GetSrcLocAtAddr(U64 addr) {
  QMutexLocker lock(&ProgramInfoMutex);
  const PI_ADDR_LIST& v = PI.lineAddrs;
  if (v.empty() || addr == ~0ull) return CSrcLoc();
  size_t i = v.LowerBound(addr);
  if (i < v.size() && v[i] == addr) return PI_LastLocAtRow(i);
  if (i == 0 || addr - v[i - 1] > 256) return CSrcLoc();
  ELF_SYM_HANDLE f = ELF_GetFuncAtAddr(addr, true);
  if (!f || ELF_GetFuncAtAddr(v[i - 1], true) != f) return CSrcLoc();
  return PI_LastLocAtRow(i - 1);
}

bool ELF_IsStatementRowAddr(U64 addr) { return PI_StmtAt(addr); }

bool ELF_HasSrcLocAtAddr(U64 addr) { return !ELF_GetSrcLocsAtAddr(addr).isEmpty(); }

U32 ELF_GetFileNoAtAddr(U64 addr) {
  QMutexLocker lock(&ProgramInfoMutex);
  if (!PI_HasLocsAt(addr)) {
    addr = ELF_GetPrevLineAddr(addr);
    if (addr == ~0ull) return 0xFFFFFFFFu;
  }
  U32 f = ELF_GetSrcLocAtAddr(addr).fileNo;
  if (addr >= PI.fileLowAddr.value(f, 0) && addr <= PI.fileHighAddr.value(f, 0)) return f;
  return 0xFFFFFFFFu;
}

U64 ELF_GetPrevLineAddr(U64 addr) {
  QMutexLocker lock(&ProgramInfoMutex);
  const PI_ADDR_LIST& v = PI.lineAddrs;
  size_t i = v.LowerBound(addr);
  return i == 0 ? ~0ull : v[i - 1];
}

U64 ELF_GetNextLineAddr(U64 addr) {
  QMutexLocker lock(&ProgramInfoMutex);
  const PI_ADDR_LIST& v = PI.lineAddrs;
  size_t i = v.UpperBound(addr);
  return i == v.size() ? ~0ull : v[i];
}

// The unit's variables have their places tracked from the first address
// of each function: GCC 4.5 or later wrote location lists for them
// (optimised code), so a function is entered where it starts, without
// skipping a prologue whose work the body's rows share.
static bool _UnitEnteredAtStart(ELF_SYM_HANDLE func) {
  const ELF_SYM_HANDLE unit = ELFAPI_GetSymCompUnit(func);
  QHash<ELF_SYM_HANDLE, bool>::const_iterator it = PI.unitsEntryExact.constFind(unit);
  if (it != PI.unitsEntryExact.constEnd()) return it.value();
  bool exact = false;
  const QString producer = QString::fromUtf8(ELFAPI_GetSymUnitProducer(func));
  if (producer.startsWith(QLatin1String("GNU "))) {
    // "GNU C17 12.2.1 ...": the first word that starts with a digit.
    for (const QString& word : producer.mid(4).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
      if (!word.at(0).isDigit()) continue;
      const QStringList v = word.split(QLatin1Char('.'));
      const int major = v.value(0).toInt(), minor = v.value(1).toInt();
      exact = (major > 4 || (major == 4 && minor >= 5)) && ELFAPI_IsSymUnitLocationListed(func);
      break;
    }
  }
  PI.unitsEntryExact.insert(unit, exact);
  return exact;
}

// The compiler begins a row where the prologue ends: the function's second
// row, if it lies inside the function. Its first address where there is no
// row there, or two (repeats too): the compiler marks the prologue empty.
static U64 _SecondRowAddr(const CAddrRange& r) {
  if (!PI_HasLocsAt(r.start) || std::binary_search(PI.lineRepeatAddrs.begin(), PI.lineRepeatAddrs.end(), r.start))
    return r.start;
  const U64 next = ELF_GetNextLineAddr(r.start);
  return next != ~0ull && next > r.start && next < r.End() ? next : r.start;
}

// The function's code has debugging information of a compiler, not only
// of the assembler (whose units name it as their producer).
static bool _Compiled(ELF_SYM_HANDLE func) {
  return ELF_IsDieHandle(func) && !QByteArray(ELFAPI_GetSymUnitProducer(func)).startsWith("GNU AS");
}

U64 ELF_GetPostPrologueAddr(ELF_SYM_HANDLE func) {
  if (!func) return ~0ull;
  QMutexLocker lock(&ProgramInfoMutex);
  const CAddrRange r = ELF_GetSymAddrRange(func);
  if (!r.size || r.start == ~0ull) return ~0ull;
  // Assembler code has no prologue to skip.
  return _Compiled(func) ? _SecondRowAddr(r) : r.start;
}

U64 ELF_GetFuncBreakAddr(ELF_SYM_HANDLE func) {
  if (!func) return ~0ull;
  QMutexLocker lock(&ProgramInfoMutex);
  const CAddrRange r = ELF_GetSymAddrRange(func);
  if (!r.size || r.start == ~0ull) return ~0ull;
  // Without debugging information of its own the code is taken as it
  // starts; an assembler's function with line rows is entered past its
  // first row as a compiled one.
  if (!ELF_IsDieHandle(func) || _UnitEnteredAtStart(func)) return r.start;
  return _SecondRowAddr(r);
}

U64 ELF_GetLineBreakAddr(U64 addr) {
  if (addr == ~0ull) return addr;
  QMutexLocker lock(&ProgramInfoMutex);
  const ELF_SYM_HANDLE func = ELF_GetFuncAtAddr(addr, true);
  if (!func || ELF_GetSymAddrRange(func).start != addr) return addr;
  const U64 body = ELF_GetFuncBreakAddr(func);
  return body == ~0ull ? addr : body;
}

// The address of the function a declaration names.
static U64 _OriginByName(const QByteArray& name) {
  for (ELF_SYM_HANDLE h : ELF_FindSymbolsByName(QString::fromUtf8(name), true, false, false, true, false))
    if (ELF_IsFunction(h) && ELF_GetSymAddr(h) != ~0ull) return ELF_GetSymAddr(h);
  return ~0ull;
}

bool ELF_GetCallSite(U64 returnAddr, U64 callPc, I32 reg, ELF_CALL_SITE* out) {
  QMutexLocker lock(&ProgramInfoMutex);
  const ELF_SYM_HANDLE caller = ELF_GetFuncAtAddr(callPc, true);
  if (!caller || !ELF_IsDieHandle(caller) || ELFAPI_GetCallSite(caller, returnAddr, reg, out) != 0) return false;
  if (out->originAddr == ~0ull && !out->originName.isEmpty()) out->originAddr = _OriginByName(out->originName);
  return true;
}

bool ELF_GetTailCalls(U64 funcAddr, QList<ELF_TAIL_CALL>* out) {
  out->clear();
  if (funcAddr == ~0ull) return false;
  QMutexLocker lock(&ProgramInfoMutex);
  const ELF_SYM_HANDLE func = ELF_GetFuncAtAddr(funcAddr, true);
  if (!func || !ELF_IsDieHandle(func) || ELF_GetSymAddr(func) != funcAddr || ELFAPI_GetTailCalls(func, out) != 0)
    return false;
  for (ELF_TAIL_CALL& t : *out)
    if (t.originAddr == ~0ull && !t.originName.isEmpty()) t.originAddr = _OriginByName(t.originName);
  return true;
}

bool ELF_IsLineStartAddr(U64 addr) {
  QMutexLocker lock(&ProgramInfoMutex);
  if (!PI_HasLocsAt(addr)) return ELF_GetSymAddr(ELF_GetFuncAtAddr(addr)) == addr;
  CSrcLocs here = PI_LocsAt(addr);
  if (here.size() == 1 && PI_LineAddrsOf(PI_LineKey(here.first())).size() == 1) return true;
  CSrcLoc a = here.first();
  U64 prev = ELF_GetPrevLineAddr(addr);
  CSrcLocs before = prev == ~0ull ? CSrcLocs() : PI_LocsAt(prev);
  CSrcLoc b = before.isEmpty() ? CSrcLoc() : before.first();
  return !a.SameLine(b);
}

QList<U64> ELF_GetSrcLineAddrs(const CSrcLoc& loc) {
  QMutexLocker lock(&ProgramInfoMutex);
  return PI_LineAddrsOf(PI_LineKey(loc));
}

U64 ELF_GetSrcLineAddr(const CSrcLoc& loc) {
  QMutexLocker lock(&ProgramInfoMutex);
  return PI_FirstLineAddr(PI_LineKey(loc));
}

bool ELF_IsCodeLine(const CSrcLoc& loc) {
  QMutexLocker lock(&ProgramInfoMutex);
  return PI_HasLineAddrs(PI_LineKey(loc));
}

bool ELF_IsStatementLine(const CSrcLoc& loc) {
  QMutexLocker lock(&ProgramInfoMutex);
  if (!loc.IsValid() || !ELF_IsCodeLine(loc)) return false;
  for (U64 a : ELF_GetSrcLineAddrs(loc))
    if (ELF_GetSrcLocAtAddr(a).SameLine(loc) && ELF_IsLineStartAddr(a)) return true;
  return false;
}

CSrcLoc ELF_GetPrevCodeLine(const CSrcLoc& loc) {
  QMutexLocker lock(&ProgramInfoMutex);
  if (loc.line == 0) return CSrcLoc();
  const std::vector<U32>& lines = PI_CodeLines(loc.fileNo);
  std::vector<U32>::const_iterator it = std::lower_bound(lines.begin(), lines.end(), loc.line);
  return it == lines.begin() ? CSrcLoc() : CSrcLoc(loc.fileNo, *(it - 1), 0, 0);
}

QList<U64> ELF_GetLineBlockInstAddrs(U64 addr) {
  QList<U64> list;
  if (addr == ~0ull || !PROGINFO_CoreReady()) return list;
  QMutexLocker lock(&ProgramInfoMutex);
  U32 align = PROGINFO_InstAlignment();
  U64 limit = addr + 256;
  if (limit < addr) limit = ~0ull;
  U64 p = addr - addr % align;
  ELF_SYM_HANDLE f0 = ELF_GetFuncAtAddr(p);
  bool lastInst = false;
  for (;;) {
    if (p >= limit || ELF_GetFuncAtAddr(p) != f0) break;
    if (!list.isEmpty() && lastInst && ELF_IsLineStartAddr(p)) break;
    U64 next;
    if (PROGINFO_IsDataAddr(p)) {
      next = p + PROGINFO_AddrSize(p);
      lastInst = false;
    } else {
      list.append(p);
      U32 len = PROGINFO_InstLen(p);
      next = p + (len > align ? len : align);
      lastInst = true;
    }
    if (next <= p) break;
    p = next;
  }
  return list;
}

QList<U64> ELF_GetSrcLineInstAddrs(const CSrcLoc& loc) {
  QMutexLocker lock(&ProgramInfoMutex);
  QList<U64> result, block;
  for (U64 a : ELF_GetSrcLineAddrs(loc)) {
    if (block.contains(a)) continue;
    block = ELF_GetLineBlockInstAddrs(a);
    QList<U64> add = block;
    if (!add.isEmpty() && ELF_ClassifyAddr(add.last()) == 1) add.removeLast();
    result += add;
  }
  return result;
}

QList<U64> ELF_GetSrcLineFirstBlockAddrs(const CSrcLoc& loc) {
  QMutexLocker lock(&ProgramInfoMutex);
  QList<U64> addrs = ELF_GetSrcLineAddrs(loc);
  return addrs.isEmpty() ? QList<U64>() : ELF_GetLineBlockInstAddrs(addrs.first());
}

QString ELF_GetCodeLabel(U64 addr, bool exact) {
  U64 start = 0;
  QString text;
  if (!PROGINFO_CodeLabelAt(addr, &start, nullptr, &text)) return QString();
  if (exact && start != addr) return QString();
  return text;
}

ELF_SYM_HANDLE ELF_GetMainFunc() {
  QMutexLocker lock(&ProgramInfoMutex);
  if (!CurElfFile) return 0;
  ELF_SYM_HANDLE h = ELFAPI_GetMainFuncHandle();
  if (h && ELF_GetSymName(h) == QLatin1String("main")) return h;
  for (ELF_SYM_HANDLE s : ELF_FindSymbolsByName("main", true, false, false, true, true)) {
    if (!ELF_IsFunction(s)) continue;
    ELF_SYM_HANDLES scopes = ELF_GetSymScopes(s);
    if (scopes.isEmpty() || (scopes.size() == 1 && ELF_GetSymTag(scopes.first()) == 0x11)) return s;
  }
  return 0;
}

U64 ELF_GetEntryPoint() {
  QMutexLocker lock(&ProgramInfoMutex);
  U64 a = ELFAPI_GetEntryPoint(CurElfFile);
  if (ELFAPI_GetRelocRangeCount()) a = ELFAPI_RelocateAddr(a, 1, 0);
  return a;
}

U64 ELF_GetLowestLoadAddr() {
  U64 low = ~0ull;
  for (U32 i = 0; i < IMG_State.segmentCount; i++) {
    const IMG_SEGMENT& s = IMG_State.segments[i];
    if (s.data && s.firstAddress < low) low = s.firstAddress;
  }
  return low;
}
