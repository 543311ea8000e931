// tl_feeder.h: hands the trace store's addresses to the timeline engine as
// the timeline window's periodic update does: the first batch holds the
// halted PC (-1 when unknown) before trace addresses 0 .. k-1, every later
// batch the next k addresses (they precede the previous batch in time), k
// at most the probe's read size, up to the size of the store's newest
// block. GUI thread only.
#pragma once

#include <algorithm>
#include <vector>

#include "trace/itrace.h"
#include "ui/windows/timeline/tl_engine.h"

namespace tlfeed {

// One feed; the number of addresses handed over (0: nothing new).
inline U64 FeedOnce(U64 pc, U64 maxRead) {
  const U64 n = TL_GetReceivedTotal();
  const U64 b = n ? n - 1 : 0;
  const U64 d = ITRACE_GetInstCountToBlockEnd(0);
  if (d <= b) return 0;
  const U64 k = std::min(d - b, maxRead);
  std::vector<U64> batch;
  if (n == 0) batch.push_back(pc);
  for (U64 i = b; i < b + k; ++i) batch.push_back(ITRACE_GetInst(i));
  TL_ProcessInstructions((U32)batch.size(), batch.data());
  return batch.size();
}

// Feeds until the newest block is handed over.
inline void FeedAll(U64 pc, U64 maxRead) {
  while (FeedOnce(pc, maxRead)) {
  }
}

// The positions' addresses, oldest first, as the engine numbers them: the
// newest block reversed, then the PC.
inline std::vector<U64> Positions(U64 pc) {
  std::vector<U64> a;
  const U64 d = ITRACE_GetInstCountToBlockEnd(0);
  for (U64 i = d; i-- > 0;) a.push_back(ITRACE_GetInst(i));
  a.push_back(pc);
  return a;
}

}  // namespace tlfeed
