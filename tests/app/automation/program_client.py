#!/usr/bin/env python3
"""The automation server in the real program, over the loopback.

Starts the program (argument 1) off-screen on the demo project (argument 2)
with a port and a log file of its own, and drives it as outside programs
do: lines sent the moment the port listens, an idle client beside a busy
one, a flood of lines and a burst of waiting commands. The program's log
file (written line by line; a logged text starts with a capital) shows
what ran; /proc shows its memory.

The flood's size is ZELTA_FLOOD_MB (default 50 MB).
"""
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

PROGRAM = sys.argv.pop(1)
PROJECT = sys.argv.pop(1)
WAIT = 60.0  # seconds; generous, the machine may be loaded
FLOOD_MB = int(os.environ.get("ZELTA_FLOOD_MB", "50"))
GREETING = re.compile(rb"^MARVEK Zelta - The Vexo Debugger V\d+\.\d\d[a-z]?\r\n")


def _free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Program:
    """One run of the program in a folder of its own."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="zelta-automation-")
        run = os.path.join(self.dir, "run")
        os.mkdir(run, 0o700)
        project = os.path.join(self.dir, "demo.vxdebug")
        shutil.copy(PROJECT, project)
        self.logfile = os.path.join(self.dir, "zelta.log")
        self.port = _free_port()
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", HOME=self.dir, XDG_RUNTIME_DIR=run,
                   XDG_CONFIG_HOME=os.path.join(self.dir, "config"))
        self.stderr = open(os.path.join(self.dir, "stderr.txt"), "wb")
        self.proc = subprocess.Popen([PROGRAM, "-port", str(self.port), "-logfile", self.logfile, "-loginterval", "0", project],
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=self.stderr,
                                     env=env)

    def connect(self, timeout=WAIT):
        """A client, as soon as the port takes one."""
        end = time.monotonic() + timeout
        while True:
            assert self.proc.poll() is None, "the program ended: %s" % self.proc.returncode
            s = socket.socket()
            try:
                s.connect(("127.0.0.1", self.port))
                return Client(s)
            except ConnectionRefusedError:
                s.close()
                if time.monotonic() > end:
                    raise
                time.sleep(0.01)

    def log(self):
        try:
            with open(self.logfile, "rb") as f:
                return f.read().decode("utf-8", "replace")
        except FileNotFoundError:
            return ""

    def wait_log(self, pattern, timeout=WAIT):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if re.search(pattern, self.log(), re.M):
                return True
            assert self.proc.poll() is None, "the program ended: %s" % self.proc.returncode
            time.sleep(0.05)
        return False

    def rss_mib(self):
        with open("/proc/%d/status" % self.proc.pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) / 1024.0
        return 0.0

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGKILL)
        self.proc.wait(timeout=WAIT)
        self.stderr.close()
        shutil.rmtree(self.dir, ignore_errors=True)


class Client:
    """A client that reads everything the server sends, on a thread, so that
    its own output never holds its lines back. It keeps the first 64 KiB
    and counts the lines that are exactly "F" (what Util.Log ("f") prints)."""

    def __init__(self, sock):
        self.sock = sock
        self.received = bytearray()
        self.f_lines = 0
        self.lock = threading.Lock()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        tail = b""
        try:
            while True:
                data = self.sock.recv(1 << 16)
                if not data:
                    return
                seen = tail + data
                with self.lock:
                    self.f_lines += seen.count(b"\nF\r")  # cannot overlap itself
                    if len(self.received) < (1 << 16):
                        self.received += data
                tail = seen[-2:]
        except OSError:
            pass

    def wait_f_lines(self, count, timeout=WAIT):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            with self.lock:
                if self.f_lines >= count:
                    return self.f_lines
            time.sleep(0.05)
        with self.lock:
            return self.f_lines

    def greeting(self, timeout=WAIT):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            with self.lock:
                if b"\n" in self.received:
                    return bytes(self.received)
            time.sleep(0.01)
        return b""

    def send(self, data):
        self.sock.sendall(data)

    def close(self):
        try:
            self.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.sock.close()


class ProgramServer(unittest.TestCase):
    def start(self):
        p = Program()
        self.addCleanup(p.stop)
        return p

    def client(self, program):
        c = program.connect()
        self.addCleanup(c.close)
        return c

    def test_lines_sent_at_once_and_clients_side_by_side(self):
        p = self.start()
        # the moment the port listens, before the window and its project are up
        early = self.client(p)
        early.send(b"".join(b'Util.Log ("early %d")\n' % i for i in range(5)))
        self.assertRegex(early.greeting(), GREETING)
        self.assertTrue(p.wait_log(r"Early 4$"), p.log()[-2000:])
        order = re.findall(r"Early (\d)$", p.log(), re.M)
        self.assertEqual(order, ["0", "1", "2", "3", "4"])

        # an idle client, half-way through a line, holds nobody
        idle = self.client(p)
        idle.send(b'Util.Log ("idle cl')
        second = self.client(p)
        self.assertRegex(second.greeting(), GREETING)
        second.send(b'Util.Log ("second client")\n')
        self.assertTrue(p.wait_log(r"Second client$"), p.log()[-2000:])
        idle.send(b'ient")\n')
        self.assertTrue(p.wait_log(r"Idle client$"), p.log()[-2000:])

        # a flood of lines: memory stays flat, the program stays up, and
        # every line runs
        time.sleep(1)
        before = p.rss_mib()
        flood = self.client(p)
        flood.sock.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 1 << 16)
        line = b'Util.Log ("f")\n'
        chunk = line * ((1 << 20) // len(line))
        done = threading.Event()

        def send():
            try:
                for _ in range(FLOOD_MB):
                    flood.send(chunk)
                flood.send(b'Util.Log ("flood done")\n')
            except OSError:
                pass
            done.set()
        threading.Thread(target=send, daemon=True).start()
        peak = before
        start = time.monotonic()
        while not done.is_set() and time.monotonic() - start < 30 * WAIT:
            self.assertIsNone(p.proc.poll())
            peak = max(peak, p.rss_mib())
            time.sleep(0.1)
        self.assertTrue(done.is_set())
        self.assertTrue(p.wait_log(r"Flood done$", 10 * WAIT))
        peak = max(peak, p.rss_mib())
        took = time.monotonic() - start
        sys.stderr.write("flood of %d MB: %.1f s, memory %.0f MiB before, %.0f MiB at most\n"
                         % (FLOOD_MB, took, before, peak))
        self.assertLess(peak - before, 50, "memory grew from %.0f to %.0f MiB" % (before, peak))
        # every line ran, and its output reached the client that sent it (the
        # log file is cut back on the way)
        expected = FLOOD_MB * (len(chunk) // len(line))
        self.assertEqual(flood.wait_f_lines(expected), expected)

    def test_a_burst_of_waiting_commands(self):
        p = self.start()
        c = self.client(p)
        self.assertRegex(c.greeting(), GREETING)
        self.assertTrue(p.wait_log(r"Project\.SetDevice|File\.Open|Automation server"), p.log()[-2000:])
        time.sleep(1)
        before = p.rss_mib()
        burst = b'Util.Sleep (60000)\n' * 60000
        threading.Thread(target=lambda: self._send_quietly(c, burst), daemon=True).start()
        self.assertTrue(p.wait_log(r"Entering Util\.Sleep loop"), p.log()[-2000:])
        time.sleep(3)
        # the first sleep runs; none of the others has started inside it
        self.assertIsNone(p.proc.poll())
        self.assertEqual(len(re.findall(r"Entering Util\.Sleep loop", p.log())), 1)
        self.assertLess(p.rss_mib() - before, 50)
        # another client's line waits its turn behind the running one
        other = self.client(p)
        self.assertRegex(other.greeting(), GREETING)

    def test_sixteen_clients_at_once_and_one_more(self):
        p = self.start()
        first = self.client(p)
        self.assertRegex(first.greeting(), GREETING)
        first.send(b'Util.Log ("ready")\n')
        self.assertTrue(p.wait_log(r"Ready$"), p.log()[-2000:])
        first.close()
        self.assertTrue(p.wait_log(r"Ready$"))
        time.sleep(0.5)  # the server has seen the first one go

        # sixteen at once: every one greeted, every line answered, to its
        # sender alone
        count, lines = 16, 20
        socks = [None] * count
        gate = threading.Barrier(count)

        def connect(i):
            gate.wait()
            socks[i] = p.connect()
        threads = [threading.Thread(target=connect, args=(i,)) for i in range(count)]
        for t in threads:
            t.start()
        for t in threads:
            t.join(WAIT)
        clients = [c for c in socks if c is not None]
        for c in clients:
            self.addCleanup(c.close)
        self.assertEqual(len(clients), count)
        for c in clients:
            self.assertRegex(c.greeting(), GREETING)
        for i, c in enumerate(clients):
            c.send(b"".join(b'Util.Log ("c%d n%d")\n' % (i, j) for j in range(lines)))
        for i, c in enumerate(clients):
            end = time.monotonic() + WAIT
            while time.monotonic() < end:
                with c.lock:
                    text = c.received.decode("utf-8", "replace")
                if len(re.findall(r"^c%d n\d+\r$" % i, text, re.M | re.I)) == lines:
                    break
                time.sleep(0.05)
            answered = re.findall(r"^c%d n(\d+)\r$" % i, text, re.M | re.I)
            self.assertEqual(answered, [str(j) for j in range(lines)], "client %d" % i)
            foreign = [k for k in re.findall(r"c(\d+) n\d+", text, re.I) if int(k) != i]
            self.assertEqual(foreign, [], "client %d got other clients' lines" % i)

        # one more is told so and closed
        extra = p.connect()
        self.addCleanup(extra.close)
        end = time.monotonic() + WAIT
        while time.monotonic() < end and b"Too many clients" not in extra.received:
            time.sleep(0.05)
        self.assertIn(b"Too many clients: 16 are connected", bytes(extra.received))

        # a client that goes takes its waiting lines along: the next one is
        # answered at once, and none of the left lines runs
        for c in clients:
            c.close()
        time.sleep(0.5)
        leaver = self.client(p)
        self.assertRegex(leaver.greeting(), GREETING)
        leaver.send(b'Util.Sleep (60000)\n' + b'Util.Log ("left behind")\n' * 1000)
        self.assertTrue(p.wait_log(r"Entering Util\.Sleep loop"), p.log()[-2000:])
        leaver.close()
        after = self.client(p)
        self.assertRegex(after.greeting(), GREETING)
        after.send(b'Util.Log ("served")\n')
        self.assertTrue(p.wait_log(r"Served$", 10), p.log()[-2000:])
        self.assertNotRegex(p.log(), r"(?m)^Left behind$")

    @staticmethod
    def _send_quietly(client, data):
        try:
            client.send(data)
        except OSError:
            pass


if __name__ == "__main__":
    unittest.main(verbosity=2)
