// dataload_elf.cpp: the data-file loader's ELF part: the PT_LOAD segments
// of a program file, from the open program file or from a second reader
// file opened without debug information.
#include "proginfo/dataload.h"

#include <QMutexLocker>

#include "elf/parser/elf_query.h"
#include "foundation/app/log.h"
#include "proginfo/proginfo_store.h"

namespace VxFile {

/* ---- ELF files -------------------------------------------------------- */

// Offset from the segment's start to its first allocated, non-empty section
// lying wholly inside [vaddr, vaddr + filesz]; 0 when there is none. Leaves
// out what precedes the sections, such as the ELF and program headers.
static U64 _SegmentSectionOffset(const ELF_FILE* file, const ELF_SEGMENT* seg) {
  const U64 kShfAlloc = 0x2;
  U64 lo = seg->vaddr, hi = seg->vaddr + seg->filesz;
  if (hi < lo) hi = ~0ULL;
  U64 lowest = ~0ULL;
  U32 n = ELFAPI_GetSectionCount(file);
  for (U32 i = 0; i < n; i++) {
    if (!(ELFAPI_GetSectionFlags(file, i) & kShfAlloc)) continue;
    U64 addr = ELFAPI_GetSectionAddr(file, i), size = ELFAPI_GetSectionSize(file, i);
    if (size == 0 || addr == ~0ULL) continue;
    U64 end = addr + size;
    if (end < addr || addr < lo || end > hi) continue;
    if (addr < lowest) lowest = addr;
  }
  return lowest == ~0ULL ? 0 : lowest - seg->vaddr;
}

QMemBlocks CFileWorker::ReadElfSegments(ELF_FILE* file, bool borrow) {
  QMemBlocks blocks;
  U32 count = ELFAPI_GetProgramHeaderCount(file);
  for (U32 i = 0; i < count; i++) {
    if (PI_ReaderBusy() || !ELFAPI_IsFileValid(file)) continue;
    const ELF_SEGMENT* seg = ELFAPI_GetProgramHeader(file, i);
    if (!seg || seg->type != ELF_PT_LOAD) continue;
    if (seg->paddr == ~0ULL || seg->vaddr == ~0ULL) {
      LOG_GuiWarning(QStringLiteral("Skipping program segment with indeterminable address range at segment index %1").arg(i));
      continue;
    }
    if (seg->paddr != seg->vaddr)
      LOG_GuiFileOnly(QStringLiteral("Virtual segment address differs from physical address"));
    const U8* bytes = ELFAPI_GetSegmentFileData(file, i);
    CMemBlock block;
    U64 head = _SegmentSectionOffset(file, seg);
    block.address = seg->paddr + head;
    block.virtAddress = seg->vaddr + head;
    block.size = seg->filesz > head ? seg->filesz - head : 0;
    block.memSize = seg->memsz > head ? seg->memsz - head : 0;
    if (block.memSize == 0) continue;
    if (bytes && block.size && borrow) block.data = QByteArray::fromRawData((const char*)bytes + head, (qsizetype)block.size);
    else if (bytes && block.size) block.data = QByteArray((const char*)bytes + head, (qsizetype)block.size);
    else block.size = 0;
    blocks.append(block);
  }
  return blocks;
}

QMemBlocks CFileWorker::ReadElfFile(const QString& path) {
  // Opening a second file makes it the reader's current file until the
  // program file is current again; nobody else may see the reader meanwhile.
  QMutexLocker<CRecursiveMutex> lock(&ProgramInfoMutex);
  if (ProgramFilePath == path && CurElfFile) return ReadElfSegments(CurElfFile);
  if (PI_ReaderBusy()) return QMemBlocks();
  ELF_FILE* previous = ELFAPI_GetCurrentFile();
  QByteArray utf8 = path.toUtf8();
  ELF_FILE* file = ELFAPI_Open(utf8.constData(), 0);
  if (!file) {
    ELFAPI_SetCurrentFile(previous);
    return QMemBlocks();
  }
  QMemBlocks blocks = ReadElfSegments(file);
  ELFAPI_Close(file);
  ELFAPI_SetCurrentFile(previous);
  return blocks;
}

}  // namespace VxFile
