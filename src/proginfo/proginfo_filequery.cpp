// proginfo_filequery.cpp: queries about one source file: its path, whether
// it exists, its code span and ranges, code size and instruction count, and
// the code that belongs to none of its functions.

#include <algorithm>
#include "foundation/data/ranges.h"
#include "foundation/files/vxfile.h"
#include "proginfo/proginfo_hooks.h"
#include "proginfo/proginfo_store.h"

// Answers questions about single source files from the tables in PI, taking ProgramInfoMutex in
// each public query; queries call one another with it held, so the mutex must stay recursive. A
// file number absent from srcFilePaths gives an empty or zero answer. Address spans and ranges are
// built for all files at the first request, while the function and no-function ranges are worked
// out and kept file by file.
QString ELF_GetFilePath(U32 fileNo) {
  QMutexLocker lock(&ProgramInfoMutex);
  return PI.srcFilePaths.value(fileNo);
}

QStringList ELF_GetFilePaths() {
  QMutexLocker lock(&ProgramInfoMutex);
  return PI.srcFilePaths.values();
}

bool ELF_FileExists(U32 fileNo) {
  QMutexLocker lock(&ProgramInfoMutex);
  if (!PI.srcFilePaths.contains(fileNo)) return false;
  return PI_Memo(PI.fileExistsCache, fileNo, [fileNo] { return VxFile::FileExists(PI.srcFilePaths.value(fileNo)); });
}

CAddrRange ELF_GetFileAddrRange(U32 fileNo) {
  QMutexLocker lock(&ProgramInfoMutex);
  if (!PI.srcFilePaths.contains(fileNo)) return CAddrRange(0, 0);
  // An empty table means not built yet. The build enters every known file, those without code as
  // (0, 0), so it runs once; funcsByFile must be filled before, or the empty spans stay.
  if (PI.fileAddrSpan.isEmpty()) ELF_BuildFileAddrRanges();
  return PI.fileAddrSpan.value(fileNo, CAddrRange(0, 0));
}

QAddrRanges ELF_GetFileAddrRanges(U32 fileNo) {
  QMutexLocker lock(&ProgramInfoMutex);
  if (!PI.srcFilePaths.contains(fileNo)) return QAddrRanges();
  if (PI.fileAddrRanges.isEmpty()) ELF_BuildFileAddrRanges();
  return PI.fileAddrRanges.value(fileNo);
}

U64 ELF_GetFileCodeSize(U32 fileNo) {
  QMutexLocker lock(&ProgramInfoMutex);
  if (!PI.srcFilePaths.contains(fileNo)) return 0;
  return PI_Memo(PI.fileCodeSizeCache, fileNo, [fileNo] { return ELF_SumFileCodeRanges(fileNo); });
}

U64 ELF_GetFileInstCount(U32 fileNo) {
  QMutexLocker lock(&ProgramInfoMutex);
  if (!PI.srcFilePaths.contains(fileNo)) return 0;
  // Works on the file's merged ranges, so that code shared by two functions is counted once.
  return PROGINFO_CountInstructionsInRanges(ELF_GetFileAddrRanges(fileNo));
}

QAddrRanges ELF_GetFileFuncRanges(U32 fileNo) {
  QMutexLocker lock(&ProgramInfoMutex);
  if (!PI.srcFilePaths.contains(fileNo)) return QAddrRanges();
  QHash<U32, QAddrRanges>::const_iterator it = PI.fileFuncRanges.find(fileNo);
  // Found by key, not by content: an empty list is a valid kept answer and is not worked out
  // again.
  if (it != PI.fileFuncRanges.end()) return it.value();
  QAddrRanges list;
  for (ELF_SYM_HANDLE h : ELF_GetFileFuncs(fileNo)) {
    // Tag 29 marks inline expansions, whose code already lies within their callers' ranges.
    if (ELFAPI_GetSymTag(h) == 29) continue;
    CAddrRange r = ELF_GetSymAddrRange(h);
    if (r.start != 0 && r.size != 0) list.append(r);
  }
  // Sorted but not merged: functions that overlap keep an entry each.
  std::sort(list.begin(), list.end(), [](const CAddrRange& a, const CAddrRange& b) { return a.start < b.start; });
  PI.fileFuncRanges.insert(fileNo, list);
  return list;
}

QList<U32> ELF_GetCodeFileNumbers() {
  QMutexLocker lock(&ProgramInfoMutex);
  if (PI.fileAddrRanges.isEmpty()) ELF_BuildFileAddrRanges();
  QList<U32> numbers;
  for (QHash<U32, QAddrRanges>::const_iterator it = PI.fileAddrRanges.begin(); it != PI.fileAddrRanges.end(); ++it)
    if (!it.value().isEmpty()) numbers.append(it.key());
  return numbers;
}

// Every code range of the program (the files' ranges merged) less every
// function's range.
static QAddrRanges _ProgramNoFuncRanges() {
  if (PI.fileAddrRanges.isEmpty()) ELF_BuildFileAddrRanges();
  QAddrRanges code;
  for (QHash<U32, QAddrRanges>::const_iterator it = PI.fileAddrRanges.begin(); it != PI.fileAddrRanges.end(); ++it)
    code += it.value();
  // The files come in hash order, so the joined list has no address order of its own.
  std::sort(code.begin(), code.end(), [](const CAddrRange& a, const CAddrRange& b) { return a.start < b.start; });
  UTIL_MergeAddressRanges(code, 0);
  QAddrRanges funcs;
  for (ELF_SYM_HANDLE h : ELF_GetFuncList()) {
    if (ELFAPI_GetSymTag(h) == 29) continue;
    CAddrRange r = ELF_GetSymAddrRange(h);
    if (r.start != 0 && r.size != 0) funcs.append(r);
  }
  std::sort(funcs.begin(), funcs.end(), [](const CAddrRange& a, const CAddrRange& b) { return a.start < b.start; });
  UTIL_MergeAddressRanges(funcs, 0);
  QAddrRanges result;
  UTIL_SubtractAddressRanges(result, code, funcs);
  return result;
}

QAddrRanges ELF_GetFileNoFuncRanges(U32 fileNo) {
  QMutexLocker lock(&ProgramInfoMutex);
  // 0xFFFFFFFF asks for the whole program. ELF_GetFileNoOfCStr never gives that number to a path,
  // so the answer can be kept in the same table without hiding a file's.
  if (fileNo != 0xFFFFFFFFu && !PI.srcFilePaths.contains(fileNo)) return QAddrRanges();
  QHash<U32, QAddrRanges>::const_iterator it = PI.fileNoFuncRanges.find(fileNo);
  if (it != PI.fileNoFuncRanges.end()) return it.value();
  QAddrRanges result;
  if (fileNo == 0xFFFFFFFFu)
    result = _ProgramNoFuncRanges();
  else
    UTIL_SubtractAddressRanges(result, ELF_GetFileAddrRanges(fileNo), ELF_GetFileFuncRanges(fileNo));
  PI.fileNoFuncRanges.insert(fileNo, result);
  return result;
}
