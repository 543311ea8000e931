// elfcmds.h: the program-file query commands (Elf.GetBaseAddr,
// GetFileClass, GetEntryPointPC, GetEntryFuncPC, GetEndianess, SetConfig
// and PrintSectionInfo), each over its command's current invocation, with
// the value or the error recorded there. They read the program information
// whether or not a window exists.
// GUI thread only.
#pragma once

// The lowest start address of the loaded segments that have a size, else
// the lowest load address of the program information.
void STATE_ElfGetBaseAddr();
// The file class of the open program file; 0 without one.
void STATE_ElfGetFileClass();
void STATE_ElfGetEntryPointPC();
// The start of main's address range; -1 without one.
void STATE_ElfGetEntryFuncPC();
// 1 for a big-endian program, else 0.
void STATE_ElfGetEndianess();
// The reader's configuration flags; a text that is no number gives 0.
void STATE_ElfSetConfig();
// The data sections printed to the log, sorted by name for column 0, else
// by address.
void STATE_ElfPrintSectionInfo();
