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
/proc/<pid>/stat) is printed beside it, and asserted in a second session:
the program leaves with File.Exit and starts again on the project and user
file the first one left, where it must rest as the first one does, under
CPU_LIMIT percent of a core.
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
CPU_LIMIT = 0.5   # percent of a core, in the second session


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
        self.addCleanup(shutil.rmtree, self.dir, True)
        os.mkdir(os.path.join(self.dir, "run"), 0o700)
        self.project = os.path.join(self.dir, "demo.vxdebug")
        shutil.copy(PROJECT, self.project)
        self._start()

    def _start(self):
        self.port = _free_port()
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", HOME=self.dir, XDG_RUNTIME_DIR=os.path.join(self.dir, "run"),
                   XDG_CONFIG_HOME=os.path.join(self.dir, "config"))
        self.proc = subprocess.Popen([PROGRAM, "-port", str(self.port), self.project], stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
        self.addCleanup(self._stop, self.proc)

    @staticmethod
    def _stop(proc):
        if proc.poll() is None:
            proc.kill()
        proc.wait(timeout=WAIT)

    def _wait_loaded(self, last=None):
        """A client asks until the project's program is loaded, sends the
        last line when one is given, then goes."""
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
                    if last:
                        s.sendall(last)
                        f.readline()
                    return
                time.sleep(0.2)
        self.fail("the demo project's program was never loaded")

    def _rests(self, cpu_limit=None):
        """Passes on the first window with fewer than LIMIT wake-ups a
        second (and, with a processor limit, under it); fails when none of
        WINDOWS windows is one."""
        hz = os.sysconf("SC_CLK_TCK")
        seen = []
        before = _wakeups(self.proc.pid)
        for _ in range(WINDOWS):
            time.sleep(WINDOW)
            after = _wakeups(self.proc.pid)
            rate = (after[0] - before[0]) / WINDOW
            cpu = 100.0 * (after[1] - before[1]) / hz / WINDOW
            print("idle: %.1f wake-ups a second, %.2f%% of a core" % (rate, cpu), flush=True)
            seen.append("%.0f/s %.2f%%" % (rate, cpu))
            if rate < LIMIT and (cpu_limit is None or cpu < cpu_limit):
                return
            before = after
        self.fail("the program never rested: %s in %d windows of %.0f s" % (", ".join(seen), WINDOWS, WINDOW))

    def test_loaded_program_without_target_sleeps(self):
        self._wait_loaded()
        self._rests()

    def test_reopened_project_sleeps(self):
        # The first session writes the user file (its windows, the focus on
        # the source window with the program's file shown) as it exits.
        self._wait_loaded(b"File.Exit ()\n")
        self.assertEqual(self.proc.wait(timeout=WAIT), 0)
        self.assertTrue(os.path.exists(self.project + ".user"), "no user file written")
        self._start()
        self._wait_loaded()
        self._rests(CPU_LIMIT)

if __name__ == "__main__":
    unittest.main()
