// lzf.cpp: compressed file streams over the LZMA codec. Write streams keep
// room for the header and fill it in when they close; read streams decode
// lazily, a large block of the file at a time.
#include "foundation/compress/lzf.h"

#include <sys/mman.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

LZF_SLOT LZF_SlotTable[LZF_MAX_STREAMS];
I32 LZF_LastError;

// Every write stream uses these: properties byte 0x00, a 1 KiB dictionary.
static const LZMA_ENC_PARAMS _WriteParams = {0, 0, 0, 3, 273, 1024, 0};

static const char* const _ErrorTexts[] = {
  "compressor API usage violation",     // -101
  "invalid bitstream",                  // -102
  "invalid compressor parameter(s)",    // -103
  "could not open file",                // -104
  "maximum amount of files already open",  // -105
  "could not read from file",           // -106
  "read past end of file",              // -107
  "could not write to file",            // -108
  "could not seek to file position",    // -109
  "could not write file header",        // -110
  "could not setup encoder",            // -111
  "could not decode file data",         // -112
  "could not encode input data",        // -113
  nullptr,                              // -114
  "could not flush encoder state",      // -115
  "could not flush to file system",     // -116
};

static int _Fail(int code) {
  LZF_LastError = code;
  return -1;
}

static LZF_SLOT* _FindSlot(SYS_FILE_HANDLE h, int* index = nullptr) {
  for (int i = 0; i < LZF_MAX_STREAMS; i++) {
    if (LZF_SlotTable[i].inUse && LZF_SlotTable[i].handle == h) {
      if (index) *index = i;
      return &LZF_SlotTable[i];
    }
  }
  return nullptr;
}

// The codec records are sized for the largest parameters; a record is given
// huge pages only when what it touches (span bytes from its start) fills at
// least one: an encoder's tables spread over many megabytes are read at
// random and then miss the TLB far less often, while a small dictionary on
// huge pages would make every stream hold 2 MiB per touched page. The
// decoder reads its window mostly in order and goes on normal pages.
static void* _AllocCodec(size_t size, size_t span) {
  const size_t huge = 2u << 20;
  size = (size + huge - 1) & ~(huge - 1);
  void* p = aligned_alloc(huge, size);
  if (p && span >= huge) madvise(p, size, MADV_HUGEPAGE);   // a hint; refusal changes nothing
  return p;
}

static bool _IsWriter(const LZF_SLOT* s) { return (s->flags & SYS_FILE_WRITE) != 0; }

// Carries the stream's CRC-32 (reflected, polynomial 0xEDB88320) and
// position over n more bytes.
static void _Account(LZF_SLOT* s, const U8* p, U64 n) {
  static const std::array<U32, 256> table = [] {
    std::array<U32, 256> t{};
    for (U32 i = 0; i < 256; i++) {
      U32 c = i;
      for (int k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  U32 c = ~s->crc;
  for (U64 i = 0; i < n; i++) c = table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
  s->crc = ~c;
  s->position += n;
}

static void _FreeSlot(LZF_SLOT* s) {
  free(s->staging);
  free(s->output);
  free(s->encoder);
  free(s->decoder);
  memset(s, 0, sizeof(*s));
}

// --- writing ---------------------------------------------------------------

static int _FlushWriteBuffer(LZF_SLOT* s, bool finishing) {
  if (s->failed) return -1;
  s->strm.next_in = s->staging;
  s->strm.avail_in = s->stagingLen;
  int r = 0;
  while (s->strm.avail_in || (finishing && r != 1)) {
    s->strm.next_out = s->output;
    s->strm.avail_out = LZF_OUTPUT_SIZE;
    r = LZMA_Encode(s->encoder, &s->strm, finishing);
    I64 produced = s->strm.next_out - s->output;
    if (produced && SYS_FILE_Write(s->handle, s->output, (U64)produced) != produced) {
      // The encoder has taken input that never reached the file: the stream
      // cannot be continued or finished without corrupting it.
      s->failed = 1;
      return _Fail(LZF_ERR_WRITE);
    }
    if (r < 0) {
      s->failed = 1;
      return _Fail(r);
    }
  }
  s->stagingLen = 0;
  return 0;
}

int LZF_Write(SYS_FILE_HANDLE h, const void* data, U64 n) {
  LZF_SLOT* s = _FindSlot(h);
  if (!s) return -1;
  if (!_IsWriter(s) || (n && !data)) return _Fail(LZF_ERR_USAGE);
  const U8* p = static_cast<const U8*>(data);
  _Account(s, p, n);
  for (U64 left = n; left;) {
    U32 piece = left < (U64)LZF_STAGING_SIZE ? (U32)left : (U32)LZF_STAGING_SIZE;
    if (s->stagingLen + piece > LZF_STAGING_SIZE && _FlushWriteBuffer(s, false) < 0) return -1;
    memcpy(s->staging + s->stagingLen, p, piece);
    s->stagingLen += piece;
    p += piece;
    left -= piece;
  }
  s->byteCount += n;
  return 0;
}

static int _WriteHeader(LZF_SLOT* s) {
  U8 hdr[LZMA_HEADER_SIZE];
  const LZMA_ENC_PARAMS& p = s->params;
  hdr[0] = (U8)(p.lc + 9 * (p.lp + 5 * p.pb));
  for (int i = 0; i < 4; i++) hdr[1 + i] = (U8)(p.dictSize >> (8 * i));
  // The full 64-bit count: a stream of 4 GiB or more must not wrap.
  for (int i = 0; i < 8; i++) hdr[5 + i] = (U8)(s->byteCount >> (8 * i));
  if (SYS_FILE_Seek(s->handle, 0, SEEK_SET) != 0 ||
      SYS_FILE_Write(s->handle, hdr, sizeof(hdr)) != (I64)sizeof(hdr))
    return _Fail(LZF_ERR_HEADER);
  return 0;
}

// --- reading ---------------------------------------------------------------

// Moves file bytes into the decoder's input ring, reading the next block of
// the file when the staging buffer runs dry.
static int _TopUpRing(LZF_SLOT* s) {
  LZMA_DECODER* d = s->decoder;
  while (d->ringCount < LZMA_IN_RING_SIZE) {
    if (s->stagingPos == s->stagingLen) {
      if (s->endOfFile) break;
      I64 r = SYS_FILE_Read(s->handle, s->staging, LZF_STAGING_SIZE);
      if (r < 0) return _Fail(LZF_ERR_READ);
      s->stagingPos = 0;
      s->stagingLen = (U32)r;
      if (r < LZF_STAGING_SIZE) s->endOfFile = 1;   // the read only stops short at the end
      continue;
    }
    U32 n = LZMA_IN_RING_SIZE - d->ringCount;
    U32 avail = s->stagingLen - s->stagingPos;
    if (n > avail) n = avail;
    U32 first = LZMA_IN_RING_SIZE - d->ringWrite;
    if (first > n) first = n;
    memcpy(d->ring + d->ringWrite, s->staging + s->stagingPos, first);
    memcpy(d->ring, s->staging + s->stagingPos + first, n - first);
    d->ringWrite = (d->ringWrite + n) & (LZMA_IN_RING_SIZE - 1);
    d->ringCount += n;
    s->stagingPos += n;
  }
  return 0;
}

// Decodes into the output buffer behind the bytes already there until it is
// full or the stream has ended. 1 at the end of the stream, 0 when the
// output is full, -1 on failure. Bytes decoded before a failure are handed
// out first; the failure is reported by the next fill.
static int _FillReadBuffer(LZF_SLOT* s) {
  LZMA_DECODER* d = s->decoder;
  const U8* start = s->strm.next_out;
  while (d->state < LZMA_DEC_FINISHED) {
    if (_TopUpRing(s) < 0) return -1;
    if (s->strm.avail_out == 0) return 0;
    int finished = s->endOfFile && s->stagingPos == s->stagingLen;
    // A failing step puts out only the bytes of the symbols before the fault.
    LZMA_DecoderStep(d, &s->strm, finished);
    if (s->byteCount == 0 && d->state >= LZMA_DEC_DECODING) s->byteCount = d->size;
  }
  if (d->state == LZMA_DEC_FAILED) return s->strm.next_out != start ? 0 : _Fail(d->error);
  // The stream has ended; bytes behind it mean the file is not what we wrote.
  if (d->ringCount || s->stagingPos < s->stagingLen) return _Fail(LZF_ERR_DECODE);
  if (!s->endOfFile) {
    U8 probe;
    I64 r = SYS_FILE_Read(s->handle, &probe, 1);
    if (r < 0) return _Fail(LZF_ERR_READ);
    if (r > 0) return _Fail(LZF_ERR_DECODE);
    s->endOfFile = 1;
  }
  return 1;
}

static U64 _Waiting(const LZF_SLOT* s) { return (U64)(s->strm.next_out - s->readPtr); }

int LZF_Read(SYS_FILE_HANDLE h, void* buffer, U64 n) {
  LZF_SLOT* s = _FindSlot(h);
  if (!s) return -1;
  if (_IsWriter(s) || (n && !buffer)) return _Fail(LZF_ERR_USAGE);
  U8* dst = static_cast<U8*>(buffer);
  while (n) {
    U64 waiting = _Waiting(s);
    if (waiting) {
      U64 k = waiting < n ? waiting : n;
      memcpy(dst, s->readPtr, k);
      _Account(s, s->readPtr, k);
      s->readPtr += k;
      dst += k;
      n -= k;
      continue;
    }
    s->readPtr = s->strm.next_out = s->output;
    s->strm.avail_out = LZF_OUTPUT_SIZE;
    if (_FillReadBuffer(s) < 0) return -1;
    if (_Waiting(s) == 0) return _Fail(LZF_ERR_EOF);
  }
  return 0;
}

int LZF_ExpectTag(SYS_FILE_HANDLE h, U64 tag) {
  LZF_SLOT* s = _FindSlot(h);
  if (!s) return -1;
  if (_IsWriter(s)) return _Fail(LZF_ERR_USAGE);
  U64 waiting = _Waiting(s);
  if (waiting < 8) {
    // Keep the few waiting bytes and decode more behind them, so that the
    // eight bytes of the tag lie together.
    memmove(s->output, s->readPtr, waiting);
    s->readPtr = s->output;
    s->strm.next_out = s->output + waiting;
    s->strm.avail_out = (U32)(LZF_OUTPUT_SIZE - waiting);
    if (_FillReadBuffer(s) < 0) return -1;
    if (_Waiting(s) < 8) return _Fail(LZF_ERR_EOF);
  }
  U64 v = 0;
  for (int i = 7; i >= 0; i--) v = (v << 8) | s->readPtr[i];
  if (v != tag) return -2;
  _Account(s, s->readPtr, 8);
  s->readPtr += 8;
  return 0;
}

// --- open and close --------------------------------------------------------

SYS_FILE_HANDLE LZF_Open(const char* path, U32 flags) {
  U32 dir = flags & (SYS_FILE_READ | SYS_FILE_WRITE);
  if (!path || !*path || strnlen(path, LZF_PATH_SIZE) >= LZF_PATH_SIZE ||
      (dir != SYS_FILE_READ && dir != SYS_FILE_WRITE)) {
    LZF_LastError = LZF_ERR_OPEN;
    return LZF_NO_HANDLE;
  }
  int freeIndex = -1;
  for (int i = 0; i < LZF_MAX_STREAMS; i++) {
    LZF_SLOT* s = &LZF_SlotTable[i];
    if (!s->inUse) {
      if (freeIndex < 0) freeIndex = i;
      continue;
    }
    if (strcmp(s->path, path) == 0) {
      // The same stream again, but never a reader handed out as a writer
      // (or back): the other direction would corrupt it.
      if ((s->flags & (SYS_FILE_READ | SYS_FILE_WRITE)) == dir) return s->handle;
      LZF_LastError = LZF_ERR_OPEN;
      return LZF_NO_HANDLE;
    }
  }
  if (freeIndex < 0) {
    LZF_LastError = LZF_ERR_TOO_MANY;
    return LZF_NO_HANDLE;
  }
  SYS_FILE_HANDLE h = SYS_FILE_Open(path, flags);
  if (h == SYS_INVALID_FILE_HANDLE) {
    LZF_LastError = LZF_ERR_OPEN;
    return LZF_NO_HANDLE;
  }
  LZF_SLOT* s = &LZF_SlotTable[freeIndex];
  memset(s, 0, sizeof(*s));
  s->inUse = 1;
  s->handle = h;
  s->flags = flags;
  memcpy(s->path, path, strlen(path) + 1);
  s->staging = static_cast<U8*>(malloc(LZF_STAGING_SIZE));
  s->output = static_cast<U8*>(malloc(LZF_OUTPUT_SIZE));
  int err = 0;
  if (dir == SYS_FILE_WRITE) {
    s->params = _WriteParams;
    s->encoder = static_cast<LZMA_ENCODER*>(_AllocCodec(sizeof(LZMA_ENCODER), LZMA_EncoderSpan(&s->params)));
    if (!s->staging || !s->output || !s->encoder || LZMA_EncoderInit(s->encoder, &s->params) != 0)
      err = LZF_ERR_ENCODER;
    else if (SYS_FILE_Seek(h, LZMA_HEADER_SIZE, SEEK_CUR) < 0)
      err = LZF_ERR_SEEK;
  } else {
    s->decoder = static_cast<LZMA_DECODER*>(_AllocCodec(sizeof(LZMA_DECODER), 0));
    if (!s->staging || !s->output || !s->decoder) {
      err = LZF_ERR_OPEN;
    } else {
      LZMA_DecoderInit(s->decoder);
      s->readPtr = s->strm.next_out = s->output;
      s->strm.avail_out = LZF_OUTPUT_SIZE;
    }
  }
  if (err) {
    SYS_FILE_Close(h);
    _FreeSlot(s);
    LZF_LastError = err;
    return LZF_NO_HANDLE;
  }
  return h;
}

SYS_FILE_HANDLE LZF_OpenWriteOn(SYS_FILE_HANDLE file, const char* name) {
  if (!name || !*name || strnlen(name, LZF_PATH_SIZE) >= LZF_PATH_SIZE || file <= 0 || _FindSlot(file)) {
    LZF_LastError = LZF_ERR_OPEN;
    return LZF_NO_HANDLE;
  }
  LZF_SLOT* s = nullptr;
  for (LZF_SLOT& slot : LZF_SlotTable) {
    if (slot.inUse && strcmp(slot.path, name) == 0) {
      LZF_LastError = LZF_ERR_OPEN;
      return LZF_NO_HANDLE;
    }
    if (!slot.inUse && !s) s = &slot;
  }
  if (!s) {
    LZF_LastError = LZF_ERR_TOO_MANY;
    return LZF_NO_HANDLE;
  }
  memset(s, 0, sizeof(*s));
  s->inUse = 1;
  s->borrowed = 1;
  s->handle = file;
  s->flags = LZF_OPEN_WRITE;
  memcpy(s->path, name, strlen(name) + 1);
  s->staging = static_cast<U8*>(malloc(LZF_STAGING_SIZE));
  s->output = static_cast<U8*>(malloc(LZF_OUTPUT_SIZE));
  s->params = _WriteParams;
  s->encoder = static_cast<LZMA_ENCODER*>(_AllocCodec(sizeof(LZMA_ENCODER), LZMA_EncoderSpan(&s->params)));
  int err = 0;
  if (!s->staging || !s->output || !s->encoder || LZMA_EncoderInit(s->encoder, &s->params) != 0)
    err = LZF_ERR_ENCODER;
  else if (SYS_FILE_Seek(file, LZMA_HEADER_SIZE, SEEK_SET) < 0)
    err = LZF_ERR_SEEK;
  if (err) {
    _FreeSlot(s);
    LZF_LastError = err;
    return LZF_NO_HANDLE;
  }
  return file;
}

U64 LZF_Position(SYS_FILE_HANDLE h) {
  const LZF_SLOT* s = _FindSlot(h);
  return s ? s->position : 0;
}

U32 LZF_Crc(SYS_FILE_HANDLE h) {
  const LZF_SLOT* s = _FindSlot(h);
  return s ? s->crc : 0;
}

int LZF_CloseSlot(int index) {
  if (index < 0 || index >= LZF_MAX_STREAMS || !LZF_SlotTable[index].inUse) return -1;
  LZF_SLOT* s = &LZF_SlotTable[index];
  int result = 0;
  if (_IsWriter(s)) {
    if (s->failed || (s->stagingLen && _FlushWriteBuffer(s, true) < 0))
      result = -1;   // the last error stays what the failing flush set
    else if (_WriteHeader(s) < 0)
      result = -1;
  }
  if (!s->borrowed) SYS_FILE_Close(s->handle);
  _FreeSlot(s);
  return result;
}

int LZF_Close(SYS_FILE_HANDLE h) {
  int index;
  if (!_FindSlot(h, &index)) return -1;
  return LZF_CloseSlot(index);
}

int LZF_GetErrorText(int code, int reserved, char* buffer) {
  (void)reserved;
  if (code > LZF_ERR_USAGE || code < LZF_ERR_USAGE - 15) return -1;
  const char* text = _ErrorTexts[LZF_ERR_USAGE - code];
  if (!text) return -1;
  if (!buffer) return 0;
  snprintf(buffer, LZF_ERROR_TEXT_SIZE, "%s", text);
  return 0;
}
