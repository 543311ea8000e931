// proginfo_symquery.cpp: the per-handle symbol queries: names, kind, size,
// access, kind tests, data location, source locations, address and range.
// Most answers are memoised per handle until ELF_Close.

#include "elf/dwarf/dwarf.h"
#include "elf/parser/elf_model.h"
#include "foundation/app/appvars.h"
#include "proginfo/funcdef.h"
#include "proginfo/proginfo_hooks.h"
#include "proginfo/proginfo_store.h"

QString ELF_GetSymName(ELF_SYM_HANDLE h) {
  if (!h) return QString();
  return PI_Memo(PI.symNameCache, h, [h] { return ELF_BuildSymName(h); });
}

// Sorted symbol lists ask for the same names again and again: each is built
// once for the name preferences in force, and built anew when they change.
QString ELF_GetSymDisplayName(ELF_SYM_HANDLE h) {
  if (!h) return QString();
  const int prefs = (APPVAR_Get(PREF_PREFIX_FUNC_CLASS_NAMES) ? 1 : 0) |
                    (APPVAR_Get(PREF_SHOW_FUNC_TYPE_SIGNATURES) ? 2 : 0);
  QMutexLocker lock(&ProgramInfoMutex);
  if (PI.symDisplayNamePrefs != prefs) {
    PI.symDisplayNameCache.clear();
    PI.symDisplayNamePrefs = prefs;
  }
  return PI_Memo(PI.symDisplayNameCache, h,
                 [h] { return ELF_IsFunction(h) ? ELF_BuildSymDisplayName(h) : ELF_GetSymName(h); });
}

QString ELF_GetSymDisplayNameHead(ELF_SYM_HANDLE h) {
  if (!h) return QString();
  return ELF_IsFunction(h) ? ELF_BuildSymDisplayNameHead(h) : ELF_GetSymName(h);
}

QString ELF_GetSymDisplayNameHead(ELF_SYM_HANDLE h, const QString& name) {
  if (!h) return QString();
  return ELF_IsFunction(h) ? ELF_BuildSymDisplayNameHead(h, name) : name;
}

QString ELF_GetSymQualifiedName(ELF_SYM_HANDLE h, bool force) {
  QMutexLocker lock(&ProgramInfoMutex);
  QString name = ELF_GetSymName(h);
  if (name.isEmpty()) return name;
  if (!force && ELF_FindSymbolsByName(name, true, true, false, false, false).size() < 2) return name;
  QString prefix = ELF_GetSymScopePrefix(h);
  return prefix.isEmpty() ? name : prefix + "::" + name;
}

QString ELF_GetBaseClassNames(ELF_SYM_HANDLE h) {
  QMutexLocker lock(&ProgramInfoMutex);
  QString text;
  U32 n = ELFAPI_GetSymBaseClassCount(h);
  for (U32 i = 0; i < n; i++) {
    ELF_SYM_HANDLE b = ELFAPI_GetSymBaseClass(h, i);
    DwarfDie* die = ELF_IsDieHandle(b) ? ELFAPI_HandleDie(b, nullptr) : nullptr;
    QString t = die ? PI_Latin1(ELFAPI_GetDieTypeName(die)) : QString();
    if (t.isEmpty()) continue;
    if (!text.isEmpty()) text += ", ";
    text += t;
  }
  return text;
}

U32 ELF_GetSymAccess(ELF_SYM_HANDLE h) {
  if (!ELF_IsDieHandle(h)) return 0;
  QMutexLocker lock(&ProgramInfoMutex);
  QHash<ELF_SYM_HANDLE, U32>::const_iterator it = PI.symAccessCache.find(h);
  if (it != PI.symAccessCache.end()) return it.value();
  DwarfDie* die = ELFAPI_HandleDie(h, nullptr);
  U32 access = 0;
  if (die && die->cu) {
    U8 found = 0;
    I64 v = ELFAPI_GetDieAttrValue(die, DW_AT_accessibility, &found);
    if (found) access = (U32)v;
    else if (ELFAPI_FindEnclosingTag(die, DW_TAG_structure_type)) access = DW_ACCESS_public;
    else if (ELFAPI_FindEnclosingTag(die, DW_TAG_union_type)) access = DW_ACCESS_public;
    else if (ELFAPI_FindEnclosingTag(die, DW_TAG_class_type)) access = DW_ACCESS_private;
  }
  PI.symAccessCache.insert(h, access);
  return access;
}

QString ELF_GetElfSymFileName(ELF_SYM_HANDLE h) {
  QMutexLocker lock(&ProgramInfoMutex);
  CSrcLoc loc = ELF_GetFuncSrcLoc(h);
  if (loc.IsValid()) return ELF_GetPathFileName(ELF_GetFilePath(loc.fileNo));
  return ELF_GetPathFileName(PI_Latin1(ELFAPI_GetSymName(ELFAPI_GetSymCompUnit(h))));
}

U32 ELF_GetSymTag(ELF_SYM_HANDLE h) {
  if (!h) return 0xFFFF;
  // An ELF symbol and a registered DIE answer from their records at once:
  // only the tags of other DIEs (read to answer) are added here.
  QMutexLocker lock(&ProgramInfoMutex);
  QHash<ELF_SYM_HANDLE, U32>::const_iterator it = PI.symTagCache.constFind(h);
  if (it != PI.symTagCache.constEnd()) return it.value();
  ELF_FILE* file = nullptr;
  U64 offset = 0;
  bool isInfo = false;
  const U32 tag = ELFAPI_GetSymTag(h);
  if (!ELF_IsElfSymHandle(h) && !ELFAPI_DecodeDiePlace(h, &file, &offset, &isInfo)) PI.symTagCache.insert(h, tag);
  return tag;
}

U64 ELF_GetSymSize(ELF_SYM_HANDLE h) {
  if (!h) return 0;
  return PI_Memo(PI.symSizeCache, h, [h] { return ELFAPI_GetSymSize(h); });
}

int ELF_GetSymMemberCount(ELF_SYM_HANDLE h) {
  QMutexLocker lock(&ProgramInfoMutex);
  DwarfDie* die = ELF_IsDieHandle(h) ? ELFAPI_HandleDie(h, nullptr) : nullptr;
  return die ? (int)ELFAPI_GetSymMemberCount(h) : 0;
}

bool ELF_IsLocalSymbol(ELF_SYM_HANDLE h) { return h && ELF_GetEnclosingFunc(h) != 0; }

bool ELF_IsFunction(ELF_SYM_HANDLE h) {
  if (!h) return false;
  U32 tag = ELF_GetSymTag(h);
  if (ELF_IsElfSymHandle(h)) {
    if (tag == ELF_STT_FUNC || tag == ELF_STT_ARM_TFUNC) return true;
    QMutexLocker lock(&ProgramInfoMutex);
    return tag == ELF_STT_NOTYPE && ELFAPI_GetElfSymBinding(h) == ELF_STB_WEAK;
  }
  return tag == DW_TAG_subprogram || tag == DW_TAG_inlined_subroutine;
}

bool ELF_IsVariableLike(ELF_SYM_HANDLE h) {
  if (!h) return false;
  switch (ELF_GetSymTag(h)) {
    case 5: case 13: case 26: case 31: case 34: case 52: return true;
    default: return false;
  }
}

ELF_SYM_LOC ELF_GetSymLocation(ELF_SYM_HANDLE h, U64 pc) {
  ELF_SYM_LOC none = {};
  if (!ELF_IsVariableLike(h) && !ELF_IsFunction(h)) return none;
  QMutexLocker lock(&ProgramInfoMutex);
  if (pc == ~0ull) pc = PROGINFO_SelectedFramePc();
  bool isStatic = !ELF_IsFunction(h) && !ELF_IsLocalSymbol(h);
  if (isStatic) {
    QHash<ELF_SYM_HANDLE, ELF_SYM_LOC>::const_iterator it = PI.symLocationCache.find(h);
    if (it != PI.symLocationCache.end()) return it.value();
  }
  ELF_SYM_LOC loc;
  if (ELFAPI_GetRelocRangeCount())
    loc = ELFAPI_RelocateLocation(ELFAPI_GetSymLocation(h, ELFAPI_UnrelocateAddr(pc, 0, 0)));
  else
    loc = ELFAPI_GetSymLocation(h, pc);
  if (isStatic) PI.symLocationCache.insert(h, loc);
  return loc;
}

CSrcLoc ELF_GetSymDeclSrcLoc(ELF_SYM_HANDLE h) {
  if (!h) return CSrcLoc();
  return PI_Memo(PI.symDeclSrcLocCache, h, [h] {
    ELF_FILE* file = nullptr;
    DwarfDie* die = ELF_IsDieHandle(h) ? ELFAPI_HandleDie(h, &file) : nullptr;
    if (!die) return CSrcLoc();
    DwarfDie* spec = ELFAPI_GetDieDeclaration(die);
    ELF_SYM_HANDLE s = spec ? ELFAPI_MakeDieHandle(file, spec) : 0;
    return ELF_GetDieSrcLoc(s ? s : h, ELF_DIE_DECL);
  });
}

CSrcLoc ELF_GetFuncSrcLoc(ELF_SYM_HANDLE h) {
  if (!h) return CSrcLoc();
  return PI_Memo(PI.funcSrcLocCache, h, [h] { return ELF_CalcFuncSrcLoc(h); });
}

static bool _HasCode(ELF_SYM_HANDLE h) {
  const CAddrRange r = ELF_GetSymAddrRange(h);
  return r.start != ~0ull && r.size != 0;
}

ELF_SYM_HANDLE ELF_GetFuncDefinition(ELF_SYM_HANDLE h) {
  if (!h || !ELF_IsDieHandle(h) || ELF_GetSymTag(h) != 0x2e || _HasCode(h)) return h;
  const QString name = ELF_GetSymName(h);
  if (name.isEmpty()) return h;
  // The symbol table's function of the name fixes the code; of the entries
  // with code, the one starting there defines it.
  U64 at = ~0ull;
  ELF_SYM_HANDLE symbol = 0;
  for (ELF_SYM_HANDLE s : ELF_FindSymbolsByName(name, false, false, false, true, false))
    if (ELF_IsFunction(s)) {
      symbol = s;
      at = ELF_GetSymAddrRange(s).start;
      break;
    }
  ELF_SYM_HANDLE any = 0;
  for (ELF_SYM_HANDLE c : ELF_FindSymbolsByName(name, true, false, false, false, false)) {
    if (c == h || !ELF_IsDieHandle(c) || ELF_GetSymTag(c) != 0x2e || !_HasCode(c)) continue;
    if (ELF_GetSymAddrRange(c).start == at) return c;
    if (!any) any = c;
  }
  // Code without a defining entry (assembly): the symbol table's function.
  return any ? any : symbol ? symbol : h;
}

CSrcLoc ELF_GetInlineCallSrcLoc(ELF_SYM_HANDLE h) {
  if (!h) return CSrcLoc();
  return PI_Memo(PI.inlineCallSrcLocCache, h, [h] {
    return ELFAPI_GetSymCallLine(h) != 0 ? ELF_GetDieSrcLoc(h, ELF_DIE_CALL) : ELF_GetSymSrcLocInFunc(h);
  });
}

CSrcLoc ELF_GetSymSrcLoc(ELF_SYM_HANDLE h) {
  if (!h) return CSrcLoc();
  if (ELF_IsFunction(h)) return ELF_GetFuncSrcLoc(h);
  CSrcLoc d = ELF_GetSymDeclSrcLoc(h);
  if (d.IsValid()) return d;
  static const U32 tags[2] = {DW_TAG_subprogram, DW_TAG_inlined_subroutine};
  ELF_SYM_HANDLES f = ELF_FilterSymbolsByTag(ELF_GetSymScopes(h), 2, tags);
  return f.isEmpty() ? CSrcLoc() : ELF_GetFuncSrcLoc(f.first());
}

U64 ELF_GetSymAddr(ELF_SYM_HANDLE h, bool noFrame) {
  if (!h) return ~0ull;
  QMutexLocker lock(&ProgramInfoMutex);
  CAddrRange r = ELF_GetSymAddrRange(h);
  if (r.start != ~0ull && !(r.start == 0 && r.size == 0)) return r.start;
  if (!ELF_IsVariableLike(h)) return ~0ull;
  ELF_SYM_LOC loc;
  if (!noFrame && ELF_IsLocalSymbol(h)) {
    U64 pc = PROGINFO_SelectedFramePc();
    loc = ELF_GetSymLocation(h, pc);
    loc = PROGINFO_EvaluateLocation(loc);
  } else {
    loc = ELF_GetSymLocation(h, 0);
  }
  return ELFAPI_IsMemoryLocation(loc) ? loc.pieces[0].address : ~0ull;
}

CAddrRange ELF_GetSymAddrRange(ELF_SYM_HANDLE h) {
  if (!h) return CAddrRange(0, 0);
  return PI_Memo(SymAddrRangeCache, h, [h] { return ELF_ReadSymAddrRange(h); });
}
