/* rv_decode.h - decoder of RV32GC and RV64GC instructions (the base integer
 * set with multiply/divide, atomics, single and double precision floating
 * point, Zicsr, Zifencei and the compressed forms) into one record per
 * instruction, and its text in the plug-in's disassembly form.
 *
 * Any thread; no state. Compressed instructions decode to the instruction
 * they expand to, so that analysis and text treat both alike; the few
 * compressed hint encodings that have no expanded spelling keep their own
 * name (`Hint`). The text follows the GNU disassembler's choice of
 * pseudo-instructions, register and CSR names. Other extensions (vector,
 * bit manipulation, quad precision, ...) decode as invalid.
 */
#ifndef RV_DECODE_H
#define RV_DECODE_H

#include <cstdint>

enum RV_OP {
  RV_INVALID = 0,
  RV_LUI, RV_AUIPC, RV_JAL, RV_JALR,
  RV_BEQ, RV_BNE, RV_BLT, RV_BGE, RV_BLTU, RV_BGEU,
  RV_LB, RV_LH, RV_LW, RV_LBU, RV_LHU, RV_LWU, RV_LD,
  RV_SB, RV_SH, RV_SW, RV_SD,
  RV_ADDI, RV_SLTI, RV_SLTIU, RV_XORI, RV_ORI, RV_ANDI, RV_SLLI, RV_SRLI, RV_SRAI,
  RV_ADD, RV_SUB, RV_SLL, RV_SLT, RV_SLTU, RV_XOR, RV_SRL, RV_SRA, RV_OR, RV_AND,
  RV_ADDIW, RV_SLLIW, RV_SRLIW, RV_SRAIW, RV_ADDW, RV_SUBW, RV_SLLW, RV_SRLW, RV_SRAW,
  RV_FENCE, RV_FENCE_TSO, RV_FENCE_I, RV_ECALL, RV_EBREAK,
  RV_URET, RV_SRET, RV_MRET, RV_DRET, RV_WFI, RV_SFENCE_VMA,
  RV_CSRRW, RV_CSRRS, RV_CSRRC, RV_CSRRWI, RV_CSRRSI, RV_CSRRCI,
  RV_MUL, RV_MULH, RV_MULHSU, RV_MULHU, RV_DIV, RV_DIVU, RV_REM, RV_REMU,
  RV_MULW, RV_DIVW, RV_DIVUW, RV_REMW, RV_REMUW,
  RV_LR, RV_SC, RV_AMOSWAP, RV_AMOADD, RV_AMOXOR, RV_AMOAND, RV_AMOOR,
  RV_AMOMIN, RV_AMOMAX, RV_AMOMINU, RV_AMOMAXU,
  /* floating point; `Fmt` says .s or .d */
  RV_FLW, RV_FLD, RV_FSW, RV_FSD,
  RV_FMADD, RV_FMSUB, RV_FNMSUB, RV_FNMADD,
  RV_FADD, RV_FSUB, RV_FMUL, RV_FDIV, RV_FSQRT,
  RV_FSGNJ, RV_FSGNJN, RV_FSGNJX, RV_FMIN, RV_FMAX,
  RV_FCVT_FF,        /* fcvt.<Fmt>.<other format> */
  RV_FEQ, RV_FLT, RV_FLE, RV_FCLASS,
  RV_FCVT_IF,        /* integer from float: fcvt.<Cvt>.<Fmt> */
  RV_FCVT_FI,        /* float from integer: fcvt.<Fmt>.<Cvt> */
  RV_FMV_XF,         /* fmv.x.w / fmv.x.d */
  RV_FMV_FX,         /* fmv.w.x / fmv.d.x */
  RV_UNIMP,          /* the defined-illegal encodings (all zeros, csrrw x0,cycle,x0) */
  RV_OP_COUNT
};

/* RV_INST.FpRegs: which register fields name floating-point registers. */
enum { RV_FP_RD = 1, RV_FP_RS1 = 2, RV_FP_RS2 = 4, RV_FP_RS3 = 8 };

struct RV_INST {
  uint32_t Raw;        /* instruction bits (16 significant for compressed) */
  uint32_t Length;     /* 2 or 4 */
  int Op;              /* RV_OP */
  int Rd, Rs1, Rs2, Rs3;   /* register numbers, -1 when the form has none */
  uint32_t FpRegs;     /* RV_FP_* bits */
  int64_t Imm;         /* immediate (branch/jump offsets relative to the PC) */
  uint32_t Csr;        /* CSR number for the Zicsr forms */
  uint32_t Width;      /* atomics: 4 (.w) or 8 (.d); fence: pred<<4|succ;
                          FP loads/stores: 4 or 8 */
  char Fmt;            /* floating point: 's' or 'd'; 0 otherwise */
  uint8_t Cvt;         /* fcvt integer type: 0 w, 1 wu, 2 l, 3 lu */
  int8_t Rm;           /* rounding-mode field, -1 when the form has none */
  bool Aq, Rl;         /* atomics ordering bits */
  const char* Hint;    /* compressed hint kept under its own name ("c.nop") */
};

/* Length in bytes an encoding claims from its first halfword (2, 4, 6, 8,
   10 ... 22), as the standard's length scheme reads it; 2 for the reserved
   longest form. */
uint32_t RV_EncodingLength(uint32_t firstHalf);

/* Decodes from up to 4 bytes (`avail` of them readable). Returns false for
   an invalid or truncated instruction; `Length` still tells how long the
   encoding claims to be (0 when not even two bytes are there). */
bool RV_Decode(const uint8_t* bytes, uint32_t avail, bool rv64, RV_INST* out);

struct RV_TEXT_OPTS {
  bool AbiNames;       /* a0, sp, fa0 rather than x10, x2, f10 */
  bool Pseudo;         /* li, mv, ret, j, beqz, fmv.s, frcsr ... */
};

/* Writes "MNEMONIC\toperands" into buf; returns the text length, -1 for an
   invalid record. Branch and jump targets are printed as absolute addresses
   from `pc`. */
int RV_Format(const RV_INST* in, uint64_t pc, bool rv64, const RV_TEXT_OPTS* opts, char* buf, uint32_t size);

const char* RV_RegName(int r, bool abi);
const char* RV_FRegName(int r, bool abi);
/* The standard name of a CSR, null for a number without one. */
const char* RV_CsrName(uint32_t csr);

#endif
