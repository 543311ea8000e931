// proginfo_filemap.cpp: the function interval tree, the functions of each
// source file and the merged code ranges of every file.

#include <algorithm>
#include <vector>
#include "foundation/data/ranges.h"
#include "proginfo/proginfo_store.h"

bool PI_IsCodeStart(U64 addr) {
  return addr != 0 || ELFAPI_IsExecAddr(CurElfFile, 0);
}

// Interval of a range with its closed end at its last byte; size 0 covers nothing.
static bool _AddInterval(U64 start, U64 size, ELF_SYM_HANDLE h) {
  if (!PI_PassesImageTest(start) || !PI_IsCodeStart(start) || size == 0 || start == ~0ull)
    return false;
  U64 e = start + size;
  PI.funcIntervals.push_back({start, e < start ? ~0ull : e - 1, h});
  return true;
}

// Every piece of an inline expansion: optimised code splits one expansion
// over several ranges, and each must lead back to its caller.
static void _AddExpansion(ELF_SYM_HANDLE x) {
  enum { kMaxPieces = 256 };
  ELF_ADDR_RANGE pieces[kMaxPieces];
  I32 n = ELFAPI_GetRelocatedSymAddrRanges(x, kMaxPieces, pieces);
  if (n <= 1) {
    CAddrRange r = ELF_GetSymAddrRange(x);
    _AddInterval(r.start, r.size, x);
    return;
  }
  for (I32 k = 0; k < n && k < kMaxPieces; k++) {
    const ELF_ADDR_RANGE p = PI_AlignCodePiece(pieces[k]);
    if (p.end > p.start) _AddInterval(p.start, p.end - p.start, x);
  }
}

void ELF_BuildFuncIntervalTree() {
  QMutexLocker lock(&ProgramInfoMutex);
  PI.funcIntervals.clear();
  // The function list holds functions only (ELF_BuildFuncList takes
  // subprograms and function symbols): no need to ask each for its tag.
  for (ELF_SYM_HANDLE h : FuncList) {
    CAddrRange r = ELF_GetSymAddrRange(h);
    _AddInterval(r.start, r.size, h);
  }
  // All expansions, whatever their origin: a lambda's body has no code of
  // its own but must show in the chain. Handles grow with the entry's
  // offset, so of two expansions with one range the outer comes first.
  std::vector<ELF_SYM_HANDLE> expansions;
  const QHash<ELF_SYM_HANDLE, QList<ELF_SYM_HANDLE>>& m = PI.inlineExpansions.Map();
  for (QHash<ELF_SYM_HANDLE, QList<ELF_SYM_HANDLE>>::const_iterator it = m.begin(); it != m.end(); ++it)
    expansions.insert(expansions.end(), it.value().begin(), it.value().end());
  std::sort(expansions.begin(), expansions.end());
  for (ELF_SYM_HANDLE x : expansions) _AddExpansion(x);
  CIntervalTree tree(PI.funcIntervals, 16);
  FuncIntervalTree.Take(tree);
  // The tree holds them all.
  std::vector<FUNC_INTERVAL>().swap(PI.funcIntervals);
}

// The file of the last location at a line-map address, as
// ELF_GetFileNoAtAddr gives it there, without building the location list;
// false when the address starts no row.
static bool _FileAtRowAddr(U64 addr, U32* fileNo) {
  if (addr == ~0ull) return false;
  const PI_ADDR_LIST& v = PI.lineAddrs;
  size_t i = v.LowerBound(addr);
  if (i == v.size() || v[i] != addr) return false;
  if (i + 1 >= PI.lineLocStart.size()) return false;
  U32 b = PI.lineLocStart[i], e = PI.lineLocStart[i + 1];
  if (b >= e || e > PI.lineLocs.size()) return false;
  U32 f = PI.lineLocs[e - 1].fileNo;
  bool inside = addr >= PI.fileLowAddr.value(f, 0) && addr <= PI.fileHighAddr.value(f, 0);
  *fileNo = inside ? f : 0xFFFFFFFFu;
  return true;
}

static const U32 NO_FILE = 0xFFFFFFFFu;

// The file a function or expansion of the given range belongs to, or
// NO_FILE.
static U32 _FileOfRange(const CAddrRange& r) {
  U32 n = NO_FILE;
  // Most functions start at a row: then it has a location there.
  if (_FileAtRowAddr(r.start, &n)) return n;
  if (!ELF_HasSrcLocAtAddr(r.start) && !(ELF_GetNextLineAddr(r.start) < PI_End(r.start, r.size))) return NO_FILE;
  return ELF_GetFileNoAtAddr(r.start);
}

void ELF_BuildFileFuncMap() {
  QMutexLocker lock(&ProgramInfoMutex);
  // The functions, then every expansion, in the order the map takes them.
  std::vector<ELF_SYM_HANDLE> handles(FuncList.begin(), FuncList.end());
  const QHash<ELF_SYM_HANDLE, QList<ELF_SYM_HANDLE>>& m = PI.inlineExpansions.Map();
  for (QHash<ELF_SYM_HANDLE, QList<ELF_SYM_HANDLE>>::const_iterator it = m.begin(); it != m.end(); ++it)
    handles.insert(handles.end(), it.value().begin(), it.value().end());
  std::vector<CAddrRange> ranges(handles.size());
  std::vector<U32> order(handles.size());
  for (size_t k = 0; k < handles.size(); k++) {
    ranges[k] = ELF_GetSymAddrRange(handles[k]);
    order[k] = (U32)k;
  }
  // Their files are looked up in address order, so that one look-up into
  // the line map lands near the one before (in the order the map takes
  // them, every look-up would wander through all of it).
  std::sort(order.begin(), order.end(), [&ranges](U32 a, U32 b) { return ranges[a].start < ranges[b].start; });
  std::vector<U32> files(handles.size(), NO_FILE);
  for (U32 k : order) files[k] = _FileOfRange(ranges[k]);
  for (size_t k = 0; k < handles.size(); k++)
    if (files[k] != NO_FILE) PI.funcsByFile.Insert(files[k], handles[k]);
}

void ELF_BuildFileAddrRanges() {
  QMutexLocker lock(&ProgramInfoMutex);
  // Expansions take no part: their code lies within their callers'. The
  // tags are asked in handle order, in which the reader keeps its records
  // of the entries.
  std::vector<ELF_SYM_HANDLE> expansions;
  {
    std::vector<ELF_SYM_HANDLE> all;
    const QHash<U32, QList<ELF_SYM_HANDLE>>& m = PI.funcsByFile.Map();
    for (QHash<U32, QList<ELF_SYM_HANDLE>>::const_iterator it = m.begin(); it != m.end(); ++it)
      all.insert(all.end(), it.value().begin(), it.value().end());
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    for (ELF_SYM_HANDLE h : all)
      if (ELFAPI_GetSymTag(h) == 29) expansions.push_back(h);
  }
  for (QHash<U32, QString>::const_iterator f = PI.srcFilePaths.begin(); f != PI.srcFilePaths.end(); ++f) {
    U32 n = f.key();
    QAddrRanges ranges;
    for (ELF_SYM_HANDLE h : PI.funcsByFile.Values(n))
      if (!std::binary_search(expansions.begin(), expansions.end(), h)) ranges.append(ELF_GetSymAddrRange(h));
    if (ranges.size() >= 2) {
      UTIL_MergeAddressRanges(ranges, 0);
      std::sort(ranges.begin(), ranges.end(),
                [](const CAddrRange& a, const CAddrRange& b) { return a.start < b.start; });
    }
    if (ranges.isEmpty()) {
      PI.fileAddrSpan[n] = CAddrRange(0, 0);
      PI.fileAddrRanges[n] = QAddrRanges();
    } else {
      PI.fileAddrRanges[n] = ranges;
      U64 e = ranges.last().End();
      PI.fileAddrSpan[n] = CAddrRange(ranges.first().start, e - ranges.first().start);
    }
  }
}
