// Parsing and constant evaluation of expressions of watch-sized texts.
#include <benchmark/benchmark.h>

#include "expr/exprconst.h"
#include "expr/expr_services.h"
#include "expr/exprparse.h"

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

BENCHMARK_MAIN();
