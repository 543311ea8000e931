/* Frames of several shapes for the stack-delta oracle: a leaf, small,
   large and huge local arrays, 64-bit values, callee-saved floating-point
   registers (on cores with an FPU) and a call chain. Linked without a C
   library; the checks read each function's frame from GCC's -fstack-usage
   report. */
volatile int g_sink;

__attribute__((noinline)) void sink(volatile int* p) { g_sink += p[0]; }

__attribute__((noinline)) int leaf(int a) { return a * 3 + 1; }

__attribute__((noinline)) int small_frame(int a) {
  volatile int buf[4];
  buf[0] = a;
  sink(buf);
  return buf[1] + leaf(a);
}

__attribute__((noinline)) int big_frame(int a) {
  volatile int buf[300];
  buf[a & 0xff] = a;
  sink(buf);
  return buf[3];
}

/* Beyond the reach of one immediate: RISC-V builds this frame in a register. */
__attribute__((noinline)) int huge_frame(int a) {
  volatile int buf[1500];
  buf[a & 0xff] = a;
  sink(buf);
  return buf[3];
}

__attribute__((noinline)) long long wide(long long a, long long b) {
  volatile long long t[3];
  t[0] = a;
  t[1] = b;
  sink((volatile int*)t);
  return t[2] + a * b;
}

__attribute__((noinline)) float fscale(float x) { return x * 1.5f; }

__attribute__((noinline)) float keep_floats(float a, float b) {
  float x = fscale(a);
  float y = fscale(b);
  return x * y + a * b;
}

__attribute__((noinline)) int many_saved(int a, int b, int c, int d) {
  int x = leaf(a), y = leaf(b), z = leaf(c), w = leaf(d);
  return x * y + z * w + leaf(x + y + z + w) + a + b + c + d;
}

int main(void) {
  return small_frame(1) + big_frame(2) + huge_frame(5) + (int)wide(3, 4) + (int)keep_floats(1.0f, 2.0f) + many_saved(1, 2, 3, 4);
}
