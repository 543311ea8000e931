/* Start-up of the Zelta test firmware on Cortex-M: the vector table and the
 * reset handler. The core loads SP from word 0 and jumps to word 1. */
#include "crt_init.h"

#include <stdint.h>

extern uint32_t __stack_top[];

void Reset_Handler(void) __attribute__((noreturn));
void Default_Handler(void);

/* Weak so a program can bring its own handler under the usual name. */
void NMI_Handler(void) __attribute__((weak, alias("Default_Handler")));
void HardFault_Handler(void) __attribute__((weak, alias("Default_Handler")));
void MemManage_Handler(void) __attribute__((weak, alias("Default_Handler")));
void BusFault_Handler(void) __attribute__((weak, alias("Default_Handler")));
void UsageFault_Handler(void) __attribute__((weak, alias("Default_Handler")));
void SVC_Handler(void) __attribute__((weak, alias("Default_Handler")));
void DebugMon_Handler(void) __attribute__((weak, alias("Default_Handler")));
void PendSV_Handler(void) __attribute__((weak, alias("Default_Handler")));
void SysTick_Handler(void) __attribute__((weak, alias("Default_Handler")));

typedef void (*VectorEntry)(void);

__attribute__((section(".isr_vector"), used))
const VectorEntry g_vectors[16 + 16] = {
    (VectorEntry)(uintptr_t)__stack_top,
    Reset_Handler,
    NMI_Handler,
    HardFault_Handler,
    MemManage_Handler,
    BusFault_Handler,
    UsageFault_Handler,
    0, 0, 0, 0,
    SVC_Handler,
    DebugMon_Handler,
    0,
    PendSV_Handler,
    SysTick_Handler,
    /* The first external interrupts of the board, all unused. */
    Default_Handler, Default_Handler, Default_Handler, Default_Handler,
    Default_Handler, Default_Handler, Default_Handler, Default_Handler,
    Default_Handler, Default_Handler, Default_Handler, Default_Handler,
    Default_Handler, Default_Handler, Default_Handler, Default_Handler,
};

void Default_Handler(void)
{
    crt_halt();
}

void Reset_Handler(void)
{
#if defined(__ARM_FP)
    /* Hard-float code faults on its first FPU instruction unless CP10 and
     * CP11 are enabled in CPACR. */
    volatile uint32_t *cpacr = (volatile uint32_t *)0xE000ED88u;
    *cpacr |= 0xFu << 20;
    __asm__ volatile("dsb\n\tisb" ::: "memory");
#endif
    crt_reset();
}
