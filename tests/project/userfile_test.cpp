// userfile_test.cpp: the user file's lines, lookups and write order.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "project/userfile.h"

namespace {

// Checks how CUserFile splits a file into lines, finds lines and values by key, and sorts lines.
// Write stores the given bytes in a temporary directory and returns the path for the constructor.
// Its QFile closes on return, so the bytes are on disk before they are read. The file name is
// fixed, so a second Write into the same directory replaces the first text.
QString Write(const QTemporaryDir& dir, const QByteArray& text) {
  const QString path = dir.filePath("Board.vxdebug.user");
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write(text);
  return path;
}

}  // namespace

TEST(UserFile, LinesAndPrefixes) {
  QTemporaryDir dir;
  const CUserFile u(Write(dir,
                          "OpenWindow=\"Memory 1\", DockArea=RIGHT, x=0, y=0, w=320, h=200\r\n"
                          "Breakpoint=Set, Addr=0x08000100\r\n"
                          "DataBreakpoint=Set, Addr=0x20000000\r\n"
                          "Breakpoints2=odd\r\n"));
  EXPECT_EQ(u.GetLines().size(), 5);  // the final line end gives a last, empty line
  EXPECT_EQ(u.GetLines().last(), QString());
  // The prefix must start the line, which leaves DataBreakpoint out, but it may end inside a
  // longer word.
  EXPECT_EQ(u.GetLines("Breakpoint"),
            QStringList({"Breakpoint=Set, Addr=0x08000100", "Breakpoints2=odd"}));
  struct Case {
    int line;
    const char* key;
    const char* value;
  } cases[] = {
      {0, "DockArea", "RIGHT"},
      {0, "w", "\"Memory 1\""},  // the first item holding the key text: OpenWindow
      {0, "h", "200"},
      {1, "Addr", "0x08000100"},
      {1, "Missing", ""},
      {9, "Addr", ""},
      {-1, "Addr", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.line) + " " + c.key);
    EXPECT_EQ(u.GetLineValue(c.line, c.key), QString(c.value));
  }
  EXPECT_TRUE(CUserFile(dir.filePath("none.user")).GetLines().isEmpty());
  const CUserFile eq(Write(dir, "SnapshotMemoryRegion=\"a=b\", Address=0x0"));
  // A value stops at the next equals sign even inside quotes, so "a=b" gives only its opening
  // quote and a.
  EXPECT_EQ(eq.GetLineValue(0, "Snapshot"), "\"a");
}

TEST(UserFile, SortsByTheTextBeforeTheFirstEquals) {
  QStringList lines{"Tracepoint=1",  "OpenWindow=\"Watch 1\"", "TableHeader=x", "Breakpoint=2, Addr=1",
                    "OpenToolbar=t", "Breakpoint=1, Addr=2",  "OpenDocument=d", "NoEquals"};
  // Equal keys keep their input order: Breakpoint=2 stays ahead of Breakpoint=1.
  CUserFile::SortLines(lines);
  EXPECT_EQ(lines, QStringList({"Breakpoint=2, Addr=1", "Breakpoint=1, Addr=2", "NoEquals", "OpenDocument=d",
                                "OpenToolbar=t", "OpenWindow=\"Watch 1\"", "TableHeader=x", "Tracepoint=1"}));
}
