/* The partner of Bz.c: every name here hashes like its partner's name. */
int gCY = 22;

int fCY(int x) {
    return x * gCY;
}
