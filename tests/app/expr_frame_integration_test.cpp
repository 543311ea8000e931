// Locals and parameters of the halted frame, evaluated as the wiring joins
// the expressions to the core's call stack and the target-data cache to the
// device: the demo firmware halted inside a loop on the simulated Cortex-M3
// and RV32 targets, the values known from its source.
#include "expr_sim_target.h"

namespace {

using exprsim::SimTarget;

struct FrameArch {
  U32 core;
  const char* fixture;
  const char* device;
};

const FrameArch kArchs[] = {{CORE_ID_CORTEX_M3, "demo_cm3_O0_dw5", "VexoSim-CM3"},
                       {CORE_ID_RV32, "demo_rv32_O0_dw5", "VexoSim-RV32"}};

// shape_translate(&g_shapes[1], 2, -1) from demo_init, halted the first
// time it reaches the loop body: the origin moved, no vertex yet.
TEST(ExprFrameIntegration, LocalsAndParametersOfTheHaltedFrame) {
  for (const FrameArch& a : kArchs) {
    SCOPED_TRACE(a.fixture);
    SimTarget t;
    const std::string failed = t.Start(a.core, a.fixture, a.device);
    ASSERT_EQ(failed, "");
    const int line = exprsim::LineOf(ZELTA_SOURCE_DIR "/firmware/demo/shapes.c", "shape->vertices[i].y += dy;");
    ASSERT_GT(line, 0);
    const U64 addr = exprsim::LineAddrInFunction("shape_translate", line);
    ASSERT_NE(addr, ~0ull);
    ASSERT_TRUE(t.RunTo(addr, 2)) << t.halts.log;   // the second vertex (i == 1)

    ASSERT_GE(CCallStack::Instance()->Frames.size(), 1);
    EXPECT_EQ(CCallStack::Instance()->Frames[0].PC, addr);

    struct Case {
      const char* text;
      U64 want;
    } cases[] = {
        {"i", 1},
        {"dx", 2},
        {"dy", (U64)-1},
        {"dx + dy * 10", (U64)-8},
        {"shape == &g_shapes[1]", 1},
        {"shape->vertexCount", 3},
        {"shape->origin.x", 3},
        {"shape->origin.y", 0},
        {"shape->vertices[i].x", 6},        // x already moved by dx, y not yet
        {"shape->vertices[i].y", 0},
        {"shape->vertices[i - 1].y", (U64)-1},
        {"(*shape).vertices[2].y", 6},
        {"sizeof(*shape) == sizeof(g_shapes[0])", 1},
        {"i < shape->vertexCount", 1},
    };
    for (const Case& c : cases) {
      U64 got = 0;
      std::string error;
      EXPECT_TRUE(exprsim::EvalBits(QString::fromLatin1(c.text), &got, &error)) << c.text << ": " << error;
      EXPECT_EQ(got, c.want) << c.text;
    }

    // The parameter's address lies in the stack, just below frame 0's
    // frame base (the CFA of the function).
    CExpression p(QStringLiteral("&dx"));
    ASSERT_GE(p.Evaluate(CSrcLoc()), 0) << p.errorText.toStdString();
    bool ok = false;
    const U64 at = p.GetResult().GetValueU64(ok);
    ASSERT_TRUE(ok);
    const CCallFrame& f0 = CCallStack::Instance()->Frames[0];
    ASSERT_EQ(f0.FrameBaseState, 0);
    EXPECT_LT(at, f0.FrameBase);
    EXPECT_GE(at, f0.FrameBase - 0x40);
  }
}

// After the target runs on and halts again, the cache forgets what it read
// and the same expression gives the new value.
TEST(ExprFrameIntegration, ValuesFollowTheNextHalt) {
  SimTarget t;
  ASSERT_EQ(t.Start(CORE_ID_CORTEX_M3, "demo_cm3_O0_dw5", "VexoSim-CM3"), "");
  const ELF_SYM_HANDLES f = ELF_FindSymbolsByName("demo_loop_step", true, false, false, false, false);
  ASSERT_FALSE(f.isEmpty());
  const int line = exprsim::LineOf(ZELTA_SOURCE_DIR "/firmware/demo/main.c", "++s_steps;");
  const U64 addr = exprsim::LineAddrInFunction("demo_loop_step", line);
  ASSERT_NE(addr, ~0ull);
  CExpression e(QStringLiteral("tick * 100 + s_steps"));
  for (U64 pass = 0; pass < 3; pass++) {
    ASSERT_TRUE(t.RunTo(addr)) << t.halts.log;
    ASSERT_GE(e.Evaluate(CSrcLoc()), 0) << e.errorText.toStdString();
    bool ok = false;
    EXPECT_EQ(e.GetResult().GetValueU64(ok), pass * 100 + pass) << "pass " << pass;
    EXPECT_TRUE(ok);
  }
}

}  // namespace
