// The run-control and path commands that live below the windows, through
// the real wiring on the simulated target, in a session where no debug
// window besides the main window's source view was made: the console
// reaches the same functions, and running them makes no window. The
// session's document list follows the source window.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "commands/cmdrun.h"
#include "device/device.h"
#include "foundation/app/cmdids.h"
#include "handlers_env.h"
#include "state/documents.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/windows/code/sourcewindow.h"

namespace {

class StateCommands : public handlers::SimSession {
 protected:
  void SetUp() override {
    SimSession::SetUp();
    BreakAtMain();
    FailOnMessageBoxes();
  }
};

QString _Hex(U64 value) { return QString::number(value, 16); }

TEST_F(StateCommands, RunControlAndPathsRunFromTheConsoleAndMakeNoWindow) {
  CMainWindow* w = handlers::Window();
  QSignalSpy complete(w, &CMainWindow::StartupComplete);
  EXPECT_EQ(handlers::Console("Debug.Start ()").lines, QStringList({"Debug.Start();"}));
  ASSERT_TRUE(handlers::WaitFor([&] { return complete.count() >= 1; }, 60000));
  ASSERT_TRUE(handlers::WaitFor([] { return GetDevice()->IsHalted(); }));
  const U64 atMain = GetDevice()->GetCurrentPC();
  ASSERT_NE(atMain, ~0ull);
  // The session's own windows are made by the start; the commands below add none.
  const int windows = w->windows.size();

  // A step by instruction: no source window is the active code window.
  ASSERT_TRUE(handlers::RunToReportedHalt(QStringLiteral("Debug.StepInto ()"),
                                          [atMain] { return GetDevice()->GetCurrentPC() != atMain; }));
  const U64 stepped = GetDevice()->GetCurrentPC();

  // The PC set back, then a run to a location that names nothing refused.
  const QString setPc = QStringLiteral("Debug.SetNextPC (%1)").arg(_Hex(atMain));
  EXPECT_EQ(handlers::Console(setPc).lines, QStringList({QStringLiteral("Debug.SetNextPC (%1);").arg(_Hex(atMain))}));
  ASSERT_TRUE(handlers::RunToReportedHalt(QStringLiteral("Debug.StepInto ()"),
                                          [stepped] { return GetDevice()->GetCurrentPC() == stepped; }))
      << std::hex << GetDevice()->GetCurrentPC();
  const handlers::RUN refused = handlers::Console("Debug.RunTo (\"no_such_function_anywhere\")");
  EXPECT_EQ(refused.result, -1);
  EXPECT_TRUE(refused.lines.join(QLatin1Char('\n')).contains(QStringLiteral("Invalid parameter")))
      << refused.lines.join(QLatin1Char('\n')).toStdString();

  // The path commands' refusals, which change nothing.
  handlers::RunRows(
      {
          {"Project.AddSvdFile (\"/nowhere/none.svd\")", {"Project.AddSvdFile (\"/nowhere/none.svd\");", "File not found."}, -1},
          {"Project.SetConsoleLogFile ()", {"Project.SetConsoleLogFile();", "Wrong parameter count."}, -1},
      },
      "paths");

  // None of it made a window.
  EXPECT_EQ(w->windows.size(), windows);
  Stop();
}

// The document list follows the source window: a document opened shows in
// it as open and active, a closed one goes.
TEST_F(StateCommands, DocumentListFollowsTheSourceWindow) {
  CSourceWindow* source = CSourceWindow::Existing();
  ASSERT_NE(source, nullptr);
  source->CloseAll();
  EXPECT_TRUE(CDocumentList::Instance()->Documents().isEmpty());
  const QString path = QStringLiteral(ZELTA_SOURCE_DIR "/firmware/demo/main.c");
  QSignalSpy changed(CDocumentList::Instance(), &CDocumentList::DocumentsChanged);
  source->Open(path);
  ASSERT_GE(changed.count(), 1);
  const STATE_DOCUMENT doc = CDocumentList::Instance()->Find(path);
  EXPECT_EQ(doc.path, source->GetFile(path).path);
  EXPECT_TRUE(doc.open());
  EXPECT_EQ(CDocumentList::Instance()->ActivePath(), source->GetActiveFile().path);
  EXPECT_EQ(CDocumentList::Instance()->Find(doc.fileName).fileNo, doc.fileNo);
  source->Close(doc.path);
  EXPECT_FALSE(CDocumentList::Instance()->Find(path).open());
  EXPECT_TRUE(CDocumentList::Instance()->Find(path).path.isEmpty());
  source->CloseAll();
}

}  // namespace
