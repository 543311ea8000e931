/* profile.h: the functions of the code profile's program. */
#ifndef PROFILE_H
#define PROFILE_H

#define PROFILE_LOOPS 10

int util_a(int x);
int util_b(int x);
/* Assembler: each ends in NOPs; nop_pool's NOPs precede a literal word. */
int nop_tail(int x);
int nop_pool(int x);
/* Assembler: one branch always taken, one never; on ARM an IT block whose
   condition holds on odd x and fails on even x. */
int branches(int x);

#endif
