// proginfo_segments.cpp: the program image from the open file's loadable
// segments, and the per-segment section totals of the segment report.

#include <QByteArray>
#include <cstring>
#include <vector>
#include "foundation/data/image.h"
#include "foundation/text/str.h"
#include "proginfo/dataload.h"
#include "proginfo/proginfo_store.h"

// Loads a program's segments into the shared image and, separately, totals section sizes per
// segment. The loader empties the image and this path first and fills the path last, so both early
// returns leave it empty. The totals come from the section table alone and do not need the image.
char ProgramImagePath[2048];

void ELF_LoadProgramSegments(const QString& path) {
  IMG_SetSegments(0, nullptr);
  ProgramImagePath[0] = 0;
  // The open program file's segments, from the reader's image: the image
  // copies them (no passing copy of its own).
  VxFile::CFileWorker* loader = VxFile::CFileWorker::Instance();
  QMemBlocks blocks = ProgramFilePath == path && CurElfFile
                          ? loader->ReadElfSegments(CurElfFile, true)
                          : loader->ReadDataFile(path, VxFile::CFileWorker::NO_BASE_ADDRESS);
  if (blocks.isEmpty()) return;
  std::vector<IMG_SEGMENT> segs((size_t)blocks.size(), IMG_SEGMENT());
  I32 n = loader->MemBlocksToSegments(blocks, (I32)segs.size(), segs.data());
  if (n <= 0) return;
  U32 machine = ELFAPI_GetMachine();
  U32 fileClass = ELFAPI_GetFileClass(CurElfFile);
  for (I32 i = 0; i < n; i++) {
    segs[(size_t)i].machine = machine;
    segs[(size_t)i].fileClass = fileClass;
  }
  IMG_SetSegments((U32)n, segs.data());
  const char* utf8 = STR_ToUtf8(path);
  strncpy(ProgramImagePath, utf8 ? utf8 : "", sizeof ProgramImagePath - 1);
  // strncpy writes no terminator when it fills its limit; a longer path is cut to 2047 bytes.
  ProgramImagePath[sizeof ProgramImagePath - 1] = 0;
}

// Adds to the four arrays without clearing them: the caller zeroes them and gives each an entry
// for every segment index in use.
void ELF_SumSectionSizesBySegment(U64* code, U64* ro, U64* rw, U64* zi) {
  ELF_FILE* f = ELFAPI_GetCurrentFile();
  U32 n = ELFAPI_GetSectionCount(f);
  for (U32 i = 0; i < n; i++) {
    I32 s = ELFAPI_GetSectionSegment(f, i);
    U32 t = ELFAPI_GetSectionType(f, i);
    U32 fl = ELFAPI_GetSectionFlags(f, i);
    U64 size = ELFAPI_GetSectionSize(f, i);
    if (size == 0 || s < 0 || !(fl & 2)) continue;
    U64* target = nullptr;
    // Tested before the type, so flags 7 count as code although bit 1 is set too.
    if (fl & 4) {
      target = code;
    } else if (t == 1) {
      target = (fl & 1) ? rw : ro;
    } else if (t == 8) {
      const char* name = ELFAPI_GetSectionName(f, i);
      // The match may lie anywhere in the name: .bss.buf goes to zi, while .stack or a null name
      // goes to rw.
      target = name && strstr(name, ".bss") ? zi : rw;
    }
    if (target) target[s] += size;
  }
}
