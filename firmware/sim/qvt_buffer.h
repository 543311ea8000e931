/* qvt_buffer.h - the QVT channel control block in target RAM.
 *
 * The target program owns the control block and its ring buffers; the probe
 * library finds the block (at the address given with "SetQVTAddr", or by
 * searching RAM for the id) and reads and writes the rings in the background
 * while the program runs. Shared by the firmware and the simulated probe
 * library, so the layout is defined here once.
 *
 * Layout (all fields little-endian U32, so the block is the same on 32- and
 * 64-bit targets; addresses must lie below 4 GiB):
 *   offset 0   char Id[16]        "QVT-CTRL-BLOCK\0\0", written last at start-up
 *   offset 16  U32  NumUp         up-channels (target to host), at most 16
 *   offset 20  U32  NumDown       down-channels (host to target), at most 16
 *   offset 24  QVT_CHANNEL Up[NumUp], then QVT_CHANNEL Down[NumDown]
 * QVT_CHANNEL (24 bytes):
 *   U32 Name     address of a NUL-terminated channel name, 0 = none
 *   U32 Buffer   address of the ring buffer
 *   U32 Size     ring size in bytes (one byte stays free: full = Size - 1)
 *   U32 WrOff    next write position, written only by the producer
 *   U32 RdOff    next read position, written only by the consumer
 *   U32 Flags    0 = the producer drops what does not fit
 * Up-channels: the target produces (WrOff), the probe consumes (RdOff).
 * Down-channels: the probe produces (WrOff), the target consumes (RdOff).
 */
#ifndef QVT_BUFFER_H
#define QVT_BUFFER_H

#include <stdint.h>

#define QVT_ID "QVT-CTRL-BLOCK"
#define QVT_ID_SIZE 16
#define QVT_MAX_CHANNELS 16

typedef struct {
  uint32_t Name;
  uint32_t Buffer;
  uint32_t Size;
  volatile uint32_t WrOff;
  volatile uint32_t RdOff;
  uint32_t Flags;
} QVT_CHANNEL;

#define QVT_CHANNEL_SIZE 24
#define QVT_HEADER_SIZE 24

#endif /* QVT_BUFFER_H */
