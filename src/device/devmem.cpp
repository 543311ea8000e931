// devmem.cpp: reads and writes of target memory (single values, blocks,
// chunks and item-wise retries, byte order), the download bracket and the
// flag words handed to the callers.
// Thread rule: device thread; the target-data cache also calls the reads
// directly on its thread (each probe call alone under ProbeApiMutex; the
// validation text is per thread).
#include <QMutexLocker>
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "device/devevt.h"
#include "device/device.h"
#include "device/probeapi.h"
#include "foundation/app/msgcatalog.h"

namespace {

// The expression is pasted behind the back-end pointer, and its arguments are evaluated inside the
// lambda, under the lock. The lock ends with the call, so a function that makes several calls lets
// other threads in between them.
#define PROBE_CALL(expr)                             \
  [&] {                                              \
    QMutexLocker<QMutex> _probeLock(&ProbeApiMutex); \
    return PROBEAPI_Backend()->expr;                 \
  }()

// The validation text of the last refused access on this thread.
thread_local char _accessMsg[256];

// Picks the _64 entry points. With addresses of 4 bytes or fewer the callers use the 32-bit entry
// points and pass the low 32 bits of the address.
bool _Wide() { return DEVCORE_AddrSize() > 4; }

void _Reverse(U8* p, U32 n) { std::reverse(p, p + n); }

}  // namespace

// The pointer leads to this thread's own buffer. The next refusal on the same thread overwrites
// it, and an access that passes the check does not clear it, so read it only right after a
// refusal.
const char* CDevice::GetMemAccessMsg() { return _accessMsg; }

// The two words differ in bit 0x08 alone, which is set when the HW_CAP_BMA capability is anything
// but 1.
U32 CDevice::GetMemReadFlags() const { return GetHWCapability(HW_CAP_BMA) == 1 ? 0x13 : 0x1B; }

// Starts from 0x03 and adds 0x10 inside a code range and 0x08 when HW_CAP_BMA is not 1. A code
// address on such a target gives 0x03 + 0x10 + 0x08 = 0x1B. Without an inCodeRange service no
// address counts as code.
U32 CDevice::GetMemFlagsAt(U64 address) const {
  const DEVCORE_SERVICES& c = DEVCORE_Get();
  U32 f = 0x03;
  if (c.inCodeRange && c.inCodeRange(address)) f |= 0x10;
  if (GetHWCapability(HW_CAP_BMA) != 1) f |= 0x08;
  return f;
}

U32 CDevice::GetSymDataFlags(bool itemwise) const {
  U32 f = 0x10;
  if (itemwise) f |= 0x04;
  if (GetHWCapability(HW_CAP_BMA) != 1) f |= 0x08;
  return f;
}

// Unlike GetMemFlagsAt this has no base bits: an address outside the code ranges yields 0 when
// HW_CAP_BMA is 1.
U32 CDevice::GetMemWriteFlagsAt(U64 address) const {
  const DEVCORE_SERVICES& c = DEVCORE_Get();
  U32 f = (c.inCodeRange && c.inCodeRange(address)) ? 0x10 : 0;
  if (GetHWCapability(HW_CAP_BMA) != 1) f |= 0x08;
  return f;
}

// Returns 0 when the access may go ahead and -1 when it is refused. The checks form one chain, so
// the first that fails gives the text. Neither buffer is read or written here; they are tested for
// null, and status matters for reads alone.
int CDevice::ValidateMemoryAccessParams(bool read, U64 address, U32 count, I8, U32 flags, U8* data, U8* status) {
  // Leaves room for the "ReadMem: "/"WriteMem: " prefix in the message buffer.
  char text[sizeof _accessMsg - 16];
  text[0] = 0;
  if (!IsConnected()) {
    snprintf(text, sizeof text, "not connected to target");
  } else if (!data) {
    snprintf(text, sizeof text, "invalid data buffer");
  } else if (read && !status) {
    snprintf(text, sizeof text, "invalid status buffer");
  } else if (count == 0) {
    snprintf(text, sizeof text, "byte count is 0");
  } else {
    // The last byte of the access must still fit the target's address width. With 2-byte
    // addresses, 0xFFFE and count 2 end at 0xFFFF and pass, while count 3 ends at 0x10000 and is
    // refused. Address bits above the width are masked off before the test. For other widths the
    // test looks for a wrap of the 64-bit sum.
    const DEVCORE_SERVICES& c = DEVCORE_Get();
    const U32 w = c.addrSize ? c.addrSize() : 0;
    bool bad;
    if (w == 1)
      bad = (address & 0xFF) + count - 1 > 0xFF;
    else if (w == 2)
      bad = (address & 0xFFFF) + count - 1 > 0xFFFF;
    else if (w == 4)
      bad = (address & 0xFFFFFFFFull) + count - 1 > 0xFFFFFFFFull;
    else
      bad = address + (count - 1) < address;
    // The all-ones address is refused by itself, since a single byte there passes the range tests
    // above.
    if (address == ~0ull) bad = true;
    if (bad) {
      char addr[40];
      // Pads the address to the target's width, so 0x12 with 2-byte addresses prints as 0012.
      // Width 8 skips the mask because shifting a 64-bit value by 64 is undefined.
      if (w == 1 || w == 2 || w == 4 || w == 8)
        snprintf(addr, sizeof addr, "%0*llX", (int)(w * 2),
                 (unsigned long long)(w == 8 ? address : address & ((1ull << (w * 8)) - 1)));
      else
        snprintf(addr, sizeof addr, "%llX", (unsigned long long)address);
      snprintf(text, sizeof text, "attempting to access %u bytes at invalid address %s", count, addr);
    } else if (!CanAccessMemory(flags)) {
      snprintf(text, sizeof text, "cannot access memory %llX, %X before startup completion or while target is running",
               (unsigned long long)address, count);
    }
  }
  if (!text[0]) return 0;
  // The text is stored whether or not the log gate lets the warning out, so a caller can still
  // fetch it with GetMemAccessMsg.
  snprintf(_accessMsg, sizeof _accessMsg, "%s%s", read ? "ReadMem: " : "WriteMem: ", text);
  LogWarnMsg(_accessMsg);
  return -1;
}

// One attempt at the whole range, with the probe call chosen by size, alignment, zone and address
// width. Returns the bytes read, 0 when a buffer is null or the probe read nothing, and -1 when
// validation refuses; in that last case data and status stay untouched. In status, 0 marks a byte
// as read and 1 as not read.
int CDevice::ReadMemSimple(U64 address, U32 count, I8 width, U32 flags, const char* zone, U8* data, U8* status) {
  if (!data || !status) return 0;
  if (ValidateMemoryAccessParams(true, address, count, width, flags, data, status) != 0) return -1;
  // Bytes the probe does not deliver read as 0 instead of whatever the caller's buffer held.
  memset(data, 0, count);
  // Alignment is measured against the access size: 4 bytes at 0x1004 go out as one 32-bit value, 4
  // bytes at 0x1002 take the block call further down.
  const bool aligned = count && address % count == 0;
  const bool block = (flags & MA_BLOCK_ONLY) != 0;
  const bool wide = _Wide();
  const U32 a32 = (U32)address;
  int r = 0;
  // Set by the branches that read through an integer. Their bytes are in host order and may need
  // turning; block and single-byte reads are already in memory order.
  bool value = false;
  U8 st = 1;
  // MA_BLOCK_ONLY sends even a single byte to the block call in the last branch.
  if (count == 1 && !block) {
    int n;
    if (zone)
      n = wide ? PROBE_CALL(VxDebug_ReadMemZonedEx_64(address, 1, data, (U32)width, zone))
               : PROBE_CALL(VxDebug_ReadMemZonedEx(a32, 1, data, (U32)width, zone));
    else
      n = wide ? PROBE_CALL(VxDebug_ReadMemU8_64(address, 1, data, &st)) : PROBE_CALL(VxDebug_ReadMemU8(a32, 1, data, &st));
    r = n == 1 ? 1 : 0;
  } else if (count == 2 && aligned && !block) {
    U16 v = 0;
    int n;
    if (zone)
      n = wide ? PROBE_CALL(VxDebug_ReadMemZonedU16_64(address, 1, &v, &st, zone))
               : PROBE_CALL(VxDebug_ReadMemZonedU16(a32, 1, &v, &st, zone));
    else
      n = wide ? PROBE_CALL(VxDebug_ReadMemU16_64(address, 1, &v, &st)) : PROBE_CALL(VxDebug_ReadMemU16(a32, 1, &v, &st));
    // The zoned call may answer with more than 1 on success; the plain one must answer exactly 1.
    if (zone ? n >= 1 : n == 1) {
      memcpy(data, &v, 2);
      r = 2;
    }
    value = true;
  } else if (count == 4 && aligned && !block) {
    U32 v = 0;
    int n;
    if (zone)
      n = wide ? PROBE_CALL(VxDebug_ReadMemZonedU32_64(address, 1, &v, &st, zone))
               : PROBE_CALL(VxDebug_ReadMemZonedU32(a32, 1, &v, &st, zone));
    else
      n = wide ? PROBE_CALL(VxDebug_ReadMemU32_64(address, 1, &v, &st)) : PROBE_CALL(VxDebug_ReadMemU32(a32, 1, &v, &st));
    if (zone ? n >= 1 : n == 1) {
      memcpy(data, &v, 4);
      r = 4;
    }
    // Set even when the read failed; the turn below also asks for a full count, so zeroed data is
    // left alone.
    value = true;
  } else if (count == 8 && aligned && !block && !zone) {
    // An 8-byte read with a zone does not come here; it takes the zoned block call below.
    U64 v = 0;
    const int n =
        wide ? PROBE_CALL(VxDebug_ReadMemU64_64(address, 1, &v, &st)) : PROBE_CALL(VxDebug_ReadMemU64(a32, 1, &v, &st));
    if (n == 1) {
      memcpy(data, &v, 8);
      r = 8;
    }
    value = true;
  } else {
    // Whatever is unaligned, of another size or marked block-only ends here. A negative answer
    // becomes 0, and the clamp keeps the result within the caller's buffers.
    int n;
    if (zone)
      n = wide ? PROBE_CALL(VxDebug_ReadMemZonedEx_64(address, count, data, (U32)width, zone))
               : PROBE_CALL(VxDebug_ReadMemZonedEx(a32, count, data, (U32)width, zone));
    else
      n = wide ? PROBE_CALL(VxDebug_ReadMemEx_64(address, count, data, (U32)width))
               : PROBE_CALL(VxDebug_ReadMemEx(a32, count, data, (U32)width));
    r = n < 0 ? 0 : std::min<int>(n, (int)count);
  }
  // Gives the caller the bytes in target order. Big-endian bytes 12 34 56 78 arrive as the value
  // 0x12345678, which a little-endian host copies out as 78 56 34 12; the reversal brings back 12
  // 34 56 78.
  if (value && r == (int)count && GetDataEndian() == ENDIAN_BIG) _Reverse(data, count);
  // A short read is taken as a prefix: with count 8 and r 5, the first five status bytes become 0
  // and the last three 1.
  if (r == (int)count)
    memset(status, 0, count);
  else if (r > 0) {
    memset(status, 0, (size_t)r);
    memset(status + r, 1, count - (U32)r);
  } else
    memset(status, 1, count);
  return r;
}

// Reads item by item so that one unreadable item does not cost its neighbours. Ten bytes at width
// 4 are read as 4, 4 and 2; a width of 0 or less means single bytes. The total may include items
// behind a failed one, so it is no prefix length: the status bytes tell which bytes are valid.
int CDevice::ReadMemItemWise(U64 address, U32 count, I8 width, U32 flags, const char* zone, U8* data, U8* status) {
  if (!data || !status) return 0;
  const U32 item = width > 0 ? (U32)width : 1;
  int total = 0;
  for (U32 off = 0; off < count; off += item) {
    const U32 n = std::min(item, count - off);
    const int r = ReadMemSimple(address + off, n, width, flags, zone, data + off, status + off);
    if (r > 0) total += r;
  }
  return total;
}

// Second pass of ReadMem over the part its first attempt left unread. A chunk of 0 or above count
// makes one chunk of the whole range. With count 10000 and chunk 4096 there are three chunks of
// 4096, 4096 and 1808 bytes.
int CDevice::ReadMemChunkWise(U64 address, U32 count, U32 chunk, I8 width, U32 flags, const char* zone, U8* data,
                              U8* status) {
  if (!data || !status) return 0;
  const U32 size = (chunk && chunk <= count) ? chunk : count;
  if (!size) return 0;
  const U32 chunks = (count + size - 1) / size;
  const bool progress = count > 4000;
  if (progress) {
    char msg[128];
    DEVEVT_PostProgressMsg(MSG_Format(200, msg, sizeof msg));
    if (chunks > 1) DEVEVT_PostStartProgress(0, (int)chunks - 1);
  }
  int total = 0;
  for (U32 i = 0; i < chunks; i++) {
    const U32 off = i * size;
    const U32 len = std::min(size, count - off);
    int got = 0;
    // A single chunk as large as the range would repeat the attempt ReadMem has just made, so it
    // goes straight to the item-wise retry, if the flags allow that.
    if (size != count) {
      const int r = ReadMemSimple(address + off, len, width, flags, zone, data + off, status + off);
      got = r > 0 ? r : 0;
    }
    // The retry starts behind the bytes the chunk read delivered, and its count is added to
    // theirs.
    if ((flags & MA_ITEMWISE_RETRY) && (U32)got < len)
      got += ReadMemItemWise(address + off + got, len - got, width, flags, zone, data + off + got, status + off + got);
    total += got;
    if (progress && chunks > 1) DEVEVT_PostProgressValue((int)i);
  }
  if (IsConnected() && (m_halted.load() || PollTargetHaltStatus(50) == 1)) DEVEVT_PostEndProgress();
  return total;
}

// First tries the whole range in one go, then passes the unread rest to ReadMemChunkWise. A
// refused access returns 0 here, not -1 as in WriteMem, so a caller that needs the reason asks
// GetMemAccessMsg.
int CDevice::ReadMem(U64 address, U32 count, U32 chunk, I8 width, U32 flags, const char* zone, U8* data, U8* status) {
  if (!data || !status) return 0;
  if (ValidateMemoryAccessParams(true, address, count, width, flags, data, status) != 0) return 0;
  bool resume = false;
  // The halt flag is dropped once the target has been halted, and resume remembers that this call
  // did it. A target found halted is left halted.
  if ((flags & MA_HALT_TARGET) && !IsTargetHalted()) {
    HaltBeforeMemoryIO();
    flags &= ~MA_HALT_TARGET;
    resume = true;
  }
  int r = ReadMemSimple(address, count, width, flags, zone, data, status);
  if (r < 0) r = 0;
  // A chunk of 0 means one attempt only. The offset r moves address, data and status together, so
  // the status bytes of the first part stay as they are.
  if ((U32)r < count && chunk)
    r += ReadMemChunkWise(address + r, count - r, chunk, width, flags, zone, data + r, status + r);
  if (resume) ResumeAfterMemoryIO();
  return r;
}

// Write counterpart of ReadMemSimple: one attempt, returning the bytes written, 0 on failure and
// -1 when validation refuses. The const_cast is there for the shared signature; validation just
// tests the pointer for null.
int CDevice::WriteMemSimple(U64 address, U32 count, I8 width, U32 flags, const char* zone, const U8* data) {
  if (!data) return 0;
  if (ValidateMemoryAccessParams(false, address, count, width, 0x09, const_cast<U8*>(data), nullptr) != 0) return -1;
  const bool aligned = count && address % count == 0;
  const bool block = (flags & MA_BLOCK_ONLY) != 0;
  const bool wide = _Wide();
  const U32 a32 = (U32)address;
  // A single byte with a zone falls through to the zoned block call, as does an 8-byte value with
  // a zone.
  if (count == 1 && !block && !zone) {
    // A value write fails with a negative answer; back-ends differ in what
    // they answer on success (0, the items or the bytes written).
    const int n = wide ? PROBE_CALL(VxDebug_WriteU8_64(address, data[0])) : PROBE_CALL(VxDebug_WriteU8(a32, data[0]));
    return n >= 0 ? 1 : 0;
  }
  if ((count == 2 || count == 4 || (count == 8 && !zone)) && aligned && !block) {
    // The value is turned into host order in a copy: the caller's buffer and
    // any fallback keep the target's byte order.
    U8 v[8];
    memcpy(v, data, count);
    // On a little-endian host, big-endian bytes 12 34 turn into 34 12 here and load as 0x1234, the
    // value the probe call expects.
    if (GetDataEndian() == ENDIAN_BIG) _Reverse(v, count);
    int n;
    if (count == 2) {
      U16 x;
      memcpy(&x, v, 2);
      if (zone)
        n = wide ? PROBE_CALL(VxDebug_WriteZonedU16_64(address, x, zone)) : PROBE_CALL(VxDebug_WriteZonedU16(a32, x, zone));
      else
        n = wide ? PROBE_CALL(VxDebug_WriteU16_64(address, x)) : PROBE_CALL(VxDebug_WriteU16(a32, x));
    } else if (count == 4) {
      U32 x;
      memcpy(&x, v, 4);
      if (zone)
        n = wide ? PROBE_CALL(VxDebug_WriteZonedU32_64(address, x, zone)) : PROBE_CALL(VxDebug_WriteZonedU32(a32, x, zone));
      else
        n = wide ? PROBE_CALL(VxDebug_WriteU32_64(address, x)) : PROBE_CALL(VxDebug_WriteU32(a32, x));
    } else {
      U64 x;
      memcpy(&x, v, 8);
      n = wide ? PROBE_CALL(VxDebug_WriteU64_64(address, x)) : PROBE_CALL(VxDebug_WriteU64(a32, x));
    }
    // An answer that is not negative counts as the whole value written, whatever number it
    // carries.
    return n >= 0 ? (int)count : 0;
  }
  int n;
  if (zone)
    n = wide ? PROBE_CALL(VxDebug_WriteMemZonedEx_64(address, count, data, (U32)width, zone))
             : PROBE_CALL(VxDebug_WriteMemZonedEx(a32, count, data, (U32)width, zone));
  else
    n = wide ? PROBE_CALL(VxDebug_WriteMemEx_64(address, count, data, (U32)width))
             : PROBE_CALL(VxDebug_WriteMemEx(a32, count, data, (U32)width));
  // For block writes the answer is a byte count, so 0 means that nothing was written, unlike in
  // the value branches above.
  return n < 0 ? 0 : std::min<int>(n, (int)count);
}

// Goes on after a failed item and notes the address of each one that stayed incomplete. A refused
// item (-1) is noted at its own start, because the negative result is raised to 0 first.
int CDevice::WriteMemItemWise(U64 address, U32 count, I8 width, U32 flags, const char* zone, const U8* data) {
  if (!data) return 0;
  const U32 item = width > 0 ? (U32)width : 1;
  int total = 0;
  for (U32 off = 0; off < count; off += item) {
    const U32 n = std::min(item, count - off);
    const int r = WriteMemSimple(address + off, n, width, flags, zone, data + off);
    if (r > 0) total += r;
    if (r < (int)n) _NoteWriteFailure(address + off + (U64)std::max(r, 0));
  }
  return total;
}

int CDevice::WriteMemChunkWise(U64 address, U32 count, U32 chunk, I8 width, U32 flags, const char* zone,
                               const U8* data) {
  if (!data) return 0;
  const U32 size = (chunk && chunk <= count) ? chunk : count;
  // A count of 0 makes size 0 as well; the test avoids a division by zero and leaves no chunks to
  // write.
  const U32 chunks = size ? (count + size - 1) / size : 0;
  const bool progress = count > 4000;
  if (progress) {
    char msg[128];
    DEVEVT_PostProgressMsg(MSG_Format(199, msg, sizeof msg));
    if (chunks > 1) DEVEVT_PostStartProgress(0, (int)chunks - 1);
  }
  int total = 0;
  for (U32 i = 0; i < chunks; i++) {
    const U32 off = i * size;
    const U32 len = std::min(size, count - off);
    int got = 0;
    // As in ReadMemChunkWise, a lone chunk covering the range is not sent again as a block; the
    // item-wise retry takes it directly.
    if (size != count) {
      const int r = WriteMemSimple(address + off, len, width, flags, zone, data + off);
      got = r > 0 ? r : 0;
    }
    if ((flags & MA_ITEMWISE_RETRY) && (U32)got < len)
      got += WriteMemItemWise(address + off + got, len - got, width, flags, zone, data + off + got);
    if ((U32)got < len) _NoteWriteFailure(address + off + got);
    total += got;
    if (progress && chunks > 1) DEVEVT_PostProgressValue((int)i);
  }
  DEVEVT_PostEndProgress();
  return total;
}

// Runs halt, download bracket, one whole attempt, chunk-wise rest, end of download and resume, in
// that order. Returns the bytes written, or -1 when the access is refused, which is also noted as
// a write failure unless count is 0.
int CDevice::WriteMem(U64 address, U32 count, U32 chunk, I8 width, U32 flags, const char* zone, const U8* data) {
  if (!data) return 0;
  if (ValidateMemoryAccessParams(false, address, count, width, flags, const_cast<U8*>(data), nullptr) != 0) {
    if (count) _NoteWriteFailure(address);
    return -1;
  }
  bool resume = false;
  if ((flags & MA_HALT_TARGET) && (!IsConnected() || (!m_halted.load() && PollTargetHaltStatus(50) != 1))) {
    flags &= ~MA_HALT_TARGET;
    if (IsConnected()) PROBE_CALL(VxDebug_Halt());
    resume = true;
  }
  // Inside an open download (a flash download writes its segments between
  // its own begin and end) the bracket is not opened a second time: the
  // inner end would program and close the outer download.
  const bool code = (flags & MA_CODE) != 0 && !m_downloadOpen;
  if (code) BeginDownload();
  int r = WriteMemSimple(address, count, width, flags, zone, data);
  if (r < 0) r = 0;
  if ((U32)r < count && chunk) r += WriteMemChunkWise(address + r, count - r, chunk, width, flags, zone, data + r);
  if ((U32)r < count) _NoteWriteFailure(address + (U64)r);
  // The download is closed before the target resumes, so the target does not run on while its code
  // is still waiting to be programmed.
  if (code) EndDownload(false);
  if (resume) ResumeAfterMemoryIO();
  return r;
}

// Ranges are pairs of start and exclusive end, and data holds their bytes back to back. One halt
// and one download bracket span all the ranges.
int CDevice::WriteMemMultiple(U32 rangeCount, const U64* ranges, U32 total, const U8* data, U32 chunk, I8 width,
                              U32 flags, const char* zone) {
  if (!ranges || !data || !rangeCount) return 0;
  bool resume = false;
  if ((flags & MA_HALT_TARGET) && !IsTargetHalted()) {
    HaltBeforeMemoryIO();
    flags &= ~MA_HALT_TARGET;
    resume = true;
  }
  const bool code = (flags & MA_CODE) != 0 && !m_downloadOpen;
  // With MA_CODE cleared, the WriteMem calls below open no bracket of their own.
  flags &= ~MA_CODE;
  if (code) BeginDownload();
  int sum = 0;
  U64 off = 0;
  for (U32 i = 0; i < rangeCount; i++) {
    const U64 start = ranges[2 * i], end = ranges[2 * i + 1];
    const U64 len = end - start;
    // A range that would read past the data ends the loop. With total 16 and ranges of 8 and 16
    // bytes, the second needs 8 + 16 = 24, so it is noted as failed and the first one's bytes are
    // still returned.
    if (off + len > total) {
      _NoteWriteFailure(start);
      break;
    }
    // A range refused whole (-1) wrote nothing; it does not take from the others.
    const int r = WriteMem(start, (U32)len, chunk, width, flags, zone, data + off);
    if (r > 0) sum += r;
    // Advances by the full length even after a short write; otherwise the later ranges would be
    // written with the wrong bytes.
    off += len;
  }
  if (code) EndDownload(false);
  if (resume) ResumeAfterMemoryIO();
  return sum;
}

// Closes what BeginDownload opened and returns the probe's own result, or -1 when not connected.
// The caller asks with halt for the target to be stopped around the programming.
int CDevice::EndDownload(bool halt) {
  if (!IsConnected()) {
    LogDebugMsg("EndDL: not connected");
    return -1;
  }
  bool halted = false;
  if (halt && !(m_halted.load() || PollTargetHaltStatus(50) == 1)) {
    PROBE_CALL(VxDebug_Halt());
    halted = true;
  }
  char msg[128];
  DEVEVT_PostProgressMsg(MSG_Format(199, msg, sizeof msg));
  DEVEVT_PostStartProgress(0, 0);
  const int r = PROBE_CALL(VxDebug_EndDownload());
  // Cleared whatever the probe answered, so that the next code write can open a new bracket.
  m_downloadOpen = false;
  DEVEVT_PostEndProgress();
  // Puts back what BeginDownload cleared, and does so before the target may run on.
  RestoreBreakpointsAfterFlashDL();
  // Runs the target again only if this call stopped it and the device still has it down as
  // running.
  if (halted && m_running.load()) {
    QMutexLocker<QMutex> lock(&ProbeApiMutex);
    PROBEAPI_Backend()->VxDebug_GoEx(~0u, 1);
  }
  TestConnectionLost();
  if (r < 0) {
    m_downloadError.store(r);
    _Warn("VxDebug_EndDownload: Debugger API call returned error code %d", r);
  } else {
    // A download that succeeds wipes the error left by an earlier one.
    m_downloadError.store(0);
  }
  return r;
}

// Counted before the halt: the device's polls take the stop for what it is,
// a pause of the access, and leave it to the resume below.
void CDevice::HaltBeforeMemoryIO() {
  m_memIoHalts.fetch_add(1);
  if (IsConnected()) PROBE_CALL(VxDebug_Halt());
}

// The halt for the access may meet a target that has just stopped on its
// own at a breakpoint (the stop still on its way to the halt handling).
// Resuming then would step off the breakpoint and lose the hit: a target
// halted on an active breakpoint stays halted, and the device's next poll
// reports the hit as usual. So does a target whose halt the device has
// handled meanwhile.
void CDevice::ResumeAfterMemoryIO() {
  // m_halted set means the halt has been handled in the meantime; the target is then not started
  // again, but the count below still drops.
  if (IsConnected() && !m_halted.load()) {
    const DEVCORE_SERVICES& core = DEVCORE_Get();
    // Without a program counter index, or when reading the register fails, no breakpoint can be
    // matched and the target is resumed.
    const I32 pcIndex = core.pcProbeIndex ? core.pcProbeIndex() : -1;
    U64 pc = 0;
    int i = -1;
    if (pcIndex >= 0 && _ReadOneReg((U32)pcIndex, &pc) == 0) i = BpListFind(pc);
    if (i >= 0 && (m_bps[i].State == BP_STATE_ON || m_bps[i].State == BP_STATE_ON_HIDDEN)) {
      LogDebugMsg("A breakpoint was hit around a halted memory access: the target stays halted");
    } else {
      // The lock ends with this block, so the probe mutex is free again when _HaltFound is called.
      QMutexLocker<QMutex> lock(&ProbeApiMutex);
      PROBEAPI_Backend()->VxDebug_GoEx(~0u, 1);
    }
  }
  // Not every caller has raised the count: WriteMem halts the target directly. The test keeps the
  // count from dropping below zero.
  if (m_memIoHalts.load() > 0) m_memIoHalts.fetch_sub(1);
  // The halt detection passes over a stop it meets during the access: it
  // looks again now instead of at its next poll.
  _HaltFound();
}

int CDevice::BeginDownload() {
  if (!IsConnected()) {
    LogDebugMsg("BeginDL: not connected");
    return -1;
  }
  // Breakpoints come out before the download opens; EndDownload restores them.
  ClearBreakpointsBeforeFlashDL();
  PROBE_CALL(VxDebug_BeginDownload(0));
  // While this is set, WriteMem and WriteMemMultiple write code without a bracket of their own.
  m_downloadOpen = true;
  return 0;
}

int CDevice::EraseChip() {
  if (!IsConnected()) return -1;
  return PROBE_CALL(VxDebug_EraseChip()) < 0 ? -1 : 0;
}

// Null device, null data or a count of 0 gives -1. Past these checks the result is that of
// ReadMem, which needs a status buffer and would return 0 without one.
int CDevice::ReadMemDirect(CDevice* device, U64 address, const char* zone, U32 count, U32 chunk, I8 width, U32 flags,
                           U8* data, U8* status) {
  if (!device || !data || !count) return -1;
  // Status bytes nobody asked for go to a buffer of this call.
  std::unique_ptr<U8[]> own;
  if (!status) {
    own.reset(new U8[count]);
    status = own.get();
  }
  return device->ReadMem(address, count, chunk, width, flags, zone, data, status);
}

// Queues the read and returns what ScheduleJob answers, not a byte count. The job carries its own
// buffers: parameter 0 for the data, 1 for the status and 2 for the zone name.
int CDevice::ScheduleReadMem(U64 address, U32 count, U32 chunk, I8 width, U32 flags, const char* zone, int prio) {
  if (!count) return -1;
  DEVICE_JOB job{};
  job.JobType = JT_READ_MEM;
  job.Param0 = address;
  job.Param1 = count;
  job.Param2 = chunk;
  // A width of -1 stands for the access width from the system variable. The value is stored as one
  // unsigned byte, so a negative width keeps its bit pattern.
  job.Param3 = (U8)(width == -1 ? (I8)DEVICE_GetSysVar(DSV_ACCESS_WIDTH) : width);
  job.Param4 = flags;
  if (AllocJobParam(&job, 0, count) < 0 || AllocJobParam(&job, 1, count) < 0) {
    // If the second allocation fails, the first buffer is released here, since the job never
    // reaches the queue.
    JOB_FreeDynParams(&job);
    return -1;
  }
  // Every byte starts out marked as not read.
  memset(job.DynParam1, 1, count);
  if (zone && AllocJobParam(&job, 2, (U32)strlen(zone)) == 0) memcpy(job.DynParam2, zone, strlen(zone));
  return ScheduleJob(&job, prio);
}

// The bytes are copied into the job, so the caller may reuse its buffer as soon as this returns.
int CDevice::ScheduleWriteMem(U64 address, U32 count, const U8* data, I8 width, U32 flags, const char* zone) {
  if (!data || !count) return -1;
  DEVICE_JOB job{};
  job.JobType = JT_WRITE_MEM;
  job.Param0 = address;
  job.Param1 = count;
  job.Param2 = 0;
  job.Param3 = (U8)(width == -1 ? (I8)DEVICE_GetSysVar(DSV_ACCESS_WIDTH) : width);
  job.Param4 = flags;
  if (AllocJobParam(&job, 0, count) < 0) return -1;
  memcpy(job.DynParam0, data, count);
  if (zone && AllocJobParam(&job, 1, (U32)strlen(zone)) == 0) memcpy(job.DynParam1, zone, strlen(zone));
  return ScheduleJob(&job, GetDefaultJobPrio(JT_WRITE_MEM));
}

int CDevice::ScheduleWriteMemMultiple(U32 rangeCount, const U64* ranges, U32 total, const U8* data, U32 chunk,
                                      U32 flags, const char* zone) {
  if (!ranges || !data || !rangeCount || !total) return -1;
  DEVICE_JOB job{};
  job.JobType = JT_WRITE_MEM_MULTIPLE;
  job.Param0 = rangeCount;
  job.Param1 = total;
  job.Param2 = chunk;
  job.Param3 = (U8)(I8)DEVICE_GetSysVar(DSV_ACCESS_WIDTH);
  job.Param4 = flags;
  // A range takes 16 bytes, two U64 values, so three ranges need 48. Ranges and data have a buffer
  // each, and if either can't be had both are given up.
  if (AllocJobParam(&job, 0, rangeCount * 16) < 0 || AllocJobParam(&job, 1, total) < 0) {
    JOB_FreeDynParams(&job);
    return -1;
  }
  memcpy(job.DynParam0, ranges, (size_t)rangeCount * 16);
  memcpy(job.DynParam1, data, total);
  if (zone && AllocJobParam(&job, 2, (U32)strlen(zone)) == 0) memcpy(job.DynParam2, zone, strlen(zone));
  return ScheduleJob(&job, GetDefaultJobPrio(JT_WRITE_MEM_MULTIPLE));
}
