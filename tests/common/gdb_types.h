// gdb_types.h: the gdb Python that names a type as the program model does,
// shared by the tests that ask gdb-multiarch for expression types.
#pragma once

// Defines plain(t), after "python\nimport gdb\n": the type's name without
// typedefs (the program model names a symbol's type through them, so
// int16_t is short), pointers as a trailing "*" and arrays with their
// dimensions.
inline constexpr const char kGdbPlainTypePython[] =
    "def plain(t):\n"
    "  t = t.strip_typedefs()\n"
    "  if t.code == gdb.TYPE_CODE_PTR: return plain(t.target()) + '*'\n"
    "  if t.code == gdb.TYPE_CODE_ARRAY:\n"
    "    dims = ''\n"
    "    while t.code == gdb.TYPE_CODE_ARRAY:\n"
    "      lo, hi = t.range()\n"
    "      dims += '[%d]' % (hi - lo + 1)\n"
    "      t = t.target().strip_typedefs()\n"
    "    return plain(t) + dims\n"
    "  return str(t)\n";
