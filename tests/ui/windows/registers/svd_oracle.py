#!/usr/bin/env python3
"""An independent reader of SVD files for the register tree's tests.

Prints one line per register ("R|qualified name|address") and per field
("F|qualified name|[msb:lsb]" or "[bit]") of each given file, after the
file's path and a tab, by the rules
the register window follows: dim arrays with "%s" names and dimIndex lists
or ranges, sibling and dotted "derivedFrom", clusters, peripheral groups of
two or more members, register sub-groups by groupName in the CPU section.
"""
import sys
import xml.etree.ElementTree as ET


def num(t):
    if t is None:
        return None
    t = t.strip().replace('+', '')
    if t.lower().startswith('0x'):
        return int(t[2:], 16)
    if t.startswith('#'):
        return int(t[1:], 2)
    return int(t, 10)


def text(e, tag):
    c = e.find(tag)
    return c.text.strip() if c is not None and c.text is not None else None


def merged(e, base):
    """The element with the children of its "derivedFrom" base it lacks."""
    if base is None:
        return e
    out = ET.Element(e.tag, e.attrib)
    own = {c.tag for c in e}
    for c in base:
        if c.tag not in own:
            out.append(c)
    for c in e:
        out.append(c)
    return out


def indexes(e):
    dim = num(text(e, 'dim'))
    if not dim or not num(text(e, 'dimIncrement')):
        return None
    idx = text(e, 'dimIndex')
    if idx is None:
        return [str(i) for i in range(dim)]
    if '-' in idx:
        # Ranges of numbers only; any other range falls back to 0..dim-1.
        a, b = idx.split('-')
        try:
            return [str(i) for i in range(num(a), num(b) + 1)]
        except ValueError:
            return [str(i) for i in range(dim)]
    return idx.split(',')


def elements(e):
    """(name, index) of each element of an array, or the one node."""
    name = text(e, 'name')
    idx = indexes(e)
    if idx is None:
        return [(name, 0)]
    return [(name.replace('%s', t), i) for i, t in enumerate(idx)]


def bits(f):
    r = text(f, 'bitRange')
    if r:
        parts = [int(x) for x in r.strip('[]').split(':')]
        msb, lsb = parts[0], parts[-1]
    elif text(f, 'lsb') is not None:
        lsb, msb = num(text(f, 'lsb')), num(text(f, 'msb'))
    else:
        lsb = num(text(f, 'bitOffset'))
        msb = lsb + num(text(f, 'bitWidth') or '1') - 1
    return lsb, msb


def fields(reg, qname, out):
    fs = reg.find('fields')
    for f in (fs if fs is not None else []):
        if f.tag != 'field':
            continue
        lsb, msb = bits(f)
        inc = num(text(f, 'dimIncrement')) or 0
        for name, i in elements(f):
            lo, hi = lsb + i * inc, msb + i * inc
            out.append('F|%s.%s|%s' % (qname, name, '[%d]' % lo if lo == hi else '[%d:%d]' % (hi, lo)))


class Scope:
    """Register and cluster elements of a peripheral by their path."""

    def __init__(self, periph):
        self.periph = periph
        self.by_path = {}
        self.index(periph.find('registers'), text(periph, 'name'))

    def index(self, regs, prefix):
        for c in (regs if regs is not None else []):
            if c.tag not in ('register', 'cluster'):
                continue
            self.by_path[prefix + '.' + text(c, 'name')] = c
            if c.tag == 'cluster':
                self.index(c, prefix + '.' + text(c, 'name'))

    def resolve(self, e, prefix, periphs):
        d = e.get('derivedFrom')
        if not d:
            return e
        base = self.by_path.get(prefix + '.' + d)
        if base is None and '.' in d:
            first, rest = d.split('.', 1)
            p = periphs.get(first)
            base = Scope(p).by_path.get(first + '.' + rest) if p is not None else None
        return merged(e, base)


def registers(scope, parent, prefix, qname, addr, periphs, out):
    for c in (parent if parent is not None else []):
        if c.tag not in ('register', 'cluster'):
            continue
        e = scope.resolve(c, prefix, periphs)
        inc = num(text(e, 'dimIncrement')) or 0
        off = num(text(e, 'addressOffset')) or 0
        for name, i in elements(e):
            a = addr + off + i * inc
            q = qname + '.' + name
            if c.tag == 'register':
                out.append('R|%s|0x%08X' % (q, a))
                fields(e, q, out)
            else:
                registers(scope, e, prefix + '.' + text(c, 'name'), q, a, periphs, out)


def peripherals(root, top, out):
    ps = root.find('peripherals')
    if ps is None:
        return
    raw = {text(p, 'name'): p for p in ps.findall('peripheral')}
    eff = []
    for p in ps.findall('peripheral'):
        d = p.get('derivedFrom')
        eff.append(merged(p, raw.get(d)) if d else p)
    groups = {}
    for p in eff:
        g = text(p, 'groupName')
        if g:
            groups[g] = groups.get(g, 0) + len(elements(p))
    effective = {text(p, 'name'): p for p in eff}
    for p in eff:
        g = text(p, 'groupName')
        prefix = top + ('.' + g if g and groups[g] >= 2 else '')
        base = num(text(p, 'baseAddress')) or 0
        inc = num(text(p, 'dimIncrement')) or 0
        scope = Scope(p)
        for name, i in elements(p):
            registers(scope, p.find('registers'), text(p, 'name'), prefix + '.' + name, base + i * inc, effective, out)


def cpu_group(g, qname, out):
    name = qname + '.' + text(g, 'name')
    if text(g, 'name').lower() == 'peripherals' and g.find('peripherals') is not None:
        peripherals(g, name, out)
        return
    regs = g.find('registers')
    for r in (regs if regs is not None else []):
        sub = text(r, 'groupName')
        q = name + ('.' + sub if sub else '') + '.' + text(r, 'name')
        out.append('R|%s|' % q)
        fields(r, q, out)
    subs = g.find('groups')
    for s in (subs if subs is not None else []):
        cpu_group(s, name, out)


def main():
    # Each file read on its own; every line starts with the file's path.
    for path in sys.argv[1:]:
        out = []
        root = ET.parse(path).getroot()
        if root.tag == 'cpu':
            for g in root.find('groups'):
                if g.get('name') is None:
                    cpu_group(g, 'CPU', out)
        else:
            peripherals(root, 'Peripherals', out)
        for line in out:
            print('%s\t%s' % (path, line))


if __name__ == '__main__':
    main()
