#!/usr/bin/env python3
"""check_numbers.py: values that have names are compared by their names.

Each rule below is a field or an argument whose values an enumeration
names (DWARF tags, location piece kinds, breakpoint and call-frame states,
the timeline's transition kinds, the highlighter's lexer states, the LZMA
coder's phases and symbol kinds, ELF numbers, script completions, plug-in
types, semihosting operations). Compared with, or set to, a bare number, the
reader cannot tell which value is meant, nor whether two lists of numbers
differ on purpose. Zero is allowed where the rule says so (an empty or
cleared value). Comments and string literals are not read.

Usage: check_numbers.py [repository root]. Prints every finding and exits
with 1 when there is one.
"""
import os
import re
import sys

from code_text import code_only

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))

# A comparison or an assignment, then the number.
OP = r"\s*(?:==|!=|<=|>=|<|>|=(?!=))\s*"
NUMBER = r"(?:0x[0-9a-fA-F]+|\d+)\b"
NONZERO = r"(?:0x0*[1-9a-fA-F][0-9a-fA-F]*|[1-9]\d*)\b"

# name, folder prefix below src/ ("" every folder), pattern, the names to use
RULES = [
    ("a DWARF tag", "", r"\b(?:typeTag|[a-z]\w*Tag|tag)" + OP + NONZERO, "DW_TAG_*"),
    ("a DWARF tag", "", r"\b[a-zA-Z_]*[tT]ags\s*\[\s*\d*\s*\]\s*=\s*\{[^}]*?\b(?:0x[0-9a-fA-F]+|\d+)\b", "DW_TAG_*"),
    ("a location piece's kind", "",
     r"(?:pieces\[[^\]]*\]\.kind|\binnerKind)" + OP + NUMBER + r"|_OnePiece\(\s*\d", "LOC_*"),
    ("a call frame value's state", "", r"\b(?:RetAddrState|FrameBaseState|PCState|SPState|CFAState)" + OP + NUMBER,
     "CF_VALID, CF_INVALID, CF_UNKNOWN"),
    ("a breakpoint's state", "", r"\b(?:State|bpState|tpState)\s*(?:==|!=)\s*" + NUMBER, "BP_STATE_*"),
    ("a timeline transition kind", "ui/windows/timeline/tl_", r"\bkind" + OP + NUMBER, "TL_TR_*"),
    ("a lexer state", "proginfo/highlight", r"\bstate" + OP + NUMBER, "the lexer's state names"),
    ("an LZMA phase or symbol kind", "foundation/compress/",
     r"(?:->|\.)state" + OP + NUMBER + r"|\bkind" + OP + NUMBER + r"|LZMA_NextState\([^,]+,\s*\d",
     "LZMA_DEC_*, LZMA_MF_*, LZMA_SYM_*, LZMA_AFTER_*"),
    ("an ELF symbol type", "", r"info\s*&\s*0xF\)\s*(?:==|!=)\s*" + NUMBER, "ELF_STT_*"),
    ("an ELF section flag", "", r"SectionFlags\([^)]*\)\s*&\s*" + NUMBER, "ELF_SHF_*"),
    ("an ELF machine", "", r"GetMachine\w*\([^)]*\)\s*(?:==|!=)\s*" + NUMBER, "ELF_EM_*"),
    ("a script completion's type", "plugins/", r"(?:\.|->)type\s*(?:==|!=)\s*" + NUMBER, "ES_COMPLETION_*"),
    ("a script completion's type", "ecmascript/", r"\b(?:r|c|result|completion)\.type" + OP + NUMBER,
     "ES_COMPLETION_*"),
    ("a plug-in type", "", r"\(PLUGIN_TYPES\)\s*\d", "PLUGIN_TYPE_CORE, PLUGIN_TYPE_NATIVE"),
    ("a semihosting operation", "ui/windows/console/semi", r"\boperation\s*(?:==|!=)\s*" + NUMBER,
     "SEMIHOST_SYS_*"),
]


def findings(root):
    src = os.path.join(root, "src")
    found = []
    compiled = [(name, prefix, re.compile(pattern), names) for name, prefix, pattern, names in RULES]
    for base, _, files in sorted(os.walk(src)):
        for f in sorted(files):
            if not f.endswith((".h", ".cpp", ".c", ".hpp")):
                continue
            full = os.path.join(base, f)
            rel = os.path.relpath(full, src).replace(os.sep, "/")
            text = code_only(open(full, encoding="utf-8", errors="replace").read())
            for name, prefix, pattern, names in compiled:
                if not rel.startswith(prefix):
                    continue
                for m in pattern.finditer(text):
                    line = text.count("\n", 0, m.start()) + 1
                    found.append(f"src/{rel}:{line}: {name} as a bare number ('{m.group(0).strip()}'): use {names}")
    return found


if __name__ == "__main__":
    result = findings(ROOT)
    for f in result:
        print(f)
    if not result:
        print("check_numbers: clean")
    sys.exit(1 if result else 0)
