#!/usr/bin/env python3
"""A scripted GDB server on a loopback port for the client's tests: a plain
Cortex-M target (registers, memory, halted) that misbehaves in one chosen
way.

    hostile_gdb_server.py SCENARIO PORT_FILE

It binds 127.0.0.1 on a free port, writes the port number to PORT_FILE and
serves one connection after another until it is killed or 600 s passed.

Scenarios:
  plain          behaves
  deep-target    target.xml nests 65,000 elements
  deep-memmap    the memory map nests 65,000 elements
  include-cycle  target.xml includes c1.xml, c1.xml c2.xml ... c12.xml c1.xml
  malformed-target  target.xml is cut inside an element
  binary-target  target.xml is 20,000 bytes of binary
  huge-target    target.xml lists 90,000 registers beyond the core's
  empty-target   target.xml names no register
  rle-flood      register reads answer 3 MB of the run "0*~" (98 zeros each)
                 once a file PORT_FILE + ".armed" exists
  refuse-writes  rejects every X and M packet as damaged ('-')
  silent         stops answering (no acknowledgement, no reply, the socket
                 open) once a file PORT_FILE + ".armed" exists
"""
import os
import socket
import sys
import time

REGS = ["r%d" % i for i in range(13)] + ["sp", "lr", "pc"]
NEST = 65000


def feature_regs():
    regs = "".join('<reg name="%s" bitsize="32"/>' % n for n in REGS)
    return regs + '<reg name="xpsr" bitsize="32" regnum="25"/>'


def documents(scenario):
    plain = ('<?xml version="1.0"?><target><architecture>arm</architecture>'
             '<feature name="org.gnu.gdb.arm.m-profile">' + feature_regs() + '</feature></target>')
    docs = {"target.xml": plain}
    if scenario == "deep-target":
        docs["target.xml"] = "<target>" + "<a>" * NEST + "</a>" * NEST + "</target>"
    elif scenario == "malformed-target":
        docs["target.xml"] = plain[:plain.index("<reg ") + 20]
    elif scenario == "binary-target":
        docs["target.xml"] = bytes((i * 7919 + (i >> 3)) & 0xFF for i in range(20000)).decode("latin-1")
    elif scenario == "huge-target":
        docs["target.xml"] = plain.replace("</feature>", "".join('<reg name="e%d" bitsize="32"/>' % i
                                                                 for i in range(90000)) + "</feature>")
    elif scenario == "empty-target":
        docs["target.xml"] = '<?xml version="1.0"?><target><architecture>arm</architecture></target>'
    elif scenario == "include-cycle":
        docs["target.xml"] = ('<target><feature name="org.gnu.gdb.arm.m-profile">' + feature_regs() +
                              '</feature><xi:include href="c1.xml"/></target>')
        for i in range(1, 13):
            nxt = i % 12 + 1
            docs["c%d.xml" % i] = ('<feature name="c%d"><reg name="x%d" bitsize="32"/>'
                                   '<xi:include href="c%d.xml"/></feature>' % (i, i, nxt))
    memmap = ('<memory-map><memory type="ram" start="0x20000000" length="0x10000"/>'
              '<memory type="rom" start="0x0" length="0x40000"/></memory-map>')
    if scenario == "deep-memmap":
        memmap = "<memory-map>" + "<a>" * NEST + "</a>" * NEST + "</memory-map>"
    return docs, memmap


def escape_binary(data):
    out = bytearray()
    for b in data:
        if b in b"#$}*":
            out += bytes([0x7D, b ^ 0x20])
        else:
            out.append(b)
    return bytes(out)


def frame(payload):
    return b"$" + payload + b"#%02x" % (sum(payload) & 0xFF)


def xfer(doc, annex_rest):
    # "offset, length" or "offset,length"
    off_s, _, len_s = annex_rest.partition(",")
    off, length = int(off_s.strip(), 16), int(len_s.strip(), 16)
    data = doc.encode("latin-1")
    chunk = data[off:off + length]
    return (b"l" if off + len(chunk) >= len(data) else b"m") + escape_binary(chunk)


class Target:
    def __init__(self, scenario, armed_file):
        self.scenario = scenario
        self.armed_file = armed_file
        self.docs, self.memmap = documents(scenario)
        self.memory = {}

    def reply(self, p):
        s = p.decode("latin-1")
        if s.startswith("qSupported"):
            extra = ";qXfer:memory-map:read+" if self.scenario == "deep-memmap" else ""
            return b"PacketSize=1000;qXfer:features:read+" + extra.encode()
        if s.startswith("qXfer:features:read:"):
            annex, _, rest = s[len("qXfer:features:read:"):].partition(":")
            if annex not in self.docs:
                return b"E00"
            return xfer(self.docs[annex], rest)
        if s.startswith("qXfer:memory-map:read::"):
            return xfer(self.memmap, s[len("qXfer:memory-map:read::"):])
        if s == "?":
            return b"S05"
        if s == "Hc-1" or s == "D":
            return b"OK"
        if s.startswith("p"):
            if self.scenario == "rle-flood" and os.path.exists(self.armed_file):
                return b"0*~" * 1000000
            n = int(s[1:], 16)
            value = 0x01000000 if n == 25 else 0x00010000 + n * 4
            return value.to_bytes(4, "little").hex().encode()
        if s.startswith("P"):
            return b"OK"
        if s.startswith("m"):
            addr_s, _, len_s = s[1:].partition(",")
            addr, n = int(addr_s, 16), int(len_s, 16)
            return b"".join(b"%02x" % self.memory.get(addr + i, 0) for i in range(n))
        if s.startswith("M"):
            head, _, hexdata = s[1:].partition(":")
            addr = int(head.split(",")[0], 16)
            for i in range(len(hexdata) // 2):
                self.memory[addr + i] = int(hexdata[2 * i:2 * i + 2], 16)
            return b"OK"
        return b""


def serve(conn, target):
    buf = b""
    conn.settimeout(0.2)
    while True:
        if target.scenario == "silent" and os.path.exists(target.armed_file):
            # Keeps the connection open and says nothing any more.
            time.sleep(0.2)
            try:
                if conn.recv(65536) == b"":
                    return
            except socket.timeout:
                pass
            continue
        try:
            data = conn.recv(65536)
        except socket.timeout:
            continue
        if not data:
            return
        buf += data
        while buf:
            if buf[0:1] in (b"+", b"-"):
                buf = buf[1:]
                continue
            if buf[0:1] == b"\x03":
                buf = buf[1:]
                conn.sendall(frame(b"S02"))
                continue
            start = buf.find(b"$")
            if start < 0:
                buf = b""
                break
            end = buf.find(b"#", start)
            if end < 0 or len(buf) < end + 3:
                buf = buf[start:]
                break
            payload = buf[start + 1:end]
            buf = buf[end + 3:]
            if target.scenario == "refuse-writes" and payload[0:1] in (b"X", b"M"):
                conn.sendall(b"-")
                continue
            conn.sendall(b"+" + frame(target.reply(payload)))


def main():
    scenario, port_file = sys.argv[1], sys.argv[2]
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(4)
    listener.settimeout(1.0)
    tmp = port_file + ".tmp"
    with open(tmp, "w") as f:
        f.write("%d\n" % listener.getsockname()[1])
    os.rename(tmp, port_file)
    target = Target(scenario, port_file + ".armed")
    deadline = time.time() + 600
    while time.time() < deadline:
        try:
            conn, _ = listener.accept()
        except socket.timeout:
            continue
        with conn:
            try:
                serve(conn, target)
            except (ConnectionError, OSError):
                pass


if __name__ == "__main__":
    main()
