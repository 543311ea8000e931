// Source locations: parsing, resolving, texts and document offsets.

#include <QFile>
#include <QTemporaryDir>
#include "proginfo/proginfo_hooks.h"
#include "proginfo_test_util.h"

namespace {

// Pins down how CSrcLoc turns text into a file, line and column, prints them back, and maps them
// to an offset in the file's text. SetUp empties the global store and registers three paths, so
// file numbers come from there and not from an opened program. Tests may register more files,
// since TearDown closes the store again. Parse reports errors through its status argument, Resolve
// through the status field of the location it returns.
class SrcLocTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ELF_Close();
    ELF_AddSrcFile("/src/main.c");
    ELF_AddSrcFile("C:/work/ns::a.c");
    ELF_AddSrcFile("C:\\src\\drive.c");
    main = ELF_GetFileNoOfCStr("/src/main.c");
  }
  void TearDown() override { ELF_Close(); }
  U32 main = 0;
};

TEST_F(SrcLocTest, Parse) {
  U32 nsA = ELF_GetFileNoOfCStr("C:/work/ns::a.c");
  U32 drive = ELF_GetFileNoOfCStr("C:/src/drive.c");
  struct Case {
    const char* text;
    CSrcLoc expected;
    int status;   // -1: untouched
  };
  // Numbers follow the C prefixes, so 0x10 is 16 and 010 is 8, and a numeric file part is the file
  // number itself. Text without a colon gives an empty location but leaves status untouched, which
  // is why each case starts it at -1.
  const Case cases[] = {
      {"main.c:12", {main, 12, 0}, -1},
      {"main.c:12:5", {main, 12, 5}, -1},
      {"  main.c:0x10 ", {main, 16, 0}, -1},
      {"main.c:010", {main, 8, 0}, -1},
      {"/src/main.c:3", {main, 3, 0}, -1},
      {"7:12", {7, 12, 0}, -1},
      {"C:\\src\\drive.c:12:5", {drive, 12, 5}, -1},
      {"ns::a.c:4", {nsA, 4, 0}, -1},
      {"main.c:ab", {}, 3},
      {"unknown.c:3", {}, 2},
      {"X:12", {}, 2},
      {"main.c", {}, -1},
      {"main", {}, -1},
      {"", {}, -1},
      {"main.c:99999999999", {}, 3},
  };
  for (const Case& c : cases) {
    int status = -1;
    CSrcLoc l = CSrcLoc::Parse(c.text, status);
    EXPECT_EQ(l, c.expected) << c.text << " -> " << l.ToNumberText().toStdString();
    EXPECT_EQ(status, c.status) << c.text;
    EXPECT_EQ(l.status, 0) << c.text;
  }
  // A bad column is logged and dropped.
  int status = -1;
  EXPECT_EQ(CSrcLoc::Parse("main.c:12:x", status), CSrcLoc(main, 12, 0));
  EXPECT_EQ(status, -1);
}

TEST_F(SrcLocTest, ResolveStopsAtParseErrors) {
  struct Case {
    const char* text;
    // Statuses 3 and 2 are the ones Parse gives for the same texts. The last two have no colon, so
    // parsing reports no error and Resolve goes on to a result of its own.
    int status;
  } cases[] = {{"main.c:ab", 3}, {"unknown.c:3", 2}, {"8000", 4}, {"nothing here", 0}};
  for (const Case& c : cases) {
    CSrcLoc l = CSrcLoc::Resolve(c.text, false);
    EXPECT_FALSE(l.IsValid()) << c.text;
    EXPECT_EQ(l.status, c.status) << c.text;
  }
  // No evaluator is linked in: an expression names no symbol.
  EXPECT_EQ(CSrcLoc::Resolve("main", true).status, (int)SRCLOC_ERROR_SYM_NO_LINE);
  EXPECT_EQ(CSrcLoc::Resolve("main.c:4", false), CSrcLoc(main, 4, 0));
}

TEST_F(SrcLocTest, Texts) {
  CSrcLoc a(7, 12, 0), b(7, 12, 3);
  EXPECT_EQ(a.ToNumberText(), QString("7: 12: 0"));
  EXPECT_EQ(a.FormatWithFile("a.c"), QString("a.c:12"));
  EXPECT_EQ(b.FormatWithFile("a.c"), QString("a.c:12:3"));
  int status = -1;
  // With its spaces removed the number text is "7:12:3", which parses back to the same location.
  EXPECT_EQ(CSrcLoc::Parse(b.ToNumberText().remove(' '), status), b);
  CSrcLoc m(main, 12, 5);
  EXPECT_EQ(m.ToFileNameText(), QString("main.c:12:5"));
  EXPECT_EQ(m.ToFilePathText(), QString("/src/main.c:12:5"));
  EXPECT_EQ(m.ToText(), QString("main.c:12:5"));
  // A name that differs only in letter case is another file's: still unique.
  ELF_AddSrcFile("/other/Main.c");
  EXPECT_EQ(m.ToText(), QString("main.c:12:5"));
  ELF_AddSrcFile("/other/main.c");
  // Two registered files are now called main.c, so the short name is ambiguous and the full path
  // is printed.
  EXPECT_EQ(m.ToText(), QString("/src/main.c:12:5"));
  EXPECT_EQ(CSrcLoc(0, 12).ToFileNameText(), QString());
  EXPECT_EQ(CSrcLoc(main, 0).ToFilePathText(), QString());
  EXPECT_EQ(CSrcLoc(12345, 1).ToText(), QString());
  EXPECT_FALSE(CSrcLoc(0xFFFFFFFFu, 3).IsValid());
  EXPECT_TRUE(CSrcLoc(1, 1).IsValid());
}

TEST_F(SrcLocTest, TextOffsets) {
  QTemporaryDir dir;
  QString path = dir.path() + "/doc.c";
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("ab\ncd");
  // Closing flushes the five characters to disk before the store reads the file.
  f.close();
  ELF_AddSrcFile(path.toUtf8().constData());
  U32 n = ELF_GetFileNoOfPath(path);
  EXPECT_EQ(CSrcLoc(n, 1).GetDocumentText(true), QString("ab\ncd"));
  struct Case {
    U32 line, column;
    // Lines start at offsets 0 and 3, and the offset is line start + column - 1, held within 0 to
    // 4. So 2:0 gives 2, 1:0 is raised from -1 to 0, and 1:99 is cut from 98 to 4. A line outside
    // the text gives -1.
    int offset;
  } cases[] = {{2, 1, 3}, {3, 1, -1}, {1, 99, 4}, {1, 0, 0}, {2, 0, 2}, {0, 1, -1}};
  for (const Case& c : cases)
    EXPECT_EQ(CSrcLoc(n, c.line, c.column).GetTextOffset(), c.offset) << c.line << ":" << c.column;
  EXPECT_EQ(CSrcLoc(main, 1).GetTextOffset(), -1);
}

}  // namespace
