// Type descriptors and the declaration parser against the fake core tables.
#include <gtest/gtest.h>

#include <QtGlobal>
#include <string>
#include "common/services_guard.h"
#include "expr/fake_core.h"
#include "expr/typedesc.h"

namespace {

// Checks how CTypeDesc turns a declaration text, or a bare base-type number, into a name, size,
// tag and target type. Most tests first install fake core services through a guard, because the
// sizes expected depend on the core. Descriptors built from text go through a cache shared by all
// tests, so the fixture empties it around each one, and a test that changes core or ELF class for
// the same text must empty it again itself. Qt messages are collected in this string only while a
// test has installed the handler below.
QString _warnings;
// Appends every message whatever its severity, one per line, so a test has to clear the string
// before it starts to listen.
void _CaptureMessages(QtMsgType, const QMessageLogContext&, const QString& text) { _warnings += text + '\n'; }

class TypeDescTest : public ::testing::Test {
 protected:
  // The cache answers by text alone. A descriptor left from another core or ELF class would be
  // handed back here with its old size and handle.
  void SetUp() override { TYPEDESC_ClearCache(); }
  void TearDown() override { TYPEDESC_ClearCache(); }
};

TEST_F(TypeDescTest, ParsesDeclarationShapes) {
  TEST_ServicesGuard<EXPR_SERVICES> core(EXPR_SetServices, FAKE_CoreServices(FAKE_ARM32));
  // One row per shape. A const before the star is dropped, as in "const unsigned int *", while one
  // after it stays in qualifiers, as in "char * const". Empty brackets leave no declarator, so
  // "int []" reads like "int".
  struct Case {
    const char* text;
    const char* typeText;
    // Differs from typeText only where a struct, union or enum keyword leads. "struct classroom"
    // must lose "struct" but keep the "class" inside its name.
    const char* bareName;
    QStringList qualifiers;
    QStringList declarators;
    // Belongs to the type under the declarators: "char **" and "char * const" both expect the 1 of
    // char.
    U32 baseType;
    // Size of the whole type: "int [2][3]" is 2 * 3 * 4 = 24, a pointer is 4 on this core whatever
    // it points to, and a structure without a handle is 0.
    U64 size;
    // Follows the outermost declarator, not the base type: "enum color *" gives 15 like the other
    // pointers.
    U32 tag;
  } cases[] = {
      {"const unsigned int *", "unsigned int", "unsigned int", {}, {"*"}, 6, 4, 15},
      {"char * const", "char", "char", {"const"}, {"*"}, 1, 4, 15},
      {"static int", "int", "int", {}, {}, 5, 4, 36},
      {"int [2][3]", "int", "int", {}, {"[", "["}, 5, 24, 1},
      {"int []", "int", "int", {}, {}, 5, 4, 36},
      {"long double", "long double", "long double", {}, {}, 12, 8, 36},
      {"unsigned long int", "unsigned long", "unsigned long", {}, {}, 8, 4, 36},
      {"struct point", "struct point", "point", {}, {}, 0, 0, 19},
      {"union u", "union u", "u", {}, {}, 0, 0, 23},
      {"enum color *", "enum color", "color", {}, {"*"}, 16, 4, 15},
      {"enumerator_t", "enumerator_t", "enumerator_t", {}, {}, 16, 4, 4},
      {"char **", "char", "char", {}, {"*", "*"}, 1, 4, 15},
      {"volatile uint8_t &", "uint8_t", "uint8_t", {}, {"&"}, 0, 0, 16},
      {"_Bool", "_Bool", "_Bool", {}, {}, 14, 1, 36},
      {"struct classroom", "struct classroom", "classroom", {}, {}, 0, 0, 19},
      {"const struct point const *", "struct point", "point", {}, {"*"}, 0, 4, 15},
      {"Point", "Point", "Point", {}, {}, 0, 0, 0},
      {"long int", "long", "long", {}, {}, 7, 4, 36},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CTypeDesc d(1, QString::fromLatin1(c.text), 0);
    EXPECT_EQ(d.typeText, QLatin1String(c.typeText));
    EXPECT_EQ(d.bareName, QLatin1String(c.bareName));
    EXPECT_EQ(d.qualifiers, c.qualifiers);
    EXPECT_EQ(d.declarators, c.declarators);
    EXPECT_EQ(d.baseType, c.baseType);
    EXPECT_EQ(d.size, c.size);
    EXPECT_EQ(d.GetTag(), c.tag);
  }
}

TEST_F(TypeDescTest, ArraysAndTargets) {
  TEST_ServicesGuard<EXPR_SERVICES> core(EXPR_SetServices, FAKE_CoreServices(FAKE_ARM32));
  CTypeDesc a(1, QStringLiteral("int [2][3]"), 77);
  EXPECT_EQ(a.dimCount, 2u);
  // Dimensions are kept in the order written, outermost first: 2 * 3 = 6 elements of 4 bytes make
  // 24.
  EXPECT_EQ(a.dims[0], 2u);
  EXPECT_EQ(a.dims[1], 3u);
  EXPECT_EQ(a.elemCount, 6u);
  EXPECT_EQ(a.elemSize, 4u);
  EXPECT_EQ(a.arrayBytes, 24u);
  // An array has no sign of its own, even though its int elements are signed.
  EXPECT_EQ(a.isSigned, 0);
  // The target of an array drops the first dimension and keeps the handle, so the row has 3 * 4 =
  // 12 bytes.
  CTypeDesc row = a.GetTargetType();
  EXPECT_EQ(row.name, QStringLiteral("int [3]"));
  EXPECT_EQ(row.typeHandle, 77u);
  EXPECT_EQ(row.arrayBytes, 12u);
  EXPECT_EQ(row.GetTargetType().name, QStringLiteral("int"));
  // An empty name is how GetTargetType says there is nothing to step to. "int []" ends the same
  // way, as it has no declarator to peel.
  EXPECT_TRUE(CTypeDesc(1, QStringLiteral("char"), 0).GetTargetType().name.isEmpty());
  EXPECT_TRUE(CTypeDesc(1, QStringLiteral("int []"), 0).GetTargetType().name.isEmpty());
  CTypeDesc pp(1, QStringLiteral("char **"), 0);
  EXPECT_EQ(pp.GetTargetType().name, QStringLiteral("char *"));
  EXPECT_EQ(pp.GetTargetType().GetTargetType().name, QStringLiteral("char"));
  EXPECT_FALSE(pp.IsSinglePointer());
  EXPECT_TRUE(pp.GetTargetType().IsSinglePointer());

  // A structure array without a handle takes the address width per element.
  CTypeDesc s(1, QStringLiteral("struct s [4]"), 0);
  EXPECT_EQ(s.elemSize, 4u);
  EXPECT_EQ(s.arrayBytes, 16u);

  _warnings.clear();
  QtMessageHandler old = qInstallMessageHandler(_CaptureMessages);
  CTypeDesc eleven(1, QStringLiteral("int [1][1][1][1][1][1][1][1][1][1][1]"), 0);
  // One dimension too many discards all the array information instead of keeping the first ten.
  // These checks must not be fatal, or the old message handler would not be put back.
  EXPECT_EQ(eleven.dimCount, 0u);
  EXPECT_EQ(eleven.arrayBytes, 0u);
  EXPECT_EQ(eleven.elemSize, 0u);
  qInstallMessageHandler(old);
  EXPECT_TRUE(_warnings.contains(QStringLiteral("Error parsing array info: int [1]")));
}

// Types that mix pointers, arrays and function types, as the program model
// names them (int*[3], an array of three pointers; int[3]*, a pointer to
// such an array) and as C writes them (int *[3], int (*)[3]): the
// outermost declarator decides the kind, the size and the target, on a
// 32-bit and a 64-bit core.
TEST_F(TypeDescTest, MixedDeclaratorsTakeTheOutermostKind) {
  struct Case {
    const char* text;
    U32 tag;
    U64 size32, size64;  // on ARM32 and on RV64
    U64 elemCount;       // of the outermost array, 0 for no array
    // Name after peeling one declarator; empty where no target is expected.
    const char* target;
  } cases[] = {
      {"int*[3]", 1, 12, 24, 3, "int*"},
      {"int *[3]", 1, 12, 24, 3, "int *"},
      {"const char*[3]", 1, 12, 24, 3, "const char*"},
      {"int[3]*", 15, 4, 8, 0, "int[3]"},
      {"int (*)[3]", 15, 4, 8, 0, "int [3]"},
      {"int (**)[3]", 15, 4, 8, 0, "int (*)[3]"},
      {"int*[2][3]", 1, 24, 48, 6, "int*[3]"},
      {"int[3]*[2]", 1, 8, 16, 2, "int[3]*"},
      {"int[3][4]*", 15, 4, 8, 0, "int[3][4]"},
      {"int(int, char)*", 15, 4, 8, 0, "int(int, char)"},
      {"int (*)(int, char)", 15, 4, 8, 0, "int (int, char)"},
      {"long(const struct Shape*)*[2]", 1, 8, 16, 2, "long(const struct Shape*)*"},
      {"int[2][3]", 1, 24, 24, 6, "int[3]"},
      {"char**", 15, 4, 8, 0, "char*"},
      {"class RingBuffer<long, 4>*", 15, 4, 8, 0, "class RingBuffer<long, 4>"},
      {"RingBuffer<char*, 4>*[2]", 1, 8, 16, 2, "RingBuffer<char*, 4>*"},
      {"&[u8]", 16, 0, 0, 0, ""},
  };
  for (FAKE_CORE core : {FAKE_ARM32, FAKE_RV64}) {
    TEST_ServicesGuard<EXPR_SERVICES> guard(EXPR_SetServices, FAKE_CoreServices(core));
    // Both passes use the same texts. Without this the RV64 pass would get the ARM32 descriptors,
    // with 12 instead of 24 for "int*[3]".
    TYPEDESC_ClearCache();
    const U32 cls = core == FAKE_RV64 ? 2 : 1;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.text) + (core == FAKE_RV64 ? " RV64" : " ARM32"));
      const CTypeDesc d(cls, QString::fromLatin1(c.text), 0);
      EXPECT_EQ(d.GetTag(), c.tag);
      EXPECT_EQ(d.size, core == FAKE_RV64 ? c.size64 : c.size32);
      // A 0 in the table only means that no array is outermost; the descriptor's own count is then
      // left unchecked.
      if (c.elemCount) {
        EXPECT_EQ(d.elemCount, c.elemCount);
      }
      // Adjacent brackets peel from the left, so "int[2][3]" gives "int[3]", but a later star or
      // bracket group lies outside the earlier ones: "int[3]*[2]" is two pointers, 2 * 4 = 8 bytes
      // on ARM32, and gives "int[3]*".
      EXPECT_EQ(d.GetTargetType().name, QLatin1String(c.target));
    }
  }
  // Template arguments and parameter lists stay in the name.
  const CTypeDesc t(1, QStringLiteral("RingBuffer<char*, 4>"), 0);
  EXPECT_TRUE(t.declarators.isEmpty());
  EXPECT_EQ(t.typeText, QStringLiteral("RingBuffer<char*, 4>"));
  EXPECT_EQ(CTypeDesc(1, QStringLiteral("long(struct Shape*)*[2]"), 0).typeText,
            QStringLiteral("long(struct Shape*)"));
  // The parentheses around the star only group, so unlike a parameter list they do not stay in the
  // type text.
  EXPECT_EQ(CTypeDesc(1, QStringLiteral("int (*)[3]"), 0).typeText, QStringLiteral("int"));
}

TEST_F(TypeDescTest, NamesPerLanguageAndRust) {
  TEST_ServicesGuard<EXPR_SERVICES> core(EXPR_SetServices, FAKE_CoreServices(FAKE_RV64));
  EXPECT_EQ(CTypeDesc(2, QStringLiteral("int"), 0).GetName(5), QStringLiteral("i32"));
  EXPECT_EQ(CTypeDesc(2, QStringLiteral("unsigned long long"), 0).GetName(5), QStringLiteral("u64"));
  // Only plain base types get the other language's name; a pointer keeps its C spelling.
  EXPECT_EQ(CTypeDesc(2, QStringLiteral("unsigned long long *"), 0).GetName(5),
            QStringLiteral("unsigned long long *"));
  EXPECT_EQ(CTypeDesc(2, QStringLiteral("usize"), 0).baseType, 20u);
  EXPECT_EQ(CTypeDesc(2, QStringLiteral("long"), 0).size, 8u);
  EXPECT_EQ(CTypeDesc(2, QStringLiteral("int *"), 0).size, 8u);
  // "usize" was just cached for class 2. Without clearing, the class 1 request below would return
  // 20 again instead of 19.
  TYPEDESC_ClearCache();
  EXPECT_EQ(CTypeDesc(1, QStringLiteral("usize"), 0).baseType, 19u);

  CTypeDesc v(2, 0u);
  EXPECT_EQ(v.name, QStringLiteral("void"));
  EXPECT_EQ(v.GetTag(), 0u);
  // A number without a name still yields a descriptor, with an empty name and the tag of a base
  // type.
  CTypeDesc odd(1, 21u);
  EXPECT_TRUE(odd.name.isEmpty());
  EXPECT_EQ(odd.GetTag(), 36u);
  EXPECT_TRUE(CTypeDesc(1, 13u).IsIntegral());
  EXPECT_FALSE(CTypeDesc(1, 12u).IsIntegral());
  EXPECT_EQ(CTypeDesc(1, 12u).size, 8u);
  EXPECT_EQ(CTypeDesc(1, 5u).isSigned, 1);
}

// Sign words move to the front, "int" goes after short or long, and "signed" goes altogether;
// const and the star keep their places. Matching is by whole word and by case, hence "ulong_t" and
// "Long Int" come back unchanged.
TEST_F(TypeDescTest, NormalisesOnlyWholeWords) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"unsigned long long int", "unsigned long long"},
      {"long unsigned int", "unsigned long"},
      {"ulong_t", "ulong_t"},
      {"Long Int", "Long Int"},
      {"const short unsigned int *", "const unsigned short *"},
      {"signed char", "char"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CTypeDesc::NormalizeTypeName(QLatin1String(c.in)), QLatin1String(c.out)) << c.in;
}

TEST_F(TypeDescTest, CacheKeyedByWholeTextAndFirstRequestWins) {
  TEST_ServicesGuard<EXPR_SERVICES> core(EXPR_SetServices, FAKE_CoreServices(FAKE_ARM32));
  CTypeDesc first(1, QStringLiteral("unsigned int *"), 11);
  CTypeDesc second(2, QStringLiteral("unsigned int *"), 22);
  // The second request asked for class 2 and handle 22 but gets the first one's values, since
  // neither is part of the key.
  EXPECT_EQ(second.elfClass, 1u);
  EXPECT_EQ(second.typeHandle, 11u);
  // Different texts never share an entry, even where a 32-bit hash would.
  CTypeDesc a(1, QStringLiteral("long unsigned int"), 0);
  CTypeDesc b(1, QStringLiteral("unsigned long"), 0);
  EXPECT_EQ(a.name, QStringLiteral("unsigned long"));
  EXPECT_EQ(b.name, QStringLiteral("unsigned long"));
  TYPEDESC_ClearCache();
  CTypeDesc fresh(2, QStringLiteral("unsigned int *"), 22);
  EXPECT_EQ(fresh.typeHandle, 22u);
}

// Without a core only the program's address width is known: a pointer is
// as wide as its ELF class says, every other type has no size.
// Without a core only pointers and the types of literals and their
// results (int, long, long long, double, as wide on every core) have sizes.
TEST_F(TypeDescTest, NoCoreGivesZeroSizesButForPointersAndLiteralTypes) {
  CTypeDesc p(1, QStringLiteral("int *"), 0);
  EXPECT_EQ(p.size, 4u);
  EXPECT_EQ(p.ComputeSize(), 4);
  EXPECT_EQ(CTypeDesc(2, QStringLiteral("char *"), 0).size, 8u);
  // With no core even the sign of short is unknown, so both fields stay 0.
  CTypeDesc s(1, QStringLiteral("short"), 0);
  EXPECT_EQ(s.size, 0u);
  EXPECT_EQ(s.isSigned, 0);
  EXPECT_EQ(CTypeDesc(1, QStringLiteral("int"), 0).size, 4u);
  EXPECT_EQ(CTypeDesc(1, QStringLiteral("unsigned long"), 0).size, 4u);
  EXPECT_EQ(CTypeDesc(2, U32(TB_LONG)).size, 8u);
  EXPECT_EQ(CTypeDesc(1, U32(TB_LONG)).size, 4u);
  EXPECT_EQ(CTypeDesc(2, U32(TB_ULLONG)).size, 8u);
}

TEST_F(TypeDescTest, TokenizerStopsAtStrayCharacter) {
  EXPECT_EQ(CTypeDesc::TokenizeTypeText(QStringLiteral("const unsigned int `")),
            (QStringList{QStringLiteral("const unsigned int"), QStringLiteral("`")}));
  // A comma ends the scan without a token of its own, and the "x" after it is lost; the backtick
  // above is kept as the last token.
  EXPECT_EQ(CTypeDesc::TokenizeTypeText(QStringLiteral("int [] , x")),
            (QStringList{QStringLiteral("int"), QStringLiteral("[]")}));
  EXPECT_EQ(CTypeDesc::TokenizeTypeText(QStringLiteral("std::vector<int>")),
            (QStringList{QStringLiteral("std"), QStringLiteral("::"), QStringLiteral("vector<int>")}));
}

}  // namespace
