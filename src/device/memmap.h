// memmap.h: the memory map model: the target's address space as three lists
// of regions (memory segments, program sections, program symbols), with each
// region's nesting level and a display address that squeezes out the empty
// stretches between top-level regions.
// Thread rule: GUI thread only; the model is program-wide and unlocked.
#pragma once

#include "foundation/types.h"

struct ELF_FILE;
struct MXML_ELEMENT;

// The kind of a region, and the selector of a list.
enum REGION_TYPES : U32 {
  REGION_TYPE_SEGMENT = 0,  // memory segments of the memory map
  REGION_TYPE_SECTION = 1,  // program sections
  REGION_TYPE_SYMBOL = 2,   // program symbols (objects and functions)
  REGION_TYPE_ALL = 4       // symbols, then sections, then segments, seen as one
};

// Access of a memory segment.
enum MEMMAP_ACCESS : I32 { MEMMAP_ACCESS_NONE = 0, MEMMAP_ACCESS_RO = 1, MEMMAP_ACCESS_RW = 2, MEMMAP_ACCESS_WO = 4 };

struct MEMMAP_REGION {
  U64 Start;        // first address
  U64 Size;         // bytes; never 0 in a list
  U64 DisplayAddr;  // address with the gaps squeezed out (MEMMAP_Update)
  I32 ItemIndex;    // segment: name index; section: header index; symbol: table index
  I32 AliasIndex;   // item index of a merged duplicate; 0 none
  I32 ListIndex;    // position in its list (MEMMAP_Update)
  I32 Access;       // MEMMAP_ACCESS of a segment
  U8 Type;          // REGION_TYPES 0 to 2
  U8 Level;         // nesting level within its own list (MEMMAP_Update)
  U8 Height;        // levels nested inside it (MEMMAP_Update)
  U8 AfterGap;      // 1: a gap was squeezed out just below it (MEMMAP_Update)
};

// Receives the model's messages with a log flag word.
typedef void (*MEMMAP_ERROR_CALLBACK)(const char* text, U32 flags);

// The extent values MEMMAP_Update keeps.
struct MEMMAP_EXTENT {
  U64 LowestStart;      // all bits set when there are no regions
  U64 HighestStart;
  U64 HighestLast;       // the highest last address of a region (Start + Size - 1)
  U64 HighestDisplayEnd;
  U32 NumRegions;
  U8 MaxLevel[3];       // per list
};

void MEMMAP_Init(MEMMAP_ERROR_CALLBACK onError);
void MEMMAP_Exit();
I32 MEMMAP_ClearRegions(U32 kind);
I32 MEMMAP_AddRegion(const MEMMAP_REGION* region, const char* name);
I32 MEMMAP_InsertRegion(const MEMMAP_REGION* region, const char* name);
// Fills a region from a memory-map file's element; *name stays valid until the next call.
I32 MEMMAP_ParseSegmentElement(const MXML_ELEMENT* element, MEMMAP_REGION* region, const char** name);
void MEMMAP_LoadFile(const char* path);
void MEMMAP_LoadProgram(ELF_FILE* program);
I32 MEMMAP_AddProgramSections();
I32 MEMMAP_AddProgramSymbols();
I32 MEMMAP_MergeDuplicates(U32 kind);
void MEMMAP_Update();
I32 MEMMAP_GetNumRegions(U32 kind);
// *region points into the model; valid until the list changes.
I32 MEMMAP_GetRegion(U32 kind, I32 index, const MEMMAP_REGION** region);
I32 MEMMAP_FindRegion(U32 kind, U32 method, U64 value);
I32 MEMMAP_GetRelatedRegions(U32 kind, I32 index, U32 level, U32 maxCount, I32* indices);
const char* MEMMAP_GetSymbolName(I32 itemIndex);
const char* MEMMAP_GetSectionName(I32 itemIndex);
// The name of a segment by its item index; null when it has none.
const char* MEMMAP_GetSegmentName(I32 itemIndex);
MEMMAP_EXTENT MEMMAP_GetExtent();
int MEMMAP_CompareStart(const MEMMAP_REGION* a, const MEMMAP_REGION* b);
int MEMMAP_CompareEnd(const MEMMAP_REGION* a, const MEMMAP_REGION* b);
int MEMMAP_CompareDisplayAddr(const MEMMAP_REGION* a, const MEMMAP_REGION* b);
