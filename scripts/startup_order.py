#!/usr/bin/env python3
"""startup_order.py: the program's functions that a start runs, laid out
together by the link (src/app/startup.ld).

A start runs a few thousand of the program's functions, spread over all of
its code: each first call maps the pages around it, and the start ends with
most of the code resident. The link places the code sections named in
src/app/startup.ld before the rest of the code, so that a start makes about
as much code resident as it runs. A function missing from the list (new, or
renamed) only lies among the others; a name that no longer exists is
passed over, and the next list drops it.

This script writes that list: it runs the built program under callgrind on
the demo project (with a hook that logs a line once the project has
loaded), once with the demo program and once with each program given,
until the start is usable (a command is answered with the program loaded)
and the work after it is over, and adds every function of the program
that ran to those the list already names.

Usage: startup_order.py <build dir> [program files...]
"""
import os
import re
import signal
import socket
import subprocess
import sys
import tempfile
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
OUT = os.path.join(ROOT, "src", "app", "startup.ld")
WAIT = 300   # seconds a start under callgrind may take


def _project(home, build, program):
    """A copy of the demo project in home, its program replaced when given."""
    with open(os.path.join(build, "firmware", "demo.vxdebug"), encoding="utf-8", newline="") as f:
        text = f.read()
    if program:
        text = re.sub(r'File\.Open \("[^"]*"\)', 'File.Open ("%s")' % os.path.abspath(program), text)
    # A project's own hook at the end of its load, as projects have: a line
    # in the log.
    text += '\r\nvoid AfterProjectLoad (void) {\r\n  Util.Log ("startup-order");\r\n}\r\n'
    path = os.path.join(home, "start.vxdebug")
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write(text)
    return path


def _cpu_ticks(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def _usable(port, deadline):
    """Asks for the entry function until the answer names one: the program
    holds the lines it gets until its start is over."""
    with socket.create_connection(("127.0.0.1", port), timeout=WAIT) as s:
        f = s.makefile("rb")
        while time.time() < deadline:
            s.sendall(b"Elf.GetEntryFuncPC ()\n")
            line = f.readline()
            if not line:
                return False
            m = re.search(rb"returns 0x([0-9a-fA-F]+)", line)
            if m and int(m.group(1), 16) != 0:
                return True
    return False


def _settle(pid, deadline):
    """Waits until the process has used almost no processor time for a second."""
    last = _cpu_ticks(pid)
    quiet = 0
    while time.time() < deadline and quiet < 2:
        time.sleep(0.5)
        now = _cpu_ticks(pid)
        quiet = quiet + 1 if now - last < 5 else 0
        last = now


def _functions(profile, program):
    """The functions of the program file that ran, by their symbol names, with
    the other names of the same code (a constructor's complete-object name is
    the one reported, its code section has the base-object name)."""
    names, ran = {}, set()
    with open(profile, errors="replace") as f:
        for line in f:
            m = re.match(r"^(c?fn)=\((\d+)\)(?: (.*))?$", line.rstrip("\n"))
            if m:
                if m.group(3):
                    names[m.group(2)] = m.group(3)
                if m.group(1) == "fn":
                    ran.add(re.sub(r"'\d+$", "", names[m.group(2)]))
    # The code that ran is told by name, not by the object callgrind names:
    # it cannot tell the program's own object once the start-up code lies
    # in a section of its own.
    at, by = _symbols(program)
    same = {n for name in ran if name in at for n in by[at[name]]}
    return {n for n in same if re.match(r"^[A-Za-z_][\w.$]*$", n)}


def _symbols(program):
    """The program's functions: the address of each name, and the names at
    each address."""
    at, by = {}, {}
    nm = subprocess.run(["nm", "--defined-only", program], capture_output=True, text=True, check=True).stdout
    for line in nm.splitlines():
        fields = line.split()
        if len(fields) == 3 and fields[1] in "tTwW":
            at[fields[2]] = fields[0]
            by.setdefault(fields[0], []).append(fields[2])
    return at, by


def _listed(program):
    """The functions the list names now that the program still has: a run
    with fewer programs keeps what the starts of the others ran (the
    250-unit program does not finish its start under callgrind in time)."""
    if not os.path.exists(OUT):
        return set()
    at, _ = _symbols(program)
    with open(OUT) as f:
        text = f.read()
    kept = set()
    for m in re.finditer(r"^      \.text\.(unlikely\.)?(\S+)$", text, re.M):
        if m.group(2) in at:
            kept.add(m.group(2) + ".cold" if m.group(1) else m.group(2))
    return kept


def _run(build, program):
    exe = os.path.realpath(os.path.join(build, "bin", "zelta"))
    with tempfile.TemporaryDirectory() as home:
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen",
                   XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_DATA_HOME=os.path.join(home, "data"))
        profile = os.path.join(home, "callgrind.out")
        p = subprocess.Popen(["valgrind", "--tool=callgrind", "--demangle=no", "--dump-instr=no",
                              "--callgrind-out-file=" + profile, exe, _project(home, build, program),
                              "-debug", "-port", "0"],
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env)
        deadline = time.time() + WAIT
        port = None
        for line in p.stdout:
            m = re.search(rb"listening on 127\.0\.0\.1:(\d+)", line)
            if m:
                port = int(m.group(1))
                break
        if port is None or not _usable(port, deadline):
            p.kill()
            sys.exit("startup_order.py: the start on %s never became usable" % (program or "the demo program"))
        _settle(p.pid, deadline)
        # callgrind writes its profile when the program ends on a signal.
        p.send_signal(signal.SIGTERM)
        p.communicate()
        return _functions(profile, exe)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    build = os.path.abspath(sys.argv[1])
    ran = _listed(os.path.realpath(os.path.join(build, "bin", "zelta")))
    for program in [None] + sys.argv[2:]:
        ran |= _run(build, program)
    with open(OUT, "w") as f:
        f.write("/* startup.ld: the code sections of the functions that a start runs, placed\n"
                "   together before the rest of the program's code (written by\n"
                "   scripts/startup_order.py). */\n")
        f.write("SECTIONS\n{\n  .text.start :\n  {\n    *(\n")
        for name in sorted(ran):
            # The cold part of a function lies in a section of its own.
            cold = re.match(r"^(.*)\.cold(?:\.\d+)?$", name)
            f.write("      .text.unlikely.%s\n" % cold.group(1) if cold else "      .text.%s\n" % name)
        f.write("    )\n")
        # The demangler comes from a library built without a section per
        # function: its code, which every start runs, comes along whole.
        f.write("    *libiberty.a:*(.text .text.*)\n")
        f.write("  }\n}\nINSERT BEFORE .text;\n")
    print("%s: %d functions" % (os.path.relpath(OUT, ROOT), len(ran)))


if __name__ == "__main__":
    main()
