#!/usr/bin/env python3
"""Hostile inputs in the real program, off-screen, through a project's
OnProjectLoad: project script loops that call commands, script plug-ins
whose code never returns, and a project that opens itself while it loads.

For each input the program answers an automation line within 10 s of the
input starting, its memory stays within 200 MB of where it was then, and
its log names what was stopped or refused. Without a screen nobody is asked:
the stop comes at the question's time.

Arguments: the program and the demo project (as for program_client.py,
whose Program and Client this uses).
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import program_client as pc  # noqa: E402  (takes the two arguments)

ANSWER_S = 10.0
MEMORY_MB = 200


SMARTVIEW_JS = ("function init() {}\nfunction getName() { while (true) {} }\n"
                "function getPages() { return ['a']; }\n")
TOPLEVEL_JS = "var n = 0;\nwhile (true) { n++; }\n"
RTOS_JS = ("function init() { var i = 0; while (true) { i++; } }\n"
           "function getOSName() { return 'Loop'; }\nfunction update() {}\n")

# name: (files {name: text}, OnProjectLoad body ({dir} is the folder), log
# pattern that names what was stopped or refused, pattern that must not be
# in the log)
CASES = {
    "log_flood": ({}, 'while (1) { Util.Log ("flood"); }',
                  r"The script function OnProjectLoad ran for \d+ seconds without returning and was stopped", None),
    "expr_loop": ({}, 'while (1) { Elf.GetExprValue ("1"); }',
                  r"The script function OnProjectLoad ran for \d+ seconds without returning and was stopped", None),
    "sleep_loop": ({}, "while (1) { Util.Sleep (100); }",
                   r"The script function OnProjectLoad ran for \d+ seconds without returning and was stopped", None),
    "long_sleep": ({}, "Util.Sleep (60000);",
                   r"The script function OnProjectLoad ran for \d+ seconds without returning and was stopped", None),
    "smartview_getname": ({"sv_loop.js": SMARTVIEW_JS}, 'Project.SetSmartViewPlugin ("{dir}/sv_loop.js");',
                          r"The function getName\(\) of the script plug-in sv_loop\.js ran for \d+ seconds", None),
    "plugin_top_level": ({"top.js": TOPLEVEL_JS}, 'Project.SetOSPlugin ("{dir}/top.js");',
                         r"The script plug-in top\.js ran for \d+ seconds", None),
    "rtos_init": ({"rtos_init.js": RTOS_JS}, 'Project.SetOSPlugin ("{dir}/rtos_init.js");',
                  r"The function init\(\) of the script plug-in rtos_init\.js ran for \d+ seconds", None),
    "opens_itself": ({}, 'File.Open ("{dir}/hostile.vxdebug");',
                     r"hostile\.vxdebug is not opened: the project .*hostile\.vxdebug is still loading", None),
}


class _Program(pc.Program):
    """The program with the project as its first argument: it opens the
    project named first on its command line."""

    def __init__(self, project):
        self.dir = tempfile.mkdtemp(prefix="zelta-hostile-run-")
        run = os.path.join(self.dir, "run")
        os.mkdir(run, 0o700)
        self.logfile = os.path.join(self.dir, "zelta.log")
        self.port = pc._free_port()
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", HOME=self.dir, XDG_RUNTIME_DIR=run,
                   XDG_CONFIG_HOME=os.path.join(self.dir, "config"))
        self.stderr = open(os.path.join(self.dir, "stderr.txt"), "wb")
        self.proc = subprocess.Popen([pc.PROGRAM, project, "-port", str(self.port), "-logfile", self.logfile,
                                      "-loginterval", "0"],
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=self.stderr, env=env)


class HostileInputs(unittest.TestCase):
    def run_case(self, name):
        files, body, told, absent = CASES[name]
        folder = tempfile.mkdtemp(prefix="zelta-hostile-")
        self.addCleanup(shutil.rmtree, folder, True)
        for fname, text in files.items():
            with open(os.path.join(folder, fname), "w") as f:
                f.write(text)
        project = os.path.join(folder, "hostile.vxdebug")
        with open(project, "w") as f:
            f.write("void OnProjectLoad (void) {\n  Util.Log (\"hostile start\");\n  %s\n}\n"
                    % body.replace("{dir}", folder))
        p = _Program(project)
        self.addCleanup(p.stop)
        c = p.connect()
        self.addCleanup(c.close)
        self.assertRegex(c.greeting(), pc.GREETING)
        self.assertTrue(p.wait_log(r"Hostile start$"), p.log()[-2000:])
        start = time.monotonic()
        before = p.rss_mib()
        c.send(b'Util.Log ("alive")\n')
        peak = before
        answered = False
        while time.monotonic() - start < 2 * pc.WAIT:
            peak = max(peak, p.rss_mib())
            if re.search(r"Alive$", p.log(), re.M):
                answered = True
                break
            self.assertIsNone(p.proc.poll())
            time.sleep(0.05)
        took = time.monotonic() - start
        sys.stderr.write("%s: answered after %.1f s, memory %.0f MiB then, %.0f MiB at most\n"
                         % (name, took, before, peak))
        self.assertTrue(answered, p.log()[-3000:])
        self.assertLess(took, ANSWER_S, p.log()[-3000:])
        self.assertLess(peak - before, MEMORY_MB)
        log = p.log()
        if told:
            self.assertRegex(log, told)
        if absent:
            self.assertNotRegex(log, absent)


def _add_tests():
    for case in CASES:
        setattr(HostileInputs, "test_" + case, lambda self, case=case: self.run_case(case))


_add_tests()

if __name__ == "__main__":
    unittest.main(verbosity=2)
