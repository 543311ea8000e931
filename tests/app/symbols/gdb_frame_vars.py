# Run inside gdb-multiarch, halted: prints the arguments and locals of
# frames as "info args" and "info locals" list them (the blocks that hold
# the PC, up to the function's), one line per report:
#   "VARS " + JSON {"frame": n, "function": name, "line": line,
#                   "vars": [[name, value, kind], ...]}
# with hexadecimal values for integers and pointers (kind "i"), gdb's
# decimal text for floating-point values ("f") and "a" for aggregates.
# $ZELTA_MODE "frames": every frame of the stack once.
# $ZELTA_MODE "steps": the innermost frame, then $ZELTA_STEPS times "next"
# and the innermost frame again.
# $ZELTA_MODE "globals": the file-scope variables named in $ZELTA_GLOBALS
# ("name@address" blank-separated), each the one at its address, printed
# as "GLOBALS " + JSON [[name, address, value, kind], ...].
import json
import os

import gdb


def text(value):
    t = value.type.strip_typedefs()
    if t.code in (gdb.TYPE_CODE_STRUCT, gdb.TYPE_CODE_UNION, gdb.TYPE_CODE_ARRAY):
        return "", "a"
    if t.code == gdb.TYPE_CODE_FLT:
        return value.format_string(), "f"
    return value.format_string(format="x"), "i"


def report(frame, number):
    out = []
    block = frame.block()
    while block is not None:
        for sym in block:
            if not (sym.is_argument or sym.is_variable):
                continue
            try:
                value, kind = text(sym.value(frame))
            except gdb.error as e:
                value, kind = "<" + str(e) + ">", "e"
            out.append([sym.name, value, kind])
        if block.function is not None:
            break
        block = block.superblock
    sal = frame.find_sal()
    print("VARS " + json.dumps({"frame": number, "function": frame.name(), "line": sal.line, "vars": out}))


def symbol_at(name, address):
    candidates = []
    found = gdb.lookup_global_symbol(name)
    if found is not None:
        candidates.append(found)
    candidates += gdb.lookup_static_symbols(name)
    for sym in candidates:
        try:
            value = sym.value()
            if int(value.address) == address:
                return value
        except gdb.error:
            pass
    return None


mode = os.environ.get("ZELTA_MODE", "frames")
if mode == "globals":
    out = []
    for item in os.environ.get("ZELTA_GLOBALS", "").split():
        name, address = item.split("@")
        value = symbol_at(name, int(address, 0))
        if value is None:
            out.append([name, address, "", "missing"])
            continue
        try:
            text_value, kind = text(value)
        except gdb.error as e:
            text_value, kind = "<" + str(e) + ">", "e"
        out.append([name, address, text_value, kind])
    print("GLOBALS " + json.dumps(out))
elif mode == "frames":
    frame, number = gdb.newest_frame(), 0
    while frame is not None:
        report(frame, number)
        frame, number = frame.older(), number + 1
else:
    report(gdb.newest_frame(), 0)
    for _ in range(int(os.environ.get("ZELTA_STEPS", "10"))):
        gdb.execute("next", to_string=True)
        report(gdb.newest_frame(), 0)
