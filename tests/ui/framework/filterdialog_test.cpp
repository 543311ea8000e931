// Tests of CFilterHeaderDialog: one column's filter as a range or a text.
#include <gtest/gtest.h>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <cfloat>
#include "foundation/uitypes.h"
#include "ui/framework/filterdialog.h"
#include "ui/framework/modelview_testenv.h"

namespace {

// Sets neither active nor the bounds; a test that needs them fills them in. The text "*" differs
// from the texts expected back, so a stale one would be noticed.
COLUMN_FILTER Range(int radix, int flags) {
  COLUMN_FILTER f;
  f.rangeValid = 1;
  f.radix = radix;
  f.columnFlags = flags;
  f.text = "*";
  return f;
}

TEST(FilterDialog, RangeTexts) {
  MV_App();
  // An empty bound becomes -DBL_MAX or DBL_MAX. The text keeps the spelling typed while lower and
  // upper hold the parsed number: "0x20" gives 32, "010" is octal and gives 8, and "ff" with radix
  // 16 gives 255. Two bounds are joined by "-", as in "010-20".
  struct Case {
    int radix;
    int flags;
    const char* min;
    const char* max;
    bool active;
    const char* text;
    double lower, upper;
  } cases[] = {
      {10, CF_NUMERIC | CF_DEC, "", "", false, "", -DBL_MAX, DBL_MAX},
      {10, CF_NUMERIC | CF_DEC, "10", "", true, ">=10", 10, DBL_MAX},
      {10, CF_NUMERIC | CF_DEC, "", "0x20", true, "<=0x20", -DBL_MAX, 32},
      {10, CF_NUMERIC | CF_DEC, "010", "20", true, "010-20", 8, 20},
      {16, CF_NUMERIC | CF_HEX, "ff", "", true, ">=ff", 255, DBL_MAX},
      {0, CF_NUMERIC | CF_FLOAT, "-1.5", "2.5e3", true, "-1.5-2.5e3", -1.5, 2500},
  };
  for (const Case& c : cases) {
    CFilterHeaderDialog d;
    d.SetFilter(Range(c.radix, c.flags));
    d.lineEditMin->setText(c.min);
    d.lineEditMax->setText(c.max);
    EXPECT_TRUE(d.IsInputValid()) << c.min << " " << c.max;
    COLUMN_FILTER f = d.GetFilter();
    // Two empty bounds switch the filter off and replace the "*" passed in with an empty text.
    EXPECT_EQ(c.active, f.active) << c.min << " " << c.max;
    EXPECT_EQ(QString(c.text), f.text) << c.min << " " << c.max;
    EXPECT_DOUBLE_EQ(c.lower, f.lower) << c.min;
    EXPECT_DOUBLE_EQ(c.upper, f.upper) << c.max;
    // Radix and flags are not edited in the dialog and must come back as SetFilter got them.
    EXPECT_EQ(c.radix, f.radix);
    EXPECT_EQ(c.flags, f.columnFlags);
  }
}

TEST(FilterDialog, BoundsShownByColumnKind) {
  MV_App();
  // The column kind decides how a number is shown: 4096 is "1000" in a hex column, and a float
  // keeps six significant digits, so 1234567.25 becomes "1.23457e+06". 2^63 is about 9.22e18, so
  // 9.3e18 lies just outside on both sides.
  struct Case {
    int radix;
    int flags;
    double lower, upper;
    const char* min;
    const char* max;
  } cases[] = {
      {16, CF_NUMERIC | CF_HEX, 255, 4096, "ff", "1000"},
      {10, CF_NUMERIC | CF_DEC, -5, 7, "-5", "7"},
      {0, CF_NUMERIC | CF_FLOAT, 0.5, 1234567.25, "0.5", "1.23457e+06"},
      {10, CF_NUMERIC | CF_DEC, -9.3e18, 9.3e18, "", ""},  // beyond 2^63: no bound
  };
  for (const Case& c : cases) {
    CFilterHeaderDialog d;
    COLUMN_FILTER f = Range(c.radix, c.flags);
    // Without this the bounds would stay blank, as the inactive record at the end of the test
    // shows.
    f.active = true;
    f.lower = c.lower;
    f.upper = c.upper;
    d.SetFilter(f);
    EXPECT_EQ(CFilterHeaderDialog::PAGE_MIN_MAX, d.stackedWidget->currentIndex());
    EXPECT_EQ(QString(c.min), d.lineEditMin->text()) << c.lower;
    EXPECT_EQ(QString(c.max), d.lineEditMax->text()) << c.upper;
  }
  // An inactive record shows empty bounds.
  CFilterHeaderDialog d;
  COLUMN_FILTER f = Range(10, CF_NUMERIC);
  f.lower = 3;
  d.SetFilter(f);
  EXPECT_EQ("", d.lineEditMin->text());
}

TEST(FilterDialog, InvalidBoundDisablesOk) {
  MV_App();
  CFilterHeaderDialog d;
  d.SetFilter(Range(10, CF_NUMERIC | CF_DEC));
  d.show();
  QPushButton* ok = CFilterHeaderDialog::GetButton(&d, QDialogButtonBox::Ok);
  ASSERT_TRUE(ok);
  EXPECT_TRUE(ok->isEnabled());
  // Setting the text is enough to update the button; no separate check is called. One bad bound
  // disables it even while the other is empty and therefore valid.
  d.lineEditMax->setText("zz");
  EXPECT_FALSE(ok->isEnabled());
  d.lineEditMin->setText("1x");
  EXPECT_FALSE(ok->isEnabled());
  d.lineEditMax->clear();
  d.lineEditMin->clear();
  EXPECT_TRUE(ok->isEnabled());
  EXPECT_EQ(nullptr, CFilterHeaderDialog::GetButton(nullptr, QDialogButtonBox::Ok));
}

TEST(FilterDialog, TextPage) {
  MV_App();
  CFilterHeaderDialog d;
  COLUMN_FILTER f;
  // This flag picks the page: 0 shows the single text field, 1 the pair of bounds.
  f.rangeValid = 0;
  f.text = "*";
  d.SetFilter(f);
  d.show();
  EXPECT_EQ(CFilterHeaderDialog::PAGE_FILTER_TEXT, d.stackedWidget->currentIndex());
  EXPECT_EQ("*", d.lineEditFilterText->text());
  // The old text is selected so that typing replaces it.
  EXPECT_EQ("*", d.lineEditFilterText->selectedText());
  d.lineEditFilterText->clear();
  COLUMN_FILTER r = d.GetFilter();
  // Unlike the range page, where two empty bounds mean no filter, an emptied text still gives an
  // active filter.
  EXPECT_TRUE(r.active);
  EXPECT_EQ("", r.text);
  EXPECT_EQ("Set Filter", d.windowTitle());
}

TEST(FilterDialog, OkGivesResultOne) {
  MV_App();
  CFilterHeaderDialog d;
  d.SetFilter(Range(10, CF_NUMERIC));
  d.show();
  // The dialog is shown but not executed, so the click is handled at once and the result can be
  // read without a nested event loop.
  CFilterHeaderDialog::GetButton(&d, QDialogButtonBox::Ok)->click();
  EXPECT_EQ(1, d.GetResult());
}

}  // namespace
