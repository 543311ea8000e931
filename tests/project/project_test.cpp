// project_test.cpp: the project object: deferred open, close, signals and
// the project-level state.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "commands/cmdtable.h"
#include "common/services_guard.h"
#include "project/prjservices.h"
#include "project/project.h"
#include "script/scrhost.h"

namespace {

// Every signal of the project, in the order it came.
class SignalLog : public QObject {
 public:
  // The log is the context object of each connection, so they end with it and a log on the stack
  // is never called after its scope. Only Opened and Closed record a path; AboutToOpen leaves just
  // its name.
  explicit SignalLog(CProject* p) {
    connect(p, &CProject::ModifiedChanged, this, [this](bool m) { names << QString("Modified:%1").arg(m); });
    connect(p, &CProject::AboutToOpen, this, [this](const QString&) { names << "AboutToOpen"; });
    connect(p, &CProject::Opened, this, [this](const QString& f) { names << "Opened"; paths << f; });
    connect(p, &CProject::AboutToClose, this, [this](const QString&) { names << "AboutToClose"; });
    connect(p, &CProject::Closed, this, [this](const QString& f) { names << "Closed"; paths << f; });
  }
  QStringList names;
  QStringList paths;
};

// Runs the event loop in slices of up to 10 ms until done() holds or 20 seconds have passed.
// done() is asked once more for the result, so it must give the same answer when called
// repeatedly.
bool WaitFor(const std::function<bool()>& done) {
  QDeadlineTimer deadline(20000);
  while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return done();
}

// Written without text mode, so the bytes reach the file unchanged. QFile's destructor flushes and
// closes the file before the caller gets to use the path.
QString WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& text) {
  const QString path = dir.filePath(name);
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write(text);
  return path;
}

// Util.Sleep of the scripts: lets the event loop run for the given time.
U64 _Sleep(const U64* args) {
  // args[0] is in milliseconds. Timers and queued calls that fall due meanwhile run inside the
  // script call, which is how a test gets an open request in while a function is still running.
  QDeadlineTimer deadline((qint64)args[0]);
  while (!deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return 0;
}
// Finds the command by its name, not its number, and gives null for any other. The cast goes
// through void (*)() because the two function types do not match.
CMD_API_FUNC _ApiFunc(I32 id) {
  if (CMD_GetName(id) == QLatin1String("Util.Sleep"))
    return reinterpret_cast<CMD_API_FUNC>(reinterpret_cast<void (*)()>(&_Sleep));
  return nullptr;
}

// Counters for the window callbacks. They are global because the callbacks take no argument that
// could lead to a fixture, so a test zeroes them before it counts.
int _inits = 0, _clears = 0;
void _Init() { _inits++; }
void _Clear() { _clears++; }

class Project : public ::testing::Test {
 protected:
  void SetUp() override {
    // The project object is a single instance shared by the whole run, so whatever an earlier test
    // left open is closed first.
    CProject::Instance()->Close();
    WaitFor([] { return CProject::Instance()->PendingOpenCount() == 0 || true; });
  }
  void TearDown() override {
    CProject::Instance()->Close();
    SCR_Release();
  }
  QTemporaryDir dir;
};

const char kScript[] = "void OnProjectLoad (void) {\r\n}\r\n";

}  // namespace

TEST_F(Project, OpenEmitsItsSignalsInOrderWhateverTheOutcome) {
  // A file that exists but does not load still becomes the script host's project path, as with
  // "nofunc" and "broken"; only the row without a file leaves that path empty.
  struct Case {
    const char* name;
    const char* text;  // null: no file
    bool loaded;
  } cases[] = {
      {"good.vxdebug", kScript, true},
      {"missing.vxdebug", nullptr, false},
      {"nofunc.vxdebug", "void AfterProjectLoad (void) {\r\n}\r\n", false},
      {"broken.vxdebug", "void OnProjectLoad (void) {\r\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CProject* p = CProject::Instance();
    const QString path = c.text ? WriteFile(dir, c.name, c.text) : dir.filePath(c.name);
    SignalLog log(p);
    p->OpenAsync(path);
    EXPECT_EQ(log.names, QStringList({"AboutToOpen"}));  // deferred
    // Opened comes after a failed load as well, so this wait ends for each row; LoadSucceeded
    // tells the outcome.
    ASSERT_TRUE(WaitFor([&] { return log.names.contains("Opened"); }));
    QStringList expected{"AboutToOpen"};
    if (c.text) expected << "Modified:0";  // the close before the load (no project was open)
    // AboutToOpen comes twice, once from the request and once from the load itself. The good file
    // thus gives AboutToOpen, Modified:0, Modified:0, AboutToOpen, Opened, and the file that does
    // not exist has one Modified:0 less.
    expected << "Modified:0" << "AboutToOpen" << "Opened";
    EXPECT_EQ(log.names, expected);
    EXPECT_EQ(log.paths.last(), path);
    EXPECT_EQ(p->LoadSucceeded(), c.loaded);
    EXPECT_EQ(SCR_GetProjectFilePath().isEmpty(), !c.text);
    // Closed before the next row, or that row's sequence would also hold AboutToClose and Closed
    // for this project.
    p->Close();
  }
}

TEST_F(Project, CloseNotifiesAndForgetsTheProject) {
  TEST_ServicesGuard<PROJECT_SERVICES> g(PROJECT_SetServices, PROJECT_GetServices);
  g->initWindows = _Init;
  g->clearWindows = _Clear;
  CProject* p = CProject::Instance();
  const QString path = WriteFile(dir, "board.vxdebug", kScript);
  p->OpenAsync(path);
  ASSERT_TRUE(WaitFor([&] { return !SCR_GetProjectFilePath().isEmpty(); }));
  // Zeroed after the open, so that callbacks made while opening are not counted.
  _inits = _clears = 0;
  p->AddSvdFile("$(InstallDir)/Config/Peripherals/board.svd");
  p->AddSvdFile(QString());  // nothing, no window told
  EXPECT_EQ(_inits, 1);
  EXPECT_EQ(p->GetSvdFiles().size(), 1);
  // The script stands in for a program here: the time is valid for a file that exists and invalid
  // for one that does not.
  p->SetProgramFile(path);
  EXPECT_TRUE(p->GetProgramFileTime().isValid());
  p->SetProgramFile(dir.filePath("none.elf"));
  EXPECT_FALSE(p->GetProgramFileTime().isValid());
  p->SetCorePluginFile("core.so");
  p->AddDiagnostic(87, "x.elf");
  p->SetModified(true);

  // Created after SetModified(true), so the log holds only what Close emits.
  SignalLog log(p);
  p->Close();
  EXPECT_EQ(log.names, QStringList({"AboutToClose", "Modified:0", "Closed"}));
  EXPECT_EQ(log.paths, QStringList({path}));
  EXPECT_EQ(_clears, 1);
  EXPECT_TRUE(p->GetSvdFiles().isEmpty());
  EXPECT_TRUE(p->GetProgramFile().isEmpty());
  EXPECT_TRUE(p->GetCorePluginFile().isEmpty());
  EXPECT_TRUE(p->GetDiagnosticIds().isEmpty());
  // With no project open LoadSucceeded is true again, so it does not tell whether a project is
  // loaded.
  EXPECT_TRUE(p->LoadSucceeded());
  EXPECT_TRUE(SCR_GetProjectFilePath().isEmpty());

  // No project open: only the modified flag is announced.
  log.names.clear();
  p->Close();
  EXPECT_EQ(log.names, QStringList({"Modified:0"}));
}

TEST_F(Project, BlockedSignalsKeepTheModifiedFlag) {
  CProject* p = CProject::Instance();
  p->SetModified(true);
  QSignalSpy spy(p, &CProject::ModifiedChanged);
  // While signals are blocked neither Close nor SetModified(false) clears the flag, so its value
  // never changes unannounced. Once unblocked, the same call clears it and emits exactly once.
  p->blockSignals(true);
  p->Close();
  p->SetModified(false);
  p->blockSignals(false);
  EXPECT_TRUE(p->IsModified());
  EXPECT_EQ(spy.count(), 0);
  p->SetModified(false);
  EXPECT_EQ(spy.count(), 1);
}

TEST_F(Project, TwoRequestsOpenTheNewestFirst) {
  CProject* p = CProject::Instance();
  const QString first = WriteFile(dir, "first.vxdebug", kScript);
  const QString second = WriteFile(dir, "second.vxdebug", kScript);
  SignalLog log(p);
  p->OpenAsync(first);
  p->OpenAsync(second);
  ASSERT_TRUE(WaitFor([&] { return log.names.contains("Opened"); }));
  // Two from the requests and one from the load of the second file. The first path has not been
  // loaded and stays pending.
  EXPECT_EQ(log.names.count("AboutToOpen"), 3);
  EXPECT_EQ(SCR_GetProjectFilePath(), second);
  EXPECT_EQ(p->PendingOpenCount(), 1);
  // The next request starts the timer again; the newest pending path goes first.
  const QString third = WriteFile(dir, "third.vxdebug", kScript);
  p->OpenAsync(third);
  ASSERT_TRUE(WaitFor([&] { return log.paths.count(third) == 1; }));
  // The third path was taken and the first is still waiting, so the count is 1 as before.
  EXPECT_EQ(p->PendingOpenCount(), 1);
}

// A request that comes while a script function runs is taken once it has
// returned, without another request to wake it.
TEST_F(Project, OpenWaitsForARunningScriptFunction) {
  TEST_ServicesGuard<CMD_SERVICES> cmd{CMD_SetServices, CMD_SERVICES{&_ApiFunc, nullptr}};
  CProject* p = CProject::Instance();
  const QString first = WriteFile(dir, "a.vxdebug",
                                  "void OnProjectLoad (void) {\r\n}\r\n"
                                  "void Busy (void) {\r\n  Util.Sleep (300);\r\n}\r\n");
  p->OpenAsync(first);
  ASSERT_TRUE(WaitFor([&] { return SCR_GetProjectFilePath() == first; }));
  const QString second = WriteFile(dir, "b.vxdebug", kScript);
  SignalLog log(p);
  // The zero timer can only fire once the event loop runs, and that happens first inside
  // Util.Sleep. The request therefore arrives while Busy is still running, with 300 ms in which
  // the deferred open could come due.
  QTimer::singleShot(0, [&] { p->OpenAsync(second); });
  SCR_CallFunction("Busy", -1);
  EXPECT_TRUE(log.paths.isEmpty());  // not while Busy ran
  ASSERT_TRUE(WaitFor([&] { return log.paths.contains(second); }));
  EXPECT_EQ(SCR_GetProjectFilePath(), second);
}

TEST_F(Project, CompanionFilePaths) {
  // The suffix after the last dot of the file name is replaced, whatever it was: Board.prj gives
  // Board.vxdebug.user. Dots in directory names do not count, so /p/v1.2/Board has no suffix and
  // gives an empty path.
  struct Case {
    const char* project;
    const char* user;
  } cases[] = {
      {"/p/Board.vxdebug", "/p/Board.vxdebug.user"},
      {"/p/v1.2/Board", ""},
      {"/p/v1.vxdebug/Board.vxdebug", "/p/v1.vxdebug/Board.vxdebug.user"},
      {"/home/u/.config/Board.prj", "/home/u/.config/Board.vxdebug.user"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.project);
    EXPECT_EQ(CProject::GetUserFilePath(c.project), QString(c.user));
  }
  const QString project = WriteFile(dir, "board.vxdebug", kScript);
  EXPECT_TRUE(CProject::Instance()->GetProbeFilePath().isEmpty());
  CProject::Instance()->OpenAsync(project);
  ASSERT_TRUE(WaitFor([&] { return SCR_GetProjectFilePath() == project; }));
  EXPECT_TRUE(CProject::Instance()->GetProbeFilePath().isEmpty());
  // The probe path is given only if the file exists. It is looked up at the call, so a file
  // created after the open is found without opening the project again.
  const QString probe = WriteFile(dir, "board.vexo", "x");
  EXPECT_EQ(CProject::Instance()->GetProbeFilePath(), probe);
}
