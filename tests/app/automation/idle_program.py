#!/usr/bin/env python3
"""The real program at rest: off-screen on the demo project, no target.

Starts the program (argument 1) on the demo project (argument 2), waits
until a client's command finds the project's program loaded, lets the
client go, and counts how often the program's threads wake: the voluntary
context switches of every thread in /proc/<pid>/task, over windows of
WINDOW seconds. A program that sleeps wakes under LIMIT times a second.
The count does not depend on how busy the machine is; the load that is
still finishing when the client goes may take some windows, so the test
passes on the first quiet window and fails only when none of the next
WINDOWS windows is. Each window's processor time (utime + stime of
/proc/<pid>/stat) is printed beside it, not asserted.
"""
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest

PROGRAM = sys.argv.pop(1)
PROJECT = sys.argv.pop(1)
WAIT = 120.0      # seconds for the start on a loaded machine
WINDOW = 3.0      # seconds a count runs over
WINDOWS = 20      # windows tried before the test gives up
LIMIT = 10.0      # wake-ups a second


def _free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def _wakeups(pid):
    """Voluntary context switches of all threads, and processor ticks."""
    switches = 0
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/status" % (pid, task)) as f:
                for line in f:
                    if line.startswith("voluntary_ctxt_switches:"):
                        switches += int(line.split()[1])
        except FileNotFoundError:  # a thread that just ended
            pass
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return switches, int(fields[11]) + int(fields[12])


class IdleProgram(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="zelta-idle-")
        run = os.path.join(self.dir, "run")
        os.mkdir(run, 0o700)
        project = os.path.join(self.dir, "demo.vxdebug")
        shutil.copy(PROJECT, project)
        self.port = _free_port()
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", HOME=self.dir, XDG_RUNTIME_DIR=run,
                   XDG_CONFIG_HOME=os.path.join(self.dir, "config"))
        self.proc = subprocess.Popen([PROGRAM, "-port", str(self.port), project], stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
        self.addCleanup(self._stop)

    def _stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait(timeout=WAIT)
        shutil.rmtree(self.dir, ignore_errors=True)

    def _wait_loaded(self):
        """A client asks until the project's program is loaded, then goes."""
        end = time.monotonic() + WAIT
        while True:
            self.assertIsNone(self.proc.poll(), "the program ended")
            try:
                s = socket.create_connection(("127.0.0.1", self.port))
                break
            except ConnectionRefusedError:
                self.assertLess(time.monotonic(), end, "the program never listened")
                time.sleep(0.05)
        with s:
            f = s.makefile("rb")
            f.readline()  # the greeting
            while time.monotonic() < end:
                s.sendall(b"Elf.GetEntryFuncPC ()\n")
                line = f.readline()
                while line and not line.startswith(b"Elf.GetEntryFuncPC"):
                    line = f.readline()
                if b"returns 0x" in line and b"returns 0x0\r" not in line:
                    return
                time.sleep(0.2)
        self.fail("the demo project's program was never loaded")

    def test_loaded_program_without_target_sleeps(self):
        self._wait_loaded()
        hz = os.sysconf("SC_CLK_TCK")
        rates = []
        before = _wakeups(self.proc.pid)
        for _ in range(WINDOWS):
            time.sleep(WINDOW)
            after = _wakeups(self.proc.pid)
            rate = (after[0] - before[0]) / WINDOW
            cpu = 100.0 * (after[1] - before[1]) / hz / WINDOW
            print("idle: %.1f wake-ups a second, %.2f%% of a core" % (rate, cpu), flush=True)
            rates.append(rate)
            if rate < LIMIT:
                return
            before = after
        self.fail("the program never rested: %s wake-ups a second in %d windows of %.0f s"
                  % (", ".join("%.0f" % r for r in rates), WINDOWS, WINDOW))


if __name__ == "__main__":
    unittest.main()
