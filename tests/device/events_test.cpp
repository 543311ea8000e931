// The device event channel and the listener base: ring limits, the worker,
// routing of finished jobs, redundant results and every job type's
// listener operation.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <thread>

#include "device_test_util.h"

namespace {

// Cache() hands this pointer to the event services. It stays null except in the routing test,
// which points it at a local recorder and clears it again before that recorder goes away.
RecordingListener* g_cache = nullptr;
std::string g_messages;
// Adds a newline after each message and filters nothing, so tests look for a fragment with find()
// instead of comparing the whole text. They install it just around the call under test and then
// put the previous handler back.
void _Capture(QtMsgType, const QMessageLogContext&, const QString& text) { g_messages += text.toStdString() + "\n"; }
CDeviceEventListener* Cache() { return g_cache; }

class EventsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TEST_SetupGuiThread();
    // The ring outlives a single test, so events left by an earlier one would otherwise be
    // delivered to this test's listeners.
    DEVEVT_ResetRing();
    // Variables 1 and 2 start at -1 and the rest at 0. Tests that need another value set it after
    // this point.
    for (int i = 0; i < DSV_COUNT; i++) TestEnv::Var((DEVICE_SYSVARS)i) = (i == 1 || i == 2) ? -1 : 0;
  }
};

TEST_F(EventsTest, RingRefusesWhenFullAndTicksDeliverTen) {
  RecordingListener rec;
  // Fills every place in the ring. It has to be an ASSERT, because the refusal and the count of
  // ten below mean nothing unless the ring is exactly full.
  for (int i = 0; i < DEVEVT_RING_SIZE; i++) ASSERT_EQ(DEVEVT_PostProgressValue(i), 0) << i;
  g_messages.clear();
  QtMessageHandler old = qInstallMessageHandler(&_Capture);
  EXPECT_EQ(DEVEVT_PostProgressValue(1), -1);
  qInstallMessageHandler(old);
  EXPECT_NE(g_messages.find("TargetToGUI event queue full. job not inserted"), std::string::npos);
  g_messages.clear();
  EXPECT_EQ(g_messages.find("TargetToGUI event queue full. job not inserted"), std::string::npos);
  CDeviceEventWorker worker;  // created after the posts: nothing started it
  // The tick is made by hand with the worker's own timer id, and sendEvent runs the handler before
  // it returns. No event loop turns here, so exactly one tick is measured.
  QTimerEvent tick(worker.timerId());
  QCoreApplication::sendEvent(&worker, &tick);  // one tick delivers ten
  int freed = 0;
  // Counts the posts that are accepted (0). One tick took ten events out of a full ring, so ten
  // fit again; the refused post after the loop shows that it was not eleven or more.
  for (int i = 0; i < 10; i++) freed += DEVEVT_PostProgressValue(2) == 0;
  EXPECT_EQ(freed, 10);
  EXPECT_EQ(DEVEVT_PostProgressValue(3), -1);
  // The ten new posts have filled the ring again, so it is emptied before the worker and the
  // listener go out of scope.
  DEVEVT_ResetRing();
}

TEST_F(EventsTest, WorkerStopsWhenIdleAndRestartsOnPost) {
  RecordingListener rec;
  CDeviceEventWorker worker;
  // Here the worker exists before the post, unlike in the ring test, so the post itself has to
  // start it. No tick is sent by hand.
  DEVEVT_PostConfigParamChanged(5, 1);
  QElapsedTimer t;
  // One clock covers all three wait loops, so the whole test gives up after about ten seconds
  // instead of hanging if an event never arrives.
  t.start();
  while (rec.Ops.empty() && t.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  ASSERT_EQ(rec.Joined(), "OnDeviceConfigParamChanged(5,1)");
  while (worker.isActive() && t.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  // The worker must really have stopped here, or the second delivery would not prove that a post
  // can restart it.
  EXPECT_FALSE(worker.isActive());
  // A post from another thread restarts it through a queued call.
  std::thread poster([] { DEVEVT_PostConfigParamChanged(6, 2); });
  // Joining first means the post is complete before the event loop runs again; the loop below then
  // waits for the restart and the delivery alone.
  poster.join();
  while (rec.Ops.size() < 2 && t.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  EXPECT_EQ(rec.Joined(), "OnDeviceConfigParamChanged(5,1) OnDeviceConfigParamChanged(6,2)");
}

TEST_F(EventsTest, TextsKeepTheirSlotUntilDelivered) {
  RecordingListener rec;
  // The two lengths sit on either side of the limit: 1000 characters arrive whole, while 1001 are
  // cut to the first 1000.
  std::string exact(1000, 'a'), longer(1001, 'b');
  DEVEVT_PostLogMsg(exact.c_str(), 0x1041);
  DEVEVT_PostLogMsg(longer.c_str(), 0x1041);
  // More than the pool's 1,000 texts waiting: the older ones keep theirs.
  int stored = 0;
  // Two of the 1,000 slots are held by the log texts above, so 998 of these 1200 posts succeed and
  // the other 202 are refused. If a post could take over a slot in use, the two log texts checked
  // below would be overwritten.
  for (int i = 0; i < 1200; i++) stored += DEVEVT_PostStatusMsg("newer") == 0;
  EXPECT_EQ(stored, 998);
  TEST_DrainEvents();
  ASSERT_EQ(rec.Logs.size(), 2u);
  EXPECT_EQ(rec.Logs[0], exact);
  EXPECT_EQ(rec.Logs[1], std::string(1000, 'b'));
  EXPECT_EQ(rec.LogFlags[0], 0x1041u);
  EXPECT_EQ(DEVEVT_PostLogMsg("again", 1), 0);  // slots are free after delivery
}

// A reset drops the waiting events and gives back their texts' slots,
// the first one's (slot 0) included, and the ring takes events again.
TEST_F(EventsTest, ResetGivesBackTheSlotsOfWaitingTexts) {
  int stored = 0;
  // Takes every text slot, so the next text is refused and any slot that the reset failed to give
  // back would show up as a missing post in the second round.
  for (int i = 0; i < 1000; i++) stored += DEVEVT_PostLogMsg("waiting", 0) == 0;
  ASSERT_EQ(stored, 1000);
  ASSERT_EQ(DEVEVT_PostLogMsg("one more", 0), -1);
  DEVEVT_ResetRing();
  stored = 0;
  // The first text differs from the rest so that the check of Logs[0] can tell whether the slot
  // and ring place used first after the reset carry the new text.
  for (int i = 0; i < 1000; i++) stored += DEVEVT_PostLogMsg(i ? "again" : "first", 0) == 0;
  EXPECT_EQ(stored, 1000);
  // Listeners get events when they are drained, not when they are posted, so a recorder created
  // after all the posts still sees the full thousand.
  RecordingListener rec;
  TEST_DrainEvents();
  ASSERT_EQ(rec.Logs.size(), 1000u);
  EXPECT_EQ(rec.Logs[0], "first");
  EXPECT_EQ(rec.CountLogs("waiting"), 0);
}

TEST_F(EventsTest, ImmediateNotificationsOnTheGuiThread) {
  RecordingListener rec;
  // On the GUI thread the call reaches the listeners before it returns, so the result is checked
  // without draining. The pop that follows gives code 0, which shows that nothing was put in the
  // ring as well.
  DEVEVT_NotifyAboutToResume(1);
  EXPECT_EQ(rec.Joined(), "OnDeviceAboutToResume(1)");
  DEVEVT_EVENT e;
  DEVEVT_PopEvent(&e);
  EXPECT_EQ(e.code, 0);
  // From any other thread the same call may not run listeners directly. It queues an event, so the
  // count stays at one after the join and rises only with the drain.
  std::thread other([] { DEVEVT_NotifyAboutToResume(2); });
  other.join();
  EXPECT_EQ(rec.Ops.size(), 1u);
  TEST_DrainEvents();
  EXPECT_EQ(rec.Joined(), "OnDeviceAboutToResume(1) OnDeviceAboutToResume(2)");
}

TEST_F(EventsTest, ListenerListKeepsOrderAndReusesTheFirstNode) {
  auto a = std::make_unique<RecordingListener>();
  RecordingListener b;
  a.reset();
  RecordingListener c;  // takes the emptied first node
  std::vector<std::string> order;
  // Writes its name into a list shared by both probes, which makes the order between listeners
  // visible; separate recorders could not show it. Out must be set before the probe is added,
  // since the callback writes through it.
  struct Probe : CDeviceEventListener {
    std::vector<std::string>* Out;
    std::string Name;
    void OnDeviceEndProgress() override { Out->push_back(Name); }
  };
  Probe p1, p2;
  p1.Out = p2.Out = &order;
  p1.Name = "p1";
  p2.Name = "p2";
  DEVEVT_AddListener(&p1);
  DEVEVT_AddListener(&p2);
  DEVEVT_PostEndProgress();
  TEST_DrainEvents();
  EXPECT_EQ(order, (std::vector<std::string>{"p1", "p2"}));
  EXPECT_EQ(b.Joined(), "");
}

class JobEventsTest : public EventsTest {
 protected:
  // GoogleTest calls only the most derived SetUp, so the base one is called by hand. It goes
  // first, so that the ring and the variables are reset before the device is created.
  void SetUp() override {
    EventsTest::SetUp();
    m_dev = std::make_unique<CDevice>(false);
  }
  // Posts a finished job through the device ring and delivers it.
  void Deliver(int type, int state, U64 param0 = 0, I64 result = 0, U64 result1 = 0) {
    // The arguments land in the job's fields and show up in the listener call: a JT_HALT with
    // result 0x800 and a result1 of HALT_REASON_HIDDEN_BP is recorded as OnDeviceHaltDone(800,3).
    // The drain makes the delivery complete when this returns.
    m_dev->PostDeviceJob(type, state, param0, result, result1);
    TEST_DrainEvents();
  }
  std::unique_ptr<CDevice> m_dev;
};

// Automation lines that wait on the GUI thread run before the report of a
// run-control job (its state is the device's already), once per report, so
// that a client asking again and again never holds the reports back; other
// events keep their place before the lines. A line read once the report was
// posted goes after it: the client may have seen the halt it tells of.
TEST_F(JobEventsTest, WaitingLinesGoBeforeARunControlReportOnce) {
  struct Case {
    const char* name;
    bool runControl;    // a resume's report, else a parameter change
    bool readAfter;     // the lines were read after the report was posted
    const char* order;  // what the GUI thread ran, in order
  };
  const Case cases[] = {
      {"resume report", true, false, "line OnDeviceResumeDone(1) line"},
      {"resume report, lines read after it", true, true, "OnDeviceResumeDone(1) line line"},
      {"other event", false, false, "OnDeviceConfigParamChanged(5,1) line line"},
  };
  // Both values are static because the service entry is a plain function pointer, and a lambda
  // converts to one only if it captures nothing.
  static bool s_waiting;
  // The service says a line goes first if this is below the report's number. With 4 reports posted
  // when the line was read, report 5 gives way (4 < 5); if the line was read after report 5, 5 < 5
  // is false and the report goes first.
  static U64 s_readWith;  // the reports posted when the waiting lines were read
  TEST_ServicesGuard<DEVEVT_SERVICES> guard(
      DEVEVT_SetServices,
      DEVEVT_SERVICES{nullptr, nullptr, nullptr, [](U64 report) { return s_waiting && s_readWith < report; }});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingListener rec;
    CDeviceEventWorker worker;
    // A client that always has a line waiting: each line queues the next.
    s_waiting = true;
    // Taken before the post, so the coming report has a higher number than the line. The readAfter
    // case takes the count again once the report is posted.
    s_readWith = DEVEVT_RunReportsPosted();
    int lines = 0;
    // A std::function, because the body has to name itself to queue the next run. It captures
    // locals by reference, so the loop below has to see both runs through before they go out of
    // scope.
    std::function<void()> line = [&] {
      rec.Ops.push_back("line");
      // The first run queues a second one and leaves s_waiting true, so the report meets a waiting
      // line again. It must go out between the two lines all the same, since it gives way only
      // once.
      if (++lines < 2) QMetaObject::invokeMethod(&worker, line, Qt::QueuedConnection);
      else s_waiting = false;
    };
    if (c.runControl) m_dev->PostDeviceJob(JT_CONTINUE, JOB_STATE_DONE, 1, 0, 0);
    else DEVEVT_PostConfigParamChanged(5, 1);
    if (c.readAfter) s_readWith = DEVEVT_RunReportsPosted();
    // The line is queued after the event was posted. A line that still runs before the resume
    // report therefore got there because the report gave way, not because it was first in the
    // queue.
    QMetaObject::invokeMethod(&worker, line, Qt::QueuedConnection);
    QElapsedTimer t;
    t.start();
    // Three entries are due: two lines and one event. Waiting for the worker to go idle as well
    // keeps it from being destroyed with work left, and each case starts with its own fresh
    // worker.
    while ((rec.Ops.size() < 3 || worker.isActive()) && t.elapsed() < 10000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(rec.Joined(), c.order);
  }
}

// A line about to run has the reports posted before it was read handed out
// first, those before them included, and nothing after them; inside the
// dispatch of an event nothing is handed out.
TEST_F(JobEventsTest, ALineHasTheReportsPostedBeforeItHandedOutFirst) {
  RecordingListener rec;
  DEVEVT_PostConfigParamChanged(5, 1);
  m_dev->PostDeviceJob(JT_CONTINUE, JOB_STATE_DONE, 1, 0, 0);
  // Marks the position between the resume report and the last parameter event. The delivery up to
  // it must bring the earlier parameter event along, to keep the ring's order, but leave the later
  // one for the normal drain.
  const U64 read = DEVEVT_RunReportsPosted();
  DEVEVT_PostConfigParamChanged(7, 3);
  DEVEVT_DeliverRunReportsUpTo(read);
  EXPECT_EQ(rec.Joined(), "OnDeviceConfigParamChanged(5,1) OnDeviceResumeDone(1)");
  DEVEVT_DeliverRunReportsUpTo(read);  // handed out already: nothing more
  EXPECT_EQ(rec.Ops.size(), 2u);
  TEST_DrainEvents();
  ASSERT_EQ(rec.Ops.size(), 3u);

  // Asks for the waiting reports from inside its own callback. If that request were served there,
  // "resume" would be recorded before "param"; the expected order shows that it does nothing
  // during a dispatch.
  struct Nested : CDeviceEventListener {
    U64 upTo = 0;
    std::vector<std::string> ops;
    void OnDeviceConfigParamChanged(int, int) override {
      DEVEVT_DeliverRunReportsUpTo(upTo);
      ops.push_back("param");
    }
    void OnDeviceResumeDone(RESUME_MODES) override { ops.push_back("resume"); }
  } nested;
  DEVEVT_AddListener(&nested);
  DEVEVT_PostConfigParamChanged(6, 2);
  m_dev->PostDeviceJob(JT_CONTINUE, JOB_STATE_DONE, 1, 0, 0);
  // Set after both posts, so the mark covers the resume report and the nested request really has
  // something it could hand out.
  nested.upTo = DEVEVT_RunReportsPosted();
  TEST_DrainEvents();
  // The list holds the address of a local object, so it is taken out before the test returns.
  DEVEVT_RemoveListener(&nested);
  EXPECT_EQ(nested.ops, (std::vector<std::string>{"param", "resume"}));
}

TEST_F(JobEventsTest, ResetWithFollowUpReachesEachListenerTwice) {
  RecordingListener a, b;
  // One posted job leads to two calls: the result itself, then a follow-up job of type
  // JT_AFTER_RESET with the same address and mode. The recorders print addresses in hex, so 0x100
  // reads as 100.
  Deliver(JT_RESET, JOB_STATE_DONE, RM_RESET_HALT, 0x100);
  EXPECT_EQ(a.Joined(), "OnDeviceResetDone(100,0) AfterDeviceResetDone(100,0)");
  EXPECT_EQ(b.Joined(), a.Joined());
  EXPECT_EQ(a.Jobs, (std::vector<int>{JT_RESET, JT_AFTER_RESET}));
}

TEST_F(JobEventsTest, RoutingOfReadsStartupHaltsAndRedundantResults) {
  RecordingListener window, cache(false), mainWindow(false);
  g_cache = &cache;
  static RecordingListener* s_main;
  s_main = &mainWindow;
  TEST_ServicesGuard<DEVEVT_SERVICES> guard(DEVEVT_SetServices,
                                           DEVEVT_SERVICES{&Cache, [] { return (CDeviceEventListener*)s_main; }, nullptr, nullptr});
  // A memory read result goes to the cache listener named by the services; the ordinary listener
  // must not hear of it.
  Deliver(JT_READ_MEM, JOB_STATE_FAILED, 0x2000);
  EXPECT_EQ(window.Joined(), "");
  EXPECT_EQ(cache.Joined(), "OnDeviceReadMemFailed(2000,0,null)");

  // A hidden-breakpoint halt at the start-up completion point.
  TestEnv::Var(DSV_STARTUP_COMPLETION_PC) = 0x800;
  TEST_ServicesGuard<DEVICE_SERVICES> dguard(DEVICE_SetServices, DEVICE_SERVICES{nullptr, &TestEnv::SysVar, nullptr});
  // The device's current PC has to match the halt's address, or the halt would be skipped as
  // outdated before its routing is decided, as the 0x900 case further down shows.
  m_dev->SetPcForTest(0x800, true, true, true);
  Deliver(JT_HALT, JOB_STATE_DONE, 0, 0x800, HALT_REASON_HIDDEN_BP);
  EXPECT_EQ(mainWindow.Joined(), "OnDeviceHaltDone(800,3)");
  EXPECT_EQ(window.Joined(), "");
  Deliver(JT_RESET, JOB_STATE_FAILED, RM_MAIN_WINDOW_ONLY, 0x10);
  // Only the last entry is compared, because mainWindow still holds the earlier halt and the reset
  // failure that comes before this follow-up.
  EXPECT_EQ(mainWindow.Ops.back(), "AfterDeviceResetFailed(10,3)");
  EXPECT_EQ(window.Joined(), "");

  // A halt whose PC is no longer the current one is skipped.
  m_dev->SetPcForTest(0x900, true, true, true);
  g_messages.clear();
  QtMessageHandler old = qInstallMessageHandler(&_Capture);
  Deliver(JT_HALT, JOB_STATE_DONE, 0, 0x800, HALT_REASON_BP);
  qInstallMessageHandler(old);
  EXPECT_NE(g_messages.find("Skipping job event JT_HALT"), std::string::npos);
  EXPECT_EQ(window.Joined(), "");
  Deliver(JT_HALT, JOB_STATE_DONE, 0, 0x900, HALT_REASON_BP);
  EXPECT_EQ(window.Joined(), "OnDeviceHaltDone(900,2)");

  // Of three step results waiting together only the last arrives.
  window.Ops.clear();
  // All three results are in the ring before anything is drained, so the first two are already
  // overtaken when their turn comes. The one that is delivered makes two calls, the specific step
  // and the general OnDeviceStepped.
  for (int i = 0; i < 3; i++) m_dev->PostDeviceJob(JT_STEP_INTO, JOB_STATE_DONE, 0, 0x900, 0);
  TEST_DrainEvents();
  EXPECT_EQ(window.Joined(), "OnDeviceStepIntoDone(900) OnDeviceStepped(900)");
  // Connect-only and hardware-only results are dropped, except a connect
  // the project script's TargetConnect made.
  window.Ops.clear();
  Deliver(JT_CONNECT, JOB_STATE_DONE, CM_CONNECT_ONLY);
  Deliver(JT_RESET, JOB_STATE_DONE, RM_HARDWARE_ONLY);
  EXPECT_EQ(window.Joined(), "");
  DEVICE_JOB scripted{};
  scripted.JobType = JT_CONNECT;
  scripted.Param0 = CM_CONNECT_ONLY;
  // The check is asked directly with a zeroed job, so JF_BY_SCRIPT is the one difference between
  // the dropped and the kept connect.
  EXPECT_TRUE(DEVEVT_IsRedundantJobEvent(&scripted));
  scripted.Flags = JF_BY_SCRIPT;
  EXPECT_FALSE(DEVEVT_IsRedundantJobEvent(&scripted));
  // cache is a local of this test, so the global must not keep pointing at it.
  g_cache = nullptr;
}

// Every job type, done and failed, through the listener base.
TEST_F(JobEventsTest, EveryJobTypeReachesItsOperation) {
  // The last service returns 15, the same index that the register write at the end of this test
  // uses. That match is what makes the write count as a change of the PC.
  TEST_ServicesGuard<DEVICE_SERVICES> dguard(DEVICE_SetServices, DEVICE_SERVICES{nullptr, &TestEnv::SysVar, [] { return 15; }});
  TestEnv::Var(DSV_INITIAL_PROGRAM_OP_COMPLETE) = 1;
  struct Case {
    int type;
    const char* done;
    const char* failed;
  };
  // The numbers in the texts show which job field feeds which argument: 1 is Param0, 7 is Result
  // and 9 is Result1, while 0 and null come from fields left zeroed. OnDeviceHaltDone(7,9), for
  // example, takes its address from Result and its reason from Result1.
  const Case cases[] = {
      {JT_CONNECT, "OnDeviceConnectDone(1)", "OnDeviceConnectFailed(1)"},
      {JT_DISCONNECT, "OnDeviceDisconnectDone()", "OnDeviceDisconnectFailed()"},
      {JT_AFTER_RESET, "AfterDeviceResetDone(7,1)", "AfterDeviceResetFailed(7,1)"},
      {JT_CONTINUE, "OnDeviceResumeDone(1)", "OnDeviceResumeFailed(1)"},
      {JT_RESET, "OnDeviceResetDone(7,1)", "OnDeviceResetFailed(7,1)"},
      {JT_HALT, "OnDeviceHaltDone(7,9)", "OnDeviceHaltFailed()"},
      {JT_STEP_INST, "OnDeviceStepInstDone(7) OnDeviceStepped(7)", "OnDeviceStepInstFailed(7) OnDeviceStepped(7)"},
      {JT_STEP_INTO, "OnDeviceStepIntoDone(7) OnDeviceStepped(7)", "OnDeviceStepIntoFailed(7) OnDeviceStepped(7)"},
      {JT_ANY_STEP, "", ""},
      {JT_SET_BPS, "OnDeviceSetBPsDone(1,null) OnDeviceBPStateChanged()", "OnDeviceSetBPsFailed(1,null) OnDeviceBPStateChanged()"},
      {JT_CLEAR_BPS, "OnDeviceClearBPsDone(1,null) OnDeviceBPStateChanged()",
       "OnDeviceClearBPsFailed(1,null) OnDeviceBPStateChanged()"},
      {JT_SET_WPS, "OnDeviceSetWPsDone(1,null) OnDeviceWPStateChanged()", "OnDeviceSetWPsFailed(1,null) OnDeviceWPStateChanged()"},
      {JT_CLEAR_WPS, "OnDeviceClearWPsDone(1,null) OnDeviceWPStateChanged()",
       "OnDeviceClearWPsFailed(1,null) OnDeviceWPStateChanged()"},
      {JT_CLEAR_TPS, "OnDeviceTPStateChanged()", "OnDeviceTPStateChanged()"},
      {JT_READ_REGS, "OnDeviceReadRegsDone(1,null,null,null)", "OnDeviceReadRegsFailed(1,null)"},
      {JT_WRITE_REGS, "OnDeviceWriteAccess(true) OnDeviceWriteRegsDone(1,null,null)",
       "OnDeviceWriteAccess(true) OnDeviceWriteRegsFailed(1,null,null)"},
      {JT_READ_MEM, "OnDeviceReadMemDone(1,0,null,null)", "OnDeviceReadMemFailed(1,0,null)"},
      {JT_WRITE_MEM_MULTIPLE, "OnDeviceWriteAccess(false) OnDeviceWriteMemMultipleDone(1,null,null)",
       "OnDeviceWriteAccess(false) OnDeviceWriteMemMultipleFailed(1,null,null)"},
      {JT_READ_SIMPLE_TRACE, "OnDeviceReadInstTraceDone(1,7,9,0,null,null,0)", "OnDeviceReadInstTraceFailed(1)"},
      {JT_READ_INST_STATS, "OnDeviceReadInstStatsDone(1,null,7,9,0,null,null)", "OnDeviceReadInstStatsFailed(1,null)"},
      {JT_SWO_GET_COMPAT_SPEEDS, "OnDeviceGetCompatibleSWOSpeedsDone(1,0,null)", "OnDeviceGetCompatibleSWOSpeedsFailed(1,0,null)"},
      {JT_START_HSS, "OnDeviceStartHSSDone(1,null,0,0)", "OnDeviceStartHSSFailed(1,null,0,0)"},
      {JT_ANY, "", ""},
      {JT_STEP_OVER, "OnDeviceStepOverDone(7) OnDeviceStepped(7)", "OnDeviceStepOverFailed(7) OnDeviceStepped(7)"},
      {JT_STEP_OUT, "OnDeviceStepOutDone(7) OnDeviceStepped(7)", "OnDeviceStepOutFailed(7) OnDeviceStepped(7)"},
      {JT_RUN_TO, "", ""},
      {JT_EXEC_VEXO_CMD, "OnDeviceExecVexoCmdDone(null)", "OnDeviceExecVexoCmdFailed(null,null)"},
      {JT_SET_BP, "OnDeviceSetBPDone(1) OnDeviceBPStateChanged()", "OnDeviceSetBPFailed(1) OnDeviceBPStateChanged()"},
      {JT_CLEAR_BP, "OnDeviceClearBPDone(1) OnDeviceBPStateChanged()", "OnDeviceClearBPFailed(1) OnDeviceBPStateChanged()"},
      {JT_CLEAR_ALL_BPS, "OnDeviceClearAllBPsDone() OnDeviceBPStateChanged()", "OnDeviceClearAllBPsFailed() OnDeviceBPStateChanged()"},
      {JT_RESET_BPS, "OnDeviceResetBPsDone()", "OnDeviceResetBPsFailed()"},
      {JT_CLEAR_ALL_WPS, "OnDeviceClearAllWPsDone() OnDeviceWPStateChanged()", "OnDeviceClearAllWPsFailed() OnDeviceWPStateChanged()"},
      {JT_SET_TPS, "OnDeviceTPStateChanged()", "OnDeviceTPStateChanged()"},
      {JT_CLEAR_ALL_TPS, "OnDeviceTPStateChanged()", "OnDeviceTPStateChanged()"},
      {JT_RESET_TPS, "OnDeviceResetTPsDone()", "OnDeviceResetTPsFailed()"},
      {JT_WRITE_VECTOR_CATCH, "OnDeviceWriteAccess(false) OnDeviceWriteVectorCatchDone(1)",
       "OnDeviceWriteAccess(false) OnDeviceWriteVectorCatchFailed(1)"},
      {JT_WRITE_SYS_REG, "OnDeviceWriteAccess(true) OnDeviceWriteSysRegDone(null,7)",
       "OnDeviceWriteAccess(true) OnDeviceWriteSysRegFailed(null)"},
      {JT_READ_SYS_REG, "OnDeviceReadSysRegDone(null,7)", "OnDeviceReadSysRegFailed(null)"},
      {JT_BEGIN_DOWNLOAD, "OnDeviceBeginDownloadDone()", "OnDeviceBeginDownloadFailed()"},
      {JT_END_DOWNLOAD, "OnDeviceEndDownloadDone(null,1)", "OnDeviceEndDownloadFailed(null,1,7)"},
      {JT_WRITE_MEM, "OnDeviceWriteAccess(false) OnDeviceWriteMemDone(1,0,null)",
       "OnDeviceWriteAccess(false) OnDeviceWriteMemFailed(1,0,null)"},
      {JT_READ_BYTE, "", ""},
      {JT_WRITE_BYTE, "OnDeviceWriteAccess(false)", "OnDeviceWriteAccess(false)"},
      {JT_ERASE_CHIP, "OnDeviceWriteAccess(false) OnDeviceEraseChipDone()", "OnDeviceWriteAccess(false) OnDeviceEraseChipFailed()"},
      {JT_START_SIMPLE_TRACE, "OnDeviceStartInstTraceDone()", "OnDeviceStartInstTraceFailed()"},
      {JT_STOP_SIMPLE_TRACE, "OnDeviceStopInstTraceDone()", "OnDeviceStopInstTraceFailed()"},
      {JT_FLUSH_STRACE_BUFFER, "OnDeviceFlushInstTraceBufferDone()", "OnDeviceFlushInstTraceBufferFailed()"},
      {JT_START_SWO_TRACE, "OnDeviceStartSWOTraceDone(1,0,0)", "OnDeviceStartSWOTraceFailed(1,0,0)"},
      {JT_STOP_SWO_TRACE, "OnDeviceStopSWOTraceDone(1)", "OnDeviceStopSWOTraceFailed(1)"},
      {JT_READ_SWO_TRACE, "OnDeviceReadSWOTraceDone(1,0,7,null)", "OnDeviceReadSWOTraceFailed(1,0)"},
      {JT_START_QVT, "OnDeviceStartQVTDone()", "OnDeviceStartQVTFailed()"},
      {JT_STOP_QVT, "OnDeviceStopQVTDone()", "OnDeviceStopQVTFailed()"},
      {JT_FLUSH_QVT, "", ""},
      {JT_READ_QVT, "OnDeviceReadQVTDone(1,0,7,null)", "OnDeviceReadQVTFailed(1,0)"},
      {JT_WRITE_QVT, "OnDeviceWriteQVTDone(1,0,null,null)", "OnDeviceWriteQVTFailed(1,0,9,null)"},
      {JT_STOP_HSS, "OnDeviceStopHSSDone()", "OnDeviceStopHSSFailed()"},
      {JT_READ_HSS, "OnDeviceReadHSSDone(1,7,null)", "OnDeviceReadHSSFailed(1)"},
      {JT_START_POWER_TRACE, "OnDeviceStartPowerTraceDone(1,9,0,0)", "OnDeviceStartPowerTraceFailed(1,0,0,0)"},
      {JT_STOP_POWER_TRACE, "OnDeviceStopPowerTraceDone()", "OnDeviceStopPowerTraceFailed()"},
      {JT_READ_POWER_TRACE, "OnDeviceReadPowerTraceDone(1,7,null)", "OnDeviceReadPowerTraceFailed(1)"},
      {JT_FLUSH_POWER_TRACE, "OnDeviceFlushPowerTraceDone()", "OnDeviceFlushPowerTraceFailed()"},
      {JT_CONFIGURE, "OnDeviceConfigureDone(null)", "OnDeviceConfigureFailed(null)"},
      {JT_SET_CONFIG_PARAM, "OnDeviceSetConfigParamDone(1,0)", "OnDeviceSetConfigParamFailed(1,0)"},
      {JT_SET_EXEC_STATE, "OnDeviceSetExecStateDone(1,0,0,0)", "OnDeviceSetExecStateFailed(1,0,0,0)"},
      {JT_RESET_EXEC_STATE, "OnDeviceResetExecStateDone()", "OnDeviceResetExecStateFailed()"},
      {JT_GET_DEVICE_INFO, "OnDeviceGetDeviceInfoDone(null,9)", "OnDeviceGetDeviceInfoFailed(null)"},
      {JT_MEASURE_CORE_SPEED, "OnDeviceMeasureCoreSpeedDone(7)", "OnDeviceMeasureCoreSpeedFailed()"},
  };
  RecordingListener rec(false);
  std::set<int> covered;
  for (const Case& c : cases) {
    covered.insert(c.type);
    for (int state : {JOB_STATE_DONE, JOB_STATE_FAILED}) {
      // A fresh zeroed job for each pass keeps its pointers null and its sizes 0, which the
      // expected texts rely on.
      DEVICE_JOB j{};
      j.JobType = c.type;
      j.State = state;
      j.Param0 = 1;
      j.Result = 7;
      j.Result1 = 9;
      rec.Ops.clear();
      // Calls the listener base directly, without the ring, so neither the routing nor the
      // dropping of redundant results can hide a job type here.
      rec.OnDeviceJobProcessed(&j);
      EXPECT_EQ(rec.Joined(), state == JOB_STATE_DONE ? c.done : c.failed) << CDevice::GetJobTypeName(c.type);
    }
  }
  // Ties the table to the enum: a job type added below JT_LAST without a row fails here by number.
  // Type 0 is not checked.
  for (int t = 1; t < JT_LAST; t++) EXPECT_TRUE(covered.count(t)) << "no case for " << t;
  // A text value selects the text overload; the number overload gets the low 32 bits.
  DEVICE_JOB p{};
  p.JobType = JT_SET_CONFIG_PARAM;
  p.Param0 = DCP_HOST_NAME;
  // The low 32 bits are FFFFFFFF, which is -1 as an int and is printed sign-extended as sixteen f
  // digits. If the whole value were passed on, the text would read 1ffffffff.
  p.Param1 = 0x1FFFFFFFFull;
  rec.Ops.clear();
  rec.OnDeviceJobProcessed(&p);
  EXPECT_EQ(rec.Joined(), "OnDeviceSetConfigParamDone(12,ffffffffffffffff)");
  char host[] = "probe";
  // Param1 keeps its number from the call before, so this also shows that a text, when there is
  // one, wins over the number.
  p.DynParam0 = reinterpret_cast<U8*>(host);
  rec.Ops.clear();
  rec.OnDeviceJobProcessed(&p);
  EXPECT_EQ(rec.Joined(), "OnDeviceSetConfigParamDone(12,\"probe\")");

  // A register write that set the PC reports a halt at the new PC.
  U32 idx[1] = {15};
  // Value for the register at the same position in idx. It comes back as the address of the
  // reported halt, OnDeviceHaltDone(1234,a), where the reason is ten in hex.
  U64 val[1] = {0x1234};
  DEVICE_JOB w{};
  w.JobType = JT_WRITE_REGS;
  w.Param0 = 1;
  w.DynParam0 = reinterpret_cast<U8*>(idx);
  w.DynParamSize0 = 5;
  w.DynParam1 = reinterpret_cast<U8*>(val);
  w.DynParamSize1 = 9;
  rec.Ops.clear();
  rec.OnDeviceJobProcessed(&w);
  EXPECT_EQ(rec.Joined(), "OnDeviceWriteAccess(true) OnDeviceWriteRegsDone(1,ptr,ptr) OnDeviceHaltDone(1234,a)");
  // With this variable at 0 the same job reports just its own result: both the write access notice
  // before it and the halt after it are left out.
  TestEnv::Var(DSV_INITIAL_PROGRAM_OP_COMPLETE) = 0;
  rec.Ops.clear();
  rec.OnDeviceJobProcessed(&w);
  EXPECT_EQ(rec.Joined(), "OnDeviceWriteRegsDone(1,ptr,ptr)");
}

}  // namespace
