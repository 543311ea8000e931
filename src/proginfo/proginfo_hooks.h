// proginfo_hooks.h: the services of later subsystems that the program
// information model calls (core support, instruction walking, call stack,
// preferences, register window, source window, expression evaluator). Each
// is the least stand-in that lets the model build and run; the owning
// subsystem replaces it. None of them talks to a target.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>
#include "elf/parser/elf_query.h"
#include "foundation/types.h"

/* ---- core support (subsystem 6) ----------------------------------------- */
struct CORE_CODE_LABEL {
  U64 address;        // where the label's region starts
  U32 symIndex;       // ELF symbol index, -1 none
  U8 kind;            // 1 marks data
  const char* name;   // label name or null
};

struct CORE_STATE {
  bool pluginLoaded;       // a core support plug-in is loaded
  bool pluginInitialised;  // address scans only run while set
  U32 addrSize;            // address width in bytes, 0 until known
  U32 maxInstLen;          // longest instruction in bytes
  U32 defaultInstLen;      // length assumed where nothing else is known
  std::vector<CORE_CODE_LABEL> codeLabels;  // mapping symbols by address
  // Writes a label text; null: labels have no text.
  void (*labelNameCallback)(const char* name, void* reserved, char* buffer, int size);
  // Instruction length at an address (0: unknown); null: default length.
  U32 (*instLen)(U64 addr);
  // Data instead of code at an address; null: code everywhere.
  bool (*isDataAddr)(U64 addr);
};
extern CORE_STATE CoreState;

namespace Core {
int SetProgramFile(ELF_FILE* file);
U32 GetInstAlignment();
U32 GetInstLen(U64 addr);
U32 AnalyzeInstLen(U64 addr);
U32 GetAddrSize(U64 addr);
int GetMappingSymbolIndex(U64 addr);
bool IsDataAddr(U64 addr);
}  // namespace Core

// Instruction counts of address ranges (instruction walking).
U64 INSTWALK_CountInstructions(U64 start, U64 end);
U64 INSTWALK_CountInstructionsInRanges(const QAddrRanges& ranges);

/* ---- call stack (subsystem 6) ------------------------------------------- */
struct CALLSTACK_FRAME_HOOK {
  U64 pc;          // program counter of the selected frame
  U8 pcStatus;     // 0: the PC is valid
};
extern CALLSTACK_FRAME_HOOK CallStackSelectedFrame;
// The location evaluated in the selected frame; null: unchanged.
extern ELF_SYM_LOC (*CallStackEvaluateLocation)(const ELF_SYM_LOC& loc);

/* ---- preferences (subsystem 9) ------------------------------------------ */
enum {
  PREF_HEX_BLOCK_SEPARATOR = 61,
  PREF_PREFIX_FUNC_CLASS_NAMES = 71,
  PREF_SHOW_FUNC_TYPE_SIGNATURES = 97
};
I64 PROGINFO_GetPref(int id);
void PROGINFO_SetPref(int id, I64 value);

/* ---- register window (subsystem 17) ------------------------------------- */
// Display and alternative name of a core register; empty when unknown.
extern QStringList (*RegisterWindowCoreRegisterNames)(U32 reg);

/* ---- source window (subsystem 14) --------------------------------------- */
// Text of the document of a path; with load set the document is read first.
const QString& SRCWIN_GetDocumentText(const QString& path, bool load);

/* ---- expression evaluator (subsystem 4) --------------------------------- */
// Handle of the symbol an expression evaluates to; null: no evaluator.
extern ELF_SYM_HANDLE (*ExpressionResultSymbol)(const QString& text);

/* ---- GUI thread test (foundation) --------------------------------------- */
bool PROGINFO_IsGuiThread();
