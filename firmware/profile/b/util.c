/* b/util.c: the other file named util.c. */
#include "../profile.h"

int util_b(int x) { return x ^ 0x55; }
