// The expression layer as the wiring joins it: the type sizes come from the
// configured core support plug-in, and the target-data cache follows the
// real device's connection and halt state.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cstring>

#include "app/wiring.h"
#include "core/corehost.h"
#include "device/device.h"
#include "expr/datamgr.h"
#include "common/log_capture.h"
#include "expr/expr_services.h"
#include "expr/expression.h"
#include "proginfo/proginfo.h"
#include "script/vxconst.h"
#include "expr/typedesc.h"
#include "trace/memcache.h"

namespace {

// The first half configures one core plug-in after another and asks for type sizes under each. The
// second half drives one device through offline, connected and halted states and watches which
// memory reads the shared data manager still answers. The order matters: the checks between the
// halves rely on the last plug-in having been shut down.
TEST(ExprIntegration, TypeSizesFromThePluginAndCacheFollowsTheDevice) {
  int argc = 1;
  char name[] = "app_tests";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  APP_InstallServices();
  COREHOST_SetPluginsDir(ZELTA_BIN_DIR "/Plugins");
  COREHOST_SelectInputs()->Interactive = false;

  struct Case {
    U32 core, elfClass, longSize, ptrSize;
  } cases[] = {{CORE_ID_CORTEX_M3, 1, 4, 4}, {CORE_ID_RV32, 1, 4, 4}};
  for (const Case& c : cases) {
    CORE_PLUGIN_CONFIG cfg;
    memset(&cfg, 0, sizeof cfg);
    // The configuration is zeroed and then passed to both calls, selection first and
    // initialisation second; each must return 0 before a size is asked for.
    ASSERT_EQ(COREHOST_SelectPlugin(c.core, &cfg), 0);
    ASSERT_EQ(APP_InitCorePlugin(&cfg), 0);
    // Sizes worked out under the previous core must not answer for this one, so the cache is
    // emptied on each pass.
    TYPEDESC_ClearCache();
    EXPECT_EQ(EXPR_GetTypeSize(c.elfClass, TB_LONG), c.longSize);
    EXPECT_EQ(CTypeDesc(c.elfClass, QStringLiteral("unsigned char *"), 0).size, c.ptrSize);
    // Three elements of 2 bytes give 6, so the array size depends on the element size being known.
    EXPECT_EQ(CTypeDesc(c.elfClass, QStringLiteral("short[3]"), 0).size, 6u);
    // Shutting down inside the loop also leaves no plug-in active after the last pass.
    APP_DeinitCorePlugin();
  }
  EXPECT_EQ(EXPR_GetTypeSize(1, TB_SHORT), 0u) << "no plug-in, no sizes";
  EXPECT_EQ(EXPR_GetTypeSize(1, TB_INT), 4u) << "but those of literals and their results";

  // Offline, the cache answers with what it holds; connected to a device
  // that offers no memory access yet, nothing is made up.
  MEMCACHE_Install(4);
  MEMCACHE_Ops.start(0);
  CDeviceDataManager* dm = CDeviceDataManager::Instance();
  const U8 bytes[4] = {1, 2, 3, 4};
  U8 data[4] = {}, st[4] = {};
  {
    CDevice device(false);
    // Written while no device is connected, so these four bytes can only come back from the cache
    // in the reads that follow.
    EXPECT_EQ(dm->WriteMem(0x100, 4, bytes, -1, 0, nullptr), 4);
    EXPECT_EQ(dm->ReadMem(0x100, nullptr, 4, 0, 0, 0, data, st), 4);
    EXPECT_EQ(data[3], 4);
    device.SetConnectedForTest(true);
    device.SetPcForTest(0, true, true, true);
    EXPECT_EQ(dm->ReadMem(0x100, nullptr, 4, 0, 0, 0, data, st), 4) << "halted: served from the cache";
    // The same range was just served in full from the cache; with the bypass flag it must yield no
    // bytes, and either 0 or a negative code passes.
    EXPECT_LT(dm->ReadMem(0x100, nullptr, 4, 0, 0, DATAMGR_FLAG_BYPASS_CACHE, data, st), 1);
    device.SetConnectedForTest(false);
  }
}

}  // namespace

namespace {

// A source location given as an expression resolves through the evaluator
// that the wiring installs.
TEST(ExprIntegration, SourceLocationsThroughTheEvaluator) {
  TEST_EnsureCoreApp("app_tests");
  APP_InstallServices();
  COREHOST_SetPluginsDir(ZELTA_BIN_DIR "/Plugins");
  COREHOST_SelectInputs()->Interactive = false;
  CORE_PLUGIN_CONFIG cfg;
  memset(&cfg, 0, sizeof cfg);
  ASSERT_EQ(COREHOST_SelectPlugin(CORE_ID_CORTEX_M3, &cfg), 0);
  ASSERT_EQ(APP_InitCorePlugin(&cfg), 0);
  ASSERT_EQ(ELF_Open(QStringLiteral(ZELTA_FIRMWARE_DIR "/demo_cm3_O0_dw5.elf")), 0);
  const ELF_SYM_HANDLES f = ELF_FindSymbolsByName("demo_loop_step", true, false, false, false, false);
  ASSERT_FALSE(f.isEmpty());
  CExpression name(QStringLiteral("demo_loop_step"));
  ASSERT_EQ(name.Evaluate(CSrcLoc()), 8);
  // The expected place comes from the symbol handle the expression ended on, while Resolve below
  // starts from the text alone.
  const CSrcLoc want = ELF_GetSymSrcLoc(name.GetResult().handle);
  ASSERT_TRUE(want.IsValid());
  const CSrcLoc got = CSrcLoc::Resolve(QStringLiteral("demo_loop_step"), true);
  EXPECT_EQ(got.fileNo, want.fileNo);
  EXPECT_EQ(got.line, want.line);
  // A lookup by name that does not use the evaluator guards against both routes agreeing on a
  // wrong symbol.
  EXPECT_EQ(got.fileNo, ELF_GetSymSrcLoc(f.first()).fileNo);
  CExpression e(QStringLiteral("sizeof(g_shapes) / sizeof(g_shapes[0])"));
  EXPECT_EQ(e.Evaluate(CSrcLoc()), 4);
  bool ok = false;
  // The quotient is the element count of g_shapes, which needs the program file still open.
  EXPECT_EQ(e.GetResult().GetValueI64(ok), 3);
  ELF_Close();
  APP_DeinitCorePlugin();
}

}  // namespace

namespace {

// Script constants are operands: the built-in ones and one defined after
// its name was first asked for.
TEST(ExprIntegration, ScriptConstantsAsOperands) {
  TEST_EnsureCoreApp("app_tests");
  APP_InstallServices();
  COREHOST_SetPluginsDir(ZELTA_BIN_DIR "/Plugins");
  COREHOST_SelectInputs()->Interactive = false;
  CORE_PLUGIN_CONFIG cfg;
  memset(&cfg, 0, sizeof cfg);
  ASSERT_EQ(COREHOST_SelectPlugin(CORE_ID_CORTEX_M3, &cfg), 0);
  ASSERT_EQ(APP_InitCorePlugin(&cfg), 0);
  TYPEDESC_ClearCache();
  CExpression builtIn(QStringLiteral("RM_RESET_AND_RUN * 10 + CM_ATTACH"));
  ASSERT_GE(builtIn.Evaluate(CSrcLoc()), 0) << builtIn.errorText.toStdString();
  bool ok = false;
  // Operands of 2 and 1 give 2 * 10 + 1 = 21; swapped they would give 12, so a mix-up shows.
  EXPECT_EQ(builtIn.GetResult().GetValueI64(ok), 21);
  CExpression later(QStringLiteral("EXPR_TEST_LIMIT - 1"));
  EXPECT_LT(later.Evaluate(CSrcLoc()), 0) << "not defined yet";
  VXAPI::DefineConst("EXPR_TEST_LIMIT", "EXPR_TEST_LIMIT", 4096);
  // The same object is evaluated again, so its earlier failure must not stick; 4096 - 1 gives
  // 4095.
  ASSERT_GE(later.Evaluate(CSrcLoc()), 0) << later.errorText.toStdString();
  EXPECT_EQ(later.GetResult().GetValueI64(ok), 4095);
  APP_DeinitCorePlugin();
}

}  // namespace
