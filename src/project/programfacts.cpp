// programfacts.cpp: what the load checks ask of the open program, answered
// by the program information and the ELF reader beneath it.
#include "elf/parser/elf_api.h"
#include "elf/parser/elf_query.h"
#include "project/prjservices.h"
#include "proginfo/proginfo.h"

bool PROJECT_ProgramOpen() {
  QMutexLocker lock(&ProgramInfoMutex);
  return CurElfFile && ProgramInfoReady;
}

bool PROJECT_ProgramHasSymbol(const char* name) {
  if (!name || !*name || !PROJECT_ProgramOpen()) return false;
  // The reader's own name index: the load builds none of the program
  // information's name tables for it.
  QMutexLocker lock(&ProgramInfoMutex);
  return ELFAPI_HasSymbolNamed(name);
}

QStringList PROJECT_ProgramGhsProducers() {
  QStringList out;
  for (const QString& p : ELF_GetProducerList())
    if (p.split(QLatin1Char(' ')).contains(QLatin1String("GHS"))) out << p;
  return out;
}

QList<QPair<U64, U64>> PROJECT_ProgramSegments() {
  QList<QPair<U64, U64>> out;
  QMutexLocker lock(&ProgramInfoMutex);
  if (!CurElfFile) return out;
  const U16 n = ELFAPI_GetHeaderPhnum(CurElfFile);
  for (U32 i = 0; i < n; i++) {
    const ELF_SEGMENT* s = ELFAPI_GetProgramHeader(CurElfFile, i);
    if (s && s->type == ELF_PT_LOAD && s->memsz != 0) out << qMakePair(s->paddr, s->vaddr);
  }
  return out;
}
