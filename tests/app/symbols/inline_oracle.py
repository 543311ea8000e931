#!/usr/bin/python3
"""Prints, one per line, "name start" for every inline expansion with code in
an ELF file: the name of the function expanded (through abstract origin and
specification) and the lowest address of the expansion, in hexadecimal."""
import sys

from elftools.elf.elffile import ELFFile


def origin_name(die):
    seen = 0
    while die is not None and seen < 8:
        if 'DW_AT_name' in die.attributes:
            return die.attributes['DW_AT_name'].value.decode()
        nxt = None
        for attr in ('DW_AT_abstract_origin', 'DW_AT_specification'):
            if attr in die.attributes:
                nxt = die.get_DIE_from_attribute(attr)
                break
        die = nxt
        seen += 1
    return None


def ranges_of(die, dwarf, cu):
    attrs = die.attributes
    if 'DW_AT_low_pc' in attrs and 'DW_AT_high_pc' in attrs:
        low = attrs['DW_AT_low_pc'].value
        high = attrs['DW_AT_high_pc']
        end = high.value if high.form == 'DW_FORM_addr' else low + high.value
        return [(low, end)]
    if 'DW_AT_ranges' in attrs:
        rl = dwarf.range_lists()
        if rl is None:
            return []
        base = cu.get_top_DIE().attributes.get('DW_AT_low_pc')
        base = base.value if base else 0
        out = []
        for e in rl.get_range_list_at_offset(attrs['DW_AT_ranges'].value, cu=cu):
            if hasattr(e, 'begin_offset'):
                if getattr(e, 'is_absolute', False):
                    out.append((e.begin_offset, e.end_offset))
                else:
                    out.append((base + e.begin_offset, base + e.end_offset))
            elif hasattr(e, 'base_address'):
                base = e.base_address
        return out
    return []


def main():
    with open(sys.argv[1], 'rb') as f:
        elf = ELFFile(f)
        dwarf = elf.get_dwarf_info()
        for cu in dwarf.iter_CUs():
            for die in cu.iter_DIEs():
                if die.tag != 'DW_TAG_inlined_subroutine':
                    continue
                rs = [r for r in ranges_of(die, dwarf, cu) if r[1] > r[0] and r[0] != 0]
                name = origin_name(die)
                if rs and name:
                    print(name, hex(min(r[0] for r in rs)))


main()
