#!/usr/bin/env python3
"""The real program in a real X session, driven as a person drives it.

Starts the program (argument 1) on a copy of the demo project (argument 2)
on an Xvfb display of its own with a window manager, and uses real mouse
and key events (xdotool): the window must be on the screen and show the
loaded program without being clicked, a right click opens one menu in a
docked and in a floating window, and a window maximized through its title
bar closes with Alt+F4 without a crash and starts again maximized, inside
the screen, with its docks and status bar as they were, and rests there as
the first session does: under half a percent of a core by its own counters.
A project from someone else whose script runs a program asks first, once per
project file, answered with the keys. Skips when the X tools are not
installed (scripts/setup.sh installs them).
"""
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xsession  # noqa: E402

PROGRAM = sys.argv.pop(1)
PROJECT = sys.argv.pop(1)
WAIT = xsession.WAIT
TITLE = "MARVEK Zelta"


class Run:
    """One run of the program on the session's display, in the test's folder."""

    def __init__(self, session, folder, n, project=None, port=None):
        self.session = session
        self.port = port
        self.log = os.path.join(folder, "zelta%d.log" % n)
        env = dict(session.env, HOME=folder, XDG_RUNTIME_DIR=os.path.join(folder, "run"),
                   XDG_CONFIG_HOME=os.path.join(folder, "config"))
        self.out = open(os.path.join(folder, "out%d.txt" % n), "wb")
        extra = ["-port", str(port)] if port else []
        self.proc = subprocess.Popen([PROGRAM, project or os.path.join(folder, "demo.vxdebug"), "-logfile", self.log,
                                      "-loginterval", "0"] + extra, env=env, stdout=self.out, stderr=subprocess.STDOUT,
                                     stdin=subprocess.DEVNULL)
        self.window = xsession.poll(self._main_window, what="the main window")

    def _main_window(self):
        assert self.proc.poll() is None, "the program ended: %s" % self.proc.returncode
        for w in self.session.windows_of(self.proc.pid):
            if self.session.title(w).startswith(TITLE):
                return w
        return None

    def text(self):
        try:
            with open(self.log, errors="replace") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def wait_log(self, pattern):
        def seen():
            assert self.proc.poll() is None, "the program ended: %s" % self.proc.returncode
            return re.search(pattern, self.text(), re.M)
        return xsession.poll(seen, what=pattern)

    def command(self, line):
        """Runs a line through the automation socket and returns its answer."""
        with socket.create_connection(("127.0.0.1", self.port), timeout=WAIT) as s:
            f = s.makefile("rb")
            f.readline()  # the greeting
            s.sendall(line.encode() + b"\n")
            return f.readline().decode(errors="replace")

    def popups(self):
        """The mapped windows of the program other than its main window and
        its floating docks: open menus."""
        out = self.session.xdo("search", "--onlyvisible", "--pid", self.proc.pid, "--name", "^$")
        return {int(w) for w in out.split()}

    def cpu_seconds(self):
        """The processor time the program has used (utime + stime)."""
        with open("/proc/%d/stat" % self.proc.pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / float(os.sysconf("SC_CLK_TCK"))

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait(timeout=WAIT)
        self.out.close()


class UserSession(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        missing = xsession.missing_tools()
        if missing:
            raise unittest.SkipTest("not installed: " + " ".join(missing))

    def setUp(self):
        self.session = xsession.XSession()
        self.addCleanup(self.session.close)
        self.dir = tempfile.mkdtemp(prefix="zelta-user-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        os.mkdir(os.path.join(self.dir, "run"), 0o700)
        with open(PROJECT) as f:
            text = f.read()
        elf = re.search(r'File\.Open \("([^"]+)"\)', text).group(1)
        shutil.copy(elf, self.dir)
        with open(os.path.join(self.dir, "demo.vxdebug"), "w") as f:
            f.write(text.replace(elf, os.path.join(self.dir, os.path.basename(elf))))

    def start(self, n, project=None, port=None):
        r = Run(self.session, self.dir, n, project, port)
        self.addCleanup(r.stop)
        return r

    def idle_picture(self):
        """A picture of the screen once it has stayed alike for a second,
        but for a blinking text cursor (a few hundred pixels at most)."""
        first = [self.session.picture(), time.monotonic()]
        screen = (0, 0, self.session.width, self.session.height)

        def settled():
            now = self.session.picture()
            if not now.same(first[0]) and now.differing(first[0], screen) * screen[2] * screen[3] > 400:
                first[:] = [now, time.monotonic()]
                return None
            return now if time.monotonic() - first[1] >= 1.0 else None
        return xsession.poll(settled, what="a still screen", step=0.2)

    def assert_on_screen(self, run):
        x, y, w, h = self.session.client_rect(run.window)
        self.assertGreaterEqual(x, 0)
        self.assertGreaterEqual(y, 0)
        self.assertLessEqual(x + w, self.session.width)
        self.assertLessEqual(y + h, self.session.height)
        return self.session.geometry(run.window)

    def assert_rests(self, run, most=0.5, window=3.0, tries=20):
        """The program at rest uses under most percent of a core over one
        of the next windows of that many seconds (a load still finishing
        may take the first ones)."""
        seen = []
        before = run.cpu_seconds()
        for _ in range(tries):
            time.sleep(window)
            after = run.cpu_seconds()
            share = 100.0 * (after - before) / window
            if share < most:
                return
            seen.append("%.2f%%" % share)
            before = after
        self.fail("the program never rested: %s of a core" % ", ".join(seen))

    def right_click_opens_one_menu(self, run, x, y):
        before = run.popups()
        self.session.xdo("mousemove", x, y)
        self.session.xdo("click", "3")
        first = xsession.poll(lambda: run.popups() - before, what="a context menu")
        self.assertEqual(len(first), 1)
        self.session.xdo("key", "Escape")
        xsession.poll(lambda: not (run.popups() - before), what="the menu to close")
        # A menu opened again for the same click comes at once; two seconds
        # without one are plenty on a loaded machine.
        end = time.monotonic() + 2.0
        while time.monotonic() < end:
            self.assertFalse(run.popups() - before, "a second menu for one click")
            time.sleep(0.05)

    def test_start_menus_maximize_and_quit(self):
        self.pictures = {}
        try:
            self.scenario()
        except BaseException:
            self.pictures["failed"] = self.session.picture()
            sys.stderr.write("windows at the failure:\n%s\n" % self.session.describe())
            self.keep_evidence()
            raise

    def test_a_project_from_someone_else_asks_before_it_runs_a_program(self):
        """Its script's Process.Exec asks once for the project file: No runs
        nothing and says so, Yes runs it, and the next run of that project
        (the answer is in the settings) asks no more."""
        self.pictures = {}
        try:
            def project(name):
                folder = os.path.join(self.dir, name)
                os.mkdir(folder)
                mark = os.path.join(folder, "ran")
                path = os.path.join(folder, "their.vxdebug")
                with open(path, "w") as f:
                    f.write('void OnProjectLoad (void) {\n  Process.Exec ("/bin/sh", "-c \\"echo > %s\\"", 20000);\n'
                            '  Util.Log ("their end");\n}\n' % mark)
                return path, mark
            refused, refused_mark = project("refused")
            allowed, allowed_mark = project("allowed")
            for n, (path, mark, key, runs) in enumerate(((refused, refused_mark, "n", False),
                                                         (allowed, allowed_mark, "y", True),
                                                         (allowed, allowed_mark, None, True)), 1):
                if os.path.exists(mark):
                    os.remove(mark)
                run = self.start(n, path)
                if key:
                    box = xsession.poll(lambda: [w for w in self.session.windows_of(run.proc.pid)
                                                 if self.session.title(w).strip() == "Trust Project?"],
                                        what="the trust question")[0]
                    self.session.xdo("windowactivate", "--sync", box)
                    self.session.xdo("key", "--window", box, key)
                run.wait_log(r"Their end$")
                self.assertEqual(os.path.exists(mark), runs, run.text()[-3000:])
                if not runs:
                    self.assertRegex(run.text(), r"their\.vxdebug is not trusted: \"run the program /bin/sh .*\" is "
                                                 r"refused \(the user did not allow it\)")
                self.assertFalse([w for w in self.session.windows_of(run.proc.pid)
                                  if self.session.title(w).strip() == "Trust Project?"])
                run.stop()
        except BaseException:
            self.pictures["failed"] = self.session.picture()
            sys.stderr.write("windows at the failure:\n%s\n" % self.session.describe())
            self.keep_evidence()
            raise

    def test_lists_open_one_menu_per_click(self):
        """The source files list, shown by a command below the functions
        list: one menu per right click, Escape closes it for good, docked
        and floating (it answered the click itself as well, and opened the
        menu again when Escape closed the first)."""
        self.pictures = {}
        try:
            with socket.socket() as s:
                s.bind(("127.0.0.1", 0))
                port = s.getsockname()[1]
            run = self.start(1, port=port)
            run.wait_log(r"File\.Open: completed")
            x, y, w, h = self.assert_on_screen(run)
            for name in ("Source Files",):
                before = self.idle_picture()
                run.command('Window.Show ("%s")' % name)
                shown = self.pictures[name] = self.idle_picture()
                # The window shown has the focus: its title is the first
                # stretch down the left column that turned highlighted (blue).
                column = x + 100

                def blue(picture, yy):
                    r, g, b = picture.pixel(column, yy)
                    return b > r + 60
                top = next(yy for yy in range(y + 30, y + h) if blue(shown, yy) and not blue(before, yy))
                self.right_click_opens_one_menu(run, column, top + 60)
                # Floated by a double click on its title: the window asked for.
                self.session.xdo("mousemove", column, top + 5)
                self.session.xdo("click", "--repeat", "2", "--delay", "80", "1")
                dock = xsession.poll(lambda: [d for d in run.session.windows_of(run.proc.pid)
                                              if self.session.title(d) == name], what="the floating " + name)[0]
                dx, dy, dw, dh = xsession.poll(lambda: self.session.geometry(dock), what="its place")
                self.right_click_opens_one_menu(run, dx + dw // 2, dy + dh // 2)
                # Docked again by a double click on its title.
                fx, fy, fw, fh = self.session.client_rect(dock)
                self.session.xdo("mousemove", fx + 30, fy + 8)
                self.session.xdo("click", "--repeat", "2", "--delay", "80", "1")
                xsession.poll(lambda: dock not in run.session.windows_of(run.proc.pid), what=name + " docked")
        except BaseException:
            self.pictures["failed"] = self.session.picture()
            sys.stderr.write("windows at the failure:\n%s\n" % self.session.describe())
            self.keep_evidence()
            raise

    def named_windows(self, run):
        """The program's mapped top-level windows by title."""
        out = {}
        for w in self.session.windows_of(run.proc.pid):
            title = self.session.title(w)
            if title and title != "Openbox":
                out[title] = w
        return out

    def floating(self, run, name):
        """The floating window whose title starts with name, or None."""
        found = [w for t, w in self.named_windows(run).items() if t.startswith(name)]
        return found[0] if found else None

    def undock_focused(self, run, name):
        """Floats the window with the focus through Window > Undock, with the
        keys, and returns its window."""
        self.session.xdo("windowactivate", "--sync", run.window)
        before = run.popups()
        self.session.xdo("key", "--window", run.window, "alt+w")
        xsession.poll(lambda: run.popups() - before, what="the Window menu")
        self.session.xdo("key", "u")
        return xsession.poll(lambda: self.floating(run, name), what="the floating " + name)

    def assert_painted(self, picture, rect, what):
        """No part of rect is left as the screen was before anything drew
        there (black): a window that never painted, or a part of it."""
        x0, y0, w, h = rect
        tile, unpainted, tiles = 16, 0, 0
        for ty in range(max(0, y0), min(picture.height, y0 + h) - tile + 1, tile):
            for tx in range(max(0, x0), min(picture.width, x0 + w) - tile + 1, tile):
                tiles += 1
                if all(picture.pixel(tx + dx, ty + dy) == (0, 0, 0) for dx in range(0, tile, 3)
                       for dy in range(0, tile, 3)):
                    unpainted += 1
        self.assertGreater(tiles, 0, what + " has no area")
        self.assertEqual(unpainted, 0, "%d of %d parts of %s are not painted" % (unpainted, tiles, what))

    def test_second_session_restores_floating_windows_that_paint_and_rest(self):
        """A second watched data window (Shift+Alt+W) and a memory window,
        floated with Window > Undock in a maximized window, come back
        floating when the program starts again on the same project: the
        main window and each restored window paint, each floating one takes
        a click and a larger size and paints again, docked again by a double
        click on its title it joins the area its kind starts in with its
        title readable, the main window stays maximized inside the screen,
        and the program rests under half a percent of a core."""
        self.pictures = {}
        try:
            self.second_session()
        except BaseException:
            self.pictures["failed"] = self.session.picture()
            sys.stderr.write("windows at the failure:\n%s\n" % self.session.describe())
            self.keep_evidence()
            raise

    def second_session(self):
        def free_port():
            with socket.socket() as s:
                s.bind(("127.0.0.1", 0))
                return s.getsockname()[1]
        run = self.start(1, port=free_port())
        run.wait_log(r"File\.Open: completed")
        x, y, w, h = self.assert_on_screen(run)
        self.session.xdo("mousemove", x + w // 2, y - 30)
        self.session.xdo("click", "--repeat", "2", "--delay", "80", "1")
        xsession.poll(lambda: self.session.maximized(run.window), what="the maximized window")
        self.session.xdo("windowactivate", "--sync", run.window)
        # The first key shows the watched data window, the second adds one.
        for _ in range(2):
            self.session.xdo("key", "--window", run.window, "shift+alt+w")
            self.idle_picture()
        self.undock_focused(run, "Watched Data 2")
        run.command('Window.Close ("Memory 1")')
        run.command('Window.Show ("Memory 1")')
        self.idle_picture()
        self.undock_focused(run, "Memory 1")
        self.pictures["first"] = self.idle_picture()
        run.command("File.Exit ()")
        self.assertEqual(run.proc.wait(timeout=WAIT), 0)

        again = self.start(2, port=free_port())
        again.wait_log(r"File\.Open: completed")
        xsession.poll(lambda: self.session.maximized(again.window), what="the restored maximized window")
        names = ("Watched Data 2", "Memory 1")
        floats = xsession.poll(lambda: [self.floating(again, n) for n in names] if all(
            self.floating(again, n) for n in names) else None, what="the restored floating windows")
        restored = self.pictures["restored"] = self.idle_picture()
        main = self.session.client_rect(again.window)
        self.assertEqual(main, (0, main[1], self.session.width, self.session.height - main[1]),
                         "the maximized window does not fill the screen below its title")
        self.assert_painted(restored, main, "the main window")
        for name, f in zip(names, floats):
            self.assert_painted(restored, self.session.client_rect(f), "the floating " + name)
        self.assert_rests(again)

        # A click in each floating window gives it the focus (its title is
        # drawn focused); a larger size is painted whole.
        for name, f in zip(names, floats):
            fx, fy, fw, fh = self.session.client_rect(f)
            before = self.idle_picture()
            self.session.xdo("mousemove", fx + fw // 2, fy + fh // 2)
            self.session.xdo("click", "1")
            clicked = self.idle_picture()
            self.assertGreater(clicked.differing(before, (fx, fy, fw, fh)), 0.0, "a click changed nothing in " + name)
            self.session.xdo("windowsize", f, fw + 120, fh + 80)
            xsession.poll(lambda: self.session.client_rect(f)[2:] == (fw + 120, fh + 80), what=name + " resized")
            self.pictures[name] = grown = self.idle_picture()
            self.assert_painted(grown, self.session.client_rect(f), "the resized " + name)

        # Docked again by a double click on the title: the memory window
        # below the code (the lower half of the window), the watched data
        # window in the left column; the main window keeps its size.
        for name, f in zip(names, floats):
            fx, fy, fw, fh = self.session.client_rect(f)
            self.session.xdo("mousemove", fx + 30, fy + 8)
            self.session.xdo("click", "--repeat", "2", "--delay", "80", "1")
            xsession.poll(lambda: f not in self.session.windows_of(again.proc.pid), what=name + " docked")
        docked = self.pictures["docked"] = self.idle_picture()
        self.assertTrue(self.session.maximized(again.window), "the window left the maximized state")
        self.assertEqual(self.session.client_rect(again.window), main)
        self.assert_painted(docked, main, "the main window with the windows docked again")
        again.command("File.Exit ()")
        self.assertEqual(again.proc.wait(timeout=WAIT), 0)
        with open(os.path.join(self.dir, "demo.vxdebug.user")) as f:
            text = f.read()
        for name, area in (("Memory 1", "BOTTOM"), ("Watched Data 2", "LEFT")):
            self.assertRegex(text, r'OpenWindow="%s", DockArea=%s' % (name, area))

    def keep_evidence(self):
        """The program's logs and the pictures taken, kept in the working
        folder for the one who reads the failure; the log's end printed."""
        kept = os.path.join(os.getcwd(), "x11-failed-%d" % os.getpid())
        shutil.copytree(self.dir, kept, ignore=shutil.ignore_patterns("*.elf"), dirs_exist_ok=True)
        for name, picture in self.pictures.items():
            picture.save_png(os.path.join(kept, name + ".png"))
        sys.stderr.write("kept in %s\n" % kept)
        for log in sorted(f for f in os.listdir(kept) if f.startswith("zelta")):
            with open(os.path.join(kept, log), errors="replace") as f:
                sys.stderr.write("--- end of %s\n%s" % (log, "".join(f.readlines()[-25:])))

    def scenario(self):
        run = self.start(1)
        run.wait_log(r"File\.Open: completed")
        x, y, w, h = self.assert_on_screen(run)

        # Two seconds after the load the window shows the program; a click on
        # the status bar changes almost nothing of it.
        time.sleep(2)
        before = self.idle_picture()
        self.pictures["before"] = before
        self.session.xdo("mousemove", x + w // 3, y + h - 8)
        self.session.xdo("click", "1")
        after = self.idle_picture()
        self.pictures["after"] = after
        changed = before.differing(after, (x, y, w, h))
        self.assertLess(changed, 0.02, "%.1f %% of the window changed after a click" % (100 * changed))
        self.assert_rests(run)

        # The functions list, docked: one menu per right click.
        self.right_click_opens_one_menu(run, x + 100, y + 200)
        # Floated by a double click on its title, then one menu again.
        self.session.xdo("mousemove", x + 30, y + 31)
        self.session.xdo("click", "--repeat", "2", "--delay", "80", "1")
        dock = xsession.poll(lambda: [d for d in run.session.windows_of(run.proc.pid)
                                      if self.session.title(d) == "Functions"], what="the floating dock")[0]
        dx, dy, dw, dh = xsession.poll(lambda: self.session.geometry(dock), what="its place")
        self.right_click_opens_one_menu(run, dx + dw // 2, dy + dh // 2)
        self.right_click_opens_one_menu(run, dx + dw // 2, dy + dh // 2)

        # Maximized through the title bar, closed with Alt+F4.
        self.session.xdo("mousemove", x + w // 2, y - 30)
        self.session.xdo("click", "--repeat", "2", "--delay", "80", "1")
        xsession.poll(lambda: self.session.maximized(run.window), what="the maximized window")
        # The floating dock docked again by a double click on its title, so
        # that the maximized window holds the whole layout.
        fx, fy, fw, fh = self.session.client_rect(dock)
        self.session.xdo("mousemove", fx + 30, fy + 8)
        self.session.xdo("click", "--repeat", "2", "--delay", "80", "1")
        xsession.poll(lambda: dock not in run.session.windows_of(run.proc.pid), what="the dock docked")
        self.session.xdo("mousemove", 1, self.session.height // 2)
        time.sleep(2)
        maximized = self.idle_picture()
        self.pictures["maximized"] = maximized
        self.session.xdo("windowactivate", "--sync", run.window)
        self.session.xdo("key", "--window", run.window, "alt+F4")
        self.assertEqual(run.proc.wait(timeout=WAIT), 0)

        # Started again: it comes back maximized (the window manager says
        # so), inside the screen, with the layout it was closed with and
        # painted with the loaded program: the docks (Registers on the
        # right) and the status bar where they were. A window restored
        # unmaximized, larger than the screen or with its docks elsewhere
        # differs in more than a third of its pixels, as does one still
        # showing its look from before the load.
        again = self.start(2)
        again.wait_log(r"File\.Open: completed")
        xsession.poll(lambda: self.session.maximized(again.window), what="the restored maximized window")
        self.assert_on_screen(again)
        rect = self.session.client_rect(again.window)
        rx, ry, rw, rh = rect
        time.sleep(2)
        restored = self.idle_picture()
        self.pictures["restored"] = restored
        self.assertTrue(self.session.maximized(again.window), "the window left the maximized state")
        self.assertEqual(self.session.client_rect(again.window), rect)
        for what, area, most in (("the window", rect, 0.2), ("the status bar", (rx, ry + rh - 24, rw, 24), 0.05),
                                 ("the right dock", (rx + rw - 320, ry + 40, 320, rh // 2), 0.2)):
            changed = maximized.differing(restored, area)
            self.assertLess(changed, most, "%.1f %% of %s differ from the window that was closed" % (100 * changed, what))
        # The reopened project, its source window with the focus and the
        # program's file shown, rests as the first session did.
        self.assert_rests(again)


if __name__ == "__main__":
    unittest.main(verbosity=2)
