// invariants.h: the rules a function's comment states about its caller
// (which thread, which lock held), checked. They are assert()s: on where
// ZELTA_ASSERTS keeps assert() on (the default build that the tests use, and
// the sanitizer builds), compiled out where NDEBUG stands.
// Thread rule: any thread.
#pragma once

#include <cassert>

#include "foundation/app/appenv.h"
#include "foundation/os/recmutex.h"

// The caller runs on the GUI thread.
#define ZELTA_ASSERT_GUI_THREAD() assert(APP_OnGuiThreadOrNone() && "GUI thread only")

// The calling thread holds a CRecursiveMutex.
#define ZELTA_ASSERT_HELD(mutex) assert((mutex).HeldByThisThread() && "caller holds " #mutex)

// Some thread holds a plain (not recursive) mutex, a QMutex or a
// std::mutex, neither of which can tell which thread: a lock that is free
// fails the check (and is let go again at once).
template <typename Mutex>
bool INVARIANT_IsLocked(Mutex& m) {
  if (!m.try_lock()) return true;
  m.unlock();
  return false;
}
#define ZELTA_ASSERT_LOCKED(mutex) assert(INVARIANT_IsLocked(mutex) && "caller holds " #mutex)
