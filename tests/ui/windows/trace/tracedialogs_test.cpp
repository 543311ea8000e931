// tracedialogs_test.cpp: find in trace over a window fed with reads (order,
// overlaps, no wrap-around, options, summary, history, settings) and the
// CSV export read back with python3's csv module (header per unit, the
// halt row, sections, operands, a full disk, an invalid path).
#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <vector>

#include "foundation/app/appvars.h"
#include "trace/itrace.h"
#include "ui/windows/trace/itview.h"
#include "ui/windows/trace/traceexport.h"
#include "ui/windows/trace/tracefind.h"
#include "ui/windows/trace/tracewindow.h"
#include "ui/windows/trace/tfind.h"
#include "fakeprogram.h"

namespace {

class TraceDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    ITRACE_Init();
    ITRACE_SetLimit(1000000);
    fakeprog::pc = 0x300;
    ITVIEW_SetProgram(&fakeprog::program);
    window = new CInstTraceWindow(nullptr);
    window->resize(500, 400);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // Rows, newest first: 0x300 | 0x10 0x12 | 0x20 0x22 | 0x12.
    std::vector<U64> a = {0x10, 0x12, 0x20, 0x22, 0x12};
    window->OnDeviceReadInstTraceDone(5, 5, 2, 1, a.data(), nullptr, 0);
    ASSERT_EQ(ITVIEW_GetSectionCount(), 4);
  }
  void TearDown() override {
    delete CFindInTraceDialog::Existing();
    delete window;
    ITVIEW_SetProgram(nullptr);
    ITRACE_Clear();
    APPVAR_ResetAll();
  }
  CInstTraceWindow* window = nullptr;
};

TEST_F(TraceDialogs, FindNextWalksDownwardsWithoutWrappingAround) {
  CFindInTraceDialog* d = CFindInTraceDialog::Instance();
  d->SetLookInMask(TFIND_LOOK_ADDR);
  d->SetSearchText(QStringLiteral("0012"));
  std::vector<std::pair<I32, I32>> found;
  for (int i = 0; i < 5; ++i) {
    const TRIPLE before = window->GetAnchor();
    d->FindNext();
    if (window->GetAnchor() == before) break;  // not found: the selection stays
    found.push_back({window->GetAnchor().section, window->GetAnchor().row});
  }
  // From the top (the oldest section) down: 0x12 in section 3, then in section 1 (its older row).
  EXPECT_EQ(found, (std::vector<std::pair<I32, I32>>{{3, 0}, {1, 1}}));
  // Find Previous walks back up.
  d->FindPrevious();
  EXPECT_EQ(window->GetAnchor().section, 3);
  EXPECT_EQ(d->GetRunHistory(), QStringList{QStringLiteral("0012")});
  // With no look-in choice nothing is ever found.
  d->SetLookInMask(0);
  const TRIPLE before = window->GetAnchor();
  TRIPLE p{3, -1, 0};
  EXPECT_FALSE(d->Find(QString(), &p));
  EXPECT_EQ(window->GetAnchor(), before);
}

TEST_F(TraceDialogs, OptionsExcludeEachOtherAndTheSummaryNamesThem) {
  CFindInTraceDialog* d = CFindInTraceDialog::Instance();
  d->checkBoxMatchWholeWord->setChecked(true);
  d->checkBoxUseRegexp->setChecked(true);
  EXPECT_FALSE(d->checkBoxMatchWholeWord->isChecked());
  d->checkBoxUseWildcards->setChecked(true);
  EXPECT_FALSE(d->checkBoxUseRegexp->isChecked());
  d->checkBoxMatchWholeWord->setChecked(true);
  EXPECT_FALSE(d->checkBoxUseWildcards->isChecked());
  d->checkBoxMatchWholeWord->setChecked(false);
  d->checkBoxMatchCase->setChecked(true);
  d->checkBoxUseRegexp->setChecked(true);
  d->checkBoxLookInAddr->setChecked(true);
  d->SetSearchText(QStringLiteral("x"));
  EXPECT_EQ(d->GetFindAllSummary(), QStringLiteral("Find all 'x', Match Case, Use Regexp, Look in: Address"));
  d->checkBoxLookInAddr->setChecked(false);
  EXPECT_EQ(d->GetFindAllSummary(), QStringLiteral("Find all 'x', Match Case, Use Regexp, "));
}

TEST_F(TraceDialogs, EscapeRestoresTheFirstTextOfTheRunAndSettingsRoundTrip) {
  CFindInTraceDialog* d = CFindInTraceDialog::Instance();
  QStringList stored;
  for (int i = 0; i < d->comboBoxFindWhat->count(); ++i) stored.append(d->comboBoxFindWhat->itemText(i));
  const int base = d->comboBoxFindWhat->count();
  d->SetLookInMask(TFIND_LOOK_ADDR | TFIND_LOOK_HEADER);
  TRIPLE p{3, -1, 0};
  EXPECT_TRUE(d->Find(QStringLiteral("0010"), &p));
  p = TRIPLE{3, -1, 0};
  EXPECT_TRUE(d->Find(QStringLiteral("0022"), &p));
  p = TRIPLE{3, -1, 0};
  EXPECT_TRUE(d->Find(QStringLiteral("0010"), &p));  // once in the history
  EXPECT_EQ(d->comboBoxFindWhat->count(), base + 2);  // a text of this run goes in once
  d->reject();
  EXPECT_EQ(d->GetSearchText(), QStringLiteral("0010"));
  d->checkBoxMatchCase->setChecked(true);
  delete d;  // writes the settings
  CFindInTraceDialog* again = CFindInTraceDialog::Instance();
  EXPECT_EQ(again->GetSearchText(), QStringLiteral("0010"));
  EXPECT_EQ(again->GetLookInMask(), TFIND_LOOK_ADDR | TFIND_LOOK_HEADER);
  EXPECT_TRUE(again->checkBoxMatchCase->isChecked());
  // Loading drops the texts that the stored history already had.
  EXPECT_EQ(again->comboBoxFindWhat->count(),
            base + 2 - (int)stored.contains(QStringLiteral("0010")) - (int)stored.contains(QStringLiteral("0022")));
}

// python3 reads the file back: rows as lists, empty lines as [].
QString _ReadCsv(const QString& path) {
  QProcess py;
  py.start("python3", {"-c", "import csv,sys,json; print(json.dumps(list(csv.reader(open(sys.argv[1], newline='')))))",
                       path});
  py.waitForFinished(-1);
  return QString::fromUtf8(py.readAllStandardOutput()).trimmed();
}

TEST_F(TraceDialogs, ExportReadBackWithPythonCsv) {
  QTemporaryDir dir;
  struct Case {
    int format;
    const char* header;
  } cases[] = {{1, "Timestamp[#Insts]"}, {2, "Timestamp[Cycles]"}, {3, "Timestamp[s]"}, {0, "Timestamp[]"}};
  for (const Case& c : cases) {
    APPVAR_Set(PREF_TIMESTAMP_FORMAT, c.format);
    const QString path = dir.filePath(QStringLiteral("t%1.csv").arg(c.format));
    ASSERT_TRUE(window->ExportTrace(path, 0));
    const QString rows = _ReadCsv(path);
    EXPECT_TRUE(rows.startsWith(QStringLiteral("[[\"") + QString::fromLatin1(c.header) +
                                QStringLiteral("\", \"Address\", \"Encoding\", \"Length\", \"Type\", \"Opcode\", "
                                               "\"Operands\", \"Label\", \"Source\"]")))
        << rows.toStdString();
    // The halt row, then the store newest first, one empty line between sections.
    QStringList addresses;
    for (const QString& part : rows.split(QStringLiteral("], [")).mid(1)) {
      const QString cell = part.section(QStringLiteral("\", \""), 1, 1);
      addresses.append(part.trimmed().isEmpty() || part == QStringLiteral("]]") ? QStringLiteral("-") : cell);
    }
    EXPECT_EQ(addresses.join(QLatin1Char(' ')),
              QStringLiteral("00000300 - 00000010 00000012 - 00000020 00000022 - 00000012"))
        << rows.toStdString();
    if (c.format == 1) {
      EXPECT_TRUE(rows.contains(QStringLiteral("[\"PC\", \"00000300\""))) << rows.toStdString();
    }
  }
  // A count of 3: the halt row and two stored instructions.
  ASSERT_TRUE(window->ExportTrace(dir.filePath("three.csv"), 3));
  const QString three = _ReadCsv(dir.filePath("three.csv"));
  EXPECT_EQ(three.count(QStringLiteral("\"0000")), 3) << three.toStdString();
}

TEST_F(TraceDialogs, ExportFailuresAreReported) {
  EXPECT_FALSE(window->ExportTrace(QStringLiteral("/dev/full"), 0));  // the disk is full: not a success
  QTemporaryDir dir;
  QFile plain(dir.filePath("plain"));
  ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
  plain.close();
  // A folder that cannot exist: its parent is a file.
  EXPECT_FALSE(window->ExportTrace(dir.filePath("plain/x.csv"), 0));
}

TEST(TraceExport, OperandsLoseTheOpcodeOnceAndEveryNonAsciiCharacter) {
  struct Case {
    const char* text;
    const char* opcode;
    const char* operands;
  } cases[] = {
      {"B\t#0x1B4", "B", "\"#0x1B4\""},  // the B inside the operand stays
      {"BL\tfoo", "BL", "\"foo\""},
      {"MOV r0, r1", "MOV", "\"r0, r1\""},
      {"NOP", "NOP", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TRACEEXPORT_OperandsField(QString::fromLatin1(c.text), QString::fromLatin1(c.opcode)),
              QString::fromLatin1(c.operands))
        << c.text;
  EXPECT_EQ(TRACEEXPORT_OperandsField(QStringLiteral("LDR r0, =\u00b5s"), QStringLiteral("LDR")),
            QStringLiteral("\"r0, =s\""));
}

}  // namespace
