// stampsearch.h: the look-up the sample stores share: in n time stamps held
// in rising order, the index of the sample stamped `target` (the first of
// equal stamps), else of the last one before it (0 when none lies before),
// found by halving the range (log2(n) reads of `stamp(index)`); and the
// same look-up from a guess of the answer (a painter's pixel columns guess
// from the columns before), which reads the stamps near the guess only.
// Header only; any thread, as the store it reads.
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

// The same answer as SAMPLE_FindStamp for stamps in rising order, found
// from a guess of it: a search widening from `guess` (forward or back),
// then halving what it found. A good guess reads a few stamps beside it; a
// bad one about twice the stamps of the halving search.
template <typename T, typename StampAt>
U64 SAMPLE_FindStampNear(U64 n, T target, U64 guess, StampAt stamp) {
  if (n == 0) return 0;
  if (guess >= n) guess = n - 1;
  // The first index whose stamp is target or more (n: none) lies in
  // (lo, hi]; lo holds a stamp below target, or is ~0 for none.
  U64 lo = ~0ull, hi = n;
  if (stamp(guess) < target) {
    lo = guess;
    for (U64 step = 1; lo + step < n; step *= 2) {
      if (!(stamp(lo + step) < target)) {
        hi = lo + step;
        break;
      }
      lo += step;
    }
  } else {
    hi = guess;
    for (U64 step = 1; hi > 0; step *= 2) {
      const U64 at = hi > step ? hi - step : 0;
      if (stamp(at) < target) {
        lo = at;
        break;
      }
      hi = at;
    }
  }
  while (hi - (lo + 1) > 0) {  // lo + 1 wraps to 0 for none
    const U64 mid = (lo + 1) + (hi - (lo + 1)) / 2;
    if (stamp(mid) < target)
      lo = mid;
    else
      hi = mid;
  }
  const U64 below = hi;
  if (below == 0) return 0;
  if (below < n && !(target < stamp(below)) && !(stamp(below) < target)) return below;
  return below - 1;
}
