/* RV64 code far apart: near_twice and far_twice start exactly 4 GiB apart,
 * so their start addresses agree in their low 32 bits (far.ld). Nothing
 * calls far_twice directly (a call cannot reach it); a 64-bit pointer in
 * .data keeps it referenced. */
__attribute__((section(".near_code"), noinline)) int near_twice(int x) {
    return 2 * x;
}

__attribute__((section(".far_code"), noinline)) int far_twice(int x) {
    return x + x;
}

int (*volatile far_entry)(int) = far_twice;

/* An array of more elements than 32 bits count (65,536 rows of 65,537
 * bytes) seen through a pointer. */
typedef unsigned char far_grid_t[65536][65537];
far_grid_t *volatile far_grid;
volatile int far_result;

int main(void) {
    far_result = near_twice(3);
    return 0;
}
