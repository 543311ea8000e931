// File search, symbol relocation and log file commands from the console and
// the socket: register description files reaching the project and the
// windows, root and search paths, aliases and substitutes on temporary
// trees, relocations checked against nm, and the two log files.
#include <optional>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMutexLocker>

#include "commands/cmdrun.h"
#include "common/services_guard.h"
#include "common/shell.h"
#include "elf/parser/elf_query.h"
#include "foundation/app/cmdids.h"
#include "foundation/files/filefinder.h"
#include "handlers_env.h"
#include "handlers_target.h"
#include "proginfo/proginfo.h"
#include "project/prjservices.h"
#include "project/project.h"
#include "ui/mainwindow/cmd_hosts.h"
#include "ui/mainwindow/mainwindow_hooks.h"
#include "ui/windows/code/dasmwindow.h"

namespace {

using handlers::ROW;

void _Touch(const QString& path) {
  QDir().mkpath(path.left(path.lastIndexOf(QLatin1Char('/'))));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("int x;\n");
}

// The windows' refresh and Init calls, counted.
int _initCalls = 0;
int _refreshCalls = 0;
void (*_realInit)() = nullptr;
void _CountInit() {
  _initCalls++;
  if (_realInit) _realInit();
}
void _CountRefresh() { _refreshCalls++; }

class PathCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    root = handlers::TempDir() + QStringLiteral("/paths_") +
           QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
    QDir().mkpath(root);
    projectGuard.emplace(PROJECT_SetServices, PROJECT_GetServices);
    _realInit = (*projectGuard)->initWindows;
    (*projectGuard)->initWindows = _CountInit;
    windowCalls = MW_GetWindowCalls();
    windowCalls.refreshSourceFiles = _CountRefresh;
    savedCalls = MW_SetWindowCalls(&windowCalls);
    _initCalls = _refreshCalls = 0;
  }
  void TearDown() override {
    projectGuard.reset();
    MW_SetWindowCalls(savedCalls);
  }
  QString root;
  std::optional<TEST_ServicesGuard<PROJECT_SERVICES>> projectGuard;
  MW_WINDOW_CALLS windowCalls;
  const MW_WINDOW_CALLS* savedCalls = nullptr;
};

TEST_F(PathCommands, SvdFilesReachTheProjectAndTheWindows) {
  const QString svd = QStringLiteral(ZELTA_BIN_DIR "/Config/CPU/Cortex-M3.svd");
  ASSERT_TRUE(QFile::exists(svd));
  _Touch(root + QStringLiteral("/regs.txt"));
  CProject* project = CProject::Instance();
  const int before = project->GetSvdFiles().size();
  const QString line = QStringLiteral("Project.AddSvdFile (\"%1\")").arg(svd);
  const QString txt = QStringLiteral("Project.AddSvdFile (\"%1/regs.txt\")").arg(root);
  const QString missing = QStringLiteral("Project.AddSvdFile (\"%1/none.svd\")").arg(root);
  handlers::RunRows(
      {
          {line.toUtf8().constData(), {line + QLatin1Char(';')}, 0},
          {txt.toUtf8().constData(), {txt + QLatin1Char(';'), QStringLiteral("Invalid parameter.")}, -1},
          // A missing file is reported before its extension is looked at.
          {missing.toUtf8().constData(), {missing + QLatin1Char(';'), QStringLiteral("File not found.")}, -1},
          {"Project.AddSvdFile ()", {"Project.AddSvdFile();", "Wrong parameter count."}, -1},
          {"Project.AddSvdFile (\"a.svd\", \"b.svd\")",
           {"Project.AddSvdFile (\"a.svd\", b.svd);", "Wrong parameter count."},
           -1},
      },
      "svd");
  // Console and socket each added the file once; no duplicate check.
  const QStringList files = project->GetSvdFiles();
  ASSERT_EQ(files.size(), before + 2);
  EXPECT_EQ(files.last(), svd);
  EXPECT_EQ(_initCalls, 2);
}

TEST_F(PathCommands, RootPathsSearchPathsAliasesAndSubstitutesFindFiles) {
  CFileFinder* finder = CFileFinder::Instance();
  finder->m_reportEnabled = false;
  _Touch(root + QStringLiteral("/tree/src/rootonly.c"));
  _Touch(root + QStringLiteral("/tree/lib/searchonly.c"));
  _Touch(root + QStringLiteral("/moved/new.c"));
  _Touch(root + QStringLiteral("/checkout/server/sub.c"));

  // A relative path resolves against the roots once one holds it.
  EXPECT_FALSE(QFile::exists(finder->ResolvePath(QStringLiteral("src/rootonly.c"), false)));
  const QString addRoot = QStringLiteral("Project.AddRootPath (\"%1/tree\")").arg(root);
  handlers::RunRows({{addRoot.toUtf8().constData(), {addRoot + QLatin1Char(';')}, 0}}, "root");
  EXPECT_EQ(finder->ResolvePath(QStringLiteral("src/rootonly.c"), false), root + QStringLiteral("/tree/src/rootonly.c"));
  EXPECT_EQ(_refreshCalls, 2);

  // A relative root that exists below a known root is made absolute: "src"
  // lies below the tree, so rootonly.c resolves through it by name alone.
  handlers::Console(QStringLiteral("Project.AddRootPath \"src\""));
  EXPECT_EQ(finder->ResolvePath(QStringLiteral("rootonly.c"), false), root + QStringLiteral("/tree/src/rootonly.c"));

  // A source file name is looked for in the search paths; the windows are
  // told to look again.
  finder->AddTrackedSourcePaths({QStringLiteral("searchonly.c")});
  EXPECT_FALSE(QFile::exists(finder->ResolvePath(QStringLiteral("searchonly.c"), false)));
  _refreshCalls = 0;
  const QString addSearch = QStringLiteral("Project.AddSearchPath (\"%1/tree/lib/.\")").arg(root);
  handlers::RunRows({{addSearch.toUtf8().constData(), {addSearch + QLatin1Char(';')}, 0}}, "search");
  EXPECT_EQ(finder->ResolvePath(QStringLiteral("searchonly.c"), false), root + QStringLiteral("/tree/lib/searchonly.c"));
  EXPECT_EQ(_refreshCalls, 2);

  // The second alias of the same old path wins; the new path is cleaned.
  handlers::Console(QStringLiteral("Project.AddFileAlias (\"/old/a.c\", \"%1/moved/x/../old.c\")").arg(root));
  handlers::Console(QStringLiteral("Project.AddFileAlias (\"/old/a.c\", \"%1/moved/./new.c\")").arg(root));
  EXPECT_EQ(finder->GetFileAliases().value(QStringLiteral("/old/a.c")), root + QStringLiteral("/moved/new.c"));
  EXPECT_EQ(finder->ResolvePath(QStringLiteral("/old/a.c"), false), root + QStringLiteral("/moved/new.c"));

  // A substitute replaces the front of the program's source paths.
  finder->AddTrackedSourcePaths({QStringLiteral("/build/server/sub.c")});
  _refreshCalls = 0;
  const QString substitute = QStringLiteral("Project.AddPathSubstitute (\"/build\", \"%1/checkout\")").arg(root);
  handlers::RunRows({{substitute.toUtf8().constData(), {substitute + QLatin1Char(';')}, 0}}, "substitute");
  EXPECT_EQ(finder->ResolvePath(QStringLiteral("/build/server/sub.c"), false),
            root + QStringLiteral("/checkout/server/sub.c"));
  EXPECT_EQ(_refreshCalls, 2);

  handlers::RunRows(
      {
          {"Project.AddRootPath ()", {"Project.AddRootPath();", "Wrong parameter count."}, -1},
          {"Project.AddSearchPath (\"a\", \"b\")", {"Project.AddSearchPath (\"a\", b);", "Wrong parameter count."}, -1},
          {"Project.AddFileAlias (\"a\")", {"Project.AddFileAlias (\"a\");", "Wrong parameter count."}, -1},
          {"Project.AddPathSubstitute (\"a\", \"b\", \"c\")",
           {"Project.AddPathSubstitute (\"a\", \"b\", c);", "Wrong parameter count."},
           -1},
      },
      "path errors");
  finder->m_reportEnabled = true;
}

// The address nm gives a symbol, and its size.
bool _NmSymbol(const std::string& elf, const char* name, U64* address, U64* size) {
  for (const std::string& line : testcommon::Lines(testcommon::Shell("arm-none-eabi-nm -S " + elf))) {
    char type = 0;
    unsigned long long a = 0, s = 0;
    char sym[256] = {};
    if (sscanf(line.c_str(), "%llx %llx %c %255s", &a, &s, &type, sym) == 4 && strcmp(sym, name) == 0) {
      *address = a;
      *size = s;
      return true;
    }
  }
  return false;
}

class Relocation : public ::testing::Test {
 protected:
  void SetUp() override {
    QMutexLocker lock(&ProgramInfoMutex);
    ELF_Close();
    ELFAPI_ClearRelocRanges();
  }
  void TearDown() override {
    QMutexLocker lock(&ProgramInfoMutex);
    ELF_Close();
    ELFAPI_ClearRelocRanges();
  }
  static void Open() {
    QMutexLocker lock(&ProgramInfoMutex);
    ASSERT_EQ(ELF_Open(QString::fromStdString(elf)), 0);
  }
  static U64 MainAddress() {
    QMutexLocker lock(&ProgramInfoMutex);
    return ELF_GetSymAddr(ELF_GetMainFunc());
  }
  static inline const std::string elf = handlers::Fixture("demo_cm3_O0_dw5", ".elf");
};

TEST_F(Relocation, EverythingMovesByTheOffset) {
  U64 nmMain = 0, nmSize = 0;
  ASSERT_TRUE(_NmSymbol(elf, "main", &nmMain, &nmSize));
  handlers::Console(QStringLiteral("Project.RelocateSymbols (\"*\", 0x1000)"));
  ASSERT_EQ(ELFAPI_GetRelocRangeCount(), 1u);
  EXPECT_EQ(ELFAPI_GetRelocRange(0)->offset, 0x1000);
  Open();
  EXPECT_EQ(MainAddress(), (nmMain & ~1ull) + 0x1000);
  // The disassembly shows main where the relocation put it.
  const handlers::RUN shown = handlers::Console(QStringLiteral("Show.Disassembly (\"main\")"));
  EXPECT_EQ(shown.result, 0) << shown.lines.join('|').toStdString();
  EXPECT_EQ(Core::DataSplitAddr, (nmMain & ~1ull) + 0x1000);
}

TEST_F(Relocation, ASymbolGivenBeforeTheOpenResolvesAtTheOpen) {
  // The core plug-in tells the reader how function symbols are aligned.
  handlers::ConnectTarget();
  U64 nmMain = 0, nmSize = 0;
  ASSERT_TRUE(_NmSymbol(elf, "main", &nmMain, &nmSize));
  const handlers::RUN run = handlers::Console(QStringLiteral("Project.RelocateSymbols (\"main\", -0x100)"));
  EXPECT_EQ(run.result, 0);
  ASSERT_EQ(ELFAPI_GetRelocRangeCount(), 1u);
  // No program yet: a range that matches nothing.
  EXPECT_EQ(ELFAPI_GetRelocRange(0)->start, 0u);
  EXPECT_EQ(ELFAPI_GetRelocRange(0)->end, 0u);
  Open();
  const ELF_RELOC_RANGE* r = ELFAPI_GetRelocRange(0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->start, nmMain & ~1ull);
  EXPECT_EQ(r->end, (nmMain & ~1ull) + nmSize);
  EXPECT_EQ(r->offset, -0x100);
  EXPECT_STREQ(r->spec, "main");
  EXPECT_EQ(MainAddress(), (nmMain & ~1ull) - 0x100);
}

TEST_F(Relocation, RangesUnknownNamesAndRefusedTexts) {
  Open();
  const std::string longName(65, 'x');
  const std::string fits(64, 'y');
  const QString tooLong = QStringLiteral("Project.RelocateSymbols (\"%1\", 0x10)").arg(QString::fromStdString(longName));
  const QString fitting = QStringLiteral("Project.RelocateSymbols (\"%1\", 0x10)").arg(QString::fromStdString(fits));
  handlers::RunRows(
      {
          {"Project.RelocateSymbols (\"0x20000000-0x20001000\", -0x10)",
           {"Project.RelocateSymbols (\"0x20000000-0x20001000\", -0x10);"},
           0},
          // An unknown name adds a record that matches nothing.
          {"Project.RelocateSymbols (\"no_such_symbol\", 0x10)",
           {"Project.RelocateSymbols (\"no_such_symbol\", 0x10);"},
           0},
          {fitting.toUtf8().constData(), {fitting + QLatin1Char(';')}, 0},
          {"Project.RelocateSymbols (\"*\", 0x8000000000000000)",
           {"Project.RelocateSymbols (\"*\", 0x8000000000000000);", "Invalid parameter. \"0x8000000000000000\""},
           -1},
          // A text the record cannot hold is refused, not cut.
          {tooLong.toUtf8().constData(),
           {tooLong + QLatin1Char(';'), QStringLiteral("Invalid parameter: ") + QString::fromStdString(longName)},
           -1},
          {"Project.RelocateSymbols (\"*\")", {"Project.RelocateSymbols (\"*\");", "Wrong parameter count."}, -1},
      },
      "relocation");
  // Three accepted rows, each from the console and the socket.
  ASSERT_EQ(ELFAPI_GetRelocRangeCount(), 6u);
  const ELF_RELOC_RANGE* range = ELFAPI_GetRelocRange(0);
  EXPECT_EQ(range->start, 0x20000000u);
  EXPECT_EQ(range->end, 0x20001000u);
  EXPECT_EQ(range->offset, -0x10);
  EXPECT_EQ(ELFAPI_RelocateAddr(0x20000800, 1, 0), 0x200007F0u);
  EXPECT_EQ(ELFAPI_RelocateAddr(0x30000000, 1, 0), 0x30000000u);
  const ELF_RELOC_RANGE* unknown = ELFAPI_GetRelocRange(2);
  EXPECT_EQ(unknown->start, 0u);
  EXPECT_EQ(unknown->end, 0u);
  EXPECT_STREQ(ELFAPI_GetRelocRange(4)->spec, fits.c_str());
  // An offset that is no number (the console's parser lets none through).
  handlers::TakePrinted();
  EXPECT_EQ(CMD_Execute(CMD_PROJECT_RELOCATE_SYMBOLS, {QStringLiteral("*"), QStringLiteral("soon")}), -1);
  EXPECT_TRUE(handlers::TakePrinted().contains(QStringLiteral("Invalid parameter. \"soon\"")));
  EXPECT_EQ(ELFAPI_GetRelocRangeCount(), 6u);
}

// The console and terminal windows' log files, recorded.
QStringList _logCalls;
void _ConsoleLog(const QString& path) { _logCalls << QStringLiteral("console:") + path; }
void _TerminalLog(const QString& path) { _logCalls << QStringLiteral("terminal:") + path; }

TEST(LogFileCommands, PathsReachTheWindowsWithMacrosExpanded) {
  CMDHOST_SERVICES hosts = {};
  hosts.setConsoleLogFile = _ConsoleLog;
  hosts.setTerminalLogFile = _TerminalLog;
  TEST_ServicesGuard<CMDHOST_SERVICES> savedGuard(CMDHOST_SetServices, CMDHOST_GetServices, hosts);
  _logCalls.clear();
  const QString home = QDir::homePath();
  handlers::RunRows(
      {
          {"Project.SetConsoleLogFile (\"$(HOME)/console.log\")", {"Project.SetConsoleLogFile (\"$(HOME)/console.log\");"}, 0},
          {"Project.SetTerminalLogFile (\"$(HOME)/terminal.log\")",
           {"Project.SetTerminalLogFile (\"$(HOME)/terminal.log\");"},
           0},
          {"Project.SetTerminalLogFile (\"\")", {"Project.SetTerminalLogFile (\"\");"}, 0},
          {"Project.SetConsoleLogFile ()", {"Project.SetConsoleLogFile();", "Wrong parameter count."}, -1},
      },
      "log files");
  savedGuard.Restore();
  const QStringList expected = {
      QStringLiteral("console:") + home + QStringLiteral("/console.log"),
      QStringLiteral("console:") + home + QStringLiteral("/console.log"),
      QStringLiteral("terminal:") + home + QStringLiteral("/terminal.log"),
      QStringLiteral("terminal:") + home + QStringLiteral("/terminal.log"),
      QStringLiteral("terminal:"),
      QStringLiteral("terminal:"),
  };
  EXPECT_EQ(_logCalls, expected);
}

}  // namespace
