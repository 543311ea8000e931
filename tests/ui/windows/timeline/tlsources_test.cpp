// tlsources_test.cpp: the three recordings placed on one time axis, and the
// context-switch provider over the demo program with the plug-ins' answers
// standing in through the services table.
#include <optional>
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "common/services_guard.h"
#include "expr/demo_target.h"
#include "foundation/app/appvars.h"
#include "state/recordingcmds.h"
#include "trace/itrace.h"
#include "ui/windows/timeline/dsampstore.h"
#include "ui/windows/timeline/powermodel.h"
#include "ui/windows/timeline/tlsources.h"
#include "ui/windows/timeline/tltime.h"

namespace {

const I64 kMs = 1000000000;  // picoseconds

// Each recording ends at the base plus its own offset, and the code recording has no offset. The
// axis runs from the earliest begin to the latest end, and a pane's relative value is its begin
// measured from the axis start. With power 2 ms earlier, power covers -7 to -2 ms, data -3 to 0
// and code -2 to 0, so the axis is -7 to 0 and the relatives are 4, 0 and 5 ms.
TEST(TimeAlignment, RecordingsEndAtTheBasePlusTheirOffsets) {
  struct Case {
    const char* name;
    I64 durations[3];  // data, power, code
    I64 user[2];       // data, power
    I64 base;
    I64 start, end;
    I64 relative[3];
  };
  // With offsets of big and -big, the data pane lies 2 * big after the axis start, which I64 can't
  // hold, so big is expected for it.
  const I64 big = std::numeric_limits<I64>::max();
  const Case cases[] = {
      {"3, 5 and 2 ms", {3 * kMs, 5 * kMs, 2 * kMs}, {0, 0}, 0, -5 * kMs, 0, {2 * kMs, 0, 3 * kMs}},
      {"data 1 ms later", {3 * kMs, 5 * kMs, 2 * kMs}, {kMs, 0}, 0, -5 * kMs, kMs, {3 * kMs, 0, 3 * kMs}},
      {"power 2 ms earlier", {3 * kMs, 5 * kMs, 2 * kMs}, {0, -2 * kMs}, 0, -7 * kMs, 0, {4 * kMs, 0, 5 * kMs}},
      {"program start base", {3 * kMs, 5 * kMs, 2 * kMs}, {0, 0}, 5 * kMs, 0, 5 * kMs, {2 * kMs, 0, 3 * kMs}},
      {"nothing recorded", {0, 0, 0}, {0, 0}, 0, 0, 0, {0, 0, 0}},
      // Outside values saturate instead of wrapping.
      {"offsets beyond the range", {0, 0, 0}, {big, -big}, 0, -big, big, {big, 0, big}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TL_ALIGNMENT a;
    TL_AlignTimes(c.durations, c.user, c.base, &a);
    EXPECT_EQ(a.start, c.start);
    EXPECT_EQ(a.end, c.end);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(a.relative[k], c.relative[k]) << "pane " << k;
    EXPECT_EQ(a.dataStart, c.base + c.user[0] - c.durations[0]);
  }
}

TEST(TimeAlignment, EmptyStoresGiveAnEmptyAxisAndPublishTheOffsets) {
  ITRACE_Init();
  // Nothing has run either: the program-start origin is at 0 (a session of
  // an earlier test leaves its run time).
  TL_SetRunTimeMs(0);
  DSAMP_SetExpressions({});
  DSAMP_UniformSampleSpacing = true;
  // A stale value in both offsets: the 0 expected for power below can then only come from a write
  // by the call.
  DSAMP_TimeOffset = 77;
  PowerTimeOffset = 77;
  for (I32 s = 0; s < 4; ++s) EXPECT_EQ(TL_GetSourceDuration(s), 0) << s;
  const I64 user[2] = {kMs, 0};
  TL_ALIGNMENT a;
  TL_AlignPaneTimes(user, &a);
  // With no durations each recording shrinks to the point where it ends: data at 1 ms, the others
  // at 0.
  EXPECT_EQ(a.start, 0);
  EXPECT_EQ(a.end, kMs);
  EXPECT_EQ(DSAMP_TimeOffset, kMs);
  EXPECT_EQ(PowerTimeOffset, 0);
  DSAMP_UniformSampleSpacing = false;
  DSAMP_TimeOffset = 0;
}

TEST(TimeAlignment, TheCodeRecordingSpansTheNewestTraceBlock) {
  // 1000 instructions without time stamps at 1 GHz: one per cycle.
  ITRACE_Init();
  ITRACE_SetLimit(4096);
  ITRACE_SetClock(1000000000);
  std::vector<U64> a(1000, 0x1000);
  ITRACE_AddInsts(a.size(), a.data(), 0, nullptr, true, false, 2, nullptr);
  // One cycle at 1 GHz is 1000 ps, so 1000 instructions last 1000 * 1000 ps.
  EXPECT_EQ(TL_GetSourceDuration(TL_SOURCE_CODE), 1000 * 1000);
  ITRACE_Clear();
  EXPECT_EQ(TL_GetSourceDuration(TL_SOURCE_CODE), 0);
}

// The plug-ins' answers for the provider.
struct SwitchAnswers {
  // A return code of 0 makes the provider take the list; the negative defaults stand for a plug-in
  // that has no answer.
  int nativeRc = -1;
  QList<U64> native;
  int scriptRc = -1;
  QList<U64> script;
};
// Held in a static because the services table takes plain functions, which can't carry a case's
// data themselves.
SwitchAnswers& Answers() {
  static SwitchAnswers a;
  return a;
}
// The list is filled even when the code reports failure, so the provider has to go by the code and
// not by the list being empty.
int _TlsNative(QList<U64>* out) {
  *out = Answers().native;
  return Answers().nativeRc;
}
int _TlsScript(QList<U64>* out) {
  *out = Answers().script;
  return Answers().scriptRc;
}
const TIMELINE_SERVICES kPluginAnswers = {_TlsNative, _TlsScript};

class ContextSwitchProvider : public DemoTarget {
 protected:
  void TearDown() override {
    STATE_ContextSwitchSymbols.clear();
    // Ends the services guard before the demo target is torn down, not later with the fixture
    // object.
    services.reset();
    Answers() = SwitchAnswers();
    DemoTarget::TearDown();
  }
  // Gives ~0 when the program has no such symbol; the test asserts against that before it builds
  // its cases.
  static U64 SymbolAddress(const char* name) {
    const ELF_SYM_HANDLES h = ELF_FindSymbolsByName(QString::fromLatin1(name), true, false, false, false, false);
    return h.isEmpty() ? ~0ull : ELF_GetSymAddr(h.first());
  }
  std::optional<TEST_ServicesGuard<TIMELINE_SERVICES>> services;
};

TEST_F(ContextSwitchProvider, SymbolsNumbersAndPluginAnswersFillTheLists) {
  const U64 mainAddr = SymbolAddress("main"), statusAddr = SymbolAddress("g_status");
  ASSERT_NE(mainAddr, ~0ull);
  ASSERT_NE(statusAddr, ~0ull);
  QList<U64> many;
  // More than the provider accepts: of these 150 the first 100 are expected, the last being 0x1000
  // + 4 * 99 = 0x118C.
  for (U64 k = 0; k < 150; ++k) many.append(0x1000 + 4 * k);
  struct Case {
    const char* name;
    QStringList texts;
    SwitchAnswers answers;
    bool services;
    // Functions and plug-in answers are expected in list1, variables and plain numbers in list2.
    QList<U64> list1, list2;
  };
  const Case cases[] = {
      {"a hexadecimal number", {"0x1234"}, {}, true, {}, {0x1234}},
      {"a function", {"main"}, {}, true, {mainAddr}, {}},
      {"a variable", {"g_status"}, {}, true, {}, {statusAddr}},
      {"nothing resolvable", {"no_such_symbol", "1 +"}, {}, false, {}, {}},
      {"symbols keep the plug-ins out", {"main"}, {0, {0x10}, 0, {0x20}}, true, {mainAddr}, {}},
      {"the native answer", {}, {0, {0x100, 0x200}, -1, {}}, true, {0x100, 0x200}, {}},
      {"a failing native answer", {}, {-1, {0x100}, -1, {}}, true, {}, {}},
      {"the script replaces the native", {}, {0, {0x100}, 0, {0x300, 0x304, 0x308}}, true, {0x300, 0x304, 0x308}, {}},
      {"an empty script answer still replaces", {}, {0, {0x100}, 0, {}}, true, {}, {}},
      {"a failing script keeps the native", {}, {0, {0x100}, -2, {0x300}}, true, {0x100}, {}},
      {"at most 100 addresses", {}, {0, many, -1, {}}, true, many.mid(0, 100), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    STATE_ContextSwitchSymbols = c.texts;
    Answers() = c.answers;
    services.reset();
    services.emplace(TIMELINE_SetServices, TIMELINE_GetServices, c.services ? kPluginAnswers : TIMELINE_SERVICES{});
    CTXSWITCH_INFO info;
    // Non-zero filler, so the zero entries checked past the counts must have been written by the
    // provider.
    memset(&info, 0xAB, sizeof info);
    ASSERT_EQ(TL_ProvideContextSwitchInfo(&info), 0);
    // The counts are asserted first, since comparing entries means little when the lengths differ.
    ASSERT_EQ(info.count1, (U32)c.list1.size());
    ASSERT_EQ(info.count2, (U32)c.list2.size());
    for (int k = 0; k < c.list1.size(); ++k) EXPECT_EQ(info.addrs1[k], c.list1[k]) << k;
    for (int k = 0; k < c.list2.size(); ++k) EXPECT_EQ(info.addrs2[k], c.list2[k]) << k;
    // Entries past the counts are zeroed.
    if (c.list1.size() < TL_CTXSWITCH_MAX) {
      EXPECT_EQ(info.addrs1[c.list1.size()], 0u);
    }
    // A full list has no entry past its count to look at.
    if (c.list2.size() < TL_CTXSWITCH_MAX) {
      EXPECT_EQ(info.addrs2[c.list2.size()], 0u);
    }
  }
  EXPECT_EQ(TL_ProvideContextSwitchInfo(nullptr), -1);
}

}  // namespace
