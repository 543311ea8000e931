// The watch windows' lists below the windows: what a user file gives each
// window, the lines written again for the windows not made (a made window
// writes its own), and the edits the Watch commands make without a window.
#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "foundation/app/appvars.h"
#include "project/userfile.h"
#include "state/watchlists.h"

namespace {

// Feeds user file text through the one shared watch list state and compares the rows it hands out
// and the lines it writes back. File turns text into a CUserFile, RestoreUserFile fills the lists
// from it, Expressions reads them, and Attach and Detach mark a window as made or gone. The state
// and the save flags outlive a test, so SetUp and TearDown bring both back to a known start.
class WatchListState : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    flags = APPVAR_Get(PREF_SESSION_SAVE_FLAGS);
    APPVAR_Set(PREF_SESSION_SAVE_FLAGS, 0);
  }
  void TearDown() override {
    CWatchListState* s = CWatchListState::Instance();
    // A test may end with a window still attached, as the first one does with Watched Data 2.
    for (const QString& name : QStringList{"Watched Data 1", "Watched Data 2", "Watched Data 3"}) s->Detach(name);
    s->RestoreUserFile(CUserFile(QString()));
    APPVAR_Set(PREF_SESSION_SAVE_FLAGS, flags);
  }
  // Overwrites the same t.user at each call and closes it before CUserFile gets the path, so that
  // the text is on disk.
  CUserFile File(const char* text) {
    const QString path = dir.filePath(QStringLiteral("t.user"));
    QFile f(path);
    // EXPECT rather than ASSERT, as ASSERT returns without a value and this function has one to
    // return.
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
    f.close();
    return CUserFile(path);
  }
  static QStringList Expressions(const QString& window) {
    QStringList out;
    for (const STATE_WATCH_ROW& r : CWatchListState::Instance()->List(window)) out << r.expression;
    return out;
  }
  QTemporaryDir dir;
  I64 flags = 0;
};

// The second line names no window and goes to Watched Data 1; the comma inside its quotes must not
// split the expression.
const char _file[] =
    "WatchedExpression=\"a\", Window=Watched Data 2\n"
    "WatchedExpression=\"f(x, y)\", RefreshRate=2 Hz, DisplayFormat=DISPLAY_FORMAT_HEX, MemoryZone=\"AHB\"\n"
    "WatchedExpression=\"\", Window=Watched Data 2\n"
    "WatchedExpression=\"b\", Window=Watched Data 2\n"
    "OpenWindow=\"Watched Data 1\", DockArea=LEFT\n";

TEST_F(WatchListState, TheUserFileGivesEachWindowItsRowsAndTheUnmadeOnesAreWrittenAgain) {
  CWatchListState* s = CWatchListState::Instance();
  QSignalSpy changed(s, &CWatchListState::Changed);
  s->RestoreUserFile(File(_file));
  EXPECT_GE(changed.count(), 2);
  EXPECT_EQ(Expressions(QStringLiteral("Watched Data 1")), QStringList({"f(x, y)"}));
  EXPECT_EQ(Expressions(QStringLiteral("Watched Data 2")), QStringList({"a", "b"})) << "a line without expression is no row";
  const STATE_WATCH_ROW r = s->List(QStringLiteral("Watched Data 1")).value(0);
  EXPECT_EQ(r.displayFormat, 16);
  EXPECT_EQ(r.refreshRate, 2);
  EXPECT_EQ(r.zone, QStringLiteral("AHB"));

  // A made window writes its own lines: the state writes the others'.
  s->Attach(QStringLiteral("Watched Data 1"));
  EXPECT_EQ(s->UserFileLines(File(_file)),
            QStringList({"WatchedExpression=\"a\", Window=Watched Data 2", "WatchedExpression=\"b\", Window=Watched Data 2"}));
  s->Detach(QStringLiteral("Watched Data 1"));
  EXPECT_TRUE(Expressions(QStringLiteral("Watched Data 1")).isEmpty()) << "a window that goes takes its list";

  // Expression saving off: the old file's lines of the windows not made.
  APPVAR_Set(PREF_SESSION_SAVE_FLAGS, 0x10);
  s->Attach(QStringLiteral("Watched Data 2"));
  // Watched Data 1 has lost its list, so its line can only come from the old file; Watched Data 2
  // is attached and its lines are left out.
  EXPECT_EQ(s->UserFileLines(File(_file)),
            QStringList({"WatchedExpression=\"f(x, y)\", RefreshRate=2 Hz, DisplayFormat=DISPLAY_FORMAT_HEX, "
                         "MemoryZone=\"AHB\""}));
}

TEST_F(WatchListState, EditsWithoutWindowInsertAndRemoveAsTheWindowDoes) {
  CWatchListState* s = CWatchListState::Instance();
  const QString w = QStringLiteral("Watched Data 3");
  s->Insert(w, QStringLiteral("counter"), 0);
  // Positions outside the list are clamped: 99 in a list of one appends, and -4 below puts the row
  // at the front.
  s->Insert(w, QStringLiteral("s.counter"), 99);
  s->Insert(w, QStringLiteral("first"), -4);
  EXPECT_EQ(Expressions(w), QStringList({"first", "counter", "s.counter"}));
  struct Case {
    const char* text;
    int row;  // the last row removed, -1: none
    QStringList left;
  } cases[] = {
      {"nothing", -1, {"first", "counter", "s.counter"}},
      {"counter", 1, {"first", "s.counter"}},  // an exact match first
      {"counter", 1, {"first"}},               // then the rows ending with it
  };
  // The rows build on one another: "counter" first takes index 1 by exact match although s.counter
  // ends with it, then s.counter, which has moved up to index 1.
  for (const Case& c : cases) {
    EXPECT_EQ(s->Remove(w, QString::fromLatin1(c.text)), c.row) << c.text;
    EXPECT_EQ(Expressions(w), c.left) << c.text;
  }
  EXPECT_EQ(s->Remove(QStringLiteral("Watched Data 9"), QStringLiteral("x")), -1);
}

// The number after the name must be there and start from 1: 0, a letter or no number at all is
// refused.
TEST_F(WatchListState, WatchWindowNames) {
  struct Case {
    const char* name;
    bool watch;
  } cases[] = {{"Watched Data 1", true}, {"Watched Data 12", true}, {"Watched Data", false},
               {"Watched Data 0", false}, {"Watched Data x", false}, {"WatchWindow", false}};
  for (const Case& c : cases) EXPECT_EQ(STATE_IsWatchWindowName(QString::fromLatin1(c.name)), c.watch) << c.name;
}

}  // namespace
