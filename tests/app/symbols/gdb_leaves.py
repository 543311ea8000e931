# Run inside gdb-multiarch: walks each expression named in $ZELTA_EXPRESSIONS
# (blank-separated) to its leaves (members, base classes, elements, and the
# members behind a top-level pointer to a structure; no static members) and
# prints one line
# "LEAVES " + JSON list of [path, hexadecimal value, kind] where kind is "f"
# for floating-point leaves and "i" otherwise.
import json
import os

import gdb

AGGREGATES = (gdb.TYPE_CODE_STRUCT, gdb.TYPE_CODE_UNION)


def walk(value, path, pointer_level, out):
    t = value.type.strip_typedefs()
    code = t.code
    if code in AGGREGATES:
        for f in t.fields():
            if f.is_base_class:
                walk(value.cast(f.type), path + "." + f.name, pointer_level, out)
            elif f.name and not hasattr(f, "enumval"):
                # Artificial members (the vtable pointer) and static members
                # (watched by their own name) are not an object's leaves.
                if f.artificial or not hasattr(f, "bitpos"):
                    continue
                try:
                    walk(value[f], path + "." + f.name, pointer_level, out)
                except gdb.error:
                    pass
    elif code == gdb.TYPE_CODE_ARRAY:
        lo, hi = t.range()
        for i in range(lo, hi + 1):
            walk(value[i], path + "[%d]" % i, pointer_level, out)
    elif code == gdb.TYPE_CODE_PTR and pointer_level and t.target().strip_typedefs().code in AGGREGATES:
        walk(value.dereference(), path, False, out)
    else:
        kind = "f" if code == gdb.TYPE_CODE_FLT else "i"
        try:
            text = value.format_string(format="x") if kind == "i" else value.format_string()
        except gdb.error as e:
            text = "<" + str(e) + ">"
        out.append([path, text, kind])


leaves = []
for expression in os.environ.get("ZELTA_EXPRESSIONS", "").split():
    walk(gdb.parse_and_eval(expression), expression, True, leaves)
print("LEAVES " + json.dumps(leaves))
