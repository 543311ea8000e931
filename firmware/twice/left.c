/* left.c: one of the two units with their own copy of twice_scale. */
#include "steps.h"
#include "twice.h"

int left_step(int value) { return twice_scale(value) + 2; }
