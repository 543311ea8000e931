// Behaviour of CorePluginARM through its function table, on a small Thumb-2
// image (assembled from cortex-m4 source; the listing is kept beside each row).
#include "plugin_cases.h"
#include "sim_regs.h"

using namespace harness;

namespace {

const uint64_t kBase = 0x08000000;

// 0x00 push {r4,r5,lr}; 0x02 sub sp,#8; 0x04 sub.w sp,sp,#256; 0x08 add sp,#8;
// 0x0a pop {r4,r5,pc}; 0x0c bl T; 0x10 b.n T; 0x12 beq.n T; 0x14 cbz r0,T;
// 0x16 bx lr; 0x18 blx r3; 0x1a ldr r0,[pc,#8]; 0x1c tbb [pc,r0];
// 0x20 str.w r3,[sp,#-4]!; 0x24 ldr.w r3,[sp],#4; 0x28 str r0,[sp,#12];
// 0x2a vpush {d8-d9}; 0x2e vpop {d8-d9}; 0x32 nop; 0x34 bkpt 0xab; 0x36 svc 1;
// 0x38 it ne; 0x3a movne r0,r1; 0x3c mov pc,lr; 0x3e ldr.w pc,[sp],#4;
// 0x42 adr r1,T; T = 0x60: data words 0x20001000 0x12345678 0xdeadbeef
const uint8_t kThumb[] = {
  0x30, 0xb5, 0x82, 0xb0, 0xad, 0xf5, 0x80, 0x7d, 0x02, 0xb0, 0x30, 0xbd,
  0x00, 0xf0, 0x28, 0xf8, 0x26, 0xe0, 0x25, 0xd0, 0x20, 0xb3, 0x70, 0x47,
  0x98, 0x47, 0x02, 0x48, 0xdf, 0xe8, 0x00, 0xf0, 0x4d, 0xf8, 0x04, 0x3d,
  0x5d, 0xf8, 0x04, 0x3b, 0x03, 0x90, 0x2d, 0xed, 0x04, 0x8b, 0xbd, 0xec,
  0x04, 0x8b, 0x00, 0xbf, 0xab, 0xbe, 0x01, 0xdf, 0x18, 0xbf, 0x08, 0x46,
  0xf7, 0x46, 0x5d, 0xf8, 0x04, 0xfb, 0x07, 0xa1, 0x00, 0x00, 0x00, 0x00,
  0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
  0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
  0x00, 0x10, 0x00, 0x20, 0x78, 0x56, 0x34, 0x12, 0xef, 0xbe, 0xad, 0xde};

class ArmPlugin : public ImageTest {
 protected:
  void SetUp() override {
    host.MapSyms = {{kBase, 0, "$t"}, {kBase + 0x60, 0, "$d"}};
    host.Funcs = {{kBase, 0x60, "func"}, {kBase + 0x60, 12, "target"}};
    Serve("CorePluginARM", CORE_ID_CORTEX_M4F, 0xCA, kBase, kThumb, sizeof kThumb);
  }
};

TEST_F(ArmPlugin, AnalysisTable) {
  const uint32_t F = INST_FLAG_FLOW, T = INST_FLAG_TARGET | INST_FLAG_DIRECT, L = INST_FLAG_LINK,
                 R = INST_FLAG_RETURN, C = INST_FLAG_COND;
  const AnalysisCase cases[] = {
    {0x00, 2, 0, F, 0, -12, "PUSH\t{R4, R5, LR}"},
    {0x02, 2, 0, F, 0, -8, "SUB\tSP, #8"},
    {0x04, 4, 0, F, 0, -256, "SUB.W\tSP, SP, #0x100"},
    {0x08, 2, 0, F, 0, 8, "ADD\tSP, #8"},
    {0x0a, 2, F | R, L, 0, 12, "POP\t{R4, R5, PC}"},
    {0x0c, 4, F | T | L, R | C, kBase + 0x60, 0, "BL\t0x08000060 ; target"},
    {0x10, 2, F | T, L | C, kBase + 0x60, 0, "B\t0x08000060 ; target"},
    {0x12, 2, F | T | C, L, kBase + 0x60, 0, "BEQ\t0x08000060 ; target"},
    {0x14, 2, F | T | C, L, kBase + 0x60, 0, "CBZ\tR0, 0x08000060"},
    {0x16, 2, F | R, L | T, 0, 0, "BX\tLR"},
    {0x18, 2, F | L, R | T, 0, 0, "BLX\tR3"},
    {0x1a, 2, INST_FLAG_LITERAL, F, kBase + 0x24, 0, "LDR\tR0, =0x3B04F85D ; [0x08000024]"},
    {0x1c, 4, F | INST_FLAG_TARGET, INST_FLAG_DIRECT | L, kBase + 0x20, 0, "TBB\t[PC, R0]"},
    {0x20, 4, 0, F, 0, -4, "STR.W\tR3, [SP, #-0x4]!"},
    {0x24, 4, 0, F, 0, 4, "LDR.W\tR3, [SP], #4"},
    {0x28, 2, 0, F, 0, 0, "STR\tR0, [SP, #0xC]"},
    {0x2a, 4, 0, F, 0, -16, "VPUSH\t{D8, D9}"},
    {0x2e, 4, 0, F, 0, 16, "VPOP\t{D8, D9}"},
    {0x32, 2, INST_FLAG_NOP, F, 0, 0, "NOP"},
    {0x34, 2, INST_FLAG_SKIP, F, 0, 0, "BKPT\t#0xAB"},
    {0x36, 2, INST_FLAG_STOP, F, 0, 0, "SVC\t#1"},
    {0x3a, 2, C, F, 0, 0, "MOVNE\tR0, R1"},
    {0x3c, 2, F | R, T, 0, 0, "MOV\tPC, LR"},
    {0x3e, 4, F | R, T, 0, 4, "LDR.W\tPC, [SP], #4"},
    {0x42, 2, 0, F, kBase + 0x60, 0, "ADR\tR1, 0x08000060"},
  };
  CheckAnalysis(plugin, kBase, cases);
  INST_INFO tbb;
  ASSERT_EQ(0, plugin.Analyze(kBase + 0x1c, &tbb));   // a byte table follows
  EXPECT_EQ((uint32_t)INST_FLAG2_TABLE, tbb.Flags2 & (INST_FLAG2_TABLE | INST_FLAG2_TABLE_HALF));
}

TEST_F(ArmPlugin, AnItDoesNotLeakIntoUnrelatedDecodes) {
  EXPECT_EQ("IT\tNE", plugin.Text(kBase + 0x38));
  EXPECT_EQ("SUB.W\tSP, SP, #0x100", plugin.Text(kBase + 0x04));
  EXPECT_EQ("STR\tR0, [SP, #0xC]", plugin.Text(kBase + 0x28));
  EXPECT_EQ("MOVNE\tR0, R1", plugin.Text(kBase + 0x3a));
  EXPECT_EQ("SUB.W\tSP, SP, #0x100", plugin.Text(kBase + 0x04));
  INST_INFO info;
  ASSERT_EQ(0, plugin.Analyze(kBase + 0x04, &info));
  EXPECT_EQ(0u, info.Flags & INST_FLAG_COND);
}

TEST_F(ArmPlugin, RegisterEffectsFollowTheUnwinderContract) {
  INST_INFO info;
  // push {r4,r5,lr}: reads exactly the pushed registers, writes only SP.
  ASSERT_EQ(0, plugin.Analyze(kBase, &info));
  EXPECT_TRUE(RegBit(info.RegsRead, 4) && RegBit(info.RegsRead, 5) && RegBit(info.RegsRead, SIM_CM_LR));
  EXPECT_FALSE(RegBit(info.RegsRead, SIM_CM_SP));
  EXPECT_EQ(1, RegCount(info.RegsWritten));
  EXPECT_TRUE(RegBit(info.RegsWritten, SIM_CM_SP));
  EXPECT_EQ(INST_FLAG2_REGS | INST_FLAG2_WRITES | INST_FLAG2_SP_OP, info.Flags2);
  EXPECT_EQ(-12, info.SPChange);
  // sub sp,#8: reads only SP, writes only SP.
  ASSERT_EQ(0, plugin.Analyze(kBase + 2, &info));
  EXPECT_EQ(1, RegCount(info.RegsRead));
  EXPECT_EQ(1, RegCount(info.RegsWritten));
  EXPECT_EQ(-8, info.SPChange);
  // pop {r4,r5,pc}: reads only SP, writes the list and SP.
  ASSERT_EQ(0, plugin.Analyze(kBase + 0xa, &info));
  EXPECT_EQ(1, RegCount(info.RegsRead));
  EXPECT_TRUE(RegBit(info.RegsWritten, 4) && RegBit(info.RegsWritten, SIM_CM_PC) && RegBit(info.RegsWritten, SIM_CM_SP));
  // str r0,[sp,#12]: a frame store with its offset, no register written.
  ASSERT_EQ(0, plugin.Analyze(kBase + 0x28, &info));
  EXPECT_EQ(INST_FLAG2_REGS | INST_FLAG2_STORE, info.Flags2);
  EXPECT_EQ(12, info.SPChange);
  EXPECT_TRUE(RegBit(info.RegsRead, 0) && RegBit(info.RegsRead, SIM_CM_SP));
  // bl: a call writes LR.
  ASSERT_EQ(0, plugin.Analyze(kBase + 0xc, &info));
  EXPECT_EQ(INST_FLAG_FLOW | INST_FLAG_LINK, info.Flags & (INST_FLAG_FLOW | INST_FLAG_LINK));
  EXPECT_TRUE(RegBit(info.RegsWritten, SIM_CM_LR));
}

TEST_F(ArmPlugin, DataRegionsAndEncodings) {
  INST_INFO info;
  EXPECT_EQ(1, plugin.Analyze(kBase + 0x60, &info));   // not an instruction start
  EXPECT_EQ(4u, info.Length);
  EXPECT_EQ("DCD\t0x20001000", plugin.Text(kBase + 0x60));
  EXPECT_EQ("F000 F828", plugin.Encoding(kBase + 0xc));
  EXPECT_EQ("B530", plugin.Encoding(kBase));
  char buf[64];
  EXPECT_EQ(4, plugin.Api.FormatDataItem(kBase + 0x64, 4, buf, sizeof buf));
  EXPECT_STREQ("12345678", buf);
  EXPECT_EQ(2, plugin.Api.FormatDataItemEx(kBase + 0x64, 2, buf, sizeof buf));
  EXPECT_STREQ("DCW\t0x5678", buf);
  EXPECT_EQ(3, plugin.Api.FormatDataItemEx(kBase + 0x64, 3, buf, sizeof buf));
  EXPECT_STREQ("DCB\t0x78, 0x56, 0x34", buf);
  // Texts are cut to the buffer, never overrun it.
  char small[6];
  memset(small, 'x', sizeof small);
  EXPECT_EQ(4, plugin.Api.DisassembleInstEx(0, kBase + 0xc, 0, small, 5, 0, nullptr));
  EXPECT_EQ(4u, strlen(small));
  // Unreadable memory fails cleanly; another machine is refused.
  EXPECT_LT(plugin.Analyze(0x1000, &info), 0);
  EXPECT_LT(plugin.Api.AnalyzeInst(243, kBase, &info), 0);
}

// The assembler-source export takes a first bracket of exactly ten
// characters for the literal address of a comment and drops it; a
// PC-relative operand of that width must therefore never be printed.
TEST_F(ArmPlugin, PcRelativeOperandsAreNeverTenCharactersWide) {
  const uint64_t a = 0x08001000;
  // ldrb.w r0,[pc,#0x100]; vldr s0,[pc,#0x100]; ldrb.w r0,[pc,#-0x10]; ldrb.w r0,[pc,#0x10]
  host.Segments[a] = {0x9f, 0xf8, 0x00, 0x01, 0x9f, 0xed, 0x40, 0x0a, 0x1f, 0xf8, 0x10, 0x00,
                      0x9f, 0xf8, 0x10, 0x00};
  struct Case { uint32_t off; const char* text; } cases[] = {
    {0x0, "LDRB.W\tR0, [PC, #256] ; [0x08001104]"},
    {0x4, "VLDR\tS0, [PC, #256] ; [0x08001108]"},
    {0x8, "LDRB.W\tR0, [PC, #-16] ; [0x08000FFC]"},
    {0xc, "LDRB.W\tR0, [PC, #0x10] ; [0x08001020]"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, plugin.Text(a + c.off));
}

// Frames beyond an immediate are made through a register; the adjustment
// counts when the code just before puts a constant into it.
TEST_F(ArmPlugin, StackAdjustmentThroughAConstantRegister) {
  const uint64_t a = 0x08002000;
  // movw r3,#0xf000; movt r3,#0xffff; add.w sp,sp,r3; sub.w sp,sp,r3; add sp,r2
  host.Segments[a] = {0x4f, 0xf2, 0x00, 0x03, 0xcf, 0xf6, 0xff, 0x73, 0x0d, 0xeb,
                      0x03, 0x0d, 0xad, 0xeb, 0x03, 0x0d, 0x95, 0x44};
  struct Case { uint32_t off; int32_t delta; } cases[] = {{0x8, -4096}, {0xc, 4096}, {0x10, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.off);
    INST_INFO info;
    ASSERT_EQ(0, plugin.Analyze(a + c.off, &info));
    EXPECT_EQ(c.delta, info.StackDelta);
    if (c.delta) {
      EXPECT_EQ(1, RegCount(info.RegsRead));   // to the unwinder: SP by a constant
      EXPECT_EQ(1, RegCount(info.RegsWritten));
      EXPECT_NE(0u, info.Flags2 & INST_FLAG2_SP_OP);
    }
  }
}

TEST_F(ArmPlugin, TruncatedInstructionAtTheEndOfMemoryFails) {
  host.Segments[0x20000000] = {0x00, 0xf0};   // first half of a BL only
  INST_INFO info;
  EXPECT_LT(plugin.Analyze(0x20000000, &info), 0);
  EXPECT_EQ(0u, info.Length);
  // The disassembly walk goes on: the half that is there shows as data.
  EXPECT_EQ("DCW\t0xF000", plugin.Text(0x20000000));
  EXPECT_EQ("", plugin.Text(0x20000002));
}

TEST_F(ArmPlugin, StaticInfoAndRegisterMap) {
  CORE_STATIC_INFO s;
  ASSERT_EQ(0, plugin.Api.GetStaticCoreInfo(&s, sizeof s));
  EXPECT_EQ(4u, s.AddrSize);
  EXPECT_EQ((uint32_t)SIM_CM_REG_COUNT, s.NumRegs);
  EXPECT_EQ(13u, s.SPIndex);
  EXPECT_EQ(14u, s.LRIndex);
  EXPECT_EQ(15u, s.PCIndex);
  EXPECT_EQ(2u, s.InstAlign);
  EXPECT_EQ(2u, s.MinInstLen);
  EXPECT_EQ(4u, s.MaxInstLen);
  EXPECT_LT(s.MaxUnwindRegIndex, s.NumRegs);
  EXPECT_GE(s.RegSetSize * 8, s.NumRegs);
  EXPECT_EQ(SIM_CM_PC, plugin.Api.GetProbeRegIndex(15));
  EXPECT_EQ(SIM_CM_S(3), plugin.Api.GetProbeRegIndex(SIM_CM_S(3)));
  EXPECT_EQ(-1, plugin.Api.GetProbeRegIndex(s.NumRegs));
}

TEST_F(ArmPlugin, RegistersGoThroughTheHostTable) {
  host.Regs[SIM_CM_R1] = 0x1234;
  host.RegValid[SIM_CM_R1] = 1;
  CP_U32 regs[2] = {SIM_CM_R1, SIM_CM_PC};
  CP_U64 values[2] = {0, 0};
  CP_U8 st[2] = {9, 9};
  ASSERT_EQ(0, plugin.Api.ReadRegs(2, regs, 16, values, st));
  EXPECT_EQ(0x1234u, values[0]);
  EXPECT_EQ(0, st[0]);
  EXPECT_EQ(1, st[1]);
  EXPECT_LT(plugin.Api.ReadRegs(2, regs, 8, values, st), 0);   // buffer too small
  CP_U64 w[1] = {0xCAFE};
  ASSERT_EQ(0, plugin.Api.WriteRegs(1, regs + 1, 8, w, nullptr));
  EXPECT_EQ(0xCAFEu, host.Regs[SIM_CM_PC]);
  host.Regs[SIM_CM_CONTROL] = 2;
  host.RegValid[SIM_CM_CONTROL] = 1;
  CP_U64 v = 0;
  EXPECT_EQ(0, plugin.Api.ReadSysReg("CONTROL", 8, &v));
  EXPECT_EQ(2u, v);
  EXPECT_EQ(0, plugin.Api.WriteSysReg("control", 0, nullptr));  // availability test
  EXPECT_NE(0, plugin.Api.WriteSysReg("NOSUCHREG", 0, nullptr));
}

TEST_F(ArmPlugin, MappingSymbolsElfHeaderAndCTypes) {
  char prefix[8];
  EXPECT_NE(0, plugin.Api.GetMappingSymbolPrefix(prefix, sizeof prefix));
  EXPECT_STREQ("$", prefix);
  struct Case { const char* name; int rc; uint8_t kind; const char* text; } cases[] = {
    {"$t", 0, 0, "Thumb"}, {"$a.3", 0, 0, "ARM"}, {"$d", 0, 1, "Data"}, {"$d.12", 0, 1, "Data"},
    {"$x", 1, 0, ""}, {"$tfoo", 1, 0, ""}, {"main", 1, 0, ""}, {"$", 1, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint8_t kind = 0xEE;
    char text[64] = "";
    EXPECT_EQ(c.rc, plugin.Api.ClassifyMappingSymbol(c.name, &kind, text, sizeof text));
    if (c.rc == 0) {
      EXPECT_EQ(c.kind, kind);
      EXPECT_STREQ(c.text, text);
    }
  }
  uint8_t hdr[52] = {0x7f, 'E', 'L', 'F', 1, 1, 1};
  hdr[18] = 40;   // EM_ARM
  EXPECT_EQ(0, plugin.Api.CheckElfHeader(52, hdr));
  CP_U32 first = 9, order = 9;
  EXPECT_EQ(0, plugin.Api.ReadElfHeaderInfo(52, hdr, &first, &order));
  EXPECT_EQ(0u, order);
  EXPECT_EQ(0u, first);
  hdr[5] = 2;     // big-endian: both byte orders say so
  hdr[36] = 0x05;   // e_flags is no byte order
  EXPECT_EQ(0, plugin.Api.ReadElfHeaderInfo(52, hdr, &first, &order));
  EXPECT_EQ(1u, order);
  EXPECT_EQ(1u, first);
  hdr[5] = 1;
  hdr[18] = 243;  // EM_RISCV
  EXPECT_NE(0, plugin.Api.CheckElfHeader(52, hdr));
  EXPECT_NE(0, plugin.Api.CheckElfHeader(16, hdr));
}

TEST_F(ArmPlugin, VectorCatchGoesToDemcrBits) {
  ASSERT_TRUE(plugin.Api.GetVectorCatchInfo && plugin.Api.SetVectorCatch);
  int n = plugin.Api.GetVectorCatchInfo(0, nullptr);
  ASSERT_EQ(8, n);
  ASSERT_EQ(0, plugin.Api.SetVectorCatch(0x81));   // Reset and HardFault entries
  EXPECT_EQ((1u << 0) | (1u << 10), host.VectorCatch);
  CORE_VECTOR_CATCH_INFO vc;
  ASSERT_EQ(0, plugin.Api.GetVectorCatchInfo(7, &vc));
  EXPECT_EQ(0x81u, vc.EnabledMask);
  EXPECT_STREQ("HardFault", vc.Name);
  EXPECT_NE(nullptr, vc.Description);
  EXPECT_NE(0, plugin.Api.GetVectorCatchInfo(8, &vc));
}

TEST_F(ArmPlugin, SemihostingBkptAB) {
  ASSERT_EQ(0, plugin.Api.InitSemihosting(""));
  host.Regs[SIM_CM_R0] = 0x05;   // SYS_WRITE
  host.Regs[SIM_CM_R1] = 0x20000100;
  host.RegValid[SIM_CM_R0] = host.RegValid[SIM_CM_R1] = 1;
  CP_U64 op = 0, arg = 0;
  EXPECT_EQ(1, plugin.Api.CheckSemihostingHalt(kBase + 0x34, &op, &arg));
  EXPECT_EQ(5u, op);
  EXPECT_EQ(0x20000100u, arg);
  EXPECT_EQ(0, plugin.Api.CheckSemihostingHalt(kBase + 0x32, &op, &arg));   // a NOP is no request
  EXPECT_EQ(1, plugin.Api.CheckSemihostingHalt(~0ull, &op, &arg));          // at the trap address
  host.Regs[SIM_CM_R0] = 0x99;
  EXPECT_EQ(4, plugin.Api.CheckSemihostingHalt(kBase + 0x34, &op, &arg));
  EXPECT_NE(nullptr, plugin.Api.GetSemihostingHaltText());
  EXPECT_EQ(0, plugin.Api.OnSemihostingDone(42));
  EXPECT_EQ(42u, host.Regs[SIM_CM_R0]);
  plugin.Api.DeinitSemihosting();
  host.Regs[SIM_CM_R0] = 5;
  EXPECT_EQ(0, plugin.Api.CheckSemihostingHalt(kBase + 0x34, &op, &arg));
}

// A served BKPT resumes after it; a halt at the trap address stays; the
// operations 0 and 64 are requests; ModeBKPT 1 skips the BKPT and goes on,
// 2 leaves a plain halt.
TEST_F(ArmPlugin, SemihostingResumesPastTheTrapAndHonoursModeBKPT) {
  ASSERT_EQ(0, plugin.Api.InitSemihosting("ModeSVC=1,ModeBKPT=0"));
  host.RegValid[SIM_CM_R0] = host.RegValid[SIM_CM_R1] = host.RegValid[SIM_CM_PC] = 1;
  CP_U64 op = 0, arg = 0;
  for (CP_U64 operation : {0x00ull, 0x40ull, 0x18ull}) {
    host.Regs[SIM_CM_R0] = operation;
    host.Regs[SIM_CM_PC] = kBase + 0x34;
    ASSERT_EQ(1, plugin.Api.CheckSemihostingHalt(kBase + 0x34, &op, &arg)) << operation;
    EXPECT_EQ(operation, op);
    EXPECT_EQ(0, plugin.Api.OnSemihostingDone(1));
    EXPECT_EQ(kBase + 0x36, host.Regs[SIM_CM_PC]) << operation;
  }
  host.Regs[SIM_CM_R0] = 0x05;
  host.Regs[SIM_CM_PC] = 0x1000;
  ASSERT_EQ(1, plugin.Api.CheckSemihostingHalt(~0ull, &op, &arg));
  EXPECT_EQ(0, plugin.Api.OnSemihostingDone(1));
  EXPECT_EQ(0x1000u, host.Regs[SIM_CM_PC]);

  ASSERT_EQ(0, plugin.Api.InitSemihosting("ModeBKPT=1"));
  host.Regs[SIM_CM_PC] = kBase + 0x34;
  EXPECT_EQ(3, plugin.Api.CheckSemihostingHalt(kBase + 0x34, &op, &arg));
  EXPECT_EQ(kBase + 0x36, host.Regs[SIM_CM_PC]);
  ASSERT_EQ(0, plugin.Api.InitSemihosting("ModeBKPT=2"));
  host.Regs[SIM_CM_PC] = kBase + 0x34;
  EXPECT_EQ(0, plugin.Api.CheckSemihostingHalt(kBase + 0x34, &op, &arg));
  EXPECT_EQ(kBase + 0x34, host.Regs[SIM_CM_PC]);
  EXPECT_EQ(1, plugin.Api.CheckSemihostingHalt(~0ull, &op, &arg));  // the trap address still serves
  plugin.Api.DeinitSemihosting();
}

TEST_F(ArmPlugin, FaultReportFromScbRegisters) {
  std::vector<uint8_t> buf(CORE_EXCEPTION_INFO_SIZE, 0);
  host.Regs[SIM_CM_XPSR] = 0x01000000;   // thread mode: nothing to report
  host.RegValid[SIM_CM_XPSR] = 1;
  plugin.Api.GetExceptionInfo(buf.data(), (CP_U32)buf.size());
  EXPECT_EQ(0, buf[0]);
  host.Regs[SIM_CM_XPSR] = 0x01000003;   // HardFault
  host.Words[0xE000ED28] = (1u << 25) | (1u << 15);   // DIVBYZERO, BFARVALID
  host.Words[0xE000ED2C] = 1u << 30;                  // FORCED
  host.Words[0xE000ED38] = 0x40001234;
  host.Words[0xE000ED34] = 0;
  plugin.Api.GetExceptionInfo(buf.data(), (CP_U32)buf.size());
  const CORE_EXCEPTION_INFO* e = (const CORE_EXCEPTION_INFO*)buf.data();
  EXPECT_EQ(1, e->Show);
  EXPECT_STREQ("HardFault", e->Title);
  std::string text = e->Text;
  EXPECT_NE(std::string::npos, text.find("DIVBYZERO"));
  EXPECT_NE(std::string::npos, text.find("FORCED"));
  EXPECT_NE(std::string::npos, text.find("0x40001234"));
  EXPECT_NE(std::string::npos, std::string(e->Regs).find("CPU.Peripherals.SCB.CFSR"));
}

TEST_F(ArmPlugin, ConstantsDefaultsAndNames) {
  int n = plugin.Api.GetConstant(-1, nullptr);
  ASSERT_GT(n, 0);
  for (int i = 0; i < n; i++) {
    CORE_CONSTANT_INFO c;
    ASSERT_EQ(0, plugin.Api.GetConstant(i, &c));
    EXPECT_TRUE(c.Name && c.Name[0]);
    EXPECT_TRUE(c.Description && c.Description[0]);
  }
  char name[2048];
  ASSERT_EQ(0, plugin.Api.GetDefaultSvdFileName(CORE_ID_CORTEX_M4F, name, sizeof name));
  EXPECT_STREQ("Cortex-M4F.svd", name);
  ASSERT_EQ(0, plugin.Api.GetDefaultSvdFileName(CORE_ID_CORTEX_M3, name, sizeof name));
  EXPECT_STREQ("Cortex-M3.svd", name);
  ASSERT_EQ(0, plugin.Api.GetCoreName(CORE_ID_CORTEX_M4F, name, 64));
  EXPECT_STREQ("Cortex-M4F", name);
  CORE_SCRIPT_FUNC_PARAS p;
  EXPECT_EQ(0, plugin.Api.GetProjectDefaults(6, &p));
  EXPECT_NE(0, plugin.Api.GetProjectDefaults(19, &p));
  CP_U32 lo = 0, hi = 0;
  ASSERT_EQ(0, plugin.Api.GetVectorTableLimits(&lo, &hi));
  EXPECT_LT(lo, hi);
  CP_I32 rec[4] = {7};
  ASSERT_EQ(0, plugin.Api.QueryVectorTableEntry(kBase + 1, kBase, 0x400, rec));
  EXPECT_EQ(1, rec[0]);
  ASSERT_EQ(0, plugin.Api.QueryVectorTableEntry(kBase, kBase, 0x400, rec));   // no Thumb bit
  EXPECT_EQ(0, rec[0]);
  host.Regs[SIM_CM_XPSR] = 0x0100000F;   // SysTick handler
  host.RegValid[SIM_CM_XPSR] = 1;
  CP_U32 mode = 0;
  ASSERT_EQ(0, plugin.Api.GetCoreMode(&mode));
  ASSERT_EQ(0, plugin.Api.GetCoreModeName(mode, name, 64));
  EXPECT_STREQ("Handler Mode (SysTick)", name);
}

TEST_F(ArmPlugin, VectorTargetsAndVectorTableMoves) {
  // The data words at 0x60 stand for a table: 0x20001000, 0x12345678,
  // 0xdeadbeef. A function start is even; it is a vector target when a
  // table word holds it with the Thumb bit.
  struct Case {
    uint64_t value, tableSize;
    int expected;
  } cases[] = {
      {0xdeadbeee, 12, 1},  // the third word, Thumb bit set
      {0xdeadbeee, 8, 0},   // outside the table's size
      {0x12345678, 12, 0},  // a word equal to the even value is no Thumb vector
      {0x20001000, 12, 0},
      {0xdeadbeee, 0, 0},
  };
  for (const Case& c : cases) {
    CP_I32 rec[1] = {7};
    ASSERT_EQ(0, plugin.Api.QueryVectorTableEntry(c.value, kBase + 0x60, c.tableSize, rec));
    EXPECT_EQ(c.expected, rec[0]) << std::hex << c.value << " in " << c.tableSize;
  }

  // The timeline asks at every halt: 1 the first time and when VTOR moved.
  uint64_t state = 0;
  host.Words[0xE000ED08] = 0x08000000;
  EXPECT_EQ(1, plugin.Api.QueryVectorTableUse(&state));
  EXPECT_EQ(0, plugin.Api.QueryVectorTableUse(&state));
  EXPECT_EQ(0, plugin.Api.QueryVectorTableUse(&state));
  host.Words[0xE000ED08] = 0x20000000;
  EXPECT_EQ(1, plugin.Api.QueryVectorTableUse(&state));
  EXPECT_EQ(0, plugin.Api.QueryVectorTableUse(&state));
  uint64_t other = 0;  // another caller's word starts afresh
  EXPECT_EQ(1, plugin.Api.QueryVectorTableUse(&other));
}

TEST_F(ArmPlugin, ReconfigureChangesTextsAndContext) {
  CP_U32 before = 0, after = 0;
  ASSERT_EQ(0, plugin.Api.GetDasmContext(&before));
  EXPECT_EQ("BL\t0x08000060 ; target", plugin.Text(kBase + 0xc));
  CORE_PLUGIN_CONFIG cfg;
  memset(&cfg, 0, sizeof cfg);
  cfg.Core = CORE_ID_CORTEX_M4F;
  cfg.DasmFlags = 0xC8;   // no symbol comments
  EXPECT_EQ(0, plugin.Api.Reconfigure(&cfg));
  ASSERT_EQ(0, plugin.Api.GetDasmContext(&after));
  EXPECT_NE(before, after);
  EXPECT_EQ("BL\t0x08000060", plugin.Text(kBase + 0xc));
  EXPECT_EQ(1, plugin.Api.Reconfigure(&cfg));   // same configuration: kept as it is
  cfg.Core = CORE_ID_CORTEX_M4;
  EXPECT_LT(plugin.Api.Reconfigure(&cfg), 0);   // no FPU: other registers, load anew
  cfg.Core = CORE_ID_RV32;
  EXPECT_LT(plugin.Api.Reconfigure(&cfg), 0);   // another family: load anew
}

}  // namespace
