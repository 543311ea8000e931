// proginfo_fileno.cpp: source-file numbers (the hash of the cleaned,
// lower-cased path), the tables kept beside them, compilation-unit paths and
// two facts of the open program file (producers, byte order).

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
  U32 n = UTIL_HashString(VxFile::CleanPath(PI_Latin1(path)).toLower());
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

QString ELF_GetPathFileName(const QString& path) {
  QMutexLocker lock(&ProgramInfoMutex);
  U32 key = UTIL_HashString(path.toLower());
  QHash<U32, QString>::iterator it = PI.srcFileNames.find(key);
  if (it == PI.srcFileNames.end()) it = PI.srcFileNames.insert(key, VxFile::GetFileName(path));
  return it.value();
}

U32 ELF_FindFileNoByName(const QString& name) {
  QMutexLocker lock(&ProgramInfoMutex);
  for (QHash<U32, QString>::const_iterator it = PI.srcFileNames.begin(); it != PI.srcFileNames.end(); ++it)
    if (it.value().compare(name, Qt::CaseInsensitive) == 0 && PI.srcFilePaths.contains(it.key()))
      return it.key();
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
