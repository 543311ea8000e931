/* main_rv32.c: the timeline program's deterministic section on RV32, with
 * an ecall whose trap handler calls a leaf and returns past the ecall. */
#include "timeline.h"

volatile uint32_t g_ds_counter;

__attribute__((interrupt("machine"), aligned(4))) void tl_trap(void) {
  uint32_t epc;
  __asm__ volatile(".option push\n.option arch, +zicsr\ncsrr %0, mepc\n.option pop" : "=r"(epc));
  g_trap_count += trap_leaf(g_trap_count);
  __asm__ volatile(".option push\n.option arch, +zicsr\ncsrw mepc, %0\n.option pop" ::"r"(epc + 4));
}

int main(void) {
  __asm__ volatile(".option push\n.option arch, +zicsr\ncsrw mtvec, %0\n.option pop" ::"r"(tl_trap));
  det_run();
  for (;;) g_ds_counter = g_ds_counter + 1;
}
