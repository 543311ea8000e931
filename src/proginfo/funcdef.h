// funcdef.h: a function's defining entry among the entries of its name.
// Any thread; takes ProgramInfoMutex.
#pragma once

#include "proginfo/proginfo.h"

// A function's defining entry, the one with code: for the declaration that
// another unit's header gives (no code of its own), the function of that
// name whose code the symbol table names; any other handle is its own.
ELF_SYM_HANDLE ELF_GetFuncDefinition(ELF_SYM_HANDLE h);
