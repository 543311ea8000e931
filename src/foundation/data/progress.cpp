// progress.cpp: save progress. The expected total is summed from the parts
// a save will write; every piece written or read moves the percentage on.
#include "foundation/data/progress.h"

#include <cstddef>
#include <vector>

#include "foundation/data/image.h"

PROGRESS_HOST PROGRESS_Host;
PROGRESS_STATE PROGRESS_State;

static U64 _SampleBytes(int buffer) {
  if (!PROGRESS_Host.sampleBuffer) return 0;
  U64 fill = 0, capacity = 0;
  PROGRESS_Host.sampleBuffer(buffer, &fill, &capacity);
  return fill < capacity ? fill : capacity;
}

static U64 _MemoryBytes(void) {
  if (!PROGRESS_Host.memoryBlocks) return 0;
  U32 n = PROGRESS_Host.memoryBlocks(0, nullptr);
  if (n == 0) return 0;
  std::vector<U64> records((size_t)n * 3, 0);
  U32 got = PROGRESS_Host.memoryBlocks(n, records.data());
  if (got > n) got = n;
  U64 sum = 0;
  for (U32 i = 0; i < got; i++) sum += records[(size_t)i * 3 + 2];
  return sum;
}

void PROGRESS_Begin(U32 flags, void* hostContext) {
  PROGRESS_STATE& s = PROGRESS_State;
  s = PROGRESS_STATE();
  const PROGRESS_HOST& h = PROGRESS_Host;
  if (!(flags & PROGRESS_SKIP_RECORDED)) {
    U64 data = 0;
    for (int i = 0; h.traceStore && i < PROGRESS_TRACE_STORES; i++) {
      U64 count = 0;
      U32 size = 0;
      h.traceStore(i, &count, &size);
      data += count * size;
    }
    s.recordedData = data + 128;
    s.recordedCounts = 8 * IMG_State.totalSize + 20;
  }
  if (!(flags & PROGRESS_SKIP_POWER)) s.powerSamples = _SampleBytes(0) + 32;
  if (!(flags & PROGRESS_SKIP_DATA)) {
    U64 setup = h.dataSamplingSetupLength ? h.dataSamplingSetupLength(0, nullptr, hostContext) : 0;
    s.dataSamples = _SampleBytes(1) + 32 + setup + 4;
  }
  if (!(flags & PROGRESS_SKIP_FIRST_LOG))
    s.firstLog = (h.firstLogLength ? h.firstLogLength(0, nullptr) : 0) + 4;
  if (!(flags & PROGRESS_SKIP_SECOND_LOG))
    s.secondLog = (h.secondLogLength ? h.secondLogLength(0, nullptr) : 0) + 4;
  if ((flags & (PROGRESS_SKIP_MEMORY_A | PROGRESS_SKIP_MEMORY_B)) !=
      (PROGRESS_SKIP_MEMORY_A | PROGRESS_SKIP_MEMORY_B))
    s.memory = _MemoryBytes();
  s.total = s.recordedData + s.recordedCounts + s.powerSamples + s.dataSamples + s.firstLog +
            s.secondLog + s.memory;
}

int PROGRESS_Advance(U64 bytes) {
  PROGRESS_STATE& s = PROGRESS_State;
  // Nothing expected (every part left out, or no save begun): no percentage.
  if (s.total == 0) return 0;
  s.running += (double)bytes * 100.0 / (double)s.total;
  if (s.running > (double)s.lastReported + 1.0) {
    s.lastReported = (U32)s.running;
    if (PROGRESS_Host.progress) PROGRESS_Host.progress(s.lastReported);
  }
  return 0;
}
