// The types of expression results against gdb-multiarch on the same ELF:
// literals, the arithmetic, bitwise, unary, comparison and logical
// operators (C's integer promotions and usual arithmetic conversions),
// casts, members, elements, dereferences, addresses and sizeof, on a 32-bit
// ARM, a 32-bit and a 64-bit RISC-V build of the demo firmware. Each result
// has gdb's type name (typedefs resolved, as the program model names them)
// and, when it is an integer or a pointer, gdb's value in the type's
// width. gdb reads the program file; ours reads a target whose memory
// holds the program's allocated sections.
//
// Left out where gdb answers apart from C: a unary operator keeps its
// operand's qualifiers and an enumeration of int's width in gdb (C: the
// promoted type, unqualified); an enumeration's signedness follows its
// compiler-chosen underlying type in gdb, ours the core's enumeration type.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <map>
#include <string>
#include <vector>

#include "common/gdb_types.h"
#include "common/qemu_gdb.h"
#include "common/shell.h"
#include "demo_target.h"
#include "expr/expression.h"
#include "expr/typedesc.h"

namespace {

const char* const kTypeForms[] = {
    // literals
    "1", "1u", "0x7FFFFFFF", "0xFFFFFFFF", "2147483647", "2147483648", "4294967296", "017", "10L", "10UL",
    "10LL", "1ULL", "1.5",
    // binary arithmetic
    "g_accumulator + 1", "g_byte + 1", "g_byte * g_byte", "g_loop_counter - g_checksum", "g_table[3] - 5",
    "g_big + 1", "g_loop_counter + g_big", "g_big * g_loop_counter", "g_initialised % 5", "g_initialised / 4",
    "-7 / 2", "0xFFFFFFFFu + 1", "4294967295 + 1", "g_ratio * 2", "g_scale / 3", "g_ratio + g_scale",
    "g_initialised / 8.0", "g_control.mode + g_control.prescaler", "g_control.offset * 2", "g_status + 1",
"g_origin.x * g_origin.y", "g_zeroed[1] + g_zeroed[2]", "g_sample.trim * 2",
    "g_word.half[1] + g_word.bytes[0]",
    // bitwise and shifts
    "g_byte << 4", "g_accumulator << 1", "g_big >> 8", "1 << 31", "1u << 31", "1ULL << 40", "g_byte & 0xF",
    "g_big | 0xFF", "g_loop_counter ^ -1", "g_big & 0xFFFFFFFF00000000", "g_initialised >> 1",
    // unary
    "-g_byte", "~g_byte", "!g_byte", "+g_byte", "-g_accumulator", "~g_checksum", "-g_checksum",
    "-g_big", "~g_big", "-g_ratio", "~g_control.mode",
    // comparisons and logical operators
    "g_initialised == 42", "g_big < 0", "g_ratio > 1", "g_pointer == &g_initialised", "g_byte && g_big",
    "g_loop_counter || 0", "!g_ratio", "g_head->next->next->next == 0",
    // casts
    "(short)3", "(unsigned char)(g_byte + 0x60)", "(unsigned long long)g_big >> 60", "(char)321",
    "(int)g_byte + 1", "(unsigned short)-1 + 1", "(unsigned int)1 - 2", "(long long)(g_initialised + 0) * 3",
    // members, elements, dereferences, addresses
    "g_origin.x", "g_matrix[1][2]", "g_matrix[1]", "*g_pointer", "**g_pointer_to_pointer", "&g_byte",
    "&g_matrix[1][0]", "g_head->next->value", "g_shapes[1].vertices[1]",
    "g_control.enabled", "g_names[1]", "g_status",
    // sizeof
    "sizeof(g_big)", "sizeof g_origin", "sizeof(g_matrix[0]) + 1",
    // arrays of pointers and pointers to arrays
    "sizeof(g_names)", "sizeof g_area_fns", "&g_message", "&g_matrix", "&g_names", "(*&g_matrix)[1][2]",
    "sizeof(*&g_matrix)", "sizeof(*&g_names)", "(*&g_names)[1]", "sizeof(&g_matrix)", "*g_matrix",
    "sizeof(*g_matrix)", "(*g_matrix)[2]", "**g_matrix", "*g_matrix[2]",
    "(char*)(g_matrix + 2) - (char*)g_matrix", "sizeof(&g_color)", "sizeof(&g_status)", "&g_color",
    // nested
    "(g_byte + 1) * 2u", "g_accumulator + 1 == 5", "-(g_byte + g_big)", "(g_loop_counter - 1) >> 31",
};

struct TypeBuild {
  const char* fixture;
  FAKE_CORE core;
};

const TypeBuild kTypeBuilds[] = {
    {"demo_cm3_O0_dw5", FAKE_ARM32},
    {"demo_rv32_O0_dw5", FAKE_RV32},
    {"demo_rv64_O0_dw5", FAKE_RV64},
};

struct TypeGdbAnswer {
  std::string type;   // the type name with typedefs resolved
  std::string value;  // an integer's 64 bits in decimal, else "-"
};

// gdb's answer for each form: "@<n> <type>|<value>" lines of a python loop.
template <size_t N>
std::vector<TypeGdbAnswer> _TypeGdbAnswers(const std::string& elf, const char* const (&forms)[N]) {
  std::string py =
      std::string("python\nimport gdb\n") + kGdbPlainTypePython +
      "valued = (gdb.TYPE_CODE_INT, gdb.TYPE_CODE_ENUM, gdb.TYPE_CODE_BOOL, gdb.TYPE_CODE_CHAR, gdb.TYPE_CODE_PTR)\n"
      "forms = [\n";
  for (const char* f : forms) py += std::string("  \"") + f + "\",\n";
  py += "]\n"
        "for n, e in enumerate(forms):\n"
        "  try:\n"
        "    v = gdb.parse_and_eval(e)\n"
        "    t = v.type.strip_typedefs()\n"
        "    bits = str(int(gdb.parse_and_eval('(unsigned long long)(' + e + ')'))) if t.code in valued else '-'\n"
        "    print('@%d %s|%s' % (n, plain(v.type), bits))\n"
        "  except gdb.error as x:\n"
        "    print('@%d !%s|-' % (n, x))\n"
        "end\n";
  const QString script = QDir::tempPath() + QStringLiteral("/exprtype_gdb_%1.gdb").arg(QCoreApplication::applicationPid());
  QFile out(script);
  if (!out.open(QIODevice::WriteOnly)) return {};
  out.write(py.c_str());
  out.close();
  const std::vector<std::string> lines = testcommon::Lines(
      testcommon::Shell("gdb-multiarch -nx -batch -x '" + script.toStdString() + "' '" + elf + "' 2>/dev/null"));
  QFile::remove(script);
  std::map<int, TypeGdbAnswer> byIndex;
  for (const std::string& l : lines) {
    const size_t sp = l.find(' '), bar = l.rfind('|');
    if (l.size() < 3 || l[0] != '@' || sp == std::string::npos || bar == std::string::npos || bar < sp) continue;
    byIndex[atoi(l.c_str() + 1)] = TypeGdbAnswer{l.substr(sp + 1, bar - sp - 1), l.substr(bar + 1)};
  }
  std::vector<TypeGdbAnswer> answers;
  for (size_t i = 0; i < N; i++) {
    auto it = byIndex.find((int)i);
    if (it == byIndex.end()) return {};
    answers.push_back(it->second);
  }
  return answers;
}

TEST(ExprTypes, EveryFormHasGdbsTypeAndValue) {
  if (!testcommon::HaveTool("gdb-multiarch")) GTEST_SKIP() << "gdb-multiarch missing";
  TEST_EnsureCoreApp("expr_tests");
  for (const TypeBuild& b : kTypeBuilds) {
    SCOPED_TRACE(b.fixture);
    const std::string elf = DemoFirmware(b.fixture);
    ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(elf))) << elf;
    const std::vector<TypeGdbAnswer> gdb = _TypeGdbAnswers(elf, kTypeForms);
    ASSERT_EQ(gdb.size(), std::size(kTypeForms)) << "gdb's answers";

    TEST_ServicesGuard<EXPR_SERVICES> core(EXPR_SetServices, FAKE_CoreServices(b.core));
    TEST_ServicesGuard<STR_VALUE_SERVICES> values(STR_SetValueServices, STR_VALUE_SERVICES{FAKE_BaseTypeInfo});
    FakeDevice dev;
    TYPEDESC_ClearCache();
    ASSERT_EQ(ELF_Open(QString::fromStdString(elf)), 0);
    FillFromProgram(dev);
    for (size_t i = 0; i < std::size(kTypeForms); i++) {
      const char* f = kTypeForms[i];
      ASSERT_NE(gdb[i].type[0], '!') << f << ": gdb " << gdb[i].type;
      CExpression e{QString::fromLatin1(f)};
      ASSERT_GE(e.Evaluate(CSrcLoc()), 0) << f << ": " << e.errorText.toStdString();
      const CSymbol& s = e.GetResult();
      // A bit-field's name carries its bits; gdb names the declared type.
      const QString type = s.type.GetName(1);
      EXPECT_EQ(type.toStdString(), gdb[i].type) << f;
      EXPECT_FALSE(s.GetTypeName(1).isEmpty()) << f;
      if (gdb[i].value == "-") continue;
      bool ok = false;
      const I64 v = s.GetValueI64(ok);
      EXPECT_TRUE(ok) << f;
      EXPECT_EQ(std::to_string((U64)v), gdb[i].value) << f << ": the value";
      if (!s.handle && s.bitSize == 0) {
        EXPECT_EQ(s.size, s.type.size) << f << ": the result is as wide as its type";
      }
    }
    ELF_Close();
    TYPEDESC_ClearCache();
  }
}

// Sizes and addresses of members and elements whose types a type unit
// holds (DWARF 4's .debug_types) beside the same program with its types in
// its units: gdb's values on both.
const char* const kTypeUnitForms[] = {
    "sizeof(g_positions.m_items)", "sizeof(g_positions.m_items[1])", "&g_positions.m_items[1]",
    "&g_positions.m_items[1].y", "sizeof(g_positions)", "sizeof(g_history.m_items)", "&g_history.m_items[3]",
};

TEST(ExprTypes, TypeUnitMembersHaveGdbsSizesAndAddresses) {
  if (!testcommon::HaveTool("gdb-multiarch")) GTEST_SKIP() << "gdb-multiarch missing";
  TEST_EnsureCoreApp("expr_tests");
  for (const char* fixture : {"cxx_cm3_O0_dw4_types", "cxx_cm3_O0_dw5"}) {
    SCOPED_TRACE(fixture);
    const std::string elf = DemoFirmware(fixture);
    ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(elf))) << elf;
    const std::vector<TypeGdbAnswer> gdb = _TypeGdbAnswers(elf, kTypeUnitForms);
    ASSERT_EQ(gdb.size(), std::size(kTypeUnitForms)) << "gdb's answers";
    TEST_ServicesGuard<EXPR_SERVICES> core(EXPR_SetServices, FAKE_CoreServices(FAKE_ARM32));
    TEST_ServicesGuard<STR_VALUE_SERVICES> values(STR_SetValueServices, STR_VALUE_SERVICES{FAKE_BaseTypeInfo});
    TYPEDESC_ClearCache();
    ASSERT_EQ(ELF_Open(QString::fromStdString(elf)), 0);
    for (size_t i = 0; i < std::size(kTypeUnitForms); i++) {
      const char* f = kTypeUnitForms[i];
      ASSERT_NE(gdb[i].value, "-") << f << ": gdb " << gdb[i].type;
      CExpression e{QString::fromLatin1(f)};
      ASSERT_GE(e.Evaluate(CSrcLoc()), 0) << f << ": " << e.errorText.toStdString();
      bool ok = false;
      const I64 v = e.GetResult().GetValueI64(ok);
      EXPECT_TRUE(ok) << f;
      EXPECT_EQ(std::to_string((U64)v), gdb[i].value) << f;
    }
    ELF_Close();
    TYPEDESC_ClearCache();
  }
}

}  // namespace
