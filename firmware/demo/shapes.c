/* Zelta demo firmware: shapes, lists and registers. Structs, bit-fields,
 * unions and function pointers in use. */
#include "demo.h"

/* Takes vertices 0 and 2 as opposite corners: (10 - 0) * (5 - 0) = 50 for the demo rectangle. */
static int32_t _area_rect(const Shape *shape)
{
    int32_t w = shape->vertices[2].x - shape->vertices[0].x;
    int32_t h = shape->vertices[2].y - shape->vertices[0].y;
    return w * h;
}

/* The cross product of two edges is twice the area, its sign depending on the winding, hence the
   absolute value. (4 * 6 - 0 * 0) / 2 = 12; an odd product loses its half. */
static int32_t _area_triangle(const Shape *shape)
{
    const Point *v = shape->vertices;
    int32_t twice = (v[1].x - v[0].x) * (v[2].y - v[0].y) - (v[2].x - v[0].x) * (v[1].y - v[0].y);
    return (twice < 0 ? -twice : twice) / 2;
}

static int32_t _op_add(int32_t a, int32_t b) { return a + b; }
static int32_t _op_sub(int32_t a, int32_t b) { return a - b; }
static int32_t _op_mul(int32_t a, int32_t b) { return a * b; }
static int32_t _op_div(int32_t a, int32_t b) { return b ? a / b : 0; }

static const BinaryOp s_ops[4] = { _op_add, _op_sub, _op_mul, _op_div };

/* demo_init() relies on this order: rectangle first, then triangle. */
const AreaFn g_area_fns[2] = { _area_rect, _area_triangle };

DEMO_NOINLINE int32_t shape_area(const Shape *shape)
{
    if (shape->area == 0)
        return 0;
    return shape->area(shape);
}

/* Moves the origin and the first vertexCount vertices; unused slots keep their values. */
DEMO_NOINLINE void shape_translate(Shape *shape, int16_t dx, int16_t dy)
{
    shape->origin.x += dx;
    shape->origin.y += dy;
    for (uint8_t i = 0; i < shape->vertexCount; ++i) {
        shape->vertices[i].x += dx;
        shape->vertices[i].y += dy;
    }
}

DEMO_NOINLINE int32_t shapes_total_area(const Shape *shapes, uint32_t count)
{
    int32_t total = 0;
    for (uint32_t i = 0; i < count; ++i)
        total += shape_area(&shapes[i]);
    return total;
}

DEMO_NOINLINE int32_t list_sum(const Node *head)
{
    int32_t sum = 0;
    for (const Node *node = head; node; node = node->next)
        sum += node->value;
    return sum;
}

/* Works on a copy, so the caller must store the result back. */
DEMO_NOINLINE ControlReg control_next(ControlReg reg, uint32_t tick)
{
    reg.enabled = !reg.enabled;
    reg.mode = (reg.mode + 1) & 7;
    reg.prescaler = (uint8_t)tick;
    /* Gives -8..7, within the -16..15 of a signed 5-bit field. */
    reg.offset = (int)(tick & 15) - 8;
    reg.channel = (tick * 3) & 0x7FF;
    reg.irq = (tick & 4) != 0;
    return reg;
}

DEMO_NOINLINE int32_t apply_op(uint32_t index, int32_t a, int32_t b)
{
    /* The mask keeps any index inside the four entries: 5 selects _op_sub. */
    BinaryOp op = s_ops[index & 3];
    return op(a, b);
}
