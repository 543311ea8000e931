// sourcewindowexport_test.cpp: the source window's document CSV export read back by
// python3's csv module and od, with expanded lines, marks, quoting and the
// failures; and the open documents written to and read from the user file.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "code_fixture.h"
#include "foundation/app/appvars.h"
#include "project/userfile.h"
#include "ui/windows/code/sourcewindow.h"
#include "ui/windows/code/srcfileswindow.h"
#include "common/qstring_print.h"

using namespace codetest;


namespace {

// A failed popen returns a null string, which callers see as no output. Only the command's
// standard output is captured.
QString _RunExport(const QString& command) {
  QByteArray bytes;
  FILE* p = popen(command.toUtf8().constData(), "r");
  if (!p) return QString();
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) bytes.append(buf, static_cast<int>(n));
  pclose(p);
  // Decoded once at the end, so a multi-byte character cut by a 4096-byte read is still whole
  // here.
  return QString::fromUtf8(bytes);
}

// An unreadable file gives an empty array, just like an empty file, so callers must check the
// content.
QByteArray _Read(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The file is closed, and so flushed, when f goes out of scope at the return; the path is ready to
// open afterwards.
QString _Write(const QTemporaryDir& dir, const QString& name, const QByteArray& text) {
  const QString path = dir.filePath(name);
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(text);
  return path;
}

// The tests share this one window, so each starts with CloseAll to drop documents left by an
// earlier one. The events are processed so that the first show has taken effect before use.
CSourceWindow* _ExportWindow() {
  CSourceWindow* w = CSourceWindow::Instance();
  if (!w->isVisible()) {
    w->resize(900, 600);
    w->show();
    QApplication::processEvents();
  }
  return w;
}

// python3's csv reader over the file: one line per row, the fields joined
// by '|', or an error text.
QStringList _ExportCsvRows(const QString& path) {
  const QString script = "import csv,sys\n"
                         "with open(sys.argv[1], newline='') as f:\n"
                         "  for r in csv.reader(f): print(str(len(r)) + '|' + '|'.join(r))\n";
  QTemporaryDir dir;
  const QString py = dir.filePath("read.py");
  QFile f(py);
  f.open(QIODevice::WriteOnly);
  f.write(script.toUtf8());
  // Closing flushes the script to disk before python3 reads it. The temporary directory outlives
  // the run because _RunExport returns only after the process has ended.
  f.close();
  return _RunExport("python3 " + py + " " + path).split('\n', Qt::SkipEmptyParts);
}

}  // namespace

TEST(SourceWindowExport, PlainDocumentWithoutCode) {
  QTemporaryDir dir;
  const QString doc = _Write(dir, "plain.c", "int a;\nprintf(\"x\");\n42\n");
  CSourceWindow* w = _ExportWindow();
  w->CloseAll();
  w->Open(doc);
  const QString out = dir.filePath("out.csv");
  QString error;
  ASSERT_TRUE(w->Export(out, error)) << error.toStdString();
  const QByteArray bytes = _Read(out);
  // CR LF between lines, none after the last.
  EXPECT_FALSE(bytes.endsWith("\r\n"));
  // Five rows need four separators: the header, the three text lines and a last row for what
  // follows the final newline.
  EXPECT_EQ(bytes.count("\r\n"), 4);
  // od shows the raw bytes, independent of how Qt read the file.
  EXPECT_TRUE(_RunExport("od -c " + out).contains("\\r  \\n"));
  const QList<QByteArray> lines = bytes.split('\n');
  ASSERT_GE(lines.size(), 4);
  EXPECT_EQ(lines[0], "LineNo,ExecIndicator,BreakPointIndicator,TracePointIndicator,LineExpansionIndicator,Address,SrcLine\r");
  EXPECT_EQ(lines[1], "1,  , , , ,          ,\"int a;\"\r");
  // A quote inside a quoted field is doubled, while 42 on the next line is written without quotes.
  EXPECT_EQ(lines[2], "2,  , , , ,          ,\"printf(\"\"x\"\");\"\r");
  EXPECT_EQ(lines[3], "3,  , , , ,          ,42\r");
  const QStringList rows = _ExportCsvRows(out);
  ASSERT_GE(rows.size(), 4);
  EXPECT_EQ(rows[0], "7|LineNo|ExecIndicator|BreakPointIndicator|TracePointIndicator|LineExpansionIndicator|Address|SrcLine");
  // The leading 7 is the reader's field count; the doubled quotes are single again and the padding
  // blanks survive.
  EXPECT_EQ(rows[2], "7|2|  | | | |          |printf(\"x\");");
  for (const QString& r : rows) EXPECT_TRUE(r.startsWith("7|")) << r.toStdString();
  w->CloseAll();
}

TEST(SourceWindowExport, Failures) {
  QTemporaryDir dir;
  CSourceWindow* w = _ExportWindow();
  w->CloseAll();
  // A preset text shows whether Export touched the error: it is replaced when no document is
  // active, but left alone when the file can't be created.
  QString error = "before";
  EXPECT_FALSE(w->Export(dir.filePath("none.csv"), error));
  EXPECT_EQ(error, "No active file selected");
  EXPECT_FALSE(QFile::exists(dir.filePath("none.csv")));
  const QString doc = _Write(dir, "a.c", "x\n");
  w->Open(doc);
  error = "kept";
  EXPECT_FALSE(w->Export("/proc/no/such/dir/out.csv", error));
  EXPECT_EQ(error, "kept");
  w->CloseAll();
}

TEST(SourceWindowExport, ExpandedLinesAndThePcRowOnTheDemo) {
  PROGRAM program("demo_cm3_O0_dw5", CORE_ID_CORTEX_M3);
  ASSERT_TRUE(program.up);
  CSourceWindow* w = _ExportWindow();
  w->CloseAll();
  QString mainPath;
  for (const QString& p : ELF_GetFilePaths())
    if (p.endsWith("/demo/main.c")) mainPath = p;
  ASSERT_FALSE(mainPath.isEmpty());
  w->Open(mainPath);
  CSourceEditor* e = w->GetTextEditor();
  const U32 fileNo = e->GetFileNo();
  // The first statement line with at least two instructions, expanded.
  U32 line = 0;
  QList<U64> addrs;
  // The loop stops on the first hit, so addrs still belongs to the line found.
  for (U32 l = 1; l < 200 && !line; ++l) {
    const CSrcLoc loc(fileNo, l);
    if (!ELF_IsStatementLine(loc)) continue;
    addrs = ELF_GetSrcLineInstAddrs(loc);
    if (addrs.size() >= 2) line = l;
  }
  ASSERT_NE(line, 0u);
  e->RequestLineExpansion(CSrcLoc(fileNo, line));
  // The expansion is a request, so events are processed before its result is checked.
  QApplication::processEvents();
  ASSERT_TRUE(e->IsLineExpanded(CSrcLoc(fileNo, line)));
  // The program counter on that line's first instruction.
  w->SetPcLoc(CSrcLoc(fileNo, line));
  w->pcAddr = addrs.first();

  QTemporaryDir dir;
  const QString out = dir.filePath("main.csv");
  QString error;
  ASSERT_TRUE(w->Export(out, error));
  const QStringList rows = _ExportCsvRows(out);
  ASSERT_GT(rows.size(), static_cast<int>(line) + addrs.size());
  int at = -1;
  for (int i = 1; i < rows.size(); ++i)
    if (rows[i].startsWith(QString("7|%1|").arg(line))) at = i;
  ASSERT_GT(at, 0);
  // The field count comes first, so CSV columns are shifted by one: 1 is the line number, 2 the PC
  // mark, 5 the expansion mark, 6 the address.
  const QStringList src = rows[at].split('|');
  EXPECT_EQ(src[5], "-");
  // Addresses are zero-padded to eight hex digits, so 0x1a4 reads 0x000001a4.
  EXPECT_EQ(src[6], QString("0x%1").arg(ELF_GetSrcLineAddr(CSrcLoc(fileNo, line)), 8, 16, QChar('0')));
  for (int k = 0; k < addrs.size(); ++k) {
    // Instruction rows directly follow their source row in address order, with a blank line
    // number.
    const QStringList inst = rows[at + 1 + k].split('|');
    EXPECT_EQ(inst[1], "  ");
    EXPECT_EQ(inst[6], QString("0x%1").arg(addrs[k], 8, 16, QChar('0'))) << k;
  }
  // The PC mark: on the row that carries the PC (not connected counts as
  // halted), nowhere else.
  int marked = 0;
  for (int i = 1; i < rows.size(); ++i) marked += rows[i].split('|').value(2) == "->";
  EXPECT_EQ(marked, 1);
  // A statement line that is not expanded shows "+"; a line without code " ".
  bool plus = false, blank = false;
  for (int i = 1; i < rows.size(); ++i) {
    const QStringList f = rows[i].split('|');
    if (f[1].trimmed().isEmpty()) continue;
    const CSrcLoc loc(fileNo, f[1].toUInt());
    if (f[1].toUInt() != line && ELF_IsStatementLine(loc)) plus |= f[5] == "+";
    // A line without an address, marked by ~0, must also show ten blanks in the address column.
    if (!ELF_IsStatementLine(loc)) blank |= f[5] == " " && (ELF_GetSrcLineAddr(loc) != ~0ull || f[6] == "          ");
  }
  EXPECT_TRUE(plus);
  EXPECT_TRUE(blank);
  w->ClearPC();
  w->CloseAll();
}

TEST(SourceUserFileWindow, OpenDocumentsWrittenAndReadBack) {
  QTemporaryDir dir;
  const QString a = _Write(dir, "a.c", QByteArray("int a;\n").repeated(60));
  const QString b = _Write(dir, "with,comma.c", QByteArray("int b;\n").repeated(60));
  CSourceWindow* w = _ExportWindow();
  w->CloseAll();
  w->Open(a, DOC_OPEN_BACKGROUND, 12);
  w->Open(b, DOC_OPEN_BACKGROUND, 30);
  // The preference is global, so its value is kept and put back below.
  const I64 flags = APPVAR_Get(PREF_SESSION_SAVE_FLAGS);
  APPVAR_Set(PREF_SESSION_SAVE_FLAGS, 0);
  const QString user = dir.filePath("p.vxdebug.user");
  // Creates an empty user file, so nothing earlier can be carried into the written lines.
  QFile(user).open(QIODevice::WriteOnly);
  const QString written = w->GetUserConfigStr(CUserFile(user));
  const QStringList lines = written.split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 2) << written.toStdString();
  EXPECT_TRUE(lines[0].startsWith("OpenDocument=\"a.c\""));
  EXPECT_TRUE(lines[1].contains("with,comma.c"));

  // A fresh start: the documents come back in the background on their lines,
  // the one with a comma in its path too.
  w->CloseAll();
  QFile f(user);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(written.toUtf8() + "\n");
  f.close();
  w->ConfigureUser(CUserFile(user));
  EXPECT_TRUE(w->IsOpen(a));
  EXPECT_TRUE(w->IsOpen(b));
  EXPECT_EQ(w->GetFile(QDir::cleanPath(b)).scrollValue, 30);
  // Writing again after reading gives the same text, so names, order and lines all survive the
  // round trip.
  EXPECT_EQ(w->GetUserConfigStr(CUserFile(user)), written);

  // Bit 4 keeps the lines the file had.
  APPVAR_Set(PREF_SESSION_SAVE_FLAGS, 4);
  w->CloseAll();
  // No document is open now, so the lines can only come from the user file.
  EXPECT_EQ(w->GetUserConfigStr(CUserFile(user)), written);
  APPVAR_Set(PREF_SESSION_SAVE_FLAGS, flags);

  // A corpus of odd lines opens each existing file once and nothing else.
  QStringList corpus;
  // All 10000 lines name the same path and differ only in Line, so one document must result.
  for (int i = 0; i < 10000; ++i) corpus << "OpenDocument=\"a.c\", FilePath=\"" + a + "\", Line=" + QString::number(i);
  // A key without a value, a missing file, unbalanced quotes and plain garbage must open nothing.
  corpus << "OpenDocument" << "OpenDocument=x, FilePath=/no/such.c" << "OpenDocument=\", FilePath=\"\"\"" << "garbage";
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(corpus.join('\n').toUtf8());
  f.close();
  w->CloseAll();
  w->ConfigureUser(CUserFile(user));
  EXPECT_EQ(w->GetOpenDocs().size(), 1);
  w->CloseAll();
}
