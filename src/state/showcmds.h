// showcmds.h: the Show commands: a symbol, address, source location or
// expression resolved and brought into view in the source, disassembly,
// memory, memory usage, register and call graph windows, and the symbol a
// pointer points to. They reach the windows through the table of
// windowcmds.h. A Show command that hands its work to another one calls
// that command's function, so only the outer command is echoed.
// GUI thread only.
#pragma once

#include <QString>

#include "elf/parser/elf_api.h"
#include "foundation/types.h"

void STATE_ShowPtrValueSource();
void STATE_ShowPtrValueDisassembly();
void STATE_ShowPtrValueData();
void STATE_ShowData();
void STATE_ShowMemory();
void STATE_ShowMemoryMap();
void STATE_ShowSource();
void STATE_ShowDefinition();
void STATE_ShowDeclaration();
void STATE_ShowDisassembly();
void STATE_ShowCallGraph();

// The value of a pointer expression and the program symbol at it (with its
// size); false with the failure recorded for the command.
bool STATE_ResolvePointerValue(I32 cmd, const QString& text, U64* value, ELF_SYM_HANDLE* symbol, U32* size);

// The part of a source line a Show command selects: the symbol's name where
// it occurs on the line, else from the location's column (1-based; 0: the
// line without a selection).
void STATE_LineSelection(const QString& line, const QString& name, U32 column, U32* at, int* length);
// The range the memory usage window shows around an address: four sizes
// below it and eight sizes wide, saturating at both ends of the space.
void STATE_MemoryMapView(U64 address, U64 size, U64* start, U64* span);
