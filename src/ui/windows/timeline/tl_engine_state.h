// tl_engine_state.h: the engine's program-wide record, shared by the piece
// processing (tl_engine.cpp) and the merging of pieces (tl_merge.cpp).
// Nothing outside the engine includes it. GUI thread only.
#pragma once

#include "foundation/data/carr.h"
#include "ui/windows/timeline/tl_engine_internal.h"

enum { TL_SAVE_DEPTH = 10 };

// The reconstruction state without its frames.
struct TL_SCALARS {
  U64 curAddr;      // current address (-1 none)
  U64 prevAddr;     // previous address (-1 none)
  U64 position;     // instructions processed in the current piece
  I32 curFunc;      // function of the current address
  I32 prevFunc;     // function of the previous address
  I32 retFunc;      // function expected after the next return (-2 none)
  U8 savedDepth;    // states on the save stack (0..10)
  U8 level;         // current level (127 at the start of a piece)
  U8 lowestSeen;    // 255 at the start
  U8 highestSeen;   // 0 at the start
};

// A saved state: the scalars and the frames lo..hi (the others are the
// cleared frame, or lie above the saved level where nothing reads them
// before opening them anew).
struct TL_SAVED {
  TL_SCALARS s;
  int lo, hi;
  TL_CALL frames[TL_LEVEL_COUNT];
};

struct TL_I32_LIST {
  I32* items;
  U32 count;
  U32 capacity;
};

struct TL_ENGINE {
  TL_FUNC* funcs;              // function table, sorted by start
  I32 funcCount, funcCapacity;
  TL_I32_LIST* handlerCalls;   // per function: a handler's direct callees
  TL_LIST pending[TL_LEVEL_COUNT];  // records of the piece being processed
  TL_LIST context[TL_LEVEL_COUNT];  // records since the last task switch met
  TL_LIST archive[TL_LEVEL_COUNT];  // records of sealed contexts
  TL_LIST taskSwitches;        // TL_TASK_SWITCH records in position order
  CARR_ARRAY offsets;          // one U64 per piece: instructions before it in time
  U64* addrs;                  // pending addresses, newest first
  U64 addrCount, addrCapacity;
  U64 total;                   // T
  U64 received;                // addresses received in total
  U8 lowest, highest;          // levels with records (127 when none)
  U8 hasTaskSwitch;
  U8 stop;                     // the piece stops early
  U64 prevOldest;              // oldest address of the previous piece (-1 none)
  TL_SCALARS st;               // the live state
  TL_CALL frames[TL_LEVEL_COUNT];  // its open frames, one per level
  int minWritten;              // lowest frame written in the piece
  bool framesDirty;            // a frame changed since the last backup
  TL_SAVED backup;
  TL_SAVED stack[TL_SAVE_DEPTH];
  U8 pushLevel[TL_SAVE_DEPTH]; // level whose frame a saved state's entry interrupted
  CTXSWITCH_INFO ctx;
  TL_CTXSWITCH_PROVIDER provider;
  TL_LOG_FN log;
  bool relocate;               // function starts go through the symbol relocation
  U64 liveRecords;             // call records allocated
};

extern TL_ENGINE TL_E;

// Lists: grown to at least `need` (created with capacity 4 and the
// comparator when absent), appended to, freed (with the records when asked),
// and prepended to (the source is emptied; growth to the larger of twice the
// count and the count needed).
bool TL_ListReserve(TL_LIST* l, U64 need, TL_COMPARE compare);
bool TL_ListAppend(TL_LIST* l, void* item, TL_COMPARE compare);
void TL_ListFree(TL_LIST* l, bool freeItems);
bool TL_ListPrepend(TL_LIST* into, TL_LIST* from, TL_COMPARE compare);
void TL_FreeRecord(TL_CALL* r);

// The newest piece's offset element (a constant 0 when none).
const U64* TL_LastOffset();

void TL_ClearState();
void TL_UpdateLevelRange();
// Rebuilds the piece (count entries, newest first); 0 when done, else the
// number of oldest entries processed before it stopped early.
U64 TL_ProcessPiece(U64 count, const U64* entries, bool endsAtTaskSwitch);
const TL_SAVED* TL_GetSavedState(int depth);
// Whether a handler's return into the function (not a handler) goes back to
// what the exception of the saved state interrupted: its function, or the
// landing place of the transfer the exception pre-empted.
bool TL_ReturnsIntoInterrupted(const TL_SAVED* saved, I32 function);
// Whether a handler's return at prev is followed by the same handler's
// first instruction at cur: its exception was pending again (tail-chained),
// a new execution of it.
bool TL_IsHandlerChainedToItself(U64 prev, U64 cur, I32 function);
// Whether the instruction is a call whose known target lies in the function.
bool TL_IsCallInto(U64 addr, I32 function);

// Merging and contexts (tl_merge.cpp).
// startsContext: the piece's oldest instruction is a task switch (nothing
// older belongs to the context the stored data continues).
void TL_MergePiece(U64 newestAddr, U64 prevOldestAddr, bool startsContext);
// *calleeLevel: the piece's level of a callee frame opened for an exception
// taken at its call, whose execution begins in the stored data; -1 none.
I32 TL_ComputeLevelShift(U64 newestAddr, U64 prevOldestAddr, bool startsContext, int* outLevel, int* calleeLevel);
// Nothing is joined at skipLevel (-1: every level is joined), nor a record
// of the function `chained` (TL_FUNC_NONE: none) with its next execution
// that the stored data begins with.
void TL_StitchPiece(int outLevel, U64 pieceLength, int skipLevel, I32 chained);
void TL_ShiftLevels(TL_LIST* lists, int k);
void TL_SealContext();
