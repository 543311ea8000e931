// execcnt.h: execution-counter stores: one 64-bit counter per halfword
// address, in a flat variant for addresses of at most 4 bytes and a variant
// on the paged value stores for wider ones, reached through one program-wide
// table; a registry of up to eight stores with their running totals.
// GUI thread only; a store is never used from two threads at once.
#pragma once

#include "foundation/os/sys.h"
#include "foundation/types.h"

// A store handle: the flat variant's page table, or the paged variant's slot
// number plus one. Null is no store.
typedef void* EXECCNT_STORE;

struct EXECCNT_OPS {
  void (*clear)(EXECCNT_STORE store);
  EXECCNT_STORE (*create)(U64 addressWidth);
  void (*destroy)(EXECCNT_STORE store);
  void (*set)(EXECCNT_STORE store, U64 address, U64 value);
  void (*increment)(EXECCNT_STORE store, U64 address);
  void (*add)(EXECCNT_STORE store, U64 address, U64 value);
  void (*merge)(EXECCNT_STORE destination, EXECCNT_STORE source);
  U64 (*get)(EXECCNT_STORE store, U64 address);
  // Both return the counters copied, 0 for a bad store or range.
  U64 (*setRange)(EXECCNT_STORE store, U64 address, U64 count, const U64* values);
  U64 (*getRange)(EXECCNT_STORE store, U64 address, U64 count, U64* values);
};

extern const EXECCNT_OPS EXECCNT_FlatOps;
extern const EXECCNT_OPS EXECCNT_PagedOps;
// The table users call through; set by EXECCNT_CreateStore.
extern EXECCNT_OPS EXECCNT_Ops;

enum { EXECCNT_MAX_STORES = 8 };

struct EXECCNT_ENTRY {
  EXECCNT_STORE store;   // registered store
  U64 total;             // running total its user keeps
};

extern EXECCNT_ENTRY EXECCNT_Registry[EXECCNT_MAX_STORES];
extern U32 EXECCNT_RegistryCount;

#define EXECCNT_SECTION_TAG 0xCBC123CDA32102ABULL

// Creates and registers a store for an address width in bytes. Null when
// eight stores are registered, no table or slot is free, or the width asks
// for the other variant while stores of the current one are alive.
EXECCNT_STORE EXECCNT_CreateStore(U64 addressWidth);
void EXECCNT_DestroyStore(EXECCNT_STORE store);
EXECCNT_STORE EXECCNT_SetTotal(EXECCNT_STORE store, U64 total);
// Total of a registered store, 0 for another.
U64 EXECCNT_GetTotal(EXECCNT_STORE store);
int EXECCNT_Save(EXECCNT_STORE store, SYS_FILE_HANDLE stream);
int EXECCNT_Load(EXECCNT_STORE store, SYS_FILE_HANDLE stream);

void EXECCNT_Merge(EXECCNT_STORE destination, EXECCNT_STORE source);
void EXECCNT_FlatClear(EXECCNT_STORE store);
EXECCNT_STORE EXECCNT_FlatCreate(U64 addressWidth);
void EXECCNT_FlatDestroy(EXECCNT_STORE store);
void EXECCNT_FlatSet(EXECCNT_STORE store, U64 address, U64 value);
void EXECCNT_FlatIncrement(EXECCNT_STORE store, U64 address);
void EXECCNT_FlatAdd(EXECCNT_STORE store, U64 address, U64 value);
U64 EXECCNT_FlatGet(EXECCNT_STORE store, U64 address);
U64 EXECCNT_FlatSetRange(EXECCNT_STORE store, U64 address, U64 count, const U64* values);
U64 EXECCNT_FlatGetRange(EXECCNT_STORE store, U64 address, U64 count, U64* values);
void EXECCNT_PagedClear(EXECCNT_STORE store);
EXECCNT_STORE EXECCNT_PagedCreate(U64 addressWidth);
void EXECCNT_PagedDestroy(EXECCNT_STORE store);
void EXECCNT_PagedSet(EXECCNT_STORE store, U64 address, U64 value);
void EXECCNT_PagedIncrement(EXECCNT_STORE store, U64 address);
void EXECCNT_PagedAdd(EXECCNT_STORE store, U64 address, U64 value);
U64 EXECCNT_PagedGet(EXECCNT_STORE store, U64 address);
U64 EXECCNT_PagedSetRange(EXECCNT_STORE store, U64 address, U64 count, const U64* values);
U64 EXECCNT_PagedGetRange(EXECCNT_STORE store, U64 address, U64 count, U64* values);
