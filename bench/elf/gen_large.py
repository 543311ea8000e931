#!/usr/bin/env python3
"""Writes the sources of the large reader benchmark fixture: a shared header
with many structs, typedefs and macros, and units full of functions and
globals that use them.
Usage: gen_large.py <outdir> <units> [functions per unit] [structs] [compact]
With "compact" each function takes six lines, the shape of a program whose
functions all sit in one large source file."""
import os
import sys

STRUCTS = 1500
MEMBERS = 16
FUNCS = 80
MACROS = 1500


def header():
    out = ["/* Generated: types shared by every unit of the large fixture. */",
           "#ifndef LARGE_H", "#define LARGE_H", "#include <stdint.h>"]
    for m in range(MACROS):
        out.append(f"#define LARGE_MACRO_{m} ({m} * 3 + 1)")
    kinds = ["int32_t", "uint8_t", "uint16_t", "int64_t", "float", "char*", "uint32_t"]
    for s in range(STRUCTS):
        out.append(f"struct large_s{s} {{")
        for k in range(MEMBERS):
            t = kinds[(s + k) % len(kinds)]
            if k == 3 and s > 0:
                out.append(f"  struct large_s{s - 1}* link{k};")
            elif k == 5:
                out.append(f"  {t} arr{k}[{(s % 7) + 2}];")
            elif k == 7:
                out.append(f"  unsigned bits{k} : {(s % 5) + 1};")
            else:
                out.append(f"  {t} field{k};")
        out.append("};")
        out.append(f"typedef struct large_s{s} large_t{s};")
    out.append("#endif")
    return "\n".join(out) + "\n"


def compact_function(out, u, f):
    s = (u * FUNCS + f) % STRUCTS
    out.append(f"large_t{s} large_g{u}_{f}; __attribute__((noinline)) int large_f{u}_{f}(large_t{s}* p, int n) {{")
    out.append(f"  int acc = (int)sizeof(*p) + n * LARGE_MACRO_{f % MACROS};")
    out.append("  acc ^= (n & 1) ? acc << 1 : n;")
    call = f"large_f{u}_{f - 1}((void*)p, n - 1)" if f > 0 else "0"
    out.append(f"  if (p) acc += {call};")
    out.append(f"  large_count_{u} += acc + (int)sizeof(large_g{u}_{f}); return acc;")
    out.append("}")


def unit(u, units, compact=False):
    out = [f"/* Generated unit {u} of the large fixture. */", '#include "large.h"',
           f"int large_count_{u};"]
    for f in range(FUNCS):
        if compact:
            compact_function(out, u, f)
            continue
        s = (u * FUNCS + f) % STRUCTS
        out.append(f"large_t{s} large_g{u}_{f};")
        out.append(f"__attribute__((noinline)) int large_f{u}_{f}(large_t{s}* p, int n) {{")
        out.append("  int acc = 0;")
        out.append("  for (int i = 0; i < n; i++) {")
        out.append(f"    int v = (int)sizeof(*p) + i * LARGE_MACRO_{f % MACROS};")
        out.append("    if (v & 1) acc += v; else acc ^= v << 1;")
        out.append("  }")
        if f > 0:
            out.append(f"  if (p) acc += large_f{u}_{f - 1}((void*)p, n - 1);")
        out.append(f"  large_count_{u} += acc + (int)sizeof(large_g{u}_{f});")
        out.append("  return acc;")
        out.append("}")
    if u == 0:
        out.append("int main(void) {")
        for v in range(1, units):
            out.append(f"  extern int large_f{v}_{FUNCS - 1}(void*, int);")
            out.append(f"  large_f{v}_{FUNCS - 1}(0, 3);")
        out.append(f"  large_f0_{FUNCS - 1}(0, 3);")
        out.append("  for (;;) {}")
        out.append("}")
        out.append("void _start(void) { main(); }")
    return "\n".join(out) + "\n"


def main():
    global FUNCS, STRUCTS
    outdir, units = sys.argv[1], int(sys.argv[2])
    if len(sys.argv) > 3:
        FUNCS = int(sys.argv[3])
    if len(sys.argv) > 4:
        STRUCTS = int(sys.argv[4])
    compact = len(sys.argv) > 5 and sys.argv[5] == "compact"
    os.makedirs(outdir, exist_ok=True)

    def write(name, text):
        path = os.path.join(outdir, name)
        # Unchanged files keep their time so that nothing rebuilds.
        if os.path.exists(path) and open(path).read() == text:
            return
        with open(path, "w") as f:
            f.write(text)

    write("large.h", header())
    for u in range(units):
        write(f"large_{u}.c", unit(u, units, compact))


if __name__ == "__main__":
    main()
