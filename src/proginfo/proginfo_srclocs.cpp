// proginfo_srclocs.cpp: symbols declared on or executing at a source line,
// declaration and call-site locations, the line a function is shown at,
// locations of addresses inside rows, and the macro table.

#include <QDir>
#include <algorithm>
#include <vector>
#include "elf/dwarf/dwarf.h"
#include "elf/parser/elf_model.h"
#include "foundation/data/carr.h"
#include "foundation/files/vxfile.h"
#include "proginfo/funcdef.h"
#include "proginfo/proginfo_hooks.h"
#include "proginfo/proginfo_store.h"

U64 ELF_GetSelectedFramePC() {
  return PROGINFO_SelectedFramePc();
}

// Compilation units by the offset of their macro information, ascending.
// The reader numbers macro units in section order, the units that several
// compilation units import included, so its unit number is no compilation
// unit's; the offsets say which unit's own macro information holds an entry.
static std::vector<std::pair<U64, U32>> _MacroUnitStarts() {
  static const U32 kMacroAttrs[] = {0x79 /* DW_AT_macros */, 0x2119 /* DW_AT_GNU_macros */,
                                    0x43 /* DW_AT_macro_info */};
  std::vector<std::pair<U64, U32>> starts;
  const U32 n = ELFAPI_GetCompUnitCount(CurElfFile);
  for (U32 i = 0; i < n; i++) {
    DwarfDie* die = ELFAPI_HandleDie(ELFAPI_GetCompUnitHandle(CurElfFile, i), nullptr);
    for (U32 attr : kMacroAttrs) {
      U8 found = 0;
      const I64 offset = die ? ELFAPI_GetDieAttrValue(die, attr, &found) : 0;
      if (found && offset >= 0) {
        starts.push_back({(U64)offset, i});
        break;
      }
    }
  }
  std::sort(starts.begin(), starts.end());
  return starts;
}

void ELF_BuildMacroTable() {
  QMutexLocker lock(&ProgramInfoMutex);
  if (!PI.macroTable.IsEmpty() || !CurElfFile || !ELFAPI_IsFileValid(CurElfFile)) return;
  const CARR_ARRAY* list = ELFAPI_GetMacroList(CurElfFile);
  U64 n = list ? list->count : 0;
  const std::vector<std::pair<U64, U32>> starts = n ? _MacroUnitStarts() : std::vector<std::pair<U64, U32>>();
  for (U64 k = 0; k < n; k++) {
    if (!ELFAPI_IsFileValid(CurElfFile)) break;
    DwarfMacroEntry* e = nullptr;
    if (CARR_ReadRange(list, k, 1, &e) != 1 || !e || !e->text) continue;
    const char* text = e->text;
    const char* blank = strchr(text, ' ');
    MACRO_DEF def;
    def.name = blank ? QString::fromLatin1(text, (int)(blank - text)) : QString::fromLatin1(text);
    def.value = blank ? QString::fromLatin1(blank + 1) : QString();
    U32 unit = (U32)e->unitIndex;
    std::vector<std::pair<U64, U32>>::const_iterator at =
        std::upper_bound(starts.begin(), starts.end(), std::make_pair((U64)e->offset, ~0u));
    if (at != starts.begin()) unit = (at - 1)->second;
    QString path = QDir::cleanPath(VxFile::NormalizePath(ELF_GetCompUnitPath(unit)));
    int f = ELF_LookupFileNo(path);
    def.location = CSrcLoc((U32)f, (U32)e->line, 0, 0);
    PI.macroTable.Insert(def.name, def);
  }
}

void ELF_BuildDeclLineIndex(ELF_SYM_HANDLES list) {
  QMutexLocker lock(&ProgramInfoMutex);
  for (int i = list.size() - 1; i >= 0; i--) {
    ELF_SYM_HANDLE h = list[i];
    DwarfDie* die = ELF_IsDieHandle(h) ? ELFAPI_HandleDie(h, nullptr) : nullptr;
    if (!die) continue;
    U8 found = 0;
    I64 line = ELFAPI_GetDieAttrValue(die, AT_decl_line, &found);
    if (!found || line == 0) continue;
    U32 f = ELF_GetFileNoOfCStr(ELFAPI_GetDieFilePath(die, AT_decl_file));
    PI.globalSymsByDeclLine.Insert(PI_LineKey(f, (U32)line), h);
    if ((U32)line > PI.maxDeclLineByFile.value(f, 0)) PI.maxDeclLineByFile[f] = (U32)line;
  }
}

ELF_SYM_HANDLES ELF_GetSymsDeclaredAtLine(const CSrcLoc& loc) {
  QMutexLocker lock(&ProgramInfoMutex);
  if (PI.globalSymsByDeclLine.IsEmpty() && !PI.globalSymbolList.isEmpty())
    ELF_BuildDeclLineIndex(PI.globalSymbolList);
  return PI.globalSymsByDeclLine.Values(PI_LineKey(loc));
}

ELF_SYM_HANDLES ELF_GetSymsAtSrcLoc(const CSrcLoc& loc) {
  QMutexLocker lock(&ProgramInfoMutex);
  ELF_SYM_HANDLES list;
  U32 low = ELF_GetPrevCodeLine(loc).line;
  // Lines above the last declaration and the last code line of the file hold
  // nothing; starting below them keeps absurd line numbers cheap.
  ELF_GetSymsDeclaredAtLine(CSrcLoc(loc.fileNo, 0));
  const std::vector<U32>& code = PI_CodeLines(loc.fileNo);
  U32 top = qMax(PI.maxDeclLineByFile.value(loc.fileNo, 0), code.empty() ? 0u : code.back());
  for (I64 i = qMin(loc.line, top); i >= (I64)low; i--) {
    list = ELF_GetSymsDeclaredAtLine(CSrcLoc(loc.fileNo, (U32)i));
    if (!list.isEmpty()) break;
    if (!PI_HasLineAddrs(PI_LineKey(loc.fileNo, (U32)i))) continue;
    ELF_SYM_HANDLE d = ELF_GetFuncAtAddr(ELF_GetSrcLineAddr(CSrcLoc(loc.fileNo, (U32)i)));
    if (!d || ELF_IsElfSymHandle(d)) continue;
    list = ELF_SYM_HANDLES{d};
    break;
  }
  if (!list.isEmpty()) list += ELF_GetSymScopes(list.first());
  return list;
}

CSrcLoc ELF_GetDieSrcLoc(ELF_SYM_HANDLE h, int kind) {
  QMutexLocker lock(&ProgramInfoMutex);
  DwarfDie* die = ELF_IsDieHandle(h) ? ELFAPI_HandleDie(h, nullptr) : nullptr;
  if (!die) return CSrcLoc();
  const bool call = kind == ELF_DIE_CALL;
  U32 line = call ? (U32)ELFAPI_GetSymCallLine(h) : ELFAPI_GetSymDeclLine(h);
  if (line == 0) return CSrcLoc();
  U8 found = 0;
  U32 column = (U32)ELFAPI_GetDieAttrValue(die, call ? AT_call_column : AT_decl_column, &found);
  if (!found) column = 0;
  const char* path = call ? ELFAPI_GetDieFilePath(die, AT_call_file) : ELFAPI_GetSymDeclFile(h);
  U32 f = ELF_GetFileNoOfCStr(path ? path : "");
  if (f == 0xFFFFFFFFu) {
    CSrcLocs l = ELF_GetSrcLocsAtAddr(ELF_GetSymAddr(h));
    f = l.isEmpty() ? 0xFFFFFFFFu : l.first().fileNo;
  }
  return CSrcLoc(f, line, column, 0);
}

CSrcLoc ELF_CalcFuncSrcLoc(ELF_SYM_HANDLE h) {
  if (!h) return CSrcLoc();
  QMutexLocker lock(&ProgramInfoMutex);
  // Another unit's declaration has no place of its own: the definition's counts.
  h = ELF_GetFuncDefinition(h);
  ELF_FILE* file = nullptr;
  DwarfDie* die = ELF_IsDieHandle(h) ? ELFAPI_HandleDie(h, &file) : nullptr;
  DwarfDie* def = die ? ELFAPI_GetDieDefinition(die) : nullptr;
  if (def && def != die) {
    ELF_SYM_HANDLE d = ELFAPI_MakeDieHandle(file, def);
    if (d) h = d;
  }
  if (ELF_GetSymTag(h) == 0x1d) {
    CSrcLoc c = ELF_GetInlineCallSrcLoc(h);
    if (c.IsValid()) return c;
  }
  CSrcLoc a;
  U64 addr = ELF_GetSymAddr(h);
  // The file of the code: that of the address's last row, whichever row a
  // stop there shows.
  if (addr != ~0ull && ELF_HasSrcLocAtAddr(addr)) a = ELF_GetSrcLocsAtAddr(addr).last();
  // A declaration (code without a defining entry, as in assembly) places
  // nothing: its line belongs to a header, which may not even be known.
  U8 declared = 0;
  if (DwarfDie* own = ELF_IsDieHandle(h) ? ELFAPI_HandleDie(h, nullptr) : nullptr)
    ELFAPI_GetDieAttrValue(own, AT_declaration, &declared);
  CSrcLoc d = declared && a.IsValid() ? CSrcLoc() : ELF_GetDieSrcLoc(h, ELF_DIE_DECL);
  if (d.IsValid() && d.fileNo == a.fileNo) return d;
  if (a.IsValid()) return a;
  ELF_SYM_HANDLE p = ELF_GetEnclosingFunc(h);
  if (p) {
    CSrcLoc pd = ELF_GetDieSrcLoc(p, ELF_DIE_DECL);
    if (pd.IsValid()) return pd;
  }
  return CSrcLoc();
}

CSrcLoc ELF_GetSymSrcLocInFunc(ELF_SYM_HANDLE h) {
  QMutexLocker lock(&ProgramInfoMutex);
  U64 a = ELF_GetSymAddr(h);
  if (a == ~0ull) return CSrcLoc();
  ELF_SYM_HANDLE f = ELF_GetEnclosingFunc(h);
  if (!f) return CSrcLoc();
  CAddrRange r = ELF_GetSymAddrRange(f);
  CSrcLoc first = ELF_GetSrcLocAtAddr(r.start);
  U32 l2 = ELF_GetSrcLocAtAddr(ELF_GetPrevLineAddr(r.End())).line;
  CSrcLocs locs = ELF_GetSrcLocsAtAddr(a);
  for (int i = locs.size() - 1; i >= 0; i--)
    if (locs[i].fileNo == first.fileNo && locs[i].line >= first.line && locs[i].line <= l2) return locs[i];
  return CSrcLoc();
}

CSrcLocs ELF_GetSrcLocsNearAddr(U64 addr) {
  QMutexLocker lock(&ProgramInfoMutex);
  if (PI_HasLocsAt(addr)) return ELF_GetSrcLocsAtAddr(addr);
  if (addr == ~0ull) return CSrcLocs();
  // The row before may belong to another inline expansion of the same
  // function: compare the functions that hold the code.
  ELF_SYM_HANDLE f = ELF_GetFuncAtAddr(addr, true);
  if (f) {
    U64 b = ELF_GetPrevLineAddr(addr);
    if (b != ~0ull && ELF_GetFuncAtAddr(b, true) == f && addr - b <= 256) return ELF_GetSrcLocsAtAddr(b);
  }
  return CSrcLocs();
}
