// gdbext.h: the maker's extensions over GDB: probe commands, streaming
// trace, instruction statistics and SWO.
// Thread rule: one caller at a time (the thread of the GDB backend table).
#pragma once

#include <string>

#include "foundation/types.h"

int GDB_ExecCommand(const char* command);
int GDB_StraceConfig(const char* config, U32* value);
int GDB_StraceStart(U32* value);
int GDB_StraceStop(U32* value);
int GDB_StraceRead(U32* pcs, U32 wanted, I32* count);
int GDB_ParseHexWords(const std::string& text, U32* buffer, U32 room);
int GDB_StraceGetInstStats(void* buffer, U32 startAddr, U32 itemCount, U32 itemSize, I32 kind);
int GDB_SwoEnableTarget(U32 cpuHz, U32 swoHz, I32 mode, U32 portMask);
int GDB_SwoDisableTarget(U32 portMask);
int GDB_SwoGetNumBytes(void);
int GDB_SwoRead(U8* buffer, U32 size);
int GDB_SwoControl(I32 command, void* argument);
