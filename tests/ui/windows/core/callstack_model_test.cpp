// The call stack model without a target: parameter texts under every
// combination of the three display options, the padded frame sizes, "N/A"
// for unknown values, and the rows over a call stack the test fills.
#include <gtest/gtest.h>

#include "core/callstack.h"
#include "frames.h"
#include "foundation/app/appvars.h"
#include "foundation/uitypes.h"
#include "ui/windows/core/callstackwindow.h"

namespace {

// Calls the static formatter directly with three parameters and varies the count and the options.
TEST(CallStackModel, ParameterTextsFollowTheSeparatorRules) {
  const QStringList types = {"int", "char*", "unsigned"};
  const QStringList names = {"a", "b", "c"};
  const QStringList values = {"1", "0x20000010", "3"};
  // r is the number of parameters. A value of -1 gives "?" and 0 gives "void", whatever the
  // options are. Otherwise the first r list entries are used, so 1 gives "a=1" although the lists
  // hold three. The separator is a comma with two spaces, or with one space once types are shown.
  struct Case {
    int r;
    bool names, values, types;
    const char* expected;
  } cases[] = {
      {-1, true, true, true, "?"},
      {0, true, true, true, "void"},
      {0, true, false, false, "void"},
      {3, true, false, false, "a,  b,  c"},
      {3, false, true, false, "1,  0x20000010,  3"},
      {3, false, false, true, "int, char*, unsigned"},
      {3, true, true, false, "a=1,  b=0x20000010,  c=3"},
      {3, true, false, true, "int a, char* b, unsigned c"},
      {3, false, true, true, "int 1, char* 0x20000010, unsigned 3"},
      {3, true, true, true, "int a=1, char* b=0x20000010, unsigned c=3"},
      {1, true, true, false, "a=1"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CCallStackDataModel::FormatParams(c.r, types, names, values, c.names, c.values, c.types),
              QString::fromLatin1(c.expected))
        << c.r << c.names << c.values << c.types;
}

CCallFrame Frame(U32 index, U64 pc, U64 sp, I32 size) { return TestFrame(index, pc, sp, size); }

// Covers the static text functions, which need neither rows nor a model object.
TEST(CallStackModel, FrameSizesArePaddedAndUnknownValuesAreNA) {
  // With the separator on, the hex digits would be grouped and the literal texts below would not
  // match.
  APPVAR_Set(PREF_HEX_BLOCK_SEPARATOR, 0);
  // Sizes are padded to the number of digits in max: with 120 a 5 becomes "  5", with 9 an 8 stays
  // "8", and with 1000 it becomes "   8". That keeps the "@" signs in line.
  struct Case {
    I32 size;
    U32 max;
    bool spKnown;
    const char* expected;
  } cases[] = {
      {5, 120, true, "  5 @ 20000FF0"},
      {120, 120, true, "120 @ 20000FF0"},
      {16, 120, true, " 16 @ 20000FF0"},
      {8, 9, true, "8 @ 20000FF0"},
      {8, 1000, true, "   8 @ 20000FF0"},
      {8, 120, false, "N/A"},
  };
  for (const Case& c : cases) {
    CCallFrame f = Frame(0, 0x100, 0x20000FF0, c.size);
    // A state other than 0 marks the stack pointer as unknown, and the whole cell becomes "N/A",
    // size included.
    if (!c.spKnown) f.SPState = 1;
    EXPECT_EQ(CCallStackDataModel::StackFrameText(f, c.max), QString::fromLatin1(c.expected)) << c.size;
  }
  // Padded by the same rule: 152 has three digits, so 8 gets two spaces.
  EXPECT_EQ(CCallStackDataModel::StackUsedText(8, 152), QStringLiteral("  8"));
  EXPECT_EQ(CCallStackDataModel::StackUsedText(152, 152), QStringLiteral("152"));
  // Both forms have eight digits; the flag decides whether the 0x prefix is left out.
  EXPECT_EQ(CCallStackDataModel::HexText(0x8000123, true), QStringLiteral("08000123"));
  EXPECT_EQ(CCallStackDataModel::HexText(0x8000123, false), QStringLiteral("0x08000123"));
}

TEST(CallStackModel, RowsAreTheFramesAndTheStopReason) {
  // Display texts follow the grouping preference, which a settings file of
  // an earlier run may have switched on.
  APPVAR_Set(PREF_HEX_BLOCK_SEPARATOR, 0);
  // One instance shared by the whole test run, so frames left by another test may still be in it;
  // hence the Clear before the first check.
  CCallStack* stack = CCallStack::Instance();
  CCallStackDataModel model(nullptr);
  model.Clear();
  EXPECT_EQ(model.rowCount(), 0);  // no frames: no stop-reason row either
  // The frames are changed directly, behind the model's back, so the change has to lie between the
  // begin and end of a reset.
  model.BeginResetModel();
  stack->Frames = {Frame(0, 0x200, 0x20000FE0, 5), Frame(1, 0x300, 0x20000FE8, 120), Frame(2, 0x400, 0x20001060, 16)};
  // Marks the last frame's PC as unknown; its 0x400 must then not appear.
  stack->Frames[2].PCState = 1;
  // Set by hand because no unwind runs here. The frame column takes its padding from it, hence "
  // 5" below.
  stack->MaxFrameSize = 120;
  model.EndResetModel();
  // Three frames and one row for the stop reason.
  ASSERT_EQ(model.rowCount(), 4);
  EXPECT_EQ(model.columnCount(), CALLSTACK_COL_COUNT);
  EXPECT_EQ(model.headerData(CALLSTACK_COL_RETURN, Qt::Horizontal).toString(), QStringLiteral("Return Address"));
  EXPECT_EQ(model.data(model.index(0, CALLSTACK_COL_FRAME)).toString(), QStringLiteral("  5 @ 20000FE0"));
  EXPECT_EQ(model.data(model.index(0, CALLSTACK_COL_FRAME), ROLE_EXPORT_TEXT).toString(),
            QStringLiteral("  5 @ 0x20000FE0"));
  EXPECT_EQ(model.data(model.index(1, CALLSTACK_COL_PC)).toString(), QStringLiteral("00000300"));
  EXPECT_EQ(model.data(model.index(1, CALLSTACK_COL_PC), ROLE_EXPORT_TEXT).toString(), QStringLiteral("0x00000300"));
  // The sort value is the plain number, independent of how the text is formatted.
  EXPECT_EQ(model.data(model.index(1, CALLSTACK_COL_PC), ROLE_SORT_VALUE).toULongLong(), 0x300u);
  EXPECT_EQ(model.data(model.index(2, CALLSTACK_COL_PC)).toString(), QStringLiteral("N/A"));
  // A frame stays sortable even though its PC is unknown.
  EXPECT_TRUE(model.data(model.index(2, 0), ROLE_SORTABLE).toBool());
  // The last row spans the reason in column 0 and nothing else.
  EXPECT_FALSE(model.data(model.index(3, 0), ROLE_SORTABLE).toBool());
  EXPECT_EQ(model.data(model.index(3, 0)).toString(), stack->GetStopReasonText());
  EXPECT_TRUE(model.data(model.index(3, CALLSTACK_COL_PC)).toString().isEmpty());
  EXPECT_FALSE(model.index(4, 0).isValid());
  model.Clear();
  EXPECT_EQ(model.rowCount(), 0);
  // Clear empties the shared call stack too, so later tests do not find these frames.
  EXPECT_TRUE(stack->Frames.isEmpty());
}

}  // namespace
