// sourceexport.h: the lines of the source document CSV export: the header
// and one line per editor row with the side bar's marks.
// Any thread (pure text functions).
#pragma once

#include <QString>

#include "foundation/types.h"

// Bits of the side bar's row flags that the export reads.
enum SRC_EXPORT_FLAGS : U32 {
  SRC_EXPORT_PC = 0x2,              // the row carries the program counter
  SRC_EXPORT_DERIVED_BP = 0x10,     // the breakpoint mark is a derived one
  SRC_EXPORT_TP_ELSEWHERE = 0x20,   // the tracepoint mark is one of another row
  SRC_EXPORT_CALL_FRAME = 0x40,     // the row carries the selected outer call frame
  SRC_EXPORT_BP_IN_LINE = 0x80,     // an address breakpoint inside the line
  SRC_EXPORT_TP_IN_LINE = 0x100,    // a tracepoint inside the line
  SRC_EXPORT_BP_STATE_SHIFT = 10,   // breakpoint state in bits 10 to 17
  SRC_EXPORT_TP_STATE_SHIFT = 18    // tracepoint state in bits 18 to 25
};

// One editor row as the export sees it.
struct SRC_EXPORT_ROW {
  bool source = true;        // a source line's row, else an instruction row
  I32 line = 0;              // source line number (source rows)
  U64 addr = ~0ull;          // code address; all ones: none
  I32 expansion = -1;        // -1 cannot be expanded, 0 collapsed, 1 expanded
  U32 flags = 0;             // the side bar's row flags
  QString text;              // the row's text as the editor holds it
};

// "LineNo,ExecIndicator,BreakPointIndicator,TracePointIndicator,
// LineExpansionIndicator,Address,SrcLine".
QString SRCWIN_ExportHeader();
// The seven fields of a row. mark: the target is halted or not connected,
// so execution marks are written; innermost: the selected call frame is the
// innermost one.
QString SRCWIN_ExportLine(const SRC_EXPORT_ROW& row, bool mark, bool innermost);
