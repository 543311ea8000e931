// proginfo_coderanges.cpp: the one address range of a symbol, code and data
// inside ranges, and the runs of source lines in a range, walked address by
// address (ranges over 10,000,000 bytes are refused).

#include <QHash>
#include <algorithm>
#include <vector>
#include "foundation/app/log.h"
#include "foundation/data/ranges.h"
#include "foundation/files/vxfile.h"
#include "foundation/text/numformat.h"
#include "proginfo/proginfo_hooks.h"
#include "proginfo/proginfo_store.h"

// Reduces a symbol's address pieces to one range, and splits a range into code pieces or into runs
// of source lines. ELF_ClassifyAddr separates data from the rest for ELF_GetCodePieces, while
// ELF_GetFuncLineRanges and ELF_GetLineRangesInRange share _WalkRuns and differ in what they
// record at its boundaries. The lookups call one another with ProgramInfoMutex held, so the thread
// that holds it must be able to lock it again.
ELF_ADDR_RANGE PI_AlignCodePiece(const ELF_ADDR_RANGE& piece) {
  const U32 align = PROGINFO_InstAlignment();
  // A start of ~0 means no address and is left as it is. With alignment 2 a piece 0x8001..0x8011
  // has offset 1 and becomes 0x8000..0x8010: both ends move together, which keeps the size.
  const U64 off = align > 1 && piece.start != ~0ull ? piece.start % align : 0;
  if (off == 0) return piece;
  return ELF_ADDR_RANGE{piece.start - off, piece.end >= off ? piece.end - off : 0};
}

CAddrRange ELF_ReadSymAddrRange(ELF_SYM_HANDLE h) {
  QMutexLocker lock(&ProgramInfoMutex);
  bool relocated = ELFAPI_GetRelocRangeCount() != 0;
  auto read = [&](U32 n, ELF_ADDR_RANGE* out) {
    return relocated ? ELFAPI_GetRelocatedSymAddrRanges(h, n, out) : ELFAPI_GetSymAddrRanges(h, n, out);
  };
  // Into room on the stack first (as much as a symbol with many ranges
  // needs); most symbols have one range.
  enum { kFew = 100 };
  ELF_ADDR_RANGE few[kFew];
  const ELF_ADDR_RANGE* pieces = few;
  std::vector<ELF_ADDR_RANGE> buf;
  I32 n = read(kFew, few);
  if (n <= 0) return CAddrRange(0, 0);
  if (n == 1) {
    const ELF_ADDR_RANGE p = PI_AlignCodePiece(few[0]);
    if (p.start < p.end) return CAddrRange(p.start, p.end - p.start);
    // An empty piece at a non-zero address still yields that address with size 0; a start of 0
    // counts as no range.
    return p.start != 0 ? CAddrRange(p.start, 0) : CAddrRange(0, 0);
  }
  if (n > kFew) {
    try {
      buf.assign((size_t)n, ELF_ADDR_RANGE{0, 0});
    } catch (...) {
      return CAddrRange(0, 0);
    }
    // The count may differ on the second read; the smaller one keeps the loop below inside the
    // buffer.
    n = qMin(n, read((U32)n, buf.data()));
    if (n <= 0) return CAddrRange(0, 0);
    pieces = buf.data();
  }
  QAddrRanges taken;
  for (I32 i = 0; i < n; i++) {
    const ELF_ADDR_RANGE p = PI_AlignCodePiece(pieces[(size_t)i]);
    if (p.start < p.end) taken.append(CAddrRange(p.start, p.end - p.start));
    else if (p.start != 0) taken.append(CAddrRange(p.start, 0));
  }
  // Merging comes before the test below, so pieces that it joins into one raise no warning.
  if (taken.size() >= 2) UTIL_MergeAddressRanges(taken, PROGINFO_MaxInstLen());
  if (taken.size() >= 2 && !PI.multiPieceWarned) {
    LOG_GuiFileOnly(VxFile::GetFileName(ProgramFilePath) +
                    " contains functions with multi-piece address ranges. These are currently not "
                    "supported and reduced to first piece.");
    PI.multiPieceWarned = true;
  }
  return taken.isEmpty() ? CAddrRange(0, 0) : taken.first();
}

// Returns 1 for data, 0 for the address that ELF_GetSrcLineAddr gives for its line, and -1 when
// neither applies. Data is tested first and wins over line rows. -1 does not mean data:
// ELF_GetCodePieces treats it like code.
int ELF_ClassifyAddr(U64 addr) {
  QMutexLocker lock(&ProgramInfoMutex);
  bool data = false;
  if (PROGINFO_CodeLabelAt(addr, nullptr, &data, nullptr) && data) return 1;
  ELF_SYM_HANDLE s = ELF_GetElfSymAtAddr(addr);
  if (s && ELFAPI_GetSymTag(s) == 1) return 1;
  CSrcLoc loc = ELF_GetSrcLocAtAddr(addr);
  if (loc.IsValid() && ELF_GetSrcLineAddr(loc) == addr) return 0;
  return -1;
}

static QString _Hex(U64 v) { return STR_FormatHexGrouped(v, 0, true, false, false); }

static U64 _AlignDown(U64 a) {
  U32 al = PROGINFO_InstAlignment();
  return a == ~0ull ? a : a - a % al;
}

// Follows the symbol addresses through the range and switches between code and data at each. With
// code at 0x100, data at 0x120 and code at 0x130, the range 0x100..0x140 gives 0x100..0x120 and
// 0x130..0x140. The range comes back whole when there are no symbols, none at or before its start,
// or it is too large. The address list must ascend for the binary search.
QAddrRanges ELF_GetCodePieces(const CAddrRange& range) {
  QMutexLocker lock(&ProgramInfoMutex);
  if (PI.elfSymList.isEmpty()) return QAddrRanges{range};
  if (range.size > ELF_RANGE_WALK_LIMIT) {
    LOG_GuiWarning("Size of symbol @ " + _Hex(range.start) + " exceeds limit for source line count analysis");
    return QAddrRanges{range};
  }
  const std::vector<U64>& v = PI.elfSymAddrList;
  std::vector<U64>::const_iterator it = std::upper_bound(v.begin(), v.end(), range.start);
  if (it == v.begin()) return QAddrRanges{range};
  // The last symbol at or before the start decides whether the range begins in data.
  U64 b = *(it - 1);
  U64 end = range.End();
  bool inData = ELF_ClassifyAddr(b) == 1;
  U64 pieceStart = range.start;
  QAddrRanges pieces;
  bool closed = false;
  for (; it != v.end(); ++it) {
    U64 f = _AlignDown(*it);
    bool nextData = ELF_ClassifyAddr(f) == 1;
    if (f >= end) {
      if (!inData) pieces.append(CAddrRange(pieceStart, end > pieceStart ? end - pieceStart : 0));
      closed = true;
      break;
    }
    if (inData && !nextData) pieceStart = f;
    // Aligning down can put f before an unaligned range start; the comparison then gives size 0
    // instead of a wrapped one.
    if (!inData && nextData) pieces.append(CAddrRange(pieceStart, f > pieceStart ? f - pieceStart : 0));
    inData = nextData;
  }
  // Reached when the symbols run out before the range ends, so the last code piece is still open.
  if (!closed && !inData) pieces.append(CAddrRange(pieceStart, end > pieceStart ? end - pieceStart : 0));
  return pieces;
}

// Walks a range address by address in steps of the instruction alignment
// and calls back at every address where a run ends or begins: where the
// current location (file, line) changes, and at the range end. The current
// location is (0, 0) at data, else the address's valid location, else the
// previous one. A run still open when an unaligned end is passed is not
// closed.
template <class F>
static void _WalkRuns(const CAddrRange& range, F atBoundary) {
  U64 end = range.End();
  U32 align = PROGINFO_InstAlignment();
  CSrcLoc cur;
  U64 prevKey = 0;
  bool first = true;
  for (U64 a = _AlignDown(range.start);; a += align) {
    if (a < end) {
      if (PROGINFO_IsDataAddr(a)) {
        cur = CSrcLoc();
      } else {
        CSrcLoc l = ELF_GetSrcLocAtAddr(a);
        // An address without a location keeps the previous line, so the gap counts towards that
        // line's run.
        if (l.IsValid()) cur = l;
      }
    }
    U64 key = PI_LineKey(cur);
    if (first || key != prevKey || a == end) atBoundary(a, first, prevKey, cur, a < end);
    prevKey = key;
    first = false;
    // The second test stops the walk at the top of the address space, where a + align would wrap
    // to a low address.
    if (a >= end || a + align < a) break;
  }
}

QAddrRanges ELF_GetFuncLineRanges(const CAddrRange& range) {
  QAddrRanges out;
  if (range.start == ~0ull || range.size == 0 || !PROGINFO_CoreReady()) return out;
  if (range.size > ELF_RANGE_WALK_LIMIT) {
    LOG_GuiWarning("Size of function @ " + _Hex(range.start) + " exceeds limit for source line count analysis");
    return out;
  }
  QMutexLocker lock(&ProgramInfoMutex);
  QHash<U64, CAddrRange> table;   // (file, line) -> {first address, size}
  QList<U64> order;
  _WalkRuns(range, [&](U64 a, bool first, U64 endedKey, const CSrcLoc& cur, bool inside) {
    QHash<U64, CAddrRange>::iterator e = first ? table.end() : table.find(endedKey);
    // The ended run is sized before the insert below, which may rehash the table and invalidate
    // the iterator.
    if (e != table.end()) e->size = a - e->start;
    U64 key = PI_LineKey(cur);
    if (cur.IsValid() && inside && !table.contains(key)) {
      table.insert(key, CAddrRange(a, 0));
      order.append(key);
    }
  });
  for (U64 k : order) out.append(table.value(k));
  return out;
}

// Unlike ELF_GetFuncLineRanges, this keeps separate runs apart: two runs of one line give two
// ranges, each sized when its run ends.
QAddrRanges ELF_GetLineRangesInRange(const CSrcLoc& loc, const CAddrRange& range) {
  QAddrRanges out;
  if (range.start == ~0ull || range.size == 0 || !PROGINFO_CoreReady()) return out;
  if (range.size > ELF_RANGE_WALK_LIMIT) {
    LOG_GuiWarning("Size of function @ " + _Hex(range.start) + " exceeds limit for instruction count analysis");
    return out;
  }
  QMutexLocker lock(&ProgramInfoMutex);
  U64 want = PI_LineKey(loc);
  _WalkRuns(range, [&](U64 a, bool first, U64 endedKey, const CSrcLoc& cur, bool inside) {
    if (!first && endedKey == want && !out.isEmpty()) out.last().size = a - out.last().start;
    if (PI_LineKey(cur) == want && inside) out.append(CAddrRange(a, 0));
  });
  return out;
}

U64 ELF_SumFileCodeRanges(U32 fileNo) {
  QMutexLocker lock(&ProgramInfoMutex);
  U64 sum = 0;
  for (const CAddrRange& r : PI.fileAddrRanges.value(fileNo)) sum += r.size;
  return sum;
}
