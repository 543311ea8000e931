// The core module on generated programs, each beside objdump on the same
// file: range analysis and a full walk of a 1 MiB Thumb image (with the
// store's memory per code byte), the call graph of 5,000 functions, and
// unwinding a recursion 50 deep from call frame information with a warm
// target-data cache.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QString>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "core/callgraph.h"
#include "core/callstack.h"
#include "core/corehost.h"
#include "core/coremodule.h"
#include "core/instwalk.h"
#include "elf/parser/elf_query.h"
#include "elf/parser/elf_services.h"
#include "foundation/app/appvars.h"
#include "proginfo/proginfo.h"

namespace {

// Times the core module on generated ELF programs and runs objdump on the same files for
// comparison. The module's benchmarks go through Open, which keeps one program and its plug-in
// loaded between calls, then walk the code ranges the ELF module reports. The objdump figures come
// from a shell command and are reported as manual time. The unwinding benchmark replaces the
// target with the stub services further down, which answer from g_mem, so no device takes part.
const ELF_SERVICES kElf = {Core::GetInstAlign, Core::GetSPIndex, Core::GetPCIndex};

std::string Bench(const char* name) { return std::string(ZELTA_BINARY_DIR) + "/bench/" + name; }

// Opens a program and configures the Cortex-M3 plug-in over it.
bool Open(const std::string& path) {
  // The path of the program now open. The library may call a benchmark function several times
  // while it settles the iteration count, and the later calls then return at once.
  static std::string open;
  if (open == path) return true;
  if (!open.empty()) {
    // Tear-down in the reverse order of set-up: the plug-in goes first, while the program it was
    // configured over is still open.
    COREHOST_DeinitPlugin();
    ELF_Close();
    open.clear();
  }
  ELF_SetServices(&kElf);
  if (ELF_Open(QString::fromStdString(path)) != 0) return false;
  COREHOST_SetPluginsDir(ZELTA_BIN_DIR "/Plugins");
  COREHOST_SelectInputs()->Interactive = false;
  CORE_PLUGIN_CONFIG c;
  if (COREHOST_SelectPlugin(CORE_ID_CORTEX_M3, &c) != 0 || COREHOST_InitPlugin(&c) != 0) return false;
  // Recorded only after the program, the selection and the plug-in's start have all succeeded, so
  // a failed attempt is not taken for an open program by the next call.
  open = path;
  return true;
}

U64 AnalyzeAll() {
  U64 n = 0;
  const ELF_SECTION_SPAN* r = ELFAPI_GetCodeRanges();
  for (U32 i = 0; i < ELFAPI_GetCodeRangeCount(); i++) n += Core::AnalyzeAdd(r[i].address, r[i].address + r[i].size);
  return n;
}

U64 CodeBytes() {
  U64 n = 0;
  const ELF_SECTION_SPAN* r = ELFAPI_GetCodeRanges();
  for (U32 i = 0; i < ELFAPI_GetCodeRangeCount(); i++) n += r[i].size;
  return n;
}

// The shell's and objdump's start-up are inside the measured time. SetIterationTime has an effect
// only where the registration says UseManualTime, as both objdump benchmarks do.
void Objdump(benchmark::State& state, const char* prog) {
  const std::string cmd = "arm-none-eabi-objdump -d " + Bench(prog) + " >/dev/null";
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    if (system(cmd.c_str()) != 0) {
      state.SkipWithError("objdump failed");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
}

void BM_AnalyzeAdd1MiB(benchmark::State& state) {
  if (!Open(Bench("gen_7800.elf"))) return state.SkipWithError("program or plug-in missing");
  U64 bytes = 0;
  for (auto _ : state) {
    // Without the reset, later iterations would find the instructions already analysed. Its own
    // cost is part of the figure.
    Core::ResetCaches();
    bytes = AnalyzeAll();
  }
  const U64 code = CodeBytes();
  // The 32-bit store: pages of 32,768 records of 112 bytes per 64 KiB.
  std::set<U64> pages;
  const ELF_SECTION_SPAN* r = ELFAPI_GetCodeRanges();
  for (U32 i = 0; i < ELFAPI_GetCodeRangeCount(); i++)
    for (U64 a = r[i].address; a < r[i].address + r[i].size; a += 0x10000) pages.insert(a >> 16);
  state.counters["code_bytes"] = (double)code;
  state.counters["analysed_bytes"] = (double)bytes;
  // A fully used page gives 32,768 * 112 / 65,536 = 56 store bytes per code byte. A page shared by
  // two ranges counts once, because the set holds page numbers.
  state.counters["store_bytes_per_code_byte"] = pages.size() * 32768.0 * 112.0 / (double)code;
  state.SetBytesProcessed((int64_t)(state.iterations() * code));
}
BENCHMARK(BM_AnalyzeAdd1MiB)->Unit(benchmark::kMillisecond);

void BM_Walk1MiB(benchmark::State& state) {
  if (!Open(Bench("gen_7800.elf"))) return state.SkipWithError("program or plug-in missing");
  // Analysed once before the loop, so that the figure holds the walk and not this pass.
  AnalyzeAll();
  const ELF_SECTION_SPAN* r = ELFAPI_GetCodeRanges();
  for (auto _ : state) {
    INSTWALK_ClearCaches();
    // The walk is cut into pieces of at most 99,999,999 bytes, the last one clipped to the end of
    // the range; a 1 MiB range takes a single call.
    for (U32 i = 0; i < ELFAPI_GetCodeRangeCount(); i++)
      for (U64 a = r[i].address; a < r[i].address + r[i].size; a += 99999999)
        INSTWALK_GetInstAddrs(a, std::min<U64>(a + 99999999, r[i].address + r[i].size), 0, nullptr);
  }
  state.SetBytesProcessed((int64_t)(state.iterations() * CodeBytes()));
}
BENCHMARK(BM_Walk1MiB)->Unit(benchmark::kMillisecond);

void BM_Objdump1MiB(benchmark::State& state) { Objdump(state, "gen_7800.elf"); }
BENCHMARK(BM_Objdump1MiB)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_CallGraphInit5000(benchmark::State& state) {
  if (!Open(Bench("gen_5000.elf"))) return state.SkipWithError("program or plug-in missing");
  AnalyzeAll();
  APPVAR_Set(PREF_CG_GROUP_BY_ROOT_FUNCS, 1);
  for (auto _ : state) CallGraph::Init();
  state.counters["records"] = (double)ELFAPI_CallGraph.nodeCount;
}
BENCHMARK(BM_CallGraphInit5000)->Unit(benchmark::kMillisecond);

void BM_Objdump5000(benchmark::State& state) { Objdump(state, "gen_5000.elf"); }
BENCHMARK(BM_Objdump5000)->UseManualTime()->Unit(benchmark::kMillisecond);

// A recursion of demo_init 50 deep in a fake target-data cache that answers
// at once (a warm cache).
const U64 kSp0 = 0x20001000;
// Target memory as 32-bit words by address. An address that is not in the map fails to read, which
// bounds the recursion.
std::map<U64, U32> g_mem;
bool Value(const ELF_SYM_LOC& loc, U64* v) {
  const ELF_LOC_PIECE& p = loc.pieces[0];
  if (p.kind == CF_LOC_MEM || p.kind == CF_LOC_MEM_OFFSET) {
    auto it = g_mem.find(p.address);
    if (it == g_mem.end()) return false;
    *v = it->second;
    return true;
  }
  if ((p.kind == CF_LOC_REG || p.kind == CF_LOC_REG_OFFSET) && p.reg == 13) return *v = kSp0, true;
  return false;
}
// The listener is called before this returns, so the unwinder must cope with its answer arriving
// inside the request. A failed read is reported through the listener too; the return value is 0
// either way.
int ReadAsync(CDeviceDataListener* l, const ELF_SYM_LOC& loc, U32 len) {
  U64 v = 0;
  if (Value(loc, &v)) l->OnDeviceWriteSymDataDone(loc, len, nullptr, v);
  else l->OnDeviceWriteSymDataFailed(loc, len, nullptr);
  return 0;
}
int ReadSync(const ELF_SYM_LOC& loc, U32, U64* v) { return Value(loc, v) ? 0 : -1; }
void PcSp(U64* pc, U8* pcs, U64* sp, U8* sps) { *pc = 0x98, *pcs = 0, *sp = kSp0, *sps = 0; }
bool Running() { return false; }
const CALLSTACK_SERVICES kStack = {ReadAsync, ReadSync, PcSp, nullptr, Running};

void BM_Unwind50FromCfi(benchmark::State& state) {
  APPVAR_Set(PREF_CALLSTACK_DEPTH_LIMIT, 100);
  if (!Open(std::string(ZELTA_FIRMWARE_DIR) + "/demo_cm3_O2_dw4.elf")) return state.SkipWithError("fixture missing");
  AnalyzeAll();
  APPVAR_Set(VAR_CALLSTACK_UNWIND_INFO_SRC, 1);
  CALLSTACK_SetServices(&kStack);
  // Frames of 16 bytes with the return address in the top word: k = 0 lies at 0x2000100c, k = 49
  // at 0x2000131c. The value is odd because a Thumb return address has bit 0 set. The depth limit
  // of 100 is above the 50 frames laid out.
  for (U32 k = 0; k < 50; k++) g_mem[kSp0 + 16ull * k + 12] = 0xb1;
  CCallStack* cs = CCallStack::Instance();
  bool more = false;
  QObject ctx;
  // ctx is declared after `more` and so destroyed first, which cuts the connection before the
  // captured variable goes; the lambda must not outlive this call.
  QObject::connect(cs, &CCallStack::UnwindNextFrameDone, &ctx, [&] { more = true; });
  for (auto _ : state) {
    cs->RestartUnwinding();
    // No event loop runs here, so the signal has to arrive during UnwindNextFrame. A call that
    // does not emit it leaves `more` false and ends the stack.
    do {
      more = false;
      cs->UnwindNextFrame();
    } while (more);
  }
  state.counters["frames"] = cs->Frames.size();
  CALLSTACK_SetServices(nullptr);
}
BENCHMARK(BM_Unwind50FromCfi)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
