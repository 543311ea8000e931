// Register state along execution paths: the transfers, the entry state,
// and the rules computed over real code against the call frame information
// that GCC wrote for it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "core/execpath.h"
#include "core_fixture.h"

namespace {

// The whole set is zeroed first, so registers left out read as clear. Register r is bit r % 8 of
// byte r / 8: 13 sets bit 5 of byte 1. There is no bounds check, so r must stay below 8 *
// INST_REGSET_BYTES.
void _Bits(CP_U8* set, std::initializer_list<U32> regs) {
  memset(set, 0, INST_REGSET_BYTES);
  for (U32 r : regs) set[r / 8] |= (CP_U8)(1u << (r % 8));
}

// Builds an analysed instruction by hand, so the transfers can be tested without decoding. Fields
// not passed in stay zero and Length is 2 for all of them, the BL included. The change is signed:
// a push of three words passes -12.
INST_INFO _Info(U32 flags, U32 flags2, std::initializer_list<U32> reads, std::initializer_list<U32> writes, I64 change) {
  INST_INFO i;
  memset(&i, 0, sizeof i);
  i.Length = 2;
  i.Flags = flags;
  i.Flags2 = flags2;
  _Bits(i.RegsRead, reads);
  _Bits(i.RegsWritten, writes);
  i.SPChange = change;
  return i;
}

struct Rule { I32 Kind; I32 Reg; I64 Offset; };
// Only the first piece of the register's rule is looked at, which is enough while each value sits
// in one place.
Rule _R(const UNWIND_INFO* s, U32 r) {
  const CORE_LOC_PIECE& p = s->Rules[r].Pieces[0];
  return Rule{p.Kind, p.Reg, p.Offset};
}
// Compares only the fields that mean something for the kind: the register for REG and REG_OFFSET,
// the offset for everything but REG. The 0 passed as register with SP_INDIRECT is therefore never
// checked, while a NONE rule must have offset 0.
#define EXPECT_RULE(s, r, kind, reg, off)                 \
  do {                                                    \
    Rule x = _R(s, r);                                    \
    EXPECT_EQ(kind, x.Kind) << "row " << r;               \
    if (kind == CORE_LOC_REG || kind == CORE_LOC_REG_OFFSET) {  \
      EXPECT_EQ(reg, x.Reg) << "row " << r;               \
    }                                                     \
    if (kind != CORE_LOC_REG) {                           \
      EXPECT_EQ(off, x.Offset) << "row " << r;            \
    }                                                     \
  } while (0)

const U32 kSpOp = INST_FLAG2_REGS | INST_FLAG2_WRITES | INST_FLAG2_SP_OP;

TEST(RegState, PushAndSubExampleAndCall) {
  CORE_TEST_PROGRAM prog("demo_cm3_O2_dw4", CORE_ID_CORTEX_M3);
  ASSERT_TRUE(prog.PluginUp);
  const CORE_STATIC_INFO* si = COREHOST_GetStaticInfo();
  ASSERT_EQ(13u, si->SPIndex);
  // Rows are indexed by register number up to and including MaxUnwindRegIndex, hence the one
  // extra.
  const U32 cap = si->MaxUnwindRegIndex + 1;
  INST_INFO none;
  memset(&none, 0, sizeof none);
  CExecPathNode root(1, 0x100, none);
  UNWIND_INFO* s0 = REGSTATE_New(cap);
  // A node without parents gets the entry state: each register still holds its own value, and the
  // caller's PC (row 15) is found in LR, register 14.
  REGSTATE_Compute(&root, s0);
  EXPECT_RULE(s0, 4, CORE_LOC_REG, 4, 0);
  EXPECT_RULE(s0, 13, CORE_LOC_REG, 13, 0);
  EXPECT_RULE(s0, 15, CORE_LOC_REG, 14, 0);
  // PUSH {R4, R5, LR}
  INST_INFO push = _Info(INST_FLAG_ANALYZED, kSpOp, {4, 5, 14}, {13}, -12);
  UNWIND_INFO* s1 = REGSTATE_New(cap);
  // SP drops by 12 and the registers are stored upwards in number order, so R4 is at SP+0, R5 at
  // SP+4 and LR at SP+8. The caller's SP is now SP+12. Row 15 pointed at LR, so it has to follow
  // LR into the slot at 8.
  REGSTATE_Apply(&push, s0, s1);
  EXPECT_RULE(s1, 14, CORE_LOC_SP_INDIRECT, 0, 8);
  EXPECT_RULE(s1, 5, CORE_LOC_SP_INDIRECT, 0, 4);
  EXPECT_RULE(s1, 4, CORE_LOC_SP_INDIRECT, 0, 0);
  EXPECT_RULE(s1, 13, CORE_LOC_REG_OFFSET, 13, 12);
  EXPECT_RULE(s1, 15, CORE_LOC_SP_INDIRECT, 0, 8);
  // SUB SP, SP, #8
  INST_INFO sub = _Info(INST_FLAG_ANALYZED, kSpOp, {13}, {13}, -8);
  UNWIND_INFO* s2 = REGSTATE_New(cap);
  // Works on the state after the push. Nothing is stored, but SP is 8 lower, so every SP-relative
  // offset grows by 8: the slots 0, 4 and 8 become 8, 12 and 16, and the caller's SP goes from 12
  // to 20.
  REGSTATE_Apply(&sub, s1, s2);
  EXPECT_RULE(s2, 14, CORE_LOC_SP_INDIRECT, 0, 16);
  EXPECT_RULE(s2, 5, CORE_LOC_SP_INDIRECT, 0, 12);
  EXPECT_RULE(s2, 4, CORE_LOC_SP_INDIRECT, 0, 8);
  EXPECT_RULE(s2, 13, CORE_LOC_REG_OFFSET, 13, 20);
  EXPECT_RULE(s2, 15, CORE_LOC_SP_INDIRECT, 0, 16);
  // BL from the entry state: r0-r3, r12 and LR are lost, so is the PC.
  INST_INFO bl = _Info(INST_FLAG_ANALYZED | INST_FLAG_FLOW | INST_FLAG_LINK, INST_FLAG2_REGS | INST_FLAG2_WRITES, {}, {14}, 0);
  UNWIND_INFO* s3 = REGSTATE_New(cap);
  // The info lists only R14 as written, so the loss of r0-r3 and r12 must come from treating the
  // instruction as a call. SP keeps its rule because the change is 0.
  REGSTATE_Apply(&bl, s0, s3);
  for (U32 r : {0u, 1u, 2u, 3u, 12u, 14u, 15u}) EXPECT_RULE(s3, r, CORE_LOC_NONE, 0, 0);
  for (U32 r : {4u, 5u, 11u}) EXPECT_RULE(s3, r, CORE_LOC_REG, (I32)r, 0);
  EXPECT_RULE(s3, 13, CORE_LOC_REG, 13, 0);
  // A register written without the writes flag loses the whole state for
  // the instruction after it.
  INST_INFO odd = _Info(INST_FLAG_ANALYZED, INST_FLAG2_REGS, {}, {4}, 0);
  // Empties the cache first, so that the child can only build on the state inserted below for its
  // parent's address.
  REGSTATE_Clear();
  CExecPathNode parent(1, 0x200, odd), child(1, 0x202, none);
  child.Parents.append(&parent);
  REGSTATE_Insert(0x200, s0);   // the cache owns it now
  // s3 still holds the result of the BL, where r4, r5, r11 and SP had rules. Finding NONE in those
  // rows shows that the old contents are overwritten.
  REGSTATE_Compute(&child, s3);
  for (U32 r = 0; r < si->MaxUnwindRegIndex; r++) EXPECT_RULE(s3, r, CORE_LOC_NONE, 0, 0);
  // This also releases s0, which is why the loop below frees only s1, s2 and s3.
  REGSTATE_Clear();
  for (UNWIND_INFO* s : {s1, s2, s3}) REGSTATE_Free(s);
}

TEST(RegState, RiscvCallLosesTheCallerSavedRegisters) {
  CORE_TEST_PROGRAM prog("demo_rv32_O0_dw5", CORE_ID_RV32);
  ASSERT_TRUE(prog.PluginUp);
  const CORE_STATIC_INFO* si = COREHOST_GetStaticInfo();
  const U32 cap = si->MaxUnwindRegIndex + 1;
  INST_INFO none;
  memset(&none, 0, sizeof none);
  CExecPathNode root(1, 0x100, none);
  UNWIND_INFO* s0 = REGSTATE_New(cap);
  UNWIND_INFO* s1 = REGSTATE_New(cap);
  REGSTATE_Compute(&root, s0);
  INST_INFO call = _Info(INST_FLAG_ANALYZED | INST_FLAG_FLOW | INST_FLAG_LINK, INST_FLAG2_REGS | INST_FLAG2_WRITES, {}, {1}, 0);
  REGSTATE_Apply(&call, s0, s1);
  // In the RISC-V calling convention these are ra (1), t0-t2 (5-7), a0-a7 (10-17) and t3-t6
  // (28-31). The call itself lists only register 1 as written.
  std::set<U32> lost{1, 5, 6, 7, 10, 11, 12, 13, 14, 15, 16, 17, 28, 29, 30, 31};
  for (U32 r = 0; r < si->MaxUnwindRegIndex && r < 32; r++) {
    SCOPED_TRACE(r);
    const I32 kind = lost.count(r) && r != si->SPIndex ? CORE_LOC_NONE : CORE_LOC_REG;
    EXPECT_RULE(s1, r, kind, (I32)r, 0);
  }
  REGSTATE_Free(s0);
  REGSTATE_Free(s1);
}

// One row of readelf's interpreted call frame information.
struct CfiRow { U64 Loc; I64 Cfa; I64 Ra; };   // Ra: CFA offset of the saved return address, 1 = in LR

// Reads the listing line by line: an FDE line adds a code range, a LOC line tells which column
// holds the return address, and the lines after it are rows. Only rows whose CFA is given from r13
// are returned. A row "0000017e r13+24 ... c-4" with c-4 in the ra column gives Loc 0x17e, Cfa 24,
// Ra -4.
std::vector<CfiRow> _ReadCfi(const std::string& elf, std::vector<std::pair<U64, U64>>* fdes) {
  std::vector<CfiRow> out;
  FILE* p = popen(("readelf --debug-dump=frames-interp " + elf).c_str(), "r");
  char line[512];
  int raCol = -1;
  while (p && fgets(line, sizeof line, p)) {
    unsigned long long lo, hi;
    const char* fde = strstr(line, "FDE cie=");
    if (fde && sscanf(strstr(line, "pc=") + 3, "%llx..%llx", &lo, &hi) == 2) {
      fdes->push_back({lo, hi});
      // Forgets the previous table's column. With -1 no column matches, so a table without an ra
      // column keeps Ra at 1.
      raCol = -1;
      continue;
    }
    if (strstr(line, "LOC")) {
      raCol = -1;
      int col = 0;
      for (char* t = strtok(line, " \n"); t; t = strtok(nullptr, " \n"), col++)
        if (!strcmp(t, "ra")) raCol = col;
      continue;
    }
    unsigned long long loc;
    long long cfa;
    // Has to come before the strtok loop, which cuts the line up by writing terminators into it.
    if (sscanf(line, "%llx r13+%lld", &loc, &cfa) != 2 || fdes->empty()) continue;
    CfiRow r{loc, cfa, 1};
    int col = 0;
    for (char* t = strtok(line, " \n"); t; t = strtok(nullptr, " \n"), col++)
      if (col == raCol && t[0] == 'c') r.Ra = atoll(t + 1);
    out.push_back(r);
  }
  if (p) pclose(p);
  return out;
}

// At every row address of the -O2 program's call frame information the
// computed SP rule gives the same CFA and the return address the same slot.
TEST(RegState, RulesFromAnalysisAgreeWithCallFrameInformation) {
  for (const char* name : {"demo_cm3_O2_dw4", "inline_cm3_O2_dw5", "rtos_cm3_O2", "query_callgraph"}) {
    SCOPED_TRACE(name);
    CORE_TEST_PROGRAM prog(name, CORE_ID_CORTEX_M3);
    ASSERT_TRUE(prog.PluginUp);
    const CORE_STATIC_INFO* si = COREHOST_GetStaticInfo();
    std::vector<std::pair<U64, U64>> fdes;
    auto rows = _ReadCfi(std::string(ZELTA_FIRMWARE_DIR) + "/" + name + ".elf", &fdes);
    ASSERT_GT(rows.size(), 10u);
    // States are looked up by address, and the programs use overlapping addresses, so those of the
    // previous program must go.
    REGSTATE_Clear();
    U32 compared = 0, differ = 0;
    for (const CfiRow& row : rows) {
      CExecPathTree tree(row.Loc);
      tree.Build();
      REGSTATE_ComputeTree(tree.Root, si->MaxUnwindRegIndex + 1);
      const UNWIND_INFO* s = REGSTATE_Get(row.Loc);
      if (!s) continue;   // not reached from the function start
      compared++;
      const CORE_LOC_PIECE& sp = s->Rules[si->SPIndex].Pieces[0];
      // The CFA is the SP on function entry, given as a distance from the current SP. An unmoved
      // SP gives 0, and -1 stands for a rule that gives no such distance.
      const I64 cfa = sp.Kind == CORE_LOC_REG ? 0 : sp.Kind == CORE_LOC_REG_OFFSET ? sp.Offset : -1;
      const CORE_LOC_PIECE& pc = s->Rules[si->PCIndex].Pieces[0];
      // The slot's offset is from the current SP, readelf's from the CFA, so the distance is
      // subtracted: after a push of three words LR is at SP+8 and the CFA at SP+12, giving -4. 99
      // matches neither LR nor a word slot, so other rules are reported as different.
      const I64 ra = pc.Kind == CORE_LOC_REG && (U32)pc.Reg == si->LRIndex ? 1
                     : pc.Kind == CORE_LOC_SP_INDIRECT                   ? pc.Offset - cfa
                                                                        : 99;
      if (cfa != row.Cfa || ra != row.Ra) {
        differ++;
        ADD_FAILURE() << std::hex << "0x" << row.Loc << std::dec << ": CFA sp+" << row.Cfa << ", return address "
                      << row.Ra << "; computed " << cfa << ", " << ra;
      }
    }
    // Rows without a state are skipped above, so without this a run that compared nothing would
    // pass.
    EXPECT_GT(compared, 10u);
    REGSTATE_Clear();
  }
}

TEST(ExecPath, TreeOfAFunctionCoversItsCodeOnce) {
  CORE_TEST_PROGRAM prog("demo_cm3_O2_dw4", CORE_ID_CORTEX_M3);
  ASSERT_TRUE(prog.PluginUp);
  // Starts 2 bytes into the function, so the root must be found by looking up the function's
  // start. The log gives the end as the last byte, 0x237, where the checks below use the bound
  // 0x238.
  CExecPathTree tree(0x17e);   // inside a function of 0x17c..0x238
  tree.Build();
  ASSERT_NE(nullptr, tree.Root);
  EXPECT_EQ(0x17cu, tree.Root->InstAddr);
  ASSERT_GE(tree.LogLines.size(), 2);
  EXPECT_TRUE(tree.LogLines[0].startsWith("Execution Path Tree: Creating tree for function incorporating address 0x17e (start @ 0x17c, end @ 0x237"));
  EXPECT_TRUE(tree.LogLines[1].startsWith("Execution Path Tree: +-0x17c: Normal code"));
  // Every node's address is an instruction of objdump inside the function.
  auto dump = OBJDUMP_Read("arm-none-eabi-objdump", std::string(ZELTA_FIRMWARE_DIR) + "/demo_cm3_O2_dw4.elf");
  std::vector<const CExecPathNode*> stack{tree.Root};
  std::set<U64> seen;
  while (!stack.empty()) {
    const CExecPathNode* n = stack.back();
    stack.pop_back();
    // The count comes first because operator[] would add an empty entry for an unknown address.
    EXPECT_TRUE(dump.count(n->InstAddr) && !dump[n->InstAddr].Data) << std::hex << n->InstAddr;
    EXPECT_GE(n->InstAddr, 0x17cu);
    EXPECT_LT(n->InstAddr, 0x238u);
    if (n != tree.Root) {
      // A second node for the same instruction makes the insert fail. The root is not inserted, so
      // seen counts the nodes below it.
      EXPECT_TRUE(seen.insert(n->InstAddr).second) << std::hex << n->InstAddr;
    }
    for (const CExecPathNode* c : n->Children) stack.push_back(c);
  }
  EXPECT_GT(seen.size(), 10u);
}


// Switch tables at -O2: TBB in calls_switch, TBH in calls_wide. The case
// bodies are reached only through the tables, so the tree of each function
// holds every instruction objdump lists in it exactly when the analysis
// follows the table's targets; the table branch's successors are the
// targets its entries (objdump's data items of the table) give.
TEST(ExecPath, SwitchTablesAreFollowed) {
  const std::string elf = std::string(ZELTA_FIRMWARE_DIR) + "/calls_cm3_O2_dw5.elf";
  CORE_TEST_PROGRAM prog("calls_cm3_O2_dw5", CORE_ID_CORTEX_M3);
  ASSERT_TRUE(prog.PluginUp);
  auto dump = OBJDUMP_Read("arm-none-eabi-objdump", elf);
  // Function bounds from nm.
  std::map<std::string, std::pair<U64, U64>> funcs;
  FILE* p = popen(("arm-none-eabi-nm -S " + elf).c_str(), "r");
  ASSERT_NE(nullptr, p);
  char line[512];
  while (fgets(line, sizeof line, p)) {
    unsigned long long a, n;
    char t, name[256];
    // Symbols that nm lists without a size do not yield four fields and are skipped. Bit 0 is
    // cleared before the size is added, so both bounds are plain code addresses.
    if (sscanf(line, "%llx %llx %c %255s", &a, &n, &t, name) == 4) funcs[name] = {a & ~1ull, (a & ~1ull) + n};
  }
  pclose(p);
  // The flash image as objcopy wrote it (from address 0).
  std::ifstream bin(std::string(ZELTA_FIRMWARE_DIR) + "/calls_cm3_O2_dw5.bin", std::ios::binary);
  // As the image starts at address 0, an address is also the index of its byte.
  const std::vector<char> image((std::istreambuf_iterator<char>(bin)), std::istreambuf_iterator<char>());
  struct Case { const char* Func; const char* Mnemonic; U32 Entry; size_t Cases; };
  for (const Case& c : {Case{"calls_switch", "tbb", 1, 8}, Case{"calls_wide", "tbh", 2, 9}}) {
    SCOPED_TRACE(c.Func);
    ASSERT_TRUE(funcs.count(c.Func));
    const U64 lo = funcs[c.Func].first, hi = funcs[c.Func].second;
    std::set<U64> code;
    U64 branch = 0, tableLo = ~0ull, tableHi = 0;
    for (auto it = dump.lower_bound(lo); it != dump.end() && it->first < hi; ++it) {
      if (it->second.Data) {
        tableLo = std::min(tableLo, it->first);
        tableHi = std::max(tableHi, it->first + it->second.Length);
      } else {
        code.insert(it->first);
        if (it->second.Mnemonic == c.Mnemonic) branch = it->first;
      }
    }
    ASSERT_NE(0u, branch) << "no " << c.Mnemonic << " in " << c.Func;
    // The table must follow the 4-byte branch directly, because the branch counts its targets from
    // the address after itself. That lets tableLo serve as the base below.
    ASSERT_EQ(branch + 4, tableLo);
    // The targets the table's entries give: start + 2 * entry.
    std::set<U64> expected;
    for (U64 a = tableLo; a + c.Entry <= tableHi; a += c.Entry) {
      ASSERT_LE(a + c.Entry, image.size());
      const U8* b = reinterpret_cast<const U8*>(image.data()) + a;
      const U32 v = c.Entry == 1 ? b[0] : (U32)b[0] | (U32)b[1] << 8;
      // An entry of 4 means tableLo + 8. A zero entry would lead to the table itself, so it is
      // taken as padding and not as a target. Cases sharing a target count once in the set.
      if (v) expected.insert(tableLo + 2ull * v);
    }
    EXPECT_EQ(c.Cases, expected.size());
    for (U64 t : expected) EXPECT_TRUE(code.count(t)) << std::hex << t << " is no instruction of objdump";

    CExecPathTree tree(lo);
    tree.Build();
    ASSERT_NE(nullptr, tree.Root);
    std::set<U64> seen;
    std::vector<const CExecPathNode*> stack{tree.Root};
    while (!stack.empty()) {
      const CExecPathNode* n = stack.back();
      stack.pop_back();
      seen.insert(n->InstAddr);
      if (n->InstAddr == branch) {
        QList<U64> succ = CExecPathTree::GetSuccessors(*n, nullptr);
        // Compared as sets, so neither the order of the successors nor repeated targets matter.
        EXPECT_EQ(expected, std::set<U64>(succ.begin(), succ.end()));
        EXPECT_EQ("Table branch", CExecPathTree::ClassOf(*n).toStdString());
      }
      for (const CExecPathNode* ch : n->Children) stack.push_back(ch);
    }
    // Equality checks both directions: a case body the tree missed is absent from seen, and table
    // bytes followed as instructions would be extra in it.
    EXPECT_EQ(code, seen);
  }
}

}  // namespace
