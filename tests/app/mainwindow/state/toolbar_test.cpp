// The toolbar commands and the custom buttons: the call-text parser, a
// button whose click runs Script.Exec, removal out of range, toolbar names,
// pressing a toolbar entry, and the project close that removes every button.
#include <QAction>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "state_env.h"
#include "ui/mainwindow/customtoolbar.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/widgets/toolbar.h"

TEST(MainWindowToolbars, CallTextParser) {
  struct {
    const char* text;
    QStringList list;
  } cases[] = {
      {"Setup(1, 2)", {"Setup", "1", "2"}},
      {"Print(a b, c)", {"Print", "ab", "c"}},
      {"(x)", {"", "x"}},
      {"InitTarget()", {"InitTarget", ""}},
      {"F(a,,b)", {"F", "a", "", "b"}},
      {"F(\"a, b\")", {"F", "\"a", "b\""}},
      {"Go", {}},
      {"Go() ", {}},
      {"", {}},
      {")(", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(CCustomButton::ParseCommand(c.text), c.list) << c.text;
}

TEST(MainWindowToolbars, CustomButtons) {
  CMainWindow* w = STATE_MainWindow();
  QString error;
  STATE_RunLine("Toolbar.AddCustomButton(\"Init\", \"InitTarget()\")", &error);
  ASSERT_TRUE(error.isEmpty()) << error.toStdString();
  ASSERT_EQ(w->m_CustomButtons.size(), 1);
  EXPECT_TRUE(w->ui.toolBarCustom->isVisible());
  EXPECT_TRUE(w->ui.actionToolbarShowCustom->isChecked());
  EXPECT_TRUE(w->ui.actionToolbarShowCustom->isEnabled());
  // A click runs Script.Exec with the function's name and an empty argument.
  const I32 exec = CMD_FindByName("Script.Exec");
  QSignalSpy ran(CMD_GetAction(exec), &QAction::triggered);
  // The slot consumes its arguments: look at them in its place while the
  // buttons are clicked.
  QAction* execAction = CMD_GetAction(exec);
  QObject::disconnect(execAction, &QAction::triggered, w, nullptr);
  QStringList seen;
  QObject::connect(execAction, &QAction::triggered, w, [&seen, exec] { seen = CMD_GetStoredArgs(exec); });
  QTest::mouseClick(qobject_cast<QPushButton*>(w->m_CustomButtons.first()), Qt::LeftButton);
  EXPECT_EQ(ran.count(), 1);
  EXPECT_EQ(seen, QStringList({"InitTarget", ""}));

  STATE_RunLine("Toolbar.AddCustomButton(\"Two\", \"Two()\")", &error);
  STATE_RunLine("Toolbar.AddCustomButton(\"Three\", \"Three(1)\")", &error);
  ASSERT_EQ(w->m_CustomButtons.size(), 3);
  // Failures: out of range, empty name (no detail), unparsable call.
  const struct {
    const char* command;
    QStringList args;
  } failures[] = {{"Toolbar.RemoveCustomButton", {"4"}},     {"Toolbar.RemoveCustomButton", {"0"}},
                  {"Toolbar.RemoveCustomButton", {"x"}},     {"Toolbar.AddCustomButton", {"", "A()"}},
                  {"Toolbar.AddCustomButton", {"B", "Go"}},  {"Toolbar.EnableCustomButton", {"9"}}};
  for (const auto& f : failures) {
    STATE_Exec(f.command, f.args, &error);
    EXPECT_TRUE(error.startsWith("Invalid parameter")) << f.command << ": " << error.toStdString();
  }
  EXPECT_EQ(w->m_CustomButtons.size(), 3);
  STATE_RunLine("Toolbar.DisableCustomButton(2)", &error);
  EXPECT_FALSE(w->m_CustomButtons.at(1)->isEnabled());

  // Pressing the Custom toolbar's second entry clicks that button.
  STATE_RunLine("Toolbar.PressButton(\"Custom\", 3)", &error);
  EXPECT_TRUE(error.isEmpty()) << error.toStdString();
  EXPECT_EQ(seen, QStringList({"Three", "1"}));
  QObject::disconnect(execAction, &QAction::triggered, w, nullptr);
  QObject::connect(execAction, SIGNAL(triggered()), w, SLOT(OnActionScriptExecTriggered()));

  STATE_RunLine("Toolbar.RemoveCustomButton(2)", &error);
  EXPECT_TRUE(error.isEmpty()) << error.toStdString();
  EXPECT_EQ(w->m_CustomButtons.size(), 2);

  // Closing the project removes every button and hides the toolbar.
  w->OnProjectFileClosed(QStringLiteral("/p/demo.vxdebug"));
  EXPECT_TRUE(w->m_CustomButtons.isEmpty());
  EXPECT_TRUE(w->ui.toolBarCustom->actions().isEmpty());
  EXPECT_FALSE(w->ui.toolBarCustom->isVisible());
  EXPECT_FALSE(w->ui.actionToolbarShowCustom->isEnabled());
}

TEST(MainWindowToolbars, ToolbarNamesAndPressing) {
  CMainWindow* w = STATE_MainWindow();
  QString error;
  STATE_RunLine("Toolbar.Show(\"debug\")", &error);
  EXPECT_TRUE(error.startsWith("Unknown toolbar")) << error.toStdString();
  EXPECT_EQ(w->FindToolbar("\"Debug\""), w->ui.toolBarDebug);
  STATE_RunLine("Toolbar.Close(\"Debug\")", &error);
  EXPECT_TRUE(error.isEmpty());
  EXPECT_FALSE(w->ui.toolBarDebug->isVisible());
  STATE_RunLine("Toolbar.Show(\"Debug\")", &error);
  EXPECT_TRUE(w->ui.toolBarDebug->isVisible());
  // The Custom toolbar without buttons stays hidden.
  STATE_RunLine("Toolbar.Show(\"Custom\")", &error);
  EXPECT_FALSE(w->ui.toolBarCustom->isVisible());

  // The Breakpoints toolbar's second entry is the clear-all command (381).
  QSignalSpy cleared(CMD_GetAction(381), &QAction::triggered);
  CMD_SetEnabled(381, true);
  EXPECT_EQ(STATE_RunLine("Toolbar.PressButton(\"Breakpoints\", 2)", &error), 0);
  EXPECT_EQ(cleared.count(), 1);
  STATE_RunLine("Toolbar.PressButton(\"Breakpoints\", 7)", &error);
  EXPECT_TRUE(error.startsWith("Invalid parameter")) << error.toStdString();
  STATE_RunLine("Toolbar.PressButton(\"Nowhere\", 1)", &error);
  EXPECT_TRUE(error.startsWith("Invalid parameter")) << error.toStdString();
  // A malformed number is refused with the text given, and nothing is pressed.
  const struct {
    const char* text;
    const char* error;
  } malformed[] = {{"0x1g", "Invalid parameter: 0x1g"}, {"2abc", "Invalid parameter: 2abc"}, {"", "Invalid parameter."}};
  for (const auto& m : malformed) {
    EXPECT_EQ(STATE_Exec("Toolbar.PressButton", {"Breakpoints", m.text}, &error), -1) << m.text;
    EXPECT_EQ(error, m.error) << m.text;
  }
  EXPECT_EQ(cleared.count(), 1);
  // A split-button panel is no button: refused, nothing pressed.
  const QList<QAction*> entries = w->ui.toolBarDebug->actions();
  int panel = -1;
  for (int i = 0; i < entries.size(); i++)
    if (w->ui.toolBarDebug->widgetForAction(entries[i]) == w->resetPanel.buttonReset->parentWidget()) panel = i + 1;
  ASSERT_GT(panel, 0);
  STATE_RunLine(QString("Toolbar.PressButton(\"Debug\", %1)").arg(panel), &error);
  EXPECT_TRUE(error.startsWith("Invalid parameter")) << error.toStdString();
}
