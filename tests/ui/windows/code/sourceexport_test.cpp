// sourceexport_test.cpp: the lines of the source document CSV export, and
// such a file as python3's csv module and od read it.
#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include "foundation/files/vxfile.h"
#include "ui/windows/code/sourceexport.h"

namespace {

// Hands the command to the shell through popen and collects its standard output until fread
// returns 0. A shell that cannot be started gives an empty string, and the exit status from pclose
// is dropped, so a failing command shows up only as missing output.
QString _Run(const QString& command) {
  QByteArray bytes;
  FILE* p = popen(command.toUtf8().constData(), "r");
  if (!p) return QString();
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) bytes.append(buf, static_cast<int>(n));
  pclose(p);
  return QString::fromUtf8(bytes);
}

// python3's csv reader over a file: per row the field count and the fields,
// joined by '|'.
QStringList _CsvRows(const QString& path) {
  // The script is one double-quoted shell argument with real line breaks, and newline='' hands the
  // CRLF pairs to the csv reader untouched. The path follows unquoted as sys.argv[1], so it must
  // hold no spaces or shell characters.
  return _Run("python3 -c \"import csv,sys\nwith open(sys.argv[1], newline='') as f:\n"
              "  [print(str(len(r)) + '|' + '|'.join(r)) for r in csv.reader(f)]\" " + path)
      .split('\n', Qt::SkipEmptyParts);
}

// Fills a row in one expression for the tables below. In the expected lines an address of ~0
// prints as ten blanks, and expansion -1, 0 and 1 print as blank, '+' and '-'.
SRC_EXPORT_ROW _Row(bool source, I32 line, U64 addr, I32 expansion, U32 flags, const char* text) {
  SRC_EXPORT_ROW r;
  r.source = source;
  r.line = line;
  r.addr = addr;
  r.expansion = expansion;
  r.flags = flags;
  r.text = QString::fromUtf8(text);
  return r;
}

}  // namespace

TEST(SourceExportLines, Table) {
  // A state is a small number stored inside the flags word, so it has to be shifted into its field
  // before it is or-ed with single-bit flags. Mixed (4) is expected to print like set (1).
  const U32 bpSet = 1u << SRC_EXPORT_BP_STATE_SHIFT, bpOff = 2u << SRC_EXPORT_BP_STATE_SHIFT,
            bpMixed = 4u << SRC_EXPORT_BP_STATE_SHIFT, tpSet = 1u << SRC_EXPORT_TP_STATE_SHIFT,
            tpOff = 2u << SRC_EXPORT_TP_STATE_SHIFT;
  // The execution column needs mark; innermost then picks which flag counts: SRC_EXPORT_PC gives
  // "->" when it is true, SRC_EXPORT_CALL_FRAME gives " >" when it is false. Rows with source
  // false leave the line number blank, numeric or empty text stays unquoted, and inner quotes are
  // doubled.
  struct Case {
    SRC_EXPORT_ROW row;
    bool mark, innermost;
    const char* line;
  } cases[] = {
      {_Row(true, 1, ~0ull, -1, 0, "int a;"), true, true, "1,  , , , ,          ,\"int a;\""},
      {_Row(true, 7, 0x80, -1, 0, "x = 1;"), true, true, "7,  , , , ,0x00000080,\"x = 1;\""},
      {_Row(true, 8, 0x2000010c, 0, 0, "y();"), true, true, "8,  , , ,+,0x2000010c,\"y();\""},
      {_Row(true, 9, 0x90, 1, 0, "z();"), true, true, "9,  , , ,-,0x00000090,\"z();\""},
      {_Row(false, 9, 0x92, -1, 0, "  00000092  movs r0, #1"), true, true,
       "  ,  , , , ,0x00000092,\"  00000092  movs r0, #1\""},
      {_Row(true, 3, ~0ull, -1, 0, "printf(\"%d\", x);"), true, true, "3,  , , , ,          ,\"printf(\"\"%d\"\", x);\""},
      {_Row(true, 4, ~0ull, -1, 0, "42"), true, true, "4,  , , , ,          ,42"},
      {_Row(true, 5, ~0ull, -1, 0, ""), true, true, "5,  , , , ,          ,"},
      {_Row(true, 6, 0x1234567890ull, -1, 0, "far"), true, true, "6,  , , , ,0x1234567890,\"far\""},
      // execution marks: only while halted or not connected
      {_Row(true, 10, 0x100, 0, SRC_EXPORT_PC, "pc"), true, true, "10,->, , ,+,0x00000100,\"pc\""},
      {_Row(true, 10, 0x100, 0, SRC_EXPORT_PC, "pc"), false, true, "10,  , , ,+,0x00000100,\"pc\""},
      {_Row(true, 10, 0x100, 0, SRC_EXPORT_PC, "pc"), true, false, "10,  , , ,+,0x00000100,\"pc\""},
      {_Row(true, 11, 0x100, 0, SRC_EXPORT_CALL_FRAME, "call"), true, false, "11, >, , ,+,0x00000100,\"call\""},
      {_Row(true, 11, 0x100, 0, SRC_EXPORT_CALL_FRAME, "call"), false, false, "11,  , , ,+,0x00000100,\"call\""},
      // breakpoint marks
      {_Row(true, 12, 0x100, 0, bpSet, "b"), true, true, "12,  ,B, ,+,0x00000100,\"b\""},
      {_Row(true, 12, 0x100, 0, bpMixed, "b"), true, true, "12,  ,B, ,+,0x00000100,\"b\""},
      {_Row(true, 12, 0x100, 0, bpSet | SRC_EXPORT_DERIVED_BP, "b"), true, true, "12,  ,b, ,+,0x00000100,\"b\""},
      {_Row(true, 12, 0x100, 0, bpOff, "b"), true, true, "12,  ,X, ,+,0x00000100,\"b\""},
      {_Row(true, 12, 0x100, 0, bpOff | SRC_EXPORT_DERIVED_BP, "b"), true, true, "12,  ,x, ,+,0x00000100,\"b\""},
      {_Row(true, 12, 0x100, 0, SRC_EXPORT_BP_IN_LINE, "b"), true, true, "12,  ,b, ,+,0x00000100,\"b\""},
      // tracepoint marks
      {_Row(true, 13, 0x100, 0, tpSet, "t"), true, true, "13,  , ,T,+,0x00000100,\"t\""},
      {_Row(true, 13, 0x100, 0, tpSet | SRC_EXPORT_TP_ELSEWHERE, "t"), true, true, "13,  , ,t,+,0x00000100,\"t\""},
      {_Row(true, 13, 0x100, 0, tpOff, "t"), true, true, "13,  , ,X,+,0x00000100,\"t\""},
      {_Row(true, 13, 0x100, 0, tpOff | SRC_EXPORT_TP_ELSEWHERE, "t"), true, true, "13,  , ,x,+,0x00000100,\"t\""},
      {_Row(true, 13, 0x100, 0, SRC_EXPORT_TP_IN_LINE, "t"), true, true, "13,  , ,x,+,0x00000100,\"t\""},
  };
  // Whole lines are compared, so the blanks that pad each column count too; the expected line is
  // repeated in a failure to identify the case.
  for (const Case& c : cases)
    EXPECT_EQ(SRCWIN_ExportLine(c.row, c.mark, c.innermost).toStdString(), c.line) << c.line;
}

TEST(SourceExportLines, FileReadByPythonCsvAndOd) {
  QTemporaryDir dir;
  const QString path = dir.filePath("doc.csv");
  // The header plus four rows make five lines, hence the four separators and five parsed rows
  // expected below.
  QStringList lines{SRCWIN_ExportHeader()};
  lines << SRCWIN_ExportLine(_Row(true, 1, ~0ull, -1, 0, "a, \"b\""), true, true)
        << SRCWIN_ExportLine(_Row(true, 2, 0x80, 1, SRC_EXPORT_PC, "f();"), true, true)
        << SRCWIN_ExportLine(_Row(false, 2, 0x80, -1, SRC_EXPORT_PC, "mov r0, r1"), true, true)
        << SRCWIN_ExportLine(_Row(false, 2, 0x82, -1, 0, "bx lr"), true, true);
  // The lines are joined with a bare '\n', yet the file must hold "\r\n" pairs, so the conversion
  // is part of what is checked here.
  ASSERT_GE(VxFile::WriteText(path, lines.join('\n')), 0);
  // Opened without the Text flag, so Qt leaves the line ends as they are on disk.
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  EXPECT_EQ(bytes.count("\r\n"), 4);
  EXPECT_FALSE(bytes.endsWith("\n"));
  // od -c puts each byte in a cell four characters wide, so a CR followed by LF reads as \r, two
  // spaces, \n.
  EXPECT_TRUE(_Run("od -c " + path).contains("\\r  \\n"));
  const QStringList rows = _CsvRows(path);
  ASSERT_EQ(rows.size(), 5);
  EXPECT_EQ(rows[0], "7|LineNo|ExecIndicator|BreakPointIndicator|TracePointIndicator|LineExpansionIndicator|Address|SrcLine");
  // The comma and the quotes inside the text must come back as one field, and the blank address
  // keeps its ten spaces because the reader does not strip them.
  EXPECT_EQ(rows[1], "7|1|  | | | |          |a, \"b\"");
  EXPECT_EQ(rows[2], "7|2|->| | |-|0x00000080|f();");
  // An instruction row carries the execution mark as well, while its line number 2 is left out.
  EXPECT_EQ(rows[3], "7|  |->| | | |0x00000080|mov r0, r1");
  EXPECT_EQ(rows[4], "7|  |  | | | |0x00000082|bx lr");
}
