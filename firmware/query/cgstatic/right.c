/* right.c: the other unit's dispatch of the same name. */
#include "cgstatic.h"

static int dispatch(int value) { return cg_right_leaf(value) - 1; }

int (*const cg_right_hook)(int) = dispatch;

int cg_right_leaf(int value) { return value ^ 5; }
