/* steps.c - source steps and call frames in optimised code: a recursion the
 * compiler keeps a call (a step over the recursive call must end in the
 * same activation), helpers inlined two deep that a step out leaves one at
 * a time, and on Cortex-M the program running on the process stack while a
 * SysTick handler (pended by the code itself, so it comes at the same place
 * on every target) runs on the main stack; before that, a divide by zero
 * with the divide trap on. Each pass of main's loop makes
 * every call again, so a test can stop at the same places as often as it
 * likes. */
#include <stdint.h>

volatile int g_sink;
volatile int g_seed = 5;
volatile uint32_t g_ticks;
volatile uint32_t g_pass;

__attribute__((noinline)) int rec(int n)
{
    if (n <= 0)
        return g_seed; /* rec base */
    int r = rec(n - 1); /* rec call */
    g_sink = r; /* rec after */
    return r + n; /* rec return */
}

static inline __attribute__((always_inline)) int leaf3(int x)
{
    int t = x * 3 + g_seed; /* leaf3 body */
    g_sink = t; /* leaf3 store */
    return t ^ g_seed; /* leaf3 return */
}

static inline __attribute__((always_inline)) int leaf2(int x)
{
    int u = leaf3(x + 1); /* leaf2 body */
    g_sink = u; /* leaf2 store */
    return u + g_seed; /* leaf2 return */
}

__attribute__((noinline)) int inl(int v)
{
    int a = leaf2(v); /* inl first */
    g_sink = a; /* inl after */
    int b = leaf3(a); /* inl second */
    return a + b; /* inl return */
}

#if defined(__arm__)
#define SCB_ICSR (*(volatile uint32_t *)0xE000ED04u)
#define SCB_CCR (*(volatile uint32_t *)0xE000ED14u)
#define SCB_CFSR (*(volatile uint32_t *)0xE000ED28u)
#define SCB_HFSR (*(volatile uint32_t *)0xE000ED2Cu)
#define ICSR_PENDSTSET (1u << 26)
#define CCR_DIV_0_TRP (1u << 4)

volatile int g_zero;
volatile uint32_t g_div_faults, g_div_cfsr, g_div_hfsr, g_div_pc;

/* A divide by zero with the trap on: UsageFault is disabled, so it is taken
 * as HardFault, whose handler notes the fault status and the stacked PC and
 * resumes after the 32-bit divide. */
__attribute__((noinline, used)) void div_fault_c(uint32_t *frame)
{
    g_div_faults++;
    g_div_cfsr = SCB_CFSR;
    g_div_hfsr = SCB_HFSR;
    g_div_pc = frame[6];
    SCB_CFSR = g_div_cfsr; /* write one to clear */
    SCB_HFSR = g_div_hfsr;
    frame[6] += 4;
}

__attribute__((naked)) void HardFault_Handler(void)
{
    __asm__ volatile("tst lr, #4\n"
                     "ite eq\n"
                     "mrseq r0, msp\n"
                     "mrsne r0, psp\n"
                     "b div_fault_c\n");
}

__attribute__((noinline)) int divide(int a, int b)
{
    int q = -1;
    __asm__ volatile(".global steps_div\n"
                     "steps_div:\n"
                     "sdiv %0, %1, %2\n"
                     : "+r"(q)
                     : "r"(a), "r"(b)
                     : "memory");
    return q;
}

/* The handlers' own stack: the program keeps the one it started on as its
 * process stack. */
static uint32_t handler_stack[256] __attribute__((aligned(8)));

/* From here on thread mode runs on the process stack, at the same address
 * it ran on: every frame so far stays where it is. */
__attribute__((noinline)) void use_process_stack(void)
{
    __asm__ volatile("mov r0, sp\n"
                     "msr psp, r0\n"
                     "movs r0, #2\n"
                     "msr control, r0\n"
                     "isb\n"
                     "msr msp, %0\n"
                     :
                     : "r"(&handler_stack[256])
                     : "r0", "memory");
}

__attribute__((noinline)) void pend_tick(void)
{
    __asm__ volatile("str %0, [%1]\ndsb\nisb\nnop\n" : : "r"(ICSR_PENDSTSET), "r"(&SCB_ICSR) : "memory"); /* pend body */
}

__attribute__((noinline)) int task_step(int k)
{
    int w = k * 7 + g_seed; /* task body */
    pend_tick();
    g_sink = w; /* task after */
    return w;
}

void SysTick_Handler(void)
{
    uint32_t t = ++g_ticks; /* tick body */
    g_sink = (int)t * 2; /* tick store */
}
#endif

int main(void)
{
#if defined(__arm__)
    SCB_CCR |= CCR_DIV_0_TRP;
    g_sink = divide(7, g_zero); /* main divide */
    SCB_CCR &= ~CCR_DIV_0_TRP;
    use_process_stack();
#endif
    for (;;) {
        g_pass++;
        g_sink = rec(4); /* main rec */
        g_sink = inl((int)g_pass); /* main inl */
#if defined(__arm__)
        g_sink = task_step((int)g_pass); /* main task */
#endif
    }
}
