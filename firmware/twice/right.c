/* right.c: the other unit with its own copy of twice_scale. */
#include "steps.h"
#include "twice.h"

int right_step(int value) { return twice_scale(value) - 2; }
