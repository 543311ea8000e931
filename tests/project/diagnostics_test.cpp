// diagnostics_test.cpp: the load checks with a fake target, logging once per
// project, and the dialog's outcome.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>

#include "common/command_recorder.h"
#include "common/services_guard.h"
#include "foundation/app/appvars.h"
#include "foundation/app/cmdids.h"
#include "project/prjservices.h"
#include "project/project.h"
#include "project/sysvar.h"
#include "script/scrhost.h"

namespace {

// Runs the project's load checks against a target whose answers are plain fields, so a test
// changes a field and sees which diagnostic ids come out. The lambdas in the service tables
// capture nothing and read the fixture's FakeTarget through one global pointer. SetUp opens a real
// script through the deferred open before a test body starts, as some checks read the open
// project's text. The dialog is replaced by a lambda that counts its calls and hands back the
// result and button chosen in the fake.
struct FakeTarget {
  U32 core = 0x03000000;  // Cortex-M3
  QString device = "STM32F103C8";
  bool ready = true, program = false;
  int executable = 1;
  U32 elfData = 0, elfInst = 0, targetData = 0, targetInst = 0;
  QStringList symbols, ghs;
  QList<QPair<U64, U64>> segments;
  bool rtos = false;
  int dialogResult = 1, dialogButton = PROJECT_BUTTON_IGNORE;
  int dialogs = 0;
};
FakeTarget* fake = nullptr;

// Filled by position, so the order must follow the fields of PROJECT_TARGET_SERVICES. Neighbours
// with the same signature can be swapped without a compile error.
const PROJECT_TARGET_SERVICES kTarget = {
    [] { return fake->core; },
    [] { return fake->device; },
    [] { return fake->ready; },
    [] { return fake->program; },
    [] { return fake->executable; },
    [](U32* d, U32* i) {
      *d = fake->elfData;
      *i = fake->elfInst;
      return 0;
    },
    [](U32* d, U32* i) {
      *d = fake->targetData;
      *i = fake->targetInst;
    },
    [](const char* name) { return fake->symbols.contains(QString::fromLatin1(name)); },
    [] { return fake->ghs; },
    [] { return fake->segments; },
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

class Diagnostics : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before anything else, since the lambdas in kTarget and those below dereference it
    // whenever they are called.
    fake = &target;
    ui->rtosPluginLoaded = [] { return fake->rtos; };
    ui->runDiagnosticsDialog = [](const QStringList&, int* button) {
      fake->dialogs++;
      *button = fake->dialogButton;
      return fake->dialogResult;
    };
    SYSVAR_ResetAll();
    // The smallest script that loads: OnProjectLoad without commands, so the script checks add no
    // ids to those a test expects.
    Open("void OnProjectLoad (void) {\r\n}\r\n");
  }
  void TearDown() override {
    CProject::Instance()->Close();
    SCR_Release();
    SYSVAR_ResetAll();
    fake = nullptr;
  }
  void Open(const char* text) {
    // Each open gets a new name (d1, d2 and so on), so the wait below can tell the new project
    // from the previous one by its path.
    const QString path = dir.filePath(QString("d%1.vxdebug").arg(++opens));
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(text);
    f.close();
    CProject::Instance()->OpenAsync(path);
    // OpenAsync only queues the request, so the event loop has to run here. The 20 second limit
    // turns an open that never happens into a failed assertion instead of a hang.
    QDeadlineTimer deadline(20000);
    while (SCR_GetProjectFilePath() != path && !deadline.hasExpired())
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(SCR_GetProjectFilePath(), path);
  }
  QList<int> Ids() {
    QList<int> ids;
    QStringList args;
    CProject::Instance()->CollectLoadDiagnostics(ids, args);
    return ids;
  }
  FakeTarget target;
  QTemporaryDir dir;
  int opens = 0;
  // Both guards live as long as the fixture, so TearDown closes the project with these tables
  // still in use and clears fake only afterwards.
  TEST_ServicesGuard<PROJECT_TARGET_SERVICES> t{PROJECT_SetTargetServices, kTarget};
  TEST_ServicesGuard<PROJECT_SERVICES> ui{PROJECT_SetServices, PROJECT_GetServices};
  // The commands the dialog's buttons run.
  TEST_CommandRecorder commands{{CMD_FILE_NEW_PROJECT, CMD_FILE_OPEN_PROJECT_IN_EDITOR, CMD_FILE_OPEN}};
};

}  // namespace

TEST_F(Diagnostics, ChecksByTarget) {
  // With no core the device decides: 89 if it is named, 91 if it is empty. Segments whose first
  // values are all 0 give 178 only if some second value is not 0, so {0, 0x08000000} with {0, 0}
  // is reported and a lone {0, 0} is not.
  struct Case {
    const char* name;
    void (*setup)(FakeTarget&);
    QList<int> ids;
  } cases[] = {
      {"clean", [](FakeTarget&) {}, {}},
      {"no core, named device", [](FakeTarget& f) { f.core = 0; }, {89}},
      {"no core, no device", [](FakeTarget& f) { f.core = 0; f.device.clear(); }, {91}},
      {"both kernels, M3", [](FakeTarget& f) { f.symbols = {"OS_Global", "pxCurrentTCB"}; }, {137, 138}},
      {"second kernel, RX", [](FakeTarget& f) { f.symbols = {"pxCurrentTCB"}; f.core = 0x0D000000; }, {184}},
      {"kernel plug-in loaded", [](FakeTarget& f) { f.symbols = {"OS_Global"}; f.rtos = true; }, {}},
      {"plug-in not ready", [](FakeTarget& f) { f.ready = false; }, {88}},
      {"not executable", [](FakeTarget& f) { f.program = true; f.executable = 0; }, {12}},
      {"byte orders", [](FakeTarget& f) { f.program = true; f.elfData = 1; f.elfInst = 1; }, {13, 14}},
      {"physical all 0", [](FakeTarget& f) { f.segments = {{0, 0x08000000}, {0, 0}}; }, {178}},
      {"all addresses 0", [](FakeTarget& f) { f.segments = {{0, 0}}; }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Assigned in place because fake points at this object. It undoes the previous row, so program
    // = true from "byte orders" does not reach "physical all 0".
    target = FakeTarget();
    c.setup(target);
    EXPECT_EQ(Ids(), c.ids);
  }
  target = FakeTarget();
  APPVAR_Set(VAR_DOWNLOAD_ADDR, 1);
  target.segments = {{0x08000000, 0}};
  EXPECT_EQ(Ids(), QList<int>({179}));
  // The segments set above stay in the target, so 179 would be reported again below if this
  // variable kept its 1.
  APPVAR_Set(VAR_DOWNLOAD_ADDR, 0);
  APPVAR_Set(VAR_CALLSTACK_UNWIND_INFO_SRC, 1);
  target.ghs = {"GHS C 2019", "GHS asm"};
  QList<int> ids;
  QStringList args;
  CProject::Instance()->CollectLoadDiagnostics(ids, args);
  EXPECT_EQ(ids, QList<int>({180}));
  // The two names become one argument, each in single quotes and joined by a comma without a
  // space.
  EXPECT_EQ(args, QStringList({"'GHS C 2019','GHS asm'"}));
}

TEST_F(Diagnostics, ScriptChecksAndPendingEntriesComeFirst) {
  Open("void OnProjectLoad (void) {\r\n"
       "  Project.SetDevice (\"A\");\r\n  Project.SetDevice (\"A\");\r\n  Project.SetDevice (\"A\");\r\n"
       "  Edit.SysVar (VAR_RESET_MODE, 0);\r\n  Edit.SysVar (VAR_RESET_MODE, 0);\r\n}\r\n"
       "void OnStartupComplete (void) {\r\n  Debug.Continue ();\r\n  Debug.Continue ();\r\n}\r\n");
  // Added after Open, because opening closes the previous project and that drops its pending
  // entries.
  CProject::Instance()->AddDiagnostic(87, "/x/app.elf");
  QList<int> ids;
  QStringList args;
  CProject::Instance()->CollectLoadDiagnostics(ids, args);
  // The pending 87 comes before the script's findings. Three SetDevice calls give one 139 and two
  // Continue calls one 183, while the repeated Edit.SysVar gives nothing. The arguments stand in
  // the same order as the ids.
  EXPECT_EQ(ids, QList<int>({87, 139, 183}));
  EXPECT_EQ(args, QStringList({"/x/app.elf", "Project.SetDevice", "Debug.Continue"}));
}

TEST_F(Diagnostics, LoggedOncePerProjectWhateverTheCase) {
  CProject* p = CProject::Instance();
  p->AddDiagnostic(87, "/x/app.elf");
  // The result counts the entries newly logged, so a second call with nothing added gives 0. An
  // entry with the same id and a path that differs only in case counts as logged already.
  EXPECT_EQ(p->LogLoadDiagnostics(), 1);
  EXPECT_EQ(p->LogLoadDiagnostics(), 0);
  p->AddDiagnostic(87, "/X/APP.ELF");
  EXPECT_EQ(p->LogLoadDiagnostics(), 0);
  EXPECT_TRUE(p->ReportScriptError());
  EXPECT_FALSE(p->ReportScriptError());
  Open("void OnProjectLoad (void) {\r\n}\r\n");  // closed and opened again: all forgotten
  p->AddDiagnostic(87, "/x/app.elf");
  EXPECT_EQ(p->LogLoadDiagnostics(), 1);
}

TEST_F(Diagnostics, RunGivesZeroOneOrMinusOne) {
  CProject* p = CProject::Instance();
  EXPECT_EQ(p->RunLoadDiagnostics(true), 0);
  EXPECT_EQ(target.dialogs, 0);
  target.core = 0;  // one finding from now on
  // Results 1 and 2 give 1, and 0 gives -1. The command follows the button, not the result: Cancel
  // runs the new-project command although the outcome is 1. Without permission or with the
  // preference at 0, the dialog is skipped and the finding still gives 1.
  struct Case {
    bool allow;
    I64 pref;
    int result, button;
    int expected, dialogs;
    QList<int> commands;
  } cases[] = {
      {false, 1, 1, PROJECT_BUTTON_IGNORE, 1, 0, {}},
      {true, 0, 1, PROJECT_BUTTON_IGNORE, 1, 0, {}},
      {true, 1, 1, PROJECT_BUTTON_IGNORE, 1, 1, {}},
      {true, 1, 1, PROJECT_BUTTON_CANCEL, 1, 1, {CMD_FILE_NEW_PROJECT}},
      {true, 1, 0, PROJECT_BUTTON_OPEN, -1, 1, {CMD_FILE_OPEN_PROJECT_IN_EDITOR}},
      {true, 1, 0, PROJECT_BUTTON_RETRY, -1, 1, {CMD_FILE_OPEN}},
      {true, 1, 0, -1, -1, 1, {}},  // window closed
      {true, 1, 2, -1, 1, 1, {}},   // Escape
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.result) + " " + std::to_string(c.button));
    APPVAR_Set(PREF_SHOW_PROJECT_WARNINGS_DIALOG, c.pref);
    // The finding stays the same from row to row, yet the dialog opens again each time it is
    // allowed: unlike the log, it does not remember what it has shown.
    target.dialogs = 0;
    commands.runs.clear();
    target.dialogResult = c.result;
    target.dialogButton = c.button;
    EXPECT_EQ(p->RunLoadDiagnostics(c.allow), c.expected);
    EXPECT_EQ(target.dialogs, c.dialogs);
    EXPECT_EQ(commands.Ids(), c.commands);
  }
}
