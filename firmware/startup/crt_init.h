/* Start-up of the Zelta test firmware: what runs between reset and main().
 * Shared by the Cortex-M and RISC-V entry code. */
#ifndef ZELTA_FW_CRT_INIT_H
#define ZELTA_FW_CRT_INIT_H

#ifdef __cplusplus
extern "C" {
#endif

/* Copies .data and .ramfunc to their run addresses, zeroes .bss, runs the
 * static constructors, then calls main(). Never returns. */
void crt_reset(void) __attribute__((noreturn));

/* Where a program ends up when main() returns or a fault is taken: a loop
 * with a name, so a debugger's call stack says what happened. */
void crt_halt(void) __attribute__((noreturn));

#ifdef __cplusplus
}
#endif

#endif
