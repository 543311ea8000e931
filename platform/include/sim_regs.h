/* sim_regs.h - register numbering of the simulated probe library.
 *
 * These are the probe's register indexes: the numbers passed to
 * VEXO_ReadRegs / VEXO_WriteRegs / VEXO_ReadReg and their _64 forms.
 * The core support plug-ins map their own core register numbers onto
 * these, so this file is the one place both sides agree on.
 *
 * Plain C so that any plug-in can include it. Values are stable: append,
 * never renumber.
 */
#ifndef SIM_REGS_H
#define SIM_REGS_H

/* ---- ARM Cortex-M (core families 3, 6, 14) ------------------------------ */
enum SIM_CM_REGS {
  SIM_CM_R0 = 0,    /* R0..R12 are 0..12 */
  SIM_CM_R1, SIM_CM_R2, SIM_CM_R3, SIM_CM_R4, SIM_CM_R5, SIM_CM_R6,
  SIM_CM_R7, SIM_CM_R8, SIM_CM_R9, SIM_CM_R10, SIM_CM_R11, SIM_CM_R12,
  SIM_CM_R13 = 13,  /* SP: the stack pointer in use (MSP or PSP by CONTROL.SPSEL) */
  SIM_CM_R14 = 14,  /* LR */
  SIM_CM_R15 = 15,  /* PC */
  SIM_CM_XPSR = 16, /* APSR | IPSR | EPSR (T bit 24) */
  SIM_CM_MSP = 17,
  SIM_CM_PSP = 18,
  SIM_CM_PRIMASK = 19,
  SIM_CM_BASEPRI = 20,
  SIM_CM_FAULTMASK = 21,
  SIM_CM_CONTROL = 22,
  SIM_CM_S0 = 23,   /* S0..S31 are 23..54; only on cores with an FPU (Cortex-M4F) */
  SIM_CM_S31 = 54,
  SIM_CM_FPSCR = 55,
  SIM_CM_REG_COUNT = 56
};
#define SIM_CM_SP SIM_CM_R13
#define SIM_CM_LR SIM_CM_R14
#define SIM_CM_PC SIM_CM_R15
#define SIM_CM_S(n) (SIM_CM_S0 + (n))

/* ---- RISC-V (core family 19), RV32 and RV64 ----------------------------- */
enum SIM_RV_REGS {
  SIM_RV_X0 = 0,    /* x0..x31 are 0..31 (x1 ra, x2 sp, x8 s0/fp, x10 a0 ...) */
  SIM_RV_X31 = 31,
  SIM_RV_PC = 32,
  /* Machine-mode CSRs */
  SIM_RV_MSTATUS = 33,
  SIM_RV_MISA = 34,
  SIM_RV_MIE = 35,
  SIM_RV_MTVEC = 36,
  SIM_RV_MSCRATCH = 37,
  SIM_RV_MEPC = 38,
  SIM_RV_MCAUSE = 39,
  SIM_RV_MTVAL = 40,
  SIM_RV_MIP = 41,
  SIM_RV_MCYCLE = 42,    /* read-only here: cycles run at the nominal clock */
  SIM_RV_MINSTRET = 43,  /* read-only here: as mcycle (one instruction a cycle) */
  SIM_RV_MHARTID = 44,   /* read-only */
  SIM_RV_F0 = 45,   /* f0..f31 are 45..76; only on cores with the F extension */
  SIM_RV_F31 = 76,
  SIM_RV_FCSR = 77,
  SIM_RV_REG_COUNT = 78
};
#define SIM_RV_X(n) (SIM_RV_X0 + (n))
#define SIM_RV_F(n) (SIM_RV_F0 + (n))
#define SIM_RV_RA SIM_RV_X(1)
#define SIM_RV_SP SIM_RV_X(2)
#define SIM_RV_FP SIM_RV_X(8)

#endif /* SIM_REGS_H */
