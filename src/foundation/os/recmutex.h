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

  void lock() {
    if (!_Lent()) m_mutex.lock();
  }
  void unlock() {
    if (!_Lent()) m_mutex.unlock();
  }
  bool try_lock() { return _Lent() || m_mutex.try_lock(); }
  // Waits at most timeoutMs milliseconds (0: not at all, negative: without
  // limit); true when locked.
  bool tryLock(int timeoutMs = 0);

  // The lock lent to a helper thread: while a CLent of the mutex lives on
  // that thread, its locks and unlocks of the mutex are taken as done. The
  // thread that holds the mutex starts the helper and waits for it before
  // it lets go; the two must share nothing the mutex guards while both run.
  class CLent {
   public:
    explicit CLent(const CRecursiveMutex& m) : m_prev(s_lent) { s_lent = &m; }
    ~CLent() { s_lent = m_prev; }
    CLent(const CLent&) = delete;
    CLent& operator=(const CLent&) = delete;

   private:
    const CRecursiveMutex* m_prev;
  };

 private:
  bool _Lent() const { return s_lent == this; }
  static inline thread_local const CRecursiveMutex* s_lent = nullptr;
  std::recursive_mutex m_mutex;
};
