// The SmartView window: binding a plug-in page through the drop-down, rows
// and columns read from the script, the overlay texts, CSV export read back
// by python3's csv module, the user-file line, page names that reach the
// script as text, the context menu and column widths.
#include <QAbstractItemModelTester>
#include <QFile>
#include <QHeaderView>
#include <QMenu>
#include <QProcess>
#include <QSortFilterProxyModel>
#include <QTemporaryDir>
#include <QToolBar>
#include <QWidget>
#include <gtest/gtest.h>

#include "../common/log_capture.h"
#include "foundation/app/appvars.h"
#include "plugins/jsmanager.h"
#include "plugins/jsplugin.h"
#include "plugins/smartviewwindow.h"
#include "project/userfile.h"
#include "ui/widgets/smallwidgets.h"
#include "ui/widgets/treeview.h"

namespace {

// Pages: "Shapes" (three columns), "Short" (rows one text short), "Grow"
// (as many columns as `cols`), and a page whose name the script is given.
const char* const kSvScript = R"JS(
var changed = 0, cols = 2, lastPage = null, next = 0, odd = 'a"b\\c);x=1;(';
var shapes = [['0', 'rect', '10'], ['1', 'triangle', '6'], ['2', 'empty', '0']];
function init() {}
function getName() { return 'SV'; }
function getPages() { return ['Shapes', 'Short', 'Grow', odd]; }
function getColHeaders(p) {
  lastPage = p;
  if (p == 'Shapes' || p == 'Short') return ['Index', 'Name', 'Area'];
  if (p == 'Grow') { var h = []; for (var i = 0; i < cols; i++) h.push('C' + i); return h; }
  if (p == odd) return ['Text'];
  return [];
}
function rowOf(p, i) {
  if (p == 'Shapes') return i < shapes.length ? shapes[i] : [];
  if (p == 'Short') return i < 2 ? ['x', 'y'] : [];
  if (p == 'Grow') { if (i > 0) return []; var r = []; for (var k = 0; k < cols; k++) r.push('v' + k); return r; }
  if (p == odd) return i < 1 ? [p] : [];
  return [];
}
function getFirstRow(p) { lastPage = p; next = 0; return rowOf(p, next++); }
function getNextRow(p) { return rowOf(p, next++); }
function onTargetChanged() { changed++; }
)JS";

struct SmartViewTest : ::testing::Test {
  QWidget parent;
  QWidget parent2;
  CSmartViewWindow* w = nullptr;
  QTemporaryDir dir;
  QString path;

  void SetUp() override {
    APPVAR_Set(PREF_PLUGIN_FUNC_EXEC_TIME_LIMIT, 2000);
    parent.setObjectName(CSmartViewWindow::MakeWindowName(1));
    parent.resize(640, 400);
    w = new CSmartViewWindow(&parent);
    w->resize(640, 400);
    parent.show();
    path = Write(QStringLiteral("sv.js"), kSvScript);
  }
  void TearDown() override {
    CJavaScriptManager::Instance()->UnloadAll();
    APPVAR_Set(PREF_SESSION_SAVE_FLAGS, 0);
  }
  QString Write(const QString& name, const QByteArray& text) {
    const QString p = dir.filePath(name);
    QFile f(p);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
    return p;
  }
  CJavaScriptSmartView* Load() {
    if (CJavaScriptManager::Instance()->Load(PLUGINCMD_SCRIPT_SMARTVIEW, path) != 0) return nullptr;
    w->UpdatePageComboBox();
    return static_cast<CJavaScriptSmartView*>(CJavaScriptManager::Instance()->GetPlugin(path));
  }
  // Picks a drop-down entry as the user would.
  void Choose(CSmartViewWindow* win, const QString& entry) {
    const int i = win->GetPageBox()->findText(entry);
    ASSERT_GE(i, 0) << entry.toStdString();
    win->GetPageBox()->setCurrentIndex(i);
  }
  QString Eval(const QString& expression) {
    CJavaScript* p = CJavaScriptManager::Instance()->GetPlugin(path);
    ESCompletion c;
    if (!p || p->Evaluate(expression + QLatin1Char('\n'), &c) < 0) return QStringLiteral("<failed>");
    return p->GetContext()->ToString(c.value, 10);
  }
  static QList<QStringList> Rows(const CSmartViewWindow* win) {
    QList<QStringList> rows;
    for (int r = 0; r < win->GetRowCount(); r++) {
      QStringList row;
      for (int c = 0; c < win->GetColumnCount(); c++) row << win->GetValue(r, c);
      rows << row;
    }
    return rows;
  }
};

TEST_F(SmartViewTest, ChoosingAPageReadsItsColumnsAndRows) {
  ASSERT_NE(Load(), nullptr);
  EXPECT_EQ(CComboBox::GetItemTexts(w->GetPageBox()),
            (QStringList{"SV/Shapes", "SV/Short", "SV/Grow", QStringLiteral("SV/a\"b\\c);x=1;(")}));
  EXPECT_EQ(w->GetPageBox()->currentIndex(), -1);

  Choose(w, QStringLiteral("SV/Shapes"));
  EXPECT_EQ(w->GetPluginPath(), path);
  EXPECT_EQ(w->GetPageKey(), QStringLiteral("SV/Shapes"));
  EXPECT_EQ(w->GetWindowTitle(), QStringLiteral("SmartView 1 (SV/Shapes)"));
  EXPECT_EQ(w->GetViewNames(), QStringList{QStringLiteral("SV/Shapes")});
  EXPECT_FALSE(w->IsEmpty());
  EXPECT_TRUE(w->IsContentValid());
  EXPECT_EQ(w->GetCurrentModel()->Headers(), (QStringList{"Index", "Name", "Area"}));
  EXPECT_EQ(Rows(w), (QList<QStringList>{{"0", "rect", "10"}, {"1", "triangle", "6"}, {"2", "empty", "0"}}));
  // Rows in the plug-in's order until a header is clicked.
  EXPECT_EQ(w->GetCurrentView()->header()->sortIndicatorSection(), -1);

  // A halt tells the plug-in first, then reads the page again.
  Eval(QStringLiteral("shapes[1][2] = '7'; shapes.pop()"));
  w->OnDeviceHaltDone(0, HALT_REASON_HALT);
  EXPECT_EQ(Eval(QStringLiteral("changed")), QStringLiteral("1"));
  EXPECT_EQ(Rows(w), (QList<QStringList>{{"0", "rect", "10"}, {"1", "triangle", "7"}}));

  // Rows one text short stay as added: every cell a blank.
  Choose(w, QStringLiteral("SV/Short"));
  EXPECT_EQ(Rows(w), (QList<QStringList>{{" ", " ", " "}, {" ", " ", " "}}));

  // A new number of headers rebuilds the columns at the next refresh; the
  // model keeps Qt's contract throughout (a breach aborts).
  Choose(w, QStringLiteral("SV/Grow"));
  QAbstractItemModelTester tester(w->GetCurrentModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  EXPECT_EQ(Rows(w), (QList<QStringList>{{"v0", "v1"}}));
  Eval(QStringLiteral("cols = 3"));
  w->OnActionRefreshTriggered();
  EXPECT_EQ(w->GetCurrentModel()->Headers(), (QStringList{"C0", "C1", "C2"}));
  EXPECT_EQ(Rows(w), (QList<QStringList>{{"v0", "v1", "v2"}}));

  // An entry without a plug-in name before the page unbinds the window.
  w->OnPlugInPageDropDownChanged(QStringLiteral("/Shapes"));
  EXPECT_TRUE(w->GetPluginPath().isEmpty());
  EXPECT_TRUE(w->GetPage().isEmpty());
  EXPECT_EQ(w->GetViewCount(), 0);
  EXPECT_EQ(w->GetWindowTitle(), QStringLiteral("SmartView 1"));
}

TEST_F(SmartViewTest, EmptyWindowTextSaysWhatIsMissing) {
  EXPECT_EQ(w->GetEmptyWindowText(DEBUG_STATE_HALTED), QStringLiteral("No plug-in loaded"));
  ASSERT_NE(Load(), nullptr);
  EXPECT_TRUE(w->IsEmpty());
  EXPECT_EQ(w->GetEmptyWindowText(DEBUG_STATE_HALTED), QStringLiteral("No plug-in selected"));
  w->OnPluginChanged(path);
  w->OnPageChanged(QStringLiteral("Gone"));
  EXPECT_TRUE(w->IsEmpty());
  EXPECT_EQ(w->GetViewCount(), 0);
  EXPECT_EQ(w->GetEmptyWindowText(DEBUG_STATE_HALTED), QStringLiteral("Page \"Gone\" not known to plugin \"SV\"."));
  // The plug-in goes without the window being told: no call reaches it.
  CJavaScriptManager::Instance()->Unload(CJavaScriptManager::Instance()->GetPlugin(path));
  EXPECT_EQ(w->GetEmptyWindowText(DEBUG_STATE_HALTED), QStringLiteral("Plugin \"SV\" not loaded."));
  EXPECT_TRUE(w->GetColHeaders().isEmpty());
  w->OnActionRefreshTriggered();
  w->DetachPlugin(path);
  EXPECT_EQ(w->GetEmptyWindowText(DEBUG_STATE_HALTED), QStringLiteral("No plug-in loaded"));
}

TEST_F(SmartViewTest, ExportQuotesEveryFieldSoCsvReadersGetTheTexts) {
  path = Write(QStringLiteral("csv.js"),
               "function init() {}\nfunction getName() { return 'Csv'; }\n"
               "function getPages() { return ['P']; }\n"
               "function getColHeaders(p) { return ['say \"hi\"', 'a,b', 'plain']; }\n"
               "var rows = [['\"q\"', 'x,y', '12'], ['', 'line', '-3.5'], ['\"', 'tab\\there', 'z']], n = 0;\n"
               "function getFirstRow(p) { n = 0; return getNextRow(p); }\n"
               "function getNextRow(p) { return n < rows.length ? rows[n++] : []; }\n"
               "function onTargetChanged() {}\n");
  ASSERT_NE(Load(), nullptr);
  Choose(w, QStringLiteral("Csv/P"));
  // The table is sorted; the export keeps the plug-in's order.
  w->GetCurrentView()->sortByColumn(1, Qt::DescendingOrder);
  const QString out = dir.filePath(QStringLiteral("page.csv"));
  QString error;
  ASSERT_TRUE(w->Export(out, error)) << error.toStdString();
  QFile f(out);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_TRUE(f.readLine().startsWith("\"say \"\"hi\"\"\",\"a,b\",\"plain\""));

  QProcess py;
  py.start(QStringLiteral("python3"),
           {QStringLiteral("-c"),
            QStringLiteral("import csv,json,sys\n"
                           "print(json.dumps(list(csv.reader(open(sys.argv[1], newline='')))))"),
            out});
  ASSERT_TRUE(py.waitForFinished(-1));
  ASSERT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
  // A quoted row text arrives unchanged: the well-formed field "q" stays
  // as written, as the CSV field rule has it.
  EXPECT_EQ(QString::fromUtf8(py.readAllStandardOutput()).trimmed(),
            QStringLiteral("[[\"say \\\"hi\\\"\", \"a,b\", \"plain\"], [\"q\", \"x,y\", \"12\"], "
                           "[\"\", \"line\", \"-3.5\"], [\"\\\"\", \"tab\\there\", \"z\"]]"));

  // A path below a regular file cannot be written: it fails with a text.
  EXPECT_FALSE(w->Export(dir.filePath(QStringLiteral("csv.js/x.csv")), error));
  EXPECT_FALSE(error.isEmpty());
}

TEST_F(SmartViewTest, UserFileLineRoundTrips) {
  ASSERT_NE(Load(), nullptr);
  Choose(w, QStringLiteral("SV/Short"));
  w->toolBar->hide();
  const QStringList lines = w->GetUserConfigLines();
  ASSERT_EQ(lines.size(), 1);
  EXPECT_EQ(lines[0], QStringLiteral("SmartViewPlugin=\"SV\", Page=\"Short\", Toolbar=\"Hidden\", Window=\"SmartView 1\""));

  // A second window reads the line of the first only when it names it.
  parent2.setObjectName(CSmartViewWindow::MakeWindowName(2));
  CSmartViewWindow* w2 = new CSmartViewWindow(&parent2);
  const QString file = Write(QStringLiteral("user.jlinkuser"), (lines[0] + "\n").toUtf8());
  QString p, page;
  bool toolbar = true;
  EXPECT_EQ(w2->ParseUserFileInfo(CUserFile(file), &p, &page, &toolbar), 0);
  Write(QStringLiteral("user2"), (QString(lines[0]).replace("SmartView 1", "SmartView 2") + "\n").toUtf8());
  w2->ConfigureUser(CUserFile(dir.filePath(QStringLiteral("user2"))));
  EXPECT_EQ(w2->GetPluginPath(), path);
  EXPECT_EQ(w2->GetPage(), QStringLiteral("Short"));
  EXPECT_TRUE(w2->toolBar->isHidden());
  EXPECT_EQ(w2->GetUserConfigLines(), QStringList{QString(lines[0]).replace("SmartView 1", "SmartView 2")});

  struct Case {
    const char* line;
    int applied;
    const char* page;
    bool toolbar;
    const char* warning;  // part of the logged text; empty: none
  } cases[] = {
      {"SmartViewPlugin=\"SV\", Page=\"Grow\", Toolbar=\"Visible\", Window=\"SmartView 1\"", 1, "Grow", true, ""},
      {"SmartViewPlugin=\"SV\", Page=\"Grow\", Toolbar=\"visible\"", 1, "Grow", false, ""},
      {"SmartViewPlugin=\"SV\", Page=\"Grow\", Window=\"SmartView 2\"", 0, "", true, ""},
      {"SmartViewPlugin=\"SV\", Colour=\"red\", Page=\"Short\"", 1, "Short", true,
       "Invalid token Colour=\"red\" in user file"},
      {"SmartViewPlugin=\"Other\", Page=\"Short\"", 1, "Short", true, ""},
  };
  for (const Case& c : cases) {
    TEST_LogCapture log;
    const QString f = Write(QStringLiteral("case"), QByteArray(c.line) + "\n");
    QString cp, cpage;
    bool ct = true;
    EXPECT_EQ(w->ParseUserFileInfo(CUserFile(f), &cp, &cpage, &ct), c.applied) << c.line;
    EXPECT_EQ(cpage, QString::fromUtf8(c.page)) << c.line;
    EXPECT_EQ(ct, c.toolbar) << c.line;
    // A plug-in that is not loaded gives an empty path.
    if (c.applied) {
      EXPECT_EQ(cp, QByteArray(c.line).contains("\"SV\"") ? path : QString()) << c.line;
    }
    if (*c.warning) {
      EXPECT_NE(log.Text().find(c.warning), std::string::npos) << log.Text();
    } else {
      EXPECT_EQ(log.Text().find("Invalid token"), std::string::npos) << log.Text();
    }
  }

  // With expressions not saved, the lines already there are written once,
  // however many windows there are.
  APPVAR_Set(PREF_SESSION_SAVE_FLAGS, 0x10);
  const QString kept = Write(QStringLiteral("kept"), "SmartViewPlugin=\"A\", Page=\"1\"\n"
                                                     "SmartViewPlugin=\"B\", Page=\"2\", Window=\"SmartView 2\"\n");
  const QString all = w->GetUserConfigStr(CUserFile(kept)) + "\n" + w2->GetUserConfigStr(CUserFile(kept));
  EXPECT_EQ(all.count(QStringLiteral("SmartViewPlugin=")), 2) << all.toStdString();
  EXPECT_TRUE(all.contains(QStringLiteral("SmartViewPlugin=\"B\", Page=\"2\""))) << all.toStdString();
  delete w2;
}

TEST_F(SmartViewTest, PageNamesReachTheScriptAsText) {
  ASSERT_NE(Load(), nullptr);
  const QString odd = QStringLiteral("a\"b\\c);x=1;(");
  Choose(w, QStringLiteral("SV/") + odd);
  EXPECT_EQ(w->GetPage(), odd);
  EXPECT_EQ(Eval(QStringLiteral("lastPage == odd")), QStringLiteral("true"));
  EXPECT_EQ(Eval(QStringLiteral("typeof x")), QStringLiteral("undefined"));
  EXPECT_EQ(Rows(w), QList<QStringList>{{odd}});
}

TEST_F(SmartViewTest, ContextMenuFollowsBindingAndSorting) {
  auto texts = [this] {
    QMenu menu;
    w->AddContextMenuActions(&menu);
    QStringList out;
    for (QAction* a : menu.actions()) out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
  };
  // Unbound: no Refresh, no plug-in actions, and no view is added.
  EXPECT_EQ(texts(), QStringList{w->actionWinShowToolbar->text()});
  EXPECT_EQ(w->GetViewCount(), 0);
  ASSERT_NE(Load(), nullptr);
  Choose(w, QStringLiteral("SV/Shapes"));
  EXPECT_EQ(texts(), (QStringList{"&Refresh", "Reload &Plugin", "&Edit Plugin", "-", w->actionWinShowToolbar->text(),
                                  "-", w->actionWinExport->text()}));
  CTreeView* view = w->GetCurrentView();
  view->sortByColumn(1, Qt::DescendingOrder);
  EXPECT_EQ(view->model()->index(0, 1).data().toString(), QStringLiteral("triangle"));
  EXPECT_TRUE(texts().contains(QStringLiteral("Remove &sorting")));
  w->OnActionRemoveSortTriggered();
  EXPECT_EQ(view->header()->sortIndicatorSection(), -1);
  EXPECT_EQ(view->model()->index(0, 1).data().toString(), QStringLiteral("rect"));
  EXPECT_FALSE(texts().contains(QStringLiteral("Remove &sorting")));
}

TEST_F(SmartViewTest, ColumnsFollowTheirContentUntilTheUserResizesOne) {
  ASSERT_NE(Load(), nullptr);
  Eval(QStringLiteral("shapes[0][1] = 'a rather long shape name that needs room'"));
  Choose(w, QStringLiteral("SV/Shapes"));
  auto* model = qobject_cast<CSmartViewDataModel*>(w->GetCurrentModel());
  ASSERT_NE(model, nullptr);
  QHeaderView* header = w->GetCurrentView()->header();
  EXPECT_EQ(header->sectionSize(1), model->GetContentWidth(1));
  EXPECT_GT(header->sectionSize(1), 110);
  header->resizeSection(1, 333);
  w->OnDeviceHaltDone(0, HALT_REASON_HALT);
  EXPECT_EQ(header->sectionSize(1), 333);
  // Another page sizes its columns to their content again.
  Choose(w, QStringLiteral("SV/Short"));
  Choose(w, QStringLiteral("SV/Shapes"));
  header = w->GetCurrentView()->header();
  EXPECT_EQ(header->sectionSize(1), model ? qobject_cast<CSmartViewDataModel*>(w->GetCurrentModel())->GetContentWidth(1) : 0);
}

// A page whose plug-in misbehaves ends where the failure is, the log names
// the plug-in, and the next refresh reads the page again.
TEST_F(SmartViewTest, MisbehavingPagesEndCleanlyAndTheNextRefreshWorks) {
  path = Write(QStringLiteral("wild.js"),
               "var mode = 'ok', n = 0;\n"
               "function init() {}\nfunction getName() { return 'Wild'; }\n"
               "function getPages() { return ['P']; }\n"
               "function getColHeaders(p) { return mode == 'headers' ? 5 : ['A', 'B']; }\n"
               "function getFirstRow(p) {\n"
               "  n = 0;\n"
               "  if (mode == 'throw') { var x = null; return x.y; }\n"
               "  if (mode == 'object') return {a: 1};\n"
               "  return getNextRow(p);\n"
               "}\n"
               "function deep(k) { return deep(k + 1); }\n"
               "function getNextRow(p) {\n"
               "  n++;\n"
               "  if (mode == 'loop' && n == 2) for (;;) {}\n"
               "  if (mode == 'alloc' && n == 2) { var a = []; for (;;) a.push({x: a}); }\n"
               "  if (mode == 'deep' && n == 2) return deep(0);\n"
               "  if (mode == 'endless') return ['r' + n, 'x'];\n"
               "  return n <= 3 ? ['r' + n, 'x'] : [];\n"
               "}\n"
               "function onTargetChanged() {}\n");
  ASSERT_NE(Load(), nullptr);
  Choose(w, QStringLiteral("Wild/P"));
  ASSERT_EQ(w->GetRowCount(), 3);
  APPVAR_Set(PREF_PLUGIN_FUNC_EXEC_TIME_LIMIT, 300);
  struct Case {
    const char* mode;
    int rows;             // rows shown after the failing refresh
    const char* message;  // in the log; the plug-in is named
  } cases[] = {
      {"throw", 0, "Wild.js:can't convert null to an object"},
      {"object", 0, "Wild.js:function return value must be an array"},
      {"loop", 1, "Wild.js:execution time limit exceeded"},
      {"deep", 1, "Wild.js:call stack too deep"},
      {"headers", 3, ""},  // one header: the rows of two texts stay blank
      {"endless", CSmartViewWindow::kMaxRows, "reading stopped after 100000 rows"},
      // The context keeps what it allocated: only a reload starts afresh.
      {"alloc", 1, "Wild.js:"},
  };
  const I64 ceiling = CAbortableJSContext::s_heapCeiling;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    TEST_LogCapture log;
    Eval(QStringLiteral("mode = '%1'").arg(QLatin1String(c.mode)));
    if (QByteArray(c.mode) == "alloc") {
      APPVAR_Set(PREF_PLUGIN_FUNC_EXEC_TIME_LIMIT, 0);
      CAbortableJSContext::s_heapCeiling = CJavaScriptManager::Instance()->GetPlugin(path)->GetContext()->HeapBytes() +
                                           (I64(16) << 20);
    }
    // 100,000 short calls, without a time limit: on a slow (sanitizer)
    // build of a busy machine one of them may be held up past any limit,
    // and the row limit is what this page is to meet.
    const bool endless = QByteArray(c.mode) == "endless";
    if (endless) APPVAR_Set(PREF_PLUGIN_FUNC_EXEC_TIME_LIMIT, 0);
    // The point is that the refresh ends at all (an endless or greedy page
    // is stopped, with the rows and the message below); a refresh that
    // never ends meets the test's own time-out.
    w->OnActionRefreshTriggered();
    if (endless) APPVAR_Set(PREF_PLUGIN_FUNC_EXEC_TIME_LIMIT, 300);
    EXPECT_EQ(w->GetRowCount(), c.rows);
    if (*c.message) {
      EXPECT_NE(log.Text().find(c.message), std::string::npos) << log.Text();
    }
    if (QByteArray(c.mode) == "alloc") {
      EXPECT_NE(log.Text().find("use Reload Plugin"), std::string::npos) << log.Text();
      CAbortableJSContext::s_heapCeiling = ceiling;
    }
    // A stopped call (time, memory) disables the plug-in: nothing more is
    // read from it until it is loaded again.
    CJavaScriptManager* m = CJavaScriptManager::Instance();
    const bool stopped = QByteArray(c.mode) == "loop" || QByteArray(c.mode) == "alloc";
    EXPECT_EQ(m->GetPlugin(path)->IsDisabled(), stopped);
    if (stopped) {
      EXPECT_NE(log.Text().find("wild.js is disabled for this session"), std::string::npos) << log.Text();
      ASSERT_EQ(m->Unload(m->GetPlugin(path)), 0);
      ASSERT_EQ(m->Load(PLUGINCMD_SCRIPT_SMARTVIEW, path), 0);
      w->RebindPlugin();
    }
    // The next refresh works. Without a time limit: the page ends by itself,
    // and on a busy machine a call may be held up past the tight one above
    // (collecting what the page before left, for one).
    Eval(QStringLiteral("mode = 'ok'"));
    const I64 limit = APPVAR_Get(PREF_PLUGIN_FUNC_EXEC_TIME_LIMIT);
    APPVAR_Set(PREF_PLUGIN_FUNC_EXEC_TIME_LIMIT, 0);
    w->OnActionRefreshTriggered();
    APPVAR_Set(PREF_PLUGIN_FUNC_EXEC_TIME_LIMIT, limit);
    EXPECT_EQ(Rows(w), (QList<QStringList>{{"r1", "x"}, {"r2", "x"}, {"r3", "x"}})) << log.Text();
  }
  CAbortableJSContext::s_heapCeiling = ceiling;
  APPVAR_Set(PREF_PLUGIN_FUNC_EXEC_TIME_LIMIT, 2000);

  // A 10 MB script loads (or is refused) with a message, and the window
  // stays bound to the page it shows.
  QByteArray big = "var big = [\n";
  while (big.size() < 10 * 1024 * 1024) big += "  'row of a large generated table',\n";
  big += "  ''];\nfunction init() {}\nfunction getName() { return 'Big'; }\n"
         "function getPages() { return ['B']; }\nfunction getColHeaders(p) { return ['V']; }\n"
         "function getFirstRow(p) { return [big[0]]; }\nfunction getNextRow(p) { return []; }\n"
         "function onTargetChanged() {}\n";
  const QString bigPath = Write(QStringLiteral("big.js"), big);
  // As above: the load ends (a hang meets the test's own time-out).
  CJavaScriptManager::Instance()->Load(PLUGINCMD_SCRIPT_SMARTVIEW, bigPath);
  w->UpdatePageComboBox();
  EXPECT_EQ(w->GetPageKey(), QStringLiteral("Wild/P"));
  if (CJavaScriptManager::Instance()->GetPlugin(bigPath)) {
    Choose(w, QStringLiteral("Big/B"));
    EXPECT_EQ(Rows(w), QList<QStringList>{{QStringLiteral("row of a large generated table")}});
  }
}

}  // namespace
