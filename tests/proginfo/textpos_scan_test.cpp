// The expression and the word at a text position, as tables of lines,
// positions and the text they give.
#include <gtest/gtest.h>

#include "proginfo/textpos.h"

namespace {

// The position is where "|" stands in the line (the "|" itself removed).
struct Case {
  const char* line;
  const char* expected;   // "" for start 0, length 0
};

// The bar's index becomes the position once the bar is gone: "a.|b.c" gives the text "a.b.c" and
// position 2. Each marked line needs a bar, because indexOf would otherwise give -1 and remove,
// counting from the end, would drop the last character.
void Split(const char* marked, QString& text, int& position) {
  text = QString::fromLatin1(marked);
  position = text.indexOf(QLatin1Char('|'));
  text.remove(position, 1);
}

}  // namespace

TEST(TextPos, ExpressionAt) {
  // The expression runs from the head of the member chain to the end of the name at the position,
  // so "a.|b.c" gives "a.b" and leaves out ".c".
  const Case cases[] = {
    {"a.|b.c", "a.b"},
    {"a.b.|c", "a.b.c"},
    {"a.b|.c", "a.b"},
    {"|a.b.c", "a"},
    {"p->|next->val", "p->next"},
    {"p->next->v|al", "p->next->val"},
    {"arr[ |idx ]", "arr[ idx ]"},
    {"a|rr[ idx ]", "arr"},
    {"x = m[i][|j] + 1", "m[i][j]"},
    {" |+ x", ""},
    {"a[1]->|b", "a[1]->b"},
    {"a[1]|->b", "a[1]"},
    {"a[1]->b| + 1", "a[1]->b"},
    {"q[0].|r->s", "q[0].r"},
    {"a[1]->b|", ""},
    {"y = ns::Cl|ass::member;", "ns::Class"},
    {"obj.~Dest|ructor", "obj.~Destructor"},
    {"if (s.f|ield == 3)", "s.field"},
    {"x   |  y", "y"},
    {"|", ""},
    {"(|)", ""},
  };
  for (const Case& c : cases) {
    QString text;
    int pos, start = -1, length = -1;
    Split(c.line, text, pos);
    SRCTXT_GetExpressionAt(text, pos, start, length);
    EXPECT_EQ(text.mid(start, length).toStdString(), c.expected) << c.line;
    // An empty piece of text could come from any start, so the zeros are checked on their own.
    if (!*c.expected) {
      EXPECT_EQ(start, 0) << c.line;
      EXPECT_EQ(length, 0) << c.line;
    }
  }
  int start = -1, length = -1;
  SRCTXT_GetExpressionAt(QStringLiteral("a.b"), -1, start, length);
  EXPECT_EQ(length, 0);
  SRCTXT_GetExpressionAt(QStringLiteral("a.b"), 99, start, length);
  EXPECT_EQ(length, 0);
}

TEST(TextPos, IsInBrackets) {
  // An opening bracket without its partner still counts, as in "a[0] = b[|1", while a position
  // before the bracket or after the closing one is outside.
  struct B { const char* line; bool in; } cases[] = {
    {"arr[ |idx ]", true}, {"a|rr[ idx ]", false}, {"arr[i]|", false}, {"f(a[|i])", true},
    {"a[0] = b[|1", true}, {"|[", false}, {"x[1] + |y", false},
  };
  for (const B& c : cases) {
    QString text;
    int pos;
    Split(c.line, text, pos);
    EXPECT_EQ(SRCTXT_IsInBrackets(text, pos), c.in) << c.line;
  }
}

TEST(TextPos, WordAt) {
  const Case cases[] = {
    {"bl foo.|bar", "foo.bar"},
    {"bl f|oo.bar", "foo"},
    {"label|:", "label"},
    {"label:|", ""},
    {"|label: nop", "label"},
    {"ldr r0, [|r1]", "r1"},
    {"a::|b", "a::b"},
  };
  for (const Case& c : cases) {
    QString text;
    int pos, start = -1, length = -1;
    Split(c.line, text, pos);
    SRCTXT_GetWordAt(text, pos, start, length);
    EXPECT_EQ(text.mid(start, length).toStdString(), c.expected) << c.line;
  }
  // These rows give the position as a number, since a bar cannot express -3. An empty word keeps
  // the position as its start, unlike an empty expression, which starts at 0.
  struct Edge { const char* text; int pos; int start, length; } edges[] = {
    {"main", 4, 4, 0},    // the very end of a line
    {"main", -3, -3, 0},
    {"x: y", 2, 0, 2},    // on the blank after the colon: the colon belongs to the word
    {"x: y", 1, 0, 1},
  };
  for (const Edge& e : edges) {
    // Start values of 99 match no row, so a result left unset shows up.
    int start = 99, length = 99;
    SRCTXT_GetWordAt(QString::fromLatin1(e.text), e.pos, start, length);
    EXPECT_EQ(start, e.start) << e.text << " " << e.pos;
    EXPECT_EQ(length, e.length) << e.text << " " << e.pos;
  }
}
