// recmutex.h: CRecursiveMutex, the recursive lock of the locks several of
// our threads share (program information, device jobs, the script engine).
// It has QRecursiveMutex's calls, so QMutexLocker takes it, but locks
// through the C++ library's mutex: QRecursiveMutex locks inside the Qt
// library, whose ordering the thread sanitizer build cannot see (Qt is not
// built with it), so it would take every access the lock guards for a race.
// Thread rule: any thread.
#pragma once

#include <atomic>
#include <mutex>
#include <thread>

class CRecursiveMutex {
 public:
  CRecursiveMutex() = default;
  CRecursiveMutex(const CRecursiveMutex&) = delete;
  CRecursiveMutex& operator=(const CRecursiveMutex&) = delete;

  void lock() {
    if (_Lent()) return;
    m_mutex.lock();
    _Taken();
  }
  void unlock() {
    if (_Lent()) return;
    if (--m_depth == 0) m_owner.store(std::thread::id(), std::memory_order_relaxed);
    m_mutex.unlock();
  }
  bool try_lock() {
    if (_Lent()) return true;
    if (!m_mutex.try_lock()) return false;
    _Taken();
    return true;
  }
  // Waits at most timeoutMs milliseconds (0: not at all, negative: without
  // limit); true when locked.
  bool tryLock(int timeoutMs = 0);
  // True when this thread holds the lock (or has it lent): what a function
  // whose caller must hold it asserts.
  bool HeldByThisThread() const {
    return _Lent() || m_owner.load(std::memory_order_relaxed) == std::this_thread::get_id();
  }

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
  // Called with the lock just taken; the depth is only touched by its holder.
  void _Taken() {
    if (m_depth++ == 0) m_owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
  }
  static inline thread_local const CRecursiveMutex* s_lent = nullptr;
  std::recursive_mutex m_mutex;
  std::atomic<std::thread::id> m_owner{};
  int m_depth = 0;
};
