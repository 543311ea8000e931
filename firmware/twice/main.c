/* main.c: calls the two copies of twice_scale in turn, forever. */
#include "steps.h"

volatile int twice_total;

int main(void) {
  for (;;) {
    twice_total += left_step(twice_total & 7);
    twice_total += right_step(twice_total & 7);
  }
  return 0;
}
