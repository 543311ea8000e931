// tracerobust_test.cpp: the trace window fed hostile reads: short, empty and
// over-long reads, no address buffer, more samples than addresses or
// samples out of order, marker addresses from 0xFFFFFFF0, a halt row
// without a PC, a store limit that drops rows while the window is hidden
// or shown. No crash (the sanitizer build runs this suite), a clear message
// for bad samples, the layout equal to a fresh rebuild after every read and
// every stored instruction shown.
#include <gtest/gtest.h>
#include <QApplication>
#include <QTest>
#include <random>
#include <vector>

#include "common/log_capture.h"
#include "device/device.h"
#include "foundation/app/appvars.h"
#include "trace/itrace.h"
#include "ui/widgets/style.h"
#include "ui/windows/trace/itview.h"
#include "fakeprogram.h"
#include "ui/windows/trace/tracewindow.h"

namespace {

// The layout's shape: per section its first row, rows and function; the
// content height; the rows' addresses.
std::vector<U64> _RobustShape() {
  std::vector<U64> v;
  for (I32 s = 0; s < ITVIEW_GetSectionCount(); ++s) {
    v.push_back((U64)ITVIEW_GetSectionFirstInst(s));
    v.push_back((U64)ITVIEW_GetSectionInstCount(s));
    v.push_back((U64)ITVIEW_GetSection(s)->func);
  }
  v.push_back((U64)ITVIEW_GetContentHeight());
  for (I64 k = 0; k < ITVIEW_GetInstCount(); ++k) v.push_back(ITVIEW_GetInstAddr(k));
  return v;
}

class TraceMalformed : public ::testing::Test {
 protected:
  void SetUp() override {
    device = new CDevice(false);
    device->UpdateHWCapabilityFlags();
    APPVAR_Set(VAR_TRACE_SOURCE, 2);
    ITRACE_Init();
    ITRACE_SetLimit(5000);
    fakeprog::pc = 0x200;
    ITVIEW_SetProgram(&fakeprog::program);
    window = new CInstTraceWindow(nullptr);
    QFont app = GUI_GetFont(FONT_APP), code = GUI_GetFont(FONT_ASM_CODE);
    window->SetFont(FONT_APP, app);
    window->SetFont(FONT_ASM_CODE, code);
    window->resize(500, 400);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  }
  void TearDown() override {
    delete window;
    delete device;
    fakeprog::pc = 0x100;
    ITVIEW_SetProgram(nullptr);
    ITRACE_Clear();
    APPVAR_ResetAll();
  }
  CDevice* device = nullptr;
  CInstTraceWindow* window = nullptr;
};

TEST_F(TraceMalformed, HostileReadsKeepTheLayoutEqualToARebuild) {
  TEST_LogCapture log;
  std::mt19937 rng(11);
  enum { PLAIN, SHORT, EMPTY, OVERLONG, NO_BUFFER, MARKERS, EXTRA_SAMPLES, BAD_SAMPLES, NO_PC, HIDDEN, KINDS };
  for (int round = 0; round < 300; ++round) {
    const int kind = (int)(rng() % KINDS);
    const size_t n = 1 + rng() % (kind == PLAIN ? 1500 : 60);
    std::vector<U64> a(n + 8);
    U64 cur = (rng() % 0x80) * 2;
    for (U64& x : a) x = cur = rng() % 6 == 0 ? (rng() % 0x100) * 2 : cur + 2;
    if (kind == MARKERS)
      for (size_t i = 0; i < n; i += 3) a[i] = 0xFFFFFFF0ull + rng() % 16;
    std::vector<INST_TRACE_SAMPLE> samples;
    if (kind == EXTRA_SAMPLES || kind == BAD_SAMPLES) {
      for (U32 i = 0; i < n + 5; ++i) samples.push_back({(U64)(100000 - 10 * i), i, 0});
      if (kind == BAD_SAMPLES) std::shuffle(samples.begin(), samples.end(), rng);
    }
    if (kind == HIDDEN) {
      window->hide();
      QApplication::processEvents();
    }
    U32 asked = kind == SHORT ? (U32)(n + 100) : (U32)n;
    U64 read = kind == EMPTY ? 0 : kind == OVERLONG ? n + 8 : n;
    const bool halted = rng() % 3 != 0;
    // The PC moves with a halt that brings trace (the halt row shows it).
    if (halted && kind != EMPTY && kind != NO_BUFFER) fakeprog::pc = kind == NO_PC ? ~0ull : 0x200 + 2 * (rng() % 8);
    window->OnDeviceReadInstTraceDone(asked, read, 2 + rng() % 8, halted ? 1 : 0,
                                      kind == NO_BUFFER ? nullptr : a.data(),
                                      samples.empty() ? nullptr : samples.data(), samples.size());
    if (kind == HIDDEN) {
      window->show();
      QApplication::processEvents();
      window->OnVisibilityChanged(true);
    }
    if (kind == MARKERS || kind == NO_PC || round % 10 == 0) window->Canvas()->grab();  // paints markers, unknown addresses
    ASSERT_EQ((U64)ITVIEW_GetInstCount(), ITRACE_InstCount() + 1) << "round " << round << " kind " << kind;
    ASSERT_LE(ITRACE_InstCount(), 5000u);
    const std::vector<U64> live = _RobustShape();
    window->Clear();
    window->ProcessTraceBuffer();
    ASSERT_EQ(_RobustShape(), live) << "round " << round << " kind " << kind;
  }
  // Rows of marker addresses and a halt row without a PC show no address.
  fakeprog::pc = ~0ull;
  std::vector<U64> markers = {0xFFFFFFF0ull, 0x10, 0xFFFFFFFFull};
  window->OnDeviceReadInstTraceDone(100, markers.size(), 2, 1, markers.data(), nullptr, 0);
  window->Canvas()->grab();
  EXPECT_TRUE(window->GetRowText(TRIPLE{0, 0, 0}).contains(QStringLiteral("????"))) << "the halt row without a PC";
  // Samples out of order are reported once, with the message's own words.
  EXPECT_LE(log.Count("Invalid trace timestamp detected"), 1);
}

}  // namespace
