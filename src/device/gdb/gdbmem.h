// gdbmem.h: the server's memory map, memory reads and writes (m, X and M
// packets) and flash programming with the vFlash packets.
// Thread rule: one caller at a time (the thread of the GDB backend table).
#pragma once

#include <string>
#include <vector>

#include "foundation/types.h"

enum GDB_MEM_TYPES : I32 { GDB_MEM_RAM = 0, GDB_MEM_ROM = 1, GDB_MEM_FLASH = 2 };

struct GDB_MEM_REGION {
  U64 start;       // first address
  U64 length;      // size in bytes
  I32 type;        // GDB_MEM_TYPES
  I32 blockSize;   // flash erase block; -1 for ram and rom
};

struct GDB_MEM_BLOCK {
  U64 addr;
  U64 size;              // 0 when the end overflows
  std::vector<U8> data;
};

extern std::vector<GDB_MEM_REGION> GDB_MemoryMap;
extern std::vector<GDB_MEM_BLOCK> GDB_PendingFlashWrites;
extern U8 GDB_DownloadActive;

// The first memory write that failed since it was last cleared (connect and
// the start of a download clear it): a download that lost a write fails.
struct GDB_WRITE_FAILURE {
  U8 failed;
  U64 addr;    // first address of the chunk the server did not take
  U32 count;   // its byte count
};
extern GDB_WRITE_FAILURE GDB_WriteFailure;

int GDB_ReadMemoryMap(std::string* text);
// 0; -2 a region of unknown type was dropped; -3 the map is refused
// (elements nested too deeply), GDB_MemoryMapError says why.
int GDB_ParseMemoryMap(const std::string& text);
const char* GDB_MemoryMapError(void);
void GDB_ClearMemoryMap(void);
void GDB_AlignToFlashBlocks(U64* start, U64* size);

// Reads items; the number of leading items read, -1 when the first one
// fails. Items the server refuses are remembered while the target stays
// stopped: later reads fail at them without a packet.
int GDB_ReadMemory(U64 addr, U32 itemSize, U32 itemCount, U8* data, U8* status);
// Forgets the memory found unreadable (any packet that may change the
// target's state, a resume or a write, calls it).
void GDB_ForgetUnreadableMemory(void);
int GDB_HexToItems(const std::string& hex, U32 itemSize, U32 itemCount, U8* data, U8* status);
int GDB_WriteMemory(U64 addr, U32 itemSize, U32 itemCount, const U8* data);
int GDB_WriteMemoryPacket(U64 addr, U32 count, const U8* data);
int GDB_QueueDownloadWrite(U64 addr, U32 itemSize, U32 itemCount, const U8* data);
// Forgets what the server taught about writes (X or M) at connect.
void GDB_ResetMemoryState(void);

int GDB_EraseFlash(U64 addr, U64 size);
int GDB_WriteFlash(U64 addr, U64 size, const U8* data);
int GDB_WritePendingFlash(void);
int GDB_FinishFlash(void);
int GDB_FlashErasePacket(U64 addr, U64 size);
int GDB_FlashWritePacket(U64 addr, U32 size, const U8* data);
int GDB_FlashDonePacket(void);
