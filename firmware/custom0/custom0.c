/* A RISC-V program with instructions of the custom-0 opcode space, as a
 * vendor's extension adds them: the standard decoder does not know these
 * words, a disassembly script does. custom0_words holds them, written with
 * the assembler's .insn directive so that no vendor toolchain is needed;
 * the program never runs them (the simulated core would take them as
 * illegal), it only keeps them linked. */
#include <stdint.h>

volatile uint32_t g_custom0_enable;
volatile uint32_t g_custom0_result;
volatile uint32_t g_custom0_passes;

uint32_t custom0_words(uint32_t a, uint32_t b);

/* Each .insn r line: opcode, funct3, funct7, rd, rs1, rs2. */
__asm__(
    ".text\n"
    ".globl custom0_words\n"
    ".type custom0_words, @function\n"
    ".p2align 2\n"
    "custom0_words:\n"
    "  .insn r CUSTOM_0, 0, 0, a0, a0, a1\n"
    "  .insn r CUSTOM_0, 1, 0, a2, a3, a4\n"
    "  .insn r CUSTOM_0, 7, 0x7f, t0, s1, t6\n"
    "  .insn r CUSTOM_0, 2, 0x15, zero, sp, ra\n"
    "  add a0, a0, a2\n"
    "  ret\n"
    ".size custom0_words, .-custom0_words\n");

int main(void) {
    for (;;) {
        g_custom0_passes++;
        if (g_custom0_enable) g_custom0_result = custom0_words(g_custom0_passes, 3);
    }
}
