// Tests of external programs: line splitting, exit codes, abort, and a
// wait that costs no busy core.
#include <gtest/gtest.h>

#include <QThread>
#include <sys/resource.h>
#include <time.h>

#include "foundation/app/process.h"

namespace {

struct RunResult {
  QStringList out, err;
  int exitCode;
};

RunResult RunTask(const QString& program, const QString& args) {
  CExternalTask task(program, args, 0);
  task.Run();
  RunResult r;
  task.TakeLines(&r.out, &r.err);
  r.exitCode = task.GetExitCode();
  EXPECT_EQ(task.GetState(), CExternalTask::STATE_FINISHED);
  return r;
}

// Collects what a CProcess reports, without a running program.
class RecordingProcess : public CProcess {
 public:
  QStringList lines[2];
 protected:
  void ReportOutput(int channel, const QString& line) override { lines[channel] << line; }
};

double ThreadCpuSeconds() {
  struct timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

}  // namespace

TEST(AppProcess, LinesOfRealPrograms) {
  struct Case {
    const char* name;
    const char* args;
    QStringList out;
  } cases[] = {
      {"last line without end is flushed", "'a\\nb'", {"a", "b"}},
      {"lone CR loses no byte", "'x\\ry'", {"x", "y"}},
      {"CR LF is one line end", "'x\\r\\ny\\r\\n'", {"x", "y"}},
      {"empty lines kept", "'\\n\\nz'", {"", "", "z"}},
      {"no line end at all", "'only'", {"only"}},
  };
  for (const Case& c : cases) {
    RunResult r = RunTask("printf", QString::fromUtf8(c.args).replace('\'', '"'));
    EXPECT_EQ(r.out, c.out) << c.name;
    EXPECT_EQ(r.exitCode, 0) << c.name;
  }
}

TEST(AppProcess, StandardErrorExitCodeAndQuotedArguments) {
  RunResult r = RunTask("sh", "-c \"echo out; echo err 1>&2; exit 3\"");
  EXPECT_EQ(r.out, QStringList({"out"}));
  EXPECT_EQ(r.err, QStringList({"err"}));
  EXPECT_EQ(r.exitCode, 3);

  // a quoted part with blanks stays one argument; several blanks are one
  r = RunTask("printf", "\"%s|\"   \"a b\"  c");
  EXPECT_EQ(r.out, QStringList({"a b|c|"}));
}

TEST(AppProcess, MissingProgramFinishesWithoutExitCode) {
  RunResult r = RunTask("/nonexistent/zelta-no-such-program", "");
  EXPECT_EQ(r.exitCode, -1);
  EXPECT_TRUE(r.out.isEmpty());
}

TEST(AppProcess, OutputSplitAcrossArrivals) {
  RecordingProcess p;
  p.ReceiveOutput(0, 3, "hel");
  p.ReceiveOutput(0, 4, "lo\r\n");   // line end split from nothing
  p.ReceiveOutput(0, 2, "a\r");
  p.ReceiveOutput(0, 2, "\nb");      // the LF of a CR LF in the next arrival
  p.ReceiveOutput(0, 2, "\rc");
  p.ReceiveOutput(1, 3, "e1\n");
  p.FlushOutput();
  EXPECT_EQ(p.lines[0], QStringList({"hello", "a", "b", "c"}));
  EXPECT_EQ(p.lines[1], QStringList({"e1"}));
}

TEST(AppProcess, AbortEndsWithNonZeroCode) {
  CExternalTask task("sleep", "100", 0);
  QThread* thread = QThread::create([&task] { task.Run(); });
  thread->start();
  QThread::msleep(100);
  task.RequestAbort();
  ASSERT_TRUE(thread->wait(5000));
  delete thread;
  EXPECT_EQ(task.GetState(), CExternalTask::STATE_FINISHED);
  EXPECT_NE(task.GetExitCode(), 0);
  EXPECT_NE(task.GetExitCode(), -1);
}

// Waiting for a quiet program must block, not spin.
TEST(AppProcess, WaitingCostsNoBusyCore) {
  CExternalTask task("sleep", "0.5", 0);
  double cpu0 = ThreadCpuSeconds();
  task.Run();
  double cpu = ThreadCpuSeconds() - cpu0;
  EXPECT_EQ(task.GetExitCode(), 0);
  EXPECT_LT(cpu, 0.1);
}

TEST(AppProcess, NoWaitFinishesAtOnce) {
  CExternalTask task("sleep", "0.3", 1);
  task.Run();
  EXPECT_EQ(task.GetState(), CExternalTask::STATE_FINISHED);
  EXPECT_EQ(task.GetExitCode(), -1);
}

TEST(AppProcess, RelativeProgramUnderWorkingDirectory) {
  CProcess p;
  // "../bin/sh" resolved against /usr/lib or similar would differ; /bin's
  // parent always holds bin/sh.
  ASSERT_EQ(p.Start(QStringList({"../bin/sh", "-c", "exit 7"}), "/usr", false), 0);
  int code = -1;
  while (p.Poll(&code) == 1) p.WaitForActivity(20);
  EXPECT_EQ(code, 7);
}
