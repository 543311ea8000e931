// recmutex.cpp: CRecursiveMutex's timed lock.
#include "foundation/os/recmutex.h"

#include <chrono>
#include <thread>

// Polls rather than waiting in a timed lock: the C++ library's timed wait
// on the monotonic clock is a call the thread sanitizer does not follow.
// The waits here are short (about 100 ms at most), so a 1 ms step costs
// nothing worth a condition variable.
bool CRecursiveMutex::tryLock(int timeoutMs) {
  if (_Lent()) return true;
  if (timeoutMs < 0) {
    lock();
    return true;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (try_lock()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}
