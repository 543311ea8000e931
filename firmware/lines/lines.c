/* Declarations and inline call sites on lines whose numbers need the top
 * bit of a byte (200, 241, 242) or of two bytes (40,000): the compiler
 * writes them as one- and two-byte constants. The #line directives put
 * each definition, and the call inside it, on the line its name gives. */
volatile int lines_sink;

#line 200
static inline __attribute__((always_inline)) int at_200(int x) { return x * 3 + lines_sink; }
#line 241
static inline __attribute__((always_inline)) int at_241(int x) { lines_sink += x; return at_200(x) + 1; }
#line 242
__attribute__((noinline)) int at_242(int x) { return at_241(x) ^ 5; }
#line 40000
static inline __attribute__((always_inline)) int at_40000(int x) { return at_242(x) + at_241(x - 1); }
#line 40001
__attribute__((noinline)) int lines_run(int x) { return at_40000(x) * 2; }

#line 50000
int main(void)
{
    lines_sink = lines_run(lines_sink) + at_200(2);
    return 0;
}
