/* main_cm3.c: the timeline program on Cortex-M3: the deterministic section,
 * then SysTick every 1,000 cycles with a handler that calls a leaf, and the
 * sampled pair g_ds_counter and g_ds_square updated together once per pass,
 * with one pass in 64 sleeping in WFI until the next tick.
 *
 * With g_tl_mode set to 1 before main runs on, the program is interrupt
 * driven instead: SysTick at 1 kHz (from the calibration value), and after
 * each wake-up a burst of calls of varying length (burst_calls, whose loop
 * begins with its call, so ticks land on the call itself as well as around
 * it); tl_checkpoint runs every 250 ticks, followed by a burst four ticks
 * long, so that ticks land inside a burst however late each wake-up came. */
#include "timeline.h"

volatile uint32_t g_ds_counter;
volatile uint32_t g_ds_square;    /* 100 x ((counter / 64) mod 2) */
volatile uint32_t g_ticks;
volatile uint32_t g_tick_work;

void SVC_Handler(void) { g_trap_count += trap_leaf(g_trap_count); }

__attribute__((noipa)) uint32_t tick_leaf(uint32_t t) { return t * 7 + 3; }

void SysTick_Handler(void) {
  g_ticks++;
  g_tick_work += tick_leaf(g_ticks);
}

__attribute__((noipa)) uint32_t pass_work(uint32_t c) {
  uint32_t v = c;
  for (int i = 0; i < 8; i++) v = v * 33 + (uint32_t)i;
  return v;
}

volatile uint32_t g_tl_mode;

/* r0 calls of tick_leaf; the loop's first instruction is the call. */
__attribute__((naked, noinline)) void burst_calls(uint32_t n __attribute__((unused))) {
  __asm__ volatile(
      "push {r4, lr}\n"
      "movs r4, r0\n"
      "beq 2f\n"
      "1: bl tick_leaf\n"
      "subs r4, r4, #1\n"
      "bne 1b\n"
      "2: pop {r4, pc}\n");
}

__attribute__((noipa)) void tl_checkpoint(void) { __asm__ volatile("" ::: "memory"); }

static void interrupt_driven(volatile uint32_t* syst) {
  syst[1] = (syst[3] & 0xFFFFFFu) / 10u; /* LOAD: a tenth of the 10 ms calibration, less one */
  syst[2] = 0;
  syst[0] = 7;
  uint32_t seen = 0;
  for (;;) {
    __asm__ volatile("wfi");
    burst_calls((g_ticks * 37u) % 61u * 4u);
    if (g_ticks - seen >= 250u) {
      seen = g_ticks;
      tl_checkpoint();
      burst_calls(25000u); /* some 200,000 cycles: four ticks */
    }
  }
}

int main(void) {
  det_run();
  volatile uint32_t* const syst = (volatile uint32_t*)0xE000E010u;
  if (g_tl_mode == 1) interrupt_driven(syst);
  syst[1] = 1000 - 1;  /* LOAD */
  syst[2] = 0;         /* VAL */
  syst[0] = 7;         /* CTRL: core clock, interrupt, enable */
  for (;;) {
    /* One straight-line block stores both sampled values. */
    const uint32_t c = g_ds_counter + 1;
    const uint32_t sq = ((c / 64) & 1) * 100;
    g_ds_counter = c;
    g_ds_square = sq;
    g_det_sink = (int)pass_work(c);
    if ((c & 63) == 63) __asm__ volatile("wfi");
  }
}
