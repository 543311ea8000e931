// stampsearch.h: the look-up the sample stores share: in n time stamps held
// in rising order, the index of the sample stamped `target`, else of the
// last one before it, found by halving the range (log2(n) reads of
// `stamp(index)`). Header only; any thread, as the store it reads.
#pragma once

#include <QList>
#include <cmath>

#include "foundation/types.h"

// The spacing in picoseconds of the sampling rate (samples a second, from
// `rates`) whose period lies nearest a mean spacing of `meanUs`
// microseconds; 1 s when no rate has a period.
inline I64 SAMPLE_NearestRateSpacing(U64 meanUs, const QList<I64>& rates) {
  double best = INFINITY, bestDist = INFINITY;
  for (int i = 0; i < rates.size(); ++i) {
    const double period = rates[i] ? 1e6 / (double)rates[i] : INFINITY;
    const double dist = std::fabs(period - (double)meanUs);
    if (i == 0 || dist < bestDist) {
      best = period;
      bestDist = dist;
    }
  }
  return std::isfinite(best) ? (I64)best * 1000000ll : 1000000000000ll;
}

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
