// The main window end to end: the real program (entry, event loop, quit)
// on the simulated probe with a demo project on its command line, driven
// the way a user drives it: the start-up continuation opens the project, a
// press on the Connect split button starts the session (download, reset
// and break at main), Step Over, Continue and Halt are clicked on the Debug
// toolbar, and File.Exit is chosen from the File menu twice. The run writes what it saw into a report; the
// cross toolchain's nm, objdump and addr2line are the oracles.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <cstdlib>
#include <functional>
#include <vector>

#include "app/entry.h"
#include "common/firmware.h"
#include "core/corehost.h"
#include "device/device.h"
#include "device/probeapi.h"
#include "device/probelib.h"
#include "foundation/app/appvars.h"
#include "foundation/app/crash.h"
#include "project/project.h"
#include "proginfo/proginfo.h"
#include "script/scrhost.h"
#include "state/runcmds.h"
#include "elf/parser/elf_api.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/widgets/messagebox.h"
#include "ui/widgets/toolbar.h"

namespace {

const char kFixture[] = "demo_cm3_O0_dw5";

// The death-test child runs the test binary again: the folder is passed on
// in the environment.
QString EndToEndWorkDir() {
  if (const char* env = getenv("ZELTA_ENDTOEND_DIR")) return QString::fromLocal8Bit(env);
  static QTemporaryDir dir;
  setenv("ZELTA_ENDTOEND_DIR", dir.path().toLocal8Bit().constData(), 1);
  return dir.path();
}

QString ProjectPath() { return EndToEndWorkDir() + "/demo.vxdebug"; }
QString ElfPath() { return EndToEndWorkDir() + "/demo.elf"; }

QStringList g_report;
QStringList g_asked;

void Note(const QString& key, const QString& value) { g_report << key + "=" + value; }
void Note(const QString& key, U64 value) { Note(key, QString::number(value, 16)); }

void WriteReport() {
  QFile f(EndToEndWorkDir() + "/report.txt");
  f.open(QIODevice::WriteOnly | QIODevice::Truncate);
  f.write(g_report.join("\n").toUtf8());
}

U32 ReadU32(U64 address) {
  U32 v = 0xDEADBEEF;
  if (PROBEAPI_ReadMemZonedEx((U32)address, 4, &v, 4, nullptr) < 0) return 0xDEADBEEF;
  return v;
}

void ClickToolbarEntry(CMainWindow* w, QAction* action) {
  QWidget* button = w->ui.toolBarDebug->widgetForAction(action);
  if (button) QTest::mouseClick(button, Qt::LeftButton);
}

bool Halted() { return GetDevice()->IsConnected() && GetDevice()->IsHalted(); }

// The user's steps, each waiting for the state the previous one leads to:
// the state must hold for settleMs before the step's action runs (a step
// of several instructions passes through states of its own). A step whose
// state does not come within its time is noted and the run goes on, so
// the report tells where it went wrong. Driven by a timer of the program's
// own event loop: nothing here waits inside another wait.
struct STEP {
  const char* name;
  std::function<bool()> ready;
  std::function<void()> action;
  int settleMs;
  int timeoutMs;
};

void Drive(CMainWindow* w) {
  static std::vector<STEP> steps;
  static size_t current = 0;
  static QElapsedTimer sinceStart, holding;
  const std::string elf = ElfPath().toStdString();
  static U64 startPc = 0, counterAddr = 0, counterBefore = 0;
  counterAddr = testcommon::NmSymbol(elf, "g_loop_counter");
  CMessageBox::ExecHook = [](CMessageBox* box) {
    g_asked << box->windowTitle().trimmed() + ": " + box->labelMessage->text();
    box->OnButtonClicked(box->buttonBox->button(QDialogButtonBox::Yes));
  };
  QAction* exitEntry = nullptr;
  for (QAction* a : w->ui.menuFile->actions())
    if (a == w->ui.actionFileExit) exitEntry = a;
  Note("exitInMenu", QString::number(exitEntry != nullptr));
  if (!exitEntry) exitEntry = w->ui.actionFileExit;

  steps = {
      // The continuation opened the project and its program; a press on
      // the Connect split button starts the session.
      {"opened",
       [w] {
         return w->continuationDone && SCR_GetProjectFilePath() == ProjectPath() && ProgramInfoReady &&
                CProject::Instance()->GetProgramFile() == ElfPath();
       },
       [w] {
         // The program was read while the window was made.
         Note("prefetched", QString::number(ELFAPI_LastOpenPrefetched()));
         QTest::mouseClick(w->connectPanel.buttonConnect, Qt::LeftButton);
       },
       300, 60000},
      // The session downloaded the program, started it and stopped at
      // main (the start-up breakpoint); Step Over from the toolbar.
      {"started", [] { return Halted() && APPVAR_Get(VAR_INITIAL_PROGRAM_OP_COMPLETE) == 1; },
       [w] {
         const std::vector<uint8_t> want = testcommon::FileBytes(testcommon::FirmwareFile(kFixture, ".bin"));
         std::vector<uint8_t> flash(want.size());
         const bool read = !want.empty() && PROBEAPI_ReadMemZonedEx(0, (U32)flash.size(), flash.data(), 1, nullptr) >= 0;
         Note("flashEqual", QString::number(read && flash == want));
         startPc = GetDevice()->GetCurrentPC();
         Note("pcAtStart", startPc);
         const CMDCODE_SERVICES* code = CMDCODE_GetServices();
         Note("sourceStep", QString::number(code->sourceWindowActive && code->sourceWindowActive()));
         ClickToolbarEntry(w, w->ui.actionDebugStepOver);
       },
       300, 60000},
      // The step ended elsewhere; Continue from the toolbar.
      {"stepped", [] { return Halted() && GetDevice()->GetCurrentPC() != startPc; },
       [w] {
         Note("pcAfterStep", GetDevice()->GetCurrentPC());
         counterBefore = ReadU32(counterAddr);
         ClickToolbarEntry(w, w->ui.actionDebugContinue);
       },
       500, 30000},
      // Running; Halt from the toolbar.
      {"ran", [] { return GetDevice()->IsConnected() && !GetDevice()->IsHalted(); },
       [w] {
         Note("haltShownWhileRunning",
              QString::number(w->ui.actionDebugHalt->isVisible() && !w->ui.actionDebugContinue->isVisible()));
         ClickToolbarEntry(w, w->ui.actionDebugHalt);
       },
       500, 30000},
      // Halted again: the loop ran; File.Exit from the File menu asks to
      // close the session and, answered Yes, ends the run at once.
      {"halted", Halted,
       [w, exitEntry] {
         Note("counterBefore", counterBefore);
         Note("counterAfter", ReadU32(counterAddr));
         Note("continueShown", QString::number(w->ui.actionDebugContinue->isVisible() && !w->ui.actionDebugHalt->isVisible()));
         exitEntry->trigger();
         Note("asked", g_asked.join(" | "));
         WriteReport();
       },
       300, 30000},
  };
  current = 0;
  sinceStart.start();
  holding.invalidate();
  QTimer* poll = new QTimer();
  QObject::connect(poll, &QTimer::timeout, [poll] {
    if (current >= steps.size()) {
      poll->stop();
      poll->deleteLater();
      return;
    }
    const STEP& s = steps[current];
    const bool timedOut = sinceStart.elapsed() > s.timeoutMs;
    if (!timedOut) {
      if (!s.ready()) {
        holding.invalidate();
        return;
      }
      if (!holding.isValid()) holding.start();
      if (holding.elapsed() < s.settleMs) return;
    }
    Note(s.name, QString::number(!timedOut));
    current++;
    sinceStart.start();
    holding.invalidate();
    s.action();
  });
  poll->start(50);
}

void WhenStarted(const char* step) {
  if (QByteArray(step) != "exec") return;
  QTimer::singleShot(0, [] {
    if (CMainWindow* w = FindMainWindow()) Drive(w);
  });
}

[[noreturn]] void RunProgram() {
  const QString dir = EndToEndWorkDir();
  APP_SetStartupObserver(WhenStarted);
  APP_EnableCrashNotifier(false);
  PROBELIB_ResetForTest(ZELTA_BIN_DIR);
  COREHOST_SetPluginsDir(ZELTA_BIN_DIR "/Plugins");
  setenv("XDG_DATA_HOME", (dir + "/data").toLocal8Bit().constData(), 1);
  setenv("XDG_CONFIG_HOME", (dir + "/config").toLocal8Bit().constData(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Started in the project's folder with the project's bare name, as from
  // a shell there.
  if (!QDir::setCurrent(dir)) exit(11);
  static QByteArray project, log;
  project = QFileInfo(ProjectPath()).fileName().toLocal8Bit();
  log = (dir + "/app.log").toLocal8Bit();
  static char a0[] = "zelta", a2[] = "-logfile", a4[] = "-port", a5[] = "0";
  static char* argv[] = {a0, project.data(), a2, log.data(), a4, a5, nullptr};
  int argc = 6;
  exit(APP_Main(argc, argv) != 0 ? 10 : 0);
}

QMap<QString, QString> ReadReport() {
  QFile f(EndToEndWorkDir() + "/report.txt");
  f.open(QIODevice::ReadOnly);
  QMap<QString, QString> out;
  for (const QByteArray& l : f.readAll().split('\n')) out.insert(l.left(l.indexOf('=')), l.mid(l.indexOf('=') + 1));
  return out;
}

QString Tool(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  p.waitForFinished(-1);
  return QString::fromLocal8Bit(p.readAllStandardOutput());
}

// The source line of an address as addr2line gives it, 0 when none.
int LineOf(const QString& elf, U64 address) {
  const QString out = Tool("arm-none-eabi-addr2line", {"-e", elf, QString::number(address, 16)}).trimmed();
  return out.mid(out.lastIndexOf(':') + 1).section(' ', 0, 0).toInt();
}

// The address of the instruction after the one at address, by objdump.
U64 NextInstruction(const QString& elf, U64 address) {
  const QString out = Tool("arm-none-eabi-objdump", {"-d", "--start-address=0x" + QString::number(address, 16),
                                                     "--stop-address=0x" + QString::number(address + 16, 16), elf});
  QList<U64> starts;
  for (const QString& line : out.split('\n')) {
    const QString t = line.trimmed();
    const int colon = t.indexOf(':');
    if (colon <= 0 || line.isEmpty() || !line.at(0).isSpace()) continue;
    bool ok = false;
    const U64 a = t.left(colon).toULongLong(&ok, 16);
    if (ok) starts << a;
  }
  return starts.size() >= 2 ? starts.at(1) : 0;
}

// Start and size of a function by nm -S.
bool FunctionRange(const QString& elf, const char* name, U64* start, U64* size) {
  for (const QString& line : Tool("arm-none-eabi-nm", {"-S", elf}).split('\n')) {
    const QStringList f = line.split(' ', Qt::SkipEmptyParts);
    if (f.size() == 4 && f.at(3) == QLatin1String(name)) {
      *start = f.at(0).toULongLong(nullptr, 16) & ~1ull;
      *size = f.at(1).toULongLong(nullptr, 16);
      return true;
    }
  }
  return false;
}

}  // namespace

TEST(MainWindowEndToEnd, ProjectSessionStepsAndExit) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const QString dir = EndToEndWorkDir();
  const std::string fixture = testcommon::FirmwareFile(kFixture, ".elf");
  if (!QFileInfo::exists(QString::fromStdString(fixture))) GTEST_SKIP() << "no firmware fixtures in this build";
  QFile::remove(ElfPath());
  ASSERT_TRUE(QFile::copy(QString::fromStdString(fixture), ElfPath()));
  {
    QFile f(ProjectPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("void OnProjectLoad (void) {\n"
            "  Project.SetDevice (\"VexoSim-CM3\");\n"
            "  Project.SetHostIF (\"USB\", \"\");\n"
            "  File.Open (\"" + ElfPath().toUtf8() + "\");\n"
            "}\n");
  }
  EXPECT_EXIT(RunProgram(), ::testing::ExitedWithCode(0), "");

  const auto r = ReadReport();
  const QString elf = ElfPath();
  const U64 mainAddr = testcommon::NmSymbol(elf.toStdString(), "main");
  ASSERT_NE(mainAddr, 0u);
  EXPECT_EQ(r.value("opened"), "1");
  EXPECT_EQ(r.value("prefetched"), "1");
  EXPECT_EQ(r.value("started"), "1");
  // Start-up breaks at main where gdb's `break main` does: past its prologue.
  const U64 mainBreak = testcommon::GdbBreakAddress(elf.toStdString(), "main");
  if (mainBreak) {
    EXPECT_EQ(r.value("pcAtStart").toULongLong(nullptr, 16), mainBreak);
  }
  const U64 pcAtStart = r.value("pcAtStart").toULongLong(nullptr, 16);
  EXPECT_GE(pcAtStart, mainAddr);
  EXPECT_EQ(r.value("flashEqual"), "1");

  // Step Over moved the PC as the step kind says.
  const U64 stepped = r.value("pcAfterStep").toULongLong(nullptr, 16);
  U64 mainStart = 0, mainSize = 0;
  ASSERT_TRUE(FunctionRange(elf, "main", &mainStart, &mainSize));
  EXPECT_GE(stepped, mainStart);
  EXPECT_LT(stepped, mainStart + mainSize);
  if (r.value("sourceStep") == "1") {
    EXPECT_GT(LineOf(elf, stepped), LineOf(elf, pcAtStart)) << std::hex << stepped;
  } else {
    EXPECT_EQ(stepped, NextInstruction(elf, pcAtStart)) << std::hex << stepped;
  }

  // Continue and Halt: the loop ran, and the toolbar offers Continue again.
  EXPECT_EQ(r.value("ran"), "1");
  EXPECT_EQ(r.value("haltShownWhileRunning"), "1");
  EXPECT_EQ(r.value("halted"), "1");
  EXPECT_GT(r.value("counterAfter").toULongLong(nullptr, 16), r.value("counterBefore").toULongLong(nullptr, 16));
  EXPECT_NE(r.value("counterAfter"), "deadbeef");
  EXPECT_EQ(r.value("continueShown"), "1");

  EXPECT_EQ(r.value("exitInMenu"), "1");
  EXPECT_TRUE(r.value("asked").contains("Close this Session?")) << r.value("asked").toStdString();

  // One File.Exit asked to close the session and ended the run: the
  // scheduler lines last in the log, the
  // settings and the project's user file written.
  QFile log(dir + "/app.log");
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QByteArray text = log.readAll();
  const int ended = text.lastIndexOf("Scheduler terminated.\n");
  ASSERT_GE(ended, 0) << text.right(2000).toStdString();
  for (const QByteArray& rest : text.mid(ended).split('\n').mid(1))
    EXPECT_TRUE(rest.isEmpty() || rest.startsWith("[i]  FRM")) << rest.toStdString();
  EXPECT_TRUE(QFileInfo::exists(dir + "/config/MARVEK/Zelta.conf"));
  EXPECT_TRUE(QFileInfo::exists(ProjectPath() + ".user"));
}
