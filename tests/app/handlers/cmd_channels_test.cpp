// Semihosting, QVT, SWO and trace settings from the console and the socket:
// the system variables, the device's settings record and QVT search list,
// a recording semihosting handler, the terminal window's QVT capture, and
// the probe command the simulator receives for the trace data-line delays.
#include <optional>
#include <gtest/gtest.h>

#include "commands/cmdrun.h"
#include "common/services_guard.h"
#include "common/log_capture.h"
#include "device/device.h"
#include "foundation/app/appvars.h"
#include "foundation/app/cmdids.h"
#include "handlers_env.h"
#include "handlers_target.h"
#include "ui/mainwindow/cmd_hosts.h"
#include "ui/mainwindow/mainwindow.h"

namespace {

using handlers::ROW;

QStringList _channelCalls;
void _Semihost(bool on) { _channelCalls << (on ? QStringLiteral("semihosting on") : QStringLiteral("semihosting off")); }
void _SemihostSettings(const QString& text) { _channelCalls << QStringLiteral("settings ") + text; }
void _RestartSemihosting() { _channelCalls << QStringLiteral("restart semihosting"); }
void _RestartSWO() { _channelCalls << QStringLiteral("restart SWO"); }

class ChannelCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    _channelCalls.clear();
    hosts.semihostEnable = _Semihost;
    hosts.semihostSetSettings = _SemihostSettings;
    hosts.restartSemihosting = _RestartSemihosting;
    hosts.restartSWO = _RestartSWO;
    hostsGuard.emplace(CMDHOST_SetServices, CMDHOST_GetServices, &hosts);
  }
  void TearDown() override { hostsGuard.reset(); }
  // Runs the rows and returns the host calls they made, in order.
  static QStringList Calls(const std::vector<ROW>& rows, const char* table) {
    _channelCalls.clear();
    handlers::RunRows(rows, table);
    return _channelCalls;
  }
  CMDHOST_SERVICES hosts = {};
  std::optional<TEST_ServicesGuard<CMDHOST_SERVICES>> hostsGuard;
};

TEST_F(ChannelCommands, SemihostingSwitchesAndTakesSettings) {
  EXPECT_EQ(Calls({{"Project.SetSemihosting (1)", {"Project.SetSemihosting (1);"}, 0}}, "on"),
            (QStringList{"semihosting on", "semihosting on"}));
  // An unknown word is reported and switches off.
  EXPECT_EQ(Calls({{"Project.SetSemihosting (2)", {"Project.SetSemihosting (2);", "Invalid parameter."}, -1}},
                  "unknown"),
            (QStringList{"semihosting off", "semihosting off"}));
  EXPECT_EQ(Calls({{"Project.ConfigSemihosting (\"ModeBP=1, Vector=0x8\")",
                    {"Project.ConfigSemihosting (\"ModeBP=1, Vector=0x8\");"},
                    0}},
                  "config"),
            (QStringList{"settings ModeBP=1, Vector=0x8", "restart semihosting", "settings ModeBP=1, Vector=0x8",
                         "restart semihosting"}));
  EXPECT_TRUE(Calls({{"Project.SetSemihosting ()", {"Project.SetSemihosting();", "Wrong parameter count."}, -1},
                     {"Project.ConfigSemihosting (\"a\", \"b\")",
                      {"Project.ConfigSemihosting (\"a\", b);", "Wrong parameter count."},
                      -1}},
                    "count")
                  .isEmpty());
}

// Project.SetQVT switches the terminal window's capture, which tells each
// change once; a bad word changes nothing.
TEST_F(ChannelCommands, QvtSwitchAndSearchRanges) {
  ASSERT_NE(handlers::Window()->terminalWindow, nullptr);
  APPVAR_Set(VAR_QVT_ENABLED, 0);
  const struct Case {
    const char* line;
    int result;
    int enabled;
    int active, inactive;  // the terminal's lines
  } cases[] = {
      {"Project.SetQVT (1)", 0, 1, 1, 0},
      {"Project.SetQVT (1)", 0, 1, 0, 0},
      {"Project.SetQVT (0)", 0, 0, 0, 1},
      {"Project.SetQVT (7)", -1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    TEST_LogCapture log;
    EXPECT_EQ(handlers::Console(QLatin1String(c.line)).result, c.result) << c.line;
    EXPECT_EQ(APPVAR_Get(VAR_QVT_ENABLED), c.enabled) << c.line;
    EXPECT_EQ(log.Count("QVT active"), c.active) << c.line << log.Text();
    EXPECT_EQ(log.Count("QVT inactive"), c.inactive) << c.line << log.Text();
  }
  EXPECT_TRUE(_channelCalls.isEmpty()) << _channelCalls.join('|').toStdString();

  CDevice* device = GetDevice();
  ASSERT_EQ(device->SetConfigParam(DCP_QVT_SEARCH_RANGE_CNT, (I64)0), 0);
  handlers::RunRows(
      {
          {"Project.AddQVTSearchRange (0x20000000, 0x400)", {"Project.AddQVTSearchRange (0x20000000, 0x400);"}, 0},
          {"Project.AddQVTSearchRange (x, 0x400)",
           {"Project.AddQVTSearchRange (x, 0x400);", "Invalid parameter: x"},
           -1},
          // Above 32 bits: refused, not cut to a 16-byte range.
          {"Project.AddQVTSearchRange (0x20000000, 0x100000010)",
           {"Project.AddQVTSearchRange (0x20000000, 0x100000010);", "Invalid parameter: 0x100000010"},
           -1},
          {"Project.AddQVTSearchRange (0x20000000)",
           {"Project.AddQVTSearchRange (0x20000000);", "Wrong parameter count."},
           -1},
      },
      "ranges");
  DEV_CONFIG c = device->GetConfig();
  ASSERT_EQ(c.QVTSearchRangeCnt, 2);
  EXPECT_EQ(c.QVTSearchRanges[1].Start, 0x20000000u);
  EXPECT_EQ(c.QVTSearchRanges[1].Size, 0x400u);

  // 99 ranges are taken; the 100th is logged and the command succeeds.
  for (int i = 2; i < 99; i++)
    handlers::Console(QStringLiteral("Project.AddQVTSearchRange (0x%1, 0x100)").arg(0x30000000 + 0x100 * i, 0, 16));
  ASSERT_EQ(device->GetConfig().QVTSearchRangeCnt, 99);
  TEST_LogCapture log;
  const handlers::RUN full = handlers::Console(QStringLiteral("Project.AddQVTSearchRange (0x40000000, 0x100)"));
  EXPECT_EQ(full.result, 0);
  EXPECT_EQ(log.Count("Could not add QVT search range. Buffer full."), 1) << log.Text();
  c = device->GetConfig();
  EXPECT_EQ(c.QVTSearchRangeCnt, 99);
  EXPECT_EQ(c.QVTSearchRanges[98].Start, 0x30000000u + 0x100 * 98);
  ASSERT_EQ(device->SetConfigParam(DCP_QVT_SEARCH_RANGE_CNT, (I64)0), 0);
}

TEST_F(ChannelCommands, SwoSpeedsAndTheTraceSource) {
  APPVAR_Set(VAR_SWO_SPEED, 1000);
  APPVAR_Set(VAR_SWO_CPU_SPEED, 2000);
  // An unreadable speed keeps its value without an error.
  EXPECT_EQ(Calls({{"Project.ConfigSWO (\"fast\", \"72 MHz\")", {"Project.ConfigSWO (\"fast\", \"72 MHz\");"}, 0}},
                  "config"),
            (QStringList{"restart SWO", "restart SWO"}));
  EXPECT_EQ(APPVAR_Get(VAR_SWO_SPEED), 1000);
  EXPECT_EQ(APPVAR_Get(VAR_SWO_CPU_SPEED), 72000000);

  // On while the source is Trace Pins: the source becomes SWO through
  // Edit.SysVar.
  handlers::Console(QStringLiteral("Edit.SysVar VAR_TRACE_SOURCE TRACE_SOURCE_ETM"));
  ASSERT_EQ(APPVAR_Get(VAR_TRACE_SOURCE), 1);
  _channelCalls.clear();
  EXPECT_EQ(handlers::Console(QStringLiteral("Project.SetSWO (1, \"2 MHz\", \"max\")")).lines,
            QStringList{QStringLiteral("Project.SetSWO (1, \"2 MHz\", \"max\");")});
  EXPECT_EQ(APPVAR_Get(VAR_TRACE_SOURCE), 3);
  EXPECT_EQ(APPVAR_Get(VAR_SWO_SPEED), 2000000);
  EXPECT_EQ(APPVAR_Get(VAR_SWO_CPU_SPEED), 1000000);
  // On and staying on: capture restarts with the new speeds.
  EXPECT_EQ(Calls({{"Project.SetSWO (1, \"4 MHz\", \"72 MHz\")", {"Project.SetSWO (1, \"4 MHz\", \"72 MHz\");"}, 0}},
                  "stays on"),
            (QStringList{"restart SWO", "restart SWO"}));
  // Off while SWO: back to none.
  handlers::Console(QStringLiteral("Project.SetSWO (0, \"4 MHz\", \"72 MHz\")"));
  EXPECT_EQ(APPVAR_Get(VAR_TRACE_SOURCE), 0);
  // Off while Trace Pins: no source change and no restart.
  handlers::Console(QStringLiteral("Edit.SysVar VAR_TRACE_SOURCE TRACE_SOURCE_ETM"));
  EXPECT_TRUE(Calls({{"Project.SetSWO (0, \"1 MHz\", \"72 MHz\")", {"Project.SetSWO (0, \"1 MHz\", \"72 MHz\");"}, 0}},
                    "off")
                  .isEmpty());
  EXPECT_EQ(APPVAR_Get(VAR_TRACE_SOURCE), 1);
  handlers::Console(QStringLiteral("Edit.SysVar VAR_TRACE_SOURCE TRACE_SOURCE_NONE"));
}

TEST_F(ChannelCommands, RelayedSettingsReportTheirRefusal) {
  handlers::RunRows(
      {
          {"Project.SetTraceSource (\"Trace Buffer\")", {"Project.SetTraceSource (\"Trace Buffer\");"}, 0},
          // The refusal belongs to Edit.SysVar and reaches the caller too.
          {"Project.SetTraceSource (\"Smoke Signals\")",
           {"Project.SetTraceSource (\"Smoke Signals\");", "Invalid parameter: \"Smoke Signals\""},
           -1},
          {"Project.ConfigDisassembly (0x3)", {"Project.ConfigDisassembly (0x3);"}, 0},
          {"Project.SetMemZoneRunning (\"AHB-AP\")", {"Project.SetMemZoneRunning (\"AHB-AP\");"}, 0},
          {"Project.SetTraceSource ()", {"Project.SetTraceSource();", "Wrong parameter count."}, -1},
      },
      "relays");
  EXPECT_EQ(APPVAR_Get(VAR_TRACE_SOURCE), 2);
  EXPECT_EQ(APPVAR_GetText(VAR_MEM_ZONE_RUNNING), QStringLiteral("AHB-AP"));
  EXPECT_EQ(APPVAR_Get(VAR_DASM_FLAGS), 3);
  // Edit.SysVar keeps its own record of the last refusal.
  handlers::Console(QStringLiteral("Project.SetTraceSource (\"Smoke\")"));
  EXPECT_EQ(CMD_GetResult(CMD_EDIT_SYSVAR), -1);
  EXPECT_EQ(CMD_GetError(CMD_EDIT_SYSVAR), QStringLiteral("Invalid parameter: Smoke"));
  // A script sees the failure.
  EXPECT_EQ(handlers::Script(QStringLiteral("Project.SetTraceSource"), QStringLiteral("Project.SetTraceSource(\"Smoke\")")), -1);
  // The next Edit.SysVar of its own reports only what it did: the relayed
  // refusal is not printed again for it, nor given to a script.
  EXPECT_EQ(handlers::Console(QStringLiteral("Edit.SysVar VAR_TRACE_SOURCE TRACE_SOURCE_NONE")).lines,
            QStringList({"Edit.SysVar (VAR_TRACE_SOURCE, TRACE_SOURCE_NONE);"}));
  handlers::Console(QStringLiteral("Project.SetTraceSource (\"Smoke\")"));
  EXPECT_EQ(handlers::Script(QStringLiteral("Edit.SysVar"), QStringLiteral("Edit.SysVar(VAR_DASM_FLAGS, 0)")), 0);
  handlers::Console(QStringLiteral("Edit.SysVar VAR_MEM_ZONE_RUNNING \"\""));
  handlers::Console(QStringLiteral("Edit.SysVar VAR_DASM_FLAGS 0"));
}

TEST_F(ChannelCommands, TraceTimingAndTraceFile) {
  handlers::DisconnectTarget();
  handlers::RunRows(
      {
          {"Project.SetTraceTiming (0, 149, -149, 1000)", {"Project.SetTraceTiming (0, 149, -149, 1000);"}, 0},
          {"Project.SetTraceTiming (0x10, 0, 0, 0)", {"Project.SetTraceTiming (0x10, 0, 0, 0);", "Invalid parameter."}, -1},
          {"Project.SetTraceTiming (1, 2, 3)", {"Project.SetTraceTiming (1, 2, 3);", "Wrong parameter count."}, -1},
      },
      "timing");
  EXPECT_EQ(APPVAR_Get(VAR_TRACE_PORT_DELAY_0), 0);
  EXPECT_EQ(APPVAR_Get(VAR_TRACE_PORT_DELAY_0 + 1), 100);
  EXPECT_EQ(APPVAR_Get(VAR_TRACE_PORT_DELAY_0 + 2), -100);
  EXPECT_EQ(APPVAR_Get(VAR_TRACE_PORT_DELAY_0 + 3), 1000);

  const QString path = handlers::TempDir() + QStringLiteral("/trace/capture.bin");
  const QString valid = QStringLiteral("Project.SetTraceFile (\"%1\", 1000, 1)").arg(path);
  const QString hexSize = QStringLiteral("Project.SetTraceFile (\"%1\", 0x100, 0)").arg(path);
  handlers::RunRows(
      {
          {valid.toUtf8().constData(), {valid + QLatin1Char(';')}, 0},
          {"Project.SetTraceFile (\"\", 0, 0)", {"Project.SetTraceFile (\"\", 0, 0);"}, 0},
          // The path stays stored when the size is refused.
          {hexSize.toUtf8().constData(), {hexSize + QLatin1Char(';'), QStringLiteral("Invalid parameter: 0x100")}, -1},
      },
      "trace file");
  EXPECT_EQ(APPVAR_GetText(VAR_TRACE_FILE_PATH), path);
  EXPECT_EQ(APPVAR_Get(VAR_TRACE_FILE_MAX_SIZE), 0);
  EXPECT_EQ(APPVAR_Get(VAR_TRACE_FILE_KEEP_START), 0);
  const handlers::RUN keep = handlers::Console(QStringLiteral("Project.SetTraceFile (\"%1\", 5000, 3)").arg(path));
  EXPECT_EQ(keep.result, -1);
  EXPECT_EQ(keep.lines.value(1), QStringLiteral("Invalid parameter: 3"));
  EXPECT_EQ(APPVAR_Get(VAR_TRACE_FILE_MAX_SIZE), 5000);
}

TEST_F(ChannelCommands, TraceTimingReachesAConnectedProbe) {
  handlers::ConnectTarget();
  TEST_LogCapture log;
  EXPECT_EQ(handlers::Console(QStringLiteral("Project.SetTraceTiming (0, 149, -149, 1000)")).result, 0);
  const std::string sent = "Executed Vexo command \"TraceSampleAdjust TD0 = 0 TD1 = 100 TD2 = -100 TD3 = 1000\"";
  EXPECT_TRUE(handlers::WaitFor([&log, &sent] { return log.Count(sent) == 1; })) << log.Text();

  const QString path = handlers::TempDir() + QStringLiteral("/trace/connected.bin");
  const handlers::RUN file = handlers::Console(QStringLiteral("Project.SetTraceFile (\"%1\", 1000, 1)").arg(path));
  EXPECT_EQ(file.result, 0);
  EXPECT_EQ(log.Count("Trace file not yet supported. Support will be added soon."), 1) << log.Text();
  EXPECT_EQ(APPVAR_GetText(VAR_TRACE_FILE_PATH), path);
  EXPECT_EQ(APPVAR_Get(VAR_TRACE_FILE_KEEP_START), 1);
}

}  // namespace
