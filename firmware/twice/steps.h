/* steps.h: the two units' entry points. */
#ifndef STEPS_H
#define STEPS_H

int left_step(int value);
int right_step(int value);

#endif
