// gdbbp.h: breakpoint and watchpoint tables of the GDB back-end, their
// handles, and their insertion with Z/z packets or the maker's monitor
// commands.
// Thread rule: one caller at a time (the thread of the GDB backend table).
#pragma once

#include <map>

#include "device/vexo_api.h"
#include "foundation/types.h"

struct GDB_BREAKPOINT {
  U64 addr;
  I32 zType;      // 0 software, 1 hardware
  I32 kind;       // 4, 2, or the instruction length; 0 unknown
  I32 handle;     // at least 1
  I32 serverNum;  // number from "setbp"; -1 none
  U32 typeFlags;  // probe-API type word
};

struct GDB_WATCHPOINT {
  U64 addr;
  I32 zType;       // 2 write, 3 read, 4 access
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
