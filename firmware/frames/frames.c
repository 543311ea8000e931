/* frames.c - call frames as optimised code leaves them: helpers inlined two
 * deep into their callers at several places, a recursion the compiler keeps
 * a call, and on Cortex-M a HardFault handler reached from a bad load in
 * thread mode and from a SysTick handler that preempted the PendSV handler,
 * and the SysTick handler taken in thread mode as well; on a core with an
 * FPU the floating-point work of the thread and of the PendSV handler makes
 * those exception frames the extended one. Every exception is pended by the
 * code itself (no timer), so each stop comes at the same place on every
 * target however long a halt lasts. The fault handler steps over the load
 * and returns, so one run passes every stop the tests make. */
#include <stdint.h>

volatile int g_in[8] = {3, 1, 4, 1, 5, 9, 2, 6};
volatile int g_out;
volatile uint32_t g_faults;
volatile uint32_t g_ticks;
volatile float g_gain = 1.5f;

static inline __attribute__((always_inline)) int leaf(int x)
{
    int t = g_in[x & 7] * 3; /* leaf body */
    return t + x;
}

static inline __attribute__((always_inline)) int middle(int a)
{
    int u = leaf(a) ^ leaf(a + 1); /* middle body */
    return u + 1;
}

__attribute__((noinline)) int outer(int k)
{
    int v = middle(k) + middle(k * 2);
    g_out = v; /* outer store */
    return v;
}

__attribute__((noinline)) int depth(int n)
{
    if (n <= 0)
        return middle(g_in[0]); /* depth bottom */
    int r = depth(n - 1);
    g_out = r; /* keeps the recursion a call */
    return r + n;
}

#if defined(__arm__)
#define SCB_ICSR (*(volatile uint32_t *)0xE000ED04u)
#define SCB_SHPR3 (*(volatile uint32_t *)0xE000ED20u)
#define ICSR_PENDSVSET (1u << 28)
#define ICSR_PENDSTSET (1u << 26)

/* Pends an exception. A core may take it right after the store or only at
 * the barrier: the whole sequence is one line of one function, so every
 * core's interrupted frame is the same. */
__attribute__((noinline)) void pend(uint32_t bit)
{
    __asm__ volatile("str %0, [%1]\ndsb\nisb\nnop\n" : : "r"(bit), "r"(&SCB_ICSR) : "memory"); /* pend body */
}

/* frame[6] is the stacked PC: resume after the 16-bit load that faulted. */
__attribute__((noinline, used)) void fault_c(uint32_t *frame)
{
    g_faults++; /* fault body */
    frame[6] += 2;
}

__attribute__((naked)) void HardFault_Handler(void)
{
    __asm__ volatile("tst lr, #4\n"
                     "ite eq\n"
                     "mrseq r0, msp\n"
                     "mrsne r0, psp\n"
                     "b fault_c\n");
}

__attribute__((noinline)) uint32_t bad_read(uint32_t addr)
{
    register uint32_t r0 __asm__("r0") = addr;
    __asm__ volatile(".global frames_bad_load\n"
                     "frames_bad_load:\n"
                     "ldr.n r0, [r0]\n"
                     : "+r"(r0)
                     :
                     : "memory");
    return r0;
}

static inline __attribute__((always_inline)) uint32_t probe(uint32_t addr)
{
    uint32_t v = bad_read(addr) + g_faults; /* probe body */
    return v;
}

__attribute__((noinline)) void tick_work(uint32_t tick)
{
    if (tick == 2)
        g_out = (int)probe(0x30000000u + tick); /* tick fault */
    g_out += (int)tick;
}

void SysTick_Handler(void)
{
    uint32_t t = ++g_ticks;
    tick_work(t); /* tick body */
    g_out ^= (int)t;
}

/* The lowest priority: the SysTick it pends preempts it at once. */
void PendSV_Handler(void)
{
    g_gain = g_gain * 0.5f; /* pendsv float */
    pend(ICSR_PENDSTSET);   /* pendsv body */
    g_out += 1;
}
#endif

/* The end of the pass. */
__attribute__((noinline)) void frames_done(void)
{
    __asm__ volatile("" ::: "memory");
}

int main(void)
{
    g_gain = g_gain * 2.0f; /* floating-point context from here on */
    g_out = outer(g_in[1]);
    g_out = depth(3);
#if defined(__arm__)
    g_out = (int)probe(0x30000000u); /* thread fault */
    SCB_SHPR3 = 0xE0u << 16; /* PendSV lowest, SysTick highest */
    pend(ICSR_PENDSTSET);    /* thread tick */
    pend(ICSR_PENDSVSET);    /* handler tick */
#endif
    g_out = outer(g_out);
    frames_done();
    for (;;) {
    }
}
