/* rv_decode.h - decoder of RV32IMAC and RV64IMAC instructions (the base
 * integer set with multiply/divide, atomics, the compressed forms and the
 * Zicsr/Zifencei instructions) into one record per instruction, and its
 * text in the plug-in's disassembly form.
 *
 * Compressed instructions decode to the instruction they expand to, so that
 * analysis and text treat both alike. Floating-point and vector instructions
 * are outside these sets and decode as invalid.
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
  RV_FENCE, RV_FENCE_I, RV_ECALL, RV_EBREAK, RV_MRET, RV_SRET, RV_WFI,
  RV_CSRRW, RV_CSRRS, RV_CSRRC, RV_CSRRWI, RV_CSRRSI, RV_CSRRCI,
  RV_MUL, RV_MULH, RV_MULHSU, RV_MULHU, RV_DIV, RV_DIVU, RV_REM, RV_REMU,
  RV_MULW, RV_DIVW, RV_DIVUW, RV_REMW, RV_REMUW,
  RV_LR, RV_SC, RV_AMOSWAP, RV_AMOADD, RV_AMOXOR, RV_AMOAND, RV_AMOOR,
  RV_AMOMIN, RV_AMOMAX, RV_AMOMINU, RV_AMOMAXU,
  RV_UNIMP,          /* the defined-illegal encodings (all zeros, csrrw x0,cycle,x0) */
  RV_OP_COUNT
};

struct RV_INST {
  uint32_t Raw;        /* instruction bits (16 significant for compressed) */
  uint32_t Length;     /* 2 or 4 */
  int Op;              /* RV_OP */
  int Rd, Rs1, Rs2;    /* register numbers, -1 when the form has none */
  int64_t Imm;         /* immediate (branch/jump offsets relative to the PC) */
  uint32_t Csr;        /* CSR number for the Zicsr forms */
  uint32_t Width;      /* atomics: 4 (.w) or 8 (.d); fence: pred<<4|succ */
  bool Aq, Rl;         /* atomics ordering bits */
};

/* Decodes from up to 4 bytes (`avail` of them readable). Returns false for
   an invalid or truncated instruction; `Length` still tells how long the
   encoding claims to be (0 when not even two bytes are there). */
bool RV_Decode(const uint8_t* bytes, uint32_t avail, bool rv64, RV_INST* out);

struct RV_TEXT_OPTS {
  bool AbiNames;       /* a0, sp rather than x10, x2 */
  bool Pseudo;         /* li, mv, ret, j, beqz ... */
};

/* Writes "MNEMONIC\toperands" into buf; returns the text length. Branch and
   jump targets are printed as absolute addresses from `pc`. */
int RV_Format(const RV_INST* in, uint64_t pc, bool rv64, const RV_TEXT_OPTS* opts, char* buf, uint32_t size);

const char* RV_RegName(int r, bool abi);
const char* RV_CsrName(uint32_t csr);

#endif
