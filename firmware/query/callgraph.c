/* Fixture of the static call graph: fifty functions in layers, with
 * local arrays of different sizes (frame sizes), a mutual recursion,
 * a direct self-call and one call through a function pointer. */
#include <stdint.h>

/* Keeps each call a real call with its own frame. Without it the compiler could fold the small
   functions into their callers, and edges and frames would disappear from the graph. */
#define CG_NOINLINE __attribute__((noinline))

/* Each cg_ function stores its final x here just before returning. The store is volatile, so it
   can't be dropped, and because it follows the last call, that call is not in tail position and
   the caller's frame stays live beneath it. */
volatile int32_t cg_sink;
/* The volatile belongs to the pointer itself, so each use loads it again and the compiler can't
   turn the call in cg_f40 into a direct one. It is null until main sets it. */
int32_t (*volatile cg_hook)(int32_t);

/* Prototypes come first because the functions call ahead to ones defined later. Direct calls go
   from a lower number to a higher one, except cg_f21 back to cg_f20 and cg_f30 to itself; another
   backward call could close a new cycle. */
CG_NOINLINE int32_t cg_f00(int32_t x);
CG_NOINLINE int32_t cg_f01(int32_t x);
CG_NOINLINE int32_t cg_f02(int32_t x);
CG_NOINLINE int32_t cg_f03(int32_t x);
CG_NOINLINE int32_t cg_f04(int32_t x);
CG_NOINLINE int32_t cg_f05(int32_t x);
CG_NOINLINE int32_t cg_f06(int32_t x);
CG_NOINLINE int32_t cg_f07(int32_t x);
CG_NOINLINE int32_t cg_f08(int32_t x);
CG_NOINLINE int32_t cg_f09(int32_t x);
CG_NOINLINE int32_t cg_f10(int32_t x);
CG_NOINLINE int32_t cg_f11(int32_t x);
CG_NOINLINE int32_t cg_f12(int32_t x);
CG_NOINLINE int32_t cg_f13(int32_t x);
CG_NOINLINE int32_t cg_f14(int32_t x);
CG_NOINLINE int32_t cg_f15(int32_t x);
CG_NOINLINE int32_t cg_f16(int32_t x);
CG_NOINLINE int32_t cg_f17(int32_t x);
CG_NOINLINE int32_t cg_f18(int32_t x);
CG_NOINLINE int32_t cg_f19(int32_t x);
CG_NOINLINE int32_t cg_f20(int32_t x);
CG_NOINLINE int32_t cg_f21(int32_t x);
CG_NOINLINE int32_t cg_f22(int32_t x);
CG_NOINLINE int32_t cg_f23(int32_t x);
CG_NOINLINE int32_t cg_f24(int32_t x);
CG_NOINLINE int32_t cg_f25(int32_t x);
CG_NOINLINE int32_t cg_f26(int32_t x);
CG_NOINLINE int32_t cg_f27(int32_t x);
CG_NOINLINE int32_t cg_f28(int32_t x);
CG_NOINLINE int32_t cg_f29(int32_t x);
CG_NOINLINE int32_t cg_f30(int32_t x);
CG_NOINLINE int32_t cg_f31(int32_t x);
CG_NOINLINE int32_t cg_f32(int32_t x);
CG_NOINLINE int32_t cg_f33(int32_t x);
CG_NOINLINE int32_t cg_f34(int32_t x);
CG_NOINLINE int32_t cg_f35(int32_t x);
CG_NOINLINE int32_t cg_f36(int32_t x);
CG_NOINLINE int32_t cg_f37(int32_t x);
CG_NOINLINE int32_t cg_f38(int32_t x);
CG_NOINLINE int32_t cg_f39(int32_t x);
CG_NOINLINE int32_t cg_f40(int32_t x);
CG_NOINLINE int32_t cg_f41(int32_t x);
CG_NOINLINE int32_t cg_f42(int32_t x);
CG_NOINLINE int32_t cg_f43(int32_t x);
CG_NOINLINE int32_t cg_f44(int32_t x);
CG_NOINLINE int32_t cg_f45(int32_t x);
CG_NOINLINE int32_t cg_f46(int32_t x);
CG_NOINLINE int32_t cg_f47(int32_t x);
CG_NOINLINE int32_t cg_f48(int32_t x);
CG_NOINLINE int32_t cg_f49(int32_t x);

CG_NOINLINE int32_t cg_f00(int32_t x)
{
    x += cg_f10(x + 0);
    /* This argument uses x as the call above left it, so swapping the two calls changes the
       result. The constant added in such arguments is the calling function's own number, here 0. */
    x += cg_f26(x + 0);
    cg_sink = x;
    return x;
}

CG_NOINLINE int32_t cg_f01(int32_t x)
{
    cg_sink = x;
    return x;
}

CG_NOINLINE int32_t cg_f02(int32_t x)
{
    /* The array exists for its size: 8 elements add 32 bytes to the frame, and volatile keeps the
       accesses from being optimised away. */
    volatile int32_t local[8];
    /* The mask keeps the index within 0 to 7 for negative x as well: -1 & 7 is 7. */
    local[x & 7] = x;
    x += local[0];
    x += cg_f06(x + 2);
    x += cg_f40(x + 2);
    cg_sink = x;
    return x;
}

CG_NOINLINE int32_t cg_f03(int32_t x)
{
    cg_sink = x;
    return x;
}

CG_NOINLINE int32_t cg_f04(int32_t x)
{
    x += cg_f09(x + 4);
    x += cg_f20(x + 4);
    x += cg_f31(x + 4);
    cg_sink = x;
    return x;
}

CG_NOINLINE int32_t cg_f05(int32_t x)
{
    volatile int32_t local[8];
    local[x & 7] = x;
    x += local[0];
    x += cg_f09(x + 5);
    x += cg_f13(x + 5);
    x += cg_f42(x + 5);
    cg_sink = x;
    return x;
}

CG_NOINLINE int32_t cg_f06(int32_t x)
{
    /* Frame size and index range are separate here: 40 elements take 160 bytes, while the mask of
       3 selects only elements 0 to 3. A wider mask must still stay below the element count. */
    volatile int32_t local[40];
    local[x & 3] = x;
    x += local[0];
    cg_sink = x;
    return x;
}

CG_NOINLINE int32_t cg_f07(int32_t x)
{
    volatile int32_t local[8];
    local[x & 7] = x;
    x += local[0];
    cg_sink = x;
    return x;
}

CG_NOINLINE int32_t cg_f08(int32_t x)
{
    volatile int32_t local[4];
    local[x & 3] = x;
    x += local[0];
    cg_sink = x;
    return x;
}

CG_NOINLINE int32_t cg_f09(int32_t x)
{
    x += cg_f19(x + 9);
    x += cg_f36(x + 9);
    cg_sink = x;
    return x;
}

CG_NOINLINE int32_t cg_f10(int32_t x)
{
    x += cg_f22(x + 10);
    x += cg_f46(x + 10);
    cg_sink = x;
    return x;
}

CG_NOINLINE int32_t cg_f11(int32_t x)
{
    x += cg_f35(x + 11);
    cg_sink = x;
    return x;
}

CG_NOINLINE int32_t cg_f12(int32_t x)
{
    cg_sink = x;
    return x;
}

CG_NOINLINE int32_t cg_f13(int32_t x)
{
    volatile int32_t local[40];
    local[x & 3] = x;
    x += local[0];
    x += cg_f45(x + 13);
    cg_sink = x;
    return x;
}

CG_NOINLINE int32_t cg_f14(int32_t x)
{
    volatile int32_t local[16];
    local[x & 15] = x;
    x += local[0];
    x += cg_f38(x + 14);
    x += cg_f44(x + 14);
    cg_sink = x;
    return x;
}

CG_NOINLINE int32_t cg_f15(int32_t x)
{
    volatile int32_t local[8];
    local[x & 7] = x;
    x += local[0];
    x += cg_f27(x + 15);
    cg_sink = x;
    return x;
}

CG_NOINLINE int32_t cg_f16(int32_t x)
{
    volatile int32_t local[16];
    local[x & 15] = x;
    x += local[0];
    cg_sink = x;
    return x;
}

CG_NOINLINE int32_t cg_f17(int32_t x)
{
    x += cg_f36(x + 17);
    x += cg_f39(x + 17);
    x += cg_f46(x + 17);
    cg_sink = x;
    return x;
}

CG_NOINLINE int32_t cg_f18(int32_t x)
{
    volatile int32_t local[40];
    local[x & 3] = x;
    x += local[0];
    cg_sink = x;
    return x;
}

CG_NOINLINE int32_t cg_f19(int32_t x)
{
    volatile int32_t local[24];
    local[x & 3] = x;
    x += local[0];
    x += cg_f44(x + 19);
    cg_sink = x;
    return x;
}

CG_NOINLINE int32_t cg_f20(int32_t x)
{
    volatile int32_t local[40];
    local[x & 3] = x;
    x += local[0];
    x += cg_f36(x + 20);
    /* The test sees x after the additions above, not the argument that was passed in. */
    if (x > 0)
        x += cg_f21(x - 1);  /* f21 calls back: mutual recursion */
    cg_sink = x;
    return x;
}

/* Has no array of its own, so the array space used by each round of the recursion is the 160 bytes
   in cg_f20. */
CG_NOINLINE int32_t cg_f21(int32_t x)
{
    /* Tests the argument as received: 3 or less comes back unchanged, while 4 calls cg_f20 with 1. */
    if (x > 3)
        x += cg_f20(x - 3);
    cg_sink = x;
    return x;
}

CG_NOINLINE int32_t cg_f22(int32_t x)
{
    volatile int32_t local[24];
    local[x & 3] = x;
    x += local[0];
    x += cg_f33(x + 22);
    x += cg_f45(x + 22);
    cg_sink = x;
    return x;
}

CG_NOINLINE int32_t cg_f23(int32_t x)
{
    x += cg_f38(x + 23);
    x += cg_f42(x + 23);
    x += cg_f49(x + 23);
    cg_sink = x;
    return x;
}

CG_NOINLINE int32_t cg_f24(int32_t x)
{
    volatile int32_t local[16];
    local[x & 15] = x;
    x += local[0];
    cg_sink = x;
    return x;
}

CG_NOINLINE int32_t cg_f25(int32_t x)
{
    x += cg_f28(x + 25);
    x += cg_f47(x + 25);
    x += cg_f48(x + 25);
    cg_sink = x;
    return x;
}

CG_NOINLINE int32_t cg_f26(int32_t x)
{
    /* One of the largest arrays, 64 elements or 256 bytes. The size is a power of two, so the mask
       of 63 reaches every element and no further. */
    volatile int32_t local[64];
    local[x & 63] = x;
    x += local[0];
    x += cg_f45(x + 26);
    x += cg_f47(x + 26);
    cg_sink = x;
    return x;
}

CG_NOINLINE int32_t cg_f27(int32_t x)
{
    volatile int32_t local[24];
    local[x & 3] = x;
    x += local[0];
    x += cg_f40(x + 27);
    x += cg_f49(x + 27);
    cg_sink = x;
    return x;
}

CG_NOINLINE int32_t cg_f28(int32_t x)
{
    volatile int32_t local[64];
    local[x & 63] = x;
    x += local[0];
    cg_sink = x;
    return x;
}

CG_NOINLINE int32_t cg_f29(int32_t x)
{
    volatile int32_t local[64];
    local[x & 63] = x;
    x += local[0];
    x += cg_f33(x + 29);
    x += cg_f35(x + 29);
    cg_sink = x;
    return x;
}

CG_NOINLINE int32_t cg_f30(int32_t x)
{
    volatile int32_t local[8];
    local[x & 7] = x;
    x += local[0];
    /* The result is added to x after the call returns, so each level keeps its own frame,
       including a 32-byte array, while the deeper ones run. */
    if (x > 1)
        x += cg_f30(x / 2);  /* direct self-call */
    cg_sink = x;
    return x;
}

CG_NOINLINE int32_t cg_f31(int32_t x)
{
    volatile int32_t local[40];
    local[x & 3] = x;
    x += local[0];
    x += cg_f36(x + 31);
    x += cg_f39(x + 31);
    cg_sink = x;
    return x;
}

CG_NOINLINE int32_t cg_f32(int32_t x)
{
    volatile int32_t local[64];
    local[x & 63] = x;
    x += local[0];
    x += cg_f35(x + 32);
    x += cg_f48(x + 32);
    x += cg_f49(x + 32);
    cg_sink = x;
    return x;
}

CG_NOINLINE int32_t cg_f33(int32_t x)
{
    volatile int32_t local[40];
    local[x & 3] = x;
    x += local[0];
    x += cg_f36(x + 33);
    x += cg_f42(x + 33);
    x += cg_f48(x + 33);
    cg_sink = x;
    return x;
}

CG_NOINLINE int32_t cg_f34(int32_t x)
{
    volatile int32_t local[24];
    local[x & 3] = x;
    x += local[0];
    x += cg_f41(x + 34);
    x += cg_f46(x + 34);
    cg_sink = x;
    return x;
}

CG_NOINLINE int32_t cg_f35(int32_t x)
{
    volatile int32_t local[4];
    local[x & 3] = x;
    x += local[0];
    x += cg_f37(x + 35);
    x += cg_f38(x + 35);
    x += cg_f39(x + 35);
    cg_sink = x;
    return x;
}

CG_NOINLINE int32_t cg_f36(int32_t x)
{
    volatile int32_t local[8];
    local[x & 7] = x;
    x += local[0];
    x += cg_f40(x + 36);
    cg_sink = x;
    return x;
}

CG_NOINLINE int32_t cg_f37(int32_t x)
{
    volatile int32_t local[64];
    local[x & 63] = x;
    x += local[0];
    cg_sink = x;
    return x;
}

CG_NOINLINE int32_t cg_f38(int32_t x)
{
    volatile int32_t local[16];
    local[x & 15] = x;
    x += local[0];
    x += cg_f43(x + 38);
    cg_sink = x;
    return x;
}

/* Uses the smallest array size in the file, 4 elements or 16 bytes, and calls nothing, so it ends
   any path that reaches it. */
CG_NOINLINE int32_t cg_f39(int32_t x)
{
    volatile int32_t local[4];
    local[x & 3] = x;
    x += local[0];
    cg_sink = x;
    return x;
}

CG_NOINLINE int32_t cg_f40(int32_t x)
{
    volatile int32_t local[24];
    local[x & 3] = x;
    x += local[0];
    x += cg_f45(x + 40);
    x += cg_f46(x + 40);
    x += cg_f49(x + 40);
    /* The null test lets this function run before main has set the hook. The test and the call
       each load the pointer. Unlike the direct calls above, the hook gets x with no offset. */
    if (cg_hook)
        x += cg_hook(x);     /* indirect call */
    cg_sink = x;
    return x;
}

CG_NOINLINE int32_t cg_f41(int32_t x)
{
    volatile int32_t local[64];
    local[x & 63] = x;
    x += local[0];
    x += cg_f42(x + 41);
    cg_sink = x;
    return x;
}

CG_NOINLINE int32_t cg_f42(int32_t x)
{
    /* cg_f46 and cg_f48 return their argument, so the first two steps can be followed by hand: x =
       1 passes 43 and becomes 44, then passes 86 and becomes 130. */
    x += cg_f46(x + 42);
    x += cg_f48(x + 42);
    x += cg_f49(x + 42);
    cg_sink = x;
    return x;
}

CG_NOINLINE int32_t cg_f43(int32_t x)
{
    volatile int32_t local[8];
    local[x & 7] = x;
    x += local[0];
    x += cg_f44(x + 43);
    x += cg_f47(x + 43);
    x += cg_f49(x + 43);
    cg_sink = x;
    return x;
}

CG_NOINLINE int32_t cg_f44(int32_t x)
{
    volatile int32_t local[8];
    local[x & 7] = x;
    x += local[0];
    cg_sink = x;
    return x;
}

/* Adds no array, but leads on through cg_f47 to cg_f48, which completes the longest chain from
   main: cg_f00, f10, f22, f33, f36, f40, f45, f47, f48. The arrays on that chain total 480 bytes. */
CG_NOINLINE int32_t cg_f45(int32_t x)
{
    x += cg_f46(x + 45);
    x += cg_f47(x + 45);
    x += cg_f49(x + 45);
    cg_sink = x;
    return x;
}

CG_NOINLINE int32_t cg_f46(int32_t x)
{
    cg_sink = x;
    return x;
}

CG_NOINLINE int32_t cg_f47(int32_t x)
{
    volatile int32_t local[24];
    local[x & 3] = x;
    x += local[0];
    x += cg_f48(x + 47);
    cg_sink = x;
    return x;
}

CG_NOINLINE int32_t cg_f48(int32_t x)
{
    cg_sink = x;
    return x;
}

/* A leaf reached both by direct calls and, once main has stored it in cg_hook, through the pointer
   in cg_f40. Its signature must keep matching the hook's type. */
CG_NOINLINE int32_t cg_f49(int32_t x)
{
    volatile int32_t local[8];
    local[x & 7] = x;
    x += local[0];
    cg_sink = x;
    return x;
}

int main(void)
{
    /* Must precede the loop: with a null hook cg_f40 skips its indirect call. After this, cg_f40
       reaches cg_f49 twice, once directly and once through the pointer. */
    cg_hook = cg_f49;
    /* Each pass starts from the previous result, and the first from 0, since cg_sink has static
       storage. The calls inside overwrite cg_sink too, but the argument is read before cg_f00
       starts. */
    for (;;)
        cg_sink = cg_f00(cg_sink);
}
