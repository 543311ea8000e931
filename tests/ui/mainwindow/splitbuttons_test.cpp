// splitbuttons_test.cpp: the Connect and Reset panels, their place on the
// debug tool bar, their binding through the submenus' own actions and the
// dressing of the main halves.
#include <gtest/gtest.h>

#include <QMainWindow>
#include <QMenu>
#include <QWidgetAction>
#include <QtTest/QTest>
#include "commands/cmdtable.h"
#include "ui/mainwindow/mainwindow_form.h"
#include "ui/mainwindow/splitbuttons.h"
#include "ui/widgets/toolbar.h"

namespace {

// Sets up the form and then lets SPLITBUTTONS_Place put the Connect and Reset panels on its debug
// tool bar. The order matters, because the panels take their place among the form's actions and
// use its submenus. The tests then follow a panel from its position and geometry through the
// binding of its submenu's action to the signals and tips of its main button. Command bindings are
// shared between tests and are therefore reset after each one.
class SplitButtonsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form.setupUi(&window);
    SPLITBUTTONS_Place(&form, &reset, &connect);
  }
  // Runs before the window member is destroyed, so the bindings are dropped while the actions
  // still exist.
  void TearDown() override { CMD_ResetBindings(); }

  QMainWindow window;
  CMainWindowForm form;
  Ui_ResetPanel reset;
  Ui_ConnectPanel connect;
};

TEST_F(SplitButtonsTest, DebugToolBarOrder) {
  QStringList entries;
  for (QAction* a : form.toolBarDebug->actions()) {
    // A panel stands on the tool bar through a widget action, and the name to compare is that of
    // the widget. Other entries are listed by the action's own name.
    if (auto* w = qobject_cast<QWidgetAction*>(a)) entries << form.toolBarDebug->widgetForAction(w)->objectName();
    else entries << a->objectName();
  }
  EXPECT_EQ(entries, QStringList({"ConnectPanel", "actionDebugStop", "actionDebugContinue", "actionDebugHalt",
                                  "ResetPanel", "actionDebugStepOver", "actionDebugStepInto", "actionDebugStepOut"}));
}

TEST_F(SplitButtonsTest, PanelsAsDesigned) {
  struct Case {
    QWidget* panel;
    const char* title;
    QHBoxLayout* layout;
    QMargins margins;
    QToolButton* main;
    QToolButton* menuButton;
    QMenu* menu;
  };
  // The panel is reached as the parent of its main button. The margins differ on the right: 2 for
  // Reset, 0 for Connect.
  const Case cases[] = {
      {reset.buttonReset->parentWidget(), "Reset Panel", reset.horizontalLayout, QMargins(2, 0, 2, 0),
       reset.buttonReset, reset.buttonResetMenu, form.menuReset},
      {connect.buttonConnect->parentWidget(), "Connect Panel", connect.horizontalLayout, QMargins(2, 0, 0, 0),
       connect.buttonConnect, connect.buttonConnectMenu, form.menuConnect},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(c.panel->parentWidget(), form.toolBarDebug);
    EXPECT_EQ(c.panel->windowTitle(), c.title);
    EXPECT_EQ(c.panel->maximumSize(), QSize(98, 22));
    EXPECT_EQ(c.panel->sizePolicy().horizontalPolicy(), QSizePolicy::Maximum);
    EXPECT_EQ(c.layout->spacing(), 0);
    EXPECT_EQ(c.layout->contentsMargins(), c.margins);
    // With the 18 of the menu button and the side margins, the Reset panel needs at most 2 + 20 +
    // 18 + 2 = 42 of its 98 pixels.
    EXPECT_EQ(c.main->maximumSize(), QSize(20, 22));
    EXPECT_EQ(c.main->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(c.main->iconSize(), QSize(16, 16));
    EXPECT_TRUE(c.main->autoRaise());
    EXPECT_FALSE(c.main->icon().isNull());
    EXPECT_TRUE(c.main->text().isEmpty());
    EXPECT_EQ(c.menuButton->maximumSize(), QSize(18, 22));
    EXPECT_EQ(c.menuButton->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    // Removes the arrow that Qt draws on a button with a menu, as the button has an icon of its
    // own.
    EXPECT_EQ(c.menuButton->styleSheet(), "QToolButton::menu-indicator{image:none;width:0px}");
    EXPECT_EQ(c.menuButton->iconSize(), QSize(13, 13));
    EXPECT_EQ(c.menuButton->popupMode(), QToolButton::InstantPopup);
    // The very menu of the Debug menu, not a copy, so a change to an entry shows in both places.
    EXPECT_EQ(c.menuButton->menu(), c.menu);
    EXPECT_FALSE(c.menuButton->icon().isNull());
  }
  EXPECT_EQ(connect.buttonConnect->sizePolicy().horizontalPolicy(), QSizePolicy::Maximum);
  EXPECT_EQ(connect.buttonConnect->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
  // Compared with a fresh button: the Reset half keeps Qt's default policy, while the Connect half
  // has its own.
  EXPECT_EQ(reset.buttonReset->sizePolicy(), QToolButton().sizePolicy());
  EXPECT_FALSE(connect.buttonConnect->parentWidget()->windowIcon().isNull());

  // A panel that has a name keeps it.
  QWidget named;
  named.setObjectName("MyPanel");
  Ui_ResetPanel other;
  other.setupUi(&named);
  EXPECT_EQ(named.objectName(), "MyPanel");
}

TEST_F(SplitButtonsTest, SubmenuActionsBindToTheirCommands) {
  // A submenu is represented by its menu action. It carries the name of a command's action, and
  // the binding below has to link it.
  QAction* resetAction = form.menuReset->menuAction();
  QAction* startAction = form.menuConnect->menuAction();
  EXPECT_EQ(resetAction->objectName(), "actionDebugReset");
  EXPECT_EQ(startAction->objectName(), "actionDebugStart");
  CMD_ResetBindings();
  CMD_BindActions(&window);
  const I32 resetId = CMD_FindByName("Debug.Reset");
  const I32 startId = CMD_FindByName("Debug.Start");
  // A negative id means the command was not found, so the test stops before using it.
  ASSERT_GE(resetId, 0);
  ASSERT_GE(startId, 0);
  EXPECT_EQ(CMD_GetAction(resetId), resetAction);
  EXPECT_EQ(CMD_GetAction(startId), startAction);
  // The expected key is read from the command table, so the test holds when the shortcut is
  // changed there.
  EXPECT_EQ(startAction->shortcut(), QKeySequence(CMD_GetShortcut(startId)));
  EXPECT_FALSE(CMD_UnboundActionNames().contains("actionDebugReset"));
}

TEST_F(SplitButtonsTest, MainHalfActsOnPress) {
  QStringList events;
  QObject::connect(reset.buttonReset, &QToolButton::pressed, [&] { events << "pressed"; });
  QObject::connect(reset.buttonReset, &QToolButton::released, [&] { events << "released"; });
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // Press and release are sent separately, which shows that the pressed signal arrives while the
  // button is still down.
  QTest::mousePress(reset.buttonReset, Qt::LeftButton);
  EXPECT_EQ(events, QStringList({"pressed"}));
  QTest::mouseRelease(reset.buttonReset, Qt::LeftButton);
  EXPECT_EQ(events, QStringList({"pressed", "released"}));
}

TEST_F(SplitButtonsTest, DressingTakesTheModeAction) {
  // The tips are set by hand because nothing is bound in this test, and the form leaves status
  // tips empty.
  form.actionDebugAttach->setToolTip("Attach to Running Program");
  form.actionDebugAttach->setStatusTip("Attaches to the running program");
  struct Case {
    const char* shortcut;
    const char* toolTip;
  };
  // With a key the tip ends in "(F5)"; without one the brackets are left out but the space after
  // the text stays. The second round also shows that dressing replaces the earlier tip.
  const Case cases[] = {{"F5", "Attach to Running Program (F5)"}, {"", "Attach to Running Program "}};
  for (const Case& c : cases) {
    SPLITBUTTONS_Dress(connect.buttonConnect, form.actionDebugAttach, c.shortcut);
    EXPECT_EQ(connect.buttonConnect->toolTip(), c.toolTip);
    EXPECT_EQ(connect.buttonConnect->statusTip(), "Attaches to the running program");
    // Equal cache keys mean that both share the same icon data, which is stricter than looking
    // alike.
    EXPECT_EQ(connect.buttonConnect->icon().cacheKey(), form.actionDebugAttach->icon().cacheKey());
  }
}

}  // namespace
