// The session, download, project, settings and variable commands refused
// with no arguments, one argument too many and malformed arguments (a
// number that is none, an unknown constant or name, an unterminated quote, a
// bad escape, 10,000 characters, bytes that are no UTF-8 over the socket),
// and random lines made of such pieces: each prints its error (or returns
// -1) and the system variables, the device's settings and configuration
// jobs, the probe's state and the project stay as they were.
#include <gtest/gtest.h>

#include <QMutexLocker>
#include <cstring>
#include <random>
#include <vector>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "device/device.h"
#include "device/probeapi.h"
#include "foundation/app/appvars.h"
#include "handlers_env.h"
#include "handlers_target.h"
#include "project/project.h"
#include "project/sysvar.h"
#include "proginfo/proginfo.h"
#include "refusals.h"
#include "script/scrhost.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/widgets/helpers.h"
#include "ui/widgets/inputdialog.h"
#include "ui/widgets/messagebox.h"

namespace {

// What a command lets through (see refusals.h): a run without arguments (a
// dialog, or an empty text that clears a setting), more arguments than the
// prototype (no count check: the extra ones are ignored), any text (a
// device name or a probe command is the probe's to judge when it is used;
// an index that is no number opens nothing). CONSOLE_ONLY: disabled while
// connected, which the automation server checks before the arguments.
using handlers::ANY_TEXT_OK;
using handlers::EXTRA_OK;
using handlers::NO_ARGS_OK;
enum { CONSOLE_ONLY = handlers::REFUSAL_TABLE_FLAGS };

struct SESSION_COMMAND {
  const char* name;
  int optional;  // arguments the slot takes beyond the prototype
  int allowed = 0;
};
const SESSION_COMMAND kSessionCommands[] = {
    {"Debug.Start", 0},         {"Debug.Stop", 0},           {"Debug.Connect", 0},
    {"Debug.Disconnect", 0},    {"Debug.Reset", 0},          {"Debug.SetConnectMode", 0},
    {"Debug.SetResetMode", 0},  {"Debug.Download", 0},       {"Debug.StepInto", 0},
    {"Debug.StepOver", 0},      {"Debug.StepOut", 0},        {"Debug.SetNextPC", 0},
    {"Debug.SetNextStatement", 0}, {"Debug.RunTo", 0},       {"Debug.ReadIntoInstCache", 0},
    {"Exec.Connect", 0},        {"Exec.Reset", 0},           {"Exec.Command", 0, ANY_TEXT_OK},
    {"Exec.Download", 0},       {"Exec.AddCommandOnOpen", 0, ANY_TEXT_OK},
    {"Project.SetDevice", 0, NO_ARGS_OK | ANY_TEXT_OK},      {"Project.SetFlashLoader", 0},
    {"Project.SetVexoScript", 0, NO_ARGS_OK},                {"Project.SetVexoLogFile", 0, NO_ARGS_OK | ANY_TEXT_OK},
    {"Project.SetHostIF", 0},   {"Project.SetTargetIF", 0},  {"Project.SetTIFSpeed", 0},
    {"Project.SetJTAGConfig", 0, CONSOLE_ONLY},
    {"Edit.SysVar", 1, EXTRA_OK}, {"Edit.Preference", 2, EXTRA_OK}, {"Elf.GetExprValue", 0},
    {"File.Open", 0, NO_ARGS_OK}, {"File.Load", 0, NO_ARGS_OK},
};

// Everything a refused command must leave alone.
struct SESSION_STATE {
  std::vector<I64> sysvars;
  std::string settingsXml;
  bool connected = false, halted = false;
  U32 pc = 0;
  QString program, project;
  bool operator==(const SESSION_STATE& o) const {
    return sysvars == o.sysvars && settingsXml == o.settingsXml && connected == o.connected && halted == o.halted &&
           pc == o.pc && program == o.program && project == o.project;
  }
  QString Diff(const SESSION_STATE& o) const {
    QStringList d;
    for (size_t i = 0; i < sysvars.size() && i < o.sysvars.size(); i++)
      if (sysvars[i] != o.sysvars[i]) d << QStringLiteral("system variable %1").arg(i);
    if (settingsXml != o.settingsXml) d << "settings XML";
    if (connected != o.connected || halted != o.halted || pc != o.pc) d << "probe state";
    if (program != o.program || project != o.project) d << "project";
    return d.join(QStringLiteral(", "));
  }
};

SESSION_STATE SessionSnapshot() {
  SESSION_STATE s;
  for (int i = 0; i < APPVAR_COUNT; i++) s.sysvars.push_back(SYSVAR_GetValueByIndex(i));
  s.settingsXml = GetDevice()->GetSettingsXml();
  {
    s.connected = PROBEAPI_IsConnected() == 1;
    s.halted = PROBEAPI_IsHalted() == 1;
    s.pc = PROBEAPI_ReadReg(15);
  }
  s.program = CProject::Instance()->GetProgramFile();
  s.project = SCR_GetProjectFilePath();
  return s;
}

class SessionRobustness : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    QMutexLocker lock(&ProgramInfoMutex);
    ELF_Open(QString::fromStdString(handlers::Fixture("demo_cm3_O0_dw5", ".elf")));
  }
  static void TearDownTestSuite() {
    handlers::DisconnectTarget();
    QMutexLocker lock(&ProgramInfoMutex);
    ELF_Close();
  }
  void SetUp() override {
    handlers::ConnectTarget();
    handlers::ConfigChanges();
    // A dialog or question would wait for a user: none may show.
    CMessageBox::ExecHook = [](CMessageBox* box) {
      ADD_FAILURE() << "unexpected box " << box->windowTitle().toStdString();
      box->reject();
    };
    // Open dialogs and prompts answer "cancel".
    GUI_OpenFileNameHook = [](const QString&, const QString&) { return QString(); };
    CInputDialog::RunHook = [](CInputDialog* dialog) {
      dialog->done(0);
      return 0;
    };
  }
  void TearDown() override {
    CMessageBox::ExecHook = nullptr;
    GUI_OpenFileNameHook = nullptr;
    CInputDialog::RunHook = nullptr;
  }

  // Runs a line (bytes over the socket may be anything); it must refuse,
  // post no configuration job and change nothing.
  enum { BOTH, SOCKET, CONSOLE };
  void Refused(const QByteArray& line, int how = BOTH) {
    const SESSION_STATE before = SessionSnapshot();
    handlers::RUN run;
    if (how == SOCKET)
      run = handlers::Socket(line);
    else if (how == CONSOLE)
      run = handlers::Console(QString::fromUtf8(line));
    else
      run = handlers::Both(QString::fromUtf8(line));
    EXPECT_TRUE(handlers::IsRefusal(run)) << line.left(200).constData() << " printed "
                                          << run.lines.join('|').left(300).toStdString() << " result " << run.result;
    handlers::WaitFor([] { return false; }, 20);  // kept: no settings job may be posted
    EXPECT_TRUE(handlers::ConfigChanges().isEmpty()) << line.left(200).constData() << " posted settings";
    const SESSION_STATE after = SessionSnapshot();
    EXPECT_TRUE(after == before) << line.left(200).constData() << " changed: " << before.Diff(after).toStdString();
  }
};

TEST_F(SessionRobustness, EveryCommandRefusesMissingExtraAndMalformedArguments) {
  for (const SESSION_COMMAND& c : kSessionCommands)
    for (const handlers::REFUSAL& r : handlers::RefusedLines(c.name, c.optional, c.allowed))
      Refused(r.line.toUtf8(), (c.allowed & CONSOLE_ONLY) ? CONSOLE : BOTH);
}

TEST_F(SessionRobustness, MalformedLinesAreRefused) {
  const QByteArray longText(10000, 'a');
  const QByteArray lines[] = {
      "Debug.SetResetMode (RM_NO_SUCH_MODE)",
      "Debug.SetConnectMode (0x)",
      // A quote that never ends holds the ")": the line is cut short.
      "Project.SetTargetIF (\"SWD, 5)",
      "Project.SetTIFSpeed (\"40\\q00\")",
      "Edit.SysVar (VAR_RESET_MODE, \"\\x\")",
      "Edit.SysVar (VAR_NO_SUCH_VARIABLE, 1)",
      "Edit.Preference (PREF_NO_SUCH_PREFERENCE, 1)",
      "Elf.GetExprValue (\"" + longText + "\")",
      "File.Open (\"" + longText + "\")",
      "Debug.RunTo (\"" + longText + "\")",
      "Project.SetHostIF (\"" + longText + "\")",
      "Project.SetTIFSpeed (99999999999999999999999)",
  };
  for (const QByteArray& l : lines) Refused(l);
  Refused("Project.SetJTAGConfig (-5, 99999999999999999999)", CONSOLE);
  // Bytes that are no UTF-8, as a client may send them.
  Refused(QByteArray("File.Open (\"\xff\xfe\x80.elf\")"), SOCKET);
  Refused(QByteArray("Project.SetTargetIF (\"\xc3\x28\")"), SOCKET);
  Refused(QByteArray("Edit.SysVar (\"\xed\xa0\x80\", 1)"), SOCKET);
}

// Random lines of such pieces: each prints something, nothing crashes or
// hangs, and nothing changes.
TEST_F(SessionRobustness, RandomLinesChangeNothing) {
  std::mt19937 random(20261215);
  const QStringList tokens = {
      "zz", "\"\"", "\"a b\"", "-1", "0x", "0xFFFFFFFFFFFFFFFFF", "99999999999999999999", "\"\\\\\"", "((",
      "\"%s%n%p\"", "RM_NO_SUCH", "\"../../nowhere/x.elf\"", "\"\\x01\\x7f\"", "-0x8000000000000000",
      "\"no_such_thing:0\"", "\"main.c:99999\"", "VAR_NO_SUCH", "\"FireWire\"", "\"4000 THz\"",
  };
  const int commandCount = (int)(sizeof kSessionCommands / sizeof kSessionCommands[0]);
  for (int i = 0; i < 300; i++) {
    const SESSION_COMMAND& c = kSessionCommands[random() % commandCount];
    // Any text is theirs to take; a value with extra words is set. A
    // command without parameters has only its count check, which the table
    // above covers.
    if (c.allowed & (ANY_TEXT_OK | EXTRA_OK | CONSOLE_ONLY)) continue;
    if (CMD_GetNumParams(CMD_FindByName(QString::fromLatin1(c.name))) == 0) continue;
    const QString line = handlers::RandomLine(random, c.name, tokens, 1, 5);
    const SESSION_STATE before = SessionSnapshot();
    const handlers::RUN run = handlers::Both(line);
    // The commands that ask with a dialog when they have no argument are
    // cancelled without a line.
    if (!(c.allowed & NO_ARGS_OK)) {
      EXPECT_FALSE(run.lines.isEmpty()) << line.toStdString();
    }
    handlers::WaitFor([] { return false; }, 10);  // kept: no settings job may be posted
    EXPECT_TRUE(handlers::ConfigChanges().isEmpty()) << line.toStdString();
    const SESSION_STATE after = SessionSnapshot();
    EXPECT_TRUE(after == before) << line.toStdString() << " changed: " << before.Diff(after).toStdString();
  }
}

// A line cut before its ")" is an error, not a run without (or with part of)
// its arguments; console and socket answer alike, also for a disabled
// command, whose line is parsed before it is refused.
TEST_F(SessionRobustness, CutLinesAndDisabledCommandsAnswerAlike) {
  const struct {
    const char* line;
    const char* error;  // null: the disabled answer
  } rows[] = {
      {"Debug.Disconnect (\"x\"", "missing closing parenthesis"},
      {"Debug.Disconnect (", "missing closing parenthesis"},
      {"Project.SetTIFSpeed (\"4000)", "missing closing parenthesis"},
      {"Project.SetTIFSpeed (4000", "missing closing parenthesis"},
      {"File.Open (\"a (b).elf\"", "missing closing parenthesis"},
      {"Util.Log (\"a\\\")\"", "missing closing parenthesis"},
      {"File.Open (a.elf)", "wrong argument type: a.elf"},
  };
  for (bool enabled : {true, false}) {
    SCOPED_TRACE(enabled ? "enabled" : "disabled");
    handlers::SetForceEnabled(false);
    for (const char* name : {"Debug.Disconnect", "Project.SetTIFSpeed", "File.Open", "Util.Log", "Project.SetJTAGConfig"})
      CMD_SetEnabled(CMD_FindByName(QString::fromLatin1(name)), enabled);
    ASSERT_EQ(CMD_IsEnabled(CMD_FindByName(QStringLiteral("Project.SetJTAGConfig"))), enabled);
    for (const auto& r : rows) {
      const SESSION_STATE before = SessionSnapshot();
      const handlers::RUN run = handlers::Both(QString::fromUtf8(r.line));
      QString line = QString::fromUtf8(r.line);
      line.remove(QLatin1Char(';'));
      EXPECT_EQ(run.lines, QStringList(line + QStringLiteral(": ") + QString::fromLatin1(r.error))) << r.line;
      handlers::WaitFor([] { return false; }, 20);  // kept: no settings job may be posted
      EXPECT_TRUE(handlers::ConfigChanges().isEmpty()) << r.line;
      EXPECT_TRUE(SessionSnapshot() == before) << r.line;
      EXPECT_TRUE(GetDevice()->IsConnected()) << r.line;
    }
    // A whole line of a disabled command: refused before its arguments are
    // looked at, by either way in. (The session state sets the marker of
    // this one meanwhile.)
    CMD_SetEnabled(CMD_FindByName(QStringLiteral("Project.SetJTAGConfig")), enabled);
    const handlers::RUN run = handlers::Both(QStringLiteral("Project.SetJTAGConfig (zz, zz)"));
    if (enabled) {
      EXPECT_EQ(run.lines, QStringList({"Project.SetJTAGConfig (zz, zz);", "Invalid parameter: zz"})) << run.lines.join('|').toStdString();
    } else {
      EXPECT_EQ(run.lines, QStringList("Project.SetJTAGConfig: Command disabled"));
    }
  }
  for (const char* name : {"Debug.Disconnect", "Project.SetTIFSpeed", "File.Open", "Util.Log", "Project.SetJTAGConfig"})
    CMD_SetEnabled(CMD_FindByName(QString::fromLatin1(name)), true);
  handlers::SetForceEnabled(true);
}

}  // namespace
