// records.h: the small value records that subsystems pass around (address
// ranges, blocks of target memory). Any thread; plain values.
#pragma once

#include "foundation/types.h"

#include <QByteArray>
#include <QList>

// A span of target addresses. The end is start + size, all ones on overflow.
struct CAddrRange {
  U64 start = 0;   // first address
  U64 size = 0;    // number of bytes

  CAddrRange() = default;
  CAddrRange(U64 s, U64 n) : start(s), size(n) {}
  U64 End() const { U64 e = start + size; return e < start ? ~U64(0) : e; }
  bool operator==(const CAddrRange& o) const { return start == o.start && size == o.size; }
  bool operator!=(const CAddrRange& o) const { return !(*this == o); }
};
typedef QList<CAddrRange> QAddrRanges;

// A block of target memory: where it lives and its bytes.
struct CMemBlock {
  U64 address = 0;     // load address: where the bytes go in target memory
  U64 size = 0;        // number of bytes in data
  U64 virtAddress = 0; // run address (differs from address for copied sections)
  U64 memSize = 0;     // size in target memory; above size for a zero-filled tail
  QByteArray data;     // the bytes
  QByteArray data2;    // second array, caller-defined (the data-file loader leaves it empty)

  bool operator<(const CMemBlock& o) const { return address < o.address; }
};
typedef QList<CMemBlock> QMemBlocks;
