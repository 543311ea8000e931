/* Zelta simulator fixture: the program behind the terminal window. Writes
 * text and ANSI colours over ITM and QVT, floods either channel with
 * numbered lines, and returns every input line it receives on QVT. The
 * debugger selects what it does through g_termio_mode before it lets the
 * program run. */
#include <stdarg.h>
#include <stdint.h>

#include "channels.h"

#define TERMIO_ITM_TEXT 0x1u   /* ITM port 0: a line of text and a red word */
#define TERMIO_QVT_TEXT 0x2u   /* QVT channel 0: the same */
#define TERMIO_QVT_FLOOD 0x4u  /* QVT channel 0: g_flood_lines numbered lines, waiting while full */
#define TERMIO_ITM_FLOOD 0x8u  /* ITM port 0: the same */
#define TERMIO_SEMIHOST 0x10u  /* semihosting: text, printf, files, a console read, exit */
#define TERMIO_STANDARD 0x20u  /* semihosting with the standard operations only (as QEMU serves them) */
#define TERMIO_REQUESTS 0x40u  /* semihosting requests the debugger scripts: g_req_op and g_req_param */

volatile uint32_t g_termio_mode;
volatile uint32_t g_flood_lines = 1000;
volatile uint32_t g_flood_done;
volatile uint32_t g_lines_echoed;
volatile uint32_t g_counter;
volatile uint32_t g_semihost_step;   /* the last semihosting step done */
volatile int32_t g_semihost_fail;    /* the first step whose result was wrong, 0 none */
char g_read[40];                     /* what the console read delivered */
volatile uintptr_t g_req_op;         /* TERMIO_REQUESTS: the operation, */
volatile uintptr_t g_req_param;      /* its parameter */
volatile uintptr_t g_req_result;     /* and its result */

/* 64 KiB up-ring where RAM allows; the Cortex-M board has 64 KiB of RAM in
 * all, so it gets half of it. */
#if defined(__arm__)
#define TERMIO_UP_SIZE 32768u
#else
#define TERMIO_UP_SIZE 65536u
#endif
#define TERMIO_DOWN_SIZE 256u

/* The control block the debugger looks up by name. */
struct {
    char Id[QVT_ID_SIZE];
    uint32_t NumUp;
    uint32_t NumDown;
    QVT_CHANNEL Channel[2];
} _MARVEK_QVT __attribute__((aligned(4)));

static char s_up[TERMIO_UP_SIZE];
static char s_down[TERMIO_DOWN_SIZE];

static void qvt_init(void)
{
    _MARVEK_QVT.NumUp = 1;
    _MARVEK_QVT.NumDown = 1;
    qvt_channel(&_MARVEK_QVT.Channel[0], "Terminal", s_up, sizeof(s_up));
    qvt_channel(&_MARVEK_QVT.Channel[1], "Input", s_down, sizeof(s_down));
    qvt_set_id(_MARVEK_QVT.Id);
}

/* All of s into the up-channel, waiting while it is full. */
static void qvt_put_all(const char *s, uint32_t n)
{
    while (n) {
        uint32_t k = qvt_write(&_MARVEK_QVT.Channel[0], s, n);
        s += k;
        n -= k;
    }
}

/* "NNNNNN flood line\n" */
static uint32_t numbered_line(char *out, uint32_t n)
{
    static const char tail[] = " flood line\n";
    for (int i = 5; i >= 0; --i) {
        out[i] = (char)('0' + n % 10);
        n /= 10;
    }
    uint32_t len = 6;
    for (const char *t = tail; *t; ++t)
        out[len++] = *t;
    out[len] = 0;
    return len;
}

/* Every complete line of the input channel comes back as "got:" + line. */
static void echo_input(void)
{
    static char line[TERMIO_DOWN_SIZE];
    static uint32_t fill;
    char c;
    while (qvt_read(&_MARVEK_QVT.Channel[1], &c, 1) == 1) {
        if (fill < sizeof(line) - 1)
            line[fill++] = c;
        if (c == '\n') {
            qvt_put_all("got:", 4);
            qvt_put_all(line, fill);
            fill = 0;
            g_lines_echoed++;
        }
    }
}

/* A printf formatted by the debugger: operation 64 with the format and the
 * address of the argument-list pointer. */
static void sh_printf(const char *format, ...) __attribute__((format(printf, 1, 2)));
static void sh_printf(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    uintptr_t block[2] = {(uintptr_t)format, (uintptr_t)&ap};
    semihost_call(0x40, block);
    va_end(ap);
}

static uint32_t length(const char *s)
{
    uint32_t n = 0;
    while (s[n])
        ++n;
    return n;
}

static void check(uint32_t step, int ok)
{
    g_semihost_step = step;
    if (!ok && g_semihost_fail == 0)
        g_semihost_fail = (int32_t)step;
}

static void semihost_sequence(void)
{
    static const char out_name[] = "termio_out.txt";
    static const char new_name[] = "termio_renamed.txt";
    static const char text[] = "written by the target\n";
    static char back[64];
    check(1, semihost_call(0x00, 0) == 1);                       /* SysIsConnected */
    semihost_call(0x04, "semihost hello\n");                      /* SysWrite0 */
    check(2, 1);
    sh_printf("printf: %d %u %x %c %s %5.2f %-4d| %lld\n", -42, 42u, 0xBEEFu, 'z', "str", 3.14159, 7,
              -1234567890123ll);
    sh_printf("printf2: %X %e %g %E %G %% %*d|%.3s %hd %ld %+d %#x %08.3f %10s|%-6s| %llu\n", 0xABCDu, 12345.678,
              0.0001234, -3e10, 1e-10, 6, 42, "abcdef", (short)-7, -100000L, 5, 0x1Fu, -1.5, "right", "left",
              18446744073709551615ull);
    check(3, 1);
    uintptr_t open_block[3] = {(uintptr_t)out_name, 4, length(out_name)};
    const uintptr_t h = semihost_call(0x01, open_block);        /* SysOpen for writing */
    check(4, h != (uintptr_t)-1);
    uintptr_t write_block[3] = {h, (uintptr_t)text, length(text)};
    check(5, semihost_call(0x05, write_block) == 0);            /* SysWrite: nothing left */
    check(6, semihost_call(0x02, &h) == 0);                     /* SysClose */
    uintptr_t rename_block[4] = {(uintptr_t)out_name, length(out_name), (uintptr_t)new_name, length(new_name)};
    check(7, semihost_call(0x0F, rename_block) == 0);           /* SysRename */
    uintptr_t reopen_block[3] = {(uintptr_t)new_name, 0, length(new_name)};
    const uintptr_t r = semihost_call(0x01, reopen_block);      /* SysOpen for reading */
    check(8, r != (uintptr_t)-1);
    check(9, semihost_call(0x0C, &r) == length(text));          /* SysFlen */
    uintptr_t read_block[3] = {r, (uintptr_t)back, sizeof(back) - 1};
    check(10, semihost_call(0x06, read_block) == sizeof(back) - 1 - length(text));
    semihost_call(0x02, &r);
    semihost_call(0x04, back);                                  /* the file's text back to the terminal */
    uintptr_t remove_block[2] = {(uintptr_t)new_name, length(new_name)};
    check(11, semihost_call(0x0E, remove_block) == 0);          /* SysRemove */
    uintptr_t console_block[3] = {0, (uintptr_t)g_read, sizeof(g_read) - 1};
    semihost_call(0x06, console_block);                         /* SysRead from the console */
    sh_printf("read: %s\n", g_read);
    check(12, 1);
    semihost_call(0x18, (const void *)0x20026);                 /* SysExit */
}

/* "0x" and eight upper-case hexadecimal digits. */
static void hex32(char *out, uint32_t v)
{
    out[0] = '0';
    out[1] = 'x';
    for (int i = 9; i >= 2; --i) {
        out[i] = "0123456789ABCDEF"[v & 0xFu];
        v >>= 4;
    }
    out[10] = 0;
}

/* The standard operations only, each result checked: text to the console
 * (SysWrite0, SysWriteC), the CRC-32 of a host file the
 * debugger wrote, a file written and renamed, another created and removed,
 * and the exit. Output and files are the same on every semihosting host. */
static void standard_sequence(void)
{
    static const char in_name[] = "termio_in.txt";
    static const char std_name[] = "termio_std.txt";
    static const char renamed[] = "termio_std_renamed.txt";
    static const char scratch[] = "termio_scratch.txt";
    static const char text[] = "standard file text\n";
    static char data[1024];
    static char line[40];
    semihost_call(0x04, "standard hello\n");                     /* SysWrite0 */
    check(1, 1);
    uintptr_t in_block[3] = {(uintptr_t)in_name, 1, length(in_name)};   /* "rb" */
    const uintptr_t in = semihost_call(0x01, in_block);
    check(2, in != (uintptr_t)-1);
    const uintptr_t size = semihost_call(0x0C, &in);               /* SysFlen */
    check(3, size <= sizeof(data));
    uintptr_t read_block[3] = {in, (uintptr_t)data, size};
    check(4, semihost_call(0x06, read_block) == 0);                /* SysRead: all read */
    check(5, semihost_call(0x02, &in) == 0);
    hex32(line, crc32((const uint8_t *)data, (uint32_t)size));
    semihost_call(0x04, "crc ");
    semihost_call(0x04, line);
    for (const char *c = "\n"; *c; ++c)
        semihost_call(0x03, c);                                    /* SysWriteC */
    uintptr_t std_block[3] = {(uintptr_t)std_name, 4, length(std_name)};  /* "w" */
    const uintptr_t out = semihost_call(0x01, std_block);
    check(6, out != (uintptr_t)-1);
    uintptr_t write_block[3] = {out, (uintptr_t)text, length(text)};
    check(7, semihost_call(0x05, write_block) == 0);
    check(8, semihost_call(0x02, &out) == 0);
    uintptr_t rename_block[4] = {(uintptr_t)std_name, length(std_name), (uintptr_t)renamed, length(renamed)};
    check(9, semihost_call(0x0F, rename_block) == 0);
    uintptr_t scratch_block[3] = {(uintptr_t)scratch, 4, length(scratch)};
    const uintptr_t s = semihost_call(0x01, scratch_block);
    check(10, s != (uintptr_t)-1 && semihost_call(0x02, &s) == 0);
    uintptr_t remove_block[2] = {(uintptr_t)scratch, length(scratch)};
    check(11, semihost_call(0x0E, remove_block) == 0);
    semihost_call(0x04, g_semihost_fail ? "standard failed\n" : "standard done\n");
    semihost_call(0x18, (const void *)0x20026);                   /* SysExit */
}

/* One request after the other: the result is stored, then a plain
 * breakpoint halts the core until the debugger sets up the next request and
 * resumes past it. */
static void serve_requests(void)
{
    for (;;) {
        g_req_result = semihost_call(g_req_op, (const void *)g_req_param);
#if defined(__arm__)
        __asm__ volatile("bkpt 0x00");
#else
        __asm__ volatile(".option push\n.option norvc\nebreak\n.option pop\n");
#endif
    }
}

int main(void)
{
    static char buf[32];
    qvt_init();
    const uint32_t mode = g_termio_mode;
    if (mode & TERMIO_ITM_TEXT) {
        itm_puts(0, "Hello ITM\n");
        itm_puts(0, "\x1b[31mred\x1b[0m ITM\n");
    }
    if (mode & TERMIO_QVT_TEXT) {
        qvt_puts(&_MARVEK_QVT.Channel[0], "Hello QVT\n");
        qvt_puts(&_MARVEK_QVT.Channel[0], "\x1b[31mred\x1b[0m QVT\n");
    }
    for (uint32_t i = 0; i < g_flood_lines && (mode & (TERMIO_QVT_FLOOD | TERMIO_ITM_FLOOD)); ++i) {
        const uint32_t n = numbered_line(buf, i);
        if (mode & TERMIO_QVT_FLOOD)
            qvt_put_all(buf, n);
        if (mode & TERMIO_ITM_FLOOD)
            itm_puts(0, buf);
    }
    g_flood_done = 1;
    if (mode & TERMIO_SEMIHOST)
        semihost_sequence();
    if (mode & TERMIO_STANDARD)
        standard_sequence();
    if (mode & TERMIO_REQUESTS)
        serve_requests();
    for (;;) {
        echo_input();
        g_counter++;
    }
}
