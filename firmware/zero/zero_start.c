/* Start-up of a Cortex-M program whose code begins at address 0. The
 * vector table is the body of the first function of .text, so address 0
 * lies inside an executable section and carries a line of its own. The
 * core loads SP from word 0 and jumps to word 1. */
#include "crt_init.h"

void Reset_Handler(void) __attribute__((noreturn));
void Default_Handler(void);

__attribute__((naked, used, section(".text.zero_vectors")))
void zero_vectors(void)
{
    __asm__ volatile(
        ".word __stack_top\n\t"
        ".word Reset_Handler\n\t"
        ".rept 14\n\t"
        ".word Default_Handler\n\t"
        ".endr\n\t");
}

void Default_Handler(void)
{
    crt_halt();
}

void Reset_Handler(void)
{
    crt_reset();
}
