/* Zelta simulator fixture: the target side of the probe's data channels.
 * ITM stimulus ports (Cortex-M), QVT channels, a semihosting request, a
 * store a data breakpoint can watch, and a small loop with a known
 * instruction sequence for the instruction trace. The debugger selects the
 * optional parts through g_mode before it lets the program run. */
#include <stdint.h>

#include "channels.h"

#define SIMIO_MODE_SEMIHOSTING 0x1u /* print through semihosting at start */
#define SIMIO_MODE_WFI 0x2u         /* sleep in WFI once per pass */
#define SIMIO_MODE_CRC 0x4u         /* a CRC-32 over 256 bytes per pass */

volatile uint32_t g_mode;
volatile uint32_t g_counter;
volatile uint32_t g_watched;
volatile uint32_t g_trace_sum;
volatile uint32_t g_semihost_result = 0xFFFFFFFFu;
volatile uint32_t g_crc;
char g_rx[64];
volatile uint32_t g_rx_len;

uint32_t trace_loop(uint32_t count);
void touch_watched(void);

/* ---- The known loop and the watched store, in assembler so the test knows
 * every instruction address from the symbols. */
#if defined(__arm__)
__asm__(
    "  .text\n"
    "  .syntax unified\n"
    "  .thumb\n"
    "  .global trace_loop\n"
    "  .global trace_loop_body\n"
    "  .global trace_loop_end\n"
    "  .type trace_loop, %function\n"
    "  .thumb_func\n"
    "trace_loop:\n"
    "  movs r1, #0\n"
    "trace_loop_body:\n"
    "  adds r1, r1, r0\n"
    "  cmp r0, #2\n"
    "  it eq\n"
    "  addeq r1, #100\n"
    "  subs r0, r0, #1\n"
    "  bne trace_loop_body\n"
    "  mov r0, r1\n"
    "trace_loop_end:\n"
    "  bx lr\n"
    "  .size trace_loop, . - trace_loop\n"
    "  .global touch_watched\n"
    "  .global after_store\n"
    "  .type touch_watched, %function\n"
    "  .thumb_func\n"
    "touch_watched:\n"
    "  ldr r1, =g_watched\n"
    "  ldr r2, =g_counter\n"
    "  ldr r0, [r2]\n"
    "  adds r0, r0, #1\n"
    "  str r0, [r1]\n"
    "after_store:\n"
    "  bx lr\n"
    "  .ltorg\n"
    "  .size touch_watched, . - touch_watched\n");
#else
__asm__(
    "  .text\n"
    "  .option push\n"
    "  .option norvc\n"
    "  .global trace_loop\n"
    "  .global trace_loop_body\n"
    "  .global trace_loop_end\n"
    "  .type trace_loop, @function\n"
    "trace_loop:\n"
    "  li a1, 0\n"
    "trace_loop_body:\n"
    "  add a1, a1, a0\n"
    "  addi a0, a0, -1\n"
    "  bnez a0, trace_loop_body\n"
    "  mv a0, a1\n"
    "trace_loop_end:\n"
    "  ret\n"
    "  .size trace_loop, . - trace_loop\n"
    "  .global touch_watched\n"
    "  .global after_store\n"
    "  .type touch_watched, @function\n"
    "touch_watched:\n"
    "  lla a1, g_watched\n"
    "  lla a2, g_counter\n"
    "  lw a0, 0(a2)\n"
    "  addi a0, a0, 1\n"
    "  sw a0, 0(a1)\n"
    "after_store:\n"
    "  ret\n"
    "  .size touch_watched, . - touch_watched\n"
    "  .option pop\n");
#endif

/* ---- QVT channels: two up (terminal, data), one down (input). */
static struct {
    char Id[QVT_ID_SIZE];
    uint32_t NumUp;
    uint32_t NumDown;
    QVT_CHANNEL Channel[3];
} s_qvt __attribute__((aligned(4)));

static char s_up0[256];
static char s_up1[256];
static char s_down0[64];

static void qvt_init(void)
{
    s_qvt.NumUp = 2;
    s_qvt.NumDown = 1;
    qvt_channel(&s_qvt.Channel[0], "Terminal", s_up0, sizeof(s_up0));
    qvt_channel(&s_qvt.Channel[1], "Data", s_up1, sizeof(s_up1));
    qvt_channel(&s_qvt.Channel[2], "Input", s_down0, sizeof(s_down0));
    qvt_set_id(s_qvt.Id);
}

/* Takes what the host wrote to the input channel, keeps it in g_rx and
 * echoes it on the data channel behind "echo:". */
static void poll_input(void)
{
    char line[sizeof(g_rx)];
    uint32_t n = qvt_read(&s_qvt.Channel[2], line, sizeof(line));
    if (n == 0)
        return;
    for (uint32_t i = 0; i < n && g_rx_len < sizeof(g_rx); ++i)
        g_rx[g_rx_len++] = line[i];
    qvt_puts(&s_qvt.Channel[1], "echo:");
    qvt_write(&s_qvt.Channel[1], line, n);
}

/* A compute kernel for speed measurements: bitwise CRC-32. */
int main(void)
{
    qvt_init();
    itm_puts(0, "Hello ITM\n");
    itm_puts(1, "port one\n");
    qvt_puts(&s_qvt.Channel[0], "Hello QVT\n");
    if (g_mode & SIMIO_MODE_SEMIHOSTING)
        g_semihost_result = semihost_call(0x04 /* SYS_WRITE0 */, "Hello semihosting\n");
    for (;;) {
        g_trace_sum = trace_loop(3);
        touch_watched();
        poll_input();
        if (g_mode & SIMIO_MODE_CRC)
            g_crc = crc32((const uint8_t *)s_up0, sizeof(s_up0));
        g_counter++;
        if (g_mode & SIMIO_MODE_WFI)
            __asm__ volatile("wfi");
    }
}
