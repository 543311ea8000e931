// store_test.cpp: the breakpoint store and the operations against a device
// that is not started (its queue records every post, running the jobs fills
// its lists without a probe) and the demo program's line table.
#include <QAbstractItemModelTester>
#include <QMutexLocker>
#include <gtest/gtest.h>

#include "common/log_capture.h"
#include "common/shell.h"
#include "bp_testenv.h"
#include "proginfo/proginfo.h"
#include "ui/windows/breakpoints/bpwindow.h"

namespace {

using bptest::Queued;
using bptest::RunJobs;

// Fixture of the tests below. A test usually goes through four steps: an operation posts jobs,
// Queued looks at them, RunJobs carries them out in the device's lists, and window->Refresh brings
// the store in line with those lists. Reading the store before the last two steps shows the state
// from before the post.
class BreakpointStore : public ::testing::Test {
 protected:
  // The program is opened once for the whole suite, and its file number is kept in a static,
  // because gtest makes a new fixture object for each test.
  static void SetUpTestSuite() {
    ASSERT_EQ(ELF_Open(bptest::DemoElf()), 0);
    file = ELF_GetFileNo(QStringLiteral("main.c"));
  }
  static void TearDownTestSuite() { ELF_Close(); }
  void SetUp() override {
    // Stops the test when the program has no such file. A fatal failure in SetUp skips the test
    // body but still runs TearDown, where both pointers are then null and deleting them does
    // nothing.
    ASSERT_NE(file, 0xFFFFFFFFu);
    device = new CDevice(false);
    window = new CBreakpointWindow(nullptr);
    // The counter is global and outlives the device, so a test that ended early on an ASSERT could
    // leave jobs counted. The tests compare it with absolute numbers and need it to start at 0.
    PendingBreakpointJobs = 0;
  }
  void TearDown() override {
    // The window goes before the device, the reverse of the order in SetUp, so the device exists
    // for the window's whole life.
    delete window;
    delete device;
    PendingBreakpointJobs = 0;
  }
  CSrcLoc Line(U32 line) const { return CSrcLoc(file, line); }
  // The line's code addresses by the line program, read with pyelftools.
  static QList<U64> OracleAddrs(U32 line) {
    // The script's output is read as one hexadecimal address per line. Empty output gives an empty
    // list, which the caller takes as a missing pyelftools; a line that is not a number would make
    // std::stoull throw.
    const std::string out = testcommon::Shell("/usr/bin/python3 " ZELTA_SOURCE_DIR "/tests/ui/windows/breakpoints/line_rows.py " +
                                              bptest::DemoElf().toStdString() + " main.c " + std::to_string(line));
    QList<U64> addrs;
    for (const std::string& l : testcommon::Lines(out)) addrs.append(std::stoull(l, nullptr, 16));
    return addrs;
  }
  static U32 file;
  CDevice* device = nullptr;
  CBreakpointWindow* window = nullptr;
};
U32 BreakpointStore::file = 0;

// A program whose header helper is compiled into two units: the helper's
// line has code in two functions.
class BreakpointStoreTwoCopies : public BreakpointStore {
 protected:
  // Hides the base fixture's function of the same name, so gtest runs only this one for the suite
  // and main.c's program is not opened. The inherited static file now holds the number of twice.h.
  // gtest runs the tests of one suite together, although the two suites alternate in this source,
  // so each suite works with its own program. The inherited TearDownTestSuite closes it.
  static void SetUpTestSuite() {
    ASSERT_EQ(ELF_Open(Elf()), 0);
    file = ELF_GetFileNo(QStringLiteral("twice.h"));
    const std::string out = testcommon::Shell("grep -n 'twice: scaled' " ZELTA_SOURCE_DIR "/firmware/twice/twice.h");
    // grep -n puts the line number before a colon, and atoi stops there: "17:static ..." gives 17.
    // Without a match the output is empty and the result is 0, which the first test of this suite
    // rejects.
    helperLine = (U32)std::atoi(out.c_str());
  }
  static QString Elf() { return QStringLiteral(ZELTA_FIRMWARE_DIR "/twice_cm3_O0_dw5.elf"); }
  CSrcLoc Helper() const { return CSrcLoc(file, helperLine); }
  // The helper line's rows in the line program, as binutils decodes them
  // (one row per copy at -O0), in address order.
  static QList<U64> HelperOracle() {
    const std::string out = testcommon::Shell("arm-none-eabi-objdump --dwarf=decodedline " + Elf().toStdString());
    QList<U64> addrs;
    for (const std::string& l : testcommon::Lines(out)) {
      const QStringList f = QString::fromStdString(l).split(QLatin1Char(' '), Qt::SkipEmptyParts);
      // A row is split into file name, line number and start address; headings and rows of other
      // files fail this test. A second field that is not a number reads as 0, so helperLine must
      // not be 0 here.
      if (f.size() >= 3 && f[0] == QStringLiteral("twice.h") && f[1].toUInt() == helperLine)
        addrs.append(f[2].toULongLong(nullptr, 16));
    }
    // The rows come in the order of the dump, while the tests compare whole lists, in which the
    // order counts.
    std::sort(addrs.begin(), addrs.end());
    return addrs;
  }
  static U32 helperLine;
};
U32 BreakpointStoreTwoCopies::helperLine = 0;

TEST_F(BreakpointStoreTwoCopies, TheLineStopsOnceInEachCopy) {
  ASSERT_GT(helperLine, 0u);
  const QList<U64> oracle = HelperOracle();
  // Makes sure the reference itself has both copies; otherwise two equally short lists would pass
  // the comparison below.
  ASSERT_EQ(oracle.size(), 2);
  EXPECT_EQ(BP_GetSrcLocCodeAddrs(Helper()), oracle);
}

// A line split into several runs of one function (a loop's head and its
// back jump) stops once per pass: its first row, as gdb's break does.
TEST_F(BreakpointStore, DerivedAddressesAreTheLinesFirstRowInItsFunction) {
  for (U32 line : {62u, 104u, 116u}) {
    const QList<U64> oracle = OracleAddrs(line);
    // GTEST_SKIP returns from the test body, so the remaining lines are not tried either.
    if (oracle.isEmpty()) GTEST_SKIP() << "pyelftools is not installed";
    const QList<U64> ours = BP_GetSrcLocCodeAddrs(Line(line));
    // Exactly one address is expected, however many rows the line has: rows at 0x120 and 0x100
    // must give only 0x100.
    EXPECT_EQ(ours, QList<U64>({*std::min_element(oracle.begin(), oracle.end())})) << "line " << line;
  }
}

// Follows one breakpoint through its whole life for each line: posted, counted, carried out,
// stored with its derived address, and cleared again. Each pass must leave the store empty, since
// the next one expects a single job in the queue.
TEST_F(BreakpointStore, SetAndClearPostTheRightJobs) {
  struct Case {
    U32 line;
    int jobType;
    int count;
  } cases[] = {{62, JT_SET_BP, 1}, {116, JT_SET_BP, 1}, {104, JT_SET_BP, 1}};
  for (const Case& c : cases) {
    const QList<U64> addrs = BP_GetSrcLocCodeAddrs(Line(c.line));
    ASSERT_EQ(addrs.size(), c.count) << c.line;
    window->SetBreakpointOnSrcLoc(Line(c.line), BP_STATE_ON, BP_TYPE_ANY);
    // Queued only looks at the queue; the jobs stay there until RunJobs carries them out.
    QList<bptest::QueuedJob> jobs = Queued(*device);
    ASSERT_EQ(jobs.size(), 1) << c.line;
    EXPECT_EQ(jobs[0].Job.JobType, c.jobType) << c.line;
    EXPECT_EQ(PendingBreakpointJobs, 1);
    // A job for one address carries it in Param0, while a job for a list carries the addresses in
    // its buffer, which Addrs() reads.
    if (c.jobType == JT_SET_BP) EXPECT_EQ(jobs[0].Job.Param0, addrs[0]);
    else EXPECT_EQ(jobs[0].Addrs(), addrs);
    EXPECT_EQ(jobs[0].Job.Param1, (U64)BP_STATE_ON);
    RunJobs(*device);
    EXPECT_EQ(PendingBreakpointJobs, 0);
    window->Refresh();
    const CBreakpoint stored = window->GetBreakpointAtSrcLoc(Line(c.line));
    EXPECT_EQ(stored.State, (U32)BP_STATE_ON) << c.line;
    EXPECT_EQ(window->BreakpointsModel->GetDerivedBreakpoints(stored).size(), c.count);
    // The store also holds a record for each code address of the line, marked as derived, so a
    // lookup by address finds it too.
    for (U64 a : addrs) EXPECT_TRUE(window->GetBreakpointAtAddr(a).IsDerived) << c.line;

    // Clearing always lists the addresses, also a single one.
    window->ClearBreakpointOnSrcLoc(Line(c.line));
    jobs = Queued(*device);
    ASSERT_EQ(jobs.size(), 1);
    EXPECT_EQ(jobs[0].Job.JobType, JT_CLEAR_BPS);
    EXPECT_EQ(jobs[0].Addrs(), addrs);
    RunJobs(*device);
    window->Refresh();
    EXPECT_FALSE(window->HasBreakpoints()) << c.line;
    EXPECT_EQ(PendingBreakpointJobs, 0);
  }
}

TEST_F(BreakpointStoreTwoCopies, TreeShowsDerivedChildren) {
  // Created before the first change so that it watches the rows being inserted. In Fatal mode a
  // broken model rule ends the program instead of failing only this test.
  QAbstractItemModelTester tester(window->BreakpointsModel, QAbstractItemModelTester::FailureReportingMode::Fatal);
  window->SetBreakpointOnSrcLoc(Helper(), BP_STATE_ON, BP_TYPE_ANY);
  BP_PostSetBP(0x200, BP_STATE_DISABLED, BP_TYPE_SOFT);
  RunJobs(*device);
  window->Refresh();
  CBreakpointsDataModel* m = window->BreakpointsModel;
  // Derived addresses are not rows of their own at the top level: the source line and 0x200 make
  // two rows, although the device holds three addresses.
  ASSERT_EQ(m->rowCount(), 2);
  const QModelIndex src = m->index(0, 0);
  EXPECT_EQ(m->rowCount(src), 2);
  EXPECT_EQ(m->data(src, Qt::CheckStateRole).toInt(), (int)Qt::Checked);
  EXPECT_EQ(m->data(m->index(0, 1), Qt::DisplayRole).toString(), QStringLiteral("Code"));
  EXPECT_EQ(m->data(m->index(0, 2), Qt::DisplayRole).toString(), QStringLiteral("twice.h:%1").arg(helperLine));
  // The children are the line's first row in each copy of the helper.
  const QList<U64> addrs = HelperOracle();
  ASSERT_EQ(addrs.size(), 2);
  for (int c = 0; c < 2; c++) EXPECT_EQ(m->GetBreakpointAt(m->index(c, 0, src)).Address, addrs[c]) << c;
  EXPECT_EQ(m->parent(m->index(1, 0, src)), src);
  EXPECT_EQ(m->data(m->index(1, 0), Qt::CheckStateRole).toInt(), (int)Qt::Unchecked);
  EXPECT_EQ(m->GetBreakpointAt(m->index(1, 0)).Address, 0x200u);
}

TEST_F(BreakpointStore, LineWithoutCodeKeepsItsProperties) {
  // Line 112 is the head of main: no code.
  ASSERT_TRUE(BP_GetSrcLocCodeAddrs(Line(112)).isEmpty());
  // Without an address there is nothing to send, so the breakpoint lives only in the store and can
  // be read back without RunJobs or Refresh.
  window->SetBreakpointOnSrcLoc(Line(112), BP_STATE_ON, BP_TYPE_ANY);
  EXPECT_TRUE(Queued(*device).isEmpty());
  EXPECT_EQ(PendingBreakpointJobs, 0);
  EXPECT_EQ(window->GetBreakpointAtSrcLoc(Line(112)).State, (U32)BP_STATE_ON);
  // Its properties are kept; still nothing is posted.
  CBreakpoint props = window->GetBreakpointAtSrcLoc(Line(112));
  props.Condition = QStringLiteral("g_loop_counter > 2");
  props.SkipCount = 4;
  window->UpdateBreakpoint(props);
  window->Refresh();
  EXPECT_TRUE(Queued(*device).isEmpty());
  EXPECT_EQ(PendingBreakpointJobs, 0);
  EXPECT_EQ(window->GetBreakpointAtSrcLoc(Line(112)).Condition, QStringLiteral("g_loop_counter > 2"));
  EXPECT_EQ(window->GetBreakpointAtSrcLoc(Line(112)).SkipCount, 4u);
  window->ClearBreakpointOnSrcLoc(Line(112));
  QList<bptest::QueuedJob> jobs = Queued(*device);
  ASSERT_EQ(jobs.size(), 1);
  // Unlike setting, clearing such a line does post a counted job. It carries 0xFFFFFFFF in place
  // of an address.
  EXPECT_EQ(jobs[0].Job.JobType, JT_CLEAR_BP);
  EXPECT_EQ(jobs[0].Job.Param0, 0xFFFFFFFFu);
  EXPECT_EQ(PendingBreakpointJobs, 1);
  RunJobs(*device);
}

TEST_F(BreakpointStoreTwoCopies, MixedStatesOfTheLinesAddresses) {
  // Mixed: each address keeps its device state (ON, DISABLED) and takes the type.
  const QList<U64> addrs = BP_GetSrcLocCodeAddrs(Helper());
  ASSERT_EQ(addrs.size(), 2);
  // Written straight into the device's list, without a job, so the counter does not change.
  device->BpListInsert(addrs[0], BP_STATE_ON, BP_TYPE_ANY);
  device->BpListInsert(addrs[1], BP_STATE_DISABLED, BP_TYPE_ANY);
  window->SetBreakpointOnSrcLoc(Helper(), BP_STATE_ON, BP_TYPE_ANY);
  RunJobs(*device);
  // The jobs just run were posted with state ON. Putting the second address back to DISABLED
  // behind the store's back makes the two differ, and the refresh then has to derive
  // BP_STATE_MIXED from them.
  device->BpListInsert(addrs[1], BP_STATE_DISABLED, BP_TYPE_ANY);
  window->Refresh();
  EXPECT_EQ(window->GetBreakpointAtSrcLoc(Helper()).State, (U32)BP_STATE_MIXED);
  EXPECT_EQ(window->BreakpointsModel->data(window->BreakpointsModel->index(0, 0), Qt::CheckStateRole).toInt(),
            (int)Qt::PartiallyChecked);
  window->SetBreakpointOnSrcLoc(Helper(), BP_STATE_MIXED, BP_TYPE_SOFT);
  QList<bptest::QueuedJob> jobs = Queued(*device);
  // One list job carries a single state for all its addresses, so differing states need a job for
  // each address.
  ASSERT_EQ(jobs.size(), 2);
  EXPECT_EQ(jobs[0].Job.Param1, (U64)BP_STATE_ON);
  EXPECT_EQ(jobs[1].Job.Param1, (U64)BP_STATE_DISABLED);
  EXPECT_EQ(jobs[1].Job.Param2, (U64)BP_TYPE_SOFT);
  EXPECT_EQ(PendingBreakpointJobs, 2);
  RunJobs(*device);
}

TEST_F(BreakpointStore, PostsThatChangeNothing) {
  // MIXED and UNKNOWN are not states that an address can be set to. The result 0 means that no job
  // was needed, whereas a refused post gives a negative value.
  EXPECT_EQ(BP_PostSetBP(0x100, BP_STATE_MIXED, BP_TYPE_ANY), 0);
  EXPECT_EQ(BP_PostSetBP(0x100, BP_STATE_UNKNOWN, BP_TYPE_ANY), 0);
  EXPECT_EQ(BP_PostSetWatchpoints(QWatchpoints()), 0);
  EXPECT_EQ(BP_ScheduleSetTracepoints(QTracepoints()), 0);
  EXPECT_TRUE(Queued(*device).isEmpty());
  EXPECT_EQ(PendingBreakpointJobs, 0);
  // A default CSrcLoc names no place, so there is nothing to set.
  window->SetBreakpointOnSrcLoc(CSrcLoc(), BP_STATE_ON, BP_TYPE_ANY);
  EXPECT_TRUE(Queued(*device).isEmpty());
}

TEST_F(BreakpointStore, RefusedPostIsNotCounted) {
  // A job of a type that needs a buffer, posted without one, is refused.
  DEVICE_JOB job{};
  job.JobType = JT_SET_WPS;
  // Announces one watchpoint, while the zeroed job has no buffer to hold it.
  job.Param0 = 1;
  EXPECT_LT(BP_PostCounted(&job), 0);
  // The counter falls when a job is carried out. A refused job never runs, so counting it would
  // leave the counter above 0 for good.
  EXPECT_EQ(PendingBreakpointJobs, 0);
}

TEST_F(BreakpointStoreTwoCopies, EnableAllAndDisableAll) {
  // A disabled source breakpoint of two addresses, an ON address breakpoint
  // and a disabled address breakpoint.
  window->SetBreakpointOnSrcLoc(Helper(), BP_STATE_DISABLED, BP_TYPE_ANY);
  BP_PostSetBP(0x300, BP_STATE_ON, BP_TYPE_ANY);
  BP_PostSetBP(0x400, BP_STATE_DISABLED, BP_TYPE_HARD);
  RunJobs(*device);
  window->Refresh();
  window->EnableAllBreakpoints();
  QList<bptest::QueuedJob> jobs = Queued(*device);
  // 0x300 is already ON and gets no job. The source line sends its two addresses in one JT_SET_BPS
  // job with the count in Param0, and 0x400 gets its own job, which keeps its type BP_TYPE_HARD.
  ASSERT_EQ(jobs.size(), 2);
  EXPECT_EQ(jobs[0].Job.JobType, JT_SET_BPS);
  EXPECT_EQ(jobs[0].Job.Param0, 2u);
  EXPECT_EQ(jobs[0].Job.Param1, (U64)BP_STATE_ON);
  EXPECT_EQ(jobs[1].Job.JobType, JT_SET_BP);
  EXPECT_EQ(jobs[1].Job.Param0, 0x400u);
  EXPECT_EQ(jobs[1].Job.Param2, (U64)BP_TYPE_HARD);
  EXPECT_EQ(PendingBreakpointJobs, 2);
  RunJobs(*device);
  window->Refresh();
  window->DisableAllBreakpoints();
  // All three are ON by now, so each needs a job; the source line again counts once for its two
  // addresses.
  EXPECT_EQ(Queued(*device).size(), 3);
  RunJobs(*device);
  EXPECT_EQ(PendingBreakpointJobs, 0);
}

TEST_F(BreakpointStore, WatchpointsAndTracepoints) {
  CWatchpoint a;
  a.Addr = 0x20000000;
  a.State = BP_STATE_DISABLED;
  CWatchpoint b = a;
  b.Addr = 0x20000004;
  CWatchpoint c = a;
  c.Addr = 0x20000008;
  c.State = BP_STATE_ON;
  // A list posted together travels as one job, with the number of entries in Param0 and the
  // entries themselves in the buffer.
  BP_PostSetWatchpoints({a, b, c});
  QList<bptest::QueuedJob> jobs = Queued(*device);
  ASSERT_EQ(jobs.size(), 1);
  EXPECT_EQ(jobs[0].Job.Param0, 3u);
  EXPECT_GE(jobs[0].Buffer.size(), (int)(3 * sizeof(CWatchpoint)));
  RunJobs(*device);
  window->Refresh();
  ASSERT_EQ(window->BreakpointsModel->Watchpoints().size(), 3);
  window->EnableAllWatchpoints();
  jobs = Queued(*device);
  // Only the two disabled entries are posted, each in a job of its own; the one at 0x20000008 is
  // already ON.
  ASSERT_EQ(jobs.size(), 2);
  for (const bptest::QueuedJob& q : jobs) {
    EXPECT_EQ(q.Job.JobType, JT_SET_WPS);
    EXPECT_EQ(q.Job.Param0, 1u);
  }
  RunJobs(*device);

  TP tp = TP_Make(TP_OP_STOP_TRACE, QStringLiteral("0x1000"));
  tp.State = BP_STATE_ON;
  BP_PostSetTracepoint(tp);
  RunJobs(*device);
  window->Refresh();
  ASSERT_EQ(window->BreakpointsModel->Tracepoints().size(), 1);
  EXPECT_EQ(window->GetTracepointAtAddr(0x1000).Op, (U8)TP_OP_STOP_TRACE);
  // A lookup that finds nothing returns a tracepoint whose address is all ones, so 0 is not the
  // sign of a miss.
  EXPECT_EQ(window->GetTracepointAtAddr(0x1004).Addr, ~0ull);
  // Rows: code first, then data, then trace.
  CBreakpointsDataModel* m = window->BreakpointsModel;
  // There are no code rows here, so the three data breakpoints take rows 0 to 2 and the tracepoint
  // takes row 3.
  ASSERT_EQ(m->rowCount(), 4);
  EXPECT_EQ(m->data(m->index(3, 1), Qt::DisplayRole).toString(), QStringLiteral("Trace Stop"));
  EXPECT_EQ(m->GetTracepointAt(m->index(3, 0)).Addr, 0x1000u);
  EXPECT_EQ(m->GetWatchpointAt(m->index(1, 0)).Addr, 0x20000004u);
  EXPECT_EQ(PendingBreakpointJobs, 0);
}

TEST_F(BreakpointStore, DeviceListEdges) {
  device->BpListInsert(0x100, BP_STATE_ON_HIDDEN, BP_TYPE_ANY);
  device->BpListInsert(0x104, BP_STATE_ON, BP_TYPE_ANY);
  WP w = WP_New(0x2000);
  w.State = BP_STATE_ON;
  device->WpListInsert(w);  // slot 0
  window->Refresh();
  EXPECT_EQ(window->BreakpointsModel->AddrBreakpoints().size(), 1) << "hidden entries never enter the store";
  EXPECT_TRUE(window->BreakpointsModel->AddrBreakpoints().contains(0x104));
  // The device drops 0x104: its record goes with the next refresh.
  device->BpListRemove(device->BpListFind(0x104));
  window->Refresh();
  EXPECT_TRUE(window->BreakpointsModel->AddrBreakpoints().isEmpty());
  EXPECT_EQ(window->BreakpointsModel->Watchpoints().size(), 1);
}

TEST_F(BreakpointStore, EditingPropertiesWritesTheConditionFlag) {
  BP_PostSetBP(0x500, BP_STATE_ON, BP_TYPE_ANY);
  RunJobs(*device);
  window->Refresh();
  CBreakpoint bp = window->GetBreakpointAtAddr(0x500);
  bp.Condition = QStringLiteral("x == 1");
  window->UpdateBreakpoint(bp);
  // Checked without running any job: the edit changes the device's entry at once. The device only
  // gets the flag that there is something to evaluate, while the text of the condition stays in
  // the store.
  EXPECT_EQ(device->BpListGet(0x500).EvalCond, 1);
  EXPECT_EQ(window->GetBreakpointAtAddr(0x500).Condition, QStringLiteral("x == 1"));
  bp.Condition.clear();
  window->UpdateBreakpoint(bp);
  EXPECT_EQ(device->BpListGet(0x500).EvalCond, 0);
  // An address the store does not hold: the warning, no device write.
  TEST_LogCapture log;
  CBreakpoint other(0x504, BP_STATE_ON, BP_TYPE_ANY);
  other.SkipCount = 2;
  window->UpdateBreakpoint(other);
  EXPECT_NE(log.Text().find("Cannot edit breakpoint: breakpoint is not set"), std::string::npos) << log.Text();
}

// Two lines whose pair keys collide keep two records, and an address equal
// to a line's key is still found as the address.
TEST_F(BreakpointStore, CollidingKeysKeepTheirOwnRecords) {
  // Checks the premise of the test. If BP_PairKey changes, new pairs have to be found here, or the
  // steps below no longer exercise a collision.
  ASSERT_EQ(BP_PairKey(1, 62), BP_PairKey(2, 31));
  ASSERT_EQ(BP_PairKey(1, 100), 0x56DAu);
  CBreakpointsDataModel* m = window->BreakpointsModel;
  m->SetSrcLocState(CSrcLoc(1, 62), BP_STATE_ON, BP_TYPE_ANY);
  CBreakpoint first = m->GetSrcLocBreakpoint(CSrcLoc(1, 62));
  first.Condition = QStringLiteral("first");
  // The first record gets its text before the colliding one is added, so an overwritten or shared
  // record would show in the conditions read below.
  m->UpdateBySrcLoc(first);
  m->SetSrcLocState(CSrcLoc(2, 31), BP_STATE_DISABLED, BP_TYPE_ANY);
  EXPECT_EQ(m->SrcLocBreakpoints().size(), 2);
  EXPECT_EQ(m->GetSrcLocBreakpoint(CSrcLoc(1, 62)).Condition, QStringLiteral("first"));
  EXPECT_EQ(m->GetSrcLocBreakpoint(CSrcLoc(2, 31)).Condition, QString());
  m->SetSrcLocState(CSrcLoc(1, 100), BP_STATE_ON, BP_TYPE_ANY);
  BP_PostSetBP(0x56DA, BP_STATE_ON, BP_TYPE_ANY);
  RunJobs(*device);
  window->Refresh();
  bool foundAddr = false;
  for (int r = 0; r < m->rowCount(); r++) {
    const CBreakpoint at = m->GetBreakpointAt(m->index(r, 0));
    if (at.Address == 0x56DA) foundAddr = true;
    // A row resolved through the wrong record would come back without a location.
    EXPECT_TRUE(at.HasLocation()) << "row " << r;
  }
  EXPECT_TRUE(foundAddr);
  // Three source lines and one address, with no two of them merged.
  EXPECT_EQ(m->rowCount(), 4);
  const CBreakpoint byAddr = window->GetBreakpointAtAddr(0x56DA);
  EXPECT_EQ(byAddr.Address, 0x56DAu);
  EXPECT_FALSE(byAddr.SrcLoc.IsValid()) << "the address record, not file 1 line 100";
}

// Command arguments of data breakpoints by location kind: an address with
// its mask, a symbol, a source line; the optional fields follow the kind.
TEST_F(BreakpointStore, WatchpointArgumentsByLocationKind) {
  const U64 counter =
      CWatchpoint::FromExpression(QStringLiteral("g_loop_counter"), BP_STATE_ON, AT_WRITE_ONLY, AW_ANY, 0, ~0ull).Addr;
  ASSERT_NE(counter, ~0ull);
  ASSERT_NE(counter, 0u) << "the symbol's address, also without a target to read its value";
  const U64 line116 = ELF_GetSrcLineAddr(Line(116));
  ASSERT_NE(line116, ~0ull);
  // The expected result tells how the first argument was understood: 0 for an address, 1 for a
  // symbol, 2 for a source line. -1 means the location gives no address, and -2 that a later
  // argument is invalid. After an address the second argument is the mask; after a symbol or a
  // line it is the access type, which is AT_WRITE_ONLY for a symbol when left out.
  struct Case {
    QStringList args;
    int result;
    U64 addr;
    const char* symbol;
    I32 type;
    U64 addrMask;
  } cases[] = {
      {{"0x20000000", "0x3", "AT_READ_ONLY"}, 0, 0x20000000, "", AT_READ_ONLY, 3},
      {{"g_loop_counter"}, 1, counter, "g_loop_counter", AT_WRITE_ONLY, 0},
      {{"g_loop_counter", "AT_READ_WRITE"}, 1, counter, "g_loop_counter", AT_READ_WRITE, 0},
      {{"main.c:116", "AT_READ_ONLY"}, 2, line116, "", AT_READ_ONLY, 0},
      {{"g_loop_counter", "NO_SUCH"}, -2, 0, "", 0, 0},
      {{"0x10", "zz"}, -2, 0, "", 0, 0},
      {{"no_such_symbol_anywhere"}, -1, 0, "", 0, 0},
      {{"g_loop_counter + 1"}, -1, 0, "", 0, 0},
      {{"*g_pointer"}, -1, 0, "", 0, 0},  // its address is in the target's memory
  };
  for (const Case& c : cases) {
    CWatchpoint w;
    EXPECT_EQ(CWatchpoint::FromArgList(c.args, &w), c.result) << c.args.join(',').toStdString();
    // A failed parse promises nothing about the fields, so only the result is compared.
    if (c.result < 0) continue;
    EXPECT_EQ(w.Addr, c.addr) << c.args.join(',').toStdString();
    EXPECT_EQ(w.GetSymbolName(), QString::fromLatin1(c.symbol)) << c.args.join(',').toStdString();
    EXPECT_EQ(w.AccessType, c.type) << c.args.join(',').toStdString();
    EXPECT_EQ(w.AddrMask, c.addrMask) << c.args.join(',').toStdString();
    EXPECT_TRUE(w.MatchesArgList(c.args)) << c.args.join(',').toStdString();
    // The arguments written out by a data breakpoint must find that same breakpoint again.
    EXPECT_TRUE(w.MatchesArgList(w.ToArgList())) << w.ToArgList().join(',').toStdString();
  }
  CWatchpoint onSymbol;
  ASSERT_EQ(CWatchpoint::FromArgList({"g_loop_counter", "AT_READ_ONLY"}, &onSymbol), 1);
  EXPECT_EQ(onSymbol.ToArgList().value(0), QStringLiteral("g_loop_counter"));
  // Only the arguments given are compared: the symbol alone matches whatever the access type, but
  // a type that is given has to agree.
  EXPECT_TRUE(onSymbol.MatchesArgList({"g_loop_counter"}));
  EXPECT_FALSE(onSymbol.MatchesArgList({"g_loop_counter", "AT_WRITE_ONLY"}));
  EXPECT_FALSE(onSymbol.MatchesArgList({"g_accumulator"}));
}

TEST_F(BreakpointStore, FindBreakpointTakesHexTextsAsAddresses) {
  // An address made only of letters as hexadecimal digits: the text "add" could be a name, and
  // must still be read as 0xADD.
  BP_PostSetBP(0xADD, BP_STATE_ON, BP_TYPE_ANY);
  window->SetBreakpointOnSrcLoc(Line(62), BP_STATE_ON, BP_TYPE_ANY);
  RunJobs(*device);
  window->Refresh();
  EXPECT_EQ(window->BreakpointsModel->FindBreakpoint(QStringLiteral("add")).Address, 0xADDu);
  EXPECT_EQ(window->BreakpointsModel->FindBreakpoint(QStringLiteral("main.c:62")).SrcLoc.line, 62u);
  // The search takes the line as written and does not move on to a neighbouring one; a miss
  // returns a breakpoint without a location.
  EXPECT_FALSE(window->BreakpointsModel->FindBreakpoint(QStringLiteral("main.c:63")).HasLocation());
}

TEST_F(BreakpointStore, ParseDescriptorMovesToCode) {
  QString error;
  const CSrcLoc moved = BP_ParseSrcLocDescriptor(QStringLiteral("main.c:112"), &error);
  EXPECT_TRUE(error.isEmpty()) << error.toStdString();
  EXPECT_EQ(moved.line, 113u);
  const CSrcLoc bad = BP_ParseSrcLocDescriptor(QStringLiteral("nosuchfile.c:3"), &error);
  EXPECT_FALSE(bad.IsValid());
  EXPECT_FALSE(error.isEmpty());
  // No code on the line nor in the next 1000: message 155, nothing set.
  error.clear();
  const CSrcLoc none = BP_ParseSrcLocDescriptor(QStringLiteral("main.c:5000"), &error);
  EXPECT_FALSE(none.IsValid());
  EXPECT_TRUE(error.contains(QStringLiteral("best fit location could not be found"))) << error.toStdString();
  window->SetBreakpointOnSrcLoc(Line(5000), BP_STATE_ON, BP_TYPE_ANY);
  EXPECT_TRUE(Queued(*device).isEmpty());
  EXPECT_EQ(PendingBreakpointJobs, 0);
}

}  // namespace
