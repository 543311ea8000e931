/* vexo_api.h - entry points and records of the Vexo probe library, as this
 * project's simulated probe library (libVexo_x64.so) exports them.
 *
 * The simulated library stands in for the maker's probe host library: it
 * runs the target program on the Unicorn CPU emulator (Cortex-M Thumb and
 * RISC-V) and answers every entry point the debugger calls with the same
 * conventions. It does not drive real probes, JTAG/SWD wires, Cortex-A/R
 * cores, a web server or an on-chip trace port; see the notes per function.
 *
 * Conventions used throughout:
 *   - Results named "status" are 0 for success and negative for failure.
 *   - VEXO_Halt, VEXO_Step, VEXO_IsOpen, VEXO_IsConnected and VEXO_IsHalted
 *     are meant to be read as their low byte (signed): IsHalted gives 1
 *     halted, 0 running, -1 (0xFF) no valid connection.
 *   - VEXO_Open and VEXOARM_Open return NULL on success, else a static error
 *     text that stays valid until the next call.
 *   - VEXO_ExecCommand answers into the caller's buffer: an empty answer
 *     means success, any text is the error.
 *   - Records carry their size in their first U32 where the caller sets it.
 *
 * The binding loads the library by name at run time and resolves each entry
 * point with dlsym; nothing here is linked at build time.
 */
#ifndef VEXO_API_H
#define VEXO_API_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* File name of the library on this platform: the one constant the binding
 * uses to find it (next to the zelta executable). */
#define VEXO_LIB_FILE_NAME "libVexo_x64.so"

/* Version as one number: major * 10000 + minor * 100 + revision letter. */
#define VEXO_SIM_DLL_VERSION 79001u /* 7.90a */

#define VEXO_EXPORT __attribute__((visibility("default")))

/* ---- Callback types ----------------------------------------------------- */
typedef void VEXO_LOG_FUNC(const char* sText); /* UTF-8, no trailing newline */

/* ---- Core ids (top byte = core family) ---------------------------------- */
#define VEXO_CORE_CORTEX_M0 0x060000FFu  /* family 6 */
#define VEXO_CORE_CORTEX_M3 0x030000FFu  /* family 3 */
#define VEXO_CORE_CORTEX_M4 0x0E0000FFu  /* family 14 */
#define VEXO_CORE_CORTEX_M4F 0x0E0001FFu /* family 14, bit 8: with FPU */
#define VEXO_CORE_RV32 0x13000020u       /* family 19, RV32IMAC */
#define VEXO_CORE_RV64 0x13000040u       /* family 19, RV64IMAC */
#define VEXO_CORE_FAMILY(core) ((int8_t)((uint32_t)(core) >> 24))

/* ---- Device information record (2424 bytes) ----------------------------- */
typedef struct {
  uint32_t NumBlocks;  /* a run of NumBlocks blocks of BlockSize bytes */
  uint32_t BlockSize;  /* NumBlocks == 0 ends the list */
  uint32_t Reserved;
} VEXO_FLASH_BLOCK_INFO; /* 12 bytes */

typedef struct {
  const char* sBankName;                 /* 0: NULL ends the bank table */
  const char* sLoaderName;               /* 8: default loader of the bank */
  uint32_t Size;                         /* 16: bank size in bytes */
  uint32_t BaseAddr;                     /* 20 */
  const VEXO_FLASH_BLOCK_INFO* paBlocks; /* 24: NULL: no block list */
  const void* pReserved;                 /* 32 */
} VEXO_FLASH_BANK_INFO; /* 40 bytes */

typedef struct {
  uint32_t Addr;
  uint32_t Size; /* 0 ends the list */
} VEXO_MEM_AREA;

typedef struct {
  uint32_t SizeOfStruct;                /* 0: set by the caller (2424) */
  uint32_t Reserved0;                   /* 4 */
  const char* sName;                    /* 8 */
  const char* sManu;                    /* 16 */
  uint32_t FlashAddr;                   /* 24 */
  uint32_t FlashSize;                   /* 28: all flash areas together */
  uint32_t RAMAddr;                     /* 32 */
  uint32_t RAMSize;                     /* 36: all RAM areas together */
  uint32_t CoreClockHz;                 /* 40: nominal core clock */
  uint32_t Reserved1;                   /* 44 */
  VEXO_MEM_AREA aFlashArea[32];         /* 48 */
  VEXO_MEM_AREA aRAMArea[32];           /* 304 */
  uint32_t Core;                        /* 560 */
  uint32_t Reserved2;                   /* 564 */
  VEXO_FLASH_BANK_INFO aFlashBank[16];  /* 568 */
  uint8_t abReserved[2424 - 1208];      /* 1208 */
} VEXOARM_DEVICE_INFO;

/* ---- Probe list record (264 bytes) --------------------------------------- */
typedef struct {
  uint32_t SerialNumber;   /* 0 */
  uint32_t Connection;     /* 4: 1 USB, 2 IP */
  uint32_t USBAddr;        /* 8 */
  uint8_t aIPAddr[16];     /* 12: IPv4 first octet first */
  int32_t Time;            /* 28 */
  uint64_t Time_us;        /* 32 */
  uint32_t HWVersion;      /* 40 */
  uint8_t abMACAddr[6];    /* 44 */
  char acProduct[32];      /* 50 */
  char acNickName[32];     /* 82 */
  char acFWString[112];    /* 114 */
  uint8_t abReserved[38];  /* 226 */
} VEXOARM_EMU_CONNECT_INFO;

#define VEXO_HOSTIF_USB 1
#define VEXO_HOSTIF_IP 2

/* ---- Memory zone record (40 bytes) --------------------------------------- */
typedef struct {
  const char* sName;
  const char* sDesc;
  uint64_t VirtAddr;
  uint8_t abDummy[16];
} VEXO_MEM_ZONE_INFO;

/* ---- Target interfaces ---------------------------------------------------- */
#define VEXO_TIF_JTAG 0
#define VEXO_TIF_SWD 1
#define VEXO_TIF_FINE 3
#define VEXO_TIF_CJTAG 7

/* ---- Breakpoints ---------------------------------------------------------- */
/* Kind word of VEXO_SetBPEx_64: bits 8..31 allow hardware units, bits 4..7
 * allow software (RAM) and flash breakpoints; bits 0..3 are mode bits of the
 * core support (instruction set), kept but not needed by the simulator. */
#define VEXO_BP_TYPE_ANY 0xFFFFFFF0u
#define VEXO_BP_TYPE_HW 0xFFFFFF00u
#define VEXO_BP_TYPE_SW 0x000000F0u
#define VEXO_BP_MODE_MASK 0x0000000Fu

/* Implementation flags (VEXO_BP_INFO.ImpFlags) */
#define VEXO_BP_IMP_HW 0x01u
#define VEXO_BP_IMP_SW_RAM 0x02u
#define VEXO_BP_IMP_PENDING 0x04u
#define VEXO_BP_IMP_SW_FLASH 0x10u

typedef struct {
  uint32_t SizeOfStruct; /* 0: 40, set by the caller */
  uint32_t Handle;       /* 4: in with index -1 */
  uint32_t Addr;         /* 8 */
  uint32_t Type;         /* 12: kind word given when set */
  uint32_t ImpFlags;     /* 16 */
  uint32_t UseCnt;       /* 20 */
  uint8_t Internal;      /* 24 */
  uint8_t Disabled;      /* 25 */
  uint8_t abReserved[6]; /* 26 */
  uint64_t Addr64;       /* 32 */
} VEXO_BP_INFO;

/* Number of hardware breakpoint units (instruction comparators). */
#define VEXO_SIM_HW_BP_UNITS_CM 6  /* Cortex-M3/M4 flash patch unit */
#define VEXO_SIM_HW_BP_UNITS_RV 4  /* RISC-V trigger module */
#define VEXO_SIM_MAX_BPS 1024      /* all kinds together */

/* ---- Data events (watchpoints) ------------------------------------------ */
#define VEXO_DATA_EVENT_TYPE_BP 1
/* Access byte: bit 0 write (else read), bits 1-2 size (0 byte, 2 half, 4 word).
 * Access mask byte: bit 0 set: read and write; bits 1-2 set: any size;
 * bit 4 the privilege bit, always ignored here. */
#define VEXO_DE_ACC_WRITE 0x01u
#define VEXO_DE_ACC_SIZE_MASK 0x06u
#define VEXO_DE_ACC_PRIV 0x10u

#pragma pack(push, 1)
typedef struct {
  uint32_t SizeOfStruct; /* 0: 36 */
  int32_t Type;          /* 4: VEXO_DATA_EVENT_TYPE_BP */
  uint32_t Addr;         /* 8 */
  uint32_t AddrMask;     /* 12: set bits do not matter */
  uint32_t Data;         /* 16 */
  uint32_t DataMask;     /* 20: set bits do not matter */
  uint8_t Access;        /* 24 */
  uint8_t AccessMask;    /* 25 */
  uint8_t abReserved[10];/* 26 */
} VEXO_DATA_EVENT;
#pragma pack(pop)

typedef struct {
  uint32_t SizeOfStruct; /* 0: 48, set by the caller */
  uint32_t Handle;       /* 4 */
  uint32_t Addr;         /* 8 */
  uint32_t AddrMask;     /* 12 */
  uint32_t Data;         /* 16 */
  uint32_t DataMask;     /* 20 */
  uint32_t Access;       /* 24 */
  uint32_t AccessMask;   /* 28 */
  uint32_t HitCnt;       /* 32: halts caused by this event */
  uint8_t abReserved[12];/* 36 */
} VEXO_WP_INFO;

#define VEXO_SIM_HW_WP_UNITS 4 /* DWT comparators / RISC-V triggers */

/* Vector catch mask (VEXO_WriteVectorCatch), Cortex-M DEMCR layout */
#define VEXO_VC_CORERESET (1u << 0)
#define VEXO_VC_MMERR (1u << 4)
#define VEXO_VC_NOCPERR (1u << 5)
#define VEXO_VC_CHKERR (1u << 6)
#define VEXO_VC_STATERR (1u << 7)
#define VEXO_VC_BUSERR (1u << 8)
#define VEXO_VC_INTERR (1u << 9)
#define VEXO_VC_HARDERR (1u << 10)

/* ---- Run control -------------------------------------------------------- */
#define VEXO_GO_MAX_EMUL_UNLIMITED 0xFFFFFFFFu
#define VEXO_GO_FLAG_OVERSTEP_BP 1u /* step off a breakpoint at the PC first */

/* Debug information values (VEXO_GetDebugInfo index) */
#define VEXO_DEBUG_INFO_HALT_REASON 0x100 /* one of VEXO_HALT_REASON_* */
#define VEXO_DEBUG_INFO_HALT_ADDR 0x101   /* watchpoint or fault data address */
#define VEXO_DEBUG_INFO_INST_COUNT 0x102  /* instructions run (low 32 bits) */
#define VEXO_DEBUG_INFO_HW_BP_UNITS 0x103
#define VEXO_DEBUG_INFO_HW_WP_UNITS 0x104

#define VEXO_HALT_REASON_REQUEST 0     /* halt request, or halted on connect */
#define VEXO_HALT_REASON_RESET 1
#define VEXO_HALT_REASON_BREAKPOINT 2  /* a breakpoint set with SetBPEx_64 */
#define VEXO_HALT_REASON_WATCHPOINT 3  /* a data event, after the access */
#define VEXO_HALT_REASON_STEP 4
#define VEXO_HALT_REASON_BKPT_INSTR 5  /* BKPT / EBREAK in the program (semihosting too) */
#define VEXO_HALT_REASON_VECTOR_CATCH 6 /* reset, or entry to a fault handler whose catch bit is set */
#define VEXO_HALT_REASON_FAULT 7       /* a fault the core could not take: it locked up */
#define VEXO_HALT_REASON_EXIT 8        /* the program wrote the exit register */

/* Extension functions (VEXO_GetpFunc) */
#define VEXO_FUNC_GET_BMA_CAPABILITY 10 /* int (void): 1 background memory access */
#define VEXO_FUNC_GET_ENDIAN 12         /* int (void): bit 0 data, bit 1 instructions */
/* int (VEXO_HALT_NOTIFY_FUNC* fn, void* context): fn(context) is called on a
 * thread of the library each time the running core has halted (breakpoint,
 * data event, fault, end of a counted run, a halt request); it must return
 * at once and must not call the library. One registration at a time; a null fn
 * removes the one made with that context, and returns once a call of it in
 * progress has ended. 0 on success. */
#define VEXO_FUNC_SET_HALT_NOTIFY 40
typedef int VEXO_FUNC_INT_VOID(void);
typedef void VEXO_HALT_NOTIFY_FUNC(void* context);
typedef int VEXO_FUNC_SET_HALT_NOTIFY_T(VEXO_HALT_NOTIFY_FUNC* fn, void* context);

/* Capabilities (VEXO_EMU_HasCapEx) */
#define VEXO_EMU_CAP_EX_SWO 23

/* ---- Download ------------------------------------------------------------ */
/* VEXO_EndDownload: 0 or a negative error code */
#define VEXO_DL_ERR_VERIFY -2   /* programmed data does not read back */
#define VEXO_DL_ERR_PROGRAM -3  /* a byte lies outside every flash and RAM area */
#define VEXO_DL_ERR_NO_BRACKET -5

/* ---- Instruction trace --------------------------------------------------- */
/* One time stamp of a trace read, 16 bytes: the form the trace store keeps
   its samples in (INST_TRACE_SAMPLE), which takes the read's records as
   they are. */
typedef struct {
  uint64_t Timestamp; /* core cycles since trace start (1 cycle per instruction) */
  uint32_t Index;     /* the stamped instruction's index within the read, newest first */
  uint32_t Reserved;  /* 0 */
} VEXO_STRACE_TIMESTAMP_INFO;

typedef struct {
  uint64_t ExecCnt;
} VEXO_STRACE_INST_STAT;

/* STRACE_Control commands and the trace event record */
#define VEXO_STRACE_CMD_SET_TRC_EVENT 0
#define VEXO_STRACE_CMD_CLR_TRC_EVENT 1
#define VEXO_STRACE_CMD_CLR_ALL_TRC_EVENTS 2
#pragma pack(push, 1)
typedef struct {
  uint32_t SizeOfStruct; /* 0: 40 */
  uint8_t Type;          /* 4: 0 = code address */
  uint8_t Op;            /* 5: 0 start trace, 1 stop trace */
  uint16_t Reserved0;    /* 6 */
  uint64_t Addr;         /* 8 */
  uint8_t abReserved[24];/* 16 */
} VEXO_STRACE_EVENT_INFO;
#pragma pack(pop)

#define VEXO_STRACE_KIND_FETCH_SKIP 9 /* kind mask of GetInstStats */
#define VEXO_SIM_TRACE_RING_SIZE (1u << 20) /* PCs kept by the trace ring */
#define VEXO_RAWTRACE_CMD_GET_CAPS 4
#define VEXO_RAWTRACE_CAP_INST_STATS (1u << 5)

/* ---- SWO ------------------------------------------------------------------ */
#define VEXO_SWO_CMD_FLUSH 2 /* drop *(U32*)pData bytes of the port read last; NULL: drop all */
#define VEXO_SIM_SWO_MAX_HZ 50000000u

/* ---- High-speed sampling -------------------------------------------------- */
typedef struct {
  uint32_t Addr;
  uint32_t NumBytes;
  uint64_t Reserved;
} VEXO_HSS_MEM_BLOCK_DESC; /* 16 bytes */
/* A sample delivered by VEXO_HSS_Read: U32 time stamp in microseconds since
 * the start (the low 32 bits, wrapping), then the bytes of every block in
 * block order. Reads deliver whole samples only. */
#define VEXO_SIM_HSS_MAX_BLOCKS 511
#define VEXO_SIM_HSS_MAX_SAMPLE_BYTES 4096

/* ---- Power sampling ------------------------------------------------------- */
#define VEXO_POWER_CMD_SETUP 0
#define VEXO_POWER_CMD_START 1
#define VEXO_POWER_CMD_STOP 2
#define VEXO_POWER_CMD_FLUSH 3
#define VEXO_POWER_CMD_GET_CAPS 4
/* Output record: a uint64_t that receives the number of samples the probe
 * dropped because its buffer was full since the last such query (or the
 * start or flush); the count starts again from 0. */
#define VEXO_POWER_CMD_GET_LOST 5
/* Samples the simulated probe's power buffer holds by default. */
#define VEXO_SIM_POWER_BUFFER_SAMPLES (8u << 20)
typedef struct {
  uint32_t SizeOfStruct;  /* 24 */
  uint32_t ChannelMask;   /* bit 0: the target supply current */
  uint32_t SampleFreq;    /* Hz */
  uint32_t RefSelect;
  uint32_t EnableCond;
  uint32_t Flags;         /* 2: values in micro amperes */
} VEXO_POWERTRACE_SETUP;
typedef struct {
  uint32_t SizeOfStruct;  /* 12 */
  uint32_t ChannelMask;   /* filled by the library */
  uint32_t Flags;         /* bit 1: values in micro amperes */
} VEXO_POWERTRACE_CAPS;
/* A power sample (8 bytes): low U32 the time stamp in microseconds (the
 * sample number times the sample period, wrapping at 32 bits), high U32 the
 * current of channel 0 in micro amperes. */

/* ---- QVT channels ----------------------------------------------------------
 * The control block in target RAM is described in qvt_buffer.h (shared with
 * the firmware). VEXO_QVTERMINAL_Control: 0 start (search or use the address
 * given by "SetQVTAddr"), 1 stop. Read takes from up-channel n, Write puts
 * into down-channel n. */
#define VEXO_QVT_CMD_START 0
#define VEXO_QVT_CMD_STOP 1

/* ---- Entry points ---------------------------------------------------------- */
/* Older prefix */
VEXO_EXPORT const char* VEXOARM_Open(void);
VEXO_EXPORT void VEXOARM_Close(void);
VEXO_EXPORT void VEXOARM_Core2CoreName(uint32_t Core, char* sBuffer, uint32_t BufferSize);
VEXO_EXPORT int VEXOARM_EMU_GetList(int HostIFs, VEXOARM_EMU_CONNECT_INFO* paInfo, int MaxInfos);
VEXO_EXPORT int VEXOARM_EMU_SelectByUSBSN(uint32_t SerialNo);
VEXO_EXPORT int VEXOARM_ExecCommand(const char* sIn, char* sError, int BufferSize);
VEXO_EXPORT int VEXOARM_SelectUSB(int Port);
VEXO_EXPORT void VEXOARM_SetCoreIndex(uint32_t CoreIndex);
VEXO_EXPORT int VEXOARM_SWO_DisableTarget(uint32_t PortMask);
VEXO_EXPORT int VEXOARM_SWO_EnableTarget(uint32_t CPUSpeed, uint32_t SWOSpeed, int Mode, uint32_t PortMask);
VEXO_EXPORT int VEXOARM_SWO_GetCompatibleSpeeds(uint32_t CPUSpeed, uint32_t MaxSWOSpeed, uint32_t* paSpeed, uint32_t NumEntries);
VEXO_EXPORT int VEXOARM_SWO_ReadStimulus(int Port, uint8_t* pData, uint32_t NumBytes);

/* Connection and control */
VEXO_EXPORT const char* VEXO_Open(void);
VEXO_EXPORT void VEXO_Close(void);
VEXO_EXPORT int VEXO_IsOpen(void);
VEXO_EXPORT int VEXO_Connect(void);
VEXO_EXPORT int VEXO_IsConnected(void);
VEXO_EXPORT int VEXO_SelectIP(const char* sHost, int Port); /* 1 = failure */
VEXO_EXPORT int VEXO_TIF_Select(int Interface);
VEXO_EXPORT void VEXO_SetSpeed(uint32_t Speed);
VEXO_EXPORT uint32_t VEXO_GetSpeed(void);
VEXO_EXPORT int VEXO_ConfigJTAG(int IRPre, int DRPre);
VEXO_EXPORT int VEXO_SetEndian(int BigEndian);
VEXO_EXPORT int VEXO_ExecCommand(const char* sIn, char* sError, int BufferSize);
VEXO_EXPORT void* VEXO_GetpFunc(int FuncIndex);
VEXO_EXPORT uint32_t VEXO_GetDLLVersion(void);
VEXO_EXPORT void VEXO_GetFirmwareString(char* s, int BufferSize);
VEXO_EXPORT uint32_t VEXO_GetHardwareVersion(void);
VEXO_EXPORT int VEXO_GetSN(void);
VEXO_EXPORT int VEXO_EMU_HasCapEx(int CapEx);
VEXO_EXPORT int VEXO_GetDebugInfo(uint32_t Index, uint32_t* pValue);
VEXO_EXPORT int VEXO_MeasureCPUSpeedEx(uint32_t RAMAddr, int PreserveMem, int AllowFail);

/* Logging */
VEXO_EXPORT void VEXO_EnableLog(VEXO_LOG_FUNC* pfLog);
VEXO_EXPORT void VEXO_SetLogFile(const char* sFilename);
VEXO_EXPORT void VEXO_SetErrorOutHandler(VEXO_LOG_FUNC* pfErrorOut);
VEXO_EXPORT void VEXO_SetWarnOutHandler(VEXO_LOG_FUNC* pfWarnOut);

/* Device database. VEXO_DEVICE_GetInfo(-1, NULL) gives the number of
 * devices. VEXO_DEVICE_GetLoaderName gives loader LoaderIndex of the flash
 * bank at BankAddr of a device, NULL past the last one. */
VEXO_EXPORT int VEXO_DEVICE_GetIndex(const char* sDeviceName);
VEXO_EXPORT int VEXO_DEVICE_GetInfo(int DeviceIndex, VEXOARM_DEVICE_INFO* pDeviceInfo);
VEXO_EXPORT const char* VEXO_DEVICE_GetLoaderName(int DeviceIndex, uint32_t BankAddr, int LoaderIndex);

/* Run control */
VEXO_EXPORT int VEXO_Halt(void);     /* 0 success */
VEXO_EXPORT int VEXO_IsHalted(void);
/* MaxEmulInsts other than VEXO_GO_MAX_EMUL_UNLIMITED (or 0): halt after
 * that many instructions. */
VEXO_EXPORT void VEXO_GoEx(uint32_t MaxEmulInsts, uint32_t Flags);
VEXO_EXPORT int VEXO_Step(void);     /* 0 success */
VEXO_EXPORT int VEXO_Reset(void);    /* resets and leaves the core halted at the reset vector */

/* Breakpoints and data events. SetBPEx_64 returns a handle, 0 on failure. */
VEXO_EXPORT int VEXO_SetBPEx_64(uint64_t Addr, uint32_t Type);
VEXO_EXPORT int VEXO_ClrBPEx(uint32_t Handle); /* 0xFFFFFFFF: all */
VEXO_EXPORT int VEXO_FindBP(uint32_t Addr);    /* handle, 0 none */
VEXO_EXPORT int VEXO_GetBPInfoEx(int Index, VEXO_BP_INFO* pInfo); /* number of breakpoints */
VEXO_EXPORT void VEXO_EnableSoftBPs(char Enable);
VEXO_EXPORT int VEXO_SetDataEvent(VEXO_DATA_EVENT* pEvent, uint32_t* pHandle);
VEXO_EXPORT int VEXO_ClrDataEvent(uint32_t Handle); /* 0xFFFFFFFF: all */
VEXO_EXPORT int VEXO_GetWPInfoEx(int Index, VEXO_WP_INFO* pInfo); /* -1: count */
VEXO_EXPORT int VEXO_WriteVectorCatch(uint32_t Mask);

/* Registers (indexes of sim_regs.h), readable and writable while the core
 * is halted. ReadRegs/WriteRegs return -1 for a call that cannot be served
 * (not halted, no arrays, count 0); otherwise 0, with a status byte per
 * register (0 done, 1 not: an unknown index). Without status bytes a
 * register that fails makes the result -1. ReadReg answers 0xFFFFFFFF for a
 * register it cannot read. */
VEXO_EXPORT uint32_t VEXO_ReadReg(uint32_t RegIndex);
VEXO_EXPORT int VEXO_ReadRegs(const uint32_t* paRegIndex, uint32_t* paData, uint8_t* paStatus, uint32_t NumRegs);
VEXO_EXPORT int VEXO_ReadRegs_64(const uint32_t* paRegIndex, uint64_t* paData, uint8_t* paStatus, uint32_t NumRegs);
VEXO_EXPORT int VEXO_WriteRegs(const uint32_t* paRegIndex, const uint32_t* paData, uint8_t* paStatus, uint32_t NumRegs);
VEXO_EXPORT int VEXO_WriteRegs_64(const uint32_t* paRegIndex, const uint64_t* paData, uint8_t* paStatus, uint32_t NumRegs);
/* System registers: RISC-V CSR numbers (0x300 mstatus ...); on Cortex-M the
 * register indexes of sim_regs.h. */
VEXO_EXPORT int VEXO_ReadSystemReg(uint32_t RegId, uint64_t* pValue);
VEXO_EXPORT int VEXO_WriteSystemReg(uint32_t RegId, uint64_t Value);
/* ICE registers: 0 DHCSR, 1 DEMCR, 2 DFSR (Cortex-M debug registers) */
VEXO_EXPORT uint32_t VEXO_ReadICEReg(int RegIndex);
VEXO_EXPORT void VEXO_WriteICEReg(int RegIndex, uint32_t Value, int AllowDelay);
VEXO_EXPORT int VEXO_CP15_ReadEx(uint8_t CRn, uint8_t CRm, uint8_t op1, uint8_t op2, uint32_t* pData);  /* -1: no CP15 */
VEXO_EXPORT int VEXO_CP15_WriteEx(uint8_t CRn, uint8_t CRm, uint8_t op1, uint8_t op2, uint32_t Data); /* -1 */

/* Memory. Ex forms return bytes transferred (negative when none); the U8..U64
 * read forms return items read and set one status byte per item (0 read,
 * 1 not); the WriteUx forms return 0 or -1. Zoned forms accept a NULL or
 * empty zone (the simulated targets have no zones) and fail for any other. */
VEXO_EXPORT int VEXO_GetMemZones(VEXO_MEM_ZONE_INFO* paZoneInfo, int MaxNumZones);
VEXO_EXPORT int VEXO_ReadMemEx(uint32_t Addr, uint32_t NumBytes, void* pData, uint32_t Flags);
VEXO_EXPORT int VEXO_ReadMemEx_64(uint64_t Addr, uint32_t NumBytes, void* pData, uint32_t Flags);
VEXO_EXPORT int VEXO_ReadMemU8(uint32_t Addr, uint32_t NumItems, uint8_t* pData, uint8_t* pStatus);
VEXO_EXPORT int VEXO_ReadMemU8_64(uint64_t Addr, uint32_t NumItems, uint8_t* pData, uint8_t* pStatus);
VEXO_EXPORT int VEXO_ReadMemU16(uint32_t Addr, uint32_t NumItems, uint16_t* pData, uint8_t* pStatus);
VEXO_EXPORT int VEXO_ReadMemU16_64(uint64_t Addr, uint32_t NumItems, uint16_t* pData, uint8_t* pStatus);
VEXO_EXPORT int VEXO_ReadMemU32(uint32_t Addr, uint32_t NumItems, uint32_t* pData, uint8_t* pStatus);
VEXO_EXPORT int VEXO_ReadMemU32_64(uint64_t Addr, uint32_t NumItems, uint32_t* pData, uint8_t* pStatus);
VEXO_EXPORT int VEXO_ReadMemU64(uint32_t Addr, uint32_t NumItems, uint64_t* pData, uint8_t* pStatus);
VEXO_EXPORT int VEXO_ReadMemU64_64(uint64_t Addr, uint32_t NumItems, uint64_t* pData, uint8_t* pStatus);
VEXO_EXPORT int VEXO_ReadMemZonedEx(uint32_t Addr, uint32_t NumBytes, void* pData, uint32_t Flags, const char* sZone);
VEXO_EXPORT int VEXO_ReadMemZonedEx_64(uint64_t Addr, uint32_t NumBytes, void* pData, uint32_t Flags, const char* sZone);
VEXO_EXPORT int VEXO_ReadMemZonedU16(uint32_t Addr, uint32_t NumItems, uint16_t* pData, uint8_t* pStatus, const char* sZone);
VEXO_EXPORT int VEXO_ReadMemZonedU16_64(uint64_t Addr, uint32_t NumItems, uint16_t* pData, uint8_t* pStatus, const char* sZone);
VEXO_EXPORT int VEXO_ReadMemZonedU32(uint32_t Addr, uint32_t NumItems, uint32_t* pData, uint8_t* pStatus, const char* sZone);
VEXO_EXPORT int VEXO_ReadMemZonedU32_64(uint64_t Addr, uint32_t NumItems, uint32_t* pData, uint8_t* pStatus, const char* sZone);
VEXO_EXPORT int VEXO_WriteMemEx(uint32_t Addr, uint32_t NumBytes, const void* pData, uint32_t Flags);
VEXO_EXPORT int VEXO_WriteMemEx_64(uint64_t Addr, uint32_t NumBytes, const void* pData, uint32_t Flags);
VEXO_EXPORT int VEXO_WriteMemZonedEx(uint32_t Addr, uint32_t NumBytes, const void* pData, uint32_t Flags, const char* sZone);
VEXO_EXPORT int VEXO_WriteMemZonedEx_64(uint64_t Addr, uint32_t NumBytes, const void* pData, uint32_t Flags, const char* sZone);
VEXO_EXPORT int VEXO_WriteU8(uint32_t Addr, uint8_t Data);
VEXO_EXPORT int VEXO_WriteU8_64(uint64_t Addr, uint8_t Data);
VEXO_EXPORT int VEXO_WriteU16(uint32_t Addr, uint16_t Data);
VEXO_EXPORT int VEXO_WriteU16_64(uint64_t Addr, uint16_t Data);
VEXO_EXPORT int VEXO_WriteU32(uint32_t Addr, uint32_t Data);
VEXO_EXPORT int VEXO_WriteU32_64(uint64_t Addr, uint32_t Data);
VEXO_EXPORT int VEXO_WriteU64(uint32_t Addr, uint64_t Data);
VEXO_EXPORT int VEXO_WriteU64_64(uint64_t Addr, uint64_t Data);
VEXO_EXPORT int VEXO_WriteZonedU16(uint32_t Addr, uint16_t Data, const char* sZone);
VEXO_EXPORT int VEXO_WriteZonedU16_64(uint64_t Addr, uint16_t Data, const char* sZone);
VEXO_EXPORT int VEXO_WriteZonedU32(uint32_t Addr, uint32_t Data, const char* sZone);
VEXO_EXPORT int VEXO_WriteZonedU32_64(uint64_t Addr, uint32_t Data, const char* sZone);

/* Flash */
VEXO_EXPORT int VEXO_BeginDownload(uint32_t Flags);
VEXO_EXPORT int VEXO_EndDownload(void);
VEXO_EXPORT int VEXO_EraseChip(void);

/* Trace and sampling */
VEXO_EXPORT int VEXO_STRACE_Config(const char* sConfig);
VEXO_EXPORT int VEXO_STRACE_Control(uint32_t Cmd, void* pData);
VEXO_EXPORT int VEXO_STRACE_Start(void);
VEXO_EXPORT int VEXO_STRACE_Stop(void);
VEXO_EXPORT int VEXO_STRACE_Read(uint32_t* paItem, uint32_t NumItems);
VEXO_EXPORT int VEXO_STRACE_ReadEx(uint32_t* paItem, uint32_t NumItems, VEXO_STRACE_TIMESTAMP_INFO* paTimeStamp, int* pNumTimeStamps, uint32_t Flags);
/* Items for NumItems = 2 * (n + 1) with n halfword positions from Addr: n
 * fetch counts, the fetch total, n skip counts, the skip total. */
VEXO_EXPORT int VEXO_STRACE_GetInstStats(void* paItem, uint32_t Addr, uint32_t NumItems, uint32_t SizeOfStruct, uint32_t Type);
VEXO_EXPORT int VEXO_RAWTRACE_Control(uint32_t Cmd, void* pData);
VEXO_EXPORT int VEXO_SWO_Control(uint32_t Cmd, void* pData);
VEXO_EXPORT int VEXO_HSS_Start(VEXO_HSS_MEM_BLOCK_DESC* paDesc, int NumBlocks, int Period_us, int Flags);
VEXO_EXPORT int VEXO_HSS_Stop(void);
VEXO_EXPORT int VEXO_HSS_Read(void* pBuffer, uint32_t BufferSize);
VEXO_EXPORT int VEXO_POWERTRACE_Control(uint32_t Cmd, void* pIn, void* pOut);
VEXO_EXPORT int VEXO_POWERTRACE_Read(void* paData, uint32_t NumItems);

/* QVT channels */
VEXO_EXPORT int VEXO_QVTERMINAL_Control(uint32_t Cmd, void* p);
VEXO_EXPORT int VEXO_QVTERMINAL_Read(uint32_t BufferIndex, char* sBuffer, uint32_t BufferSize);
VEXO_EXPORT int VEXO_QVTERMINAL_Write(uint32_t BufferIndex, const char* sBuffer, uint32_t BufferSize);

#ifdef __cplusplus
}
static_assert(sizeof(VEXOARM_DEVICE_INFO) == 2424, "device record size");
static_assert(sizeof(VEXO_FLASH_BANK_INFO) == 40, "flash bank record size");
static_assert(sizeof(VEXOARM_EMU_CONNECT_INFO) == 264, "probe record size");
static_assert(sizeof(VEXO_MEM_ZONE_INFO) == 40, "zone record size");
static_assert(sizeof(VEXO_BP_INFO) == 40, "breakpoint record size");
static_assert(sizeof(VEXO_DATA_EVENT) == 36, "data event record size");
static_assert(sizeof(VEXO_WP_INFO) == 48, "watchpoint record size");
static_assert(sizeof(VEXO_STRACE_EVENT_INFO) == 40, "trace event record size");
static_assert(sizeof(VEXO_HSS_MEM_BLOCK_DESC) == 16, "HSS block size");
#endif

#endif /* VEXO_API_H */
