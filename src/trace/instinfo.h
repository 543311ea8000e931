// instinfo.h: the instruction-information cache: one analysed-instruction
// record (112 bytes, opaque here; its second 32-bit word is the flags word,
// 0 = no information) per halfword address, in a flat variant for addresses
// of at most 4 bytes (which keeps a record in 16 bytes, its register sets
// and its other fields but two words shared with the records that have the
// same) and a paged one for wider
// addresses. The core support
// installs the variant. Caller's thread; the core support serialises.
#pragma once

#include "foundation/types.h"

enum { INSTINFO_RECORD_SIZE = 112 };

struct INSTINFO_OPS {
  void (*start)(U64 unused);                            // paged: takes a paged store slot
  void (*end)();                                        // frees everything
  void (*clear)();                                      // forgets every record
  I32 (*write)(U64 address, const void* record);        // flat 0, paged the flags word; -1 refused
  I32 (*read)(void* out, U64 address);                  // flags word (flat: 0 allowed); -1 refused, -2 none
};

extern const INSTINFO_OPS INSTINFO_FlatOps;
extern const INSTINFO_OPS INSTINFO_PagedOps;
// The table the core support calls through; the flat variant until installed.
extern INSTINFO_OPS INSTINFO_Ops;

// Installs the variant for an address width in bytes (at most 4: flat).
void INSTINFO_Install(U32 addressWidth);

void INSTINFO_FlatFree();
I32 INSTINFO_FlatWrite(U64 address, const void* record);
I32 INSTINFO_FlatRead(void* out, U64 address);
void INSTINFO_PagedCreate(U64 unused);
void INSTINFO_PagedRelease();
void INSTINFO_PagedClear();
I32 INSTINFO_PagedWrite(U64 address, const void* record);
I32 INSTINFO_PagedRead(void* out, U64 address);
// The paged store slot of the paged variant (PAGESTORE_NO_SLOT when none).
U8 INSTINFO_PagedSlot();
