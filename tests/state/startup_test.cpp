// The start-up rule over a halt's PC and reason, with no window and no
// target: after an attach the first halt other than a reset completes
// start-up; otherwise the completion point does, or the first halt when
// there is none; once per start-up. And which halt is the break at the
// start-up symbol.
#include <gtest/gtest.h>

#include "foundation/app/appvars.h"
#include "state/startupcmds.h"

namespace {

const I64 _NONE = -1;

struct Case {
  const char* what;
  I64 attached, complete, completionPc;
  U64 pc;
  HALT_REASONS reason;
  bool completes;
  I64 attachedAfter;
};

TEST(StartupRule, CompletesOncePerStartUp) {
  const Case cases[] = {
      {"attach: a step completes where it stopped", 1, 0, 0x100, 0x200, HALT_REASON_STEP_INST, true, 0},
      {"attach: a reset keeps it, the point rule completes", 1, 0, _NONE, 0x200, HALT_REASON_RESET, true, 1},
      {"no point: the first halt completes", 0, 0, _NONE, 0x200, HALT_REASON_RESET, true, 0},
      {"the completion point reached", 0, 0, 0x200, 0x200, HALT_REASON_HIDDEN_BP, true, 0},
      {"elsewhere than the point", 0, 0, 0x200, 0x204, HALT_REASON_STEP_INST, false, 0},
      {"already complete", 0, 1, _NONE, 0x200, HALT_REASON_STEP_INST, false, 0},
  };
  for (const Case& c : cases) {
    APPVAR_Set(VAR_FLAG_ATTACHED, c.attached);
    APPVAR_Set(VAR_STARTUP_COMPLETE, c.complete);
    APPVAR_Set(VAR_INITIAL_PROGRAM_OP_COMPLETE, 0);
    APPVAR_Set(VAR_STARTUP_COMPLETION_PC, c.completionPc);
    EXPECT_EQ(STATE_StartupUpdateComplete(c.pc, c.reason), c.completes) << c.what;
    EXPECT_EQ(APPVAR_Get(VAR_STARTUP_COMPLETE), (c.completes || c.complete) ? 1 : 0) << c.what;
    EXPECT_EQ(APPVAR_Get(VAR_FLAG_ATTACHED), c.attachedAfter) << c.what;
    // Once per start-up: the same halt again completes nothing.
    if (c.completes && !c.attachedAfter) {
      EXPECT_FALSE(STATE_StartupUpdateComplete(c.pc, c.reason)) << c.what;
    }
  }
  APPVAR_Set(VAR_FLAG_ATTACHED, 0);
  APPVAR_Set(VAR_STARTUP_COMPLETE, 0);
  APPVAR_Set(VAR_STARTUP_COMPLETION_PC, _NONE);
}

TEST(StartupRule, TheBreakAtTheStartUpSymbol) {
  struct Halt {
    const char* what;
    I64 resetMode, attached, breakPc;
    U64 pc;
    HALT_REASONS reason;
    bool isBreak;
  };
  const Halt halts[] = {
      {"at the symbol", RM_BREAK_AT_SYMBOL, 0, 0x300, 0x300, HALT_REASON_HIDDEN_BP, true},
      {"a reset's halt there", RM_BREAK_AT_SYMBOL, 0, 0x300, 0x300, HALT_REASON_RESET, false},
      {"elsewhere", RM_BREAK_AT_SYMBOL, 0, 0x300, 0x304, HALT_REASON_HIDDEN_BP, false},
      {"after an attach", RM_BREAK_AT_SYMBOL, 1, 0x300, 0x300, HALT_REASON_HIDDEN_BP, false},
      {"no symbol resolved", RM_BREAK_AT_SYMBOL, 0, _NONE, ~0ull, HALT_REASON_HIDDEN_BP, false},
      {"another reset mode", RM_RESET_HALT, 0, 0x300, 0x300, HALT_REASON_HIDDEN_BP, false},
  };
  for (const Halt& h : halts) {
    APPVAR_Set(VAR_RESET_MODE, h.resetMode);
    APPVAR_Set(VAR_FLAG_ATTACHED, h.attached);
    APPVAR_Set(VAR_BREAK_AT_THIS_PC, h.breakPc);
    APPVAR_Set(VAR_RUN_TO_SYMBOL_DONE, 0);
    EXPECT_EQ(STATE_StartupBreakAtSymbolHalt(h.pc, h.reason), h.isBreak) << h.what;
    EXPECT_EQ(APPVAR_Get(VAR_RUN_TO_SYMBOL_DONE), h.isBreak ? 1 : 0) << h.what;
  }
  APPVAR_Set(VAR_FLAG_ATTACHED, 0);
  APPVAR_Set(VAR_BREAK_AT_THIS_PC, _NONE);
  APPVAR_Set(VAR_RESET_MODE, 0);
}

}  // namespace
