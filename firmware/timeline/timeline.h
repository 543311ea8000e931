/* timeline.h: what the timeline program's files share. */
#ifndef ZELTA_FW_TIMELINE_H
#define ZELTA_FW_TIMELINE_H

#include <stdint.h>

extern volatile int g_det_sink;
extern volatile int g_trap_count;

int trap_leaf(int x);
void det_run(void);
/* Calls code that has no function symbol (nosym_*.S). */
int det_call_nosym(int x);

#if defined(__arm__)
#define TL_TRAP() __asm__ volatile("svc #0" ::: "memory")
#else
#define TL_TRAP() __asm__ volatile("ecall" ::: "memory")
#endif

#endif
