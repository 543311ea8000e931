/* instcache.h - the instruction cache: the program's executable sections
 * analysed into the instruction store, the code the program file does not
 * supply read from the target into the program image first, and the
 * resulting code ranges.
 *
 * Thread rule: GUI thread only (read completions arrive there), except
 * INSTCACHE_AnalysisDue and INSTCACHE_AnalyseDueAt.
 */
#ifndef CORE_INSTCACHE_H
#define CORE_INSTCACHE_H

#include "foundation/records.h"
#include "foundation/types.h"

/* What the cache needs of the target and the main window; a null slot uses
   the target-data cache and the device, or does nothing. */
struct INSTCACHE_SERVICES {
  /* Requests an asynchronous read of target memory whose answer comes back
     through INSTCACHE_OnReadDone; 0 requested. */
  int (*readMemAsync)(U64 addr, U64 size, U32 flags);
  /* Asks the probe to pre-read a range into its trace cache. */
  void (*readIntoTraceCache)(U64 addr, U64 size);
  /* The main window's InstCacheUpdated(). */
  void (*updated)();
  /* Whether lines a client sent wait to run on the GUI thread: the
     background analysis lets them go first. Null: none ever wait. */
  bool (*linesWaiting)();
};
void INSTCACHE_SetServices(const INSTCACHE_SERVICES* services);

I32 INSTCACHE_Update(U8 preRead);
I32 INSTCACHE_RequestCodeRanges();
I32 INSTCACHE_ReadIntoTraceCache(U8 skipFromFile);
I32 INSTCACHE_UpdateInstInfo();
I32 INSTCACHE_UpdateInstInfoFromSegments();
void INSTCACHE_RequestRead(U64 addr, U64 size, U32 flags);
I32 INSTCACHE_FindPendingRead(U64 addr, U64 size);
void INSTCACHE_OnReadDone(U64 addr, U64 size, const U8* bytes);
bool INSTCACHE_IsSectionFromFile(U32 section);
void INSTCACHE_Clear();
/* Whether code of the program is still to be analysed: a large program's
   code is analysed while the event loop idles. AnalyseDueAt analyses the
   piece holding an address first, for the store's lookups (on the GUI
   thread; on another it does nothing); AnalyseAllDue finishes at once. */
bool INSTCACHE_AnalysisDue();
void INSTCACHE_AnalyseDueAt(U64 addr);
void INSTCACHE_AnalyseAllDue();
/* The merged code ranges that memory access consults. */
const QAddrRanges& INSTCACHE_GetCodeRanges();
/* The parts of [start, end) that lie in those code ranges or the program's
   code sections, merged and in address order: the addresses the store
   holds instructions for. A walk over a symbol's bytes goes through these,
   so that a symbol whose size reaches far past the program's code costs no
   more than its code. */
QAddrRanges INSTCACHE_CodeWithin(U64 start, U64 end);
/* Calls visit(a) for every align-th address of those parts, each part from
   its start aligned down. */
template <class Visit>
void INSTCACHE_ForEachCodeAddr(U64 start, U64 end, U32 align, Visit&& visit) {
  for (const CAddrRange& part : INSTCACHE_CodeWithin(start, end))
    for (U64 a = part.start - part.start % align; a < part.End(); a += align) {
      visit(a);
      if (a + align < a) break;
    }
}
U32 INSTCACHE_PendingReadCount();

#endif
