// CRecursiveMutex: recursion on one thread, and the lock lent to a helper
// thread while its holder waits for it; any other thread still waits.

#include <gtest/gtest.h>

#include <QMutexLocker>
#include <atomic>
#include <thread>

#include "foundation/os/recmutex.h"

TEST(OsRecursiveMutex, LentToAHelperWhileOthersStillWait) {
  CRecursiveMutex m, other;
  m.lock();
  m.lock();   // again on the same thread
  bool helperLocked = false, helperTried = false, otherFree = false;
  std::thread helper([&] {
    CRecursiveMutex::CLent lent(m);
    QMutexLocker lock(&m);   // taken as held: no wait
    helperLocked = true;
    helperTried = m.try_lock() && m.tryLock(0);
    m.unlock();
    m.unlock();
    // Only the mutex lent: another one locks as usual.
    otherFree = other.try_lock();
    if (otherFree) other.unlock();
  });
  helper.join();
  EXPECT_TRUE(helperLocked);
  EXPECT_TRUE(helperTried);
  EXPECT_TRUE(otherFree);
  // A thread the lock is not lent to waits while the holder has it.
  std::atomic<bool> outsider{true};
  std::thread stranger([&] { outsider = m.try_lock() || m.tryLock(20); });
  stranger.join();
  EXPECT_FALSE(outsider);
  m.unlock();
  m.unlock();
  // Let go: the stranger gets it; the lending ended with its scope.
  std::thread after([&] {
    outsider = m.tryLock(1000);
    if (outsider) m.unlock();
  });
  after.join();
  EXPECT_TRUE(outsider);
}
