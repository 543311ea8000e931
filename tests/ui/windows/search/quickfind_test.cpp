// quickfind_test.cpp: the quick find popup: the order of matching names
// (exact case first, by where the match starts), source file display
// names, Text mode over a demo document (overlapping matches, the first
// match at or after the cursor, wrapping, "k of n", next and previous,
// Escape back to the cursor, the pattern handed to the find dialog), the
// options kept across a restart, and the open popup kept when an older
// one closes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QLabel>
#include <QListWidget>
#include <QStringListModel>
#include <QToolButton>
#include <memory>

#include "common/log_capture.h"
#include "foundation/app/cfg.h"
#include "ui/widgets/smallwidgets.h"
#include "ui/windows/code/code_fixture.h"
#include "ui/windows/code/sourceeditor.h"
#include "ui/windows/code/sourcewindow.h"
#include "ui/windows/search/findreplacedialog.h"
#include "ui/windows/search/quickfind.h"

using namespace codetest;

namespace {

QStringList _Rows(QAbstractItemModel* m) {
  QStringList rows;
  for (int r = 0; r < m->rowCount(); ++r) rows << m->index(r, 0).data().toString();
  return rows;
}

}  // namespace

TEST(QuickFind, NamesOrderedByExactCaseThenMatchStart) {
  struct ORDER_CASE {
    const char* text;
    bool matchCase;
    QStringList want;
  };
  // Candidates as the popup sorts them: by lower-case name.
  const QStringList names{"board_init", "BOARD_INIT", "init_clock", "Init_Hw", "init_pll", "tick"};
  const ORDER_CASE cases[] = {
      {"init", false, {"init_clock", "init_pll", "board_init", "Init_Hw", "BOARD_INIT"}},
      {"init", true, {"init_clock", "init_pll", "board_init"}},
      {"", false, names},
      {"zzz", false, {}},
  };
  QStringListModel source(names);
  CCompletionModel model;
  model.setSourceModel(&source);
  const int oldMode = CQuickFindWidget::mode;
  CQuickFindWidget::mode = QFM_FUNCTION;
  for (const ORDER_CASE& c : cases) {
    QRegExp e(QRegExp::escape(c.text), c.matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive);
    e.setMinimal(true);
    CQuickFindWidget::searchExpression = e;
    model.invalidate();
    model.sort(0, Qt::AscendingOrder);
    EXPECT_EQ(_Rows(&model), c.want) << c.text;
  }
  // Text mode: document order, and nothing for an empty text.
  CQuickFindWidget::mode = QFM_TEXT;
  CQuickFindWidget::searchExpression = QRegExp(QString());
  model.invalidate();
  EXPECT_EQ(model.rowCount(), 0);
  CQuickFindWidget::mode = oldMode;
  CQuickFindWidget::searchExpression = QRegExp();
}

TEST(QuickFind, WildcardsMatchAsFewAsPossible) {
  // The popup's wildcard and regular expression quantifiers are minimal
  // (the find dialog's are greedy).
  struct MIN_CASE {
    const char* pattern;
    QRegExp::PatternSyntax syntax;
    const char* text;
    int at, length;
  };
  const MIN_CASE cases[] = {
      {"a*b", QRegExp::WildcardUnix, "xa1b2b3", 1, 3}, {"m?in", QRegExp::WildcardUnix, "int main", 4, 4},
      {"x*", QRegExp::RegExp2, "abxx", 0, 0},          {"c.*t", QRegExp::RegExp2, "count cat", 0, 5},
      {"(x", QRegExp::RegExp2, "(x", -1, -1},
  };
  for (const MIN_CASE& c : cases) {
    QRegExp e(c.pattern, Qt::CaseSensitive, c.syntax);
    e.setMinimal(true);
    EXPECT_EQ(e.indexIn(c.text), c.at) << c.pattern << " in " << c.text;
    if (c.at >= 0) {
      EXPECT_EQ(e.matchedLength(), c.length) << c.pattern;
    }
  }
}

TEST(QuickFind, SourceFileNamesShowTheFolderOnlyForEqualNames) {
  CQuickFindWidget* w = new CQuickFindWidget(nullptr, QFM_SOURCE_FILE);
  w->SetSourceFiles({"/src/b/util.c", "/src/main.c", "/src/a//util.c", "/other/Util.c", "/src/./x/../zeta.c"});
  EXPECT_EQ(w->sourceFilePaths, (QStringList{"/src/main.c", "/other/Util.c", "/src/a/util.c", "/src/b/util.c",
                                             "/src/zeta.c"}));
  EXPECT_EQ(w->sourceFileNames,
            (QStringList{"main.c", "Util.c", "util.c (/src/a)", "util.c (/src/b)", "zeta.c"}));
  EXPECT_EQ(CQuickFindWidget::BuildFileDisplayNames({"/a/Util.c", "/b/util.c"}), (QStringList{"Util.c", "util.c"}));
  delete w;
}

TEST(QuickFind, OptionsSurviveARestartAndAnOlderPopupLeavesTheOpenOne) {
  // After a restart the store gives the booleans back as text.
  CFG_SetValue({"AppData", "QuickFind"}, "MatchCase", QStringLiteral("true"));
  CFG_SetValue({"AppData", "QuickFind"}, "MatchWord", QStringLiteral("true"));
  CFG_SetValue({"AppData", "QuickFind"}, "SearchInlineAsm", QStringLiteral("false"));
  CFG_SetValue({"AppData", "QuickFind"}, "AnchorOffset", QPointF(3, -7));
  CQuickFindWidget* older = new CQuickFindWidget(nullptr, QFM_TEXT);
  EXPECT_TRUE(older->buttonMatchCase->isChecked());
  EXPECT_TRUE(older->buttonMatchWord->isChecked());
  EXPECT_FALSE(older->buttonSearchInlineAsm->isChecked());
  EXPECT_EQ(older->anchorOffset, QPointF(1, -1));
  // Exclusive options: regexp on turns whole word off.
  older->buttonUseRegexp->setChecked(true);
  EXPECT_FALSE(older->buttonMatchWord->isChecked());
  older->buttonUseRegexp->setChecked(false);
  EXPECT_FALSE(older->buttonMatchWord->isChecked()) << "turning one off turns none on";
  // A second popup (a second Find command): the older one closing leaves it.
  CQuickFindWidget* newer = new CQuickFindWidget(nullptr, QFM_FUNCTION);
  EXPECT_EQ(CQuickFindWidget::instance, newer);
  delete older;
  EXPECT_EQ(CQuickFindWidget::instance, newer);
  delete newer;
  EXPECT_EQ(CQuickFindWidget::instance, nullptr);
  // A Function popup starts with the match list and without case or word.
  CQuickFindWidget f(nullptr, QFM_FUNCTION);
  EXPECT_TRUE(f.buttonShowMatches->isChecked());
  EXPECT_FALSE(f.buttonMatchCase->isChecked());
  EXPECT_FALSE(f.frameOptions->isVisibleTo(&f));
  CFG_Clear();
}

// Stored geometry out of range (a width below zero, an anchor past the
// last, a text for a number): the defaults, one warning naming each key;
// the next close writes values in range again.
TEST(QuickFind, SettingsOutOfRangeFallBackWithAWarningNamingTheKey) {
  CFG_Clear();
  const CFG_GROUP_PATH g{QStringLiteral("AppData"), QStringLiteral("QuickFind")};
  CFG_SetValue(g, QStringLiteral("Width"), -5);
  CFG_SetValue(g, QStringLiteral("Anchor"), 9);
  CFG_SetValue(g, QStringLiteral("Height"), QStringLiteral("tall"));
  TEST_LogCapture log;
  {
    CQuickFindWidget w(nullptr, QFM_TEXT);
    EXPECT_EQ(w.storedSize, QSize(200, 0));
    EXPECT_EQ(w.anchor, 1);
    for (const char* key : {"Width", "Anchor", "Height"})
      EXPECT_EQ(log.Count(std::string("\"") + key + "\""), 1) << key << log.Text();
    w.WriteSettings(true);
  }
  bool ok = false;
  EXPECT_GE(CFG_GetValue(g, QStringLiteral("Width")).toString().toInt(&ok), 0);
  EXPECT_TRUE(ok);
  const int anchorNow = CFG_GetValue(g, QStringLiteral("Anchor")).toString().toInt(&ok);
  EXPECT_TRUE(ok && anchorNow >= 0 && anchorNow <= 4) << anchorNow;
  CFG_GetValue(g, QStringLiteral("Height")).toString().toInt(&ok);
  EXPECT_TRUE(ok);
  CFG_Clear();
}

TEST(QuickFind, TextModeOverADocument) {
  PROGRAM program("demo_cm3_O0_dw5", CORE_ID_CORTEX_M3);
  ASSERT_TRUE(program.up);
  CSourceWindow* source = CSourceWindow::Instance();
  source->resize(900, 600);
  source->show();
  QString main;
  for (const QString& p : ELF_GetFilePaths())
    if (p.endsWith("/demo/main.c")) main = p;
  ASSERT_FALSE(main.isEmpty());
  source->Open(main);
  QApplication::processEvents();
  CSourceEditor* e = source->GetTextEditor();
  const QStringList rows = CFindReplaceDialog::GetDocumentLines(main, false);
  const QString text = QStringLiteral("g_loop_counter");
  QList<QPoint> matches;
  for (int r = 0; r < rows.size(); ++r)
    for (int at = static_cast<int>(rows[r].indexOf(text)); at >= 0; at = static_cast<int>(rows[r].indexOf(text, at + 1)))
      matches << QPoint(at, r);
  ASSERT_GE(matches.size(), 3);
  // The cursor between the first and second match: the second is current.
  const QPoint reference(0, matches[1].y());
  e->SetCursor(reference);
  CFG_Clear();
  CQuickFindWidget* w = new CQuickFindWidget(e, QFM_TEXT);
  w->referencePos = reference;
  w->show();
  w->lineEdit->setText(text);
  QApplication::processEvents();
  EXPECT_EQ(w->currentMatchPos, matches[1]);
  EXPECT_EQ(e->GetCursor().y(), matches[1].y());
  EXPECT_EQ(w->labelMatchInfo->text(), QStringLiteral("2 of %1").arg(matches.size()));
  // Next and previous wrap.
  for (int i = 2; i < matches.size(); ++i) w->OnButtonFindNextPressed();
  EXPECT_EQ(w->currentMatchPos, matches.last());
  w->OnButtonFindNextPressed();
  EXPECT_EQ(w->currentMatchPos, matches.first());
  w->OnButtonFindPrevPressed();
  EXPECT_EQ(w->currentMatchPos, matches.last());
  // The current-match view: nine rows, the match row in the middle.
  w->UpdateContextView();
  ASSERT_EQ(w->listWidgetContext->count(), 9);
  EXPECT_EQ(w->listWidgetContext->currentRow(), 4);
  EXPECT_EQ(w->listWidgetContext->item(4)->text().trimmed(), rows[matches.last().y()].trimmed());
  // Nothing after the cursor: wraps to the first match.
  w->referencePos = QPoint(0, rows.size() - 1);
  w->UpdateSearch();
  EXPECT_EQ(w->currentMatchPos, matches.first());
  // Escape: the cursor goes back to the reference position.
  w->referencePos = reference;
  QTest::keyClick(w->lineEdit, Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_EQ(e->GetCursor(), reference);
  // Whole word, accepted: the pattern goes to the find dialog, scope
  // Current Document, and F3 continues there.
  CFG_SetValue({"AppData", "QuickFind"}, "MatchWord", true);
  w = new CQuickFindWidget(e, QFM_TEXT);
  w->referencePos = QPoint(0, 0);
  w->show();
  w->lineEdit->setText(QStringLiteral("count"));
  QApplication::processEvents();
  QTest::keyClick(w->lineEdit, Qt::Key_Return);
  QApplication::processEvents();
  CFindReplaceDialog* d = CFindReplaceDialog::Instance();
  EXPECT_EQ(d->findText, "\\b(count)\\b");
  EXPECT_EQ(d->lookIn, 0);
  EXPECT_EQ(d->comboBoxLookIn->currentIndex(), 0);
  CFG_Clear();
  source->CloseAll();
}
