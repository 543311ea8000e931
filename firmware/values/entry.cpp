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

// A caller whose call site records what the reference's target holds (a
// constant): its own code is built for debugging, where the compiler says
// so.
extern "C" __attribute__((noinline, optimize("Og"))) int known_entries(int a) {
  const int x = 42;
  return deref_entry(a, x);
}
