// devsnap.h: the host side of debug snapshots and sessions: the items a
// snapshot holds (memory regions, peripheral and core registers), reading
// and writing their bytes, the snapshot store of a load, the texts of the
// console, terminal and sampling setup, the producer header texts, and the
// work that brackets a save or a load. The session file layer calls these
// through its host table, which the application fills with them.
// Thread rule: GUI thread only; memory and registers go through device jobs.
#pragma once

#include <string>
#include <vector>

#include "device/devtypes.h"
#include "foundation/types.h"

// Bits of an item's kind.
enum DEVSNAP_KINDS : U64 {
  DEVSNAP_MEMORY = 1,       // memory region of the snapshot dialog's selection
  DEVSNAP_PERIPH_REG = 2,   // memory-mapped (peripheral) register
  DEVSNAP_CORE_REG = 4,     // core register; Addr is its index
  DEVSNAP_STORED = 8        // kept in the snapshot store instead of the target
};

// One item, exchanged by value with the file layer (24 bytes).
struct DEVSNAP_ITEM {
  U64 Kind;   // DEVSNAP_KINDS bits
  U64 Addr;   // memory address, or a core register's index (-1 invalid)
  U64 Size;   // bytes (8 for a core register)
};

typedef void (*DEVSNAP_PROGRESS)(U64 bytes);

// The texts a snapshot carries.
enum DEVSNAP_TEXTS : int { DEVSNAP_CONSOLE = 0, DEVSNAP_TERMINAL = 1, DEVSNAP_SAMPLING = 2 };

// Project-script events the bracket calls.
enum { DEVSNAP_EVENT_SNAPSHOT_LOAD = 16, DEVSNAP_EVENT_SNAPSHOT_SAVE = 17 };

/* Services the snapshot host needs from above; a null slot means "none". */
struct DEVSNAP_SERVICES {
  // The target-data cache: bytes read (short on failure), and a queued write.
  int (*readMem)(U64 addr, U32 count, I8 width, U32 flags, U8* data, U8* status);
  int (*writeMem)(U64 addr, U32 count, const U8* data, I8 width, U32 flags);
  // Forgets every cached memory byte, and register value when that cache is on.
  void (*forgetTargetData)();
  // The first register window's model: 0 on success; the write is queued.
  int (*readReg)(U32 index, U64* value);
  int (*writeReg)(U32 index, U64 value);
  // A window's whole text; clearing it; feeding one part back (a console
  // message of the default class, terminal text, a sampling setup line).
  std::string (*getText)(DEVSNAP_TEXTS which);
  void (*clearText)(DEVSNAP_TEXTS which);
  void (*addText)(DEVSNAP_TEXTS which, const char* part);
  std::string (*programFilePath)();    // the loaded program file; empty: none
  std::string (*projectFileName)();    // the project file's name
  // What a save takes: core registers and peripheral registers of the
  // register selection, memory regions of the snapshot dialog.
  void (*selection)(std::vector<U32>* coreRegs, std::vector<DEV_ADDR_RANGE>* periphRegs,
                    std::vector<DEV_ADDR_RANGE>* memRegions);
  // Status bar and cursor: a text shows it with progress 0 of 100 and the
  // busy cursor, pending events processed without user input; null hides
  // the progress and restores the cursor.
  void (*busy)(const char* statusText);
  void (*progress)(U32 percent);       // value set, update timer running, events processed
  // Calls the project script's event function when it has one: its result,
  // or the error report's when the script is in error after it; 0 without.
  I32 (*scriptEvent)(int event);
  void (*addDiagnostic)(const char* text);
  void (*showDiagnostics)();           // shows the load diagnostics when there are any
  std::string (*lastFileError)();      // the file layer's last error text
  void (*resetTimeline)();             // all trace and sampling data of the timeline
  void (*updateInstCache)();           // brings the instruction cache in line with memory
  void (*resetRtosTask)();             // back to the CPU's own registers
  void (*markSnapshotLoaded)();        // the main window reports the load at its next update
};
void DEVSNAP_SetServices(const DEVSNAP_SERVICES* services);
const DEVSNAP_SERVICES* DEVSNAP_GetServices();

// The snapshot store.
// Appends an item with its bytes; an item without bytes is read from the
// target when the snapshot is written.
void DEVSNAP_AddItem(const DEVSNAP_ITEM& item, const U8* data, U32 count);
bool DEVSNAP_FindItemData(const DEVSNAP_ITEM& item, std::vector<U8>* data);
void DEVSNAP_ClearStore();
U32 DEVSNAP_GetStoreCount();

// The host callbacks, in the order of the file layer's table.
I32 DEVSNAP_ReadItem(const DEVSNAP_ITEM* item, U8* data, U8* status, DEVSNAP_PROGRESS progress);
I32 DEVSNAP_WriteItem(const DEVSNAP_ITEM* item, const U8* data, DEVSNAP_PROGRESS progress);
U32 DEVSNAP_GetItems(U32 most, DEVSNAP_ITEM* items);
I32 DEVSNAP_Progress(U32 percent);
void DEVSNAP_Error(const char* text);
void DEVSNAP_LoadDone(I32 result);
void DEVSNAP_LoadBegin();
void DEVSNAP_SaveDone();
I32 DEVSNAP_SaveBegin(U32 flags);
I32 DEVSNAP_SetConsoleText(U32 flag, const char* text);
U32 DEVSNAP_GetConsoleText(U32 size, char* buffer);
I32 DEVSNAP_SetTerminalText(U32 flag, const char* text);
U32 DEVSNAP_GetTerminalText(U32 size, char* buffer);
I32 DEVSNAP_SetSamplingSetup(U32 flag, const char* text);
U32 DEVSNAP_GetSamplingSetup(U32 size, char* buffer);
I32 DEVSNAP_GetDeviceName(U32 size, char* buffer);
I32 DEVSNAP_GetCoreName(U32 size, char* buffer);
I32 DEVSNAP_GetProbeFirmware(U32 size, char* buffer);
I32 DEVSNAP_GetProgramFileName(U32 size, char* buffer);
I32 DEVSNAP_GetProjectFileName(U32 size, char* buffer);
I32 DEVSNAP_GetEndianness(U32 size, char* buffer);
