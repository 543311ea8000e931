// tl_engine.h: the timeline's reconstruction engine. It turns the flat
// instruction trace (executed addresses, newest first) into call records:
// for every nesting level the executions of functions, exception handlers,
// unknown code and the task switches of an RTOS, stitched together across
// the separately processed stretches ("pieces") of trace.
//
// Positions: position 0 is the oldest instruction processed so far, T - 1
// the newest; the trace store's index of position p is T - 1 - p. Levels run
// from 0 to 254; a callee lies one level above its caller. Row r of the code
// pane is level (lowest level + r).
//
// Procedural module with one program-wide instance; GUI thread only. No
// widgets: tests and benchmarks drive it headless.
#pragma once

#include "foundation/types.h"

struct ELF_FILE;

// Number of nesting levels (0..254); 255 marks "no level".
enum { TL_LEVEL_COUNT = 255, TL_NO_LEVEL = 255, TL_START_LEVEL = 127 };

// Function index values besides table places.
enum { TL_FUNC_UNKNOWN = -1, TL_FUNC_NONE = -2 };

// One execution of a function (also the layout of an open frame). start and
// end (exclusive) are relative to the record's piece; the absolute values add
// *offset.
struct TL_CALL {
  U8 level;          // nesting level 0..254 (TL_GetCall: the row)
  I32 function;      // function-table index, -1 unknown code
  U64 start;         // first instruction's position
  U64 end;           // position after the last instruction
  const U64* offset; // the piece's offset element (never null in a record)
};

inline U64 TL_CallStart(const TL_CALL* c) { return c->start + *c->offset; }
inline U64 TL_CallEnd(const TL_CALL* c) { return c->end + *c->offset; }

typedef I32 (*TL_COMPARE)(const void* key, const void* element);

// Sorted list of record pointers. A search is a binary search with the
// comparator; when no element equals the key, the element the comparator
// last found smaller than the key is taken (one place shared by all lists).
struct TL_LIST {
  void** items;
  U64 capacity;
  U64 count;
  TL_COMPARE compare;  // null: searched linearly
};

// A task switch: the position at which a context begins.
struct TL_TASK_SWITCH {
  U64 position;       // relative to its piece (always 0)
  U64 reserved;
  const U64* offset;  // the piece's offset element
};

inline U64 TL_TaskSwitchPos(const TL_TASK_SWITCH* s) { return s->position + *s->offset; }

// One function-table entry, in the order of the program's address-sorted
// function-symbol list.
struct TL_FUNC {
  I32 symIndex;  // symbol-table index of the function symbol
  U64 start;     // (relocated) start address
  U64 end;       // first address after the function
  U8 isHandler;  // 1: an exception handler (a vector table points at it)
};

// Code addresses at which the RTOS switches tasks; both lists alike.
enum { TL_CTXSWITCH_MAX = 100 };
struct CTXSWITCH_INFO {
  U32 count1;
  U32 count2;
  U64 addrs1[TL_CTXSWITCH_MAX];
  U64 addrs2[TL_CTXSWITCH_MAX];
};
// Fills the information (called before a batch while both counts are 0).
typedef void (*TL_CTXSWITCH_PROVIDER)(CTXSWITCH_INFO* info);
// Log output: a text and a message-flag word.
typedef void (*TL_LOG_FN)(const char* text, U32 flags);

// Kinds of a change of function between two consecutive instructions.
enum TL_TRANSITIONS {
  TL_TR_NONE = 0,
  TL_TR_CALL = 1,
  TL_TR_JUMP = 2,           // the new function replaces the old at its level
  TL_TR_RETURN = 3,
  TL_TR_EXC_ENTRY = 4,
  TL_TR_EXC_AT_CALL = 5,    // exception taken at a call, callee not started
  TL_TR_EXC_RETURN = 6,
  TL_TR_EXC_CHAIN = 7,      // exception return straight into another handler
  TL_TR_ENTER_UNKNOWN = 8,
  TL_TR_LEAVE_UNKNOWN = 9,
};

// The engine's counters as readers copy them before they paint or search.
struct TL_SNAPSHOT {
  U64 total;         // T, positions processed
  U64 received;      // addresses received in total
  U8 lowestLevel;    // lowest level with records (127 when none; 0 after reset)
  U8 highestLevel;   // highest level with records
  U8 hasTaskSwitch;  // 1 when the task switch list has records
  U8 reserved[5];
};

/* ---- lifecycle ------------------------------------------------------- */

// Frees everything, then builds the function table from the program's
// function symbols (empty for a null program: every address is unknown
// code), marks the exception handlers and builds their call lists. The
// provider (may be null) fills the context-switch information.
void TL_Init(const ELF_FILE* program, TL_CTXSWITCH_PROVIDER provider);
// Ends everything; nothing exists again until TL_Init.
void TL_Free();
// Drops all records, offsets and counters (a new recording); the function
// table and handler call lists stay.
void TL_Reset();
// Log callback (null: none).
void TL_SetLogCallback(TL_LOG_FN log);
// Whether function starts are passed through the symbol relocation.
void TL_SetSymbolRelocation(bool active);
// Asks the core plug-in which functions a vector table entry points at.
void TL_MarkExceptionHandlers();
// Context-switch information in use (the provider fills it; tests may set
// it directly). Cleared by TL_Free.
CTXSWITCH_INFO* TL_GetContextSwitchInfo();

/* ---- feeding --------------------------------------------------------- */

// Processes a batch of addresses, newest first; each later batch holds the
// instructions before the previous one in time. An address of -1 marks a
// gap. Returns the number of addresses consumed (0 for an empty batch); a
// dropped tail waits for the next batch.
U32 TL_ProcessInstructions(U32 count, const U64* addrs);

/* ---- reading --------------------------------------------------------- */

void TL_GetSnapshot(TL_SNAPSHOT* out);
U64 TL_GetTotal();           // T
U64 TL_GetReceivedTotal();
U8 TL_GetLowestLevel();
U8 TL_GetHighestLevel();
U8 TL_HasTaskSwitch();

// Number of records of a level (context and archive records).
U64 TL_GetCallCount(U8 level);
// The index-th record of a level in position order, or null (level 255, an
// empty level or an index out of range).
const TL_CALL* TL_GetCallAt(U8 level, I64 index);
// Index of the record of a level whose absolute start equals the position,
// else of the last one that starts before it; -1 when none. The record's
// end is not checked.
I64 TL_FindCallAtOrBefore(U8 level, U64 position);
// Copies the record of level (lowest + row) with level replaced by the row
// and start and end made absolute (offset points at a constant 0). 0, or -1
// when there is no such record or out is null.
I32 TL_GetCall(U8 row, I64 index, TL_CALL* out);

// Task switches in position order.
const TL_LIST* TL_GetTaskSwitchList();
U64 TL_GetTaskSwitchCount();
// Absolute position of the index-th task switch (-1 when out of range).
U64 TL_GetTaskSwitchPosition(U64 index);
// Index of the last task switch at or before the position; -1 when none.
I64 TL_FindTaskSwitchAtOrBefore(U64 position);

// The function table.
I32 TL_GetFuncCount();
const TL_FUNC* TL_GetFunc(I32 function);  // null when out of range
bool TL_IsExceptionHandler(I32 function);
// Function index of an address; -1 when no function holds it.
I32 TL_FindFunction(U64 addr);
// Whether the exception handler calls the function directly.
bool TL_HandlerCalls(I32 handler, I32 function);

// Classifies the change from the previous to the current instruction.
TL_TRANSITIONS TL_ClassifyTransition(U64 currentAddr, U64 previousAddr, I32 currentFunc,
                                     I32 previousFunc, I32 returnFunc);

// Comparators of the lists (absolute starts and positions, unsigned).
I32 TL_CompareCalls(const void* key, const void* element);
I32 TL_CompareTaskSwitches(const void* key, const void* element);
I32 TL_CompareFuncStarts(const void* key, const void* element);
