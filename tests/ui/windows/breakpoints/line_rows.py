#!/usr/bin/python3
"""Prints the code addresses of a source line as the line program gives
them: the rows whose file or line differ from the previous row's.
Usage: line_rows.py ELF FILE_BASENAME LINE"""
import os
import sys

from elftools.elf.elffile import ELFFile


def main():
    path, name, line = sys.argv[1], sys.argv[2], int(sys.argv[3])
    with open(path, 'rb') as f:
        dwarf = ELFFile(f).get_dwarf_info()
        for cu in dwarf.iter_CUs():
            prog = dwarf.line_program_for_CU(cu)
            if prog is None:
                continue
            ver = prog.header.version
            files = prog.header.file_entry
            prev = None
            for entry in prog.get_entries():
                st = entry.state
                if st is None:
                    continue
                if st.end_sequence:
                    prev = None
                    continue
                idx = st.file if ver >= 5 else st.file - 1
                fname = files[idx].name.decode() if 0 <= idx < len(files) else ''
                key = (fname, st.line)
                if key != prev and os.path.basename(fname) == name and st.line == line:
                    print('0x%x' % st.address)
                prev = key


main()
