#!/usr/bin/python3
"""Prints, one per line, "name address" for every file-scope variable with a
fixed location (DW_OP_addr) in an ELF file: variables at compilation-unit
level or inside namespaces, file-local ones included, named through their
declaration where the definition refers to one; the address in hexadecimal."""
import sys

from elftools.elf.elffile import ELFFile

DW_OP_addr = 0x03
SCOPES = ('DW_TAG_compile_unit', 'DW_TAG_namespace')


def name_of(die):
    for _ in range(4):
        if 'DW_AT_name' in die.attributes:
            return die.attributes['DW_AT_name'].value.decode()
        if 'DW_AT_specification' not in die.attributes:
            return None
        die = die.get_DIE_from_attribute('DW_AT_specification')
    return None


def address_of(die):
    loc = die.attributes.get('DW_AT_location')
    if loc is None or loc.form not in ('DW_FORM_exprloc', 'DW_FORM_block1'):
        return None
    expr = loc.value
    if len(expr) == 5 and expr[0] == DW_OP_addr:
        return int.from_bytes(bytes(expr[1:5]), 'little')
    return None


def walk(die, out):
    for child in die.iter_children():
        if child.tag == 'DW_TAG_variable':
            addr = address_of(child)
            name = name_of(child)
            if addr is not None and name:
                out.add((name, addr))
        elif child.tag == 'DW_TAG_namespace':
            walk(child, out)


def main():
    with open(sys.argv[1], 'rb') as f:
        dwarf = ELFFile(f).get_dwarf_info()
        out = set()
        for cu in dwarf.iter_CUs():
            walk(cu.get_top_DIE(), out)
    for name, addr in sorted(out, key=lambda v: v[1]):
        print("%s 0x%x" % (name, addr))


main()
