// window_userfile_test.cpp: the windows' lines in the project user file:
// written, read into a fresh host and written again identically; old names
// and closed windows; and lines that do not parse.
#include <QApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "foundation/app/appvars.h"
#include "project/userfile.h"
#include "common/dock_layout.h"
#include "testhost.h"
#include "ui/widgets/helpers.h"
#include "ui/widgets/widgets_hooks.h"

namespace {

QString _Write(const QTemporaryDir& dir, const QString& name, const QStringList& lines) {
  const QString path = dir.filePath(name);
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(lines.join('\n').toUtf8());
  f.write("\n");
  return path;
}

// The same set of windows in the same docks as a user would leave them.
void _Populate(CTestHost& host, bool arrange) {
  CTestWindow* left = host.AddWindow("Registers 1", Qt::LeftDockWidgetArea);
  CTestWindow* right = host.AddWindow("Call Stack", Qt::RightDockWidgetArea);
  host.AddWindow("Memory 1", Qt::BottomDockWidgetArea);
  CTestWindow* tab1 = host.AddWindow("Watched Data 1", Qt::RightDockWidgetArea);
  CTestWindow* tab2 = host.AddWindow("Local Data", Qt::RightDockWidgetArea);
  CTestWindow* floating = host.AddWindow("Break & Tracepoints", Qt::NoDockWidgetArea);
  (void)left;
  if (arrange) {
    host.splitDockWidget(host.DockOf(right), host.DockOf(tab1), Qt::Vertical);
    host.tabifyDockWidget(host.DockOf(tab1), host.DockOf(tab2));
    host.DockOf(floating)->setGeometry(100, 120, 300, 200);
  }
}

TEST(WindowUserFile, LayoutRoundTrip) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QStringList first;
  {
    CTestHost host;
    _Populate(host, true);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    ASSERT_TRUE(TEST_WaitDocksLaidOut(&host));
    first = host.CollectLines(CUserFile(dir.filePath("none.user")));
  }
  ASSERT_EQ(first.size(), 6);
  for (const QString& line : first) EXPECT_TRUE(line.startsWith("OpenWindow=")) << line.toStdString();
  const QString path = _Write(dir, "a.user", first);

  // A fresh host whose docks start elsewhere takes the stored layout.
  CTestHost host;
  _Populate(host, false);
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  const CUserFile file(path);
  host.ApplyUserFile(file);
  host.RestoreLayout();
  // The docks move to their stored places once the host lays them out.
  ASSERT_TRUE(TEST_WaitDocksLaidOut(&host));
  (void)QTest::qWaitFor([&] { return host.CollectLines(file) == first; });
  const QStringList second = host.CollectLines(file);
  EXPECT_EQ(second, first);
}

TEST(WindowUserFile, OldNamesAndClosedWindows) {
  QTemporaryDir dir;
  CTestHost host;
  _Populate(host, false);
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  // A line of an older version names the window without its number.
  const QString path = _Write(dir, "old.user",
                              {"OpenWindow=\"Registers\", DockArea=BOTTOM, x=0, y=0, w=321, h=123, "
                               "FilterBarShown=1, TotalValueBarShown=0, ToolBarShown=1"});
  const CUserFile file(path);
  CWindow* regs = host.Find("Registers 1");
  ASSERT_NE(regs, nullptr);
  EXPECT_EQ(regs->GetUserConfigLineNo(file), 0);
  host.ApplyUserFile(file);
  EXPECT_EQ(regs->GetUserSettingValue(WUS_W, true), 321);
  EXPECT_EQ(regs->GetUserSettingValue(WUS_H, true), 123);
  // A window without a line reads zeros; a closed one writes nothing.
  CWindow* stack = host.Find("Call Stack");
  EXPECT_EQ(stack->GetUserSettingValue(WUS_W, true), 0);
  host.DockOf(stack)->hide();
  EXPECT_TRUE(stack->GetUserConfigStr(file).isEmpty());
}

// Lines that do not parse: no crash or hang, other windows untouched, and
// the next lines written are well-formed.
TEST(WindowUserFile, MutatedLinesNeverBreakTheWindows) {
  QTemporaryDir dir;
  CTestHost host;
  _Populate(host, true);
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  ASSERT_TRUE(TEST_WaitDocksLaidOut(&host));
  const QStringList good = host.CollectLines(CUserFile(dir.filePath("none.user")));
  QRandomGenerator rng(4711);
  const QString junk[] = {",", "=", "\"", "99999999999999999999", QString(QChar(0)), "\xff\xfe", "-1", " "};
  for (int round = 0; round < 200; ++round) {
    QStringList lines = good;
    for (QString& line : lines) {
      switch (rng.bounded(6)) {
        case 0: line.truncate(int(rng.bounded(line.size() + 1))); break;
        case 1: line.insert(int(rng.bounded(line.size() + 1)), junk[rng.bounded(8)]); break;
        case 2: line.replace(",", ",,"); break;
        case 3: line.replace("=", ""); break;
        case 4: line.replace(QRegularExpression("=\\d+"), "=4294967296"); break;
        default: break;
      }
    }
    if (round == 0) lines << "OpenWindow=\"Memory 1\", w=" + QString(1 << 20, '7');
    const CUserFile file(_Write(dir, "m.user", lines));
    host.ApplyUserFile(file);
    for (CWindow* w : host.windows) {
      EXPECT_GE(w->GetUserSettingValue(WUS_W, true), 0);
      EXPECT_LE(w->GetUserSettingValue(WUS_W, true), 16777215);
    }
    for (const QString& line : host.CollectLines(file))
      EXPECT_TRUE(line.startsWith("OpenWindow=\"")) << line.left(200).toStdString();
  }
}

// While saving the layout is switched off, a window writes the layout values
// of its old line whatever its dock looks like now, and leaves them out when
// it had no line; the bar flags follow the window.
TEST(WindowUserFile, LayoutSaveDisabledKeepsTheOldValues) {
  QTemporaryDir dir;
  CTestHost host;
  _Populate(host, true);
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  ASSERT_TRUE(TEST_WaitDocksLaidOut(&host));
  const QString old =
      "OpenWindow=\"Call Stack\", DockArea=BOTTOM, x=0, y=0, w=500, h=200, "
      "FilterBarShown=0, TotalValueBarShown=0, ToolBarShown=0";
  const CUserFile file(_Write(dir, "old.user", {old}));
  CWindow* stack = host.Find("Call Stack");
  CWindow* regs = host.Find("Registers 1");
  stack->SetFlag(WF_FILTER_BAR, true);
  stack->SetFlag(WF_TOOL_BAR, true);
  const QString live = stack->GetUserConfigStr(file);
  EXPECT_TRUE(live.contains("DockArea=RIGHT")) << live.toStdString();

  struct Case {
    I64 flags;
    bool disabled;
  } cases[] = {{0, false}, {DISABLE_SAVE_WINDOW_LAYOUT, true}, {-1, true}, {0x2, false}};
  const I64 saved = APPVAR_Get(PREF_SESSION_SAVE_FLAGS);
  for (const Case& c : cases) {
    APPVAR_Set(PREF_SESSION_SAVE_FLAGS, c.flags);
    const QString line = stack->GetUserConfigStr(file);
    if (c.disabled) {
      EXPECT_EQ(line, "OpenWindow=\"Call Stack\", DockArea=BOTTOM, x=0, y=0, w=500, h=200, "
                      "FilterBarShown=1, TotalValueBarShown=0, ToolBarShown=1")
          << c.flags;
      // No old line: only the name and the bars.
      EXPECT_EQ(regs->GetUserConfigStr(file),
                "OpenWindow=\"Registers 1\", FilterBarShown=0, TotalValueBarShown=0, ToolBarShown=0")
          << c.flags;
    } else {
      EXPECT_EQ(line, live) << c.flags;
    }
  }
  APPVAR_Set(PREF_SESSION_SAVE_FLAGS, saved);
}

}  // namespace
