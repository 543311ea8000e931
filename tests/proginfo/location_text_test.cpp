// The short texts of data locations.

#include <gtest/gtest.h>
#include "foundation/app/appvars.h"
#include "proginfo/proginfo.h"
#include "proginfo/proginfo_hooks.h"
#include "proginfo_test_util.h"

namespace {

// Builds a location of exactly one piece; the empty initialiser zeroes all that the four arguments
// don't set, so no row depends on leftover values.
ELF_SYM_LOC Loc(I32 kind, U64 address, I32 reg, I64 offset) {
  ELF_SYM_LOC l = {};
  l.count = 1;
  l.pieces[0].kind = kind;
  l.pieces[0].address = address;
  l.pieces[0].reg = reg;
  l.pieces[0].offset = offset;
  return l;
}

TEST(LocationDescription, Kinds) {
  struct Case {
    ELF_SYM_LOC loc;
    bool compact;
    bool hexBlocks;
    const char* expected;
  };
  pitest::CoreFake core;
  // With four-byte addresses the expected texts carry eight digits: 0x1000 appears as 0x00001000.
  core.addrSize = 4;
  // Zero offsets leave no "+0", and kind 2 drops even its offset of 8, while kind 3 shows its -4.
  // Kinds 0, 16 and -3 must all fall back to "N/A".
  const Case cases[] = {
      {Loc(12, 0, 0, -16), false, true, "[CFA-16]"},
      {Loc(10, 0, 0, 8), false, true, "[SP+8]"},
      {Loc(8, 0, 0, 0), false, true, "BP"},
      {Loc(6, 0, 3, 4), false, true, "[R3]+4"},
      {Loc(6, 0, 3, 0), false, true, "[R3]"},
      {Loc(2, 0x20001234, 0, 8), false, true, "[0x20001234]"},
      {Loc(2, 0x20001234, 0, 0), true, false, "[20001234]"},
      {Loc(3, 0x1000, 0, -4), false, true, "[0x00001000]-4"},
      {Loc(4, 0, 1034, 0), false, true, "<undefined>"},
      {Loc(5, 0, 1035, 12), false, true, "same as caller+12"},
      {Loc(5, 0, 99, 0), false, true, "R99"},
      {Loc(1, 0, 0, 5), false, true, "const"},
      {Loc(7, 0, 0, 0), false, true, "SP"},
      {Loc(9, 0, 0, 24), false, true, "CFA+24"},
      {Loc(11, 0, 0, -8), false, true, "[BP-8]"},
      {Loc(13, 0, 0, 2), false, true, "Parent value + 2"},
      {Loc(14, 0, 0, 0), false, true, "Parent loc"},
      {Loc(15, 0, 0, 0), false, true, "? (on entry)"},
      {Loc(0, 0, 0, 0), false, true, "N/A"},
      {Loc(16, 0, 0, 0), false, true, "N/A"},
      {Loc(-3, 0, 0, 0), false, true, "N/A"},
  };
  for (const Case& c : cases) {
    // The preference outlives an iteration, so each row sets its own value before formatting.
    APPVAR_Set(PREF_HEX_BLOCK_SEPARATOR, c.hexBlocks);
    EXPECT_EQ(FormatLocationDescription(c.loc, c.compact).toStdString(), c.expected)
        << "kind " << c.loc.pieces[0].kind;
  }
  APPVAR_Set(PREF_HEX_BLOCK_SEPARATOR, 1);
  QString grouped = FormatLocationDescription(Loc(2, 0x20001234, 0, 0), true);
  // Two brackets, eight digits and one separator make 11; the separator character itself is left
  // open, as only the length and the start are checked.
  EXPECT_EQ(grouped.size(), 11) << grouped.toStdString();  // two groups of four and a separator
  EXPECT_TRUE(grouped.startsWith("[2000")) << grouped.toStdString();
}

}  // namespace
