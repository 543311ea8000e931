#!/usr/bin/env python3
"""The bare-number check fed each form it must refuse, and the named forms
beside them that it must let through, each in a small tree of its own; then
the project's own tree, which must be clean.

Usage: check_numbers_test.py <path of scripts/check_numbers.py> <repository root>"""
import os
import sys
import tempfile

import script_check

SCRIPT, REPO = sys.argv[1], sys.argv[2]

# name, file below src/, its text, a text the findings must hold (None: clean)
CASES = [
    ("a tag compared with a number", "expr/a.cpp", "bool F(S s) { return s.typeTag == 15; }\n", "a DWARF tag"),
    ("a tag compared with a hex number", "expr/a.cpp", "bool F(U32 dieTag) { return dieTag != 0x13; }\n",
     "a DWARF tag"),
    ("a list of tags as numbers", "expr/a.cpp", "static const U32 tags[2] = {46, 29};\n", "a DWARF tag"),
    ("a list of tags by their names", "expr/a.cpp",
     "static const U32 scopeTags[] = {DW_TAG_structure_type, DW_TAG_union_type};\n", None),
    ("a tag by its name, and an empty tag", "expr/a.cpp",
     "bool F(S s) { return s.typeTag == DW_TAG_pointer_type || s.typeTag == 0; }\n", None),
    ("a piece kind set to a number", "expr/b.cpp", "void F(L& l) { l.pieces[0].kind = 13; }\n",
     "a location piece's kind"),
    ("a piece made of a number", "expr/b.cpp", "L F() { return _OnePiece(14, 0); }\n", "a location piece's kind"),
    ("a piece kind by its name", "expr/b.cpp", "void F(L& l) { l.pieces[0].kind = LOC_PARENT_VALUE; }\n", None),
    ("a frame state compared with a number", "core/c.cpp", "bool F(const CCallFrame& f) { return f.PCState == 0; }\n",
     "a call frame value's state"),
    ("a frame state by its name", "core/c.cpp", "bool F(const CCallFrame& f) { return f.PCState == CF_VALID; }\n",
     None),
    ("a breakpoint state compared with a number", "ui/windows/trace/d.cpp", "bool F(TP tp) { return tp.State != 1; }\n",
     "a breakpoint's state"),
    ("a timeline kind compared with a number", "ui/windows/timeline/tl_engine.cpp",
     "bool F(int kind) { return kind == 3 || kind == 6; }\n", "a timeline transition kind"),
    ("the same comparison outside the timeline engine", "ui/windows/timeline/graphseries.cpp",
     "bool F(int kind) { return kind == 3; }\n", None),
    ("a lexer state set to a number", "proginfo/highlight.cpp", "void F(int& state) { state = 4; }\n",
     "a lexer state"),
    ("a decoder phase compared with a number", "foundation/compress/lzma_decode.cpp",
     "bool F(D* dec) { return dec->state >= 3; }\n", "an LZMA phase or symbol kind"),
    ("a next state of a numbered kind", "foundation/compress/lzma_rcenc.cpp",
     "U32 F(U32 st) { return LZMA_NextState(st, 0); }\n", "an LZMA phase or symbol kind"),
    ("an ELF symbol type as a number", "core/e.cpp", "bool F(const ELF_SYM* s) { return (s->info & 0xF) == 2; }\n",
     "an ELF symbol type"),
    ("an ELF section flag as a number", "core/e.cpp", "bool F(ELF_FILE* f) { return ELFAPI_GetSectionFlags(f, 1) & 4; }\n",
     "an ELF section flag"),
    ("an ELF machine as a number", "proginfo/f.cpp", "bool F() { return ELFAPI_GetMachine() == 40; }\n",
     "an ELF machine"),
    ("a script completion as a number", "plugins/g.cpp", "bool F(ESCompletion c) { return c.type == 4; }\n",
     "a script completion's type"),
    ("a plug-in type as a number", "ui/mainwindow/i.cpp", "void F() { emit PluginLoaded(p, (PLUGIN_TYPES)0); }\n",
     "a plug-in type"),
    ("a semihosting operation as a number", "ui/windows/console/semihost.cpp",
     "bool F(U32 operation) { return operation == 23; }\n", "a semihosting operation"),
    ("numbers in comments and strings", "expr/h.cpp",
     "// typeTag == 15\n/* tp.State != 1 */\nconst char* t = \"kind == 3 typeTag == 15\";\nchar q = '\"';\n", None),
]


for name, path, text, finding in CASES:
    with tempfile.TemporaryDirectory() as root:
        full = os.path.join(root, "src", path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w") as f:
            f.write(text)
        script_check.expect(name, *script_check.run(SCRIPT, root), finding)
script_check.expect("the project's tree", *script_check.run(SCRIPT, REPO), None)
script_check.finish()
