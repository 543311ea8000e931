// commands_integration_test.cpp: the real command table behind the
// foundation's command service and the widgets' binding, joined by the
// application's wiring alone.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QVariantList>
#include <QWidget>
#include <cstdlib>

#include "app/wiring.h"
#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "foundation/app/appenv.h"
#include "ui/widgets/widgets_hooks.h"

namespace {

TEST(CommandsIntegration, WidgetsBindAndFoundationRunsCommands) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  int argc = 1;
  char name[] = "app_tests";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  APP_InstallServices();
  CMD_ResetBindings();
  QWidget form;
  QAction* open = new QAction(&form);
  open->setObjectName("actionFileOpen");
  WIDGETS_BindActions(&form);
  EXPECT_EQ(CMD_GetAction(2), open);
  EXPECT_EQ(open->toolTip(), "Open document (Ctrl+O)");
  QStringList seen;
  CMD_ConnectSlot(2, &form, [&] {
    seen = CMD_GetArgs(2);
    CMD_SetResult(2, 17);
  });
  EXPECT_EQ(APP_ExecuteCommand(2, QVariantList{QString("a.elf")}), 17);
  EXPECT_EQ(seen, QStringList{"a.elf"});
  EXPECT_EQ(WIDGETS_ExecuteCommand(2, QVariantList{QString("b.elf")}), 17);
  EXPECT_EQ(seen, QStringList{"b.elf"});
  EXPECT_EQ(APP_ExecuteCommand(6, QVariantList()), -1);  // File.Close is not bound
  CMD_ResetBindings();
}

}  // namespace
