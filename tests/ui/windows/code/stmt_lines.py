#!/usr/bin/python3
"""Prints the statement lines of one source file as the line program gives
them: every line that some row with is_stmt set names, one per output line,
in increasing order.
Usage: stmt_lines.py ELF FILE_BASENAME"""
import os
import sys

from elftools.elf.elffile import ELFFile


def main():
    path, name = sys.argv[1], sys.argv[2]
    lines = set()
    with open(path, 'rb') as f:
        dwarf = ELFFile(f).get_dwarf_info()
        for cu in dwarf.iter_CUs():
            prog = dwarf.line_program_for_CU(cu)
            if prog is None:
                continue
            ver = prog.header.version
            files = prog.header.file_entry
            for entry in prog.get_entries():
                st = entry.state
                if st is None or st.end_sequence or not st.is_stmt:
                    continue
                idx = st.file if ver >= 5 else st.file - 1
                fname = files[idx].name.decode() if 0 <= idx < len(files) else ''
                if os.path.basename(fname) == name:
                    lines.add(st.line)
    for line in sorted(lines):
        print(line)


main()
