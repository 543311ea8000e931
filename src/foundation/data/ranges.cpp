// ranges.cpp: merging and subtracting address ranges, merging memory blocks,
// 1-2-5 chart steps and the djb2 text hash.
#include "foundation/data/ranges.h"

#include <algorithm>
#include <cmath>
#include "foundation/text/str.h"

static U64 _EndOf(U64 start, U64 size) {
  U64 e = start + size;
  return e < start ? ~0ULL : e;
}

void UTIL_MergeAddressRanges(QAddrRanges& ranges, U64 gap) {
  if (ranges.isEmpty()) return;
  if (ranges.size() >= 2) {
    std::sort(ranges.begin(), ranges.end(),
              [](const CAddrRange& a, const CAddrRange& b) { return a.start < b.start; });
  }
  QAddrRanges merged;
  int i = 0;
  while (i < ranges.size()) {
    U64 s = ranges[i].start;
    // A range reaching the top of the address space must not wrap to an
    // end below its start (it would come out empty).
    U64 d = _EndOf(ranges[i].start, ranges[i].size);
    i++;
    while (i < ranges.size()) {
      U64 reach = d + gap < d ? ~0ULL : d + gap;
      if (ranges[i].start > reach) break;
      U64 e = _EndOf(ranges[i].start, ranges[i].size);
      if (e >= d) d = e;
      i++;
    }
    merged.append(CAddrRange(s, d > s ? d - s : 0));
  }
  ranges = merged;
}

void UTIL_MergeMemBlocks(QMemBlocks& blocks) {
  if (blocks.isEmpty()) return;
  std::stable_sort(blocks.begin(), blocks.end(),
                   [](const CMemBlock& a, const CMemBlock& b) { return a.address < b.address; });
  QMemBlocks merged;
  int i = 0;
  U64 delta = 0;
  while (i < blocks.size()) {
    int first = i;
    U64 start = blocks[i].address;
    U64 end = _EndOf(start, (U64)blocks[i].data.size());
    i++;
    while (i < blocks.size() && blocks[i].address <= end) {
      U64 e = _EndOf(blocks[i].address, (U64)blocks[i].data.size());
      if (e > end) end = e;
      i++;
    }
    CMemBlock out;
    out.address = start;
    out.size = end - start;
    out.data = QByteArray((int)(end - start), 0);
    for (int k = first; k < i; k++) {
      const CMemBlock& b = blocks[k];
      memcpy(out.data.data() + (b.address - start), b.data.constData(), (size_t)b.data.size());
    }
    delta = blocks[first].address - blocks[first].virtAddress;
    merged.append(out);
  }
  for (CMemBlock& b : merged) b.virtAddress = b.address - delta;
  blocks = merged;
}

void UTIL_SubtractAddressRanges(QAddrRanges& result, const QAddrRanges& ranges, const QAddrRanges& removed) {
  result.clear();
  // Boundaries with their kind; at equal values the order is range start,
  // range end, removed start, removed end.
  struct Boundary {
    U64 at;
    int kind;  // 0 range start, 1 range end, 2 removed start, 3 removed end
  };
  QList<Boundary> bounds;
  bounds.reserve((ranges.size() + removed.size()) * 2);
  for (const CAddrRange& r : ranges) {
    bounds.append({r.start, 0});
    bounds.append({_EndOf(r.start, r.size), 1});
  }
  for (const CAddrRange& r : removed) {
    bounds.append({r.start, 2});
    bounds.append({_EndOf(r.start, r.size), 3});
  }
  std::stable_sort(bounds.begin(), bounds.end(), [](const Boundary& a, const Boundary& b) {
    return a.at != b.at ? a.at < b.at : a.kind < b.kind;
  });
  int A = 0, B = 0;
  bool open = false;
  U64 openAt = 0;
  for (const Boundary& b : bounds) {
    switch (b.kind) {
    case 0: A++; break;
    case 1: A--; break;
    case 2: B++; break;
    default: B--; break;
    }
    bool inside = A > 0 && B == 0;
    if (inside && !open) {
      open = true;
      openAt = b.at;
    } else if (!inside && open) {
      open = false;
      // A removed range that starts where a range starts would leave an
      // empty piece behind; it covers nothing, so it is not kept.
      if (b.at > openAt) result.append(CAddrRange(openAt, b.at - openAt));
    }
  }
}

int UTIL_DecimalExponent(U64 value) {
  int e = 0;
  while (value >= 10) {
    value /= 10;
    e++;
  }
  return e;
}

double UTIL_RoundToNiceStep(bool up, double x) {
  if (x == 0.0) return 0.0;
  bool inverted = x < 1.0;
  double y = inverted ? 1.0 / x : x;
  if (inverted) up = !up;
  U64 whole = y >= 1.8446744073709552e19 ? ~0ULL : (U64)y;
  double e = std::pow(10.0, UTIL_DecimalExponent(whole));
  double m = y / e;
  double f;
  if (up) f = m <= 1 ? 1 : m <= 2 ? 2 : m <= 5 ? 5 : 10;
  else f = m < 2 ? 1 : m < 5 ? 2 : m < 10 ? 5 : 10;
  return inverted ? 1.0 / (e * f) : e * f;
}

U32 UTIL_HashBytes(const char* text) {
  if (!text) return 0;
  U32 h = 5381;
  for (const char* p = text; *p; p++) h = h * 33 + (U32)(I32)(signed char)*p;
  return h;
}

U32 UTIL_HashString(const QString& text) {
  if (text.isEmpty()) return 5381;
  return UTIL_HashBytes(STR_PutInUtf8Ring(text.toUtf8()));
}
