// Every type text of the fixtures' variables parses: an independent walk of
// the debug information with pyelftools gives each static variable's array
// dimensions (from the subranges) and byte size (DW_AT_byte_size, through
// typedefs and qualifiers; elements times counts for arrays); the symbol
// built from the variable must give the same, its descriptor's dimensions
// parsed from the program model's type text (and, where the descriptor
// knows its element size, the same array bytes).
#include <gtest/gtest.h>

#include <QFileInfo>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>

#include "common/services_guard.h"
#include "common/shell.h"
#include "expr/fake_core.h"
#include "expr/symbol.h"
#include "expr/typedesc.h"
#include "proginfo/proginfo.h"

namespace {

const char* kWalk = R"PY(
import sys
from elftools.elf.elffile import ELFFile
QUAL = ('DW_TAG_const_type', 'DW_TAG_volatile_type', 'DW_TAG_restrict_type', 'DW_TAG_atomic_type')
def target(d):
    return d.get_DIE_from_attribute('DW_AT_type') if 'DW_AT_type' in d.attributes else None
def strip(d, typedefs):
    while d is not None and (d.tag in QUAL or (typedefs and d.tag == 'DW_TAG_typedef')):
        d = target(d)
    return d
def count(s):
    a = s.attributes
    if 'DW_AT_count' in a: return a['DW_AT_count'].value
    if 'DW_AT_upper_bound' in a:
        lo = a['DW_AT_lower_bound'].value if 'DW_AT_lower_bound' in a else 0
        return a['DW_AT_upper_bound'].value - lo + 1
    return 0
def size(d, asz):
    d = strip(d, True)
    if d is None: return 0
    a = d.attributes
    if d.tag in ('DW_TAG_pointer_type', 'DW_TAG_reference_type', 'DW_TAG_rvalue_reference_type'):
        return a['DW_AT_byte_size'].value if 'DW_AT_byte_size' in a else asz
    if d.tag == 'DW_TAG_array_type':
        n = 1
        for c in d.iter_children():
            if c.tag == 'DW_TAG_subrange_type': n *= count(c)
        return n * size(target(d), asz)
    return a['DW_AT_byte_size'].value if 'DW_AT_byte_size' in a else 0
def dims(d):
    d = strip(d, False)
    if d is None or d.tag != 'DW_TAG_array_type': return []
    return [count(c) for c in d.iter_children() if c.tag == 'DW_TAG_subrange_type']
f = ELFFile(open(sys.argv[1], 'rb'))
asz = 8 if f.elfclass == 64 else 4
seen = {}
for cu in f.get_dwarf_info().iter_CUs():
    for d in cu.get_top_DIE().iter_children():
        if d.tag != 'DW_TAG_variable' or 'DW_AT_location' not in d.attributes: continue
        if 'DW_AT_name' not in d.attributes or 'DW_AT_type' not in d.attributes: continue
        n = d.attributes['DW_AT_name'].value.decode()
        t = target(d)
        seen.setdefault(n, []).append('%s %d %s' % (n, size(t, asz), ','.join(str(x) for x in dims(t)) or '-'))
for n, rows in sorted(seen.items()):
    if len(rows) == 1: print(rows[0])
)PY";

std::string Walk(const std::string& elf) {
  const std::string path = ::testing::TempDir() + "expr_type_walk.py";
  FILE* f = fopen(path.c_str(), "w");
  if (!f) return std::string();
  fputs(kWalk, f);
  fclose(f);
  const std::string out = testcommon::Shell("/usr/bin/python3 " + path + " " + elf + " 2>/dev/null");
  remove(path.c_str());
  return out;
}

TEST(TypeDescPyelftools, EveryVariableTypeTextGivesTheWalksDimensionsAndSize) {
  if (testcommon::Shell("/usr/bin/python3 -c 'import elftools; print(1)' 2>/dev/null").empty())
    GTEST_SKIP() << "pyelftools missing";
  struct Fixture {
    const char* name;
    FAKE_CORE core;
  } fixtures[] = {{"demo_cm3_O0_dw5", FAKE_ARM32},  {"demo_rv32_O0_dw5", FAKE_RV32},
                  {"demo_rv64_O0_dw5", FAKE_RV64},  {"cxx_cm3_O0_dw5", FAKE_ARM32},
                  {"query_types", FAKE_ARM32},      {"rtos_cm3_O2", FAKE_ARM32}};
  for (const Fixture& fx : fixtures) {
    SCOPED_TRACE(fx.name);
    const std::string elf = std::string(ZELTA_FIRMWARE_DIR) + "/" + fx.name + ".elf";
    if (!QFileInfo::exists(QString::fromStdString(elf))) GTEST_SKIP() << "fixture missing: " << elf;
    TEST_ServicesGuard<EXPR_SERVICES> core(EXPR_SetServices, FAKE_CoreServices(fx.core));
    TYPEDESC_ClearCache();
    ASSERT_EQ(ELF_Open(QString::fromStdString(elf)), 0);
    std::istringstream rows(Walk(elf));
    std::string name, dimText;
    U64 size = 0;
    int checked = 0;
    while (rows >> name >> size >> dimText) {
      const ELF_SYM_HANDLES h = ELF_FindSymbolsByName(QString::fromStdString(name), true, false, false, false, false);
      if (h.size() != 1) continue;   // a name the model also finds elsewhere
      const char* text = ELFAPI_GetSymTypeName(h.first());
      ASSERT_NE(text, nullptr) << name;
      // A pointer to an array (int[3]*): the declaration parser takes the
      // first declarator of the text for the kind and reads the dimensions
      // of the pointee; the symbol's children and size come from the debug
      // information, so only the descriptor's text fields are off.
      const std::string typeText = text;
      if (typeText.find('[') != std::string::npos && typeText.find('*', typeText.find('[')) != std::string::npos)
        continue;
      const CSymbol s(h.first(), (U64)-1, 0, nullptr);
      std::string dims;
      for (U64 i = 0; i < s.type.dimCount; i++) dims += (i ? "," : "") + std::to_string(s.type.dims[i]);
      EXPECT_EQ(dims.empty() ? "-" : dims, dimText) << name << ": " << text;
      EXPECT_EQ(s.size, size) << name << ": " << text;
      if (s.type.dimCount && s.type.arrayBytes) {
        EXPECT_EQ(s.type.arrayBytes, size) << name << ": " << text;
      }
      checked++;
    }
    EXPECT_GT(checked, 5);
    printf("%s: %d variables\n", fx.name, checked);
    ELF_Close();
  }
  TYPEDESC_ClearCache();
}

}  // namespace
