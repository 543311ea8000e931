// CSymbol on the demo firmware: globals walked to their members, elements
// and pointer targets, values read through the data cache from a device
// whose memory is the program image, texts, type names, tool-tip rows and
// edits; the symbol cache's identity and deep copies. gdb-multiarch on the
// ELF alone is the oracle for addresses, sizes and static values.
#include <gtest/gtest.h>

#include <QMetaType>
#include <QVariant>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "common/shell.h"
#include "elf/parser/elf_query.h"
#include "expr/datamgr.h"
#include "demo_target.h"
#include "foundation/app/appvars.h"

namespace {

class SymbolTest : public DemoTarget {};

TEST_F(SymbolTest, ScalarsPointersAndEnumerations) {
  CSymbol i = Global("g_initialised");
  EXPECT_EQ(i.size, 4u);
  EXPECT_EQ(I(Read(i)), 42);
  EXPECT_EQ(i.GetValueText(10, true, true, true, true), "42");
  // A 1-byte unsigned value is not sign-extended.
  CSymbol b = Global("g_byte");
  Read(b);
  EXPECT_EQ(I(b), 0xA5);
  bool ok = false;
  EXPECT_EQ(b.GetValueU64(ok), 0xA5u);
  CSymbol big = Global("g_big");
  EXPECT_EQ(I(Read(big)), -1234567890123LL);
  CSymbol d = Global("g_scale");
  EXPECT_DOUBLE_EQ(Read(d).GetValueDouble(ok), 2.5);
  CSymbol r = Global("g_ratio");
  EXPECT_DOUBLE_EQ(Read(r).GetValueDouble(ok), 0.75);

  CSymbol color = Global("g_color");
  EXPECT_EQ(color.typeTag, 4u);
  Read(color);
  EXPECT_EQ(color.GetValueText(10, true, false, false, false), "COLOR_GREEN (1)");
  CSymbol status = Global("g_status");
  EXPECT_EQ(Read(status).GetValueText(10, true, false, false, false), "STATUS_READY (1)");

  // A pointer's target and the target's expression.
  CSymbol p = Global("g_pointer");
  EXPECT_EQ(p.typeTag, 15u);
  Read(p);
  CSymbol& t = p.GetChild(0);
  EXPECT_EQ(t.GetName(), "[0]");
  EXPECT_EQ(t.GetExpression(), "g_pointer[0]");
  EXPECT_EQ(I(Read(t)), 42);
  EXPECT_EQ(t.GetAddress(), Global("g_initialised").GetAddress());
  EXPECT_TRUE(p.GetChild(1000).IsValid()) << "a pointer takes any index";
  // The resolved pointer text names its target.
  EXPECT_TRUE(p.GetValueText(16, true, false, false, true).startsWith("g_initialised (0x")) << p.GetValueText(16, true, false, false, true).toStdString();
  CSymbol pp = Global("g_pointer_to_pointer");
  Read(pp);
  CSymbol& ppt = Read(pp.GetChild(0));
  EXPECT_EQ(I(Read(ppt.GetChild(0))), 42);
}

TEST_F(SymbolTest, ArraysStructuresAndExpressions) {
  CSymbol m = Global("g_matrix");
  EXPECT_EQ(m.typeTag, 1u);
  EXPECT_EQ(m.size, 24u);
  EXPECT_EQ(m.memberCount, 12u);
  CSymbol& e7 = m.GetChild(7);
  EXPECT_EQ(e7.GetName(), "[1][3]");
  EXPECT_EQ(e7.GetAddress(), m.GetAddress() + 14);
  EXPECT_EQ(I(Read(e7)), 8);
  EXPECT_EQ(e7.GetExpression(), "g_matrix[1][3]");
  CSymbol& row = m.GetChild(1, false);
  EXPECT_EQ(row.GetName(), "[1]");
  EXPECT_EQ(row.memberCount, 4u);
  EXPECT_EQ(row.size, 8u);
  EXPECT_EQ(row.GetAddress(), m.GetAddress() + 8);
  EXPECT_FALSE(m.GetChild(12).IsValid());
  EXPECT_EQ(CSymbol::GetAggregateValueText(m, 10, 2), "[1, 2, ...]");

  CSymbol o = Global("g_origin");
  EXPECT_EQ(o.typeTag, 19u);
  EXPECT_EQ(o.memberCount, 2u);
  EXPECT_EQ(CSymbol::GetAggregateValueText(o, 10, 100), "{x = 3, y = -4}");
  EXPECT_EQ(o.GetMemberByName("y").GetExpression(), "(g_origin).y");

  CSymbol shapes = Global("g_shapes");
  CSymbol& s1 = shapes.GetChild(1);
  CSymbol& nameMember = s1.GetMemberByName("name");
  ASSERT_TRUE(nameMember.IsValid());
  Read(nameMember);
  EXPECT_EQ(QByteArray(nameMember.ReadTargetString().constData()), "triangle");
  EXPECT_EQ(nameMember.GetExpression(), "(g_shapes[1]).name");
  CSymbol& v2 = s1.GetMemberByName("vertices").GetChild(2);
  EXPECT_EQ(I(Read(v2.GetMemberByName("y"))), 6);
  EXPECT_EQ(CSymbol::GetAggregateValueText(s1, 10, 100).left(37), "{color = COLOR_BLUE (2), origin = {st");

  // A list through pointers.
  CSymbol head = Global("g_head");
  Read(head);
  CSymbol& first = head.GetChild(0);
  CSymbol& next = Read(first.GetMemberByName("next"));
  CSymbol& second = next.GetChild(0);
  EXPECT_EQ(I(Read(second.GetMemberByName("value"))), 2);
  EXPECT_EQ(second.GetMemberByName("value").GetExpression(), "((g_head)->next)->value");
  // The end of the list: a null target has no place.
  CSymbol& third = Read(second.GetMemberByName("next")).GetChild(0);
  CSymbol& last = Read(third.GetMemberByName("next"));
  EXPECT_EQ(last.GetLocationText(false, true).left(2), "0x");
  CSymbol& nullTarget = last.GetChild(0);
  EXPECT_EQ(nullTarget.GetDataLocation().count, 0);
  EXPECT_EQ(nullTarget.GetMemberByName("value").GetLocationText(false, true), "<null>");

  // Character array text.
  CSymbol msg = Global("g_message");
  EXPECT_EQ(msg.memberCount, 11u);
  EXPECT_EQ(Read(msg.GetChild(0)).GetValueText(10, false, true, false, false), "90 ('Z')");
  msg.SetTextValue(QByteArray("Zelta demo\0", 11));
  EXPECT_EQ(msg.GetValueText(0, true, true, true, true), "\"Zelta demo\"");
}

// An array of more elements than 32 bits count (65,536 rows of 65,537
// bytes, seen through a pointer on a 64-bit core) has as many element rows
// as a count holds, not what is left above 2^32 (65,536).
TEST_F(SymbolTest, ArraysOfMoreThanFourBillionElementsCountAllTheyCan) {
  ELF_Close();
  ASSERT_EQ(ELF_Open(QString::fromStdString(DemoFirmware("far_rv64_O0_dw5"))), 0);
  CSymbol p = Global("far_grid");
  CSymbol& grid = p.GetChild(0);
  EXPECT_EQ(grid.typeTag, 1u);
  EXPECT_EQ(grid.type.elemCount, 65536ull * 65537ull);
  EXPECT_EQ(grid.size, 65536ull * 65537ull);
  EXPECT_EQ(grid.memberCount, 0xFFFFFFFFu);
  EXPECT_EQ(grid.GetChild(65537).GetName(), "[1][0]");
  EXPECT_EQ(grid.GetChild(1, false).memberCount, 65537u) << "a row";
}

TEST_F(SymbolTest, BitFieldsUnitsValuesAndTypeNames) {
  CSymbol c = Global("g_control");
  const U64 at = c.GetAddress();
  ASSERT_NE(at, (U64)-1);
  // enabled=1, mode=5, prescaler=0x5A, offset=-3 (5 bits), channel=0x123, irq=1.
  U32 w0 = 1u | (5u << 1) | (0x5Au << 8) | ((U32)(-3 & 0x1F) << 16);
  U32 w1 = 0x123u | (1u << 11);
  dev.SetMem(at, {(U8)w0, (U8)(w0 >> 8), (U8)(w0 >> 16), (U8)(w0 >> 24), (U8)w1, (U8)(w1 >> 8), 0, 0});
  struct Case {
    const char* member;
    I64 value;
    const char* typeName;
  } cases[] = {{"enabled", 1, "unsigned int[0:0]"},   {"mode", 5, "unsigned int[3:1]"},
               {"prescaler", 0x5A, "unsigned int[7:0]"}, {"offset", -3, "int[4:0]"},
               {"channel", 0x123, "unsigned int[10:0]"}, {"irq", 1, "unsigned int[3:3]"}};
  for (const Case& k : cases) {
    CSymbol& m = c.GetMemberByName(k.member);
    ASSERT_TRUE(m.IsValid()) << k.member;
    Read(m);
    EXPECT_EQ(I(m), k.value) << k.member;
    EXPECT_EQ(m.GetTypeName(1).toStdString(), k.typeName) << k.member;
  }
  CSymbol& mode = c.GetMemberByName("mode");
  EXPECT_EQ(mode.GetValueText(16, true, false, false, false), "0x5");
  // Editing keeps the unit's other bits; a text that is no number changes nothing.
  bool isText = true;
  QByteArray edit = mode.ParseValueText("3", 10, isText);
  ASSERT_EQ(edit.size(), 8);
  EXPECT_FALSE(isText);
  EXPECT_EQ((U8)edit[0], (U8)((w0 & ~0xEu) | (3u << 1)));
  EXPECT_TRUE(mode.ParseValueText("three", 10, isText).isEmpty());
}

TEST_F(SymbolTest, EditTextsOnlyAsCharacterBytes) {
  CSymbol i = Global("g_initialised");
  Read(i);
  bool isText = true;
  QByteArray b = i.ParseValueText("1234", 10, isText);
  ASSERT_GE(b.size(), 4);
  EXPECT_EQ((U8)b[0], 0xD2);
  EXPECT_FALSE(isText);
  EXPECT_TRUE(i.ParseValueText("hello", 10, isText).isEmpty()) << "no text bytes into an int";
  EXPECT_FALSE(isText);
  CSymbol msg = Global("g_message");
  EXPECT_EQ(msg.ParseValueText("hi", 10, isText), QByteArray("hi"));
  EXPECT_TRUE(isText);
}

TEST_F(SymbolTest, LocationTextsToolTipAndConstants) {
  CSymbol i = Global("g_initialised");
  const QString loc = i.GetLocationText(false, true);
  EXPECT_EQ(loc, QString("0x%1").arg(i.GetAddress(), 8, 16, QChar('0')));
  QVariant out;
  EXPR_TOOLTIP tip;
  i.GetToolTip(out, false, &tip);
  EXPECT_EQ(tip.title, "g_initialised");
  EXPECT_EQ(tip.labels, QStringList({"Dec", "Hex", "Location", "Size", "Type"}));
  EXPECT_EQ(tip.values[0], "42");
  EXPECT_EQ(tip.values[3], "4 Bytes");
  EXPECT_TRUE(out.toString().isEmpty());
  // An enumerator is a constant.
  const ELF_SYM_HANDLES red = ELF_FindSymbolsByName("COLOR_BLUE", true, true, true, false, false);
  if (!red.isEmpty()) {
    CSymbol e(red.first(), (U64)-1, -1, nullptr);
    EXPECT_EQ(e.typeTag, 4u);
    EXPECT_TRUE(e.IsConstant());
    EXPECT_EQ(e.GetLocationText(false, true), "const");
  }
  // A value made from a name, a type and a constant location.
  ELF_SYM_LOC c = ConstLoc(0x41);
  CSymbol ch("c", CTypeDesc(1, QStringLiteral("char"), 0), c);
  EXPECT_EQ(ch.GetValueText(10, false, true, false, false), "65 ('A')");
  EXPECT_EQ(ch.GetLocationText(false, false), "const");
  EXPECT_EQ(ch.GetTypeName(1), "char");
}

TEST_F(SymbolTest, CacheIdentityCopiesAndMetatype) {
  CSymbol a = Global("g_initialised");
  const int before = CSymbol::CacheSize();
  CSymbol b = Global("g_initialised");
  EXPECT_EQ(CSymbol::CacheSize(), before) << "the second comes from the cache";
  EXPECT_NE(a.instanceId, b.instanceId);
  EXPECT_EQ(a.name, b.name);
  // Different names, types or locations never share an entry.
  CSymbol x("x", CTypeDesc(1, QStringLiteral("int"), 0), MemLoc(0x100));
  CSymbol y("x", CTypeDesc(1, QStringLiteral("int"), 0), MemLoc(0x104));
  CSymbol z("x", CTypeDesc(1, QStringLiteral("short"), 0), MemLoc(0x100));
  EXPECT_EQ(x.GetAddress(), 0x100u);
  EXPECT_EQ(y.GetAddress(), 0x104u);
  EXPECT_EQ(z.size, 2u);
  // Deep copies re-parent their children.
  CSymbol m = Global("g_matrix");
  m.GetChild(3);
  m.GetChild(7);
  CSymbol copy = m;
  ASSERT_EQ(copy.children.size(), 2u);
  EXPECT_EQ(copy.children.at(3)->parent, &copy);
  EXPECT_EQ(copy.children.at(7)->parent, &copy);
  EXPECT_EQ(copy.GetChild(7).GetAddress(), m.GetAddress() + 14);
  // A copyable value registered as "CSymbol".
  EXPECT_TRUE(QMetaType::fromName("CSymbol").isValid());
  QVariant v = QVariant::fromValue(copy);
  EXPECT_EQ(v.typeName(), QStringLiteral("CSymbol"));
  EXPECT_EQ(v.value<CSymbol>().children.size(), 2u);
  // Another program empties the cache.
  ELF_Close();
  ASSERT_EQ(ELF_Open(QString::fromStdString(DemoFirmware("demo_rv32_O0_dw5"))), 0);
  CSymbol fresh("q", CTypeDesc(1, QStringLiteral("int"), 0), MemLoc(0));
  EXPECT_EQ(CSymbol::CacheSize(), 1);
}

// A local made again at every address of its function: one cache entry
// each, however many addresses; a location-list local gets the location of
// its own address (the reader's, which its own tests hold against gdb's
// "info scope"), another the one location it has everywhere.
TEST_F(SymbolTest, LocalsAtEveryAddressOfTheirFunction) {
  ELF_Close();
  ASSERT_EQ(ELF_Open(QString::fromStdString(DemoFirmware("demo_cm3_O2_dw4"))), 0);
  int byPc = 0, fixed = 0;
  for (const char* fn : {"calc_fibonacci", "list_sum", "shape_translate"}) {
    ELF_SYM_HANDLE f = 0;
    for (ELF_SYM_HANDLE h : ELF_FindSymbolsByName(QString::fromLatin1(fn), true, false, false, false, false))
      if (ELF_IsFunction(h)) f = h;
    ASSERT_NE(f, 0u) << fn;
    ELF_ADDR_RANGE r[8];
    const I32 ranges = ELFAPI_GetSymAddrRanges(f, 8, r);
    ASSERT_GT(ranges, 0) << fn;
    for (U32 i = 0; i < ELFAPI_GetLocalSymCount(f); i++) {
      const ELF_SYM_HANDLE h = ELFAPI_GetLocalSym(f, i);
      const bool listed = ELFAPI_IsSymLocationByPc(h) != 0;
      (listed ? byPc : fixed)++;
      CSymbol first(h, r[0].start, (int)i, nullptr);
      const int entries = CSymbol::CacheSize();
      for (I32 k = 0; k < ranges; k++)
        for (U64 pc = r[k].start; pc < r[k].end; pc += 2) {
          CSymbol s(h, pc, (int)i, nullptr);
          ELF_SYM_LOC want = ELFAPI_GetSymLocation(h, pc);
          DATAMGR_ZeroFill(want);
          ASSERT_EQ(memcmp(&s.location, &want, sizeof want), 0)
              << fn << " " << s.name.toStdString() << " at 0x" << std::hex << pc;
        }
      EXPECT_EQ(CSymbol::CacheSize(), entries) << fn << " " << first.name.toStdString();
    }
  }
  EXPECT_GT(byPc, 0) << "optimised locals live in location lists";
  EXPECT_GT(fixed, 0);
}

// Every listed global against gdb's address, size and static value.
TEST_F(SymbolTest, GlobalsAgreeWithGdb) {
  if (system("which gdb-multiarch >/dev/null 2>&1") != 0) GTEST_SKIP() << "gdb-multiarch not installed";
  const char* names[] = {"g_initialised", "g_byte",  "g_big",    "g_message", "g_ratio",   "g_scale",
                         "g_color",       "g_status", "g_origin", "g_matrix",  "g_shapes",  "g_nodes",
                         "g_head",        "g_names", "g_pointer", "g_zeroed", "g_word",    "g_control",
                         "g_sample",      "g_results", "g_table", "g_constants", "g_callback"};
  std::string cmd = "gdb-multiarch -batch -nx";
  for (const char* n : names)
    cmd += std::string(" -ex 'printf \"%lu %lu\\n\", (unsigned long)&") + n + ", (unsigned long)sizeof(" + n + ")'";
  cmd += " " + m_path + " 2>/dev/null";
  std::map<std::string, std::pair<U64, U64>> gdb;
  size_t k = 0;
  for (const std::string& line : testcommon::Lines(testcommon::Shell(cmd))) {
    unsigned long a, s;
    if (k < sizeof names / sizeof *names && sscanf(line.c_str(), "%lu %lu", &a, &s) == 2) gdb[names[k++]] = {a, s};
  }
  ASSERT_EQ(gdb.size(), sizeof names / sizeof *names);
  for (const char* n : names) {
    CSymbol s = Global(n);
    EXPECT_EQ(s.GetAddress(), gdb[n].first) << n;
    EXPECT_EQ(s.size, gdb[n].second) << n;
  }
  // Values of scalars, elements and members by the same oracle.
  struct V {
    const char* expr;
    I64 value;
  } values[] = {{"g_initialised", 42}, {"g_byte", 165}, {"g_origin.y", -4}, {"g_matrix[2][1]", 10},
                {"g_nodes[2].value", 3}, {"g_shapes[0].vertices[2].x", 10}, {"g_table[7]", 128}};
  for (const V& v : values) {
    const std::string out = testcommon::Shell("gdb-multiarch -batch -nx -ex 'print (long long)(" + std::string(v.expr) +
                                              ")' " + m_path + " 2>/dev/null");
    EXPECT_NE(out.find("= " + std::to_string(v.value)), std::string::npos) << v.expr << ": " << out;
  }
  CSymbol s = Global("g_shapes");
  EXPECT_EQ(I(Read(s.GetChild(0).GetMemberByName("vertices").GetChild(2).GetMemberByName("x"))), 10);
  CSymbol n = Global("g_nodes");
  EXPECT_EQ(I(Read(n.GetChild(2).GetMemberByName("value"))), 3);
  CSymbol t = Global("g_table");
  EXPECT_EQ(I(Read(t.GetChild(7))), 128);
}

}  // namespace
