// dsampwindow_test.cpp: the data sampling window over the demo program: the
// setup and sample tables (entry row, statistics from the data graph's
// series, time lookups and export texts), the status text, and the lines
// of the user file (written byte for byte, read back, quoting, hostile
// lines).
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QIcon>
#include <QMenu>
#include <QTabWidget>
#include <QTemporaryDir>
#include <cstring>
#include <vector>

#include "expr/demo_target.h"
#include "foundation/app/appvars.h"
#include "foundation/app/msgcatalog.h"
#include "foundation/text/numformat.h"
#include "foundation/uitypes.h"
#include "project/userfile.h"
#include "state/dsampexprs.h"
#include "ui/windows/timeline/dsampler.h"
#include "ui/windows/timeline/dsampmodels.h"
#include "ui/windows/timeline/dsampstore.h"
#include "ui/windows/timeline/dsampwindow.h"
#include "ui/windows/timeline/graphpainter.h"
#include "ui/windows/timeline/tlsources.h"
#include "ui/widgets/input.h"
#include "ui/widgets/tablewidget.h"
#include "ui/widgets/treeview.h"

namespace {

class DataSamplingWindow : public DemoTarget {
 protected:
  void SetUp() override {
    DemoTarget::SetUp();
    MSG_Init();
    APPVAR_Set(PREF_SESSION_SAVE_FLAGS, 0);
    DSAMP_UniformSampleSpacing = false;
    DSAMP_TimeOffset = 0;
    window = CDataSamplingWindow::Instance();
    window->Clear();
    DSAMP_SetDataLimit(64);
  }
  void TearDown() override {
    window->Clear();
    // The next test starts without the window: the timeline takes its
    // data expressions from one that exists.
    delete window;
    window = nullptr;
    delete graph;
    graph = nullptr;
    for (I32& n : GraphSeriesCount) n = 0;
    DemoTarget::TearDown();
  }
  // The timeline's data graph with one series per row (its first painter).
  void MakeGraph() {
    ASSERT_EQ(GraphPainterCount, 0);
    graph = new CGraphPainter();
    TL_BindSampleSources();
    for (const QString& t : window->GetExpressionTexts()) graph->AddSeries(t, 0, 0, 4, true, QString());
  }
  // One raw sample of the layout cut from the target's memory.
  std::vector<U8> Sample(U32 stamp) {
    std::vector<U8> raw(4);
    memcpy(raw.data(), &stamp, 4);
    for (const CAddrRange& r : DSAMP_RANGE_LIST)
      for (U64 a = r.start; a < r.End(); ++a) raw.push_back(dev.mem.count(a) ? dev.mem[a] : 0);
    return raw;
  }
  void Poke32(const char* name, U32 value) {
    const U64 at = Global(name).location.pieces[0].address;
    for (int i = 0; i < 4; ++i) dev.mem[at + i] = (U8)(value >> (8 * i));
  }
  // Stores samples and plays the timeline's tick over the new ones.
  void Store(const std::vector<U8>& raw) {
    const U64 before = DSAMP_GetSampleCount();
    DSAMP_StoreHSSData(raw.data(), raw.size());
    const U64 after = DSAMP_GetSampleCount();
    for (I32 i = 0; i < GraphSeriesCount[TL_SOURCE_DATA]; ++i)
      GRAPH_AddSamples(GRAPH_GetSeries(TL_SOURCE_DATA, i), (I64)before, (I64)(after - before));
  }
  QString Cell(int row, int column, int role = Qt::DisplayRole) {
    CDataSamplingSetupModel* m = window->SetupModel();
    return m->data(m->index(row, column), role).toString();
  }
  QString UserFile(const QString& text) {
    const QString path = dir.path() + QStringLiteral("/p.user");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(text.toUtf8());
    return path;
  }
  QStringList GraphedLines(const CUserFile& file) {
    return DSAMP_GetUserFileLines(file);
  }

  CDataSamplingWindow* window = nullptr;
  CGraphPainter* graph = nullptr;
  QTemporaryDir dir;
};

TEST_F(DataSamplingWindow, SetupTableHeadersEntryRowAndDuplicates) {
  window->AddItem("g_initialised");
  window->AddItem("g_ratio");
  window->AddItem("g_initialised");  // already listed: nothing
  window->AddItem("G_INITIALISED");  // another text, not a symbol: refused
  CDataSamplingSetupModel* m = window->SetupModel();
  ASSERT_EQ(window->GetExpressionTexts(), QStringList({"g_initialised", "g_ratio"}));
  EXPECT_EQ(m->rowCount(), 3);
  EXPECT_EQ(m->columnCount(), 9);
  const char* headers[] = {"Expression", "Type", "Value", "Min", "Max", "Average", "# Changes", "Min. Change",
                           "Max. Change"};
  const int flags[] = {1, 3, 0x44, 0x44, 0x44, 0x44, 0x14, 0x44, 0x44};
  for (int c = 0; c < 9; ++c) {
    EXPECT_EQ(m->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(), headers[c]);
    EXPECT_EQ(m->headerData(c, Qt::Horizontal, ROLE_COLUMN_FLAGS).toInt(), flags[c]) << c;
    EXPECT_EQ(Cell(2, c), QString()) << "entry row column " << c;
  }
  EXPECT_FALSE(m->data(m->index(2, 0), Qt::DecorationRole).value<QIcon>().isNull());
  EXPECT_TRUE(m->data(m->index(2, 0), ROLE_EXTRA_ROW).toBool());
  EXPECT_FALSE(m->data(m->index(1, 0), ROLE_EXTRA_ROW).toBool());
  EXPECT_TRUE(m->flags(m->index(2, 4)) & Qt::ItemIsEditable);
  EXPECT_TRUE(m->flags(m->index(0, 0)) & Qt::ItemIsEditable);
  EXPECT_FALSE(m->flags(m->index(0, 3)) & Qt::ItemIsEditable);
  EXPECT_EQ(Cell(0, 1), "long");
  EXPECT_EQ(Cell(1, 1), "float");
  // Integers get decimal by default, floating point keeps its own.
  EXPECT_EQ(window->SetupModel()->GetDisplayFormat(0), 10);
  EXPECT_EQ(window->SetupModel()->GetDisplayFormat(1), 0);
}

// The periodic fit of the setup columns leaves each one room for its
// title while its cells are still empty (no target connected): "Value" or
// "Average" are not cut to a few letters, nor the user file's widths
// replaced by slivers.
TEST_F(DataSamplingWindow, FittedColumnsKeepRoomForTheirTitles) {
  window->AddItem("g_initialised");
  window->lastColumnFit = 0;
  window->OnUpdateTimerTimeout();
  CDataSamplingSetupModel* m = window->SetupModel();
  QHeaderView* header = window->setupView->header();
  for (int c = 1; c < 9; ++c) {
    const QString title = m->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    const QFontMetrics metrics(m->headerData(c, Qt::Horizontal, Qt::FontRole).value<QFont>());
    EXPECT_GE(header->sectionSize(c), metrics.horizontalAdvance(title)) << title.toStdString();
  }
}

TEST_F(DataSamplingWindow, StatisticsFollowTheDataGraphsSeries) {
  window->AddItem("g_initialised");
  window->AddItem("g_ratio");
  MakeGraph();
  EXPECT_EQ(Cell(0, 7), "N/A");
  EXPECT_EQ(Cell(0, 8), "N/A");
  std::vector<U8> raw;
  const U32 values[] = {5, 9, 9, 2};
  for (int i = 0; i < 4; ++i) {
    Poke32("g_initialised", values[i]);
    const std::vector<U8> s = Sample(1000 + 100 * i);
    raw.insert(raw.end(), s.begin(), s.end());
  }
  Store(std::vector<U8>(raw.begin(), raw.begin() + raw.size() / 4));
  EXPECT_EQ(Cell(0, 7), "N/A") << "one sample has no change";
  Store(std::vector<U8>(raw.begin() + raw.size() / 4, raw.end()));
  const struct { int column; const char* text; double sort; } cells[] = {
      {2, "2", 2}, {3, "2", 2}, {4, "9", 9}, {6, "2", 2}, {7, "-7", -7}, {8, "4", 4},
  };
  for (const auto& c : cells) {
    EXPECT_EQ(Cell(0, c.column), c.text) << "column " << c.column;
    EXPECT_DOUBLE_EQ(window->SetupModel()->data(window->SetupModel()->index(0, c.column), ROLE_SORT_VALUE).toDouble(),
                     c.sort)
        << "column " << c.column;
  }
  EXPECT_EQ(Cell(0, 5), "6.25") << "the average of a decimal integer reads as a float";
  EXPECT_EQ(Cell(1, 2), "0.75");

  CDataSamplingModel* s = window->SampleModel();
  ASSERT_EQ(s->rowCount(), 4);
  ASSERT_EQ(s->columnCount(), 4);
  EXPECT_EQ(s->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), " g_initialised");
  EXPECT_EQ(s->headerData(3, Qt::Horizontal, ROLE_COLUMN_FLAGS).toInt(), 0x44);
  EXPECT_EQ(s->data(s->index(3, 0), Qt::DisplayRole).toString(), "3");
  EXPECT_EQ(s->data(s->index(1, 2), Qt::DisplayRole).toString(), "9");
  EXPECT_EQ(s->data(s->index(3, 0), ROLE_SORT_VALUE).toDouble(), 0.0);
  EXPECT_EQ(s->data(s->index(2, 1), 51).toString(), "0.000200");
  EXPECT_EQ(s->data(s->index(2, 3), 51).toString(), "0.75");
  // The row at a time: 250 us lies in sample 2; a time past the int range
  // reaches the look-up whole (the last sample).
  EXPECT_EQ(s->data(s->index(250, 50), 50).toULongLong(), 2u);
  EXPECT_EQ(s->data(s->TimeLookupIndex(3000000000ull), 50).toULongLong(), 3u);
  DSAMP_TimeOffset = -1000000;  // the data pane starts 1 us before the origin
  EXPECT_EQ(s->data(s->index(0, 1), 51).toString(), "-0.000001");
  DSAMP_TimeOffset = 0;
  // The status text reads the first series' largest gap.
  EXPECT_EQ(window->GetStatusText(), "Data Sampling: 4 samples (0ms). Max delta: 100 us @ 100 us");
}

TEST_F(DataSamplingWindow, EmptyWindowStatusAndTables) {
  EXPECT_EQ(window->GetStatusText(), "Data Sampling: 0 samples (0ms). Max delta: 0 us @ 0 us");
  EXPECT_EQ(window->SampleModel()->rowCount(), 0);
  EXPECT_EQ(window->SampleModel()->columnCount(), 2);
  EXPECT_EQ(window->SetupModel()->rowCount(), 1);
  window->RemoveItem("");  // the entry row's text matches nothing
  EXPECT_EQ(window->SetupModel()->rowCount(), 1);
}

TEST_F(DataSamplingWindow, UserFileLinesByteForByte) {
  window->AddItem("g_initialised");
  window->AddItem("g_ratio");
  window->AddItem("g_byte");
  CDataSamplingSetupModel* m = window->SetupModel();
  m->setData(m->index(0, 0), 16, ROLE_DISPLAY_FORMAT);
  m->setData(m->index(2, 0), QStringLiteral("RAM"), ROLE_MEMORY_ZONE);
  MakeGraph();
  GRAPH_GetSeries(TL_SOURCE_DATA, 0).SeriesColor = QColor("#ff0000");
  GRAPH_GetSeries(TL_SOURCE_DATA, 0).Scale = 2.5;
  GRAPH_GetSeries(TL_SOURCE_DATA, 0).Shown = 0;
  GRAPH_GetSeries(TL_SOURCE_DATA, 1).SeriesColor = QColor(Qt::transparent);
  const CUserFile empty(UserFile(QString()));
  const QStringList lines = GraphedLines(empty);
  const QStringList expected = {
      "GraphedExpression=\"g_initialised\", DisplayFormat=DISPLAY_FORMAT_HEX, Color=#ff0000, YScale=2.5, Show=0",
      "GraphedExpression=\"g_ratio\", Color=" + GRAPH_GetDefaultColor(1).name(),
      "GraphedExpression=\"g_byte\", DisplayFormat=DISPLAY_FORMAT_DEC, MemoryZone=\"RAM\", Color=" +
          GRAPH_GetSeries(TL_SOURCE_DATA, 2).SeriesColor.name(),
  };
  EXPECT_EQ(lines, expected);

  // Saving turned off keeps exactly the lines the file had.
  const QString old = "GraphedExpression=\"old\", Color=#123456\nOther=1\nGraphedExpression=\"older\", Color=#000000";
  APPVAR_Set(PREF_SESSION_SAVE_FLAGS, 0x10);
  EXPECT_EQ(GraphedLines(CUserFile(UserFile(old))),
            QStringList({"GraphedExpression=\"old\", Color=#123456", "GraphedExpression=\"older\", Color=#000000"}));
  APPVAR_Set(PREF_SESSION_SAVE_FLAGS, 0);

  // Read back into an empty window: the same rows, formats and zones.
  const QString path = UserFile(lines.join('\n'));
  window->Clear();
  DSAMP_RestoreUserFile(CUserFile(path));
  EXPECT_EQ(window->GetExpressionTexts(), QStringList({"g_initialised", "g_ratio", "g_byte"}));
  EXPECT_EQ(m->GetDisplayFormat(0), 16);
  EXPECT_EQ(m->data(m->index(2, 0), ROLE_MEMORY_ZONE).toString(), "RAM");
  const CDataSamplingExpressions* rows = CDataSamplingExpressions::Instance();
  EXPECT_EQ(rows->Settings(0).colour, "#ff0000");
  EXPECT_EQ(rows->Settings(0).scale, 2.5);
  EXPECT_EQ(rows->Settings(1).scale, 1.0);
  EXPECT_FALSE(rows->Settings(0).shown);
  EXPECT_TRUE(rows->Settings(1).shown && rows->Settings(2).shown);
}

TEST_F(DataSamplingWindow, TextsWithCommasEqualsAndQuotesComeBackWhole) {
  const char* texts[] = {"a[i==1]", "(x, y)", "say \"hi\", then", "k=v, w=\"z\"", "", "\"\""};
  for (const char* t : texts) {
    const QString line = "GraphedExpression=" + DSAMP_QuoteSettingText(t) + ", MemoryZone=" +
                         DSAMP_QuoteSettingText(QString(t) + "z") + ", Color=#00ff00";
    const GRAPHED_EXPRESSION_SETTING s = DSAMP_ParseSettingLine(line);
    EXPECT_EQ(s.expression, QString(t)) << line.toStdString();
    EXPECT_EQ(s.zone, QString(t) + "z") << line.toStdString();
    EXPECT_EQ(s.color.name(), "#00ff00") << line.toStdString();
  }
  // Lines as older versions wrote them read as before; hostile ones give
  // defaults, never a crash.
  struct Case { const char* line; const char* expr; int format; double scale; bool show; const char* colour; };
  const Case cases[] = {
      {"GraphedExpression=\"counter\", DisplayFormat=DISPLAY_FORMAT_HEX, Color=#ff0000, YScale=2.5, Show=0",
       "counter", 16, 2.5, false, "#ff0000"},
      {"GraphedExpression=\"counter\"", "counter", 0, 1.0, true, "#000000"},
      {"GraphedExpression=g_x,DisplayFormat=10,,YScale=1e308", "g_x", 10, 1e308, true, "#000000"},
      {"GraphedExpression=\"open, Color=#ff0000", "\"open, Color=#ff0000", 0, 1.0, true, "#000000"},
      {"GraphedExpression=\"v\", DisplayFormat=DISPLAY_FORMAT_NONE, YScale=abc, Show=x, Color=notacolour", "v",
       -1, 0.0, false, "#000000"},
  };
  for (const Case& c : cases) {
    const GRAPHED_EXPRESSION_SETTING s = DSAMP_ParseSettingLine(c.line);
    EXPECT_EQ(s.expression, c.expr) << c.line;
    EXPECT_EQ(s.displayFormat, c.format) << c.line;
    EXPECT_EQ(s.yScale, c.scale) << c.line;
    EXPECT_EQ(s.show, c.show) << c.line;
    if (QString(c.line).contains("notacolour"))
      EXPECT_FALSE(s.color.isValid());
    else
      EXPECT_EQ(s.color.name(), c.colour) << c.line;
  }
}

TEST_F(DataSamplingWindow, SampledTextsWithCommasAndEqualsRoundTrip) {
  // A comparison as the expression and a zone text with a comma, an equals
  // sign and quotes: the written lines bring them back whole.
  QString message;
  ASSERT_TRUE(DSAMP_CheckExpression("g_initialised==42", &message)) << message.toStdString();
  window->AddItem("g_initialised==42");
  CDataSamplingSetupModel* m = window->SetupModel();
  const QString zone = QStringLiteral("(x, y) \"a=b\"");
  m->setData(m->index(0, 0), zone, ROLE_MEMORY_ZONE);
  const QStringList lines = GraphedLines(CUserFile(UserFile(QString())));
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(lines[0].startsWith("GraphedExpression=\"g_initialised==42\", DisplayFormat=DISPLAY_FORMAT_DEC, "
                                  "MemoryZone=\"(x, y) \"\"a=b\"\"\", Color=#"))
      << lines[0].toStdString();
  const QString path = UserFile(lines.join('\n'));
  window->Clear();
  DSAMP_RestoreUserFile(CUserFile(path));
  EXPECT_EQ(window->GetExpressionTexts(), QStringList({"g_initialised==42"}));
  EXPECT_EQ(m->data(m->index(0, 0), ROLE_MEMORY_ZONE).toString(), zone);
}

TEST_F(DataSamplingWindow, WindowLineAndManyLinesFromTheUserFile) {
  // VisibleTab opens a page; the spacing switch takes every boolean text.
  window->SetUserSetting("VisibleTab", "1");
  EXPECT_EQ(window->tabWidget->currentIndex(), 1);
  EXPECT_EQ(window->GetUserSettingValueStr(15), "1");
  for (const char* on : {"true", "1", "on", "yes"}) {
    window->SetUserSetting("UniformSampleSpacing", "0");
    window->SetUserSetting("UniformSampleSpacing", on);
    EXPECT_TRUE(window->SetupModel()->UniformSampleSpacing) << on;
  }
  window->SetUserSetting("UniformSampleSpacing", "0");
  EXPECT_FALSE(DSAMP_UniformSampleSpacing);
  window->SetUserSetting("VisibleTab", "7");
  EXPECT_EQ(window->tabWidget->currentIndex(), 1) << "no such tab";
  window->SetUserSetting("VisibleTab", "0");

  // 10,000 lines naming nothing that can be sampled, one good line among
  // them with a garbage colour and a huge scale.
  QStringList lines;
  for (int i = 0; i < 10000; ++i) lines << QStringLiteral("GraphedExpression=\"no_such_%1\"").arg(i);
  lines << "GraphedExpression=\"g_byte\", Color=#zz, YScale=1e308" << "GraphedExpression=\"unbalanced";
  DSAMP_RestoreUserFile(CUserFile(UserFile(lines.join('\n'))));
  EXPECT_EQ(window->GetExpressionTexts(), QStringList({"g_byte"}));
  EXPECT_EQ(CDataSamplingExpressions::Instance()->Settings(0).scale, 1e308);
}

// Elements and members of globals sit at fixed addresses and are sampled;
// a place that an index or a pointer read from the target moves is not.
TEST_F(DataSamplingWindow, ElementsAndMembersAtFixedPlacesAreSampled) {
  const struct { const char* text; bool ok; } cases[] = {
      {"g_zeroed[3]", true},        {"g_matrix[1][1]", true},     {"g_shapes[1].origin.x", true},
      {"g_sample.raw.f32", true},   {"g_table[5]", true},         {"*g_pointer", false},
      {"g_pointer[1]", false},      {"g_table[g_byte]", false},   {"g_table[g_byte==165]", false},
  };
  for (const auto& c : cases) {
    QString message;
    EXPECT_EQ(DSAMP_CheckExpression(c.text, &message), c.ok) << c.text << ": " << message.toStdString();
  }
  window->AddItem("g_zeroed[3]");
  window->AddItem("g_shapes[1].origin.x");
  ASSERT_EQ(window->GetExpressionTexts().size(), 2);
  Poke32("g_zeroed", 0);
  const U64 at = Global("g_zeroed").location.pieces[0].address + 12;
  for (int i = 0; i < 4; ++i) dev.mem[at + i] = (U8)(0x01020304u >> (8 * i));
  const std::vector<U8> raw = Sample(7);
  DSAMP_StoreHSSData(raw.data(), raw.size());
  EXPECT_EQ(DSAMP_GetValue(0, 0), (double)0x01020304u);
}

QStringList _dsampMenuTexts;

// The Setup page's menu for a row and for no row, the Samples page's menu.
TEST_F(DataSamplingWindow, ContextMenusOfThePages) {
  window->AddItem("g_initialised");
  window->resize(600, 300);
  window->show();
  CPopupMenu::ExecHook = [](QMenu* menu, const QPoint&) -> QAction* {
    _dsampMenuTexts.clear();
    for (QAction* a : menu->actions())
      _dsampMenuTexts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return nullptr;
  };
  window->setupView->setCurrentIndex(window->setupView->model()->index(0, 0));
  window->OnContextMenuSetupRequested(QPoint(5, 5));
  EXPECT_EQ(_dsampMenuTexts.value(0), "&Remove");
  EXPECT_TRUE(_dsampMenuTexts.contains("Sampling Fre&quency"));
  EXPECT_TRUE(_dsampMenuTexts.contains("Add &Expression..."));
  EXPECT_TRUE(_dsampMenuTexts.contains("&Remove All"));
  window->setupView->setCurrentIndex(QModelIndex());
  window->OnContextMenuSetupRequested(QPoint(5, 5));
  EXPECT_FALSE(_dsampMenuTexts.contains("&Remove"));
  window->tabWidget->setCurrentIndex(1);
  window->OnContextMenuRequested(QPoint(5, 5));
  EXPECT_EQ(_dsampMenuTexts.value(0), "Sampling Fre&quency");
  EXPECT_TRUE(_dsampMenuTexts.contains(window->SampleTable()->actionGotoTime->text()));
  EXPECT_TRUE(_dsampMenuTexts.contains(window->SampleTable()->actionExport->text()));
  CPopupMenu::ExecHook = nullptr;
  window->tabWidget->setCurrentIndex(0);
  window->hide();
}

// A small store overrun many times: the table holds the newest samples at
// capacity, row 0 the oldest of them, times count from the recording's
// first sample (dropped long ago), the status counts them and spans the
// whole recording.
TEST_F(DataSamplingWindow, AnOverrunStoreKeepsTheNewestAtCapacity) {
  window->AddItem("g_initialised");
  DSAMP_SetDataLimit(16);
  const U64 capacity = DSAMP_GetCapacity();
  ASSERT_EQ(capacity, 1000u);
  for (U32 batch = 0; batch < 25; ++batch) {
    std::vector<U8> raw;
    for (U32 i = 0; i < 400; ++i) {
      Poke32("g_initialised", batch * 400 + i);
      const std::vector<U8> s = Sample(10 * (batch * 400 + i));
      raw.insert(raw.end(), s.begin(), s.end());
    }
    DSAMP_StoreHSSData(raw.data(), raw.size());
  }
  CDataSamplingModel* m = window->SampleModel();
  ASSERT_EQ((U64)m->rowCount(), capacity);
  EXPECT_EQ(m->data(m->index(0, 2), 51).toString(), "9000");
  EXPECT_EQ(m->data(m->index(999, 2), 51).toString(), "9999");
  EXPECT_EQ(m->data(m->index(0, 1), 51).toString(), "0.090000");
  EXPECT_EQ(m->data(m->index(999, 1), 51).toString(), "0.099990");
  EXPECT_EQ(m->data(m->TimeLookupIndex(95000), 50).toULongLong(), 500u);
  EXPECT_EQ(m->data(m->TimeLookupIndex(5000), 50).toULongLong(), 0u) << "a dropped sample's time: the oldest held";
  EXPECT_TRUE(window->GetStatusText().startsWith("Data Sampling: " + STR_FormatUInt64(1000, true) + " samples (99ms)"))
      << window->GetStatusText().toStdString();
}

}  // namespace
