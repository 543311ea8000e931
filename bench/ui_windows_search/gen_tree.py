#!/usr/bin/env python3
# gen_tree.py DIR: 2,000 C-like source files of about 4 KB each (about 8 MB)
# in 20 folders; the token "tick" occurs 100,000 times in all (50 per file),
# the token "zq_rare_token" ten times.
import os
import random
import sys

root = sys.argv[1]
rng = random.Random(7)
words = ["value", "count", "state", "index", "buffer", "result", "config", "status", "length", "offset"]
rare = set(rng.sample(range(2000), 10))
for i in range(2000):
    folder = os.path.join(root, "dir%02d" % (i % 20))
    os.makedirs(folder, exist_ok=True)
    lines = ["/* file %d */" % i, "#include \"common.h\""]
    for k in range(50):
        a, b = rng.choice(words), rng.choice(words)
        lines.append("static int fn_%d_%d(int %s) { return %s + tick * %d; }" % (i, k, a, b, k))
    if i in rare:
        lines.append("int zq_rare_token = %d;" % i)
    while sum(len(l) + 1 for l in lines) < 4000:
        lines.append("/* %s %s %s */" % (rng.choice(words), rng.choice(words), rng.choice(words)))
    with open(os.path.join(folder, "file%04d.c" % i), "w") as f:
        f.write("\n".join(lines) + "\n")
