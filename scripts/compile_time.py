#!/usr/bin/env python3
"""compile_time.py LOG COMMAND...: runs one compiler job and appends what it
cost to LOG, one line a job: user CPU seconds, system CPU seconds, wall
seconds and the job's output file (its -o argument), tab-separated.

Used as the compiler launcher of a measured build (ZELTA_COMPILE_LOG), so
that `scripts/build_report.py` can sum CPU seconds, which a loaded machine
inflates far less than the wall seconds of Ninja's log.
"""
import os
import sys
import time


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    log, cmd = sys.argv[1], sys.argv[2:]
    out = ""
    for i, a in enumerate(cmd):
        if a == "-o" and i + 1 < len(cmd):
            out = cmd[i + 1]
    t = time.monotonic()
    pid = os.fork()
    if pid == 0:
        try:
            os.execvp(cmd[0], cmd)
        finally:
            os._exit(127)
    _, status, ru = os.wait4(pid, 0)
    wall = time.monotonic() - t
    line = f"{ru.ru_utime:.3f}\t{ru.ru_stime:.3f}\t{wall:.3f}\t{out}\n"
    # One write of a short line to a file opened for appending: lines of
    # parallel jobs do not mix.
    fd = os.open(log, os.O_WRONLY | os.O_APPEND | os.O_CREAT, 0o644)
    try:
        os.write(fd, line.encode())
    finally:
        os.close(fd)
    sys.exit(os.waitstatus_to_exitcode(status) if hasattr(os, "waitstatus_to_exitcode")
             else (status >> 8))


if __name__ == "__main__":
    main()
