#!/usr/bin/env python3
"""build_report.py: what a build cost, from Ninja's log.

Usage: build_report.py [build folder or .ninja_log] [--top N] [--targets N] [--cpu LOG]

Prints the compile job seconds summed, per folder group and per target, the
slowest translation units, and the build's wall time. A compile job is any
job that makes an object file or a precompiled header (host objects of every
target, the cross-compiled firmware objects, the *.gch of the precompiled
headers); links, code generators and fixture steps are "other jobs".

Ninja appends to its log; an output built again has its latest entry kept,
so after a clean build the report shows that build. A job's seconds are its
wall time: where a compiler launcher queues jobs (a machine-wide cap on
concurrent compiles), the wait counts too; measure cold builds with the
compiler cache off (CCACHE_DISABLE=1), which skips such a queue.

A job's wall seconds also grow with the machine's load. A build configured
with -DZELTA_COMPILE_LOG=ON runs each compiler job under
scripts/compile_time.py, which appends the job's CPU seconds (user + system)
to <build>/compile_cpu.log; where that log is found (or given with --cpu),
the report sums CPU seconds as well, the figure to compare builds by.
"""
import argparse
import os
import re
import sys
from collections import defaultdict

OBJ_RE = re.compile(r"(?:^|/)CMakeFiles/([^/]+)\.dir/")


def read_log(path):
    """The log's jobs, oldest first: (start ms, end ms, output)."""
    jobs = []
    with open(path) as f:
        if not f.readline().startswith("# ninja log"):
            sys.exit(f"{path}: not a ninja log")
        for line in f:
            parts = line.rstrip("\n").split("\t")
            if len(parts) >= 5:
                jobs.append((int(parts[0]), int(parts[1]), parts[3]))
    return jobs


def read_cpu_log(path, build):
    """CPU seconds per output from a compile_time.py log; a later entry of
    an output replaces an earlier one, as in Ninja's log."""
    cpu = {}
    with open(path) as f:
        for line in f:
            parts = line.rstrip("\n").split("\t")
            if len(parts) >= 4:
                cpu[relative(parts[3], build)] = float(parts[0]) + float(parts[1])
    return cpu


def relative(out, build):
    """An output as Ninja's log names it: relative to the build folder."""
    if os.path.isabs(out) and build and out.startswith(build + os.sep):
        return out[len(build) + 1:]
    return out


def classify(out):
    """(target, kind): kind is "compile" or "other"."""
    is_compile = out.endswith((".o", ".obj", ".gch", ".pch"))
    m = OBJ_RE.search(out)
    if m:
        target = m.group(1)
    elif out.startswith("firmware/") or "/firmware/" in out:
        target = "firmware (cross)"
    else:
        target = os.path.dirname(out) or out
    return target, "compile" if is_compile else "other"


def group_of(out):
    """The folder group of an output: tests, bench, src/ui, src/elf, ..."""
    d = out.split("/CMakeFiles/")[0] if "/CMakeFiles/" in out else os.path.dirname(out)
    parts = [p for p in d.split("/") if p]
    if not parts:
        return "(top)"
    if parts[0] == "src" and len(parts) > 1:
        return "src/" + parts[1]
    return parts[0]


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("path", nargs="?", default="build")
    ap.add_argument("--top", type=int, default=20, help="slowest units shown (20)")
    ap.add_argument("--targets", type=int, default=0, help="targets shown (all)")
    ap.add_argument("--cpu", help="compile_time.py log (default: <build>/compile_cpu.log)")
    a = ap.parse_args()
    path = a.path if os.path.isfile(a.path) else os.path.join(a.path, ".ninja_log")
    build = os.path.realpath(os.path.dirname(path) or ".")
    latest = {}
    for start, end, out in read_log(path):
        latest[relative(out, build)] = (start, end)
    if not latest:
        sys.exit("no jobs in the log")
    cpu_path = a.cpu or os.path.join(build, "compile_cpu.log")
    cpu = read_cpu_log(cpu_path, build) if os.path.isfile(cpu_path) else None

    per_target = defaultdict(float)
    per_group = defaultdict(float)
    cpu_target = defaultdict(float)
    cpu_group = defaultdict(float)
    units = []
    other = 0.0
    for out, (start, end) in latest.items():
        secs = (end - start) / 1000.0
        target, kind = classify(out)
        if kind != "compile":
            other += secs
            continue
        per_target[target] += secs
        per_group[group_of(out)] += secs
        c = cpu.get(out, 0.0) if cpu is not None else 0.0
        cpu_target[target] += c
        cpu_group[group_of(out)] += c
        units.append((c if cpu is not None else secs, secs, out))
    total = sum(per_target.values())
    cpu_total = sum(cpu_target.values())
    # The wall time of the last run: its clock starts at zero.
    wall = max(e for _, e in latest.values()) / 1000.0

    print(f"log: {path} ({len(latest)} outputs)")
    print(f"compile jobs: {len(units)}, {total:,.0f} s summed; other jobs {other:,.0f} s; "
          f"wall {wall:,.0f} s")
    if cpu is not None:
        print(f"compile CPU (user + system): {cpu_total:,.0f} s summed ({cpu_path})")
        key, tot, rows_t, rows_g = "CPU s", cpu_total, cpu_target, cpu_group
    else:
        key, tot, rows_t, rows_g = "job s", total, per_target, per_group
    print(f"\nper folder group ({key}, share):")
    for g, s in sorted(rows_g.items(), key=lambda kv: -kv[1]):
        if cpu is not None and s == 0:
            continue  # compiled from the cache, or before the log began
        print(f"  {s:9,.0f}  {100 * s / (tot or 1):5.1f}%  {g}")
    print(f"\nper target ({key}):")
    rows = sorted(rows_t.items(), key=lambda kv: -kv[1])
    if cpu is not None:
        rows = [r for r in rows if r[1] > 0]
    for t, s in rows[: a.targets or None]:
        print(f"  {s:9,.1f}  {t}")
    print(f"\n{a.top} slowest units ({key}):")
    for first, _, out in sorted(units, reverse=True)[: a.top]:
        print(f"  {first:7.1f}  {out}")


if __name__ == "__main__":
    main()
