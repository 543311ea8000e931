#!/usr/bin/env python3
"""check_layering.py: the layering rule of the source tree, checked.

A folder of src/ may include headers of its own subsystem and of the
subsystems before it in ZELTA_SUBSYSTEMS (src/CMakeLists.txt), never of a
later one; tests/<subsystem> likewise. Includes are read in both forms
("..." and <...>), and a relative path is followed from the including
file's folder, where the compiler looks first. Tests install service tables
only through TEST_ServicesGuard; in src/, only src/app installs a table or
a callback (a call of X_Set...Services, ...Callback, ...Host, ...Sink,
...Provider, ...Calls, ...Makers or ...Hooks). A lower folder
never defines a class or function that a later subsystem owns: neither one
of the names listed below, nor a class that a later folder defines as well
(a same-name stand-in), nor a weak symbol. Each command slot of the main
window (CMainWindow::OnAction...Triggered) is one statement: the command's
work lives in a named function of the library that owns what it changes.
The main window's peer table (MW_PEER_CALLS) carries only calls on the
subsystems after it, and no table carries its calls on the windows below
it (MWCMD_SERVICES is gone for good).

The folders show the build order: every folder of src/ that holds more
than one subsystem (ui, ui/windows, device) holds one unbroken stretch of
ZELTA_SUBSYSTEMS, so a reader sees from the tree which code may include
which.

Usage: check_layering.py [repository root]. Prints every finding and exits
with 1 when there is one.
"""
import os
import re
import sys

from code_text import code_only

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))

# Names whose owner is a later subsystem than some folders that once stood
# in for them: regular expression of the name -> owning subsystem.
OWNED = [
    (r"CMainWindow|GetMainWindow|DestroyMainWindow", "ui/mainwindow"),
    (r"CProject|UpdateProjectFileSettings|SYSVAR_\w+|SESSION_\w+|APP_EditSysVar|APP_EditPreference", "project"),
    (r"CMD_Execute|CMD_BindActions|CAutomationTask", "commands"),
    (r"SCR_\w+|ScriptEventTable", "script"),
    (r"CDeviceDataManager", "expr"),
    (r"CConsoleWindow", "ui/windows/console"),
    (r"CSourceFilesWindow|CSourceFilesDataModel|SRCWIN_\w+", "ui/windows/code"),
    (r"COREHOST_\w+|CoreState|CORE_STATE|CallStack\w+", "core"),
    (r"CAppConsole|GUI_SetFont|GUI_GetAppFont", "ui/widgets"),
    (r"RegisterWindow\w+", "ui/windows/registers"),
]


def subsystems():
    text = open(os.path.join(ROOT, "src", "CMakeLists.txt")).read()
    m = re.search(r"set\(ZELTA_SUBSYSTEMS(.*?)\)", text, re.S)
    return m.group(1).split()


SUBS = subsystems()


def owner_of(path):
    """The subsystem a path below src/, tests/ or bench/ belongs to (longest match), or None."""
    best = None
    for s in SUBS:
        if path == s or path.startswith(s + "/"):
            if best is None or len(s) > len(best):
                best = s
    return best


def sources(top):
    for base, _, files in os.walk(os.path.join(ROOT, top)):
        for f in files:
            if f.endswith((".h", ".cpp", ".c", ".hpp")):
                full = os.path.join(base, f)
                yield os.path.relpath(full, os.path.join(ROOT, top)), full


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", lambda m: "\n" * m.group(0).count("\n"), text, flags=re.S)
    return re.sub(r"//[^\n]*", "", text)


findings = []

# A class or struct definition: its body opens on the line (a one-line
# "struct X { int x; };" too), or the line goes on without ending in ';' (the
# body follows on the next lines). "struct X;" and "struct X* p;" declare.
CLASS_DEF = r"^\s*(?:class|struct)\s+{name}\b(?:[^;{{]*\{{|[^;]*$)"

# 0. each folder's subsystems are one unbroken stretch of the build order
folders = {}   # folder -> indices of the subsystems at or below it
for i, s in enumerate(SUBS):
    parts = s.split("/")
    for depth in range(1, len(parts) + 1):
        folders.setdefault("/".join(parts[:depth]), []).append(i)
for folder, idx in sorted(folders.items()):
    if idx[-1] - idx[0] + 1 != len(idx):
        between = [SUBS[j] for j in range(idx[0], idx[-1] + 1) if j not in idx]
        findings.append(f"src/CMakeLists.txt: the subsystems of src/{folder} are not one stretch of "
                        f"ZELTA_SUBSYSTEMS: {', '.join(between)} come between them")

# Both forms: a path in angle brackets reaches a source folder through an
# include root as well as a quoted one does.
INCLUDE = re.compile(r'^\s*#\s*include\s*["<]([^">]+)[">]', re.M)
SRC = os.path.join(ROOT, "src")


def include_owners(full, name):
    """The subsystems an include may reach: the path as an include root reads
    it, and the path taken from the including file's own folder (where the
    compiler looks first for a quoted name, so "../ui/x.h" from src/trace
    reaches src/ui whatever the include roots are)."""
    owners = [owner_of(os.path.normpath(name))] if not name.startswith(".") else []
    beside = os.path.normpath(os.path.join(os.path.dirname(full), name))
    if beside.startswith(SRC + os.sep) and os.path.exists(beside):
        owners.append(owner_of(os.path.dirname(os.path.relpath(beside, SRC))))
    return [o for o in owners if o]

# 1. includes that point the wrong way (benchmarks may set layers side by side)
for top in ("src", "tests"):
    for rel, full in sources(top):
        own = owner_of(os.path.dirname(rel))
        if own is None:
            continue
        text = open(full, errors="replace").read()
        for m in INCLUDE.finditer(text):
            for target in include_owners(full, m.group(1)):
                if SUBS.index(target) > SUBS.index(own):
                    line = text.count("\n", 0, m.start()) + 1
                    findings.append(f"{top}/{rel}:{line}: includes \"{m.group(1)}\" of the later subsystem "
                                    f"'{target}' from '{own}'")
                    break

# 2. definitions of later subsystems' names in lower folders
defs = {}   # class name -> set of subsystems defining it
for rel, full in sources("src"):
    own = owner_of(os.path.dirname(rel))
    if own is None:
        continue
    text = strip_comments(open(full, errors="replace").read())
    for n, line in enumerate(text.split("\n"), 1):
        if "__attribute__((weak))" in line:
            findings.append(f"src/{rel}:{n}: weak symbol (install a service table instead)")
        m = re.match(CLASS_DEF.format(name=r"(\w+)"), line)
        # A one-line struct inside a function is that function's own.
        if m and (";" not in line or not line[:1].isspace()):
            defs.setdefault(m.group(1), {}).setdefault(own, f"src/{rel}:{n}")
        for pattern, owner in OWNED:
            if owner not in SUBS or SUBS.index(own) >= SUBS.index(owner):
                continue
            name = rf"(?:{pattern})"
            if (re.match(CLASS_DEF.format(name=name), line)
                    or re.match(rf"^[A-Za-z_][\w:<>,\*&\s]*?\b{name}\s*\([^;]*$", line)
                    or re.match(rf"^[A-Za-z_][\w:<>,\*&\s]*?\b{name}\s*(=|\[)", line)
                    or re.match(rf"^\s*namespace\s+Core\b", line) and owner == "core"):
                findings.append(f"src/{rel}:{n}: defines '{line.strip()[:60]}', owned by the later "
                                f"subsystem '{owner}', in '{own}'")
for name, where in defs.items():
    if len(where) > 1:
        order = sorted(where, key=SUBS.index)
        for lower in order[:-1]:
            findings.append(f"{where[lower]}: class '{name}' is defined here and again in the later "
                            f"subsystem '{order[-1]}' ({where[order[-1]]})")

# 3. tests install fakes only through TEST_ServicesGuard: a table set by hand
# stays installed when an ASSERT_ returns before the restore, and the next
# test in the process meets a dangling table
SET_BY_HAND = re.compile(r"\b\w+_SetServices\s*\(")
GUARD = os.path.join("common", "services_guard.h")
for top in ("tests",):
    for rel, full in sources(top):
        if rel == GUARD:
            continue
        text = strip_comments(open(full, errors="replace").read())
        for n, line in enumerate(text.split("\n"), 1):
            if SET_BY_HAND.search(line):
                findings.append(f"{top}/{rel}:{n}: installs a service table by hand "
                                f"(use TEST_ServicesGuard, tests/common/services_guard.h)")

# 4. only src/app installs: a call of a module's setter for its service
# table, callback, host, sink, provider, calls, makers or hooks elsewhere in
# src/ would join two layers behind the wiring's back, and only once the
# code that calls it has run (a window's constructor, say). A declaration or
# definition of the setter, in its own module, is no install.
INSTALL = re.compile(r"\b([A-Z][A-Z0-9]*_Set\w*(?:Services|Callback|Host|Sink|Provider|Calls|Makers|Hooks))\s*\(")
DECLARES = re.compile(r"[A-Za-z_][\w:<>,\s\*&]*[\s\*&]")   # a return type before the name
for rel, full in sources("src"):
    if rel.split(os.sep)[0] == "app":
        continue
    text = strip_comments(open(full, errors="replace").read())
    for n, line in enumerate(text.split("\n"), 1):
        for m in INSTALL.finditer(line):
            before = line[:m.start()]
            if (before and not before[0].isspace() and DECLARES.fullmatch(before)
                    and not before.lstrip().startswith("return")):
                continue
            findings.append(f"src/{rel}:{n}: installs '{m.group(1)}' outside src/app "
                            f"(the wiring in src/app installs every table and callback)")

# 5. the main window's command slots are one statement each: a command's
# work is a named function of the library that owns what it changes
# (src/state for what needs no widget, the window side's own files for
# what acts on widgets), so the console, project scripts and the socket
# reach the same work as a menu entry, and a slot that grows back is seen.
# Comments and the texts of literals are blanked first; a braced list
# inside a call is no block, a lambda with a statement inside counts.
SLOT = re.compile(r"\bvoid\s+CMainWindow::(OnAction\w*Triggered)\s*\([^)]*\)\s*(?:const\s*)?\{")
CONTROL = re.compile(r"(?:if|for|while|switch|do|try|return|goto)\b|\{")


for rel, full in sources("src"):
    if not rel.endswith(".cpp"):
        continue
    raw = open(full, errors="replace").read()
    if "CMainWindow::OnAction" not in raw:
        continue
    text = code_only(raw)
    for m in SLOT.finditer(text):
        depth, j = 1, m.end()
        while j < len(text) and depth:
            depth += {"{": 1, "}": -1}.get(text[j], 0)
            j += 1
        body = text[m.end():j - 1].strip()
        count = body.count(";")
        if count == 1 and body.endswith(";") and not CONTROL.match(body):
            continue
        line = text.count("\n", 0, m.start()) + 1
        findings.append(f"src/{rel}:{line}: the slot CMainWindow::{m.group(1)} is not one statement "
                        f"({count} ';'); its work belongs in a named function (src/state, or the "
                        f"window side's own file)")

# 6. the main window's peer table points upward only: it is for what lies
# above the main window (the plug-in managers); the dialogs and windows
# below it the main window includes and calls itself. Each function src/app
# installs in MW_PEER_CALLS is defined in the installing file, and that file
# includes a header of a subsystem after ui/mainwindow; a function of a lower
# library installed directly, or an app-side wrapper of one, is refused.
PEER_TABLE = "MW_PEER_CALLS"
if "ui/mainwindow" in SUBS:
    above = set(SUBS[SUBS.index("ui/mainwindow") + 1:]) - {"app"}
    header = os.path.join(ROOT, "src", "ui", "mainwindow", "mainwindow_calls.h")
    slots = set()
    if os.path.exists(header):
        m = re.search(r"struct\s+" + PEER_TABLE + r"\s*\{(.*?)\n\};", strip_comments(open(header).read()), re.S)
        slots = set(re.findall(r"\(\s*\*\s*(\w+)\s*\)", m.group(1))) if m else set()
    for rel, full in sources(os.path.join("src", "app")):
        text = strip_comments(open(full, errors="replace").read())
        tables = set(re.findall(PEER_TABLE + r"\s*[\*&]?\s*(\w+)\s*[=;,)]", text))
        if not tables:
            continue
        reaches_above = any(t in above for inc in INCLUDE.finditer(text) for t in include_owners(full, inc.group(1)))
        for n, line in enumerate(text.split("\n"), 1):
            for m in re.finditer(r"\b(\w+)\s*(?:\.|->)\s*(\w+)\s*=\s*([\w:]+)\s*;", line):
                if m.group(1) not in tables or m.group(2) not in slots or m.group(3) == "nullptr":
                    continue
                name = m.group(3)
                defined = re.search(rf"^[A-Za-z_][\w:<>,\*&\s]*\b{re.escape(name)}\s*\((?:[^;]*$|.*\{{)", text, re.M)
                if not defined or not reaches_above:
                    findings.append(f"src/app/{rel}:{n}: {PEER_TABLE}.{m.group(2)} is given '{name}', which "
                                    f"reaches no subsystem above ui/mainwindow (the main window calls the "
                                    f"libraries below it directly)")

# 7. the main window has no table of calls into the windows and dialogs
# below it: it calls them itself (mainwindow_windowcalls.h). Such a table
# (its struct, its setter or getter) is refused wherever it appears again.
DOWN_TABLES = {"MWCMD_SERVICES": "MWCMD"}
for top in ("src", "tests", "bench"):
    for rel, full in sources(top):
        text = strip_comments(open(full, errors="replace").read())
        for table, prefix in DOWN_TABLES.items():
            pattern = rf"\b(?:{table}|{prefix}_(?:Set|Get)Services)\b"
            for n, line in enumerate(text.split("\n"), 1):
                if re.search(pattern, line):
                    findings.append(f"{top}/{rel}:{n}: '{table}' is a table of calls from the main window into "
                                    f"the windows below it; the main window calls them directly")

for f in findings:
    print(f)
if findings:
    print(f"layering check: {len(findings)} finding(s)")
    sys.exit(1)
print("layering check: clean")
