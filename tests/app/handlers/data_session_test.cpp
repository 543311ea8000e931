// Target data seen through a debug session on the simulated probe, with the
// real main window and command handlers: a value or register a command
// writes is what the next read shows, also within the same script turn; a
// run and halt the GUI thread has not heard of yet leaves no old value in
// the caches; after a halt in a function, Show.Data finds its local
// variable in the halted frame.
#include <functional>
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <QTextStream>
#include <cstdint>
#include <cstring>

#include "core/coremodule.h"
#include "device/devevt.h"
#include "device/device.h"
#include "device/probeapi.h"
#include "expr/datamgr.h"
#include "expr/expression.h"
#include "handlers_env.h"
#include "memory_recorder.h"
#include "proginfo/proginfo.h"
#include "ui/mainwindow/mainwindow_windowcalls.h"
#include "state/bpops.h"

namespace {

using handlers::MemoryRecorder;

using handlers::DemoSourceLine;

// A variable's value as the target-data cache gives it (what Show.Data,
// the watch and the tooltips read); ~0 when it cannot be read.
U64 CachedValue(const char* name) {
  ELF_SYM_LOC loc{};
  I32 size = 0;
  U64 value = 0;
  if (!EXPR_ResolveLocation(QString::fromLatin1(name), loc, size, nullptr)) return ~0ull;
  if (CDeviceDataManager::Instance()->ReadSymData(loc, 4, nullptr, &value) != 0) return ~0ull;
  return value & 0xFFFFFFFFull;
}

class DataSession : public handlers::SimSession {
 protected:
  void TearDown() override {
    handlers::Console("Break.ClearAll ()");
    SimSession::TearDown();
  }
  // Continues to a source line of main.c (a breakpoint there, set on the
  // first call) and waits until the halt has been handled and reported.
  void ContinueToLine(U32 line) {
    const QString at = QStringLiteral("\"main.c:%1\"").arg(line);
    const U64 addr = ELF_GetSrcLineAddr(CSrcLoc(static_cast<U32>(ELF_GetFileNo("main.c")), line));
    ASSERT_NE(addr, 0u);
    if (GetDevice()->BpListFind(addr) < 0) {
      const handlers::RUN set = handlers::Console("Break.SetOnSrc (" + at + ")");
      ASSERT_EQ(set.result, 0) << set.lines.join('|').toStdString();
      ASSERT_TRUE(handlers::WaitFor([] { return PendingBreakpointJobs == 0; }));
    }
    // Reported: the call stack of the new halt is published (it sets the
    // local scope Show.Data and the expressions look in).
    ASSERT_TRUE(handlers::RunToReportedHalt(QStringLiteral("Debug.Continue ()"),
                                            [addr] { return GetDevice()->GetCurrentPC() == addr; }))
        << std::hex << GetDevice()->GetCurrentPC() << " " << addr;
  }
  // Starts the demo and halts on `++s_steps;` of demo_loop_step, reported.
  void HaltInTheLoopStep() {
    StartAndReset();
    ASSERT_FALSE(HasFatalFailure());
    const U32 line = DemoSourceLine("main.c", "++s_steps;");
    ASSERT_NE(line, 0u);
    ContinueToLine(line);
  }
  // Lets the target run and waits, on the device's own state only (the event
  // loop does not turn), until it has halted again where `arrived` accepts.
  static bool RunUnseen(const std::function<bool(U64 pc)>& arrived) {
    CDevice* device = GetDevice();
    const U64 generation = device->GetExecGeneration();
    if (device->ScheduleContinue(0) != 0) return false;
    device->WaitForJobCompletionOrTO(JT_CONTINUE, false, 20000);
    const QDeadlineTimer deadline(20000);
    auto done = [&] {
      return device->GetExecGeneration() != generation && device->IsHaltHandled() && arrived(device->GetCurrentPC());
    };
    while (!done() && !deadline.hasExpired()) QThread::msleep(2);
    return done();
  }
  // Handles the queued reports up to the first completed job of `type`, as
  // the event worker's first tick would; the reports behind it stay queued.
  static void DispatchUpToJob(I32 type) {
    for (int n = 0; n < DEVEVT_TICK_MAX; n++) {
      DEVEVT_EVENT e;
      DEVEVT_PopEvent(&e);
      if (e.code == 0) break;
      const bool done = e.code == DEVEVT_JOB_PROCESSED &&
                        reinterpret_cast<DEVICE_JOB*>(static_cast<uintptr_t>(e.word1))->JobType == type;
      DEVEVT_DispatchEvent(&e);
      if (done) break;
    }
  }
};

TEST_F(DataSession, AWrittenValueIsWhatTheNextReadShows) {
  StartAndReset();
  ASSERT_FALSE(HasFatalFailure());
  const U64 counter = Nm("g_loop_counter");
  ASSERT_NE(counter, 0u);
  // Read once, so the cache holds the value.
  const U64 before = CachedValue("g_loop_counter");
  ASSERT_NE(before, ~0ull);
  EXPECT_EQ(CachedValue("g_loop_counter"), before);
  // Written and read back within one script call, before the device reports
  // the write done to the GUI thread; then read through the cache.
  for (U32 value : {0x1234u, 0x5678ABCu, 0u}) {
    const QString write = QStringLiteral("Target.WriteU32(0x%1, 0x%2)").arg(counter, 0, 16).arg(value, 0, 16);
    const QString read = QStringLiteral("Target.ReadU32(0x%1)").arg(counter, 0, 16);
    int status = -1;
    EXPECT_EQ(handlers::Script(write + " + " + read, &status), (I64)value);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(CachedValue("g_loop_counter"), value) << "the cached value before the write is gone";
    // From the console, with the cache filled again between.
    EXPECT_EQ(handlers::Console(QStringLiteral("Target.WriteU32 (0x%1, 0x%2)").arg(counter, 0, 16).arg(value + 7, 0, 16)).result, 0);
    EXPECT_EQ(CachedValue("g_loop_counter"), value + 7);
  }
}

TEST_F(DataSession, AWrittenRegisterIsWhatTheNextReadShows) {
  StartAndReset();
  ASSERT_FALSE(HasFatalFailure());
  // Read once, so the register cache holds the values.
  int status = -1;
  for (const char* reg : {"R0", "R1"}) {
    handlers::Script(QStringLiteral("Target.GetReg(\"%1\")").arg(reg), &status);
    ASSERT_EQ(status, 0) << reg;
  }
  // Written and read back within one script call, before the device reports
  // the write done to the GUI thread.
  for (U32 value : {0x1234u, 0xCAFEF00Du, 0u}) {
    for (const char* reg : {"R0", "R1"}) {
      const QString set = QStringLiteral("Target.SetReg(\"%1\", 0x%2)").arg(reg).arg(value, 0, 16);
      const QString get = QStringLiteral("Target.GetReg(\"%1\")").arg(reg);
      // Script values are 32-bit signed: compared as the register's bits.
      EXPECT_EQ((U32)handlers::Script(set + " + " + get, &status), value) << reg;
      EXPECT_EQ(status, 0);
      // From the console, then the data manager's read in the same turn.
      const QString again = QStringLiteral("Target.SetReg (\"%1\", 0x%2)").arg(reg).arg(value + 3, 0, 16);
      EXPECT_EQ(handlers::Console(again).result, 0);
      EXPECT_EQ((U32)handlers::Script(get, &status), value + 3) << reg;
    }
  }
}

// The run commands' PC writes (Debug.SetNextPC, Debug.SetNextStatement) from
// the console are what the next read of the PC shows in the same GUI turn,
// with the PC's old value in the register cache. (From a script the command
// waits for its write job and hands its report on before it returns.)
TEST_F(DataSession, AWrittenPCIsWhatTheNextReadShows) {
  StartAndReset();
  ASSERT_FALSE(HasFatalFailure());
  const U64 line = ELF_GetSrcLineAddr(CSrcLoc(static_cast<U32>(ELF_GetFileNo("main.c")), 117));
  ASSERT_NE(line, 0u);
  const U64 main = Nm("main");
  ASSERT_NE(main, 0u);
  struct ROW {
    QString write;  // the console line that writes the PC
    U64 pc;         // the PC it writes
  };
  const ROW rows[] = {
      {QStringLiteral("Debug.SetNextPC (%1)").arg(main + 2, 0, 16), main + 2},
      {QStringLiteral("Debug.SetNextStatement (\"main.c:117\")"), line},
      {QStringLiteral("Debug.SetNextPC (%1)").arg(main, 0, 16), main},
  };
  const QString get = QStringLiteral("Target.GetReg(\"PC\")");
  for (const ROW& row : rows) {
    // The cache holds the PC before the write.
    int status = -1;
    ASSERT_NE((U64)(U32)handlers::Script(get, &status), row.pc) << row.write.toStdString();
    ASSERT_EQ(status, 0);
    const handlers::RUN run = handlers::Console(row.write);
    EXPECT_EQ(run.result, 0) << run.lines.join('|').toStdString();
    EXPECT_EQ((U64)(U32)handlers::Script(get, &status), row.pc) << row.write.toStdString();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(PROBEAPI_ReadReg(15), row.pc) << row.write.toStdString();
  }
}

// The target runs and halts again before the GUI thread hears of either:
// the values read before the run are not given for the new halt.
TEST_F(DataSession, ARunBetweenTwoReadsIsSeenBeforeItsEventsAreHandled) {
  HaltInTheLoopStep();
  ASSERT_FALSE(HasFatalFailure());
  CDevice* device = GetDevice();
  const U64 at = device->GetCurrentPC();
  const U64 counter = Nm("g_loop_counter");
  ASSERT_NE(counter, 0u);
  CDeviceDataManager* dm = CDeviceDataManager::Instance();
  for (int pass = 0; pass < 3; pass++) {
    // Both reads fill the caches: the variable's and the memory value's.
    const U64 before = CachedValue("g_loop_counter");
    ASSERT_NE(before, ~0ull);
    U32 cached = 0;
    ASSERT_EQ(dm->ReadMemValue(counter, 4, 0, &cached), 4);
    ASSERT_EQ(cached, before);
    // One more pass of the loop, back to the breakpoint, without the event
    // loop turning.
    ASSERT_TRUE(RunUnseen([at](U64 pc) { return pc == at; })) << "pass " << pass;
    U32 now = 0;
    ASSERT_EQ(dm->ReadMemValue(counter, 4, DATAMGR_FLAG_BYPASS_CACHE, &now), 4);
    EXPECT_EQ(now, (U32)before + 1) << "pass " << pass;
    EXPECT_EQ(CachedValue("g_loop_counter"), now) << "pass " << pass;
    U32 value = 0;
    EXPECT_EQ(dm->ReadMemValue(counter, 4, 0, &value), 4);
    EXPECT_EQ(value, now) << "pass " << pass;
  }
  // The late reports reach every listener: a marker job's report comes
  // behind them.
  handlers::ConfigChanges();
}

// An asynchronous read made before a run is answered after the run ended
// (its report reaches the GUI thread in an earlier tick than the halt's):
// what it read is not taken for the new halt, neither by a command reading
// in between nor by the listener, which gets the value after the run.
TEST_F(DataSession, AReadAnsweredAfterARunIsNotTakenForTheNewHalt) {
  struct LISTENER : CDeviceDataListener {
    void OnDeviceReadMemDone(U64, U32 count, const char*, const U8* data, const U8* states) override {
      if (count != 4 || !data || (states && states[0] != CS_VALID)) return;
      memcpy(&value, data, 4);
      answers++;
    }
    U32 value = 0;
    int answers = 0;
  };
  HaltInTheLoopStep();
  ASSERT_FALSE(HasFatalFailure());
  CDevice* device = GetDevice();
  const U64 at = device->GetCurrentPC();
  const U64 counter = Nm("g_loop_counter");
  ASSERT_NE(counter, 0u);
  CDeviceDataManager* dm = CDeviceDataManager::Instance();
  for (int pass = 0; pass < 3; pass++) {
    U32 before = 0;
    ASSERT_EQ(dm->ReadMemValue(counter, 4, DATAMGR_FLAG_BYPASS_CACHE, &before), 4);
    // The read job runs while the target is halted here; its report waits
    // in the event ring.
    dm->InvalidateAll();
    LISTENER listener;
    ASSERT_EQ(dm->ReadMemAsync(&listener, counter, 4, nullptr, 0, 0, 0, 3), 2) << "pass " << pass;
    device->WaitForJobCompletionOrTO(JT_READ_MEM, false, 20000);
    // One more pass of the loop, back to the breakpoint, without the event
    // loop turning.
    ASSERT_TRUE(RunUnseen([at](U64 pc) { return pc == at; })) << "pass " << pass;
    U32 now = 0;
    ASSERT_EQ(dm->ReadMemValue(counter, 4, DATAMGR_FLAG_BYPASS_CACHE, &now), 4);
    ASSERT_EQ(now, before + 1) << "pass " << pass;
    // The read's report alone is handled, as the first tick of the event
    // worker would; the run's reports come behind it.
    DispatchUpToJob(JT_READ_MEM);
    EXPECT_TRUE(listener.answers == 0 || listener.value == now)
        << "pass " << pass << ": " << listener.value << " delivered, the target holds " << now;
    // A command reading through the cache now gives what the target holds.
    EXPECT_EQ(CachedValue("g_loop_counter"), now) << "pass " << pass;
    int status = -1;
    EXPECT_EQ((U32)handlers::Script("Elf.GetExprValue(\"g_loop_counter\")", &status), now) << "pass " << pass;
    EXPECT_EQ(status, 0);
    // The listener's answer, after the rest of the reports.
    EXPECT_TRUE(handlers::WaitFor([&] { return listener.answers > 0; })) << "pass " << pass;
    EXPECT_EQ(listener.value, now) << "pass " << pass;
    handlers::ConfigChanges();  // the rest of the run's reports, before the listener goes
  }
}

// The same for a register: the PC read before a run from one breakpoint to
// another is not taken for the PC after it.
TEST_F(DataSession, ARegisterReadAnsweredAfterARunIsNotTakenForTheNewHalt) {
  struct LISTENER : CDeviceDataListener {
    void OnDeviceReadRegsDone(U32 count, const U32*, const U64* values, const U8* states) override {
      if (count != 1 || !values || (states && states[0] != CS_VALID)) return;
      value = values[0];
      answers++;
    }
    U64 value = 0;
    int answers = 0;
  };
  StartAndReset();
  ASSERT_FALSE(HasFatalFailure());
  // Two breakpoints the loop passes in turn.
  const U32 inStep = DemoSourceLine("main.c", "++s_steps;");
  const U32 inMain = DemoSourceLine("main.c", "g_loop_counter++;");
  ASSERT_NE(inStep, 0u);
  ASSERT_NE(inMain, 0u);
  ContinueToLine(inMain);
  ASSERT_FALSE(HasFatalFailure());
  ContinueToLine(inStep);
  ASSERT_FALSE(HasFatalFailure());
  CDevice* device = GetDevice();
  CDeviceDataManager* dm = CDeviceDataManager::Instance();
  U32 pcIndex = (U32)Core::GetPCIndex();
  for (int pass = 0; pass < 4; pass++) {
    const U64 before = device->GetCurrentPC();
    dm->InvalidateAll();
    LISTENER listener;
    dm->AddPendingRequest(CDeviceDataManager::MakeRegsRequest(&listener, 1, &pcIndex));
    ASSERT_EQ(dm->ReadInvalidatedRegsAsync(1, &pcIndex), 1) << "pass " << pass;
    device->WaitForJobCompletionOrTO(JT_READ_REGS, false, 20000);
    ASSERT_TRUE(RunUnseen([before](U64 pc) { return pc != before && pc != ~0ull; })) << "pass " << pass;
    const U64 now = device->GetCurrentPC();
    // Only the read's report, as the event worker's first tick would.
    DispatchUpToJob(JT_READ_REGS);
    EXPECT_TRUE(listener.answers == 0 || listener.value == now) << "pass " << pass << std::hex << ": " << listener.value;
    int status = -1;
    EXPECT_EQ((U64)(U32)handlers::Script("Target.GetReg(\"PC\")", &status), now) << "pass " << pass;
    EXPECT_TRUE(handlers::WaitFor([&] { return listener.answers > 0; })) << "pass " << pass;
    EXPECT_EQ(listener.value, now) << "pass " << pass;
    handlers::ConfigChanges();  // the rest of the run's reports, before the listener goes
  }
}

TEST_F(DataSession, ShowDataFindsALocalOfTheHaltedFunction) {
  StartAndReset();
  ASSERT_FALSE(HasFatalFailure());
  // Inside demo_loop_step, after `tick` took the counter's value.
  const U32 line = DemoSourceLine("main.c", "++s_steps;");
  ASSERT_NE(line, 0u);
  for (int pass = 0; pass < 2; pass++) {
    ContinueToLine(line);
    ASSERT_FALSE(HasFatalFailure());
    const U64 counter = CachedValue("g_loop_counter");
    ASSERT_NE(counter, ~0ull);
    MemoryRecorder r;
    const handlers::RUN run = handlers::Console("Show.Data (\"tick\")");
    EXPECT_EQ(run.result, 0) << run.lines.join('|').toStdString();
    EXPECT_EQ(run.lines, QStringList({"Show.Data (\"tick\");"}));
    ASSERT_EQ(r.shown.size(), 1) << "pass " << pass;
    // The local lives in the halted frame on the stack: just above the SP,
    // and it holds the counter's value.
    const U64 addr = r.shown[0].first;
    const U64 sp = GetDevice()->GetCurrentSP();
    EXPECT_GE(addr, sp);
    EXPECT_LT(addr, sp + 64);
    EXPECT_EQ(r.shown[0].second, 4u);
    U32 value = 0;
    ASSERT_EQ(CDeviceDataManager::Instance()->ReadMemValue(addr, 4, 0, &value), 4);
    EXPECT_EQ(value, counter);
    EXPECT_EQ(CachedValue("tick"), counter);
  }
}

}  // namespace
