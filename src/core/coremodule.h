/* coremodule.h - the core module: instruction analysis and the services built
 * on the core support plug-in (lengths, texts, mapping symbols, symbol
 * lookup, the vector table, register index maps, frame register tables,
 * stack use), over state that the plug-in host sets up and tears down.
 *
 * Thread rule: GUI and device threads; the module state changes only under
 * the device's job-processing mutex (the host takes it).
 */
#ifndef CORE_COREMODULE_H
#define CORE_COREMODULE_H

#include "core/core_plugin_api.h"
#include "foundation/types.h"

class QString;

struct ELF_FILE;

/* Services the core module needs from windows above it; a null slot means
   "none". */
struct CORE_SERVICES {
  /* Address the disassembly window is arranged around; null: no anchor. */
  U64 (*dasmAnchor)();
  /* The first register window's value of a register id (at most 8 bytes):
     0 valid, 1 not; null: 1. */
  I32 (*shownRegValue)(U32 regId, U32 size, U8* buf);
  /* Target-data cache of the zone for memory reads (any thread but the
     device's): 0 and the bytes on a hit, -1 otherwise; null: never a hit. */
  I32 (*cacheRead)(U64 addr, U32 size, U8* buf);
  /* Stores bytes read from the target in that cache; null: not kept. */
  void (*cacheWrite)(U64 addr, U32 size, const U8* buf);
  /* Reads target memory through the device (it chooses the memory zone,
     the access width and whether to halt around the read), one status byte
     per byte (0 read): the bytes read, -1 on failure; null: no target
     memory. */
  I32 (*readMem)(U64 addr, U32 size, U8* buf, U8* status);
  /* Whether the device allows a memory access now (running target with
     background access); null: no. */
  bool (*canAccessMemory)();
};
void CORE_SetServices(const CORE_SERVICES* services);
const CORE_SERVICES* CORE_GetServices();

/* One entry of the mapping symbol table. */
struct CORE_MAPSYM {
  U64 Addr;          /* relocated address */
  U32 ElfIndex;      /* ELF symbol index */
  U8 IsData;         /* starts a data region */
  const char* Name;  /* owned by the program file */
};

namespace Core {

/* ---- module life -------------------------------------------------------- */
I32 InitModule();
void FreeCaches();
void ResetCaches();
I32 BuildRegIndexMap();
I32 SetProgramFile(ELF_FILE* file);
I32 InitProgramTables();
void FreeProgramTables();
I32 BuildMappingSymbolTable();
/* The module's parameters that the reader and the program model take. */
U32 GetInstAlign();
I32 GetSPIndex();
I32 GetPCIndex();
bool IsBulkAnalysisRunning();
U64 GetAnalysedTotal();
/* Forward map entry (probe register of a core register), -1 for none;
   reverse map entry (core register of a probe register), -1 for none. */
I32 GetProbeRegOfCoreReg(U32 coreReg);
I32 GetCoreRegOfProbeReg(U32 probeReg);

/* ---- the instruction information store ---------------------------------- */
/* Lookup: the record's Length, -2 when nothing is stored, -1 for a bad call. */
I32 StoreLookup(INST_INFO* out, U64 addr);
I32 StoreRecord(U64 addr, const INST_INFO* info);
bool StoreReady();

/* ---- analysis ----------------------------------------------------------- */
I32 AnalyzeInst(U32 machine, U64 addr, INST_INFO* info);
U64 AnalyzeAdd(U64 start, U64 end);
U32 GetInstLen(U64 addr);
I32 IsInstStart(U64 addr);
I32 FindNextInstStart(U64 addr, U64* out);
/* The record of the last GetInstLen analysis (stepping reads it). */
const INST_INFO* GetLastAnalysedInst();
/* The record at an address: the store's, else a fresh analysis; false when
   neither gives a non-zero length. */
bool GetInstInfo(U64 addr, INST_INFO* out);

/* ---- texts ------------------------------------------------------------- */
I32 DisassembleInstHooked(U64 addr, char* buf, U32 size);
I32 GetInstText(U64 addr, char* buf /* 512 */);
I32 GetItemText(U64 addr, char* buf, U32 size);
/* FormatDataItemEx of the plug-in under the gate; -1 when not possible. */
I32 FormatDataItemEx(U64 addr, U32 len, char* buf, U32 size);

/* ---- items and regions -------------------------------------------------- */
bool IsDataAddr(U64 addr);
/* Whether [start, end) overlaps one of the program's data sections. */
bool HasDataWithin(U64 start, U64 end);
U32 GetDataItemSize(U64 addr);
U64 GetDataItemSpan(U64 addr);
U32 ClipItemLength(U64 addr, U32 len);
I32 GetMappingSymbolIndex(U64 addr);
I32 FindMappingSymbol(U64 addr);
I32 GetMappingSymbolInfo(I32 pos, const char** name, char* classText /* 64 */, U64* start, U64* end, U8* isData);
I32 GetMappingSymbolElfIndex(U64 addr);
// The mapping symbol (code label) governing an address: its start, whether it
// marks data, and its class text (or its name). False when none governs it.
bool GetCodeLabelAt(U64 addr, U64* start, bool* data, QString* text);
U32 GetMappingSymbolCount();
const CORE_MAPSYM* GetMappingSymbol(U32 pos);
I32 FindSymbolAtAddr(U64 addr, U8 exact, I32 elfType);
I32 ReadProgramValue(U64 addr, U32 len, U64* out);
U32 SwapBytes(U32 size, void* dst, const void* src);
I32 GetVectorTableRange(U64* addr, U64* size);
bool IsVectorTableSection(U32 section);
U32 GetAddrSize(U64 addr);
U32 GetMachineAt(U64 addr);
I32 QueryElfHeader(CP_U32* flags, CP_U32* byteOrder);
U32 GetCTypeSize(U32 typeSet, U32 typeCode);
/* The gate: while connecting, only bytes the program image holds reach the
   plug-in. */
bool PassesGate(U64 addr, U64 len);

/* ---- frame register tables ---------------------------------------------- */
I32 CreateFrameRegSets(U32 columns, U32 regs);
void FreeFrameRegSets();
FRAME_REG_SET* GetFrameRegSet(U32 row, U32 column);
/* The first row of the grid (columns in order), null without a grid. */
FRAME_REG_SET* GetFrameRegSetRow(U32 row, U32* columns);
I32 CopyFrameRegSet(FRAME_REG_SET* dst, const FRAME_REG_SET* src);
I32 SetFrameReg(U32 row, U32 column, U32 reg, U64 value, U8 status);

/* ---- stack use ----------------------------------------------------------- */
I32 GetMaxStackUsage(U32 symIndex);

}  // namespace Core

#endif
