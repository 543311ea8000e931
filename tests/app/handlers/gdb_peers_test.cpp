// Sessions over the GDB back-end through the real device thread and main
// window: a program downloaded to QEMU reads back equal to the ELF's
// loadable bytes; a QEMU that stops answering costs one command one
// time-out and ends the session as a lost connection; scripted servers
// that send hostile documents, endless run-length replies or reject every
// write fail the connect, the command or the download with a message, and
// the program stays up.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QAction>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <signal.h>
#include <time.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "commands/cmdtable.h"
#include "common/firmware.h"
#include "common/log_capture.h"
#include "common/qemu_gdb.h"
#include "core/corehost.h"
#include "app/wiring.h"
#include "proginfo/proginfo.h"
#include "project/project.h"
#include "common/script_gdb_server.h"
#include "device/device.h"
#include "device/gdb/gdbpacket.h"
#include "device/probeapi.h"
#include "foundation/app/appvars.h"
#include "expr/datamgr.h"
#include "handlers_env.h"
#include "script/scrhost.h"
#include "ui/dialogs/warningsdialog.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/widgets/messagebox.h"

namespace {

using testcommon::ScriptGdbServer;

int _lostAsked = 0;
int _peersFailedDialogs = 0;
int _peersFailedCode = 0;
// The download-failed report answered as a user would: its reason line
// names the code.
int _PeersFailedDialog(CWarningsDialog* dialog) {
  _peersFailedDialogs++;
  EXPECT_EQ(dialog->windowTitle(), "Download failed");
  EXPECT_TRUE(dialog->suggestionsHidden);
  const QString reason = dialog->listBoxWarnings->count() ? dialog->listBoxWarnings->item(0)->text() : QString();
  _peersFailedCode = 1;
  for (int c : {0, -1, -2, -3, -4})
    if (reason == CMainWindow::GetDownloadErrorText(c)) _peersFailedCode = c;
  dialog->OnButtonClicked(dialog->buttonBox->button(QDialogButtonBox::Ok));
  return 1;
}

// The loadable bytes of an ELF file (PT_LOAD segments with file bytes, by
// physical address).
std::vector<std::pair<U64, std::vector<U8>>> _Segments(const std::string& path) {
  std::vector<std::pair<U64, std::vector<U8>>> out;
  const std::vector<uint8_t> f = testcommon::FileBytes(path);
  auto get = [&f](size_t at, int n) {
    U64 v = 0;
    for (int i = n - 1; i >= 0; i--) v = v << 8 | f[at + (size_t)i];
    return v;
  };
  if (f.size() < 52 || f[0] != 0x7F || f[1] != 'E' || f[4] != 1 || f[5] != 1) return out;
  const U64 phoff = get(28, 4), phentsize = get(42, 2), phnum = get(44, 2);
  for (U64 i = 0; i < phnum; i++) {
    const size_t ph = (size_t)(phoff + i * phentsize);
    if (ph + 32 > f.size() || get(ph, 4) != 1) continue;
    const U64 offset = get(ph + 4, 4), paddr = get(ph + 12, 4), filesz = get(ph + 16, 4);
    if (filesz == 0 || offset + filesz > f.size()) continue;
    out.emplace_back(paddr, std::vector<U8>(f.begin() + (long)offset, f.begin() + (long)(offset + filesz)));
  }
  return out;
}

// Resident memory of this process in MiB.
long _ResidentMiB() {
  long pages = 0, resident = 0;
  FILE* f = fopen("/proc/self/statm", "r");
  if (f) {
    if (fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    fclose(f);
  }
  return resident * sysconf(_SC_PAGESIZE) / (1024 * 1024);
}

// CPU time of this process (all its threads) in seconds.
double _ProcessCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

class GdbPeers : public handlers::SimSession {
 protected:
  void SetUp() override {
    SimSession::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(SCR_LoadScript("int unused;\n"), 0);
    CWarningsDialog::ExecHook = _PeersFailedDialog;
    _peersFailedDialogs = 0;
    _peersFailedCode = 0;
    verify = APPVAR_Get(VAR_VERIFY_DOWNLOAD);
    APPVAR_Set(VAR_VERIFY_DOWNLOAD, 1);
    _lostAsked = 0;
    CMessageBox::ExecHook = [](CMessageBox* box) {
      if (box->windowTitle().contains("Target Connection Lost")) _lostAsked++;
      else ADD_FAILURE() << "unexpected box " << box->windowTitle().toStdString();
      box->OnButtonClicked(box->buttonBox->button(QDialogButtonBox::Yes));
    };
  }
  void TearDown() override {
    if (qemu > 0) kill(qemu, SIGCONT);
    CWarningsDialog::ExecHook = nullptr;
    APPVAR_Set(VAR_VERIFY_DOWNLOAD, verify);
    SimSession::TearDown();
  }
  // Debug.Start in attach mode: connected and halted, nothing downloaded.
  void Attach() {
    handlers::Console("Debug.SetConnectMode (2)");
    handlers::Console("Debug.Start ()");
    ASSERT_TRUE(handlers::WaitFor([] {
      return GetDevice()->IsConnected() && GetDevice()->IsHalted() && APPVAR_Get(VAR_STARTUP_COMPLETE) == 1;
    })) << "the attach";
  }
  // The scripted server with a scenario as the project's GDB server.
  void UseScript(const char* scenario) {
    ASSERT_TRUE(script.Start(scenario)) << scenario;
    const int port = script.Port();
    UseGdbPeer(script.Release(), port);
  }
  // Debug.Download of the project's program; true when it ended.
  bool Download() {
    APPVAR_Set(VAR_INITIAL_PROGRAM_OP_COMPLETE, 0);
    handlers::Console("Debug.SetResetMode (0)");
    handlers::Console("Debug.Download ()");
    return handlers::WaitFor([] { return APPVAR_Get(VAR_INITIAL_PROGRAM_OP_COMPLETE) == 1; }, 60000);
  }
  I64 verify = 0;
  ScriptGdbServer script;  // the process itself is stopped by TearDown
};

}  // namespace

// QEMU starts with another program in its flash; the download of the
// session's program leaves exactly the ELF's loadable bytes there.
TEST_F(GdbPeers, QemuDownloadEqualsTheElfLoadableBytes) {
  if (!HaveQemu()) GTEST_SKIP() << "QEMU or gdb-multiarch missing";
  UseQemu(handlers::Fixture("calls_cm3_O2_dw5", ".elf"));
  if (HasFatalFailure()) return;
  Attach();
  if (HasFatalFailure()) return;
  const auto segments = _Segments(elf);
  ASSERT_FALSE(segments.empty());
  ASSERT_TRUE(Download());
  EXPECT_EQ(_peersFailedDialogs, 0);
  for (const auto& s : segments) {
    std::vector<U8> back(s.second.size(), 0xEE);
    ASSERT_EQ(PROBEAPI_ReadMemZonedEx((U32)s.first, (U32)back.size(), back.data(), 1, nullptr), (int)back.size());
    EXPECT_TRUE(back == s.second) << std::hex << s.first;
  }
}

// The same on a RISC-V virt board: QEMU holds another program in its RAM,
// and the download leaves the session's program there.
TEST_F(GdbPeers, QemuRiscvDownloadEqualsTheElfLoadableBytes) {
  if (!testcommon::HaveTool("qemu-system-riscv32")) GTEST_SKIP() << "qemu-system-riscv32 missing";
  CORE_PLUGIN_CONFIG c;
  memset(&c, 0, sizeof c);
  ASSERT_EQ(COREHOST_SelectPlugin(CORE_ID_RV32, &c), 0);
  ASSERT_EQ(APP_InitCorePlugin(&c), 0);
  elf = handlers::Fixture("demo_rv32_O0_dw5", ".elf");
  ASSERT_EQ(ELF_Open(QString::fromStdString(elf)), 0);
  CProject::Instance()->SetProgramFile(QString::fromStdString(elf));
  handlers::Console("Project.SetDevice (\"VexoSim-RV32\")");
  handlers::ConfigChanges();
  int port = -1;
  const pid_t pid = testcommon::SpawnQemuStub(
      {"qemu-system-riscv32", "-M", "virt", "-bios", "none", "-S", "-nographic", "-monitor", "none", "-serial", "none",
       "-nodefaults", "-kernel", handlers::Fixture("calls_rv32_O2_dw5", ".elf")},
      &port);
  ASSERT_GT(pid, 0) << "QEMU starts";
  UseGdbPeer(pid, port);
  if (HasFatalFailure()) return;
  Attach();
  if (HasFatalFailure()) return;
  const auto segments = _Segments(elf);
  ASSERT_FALSE(segments.empty());
  ASSERT_TRUE(Download());
  EXPECT_EQ(_peersFailedDialogs, 0);
  for (const auto& seg : segments) {
    std::vector<U8> back(seg.second.size(), 0xEE);
    ASSERT_EQ(PROBEAPI_ReadMemZonedEx((U32)seg.first, (U32)back.size(), back.data(), 1, nullptr), (int)back.size());
    EXPECT_TRUE(back == seg.second) << std::hex << seg.first;
  }
}

// A QEMU that stops answering (stopped by a signal, its socket open): one
// command waits one time-out, the loss is reported once, the user's answer
// ends the session, and the window stays usable.
TEST_F(GdbPeers, QemuThatStopsAnsweringEndsTheSessionAfterOneTimeOut) {
  if (!HaveQemu()) GTEST_SKIP() << "QEMU or gdb-multiarch missing";
  UseQemu();
  if (HasFatalFailure()) return;
  Attach();
  if (HasFatalFailure()) return;
  TEST_LogCapture log;
  ASSERT_EQ(kill(qemu, SIGSTOP), 0);
  // What the session read before is forgotten: the command asks the server
  // (else a value read at the attach could answer it from the cache).
  CDeviceDataManager::Instance()->InvalidateAll();
  handlers::Console("Target.ReadU32 (0x20000000)");
  // The time-out of that one command names the loss; the session ends on
  // the user's answer. Only a hang reaches the bound, however loaded the
  // machine.
  EXPECT_TRUE(handlers::WaitFor([] { return !GetDevice()->IsConnected(); }, 60000));
  EXPECT_NE(log.Text().find("the server stopped answering"), std::string::npos) << log.Text();
  EXPECT_EQ(_lostAsked, 1);
  EXPECT_NE(log.Text().find("Connection to target device lost"), std::string::npos) << log.Text();
  kill(qemu, SIGCONT);
  EXPECT_TRUE(handlers::Console("Debug.Continue ()").lines.join("\n").contains("Not connected"));
}

// The scripted server stops answering: the same through its socket.
TEST_F(GdbPeers, SilentScriptedServerEndsTheSessionAfterOneTimeOut) {
  UseScript("silent");
  if (HasFatalFailure()) return;
  Attach();
  if (HasFatalFailure()) return;
  TEST_LogCapture log;
  script.Arm();
  CDeviceDataManager::Instance()->InvalidateAll();  // the commands ask the server
  handlers::Console("Target.GetReg (\"R0\")");
  // The first command's time-out marked the connection lost: the second
  // fails at once instead of waiting for another.
  const handlers::RUN second = handlers::Console("Target.ReadU32 (0x20000000)");
  EXPECT_EQ(second.result, -1) << second.lines.join("\n").toStdString();
  EXPECT_TRUE(handlers::WaitFor([] { return !GetDevice()->IsConnected(); }, 60000));
  EXPECT_NE(log.Text().find("the server stopped answering"), std::string::npos) << log.Text();
  EXPECT_EQ(_lostAsked, 1);
  EXPECT_NE(log.Text().find("Connection to target device lost"), std::string::npos) << log.Text();
}

// Register reads answered with 3 MB of runs that would expand to 98 MB:
// each read fails as a protocol error that its answer names, memory stays
// where it was, and the session goes on (a memory read is answered). The
// refusal costs linear work: CPU time, which a loaded machine does not
// stretch as it stretches the clock, stays far below the seconds that a
// rescan of the reply at every read took.
TEST_F(GdbPeers, RunLengthFloodIsRefusedAsAProtocolError) {
  UseScript("rle-flood");
  if (HasFatalFailure()) return;
  Attach();
  if (HasFatalFailure()) return;
  TEST_LogCapture log;
  script.Arm();
  const long before = _ResidentMiB();
  const double cpu = _ProcessCpuSeconds();
  for (int i = 0; i < 3; i++) {
    // Registers read at the attach are forgotten: each read asks the server.
    CDeviceDataManager::Instance()->InvalidateAll();
    const QString answer = handlers::Console("Target.GetReg (\"R1\")").lines.join("\n");
    EXPECT_TRUE(answer.contains("Could not read register R1: Protocol error: a reply of the GDB server expands beyond"))
        << answer.toStdString();
  }
  EXPECT_LT(_ProcessCpuSeconds() - cpu, 5.0);
  EXPECT_LT(_ResidentMiB() - before, 50);
  EXPECT_TRUE(handlers::WaitFor(
      [&] { return log.Text().find("Protocol error: a reply of the GDB server expands beyond") != std::string::npos; }))
      << log.Text();
  EXPECT_TRUE(GetDevice()->IsConnected());
  EXPECT_EQ(_lostAsked, 0);
  const handlers::RUN read = handlers::Console("Target.ReadU32 (0x20000000)");
  EXPECT_GE(read.result, 0) << read.lines.join("\n").toStdString();
  EXPECT_FALSE(read.lines.join("\n").contains("error")) << read.lines.join("\n").toStdString();
}

// A server that dies while the target is halted: the loss is told at once
// (no command has to run into a time-out first), once, naming the server,
// and the polls that follow say nothing more. The user keeps the session
// (answers No); one Debug.Stop ends it and Debug.Start is offered again.
TEST_F(GdbPeers, ServerThatDiesWhileHaltedIsReportedAtOnceAndOneStopEndsTheSession) {
  ASSERT_TRUE(script.Start("plain"));
  const pid_t server = script.Pid();
  const int port = script.Port();
  UseGdbPeer(script.Release(), port);
  Attach();
  if (HasFatalFailure()) return;
  TEST_LogCapture log;
  CMessageBox::ExecHook = [](CMessageBox* box) {
    if (box->windowTitle().contains("Target Connection Lost")) _lostAsked++;
    else ADD_FAILURE() << "unexpected box " << box->windowTitle().toStdString();
    box->OnButtonClicked(box->buttonBox->button(QDialogButtonBox::No));
  };
  ASSERT_EQ(kill(server, SIGKILL), 0);
  // No command runs: the close itself is noticed, not a time-out.
  ASSERT_TRUE(handlers::WaitFor([] { return _lostAsked > 0; }, 60000)) << log.Text();
  const std::string name = "Lost the connection to the GDB server at 127.0.0.1:" + std::to_string(port) +
                           ": the server closed the connection";
  EXPECT_NE(log.Text().find(name), std::string::npos) << log.Text();
  // Half a second of the device's polls: no second report, no repeated warning.
  QElapsedTimer quiet;
  quiet.start();
  handlers::WaitFor([&] { return quiet.elapsed() > 500; }, 2000);
  EXPECT_EQ(_lostAsked, 1);
  const std::string text = log.Text();
  size_t warnings = 0;
  for (size_t at = 0; (at = text.find("Invalid connection status received", at)) != std::string::npos; at++) warnings++;
  EXPECT_LE(warnings, 1u) << text;
  // The session kept: what asks the target says that the connection is lost.
  for (const char* line : {"Target.GetReg (\"R0\")", "Debug.IsHalted ()"}) {
    const handlers::RUN run = handlers::Console(line);
    EXPECT_TRUE(run.lines.join("\n").contains("Connection to target device lost")) << line << ": "
                                                                                      << run.lines.join("\n").toStdString();
  }
  handlers::Console("Debug.Stop ()");
  EXPECT_TRUE(handlers::WaitFor([] { return !GetDevice()->IsConnected() && APPVAR_Get(VAR_CONNECTED) == 0; }, 10000));
  QAction* start = CMD_GetAction(CMD_FindByName(QStringLiteral("Debug.Start")));
  ASSERT_NE(start, nullptr);
  EXPECT_TRUE(handlers::WaitFor([start] { return start->isEnabled(); }, 5000));
}

// A server that rejects every write: the download fails with the
// program/erase reason, naming the first address it could not write.
TEST_F(GdbPeers, RejectedWritesFailTheDownloadNamingTheAddress) {
  UseScript("refuse-writes");
  if (HasFatalFailure()) return;
  Attach();
  if (HasFatalFailure()) return;
  const auto segments = _Segments(elf);
  ASSERT_FALSE(segments.empty());
  TEST_LogCapture log;
  ASSERT_TRUE(Download());
  EXPECT_EQ(_peersFailedDialogs, 1);
  EXPECT_EQ(_peersFailedCode, -3);
  char text[80];
  snprintf(text, sizeof text, " bytes at 0x%llX failed", (unsigned long long)segments[0].first);
  const std::string printed = log.Text();
  EXPECT_NE(printed.find("Download failed: writing "), std::string::npos) << printed;
  EXPECT_NE(printed.find(text), std::string::npos) << printed;
  EXPECT_TRUE(GetDevice()->IsConnected());
}

// Hostile documents fail the connect with the reason in the log; the
// program stays up and connects to the simulated probe afterwards.
TEST_F(GdbPeers, HostileDocumentsFailTheConnectWithTheReason) {
  struct Case {
    const char* scenario;
    const char* error;
  } const cases[] = {
      {"deep-target", "Obtaining target.xml failed: target.xml: elements nested too deeply at position"},
      {"deep-memmap", "Obtaining target memory map failed: elements nested too deeply at position"},
      {"include-cycle", "Obtaining target.xml failed: the target description includes itself (target.xml -> c1.xml"},
      {"malformed-target", "Obtaining target.xml failed: target.xml: not well-formed XML ("},
      {"binary-target", "Obtaining target.xml failed: target.xml: "},
      {"huge-target", "Obtaining target.xml failed: the target description lists more than 10000 registers"},
      {"empty-target", "Obtaining target.xml failed: the target description names no registers"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scenario);
    UseScript(c.scenario);
    if (HasFatalFailure()) return;
    TEST_LogCapture log;
    handlers::Console("Debug.SetConnectMode (2)");
    handlers::Console("Debug.Start ()");
    EXPECT_TRUE(handlers::WaitFor([&] { return log.Text().find(c.error) != std::string::npos; }, 60000))
        << log.Text();
    EXPECT_TRUE(handlers::WaitFor([] { return !GetDevice()->IsConnected(); }));
    SimSession::TearDown();
    SetUp();
  }
}
