// store_reset.cpp: each test of this program begins and ends with an empty
// breakpoint store.
#include "common/bp_store_reset.h"
