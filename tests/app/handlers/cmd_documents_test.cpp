// The File commands on documents and project files from the console, the
// socket and the project script, against a recording stand-in of the source
// window's documents and the file dialogs; project files are written for
// real into the run's temporary folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "common/services_guard.h"
#include "device/device.h"
#include "foundation/app/appvars.h"
#include "foundation/app/cmdids.h"
#include "handlers_env.h"
#include "handlers_target.h"
#include "project/prjservices.h"
#include "project/project.h"
#include "script/scrhost.h"
#include "state/documentcmds.h"
#include "state/documents.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/widgets/messagebox.h"

namespace {

// A table row built from texts of this run (paths of the temporary folder).
struct ROWQ {
  QString line;
  QStringList lines;
  I64 result;
};
void RunRowsQ(const std::vector<ROWQ>& rows, const char* table) {
  for (const ROWQ& r : rows) {
    const handlers::RUN run = handlers::Both(r.line);
    EXPECT_EQ(run.lines, r.lines) << table << ": " << r.line.toStdString();
    EXPECT_EQ(run.result, r.result) << table << ": " << r.line.toStdString();
  }
}

// One document of the stand-in source window.
struct FakeDoc {
  QString path;
  U32 fileNo;
  bool open;
  bool unsaved;
};

// The source window's documents and the dialogs, recorded.
struct DocFake {
  static DocFake* current;
  QList<FakeDoc> docs;
  QString active;
  int closeAnswer = 0;      // NotifyUserClose: 2 cancels
  int closeAllAnswer = 0;   // NotifyUserCloseAll: 2 cancels
  int saveResult = 0;
  QString savePath;         // the save dialog's answer
  QString openPath;         // the open dialog's answer
  QStringList calls;        // "what:path[:new]" in order
  QStringList captions;     // dialog captions
  QList<STATE_DOCUMENT> before;  // the session's documents before the stand-in
  TEST_ServicesGuard<DOCCMD_SERVICES> guard{DOCCMD_SetServices, DOCCMD_GetServices};

  DocFake() {
    current = this;
    before = CDocumentList::Instance()->Documents();
    guard->notifyUserClose = [](const QString& path) {
      current->calls << "close:" + path;
      return current->closeAnswer;
    };
    guard->notifyUserCloseAll = []() {
      current->calls << QStringLiteral("closeAll");
      return current->closeAllAnswer;
    };
    guard->save = [](U32 no) {
      current->calls << "save:" + current->PathOf(no);
      return current->saveResult;
    };
    guard->saveAs = [](U32 no, const QString& to) {
      current->calls << "saveAs:" + current->PathOf(no) + ":" + to;
      return current->saveResult;
    };
    guard->saveCopyAs = [](U32 no, const QString& to) {
      current->calls << "saveCopy:" + current->PathOf(no) + ":" + to;
      return current->saveResult;
    };
    guard->reopen = [](const QString& path) { current->calls << "reopen:" + path; };
    guard->askOpenFileName = [](const QString& caption, const QString&, const QString&) {
      current->captions << caption;
      return current->openPath;
    };
    guard->askSaveFileName = [](const QString& caption, const QString&, const QString&) {
      current->captions << caption;
      return current->savePath;
    };
    guard->showInExplorer = [](const QString& path) { current->calls << "explorer:" + path; };
    guard->runProjectWizard = []() { current->calls << QStringLiteral("wizard"); };
    Publish();
  }
  // The stand-in's documents as the session's document list shows them.
  void Publish() {
    QList<STATE_DOCUMENT> list;
    I32 activeNo = -1;
    for (const FakeDoc& f : docs) {
      STATE_DOCUMENT d;
      d.fileNo = f.fileNo;
      d.path = f.path;
      d.cleanPath = f.path;
      d.fileName = QFileInfo(f.path).fileName();
      d.tabIndex = f.open ? 0 : -1;
      d.unsavedEdits = f.unsaved;
      list.append(d);
      if (f.path == active) activeNo = static_cast<I32>(f.fileNo);
    }
    CDocumentList::Instance()->Publish(list, activeNo);
  }
  ~DocFake() {
    CDocumentList::Instance()->Publish(before, -1);
    current = nullptr;
  }
  QString PathOf(U32 no) const {
    for (const FakeDoc& f : docs)
      if (f.fileNo == no) return f.path;
    return QString();
  }
};
DocFake* DocFake::current = nullptr;

class DocumentCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = handlers::TempDir() + "/docs";
    QDir().mkpath(dir);
    main = dir + "/main.c";
    spaced = dir + "/my file.c";
    for (const QString& p : {main, spaced}) {
      QFile f(p);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write("int x;\n");
    }
    fake.docs = {{main, 1, true, false}, {spaced, 2, true, true}, {dir + "/closed.c", 3, false, false}};
    fake.active = main;
    fake.Publish();
  }
  QString dir, main, spaced;
  DocFake fake;
};

TEST_F(DocumentCommands, CloseSaveAndReloadFindTheirDocument) {
  RunRowsQ(
      {
          {"File.Close", {"File.Close (\"" + main + "\");"}, 0},
          {"File.Close \"" + dir + "/./closed.c\"", {"File.Close (\"" + dir + "/./closed.c\");", "File is not open."}, -1},
          {"File.Save", {"File.Save (\"" + main + "\");"}, 0},
          {"File.Save \"" + spaced + "\"", {"File.Save (\"" + spaced + "\");"}, 0},
          {"File.Save \"" + dir + "/none.c\"", {"File.Save (\"" + dir + "/none.c\");", "File is not open."}, -1},
          {"File.Save (\"a.c\", \"b.c\")", {"File.Save (\"a.c\", b.c);", "Wrong parameter count."}, -1},
          {"File.Reload \"" + main + "\"", {"File.Reload (\"" + main + "\");"}, 0},
          {"File.Reload \"" + dir + "/gone.c\"", {"File.Reload (\"" + dir + "/gone.c\");", "Invalid parameter."}, -1},
          {"File.Reload", {"File.Reload();", "Wrong parameter count."}, -1},
      },
      "documents");
  // Each row ran twice (console and socket); the closed document was never touched.
  EXPECT_EQ(fake.calls.count("close:" + main), 2);
  EXPECT_EQ(fake.calls.count("save:" + main), 2);
  EXPECT_EQ(fake.calls.count("save:" + spaced), 2);
  EXPECT_EQ(fake.calls.count("reopen:" + main), 2);
  EXPECT_FALSE(fake.calls.join('|').contains("closed.c"));
}

TEST_F(DocumentCommands, FailuresAndCancelledQuestions) {
  // No active document.
  fake.active.clear();
  fake.Publish();
  RunRowsQ({{"File.Save", {"File.Save();", "File is not open."}, -1},
                     {"File.Close", {}, 0}},  // aborted: nothing printed
                    "no active document");
  // A cancelled close keeps the document and prints nothing more.
  fake.closeAnswer = 2;
  RunRowsQ({{"File.Close \"" + spaced + "\"", {}, 0}}, "cancelled close");
  EXPECT_EQ(fake.calls.count("close:" + spaced), 2);
  // A failed save leaves the path in the echo and records the path error.
  fake.saveResult = -1;
  RunRowsQ({{"File.Save \"" + main + "\"", {"File.Save (\"" + main + "\");", "Invalid file or directory path."}, -1}},
                    "failed save");
}

TEST_F(DocumentCommands, SaveAsAsksForAMissingPathAndSavesUnderTheNewOne) {
  const QString to = dir + "/copy.c";
  RunRowsQ(
      {
          {"File.SaveAs (\"" + main + "\", \"" + to + "\")",
           {"File.SaveAs (\"" + main + "\", \"" + to + "\");"}, 0},
          {"File.SaveCopyAs (\"\", \"" + to + "\")",
           {"File.SaveCopyAs (\"" + main + "\", \"" + to + "\");"}, 0},
          {"File.SaveAs (\"" + dir + "/closed.c\", \"x.c\")",
           {"File.SaveAs (\"" + dir + "/closed.c\", \"x.c\");", "File is not open."}, -1},
      },
      "save as");
  EXPECT_EQ(fake.calls.count("saveAs:" + main + ":" + to), 2);
  EXPECT_EQ(fake.calls.count("saveCopy:" + main + ":" + to), 2);
  EXPECT_TRUE(fake.captions.isEmpty());

  // Without a new path the dialog asks; its answer is the new path.
  fake.savePath = to;
  handlers::Console("File.SaveAs \"" + main + "\"");
  ASSERT_EQ(fake.captions, QStringList{"Save main.c As"});
  EXPECT_EQ(fake.calls.last(), "saveAs:" + main + ":" + to);
  handlers::Console("File.SaveCopyAs \"" + main + "\"");
  EXPECT_EQ(fake.captions.last(), "Save Copy of main.c As");

  // A cancelled dialog records the file name error, also for a script.
  fake.savePath.clear();
  const handlers::RUN run = handlers::Console("File.SaveAs \"" + main + "\"");
  EXPECT_EQ(run.result, -1);
  EXPECT_EQ(run.lines.value(1), "Invalid filename.");
  EXPECT_EQ(handlers::Script("File.SaveCopyAs(\"" + main + "\", \"\")"), -1);
}

TEST_F(DocumentCommands, SelectInExplorerShowsExistingFilesAndFolders) {
  RunRowsQ(
      {
          // A command without script function: echoed without its arguments.
          {"File.SelectInExplorer \"" + main + "\"", {"File.SelectInExplorer();"}, 0},
          {"File.SelectInExplorer \"" + dir + "\"", {"File.SelectInExplorer();"}, 0},
          {"File.SelectInExplorer \"" + dir + "/gone.c\"", {"File.SelectInExplorer();", "Invalid file or directory path."}, -1},
      },
      "explorer");
  EXPECT_EQ(fake.calls.count("explorer:" + main), 2);
  EXPECT_EQ(fake.calls.count("explorer:" + dir), 2);
  EXPECT_EQ(fake.calls.size(), 4);
}

TEST_F(DocumentCommands, LocateComparesFileNamesAndAddsAnAlias) {
  CMD_SetEnabled(CMD_PROJECT_ADD_FILE_ALIAS, true);
  fake.openPath = dir + "/src/other.c";
  const handlers::RUN differ = handlers::Console("File.Locate \"main.c\"");
  EXPECT_EQ(differ.result, -1);
  EXPECT_EQ(differ.lines, (QStringList{"File.Locate();", "File names do not match."}));
  ASSERT_EQ(fake.captions, QStringList{"Locate File"});

  // Names compare with letter case.
  fake.openPath = dir + "/src/Main.c";
  EXPECT_EQ(handlers::Console("File.Locate \"main.c\"").lines, (QStringList{"File.Locate();", "File names do not match."}));

  // The alias command runs and is echoed with its arguments.
  fake.openPath = dir + "/src/main.c";
  const handlers::RUN located = handlers::Console("File.Locate \"main.c\"");
  EXPECT_TRUE(located.lines.value(0).startsWith("Project.AddFileAlias (\"main.c\", \"" + dir + "/src/main.c\");"))
      << located.lines.join('|').toStdString();

  // Cancelled: nothing printed, nothing added.
  fake.openPath.clear();
  EXPECT_EQ(handlers::Console("File.Locate \"main.c\"").lines, QStringList());
  // Without a name nothing happens at all.
  fake.captions.clear();
  EXPECT_EQ(handlers::Console("File.Locate").result, 0);
  EXPECT_TRUE(fake.captions.isEmpty());
}

// ---- project files ----------------------------------------------------------------------

class ProjectFileCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = handlers::TempDir() + "/p";
    QDir().mkpath(dir);
    CProject::Instance()->Close();
    CProject::Instance()->New(nullptr, QStringList());
    CMessageBox::ExecHook = nullptr;
  }
  void TearDown() override {
    CMessageBox::ExecHook = nullptr;
    dialogAnswer = QString();
  }
  static QString dialogAnswer;
  QString dir;
  DocFake fake;
};
QString ProjectFileCommands::dialogAnswer;

TEST_F(ProjectFileCommands, SaveProjectAsWritesAProjectFile) {
  TEST_ServicesGuard<PROJECT_SERVICES> prj{PROJECT_SetServices, PROJECT_GetServices};
  prj->askSaveFilePath = [](const QString&, const QString&, const QString&) { return dialogAnswer; };
  const QString path = dir + "/new";
  const handlers::RUN saved = handlers::Console("File.SaveProjectAs \"" + path + "\"");
  EXPECT_EQ(saved.result, 1) << saved.lines.join('|').toStdString();
  EXPECT_TRUE(QFileInfo(path + ".vxdebug").isFile());
  EXPECT_EQ(SCR_GetProjectFilePath(), path + ".vxdebug");
  EXPECT_TRUE(saved.lines.value(0).contains(path + ".vxdebug")) << saved.lines.join('|').toStdString();

  const handlers::RUN text = handlers::Console("File.SaveProjectAs \"" + dir + "/new.txt\"");
  EXPECT_EQ(text.result, -1);
  EXPECT_TRUE(text.lines.contains("Invalid project filename.")) << text.lines.join('|').toStdString();
  EXPECT_FALSE(QFileInfo(dir + "/new.txt").exists());
  EXPECT_EQ(handlers::Script("File.SaveProjectAs(\"" + dir + "/new.txt\")"), -1);

  // A cancelled dialog: result 2, nothing printed after the echo.
  const handlers::RUN cancelled = handlers::Console("File.SaveProjectAs");
  EXPECT_EQ(cancelled.result, 2);
  EXPECT_EQ(handlers::Script("File.SaveProjectAs(\"\")"), 2);

  // The dialog's answer without extension gets one.
  dialogAnswer = dir + "/asked";
  EXPECT_EQ(handlers::Console("File.SaveProjectAs").result, 1);
  EXPECT_TRUE(QFileInfo(dir + "/asked.vxdebug").isFile());
}

TEST_F(ProjectFileCommands, NewProjectKeepsSettingsAndAsksWhatItMust) {
  const I64 resetMode = APPVAR_Get(VAR_RESET_MODE);
  handlers::Console("Debug.SetResetMode 2");
  ASSERT_EQ(APPVAR_Get(VAR_RESET_MODE), 2);
  const QString old = SCR_GetProjectFilePath();

  // Unsaved documents: a cancelled question stops the command.
  fake.docs = {{dir + "/a.c", 1, true, true}};
  fake.Publish();
  fake.closeAllAnswer = 2;
  RunRowsQ({{"File.NewProject", {}, 0}}, "cancelled");
  EXPECT_EQ(fake.calls.count("closeAll"), 2);

  fake.closeAllAnswer = 1;
  RunRowsQ({{"File.NewProject", {"File.NewProject();"}, 0}}, "new");
  EXPECT_EQ(SCR_GetProjectFilePath(), QString());
  EXPECT_FALSE(SCR_GetScriptText().isEmpty());
  // System variables stay as they were.
  EXPECT_EQ(APPVAR_Get(VAR_RESET_MODE), 2);
  handlers::Console(QStringLiteral("Debug.SetResetMode %1").arg(resetMode));
  (void)old;
}

TEST_F(ProjectFileCommands, NewProjectWhileConnectedStopsTheSessionOnYes) {
  handlers::ConnectTarget();
  CDevice* d = GetDevice();
  ASSERT_TRUE(d->IsConnected());
  // No: the session and the project stay.
  CMessageBox::ExecHook = [](CMessageBox* box) { box->OnButtonClicked(box->buttonBox->button(QDialogButtonBox::No)); };
  handlers::Console("File.NewProject");
  EXPECT_TRUE(d->IsConnected());
  // Yes: the disconnect starts and the new project is made at once.
  CMessageBox::ExecHook = [](CMessageBox* box) {
    box->OnButtonClicked(box->buttonBox->button(QDialogButtonBox::Yes));
  };
  CMD_SetEnabled(CMD_DEBUG_STOP, true);
  const handlers::RUN run = handlers::Console("File.NewProject");
  EXPECT_EQ(run.result, 0) << run.lines.join('|').toStdString();
  EXPECT_TRUE(handlers::WaitFor([d] { return !d->IsConnected(); }));
  EXPECT_EQ(SCR_GetProjectFilePath(), QString());
}

TEST_F(ProjectFileCommands, WizardRunsAfterTheSessionQuestion) {
  RunRowsQ({{"File.NewProjectWizard", {"File.NewProjectWizard();"}, 0},
                     {"File.NewProjectWizard 1", {"File.NewProjectWizard (1);", "Wrong parameter count."}, -1}},
                    "wizard");
  EXPECT_EQ(fake.calls.count("wizard"), 2);
}

}  // namespace
