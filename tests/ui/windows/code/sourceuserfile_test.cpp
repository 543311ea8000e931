// sourceuserfile_test.cpp: the "OpenDocument" lines of the user file,
// written and read back (paths with commas, stray quotes, odd numbers), and
// the tool tip of a source file record.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "foundation/app/appvars.h"
#include "foundation/text/numformat.h"
#include "ui/widgets/tooltip.h"
#include "ui/windows/code/sourcefile.h"

namespace {

// Creates small files in a temporary folder and runs CSourceFile's user-file functions and tool
// tip on them. A record is written with ToUserLine, read back with ParseUserLine and written
// again, which must give the same line; odd, broken and huge lines then show what the parser
// counts and stores. The tool tip test reads its results from the shared CToolTip instance.
QString _Touch(const QTemporaryDir& dir, const QString& name) {
  const QString path = dir.filePath(name);
  // Names such as with,comma/a,b.c include a folder, which must exist before the file can be
  // created.
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
  f.write("int x;\n");
  return path;
}

}  // namespace

TEST(SourceUserFile, KeyIds) {
  struct Case {
    const char* key;
    int id;
  } cases[] = {{"OpenDocument", 0}, {"FilePath", 1}, {"Line", 2}, {"line", 3}, {"", 3}, {"Other", 3}};
  // Keys are case-sensitive: Line is 2, while line, the empty key and unknown keys all give 3.
  for (const Case& c : cases) EXPECT_EQ(CSourceFile::GetUserKeyId(c.key), c.id) << c.key;
}

TEST(SourceUserFile, LineWrittenAndReadBack) {
  QTemporaryDir dir;
  for (const char* name : {"main.c", "with,comma/a,b.c", "sp ace/x.h"}) {
    const QString path = _Touch(dir, name);
    CSourceFile doc(path);
    doc.scrollValue = 42;
    const QString line = CSourceFile::ToUserLine(&doc);
    // Name and path are quoted, the scroll value is a bare number, and the path is written in its
    // cleaned form.
    EXPECT_EQ(line, "OpenDocument=\"" + doc.fileName + "\", FilePath=\"" + QDir::cleanPath(path) + "\", Line=42")
        << name;
    // A path with a comma comes back whole (the split keeps quoted values).
    CSourceFile back;
    // The result counts the items after the leading OpenDocument, here FilePath and Line, hence 2
    // and not 3.
    EXPECT_EQ(CSourceFile::ParseUserLine(&back, line), 2) << name;
    EXPECT_EQ(back.path, QDir::cleanPath(path)) << name;
    // The record began without a path, so parsing the line must also have found the file on disk.
    EXPECT_TRUE(back.exists) << name;
    EXPECT_EQ(back.scrollValue, 42) << name;
    // Written again from the record read back: the same line.
    CSourceFile again(back.path);
    // The constructor takes only the path, so the scroll value is carried over by hand before the
    // lines are compared.
    again.scrollValue = back.scrollValue;
    EXPECT_EQ(CSourceFile::ToUserLine(&again), line) << name;
  }
  EXPECT_EQ(CSourceFile::ToUserLine(nullptr), "");
}

TEST(SourceUserFile, ParsedItemsOfOddLines) {
  QTemporaryDir dir;
  const QString a = _Touch(dir, "a.c");
  const QString comma = _Touch(dir, "x,y.c");
  struct Case {
    QString line;
    int items;
    QString path;  // expected path when items > 0
    int scroll;
  } cases[] = {
      {"OpenDocument=\"a.c\", FilePath=\"" + a + "\", Line=7", 2, a, 7},
      {"OpenDocument=a.c, FilePath=" + a + ", Line=7", 2, a, 7},
      {"OpenDocument=\"x,y.c\", FilePath=\"" + comma + "\", Line=3", 2, comma, 3},
      {"OpenDocument=\"x,y.c\",FilePath=  \"" + comma + "\"  ,Line=3", 2, comma, 3},
      {"OpenDocument", 0, "", 0},
      {"opendocument=\"a.c\", FilePath=\"" + a + "\"", 0, "", 0},
      {"Breakpoint=1, FilePath=\"" + a + "\"", 0, "", 0},
      {"OpenDocument=\"a.c\", Line=abc", 1, "", 0},
      {"OpenDocument=\"a.c\", Line=-5", 1, "", 0},
      {"OpenDocument=\"a.c\", Line=99999999999999", 1, "", 0},
      {"OpenDocument=\"a.c\", FilePath=\"" + a + ", Line=5", 2, a, 5},      // stray quote
      {"OpenDocument=\"a.c\", FilePath=" + a + "\"\", Line=5", 2, a + "\"", 5},  // quotes at the end
      {"OpenDocument=\"a.c\", FilePath=" + a + "=junk, Line=9", 2, a, 9},  // second '='
      {"OpenDocument=\"a.c\",,, FilePath=\"" + a + "\",,Line=2,", 2, a, 2},
      {"OpenDocument=\"a.c\", FilePath=\"\", Line=1", 2, "", 1},
      {QString("OpenDocument=\"a.c\", FilePath=\"") + QChar(0) + "\", Line=1", 2, QString(QChar(0)), 1},
  };
  // A Line value that is no number, negative or too large still counts as an item but leaves the
  // scroll value 0. A line whose first key is not exactly OpenDocument with a value gives 0 items,
  // even if a valid FilePath follows.
  for (const Case& c : cases) {
    CSourceFile doc;
    EXPECT_EQ(CSourceFile::ParseUserLine(&doc, c.line), c.items) << c.line.toStdString();
    // Rows without a path, or with an empty one, check only the count and the scroll value. The
    // path holding a single NUL character is not empty and is compared.
    if (c.items > 0 && !c.path.isEmpty()) {
      EXPECT_EQ(doc.path, QDir::cleanPath(c.path)) << c.line.toStdString();
    }
    EXPECT_EQ(doc.scrollValue, c.scroll) << c.line.toStdString();
  }
  // Without a record nothing counts.
  EXPECT_EQ(CSourceFile::ParseUserLine(nullptr, cases[0].line), 0);
  // Invalid UTF-8 and huge lines take nothing they should not.
  CSourceFile doc;
  // The bytes FF and FE never occur in UTF-8, and C3 needs a continuation byte where a parenthesis
  // follows. fromUtf8 puts replacement characters there, so both items still count but the path
  // names no file.
  const QString bad = QString::fromUtf8("OpenDocument=\"\xff\xfe.c\", FilePath=\"/no/\xc3(\", Line=1");
  EXPECT_EQ(CSourceFile::ParseUserLine(&doc, bad), 2);
  EXPECT_FALSE(doc.exists);
  // A path of 1048576 characters is still taken as one item; it just does not exist.
  const QString huge = "OpenDocument=\"a.c\", FilePath=\"" + QString(1 << 20, 'x') + "\", Line=1";
  EXPECT_EQ(CSourceFile::ParseUserLine(&doc, huge), 2);
  EXPECT_FALSE(doc.exists);
}

TEST(SourceUserFile, ToolTipStatus) {
  QTemporaryDir dir;
  const QString header = _Touch(dir, "h.h");
  struct Case {
    QString path;
    U64 start, end;
    const char* status;
    bool sizeRows;
  } cases[] = {
      {header, 0, 0, "included", false},
      {dir.filePath("gone.c"), 0x100, 0x140, "missing", true},
      {header, 0x100, 0x140, "compiled", true},
  };
  // The expected size text has no block separators, so the preference is set to 0 for the test and
  // put back at the end.
  const I64 sep = APPVAR_Get(PREF_HEX_BLOCK_SEPARATOR);
  APPVAR_Set(PREF_HEX_BLOCK_SEPARATOR, 0);
  for (const Case& c : cases) {
    CSourceFile f(c.path);
    f.codeStart = c.start;
    f.codeEnd = c.end;
    // For the rows with code, 0x140 - 0x100 = 0x40, which the tip shows as "0x40 (64)".
    f.codeSize = c.end - c.start;
    f.SetInstCount(1234);
    // The call returns an invalid value and fills the shared tool tip instead, so names and values
    // have to be read after it and before the next call.
    EXPECT_FALSE(CSourceFile::GetToolTipData(f, 0).isValid());
    const CToolTip* tip = CToolTip::Instance();
    ASSERT_GE(tip->names.size(), 2);
    EXPECT_EQ(tip->names[1], "Status");
    // A missing file is reported as missing even with a code range; an existing one is compiled
    // with a range and included without.
    EXPECT_EQ(tip->values[1], c.status) << c.path.toStdString();
    EXPECT_EQ(tip->names.contains("Size"), c.sizeRows);
    // A line count of 0 leaves the Lines row out; the call with 17 further down brings it in.
    EXPECT_FALSE(tip->names.contains("Lines"));
    if (c.sizeRows) {
      EXPECT_EQ(tip->values[tip->names.indexOf("Size")], "0x40 (64)");
      // The expected text comes from the same formatter, so the test does not depend on how digits
      // are grouped.
      EXPECT_EQ(tip->values[tip->names.indexOf("Instructions")], STR_FormatUInt64(1234, true));
    }
  }
  CSourceFile f(header);
  CSourceFile::GetToolTipData(f, 17);
  EXPECT_EQ(CToolTip::Instance()->values[CToolTip::Instance()->names.indexOf("Lines")], "17");
  APPVAR_Set(PREF_HEX_BLOCK_SEPARATOR, sep);
}
