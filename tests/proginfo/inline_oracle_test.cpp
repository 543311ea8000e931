// Inline chains and lines of optimised code against llvm-addr2line: at
// every line-table row and at 10,000 random code addresses, the functions
// containing an address (innermost first) and the line of each frame must
// be those addr2line gives, also in a program linked with --gc-sections.
// Declaration lines are checked against dwarfdump.

#include <QFileInfo>
#include <algorithm>
#include <cinttypes>
#include <fstream>
#include <map>
#include <set>
#include "elf/dwarf/dwarf.h"
#include "elf/parser/elf_model.h"
#include "proginfo/proginfo_store.h"
#include "proginfo_test_util.h"

using namespace pitest;

namespace {

struct Frame {
  std::string func;  // "??" when no function holds the address
  std::string file;  // file name only; "??" when no line
  unsigned line;
  bool operator==(const Frame& o) const { return func == o.func && file == o.file && line == o.line; }
};
typedef std::vector<Frame> Chain;

std::string Text(const Chain& c) {
  std::string t;
  for (const Frame& f : c) t += (t.empty() ? "" : " <- ") + f.func + "@" + f.file + ":" + std::to_string(f.line);
  return t;
}

std::string BaseName(const std::string& path) {
  size_t s = path.find_last_of('/');
  return s == std::string::npos ? path : path.substr(s + 1);
}

// Addresses of every row of the line tables but the ends of sequences.
std::vector<U64> RowAddresses(const std::string& path) {
  std::set<U64> rows;
  for (const std::string& l : Lines(Shell("llvm-dwarfdump-14 --debug-line " + path + " 2>/dev/null"))) {
    unsigned long long a = 0;
    if (l.rfind("0x", 0) != 0 || l.find("end_sequence") != std::string::npos) continue;
    if (sscanf(l.c_str(), "0x%llx", &a) == 1) rows.insert(a);
  }
  return std::vector<U64>(rows.begin(), rows.end());
}

// Even addresses drawn from the executable sections, fixed seed.
std::vector<U64> RandomCodeAddresses(const std::string& path, int count) {
  std::vector<std::pair<U64, U64>> code;
  for (const std::string& l : Lines(Shell("readelf -SW " + path + " 2>/dev/null"))) {
    char name[64], type[32], flags[16];
    unsigned long long addr, off, size;
    unsigned es;
    const char* p = strchr(l.c_str(), ']');
    if (!p || sscanf(p + 1, " %63s %31s %llx %llx %llx %x %15s", name, type, &addr, &off, &size, &es, flags) != 7)
      continue;
    if (strchr(flags, 'X') && strchr(flags, 'A') && size > 0) code.push_back({addr, size});
  }
  std::vector<U64> out;
  U64 total = 0;
  for (const auto& c : code) total += c.second;
  if (!total) return out;
  U64 x = 0x2545F4914F6CDD1DULL;
  for (int i = 0; i < count; i++) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    U64 r = (x % total) & ~1ull;
    for (const auto& c : code) {
      if (r < c.second) {
        out.push_back(c.first + r);
        break;
      }
      r -= c.second;
    }
  }
  return out;
}

// llvm-addr2line's chain of every address, innermost frame first.
std::vector<Chain> Addr2line(const std::string& path, const std::vector<U64>& addrs,
                             const std::string& names = "short") {
  // One list per program: the fixtures' cases run in parallel.
  std::string list = std::string(ZELTA_BINARY_DIR) + "/tests/proginfo/inline_oracle_" + BaseName(path) + ".txt";
  {
    std::ofstream f(list);
    for (U64 a : addrs) f << "0x" << std::hex << a << "\n";
  }
  std::vector<std::string> out =
      Lines(Shell("llvm-addr2line-14 -a -i --functions=" + names + " -e " + path + " < " + list + " 2>/dev/null"));
  std::vector<Chain> chains;
  for (size_t i = 0; i < out.size(); i++) {
    if (out[i].rfind("0x", 0) == 0) {
      chains.emplace_back();
      continue;
    }
    if (chains.empty() || i + 1 >= out.size()) break;
    const std::string& loc = out[++i];
    size_t colon = loc.rfind(':');
    std::string file = loc.substr(0, colon);
    unsigned line = colon == std::string::npos ? 0 : (unsigned)atoi(loc.c_str() + colon + 1);
    chains.back().push_back({out[i - 1], line ? BaseName(file) : "??", line});
  }
  return chains;
}

// The last row's location at the address or of the row before it, as
// addr2line gives it. (Where rows of several lines share an address a stop
// shows the last statement row instead; GdbOracle checks that one.)
CSrcLoc LastRowLoc(U64 a) {
  const CSrcLoc shown = ELF_GetSrcLocAtAddr(a);
  size_t i = PI.lineAddrs.LowerBound(a);
  if (!shown.IsValid() || (i == PI.lineAddrs.size() || PI.lineAddrs[i] != a ? i-- == 0 : false)) return shown;
  const CSrcLocs rows = PI_LocsAt(PI.lineAddrs[i]);
  return rows.isEmpty() ? shown : rows.last();
}

// The store's chain: the functions at the address outermost first, turned
// round; the innermost frame takes the line at the address, each outer one
// the call site of the expansion inside it.
Chain StoreChain(U64 a) {
  Chain c;
  ELF_SYM_HANDLES funcs = ELF_GetFuncsAtAddr(a);
  funcs.removeAll(0);
  CSrcLoc loc = LastRowLoc(a);
  if (funcs.isEmpty()) {
    c.push_back({"??", loc.line ? QFileInfo(ELF_GetFilePath(loc.fileNo)).fileName().toStdString() : "??",
                 loc.line});
    return c;
  }
  for (int k = funcs.size() - 1; k >= 0; k--) {
    std::string file = loc.line ? QFileInfo(ELF_GetFilePath(loc.fileNo)).fileName().toStdString() : "??";
    c.push_back({ELF_GetSymName(funcs[k]).toStdString(), file, loc.line});
    loc = ELF_GetInlineCallSrcLoc(funcs[k]);
  }
  return c;
}

// Chains equal but for what addr2line cannot name: a function whose entry
// has a linkage name only (a static initialiser, a thunk) is "??" in its
// short names, and a row of line 0 (code of no line) gives line 0 where
// the store keeps the line before it.
bool SameChain(const Chain& want, const Chain& linkage, const Chain& got) {
  if (want.size() != got.size() || linkage.size() != want.size()) return false;
  for (size_t k = 0; k < want.size(); k++) {
    const Frame &w = want[k], &g = got[k];
    bool func = w.func == g.func || (w.func == "??" && linkage[k].func != "??" && g.func != "??");
    bool line = (w.file == g.file && w.line == g.line) || (k == 0 && w.line == 0);
    if (!func || !line) return false;
  }
  return true;
}

// Function symbols of the program with demangled names, from llvm-nm.
struct FuncSymbol {
  U64 start, size;
  std::string name;
};

std::vector<FuncSymbol> FuncSymbols(const std::string& path) {
  std::vector<FuncSymbol> out;
  for (const std::string& l : Lines(Shell("llvm-nm-14 -C -S --defined-only " + path + " 2>/dev/null"))) {
    unsigned long long a = 0, n = 0;
    char type = 0;
    int used = 0;
    if (sscanf(l.c_str(), "%llx %llx %c %n", &a, &n, &type, &used) == 3 && used && strchr("tTwW", type))
      out.push_back({a & ~1ull, n, l.substr((size_t)used)});
  }
  return out;
}

// Function symbols covering an address.
std::vector<FuncSymbol> FuncSymbolsAt(const std::vector<FuncSymbol>& symbols, U64 a) {
  std::vector<FuncSymbol> out;
  for (const FuncSymbol& s : symbols)
    if (a >= s.start && a - s.start < s.size) out.push_back(s);
  return out;
}

// Whether a demangled symbol name is that of a function of the short name
// addr2line gives ("scale" for "zelta::scale(int)", "f" for "f.constprop.0").
bool SymbolIsNamed(const std::string& symbol, const std::string& name) {
  if (symbol == name || symbol.rfind(name + ".", 0) == 0 || symbol.rfind(name + "(", 0) == 0) return true;
  return symbol.find("::" + name + "(") != std::string::npos;
}

// The sequences of the line tables, from llvm-dwarfdump: rows with file
// names, up to the end of each sequence.
struct Sequence {
  U64 start = 0, end = 0;
  std::vector<std::pair<U64, Frame>> rows;  // address, file and line
};

std::vector<Sequence> Sequences(const std::string& path) {
  std::vector<Sequence> out;
  std::map<unsigned, std::string> files;
  Sequence cur;
  int fileNo = -1;
  for (const std::string& l : Lines(Shell("llvm-dwarfdump-14 --debug-line " + path + " 2>/dev/null"))) {
    unsigned long long a = 0;
    unsigned line = 0, column = 0, file = 0, n = 0;
    char name[1024];
    if (l.rfind("debug_line[", 0) == 0) {
      files.clear();
    } else if (sscanf(l.c_str(), "file_names[ %u]:", &n) == 1) {
      fileNo = (int)n;
    } else if (fileNo >= 0 && sscanf(l.c_str(), " name: \"%1023[^\"]\"", name) == 1) {
      files[(unsigned)fileNo] = BaseName(name);
      fileNo = -1;
    } else if (sscanf(l.c_str(), "0x%llx %u %u %u", &a, &line, &column, &file) == 4) {
      if (cur.rows.empty()) cur.start = a;
      if (l.find("end_sequence") != std::string::npos) {
        cur.end = a;
        out.push_back(cur);
        cur = Sequence();
      } else {
        cur.rows.push_back({a, {"", line ? files[file] : "??", line}});
      }
    }
  }
  return out;
}

// File and line at an address from the longest sequence inside a function
// symbol: the code of the function the symbol places there.
Frame LineInSymbol(const std::vector<Sequence>& sequences, const FuncSymbol& symbol, U64 a) {
  const Sequence* best = nullptr;
  for (const Sequence& q : sequences)
    if (q.start >= symbol.start && q.end <= symbol.start + symbol.size && a >= q.start && a < q.end &&
        (!best || q.end - q.start > best->end - best->start))
      best = &q;
  Frame f{"", "??", 0};
  if (best)
    for (const auto& r : best->rows)
      if (r.first <= a) f = r.second;
  return f;
}

struct OracleFixture {
  const char* name;
  U32 alignment;
};

class InlineOracle : public ::testing::TestWithParam<OracleFixture> {};

TEST_P(InlineOracle, ChainsAndLinesEqualAddr2line) {
  std::string path = Firmware(GetParam().name);
  PI_REQUIRE_FIRMWARE(path);
  pitest::CoreFake core(GetParam().alignment);
  ScopedProgram program(path);
  ASSERT_EQ(program.Result(), 0);
  std::vector<U64> addrs = RowAddresses(path);
  size_t rows = addrs.size();
  ASSERT_GT(rows, 20u);
  std::vector<U64> random = RandomCodeAddresses(path, 10000);
  ASSERT_EQ(random.size(), 10000u);
  addrs.insert(addrs.end(), random.begin(), random.end());
  std::vector<Chain> expected = Addr2line(path, addrs);
  ASSERT_EQ(expected.size(), addrs.size());
  std::vector<Chain> linkage = Addr2line(path, addrs, "linkage");
  ASSERT_EQ(linkage.size(), addrs.size());
  std::vector<FuncSymbol> symbols = FuncSymbols(path);
  std::vector<Sequence> sequences = Sequences(path);
  int differ = 0, inlined = 0;
  for (size_t i = 0; i < addrs.size(); i++) {
    const Chain& want = expected[i];
    Chain got = StoreChain(addrs[i]);
    if (want.size() > 1) inlined++;
    if (got == want || SameChain(want, linkage[i], got)) continue;
    // The listed exceptions. Code without a subprogram entry of its own
    // (assembler start-up and library routines, a literal pool after a
    // function, an assembler routine whose entry starts at its Thumb
    // address): addr2line names no function, the store one the symbol
    // table places there (of aliases and overlapping symbols, any).
    ELF_SYM_HANDLES funcs = ELF_GetFuncsAtAddr(addrs[i]);
    funcs.removeAll(0);
    std::vector<FuncSymbol> owners = FuncSymbolsAt(symbols, addrs[i]);
    bool noDwarfFunc = want.size() == 1 && want[0].func == "??";
    bool oracleSymbol = false, symbolsOnly = true;
    for (const FuncSymbol& o : owners) oracleSymbol = oracleSymbol || (want.size() == 1 && SymbolIsNamed(o.name, want[0].func));
    for (const Frame& g : got) {
      bool named = false;
      for (const FuncSymbol& o : owners) named = named || SymbolIsNamed(o.name, g.func);
      symbolsOnly = symbolsOnly && named;
    }
    if ((noDwarfFunc || oracleSymbol) && symbolsOnly && got[0].line == want[0].line) continue;
    // Alignment padding between functions: addr2line gives the last row
    // of the sequence before, the store no line, as no function holds it.
    if (noDwarfFunc && funcs.isEmpty()) continue;
    // Debug information of a function the linker removed lies at 0 over
    // other code, and addr2line may name the removed function and give a
    // line of its code. There the store must name the function the symbol
    // table places at the address (none where it places none) and give the
    // line of that function's code.
    bool oracleRemoved = want.back().func != "??";
    for (const FuncSymbol& o : owners) oracleRemoved = oracleRemoved && !SymbolIsNamed(o.name, want.back().func);
    if (oracleRemoved && owners.empty() && funcs.isEmpty()) continue;
    if (oracleRemoved && !owners.empty() && !funcs.isEmpty()) {
      U64 outer = ELF_GetSymAddrRange(funcs.first()).start;
      Frame line = LineInSymbol(sequences, owners.front(), addrs[i]);
      bool placed = false;
      for (const FuncSymbol& o : owners) placed = placed || o.start == outer;
      if (placed && (line.line == 0 || (got.front().file == line.file && got.front().line == line.line))) continue;
    }
    if (++differ <= 20)
      ADD_FAILURE() << (i < rows ? "row " : "random ") << std::hex << addrs[i] << ": addr2line " << Text(want)
                    << ", store " << Text(got);
  }
  EXPECT_EQ(differ, 0);
  EXPECT_GT(inlined, 0);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, InlineOracle,
                         ::testing::Values(OracleFixture{"inline_cm3_O2_dw5", 2}, OracleFixture{"inline_rv64_O2_dw5", 2},
                                           OracleFixture{"zero_cm3_O1_dw5", 2}, OracleFixture{"lines_cm3_O2_dw5", 2},
                                           OracleFixture{"demo_rv32_O2_gc", 2}, OracleFixture{"newlib_cm4f_O2_dw5", 2},
                                           OracleFixture{"cxx_cm3_clang_O2_gc", 2}),
                         [](const ::testing::TestParamInfo<OracleFixture>& i) { return std::string(i.param.name); });

}  // namespace

namespace {

// Declaration lines of 128 and up, written as one- or two-byte constants,
// against llvm-dwarfdump: every subprogram with a DW_AT_decl_line of its
// own must give that line, not a negative number read as unsigned.
TEST(DeclLineOracle, FunctionDeclLinesEqualDwarfdump) {
  struct Case {
    const char* fixture;
    std::vector<unsigned> mustSee;  // lines the fixture is built to hold
  };
  const Case cases[] = {
      {"lines_cm3_O2_dw5", {200, 241, 242, 40000, 40001, 50000}},
      {"newlib_cm4f_O2_dw5", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    std::string path = Firmware(c.fixture);
    PI_REQUIRE_FIRMWARE(path);
    pitest::CoreFake core(2);
    ScopedProgram program(path);
    ASSERT_EQ(program.Result(), 0);
    // Offset of each subprogram with its own declaration line.
    std::map<U64, unsigned> want;
    U64 offset = 0;
    bool subprogram = false;
    for (const std::string& l : Lines(Shell("llvm-dwarfdump-14 --debug-info " + path + " 2>/dev/null"))) {
      unsigned long long o = 0;
      unsigned line = 0;
      if (sscanf(l.c_str(), "0x%llx:", &o) == 1) {
        offset = o;
        subprogram = l.find("DW_TAG_subprogram") != std::string::npos;
      } else if (subprogram && sscanf(l.c_str(), " DW_AT_decl_line (%u)", &line) == 1) {
        want[offset] = line;
      }
    }
    std::set<unsigned> seen;
    int compared = 0;
    for (ELF_SYM_HANDLE h : ELF_GetFuncList()) {
      DwarfDie* die = ELF_IsDieHandle(h) ? ELFAPI_HandleDie(h, nullptr) : nullptr;
      std::map<U64, unsigned>::const_iterator w = die ? want.find(die->offset) : want.end();
      if (w == want.end()) continue;
      compared++;
      seen.insert(w->second);
      EXPECT_EQ(ELF_GetDieSrcLoc(h, 0).line, w->second) << ELF_GetSymName(h).toStdString();
    }
    EXPECT_GT(compared, 3);
    for (unsigned line : c.mustSee) EXPECT_TRUE(seen.count(line)) << "no function declared at " << line;
  }
}

}  // namespace
