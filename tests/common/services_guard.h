// services_guard.h: installs a test's fakes into a module's service table
// for one scope, through the module's own <PREFIX>_SetServices, and puts the
// table that was there before back at the end, also when an ASSERT_ returns
// early. It is the only way tests install a table (scripts/check_layering.py
// refuses a direct <PREFIX>_SetServices call in tests/).
//   TEST_ServicesGuard<X_SERVICES> g(X_SetServices, X_GetServices);
//     starts from a copy of the installed table (or an empty one); the test
//     then changes slots through g->slot.
//   TEST_ServicesGuard<X_SERVICES> g(X_SetServices, X_GetServices, table);
//     installs a copy of a complete fake table and restores the one before.
//   TEST_ServicesGuard<X_SERVICES> g(X_SetServices, X_GetServices, &table);
//     installs the test's own table itself (it must outlive the guard), so
//     slots the test changes later reach a module that keeps the pointer.
//   TEST_ServicesGuard<X_SERVICES> g(X_SetServices, table);
//     the same where the module has no getter; none is left installed after.
// Some modules keep the pointer they are given, others copy the table: the
// guard tells which from the getter and restores each its own way. Where a
// module copies, slots changed after the guard was made take effect with
// Reinstall(). A guard held in std::optional covers a fixture's SetUp to
// TearDown (emplace, reset).
#pragma once

template <typename Table>
class TEST_ServicesGuard {
 public:
  typedef void (*Setter)(const Table*);
  typedef const Table* (*Getter)();
  typedef const Table& (*RefGetter)();

  TEST_ServicesGuard(Setter setter, Getter getter) : m_setter(setter) {
    Install(getter(), nullptr);
    m_keepsPointer = getter() == &m_table;
  }
  TEST_ServicesGuard(Setter setter, Getter getter, const Table& fake) : m_setter(setter) {
    Install(getter(), &fake);
    m_keepsPointer = getter() == &m_table;
  }
  TEST_ServicesGuard(Setter setter, Getter getter, Table* live) : m_setter(setter), m_live(live) {
    Install(getter(), nullptr);
    m_keepsPointer = getter() == m_live;
  }
  TEST_ServicesGuard(Setter setter, RefGetter getter) : m_setter(setter) {
    Install(&getter(), nullptr);
    m_keepsPointer = &getter() == &m_table;
  }
  TEST_ServicesGuard(Setter setter, RefGetter getter, const Table& fake) : m_setter(setter) {
    Install(&getter(), &fake);
    m_keepsPointer = &getter() == &m_table;
  }
  TEST_ServicesGuard(Setter setter, const Table& fake) : m_setter(setter) { Install(nullptr, &fake); }
  ~TEST_ServicesGuard() { Restore(); }
  TEST_ServicesGuard(const TEST_ServicesGuard&) = delete;
  TEST_ServicesGuard& operator=(const TEST_ServicesGuard&) = delete;

  // Hands the module the table again after slots changed (needed where the
  // module copies it).
  void Reinstall() { m_setter(Installed()); }

  // Puts the table before back now (a test that goes on without its fakes);
  // the end of the scope then restores nothing more.
  void Restore() {
    if (m_restored) return;
    m_restored = true;
    if (m_keepsPointer)
      m_setter(m_old);
    else
      m_setter(m_old ? &m_saved : nullptr);
  }

  Table* operator->() { return Installed(); }
  Table& operator*() { return *Installed(); }

 private:
  Table* Installed() { return m_live ? m_live : &m_table; }
  void Install(const Table* old, const Table* fake) {
    m_old = old;
    if (old) m_saved = *old;
    if (fake)
      m_table = *fake;
    else if (old && !m_live)
      m_table = *old;
    m_setter(Installed());
  }

  Setter m_setter;
  Table* m_live = nullptr;
  const Table* m_old = nullptr;
  Table m_saved{};
  Table m_table{};
  bool m_keepsPointer = true;
  bool m_restored = false;
};
