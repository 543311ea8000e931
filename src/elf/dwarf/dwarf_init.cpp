// dwarf_init.cpp: building a debug handle over the sections that the ELF
// parser hands out, the string-section access and the handle's teardown.

#include "elf/dwarf/dwarf_internal.h"
#include "elf/parser/elf_api.h"

#include <cstdlib>
#include <cstring>

// Allocates the accessor and its method table as two blocks that dbg owns until
// _dwarf_elf_release; file is only stored. It must run before _dwarf_init in read mode, since
// _dwarf_consumer_init refuses a handle without an accessor. On an error dbg->access is left as it
// was.
int _dwarf_elf_init(DwarfDebug* dbg, ELF_FILE* file) {
  if (!dbg) {
    DWERR(nullptr, nullptr, DWE_ARGUMENT);
    return DWE_ARGUMENT;
  }
  DwarfObjAccess* acc = (DwarfObjAccess*)calloc(1, sizeof(DwarfObjAccess));
  DwarfObjAccessOps* ops = (DwarfObjAccessOps*)calloc(1, sizeof(DwarfObjAccessOps));
  // Either allocation may have failed alone; free ignores null, so both are freed without telling
  // the cases apart.
  if (!acc || !ops) {
    free(acc);
    free(ops);
    DWERR(nullptr, nullptr, DWE_NOMEM);
    return DWE_NOMEM;
  }
  ops->GetSectionInfo = ELFAPI_DwarfGetSectionInfo;
  ops->GetByteOrder = ELFAPI_DwarfGetByteOrder;
  ops->GetOffsetSize = ELFAPI_DwarfGetSize;
  ops->GetPointerSize = ELFAPI_DwarfGetSize;
  ops->GetSectionCount = ELFAPI_DwarfGetSectionCount;
  ops->LoadSection = ELFAPI_DwarfLoadSection;
  acc->object = file;
  acc->methods = ops;
  dbg->access = acc;
  return 0;
}

// Undoes _dwarf_elf_init alone: _dwarf_teardown leaves the accessor in place, so a full shutdown
// needs both. Clearing the pointer makes a second call harmless.
void _dwarf_elf_release(DwarfDebug* dbg) {
  if (!dbg || !dbg->access) return;
  free(dbg->access->methods);
  free(dbg->access);
  dbg->access = nullptr;
}

// Consulted only for a ".debug" name that matched no kind, to choose which error is reported.
static const char* const _splitNames[] = {
  ".debug_abbrev.dwo", ".debug_info.dwo", ".debug_line.dwo", ".debug_loclists.dwo",
  ".debug_macro.dwo", ".debug_str.dwo", ".debug_str_offsets.dwo", ".debug_cu_index",
  ".debug_tu_index"};

// Fills the section table and kindMap through the accessor. Error returns leave dbg->sections
// allocated; _dwarf_init then frees it through _dwarf_teardown.
int _dwarf_consumer_init(DwarfDebug* dbg) {
  if (!dbg->access || !dbg->access->methods) {
    DWERR(dbg, nullptr, DWE_ARGUMENT);
    return DWE_ARGUMENT;
  }
  DwarfObjAccessOps* ops = dbg->access->methods;
  ELF_FILE* obj = dbg->access->object;
  // This choice also sets the order of the bounded cursors: _dwarf_cursor_sec compares dbg->read
  // with _dwarf_read_msb.
  if (ops->GetByteOrder(obj)) {
    dbg->read = _dwarf_read_lsb;
    dbg->write = _dwarf_write_lsb;
    dbg->decode = _dwarf_decode_lsb;
  } else {
    dbg->read = _dwarf_read_msb;
    dbg->write = _dwarf_write_msb;
    dbg->decode = _dwarf_decode_msb;
  }
  dbg->pointerSize = ops->GetPointerSize(obj) & 0xff;
  dbg->offsetSize = ops->GetOffsetSize(obj) & 0xff;
  dbg->sectionCount = ops->GetSectionCount(obj);
  if (dbg->sectionCount == 0) {
    DWERR(dbg, nullptr, DWE_NO_DEBUG);
    return DWE_NO_DEBUG;
  }
  dbg->sections = (DwarfSection*)calloc(dbg->sectionCount, sizeof(DwarfSection));
  if (!dbg->sections) {
    DWERR(dbg, nullptr, DWE_NOMEM);
    return DWE_NOMEM;
  }
  // Index 0 is a valid table position, so -1 marks a kind that the file lacks.
  for (int k = 0; k < DSK_COUNT; k++) dbg->kindMap[k] = -1;
  // The callbacks take a 16-bit index: 0x10000 would wrap to section 0, so the loop ends at 0xffff
  // and later entries stay zeroed.
  for (U64 i = 0; i < dbg->sectionCount && i <= 0xffff; i++) {
    DwarfSectionInfo info;
    memset(&info, 0, sizeof info);
    I32 e = 0;
    if (ops->GetSectionInfo(obj, (U16)i, &info, &e) != 0) {
      DWERR(dbg, nullptr, e);
      // A callback may fail without setting e; returning that 0 would look like success to
      // _dwarf_init.
      return e ? e : DWE_ELF;
    }
    DwarfSection& s = dbg->sections[i];
    s.name = info.name;
    s.address = info.address;
    s.size = info.size;
    const U8* data = nullptr;
    if (ops->LoadSection(obj, (U16)i, &data, &e) != 0) {
      DWERR(dbg, nullptr, e);
      return e ? e : DWE_ELF;
    }
    s.data = data;
    // Without bytes the size must be 0 too, so that offset checks against it fail before the null
    // pointer is used.
    if (!data) s.size = 0;
    const char* n = s.name;
    if (!n) continue;
    if (strncmp(n, ".debug", 6) != 0) {
      if (strcmp(n, ".eh_frame") == 0) dbg->kindMap[DSK_EH_FRAME] = (I64)i;
      continue;
    }
    bool known = false;
    for (int k = 0; k < DSK_COUNT && !known; k++) {
      // Kinds 11 to 16 are not debugging sections of the library.
      if (k >= DSK_EH_FRAME && k < DSK_LOCLISTS) continue;
      if (strcmp(n, _dwarf_kind_name(k)) == 0) {
        // If two sections share this name, the later index replaces the earlier one.
        dbg->kindMap[k] = (I64)i;
        known = true;
      }
    }
    if (known) continue;
    bool split = false;
    for (const char* sn : _splitNames)
      if (strcmp(n, sn) == 0) split = true;
    // Only reported: the section stays in the table without a kind, and the loop goes on.
    DWERR_ARGS(dbg, nullptr, split ? DWE_SPLIT_DWARF : DWE_UNKNOWN_SECTION, n, nullptr, 0);
  }
  if (dbg->kindMap[DSK_ABBREV] < 0 || dbg->kindMap[DSK_INFO] < 0) {
    DWERR(dbg, nullptr, DWE_NO_DEBUG);
    return DWE_NO_DEBUG;
  }
  dbg->infoSection = _dwarf_find_section(dbg, DSK_INFO);
  dbg->typesSection = _dwarf_find_section(dbg, DSK_TYPES);
  dbg->frameRuleTableSize = 515;
  dbg->frameRuleInitial = 1035;
  dbg->frameCfa = 1436;
  dbg->frameSameValue = 1035;
  dbg->frameUndefined = 1034;
  return 0;
}

int _dwarf_producer_init(DwarfDebug* dbg) {
  // Write mode exists only as state; nothing in this program produces DWARF.
  dbg->pointerSize = 4;
  dbg->offsetSize = 4;
  dbg->write = _dwarf_write_msb;
  dbg->writeAlloc = _dwarf_write_msb_alloc;
  return 0;
}

// In write mode the handle owns a 1024-byte buffer; otherwise strtab points into the section's
// data. A missing ".debug_str" is reported but still returns 0, as a file can do without it.
int _dwarf_strtab_init(DwarfDebug* dbg) {
  if (!dbg) return DWE_ARGUMENT;
  if (dbg->mode == DWARF_MODE_WRITE) {
    dbg->strtab = (U8*)calloc(1, 1024);
    if (!dbg->strtab) {
      DWERR(dbg, nullptr, DWE_NOMEM);
      return DWE_NOMEM;
    }
    dbg->strtabSize = 1024;
    dbg->strtabLength = 0;
    return 0;
  }
  DwarfSection* s = _dwarf_find_section(dbg, DSK_STR);
  if (s) {
    dbg->strtab = (U8*)s->data;   // borrowed; released with the file image
    dbg->strtabSize = dbg->strtabLength = s->size;
  } else {
    dbg->strtab = nullptr;
    dbg->strtabSize = dbg->strtabLength = 0;
    DWERR_ARGS(dbg, nullptr, DWE_NO_SECTION, ".debug_str", nullptr, 0);
  }
  return 0;
}

// The mode must be set beforehand, as it selects the setup here and later decides in
// _dwarf_teardown whether strtab is freed.
int _dwarf_init(DwarfDebug* dbg) {
  if (!dbg) return DWE_ARGUMENT;
  dbg->handler = ELFAPI_OnDwarfError;
  dbg->handlerArgs = ELFAPI_PendingArgs();
  dbg->infoHead = dbg->infoTail = dbg->typesHead = dbg->typesTail = nullptr;
  dbg->curInfoCu = dbg->curTypesCu = nullptr;
  int rc = 0;
  if (dbg->mode == DWARF_MODE_READ) rc = _dwarf_consumer_init(dbg);
  else if (dbg->mode == DWARF_MODE_WRITE) rc = _dwarf_producer_init(dbg);
  if (rc) {
    _dwarf_teardown(dbg);
    return rc;
  }
  return _dwarf_strtab_init(dbg);
}

// Returns 0 with borrowed text, -1 when no string is there, or 1 for a bad argument. The length
// leaves out the terminator, so the next string starts at offset + length + 1.
int dwarf_get_str(DwarfDebug* dbg, I32 offset, const char** text, I64* length) {
  if (!dbg || !text || !length || offset < 0) {
    DWERR(dbg, nullptr, DWE_ARGUMENT);
    return 1;
  }
  DwarfSection* s = _dwarf_find_section(dbg, DSK_STR);
  if (!s) {
    DWERR_ARGS(dbg, nullptr, DWE_NO_SECTION, ".debug_str", nullptr, 0);
    return -1;
  }
  // The exact end is no error of the caller but the end of a walk: in a 10-byte section, offset 10
  // gives -1 and offset 11 gives 1.
  if ((U64)offset == s->size) {
    DWERR(dbg, nullptr, DWE_NO_ENTRY);
    return -1;
  }
  if ((U64)offset > s->size) {
    DWERR_ARGS(dbg, nullptr, DWE_ARGUMENT, "offset", nullptr, 0);
    return 1;
  }
  const char* t = _dwarf_sec_str(s, (U64)offset);
  if (!t) {
    // The last string runs into the section end.
    DWERR(dbg, nullptr, DWE_NO_ENTRY);
    return -1;
  }
  *text = t;
  *length = (I64)strlen(t);
  return 0;
}

// Releases what the handle built, but neither dbg itself nor its accessor.
void _dwarf_teardown(DwarfDebug* dbg) {
  if (!dbg) return;
  if (dbg->mode == DWARF_MODE_WRITE) {
    // Only the write-mode buffer belongs to the handle; freeing the borrowed pointer of the other
    // case would corrupt the heap.
    free(dbg->strtab);
  } else {
    _dwarf_info_cleanup(dbg);
    _dwarf_lineno_region_free(dbg);
    _dwarf_loclist_free(dbg);
    _dwarf_ranges_free(dbg);
    _dwarf_frame_regtable_free(dbg->regTable);
    _dwarf_frame_section_free(dbg->frame);
    _dwarf_macinfo_free(dbg);
  }
  dbg->regTable = nullptr;
  dbg->frame = nullptr;
  dbg->strtab = nullptr;
  // Frees the table of descriptors only; the section bytes they point to are not released here.
  free(dbg->sections);
  dbg->sections = nullptr;
  dbg->sectionCount = 0;
}
