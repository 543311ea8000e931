// frames.h: a call frame with a valid PC and SP for the call stack tests.
#pragma once

#include "core/callstack.h"

inline CCallFrame TestFrame(U32 index, U64 pc, U64 sp, I32 size) {
  CCallFrame f;
  f.StackId = 0;
  f.FrameIndex = index;
  f.PC = pc;
  f.PCState = 0;
  f.SP = sp;
  f.SPState = 0;
  f.FrameSize = size;
  return f;
}
