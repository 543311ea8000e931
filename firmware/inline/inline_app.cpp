// Optimised C++ for the reader's inline-chain checks: lambdas applied by
// templates, helpers inlined into helpers, expansions split over several
// address ranges, and member functions whose `this` is a const pointer.
#include <stdint.h>

volatile int g_sink;
volatile int g_in[16];

template <class F>
static inline int apply(F f, int x) {
    return f(x) + f(x + 1);
}

static inline int clamp_int(int v, int lo, int hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

static inline int mix(int a, int b) {
    int s = 0;
    for (int i = 0; i < 4; i++)
        s += clamp_int(a * i - b, -100, 100) ^ g_in[i];
    return s;
}

struct Acc {
    int total;
    void add(int v) { total += mix(v, total); }
    int get() const { return total; }
};

struct Rect {
    int w, h;
    int area() const { return w * h; }
    Rect *grow(int d) {
        w += d;
        h += d;
        return this;
    }
};

__attribute__((noinline)) int scale(Rect *r, int k) {
    int a = r->grow(k)->area();
    if (a > 50)
        a = apply([k](int v) { return clamp_int(v * k, 0, 1000); }, a);
    return a;
}

int main(void) {
    Acc acc{0};
    for (int i = 0; i < 8; i++)
        acc.add(apply([&](int v) { return clamp_int(v * g_in[v & 15], 0, 1000) + acc.get(); }, g_in[i]));
    Rect r{g_in[0] + 2, g_in[1] + 3};
    g_sink = scale(&r, g_in[2] + 1) + acc.get();
    return 0;
}
