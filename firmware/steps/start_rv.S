/* The RISC-V start-up in assembler: hart 0 sets gp, sp and the trap vector
 * and calls crt_reset, which calls main; other harts park in wfi. Assembled
 * without linker relaxation: the assembler writes the unit's code size into
 * the debug information before the linker would shrink the code. */
    .option norelax
    .section .text.start, "ax", @progbits
    .globl _start
    .type _start, @function
_start:
    .option push
    .option arch, +zicsr
    csrr t0, mhartid
    bnez t0, 2f
    .option push
    .option norelax
    la gp, __global_pointer$
    .option pop
    la sp, __stack_top
    la t0, start_trap
    csrw mtvec, t0
    .option pop
    call crt_reset
2:  wfi
    j 2b
    .size _start, . - _start

    .align 2
start_trap:
    j start_trap
