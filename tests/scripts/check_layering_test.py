#!/usr/bin/env python3
"""The layering check fed each wrong form it must refuse, and the right
forms beside them that it must let through, each in a small tree of its own.

Usage: check_layering_test.py <path of scripts/check_layering.py>"""
import os
import sys
import tempfile

import script_check

SCRIPT = sys.argv[1]

# A tree with three subsystems in build order, each with a header.
BASE = {
    "src/CMakeLists.txt": "set(ZELTA_SUBSYSTEMS\n  foundation\n  trace\n  ui/mainwindow\n)\n",
    "src/foundation/types.h": "#pragma once\n",
    "src/trace/store.h": "#pragma once\n#include \"foundation/types.h\"\n",
    "src/ui/mainwindow/mainwindow_calls.h": "#pragma once\nstruct CMainWindow {\n  int x;\n};\n",
    "tests/common/services_guard.h": "inline void Install() { TRACE_SetServices(nullptr); }\n",
}

# name, added files, a text the findings must hold (None: the tree is clean)
CASES = [
    ("the tree as it is", {}, None),
    ("a relative include into a later folder",
     {"src/trace/a.cpp": '#include "../ui/mainwindow/mainwindow_calls.h"\n'}, "of the later subsystem 'ui/mainwindow'"),
    ("an angle-bracket include of a later folder",
     {"src/trace/b.cpp": "#include <ui/mainwindow/mainwindow_calls.h>\n"}, "of the later subsystem 'ui/mainwindow'"),
    ("a relative include of the folder's own header",
     {"src/trace/c.cpp": '#include "store.h"\n#include "../foundation/types.h"\n'}, None),
    ("a system header in angle brackets", {"src/trace/d.cpp": "#include <vector>\n#include <QString>\n"}, None),
    ("a one-line definition of a later subsystem's class",
     {"src/trace/e.h": "struct CMainWindow { int x; };\n"}, "owned by the later subsystem 'ui/mainwindow'"),
    ("a definition over several lines", {"src/trace/f.h": "class CMainWindow\n{\n};\n"},
     "owned by the later subsystem 'ui/mainwindow'"),
    ("a forward declaration and a pointer", {"src/trace/g.h": "struct CMainWindow;\nstruct CMainWindow* g_main;\n"}, None),
    ("a same-name class of a later folder",
     {"src/trace/h.h": "struct Twin {\n};\n", "src/ui/mainwindow/twin.h": "struct Twin {\n};\n"},
     "class 'Twin' is defined here and again"),
    ("one-line structs local to functions",
     {"src/trace/i.cpp": "void F() {\n  struct Item { int a; };\n}\n",
      "src/ui/mainwindow/j.cpp": "void G() {\n  struct Item { int b; };\n}\n"}, None),
    ("a test that installs a table by hand",
     {"tests/trace/k_test.cpp": "void T() { TRACE_SetServices(&fake); }\n"}, "installs a service table by hand"),
    ("a test that restores a table by hand",
     {"tests/trace/l_test.cpp": "void T() {\n  TRACE_SetServices(saved);\n}\n"}, "installs a service table by hand"),
    ("a test through the guard",
     {"tests/trace/m_test.cpp": "TEST_ServicesGuard<TRACE_SERVICES> g(TRACE_SetServices, TRACE_GetServices);\n"}, None),
    ("a window that installs a callback in its constructor",
     {"src/ui/mainwindow/n.cpp": "CView::CView() {\n  TRACE_SetReportCallback(Report);\n}\n"},
     "installs 'TRACE_SetReportCallback' outside src/app"),
    ("a one-line function that installs a table",
     {"src/ui/mainwindow/o.cpp": "void Init() { TRACE_SetServices(&table); }\n"},
     "installs 'TRACE_SetServices' outside src/app"),
    ("an install handed on as a result",
     {"src/ui/mainwindow/p.cpp": "const X* F() {\n  return TRACE_SetHost(&host);\n}\n"},
     "installs 'TRACE_SetHost' outside src/app"),
    ("the setters' own declarations and definitions",
     {"src/trace/q.h": "void TRACE_SetReportCallback(TRACE_REPORT_FN report);\n"
                       "const TRACE_CALLS* TRACE_SetCalls(const TRACE_CALLS* calls);\n",
      "src/trace/q.cpp": "void TRACE_SetReportCallback(TRACE_REPORT_FN report) { _report = report; }\n"
                         "static void TRACE_SetLogSink(TRACE_SINK sink) {\n}\n"}, None),
    ("command slots of one call each, a braced list, a ';' in a text and in a comment",
     {"src/ui/mainwindow/r.cpp": "void CMainWindow::OnActionATriggered() { STATE_A(); }\n"
                                 "void CMainWindow::OnActionBTriggered(QString n) {\n  MWCMD_B(this, n);  // a; b;\n}\n"
                                 "void CMainWindow::OnActionCTriggered() { CMD_Execute(1, {QStringLiteral(\"x;y\")}); }\n"
                                 "void CMainWindow::Other() { a(); b(); }\n"}, None),
    ("a command slot with a guard before its call",
     {"src/ui/mainwindow/s.cpp": "void CMainWindow::OnActionDTriggered() {\n  if (!Check()) return;\n  Do();\n}\n"},
     "the slot CMainWindow::OnActionDTriggered is not one statement"),
    ("a command slot that is one if",
     {"src/ui/mainwindow/t.cpp": "void CMainWindow::OnActionETriggered() { if (ok) Do(); }\n"},
     "the slot CMainWindow::OnActionETriggered is not one statement"),
    ("a command slot whose call carries a lambda's statements",
     {"src/ui/mainwindow/u.cpp": "void CMainWindow::OnActionFTriggered() { Run([] { a(); b(); }); }\n"},
     "the slot CMainWindow::OnActionFTriggered is not one statement"),
    ("a table of the main window's calls on the windows below it, back",
     {"src/ui/mainwindow/v.h": "struct MWCMD_SERVICES {\n  void (*showMemory)(CWindow* w, U64 a, U64 n);\n};\n"},
     "'MWCMD_SERVICES' is a table of calls from the main window into the windows below it"),
    ("a test that fakes it through the guard",
     {"tests/trace/w_test.cpp": "TEST_ServicesGuard<X> g(MWCMD_SetServices, MWCMD_GetServices);\n"},
     "the main window calls them directly"),
    ("the direct calls and a name that only starts the same",
     {"src/ui/mainwindow/x.cpp": "void F() { MW_ShowMemory(w, 1, 4); MWCMD_SERVICES_OLD = 0; MWCMD_WatchQuick(w); }\n"},
     None),
    ("the wiring's installs",
     {"src/app/wiring.cpp": "void APP_Install() {\n  TRACE_SetServices(&t);\n  TRACE_SetReportCallback(R);\n}\n"},
     None),
]


def run(files):
    with tempfile.TemporaryDirectory() as root:
        for path, text in {**BASE, **files}.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w") as f:
                f.write(text)
        return script_check.run(SCRIPT, root)


for name, files, finding in CASES:
    script_check.expect(name, *run(files), finding)
script_check.finish()
