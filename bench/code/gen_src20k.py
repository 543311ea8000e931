#!/usr/bin/env python3
"""Writes the source benchmark's C file: 2,000 functions of ten lines each
(20,000 lines, every statement line with code at -O0) and a _start that
calls the first of them.
Usage: gen_src20k.py OUT_FILE"""
import sys


def main():
    out = []
    for i in range(2000):
        out.append('int f_%d(int a, int b)' % i)
        out.append('{')
        for k in range(6):
            out.append('    a = a * %d + b; /* step %d of the generated body */' % (k + 3, k))
        out.append('    return a - %d;' % i)
        out.append('}')
    out.append('void _start(void) { for (;;) f_0(1, 2); }')
    with open(sys.argv[1], 'w') as f:
        f.write('\n'.join(out) + '\n')


main()
