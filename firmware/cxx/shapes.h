// Zelta C++ demo firmware: a small class hierarchy and templates, so the
// debugger has mangled names, vtables and C++ type texts to show.
#ifndef ZELTA_CXX_SHAPES_H
#define ZELTA_CXX_SHAPES_H

#include <stdint.h>

namespace zelta {
namespace geometry {

// Numbering starts at 1, so a zeroed Kind, as g_last_kind is before the first pass, matches no
// enumerator.
enum class Kind : uint8_t { Rect = 1, Square, Circle };

struct Vec2 {
    int32_t x;
    int32_t y;

    Vec2 operator+(const Vec2 &other) const { return Vec2{ x + other.x, y + other.y }; }
    bool operator==(const Vec2 &other) const { return x == other.x && y == other.y; }
};

class Shape {
public:
    explicit Shape(const char *name);
    virtual ~Shape();

    virtual int32_t area() const = 0;
    virtual Kind kind() const = 0;
    virtual const char *describe() const;

    const char *name() const { return m_name; }
    void move(const Vec2 &by);
    void move(int32_t dx, int32_t dy);
    // Returns a reference into the shape, so it follows later moves; copy it to keep a snapshot.
    const Vec2 &position() const { return m_position; }

    static int32_t count() { return s_count; }

protected:
    const char *m_name;
    Vec2 m_position;

private:
    static int32_t s_count;
};

class Rect : public Shape {
public:
    Rect(int32_t width, int32_t height, const char *name = "rect");
    int32_t area() const override;
    Kind kind() const override { return Kind::Rect; }

protected:
    int32_t m_width;
    int32_t m_height;
};

class Square final : public Rect {
public:
    explicit Square(int32_t side);
    Kind kind() const override { return Kind::Square; }
    const char *describe() const override;
};

class Circle : public Shape {
public:
    explicit Circle(int32_t radius);
    int32_t area() const override;
    Kind kind() const override { return Kind::Circle; }

private:
    int32_t m_radius;
};

} // namespace geometry

namespace diag {

class Listener {
public:
    virtual ~Listener() {}
    virtual void notify(int32_t code) = 0;
    int32_t lastCode() const { return m_last; }

protected:
    int32_t m_last = 0;
};

} // namespace diag

// Multiple inheritance: calls through a Listener* go via a this-adjusting
// thunk.
class TracedCircle : public geometry::Circle, public diag::Listener {
public:
    explicit TracedCircle(int32_t radius) : Circle(radius) {}
    void notify(int32_t code) override;
    const char *describe() const override;
};

// A fixed ring that overwrites its oldest item once N are held. N must not be 0, since the index
// arithmetic divides by it.
template <typename T, unsigned N>
class RingBuffer {
public:
    void push(const T &value)
    {
        m_items[m_head] = value;
        // m_head is the slot the next push fills; when the ring is full, that is also the oldest
        // item.
        m_head = (m_head + 1) % N;
        if (m_size < N)
            ++m_size;
    }
    // Index 0 is the oldest item and index must be below size(). With N = 4 after five pushes,
    // m_head is 1 and m_size 4, so at(0) reads slot 1, the second push. Adding N first keeps the
    // unsigned subtraction from wrapping.
    const T &at(unsigned index) const { return m_items[(m_head + N - m_size + index) % N]; }
    unsigned size() const { return m_size; }

private:
    T m_items[N] = {};
    unsigned m_head = 0;
    unsigned m_size = 0;
};

// Needs just operator< from T and expects low <= high. A floating-point NaN fails both comparisons
// and comes back unchanged.
template <typename T>
T clampValue(T value, T low, T high)
{
    return value < low ? low : (high < value ? high : value);
}

// Callers should pass the exact type: where int32_t is long, a plain int argument converts equally
// well to several overloads and the call is ambiguous.
int32_t scale(int32_t value);
int64_t scale(int64_t value);
float scale(float value);
double scale(double value, int32_t times);

} // namespace zelta

#endif
