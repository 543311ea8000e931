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

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "foundation/types.h"

class CMainWindow;

// Readable failure messages for Qt texts.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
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

// Runs one expression inside a project-script function (replacing the loaded
// script) and returns its value as the script's int; *status (when given)
// the call status. The command the expression calls is enabled first
// while forcing is on (see SetForceEnabled); name it in command.
I64 Script(const QString& expression, int* status = nullptr);
I64 Script(const QString& command, const QString& expression, int* status = nullptr);

// Pumps Qt's events (device events included) until done() holds or the
// deadline passes; false on the deadline.
bool WaitFor(const std::function<bool()>& done, int timeoutMs = 20000);

// One configuration change the device reported: parameter id and value
// (0 for a text parameter).
typedef QPair<int, int> CONFIG_CHANGE;
// Waits until the device has run every configuration job posted so far and
// returns the changes it reported since the last call, in order.
QList<CONFIG_CHANGE> ConfigChanges();

// The lines the recording console printed since the last Take (echoes,
// error lines, parse errors).
QStringList TakePrinted();

// The demo fixture's files (built by the firmware build).
std::string Fixture(const char* name, const char* ext);

// The base of the tests that run a debug session on the simulated probe:
// the Cortex-M3 core plug-in selected, the fixture program open and set in
// the project, the project's device "VexoSim-CM3" on the USB host interface
// applied to the device. TearDown stops a session still connected.
class SimSession : public ::testing::Test {
 protected:
  explicit SimSession(const char* fixture = "demo_cm3_O0_dw5") : fixture_(fixture) {}
  void SetUp() override;
  void TearDown() override;
  // Debug.Start in connect mode 0 with the given reset mode; waits until
  // the start-up completed and the target halted (gtest failure otherwise).
  void Start(int resetMode);
  // Start (0), then Debug.Reset with the program in flash: waits for the
  // halt at the reset handler. (The start resets before its download, so
  // the PC it leaves was read from the erased vector table.)
  void StartAndReset();
  // Debug.Stop and the wait for the disconnect (nothing when not connected).
  static void Stop();
  // The address of a symbol of the program (nm), 0 when it has none.
  U64 Nm(const char* name) const;

  const char* fixture_;
  std::string elf;  // the program's path
};

}  // namespace handlers
