/* Zelta demo firmware: arithmetic. Recursion, static locals, float and
 * double, a 2-D array parameter, and a function that runs from SRAM. */
#include "demo.h"

DEMO_NOINLINE uint32_t calc_factorial(uint32_t n)
{
    if (n <= 1)
        return 1;
    return n * calc_factorial(n - 1);
}

DEMO_NOINLINE uint32_t calc_fibonacci(uint32_t n)
{
    if (n < 2)
        return n;
    return calc_fibonacci(n - 1) + calc_fibonacci(n - 2);
}

DEMO_NOINLINE int32_t calc_next_id(void)
{
    static int32_t s_next_id = 100; /* .data */
    static uint32_t s_calls;        /* .bss */
    ++s_calls;
    return s_next_id++;
}

#if !defined(ZELTA_FW_NO_LIBGCC)
DEMO_NOINLINE float calc_lerp(float a, float b, float t)
{
    return a + (b - a) * t;
}

DEMO_NOINLINE double calc_mean(const double *values, uint32_t count)
{
    double sum = 0.0;
    for (uint32_t i = 0; i < count; ++i)
        sum += values[i];
    return count ? sum / count : 0.0;
}

DEMO_NOINLINE double calc_scale(double value, float factor)
{
    return value * factor;
}
#else
/* Without libgcc (big-endian build) soft-float arithmetic cannot link:
 * the values pass through unchanged, the types stay the same. */
DEMO_NOINLINE float calc_lerp(float a, float b, float t)
{
    (void)b;
    (void)t;
    return a;
}

DEMO_NOINLINE double calc_mean(const double *values, uint32_t count)
{
    return count ? values[0] : 0.0;
}

DEMO_NOINLINE double calc_scale(double value, float factor)
{
    (void)factor;
    return value;
}
#endif

DEMO_NOINLINE int32_t calc_matrix_trace(const int16_t matrix[3][4])
{
    int32_t trace = 0;
    for (int i = 0; i < 3; ++i)
        trace += matrix[i][i];
    return trace;
}

uint32_t calc_ram_checksum(const uint8_t *data, uint32_t size)
{
    uint32_t sum = 0x1234u;
    for (uint32_t i = 0; i < size; ++i)
        sum = (sum << 5) + sum + data[i]; /* djb2 */
    return sum;
}
