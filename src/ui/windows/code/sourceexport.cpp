// sourceexport.cpp: the source window's export of a document as a CSV file:
// one line per editor row with its line number, the side bar's execution,
// breakpoint, tracepoint and expansion marks, the code address and the text.
#include "ui/windows/code/sourceexport.h"

#include "foundation/text/str.h"
#include "core/callstack.h"
#include "device/device.h"
#include "foundation/files/vxfile.h"
#include "proginfo/proginfo.h"
#include "ui/windows/code/sourcewindow.h"

namespace {

// Breakpoint and tracepoint states of the row flags: a mixed state counts as
// set.
U32 _MarkState(U32 state) { return state == BP_STATE_MIXED ? U32(BP_STATE_ON) : state; }

// Builds the one-character breakpoint field. An upper-case letter is the row's own breakpoint, a
// lower-case one a derived one; with the on state, flag 0x10 turns "B" into "b". The in-line flag
// counts only when the state is neither on nor disabled.
QLatin1String _BreakMark(U32 flags) {
  // The mask is needed because the tracepoint state starts right above, at bit 18.
  const U32 state = _MarkState((flags >> SRC_EXPORT_BP_STATE_SHIFT) & 0xFF);
  const bool derived = flags & SRC_EXPORT_DERIVED_BP;
  if (state == BP_STATE_ON) return QLatin1String(derived ? "b" : "B");
  if (state == BP_STATE_DISABLED) return QLatin1String(derived ? "x" : "X");
  return QLatin1String((flags & SRC_EXPORT_BP_IN_LINE) ? "b" : " ");
}

QLatin1String _TraceMark(U32 flags) {
  const U32 state = _MarkState((flags >> SRC_EXPORT_TP_STATE_SHIFT) & 0xFF);
  const bool elsewhere = flags & SRC_EXPORT_TP_ELSEWHERE;
  if (state == BP_STATE_ON) return QLatin1String(elsewhere ? "t" : "T");
  if (state == BP_STATE_DISABLED) return QLatin1String(elsewhere ? "x" : "X");
  return QLatin1String((flags & SRC_EXPORT_TP_IN_LINE) ? "x" : " ");
}

QLatin1String _ExecMark(U32 flags, bool mark, bool innermost) {
  if (!mark) return QLatin1String("  ");
  // The program counter is tested first, so a row with both bits (0x42) gives "->" while the
  // innermost frame is selected and " >" otherwise. With an outer frame selected, the program
  // counter bit alone gives blanks.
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
  // An instruction row has no line number of its own and gets two blanks, so the field is never
  // empty.
  line += row.source ? QString::number(row.line) : QStringLiteral("  ");
  line += QLatin1Char(',');
  line += _ExecMark(row.flags, mark, innermost);
  line += QLatin1Char(',');
  line += _BreakMark(row.flags);
  line += QLatin1Char(',');
  line += _TraceMark(row.flags);
  line += QLatin1Char(',');
  // -1 gives a blank, 0 gives "+" and 1 gives "-".
  line += QLatin1String(row.expansion < 0 ? " " : row.expansion ? "-" : "+");
  line += QLatin1Char(',');
  // Ten blanks match the width of "0x" and eight digits: 0x1234 is written as 0x00001234. Eight is
  // a minimum, so larger addresses come out longer.
  if (row.addr == ~0ull) line += QLatin1String("          ");
  else line += QStringLiteral("0x%1").arg(row.addr, 8, 16, QLatin1Char('0'));
  line += QLatin1Char(',');
  // Only the text can hold commas or quotes; the other fields are built here from digits, letters,
  // signs and blanks.
  line += STR_QuoteCsvField(row.text);
  return line;
}

// ---- the source window's export ------------------------------------------------------------

bool CSourceWindow::Export(QString path, QString& error) {
  const CSourceFile active = GetActiveFile();
  if (active.path.isEmpty()) {
    error = QStringLiteral("No active file selected");
    return false;
  }
  return Export(active.path, path, error);
}

bool CSourceWindow::Export(const QString& docPath, const QString& exportPath, QString&) {
  CDevice* device = CDevice::Instance();
  const bool connected = device && device->IsConnected();
  const bool halted = device && device->IsHalted();
  // All ones means that no program counter is known yet. A connected, running target passes all
  // ones again; otherwise the device's current one is used, or all ones without a device.
  if (pcAddr == ~0ull) Update(connected && !halted ? ~0ull : (device ? device->GetCurrentPC() : ~0ull), 0);
  // Without a device, connected is false, so marks are on.
  const bool mark = !connected || halted;
  const CCallStack* stack = CCallStack::Instance();
  const bool innermost = !stack || stack->SelectedFrame == 0;

  const CSourceFile doc = GetFile(docPath);
  QStringList lines{SRCWIN_ExportHeader()};
  // The editor's rows are used only when the document has a tab and is the one loaded in the
  // editor; another open tab takes the branch below.
  if (textEditor && doc.tabIndex >= 0 && doc.fileNo == textEditor->GetFileNo()) {
    // The rows the editor shows, the instruction rows of expanded lines too.
    const I32 rows = textEditor->GetRowCount();
    lines.reserve(rows + 1);
    for (I32 i = 0; i < rows; ++i) {
      const SRC_ROW& r = textEditor->GetRow(i);
      SRC_EXPORT_ROW row;
      row.source = r.kind == SRC_ROW_KIND_SOURCE;
      row.line = r.line;
      row.addr = textEditor->GetRowAddr(i);
      // Instruction rows and source lines without a statement stay at -1, which leaves the field
      // blank.
      row.expansion = row.source && textEditor->IsStatementRow(i) ? (r.expanded ? 1 : 0) : -1;
      row.flags = GetRowFlags(i);
      row.text = r.Text().toString();
      lines << SRCWIN_ExportLine(row, mark, innermost);
    }
  } else {
    // A document the editor does not show: its lines with their code,
    // without the side bar's marks.
    const I32 count = static_cast<I32>(doc.lineStarts.size());
    lines.reserve(count + 1);
    // Lines count from 1, as GetTextLine expects. A record without line starts yields the header
    // alone.
    for (I32 n = 1; n <= count; ++n) {
      const CSrcLoc loc(doc.fileNo, static_cast<U32>(n));
      SRC_EXPORT_ROW row;
      row.line = n;
      row.addr = ELF_GetSrcLineAddr(loc);
      row.expansion = ELF_IsStatementLine(loc) ? 0 : -1;
      row.text = doc.GetTextLine(static_cast<U32>(n));
      lines << SRCWIN_ExportLine(row, mark, innermost);
    }
  }
  // The line feed only separates lines, so the file does not end with one of its own. A negative
  // result from the write is reported as failure.
  return VxFile::WriteText(exportPath, lines.join(QLatin1Char('\n'))) >= 0;
}
