/* Zelta symbol-window benchmark firmware: one function with 500 locals
 * (scalars, structures, arrays and pointers, 125 of each) stepped through
 * in a loop, and uint32_t arrays of 300, 1,000, 2,000 and 100,000 elements
 * the program fills. Built at -O0 so that every local has a stack slot.
 * symbench_names names one global whole and three only inside longer
 * identifiers. sb_memory_t sees all of memory as one array of two billion
 * bytes, the type of a cast that shows an address range in a watch. */
#include <stdint.h>

typedef struct Pair {
    int32_t a;
    uint16_t b;
    uint8_t c[4];
} Pair;

uint32_t g_array_300[300];
uint32_t g_array_1000[1000];
uint32_t g_array_2000[2000];
uint32_t g_array_100000[100000];
typedef uint8_t sb_memory_t[0x7fffffff];
volatile uint32_t g_bench_passes;
volatile uint32_t g_bench_sink;

/* Five locals of each kind per group: a scalar, a structure, an array and
 * a pointer, touched so that none is optimised away. */
#define SB_GROUP(n)                                   \
    uint32_t s##n = (uint32_t)(n) + pass;             \
    Pair p##n = { (int32_t)(n), (uint16_t)pass, { 1, 2, 3, 4 } }; \
    uint8_t a##n[6] = { (uint8_t)(n), 1, 2, 3, 4, 5 }; \
    uint32_t *q##n = &s##n;                           \
    sum += s##n + (uint32_t)p##n.a + a##n[0] + *q##n;
#define SB_G5(n) SB_GROUP(n##0) SB_GROUP(n##1) SB_GROUP(n##2) SB_GROUP(n##3) SB_GROUP(n##4)
#define SB_G25(n) SB_G5(n##0) SB_G5(n##1) SB_G5(n##2) SB_G5(n##3) SB_G5(n##4)
#define SB_G125(n) SB_G25(n##0) SB_G25(n##1) SB_G25(n##2) SB_G25(n##3) SB_G25(n##4)

__attribute__((noinline)) uint32_t symbench_locals(uint32_t pass)
{
    uint32_t sum = 0;
    SB_G125(1)
    return sum;
}

/* g_array_100000 is named whole; g_array_1000 only as the start of
 * g_array_100000, g_bench_passes as the start of the parameter's name and
 * g_bench_sink as the end of the local's. */
__attribute__((noinline)) uint32_t symbench_names(uint32_t g_bench_passes_seen)
{
    uint32_t last_g_bench_sink = g_array_100000[g_bench_passes_seen % 100000u];
    return last_g_bench_sink + 1u;
}

static void fill(uint32_t *array, uint32_t count, uint32_t seed)
{
    for (uint32_t i = 0; i < count; ++i)
        array[i] = seed + i;
}

int main(void)
{
    sb_memory_t *volatile memory = (sb_memory_t *)0;   /* keeps the type in the program */
    (void)memory;
    fill(g_array_300, 300, 0x300u);
    fill(g_array_1000, 1000, 0x1000u);
    fill(g_array_2000, 2000, 0x2000u);
    fill(g_array_100000, 100000, 0x100000u);
    g_bench_sink = symbench_names(7u);
    for (;;) {
        g_bench_sink = symbench_locals(g_bench_passes);
        g_bench_passes++;
    }
    return 0;
}
