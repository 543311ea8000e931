// expr_services.h: what the type, expression and symbol-value layer needs
// from the core support above it (data-type sizes, address width). src/app
// installs the real table; tests install fakes for ARM32, RV32 and RV64.
// Any thread; the table is installed before use and read without a lock.
#pragma once

#include "foundation/types.h"

/* One answer of the core's data-type query; the caller zeroes it first. */
struct EXPR_DATATYPE_INFO {
  U32 reserved;  // not read
  U32 size;      // byte size; (U32)-1 unknown (pointer arithmetic does not scale)
  U32 coreInfo;  // kept with the type, never interpreted here
  U8 isSigned;   // non-zero for a signed type
};

/* Services this module needs from above; a null slot means "none". */
struct EXPR_SERVICES {
  // Size and signedness of a base type code for an ELF class; 0 when filled.
  // Null: no core support loaded, every such size is 0.
  int (*queryDataType)(U32 elfClass, U32 baseType, EXPR_DATATYPE_INFO* out);
  // Address width of the core in bytes (4 or 8). Null: 0 (not known yet).
  U32 (*addrWidth)();
};
void EXPR_SetServices(const EXPR_SERVICES* services);
const EXPR_SERVICES& EXPR_Services();

// The query's answer for (class, code), or -1 with a zeroed record.
int EXPR_QueryDataType(U32 elfClass, U32 baseType, EXPR_DATATYPE_INFO* out);
// The size from the query, 0 when there is no answer.
U32 EXPR_GetTypeSize(U32 elfClass, U32 baseType);
U32 EXPR_GetAddrWidth();
