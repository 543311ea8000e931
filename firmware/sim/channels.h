/* channels.h - the target side of the probe's data channels, shared by the
 * simulator fixtures: ITM stimulus ports (Cortex-M) and QVT ring buffers
 * (the layout of qvt_buffer.h). */
#ifndef SIM_CHANNELS_H
#define SIM_CHANNELS_H

#include <stdint.h>

#include "qvt_buffer.h"

/* ---- ITM (Cortex-M): writes reach the probe only while the debugger has
 * enabled ITM and the port, as on the real trace unit. */
#if defined(__arm__)
#define ITM_PORT(n) (*(volatile uint32_t *)(0xE0000000u + 4u * (n)))
#define ITM_TER (*(volatile uint32_t *)0xE0000E00u)
#define ITM_TCR (*(volatile uint32_t *)0xE0000E80u)

static inline void itm_puts(unsigned port, const char *s)
{
    if (!(ITM_TCR & 1u) || !(ITM_TER & (1u << port)))
        return;
    for (; *s; ++s) {
        while (ITM_PORT(port) == 0) {
        }
        *(volatile uint8_t *)&ITM_PORT(port) = (uint8_t)*s;
    }
}
#else
static inline void itm_puts(unsigned port, const char *s)
{
    (void)port;
    (void)s;
}
#endif

static inline void qvt_channel(QVT_CHANNEL *c, const char *name, char *buf, uint32_t size)
{
    c->Name = (uint32_t)(uintptr_t)name;
    c->Buffer = (uint32_t)(uintptr_t)buf;
    c->Size = size;
    c->WrOff = 0;
    c->RdOff = 0;
    c->Flags = 0;
}

/* Writes the id last, so that a probe that finds it sees a complete block.
 * The id is kept inverted, so that the only copy of it in memory is the
 * one in the control block (RISC-V programs run from the RAM the probe
 * searches). */
static inline void qvt_set_id(char *id)
{
    static const char id_inv[QVT_ID_SIZE] = {
        ~'Q', ~'V', ~'T', ~'-', ~'C', ~'T', ~'R', ~'L', ~'-', ~'B', ~'L', ~'O', ~'C', ~'K', ~0, ~0};
    for (unsigned i = 0; i < QVT_ID_SIZE; ++i)
        ((volatile char *)id)[i] = (char)~id_inv[i];
}

/* Up to n bytes into the ring; what does not fit is dropped. The count
 * written. */
static inline uint32_t qvt_write(QVT_CHANNEL *c, const char *s, uint32_t n)
{
    char *buf = (char *)(uintptr_t)c->Buffer;
    uint32_t wr = c->WrOff;
    uint32_t i = 0;
    for (; i < n; ++i) {
        uint32_t next = (wr + 1) % c->Size;
        if (next == c->RdOff)
            break;
        buf[wr] = s[i];
        wr = next;
    }
    c->WrOff = wr;
    return i;
}

static inline void qvt_puts(QVT_CHANNEL *c, const char *s)
{
    uint32_t n = 0;
    while (s[n])
        ++n;
    qvt_write(c, s, n);
}

/* At most max bytes from a down-channel; the count read. */
static inline uint32_t qvt_read(QVT_CHANNEL *c, char *out, uint32_t max)
{
    const char *buf = (const char *)(uintptr_t)c->Buffer;
    uint32_t rd = c->RdOff;
    uint32_t n = 0;
    while (rd != c->WrOff && n < max) {
        out[n++] = buf[rd];
        rd = (rd + 1) % c->Size;
    }
    c->RdOff = rd;
    return n;
}

/* ---- Semihosting: the request halts the core; the debugger serves it and
 * leaves the result in r0/a0 (a full register: 64 bits on RV64). */
static inline uintptr_t semihost_call(uintptr_t op, const void *arg)
{
#if defined(__arm__)
    register uintptr_t r0 __asm__("r0") = op;
    register const void *r1 __asm__("r1") = arg;
    __asm__ volatile("bkpt 0xAB" : "+r"(r0) : "r"(r1) : "memory");
    return r0;
#else
    register uintptr_t a0 __asm__("a0") = op;
    register const void *a1 __asm__("a1") = arg;
    __asm__ volatile(".option push\n"
                     ".option norvc\n"
                     "slli x0, x0, 0x1f\n"
                     "ebreak\n"
                     "srai x0, x0, 7\n"
                     ".option pop\n"
                     : "+r"(a0)
                     : "r"(a1)
                     : "memory");
    return a0;
#endif
}

/* CRC-32 (the zlib polynomial, reflected). */
static inline uint32_t crc32(const uint8_t *p, uint32_t n)
{
    uint32_t crc = 0xFFFFFFFFu;
    while (n--) {
        crc ^= *p++;
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

#endif /* SIM_CHANNELS_H */
