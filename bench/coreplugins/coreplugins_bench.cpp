// Analysing and disassembling a 1 MB code image through the plug-ins' table,
// as the instruction cache and the disassembly walk do: one AnalyzeInst and
// one DisassembleInstEx per instruction. The image is a firmware fixture's
// .text repeated to 1 MB with its mapping symbols (literal pools stay data).
#include <benchmark/benchmark.h>

#include "elf_mini.h"
#include "plugin_harness.h"

#include <algorithm>
#include <map>

using namespace harness;

namespace {

// Measures how fast a core plug-in analyses and disassembles a code image of up to 1 MiB. Build
// fills an Image with whole copies of a fixture's .text and its mapping symbols, and Run keeps the
// images by fixture name, makes one the current host and walks it through the plug-in's table. An
// instruction that analyses successfully is also disassembled, and its length gives the next
// address.
struct Image {
  Host H;
  bool Ok = false;
  const char* Error = "";
};

void Build(Image* img, const char* fixture) {
  elfmini::File elf;
  if (!elf.Load(std::string(ZELTA_FIRMWARE_DIR) + "/" + fixture + ".elf")) {
    img->Error = "firmware fixture missing";
    return;
  }
  const elfmini::Section* text = nullptr;
  for (auto& s : elf.Sections)
    if (s.Name == ".text") text = &s;
  if (!text) {
    img->Error = "no .text";
    return;
  }
  const uint64_t base = 0x08000000, size = 1 << 20;
  std::vector<uint8_t> bytes;
  std::vector<Symbol> maps;
  std::vector<Symbol> local;
  // Mapping symbols are untyped and start with '$', such as $t for Thumb code and $d for data.
  // They are kept as offsets into .text so that they can be repeated for each copy.
  for (const auto& y : elf.Syms)
    if (y.Type == 0 && y.Name.size() >= 2 && y.Name[0] == '$' && y.Value >= text->Addr && y.Value < text->Addr + text->Size)
      local.push_back({y.Value - text->Addr, 0, y.Name});
  // Sorted once here, the symbols stay in ascending order over the whole image, since the copies
  // are appended at rising offsets.
  std::sort(local.begin(), local.end(), [](const Symbol& a, const Symbol& b) { return a.Addr < b.Addr; });
  // Only whole copies are added, so no instruction is cut at the end: a .text of 3,000 bytes gives
  // 349 copies, or 1,047,000 bytes.
  for (uint64_t off = 0; off + text->Bytes.size() <= size; off += text->Bytes.size()) {
    bytes.insert(bytes.end(), text->Bytes.begin(), text->Bytes.end());
    for (const Symbol& m : local) maps.push_back({base + off + m.Addr, 0, m.Name});
  }
  img->H.Segments[base] = bytes;
  img->H.MapSyms = maps;
  img->H.CodeEnd = base + bytes.size();
  img->Ok = true;
}

void Run(benchmark::State& state, const char* fixture, const char* plugin, uint32_t core) {
  // Static, so that repeated calls do not build the image again. Map nodes do not move when
  // another fixture is added, which keeps the host pointer set below valid.
  static std::map<std::string, Image> images;
  Image& im = images[fixture];
  if (!im.Ok) Build(&im, fixture);
  if (!im.Ok) {
    state.SkipWithError(im.Error);
    return;
  }
  Current() = &im.H;
  Plugin p;
  if (!p.Load(PluginPath(plugin), core)) {
    state.SkipWithError("plug-in did not load");
    return;
  }
  uint64_t base = im.H.Segments.begin()->first, end = im.H.CodeEnd;
  uint64_t insts = 0;
  char buf[512];
  for (auto _ : state) {
    for (uint64_t a = base; a < end;) {
      INST_INFO info;
      if (p.Api.AnalyzeInst(0, a, &info) == 0) {
        p.Api.DisassembleInstEx(0, a, 0, buf, sizeof buf, 0, nullptr);
        a += info.Length;
        insts++;
      } else {
        // Data and undecodable bytes are stepped over without being counted as instructions. The
        // fallback of 2 keeps the walk moving when no length was given. These bytes still count in
        // the bytes processed.
        a += info.Length ? info.Length : 2;
      }
    }
  }
  state.counters["inst/s"] = benchmark::Counter((double)insts, benchmark::Counter::kIsRate);
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)(end - base));
}

void BM_Thumb1MB(benchmark::State& s) { Run(s, "demo_cm3_O2_dw4", "CorePluginARM", CORE_ID_CORTEX_M3); }
void BM_Thumb1MB_O0(benchmark::State& s) { Run(s, "demo_cm3_O0_dw5", "CorePluginARM", CORE_ID_CORTEX_M3); }
void BM_RV32_1MB(benchmark::State& s) { Run(s, "demo_rv32_O0_dw5", "CorePluginRISCV", CORE_ID_RV32); }
void BM_RV64GC_1MB(benchmark::State& s) {
  Run(s, "demo_rv64gc_O2_dw5", "CorePluginRISCV", CORE_ID_RV64 | CORE_ID_FLAG_FPU);
}

}  // namespace

BENCHMARK(BM_Thumb1MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Thumb1MB_O0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RV32_1MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RV64GC_1MB)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
