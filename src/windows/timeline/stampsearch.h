// stampsearch.h: the look-up the sample stores share: in n time stamps held
// in rising order, the index of the sample stamped `target`, else of the
// last one before it, found by halving the range (log2(n) reads of
// `stamp(index)`). Header only; any thread, as the store it reads.
#pragma once

#include "foundation/types.h"

template <typename T, typename StampAt>
U64 SAMPLE_FindStamp(U64 n, T target, StampAt stamp) {
  U64 lo = 0, hi = n, steps = n;
  T lower = 0, upper = 0;
  for (;;) {
    if (target == lower) return lo;
    const U64 mid = (lo + hi) / 2;
    const T s = stamp(mid);
    if (s < target) {
      lo = mid;
      lower = s;
    } else {
      hi = mid;
      upper = s;
    }
    if (steps < 2) return (target == upper && target != lower) ? hi : lo;
    steps /= 2;
  }
}
