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
import ctypes
import os
import re
import select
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


class _FolderWatch:
    """Wakes a waiter when a file of a folder is created or written, or
    when the program ends (inotify and a process file descriptor), so that
    nothing waits longer than the event it waits for."""

    _IN_MODIFY, _IN_CREATE, _IN_MOVED_TO = 0x2, 0x100, 0x80

    def __init__(self, folder, pid):
        libc = ctypes.CDLL(None, use_errno=True)
        self.fd = libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
        if self.fd < 0 or libc.inotify_add_watch(self.fd, folder.encode(),
                                                  self._IN_MODIFY | self._IN_CREATE | self._IN_MOVED_TO) < 0:
            raise OSError(ctypes.get_errno(), "inotify on %s" % folder)
        self.pidfd = os.pidfd_open(pid)

    def wait(self, seconds):
        """Until something changed in the folder or the program ended."""
        ready, _, _ = select.select([self.fd, self.pidfd], [], [], max(seconds, 0))
        if self.fd in ready:
            try:
                while os.read(self.fd, 1 << 16):
                    pass
            except BlockingIOError:
                pass

    def close(self):
        os.close(self.fd)
        os.close(self.pidfd)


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
        """A client, as soon as the port takes one: the program logs that
        its server listens after it does, so a refused try waits for the
        log to change unless that line is there already."""
        end = time.monotonic() + timeout
        watch = self._watch()
        while True:
            assert self.proc.poll() is None, "the program ended: %s" % self.proc.returncode
            listening = re.search(r"Automation server listening on 127\.0\.0\.1:%d$" % self.port, self.log(), re.M)
            s = socket.socket()
            try:
                s.connect(("127.0.0.1", self.port))
                return Client(s)
            except ConnectionRefusedError:
                s.close()
                if time.monotonic() > end or listening:
                    raise
                watch.wait(end - time.monotonic())

    def _watch(self):
        if getattr(self, "watch", None) is None:
            self.watch = _FolderWatch(os.path.dirname(self.logfile), self.proc.pid)
        return self.watch

    def log(self):
        try:
            with open(self.logfile, "rb") as f:
                return f.read().decode("utf-8", "replace")
        except FileNotFoundError:
            return ""

    def wait_log(self, pattern, timeout=WAIT):
        end = time.monotonic() + timeout
        watch = self._watch()
        while True:
            if re.search(pattern, self.log(), re.M):
                return True
            assert self.proc.poll() is None, "the program ended: %s" % self.proc.returncode
            if time.monotonic() >= end:
                return False
            watch.wait(end - time.monotonic())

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
        if getattr(self, "watch", None) is not None:
            self.watch.close()
        self.stderr.close()
        shutil.rmtree(self.dir, ignore_errors=True)


class Client:
    """A client that reads everything the server sends, on a thread, so that
    its own output never holds its lines back. It keeps the first and the
    last 64 KiB and counts the lines that are exactly "F" (what Util.Log
    ("f") prints). Waiters wake with each arrival and when the server
    closes."""

    def __init__(self, sock):
        self.sock = sock
        self.received = bytearray()
        self.recent = bytearray()  # the last 64 KiB once the first are full
        self.f_lines = 0
        self.ended = False
        self.lock = threading.Condition()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        tail = b""
        try:
            while True:
                data = self.sock.recv(1 << 16)
                if not data:
                    break
                seen = tail + data
                with self.lock:
                    self.f_lines += seen.count(b"\nF\r")  # cannot overlap itself
                    if len(self.received) < (1 << 16):
                        self.received += data
                    else:
                        self.recent = (self.recent + data)[-(1 << 16):]
                    self.lock.notify_all()
                tail = seen[-2:]
        except OSError:
            pass
        with self.lock:
            self.ended = True
            self.lock.notify_all()

    def wait_until(self, done, timeout=WAIT):
        """Until done() (called under the lock) holds or the server closed;
        done()'s last value."""
        with self.lock:
            self.lock.wait_for(lambda: done() or self.ended, timeout)
            return done()

    def wait_f_lines(self, count, timeout=WAIT):
        self.wait_until(lambda: self.f_lines >= count, timeout)
        with self.lock:
            return self.f_lines

    def _text(self):
        text = self.received.decode("utf-8", "replace")
        return text + "\n" + self.recent.decode("utf-8", "replace") if self.recent else text

    def text(self):
        with self.lock:
            return self._text()

    def wait_text(self, pattern, timeout=WAIT):
        """Whether the text kept matches the pattern (multi-line, any case)
        before the time-out."""
        return self.wait_until(lambda: re.search(pattern, self._text(), re.M | re.I) is not None, timeout)

    def greeting(self, timeout=WAIT):
        self.wait_until(lambda: b"\n" in self.received, timeout)
        with self.lock:
            return bytes(self.received) if b"\n" in self.received else b""

    def round_trip(self, word, timeout=WAIT):
        """A line logged and its echo back: everything this client sent
        before has run."""
        self.send(b'Util.Log ("%s")\n' % word.encode())
        return self.wait_text(r"^%s\r?$" % re.escape(word), timeout)

    def send(self, data):
        self.sock.sendall(data)

    def leave(self, timeout=WAIT):
        """Says it is done and waits until the server has closed its side:
        the server has seen it go."""
        try:
            self.sock.shutdown(socket.SHUT_WR)
        except OSError:
            pass
        gone = self.wait_until(lambda: self.ended, timeout)
        self.close()
        return gone

    def close(self):
        try:
            self.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.sock.close()


class _MemorySampler:
    """The program's peak resident memory, sampled on a thread until
    stopped (a measurement, not a wait)."""

    def __init__(self, program):
        self.program = program
        self.peak = program.rss_mib()
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        while not self.stopping.wait(0.02):
            try:
                self.peak = max(self.peak, self.program.rss_mib())
            except OSError:
                return

    def stop(self):
        self.stopping.set()
        self.thread.join()
        try:
            self.peak = max(self.peak, self.program.rss_mib())
        except OSError:
            pass
        return self.peak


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
        # every line runs (memory from when a line has gone round)
        self.assertTrue(second.round_trip("settled"), second.text()[-2000:])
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
        start = time.monotonic()
        sampler = _MemorySampler(p)
        self.assertTrue(done.wait(30 * WAIT))
        self.assertIsNone(p.proc.poll())
        self.assertTrue(p.wait_log(r"Flood done$", 10 * WAIT))
        peak = sampler.stop()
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
        self.assertTrue(c.round_trip("settled"), c.text()[-2000:])
        before = p.rss_mib()
        burst = b'Util.Sleep (60000)\n' * 60000
        threading.Thread(target=lambda: self._send_quietly(c, burst), daemon=True).start()
        self.assertTrue(p.wait_log(r"Entering Util\.Sleep loop"), p.log()[-2000:])
        # another client is greeted while the first sleep runs: the server
        # went round its loop inside it, and none of the others has started
        other = self.client(p)
        self.assertRegex(other.greeting(), GREETING)
        self.assertIsNone(p.proc.poll())
        self.assertEqual(len(re.findall(r"Entering Util\.Sleep loop", p.log())), 1)
        self.assertLess(p.rss_mib() - before, 50)

    def test_sixteen_clients_at_once_and_one_more(self):
        p = self.start()
        first = self.client(p)
        self.assertRegex(first.greeting(), GREETING)
        self.assertTrue(first.round_trip("ready"), first.text()[-2000:])
        self.assertTrue(first.leave(), "the server keeps the first client")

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
            c.wait_until(lambda: len(re.findall(r"^c%d n\d+\r$" % i, c.received.decode("utf-8", "replace"),
                                                re.M | re.I)) == lines)
            text = c.text()
            answered = re.findall(r"^c%d n(\d+)\r$" % i, text, re.M | re.I)
            self.assertEqual(answered, [str(j) for j in range(lines)], "client %d" % i)
            foreign = [k for k in re.findall(r"c(\d+) n\d+", text, re.I) if int(k) != i]
            self.assertEqual(foreign, [], "client %d got other clients' lines" % i)

        # one more is told so and closed
        extra = p.connect()
        self.addCleanup(extra.close)
        extra.wait_until(lambda: b"Too many clients" in extra.received)
        self.assertTrue(bytes(extra.received).startswith(b"Too many clients: 16 are connected"),
                        "refused before any greeting")

        # a client that goes takes its waiting lines along: the next one is
        # answered at once, and none of the left lines runs
        for c in clients:
            self.assertTrue(c.leave())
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
