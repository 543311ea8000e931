/* Start-up of the Zelta test firmware: section initialisation and the few
 * C library routines compilers call on their own (struct copies, = {0}). */
#include "crt_init.h"

#include <stddef.h>
#include <stdint.h>

extern uint32_t __data_load[], __data_start[], __data_end[];
extern uint32_t __ramfunc_load[], __ramfunc_start[], __ramfunc_end[];
extern uint32_t __bss_start[], __bss_end[];
extern void (*__init_array_start[])(void);
extern void (*__init_array_end[])(void);

int main(void);

/* GCC would turn these loops back into calls to memcpy/memset, i.e. into
 * themselves. */
#if defined(__GNUC__) && !defined(__clang__)
#define CRT_NO_IDIOMS __attribute__((optimize("no-tree-loop-distribute-patterns")))
#else
#define CRT_NO_IDIOMS
#endif

CRT_NO_IDIOMS static void _copy_words(uint32_t *dst, const uint32_t *src, const uint32_t *end)
{
    /* Loaded in place (RISC-V runs from RAM): nothing to copy. */
    if (dst == src)
        return;
    while (dst < end)
        *dst++ = *src++;
}

CRT_NO_IDIOMS void *memcpy(void *dst, const void *src, size_t n)
{
    unsigned char *d = (unsigned char *)dst;
    const unsigned char *s = (const unsigned char *)src;
    while (n--)
        *d++ = *s++;
    return dst;
}

CRT_NO_IDIOMS void *memmove(void *dst, const void *src, size_t n)
{
    unsigned char *d = (unsigned char *)dst;
    const unsigned char *s = (const unsigned char *)src;
    if (d < s) {
        while (n--)
            *d++ = *s++;
    } else {
        while (n--)
            d[n] = s[n];
    }
    return dst;
}

CRT_NO_IDIOMS void *memset(void *dst, int c, size_t n)
{
    unsigned char *d = (unsigned char *)dst;
    while (n--)
        *d++ = (unsigned char)c;
    return dst;
}

int memcmp(const void *a, const void *b, size_t n)
{
    const unsigned char *x = (const unsigned char *)a;
    const unsigned char *y = (const unsigned char *)b;
    for (; n; --n, ++x, ++y) {
        if (*x != *y)
            return *x - *y;
    }
    return 0;
}

void crt_halt(void)
{
    for (;;) {
    }
}

CRT_NO_IDIOMS void crt_reset(void)
{
    _copy_words(__data_start, __data_load, __data_end);
    _copy_words(__ramfunc_start, __ramfunc_load, __ramfunc_end);
    for (uint32_t *p = __bss_start; p < __bss_end; ++p)
        *p = 0;
    for (void (**ctor)(void) = __init_array_start; ctor < __init_array_end; ++ctor)
        (*ctor)();
    main();
    crt_halt();
}
