#!/usr/bin/env python3
"""Code coverage of a program's functions from a single-step PC log.

The log holds one line "PC <pc> <psr>" per step (hexadecimal; psr is the
ARM program status before the instruction runs, 0 elsewhere); --end gives the
PC after the last step. Instruction starts and mnemonics come from
`objdump -d`, source lines from `objdump --dwarf=decodedline`.

An instruction is conditional when it is a conditional branch or (Thumb)
lies in an IT block. A conditional branch is taken when the next PC is not
the following instruction; an instruction of an IT block runs when its
condition holds on the flags before it. A conditional instruction is
covered when both outcomes occurred, another one when it ran. Trailing NOPs
(NOPs that end a function or stand before a literal word) are left out of
the counts. A line is covered when one of its counted instructions ran and
all of them are covered; its instructions are those the line table gives
them, and a line of trailing NOPs alone is no line to cover.

Prints JSON: {"functions": {name: [insts, covered, lines, coveredLines]},
"nops": [addr...], "fetch": {addr: n}, "skip": {addr: n}} (addresses in
decimal). With --no-skips no outcome is known (trace addresses carry none):
no skips, so no conditional instruction is covered.
"""
import argparse
import bisect
import json
import re
import subprocess
import sys
from collections import Counter

ARM_CONDS = ("eq", "ne", "cs", "hs", "cc", "lo", "mi", "pl", "vs", "vc", "hi", "ls", "ge", "lt", "gt", "le")
RV_BRANCHES = {"beq", "bne", "blt", "bge", "bltu", "bgeu", "beqz", "bnez", "blez", "bgez", "bltz", "bgtz",
               "bgt", "ble", "bgtu", "bleu"}


def run(cmd):
    return subprocess.run(cmd, check=True, capture_output=True, text=True).stdout


def disassemble(objdump, elf):
    """[(addr, mnemonic)] of every instruction start, and the literal words."""
    insts, words = [], set()
    for line in run([objdump, "-d", elf]).splitlines():
        m = re.match(r"^\s*([0-9a-f]+):\t[0-9a-f ]+\t(\S+)", line)
        if not m:
            continue
        addr, mnem = int(m.group(1), 16), m.group(2)
        if mnem.startswith("."):
            words.add(addr)
        else:
            insts.append((addr, mnem))
    return sorted(insts), words


def line_table(objdump, elf):
    """Sorted [(addr, line or None at a sequence's end)]; the last row at an address wins."""
    rows = {}
    for line in run([objdump, "--dwarf=decodedline", elf]).splitlines():
        m = re.match(r"^\S+\s+(\d+|-)\s+0x([0-9a-f]+)", line)
        if m:
            rows[int(m.group(2), 16)] = None if m.group(1) == "-" else int(m.group(1))
    return sorted(rows.items())


def arm_cond_holds(cond, psr):
    n, z, c, v = (psr >> 31) & 1, (psr >> 30) & 1, (psr >> 29) & 1, (psr >> 28) & 1
    base = {"eq": z, "ne": not z, "cs": c, "hs": c, "cc": not c, "lo": not c, "mi": n, "pl": not n, "vs": v,
            "vc": not v, "hi": c and not z, "ls": not c or z, "ge": n == v, "lt": n != v,
            "gt": not z and n == v, "le": z or n != v}
    return bool(base[cond])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--objdump", required=True)
    ap.add_argument("--elf", required=True)
    ap.add_argument("--log", required=True)
    ap.add_argument("--end", required=True)
    ap.add_argument("--func", action="append", default=[], help="name:start:size (hexadecimal)")
    ap.add_argument("--arm", action="store_true")
    ap.add_argument("--no-skips", action="store_true")
    a = ap.parse_args()

    insts, words = disassemble(a.objdump, a.elf)
    starts = [x for x, _ in insts]
    mnem = dict(insts)
    entries = sorted(starts + list(words))
    following = {entries[i]: entries[i + 1] for i in range(len(entries) - 1)}

    # Conditional instructions: kind "branch" or the IT block's condition.
    cond = {}
    it_left = []
    for x, m in insts:
        base = re.sub(r"\.(n|w)$", "", m)
        if it_left:
            cond[x] = it_left.pop(0)
            continue
        if a.arm:
            if re.fullmatch(r"it[te]{0,3}", base):
                # "ite ne": the conditions of the block's instructions follow
                # from the operand; the mnemonics carry them too.
                it_left = ["it"] * (len(base) - 1)
            elif base in ("cbz", "cbnz") or (base[:1] == "b" and base[1:] in ARM_CONDS):
                cond[x] = "branch"
        elif base in RV_BRANCHES:
            cond[x] = "branch"

    log = []
    for line in open(a.log):
        f = line.split()
        if len(f) >= 2 and f[0] == "PC":
            log.append((int(f[1], 16), int(f[2], 16) if len(f) > 2 else 0))
    end = int(a.end, 16)

    fetch, skip = Counter(), Counter()
    for i, (pc, psr) in enumerate(log):
        fetch[pc] += 1
        kind = cond.get(pc)
        if kind is None or a.no_skips:
            continue
        if kind == "branch":
            after = log[i + 1][0] if i + 1 < len(log) else end
            if after == following.get(pc):
                skip[pc] += 1
        else:
            c = re.sub(r"\.(n|w)$", "", mnem[pc])[-2:]
            if c in ARM_CONDS and not arm_cond_holds(c, psr):
                skip[pc] += 1

    def covered(x):
        e, f = fetch[x], skip[x]
        if 0 < f < e:
            return True
        return x not in cond and e > 0 and f == 0

    table = line_table(a.objdump, a.elf)
    keys = [k for k, _ in table]

    def line_of(x):
        i = bisect.bisect_right(keys, x) - 1
        return table[i][1] if i >= 0 else None

    funcs, nops = {}, []
    for spec in a.func:
        name, start, size = spec.split(":")
        start, size = int(start, 16), int(size, 16)
        body = [x for x in starts if start <= x < start + size]
        # Trailing NOPs: runs of NOPs before the function's end or a literal word.
        trailing, run_ = set(), []
        for x in body:
            if mnem[x] != "nop":
                run_ = []
                continue
            run_.append(x)
            after = following.get(x, start + size)
            if after >= start + size or after in words:
                trailing.update(run_)
                run_ = []
        nops += sorted(trailing)
        counted = [x for x in body if x not in trailing]
        lines = {}
        for x in body:
            lines.setdefault(line_of(x), []).append(x)
        lines.pop(None, None)
        mine = [[x for x in xs if x not in trailing] for xs in lines.values()]
        mine = [xs for xs in mine if xs]
        cov_lines = sum(1 for xs in mine if any(fetch[x] for x in xs) and all(covered(x) for x in xs))
        funcs[name] = [len(counted), sum(1 for x in counted if covered(x)), len(mine), cov_lines]

    json.dump({"functions": funcs, "nops": nops, "fetch": {str(k): v for k, v in fetch.items()},
               "skip": {str(k): v for k, v in skip.items()}}, sys.stdout)


if __name__ == "__main__":
    main()
