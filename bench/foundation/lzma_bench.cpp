// lzma_bench.cpp: our LZMA codec against liblzma on the same data and the
// same dictionary size: encode and decode speed, and compressed size. The
// data is the generated corpus (0) or the first 4 MiB of a real program, the
// Qt core library the build links (1).
#include <benchmark/benchmark.h>
#include <lzma.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "../../tests/foundation/compress_corpus.h"
#include "foundation/compress/lzf.h"
#include "foundation/compress/lzma.h"

namespace {

using Bytes = std::vector<uint8_t>;

const Bytes& Mixed() {
  static const Bytes c = corpus::Mixed(4 << 20, 77);
  return c;
}

const Bytes& Elf() {
  static const Bytes c = [] {
    Bytes b(4 << 20);
    FILE* f = fopen(LZMA_BENCH_ELF, "rb");
    size_t n = f ? fread(b.data(), 1, b.size(), f) : 0;
    if (f) fclose(f);
    b.resize(n);
    return b;
  }();
  return c;
}

const Bytes& Data(int64_t which) { return which ? Elf() : Mixed(); }
const Bytes& Corpus() { return Mixed(); }

struct FreeDeleter {
  void operator()(void* p) const { free(p); }
};

// Allocated as the compressed streams allocate them: on huge pages when what
// the record touches fills one.
void* AllocCodec(size_t size, size_t span) {
  const size_t huge = 2u << 20;
  size = (size + huge - 1) & ~(huge - 1);
  void* p = aligned_alloc(huge, size);
  if (p && span >= huge) madvise(p, size, MADV_HUGEPAGE);
  return p;
}

// One record on each kind of page, reused by every encode.
LZMA_ENCODER* Enc(const LZMA_ENC_PARAMS& p) {
  static std::unique_ptr<LZMA_ENCODER, FreeDeleter> small(
      static_cast<LZMA_ENCODER*>(AllocCodec(sizeof(LZMA_ENCODER), 0)));
  static std::unique_ptr<LZMA_ENCODER, FreeDeleter> large(
      static_cast<LZMA_ENCODER*>(AllocCodec(sizeof(LZMA_ENCODER), 2u << 20)));
  return LZMA_EncoderSpan(&p) >= (2u << 20) ? large.get() : small.get();
}
LZMA_DECODER* Dec() {
  static std::unique_ptr<LZMA_DECODER, FreeDeleter> d(
      static_cast<LZMA_DECODER*>(AllocCodec(sizeof(LZMA_DECODER), 0)));
  return d.get();
}

Bytes OurEncode(const Bytes& in, uint32_t dict, uint32_t level = 0, LZMA_ENCODER* enc = nullptr) {
  LZMA_ENC_PARAMS p = {0, 0, 0, 3, 273, dict, level};
  if (!enc) enc = Enc(p);
  LZMA_EncoderInit(enc, &p);
  Bytes out(LZMA_HEADER_SIZE + in.size() + in.size() / 8 + 1024);
  out[0] = 0;
  for (int i = 0; i < 4; i++) out[1 + i] = (uint8_t)(dict >> (8 * i));
  for (int i = 0; i < 8; i++) out[5 + i] = (uint8_t)((uint64_t)in.size() >> (8 * i));
  LZMA_STREAM s = {(uint32_t)in.size(), in.data(), (uint32_t)(out.size() - LZMA_HEADER_SIZE),
                   out.data() + LZMA_HEADER_SIZE};
  while (LZMA_Encode(enc, &s, 1) == 0) {
  }
  out.resize(s.next_out - out.data());
  return out;
}

// Decodes as the compressed streams do: the input ring is topped up from
// memory before every step, output goes to a 1 MB block.
size_t OurDecode(const Bytes& in, Bytes& block) {
  LZMA_DECODER* d = Dec();
  LZMA_DecoderInit(d);
  size_t ip = 0, total = 0;
  LZMA_STREAM s = {0, nullptr, (uint32_t)block.size(), block.data()};
  while (d->state < 3) {
    if (d->ringCount < LZMA_IN_RING_SIZE && ip < in.size()) {
      size_t n = std::min<size_t>(LZMA_IN_RING_SIZE - d->ringCount, in.size() - ip);
      size_t first = std::min<size_t>(n, LZMA_IN_RING_SIZE - d->ringWrite);
      memcpy(d->ring + d->ringWrite, in.data() + ip, first);
      memcpy(d->ring, in.data() + ip + first, n - first);
      d->ringWrite = (uint32_t)((d->ringWrite + n) & (LZMA_IN_RING_SIZE - 1));
      d->ringCount += (uint32_t)n;
      ip += n;
    }
    if (s.avail_out == 0) {
      total += block.size();
      s.next_out = block.data();
      s.avail_out = (uint32_t)block.size();
    }
    LZMA_DecoderStep(d, &s, ip == in.size());
  }
  return total + (s.next_out - block.data());
}

Bytes LiblzmaEncode(const Bytes& in, uint32_t dict, uint32_t preset) {
  lzma_options_lzma opt;
  lzma_lzma_preset(&opt, preset);
  opt.dict_size = dict;
  opt.lc = 0;
  opt.lp = 0;
  opt.pb = 0;
  lzma_stream s = LZMA_STREAM_INIT;
  if (lzma_alone_encoder(&s, &opt) != LZMA_OK) return {};
  Bytes out(in.size() + in.size() / 8 + 1024);
  s.next_in = in.data();
  s.avail_in = in.size();
  s.next_out = out.data();
  s.avail_out = out.size();
  if (lzma_code(&s, LZMA_FINISH) != LZMA_STREAM_END) out.clear();
  else out.resize(out.size() - s.avail_out);
  lzma_end(&s);
  return out;
}

size_t LiblzmaDecode(const Bytes& in, Bytes& block) {
  lzma_stream s = LZMA_STREAM_INIT;
  if (lzma_alone_decoder(&s, UINT64_MAX) != LZMA_OK) return 0;
  s.next_in = in.data();
  s.avail_in = in.size();
  size_t total = 0;
  lzma_ret r = LZMA_OK;
  while (r == LZMA_OK) {
    s.next_out = block.data();
    s.avail_out = block.size();
    r = lzma_code(&s, LZMA_FINISH);
    total += block.size() - s.avail_out;
  }
  lzma_end(&s);
  return total;
}

// Memory one encode touches: the resident pages of a fresh encoder record
// after it coded the first 1 MiB of the data, allocated as the streams do.
double OurMemoryKiB(const Bytes& in, uint32_t dict, uint32_t level) {
  size_t size = (sizeof(LZMA_ENCODER) + (2u << 20) - 1) & ~size_t((2u << 20) - 1);
  LZMA_ENC_PARAMS p = {0, 0, 0, 3, 273, dict, level};
  void* rec = AllocCodec(size, LZMA_EncoderSpan(&p));
  if (!rec) return 0;
  Bytes head(in.begin(), in.begin() + std::min<size_t>(in.size(), 1 << 20));
  OurEncode(head, dict, level, static_cast<LZMA_ENCODER*>(rec));
  size_t page = (size_t)sysconf(_SC_PAGESIZE);
  std::vector<unsigned char> map(size / page);
  size_t resident = 0;
  if (mincore(rec, size, map.data()) == 0)
    for (unsigned char m : map) resident += m & 1;
  free(rec);
  return (double)(resident * page) / 1024.0;
}

// liblzma's own figure for its encoder with these options.
double LiblzmaMemoryKiB(uint32_t dict, uint32_t preset) {
  lzma_options_lzma opt;
  lzma_lzma_preset(&opt, preset);
  opt.dict_size = dict;
  lzma_filter filters[] = {{LZMA_FILTER_LZMA1, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
  return (double)lzma_raw_encoder_memusage(filters) / 1024.0;
}

void Report(benchmark::State& st, size_t in, size_t out) {
  st.SetBytesProcessed((int64_t)st.iterations() * (int64_t)in);
  st.counters["compressed"] = (double)out;
  st.counters["ratio_pct"] = 100.0 * (double)out / (double)in;
}

// Arguments: dictionary, level (ours) or preset (liblzma's), data.
void BM_OurEncode(benchmark::State& st) {
  const Bytes& c = Data(st.range(2));
  if (c.empty()) st.SkipWithError("no data");
  size_t size = 0;
  for (auto _ : st) size = OurEncode(c, (uint32_t)st.range(0), (uint32_t)st.range(1)).size();
  Report(st, c.size(), size);
  st.counters["memory_KiB"] = OurMemoryKiB(c, (uint32_t)st.range(0), (uint32_t)st.range(1));
}

void BM_LiblzmaEncode(benchmark::State& st) {
  const Bytes& c = Data(st.range(2));
  if (c.empty()) st.SkipWithError("no data");
  size_t size = 0;
  for (auto _ : st) size = LiblzmaEncode(c, (uint32_t)st.range(0), (uint32_t)st.range(1)).size();
  Report(st, c.size(), size);
  st.counters["memory_KiB"] = LiblzmaMemoryKiB((uint32_t)st.range(0), (uint32_t)st.range(1));
}

// Both decoders read the same stream: the one our encoder made with the
// arguments' dictionary and level from the arguments' data (made once).
const Bytes& OurStream(int64_t dict, int64_t level, int64_t which) {
  static std::map<std::tuple<int64_t, int64_t, int64_t>, Bytes> made;
  Bytes& z = made[{dict, level, which}];
  if (z.empty()) z = OurEncode(Data(which), (uint32_t)dict, (uint32_t)level);
  return z;
}

// Arguments: dictionary, our encoder's level, data.
void BM_OurDecode(benchmark::State& st) {
  const Bytes& c = Data(st.range(2));
  if (c.empty()) st.SkipWithError("no data");
  const Bytes& z = OurStream(st.range(0), st.range(1), st.range(2));
  Bytes block(LZF_OUTPUT_SIZE);
  for (auto _ : st)
    if (OurDecode(z, block) != c.size()) st.SkipWithError("decoded size differs");
  Report(st, c.size(), z.size());
}

void BM_LiblzmaDecode(benchmark::State& st) {
  const Bytes& c = Data(st.range(2));
  if (c.empty()) st.SkipWithError("no data");
  const Bytes& z = OurStream(st.range(0), st.range(1), st.range(2));
  Bytes block(LZF_OUTPUT_SIZE);
  for (auto _ : st)
    if (LiblzmaDecode(z, block) != c.size()) st.SkipWithError("decoded size differs");
  Report(st, c.size(), z.size());
}

// The streams as their users see them: a file written and read back.
void BM_StreamWriteRead(benchmark::State& st) {
  const Bytes& c = Corpus();
  std::string path = std::string(ZELTA_BINARY_DIR) + "/lzma_bench.tmp";
  Bytes back(c.size());
  for (auto _ : st) {
    SYS_FILE_HANDLE h = LZF_Open(path.c_str(), LZF_OPEN_WRITE);
    LZF_Write(h, c.data(), c.size());
    LZF_Close(h);
    h = LZF_Open(path.c_str(), LZF_OPEN_READ);
    LZF_Read(h, back.data(), back.size());
    LZF_Close(h);
  }
  remove(path.c_str());
  st.SetBytesProcessed((int64_t)st.iterations() * (int64_t)c.size());
}

}  // namespace

// Dictionary 1024 is what the streams write; liblzma takes no less than 4096.
// Beside liblzma at the same dictionary: our greedy level 0 and lazy level 1
// against its fast preset 0, our priced levels 5 and 6 against its normal
// preset 6 (both cores' match finders and parsers differ; the ratio and the
// time are what to compare).
BENCHMARK(BM_OurEncode)
    ->Args({1024, 0, 0})
    ->Args({4096, 0, 0})
    ->Args({4096, 1, 0})
    ->Args({4096, 5, 0})
    ->Args({4096, 0, 1})
    ->Args({4096, 1, 1})
    ->Args({4096, 5, 1})
    ->Args({1 << 20, 1, 0})
    ->Args({1 << 20, 5, 0})
    ->Args({1 << 20, 6, 0})
    ->Args({1 << 20, 1, 1})
    ->Args({1 << 20, 5, 1})
    ->Args({1 << 20, 6, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiblzmaEncode)
    ->Args({4096, 0, 0})
    ->Args({4096, 6, 0})
    ->Args({4096, 0, 1})
    ->Args({4096, 6, 1})
    ->Args({1 << 20, 0, 0})
    ->Args({1 << 20, 6, 0})
    ->Args({1 << 20, 0, 1})
    ->Args({1 << 20, 6, 1})
    ->Unit(benchmark::kMillisecond);
// The decoders on the streams the files hold (dictionary 1024, level 0) and
// on larger dictionaries: 4 KiB greedy, 1 MiB priced.
#define DECODE_ARGS                                                                          \
  Args({1024, 0, 0})->Args({4096, 0, 0})->Args({4096, 0, 1})->Args({1 << 20, 5, 0})->Args( \
      {1 << 20, 5, 1})
BENCHMARK(BM_OurDecode)->DECODE_ARGS->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiblzmaDecode)->DECODE_ARGS->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamWriteRead)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
