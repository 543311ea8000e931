// proginfo_macro.cpp: the preprocessor macro definition in force at a source
// location, its value and the name shown for it.

#include <QDir>
#include "foundation/files/vxfile.h"
#include "proginfo/proginfo_store.h"

// Reduces a file number to a cleaned path, so that locations match by path text even when their
// file numbers differ.
static QString _CleanFilePath(U32 fileNo) {
  return QDir::cleanPath(VxFile::NormalizePath(ELF_GetFilePath(fileNo)));
}

MACRO_DEF ELF_GetMacroDef(const QString& name, const CSrcLoc& loc, bool* found, int* count) {
  if (found) *found = false;
  QMutexLocker lock(&ProgramInfoMutex);
  // Filled on first need, under the lock; as long as the table stays empty, each call builds it
  // again.
  if (PI.macroTable.IsEmpty()) ELF_BuildMacroTable();
  QList<MACRO_DEF> defs = PI.macroTable.Values(name);
  if (count) *count = defs.size();
  const MACRO_DEF* hit = nullptr;
  if (defs.size() == 1) {
    // A sole definition is taken whatever loc says, even from another file or a later line.
    hit = &defs.first();
  } else if (loc.IsValid()) {
    QString path = _CleanFilePath(loc.fileNo);
    for (const MACRO_DEF& d : defs) {
      if (_CleanFilePath(d.location.fileNo) != path || (I32)d.location.line > (I32)loc.line) continue;
      if (!hit || (I32)d.location.line > (I32)hit->location.line) hit = &d;
    }
  } else if (!defs.isEmpty()) {
    hit = &defs.first();
  }
  if (!hit) return MACRO_DEF();
  if (found) *found = true;
  return *hit;
}

QString ELF_GetMacroValue(const QString& name, const CSrcLoc& loc) {
  bool found = false;
  MACRO_DEF d = ELF_GetMacroDef(name, loc, &found, nullptr);
  return found ? d.value : QString();
}

QString ELF_GetMacroQualifiedName(const QString& name, const CSrcLoc& loc) {
  bool found = false;
  int count = 0;
  MACRO_DEF d = ELF_GetMacroDef(name, loc, &found, &count);
  if (!found) return QString();
  // The count spans all files: two definitions, the hit in a.h, give "a.h::NAME".
  if (count < 2) return name;
  return VxFile::GetFileName(ELF_GetFilePath(d.location.fileNo)) + "::" + name;
}
