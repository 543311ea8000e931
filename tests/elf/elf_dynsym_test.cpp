// Dynamic symbols take their names from the table's own string section.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "elf_test_util.h"

using namespace elftest;

TEST(ElfStructure, DynamicSymbolNamesComeFromTheirStringTable) {
  std::string path = FixturePath("host_dyn.elf");
  FileCloser fc{Open("host_dyn.elf", false)};
  ASSERT_NE(fc.f, nullptr);
  // readelf lists .dynsym first, then .symtab, in the order the reader keeps.
  U32 sym = 0, named = 0;
  bool dynamic = false;
  for (const std::string& l : Lines(Shell("readelf -s -W " + path))) {
    if (l.find("Symbol table '") != std::string::npos) dynamic = l.find("'.dynsym'") != std::string::npos;
    std::vector<std::string> t = Tokens(l);
    if (t.size() < 7 || t[0].back() != ':' || t[0] == "Num:") continue;
    std::string want = t.size() > 7 ? t[7] : "";
    // readelf shows .dynsym versions behind '@'; they are not in .dynstr.
    if (dynamic) want = want.substr(0, want.find('@'));
    const char* name = ELFAPI_GetElfSymName(fc.f, sym);
    EXPECT_EQ(std::string(name ? name : ""), want) << l;
    if (dynamic && !want.empty()) named++;
    sym++;
  }
  EXPECT_EQ(sym, ELFAPI_GetSymTabEntryCount(fc.f));
  EXPECT_GE(named, 3u);   // puts, abs, __libc_start_main at least
  // puts comes from the C library through .dynsym.
  bool puts = false;
  for (U32 i = 0; i < sym && !puts; i++) {
    const char* name = ELFAPI_GetElfSymName(fc.f, i);
    puts = name && std::string(name) == "puts";
  }
  EXPECT_TRUE(puts);

  // A name is found in either table, by its own text whole: every name the
  // tables hold, and none that only begins or extends one.
  std::set<std::string> names;
  for (U32 i = 0; i < sym; i++)
    if (const char* name = ELFAPI_GetElfSymName(fc.f, i)) names.insert(name);
  for (const std::string& name : names) {
    if (name.empty()) continue;
    EXPECT_TRUE(ELFAPI_HasElfSymNamed(fc.f, name.c_str())) << name;
    for (const std::string& other : {name + "~", name.substr(0, name.size() - 1)})
      EXPECT_EQ(ELFAPI_HasElfSymNamed(fc.f, other.c_str()), names.count(other) > 0) << other;
  }
  EXPECT_FALSE(ELFAPI_HasElfSymNamed(fc.f, "no_such_symbol_anywhere"));
  EXPECT_FALSE(ELFAPI_HasElfSymNamed(fc.f, nullptr));
  EXPECT_FALSE(ELFAPI_HasElfSymNamed(nullptr, "puts"));
}
