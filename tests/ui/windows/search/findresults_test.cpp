// findresults_test.cpp: the find results window on its own: tab titles and
// order, the lines of a search with the grouped count, closing tabs (one,
// all but this, the trace tabs), the heading and closing line doing
// nothing, Tab cycling, and the empty window's text.
#include <gtest/gtest.h>

#include <QApplication>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QMenu>
#include <QTest>

#include "ui/widgets/textviewer.h"
#include "ui/windows/search/findresultswindow.h"

namespace {

CFindResultsWindow* _Results() {
  CFindResultsWindow* w = CFindResultsWindow::Instance();
  w->Clear();
  return w;
}

// A source search with n results on lines of a file no program knows.
void _SourceSearch(CFindResultsWindow* w, const QString& text, int n) {
  w->AddResultsTab(text, QStringLiteral("Find all '") + text + QLatin1Char('\''), true);
  for (int i = 0; i < n; ++i)
    w->AddSourceResult(TRIPLE{12345, i + 1, 2}, QPoint(2, i), static_cast<U32>(text.size()),
                       QStringLiteral("  ") + text, false);
  w->FinishResults();
}

void _TraceSearch(CFindResultsWindow* w, const QString& text) {
  w->AddResultsTab(text, QStringLiteral("Find all '") + text + QLatin1Char('\''), false);
  w->AddTraceResult(QStringLiteral("08000010  ldr r0, [pc]"), TRIPLE{0, 3, 10}, 3, QStringLiteral("1.5 us"), 10, 24);
  w->AddTraceResultNoLabel(QStringLiteral("main:"), TRIPLE{0, -1, 0}, 4, -1, -1);
  w->FinishResults();
}

QStringList _TabTitles(CFindResultsWindow* w) {
  QStringList titles;
  for (int i = 0; i < w->GetTabWidget()->count(); ++i) titles << w->GetTabWidget()->tabText(i);
  return titles;
}

}  // namespace

TEST(FindResults, TabsTitledCutAtSixteenNewestFirst) {
  CFindResultsWindow* w = _Results();
  _SourceSearch(w, QStringLiteral("short"), 1);
  _SourceSearch(w, QStringLiteral("exactly16chars!!"), 1);
  _SourceSearch(w, QStringLiteral("twenty characters!!!"), 1);
  EXPECT_EQ(_TabTitles(w),
            (QStringList{"twenty character...", "exactly16chars!!", "short"}));
  EXPECT_EQ(w->GetTabWidget()->tabToolTip(0), "twenty characters!!!");
  EXPECT_EQ(w->GetTabWidget()->currentIndex(), 0);
  EXPECT_EQ(w->GetCurrentTab()->title, "twenty character...");
  EXPECT_EQ(w->GetCurrentTab()->kind, 0);
}

TEST(FindResults, ASearchHasHeadingResultsAndGroupedCount) {
  CFindResultsWindow* w = _Results();
  _SourceSearch(w, QStringLiteral("tick"), 3);
  ASSERT_EQ(w->GetTextLineCnt(), 5);
  EXPECT_EQ(w->GetLineText(0), " Find all 'tick'");
  // A file no program knows: the prefix starts with the line number.
  EXPECT_EQ(w->GetLineText(1), "(1):    tick");
  EXPECT_EQ(w->GetLineText(3), "(3):    tick");
  EXPECT_EQ(w->GetLineText(4), " Matching Lines: 3");
  _SourceSearch(w, QStringLiteral("many"), 1234);
  ASSERT_EQ(w->GetTextLineCnt(), 1236);
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^ Matching Lines: 1\\D234$")).match(w->GetLineText(1235)).hasMatch())
      << w->GetLineText(1235).toStdString();
  // Nothing found: the heading and a count of 0.
  _SourceSearch(w, QStringLiteral("none"), 0);
  EXPECT_EQ(w->GetTextLineCnt(), 2);
  EXPECT_EQ(w->GetLineText(1), " Matching Lines: 0");
}

TEST(FindResults, TraceResultsCarryTheirLabelsAndRuns) {
  CFindResultsWindow* w = _Results();
  _TraceSearch(w, QStringLiteral("ldr"));
  EXPECT_EQ(w->GetCurrentTab()->kind, 1);
  EXPECT_EQ(w->GetLineText(1), "  1.5 us:  08000010  ldr r0, [pc]");
  EXPECT_EQ(w->GetLineText(2), " main:");
  QString text;
  FORMAT_RANGES runs;
  w->GetCurrentTab()->lines->GetLine(1, &text, &runs);
  ASSERT_FALSE(runs.isEmpty());
  // The match is the last run, at the match column behind the prefix.
  const int prefix = static_cast<int>(QStringLiteral("  1.5 us: ").size()) + 1;
  EXPECT_EQ(runs.last().start, prefix + 10);
  EXPECT_EQ(runs.last().length, 3);
}

TEST(FindResults, ShowResultOnlyOnResultLines) {
  CFindResultsWindow* w = _Results();
  _SourceSearch(w, QStringLiteral("tick"), 3);
  QSignalSpy src(w, &CFindResultsWindow::MatchSelectedSrc);
  for (int line : {0, 4, 7}) {
    w->GetViewer()->SetCursorPos(QPoint(0, line), false, false);
    w->ShowResult();
  }
  EXPECT_EQ(src.count(), 0) << "heading, closing line and beyond";
  w->GetViewer()->SetCursorPos(QPoint(0, 2), false, false);
  w->ShowResult();
  ASSERT_EQ(src.count(), 1);
  EXPECT_EQ(src[0][0].toUInt(), 12345u);
  EXPECT_EQ(src[0][1].toPoint(), QPoint(2, 1));
  EXPECT_EQ(src[0][2].toInt(), 4);
  // Next from the heading: the first result; Return on the closing line:
  // nothing.
  src.clear();
  w->GetViewer()->SetCursorPos(QPoint(0, 0), false, false);
  w->ShowNextResult(1);
  ASSERT_EQ(src.count(), 1);
  EXPECT_EQ(src[0][1].toPoint(), QPoint(2, 0));
  w->GetViewer()->SetCursorPos(QPoint(0, 4), false, false);
  EXPECT_TRUE(w->OnTextAreaKeyPressed(Qt::Key_Return));
  EXPECT_EQ(src.count(), 1);
  // A trace tab's result goes to the trace window's signal.
  _TraceSearch(w, QStringLiteral("ldr"));
  QSignalSpy trace(w, &CFindResultsWindow::MatchSelectedTrace);
  w->GetViewer()->SetCursorPos(QPoint(0, 1), false, false);
  w->ShowResult();
  ASSERT_EQ(trace.count(), 1);
  EXPECT_EQ(trace[0][0].value<TRIPLE>(), (TRIPLE{0, 3, 10}));
  EXPECT_EQ(trace[0][1].toInt(), 3);
}

TEST(FindResults, ClosingTabs) {
  CFindResultsWindow* w = _Results();
  auto four = [w] {
    w->Clear();
    for (const char* t : {"d", "c", "b", "a"}) _SourceSearch(w, QString::fromLatin1(t), 1);
  };
  auto closeAllBut = [w](int index) {
    w->GetTabWidget()->setCurrentIndex(index);
    QMenu* menu = w->BuildTabMenu();
    menu->actions()[1]->trigger();
    delete menu;
  };
  four();
  closeAllBut(0);
  EXPECT_EQ(_TabTitles(w), QStringList{"a"});
  four();
  closeAllBut(2);
  EXPECT_EQ(_TabTitles(w), QStringList{"c"});
  EXPECT_EQ(w->GetCurrentTab()->title, "c");
  EXPECT_EQ(w->GetLineText(0), " Find all 'c'");
  // Close: the current tab; another becomes current and shows its lines.
  four();
  w->GetTabWidget()->setCurrentIndex(1);
  QMenu* menu = w->BuildTabMenu();
  menu->actions()[0]->trigger();
  delete menu;
  EXPECT_EQ(_TabTitles(w), (QStringList{"a", "c", "d"}));
  ASSERT_NE(w->GetCurrentTab(), nullptr);
  EXPECT_EQ(w->GetLineText(0), QStringLiteral(" Find all '") + w->GetCurrentTab()->title + "'");
  // New trace data: the trace tabs go, the source tabs stay in order.
  w->Clear();
  _TraceSearch(w, QStringLiteral("t1"));
  _SourceSearch(w, QStringLiteral("s1"), 2);
  _TraceSearch(w, QStringLiteral("t2"));
  _SourceSearch(w, QStringLiteral("s2"), 1);
  _TraceSearch(w, QStringLiteral("t3"));
  w->CloseTraceResultTabs();
  EXPECT_EQ(_TabTitles(w), (QStringList{"s2", "s1"}));
  EXPECT_EQ(w->GetTabCount(), 2);
  // The last tab closed: the empty window's text.
  w->CloseTab(0);
  w->CloseTab(0);
  EXPECT_TRUE(w->IsEmpty());
  EXPECT_EQ(w->GetCurrentTab(), nullptr);
  EXPECT_EQ(w->GetEmptyWindowText(DEBUG_STATE_NO_CONNECTION), "no find results");
  // Results without a tab are dropped.
  w->AddSourceResult(TRIPLE{1, 1, 0}, QPoint(0, 0), 1, QStringLiteral("x"), false);
  w->FinishResults();
  EXPECT_EQ(w->GetTextLineCnt(), 0);
}

TEST(FindResults, TabCyclesAndRightClickSelectsTheTab) {
  CFindResultsWindow* w = _Results();
  for (const char* t : {"c", "b", "a"}) _SourceSearch(w, QString::fromLatin1(t), 1);
  QStringList seen;
  for (int i = 0; i < 4; ++i) {
    seen << w->GetCurrentTab()->title;
    EXPECT_TRUE(w->OnTextAreaKeyPressed(Qt::Key_Tab));
  }
  EXPECT_EQ(seen, (QStringList{"a", "b", "c", "a"}));
  EXPECT_FALSE(w->OnTextAreaKeyPressed(Qt::Key_Space));
  w->resize(600, 300);
  w->show();
  QApplication::processEvents();
  QTabBar* bar = w->GetTabWidget()->tabBar();
  const QPoint third = bar->tabRect(2).center();
  EXPECT_TRUE(w->OnTabBarClicked(bar->mapTo(w->GetTabWidget(), third), Qt::RightButton));
  EXPECT_EQ(w->GetTabWidget()->currentIndex(), 2);
  EXPECT_FALSE(w->OnTabBarClicked(bar->mapTo(w->GetTabWidget(), bar->tabRect(0).center()), Qt::LeftButton));
  w->hide();
}
