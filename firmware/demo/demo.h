/* Zelta demo firmware: the types and functions shared by its three units.
 * The program is a fixture for the debugger: it holds one example of every
 * kind of C object a debugger must show, and a loop to stop in. */
#ifndef ZELTA_DEMO_H
#define ZELTA_DEMO_H

#include <stdint.h>

/* Functions that must run from SRAM. On Cortex-M the call goes from flash
 * (0x0...) to SRAM (0x2...), beyond the reach of a Thumb BL; ld.lld adds
 * the long-branch thunk itself, GNU ld needs long_call. */
#if defined(__arm__) && !defined(__clang__)
#define DEMO_RAMFUNC __attribute__((section(".ramfunc"), noinline, long_call))
#else
#define DEMO_RAMFUNC __attribute__((section(".ramfunc"), noinline))
#endif

#define DEMO_NOINLINE __attribute__((noinline))

typedef enum Color {
    COLOR_RED = 0,
    COLOR_GREEN = 1,
    COLOR_BLUE = 2,
    COLOR_COUNT
} Color;

/* A signed enumeration with gaps, as bit flags and error codes come. */
enum DemoStatus {
    STATUS_FAILED = -1,
    STATUS_IDLE = 0,
    STATUS_READY = 1 << 0,
    STATUS_BUSY = 1 << 1,
    STATUS_DONE = 1 << 7
};

typedef struct Point {
    int16_t x;
    int16_t y;
} Point;

struct Shape;
typedef int32_t (*AreaFn)(const struct Shape *shape);

typedef struct Shape {
    Color color;
    Point origin;
    Point vertices[4];
    uint8_t vertexCount;
    const char *name;
    AreaFn area;
} Shape;

/* A peripheral register image: unsigned, signed and unnamed bit-fields,
 * and a zero-width field forcing the next field into a new unit. */
typedef struct ControlReg {
    unsigned enabled : 1;
    unsigned mode : 3;
    unsigned : 4;
    unsigned prescaler : 8;
    signed offset : 5;
    unsigned : 0;
    unsigned channel : 11;
    unsigned irq : 1;
} ControlReg;

typedef union Word {
    uint32_t u32;
    int32_t i32;
    float f32;
    uint16_t half[2];
    uint8_t bytes[4];
} Word;

typedef struct Node {
    int32_t value;
    struct Node *next;
} Node;

typedef struct Sample {
    float gain;
    double offset;
    uint64_t timestamp;
    int8_t trim;
    char label[8];
    Word raw;
} Sample;

typedef int32_t (*BinaryOp)(int32_t a, int32_t b);

/* main.c */
extern volatile uint32_t g_loop_counter;
extern int16_t g_matrix[3][4];
extern Shape g_shapes[3];
extern Node *g_head;
extern Sample g_sample;
extern ControlReg g_control;
extern Word g_word;
extern double g_results[4];
extern int32_t g_accumulator;

/* shapes.c */
int32_t shape_area(const Shape *shape);
void shape_translate(Shape *shape, int16_t dx, int16_t dy);
int32_t shapes_total_area(const Shape *shapes, uint32_t count);
int32_t list_sum(const Node *head);
ControlReg control_next(ControlReg reg, uint32_t tick);
int32_t apply_op(uint32_t index, int32_t a, int32_t b);

/* calc.c */
uint32_t calc_factorial(uint32_t n);
uint32_t calc_fibonacci(uint32_t n);
int32_t calc_next_id(void);
float calc_lerp(float a, float b, float t);
double calc_mean(const double *values, uint32_t count);
double calc_scale(double value, float factor);
int32_t calc_matrix_trace(const int16_t matrix[3][4]);
uint32_t calc_ram_checksum(const uint8_t *data, uint32_t size) DEMO_RAMFUNC;

#endif
