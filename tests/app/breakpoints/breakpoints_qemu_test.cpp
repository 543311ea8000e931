// The breakpoint window on QEMU through the GDB back-end, beside
// gdb-multiarch on a twin QEMU: a breakpoint on demo_loop_step halts where
// gdb's `break *addr` halts, and a condition halts at the value gdb's
// conditional breakpoint stops at; the disassembly window's lines from the
// PC are gdb's `x/20i $pc`; its instruction steps stop as gdb's stepi and
// nexti, and a data breakpoint on the loop counter halts where gdb's watch
// halts.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/wiring.h"
#include "common/device_jobs.h"
#include "common/firmware.h"
#include "common/qemu_gdb.h"
#include "core/corehost.h"
#include "device/devevt.h"
#include "device/device.h"
#include "dasm_peers.h"
#include "device/gdb/gdbbackend.h"
#include "device/probeapi.h"
#include "foundation/app/appvars.h"
#include "proginfo/proginfo.h"
#include "state/bpops.h"
#include "ui/windows/breakpoints/bpwindow.h"
#include "state/bpwatchpoint.h"
#include "ui/windows/code/dasmwindow.h"

// Runs the window code against a real GDB stub and replays the same moves in gdb on a second QEMU,
// so gdb's answers are the expected values. The fixture starts QEMU, points the device at its port
// and selects the probe back-end. Tests then post jobs, and RunUntil keeps calling Pump, which
// runs the jobs and dispatches their events to the Events listener. The listener's counters tell a
// test that a halt or step is over, and its list of stop addresses is what gets compared with
// gdb's output.
extern char** environ;

namespace {

// Halts and steps both append to stops, so stops.back() is the PC of the latest stop of either
// kind, while the separate counters let a test wait for one kind. Registration lasts exactly as
// long as the object.
struct Events : CDeviceEventListener {
  Events() { DEVEVT_AddListener(this); }
  ~Events() override { DEVEVT_RemoveListener(this); }
  int connects = 0, halts = 0, disconnects = 0, steps = 0;
  std::vector<U64> stops;
  void OnDeviceConnectDone(CONNECT_MODES) override { ++connects; }
  void OnDeviceDisconnectDone() override { ++disconnects; }
  void OnDeviceHaltDone(U64 pc, HALT_REASONS) override { ++halts, stops.push_back(pc); }
  void OnDeviceStepped(U64 pc) override { ++steps, stops.push_back(pc); }
};

using dasmpeers::QemuArgs;

// The values gdb prints ("$n = 0x..." or "$n = 123").
std::vector<U64> _GdbValues(const std::string& elf, const std::string& body) {
  // Keeps just the lines of gdb's value history, in print order. For "$1 = 0x1a4" the separator is
  // found at index 2, so parsing starts at index 5; base 0 accepts both the hexadecimal of p/x and
  // plain decimal.
  std::vector<U64> out;
  for (const std::string& l : testcommon::GdbOnQemu(QemuArgs(elf), elf, body, 60)) {
    const size_t eq = l.find(" = ");
    if (l.empty() || l[0] != '$' || eq == std::string::npos) continue;
    out.push_back(strtoull(l.c_str() + eq + 3, nullptr, 0));
  }
  return out;
}

class BreakpointsQemu : public ::testing::Test {
 protected:
  // A skip or failed assertion leaves early, and TearDown still runs then, so device may be null
  // and qemu may be -1 there.
  void SetUp() override {
    if (!testcommon::HaveTool("qemu-system-arm") || !testcommon::HaveTool("gdb-multiarch"))
      GTEST_SKIP() << "QEMU or gdb-multiarch missing";
    COREHOST_SetPluginsDir(ZELTA_BIN_DIR "/Plugins");
    COREHOST_SelectInputs()->Interactive = false;
    CORE_PLUGIN_CONFIG c;
    memset(&c, 0, sizeof c);
    ASSERT_EQ(COREHOST_SelectPlugin(CORE_ID_CORTEX_M3, &c), 0);
    ASSERT_EQ(APP_InitCorePlugin(&c), 0);
    APPVAR_Set(VAR_INITIAL_PROGRAM_OP_COMPLETE, 1);
    DEVEVT_ResetRing();
    elf = testcommon::FirmwareFile("demo_cm3_O0_dw5", ".elf");
    ASSERT_EQ(ELF_Open(QString::fromStdString(elf)), 0);
    // The stub's port is filled in here, so this has to come before the server host name is built
    // from it.
    qemu = testcommon::SpawnQemuStub(QemuArgs(elf), &port);
    ASSERT_GT(qemu, 0) << "QEMU starts";
    device = std::make_unique<CDevice>(false);
    device->SetConfigParam(DCP_GDB_SERVER_HOST_NAME, ("127.0.0.1:" + std::to_string(port)).c_str());
    device->SetConfigParam(DCP_HOST_IF, (I64)HOST_IF_GDB_SERVER);
    APP_SelectProbeBackend();
    // The count is global and the tests wait for it to reach 0; a leftover from an earlier test
    // would disturb those waits.
    PendingBreakpointJobs = 0;
  }
  void TearDown() override {
    if (device) {
      // The disconnect and its events are handled while QEMU is still alive and the device still
      // exists; the process is killed afterwards.
      device->Disconnect();
      Pump();
      device->SetConfigParam(DCP_HOST_IF, (I64)HOST_IF_USB);
      APP_SelectProbeBackend();
      device.reset();
    }
    ActiveProbeBackend.store(&VexoProbeBackend);
    // The check matters: with the initial -1, kill would signal every process this user may
    // signal. The waitpid reaps the killed child so no zombie stays behind.
    if (qemu > 0) {
      kill(qemu, SIGKILL);
      waitpid(qemu, nullptr, 0);
    }
    DEVEVT_ResetRing();
    ELF_Close();
    APP_DeinitCorePlugin();
    PendingBreakpointJobs = 0;
  }
  void Post(int type, U64 p0 = 0) { testcommon::PostJob(*device, type, p0, 0); }
  // Jobs run first, so events they raise are dispatched in the same pass. An event code of 0 means
  // the ring is empty. Qt's own events come last, which lets the windows react to what was just
  // dispatched.
  void Pump() {
    if (device) device->ProcessJobs();
    for (;;) {
      DEVEVT_EVENT e;
      DEVEVT_PopEvent(&e);
      if (!e.code) break;
      DEVEVT_DispatchEvent(&e);
    }
    QCoreApplication::processEvents();
  }
  // The condition is tested after each Pump, and false means the time ran out. Conditions should
  // compare with a counter saved before the job was posted, otherwise an earlier event could
  // satisfy them.
  bool RunUntil(const std::function<bool()>& done, int ms = 20000) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
      Pump();
      if (done()) return true;
      QTest::qWait(2);
    }
    return false;
  }
  // Assembles the bytes as little-endian: 05 01 00 00 gives 0x105. A short read returns all 64
  // bits set, which no 32-bit word can equal.
  U64 ReadWord(U64 addr) {
    U8 data[4] = {}, states[4] = {};
    if (device->ReadMem(addr, 4, 4, 0, MA_ALLOW_TARGET, nullptr, data, states) != 4) return ~0ull;
    return (U64)data[0] | (U64)data[1] << 8 | (U64)data[2] << 16 | (U64)data[3] << 24;
  }
  std::string elf;
  int port = -1;
  pid_t qemu = -1;
  std::unique_ptr<CDevice> device;
  Events events;
};

TEST_F(BreakpointsQemu, HaltsAndConditionsAsGdbOnATwin) {
  Post(JT_CONNECT, CM_ATTACH_HALT);
  ASSERT_TRUE(RunUntil([&] { return events.connects == 1; })) << "connect to QEMU's stub";
  CBreakpointWindow window(nullptr);
  const U64 step = testcommon::GdbBreakAddress(elf, "demo_loop_step");
  const U64 counter = testcommon::NmSymbol(elf, "g_loop_counter");
  ASSERT_NE(step, 0u);
  QString error;
  const CSrcLoc loc = BP_ParseSrcLocDescriptor(QStringLiteral("demo_loop_step"), &error);
  ASSERT_TRUE(loc.IsValid());
  window.SetBreakpointOnSrcLoc(loc, BP_STATE_ON, BP_TYPE_ANY);
  ASSERT_TRUE(RunUntil([] { return PendingBreakpointJobs == 0; }));
  window.Refresh();
  ASSERT_GE(device->BpListFind(step), 0);

  // Attaching with a halt may already have counted one, so the wait is for one more than the
  // current number.
  int halts = events.halts;
  Post(JT_CONTINUE, 0);
  ASSERT_TRUE(RunUntil([&] { return events.halts == halts + 1; }));
  const U64 pcFirst = events.stops.back();
  const U64 first = ReadWord(counter);

  // Starts from the window's record, so the update changes the condition and leaves the other
  // properties as they were.
  CBreakpoint bp = window.GetBreakpointAtSrcLoc(loc);
  // With a first value of 1 the target is 6. Passes whose condition is false must not be reported
  // as halts, since the wait below ends at the first one and the value would then miss the target.
  const U64 target = first + 5;
  bp.Condition = QStringLiteral("g_loop_counter == %1").arg(target);
  window.UpdateBreakpoint(bp);
  halts = events.halts;
  Post(JT_CONTINUE, 0);
  ASSERT_TRUE(RunUntil([&] { return events.halts == halts + 1; }));
  const U64 pcCond = events.stops.back();
  const U64 valueCond = ReadWord(counter);

  const std::string a = std::to_string(step);
  // The twin runs the same firmware from its own start. The delete removes the plain breakpoint,
  // so the second continue can stop only at the conditional one. The four values are PC and
  // counter at the first stop, then PC and counter at the second.
  const std::vector<U64> theirs =
      _GdbValues(elf, "break *" + a + "\ncontinue\np/x $pc\np g_loop_counter\ndelete\nbreak *" + a +
                          " if g_loop_counter == " + std::to_string(target) + "\ncontinue\np/x $pc\np g_loop_counter\n");
  ASSERT_EQ(theirs.size(), 4u) << "gdb on the twin";
  EXPECT_EQ(pcFirst, theirs[0]);
  EXPECT_EQ(first, theirs[1]);
  EXPECT_EQ(pcCond, theirs[2]);
  EXPECT_EQ(valueCond, theirs[3]);
  EXPECT_EQ(valueCond, target);

  // The disassembly window at the halt: its first twenty instruction lines
  // from the PC are gdb's `x/20i $pc` addresses on the twin.
  CDisassemblyWindow dasm(nullptr);
  dasm.resize(900, 900);
  dasm.show();
  dasm.ShowLocation(pcCond);
  RunUntil([&] { return !dasm.GetWorkTimer()->isActive(); }, 5000);
  std::vector<U64> ours;
  // Extra lines carry no instruction and are skipped, so they don't count towards the twenty. If
  // the address is not in the block, a negative line leaves the list empty and the comparison
  // fails.
  for (int line = dasm.GetLineOfAddr(pcCond); line >= 0 && line < dasm.GetBlock().lines.size() && ours.size() < 20;
       line++)
    if (!dasm.IsExtraLine(line)) ours.push_back(dasm.GetLineAddr(line));
  // The twin lists at its first hit, not at the conditional one; both stops have the same PC, so
  // the addresses are comparable.
  const std::vector<U64> gdbLines = dasmpeers::GdbInstructionAddrs(elf, "break *" + a + "\ncontinue\nx/20i $pc\n");
  ASSERT_EQ(gdbLines.size(), 20u);
  EXPECT_EQ(ours, gdbLines);
}

// The disassembly window's instruction steps through the GDB back-end up
// to the call of control_next, one step over it, then a write breakpoint
// on the loop counter: every stop at gdb's PC on the twin.
TEST_F(BreakpointsQemu, InstructionStepsAndAWatchAsGdbOnATwin) {
  Post(JT_CONNECT, CM_ATTACH_HALT);
  ASSERT_TRUE(RunUntil([&] { return events.connects == 1; })) << "connect to QEMU's stub";
  CBreakpointWindow window(nullptr);
  // The symbol's own address, not the one gdb picks for a breakpoint by name, so stepping begins
  // at the function's first instruction.
  const U64 step = testcommon::NmSymbol(elf, "demo_loop_step");
  const U64 counter = testcommon::NmSymbol(elf, "g_loop_counter");
  ASSERT_NE(step, 0u);
  ASSERT_NE(counter, 0u);
  BP_PostSetBP(step, BP_STATE_ON, BP_TYPE_ANY);
  ASSERT_TRUE(RunUntil([] { return PendingBreakpointJobs == 0; }));
  const int halts = events.halts;
  Post(JT_CONTINUE, 0);
  ASSERT_TRUE(RunUntil([&] { return events.halts == halts + 1; }));
  ASSERT_EQ(events.stops.back(), step);
  // Matches the delete in the twin's script; left on, the breakpoint could end the later continue
  // before the counter is written.
  BP_PostSetBP(step, BP_STATE_OFF, BP_TYPE_ANY);
  ASSERT_TRUE(RunUntil([] { return PendingBreakpointJobs == 0; }));

  CDisassemblyWindow dasm(nullptr);
  dasm.resize(900, 600);
  dasm.show();
  dasm.ShowLocation(step);
  const U64 call = step + 0x20;  // bl control_next
  std::vector<U64> ours;
  // Records the PC after each step, so the starting address itself is not in the list. Without
  // branches, 0x20 bytes of 2- or 4-byte Thumb instructions take 8 to 16 steps; the limit of 40
  // stops a run that never reaches the call.
  while (ours.size() < 40 && (ours.empty() || ours.back() != call)) {
    const int steps = events.steps;
    dasm.StepInstruction();
    ASSERT_TRUE(RunUntil([&] { return events.steps == steps + 1; })) << "step " << ours.size();
    ours.push_back(events.stops.back());
  }
  ASSERT_EQ(ours.back(), call);
  {
    const int h = events.halts, st = events.steps;
    dasm.StepOverInstruction();
    // Stepping over a call may be reported as a halt or as a step, so either counter ends the
    // wait.
    ASSERT_TRUE(RunUntil([&] { return events.halts > h || events.steps > st; }));
    ours.push_back(events.stops.back());
    EXPECT_EQ(ours.back(), call + 4) << "the step over the call stops after it";
  }
  CWatchpoint wp;
  wp.Addr = counter;
  wp.ValueMask = ~0ull;
  // The counterpart of gdb's watch, which stops for writes that change the value and not for
  // reads.
  wp.AccessType = AT_WRITE_ONLY;
  wp.AccessSize = AW_WORD;
  wp.State = BP_STATE_ON;
  BP_PostSetWatchpoint(wp);
  ASSERT_TRUE(RunUntil([] { return PendingBreakpointJobs == 0; }));
  {
    const int h = events.halts;
    Post(JT_CONTINUE, 0);
    ASSERT_TRUE(RunUntil([&] { return events.halts == h + 1; })) << "the write to the loop counter halts";
    ours.push_back(events.stops.back());
  }

  std::string body = "break *" + std::to_string(step) + "\ncontinue\ndelete\n";
  // The last two entries come from the step over and the watch, so the stepi count is the size
  // less two: 16 entries give 14. Adding 2 on the left avoids unsigned wrap-around for a short
  // list.
  for (size_t i = 0; i + 2 < ours.size(); i++) body += "stepi\np/x $pc\n";
  body += "nexti\np/x $pc\nwatch g_loop_counter\ncontinue\np/x $pc\n";
  // Comparing whole vectors also checks the number of stops, so a gdb command that printed no
  // value fails the test too.
  EXPECT_EQ(ours, _GdbValues(elf, body));
}

}  // namespace
