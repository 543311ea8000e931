// The main window's own commands with arguments they cannot use: a wrong
// count, a text where a number belongs, a 10,000-character text and bytes
// that are no UTF-8. Each is refused with its message or takes the text as
// it is, and nothing breaks.
#include <gtest/gtest.h>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "elf/parser/elf_query.h"
#include "foundation/app/appvars.h"
#include "project/sysvar.h"
#include "state/bpedit.h"
#include "state_env.h"
#include "ui/mainwindow/mainwindow.h"
#include "state/recordingcmds.h"

namespace {
// What the commands below may keep of their texts (the program-file flags,
// the context-switch symbols, the vector catches, the breakpoint type, the
// session-save mask), put back for the later tests of the process; and
// every command's invocation cleared, as a fresh start has them: arguments
// a command refused stay stored for its next run, a click on its button.
struct _KeptSettings {
  I64 bpType = APPVAR_Get(VAR_BREAKPOINT_TYPE);
  I64 saveFlags = APPVAR_Get(PREF_SESSION_SAVE_FLAGS);
  U32 vectorCatch = BP_GetVectorCatchMask();
  U32 elfFlags = ELFAPI_ConfigFlags;
  QStringList switchSymbols = STATE_ContextSwitchSymbols;
  ~_KeptSettings() {
    APPVAR_Set(VAR_BREAKPOINT_TYPE, bpType);
    SYSVAR_SetValueRaw(SYSVAR_GetByIndex(PREF_SESSION_SAVE_FLAGS), U64(saveFlags), false);
    if (BP_GetVectorCatchMask() != vectorCatch) BP_PostWriteVectorCatch(vectorCatch);
    ELFAPI_ConfigFlags = elfFlags;
    STATE_ContextSwitchSymbols = switchSymbols;
    for (I32 id = 0; id <= CMD_LAST_ID; id++) CMD_ClearInvocation(id);
  }
};
}  // namespace

TEST(MainWindowCommandRobustness, BadArguments) {
  CMainWindow* w = STATE_MainWindow();
  _KeptSettings kept;
  std::vector<I64> dbgBefore; for (int i = 0; i < APPVAR_COUNT; i++) dbgBefore.push_back(APPVAR_Get(i));
  struct DbgAfter { std::vector<I64>* b; ~DbgAfter() { for (int i = 0; i < APPVAR_COUNT; i++) if (APPVAR_Get(i) != (*b)[i]) printf("DBG var %d %lld -> %lld\n", i, (long long)(*b)[i], (long long)APPVAR_Get(i)); } } dbgAfter{&dbgBefore};
  const QString longText = QString(10000, QChar('x'));
  const QString notUtf8 = QString::fromUtf8("\xff\xfe\xc3\x28 ab");
  // Commands with one numeric or text argument.
  const char* single[] = {"Show.Line",          "Show.InstTrace",        "Elf.SetConfig",
                          "Elf.PrintSectionInfo", "Project.SetBPType",   "Project.DisableSessionSave",
                          "Toolbar.Show",       "Toolbar.Close",         "Toolbar.RemoveCustomButton",
                          "Toolbar.EnableCustomButton", "Toolbar.DisableCustomButton", "Break.SetVectorCatch",
                          "OS.AddContextSwitchSymbol", "Exec.Command"};
  for (const char* name : single) {
    QString error;
    STATE_RunLine(QString("%1(1, 2, 3)").arg(name), &error);
    EXPECT_FALSE(error.isEmpty()) << name << " with three arguments";
    for (const QString& arg : {longText, notUtf8, QString("abc")}) {
      STATE_RunLine(QString("%1(\"%2\")").arg(name, arg), &error);
      SUCCEED();
    }
  }
  // Commands without arguments refuse any.
  for (const char* name : {"Debug.Continue", "Debug.IsHalted", "Debug.Disconnect", "Elf.GetBaseAddr",
                           "Elf.GetFileClass", "Show.PC", "Show.PCLine", "Break.EnableAll", "Trace.Reset",
                           "Target.EraseChip", "File.SaveAll", "Window.CloseAll"}) {
    QString error;
    STATE_RunLine(QString("%1(\"%2\")").arg(name, longText), &error);
    EXPECT_FALSE(error.isEmpty()) << name;
  }
  // Custom buttons with texts of every kind.
  QString error;
  STATE_Exec("Toolbar.AddCustomButton", {notUtf8, "F(" + longText + ")"}, &error);
  STATE_Exec("Toolbar.AddCustomButton", {longText, notUtf8}, &error);
  EXPECT_TRUE(error.startsWith("Invalid parameter")) << error.toStdString();
  // Texts where numbers belong, as a script may pass them.
  for (const char* name : {"Show.Line", "Show.InstTrace", "Elf.PrintSectionInfo", "Break.SetVectorCatch",
                           "Toolbar.RemoveCustomButton", "Project.SetBPType"}) {
    STATE_Exec(name, {notUtf8}, &error);
    EXPECT_FALSE(error.isEmpty()) << name;
    STATE_Exec(name, {longText}, &error);
    EXPECT_FALSE(error.isEmpty()) << name;
  }
  // The vector-catch mask is fetched as the single argument: two arguments
  // leave no mask to parse, and that is what is reported.
  EXPECT_EQ(STATE_Exec("Break.SetVectorCatch", {"1", "2"}, &error), -1);
  EXPECT_TRUE(error.startsWith("Invalid parameter")) << error.toStdString();
  STATE_Exec("Toolbar.PressButton", {"Custom", "x"}, &error);
  EXPECT_TRUE(error.startsWith("Invalid parameter")) << error.toStdString();
  w->OnProjectFileClosed(QStringLiteral("/p/x.vxdebug"));
  EXPECT_TRUE(w->m_CustomButtons.isEmpty());
}
