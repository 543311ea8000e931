// sourcetokens_test.cpp: identifiers, member-access expressions and include
// file names at positions of source lines.
#include <gtest/gtest.h>

#include <QString>

#include "ui/windows/code/sourcetokens.h"

// Runs SRCWIN_GetToken over a table of lines, positions and token kinds, then over one very long
// line. The same position can give different tokens: index 8 of "a = s.pos.x + 1;" is pos as an
// identifier and s.pos.x as a member access.
TEST(SourceTokens, Table) {
  struct Case {
    const char* line;
    int index;
    int kind;
    const char* token;
  } cases[] = {
      {"  g_loop_counter++;", 4, SRC_TOKEN_IDENTIFIER, "g_loop_counter"},
      {"  g_loop_counter++;", 2, SRC_TOKEN_IDENTIFIER, "g_loop_counter"},
      {"  g_loop_counter++;", 16, SRC_TOKEN_IDENTIFIER, ""},
      {"  g_loop_counter++;", 1, SRC_TOKEN_IDENTIFIER, ""},
      {"#define X 1", 3, SRC_TOKEN_IDENTIFIER, "#define"},
      {"a = s.pos.x + 1;", 8, SRC_TOKEN_IDENTIFIER, "pos"},
      {"a = s.pos.x + 1;", 8, SRC_TOKEN_MEMBER_ACCESS, "s.pos.x"},
      {"p->next->value", 0, SRC_TOKEN_MEMBER_ACCESS, "p->next->value"},
      {"zelta::geometry::Shape s;", 8, SRC_TOKEN_MEMBER_ACCESS, "zelta::geometry::Shape"},
      {"x. y", 0, SRC_TOKEN_MEMBER_ACCESS, "x"},
      {"a->", 0, SRC_TOKEN_MEMBER_ACCESS, "a"},
      {"->b", 2, SRC_TOKEN_MEMBER_ACCESS, "b"},
      {"#include \"demo.h\"", 0, SRC_TOKEN_INCLUDE_FILE, "demo.h"},
      {"  #  include <stdint.h> // c", 30, SRC_TOKEN_INCLUDE_FILE, "stdint.h"},
      {"#include \"open", 0, SRC_TOKEN_INCLUDE_FILE, ""},
      {"#include", 0, SRC_TOKEN_INCLUDE_FILE, ""},
      {"#include MACRO", 0, SRC_TOKEN_INCLUDE_FILE, ""},
      {"int include = 1;", 5, SRC_TOKEN_INCLUDE_FILE, ""},
      {"", 0, SRC_TOKEN_IDENTIFIER, ""},
      {"abc", -1, SRC_TOKEN_IDENTIFIER, ""},
      {"abc", 3, SRC_TOKEN_IDENTIFIER, ""},
  };
  // An identifier needs an index on one of its characters: g_loop_counter fills 2 to 15, so 1 and
  // 16 give an empty string, as do -1 and 3 on abc. The include kind does not depend on the index:
  // 30 lies past that line's 28 characters and still gives stdint.h.
  for (const Case& c : cases)
    EXPECT_EQ(SRCWIN_GetToken(QString::fromUtf8(c.line), c.index, c.kind).toStdString(), c.token)
        << c.line << " @" << c.index << " kind " << c.kind;
  // A megabyte line: the identifier in it, no walk past its ends.
  const QString big = QString(1 << 20, 'x');
  // Starting in the middle, the search has to reach both ends of the line to return all 1048576
  // characters.
  EXPECT_EQ(SRCWIN_GetToken(big, 500000, SRC_TOKEN_MEMBER_ACCESS).size(), big.size());
}
