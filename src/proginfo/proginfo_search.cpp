// proginfo_search.cpp: symbol search by name and address, the function at an
// address (over the interval tree), symbol lists, scope chains and filters,
// and the local scope.

#include "elf/parser/elf_model.h"
#include "foundation/data/ranges.h"
#include "proginfo/proginfo_store.h"

// The functions whose ranges hold an address, in the tree's order ({0}
// when no range holds it).
static ELF_SYM_HANDLES _FuncsAtAddr(U64 addr) {
  std::vector<FUNC_INTERVAL> found;
  FuncIntervalTree.CollectOverlaps(addr, addr, found);
  if (found.empty()) return ELF_SYM_HANDLES{0};
  ELF_SYM_HANDLES list;
  for (const FUNC_INTERVAL& f : found)
    if (ELF_IsFunction(f.handle)) list.append(f.handle);
  return list;
}

ELF_SYM_HANDLES ELF_GetFuncsAtAddr(U64 addr) {
  QMutexLocker lock(&ProgramInfoMutex);
  if (PI.funcAtAddrCache.Contains(addr)) return PI.funcAtAddrCache.Values(addr);
  const ELF_SYM_HANDLES list = _FuncsAtAddr(addr);
  // Kept newest first: inserted last to first.
  for (int i = list.size(); i-- > 0;) PI.funcAtAddrCache.Insert(addr, list[i]);
  return list;
}

// Distinct names whose answers a kind of look-up keeps; past it the kept
// answers are dropped and gathered again.
static const qsizetype NAME_LOOKUPS_KEPT = 1 << 16;

ELF_SYM_HANDLES ELF_FindSymbolsByName(const QString& name, bool globals, bool locals, bool types,
                                      bool elfSyms, bool order) {
  ELF_SYM_HANDLES result;
  if (name.isEmpty()) return result;
  QMutexLocker lock(&ProgramInfoMutex);
  // Without the local scope the answer depends on the name alone: the
  // program's lists are fixed once it is open, and the windows ask for the
  // same names on every step.
  QHash<QString, ELF_SYM_HANDLES>* kept = nullptr;
  if (!locals && ProgramInfoReady) {
    kept = &PI.nameLookupCache[(globals ? 1 : 0) | (types ? 2 : 0) | (elfSyms ? 4 : 0) | (order ? 8 : 0)];
    QHash<QString, ELF_SYM_HANDLES>::const_iterator it = kept->constFind(name);
    if (it != kept->constEnd()) return it.value();
  }
  U32 key = UTIL_HashString(name);
  if (locals) result += ELF_FindLocalSymsByName(name);
  if (globals) {
    if (PI.globalSymsByNameHash.isEmpty() && !PI.globalSymbolList.isEmpty())
      ELF_BuildNameIndex(PI.globalSymbolList, PI.globalSymsByNameHash);
    PI_KeepNamed(PI.globalSymsByNameHash, key, name, result);
  }
  if (types) {
    if (PI.typesByNameHash.isEmpty() && !PI.typeList.isEmpty()) ELF_BuildNameIndex(PI.typeList, PI.typesByNameHash);
    PI_KeepNamed(PI.typesByNameHash, key, name, result);
  }
  if (elfSyms) {
    if (PI.elfSymsByNameHash.isEmpty() && !PI.elfSymList.isEmpty())
      ELF_BuildNameIndex(PI.elfSymList, PI.elfSymsByNameHash);
    PI_KeepNamed(PI.elfSymsByNameHash, key, name, result);
  }
  if (order) ELF_OrderSymbolList(result);
  if (kept) {
    if (kept->size() >= NAME_LOOKUPS_KEPT) kept->clear();
    kept->insert(name, result);
  }
  return result;
}

ELF_SYM_HANDLES ELF_FindSymbolsByAddr(U64 addr, bool globals, bool locals, bool elfSyms) {
  QMutexLocker lock(&ProgramInfoMutex);
  ELF_SYM_HANDLES result;
  if (locals) {
    if (PI.localSymsByAddr.isEmpty() && !PI.localScopeSyms.isEmpty())
      ELF_BuildAddrIndex(PI.localScopeSyms, PI.localSymsByAddr);
    ELF_SYM_HANDLE h = PI.localSymsByAddr.value(addr, 0);
    if (h) result.append(h);
  }
  if (globals) {
    if (PI.globalSymsByAddr.isEmpty() && !PI.globalSymbolList.isEmpty())
      ELF_BuildAddrIndex(PI.globalSymbolList, PI.globalSymsByAddr);
    ELF_SYM_HANDLE h = PI.globalSymsByAddr.value(addr, 0);
    if (h) result.append(h);
  }
  if (elfSyms) {
    size_t b, e;
    PI_ElfSymsAt(addr, &b, &e);
    for (; b < e; b++) result.append(PI.elfSymList.at(PI.elfSymsByAddr[b]));
  }
  ELF_OrderSymbolList(result);
  return result;
}

ELF_SYM_HANDLE ELF_GetElfSymAtAddr(U64 addr) {
  QMutexLocker lock(&ProgramInfoMutex);
  size_t b, e;
  PI_ElfSymsAt(addr, &b, &e);
  return b < e ? PI.elfSymList.at(PI.elfSymsByAddr[b]) : 0;
}

// The innermost (an inline expansion first) or the outermost function of
// the functions at an address.
static ELF_SYM_HANDLE _PickFunc(const ELF_SYM_HANDLES& list, bool outermost) {
  if (!outermost)
    for (int i = list.size() - 1; i >= 0; i--)
      if (list[i] && ELF_GetSymTag(list[i]) == DW_TAG_inlined_subroutine) return list[i];
  for (ELF_SYM_HANDLE h : list)
    if (h && ELF_GetSymTag(h) == DW_TAG_subprogram) return h;
  return list.isEmpty() ? 0 : list.first();
}

ELF_SYM_HANDLE ELF_GetFuncAtAddr(U64 addr, bool outermost) {
  QMutexLocker lock(&ProgramInfoMutex);
  return _PickFunc(ELF_GetFuncsAtAddr(addr), outermost);
}

ELF_SYM_HANDLE ELF_GetFuncAtAddrUnkept(U64 addr, bool outermost) {
  QMutexLocker lock(&ProgramInfoMutex);
  return _PickFunc(_FuncsAtAddr(addr), outermost);
}

ELF_SYM_HANDLES ELF_GetInlineChainAtAddr(U64 addr) {
  QMutexLocker lock(&ProgramInfoMutex);
  const ELF_SYM_HANDLES all = ELF_GetFuncsAtAddr(addr);
  ELF_SYM_HANDLES chain;
  ELF_SYM_HANDLE outermost = _PickFunc(all, true);
  if (!outermost) return chain;
  // Symbols without debugging information may share code (one symbol's
  // range holding another's entry): the one starting closest below the
  // address is the function there.
  if (ELF_IsElfSymHandle(outermost)) {
    U64 best = ELF_GetSymAddr(outermost);
    for (ELF_SYM_HANDLE h : all) {
      const U64 a = h && ELF_IsElfSymHandle(h) ? ELF_GetSymAddr(h) : ~0ull;
      if (a != ~0ull && a <= addr && (best == ~0ull || a > best)) {
        best = a;
        outermost = h;
      }
    }
  }
  // The deepest expansion holding the address: a nested entry lies after
  // its parent, and handles grow with the entry's offset.
  ELF_SYM_HANDLE inner = 0;
  for (ELF_SYM_HANDLE h : all)
    if (h && ELF_GetSymTag(h) == DW_TAG_inlined_subroutine && h > inner) inner = h;
  if (inner) {
    chain.append(inner);
    // Its ancestors, not whatever else holds the address: an expansion's
    // caller is the scope it was written in.
    ELF_FILE* file = nullptr;
    DwarfDie* die = ELFAPI_HandleDie(inner, &file);
    for (int guard = 0; die && guard < 256; guard++) {
      die = ELFAPI_GetDieParent(die);
      if (!die) break;
      const U32 tag = ELFAPI_DieTag(die);
      if (tag == DW_TAG_inlined_subroutine) chain.append(ELFAPI_MakeDieHandle(file, die));
      else if (tag == DW_TAG_subprogram || tag == DW_TAG_compile_unit) break;
    }
  }
  chain.append(outermost);
  return chain;
}

ELF_SYM_HANDLE ELF_GetFuncAtSrcLoc(const CSrcLoc& loc) {
  QMutexLocker lock(&ProgramInfoMutex);
  CSrcLoc l = ELF_IsCodeLine(loc) ? loc : ELF_GetPrevCodeLine(loc);
  U64 a = ELF_GetSrcLineAddr(l);
  return a == ~0ull ? 0 : ELF_GetFuncAtAddr(a);
}

ELF_SYM_HANDLES ELF_GetInlineExpansions(ELF_SYM_HANDLE func) {
  QMutexLocker lock(&ProgramInfoMutex);
  return PI.inlineExpansions.Values(func);
}

ELF_SYM_HANDLES ELF_GetInlineCopies(ELF_SYM_HANDLE func) {
  if (!func) return {};
  QMutexLocker lock(&ProgramInfoMutex);
  ELF_FILE* file = nullptr;
  DwarfDie* die = ELFAPI_HandleDie(func, &file);
  if (die && ELFAPI_HasOwnAttr(die, AT_abstract_origin))
    if (DwarfDie* origin = ELFAPI_GetDieAttrRef(die, AT_abstract_origin)) func = ELFAPI_MakeDieHandle(file, origin);
  return PI.inlineExpansions.Values(func);
}

ELF_SYM_HANDLES ELF_GetLocalSymbols(bool all) {
  QMutexLocker lock(&ProgramInfoMutex);
  if (all) return PI.localScopeSyms;
  ELF_SYM_HANDLES r;
  for (ELF_SYM_HANDLE h : PI.localScopeSyms)
    if (ELF_GetSymAddr(h) != ~0ull) r.append(h);
  return r;
}

// The function of an inline chain chosen for the local scope at an address.
static U64 s_scopeAddr = ~0ull;
static ELF_SYM_HANDLE s_scopeFunc = 0;

void ELF_SetLocalScope(U64 addr, ELF_SYM_HANDLE func) {
  {
    QMutexLocker lock(&ProgramInfoMutex);
    s_scopeAddr = func ? addr : ~0ull;
    s_scopeFunc = func;
  }
  if (addr != ~0ull) ELF_SetLocalScopeAddr(addr);
}

void ELF_SetLocalScopeAddr(U64 addr) {
  QMutexLocker lock(&ProgramInfoMutex);
  ELF_SYM_HANDLE f = addr == s_scopeAddr && s_scopeFunc ? s_scopeFunc : ELF_GetFuncAtAddr(addr);
  if (!CurElfFile) return;
  if (f != LocalScopeFunc) {
    ELF_FillLocalSymList(PI.localScopeSyms, f);
    PI.localSymsByNameHash.clear();
    LocalScopeFunc = f;
  }
  PI.localSymsByAddr.clear();
}

ELF_SYM_HANDLES ELF_GetSymAllScopes(ELF_SYM_HANDLE h) {
  QMutexLocker lock(&ProgramInfoMutex);
  ELF_SYM_HANDLE out[64] = {};
  U32 n = ELFAPI_GetSymScopes(h, nullptr, out);
  ELF_SYM_HANDLES r;
  for (U32 i = 0; i < n && i < 64; i++) r.append(out[i]);
  return r;
}

U32 ELF_GetSymScopeCount(ELF_SYM_HANDLE h) {
  QMutexLocker lock(&ProgramInfoMutex);
  return ELFAPI_GetSymScopes(h, nullptr, nullptr);
}

ELF_SYM_HANDLES ELF_GetSymScopes(ELF_SYM_HANDLE h) {
  static const U32 tags[6] = {DW_TAG_lexical_block, DW_TAG_subprogram,   DW_TAG_class_type,
                               DW_TAG_structure_type, DW_TAG_namespace, DW_TAG_compile_unit};
  return ELF_FilterSymbolsByTag(ELF_GetSymAllScopes(h), 6, tags);
}

static bool _MatchesTag(ELF_SYM_HANDLE h, U32 tag) {
  U32 t = ELF_GetSymTag(h);
  if (ELF_IsElfSymHandle(h)) {
    if (t == ELF_STT_FUNC || t == ELF_STT_ARM_TFUNC)
      return tag == DW_TAG_subprogram || tag == DW_TAG_inlined_subroutine;
    if (t == ELF_STT_OBJECT)
      return tag == DW_TAG_formal_parameter || tag == DW_TAG_member || tag == DW_TAG_constant || tag == DW_TAG_variable;
  }
  return t == tag;
}

ELF_SYM_HANDLES ELF_FilterSymbolsByTag(const ELF_SYM_HANDLES& list, int n, const U32* tags) {
  if (n == 0) return list;
  QMutexLocker lock(&ProgramInfoMutex);
  ELF_SYM_HANDLES r;
  for (int k = 0; k < n; k++)
    for (ELF_SYM_HANDLE h : list)
      if (_MatchesTag(h, tags[k])) r.append(h);
  return r;
}

ELF_SYM_HANDLES ELF_FilterSymbolsByScope(const ELF_SYM_HANDLES& list, ELF_SYM_HANDLE scope) {
  if (!scope) return list;
  QMutexLocker lock(&ProgramInfoMutex);
  QString name = ELF_GetSymName(scope);
  ELF_SYM_HANDLES r;
  for (ELF_SYM_HANDLE h : list) {
    for (ELF_SYM_HANDLE s : ELF_GetSymAllScopes(h)) {
      if (ELF_GetSymName(s) == name) {
        r.append(h);
        break;
      }
    }
  }
  return r;
}

ELF_SYM_HANDLES ELF_GetFuncList() {
  QMutexLocker lock(&ProgramInfoMutex);
  return FuncList;
}

ELF_SYM_HANDLES ELF_GetFuncsWithoutLineInfo() {
  QMutexLocker lock(&ProgramInfoMutex);
  if (PI.funcsWithoutLineInfo.isEmpty()) {
    for (ELF_SYM_HANDLE h : FuncList) {
      CAddrRange r = ELF_GetSymAddrRange(h);
      bool noRow = !ELF_HasSrcLocAtAddr(r.start) && !(ELF_GetNextLineAddr(r.start) < PI_End(r.start, r.size));
      if (noRow || ELF_GetFileNoAtAddr(r.start) == 0xFFFFFFFFu) PI.funcsWithoutLineInfo.append(h);
    }
  }
  return PI.funcsWithoutLineInfo;
}
