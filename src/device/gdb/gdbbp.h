// gdbbp.h: breakpoint and watchpoint tables of the GDB back-end, their
// handles, and their insertion with Z/z packets or the maker's monitor
// commands.
// Thread rule: one caller at a time (the thread of the GDB backend table).
#pragma once

#include <map>

#include "device/vexo_api.h"
#include "foundation/types.h"

// The instruction-set bits of a breakpoint's type word (VEXO_BP_MODE_MASK),
// the Z packets' breakpoint types, and the kinds (breakpoint lengths) of the
// two ARM instruction sets.
enum { GDB_BP_MODE_ARM = 1, GDB_BP_MODE_THUMB = 2 };
enum { GDB_Z_SOFTWARE = 0, GDB_Z_HARDWARE = 1, GDB_Z_WRITE = 2, GDB_Z_READ = 3, GDB_Z_ACCESS = 4 };
enum { GDB_BP_KIND_THUMB = 2, GDB_BP_KIND_ARM = 4 };

struct GDB_BREAKPOINT {
  U64 addr;
  I32 zType;      // GDB_Z_SOFTWARE or GDB_Z_HARDWARE
  I32 kind;       // GDB_BP_KIND_*, or the instruction length; 0 unknown
  I32 handle;     // at least 1
  I32 serverNum;  // number from "setbp"; -1 none
  U32 typeFlags;  // probe-API type word
};

struct GDB_WATCHPOINT {
  U64 addr;
  I32 zType;       // GDB_Z_WRITE, GDB_Z_READ or GDB_Z_ACCESS
  I32 length;      // 1, 2, 4; 0 any size
  I32 handle;
  I32 serverNum;   // -1 none
  U32 addrMask;
  U32 data;
  U32 dataMask;    // set bits ignored; 0xFFFFFFFF: no value condition
  U32 access;
  U8 accessMask;
};

extern std::map<I32, GDB_BREAKPOINT> GDB_Breakpoints;
extern std::map<U64, I32> GDB_BreakpointsByAddr;
extern std::map<I32, GDB_WATCHPOINT> GDB_Watchpoints;
extern std::map<U64, I32> GDB_WatchpointsByAddr;
extern I32 GDB_NextHandle;

int GDB_AddBreakpoint(U64 addr, U32 typeFlags, I32* handle);
int GDB_DeleteBreakpoint(I32 handle);
int GDB_InsertBreakpoint(GDB_BREAKPOINT* bp);
int GDB_RemoveBreakpoint(GDB_BREAKPOINT* bp);
int GDB_InsertBreakpointMonitor(GDB_BREAKPOINT* bp);
int GDB_InsertBreakpointZ(GDB_BREAKPOINT* bp);
int GDB_RemoveBreakpointMonitor(GDB_BREAKPOINT* bp);
int GDB_RemoveZ(I32 zType, U64 addr, I32 kindOrLength);
int GDB_GetBreakpointInfo(I32 index, VEXO_BP_INFO* info);
void GDB_DeleteAllBreakpoints(void);

int GDB_AddWatchpoint(const VEXO_DATA_EVENT* event, I32* handle);
int GDB_DeleteWatchpoint(I32 handle);
int GDB_DeleteAllWatchpointsOnTarget(void);
int GDB_InsertWatchpoint(GDB_WATCHPOINT* wp);
int GDB_InsertWatchpointZ(GDB_WATCHPOINT* wp);
int GDB_InsertWatchpointMonitor(GDB_WATCHPOINT* wp);
int GDB_RemoveWatchpoint(GDB_WATCHPOINT* wp);
int GDB_RemoveWatchpointMonitor(GDB_WATCHPOINT* wp);
int GDB_RemoveAllWatchpoints(void);
int GDB_RemoveAllWatchpointsMonitor(void);
int GDB_GetWatchpointInfo(I32 position, VEXO_WP_INFO* info);
void GDB_DeleteAllWatchpoints(void);
