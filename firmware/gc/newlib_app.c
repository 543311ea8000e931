/* A program on newlib, linked with --gc-sections: the library's objects
 * bring debug information for functions the linker drops, which then sits
 * at address 0 over the vector table and the first functions. */
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>

extern char __heap_start[];
extern char __heap_end[];

static char *heap_top = __heap_start;

/* The only system call the program needs: malloc grows the heap here. */
void *_sbrk(ptrdiff_t increment)
{
    char *previous = heap_top;
    if (increment < 0 || __heap_end - heap_top < increment) {
        errno = ENOMEM;
        return (void *)-1;
    }
    heap_top += increment;
    return previous;
}

static int compare_ints(const void *a, const void *b)
{
    int x = *(const int *)a, y = *(const int *)b;
    return (x > y) - (x < y);
}

volatile int newlib_result;

/* Never called: the linker drops it, and its debug information, larger
 * than the vector table, lands on top of the first functions. */
int newlib_unused_checksum(const char *text, int rounds)
{
    unsigned sum = 0;
    for (int r = 0; r < rounds; r++) {
        for (const char *p = text; *p; p++) sum = sum * 31u + (unsigned char)*p + (unsigned)r;
        sum ^= (unsigned)strtol(text, NULL, 16) + (unsigned)strlen(text);
        if (sum % 7u == 3u) sum += (unsigned)atoi(text);
        if (sum % 5u == 1u) sum -= (unsigned)strtoul(text + 1, NULL, 8);
        if (sum % 3u == 2u) sum ^= (unsigned)(strchr(text, 'x') - text);
        if (sum % 11u == 4u) sum += (unsigned)strncmp(text, "0x", 2) * 17u;
    }
    return (int)sum;
}

int main(void)
{
    static const char *const numbers[] = {"42", "-7", "1000", "13", "0x1f", "5"};
    const int count = (int)(sizeof numbers / sizeof numbers[0]);
    int *values = malloc(count * sizeof *values);
    if (!values) return 1;
    for (int i = 0; i < count; i++) values[i] = (int)strtol(numbers[i], NULL, 0);
    qsort(values, count, sizeof *values, compare_ints);
    char *text = malloc(32);
    if (text) {
        strcpy(text, numbers[0]);
        newlib_result = values[0] + values[count - 1] + (int)strlen(text);
    }
    free(text);
    free(values);
    return 0;
}
