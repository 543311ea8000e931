// vxapi.h: the script implementations of the commands: the shared frame
// (argument texts, the waits for device work, target access by command,
// system-variable editing, data-breakpoint arguments) and the lookup that
// attaches one implementation to each command record with a prototype.
// Thread rule: GUI thread only (the waits process its events).
#pragma once

#include <QString>

#include "commands/cmdtable.h"
#include "device/devjob.h"
#include "foundation/types.h"

namespace VXAPI {

// Argument texts.
QString AddressText(U64 address);  // "0x" and 2 x address-width digits (more when the value needs them)
QString HexText(U64 value);        // "0x" and the fewest digits
QString Hex8Text(U32 value);       // "0x" and exactly 8 digits

// Waits.
void WaitForJob(JOB_TYPES jobType, bool processGuiEvents);
int WaitForTargetHaltedOrTO();
int WaitForBpWinUpdateComplete();
bool IsDebugSessionStarting();
int WaitForDebugSessionStartupCompletion();

// Command helpers.
bool CanAccessTargetMemory();
int DebugReset();
int EditSysVar(int varId, I64 value);
int EditRefreshRate(const char* symbol, int freqHz);
int EditMemZone(const char* symbol, const char* zone);
int ReadTargetValue(I64 address, U8 width, void* destination, bool quiet);
int WriteTargetValue(I64 address, U8 width, I64 value, bool quiet);
int ReadTargetMemory(I64 address, U32 size, void* destination, bool quiet);
// The same into a buffer of capacity bytes: never more is copied.
int ReadTargetMemoryInto(I64 address, U32 size, void* destination, U32 capacity, bool quiet);
int FillTargetMemory(I64 address, U32 size, U8 value);
int FillTargetMemoryEx(I64 address, U32 size, U8 width, I64 value);
int SaveTargetMemory(const char* path, I64 address, U32 size);
int SetTargetReg(const char* reg, I64 value, bool quiet);
I64 GetTargetReg(const char* reg, bool quiet);
int SetJTAGConfig(int drPre, int irLen);
int SetDataBreakOnSymbol(int commandId, const char* symbol, U8 accessType, U8 accessWidth, U32 matchValue,
                         U32 valueMask);
int SetDataBreakOnAddr(int commandId, I64 address, I64 addressMask, U8 accessType, U8 accessWidth, U32 matchValue,
                       U32 valueMask);
int EditDataBreakOnAddr(I64 address, I64 addressMask, U8 accessType, U8 accessWidth, U32 matchValue, U32 valueMask);
int EditDataBreakOnSymbol(const char* symbol, U8 accessType, U8 accessWidth, U32 matchValue, U32 valueMask);

// The log tag of a command's implementation ("VXAPI::FileOpenGen"), empty
// for a command without one.
QString MemberTag(I32 id);
// The command the innermost running native runs; -1 when none.
I32 RunningCommandId();

}  // namespace VXAPI

// The implementation of a command (null for commands without a prototype);
// installed as the command layer's apiFunc service.
CMD_API_FUNC VXAPI_GetApiFunc(I32 id);
// The command echo's constant lookups.
bool VXAPI_EchoFindConst(const QString& text, int group, QString* name);
I64 VXAPI_EchoParseFrequency(const QString& text);
