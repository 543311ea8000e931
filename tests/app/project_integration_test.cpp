// project_integration_test.cpp: the system-variable store of the project
// layer behind the script layer and the lower layers' value words, and the
// stores' error hook into the session layer, and the settings writer with
// the command echo and the path macros, joined by the wiring alone.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QDir>
#include <QTemporaryDir>
#include <cstring>
#include <cstdlib>

#include "app/wiring.h"
#include "common/log_capture.h"
#include "core/corehost.h"
#include "device/device.h"
#include "device/probelib.h"
#include "elf/parser/elf_services.h"
#include "proginfo/proginfo.h"
#include "project/prjservices.h"
#include "commands/cmdtable.h"
#include "foundation/app/appvars.h"
#include "foundation/files/filefinder.h"
#include "foundation/app/msgcatalog.h"
#include "project/project.h"
#include "project/session.h"
#include "project/sysvar.h"
#include "script/scrhost.h"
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

  // A setting saved into the project file names its value by its script
  // constant, through the command echo the wiring installs; the path
  // macros know the project's folder.
  QObject form;
  for (I32 id = 0; id <= CMD_LAST_ID; id++)
    if (!CMD_FindInfo(id).ActionName.isEmpty() && !CMD_GetAction(id))
      (new QAction(&form))->setObjectName(CMD_FindInfo(id).ActionName);
  CMD_BindActions(&form);
  // The opened project's folder becomes the working folder: a temporary
  // one, gone after this test, where the next tests would start gdb.
  struct WorkingFolderBack {
    const QString path = QDir::currentPath();
    ~WorkingFolderBack() { QDir::setCurrent(path); }
  } workingFolderBack;
  QTemporaryDir dir;
  const QString path = dir.filePath("board.vxdebug");
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("void OnProjectLoad (void) {\r\n  //\r\n  // Dialog-generated settings\r\n  //\r\n"
            "  //\r\n  // User settings\r\n  //\r\n}\r\n");
  }
  ASSERT_EQ(SCR_OpenProjectScript(path), 0);
  EXPECT_EQ(CFileFinder::GetMacroValue("$(ProjectDir)"), dir.path());
  EXPECT_EQ(CProject::Instance()->SaveSysVar(VAR_RESET_MODE, 2), 0);
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray text = f.readAll();
  EXPECT_TRUE(text.contains("  //\r\n  // User settings\r\n  //\r\n  Edit.SysVar (VAR_RESET_MODE, RM_RESET_AND_RUN);\r\n}")) << text.constData();
  CProject::Instance()->Close();
  CMD_ResetBindings();
  SCR_Release();

  SYSVAR_ResetAll();
  EXPECT_EQ(APPVAR_Get(VAR_RESET_MODE), 1);
  EXPECT_EQ(APPVAR_GetText(VAR_MEM_ZONE_RUNNING), "Default");
}

// The load checks asked of the real device (the simulated probe's
// Cortex-M3 device), the real core plug-in and the program information on
// the firmware images.
TEST(ProjectIntegration, LoadChecksAnswerFromTheDeviceTheCoreAndTheProgram) {
  TEST_EnsureCoreApp("app_tests");
  MSG_Init();
  APP_InstallServices();
  SYSVAR_ResetAll();
  ASSERT_NE(PROJECT_GetTargetServices(), nullptr);
  COREHOST_SetPluginsDir(ZELTA_BIN_DIR "/Plugins");
  COREHOST_SelectInputs()->Interactive = false;
  CORE_PLUGIN_CONFIG c;
  memset(&c, 0, sizeof c);
  ASSERT_EQ(COREHOST_SelectPlugin(CORE_ID_CORTEX_M3, &c), 0);
  ASSERT_EQ(APP_InitCorePlugin(&c), 0);
  PROBELIB_ResetForTest(ZELTA_BIN_DIR);
  ASSERT_EQ(PROBELIB_LoadOptional(), 1);
  CDevice device(false);
  ASSERT_EQ(device.SetConfigParam(DCP_DEVICE_NAME, "VexoSim-CM3"), 0);
  const PROJECT_TARGET_SERVICES* t = PROJECT_GetTargetServices();
  EXPECT_EQ(t->coreId(), (U32)CORE_ID_CORTEX_M3);
  EXPECT_EQ(t->deviceName(), "VexoSim-CM3");
  EXPECT_EQ(t->deviceCoreId("VexoSim-CM3"), (U32)CORE_ID_CORTEX_M3);
  EXPECT_TRUE(t->corePluginReady());

  const QString firmware = QStringLiteral(ZELTA_FIRMWARE_DIR "/");
  struct Case {
    const char* file;
    I64 endian;      // the device's configured byte order
    QList<int> ids;  // what the checks raise
  } cases[] = {
      {"demo_cm3_O0_dw5.elf", ENDIAN_LITTLE, {}},
      {"demo_rv32_O0_dw5.elf", ENDIAN_LITTLE, {12}},  // the ARM plug-in refuses it
      {"demo_cm3be_O0_dw5.elf", ENDIAN_LITTLE, {13, 14}},
      {"demo_cm3be_O0_dw5.elf", ENDIAN_BIG, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.file) + (k.endian == ENDIAN_BIG ? " big" : " little"));
    ASSERT_EQ(device.SetConfigParam(DCP_ENDIAN, k.endian), 0);
    ASSERT_EQ(ELF_Open(firmware + k.file), 0);
    EXPECT_TRUE(t->programOpen());
    QList<int> ids;
    QStringList args;
    CProject::Instance()->CollectLoadDiagnostics(ids, args);
    EXPECT_EQ(ids, k.ids);
    ELF_Close();
  }
  // No program: neither the ELF test nor the byte orders are asked.
  QList<int> ids;
  QStringList args;
  CProject::Instance()->CollectLoadDiagnostics(ids, args);
  EXPECT_EQ(ids, QList<int>());
  APP_DeinitCorePlugin();
  EXPECT_FALSE(t->corePluginReady());
}

}  // namespace
