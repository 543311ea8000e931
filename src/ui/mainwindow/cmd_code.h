// cmd_code.h: what the command slots ask of the source and disassembly
// windows: whether a step is source-level, the steps themselves. The code
// windows install their calls; a null slot gives the instruction step the
// disassembly window would do (about-to-step, then the step job).
// Thread rule: GUI thread only.
#pragma once

#include "foundation/types.h"

enum CMDCODE_STEPS { CMDCODE_STEP_INTO = 0, CMDCODE_STEP_OVER = 1, CMDCODE_STEP_OUT = 2 };

/* Calls the slots make on the code windows; a null slot means "none". */
struct CMDCODE_SERVICES {
  bool (*sourceWindowActive)();   // the source window is the active code window; null: never
  void (*stepSource)(int step);   // source-level step of CMDCODE_STEPS; null: never source-level
  void (*stepInstruction)(int step);  // CMDCODE_STEP_INTO or _OVER by instruction; null: the plain step job
};
void CMDCODE_SetServices(const CMDCODE_SERVICES* services);
const CMDCODE_SERVICES* CMDCODE_GetServices();  // never null
