/* Zelta fixture: call stacks and switch tables.
 *
 * main calls calls_run, which reaches calls_recurse through a function
 * pointer; calls_recurse recurses to depth 5, where it calls calls_leaf and
 * then calls_switch. Each level keeps a local array in its frame, so the
 * frames have a stack size of their own and cannot be folded into a loop.
 * calls_switch and calls_wide are dense switches: at -O2 on Thumb-2 the
 * first becomes a TBB table and the second, whose cases lie far apart, a
 * TBH table. The tests halt at calls_leaf, in a case of calls_switch and at
 * the return site in calls_recurse and unwind from there. */
#include <stdint.h>

typedef int (*calls_fn)(int depth, int acc);

volatile int g_calls_sink;
volatile int g_calls_selector = 3;
volatile uint32_t g_calls_rounds;

#define CALLS_DEPTH 5

__attribute__((noinline)) int calls_leaf(int depth, int acc) {
  g_calls_sink = acc;
  return acc + depth;
}

/* Bodies with calls of their own in every case: a table, not a lookup. */
__attribute__((noinline)) void calls_note(int v) { g_calls_sink += v; }

__attribute__((noinline)) int calls_switch(int which) {
  switch (which) {
    case 0: calls_note(11); return 1;
    case 1: calls_note(12); return 7;
    case 2: calls_note(13); return 3;
    case 3: calls_note(14); return 9;
    case 4: calls_note(15); return 2;
    case 5: calls_note(16); return 8;
    case 6: calls_note(17); return 5;
    case 7: calls_note(18); return 4;
    default: calls_note(19); return 0;
  }
}

/* Large case bodies push the targets beyond a byte's reach: TBH. */
#define CALLS_BODY(n)                                          \
  calls_note(n); calls_note(n + 1); calls_note(n + 2);         \
  calls_note(n + 3); calls_note(n + 4); calls_note(n + 5);     \
  calls_note(n + 6); calls_note(n + 7); calls_note(n + 8);     \
  calls_note(n + 9); calls_note(n + 10); calls_note(n + 11);   \
  calls_note(n + 12); calls_note(n + 13); calls_note(n + 14);  \
  calls_note(n + 15); calls_note(n + 16); calls_note(n + 17);  \
  calls_note(n + 18); calls_note(n + 19); calls_note(n + 20)

__attribute__((noinline)) int calls_wide(int which) {
  switch (which) {
    case 0: CALLS_BODY(100); return 10;
    case 1: CALLS_BODY(200); return 11;
    case 2: CALLS_BODY(300); return 12;
    case 3: CALLS_BODY(400); return 13;
    case 4: CALLS_BODY(500); return 14;
    case 5: CALLS_BODY(600); return 15;
    case 6: CALLS_BODY(700); return 16;
    case 7: CALLS_BODY(800); return 17;
    case 8: CALLS_BODY(900); return 18;
    default: return -1;
  }
}

__attribute__((noinline)) int calls_recurse(int depth, int acc) {
  volatile int local[3];
  local[0] = depth;
  local[1] = acc;
  local[2] = depth * acc;
  int r;
  if (depth >= CALLS_DEPTH) {
    r = calls_leaf(depth, acc);
    r += calls_switch(g_calls_selector);
  } else {
    r = calls_recurse(depth + 1, acc * 3 + depth);
  }
  return r + local[0] + local[1] - local[2];
}

calls_fn volatile g_calls_entry = calls_recurse;

__attribute__((noinline)) int calls_run(int seed) {
  calls_fn fn = g_calls_entry;
  int r = fn(1, seed);
  return r + calls_wide((int)(g_calls_rounds % 10u));
}

int main(void) {
  for (;;) {
    g_calls_sink = calls_run((int)g_calls_rounds);
    g_calls_rounds++;
  }
}
