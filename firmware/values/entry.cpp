// Optimised C++: a local kept as the value a reference's target had on
// entry (a value on entry whose block reads memory through a register),
// a value no caller records.
extern "C" void sink(int v);

extern "C" __attribute__((noinline)) int deref_entry(int k, const int& r) {
  int v = r;
  sink(k);
  sink(k + 1);
  return k + (v & 0);
}

extern "C" __attribute__((noinline)) int entries(int a) {
  int x = a * 3;
  return deref_entry(a, x) + 1;
}
