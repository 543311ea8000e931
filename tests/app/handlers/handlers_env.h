// handlers_env.h: the harness of the command-handler tests. One process
// holds the real main window (offscreen) with the device thread on the
// simulated probe library, the real project, script and system-variable
// layers over a temporary settings folder, a recording console that echoes
// commands as the console window does, and the automation server on a free
// port with a loopback client. Every row of a table runs as a console line
// and as a socket line; both must print the same lines.
// Thread rule: GUI thread only (the client socket is read on it too).
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFont>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <ostream>
#include <string>
#include <sys/types.h>
#include <vector>

class QWidget;

#include "common/qstring_print.h"
#include "foundation/types.h"

class CMainWindow;
class CWindow;

// Readable failure messages for Qt texts.
inline void PrintTo(const QStringList& list, std::ostream* os) {
  *os << '{';
  for (int i = 0; i < list.size(); i++) *os << (i ? ", \"" : "\"") << list[i].toStdString() << '"';
  *os << '}';
}

namespace handlers {

// The shown main window whose start-up continuation has run.
CMainWindow* Window();
// The temporary folder of this run (settings, projects, copies).
QString TempDir();

// What one line printed and the command's stored result after it ran.
struct RUN {
  QStringList lines;  // console lines, in order
  I64 result = 0;     // the result of the line's command, 0 when none
  I32 id = -1;        // the command the line named, -1 when it parsed to none
};

// Puts the recording console's print and console tables back, as main()
// installed them; a test that installs the program's own tables
// (APP_InstallServices) calls it before it ends.
void InstallRecorders();

// Whether the runners set the enabled marker of the line's command before
// they run it (default on): the tables test the slots, while the markers
// follow the session state and are tested on their own.
void SetForceEnabled(bool on);

// Runs a line through the console parser; the lines the recording console
// printed meanwhile.
RUN Console(const QString& line);
// Sends a line to the automation server and reads the lines it sends back
// for it (raw bytes may be anything, for malformed input).
RUN Socket(const QByteArray& line);
// Runs both and checks that they printed the same (gtest failures name the
// line); the console run's outcome.
RUN Both(const QString& line);

// One table row: a line, the lines it must print and the result it must
// leave; an empty expected list is not checked when anyLines is set.
struct ROW {
  const char* line;
  QStringList lines;
  I64 result;
};
// Runs each row from the console and the socket and checks it.
void RunRows(const std::vector<ROW>& rows, const char* table);

// Runs one expression inside a project-script function (the loaded script
// is replaced for the call and loaded again after it) and returns its value
// as the script's int; *status (when given) the call status. The command the
// expression calls is enabled first while forcing is on (see
// SetForceEnabled); name it in command.
I64 Script(const QString& expression, int* status = nullptr);
I64 Script(const QString& command, const QString& expression, int* status = nullptr);

// Pumps Qt's events (device events included) until done() holds or the
// deadline passes; false on the deadline.
bool WaitFor(const std::function<bool()>& done, int timeoutMs = 20000);

// Runs a console line that makes the target halt (a continue, a step, a
// reset) and waits until it has halted where arrived() holds (after a new
// run when newRun) and the halt's reports have reached every listener: the
// call stack of that halt is published (it unwinds on every halt, its window
// open or not) and the event that published it is handled. False on the
// deadline.
bool RunToReportedHalt(const QString& line, const std::function<bool()>& arrived = nullptr, bool newRun = true);

// The device's halt-side events and the call stack's completed unwinds as
// they arrive on the GUI thread, for a failed wait's account: each event
// with the PC it carries, the device's PC, halt-handled and running flags
// and generation at that moment; each unwind with its frame count and frame
// 0's PC. Listens from its construction to its end.
class HaltTrace {
 public:
  HaltTrace();
  ~HaltTrace();
  HaltTrace(const HaltTrace&) = delete;
  HaltTrace& operator=(const HaltTrace&) = delete;
  std::string Text() const;

 private:
  struct Impl;
  Impl* m_impl;
};

// One configuration change the device reported: parameter id and value
// (0 for a text parameter).
typedef QPair<int, int> CONFIG_CHANGE;
// Waits until the device has run every configuration job posted so far and
// returns the changes it reported since the last call, in order.
QList<CONFIG_CHANGE> ConfigChanges();

// Waits until the device thread has run every job queued before the call,
// in every ring, and the listeners have handled their reports: a job of the
// lowest ring is taken only once the others are empty, and the device
// reports in the order it runs. The configuration changes reported stay for
// ConfigChanges. False on the deadline.
bool DeviceRoundTrip();

// The text font set to "Sans, 13, Normal" by its command and the column
// resize on expand turned over, for a window made afterwards to show; both
// put back when the test ends. `resize` is the preference before.
struct FONT_AND_PREFERENCE_CHANGE {
  FONT_AND_PREFERENCE_CHANGE();
  ~FONT_AND_PREFERENCE_CHANGE();
  FONT_AND_PREFERENCE_CHANGE(const FONT_AND_PREFERENCE_CHANGE&) = delete;
  FONT_AND_PREFERENCE_CHANGE& operator=(const FONT_AND_PREFERENCE_CHANGE&) = delete;
  I64 resize;
  bool fontSet;  // the font command succeeded
 private:
  QFont font;  // the application font before
};

// The window's dock made floating at the given size and shown (a window in
// a dock nobody shows is never painted); false, with a gtest failure, when
// the window has no dock.
bool ShowFloating(QWidget* window, int width, int height);

// The lines the recording console printed since the last Take (echoes,
// error lines, parse errors).
QStringList TakePrinted();

// The application log file's text written while one lives (the lines only
// the log file gets, such as the event functions run): the file open at
// the start, else one in the test folder for the time being.
class LogFileTail {
 public:
  LogFileTail();
  ~LogFileTail();
  LogFileTail(const LogFileTail&) = delete;
  LogFileTail& operator=(const LogFileTail&) = delete;
  QString Text() const;

 private:
  QString path_, saved_;
  qint64 from_ = 0;
  bool opened_ = false;
};

// The demo fixture's files (built by the firmware build).
std::string Fixture(const char* name, const char* ext);
// The line of a demo firmware source where a text first occurs (1-based),
// read from the file itself; 0 when absent.
U32 DemoSourceLine(const char* file, const char* text);

// QEMU's command line for a program: the board the fixtures are built for,
// halted before the first instruction, no devices; "-gdb" is added by the
// caller. The twin gdb-multiarch scripts run on and the stub a session
// connects to are started alike.
std::vector<std::string> QemuArgs(const std::string& program);

// The base of the tests that run a debug session on the simulated probe:
// the Cortex-M3 core plug-in selected, the fixture program open and set in
// the project, the project's device "VexoSim-CM3" on the USB host interface
// applied to the device. TearDown stops a session still connected, drops
// the message-box hook, puts connect mode 0, reset mode 1 and the USB host
// interface back, stops a QEMU UseQemu started and puts the GDB server
// address, the start-up's break and completion points and the project's
// register description files back.
class SimSession : public ::testing::Test {
 protected:
  explicit SimSession(const char* fixture = "demo_cm3_O0_dw5") : fixture_(fixture) {}
  void SetUp() override;
  void TearDown() override;
  // Debug.Start in connect mode 0 with the given reset mode; waits until
  // the start-up completed and the target halted (gtest failure otherwise).
  void Start(int resetMode);
  // The start with start-up breaking and completing at main: the program's
  // start-up code has run, so no RAM holds what an earlier program or run
  // left there (a reset keeps RAM, as on a board).
  void StartAtMain();
  // The session on the simulator, or on QEMU started with qemuArgs when
  // they are given, with start-up breaking at main: waits for the halt
  // there (gtest failure otherwise).
  void StartTwinAtMain(const std::vector<std::string>& qemuArgs);
  // StartAndReset, then a run to main (a breakpoint there, cleared at the
  // halt) and the RTOS program's tick rate written to g_tick_hz.
  void StartAtMainWithTick(U32 tickHz);
  // Start (0), then Debug.Reset with the program in flash: waits for the
  // halt at the reset handler. (The start resets before its download, so
  // the PC it leaves was read from the erased vector table.)
  void StartAndReset();
  // Debug.Stop and the wait for the disconnect (nothing when not connected).
  static void Stop();
  // The address of a symbol of the program (nm), 0 when it has none.
  U64 Nm(const char* name) const;
  // The start-up breaks at main and completes there.
  static void BreakAtMain();
  // The core plug-in of another simulated core selected and the project's
  // device set to the probe library's device of it (gtest failure otherwise).
  static void UseCore(U32 core, const char* device);
  // A message box nobody expects would wait for a user: it is rejected and
  // fails the test.
  static void FailOnMessageBoxes();
  // QEMU started with a program (empty: the session's), its GDB stub on a
  // free loopback port, the project's host interface "GDB_Server" pointing
  // at it and applied (gtest failure otherwise). The caller skips when QEMU
  // is missing (HaveQemu).
  void UseQemu(const std::string& program = std::string());
  // A GDB server the test started (its process id, its loopback port) as
  // the project's host interface, stopped by TearDown as QEMU is.
  void UseGdbPeer(pid_t pid, int port);
  // qemu-system-arm and gdb-multiarch are on this machine.
  static bool HaveQemu();

  const char* fixture_;
  std::string elf;  // the program's path
  pid_t qemu = -1;  // the QEMU UseQemu started, -1 none
  std::string gdbServer;  // the GDB server address before UseQemu
  QByteArray gdbHostName; // and the device's setting of it
  std::string gdbLog;     // the packet log of the QEMU session, shown when the test failed
  I64 breakAt_ = 0;           // the start-up's break and completion points
  I64 completionPoint_ = 0;   // before the test (BreakAtMain changes them)
  QList<QPair<QPointer<CWindow>, int>> formats_;  // each window's display format before the test
};

}  // namespace handlers
