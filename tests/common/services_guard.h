// services_guard.h: installs a services table for one test and restores the
// previous state (none) when the test ends. Setter is the module's
// <PREFIX>_SetServices function.
#pragma once

template <typename Table>
class TEST_ServicesGuard {
 public:
  TEST_ServicesGuard(void (*setter)(const Table*), const Table& table) : m_setter(setter), m_table(table) {
    m_setter(&m_table);
  }
  ~TEST_ServicesGuard() { m_setter(nullptr); }
  TEST_ServicesGuard(const TEST_ServicesGuard&) = delete;
  TEST_ServicesGuard& operator=(const TEST_ServicesGuard&) = delete;

 private:
  void (*m_setter)(const Table*);
  Table m_table;
};
