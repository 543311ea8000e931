/* a/util.c: one of two files named util.c. */
#include "../profile.h"

int util_a(int x) { return x * 3 + 1; }
