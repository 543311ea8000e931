// tl_merge.cpp: joining a newly processed piece, which lies before all
// stored data in time, to the stored data, and sealing the current context
// at a task switch.
#include <cstdlib>
#include <cstring>

#include "ui/windows/timeline/tl_engine_state.h"

namespace {

TL_CALL* _tlmLast(const TL_LIST& l) { return l.count ? static_cast<TL_CALL*>(l.items[l.count - 1]) : nullptr; }
TL_CALL* _tlmFirst(const TL_LIST& l) { return l.count ? static_cast<TL_CALL*>(l.items[0]) : nullptr; }

void _tlmRemoveFirst(TL_LIST& l) {
  if (!l.count) return;
  memmove(l.items, l.items + 1, (l.count - 1) * sizeof(void*));
  --l.count;
}

}  // namespace

I32 TL_ComputeLevelShift(U64 newestAddr, U64 prevOldestAddr, bool startsContext, int* outLevel, int* calleeLevel) {
  *calleeLevel = -1;
  // X: the deepest execution still open at the piece's newest instruction.
  TL_CALL* x = nullptr;
  int xl = -1;
  for (int l = 0; l < TL_LEVEL_COUNT; ++l) {
    TL_CALL* r = _tlmLast(TL_E.pending[l]);
    if (!r) continue;
    if (x && r->end < x->end) break;
    x = r;
    xl = l;
  }
  // Z: the deepest execution running at the stored data's oldest instruction.
  TL_CALL* z = nullptr;
  int zl = -1;
  for (int l = 0; l < TL_LEVEL_COUNT; ++l) {
    TL_CALL* r = _tlmFirst(TL_E.context[l]);
    if (!r) continue;
    if (z && TL_CallStart(r) > TL_CallStart(z)) break;
    z = r;
    zl = l;
  }
  *outLevel = TL_E.lowest;
  if (!x || !z) return 0;
  *outLevel = zl;
  I32 shift = zl - xl;
  TL_CALL* y = xl > 0 ? _tlmLast(TL_E.pending[xl - 1]) : nullptr;
  int yl = xl - 1;
  int depth = TL_E.st.savedDepth;
  U64 prev = newestAddr;
  while (x->function != z->function) {
    int kind = TL_ClassifyTransition(prevOldestAddr, prev, z->function, x->function, y ? y->function : TL_FUNC_NONE);
    // A handler's return whose caller the piece does not hold: without a
    // return function the classification can only say "into another
    // handler". Unless the stored data begins at a handler's first
    // instruction (a handler chained to the next), it goes on in the code the
    // handler interrupted, one level below, as had both been one piece. A
    // piece that begins the context holds all of it that precedes the stored
    // data: the handler was entered in another context, and its return
    // continues in its own row, as it does within one piece.
    const TL_FUNC* zf = TL_GetFunc(z->function);
    if (kind == TL_TR_EXC_CHAIN && !y && !startsContext &&
        !(TL_IsExceptionHandler(z->function) && zf && zf->start == prevOldestAddr))
      kind = TL_TR_EXC_RETURN;
    // With the frame below in the piece, the same rule as within a piece.
    if (kind == TL_TR_EXC_CHAIN && y && depth > 0 && TL_ReturnsIntoInterrupted(TL_GetSavedState(depth - 1), z->function))
      kind = TL_TR_EXC_RETURN;
    // An entry goes one level up and a return one level down; a chained
    // exception return stays at its level, one handler in place of another.
    if (kind == TL_TR_CALL || kind == TL_TR_EXC_ENTRY || kind == TL_TR_ENTER_UNKNOWN) {
      --shift;
      --*outLevel;
    } else if (kind == TL_TR_RETURN || kind == TL_TR_EXC_RETURN || kind == TL_TR_LEAVE_UNKNOWN) {
      ++shift;
    }
    if (!((kind == TL_TR_EXC_RETURN || kind == TL_TR_LEAVE_UNKNOWN) && y)) break;
    // The piece ends inside a handler or unknown code that returns into the
    // stored data: go on from the code it interrupted.
    const U64 handlerStart = x->start;
    x = y;
    const int level = yl;
    y = yl > 0 ? _tlmLast(TL_E.pending[yl - 1]) : nullptr;
    --yl;
    if (--depth < 0) break;
    const TL_SAVED* saved = TL_GetSavedState(depth);
    prev = saved ? saved->s.curAddr : ~0ull;
    // The exception was taken at a call before the callee's first
    // instruction, which the stored data begins with: the frame the piece
    // opened for the callee with the handler was no execution of it, and the
    // callee's own starts in the stored data.
    if (x->function == z->function && x->start == handlerStart && TL_IsCallInto(prev, x->function))
      *calleeLevel = level;
  }
  return shift;
}

void TL_ShiftLevels(TL_LIST* lists, int k) {
  if (k == 0) return;
  for (int j = 0; j < TL_LEVEL_COUNT; ++j) {
    int to = j + k;
    to = to < 0 ? 0 : to > 254 ? 254 : to;
    for (U64 i = 0; i < lists[j].count; ++i) static_cast<TL_CALL*>(lists[j].items[i])->level = (U8)to;
  }
  TL_LIST moved[TL_LEVEL_COUNT];
  memset(moved, 0, sizeof moved);
  for (int j = 0; j < TL_LEVEL_COUNT; ++j) {
    const int to = j + k;
    if (to >= 0 && to < TL_LEVEL_COUNT) moved[to] = lists[j];
    else TL_ListFree(&lists[j], true);  // moved past an end: lost
  }
  memcpy(lists, moved, sizeof moved);
}

void TL_StitchPiece(int outLevel, U64 pieceLength, int skipLevel, I32 chained) {
  // G: the span of the stored data at its first occupied level.
  U64 g = 0;
  for (int l = 0; l < TL_LEVEL_COUNT; ++l) {
    const TL_LIST& c = TL_E.context[l];
    if (!c.count) continue;
    const U64 s = TL_CallStart(_tlmFirst(c)), e = TL_CallEnd(_tlmLast(c));
    g = e > s ? e - s : s - e;
    break;
  }
  if (outLevel > 254) outLevel = 254;
  for (int l = outLevel; l >= 0; --l) {
    if (l == skipLevel) continue;
    TL_CALL* p = _tlmLast(TL_E.pending[l]);
    TL_CALL* s = _tlmFirst(TL_E.context[l]);
    if (p && s) {
      // One execution across the border, unless a handler chained to itself
      // there.
      if (p->function == s->function && !(s->function == chained && TL_CallStart(s) == 0)) {
        p->end += s->end - s->start;
        _tlmRemoveFirst(TL_E.context[l]);
        TL_FreeRecord(s);
      }
    } else if (p) {
      p->end += g;
    } else if (s) {
      // Running when the stored data began: it extends back over the piece.
      if (!TL_ListAppend(&TL_E.pending[l], s, TL_CompareCalls)) continue;
      _tlmRemoveFirst(TL_E.context[l]);
      s->end += pieceLength;
      s->offset = TL_LastOffset();
    }
  }
}

void TL_MergePiece(U64 newestAddr, U64 prevOldestAddr, bool startsContext) {
  const int lowest = TL_E.lowest;
  if (TL_E.context[lowest].count) {
    int outLevel = lowest, callee = -1;
    const I32 shift = TL_ComputeLevelShift(newestAddr, prevOldestAddr, startsContext, &outLevel, &callee);
    if (callee >= 0) {
      // Dropped as a handler's return into the callee drops it in one piece.
      TL_LIST& l = TL_E.pending[callee];
      TL_FreeRecord(_tlmLast(l));
      --l.count;
    }
    if (shift) TL_ShiftLevels(TL_E.pending, shift);
    const I32 newest = TL_FindFunction(newestAddr);
    TL_StitchPiece(outLevel, TL_E.st.position, callee >= 0 ? callee + shift : -1,
                   TL_IsHandlerChainedToItself(newestAddr, prevOldestAddr, newest) ? newest : TL_FUNC_NONE);
  }
  for (int l = 0; l < TL_LEVEL_COUNT; ++l)
    if (TL_E.pending[l].count) TL_ListPrepend(&TL_E.context[l], &TL_E.pending[l], TL_CompareCalls);
  int first = 0;
  for (int l = 0; l < TL_LEVEL_COUNT; ++l) {
    if (TL_E.context[l].count) {
      first = l;
      break;
    }
  }
  if (first != lowest) TL_ShiftLevels(TL_E.context, lowest - first);
}

void TL_SealContext() {
  for (int l = 0; l < TL_LEVEL_COUNT; ++l) {
    TL_LIST& c = TL_E.context[l];
    if (c.count) TL_ListPrepend(&TL_E.archive[l], &c, TL_CompareCalls);
    TL_ListFree(&c, true);  // records that could not move are lost
  }
  TL_TASK_SWITCH* ts = static_cast<TL_TASK_SWITCH*>(calloc(1, sizeof(TL_TASK_SWITCH)));
  if (!ts) return;
  ts->offset = TL_LastOffset();
  TL_LIST& l = TL_E.taskSwitches;
  const U64 need = l.count + 1;
  if (need > l.capacity || !l.items) {
    const U64 cap = l.count * 2 > need ? l.count * 2 : need;
    void** grown = static_cast<void**>(realloc(l.items, cap * sizeof(void*)));
    if (!grown) {
      free(ts);
      return;
    }
    l.items = grown;
    l.capacity = cap;
    l.compare = TL_CompareTaskSwitches;
  }
  memmove(l.items + 1, l.items, l.count * sizeof(void*));
  l.items[0] = ts;
  ++l.count;
}
