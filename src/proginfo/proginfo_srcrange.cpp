// proginfo_srcrange.cpp: the source locations of a whole address range in
// one pass over the line map, for callers that walk code address by address
// (the disassembly export): the answer ELF_GetSrcLocAtAddr gives for every
// address, as runs of addresses that share a location.

#include <algorithm>
#include "proginfo/proginfo_store.h"

namespace {

// The location ELF_GetSrcLocAtAddr gives at a row address.
CSrcLoc _RowLoc(size_t row) { return PI_LastLocAtRow(row); }

// Appends [start, end) with a location, joined to the run before when that
// has the same location.
void _Add(ELF_SRCLOC_RUNS& out, U64 start, U64 end, const CSrcLoc& loc) {
  if (start >= end) return;
  if (!out.empty() && out.back().end == start && out.back().loc == loc) {
    out.back().end = end;
    return;
  }
  out.push_back(ELF_SRCLOC_RUN{start, end, loc});
}

// The outermost function of every address of a range, as ELF_GetFuncAtAddr
// gives it: the answer changes only where a function interval starts or
// ends, so it is asked once per piece between those boundaries.
class CFuncPieces {
 public:
  CFuncPieces(U64 start, U64 end) {
    std::vector<FUNC_INTERVAL> found;
    FuncIntervalTree.CollectOverlaps(start, end - 1, found);
    m_cuts.reserve(2 * found.size() + 2);
    m_cuts.push_back(start);
    m_cuts.push_back(end);
    for (const FUNC_INTERVAL& i : found) {
      if (i.start > start && i.start < end) m_cuts.push_back(i.start);
      if (i.end != ~0ull && i.end + 1 > start && i.end + 1 < end) m_cuts.push_back(i.end + 1);
    }
    std::sort(m_cuts.begin(), m_cuts.end());
    m_cuts.erase(std::unique(m_cuts.begin(), m_cuts.end()), m_cuts.end());
    m_funcs.resize(m_cuts.size() - 1);
    for (size_t k = 0; k + 1 < m_cuts.size(); k++) m_funcs[k] = ELF_GetFuncAtAddr(m_cuts[k], true);
  }
  // The piece that holds an address; addresses are asked in ascending order.
  void Seek(U64 addr) {
    while (m_at + 2 < m_cuts.size() && m_cuts[m_at + 1] <= addr) m_at++;
  }
  ELF_SYM_HANDLE Func() const { return m_funcs[m_at]; }
  U64 PieceEnd() const { return m_cuts[m_at + 1]; }

 private:
  std::vector<U64> m_cuts;   // piece boundaries, ascending, the range's ends included
  std::vector<ELF_SYM_HANDLE> m_funcs;
  size_t m_at = 0;
};

}  // namespace

ELF_SRCLOC_RUNS ELF_GetSrcLocRuns(U64 start, U64 end) {
  ELF_SRCLOC_RUNS out;
  if (start >= end) return out;
  QMutexLocker lock(&ProgramInfoMutex);
  const PI_ADDR_LIST& rows = PI.lineAddrs;
  if (rows.empty()) {
    _Add(out, start, end, CSrcLoc());
    return out;
  }
  CFuncPieces funcs(start, end);
  // The row at or after the start, and the row before it.
  size_t next = rows.LowerBound(start);
  bool havePrev = next > 0 && rows[next - 1] != ~0ull;
  size_t prev = havePrev ? next - 1 : 0;
  ELF_SYM_HANDLE prevFunc = havePrev ? ELF_GetFuncAtAddr(rows[prev], true) : 0;
  CSrcLoc prevLoc = havePrev ? _RowLoc(prev) : CSrcLoc();
  U64 a = start;
  while (a < end) {
    funcs.Seek(a);
    if (next < rows.size() && rows[next] == a) {
      // A row address: its own location. The address all ones is never one.
      prev = next++;
      havePrev = true;
      prevFunc = funcs.Func();
      prevLoc = _RowLoc(prev);
      _Add(out, a, a + 1, prevLoc);
      a++;
      continue;
    }
    const U64 gapEnd = next < rows.size() ? std::min(rows[next], end) : end;
    if (!havePrev) {
      _Add(out, a, gapEnd, CSrcLoc());
      a = gapEnd;
      continue;
    }
    // Up to 256 bytes after the row before take its location where the
    // outermost function that holds them is the one that holds the row.
    const U64 b = rows[prev];
    const U64 reach = b + 257 < b ? ~0ull : b + 257;
    const U64 nearEnd = std::max(a, std::min(gapEnd, reach));
    while (a < nearEnd) {
      funcs.Seek(a);
      const U64 to = std::min(nearEnd, funcs.PieceEnd());
      const ELF_SYM_HANDLE f = funcs.Func();
      _Add(out, a, to, f && f == prevFunc ? prevLoc : CSrcLoc());
      a = to;
    }
    _Add(out, a, gapEnd, CSrcLoc());
    a = gapEnd;
  }
  return out;
}
