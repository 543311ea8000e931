// proginfo_names.cpp: symbol names as shown, parameter type lists, scope
// qualifiers, register names, the name and address indexes, local look-ups
// by name, enclosing-scope search and the ordering of symbol lists.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include "elf/dwarf/dwarf.h"
#include "elf/parser/elf_model.h"
#include "foundation/app/appvars.h"
#include "foundation/data/ranges.h"
#include "foundation/os/alloc.h"
#include "foundation/text/fmt.h"
#include "foundation/text/str.h"
#include "proginfo/proginfo_hooks.h"
#include "proginfo/proginfo_store.h"

bool ELF_IsDieHandle(ELF_SYM_HANDLE h) {
  return (h >> 52) == 0xB23 && !(h & (1ull << 51)) && ((h >> 49) & 3) < 2;
}

bool ELF_IsElfSymHandle(ELF_SYM_HANDLE h) { return h && (h >> 52) == 0xB23 && (h & (1ull << 51)); }

// A reader's name and its demangled form (null: none), which it frees.
static QString _NameText(const char* raw, char* demangled) {
  if (!demangled) return PI_Latin1(raw);
  QString name = QString::fromLatin1(demangled, (int)qMin<size_t>(strlen(demangled), 2047));
  free(demangled);
  return name;
}

// The reader's name of a symbol, demangled when it is a mangled C++ name.
static QString _DemangledName(ELF_SYM_HANDLE h) {
  const char* raw = ELFAPI_GetSymName(h);
  if (!raw) return QString();
  return _NameText(raw, ELFAPI_Demangle(raw));
}

QString ELF_BuildSymName(ELF_SYM_HANDLE h) {
  QString name = _DemangledName(h);
  if (ELF_GetSymTag(h) == 0x11) {
    QByteArray u = name.toUtf8();
    if (u.endsWith("<built-in>") || u.endsWith("<stdin>")) {
      U32 n = ELF_GetFileNoAtAddr(ELF_GetSymAddrRange(h).start);
      if (n != 0xFFFFFFFFu) name = ELF_GetFilePath(n);
    }
  }
  return name;
}

static const U32 _classTags[4] = {DW_TAG_structure_type, DW_TAG_class_type, DW_TAG_enumeration_type,
                                   DW_TAG_union_type};
static const U32 _funcTags[2] = {DW_TAG_subprogram, DW_TAG_inlined_subroutine};

// The display name up to the parameter list, from the symbol's name;
// whether one follows.
static QString _SymDisplayNameHead(ELF_SYM_HANDLE h, QString name, bool& withParams) {
  bool elf = ELF_IsElfSymHandle(h);
  // A C program's functions belong to no class: their scopes are not
  // looked at (every function's name is asked for when the lists sort).
  if (APPVAR_Get(PREF_PREFIX_FUNC_CLASS_NAMES) && !elf && ProgramSrcLanguage != ELF_LANG_C) {
    QMutexLocker lock(&ProgramInfoMutex);
    ELF_SYM_HANDLE c = ELF_FindEnclosingScope(h, 4, _classTags, EnclosingScopeCache);
    QString cn = c ? ELF_GetSymName(c) : QString();
    if (!cn.isEmpty()) name = cn + "::" + name;
  }
  withParams = APPVAR_Get(PREF_SHOW_FUNC_TYPE_SIGNATURES) && !elf;
  if (withParams) name += QLatin1Char('(');
  return name;
}

QString ELF_BuildSymDisplayName(ELF_SYM_HANDLE h) {
  bool withParams = false;
  QString name = _SymDisplayNameHead(h, ELF_GetSymName(h), withParams);
  if (withParams) name += ELF_GetParamTypeList(h) + ")";
  return name;
}

QString ELF_BuildSymDisplayNameHead(ELF_SYM_HANDLE h) {
  bool withParams = false;
  return _SymDisplayNameHead(h, ELF_GetSymName(h), withParams);
}

QString ELF_BuildSymDisplayNameHead(ELF_SYM_HANDLE h, const QString& name) {
  bool withParams = false;
  return _SymDisplayNameHead(h, name, withParams);
}

static QString _BuildParamTypeList(ELF_SYM_HANDLE h) {
  QString text;
  U32 n = ELFAPI_GetLocalSymCount(h);
  for (U32 i = 0; i < n; i++) {
    ELF_SYM_HANDLE p = ELFAPI_GetLocalSym(h, i);
    if (!p || ELFAPI_GetSymTag(p) != 0x05) continue;
    DwarfDie* die = ELF_IsDieHandle(p) ? ELFAPI_HandleDie(p, nullptr) : nullptr;
    // The object pointer of a member function is no parameter of its signature.
    if (die && ELFAPI_GetDieFlag(die, AT_artificial)) continue;
    QString t = die ? PI_Latin1(ELFAPI_GetDieTypeName(die)) : QString();
    if (t.isEmpty()) continue;
    if (!text.isEmpty()) text += ", ";
    text += t;
  }
  return text;
}

QString ELF_GetParamTypeList(ELF_SYM_HANDLE h) {
  return PI_Memo(PI.paramTypeListCache, h, [h] { return _BuildParamTypeList(h); });
}

QString ELF_BuildSymScopePrefix(ELF_SYM_HANDLE h) {
  QMutexLocker lock(&ProgramInfoMutex);
  if (ELF_IsElfSymHandle(h)) return ELF_GetElfSymFileName(h);
  ELF_SYM_HANDLES scopes = ELF_GetSymScopes(h);
  bool cpp = ProgramSrcLanguage == 2;
  auto inK = [cpp](U32 t) {
    return t == DW_TAG_compile_unit ||
           (cpp && (t == DW_TAG_class_type || t == DW_TAG_structure_type || t == DW_TAG_namespace));
  };
  bool stop = inK(ELF_GetSymTag(h));
  QString text;
  for (ELF_SYM_HANDLE s : scopes) {
    QString n = ELF_GetSymName(s);
    U32 tag = ELF_GetSymTag(s);
    if (tag == DW_TAG_compile_unit) {
      if (stop) continue;
      n = ELF_GetPathFileName(n);
    } else if (tag == DW_TAG_namespace && n.isEmpty()) {
      continue;
    }
    if (inK(tag)) stop = true;
    if (n.isEmpty()) continue;
    text = text.isEmpty() ? n : n + "::" + text;
  }
  return text;
}

QString ELF_GetSymScopePrefix(ELF_SYM_HANDLE h) {
  if (!h) return QString();
  return PI_Memo(PI.symScopePrefixCache, h, [h] { return ELF_BuildSymScopePrefix(h); });
}

const char* ELF_GetDwarfRegName(U32 reg) {
  static thread_local char buf[2048];
  if (reg == ELF_REG_SAME_VALUE) return "same as caller";
  if (reg == ELF_REG_UNDEFINED) return "<undefined>";
  QStringList names = PROGINFO_CoreRegisterNames(reg);
  if (names.isEmpty() || names.first().isEmpty()) FMT_Print(buf, sizeof buf, "R%u", reg);
  else FMT_Print(buf, sizeof buf, "%s", names.first().toUtf8().constData());
  return buf;
}

static bool _IsAscii(const char* s) {
  for (; *s; s++)
    if ((unsigned char)*s >= 0x80) return false;
  return true;
}

// Orders hits by key, those of one key in the order they have: a byte of
// the key at a time from the lowest, each pass keeping the order of the
// last.
static void _SortHitsByKey(ELF_NAME_HIT* hits, size_t n) {
  if (n < 2) return;
  // Every entry of the room is written by the first pass: it is left
  // unset, its pages made present at once.
  std::unique_ptr<ELF_NAME_HIT[]> room(new ELF_NAME_HIT[n]);
  SYS_MEM_Populate(room.get(), n * sizeof(ELF_NAME_HIT));
  ELF_NAME_HIT* from = hits;
  ELF_NAME_HIT* to = room.get();
  for (unsigned shift = 0; shift < 32; shift += 8) {
    size_t at[257] = {};
    for (size_t i = 0; i < n; i++) at[((from[i].key >> shift) & 0xFF) + 1]++;
    for (size_t b = 0; b < 256; b++) at[b + 1] += at[b];
    for (size_t i = 0; i < n; i++) to[at[(from[i].key >> shift) & 0xFF]++] = from[i];
    std::swap(from, to);
  }
  // An even number of passes: the last wrote hits.
}

// Each hit list keeps the order of the symbol list. A plain ASCII name is
// its own UTF-8 text: its key is hashed from the reader's bytes, without a
// text made of it.
void ELF_BuildNameIndex(ELF_SYM_HANDLES list, ELF_NAME_INDEX& index) {
  QMutexLocker lock(&ProgramInfoMutex);
  std::vector<ELF_NAME_HIT>& hits = index.hits;
  const size_t before = hits.size();
  // A unit also answers to its file name: room for a few of them, and the
  // pages of the room made present at once.
  const size_t room = (size_t)list.size() + 64;
  hits.reserve(before + room);
  SYS_MEM_Populate(hits.data() + before, room * sizeof(ELF_NAME_HIT));
  for (ELF_SYM_HANDLE h : std::as_const(list)) {
    if (!h) continue;
    const char* raw = ELFAPI_GetSymName(h);
    if (!raw || !*raw) continue;
    const bool unit = ELFAPI_GetSymTag(h) == 0x11;
    char* demangled = ELFAPI_Demangle(raw);
    if (!demangled && !unit && _IsAscii(raw)) {
      hits.push_back({UTIL_HashBytes(raw), h});
      continue;
    }
    const QString name = _NameText(raw, demangled);
    if (name.isEmpty()) continue;
    hits.push_back({UTIL_HashString(name), h});
    if (unit) hits.push_back({UTIL_HashString(ELF_GetPathFileName(name)), h});
  }
  // Hits of one key keep the order they were added in.
  _SortHitsByKey(hits.data() + before, hits.size() - before);
  std::inplace_merge(hits.begin(), hits.begin() + (std::ptrdiff_t)before, hits.end(),
                     [](const ELF_NAME_HIT& a, const ELF_NAME_HIT& b) { return a.key < b.key; });
  // The room reserved is the list's: only a list with many more hits than
  // symbols (units named twice) leaves much of it empty.
  if (hits.capacity() - hits.size() > hits.size() / 8) hits.shrink_to_fit();
}

void ELF_BuildAddrIndex(ELF_SYM_HANDLES list, ELF_ADDR_INDEX& index) {
  QMutexLocker lock(&ProgramInfoMutex);
  for (int i = list.size() - 1; i >= 0; i--) {
    U64 a = ELF_GetSymAddr(list[i]);
    if (a != ~0ull) index[a] = list[i];
  }
}

// The name indexes are keyed by hash: of the hits under the name's key,
// append those whose name is this one (not another of the same hash) to
// out. A compilation unit answers to its full path or its file name.
// A hit's own name is read (and demangled) once: name look-ups come back
// to the same hits again and again.
void PI_KeepNamed(const ELF_NAME_INDEX& index, U32 key, const QString& name, ELF_SYM_HANDLES& out) {
  QMutexLocker lock(&ProgramInfoMutex);
  std::vector<ELF_NAME_HIT>::const_iterator at =
      std::lower_bound(index.hits.begin(), index.hits.end(), key,
                       [](const ELF_NAME_HIT& hit, U32 k) { return hit.key < k; });
  for (; at != index.hits.end() && at->key == key; ++at) {
    const ELF_SYM_HANDLE h = at->h;
    QHash<ELF_SYM_HANDLE, QString>::const_iterator it = PI.indexNameCache.constFind(h);
    if (it == PI.indexNameCache.constEnd()) it = PI.indexNameCache.insert(h, _DemangledName(h));
    const QString& own = it.value();
    if (own == name || (ELF_GetSymTag(h) == 0x11 && ELF_GetPathFileName(own) == name)) out.append(h);
  }
}

ELF_SYM_HANDLES ELF_FindLocalSymsByName(const QString& name) {
  QMutexLocker lock(&ProgramInfoMutex);
  if (name == QLatin1String("this")) {
    ELF_SYM_HANDLE p = ELF_GetObjectPointerParam(LocalScopeFunc);
    if (p) return ELF_SYM_HANDLES{p};
  }
  if (PI.localSymsByNameHash.isEmpty() && !PI.localScopeSyms.isEmpty())
    ELF_BuildNameIndex(PI.localScopeSyms, PI.localSymsByNameHash);
  ELF_SYM_HANDLES kept;
  PI_KeepNamed(PI.localSymsByNameHash, UTIL_HashString(name), name, kept);
  return kept;
}

ELF_SYM_HANDLE ELF_GetObjectPointerParam(ELF_SYM_HANDLE func) {
  if (!ELF_IsDieHandle(func)) return 0;
  QMutexLocker lock(&ProgramInfoMutex);
  ELF_FILE* file = nullptr;
  DwarfDie* die = ELFAPI_HandleDie(func, &file);
  DwarfDie* obj = die ? ELFAPI_GetDieAttrRef(die, AT_object_pointer) : nullptr;
  return obj && ELFAPI_IsListed(file) ? ELFAPI_MakeDieHandle(file, obj) : 0;
}

ELF_SYM_HANDLE ELF_FindEnclosingScope(ELF_SYM_HANDLE h, int n, const U32* tags,
                                      QHash<ELF_SYM_HANDLE, ELF_SYM_HANDLE>& memo) {
  QMutexLocker lock(&ProgramInfoMutex);
  QHash<ELF_SYM_HANDLE, ELF_SYM_HANDLE>::const_iterator it = memo.find(h);
  if (it != memo.end()) return it.value();
  ELF_SYM_HANDLE r = 0;
  // A debug symbol whose only scope is its unit (every function of a C
  // program) has no enclosing scope of any kind but the unit: its scopes are
  // not made.
  if (!ELF_IsDieHandle(h) || ELFAPI_GetSymScopes(h, nullptr, nullptr) > 1) {
    ELF_SYM_HANDLES kept = ELF_FilterSymbolsByTag(ELF_GetSymAllScopes(h), n, tags);
    r = kept.isEmpty() ? 0 : kept.first();
  }
  memo.insert(h, r);
  return r;
}

ELF_SYM_HANDLE ELF_GetFuncPointerTarget(ELF_SYM_HANDLE h) {
  if (!ELF_IsDieHandle(h)) return 0;
  QMutexLocker lock(&ProgramInfoMutex);
  ELF_FILE* file = nullptr;
  DwarfDie* die = ELFAPI_HandleDie(h, &file);
  DwarfDie* t = die ? ELFAPI_ResolveDieType(die, true) : nullptr;
  if (!t || (ELFAPI_DieTag(t) != DW_TAG_pointer_type && ELFAPI_DieTag(t) != DW_TAG_ptr_to_member_type)) return 0;
  DwarfDie* d = ELFAPI_GetDieAttrRef(t, AT_type);
  for (int guard = 0; d && guard < 1000; guard++) {
    if (d->cu && ELFAPI_IsRealTypeTag(ELFAPI_DieTag(d))) break;
    d = ELFAPI_GetDieAttrRef(d, AT_type);
  }
  if (!d) return 0;
  DwarfDie* def = ELFAPI_GetDieDefinition(d);
  if (def) d = def;
  if (ELFAPI_GetDieByteSize(d) == 0) {
    DwarfDie* full = ELFAPI_FindDieByNameIndex(d);
    if (full) d = full;
  }
  U32 tag = ELFAPI_DieTag(d);
  if (tag != DW_TAG_subroutine_type && tag != DW_TAG_subprogram && tag != DW_TAG_inlined_subroutine) return 0;
  return ELFAPI_MakeDieHandle(ELFAPI_DieModel(d) ? ELFAPI_DieModel(d)->file : file, d);
}

// Inline instances first (the last found first), then the other debug
// symbols, then the ELF symbols, each kept in its order otherwise. A list
// already in that order (the usual answer: a definition, then its ELF
// symbol) is left as it is.
void ELF_OrderSymbolList(ELF_SYM_HANDLES& list) {
  if (list.size() < 2) return;
  QMutexLocker lock(&ProgramInfoMutex);
  bool elfSeen = false, inOrder = true;
  for (ELF_SYM_HANDLE h : list) {
    if (ELF_IsElfSymHandle(h)) {
      elfSeen = true;
    } else if (elfSeen || ELF_GetSymTag(h) == DW_TAG_inlined_subroutine) {
      inOrder = false;
      break;
    }
  }
  if (inOrder) return;
  ELF_SYM_HANDLES result, tail;
  result.reserve(list.size());
  for (ELF_SYM_HANDLE h : std::as_const(list)) {
    if (ELF_IsElfSymHandle(h)) tail.append(h);
    else if (ELF_GetSymTag(h) == DW_TAG_inlined_subroutine) result.prepend(h);
    else result.append(h);
  }
  result += tail;
  list.swap(result);
}

/* ---- scopes and enclosing functions (the symbol queries use them) -------- */

ELF_SYM_HANDLE ELF_GetEnclosingFunc(ELF_SYM_HANDLE h) {
  if (!h) return 0;
  return ELF_FindEnclosingScope(h, 2, _funcTags, EnclosingFuncCache);
}

ELF_SYM_HANDLE ELF_GetEnclosingTypeScope(ELF_SYM_HANDLE h) {
  if (!h) return 0;
  return ELF_FindEnclosingScope(h, 4, _classTags, EnclosingScopeCache);
}
