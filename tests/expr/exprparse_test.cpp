// Tokenizer, rewriting, postfix conversion and tree building.
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "expr/exprparse.h"

namespace {

// An empty list joins to an empty string, which is what the empty-text row expects. A token that
// is itself | or || would blur the boundaries in the joined string, so the table below uses
// neither operator.
QString _Join(const QStringList& l) { return l.join(QLatin1Char('|')); }

// The infix list is checked after rewriting, so it differs from the typed text: a prefix - becomes
// ', a prefix * becomes `, a prefix & becomes @, and a cast becomes its type name followed by $.
// What stands before the sign decides its role: (a)-1 stays a subtraction, while (int)-1 is a cast
// applied to a negation.
TEST(ExprParse, InfixAndPostfix) {
  struct Case {
    const char* text;
    const char* infix;    // tokens joined by |
    // Operands precede their operator and parentheses are gone. In 1 + 2 * 3 - 4 the * is written
    // first because it binds tighter, then + before - because equal precedence groups from the
    // left. A closed index becomes the single operator [], while the unclosed a[1 keeps a bare [
    // and still parses. Two adjacent operands, as in 1k, also pass this stage.
    const char* postfix;
  } cases[] = {
      {"", "", ""},
      {"x>5", "x|>|5", "x|5|>"},
      {"i > 5", "i|>|5", "i|5|>"},
      {"a<<2", "a|<<|2", "a|2|<<"},
      {"a <= b && c >= 1", "a|<=|b|&&|c|>=|1", "a|b|<=|c|1|>=|&&"},
      {"sizeof x", "sizeof|x", "x|sizeof"},
      {"~x", "~|x", "x|~"},
      {"~ x", "~|x", "x|~"},
      {"~1", "~|1", "1|~"},
      {"0x1F+1", "0x1F|+|1", "0x1F|1|+"},
      {"10UL", "10UL", "10UL"},
      {"1k", "1|k", "1|k"},
      {"(unsigned int)x", "unsigned int|$|x", "unsigned int|x|$"},
      {"(unsigned int *)p", "unsigned int *|$|p", "unsigned int *|p|$"},
      {"(struct point *)p", "struct point *|$|p", "struct point *|p|$"},
      {"vector<int>", "vector<int>", "vector<int>"},
      {"a < b > c", "a|<|b|>|c", "a|b|<|c|>"},
      {"(a)+b", "(|a|)|+|b", "a|b|+"},
      {"(a)-1", "(|a|)|-|1", "a|1|-"},
      {"(int)-1", "int|$|'|1", "int|1|'|$"},
      {"(char *)&x", "char *|$|@|x", "char *|x|@|$"},
      {"sizeof(int *)", "sizeof|int *", "int *|sizeof"},
      {"&*p", "@|`|p", "p|`|@"},
      {"-1", "'|1", "1|'"},
      {"a-1", "a|-|1", "a|1|-"},
      {"*p", "`|p", "p|`"},
      {"&x", "@|x", "x|@"},
      {"a*-b", "a|*|'|b", "a|b|'|*"},
      {"main.c::x", "main.c|::|x", "main.c|x|::"},
      {"a[1", "a|[|1", "a|1|["},
      {"sizeof(int)", "sizeof|(|int|)", "int|sizeof"},
      {"a.b[i] * -2", "a|.|b|[|i|]|*|'|2", "a|b|.|i|[]|2|'|*"},
      {"s.a\t+ arr[3]", "s|.|a|+|arr|[|3|]", "s|a|.|arr|3|[]|+"},
      {"1 + 2 * 3 - 4", "1|+|2|*|3|-|4", "1|2|3|*|+|4|-"},
      {"p->x.y", "p|->|x|.|y", "p|x|->|y|."},
  };
  for (const Case& c : cases) {
    QStringList infix, postfix;
    QString error;
    // A failed parse ends the whole test, since the two lists would then say nothing useful; the
    // comparisons below only report, so one run can show both lists being wrong.
    ASSERT_EQ(EXPR_ParseText(QString::fromLatin1(c.text), infix, postfix, error), 0) << c.text << " " << qPrintable(error);
    EXPECT_EQ(_Join(infix), QLatin1String(c.infix)) << c.text;
    EXPECT_EQ(_Join(postfix), QLatin1String(c.postfix)) << c.text;
  }
}

// A refused text gives -2, a message and an empty postfix list, so a caller cannot go on with half
// a conversion. The infix list is not checked, as it may already hold tokens. An unclosed ( is
// refused here, although an unclosed [ is accepted above.
TEST(ExprParse, Failures) {
  const char* texts[] = {"a , b", "a ? b", "a)", "(a", "1.5e", "x = 3", "a \"b\"", "a]"};
  for (const char* t : texts) {
    QStringList infix, postfix;
    QString error;
    EXPECT_EQ(EXPR_ParseText(QString::fromLatin1(t), infix, postfix, error), -2) << t;
    EXPECT_FALSE(error.isEmpty()) << t;
    EXPECT_TRUE(postfix.isEmpty()) << t;
  }
}

TEST(ExprParse, TreeShapes) {
  struct Case {
    const char* text;
    // The expected result of EXPR_BuildTree, not of the parse. Every text here parses with 0, so
    // missing or surplus operands come to light only when the tree is built: + has no operands,
    // and a b leaves two with nothing to join them.
    int rc;
  } cases[] = {{"a.b[i] * -2", 0}, {"", -2}, {"f(x)", -2}, {"::x", -2}, {"a b", -2}, {"+", -2}};
  for (const Case& c : cases) {
    QStringList infix, postfix;
    QString error;
    ASSERT_EQ(EXPR_ParseText(QString::fromLatin1(c.text), infix, postfix, error), 0) << c.text;
    // Starts as null so that the owner below takes a defined pointer even if a failed build stores
    // nothing.
    EXPR_PARSE_NODE* root = nullptr;
    EXPECT_EQ(EXPR_BuildTree(postfix, &root), c.rc) << c.text;
    // The caller has to free the tree; the owner does so at the end of each round, even if a row
    // expected to fail yields one.
    std::unique_ptr<EXPR_PARSE_NODE> owner(root);
    // The shape below belongs to the one row that succeeds. Its postfix a b . i [] 2 ' * puts the
    // last operator, *, at the root, with the index on its left and the negation on its right.
    if (c.rc == 0) {
      ASSERT_NE(root, nullptr);
      EXPECT_EQ(root->text, QStringLiteral("*"));
      EXPECT_EQ(root->left->text, QStringLiteral("[]"));
      EXPECT_EQ(root->left->left->text, QStringLiteral("."));
      EXPECT_EQ(root->right->text, QStringLiteral("'"));
      // A unary operator leaves its right child null.
      EXPECT_EQ(root->right->right, nullptr);
    }
  }
}

// Casts side by side and inside parentheses are rewritten one by one, each
// in its place, however many there are.
TEST(ExprParse, ManyCastsAreEachRewritten) {
  const int n = 20000;
  QString text;
  // Each piece gives six infix tokens: the type name, $, (, x, ) and +. The parentheses around the
  // type vanish, but those around x stay.
  for (int i = 0; i < n; i++) text += QStringLiteral("(unsigned char)(x) + ");
  text += QStringLiteral("sizeof(unsigned int *)");
  QStringList infix, postfix;
  QString error;
  ASSERT_EQ(EXPR_ParseText(text, infix, postfix, error), 0) << error.toStdString();
  // Exactly n, so the parenthesised type after the final sizeof must not be counted as a cast.
  EXPECT_EQ(infix.count(QStringLiteral("$")), n);
  EXPECT_EQ(infix.count(QStringLiteral("unsigned char")), n);
  EXPECT_EQ(infix.mid(0, 6), QStringList({"unsigned char", "$", "(", "x", ")", "+"}));
  EXPECT_EQ(infix.mid(infix.size() - 2), QStringList({"sizeof", "unsigned int *"}));
}

TEST(ExprParse, DeepNestingIsASyntaxError) {
  struct Case {
    QString text;
    int parseRc;
    // Read only in rows whose parseRc is 0; elsewhere no tree is built.
    int treeRc;
  } cases[] = {
      {QString(900, QLatin1Char('(')) + QStringLiteral("x") + QString(900, QLatin1Char(')')), 0, 0},
      {QString(5000, QLatin1Char('(')) + QStringLiteral("x") + QString(5000, QLatin1Char(')')), -2, -2},
      // flat chains of one precedence nest one level, however long
      {QStringLiteral("a") + QStringLiteral("[0]").repeated(5000), 0, 0},
      {QStringLiteral("a") + QStringLiteral("[").repeated(5000), -2, -2},
      {QStringLiteral("- ").repeated(5000) + QStringLiteral("x"), -2, -2},
      {QStringLiteral("x") + QStringLiteral("+1").repeated(5000), 0, 0},
      {QStringLiteral("x") + QStringLiteral("+1-2").repeated(20000), 0, 0},
      // length is bounded only far beyond what a person writes
      {QStringLiteral("x") + QStringLiteral("+1-2").repeated(50000), -2, -2},
      {QStringLiteral("a") + QStringLiteral(".b").repeated(5000), 0, 0},
      // operands nested in operands count, a chain inside each one level
      {QStringLiteral("x") + QStringLiteral("+1*x").repeated(5000), 0, 0},
      {QStringLiteral("x") + QStringLiteral("*1+x").repeated(5000), 0, 0},
      {QStringLiteral("x = ").repeated(1001) + QStringLiteral("1"), -2, -2},
      // a long chain of words is read word by word (it once took minutes)
      {QStringLiteral("sizeof ").repeated(50000) + QStringLiteral("1"), -2, -2},
      {QStringLiteral("sizeof ").repeated(900) + QStringLiteral("unsigned int"), 0, 0},
      // hostile depths, refused before any rewriting looks ahead from each bracket
      {QString(50000, QLatin1Char('(')) + QStringLiteral("1") + QString(50000, QLatin1Char(')')), -2, -2},
      {QStringLiteral("(int)(").repeated(50000) + QStringLiteral("1") + QString(50000, QLatin1Char(')')), -2, -2},
      {QString(1001, QLatin1Char('(')) + QStringLiteral("1") + QString(1001, QLatin1Char(')')), -2, -2},
      {QString(1000, QLatin1Char('(')) + QStringLiteral("1") + QString(1000, QLatin1Char(')')), 0, 0},
  };
  for (const Case& c : cases) {
    QStringList infix, postfix;
    QString error;
    // Prints the length instead of the text, which runs to hundreds of thousands of characters in
    // the longest rows.
    EXPECT_EQ(EXPR_ParseText(c.text, infix, postfix, error), c.parseRc) << c.text.size();
    // The wording is checked only for refused rows that open with a parenthesis; other refused
    // rows are held to the code alone. The limit itself is pinned by the last two rows: 1001
    // levels fail and 1000 pass.
    if (c.text.startsWith(QLatin1Char('(')) && c.parseRc != 0) {
      EXPECT_EQ(error, QStringLiteral("expression nested deeper than 1000 levels")) << c.text.size();
    }
    // The infix list is complete even in the row that is refused: 50000 words and the 1 make 50001
    // tokens. In the accepted row unsigned int counts as one token, giving 901.
    if (c.text.startsWith(QLatin1String("sizeof"))) {
      EXPECT_EQ(infix.size(), c.text.count(QLatin1String("sizeof")) + 1);
      EXPECT_TRUE(infix.last() == QLatin1String("1") || infix.last() == QLatin1String("unsigned int"))
          << infix.last().toStdString();
    }
    // Stays null when the parse was refused, which makes the delete below harmless.
    EXPR_PARSE_NODE* root = nullptr;
    if (c.parseRc == 0) {
      EXPECT_EQ(EXPR_BuildTree(postfix, &root), c.treeRc) << c.text.size();
    }
    delete root;
  }
}

// Random input need not parse, but both stages must end with 0 or -2 and nothing else.
TEST(ExprParse, FuzzedTextsGiveResultCodes) {
  // The pieces include $, @, ` and ', which rewriting itself puts into the infix list, so typed
  // text can collide with them. No separator is added between pieces, so neighbours may merge: a
  // followed by b.c reads as ab.c.
  static const char* const pieces[] = {"a",  "b.c", "(",  ")", "[",  "]", "*", "&", "-", "+", "~",  "!",  "<<",
                                       ">>", "<",   ">=", "0", "0x", "1e", "99999999999999999999999", "sizeof",
                                       "::", "$",   "@",  "`", "'",  "#", " ", "\t", "->", "(int)", "&&", "||"};
  // The fixed seed repeats the same texts on each run, so a failure can be reproduced.
  std::mt19937 rng(12345);
  for (int round = 0; round < 3000; ++round) {
    QString text;
    const int count = 1 + int(rng() % 40);
    for (int k = 0; k < count; ++k) text += QLatin1String(pieces[rng() % (sizeof pieces / sizeof *pieces)]);
    QStringList infix, postfix;
    QString error;
    const int rc = EXPR_ParseText(text, infix, postfix, error);
    ASSERT_TRUE(rc == 0 || rc == -2) << qPrintable(text);
    if (rc == 0) {
      EXPR_PARSE_NODE* root = nullptr;
      const int tree = EXPR_BuildTree(postfix, &root);
      ASSERT_TRUE(tree == 0 || tree == -2) << qPrintable(text);
      delete root;
    }
  }
}

}  // namespace
