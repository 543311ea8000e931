// elf_callgraph.cpp: the static call graph over the function symbols: call
// edges from stepping through every function's code with the core layer's
// decoder, the roots above each function, and worst-case stack use
// propagated up the graph with recursion, unresolved calls and the depth
// limit marked instead of followed.

#include "elf/parser/elf_model.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

ELF_CALL_GRAPH ELFAPI_CallGraph;
I32 (*CALLGRAPH_GetTotalStack)(I32 node);

static const I32 NONE = -2147483647;          // the smallest 32-bit value plus one
static const U64 SIZE_LIMIT = 100000000;
static const U32 VISIT_LIMIT = 10000000;

// Stack sums saturate: a deep chain of large frames never wraps negative.
static I32 _sat_add(I32 a, I32 b) {
  I64 s = (I64)a + b;
  if (s > 0x7FFFFFFF) return 0x7FFFFFFF;
  if (s < NONE) return NONE;
  return (I32)s;
}

static void _list_push(ELF_HANDLE_LIST* l, U64 v) {
  if (l->count == l->capacity) {
    U64 cap = l->capacity ? l->capacity * 2 : 4;
    U64* items = (U64*)realloc(l->items, cap * sizeof(U64));
    if (!items) return;
    l->items = items;
    l->capacity = cap;
  }
  l->items[l->count++] = v;
}

static bool _has(const ELF_HANDLE_LIST* l, U64 v) {
  for (U64 i = 0; i < l->count; i++)
    if (l->items[i] == v) return true;
  return false;
}

static ELF_CALL_GRAPH& G = ELFAPI_CallGraph;

I32 ELFAPI_CallGraphNodeOfSym(U32 symbol) {
  if (!G.symbolMap || symbol >= G.symbolMapCount) return -1;
  U32 n = G.symbolMap[symbol];
  return n < G.nodeCount ? (I32)n : -1;
}

I32 ELFAPI_CallGraphInitNode(ELF_CALL_NODE* node, U32 symbol) {
  if (!node) return -1;
  ELF_FILE* f = G.file;
  ELF_SYM_HANDLE h = ELFAPI_MakeElfSymHandle(f, symbol);
  ELF_ADDR_RANGE r{~0ULL, ~0ULL};
  if (ELFAPI_GetRelocRangeCount()) ELFAPI_GetRelocatedSymAddrRanges(h, 1, &r);
  else ELFAPI_GetSymAddrRanges(h, 1, &r);
  if (r.start == ~0ULL) return -1;
  memset(&node->callees, 0, sizeof node->callees);
  memset(&node->callSites, 0, sizeof node->callSites);
  memset(&node->callers, 0, sizeof node->callers);
  memset(&node->reachingRoots, 0, sizeof node->reachingRoots);
  node->symbol = (I32)symbol;
  node->start = ELFAPI_AlignDown(r.start);
  node->end = ELFAPI_AlignDown(r.end);
  U64 cfaAt = node->start;
  if (ELFAPI_GetRelocRangeCount()) cfaAt = ELFAPI_UnrelocateAddr(cfaAt, 0, 0);
  I32 frame = ELFAPI_GetFrameSize(f, cfaAt);
  I32 other = G.stackUsage ? G.stackUsage((I32)symbol) : 0;
  node->ownStack = frame > other ? frame : other;
  if (node->start == 0) {
    node->end = 0;
    return 0;
  }
  if (node->end > node->start && node->end - node->start <= SIZE_LIMIT) return 0;
  if (node->end > node->start && G.log)
    G.log("function size invalid or exceeding limit for call graph analysis", 26);
  node->start = node->end = 0;
  return -1;
}

void ELFAPI_CallGraphAddEdge(U32 caller, U32 callee, U64 site) {
  I32 cn = ELFAPI_CallGraphNodeOfSym(caller);
  if (cn >= 0) {
    _list_push(&G.nodes[cn].callees, callee);
    _list_push(&G.nodes[cn].callSites, site);
  }
  // A function calling itself is recursive, not called by someone else:
  // it stays a root when nobody else calls it.
  if (callee == ~0U || callee == caller) return;
  I32 en = ELFAPI_CallGraphNodeOfSym(callee);
  if (en >= 0) _list_push(&G.nodes[en].callers, caller);
}

void ELFAPI_CallGraphScanCalls() {
  ELF_FILE* f = G.file;
  U32 align = ELF_InstAlignment();
  bool reloc = ELFAPI_GetRelocRangeCount() != 0;
  for (U32 i = 0; i < G.nodeCount; i++) {
    ELF_CALL_NODE& n = G.nodes[i];
    for (U64 a = n.start; a < n.end; a += align) {
      if (G.isInstruction && !G.isInstruction(a)) continue;
      U64 target = ~0ULL;
      I32 rc = G.decode ? G.decode(a, &target) : -1;
      if (rc == 0 && target != ~0ULL) {
        U64 t = ELFAPI_AlignDown(target);
        if (reloc) t = ELFAPI_UnrelocateAddr(t, 0, 0);
        U32 s = ELFAPI_FindFuncSymAtAddr(f, t, false);
        // A call of the function itself (an instruction that the call
        // callback says saves a return address) is recorded too, so that the
        // analysis sees the recursion and marks the stack total as a bound;
        // a branch back to its start (a loop) is no call.
        const bool self = (I32)s == n.symbol;
        if (s != ~0U && (!self || (G.isIndirectCall && G.isIndirectCall(a)))) {
          U64 sa = ELFAPI_GetElfSymAddr(ELFAPI_MakeElfSymHandle(f, s));
          if (reloc) sa = ELFAPI_RelocateAddr(sa, 1, 0);
          if (sa == ELFAPI_AlignDown(target)) ELFAPI_CallGraphAddEdge((U32)n.symbol, s, a);
        }
        continue;
      }
      if (G.isIndirectCall && G.isIndirectCall(a)) ELFAPI_CallGraphAddEdge((U32)n.symbol, ~0U, a);
    }
  }
}

I32 ELFAPI_CallGraphCollectRoots(U8 depth, U32 node, U8* onPath) {
  if (depth > G.depthLimit) return -1;
  if (node >= G.nodeCount) return -2;
  if (onPath[node]) return -3;
  ELF_CALL_NODE& n = G.nodes[node];
  if (n.done) return 0;
  if (!n.callers.count) return 1;
  onPath[node] = 1;
  for (U64 c = 0; c < n.callers.count; c++) {
    I32 cn = ELFAPI_CallGraphNodeOfSym((U32)n.callers.items[c]);
    if (cn < 0) continue;
    I32 r = ELFAPI_CallGraphCollectRoots((U8)(depth + 1), (U32)cn, onPath);
    if (r == 1) {
      if (!_has(&n.reachingRoots, (U64)cn)) _list_push(&n.reachingRoots, (U64)cn);
    } else if (r == 0) {
      const ELF_HANDLE_LIST& up = G.nodes[cn].reachingRoots;
      for (U64 k = 0; k < up.count; k++)
        if (!_has(&n.reachingRoots, up.items[k])) _list_push(&n.reachingRoots, up.items[k]);
    }
  }
  n.done = 1;
  onPath[node] = 0;
  return 0;
}

void ELFAPI_CallGraphFinish() {
  if (!G.symbolMap || !G.symbolMapCount) return;
  std::vector<U8> onPath(G.nodeCount + 1);
  for (U32 i = 0; i < G.nodeCount; i++) {
    std::fill(onPath.begin(), onPath.end(), 0);
    ELFAPI_CallGraphCollectRoots(0, i, onPath.data());
  }
  G.rootCount = 0;
  for (U32 i = 0; i < G.nodeCount; i++) {
    ELF_CALL_NODE& n = G.nodes[i];
    n.done = 0;
    n.callsUnresolved = _has(&n.callees, 0xFFFFFFFFULL) ? 1 : 0;
    n.root = n.callers.count ? 0 : 1;
    if (n.root) G.rootCount++;
  }
}

U32 ELFAPI_CallGraphGetCallees(U32 node, U64** out) {
  if (out) *out = nullptr;
  if (node >= G.nodeCount || !out) return 0;
  const ELF_HANDLE_LIST& l = G.nodes[node].callees;
  std::vector<U64> v;
  for (U64 i = 0; i < l.count; i++) {
    I32 cn = l.items[i] == 0xFFFFFFFFULL ? -1 : ELFAPI_CallGraphNodeOfSym((U32)l.items[i]);
    if (cn >= 0) {
      v.push_back((U64)cn);
      continue;
    }
    I32 k = G.indirectTargets ? G.indirectTargets(node, (U32)i, 0, nullptr) : 0;
    if (k <= 0) {
      v.push_back(0xFFFFFFFFULL);
      continue;
    }
    std::vector<U64> t((size_t)k);
    I32 got = G.indirectTargets(node, (U32)i, (U32)k, t.data());
    if (got <= 0) {
      v.push_back(0xFFFFFFFFULL);
      continue;
    }
    for (I32 j = 0; j < got && j < k; j++) v.push_back(t[j]);
  }
  if (v.empty()) return 0;
  *out = (U64*)malloc(v.size() * sizeof(U64));
  if (!*out) return 0;
  memcpy(*out, v.data(), v.size() * sizeof(U64));
  return (U32)v.size();
}

I32 ELFAPI_CallGraphAnalyzeNode(U8 level, U32 node, U64* visits, U8* deepest, U8* onPath) {
  U64* callees = nullptr;
  U32 nc = node < G.nodeCount ? ELFAPI_CallGraphGetCallees(node, &callees) : 0;
  if (*deepest < level) *deepest = level;
  (*visits)++;
  I32 result = 0;
  if (level > G.depthLimit) result = -1;
  else if (node >= G.nodeCount) result = -2;
  else if (onPath[node]) {
    G.nodes[node].recursive = 1;
    result = -3;
  } else if (!G.nodes[node].done) {
    ELF_CALL_NODE& n = G.nodes[node];
    onPath[node] = 1;
    I32 known = NONE, uncertain = NONE;
    U64 code = 0;
    U32 flags = 0, chain = 0;
    for (U32 i = 0; i < nc; i++) {
      U64 c = callees[i];
      U32 cn = c == 0xFFFFFFFFULL ? 0xFFFFFFFFU : (U32)c;
      I32 r = ELFAPI_CallGraphAnalyzeNode((U8)(level + 1), cn, visits, deepest, onPath);
      if (r == 0) {
        const ELF_CALL_NODE& k = G.nodes[cn];
        flags |= k.flags & 7;
        if (k.knownStack > known) known = k.knownStack;
        if (k.uncertainStack > uncertain) {
          uncertain = k.uncertainStack;
          chain = k.flags & 0x38;
        }
        if (k.pathCodeSize > code) code = k.pathCodeSize;
      } else {
        U32 bit = r == -1 ? 4 : r == -2 ? 2 : 1;
        flags |= bit;
        if (uncertain < 0) chain |= bit << 3;
        if (0 > uncertain) uncertain = 0;
      }
    }
    I32 own = n.ownStack > 0 ? n.ownStack : 0;
    I32 addend = nc ? (known > uncertain ? known : uncertain) : 0;
    if (!nc) known = 0;
    n.totalStack = _sat_add(own, addend);
    n.knownStack = _sat_add(own, known);
    n.uncertainStack = _sat_add(own, uncertain);
    n.pathCodeSize = (n.end - n.start) + code;
    n.levelSpan = (I32)*deepest - level;
    n.flags = (flags & 7) | (chain & 0x38);
    n.done = 1;
    onPath[node] = 0;
  }
  free(callees);
  return result;
}

I32 ELFAPI_AnalyzeCallTree(I32 node) {
  if (node == G.lastRoot) return -1;
  if (!G.nodeCount) return 0;
  G.lastRoot = node;
  std::vector<U8> onPath(G.nodeCount + 1);
  U64 visits = 0;
  U8 deepest = 0;
  ELFAPI_CallGraphAnalyzeNode(0, (U32)node, &visits, &deepest, onPath.data());
  if (deepest > G.maxDepth) G.maxDepth = deepest;
  return 0;
}

I32 ELFAPI_CallGraphFindPath(U32 from, U32 to, U8 depth, U32* counter, U32* path) {
  if (depth >= 31 || !counter || ++*counter > VISIT_LIMIT || from >= G.nodeCount) return 0;
  if (from == to) {
    if (path && depth == 0) path[0] = from;
    return depth + 1;
  }
  U64* callees = nullptr;
  U32 nc = ELFAPI_CallGraphGetCallees(from, &callees);
  I32 len = 0;
  for (U32 i = 0; i < nc && !len; i++) {
    U32 c = (U32)callees[i];
    if (c == from || c >= G.nodeCount) continue;
    len = ELFAPI_CallGraphFindPath(c, to, (U8)(depth + 1), counter, path);
    if (len && path) path[depth + 1] = c;
  }
  free(callees);
  if (len && path && depth == 0) path[0] = from;
  return len;
}

I32 ELFAPI_CallGraphDeepestPath(U32 node, U8 depth, U32* counter, I32* path) {
  I32 steps = 0;
  U32 cur = node;
  while (depth < 32 && counter && *counter <= VISIT_LIMIT) {
    U64* callees = nullptr;
    U32 nc = ELFAPI_CallGraphGetCallees(cur, &callees);
    I32 best = -1, bestStack = -1;
    for (U32 i = 0; i < nc; i++) {
      U32 c = (U32)callees[i];
      if (c >= G.nodeCount) continue;
      bool seen = false;
      for (U8 k = 0; k < depth && path; k++)
        if (path[k] == (I32)c) seen = true;
      if (seen) continue;
      I32 s = CALLGRAPH_GetTotalStack ? CALLGRAPH_GetTotalStack((I32)c) : G.nodes[c].totalStack;
      if (s >= 0 && s > bestStack) {
        bestStack = s;
        best = (I32)c;
      }
    }
    free(callees);
    if (best < 0) break;
    if (path) path[depth] = best;
    (*counter)++;
    depth++;
    steps++;
    cur = (U32)best;
  }
  return steps;
}

void ELFAPI_CallGraphFree() {
  for (U32 i = 0; G.nodes && i < G.nodeCount; i++) {
    ELF_CALL_NODE& n = G.nodes[i];
    free(n.callees.items);
    free(n.callSites.items);
    free(n.callers.items);
    free(n.reachingRoots.items);
  }
  free(G.nodes);
  free(G.symbolMap);
  G.nodes = nullptr;
  G.symbolMap = nullptr;
  G.decode = nullptr;
  G.isInstruction = nullptr;
  G.isIndirectCall = nullptr;
  G.stackUsage = nullptr;
  G.indirectTargets = nullptr;
  G.symbolMapCount = G.rootCount = G.nodeCount = 0;
}

I32 ELFAPI_CallGraphSetup(ELF_CG_DECODE_FN decode, ELF_CG_IS_INST_FN isInst,
                          ELF_CG_IS_INDIRECT_FN isIndirect, ELF_CG_STACK_FN stack) {
  ELFAPI_CallGraphFree();
  ELF_FILE* f = ELFAPI_GetCurrentFile();
  if (!f || !ELFAPI_IsFileValid(f)) return -1;
  G.file = f;
  G.decode = decode;
  G.isInstruction = isInst;
  G.isIndirectCall = isIndirect;
  G.stackUsage = stack;
  G.indirectTargets = nullptr;
  G.depthLimit = 30;
  G.nodeCount = ELFAPI_GetFuncSymCount(f);
  G.lastRoot = -1;
  G.maxDepth = 0;
  G.symbolMapCount = ELFAPI_GetElfSymCount(f);
  G.symbolMap = (U32*)calloc(G.symbolMapCount + 1, sizeof(U32));
  G.nodes = (ELF_CALL_NODE*)calloc(G.nodeCount + 1, sizeof(ELF_CALL_NODE));
  if (!G.symbolMap || !G.nodes) {
    ELFAPI_CallGraphFree();
    return -1;
  }
  // Symbols that are no function name no node.
  for (U32 s = 0; s < G.symbolMapCount; s++) G.symbolMap[s] = ~0U;
  for (U32 i = 0; i < G.nodeCount; i++) {
    U32 s = ELFAPI_GetFuncSymIndex(f, i);
    if (s == ~0U) continue;
    ELFAPI_CallGraphInitNode(&G.nodes[i], s);
    G.symbolMap[s] = i;
  }
  ELFAPI_CallGraphScanCalls();
  ELFAPI_CallGraphFinish();
  return 0;
}
