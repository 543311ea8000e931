/* excsim.c - fixture of the simulated probe library's Cortex-M exception
 * model: a thread on the process stack calls SVC, SysTick ticks and pends
 * PendSV, and a bad load faults into a HardFault handler that steps over it
 * and returns. excsim_done is reached when all of it has happened. */
#include <stdint.h>

#define SYST_CSR (*(volatile uint32_t *)0xE000E010u)
#define SYST_RVR (*(volatile uint32_t *)0xE000E014u)
#define SYST_CVR (*(volatile uint32_t *)0xE000E018u)
#define SCB_ICSR (*(volatile uint32_t *)0xE000ED04u)

volatile uint32_t g_svc_count;
volatile uint32_t g_svc_exc_return; /* LR in the SVC handler */
volatile uint32_t g_ticks;
volatile uint32_t g_pendsv_count;
volatile uint32_t g_faults;
volatile uint32_t g_fault_pc;       /* stacked PC the HardFault handler saw */
volatile uint32_t g_thread_sp_ok;   /* the thread kept its process stack */
volatile uint32_t g_fp_kept;        /* hard float: s0 survived the SVC */

static uint32_t s_task_stack[256] __attribute__((aligned(8)));

void svc_c(uint32_t excReturn) __attribute__((used));
void svc_c(uint32_t excReturn)
{
    g_svc_exc_return = excReturn;
    g_svc_count++;
#if defined(__ARM_FP)
    /* The thread's s0 lives in the extended frame meanwhile. */
    __asm__ volatile("vmov s0, %0" ::"r"(0u) : "s0");
#endif
}

__attribute__((naked)) void SVC_Handler(void)
{
    __asm__ volatile("mov r0, lr\n"
                     "push {r0, lr}\n"
                     "bl svc_c\n"
                     "pop {r0, pc}\n");
}

void SysTick_Handler(void)
{
    if (++g_ticks == 3)
        SCB_ICSR = 1u << 28; /* PENDSVSET: runs once this handler returns */
}

void PendSV_Handler(void)
{
    g_pendsv_count++;
}

/* Takes the frame the fault was stacked in and resumes after the 16-bit
 * load that faulted. */
void hardfault_c(uint32_t *frame) __attribute__((used));
void hardfault_c(uint32_t *frame)
{
    g_fault_pc = frame[6];
    frame[6] += 2;
    g_faults++;
}

__attribute__((naked)) void HardFault_Handler(void)
{
    __asm__ volatile("tst lr, #4\n"
                     "ite eq\n"
                     "mrseq r0, msp\n"
                     "mrsne r0, psp\n"
                     "b hardfault_c\n");
}

/* The faulting load, at a label the test can find. */
__attribute__((noinline)) uint32_t excsim_bad_read(uint32_t addr)
{
    register uint32_t r0 __asm__("r0") = addr;
    __asm__ volatile(".global excsim_bad_load\n"
                     "excsim_bad_load:\n"
                     "ldr.n r0, [r0]\n"
                     : "+r"(r0)
                     :
                     : "memory");
    return r0;
}

__attribute__((noinline)) void excsim_svc(void)
{
    __asm__ volatile(".global excsim_svc_insn\n"
                     "excsim_svc_insn:\n"
                     "svc 0\n" ::: "memory");
}

__attribute__((noinline)) void excsim_done(void)
{
    __asm__ volatile("" ::: "memory");
}

int main(void)
{
    /* The thread continues on the process stack. */
    uint32_t top = (uint32_t)(uintptr_t)&s_task_stack[256];
    __asm__ volatile("msr psp, %0\n"
                     "movs r1, #2\n"
                     "msr control, r1\n"
                     "isb\n" ::"r"(top)
                     : "r1", "memory");
#if defined(__ARM_FP)
    /* Floating-point work in the thread makes the SVC frame the extended one. */
    __asm__ volatile("vmov s0, %0\n"
                     "vadd.f32 s0, s0, s0\n" ::"r"(0x3F800000u)
                     : "s0");
#endif
    excsim_svc();
#if defined(__ARM_FP)
    uint32_t s0;
    __asm__ volatile("vmov %0, s0" : "=r"(s0));
    g_fp_kept = s0 == 0x40000000u;
#endif
    uint32_t sp;
    __asm__ volatile("mov %0, sp" : "=r"(sp));
    g_thread_sp_ok = sp > (uint32_t)(uintptr_t)s_task_stack && sp <= top;

    SYST_RVR = 5000 - 1;
    SYST_CVR = 0;
    SYST_CSR = 7; /* core clock, interrupt, enable */
    while (g_ticks < 5 || g_pendsv_count == 0) {
    }
    SYST_CSR = 0;

    (void)excsim_bad_read(0x30000000u);
    excsim_done();
    for (;;) {
        __asm__ volatile("wfi");
    }
}
