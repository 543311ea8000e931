// elf_services.h: what the ELF reader needs from the core support layer
// above it: the target core's instruction alignment and its stack-pointer
// and program-counter register numbers. src/app installs the table from the
// core host after a plug-in is initialised or reconfigured.
// Any thread reads; the table is installed on the GUI thread.
#pragma once

#include "foundation/types.h"

// A null table or slot means "no core configured".
struct ELF_SERVICES {
  U32 (*instAlignment)();   // step of instruction addresses; null or 0: 1 (the Thumb bit stays)
  I32 (*spRegIndex)();      // stack-pointer register number; null: 13 (ARM numbering)
  I32 (*pcRegIndex)();      // program-counter register number; null: 15 (ARM numbering)
};
void ELF_SetServices(const ELF_SERVICES* services);
const ELF_SERVICES* ELF_GetServices();

// The values through the table, with the defaults above.
U32 ELF_InstAlignment();
// The alignment this thread reads with in place of the table's (0: the
// table's again): a read ahead of the core's configuration takes the one
// the core of the file's machine will give.
void ELF_SetThreadInstAlignment(U32 align);
I32 ELF_SpRegIndex();
I32 ELF_PcRegIndex();
