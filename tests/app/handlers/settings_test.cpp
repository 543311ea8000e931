// The target connection settings commands against what the device thread
// stores: its configuration record and the changes it reports, in order.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QApplication>
#include <QTimer>

#include "device/device.h"
#include "device/gdb/gdbsession.h"
#include "device/probeapi.h"
#include "foundation/app/appvars.h"
#include "handlers_env.h"
#include "ui/dialogs/deviceselectdialog.h"

namespace {

using handlers::CONFIG_CHANGE;

// One command line with everything it is expected to cause. In the rows below a result of 0 goes
// with the echo alone, and -1 with the echo followed by one error message.
struct SETTING_ROW {
  const char* line;
  // The echo comes first and is the command as parsed, not as typed: it gains a semicolon, and an
  // empty argument list loses the space before its parentheses.
  QStringList lines;
  I64 result;
  QList<CONFIG_CHANGE> changes;  // what the device reports, in order
};

// Each row from the console, then from the socket: both post the same jobs.
void _RunSettings(const std::vector<SETTING_ROW>& rows, const char* table) {
  // Reading the changes also empties the record, so this discards whatever ran earlier and the
  // first row is compared with its own changes only.
  handlers::ConfigChanges();
  // Rows share one device and run in order, so a setting made by one row stays in the
  // configuration until a later row replaces it. The checks after each table rely on this.
  for (const SETTING_ROW& r : rows) {
    const handlers::RUN console = handlers::Console(QString::fromUtf8(r.line));
    EXPECT_EQ(console.lines, r.lines) << table << ": " << r.line;
    EXPECT_EQ(console.result, r.result) << table << ": " << r.line;
    EXPECT_EQ(handlers::ConfigChanges(), r.changes) << table << ": " << r.line;
    // The second run sets values the device already holds and still expects the same list, so a
    // change is reported for each accepted command, not only when the value differs.
    const handlers::RUN socket = handlers::Socket(QByteArray(r.line));
    EXPECT_EQ(socket.lines, r.lines) << table << " (socket): " << r.line;
    EXPECT_EQ(socket.result, r.result) << table << " (socket): " << r.line;
    EXPECT_EQ(handlers::ConfigChanges(), r.changes) << table << " (socket): " << r.line;
  }
}

// A bare number is in kHz, so "4000" becomes 4000000 Hz. Values in Hz go to the nearest kHz with a
// half rounded down and 1000 as the least non-zero result: 300 gives 1000, 1500 gives 1000, 1501
// gives 2000. Zero stays 0, and 65535 Hz is kept exact because it equals the value stored for
// adaptive speed.
TEST(ConnectionSettings, InterfaceSpeed) {
  _RunSettings(
      {
          {"Project.SetTIFSpeed (\"4000\")", {"Project.SetTIFSpeed (\"4000\");"}, 0, {{DCP_TIF_SPEED, 4000000}}},
          {"Project.SetTIFSpeed (\"4 MHz\")", {"Project.SetTIFSpeed (\"4 MHz\");"}, 0, {{DCP_TIF_SPEED, 4000000}}},
          {"Project.SetTIFSpeed (\"aDaPtIvE\")", {"Project.SetTIFSpeed (\"aDaPtIvE\");"}, 0, {{DCP_TIF_SPEED, 0xFFFF}}},
          {"Project.SetTIFSpeed (\"65535 Hz\")", {"Project.SetTIFSpeed (\"65535 Hz\");"}, 0, {{DCP_TIF_SPEED, 0xFFFF}}},
          {"Project.SetTIFSpeed (\"300 Hz\")", {"Project.SetTIFSpeed (\"300 Hz\");"}, 0, {{DCP_TIF_SPEED, 1000}}},
          {"Project.SetTIFSpeed (\"1500 Hz\")", {"Project.SetTIFSpeed (\"1500 Hz\");"}, 0, {{DCP_TIF_SPEED, 1000}}},
          {"Project.SetTIFSpeed (\"1501 Hz\")", {"Project.SetTIFSpeed (\"1501 Hz\");"}, 0, {{DCP_TIF_SPEED, 2000}}},
          {"Project.SetTIFSpeed (\"0\")", {"Project.SetTIFSpeed (\"0\");"}, 0, {{DCP_TIF_SPEED, 0}}},
          // kHz that would wrap past 32 bits is refused, not wrapped.
          {"Project.SetTIFSpeed (\"18446744073709551\")",
           {"Project.SetTIFSpeed (\"18446744073709551\");", "Invalid number."}, -1, {}},
          {"Project.SetTIFSpeed (\"fast\")", {"Project.SetTIFSpeed (\"fast\");", "Invalid number."}, -1, {}},
      },
      "speed");
  // The 0 comes from the last accepted row; the two refused rows after it must leave the stored
  // speed alone.
  EXPECT_EQ(GetDevice()->GetConfig().TIFSpeed, 0);
  // Scripts are a third way in. The stored speed is 0 at this point, so the 4000000 read next can
  // only come from this call.
  EXPECT_EQ(handlers::Script("Project.SetTIFSpeed(\"4 MHz\")"), 0);
  EXPECT_EQ(GetDevice()->GetConfig().TIFSpeed, 4000000);
}

// Choosing USB rewrites the serial number and its use flag each time, so an earlier selection
// cannot linger. Choosing IP without a host posts the interface alone. The text of a refusal
// depends on the argument count: the rejected name is appended only when a second argument is
// given.
TEST(ConnectionSettings, HostInterface) {
  _RunSettings(
      {
          {"Project.SetHostIF (\"USB\")", {"Project.SetHostIF (\"USB\");"}, 0,
           {{DCP_HOST_IF, 1}, {DCP_USB_SERIAL_NO, 0}, {DCP_USE_SERIAL_NO, 0}}},
          {"Project.SetHostIF (\"USB\", \"0x1234\")", {"Project.SetHostIF (\"USB\", \"0x1234\");"}, 0,
           {{DCP_HOST_IF, 1}, {DCP_USB_SERIAL_NO, 0x1234}, {DCP_USE_SERIAL_NO, 1}}},
          // A bad serial number still posts the interface and clears the selection.
          {"Project.SetHostIF (\"USB\", \"12 ab\")",
           {"Project.SetHostIF (\"USB\", \"12 ab\");", "Invalid parameter: \"12 ab\""}, -1,
           {{DCP_HOST_IF, 1}, {DCP_USB_SERIAL_NO, 0}, {DCP_USE_SERIAL_NO, 0}}},
          {"Project.SetHostIF (\"IP\")", {"Project.SetHostIF (\"IP\");"}, 0, {{DCP_HOST_IF, 2}}},
          {"Project.SetHostIF (\"IP\", \"10.0.0.7\")", {"Project.SetHostIF (\"IP\", \"10.0.0.7\");"}, 0,
           {{DCP_HOST_IF, 2}, {DCP_HOST_NAME, 0}}},
          // A number that names no interface is refused like an unknown word.
          {"Project.SetHostIF (\"3\")", {"Project.SetHostIF (\"3\");", "Unknown host interface."}, -1, {}},
          {"Project.SetHostIF (\"0\", \"x\")", {"Project.SetHostIF (\"0\", \"x\");", "Unknown host interface: 0"}, -1, {}},
          {"Project.SetHostIF (\"FireWire\")", {"Project.SetHostIF (\"FireWire\");", "Unknown host interface."}, -1, {}},
      },
      "host interface");
  EXPECT_EQ(PROBEAPI_Backend(), &VexoProbeBackend);
  // A text setting is reported with value 0, so the host name itself has to be read from the
  // configuration. The refused rows that followed have not disturbed it.
  EXPECT_EQ(QString(GetDevice()->GetConfig().HostName), "10.0.0.7");

  handlers::ConfigChanges();
  handlers::Console("Project.SetHostIF (\"GDB_Server\")");
  EXPECT_EQ(handlers::ConfigChanges(), QList<CONFIG_CHANGE>({{DCP_HOST_IF, 4}}));
  // Selecting the GDB server also swaps the probe backend, which USB and IP leave at the Vexo one.
  EXPECT_NE(PROBEAPI_Backend(), &VexoProbeBackend);
  U32 ip = 0;
  U16 port = 0;
  // With no host given, the server address falls back to loopback and port 2331. Both variables
  // start at zero, so the expected values must have been filled in by this call.
  GDB_GetServerAddress(&ip, &port);
  EXPECT_EQ(ip, 0x7F000001u);
  EXPECT_EQ(port, 2331);
  handlers::Console("Project.SetHostIF (\"GDB_Server\", \"localhost:3333\")");
  EXPECT_EQ(handlers::ConfigChanges(), QList<CONFIG_CHANGE>({{DCP_HOST_IF, 4}, {DCP_GDB_SERVER_HOST_NAME, 0}}));
  GDB_GetServerAddress(&ip, &port);
  EXPECT_EQ(port, 3333);
  // Going back to USB restores the Vexo backend, which later tests would otherwise find replaced.
  // The changes this causes are then dropped.
  EXPECT_EQ(handlers::Script("Project.SetHostIF(\"USB\", \"\")"), 0);
  EXPECT_EQ(PROBEAPI_Backend(), &VexoProbeBackend);
  handlers::ConfigChanges();
}

// Interfaces are accepted by name in any case or by number. For the scan chain, the
// multiple-targets flag is derived: (0, 5) sets it because one value is non-zero, (0, 0) clears
// it. If both values are refused, the message names the second. One malformed flash loader entry
// rejects the whole list, and a trailing semicolon counts as such an entry.
TEST(ConnectionSettings, TargetInterfaceScanChainAndLoaders) {
  _RunSettings(
      {
          {"Project.SetTargetIF (\"swd\")", {"Project.SetTargetIF (\"swd\");"}, 0, {{DCP_TARGET_IF, 1}}},
          {"Project.SetTargetIF (\"2\")", {"Project.SetTargetIF (\"2\");"}, 0, {{DCP_TARGET_IF, 2}}},
          {"Project.SetTargetIF (\"JTAG\")", {"Project.SetTargetIF (\"JTAG\");"}, 0, {{DCP_TARGET_IF, 0}}},
          {"Project.SetTargetIF (\"USB2\")", {"Project.SetTargetIF (\"USB2\");", "Unknown target interface."}, -1, {}},
          {"Project.SetJTAGConfig (0, 5)", {"Project.SetJTAGConfig (0, 5);"}, 0,
           {{DCP_DR_PRE, 0}, {DCP_IR_PRE, 5}, {DCP_MULTIPLE_TARGETS, 1}}},
          {"Project.SetJTAGConfig (0, 0)", {"Project.SetJTAGConfig (0, 0);"}, 0,
           {{DCP_DR_PRE, 0}, {DCP_IR_PRE, 0}, {DCP_MULTIPLE_TARGETS, 0}}},
          // The first value stands although the second is refused; with
          // both refused nothing is posted.
          {"Project.SetJTAGConfig (3, -1)", {"Project.SetJTAGConfig (3, -1);", "Invalid parameter: -1"}, -1,
           {{DCP_DR_PRE, 3}, {DCP_MULTIPLE_TARGETS, 1}}},
          {"Project.SetJTAGConfig (1000000001, 2000000000)",
           {"Project.SetJTAGConfig (1000000001, 2000000000);", "Invalid parameter: 2000000000"}, -1, {}},
          {"Project.SetFlashLoader (\"0x0=Fast\")", {"Project.SetFlashLoader (\"0x0=Fast\");"}, 0,
           {{DCP_FLASH_LOADER, 0}}},
          {"Project.SetFlashLoader (\"0x0=Fast;\")",
           {"Project.SetFlashLoader (\"0x0=Fast;\");", "Invalid flash loader configuration: Missing or excessive \"=\"."},
           -1, {}},
          {"Project.SetFlashLoader (\"0x0=Fast;bank=Slow\")",
           {"Project.SetFlashLoader (\"0x0=Fast;bank=Slow\");", "Invalid flash loader configuration: Invalid address."},
           -1, {}},
          {"Project.SetFlashLoader (\"\")",
           {"Project.SetFlashLoader (\"\");", "Invalid flash loader configuration."}, -1, {}},
      },
      "target interface");
  EXPECT_EQ(QString(GetDevice()->GetConfig().FlashLoader), "0x0=Fast");
  // The 3 was stored by the half-refused (3, -1) row, and the fully refused row after it did not
  // overwrite it.
  EXPECT_EQ(GetDevice()->GetConfig().DRPre, 3);
}

TEST(ConnectionSettings, DeviceScriptAndLogFile) {
  const QString log = handlers::TempDir() + "/probe logs/new/vexo.log";
  // The row keeps only a raw pointer to its command, so these bytes need a named variable that
  // outlives the table run.
  const QByteArray logLine = ("Project.SetVexoLogFile (\"" + log + "\")").toUtf8();
  _RunSettings(
      {
          {"Project.SetDevice (\"VexoSim-CM3\")", {"Project.SetDevice (\"VexoSim-CM3\");"}, 0,
           {{DCP_DEVICE_INDEX, GetDevice()->GetDeviceIndex("VexoSim-CM3")}, {DCP_DEVICE_NAME, 0}}},
          {"Project.SetVexoScript ()", {"Project.SetVexoScript();", "File not found. "}, -1, {}},
          {"Project.SetVexoScript (\"/nowhere/x.vexoscript\")",
           {"Project.SetVexoScript (\"/nowhere/x.vexoscript\");", "File not found. /nowhere/x.vexoscript"}, -1, {}},
          {logLine.constData(), {"Project.SetVexoLogFile (\"" + log + "\");"}, 0, {{DCP_VEXO_LOG_FILE, 0}}},
          {"Project.SetVexoLogFile ()", {"Project.SetVexoLogFile();", "Invalid filename. "}, -1, {}},
      },
      "device and files");
  // Nothing in this test makes the directory, so finding it shows that setting the log file
  // creates missing parent folders.
  EXPECT_TRUE(QDir(handlers::TempDir() + "/probe logs/new").exists());
  EXPECT_EQ(QString(GetDevice()->GetConfig().DeviceName), "VexoSim-CM3");
  EXPECT_EQ(QString(GetDevice()->GetConfig().VexoLogFile), log);
  // Without a name the device selection dialog asks; cancelled, the run is
  // aborted: echoed, no error (once from the console, once from the socket).
  int cancelled = 0;
  // The modal dialog holds up the command until it is closed, so the cancelling has to come from a
  // timer that fires inside the dialog's own event loop. It is declared after the counter its
  // callback refers to, and so is destroyed first.
  QTimer cancel;
  cancel.setInterval(20);
  QObject::connect(&cancel, &QTimer::timeout, [&cancelled] {
    // The cast gives null when no modal window is open or when it is of another type, so such
    // ticks do nothing and only real cancellations are counted.
    if (auto* d = qobject_cast<CDeviceSelectionDialog*>(QApplication::activeModalWidget())) {
      d->reject();
      cancelled++;
    }
  });
  // This must come before the run below, which would otherwise wait on the open dialog.
  cancel.start();
  _RunSettings({{"Project.SetDevice ()", {"Project.SetDevice();"}, 0, {}}}, "device dialog");
  EXPECT_EQ(cancelled, 2);
}

}  // namespace
