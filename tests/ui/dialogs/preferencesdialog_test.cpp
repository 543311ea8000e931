// The preferences dialog: its tree and the page each item shows, the
// remembered page (missing, group pages, no such page, garbage), the title
// line, closing on a new application font, the size that follows the font,
// and the "do not show again" reset of Tools.Preferences.
#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeWidget>
#include <functional>

#include "foundation/app/appvars.h"
#include "foundation/app/cfg.h"
#include "project/sysvar.h"
#include "sysvar_testenv.h"
#include "ui/dialogs/preferencesdialog.h"
#include "ui/dialogs/sysvareditor.h"
#include "ui/widgets/fontbox.h"
#include "ui/widgets/smallwidgets.h"
#include "ui/widgets/style.h"

namespace {

const CFG_GROUP_PATH kPrefGroups = {"AppData", "PreferencesDialog"};
const CFG_GROUP_PATH kPrefTimeouts = {"AppData", "MessageTimeouts"};

class PreferencesDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    SYSVARTEST_App();
    SYSVAR_ResetAll();
    CFG_Clear();
  }
  void TearDown() override {
    // The default application font again, also as the application's own
    // font, which a test's larger font replaced.
    GUI_SetFont(FONT_APP, GUI_GetDefaultFont(FONT_APP), true);
    SYSVAR_ResetAll();
    CFG_Clear();
  }
  static QString Title(const CPreferencesDialog& d) {
    QString t = d.labelTitle1->text();
    if (d.labelSeparator->isVisible()) t += " " + d.labelSeparator->text();
    if (!d.labelTitle2->text().isEmpty()) t += " " + d.labelTitle2->text();
    return t;
  }
};

// The tree in display order, each item with the page it shows.
TEST_F(PreferencesDialog, TreeItemsShowTheirPages) {
  CPreferencesDialog d;
  struct Case {
    const char* text;
    int page;
  } cases[] = {
      {"General", 0},         {"Application", 1},        {"Call Stack Window", 3},
      {"Call Graph Window", 2}, {"Code Profile Window", 4}, {"Console Window", 5},
      {"Data Sampling Window", 6}, {"Disassembly Window", 7}, {"Instruction Trace Window", 8},
      {"Power Sampling Window", 9}, {"Source Viewer", 10}, {"Table Windows", 11},
      {"Terminal Window", 12}, {"Timeline Window", 13}, {"Appearance", 14},
      {"Application", 15},    {"Disassembly Window", 16}, {"Source Viewer", 17},
      {"Table Windows", 18},
  };
  QTreeWidgetItem* item = d.treeWidget->topLevelItem(0);
  for (const Case& c : cases) {
    ASSERT_NE(item, nullptr) << c.text;
    EXPECT_EQ(item->text(0), c.text);
    EXPECT_EQ(CPreferencesDialog::GetPageIndex(item), c.page) << c.text;
    EXPECT_FALSE(item->icon(0).isNull()) << c.text;
    d.treeWidget->setCurrentItem(item);
    EXPECT_EQ(d.stackedWidget->currentIndex(), c.page) << c.text;
    item = d.treeWidget->itemBelow(item);
  }
  EXPECT_EQ(item, nullptr);
  // Texts that name no page change nothing.
  EXPECT_EQ(CPreferencesDialog::GetPageIndex(nullptr), -1);
  QTreeWidgetItem stray(QStringList("Elsewhere"));
  QTreeWidgetItem strayChild(&stray, QStringList("Application"));
  QTreeWidgetItem general(QStringList("General"));
  QTreeWidgetItem unknown(&general, QStringList("Memory Window"));
  EXPECT_EQ(CPreferencesDialog::GetPageIndex(&stray), -1);
  EXPECT_EQ(CPreferencesDialog::GetPageIndex(&strayChild), -1);
  EXPECT_EQ(CPreferencesDialog::GetPageIndex(&unknown), -1);
  const int shown = d.stackedWidget->currentIndex();
  d.OnCurrentTreeItemChanged(&unknown, nullptr);
  EXPECT_EQ(d.stackedWidget->currentIndex(), shown);
  EXPECT_EQ(d.windowTitle(), "Preferences");
  EXPECT_EQ(d.buttonBox->standardButtons(), QDialogButtonBox::Close);
}

// The page shown first, from AppData/PreferencesDialog/RecentPageID; the
// page on close is stored back.
TEST_F(PreferencesDialog, OpensOnTheRememberedPage) {
  struct Case {
    QVariant stored;  // invalid: no value
    int page;
    const char* title;
  } cases[] = {
      {QVariant(), 1, "General -> Application"},
      {QVariant(0), 0, "General"},
      {QVariant(14), 14, "Appearance"},
      {QVariant(5), 5, "General -> Console Window"},
      {QVariant(18), 18, "Appearance -> Table Windows"},
      // No item shows page 19: the page chosen while building stays.
      {QVariant(19), 15, "Appearance -> Application"},
      {QVariant(QStringLiteral("19")), 15, "Appearance -> Application"},
      {QVariant(QStringLiteral("abc")), 0, "General"},
      {QVariant(QStringLiteral("")), 0, "General"},
      {QVariant(QStringLiteral("4294967295")), 1, "General -> Application"},
      // Beyond 32 bits: no page either.
      {QVariant(QStringLiteral("99999999999")), 15, "Appearance -> Application"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored.toString().toStdString() + (c.stored.isValid() ? "" : "<missing>"));
    CFG_Clear();
    if (c.stored.isValid()) CFG_SetValue(kPrefGroups, "RecentPageID", c.stored);
    {
      CPreferencesDialog d;
      // Built on "Appearance" > "Application", the title line already set.
      EXPECT_EQ(d.stackedWidget->currentIndex(), 15);
      d.show();
      EXPECT_EQ(d.stackedWidget->currentIndex(), c.page);
      EXPECT_EQ(Title(d), c.title);
      EXPECT_FALSE(d.labelPixmap->isVisible());
      EXPECT_TRUE(d.treeWidget->hasFocus() || !QApplication::focusWidget());
      // The current item is in view with its group above it.
      const QRect view = d.treeWidget->viewport()->rect();
      for (QTreeWidgetItem* item = d.treeWidget->currentItem(); item; item = item->parent())
        EXPECT_TRUE(view.contains(d.treeWidget->visualItemRect(item))) << item->text(0).toStdString();
    }
    EXPECT_EQ(CFG_GetValue(kPrefGroups, "RecentPageID").toInt(), c.page);
  }
}

// The "Text" font of the application closes the dialog at once; the next
// opening shows that page again.
TEST_F(PreferencesDialog, ANewApplicationFontClosesTheDialog) {
  {
    CPreferencesDialog d;
    d.show();
    d.treeWidget->setCurrentItem(d.FindPageItem(15));
    CFontBox* fonts = d.findChild<CFontBox*>("fontBoxApplication");
    ASSERT_NE(fonts, nullptr);
    ASSERT_TRUE(d.isVisible());
    QFont bigger = GUI_GetFont(FONT_APP);
    bigger.setPointSize(bigger.pointSize() + 4);
    fonts->ApplyFont(FONT_APP, bigger);
    QApplication::processEvents();
    EXPECT_FALSE(d.isVisible());
  }
  CPreferencesDialog again;
  again.show();
  EXPECT_EQ(again.stackedWidget->currentIndex(), 15);
  // Another font leaves it open.
  CFontBox* fonts = again.findChild<CFontBox*>("fontBoxApplication");
  fonts->ApplyFont(FONT_APP_MONO, GUI_GetFont(FONT_APP));
  QApplication::processEvents();
  EXPECT_TRUE(again.isVisible());
  GUI_ResetFont(FONT_APP_MONO, true);
}

// The size follows the application font: the page side is 2.2 times the
// tree side, both from the widest page title.
TEST_F(PreferencesDialog, SizeFollowsTheApplicationFont) {
  int widths[2] = {0, 0};
  for (int i = 0; i < 2; i++) {
    if (i == 1) {
      QFont bigger = GUI_GetFont(FONT_APP);
      bigger.setPointSize(bigger.pointSize() * 2);
      GUI_SetFont(FONT_APP, bigger, false);
    }
    CPreferencesDialog d;
    d.show();
    const int w = d.GetPageTitleWidth();
    EXPECT_EQ(w, GUI_GetTextWidth(FONT_APP, "Instruction Trace Window000000000000"));
    EXPECT_EQ(d.width(), w + (int)(w * 2.2) + 100);
    EXPECT_EQ(d.height(), 20 * GUI_GetLineHeight(FONT_APP) + 130);
    widths[i] = d.width();
  }
  EXPECT_GT(widths[1], widths[0]);
}

// Tools.Preferences opens on "no" in "reset do not show again"; a yes
// chosen there forgets every remembered message-box answer on close.
TEST_F(PreferencesDialog, ResetDoNotShowAgainEmptiesTheTimeouts) {
  SYSVARTEST_Commands commands;
  APPVAR_Set(PREF_RESET_DIALOG_DNSA, 1);
  CFG_SetValue(kPrefTimeouts, "Connect", 12345);
  CFG_SetValue(kPrefTimeouts, "Reset", 678);
  std::function<void(CPreferencesDialog*)> inside;
  QString shownValue;
  auto run = [&] {
    QTimer::singleShot(0, [&] {
      auto* d = qobject_cast<CPreferencesDialog*>(QApplication::activeModalWidget());
      if (!d) {
        ADD_FAILURE() << "no modal preferences dialog";
        return;
      }
      d->treeWidget->setCurrentItem(d->FindPageItem(1));
      CSysVarsEditor* e = d->findChild<CSysVarsEditor*>("variableBoxGeneralCallstack");
      const int row = e->GetVariables().indexOf(PREF_RESET_DIALOG_DNSA);
      shownValue = e->item(row, SYSVAREDITOR_COL_VALUE)->text().trimmed();
      if (inside) inside(d);
      QTest::keyClick(d, Qt::Key_Escape);
    });
    return CPreferencesDialog::Run(nullptr);
  };
  // Closed without a change: the answers stay.
  run();
  EXPECT_EQ(shownValue, "no");
  EXPECT_EQ(CFG_GetChildKeys(kPrefTimeouts).size(), 2);
  inside = [](CPreferencesDialog* d) {
    CSysVarsEditor* e = d->findChild<CSysVarsEditor*>("variableBoxGeneralCallstack");
    const int row = e->GetVariables().indexOf(PREF_RESET_DIALOG_DNSA);
    SYSVARTEST_Click(e, row, SYSVAREDITOR_COL_VALUE);
    CComboBox* list = e->GetDropDown();
    list->view()->setCurrentIndex(list->model()->index(list->findText("yes"), 0));
    QTest::keyClick(list->view(), Qt::Key_Return);
  };
  run();
  EXPECT_EQ(commands.runs, QStringList("Edit.Preference(PREF_RESET_DIALOG_DNSA, yes, 1)"));
  EXPECT_TRUE(CFG_GetChildKeys(kPrefTimeouts).isEmpty());
  // The next opening shows "no" again.
  inside = nullptr;
  run();
  EXPECT_EQ(shownValue, "no");
}

}  // namespace
