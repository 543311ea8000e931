/* cp_slots.cpp - slots and slot pieces shared by the core support
 * plug-ins. */
#include "cp_slots.h"

#include <cstdlib>
#include <cstring>

namespace {

CP_I32 _WriteRegs(CP_U32 count, const CP_U32* regs, CP_U32 bufSize, const CP_U64* values, CP_U8*) {
  if (!regs || !values || count == 0 || bufSize < count * 8) return -1;
  return CP_WriteProbeRegs(count, regs, values) ? 0 : -1;
}

CP_I32 _GetDasmContext(CP_U32* value) {
  if (!value) return -1;
  *value = CP_State.DasmContext;
  return 0;
}

CP_I32 _GetBPImplFlags(CP_U32, CP_U64) { return -1; }

/* Exception frames and frame names are left to the host's own unwinding. */
CP_I32 _GetFrameInfo(FRAME_REG_SET*, UNWIND_INFO*, FRAME_REG_SET*, UNWIND_INFO*) { return 1; }
CP_I32 _GetFrameModeName(FRAME_REG_SET*, char*, CP_U32) { return 1; }

/* Disassembler configurations for Project.ConfigDisassembly: the value is
   VAR_DASM_FLAGS; bit 1 asks for symbol comments after branch targets. */
const CORE_CONSTANT_INFO kConstants[] = {
  {0x0A, 1, {0, 0, 0}, "Symbol names after branch targets", "DASM_SYMBOLS"},
  {0x08, 1, {0, 0, 0}, "Plain branch targets", "DASM_PLAIN"},
};

CP_I32 _GetConstant(CP_I32 index, CORE_CONSTANT_INFO* info) {
  CP_I32 n = (CP_I32)(sizeof kConstants / sizeof kConstants[0]);
  if (index == -1 && !info) return n;
  if (!info || index < 0 || index >= n) return -1;
  *info = kConstants[index];
  return 0;
}

/* Both instruction sets mark their regions with "$" symbols ($t, $x, $d). */
CP_I32 _GetMappingSymbolPrefix(char* buf, CP_U32 size) {
  if (!buf || size < 2) return 0;
  CP_Copy(buf, size, "$");
  return 1;
}

CP_I32 _OnEvent(CP_U8) { return 0; }

// ModeBKPT from the settings text ("key=value" pairs joined by ","); 0
// when absent or no number.
CP_U32 _ModeBKPT(const char* settings) {
  static const char key[] = "ModeBKPT=";
  for (const char* p = settings; p && *p;) {
    while (*p == ' ' || *p == ',') p++;
    if (strncmp(p, key, sizeof key - 1) == 0) return (CP_U32)strtoul(p + sizeof key - 1, nullptr, 0);
    p = strchr(p, ',');
  }
  return 0;
}

CP_I32 _InitSemihosting(const char* settings) {
  CP_State.SemihostingActive = true;
  CP_State.SemihostingModeBKPT = _ModeBKPT(settings);
  CP_State.SemihostingResumePC = ~0ull;
  return 0;
}

CP_I32 _DeinitSemihosting() {
  CP_State.SemihostingActive = false;
  return 0;
}

/* A location text goes into the generated script as an expression; one that
   could end the statement or the line (quotes, ";", braces, comments,
   control characters) would break the script, so it is refused. */
bool _LocationOk(const char* s) {
  if (!s || !s[0]) return false;
  for (const char* p = s; *p; p++) {
    unsigned char c = (unsigned char)*p;
    bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
              c == ' ' || c == '.' || c == '+' || c == '-' || c == '*' || c == '(' || c == ')' || c == '&' ||
              c == '|' || c == '~' || c == '<' || c == '>' || c == '^';
    if (!ok) return false;
  }
  return true;
}

/* The mode of one register, with a location that cannot be used turned into
   "do not set" (and said so). */
CP_I32 _UsableMode(CP_I32 mode, const char* location, CP_U32 locSize, const char* reg) {
  if (mode != CORE_INIT_REG_READ_FROM && mode != CORE_INIT_REG_SET_TO) return mode;
  if (memchr(location, 0, locSize) && _LocationOk(location)) return mode;
  CP_Log(CORE_LOG_WARNING, "Initial %s setting ignored: the location is not a usable address expression", reg);
  return CORE_INIT_REG_NONE;
}

/* The statements that set one register. */
void _SetRegLines(CP_TEXT* t, const CP_SCRIPT_STYLE* st, bool isPC, CP_I32 mode, const char* location) {
  const char* var = isPC ? "PC" : "SP";
  const char* reg = isPC ? st->PCName : st->SPName;
  const char* what = isPC ? "entry point PC" : "initial SP";
  CP_TextPrintf(t, "  //\n  // Set up %s\n  //\n", what);
  switch (mode) {
    case CORE_INIT_REG_ELF_ENTRY:
      CP_TextPrintf(t, "  PC = Elf.GetEntryPointPC();\n  if (PC != %s) {\n    Target.SetReg(\"%s\", PC);\n", st->AllOnes, reg);
      break;
    case CORE_INIT_REG_VECTOR:
      CP_TextPrintf(t, "  if (VectorTableAddr != %s) {\n", st->AllOnes);
      if (isPC) CP_TextPrintf(t, "    PC = %s(VectorTableAddr + %u);\n", st->ReadWord, st->PCEntryOffset);
      else CP_TextPrintf(t, "    SP = %s(VectorTableAddr);\n", st->ReadWord);
      CP_TextPrintf(t, "    Target.SetReg(\"%s\", %s);\n", reg, var);
      break;
    case CORE_INIT_REG_READ_FROM:
      // The location may be as long as the formatter's buffer: put it as is.
      CP_TextPrintf(t, "  %s = %s(", var, st->ReadWord);
      CP_TextPut(t, location);
      CP_TextPrintf(t, ");\n  Target.SetReg(\"%s\", %s);\n", reg, var);
      return;
    case CORE_INIT_REG_SET_TO:
      CP_TextPrintf(t, "  Target.SetReg(\"%s\", ", reg);
      CP_TextPut(t, location);
      CP_TextPut(t, ");\n");
      return;
    default:
      return;
  }
  CP_TextPrintf(t, "  } else {\n    Util.Error(\"Project file error: failed to set %s\", 1);\n  }\n", what);
}

}  // namespace

void CP_FillCommonApi(CORE_PLUGIN_API* api) {
  memset(api, 0, CORE_PLUGIN_API_SIZE);
  api->WriteRegs = _WriteRegs;
  api->GetDasmContext = _GetDasmContext;
  api->GetBPImplFlags = _GetBPImplFlags;
  api->GetFrameInfo = _GetFrameInfo;
  api->GetConstant = _GetConstant;
  api->GetFrameModeName = _GetFrameModeName;
  api->GetMappingSymbolPrefix = _GetMappingSymbolPrefix;
  api->ReadElfHeaderInfo = CP_ReadElfHeaderInfo;
  api->OnAfterTargetConnect = _OnEvent;
  api->OnBeforeTargetDisconnect = _OnEvent;
  api->OnAfterTargetReset = _OnEvent;
  api->OnAfterTargetHalt = _OnEvent;
  api->OnBeforeTargetResume = _OnEvent;
  api->InitSemihosting = _InitSemihosting;
  api->DeinitSemihosting = _DeinitSemihosting;
}

CP_I32 CP_ReadRegsSlot(CP_U32 count, const CP_U32* regs, CP_U32 bufSize, CP_U64* values, CP_U8* status,
                       CP_U64 valueMask) {
  if (!regs || !values || count == 0 || bufSize < count * 8) return -1;
  if (!CP_ReadProbeRegs(count, regs, values, status)) return -1;
  for (CP_U32 i = 0; i < count; i++) values[i] &= valueMask;
  return 0;
}

void CP_SetRegBit(CP_U8* set, int r) {
  if (r >= 0 && r < INST_REGSET_BYTES * 8) set[r >> 3] |= (CP_U8)(1u << (r & 7));
}

void CP_MarkWrites(INST_INFO* info) {
  for (int i = 0; i < INST_REGSET_BYTES; i++)
    if (info->RegsWritten[i]) {
      info->Flags2 |= INST_FLAG2_WRITES;
      return;
    }
}

CP_U32 CP_DataItemLen(CP_U64 addr, CP_U64 dataEnd) {
  CP_U64 span = dataEnd > addr ? dataEnd - addr : 4;
  return (CP_U32)(span < 4 ? span : 4 - (addr & 3));
}

CP_I32 CP_SemihostingRequest(CP_U32 opReg, CP_U32 argReg, CP_U64 valueMask, CP_U64* op, CP_U64* arg) {
  CP_U32 regs[2] = {opReg, argReg};
  CP_U64 v[2] = {0, 0};
  CP_U8 st[2] = {1, 1};
  if (!CP_ReadProbeRegs(2, regs, v, st) || st[0] != 0) return 0;
  CP_U64 operation = v[0] & valueMask;
  // Operations 0x00-0x31 are defined (0 asks whether a debugger is there),
  // 0x40 formats text on the host, 0x100-0x1FF are for the application.
  if (!(operation <= 0x31 || operation == 0x40 || (operation >= 0x100 && operation <= 0x1FF))) {
    *op = ~0ull;
    *arg = 0;
    return 4;
  }
  *op = operation;
  *arg = v[1] & valueMask;
  return 1;
}

CP_I32 CP_SemihostingResult(CP_U32 resultReg, CP_U64 result, CP_U64 valueMask, CP_U32 pcReg) {
  CP_U64 v = result & valueMask;
  if (!CP_WriteProbeRegs(1, &resultReg, &v)) return -1;
  const CP_U64 next = CP_State.SemihostingResumePC;
  CP_State.SemihostingResumePC = ~0ull;
  if (next != ~0ull && !CP_WriteProbeRegs(1, &pcReg, &next)) return -1;
  return 0;
}

CP_I32 CP_SemihostingTrapInstruction(CP_U64 pc, CP_U32 len, CP_U32 pcReg, bool isBreakpoint) {
  CP_State.SemihostingResumePC = pc == ~0ull ? ~0ull : pc + len;
  if (pc == ~0ull || !isBreakpoint || CP_State.SemihostingModeBKPT == 0) return -1;
  if (CP_State.SemihostingModeBKPT == 2) return 0;
  const CP_U64 next = CP_State.SemihostingResumePC;
  CP_State.SemihostingResumePC = ~0ull;
  return CP_WriteProbeRegs(1, &pcReg, &next) ? 3 : 0;
}

CP_I32 CP_EventFunctionBody(const CP_SCRIPT_STYLE* style, CP_U32 eventId, const CORE_SCRIPT_FUNC_PARAS* paras,
                            char* buf, CP_U32 size) {
  const CP_U32 kAfterTargetReset = 4, kAfterTargetDownload = 11;
  if (!style || !paras || !buf || size == 0) return 1;
  if (eventId != kAfterTargetReset && eventId != kAfterTargetDownload) return 1;
  CP_I32 sp = _UsableMode(paras->SPMode, paras->SPLocation, sizeof paras->SPLocation, "SP");
  CP_I32 pc = _UsableMode(paras->PCMode, paras->PCLocation, sizeof paras->PCLocation, "PC");
  if (sp == CORE_INIT_REG_ELF_ENTRY || sp < CORE_INIT_REG_NONE || sp > CORE_INIT_REG_SET_TO) sp = CORE_INIT_REG_NONE;
  if (pc < CORE_INIT_REG_NONE || pc > CORE_INIT_REG_SET_TO) pc = CORE_INIT_REG_NONE;
  if (sp == CORE_INIT_REG_NONE && pc == CORE_INIT_REG_NONE) return 1;
  CP_TEXT t;
  CP_TextInit(&t, buf, size);
  bool spVar = sp == CORE_INIT_REG_VECTOR || sp == CORE_INIT_REG_READ_FROM;
  bool pcVar = pc != CORE_INIT_REG_NONE && pc != CORE_INIT_REG_SET_TO;
  bool vector = sp == CORE_INIT_REG_VECTOR || pc == CORE_INIT_REG_VECTOR;
  if (spVar) CP_TextPrintf(&t, "  %s SP;\n", style->WordType);
  if (pcVar) CP_TextPrintf(&t, "  %s PC;\n", style->WordType);
  if (vector) CP_TextPrintf(&t, "  %s VectorTableAddr;\n\n  VectorTableAddr = Elf.GetBaseAddr();\n", style->WordType);
  if (sp != CORE_INIT_REG_NONE) _SetRegLines(&t, style, false, sp, paras->SPLocation);
  if (pc != CORE_INIT_REG_NONE) _SetRegLines(&t, style, true, pc, paras->PCLocation);
  // The generator closes the function after the body.
  if (t.Len && t.Buf[t.Len - 1] == '\n') t.Buf[--t.Len] = 0;
  // A body cut short by the buffer would not parse; none is better.
  if (t.Len + 1 >= size) return 1;
  return 0;
}

CP_I32 CP_ProjectDefaults(CORE_SCRIPT_FUNC_PARAS* paras, CP_I32 pcMode, CP_I32 spMode) {
  if (!paras) return -1;
  // The proposals need no location: the texts are emptied, not the whole
  // record cleared, so that the block is written no further than needed.
  paras->PCMode = pcMode;
  paras->SPMode = spMode;
  paras->PCLocation[0] = 0;
  paras->SPLocation[0] = 0;
  return 0;
}
