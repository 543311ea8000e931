#!/usr/bin/env python3
"""Writes the C source of a generated program for the core benchmarks: N
functions, each with a local array (a stack frame of its own), a little
arithmetic and up to three calls to later functions, so that the code is
about 200 bytes a function and the call graph has long chains."""
import sys

n = int(sys.argv[2])
out = []
out.append("volatile int sink;")
for i in range(n):
    out.append(f"int f{i}(int x);")
for i in range(n):
    words = 4 + (i % 7) * 4
    calls = []
    for k in range(1, 4):
        j = i + 1 + (i * k * 31) % 50
        if j < n:
            calls.append(j)
    body = [f"int f{i}(int x) {{",
            f"  volatile int local[{words}];",
            f"  local[x & {words - 1 if words & (words - 1) == 0 else 3}] = x;",
            "  int acc = local[0];",
            f"  for (int k = 0; k < (x & 15); k++) acc = acc * {31 + i % 5} + (local[k & 3] ^ (x >> (k & 7)));",
            f"  if (acc & {1 << (i % 8)}) acc += x * {i % 97 + 3}; else acc -= x / {i % 13 + 2};"]
    for j in calls:
        body.append(f"  acc += f{j}(acc + {j % 11});")
    body.append("  sink = acc;")
    body.append("  return acc;")
    body.append("}")
    out.extend(body)
out.append("int main(void) { return f0(sink); }")
open(sys.argv[1], "w").write("\n".join(out) + "\n")
