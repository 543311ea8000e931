/* main.c: the measured loop between prof_begin and prof_end. The arguments
   of note() stand on a line of their own that starts and ends with a double
   quote and holds a quoted comma (the pointer arithmetic gives it code).
   add() has a name that reads as a hexadecimal number, and lies far from
   that address; it runs after prof_end. */
#include "profile.h"

volatile int sink;

__attribute__((noinline)) int leaf(int x) { return x + 7; }

__attribute__((noinline)) int inner(int x) { return util_b(x) + 1; }

__attribute__((noinline)) int outer(int x) { return inner(x) * 2; }

__attribute__((noinline)) int add(int a, int b) { return a + b; }

__attribute__((noinline)) void note(const char* a, const char* b) {
  sink += a[0] + b[0];
}

int main(void) {
  int acc = 0;
  __asm__ volatile(".global prof_begin\nprof_begin:");
  for (int i = 0; i < PROFILE_LOOPS; i++) {
    acc += leaf(i);
    acc += outer(i);
    acc += util_a(i);
    acc += nop_tail(i) + nop_pool(i) + branches(i);
    note(
"a,b" + (i & 1), "c"
    );
  }
  __asm__ volatile(".global prof_end\nprof_end:");
  sink = add(acc, 1);
  for (;;) {
  }
}
