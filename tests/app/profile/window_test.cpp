// The code profile window and its exports on the profile fixture: CSV at
// three levels read back by python3's csv module, write errors, the report's
// lines, the export dialog's options, names and file names, the live
// acquisition from trace reads and probe statistics, the status text and the
// stores' address width.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTreeView>
#include <QRadioButton>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <tuple>

#include "app/plugin_wiring.h"
#include "ui/mainwindow/mainwindow_hooks.h"
#include "app/wiring.h"
#include "load_bar.h"
#include "profile_env.h"
#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "core/coremodule.h"
#include "elf/parser/elf_api.h"
#include "elf/parser/elf_query.h"
#include "foundation/app/appvars.h"
#include "foundation/files/vxfile.h"
#include "foundation/text/numformat.h"
#include "trace/execcnt.h"
#include "ui/widgets/messagebox.h"
#include "ui/windows/profile/cpexport.h"
#include "ui/windows/profile/cprof.h"
#include "ui/widgets/treeview.h"
#include "ui/windows/profile/cpwindow.h"
#include "ui/widgets/style.h"

namespace {

std::string ProfRun(const std::string& cmd) { return testcommon::Shell(cmd); }
QList<QStringList> ReadCsv(const QString& path) { return PROFILETEST_ReadCsv(path); }

// Instruction starts of a function, from objdump.
std::vector<U64> InstStarts(const std::string& elf, const char* func) {
  std::vector<U64> out;
  std::istringstream dis(ProfRun("arm-none-eabi-objdump -d --disassemble=" + std::string(func) + " " + elf));
  std::string line;
  while (std::getline(dis, line)) {
    unsigned long long a;
    char colon;
    if (line.size() > 2 && line[0] == ' ' && sscanf(line.c_str(), " %llx%c", &a, &colon) == 2 && colon == ':' &&
        line.find(".word") == std::string::npos)
      out.push_back(a);
  }
  return out;
}

class ProfileWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    PROFILETEST_OpenFixtureWithStores(&elf);
    if (HasFatalFailure()) return;
    // The profile's commands as the main window holds them: actions bound
    // to the commands, running their work.
    commands = new QObject;
    const struct {
      I32 id;
      void (*run)();
    } bound[] = {{266, CP_RunProfileExclude},  {267, CP_RunProfileInclude},  {268, CP_RunProfileReset},
                 {269, CP_RunCoverageExclude}, {270, CP_RunCoverageInclude}, {271, CP_RunCoverageExcludeNops}};
    for (const auto& b : bound) {
      QAction* a = new QAction(commands);
      CMD_BindAction(b.id, a);
      CMD_SetEnabled(b.id, true);
      CMD_ConnectSlot(b.id, commands, b.run);
    }
    window = static_cast<CCodeProfileWindow*>(APP_PluginWindowMakers()->codeProfile(nullptr));
    ASSERT_NE(window, nullptr);
    CCodeProfileWindow::ResetAcquisition();
    ASSERT_TRUE(dir.isValid());
  }
  void TearDown() override {
    // The filters live in the program's model, which outlives the window:
    // an Init (its trailing NOPs) would be the next test's coverage.
    window->OnActionRemoveAllFiltersTriggered();
    delete window;
    delete commands;
    CPROF_Reset();
    ELF_Close();
    APP_DeinitCorePlugin();
  }
  // Counts every instruction of the function n times, as trace reads do.
  std::vector<U64> Run(const char* func, int n) {
    const std::vector<U64> starts = InstStarts(elf, func);
    std::vector<U64> addrs;
    for (int i = 0; i < n; i++) addrs.insert(addrs.end(), starts.begin(), starts.end());
    window->ProcessTraceAddrs(addrs.data(), addrs.size());
    return starts;
  }
  int Export(const QString& path, U32 options, const QStringList& items = {}, int* announced = nullptr) {
    CCodeProfileExportDialog d;
    QSignalSpy spy(&d, &CDialog::FileExported);
    const int r = d.Export(path, options, items);
    if (announced) *announced = spy.count();
    return r;
  }
  std::string elf;
  CCodeProfileWindow* window = nullptr;
  QObject* commands = nullptr;
  QTemporaryDir dir;
};

TEST_F(ProfileWindow, CsvAtEachLevelReadsBackWithNineFieldsAndTheFedCounts) {
  const std::vector<U64> leaf = Run("leaf", 3);
  const std::vector<U64> note = Run("note", 2);
  ASSERT_FALSE(leaf.empty());
  ASSERT_FALSE(note.empty());
  // Two files named util.c (a/ and b/), a function on line 4 of each.
  const std::vector<U64> utilA = Run("util_a", 5), utilB = Run("util_b", 7);
  const U64 fed = 3 * leaf.size() + 2 * note.size() + 5 * utilA.size() + 7 * utilB.size();
  struct Level {
    U32 options;
    const char* firstTitle4;
  } levels[] = {{0x06, "Executable Source Lines"}, {0x0A, "Content"}, {0x12, "Address"}};
  for (const Level& l : levels) {
    const QString path = dir.filePath(QStringLiteral("cp_%1.csv").arg(l.options));
    int announced = 0;
    ASSERT_EQ(Export(path, l.options, {}, &announced), 0) << l.options;
    EXPECT_EQ(announced, 1);
    const QList<QStringList> rows = ReadCsv(path);
    ASSERT_GT(rows.size(), 1) << l.options;
    EXPECT_EQ(rows[0].value(3), QString::fromLatin1(l.firstTitle4));
    for (const QStringList& r : rows) EXPECT_EQ(r.size(), 9) << l.options << " " << r.join('|').toStdString();
    if (l.options == 0x06) {
      bool found = false;
      for (const QStringList& r : rows)
        if (r[2] == QLatin1String("leaf") || r[2].startsWith(QLatin1String("leaf("))) {
          found = true;
          EXPECT_EQ(r[5], QString::number(leaf.size()));  // Instructions
          EXPECT_EQ(r[6], QString::number(leaf.size()));  // all covered
          EXPECT_EQ(r[7], QStringLiteral("3"));           // Run Count
          EXPECT_EQ(r[8], QString::number(3 * leaf.size()));
        }
      EXPECT_TRUE(found);
    } else if (l.options == 0x0A) {
      // The line that starts and ends with a double quote is one field.
      bool quoted = false;
      U64 fetched = 0;
      for (const QStringList& r : rows) {
        if (r[3] == QStringLiteral("\"a,b\" + (i & 1), \"c\"")) quoted = true;
        fetched += r[6].toULongLong();
      }
      EXPECT_TRUE(quoted);
      EXPECT_EQ(fetched, fed) << "the lines of both util.c files";
    } else {
      U64 fetched = 0;
      std::set<QString> addrs;
      for (int i = 1; i < rows.size(); i++) {
        fetched += rows[i][5].toULongLong();
        EXPECT_TRUE(addrs.insert(rows[i][3]).second) << "one line per address";
      }
      EXPECT_EQ(fetched, fed);
    }
  }
}

// The instruction rows as the export writes them (texts quoted straight
// into the bytes, the lines of each function left in the order they were
// built) equal the rows of their fields one by one, taken in the order of
// a tree whose lines are sorted as the window sorts them.
TEST_F(ProfileWindow, InstructionRowsEqualTheirFieldsInTheOrderOfSortedLines) {
  Run("leaf", 3);
  Run("note", 2);
  const U32 options = 0x52;
  auto rowsOf = [options](CCodeProfileExportDialog& d, bool sortLines) {
    d.ApplyOptions(options, {});
    if (sortLines) {
      std::function<void(CCodeProfileItem&)> sortFunctions = [&](CCodeProfileItem& item) {
        if (item.kind == CP_ITEM_FUNCTION || item.kind == CP_ITEM_NO_FUNCTION) return CP_SortChildren(item);
        for (CCodeProfileItem& c : item.children) sortFunctions(c);
      };
      sortFunctions(d.GetModel()->root);
      d.GetModel()->root.SetChildParents();
    }
    d.CollectItems(d.GetModel()->root, options);
    d.SortItems(options);
    d.PrepareDisassembly();
    QList<QByteArray> rows;
    for (const CP_INST_ROW& r : d.InstRows()) {
      QByteArray row;
      d.AppendInstCsvRow(r, options, row);
      rows.append(row);
    }
    return rows;
  };
  CCodeProfileExportDialog written, sorted;
  const QList<QByteArray> rows = rowsOf(written, false);
  ASSERT_GT(rows.size(), 10);
  EXPECT_EQ(rows, rowsOf(sorted, true));
  int numberLike = 0;
  for (int i = 0; i < rows.size(); i++) {
    const CP_INST_ROW& row = written.InstRows()[(size_t)i];
    QStringList fields;
    for (int c = 0; c < 9; c++) fields << written.GetInstCsvField(row, c, options);
    EXPECT_EQ(rows[i].toStdString(), (fields.join(QLatin1Char(',')) + QLatin1Char('\n')).toUtf8().toStdString());
    // "ADDS R1, #0x48", "CMP R0, R1": texts that start as a hex number may.
    const QChar first = fields[4].size() > 1 ? fields[4].at(1) : QChar();
    if (first >= QLatin1Char('A') && first <= QLatin1Char('F')) numberLike++;
  }
  EXPECT_GT(numberLike, 0);
}

// The instruction rows against the cross tools: every instruction objdump
// disassembles is one row, of a function whose symbol holds it, with the
// line addr2line gives for it and the counts fed; no other row names one.
TEST_F(ProfileWindow, InstructionCsvHasEveryInstructionOfObjdumpWithItsLineAndCounts) {
  const std::vector<U64> leaf = Run("leaf", 3), note = Run("note", 2);
  ASSERT_FALSE(leaf.empty());
  const QString path = dir.filePath(QStringLiteral("insts.csv"));
  ASSERT_EQ(Export(path, 0x52), 0);
  const QList<QStringList> rows = ReadCsv(path);
  ASSERT_GT(rows.size(), 1);
  std::map<U64, QStringList> byAddr;
  for (int i = 1; i < rows.size(); i++) {
    ASSERT_EQ(rows[i].size(), 9) << rows[i].join('|').toStdString();
    bool ok = false;
    const U64 a = rows[i][3].toULongLong(&ok, 16);
    ASSERT_TRUE(ok && rows[i][3].size() == 8) << rows[i][3].toStdString();
    EXPECT_TRUE(byAddr.emplace(a, rows[i]).second) << "one row per address";
  }
  // The function symbols with their ranges (labels have no size).
  std::vector<std::pair<CAddrRange, std::string>> funcs;
  std::istringstream syms(ProfRun("arm-none-eabi-nm -S --defined-only " + elf));
  std::string line;
  while (std::getline(syms, line)) {
    unsigned long long a, n;
    char type, name[256];
    if (sscanf(line.c_str(), "%llx %llx %c %255s", &a, &n, &type, name) == 4 && strchr("tTwW", type) && n)
      funcs.emplace_back(CAddrRange(a & ~1ull, n), name);
  }
  // objdump's instructions (data words are none).
  std::vector<U64> insts;
  std::istringstream dis(ProfRun("arm-none-eabi-objdump -d " + elf));
  while (std::getline(dis, line)) {
    unsigned long long a;
    char colon;
    if (line.size() > 2 && line[0] == ' ' && sscanf(line.c_str(), " %llx%c", &a, &colon) == 2 && colon == ':' &&
        line.find(".word") == std::string::npos && line.find(".short") == std::string::npos)
      insts.push_back(a);
  }
  ASSERT_GT(insts.size(), 20u);
  std::string query;
  for (U64 a : insts) query += " 0x" + QString::number(a, 16).toStdString();
  std::istringstream where(ProfRun("arm-none-eabi-addr2line -e " + elf + query));
  const std::set<U64> leafSet(leaf.begin(), leaf.end()), noteSet(note.begin(), note.end());
  size_t withLine = 0, named = 0;
  std::set<U64> inFunctions;
  for (U64 a : insts) {
    std::string fileLine;
    std::getline(where, fileLine);
    const auto row = byAddr.find(a);
    if (row == byAddr.end()) {
      ADD_FAILURE() << "no row for " << std::hex << a;
      continue;
    }
    const QStringList& r = row->second;
    QStringList names;
    for (const auto& f : funcs)
      if (a >= f.first.start && a < f.first.End()) names << QString::fromStdString(f.second);
    if (!names.isEmpty()) {
      inFunctions.insert(a);
      bool found = false;
      for (const QString& n : names) found = found || r[2] == n || r[2].startsWith(n + QLatin1Char('('));
      EXPECT_TRUE(found) << r[2].toStdString() << " at " << std::hex << a << " in " << names.join(' ').toStdString();
      named++;
    }
    const size_t colon = fileLine.rfind(':');
    const std::string lineNo = fileLine.substr(colon + 1, fileLine.find(' ', colon) - colon - 1);
    if (lineNo != "?" && lineNo != "0") {
      withLine++;
      EXPECT_EQ(r[1].toStdString(), lineNo) << std::hex << a;
      EXPECT_EQ(r[0], VxFile::GetFileName(QString::fromStdString(fileLine.substr(0, colon)))) << std::hex << a;
    }
    const int fed = leafSet.count(a) ? 3 : noteSet.count(a) ? 2 : 0;
    EXPECT_EQ(r[5], QString::number(fed)) << std::hex << a;
    EXPECT_EQ(r[6], QString::number(fed));
    EXPECT_EQ(r[7], QStringLiteral("0"));
  }
  EXPECT_GT(withLine, insts.size() / 2);
  EXPECT_GT(named, insts.size() / 2);
  for (const auto& r : byAddr) EXPECT_TRUE(r.second[2].isEmpty() || inFunctions.count(r.first)) << std::hex << r.first;
  // A function excluded from the load has its rows without counts, the
  // others stay as they were.
  CCodeProfileDataModel::AddFilter(QStringLiteral("leaf"), false, CP_FILTER_LOAD);
  ASSERT_EQ(Export(path, 0x52), 0);
  const QList<QStringList> filtered = ReadCsv(path);
  ASSERT_EQ(filtered.size(), rows.size());
  for (int i = 1; i < rows.size(); i++) {
    const bool excluded = leafSet.count(rows[i][3].toULongLong(nullptr, 16)) != 0;
    QStringList expected = rows[i];
    if (excluded) expected[5] = expected[6] = QStringLiteral("0");
    EXPECT_EQ(filtered[i], expected) << rows[i].join('|').toStdString();
  }
}

TEST_F(ProfileWindow, WriteErrorsFailWithoutAnnouncingTheFile) {
  QFile blocker(dir.filePath(QStringLiteral("plain")));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  Run("leaf", 1);
  const QString targets[] = {QStringLiteral("/dev/full"), dir.path(), dir.filePath(QStringLiteral("plain/below.csv"))};
  for (const QString& t : targets) {
    for (U32 options : {0x06u, 0x12u, 0x44u}) {
      int announced = -1;
      EXPECT_EQ(Export(t, options, {}, &announced), -1) << t.toStdString() << " " << options;
      EXPECT_EQ(announced, 0) << t.toStdString();
    }
  }
  // An empty name writes into memory and succeeds.
  int announced = 0;
  EXPECT_EQ(Export(QString(), 0x06, {}, &announced), 0);
  EXPECT_EQ(announced, 1);
}

TEST_F(ProfileWindow, ExportCommandPathTakesTheItemTextAndAWholeApplication) {
  Run("leaf", 2);
  const QString path = dir.filePath(QStringLiteral("sel.csv"));
  ASSERT_TRUE(CCodeProfileWindow::ExportToFile(nullptr, path, 0x26, QStringLiteral("leaf,,")));
  QList<QStringList> rows = ReadCsv(path);
  ASSERT_EQ(rows.size(), 2);
  EXPECT_TRUE(rows[1][2].startsWith(QStringLiteral("leaf"))) << rows[1][2].toStdString();
  // Selected but no items: the whole application.
  ASSERT_TRUE(CCodeProfileWindow::ExportToFile(nullptr, path, 0x26, QString()));
  rows = ReadCsv(path);
  EXPECT_GT(rows.size(), 5);
  EXPECT_FALSE(CCodeProfileWindow::ExportToFile(nullptr, QStringLiteral("/dev/full"), 0x26, QString()));
}

TEST_F(ProfileWindow, ReportHasItsTitleBlockTablesAndTotals) {
  Run("leaf", 4);
  CCodeProfileExportDialog::TodayHook = [] { return QDate(2026, 3, 5); };
  const QString path = dir.filePath(QStringLiteral("r.txt"));
  ASSERT_EQ(Export(path, 0x44), 0);
  CCodeProfileExportDialog::TodayHook = nullptr;
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromUtf8(f.readAll()).split('\n');
  ASSERT_GT(lines.size(), 12);
  EXPECT_EQ(lines[0], QStringLiteral("Zelta Code Profile Report"));
  EXPECT_EQ(lines[1], QString());
  EXPECT_TRUE(lines[2].startsWith(QStringLiteral("Project:       ")));
  EXPECT_TRUE(lines[3].startsWith(QStringLiteral("Application:   ")));
  EXPECT_EQ(lines[4], QStringLiteral("Date:          05 Mar 2026"));
  EXPECT_EQ(lines[7], QStringLiteral("Code Coverage Summary"));
  EXPECT_TRUE(lines[9].startsWith(QStringLiteral("Module/Function")));
  EXPECT_TRUE(lines[10].contains(QStringLiteral("+---------------------------------------------+")));
  const int profile = lines.indexOf(QStringLiteral("Code Profile Summary"));
  ASSERT_GT(profile, 0);
  // The last line is the profile total: the fetches fed.
  const QString total = lines[lines.size() - 1].isEmpty() ? lines[lines.size() - 2] : lines.last();
  EXPECT_TRUE(total.startsWith(QStringLiteral("  Total"))) << total.toStdString();
  const QStringList cells = total.split('|');
  ASSERT_EQ(cells.size(), 3);
  EXPECT_EQ(cells[2].trimmed(), QString::number(4 * InstStarts(elf, "leaf").size()));
}

TEST_F(ProfileWindow, ReportRowsAlignAsTheFormatSays) {
  CCodeProfileExportDialog::REPORT_TABLE t;
  t.widths[0] = 20;
  t.widths[1] = t.widths[2] = 45;
  const QString row = CCodeProfileExportDialog::GetCoverageRow(t, QStringLiteral("leaf"), 2, 3, 1000, 1500);
  EXPECT_EQ(row, QStringLiteral("  leaf              |") + QString(12, ' ') + "2 /" + QString(12, ' ') + "3" +
                     QString(10, ' ') + "66.7%  |" + QString(8, ' ') + "1 000 /" + QString(8, ' ') + "1 500" +
                     QString(10, ' ') + "66.7%\n");
  EXPECT_TRUE(CCodeProfileExportDialog::GetCoverageRow(t, QStringLiteral("x"), 0, 0, 0, 0).contains("0.0%"));
  CCodeProfileExportDialog::REPORT_TABLE p;
  p.widths[0] = 8;
  p.widths[1] = p.widths[2] = 30;
  EXPECT_EQ(CCodeProfileExportDialog::GetProfileRow(p, QStringLiteral("Total"), 1234, 5),
            QStringLiteral("  Total ") + "|" + QString(23, ' ') + "1 234  |" + QString(27, ' ') + "5  \n");
  // A name wider than its column pushes the row right.
  EXPECT_TRUE(CCodeProfileExportDialog::GetProfileRow(p, QStringLiteral("LongName"), 1, 1).startsWith("  LongName|"));
  // W0 below 15: the title line ends after the first title.
  const QString titles[3] = {QStringLiteral("Module/Function"), QStringLiteral("Run Count"), QStringLiteral("Fetch Count")};
  EXPECT_EQ(CCodeProfileExportDialog::GetReportHeadingLine(p, titles), QStringLiteral("Module/Function\n"));
  p.widths[0] = 16;
  EXPECT_EQ(CCodeProfileExportDialog::GetReportHeadingLine(p, titles),
            QStringLiteral("Module/Function |          Run Count           |         Fetch Count          \n"));
  EXPECT_EQ(CCodeProfileExportDialog::GetReportRuleLine(p), QString(16, '-') + "+" + QString(30, '-') + "+" +
                                                                QString(30, '-') + "\n");
}

TEST_F(ProfileWindow, DialogOptionsFileNamesAndOverwrite) {
  CCodeProfileExportDialog d;
  struct Case {
    bool selected, csv, paths;
    int level;  // 0 functions, 1 lines, 2 instructions
    U32 options;
  } cases[] = {{false, false, false, 0, 0x44}, {true, false, false, 0, 0x24}, {false, true, false, 1, 0x4A},
               {false, true, true, 2, 0x53},   {true, true, false, 2, 0x32},  {false, false, true, 1, 0x49}};
  for (const Case& c : cases) {
    (c.selected ? d.radioButtonSelectedFuncs : d.radioButtonApplication)->setChecked(true);
    (c.csv ? d.radioButtonFormatCSV : d.radioButtonFormatText)->setChecked(true);
    d.checkBoxExportFilePaths->setChecked(c.paths);
    (c.level == 0 ? d.radioButtonCSVFuncs : c.level == 1 ? d.radioButtonCSVLines : d.radioButtonCSVInsts)->setChecked(true);
    EXPECT_EQ(d.GetOptions(), c.options);
    EXPECT_EQ(d.groupBoxCSVOptions->isEnabled(), c.csv);
  }
  // A format change swaps the extension; the cut is at the last "." of the path.
  d.radioButtonFormatText->setChecked(true);
  d.editBoxFile->setText(dir.filePath(QStringLiteral("out.txt")));
  d.radioButtonFormatCSV->setChecked(true);
  EXPECT_EQ(d.editBoxFile->text(), dir.filePath(QStringLiteral("out.csv")));
  d.editBoxFile->setText(QStringLiteral("/tmp/a.b/name"));
  d.radioButtonFormatText->setChecked(true);
  EXPECT_EQ(d.editBoxFile->text(), QStringLiteral("/tmp/a.txt"));
  // The overwrite question: No keeps the dialog open, Yes accepts.
  const QString existing = dir.filePath(QStringLiteral("there.csv"));
  QFile f(existing);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  d.editBoxFile->setText(existing);
  static int answer;
  static QString asked;
  CMessageBox::ExecHook = [](CMessageBox* box) {
    asked = box->windowTitle();
    box->OnButtonClicked(box->buttonBox->button(answer == 1 ? QDialogButtonBox::Yes : QDialogButtonBox::No));
  };
  answer = 0;
  d.setResult(0);
  d.accept();
  EXPECT_NE(d.result(), QDialog::Accepted);
  EXPECT_TRUE(asked.contains(QStringLiteral("Confirm Overwrite"))) << asked.toStdString();
  answer = 1;
  d.accept();
  EXPECT_EQ(d.result(), QDialog::Accepted);
  CMessageBox::ExecHook = nullptr;
}

TEST_F(ProfileWindow, ItemNamesMarkSuffixesAtScopeBoundaries) {
  CCodeProfileExportDialog d;
  CCodeProfileItem root;
  root.kind = CP_ITEM_ROOT;
  for (const char* n : {"main", "Class::main", "domain", "Other::domain"}) {
    CCodeProfileItem i;
    i.kind = CP_ITEM_NO_SOURCE;
    i.name = QString::fromLatin1(n);
    i.addr = 0x100 * (root.children.size() + 1);
    i.size = 4;
    root.children.push_back(i);
  }
  root.SetChildParents();
  d.MarkItems({QStringLiteral("main")}, root, 0);
  const bool expected[] = {true, true, false, false};
  for (size_t i = 0; i < root.children.size(); i++)
    EXPECT_EQ(d.GetModel()->GetItemCheckState(root.children[i]) == 2, expected[i]) << root.children[i].name.toStdString();
  // Checked children make the parent checked; the list names the root then.
  d.GetModel()->SetItemCheckState(root.children[2], 2);
  d.GetModel()->SetItemCheckState(root.children[3], 2);
  EXPECT_EQ(d.GetModel()->GetItemCheckState(root), 2);
  d.GetModel()->checkStates.remove(root.children[3].GetId());
  EXPECT_EQ(d.GetModel()->GetItemCheckState(root), 1);
}

TEST_F(ProfileWindow, TraceReadsCountBelowTheMarkerAndDropOversizedReads) {
  const U64 a = InstStarts(elf, "leaf").front();
  const U64 addrs[] = {a, 0xFFFFFFF0ull, a, 0xFFFFFFFFull};
  window->ProcessTraceAddrs(addrs, 4);
  EXPECT_EQ(CPROF_GetFetchCount(a), 2u);
  EXPECT_EQ(CPROF_GetFetchCount(0xFFFFFFF0ull), 0u);
  EXPECT_EQ(CPROF_GetTotalFetchCount(), 2u);
  std::vector<U64> big(10000001, a);
  window->ProcessTraceAddrs(big.data(), big.size());
  EXPECT_EQ(CPROF_GetFetchCount(a), 2u);
  window->ProcessTraceAddrs(nullptr, 5);
  EXPECT_EQ(CPROF_GetTotalFetchCount(), 2u);
}

TEST_F(ProfileWindow, StatisticsEntriesSitAtHalfwordPositions) {
  const U64 ranges[] = {0x1000, 0x100A, ~0ull, ~0ull, 0x2000, 0x2004};
  const U64 fetch[] = {1, 2, 3, 4, 5, 6, 7};
  const U64 skip[] = {0, 1, 0, 0, 0, 0, 2};
  window->ProcessInstStats(3, ranges, 7, 28, 3, fetch, skip);
  const U64 at[] = {0x1000, 0x1002, 0x1004, 0x1006, 0x1008, 0x2000, 0x2002};
  for (int k = 0; k < 7; k++) {
    EXPECT_EQ(CPROF_GetFetchCount(at[k]), fetch[k]) << std::hex << at[k];
    EXPECT_EQ(CPROF_GetSkipCount(at[k]), skip[k]) << std::hex << at[k];
  }
  EXPECT_EQ(CPROF_GetTotalFetchCount(), 28u);
  // The same total again is no news: nothing changes.
  const U64 other[] = {9, 9, 9, 9, 9, 9, 9};
  window->ProcessInstStats(3, ranges, 7, 28, 3, other, other);
  EXPECT_EQ(CPROF_GetFetchCount(0x1000), 1u);
  // Too few entries: the ranges before stay processed, the rest is dropped.
  window->ProcessInstStats(3, ranges, 6, 40, 3, other, skip);
  EXPECT_EQ(CPROF_GetFetchCount(0x1008), 9u);
  EXPECT_EQ(CPROF_GetFetchCount(0x2000), 6u);
}

// Every statistic of every item of the model and the maxima, one text each.
std::vector<std::string> ProfStatsDump(const CCodeProfileDataModel* m) {
  std::vector<std::string> out;
  std::function<void(const CCodeProfileItem&)> walk = [&](const CCodeProfileItem& item) {
    std::ostringstream o;
    o.precision(9);
    o << item.kind << " 0x" << std::hex << item.addr << std::dec;
    for (const CCodeProfileStats& s : item.stats)
      o << " | " << s.instCount << ' ' << s.lineCount << ' ' << s.fetchCount << ' ' << s.execCount << ' '
        << s.coveredInsts << ' ' << s.partialInsts << ' ' << s.coveredLines << ' ' << s.partialLines << ' '
        << s.runCount << ' ' << s.loadPct << ' ' << s.lineCoveragePct << ' ' << s.partialLinePct << ' '
        << s.instCoveragePct << ' ' << s.partialInstPct;
    out.push_back(o.str());
    for (const CCodeProfileItem& c : item.children) walk(c);
  };
  walk(m->root);
  std::ostringstream o;
  o.precision(9);
  o << "max " << m->maxLoadPct << ' ' << m->maxInstCoveragePct << ' ' << m->maxLineCoveragePct;
  out.push_back(o.str());
  return out;
}

// The refresh after new counts calculates again only the items holding the
// changed addresses; it must end exactly where the whole calculation ends,
// with functions expanded, populated by the NOP exclusion or left lazy.
TEST_F(ProfileWindow, RefreshAfterFewChangesEqualsTheWholeCalculation) {
  window->Init();
  CCodeProfileDataModel* m = window->GetModel();
  auto top = [&](const char* name) {
    for (int r = 0; r < m->rowCount(); r++)
      if (m->ItemAt(m->index(r, 0)).GetFilterName() == QLatin1String(name)) return m->index(r, 0);
    return QModelIndex();
  };
  ASSERT_TRUE(top("leaf").isValid());
  ASSERT_TRUE(m->PopulateItem(top("leaf"), true));
  m->RecalcStats();
  Run("leaf", 3);
  Run("outer", 1);
  Run("branches", 2);
  window->RefreshView();
  const std::vector<U64> leaf = InstStarts(elf, "leaf"), tail = InstStarts(elf, "nop_tail"),
                         branches = InstStarts(elf, "branches");
  ASSERT_GT(leaf.size(), 2u);
  ASSERT_FALSE(tail.empty());
  ASSERT_FALSE(branches.empty());
  // Probe statistics over the branches: some entries skipped, some not.
  const U64 ranges[] = {branches.front(), branches.back() + 2};
  const U64 n = (ranges[1] - ranges[0]) / 2;
  std::vector<U64> fetch(n), skip(n);
  for (U64 k = 0; k < n; k++) {
    fetch[k] = 4 + k % 3;
    skip[k] = k % 4 == 1 ? 2 : 0;
  }
  const struct {
    const char* what;
    std::function<void()> feed;
  } rounds[] = {
      {"a whole function again", [&] { Run("leaf", 1); }},
      {"addresses in an expanded, a populated and an untouched function",
       [&] {
         const U64 a[] = {leaf[1], tail.front(), InstStarts(elf, "util_a").back()};
         window->ProcessTraceAddrs(a, 3);
       }},
      {"probe statistics with skips",
       [&] { window->ProcessInstStats(1, ranges, n, CPROF_GetTotalFetchCount() + 99, 7, fetch.data(), skip.data()); }},
      {"a reset, then one function", [&] {
         window->OnActionProfileResetTriggered();
         Run("util_a", 2);
       }}};
  for (const auto& round : rounds) {
    SCOPED_TRACE(round.what);
    round.feed();
    window->RefreshView();
    const std::vector<std::string> refreshed = ProfStatsDump(m);
    m->RecalcStats();
    const std::vector<std::string> whole = ProfStatsDump(m);
    ASSERT_EQ(refreshed.size(), whole.size());
    for (size_t i = 0; i < whole.size(); i++) ASSERT_EQ(refreshed[i], whole[i]) << "item " << i;
  }
  // An item holding none of the changed addresses is left as it was.
  CCodeProfileItem& note = const_cast<CCodeProfileItem&>(m->ItemAt(top("note")));
  note.stats[CP_STATS_ALL].coveredInsts = 777777;
  window->ProcessTraceAddrs(&leaf[0], 1);
  window->RefreshView();
  EXPECT_EQ(m->ItemAt(top("note")).stats[CP_STATS_ALL].coveredInsts, 777777u);
  m->RecalcStats();
  EXPECT_NE(m->ItemAt(top("note")).stats[CP_STATS_ALL].coveredInsts, 777777u);
}

// Without counts every statistic but the instruction and line counts is 0:
// after a reset of the counts the tree, its marks and its history read as
// they did at the start, before any count, and so does a start again.
TEST_F(ProfileWindow, AResetOfTheCountsReadsAsAStartWithoutThem) {
  CCodeProfileDataModel* m = window->GetModel();
  auto state = [&] {
    std::vector<std::string> s = ProfStatsDump(m);
    std::vector<U32> marks(m->coverageFilters.marks.keyBegin(), m->coverageFilters.marks.keyEnd());
    std::sort(marks.begin(), marks.end());
    for (U32 id : marks) s.push_back("mark " + std::to_string(id));
    for (const QString& h : CCodeProfileWindow::FilterHistory()) s.push_back(h.toStdString());
    return s;
  };
  auto same = [](const std::vector<std::string>& a, const std::vector<std::string>& b) {
    EXPECT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size() && i < b.size(); i++)
      if (a[i] != b[i]) {
        ADD_FAILURE() << "entry " << i << ": " << a[i] << " vs " << b[i];
        return;
      }
  };
  window->Init();
  const std::vector<std::string> uncounted = state();
  ASSERT_GT(uncounted.size(), 2u);
  // Counts in and around the trailing NOPs, and elsewhere.
  Run("nop_tail", 2);
  Run("nop_pool", 1);
  Run("leaf", 3);
  window->RefreshView();
  ASSERT_NE(state(), uncounted);
  {
    SCOPED_TRACE("after the reset");
    window->OnActionProfileResetTriggered();
    same(state(), uncounted);
  }
  {
    SCOPED_TRACE("a start again");
    window->OnActionRemoveAllFiltersTriggered();
    window->Init();
    same(state(), uncounted);
  }
}

TEST_F(ProfileWindow, StatusTextGivesCountTimeAndRate) {
  EXECCNT_SetTotal(CPROF_State.liveFetch, 1234567);
  CCodeProfileWindow::Acquisition().runTimeMs = 12345;
  EXPECT_EQ(window->GetStatusText(), QStringLiteral("Code Profile Instruction Count: ") +
                                         STR_FormatUInt64(1234567, true) + " in 12.3s (" +
                                         STR_FormatUInt64(100371, true) + "/s)");
  CCodeProfileWindow::ResetAcquisition();
  EXPECT_TRUE(window->GetStatusText().endsWith(QStringLiteral("(0/s)")));
}

TEST_F(ProfileWindow, TrailingNopsAreTheOnesObjdumpShowsAtFunctionEnds) {
  const QList<U64> nops = CCodeProfileWindow::CollectTrailingNops();
  std::set<U64> expected;
  for (const char* f : {"nop_tail", "nop_pool"}) {
    std::istringstream dis(ProfRun("arm-none-eabi-objdump -d --disassemble=" + std::string(f) + " " + elf));
    std::string line;
    std::vector<U64> run;
    while (std::getline(dis, line)) {
      unsigned long long a;
      char colon;
      if (!(line.size() > 2 && line[0] == ' ' && sscanf(line.c_str(), " %llx%c", &a, &colon) == 2 && colon == ':'))
        continue;
      // NOPs directly before the end or before the literal word.
      if (line.find("\tnop") != std::string::npos) {
        run.push_back(a);
      } else if (line.find(".word") != std::string::npos) {
        expected.insert(run.begin(), run.end());
        run.clear();
      } else {
        run.clear();
      }
    }
    expected.insert(run.begin(), run.end());
  }
  ASSERT_FALSE(expected.empty());
  for (U64 e : expected) EXPECT_TRUE(nops.contains(e)) << std::hex << e;
  // Applying them excludes those instructions from coverage, on every
  // tree that follows the one looked up first. The window's initialisation
  // builds the tree and leaves the filters as they are.
  window->Init();
  for (U64 e : expected) EXPECT_FALSE(CP_IsAddrExcludedFromCoverage(e)) << std::hex << e;
  CP_RunCoverageExcludeNops();
  for (U64 e : expected) EXPECT_TRUE(CP_IsAddrExcludedFromCoverage(e)) << std::hex << e;
  window->OnActionRemoveAllFiltersTriggered();
  for (U64 e : expected) EXPECT_FALSE(CP_IsAddrExcludedFromCoverage(e)) << std::hex << e;
  window->Init();
  for (U64 e : expected) EXPECT_FALSE(CP_IsAddrExcludedFromCoverage(e)) << std::hex << e;
  // A walk this short lets no event run (a paint in it would show windows
  // about to change): a call posted before it waits for the event loop.
  bool ran = false;
  QMetaObject::invokeMethod(qApp, [&ran] { ran = true; }, Qt::QueuedConnection);
  QElapsedTimer walk;
  walk.start();
  CP_RunCoverageExcludeNops();
  if (walk.elapsed() < 20) {
    EXPECT_FALSE(ran) << "the exclusion let events run";
  }
  for (U64 e : expected) EXPECT_TRUE(CP_IsAddrExcludedFromCoverage(e)) << std::hex << e;
  QCoreApplication::sendPostedEvents(qApp, QEvent::MetaCall);
  EXPECT_TRUE(ran);
}

// A symbol whose size reaches far past the program's code (a damaged or
// hand-made file) is walked over the code it covers only: the trailing NOPs
// and the stack depth of a size reaching to the end of the code and
// of one reaching to the top of memory are the same, and neither walks the
// gigabytes between.
TEST_F(ProfileWindow, SymbolSizesPastTheCodeWalkOnlyTheCode) {
  const std::string sized = dir.filePath(QStringLiteral("sized.elf")).toStdString();
  // Writes the copy with nop_tail's st_size set: "end" makes it reach the end
  // of .text, a number is taken as it stands.
  auto write = [&](const char* size) {
    testcommon::Shell("python3 - '" + elf + "' '" + sized + "' " + size + " <<'EOF'\n"
                      "import struct, sys\n"
                      "d = bytearray(open(sys.argv[1], 'rb').read())\n"
                      "shoff, = struct.unpack_from('<I', d, 0x20); n, strndx = struct.unpack_from('<HH', d, 0x30)\n"
                      "sh = [struct.unpack_from('<10I', d, shoff + 40 * i) for i in range(n)]\n"
                      "names = sh[strndx][4]\n"
                      "name = lambda o: d[o:d.index(0, o)].decode()\n"
                      "text = [s for s in sh if name(names + s[0]) == '.text'][0]\n"
                      "symtab = [s for s in sh if s[1] == 2][0]; strtab = sh[symtab[6]][4]\n"
                      "for o in range(symtab[4], symtab[4] + symtab[5], 16):\n"
                      "  st_name, value = struct.unpack_from('<II', d, o)\n"
                      "  if name(strtab + st_name) == 'nop_tail':\n"
                      "    size = text[3] + text[5] - (value & ~1) if sys.argv[3] == 'end' else int(sys.argv[3], 0)\n"
                      "    struct.pack_into('<I', d, o + 8, size)\n"
                      "open(sys.argv[2], 'wb').write(d)\n"
                      "EOF");
  };
  auto open = [&](const char* size) {
    write(size);
    ELF_Close();
    EXPECT_EQ(ELF_Open(QString::fromStdString(sized)), 0) << size;
    INSTCACHE_Update(0);
    const ELF_SYM_HANDLES f = ELF_FindSymbolsByName(QStringLiteral("nop_tail"), true, true, false, false, false);
    const CAddrRange r = f.isEmpty() ? CAddrRange() : ELF_GetSymAddrRange(f.first());
    // The call graph's stack depth of the function walks its bytes too.
    I32 stack = -1;
    ELF_FILE* file = ELFAPI_GetProgramFile();
    for (U32 i = 0; file && i < ELFAPI_GetSymTabEntryCount(file); i++) {
      const char* n = ELFAPI_GetElfSymName(file, i);
      if (n && !strcmp(n, "nop_tail")) stack = Core::GetMaxStackUsage(i);
    }
    return std::make_tuple(CCodeProfileWindow::CollectTrailingNops(), r, stack);
  };
  const auto [toEnd, endRange, endStack] = open("end");
  const auto [toTop, topRange, topStack] = open("0xfffffff0");
  ASSERT_GT(topRange.size, endRange.size);
  ASSERT_EQ(topRange.start, endRange.start);
  EXPECT_FALSE(toEnd.isEmpty());
  EXPECT_EQ(toTop, toEnd);
  EXPECT_GE(endStack, 0);
  EXPECT_EQ(topStack, endStack);
  ELF_Close();
  ASSERT_EQ(ELF_Open(QString::fromStdString(elf)), 0);
  INSTCACHE_Update(0);
}

TEST_F(ProfileWindow, WideCoresGetStoresThatCountAbove4GiB) {
  ASSERT_EQ(CPROF_SetAddrWidth(8), 0);
  for (int i = 0; i < 4; i++) EXPECT_NE(EXECCNT_Registry[i].store, nullptr);
  EXPECT_EQ(EXECCNT_Registry[0].store, CPROF_State.liveFetch);
  EXPECT_EQ(EXECCNT_Registry[3].store, CPROF_State.loadedSkip);
  EXECCNT_Ops.set(CPROF_State.liveFetch, 0x100001000ull, 5);
  EXPECT_EQ(CPROF_GetFetchCount(0x100001000ull), 5u);
  EXPECT_EQ(CPROF_GetFetchCount(0x1000ull), 0u);
  EXPECT_EQ(CPROF_SetAddrWidth(4), 0);  // wide stores serve narrow cores too
}

}  // namespace

namespace {

// The window's commands, dialogs and texts, run through the command table
// as the console runs them.
class ProfileWindowCommands : public ProfileWindow {
 protected:
  void SetUp() override {
    ProfileWindow::SetUp();
    if (HasFatalFailure()) return;
    CCodeProfileWindow::FilterHistory().clear();
    window->Init();
    window->OnActionRemoveAllFiltersTriggered();
  }
  void TearDown() override {
    CCodeProfileWindow::RunDialogHook = savedHook;
    if (window) window->OnActionRemoveAllFiltersTriggered();
    ProfileWindow::TearDown();
  }
  // Makes the function with this filter name the view's current item.
  const CCodeProfileItem& Select(const QString& name) {
    CCodeProfileDataModel* m = window->GetModel();
    for (int r = 0; r < m->rowCount(); r++) {
      const QModelIndex i = m->index(r, 0);
      if (m->ItemAt(i).GetFilterName() == name) {
        window->GetView()->setCurrentIndex(window->MapFromSource(i));
        return m->ItemAt(i);
      }
    }
    ADD_FAILURE() << "no item " << name.toStdString();
    return CCodeProfileItem::Null();
  }
  int (*savedHook)(QDialog*) = CCodeProfileWindow::RunDialogHook;
};

TEST_F(ProfileWindowCommands, ExcludeWithoutPatternAsksWithTheItemsNameAndRunsTheCheckedKinds) {
  const CCodeProfileItem& leaf = Select(QStringLiteral("leaf"));
  ASSERT_TRUE(leaf.IsContent());
  static QString shown;
  static bool bothChecked;
  CCodeProfileWindow::RunDialogHook = [](QDialog* d) {
    auto* f = qobject_cast<CCodeProfileFilterDialog*>(d);
    if (!f) return 0;
    shown = f->editBoxFilter->text();
    bothChecked = f->checkBoxLoad->isChecked() && f->checkBoxCoverage->isChecked();
    f->checkBoxLoad->setChecked(false);
    return (int)QDialog::Accepted;
  };
  CMD_SetArgsFromVariants(266, CMD_VALUES{});  // Profile.Exclude without a pattern
  CMD_Trigger(266);
  EXPECT_EQ(shown, QStringLiteral("leaf"));
  EXPECT_TRUE(bothChecked);
  const U32 id = leaf.GetId();
  EXPECT_TRUE(window->GetModel()->coverageFilters.marks.contains(id));
  EXPECT_FALSE(window->GetModel()->loadFilters.marks.contains(id));
  ASSERT_EQ(CCodeProfileWindow::FilterHistory().size(), 1);
  EXPECT_TRUE(CCodeProfileWindow::FilterHistory()[0].startsWith(QStringLiteral("Coverage.Exclude")));
  // The check action: unchecking "excluded from coverage" includes it again;
  // checking "excluded from load" for it excludes it from load.
  window->UpdateActions();
  EXPECT_TRUE(window->actionCPExcludeFromCov->isChecked());
  window->actionCPExcludeFromCov->trigger();
  EXPECT_FALSE(window->GetModel()->coverageFilters.marks.contains(id));
  window->actionCPExcludeFromLoad->setChecked(false);
  window->actionCPExcludeFromLoad->trigger();
  EXPECT_TRUE(window->GetModel()->loadFilters.marks.contains(id));
  // A cancelled dialog runs nothing.
  CCodeProfileWindow::RunDialogHook = [](QDialog*) { return (int)QDialog::Rejected; };
  const int before = CCodeProfileWindow::FilterHistory().size();
  CMD_SetArgsFromVariants(270, CMD_VALUES{});
  CMD_Trigger(270);
  EXPECT_EQ(CCodeProfileWindow::FilterHistory().size(), before);
}

TEST_F(ProfileWindowCommands, ShowFiltersWithoutAnyAndNopExclusionHistory) {
  window->OnActionRemoveAllFiltersTriggered();
  static QString history, cov, load;
  CCodeProfileWindow::RunDialogHook = [](QDialog* d) {
    auto* f = qobject_cast<CCodeProfileFilterDialog*>(d);
    history = f->textEditFilterHistory->toPlainText();
    cov = f->treeViewCovFilters->model()->index(0, 0).data().toString();
    load = f->treeViewLoadFilters->model()->index(0, 0).data().toString();
    return (int)QDialog::Rejected;
  };
  window->OnActionShowFiltersTriggered();
  EXPECT_EQ(history, QStringLiteral("No filter commands executed"));
  EXPECT_EQ(cov, QStringLiteral("No filters set"));
  EXPECT_EQ(load, QStringLiteral("No filters set"));
  // Coverage.ExcludeNOPs: one history entry per trailing NOP, in "0x" form.
  CMD_SetArgsFromVariants(271, CMD_VALUES{});
  CMD_Trigger(271);
  const QList<U64> nops = CCodeProfileWindow::CollectTrailingNops();
  ASSERT_FALSE(nops.isEmpty());
  ASSERT_EQ(CCodeProfileWindow::FilterHistory().size(), nops.size());
  EXPECT_TRUE(CCodeProfileWindow::FilterHistory()[0].contains(QStringLiteral("0x") + QString::number(nops[0], 16).toUpper()))
      << CCodeProfileWindow::FilterHistory()[0].toStdString();
  // Each entry is Coverage.Exclude's own echo with its address.
  const QStringList entries = CCodeProfileWindow::FilterHistory();
  for (qsizetype i = 0; i < nops.size(); i++) {
    CMD_SetArgsFromVariants(269, CMD_VALUES{STR_FormatHexGrouped(nops[i], 0, true, false, false)});
    EXPECT_EQ(entries[i], CMD_FormatInvocation(CMD_GetInfo(269))) << i;
  }
  window->OnActionShowFiltersTriggered();
  EXPECT_TRUE(history.startsWith(QStringLiteral("Coverage.Exclude")));
  EXPECT_NE(cov, QStringLiteral("No filters set"));
  EXPECT_EQ(load, QStringLiteral("No filters set"));
}

TEST_F(ProfileWindowCommands, ResetsSettingsAndEmptyTexts) {
  Run("leaf", 2);
  ASSERT_GT(CPROF_GetTotalFetchCount(), 0u);
  // No to the prompt keeps every counter.
  CMessageBox::ExecHook = [](CMessageBox* box) {
    box->OnButtonClicked(box->buttonBox->button(QDialogButtonBox::No));
  };
  window->actionCPReset->trigger();
  EXPECT_GT(CPROF_GetTotalFetchCount(), 0u);
  CMessageBox::ExecHook = nullptr;
  // Profile.Reset resets without asking.
  CMD_Trigger(268);
  EXPECT_EQ(CPROF_GetTotalFetchCount(), 0u);
  // A user-file value other than 0 checks the action.
  EXPECT_TRUE(window->SetUserSetting(QStringLiteral("GroupByFiles"), QStringLiteral("2")));
  EXPECT_TRUE(window->actionCPGroupBySrcFile->isChecked());
  EXPECT_EQ(window->GetUserSettingValueStr(32), QStringLiteral("1"));
  EXPECT_TRUE(window->SetUserSetting(QStringLiteral("GroupByFiles"), QStringLiteral("0")));
  EXPECT_FALSE(window->actionCPGroupBySrcFile->isChecked());
  // Empty-window texts.
  EXPECT_EQ(window->GetEmptyWindowText(DEBUG_STATE_NO_CONNECTION), QStringLiteral("no symbols"));
  EXPECT_EQ(window->GetEmptyWindowButtonText(DEBUG_STATE_NO_CONNECTION), QString());
  const I64 src = APPVAR_Get(VAR_TRACE_SOURCE);
  APPVAR_Set(VAR_TRACE_SOURCE, 0);
  EXPECT_EQ(window->GetEmptyWindowText(DEBUG_STATE_HALTED), QStringLiteral("Instruction trace disabled"));
  EXPECT_EQ(window->GetEmptyWindowButtonText(DEBUG_STATE_HALTED), QStringLiteral("Configure Trace"));
  APPVAR_Set(VAR_TRACE_SOURCE, src);
}

TEST_F(ProfileWindowCommands, ActivatingAnInstructionShowsItsDisassembly) {
  const CCodeProfileItem& leaf = Select(QStringLiteral("leaf"));
  ASSERT_TRUE(leaf.IsContent());
  QModelIndex f = window->MapToSource(window->GetView()->currentIndex());
  window->GetModel()->PopulateItem(f, true);
  // The first line, then its first instruction.
  QModelIndex line = window->GetModel()->index(0, 0, f);
  window->GetModel()->PopulateItem(line, true);
  QModelIndex inst = window->GetModel()->index(0, 0, line);
  const CCodeProfileItem* item = &window->GetModel()->ItemAt(inst);
  if (item->kind != CP_ITEM_INSTRUCTION) {
    inst = line;
    item = &window->GetModel()->ItemAt(inst);
  }
  ASSERT_EQ(item->kind, (U32)CP_ITEM_INSTRUCTION);
  QSignalSpy selected(window, &CWindow::InstSelected);
  // Show.Disassembly's slot stands in for the main window's.
  QAction show;
  if (!CMD_GetAction(178)) CMD_BindAction(178, &show);
  QString shownArg;
  QObject receiver;  // the action outlives the test
  QObject::connect(CMD_GetAction(178), &QAction::triggered, &receiver,
                   [&] { shownArg = CMD_GetArgs(178).value(0); });
  window->OnItemActivated(window->MapFromSource(inst));
  EXPECT_EQ(shownArg, QStringLiteral("0x") + QString::number(item->addr, 16).toUpper());
  ASSERT_EQ(selected.count(), 1);
  EXPECT_EQ(selected[0][0].toULongLong(), item->addr);
}

}  // namespace

// The Load column's bar on the grabbed view: its filled width follows each
// function's share of all fetches (the root's 100% is the largest load), in
// the progress colour; a bar filled to the end is drawn saturated. The rest
// of the cell keeps the base colour.
TEST_F(ProfileWindowCommands, LoadBarWidthFollowsTheLoadInTheProgressColour) {
  const QColor progress(0x60, 0x90, 0xC0);
  GUI_SetColor(COLOR_PROGRESS_BAR_PROGRESS, progress, false);
  const QColor saturated = QColor::fromHsv(progress.hsvHue(), qMin(int(progress.hsvSaturation() * 2.5), 255),
                                           progress.value());
  struct Fed {
    const char* func;
    int passes;
  };
  const std::vector<std::vector<Fed>> runs = {{{"leaf", 8}, {"util_a", 3}, {"outer", 1}}, {{"util_a", 2}}};
  CTreeView* view = window->GetView();
  view->resize(900, 600);
  view->show();
  CCodeProfileDataModel* m = window->GetModel();
  for (const std::vector<Fed>& run : runs) {
    window->OnActionProfileResetTriggered();
    std::vector<U64> fetches;
    U64 total = 0;
    for (const Fed& f : run) {
      fetches.push_back(Run(f.func, f.passes).size() * (U64)f.passes);
      total += fetches.back();
    }
    window->RefreshView();
    view->setCurrentIndex(QModelIndex());  // the current row draws no bar
    for (size_t k = 0; k < run.size(); k++) {
      SCOPED_TRACE(run[k].func);
      QModelIndex at;
      for (int r = 0; r < m->rowCount() && !at.isValid(); r++)
        if (m->ItemAt(m->index(r, 0)).GetFilterName() == QLatin1String(run[k].func)) at = m->index(r, 5);
      ASSERT_TRUE(at.isValid());
      const bool whole = fetches[k] == total;
      const QColor want = whole ? saturated : progress;
      // Along the row's top line (above the text): the bar from its first
      // pixel on, then the base colour to the cell's end.
      const PROFILETEST_BAR bar = PROFILETEST_GrabBar(view, window->MapFromSource(at), want);
      ASSERT_GT(bar.cell.width(), 40);
      ASSERT_GE(bar.start, 0) << "no bar in " << want.name().toStdString();
      EXPECT_NEAR(bar.filled, bar.span * double(fetches[k]) / double(total), 2.0) << "span " << bar.span;
      if (!whole) {
        EXPECT_EQ(bar.lastColour.name(), GUI_GetBaseColor().name());
      }
    }
  }
  GUI_ResetColor(COLOR_PROGRESS_BAR_PROGRESS);
}

// The report byte for byte against files checked by hand against its
// format: the whole application (two util.c named by their full paths, the
// checkout's folder written "@SRC@"; counts grouped by thousands) and two
// functions of short names, whose first column is narrower than its title,
// so the title lines hold only that title.
TEST_F(ProfileWindow, ReportsEqualTheirGoldenFiles) {
  Run("leaf", 4);
  Run("note", 1234);
  // The first column's width comes from the longest name, _copy_words's
  // 83 characters, while the checkout's util.c paths are shorter.
  if (QStringLiteral(ZELTA_SOURCE_DIR "/firmware/profile/a/util.c").size() >= 83)
    GTEST_SKIP() << "the checkout's path is longer than the golden files allow";
  CCodeProfileExportDialog::TodayHook = [] { return QDate(2026, 3, 5); };
  struct Case {
    const char* golden;
    U32 options;
    QStringList items;
  } cases[] = {{"report_whole.txt", 0x44, {}}, {"report_short_names.txt", 0x04, {"leaf", "inner"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.golden);
    const QString path = dir.filePath(QString::fromLatin1(c.golden));
    ASSERT_EQ(Export(path, c.options, c.items), 0);
    QFile got(path), want(QStringLiteral(ZELTA_SOURCE_DIR "/tests/app/profile/data/") + c.golden);
    ASSERT_TRUE(got.open(QIODevice::ReadOnly));
    ASSERT_TRUE(want.open(QIODevice::ReadOnly));
    // A source file named by its full path: "@SRC@" and the path below the
    // checkout, its column as wide as before.
    QStringList lines = QString::fromUtf8(got.readAll()).split(QLatin1Char('\n'));
    const QString source = QStringLiteral(ZELTA_SOURCE_DIR);
    for (QString& l : lines) {
      if (!l.startsWith(source + QLatin1Char('/'))) continue;
      const int bar = l.indexOf(QLatin1Char('|'));
      ASSERT_GT(bar, source.size()) << l.toStdString();
      l = QStringLiteral("@SRC@") + l.mid(source.size(), bar - source.size()) + QString(source.size() - 5, QLatin1Char(' ')) +
          l.mid(bar);
    }
    EXPECT_EQ(lines.join(QLatin1Char('\n')).toStdString(), QString::fromUtf8(want.readAll()).toStdString());
  }
  CCodeProfileExportDialog::TodayHook = nullptr;
}
