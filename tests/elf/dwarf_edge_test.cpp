// Edge cases of the DWARF library on hand-made sections: foundations, the
// hash map, abbreviations, units, line programs, range and location lists,
// call frames and macros, including the mended faults.

#include "elf_test_util.h"
#include "elf/dwarf/dwarf_internal.h"
#include "elf_walk.h"

#include <gtest/gtest.h>

using namespace elftest;

/* ---- foundations ---------------------------------------------------- */

TEST(DwarfBase, Leb128) {
  struct Case { std::vector<U8> in; bool isSigned; U64 value; U64 consumed; bool overrun; } cases[] = {
    {{0xff, 0xff, 0xff, 0xff, 0x0f}, false, 4294967295ULL, 5, false},
    {{0x7f}, true, ~0ULL, 1, false},
    {{0x80, 0x7f}, true, (U64)-128, 2, false},
    {{0xe5, 0x8e, 0x26}, false, 624485, 3, false},
    // Eleven bytes: all consumed, only the first nine carry bits.
    {{0x81, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0xff, 0x01}, false, 1, 11, false},
    // Cut off: the reader stops at the bound and says so.
    {{0x80, 0x80}, false, 0, 2, true},
  };
  for (const Case& c : cases) {
    U64 off = 0;
    int over = 0;
    U64 v = c.isSigned ? (U64)_dwarf_read_sleb(c.in.data(), c.in.size(), &off, &over)
                       : _dwarf_read_uleb(c.in.data(), c.in.size(), &off, &over);
    EXPECT_EQ(v, c.value) << c.in.size();
    EXPECT_EQ(off, c.consumed) << c.in.size();
    EXPECT_EQ(over != 0, c.overrun) << c.in.size();
  }
  // Readers of odd widths read nothing.
  U8 d[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  U64 off = 0;
  EXPECT_EQ(_dwarf_read_lsb(d, &off, 3), 0x030201u);
  EXPECT_EQ(_dwarf_read_msb(d, &off, 2), 0x0405u);
  EXPECT_EQ(_dwarf_read_lsb(d, &off, 5), 0u);
  EXPECT_EQ(off, 5u);
}

TEST(DwarfBase, SectionReadsAndStrings) {
  Synth s;
  s.Add(DSK_INFO, {0});
  s.Add(DSK_ABBREV, {0});
  s.Add(DSK_STR, {'a', 0, 'b', 'c'});
  DwarfDebug* dbg = s.Finish();
  DwarfCu cu = {};
  cu.dbg = dbg;
  U64 v = 0;
  EXPECT_EQ(_dwarf_read_value_from_section(&cu, DSK_STR, 4, 1, &v, nullptr), DWE_ARGUMENT);
  EXPECT_EQ(_dwarf_read_value_from_section(&cu, 23, 0, 1, &v, nullptr), DWE_NO_ENTRY);
  EXPECT_TRUE(Synth::Saw(DWE_NO_SECTION));
  // The value must fit: 4 bytes at offset 2 of a 4-byte section do not.
  EXPECT_EQ(_dwarf_read_value_from_section(&cu, DSK_STR, 2, 4, &v, nullptr), DWE_ARGUMENT);
  const char* t = nullptr;
  I64 len = 0;
  EXPECT_EQ(dwarf_get_str(dbg, 0, &t, &len), 0);
  EXPECT_STREQ(t, "a");
  EXPECT_EQ(dwarf_get_str(dbg, 4, &t, &len), -1);
  EXPECT_EQ(dwarf_get_str(dbg, 5, &t, &len), 1);
  EXPECT_EQ(dwarf_get_str(dbg, -1, &t, &len), 1);
  // "bc" runs into the section end: no unterminated text is handed out.
  EXPECT_EQ(dwarf_get_str(dbg, 2, &t, &len), -1);
  // A report while the argument record is still taken is dropped.
  s.args.count = 1;
  size_t before = Synth::Errors().size();
  _dwarf_set_error_args(dbg, nullptr, DWE_NO_ATTR, 0, "f", 1, "x", "y", 0);
  EXPECT_EQ(Synth::Errors().size(), before);
}

/* ---- abbreviations and units ---------------------------------------- */

namespace {

// A one-unit .debug_info of the given version over the given entries.
std::vector<U8> Unit(int version, const std::vector<U8>& entries, U32 abbrevOffset = 0) {
  Bytes b;
  b.u32(0).u16((U64)version);
  if (version >= 5) b.u8(1).u8(4).u32(abbrevOffset);
  else b.u32(abbrevOffset).u8(4);
  b.b.insert(b.b.end(), entries.begin(), entries.end());
  b.set32(0, (U32)(b.size() - 4));
  return b.b;
}

}  // namespace

TEST(DwarfAbbrev, TablesSharingSlotsStayApart) {
  // Table A at offset 0 defines codes 1 and 3; table B at offset 2 defines
  // code 1, whose slot (2 + 1) is also A's code 3 slot.
  Bytes ab;
  ab.uleb(1).uleb(0x34).u8(0).uleb(0x03).uleb(0x08).uleb(0).uleb(0);   // A1: variable, name string
  size_t bAt = ab.size();
  ab.uleb(3).uleb(0x24).u8(0).uleb(0x0b).uleb(0x0b).uleb(0).uleb(0);   // A3: base type, byte_size data1
  ab.uleb(0);
  size_t tableB = ab.size();
  ab.uleb(1).uleb(0x16).u8(0).uleb(0x03).uleb(0x08).uleb(0).uleb(0);   // B1: typedef, name
  ab.uleb(1000).uleb(0x0f).u8(0).uleb(0).uleb(0);                      // B1000: pointer, beyond the table
  ab.uleb(0);
  (void)bAt;
  Synth s;
  Bytes infoA;
  infoA.uleb(3).u8(4).u8(0);
  std::vector<U8> a = Unit(4, infoA.b, 0);
  Bytes infoB;
  infoB.uleb(1).str("T").uleb(1000).u8(0);
  std::vector<U8> b = Unit(4, infoB.b, (U32)tableB);
  std::vector<U8> info = a;
  info.insert(info.end(), b.begin(), b.end());
  s.Add(DSK_INFO, info);
  s.Add(DSK_ABBREV, ab.b);
  DwarfDebug* dbg = s.Finish();
  ASSERT_EQ(_dwarf_info_load(dbg, 1, 1), 0);
  DwarfCu* ua = dbg->infoHead;
  DwarfCu* ub = ua->next;
  ASSERT_NE(ub, nullptr);
  // Force both tables into the slots, the colliding one last.
  DwarfAbbrev* x = nullptr;
  ASSERT_EQ(_dwarf_abbrev_find(ub, 1, &x, nullptr), 0);
  EXPECT_EQ(x->tag, 0x16u);
  ASSERT_EQ(_dwarf_abbrev_find(ua, 3, &x, nullptr), 0);
  EXPECT_EQ(x->tag, 0x24u);
  ASSERT_EQ(_dwarf_abbrev_find(ub, 1, &x, nullptr), 0);
  EXPECT_EQ(x->tag, 0x16u);
  ASSERT_EQ(_dwarf_abbrev_find(ub, 1000, &x, nullptr), 0);
  EXPECT_EQ(x->tag, 0x0fu);
  EXPECT_EQ(_dwarf_abbrev_find(ua, 2, &x, nullptr), DWE_NO_ENTRY);
  EXPECT_EQ(_dwarf_abbrev_find(ua, 0, &x, nullptr), DWE_NO_ENTRY);
  const char* n = nullptr;
  EXPECT_EQ(_dwarf_form_name(0x02, &n), -1);
  EXPECT_EQ(_dwarf_attr_name(0x2001, &n), -1);
  EXPECT_EQ(_dwarf_op_name(0xf0, &n), -1);
  ASSERT_EQ(_dwarf_op_name(0x91, &n), 0);
  EXPECT_STREQ(n, "DW_OP_fbreg");
}

TEST(DwarfUnits, HeaderFormsAndWalk) {
  Bytes ab;
  ab.uleb(1).uleb(0x11).u8(1)                      // compile unit with children
    .uleb(0x03).uleb(0x08)                          // name string
    .uleb(0x0b).uleb(0x16)                          // byte_size indirect
    .uleb(0x3b).uleb(0x21).sleb(-1)                 // decl_line implicit_const -1
    .uleb(0).uleb(0);
  ab.uleb(2).uleb(0x24).u8(0).uleb(0x3e).uleb(0x0b).uleb(0).uleb(0x0c);   // attr 0 ends whatever the form
  ab.uleb(0);
  Bytes e;
  e.uleb(1).str("u").uleb(0x0b).u8(0xff);          // indirect -> data1 0xff
  e.uleb(2).u8(5);                                  // base type, no children
  e.u8(0);
  Synth s;
  std::vector<U8> info = Unit(5, e.b);
  s.Add(DSK_INFO, info);
  s.Add(DSK_ABBREV, ab.b);
  DwarfDebug* dbg = s.Finish();
  ASSERT_EQ(_dwarf_info_load(dbg, 1, 1), 0);
  DwarfCu* cu = dbg->infoHead;
  ASSERT_NE(cu, nullptr);
  EXPECT_EQ(cu->version, 5);
  EXPECT_EQ(cu->firstEntry, 12u);
  dbg->curInfoCu = cu;
  DwarfDie* root = nullptr;
  ASSERT_EQ(dwarf_siblingof_b(dbg, nullptr, &root, 1, nullptr), 0);
  EXPECT_STREQ(root->name, "u");
  EXPECT_EQ(root->attrs[1].form, (U32)DW_FORM_data1);
  I64 sv = 0;
  U64 uv = 0;
  ASSERT_EQ(dwarf_attrval_signed(root, 0x0b, &sv, nullptr), 0);
  EXPECT_EQ(sv, -1);
  ASSERT_EQ(dwarf_attrval_unsigned(root, 0x0b, &uv, nullptr), 0);
  EXPECT_EQ(uv, 255u);
  ASSERT_EQ(dwarf_attrval_signed(root, 0x3b, &sv, nullptr), 0);
  EXPECT_EQ(sv, -1);
  EXPECT_EQ(dwarf_attrval_unsigned(root, 0x49, &uv, nullptr), 1);   // DW_AT_type absent, no origin
  EXPECT_EQ(dwarf_attrval_unsigned(root, 0x02, &uv, nullptr), -1);
  EXPECT_TRUE(Synth::Saw(DWE_NO_ATTR));
  DwarfDie* child = nullptr;
  ASSERT_EQ(dwarf_child_b(root, &child, 1, nullptr), 0);
  EXPECT_EQ(child->abbrev->tag, 0x24u);
  EXPECT_EQ(child->abbrev->attrCount, 1u);
  DwarfDie* none = nullptr;
  EXPECT_EQ(dwarf_child_b(child, &none, 1, nullptr), DWE_NO_ENTRY);
  EXPECT_EQ(dwarf_siblingof_b(dbg, child, &none, 1, nullptr), -1);
  // The first offset past the unit's last entry names nothing.
  EXPECT_EQ(dwarf_offdie_b(dbg, (I64)info.size(), 1, &none, nullptr), -1);
  EXPECT_TRUE(Synth::Saw(DWE_NO_DIE));
  dwarf_release(dbg, child, DW_DLA_DIE);
  dwarf_release(dbg, root, DW_DLA_DIE);
}

// A unit's base attributes are read from its root once and kept; a read
// that reported (an indexed address without .debug_addr) is not kept, so
// every later read reports again, and an absent attribute stays absent.
TEST(DwarfUnits, BaseAttributesKeptOnlyWhenReadCleanly) {
  Bytes ab;
  ab.uleb(1).uleb(0x11).u8(0);                              // compile unit, no children
  ab.uleb(0x11).uleb(0x01);                                 // low_pc addr
  ab.uleb(0x72).uleb(0x17);                                 // str_offsets_base sec_offset
  ab.uleb(0).uleb(0);
  ab.uleb(2).uleb(0x11).u8(0);
  ab.uleb(0x11).uleb(0x1b);                                 // low_pc addrx
  ab.uleb(0).uleb(0);
  ab.uleb(0);
  Bytes e1;
  e1.uleb(1).u32(0x8000).u32(8);
  Bytes e2;
  e2.uleb(2).uleb(3);
  std::vector<U8> info = Unit(5, e1.b);
  std::vector<U8> second = Unit(5, e2.b);
  info.insert(info.end(), second.begin(), second.end());
  Synth s;
  s.Add(DSK_INFO, info);
  s.Add(DSK_ABBREV, ab.b);
  DwarfDebug* dbg = s.Finish();
  ASSERT_EQ(_dwarf_info_load(dbg, 1, 1), 0);
  DwarfCu* plain = dbg->infoHead;
  ASSERT_TRUE(plain && plain->next);
  DwarfCu* indexed = plain->next;
  for (int pass = 0; pass < 2; pass++) {
    U64 v = 0;
    EXPECT_EQ(_dwarf_cu_attrval(plain, DW_AT_low_pc, &v, nullptr), 0) << pass;
    EXPECT_EQ(v, 0x8000u) << pass;
    EXPECT_EQ(_dwarf_cu_attrval(plain, DW_AT_str_offsets_base, &v, nullptr), 0) << pass;
    EXPECT_EQ(v, 8u) << pass;
    EXPECT_EQ(_dwarf_cu_attrval(plain, DW_AT_addr_base, &v, nullptr), DWE_NO_ATTR) << pass;
    size_t before = Synth::Errors().size();
    _dwarf_cu_attrval(indexed, DW_AT_low_pc, &v, nullptr);
    EXPECT_GT(Synth::Errors().size(), before) << pass;
  }
}

TEST(DwarfUnits, BadHeaders) {
  struct Case { const char* what; std::vector<U8> info; int rc; } cases[] = {
    {"version 6", Unit(6, {0}), DWE_UNIT_VERSION},
    {"length past end", Bytes().u32(100).u16(4).b, DWE_UNIT_LENGTH},
    {"header cut", Bytes().u32(3).u16(4).u8(0).b, DWE_UNIT_LENGTH},
  };
  for (const Case& c : cases) {
    Synth s;
    s.Add(DSK_INFO, c.info);
    s.Add(DSK_ABBREV, {0});
    DwarfDebug* dbg = s.Finish();
    EXPECT_EQ(_dwarf_info_load(dbg, 1, 1), c.rc) << c.what;
    EXPECT_TRUE(Synth::Saw(c.rc)) << c.what;
    if (c.rc == DWE_UNIT_VERSION) { EXPECT_EQ(Synth::ErrorArgs().back(), "'compilation unit @ 0x0'"); }
  }
}

/* ---- line programs -------------------------------------------------- */

namespace {

// A DWARF 4 line program over the given opcodes; lineRange and the lengths
// of the standard opcodes can be chosen.
std::vector<U8> LineProgram(const std::vector<U8>& program, U8 lineRange = 14, U8 opcodeBase = 13,
                            std::vector<U8> lengths = {0, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 1}) {
  Bytes h;
  h.u8(2).u8(1).u8(1).u8((U8)-5).u8(lineRange).u8(opcodeBase);   // min inst, max ops, is_stmt, base, range, opcode base
  for (U8 l : lengths) h.u8(l);
  h.str("/inc").u8(0);                                  // one include directory
  h.str("a.c").uleb(0).uleb(0).uleb(0).str("b.c").uleb(1).uleb(0).uleb(0).u8(0);
  Bytes u;
  u.u32(0).u16(4).u32((U32)h.size());
  u.b.insert(u.b.end(), h.b.begin(), h.b.end());
  u.b.insert(u.b.end(), program.begin(), program.end());
  u.set32(0, (U32)(u.size() - 4));
  return u.b;
}

struct LineFixture {
  Synth s;
  DwarfDie* root = nullptr;
  DwarfDebug* dbg = nullptr;
  LineFixture(const std::vector<U8>& line) {
    Bytes ab;
    ab.uleb(1).uleb(0x11).u8(0).uleb(0x10).uleb(0x17).uleb(0x1b).uleb(0x08).uleb(0).uleb(0).uleb(0);
    Bytes e;
    e.uleb(1).u32(0).str("/w");
    s.Add(DSK_INFO, Unit(4, e.b));
    s.Add(DSK_ABBREV, ab.b);
    s.Add(DSK_LINE, line);
    dbg = s.Finish();
    _dwarf_info_load(dbg, 1, 1);
    _dwarf_die_parse(dbg, dbg->infoSection, dbg->infoHead, 4, dbg->infoHead->firstEntry,
                     dbg->infoHead->endOffset, &root, 0, nullptr);
  }
  ~LineFixture() { dwarf_release(dbg, root, DW_DLA_DIE); }
};

}  // namespace

TEST(DwarfLines, StateMachineEdges) {
  Bytes p;
  p.u8(0).uleb(5).u8(2).u32(0x1000);   // set_address 0x1000
  p.u8(1);                              // copy: row 1
  p.u8(13).uleb(300).uleb(7);           // unknown standard opcode 13 with two operands
  p.u8(14 + 20);                        // special: address += 1 x 2, line += -5 + 6: row 2
  p.u8(0).uleb(1).u8(1);                // end_sequence: no row
  p.u8(0).uleb(5).u8(2).u32(0);         // a sequence at address 0 ...
  p.u8(1);
  p.u8(0).uleb(5).u8(2).u32(0x2000);    // ... stays suppressed after a later address
  p.u8(1);
  p.u8(0).uleb(1).u8(1);
  p.u8(0).uleb(5).u8(2).u32(0x3000).u8(1).u8(0).uleb(1).u8(1);   // next sequence: rows again
  LineFixture fx(LineProgram(p.b, 14, 14, {0, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 1, 2}));
  ASSERT_NE(fx.root, nullptr);
  DwarfLineRow** rows = nullptr;
  I64 n = 0;
  ASSERT_EQ(dwarf_srclines(fx.root, &rows, &n, nullptr), 0);
  ASSERT_EQ(n, 3);
  EXPECT_EQ(rows[0]->address, 0x1000u);
  EXPECT_EQ(rows[0]->line, 1u);
  EXPECT_EQ(rows[1]->address, 0x1002u);
  EXPECT_EQ(rows[1]->line, 2u);
  EXPECT_EQ(rows[2]->address, 0x3000u);
  const char** files = nullptr;
  ASSERT_EQ(dwarf_srcfiles(fx.root, &files, &n, nullptr), 0);
  ASSERT_EQ(n, 2);
  EXPECT_STREQ(files[0], "/w/a.c");
  EXPECT_STREQ(files[1], "/inc/b.c");
}

TEST(DwarfLines, RejectedHeaders) {
  struct Case { const char* what; std::vector<U8> line; int error; } cases[] = {
    {"line range 0", LineProgram({1}, 0), DWE_LINE_HEADER},
    {"unit past section", [] { auto v = LineProgram({1}); v[0] = 0xff; return v; }(), DWE_LINE_HEADER},
    {"header length short", [] { auto v = LineProgram({1}); v[6] = 3; return v; }(), DWE_LINE_HEADER},
  };
  for (const Case& c : cases) {
    LineFixture fx(c.line);
    ASSERT_NE(fx.root, nullptr) << c.what;
    DwarfLineRow** rows = nullptr;
    I64 n = 0;
    EXPECT_EQ(dwarf_srclines(fx.root, &rows, &n, nullptr), 1) << c.what;
    EXPECT_TRUE(Synth::Saw(c.error)) << c.what;
    EXPECT_EQ(fx.root->cu->lines, nullptr) << c.what;
  }
}

TEST(DwarfLines, Paths) {
  struct Case { const char* path; int relative; } cases[] = {
    {"C:\\src\\a.c", 0}, {"  d:x", 0}, {".\\a.c", 1}, {"src/a.c", 1}, {"/a", 0}, {"\\a", 0}, {"", 0}};
  for (const Case& c : cases)
    EXPECT_EQ(_dwarf_path_is_relative(c.path, (I64)strlen(c.path)), c.relative) << c.path;
  char* r = nullptr;
  EXPECT_EQ(_dwarf_path_join("/home/p", 7, "src", 3, "n", 1, &r), 0);
  EXPECT_STREQ(r, "/home/p/src/n");
  free(r);
  EXPECT_EQ(_dwarf_path_join(nullptr, 0, "/usr/include", 12, "n", 1, &r), 0);
  EXPECT_STREQ(r, "/usr/include/n");
  free(r);
  EXPECT_EQ(_dwarf_path_join(nullptr, 0, nullptr, 0, "n", 1, &r), 0);
  EXPECT_EQ(r, nullptr);
}

/* ---- range lists ---------------------------------------------------- */

TEST(DwarfRanges, BothSectionsKeptApart) {
  Bytes r4;
  r4.u32(0x1000).u32(0x1010).u32(0xffffffff).u32(0x8000).u32(0x10).u32(0x20).u32(0).u32(0);
  Bytes r5;   // rnglists unit without offsets table
  r5.u32(0).u16(5).u8(4).u8(0).u32(0);
  size_t list = r5.size();
  r5.u8(9).u8(6).u32(0x100).u32(0x200).u8(0);
  r5.set32(0, (U32)(r5.size() - 4));
  Synth s;
  s.Add(DSK_INFO, {0});
  s.Add(DSK_ABBREV, {0});
  s.Add(DSK_RANGES, r4.b);
  s.Add(DSK_RNGLISTS, r5.b);
  DwarfDebug* dbg = s.Finish();
  DwarfCu v4 = {}, v5 = {};
  v4.dbg = v5.dbg = dbg;
  v4.version = 4;
  v5.version = 5;
  v4.addressSize = v5.addressSize = 4;
  v4.offsetSize = v5.offsetSize = 4;
  DwarfRangeEntry* e = nullptr;
  U64 n = 0;
  ASSERT_EQ(_dwarf_get_ranges(dbg, &v4, 0, DW_FORM_sec_offset, &e, &n, nullptr), 0);
  ASSERT_EQ(n, 4u);
  EXPECT_EQ(e[0].kind, RANGE_PAIR);
  EXPECT_EQ(e[1].kind, RANGE_BASE);
  EXPECT_EQ(e[1].second, 0x8000u);
  EXPECT_EQ(e[3].kind, RANGE_END);
  // The same offset in the other section is another list.
  ASSERT_EQ(_dwarf_get_ranges(dbg, &v5, list, DW_FORM_sec_offset, &e, &n, nullptr), 0);
  ASSERT_EQ(n, 3u);
  EXPECT_EQ(e[0].kind, RANGE_PAIR);   // unknown kind 9: counted, empty
  EXPECT_EQ(e[0].first, 0u);
  EXPECT_EQ(e[1].kind, RANGE_ABSOLUTE);
  EXPECT_EQ(e[1].second, 0x200u);
  ASSERT_EQ(_dwarf_get_ranges(dbg, &v4, 0, DW_FORM_sec_offset, &e, &n, nullptr), 0);
  EXPECT_EQ(n, 4u);
  // An offset past the section gives no list.
  EXPECT_EQ(_dwarf_get_ranges(dbg, &v5, 1000, DW_FORM_sec_offset, &e, &n, nullptr), 1);
}

/* ---- locations ------------------------------------------------------ */

namespace {

// A context whose .debug_loc holds the given bytes, and a DWARF 4 unit of
// 4-byte addresses in it.
struct LocUnit {
  Synth s;
  DwarfDebug* dbg;
  DwarfCu cu = {};
  explicit LocUnit(const std::vector<U8>& loc) {
    s.Add(DSK_INFO, {0});
    s.Add(DSK_ABBREV, {0});
    s.Add(DSK_LOC, loc);
    dbg = s.Finish();
    cu.dbg = dbg;
    cu.version = 4;
    cu.addressSize = 4;
    cu.offsetSize = 4;
  }
};

}  // namespace

TEST(DwarfLoc, ExpressionsAndLists) {
  Bytes loc;
  loc.u32(0x10).u32(0x20).u16(1).u8(0x50).u32(0).u32(0);
  LocUnit u(loc.b);
  DwarfDebug* dbg = u.dbg;
  DwarfCu& cu = u.cu;
  DwarfLocdesc* d = nullptr;
  U8 expr[] = {0x09, 0xff, 0x91, 0x7c, 0x92, 0x05, 0x08};
  ASSERT_EQ(_dwarf_loc_fill_locexpr(dbg, &cu, &d, expr, sizeof expr, 4), 0);
  ASSERT_EQ(d->opCount, 3);
  EXPECT_EQ(d->ops[0].operand1, 255u);
  EXPECT_EQ((I64)d->ops[1].operand1, -4);
  EXPECT_EQ(d->ops[2].operand1, 5u);
  EXPECT_EQ(d->ops[2].operand2, 8u);
  EXPECT_EQ(d->highPc, ~0ULL);
  _dwarf_locdesc_free(d);
  U8 bad[] = {0x04};
  EXPECT_EQ(_dwarf_loc_fill_locexpr(dbg, &cu, &d, bad, 1, 4), DWE_LOC_OP);
  EXPECT_EQ(Synth::ErrorArgs().back(), "0x4");
  U8 cut[] = {0x0c, 0x01};   // const4u with two bytes
  EXPECT_EQ(_dwarf_loc_fill_locexpr(dbg, &cu, &d, cut, 2, 4), DWE_LOC_OP);
  DwarfLocList* list = nullptr;
  ASSERT_EQ(_dwarf_loclist_add(dbg, &cu, 0, &list), 0);
  ASSERT_EQ(list->count, 2u);
  EXPECT_EQ(list->descs[0]->lowPc, 0x10u);
  EXPECT_EQ(list->descs[0]->opCount, 1);
  EXPECT_EQ(list->descs[1]->highPc, 0u);
  EXPECT_EQ(list->length, 8u + 1 + 8);   // the length fields are not counted
}

// The first entry of a list read alone reads nothing after it: a bad entry
// further on fails the checked read and leaves the lone one as it is; a
// bad first entry fails both.
TEST(DwarfLoc, FirstEntryReadAloneStopsThere) {
  Bytes loc;
  // At 0: DW_OP_reg0 over 0x10..0x20, then an entry with an unknown
  // operation. At 30: that bad entry first.
  loc.u32(0x10).u32(0x20).u16(1).u8(0x50);
  loc.u32(0x20).u32(0x30).u16(1).u8(0x04).u32(0).u32(0);
  loc.u32(0x20).u32(0x30).u16(1).u8(0x04).u32(0x30).u32(0x40).u16(1).u8(0x50).u32(0).u32(0);
  LocUnit u(loc.b);
  DwarfDie die = {};
  die.dbg = u.dbg;
  die.cu = &u.cu;
  DwarfAttribute at = {};
  at.die = &die;
  at.attr = DW_AT_location;
  at.form = DW_FORM_sec_offset;

  DwarfLocdesc* first = nullptr;
  EXPECT_NE(dwarf_loclist_first(&at, &first, nullptr), 0);
  EXPECT_EQ(first, nullptr);
  ASSERT_EQ(dwarf_loclist_first_entry(&at, &first, nullptr), 0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->lowPc, 0x10u);
  EXPECT_EQ(first->highPc, 0x20u);
  ASSERT_EQ(first->opCount, 1);
  EXPECT_EQ(first->ops[0].atom, 0x50);
  _dwarf_locdesc_free(first);
  const U8* bytes = nullptr;
  U64 length = 0;
  ASSERT_EQ(dwarf_loclist_first_bytes(&at, &bytes, &length, nullptr), 0);
  ASSERT_EQ(length, 1u);
  EXPECT_EQ(bytes[0], 0x50);

  at.value1 = 30;
  first = nullptr;
  EXPECT_NE(dwarf_loclist_first(&at, &first, nullptr), 0);
  EXPECT_NE(dwarf_loclist_first_entry(&at, &first, nullptr), 0);
  EXPECT_EQ(first, nullptr);
  // Its bytes are not decoded: they are given as they stand.
  ASSERT_EQ(dwarf_loclist_first_bytes(&at, &bytes, &length, nullptr), 0);
  ASSERT_EQ(length, 1u);
  EXPECT_EQ(bytes[0], 0x04);
}

/* ---- call frames ---------------------------------------------------- */

namespace {

std::vector<U8> Frame(const std::vector<U8>& cieInst, const std::vector<U8>& fdeInst, int version = 3,
                      const char* aug = "") {
  Bytes b;
  b.u32(0).u32(0xffffffff).u8((U64)version).str(aug).uleb(2).sleb(-4).uleb(14);
  if (aug[0] == 'z') b.uleb(0);
  b.b.insert(b.b.end(), cieInst.begin(), cieInst.end());
  while ((b.size() - 4) % 4) b.u8(0);
  b.set32(0, (U32)(b.size() - 4));
  size_t fde = b.size();
  b.u32(0).u32(0).u32(0x1000).u32(0x100);
  b.b.insert(b.b.end(), fdeInst.begin(), fdeInst.end());
  while ((b.size() - fde - 4) % 4) b.u8(0);
  b.set32(fde, (U32)(b.size() - fde - 4));
  return b.b;
}

struct FrameFixture {
  Synth s;
  DwarfDebug* dbg;
  DwarfCie** cies = nullptr;
  DwarfFde** fdes = nullptr;
  I64 nc = 0, nf = 0;
  int rc;
  explicit FrameFixture(const std::vector<U8>& frame) {
    s.Add(DSK_INFO, {0});
    s.Add(DSK_ABBREV, {0});
    s.Add(DSK_FRAME, frame);
    dbg = s.Finish();
    rc = dwarf_get_fde_list(dbg, &cies, &nc, &fdes, &nf, nullptr);
  }
  DwarfRegTable* At(U64 pc, int* result = nullptr) {
    DwarfRegTable* t = nullptr;
    int r = _dwarf_frame_get_internal_table(fdes[0], pc, &t, nullptr, nullptr);
    if (result) *result = r;
    return t;
  }
};

}  // namespace

TEST(DwarfFrames, InterpreterEdges) {
  // CIE: def_cfa r13+0, undefined r3. FDE: advance 2, def_cfa_offset 8, offset r14 at cfa-4,
  // remember, advance 2, offset r4, remember, advance 2, offset r5, advance 2, restore,
  // advance 2, restore, advance 2, undefined r6: nested states come back in order.
  Bytes cie;
  cie.u8(0x0c).uleb(13).uleb(0).u8(0x07).uleb(3);
  Bytes fde;
  fde.u8(0x41).u8(0x0e).uleb(8).u8(0x80 | 14).uleb(1).u8(0x0a).u8(0x41).u8(0x84).uleb(2).u8(0x0a).u8(0x41)
     .u8(0x85).uleb(3).u8(0x41).u8(0x0b).u8(0x41).u8(0x0b).u8(0x41).u8(0x07).uleb(6);
  FrameFixture fx(Frame(cie.b, fde.b));
  ASSERT_EQ(fx.rc, 0);
  ASSERT_EQ(fx.nf, 1);
  struct Case { U64 pc; I64 cfaOffset; bool r4; bool r5; } cases[] = {
    {0x1000, 0, false, false}, {0x1002, 8, false, false}, {0x1004, 8, true, false},
    {0x1006, 8, true, true}, {0x1008, 8, true, false}, {0x100a, 8, false, false},
    {0x100c, 8, false, false}};
  for (const Case& c : cases) {
    DwarfRegTable* t = fx.At(c.pc);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->cfa.reg, 13) << c.pc;
    EXPECT_EQ(t->cfa.offsetOrBlockLen, c.cfaOffset) << c.pc;
    EXPECT_EQ(t->rules[4].reg == 1436, c.r4) << std::hex << c.pc;
    EXPECT_EQ(t->rules[5].reg == 1436, c.r5) << std::hex << c.pc;
    EXPECT_EQ(t->rules[3].reg, 1035) << c.pc;   // undefined in a CIE: same value
  }
  DwarfRegTable* t = fx.At(0x100c);
  EXPECT_EQ(t->rules[6].reg, 1034);
  EXPECT_EQ(t->rules[14].offsetOrBlockLen, -4);
  DwarfFde* f = nullptr;
  U64 lo = 0, hi = 0;
  EXPECT_EQ(dwarf_get_fde_at_pc(fx.fdes, fx.nf, 0x10ff, &f, &lo, &hi, nullptr), 0);
  EXPECT_EQ(hi, 0x10ffu);
  EXPECT_EQ(dwarf_get_fde_at_pc(fx.fdes, fx.nf, 0x1100, &f, &lo, &hi, nullptr), -1);
  EXPECT_TRUE(Synth::Saw(DWE_NO_FDE));
}

TEST(DwarfFrames, RejectedEntries) {
  struct Case { const char* what; std::vector<U8> frame; int listRc; int tableRc; } cases[] = {
    {"register 515", Frame({}, Bytes().u8(0x05).uleb(515).uleb(1).b), 0, DWE_ARGUMENT},
    {"opcode 0x2e", Frame({}, {0x2e}), 0, DWE_FRAME_INST},
    {"operand cut", Frame({}, {0x0c, 0x80, 0x80, 0x80}), 0, DWE_FRAME_INST},
    {"cie version 2", Frame({}, {}, 2), 1, 0},
    {"augmentation zX", Frame({}, {}, 1, "zX"), 1, 0},
    {"augmentation zR", Frame({}, {}, 1, "zR"), 0, 0},
    {"zero length", Bytes().u32(0).b, 1, 0},
  };
  for (const Case& c : cases) {
    FrameFixture fx(c.frame);
    EXPECT_EQ(fx.rc, c.listRc) << c.what;
    // Counting the entries without keeping them answers the same.
    Synth s;
    s.Add(DSK_INFO, {0});
    s.Add(DSK_ABBREV, {0});
    s.Add(DSK_FRAME, c.frame);
    I64 nc = -1, nf = -1;
    U64 ra = ~0ULL;
    EXPECT_EQ(dwarf_count_fde_list(s.Finish(), &nc, &nf, &ra, nullptr), c.listRc) << c.what;
    if (fx.rc != 0) continue;
    EXPECT_EQ(nc, fx.nc) << c.what;
    EXPECT_EQ(nf, fx.nf) << c.what;
    EXPECT_EQ(ra, fx.cies[0]->raReg) << c.what;
    int r = -1;
    fx.At(0x10ff, &r);
    EXPECT_EQ(r, c.tableRc) << c.what;
  }
}

/* ---- macros --------------------------------------------------------- */

TEST(DwarfMacros, UnitsAndGuards) {
  struct Case { const char* what; bool macro; std::vector<U8> data; int rc; I64 entries; } cases[] = {
    {"macinfo unit", false, Bytes().u8(3).uleb(0).uleb(1).u8(1).uleb(1).str("A 1").u8(4).u8(0).b, 0, 4},
    {"end file at the outermost level", false, Bytes().u8(4).u8(4).u8(1).uleb(2).str("B").u8(0).b, 0, 4},
    {"opcode 0x0d", true, Bytes().u16(5).u8(0).u8(0x0d).u8(0).b, DWE_MACRO_OP, 0},
    {"vendor opcode from the table", true,
     Bytes().u16(5).u8(4).u8(1).u8(0xe5).uleb(2).u8(0x0f).u8(0x08).u8(0xe5).uleb(300).str("x").u8(0).b, 0, 2},
    {"cut define", false, Bytes().u8(1).uleb(1).raw({'A'}).b, DWE_MACRO_OP, 0},
  };
  for (const Case& c : cases) {
    Synth s;
    s.Add(DSK_INFO, {0});
    s.Add(DSK_ABBREV, {0});
    s.Add(c.macro ? DSK_MACRO : DSK_MACINFO, c.data);
    DwarfDebug* dbg = s.Finish();
    EXPECT_EQ(_dwarf_macinfo_init(dbg), c.rc) << c.what;
    I64 n = 0;
    DwarfMacroUnit** u = _dwarf_macinfo_units(&n);
    if (c.rc) { EXPECT_EQ(n, 0) << c.what; continue; }
    ASSERT_EQ(n, 1) << c.what;
    EXPECT_EQ(u[0]->count, c.entries) << c.what;
    if (std::string(c.what) == "macinfo unit") {
      EXPECT_EQ(u[0]->entries[1].file, 1u);
      EXPECT_STREQ(u[0]->entries[1].text, "A 1");
      EXPECT_EQ(u[0]->entries[2].file, 1u);
      EXPECT_EQ(u[0]->entries[3].file, ~0ULL);
    }
  }
  // Deep nesting keeps the stack bounded and the outermost file right.
  Bytes deep;
  for (int i = 0; i < 20000; i++) deep.u8(3).uleb(0).uleb(7);
  for (int i = 0; i < 20000; i++) deep.u8(4);
  deep.u8(1).uleb(1).str("Z").u8(0);
  Synth s;
  s.Add(DSK_INFO, {0});
  s.Add(DSK_ABBREV, {0});
  s.Add(DSK_MACINFO, deep.b);
  ASSERT_EQ(_dwarf_macinfo_init(s.Finish()), 0);
  I64 n = 0;
  DwarfMacroUnit** u = _dwarf_macinfo_units(&n);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(u[0]->entries[40000].file, ~0ULL);
}

/* ---- initialisation over a real file -------------------------------- */

namespace {

// A fixture with one section renamed in place (same length).
std::string Renamed(const char* fixture, const char* from, const char* to, const char* tag) {
  std::vector<U8> d = ReadFile(FixturePath(fixture));
  ELF_FILE* f = Open(fixture, false);
  int i = ELFAPI_FindSection(f, from);
  size_t at = (size_t)((const U8*)ELFAPI_GetSectionName(f, (U32)i) - ELFAPI_GetFileImage(f));
  ELFAPI_Close(f);
  memcpy(&d[at], to, strlen(to));
  return WriteTemp(tag, d);
}

}  // namespace

TEST(DwarfInit, SectionsReportedOrRequired) {
  struct Case { const char* fixture; const char* from; const char* to; std::vector<U32> codes; bool dwarf; } cases[] = {
    {"arm_dw4.elf", ".debug_info", ".debug_xnfo", {42, 7, 74}, false},
    {"arm_dw4.elf", ".debug_abbrev", ".debug_abbrex", {42, 7, 74}, false},
    {"arm_dw4.elf", ".debug_str", ".debug_stx", {42, 29}, true},
    {"arm_dw5.elf", ".debug_rnglists", ".debug_info.dwo", {41}, true},
  };
  for (const Case& c : cases) {
    std::string path = Renamed(c.fixture, c.from, c.to, "init");
    Log().clear();
    ELF_FILE* f = ELFAPI_Open(path.c_str(), 1);
    ASSERT_NE(f, nullptr) << c.to;
    for (U32 code : c.codes) EXPECT_TRUE(Logged(code)) << c.to << " " << code;
    EXPECT_EQ(f->dwarf != nullptr, c.dwarf) << c.to;
    if (f->dwarf) {
      EXPECT_EQ(f->dwarf->pointerSize, 4u);
      const char* t = nullptr;
      I64 len = 0;
      if (std::string(c.to) == ".debug_stx") { EXPECT_EQ(dwarf_get_str(f->dwarf, 0, &t, &len), -1); }
    }
    ELFAPI_Close(f);
    remove(path.c_str());
  }
  // A 64-bit file gets 8-byte pointers; its units keep their own 4-byte offsets.
  ELF_FILE* f = Open("rv64.elf");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->dwarf->pointerSize, 8u);
  ASSERT_EQ(_dwarf_info_load(f->dwarf, 1, 1), 0);
  EXPECT_EQ(f->dwarf->infoHead->offsetSize, 4);
  EXPECT_EQ(f->dwarf->infoHead->addressSize, 8);
  ELFAPI_Close(f);
}

// Two files with debugging information: the process-wide tables follow the
// handle in use, and closing one file leaves the other's records alone.
TEST(DwarfInit, TwoContextsDoNotMix) {
  ELF_FILE* a = Open("arm_dw4.elf");
  ASSERT_NE(a, nullptr);
  elfwalk::Stats alone = elfwalk::WalkFile(a);
  ELF_FILE* b = ELFAPI_Open(FixturePath("clang_dw5.elf").c_str(), 1);
  ASSERT_NE(b, nullptr);
  elfwalk::Stats other = elfwalk::WalkFile(b);
  elfwalk::Stats again = elfwalk::WalkFile(a);
  EXPECT_EQ(again.checksum, alone.checksum);
  EXPECT_EQ(again.dies, alone.dies);
  ELFAPI_Close(b);
  again = elfwalk::WalkFile(a);
  EXPECT_EQ(again.checksum, alone.checksum);
  EXPECT_NE(other.checksum, alone.checksum);
  ELFAPI_Close(a);
}

// Index forms of DWARF 5 through the unit's bases: 3-byte indexes, 8-byte
// addresses with 4-byte offsets.
TEST(DwarfUnits, IndexFormsThroughBases) {
  Bytes ab;
  ab.uleb(1).uleb(0x11).u8(0)
    .uleb(0x72).uleb(0x17)    // str_offsets_base sec_offset
    .uleb(0x73).uleb(0x17)    // addr_base sec_offset
    .uleb(0x03).uleb(0x27)    // name strx3
    .uleb(0x11).uleb(0x2b)    // low_pc addrx3
    .uleb(0x52).uleb(0x1b)    // entry_pc addrx
    .uleb(0).uleb(0).uleb(0);
  Bytes e;
  e.uleb(1).u32(8).u32(8).raw({1, 0, 0}).raw({1, 0, 0}).uleb(0);
  Bytes info;
  info.u32(0).u16(5).u8(1).u8(8).u32(0);
  info.b.insert(info.b.end(), e.b.begin(), e.b.end());
  info.set32(0, (U32)(info.size() - 4));
  Bytes str;
  str.str("zero").str("one");
  Bytes offs;   // header, then offsets of "zero" and "one"
  offs.u32(0).u16(5).u16(0).u32(0).u32(5);
  Bytes addr;   // header, then two 8-byte addresses
  addr.u32(0).u16(5).u8(8).u8(0).u64(0x1111222233334444ULL).u64(0x5555666677778888ULL);
  Synth s;
  s.Add(DSK_INFO, info.b);
  s.Add(DSK_ABBREV, ab.b);
  s.Add(DSK_STR, str.b);
  s.Add(DSK_STR_OFFSETS, offs.b);
  s.Add(DSK_ADDR, addr.b);
  DwarfDebug* dbg = s.Finish();
  ASSERT_EQ(_dwarf_info_load(dbg, 1, 1), 0);
  DwarfDie* root = nullptr;
  ASSERT_EQ(_dwarf_search_die_within_cu(dbg, dbg->infoHead, dbg->infoHead->firstEntry, &root), 0);
  EXPECT_EQ(root->name, nullptr);   // strx names are fetched on demand
  const char* t = nullptr;
  ASSERT_EQ(dwarf_attrval_string(root, 0x03, &t, nullptr), 0);
  EXPECT_STREQ(t, "one");
  U64 a = 0;
  ASSERT_EQ(dwarf_attrval_unsigned(root, 0x11, &a, nullptr), 0);
  EXPECT_EQ(a, 0x5555666677778888ULL);
  ASSERT_EQ(dwarf_attrval_unsigned(root, 0x52, &a, nullptr), 0);
  EXPECT_EQ(a, 0x1111222233334444ULL);
  dwarf_release(dbg, root, DW_DLA_DIE);
}
