// Tools.Preferences in the real program: a pick runs Edit.Preference with
// "1" and reaches the per-user settings file the program writes at exit
// (read back with python3's configparser), a refused number is reported
// by the command, and the open call stack window follows its layout.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QHeaderView>
#include <QLineEdit>
#include <QProcess>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>

#include "foundation/app/appvars.h"
#include "foundation/app/cfg.h"
#include "handlers_env.h"
#include "project/sysvar.h"
#include "ui/dialogs/preferencesdialog.h"
#include "ui/dialogs/sysvareditor.h"
#include "ui/widgets/smallwidgets.h"
#include "ui/widgets/treeview.h"
#include "ui/windows/core/callstackwindow.h"

namespace {

class PreferencesApp : public ::testing::Test {
 protected:
  void SetUp() override { handlers::TakePrinted(); }
  void TearDown() override {
    APP_EditPreference(PREF_CALLSTACK_LAYOUT, 0, true, false);
    APP_EditPreference(PREF_CALLSTACK_DEPTH_LIMIT, 50, true, false);
  }
  // Runs Tools.Preferences from the console with the user's work done on
  // a page of the modal dialog; true when the dialog was there.
  static bool RunDialog(int page, const std::function<void(CPreferencesDialog*)>& work) {
    bool seen = false;
    QTimer::singleShot(0, [&] {
      auto* d = qobject_cast<CPreferencesDialog*>(QApplication::activeModalWidget());
      if (!d) return;
      seen = true;
      d->treeWidget->setCurrentItem(d->FindPageItem(page));
      work(d);
      d->close();
    });
    handlers::Console(QStringLiteral("Tools.Preferences ()"));
    return seen;
  }
  static CSysVarsEditor* Editor(CPreferencesDialog* d) {
    return d->stackedWidget->currentWidget()->findChild<CSysVarsEditor*>();
  }
  static void Pick(CSysVarsEditor* e, int id, const QString& text) {
    const QRect r = e->visualItemRect(e->item(e->GetVariables().indexOf(id), SYSVAREDITOR_COL_VALUE));
    QTest::mouseClick(e->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
    CComboBox* list = e->GetDropDown();
    ASSERT_TRUE(list->view()->isVisible());
    list->view()->setCurrentIndex(list->model()->index(list->findText(text), 0));
    QTest::keyClick(list->view(), Qt::Key_Return);
  }
  // A value of the per-user settings file, as python3's configparser reads it.
  static QString IniValue(const QString& key) {
    const QString file = QDir(QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"))).filePath("MARVEK/Zelta.conf");
    QProcess p;
    p.start(QStringLiteral("python3"),
            {"-c",
             "import configparser,sys\n"
             "c = configparser.ConfigParser(interpolation=None)\n"
             "c.read(sys.argv[1])\n"
             "print(c['AppData'].get(sys.argv[2], '<none>'))",
             file, key});
    p.waitForFinished(-1);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
  }
};

TEST_F(PreferencesApp, APickIsAppliedEchoedAndSavedAtExit) {
  QStringList printed;
  ASSERT_TRUE(RunDialog(3, [&](CPreferencesDialog* d) {
    handlers::TakePrinted();  // the command's own echo
    CSysVarsEditor* e = Editor(d);
    ASSERT_NE(e, nullptr);
    Pick(e, PREF_CALLSTACK_LAYOUT, QStringLiteral("Current Frame at Bottom"));
    printed = handlers::TakePrinted();
    // A text the preference refuses stays in the cell; the command says why.
    const int row = e->GetVariables().indexOf(PREF_CALLSTACK_DEPTH_LIMIT);
    QTableWidgetItem* item = e->item(row, SYSVAREDITOR_COL_VALUE);
    e->setCurrentItem(item);
    e->editItem(item);
    QLineEdit* editor = qobject_cast<QLineEdit*>(e->indexWidget(e->model()->index(row, SYSVAREDITOR_COL_VALUE)));
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("many"));
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();  // the delegate commits from a queued call
    EXPECT_EQ(item->text(), "many");
    EXPECT_TRUE(e->GetResetButton(row)->isEnabled());
    const QStringList refused = handlers::TakePrinted();
    EXPECT_GE(refused.size(), 2) << refused.join('|').toStdString();
    EXPECT_TRUE(refused.value(0).startsWith("Edit.Preference (PREF_CALLSTACK_DEPTH_LIMIT, many"))
        << refused.join('|').toStdString();
  }));
  ASSERT_EQ(printed.size(), 1) << printed.join('|').toStdString();
  EXPECT_TRUE(printed[0].startsWith("Edit.Preference (PREF_CALLSTACK_LAYOUT, ")) << printed[0].toStdString();
  EXPECT_EQ(APPVAR_Get(PREF_CALLSTACK_LAYOUT), 1);
  EXPECT_EQ(APPVAR_Get(PREF_CALLSTACK_DEPTH_LIMIT), 50);
  // What the program's exit does with the per-user settings.
  SYSVAR_SavePreferences();
  ASSERT_TRUE(CFG_Save());
  EXPECT_EQ(IniValue("preferences\\preferences\\pref_callstack_layout"), "1");
  EXPECT_EQ(IniValue("preferences\\preferences\\pref_callstack_depth_limit"), "50");
  EXPECT_EQ(IniValue("preferencesdialog\\recentpageid"), "3");
}

// The open call stack window sorts its frames as the layout says.
TEST_F(PreferencesApp, TheOpenCallStackFollowsItsLayout) {
  CCallStackWindow* w = CCallStackWindow::Instance();
  ASSERT_NE(w, nullptr);
  auto* dock = qobject_cast<QDockWidget*>(w->parentWidget());
  ASSERT_NE(dock, nullptr);
  dock->setFloating(true);
  dock->show();
  ASSERT_TRUE(handlers::WaitFor([w] { return w->IsOpen(); }));
  struct Case {
    const char* pick;
    Qt::SortOrder order;
  } cases[] = {{"Current Frame at Bottom", Qt::DescendingOrder}, {"Current Frame at Top", Qt::AscendingOrder}};
  for (const Case& c : cases) {
    ASSERT_TRUE(RunDialog(3, [&](CPreferencesDialog* d) { Pick(Editor(d), PREF_CALLSTACK_LAYOUT, c.pick); }));
    EXPECT_EQ(w->GetView()->header()->sortIndicatorOrder(), c.order) << c.pick;
  }
  dock->hide();
}

}  // namespace
