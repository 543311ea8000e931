// proginfo_lines.cpp: registration of the program's source files and the
// mapping between code addresses and source lines in both directions.

#include <QDir>
#include <algorithm>
#include "elf/dwarf/dwarf.h"
#include "elf/parser/elf_model.h"
#include "foundation/files/vxfile.h"
#include "foundation/text/str.h"
#include "proginfo/proginfo_store.h"

void ELF_AddSrcFile(const char* path) {
  QMutexLocker lock(&ProgramInfoMutex);
  U32 n = ELF_GetFileNoOfCStr(path);
  if (PI.srcFilePaths.contains(n)) return;
  QString p = QDir::cleanPath(VxFile::NormalizePath(PI_Latin1(path)));
  QString name = ELF_GetPathFileName(p);
  PI.srcFilePaths[n] = p;
  PI.srcFileNames[n] = name;
}

void ELF_AddCompUnitSrcFiles() {
  QMutexLocker lock(&ProgramInfoMutex);
  if (!ELFAPI_IsFileValid(CurElfFile)) return;
  U32 units = ELFAPI_GetListedDieCount(CurElfFile, ELF_LIST_UNITS);
  for (U32 m = 0; m < units; m++) {
    ELF_AddSrcFile(QByteArray(STR_ToUtf8(ELF_GetCompUnitPath(m))).constData());
    DwarfDie* cu = ELFAPI_GetListedDie(CurElfFile, ELF_LIST_UNITS, m);
    if (!cu || !ELFAPI_HasOwnAttr(cu, AT_stmt_list)) continue;
    const char** files = nullptr;
    I64 count = 0;
    DwarfError err;
    if (dwarf_srcfiles(cu, &files, &count, &err) != 0 || !files) count = 0;
    for (I64 k = 0; k < count; k++) ELF_AddSrcFile(files[k] ? files[k] : "");
  }
}

void ELF_BuildLineMap() {
  QMutexLocker lock(&ProgramInfoMutex);
  U32 n = ELFAPI_GetSrcLineCount();
  PI.lineAddrs.clear();
  PI.lineAddrs.reserve(n);
  PI.skippedLineRowCount = 0;
  PI.addrSrcLocs.Clear();
  PI.srcLocAddrs.Clear();
  PI.fileLowAddr.clear();
  PI.fileHighAddr.clear();
  CMultiHash<U64, CSrcLoc> addrLocs;
  CMultiHash<U64, U64> locAddrs;
  QList<CSrcLoc> distinctLines;
  U32 prevFile = 0, prevLine = 0;

  bool stmtFilter = false;
  for (U32 i = 0; i < n && !stmtFilter; i++) {
    ELF_SRC_LINE row = {};
    if (ELFAPI_GetSrcLine(CurElfFile, i, &row) == 0 && (row.flags & 2)) stmtFilter = true;
  }
  bool relocated = ELFAPI_GetRelocRangeCount() != 0;
  for (U32 i = 0; i < n; i++) {
    ELF_SRC_LINE row = {};
    if (ELFAPI_GetSrcLine(CurElfFile, i, &row) != 0) continue;
    U64 a = row.address;
    if (a == ~0ull) { PI.skippedLineRowCount++; continue; }
    if (relocated) {
      a = ELFAPI_RelocateAddr(a, 1, 1);
      if (a == ~0ull) { PI.skippedLineRowCount++; continue; }
    }
    if (a < LowestFuncSymAddr) { PI.skippedLineRowCount++; continue; }
    U32 f = ELF_GetFileNoOfCStr(row.path ? row.path : "");
    U32 l = row.line;
    if (l == 0 && f == prevFile) l = prevLine;
    prevLine = l;
    bool duplicate = false;
    for (const CSrcLoc& x : addrLocs.Values(a)) duplicate = duplicate || (x.fileNo == f && x.line == l);
    if (duplicate || (stmtFilter && !(row.flags & 2))) {
      prevFile = f;
      continue;
    }
    if (!addrLocs.Contains(a)) PI.lineAddrs.push_back(a);
    CSrcLoc loc(f, l, row.column, 0);
    U64 key = PI_LineKey(f, l);
    if (!locAddrs.Contains(key)) distinctLines.append(loc);
    addrLocs.Insert(a, loc);
    locAddrs.Insert(key, a);
    QHash<U32, U64>::iterator lo = PI.fileLowAddr.find(f);
    if (lo == PI.fileLowAddr.end() || a < lo.value()) PI.fileLowAddr[f] = a;
    if (a > PI.fileHighAddr.value(f, 0)) PI.fileHighAddr[f] = a;
    prevFile = f;
  }
  std::sort(PI.lineAddrs.begin(), PI.lineAddrs.end());
  for (const CSrcLoc& loc : distinctLines) {
    QList<U64> addrs = locAddrs.Values(PI_LineKey(loc));
    std::sort(addrs.begin(), addrs.end());
    for (U64 a : addrs) PI.srcLocAddrs.Insert(PI_LineKey(loc), a);
  }
  for (U64 a : PI.lineAddrs)
    for (const CSrcLoc& loc : addrLocs.Values(a)) PI.addrSrcLocs.Insert(a, loc);
}
