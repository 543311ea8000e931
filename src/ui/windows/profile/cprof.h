// cprof.h: the code profile analysis: the four execution-counter stores
// (live and loaded fetch and skip counts), single-address and range queries
// over them with cached results, line coverage states and the coverage marks
// of the code windows' side bars.
// GUI thread only.
#pragma once

#include <QPixmap>
#include <unordered_map>
#include <vector>
#include "foundation/records.h"
#include "foundation/types.h"
#include "trace/execcnt.h"
#include "trace/rtree.h"

enum CPROF_LINE_COVERAGE {
  CPROF_LINE_NOT_EXECUTED = 0,       // nothing of the line fetched (also invalid input)
  CPROF_LINE_PARTIAL = 1,            // fetched, but some instruction never
  CPROF_LINE_COVERED = 2,            // every instruction fetched, no single-outcome condition
  CPROF_LINE_COND_ALWAYS_TAKEN = 3,  // a conditional instruction always executed
  CPROF_LINE_COND_NEVER_TAKEN = 4,   // a conditional instruction always skipped
};

// No range query looks at more bytes than this.
enum : U64 { CPROF_MAX_RANGE_BYTES = 10000000 };

// Result caches, one per range query.
enum CPROF_CACHE {
  CPROF_CACHE_FETCH,          // fetch count in range
  CPROF_CACHE_SKIP,           // skip count in range
  CPROF_CACHE_LINE_COVERAGE,  // coverage state of the line at start
  CPROF_CACHE_COVERED_INSTS,  // covered instructions
  CPROF_CACHE_PARTIAL_CONDS,  // conditional instructions with one outcome
  CPROF_CACHE_COVERED_LINES,  // covered lines
  CPROF_CACHE_PARTIAL_LINES,  // partially covered lines
  CPROF_CACHE_COUNT
};

// A cache key: a range, end exclusive.
struct CPROF_KEY {
  U64 start;
  U64 end;
  bool operator==(const CPROF_KEY& o) const { return start == o.start && end == o.end; }
};
// The identity a code profile item shares with its range's cache entries.
inline U32 CPROF_RangeHash(U64 start, U64 end) { return (U32)(31u * (U32)start + (U32)end + 22103u); }
struct CPROF_KEY_HASH {
  size_t operator()(const CPROF_KEY& k) const { return CPROF_RangeHash(k.start, k.end); }
};
typedef std::unordered_map<CPROF_KEY, U64, CPROF_KEY_HASH> CPROF_CACHE_MAP;

struct CPROF_STATE {
  EXECCNT_STORE liveFetch;          // fetch counts since the last reset
  EXECCNT_STORE liveSkip;           // skip counts since the last reset
  EXECCNT_STORE loadedFetch;        // fetch counts of a loaded snapshot
  EXECCNT_STORE loadedSkip;         // skip counts of a loaded snapshot
  bool (*isCoverageExcluded)(U64);  // filter of coverage; null: none excluded
  bool (*isLoadExcluded)(U64);      // filter of load; kept for the model, not consulted here
  U64 treeCount;                    // ranges added to the tree
  RTREE_NODE* treeRoot;             // every cached range, for invalidation
  CPROF_CACHE_MAP caches[CPROF_CACHE_COUNT];
  RTREE_LIST scratch;               // ranges collected by one invalidation
  // Addresses invalidated since the analysis last started over, for views
  // that calculate again only what changed. The epoch grows whenever any
  // address may have changed (caches cleared, stores reset, too many).
  U64 changeEpoch;
  std::vector<U64> changedAddrs;
};
extern CPROF_STATE CPROF_State;

// Creates the four stores (live fetch, live skip, loaded fetch, loaded skip)
// for an address width in bytes unless they exist, then resets. Snapshots
// find them by slot, so they must be the first stores of the program:
// 0 when they sit in slots 0 to 3, -1 otherwise.
int CPROF_CreateStores(U32 addressWidth);
// Makes the stores count addresses of the given width: stores made for 32
// bits are made again, empty and in the same slots, for a wider core while
// they are the only stores. 0 when the stores fit the width afterwards.
int CPROF_SetAddrWidth(U32 addressWidth);

// ---- single addresses ----
U64 CPROF_GetFetchCount(U64 addr);
U64 CPROF_GetSkipCount(U64 addr);
U64 CPROF_GetTotalFetchCount();
bool CPROF_IsInstCovered(U64 addr);

// ---- ranges [start, end) ----
U64 CPROF_GetFetchCountInRange(U64 start, U64 end);
U64 CPROF_GetSkipCountInRange(U64 start, U64 end);
U64 CPROF_GetExecCountInRange(U64 start, U64 end);
CPROF_LINE_COVERAGE CPROF_GetLineCoverage(U64 start, U64 end);
U64 CPROF_CountCoveredInsts(U64 start, U64 end);
U64 CPROF_CountPartialCondInsts(U64 start, U64 end);
U64 CPROF_CountCoveredLines(U64 start, U64 end);
U64 CPROF_CountPartiallyCoveredLines(U64 start, U64 end);

// ---- sanity checks, {start, size} ----
U64 CPROF_CountFetchedAddrs(U64 start, U64 size);
U64 CPROF_CountFetchedLines(const QAddrRanges& ranges);

// ---- side-bar marks; a null pixmap is no mark ----
QPixmap CPROF_GetInstCoveragePixmap(U64 addr, int width, int height);
QPixmap CPROF_GetLineCoveragePixmap(U64 start, U64 end, int width, int height);

// ---- maintenance ----
// Drops every cached result that covers the address and notes it changed.
void CPROF_InvalidateAddr(U64 addr);
void CPROF_ClearCaches();
void CPROF_Reset();

// The walk's step and an empty range's length, from the core support
// (2 and 1 until a plug-in supplies them).
U32 CPROF_InstAlign();
U32 CPROF_DefaultInstLen();
// Whether an address holds an instruction start the core support knows.
bool CPROF_IsInstStart(U64 addr);
// The instruction's flags word (INST_FLAG_), 0 when nothing is known.
U32 CPROF_InstFlags(U64 addr);
