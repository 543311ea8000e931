// services_guard.h: installs a test's fakes into a module's service table
// for one scope, through the module's own <PREFIX>_SetServices, and puts the
// table that was there before back at the end.
//   TEST_ServicesGuard<X_SERVICES> g(X_SetServices, X_GetServices);
//     starts from a copy of the installed table (or an empty one); the test
//     then changes slots through g->slot.
//   TEST_ServicesGuard<X_SERVICES> g(X_SetServices, table);
//     installs a copy of a complete fake table; none is left installed after.
#pragma once

template <typename Table>
class TEST_ServicesGuard {
 public:
  TEST_ServicesGuard(void (*setter)(const Table*), const Table* (*getter)())
      : m_setter(setter), m_old(getter()) {
    if (m_old) m_table = *m_old;
    m_setter(&m_table);
  }
  TEST_ServicesGuard(void (*setter)(const Table*), const Table& table) : m_setter(setter), m_table(table) {
    m_setter(&m_table);
  }
  ~TEST_ServicesGuard() { m_setter(m_old); }
  TEST_ServicesGuard(const TEST_ServicesGuard&) = delete;
  TEST_ServicesGuard& operator=(const TEST_ServicesGuard&) = delete;

  Table* operator->() { return &m_table; }
  Table& operator*() { return m_table; }

 private:
  void (*m_setter)(const Table*);
  const Table* m_old = nullptr;
  Table m_table{};
};
