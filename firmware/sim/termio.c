/* Zelta simulator fixture: the program behind the terminal window. Writes
 * text and ANSI colours over ITM and QVT, floods either channel with
 * numbered lines, and returns every input line it receives on QVT. The
 * debugger selects what it does through g_termio_mode before it lets the
 * program run. */
#include <stdint.h>

#include "channels.h"

#define TERMIO_ITM_TEXT 0x1u   /* ITM port 0: a line of text and a red word */
#define TERMIO_QVT_TEXT 0x2u   /* QVT channel 0: the same */
#define TERMIO_QVT_FLOOD 0x4u  /* QVT channel 0: g_flood_lines numbered lines, waiting while full */
#define TERMIO_ITM_FLOOD 0x8u  /* ITM port 0: the same */

volatile uint32_t g_termio_mode;
volatile uint32_t g_flood_lines = 1000;
volatile uint32_t g_flood_done;
volatile uint32_t g_lines_echoed;
volatile uint32_t g_counter;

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
    for (;;) {
        echo_input();
        g_counter++;
    }
}
