// The run-control and path commands that live below the windows, through
// the real wiring on the simulated target, in a session where no debug
// window besides the main window's source view was made: the console
// reaches the same functions, and running them makes no window. The
// session's document list follows the source window. The File commands
// that open files and projects route through the same functions. The
// program-file queries answer as readelf and nm read the same file.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <sstream>

#include "commands/cmdrun.h"
#include "common/firmware.h"
#include "common/shell.h"
#include "device/device.h"
#include "foundation/app/appvars.h"
#include "foundation/app/cmdids.h"
#include "foundation/data/image.h"
#include "project/project.h"
#include "script/scrhost.h"
#include "handlers_env.h"
#include "state/documents.h"
#include "state/recordingcmds.h"
#include "trace/itrace.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/widgets/messagebox.h"
#include "ui/windows/code/sourcewindow.h"
#include "ui/windows/timeline/tlsources.h"
#include "ui/windows/timeline/tlwindow.h"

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

QString _TempFile(const QString& name) {
  const QString to = QDir(handlers::TempDir()).filePath(QStringLiteral("statecmds/") + name);
  QDir().mkpath(QFileInfo(to).path());
  QFile::remove(to);
  return to;
}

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

U64 _HexValue(const std::string& text) { return std::stoull(text, nullptr, 16); }

// The lowest virtual address of a LOAD segment with a memory size
// (readelf -lW), and the entry address (readelf -hW) and main's value (nm)
// with the Thumb bit cleared.
struct PROGRAM_FACTS {
  U64 base = ~0ull, entry = ~0ull, main = 0;
};
PROGRAM_FACTS _Facts(const std::string& elf) {
  PROGRAM_FACTS f;
  for (const std::string& line : testcommon::Lines(testcommon::Shell("readelf -lhW '" + elf + "'"))) {
    std::istringstream in(line);
    std::string type, offset, vaddr, paddr, filesz, memsz;
    if (in >> type >> offset >> vaddr >> paddr >> filesz >> memsz && type == "LOAD" && _HexValue(memsz) != 0)
      f.base = std::min(f.base, _HexValue(vaddr));
    const size_t at = line.find("Entry point address:");
    if (at != std::string::npos) f.entry = _HexValue(line.substr(line.find("0x", at))) & ~1ull;
  }
  f.main = testcommon::NmSymbol(elf, "main");
  return f;
}

TEST_F(StateCommands, ProgramQueriesAnswerAsReadelfAndNmAndMakeNoWindow) {
  CMainWindow* w = handlers::Window();
  const int windows = w->windows.size();
  const PROGRAM_FACTS facts = _Facts(CProject::Instance()->GetProgramFile().toStdString());
  ASSERT_NE(facts.main, 0u);
  ASSERT_NE(facts.base, ~0ull);
  struct Case {
    const char* line;
    I64 result;
  } cases[] = {
      {"Elf.GetBaseAddr ()", (I64)facts.base},
      {"Elf.GetFileClass ()", 1},  // ELFCLASS32
      {"Elf.GetEntryPointPC ()", (I64)facts.entry},
      {"Elf.GetEntryFuncPC ()", (I64)facts.main},
      {"Elf.GetEndianess ()", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(handlers::Both(QString::fromUtf8(c.line)).result, c.result) << c.line;
  // Arguments the program and project commands cannot use are refused.
  const I64 bpType = APPVAR_Get(VAR_BREAKPOINT_TYPE);
  handlers::RunRows(
      {
          {"Elf.PrintSectionInfo (-1)", {"Elf.PrintSectionInfo (-1); // returns -1", "Invalid parameter."}, -1},
          {"Elf.GetBaseAddr (1)", {"Elf.GetBaseAddr (1); // returns -1", "Wrong parameter count."}, -1},
          {"Break.SetVectorCatch (0x100000000)", {"Break.SetVectorCatch (0x100000000);", "Invalid parameter."}, -1},
          {"Project.SetBPType (-1)", {"Project.SetBPType (-1);", "Invalid parameter."}, -1},
      },
      "program and project");
  EXPECT_EQ(APPVAR_Get(VAR_BREAKPOINT_TYPE), bpType);
  EXPECT_EQ(w->windows.size(), windows);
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

// File.Open routes a program file, a missing file and a project file;
// File.Load refuses a raw binary without an address; File.NewProject drops
// the opened project: all from the console and the socket, none of it
// making a window.
TEST_F(StateCommands, FileAndProjectCommandsRunFromTheConsoleAndMakeNoWindow) {
  CMainWindow* w = handlers::Window();
  const int windows = w->windows.size();
  const QString hex = _TempFile("prog.hex");
  ASSERT_TRUE(QFile::copy(QString::fromStdString(handlers::Fixture("demo_cm3_O0_dw5", ".hex")), hex));
  const QString bin = _TempFile("prog.bin");
  {
    QFile f(bin);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(64, '\x5a'));
  }
  const QString missing = _TempFile("missing.elf");
  handlers::RunRows(
      {
          {qPrintable("File.Open (\"" + hex + "\")"), {"File.Open (\"" + hex + "\");"}, 0},
          {qPrintable("File.Open (\"" + missing + "\")"), {"File.Open (\"" + missing + "\");", "File not found."}, -1},
          {qPrintable("File.Load (\"" + bin + "\")"), {"File.Load (\"" + bin + "\");", "Invalid Address Parameter"}, -1},
          {"File.Open (1, 2)", {"File.Open (\"1\", 2);", "Wrong parameter count."}, -1},
      },
      "files");
  EXPECT_EQ(CProject::Instance()->GetProgramFile(), hex);
  EXPECT_GT(IMG_State.segmentCount, 0u);

  // A project file opens deferred; its OnProjectLoad runs the project
  // commands and opens its program.
  const QString project = _TempFile("statecmds.vxdebug");
  {
    QFile f(project);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("void OnProjectLoad (void) {\n"
            "  Project.SetDevice (\"VexoSim-CM3\");\n"
            "  File.Open (\"" + hex.toUtf8() + "\");\n"
            "}\n");
  }
  QSignalSpy opened(CProject::Instance(), &CProject::Opened);
  EXPECT_EQ(handlers::Console("File.Open (\"" + project + "\")").lines,
            QStringList{"File.Open (\"" + project + "\");"});
  ASSERT_TRUE(handlers::WaitFor([&] { return opened.count() >= 1; }));
  EXPECT_EQ(SCR_GetProjectFilePath(), project);
  EXPECT_EQ(CProject::Instance()->GetProgramFile(), hex);

  // A new project: no project file, no program, the echo as typed.
  ASSERT_FALSE(CProject::Instance()->IsModified());
  EXPECT_EQ(handlers::Console("File.NewProject ()").lines, QStringList{"File.NewProject();"});
  EXPECT_TRUE(SCR_GetProjectFilePath().isEmpty());
  EXPECT_TRUE(CProject::Instance()->GetProgramFile().isEmpty());

  EXPECT_EQ(w->windows.size(), windows);
  w->OpenProgramFile(QString());
}

// The answer the next message box is given, and the boxes shown.
QDialogButtonBox::StandardButton _answer = QDialogButtonBox::No;
int _asked = 0;

// The commands on the recordings with no timeline or trace window made:
// the context-switch texts reach the timeline's provider, Trace.Reset
// empties the trace, Timeline.Reset empties it only when the user agrees.
TEST_F(StateCommands, RecordingCommandsRunWithoutATimelineWindow) {
  CMainWindow* w = handlers::Window();
  // Run alone, no timeline window exists; after a test of the same process
  // that made every window, the commands must leave the list as it was.
  const bool timelineBefore = CTimelineWindow::Existing() != nullptr;
  const int windows = w->windows.size();
  STATE_ContextSwitchSymbols.clear();
  handlers::RunRows(
      {
          {"OS.AddContextSwitchSymbol (\"main\")", {"OS.AddContextSwitchSymbol (\"main\");"}, 0},
          {"OS.AddContextSwitchSymbol ()", {"OS.AddContextSwitchSymbol();", "Wrong parameter count."}, -1},
          {"Trace.Reset (1)", {"Trace.Reset (1);", "Wrong parameter count."}, -1},
      },
      "recordings");
  // The console's and the socket's text, each once.
  EXPECT_EQ(STATE_ContextSwitchSymbols, QStringList({"main", "main"}));
  CTXSWITCH_INFO info;
  ASSERT_EQ(TL_ProvideContextSwitchInfo(&info), 0);
  ASSERT_GE(info.count1, 1u);
  EXPECT_EQ(info.addrs1[0] | 1, Nm("main") | 1);
  STATE_ContextSwitchSymbols.clear();

  const auto fillTrace = [] {
    const U64 addrs[3] = {0x100, 0x102, 0x104};
    ITRACE_AddInsts(3, addrs, 0, nullptr, true, false, 1, nullptr);
    return ITRACE_InstCount();
  };
  ASSERT_EQ(fillTrace(), 3u);
  EXPECT_EQ(handlers::Socket("Trace.Reset ()").result, 0);
  EXPECT_EQ(ITRACE_InstCount(), 0u);

  // Timeline.Reset asks once: No keeps the trace and aborts, Yes empties it.
  struct Case {
    QDialogButtonBox::StandardButton answer;
    QStringList lines;  // an aborted command echoes nothing
    U64 left;
  } cases[] = {{QDialogButtonBox::No, {}, 3}, {QDialogButtonBox::Yes, {"Timeline.Reset();"}, 0}};
  for (const Case& c : cases) {
    ITRACE_Clear();
    ASSERT_EQ(fillTrace(), 3u);
    _answer = c.answer;
    _asked = 0;
    CMessageBox::ExecHook = [](CMessageBox* box) {
      _asked++;
      box->buttonBox->button(_answer)->click();
    };
    EXPECT_EQ(handlers::Console("Timeline.Reset ()").lines, c.lines) << c.answer;
    EXPECT_EQ(_asked, 1) << c.answer;
    EXPECT_EQ(ITRACE_InstCount(), c.left) << c.answer;
    FailOnMessageBoxes();
  }
  ITRACE_Clear();
  EXPECT_EQ(CTimelineWindow::Existing() != nullptr, timelineBefore);
  EXPECT_EQ(w->windows.size(), windows);
}

// The mode commands store the mode, by number or constant name, and dress
// the panel's button like the mode's menu entry.
TEST_F(StateCommands, ModeCommandsStoreTheModeAndDressItsButton) {
  CMainWindow* w = handlers::Window();
  const I64 connectMode = APPVAR_Get(VAR_CONNECT_MODE), resetMode = APPVAR_Get(VAR_RESET_MODE);
  struct Case {
    const char* line;
    const char* echo;
    int variable;
    I64 mode;
    QToolButton* button;
    QAction* entry;
  } cases[] = {
      {"Debug.SetResetMode (RM_RESET_AND_RUN)", "Debug.SetResetMode (RM_RESET_AND_RUN);", VAR_RESET_MODE, 2,
       w->resetPanel.buttonReset, w->ui.actionDebugResetRun},
      {"Debug.SetResetMode (0)", "Debug.SetResetMode (0);", VAR_RESET_MODE, 0, w->resetPanel.buttonReset,
       w->ui.actionDebugResetHalt},
      {"Debug.SetConnectMode (1)", "Debug.SetConnectMode (1);", VAR_CONNECT_MODE, 1,
       w->connectPanel.buttonConnect, w->ui.actionDebugAttach},
      {"Debug.SetConnectMode (CM_ATTACH_HALT)", "Debug.SetConnectMode (CM_ATTACH_HALT);", VAR_CONNECT_MODE, 2,
       w->connectPanel.buttonConnect, w->ui.actionDebugAttachHalt},
  };
  for (const Case& c : cases) {
    const handlers::RUN run = handlers::Socket(c.line);
    EXPECT_EQ(run.result, 0) << c.line;
    EXPECT_EQ(run.lines, QStringList{QString::fromLatin1(c.echo)}) << c.line;
    EXPECT_EQ(APPVAR_Get(c.variable), c.mode) << c.line;
    EXPECT_EQ(c.button->statusTip(), c.entry->statusTip()) << c.line;
    EXPECT_TRUE(c.button->toolTip().startsWith(c.entry->toolTip())) << c.line;
  }
  // A value that is no number nor constant is refused and changes nothing.
  EXPECT_EQ(handlers::Console("Debug.SetResetMode (no_such_mode)").result, -1);
  EXPECT_EQ(APPVAR_Get(VAR_RESET_MODE), 0);
  handlers::Console(QStringLiteral("Debug.SetConnectMode (%1)").arg(connectMode));
  handlers::Console(QStringLiteral("Debug.SetResetMode (%1)").arg(resetMode));
}

}  // namespace
