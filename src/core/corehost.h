/* corehost.h - host of the target core support plug-ins: choosing the
 * library by core family, loading it with dlopen, exchanging the function
 * tables, checking its static core information, and initialising,
 * reconfiguring and unloading it.
 *
 * The plug-in ABI (records and both tables) is core_plugin_api.h. The host
 * table's slots are answered here: program bytes, code ranges, mapping
 * symbols and symbols from the program file and the core module, target
 * memory through the program file, the target-data cache and the device,
 * probe slots through the probe API access layer, and the services of the
 * windows above through CORE_SetServices (coremodule.h).
 *
 * Thread rule: the lifecycle operations run on the GUI thread under the
 * device's job-processing mutex; the host table is called from any thread.
 */
#ifndef CORE_COREHOST_H
#define CORE_COREHOST_H

#include "core/core_plugin_api.h"
#include "foundation/types.h"

#include <mutex>

/* Where log texts go: the text and the flag word that selects its outputs
   (0x2044 core error to all outputs, 0x2012 core warning to the log file,
   0x2041 core information, 0x1A main-window warning). */
typedef void (*COREHOST_LOG_SINK)(const char* text, U32 flagWord);
/* Null (the default) routes through LOG_Write. */
void COREHOST_SetLogSink(COREHOST_LOG_SINK sink);
bool COREHOST_HasLogFile();
void COREHOST_SetHasLogFile(bool on);

/* Host table slot 8: logs a plug-in text (0 error, 1 warning, 2 information). */
I32 COREHOST_Log(const char* text, I32 type);

/* The table handed to CORE_PLUGIN_SetAPI (static, never changes). */
const CORE_HOST_API* COREHOST_GetHostApi();
/* Reads target memory through the device: the size when all bytes were
   read, else -1. Any thread. */
I32 COREHOST_ReadMemHalted(U64 addr, U32 size, U8* buf);

/* The table handed to the plug-in's DisassembleInstEx, through which the
   disassembly script plug-ins take part in analysis and texts. Both entries
   answer -1 (none answered) until the script plug-in manager installs its
   handlers as the provider. */
const CORE_DASM_API* COREHOST_GetDasmApi();
void COREHOST_SetDasmProvider(const CORE_DASM_API* provider);
CP_I32 COREHOST_DasmPluginText(CP_U64 addr, CP_U32 len, CP_U32 opcode, CP_U8 phase, char* buf, CP_U32 size);
CP_I32 COREHOST_DasmPluginAnalyze(CP_U64 addr, CP_U32 len, CP_U32 opcode, CP_U8 phase, INST_INFO* info);

/* Register arrays of the core module, one entry per core register, made
   when the plug-in is initialised and freed when the module is cleared; the
   call stack's top frame and the RTOS window take the CPU's registers from
   CpuRegs, a register table over the same arrays. */
struct COREHOST_REG_ARRAYS {
  U32 Count;               /* NumRegs */
  U64* Values;             /* register values */
  U8* States;              /* 0 valid, 1 invalid, 3 unknown (the initial state) */
  U32* IndexMap;           /* core register -> probe register, all ones for none */
  CORE_LOC* Locs;          /* one location record per register */
  FRAME_REG_SET CpuRegs;   /* MaxUnwindRegIndex + 1 registers over Values/States/Locs */
};
/* Null while no plug-in is initialised. */
const COREHOST_REG_ARRAYS* COREHOST_GetRegArrays();

/* Inputs of the plug-in selection that other subsystems own (device byte
   order, system variables, the project's plug-in path, interactivity). */
struct COREHOST_SELECT_INPUTS {
  U32 DataEndian;             /* device's data byte order */
  U32 InstEndian;             /* device's instruction byte order */
  U32 DasmFlagsVar;           /* VAR_DASM_FLAGS */
  I32 RegNameFormat;          /* PREF_DASM_REG_NAME_FORMAT: 0 ABI names */
  I32 ShowPseudoInsts;        /* PREF_SHOW_PSEUDO_INSTS */
  bool Interactive;           /* set by the last CMainWindow::InitCorePlugin */
  char ProjectPluginPath[2048]; /* Project.SetCorePlugin, empty for none */
};
COREHOST_SELECT_INPUTS* COREHOST_SelectInputs();

/* The dialog that asks for a plug-in path belongs to the GUI; it installs
   this hook. Without one (tests, command line) no dialog ever opens. */
typedef I32 (*COREHOST_ASK_PATH_HOOK)(char* path, U32 size);
void COREHOST_SetAskPathHook(COREHOST_ASK_PATH_HOOK hook);

/* Folder that holds "Core/<name>.so"; defaults to <executable dir>/Plugins. */
void COREHOST_SetPluginsDir(const char* dir);

/* The device's job-processing mutex; a host-owned one until the device
   installs its own. */
void COREHOST_SetJobMutex(std::recursive_mutex* mutex);

I32 COREHOST_GetDefaultPluginPath(U32 core, char* out, U32 size);
I32 COREHOST_GetProjectPluginPath(U32 core, char* out, U32 size);
I32 COREHOST_AskPluginPath(char* out, U32 size);
I32 COREHOST_SelectPlugin(U32 core, CORE_PLUGIN_CONFIG* config);
I32 COREHOST_CheckPluginPath(const CORE_PLUGIN_CONFIG* config);
I32 COREHOST_LoadPlugin(const CORE_PLUGIN_CONFIG* config);
void* COREHOST_GetPluginExport(const char* name);
I32 COREHOST_UnloadPlugin();
I32 COREHOST_CheckStaticCoreInfo();
I32 COREHOST_InitPlugin(const CORE_PLUGIN_CONFIG* config);
I32 COREHOST_ReconfigurePlugin();
I32 COREHOST_DeinitPlugin();
I32 COREHOST_SameFileName(const char* a, const char* b);

/* What the plug-in selection reports to the main window. */
enum COREHOST_PLUGIN_EVENT { COREHOST_PLUGIN_LOADED, COREHOST_PLUGIN_UNLOADED, COREHOST_PLUGIN_RECONFIGURED };
typedef void (*COREHOST_PLUGIN_SINK)(COREHOST_PLUGIN_EVENT event, const char* path, I32 pluginType);
/* The calling order of the main window's plug-in set-up for a core: select
   and check, reconfigure in place or unload and load anew; -1 failure, 0
   done, 1 kept as it was. Events go to the sink (may be null). */
I32 COREHOST_InitCorePlugin(U32 core, bool interactive, COREHOST_PLUGIN_SINK sink);

/* A plug-in library is loaded and its last initialisation or
   reconfiguration succeeded. */
bool COREHOST_IsCorePluginOK();
const CORE_PLUGIN_CONFIG* COREHOST_GetConfig();
bool COREHOST_IsPluginInitialized();          /* the core module is initialised */
const CORE_PLUGIN_API* COREHOST_GetPluginApi(); /* zeroed table while unloaded */
const CORE_STATIC_INFO* COREHOST_GetStaticInfo();
/* Current core and plug-in path as CMainWindow::InitCorePlugin keeps them. */
U32 COREHOST_GetCurrentCore();
void COREHOST_SetCurrentCore(U32 core);
const char* COREHOST_GetCurrentPath();
void COREHOST_SetCurrentPath(const char* path);

namespace Core {
I32 GetCoreArch(U32 core);   /* 1 ARM, 2 RISC-V, 0 other */
I32 ClearModule();
}

#endif
