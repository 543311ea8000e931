// dasmexport_test.cpp: the export dialog's settings record and ranges, and
// the CSV writer read back by python3's csv module and compared with objdump.
#include <gtest/gtest.h>

#include <QDate>
#include <QFile>
#include <QLineEdit>
#include <QMutexLocker>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <cstring>
#include <map>
#include <vector>

#include "code_fixture.h"
#include "proginfo/proginfo.h"
#include "foundation/files/vxfile.h"
#include "foundation/text/numformat.h"
#include "foundation/text/str.h"
#include "ui/windows/code/dasmexport.h"
#include "ui/windows/code/srclines.h"

using namespace codetest;

namespace {

// The rows of a CSV file as python3's csv module reads them, one line per
// row with the fields joined by a tab.
QStringList PythonCsvRows(const QString& path) {
  QStringList out;
  const std::string cmd =
      "python3 -c \"import csv,sys\nfor r in csv.reader(open(sys.argv[1], newline='')): print('\\t'.join(r))\" '" +
      path.toStdString() + "'";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char line[4096];
  while (fgets(line, sizeof line, p)) out << QString::fromUtf8(line).chopped(1);
  pclose(p);
  return out;
}

// The CSV table written row by row, one look-up of each field per row and
// one text per row: the oracle of the writer's byte output.
QByteArray PlainCsv(const QList<ADDR_RANGE>& ranges) {
  QByteArray out = "Instruction,Address,Encoding,Length,Type,Opcode,Operands,Label,Source\n";
  ELF_SYM_HANDLE prevSym = 0;
  CSrcLoc prevLoc(0, 0);
  const int digits = 2 * int(COREHOST_GetStaticInfo()->AddrSize ? COREHOST_GetStaticInfo()->AddrSize : 4);
  for (int i = 0; i < ranges.size(); ++i) {
    const ADDR_RANGE& r = ranges[i];
    if (r.start == ~0ull || (r.start == 0 && r.size == 0)) continue;
    if (i >= 1) out += "\n";
    const U64 end = r.start + r.size < r.start ? ~0ull : r.start + r.size;
    U64 x = r.start;
    for (int j = 0; j < 30000; ++j) {
      char enc[513] = {0};
      if (Core::GetInstText(x, enc) < 0) enc[0] = 0;
      const U32 len = Core::GetInstLen(x);
      const QString text = INSTWALK_GetCachedText(x);
      const QString opcode = STR_GetFirstWord(text);
      QString operands = text;
      if (!opcode.isEmpty()) operands.remove(opcode);
      operands = STR_QuoteCsvField(operands.trimmed());
      operands.removeIf([](QChar c) { return c.unicode() >= 128; });
      ELF_SYM_HANDLE sym = j == 0 ? ELF_GetFuncAtAddr(x, true) : 0;
      if (sym == 0) sym = ELF_GetElfSymAtAddr(x);
      const QString label = sym != prevSym ? STR_QuoteCsvField(ELF_GetSymDisplayName(sym)) : QString();
      prevSym = sym;
      const CSrcLoc loc = ELF_GetSrcLocAtAddr(x);
      QString source;
      if (loc.fileNo != prevLoc.fileNo || loc.line != prevLoc.line)
        source = STR_QuoteCsvField(CODE_GetSourceLine(loc, true).trimmed());
      prevLoc = loc;
      out += (QString("%1").arg(j + 1, 5, 10, QChar(' ')) + "," +
              STR_FormatHexGrouped(x, digits, false, false, false) + "," + QString::fromLatin1(enc) + "," +
              QString::number(len) + "," + ELF_GetCodeLabel(x, false) + "," + STR_QuoteCsvField(opcode) + "," +
              operands + "," + label + "," + source + "\n")
                 .toUtf8();
      const U64 step = len ? len : 2;
      if (x + step >= end || x + step < x) break;
      x += step;
    }
  }
  return out;
}

struct ExportTest : ::testing::Test {
  QTemporaryDir dir;
};

TEST_F(ExportTest, SettingsFromEntityTexts) {
  PROGRAM program("demo_cm3_O0_dw5", CORE_ID_CORTEX_M3);
  ASSERT_TRUE(program.up);
  CDisassemblyExportDialog d;
  struct Case {
    QString text;
    U32 flags;
    int entity;
  } cases[] = {{"whole program", 2, 0}, {"", 2, 0}, {"0x100-0x200", 2, 2}, {"main", 2, 1}, {"main", 0, 0},
               {"main", 1, 0}};
  for (const Case& c : cases) {
    DASM_EXPORT_SETTINGS s;
    s.entityText = c.text;
    s.flags = c.flags;
    d.SetSettings(s);
    const DASM_EXPORT_SETTINGS got = d.GetSettings();
    EXPECT_EQ(got.entity, c.entity) << c.text.toStdString() << " " << c.flags;
    if (c.entity == 1) {
      EXPECT_TRUE(got.entityText.endsWith("main")) << got.entityText.toStdString();
    }
    if (c.entity == 2) {
      EXPECT_EQ(got.entityText, QString("0x00000100-0x00000200"));
    }
  }
  // A range whose start equals its end exports nothing and may not be accepted.
  DASM_EXPORT_SETTINGS s;
  s.entityText = "0x100-0x100";
  s.flags = 2;
  d.SetSettings(s);
  EXPECT_TRUE(d.GetExportRanges().isEmpty());
  EXPECT_FALSE(d.ValidateInput());
  EXPECT_EQ(d.GetDefaultFileName(), "Zelta_Disassembly_" + QDate::currentDate().toString("yyMMdd") + ".csv");
  d.radioButtonText->setChecked(true);
  d.editBoxFile->setText("/x/csv/a.csv.CSV");
  d.OnRadioButtonFormatChanged();
  EXPECT_EQ(d.editBoxFile->text(), QString("/x/asm/a.asm.CSV"));
  EXPECT_TRUE(d.radioButtonAllFunctions->isChecked());
}

TEST_F(ExportTest, CsvOfAFunctionAgainstObjdump) {
  if (!HaveTool("arm-none-eabi-objdump") || !HaveTool("python3")) GTEST_SKIP();
  PROGRAM program("demo_cm3_O0_dw5", CORE_ID_CORTEX_M3);
  ASSERT_TRUE(program.up);
  const auto dump = Objdump("arm-none-eabi-objdump", FirmwarePath("demo_cm3_O0_dw5"));
  CDisassemblyExportDialog d;
  DASM_EXPORT_SETTINGS s;
  s.entityText = "main";
  s.flags = 2;
  s.filePath = dir.filePath("main.csv");
  d.SetSettings(s);
  QSignalSpy exported(&d, SIGNAL(FileExported(QString)));
  ASSERT_EQ(d.ExportAsCsv(), 0);
  ASSERT_EQ(exported.count(), 1);
  const QStringList rows = PythonCsvRows(s.filePath);
  ASSERT_GT(rows.size(), 5);
  EXPECT_EQ(rows[0], QString("Instruction\tAddress\tEncoding\tLength\tType\tOpcode\tOperands\tLabel\tSource"));
  const CAddrRange r = ELF_GetSymAddrRange(ELF_GetMainFunc());
  U64 expect = r.start;
  for (int i = 1; i < rows.size(); ++i) {
    const QStringList f = rows[i].split('\t');
    ASSERT_EQ(f.size(), 9) << rows[i].toStdString();
    EXPECT_EQ(f[0], QString("%1").arg(i, 5)) << i;
    const U64 a = f[1].toULongLong(nullptr, 16);
    EXPECT_EQ(a, expect);
    auto it = dump.find(a);
    ASSERT_NE(it, dump.end());
    EXPECT_EQ(f[3].toUInt(), it->second.length);
    EXPECT_EQ(QString(f[2]).remove(' ').toLower(), QString::fromStdString(it->second.encoding).remove(' ').toLower());
    // Spellings of the two disassemblers differ (see dasmwindow_test.cpp);
    // a data word and an instruction must agree at least.
    EXPECT_EQ(f[5].toLower() == "dcd", it->second.mnemonic == ".word") << std::hex << a;
    if (i == 1) {
      EXPECT_TRUE(f[7].startsWith("main")) << f[7].toStdString();
    }
    expect += f[3].toUInt();
  }
  EXPECT_EQ(expect, r.start + r.size);
}

TEST_F(ExportTest, WholeProgramSeparatesRangesAndWriteFailuresAreReported) {
  PROGRAM program("demo_cm3_O0_dw5", CORE_ID_CORTEX_M3);
  ASSERT_TRUE(program.up);
  CDisassemblyExportDialog d;
  DASM_EXPORT_SETTINGS s;
  s.flags = 2;
  s.filePath = dir.filePath("all.csv");
  d.SetSettings(s);
  ASSERT_EQ(d.ExportAsCsv(), 0);
  QFile f(s.filePath);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(f.readAll());
  const int ranges = int(d.GetExportRanges().size());
  EXPECT_EQ(text.count("\n\n"), ranges - 1);
  // A folder, a path below a file and a full disk: -1 and no announcement.
  for (const QString& bad : {dir.path(), s.filePath + "/x.csv", QString("/dev/full")}) {
    s.filePath = bad;
    d.SetSettings(s);
    QSignalSpy exported(&d, SIGNAL(FileExported(QString)));
    EXPECT_EQ(d.ExportAsCsv(), -1) << bad.toStdString();
    EXPECT_EQ(exported.count(), 0) << bad.toStdString();
  }
}

// The writer's file holds exactly the bytes of the plain row-by-row table:
// whole programs of both cores (labels, source lines, literal pools, C++
// names), an address range over data and code, and a virtual file.
TEST_F(ExportTest, CsvBytesEqualThePlainRowByRowTable) {
  struct CASE {
    const char* program;
    U32 core;
    const char* entity;
  };
  const CASE cases[] = {
      {"demo_cm3_O0_dw5", CORE_ID_CORTEX_M3, ""},
      {"demo_cm3_O2_dw4", CORE_ID_CORTEX_M3, ""},
      {"cxx_cm3_O0_dw5", CORE_ID_CORTEX_M3, ""},
      {"demo_cm3_O0_dw5", CORE_ID_CORTEX_M3, "0x0-0x3000"},
      {"demo_rv32_O0_dw5", CORE_ID_RV32, ""},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + c.entity);
    PROGRAM program(c.program, c.core);
    ASSERT_TRUE(program.up);
    CDisassemblyExportDialog d;
    DASM_EXPORT_SETTINGS s;
    s.entityText = c.entity;
    s.flags = 2;
    s.filePath = dir.filePath(QString(c.program) + ".csv");
    d.SetSettings(s);
    ASSERT_EQ(d.ExportAsCsv(), 0);
    QFile f(s.filePath);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray written = f.readAll();
    const QByteArray expected = PlainCsv(d.GetExportRanges());
    EXPECT_GT(expected.count('\n'), 20);
    ASSERT_EQ(written.size(), expected.size());
    EXPECT_TRUE(written == expected);
  }
  // An empty path: the same bytes in a new virtual file.
  PROGRAM program("demo_cm3_O0_dw5", CORE_ID_CORTEX_M3);
  ASSERT_TRUE(program.up);
  CDisassemblyExportDialog d;
  DASM_EXPORT_SETTINGS s;
  s.entityText = "main";
  s.flags = 2;
  d.SetSettings(s);
  QSignalSpy exported(&d, SIGNAL(FileExported(QString)));
  ASSERT_EQ(d.ExportAsCsv(), 0);
  ASSERT_EQ(exported.count(), 1);
  const QString name = exported.first().first().toString();
  EXPECT_TRUE(VxFile::IsVirtualFile(name));
  EXPECT_TRUE(VxFile::ReadData(name) == PlainCsv(d.GetExportRanges()));
}

// Instruction texts a disassembly support plug-in could give, one per
// instruction from main on: the Opcode and Operands fields must be those of the
// plain row-by-row table, ASCII or not.
std::map<U64, std::string> g_hookTexts;
CP_I32 _HookText(CP_U64 addr, CP_U32, CP_U32, CP_U8 phase, char* buf, CP_U32 size) {
  auto it = g_hookTexts.find(addr);
  if (phase != 1 || it == g_hookTexts.end() || it->second.size() >= size) return -1;
  memcpy(buf, it->second.c_str(), it->second.size() + 1);
  return 0;
}
CP_I32 _HookAnalyze(CP_U64, CP_U32, CP_U32, CP_U8, INST_INFO*) { return -1; }

TEST_F(ExportTest, OpcodeAndOperandsOfUnusualTextsEqualThePlainTable) {
  PROGRAM program("demo_cm3_O0_dw5", CORE_ID_CORTEX_M3);
  ASSERT_TRUE(program.up);
  const char* const texts[] = {
      "  LDR   R0, [R1]",        // leading blanks
      "B B",                     // the opcode again as operand
      "ADD ADDR, ADD, XADDX",    // every occurrence removed
      "MOV R0, \"x\"",           // a quote inside
      "OP \"enclosed\"",          // enclosed operands stay as they are
      "DCD 0x1234",              // a number is not quoted
      "X 1e5",                   // nor is a floating-point one
      "add aa",                  // starts like a number, is none
      "NOP",                     // no operands
      "   ",                     // no opcode
      "ab ab-abab ab",           // overlapping candidates
      "MOV R1,\tR2 \x01",         // a tab and a control character
      "LDR R0, =\xc3\xa4x",        // UTF-8 outside ASCII
      "\xc3\xa4Q R1, \xc3\xa4Q",    // a non-ASCII opcode
      "CMP R1, R2 ; (x)",        // characters that no number has
  };
  // The code from main on, over as many functions as the texts need.
  const CAddrRange r = ELF_GetSymAddrRange(ELF_FindSymbolsByName("main", true, false, false, false, false).value(0));
  ASSERT_GT(r.size, 0u);
  const U64 end = r.start + 0x200;
  std::vector<U64> addrs(64, ~0ull);
  ASSERT_EQ(0, INSTWALK_GetInstAddrs(r.start, end, 64, addrs.data()));
  g_hookTexts.clear();
  size_t k = 0;
  for (U64 a : addrs)
    if (a != ~0ull && k < sizeof texts / sizeof texts[0]) g_hookTexts[a] = texts[k++];
  ASSERT_EQ(k, sizeof texts / sizeof texts[0]);
  const CORE_DASM_API hooks = {_HookText, _HookAnalyze};
  COREHOST_SetDasmProvider(&hooks);
  INSTWALK_ClearCaches();
  CDisassemblyExportDialog d;
  DASM_EXPORT_SETTINGS s;
  s.entityText = QString("0x%1-0x%2").arg(r.start, 0, 16).arg(end, 0, 16);
  s.flags = 2;
  s.filePath = dir.filePath("texts.csv");
  d.SetSettings(s);
  const int result = d.ExportAsCsv();
  const QByteArray expected = PlainCsv(d.GetExportRanges());
  COREHOST_SetDasmProvider(nullptr);
  ASSERT_EQ(result, 0);
  QFile f(s.filePath);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray written = f.readAll();
  EXPECT_TRUE(written.contains(",\"B\",,")) << written.toStdString();
  EXPECT_TRUE(written.contains(",\"DCD\",0x1234,")) << written.toStdString();
  EXPECT_EQ(written.toStdString(), expected.toStdString());
}

TEST_F(ExportTest, LongRangeIsCutAt30000Rows) {
  PROGRAM program("demo_cm3_O0_dw5", CORE_ID_CORTEX_M3);
  ASSERT_TRUE(program.up);
  CDisassemblyExportDialog d;
  DASM_EXPORT_SETTINGS s;
  s.entityText = "0x0-0x20000";
  s.flags = 2;
  s.filePath = dir.filePath("long.csv");
  d.SetSettings(s);
  ASSERT_EQ(d.ExportAsCsv(), 0);
  QFile f(s.filePath);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(f.readAll()).count('\n'), 1 + 30000);
}

}  // namespace
