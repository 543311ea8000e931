// runcmds.h: the run-control commands (steps by source line or by
// instruction, a new PC, run to a location, reads into the instruction
// cache), each over its command's invocation, and what they ask of the
// source and disassembly windows: whether a step is source-level, the steps
// themselves. The code windows install their calls; a null slot gives the
// instruction step the disassembly window would do (about-to-step, then the
// step job).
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

// Debug.StepInto, Debug.StepOver, Debug.StepOut.
void STATE_StepInto();
void STATE_StepOver();
void STATE_StepOut();
// Debug.SetNextPC (a number), Debug.SetNextStatement (a location).
void STATE_SetNextPC();
void STATE_SetNextStatement();
// Debug.RunTo: runs to a location (a function past its prologue).
void STATE_RunTo();
// Debug.ReadIntoInstCache: each range once.
void STATE_ReadIntoInstCache();
