/* det.c: the deterministic section of the timeline's program, between the
 * labels tl_det_begin and tl_det_end: a three-level call chain, a tail
 * call, recursion five deep, a call through a pointer, code without a
 * function symbol (nosym_*.S) and a trap whose handler calls a leaf (SVC on
 * Cortex-M, ecall on RISC-V). noipa keeps every call a real call. */
#include "timeline.h"

volatile int g_det_sink;
volatile int g_trap_count;

__attribute__((noipa)) int chain_leaf(int x) { return x * 3 + 1; }
__attribute__((noipa)) int chain_mid(int x) { return chain_leaf(x + 1) + 2; }
__attribute__((noipa)) int chain_top(int x) { return chain_mid(x) * 2; }

/* Ends in a branch to tail_callee: the callee returns straight to our caller. */
__attribute__((noipa)) int tail_callee(int x) { return x - 5; }
__attribute__((noipa)) int tail_caller(int x) { return tail_callee(x + 9); }

/* The store after the call keeps the compiler from turning it into a loop. */
__attribute__((noipa)) int recurse(int n) {
  if (n <= 1) return 1;
  const int r = recurse(n - 1);
  g_det_sink = r;
  return r + n;
}

__attribute__((noipa)) int pointer_target(int x) { return x ^ 0x55; }
int (*volatile g_det_fn)(int) = pointer_target;

/* Called from the trap handler. */
__attribute__((noipa)) int trap_leaf(int x) { return x + 100; }

__attribute__((noipa)) void det_run(void) {
  int acc = 0;
  __asm__ volatile(".global tl_det_begin\ntl_det_begin:");
  acc += chain_top(1);
  acc += tail_caller(2);
  acc += recurse(5);
  acc += g_det_fn(3);
  acc += det_call_nosym(4);
  TL_TRAP();
  acc += chain_leaf(acc);
  __asm__ volatile(".global tl_det_end\ntl_det_end:");
  g_det_sink = acc;
}
