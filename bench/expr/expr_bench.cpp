// Parsing and evaluation of watch-sized expressions: constants, the demo
// program against a data image and against a halted target with a warm
// cache, and the read jobs of an asynchronous refresh.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "expr/datamgr.h"
#include "expr/expression.h"
#include "expr/exprconst.h"
#include "expr/expr_services.h"
#include "expr/exprparse.h"
#include "proginfo/proginfo.h"
#include "trace/memcache.h"

static int _QueryDataType(U32, U32 code, EXPR_DATATYPE_INFO* out) {
  static const U32 sizes[] = {0, 1, 1, 2, 2, 4, 4, 4, 4, 8, 8, 4, 8, 8, 1, 4, 4};
  if (code == 0 || code >= sizeof sizes / sizeof *sizes) return -1;
  out->size = sizes[code];
  out->isSigned = code == 3 || code == 5 || code == 7 || code == 9 || code == 11 || code == 12;
  return 0;
}

static void BM_Parse(benchmark::State& state) {
  const QString text = QStringLiteral("s.a + arr[3] * (unsigned int)p->count - 1");
  for (auto _ : state) {
    QStringList infix, postfix;
    QString error;
    benchmark::DoNotOptimize(EXPR_ParseText(text, infix, postfix, error));
  }
}
BENCHMARK(BM_Parse);

static void BM_EvaluateConstant(benchmark::State& state) {
  EXPR_SERVICES services = {};
  services.queryDataType = _QueryDataType;
  EXPR_SetServices(&services);
  const QString text = QStringLiteral("((int)1 << 20) + 0x40 * 3 - (unsigned char)300");
  for (auto _ : state) {
    EXPR_SCALAR v;
    QString error;
    benchmark::DoNotOptimize(EXPR_EvaluateConstant(text, 1, v, error));
  }
  EXPR_SetServices(nullptr);
}
BENCHMARK(BM_EvaluateConstant);

// A chain of words ("sizeof sizeof ... 1") as Elf.GetExprValue gets it:
// read in linear time, and refused once deeper than the nesting limit.
static void BM_WordChain(benchmark::State& state) {
  const int words = (int)state.range(0);
  QString text;
  text.reserve(words * 7 + 1);
  for (int i = 0; i < words; i++) text += QStringLiteral("sizeof ");
  text += QLatin1Char('1');
  for (auto _ : state) {
    CExpression e(text);
    benchmark::DoNotOptimize(e.Evaluate(CSrcLoc()));
  }
  state.SetComplexityN(words);
}
BENCHMARK(BM_WordChain)->Arg(1000)->Arg(8000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();

// Hostile nesting: n pairs of parentheses around one operand. The depth is
// refused before any rewriting, so the work grows with the text alone.
static void BM_NestedParens(benchmark::State& state) {
  const int n = (int)state.range(0);
  const QString text = QString(n, QLatin1Char('(')) + QStringLiteral("1") + QString(n, QLatin1Char(')'));
  for (auto _ : state) {
    QStringList infix, postfix;
    QString error;
    benchmark::DoNotOptimize(EXPR_ParseText(text, infix, postfix, error));
  }
  state.SetComplexityN(n);
}
BENCHMARK(BM_NestedParens)->Arg(1000)->Arg(25000)->Arg(50000)->Unit(benchmark::kMillisecond)->Complexity();

// Many casts and flat parentheses side by side, within the nesting limit:
// each is rewritten in place of a copy, never by shifting the rest.
static void BM_CastChain(benchmark::State& state) {
  const int n = (int)state.range(0);
  QString text;
  for (int i = 0; i < n; i++) text += QStringLiteral("(unsigned char)(1) + ");
  text += QStringLiteral("1");
  for (auto _ : state) {
    QStringList infix, postfix;
    QString error;
    benchmark::DoNotOptimize(EXPR_ParseText(text, infix, postfix, error));
  }
  state.SetComplexityN(n);
}
BENCHMARK(BM_CastChain)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Complexity();

/* ---- expressions on the demo program ------------------------------------------------- */

// A halted target whose memory is the program's allocated sections.
static std::map<U64, U8> _mem;
static int _reads = 0;
static std::string _Firmware() { return std::string(ZELTA_FIRMWARE_DIR) + "/demo_cm3_O0_dw5.elf"; }

static bool _OpenDemo() {
  if (ELFAPI_GetProgramFile()) return true;
  if (ELF_Open(QString::fromStdString(_Firmware())) != 0) return false;
  ELF_FILE* f = ELFAPI_GetProgramFile();
  for (U32 i = 0; i < ELFAPI_GetSectionCount(f); i++) {
    if (!(ELFAPI_GetSectionFlags(f, i) & 2)) continue;
    const U64 addr = ELFAPI_GetSectionAddr(f, i), size = ELFAPI_GetSectionSize(f, i);
    const U8* data = ELFAPI_GetSectionType(f, i) == 8 ? nullptr : ELFAPI_GetSectionData(f, i);
    if (size > 0x100000) continue;
    for (U64 k = 0; k < size; k++) _mem[addr + k] = data ? data[k] : 0;
  }
  return true;
}

static DATAMGR_DEVICE_SERVICES _DeviceTable() {
  DATAMGR_DEVICE_SERVICES t = {};
  t.isConnected = [] { return true; };
  t.isHalted = [] { return true; };
  t.readMemDirect = [](U64 addr, const char*, U32 count, U32, U32, U32, U8* data, U8* states) {
    _reads++;
    for (U32 i = 0; i < count; i++) {
      auto it = _mem.find(addr + i);
      if (it == _mem.end()) return 0;
      data[i] = it->second;
      if (states) states[i] = 0;
    }
    return (int)count;
  };
  return t;
}

static void _Setup() {
  static EXPR_SERVICES services = {};
  services.queryDataType = _QueryDataType;
  services.addrWidth = [] { return 4u; };
  EXPR_SetServices(&services);
  static DATAMGR_DEVICE_SERVICES device = _DeviceTable();
  DATAMGR_SetServices(&device);
  static bool started = false;
  if (!started) {
    MEMCACHE_Install(4);
    MEMCACHE_Ops.start(0);
    started = true;
  }
}

// s.a + arr[3] against a captured data image, without the target.
static void BM_EvaluateOnDataImage(benchmark::State& state) {
  _Setup();
  if (!_OpenDemo()) {
    state.SkipWithError("demo firmware not built");
    return;
  }
  DATAMGR_SetServices(nullptr);  // no target at all: only the image answers
  CExpression e(QStringLiteral("g_origin.x + g_table[3]"));
  e.Evaluate(CSrcLoc());  // the first evaluation against the cache gives the ranges
  CSymbol o(ELF_FindSymbolsByName("g_origin", true, false, false, false, false).first(), (U64)-1, -1, nullptr);
  CSymbol t(ELF_FindSymbolsByName("g_table", true, false, false, false, false).first(), (U64)-1, -1, nullptr);
  static U8 image[12];
  for (int i = 0; i < 4; i++) image[i] = _mem[o.GetAddress() + i];
  for (int i = 0; i < 8; i++) image[4 + i] = _mem[t.GetAddress() + i];
  e.dataImage.ranges.append(new ADDR_RANGE{o.GetAddress(), 4});
  e.dataImage.ranges.append(new ADDR_RANGE{t.GetAddress(), 8});
  e.dataImage.buffer = image;
  e.dataImage.bufferSize = 12;
  I64 v = 0;
  for (auto _ : state) {
    if (e.Evaluate(CSrcLoc()) < 0) {
      state.SkipWithError("evaluation failed");
      break;
    }
    bool ok = false;
    v = e.GetResult().GetValueI64(ok);
  }
  if (v != 3 + 8) state.SkipWithError("wrong value");
  state.SetItemsProcessed(state.iterations());
  e.dataImage.ClearRanges();
  e.dataImage.buffer = nullptr;
}
BENCHMARK(BM_EvaluateOnDataImage);

// A watch refresh: 100 expressions on the halted target, cache warm.
static void BM_WatchRefresh100(benchmark::State& state) {
  _Setup();
  if (!_OpenDemo()) {
    state.SkipWithError("demo firmware not built");
    return;
  }
  const char* forms[] = {"g_initialised", "g_origin.y", "g_matrix[%1][2]", "g_shapes[%2].vertexCount",
                         "g_head->next->value", "g_table[%3] + 1", "*g_pointer", "g_nodes[%2].value * 2",
                         "g_byte & 0x0F", "g_big >> %3"};
  std::vector<CExpression> watches;
  for (int i = 0; i < 100; i++)
    watches.emplace_back(QString::fromLatin1(forms[i % 10])
                             .replace(QStringLiteral("%1"), QString::number(i % 3))
                             .replace(QStringLiteral("%2"), QString::number(i % 3))
                             .replace(QStringLiteral("%3"), QString::number(i % 8)));
  for (CExpression& w : watches) w.Evaluate(CSrcLoc());  // warms the cache
  const int readsBefore = _reads;
  for (auto _ : state)
    for (CExpression& w : watches) benchmark::DoNotOptimize(w.Evaluate(CSrcLoc()));
  state.counters["target_reads"] = _reads - readsBefore;
  state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_WatchRefresh100)->Unit(benchmark::kMillisecond);

// Read jobs of an asynchronous refresh of 20 variables on a halted target
// after a halt (cold cache): jobs posted per refresh.
static void BM_AsyncRefresh20Jobs(benchmark::State& state) {
  _Setup();
  if (!_OpenDemo()) {
    state.SkipWithError("demo firmware not built");
    return;
  }
  static int jobs = 0;
  static DATAMGR_DEVICE_SERVICES device = _DeviceTable();
  device.scheduleReadMem = [](U64, U32, U32, int, U32, const char*, int) {
    jobs++;
    return 0;
  };
  DATAMGR_SetServices(&device);
  struct Listener : CDeviceDataListener {};
  Listener l;
  const char* names[] = {"g_initialised", "g_byte", "g_big", "g_ratio", "g_scale", "g_color", "g_status",
                         "g_head", "g_pointer", "g_pointer_to_pointer", "g_loop_counter", "g_accumulator",
                         "g_checksum", "g_current_shape", "g_callback", "g_origin", "g_word", "g_control",
                         "g_results", "g_zeroed"};
  std::vector<ELF_SYM_LOC> locs;
  std::vector<U32> sizes;
  for (const char* n : names) {
    CSymbol s(ELF_FindSymbolsByName(n, true, false, false, false, false).first(), (U64)-1, -1, nullptr);
    locs.push_back(s.GetDataLocation());
    sizes.push_back((U32)(s.size > 8 ? 8 : s.size));
  }
  int perRefresh = 0;
  for (auto _ : state) {
    CDeviceDataManager::Instance()->OnDeviceHaltDone(0, 0);
    CDeviceDataManager::Instance()->RemovePendingRequests(&l);
    jobs = 0;
    for (size_t i = 0; i < locs.size(); i++)
      CDeviceDataManager::Instance()->ReadSymDataAsync(&l, locs[i], sizes[i], 0, nullptr);
    perRefresh = jobs;
  }
  CDeviceDataManager::Instance()->RemovePendingRequests(&l);
  state.counters["read_jobs"] = perRefresh;
}
BENCHMARK(BM_AsyncRefresh20Jobs);

BENCHMARK_MAIN();
