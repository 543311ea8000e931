// Questions nobody can answer, in the real main window off-screen: every
// message box takes its safe answer without a modal loop and the log names
// the question; every other modal dialog a command opens is cancelled as
// soon as it waits (the rule the program turns on without a screen). The
// project trust question: asked once per project file, its answer kept in
// the settings, and without a screen a project outside a trusted folder
// runs no program.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <functional>

#include "common/log_capture.h"
#include "foundation/app/appenv.h"
#include "foundation/app/cfg.h"
#include "handlers_env.h"
#include "script/scrhost.h"
#include "ui/mainwindow/cmd_trust.h"
#include "ui/widgets/messagebox.h"

namespace {

// No test answers boxes, and the program's rule for dialogs is on, as it is
// where there is no screen.
class QuestionsOffscreen : public ::testing::Test {
 protected:
  // With ExecHook null, no test code can answer a box, so the result has to come from the
  // program's own no-screen path. The hook found here is kept because TearDown must put it back
  // for tests that rely on it.
  void SetUp() override {
    hook = CMessageBox::ExecHook;
    CMessageBox::ExecHook = nullptr;
    GUI_SetNoScreenRule(true);
  }
  void TearDown() override {
    GUI_SetNoScreenRule(false);
    CMessageBox::ExecHook = hook;
  }
  // The log text added after mark. Take mark as log.Text().size() just before the action, so that
  // a message logged by an earlier case cannot satisfy the check.
  std::string Since(size_t mark) { return log.Text().substr(mark); }
  void (*hook)(CMessageBox*) = nullptr;
  TEST_LogCapture log;
};

TEST_F(QuestionsOffscreen, EveryMessageBoxTakesItsSafeAnswer) {
  // Fatal on purpose: if a box could be asked here, the first case might wait in a modal loop with
  // nobody to close it.
  ASSERT_FALSE(GUI_HasScreen());
  ASSERT_FALSE(CMessageBox::CanAsk());
  typedef QDialogButtonBox B;
  // Starts true so that the check after the loop proves the refused semihosting request wrote
  // false through the pointer. It is declared before the table because one of the lambdas captures
  // it by reference.
  bool permanent = true;
  struct Case {
    const char* name;
    std::function<int()> ask;
    // The value the call must return, and its coding differs by function: 0 is No for the yes/no
    // questions, 2 is Cancel where cancelling is possible, NotShown stands for boxes that only
    // inform and for Show, and the trust question gives -1.
    int safe;
    // Only a part of the expected log text, searched for as a substring, so an entry may leave out
    // the start or the end of a long message.
    const char* logged;
  };
  const Case cases[] = {
      {"clear sampling data", [] { return CMessageBox::AskClearSamplingData(); }, 0,
       "Edit Data Sampling: \"This action requires sampling data to be cleared. Continue?\" is not asked (there is no "
       "screen to answer it): No"},
      {"stop debugging", [] { return CMessageBox::AskStopDebugging(); }, 0,
       "Stop Debugging: \"Close this Session?\" is not asked (there is no screen to answer it): No"},
      {"save a document", [] { return CMessageBox::AskSaveDocument(QStringLiteral("main.c")); }, 2,
       "\"main.c is modified. Save changes?\" is not asked (there is no screen to answer it): Cancel"},
      {"save documents",
       [] {
         return CMessageBox::AskSaveModifiedDocuments({QStringLiteral("a.c"), QStringLiteral("b.c")});
       },
       2, "Save all changes before closing?\" is not asked (there is no screen to answer it): Cancel"},
      {"overwrite", [] { return CMessageBox::ConfirmOverwrite(QStringLiteral("out.bin")); }, 0,
       "Confirm Overwrite: \"out.bin already exists. Do you want to replace it?\" is not asked"},
      {"reload a document", [] { return CMessageBox::AskReloadDocument(QStringLiteral("main.c"), true); }, 0,
       "Do you want Zelta to reload this document?\" is not asked (there is no screen to answer it): No"},
      {"stop on an error", [] { return CMessageBox::ShowUtilError(QStringLiteral("Bad thing"), 1); }, 0,
       "Util.Error: \"Bad thing Stop the debug session?\" is not asked (there is no screen to answer it): No"},
      {"an error", [] { return CMessageBox::ShowUtilError(QStringLiteral("Bad thing"), 0); }, CMessageBox::NotShown,
       "Util.Error: Bad thing"},
      {"information", [] { return CMessageBox::ShowInformation(QStringLiteral("Notice"), QStringLiteral("Told.")); },
       CMessageBox::NotShown, "Notice: Told."},
      {"break at an unknown symbol", [] { return CMessageBox::ShowBreakAtSymbolUnknown(); }, CMessageBox::NotShown,
       "Program halts at first instruction."},
      {"clear", [] { return CMessageBox::AskClear(QStringLiteral("Clear All Breakpoints"), QString()); }, 0,
       "\"Clear All Breakpoints?\" is not asked (there is no screen to answer it): No"},
      {"semihosting file operation",
       [&permanent] {
         return CMessageBox::ConfirmSemihostingFileOp(QStringLiteral("/tmp/x"), QString(),
                                                      QStringLiteral("open a file"), &permanent);
       },
       0, "Unsafe semihosting request: \"The target application tries to open a file."},
      {"yes, no or cancel",
       [] {
         return CMessageBox::AskYesNoDontShowAgain(QStringLiteral("File type unknown"), QStringLiteral("Which one?"), 0,
                                                   QString(), B::Yes | B::No | B::Cancel, QString(), QString());
       },
       2, "File type unknown: \"Which one?\" is not asked (there is no screen to answer it): Cancel"},
      {"a box of its own",
       [] {
         CMessageBox* box =
             CMessageBox::Create(QStringLiteral("Reset"), QStringLiteral("Reset it?"), 0, QString(), B::Yes | B::No);
         // Exec returns NoButton because nothing was clicked, although the log line names No as
         // the answer taken. The box belongs to the caller, so it is deleted after the result has
         // been read.
         const int clicked = box->Exec();
         delete box;
         return clicked;
       },
       B::NoButton, "Reset: \"Reset it?\" is not asked (there is no screen to answer it): No"},
      {"show",
       [] {
         return CMessageBox::Show(QStringLiteral("Save Project Changes?"), QStringLiteral("Save?"), 0, QString(),
                                  B::Yes | B::No | B::Cancel, 1, nullptr);
       },
       CMessageBox::NotShown,
       "Save Project Changes?: \"Save?\" is not asked (there is no screen to answer it): Cancel"},
      {"trust a project",
       [] {
         return CMessageBox::AskTrustProject(QStringLiteral("/p/x.vxdebug"), QStringLiteral("/p"),
                                             QStringLiteral("run the program /bin/sh"));
       },
       -1, "Trust Project?: \"The project /p/x.vxdebug wants to run the program /bin/sh."},
      {"an error box",
       [] {
         // This call yields no result to compare, so the lambda returns 0 to fit the table and the
         // log text is the real check.
         GUI_ShowErrorBox("Out of memory", "The allocation failed.");
         return 0;
       },
       0, "Out of memory: The allocation failed."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The mark is taken before ask() runs, since the message is logged during the call.
    const size_t mark = log.Text().size();
    EXPECT_EQ(c.ask(), c.safe);
    EXPECT_NE(Since(mark).find(c.logged), std::string::npos) << Since(mark);
    EXPECT_FALSE(CMessageBox::BoxOpen);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  }
  // Checked after the loop because only the semihosting case touches it: a refusal must not be
  // remembered as a permanent permission.
  EXPECT_FALSE(permanent);
}

// The commands that open a modal dialog return, the dialog cancelled, and
// the log names it.
TEST_F(QuestionsOffscreen, EveryCommandDialogIsCancelled) {
  const char* const lines[] = {
      "Help.About ()",          "Tools.Preferences ()",         "Tools.SysVars ()",
      "Tools.TraceSettings ()", "Tools.SemihostingSettings ()", "File.Open ()",
      "File.Load ()",
  };
  for (const char* line : lines) {
    SCOPED_TRACE(line);
    const size_t mark = log.Text().size();
    // Getting back from this call is part of the test: a dialog left waiting would block here, and
    // the checks below would not be reached.
    handlers::Console(QString::fromLatin1(line));
    EXPECT_NE(Since(mark).find("\" is cancelled: there is no screen to answer it"), std::string::npos) << Since(mark);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  }
}

// The trust question of a project script's Process.Exec: without a screen
// refused unless the folder is trusted (start-up option, setting); with a
// screen asked once per project file, the answer kept in the settings.
class ProjectTrust : public QuestionsOffscreen {
 protected:
  // The base SetUp comes first so that the no-screen rule is on before any trust state is
  // prepared. Project path and trusted folders are saved because they are global to the program
  // and outlive the fixture.
  void SetUp() override {
    QuestionsOffscreen::SetUp();
    savedProject = SCR_GetProjectFilePath();
    savedFolders = APP_CmdLineOptions.trustedFolders;
    // A new number for every SetUp, also when a test calls SetUp again itself, so an answer stored
    // for an earlier project path cannot match this one.
    folder = handlers::TempDir() + QStringLiteral("/trust-%1").arg(++runs);
    QDir().mkpath(folder);
    // Must follow mkpath: canonicalFilePath returns an empty string for a path that does not
    // exist. Resolving links here lets the tests compare the folder with the list of trusted
    // folders as plain text.
    folder = QFileInfo(folder).canonicalFilePath();
    SCR_SetProjectFilePath(folder + QStringLiteral("/their.vxdebug"));
    MWTRUST_ForgetSession();
  }
  void TearDown() override {
    SCR_SetProjectFilePath(savedProject);
    APP_CmdLineOptions.trustedFolders = savedFolders;
    CFG_RemoveKey({QStringLiteral("Trust")}, QStringLiteral("Folders"));
    // Answers are stored under one key per project, so each key is removed; otherwise they would
    // stay in the settings for later tests.
    for (const QString& key : CFG_GetChildKeys({QStringLiteral("Trust"), QStringLiteral("Projects")}))
      CFG_RemoveKey({QStringLiteral("Trust"), QStringLiteral("Projects")}, key);
    MWTRUST_ForgetSession();
    QuestionsOffscreen::TearDown();
  }
  // Runs the project script's Process.Exec that writes a mark; whether the
  // mark was written.
  bool RunsProgram() {
    const QString mark = folder + QStringLiteral("/ran");
    // A mark left by an earlier call would otherwise count as a run, and the tests call this
    // several times in the same folder.
    QFile::remove(mark);
    int status = -1;
    // After unescaping, the shell gets -c "echo > folder/ran". The status is not looked at: the
    // file alone tells whether the program ran.
    handlers::Script(QStringLiteral("Process.Exec"),
                     QStringLiteral("Process.Exec(\"sh\", \"-c \\\"echo > %1\\\"\", 20000)").arg(mark), &status);
    return QFile::exists(mark);
  }
  // Static because gtest builds a new fixture object for each test, and the number has to keep
  // growing across them.
  static int runs;
  QString savedProject;
  QStringList savedFolders;
  QString folder;
};
int ProjectTrust::runs = 0;

TEST_F(ProjectTrust, WithoutAScreenOnlyATrustedFolderRunsPrograms) {
  const size_t mark = log.Text().size();
  EXPECT_FALSE(RunsProgram());
  EXPECT_NE(Since(mark).find("/their.vxdebug is not trusted: \"run the program sh -c"), std::string::npos)
      << Since(mark);
  // The user's own console line is no project's.
  const QString own = folder + QStringLiteral("/own");
  // The same kind of command, in the same untrusted folder, runs when it comes from the console
  // instead of the project script.
  handlers::Console(QStringLiteral("Process.Exec (\"sh\", \"-c \\\"echo > %1\\\"\", 20000)").arg(own));
  EXPECT_TRUE(QFile::exists(own));
  struct Case {
    const char* name;
    std::function<void()> trust;
  } cases[] = {
      {"start-up option", [this] { APP_CmdLineOptions.trustedFolders = {folder}; }},
      {"start-up option naming the parent", [this] { APP_CmdLineOptions.trustedFolders = {folder + "/.."}; }},
      {"setting", [this] { CFG_SetValue({QStringLiteral("Trust")}, QStringLiteral("Folders"), QStringList{folder}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.trust();
    EXPECT_TRUE(RunsProgram());
    APP_CmdLineOptions.trustedFolders.clear();
    CFG_RemoveKey({QStringLiteral("Trust")}, QStringLiteral("Folders"));
    // Trust given by an option or a setting ends when the entry is removed; the successful run
    // just before must not have been remembered as an answer.
    EXPECT_FALSE(RunsProgram());
  }
  // A sibling folder's name is no parent.
  APP_CmdLineOptions.trustedFolders = {folder.left(folder.size() - 1)};
  EXPECT_FALSE(RunsProgram());
}

TEST_F(ProjectTrust, TheUserIsAskedOncePerProjectFile) {
  struct Case {
    const char* name;
    QDialogButtonBox::StandardButton button;
    bool runs;
    bool folderTrusted;
  } cases[] = {
      {"yes", QDialogButtonBox::Yes, true, false},
      {"no", QDialogButtonBox::No, false, false},
      {"always for this folder", QDialogButtonBox::YesToAll, true, true},
  };
  // Static so that the lambda below can use both without capturing: ExecHook is a plain function
  // pointer, and only a lambda without captures converts to one.
  static QDialogButtonBox::StandardButton answer;
  static int asked;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // TearDown goes first because gtest has already run SetUp: a second SetUp on its own would
    // save the test's project path as the one to restore. Each case thus starts with a new folder
    // and no stored answer, and gtest's final TearDown pairs with the last SetUp.
    TearDown();
    SetUp();
    answer = c.button;
    asked = 0;
    CMessageBox::ExecHook = [](CMessageBox* box) {
      asked++;
      // Goes through the box's own click handler, as a real click would. A box without the wanted
      // button gets no answer but is still counted in asked.
      if (QPushButton* b = box->buttonBox->button(answer)) box->OnButtonClicked(b);
    };
    EXPECT_EQ(RunsProgram(), c.runs);
    // The second run must take the first answer again, for No as well as for Yes, which is why
    // asked stays at 1.
    EXPECT_EQ(RunsProgram(), c.runs);
    EXPECT_EQ(asked, 1);
    // Only the answer for the whole folder adds it to the trusted list; a plain Yes lets this
    // project run programs and leaves the list alone.
    EXPECT_EQ(MWTRUST_TrustedFolders().contains(folder), c.folderTrusted);
    // The next session, without a screen: the stored answer holds.
    MWTRUST_ForgetSession();
    // Without the hook nobody can answer any more, so a run that succeeds now can only rest on
    // what was stored in the settings.
    CMessageBox::ExecHook = nullptr;
    EXPECT_EQ(RunsProgram(), c.runs);
  }
}

}  // namespace
