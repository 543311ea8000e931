// tl_engine.cpp: the timeline reconstruction engine: the function table,
// instruction information, the classification of transitions and the
// rebuilding of one piece of trace into call records. Joining pieces and
// sealing contexts is tl_merge.cpp.
#include "ui/windows/timeline/tl_engine_state.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/corehost.h"
#include "core/coremodule.h"
#include "elf/parser/elf_query.h"

TL_ENGINE TL_E;

namespace {

const U64 _tleZeroOffset = 0;

bool _tleCoreInstInfo(U64 addr, U32* flags, U64* target) {
  INST_INFO info;
  memset(&info, 0, sizeof info);
  if (!Core::GetInstInfo(addr, &info)) return false;
  *flags = info.Flags;
  U64 t = info.Target ? info.Target : ~0ull;
  if ((info.Flags & 0x2) && (info.Flags & 0x40) && t != ~0ull) {
    // The branch reads its target from memory (a literal load into the PC).
    const U32 size = Core::GetAddrSize(addr);
    U64 v = 0;
    if (Core::ReadProgramValue(t, size, &v) == 0) {
      t = v;
    } else {
      U8 buf[8] = {};
      if (COREHOST_ReadMemHalted(t, size, buf) == (I32)size) {
        v = 0;
        for (U32 i = 0; i < size && i < 8; ++i) v |= (U64)buf[i] << (8 * i);
        t = v;
      } else {
        t = ~0ull;
      }
    }
  }
  *target = t;
  return true;
}

TL_INSTINFO_FN _tleInfoSource = _tleCoreInstInfo;
U32 _tleAlignOverride = 0, _tleMaxLenOverride = 0;
bool _tleFullStateCopy = false;

U32 _tleInstAlign() {
  if (_tleAlignOverride) return _tleAlignOverride;
  const CORE_STATIC_INFO* s = COREHOST_GetStaticInfo();
  return s && s->InstAlign ? s->InstAlign : 2;
}

U32 _tleMaxInstLen() {
  if (_tleMaxLenOverride) return _tleMaxLenOverride;
  const CORE_STATIC_INFO* s = COREHOST_GetStaticInfo();
  return s && s->MaxInstLen ? s->MaxInstLen : 1;
}

}  // namespace

/* ---- lists ------------------------------------------------------------- */

bool TL_ListReserve(TL_LIST* l, U64 need, TL_COMPARE compare) {
  if (!l->items) {
    const U64 cap = std::max<U64>(4, need);
    l->items = static_cast<void**>(malloc(cap * sizeof(void*)));
    if (!l->items) return false;
    l->capacity = cap;
    l->count = 0;
    l->compare = compare;
    return true;
  }
  if (need <= l->capacity) return true;
  const U64 cap = std::max(need, l->capacity * 2);
  void** grown = static_cast<void**>(realloc(l->items, cap * sizeof(void*)));
  if (!grown) return false;
  l->items = grown;
  l->capacity = cap;
  return true;
}

bool TL_ListAppend(TL_LIST* l, void* item, TL_COMPARE compare) {
  if (!TL_ListReserve(l, l->count + 1, compare)) return false;
  l->items[l->count++] = item;
  return true;
}

void TL_FreeRecord(TL_CALL* r) {
  if (!r) return;
  free(r);
  --TL_E.liveRecords;
}

void TL_ListFree(TL_LIST* l, bool freeItems) {
  if (freeItems && l->items)
    for (U64 i = 0; i < l->count; ++i) TL_FreeRecord(static_cast<TL_CALL*>(l->items[i]));
  free(l->items);
  memset(l, 0, sizeof *l);
}

bool TL_ListPrepend(TL_LIST* into, TL_LIST* from, TL_COMPARE compare) {
  if (!from->count) return true;
  const U64 need = into->count + from->count;
  if (into->items && need > into->capacity) {
    const U64 cap = std::max(into->count * 2, need);
    void** grown = static_cast<void**>(realloc(into->items, cap * sizeof(void*)));
    if (!grown) return false;
    into->items = grown;
    into->capacity = cap;
  } else if (!TL_ListReserve(into, need, compare)) {
    return false;
  }
  memmove(into->items + from->count, into->items, into->count * sizeof(void*));
  memcpy(into->items, from->items, from->count * sizeof(void*));
  into->count = need;
  from->count = 0;
  return true;
}

const U64* TL_LastOffset() {
  CARR_ARRAY& a = TL_E.offsets;
  if (!a.count || !a.chunks) return &_tleZeroOffset;
  const U64 per = a.chunkSize / a.elementSize;
  const U64 i = a.count - 1;
  return reinterpret_cast<const U64*>(a.chunks[i / per] + (i % per) * a.elementSize);
}

const U64* TL_ZeroOffset() { return &_tleZeroOffset; }

/* ---- comparators ------------------------------------------------------- */

namespace {
const void* _tleLastSmaller = nullptr;  // shared by the engine's lists
}

I32 TL_CompareCalls(const void* key, const void* element) {
  if (!key) return -1;
  if (!element) return 1;
  const U64 k = TL_CallStart(static_cast<const TL_CALL*>(key));
  const U64 e = TL_CallStart(static_cast<const TL_CALL*>(element));
  if (k == e) return 0;
  if (k < e) return -1;
  _tleLastSmaller = element;
  return 1;
}

I32 TL_CompareTaskSwitches(const void* key, const void* element) {
  if (!key) return -1;
  if (!element) return 1;
  const U64 k = TL_TaskSwitchPos(static_cast<const TL_TASK_SWITCH*>(key));
  const U64 e = TL_TaskSwitchPos(static_cast<const TL_TASK_SWITCH*>(element));
  if (k == e) return 0;
  if (k < e) return -1;
  _tleLastSmaller = element;
  return 1;
}

I32 TL_CompareFuncStarts(const void* key, const void* element) {
  if (!key) return -1;
  if (!element) return 1;
  const U64 k = static_cast<const TL_FUNC*>(key)->start;
  const U64 e = static_cast<const TL_FUNC*>(element)->start;
  if (k == e) return 0;
  if (k < e) return -1;
  _tleLastSmaller = element;
  return 1;
}

/* ---- function table ---------------------------------------------------- */

namespace {

void _tleSortFunctions() {
  std::stable_sort(TL_E.funcs, TL_E.funcs + TL_E.funcCount,
                   [](const TL_FUNC& a, const TL_FUNC& b) { return a.start < b.start; });
}

bool _tleAppendFunction(const TL_FUNC& f) {
  if (TL_E.funcCount == TL_E.funcCapacity) {
    const I32 cap = TL_E.funcCapacity ? TL_E.funcCapacity * 2 : 4;
    TL_FUNC* grown = static_cast<TL_FUNC*>(realloc(TL_E.funcs, (size_t)cap * sizeof(TL_FUNC)));
    if (!grown) return false;
    TL_E.funcs = grown;
    TL_E.funcCapacity = cap;
  }
  TL_E.funcs[TL_E.funcCount++] = f;
  return true;
}

void _tleFreeHandlerCalls() {
  if (TL_E.handlerCalls) {
    for (I32 i = 0; i < TL_E.funcCount; ++i) free(TL_E.handlerCalls[i].items);
    free(TL_E.handlerCalls);
  }
  TL_E.handlerCalls = nullptr;
}

// Every exception handler's direct callees, found by walking its code.
void _tleBuildHandlerCallLists() {
  _tleFreeHandlerCalls();
  if (TL_E.funcCount <= 0) return;
  TL_E.handlerCalls = static_cast<TL_I32_LIST*>(calloc((size_t)TL_E.funcCount, sizeof(TL_I32_LIST)));
  if (!TL_E.handlerCalls) return;
  const U32 align = _tleInstAlign();
  for (I32 h = 0; h < TL_E.funcCount; ++h) {
    const TL_FUNC& f = TL_E.funcs[h];
    if (!f.isHandler || f.start == ~0ull) continue;
    TL_I32_LIST& l = TL_E.handlerCalls[h];
    for (U64 a = f.start / align * align; a < f.end; a += align) {
      U32 flags = 0;
      U64 target = ~0ull;
      if (!_tleInfoSource(a, &flags, &target)) continue;
      if (!(flags & 0x10) || target == ~0ull) continue;
      const I32 callee = TL_FindFunction(target);
      if (callee == -1) continue;
      if (l.count == l.capacity) {
        const U32 cap = l.capacity ? l.capacity * 2 : 4;
        I32* grown = static_cast<I32*>(realloc(l.items, cap * sizeof(I32)));
        if (!grown) continue;
        l.items = grown;
        l.capacity = cap;
      }
      l.items[l.count++] = callee;
      if (a + align < a) break;
    }
    if (!l.count) {
      free(l.items);
      l = TL_I32_LIST{};
    }
  }
}

void _tleCreateContainers() {
  TL_E.taskSwitches = TL_LIST{};
  TL_ListReserve(&TL_E.taskSwitches, 4, TL_CompareTaskSwitches);
  free(TL_E.addrs);
  TL_E.addrs = static_cast<U64*>(malloc(4 * sizeof(U64)));
  TL_E.addrCapacity = TL_E.addrs ? 4 : 0;
  TL_E.addrCount = 0;
  CARR_Destroy(&TL_E.offsets);
  memset(&TL_E.offsets, 0, sizeof TL_E.offsets);
  TL_E.offsets.chunkSize = 1000;
  TL_E.offsets.elementSize = 8;
}

}  // namespace

I32 TL_FindFunction(U64 addr) {
  // The last entry that starts at or before the address, whatever ran
  // before: the current function answers only when it is that entry (a
  // range that runs on over the next function's start, as an assembly
  // routine's into its alias, would otherwise hold the address only while
  // it runs).
  const I32 cur = TL_E.st.curFunc;
  if (cur >= 0 && cur < TL_E.funcCount && addr >= TL_E.funcs[cur].start && addr < TL_E.funcs[cur].end &&
      (cur + 1 == TL_E.funcCount || TL_E.funcs[cur + 1].start > addr))
    return cur;
  I32 lo = 0, hi = TL_E.funcCount;
  while (lo < hi) {
    const I32 mid = lo + (hi - lo) / 2;
    if (TL_E.funcs[mid].start <= addr) lo = mid + 1;
    else hi = mid;
  }
  const I32 i = lo - 1;
  if (i < 0) return -1;
  const TL_FUNC& f = TL_E.funcs[i];
  return addr >= f.start && addr < f.end ? i : -1;
}

bool TL_HandlerCalls(I32 handler, I32 function) {
  if (!TL_E.handlerCalls || handler < 0 || handler >= TL_E.funcCount) return false;
  const TL_I32_LIST& l = TL_E.handlerCalls[handler];
  for (U32 i = 0; i < l.count; ++i)
    if (l.items[i] == function) return true;
  return false;
}

I32 TL_GetFuncCount() { return TL_E.funcCount; }
const TL_FUNC* TL_GetFunc(I32 function) {
  return function >= 0 && function < TL_E.funcCount ? &TL_E.funcs[function] : nullptr;
}
bool TL_IsExceptionHandler(I32 function) {
  return function >= 0 && function < TL_E.funcCount && TL_E.funcs[function].isHandler;
}

void TL_MarkExceptionHandlers() {
  U64 addr = 0, size = 0;
  Core::GetVectorTableRange(&addr, &size);
  if (TL_E.log) {
    char text[1000];
    snprintf(text, sizeof text, "Assuming vector table at base address 0x%llX with size %llu bytes.",
             (unsigned long long)addr, (unsigned long long)size);
    TL_E.log(text, 0x19);
  }
  const CORE_PLUGIN_API* api = COREHOST_GetPluginApi();
  if (!api || !api->QueryVectorTableEntry) return;
  for (I32 i = 0; i < TL_E.funcCount; ++i) {
    CP_I32 flag = 0;
    if (api->QueryVectorTableEntry(TL_E.funcs[i].start, addr, size, &flag) == 0) TL_E.funcs[i].isHandler = flag == 1;
  }
}

/* ---- lifecycle --------------------------------------------------------- */

void TL_SetLogCallback(TL_LOG_FN log) { TL_E.log = log; }
void TL_SetSymbolRelocation(bool active) { TL_E.relocate = active; }
CTXSWITCH_INFO* TL_GetContextSwitchInfo() { return &TL_E.ctx; }
void TL_SetInstInfoSource(TL_INSTINFO_FN source) { _tleInfoSource = source ? source : _tleCoreInstInfo; }
void TL_SetInstGeometry(U32 align, U32 maxLen) {
  _tleAlignOverride = align;
  _tleMaxLenOverride = maxLen;
}
void TL_SetFullStateCopy(bool on) { _tleFullStateCopy = on; }

void TL_Reset() {
  for (int l = 0; l < TL_LEVEL_COUNT; ++l) {
    TL_ListFree(&TL_E.archive[l], true);
    TL_ListFree(&TL_E.context[l], true);
    TL_ListFree(&TL_E.pending[l], true);
  }
  TL_E.total = TL_E.received = 0;
  TL_E.lowest = TL_E.highest = 0;
  TL_E.hasTaskSwitch = 0;
  TL_ClearState();
  for (U64 i = 0; i < TL_E.taskSwitches.count; ++i) free(TL_E.taskSwitches.items[i]);
  TL_ListFree(&TL_E.taskSwitches, false);
  _tleCreateContainers();
  TL_E.prevOldest = ~0ull;
  TL_E.stop = 0;
}

void TL_Free() {
  _tleFreeHandlerCalls();
  TL_Reset();
  TL_ListFree(&TL_E.taskSwitches, false);
  // Emptied with its sizes kept: instructions fed before the next program's
  // start are taken as unknown code, never a division by a zero size.
  CARR_Destroy(&TL_E.offsets);
  free(TL_E.funcs);
  TL_E.funcs = nullptr;
  TL_E.funcCount = TL_E.funcCapacity = 0;
  free(TL_E.addrs);
  TL_E.addrs = nullptr;
  TL_E.addrCount = TL_E.addrCapacity = 0;
  TL_E.provider = nullptr;
  TL_E.total = TL_E.received = 0;
  TL_E.lowest = TL_E.highest = TL_E.hasTaskSwitch = 0;
  memset(&TL_E.ctx, 0, sizeof TL_E.ctx);
  TL_ClearState();
  TL_E.stop = 0;
}

namespace {

void _tleInitCommon(TL_CTXSWITCH_PROVIDER provider) {
  TL_Free();
  if (provider) TL_E.provider = provider;
  _tleCreateContainers();
  TL_E.prevOldest = ~0ull;
  TL_E.lowest = TL_E.highest = 0;
}

}  // namespace

void TL_Init(const ELF_FILE* program, TL_CTXSWITCH_PROVIDER provider) {
  _tleInitCommon(provider);
  if (program) {
    const U32 n = ELFAPI_GetFuncSymCount(program);
    for (U32 i = 0; i < n; ++i) {
      TL_FUNC f{};
      f.symIndex = (I32)ELFAPI_GetFuncSymIndex(program, i);
      const ELF_SYM_HANDLE h = ELFAPI_GetElfSymHandle(program, (U32)f.symIndex);
      f.start = ELFAPI_GetElfSymAddr(h);
      if (TL_E.relocate) f.start = ELFAPI_RelocateAddr(f.start, 1, 0);
      f.end = f.start + ELFAPI_GetSymSize(h);
      if (f.end < f.start) f.end = ~0ull;
      _tleAppendFunction(f);  // an entry that cannot be stored is skipped
    }
    _tleSortFunctions();
  }
  TL_MarkExceptionHandlers();
  _tleBuildHandlerCallLists();
}

void TL_InitWithFunctions(const TL_FUNC* funcs, I32 count, TL_CTXSWITCH_PROVIDER provider) {
  _tleInitCommon(provider);
  for (I32 i = 0; i < count; ++i) _tleAppendFunction(funcs[i]);
  _tleSortFunctions();
  _tleBuildHandlerCallLists();
}

/* ---- reconstruction state ---------------------------------------------- */

namespace {

const TL_CALL _tleClearedFrame = {TL_NO_LEVEL, TL_FUNC_NONE, 0, 0, nullptr};

void _tleClearSaved(TL_SAVED& s) {
  memset(&s.s, 0, sizeof s.s);
  s.lo = TL_LEVEL_COUNT;
  s.hi = -1;
}

}  // namespace

void TL_ClearState() {
  TL_SCALARS& st = TL_E.st;
  st.curAddr = st.prevAddr = ~0ull;
  st.position = 0;
  st.curFunc = st.prevFunc = st.retFunc = TL_FUNC_NONE;
  st.savedDepth = 0;
  st.level = TL_START_LEVEL;
  st.lowestSeen = 255;
  st.highestSeen = 0;
  for (int l = 0; l < TL_LEVEL_COUNT; ++l) TL_E.frames[l] = _tleClearedFrame;
  TL_E.minWritten = TL_LEVEL_COUNT;
  TL_E.framesDirty = true;
  _tleClearSaved(TL_E.backup);
  for (TL_SAVED& s : TL_E.stack) _tleClearSaved(s);
}

namespace {

TL_SCALARS& tleS = TL_E.st;

void _tleMarkWritten(int level) {
  if (level < TL_E.minWritten) TL_E.minWritten = level;
  TL_E.framesDirty = true;
}

// Step 3c: the state before this instruction, for a push that follows.
// Restoring reads the frames at and below the saved level only (the ones
// above are opened afresh before they are read), and none below the lowest
// frame ever written in the piece, so only those are copied, and only when
// a frame changed since the last copy.
void _tleBackup() {
  TL_SAVED& b = TL_E.backup;
  b.s = tleS;
  if (_tleFullStateCopy) {
    memcpy(b.frames, TL_E.frames, sizeof b.frames);
    b.lo = 0;
    b.hi = TL_LEVEL_COUNT - 1;
    return;
  }
  const int lo = TL_E.minWritten, hi = tleS.level;
  if (!TL_E.framesDirty && b.lo == lo && b.hi == hi) return;
  for (int l = lo; l <= hi; ++l) b.frames[l] = TL_E.frames[l];
  b.lo = lo;
  b.hi = hi;
  TL_E.framesDirty = false;
}

void _tleCopySaved(TL_SAVED& to, const TL_SAVED& from) {
  to.s = from.s;
  to.lo = from.lo;
  to.hi = from.hi;
  for (int l = from.lo; l <= from.hi; ++l) to.frames[l] = from.frames[l];
}

void _tlePushSavedState() {
  if (tleS.savedDepth >= TL_SAVE_DEPTH) return;
  _tleCopySaved(TL_E.stack[tleS.savedDepth], TL_E.backup);
  TL_E.pushLevel[tleS.savedDepth] = tleS.level;
  ++tleS.savedDepth;
}

// The state of a saved slot becomes the live state; frames the slot did
// not copy are cleared, as they were when it was taken.
void _tleLoadSaved(const TL_SAVED& from) {
  tleS = from.s;
  const int top = std::max<int>(from.hi, tleS.level);
  for (int l = std::min(from.lo, TL_E.minWritten); l <= top && l < TL_LEVEL_COUNT; ++l)
    TL_E.frames[l] = l >= from.lo && l <= from.hi ? from.frames[l] : _tleClearedFrame;
  TL_E.framesDirty = true;
}

void _tleOpen(I32 function) {
  TL_CALL& f = TL_E.frames[tleS.level];
  f = TL_CALL{};
  f.level = tleS.level;
  f.function = function;
  f.start = tleS.position;
  _tleMarkWritten(tleS.level);
}

void _tleRaise() {
  if (tleS.level < 254) ++tleS.level;
}

I32 _tleFrameBelow() { return tleS.level > 0 ? TL_E.frames[tleS.level - 1].function : TL_FUNC_NONE; }

// The kinds that leave a frame: a chained exception return leaves the
// handler's frame too (another handler takes its place).
bool _tleIsReturnKind(int kind) {
  return kind == TL_TR_RETURN || kind == TL_TR_EXC_RETURN || kind == TL_TR_EXC_CHAIN || kind == TL_TR_LEAVE_UNKNOWN;
}

void _tleCloseFrame(int kind) {
  TL_CALL& f = TL_E.frames[tleS.level];
  f.end = tleS.position;
  _tleMarkWritten(tleS.level);
  if (f.level < TL_NO_LEVEL && f.start < tleS.position && f.function != TL_FUNC_NONE) {
    TL_CALL* r = static_cast<TL_CALL*>(malloc(sizeof(TL_CALL)));
    if (r) {
      *r = f;
      r->offset = TL_LastOffset();
      if (TL_ListAppend(&TL_E.pending[f.level], r, TL_CompareCalls)) ++TL_E.liveRecords;
      else free(r);
    }
  }
  if (tleS.level) --tleS.level;
  if (!_tleIsReturnKind(kind)) return;
  if (tleS.level < tleS.lowestSeen) {
    // The function returned into was running before the piece began.
    if (tleS.level) --tleS.level;
    if (tleS.level < 254) ++tleS.level;
    _tleOpen(tleS.curFunc);
    TL_E.frames[tleS.level].start = 0;
    if (kind != TL_TR_RETURN) TL_E.stop = 1;
  } else if (kind == TL_TR_RETURN && tleS.curFunc != tleS.retFunc) {
    // A return into an unexpected function ends the callee and its caller.
    _tleCloseFrame(TL_TR_NONE);
    _tleRaise();
    _tleOpen(tleS.curFunc);
  }
}

void _tleCloseOpenFrames() {
  while (tleS.level >= tleS.lowestSeen && tleS.level != 0) _tleCloseFrame(TL_TR_NONE);
  for (int l = 0; l < TL_LEVEL_COUNT; ++l) TL_E.frames[l] = _tleClearedFrame;
  TL_E.minWritten = TL_LEVEL_COUNT;
  TL_E.framesDirty = true;
  tleS.retFunc = TL_FUNC_NONE;
}

bool _tleInstInfo(U64 addr, U32* flags, U64* target) {
  *flags = 0;
  *target = ~0ull;
  if (addr == ~0ull) return false;
  if (!_tleInfoSource(addr, flags, target)) {
    *flags = 0;
    *target = ~0ull;
    return false;
  }
  return true;
}

// The level of the nearest open frame of the function below the current
// one (within the piece), or -1.
int _tleOpenFrameBelow(I32 function) {
  for (int l = (int)tleS.level - 1; l >= (int)tleS.lowestSeen && l >= 0; --l)
    if (TL_E.frames[l].level != TL_NO_LEVEL && TL_E.frames[l].function == function) return l;
  return -1;
}

// A return lands in a function open further down than its caller: the
// frames above it end with the return, and so do the exceptions whose
// interrupted frames lay above it. True when it was so.
bool _tleUnwindTo(I32 function) {
  const int to = _tleOpenFrameBelow(function);
  if (to < 0 || to + 1 == (int)tleS.level) return false;
  while ((int)tleS.level > to) _tleCloseFrame(TL_TR_NONE);
  while (tleS.savedDepth > 0 && TL_E.pushLevel[tleS.savedDepth - 1] > to) {
    --tleS.savedDepth;
    _tleClearSaved(TL_E.stack[tleS.savedDepth]);
  }
  return true;
}

void _tleHandleTransition() {
  int kind = TL_ClassifyTransition(tleS.curAddr, tleS.prevAddr, tleS.curFunc, tleS.prevFunc, tleS.retFunc);
  // A handler's return into the code its entry interrupted ends the
  // exception: into the interrupted function (also when the trace holds the
  // interrupted instruction before the entry as well as after it), or into
  // the landing place of the transfer the entry pre-empted (a jump's or
  // return's target). Otherwise each such entry would leave frames open for
  // good.
  if (kind == TL_TR_EXC_CHAIN && tleS.savedDepth > 0 &&
      TL_ReturnsIntoInterrupted(&TL_E.stack[tleS.savedDepth - 1], tleS.curFunc))
    kind = TL_TR_EXC_RETURN;
  if (kind == TL_TR_RETURN && tleS.curFunc != tleS.retFunc && _tleUnwindTo(tleS.curFunc)) {
    tleS.retFunc = _tleFrameBelow();
    return;
  }
  switch (kind) {
    case TL_TR_CALL:
      tleS.retFunc = tleS.prevFunc;
      _tleRaise();
      _tleOpen(tleS.curFunc);
      break;
    case TL_TR_JUMP:
      _tleCloseFrame(2);
      _tleRaise();
      _tleOpen(tleS.curFunc);
      break;
    case TL_TR_RETURN:
      _tleCloseFrame(3);
      tleS.retFunc = _tleFrameBelow();
      break;
    case TL_TR_EXC_ENTRY:
    case TL_TR_ENTER_UNKNOWN:
      _tlePushSavedState();
      tleS.retFunc = tleS.prevFunc;
      _tleRaise();
      _tleOpen(tleS.curFunc);
      break;
    case TL_TR_EXC_AT_CALL: {
      U32 flags;
      U64 target;
      _tleInstInfo(tleS.prevAddr, &flags, &target);
      const I32 callee = target == ~0ull ? -1 : TL_FindFunction(target);
      tleS.retFunc = tleS.prevFunc;
      _tleRaise();
      _tleOpen(callee);
      _tlePushSavedState();
      tleS.retFunc = callee;
      _tleRaise();
      _tleOpen(tleS.curFunc);
      break;
    }
    case TL_TR_EXC_RETURN:
    case TL_TR_LEAVE_UNKNOWN:
      _tleCloseFrame(kind);
      // The saved state belongs to this return only when the return lands on
      // the level whose frame the entry interrupted: unknown code that was
      // called (not entered by an exception) returns into its caller, and
      // a handler that calls such code keeps its own record.
      if (tleS.savedDepth > 0 && tleS.level == TL_E.pushLevel[tleS.savedDepth - 1]) {
        // The interrupted code continues: its instruction here is processed
        // again with the state from before the entry.
        const U64 p = tleS.position;
        const U8 depth = tleS.savedDepth - 1;
        TL_SAVED& slot = TL_E.stack[depth];
        _tleLoadSaved(slot);
        tleS.position = p - 1;
        tleS.savedDepth = depth;
        _tleClearSaved(slot);
      }
      tleS.retFunc = _tleFrameBelow();
      break;
    case TL_TR_EXC_CHAIN:
      _tleCloseFrame(7);
      _tleRaise();
      _tleOpen(tleS.curFunc);
      break;
    default:
      break;
  }
}

// Steps 3c and 3d: the next instruction becomes the current one.
inline void _tleStep(U64 a, I32 f) {
  if (f == -1 || (f >= 0 && TL_E.funcs[f].isHandler)) _tleBackup();
  tleS.prevAddr = tleS.curAddr;
  tleS.prevFunc = tleS.curFunc;
  tleS.curFunc = f;
  tleS.curAddr = a;
  if (tleS.level > tleS.highestSeen) tleS.highestSeen = tleS.level;
  if (tleS.level < tleS.lowestSeen) tleS.lowestSeen = tleS.level;
}

}  // namespace

bool TL_ReturnsIntoInterrupted(const TL_SAVED* saved, I32 function) {
  if (!saved || TL_IsExceptionHandler(function)) return false;
  if (saved->s.curFunc == function) return true;
  // The entry pre-empted the landing of a transfer (a return, or a call or
  // jump into the function): the handler's return goes where it went.
  U32 flags;
  U64 target;
  if (!_tleInstInfo(saved->s.curAddr, &flags, &target)) return false;
  if (flags & 0x20) return true;
  return (flags & (0x2 | 0x8 | 0x10)) && target != ~0ull && TL_FindFunction(target) == function;
}

bool TL_IsHandlerChainedToItself(U64 prev, U64 cur, I32 function) {
  if (function < 0 || function >= TL_E.funcCount) return false;
  const TL_FUNC& f = TL_E.funcs[function];
  if (!f.isHandler || cur != f.start) return false;
  U32 flags;
  U64 target;
  return _tleInstInfo(prev, &flags, &target) && (flags & 0x20) && TL_FindFunction(prev) == function;
}

bool TL_IsCallInto(U64 addr, I32 function) {
  U32 flags;
  U64 target;
  return _tleInstInfo(addr, &flags, &target) && (flags & 0x10) && target != ~0ull && TL_FindFunction(target) == function;
}

const TL_SAVED* TL_GetSavedState(int depth) {
  return depth >= 0 && depth < TL_SAVE_DEPTH ? &TL_E.stack[depth] : nullptr;
}

TL_TRANSITIONS TL_ClassifyTransition(U64 cur, U64 prev, I32 curFunc, I32 prevFunc, I32 retFunc) {
  U32 flags = 0;
  U64 target = ~0ull;
  _tleInstInfo(prev, &flags, &target);
  const U64 align = _tleInstAlign();
  const bool curHandler = TL_IsExceptionHandler(curFunc);
  const bool prevHandler = TL_IsExceptionHandler(prevFunc);
  const bool known = target != ~0ull;
  // 2: the instruction went where it said.
  if (cur != ~0ull && known && cur / align == target / align) {
    if (flags & 0x10) return TL_TR_CALL;
    if (flags & 0x20) return TL_TR_RETURN;
    if (flags & (0x8 | 0x2)) return TL_TR_JUMP;
  }
  // 3: back in the function a return was expected into.
  if (curFunc == retFunc && !(flags & 0x10)) {
    if (prevFunc == -1) return TL_TR_LEAVE_UNKNOWN;
    if (prevHandler) return TL_TR_EXC_RETURN;
    return TL_TR_RETURN;
  }
  // 4: straight-line code running on into the next function.
  const U64 dist = cur > prev ? cur - prev : prev - cur;
  if (dist <= _tleMaxInstLen() && !curHandler && !(flags & 0x30)) return TL_TR_JUMP;
  // 5: an exception entry, or an instruction that does not transfer control.
  if ((flags & 0x4) || !(flags & (0x2 | 0x8 | 0x10 | 0x20))) return curFunc == -1 ? TL_TR_ENTER_UNKNOWN : TL_TR_EXC_ENTRY;
  // 6: a branch that did not arrive where it pointed.
  if (known) {
    if (curFunc == -1) return TL_TR_ENTER_UNKNOWN;
    if (flags & 0x10) return TL_TR_EXC_AT_CALL;
    return TL_TR_EXC_ENTRY;
  }
  // 7: a handler's return.
  if (prevHandler && (flags & 0x20)) return !curHandler && curFunc == retFunc ? TL_TR_EXC_RETURN : TL_TR_EXC_CHAIN;
  // 8: leaving unknown code.
  if (prevFunc == -1) {
    if (flags & 0x20) return TL_TR_LEAVE_UNKNOWN;
    if (curHandler && (flags & 0x8)) return TL_TR_JUMP;
  }
  // 9: entering a handler.
  // A return lands after a call, never on a function's first instruction:
  // a return followed by a handler's start is an exception taken before the
  // return's landing place ran, whether the handler calls the function or not.
  if (curHandler) {
    if (!(flags & 0x20) || cur == TL_E.funcs[curFunc].start) return TL_TR_EXC_ENTRY;
  }
  // 10.
  if (curFunc == -1) return TL_TR_ENTER_UNKNOWN;
  // 11.
  if (flags & 0x20) return TL_TR_RETURN;
  if (flags & 0x10) return TL_TR_CALL;
  if (flags & (0x8 | 0x2)) return TL_TR_JUMP;
  return TL_TR_EXC_ENTRY;
}

/* ---- pieces ------------------------------------------------------------ */

void TL_UpdateLevelRange() {
  TL_E.hasTaskSwitch = TL_E.taskSwitches.count > 0;
  TL_E.total += tleS.position;
  int lo = -1, hi = -1;
  for (int l = 0; l < TL_LEVEL_COUNT; ++l) {
    if (TL_E.context[l].count || TL_E.archive[l].count) {
      if (lo < 0) lo = l;
      hi = l;
    }
  }
  TL_E.lowest = lo < 0 ? (U8)TL_START_LEVEL : (U8)lo;
  TL_E.highest = hi < 0 ? (U8)TL_START_LEVEL : (U8)hi;
}

namespace {

bool _tleEndsWithUnseenHandlerReturn() {
  if (tleS.savedDepth || !TL_IsExceptionHandler(tleS.curFunc)) return false;
  const TL_CALL& f = TL_E.frames[tleS.level];
  if (f.level == TL_NO_LEVEL || f.function != tleS.curFunc || f.start != 0) return false;
  U32 flags;
  U64 target;
  return _tleInstInfo(tleS.curAddr, &flags, &target) && (flags & 0x20);
}

// A piece stopped early: the records of this attempt are dropped (the newer
// part is processed again); the number of entries processed.
U64 _tleStopPiece() {
  for (TL_LIST& l : TL_E.pending) TL_ListFree(&l, true);
  return tleS.position;
}

}  // namespace

U64 TL_ProcessPiece(U64 count, const U64* e, bool endsAtTaskSwitch) {
  if (!count) return 0;
  TL_E.stop = 0;
  TL_ClearState();
  // Records still pending belong to a piece that stopped early and was
  // never merged: they are dropped with their lists.
  for (TL_LIST& l : TL_E.pending) TL_ListFree(&l, true);
  TL_UpdateLevelRange();
  while (tleS.position < count) {
    if (TL_E.stop && !endsAtTaskSwitch) return _tleStopPiece();
    const U64 a = e[count - 1 - tleS.position];
    _tleStep(a, TL_FindFunction(a));
    if (tleS.prevAddr == ~0ull) {
      if (tleS.level) --tleS.level;
      if (tleS.level < 254) ++tleS.level;
      _tleOpen(tleS.curFunc);
    } else if (tleS.curFunc != tleS.prevFunc || TL_IsHandlerChainedToItself(tleS.prevAddr, a, tleS.curFunc)) {
      _tleHandleTransition();
    }
    ++tleS.position;
  }
  // A piece that ends with the return of a handler whose entry it does not
  // hold cannot tell how far down that return leads into the stored data
  // (what the handler interrupted lies in older instructions): it waits as
  // a piece that begins inside a handler does.
  if (!endsAtTaskSwitch && TL_E.context[TL_E.lowest].count && _tleEndsWithUnseenHandlerReturn()) TL_E.stop = 1;
  // A stop raised at the newest instruction stops the piece as well: all of
  // it waits to be processed with the older instructions that come next,
  // whatever the batch boundaries.
  if (TL_E.stop && !endsAtTaskSwitch) return _tleStopPiece();
  _tleStep(e[count - 1], TL_FindFunction(e[count - 1]));
  _tleCloseOpenFrames();
  TL_MergePiece(e[0], TL_E.prevOldest, endsAtTaskSwitch);
  TL_E.prevOldest = e[count - 1];
  if (endsAtTaskSwitch) TL_SealContext();
  TL_UpdateLevelRange();
  return 0;
}

namespace {

bool _tleIsSwitchAddr(U64 a) {
  const CTXSWITCH_INFO& c = TL_E.ctx;
  for (U32 i = 0; i < c.count1 && i < TL_CTXSWITCH_MAX; ++i)
    if (c.addrs1[i] == a) return true;
  for (U32 i = 0; i < c.count2 && i < TL_CTXSWITCH_MAX; ++i)
    if (c.addrs2[i] == a) return true;
  return false;
}

U64* _tleOffsetAt(U64 i) {
  CARR_ARRAY& a = TL_E.offsets;
  const U64 per = a.chunkSize / a.elementSize;
  return reinterpret_cast<U64*>(a.chunks[i / per] + (i % per) * a.elementSize);
}

}  // namespace

U32 TL_ProcessInstructions(U32 count, const U64* addrs) {
  if (!count || !addrs) return 0;
  if (TL_E.ctx.count1 == 0 && TL_E.ctx.count2 == 0 && TL_E.provider) TL_E.provider(&TL_E.ctx);
  TL_E.received += count;
  const U64 need = TL_E.addrCount + count;
  if (need > TL_E.addrCapacity) {
    U64* grown = static_cast<U64*>(realloc(TL_E.addrs, need * sizeof(U64)));
    if (grown) {
      TL_E.addrs = grown;
      TL_E.addrCapacity = need;
    }
  }
  if (need <= TL_E.addrCapacity) {
    memcpy(TL_E.addrs + TL_E.addrCount, addrs, (size_t)count * sizeof(U64));
    TL_E.addrCount = need;
  }
  const U64* e = TL_E.addrs;
  const U64 n = TL_E.addrCount;
  U64 d = 0;
  for (U64 i = 0; i < n; ++i) {
    const bool atSwitch = _tleIsSwitchAddr(e[i]);
    if (!atSwitch && i != n - 1) continue;
    U64 l = i - d + 1;
    const bool ownOffset = CARR_Append(&TL_E.offsets, 0) == 0;
    U64 h = TL_ProcessPiece(l, e + d, atSwitch);
    while (h != 0) {
      l = l > h ? l - h : h - l;
      h = TL_ProcessPiece(l, e + d, atSwitch);
    }
    // The pieces processed before lie later in time: they move by this one.
    const U64 pieces = TL_E.offsets.count;
    for (U64 k = 0; k + (ownOffset ? 1 : 0) < pieces; ++k) *_tleOffsetAt(k) += l;
    d += l;
  }
  if (d) {
    memmove(TL_E.addrs, TL_E.addrs + d, (size_t)(n - d) * sizeof(U64));
    TL_E.addrCount = n - d;
  }
  return (U32)std::min<U64>(d, 0xFFFFFFFFull);
}

/* ---- reading ----------------------------------------------------------- */

void TL_GetSnapshot(TL_SNAPSHOT* out) {
  if (!out) return;
  memset(out, 0, sizeof *out);
  out->total = TL_E.total;
  out->received = TL_E.received;
  out->lowestLevel = TL_E.lowest;
  out->highestLevel = TL_E.highest;
  out->hasTaskSwitch = TL_E.hasTaskSwitch;
}

U64 TL_GetTotal() { return TL_E.total; }
U64 TL_GetReceivedTotal() { return TL_E.received; }
U8 TL_GetLowestLevel() { return TL_E.lowest; }
U8 TL_GetHighestLevel() { return TL_E.highest; }
U8 TL_HasTaskSwitch() { return TL_E.hasTaskSwitch; }

U64 TL_GetCallCount(U8 level) {
  if (level >= TL_LEVEL_COUNT) return 0;
  return TL_E.context[level].count + TL_E.archive[level].count;
}

const TL_CALL* TL_GetCallAt(U8 level, I64 index) {
  if (level >= TL_LEVEL_COUNT || index < 0) return nullptr;
  const TL_LIST& c = TL_E.context[level];
  const TL_LIST& a = TL_E.archive[level];
  if ((U64)index < c.count) return static_cast<const TL_CALL*>(c.items[index]);
  index -= (I64)c.count;
  if ((U64)index < a.count) return static_cast<const TL_CALL*>(a.items[index]);
  return nullptr;
}

namespace {

// Index of the last record starting at or before the position; -1 none.
I64 _tleLastStartingAtOrBefore(const TL_LIST& l, U64 position) {
  U64 lo = 0, hi = l.count;
  while (lo < hi) {
    const U64 mid = lo + (hi - lo) / 2;
    if (TL_CallStart(static_cast<const TL_CALL*>(l.items[mid])) <= position) lo = mid + 1;
    else hi = mid;
  }
  return (I64)lo - 1;
}

}  // namespace

I64 TL_FindCallAtOrBefore(U8 level, U64 position) {
  if (level >= TL_LEVEL_COUNT) return -1;
  const TL_LIST& c = TL_E.context[level];
  const TL_LIST& a = TL_E.archive[level];
  const I64 ia = _tleLastStartingAtOrBefore(a, position);
  if (ia >= 0) return ia + (I64)c.count;
  return _tleLastStartingAtOrBefore(c, position);
}

I32 TL_GetCall(U8 row, I64 index, TL_CALL* out) {
  if (!out) return -1;
  const U8 level = (U8)(TL_E.lowest + row);
  const TL_CALL* r = TL_GetCallAt(level, index);
  if (!r) return -1;
  out->level = (U8)(r->level - TL_E.lowest);
  out->function = r->function;
  out->start = TL_CallStart(r);
  out->end = TL_CallEnd(r);
  out->offset = &_tleZeroOffset;
  return 0;
}

const TL_LIST* TL_GetTaskSwitchList() { return &TL_E.taskSwitches; }
U64 TL_GetTaskSwitchCount() { return TL_E.taskSwitches.count; }

U64 TL_GetTaskSwitchPosition(U64 index) {
  if (index >= TL_E.taskSwitches.count) return ~0ull;
  return TL_TaskSwitchPos(static_cast<const TL_TASK_SWITCH*>(TL_E.taskSwitches.items[index]));
}

I64 TL_FindTaskSwitchAtOrBefore(U64 position) {
  const TL_LIST& l = TL_E.taskSwitches;
  U64 lo = 0, hi = l.count;
  while (lo < hi) {
    const U64 mid = lo + (hi - lo) / 2;
    if (TL_TaskSwitchPos(static_cast<const TL_TASK_SWITCH*>(l.items[mid])) <= position) lo = mid + 1;
    else hi = mid;
  }
  return (I64)lo - 1;
}

const TL_LIST* TL_GetContextList(U8 level) { return level < TL_LEVEL_COUNT ? &TL_E.context[level] : nullptr; }
const TL_LIST* TL_GetArchiveList(U8 level) { return level < TL_LEVEL_COUNT ? &TL_E.archive[level] : nullptr; }
U64 TL_GetPendingAddressCount() { return TL_E.addrCount; }
U64 TL_GetLiveRecordCount() { return TL_E.liveRecords; }
