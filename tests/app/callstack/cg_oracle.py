#!/usr/bin/env python3
"""The call graph window's export against GCC's own view of the program.

usage: cg_oracle.py EXPORT.csv PROGRAM.su PROGRAM.ci PROGRAM.elf NM

The export holds every function as a top-level row (grouping by root
functions off, nothing expanded). For every function whose calls, as GCC's
-fcallgraph-info lists them, reach neither a recursion nor a function GCC
did not compile (a call through a pointer, a library routine), Stack Total
must be the worst path sum of the -fstack-usage sizes; Stack Local must be
the function's own -fstack-usage size, Code Local nm's size. Prints the
counts compared; exits 1 with the differences listed.
"""
import csv
import re
import subprocess
import sys


def number(text):
    """The value of a cell ("1,234" or "1 234"), None for "N/A" or a bound."""
    text = text.strip()
    if text == "N/A" or text.endswith("+"):
        return None
    digits = re.sub(r"[^0-9-]", "", text)
    return int(digits) if digits else None


def read_su(path):
    sizes = {}
    with open(path) as f:
        for line in f:
            parts = line.rstrip("\n").split("\t")
            if len(parts) >= 2:
                sizes[parts[0].rsplit(":", 1)[-1]] = int(parts[1])
    return sizes


def read_ci(path):
    defined, edges = set(), {}
    field = lambda line, key: (re.search(key + r'\s*"([^"]*)"', line) or [None, None])[1]
    with open(path) as f:
        for line in f:
            if line.startswith("node:") and "bytes (static)" in line:
                defined.add(field(line, "title:"))
            elif line.startswith("edge:"):
                edges.setdefault(field(line, "sourcename:"), []).append(field(line, "targetname:"))
    return defined, edges


def main():
    export, su_path, ci_path, elf, nm = sys.argv[1:6]
    su = read_su(su_path)
    defined, edges = read_ci(ci_path)
    sizes = {}
    for line in subprocess.run([nm, "-S", elf], capture_output=True, text=True, check=True).stdout.splitlines():
        parts = line.split()
        if len(parts) == 4 and parts[2] in "Tt":
            sizes[parts[3]] = int(parts[1], 16)

    def worst(name, chain):
        """Worst path sum below name; None when the path is uncertain."""
        if name in chain or name not in defined or name not in su:
            return None
        best = 0
        for callee in edges.get(name, []):
            below = worst(callee, chain | {name})
            if below is None:
                return None
            best = max(best, below)
        return su[name] + best

    rows = list(csv.reader(open(export, newline="")))
    head = rows[0]
    col = {name: head.index(name) for name in ("Name", "Stack Total", "Stack Local", "Code Local")}
    errors, totals, locals_, codes = [], 0, 0, 0
    for row in rows[1:]:
        if row[0].strip() != "0":
            continue
        # The display name may carry the function's signature.
        name = row[col["Name"]].split("(")[0]
        if name in su:
            locals_ += 1
            if number(row[col["Stack Local"]]) != su[name]:
                errors.append(f"{name}: Stack Local {row[col['Stack Local']]} != {su[name]}")
            w = worst(name, frozenset())
            if w is not None:
                totals += 1
                if number(row[col["Stack Total"]]) != w:
                    errors.append(f"{name}: Stack Total {row[col['Stack Total']]} != {w}")
        if name in sizes:
            codes += 1
            if number(row[col["Code Local"]]) != sizes[name]:
                errors.append(f"{name}: Code Local {row[col['Code Local']]} != {sizes[name]}")
    print(f"compared {totals} {locals_} {codes}")
    for e in errors:
        print(e)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
