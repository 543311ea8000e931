// Tests of the CSV export of model-view windows, read back with python3's
// csv module as the oracle.
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include "common/log_capture.h"
#include "foundation/files/vxfile.h"
#include "ui/framework/modelview_fixture.h"

namespace {

// A file that can't be opened gives the same empty array as an empty file, so a missing export
// shows up as a content mismatch in the comparing test.
QByteArray ReadFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The rows python3's csv reader makes of a file, one line each, fields
// joined by "|".
QStringList PythonRows(const QString& path) {
  QProcess p;
  // The path goes in as sys.argv[1], so it needs no quoting inside the script. With newline='' the
  // csv module sees the line ends as written, not translated ones.
  p.start("python3", {"-c",
                      "import csv,sys\n"
                      "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                      "  for row in csv.reader(f): print('|'.join(row))\n",
                      path});
  p.waitForFinished(-1);
  // Skipping empty parts removes the piece after the last newline. If python3 does not start, the
  // output is empty and the list has no rows, which fails the callers' comparisons.
  return QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

// Starts with no generated rows, so each test adds its own nodes and then calls model->Reset()
// before it looks at the view.
struct Export : MV_Fixture {
  QTemporaryDir dir;
  Export() : MV_Fixture(0, 0, 1, true, {"Name", "Value"}) {}
  QString Path(const char* name) { return dir.filePath(name); }
  // Drops the error text and passes on only success or failure; the failure test reads the
  // messages from the log instead.
  bool Run(const QString& path) {
    QString error;
    return w->Export(path, error);
  }
};

TEST(CsvExport, TwoItemExampleReadsBack) {
  Export e;
  auto* a = e.model->Add(nullptr, "a", {"5"});
  e.model->Add(a, "b", {"x,y"});
  e.model->Reset();
  // The child must be showing to be exported, so its parent is expanded first.
  e.tree->expand(e.View(0));
  const QString path = e.Path("two.csv");
  QSignalSpy exported(e.w, &CWindow::FileExported);
  ASSERT_TRUE(e.Run(path));
  // The raw bytes pin down the quoting: the name is quoted even as a plain "a", the value 5 is
  // bare, and x,y is quoted because of its comma. The reader's rows below would not show this
  // difference.
  EXPECT_EQ("Level,Name,Value\n0,\"a\",5\n 1,\"b\",\"x,y\"\n", QString::fromUtf8(ReadFile(path)));
  EXPECT_EQ(QStringList({"Level|Name|Value", "0|a|5", " 1|b|x,y"}), PythonRows(path));
  ASSERT_EQ(1, exported.count());
  EXPECT_EQ(path, exported[0][0].toString());
}

TEST(CsvExport, LevelsCollapsedExtraAndUnicode) {
  Export e;
  auto* n = e.model->Add(nullptr, QString::fromUtf8("Grüße"), {QString("1") + QChar(0x2008) + "000"});
  // Each pass adds under the node made by the pass before, giving a single chain with d1 at level
  // 1 and d10 at level 10.
  for (int d = 1; d <= 10; ++d) n = e.model->Add(n, QString("d%1").arg(d), {"v"});
  auto* closed = e.model->Add(nullptr, "closed", {"1"});
  e.model->Add(closed, "hidden", {"2"});
  auto* extra = e.model->Add(nullptr, "<new>", {""});
  e.model->SetRole(extra, 0, ROLE_EXTRA_ROW, true);
  e.model->SetRole(extra, 1, ROLE_EXTRA_ROW, true);
  e.model->Reset();
  // The view sorts its top level by name.
  const QModelIndex top = e.w->MapFromSource(e.model->IndexOf(e.model->root.children[0].get()));
  const QModelIndex shut = e.w->MapFromSource(e.model->IndexOf(closed));
  // Walks down the first children, expanding each, until d10 has no child and the index becomes
  // invalid.
  for (QModelIndex i = top; i.isValid(); i = e.tree->model()->index(0, 0, i)) e.tree->expand(i);
  // Expanding and then collapsing checks that a child which has been visible once is still left
  // out while its parent is shut.
  e.tree->expand(shut);
  e.tree->collapse(shut);
  const QString path = e.Path("levels.csv");
  ASSERT_TRUE(e.Run(path));
  QStringList rows = PythonRows(path);
  // 13 rows are the titles, "closed", the top of the chain and d1 to d10. Neither "hidden" nor the
  // extra row "<new>" may appear.
  ASSERT_EQ(13, rows.size()) << rows.join("\n").toStdString();
  EXPECT_EQ("0|closed|1", rows[1]);
  EXPECT_EQ(QString::fromUtf8("0|Grüße|1 000"), rows[2]);
  EXPECT_EQ(" 1|d1|v", rows[3]);
  // The level is right-aligned in a width of level + 1: level 1 takes two characters, " 1", and
  // level 10 takes eleven, nine spaces and two digits.
  EXPECT_EQ("         10|d10|v", rows[12]);
  QProcess file;
  file.start("file", {"-b", "--mime-encoding", path});
  file.waitForFinished(-1);
  const QByteArray kind = file.readAllStandardOutput();
  // Only text with non-ASCII characters can be told apart from plain ASCII here, which the umlaut
  // in the first node provides.
  EXPECT_TRUE(kind.contains("utf-8")) << kind.toStdString();
}

TEST(CsvExport, FilterAndTotalRows) {
  Export e;
  e.model->Add(nullptr, QString::fromUtf8("ä1"), {"10"});
  e.model->Add(nullptr, "b2", {"20"});
  // texts[0] is the Value column, as the name is kept apart from the list. The totals become 1000
  // and 2000, hence the 3000 expected below.
  for (auto& n : e.model->root.children) e.model->SetRole(n.get(), 1, ROLE_TOTAL_VALUE, n->texts[0].toDouble() * 100);
  e.model->Reset();
  e.w->SetFilterBarVisible(true);
  e.w->SetValueBarVisible(true);
  CFilterHeaderView* h = e.w->filterHeader;
  ASSERT_TRUE(MV_WaitFor([&] { return h->filterBarWidget->isVisible() && h->totalValueBarWidget->isVisible(); }));
  h->SetColumnFilter(1, QString(QChar(0x2265)) + "5");
  h->SetColumnFilter(0, QString::fromUtf8("*ä*,b"));
  h->UpdateTotals();
  const QString path = e.Path("bars.csv");
  ASSERT_TRUE(e.Run(path));
  QStringList lines = QString::fromUtf8(ReadFile(path)).split('\n');
  ASSERT_GE(lines.size(), 3);
  // The ä is dropped, turning "*ä*,b" into "**,b", while the sign U+2265 comes out as the two
  // characters ">=" and is not lost.
  EXPECT_EQ("0,\"**,b\",\">=5\"", lines[1]);
  // The grouping space is dropped with every other non-ASCII character.
  EXPECT_EQ("0,Total,3000", lines[2]);
}

TEST(CsvExport, TitleWithCommaIsQuoted) {
  MV_Fixture f(1, 0, 1, true, {"Name", "Size, bytes", "Type"});
  QTemporaryDir dir;
  QString error;
  ASSERT_TRUE(f.w->Export(dir.filePath("t.csv"), error));
  QStringList rows = PythonRows(dir.filePath("t.csv"));
  ASSERT_FALSE(rows.isEmpty());
  EXPECT_EQ("Level|Name|Size, bytes|Type", rows[0]);
  // Checked on the bytes as well, since the reader would give the same titles if all of them were
  // quoted.
  EXPECT_TRUE(ReadFile(dir.filePath("t.csv")).startsWith("Level,Name,\"Size, bytes\",Type\n"));
}

TEST(CsvExport, EmptyPathWritesVirtualFile) {
  Export e;
  e.model->Add(nullptr, "a", {"1"});
  e.model->Reset();
  QSignalSpy exported(e.w, &CWindow::FileExported);
  ASSERT_TRUE(e.Run(QString()));
  ASSERT_EQ(1, exported.count());
  // With an empty path the caller does not know the name, so the signal's argument is the way to
  // find the virtual file.
  const QString name = exported[0][0].toString();
  EXPECT_TRUE(VxFile::IsVirtualFile(name));
  EXPECT_EQ("Level,Name,Value\n0,\"a\",1\n", QString::fromUtf8(VxFile::GetVirtualFileData(name)));
}

TEST(CsvExport, EmptyWindowWritesNothing) {
  Export e;
  const QString path = e.Path("none.csv");
  // Having nothing to export counts as success, yet not even the title line is written.
  ASSERT_TRUE(e.Run(path));
  EXPECT_FALSE(QFile::exists(path));
}

TEST(CsvExport, FailuresReportedOnce) {
  Export e;
  e.model->Add(nullptr, "a", {"1"});
  e.model->Reset();
  // A regular file used as a directory in "plain/below.csv" makes that path impossible to create.
  QFile plain(e.Path("plain"));
  ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
  plain.close();
  // The first two paths fail as names. /dev/full can be opened but refuses the data with a
  // no-space error, so it reaches the later message.
  struct Case {
    QString path;
    const char* message;  // the one error line of the failure
  } cases[] = {{e.dir.path(), "Invalid filename"},
               {e.Path("plain/below.csv"), "Invalid filename"},
               {QString("/dev/full"), "Failed to export window contents"}};
  for (const Case& c : cases) {
    QSignalSpy exported(e.w, &CWindow::FileExported);
    // The log capture and the signal spy are made anew for each case, so counts do not carry over.
    TEST_LogCapture log;
    EXPECT_FALSE(e.Run(c.path)) << c.path.toStdString();
    EXPECT_EQ(0, exported.count()) << c.path.toStdString();
    EXPECT_EQ(1, log.Count(c.message)) << c.path.toStdString() << ": " << log.Text();
    // The std::string makes this compare contents; two const char pointers would be compared by
    // address.
    EXPECT_EQ(0, log.Count(c.message == std::string("Invalid filename") ? "Failed to export" : "Invalid filename"))
        << log.Text();
  }
}

}  // namespace
