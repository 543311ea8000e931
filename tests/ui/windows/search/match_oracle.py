#!/usr/bin/env python3
# match_oracle.py: the search's matching rules as python3 computes them:
# plain text (escaped), whole word (\b(...)\b), regular expressions (re)
# and wildcards (fnmatch, unanchored). Reads a JSON list of cases on stdin,
# writes one JSON list of results: [start, length] for a single search
# (start -1 when nothing matches), or a list of them for "all".
import fnmatch
import json
import re
import sys


def build(case):
    pattern, mode = case["pattern"], case["mode"]
    if mode == "wild":
        text = fnmatch.translate(pattern)
        assert text.startswith("(?s:") and text.endswith(")\\Z"), text
        text = text[4:-3]
        if case.get("minimal"):
            text = text.replace(".*", ".*?")
    elif mode == "regexp":
        text = pattern
    elif mode == "word":
        text = r"\b(" + re.escape(pattern) + r")\b"
    else:
        text = re.escape(pattern)
    try:
        return re.compile(text, 0 if case["case"] else re.IGNORECASE)
    except re.error:
        return None


def single(rx, line, col, backward):
    if rx is None:
        return [-1, 0]
    if not backward:
        start = max(0, col)
        if start > len(line):
            return [-1, 0]
        m = rx.search(line, start)
        return [m.start(), m.end() - m.start()] if m else [-1, 0]
    # The last match that begins before the column (-1: anywhere).
    first = len(line) if col < 0 else min(col - 1, len(line))
    for s in range(first, -1, -1):
        m = rx.match(line, s)
        if m:
            return [s, m.end() - m.start()]
    return [-1, 0]


def every(rx, line):
    found = []
    if rx is None:
        return found
    start = 0
    while start <= len(line):
        m = rx.search(line, start)
        if not m:
            break
        if m.end() > m.start():
            found.append([m.start(), m.end() - m.start()])
        start = m.start() + 1
    return found


out = []
for c in json.load(sys.stdin):
    rx = build(c)
    if c.get("all"):
        out.append(every(rx, c["line"]))
    else:
        out.append(single(rx, c["line"], c["col"], c["backward"]))
json.dump(out, sys.stdout)
