// expr_services.h: what the type, expression and symbol-value layer needs
// from the core support above it (data-type sizes, address width). src/app
// installs the real table; tests install fakes for ARM32, RV32 and RV64.
// Any thread; the table is installed before use and read without a lock.
#pragma once

#include <QString>

#include "elf/parser/elf_query.h"
#include "foundation/types.h"

/* One answer of the core's data-type query; the caller zeroes it first. */
struct EXPR_DATATYPE_INFO {
  U32 reserved;  // not read
  U32 size;      // byte size; (U32)-1 unknown (pointer arithmetic does not scale)
  U32 coreInfo;  // kept with the type, never interpreted here
  U8 isSigned;   // non-zero for a signed type
};

/* One call-stack frame as the symbol values read it. */
struct EXPR_FRAME {
  U64 pc = (U64)-1;            // where the frame's variables are placed: its PC, or a call's last byte
  bool pcValid = false;        // the default frame has none
  bool frameBaseUnsure = false;
  ELF_SYM_HANDLE func = 0;     // the frame's function
};

/* Services this module needs from above; a null slot means "none". */
struct EXPR_SERVICES {
  // Size and signedness of a base type code for an ELF class; 0 when filled.
  // Null: no core support loaded, every such size is 0.
  int (*queryDataType)(U32 elfClass, U32 baseType, EXPR_DATATYPE_INFO* out);
  // Address width of the core in bytes (4 or 8). Null: 0 (not known yet).
  U32 (*addrWidth)();
  // Instruction alignment in bytes. Null: 2.
  U32 (*instAlignment)();
  // Byte size of an enumeration whose own size is not 1 to 8. Null: 0.
  U32 (*enumSize)();
  // Name of a core register by debug-information number. Null: no names.
  QString (*registerName)(U32 reg);
  // Whether a tool-tip text still fits on the screen. Null: it always fits.
  bool (*toolTipFits)(const QString& text);
  // Call stack: number of frames (null: 0), selected frame (null: -1), a
  // frame's record (null: none), the first frame of a function (null: -1).
  int (*frameCount)();
  int (*selectedFrame)();
  bool (*getFrame)(int index, EXPR_FRAME* out);
  int (*findFrameByFunction)(ELF_SYM_HANDLE func);
  // A location piece evaluated in a frame (-1: the empty frame). Null: unchanged.
  ELF_LOC_PIECE (*evaluatePiece)(int frameIndex, const ELF_LOC_PIECE& piece);
  // Function of the device's current execution state. Null: none.
  ELF_SYM_HANDLE (*execStateFunc)();
  // Whether the probe reads memory while the target runs. Null: yes.
  bool (*hasBackgroundAccess)();
  // PC of the device's current execution state; false when not valid. Null: not valid.
  bool (*execStatePc)(U64* pc);
  // Value of a script constant by name; false when there is none. Null: no constants.
  bool (*scriptConst)(const QString& name, U64* value);
  // Location of a core register named by the text; false when none. Null: none.
  bool (*registerLocation)(const QString& name, ELF_SYM_LOC* loc);
  // Byte size of a core register. Null: the address width.
  U32 (*coreRegSize)();
};
void EXPR_SetServices(const EXPR_SERVICES* services);
const EXPR_SERVICES& EXPR_Services();

// The query's answer for (class, code), or -1 with a zeroed record.
int EXPR_QueryDataType(U32 elfClass, U32 baseType, EXPR_DATATYPE_INFO* out);
// The size from the query, 0 when there is no answer.
U32 EXPR_GetTypeSize(U32 elfClass, U32 baseType);
U32 EXPR_GetAddrWidth();
U32 EXPR_GetInstAlignment();  // 2 without a core
U32 EXPR_GetEnumSize();
