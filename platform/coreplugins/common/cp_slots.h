/* cp_slots.h - function-table slots that mean the same on every core the
 * stand-in plug-ins serve, and the pieces of the others that do: register
 * transfer, disassembly context, constants, mapping-symbol prefix,
 * semihosting state and request registers, data items at data addresses,
 * new-project defaults and the event-function bodies that follow from them.
 *
 * A plug-in calls CP_FillCommonApi first and then sets its own slots.
 */
#ifndef CP_SLOTS_H
#define CP_SLOTS_H

#include "cp_common.h"

/* Fills the slots every stand-in plug-in answers the same way. */
void CP_FillCommonApi(CORE_PLUGIN_API* api);

/* Slots each plug-in implements in its own way under these names; a plug-in
   sets them with CP_SET_SLOTS(api) after CP_FillCommonApi. */
#define CP_OWN_SLOTS(X)                                                                              \
  X(Init) X(Deinit) X(Reconfigure) X(ReadRegs) X(ReadSysReg) X(WriteSysReg) X(GetStaticCoreInfo)      \
  X(AnalyzeInst) X(GetExceptionInfo) X(GetProbeRegIndex) X(GetCoreModeName) X(GetCoreName)           \
  X(GetDefaultSvdFileName) X(DisassembleInst) X(DisassembleInstEx) X(FormatDataItem)                 \
  X(FormatDataItemEx) X(GetEventFunctionBody) X(ClassifyMappingSymbol) X(QueryVectorTableEntry)      \
  X(CheckElfHeader) X(GetCTypeInfo) X(CheckSemihostingHalt) X(OnSemihostingDone)                     \
  X(GetSemihostingHaltText) X(GetProjectDefaults)
#define CP_SET_SLOT(name) api->name = name;
#define CP_SET_SLOTS(api) CP_OWN_SLOTS(CP_SET_SLOT)

/* ReadRegs slot body; `valueMask` cuts values to the register width. */
CP_I32 CP_ReadRegsSlot(CP_U32 count, const CP_U32* regs, CP_U32 bufSize, CP_U64* values, CP_U8* status,
                       CP_U64 valueMask);

/* Marks register r in an INST_INFO register set. */
void CP_SetRegBit(CP_U8* set, int r);
/* Sets INST_FLAG2_WRITES when the record's written set is not empty. */
void CP_MarkWrites(INST_INFO* info);

/* Length of the data item at addr when the data region ends at dataEnd:
   at most 4 bytes, not past the next word boundary or the region's end. */
CP_U32 CP_DataItemLen(CP_U64 addr, CP_U64 dataEnd);

/* Semihosting: after the plug-in recognised its trap, reads the operation
   and argument registers (probe numbers) and answers as CheckSemihostingHalt
   does: 1 with a request, 4 for a trap without a valid operation, 0 when the
   registers cannot be read. */
CP_I32 CP_SemihostingRequest(CP_U32 opReg, CP_U32 argReg, CP_U64 valueMask, CP_U64* op, CP_U64* arg);
/* Writes a served request's result into the result register and moves the
   PC past the trap instruction (not after a halt at the trap address). */
CP_I32 CP_SemihostingResult(CP_U32 resultReg, CP_U64 result, CP_U64 valueMask, CP_U32 pcReg);
/* A trap instruction at pc of len bytes: notes where it ends. Under
   ModeBKPT 1 the PC moves past it and the answer is 3 (continue), under 2
   the answer is 0 (a plain halt); otherwise -1 (serve it). */
CP_I32 CP_SemihostingTrapInstruction(CP_U64 pc, CP_U32 len, CP_U32 pcReg, bool isBreakpoint);

/* How a core's project script reads a target word and names its registers. */
struct CP_SCRIPT_STYLE {
  const char* ReadWord;     /* "Target.ReadU32" or "Target.ReadU64" */
  const char* WordType;     /* "unsigned int" or "__int64" */
  const char* AllOnes;      /* the reader's failure value: "0xFFFFFFFF" ... */
  const char* SPName;       /* register names for Target.SetReg */
  const char* PCName;
  CP_U32 PCEntryOffset;     /* vector table: offset of the initial PC */
};
/* GetEventFunctionBody: the body that sets SP and PC after a reset (event 4)
   and after a download (event 11) as the parameter block asks; 1 (no body)
   for the other events, without a block, or when it asks for nothing. */
CP_I32 CP_EventFunctionBody(const CP_SCRIPT_STYLE* style, CP_U32 eventId, const CORE_SCRIPT_FUNC_PARAS* paras,
                            char* buf, CP_U32 size);
/* GetProjectDefaults body: fills the block with the given modes. */
CP_I32 CP_ProjectDefaults(CORE_SCRIPT_FUNC_PARAS* paras, CP_I32 pcMode, CP_I32 spMode);

#endif
