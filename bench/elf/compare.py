#!/usr/bin/env python3
"""Side-by-side figures of the reader benchmark: wall time and peak memory of
our open plus full walk (elf_walk), llvm-dwarfdump-14 --debug-info and
gdb-multiarch -batch -readnow on the same files.
Usage: compare.py <elf_walk> <program file> [--pie <host binary>]"""
import resource
import subprocess
import sys
import time


def measure(cmd):
    """Seconds and peak resident kilobytes of one command, run in a fresh
    process so that the peak is its own."""
    probe = ("import resource,subprocess,sys,time;t=time.time();"
             "subprocess.run(sys.argv[1:],stdout=subprocess.DEVNULL,stderr=subprocess.DEVNULL);"
             "print(time.time()-t, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)")
    out = subprocess.check_output([sys.executable, "-c", probe] + cmd).decode().split()
    return float(out[0]), int(out[1])


def main():
    walk = sys.argv[1]
    files = []
    args = sys.argv[2:]
    while args:
        if args[0] == "--pie":
            files.append((args[1], True))
            args = args[2:]
        else:
            files.append((args[0], False))
            args = args[1:]
    for path, pie in files:
        print(path)
        tools = [("zelta reader (open + full walk)", [walk] + (["--pie"] if pie else []) + [path]),
                 ("  same, with the debug model load", [walk, "--model"] + (["--pie"] if pie else []) + [path]),
                 ("llvm-dwarfdump-14 --debug-info", ["llvm-dwarfdump-14", "--debug-info", path]),
                 ("gdb-multiarch -batch -readnow", ["gdb-multiarch", "-batch", "-readnow", "-nx", path])]
        for name, cmd in tools:
            best = None
            for _ in range(3):
                s, kb = measure(cmd)
                if best is None or s < best[0]:
                    best = (s, kb)
            print(f"  {name:34s} {best[0]:7.2f} s  {best[1] / 1024:7.1f} MB")


if __name__ == "__main__":
    main()
