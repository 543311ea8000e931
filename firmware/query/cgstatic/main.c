/* main.c: calls both dispatch functions through their hooks, forever. */
#include "cgstatic.h"

volatile int cg_total;

int main(void) {
  for (;;) cg_total += cg_left_hook(cg_total & 7) + cg_right_hook(cg_total & 3);
  return 0;
}
