"""A display of its own for a test of the real program: an Xvfb server on a
free display number with a window manager on it, real key and mouse input
through xdotool, screen pictures read from the server's own frame buffer and
window states through xprop. Everything started here is stopped by close()."""
import array
import os
import re
import shutil
import struct
import subprocess
import tempfile
import time
import zlib

WAIT = 60.0  # seconds; generous, the machine may be loaded


def missing_tools():
    """The programs this module needs that are not installed."""
    return [t for t in ("Xvfb", "openbox", "xdotool", "xprop", "xwininfo") if not shutil.which(t)]


def poll(check, timeout=WAIT, what="condition", step=0.02):
    """Waits until check() answers something true and returns it."""
    end = time.monotonic() + timeout
    while True:
        got = check()
        if got:
            return got
        if time.monotonic() > end:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(step)


class Picture:
    """A screen picture: width, height and a row of pixels per line, each
    pixel as the server stores it (the bits outside the colour masks
    cleared), so that comparing two pictures costs a compare per row."""

    def __init__(self, width, height, rows, step, masks, order):
        self.width, self.height, self.rows, self.step = width, height, rows, step
        self._masks, self._order = masks, order

    def same(self, other):
        return self.rows == other.rows

    def pixel(self, x, y):
        """The (R, G, B) of one pixel."""
        k = x * self.step
        v = int.from_bytes(self.rows[y][k:k + self.step], self._order)
        return tuple((v & m) >> ((m & -m).bit_length() - 1) for m in self._masks)

    def differing(self, other, rect):
        """The share of pixels in rect (x, y, w, h) that differ from other's."""
        x0, y0, w, h = rect
        x0, y0 = max(0, x0), max(0, y0)
        x1, y1 = min(self.width, x0 + w), min(self.height, y0 + h)
        if x1 <= x0 or y1 <= y0:
            return 0.0
        diff = 0
        s = self.step
        for y in range(y0, y1):
            a = self.rows[y][s * x0:s * x1]
            b = other.rows[y][s * x0:s * x1]
            if a != b:
                if s == 4:
                    diff += sum(1 for p, q in zip(array.array("I", a), array.array("I", b)) if p != q)
                else:
                    diff += sum(1 for k in range(0, len(a), s) if a[k:k + s] != b[k:k + s])
        return diff / float((x1 - x0) * (y1 - y0))

    def save_png(self, path):
        raw = b"".join(b"\0" + bytes(c for x in range(self.width) for c in self.pixel(x, y))
                       for y in range(self.height))

        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)) +
                    chunk(b"IDAT", zlib.compress(raw, 1)) + chunk(b"IEND", b""))


def _parse_xwd(data):
    """A TrueColor ZPixmap of 24 or 32 bits per pixel in the window dump
    format, as the server keeps its frame buffer."""
    fields = struct.unpack(">25I", data[:100])
    header_size, fmt, width, height = fields[0], fields[2], fields[4], fields[5]
    byte_order, bits_per_pixel, bytes_per_line, ncolors = fields[7], fields[11], fields[12], fields[19]
    masks = (fields[14], fields[15], fields[16])
    if fmt != 2 or bits_per_pixel not in (24, 32):
        raise AssertionError("unexpected picture format %d/%d bits" % (fmt, bits_per_pixel))
    start = header_size + 12 * ncolors
    step = bits_per_pixel // 8
    order = "little" if byte_order == 0 else "big"
    # The byte of a 32-bit pixel that no colour mask covers holds whatever
    # the last writer left there: cleared, so that equal colours compare
    # equal.
    spare = None
    if step == 4 and (masks[0] | masks[1] | masks[2]) == 0xFFFFFF:
        spare = 3 if order == "little" else 0
    zeros = bytes(width)
    rows = []
    view = memoryview(data)
    for y in range(height):
        row = bytearray(view[start + y * bytes_per_line:start + y * bytes_per_line + width * step])
        if spare is not None:
            row[spare::4] = zeros
        rows.append(bytes(row))
    return Picture(width, height, rows, step, masks, order)


class XSession:
    """Xvfb at width x height with openbox managing its windows."""

    def __init__(self, width=1920, height=1080):
        self.dir = tempfile.mkdtemp(prefix="zelta-x11-")
        # The screen as the server shows it: its frame buffer, kept in a
        # file. A dump of the root window through the protocol is not: it
        # puts the picture together window by window and shows a window that
        # lies wholly inside another of the same program as black.
        screens = os.path.join(self.dir, "screen")
        os.makedirs(screens)
        self._screen = os.path.join(screens, "Xvfb_screen0")
        read, write = os.pipe()
        # No key repeat: a key that xdotool holds down while a loaded machine
        # keeps it from its release would repeat, and a repeated Alt+F4
        # closes the next window the manager focuses.
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "%dx%dx24" % (width, height),
                                      "-nolisten", "tcp", "-noreset", "-r", "-fbdir", screens], pass_fds=(write,),
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        with os.fdopen(read, "rb") as r:
            while not number.endswith(b"\n"):
                c = r.read(1)
                if not c:
                    break
                number += c
        if not number.strip():
            self.xvfb.kill()
            raise AssertionError("Xvfb did not start")
        self.display = ":" + number.decode().strip()
        self.env = dict(os.environ, DISPLAY=self.display)
        self.env.pop("QT_QPA_PLATFORM", None)
        self.env.pop("WAYLAND_DISPLAY", None)
        config = os.path.join(self.dir, "openbox")
        os.makedirs(config)
        self.wm = subprocess.Popen(["openbox", "--sm-disable"], env=dict(self.env, XDG_CONFIG_HOME=config,
                                                                         HOME=self.dir),
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        poll(lambda: "window id" in self.run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK"), what="the window manager")
        self.width, self.height = width, height

    def run(self, *args, check=False):
        p = subprocess.run(list(args), env=self.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=WAIT)
        if check and p.returncode != 0:
            raise AssertionError("%s failed" % " ".join(args))
        return p.stdout.decode("utf-8", "replace")

    def xdo(self, *args):
        return self.run("xdotool", *[str(a) for a in args])

    def windows_of(self, pid):
        """The mapped top-level windows of a process, as ids."""
        out = self.xdo("search", "--onlyvisible", "--pid", pid, "--name", "")
        return [int(w) for w in out.split()]

    def title(self, wid):
        return self.xdo("getwindowname", wid).strip()

    def geometry(self, wid):
        """x, y, width, height of a window's client area on the screen."""
        out = self.xdo("getwindowgeometry", "--shell", wid)
        v = dict(line.split("=", 1) for line in out.split() if "=" in line)
        return int(v["X"]), int(v["Y"]), int(v["WIDTH"]), int(v["HEIGHT"])

    def client_rect(self, wid):
        """x, y, width, height of a window's client area on the screen, as
        the server has it (xdotool adds the manager's frame offset once more
        on some managers)."""
        out = self.run("xwininfo", "-id", str(wid))

        def field(name):
            return int(re.search(name + r":\s+(-?\d+)", out).group(1))
        return (field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height"))

    def frame_extents(self, wid):
        """left, right, top, bottom of the manager's frame (0 when none)."""
        out = self.run("xprop", "-id", str(wid), "_NET_FRAME_EXTENTS")
        m = re.search(r"=\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+)", out)
        return tuple(int(g) for g in m.groups()) if m else (0, 0, 0, 0)

    def states(self, wid):
        out = self.run("xprop", "-id", str(wid), "_NET_WM_STATE")
        return set(re.findall(r"_NET_WM_STATE_[A-Z_]+", out))

    def maximized(self, wid):
        s = self.states(wid)
        return "_NET_WM_STATE_MAXIMIZED_VERT" in s and "_NET_WM_STATE_MAXIMIZED_HORZ" in s

    def describe(self):
        """The session's windows as the server has them, for the reader of a
        failure: the pointer and the window under it, the active window and
        each viewable top-level window, bottom first, with its place and the
        named windows inside it (a manager's frame holds its client)."""
        lines = ["pointer: " + " ".join(self.xdo("getmouselocation", "--shell").split()),
                 self.run("xprop", "-root", "_NET_ACTIVE_WINDOW").strip()]
        tree = self.run("xwininfo", "-root", "-children")
        for wid, name, place in re.findall(r"^\s+(0x[0-9a-f]+) (.*?): \(.*?\)\s+(\S+)", tree, re.M):
            if "IsViewable" not in self.run("xwininfo", "-id", wid):
                continue
            inside = re.findall(r"^\s+(0x[0-9a-f]+ \"[^\"]*\")", self.run("xwininfo", "-id", wid, "-tree"), re.M)
            lines.append(" ".join([wid, place, name] + inside))
        return "\n".join(lines)

    def picture(self):
        """The screen as it stands now."""
        with open(self._screen, "rb") as f:
            return _parse_xwd(f.read())

    def close(self):
        for p in (self.wm, self.xvfb):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
        shutil.rmtree(self.dir, ignore_errors=True)
