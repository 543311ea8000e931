// plotworkers.cpp: the paint's helper threads.
#include "ui/windows/timeline/plotworkers.h"

#include <sched.h>

#include <algorithm>
#include <chrono>

namespace {

// The longest wait for the threads after the caller's last piece that
// their pieces explain where they are short; the time of the
// caller's own pieces in which the threads, where there is a processor
// for them, take some; the runs that go on the caller alone after a run
// that went otherwise, the first time and at most (each such run doubles
// them, each run that goes well halves them again).
const std::chrono::microseconds kPwLongWait(700);
const std::chrono::microseconds kPwLongRun(1000);
const int kPwRunsAlone = 16, kPwMostRunsAlone = 1024;

// A pause in a wait that spins (the processor's hint where it has one).
inline void _PwPause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// The processors the program may run on (its affinity), at least 1.
int _PwProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return std::max(1, CPU_COUNT(&set));
}

}  // namespace

CPlotWorkers::CPlotWorkers() : helpers(std::min(3, _PwProcessors() - 1)) {}

CPlotWorkers::~CPlotWorkers() {
  {
    std::lock_guard<std::mutex> g(lock);
    stop = true;
  }
  wake.notify_all();
  for (std::thread& t : threads) t.join();
}

void CPlotWorkers::Start() {
  for (int slot = 1; slot <= helpers; ++slot) {
    try {
      threads.emplace_back(&CPlotWorkers::Serve, this, slot);
    } catch (...) {
      break;  // no more threads: the ones started (or the caller alone) do the work
    }
  }
  helpers = (int)threads.size();
}

int CPlotWorkers::Take(PIECE_FN f, void* c, int count, int slot) {
  int taken = 0;
  for (int k = next.fetch_add(1, std::memory_order_relaxed); k < count;
       k = next.fetch_add(1, std::memory_order_relaxed)) {
    f(c, k, slot);
    ++taken;
  }
  return taken;
}

void CPlotWorkers::Serve(int slot) {
  unsigned long long seen = 0;
  std::unique_lock<std::mutex> g(lock);
  for (;;) {
    wake.wait(g, [&] { return stop || (active && generation != seen); });
    if (stop) return;
    seen = generation;
    const PIECE_FN f = fn;
    void* const c = context;
    const int count = pieces;
    busy.fetch_add(1, std::memory_order_relaxed);
    g.unlock();
    Take(f, c, count, slot);
    // What the pieces wrote is seen by the caller once it sees the count.
    busy.fetch_sub(1, std::memory_order_release);
    g.lock();
  }
}

void CPlotWorkers::Run(int count, PIECE_FN f, void* c) {
  if (count <= 0) return;
  if (count > 1 && helpers > 0 && threads.empty()) Start();
  if (count == 1 || threads.empty() || alone > 0) {
    if (count > 1) alone = std::max(0, alone - 1);
    for (int k = 0; k < count; ++k) f(c, k, 0);
    return;
  }
  {
    std::lock_guard<std::mutex> g(lock);
    fn = f;
    context = c;
    pieces = count;
    next.store(0, std::memory_order_relaxed);
    ++generation;
    active = true;
  }
  wake.notify_all();
  const auto start = std::chrono::steady_clock::now();
  const int own = Take(f, c, count, 0);
  const auto taken = std::chrono::steady_clock::now();
  // Every piece is taken: those a thread took are done when it leaves.
  // The caller waits on its processor rather than leave it: a processor
  // left idle on a loaded machine takes other work and keeps it.
  std::unique_lock<std::mutex> g(lock, std::defer_lock);
  for (;;) {
    while (busy.load(std::memory_order_acquire) != 0) _PwPause();
    g.lock();
    if (busy.load(std::memory_order_acquire) == 0) break;  // none joined meanwhile
    g.unlock();
  }
  // A wait the threads' pieces explain is under two of the caller's.
  const auto piece = (taken - start) / std::max(own, 1);
  const bool helped = own < count || taken - start < kPwLongRun;
  if (std::chrono::steady_clock::now() - taken > std::max<std::chrono::steady_clock::duration>(kPwLongWait, 2 * piece) ||
      !helped) {
    aloneNext = aloneNext ? std::min(2 * aloneNext, kPwMostRunsAlone) : kPwRunsAlone;
    alone = aloneNext;
  } else {
    aloneNext /= 2;
  }
  active = false;
  fn = nullptr;
  context = nullptr;
}
