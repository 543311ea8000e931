// gdbregnames.h: a GDB server's register names resolved to the core's own
// register numbers, until the register window answers the GDB client by name.
#pragma once

#include "foundation/types.h"

// Register of the core (core id, bits 24-31 the family) that a GDB server
// names `name`: its id and one debugger index, both the core plug-in's
// register number. 0 found, -1 unknown name or core.
int APP_FindGdbRegister(U32 core, const char* name, I32* regId, I32* indexCount, I32 indexes[8]);
