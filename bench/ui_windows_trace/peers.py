#!/usr/bin/env python3
"""The python3 peers of the trace window's figures, on the CSV file that
BM_TraceExportMillionRows leaves (its label names the path): csv.writer
writing the same rows, and re.search for a text without a match over the
rows' texts (the figure for a million rows; ten times that for ten million).

    python3 bench/windows_trace/peers.py /tmp/windows_trace_bench-XXXX/trace_1m.csv
"""
import csv
import os
import re
import sys
import tempfile
import time


def main(path):
    with open(path, newline='') as f:
        rows = list(csv.reader(f))
    print("rows", len(rows))
    out = tempfile.NamedTemporaryFile('w', newline='', suffix='.csv', delete=False)
    start = time.perf_counter()
    writer = csv.writer(out)
    for row in rows:
        writer.writerow(row)
    out.close()
    print("csv.writer: %.0f ms" % ((time.perf_counter() - start) * 1000))
    os.unlink(out.name)
    texts = [",".join(row) for row in rows]
    pattern = re.compile(re.escape("no such text"), re.I)
    start = time.perf_counter()
    found = sum(1 for t in texts if pattern.search(t))
    ms = (time.perf_counter() - start) * 1000
    print("re.search: %.0f ms (%d matches); times ten: %.0f ms" % (ms, found, ms * 10))


if __name__ == "__main__":
    main(sys.argv[1])
