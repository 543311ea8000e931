// script_integration_test.cpp: the project-script host behind the real log
// router, system-variable store and colour table, joined by the wiring alone.
#include <gtest/gtest.h>

#include <QApplication>
#include <QThread>
#include <cstdlib>

#include "app/wiring.h"
#include "foundation/app/appenv.h"
#include "foundation/app/log.h"
#include "foundation/app/msgcatalog.h"
#include "script/scrhost.h"
#include "ui/widgets/style.h"

namespace {

TEST(ScriptIntegration, LogErrorsRunOnErrorAndStoreNamesAreConstants) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  int argc = 1;
  char name[] = "app_tests";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  MSG_Init();
  APP_InstallServices();
  const Qt::HANDLE gui = APP_GuiThreadId;
  APP_GuiThreadId = QThread::currentThreadId();
  const QString color = QString::fromLatin1(ColorTable[2].name);
  ASSERT_EQ(SCR_LoadScript("int seen;\n"
                           "void OnError(const char* s) { seen = seen + 1; }\n"
                           "int F() { return (VAR_TRACE_SOURCE * 1000) + (FONT_CONSOLE * 10) + " + color + "; }\n"),
            0)
      << SCR_GetLastError().toStdString();
  I64 r = 0;
  EXPECT_EQ(SCR_CallFunction("F", 0, {}, &r), 0);
  EXPECT_EQ(r, 25 * 1000 + 3 * 10 + 2);
  LOG_GuiError("first failure");
  LOG_GuiError("second failure");
  SCR_CONTEXT* ctx = SCR_GetContext();
  SCR_IDENT* seen = SCR_Lookup(ctx, "seen", 4);
  ASSERT_NE(seen, nullptr);
  EXPECT_EQ(SCR_LoadValue(ctx, seen), 2);
  // every command with a prototype is a native function, old names too
  EXPECT_EQ(SCR_GetApiRegistrationCount(), 265);
  SCR_Release();
  APP_GuiThreadId = gui;
}

}  // namespace
