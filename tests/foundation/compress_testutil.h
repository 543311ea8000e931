// compress_testutil.h: helpers of the codec and stream tests: our codec and
// liblzma over whole buffers, temporary files and the external tools.
#pragma once

#include <lzma.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "foundation/compress/lzma.h"

namespace lztest {

using Bytes = std::vector<uint8_t>;

struct FreeDeleter {
  void operator()(void* p) const { free(p); }
};
// The codec records are large (the encoder ~16 MiB): keep one of each.
inline LZMA_ENCODER* Encoder() {
  static std::unique_ptr<LZMA_ENCODER, FreeDeleter> e(
      static_cast<LZMA_ENCODER*>(malloc(sizeof(LZMA_ENCODER))));
  return e.get();
}
inline LZMA_DECODER* Decoder() {
  static std::unique_ptr<LZMA_DECODER, FreeDeleter> d(
      static_cast<LZMA_DECODER*>(malloc(sizeof(LZMA_DECODER))));
  return d.get();
}

inline const LZMA_ENC_PARAMS kStreamParams = {0, 0, 0, 3, 273, 1024, 0};

inline void PutLE(Bytes& v, size_t at, uint64_t x, int n) {
  for (int i = 0; i < n; i++) v[at + i] = (uint8_t)(x >> (8 * i));
}

// Our encoder: header + stream, output handed over outChunk bytes at a time.
inline Bytes Encode(const Bytes& in, const LZMA_ENC_PARAMS& p = kStreamParams,
                    uint32_t outChunk = 1 << 20, LZMA_ENCODER* e = Encoder()) {
  Bytes out(LZMA_HEADER_SIZE);
  if (LZMA_EncoderInit(e, &p) != 0) return {};
  out[0] = (uint8_t)(p.lc + 9 * (p.lp + 5 * p.pb));
  PutLE(out, 1, p.dictSize, 4);
  PutLE(out, 5, in.size(), 8);
  LZMA_STREAM s = {(uint32_t)in.size(), in.data(), 0, nullptr};
  Bytes buf(outChunk);
  for (;;) {
    s.next_out = buf.data();
    s.avail_out = outChunk;
    int r = LZMA_Encode(e, &s, 1);
    out.insert(out.end(), buf.data(), s.next_out);
    if (r == 1) return out;
    if (r < 0) return {};
  }
}

struct DecodeResult {
  int state;      // decoder state at the end: 3 finished, 4 failed
  int error;
  Bytes data;
  size_t unread;  // input bytes never taken by the decoder (ring and beyond)
};

// Our decoder, fed through its ring as the streams do, output outChunk at a time.
inline DecodeResult Decode(const Bytes& in, uint32_t outChunk = 65536) {
  LZMA_DECODER* d = Decoder();
  LZMA_DecoderInit(d);
  DecodeResult res{0, 0, {}, 0};
  size_t ip = 0;
  Bytes buf(outChunk);
  while (d->state < 3) {
    while (d->ringCount < LZMA_IN_RING_SIZE && ip < in.size()) {
      d->ring[d->ringWrite] = in[ip++];
      d->ringWrite = (d->ringWrite + 1) & (LZMA_IN_RING_SIZE - 1);
      d->ringCount++;
    }
    LZMA_STREAM s = {0, nullptr, outChunk, buf.data()};
    LZMA_DecoderStep(d, &s, ip == in.size());
    res.data.insert(res.data.end(), buf.data(), s.next_out);
    if (res.data.size() > (64u << 20)) break;  // runaway: the caller sees state < 3
  }
  res.state = (int)d->state;
  res.error = d->error;
  res.unread = in.size() - ip + d->ringCount;
  return res;
}

// liblzma's decoder of the same container.
inline bool LiblzmaDecodeAlone(const Bytes& in, Bytes& out) {
  lzma_stream s = LZMA_STREAM_INIT;
  if (lzma_alone_decoder(&s, UINT64_MAX) != LZMA_OK) return false;
  out.assign(64 << 20, 0);
  s.next_in = in.data();
  s.avail_in = in.size();
  s.next_out = out.data();
  s.avail_out = out.size();
  lzma_ret r = lzma_code(&s, LZMA_FINISH);
  out.resize(out.size() - s.avail_out);
  lzma_end(&s);
  return r == LZMA_STREAM_END;
}

inline std::string TempDir() {
  char tmpl[] = "/tmp/zelta-lzma-XXXXXX";
  const char* d = mkdtemp(tmpl);
  return d ? d : "/tmp";
}

inline void WriteFile(const std::string& path, const Bytes& data) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return;
  fwrite(data.data(), 1, data.size(), f);
  fclose(f);
}

inline Bytes ReadFile(const std::string& path) {
  Bytes v;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return v;
  uint8_t buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) v.insert(v.end(), buf, buf + n);
  fclose(f);
  return v;
}

// Runs a shell command; its exit status.
inline int Shell(const std::string& cmd) {
  int r = system(cmd.c_str());
  return WIFEXITED(r) ? WEXITSTATUS(r) : -1;
}

}  // namespace lztest
