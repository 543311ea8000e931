// Optimised C whose variables the compiler keeps in pieces: structures and
// an array of over 8 bytes spread over registers, computed values, values
// on entry and pieces kept nowhere, a structure of two registers, and a
// structure reached through a pointer the program keeps nowhere (an
// inlined helper's argument).
struct quad {
  int a;
  int b;
  int c;
  int d;
};

struct mixed {
  short lo;
  short hi;
  int n;
  long long big;
};

struct pair {
  int a;
  int b;
};

volatile int g_sink;

__attribute__((noinline)) void sink(int v) { g_sink = v; }

// Four words in four pieces: registers, a constant, a value on entry, and
// words kept nowhere until they are computed.
__attribute__((noinline)) int quads(int x, int y) {
  struct quad q = {x, y, x * y, 7};
  sink(q.a);
  sink(q.b);
  sink(q.c);
  return q.a + q.d;
}

// A structure of 8 bytes in two register pieces.
__attribute__((noinline)) int pairs(int x, int y) {
  struct pair p = {x, y};
  sink(p.b);
  sink(p.a);
  return p.a - p.b;
}

// Halves of a word in pieces of 2 bytes (one of them computed from the
// other's register) and a 64-bit member kept nowhere.
__attribute__((noinline)) int mixes(int x, long long z) {
  struct mixed m = {(short)x, (short)(x >> 16), x + 1, z};
  sink(m.lo);
  sink(m.hi);
  sink((int)m.big);
  return m.n;
}

// The helper's pointer is kept nowhere once it is inlined: its object is
// the caller's structure, itself in pieces.
static inline __attribute__((always_inline)) int span(const struct quad* p) {
  sink(p->a);
  sink(p->b);
  return p->c - p->a;
}

// A structure behind an implicit pointer and an array of three words in
// pieces.
__attribute__((noinline)) int spans(int x, int y) {
  struct quad q = {x, y, x + y, 9};
  int r = span(&q);
  sink(r);
  int arr[3] = {x, y, 5};
  sink(arr[0] + arr[1]);
  return r + arr[2] + q.d;
}

// entry.cpp: a value on entry read through a reference.
int entries(int a);
int known_entries(int a);

// The end of the pass, for a debugger to stop at.
__attribute__((noinline)) void values_done(int r) { g_sink = r; }

int main(void) {
  int r = quads(3, 4);
  r += pairs(8, 9);
  r += mixes(0x20001, 0x123456789ll);
  r += spans(5, 11);
  r += entries(7);
  r += known_entries(3);
  values_done(r);
  for (;;) {
  }
}
