// The watched expressions are the session's lists below the windows: an
// expression added from the console before the watch window was ever shown
// appears, with its value, once it is shown; the user file saves and
// restores every list, also one whose watch window is not made, and a
// window made later shows its list.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "handlers_env.h"
#include "project/userfile.h"
#include "state/watchlists.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/windows/symbols/watchmodel.h"
#include "ui/windows/symbols/watchwindow.h"

namespace {

class WatchLists : public handlers::SimSession {
 protected:
  void SetUp() override {
    SimSession::SetUp();
    CWatchWindow* first = Watch(0);
    shown = first && first->IsVisible();
  }
  void TearDown() override {
    CMainWindow* w = handlers::Window();
    while (w->watchWindows.size() > 1) w->RemoveWatchWindow(w->watchWindows.last());
    handlers::Console("Window.Clear (\"Watched Data 1\")");
    handlers::Console(shown ? "Window.Show (\"Watched Data 1\")" : "Window.Close (\"Watched Data 1\")");
    CWatchListState::Instance()->RestoreUserFile(CUserFile(QString()));
    SimSession::TearDown();
  }
  bool shown = false;  // the first watch window was shown before the test
  static CWatchWindow* Watch(int index) {
    return qobject_cast<CWatchWindow*>(handlers::Window()->GetWatchWindow(index));
  }
  // The value column of the row of an expression; empty when no such row.
  static QString Value(CWatchWindow* window, const QString& expression) {
    CWatchDataModel* m = window->GetWatchModel();
    for (int row = 0; row < m->expressions.size(); row++)
      if (m->expressions.at(row).text == expression) return m->data(m->index(row, 1), Qt::DisplayRole).toString();
    return QString();
  }
  static QStringList Expressions(const QString& window) {
    QStringList out;
    for (const STATE_WATCH_ROW& r : CWatchListState::Instance()->List(window)) out << r.expression;
    return out;
  }
};

TEST_F(WatchLists, AnExpressionAddedBeforeTheWindowWasShownShowsItsValueAndIsRestored) {
  CWatchWindow* watch = Watch(0);
  ASSERT_NE(watch, nullptr);
  // The default layout shows the window: it is closed, so that nothing
  // shows it while the expression is added.
  handlers::Console("Window.Close (\"Watched Data 1\")");
  ASSERT_TRUE(handlers::WaitFor([&] { return !watch->IsVisible(); }));
  handlers::Console("Watch.Add (\"g_initialised\")");
  EXPECT_EQ(Expressions(QStringLiteral("Watched Data 1")), QStringList({"g_initialised"}));
  StartAtMain();
  handlers::Console("Window.Show (\"Watched Data 1\")");
  ASSERT_TRUE(handlers::WaitFor([&] { return Value(watch, QStringLiteral("g_initialised")) == QLatin1String("42"); }))
      << Value(watch, QStringLiteral("g_initialised")).toStdString();

  // The next session on the project: the user file written at the end,
  // the list cleared, the file read back.
  const QString path = QDir(handlers::TempDir()).filePath(QStringLiteral("watch_lists.user"));
  ASSERT_GE(handlers::Window()->SaveUserFile(path), 0);
  handlers::Console("Window.Clear (\"Watched Data 1\")");
  ASSERT_TRUE(Expressions(QStringLiteral("Watched Data 1")).isEmpty());
  handlers::Window()->LoadUserFile(path);
  watch = Watch(0);
  ASSERT_NE(watch, nullptr);
  EXPECT_EQ(Expressions(QStringLiteral("Watched Data 1")), QStringList({"g_initialised"}));
  handlers::Console("Window.Show (\"Watched Data 1\")");
  EXPECT_TRUE(handlers::WaitFor([&] { return Value(watch, QStringLiteral("g_initialised")) == QLatin1String("42"); }))
      << Value(watch, QStringLiteral("g_initialised")).toStdString();
}

// The list of a second watch window that the file does not open is kept,
// saved again as it was, and shown by the window once it is made.
TEST_F(WatchLists, AListWithoutItsWindowIsSavedAndShownWhenTheWindowIsMade) {
  const QString path = QDir(handlers::TempDir()).filePath(QStringLiteral("watch_second.user"));
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("WatchedExpression=\"g_byte\", DisplayFormat=DISPLAY_FORMAT_HEX, Window=Watched Data 2\n"
            "WatchedExpression=\"g_scale\", Window=Watched Data 2\n");
  }
  CMainWindow* w = handlers::Window();
  w->LoadUserFile(path);
  ASSERT_EQ(w->watchWindows.size(), 1);
  EXPECT_EQ(Expressions(QStringLiteral("Watched Data 2")), QStringList({"g_byte", "g_scale"}));
  const QString out = QDir(handlers::TempDir()).filePath(QStringLiteral("watch_second_out.user"));
  ASSERT_GE(w->SaveUserFile(out), 0);
  const QStringList saved = CUserFile(out).GetLines(QStringLiteral("WatchedExpression"));
  EXPECT_EQ(saved.size(), 2) << saved.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(saved.contains(QStringLiteral("WatchedExpression=\"g_scale\", Window=Watched Data 2")))
      << saved.join(QLatin1Char('\n')).toStdString();

  w->AddWatchWindow();
  CWatchWindow* second = Watch(1);
  ASSERT_NE(second, nullptr);
  ASSERT_EQ(second->GetName(), QStringLiteral("Watched Data 2"));
  EXPECT_EQ(second->GetWatchModel()->expressions.size(), 2);
  const QStringList lines = second->GetUserConfigLines();
  EXPECT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines.value(0).contains(QStringLiteral("DisplayFormat="))) << lines.value(0).toStdString();
  // The window owns the list now: a row it removes leaves the list.
  handlers::Console("Window.Remove (\"Watched Data 2\", \"g_scale\")");
  EXPECT_EQ(Expressions(QStringLiteral("Watched Data 2")), QStringList({"g_byte"}));
  // A window that goes takes its list with it.
  w->RemoveWatchWindow(second);
  EXPECT_TRUE(Expressions(QStringLiteral("Watched Data 2")).isEmpty());
}

}  // namespace
