#!/usr/bin/env python3
"""Query rates of gdb-multiarch and llvm-addr2line-14 on a program file, to
set beside the program information benchmark (proginfo_bench) on the same
file: address to function, address to line and symbol by name.

Each peer runs in a child process twice, once with a single query and once
with many; the rate is the extra queries over the extra processor time
(user + system of the child), so that neither the peer's start-up nor the
machine's load counts. The load average is printed with the figures.

Usage: peer_queries.py <program.elf> [--ours <proginfo_bench>] [--queries N]
The program is the generated 20,000-function one (target elf_open_fixture):
build/bench/elf/open20k/open20k.elf."""
import json
import os
import random
import subprocess
import sys
import tempfile


def functions(path):
    """(address, size, name) of the sized function symbols, Thumb bit off."""
    out = subprocess.check_output(["llvm-nm-14", "--defined-only", "-S", path], text=True)
    funcs = []
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 4 and parts[2] in "tT" and int(parts[1], 16) >= 4:
            funcs.append((int(parts[0], 16) & ~1, int(parts[1], 16), parts[3]))
    return funcs


def cpu_seconds(cmd, stdin_path=None):
    """Processor seconds (user + system) of one run of cmd, output discarded;
    None when it fails."""
    stdin = open(stdin_path, "rb") if stdin_path else subprocess.DEVNULL
    try:
        child = subprocess.Popen(cmd, stdin=stdin, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(child.pid, 0)
    finally:
        if stdin_path:
            stdin.close()
    if os.waitstatus_to_exitcode(status) != 0:
        return None
    return usage.ru_utime + usage.ru_stime


def rate(run, many, tries=3):
    """Queries a second of run(count) beyond its start-up: best of tries."""
    best = None
    for _ in range(tries):
        one, all_ = run(1), run(many)
        if one is None or all_ is None:
            return None
        if all_ > one and (best is None or all_ - one < best):
            best = all_ - one
    return many / best if best else None


def main():
    args = sys.argv[1:]
    if not args or args[0].startswith("-"):
        sys.exit(__doc__)
    path, ours, many = args[0], None, 20000
    i = 1
    while i < len(args):
        if args[i] == "--ours":
            ours, i = args[i + 1], i + 2
        elif args[i] == "--queries":
            many, i = int(args[i + 1]), i + 2
        else:
            sys.exit(__doc__)
    funcs = functions(path)
    if not funcs:
        sys.exit(f"no sized function symbols in {path}")
    rng = random.Random(20261216)
    picks = [funcs[rng.randrange(len(funcs))] for _ in range(many)]
    addrs = [(a + rng.randrange(s)) & ~1 for a, s, _ in picks]
    names = [n for _, _, n in picks]
    tmp = tempfile.mkdtemp(prefix="zelta_peer_")

    def write(name, lines):
        p = os.path.join(tmp, name)
        with open(p, "w") as f:
            f.write("\n".join(lines) + "\n")
        return p

    def addr2line(count):
        return cpu_seconds(["llvm-addr2line-14", "-f", "-e", path],
                           write("addrs.txt", [hex(a) for a in addrs[:count]]))

    def addr2line_inlines(count):
        return cpu_seconds(["llvm-addr2line-14", "-f", "-i", "-e", path],
                           write("addrs.txt", [hex(a) for a in addrs[:count]]))

    def gdb(template, values):
        def run(count):
            cmds = write("cmds.gdb", [template % v for v in values[:count]])
            return cpu_seconds(["gdb-multiarch", "-nx", "-batch", "-x", cmds, path])
        return run

    # gdb reads a unit's full symbols at its first query: a tenth of the
    # queries keep its runs short.
    few = max(1, many // 10)
    rows = [
        ("llvm-addr2line-14 -f (function and line)", rate(addr2line, many)),
        ("llvm-addr2line-14 -f -i (with inline chain)", rate(addr2line_inlines, many)),
        ("gdb-multiarch info symbol (function)", rate(gdb("info symbol 0x%x", addrs), few)),
        ("gdb-multiarch info line * (line)", rate(gdb("info line *0x%x", addrs), few)),
        ("gdb-multiarch info address (by name)", rate(gdb("info address %s", names), few)),
    ]
    if ours:
        out = subprocess.check_output([ours, "--benchmark_format=json",
                                       "--benchmark_filter=AddrToFunction|AddrToLine|NameToSymbol"],
                                      stderr=subprocess.DEVNULL, text=True)
        for b in json.loads(out)["benchmarks"]:
            rows.append((f"zelta {b['name']}", 1e9 / b["cpu_time"] if b.get("time_unit") == "ns" else None))
    with open("/proc/loadavg") as f:
        load = " ".join(f.read().split()[:3])
    print(f"{path}: {len(funcs)} functions, load average {load} ({os.cpu_count()} processors)")
    for name, r in rows:
        print(f"  {name:46s} {'failed' if r is None else f'{r:12,.0f} queries/s of processor time'}")


if __name__ == "__main__":
    main()
