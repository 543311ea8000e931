// Tests of the column settings of table headers: the user-file line and the
// list of column titles in the per-user settings store.
#include <gtest/gtest.h>
#include <QHeaderView>
#include <QSettings>
#include <QTemporaryDir>
#include "common/log_capture.h"
#include "foundation/app/cfg.h"
#include "project/userfile.h"
#include "ui/framework/modelview_fixture.h"
#include "ui/framework/tableheader.h"

namespace {

// Builds tables with a CTableHeader and checks how their layout survives being written out and
// read back. GetUserConfigStr turns a header into one text line; ParseUserConfigStr reads such a
// line into pendingConfig, and ApplyUserConfig then changes the header. The column titles take a
// second path through the CFG store, which tells new columns from ones hidden on purpose. That
// store is shared by the tests, so they clear it around their work, and a header's name decides
// which line and which stored list are its own.
struct Columns : MV_Fixture {
  // Belongs to the tree, so it is valid only as long as the fixture.
  CTableHeader* header;
  explicit Columns(const QStringList& titles = {"Name", "Value", "Location", "Type"},
                   const QString& name = "Local Data")
      : MV_Fixture(3, 0, 1, true, titles, name) {
    // Null if the tree has another kind of header, which the first test asserts against.
    header = qobject_cast<CTableHeader*>(tree->header());
  }
  QStringList VisibleTitles() const {
    QStringList out;
    // Walks the visual positions and maps each to its logical index, so the titles come out from
    // left to right as shown, without the hidden ones.
    for (int v = 0; v < header->count(); ++v)
      if (!header->isSectionHidden(header->logicalIndex(v))) out << header->GetColumnName(header->logicalIndex(v));
    return out;
  }
};

TEST(ColumnSettings, LineRoundTripThroughSettingsFile) {
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
  // Qt reads the variable once per process; the path is set for this run too.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
  // Empties the store in memory, so that titles left by an earlier test cannot satisfy the checks.
  CFG_Clear();
  QString line;
  {
    Columns a;
    ASSERT_TRUE(a.header);
    // Section numbers here are logical: 3 is "Type" wherever it is shown. moveSection below takes
    // visual positions instead.
    a.header->setSectionHidden(3, true);
    a.header->moveSection(2, 0);  // Location, Name, Value
    a.header->setStretchLastSection(false);
    // The widths are set by logical index but written in visual order: Location 120 comes first,
    // then Name 140.
    a.header->resizeSection(2, 120);
    a.header->resizeSection(0, 140);
    a.header->resizeSection(1, 90);
    // Sorting through the tree also sets the header's sort indicator, the source of SortCol and
    // SortOrder.
    a.tree->sortByColumn(1, Qt::DescendingOrder);
    a.header->GetUserConfigStr(line);
  }
  // The last visible column stays stretched, so its width is the header's.
  EXPECT_TRUE(line.startsWith("TableHeader=\"Local Data\", SortCol=\"Value\", SortOrder=\"DESCENDING\", "
                              "VisibleCols=[\"Location\";\"Name\";\"Value\"], ColWidths=[120;140;"))
      << line.toStdString();
  ASSERT_TRUE(CFG_Save());
  // Cleared between saving and loading, so the titles found afterwards must come from the file.
  // The line itself is carried over in the local variable.
  CFG_Clear();
  {
    QSettings s(QStringLiteral("MARVEK"), QStringLiteral("Zelta"));
    EXPECT_TRUE(QFile::exists(s.fileName()));
    EXPECT_TRUE(s.fileName().startsWith(config.path()));
  }
  CFG_Load();
  // The stored titles are in logical order and include the hidden "Type", unlike VisibleCols.
  EXPECT_EQ(QStringList({"Name", "Value", "Location", "Type"}),
            CFG_GetValue({"AppData", "Local Data"}, "ColNames").toStringList());
  Columns b;
  b.header->setStretchLastSection(false);
  ASSERT_TRUE(b.header->ParseUserConfigStr(line));
  b.header->ApplyUserConfig();
  EXPECT_EQ(QStringList({"Location", "Name", "Value"}), b.VisibleTitles());
  // Logical index 2 is "Location", although it is now shown first.
  EXPECT_EQ(120, b.header->sectionSize(2));
  EXPECT_EQ(140, b.header->sectionSize(0));
  // The line names the column by title; "Value" is found again as logical index 1.
  EXPECT_EQ(1, b.header->sortIndicatorSection());
  EXPECT_EQ(Qt::DescendingOrder, b.header->sortIndicatorOrder());
  CFG_Clear();
  qunsetenv("XDG_CONFIG_HOME");
}

TEST(ColumnSettings, LinesRefusedOrRead) {
  CFG_Clear();
  Columns c;
  // The last five fields are compared only for accepted lines. A sortOrder of 1 is descending and
  // 0 ascending, as in Qt::SortOrder. Entries that cannot be used as widths are dropped and later
  // ones move up: [20;abc;300] gives 27 and 300, and [99999999999;16777216;50] gives 50 and then
  // 0. An unknown sort column falls back to 0.
  struct Case {
    const char* line;
    bool accepted;
    int visible;
    int sortColumn;
    int sortOrder;
    int width0, width1;
  } cases[] = {
      {"TableHeader=\"Watch 1\", SortCol=\"Name\", VisibleCols=[\"Name\"]", false, 0, 0, 0, 0, 0},
      {"TableHeader=\"Local Data\", SortCol=\"Name\", SortOrder=\"ASCENDING\"", false, 0, 0, 0, 0, 0},
      {"TableHeader=\"Local Data\", SortOrder=\"descending\", VisibleCols=[\"Name\";\"Value\"]", true, 2, 0, 1, 0, 0},
      {"TableHeader=\"Local Data\", SortOrder=\"ascending\", VisibleCols=[\"Name\";\"Value\"]", true, 2, 0, 0, 0, 0},
      {"TableHeader=\"Local Data\", VisibleCols=[\"Name\";\"Value\"], ColWidths=[20;abc;300]", true, 2, 0, 0, 27, 300},
      {"TableHeader=\"Local Data\", VisibleCols=[\"Name\";\"Value\"], ColWidths=[99999999999;16777216;50]", true, 2, 0,
       0, 50, 0},
      {"TableHeader=\"Local Data\", SortCol=\"Nope\", VisibleCols=[\"Gone\";\"Value\"] // note", true, 1, 0, 0, 0, 0},
      {"TableHeader=\"Local Data\", VisibleCols=[\"Gone\"]", false, 0, 0, 0, 0, 0},
      {"SortCol=\"Name\", TableHeader=\"Local Data\", VisibleCols=[\"Name\"]", false, 0, 0, 0, 0, 0},
      {"TableHeader=\"Local Data\", VisibleCols=[\"Name\"] $$ VisibleCols=[\"Value\"]", true, 1, 0, 0, 0, 0},
      {"", false, 0, 0, 0, 0, 0},
  };
  for (const Case& k : cases) {
    // The header keeps its pending settings between calls, so each case has to start from fresh
    // ones.
    c.header->pendingConfig = TABLE_HEADER_CONFIG{};
    c.header->pendingConfig.visibleCount = 77;  // a refusal by owner leaves it
    const bool ok = c.header->ParseUserConfigStr(k.line);
    EXPECT_EQ(k.accepted, ok) << k.line;
    if (!ok) {
      // Tells the two refusals apart. A line that does not open with TableHeader or does not name
      // "Local Data" must leave the 77 alone; one that is for this header but unusable, such as
      // VisibleCols=["Gone"], must bring the count to 0.
      const bool otherOwner = QString(k.line).indexOf("Local Data") < 0 || !QString(k.line).startsWith("TableHeader");
      EXPECT_EQ(otherOwner ? 77 : 0, c.header->pendingConfig.visibleCount) << k.line;
      continue;
    }
    EXPECT_EQ(k.visible, c.header->pendingConfig.visibleCount) << k.line;
    EXPECT_EQ(k.sortColumn, c.header->pendingConfig.sortColumn) << k.line;
    EXPECT_EQ(k.sortOrder, c.header->pendingConfig.sortOrder) << k.line;
    EXPECT_EQ(k.width0, c.header->pendingConfig.widths[0]) << k.line;
    EXPECT_EQ(k.width1, c.header->pendingConfig.widths[1]) << k.line;
  }
}

TEST(ColumnSettings, ZeroWidthAndNewColumn) {
  CFG_Clear();
  // "Location" is in this list but not in the line below, so it counts as hidden by the user.
  // "Type" is in neither, so it counts as new and is shown.
  CFG_SetValue({"AppData", "Local Data"}, "ColNames", QStringList({"Name", "Value", "Location"}));
  Columns c;  // "Type" is new to the stored list
  c.header->setStretchLastSection(false);
  ASSERT_TRUE(c.header->ParseUserConfigStr(
      "TableHeader=\"Local Data\", VisibleCols=[\"Value\";\"Name\"], ColWidths=[0;150]"));
  c.header->ApplyUserConfig();
  // A stored width of 0 must not make the column vanish; it gets 100 instead.
  EXPECT_EQ(100, c.header->sectionSize(1));  // Value, width 0
  // Only a lower bound, since stretching may widen it beyond the stored 150.
  EXPECT_GE(c.header->sectionSize(0), 150);  // Name, the last one, stretched
  QStringList shown = c.VisibleTitles();
  EXPECT_TRUE(shown.contains("Type"));
  EXPECT_FALSE(shown.contains("Location"));
  EXPECT_LT(shown.indexOf("Type"), shown.indexOf("Name"));  // moved left by the exchanges
  // New columns are reported by logical index; 3 is "Type".
  EXPECT_EQ(QList<int>({3}), c.header->GetNewColumns());
  CFG_Clear();
  EXPECT_TRUE(c.header->GetNewColumns().isEmpty());  // no list: only "Auto" would be new
}

TEST(ColumnSettings, ThirtyTwoColumnsAtMost) {
  CFG_Clear();
  QStringList titles;
  for (int i = 0; i < 40; ++i) titles << QString("C%1").arg(i);
  QString line;
  {
    Columns a(titles, "Wide");
    a.header->GetUserConfigStr(line);
  }
  // Counts the separators between the brackets: 31 semicolons make 32 titles.
  EXPECT_EQ(32, line.section("VisibleCols=", 1).section("]", 0, 0).count(';') + 1);
  // The store is not cleared between the two headers. Without the stored titles, the 8 columns
  // missing from the line would count as new and be shown.
  Columns b(titles, "Wide");
  ASSERT_TRUE(b.header->ParseUserConfigStr(line));
  b.header->ApplyUserConfig();
  EXPECT_EQ(32, b.VisibleTitles().size());  // the stored list knows the other 8
  CFG_Clear();
}

TEST(ColumnSettings, CodeProfileFunctionTitle) {
  // The title depends on the header's name as well: "Code Profile" changes "Function" in both
  // directions of the lookup, while "Functions" below leaves it alone.
  Columns c({"Function", "Count"}, "Code Profile");
  EXPECT_EQ("File / Function", c.header->GetColumnName(0));
  EXPECT_EQ(0, c.header->GetColumnIndex("File / Function"));
  Columns d({"Function", "Count"}, "Functions");
  EXPECT_EQ("Function", d.header->GetColumnName(0));
}

TEST(ColumnSettings, ForeignInputNeverBreaks) {
  CFG_Clear();
  Columns c;
  // Covers missing values, empty list entries, an unclosed list, separators inside quotes, numbers
  // just outside the int range, far more titles than the 32 a line may carry, and a leading null
  // character.
  const QStringList lines = {
      "TableHeader", "TableHeader=", ",,,,", "TableHeader=\"Local Data\",,,VisibleCols=",
      "TableHeader=\"Local Data\", VisibleCols=[;;;;]", "TableHeader=\"Local Data\", VisibleCols=[\"Name",
      "TableHeader=\"Local Data\", VisibleCols=[\"Na;me\";\"Val\"\"ue\"]",
      "TableHeader=\"Local Data\", VisibleCols=[\"Name\"], ColWidths=[-5;2147483648;-2147483649]",
      QString("TableHeader=\"Local Data\", VisibleCols=[") + QString("\"Name\";").repeated(10000) + "]",
      QString(QChar(0)) + "TableHeader=\"Local Data\"", "TableHeader=\"Local Data\", SortCol=None, SortOrder=",
  };
  for (const QString& l : lines) {
    // The result is ignored on purpose, because accepted or not, the following apply has to cope.
    // The same header takes every line, so whatever one leaves behind meets the next.
    c.header->ParseUserConfigStr(l);
    c.header->ApplyUserConfig();
  }
  // Stored values of the wrong type or shape: a number, an empty text, an empty list, ten thousand
  // equal titles, and titles containing the line's own quotes and separators.
  for (const QVariant& v : {QVariant(5), QVariant(QString()), QVariant(QStringList()),
                            QVariant(QStringList(10000, "x")), QVariant(QStringList({"\"Name\";", "a;b"}))}) {
    CFG_SetValue({"AppData", "Local Data"}, "ColNames", v);
    c.header->GetNewColumns();
    ASSERT_TRUE(c.header->ParseUserConfigStr("TableHeader=\"Local Data\", VisibleCols=[\"Name\"]"));
    c.header->ApplyUserConfig();
    // "Name" is in the line, so it must be shown whatever the store holds.
    EXPECT_FALSE(c.header->isSectionHidden(0));
  }
  // The widths Qt could not hold were skipped; every kept one is small.
  for (int i = 0; i < c.header->count(); ++i) EXPECT_LE(c.header->sectionSize(i), 16777215);
  CFG_Clear();
}

// A line that names this header but cannot be used is refused with one
// warning and changes nothing; the settings file keeps every other key.
TEST(ColumnSettings, RefusedLineWarnsOnceAndChangesNothing) {
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
  CFG_Clear();
  // Three neighbours that must survive: another header's titles, another key in this header's own
  // group, and a value with a comma and quotes in a different group.
  CFG_SetValue({"AppData", "Watched Data 1"}, "ColNames", QStringList({"Expression", "Value"}));
  CFG_SetValue({"AppData", "Local Data"}, "SplitterPos", 1234);
  CFG_SetValue({"Other"}, "Key", QString("kept, \"as is\""));
  ASSERT_TRUE(CFG_Save());
  CFG_Clear();
  CFG_Load();
  {
    Columns c;
    c.header->setStretchLastSection(false);
    c.header->setSectionHidden(2, true);
    // Differs from the 300 in the lines below, so a refused line that still took effect would show
    // in the widths.
    c.header->resizeSection(0, 123);
    c.header->resizeSection(1, 77);
    const QStringList before = c.VisibleTitles();
    for (const char* line : {"TableHeader=\"Local Data\", VisibleCols=[\"Gone\"], ColWidths=[300]",
                             "TableHeader=\"Local Data\", ColWidths=[300;300]",
                             "TableHeader=\"Local Data\", VisibleCols=[;;;]"}) {
      // A new capture for each line, so the count of 1 is per line and not a running total.
      TEST_LogCapture log;
      EXPECT_FALSE(c.header->ParseUserConfigStr(line)) << line;
      // Called after the refusal as well, as the loading loop does; it must then change nothing.
      c.header->ApplyUserConfig();
      EXPECT_EQ(1, log.Count("Column settings of \"Local Data\" not restored")) << line << log.Text();
      EXPECT_EQ(before, c.VisibleTitles()) << line;
      EXPECT_EQ(123, c.header->sectionSize(0)) << line;
      EXPECT_EQ(77, c.header->sectionSize(1)) << line;
    }
    // Another header's line is not ours: no warning.
    TEST_LogCapture log;
    // "Gone" is unknown here too, but the owner is another header, so the refusal has to stay
    // silent.
    EXPECT_FALSE(c.header->ParseUserConfigStr("TableHeader=\"Watched Data 1\", VisibleCols=[\"Gone\"]"));
    EXPECT_EQ(0, log.Count("not restored")) << log.Text();
  }
  ASSERT_TRUE(CFG_Save());
  // Dropped and loaded again, so the checks below read what the second save wrote.
  CFG_Clear();
  CFG_Load();
  EXPECT_EQ(QStringList({"Expression", "Value"}),
            CFG_GetValue({"AppData", "Watched Data 1"}, "ColNames").toStringList());
  EXPECT_EQ(1234, CFG_GetValue({"AppData", "Local Data"}, "SplitterPos").toInt());
  EXPECT_EQ(QString("kept, \"as is\""), CFG_GetValue({"Other"}, "Key").toString());
  CFG_Clear();
  qunsetenv("XDG_CONFIG_HOME");
}

// The main window's loop over a real user file: every header writes its
// line among the windows' and other lines; after loading, each header is
// offered every line and takes only its own.
TEST(ColumnSettings, HeaderLinesThroughTheUserFile) {
  CFG_Clear();
  QTemporaryDir dir;
  const QString path = dir.filePath("project.user");
  // The first line also contains "Local Data" but describes a window, so the header must not take
  // a line for its title alone.
  QStringList lines = {"OpenWindow=\"Local Data\", DockArea=LEFT, x=0, y=0, w=300, h=200",
                       "Breakpoint=0x8000, Enabled=1"};
  {
    Columns local;
    local.header->setStretchLastSection(false);
    local.header->setSectionHidden(2, true);
    local.header->moveSection(3, 0);  // Type, Name, Value
    // Still logical index 3, although "Type" has just moved to the front.
    local.header->resizeSection(3, 77);
    local.header->resizeSection(0, 133);
    local.tree->sortByColumn(0, Qt::AscendingOrder);
    Columns watch({"Expression", "Value"}, "Watched Data 1");
    watch.header->setStretchLastSection(false);
    watch.header->resizeSection(0, 210);
    watch.tree->sortByColumn(1, Qt::DescendingOrder);
    for (CTableHeader* h : {local.header, watch.header}) {
      QString line;
      h->GetUserConfigStr(line);
      lines << line;
    }
  }
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(lines.join('\n').toUtf8() + "\n");
  // Closed first, so the whole text is on disk before CUserFile reads it.
  f.close();

  const CUserFile file(path);
  const QStringList headerLines = file.GetLines("TableHeader");
  ASSERT_EQ(2, headerLines.size());
  Columns local;
  Columns watch({"Expression", "Value"}, "Watched Data 1");
  for (CTableHeader* h : {local.header, watch.header}) {
    h->setStretchLastSection(false);
    int taken = 0;
    // Parsing and applying are separate so that all lines can be offered first. The "Local Data"
    // header still meets the other header's line after its own; that refusal must leave the
    // pending settings intact, or the apply below would have nothing to restore.
    for (const QString& line : file.GetLines()) taken += h->ParseUserConfigStr(line) ? 1 : 0;
    EXPECT_EQ(1, taken);
    h->ApplyUserConfig();
  }
  EXPECT_EQ(QStringList({"Type", "Name", "Value"}), local.VisibleTitles());
  EXPECT_EQ(77, local.header->sectionSize(3));
  EXPECT_EQ(133, local.header->sectionSize(0));
  EXPECT_EQ(0, local.header->sortIndicatorSection());
  EXPECT_EQ(Qt::AscendingOrder, local.header->sortIndicatorOrder());
  EXPECT_EQ(QStringList({"Expression", "Value"}), watch.VisibleTitles());
  EXPECT_EQ(210, watch.header->sectionSize(0));
  EXPECT_EQ(1, watch.header->sortIndicatorSection());
  EXPECT_EQ(Qt::DescendingOrder, watch.header->sortIndicatorOrder());
  // Written again, each header gives the line it was configured from.
  for (CTableHeader* h : {local.header, watch.header}) {
    QString line;
    h->GetUserConfigStr(line);
    // Compares the whole line, so titles, order, sorting and every width must come back unchanged.
    EXPECT_TRUE(headerLines.contains(line)) << line.toStdString();
  }
  CFG_Clear();
}

}  // namespace
