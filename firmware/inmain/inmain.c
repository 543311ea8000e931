/* A program whose reset handler calls main in the same unit. An optimising
 * compiler copies main's body into the reset handler and keeps main's own
 * code too: main's debugging information is then an abstract entry, with
 * the code in a second entry that names it as its origin. */
#include <stdint.h>

extern uint32_t __stack_top[];
extern uint32_t __bss_start[], __bss_end[];

void Reset_Handler(void) __attribute__((noreturn));
void Default_Handler(void) __attribute__((noreturn));

typedef void (*VectorEntry)(void);

__attribute__((section(".isr_vector"), used))
const VectorEntry g_vectors[16] = {
    (VectorEntry)(uintptr_t)__stack_top, Reset_Handler,
    Default_Handler, Default_Handler, Default_Handler, Default_Handler,
    Default_Handler, 0, 0, 0, 0, Default_Handler, Default_Handler, 0,
    Default_Handler, Default_Handler,
};

volatile uint32_t g_inmain_sum;

int main(void)
{
    for (uint32_t i = 1; i <= 4; ++i)
        g_inmain_sum += i;
    return (int)g_inmain_sum;
}

void Default_Handler(void)
{
    for (;;) {
    }
}

void Reset_Handler(void)
{
    for (uint32_t *p = __bss_start; p < __bss_end; ++p)
        *p = 0;
    main();
    for (;;) {
    }
}
