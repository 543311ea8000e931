// proginfo_filemap.cpp: the function interval tree, the functions of each
// source file and the merged code ranges of every file.

#include <algorithm>
#include "foundation/data/ranges.h"
#include "proginfo/proginfo_store.h"

// Interval of a range with its closed end two below the end address.
static bool _MakeInterval(const CAddrRange& r, ELF_SYM_HANDLE h, FUNC_INTERVAL* out) {
  if (!PI_PassesImageTest(r.start) || r.size == 0 || r.start == ~0ull) return false;
  U64 e = r.start + r.size;
  out->start = r.start;
  out->end = e < r.start ? ~0ull - 2 : e - 2;
  out->handle = h;
  return true;
}

void ELF_BuildFuncIntervalTree() {
  QMutexLocker lock(&ProgramInfoMutex);
  PI.funcIntervals.clear();
  FUNC_INTERVAL iv;
  for (ELF_SYM_HANDLE h : FuncList) {
    if (!ELF_IsFunction(h)) continue;
    if (_MakeInterval(ELF_GetSymAddrRange(h), h, &iv)) PI.funcIntervals.push_back(iv);
    for (ELF_SYM_HANDLE x : PI.inlineExpansions.Values(h))
      if (_MakeInterval(ELF_GetSymAddrRange(x), x, &iv)) PI.funcIntervals.push_back(iv);
  }
  CIntervalTree tree(PI.funcIntervals, 16, 0, 0);
  FuncIntervalTree.Assign(tree);
}

static void _FileFunc(ELF_SYM_HANDLE h) {
  CAddrRange r = ELF_GetSymAddrRange(h);
  U64 end = PI_End(r.start, r.size);
  QMutexLocker lock(&ProgramInfoMutex);
  if (!ELF_HasSrcLocAtAddr(r.start) && !(ELF_GetNextLineAddr(r.start) < end)) return;
  U32 n = ELF_GetFileNoAtAddr(r.start);
  if (n != 0xFFFFFFFFu) PI.funcsByFile.Insert(n, h);
}

void ELF_BuildFileFuncMap() {
  QMutexLocker lock(&ProgramInfoMutex);
  for (ELF_SYM_HANDLE h : FuncList) _FileFunc(h);
  const QHash<ELF_SYM_HANDLE, QList<ELF_SYM_HANDLE>>& m = PI.inlineExpansions.Map();
  for (QHash<ELF_SYM_HANDLE, QList<ELF_SYM_HANDLE>>::const_iterator it = m.begin(); it != m.end(); ++it)
    for (ELF_SYM_HANDLE x : it.value()) _FileFunc(x);
}

void ELF_BuildFileAddrRanges() {
  QMutexLocker lock(&ProgramInfoMutex);
  for (QHash<U32, QString>::const_iterator f = PI.srcFilePaths.begin(); f != PI.srcFilePaths.end(); ++f) {
    U32 n = f.key();
    QAddrRanges ranges;
    for (ELF_SYM_HANDLE h : PI.funcsByFile.Values(n))
      if (ELFAPI_GetSymTag(h) != 29) ranges.append(ELF_GetSymAddrRange(h));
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
