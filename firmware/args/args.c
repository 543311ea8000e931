/* Zelta fixture: a variadic call whose argument area the debugger walks.
 * args_capture stores the address of its variadic argument area in
 * g_arg_area and calls args_stop, where the test halts while the area is
 * still alive. The constants here are the ones the test expects. */
#include <stdarg.h>
#include <stdint.h>

volatile uintptr_t g_arg_area;
volatile uint32_t g_arg_calls;
const char g_arg_marker[] = "marker";

__attribute__((noinline)) void args_stop(void) { __asm__ volatile("" ::: "memory"); }

__attribute__((noinline)) int args_capture(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  /* va_list is a bare pointer (RISC-V) or a record holding one (ARM). */
  uintptr_t area;
  __builtin_memcpy(&area, &ap, sizeof area);
  g_arg_area = area;
  args_stop();
  va_end(ap);
  return fmt[0];
}

int main(void) {
  for (;;) {
    args_capture("%c %hd %d %lld %c %f %p", 'A', (short)-1234, 123456789, 0x1122334455667788LL, 'z', 3.25,
                 (const void*)g_arg_marker);
    g_arg_calls++;
  }
}
