/* core_plugin_api.h - the binary interface between the debugger and a target
 * core support plug-in: the records both sides exchange and the two function
 * tables (the plug-in's CORE_PLUGIN_API and the host's CORE_HOST_API).
 *
 * Plain C with fixed-width fields so that the host and any plug-in built
 * apart from it agree on every size and offset; the static asserts at the
 * end pin them. A plug-in exports CORE_PLUGIN_GetAPI, CORE_PLUGIN_SetAPI,
 * CORE_PLUGIN_GetVersion and CORE_PLUGIN_GetName with C linkage.
 */
#ifndef CORE_PLUGIN_API_H
#define CORE_PLUGIN_API_H

#include <stdint.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint8_t  CP_U8;
typedef uint16_t CP_U16;
typedef int8_t   CP_I8;
typedef uint32_t CP_U32;
typedef int32_t  CP_I32;
typedef uint64_t CP_U64;
typedef int64_t  CP_I64;

/* Core ids: bits 24-31 are the core family. */
#define CORE_FAMILY(core)          (((CP_U32)(core) >> 24) & 0xFFu)
#define CORE_FAMILY_CORTEX_M3      3u   /* ARMv7-M: Cortex-M3 */
#define CORE_FAMILY_CORTEX_M0      6u   /* ARMv6-M: Cortex-M0 */
#define CORE_FAMILY_CORTEX_M4      14u  /* ARMv7E-M: Cortex-M4, with or without FPU */
#define CORE_FAMILY_RISCV          19u
/* Core ids as the probe library reports them (the simulated probe's
   table): bit 8 marks an FPU; for RISC-V the low byte is XLEN. Bits 16-23
   name the core within its family (0x0E0100FF is a Cortex-M7), so the FPU
   mark stays out of them. */
#define CORE_ID_FLAG_FPU           0x00000100u
#define CORE_RV_XLEN(core)         ((CP_U32)(core) & 0xFFu)
#define CORE_ID_CORTEX_M0          0x060000FFu
#define CORE_ID_CORTEX_M3          0x030000FFu
#define CORE_ID_CORTEX_M4          0x0E0000FFu
#define CORE_ID_CORTEX_M4F         0x0E0001FFu
#define CORE_ID_RV32               0x13000020u
#define CORE_ID_RV64               0x13000040u

/* CORE_PLUGIN_CONFIG.DasmFlags bits */
#define CORE_DASM_FLAG_ABI_NAMES   0x04u  /* registers by ABI name (a0, sp) rather than number */
#define CORE_DASM_FLAG_PSEUDO      0x08u  /* prefer pseudo-instructions (li, mv, ret) */

typedef struct CORE_PLUGIN_CONFIG {
  CP_U32 Core;         /* core id; bits 24-31 the core family */
  CP_U32 DataEndian;   /* 0 little, 1 big */
  CP_U32 InstEndian;   /* 0 little, 1 big */
  CP_U32 DasmFlags;    /* CORE_DASM_FLAG_ bits and the disassembler option bits */
  char   Path[2048];   /* path of the plug-in library, NUL-terminated */
} CORE_PLUGIN_CONFIG;

typedef struct CORE_STATIC_INFO {
  CP_U32 DefAddrSize;        /* address width for addresses in no program segment */
  CP_U32 AddrSize;           /* address width of the core in bytes */
  CP_U32 NumRegs;            /* core registers 0 .. NumRegs-1 */
  CP_U32 RegSize;            /* bytes per core register value */
  CP_U32 PCSize;
  CP_U32 SPSize;
  CP_U32 Reserved[8];        /* cleared by the host, not read */
  CP_U32 InstAlign;          /* step of every instruction walk */
  CP_U32 MinInstLen;
  CP_U32 MaxInstLen;
  CP_U32 MaxMnemonicLen;     /* column of the operands in disassembly text */
  CP_U32 MaxProbeRegIndex;   /* highest probe register number */
  CP_U32 MaxUnwindRegIndex;  /* frame tables hold MaxUnwindRegIndex+1 registers */
  CP_U32 RegSetSize;         /* meaningful bytes of INST_INFO.RegsRead/RegsWritten */
  CP_U32 SPIndex;
  CP_U32 LRIndex;
  CP_U32 PCIndex;
} CORE_STATIC_INFO;

/* INST_INFO.Flags */
#define INST_FLAG_ANALYZED      0x001u  /* set by the host on result 0 */
#define INST_FLAG_FLOW          0x002u  /* does not simply go on to the next instruction */
#define INST_FLAG_TARGET        0x008u  /* Target holds a known branch target */
#define INST_FLAG_LINK          0x010u  /* saves a return address (a call) */
#define INST_FLAG_RETURN        0x020u
#define INST_FLAG_LITERAL       0x040u  /* literal or PC-relative memory access; Target = its address */
#define INST_FLAG_DIRECT        0x080u  /* Target is encoded in the instruction (call graph takes it) */
#define INST_FLAG_SKIP          0x100u  /* move the PC past it before resuming (BKPT, EBREAK) */
#define INST_FLAG_STOP          0x200u  /* ends straight-line code for stepping (exception entry) */
#define INST_FLAG_NOP           0x400u
#define INST_FLAG_COND          0x800u

/* INST_INFO.Flags2 */
#define INST_FLAG2_REGS         0x01u  /* register effects described */
#define INST_FLAG2_TABLE        0x02u  /* table branch; Target = table address */
#define INST_FLAG2_TABLE_HALF   0x04u  /* table entries are halfwords */
#define INST_FLAG2_WRITES       0x08u  /* RegsWritten valid */
#define INST_FLAG2_SP_OP        0x20u  /* push, pop or SP adjustment by a constant */
#define INST_FLAG2_STORE        0x40u  /* stores to memory */

#define INST_REGSET_BYTES 36

typedef struct INST_INFO {
  CP_U32 Opcode;        /* instruction code (halfwords of Thumb-2 first halfword high) */
  CP_U32 Length;        /* bytes; 0 = not an instruction */
  CP_U64 Target;        /* branch target, table address or literal address */
  CP_I32 StackDelta;    /* SP change in bytes, negative = the stack grows */
  CP_U32 Flags;         /* INST_FLAG_ */
  CP_U32 Flags2;        /* INST_FLAG2_ */
  CP_U8  RegsRead[INST_REGSET_BYTES];    /* bit n = core register n */
  CP_U8  RegsWritten[INST_REGSET_BYTES];
  CP_U8  Reserved[4];
  CP_I64 SPChange;      /* SP change of a push/pop/adjustment, or a store's offset */
} INST_INFO;

/* One piece of a location (ELF_SYM_LOC layout) as unwinding rules use it. */
typedef struct CORE_LOC_PIECE {
  CP_I32 Kind;
  CP_I32 Reserved0;
  CP_U64 Addr;
  CP_U64 Unused;
  CP_I32 Reg;
  CP_I32 Reserved1;
  CP_I64 Offset;
  CP_U64 Const;
  CP_I32 InnerKind;
  CP_I32 Reserved2;
  CP_U64 InnerAddr;
  CP_I32 InnerReg;
  CP_I32 Reserved3;
  CP_I64 InnerOffset;
} CORE_LOC_PIECE;

typedef struct CORE_LOC {
  CP_I32 NumPieces;
  CP_I32 Reserved;
  CORE_LOC_PIECE Pieces[2];
} CORE_LOC;

/* Register table of one call-stack frame (the frame register grid, and the
   CPU's own registers while the plug-in is initialised). */
typedef struct FRAME_REG_SET {
  CP_U32 FrameIndex;      /* frame number, the grid column */
  CP_U64 FuncStart;       /* start of the frame's function */
  CP_U64 FuncEnd;         /* end of the frame's function */
  CP_U32 RegCount;        /* MaxUnwindRegIndex + 1 */
  CP_U32 ValueWidth;      /* bytes per value: 8 */
  CP_U8* Values;          /* RegCount x ValueWidth bytes */
  CP_U8* States;          /* per register: 0 valid, 1 invalid, 3 unknown */
  CORE_LOC* UnwindRules;  /* one rule per register */
} FRAME_REG_SET;

typedef struct UNWIND_INFO {
  CP_U32 Capacity;        /* rows at Rules */
  CP_U32 NumRules;        /* rows in use */
  CP_U8  StackSwitch;
  CP_U8  AdvanceRetAddr;
  CP_U8  Reserved0[2];
  CP_I32 Reserved1;
  CP_U64 SP;              /* -1 = not given */
  CP_U64 PC;              /* -1 = not given */
  CORE_LOC* Rules;        /* one row per register index */
} UNWIND_INFO;

typedef struct CORE_VECTOR_CATCH_INFO {
  CP_U32 Index;           /* entry index (bit number in the mask) */
  CP_U32 EnabledMask;     /* entries currently enabled */
  CP_U64 Reserved;
  const char* Name;
  const char* Description;
} CORE_VECTOR_CATCH_INFO;

typedef struct CORE_CONSTANT_INFO {
  CP_U32 Value;
  CP_U8  Available;       /* non-zero: usable on the configured core */
  CP_U8  Reserved[3];
  const char* Description; /* display text */
  const char* Name;        /* script-visible constant name */
} CORE_CONSTANT_INFO;

/* GetCTypeInfo: asked with the ELF class of the program (the ABI whose
   sizes count) and a base type code of the type descriptors: 0 void,
   1 char, 2 unsigned char, 3 short, 4 unsigned short, 5 int, 6 unsigned
   int, 7 long, 8 unsigned long, 9 long long, 10 unsigned long long,
   11 float, 12 double, 13 long double, 14 bool, 15 data pointer,
   16 enumeration, 17/18 isize of a 32/64-bit program, 19/20 usize. */
#define CORE_ELFCLASS_UNKNOWN  0u  /* the core's own ABI */
#define CORE_ELFCLASS_32       1u
#define CORE_ELFCLASS_64       2u
#define CORE_CTYPE_FLAG_FLOAT  0x01u
#define CORE_CTYPE_FLAG_SIGNED 0x02u
typedef struct CORE_CTYPE_INFO {
  CP_U32 TypeCode;
  CP_U32 Size;            /* bytes */
  CP_I32 Align;           /* bytes: the information value the type descriptors keep */
  CP_U8  Flags;           /* CORE_CTYPE_FLAG_: non-zero for signed and floating-point types */
  CP_U8  Reserved[3];
} CORE_CTYPE_INFO;

#define CORE_EXCEPTION_INFO_SIZE 3173
typedef struct CORE_EXCEPTION_INFO {
  CP_U8 Show;             /* non-zero: an exception is to be shown */
  char  Title[100];
  char  Text[2048];
  char  Regs[1024];       /* comma-separated register names */
} CORE_EXCEPTION_INFO;

/* Initial register settings of a new project (the new-project wizard's last
   page, the plug-in's proposal per core family, and the input of the
   event-function bodies). */
#define CORE_INIT_REG_NONE        0  /* do not set */
#define CORE_INIT_REG_ELF_ENTRY   1  /* the ELF entry point (PC only) */
#define CORE_INIT_REG_VECTOR      2  /* read from the base-address vector table */
#define CORE_INIT_REG_READ_FROM   3  /* read from a location */
#define CORE_INIT_REG_SET_TO      4  /* set to a location */
#define CORE_SCRIPT_FUNC_PARAS_SIZE 1032
typedef struct CORE_SCRIPT_FUNC_PARAS {
  CP_I32 PCMode;          /* CORE_INIT_REG_ */
  CP_I32 SPMode;          /* CORE_INIT_REG_, never ELF_ENTRY */
  char   PCLocation[512]; /* location text for PC modes 3 and 4, NUL-terminated */
  char   SPLocation[512]; /* location text for SP modes 3 and 4, NUL-terminated */
} CORE_SCRIPT_FUNC_PARAS;

typedef struct CORE_DASM_API {
  CP_I32 (*DasmPluginText)(CP_U64 addr, CP_U32 len, CP_U32 opcode, CP_U8 phase, char* buf, CP_U32 size);
  CP_I32 (*DasmPluginAnalyze)(CP_U64 addr, CP_U32 len, CP_U32 opcode, CP_U8 phase, INST_INFO* info);
} CORE_DASM_API;

typedef struct CORE_HOST_API {
  CP_I32 (*GetMappingSymbolAt)(CP_U64 addr, const char** name, CP_U64* start, CP_U64* end);
  CP_I32 (*GetSymbolAt)(CP_U64 addr, const char** name, CP_U64* offset);
  CP_I32 (*GetPointerSymbol)(CP_U64 addr, const char** name, CP_U64* symAddr);
  CP_I32 (*ReadTargetMem)(CP_U64 addr, CP_U32 size, CP_U8* buf);
  CP_I32 (*ReadProgramBytes)(CP_U64 addr, CP_U32 size, CP_U8* buf);
  CP_I32 (*GetFrameRegSets)(FRAME_REG_SET** firstRow);
  CP_I32 (*GetFrameRegValue)(CP_I32* frameIndex, CP_U32 reg, CP_U32 size, CP_U8* buf);
  CP_I32 (*GetShownRegValue)(CP_U32 regId, CP_U32 size, CP_U8* buf);
  CP_I32 (*Log)(const char* text, CP_I32 type);
  CP_I32 (*GetCodeRange)(CP_U64 addr, CP_U64* start, CP_U64* end);
  CP_I32 (*CP15_ReadEx)(CP_U8 op1, CP_U8 crn, CP_U8 crm, CP_U8 op2, CP_U32* value);
  CP_I32 (*CP15_WriteEx)(CP_U8 op1, CP_U8 crn, CP_U8 crm, CP_U8 op2, CP_U32 value);
  CP_I32 (*GetDebugInfo)(CP_U32 index, CP_U32* value);
  CP_I32 (*IsConnected)(void);
  CP_I32 (*IsHalted)(void);
  CP_I32 (*ExtFunc37)(CP_U32 a, void* p, CP_U32 b);
  CP_U32 (*ReadICEReg)(CP_U32 reg);
  CP_U32 (*ReadReg)(CP_U32 reg);
  CP_I32 (*ReadRegs)(const CP_U32* regs, CP_U32* values, CP_U8* statuses, CP_U32 count);
  CP_I32 (*ReadRegs_64)(const CP_U32* regs, CP_U64* values, CP_U8* statuses, CP_U32 count);
  CP_I32 (*ReadSystemReg)(CP_U32 id, CP_U64* value);
  CP_I32 (*ExtFunc38)(CP_U32 a, void* p, CP_U32 b);
  void   (*WriteICEReg)(CP_U32 reg, CP_U32 value, CP_U32 flag);
  CP_I32 (*WriteRegs)(const CP_U32* regs, const CP_U32* values, CP_U8* statuses, CP_U32 count);
  CP_I32 (*WriteRegs_64)(const CP_U32* regs, const CP_U64* values, CP_U8* statuses, CP_U32 count);
  CP_I32 (*WriteSystemReg)(CP_U32 id, CP_U64 value);
  CP_I32 (*WriteVectorCatch)(CP_U32 mask);
} CORE_HOST_API;

/* COREHOST Log types */
#define CORE_LOG_ERROR   0
#define CORE_LOG_WARNING 1
#define CORE_LOG_INFO    2

typedef struct CORE_PLUGIN_API {
  CP_I32 (*Init)(const CORE_PLUGIN_CONFIG* config);
  CP_I32 (*Deinit)(void);
  CP_I32 (*Reconfigure)(const CORE_PLUGIN_CONFIG* config);
  CP_I32 (*ReadRegs)(CP_U32 count, const CP_U32* regs, CP_U32 bufSize, CP_U64* values, CP_U8* status);
  CP_I32 (*WriteRegs)(CP_U32 count, const CP_U32* regs, CP_U32 bufSize, const CP_U64* values, CP_U8* status);
  CP_I32 (*ReadSysReg)(const char* name, CP_U32 size, CP_U64* value);
  CP_I32 (*WriteSysReg)(const char* name, CP_U32 size, CP_U64* value);
  CP_I32 (*GetVectorCatchInfo)(CP_U32 index, CORE_VECTOR_CATCH_INFO* info);
  CP_I32 (*SetVectorCatch)(CP_U32 mask);
  CP_I32 (*GetStaticCoreInfo)(CORE_STATIC_INFO* info, CP_U32 size);
  CP_I32 (*GetCoreMode)(CP_U32* mode);
  CP_I32 (*GetDasmContext)(CP_U32* value);
  CP_I32 (*GetBPImplFlags)(CP_U32 machine, CP_U64 addr);
  CP_I32 (*GetFrameInfo)(FRAME_REG_SET* regSet, UNWIND_INFO* info, FRAME_REG_SET* regSet2, UNWIND_INFO* info2);
  CP_I32 (*AnalyzeInst)(CP_U32 machine, CP_U64 addr, INST_INFO* info);
  CP_I32 (*GetExceptionInfo)(CP_U8* buf, CP_U32 size);
  CP_I32 (*GetConstant)(CP_I32 index, CORE_CONSTANT_INFO* info);
  CP_I32 (*GetProbeRegIndex)(CP_U32 coreIndex);
  CP_I32 (*GetCoreModeName)(CP_U32 mode, char* buf, CP_U32 size);
  CP_I32 (*GetCoreName)(CP_U32 core, char* buf, CP_U32 size);
  CP_I32 (*GetDefaultSvdFileName)(CP_U32 core, char* buf, CP_U32 size);
  CP_I32 (*GetFrameModeName)(FRAME_REG_SET* regSet, char* buf, CP_U32 size);
  CP_I32 (*DisassembleInst)(CP_U32 machine, CP_U64 addr, CP_U8 len, char* buf, CP_U32 size, CP_U32 machine2, CP_U32 analyzedLen);
  CP_I32 (*DisassembleInstEx)(CP_U32 machine, CP_U64 addr, CP_U8 len, char* buf, CP_U32 size, CP_U32 machine2, const CORE_DASM_API* dasm);
  CP_I32 (*FormatDataItem)(CP_U64 addr, CP_U32 len, char* buf, CP_U32 size);
  CP_I32 (*FormatDataItemEx)(CP_U64 addr, CP_U32 len, char* buf, CP_U32 size);
  CP_I32 (*GetEventFunctionBody)(CP_U32 eventId, const CORE_SCRIPT_FUNC_PARAS* paras, char* buf, CP_U32 size);
  CP_I32 (*GetMappingSymbolPrefix)(char* buf, CP_U32 size);
  CP_I32 (*ClassifyMappingSymbol)(const char* name, CP_U8* kind, char* text, CP_U32 textSize);
  CP_I32 (*QueryVectorTableEntry)(CP_U64 value, CP_U64 tableAddr, CP_U64 tableSize, CP_I32* record);
  CP_I32 (*ReadElfHeaderInfo)(CP_U32 size, const void* header, CP_U32* flags, CP_U32* byteOrder);
  CP_I32 (*CheckElfHeader)(CP_U32 size, const void* header);
  CP_I32 (*GetCTypeInfo)(CP_U32 elfClass, CP_U32 typeCode, CORE_CTYPE_INFO* info);
  CP_I32 (*OnAfterTargetConnect)(CP_U8 scriptDefined);
  CP_I32 (*OnBeforeTargetDisconnect)(CP_U8 scriptDefined);
  CP_I32 (*OnAfterTargetReset)(CP_U8 scriptDefined);
  CP_I32 (*OnAfterTargetHalt)(CP_U8 scriptDefined);
  CP_I32 (*OnBeforeTargetResume)(CP_U8 scriptDefined);
  CP_I32 (*InitSemihosting)(const char* settings);
  CP_I32 (*DeinitSemihosting)(void);
  CP_I32 (*CheckSemihostingHalt)(CP_U64 pc, CP_U64* operation, CP_U64* argument);
  CP_I32 (*OnSemihostingDone)(CP_U64 result);
  const char* (*GetSemihostingHaltText)(void);
  CP_I32 (*QueryVectorTableUse)(void* timelineState);
  CP_I32 (*GetProjectDefaults)(CP_I8 family, CORE_SCRIPT_FUNC_PARAS* paras);
  CP_I32 (*GetVectorTableLimits)(CP_U32* minSize, CP_U32* maxSize);
} CORE_PLUGIN_API;

/* Exports of a plug-in library */
typedef CP_I32 (*CORE_PLUGIN_GetAPI_t)(CORE_PLUGIN_API* api, CP_U32 size, CP_U32 core);
typedef CP_I32 (*CORE_PLUGIN_SetAPI_t)(const CORE_HOST_API* api, CP_U32 size);
typedef CP_U32 (*CORE_PLUGIN_GetVersion_t)(void);
typedef const char* (*CORE_PLUGIN_GetName_t)(void);

#define CORE_PLUGIN_API_SIZE   368u
#define CORE_HOST_API_SIZE     216u
#define CORE_STATIC_INFO_SIZE  96u
#define INST_INFO_SIZE         112u

#ifdef __cplusplus
}
#define CORE_API_ASSERT static_assert
#else
#define CORE_API_ASSERT _Static_assert
#endif

CORE_API_ASSERT(sizeof(CORE_PLUGIN_CONFIG) == 2064, "CORE_PLUGIN_CONFIG size");
CORE_API_ASSERT(sizeof(CORE_STATIC_INFO) == CORE_STATIC_INFO_SIZE, "CORE_STATIC_INFO size");
CORE_API_ASSERT(offsetof(CORE_STATIC_INFO, InstAlign) == 56, "InstAlign offset");
CORE_API_ASSERT(offsetof(CORE_STATIC_INFO, PCIndex) == 92, "PCIndex offset");
CORE_API_ASSERT(sizeof(INST_INFO) == INST_INFO_SIZE, "INST_INFO size");
CORE_API_ASSERT(offsetof(INST_INFO, StackDelta) == 16, "StackDelta offset");
CORE_API_ASSERT(offsetof(INST_INFO, RegsRead) == 28, "RegsRead offset");
CORE_API_ASSERT(offsetof(INST_INFO, RegsWritten) == 64, "RegsWritten offset");
CORE_API_ASSERT(offsetof(INST_INFO, SPChange) == 104, "SPChange offset");
CORE_API_ASSERT(sizeof(CORE_LOC) == 168, "ELF_SYM_LOC size");
CORE_API_ASSERT(sizeof(UNWIND_INFO) == 40, "UNWIND_INFO size");
CORE_API_ASSERT(sizeof(FRAME_REG_SET) == 56, "FRAME_REG_SET size");
CORE_API_ASSERT(sizeof(CORE_VECTOR_CATCH_INFO) == 32, "vector catch record size");
CORE_API_ASSERT(sizeof(CORE_CONSTANT_INFO) == 24, "constant record size");
CORE_API_ASSERT(sizeof(CORE_CTYPE_INFO) == 16, "C type record size");
CORE_API_ASSERT(sizeof(CORE_EXCEPTION_INFO) == CORE_EXCEPTION_INFO_SIZE, "exception record size");
CORE_API_ASSERT(sizeof(CORE_SCRIPT_FUNC_PARAS) == CORE_SCRIPT_FUNC_PARAS_SIZE, "script parameter block size");
CORE_API_ASSERT(sizeof(CORE_PLUGIN_API) == CORE_PLUGIN_API_SIZE, "plug-in table size");
CORE_API_ASSERT(sizeof(CORE_HOST_API) == CORE_HOST_API_SIZE, "host table size");

#endif /* CORE_PLUGIN_API_H */
