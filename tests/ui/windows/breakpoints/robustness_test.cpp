// robustness_test.cpp: user-file lines are outside input: cut parts, doubled
// "=", unbalanced quotes, numbers beyond 64 bits, NUL, invalid UTF-8 and a
// 1 MB condition never crash the readers; both models pass Qt's model tester.
#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QTreeView>
#include <gtest/gtest.h>

#include "common/log_capture.h"
#include "ui/windows/breakpoints/bpmodel.h"

namespace {

// One valid line of each record kind, produced by the real writers. The texts hold commas and
// spaces, so the mutations also hit quoted parts.
QStringList Seeds() {
  CBreakpoint bp(0x20000100, BP_STATE_ON, BP_TYPE_SOFT);
  bp.Condition = QStringLiteral("x == 1, y");
  bp.TaskName = QStringLiteral("Idle task");
  bp.SkipCount = 3;
  bp.ConsoleMsg = QStringLiteral("loop, again");
  CWatchpoint w;
  w.Addr = 0x20000000;
  w.AddrMask = 3;
  w.State = BP_STATE_ON;
  TP tp = TP_Make(TP_OP_STOP_TRACE, QStringLiteral("0x700"));
  tp.State = BP_STATE_DISABLED;
  return {bp.ToUserFileLine(), w.ToUserFileText(), TP_ToUserFileLine(tp)};
}

// Applies one of nine edits. bounded() excludes its upper limit, so size() + 1 lets an insertion
// land at the very end and leaves position 0 for an empty line.
QString Mutate(const QString& line, QRandomGenerator& rng) {
  QString s = line;
  switch (rng.bounded(9)) {
    case 0: s.truncate(rng.bounded(s.size() + 1)); break;
    case 1: s.insert(rng.bounded(s.size() + 1), QStringLiteral("==")); break;
    case 2: s.insert(rng.bounded(s.size() + 1), QLatin1Char('"')); break;
    case 3: s.insert(rng.bounded(s.size() + 1), QStringLiteral("0x123456789ABCDEF0123")); break;
    case 4: s.insert(rng.bounded(s.size() + 1), QChar(0)); break;
    // These bytes are not valid UTF-8. fromUtf8 turns the bad ones into replacement characters,
    // and those are what the readers get.
    case 5: s += QString::fromUtf8("\xff\xfe\xc3\x28"); break;
    case 6: s.replace(QLatin1Char(','), QLatin1Char('=')); break;
    case 7: s.remove(QLatin1Char('=')); break;
    default: s += QStringLiteral(", ") + s; break;
  }
  return s;
}

TEST(BreakpointRobustness, MutatedLinesNeverCrash) {
  TEST_LogCapture log;
  // The fixed seed gives the same lines in every run, so a failure can be repeated.
  QRandomGenerator rng(2024);
  const QStringList seeds = Seeds();
  for (int i = 0; i < 3000; i++) {
    QString line = seeds[i % seeds.size()];
    // The upper limit is exclusive, so each line gets one to three edits on top of each other.
    for (int n = rng.bounded(1, 4); n > 0; n--) line = Mutate(line, rng);
    // Every line goes through all three readers, not only the one for its own kind.
    const CBreakpoint bp(line);
    (void)bp.ToUserFileLine();
    const CWatchpoint w = CWatchpoint::FromUserFileText(line);
    (void)w.ToUserFileText();
    const TP tp = TP_FromUserFileLine(line);
    (void)TP_ToUserFileLine(tp);
  }
  // Numbers beyond 64 bits are no addresses.
  EXPECT_EQ(CBreakpoint(QStringLiteral("Breakpoint=0x1FFFFFFFFFFFFFFFF")).Address, ~0ull);
  EXPECT_EQ(CBreakpoint(QStringLiteral("Breakpoint=0x10, SkipCount=99999999999999999999")).SkipCount, 0u);
}

TEST(BreakpointRobustness, OneMegabyteCondition) {
  CBreakpoint bp(0x100, BP_STATE_ON, BP_TYPE_ANY);
  // 1,048,576 letters followed by a comma and quotes, so the long text also needs the quoting to
  // survive.
  bp.Condition = QString(1 << 20, QLatin1Char('a')) + QStringLiteral(", \"b\"");
  const CBreakpoint back(bp.ToUserFileLine());
  EXPECT_EQ(back.Condition, bp.Condition);
  EXPECT_EQ(back.Address, 0x100u);
}

TEST(BreakpointModels, PassTheModelTester) {
  QTreeView view;
  CBreakpointsDataModel model(&view);
  // Attached before the first change, because it checks the model as its signals arrive. In Fatal
  // mode a violation aborts the test program.
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  model.SetSrcLocState(CSrcLoc(1, 5), BP_STATE_ON, BP_TYPE_ANY);
  model.Refresh();
  EXPECT_EQ(model.rowCount(), 1);
  model.Clear();
  EXPECT_EQ(model.rowCount(), 0);
  QTreeView vcView;
  CVectorCatchDataModel vc(&vcView);
  QAbstractItemModelTester vcTester(&vc, QAbstractItemModelTester::FailureReportingMode::Fatal);
  vc.UpdateCount();
  EXPECT_EQ(vc.rowCount(), 0) << "no core support: no vector catches";
}

TEST(BreakpointModels, MergeKeepsRowsInPlace) {
  auto code = [](U64 a) {
    CBreakpointItem i;
    i.Kind = BP_ITEM_ADDR;
    i.Key = a;
    return i;
  };
  CBreakpointItem data;
  data.Kind = BP_ITEM_DATA;
  data.Key = 5;
  // The data row has key 5, as does the new code row in the fresh list, so rows must be told apart
  // by kind as well as key. Rows 30, 10 and 20 keep their current order, the new code row 5
  // follows them, and the data row moves to the end.
  const CBreakpointItems current{code(30), code(10), data, code(20)};
  const CBreakpointItems fresh{code(5), code(10), code(20), data, code(30)};
  const CBreakpointItems merged = BP_MergeItems(fresh, current);
  QList<U64> keys;
  for (const CBreakpointItem& i : merged) keys << i.Key;
  EXPECT_EQ(keys, QList<U64>({30, 10, 20, 5, 5}));
  EXPECT_EQ(merged[3].Kind, (U32)BP_ITEM_ADDR) << "a new code row comes before every data row";
  EXPECT_EQ(merged[4].Kind, (U32)BP_ITEM_DATA);
  // Removing the second of three keeps the others in their order.
  const CBreakpointItems removed = BP_MergeItems({code(30), code(20)}, merged);
  EXPECT_EQ(removed.size(), 2);
  EXPECT_EQ(removed[0].Key, 30u);
  EXPECT_EQ(removed[1].Key, 20u);
}

}  // namespace
