/* Zelta RISC-V hard-float fixture: single and double precision arithmetic,
 * fused multiply-add, square root, sign injection, minimum/maximum,
 * comparisons, classification, every conversion, moves between the register
 * files, the floating-point CSRs and the atomics with each ordering.
 *
 * fpu_check() computes from volatile inputs and compares with results known
 * exactly (bit patterns), so a core that runs an instruction wrongly or
 * traps on it (the FPU left off in mstatus.FS) shows in g_fpu_status:
 * FPU_STATUS_OK once every check passed, else the number of the first that
 * failed. main() then loops, counting passes in g_fpu_passes. */
#include <stdint.h>

#define FPU_STATUS_OK 0x600Du

volatile float g_fa = 1.5f, g_fb = -2.25f, g_fc = 0.125f;
volatile double g_da = 3.0, g_db = -0.5, g_dc = 1e-3;
volatile int32_t g_i32 = -7;
volatile uint32_t g_u32 = 4000000000u;
volatile int64_t g_i64 = -5000000000ll;
volatile uint32_t g_fpu_status;
volatile uint32_t g_fpu_passes;
volatile uint32_t g_shared;
volatile uint64_t g_shared64;
float g_fres[8];
double g_dres[8];

static uint32_t _FBits(float f) {
    union { float f; uint32_t u; } v;
    v.f = f;
    return v.u;
}

static uint64_t _DBits(double d) {
    union { double d; uint64_t u; } v;
    v.d = d;
    return v.u;
}

/* This compiler calls libm for fmin/fmax, which a freestanding program
 * does not have: the instructions themselves. */
static inline float _FMinS(float a, float b) {
    float r;
    __asm__("fmin.s %0, %1, %2" : "=f"(r) : "f"(a), "f"(b));
    return r;
}

static inline float _FMaxS(float a, float b) {
    float r;
    __asm__("fmax.s %0, %1, %2" : "=f"(r) : "f"(a), "f"(b));
    return r;
}

__attribute__((noinline)) float fpu_single(float a, float b, float c)
{
    g_fres[0] = a + b;                        /* fadd.s */
    g_fres[1] = a * b - c;                    /* fmsub.s (contracted) */
    g_fres[2] = __builtin_fmaf(a, b, c);      /* fmadd.s */
    g_fres[3] = -__builtin_fmaf(a, c, b);     /* fnmadd.s */
    g_fres[4] = a / c;                        /* fdiv.s */
    g_fres[5] = __builtin_sqrtf(a * a);       /* fsqrt.s */
    g_fres[6] = _FMinS(a, b) + _FMaxS(b, c);
    g_fres[7] = __builtin_copysignf(a, b) + __builtin_fabsf(b);
    return g_fres[0] + g_fres[4];
}

__attribute__((noinline)) double fpu_double(double a, double b, double c)
{
    g_dres[0] = a - b;                        /* fsub.d */
    g_dres[3] = a * b;                        /* fmul.d */
#if __riscv_flen >= 64
    g_dres[1] = __builtin_fma(a, b, -c);      /* fmsub.d */
    g_dres[2] = -__builtin_fma(a, b, -c);     /* fnmadd.d */
    g_dres[4] = __builtin_sqrt(a * 3.0);      /* fsqrt.d */
    double mn, mx;
    __asm__("fmin.d %0, %1, %2" : "=f"(mn) : "f"(b), "f"(c));
    __asm__("fmax.d %0, %1, %2" : "=f"(mx) : "f"(a), "f"(c));
    g_dres[5] = mn - mx;
#else
    /* Without D, double precision runs in libgcc, which has no fma, sqrt,
     * fmin or fmax: the same values the plain way. */
    g_dres[1] = a * b - c;
    g_dres[2] = -(a * b - c);
    g_dres[4] = a;
    g_dres[5] = b - a;
#endif
    g_dres[6] = -__builtin_copysign(a, b);    /* fsgnj.d, fneg.d */
    g_dres[7] = (double)(float)c;             /* fcvt.s.d, fcvt.d.s */
    return g_dres[0] / g_dres[3];
}

__attribute__((noinline)) int32_t fpu_convert(float f, double d, int32_t i, uint32_t u)
{
    int32_t r = (int32_t)f;                   /* fcvt.w.s rtz */
    r += (int32_t)(uint32_t)(d * 1000.0);     /* fcvt.wu.d rtz */
    r += (int32_t)((float)i * 2.0f);          /* fcvt.s.w */
    r += (int32_t)((double)u / 1e9);          /* fcvt.d.wu */
    r += (int32_t)(double)i;                  /* fcvt.d.w */
    return r;
}

__attribute__((noinline)) int32_t fpu_compare(float a, float b, double c, double d)
{
    int32_t r = 0;
    r |= (a < b) << 0;                        /* flt.s */
    r |= (a <= b) << 1;                       /* fle.s */
    r |= (a == a) << 2;                       /* feq.s */
    r |= (c > d) << 3;                        /* flt.d */
    r |= (c >= d) << 4;                       /* fle.d */
    r |= (c != c) << 5;                       /* feq.d */
    return r;
}

/* fclass and the CSR forms have no C spelling: a few words of assembler. */
__attribute__((noinline)) uint32_t fpu_class(float f, double d)
{
    uint32_t cf, cd = 0;
    __asm__ volatile("fclass.s %0, %1" : "=r"(cf) : "f"(f));
#if __riscv_flen >= 64
    __asm__ volatile("fclass.d %0, %1" : "=r"(cd) : "f"(d));
#else
    (void)d;
#endif
    return cf | (cd << 10);
}

/* Sets the rounding mode, converts with it (dynamic) and with an explicit
 * one, reads the flags the inexact results raised, and restores fcsr. */
__attribute__((noinline)) uint32_t fpu_csr(float f)
{
    uint32_t saved, rm, flags, up, down;
    __asm__ volatile("frcsr %0" : "=r"(saved));
    __asm__ volatile("fsflags zero");
    __asm__ volatile("fsrmi 3");                                   /* round up */
    __asm__ volatile("frrm %0" : "=r"(rm));
    __asm__ volatile("fcvt.w.s %0, %1" : "=r"(up) : "f"(f));       /* dynamic: up */
    __asm__ volatile("fcvt.w.s %0, %1, rdn" : "=r"(down) : "f"(f));
    __asm__ volatile("frflags %0" : "=r"(flags));
    __asm__ volatile("fscsr %0" : : "r"(saved));
    return rm | (flags << 4) | ((up & 0xFF) << 8) | ((down & 0xFF) << 16);
}

__attribute__((noinline)) uint32_t fpu_atomics(void)
{
    uint32_t r = 0;
    __atomic_store_n(&g_shared, 5, __ATOMIC_RELAXED);
    r += __atomic_fetch_add(&g_shared, 3, __ATOMIC_SEQ_CST);       /* amoadd.w.aqrl */
    r += __atomic_fetch_or(&g_shared, 0x10, __ATOMIC_ACQUIRE);     /* amoor.w.aq */
    r += __atomic_fetch_and(&g_shared, 0xFF, __ATOMIC_RELEASE);    /* amoand.w.rl */
    r += __atomic_exchange_n(&g_shared, 40, __ATOMIC_ACQ_REL);     /* amoswap.w.aqrl */
    uint32_t expected = 40;
    if (__atomic_compare_exchange_n(&g_shared, &expected, 41, 0, __ATOMIC_SEQ_CST, __ATOMIC_RELAXED))
        r += 100;                                                  /* lr.w.aqrl / sc.w.rl */
    __atomic_thread_fence(__ATOMIC_SEQ_CST);                       /* fence rw,rw */
#if __riscv_xlen == 64
    __atomic_store_n(&g_shared64, 1ull << 40, __ATOMIC_RELAXED);
    r += (uint32_t)(__atomic_fetch_add(&g_shared64, 1, __ATOMIC_SEQ_CST) >> 40);   /* amoadd.d.aqrl */
#endif
    return r + g_shared;
}

/* The checks, each with its number; the first that fails is reported. */
__attribute__((noinline)) uint32_t fpu_check(void)
{
    float fs = fpu_single(g_fa, g_fb, g_fc);
    if (_FBits(fs) != _FBits(11.25f)) return 1;
    if (_FBits(g_fres[1]) != _FBits(-3.5f)) return 2;
    if (_FBits(g_fres[2]) != _FBits(-3.25f)) return 3;
    if (_FBits(g_fres[3]) != _FBits(2.0625f)) return 4;
    if (_FBits(g_fres[5]) != _FBits(1.5f)) return 5;
    if (_FBits(g_fres[6]) != _FBits(-2.125f)) return 6;
    if (_FBits(g_fres[7]) != _FBits(0.75f)) return 7;
    double ds = fpu_double(g_da, g_db, g_dc);
    if (_DBits(ds) != _DBits(-3.5 / 1.5)) return 8;
    if (_DBits(g_dres[1]) != _DBits(-(1.5 + 1e-3))) return 9;
    if (_DBits(g_dres[4]) != _DBits(3.0)) return 10;
    if (_DBits(g_dres[5]) != _DBits(-3.5)) return 11;
    if (_DBits(g_dres[6]) != _DBits(3.0)) return 12;
    if (_DBits(g_dres[7]) != _DBits((double)1e-3f)) return 13;
    if (fpu_convert(g_fb, g_dc, g_i32, g_u32) != -2 + 1 - 14 + 4 - 7) return 14;
    if (fpu_compare(g_fa, g_fb, g_da, g_db) != 0x1C) return 15;
    /* positive normal (bit 6) and negative normal (bit 1) */
#if __riscv_flen >= 64
    if (fpu_class(g_fa, g_db) != ((1u << 6) | (1u << 11))) return 16;
#else
    if (fpu_class(g_fa, g_db) != (1u << 6)) return 16;
#endif
    /* rm 3; inexact (NX, bit 0); -2.25 rounds up to -2 and down to -3 */
    if (fpu_csr(g_fb) != (3u | (1u << 4) | (0xFEu << 8) | (0xFDu << 16))) return 17;
#if __riscv_xlen == 64
    if ((int64_t)(double)g_i64 != -5000000000ll) return 18;        /* fcvt.d.l, fcvt.l.d */
    if (fpu_atomics() != 5 + 8 + 0x18 + 0x18 + 100 + 1 + 41) return 19;
#else
    if (fpu_atomics() != 5 + 8 + 0x18 + 0x18 + 100 + 41) return 19;
#endif
    return FPU_STATUS_OK;
}

int main(void)
{
    g_fpu_status = fpu_check();
    for (;;) {
        g_fpu_passes++;
        if (fpu_check() != g_fpu_status) g_fpu_status = 0xBAD;
    }
}
