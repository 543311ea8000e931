// elf_dwarf_access.cpp: the six access operations through which the DWARF
// library reads the sections of an open file.

#include "elf/parser/elf_api.h"
#include "elf/dwarf/dwarf.h"

#include <algorithm>

int ELFAPI_DwarfGetSectionInfo(ELF_FILE* obj, U16 index, DwarfSectionInfo* info, I32* error) {
  if (!info || index >= ELFAPI_DwarfGetSectionCount(obj)) {
    if (error) *error = DWE_ELF;
    return 1;
  }
  info->address = ELFAPI_GetSectionAddr(obj, index);
  // The library reads every byte it is told about: give it only what the
  // file image really holds (nothing for sections without file data).
  info->size = std::min(ELFAPI_GetSectionSize(obj, index), ELFAPI_GetSectionFileSize(obj, index));
  info->name = ELFAPI_GetSectionName(obj, index);
  if (info->address == ~0ULL) info->size = 0;
  return 0;
}

int ELFAPI_DwarfGetByteOrder(ELF_FILE* obj) {
  return ELFAPI_IsListed(obj) && ELFAPI_GetByteOrder(obj) == 1 ? 0 : 1;
}

U8 ELFAPI_DwarfGetSize(ELF_FILE* obj) {
  return ELFAPI_IsListed(obj) && ELFAPI_GetFileClass(obj) == 2 ? 8 : 4;
}

U64 ELFAPI_DwarfGetSectionCount(ELF_FILE* obj) {
  return ELFAPI_IsListed(obj) ? ELFAPI_GetSectionCount(obj) : 0;
}

int ELFAPI_DwarfLoadSection(ELF_FILE* obj, U16 index, const U8** data, I32* error) {
  const U8* p = index < ELFAPI_DwarfGetSectionCount(obj) ? ELFAPI_GetSectionData(obj, index) : nullptr;
  if (!data) p = nullptr;
  if (!p) {
    // A section without file data is no failure of the file: it is empty.
    if (data && index < ELFAPI_DwarfGetSectionCount(obj)) { *data = nullptr; return 0; }
    if (error) *error = DWE_ELF;
    return 1;
  }
  *data = p;
  return 0;
}
