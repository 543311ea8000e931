// Device jobs and the job queue: the per-type rules, dynamic parameters,
// validation, posting refusals, ring order, purging, waits and passes.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <atomic>
#include <cstring>
#include <set>
#include <thread>

#include "device_test_util.h"

namespace {

class QueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TEST_SetupGuiThread();
    DEVEVT_ResetRing();
    m_oldDebug = APP_CmdLineOptions.debug;
    APP_CmdLineOptions.debug = true;  // opens the warning gate
  }
  void TearDown() override { APP_CmdLineOptions.debug = m_oldDebug; }
  DEVICE_JOB Job(int type) {
    DEVICE_JOB j{};
    j.JobType = type;
    return j;
  }
  bool m_oldDebug = false;
};

// The rule sentences, written out as sets, checked over every value 0-68.
TEST_F(QueueTest, JobTableFollowsTheRules) {
  const std::set<int> ring1 = {4, 11, 28, 30, 34, 42, 43, 47, 51, 52, 53, 56, 59, 63, 67};
  const std::set<int> to120 = {1, 32, 33, 35, 36, 39}, to60 = {3, 13, 61};
  const std::set<int> to10 = {28, 29, 31, 34, 45, 46, 49, 50, 51, 54, 55, 57, 58};
  const std::set<int> dyn = {13, 15, 17, 20, 21, 23, 24, 28, 29, 30, 31, 35, 36, 42, 43, 47, 48, 52, 56, 61, 63};
  for (int t = 0; t <= 68; t++) {
    int ring = (t == 64 || t == 0 || t == 68) ? 2 : ring1.count(t) ? 1 : 0;
    EXPECT_EQ(CDevice::GetDefaultJobPrio(t), ring) << t;
    int to = to120.count(t) ? 120000 : to60.count(t) ? 60000 : to10.count(t) ? 10000 : 5000;
    EXPECT_EQ(CDevice::GetJobTimeout(t), to) << t;
    EXPECT_EQ(CDevice::JobNeedsDynParam(t), dyn.count(t) == 1) << t;
    std::string name = CDevice::GetJobTypeName(t);
    if (t == 0 || t == 4 || t == 11 || t == 67)
      EXPECT_EQ(name, "Unknown") << t;
    else if (t == 68)
      EXPECT_EQ(name, "Last");
    else
      EXPECT_EQ(name.rfind("JT_", 0), 0u) << t;
  }
  EXPECT_STREQ(CDevice::GetJobTypeName(JT_WRITE_MEM), "JT_WRITE_MEM");
  EXPECT_STREQ(CDevice::GetJobTypeName(JT_SET_EXEC_STATE), "JT_SET_EXEC_STATE");
  EXPECT_EQ(CDevice::GetDefaultJobPrio(100), 1);
}

TEST_F(QueueTest, DynamicParametersAndValidation) {
  CDevice dev(false);
  RecordingListener rec;
  DEVICE_JOB j = Job(JT_WRITE_MEM);
  EXPECT_EQ(dev.AllocJobParam(&j, 0, 1000000001u), -1);
  EXPECT_EQ(dev.AllocJobParam(&j, 0, 0), -1);
  EXPECT_EQ(dev.AllocJobParam(&j, 0, 16), 0);
  EXPECT_EQ(j.DynParamSize0, 17u);
  U8* first = j.DynParam0;
  EXPECT_EQ(dev.AllocJobParam(&j, 0, 16), -1);
  EXPECT_EQ(j.DynParam0, first);
  EXPECT_EQ(dev.AllocJobParam(&j, 4, 16), -1);
  DEVICE_JOB empty{};
  EXPECT_EQ(dev.AllocJobParam(&empty, 0, 1), -1);
  TEST_DrainEvents();
  EXPECT_EQ(rec.CountLogs("Size limit exceeded for dynamic parameter of job JT_WRITE_MEM."), 2);
  EXPECT_EQ(rec.CountLogs("Job JT_WRITE_MEM has unallocated parameter."), 1);
  // A poster's own record is never the device's.
  EXPECT_EQ(dev.ValidateJob(&j), -2);
  EXPECT_EQ(dev.ValidateJob(nullptr), 0);
  EXPECT_EQ(dev.ValidateJob(&empty), -1);
  dev.ReleaseJob(&j);  // left alone
  EXPECT_EQ(j.DynParam0, first);
  JOB_FreeDynParams(&j);
}

TEST_F(QueueTest, RefusalsLogTheirWarningsAndRingState) {
  CDevice dev(false);
  RecordingListener rec;
  DEVICE_JOB a = Job(JT_READ_SIMPLE_TRACE);
  ASSERT_EQ(dev.AllocJobParam(&a, 0, 8), 0);
  EXPECT_EQ(dev.ScheduleJob(&a, 3), 0);
  EXPECT_EQ(a.DynParam0, nullptr);  // the queue owns it now
  DEVICE_JOB b = Job(JT_READ_SIMPLE_TRACE);
  ASSERT_EQ(dev.AllocJobParam(&b, 0, 8), 0);
  EXPECT_EQ(dev.ScheduleJob(&b, 3), -1);
  EXPECT_EQ(b.DynParam0, nullptr);
  EXPECT_EQ(b.DynParamSize0, 0u);
  DEVICE_JOB bad = Job(JT_CONFIGURE);  // needs DynParam0
  EXPECT_EQ(dev.ScheduleJob(&bad, 3), -1);
  DEVICE_JOB last = Job(JT_LAST);
  TEST_DrainEvents();
  const size_t before = rec.Logs.size();
  EXPECT_EQ(dev.ScheduleJob(&last, 3), -1);
  TEST_DrainEvents();
  EXPECT_EQ(rec.Logs.size(), before);  // type 68: refused without a word
  EXPECT_EQ(rec.CountLogs(
                "Job JT_READ_SIMPLE_TRACE not scheduled. The maximum amount of jobs of this type is already scheduled. Prio=1"),
            1);
  EXPECT_EQ(rec.CountLogs("Scheduling Job JT_READ_SIMPLE_TRACE failed. Prio: 1, WritePos=1, MaxJobCnt=1, Capacity: 10000"), 1);
  EXPECT_EQ(rec.CountLogs("Prio 1, Wp: 1, Rp: 0"), 1);
  EXPECT_EQ(rec.CountLogs("Prio "), 5);  // one line per ring 0-4
  EXPECT_EQ(rec.CountLogs("Job JT_CONFIGURE not scheduled. Invalid dynamic parameter."), 1);
  // Five QVT reads are accepted, the sixth refused.
  for (int i = 0; i < 6; i++) {
    DEVICE_JOB q = Job(JT_READ_QVT);
    ASSERT_EQ(dev.AllocJobParam(&q, 0, 4), 0);
    EXPECT_EQ(dev.ScheduleJob(&q, 3), i < 5 ? 0 : -1) << i;
  }
  EXPECT_TRUE(dev.IsMaxJobCntReached(JT_READ_QVT, 5));
  EXPECT_EQ(dev.FindQueuedJob(JT_READ_QVT, 3, 4), 5);
  EXPECT_EQ(dev.FindQueuedJob(JT_READ_QVT, 4, 5), -1);
}

TEST_F(QueueTest, HigherRingsRunFirstAndRunControlPurgesReads) {
  CDevice dev(false);
  RecordingListener rec;
  DEVICE_JOB r0 = Job(JT_RESET_EXEC_STATE), r1 = Job(JT_GET_DEVICE_INFO), r2 = Job(JT_MEASURE_CORE_SPEED);
  ASSERT_EQ(dev.AllocJobParam(&r1, 0, 4), 0);
  ASSERT_EQ(dev.ScheduleJob(&r0, 3), 0);
  ASSERT_EQ(dev.ScheduleJob(&r1, 3), 0);
  ASSERT_EQ(dev.ScheduleJob(&r2, 3), 0);
  EXPECT_EQ(dev.ProcessJobs(), 3);
  TEST_DrainEvents();
  EXPECT_EQ(rec.Jobs, (std::vector<int>{JT_MEASURE_CORE_SPEED, JT_GET_DEVICE_INFO, JT_RESET_EXEC_STATE}));

  // A step job taken while ten reads wait: the reads are released unrun.
  rec.Jobs.clear();
  DEVICE_JOB step = Job(JT_STEP_OVER);
  ASSERT_EQ(dev.ScheduleJob(&step, 2), 0);  // ahead of the reads
  for (int i = 0; i < 10; i++) {
    DEVICE_JOB rd = Job(JT_READ_MEM);
    ASSERT_EQ(dev.ScheduleJob(&rd, 3), 0);
  }
  EXPECT_EQ(dev.ProcessJobs(), 11);
  TEST_DrainEvents();
  EXPECT_EQ(rec.Jobs, std::vector<int>{JT_STEP_OVER});
  for (int i = 0; i < DEVICE_RING_SIZE; i++) ASSERT_TRUE(CDevice::IsJobSlotFree(dev.GetSlot(1, i))) << i;
}

TEST_F(QueueTest, PassesRunAtMostHundredJobs) {
  CDevice dev(false);
  for (int i = 0; i < 250; i++) {
    DEVICE_JOB j = Job(JT_RESET_EXEC_STATE);
    ASSERT_EQ(dev.ScheduleJob(&j, 3), 0);
  }
  dev.SetJobReportingOff(JT_RESET_EXEC_STATE, true);
  EXPECT_EQ(dev.ProcessJobs(), 100);
  EXPECT_EQ(dev.ProcessJobs(), 100);
  EXPECT_EQ(dev.ProcessJobs(), 50);
  EXPECT_EQ(dev.ProcessJobs(), 0);
  EXPECT_EQ(TEST_DrainEvents(), 0);  // reporting off: released, not reported
}

TEST_F(QueueTest, WaitTimesOutOnTheProgramClock) {
  TEST_ServicesGuard<DEVICE_SERVICES> guard(DEVICE_SetServices, DEVICE_SERVICES{&TestEnv::Now, nullptr, nullptr});
  CDevice dev(true);  // a running thread that never gets to the job
  RecordingListener rec;
  QMutexLocker<CRecursiveMutex> hold(&DEVICE_JobMutex());
  EXPECT_EQ(dev.WaitForJobCompletionOrTO(JT_WRITE_MEM, true, -1), 1);  // none queued or running
  DEVICE_JOB w = Job(JT_WRITE_MEM);
  ASSERT_EQ(dev.AllocJobParam(&w, 0, 4), 0);
  ASSERT_EQ(dev.ScheduleJob(&w, 3), 0);
  const U64 start = TestEnv::Clock();
  EXPECT_EQ(dev.WaitForJobCompletionOrTO(JT_WRITE_MEM, false, -1), -1);
  EXPECT_GT(TestEnv::Clock() - start, 120000u);
  EXPECT_LT(TestEnv::Clock() - start, 125000u);
  TEST_DrainEvents();
  EXPECT_EQ(rec.CountLogs("Timeout while waiting for Job JT_WRITE_MEM"), 1);
  dev.PurgeAllJobs();
}

// A purged job stays in its ring, no longer pending, until the device thread
// takes it. A job of the same type queued behind it is the one a wait
// is for; the purged one is no reason to report "none queued".
TEST_F(QueueTest, WaitSkipsAPurgedJobAheadOfAQueuedOne) {
  CDevice dev(false);  // no device thread: jobs run when the test says
  const int type = JT_RESET_EXEC_STATE;
  DEVICE_JOB first = Job(type);
  ASSERT_EQ(dev.ScheduleJob(&first, 3), 0);
  ASSERT_EQ(dev.PurgeAllJobs(), 1);
  EXPECT_EQ(dev.WaitForJobCompletionOrTO(type, false, 100), 1) << "only a purged job";
  DEVICE_JOB second = Job(type);
  ASSERT_EQ(dev.ScheduleJob(&second, 3), 0);
  // The queued job is found; with no device thread to run it the wait ends
  // at once with -1 instead of reporting that nothing is queued.
  EXPECT_EQ(dev.WaitForJobCompletionOrTO(type, false, 100), -1);
  while (dev.ProcessJobs()) {
  }
  EXPECT_EQ(dev.WaitForJobCompletionOrTO(type, false, 100), 1);
  TEST_DrainEvents();
}

TEST_F(QueueTest, PostingWakesTheIdleThread) {
  CDevice dev(true);
  QThread::msleep(20);  // the thread now sleeps without a time-out
  QElapsedTimer t;
  t.start();
  DEVICE_JOB j = Job(JT_RESET_EXEC_STATE);
  ASSERT_EQ(dev.ScheduleJob(&j, 3), 0);
  I64 id = dev.WaitForJobCompletionOrTO(JT_RESET_EXEC_STATE, false, 20000);
  EXPECT_GE(id, 0);
  EXPECT_LT(t.elapsed(), 10000);
  TEST_DrainEvents();
}

// Several threads post while the device thread runs and the GUI drains.
TEST_F(QueueTest, ConcurrentPostersLoseNothing) {
  CDevice dev(true);
  RecordingListener rec;
  dev.SetJobReportingOff(JT_RESET_EXEC_STATE, false);
  std::atomic<int> accepted{0};
  std::vector<std::thread> posters;
  for (int t = 0; t < 4; t++)
    posters.emplace_back([&] {
      for (int i = 0; i < 200; i++) {
        DEVICE_JOB j{};
        j.JobType = JT_RESET_EXEC_STATE;
        while (dev.ScheduleJob(&j, 3) != 0) QThread::yieldCurrentThread();
        accepted++;
        if (i % 50 == 0) {
          EXPECT_NE(dev.WaitForJobCompletionOrTO(JT_RESET_EXEC_STATE, false, 30000), -1);
        }
      }
    });
  QElapsedTimer t;
  t.start();
  while (rec.Jobs.size() < 800 && t.elapsed() < 60000) {
    TEST_DrainEvents();
    QThread::msleep(1);
  }
  for (auto& p : posters) p.join();
  TEST_DrainEvents();
  EXPECT_EQ(accepted.load(), 800);
  EXPECT_EQ(rec.Jobs.size(), 800u);
}

}  // namespace

// A ring filled to the last slot while a finished job still waits for the
// GUI thread to release its slot: once the ring has drained, the next job
// runs (the device thread must not take the finished job's slot for a
// queued one and step past the write position).
TEST_F(QueueTest, AFullRingDrainsAndTakesTheNextJob) {
  CDevice dev(false);
  const int type = JT_RESET_EXEC_STATE;
  DEVICE_JOB first = Job(type);
  ASSERT_EQ(dev.ScheduleJob(&first, 3), 0);
  ASSERT_EQ(dev.ProcessJobs(), 1);  // reported: its slot is held until the event is handled
  dev.SetJobReportingOff(type, true);
  int posted = 0;
  for (; posted < DEVICE_RING_SIZE; posted++) {
    DEVICE_JOB j = Job(type);
    if (dev.ScheduleJob(&j, 3) < 0) break;
  }
  ASSERT_GT(posted, 0);
  ASSERT_LT(posted, DEVICE_RING_SIZE);
  int ran = 0;
  while (int n = dev.ProcessJobs()) ran += n;
  EXPECT_EQ(ran, posted);
  TEST_DrainEvents();  // the first job's slot is released
  dev.SetJobReportingOff(type, false);
  RecordingListener rec;
  DEVICE_JOB next = Job(type);
  ASSERT_EQ(dev.ScheduleJob(&next, 3), 0);
  EXPECT_EQ(dev.ProcessJobs(), 1);
  TEST_DrainEvents();
  EXPECT_EQ(rec.Jobs, std::vector<int>{type});
}
