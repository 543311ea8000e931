// elfcmds.cpp: the program-file query commands over the program
// information (see elfcmds.h).
#include "state/elfcmds.h"

#include <QMutexLocker>

#include "commands/cmdrun.h"
#include "elf/parser/elf_query.h"
#include "foundation/app/cmdids.h"
#include "proginfo/proginfo.h"
#include "state/cmdframe.h"

namespace {

// The lowest start address among the program file's loaded segments that
// have a size; -1 when there is none.
U64 _LowestSegmentAddr() {
  QMutexLocker lock(&ProgramInfoMutex);
  U64 low = ~0ull;
  if (!CurElfFile) return low;
  const U32 n = ELFAPI_GetLoadedSegmentCount();
  for (U32 i = 0; i < n; i++) {
    const ELF_LOADED_SEGMENT* s = ELFAPI_GetLoadedSegment(i);
    if (s && s->memSize && s->vaddr < low) low = s->vaddr;
  }
  return low;
}

}  // namespace

void STATE_ElfGetBaseAddr() {
  const I32 id = CMD_ELF_GET_BASE_ADDR;
  if (!CMD_CheckNumArgs(id)) return;
  U64 base = _LowestSegmentAddr();
  if (base == ~0ull) base = ELF_GetLowestLoadAddr();
  CMD_SetResult(id, (I64)base);
}

void STATE_ElfGetFileClass() {
  const I32 id = CMD_ELF_GET_FILE_CLASS;
  if (!CMD_CheckNumArgs(id)) return;
  QMutexLocker lock(&ProgramInfoMutex);
  CMD_SetResult(id, CurElfFile ? ELFAPI_GetFileClass(CurElfFile) : 0);
}

void STATE_ElfGetEntryPointPC() {
  const I32 id = CMD_ELF_GET_ENTRY_POINT_PC;
  if (!CMD_CheckNumArgs(id)) return;
  CMD_SetResult(id, (I64)ELF_GetEntryPoint());
}

void STATE_ElfGetEntryFuncPC() {
  const I32 id = CMD_ELF_GET_ENTRY_FUNC_PC;
  if (!CMD_CheckNumArgs(id)) return;
  QMutexLocker lock(&ProgramInfoMutex);
  const ELF_SYM_HANDLE main = ELFAPI_GetMainFuncHandle();
  const U64 start = main ? ELF_GetSymAddrRange(main).start : ~0ull;
  CMD_SetResult(id, (I64)start);
}

void STATE_ElfGetEndianess() {
  const I32 id = CMD_ELF_GET_ENDIANESS;
  if (!CMD_CheckNumArgs(id)) return;
  CMD_SetResult(id, ELF_GetByteOrder() == 1 ? 1 : 0);
}

void STATE_ElfSetConfig() {
  const I32 id = CMD_ELF_SET_CONFIG;
  if (!CMD_CheckNumArgs(id)) return;
  U32 flags = 0;
  if (!CMDFRAME_U32(CMD_GetSingleArg(id), &flags)) flags = 0;
  ELFAPI_ConfigFlags = flags;
}

void STATE_ElfPrintSectionInfo() {
  const I32 id = CMD_ELF_PRINT_SECTION_INFO;
  if (!CMD_CheckNumArgs(id)) return;
  const QString arg = CMD_GetSingleArg(id);
  U32 column = 0;
  if (!CMDFRAME_U32(arg, &column)) {
    CMD_SetError(id, CMDFRAME_Message(MSG_INVALID_PARAMETER), arg);
    return;
  }
  PrintDataSections(column == 0);
}
