// Opens the firmware fixtures and checks the store against nm, addr2line
// and readelf.

#include <QFileInfo>
#include <map>
#include <set>
#include "elf/parser/elf_query.h"
#include "foundation/data/image.h"
#include "foundation/data/ranges.h"
#include "proginfo/proginfo_hooks.h"
#include "proginfo/proginfo_store.h"
#include "proginfo_test_util.h"

using namespace pitest;

namespace {

struct Program {
  const char* name;
  U32 alignment;    // instruction alignment of the target core
  bool optimised;   // inline expansions expected
};

const Program kPrograms[] = {
    {"demo_cm3_O0_dw5", 2, false},      {"demo_cm3_O2_dw4", 2, true},
    {"demo_cm3_O0_dw2", 2, false},      {"demo_rv32_O0_dw5", 2, false},
    {"demo_rv64_O0_dw5", 2, false},     {"demo_cm3_clang_O2_dw5", 2, true},
    {"cxx_cm3_O0_dw5", 2, false},       {"cxx_cm3_O0_dw4_types", 2, false},
    {"demo_cm3be_O0_dw5", 2, false},
};

class FirmwareOracle : public ::testing::TestWithParam<Program> {
 protected:
  void SetUp() override {
    m_path = Firmware(GetParam().name);
    if (!Exists(m_path)) GTEST_SKIP() << "firmware fixture missing: " << m_path;
    m_core.reset(new pitest::CoreFake(GetParam().alignment));
    ASSERT_EQ(ELF_Open(QString::fromStdString(m_path)), 0);
  }
  void TearDown() override {
    ELF_Close();
    m_core.reset();
  }
  // Function symbols of nm with a size, at their aligned address.
  std::map<U64, NmSym> Functions() {
    std::map<U64, NmSym> m;
    for (const NmSym& s : Nm(m_path))
      if ((s.type == 'T' || s.type == 't' || s.type == 'W') && s.size > 0 && s.name[0] != '$')
        m[s.addr & ~(U64)(GetParam().alignment - 1)] = s;
    return m;
  }
  std::string m_path;
  std::unique_ptr<pitest::CoreFake> m_core;   // the core as the parameter configures it
};

TEST_P(FirmwareOracle, EveryFunctionSymbolIsFoundAtItsAddress) {
  std::map<U64, NmSym> funcs = Functions();
  ASSERT_FALSE(funcs.empty());
  for (const auto& f : funcs) {
    ELF_SYM_HANDLE h = ELF_GetFuncAtAddr(f.first, true);
    ASSERT_NE(h, 0u) << f.second.name;
    EXPECT_TRUE(ELF_IsFunction(h)) << f.second.name;
    // libgcc's assembler routines have secondary entry points inside an
    // enclosing routine; those are found as the enclosing one.
    if (f.second.name.rfind("__", 0) == 0 && ELF_GetSymAddrRange(h).start < f.first) continue;
    EXPECT_EQ(ELF_GetSymAddrRange(h).start, f.first) << f.second.name;
    // The last byte is inside, the byte after it is not.
    const U64 size = ELF_GetSymAddrRange(h).size;
    EXPECT_EQ(size, f.second.size) << f.second.name;
    EXPECT_TRUE(ELF_GetFuncsAtAddr(f.first + f.second.size - 1).contains(h)) << f.second.name;
    EXPECT_FALSE(ELF_GetFuncsAtAddr(f.first + size).contains(h)) << f.second.name;
  }
  EXPECT_LE(LowestFuncSymAddr, funcs.begin()->first);
  EXPECT_GE(HighestFuncSymAddr, funcs.rbegin()->first);
}

// Every ELF symbol with a size, size 1 included, against nm -S: found at its
// address (functions at their aligned one) with nm's size, and a function's
// last byte found inside it.
TEST_P(FirmwareOracle, EverySymbolHasTheAddressAndSizeOfNm) {
  const U64 mask = ~(U64)(GetParam().alignment - 1);
  int checked = 0, ones = 0;
  for (const NmSym& s : Nm(m_path)) {
    if (s.size == 0 || s.name[0] == '$') continue;
    const bool code = s.type == 'T' || s.type == 't' || s.type == 'W' || s.type == 'w';
    const U64 a = code ? s.addr & mask : s.addr;
    ELF_SYM_HANDLE h = 0;
    bool funcThere = false;
    for (ELF_SYM_HANDLE x : ELF_FindSymbolsByAddr(a, false, false, true)) {
      funcThere = funcThere || PI_IsFunctionLikeElfSym(x);
      if (const char* n = ELFAPI_GetSymName(x))
        if (s.name == n) h = x;
    }
    ASSERT_NE(h, 0u) << s.name << " at " << std::hex << a;
    // The one symbol an address gives is a function where one starts there.
    if (funcThere) {
      EXPECT_TRUE(PI_IsFunctionLikeElfSym(ELF_GetElfSymAtAddr(a))) << s.name;
    }
    const CAddrRange r = ELF_GetSymAddrRange(h);
    EXPECT_EQ(r.start, a) << s.name;
    EXPECT_EQ(r.size, s.size) << s.name;
    if (code) {
      ELF_SYM_HANDLE f = ELF_GetFuncAtAddr(a + s.size - 1, true);
      ASSERT_NE(f, 0u) << s.name;
      const CAddrRange fr = ELF_GetSymAddrRange(f);
      EXPECT_TRUE(fr.start <= a && a + s.size <= fr.start + fr.size) << s.name << " in " << ELF_GetSymName(f).toStdString();
    }
    checked++;
    ones += s.size == 1;
  }
  EXPECT_GT(checked, 20);
  RecordProperty("sizeOne", ones);
}

// Optimised code has rows that are no statements, which the store leaves
// out on purpose and addr2line does not: exact agreement is for -O0 code.
class PlainOracle : public FirmwareOracle {};
class OptimisedOracle : public FirmwareOracle {};

TEST_P(PlainOracle, AddressToLineAgreesWithAddr2line) {
  std::map<U64, NmSym> funcs = Functions();
  std::string cmd = "llvm-addr2line-14 -e " + m_path;
  std::vector<U64> addrs;
  for (const auto& f : funcs) {
    // A few addresses inside each function, on instruction boundaries.
    for (U64 off : {U64(0), f.second.size / 2 & ~U64(1), f.second.size - 2}) {
      addrs.push_back(f.first + off);
      char buf[32];
      snprintf(buf, sizeof buf, " 0x%llx", (unsigned long long)(f.first + off));
      cmd += buf;
    }
  }
  std::vector<std::string> out = Lines(Shell(cmd + " 2>/dev/null"));
  ASSERT_EQ(out.size(), addrs.size());
  int compared = 0, agreed = 0;
  for (size_t i = 0; i < addrs.size(); i++) {
    size_t colon = out[i].rfind(':');
    std::string file = out[i].substr(0, colon);
    unsigned line = (unsigned)atoi(out[i].c_str() + colon + 1);
    // libgcc comes optimised as well.
    if (line == 0 || file.find("/firmware/") == std::string::npos) continue;
    // Only row starts are exact: inside a row the store borrows the row
    // of at most 256 bytes before, as addr2line does.
    CSrcLoc loc = ELF_GetSrcLocAtAddr(addrs[i]);
    compared++;
    if (loc.line == line && QFileInfo(ELF_GetFilePath(loc.fileNo)).fileName() ==
                                QFileInfo(QString::fromStdString(file)).fileName())
      agreed++;
    else
      ADD_FAILURE() << std::hex << addrs[i] << ": addr2line " << out[i] << ", store "
                    << loc.ToFilePathText().toStdString();
  }
  EXPECT_GT(compared, 10);
  EXPECT_EQ(agreed, compared);
}

// Every row of the line table (statement rows, end-of-sequence rows left
// out) against addr2line: at the row's own address both must name the same
// file and line. Several rows at one address are skipped, as the tools may
// pick different ones of them.
TEST_P(PlainOracle, EveryLineTableRowAgreesWithAddr2line) {
  std::map<U64, int> rows;   // address -> rows at it
  for (const std::string& l : Lines(Shell("llvm-dwarfdump-14 --debug-line " + m_path + " 2>/dev/null"))) {
    unsigned long long a = 0;
    if (l.rfind("0x", 0) != 0 || l.find("is_stmt") == std::string::npos || l.find("end_sequence") != std::string::npos)
      continue;
    if (sscanf(l.c_str(), "%llx", &a) == 1) rows[a]++;
  }
  std::vector<U64> addrs;
  std::string cmd = "llvm-addr2line-14 -e " + m_path;
  for (const auto& r : rows) {
    if (r.second != 1) continue;
    addrs.push_back(r.first);
    char buf[32];
    snprintf(buf, sizeof buf, " 0x%llx", (unsigned long long)r.first);
    cmd += buf;
  }
  ASSERT_GT(addrs.size(), 20u);
  std::vector<std::string> out = Lines(Shell(cmd + " 2>/dev/null"));
  ASSERT_EQ(out.size(), addrs.size());
  int compared = 0, agreed = 0;
  for (size_t i = 0; i < addrs.size(); i++) {
    size_t colon = out[i].rfind(':');
    std::string file = out[i].substr(0, colon);
    unsigned line = (unsigned)atoi(out[i].c_str() + colon + 1);
    if (line == 0 || file.find("/firmware/") == std::string::npos) continue;   // libgcc
    CSrcLoc loc = ELF_GetSrcLocAtAddr(addrs[i]);
    compared++;
    if (loc.line == line && QFileInfo(ELF_GetFilePath(loc.fileNo)).fileName() ==
                                QFileInfo(QString::fromStdString(file)).fileName())
      agreed++;
    else
      ADD_FAILURE() << std::hex << addrs[i] << ": addr2line " << out[i] << ", store "
                    << loc.ToFilePathText().toStdString();
  }
  EXPECT_GT(compared, 20);
  EXPECT_EQ(agreed, compared);
}

TEST_P(FirmwareOracle, LinesLeadBackToTheirAddresses) {
  std::map<U64, NmSym> funcs = Functions();
  int checked = 0;
  for (const auto& f : funcs) {
    U64 a = f.first;
    if (!ELF_HasSrcLocAtAddr(a)) continue;
    CSrcLoc loc = ELF_GetSrcLocAtAddr(a);
    ASSERT_TRUE(loc.IsValid());
    EXPECT_TRUE(ELF_IsCodeLine(loc));
    QList<U64> lineAddrs = ELF_GetSrcLineAddrs(loc);
    EXPECT_FALSE(lineAddrs.isEmpty());
    // Every address recorded for the line maps back to a location list
    // that holds the line.
    for (U64 x : lineAddrs) {
      bool holds = false;
      for (const CSrcLoc& l : ELF_GetSrcLocsAtAddr(x)) holds = holds || l.SameLine(loc);
      EXPECT_TRUE(holds) << std::hex << x;
    }
    EXPECT_NE(ELF_GetFileNoAtAddr(a), 0xFFFFFFFFu);
    EXPECT_TRUE(ELF_IsKnownFileNo(loc.fileNo));
    checked++;
  }
  EXPECT_GT(checked, 5);
}

TEST_P(FirmwareOracle, GlobalNamesFindTheirAddresses) {
  int checked = 0;
  for (const NmSym& s : Nm(m_path)) {
    if (!(s.type == 'D' || s.type == 'B' || s.type == 'R') || s.name.rfind("g_", 0) != 0) continue;
    QString name = QString::fromStdString(s.name);
    ELF_SYM_HANDLES found = ELF_FindSymbolsByName(name, true, false, false, true, true);
    ASSERT_FALSE(found.isEmpty()) << s.name;
    EXPECT_EQ(ELF_GetSymAddr(found.first(), true), s.addr) << s.name;
    EXPECT_EQ(ELF_GetSymName(found.first()), name);
    I32 kind = -1;
    CAddrRange r = ELF_ResolveLocationText(name, &kind);
    if (kind == 2) {
      EXPECT_EQ(r.start, s.addr) << s.name;
    }
    ELF_SYM_HANDLES at = ELF_FindSymbolsByAddr(s.addr, true, false, true);
    EXPECT_FALSE(at.isEmpty()) << s.name;
    checked++;
  }
  EXPECT_GT(checked, 3);
}

TEST_P(FirmwareOracle, SegmentsFollowTheProgramHeaders) {
  int loads = 0;
  for (const std::string& l : Lines(Shell("readelf -lW " + m_path + " 2>/dev/null"))) {
    unsigned long long off, va, pa, fs, ms;
    char type[32];
    if (sscanf(l.c_str(), " %31s 0x%llx 0x%llx 0x%llx 0x%llx 0x%llx", type, &off, &va, &pa, &fs, &ms) == 6 &&
        std::string(type) == "LOAD" && ms > 0)
      loads++;
  }
  EXPECT_EQ((int)IMG_State.segmentCount, loads);
  for (U32 i = 0; i < IMG_State.segmentCount; i++) {
    EXPECT_EQ(IMG_State.segments[i].machine, (U32)ELFAPI_GetMachine());
    EXPECT_EQ(IMG_State.segments[i].fileClass, (U32)ELFAPI_GetFileClass(CurElfFile));
  }
  EXPECT_EQ(QString::fromUtf8(ProgramImagePath), QString::fromStdString(m_path));
  EXPECT_NE(ELF_GetLowestLoadAddr(), ~0ull);
}

TEST_P(FirmwareOracle, FilesCarryTheirFunctions) {
  U32 main = ELF_LookupFileNo("main.c");
  if (GetParam().name[0] == 'c') {
    main = ELF_LookupFileNo("main.cpp");
  }
  ASSERT_NE((int)main, -1);
  QAddrRanges ranges = ELF_GetFileAddrRanges(main);
  ASSERT_FALSE(ranges.isEmpty());
  U64 sum = 0;
  for (int i = 0; i < ranges.size(); i++) {
    sum += ranges[i].size;
    if (i) {
      EXPECT_GT(ranges[i].start, ranges[i - 1].End());
    }
  }
  EXPECT_EQ(ELF_GetFileCodeSize(main), sum);
  CAddrRange span = ELF_GetFileAddrRange(main);
  EXPECT_EQ(span.start, ranges.first().start);
  EXPECT_EQ(span.End(), ranges.last().End());
  EXPECT_FALSE(ELF_GetFileFuncs(main).isEmpty());
  // Functions and the code outside them together make up the file's code.
  U64 outside = 0, inFuncs = 0;
  for (const CAddrRange& r : ELF_GetFileNoFuncRanges(main)) outside += r.size;
  QAddrRanges fr = ELF_GetFileFuncRanges(main);
  UTIL_MergeAddressRanges(fr, 0);
  for (const CAddrRange& r : fr) inFuncs += r.size;
  EXPECT_EQ(outside + inFuncs, sum);
  EXPECT_TRUE(ELF_FileExists(main));
}

TEST_P(FirmwareOracle, MainIsFound) {
  ELF_SYM_HANDLE m = ELF_GetMainFunc();
  ASSERT_NE(m, 0u);
  EXPECT_EQ(ELF_GetSymName(m), QString("main"));
  EXPECT_TRUE(ELF_IsFunction(m));
  EXPECT_TRUE(ELF_GetFuncSrcLoc(m).IsValid());
  EXPECT_EQ(ELF_GetLocationTextAddr("main"), ELF_GetSymAddr(m));
  EXPECT_NE(ELF_GetEntryPoint(), ~0ull);
}

TEST_P(OptimisedOracle, InlinedCodeNamesTheInnermostFunction) {
  // addr2line -f -i lists the inline chain innermost first.
  std::vector<U64> addrs;
  std::string cmd = "llvm-addr2line-14 -f -i -e " + m_path;
  for (ELF_SYM_HANDLE f : ELF_GetFuncList())
    for (ELF_SYM_HANDLE x : ELF_GetInlineExpansions(f)) {
      U64 a = ELF_GetSymAddrRange(x).start;
      addrs.push_back(a);
      char buf[32];
      snprintf(buf, sizeof buf, " 0x%llx", (unsigned long long)a);
      cmd += buf;
    }
  ASSERT_FALSE(addrs.empty()) << "optimised code without inline expansions";
  // One query per address; the output is grouped per address with an
  // empty separator only between chains, so run them one by one.
  int agreed = 0;
  for (U64 a : addrs) {
    char buf[32];
    snprintf(buf, sizeof buf, " 0x%llx", (unsigned long long)a);
    std::vector<std::string> out = Lines(Shell("llvm-addr2line-14 -f -i -e " + m_path + buf));
    ASSERT_FALSE(out.empty());
    ELF_SYM_HANDLE inner = ELF_GetFuncAtAddr(a);
    ELF_SYM_HANDLE outer = ELF_GetFuncAtAddr(a, true);
    // The answer not kept for the next question is the same.
    EXPECT_EQ(ELF_GetFuncAtAddrUnkept(a), inner);
    EXPECT_EQ(ELF_GetFuncAtAddrUnkept(a, true), outer);
    EXPECT_EQ(ELF_GetFuncAtAddrUnkept(a + 0x10000000), ELF_GetFuncAtAddr(a + 0x10000000));
    EXPECT_EQ(ELF_GetSymTag(inner), 29u);
    EXPECT_NE(ELF_GetSymTag(outer), 29u);
    if (ELF_GetSymName(inner).toStdString() == out[0]) agreed++;
    EXPECT_EQ(ELF_GetSymName(outer).toStdString(), out[out.size() - 2]) << std::hex << a;
  }
  EXPECT_EQ(agreed, (int)addrs.size());
}

// The entry point of every fixture against readelf's header.
TEST(FixtureOracle, EntryPointAgreesWithReadelf) {
  std::vector<std::string> names;
  for (const std::string& l : Lines(Shell("cat " ZELTA_FIRMWARE_DIR "/fixtures.txt 2>/dev/null")))
    if (!l.empty()) names.push_back(l.substr(0, l.find(' ')));
  names.push_back("far_rv64_O0_dw5");
  int checked = 0;
  for (const std::string& name : names) {
    const std::string path = Firmware(name);
    if (!Exists(path)) continue;
    unsigned long long entry = ~0ull;
    for (const std::string& l : Lines(Shell("readelf -h " + path + " 2>/dev/null")))
      if (l.find("Entry point address:") != std::string::npos)
        sscanf(l.c_str() + l.find("0x"), "%llx", &entry);
    ScopedProgram program(path);
    ASSERT_EQ(program.Result(), 0) << name;
    EXPECT_EQ(ELF_GetEntryPoint(), (U64)entry) << name;
    checked++;
  }
  EXPECT_GT(checked, 10);
}

std::vector<Program> _Programs(bool optimised) {
  std::vector<Program> v;
  for (const Program& p : kPrograms)
    if (p.optimised == optimised) v.push_back(p);
  return v;
}

std::string _Name(const ::testing::TestParamInfo<Program>& i) { return i.param.name; }

INSTANTIATE_TEST_SUITE_P(Fixtures, FirmwareOracle, ::testing::ValuesIn(kPrograms), _Name);
INSTANTIATE_TEST_SUITE_P(Fixtures, PlainOracle, ::testing::ValuesIn(_Programs(false)), _Name);
INSTANTIATE_TEST_SUITE_P(Fixtures, OptimisedOracle, ::testing::ValuesIn(_Programs(true)), _Name);

}  // namespace
