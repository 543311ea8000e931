// Data sampling window figures. One read result handled as the window
// handles it (a full 200,000-byte read of one or ten 4-byte globals of the
// demo program: conversion into the store, the time alignment, the table
// notifications) against the 20 ms read period; and the Samples page of a
// store holding 10 million samples painted at the middle of the table
// against a 16 ms frame.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTabWidget>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "expr/datamgr.h"
#include "expr/expr_services.h"
#include "proginfo/proginfo.h"
#include "ui/widgets/tablewidget.h"
#include "ui/windows/timeline/dsampler.h"
#include "ui/windows/timeline/dsampstore.h"
#include "ui/windows/timeline/dsampwindow.h"

namespace {

int DswBenchQueryDataType(U32, U32 code, EXPR_DATATYPE_INFO* out) {
  static const U32 sizes[] = {0, 1, 1, 2, 2, 4, 4, 4, 4, 8, 8, 4, 8, 8, 1, 4, 4};
  if (code == 0 || code >= sizeof sizes / sizeof *sizes) return -1;
  out->size = sizes[code];
  out->isSigned = code == 3 || code == 5 || code == 7 || code == 9 || code == 11 || code == 12;
  return 0;
}

bool DswBenchOpenDemo() {
  static EXPR_SERVICES services = {};
  services.queryDataType = DswBenchQueryDataType;
  services.addrWidth = [] { return 4u; };
  EXPR_SetServices(&services);
  if (ELFAPI_GetProgramFile()) return true;
  return ELF_Open(QString::fromStdString(std::string(ZELTA_FIRMWARE_DIR) + "/demo_cm3_O0_dw5.elf")) == 0;
}

const QStringList& DswBenchExpressions(int n) {
  static const QStringList one = {"g_initialised"};
  static const QStringList ten = {"g_initialised", "g_loop_counter", "g_accumulator", "g_checksum", "g_ratio",
                                  "g_zeroed[0]",   "g_zeroed[3]",    "g_zeroed[7]",   "g_zeroed[11]", "g_zeroed[15]"};
  return n == 1 ? one : ten;
}

// The window with these rows and an empty store of the given size.
CDataSamplingWindow* DswBenchWindow(int rows, U64 limitKb) {
  CDataSamplingWindow* w = CDataSamplingWindow::Instance();
  w->Clear();
  w->AddExpressions(DswBenchExpressions(rows));
  DSAMP_SetDataLimit(limitKb);
  CDataSampler::Instance()->ResetSampleData();
  // As if the probe had started with this layout: reads are taken.
  CDataSampler::Instance()->OnDeviceStartHSSDone(0, nullptr, 0, 0);
  return w;
}

// A full read of the current layout with rising stamps.
std::vector<U8> DswBenchRead(U32 firstStamp) {
  const U32 stride = DSAMP_GetBytesPerSample() + 4;
  std::vector<U8> raw(200000 / stride * stride);
  std::mt19937 rng(firstStamp + 1);
  for (U8& b : raw) b = (U8)rng();
  for (size_t i = 0, t = firstStamp; i + stride <= raw.size(); i += stride, t += 100) {
    const U32 stamp = (U32)t;
    memcpy(&raw[i], &stamp, 4);
  }
  return raw;
}

// args: expressions
void BM_DsampWindowReadResult(benchmark::State& state) {
  if (!DswBenchOpenDemo()) {
    state.SkipWithError("demo firmware not built");
    return;
  }
  CDataSamplingWindow* w = DswBenchWindow((int)state.range(0), 16000);
  std::vector<U8> raw = DswBenchRead(0);
  const U64 before = DSAMP_Store.total;
  for (auto _ : state) CDataSampler::Instance()->OnDeviceReadHSSDone(200000, (U32)raw.size(), raw.data());
  state.counters["samples"] = (double)(raw.size() / (DSAMP_GetBytesPerSample() + 4));
  state.counters["rows"] = (double)w->GetExpressionTexts().size();
  if (DSAMP_Store.total == before) state.SkipWithError("the reads were not stored");
  w->Clear();
}
BENCHMARK(BM_DsampWindowReadResult)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

// 10 million samples of one expression; the Samples page repainted at
// another row each time.
void BM_DsampSamplesPagePaint10M(benchmark::State& state) {
  if (!DswBenchOpenDemo()) {
    state.SkipWithError("demo firmware not built");
    return;
  }
  CDataSamplingWindow* w = DswBenchWindow(1, 160000);
  for (U32 t = 0; DSAMP_GetSampleCount() < 10000000;) {
    const std::vector<U8> raw = DswBenchRead(t);
    DSAMP_StoreHSSData(raw.data(), raw.size());
    t += (U32)(raw.size() / 8) * 100;
  }
  w->ResetUpdateStates();
  w->resize(900, 600);
  w->show();
  w->tabWidget->setCurrentIndex(1);
  w->OnTabIndexChanged();
  CTableWidget* table = w->SampleTable();
  table->OnDataChanged();
  QApplication::processEvents();
  I64 row = 5000000;
  for (auto _ : state) {
    table->ScrollToRow(row);
    table->repaint();
    row += 7919;
  }
  state.counters["rows"] = (double)table->GetRowCount();
  w->hide();
  w->Clear();
  DSAMP_SetDataLimit(16);
}
BENCHMARK(BM_DsampSamplesPagePaint10M)->Unit(benchmark::kMillisecond);

}  // namespace
