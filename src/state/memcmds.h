// memcmds.h: the commands on target memory, registers and the memory map,
// each run over the command's current invocation (its arguments, error and
// result): integer reads and writes, block reads, fills, dumps to and
// loads from files, the access defaults, registers by name and the memory
// segments. The registers are those of the first register window's
// description, reached through STATECMD_SERVICES.
// GUI thread only.
#pragma once

#include "foundation/types.h"

// Target.ReadU64/U32/U16/U8 and Target.WriteU64/U32/U16/U8 by width in
// bytes; another width is refused with a warning.
void STATE_TargetReadX(U8 size);
void STATE_TargetWriteX(U8 size);
void STATE_TargetReadMemory();
void STATE_TargetFillMemory();
void STATE_TargetFillMemoryEx();
void STATE_TargetSaveMemory();
void STATE_TargetLoadMemory();

void STATE_SetAccessWidth();
void STATE_TargetPower();
void STATE_TargetSetEndianess();

// Writes a register by name: 0 done, -1 an unknown name (or no register
// description), -2 the target cannot be reached or runs.
int STATE_SetRegisterByName(const char* name, U64 value);
void STATE_TargetSetReg();
void STATE_TargetGetReg();
void STATE_RegisterGetAddr();

void STATE_TargetLoadMemoryMap();
void STATE_TargetAddMemorySegment();
