/* Zelta fixture: code that only the running target holds.
 * ramcode_hash lives in .ramcode, a section in SRAM that the program file
 * holds no bytes of (NOLOAD): main copies it there at start from
 * ramcode_hash_image, the same function in flash, and then calls it. A
 * debugger reads its instructions from the target. */
#include <stdint.h>

#include "crt_init.h"
#include <string.h>

#define RAMCODE_BODY                                   \
  {                                                    \
    uint32_t s = 0;                                    \
    for (uint32_t i = 0; i < n; i++) s = s * 31u + p[i]; \
    return s ^ (s >> 7);                               \
  }

__attribute__((noinline, section(".ramcode"))) uint32_t ramcode_hash(const uint8_t* p, uint32_t n) RAMCODE_BODY
__attribute__((noinline, used, section(".ramcode_image"))) uint32_t ramcode_hash_image(const uint8_t* p,
                                                                                      uint32_t n) RAMCODE_BODY

extern uint8_t __ramcode_start[], __ramcode_end[], __ramcode_image_start[];

static const uint8_t g_ramcode_data[] = "code that only the target holds";
volatile uint32_t g_ramcode_hash;
volatile uint32_t g_ramcode_rounds;
uint32_t (*volatile g_ramcode_fn)(const uint8_t*, uint32_t) = ramcode_hash;

int main(void) {
  memcpy(__ramcode_start, __ramcode_image_start, (uint32_t)(__ramcode_end - __ramcode_start));
  for (;;) {
    g_ramcode_hash = g_ramcode_fn(g_ramcode_data, sizeof g_ramcode_data - 1);
    g_ramcode_rounds++;
  }
}
