/* Zelta fixture: a tail call.
 *
 * tail_caller calls tail_scale (so it keeps a frame with the return address
 * on the stack), then ends with a call of tail_finish in return position:
 * at -O2 it pops its frame and branches to tail_finish, which returns
 * straight to main. Stepping out of tail_caller after that branch must end
 * in main, where the call of tail_caller returns, as a debugger's finish
 * does. */
#include <stdint.h>

volatile int g_tail_sink;
volatile uint32_t g_tail_rounds;

__attribute__((noinline)) int tail_scale(int v) {
  g_tail_sink += v;
  return v * 3;
}

__attribute__((noinline)) int tail_finish(int v) {
  g_tail_sink ^= v;
  return v + g_tail_sink;
}

__attribute__((noinline)) int tail_caller(int v) {
  int w = tail_scale(v) + 1;
  return tail_finish(w);
}

int main(void) {
  for (;;) {
    g_tail_sink = tail_caller((int)(g_tail_rounds & 7u));
    g_tail_rounds++;
  }
}
