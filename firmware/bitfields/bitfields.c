/* bitfields.c: bit-fields where a debugger meets them in a running program:
 * globals, locals, volatile locals, parameters passed by value, structures
 * reached through pointers, a packed structure whose 40-bit fields start
 * at odd bits and cross 32-bit words, and one whose fields take nine bytes. Signed fields hold values whose top
 * bit is set on some passes and clear on others, so a reader that forgets
 * the sign, takes the wrong byte or the wrong end of the storage unit shows
 * another number. Each pass of main's loop changes every field; each
 * function stops in probe() with its bit-fields live in its frame.
 *
 * Optimised builds add values the compiler keeps only in part: a recursion
 * whose argument is dead once the inner call is made (the outer frames have
 * no place for it), and a pair of which only the first member has a place
 * after its second one was last used. */
#include <stdint.h>

#define NOINLINE __attribute__((noinline))

#if defined(__clang__) && defined(__arm__)
/* clang copies structures through the ARM EABI helpers, which libgcc lacks;
 * the start-up code's memcpy does the work. */
void *memcpy(void *dst, const void *src, unsigned n);
void __aeabi_memcpy(void *dst, const void *src, unsigned n) { memcpy(dst, src, n); }
void __aeabi_memcpy4(void *dst, const void *src, unsigned n) { memcpy(dst, src, n); }
void __aeabi_memcpy8(void *dst, const void *src, unsigned n) { memcpy(dst, src, n); }
#endif

typedef struct Flags {
    unsigned ready : 1;
    signed level : 3;
    unsigned code : 7;            /* bits 4..10: crosses into byte 1 */
    signed trim : 6;              /* bits 11..16: crosses into byte 2 */
    unsigned count : 13;          /* bits 17..29 */
    unsigned top : 2;             /* bits 30..31 */
    signed short h9 : 9;
    unsigned char b3 : 3;
    signed long long wide : 40;   /* crosses the 32-bit word */
    unsigned long long low : 20;
} Flags;

typedef struct __attribute__((packed)) Packed {
    unsigned char tag;
    unsigned long long big : 40;  /* bits 8..47 */
    signed small : 5;             /* bits 48..52 */
    signed long long neg : 40;    /* bits 53..92: past the 8-byte unit it starts in */
    unsigned tail : 3;
} Packed;

/* Fields whose bits take nine bytes (they start past the first bit of a
 * byte and are wider than what is left of eight): no 8-byte unit holds
 * them. Their values are copied to plain variables too, which any reader
 * reads whole. */
typedef struct __attribute__((packed)) Nine {
    unsigned char lead : 5;
    unsigned long long span : 62; /* bits 5..66 */
    signed long long sspan : 62;  /* bits 67..128 */
} Nine;

/* A peripheral register image: enable, mode, prescaler and a signed offset
 * in the first word, the channel in the second. */
typedef struct Control {
    unsigned enabled : 1;
    unsigned mode : 3;
    unsigned : 4;
    unsigned prescaler : 8;
    signed offset : 5;
    unsigned : 0;
    unsigned channel : 11;
    unsigned irq : 1;
} Control;

typedef struct Pair {
    int lo;
    int hi;
} Pair;

Flags g_flags;
Packed g_packed;
Control g_ctl;
Flags *volatile g_flags_ptr = &g_flags;
Nine g_nine;
Nine *volatile g_nine_ptr = &g_nine;
volatile unsigned long long g_nine_span;
volatile long long g_nine_sspan;
volatile int g_sink;
volatile int g_base = 7;
volatile unsigned g_pass;

/* Where every stop is made: the caller's frame holds what is compared. */
NOINLINE void probe(int where)
{
    g_sink = where; /* probe body */
}

static Flags make_flags(unsigned k)
{
    Flags f;
    f.ready = k & 1;
    f.level = (int)(k % 8) - 4;
    f.code = (k * 37) & 0x7F;
    f.trim = 31 - (int)(k * 7) % 64;
    f.count = 8191 - k * 13;
    f.top = k & 3;
    f.h9 = (short)(255 - (int)k * 41);
    f.b3 = (k * 5) & 7;
    f.wide = (k & 1) ? -549755813888LL + k * 123457 : 549755813887LL - k * 98765;
    f.low = 0xFFFFF - k * 4099;
    return f;
}

static Packed make_packed(unsigned k)
{
    Packed p;
    p.tag = (unsigned char)(0xC3 ^ k);
    p.big = 0xFFFFFFFFFFULL - k * 0x10001ULL;
    p.small = (int)(k % 32) - 16;
    p.neg = (k & 1) ? -4294967296LL - k : 274877906943LL - k * 3;
    p.tail = (7 - k) & 7;
    return p;
}

static Nine make_nine(unsigned k)
{
    Nine n;
    n.lead = (k * 7) & 31;
    n.span = 0x2AAAAAAAAAAAAAAAULL ^ ((unsigned long long)k * 0x10204081ULL);
    n.sspan = (k & 1) ? -1234567890123LL - (long long)k : 0x1555555555555555LL - (long long)k * 77;
    return n;
}

static Control make_control(unsigned k)
{
    Control c;
    c.enabled = (k & 2) != 0;
    c.mode = (k + 1) & 7;
    c.prescaler = (uint8_t)(k * 29);
    c.offset = (int)(k & 15) - 8;
    c.channel = (k * 3 + 0x123) & 0x7FF;
    c.irq = (k & 4) != 0;
    return c;
}

/* Parameters passed by value: a structure in registers and on the stack. */
NOINLINE int by_value(Flags f, Packed p, Control c)
{
    probe(1);
    return f.trim + f.level + (int)f.count + p.small + (int)p.tail + c.offset + (int)c.channel;
}

/* Structures behind pointers, one of them volatile. */
NOINLINE int by_pointer(const Flags *pf, const Packed *pp, volatile Control *pc)
{
    probe(2);
    return pf->trim + (int)pf->code + pp->small + (int)(pp->neg >> 8) + pc->offset;
}

/* Locals: plain structures and a volatile one, changed after the stop. */
NOINLINE int locals(unsigned k)
{
    Flags lf = make_flags(k + 3);
    Packed lp = make_packed(k + 5);
    volatile Control vc = make_control(k + 1);
    probe(3);
    lf.trim = -lf.trim;
    vc.offset = 3;
    return lf.trim + (int)lf.count + lf.level + lp.small + (int)(lp.big >> 20) + vc.offset + (int)vc.mode;
}

/* Writes every field through a pointer; the stop sees the new values. */
NOINLINE void fill(Flags *f, Packed *p, Control *c, unsigned k)
{
    *f = make_flags(k);
    *p = make_packed(k);
    *c = make_control(k);
    probe(4);
    g_sink = f->trim + p->small + c->offset;
}

/* A recursion kept as calls: n is dead once the inner call is made. */
NOINLINE int rec(int n)
{
    if (n <= 0) {
        probe(6);
        return g_base;
    }
    int r = rec(n - 1);
    g_sink = r;
    return r + 1;
}

/* Only p.lo has a place after p.hi was last used. */
NOINLINE int pair(int a, int b)
{
    Pair p = {a + 1, b * 3};
    g_sink = p.hi;
    probe(5);
    g_sink = p.lo;
    return p.lo;
}

int main(void)
{
    for (unsigned k = 0;; k++) {
        g_pass = k;
        g_nine = make_nine(k);
        g_nine_span = g_nine.span;
        g_nine_sspan = g_nine.sspan;
        fill(&g_flags, &g_packed, &g_ctl, k);
        g_sink = by_value(g_flags, g_packed, g_ctl);
        g_sink = by_pointer(g_flags_ptr, &g_packed, &g_ctl);
        g_sink = locals(k);
        g_sink = rec(3 + (int)(k & 1));
        g_sink = pair((int)k, (int)k + 1);
    }
    return 0;
}
