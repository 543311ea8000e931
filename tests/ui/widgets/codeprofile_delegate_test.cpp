// The code profile delegate on a real tree view, checked on grabbed pixels:
// keyword and comment colours in a source row (the program information's
// lexers installed as the widgets' syntax spans), the statistics bar, and
// the dimmed line-number prefix.
#include <gtest/gtest.h>

#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTreeView>

#include "foundation/app/appvars.h"
#include "proginfo/highlight.h"
#include "ui/widgets/itemdelegate.h"
#include "ui/widgets/qtenv.h"
#include "ui/widgets/style.h"
#include "ui/widgets/widgets_hooks.h"
#include "common/services_guard.h"

namespace {

// The lexers of the program information, as the application installs them.
void LexerSpans(int language, const QString& text, QList<QPair<int, int>>* spans, QList<int>* styles) {
  SRCTXT_SPANS s;
  SRCTXT_STYLES st;
  int state = 0;
  if (language == 4) {
    AsmMnemonicColumn = 0;
    SRCTXT_HighlightAsmLine(text, s, st, state);
  } else if (language == 5) {
    SRCTXT_HighlightComments(text, s, st, state);
  } else {
    SRCTXT_HighlightCLine(language, text, s, st, state);
  }
  SRCTXT_FillSpanGaps(s, st, int(text.length()));
  for (int i = 0; i < s.size(); ++i) {
    spans->append({s[i].start, s[i].length});
    styles->append(int(st.value(i)));
  }
}

// Pixels of a colour (within a small tolerance, for anti-aliased glyphs
// the exact colour appears in the stems) inside a rectangle of an image.
int CountColour(const QImage& image, const QRect& area, const QColor& colour) {
  int n = 0;
  const QRect r = area.intersected(image.rect());
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (qAbs(c.red() - colour.red()) <= 8 && qAbs(c.green() - colour.green()) <= 8 &&
          qAbs(c.blue() - colour.blue()) <= 8)
        ++n;
    }
  return n;
}

struct Tree {
  QStandardItemModel model;
  QSortFilterProxyModel proxy;
  QTreeView view;
  CCodeProfileItemDelegate* delegate;
  Tree() {
    proxy.setSourceModel(&model);
    view.setModel(&proxy);
    delegate = new CCodeProfileItemDelegate(&view);
    view.setItemDelegate(delegate);
    view.setHeaderHidden(true);
    view.setRootIsDecorated(false);
    view.resize(600, 120);
    QFont f = view.font();
    f.setPixelSize(18);
    view.setFont(f);
  }
  QImage Grab() {
    view.show();
    return view.viewport()->grab().toImage();
  }
  QRect RowRect(int row) { return view.visualRect(proxy.index(row, 0)); }
};

}  // namespace

TEST(CodeProfileDelegate, SourceRowShowsKeywordAndCommentColours) {
  TEST_App();
  TEST_ServicesGuard<WIDGETS_SERVICES> services(WIDGETS_SetServices, WIDGETS_GetServices);
  services->syntaxSpans = LexerSpans;
  GUI_SetColor(COLOR_SYNTAX_KEYWORD, QColor(0x00, 0x00, 0xE0), false);
  GUI_SetColor(COLOR_SYNTAX_COMMENT, QColor(0x00, 0xA0, 0x00), false);
  Tree t;
  t.delegate->syntaxColoring = true;
  QStandardItem* item = new QStandardItem("return count; /* all of them */");
  item->setData(1, ROLE_SYNTAX_LANG);
  t.model.appendRow(item);
  const QImage image = t.Grab();
  const QRect row = t.RowRect(0);
  const QFontMetrics fm(t.view.font());
  const int keywordEnd = row.left() + 4 + fm.horizontalAdvance("return");
  const int commentStart = row.left() + 4 + fm.horizontalAdvance("return count; ");
  const QRect keywordArea(row.left(), row.top(), keywordEnd - row.left(), row.height());
  const QRect commentArea(commentStart, row.top(), row.right() - commentStart, row.height());
  EXPECT_GT(CountColour(image, keywordArea, QColor(0x00, 0x00, 0xE0)), 5);
  EXPECT_EQ(CountColour(image, keywordArea, QColor(0x00, 0xA0, 0x00)), 0);
  EXPECT_GT(CountColour(image, commentArea, QColor(0x00, 0xA0, 0x00)), 5);
  EXPECT_EQ(CountColour(image, commentArea, QColor(0x00, 0x00, 0xE0)), 0);

  // Without colouring the same row has neither colour.
  t.delegate->syntaxColoring = false;
  t.view.viewport()->update();
  const QImage plain = t.Grab();
  EXPECT_EQ(CountColour(plain, row, QColor(0x00, 0x00, 0xE0)), 0);
  EXPECT_EQ(CountColour(plain, row, QColor(0x00, 0xA0, 0x00)), 0);
  GUI_ResetColor(COLOR_SYNTAX_KEYWORD);
  GUI_ResetColor(COLOR_SYNTAX_COMMENT);
}

TEST(CodeProfileDelegate, StatisticsBarAndLineNumberPrefix) {
  TEST_App();
  GUI_SetColor(COLOR_PROGRESS_BAR_PROGRESS, QColor(0xE0, 0x60, 0x20), false);
  GUI_SetColor(COLOR_EXEC_PROFILE_BAD_INSTR, QColor(0x20, 0x20, 0xC0), false);
  const I64 savedPref = APPVAR_Get(122);
  APPVAR_Set(122, 1);
  Tree t;
  // Half of the row covered, a quarter more bad.
  QStandardItem* bar = new QStandardItem("");
  bar->setData(QVariant::fromValue<qulonglong>((5000ull << 32) | 2500ull), ROLE_PROFILE_BAR);
  t.model.appendRow(bar);
  // A source line: its "12:" prefix drawn in the dimmed text colour, as
  // dark as it must be to read on the row.
  QStandardItem* line = new QStandardItem("12: x = 1;");
  line->setForeground(QColor(0, 0, 1));
  line->setBackground(QColor(Qt::white));
  t.model.appendRow(line);
  const QImage image = t.Grab();
  const QRect barRow = t.RowRect(0);
  const int w = barRow.width();
  const QColor first(0xE0, 0x60, 0x20), second = GUI_GetColor(COLOR_EXEC_PROFILE_BAD_INSTR).lighter(170);
  const int y = barRow.center().y();
  EXPECT_EQ(image.pixelColor(barRow.left() + 1 + w / 4, y).name(), first.name());
  EXPECT_EQ(image.pixelColor(barRow.left() + 1 + w * 5 / 8, y).name(), second.name());
  EXPECT_EQ(image.pixelColor(barRow.left() + 1 + w * 7 / 8, y).name(), GUI_GetBaseColor().name());

  const QRect lineRow = t.RowRect(1);
  const QFontMetrics fm(t.view.font());
  const QRect prefix(lineRow.left(), lineRow.top(), 4 + fm.horizontalAdvance("12:"), lineRow.height());
  const QColor dim = GUI_ReadableOn(GUI_ShiftColor(GUI_GetTextColor(true), 120), Qt::white);
  EXPECT_GE(GUI_ContrastRatio(dim, Qt::white), 4.5);
  EXPECT_GT(CountColour(image, prefix, dim), 3);
  APPVAR_Set(122, savedPref);
  GUI_ResetColor(COLOR_PROGRESS_BAR_PROGRESS);
  GUI_ResetColor(COLOR_EXEC_PROFILE_BAD_INSTR);
}
