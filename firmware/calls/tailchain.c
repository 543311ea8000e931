/* Zelta fixture: chains of tail calls.
 *
 * Every function here ends in a call in return position, which -O2 makes
 * a branch: the function leaves no frame, and the one it branches to
 * returns straight to main. From main's call, the tail calls recorded in
 * the functions' debugging information lead to the function that runs:
 *   chain_top -> chain_mid -> chain_leaf: one path;
 *   fork_top -> fork_a or fork_b -> fork_join -> fork_leaf: two paths that
 *   share only fork_join's call;
 *   split_top -> split_a or split_b -> split_leaf: two paths with no call
 *   in common;
 *   cycle_a -> cycle_b -> cycle_a ... -> cycle_leaf: a loop of tail calls,
 *   whose paths share only cycle_a's call of cycle_leaf.
 * main also calls chain_leaf itself. */
#include <stdint.h>

#define TAIL_FN __attribute__((noipa))

volatile int g_chain_sink;
volatile uint32_t g_chain_rounds;

TAIL_FN int chain_leaf(int v) {
  g_chain_sink += v;
  return g_chain_sink ^ v;
}
TAIL_FN int chain_mid(int v) {
  g_chain_sink -= 1;
  return chain_leaf(v + 2);
}
TAIL_FN int chain_top(int v) {
  g_chain_sink ^= 5;
  return chain_mid(v * 3);
}

TAIL_FN int fork_leaf(int v) {
  g_chain_sink += v;
  return g_chain_sink - v;
}
TAIL_FN int fork_join(int v) {
  g_chain_sink ^= v;
  return fork_leaf(v + 1);
}
TAIL_FN int fork_a(int v) {
  g_chain_sink += 2;
  return fork_join(v * 5);
}
TAIL_FN int fork_b(int v) {
  g_chain_sink += 3;
  return fork_join(v * 7);
}
TAIL_FN int fork_top(int v) {
  if (v & 1) return fork_a(v);
  return fork_b(v);
}

TAIL_FN int split_leaf(int v) {
  g_chain_sink -= v;
  return g_chain_sink + v;
}
TAIL_FN int split_a(int v) {
  g_chain_sink += 4;
  return split_leaf(v * 9);
}
TAIL_FN int split_b(int v) {
  g_chain_sink += 6;
  return split_leaf(v * 11);
}
TAIL_FN int split_top(int v) {
  if (v & 2) return split_a(v);
  return split_b(v);
}

TAIL_FN int cycle_leaf(int v) {
  g_chain_sink ^= v;
  return g_chain_sink;
}
TAIL_FN int cycle_b(int v);
TAIL_FN int cycle_a(int v) {
  if (v > 0) return cycle_b(v - 1);
  return cycle_leaf(v + 13);
}
TAIL_FN int cycle_b(int v) {
  g_chain_sink += 1;
  return cycle_a(v);
}

int main(void) {
  for (;;) {
    const uint32_t r = g_chain_rounds;
    g_chain_sink = chain_top((int)(r & 7u));
    g_chain_sink = fork_top((int)r);
    g_chain_sink = split_top((int)r);
    g_chain_sink = cycle_a((int)(r & 3u));
    g_chain_sink = chain_leaf((int)r);
    g_chain_rounds = r + 1;
  }
}
