// recmutex.h: CRecursiveMutex, the recursive lock of the locks several of
// our threads share (program information, device jobs, the script engine).
// It has QRecursiveMutex's calls, so QMutexLocker takes it, but locks
// through the C++ library's mutex: QRecursiveMutex locks inside the Qt
// library, whose ordering the thread sanitizer build cannot see (Qt is not
// built with it), so it would take every access the lock guards for a race.
// Thread rule: any thread.
#pragma once

#include <mutex>

class CRecursiveMutex {
 public:
  CRecursiveMutex() = default;
  CRecursiveMutex(const CRecursiveMutex&) = delete;
  CRecursiveMutex& operator=(const CRecursiveMutex&) = delete;

  void lock() { m_mutex.lock(); }
  void unlock() { m_mutex.unlock(); }
  bool try_lock() { return m_mutex.try_lock(); }
  // Waits at most timeoutMs milliseconds (0: not at all, negative: without
  // limit); true when locked.
  bool tryLock(int timeoutMs = 0);

 private:
  std::recursive_mutex m_mutex;
};
