#!/usr/bin/env python3
"""Hostile inputs in the real program, off-screen, through a project's
OnProjectLoad: project script loops that call commands, script plug-ins
whose code never returns, a project that opens itself while it loads, and
register description files with a chain of 20,000 "derivedFrom" links,
nested arrays of 65,536 x 65,536 registers and a "derivedFrom" cycle.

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


def _svd(peripherals):
    return ('<?xml version="1.0"?>\n<device><name>T</name><size>32</size><peripherals>%s'
            '</peripherals></device>\n' % peripherals)


# 20,000 peripherals, each derived from the one before (4 MB); P0 has the
# register R, so every one has it.
SVD_CHAIN = _svd("<peripheral><name>P0</name><baseAddress>0x40000000</baseAddress><registers><register><name>R</name>"
                 "</register></registers></peripheral>" +
                 "".join('<peripheral derivedFrom="P%d"><name>P%d</name><baseAddress>0x%X</baseAddress></peripheral>'
                         % (i - 1, i, 0x40000000 + 0x400 * i) for i in range(1, 20000)))
# An array of 65,536 clusters of 65,536 registers each.
SVD_NESTED = _svd("<peripheral><name>P</name><baseAddress>0x40000000</baseAddress><registers><cluster><name>C%s</name>"
                  "<dim>65536</dim><dimIncrement>0x40000</dimIncrement><register><name>R%s</name><dim>65536</dim>"
                  "<dimIncrement>4</dimIncrement></register></cluster><register><name>S</name>"
                  "<addressOffset>0x10</addressOffset></register></registers></peripheral>")
# Three peripherals derived from each other in a ring, beside a sound one.
SVD_CYCLE = _svd('<peripheral derivedFrom="C"><name>A</name></peripheral>'
                 '<peripheral derivedFrom="A"><name>B</name></peripheral>'
                 '<peripheral derivedFrom="B"><name>C</name></peripheral>'
                 '<peripheral><name>K</name><baseAddress>0x40010000</baseAddress><registers><register><name>R</name>'
                 '<addressOffset>8</addressOffset></register></registers></peripheral>')
# 20,000 registers of one peripheral, each derived from the one before;
# R0 has the field F, so every one has it.
SVD_REGISTER_CHAIN = _svd("<peripheral><name>K</name><baseAddress>0x40000000</baseAddress><registers>"
                          "<register><name>R0</name><fields><field><name>F</name><bitOffset>3</bitOffset>"
                          "<bitWidth>2</bitWidth></field></fields></register>" +
                          "".join('<register derivedFrom="R%d"><name>R%d</name><addressOffset>0x%X</addressOffset>'
                                  '</register>' % (i - 1, i, 4 * i) for i in range(1, 20000)) +
                          "</registers></peripheral>")
# Registers derived from each other in a ring, beside a sound one.
SVD_REGISTER_CYCLE = _svd('<peripheral><name>K</name><baseAddress>0x40010000</baseAddress><registers>'
                          '<register derivedFrom="B"><name>A</name></register>'
                          '<register derivedFrom="A"><name>B</name></register>'
                          '<register><name>S</name><addressOffset>8</addressOffset></register>'
                          '</registers></peripheral>')
SVD_LOAD = 'Project.SetDevice ("VexoSim-CM3");\n  Project.AddSvdFile ("{dir}/%s");'
# A disassembly plug-in whose getInstInfo() never returns, asked about every
# instruction of the demo program (its patterns match every instruction).
DASM_JS = ("function init() { Debug.enableOverrideInst([0, 0], [0, 0]); "
           "Debug.enableOverrideInst([0, 0, 0, 0], [0, 0, 0, 0]); }\n"
           "function printInstAsm(address, aInst, mode) { return undefined; }\n"
           "function getInstInfo(address, aInst, mode) { for (;;) {} }\n")
with open(pc.PROJECT) as _demo:
    DEMO_ELF = re.search(r'File\.Open \("([^"]+)"\)', _demo.read()).group(1)

# name: (files {name: text}, OnProjectLoad body ({dir} is the folder), log
# pattern that names what was stopped or refused, pattern that must not be
# in the log[, an automation line and the pattern of its answer])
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
    # Register description files: the program answers, within bounds, and
    # says what it refused; a sound chain loads whole.
    "svd_chain": ({"chain.svd": SVD_CHAIN}, SVD_LOAD % "chain.svd", None, r"SVD file .*chain\.svd",
                  ('Register.Addr ("Peripherals.P19999.R")', r"// returns 0x41387C00\r?$")),
    "svd_nested": ({"nested.svd": SVD_NESTED}, SVD_LOAD % "nested.svd",
                   r"SVD file .*nested\.svd.*: array of 65536 elements of \d+ nodes each refused", None),
    "svd_cycle": ({"cycle.svd": SVD_CYCLE}, SVD_LOAD % "cycle.svd",
                  r"SVD file .*cycle\.svd.*: \"derivedFrom\" forms a cycle:", None),
    "svd_register_chain": ({"regchain.svd": SVD_REGISTER_CHAIN}, SVD_LOAD % "regchain.svd", None,
                           r"SVD file .*regchain\.svd",
                           ('Register.Addr ("Peripherals.K.R19999")', r"// returns 0x4001387C\r?$")),
    "svd_register_cycle": ({"regcycle.svd": SVD_REGISTER_CYCLE}, SVD_LOAD % "regcycle.svd",
                           r"SVD file .*regcycle\.svd.*: \"derivedFrom\" forms a cycle: <register> \"A\"", None),
    # Expressions: length is no nesting; a megabyte of terms is refused at once.
    "flat_sum": ({}, "", None, None, ('Elf.GetExprValue ("%s")' % "+".join(["1"] * 1001), r"// returns 0x3E9\r?$")),
    "huge_sum": ({}, "", None, None, ('Elf.GetExprValue ("%s")' % "+".join(["1"] * 400000),
                                      r"\): Error parsing expression\r?$")),
    # Added before the device is chosen: read, and reported, once it is.
    "svd_before_device": ({"cycle.svd": SVD_CYCLE},
                          'Project.AddSvdFile ("{dir}/cycle.svd");\n  Project.SetDevice ("VexoSim-CM3");',
                          r"(?s)cycle\.svd.* is read once the target device is chosen.*"
                          r"SVD file .*cycle\.svd.*: \"derivedFrom\" forms a cycle:", None),
    # Stopped once, then disabled: the built-in disassembler answers the rest.
    "dasm_getinstinfo": ({"dasm_loop.js": DASM_JS},
                         'Project.SetDevice ("VexoSim-CM3");\n  File.Open ("%s");\n'
                         '  Project.SetDisassemblyPlugin ("{dir}/dasm_loop.js");' % DEMO_ELF,
                         r"dasm_loop\.js is disabled for this session after a stopped call: the built-in disassembler "
                         r"is used",
                         r"(?s)getInstInfo\(\) of the script plug-in dasm_loop\.js ran for .*"
                         r"getInstInfo\(\) of the script plug-in dasm_loop\.js ran for "),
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
        files, body, told, absent = CASES[name][:4]
        question = CASES[name][4] if len(CASES[name]) > 4 else None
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
        sampler = pc._MemorySampler(p)
        before = sampler.peak
        answered = c.round_trip("alive", 2 * pc.WAIT)
        took = time.monotonic() - start
        peak = sampler.stop()
        self.assertIsNone(p.proc.poll())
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
        if question:
            c.send(question[0].encode() + b"\n")
            self.assertTrue(c.wait_text(question[1]), c.text()[-2000:])


def _hex_record(kind, address, data):
    b = [len(data), (address >> 8) & 0xFF, address & 0xFF, kind] + list(data)
    return ":%s%02X\n" % ("".join("%02X" % x for x in b), -sum(b) & 0xFF)


class SpreadDownload(unittest.TestCase):
    def test_hex_of_bytes_far_apart(self):
        """A HEX file of 200,000 one-byte records, each behind its own
        extended linear address record: the download answers, and the
        memory follows the bytes, not their spread over 4 GiB."""
        p = pc.Program()
        self.addCleanup(p.stop)
        path = os.path.join(p.dir, "spread.hex")
        with open(path, "w") as f:
            for i in range(200000):
                f.write(_hex_record(4, 0, [(i % 65536) >> 8, i & 0xFF]))
                f.write(_hex_record(0, (i // 65536) * 0x100, [i & 0xFF]))
            f.write(":00000001FF\n")
        c = p.connect()
        self.addCleanup(c.close)
        self.assertRegex(c.greeting(), pc.GREETING)
        c.send(b'File.Open ("%s")\n' % path.encode())
        self.assertTrue(c.round_trip("opened", pc.WAIT), c.text()[-2000:])
        sampler = pc._MemorySampler(p)
        before = sampler.peak
        start = time.monotonic()
        c.send(b"Debug.Start ()\n")
        self.assertTrue(p.wait_log(r"Flash download failed: .* lies outside the device's memory", pc.WAIT),
                        p.log()[-3000:])
        answered = c.round_trip("downloaded", pc.WAIT)
        took = time.monotonic() - start
        peak = sampler.stop()
        sys.stderr.write("hex_of_bytes_far_apart: answered after %.1f s, memory %.0f MiB then, %.0f MiB at most\n"
                         % (took, before, peak))
        self.assertTrue(answered, c.text()[-2000:])
        self.assertLess(took, ANSWER_S)
        self.assertLess(peak - before, MEMORY_MB)


def _add_tests():
    for case in CASES:
        setattr(HostileInputs, "test_" + case, lambda self, case=case: self.run_case(case))


_add_tests()

if __name__ == "__main__":
    unittest.main(verbosity=2)
