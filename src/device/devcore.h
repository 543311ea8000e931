// devcore.h: what the device needs of the target core support (the core
// plug-in and its instruction analysis), which sits above it: one service
// table that the application fills from the core host.
// Thread rule: any thread; each slot is a plain call into the plug-in.
#pragma once

#include "foundation/types.h"

// Instruction flags the device acts on (the core support's analysis sets them).
enum : U32 {
  DEVCORE_INST_FLOW = 0x002,  // does not simply go on to the next instruction
  DEVCORE_INST_LINK = 0x010,  // a call
  DEVCORE_INST_SKIP = 0x100,  // move the PC past it before resuming
  DEVCORE_INST_STOP = 0x200,  // ends a range that may run at once
};

// What the analysis of one instruction tells the device.
struct DEVCORE_INST {
  U32 Length;      // bytes; 0: not an instruction
  U32 Flags;       // DEVCORE_INST_ bits
  I32 StackDelta;  // change of the stack pointer; 0 none
};

/* Services the device needs from the core support; a null slot means "none". */
struct DEVCORE_SERVICES {
  bool (*ready)();                                  // null: no core module initialised
  U32 (*instAlign)();                               // null: 2
  U32 (*addrSize)();                                // address width in bytes; null: 4
  I32 (*pcProbeIndex)();                            // probe index of the PC; null: -1
  I32 (*spProbeIndex)();                            // probe index of the SP; null: -1
  // Forward register map (core register -> probe register); null: none.
  const U32* (*regIndexMap)(U32* count);
  // The plug-in's register entries; null: the entry is missing.
  I32 (*readRegs)(U32 count, const U32* regs, U32 bufSize, U64* values, U8* status);
  I32 (*writeRegs)(U32 count, const U32* regs, U32 bufSize, const U64* values, U8* status);
  I32 (*readSysReg)(const char* name, U32 size, U64* value);
  I32 (*writeSysReg)(const char* name, U32 size, U64* value);
  // Analysis of the instruction at an address; 0 on success. null: nothing known.
  I32 (*analyzeInst)(U64 addr, DEVCORE_INST* out);
  bool (*isDataAddr)(U64 addr);                     // null: code everywhere
  bool (*inCodeRange)(U64 addr);                    // instruction cache code ranges; null: none
  I32 (*bpImplFlags)(U64 addr);                     // null: plug-in lacks it (-1: no flags)
  I32 (*setVectorCatch)(U32 mask);                  // null: plug-in lacks the vector catch
  bool (*semihostingActive)();                      // null: never active
  I32 (*checkSemihostingHalt)(U64 pc, U64* operation, U64* argument);  // null: code 0
  I32 (*onSemihostingDone)(U64 result);             // null: nothing to hand back
};
void DEVCORE_SetServices(const DEVCORE_SERVICES* services);
const DEVCORE_SERVICES& DEVCORE_Get();
U32 DEVCORE_InstAlign();
U32 DEVCORE_AddrSize();
