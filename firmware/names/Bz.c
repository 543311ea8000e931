/* One of two source files whose path texts hash alike, as do the names of
 * their globals and functions (the partner is CY.c). */
int gBz = 11;

int fBz(int x) {
    return x + gBz;
}
