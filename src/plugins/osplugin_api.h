/* osplugin_api.h: the binary interface between the debugger and a native
 * RTOS awareness library: the library's exports, the table of its functions
 * it fills, and the table of host services it calls. Little-endian, 64-bit
 * pointers; plain C so that a library written in C includes it as it is. */
#ifndef PLUGINS_OSPLUGIN_API_H
#define PLUGINS_OSPLUGIN_API_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define OSPLUGIN_NAME_SIZE 500       /* the buffer PLUGIN_GetName fills */
#define OSPLUGIN_PLUGIN_ENTRIES 11   /* entries of OSPLUGIN_PLUGIN_API */
#define OSPLUGIN_HOST_ENTRIES 17     /* entries of OSPLUGIN_HOST_API */
#define OSPLUGIN_MAX_SWITCH_ADDRS 256 /* addresses of the context-switch block */

/* The context-switch block pfGetContextSwitchInfo fills: a count, then that
 * many code addresses; the host zeroes it and takes at most
 * OSPLUGIN_MAX_SWITCH_ADDRS. */
typedef struct OSPLUGIN_SWITCH_INFO {
  uint32_t Count;
  uint32_t Addrs[OSPLUGIN_MAX_SWITCH_ADDRS];
} OSPLUGIN_SWITCH_INFO;

/* A task's registers: task id, the core support plug-in's 64-byte text, the
 * values (8 bytes each), the statuses (0 valid, 1 not available, 3 not
 * read), the names joined by "," and the register count. 0 on success. */
typedef int32_t (*OSPLUGIN_GET_TASK_REGS)(uint32_t taskId, const char* coreText, uint64_t* values, uint8_t* states,
                                          const char* names, int32_t count);

/* The library's functions; a zero entry is a function it lacks. */
typedef struct OSPLUGIN_PLUGIN_API {
  uint32_t Count; /* set to OSPLUGIN_PLUGIN_ENTRIES by the host */
  uint32_t Pad;
  void* Reserved[4];                     /* entries 0 to 3: never called */
  OSPLUGIN_GET_TASK_REGS GetTaskRegs;    /* 4 */
  int32_t (*OnInit)(void);               /* 5 */
  int32_t (*OnDebugStart)(void);         /* 6 */
  int32_t (*OnDebugEnd)(void);           /* 7 */
  int32_t (*OnUpdate)(int32_t userData); /* 8 */
  int32_t (*pfGetContextSwitchInfo)(OSPLUGIN_SWITCH_INFO* info); /* 9 */
  OSPLUGIN_GET_TASK_REGS GetTaskRegsV2;  /* 10 */
} OSPLUGIN_PLUGIN_API;

/* The host's services. A list-view handle is the RTOS window's handle that
 * DEBUGGER_GetListView gives; every call with another one gives -1. */
typedef struct OSPLUGIN_HOST_API {
  uint32_t Count; /* OSPLUGIN_HOST_ENTRIES */
  uint32_t Pad;
  int32_t (*DEBUGGER_GetSymInfo)(const char* symbol, const char* member, int32_t* address, uint32_t* size);
  int32_t (*DEBUGGER_ReadMem)(uint32_t address, int32_t count, void* buffer);
  uint32_t (*DEBUGGER_GetListView)(int32_t index);
  int32_t (*DEBUGGER_GetVar)(const char* expression, void* buffer, int32_t size);
  int32_t (*DEBUGGER_ListViewAddColumn)(uint32_t handle, const char* header);
  int32_t (*DEBUGGER_ListViewAddRow)(uint32_t handle);
  int32_t (*DEBUGGER_ListViewClear)(uint32_t handle);
  int32_t (*DEBUGGER_ListViewRemoveColumn)(uint32_t handle, int32_t column);
  int32_t (*DEBUGGER_ListViewRemoveRow)(uint32_t handle, int32_t row);
  int32_t (*DEBUGGER_ListViewGetValue)(uint32_t handle, int32_t row, int32_t column, char* buffer, int32_t size);
  int32_t (*DEBUGGER_ListViewGetColumnCount)(uint32_t handle);
  int32_t (*DEBUGGER_ListViewGetColumnIndex)(uint32_t handle, const char* header);
  int32_t (*DEBUGGER_ListViewGetRowCount)(uint32_t handle);
  int32_t (*DEBUGGER_ListViewSetValue)(uint32_t handle, int32_t row, int32_t column, const char* text);
  int32_t (*DEBUGGER_ListViewSetIcon)(uint32_t handle, int32_t row, int32_t column, const char* icon);
  int32_t (*DEBUGGER_ListViewSetColumnWidth)(uint32_t handle, int32_t column, int32_t width);
  int32_t (*DEBUGGER_ListViewSetSelectedRow)(uint32_t handle, int32_t row);
} OSPLUGIN_HOST_API;

/* The library's exports. */
typedef int32_t (*OSPLUGIN_GET_NAME)(char* buffer, int32_t size);
typedef int32_t (*OSPLUGIN_GET_VERSION)(int32_t* version);
typedef int32_t (*OSPLUGIN_SET_API)(const OSPLUGIN_HOST_API* api);
typedef int32_t (*OSPLUGIN_GET_API)(OSPLUGIN_PLUGIN_API* api, int32_t count);

#ifdef __cplusplus
}
#endif

#endif
