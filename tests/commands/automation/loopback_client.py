#!/usr/bin/env python3
"""A real client of the automation server, over the loopback.

Starts the headless test host (argument 1), connects as an outside program
would, and checks what comes back: the greeting, the echo and output of
each line, line cutting, the size limits, clients side by side, lines one
after another, back-pressure on a flood, UTF-8 both
ways and the refusal of other users' connections.
"""
import os
import re
import shutil
import socket
import subprocess
import sys
import threading
import time
import unittest

HOST_EXE = sys.argv.pop(1)
GREETING = re.compile(rb"^MARVEK Zelta - The Vexo Debugger V\d+\.\d\d[a-z]?\r\n$")
WAIT = 20.0  # seconds; generous, the machine may be loaded


class Host:
    """One test host process; its log lines (standard error) are collected."""

    def __init__(self, *args):
        self.proc = subprocess.Popen([HOST_EXE, *args], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
        self._log = []
        self._lock = threading.Lock()
        threading.Thread(target=self._collect, daemon=True).start()
        first = self.proc.stdout.readline().decode()
        m = re.match(r"PORT (\d+)$", first.strip())
        if not m:
            raise RuntimeError("host did not start: %r" % first)
        self.port = int(m.group(1))

    def _collect(self):
        for line in self.proc.stderr:
            with self._lock:
                self._log.append(line.decode("utf-8", "replace"))

    def log(self):
        with self._lock:
            return "".join(self._log)

    def wait_log(self, needle, timeout=WAIT):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if needle in self.log():
                return True
            time.sleep(0.02)
        return False

    def stop(self):
        self.proc.stdin.close()
        rc = self.proc.wait(timeout=60)
        self.proc.stdout.close()
        self.proc.stderr.close()
        return rc


class Client:
    def __init__(self, port, receive_buffer=None):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        if receive_buffer:  # a fixed size: the kernel then holds no more than that
            self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, receive_buffer)
        self.sock.settimeout(WAIT)
        self.sock.connect(("127.0.0.1", port))
        self.raw = bytearray()  # everything received
        self.buf = bytearray()  # received, not yet taken as lines
        self.scanned = 0        # of buf, searched for LF already

    def close(self):
        self.sock.close()

    def send(self, data):
        self.sock.sendall(data)

    def _fill(self, timeout):
        self.sock.settimeout(timeout)
        data = self.sock.recv(1 << 20)
        if not data:
            raise EOFError("server closed the connection")
        self.raw += data
        self.buf += data

    def line(self, timeout=WAIT):
        """The next line, CR LF removed; every line must end in CR LF."""
        end = time.monotonic() + timeout
        while True:
            lf = self.buf.find(b"\n", self.scanned)
            if lf >= 0:
                break
            self.scanned = len(self.buf)
            self._fill(max(0.01, end - time.monotonic()))
        line = bytes(self.buf[:lf])
        del self.buf[: lf + 1]
        self.scanned = 0
        assert line.endswith(b"\r"), "line without CR LF: %r" % line[:80]
        assert b"\r" not in line[:-1], "CR inside a line: %r" % line[:80]
        return line[:-1]

    def text(self, timeout=WAIT):
        return self.line(timeout).decode("utf-8")

    def greeting(self):
        end = time.monotonic() + WAIT
        while not self.buf.endswith(b"\n"):
            self._fill(max(0.01, end - time.monotonic()))
        greeting = bytes(self.buf)
        self.buf = bytearray()
        return greeting

    def quiet(self, seconds):
        """True when nothing arrives for that long."""
        try:
            self._fill(seconds)
        except (socket.timeout, TimeoutError):
            return True
        return False

    def closed_by_server(self, timeout=WAIT):
        """True when the server ends the connection (whatever it sent before)."""
        end = time.monotonic() + timeout
        try:
            while time.monotonic() < end:
                self._fill(max(0.01, end - time.monotonic()))
        except EOFError:
            return True
        except ConnectionResetError:
            return True
        except (socket.timeout, TimeoutError):
            return False
        return False


def _rss_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def echo(command, argument):
    return '%s ("%s");' % (command, argument)


class AutomationServer(unittest.TestCase):
    host = None

    @classmethod
    def setUpClass(cls):
        cls.host = Host()

    @classmethod
    def tearDownClass(cls):
        # Ends cleanly: clients that vanished never raised SIGPIPE in it.
        assert cls.host.stop() == 0, cls.host.log()

    def connect(self):
        c = Client(self.host.port)
        self.addCleanup(c.close)
        self.assertRegex(c.greeting(), GREETING)
        return c

    def run_log(self, c, text):
        """Util.Log echoes itself and prints its text."""
        c.send(('Util.Log ("%s")\n' % text).encode())
        self.assertEqual(c.text(), echo("Util.Log", text))
        self.assertEqual(c.text(), text)

    def test_greeting_before_anything_is_sent(self):
        c = Client(self.host.port)
        self.addCleanup(c.close)
        self.assertRegex(c.greeting(), GREETING)

    def test_line_ends_empty_lines_and_stray_bytes(self):
        c = self.connect()
        # empty lines and lines of CR only are no commands; CR and NUL go
        c.send(b"\n\r\n\r\r\n\x00\n")
        c.send(b'Util.Log ("a")\r\n')
        self.assertEqual(c.text(), echo("Util.Log", "a"))
        self.assertEqual(c.text(), "a")
        c.send(b'Util.Lo\rg ("b\x00c")\n')
        self.assertEqual(c.text(), echo("Util.Log", "bc"))
        self.assertEqual(c.text(), "bc")

    def test_two_lines_in_one_segment_in_order(self):
        c = self.connect()
        c.send(b'Util.Log ("1")\nUtil.Log ("2")\n')
        self.assertEqual([c.text() for _ in range(4)], [echo("Util.Log", "1"), "1", echo("Util.Log", "2"), "2"])

    def test_line_split_over_segments_runs_once(self):
        c = self.connect()
        for part in (b"Util.L", b'og ("sp', b'lit")', b"\n"):
            c.send(part)
            time.sleep(0.05)
        self.assertEqual(c.text(), echo("Util.Log", "split"))
        self.assertEqual(c.text(), "split")
        # bytes after the last LF wait for the rest
        c.send(b'Util.Log ("x")\nUtil.Log ("y')
        self.assertEqual(c.text(), echo("Util.Log", "x"))
        self.assertEqual(c.text(), "x")
        self.assertTrue(c.quiet(0.3))
        c.send(b'")\n')
        self.assertEqual(c.text(), echo("Util.Log", "y"))

    def test_long_line_arrives_whole(self):
        c = self.connect()
        head, tail = b'Util.Log ("', b'")'
        body = ("0123456789" * 1000)[: 10000 - len(head) - len(tail)]
        c.send(head + body.encode() + tail + b"\n")
        self.assertEqual(c.text(), echo("Util.Log", body))
        self.assertEqual(c.text(), body)

    def test_line_over_the_limit_drops_the_client(self):
        c = Client(self.host.port)
        self.addCleanup(c.close)
        self.assertRegex(c.greeting(), GREETING)
        try:
            c.send(b'Util.Log ("' + b"z" * (1 << 20))
        except (BrokenPipeError, ConnectionResetError):
            pass
        self.assertTrue(c.closed_by_server())
        self.assertTrue(self.host.wait_log("sent a line longer than 1048576 bytes"), self.host.log())
        # the server goes on with the next client, which starts clean
        d = self.connect()
        self.run_log(d, "after")

    def test_an_idle_client_holds_nobody(self):
        first = self.connect()
        first.send(b'Util.Log ("hal')  # half a line, then nothing
        second = self.connect()  # greeted at once, beside the first
        self.run_log(second, "second")
        third = self.connect()
        self.run_log(third, "third")
        self.run_log(second, "second again")
        # the first client's lines still run, and only it gets their output
        first.send(b'f")\n')
        self.assertEqual(first.text(), echo("Util.Log", "half"))
        self.assertEqual(first.text(), "half")
        self.assertTrue(second.quiet(0.3))
        self.assertTrue(third.quiet(0.01))

    def test_lines_run_one_after_another(self):
        a = self.connect()
        b = self.connect()
        # the sleep waits in an event loop; nothing may start inside it
        a.send(b'Util.Sleep (400)\nUtil.Log ("a1")\nUtil.Log ("a2")\n')
        self.assertEqual(a.text(), "Util.Sleep (400);")
        b.send(b'Util.Log ("b1")\n')
        got_a = [a.text() for _ in range(5)]
        self.assertEqual(got_a, ["Slept 400 ms", echo("Util.Log", "a1"), "a1", echo("Util.Log", "a2"), "a2"])
        self.assertEqual([b.text(), b.text()], [echo("Util.Log", "b1"), "b1"])
        self.assertNotIn(b"NESTED", a.raw + b.raw)

    def test_a_closed_connection_takes_its_lines_along(self):
        a = self.connect()
        a.send(b'Util.Sleep (60000)\n' + b'Util.Log ("left behind")\n' * 200)
        self.assertEqual(a.text(), "Util.Sleep (60000);")
        a.close()
        # the sleep it started ends, the lines it left never run, and the
        # next client is served at once
        b = self.connect()
        self.run_log(b, "next")
        self.assertTrue(self.host.wait_log("LOG next"), self.host.log())
        self.assertNotIn("LOG left behind", self.host.log())

    def test_a_new_client_inherits_nothing(self):
        first = self.connect()
        first.send(b"Util.Sleep (300)\n")
        self.assertEqual(first.text(), "Util.Sleep (300);")
        first.send(b"Util.Lo")  # a fragment, then gone
        first.close()
        time.sleep(0.8)  # the late output is printed while nobody is connected
        second = self.connect()
        second.send(b'g ("x")\n')
        self.assertEqual(second.text(), 'g ("x"): unknown command. Type ? or help for a list of available commands.')
        self.run_log(second, "clean")

    def test_utf8_both_ways(self):
        c = self.connect()
        self.run_log(c, "Grüße, 10 € and \U0001d11e")
        # bytes that are no UTF-8 are read one character per byte
        c.send(b'Util.Log ("caf\xe9")\n')
        self.assertEqual(c.text(), echo("Util.Log", "café"))
        self.assertEqual(c.text(), "café")

    def test_console_line_ends_become_cr_lf(self):
        c = self.connect()
        c.send(b"Debug.Continue\n")
        lines = [c.text() for _ in range(5)]
        self.assertEqual(lines, ["Debug.Continue();", "line one", "line two", "line three", "line four"])
        # every line end arrived as CR LF
        self.assertNotIn(b"\r", c.raw.replace(b"\r\n", b""))
        self.assertNotIn(b"\n", c.raw.replace(b"\r\n", b""))

    def test_failures_come_back_as_console_text(self):
        c = self.connect()
        c.send(b"Debug.Halt\n")
        self.assertEqual(c.text(), "Debug.Halt: Command disabled")
        c.send(b"Target.ReadU32 (0x20000000)\n")
        # echoed after the run, with its result
        self.assertEqual(c.text(), "Target.ReadU32 (0x20000000); = -1")
        self.assertEqual(c.text(), "Target.ReadU32: target not connected")
        c.send(b"File.Open C:/x\n")
        self.assertEqual(c.text(), "File.Open C:/x: wrong argument type: C:/x")
        c.send(b"help\n")
        self.assertEqual(c.text(), "Help.Commands();")
        self.assertEqual(c.text(), "-" * 150)

    def test_a_client_that_stops_reading_stalls_only_itself(self):
        hog = Client(self.host.port, receive_buffer=65536)
        self.addCleanup(hog.close)
        self.assertRegex(hog.greeting(), GREETING)
        line = b'Util.Log ("' + b"h" * (700 << 10) + b'")\n'
        # each line comes back twice (echo and text), 33 MB in all; the hog
        # never reads, so its lines wait and then its sending stalls
        sender = threading.Thread(target=self._send_all, args=(hog, line * 24), daemon=True)
        sender.start()
        time.sleep(1)
        c = self.connect()
        self.run_log(c, "still serving")
        self.assertTrue(sender.is_alive())  # held back through the socket
        hog.close()
        sender.join(WAIT)
        self.run_log(c, "after the hog")

    @staticmethod
    def _send_all(client, data):
        try:
            client.send(data)
        except OSError:
            pass

    def test_a_flood_is_held_back_through_the_socket(self):
        rss_before = _rss_kib(self.host.proc.pid)
        flood = self.connect()
        flood.sock.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 65536)
        lines = b'Util.Log ("f")\n' * ((6 << 20) // 15)  # 6 MB
        # the first line holds everything behind it for two seconds
        flood.send(b"Util.Sleep (2000)\n")
        self.assertEqual(flood.text(), "Util.Sleep (2000);")
        sent = [0]

        def send():
            view = memoryview(lines)
            try:
                while sent[0] < len(view):
                    sent[0] += flood.sock.send(view[sent[0]:sent[0] + 65536])
            except OSError:
                pass
        sender = threading.Thread(target=send, daemon=True)
        sender.start()
        time.sleep(1)
        held = sent[0]
        self.assertLess(held, len(lines))  # the server stopped reading
        self.assertLess(_rss_kib(self.host.proc.pid) - rss_before, 50 << 10)
        # then every line runs, in order, and the sender is let on
        self.assertEqual(flood.text(), "Slept 2000 ms")
        expected = (echo("Util.Log", "f") + "\r\nf\r\n").encode() * (len(lines) // 15)
        end = time.monotonic() + 20 * WAIT
        while len(flood.buf) < len(expected) and time.monotonic() < end:
            flood._fill(WAIT)
        self.assertEqual(bytes(flood.buf), expected)
        sender.join(WAIT)
        self.assertEqual(sent[0], len(lines))
        self.assertLess(_rss_kib(self.host.proc.pid) - rss_before, 50 << 10)

    def test_listens_on_the_loopback_only(self):
        if not shutil.which("ss"):
            self.skipTest("no ss")
        out = subprocess.run(["ss", "-Hltn", "sport = :%d" % self.host.port], capture_output=True, text=True).stdout
        local = [l.split()[3] for l in out.splitlines() if l.strip()]
        self.assertEqual(local, ["127.0.0.1:%d" % self.host.port])


# Other users' python, started through setpriv, when we may change uid.
def _other_user_python():
    if os.geteuid() != 0 or not shutil.which("setpriv"):
        return None
    for python in (os.path.realpath(sys.executable), "/usr/bin/python3"):
        cmd = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", python]
        try:
            if subprocess.run(cmd + ["-c", "pass"], capture_output=True, timeout=30).returncode == 0:
                return cmd
        except (OSError, subprocess.SubprocessError):
            pass
    return None


OTHER_USER_CLIENT = r"""
import socket, sys
s = socket.create_connection(("127.0.0.1", int(sys.argv[1])), timeout=20)
got = b""
try:
    while True:
        d = s.recv(4096)
        if not d:
            break
        got += d
except (ConnectionResetError, socket.timeout):
    pass
print(repr(got))
"""


class OtherUsers(unittest.TestCase):
    def test_other_users_connection_closed_without_greeting(self):
        cmd = _other_user_python()
        if cmd is None:
            self.skipTest("cannot run a client as another user here (not root, or no setpriv)")
        host = Host()
        try:
            out = subprocess.run(cmd + ["-c", OTHER_USER_CLIENT, str(host.port)], capture_output=True, text=True,
                                 timeout=60)
            self.assertEqual(out.stdout.strip(), "b''", out.stderr)
            self.assertTrue(host.wait_log("of user 65534 refused"), host.log())
            # our own user is still served
            c = Client(host.port)
            self.assertRegex(c.greeting(), GREETING)
            c.close()
        finally:
            self.assertEqual(host.stop(), 0)

    def test_foreign_owner_found_by_the_lookup_is_refused(self):
        host = Host("--owner=foreign")
        try:
            c = Client(host.port)
            self.assertTrue(c.closed_by_server())
            self.assertEqual(c.raw, b"")
            c.close()
            self.assertTrue(host.wait_log("refused"), host.log())
        finally:
            self.assertEqual(host.stop(), 0)


class ClientLimit(unittest.TestCase):
    def test_sixteen_at_once_and_one_past_the_limit(self):
        host = Host()
        clients = []
        try:
            socks = [None] * 16
            gate = threading.Barrier(16)

            def connect(i):
                gate.wait()
                socks[i] = Client(host.port)
            threads = [threading.Thread(target=connect, args=(i,)) for i in range(16)]
            for t in threads:
                t.start()
            for t in threads:
                t.join(WAIT)
            clients = [c for c in socks if c is not None]
            self.assertEqual(len(clients), 16)
            for c in clients:
                self.assertRegex(c.greeting(), GREETING)
            for i, c in enumerate(clients):
                c.send(b"".join(b'Util.Log ("c%d n%d")\n' % (i, j) for j in range(10)))
            for i, c in enumerate(clients):
                got = [c.text() for _ in range(20)]
                self.assertEqual(got[1::2], ["c%d n%d" % (i, j) for j in range(10)])
            extra = Client(host.port)
            # refused before any greeting
            self.assertEqual(extra.text(), "Too many clients: 16 are connected, the most this server takes. "
                                           "Connection closed; try again once one has gone.")
            self.assertTrue(extra.closed_by_server())
            extra.close()
            # one goes: the next is served
            clients.pop().close()
            time.sleep(0.2)
            again = Client(host.port)
            clients.append(again)
            self.assertRegex(again.greeting(), GREETING)
            again.send(b'Util.Log ("again")\n')
            self.assertEqual([again.text(), again.text()], [echo("Util.Log", "again"), "again"])
        finally:
            for c in clients:
                c.close()
            self.assertEqual(host.stop(), 0)


class Listener(unittest.TestCase):
    def test_port_option_names_the_port(self):
        s = socket.socket()
        s.bind(("127.0.0.1", 0))
        port = s.getsockname()[1]
        s.close()
        host = Host("--port=%d" % port)
        try:
            self.assertEqual(host.port, port)
            self.assertTrue(host.wait_log("listening on 127.0.0.1:%d" % port), host.log())
        finally:
            self.assertEqual(host.stop(), 0)

    def test_port_in_use_is_logged(self):
        first = Host()
        try:
            second = Host("--port=%d" % first.port)
            try:
                self.assertEqual(second.port, 0)
                self.assertTrue(second.wait_log("cannot bind 127.0.0.1:%d" % first.port), second.log())
            finally:
                self.assertEqual(second.stop(), 0)
            # the first one still serves
            c = Client(first.port)
            self.assertRegex(c.greeting(), GREETING)
            c.close()
        finally:
            self.assertEqual(first.stop(), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
