// Name look-ups through the hashed name indexes give what a scan of the
// program's lists gives, in list order, on real programs: C with its units
// and C++ with mangled names.
#include <gtest/gtest.h>

#include <QSet>
#include <cstdlib>
#include <cstring>
#include "elf/parser/elf_query.h"
#include "proginfo/proginfo_store.h"
#include "proginfo_test_util.h"

using namespace pitest;

namespace {

// A symbol's own name as the reader gives it, demangled.
QString OwnName(ELF_SYM_HANDLE h) {
  const char* raw = ELFAPI_GetSymName(h);
  if (!raw) return QString();
  char* d = ELFAPI_Demangle(raw);
  if (!d) return QString::fromLatin1(raw);
  QString name = QString::fromLatin1(d, (int)qMin<size_t>(strlen(d), 2047));
  free(d);
  return name;
}

// The symbols of a list answering to a name (a unit to its path or its
// file name), in list order.
ELF_SYM_HANDLES Scan(const ELF_SYM_HANDLES& list, const QString& name) {
  ELF_SYM_HANDLES out;
  for (ELF_SYM_HANDLE h : list) {
    if (!h) continue;
    const QString own = OwnName(h);
    if (own.isEmpty()) continue;
    if (own == name || (ELFAPI_GetSymTag(h) == 0x11 && ELF_GetPathFileName(own) == name)) out.append(h);
  }
  return out;
}

class NameIndex : public ::testing::TestWithParam<const char*> {};

TEST_P(NameIndex, LookUpsGiveWhatAScanOfTheListsGives) {
  const std::string path = Firmware(GetParam());
  PI_REQUIRE_FIRMWARE(path);
  CoreFake core(2);
  ScopedProgram prog(path);
  ASSERT_EQ(prog.Result(), 0);
  struct {
    const ELF_SYM_HANDLES* list;
    bool globals, types, elfSyms;
  } kinds[] = {{&PI.globalSymbolList, true, false, false},
               {&PI.typeList, false, true, false},
               {&PI.elfSymList, false, false, true}};
  int asked = 0;
  for (const auto& k : kinds) {
    ASSERT_FALSE(k.list->isEmpty());
    QSet<QString> names;
    for (ELF_SYM_HANDLE h : *k.list) {
      const QString own = OwnName(h);
      if (own.isEmpty()) continue;
      names.insert(own);
      if (ELFAPI_GetSymTag(h) == 0x11) names.insert(ELF_GetPathFileName(own));
    }
    for (const QString& name : names) {
      const ELF_SYM_HANDLES want = Scan(*k.list, name);
      ASSERT_FALSE(want.isEmpty()) << name.toStdString();
      EXPECT_EQ(ELF_FindSymbolsByName(name, k.globals, false, k.types, k.elfSyms, false), want) << name.toStdString();
      asked++;
    }
  }
  // A name no symbol has finds nothing.
  EXPECT_TRUE(ELF_FindSymbolsByName("no_such_symbol_anywhere", true, false, true, true, false).isEmpty());
  EXPECT_GT(asked, 50);
}

INSTANTIATE_TEST_SUITE_P(Programs, NameIndex, ::testing::Values("demo_cm3_O0_dw5", "cxx_cm3_O0_dw5"));

}  // namespace
