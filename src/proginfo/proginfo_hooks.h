// proginfo_hooks.h: what the program information model needs from later
// subsystems (core support, call stack, register window, source window,
// expression evaluator), as one service table that src/app installs at
// start-up, and the short-cuts through which the model asks. Preferences
// come from the program's one store (foundation/app/appvars.h).
// Any thread; the table is installed on the GUI thread before threads start.
#pragma once

#include <QString>
#include <QStringList>
#include "elf/parser/elf_query.h"
#include "foundation/app/appvars.h"
#include "foundation/records.h"
#include "foundation/types.h"

// Services the model needs from above; a null table or slot means "none".
struct PROGINFO_SERVICES {
  // Whether a core support plug-in is initialised; address scans run only
  // then. Null: no plug-in.
  bool (*coreReady)();
  // Hands a newly opened program file to the core support layer; non-zero
  // fails the open. A null file: the program file is being closed, nothing
  // may keep pointers into it. Null: nothing to tell.
  int (*setProgramFile)(ELF_FILE* file);
  // Address width of the core in bytes; null or 0: not known yet.
  U32 (*addrSize)();
  // Longest instruction in bytes; null or 0: 4.
  U32 (*maxInstLen)();
  // Instruction length at an address; null or 0: 2, the default length.
  U32 (*instLen)(U64 addr);
  // Data instead of code at an address; null: the code labels decide.
  bool (*isDataAddr)(U64 addr);
  // The code label (mapping symbol) in force at an address: where it
  // starts, whether it marks data, and its text. False or null: none.
  bool (*codeLabelAt)(U64 addr, U64* start, bool* data, QString* text);
  // Program counter of the call stack's selected frame; null or all ones:
  // no valid frame.
  U64 (*selectedFramePc)();
  // A location evaluated in the selected frame; null: unchanged.
  ELF_SYM_LOC (*evaluateLocation)(const ELF_SYM_LOC& loc);
  // Display and alternative name of a core register; null: none.
  QStringList (*coreRegisterNames)(U32 reg);
  // Text of the source window's document of a path, read first when load
  // is set; null: the model reads the file itself.
  const QString& (*documentText)(const QString& path, bool load);
  // Handle of the symbol an expression evaluates to; null: no evaluator.
  ELF_SYM_HANDLE (*expressionSymbol)(const QString& text);
  // Analysed instructions in an address range (end exclusive) and in a list
  // of ranges; null: counted by stepping with the instruction lengths.
  U64 (*countInstructions)(U64 start, U64 end);
  U64 (*countInstructionsInRanges)(const QAddrRanges& ranges);
};
void PROGINFO_SetServices(const PROGINFO_SERVICES* services);
const PROGINFO_SERVICES* PROGINFO_GetServices();

// Short-cuts through the table, with the defaults above.
bool PROGINFO_CoreReady();
int PROGINFO_SetProgramFile(ELF_FILE* file);
U32 PROGINFO_InstAlignment();   // the reader's (ELF_InstAlignment)
U32 PROGINFO_CoreAddrSize();      // 0 while not known
U32 PROGINFO_AddrSize(U64 addr);   // the core's, 4 while not known
U32 PROGINFO_MaxInstLen();
U32 PROGINFO_InstLen(U64 addr);
bool PROGINFO_IsDataAddr(U64 addr);
bool PROGINFO_CodeLabelAt(U64 addr, U64* start, bool* data, QString* text);
U64 PROGINFO_SelectedFramePc();
ELF_SYM_LOC PROGINFO_EvaluateLocation(const ELF_SYM_LOC& loc);
QStringList PROGINFO_CoreRegisterNames(U32 reg);
const QString& PROGINFO_DocumentText(const QString& path, bool load);
ELF_SYM_HANDLE PROGINFO_ExpressionSymbol(const QString& text);

// Instruction counts of address ranges (instruction walking).
U64 PROGINFO_CountInstructions(U64 start, U64 end);
U64 PROGINFO_CountInstructionsInRanges(const QAddrRanges& ranges);

// Whether the caller runs on the GUI thread.
bool PROGINFO_IsGuiThread();
