#!/usr/bin/env python3
# Prints random project-script expressions and their values, one per line
# ("expression<TAB>value"), computed the way the interpreter must: strictly
# left to right, 64-bit wrapping, arithmetic >>, truncating /, shift counts
# modulo 64, at most one unary operator per operand.
import random
import sys

M = 1 << 64


def s64(v):
    v %= M
    return v - M if v >= 1 << 63 else v


def unary(op, v):
    return {"++": v + 1, "--": v - 1, "!": int(v == 0), "~": ~v, "-": -v, "+": v}[op]


def infix(op, a, b):
    if op == "+": return a + b
    if op == "-": return a - b
    if op == "*": return a * b
    if op == "/":
        if b == 0: raise ZeroDivisionError
        q = abs(a) // abs(b)
        return q if (a < 0) == (b < 0) else -q
    if op == "&": return a & b
    if op == "|": return a | b
    if op == "^": return a ^ b
    if op == "<<": return a << (b & 63)
    if op == ">>": return a >> (b & 63)
    if op == "<": return int(a < b)
    if op == "<=": return int(a <= b)
    if op == ">": return int(a > b)
    if op == ">=": return int(a >= b)
    if op == "==": return int(a == b)
    if op == "!=": return int(a != b)
    if op == "&&": return int(a != 0 and b != 0)
    if op == "||": return int(a != 0 or b != 0)


OPS = ["+", "-", "*", "/", "&", "|", "^", "<<", ">>", "<", "<=", ">", ">=", "==", "!=", "&&", "||"]
UNARY = ["++", "--", "!", "~", "-", "+"]


def literal(r):
    k = r.random()
    if k < 0.4: v = r.randint(0, 20)
    elif k < 0.6: v = r.randint(0, 1 << 40)
    elif k < 0.8: v = r.randint(0, (1 << 64) + 5)
    else:
        v = r.randint(0, (1 << 64) - 1)
        return "0x%X" % v if r.random() < 0.5 else "0x%x" % v, s64(v)
    return str(v), s64(v)


def operand(r, depth):
    if depth < 3 and r.random() < 0.25:
        text, v = expression(r, depth + 1)
        text, v = "(" + text + ")", v
    else:
        text, v = literal(r)
    if r.random() < 0.3:
        op = r.choice(UNARY)
        return op + text, s64(unary(op, v))
    return text, v


def expression(r, depth):
    text, v = operand(r, depth)
    for _ in range(r.randint(0, 4)):
        op = r.choice(OPS)
        t2, v2 = operand(r, depth)
        v = s64(infix(op, v, v2))
        text += " " + op + " " + t2
    return text, v


def main():
    seed, count = int(sys.argv[1]), int(sys.argv[2])
    r = random.Random(seed)
    n = 0
    while n < count:
        try:
            text, v = expression(r, 0)
        except ZeroDivisionError:
            continue
        print("%s\t%d" % (text, v))
        n += 1


main()
