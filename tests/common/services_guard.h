// services_guard.h: installs a test's fakes into a module's service table
// for one scope. The guard starts from a copy of the table in place (or an
// empty one), installs the copy through the module's own setter, lets the
// test change slots, and puts the old table back at the end.
#pragma once

template <typename T>
class TEST_ServicesGuard {
 public:
  TEST_ServicesGuard(void (*set)(const T*), const T* (*get)()) : m_set(set), m_old(get()) {
    if (m_old) m_table = *m_old;
    m_set(&m_table);
  }
  ~TEST_ServicesGuard() { m_set(m_old); }
  TEST_ServicesGuard(const TEST_ServicesGuard&) = delete;
  TEST_ServicesGuard& operator=(const TEST_ServicesGuard&) = delete;

  T* operator->() { return &m_table; }
  T& operator*() { return m_table; }

 private:
  void (*m_set)(const T*);
  const T* m_old;
  T m_table{};
};
