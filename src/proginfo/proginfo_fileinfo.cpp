// proginfo_fileinfo.cpp: file numbers of user paths with aliases, the
// functions and code lines of a file, location texts, and the memoised
// per-line analysis of code ranges.

#include <algorithm>
#include <QPair>
#include <QRegularExpression>
#include <QSet>
#include "proginfo/proginfo_hooks.h"
#include "proginfo/proginfo_store.h"

// Maps paths and typed location texts to file numbers and addresses, and counts the source lines
// in code ranges. Line ranges and counts are memoised in two caches in PI under text keys, whose
// first letter keeps files, single ranges, range lists and single lines apart. These methods add
// entries but drop none, so a change to the underlying line data requires the caches to be cleared
// elsewhere. A path is resolved by its own number first, then by alias, then by bare file name.
int ELF_LookupFileNo(const QString& path) {
  if (path.isEmpty()) return -1;
  QMutexLocker lock(&ProgramInfoMutex);
  U32 n = ELF_GetFileNoOfPath(path);
  if (PI.srcFilePaths.contains(n)) return (int)n;
  QHash<U32, U32>::const_iterator it = PI.fileNoAliases.find(n);
  if (it != PI.fileNoAliases.end()) return (int)it.value();
  return (int)ELF_FindFileNoByName(ELF_GetPathFileName(path));
}

int ELF_GetFileNo(const QString& path) { return ELF_LookupFileNo(path); }

// Lets a file found at another place stand for the program's path. The alias runs from the located
// path's number to the program's, the direction ELF_LookupFileNo follows. It is refused when the
// program path is unknown or its own file exists.
void ELF_SetFileAlias(const QString& programPath, const QString& locatedPath) {
  if (programPath.isEmpty() || locatedPath.isEmpty()) return;
  QMutexLocker lock(&ProgramInfoMutex);
  U32 b = ELF_GetFileNoOfPath(programPath);
  U32 d = ELF_GetFileNoOfPath(locatedPath);
  if (!PI.srcFilePaths.contains(b) || ELF_FileExists(b)) return;
  PI.fileNoAliases[d] = b;
  PI.fileExistsCache[b] = true;
}

ELF_SYM_HANDLES ELF_GetFileFuncs(U32 fileNo) {
  QMutexLocker lock(&ProgramInfoMutex);
  return PI.funcsByFile.Values(fileNo);
}

// An unknown file gives 0 without a cache entry, so it is looked up afresh next time.
I64 ELF_GetFileCodeLineCount(U32 fileNo) {
  QMutexLocker lock(&ProgramInfoMutex);
  if (!PI.srcFilePaths.contains(fileNo)) return 0;
  QString key = QString("f:%1").arg(fileNo);
  QHash<QString, I64>::const_iterator it = PI.fileCodeLineCache.find(key);
  if (it != PI.fileCodeLineCache.end()) return it.value();
  I64 n = ELF_GetRangesCodeLineCount(ELF_GetFileAddrRanges(fileNo));
  PI.fileCodeLineCache.insert(key, n);
  return n;
}

// A result above 1 means that the bare name does not identify one file. The comparison is
// case-sensitive.
int ELF_GetFileNameCount(const QString& name) {
  QMutexLocker lock(&ProgramInfoMutex);
  int n = 0;
  for (QHash<U32, QString>::const_iterator it = PI.srcFileNames.begin(); it != PI.srcFileNames.end(); ++it)
    if (it.value() == name && PI.srcFilePaths.contains(it.key())) n++;
  return n;
}

void ELF_GetFuncSrcRange(ELF_SYM_HANDLE h, CSrcLoc* first, CSrcLoc* last) {
  QMutexLocker lock(&ProgramInfoMutex);
  CSrcLoc f, l;
  if (ELF_IsFunction(h)) {
    CAddrRange r = ELF_GetSymAddrRange(h);
    // If the start has no location, the next row stands in for it.
    const CSrcLoc code = ELF_GetSrcLocAtAddr(ELF_HasSrcLocAtAddr(r.start) ? r.start : ELF_GetNextLineAddr(r.start));
    f = ELF_GetSymDeclSrcLoc(h);
    // The declaration found may be a prototype in another file (the unit
    // of a caller): the function's text starts in the file of its code.
    if (!f.IsValid() || (code.IsValid() && code.fileNo != f.fileNo)) f = code;
    if (!f.IsValid()) {
      f = CSrcLoc();
    } else {
      U64 a = ELF_GetPrevLineAddr(r.End());
      U64 b = ELF_GetPrevLineAddr(a);
      U64 c = ELF_GetSrcLocAtAddr(a).line < ELF_GetSrcLocAtAddr(b).line ? b : a;
      if (c == ~0ull) {
        l = f;
      } else {
        CSrcLoc at = ELF_GetSrcLocAtAddr(c);
        // The file number is taken from the first location, so both ends name the same file even
        // when the last row lies in another.
        l = CSrcLoc(f.fileNo, at.line, at.column, at.status);
      }
    }
  }
  if (first) *first = f;
  if (last) *last = l;
}

// The whole text as an unsigned 64-bit hexadecimal number.
static bool _ReadHex(const QString& text, U64* value) {
  QString t = text.trimmed();
  if (t.startsWith("0x", Qt::CaseInsensitive)) t = t.mid(2);
  // Sixteen hex digits fill 64 bits; a longer text is refused, as is a bare "0x".
  if (t.isEmpty() || t.size() > 16) return false;
  bool ok = false;
  U64 v = t.toULongLong(&ok, 16);
  if (ok) *value = v;
  return ok;
}

bool PI_ReadHexAddress(const QString& text, U64* value) { return _ReadHex(text, value); }

// Tries the readings in a fixed order, and the first that fits wins. A hex number comes first, so
// "add" is read as address 0xADD even if a symbol has that name. On failure the result is (0, 0),
// which the text "0" gives too; only kind tells them apart.
CAddrRange ELF_ResolveLocationText(const QString& text, I32* kind) {
  QMutexLocker lock(&ProgramInfoMutex);
  if (kind) *kind = ELF_LOCTEXT_NONE;
  U64 a = 0;
  if (_ReadHex(text, &a)) {
    if (kind) *kind = ELF_LOCTEXT_ADDRESS;
    return CAddrRange(a, 0);
  }
  ELF_SYM_HANDLES syms = ELF_FindSymbolsByName(text, true, true, false, true, true);
  for (ELF_SYM_HANDLE h : syms) {
    U64 addr = ELF_GetSymAddr(h);
    if (addr == ~0ull) continue;
    U64 size = ELF_GetSymSize(h);
    // A size that would run past the top of the address space is dropped, but the address is kept.
    if (addr + size < addr) size = 0;
    if (kind) *kind = ELF_LOCTEXT_SYMBOL;
    return CAddrRange(addr, size);
  }
  // Reached only when no matching symbol has an address; a declaration then counts only if its
  // line has code.
  for (ELF_SYM_HANDLE h : syms) {
    CSrcLoc d = ELF_GetSymDeclSrcLoc(h);
    if (d.IsValid() && PI_HasLineAddrs(PI_LineKey(d))) {
      if (kind) *kind = ELF_LOCTEXT_DECL_LINE;
      return CAddrRange(ELF_GetSrcLineAddr(d), 0);
    }
  }
  int status = 0;
  CSrcLoc loc = CSrcLoc::Parse(text, status);
  if (loc.IsValid() && ELF_IsCodeLine(loc)) {
    if (kind) *kind = ELF_LOCTEXT_SRCLOC;
    return CAddrRange(ELF_GetSrcLineAddr(loc), 0);
  }
  return CAddrRange(0, 0);
}

U64 ELF_GetLocationTextAddr(const QString& text) {
  I32 kind = ELF_LOCTEXT_NONE;
  CAddrRange r = ELF_ResolveLocationText(text, &kind);
  return kind == ELF_LOCTEXT_NONE ? ~0ull : r.start;
}

U64 ELF_GetNamedFuncBreakAddr(const QString& text, U64 address) {
  // Matches plain or qualified names such as "ns::Cls::~Cls", but not "0x1234", "main+4" or
  // "file.c:12".
  static const QRegularExpression name(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*(::~?[A-Za-z_][A-Za-z0-9_]*)*$"));
  const QString t = text.trimmed();
  if (address == ~0ull) return address;
  QMutexLocker lock(&ProgramInfoMutex);
  if (!name.match(t).hasMatch()) {
    // A source line that opens a function.
    I32 kind = ELF_LOCTEXT_NONE;
    const CAddrRange r = ELF_ResolveLocationText(t, &kind);
    // The address moves only if the text is a source location that resolves to this very address.
    return kind == ELF_LOCTEXT_SRCLOC && r.start == address ? ELF_GetLineBreakAddr(address) : address;
  }
  for (ELF_SYM_HANDLE h : ELF_FindSymbolsByName(t, true, true, false, true, true)) {
    // Several functions can share a name, so only the one at the given address counts.
    if (!ELF_IsFunction(h) || ELF_GetSymAddr(h) != address) continue;
    // The function's debugging information where there is some.
    const ELF_SYM_HANDLE f = ELF_GetFuncAtAddr(address, true);
    return ELF_GetFuncBreakAddr(f && ELF_GetSymAddrRange(f).start == address ? f : h);
  }
  return address;
}

static QString _RangeKey(const CAddrRange& r) { return QString("r:%1:%2").arg(r.start).arg(r.size); }

// The order of the ranges is part of the key: the same ranges in another order make a separate
// entry.
static QString _RangesKey(const QAddrRanges& list) {
  QString k("l");
  for (const CAddrRange& r : list) k += QString(":%1:%2").arg(r.start).arg(r.size);
  return k;
}

// Distinct source lines of a list of line ranges: a line split over two
// ranges counts once.
static I64 _DistinctLineCount(const QAddrRanges& lineRanges) {
  QSet<QPair<U32, U32>> lines;
  for (const CAddrRange& r : lineRanges) {
    // Only the start of a range is looked up, so each range must begin on the line it stands for.
    const CSrcLoc loc = ELF_GetSrcLocAtAddr(r.start);
    lines.insert(qMakePair(loc.fileNo, loc.line));
  }
  return lines.size();
}

QAddrRanges ELF_GetRangeCodeLines(const CAddrRange& range) {
  QMutexLocker lock(&ProgramInfoMutex);
  QString key = _RangeKey(range);
  QHash<QString, QAddrRanges>::const_iterator it = PI.srcLineAddrRangesCache.find(key);
  if (it != PI.srcLineAddrRangesCache.end()) return it.value();
  QAddrRanges list = ELF_GetFuncLineRanges(range);
  PI.srcLineAddrRangesCache.insert(key, list);
  // The count goes in under the same key as the list, so a later ELF_GetRangeCodeLineCount finds
  // it without a walk.
  PI.fileCodeLineCache.insert(key, _DistinctLineCount(list));
  return list;
}

QAddrRanges ELF_GetRangesCodeLines(const QAddrRanges& ranges) {
  QMutexLocker lock(&ProgramInfoMutex);
  QString key = _RangesKey(ranges);
  QHash<QString, QAddrRanges>::const_iterator it = PI.srcLineAddrRangesCache.find(key);
  if (it != PI.srcLineAddrRangesCache.end()) return it.value();
  QAddrRanges list;
  for (const CAddrRange& r : ranges) list += ELF_GetRangeCodeLines(r);
  // The input ranges may come in any order; sorting puts the combined list in address order.
  std::sort(list.begin(), list.end(), [](const CAddrRange& a, const CAddrRange& b) { return a.start < b.start; });
  PI.srcLineAddrRangesCache.insert(key, list);
  PI.fileCodeLineCache.insert(key, _DistinctLineCount(list));
  return list;
}

I64 ELF_GetRangeCodeLineCount(const CAddrRange& range) {
  QMutexLocker lock(&ProgramInfoMutex);
  QHash<QString, I64>::const_iterator it = PI.fileCodeLineCache.find(_RangeKey(range));
  return it != PI.fileCodeLineCache.end() ? it.value() : _DistinctLineCount(ELF_GetRangeCodeLines(range));
}

I64 ELF_GetRangesCodeLineCount(const QAddrRanges& ranges) {
  QMutexLocker lock(&ProgramInfoMutex);
  QHash<QString, I64>::const_iterator it = PI.fileCodeLineCache.find(_RangesKey(ranges));
  return it != PI.fileCodeLineCache.end() ? it.value() : _DistinctLineCount(ELF_GetRangesCodeLines(ranges));
}

QAddrRanges ELF_GetSrcLineAddrRanges(const CSrcLoc& loc, const CAddrRange& range) {
  QMutexLocker lock(&ProgramInfoMutex);
  // The column is not part of the key, because the walk compares only file and line.
  QString key = QString("s:%1:%2:").arg(loc.fileNo).arg(loc.line) + _RangeKey(range);
  QHash<QString, QAddrRanges>::const_iterator it = PI.srcLineAddrRangesCache.find(key);
  if (it != PI.srcLineAddrRangesCache.end()) return it.value();
  QAddrRanges list = ELF_GetLineRangesInRange(loc, range);
  PI.srcLineAddrRangesCache.insert(key, list);
  return list;
}

// Data is what the code pieces leave over. For 0x100..0x140 with code at 0x100..0x120 and
// 0x130..0x140, the result is 0x120..0x130. No code pieces means the whole range is data; one
// piece equal to the range means none is.
QAddrRanges ELF_GetDataRanges(const CAddrRange& range) {
  QMutexLocker lock(&ProgramInfoMutex);
  QAddrRanges pieces = ELF_GetCodePieces(range);
  if (pieces.isEmpty()) return QAddrRanges{range};
  if (pieces.size() == 1 && pieces.first() == range) return QAddrRanges();
  QAddrRanges gaps;
  U64 pos = range.start;
  for (const CAddrRange& p : pieces) {
    if (p.start > pos) gaps.append(CAddrRange(pos, p.start - pos));
    // Taking the maximum keeps the position from moving back if pieces overlap.
    pos = qMax(pos, p.End());
  }
  U64 end = range.End();
  if (end > pos) gaps.append(CAddrRange(pos, end - pos));
  return gaps;
}

U64 ELF_GetFuncInstCount(ELF_SYM_HANDLE h) {
  // Off the GUI thread the answer is 0 before the mutex is taken, so 0 does not prove that the
  // function is empty.
  if (!ELF_IsFunction(h) || !PROGINFO_IsGuiThread()) return 0;
  QMutexLocker lock(&ProgramInfoMutex);
  CAddrRange r = ELF_GetSymAddrRange(h);
  return PROGINFO_CountInstructions(r.start, r.End());
}
