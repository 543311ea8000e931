// Source-line addresses and macro definitions against gdb-multiarch on the
// firmware fixtures: `info line` for every line of the demo sources, and
// `info macro` at lines of each source of the -g3 fixture. Optimised
// fixtures are in the line check too: gdb gives only its first row of a
// line, which must be one of the model's; and `info line *ADDR` where rows
// of several lines share an address.

#include <QFile>
#include <QFileInfo>
#include <unistd.h>
#include <map>
#include <set>
#include "proginfo/proginfo_store.h"
#include "proginfo_test_util.h"

using namespace pitest;

namespace {

bool HaveGdb() { return !Shell("command -v gdb-multiarch 2>/dev/null").empty(); }

// Runs gdb in batch mode over a program with one command per line of cmds.
std::vector<std::string> Gdb(const std::string& path, const std::vector<std::string>& cmds) {
  // One script per test and process: ctest runs the tests side by side.
  const std::string script = ::testing::TempDir() + "pi_gdb_" +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                             std::to_string(getpid()) + ".txt";
  FILE* f = fopen(script.c_str(), "w");
  if (!f) return {};
  for (const std::string& c : cmds) fprintf(f, "%s\n", c.c_str());
  fclose(f);
  std::vector<std::string> out = Lines(Shell("gdb-multiarch -batch -nx -x " + script + " " + path + " 2>&1"));
  remove(script.c_str());
  return out;
}

// The address of each breakpoint gdb set, by the number k of the "echo @k"
// line before its command; a breakpoint of several locations is left out.
std::map<size_t, U64> GdbBreakpoints(const std::string& path, const std::vector<std::string>& cmds) {
  std::map<size_t, U64> gdb;
  size_t at = ~(size_t)0;
  for (const std::string& l : Gdb(path, cmds)) {
    if (l.size() > 1 && l[0] == '@') at = std::stoul(l.substr(1));
    const size_t p = l.find(" at 0x");
    if (l.rfind("Breakpoint ", 0) == 0 && p != std::string::npos && l.find("locations") == std::string::npos)
      gdb[at] = std::stoull(l.substr(p + 4), nullptr, 16);
  }
  return gdb;
}

// The file number of a source of the program, by its file name.
U32 FileNoOf(const QString& name) {
  for (const QString& p : ELF_GetFilePaths())
    if (QFileInfo(p).fileName() == name) return (U32)ELF_GetFileNo(p);
  return 0xFFFFFFFFu;
}

// Number of lines of a source file of the program, read where its debug
// information says it is.
int LineCount(U32 fileNo) {
  QFile f(ELF_GetFilePath(fileNo));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  return f.readAll().count('\n');
}

const char* const kSources[] = {"main.c", "shapes.c", "calc.c"};

// gdb's `info line` for every line of the demo sources: each address gdb
// gives for a line with code is one of the model's addresses of that line,
// and a line gdb says has no code has no address of its own in the model.
TEST(GdbOracle, SourceLineAddressesAgreeWithInfoLine) {
  if (!HaveGdb()) GTEST_SKIP() << "gdb-multiarch missing";
  for (const char* program :
       {"demo_cm3_O0_dw5", "demo_rv32_O0_dw5", "demo_rv64_O0_dw5", "demo_cm3_O2_dw4", "demo_rv64gc_O2_dw5"}) {
    SCOPED_TRACE(program);
    const std::string path = Firmware(program);
    if (!Exists(path)) GTEST_SKIP() << "firmware fixture missing: " << path;
    CoreFake core(2);
    ScopedProgram open(path);
    ASSERT_EQ(open.Result(), 0);
    std::vector<std::string> cmds;
    std::vector<std::pair<U32, U32>> asked;   // file number, line
    for (const char* src : kSources) {
      const std::string name = src;
      const U32 fileNo = FileNoOf(src);
      ASSERT_NE(fileNo, 0xFFFFFFFFu) << name;
      const int n = LineCount(fileNo);
      ASSERT_GT(n, 10) << src;
      for (int line = 1; line <= n; line++) {
        cmds.push_back("info line " + name + ":" + std::to_string(line));
        asked.push_back({fileNo, (U32)line});
      }
    }
    // Answers come in order, one or more lines per question, each naming
    // its line: "Line N of "path" starts at address 0x.. <f+o> and ends at
    // 0x.. <f+o>." or "... is at address 0x.. <f> but contains no code.",
    // or "Line number N is out of range ...".
    std::map<std::pair<std::string, U32>, std::set<U64>> starts;
    std::map<std::pair<std::string, U32>, U64> noCode;   // line -> gdb's address
    for (const std::string& l : Gdb(path, cmds)) {
      unsigned line = 0;
      char file[512] = {0};
      if (sscanf(l.c_str(), "Line %u of \"%511[^\"]\"", &line, file) != 2) continue;
      const std::string base = QFileInfo(QString::fromUtf8(file)).fileName().toStdString();
      const size_t at = l.find("starts at address 0x");
      if (at != std::string::npos)
        starts[{base, line}].insert(std::stoull(l.substr(at + 18), nullptr, 16));
      else if (l.find("contains no code") != std::string::npos && l.find("is at address 0x") != std::string::npos)
        noCode[{base, line}] = std::stoull(l.substr(l.find("is at address 0x") + 14), nullptr, 16);
    }
    int withCode = 0, without = 0;
    for (const auto& q : asked) {
      const std::string base = QFileInfo(ELF_GetFilePath(q.first)).fileName().toStdString();
      const CSrcLoc loc(q.first, q.second, 0, 0);
      const QList<U64> addrs = ELF_GetSrcLineAddrs(loc);
      auto it = starts.find({base, q.second});
      if (it != starts.end()) {
        withCode++;
        EXPECT_TRUE(ELF_IsCodeLine(loc)) << base << ":" << q.second;
        for (U64 a : it->second)
          EXPECT_TRUE(addrs.contains(a)) << base << ":" << q.second << " gdb " << std::hex << a;
      } else if (noCode.count({base, q.second})) {
        // gdb answers with its first row of the line; when another row at
        // the same address empties it (optimised code), gdb says the line
        // has no code there. Where the model keeps that address for the
        // line, it names the other line there as well.
        without++;
        const U64 at = noCode[{base, q.second}];
        if (addrs.contains(at)) {
          EXPECT_GE(ELF_GetSrcLocsAtAddr(at).size(), 2) << base << ":" << q.second << " gdb: no code at "
                                                        << std::hex << at;
        }
      }
    }
    EXPECT_GT(withCode, 50);
    EXPECT_GT(without, 50);
  }
}

// The line shown for an address where rows of several lines share it
// (optimised code): gdb's `info line *ADDR` gives the last row there that
// begins a statement, whatever rows of other lines follow it, while the
// model still lists every row's location at the address.
TEST(GdbOracle, SharedAddressShowsTheLastStatementRowAsInfoLine) {
  if (!HaveGdb()) GTEST_SKIP() << "gdb-multiarch missing";
  for (const char* program : {"demo_cm3_O2_dw4", "demo_rv64gc_O2_dw5", "frames_cm3_O2", "frames_cm4f_O2"}) {
    SCOPED_TRACE(program);
    const std::string path = Firmware(program);
    if (!Exists(path)) GTEST_SKIP() << "firmware fixture missing: " << path;
    CoreFake core(2);
    ScopedProgram open(path);
    ASSERT_EQ(open.Result(), 0);
    std::vector<U64> shared;
    std::vector<std::string> cmds;
    for (size_t i = 0; i < PI.lineAddrs.size(); i++) {
      const U64 a = PI.lineAddrs[i];
      const CSrcLocs rows = ELF_GetSrcLocsAtAddr(a);
      bool several = false;
      for (const CSrcLoc& r : rows) several = several || !r.SameLine(rows.first());
      if (!several) continue;
      shared.push_back(a);
      char cmd[64];
      snprintf(cmd, sizeof cmd, "info line *0x%llx", (unsigned long long)a);
      cmds.push_back(cmd);
    }
    // "Line N of "path" starts at address 0x.. <f+o> and ends at ...", in
    // the order asked.
    std::vector<std::pair<std::string, U32>> gdb;
    for (const std::string& l : Gdb(path, cmds)) {
      unsigned line = 0;
      char file[512] = {0};
      if (sscanf(l.c_str(), "Line %u of \"%511[^\"]\"", &line, file) == 2)
        gdb.push_back({QFileInfo(QString::fromUtf8(file)).fileName().toStdString(), line});
    }
    ASSERT_EQ(gdb.size(), shared.size());
    int notLast = 0;
    for (size_t k = 0; k < shared.size(); k++) {
      const CSrcLoc ours = ELF_GetSrcLocAtAddr(shared[k]);
      EXPECT_EQ(QFileInfo(ELF_GetFilePath(ours.fileNo)).fileName().toStdString() + ":" + std::to_string(ours.line),
                gdb[k].first + ":" + std::to_string(gdb[k].second))
          << std::hex << shared[k];
      notLast += !ours.SameLine(ELF_GetSrcLocsAtAddr(shared[k]).last());
    }
    // Fixtures where the statement row is not the last row somewhere.
    EXPECT_GT(shared.size(), 10u);
    EXPECT_GT(notLast, 0);
  }
}

// gdb's answer to one `info macro`: found, and the replacement text.
struct GdbMacro {
  bool found = false;
  std::string value;
};

// Macros in force, against gdb's `info macro` after `list` has set its
// default location: every macro the model knows, at lines of each source.
TEST(GdbOracle, MacrosInForceAgreeWithInfoMacro) {
  if (!HaveGdb()) GTEST_SKIP() << "gdb-multiarch missing";
  const std::string path = Firmware("demo_cm3_O0_dw5");   // built with -g3
  if (!Exists(path)) GTEST_SKIP() << "firmware fixture missing: " << path;
  CoreFake core(2);
  ScopedProgram open(path);
  ASSERT_EQ(open.Result(), 0);
  QStringList names;
  {
    QMutexLocker lock(&ProgramInfoMutex);
    ELF_BuildMacroTable();
    names = PI.macroTable.Map().keys();
  }
  ASSERT_GT(names.size(), 100);
  // Per source: a few lines, each a `list` and one `info macro` per name,
  // closed by a name no program defines, whose answer tells gdb's line.
  std::vector<std::string> cmds;
  std::vector<std::pair<U32, QString>> asked;   // file number, name ("" = the closing probe)
  for (const char* src : kSources) {
    const U32 fileNo = FileNoOf(src);
    ASSERT_NE(fileNo, 0xFFFFFFFFu) << src;
    const int n = LineCount(fileNo);
    for (int line : {n / 3, 2 * n / 3, n - 1}) {
      cmds.push_back(std::string("list ") + src + ":" + std::to_string(line) + "," + std::to_string(line));
      for (const QString& name : names) {
        cmds.push_back("info macro " + name.left(name.indexOf('(')).toStdString());
        asked.push_back({fileNo, name});
      }
      cmds.push_back("info macro ZELTA_NO_SUCH_MACRO");
      asked.push_back({fileNo, QString()});
    }
  }
  std::vector<std::string> out = Gdb(path, cmds);
  // Answers: "Defined at P:L" [+ "  included at ..."] + "#define N V" or
  // "-DN=V"; or "The symbol `N' has no definition ..." + "at P:L".
  std::vector<GdbMacro> answers;
  std::vector<U32> probeLines;
  for (size_t i = 0; i < out.size(); i++) {
    const std::string& l = out[i];
    if (l.rfind("#define ", 0) == 0) {
      GdbMacro m;
      m.found = true;
      // "#define NAME VALUE" or "#define NAME(x) VALUE"
      size_t nameEnd = l.find(' ', 8);
      if (l.find('(', 8) < nameEnd) nameEnd = l.find(") ", 8) + 1;
      m.value = nameEnd == std::string::npos || nameEnd >= l.size() ? "" : l.substr(nameEnd + 1);
      answers.push_back(m);
    } else if (l.rfind("-D", 0) == 0) {
      GdbMacro m;
      m.found = true;
      const size_t eq = l.find('=');
      m.value = eq == std::string::npos ? "1" : l.substr(eq + 1);
      answers.push_back(m);
    } else if (l.rfind("The symbol `", 0) == 0) {
      answers.push_back(GdbMacro());
      if (i + 1 < out.size() && l.find("ZELTA_NO_SUCH_MACRO") != std::string::npos)
        probeLines.push_back((U32)atoi(out[i + 1].c_str() + out[i + 1].rfind(':') + 1));
    }
  }
  ASSERT_EQ(answers.size(), asked.size());
  // The line gdb used for each block of questions is the one its probe names.
  int agreed = 0, found = 0;
  size_t block = 0;
  std::map<std::string, int> misses;
  for (size_t i = 0; i < asked.size(); i++) {
    if (asked[i].second.isEmpty()) {
      block++;
      continue;
    }
    ASSERT_LT(block, probeLines.size());
    const CSrcLoc loc(asked[i].first, probeLines[block], 0, 0);
    bool has = false;
    int count = 0;
    const MACRO_DEF d = ELF_GetMacroDef(asked[i].second, loc, &has, &count);
    const std::string value = d.value.trimmed().toStdString();
    std::string want = answers[i].value;
    while (!want.empty() && want.back() == ' ') want.pop_back();
    // A macro the whole program defines once applies everywhere, also in
    // units that never include its header: the model finds more than gdb.
    const bool onlyDefinition = has && !answers[i].found && count == 1;
    if (onlyDefinition || (has == answers[i].found && (!has || value == want))) {
      agreed++;
      found += has;
    } else {
      misses[asked[i].second.toStdString()]++;
      if (misses.size() < 20 && misses[asked[i].second.toStdString()] == 1)
        ADD_FAILURE() << QFileInfo(ELF_GetFilePath(loc.fileNo)).fileName().toStdString() << ":" << loc.line << " "
                      << asked[i].second.toStdString() << ": gdb " << (answers[i].found ? "[" + want + "]" : "none")
                      << ", model " << (has ? "[" + value + "]" : "none");
    }
  }
  EXPECT_EQ(agreed, (int)(asked.size() - probeLines.size())) << misses.size() << " names differ";
  EXPECT_GT(found, 1000);
}

}  // namespace

// gdb's `break FUNC` for every function of each program that gdb can name
// alone: the model's breakpoint address of the function is gdb's.
TEST(GdbOracle, FunctionBreakpointAddressIsGdbs) {
  if (!HaveGdb()) GTEST_SKIP() << "gdb-multiarch missing";
  for (const char* program : {"demo_cm3_O0_dw5", "demo_cm3_O0_dw2", "demo_cm3_O2_dw4", "demo_rv32_O0_dw5",
                              "demo_rv64gc_O2_dw5", "demo_rv32_O2_gc", "demo_cm3_clang_O0_dw5", "demo_cm3_clang_O2_dw5",
                              "frames_cm3_O2", "frames_rv32_O2", "inline_cm3_O2_dw5", "calls_cm3_O2_dw5",
                              "calls_rv32_O2_dw5", "rtos_cm3_O2", "termio_cm3", "newlibio_cm4f_O2_dw5"}) {
    SCOPED_TRACE(program);
    const std::string path = Firmware(program);
    if (!Exists(path)) GTEST_SKIP() << "firmware fixture missing: " << path;
    CoreFake core(2);
    ScopedProgram open(path);
    ASSERT_EQ(open.Result(), 0);
    std::map<QString, int> count;
    std::vector<std::pair<QString, ELF_SYM_HANDLE>> funcs;
    for (ELF_SYM_HANDLE h : ELF_GetFuncList()) {
      if (ELF_GetSymAddrRange(h).size == 0) continue;
      const QString name = ELF_GetSymName(h);
      // Linker stubs (veneers, thunks) gdb reads instruction by instruction.
      if (name.isEmpty() || name.contains(':') || name.contains('(') || name.contains("Thunk") ||
          name.contains("veneer"))
        continue;
      if (count[name]++ == 0) funcs.push_back({name, h});
    }
    std::vector<std::string> cmds;
    for (size_t k = 0; k < funcs.size(); k++) {
      cmds.push_back("echo @" + std::to_string(k) + "\\n");
      cmds.push_back("break " + funcs[k].first.toStdString());
    }
    const std::map<size_t, U64> gdb = GdbBreakpoints(path, cmds);
    int compared = 0;
    for (size_t k = 0; k < funcs.size(); k++) {
      if (count[funcs[k].first] > 1 || !gdb.count(k)) continue;
      compared++;
      const U64 start = ELF_GetSymAddrRange(funcs[k].second).start;
      EXPECT_EQ(ELF_GetFuncBreakAddr(funcs[k].second), gdb.at(k))
          << funcs[k].first.toStdString() << " starts at " << std::hex << start;
      // By its name, as a run to the function or the start-up breakpoint
      // asks.
      EXPECT_EQ(ELF_GetNamedFuncBreakAddr(funcs[k].first, start), gdb.at(k))
          << funcs[k].first.toStdString() << " by name, starts at " << std::hex << start;
    }
    EXPECT_GT(compared, 5);
  }
}

// gdb's `break FILE:LINE` on the opening line of every function of each
// program (the line of the row at the function's first address, where gdb
// finds that one place alone): a breakpoint on the line stops where gdb's
// does, past the prologue where gdb skips one, and so does the location
// text of the line.
TEST(GdbOracle, OpeningLineBreakpointAddressIsGdbs) {
  if (!HaveGdb()) GTEST_SKIP() << "gdb-multiarch missing";
  int moved = 0;
  for (const char* program : {"demo_cm3_O0_dw5", "demo_cm3_O0_dw2", "demo_cm3_O2_dw4", "demo_rv32_O0_dw5",
                              "demo_rv64gc_O2_dw5", "demo_cm3_clang_O0_dw5", "demo_cm3_clang_O2_dw5", "frames_cm3_O2",
                              "calls_cm3_O2_dw5", "cxx_cm3_O0_dw5", "names_cm3_O0_dw5", "twice_cm3_O0_dw5"}) {
    SCOPED_TRACE(program);
    const std::string path = Firmware(program);
    if (!Exists(path)) GTEST_SKIP() << "firmware fixture missing: " << path;
    CoreFake core(2);
    ScopedProgram open(path);
    ASSERT_EQ(open.Result(), 0);
    struct Case {
      QString name;
      U64 start;
      CSrcLoc line;
    };
    std::vector<Case> cases;
    std::set<std::pair<U32, U32>> lines;
    for (ELF_SYM_HANDLE h : ELF_GetFuncList()) {
      const CAddrRange r = ELF_GetSymAddrRange(h);
      if (r.size == 0 || !ELF_IsDieHandle(h)) continue;
      const CSrcLoc loc = ELF_GetSrcLocAtAddr(r.start);
      if (!loc.IsValid() || !lines.insert({loc.fileNo, loc.line}).second) continue;
      cases.push_back({ELF_GetSymName(h), r.start, CSrcLoc(loc.fileNo, loc.line)});
    }
    std::vector<std::string> cmds;
    for (size_t k = 0; k < cases.size(); k++) {
      cmds.push_back("echo @" + std::to_string(k) + "\\n");
      cmds.push_back("break " + ELF_GetFilePath(cases[k].line.fileNo).toStdString() + ":" +
                     std::to_string(cases[k].line.line));
    }
    const std::map<size_t, U64> gdb = GdbBreakpoints(path, cmds);
    int compared = 0;
    for (size_t k = 0; k < cases.size(); k++) {
      if (!gdb.count(k)) continue;
      const Case& c = cases[k];
      const QString text = c.line.ToFilePathText();
      SCOPED_TRACE(c.name.toStdString() + " " + text.toStdString());
      compared++;
      moved += gdb.at(k) != c.start;
      EXPECT_EQ(ELF_GetLineBreakAddr(c.start), gdb.at(k)) << std::hex << "starts at " << c.start;
      if (ELF_GetLocationTextAddr(text) == c.start) {
        EXPECT_EQ(ELF_GetNamedFuncBreakAddr(text, c.start), gdb.at(k)) << std::hex << "starts at " << c.start;
      }
    }
    EXPECT_GT(compared, 3);
  }
  // The unoptimised programs move their opening lines past the prologue.
  EXPECT_GT(moved, 10);
}
