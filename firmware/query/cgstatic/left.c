/* left.c: one unit's own dispatch, reached only through its hook. */
#include "cgstatic.h"

static int dispatch(int value) { return cg_left_leaf(value) + 1; }

int (*const cg_left_hook)(int) = dispatch;

int cg_left_leaf(int value) { return value * 3; }
