// devtypes.h: the run-control vocabulary and the connection settings record
// shared by the device, its event listeners and the windows.
// Thread rule: plain data.
#pragma once

#include "foundation/types.h"

enum CONNECT_MODES : I32 { CM_DOWNLOAD_RESET = 0, CM_ATTACH = 1, CM_ATTACH_HALT = 2, CM_CONNECT_ONLY = 3 };
enum RESET_MODES : I32 {
  RM_RESET_HALT = 0,
  RM_BREAK_AT_SYMBOL = 1,
  RM_RESET_AND_RUN = 2,
  RM_MAIN_WINDOW_ONLY = 3,  // a reset whose result only the main window handles
  RM_HARDWARE_ONLY = 4
};
typedef I32 RESUME_MODES;
typedef I32 DOWNLOAD_MODES;
enum HALT_REASONS : I32 {
  HALT_REASON_HALT = 0,
  HALT_REASON_RESET = 1,
  HALT_REASON_BP = 2,
  HALT_REASON_HIDDEN_BP = 3,
  HALT_REASON_RUN_TO = 4,
  HALT_REASON_SEMIHOSTING = 5,
  HALT_REASON_STEP_INST = 6,
  HALT_REASON_STEP_INTO = 7,
  HALT_REASON_STEP_OVER = 8,
  HALT_REASON_STEP_OUT = 9,
  HALT_REASON_PC_WRITTEN = 10  // a register write set the program counter
};
enum ENDIAN : I32 { ENDIAN_LITTLE = 0, ENDIAN_BIG = 1 };

enum HW_CAPABILITIES : I32 {
  HW_CAP_BMA = 0,
  HW_CAP_SWO,
  HW_CAP_STREAMING_TRACE,
  HW_CAP_POWER_TRACE,
  HW_CAP_TRACE_PINS,
  HW_CAP_TRACE_BUFFER,
  HW_CAP_TRACE_SWO,
  HW_CAP_COUNT
};

enum DEVICE_ERR_MSGS : I32 { DEVICE_ERR_MSG_SWO = 0, DEVICE_ERR_MSG_TRACE = 1, DEVICE_ERR_MSG_STRACE = 2, DEVICE_ERR_MSG_COUNT };

enum HOST_IFS : I32 { HOST_IF_USB = 1, HOST_IF_IP = 2, HOST_IF_GDB_SERVER = 4 };

enum DEV_CONFIG_PARAMS : I32 {
  DCP_DEVICE_INDEX = 0,
  DCP_CORE_INDEX = 1,
  DCP_USB_SERIAL_NO = 2,
  DCP_USE_SERIAL_NO = 3,
  DCP_HOST_IF = 4,
  DCP_TARGET_IF = 5,
  DCP_TIF_SPEED = 6,
  DCP_USE_MAX_SPEED = 7,
  DCP_USE_ADAPTIVE = 8,
  DCP_ENDIAN = 9,
  DCP_DR_PRE = 10,
  DCP_IR_PRE = 11,
  DCP_MULTIPLE_TARGETS = 12,
  DCP_PARAM_13 = 13,
  DCP_QVT_CB_ADDR = 14,
  DCP_QVT_SEARCH_RANGE_CNT = 15,
  DCP_SUPPRESS_LOG = 16,
  DCP_SEMIHOSTING_TRAP_ADDR = 17,
  DCP_HOST_NAME = 18,
  DCP_GDB_SERVER_HOST_NAME = 19,
  DCP_DEVICE_NAME = 20,
  DCP_VEXO_SCRIPT_FILE = 21,
  DCP_VEXO_LOG_FILE = 22,
  DCP_FLASH_LOADER = 24
};

enum { DEV_CONFIG_NAME_SIZE = 256, DEV_CONFIG_PATH_SIZE = 2048, DEV_CONFIG_LOADER_SIZE = 1024, DEV_CONFIG_QVT_RANGES = 99 };

struct DEV_ADDR_RANGE {
  U64 Start;
  U64 Size;
};

// The probe connection settings.
struct DEV_CONFIG {
  I32 DeviceIndex;                               // 0: -1 until looked up
  I32 CoreIndex;                                 // 1
  U32 USBSerialNo;                               // 2
  I32 UseSerialNo;                               // 3
  I32 HostIF;                                    // 4: HOST_IFS
  I32 TargetIF;                                  // 5: 0 JTAG, 1 SWD, 3 FINE, 7 cJTAG
  I32 TIFSpeed;                                  // 6: Hz; 0 automatic, 0xFFFF adaptive
  I32 UseMaxSpeed;                               // 7
  I32 UseAdaptive;                               // 8
  I32 Endian;                                    // 9: ENDIAN
  I32 DRPre;                                     // 10
  I32 IRPre;                                     // 11
  I32 MultipleTargets;                           // 12
  I32 Param13;                                   // 13: kept, read by nothing
  U64 QVTControlBlockAddr;                       // 14: all ones = search
  I32 QVTSearchRangeCnt;                         // 15
  I32 SuppressLog;                               // 16: silences information and errors
  U64 SemihostingTrapAddr;                       // 17: all ones = none
  char HostName[DEV_CONFIG_NAME_SIZE];           // 18
  char GdbServerHostName[DEV_CONFIG_NAME_SIZE];  // 19
  char DeviceName[DEV_CONFIG_NAME_SIZE];         // 20
  char VexoScriptFile[DEV_CONFIG_PATH_SIZE];     // 21
  char VexoLogFile[DEV_CONFIG_PATH_SIZE];        // 22
  DEV_ADDR_RANGE QVTSearchRanges[DEV_CONFIG_QVT_RANGES];
  char FlashLoader[DEV_CONFIG_LOADER_SIZE];      // 24
};

// The static default record every new device and project starts from.
extern const DEV_CONFIG DEV_ConfigDefaults;
