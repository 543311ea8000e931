// sourceexport.cpp: the source window's export of a document as a CSV file:
// one line per editor row with its line number, the side bar's execution,
// breakpoint, tracepoint and expansion marks, the code address and the text.
#include "windows/code/sourceexport.h"

#include "foundation/text/str.h"

namespace {

// Breakpoint and tracepoint states of the row flags: 1 set (a mixed state,
// 4, counts as set), 2 disabled.
U32 _MarkState(U32 state) { return state == 4 ? 1u : state; }

QLatin1String _BreakMark(U32 flags) {
  const U32 state = _MarkState((flags >> SRC_EXPORT_BP_STATE_SHIFT) & 0xFF);
  const bool derived = flags & SRC_EXPORT_DERIVED_BP;
  if (state == 1) return QLatin1String(derived ? "b" : "B");
  if (state == 2) return QLatin1String(derived ? "x" : "X");
  return QLatin1String((flags & SRC_EXPORT_BP_IN_LINE) ? "b" : " ");
}

QLatin1String _TraceMark(U32 flags) {
  const U32 state = _MarkState((flags >> SRC_EXPORT_TP_STATE_SHIFT) & 0xFF);
  const bool elsewhere = flags & SRC_EXPORT_TP_ELSEWHERE;
  if (state == 1) return QLatin1String(elsewhere ? "t" : "T");
  if (state == 2) return QLatin1String(elsewhere ? "x" : "X");
  return QLatin1String((flags & SRC_EXPORT_TP_IN_LINE) ? "x" : " ");
}

QLatin1String _ExecMark(U32 flags, bool mark, bool innermost) {
  if (!mark) return QLatin1String("  ");
  if ((flags & SRC_EXPORT_PC) && innermost) return QLatin1String("->");
  if (flags & SRC_EXPORT_CALL_FRAME) return QLatin1String(" >");
  return QLatin1String("  ");
}

}  // namespace

QString SRCWIN_ExportHeader() {
  return QStringLiteral("LineNo,ExecIndicator,BreakPointIndicator,TracePointIndicator,LineExpansionIndicator,"
                        "Address,SrcLine");
}

QString SRCWIN_ExportLine(const SRC_EXPORT_ROW& row, bool mark, bool innermost) {
  QString line;
  line.reserve(40 + row.text.size());
  line += row.source ? QString::number(row.line) : QStringLiteral("  ");
  line += QLatin1Char(',');
  line += _ExecMark(row.flags, mark, innermost);
  line += QLatin1Char(',');
  line += _BreakMark(row.flags);
  line += QLatin1Char(',');
  line += _TraceMark(row.flags);
  line += QLatin1Char(',');
  line += QLatin1String(row.expansion < 0 ? " " : row.expansion ? "-" : "+");
  line += QLatin1Char(',');
  if (row.addr == ~0ull) line += QLatin1String("          ");
  else line += QStringLiteral("0x%1").arg(row.addr, 8, 16, QLatin1Char('0'));
  line += QLatin1Char(',');
  line += STR_QuoteCsvField(row.text);
  return line;
}
