// proginfo_lines.cpp: registration of the program's source files and the
// mapping between code addresses and source lines in both directions.

#include <QDir>
#include <algorithm>
#include <vector>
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

// Address to line takes every row, as a profiler or a disassembly needs the
// line of each instruction, including code between statements of inlined
// functions. Line to address takes statement rows only (when the table
// marks any), since a breakpoint belongs where a statement begins.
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
  QHash<U64, QList<CSrcLoc>> addrLocs;      // per address, line-table order
  QHash<U64, std::vector<U64>> locAddrs;    // per line, statement addresses
  QList<CSrcLoc> distinctLines;
  U32 prevFile = 0, prevLine = 0;
  const char* lastPath = nullptr;
  U32 lastFileNo = ELF_GetFileNoOfCStr("");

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
    // Rows of one sequence share their path text: number it once.
    if (row.path != lastPath) {
      lastPath = row.path;
      lastFileNo = ELF_GetFileNoOfCStr(row.path ? row.path : "");
    }
    U32 f = lastFileNo;
    U32 l = row.line;
    if (l == 0 && f == prevFile) l = prevLine;
    prevLine = l;
    prevFile = f;
    CSrcLoc loc(f, l, row.column, 0);
    // Of several rows at one address the last one describes the code there
    // (the others are empty); a repeated location moves to the end.
    QList<CSrcLoc>& here = addrLocs[a];
    if (here.isEmpty()) PI.lineAddrs.push_back(a);
    bool moved = false;
    for (int k = 0; k < here.size() && !moved; k++)
      if (here[k].fileNo == f && here[k].line == l) {
        CSrcLoc first = here.takeAt(k);
        here.append(first);
        moved = true;
      }
    if (!moved) here.append(loc);
    QHash<U32, U64>::iterator lo = PI.fileLowAddr.find(f);
    if (lo == PI.fileLowAddr.end() || a < lo.value()) PI.fileLowAddr[f] = a;
    if (a > PI.fileHighAddr.value(f, 0)) PI.fileHighAddr[f] = a;
    if (stmtFilter && !(row.flags & 2)) continue;
    std::vector<U64>& addrs = locAddrs[PI_LineKey(f, l)];
    if (addrs.empty()) distinctLines.append(loc);
    addrs.push_back(a);
  }
  std::sort(PI.lineAddrs.begin(), PI.lineAddrs.end());
  for (const CSrcLoc& loc : distinctLines) {
    std::vector<U64>& addrs = locAddrs[PI_LineKey(loc)];
    std::sort(addrs.begin(), addrs.end());
    addrs.erase(std::unique(addrs.begin(), addrs.end()), addrs.end());
    for (U64 a : addrs) PI.srcLocAddrs.Insert(PI_LineKey(loc), a);
  }
  for (U64 a : PI.lineAddrs) {
    const QList<CSrcLoc>& locs = addrLocs[a];
    for (int k = locs.size() - 1; k >= 0; k--) PI.addrSrcLocs.Insert(a, locs[k]);
  }
}
