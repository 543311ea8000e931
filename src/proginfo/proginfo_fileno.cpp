// proginfo_fileno.cpp: source-file numbers (the hash of the cleaned path),
// the tables kept beside them, compilation-unit paths and two facts of the
// open program file (producers, byte order).
//
// Paths keep their letter case: on this platform "lo.h" and "LO.h" are two
// files, so they get two numbers and a file name matches only itself. A
// number is the hash of the path unless another path took it first.

#include "elf/dwarf/dwarf.h"
#include "elf/parser/elf_model.h"
#include "foundation/data/ranges.h"
#include "foundation/files/vxfile.h"
#include "foundation/text/str.h"
#include "proginfo/proginfo_store.h"

U32 ELF_GetFileNoOfCStr(const char* path) {
  QMutexLocker lock(&ProgramInfoMutex);
  QByteArray raw(path ? path : "");
  QHash<QByteArray, U32>::const_iterator it = PI.fileNoByRawPath.find(raw);
  if (it != PI.fileNoByRawPath.end()) return it.value();
  const QString clean = VxFile::CleanPath(PI_Latin1(path));
  U32 n;
  QHash<QString, U32>::const_iterator known = PI.fileNoByCleanPath.find(clean);
  if (known != PI.fileNoByCleanPath.end()) {
    n = known.value();
  } else {
    // Exact paths hash alike more often than lower-cased ones ("Bz.c" and
    // "CY.c"): a number taken by another path moves on to the next free one,
    // never to a no-file value, so every path keeps a number of its own.
    n = UTIL_HashString(clean);
    while (PI.cleanPathByFileNo.contains(n) || n == 0 || n == 0xFFFFFFFFu) n++;
    PI.fileNoByCleanPath.insert(clean, n);
    PI.cleanPathByFileNo.insert(n, clean);
  }
  PI.fileNoByRawPath.insert(raw, n);
  return n;
}

U32 ELF_GetFileNoOfPath(const QString& path) {
  QMutexLocker lock(&ProgramInfoMutex);
  if (path.isEmpty()) return ELF_GetFileNoOfCStr("");
  return ELF_GetFileNoOfCStr(QByteArray(STR_ToUtf8(path)).constData());
}

bool ELF_IsKnownFileNo(U32 fileNo) {
  QMutexLocker lock(&ProgramInfoMutex);
  return PI.srcFilePaths.contains(fileNo);
}

QString ELF_GetPathFileName(const QString& path) { return VxFile::GetFileName(path); }

U32 ELF_FindFileNoByName(const QString& name) {
  QMutexLocker lock(&ProgramInfoMutex);
  for (QHash<U32, QString>::const_iterator it = PI.srcFileNames.begin(); it != PI.srcFileNames.end(); ++it)
    if (it.value() == name && PI.srcFilePaths.contains(it.key())) return it.key();
  return 0xFFFFFFFFu;
}

// Directory entry 0 of a DWARF 5 line-table header, else empty.
static QString _LineTableDir(DwarfDie* cu) {
  if (!cu || !cu->cu || cu->cu->version < 5) return QString();
  const char** files = nullptr;
  I64 count = 0;
  DwarfError err;
  if (dwarf_srcfiles(cu, &files, &count, &err) != 0 || !cu->cu->lines) return QString();
  DwarfLineTable* lt = cu->cu->lines;
  return lt->dirCount > 0 && lt->dirs ? PI_Latin1(lt->dirs[0]) : QString();
}

bool ELF_CompleteCompUnitPath(U32 unit, QString& path) {
  QMutexLocker lock(&ProgramInfoMutex);
  if (!VxFile::IsRelativePath(path)) return false;
  QString lineDir, compDir;
  if (ELFAPI_IsFileValid(CurElfFile)) {
    DwarfDie* cu = ELFAPI_GetListedDie(CurElfFile, ELF_LIST_UNITS, unit);
    if (cu) {
      lineDir = _LineTableDir(cu);
      const char* text = nullptr;
      DwarfError err;
      if (dwarf_attrval_string(cu, AT_comp_dir, &text, &err) == 0) compDir = PI_Latin1(text);
    }
  }
  QString dir;
  if (!lineDir.isEmpty() && !VxFile::IsRelativePath(lineDir)) dir = lineDir;
  else if (!compDir.isEmpty() && !VxFile::IsRelativePath(compDir)) dir = compDir;
  else return false;
  path = dir + "/" + path;
  return true;
}

QString ELF_GetCompUnitPath(U32 unit) {
  QMutexLocker lock(&ProgramInfoMutex);
  ELF_SYM_HANDLE h = ELFAPI_GetCompUnitHandle(CurElfFile, unit);
  if (!h) return QString();
  QString name = PI_Latin1(ELFAPI_GetSymDemangledName(h));
  ELF_CompleteCompUnitPath(unit, name);
  return name;
}

int ELF_HasNoGhsProducer(QString* list) {
  QStringList producers;
  {
    QMutexLocker lock(&ProgramInfoMutex);
    producers = PI.producerList;
  }
  bool counted = false;
  for (const QString& p : producers) {
    if (!p.split(QLatin1Char(' ')).contains(QStringLiteral("GHS"))) continue;
    if (list) {
      if (counted) list->append(", ");
      list->append("'" + p + "'");
    }
    counted = true;
  }
  return counted ? 0 : 1;
}

int ELF_GetByteOrder() {
  QMutexLocker lock(&ProgramInfoMutex);
  return ELFAPI_IsListed(CurElfFile) ? ELFAPI_GetByteOrder(CurElfFile) : 2;
}
