/* cgstatic.h: two units, each with a static function named dispatch that
   nobody calls directly, so both are root functions of one name. */
#ifndef CGSTATIC_H
#define CGSTATIC_H

int cg_left_leaf(int value);
int cg_right_leaf(int value);
extern int (*const cg_left_hook)(int);
extern int (*const cg_right_hook)(int);

#endif
