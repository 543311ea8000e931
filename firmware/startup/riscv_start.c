/* Start-up of the Zelta test firmware on RISC-V (machine mode, QEMU virt
 * with -bios none): _start is the first word at 0x80000000. */
#include "crt_init.h"

/* Only hart 0 runs the program; any other hart parks in wfi. gp is set
 * with relaxation off, else the linker would make it relative to itself.
 * Zicsr is named explicitly: newer assemblers no longer imply it. */
__asm__(
    "    .section .text.start, \"ax\", @progbits\n"
    "    .globl _start\n"
    "    .type _start, @function\n"
    "_start:\n"
    "    .option push\n"
    "    .option arch, +zicsr\n"
    "    csrr t0, mhartid\n"
    "    bnez t0, 2f\n"
    "    .option push\n"
    "    .option norelax\n"
    "    la gp, __global_pointer$\n"
    "    .option pop\n"
    "    la sp, __stack_top\n"
    "    la t0, crt_trap\n"
    "    csrw mtvec, t0\n"
#if defined(__riscv_flen)
    /* Hard-float code traps until mstatus.FS leaves Off: set it Initial. */
    "    li t0, 0x2000\n"
    "    csrs mstatus, t0\n"
#endif
    "    .option pop\n"
    "    call crt_reset\n"
    "2:  wfi\n"
    "    j 2b\n"
    "    .size _start, . - _start\n"
    "    .text\n");

/* Traps are not expected: stop where a debugger can see mcause/mepc. */
__attribute__((aligned(4), used)) void crt_trap(void)
{
    crt_halt();
}
