// semihost_robustness_test.cpp: malformed semihosting requests of a real
// target program on the simulated probe (unreadable blocks and names, name
// lengths of 255 and 2^32-1, handles never opened, counts of 2^31, buffers
// in unmapped memory): each gets its message and result and the session
// goes on; a disconnect while a request waits for input completes nothing;
// line steps over traps are reported once each.
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTemporaryDir>
#include <QTimer>

#include "device/devevt.h"
#include "device/device.h"
#include "device/devlistener.h"
#include "expr/datamgr.h"
#include "handlers_env.h"
#include "step_reports.h"
#include "proginfo/proginfo.h"
#include "ui/widgets/inputdialog.h"
#include "state/bpops.h"
#include "ui/widgets/messagebox.h"
#include "ui/windows/console/consolewindow.h"
#include "ui/windows/console/semihost.h"
#include "ui/windows/console/terminalwindow.h"

using handlers::WaitFor;

namespace {

enum { TERMIO_SEMIHOST = 0x10, TERMIO_REQUESTS = 0x40 };
const U32 UNMAPPED = 0x90000000u;
const U32 FAIL = 0xFFFFFFFFu;

class SemihostRequests : public handlers::SimSession {
 protected:
  SemihostRequests() : SimSession("termio_cm3") {}
  void SetUp() override {
    SimSession::SetUp();
    oldDir_ = QDir::currentPath();
    QDir::setCurrent(dir_.path());
  }
  void TearDown() override {
    CInputDialog::RunHook = nullptr;
    SimSession::TearDown();
    handlers::Console("Project.ConfigSemihosting (\"\")");
    QDir::setCurrent(oldDir_);
  }
  // Halted at main with the request loop selected and a scratch area for
  // parameter blocks (the terminal's up-ring, unused in this mode).
  void Begin() {
    FailOnMessageBoxes();
    BreakAtMain();
    Start(1);
    if (HasFatalFailure()) return;
    scratch_ = (U32)Nm("s_up");
    ASSERT_NE(scratch_, 0u);
    const U32 mode = TERMIO_REQUESTS;
    ASSERT_EQ(CDeviceDataManager::Instance()->WriteMemValue(Nm("g_termio_mode"), 4, &mode, 0), 0);
    handlers::Console("Window.Show (\"Terminal\")");
    CTerminalWindow::Existing()->Clear();
  }
  void Write(U32 address, const QByteArray& bytes) {
    ASSERT_EQ(CDeviceDataManager::Instance()->WriteMem(address, (U32)bytes.size(),
                                                       reinterpret_cast<const U8*>(bytes.constData()), 0, 0, nullptr),
              0);
  }
  // A parameter block of 32-bit words in the scratch area; text after it.
  U32 Block(const std::vector<U32>& words) {
    QByteArray b;
    for (U32 w : words) b.append(reinterpret_cast<const char*>(&w), 4);
    Write(scratch_, b);
    return scratch_;
  }
  U32 Text(const QByteArray& text) {
    const U32 at = scratch_ + 0x100;
    Write(at, text + '\0');
    return at;
  }
  // Runs one request through the target program's trap; the result it got.
  U32 Request(U32 op, U32 param) {
    const auto generation = Send(op, param);
    return Await(op, generation);
  }
  // Sets the request and lets the target run into its trap: the execution
  // generation to wait past.
  U64 Send(U32 op, U32 param) {
    CDeviceDataManager* data = CDeviceDataManager::Instance();
    EXPECT_EQ(data->WriteMemValue(Nm("g_req_op"), 4, &op, 0), 0);
    EXPECT_EQ(data->WriteMemValue(Nm("g_req_param"), 4, &param, 0), 0);
    const U32 none = kNone;
    EXPECT_EQ(data->WriteMemValue(Nm("g_req_result"), 4, &none, 0), 0);
    // Past the plain breakpoint the previous request stopped at.
    const U64 pc = GetDevice()->GetCurrentPC();
    U16 insn = 0;
    data->ReadMemValue(pc, 2, DATAMGR_FLAG_BYPASS_CACHE, &insn);
    if (insn == 0xBE00) handlers::Console(QStringLiteral("Target.SetReg (\"PC\", 0x%1)").arg(pc + 2, 0, 16));
    const U64 generation = GetDevice()->GetExecGeneration();
    handlers::Console("Debug.Continue ()");
    return generation;
  }
  // The result of the request sent, once the target stopped after it.
  U32 Await(U32 op, U64 generation) {
    CDeviceDataManager* data = CDeviceDataManager::Instance();
    // Halted at the plain breakpoint after the request (not at its trap).
    const U64 at = Nm("g_req_result");
    U32 result = kNone;
    EXPECT_TRUE(WaitFor([&] {
      CDevice* d = GetDevice();
      if (!d->IsHaltHandled() || d->GetExecGeneration() == generation) return false;
      U16 here = 0;
      data->ReadMemValue(d->GetCurrentPC(), 2, DATAMGR_FLAG_BYPASS_CACHE, &here);
      return here == 0xBE00 && data->ReadMemValue(at, 4, DATAMGR_FLAG_BYPASS_CACHE, &result) == 4;
    }, 30000)) << "op " << op;
    return result;
  }
  static QString ConsoleText() { return CConsoleWindow::Existing()->GetText(); }

  static constexpr U32 kNone = 0xA5A5A5A5u;
  QTemporaryDir dir_;
  QString oldDir_;
  U32 scratch_ = 0;
};

}  // namespace

TEST_F(SemihostRequests, MalformedRequestsGetTheirMessagesAndResults) {
  Begin();
  if (HasFatalFailure()) return;
  handlers::Console("Project.ConfigSemihosting (\"AllowOpenRead=1,AllowOpenWrite=1,AllowRename=1,AllowRemove=1\")");
  const U32 name = Text("termio_robust.txt");
  struct Case {
    const char* what;
    U32 op;
    std::vector<U32> block;  // empty: the parameter is UNMAPPED itself
    U32 result;
    const char* message;
  };
  const Case cases[] = {
      {"open: unreadable block", 0x01, {}, FAIL, "Command SYS_OPEN failed: target memory could not be read."},
      {"open: unreadable name", 0x01, {UNMAPPED, 4, 5}, FAIL, "Command SYS_OPEN failed: target memory could not be read."},
      {"open: name of 255", 0x01, {name, 4, 255}, FAIL, "Command SYS_OPEN failed: max. file name size exceeded."},
      {"open: name of 2^32-1", 0x01, {name, 4, 0xFFFFFFFFu}, FAIL, "Command SYS_OPEN failed: max. file name size exceeded."},
      {"close: never opened", 0x02, {77}, FAIL, "Command SYS_CLOSE failed: invalid file handle."},
      {"write: never opened", 0x05, {77, name, 4}, FAIL, "Command SYS_WRITE failed: invalid file handle."},
      {"write: count 2^31", 0x05, {1, name, 0x80000000u}, 0, nullptr},
      {"write: unmapped buffer", 0x05, {1, UNMAPPED, 10}, 10, nullptr},
      {"read: never opened", 0x06, {77, name, 4}, FAIL, "Command SYS_READ failed: invalid file handle."},
      {"read: count 2^31", 0x06, {77, name, 0x80000000u}, 0, nullptr},
      {"read: unreadable block", 0x06, {}, FAIL, "Semihosting Command SYS_READ failed: target memory could not be read."},
      {"seek: never opened", 0x0A, {77, 0}, FAIL, "Command SYS_SEEK failed: invalid file handle."},
      {"flen: never opened", 0x0C, {77}, FAIL, "Command SYS_FLEN failed: invalid file handle."},
      {"remove: unreadable name", 0x0E, {UNMAPPED, 5}, FAIL, "Command SYS_REMOVE failed: target memory could not be read."},
      {"rename: name of 2^32-1", 0x0F, {name, 17, name, 0xFFFFFFFFu}, FAIL,
       "Command SYS_RENAME failed: max. file name size exceeded."},
      {"write0: unmapped text", 0x04, {}, 0, nullptr},
      {"writec: unmapped", 0x03, {}, 0, "Command SYS_WRITEC failed: target memory could not be read."},
      {"writef: unreadable block", 0x40, {}, FAIL, "Command SYS_WRITEF failed: target memory could not be read."},
      {"writef: unreadable argument list", 0x40, {name, UNMAPPED}, FAIL,
       "Command SYS_WRITEF failed: argument block address could not be read from target memory @ 0x"},
      {"unknown operation", 0x1A, {}, FAIL, "unsupported semihosting opcode 26"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int before = ConsoleText().size();
    const U32 param = c.block.empty() ? UNMAPPED : Block(c.block);
    EXPECT_EQ(Request(c.op, param), c.result);
    const QString added = ConsoleText().mid(before);
    if (c.message) {
      EXPECT_TRUE(added.contains(QLatin1String(c.message))) << added.toStdString();
    }
    if (HasFatalFailure()) return;
  }
  EXPECT_EQ(CTerminalWindow::Existing()->GetText(), QString()) << "nothing shown";
  EXPECT_FALSE(QFile::exists(dir_.filePath("termio_robust.txt")));

  // The session goes on: a good request after all of them.
  EXPECT_EQ(Request(0x04, Text("still serving\n")), 0u);
  EXPECT_EQ(CTerminalWindow::Existing()->GetText(), QStringLiteral("still serving\n"));
}

// A disconnect while a console read waits: in the terminal it is cancelled
// (and completed with 0); in the input dialog it is reported as aborted and
// not completed.
TEST_F(SemihostRequests, DisconnectWhileWaitingForInputCompletesNothing) {
  Begin();
  if (HasFatalFailure()) return;
  const U32 buffer = scratch_ + 0x200;
  handlers::Console("Project.ConfigSemihosting (\"InputViaTerminal=1\")");
  CDeviceDataManager* data = CDeviceDataManager::Instance();
  const U32 op = 0x06, param = Block({0, buffer, 16});
  ASSERT_EQ(data->WriteMemValue(Nm("g_req_op"), 4, &op, 0), 0);
  ASSERT_EQ(data->WriteMemValue(Nm("g_req_param"), 4, &param, 0), 0);
  int before = ConsoleText().size();
  handlers::Console("Debug.Continue ()");
  ASSERT_TRUE(WaitFor([] { return CTerminalWindow::Existing()->IsWaitingForInput(); }));
  Stop();
  EXPECT_TRUE(WaitFor([&] { return ConsoleText().mid(before).contains(QStringLiteral("Semihosting input request canceled")); }))
      << ConsoleText().mid(before).toStdString();
  EXPECT_FALSE(CTerminalWindow::Existing()->IsWaitingForInput());

  // The input dialog: the disconnect comes while it is open.
  Begin();
  if (HasFatalFailure()) return;
  handlers::Console("Project.ConfigSemihosting (\"\")");
  ASSERT_EQ(data->WriteMemValue(Nm("g_req_op"), 4, &op, 0), 0);
  const U32 param2 = Block({0, buffer, 16});
  ASSERT_EQ(data->WriteMemValue(Nm("g_req_param"), 4, &param2, 0), 0);
  static int dialogs;
  dialogs = 0;
  CInputDialog::RunHook = [](CInputDialog* dialog) {
    dialogs++;
    handlers::Console("Debug.Stop ()");
    WaitFor([] { return !GetDevice()->IsConnected(); });
    dialog->reject();
    return 0;
  };
  before = ConsoleText().size();
  handlers::Console("Debug.Continue ()");
  EXPECT_TRUE(WaitFor([] { return dialogs == 1; }));
  EXPECT_TRUE(WaitFor([&] { return ConsoleText().mid(before).contains(QStringLiteral("semihosting operation SysRead aborted by user")); }))
      << ConsoleText().mid(before).toStdString();
  EXPECT_FALSE(ConsoleText().mid(before).contains(QStringLiteral("Semihosting operation SysRead completed")))
      << ConsoleText().mid(before).toStdString();
}

// Host files: a rename onto an existing file replaces it only after an
// explicit Yes and in one step, so a rename that fails after the Yes keeps
// the file it would have replaced; an open for writing makes no folder; a
// granted operation's log line names the absolute path it used.
TEST_F(SemihostRequests, RenameOntoAFileAndOpenInAMissingFolder) {
  Begin();
  if (HasFatalFailure()) return;
  handlers::Console("Project.ConfigSemihosting (\"AllowOpenRead=1,AllowOpenWrite=1,AllowRename=1,AllowRemove=1\")");
  const auto write = [this](const char* name, const QByteArray& text) {
    QFile f(dir_.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  };
  const auto read = [this](const char* name) {
    QFile f(dir_.filePath(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
  };
  static QStringList asked;
  static QDialogButtonBox::StandardButton answer;
  CMessageBox::ExecHook = [](CMessageBox* box) {
    asked.append(box->windowTitle().trimmed());
    box->OnButtonClicked(box->buttonBox->button(answer));
  };
  // The two names after each other in the scratch area.
  const auto rename = [this](const QByteArray& from, const QByteArray& to) {
    const U32 a = Text(from + '\0' + to);
    return Request(0x0F, Block({a, (U32)from.size(), a + (U32)from.size() + 1, (U32)to.size()}));
  };
  write("dest.txt", "keep me");

  struct Case {
    const char* what;
    bool sourceExists;
    QDialogButtonBox::StandardButton answer;
    U32 result;
    const char* dest;  // its text afterwards
    const char* message;
  };
  const Case cases[] = {
      {"No keeps both", true, QDialogButtonBox::No, FAIL, "keep me", "Command SYS_RENAME rejected by user."},
      {"Yes, the rename fails", false, QDialogButtonBox::Yes, FAIL, "keep me", "Command SYS_RENAME failed."},
      {"Yes replaces", true, QDialogButtonBox::Yes, 0, "new text", "Semihosting SysRename of "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QFile::remove(dir_.filePath("src.txt"));
    if (c.sourceExists) write("src.txt", "new text");
    asked.clear();
    answer = c.answer;
    const int before = ConsoleText().size();
    EXPECT_EQ(rename("src.txt", "dest.txt"), c.result);
    EXPECT_EQ(asked, QStringList{QStringLiteral("Confirm Overwrite")});
    EXPECT_EQ(read("dest.txt"), QByteArray(c.dest));
    EXPECT_TRUE(ConsoleText().mid(before).contains(QLatin1String(c.message))) << ConsoleText().mid(before).toStdString();
    if (HasFatalFailure()) break;
  }
  CMessageBox::ExecHook = nullptr;
  FailOnMessageBoxes();

  // Open for writing in a folder that does not exist: fails, nothing made.
  int before = ConsoleText().size();
  const QByteArray missing = "no_such_folder/out.txt";
  EXPECT_EQ(Request(0x01, Block({Text(missing), 4, (U32)missing.size()})), FAIL);
  EXPECT_TRUE(ConsoleText().mid(before).contains(QStringLiteral("Command SYS_OPEN failed: file could not be opened.")))
      << ConsoleText().mid(before).toStdString();
  EXPECT_FALSE(QFileInfo::exists(dir_.filePath("no_such_folder")));

  // A granted open: the log names the absolute path; the handle closes.
  before = ConsoleText().size();
  const QByteArray fresh = "fresh.txt";
  const U32 handle = Request(0x01, Block({Text(fresh), 4, (U32)fresh.size()}));
  ASSERT_NE(handle, FAIL);
  EXPECT_TRUE(ConsoleText().mid(before).contains(QStringLiteral("Semihosting SysOpen of ") + dir_.filePath("fresh.txt")))
      << ConsoleText().mid(before).toStdString();
  EXPECT_EQ(Request(0x02, Block({handle})), 0u);
  EXPECT_TRUE(QFileInfo::exists(dir_.filePath("fresh.txt")));
}

// A console read answered in the terminal fills the buffer as the dialog
// does: the typed bytes, a zero byte after a shorter line, the rest of the
// buffer untouched and the count not read as the result.
TEST_F(SemihostRequests, TerminalInputEndsWithAZeroAndCountsWhatWasNotRead) {
  Begin();
  if (HasFatalFailure()) return;
  handlers::Console("Project.ConfigSemihosting (\"InputViaTerminal=1\")");
  const U32 buffer = scratch_ + 0x200;
  Write(buffer, QByteArray(40, 'x'));
  const U64 generation = Send(0x06, Block({0, buffer, 39}));
  CTerminalWindow* t = CTerminalWindow::Existing();
  ASSERT_TRUE(WaitFor([t] { return t->IsWaitingForInput(); }));
  t->lineEdit->setText(QStringLiteral("hi"));
  QTest::keyClick(t->lineEdit, Qt::Key_Return);
  EXPECT_EQ(Await(0x06, generation), 37u);
  U8 bytes[40] = {};
  ASSERT_EQ(CDeviceDataManager::Instance()->ReadMem(buffer, nullptr, 40, 0, 0, DATAMGR_FLAG_BYPASS_CACHE, bytes, nullptr), 40);
  EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(bytes), 40), QByteArray("hi") + '\0' + QByteArray(37, 'x'));
}

// The permission question shows the target's file name with its control
// characters escaped, so a name cannot forge a line of the question; and a
// Yes given after the session ended grants nothing: the file the write mode
// would truncate keeps its text, none is made, and the log says why.
TEST_F(SemihostRequests, AQuestionOutlivedByItsSessionGrantsNothing) {
  Begin();
  if (HasFatalFailure()) return;
  QFile kept(dir_.filePath("kept.txt"));
  ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
  kept.write("precious");
  kept.close();
  static QString shown;
  // The session ends while the question is open; then the answer is Yes.
  const auto stopThenYes = [](CMessageBox* box) {
    shown = box->labelMessage->text();
    handlers::Console("Debug.Stop ()");
    WaitFor([] { return !GetDevice()->IsConnected(); });
    box->OnButtonClicked(box->buttonBox->button(QDialogButtonBox::Yes));
  };
  struct Case {
    const char* what;
    QByteArray name;
    const char* file;  // the file the name resolves to
  };
  const Case cases[] = {
      {"an existing file, opened for writing", "kept.txt", "kept.txt"},
      {"a name forging a line", "fresh.txt\nFilename: /etc/passwd", "fresh.txt\nFilename: /etc/passwd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!GetDevice()->IsConnected()) Begin();
    if (HasFatalFailure()) break;
    CMessageBox::ExecHook = stopThenYes;
    shown.clear();
    const int before = ConsoleText().size();
    Send(0x01, Block({Text(c.name), 4, (U32)c.name.size()}));
    ASSERT_TRUE(WaitFor([] { return !shown.isEmpty() && !GetDevice()->IsConnected(); }));
    EXPECT_TRUE(WaitFor([&] {
      return ConsoleText().mid(before).contains(QStringLiteral("not executed: the debug session ended before the answer"));
    })) << ConsoleText().mid(before).toStdString();
    const QStringList lines = shown.split(QLatin1Char('\n'));
    EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^Filename:"))).size(), 1) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(dir_.filePath(QString::fromLatin1(c.file)).replace(QLatin1Char('\n'), QLatin1String("\\n"))))
        << shown.toStdString();
  }
  CMessageBox::ExecHook = nullptr;
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), QByteArray("precious"));
  EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files), QStringList{QStringLiteral("kept.txt")});
}

// A granted read of an endless host file into a count far beyond the
// target's memory: the transfer ends where the memory ends, at the target's
// pace (no event queue floods), and the count not read is the result.
TEST_F(SemihostRequests, AHugeReadEndsWithTheTargetMemory) {
  Begin();
  if (HasFatalFailure()) return;
  handlers::Console("Project.ConfigSemihosting (\"AllowOpenRead=1\")");
  const QByteArray zero = "/dev/zero";
  const U32 handle = Request(0x01, Block({Text(zero), 0, (U32)zero.size()}));
  ASSERT_NE(handle, FAIL);
  // The last 2 KiB of RAM (heap this program never uses): the read fills
  // them and stops at RAM's end, which the simulated board puts at 64 KiB.
  const U32 ramEnd = 0x20010000u, buffer = ramEnd - 0x800;
  handlers::LogFileTail log;
  const int before = ConsoleText().size();
  const U32 count = 0x7FFFFFFFu;
  Send(0x06, Block({handle, buffer, count}));
  ASSERT_TRUE(WaitFor([&] { return ConsoleText().mid(before).contains(QStringLiteral("Command SYS_READ ended at 0x")); },
                      30000))
      << ConsoleText().mid(before).toStdString();
  EXPECT_TRUE(ConsoleText().mid(before).contains(QStringLiteral("Command SYS_READ ended at 0x%1").arg(ramEnd, 0, 16)))
      << ConsoleText().mid(before).toStdString();
  EXPECT_TRUE(WaitFor([&] {
    return log.Text().contains(QStringLiteral("SysRead")) &&
           log.Text().contains(QString::number(count - 0x800));
  })) << log.Text().toStdString();
  EXPECT_FALSE(log.Text().contains(QStringLiteral("event queue full"), Qt::CaseInsensitive));
}

// Line steps over the printf lines of the program's semihosting sequence,
// one after another's report, as the source window posts them for F10: the
// calls' traps come while each step runs to the call's return. Each trap is
// served, each step reported once, as a step, at another line of the
// sequence, with the device halted and no source step left in progress.
TEST_F(SemihostRequests, LineStepsOverTrapsReportOnceEach) {
  FailOnMessageBoxes();
  BreakAtMain();
  Start(1);
  if (HasFatalFailure()) return;
  const U32 mode = TERMIO_SEMIHOST;
  ASSERT_EQ(CDeviceDataManager::Instance()->WriteMemValue(Nm("g_termio_mode"), 4, &mode, 0), 0);
  handlers::Console("Window.Show (\"Terminal\")");
  CTerminalWindow::Existing()->Clear();
  handlers::StepReports reports;
  CDevice* d = GetDevice();
  // The sequence's first printf line (the sequence is inlined into main).
  QFile source(QStringLiteral(ZELTA_SOURCE_DIR "/firmware/sim/termio.c"));
  ASSERT_TRUE(source.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromUtf8(source.readAll()).split(QLatin1Char('\n'));
  U32 first = 0;
  for (int i = 0; i < lines.size() && !first; i++)
    if (lines[i].contains(QLatin1String("sh_printf(\"printf: "))) first = (U32)i + 1;
  ASSERT_NE(first, 0u);
  const U32 file = (U32)ELF_GetFileNo(QStringLiteral(ZELTA_SOURCE_DIR "/firmware/sim/termio.c"));
  const QList<U64> at = ELF_GetSrcLineAddrs(CSrcLoc(file, first));
  ASSERT_FALSE(at.empty());
  ASSERT_EQ(handlers::Console(QStringLiteral("Break.Set (0x%1)").arg(at.front(), 0, 16)).result, 0);
  ASSERT_TRUE(WaitFor([] { return PendingBreakpointJobs == 0; }));
  handlers::Console("Debug.Continue ()");
  ASSERT_TRUE(WaitFor([&] { return reports.halts >= 1 && d->IsHaltHandled() && d->GetCurrentPC() == at.front(); }));
  handlers::Console("Break.ClearAll ()");
  ASSERT_TRUE(WaitFor([] { return PendingBreakpointJobs == 0; }));
  auto lineAt = [](U64 pc) {
    const CSrcLocs locs = ELF_GetSrcLocsAtAddr(pc);
    return locs.isEmpty() ? 0u : locs.last().line;
  };
  U32 line = lineAt(d->GetCurrentPC());
  reports.halts = 0;
  const int count = 2;
  for (int i = 0; i < count; i++) {
    SCOPED_TRACE(testing::Message() << "step " << i << " from line " << line);
    reports.StepOver();
    ASSERT_EQ((int)reports.steps.size(), i + 1) << "reported once" << (d->IsHalted() ? ", halted" : ", running")
                                                << (d->IsSrcStepInProgress() ? ", source step in progress" : "");
    EXPECT_TRUE(d->IsHalted());
    EXPECT_FALSE(d->IsSrcStepInProgress());
    // Another line of the sequence.
    const U32 next = lineAt(reports.steps.back());
    EXPECT_NE(next, line);
    EXPECT_GE(next, first);
    EXPECT_LT(next, first + 8);
    line = next;
  }
  // Nothing more comes once the last step is told.
  ASSERT_TRUE(WaitFor([d] { return d->IsHaltHandled(); }));
  EXPECT_EQ((int)reports.steps.size(), count);
  EXPECT_EQ(reports.halts, 0) << "no halt but the steps";
  EXPECT_GE(reports.traps, 2) << "the traps of the lines stepped over";
  U32 step = 0, fail = 1;
  CDeviceDataManager* data = CDeviceDataManager::Instance();
  ASSERT_EQ(data->ReadMemValue(Nm("g_semihost_step"), 4, DATAMGR_FLAG_BYPASS_CACHE, &step), 4);
  ASSERT_EQ(data->ReadMemValue(Nm("g_semihost_fail"), 4, DATAMGR_FLAG_BYPASS_CACHE, &fail), 4);
  EXPECT_EQ(step, 2u);
  EXPECT_EQ(fail, 0u);
  const QString text = CTerminalWindow::Existing()->GetText();
  EXPECT_TRUE(text.contains(QLatin1String("printf2: ABCD"))) << text.toStdString();
}
