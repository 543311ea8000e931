// Zelta C++ demo firmware: the class hierarchy's out-of-line members.
#include "shapes.h"

namespace zelta {
namespace geometry {

// A constant initialiser takes effect before constructors of global objects run, so shapes in
// other units can count themselves safely.
int32_t Shape::s_count = 0;

// Keeps the pointer, not a copy of the text: the name must outlive the shape.
Shape::Shape(const char *name)
    : m_name(name), m_position{ 0, 0 }
{
    ++s_count;
}

Shape::~Shape()
{
    --s_count;
}

const char *Shape::describe() const
{
    return "shape";
}

void Shape::move(const Vec2 &by)
{
    m_position = m_position + by;
}

void Shape::move(int32_t dx, int32_t dy)
{
    move(Vec2{ dx, dy });
}

Rect::Rect(int32_t width, int32_t height, const char *name)
    : Shape(name), m_width(width), m_height(height)
{
}

int32_t Rect::area() const
{
    return m_width * m_height;
}

Square::Square(int32_t side)
    : Rect(side, side, "square")
{
}

const char *Square::describe() const
{
    return "square";
}

Circle::Circle(int32_t radius)
    : Shape("circle"), m_radius(radius)
{
}

// Multiplying before dividing keeps precision: radius 5 gives 8875 / 113 = 78, where 355 / 113
// first would give 75. The product must fit 32 bits, so the radius may not exceed 2459.
int32_t Circle::area() const
{
    // Integer arithmetic: 355/113 is pi to six digits.
    return m_radius * m_radius * 355 / 113;
}

} // namespace geometry

void TracedCircle::notify(int32_t code)
{
    m_last = code;
}

const char *TracedCircle::describe() const
{
    return "traced circle";
}

int32_t scale(int32_t value)
{
    return value * 2;
}

int64_t scale(int64_t value)
{
    return value * 4;
}

float scale(float value)
{
    return value * 0.5f;
}

// Multiplies by 1.5 per round; zero or negative times returns the value unchanged.
double scale(double value, int32_t times)
{
    for (int32_t i = 0; i < times; ++i)
        value *= 1.5;
    return value;
}

} // namespace zelta
