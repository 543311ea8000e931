#!/usr/bin/env python3
"""Questions nobody can see and projects nobody trusted, in the real program
off-screen.

Without a screen every question the program would ask takes its safe answer
at once, and the automation client that caused it is told why: opening a
raw binary (its load address), a file of unknown type, a file that is no
ELF file or holds no data, the file dialog of File.Open without a name.
Window.Show adds windows of a kind up to 16, then answers with an error.
Each line is answered within 10 s.

A project's script may run a program or load a native library only when its
folder is trusted (the -trustfolder start-up option or the "Trust/Folders"
setting, which also trusts the folders below): otherwise the program is not
run, the library is not mapped, and the log names what was refused. The
automation client is the user's own: its Process.Exec runs.

Arguments: the program and the demo project (as for program_client.py,
whose Program and Client this uses).
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import program_client as pc  # noqa: E402  (takes the two arguments)

ANSWER_S = 10.0
NATIVE = os.path.join(os.path.dirname(os.path.abspath(pc.PROGRAM)), "Plugins", "OS", "zkernel_os.so")


class _Program(pc.Program):
    """The program on a project given as its first argument, with extra
    start-up options and, when given, the user's settings file."""

    def __init__(self, project, options=(), settings=None):
        self.dir = tempfile.mkdtemp(prefix="zelta-trust-run-")
        run = os.path.join(self.dir, "run")
        os.mkdir(run, 0o700)
        config = os.path.join(self.dir, "config")
        if settings:
            os.makedirs(os.path.join(config, "MARVEK"))
            with open(os.path.join(config, "MARVEK", "Zelta.conf"), "w") as f:
                f.write(settings)
        self.logfile = os.path.join(self.dir, "zelta.log")
        self.port = pc._free_port()
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", HOME=self.dir, XDG_RUNTIME_DIR=run,
                   XDG_CONFIG_HOME=config)
        self.stderr = open(os.path.join(self.dir, "stderr.txt"), "wb")
        self.proc = subprocess.Popen([pc.PROGRAM, project, "-port", str(self.port), "-logfile", self.logfile,
                                      "-loginterval", "0"] + list(options),
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=self.stderr, env=env)

    def mapped(self, path):
        with open("/proc/%d/maps" % self.proc.pid) as f:
            return os.path.realpath(path) in f.read()


class UnansweredQuestions(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="zelta-questions-")
        self.addCleanup(shutil.rmtree, self.folder, True)

    def write(self, name, data):
        path = os.path.join(self.folder, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def test_every_question_takes_its_safe_answer_and_the_client_is_told(self):
        garbage = self.write("garbage.elf", bytes(range(256)) * 12)
        unknown = self.write("passwd", b"root:x:0:0:root:/root:/bin/sh\n")
        binary = self.write("data.bin", b"\x01\x02\x03\x04" * 16)
        empty_hex = self.write("nothing.hex", b"no records here\n")
        # line, pattern of the answer (multi-line, any case)
        cases = [
            ('File.Open ("%s")' % garbage, r"garbage\.elf is not opened: it could not be read as an ELF file"),
            ('File.Open ("%s")' % unknown, r"File type unknown: .*passwd is not opened: .*no screen to ask on"),
            ('File.Open ("%s")' % binary, r"data\.bin is not opened: its load address is asked for, and there is no "
                                          r"screen to ask on"),
            ('File.Open ("%s")' % empty_hex, r"nothing\.hex is not opened"),
            ("File.Open ()", r'The dialog "Open File" is cancelled: there is no screen to answer it'),
            ("File.Load ()", r'The dialog "Load File" is cancelled: there is no screen to answer it'),
        ]
        project = os.path.join(self.folder, "demo.vxdebug")
        shutil.copy(pc.PROJECT, project)
        p = _Program(project)
        self.addCleanup(p.stop)
        c = p.connect()
        self.addCleanup(c.close)
        self.assertRegex(c.greeting(), pc.GREETING)
        # The demo project has loaded (its own File.Open is not one of these).
        self.assertTrue(p.wait_log(r"Executing script function: AfterProjectLoad$"), p.log()[-2000:])
        self.assertTrue(c.round_trip("ready"), p.log()[-2000:])
        for line, answer in cases:
            with self.subTest(line=line):
                start = time.monotonic()
                c.send(line.encode() + b"\n")
                self.assertTrue(c.wait_text(answer, 2 * ANSWER_S), c.text()[-2000:] + p.log()[-6000:])
                self.assertLess(time.monotonic() - start, ANSWER_S)
                self.assertTrue(c.round_trip("after %d" % len(line)), c.text()[-2000:])
        # A file the reader refused is never reported as opened: nothing
        # between the reader's error and the command's says so.
        text = c.text()
        refused = text.index("File not tagged with ELF magic number")
        self.assertNotIn("File.Open: completed", text[refused:text.index("it could not be read as an ELF file")])
        # A window kind grows to 16, then the show is refused.
        for i in range(16):
            c.send(b'Window.Show ("Memory")\n')
        self.assertTrue(c.wait_text(r'^Window.Show \("Memory"\): 16 Memory windows are open; no more are added\r?$'),
                        c.text()[-2000:])
        self.assertTrue(c.round_trip("alive"))


ON_LOAD = """void OnProjectLoad (void) {
  Util.Log ("trust start");
  Process.Exec ("/bin/sh", "-c \\"echo ran > {mark}\\"", 20000);
  Project.SetOSPlugin ("{library}");
  Util.Log ("trust end");
}
"""


class ProjectTrust(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="zelta-trust-")
        self.addCleanup(shutil.rmtree, self.root, True)

    def project(self, sub):
        """A project in a folder of the root that runs a program (it writes
        a mark file) and loads the library it ships."""
        folder = os.path.join(self.root, sub)
        os.makedirs(folder)
        library = os.path.join(folder, "rtos.so")
        shutil.copy(NATIVE, library)
        mark = os.path.join(folder, "ran")
        path = os.path.join(folder, "their.vxdebug")
        with open(path, "w") as f:
            f.write(ON_LOAD.replace("{mark}", mark).replace("{library}", library))
        return path, mark, library

    def run_project(self, path, options=(), settings=None):
        p = _Program(path, options, settings)
        self.addCleanup(p.stop)
        c = p.connect()
        self.addCleanup(c.close)
        self.assertRegex(c.greeting(), pc.GREETING)
        self.assertTrue(p.wait_log(r"Trust end$"), p.log()[-3000:])
        return p, c

    @unittest.skipUnless(os.path.exists(NATIVE), "the native plug-in fixture is not built")
    def test_a_project_runs_programs_and_loads_libraries_only_from_a_trusted_folder(self):
        other = os.path.join(self.root, "other")
        # name: (project folder, start-up options, settings, trusted)
        cases = {
            "untrusted": ("a", [], None, False),
            "option": ("b", ["-trustfolder", "{folder}"], None, True),
            "option_names_the_parent": ("c/inner", ["-trustfolder", "{root}/c"], None, True),
            "option_names_another_folder": ("d", ["-trustfolder", other], None, False),
            "setting": ("e", [], "[Trust]\nFolders={folder}\n", True),
        }
        os.makedirs(other)
        for name, (sub, options, settings, trusted) in cases.items():
            with self.subTest(case=name):
                path, mark, library = self.project(sub)
                folder = os.path.dirname(path)
                fill = lambda text: text.replace("{folder}", folder).replace("{root}", self.root)  # noqa: E731
                p, c = self.run_project(path, [fill(o) for o in options], settings and fill(settings))
                self.assertEqual(os.path.exists(mark), trusted, p.log()[-3000:])
                self.assertEqual(p.mapped(library), trusted, p.log()[-3000:])
                log = p.log()
                if trusted:
                    self.assertNotIn("is not trusted", log)
                else:
                    self.assertRegex(log, r'The project .*their\.vxdebug is not trusted: "run the program /bin/sh '
                                          r'-c .*" is refused \(there is no screen to ask on')
                    self.assertRegex(log, r'The project .*their\.vxdebug is not trusted: "load the native library '
                                          r'.*rtos\.so" is refused')
                    # The user's own client is no project: its program runs.
                    own = os.path.join(self.root, "own-" + name)
                    c.send(('Process.Exec ("/bin/sh", "-c \\"echo ran > %s\\"", 20000)\n' % own).encode())
                    self.assertTrue(c.round_trip("own"), c.text()[-2000:])
                    self.assertTrue(os.path.exists(own), c.text()[-2000:])
                p.stop()
                p.watch = None  # closed: the clean-up's stop finds nothing left


if __name__ == "__main__":
    unittest.main(verbosity=2)
