// project_bench.cpp: session save and load with 64 MiB of memory items and
// 1,000,000 trace records, beside the stream codec alone on the same
// decompressed bytes (xz --format=lzma -6 is timed on them by hand, see the
// printed command).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/compress/lzf.h"
#include "project/session.h"
#include "trace/execcnt.h"
#include "trace/itrace.h"

namespace {

const U64 kItemBytes = 64ull << 20;
const U32 kItems = 16;
std::vector<U8> _memory;

I32 _ReadItem(const SNAPSHOT_ITEM* item, U8* data, U8*, SESSION_PROGRESS_FN progress) {
  memcpy(data, _memory.data() + (item->address - 0x20000000), item->size);
  progress(item->size);
  return 0;
}
I32 _WriteItem(const SNAPSHOT_ITEM*, const U8*, SESSION_PROGRESS_FN) { return 0; }
U32 _GetItems(U32 n, SNAPSHOT_ITEM* items) {
  if (!n || !items) return kItems;
  for (U32 i = 0; i < kItems && i < n; i++)
    items[i] = SNAPSHOT_ITEM{SNAPSHOT_ITEM_MEM, 0x20000000 + i * (kItemBytes / kItems), kItemBytes / kItems};
  return kItems;
}
SESSION_HOST_CALLBACKS _host = {};

struct Fixture {
  QTemporaryDir dir;
  std::string path;
  Fixture() {
    // Memory that compresses like a real image: code-like words with
    // repeats, not all zeros.
    _memory.resize(kItemBytes);
    U32 x = 12345;
    for (U64 i = 0; i < kItemBytes; i += 4) {
      x = x * 1103515245u + 12345u;
      const U32 w = (i & 0x3FF) < 0x200 ? (0x4600 | (x >> 28)) : x;
      memcpy(&_memory[i], &w, 4);
    }
    _host.ReadItem = _ReadItem;
    _host.WriteItem = _WriteItem;
    _host.GetItems = _GetItems;
    SESSION_SetHost(&_host);
    for (int i = 0; i < 4; i++) EXECCNT_CreateStore(4);
    ITRACE_Init();
    ITRACE_SetLimit(2000000);
    std::vector<U64> addrs(1000000);
    for (size_t i = 0; i < addrs.size(); i++) addrs[i] = 0x08000000 + 2 * (i % 5000);
    U64 dropped = 0;
    ITRACE_AddInsts(addrs.size(), addrs.data(), 0, nullptr, true, false, 0, &dropped);
    path = dir.filePath("bench.vxsnap").toStdString();
  }
};
Fixture* _f = nullptr;
Fixture& F() {
  if (!_f) _f = new Fixture;
  return *_f;
}

void BM_SessionSave(benchmark::State& state) {
  for (auto _ : state)
    if (SESSION_Save(F().path.c_str(), 0x60 | 0x18) != 0) state.SkipWithError(SESSION_GetLastError());
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)kItemBytes);
}

void BM_SessionLoad(benchmark::State& state) {
  SESSION_Save(F().path.c_str(), 0x60 | 0x18);
  for (auto _ : state)
    if (SESSION_Load(F().path.c_str()) != 0) state.SkipWithError(SESSION_GetLastError());
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)kItemBytes);
}

// The codec alone on the decompressed bytes of the same file.
std::vector<char> Decompressed() {
  SESSION_Save(F().path.c_str(), 0x60 | 0x18);
  SYS_FILE_HANDLE h = LZF_Open(F().path.c_str(), LZF_OPEN_READ);
  std::vector<char> bytes;
  char piece[1 << 16];
  U64 left = 0;
  LZF_ExpectTag(h, 0);  // decodes the header; the size is known then
  for (const LZF_SLOT& s : LZF_SlotTable)
    if (s.inUse && s.handle == h) left = s.byteCount;
  while (left) {
    const U64 k = left < sizeof piece ? left : sizeof piece;
    if (LZF_Read(h, piece, k) < 0) break;
    bytes.insert(bytes.end(), piece, piece + k);
    left -= k;
  }
  LZF_Close(h);
  const std::string raw = (QDir::tempPath() + QStringLiteral("/zelta_session_bench.raw")).toStdString();
  QFile out(QString::fromStdString(raw));
  out.open(QIODevice::WriteOnly);
  out.write(bytes.data(), (qint64)bytes.size());
  fprintf(stderr, "decompressed bytes: %zu; peer: time xz --format=lzma -6 -c %s > /dev/null\n", bytes.size(),
          raw.c_str());
  return bytes;
}

void BM_CodecSave(benchmark::State& state) {
  static const std::vector<char> bytes = Decompressed();
  const std::string path = F().path + ".codec";
  for (auto _ : state) {
    SYS_FILE_HANDLE h = LZF_Open(path.c_str(), LZF_OPEN_WRITE);
    LZF_Write(h, bytes.data(), bytes.size());
    LZF_Close(h);
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)kItemBytes);
}

void BM_CodecLoad(benchmark::State& state) {
  static const std::vector<char> bytes = Decompressed();
  const std::string path = F().path + ".codec";
  SYS_FILE_HANDLE w = LZF_Open(path.c_str(), LZF_OPEN_WRITE);
  LZF_Write(w, bytes.data(), bytes.size());
  LZF_Close(w);
  std::vector<char> back(bytes.size());
  for (auto _ : state) {
    SYS_FILE_HANDLE h = LZF_Open(path.c_str(), LZF_OPEN_READ);
    LZF_Read(h, back.data(), back.size());
    LZF_Close(h);
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)kItemBytes);
}

BENCHMARK(BM_SessionSave)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CodecSave)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SessionLoad)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CodecLoad)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
