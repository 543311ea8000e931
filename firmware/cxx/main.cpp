// Zelta C++ demo firmware: global objects (constructed by the start-up
// code), virtual calls, template instances and a loop to stop in.
#include "shapes.h"

using namespace zelta;
using namespace zelta::geometry;

namespace {

// Globals of one file are constructed in the order they are defined, so all three shapes exist
// before main() runs.
Rect s_rect(4, 3);
Square s_square(5);
TracedCircle s_circle(2);

Shape *const s_shapes[] = { &s_rect, &s_square, &s_circle };

// Virtual area() gives 12 + 25 + 12 = 49 for the three shapes; an empty array gives 0.
int32_t sumAreas(Shape *const *shapes, unsigned count)
{
    int32_t total = 0;
    for (unsigned i = 0; i < count; ++i)
        total += shapes[i]->area();
    return total;
}

} // namespace

volatile uint32_t g_loop_counter;
int32_t g_total_area;
RingBuffer<int32_t, 4> g_history;
RingBuffer<Vec2, 2> g_positions;
Kind g_last_kind;
int64_t g_scaled;
double g_factor;
const char *g_description;

__attribute__((noinline)) void cxx_loop_step()
{
    const uint32_t tick = g_loop_counter;
    Shape *shape = s_shapes[tick % 3];
    shape->move(1, -1);
    g_last_kind = shape->kind();
    g_description = shape->describe();
    // Areas 12, 25 and 12 lie inside 0..50, so the clamp leaves them as they are.
    g_history.push(clampValue<int32_t>(shape->area(), 0, 50));
    g_positions.push(shape->position());
    // The conversion moves the pointer to the Listener part of s_circle, which is notified
    // whichever shape this pass picked.
    diag::Listener *listener = &s_circle;
    listener->notify(static_cast<int32_t>(tick));
}

int main()
{
    g_total_area = sumAreas(s_shapes, 3);
    g_scaled = scale(int64_t{ 3 }) + scale(int32_t{ 2 });
    // 2.0 * 1.5 * 1.5 + 0.5 = 5.0, which the clamp below keeps.
    g_factor = scale(2.0, 2) + scale(1.0f);
    g_factor = clampValue(g_factor, 0.0, 100.0);
    for (;;) {
        cxx_loop_step();
        g_loop_counter++;
    }
}
