// Tests of the string utilities and the per-thread UTF-8 ring.
#include <gtest/gtest.h>

#include <QStringList>
#include <thread>

#include "foundation/text/str.h"

namespace {

TEST(TextStr, Quoting) {
  EXPECT_EQ(STR_QuoteString("a b"), "\"a b\"");
  EXPECT_EQ(STR_QuoteString(STR_QuoteString("a b")), "\"\"a b\"\"");
  EXPECT_EQ(STR_QuoteIfSpaces("a b"), "\"a b\"");
  EXPECT_EQ(STR_QuoteIfSpaces("\"a b\""), "\"a b\"");
  EXPECT_EQ(STR_QuoteIfSpaces("ab"), "ab");
  EXPECT_EQ(STR_QuoteIfSpaces(""), "");
  EXPECT_EQ(STR_UnquoteString("\"abc"), "abc");
  EXPECT_EQ(STR_UnquoteString("\"abc\""), "abc");
  EXPECT_EQ(STR_UnquoteString("\""), "");
  EXPECT_EQ(STR_Parenthesize(""), "");
  EXPECT_EQ(STR_Parenthesize("x"), "(x)");
}

TEST(TextStr, CsvField) {
  struct Case { const char* in; const char* out; } cases[] = {
    {"say \"hi\" now", "\"say \"\"hi\"\" now\""}, {"12", "12"}, {"4k", "4k"},
    {"\"quoted\"", "\"quoted\""}, {"", ""}, {"a,b", "\"a,b\""},
    // Only one well-formed quoted field stays as it is.
    {"\"a \"\"b\"\" c\"", "\"a \"\"b\"\" c\""}, {"\"\"", "\"\""},
    {"\"a,b\", \"c\"", "\"\"\"a,b\"\", \"\"c\"\"\""},
    {"\"a\"b\"", "\"\"\"a\"\"b\"\"\""}, {"\"\"\"", "\"\"\"\"\"\"\"\""},
  };
  for (const Case& c : cases) EXPECT_EQ(STR_QuoteCsvField(c.in), QString(c.out)) << c.in;
}

TEST(TextStr, Utf8Ring) {
  EXPECT_EQ(STR_ToUtf8("", true), nullptr);
  EXPECT_STREQ(STR_ToUtf8(QString(), false), "");
  const char* first = STR_ToUtf8("text 0");
  EXPECT_STREQ(first, "text 0");
  for (int i = 1; i < 16; i++) STR_ToUtf8(QString("text %1").arg(i));
  EXPECT_STREQ(first, "text 0") << "valid for 15 further conversions";
  STR_ToUtf8("text 16");
  EXPECT_STREQ(first, "text 16") << "the seventeenth conversion reuses the slot";
  EXPECT_STREQ(STR_ToUtf8(QString::fromUtf8("\xC3\xA9")), "\xC3\xA9");
}

TEST(TextStr, Utf8RingIsPerThread) {
  const char* mine = STR_ToUtf8("gui thread text");
  std::thread worker([] {
    for (int i = 0; i < 100; i++) STR_ToUtf8(QString("worker %1").arg(i));
  });
  worker.join();
  EXPECT_STREQ(mine, "gui thread text");
}

TEST(TextStr, DecodeText) {
  QString codec;
  EXPECT_EQ(STR_DecodeText(QByteArray("plain \xC3\xA9"), &codec), QString::fromUtf8("plain \xC3\xA9"));
  // Invalid UTF-8 without a byte-order mark falls back to Latin-1.
  EXPECT_EQ(STR_DecodeText(QByteArray("caf\xE9"), &codec), QString::fromLatin1("caf\xE9"));
  EXPECT_EQ(codec, "ISO-8859-1");
  QByteArray utf16("\xFF\xFE" "a\0b\0", 6);
  utf16.append('\xFF');  // odd byte makes the locale codec complain
  EXPECT_TRUE(STR_DecodeText(utf16, &codec).startsWith("ab"));
  EXPECT_TRUE(codec.startsWith("UTF-16"));
}

TEST(TextStr, SmallTexts) {
  EXPECT_EQ(STR_GetLetterFrequencies().size(), 26);
  EXPECT_FLOAT_EQ(STR_GetLetterFrequencies().value('e'), 12.702f);
  EXPECT_EQ(STR_StripNonPrintable(QString("a\x01" "b\tc\n\x7F")), "ab\tc\n");
  EXPECT_EQ(STR_GetFirstWord("   hello world"), "hello");
  EXPECT_EQ(STR_GetFirstWord("   "), "");
  EXPECT_EQ(STR_GetFirstWord("one"), "one");
}

TEST(TextStr, WordAndIncludeAt) {
  struct Case { const char* text; int pos; int start; int len; } cases[] = {
    {"foo bar_1 x", 6, 4, 5}, {"#define X", 3, 0, 7}, {"abc", 3, 3, 0}, {"abc", -1, -1, 0},
    {"abc", 0, 0, 0}, {"a  b", 2, 2, 0},
  };
  for (const Case& c : cases) {
    int s = 99, l = 99;
    STR_FindWordAt(c.text, c.pos, &s, &l);
    EXPECT_EQ(s, c.start) << c.text << " " << c.pos;
    EXPECT_EQ(l, c.len) << c.text << " " << c.pos;
  }
  int s = 0, l = 0;
  STR_FindIncludeName("int x;\n#include <stdio.h>\n", 10, &s, &l);
  EXPECT_EQ(s, 17);
  EXPECT_EQ(l, 7);
  STR_FindIncludeName("#include \"a.h\"", 2, &s, &l);
  EXPECT_EQ(QString("#include \"a.h\"").mid(s, l), "a.h");
  STR_FindIncludeName("no include", 3, &s, &l);
  EXPECT_EQ(s, -1);
  EXPECT_EQ(l, 0);
  STR_FindIncludeName("", -1, &s, &l);
  EXPECT_EQ(s, -1);
}

TEST(TextStr, TabsAndLines) {
  EXPECT_EQ(STR_ExpandTabs("a\tb", 4, 0), "a   b");
  EXPECT_EQ(STR_ExpandTabs("a\tb", 4, 2), "a b");
  EXPECT_EQ(STR_ExpandTabs("a\tb", 0, 0), "ab");
  EXPECT_EQ(STR_ExpandTabs("\t", 20, 0), QString(20, ' '));
  EXPECT_EQ(STR_GetVisualColumn("\tx", 2, 8), 9);
  EXPECT_EQ(STR_GetVisualColumn("\tx", 10, 8), 9);
  EXPECT_EQ(STR_GetVisualColumn("\tx", 2, 0), 1);
  EXPECT_EQ(STR_FindLineBreaks("a\nb\n"), (QList<int>{-1, 1, 3}));
  EXPECT_TRUE(STR_FindLineBreaks("").isEmpty());
  const QString mixed = "a\r\nb\nc\rd";
  EXPECT_EQ(STR_ConvertLineEnds(mixed, 0), "a\r\nb\r\nc\r\nd");
  EXPECT_EQ(STR_ConvertLineEnds(mixed, 1), "a\nb\nc\nd");
  EXPECT_EQ(STR_ConvertLineEnds(mixed, 2), "a\rb\rc\rd");
  EXPECT_EQ(STR_ConvertLineEnds(mixed, 3), mixed);
}

TEST(TextStr, Lists) {
  QStringList l = {"beta", "Alpha", "gamma", "ALPHA"};
  STR_SortNoCase(l);
  EXPECT_EQ(l, (QStringList{"ALPHA", "beta", "gamma"}));
  QStringList r = {" keep ", "drop me", "x1", "x22"};
  STR_RemoveMatching(r, {"drop"}, false);
  EXPECT_EQ(r, (QStringList{" keep ", "x1", "x22"}));
  STR_RemoveMatching(r, {"^x\\d\\d$"}, true);
  EXPECT_EQ(r, (QStringList{" keep ", "x1"}));
  STR_RemoveMatching(r, {"("}, true);  // an invalid pattern matches nothing
  EXPECT_EQ(r.size(), 2);
  QStringList p = {"c"};
  STR_PrependList(p, {"a", "b"});
  EXPECT_EQ(p, (QStringList{"a", "b", "c"}));
}

TEST(TextStr, WrapWords) {
  QString text = "The quick brown fox jumps over the lazy dog and keeps running  far \n away into the woods";
  QStringList lines = STR_WrapWords(text);
  ASSERT_GT(lines.size(), 1);
  for (const QString& line : lines) EXPECT_LE(line.size(), 46) << line.toStdString();
  EXPECT_EQ(lines.join(' '), text.simplified());
  QString longWord(60, 'x');
  EXPECT_EQ(STR_WrapWords("a " + longWord + " b"), (QStringList{"a", longWord, "b"}));
}

TEST(TextStr, ArgumentsAndEscapes) {
  EXPECT_EQ(STR_SplitArgs("-a \"x y\"  b"), (QStringList{"-a", "\"x y\"", "b"}));
  const QString raw = "a\"b\\c\"d\\e";
  const QString escaped = "a\\\"b\\c\\\"d\\\\e";
  EXPECT_EQ(STR_EscapeCString(raw), escaped);
  int pos = 5;
  QString err = "x";
  EXPECT_EQ(STR_UnescapeArg(escaped, &pos, &err), raw);
  EXPECT_EQ(pos, -1);
  EXPECT_EQ(err, "");
  EXPECT_EQ(STR_UnescapeArg("a\\qb", &pos, &err), "a\\qb");
  EXPECT_EQ(pos, 1);
  EXPECT_EQ(err, "\\q");
  EXPECT_EQ(STR_UnescapeArg("ab\\", &pos, &err), "ab\\");
  EXPECT_EQ(pos, 2);
  EXPECT_EQ(err, "\\");
  STR_UnescapeArg("\\x\\y", &pos, &err);
  EXPECT_EQ(pos, 0) << "only the first error is kept";
}

}  // namespace
