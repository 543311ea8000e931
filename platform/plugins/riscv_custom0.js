// riscv_custom0.js: disassembly of the RISC-V custom-0 opcode space (major
// opcode 0x0B), which the core's decoder leaves to the vendor. Every 32-bit
// word of that space is shown in the R format of the assembler's .insn
// directive: funct3, funct7, then rd, rs1 and rs2 under their ABI names, so
// that a line can be assembled back as ".insn r CUSTOM_0, <the operands>".
// Words of other opcodes are left to the core.

var kRegs = ["zero", "ra", "sp", "gp", "tp", "t0", "t1", "t2",
             "s0", "s1", "a0", "a1", "a2", "a3", "a4", "a5",
             "a6", "a7", "s2", "s3", "s4", "s5", "s6", "s7",
             "s8", "s9", "s10", "s11", "t3", "t4", "t5", "t6"];

// The word in aInst, little-endian, or -1 when it is no custom-0 word.
function custom0Word(bytes) {
  if (bytes.length != 4 || (bytes[0] & 0x7F) != 0x0B) return -1;
  return (bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (bytes[3] << 24)) >>> 0;
}

function init() {
  // Asked before the core's own decoder for every word of the space.
  Debug.enableOverrideInst([0x0B, 0, 0, 0], [0x7F, 0, 0, 0]);
}

function printInstAsm(address, aInst, mode) {
  var w = custom0Word(eval(aInst));
  if (w < 0) return undefined;
  var rd = (w >>> 7) & 31, funct3 = (w >>> 12) & 7, rs1 = (w >>> 15) & 31, rs2 = (w >>> 20) & 31;
  var funct7 = (w >>> 25) & 0x7F;
  return "CUSTOM0\t" + funct3 + ", 0x" + funct7.toString(16) + ", " + kRegs[rd] + ", " + kRegs[rs1] + ", " +
         kRegs[rs2];
}

function getInstInfo(address, aInst, mode) {
  var w = custom0Word(eval(aInst));
  if (w < 0) return undefined;
  // A plain register operation: four bytes, no memory access, no branch.
  return { Mode: w, Size: 4, AccessAddr: 0, StackAdjust: 0, Flags: 0 };
}
