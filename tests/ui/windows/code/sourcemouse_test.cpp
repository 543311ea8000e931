// sourcemouse_test.cpp: the drag object of a selected word and the
// replaceable input reads.
#include <gtest/gtest.h>

#include <QDrag>
#include <QMimeData>
#include <QWidget>

#include "ui/widgets/style.h"
#include "ui/windows/code/sourcemouse.h"

// Checks a drag object's picture size, hot spot, text and source against sizes taken from the same
// font metrics, then puts fixed answers into the SRCWIN_Input table and restores it.
TEST(SourceMouse, DragOfAWord) {
  QWidget source;
  struct Case {
    const char* text;
    const char* qualified;
  } cases[] = {{"g_loop_counter", "g_loop_counter"}, {"count", "demo_loop_step::count"}, {"x", "x"}};
  for (const Case& c : cases) {
    QDrag* drag = SRCWIN_CreateTextDrag(&source, c.text, c.qualified, GUI_GetFont(FONT_SRC_CODE));
    // The picture is 8 wider than the text and 3 higher than a line; the hot spot halves both as
    // integers, so a height of 17 gives 8.
    const int w = GUI_GetTextWidth(FONT_SRC_CODE, c.text), h = GUI_GetLineHeight(FONT_SRC_CODE) + 3;
    EXPECT_EQ(drag->pixmap().size(), QSize(w + 8, h)) << c.text;
    EXPECT_EQ(drag->hotSpot(), QPoint((w + 8) / 2, h / 2)) << c.text;
    // The picture is sized for the short word, but the drop delivers the qualified one: count
    // becomes demo_loop_step::count.
    EXPECT_EQ(drag->mimeData()->text(), c.qualified) << c.text;
    EXPECT_EQ(drag->source(), &source);
    delete drag;
  }
}

TEST(SourceMouse, InputReadsAreReplaceable) {
  const SRCWIN_INPUT saved = SRCWIN_Input;
  SRCWIN_Input.cursorPos = [] { return QPoint(12, 34); };
  SRCWIN_Input.modifiers = [] { return Qt::KeyboardModifiers(Qt::ControlModifier); };
  EXPECT_EQ(SRCWIN_Input.cursorPos(), QPoint(12, 34));
  EXPECT_EQ(SRCWIN_Input.modifiers(), Qt::ControlModifier);
  // The table is shared by the whole process, so the fixed answers must not outlive this test.
  SRCWIN_Input = saved;
  EXPECT_EQ(SRCWIN_Input.cursorPos, SRCWIN_DefaultInput().cursorPos);
}
