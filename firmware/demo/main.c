/* Zelta demo firmware: the globals and the main loop. A debugger stops in
 * demo_loop_step(), which runs once per pass; g_loop_counter counts passes. */
#include "demo.h"

/* .data */
int32_t g_initialised = 42;
uint8_t g_byte = 0xA5;
int64_t g_big = -1234567890123LL;
char g_message[] = "Zelta demo";
float g_ratio = 0.75f;
double g_scale = 2.5;
Color g_color = COLOR_GREEN;
enum DemoStatus g_status = STATUS_READY;
Point g_origin = { 3, -4 };
int16_t g_matrix[3][4] = {
    { 1, 2, 3, 4 },
    { 5, 6, 7, 8 },
    { 9, 10, 11, 12 },
};
/* The area pointers start null and demo_init() fills the first two; the third stays null, so that
   shape counts as 0. */
Shape g_shapes[3] = {
    { COLOR_RED, { 0, 0 }, { { 0, 0 }, { 10, 0 }, { 10, 5 }, { 0, 5 } }, 4, "rect", 0 },
    { COLOR_BLUE, { 1, 1 }, { { 0, 0 }, { 4, 0 }, { 0, 6 } }, 3, "triangle", 0 },
    { COLOR_GREEN, { 0, 0 }, { { 0 } }, 0, "empty", 0 },
};
Node g_nodes[3] = {
    { 1, &g_nodes[1] },
    { 2, &g_nodes[2] },
    { 3, 0 },
};
Node *g_head = &g_nodes[0];
const char *g_names[] = { "red", "green", "blue" };
int32_t *g_pointer = &g_initialised;
int32_t **g_pointer_to_pointer = &g_pointer;

/* .bss */
volatile uint32_t g_loop_counter;
uint32_t g_zeroed[16];
Word g_word;
ControlReg g_control;
Sample g_sample;
double g_results[4];
int32_t g_accumulator;
uint32_t g_checksum;
Shape *g_current_shape;
void (*g_callback)(uint32_t tick);

/* .rodata */
const uint8_t g_table[8] = { 0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80 };
const double g_constants[3] = { 3.14159265358979, 2.71828182845905, 1.41421356237310 };

extern const AreaFn g_area_fns[2];

/* Repeats the low byte in all four bytes while tick is below 256: 2 gives 0x02020202. Larger ticks
   add carries into the upper bytes. */
static void _on_tick(uint32_t tick)
{
    g_word.u32 = tick * 0x01010101u;
}

/* Called once per pass of the main loop: the place to stop in. */
DEMO_NOINLINE void demo_loop_step(void)
{
    static uint32_t s_steps; /* static local, .bss */
    uint32_t tick = g_loop_counter;

    ++s_steps;
    g_control = control_next(g_control, tick);
    /* The second operand runs from 1 to 8, so the division never meets zero. From 0 the
       accumulator goes 1, -1, -3, then -3 / 4 = 0; it is 0 again after every fourth pass and so
       stays small. */
    g_accumulator = apply_op(tick, g_accumulator, (int32_t)(tick & 7) + 1);
    if (g_callback)
        g_callback(tick);
    g_current_shape = &g_shapes[tick % 3];
    /* Runs on one pass in 16, the first included; sizeof counts the terminating zero too. */
    if ((tick & 15) == 0)
        g_checksum = calc_ram_checksum((const uint8_t *)g_message, sizeof(g_message));
#if !defined(ZELTA_FW_NO_LIBGCC)
    g_sample.gain = calc_lerp(0.0f, 1.0f, (float)(tick & 3) / 4.0f);
    g_sample.timestamp += 1000u;
#endif
}

/* Everything that runs once before the loop; -O2 keeps the results alive
 * through the globals. */
DEMO_NOINLINE static void demo_init(void)
{
    /* The pointers must be set before shapes_total_area() below, which would otherwise add 0 for
       these shapes. */
    g_shapes[0].area = g_area_fns[0];
    g_shapes[1].area = g_area_fns[1];
    shape_translate(&g_shapes[1], 2, -1);

    /* 50 for the rectangle plus 12 for the triangle, whose area the translation does not change:
       62. */
    g_zeroed[6] = (uint32_t)shapes_total_area(g_shapes, 3);
    g_zeroed[7] = (uint32_t)list_sum(g_head);
#if !defined(ZELTA_FW_NO_LIBGCC)
    g_results[0] = (double)(int32_t)g_zeroed[6];
    g_results[1] = (double)(int32_t)g_zeroed[7];
#endif
    g_results[2] = calc_mean(g_constants, 3);
    g_results[3] = calc_scale(g_scale, g_ratio);

    /* 10! is 3628800; 12! is the largest factorial that fits 32 bits. */
    g_zeroed[0] = calc_factorial(10);
    g_zeroed[1] = calc_fibonacci(10);
    /* Separate statements fix the order of the ids: 100 here, 101 next. */
    g_zeroed[2] = (uint32_t)calc_next_id();
    g_zeroed[3] = (uint32_t)calc_next_id();
    /* C does not add const to the array's elements implicitly, hence the cast. The trace is 1 + 6
       + 11 = 18. */
    g_zeroed[4] = (uint32_t)calc_matrix_trace((const int16_t(*)[4])g_matrix);
    g_zeroed[5] = g_table[3];

    g_sample.offset = g_scale;
    g_sample.trim = -3;
    /* Copies seven characters, "Zelta d"; the eighth byte stays zero from .bss and ends the
       string. */
    for (uint32_t i = 0; i < sizeof(g_sample.label) - 1; ++i)
        g_sample.label[i] = g_message[i];
    g_sample.raw.f32 = g_ratio;

    g_callback = _on_tick;
    g_status = STATUS_BUSY;
}

int main(void)
{
    demo_init();
    for (;;) {
        demo_loop_step();
        g_loop_counter++;
    }
}
