// bench_quick.h: the quick form of the benchmarks. With ZELTA_BENCH_QUICK
// set (to anything but "0"; `scripts/run_benches.sh --quick` sets it, as CI
// runs it) every benchmark runs once on a small input, few rounds or a short
// session, so that a run of every program proves that each benchmark still
// works and measures something in a few minutes. The figures to read are the
// full form's (`make bench`, `scripts/run_benches.sh` without --quick): the
// quick one's sizes are not comparable with them.
#pragma once

#include <cstdlib>
#include <cstring>

namespace benchquick {

inline bool On() {
  static const bool on = [] {
    const char* v = std::getenv("ZELTA_BENCH_QUICK");
    return v && *v && std::strcmp(v, "0") != 0;
  }();
  return on;
}

// The full form's value, or the quick form's.
template <typename T>
inline T Pick(T full, T quick) {
  return On() ? quick : full;
}

// A fixed iteration count of the full form; one in the quick form.
inline long long Iterations(long long full) { return On() ? 1 : full; }

// A benchmark's own minimum time of the full form; none in the quick form
// (the run's --benchmark_min_time then applies).
inline double MinTime(double fullSeconds) { return On() ? 1e-6 : fullSeconds; }

}  // namespace benchquick
