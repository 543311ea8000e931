/* twice.h: a helper every unit that includes it compiles as its own copy,
   so its lines have code in two functions of the program. */
#ifndef TWICE_H
#define TWICE_H

static int twice_scale(int value) {
  int scaled = value * 3; /* twice: scaled */
  return scaled + 1;
}

#endif
