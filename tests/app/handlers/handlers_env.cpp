// handlers_env.cpp: the harness: the recording console, the line runners of
// the console and the socket, script calls and waiting.
#include "handlers_env.h"

#include <gtest/gtest.h>

#include <QTextStream>
#include <QFile>
#include <QFileInfo>
#include <QAction>
#include <QDockWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <arpa/inet.h>
#include <cstring>
#include <memory>
#include <iostream>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "app/wiring.h"
#include "commands/automation.h"
#include "core/callstack.h"
#include "core/instcache.h"
#include "device/devevt.h"
#include "expr/datamgr.h"
#include "device/device.h"
#include "device/devlistener.h"
#include "device/gdb/gdbbackend.h"
#include "device/gdb/gdbsession.h"
#include "commands/cmdparse.h"
#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "common/firmware.h"
#include "common/qemu_gdb.h"
#include "core/corehost.h"
#include "foundation/app/appenv.h"
#include "foundation/app/appvars.h"
#include "foundation/app/log.h"
#include "ui/widgets/tooltip.h"
#include "foundation/files/vxfile.h"
#include "project/project.h"
#include "project/sysvar.h"
#include "state/bpops.h"
#include "proginfo/proginfo.h"
#include "script/scrhost.h"
#include "ui/mainwindow/cmd_util.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/mainwindow_hooks.h"
#include "ui/widgets/messagebox.h"
#include "ui/widgets/style.h"

namespace handlers {

namespace {

// The end of the reply to one socket line: a line no command prints.
const char _endMarker[] = "\x1f-end-of-reply-\x1f";
const I32 _CMD_UTIL_SLEEP = 76;

QStringList _printed;
bool _socketRun = false;
bool _forceEnabled = true;
CAutomationTask* _task = nullptr;
QThread* _taskThread = nullptr;
int _client = -1;

void _Print(const QString& text) {
  for (const QString& line : text.split(QLatin1Char('\n'))) {
    _printed.append(line);
    if (_socketRun && _task)
      QMetaObject::invokeMethod(_task, [line] { _task->SendToSocket(line + QLatin1Char('\n')); },
                                Qt::QueuedConnection);
  }
}

void _PrintClass(int, const QString& text) { _Print(text); }
void _PrintDisabled(const QString& name) { _Print(name + QStringLiteral(": Command disabled")); }

// The console's echo of a value: -1 in decimal, any other value in hex; the
// result data after it.
QString _ResultText(I32 id) {
  const I64 value = CMD_GetResult(id);
  QString text = QStringLiteral(" // returns ") +
                 (value == -1 ? QStringLiteral("-1") : QStringLiteral("0x") + QString::number((U64)value, 16).toUpper());
  const QByteArray data = CMD_GetResultData(id);
  if (data.isEmpty()) return text;
  text += QStringLiteral(", data is ");
  if (data.size() <= 8) {
    U64 v = 0;
    for (int i = data.size() - 1; i >= 0; i--) v = (v << 8) | (U8)data[i];
    return text + QStringLiteral("0x") + QString::number(v, 16).toUpper();
  }
  QStringList bytes;
  for (int i = 0; i < data.size() && i < 16; i++)
    bytes.append(QStringLiteral("0x") + QString::number((U8)data[i], 16).toUpper().rightJustified(2, QLatin1Char('0')));
  text += bytes.join(QStringLiteral(", "));
  const int rest = data.size() - 16;
  if (rest == 1) text += QStringLiteral(" (1 further byte not displayed)");
  if (rest > 1) text += QStringLiteral(" (%1 further bytes not displayed)").arg(rest);
  return text;
}

// The recording console: before a command's slot it stores result 0 and
// echoes commands without a value; after the slot it echoes the value or
// the error text and clears the invocation.
void _ActionTriggered(I32 id) {
  const CMD_INFO& info = CMD_FindInfo(id);
  CMD_SetResult(id, 0);
  // A command typed while a console Util.Sleep waits ends that wait.
  if (id != _CMD_UTIL_SLEEP && CMDUTIL_SleepRunning() && !CMD_IsCalledFromScript()) CMD_Abort(_CMD_UTIL_SLEEP);
  if (info.IsPublic && !info.EchoReturnValue && !info.EchoWhenDone) _Print(CMD_FormatInvocation(info));
}

void _ActionPerformed(I32 id) {
  const CMD_INFO& info = CMD_FindInfo(id);
  if (CMD_IsAborted(id)) {
    CMD_ClearInvocation(id);
    return;
  }
  if (info.IsPublic && info.EchoReturnValue) _Print(CMD_FormatInvocation(info) + _ResultText(id));
  else if (info.IsPublic && info.EchoWhenDone) _Print(CMD_FormatInvocation(info));
  const QString error = CMD_GetError(id);
  if (!error.isEmpty()) _Print(error);
  CMD_ClearInvocation(id);
}

// Hears the device's configuration reports as any window does.
struct _CONFIG_LOG : CDeviceEventListener {
  QList<CONFIG_CHANGE> changes;
  void OnDeviceConfigParamChanged(int id, int value) override { changes.append({id, value}); }
};
_CONFIG_LOG* _configLog = nullptr;
int _configMark = 0x5A000000;

const CMD_CONSOLE_SERVICES _console = {_PrintDisabled, _ActionTriggered, _ActionPerformed};
const CMD_PRINT_SERVICES _print = {_PrintClass};

I32 _LineCommand(const QString& line) {
  const QString name = line.trimmed().section(QLatin1Char(' '), 0, 0).section(QLatin1Char('('), 0, 0).trimmed();
  return CMD_FindByName(name);
}

bool _ReadUntil(QByteArray* text, const QByteArray& needle) {
  QElapsedTimer clock;
  clock.start();
  while (!text->contains(needle) && clock.elapsed() < 30000) {
    char buffer[4096];
    const ssize_t n = recv(_client, buffer, sizeof buffer, 0);
    if (n > 0) text->append(buffer, (int)n);
    else if (n == 0) return false;
    else QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return text->contains(needle);
}

}  // namespace

// Installs the recording console on every window's echo signals and starts
// the automation server with its client; main() calls it once.
void InstallRecorders() {
  CMD_SetConsoleServices(&_console);
  CMD_SetPrintServices(&_print);
}

void Install(CMainWindow* w) {
  InstallRecorders();
  QList<CWindow*> windows = w->findChildren<CWindow*>();
  windows.prepend(w);
  // The recording console stands in for the console window's echo.
  if (w->consoleWindow && MW_GetWindowCalls().removeCommandListener)
    for (CWindow* window : windows) MW_GetWindowCalls().removeCommandListener(w->consoleWindow, window);
  for (CWindow* window : windows) {
    QObject::connect(window, &CWindow::ActionTriggered, window, [](QAction* a) { _ActionTriggered(CMD_GetActionId(a)); });
    QObject::connect(window, &CWindow::ActionPerformed, window, [](QAction* a) { _ActionPerformed(CMD_GetActionId(a)); });
  }

  _configLog = new _CONFIG_LOG();
  DEVEVT_AddListener(_configLog);

  _task = new CAutomationTask();
  QThread* thread = _taskThread = new QThread();
  _task->moveToThread(thread);
  QObject::connect(thread, &QThread::started, _task, &CAutomationTask::Init);
  // Stands in for the console window's line entry: the line runs on the
  // GUI thread and the reply ends with a marker line.
  QObject::connect(_task, &CAutomationTask::CommandReceivedOnSocket, w, [](QString line) {
    // Marked again as the line runs: the window's action update may have
    // run while the line was on its way.
    if (_forceEnabled && _LineCommand(line) >= 0) CMD_SetEnabled(_LineCommand(line), true);
    _socketRun = true;
    CMD_RunConsoleLine(line);
    _socketRun = false;
    QMetaObject::invokeMethod(_task, [] { _task->SendToSocket(QString::fromLatin1(_endMarker) + QLatin1Char('\n')); },
                              Qt::QueuedConnection);
  });
  thread->start();
  QElapsedTimer clock;
  clock.start();
  while (_task->ListeningPort() == 0 && clock.elapsed() < 20000) QThread::msleep(5);
  _client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  struct sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_port = htons(_task->ListeningPort());
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(_client, reinterpret_cast<struct sockaddr*>(&a), sizeof a) != 0) {
    close(_client);
    _client = -1;
    return;
  }
  fcntl(_client, F_SETFL, fcntl(_client, F_GETFL, 0) | O_NONBLOCK);
  QByteArray greeting;
  _ReadUntil(&greeting, "\r\n");
}

// Closes the client and ends the server's thread; main() calls it last.
void Uninstall() {
  if (_client >= 0) close(_client);
  _client = -1;
  if (_task && _taskThread) {
    QMetaObject::invokeMethod(_task, [] {
      _task->Quit();
      _task->HandleStateMachine();
    }, Qt::BlockingQueuedConnection);
    _taskThread->quit();
    _taskThread->wait();
  }
  CMD_SetConsoleServices(nullptr);
  CMD_SetPrintServices(nullptr);
}

CMainWindow* Window() { return GetMainWindow(); }

void SetForceEnabled(bool on) { _forceEnabled = on; }

RUN Console(const QString& line) {
  RUN run;
  if (_forceEnabled && _LineCommand(line) >= 0) CMD_SetEnabled(_LineCommand(line), true);
  _printed.clear();
  CMD_RunConsoleLine(line);
  run.lines = _printed;
  _printed.clear();
  run.id = _LineCommand(line);
  if (run.id >= 0) run.result = CMD_GetResult(run.id);
  return run;
}

RUN Socket(const QByteArray& line) {
  RUN run;
  if (_client < 0) {
    ADD_FAILURE() << "no automation client";
    return run;
  }
  if (_forceEnabled && _LineCommand(QString::fromUtf8(line)) >= 0)
    CMD_SetEnabled(_LineCommand(QString::fromUtf8(line)), true);
  _printed.clear();
  const QByteArray bytes = line + "\n";
  if (send(_client, bytes.constData(), bytes.size(), MSG_NOSIGNAL) != bytes.size()) {
    ADD_FAILURE() << "send failed";
    return run;
  }
  QByteArray reply;
  if (!_ReadUntil(&reply, QByteArray(_endMarker) + "\r\n")) ADD_FAILURE() << "no reply to " << line.constData();
  reply.truncate(reply.indexOf(_endMarker));
  QString text = QString::fromUtf8(reply);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
  if (!text.isEmpty()) run.lines = text.split(QLatin1Char('\n'));
  _printed.clear();
  run.id = _LineCommand(QString::fromUtf8(line));
  if (run.id >= 0) run.result = CMD_GetResult(run.id);
  return run;
}

RUN Both(const QString& line) {
  const RUN console = Console(line);
  const RUN socket = Socket(line.toUtf8());
  EXPECT_EQ(console.lines, socket.lines) << line.toStdString();
  EXPECT_EQ(console.result, socket.result) << line.toStdString();
  return console;
}

void RunRows(const std::vector<ROW>& rows, const char* table) {
  for (const ROW& r : rows) {
    const RUN run = Both(QString::fromUtf8(r.line));
    EXPECT_EQ(run.lines, r.lines) << table << ": " << r.line;
    EXPECT_EQ(run.result, r.result) << table << ": " << r.line;
  }
}

I64 Script(const QString& command, const QString& expression, int* status) {
  if (_forceEnabled && CMD_FindByName(command) >= 0) CMD_SetEnabled(CMD_FindByName(command), true);
  return Script(expression, status);
}

namespace {
// A harness call that waits on a slow command (a program, a sleep) meets the
// stop question on a busy machine: it is told to go on, as a user would, and
// every other box goes to the test's own answer.
void (*_outerBoxHook)(CMessageBox*) = nullptr;
void _GoOnRunning(CMessageBox* box) {
  if (box->windowTitle().trimmed() == QLatin1String("Script Running")) {
    if (QAbstractButton* no = box->buttonBox->button(QDialogButtonBox::No)) return box->OnButtonClicked(no);
  }
  if (_outerBoxHook) _outerBoxHook(box);
  else box->reject();
}
}  // namespace

I64 Script(const QString& expression, int* status) {
  if (_forceEnabled && _LineCommand(expression) >= 0) CMD_SetEnabled(_LineCommand(expression), true);
  _outerBoxHook = CMessageBox::ExecHook;
  CMessageBox::ExecHook = _GoOnRunning;
  I64 result = 0;
  // The project's script comes back afterwards: settings saves edit its
  // blocks, and later tests run the project's event functions.
  const QByteArray project = SCR_GetScriptText();
  int s = SCR_LoadScript(QStringLiteral("int HarnessCall() { return %1; }\n").arg(expression));
  if (s == 0) s = SCR_CallFunction(QStringLiteral("HarnessCall"), 0, {}, &result);
  if (status) *status = s;
  CMessageBox::ExecHook = _outerBoxHook;
  if (project.isEmpty()) SCR_Release();
  else SCR_LoadScript(QString::fromUtf8(project));
  return (I32)result;
}

bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
  return QTest::qWaitFor(done, timeoutMs);
}

struct HaltTrace::Impl : CDeviceEventListener {
  std::vector<std::string> lines;
  int steps = 0;  // frames the unwinds went on by
  QObject receiver;
  void Note(const char* what, U64 pc) {
    const CDevice* d = GetDevice();
    char text[160];
    snprintf(text, sizeof text, "%s(pc 0x%llx, device pc 0x%llx, handled %d, running %d, generation %llu)", what,
             (unsigned long long)pc, (unsigned long long)d->GetCurrentPC(), d->IsHaltHandled() ? 1 : 0,
             d->IsRunning() ? 1 : 0, (unsigned long long)d->GetExecGeneration());
    lines.push_back(text);
  }
  void OnDeviceHaltDone(U64 pc, HALT_REASONS) override { Note("halt", pc); }
  void OnDeviceResetDone(U64 pc, RESET_MODES) override { Note("reset", pc); }
  void OnDeviceStepped(U64 pc) override { Note("step", pc); }
  void OnDeviceSetExecStateDone(U64 pc, U8, U64, U8) override { Note("exec state", pc); }
  void OnDeviceResumeDone(RESUME_MODES) override { Note("resume", ~0ull); }
};

HaltTrace::HaltTrace() : m_impl(new Impl) {
  DEVEVT_AddListener(m_impl);
  CCallStack* stack = CCallStack::Instance();
  Impl* impl = m_impl;
  QObject::connect(stack, &CCallStack::UnwindComplete, &m_impl->receiver, [impl, stack] {
    char text[96];
    snprintf(text, sizeof text, "unwound(%d frames, frame 0 at 0x%llx)", (int)stack->Frames.size(),
             stack->Frames.isEmpty() ? ~0ull : (unsigned long long)stack->Frames[0].PC);
    impl->lines.push_back(text);
  });
  for (CCallStack* s : {stack, stack->Secondary})
    if (s) QObject::connect(s, &CCallStack::UnwindNextFrameDone, &m_impl->receiver, [impl] { impl->steps++; });
}

HaltTrace::~HaltTrace() {
  DEVEVT_RemoveListener(m_impl);
  delete m_impl;
}

std::string HaltTrace::Text() const {
  std::string out;
  for (const std::string& l : m_impl->lines) out += (out.empty() ? "" : "; ") + l;
  if (out.empty()) out = "no halt event, no unwind";
  // Where an unwind that never completed stands.
  const CCallStack* stack = CCallStack::Instance();
  const CCallStack* open = stack->Secondary ? stack->Secondary : stack;
  char text[200];
  snprintf(text, sizeof text,
           "; now: %d frames shown, %d unwound so far, frame steps seen %d, pending read %d, data requests waiting %d",
           (int)stack->Frames.size(), (int)open->Frames.size(), m_impl->steps, (int)open->PendingRead,
           CDeviceDataManager::Instance()->PendingRequestCount());
  return out + text;
}

bool RunToReportedHalt(const QString& line, const std::function<bool()>& arrived, bool newRun) {
  const HaltTrace trace;
  const U64 generation = GetDevice()->GetExecGeneration();
  auto stopped = [generation, newRun] {
    const CDevice* d = GetDevice();
    return d->IsHaltHandled() && (!newRun || d->GetExecGeneration() != generation);
  };
  auto halted = [stopped, arrived] { return stopped() && (!arrived || arrived()); };
  // Set once every listener of the event that published the stack is done
  // (a reset's after-handlers included).
  auto reported = std::make_shared<bool>(false);
  // For the failure's account: the unwinds seen, and how many came after
  // the stop.
  auto unwinds = std::make_shared<int>(0);
  auto unwindsStopped = std::make_shared<int>(0);
  const QMetaObject::Connection c = QObject::connect(
      CCallStack::Instance(), &CCallStack::UnwindComplete, [stopped, halted, reported, unwinds, unwindsStopped] {
        ++*unwinds;
        if (stopped()) {
          ++*unwindsStopped;
          QTimer::singleShot(0, [halted, reported] {
            if (halted()) *reported = true;
          });
        }
      });
  Console(line);
  const bool done = WaitFor([halted, reported] { return *reported && halted(); });
  QObject::disconnect(c);
  if (!done) {
    const CDevice* d = GetDevice();
    fprintf(stderr,
            "RunToReportedHalt(%s): halted %d, halt handled %d, halt being weighed %d, running %d, generation %llu "
            "(was %llu), unwinds %d, of them after the stop %d, reported %d\n",
            line.toUtf8().constData(), d->IsHalted() ? 1 : 0, d->IsHaltHandled() ? 1 : 0,
            d->IsHaltHandlingInProgress() ? 1 : 0, d->IsRunning() ? 1 : 0,
            (unsigned long long)d->GetExecGeneration(), (unsigned long long)generation, *unwinds, *unwindsStopped,
            *reported ? 1 : 0);
    fprintf(stderr, "  seen: %s\n", trace.Text().c_str());
  }
  return done;
}

namespace {

void _EnsureConfigLog() {
  // Programs that use the session helpers without the recording console.
  if (!_configLog) {
    _configLog = new _CONFIG_LOG();
    DEVEVT_AddListener(_configLog);
  }
}

}  // namespace

bool DeviceRoundTrip() {
  _EnsureConfigLog();
  // A configuration job goes to the lowest ring.
  const int mark = ++_configMark;
  GetDevice()->ScheduleSetConfigParam(DCP_PARAM_13, mark);
  const CONFIG_CHANGE end(DCP_PARAM_13, mark);
  const bool done = WaitFor([end] { return _configLog->changes.contains(end); });
  _configLog->changes.removeAll(end);
  return done;
}

QList<CONFIG_CHANGE> ConfigChanges() {
  _EnsureConfigLog();
  // A job of the same ring behind the others: its report ends the wait.
  const int mark = ++_configMark;
  GetDevice()->ScheduleSetConfigParam(DCP_PARAM_13, mark);
  const CONFIG_CHANGE end(DCP_PARAM_13, mark);
  if (!WaitFor([end] { return _configLog->changes.contains(end); })) ADD_FAILURE() << "configuration jobs not run";
  QList<CONFIG_CHANGE> out;
  for (const CONFIG_CHANGE& c : _configLog->changes) {
    if (c == end) break;
    if (c.first != DCP_PARAM_13) out.append(c);
  }
  _configLog->changes.clear();
  return out;
}

LogFileTail::LogFileTail() {
  if (const char* open = APP_GetLogFilePath()) {
    path_ = QString::fromUtf8(open);
  } else {
    path_ = TempDir() + QStringLiteral("/app_log_tail.log");
    QFile::remove(path_);
    saved_ = APP_CmdLineOptions.logFile;
    APP_CmdLineOptions.logFile = path_;
    APP_ResetLogPathCache();
    opened_ = VxFile::OpenLogFile(VxFile::LOG_SLOT_APP, path_.toUtf8().constData());
  }
  LOG_FlushFile();
  from_ = QFileInfo(path_).size();
}

LogFileTail::~LogFileTail() {
  if (!opened_) return;
  LOG_FlushFile();
  VxFile::CloseLogFile(VxFile::LOG_SLOT_APP);
  APP_CmdLineOptions.logFile = saved_;
  APP_ResetLogPathCache();
}

QString LogFileTail::Text() const {
  LOG_FlushFile();
  QFile f(path_);
  if (!f.open(QIODevice::ReadOnly) || !f.seek(from_)) return QString();
  return QString::fromUtf8(f.readAll());
}

FONT_AND_PREFERENCE_CHANGE::FONT_AND_PREFERENCE_CHANGE()
    : resize(APPVAR_Get(PREF_RESIZE_COL_ON_EXPAND)), fontSet(false), font(GUI_GetFont(FONT_APP)) {
  fontSet = Console(QStringLiteral("Edit.Font (Text, \"Sans, 13, Normal\")")).result == 0;
  APP_EditPreference(PREF_RESIZE_COL_ON_EXPAND, resize ? 0 : 1, false, false);
}

FONT_AND_PREFERENCE_CHANGE::~FONT_AND_PREFERENCE_CHANGE() {
  GUI_SetFont(FONT_APP, font, false);
  APP_EditPreference(PREF_RESIZE_COL_ON_EXPAND, resize, false, false);
}

QStringList TakePrinted() {
  QStringList lines = _printed;
  _printed.clear();
  return lines;
}

std::string Fixture(const char* name, const char* ext) { return testcommon::FirmwareFile(name, ext); }

void SimSession::SetUp() {
  breakAt_ = APPVAR_Get(VAR_BREAK_AT_THIS_PC);
  completionPoint_ = APPVAR_Get(VAR_STARTUP_COMPLETION_PC);
  formats_.clear();
  for (CWindow* w : Window()->windows) formats_.append({w, w->displayFormat});
  COREHOST_SelectInputs()->Interactive = false;
  CORE_PLUGIN_CONFIG c;
  memset(&c, 0, sizeof c);
  ASSERT_EQ(COREHOST_SelectPlugin(CORE_ID_CORTEX_M3, &c), 0);
  ASSERT_EQ(APP_InitCorePlugin(&c), 0);
  elf = Fixture(fixture_, ".elf");
  ASSERT_EQ(ELF_Open(QString::fromStdString(elf)), 0);
  CProject::Instance()->SetProgramFile(QString::fromStdString(elf));
  Console("Project.SetDevice (\"VexoSim-CM3\")");
  Console("Project.SetHostIF (\"USB\")");
  ConfigChanges();
}

namespace {

// The last lines of a log file, written to the test's output.
void _PrintLogEnd(const std::string& path, int lines) {
  QFile f(QString::fromStdString(path));
  if (!f.open(QIODevice::ReadOnly)) return;
  QStringList all = QString::fromUtf8(f.readAll()).split('\n');
  if (all.size() > lines) all = all.mid(all.size() - lines);
  std::cout << "---- end of " << path << "\n" << all.join('\n').toStdString() << "\n----\n";
}

}  // namespace

void SimSession::TearDown() {
  CMessageBox::ExecHook = nullptr;
  Stop();
  Console("Debug.SetConnectMode (0)");
  Console("Debug.SetResetMode (1)");
  APPVAR_Set(VAR_BREAK_AT_THIS_PC, breakAt_);
  APPVAR_Set(VAR_STARTUP_COMPLETION_PC, completionPoint_);
  // A display format a test chose would change the next test's value texts:
  // each window goes back to the format it had before the test, and one the
  // test made (the main window makes most when they are first shown) to the
  // format a window starts with.
  for (CWindow* w : Window()->windows) {
    int format = DISPLAY_FORMAT_DEFAULT;
    for (const auto& [before, was] : formats_)
      if (before == w) format = was;
    if (w->displayFormat != format) w->OnDisplayFormatChanged(format);
  }
  // The one tool tip of the program: a resize of a window while this test
  // put its docks back sets a deadline before which no tip shows; the next
  // test's tips start free of it.
  if (CToolTip* tip = CToolTip::Instance()) {
    tip->HideText();
    tip->suppressUntil = 0;
  }
  if (qemu > 0) {
    if (HasFailure()) _PrintLogEnd(gdbLog, 120);
    GDB_SetLogFile("");
    QFile::remove(QString::fromStdString(gdbLog));
    Console("Project.SetHostIF (\"USB\")");
    ConfigChanges();
    GetDevice()->SetConfigParam(DCP_GDB_SERVER_HOST_NAME, gdbHostName.constData());
    GDB_SetServerAddress(gdbServer.c_str());
    kill(qemu, SIGKILL);
    waitpid(qemu, nullptr, 0);
    qemu = -1;
  }
}

void SimSession::UseCore(U32 core, const char* device) {
  CORE_PLUGIN_CONFIG c;
  memset(&c, 0, sizeof c);
  ASSERT_EQ(COREHOST_SelectPlugin(core, &c), 0);
  ASSERT_EQ(APP_InitCorePlugin(&c), 0);
  Console(QStringLiteral("Project.SetDevice (\"%1\")").arg(QLatin1String(device)));
  ConfigChanges();
}

void SimSession::BreakAtMain() {
  Window()->SetBreakAtSymbol("main");
  Window()->SetStartupCompletionPoint("main");
}

void SimSession::FailOnMessageBoxes() {
  CMessageBox::ExecHook = [](CMessageBox* box) {
    ADD_FAILURE() << "unexpected box " << box->windowTitle().toStdString();
    box->reject();
  };
}

bool SimSession::HaveQemu() {
  return testcommon::HaveTool("qemu-system-arm") && testcommon::HaveTool("gdb-multiarch");
}

void SimSession::UseQemu(const std::string& program) {
  int port = -1;
  const pid_t pid = testcommon::SpawnQemuStub(QemuArgs(program.empty() ? elf : program), &port);
  ASSERT_GT(pid, 0) << "QEMU starts";
  UseGdbPeer(pid, port);
}

void SimSession::UseGdbPeer(pid_t pid, int port) {
  U32 ip = 0;
  U16 serverPort = 0;
  GDB_GetServerAddress(&ip, &serverPort);
  gdbServer = QStringLiteral("%1.%2.%3.%4:%5")
                  .arg(ip >> 24).arg((ip >> 16) & 0xFF).arg((ip >> 8) & 0xFF).arg(ip & 0xFF).arg(serverPort)
                  .toStdString();
  gdbHostName = QByteArray(GetDevice()->GetConfig().GdbServerHostName);
  // The packets of the session, so that a failure shows what the stub said.
  gdbLog = TempDir().toStdString() + "/qemu_session_gdb.log";
  GDB_SetLogFile(gdbLog.c_str());
  qemu = pid;
  const QString line = QStringLiteral("Project.SetHostIF (\"GDB_Server\", \"127.0.0.1:%1\")").arg(port);
  ASSERT_EQ(Console(line).lines, QStringList({line + ";"}));
  ConfigChanges();
}

U32 DemoSourceLine(const char* file, const char* text) {
  QFile f(QStringLiteral(ZELTA_SOURCE_DIR "/firmware/demo/") + QLatin1String(file));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  QTextStream in(&f);
  for (U32 n = 1; !in.atEnd(); n++)
    if (in.readLine().contains(QLatin1String(text))) return n;
  return 0;
}

std::vector<std::string> QemuArgs(const std::string& program) {
  return {"qemu-system-arm", "-M", "lm3s6965evb", "-S", "-nographic", "-monitor", "none",
          "-serial", "none", "-nodefaults", "-kernel", program};
}

void SimSession::Start(int resetMode) {
  QSignalSpy complete(Window(), &CMainWindow::StartupComplete);
  Console("Debug.SetConnectMode (0)");
  Console(QStringLiteral("Debug.SetResetMode (%1)").arg(resetMode));
  Console("Debug.Start ()");
  ASSERT_TRUE(WaitFor([&] { return complete.count() >= 1 && GetDevice()->IsHalted(); })) << "the session's start";
  // The start-up reads the program's code into the instruction cache and
  // logs the update once the last read answers: a test's own lines come
  // after it.
  ASSERT_TRUE(WaitFor([] { return INSTCACHE_PendingReadCount() == 0; })) << "the start-up's code reads";
}

void SimSession::StartAtMain() {
  BreakAtMain();
  Start(1);
}

bool ShowFloating(QWidget* window, int width, int height) {
  QDockWidget* dock = nullptr;
  for (QWidget* p = window ? window->parentWidget() : nullptr; p && !dock; p = p->parentWidget())
    dock = qobject_cast<QDockWidget*>(p);
  if (!dock) {
    ADD_FAILURE() << "the window has a dock";
    return false;
  }
  dock->setFloating(true);
  dock->resize(width, height);
  dock->show();
  return true;
}

void SimSession::StartTwinAtMain(const std::vector<std::string>& qemuArgs) {
  if (!qemuArgs.empty()) {
    int port = -1;
    const pid_t pid = testcommon::SpawnQemuStub(qemuArgs, &port);
    ASSERT_GT(pid, 0) << "QEMU starts";
    UseGdbPeer(pid, port);
    if (::testing::Test::HasFatalFailure()) return;
  }
  BreakAtMain();
  Console("Debug.SetConnectMode (0)");
  if (qemuArgs.empty()) Console("Debug.SetResetMode (1)");
  QSignalSpy complete(Window(), &CMainWindow::StartupComplete);
  Console("Debug.Start ()");
  // At main's first address, or past its prologue where the line table
  // marks one (clang): anywhere in main.
  const ELF_SYM_HANDLE mainFunc = ELF_GetFuncAtAddr(Nm("main") & ~1ull, true);
  ASSERT_TRUE(WaitFor([&] {
    return complete.count() >= 1 && GetDevice()->IsHalted() &&
           ELF_GetFuncAtAddr(GetDevice()->GetCurrentPC() & ~1ull, true) == mainFunc;
  }, 60000)) << "halted in main";
}

void SimSession::StartAtMainWithTick(U32 tickHz) {
  StartAndReset();
  if (::testing::Test::HasFatalFailure()) return;
  const U64 mainAddr = Nm("main") & ~1ull;
  ASSERT_EQ(Console(QStringLiteral("Break.Set (0x%1)").arg(mainAddr, 0, 16)).result, 0);
  ASSERT_TRUE(WaitFor([] { return PendingBreakpointJobs == 0; }));
  CDevice* d = GetDevice();
  ASSERT_TRUE(RunToReportedHalt(QStringLiteral("Debug.Continue ()"), [d, mainAddr] {
    return d->IsHalted() && (d->GetCurrentPC() & ~1ull) == mainAddr;
  })) << std::hex << "pc 0x" << d->GetCurrentPC();
  Console("Break.ClearAll ()");
  const QString setTick = QStringLiteral("Target.WriteU32 (0x%1, %2)").arg(Nm("g_tick_hz"), 0, 16).arg(tickHz);
  ASSERT_EQ(Console(setTick).result, 0);
}

void SimSession::StartAndReset() {
  Start(0);
  if (::testing::Test::HasFatalFailure()) return;
  // The reset's handling ends with the initial program operation (reset
  // mode 0: the halt at the reset PC); a run started before it would be
  // halted again.
  APPVAR_Set(VAR_INITIAL_PROGRAM_OP_COMPLETE, 0);
  // Cortex-M programs start at their reset handler, RISC-V ones at _start.
  const U64 handler = Nm("Reset_Handler");
  const U64 reset = (handler ? handler : Nm("_start")) & ~1ull;
  ASSERT_NE(reset, 0u);
  ASSERT_TRUE(RunToReportedHalt(
      QStringLiteral("Debug.Reset ()"),
      [reset] {
        return APPVAR_Get(VAR_INITIAL_PROGRAM_OP_COMPLETE) == 1 && GetDevice()->IsHalted() &&
               (GetDevice()->GetCurrentPC() & ~1ull) == reset;
      },
      false))
      << "the reset's halt at the reset handler, reported";
}

void SimSession::Stop() {
  if (!GetDevice()->IsConnected()) return;
  Console("Debug.Stop ()");
  WaitFor([] { return APPVAR_Get(VAR_CONNECTED) == 0 && !GetDevice()->IsConnected(); });
}

U64 SimSession::Nm(const char* name) const { return testcommon::NmSymbol(elf, name); }

}  // namespace handlers
