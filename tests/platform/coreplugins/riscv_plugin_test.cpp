// Behaviour of CorePluginRISCV through its function table, on a small
// RV32IMAC image (assembled with rvc; the listing is kept beside each row).
#include <cstdio>

#include "plugin_cases.h"
#include "sim_regs.h"

using namespace harness;

namespace {

const uint64_t kRvBase = 0x80000000;

// 0x00 addi sp,sp,-32 (c); 0x02 sw ra,28(sp) (c); 0x04 jal ra,T; 0x08 jalr ra,0(a5);
// 0x0c ret (c); 0x0e jr a5 (c); 0x10 beq a0,a1,T; 0x14 bnez a0,T (c); 0x16 j T (c);
// 0x18 li a0,5 (c); 0x1a lui a5,0x80003; 0x1e ecall; 0x22 ebreak (c); 0x24 nop (c);
// 0x26 sw a0,8(s0) (c); 0x28 addi sp,sp,32 (c); 0x2a slli x0,x0,0x1f; 0x2e c.ebreak;
// 0x30 srai x0,x0,7; 0x34 mul a0,a1,a2; 0x38 amoadd.w.aq a0,a1,(a2);
// 0x3c csrr t0,mhartid; 0x40 addi sp,sp,-48; T = 0x44 nop
const uint8_t kCode[] = {
  0x01, 0x11, 0x06, 0xce, 0xef, 0x00, 0x00, 0x04, 0xe7, 0x80, 0x07, 0x00,
  0x82, 0x80, 0x82, 0x87, 0x63, 0x0a, 0xb5, 0x02, 0x05, 0xe9, 0x3d, 0xa0,
  0x15, 0x45, 0xb7, 0x37, 0x00, 0x80, 0x73, 0x00, 0x00, 0x00, 0x02, 0x90,
  0x01, 0x00, 0x08, 0xc4, 0x05, 0x61, 0x13, 0x10, 0xf0, 0x01, 0x02, 0x90,
  0x13, 0x50, 0x70, 0x40, 0x33, 0x85, 0xc5, 0x02, 0x2f, 0x25, 0xb6, 0x04,
  0xf3, 0x22, 0x40, 0xf1, 0x13, 0x01, 0x01, 0xfd, 0x13, 0x00, 0x00, 0x00};

class RiscvPlugin : public ImageTest {
 protected:
  void SetUp() override {
    host.Funcs = {{kRvBase, 0x44, "func"}, {kRvBase + 0x44, 4, "target"}};
    // ABI names and pseudo-instructions
    Serve("CorePluginRISCV", CORE_ID_RV32, 0xCE, kRvBase, kCode, sizeof kCode);
  }
};

TEST_F(RiscvPlugin, AnalysisTable) {
  const uint32_t F = INST_FLAG_FLOW, T = INST_FLAG_TARGET | INST_FLAG_DIRECT, L = INST_FLAG_LINK,
                 R = INST_FLAG_RETURN, C = INST_FLAG_COND;
  const uint64_t tgt = kRvBase + 0x44;
  const AnalysisCase cases[] = {
    {0x00, 2, 0, F, 0, -32, "ADDI\tsp, sp, -32"},
    {0x02, 2, 0, F, 0, 0, "SW\tra, 28(sp)"},
    {0x04, 4, F | T | L, R | C, tgt, 0, "JAL\t0x80000044 ; target"},
    {0x08, 4, F | L, R | T, 0, 0, "JALR\ta5"},
    {0x0c, 2, F | R, L | T, 0, 0, "RET"},
    {0x0e, 2, F, L | R | T, 0, 0, "JR\ta5"},
    {0x10, 4, F | T | C, L, tgt, 0, "BEQ\ta0, a1, 0x80000044 ; target"},
    {0x14, 2, F | T | C, L, tgt, 0, "BNEZ\ta0, 0x80000044 ; target"},
    {0x16, 2, F | T, L | C, tgt, 0, "J\t0x80000044 ; target"},
    {0x18, 2, 0, F, 0, 0, "LI\ta0, 5"},
    {0x1a, 4, 0, F, 0, 0, "LUI\ta5, 0x80003"},
    {0x1e, 4, INST_FLAG_STOP, F, 0, 0, "ECALL"},
    {0x22, 2, INST_FLAG_SKIP, F, 0, 0, "EBREAK"},
    {0x24, 2, INST_FLAG_NOP, F, 0, 0, "NOP"},
    {0x26, 2, 0, F, 0, 0, "SW\ta0, 8(s0)"},
    {0x28, 2, 0, F, 0, 32, "ADDI\tsp, sp, 32"},
    {0x34, 4, 0, F, 0, 0, "MUL\ta0, a1, a2"},
    {0x38, 4, 0, F, 0, 0, "AMOADD.W.AQ\ta0, a1, (a2)"},
    {0x3c, 4, 0, F, 0, 0, "CSRR\tt0, mhartid"},
    {0x40, 4, 0, F, 0, -48, "ADDI\tsp, sp, -48"},
  };
  CheckAnalysis(plugin, kRvBase, cases);
}

TEST_F(RiscvPlugin, NumericNamesAndBaseForms) {
  CORE_PLUGIN_CONFIG cfg;
  memset(&cfg, 0, sizeof cfg);
  cfg.Core = CORE_ID_RV32;
  cfg.DasmFlags = 0xC0;   // numeric names, no pseudo-instructions
  ASSERT_EQ(0, plugin.Api.Reconfigure(&cfg));
  EXPECT_EQ("ADDI\tx2, x2, -32", plugin.Text(kRvBase));
  EXPECT_EQ("JALR\tx0, 0(x1)", plugin.Text(kRvBase + 0xc));
  EXPECT_EQ("ADDI\tx10, x0, 5", plugin.Text(kRvBase + 0x18));
  EXPECT_EQ("CSRRS\tx5, mhartid, x0", plugin.Text(kRvBase + 0x3c));
  EXPECT_EQ("JAL\tx1, 0x80000044", plugin.Text(kRvBase + 4));
}

TEST_F(RiscvPlugin, RegisterEffectsForTheUnwinder) {
  INST_INFO info;
  ASSERT_EQ(0, plugin.Analyze(kRvBase, &info));   // addi sp,sp,-32: an SP adjustment
  EXPECT_EQ(1, RegCount(info.RegsRead));
  EXPECT_TRUE(RegBit(info.RegsRead, SIM_RV_SP) && RegBit(info.RegsWritten, SIM_RV_SP));
  EXPECT_EQ(INST_FLAG2_REGS | INST_FLAG2_WRITES | INST_FLAG2_SP_OP, info.Flags2);
  EXPECT_EQ(-32, info.SPChange);
  ASSERT_EQ(0, plugin.Analyze(kRvBase + 2, &info));   // sw ra,28(sp): a frame store
  EXPECT_EQ(INST_FLAG2_REGS | INST_FLAG2_STORE, info.Flags2);
  EXPECT_EQ(28, info.SPChange);
  EXPECT_TRUE(RegBit(info.RegsRead, SIM_RV_RA) && RegBit(info.RegsRead, SIM_RV_SP));
  ASSERT_EQ(0, plugin.Analyze(kRvBase + 0x26, &info));   // sw a0,8(s0): no mark
  EXPECT_EQ((uint32_t)INST_FLAG2_REGS, info.Flags2);
  CORE_STATIC_INFO s;
  ASSERT_EQ(0, plugin.Api.GetStaticCoreInfo(&s, sizeof s));
  EXPECT_EQ(2u, s.SPIndex);
  EXPECT_EQ(1u, s.LRIndex);
  EXPECT_EQ((uint32_t)SIM_RV_PC, s.PCIndex);
  EXPECT_EQ(4u, s.RegSize);
  EXPECT_EQ(SIM_RV_MEPC, plugin.Api.GetProbeRegIndex(SIM_RV_MEPC));
  EXPECT_EQ(-1, plugin.Api.GetProbeRegIndex(SIM_RV_F(1)));   // no F extension
}

// A frame beyond one immediate is built in a register: the adjustment of
// SP by that register counts when the code just before sets it.
TEST_F(RiscvPlugin, StackAdjustmentThroughAConstantRegister) {
  // lui t0,0xfffff; addi t0,t0,-16; mv a4,a0; add sp,sp,t0; add sp,sp,a0;
  // beqz a0,.+4; add sp,sp,t0; sub sp,sp,t0
  host.Segments[0x90000000] = {0xfd, 0x72, 0xc1, 0x12, 0x2a, 0x87, 0x16, 0x91, 0x2a, 0x91,
                               0x11, 0xc1, 0x16, 0x91, 0x33, 0x01, 0x51, 0x40};
  struct Case { uint32_t off; int32_t delta; } cases[] = {
    {0x6, -4112},   // lui and addi before it, another instruction between
    {0x8, 0},       // a0 is not known
    {0xc, 0},       // a branch lies between: the value is not known here
    {0xe, 0},       // sub sp,sp,t0 after the branch: not known either
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.off);
    INST_INFO info;
    ASSERT_EQ(0, plugin.Analyze(0x90000000 + c.off, &info));
    EXPECT_EQ(c.delta, info.StackDelta);
    EXPECT_EQ(c.delta != 0, (info.Flags2 & INST_FLAG2_SP_OP) != 0);
    // A known adjustment reads SP alone, like an immediate one.
    if (c.delta) {
      EXPECT_EQ(1, RegCount(info.RegsRead));
    }
  }
}

TEST_F(RiscvPlugin, InvalidAndTruncatedEncodings) {
  host.Segments[0x90000000] = {0x00, 0x00, 0xff, 0xff, 0xff, 0xff, 0x07, 0x00, 0x13};
  INST_INFO info;
  ASSERT_EQ(0, plugin.Analyze(0x90000000, &info));   // all zeros: the defined "unimp"
  EXPECT_EQ("UNIMP", plugin.Text(0x90000000));
  // No instruction, but a halfword item as the text shows it: not analysed.
  EXPECT_EQ(1, plugin.Analyze(0x90000002, &info));    // 0xffffffff: no instruction
  EXPECT_EQ(2u, info.Length);
  EXPECT_EQ(".HALF\t0xFFFF", plugin.Text(0x90000002));
  EXPECT_EQ(1, plugin.Analyze(0x90000006, &info));    // a 32-bit encoding cut short
  EXPECT_EQ(2u, info.Length);
  EXPECT_LT(plugin.Analyze(0x90000008, &info), 0);    // one byte left: truncated
  EXPECT_LT(plugin.Analyze(0x90000001, &info), 0);    // odd address
}

// Single and double precision on an RV32 core with the F and D extensions
// (the listing is objdump's for the same bytes).
TEST_F(RiscvPlugin, FloatingPointFormsAndTheirRegisters) {
  // 0x00 fsd fs0,8(sp) (c); 0x02 fld fs0,8(sp) (c); 0x04 fsw fa0,12(a1) (c); 0x06 flw fa5,-4(s0);
  // 0x0a fmadd.d fa0,fa1,fa2,fa3,rup; 0x0e fcvt.w.s a0,fa0,rtz; 0x12 fadd.s fa0,fa1,fa2;
  // 0x16 fmv.x.w a0,fa0; 0x1a fneg.d fa0,fa1; 0x1e frcsr a0; 0x22 fsrmi a0,1;
  // 0x26 amoadd.w.aqrl a0,a1,(a2); 0x2a fcvt.d.w fa0,a0; 0x2e feq.d a0,fa0,fa1; 0x32 fld fa0,8(a0) (c);
  // 0x34 flw fa1,4(a1) (c); 0x36 fclass.s a0,fa0; 0x3a csrr a0,pmpaddr3
  const uint8_t code[] = {
    0x22, 0xa4, 0x22, 0x24, 0xc8, 0xe5, 0x87, 0x27, 0xc4, 0xff, 0x43, 0xb5, 0xc5, 0x6a, 0x53, 0x15,
    0x05, 0xc0, 0x53, 0xf5, 0xc5, 0x00, 0x53, 0x05, 0x05, 0xe0, 0x53, 0x95, 0xb5, 0x22, 0x73, 0x25,
    0x30, 0x00, 0x73, 0xd5, 0x20, 0x00, 0x2f, 0x25, 0xb6, 0x06, 0x53, 0x05, 0x05, 0xd2, 0x53, 0x25,
    0xb5, 0xa2, 0x08, 0x25, 0xcc, 0x61, 0x53, 0x15, 0x05, 0xe0, 0x73, 0x25, 0x30, 0x3b};
  const uint64_t at = 0x90000000;
  host.Segments[at] = std::vector<uint8_t>(code, code + sizeof code);
  Plugin fp;
  ASSERT_TRUE(fp.Load(PluginPath("CorePluginRISCV"), CORE_ID_RV32 | CORE_ID_FLAG_FPU, 0xCE)) << fp.Error;
  const int X = 0, Fr = SIM_RV_F0, CSR = SIM_RV_FCSR;
  struct Case {
    uint32_t off, len;
    const char* text;
    std::vector<int> read, written;
  } cases[] = {
    {0x00, 2, "FSD\tfs0, 8(sp)", {X + 2, Fr + 8}, {}},
    {0x02, 2, "FLD\tfs0, 8(sp)", {X + 2}, {Fr + 8}},
    {0x04, 2, "FSW\tfa0, 12(a1)", {X + 11, Fr + 10}, {}},
    {0x06, 4, "FLW\tfa5, -4(s0)", {X + 8}, {Fr + 15}},
    {0x0a, 4, "FMADD.D\tfa0, fa1, fa2, fa3, rup", {Fr + 11, Fr + 12, Fr + 13}, {Fr + 10, CSR}},
    {0x0e, 4, "FCVT.W.S\ta0, fa0, rtz", {Fr + 10}, {X + 10, CSR}},
    {0x12, 4, "FADD.S\tfa0, fa1, fa2", {Fr + 11, Fr + 12, CSR}, {Fr + 10, CSR}},
    {0x16, 4, "FMV.X.W\ta0, fa0", {Fr + 10}, {X + 10}},
    {0x1a, 4, "FNEG.D\tfa0, fa1", {Fr + 11}, {Fr + 10}},
    {0x1e, 4, "FRCSR\ta0", {CSR}, {X + 10, CSR}},
    {0x22, 4, "FSRMI\ta0, 1", {CSR}, {X + 10, CSR}},
    {0x26, 4, "AMOADD.W.AQRL\ta0, a1, (a2)", {X + 11, X + 12}, {X + 10}},
    {0x2a, 4, "FCVT.D.W\tfa0, a0", {X + 10}, {Fr + 10, CSR}},
    {0x2e, 4, "FEQ.D\ta0, fa0, fa1", {Fr + 10, Fr + 11}, {X + 10, CSR}},
    {0x32, 2, "FLD\tfa0, 8(a0)", {X + 10}, {Fr + 10}},
    {0x34, 2, "FLW\tfa1, 4(a1)", {X + 11}, {Fr + 11}},
    {0x36, 4, "FCLASS.S\ta0, fa0", {Fr + 10}, {X + 10}},
    {0x3a, 4, "CSRR\ta0, pmpaddr3", {}, {X + 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    INST_INFO info;
    ASSERT_EQ(0, fp.Analyze(at + c.off, &info));
    EXPECT_EQ(c.len, info.Length);
    EXPECT_EQ(c.text, fp.Text(at + c.off));
    EXPECT_EQ((int)c.read.size(), RegCount(info.RegsRead));
    EXPECT_EQ((int)c.written.size(), RegCount(info.RegsWritten));
    for (int r : c.read) EXPECT_TRUE(RegBit(info.RegsRead, r)) << r;
    for (int r : c.written) EXPECT_TRUE(RegBit(info.RegsWritten, r)) << r;
  }
  // A callee-saved FP register stored relative to SP is a frame save.
  INST_INFO info;
  ASSERT_EQ(0, fp.Analyze(at, &info));
  EXPECT_TRUE(info.Flags2 & INST_FLAG2_STORE);
  EXPECT_EQ(8, info.SPChange);
  // F registers are there on this core, and as wide as D needs.
  EXPECT_EQ(SIM_RV_F(10), fp.Api.GetProbeRegIndex(SIM_RV_F(10)));
  host.Regs[SIM_RV_F(10)] = 0x400921FB54442D18ull;   // pi
  host.RegValid[SIM_RV_F(10)] = 1;
  host.Regs[SIM_RV_X(10)] = 0x1122334455667788ull;
  host.RegValid[SIM_RV_X(10)] = 1;
  CP_U32 regs[2] = {(CP_U32)SIM_RV_F(10), (CP_U32)SIM_RV_X(10)};
  CP_U64 values[2] = {0, 0};
  CP_U8 status[2] = {1, 1};
  ASSERT_EQ(0, fp.Api.ReadRegs(2, regs, sizeof values, values, status));
  EXPECT_EQ(0x400921FB54442D18ull, values[0]);
  EXPECT_EQ(0x55667788ull, values[1]);
}

// Encodings the decoder does not know still take the bytes they claim, as
// objdump shows them: one data item each.
TEST_F(RiscvPlugin, UnknownEncodingsCoverTheirLength) {
  host.Segments[0x90000000] = {0x1f, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3f, 0x00, 0x00, 0x00, 0x00,
                               0x00, 0x00, 0x00, 0x8f, 0x10, 0x00, 0x00, 0x7f, 0x70, 0x1f, 0x00};
  struct Case { uint32_t off; int len; const char* text; } cases[] = {
    {0x00, 6, ".BYTE\t0x1F, 0x00, 0x00, 0x00, 0x00, 0x00"},   // 48-bit
    {0x06, 8, ".DWORD\t0x000000000000003F"},                 // 64-bit
    {0x0e, 4, ".WORD\t0x0000108F"},                          // fence.i with a register: unknown
    {0x12, 2, ".HALF\t0x707F"},                              // the reserved longest form
    {0x14, 2, ".HALF\t0x001F"},                              // 48-bit, cut short by the end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Known length, not analysed: the host may ask a disassembly script.
    INST_INFO info;
    EXPECT_EQ(1, plugin.Analyze(0x90000000 + c.off, &info));
    EXPECT_EQ((CP_U32)c.len, info.Length);
    int len = 0;
    EXPECT_EQ(c.text, plugin.Text(0x90000000 + c.off, &len));
    EXPECT_EQ(c.len, len);
  }
}

// A word the decoder does not know goes to the disassembly scripts before it
// shows as data, with the length it claims; a word it knows never does.
CP_I32 _Rv0ScriptText(CP_U64 addr, CP_U32 len, CP_U32, CP_U8 phase, char* buf, CP_U32 size) {
  if (addr != 0x90000000 || phase != 0) return -1;
  snprintf(buf, size, "CUSTOM0 %u", (unsigned)len);
  return 0;
}
CP_I32 _Rv0ScriptAnalyze(CP_U64, CP_U32, CP_U32, CP_U8, INST_INFO*) { return -1; }

TEST_F(RiscvPlugin, UnknownWordsGoToTheScriptsFirst) {
  // custom-0 a0, a0, a1 ; the same at the next word ; addi a0, a0, 1
  host.Segments[0x90000000] = {0x0b, 0x05, 0xb5, 0x00, 0x0b, 0x05, 0xb5, 0x00, 0x13, 0x05, 0x15, 0x00};
  const CORE_DASM_API scripts = {_Rv0ScriptText, _Rv0ScriptAnalyze};
  char buf[128];
  EXPECT_EQ(4, plugin.Api.DisassembleInstEx(0, 0x90000000, 0, buf, sizeof buf, 0, &scripts));
  EXPECT_STREQ("CUSTOM0 4", buf);
  // No script takes the second word: data, as without scripts.
  EXPECT_EQ(4, plugin.Api.DisassembleInstEx(0, 0x90000004, 0, buf, sizeof buf, 0, &scripts));
  EXPECT_STREQ(".WORD\t0x00B5050B", buf);
  EXPECT_EQ(4, plugin.Api.DisassembleInstEx(0, 0x90000008, 0, buf, sizeof buf, 0, &scripts));
  EXPECT_EQ(plugin.Text(0x90000008), buf);
}

TEST_F(RiscvPlugin, Rv64Forms) {
  Plugin p64;
  // ld a0,8(sp) (c.ldsp) ; addiw a0,a0,1 (c.addiw) ; sd ra,8(sp) (c.sdsp) ; addw a0,a0,a1
  host.Segments[0x90000000] = {0x22, 0x65, 0x05, 0x25, 0x06, 0xe4, 0x3b, 0x05, 0xb5, 0x00};
  ASSERT_TRUE(p64.Load(PluginPath("CorePluginRISCV"), CORE_ID_RV64, 0xCE)) << p64.Error;
  EXPECT_EQ("LD\ta0, 8(sp)", p64.Text(0x90000000));
  EXPECT_EQ("ADDIW\ta0, a0, 1", p64.Text(0x90000002));
  EXPECT_EQ("SD\tra, 8(sp)", p64.Text(0x90000004));
  EXPECT_EQ("ADDW\ta0, a0, a1", p64.Text(0x90000006));
  CORE_STATIC_INFO s;
  ASSERT_EQ(0, p64.Api.GetStaticCoreInfo(&s, sizeof s));
  EXPECT_EQ(8u, s.AddrSize);
  EXPECT_EQ(8u, s.RegSize);
  uint8_t hdr[52] = {0x7f, 'E', 'L', 'F', 2, 1, 1};
  hdr[18] = 243;
  EXPECT_EQ(0, p64.Api.CheckElfHeader(52, hdr));
  hdr[4] = 1;   // a 32-bit program on a 64-bit core
  EXPECT_NE(0, p64.Api.CheckElfHeader(52, hdr));
}

TEST_F(RiscvPlugin, SemihostingSequence) {
  host.Segments[0x90000000] = {0x13, 0x10, 0xf0, 0x01, 0x73, 0x00, 0x10, 0x00, 0x13, 0x50, 0x70, 0x40};
  ASSERT_EQ(0, plugin.Api.InitSemihosting(""));
  host.Regs[SIM_RV_X(10)] = 0x04;   // SYS_WRITE0
  host.Regs[SIM_RV_X(11)] = 0x80001000;
  host.RegValid[SIM_RV_X(10)] = host.RegValid[SIM_RV_X(11)] = 1;
  CP_U64 op = 0, arg = 0;
  EXPECT_EQ(1, plugin.Api.CheckSemihostingHalt(0x90000004, &op, &arg));
  EXPECT_EQ(4u, op);
  EXPECT_EQ(0x80001000u, arg);
  EXPECT_EQ(0, plugin.Api.CheckSemihostingHalt(kRvBase + 0x22, &op, &arg));   // a lone ebreak
  EXPECT_EQ(0, plugin.Api.OnSemihostingDone(7));
  EXPECT_EQ(7u, host.Regs[SIM_RV_X(10)]);
  EXPECT_EQ(0x9000000Cu, host.Regs[SIM_RV_PC]);  // after the srai
}

TEST_F(RiscvPlugin, TrapReportAndNames) {
  std::vector<uint8_t> buf(CORE_EXCEPTION_INFO_SIZE, 0);
  host.Regs[SIM_RV_PC] = 0x80000100;
  host.Regs[SIM_RV_MTVEC] = 0x80000100;
  host.Regs[SIM_RV_MCAUSE] = 2;
  host.Regs[SIM_RV_MEPC] = 0x80000020;
  host.Regs[SIM_RV_MTVAL] = 0xFFFFFFFF;
  for (int r : {SIM_RV_PC, SIM_RV_MTVEC, SIM_RV_MCAUSE, SIM_RV_MEPC, SIM_RV_MTVAL}) host.RegValid[r] = 1;
  plugin.Api.GetExceptionInfo(buf.data(), (CP_U32)buf.size());
  const CORE_EXCEPTION_INFO* e = (const CORE_EXCEPTION_INFO*)buf.data();
  EXPECT_EQ(1, e->Show);
  EXPECT_STREQ("Illegal instruction", e->Title);
  EXPECT_NE(std::string::npos, std::string(e->Text).find("0x80000020"));
  std::fill(buf.begin(), buf.end(), 0);
  host.Regs[SIM_RV_PC] = 0x80000104;   // not at the trap vector: nothing to say
  plugin.Api.GetExceptionInfo(buf.data(), (CP_U32)buf.size());
  EXPECT_EQ(0, buf[0]);
  char name[2048];
  ASSERT_EQ(0, plugin.Api.GetDefaultSvdFileName(CORE_ID_RV32, name, sizeof name));
  EXPECT_STREQ("RV32.svd", name);
  ASSERT_EQ(0, plugin.Api.GetDefaultSvdFileName(CORE_ID_RV64, name, sizeof name));
  EXPECT_STREQ("RV64.svd", name);
  uint8_t kind = 9;
  EXPECT_EQ(0, plugin.Api.ClassifyMappingSymbol("$xrv32i2p1_m2p0", &kind, nullptr, 0));
  EXPECT_EQ(0, kind);
  EXPECT_EQ(0, plugin.Api.ClassifyMappingSymbol("$d", &kind, nullptr, 0));
  EXPECT_EQ(1, kind);
  EXPECT_NE(0, plugin.Api.ClassifyMappingSymbol("$t", &kind, nullptr, 0));
  EXPECT_EQ(nullptr, plugin.Api.GetVectorCatchInfo);   // no vector catch on RISC-V
  EXPECT_EQ(nullptr, plugin.Api.SetVectorCatch);
}

}  // namespace
