// project_integration_test.cpp: the system-variable store of the project
// layer behind the script layer and the lower layers' value words, and the
// stores' error hook into the session layer, joined by the wiring alone.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "app/wiring.h"
#include "foundation/app/appvars.h"
#include "foundation/app/msgcatalog.h"
#include "project/session.h"
#include "project/sysvar.h"
#include "script/scrservices.h"
#include "trace/services.h"

namespace {

TEST(ProjectIntegration, ScriptEditsReachTheStoreAndEveryLayerSeesThem) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  int argc = 1;
  char name[] = "app_tests";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  MSG_Init();
  APP_InstallServices();
  SYSVAR_ResetAll();
  const SCR_SYSVAR_SERVICES* s = SCR_GetSysVarServices();
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->name(VAR_RESET_MODE), "VAR_RESET_MODE");
  EXPECT_EQ(s->kind(VAR_VECTORTABLE_ADDR), SCR_SYSVAR_LIST64);
  EXPECT_EQ(s->kind(VAR_BREAK_AT_THIS_SYMBOL), SCR_SYSVAR_STRING);
  EXPECT_EQ(s->kind(VAR_TRACE_CORE_CLOCK), SCR_SYSVAR_NUMBER64);

  EXPECT_TRUE(s->setValueText(VAR_RESET_MODE, "Reset & Run", false));
  EXPECT_EQ(APPVAR_Get(VAR_RESET_MODE), 2);  // what the device and the core read
  EXPECT_TRUE(ExplicitlySetVars.contains(VAR_RESET_MODE));
  EXPECT_FALSE(s->setValueText(VAR_RESET_MODE, "Sideways", false));
  EXPECT_EQ(s->currentText(VAR_VECTORTABLE_ADDR), "Automatic");
  s->writeRaw(VAR_TRACE_PORT_DELAY_0, -500, 4);
  EXPECT_EQ(APPVAR_Get(VAR_TRACE_PORT_DELAY_0), -500);
  EXPECT_EQ(s->currentText(VAR_TRACE_PORT_DELAY_0), "-500");
  EXPECT_TRUE(s->setValueText(VAR_MEM_ZONE_RUNNING, "AHB-AP", false));
  EXPECT_EQ(APPVAR_GetText(VAR_MEM_ZONE_RUNNING), "AHB-AP");

  // The stores' failure texts land in the session layer's last error.
  TRACE_SetLastError("error loading block layout");
  EXPECT_STREQ(SESSION_GetLastError(), "error loading block layout");

  SYSVAR_ResetAll();
  EXPECT_EQ(APPVAR_Get(VAR_RESET_MODE), 1);
  EXPECT_EQ(APPVAR_GetText(VAR_MEM_ZONE_RUNNING), "Default");
}

}  // namespace
