// query_cfa_test.cpp: call frame queries against readelf's interpreted
// frame tables (CFA at every row, register rules) and GCC's stack-usage
// files (frame sizes), and the rule conversion's cases.

#include "query_util.h"

#include <gtest/gtest.h>

#include <map>

using querytest::Program;

namespace {

// Turns a register name as readelf prints it into its DWARF number: RISC-V names go through the
// table, and names such as "r13" give the digits after the r (13). Any other name gives -1. "ra"
// is 1 here, the RISC-V meaning, so a caller reading ARM tables must handle its "ra" column before
// calling.
int RegNumber(const std::string& name) {
  static const std::map<std::string, int> riscv = {{"ra", 1}, {"sp", 2}, {"gp", 3}, {"tp", 4},
                                                   {"s0", 8}, {"s1", 9}};
  auto it = riscv.find(name);
  if (it != riscv.end()) return it->second;
  if (name.size() > 1 && name[0] == 'r' && isdigit((unsigned char)name[1])) return atoi(name.c_str() + 1);
  return -1;
}

// One printed table row: its rule holds from pc until the next row or the end of the FDE.
struct CfaRow {
  U64 pc;
  U64 end;      // end of the FDE
  int cfaReg;
  I64 cfaOff;
  std::map<std::string, std::string> rules;  // column -> rule text
};

// Walks the dump as a small state machine: an FDE header sets the end address, a LOC line sets the
// column names, and the lines after it are rows read with both. The columns must be replaced at
// each LOC line because tables differ in which registers they list.
std::vector<CfaRow> ReadelfRows(const std::string& fixture) {
  bool riscv = fixture.find("rv") != std::string::npos;
  std::string text = elftest::Shell(std::string(riscv ? "riscv64-unknown-elf-" : "arm-none-eabi-") +
                                    "readelf --debug-dump=frames-interp " + querytest::FirmwarePath(fixture));
  std::vector<CfaRow> rows;
  bool inFde = false;
  U64 end = 0;
  std::vector<std::string> columns;
  for (const std::string& line : elftest::Lines(text)) {
    std::vector<std::string> t = elftest::Tokens(line);
    if (t.size() >= 4 && t[3] == "FDE") {
      inFde = true;
      size_t dots = line.find("..");
      end = strtoull(line.c_str() + dots + 2, nullptr, 16);
      continue;
    }
    // Rows under a CIE are initial rules with no code address of their own, so they are skipped
    // until the next FDE.
    if (t.size() >= 4 && t[3] == "CIE") inFde = false;
    if (!inFde || t.empty()) continue;
    if (t[0] == "LOC") {
      columns.assign(t.begin() + 1, t.end());
      continue;
    }
    // A row has at most one token more than the columns, its address. This drops other text inside
    // an FDE.
    if (t.size() < 2 || t.size() > columns.size() + 1) continue;
    CfaRow r;
    r.pc = strtoull(t[0].c_str(), nullptr, 16);
    r.end = end;
    // readelf also prints the row an FDE's last advance reaches, at its end.
    if (r.pc >= end) continue;
    // The CFA column must read as register, sign, offset. "r13+8" splits into register 13 and
    // offset 8, the sign staying with the number; a CFA without a sign is skipped.
    size_t plus = t[1].find_first_of("+-");
    if (plus == std::string::npos) continue;
    r.cfaReg = RegNumber(t[1].substr(0, plus));
    r.cfaOff = atoll(t[1].c_str() + plus);
    // columns[0] is the CFA, so rules start at 1, and the leading address shifts the tokens by
    // one. With columns "CFA r7 ra" and the row "100 r13+8 c-8 c-4", r7 gets "c-8" and ra gets
    // "c-4".
    for (size_t k = 1; k < columns.size() && k + 1 < t.size(); k++) r.rules[columns[k]] = t[k + 1];
    rows.push_back(r);
  }
  return rows;
}

TEST(QueryCfa, CfaAtEveryRowAgreesWithReadelf) {
  for (const char* fx : {"demo_cm3_O0_dw5", "demo_cm3_O2_dw4", "demo_cm3_O0_dw2", "demo_cm3be_O0_dw5",
                         "demo_rv32_O0_dw5", "demo_rv64_O0_dw5", "demo_cm3_clang_O2_dw5", "cxx_cm3_O0_dw5"}) {
    Program p(fx);
    ASSERT_NE(p.file, nullptr) << fx;
    std::vector<CfaRow> rows = ReadelfRows(fx);
    // Without this floor, a failed readelf run would give no rows and the loop would pass having
    // checked nothing.
    ASSERT_GT(rows.size(), 20u) << fx;
    for (const CfaRow& r : rows) {
      ELF_SYM_LOC l = ELFAPI_GetCfaLocation(p.file, r.pc);
      ASSERT_EQ(l.count, 1) << fx << " 0x" << std::hex << r.pc;
      // A CFA rule that names only a register (DW_CFA_def_cfa_register in
      // a CIE) reads as that register itself.
      if (l.pieces[0].kind == LOC_REG) {
        EXPECT_EQ(r.cfaOff, 0) << fx << " 0x" << std::hex << r.pc;
      } else {
        EXPECT_EQ(l.pieces[0].kind, LOC_REG_OFFSET) << fx << " 0x" << std::hex << r.pc;
      }
      EXPECT_EQ(l.pieces[0].reg, r.cfaReg) << fx << " 0x" << std::hex << r.pc;
      EXPECT_EQ(l.pieces[0].offset, r.cfaOff) << fx << " 0x" << std::hex << r.pc;
      // The cached answer for the same pc is the same.
      ELF_SYM_LOC again = ELFAPI_GetCfaLocation(p.file, r.pc);
      // memcmp covers the whole struct, so even pieces beyond count must match.
      EXPECT_EQ(memcmp(&again, &l, sizeof l), 0);
    }
  }
}

TEST(QueryCfa, RegisterRulesAgreeWithReadelf) {
  Program p("demo_cm3_O2_dw4");
  ASSERT_NE(p.file, nullptr);
  int compared = 0;
  for (const CfaRow& r : ReadelfRows("demo_cm3_O2_dw4")) {
    ELF_SYM_LOC regs[16];
    // Stops unless all 16 entries were filled, since the checks below index up to regs[15].
    ASSERT_EQ(ELFAPI_GetFrameRegRules(p.file, r.pc, 16, regs), 16u) << std::hex << r.pc;
    EXPECT_EQ(regs[13].pieces[0].kind, LOC_REG_OFFSET);
    EXPECT_EQ(regs[13].pieces[0].offset, r.cfaOff);
    // The return address travels in the PC entry; LR itself is undefined.
    EXPECT_EQ(regs[14].pieces[0].kind, LOC_REG);
    EXPECT_EQ(regs[14].pieces[0].reg, ELF_REG_UNDEFINED);
    for (auto& rule : r.rules) {
      // In these ARM tables "ra" is the return address column, which the query reports in entry
      // 15. It is tested first because RegNumber would answer 1.
      int reg = rule.first == "ra" ? 15 : RegNumber(rule.first);
      ASSERT_GE(reg, 0) << rule.first;
      const ELF_SYM_LOC& l = regs[reg];
      if (rule.second == "u") {
        // Never saved here: the register keeps its value.
        EXPECT_EQ(l.pieces[0].kind, LOC_REG) << rule.first << " 0x" << std::hex << r.pc;
        // A return address not yet saved is still in LR, so entry 15 names register 14; other
        // registers name themselves.
        EXPECT_EQ(l.pieces[0].reg, reg == 15 ? 14 : reg) << rule.first << " 0x" << std::hex << r.pc;
      } else {
        ASSERT_EQ(rule.second[0], 'c') << rule.second;
        EXPECT_EQ(l.pieces[0].kind, LOC_CFA_MEM) << rule.first << " 0x" << std::hex << r.pc;
        // The text after the c is the offset from the CFA: "c-4" gives -4.
        EXPECT_EQ(l.pieces[0].offset, atoll(rule.second.c_str() + 1)) << rule.first;
      }
      compared++;
    }
  }
  EXPECT_GT(compared, 50);
  ELF_SYM_LOC big[4];
  // A pc that no FDE covers, and then a request for zero entries, both return 0.
  EXPECT_EQ(ELFAPI_GetFrameRegRules(p.file, ~0ULL, 4, big), 0u);
  EXPECT_EQ(ELFAPI_GetFrameRegRules(p.file, 0x100, 0, big), 0u);
  std::vector<ELF_SYM_LOC> many(20000);
  U64 pc = ReadelfRows("demo_cm3_O2_dw4")[0].pc;
  // The count returned is capped below the 20000 entries asked for.
  EXPECT_EQ(ELFAPI_GetFrameRegRules(p.file, pc, 20000, many.data()), 16400u);
  EXPECT_EQ(ELFAPI_GetReturnAddrReg(), 14);
}

// Frame sizes of the functions GCC lists as "static" in its stack-usage
// files: the largest CFA offset of their FDE is the same number.
TEST(QueryCfa, FrameSizesAgreeWithStackUsage) {
  for (const char* fx : {"demo_cm3_O0_dw5", "demo_cm3_O2_dw4", "query_callgraph"}) {
    Program p(fx);
    ASSERT_NE(p.file, nullptr) << fx;
    std::string su = querytest::FirmwarePath(fx);
    // Swaps the path's last four characters, the length of an extension such as ".elf", for ".su".
    su = su.substr(0, su.size() - 4) + ".su";
    int compared = 0;
    for (const std::string& line : elftest::Lines(elftest::Shell("cat " + su))) {
      std::vector<std::string> t = elftest::Tokens(line);
      // A line such as "main.c:12:5:main 24 static" gives the name main and the size 24. Frames
      // with any other qualifier are left out, as their size is not one fixed number.
      if (t.size() != 3 || t[2] != "static") continue;
      std::string name = t[0].substr(t[0].rfind(':') + 1);
      I32 idx = -1;
      // Stops at the first function symbol with this name.
      for (U32 i = 0; i < ELFAPI_GetElfSymCount(p.file) && idx < 0; i++) {
        ELF_SYM_HANDLE h = ELFAPI_GetElfSymHandle(p.file, i);
        const char* n = ELFAPI_GetSymName(h);
        if (n && name == n && ELFAPI_IsFuncType(ELFAPI_GetSymTag(h))) idx = (I32)i;
      }
      if (idx < 0) continue;  // inlined everywhere
      U64 addr = ELFAPI_GetElfSymAddr(ELFAPI_GetElfSymHandle(p.file, (U32)idx));
      EXPECT_EQ(ELFAPI_GetFrameSize(p.file, addr), atoi(t[1].c_str())) << fx << " " << name;
      compared++;
    }
    EXPECT_GT(compared, 10) << fx;
  }
}

TEST(QueryCfa, RuleConversionCases) {
  elftest::CoreFake core(2);
  // The fields from type to off are the arguments of the conversion; kind, outReg and outOff are
  // the single piece expected back. Type 0 with offset -8 means the register is stored in memory
  // at CFA-8, while type 1 with offset 4 means its value is CFA+4 itself.
  struct Case {
    const char* what;
    U8 type, relevant;
    I32 index;
    U32 reg;
    I64 off;
    I32 kind, outReg;
    I64 outOff;
  } cases[] = {
      {"same value", 0, 1, 4, ELF_REG_SAME_VALUE, 0, LOC_REG, 4, 0},
      {"in register", 0, 0, 4, 5, 0, LOC_REG, 5, 0},
      {"SP is the CFA", 0, 1, 13, 13, 16, LOC_REG_OFFSET, 13, 16},
      {"saved at CFA-8", 0, 1, 7, 0, -8, LOC_CFA_MEM, 0, -8},
      {"value CFA+4", 1, 1, 7, 0, 4, LOC_CFA_VALUE, 0, 4},
      {"undefined", 0, 0, 14, ELF_REG_UNDEFINED, 0, LOC_REG, ELF_REG_UNDEFINED, 0},
  };
  for (const Case& c : cases) {
    ELF_SYM_LOC l = ELFAPI_CfiRuleToPiece(c.type, c.relevant, c.index, c.reg, c.off);
    ASSERT_EQ(l.count, 1) << c.what;
    EXPECT_EQ(l.pieces[0].kind, c.kind) << c.what;
    EXPECT_EQ(l.pieces[0].reg, c.outReg) << c.what;
    EXPECT_EQ(l.pieces[0].offset, c.outOff) << c.what;
  }
  // Cleared first so that the messages checked below can only come from the three calls that
  // follow.
  elftest::Log().clear();
  ELFAPI_SetLogCallback(elftest::Record);
  // These rule types have no piece form: each gives an empty location, and between them they log
  // messages 59, 60 and 61.
  for (U8 t : {2, 3, 9}) EXPECT_EQ(ELFAPI_CfiRuleToPiece(t, 1, 4, 0, 0).count, 0);
  EXPECT_TRUE(elftest::Logged(59));
  EXPECT_TRUE(elftest::Logged(60));
  EXPECT_TRUE(elftest::Logged(61));
}

// The order matters: a good answer first, then the misses, then the same good query again, which
// shows that a failed lookup does not spoil what was kept.
TEST(QueryCfa, PcOutsideEveryFdeGivesNothingAndKeepsTheCache) {
  Program p("demo_cm3_O0_dw5");
  ASSERT_NE(p.file, nullptr);
  U64 main = ELFAPI_GetElfSymAddr(ELFAPI_GetElfSymHandle(p.file, ELFAPI_FindFuncSymAtAddr(p.file, 0x320, true)));
  ELF_SYM_LOC good = ELFAPI_GetCfaLocation(p.file, main);
  ASSERT_EQ(good.count, 1);
  elftest::Log().clear();
  EXPECT_EQ(ELFAPI_GetCfaLocation(p.file, 0x10).count, 0);
  // Failure is -1 here, since 0 is a valid size for a function that uses no stack.
  EXPECT_EQ(ELFAPI_GetFrameSize(p.file, 0x10), -1);
  EXPECT_EQ(ELFAPI_GetFrameSize(p.file, ~0ULL), -1);
  ELF_SYM_LOC again = ELFAPI_GetCfaLocation(p.file, main);
  EXPECT_EQ(memcmp(&again, &good, sizeof good), 0);
}

}  // namespace
