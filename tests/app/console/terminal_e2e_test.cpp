// terminal_e2e_test.cpp: the terminal window of the real program on the
// simulated probe with the termio firmware, on Cortex-M3, RV32 and RV64:
// QVT text in colour (also as drawn), a typed line that goes to the target's
// input channel and comes back, the reset marker, the firmware's
// semihosting sequence, a QVT flood whose numbered lines all arrive once, in
// order, also in the log, and the data limit; ITM text through SWO on the
// Cortex-M3.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QTest>
#include <QElapsedTimer>
#include <QFont>
#include <QImage>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <ctime>

#include "app/wiring.h"
#include "common/firmware.h"
#include "core/core_plugin_api.h"
#include "core/corehost.h"
#include "device/devevt.h"
#include "device/device.h"
#include "expr/datamgr.h"
#include "foundation/app/appvars.h"
#include "handlers_env.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/widgets/messagebox.h"
#include "ui/windows/console/consolewindow.h"
#include "ui/windows/console/terminalwindow.h"
#include <iostream>

using handlers::WaitFor;

namespace {

enum { TERMIO_ITM_TEXT = 0x1, TERMIO_QVT_TEXT = 0x2, TERMIO_QVT_FLOOD = 0x4, TERMIO_ITM_FLOOD = 0x8 };

CTerminalWindow* Terminal() { return CTerminalWindow::Existing(); }

class TerminalSession : public handlers::SimSession, public ::testing::WithParamInterface<const char*> {
 protected:
  TerminalSession() : SimSession(GetParam()) {}
  explicit TerminalSession(const char* fixture) : SimSession(fixture) {}
  void SetUp() override {
    SimSession::SetUp();
    const QByteArray name(fixture_);
    if (HasFatalFailure() || !name.contains("_rv")) return;
    const bool rv64 = name.endsWith("_rv64");
    CORE_PLUGIN_CONFIG c;
    memset(&c, 0, sizeof c);
    ASSERT_EQ(COREHOST_SelectPlugin(rv64 ? CORE_ID_RV64 : CORE_ID_RV32, &c), 0);
    ASSERT_EQ(APP_InitCorePlugin(&c), 0);
    handlers::Console(rv64 ? "Project.SetDevice (\"VexoSim-RV64\")" : "Project.SetDevice (\"VexoSim-RV32\")");
    handlers::ConfigChanges();
  }
  // A symbol's address, read with the nm of the program's architecture
  // (ARM's reads no 64-bit ELF).
  U64 Nm(const char* name) const {
    return testcommon::NmSymbol(elf, name,
                                QByteArray(fixture_).contains("_rv") ? "riscv64-unknown-elf-nm" : "arm-none-eabi-nm");
  }
  void TearDown() override {
    handlers::Console("Project.SetQVT (0)");
    if (Terminal() && Terminal()->IsCapturingSWO()) Terminal()->actionTerminalEnableSWO->trigger();
    if (swd_) handlers::Console("Project.SetTargetIF (\"JTAG\")");
    SimSession::TearDown();
    if (Terminal()) Terminal()->Clear();
  }
  // Starts at main, sets the program's mode, switches QVT capture on,
  // shows the terminal and lets the program run.
  void Run(U32 mode, U32 floodLines = 0, bool swo = false) {
    if (swo) {
      handlers::Console("Project.SetTargetIF (\"SWD\")");  // SWO needs SWD
      swd_ = true;
    }
    BreakAtMain();
    Start(1);
    if (HasFatalFailure()) {
      std::cerr << CConsoleWindow::Existing()->GetText().toStdString();
      return;
    }
    CDeviceDataManager* data = CDeviceDataManager::Instance();
    ASSERT_EQ(data->WriteMemValue(Nm("g_termio_mode"), 4, &mode, 0), 0);
    if (floodLines) {
      ASSERT_EQ(data->WriteMemValue(Nm("g_flood_lines"), 4, &floodLines, 0), 0);
    }
    handlers::Console("Window.Show (\"Terminal\")");
    handlers::Console("Project.SetQVT (1)");
    ASSERT_TRUE(Terminal() && Terminal()->IsOpen());
    ASSERT_TRUE(Terminal()->IsCapturingQVT());
    if (swo) {
      // As the user switches it on in the terminal's menu.
      Terminal()->actionTerminalEnableSWO->trigger();
      ASSERT_TRUE(WaitFor([] { return Terminal()->IsCapturingSWO() && GetDevice()->IsSWOStarted(); }))
          << CConsoleWindow::Existing()->GetText().toStdString();
    }
    Terminal()->Clear();
    handlers::Console("Debug.Continue ()");
  }
  static bool Shows(const QString& text) { return Terminal()->GetText().contains(text); }
  // The stored line's first word "red" is in palette red (128, 0, 0).
  static bool RedWordIn(const QString& text) {
    for (const CFormattedTextLine* l : Terminal()->GetStore().lines) {
      if (l->text != text) continue;
      for (const FORMAT_RANGE& r : l->ranges)
        if (r.start == 0 && r.length == 3 && r.foreground == QColor(128, 0, 0)) return true;
    }
    return false;
  }
  // Pixels of the terminal's text canvas drawn in palette red, as shown now
  // (the canvas laid out and visible, its lines painted by the grab).
  static int RedPixelsOnScreen() {
    CTextViewer* viewer = Terminal()->textViewer;
    if (!WaitFor([viewer] {
          return viewer->canvas->isVisible() && viewer->GetLineHeight() > 0 &&
                 viewer->canvas->height() >= 3 * viewer->GetLineHeight();
        }))
      return -1;
    // Large, so that the strokes' inner pixels are the pen's own colour
    // (their edges are blended with the background).
    const QFont shown = viewer->canvas->font();
    QFont large = shown;
    large.setPixelSize(40);
    viewer->SetFont(large);
    const QImage image = viewer->canvas->grab().toImage().convertToFormat(QImage::Format_RGB32);
    viewer->SetFont(shown);
    int red = 0;
    for (int y = 0; y < image.height(); y++)
      for (int x = 0; x < image.width(); x++)
        if (image.pixel(x, y) == qRgb(128, 0, 0)) red++;
    return red;
  }
  bool swd_ = false;
};

}  // namespace

TEST_P(TerminalSession, QvtTextInColourTypedLinesReturnAndTheResetMarker) {
  Run(TERMIO_QVT_TEXT);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(WaitFor([] { return Shows(QStringLiteral("Hello QVT\nred QVT\n")); })) << Terminal()->GetText().toStdString();

  EXPECT_TRUE(RedWordIn(QStringLiteral("red QVT")));

  // A typed line goes to the input channel; the program sends it back.
  QLineEdit* edit = Terminal()->lineEdit;
  edit->setText(QStringLiteral("ping 42"));
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_TRUE(WaitFor([] { return Shows(QStringLiteral("got:ping 42\n")); })) << Terminal()->GetText().toStdString();
  // On screen (the cursor's line, drawn highlighted, is the echo's now).
  EXPECT_GT(RedPixelsOnScreen(), 5) << "the red word is drawn in (128, 0, 0)";

  handlers::Console("Debug.Halt ()");
  ASSERT_TRUE(WaitFor([] { return GetDevice()->IsHalted(); }));
  handlers::Console("Debug.Reset ()");
  EXPECT_TRUE(WaitFor([] { return Shows(CTerminalWindow::ResetMarker()); })) << Terminal()->GetText().toStdString();
}

namespace {

// The Cortex-M program's ITM text through SWO, and an ITM flood whose
// numbered lines all arrive once, in order (ITM waits while its port is
// busy, so nothing is dropped on the target's side).
// ITM is Cortex-M's: the Cortex-M3 program only.
class ItmSession : public TerminalSession {
 protected:
  ItmSession() : TerminalSession("termio_cm3") {}
};

}  // namespace

TEST_F(ItmSession, ItmTextAndFloodThroughSwo) {
  const U32 lines = 3000;
  Run(TERMIO_ITM_TEXT | TERMIO_ITM_FLOOD, lines, true);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(WaitFor([] { return Shows(QStringLiteral("red ITM\n")); })) << Terminal()->GetText().toStdString() << CConsoleWindow::Existing()->GetText().toStdString();
  EXPECT_TRUE(RedWordIn(QStringLiteral("red ITM")));
  ASSERT_TRUE(WaitFor([] { return Shows(QStringLiteral("%1 flood line\n").arg(2999, 6, 10, QLatin1Char('0'))); }, 120000))
      << Terminal()->GetStore().Count() << " lines";
  int n = 0;
  for (const CFormattedTextLine* line : Terminal()->GetStore().lines) {
    if (!line->text.endsWith(QLatin1String(" flood line"))) continue;
    ASSERT_EQ(line->text, QStringLiteral("%1 flood line").arg(n, 6, 10, QLatin1Char('0'))) << "line " << n;
    n++;
  }
  EXPECT_EQ(n, (int)lines);
}

// The numbered flood lines of a text, in order from 0; the count, or -1 at
// the first line out of order.
int NumberedLinesInOrder(const QStringList& lines, QString* first_wrong) {
  int n = 0;
  for (const QString& line : lines) {
    if (line.isEmpty()) continue;
    if (line != QStringLiteral("%1 flood line").arg(n, 6, 10, QLatin1Char('0'))) {
      *first_wrong = QStringLiteral("line %1: %2").arg(n).arg(line);
      return -1;
    }
    n++;
  }
  return n;
}

TEST_P(TerminalSession, QvtFloodArrivesOnceInOrder) {
  const U32 lines = 20000;  // about 360 KB through a 32 KiB ring
  QTemporaryDir dir;
  const QString log = dir.filePath("terminal.log");
  handlers::Console(QStringLiteral("Project.SetTerminalLogFile (\"%1\")").arg(log));
  Run(TERMIO_QVT_FLOOD, lines);
  if (HasFatalFailure()) return;
  // The rate and the GUI thread's share of the time (recorded, not judged:
  // the machine's load decides them).
  QElapsedTimer wall, tick;
  wall.start();
  tick.start();
  // The longest the GUI thread kept a 20 ms timer waiting: how long typing,
  // Clear or scrolling would wait for an answer.
  qint64 longestStall = 0;
  QTimer ping;
  QObject::connect(&ping, &QTimer::timeout, [&] { longestStall = std::max(longestStall, tick.restart() - 20); });
  ping.start(20);
  timespec cpu0{}, cpu1{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu0);
  // The last line can arrive in two reads: the store shows its first part
  // as a line of its own until the rest comes.
  const QString last = QStringLiteral("%1 flood line").arg(lines - 1, 6, 10, QLatin1Char('0'));
  ASSERT_TRUE(WaitFor(
      [&last] {
        const auto& store = Terminal()->GetStore();
        return store.Count() >= 20000 && !store.lines.isEmpty() && store.lines.last()->text == last;
      },
      120000))
      << Terminal()->GetStore().Count() << " lines";
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu1);
  ping.stop();
  const double seconds = wall.nsecsElapsed() / 1e9;
  const double busy = (cpu1.tv_sec - cpu0.tv_sec) + (cpu1.tv_nsec - cpu0.tv_nsec) / 1e9;
  RecordProperty("qvt_bytes_per_second", (int)(lines * 18 / seconds));
  RecordProperty("gui_thread_busy_percent", (int)(100 * busy / seconds));
  RecordProperty("gui_longest_stall_ms", (int)longestStall);
  std::cout << "QVT flood: " << (int)(lines * 18 / seconds / 1000) << " kB/s, GUI thread busy "
            << (int)(100 * busy / seconds) << "%, longest stall " << longestStall << " ms\n";
  QStringList shown;
  for (const CFormattedTextLine* line : Terminal()->GetStore().lines) shown.append(line->text);
  QString wrong;
  EXPECT_EQ(NumberedLinesInOrder(shown, &wrong), (int)lines) << wrong.toStdString();
  // The log holds them too (after the start's reset marker).
  handlers::Console("Project.SetTerminalLogFile (\"\")");
  QFile f(log);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  QStringList logged = QString::fromUtf8(f.readAll()).split('\n');
  logged.removeAll(CTerminalWindow::ResetMarker());
  EXPECT_EQ(NumberedLinesInOrder(logged, &wrong), (int)lines)
      << wrong.toStdString();
}

// At the data limit the window keeps what came before it, warns once and
// drops the rest, while the program goes on.
TEST_P(TerminalSession, QvtFloodStopsAtTheDataLimitWithOneWarning) {
  const I64 oldLimit = APPVAR_Get(PREF_TERMINAL_DATA_LIMIT);
  APPVAR_Set(PREF_TERMINAL_DATA_LIMIT, 50);  // KB: about 2,800 of the 20,000 lines
  const int consoleFrom = CConsoleWindow::Existing()->GetText().size();
  Run(TERMIO_QVT_FLOOD, 20000);
  if (HasFatalFailure()) {
    APPVAR_Set(PREF_TERMINAL_DATA_LIMIT, oldLimit);
    return;
  }
  CDeviceDataManager* data = CDeviceDataManager::Instance();
  const U64 done = Nm("g_flood_done");
  const bool finished = WaitFor([&] {
    U32 v = 0;
    return data->ReadMemValue(done, 4, DATAMGR_FLAG_BYPASS_CACHE, &v) == 4 && v == 1;
  }, 120000);
  // The ring's last contents read: once the reads under way have answered,
  // a read that finds the ring empty comes after every line the program
  // wrote (and after any second warning they would have given).
  ASSERT_TRUE(handlers::DeviceRoundTrip());
  struct EmptyReads : CDeviceEventListener {
    int count = 0;
    void OnDeviceReadQVTDone(U32, U32, U32 bytesRead, U8*) override { count += bytesRead == 0; }
  } empty;
  DEVEVT_AddListener(&empty);
  const bool drained = WaitFor([&empty] { return empty.count > 0; });
  DEVEVT_RemoveListener(&empty);
  EXPECT_TRUE(drained) << "a read found the ring empty";
  APPVAR_Set(PREF_TERMINAL_DATA_LIMIT, oldLimit);
  EXPECT_TRUE(finished) << "the program wrote every line";
  const QString console = CConsoleWindow::Existing()->GetText().mid(consoleFrom);
  EXPECT_EQ(console.count(QStringLiteral("Terminal output dropped: data limit reached")), 1) << console.toStdString();
  QStringList shown;
  for (const CFormattedTextLine* line : Terminal()->GetStore().lines) shown.append(line->text);
  QString wrong;
  const int kept = NumberedLinesInOrder(shown.mid(0, shown.size() - 1), &wrong);  // the last may be cut
  EXPECT_GE(kept, 50000 / 18 - 1) << wrong.toStdString();
  EXPECT_LT(kept, 50000 / 18 + 200000 / 18 + 2) << "at most one read's text passes the limit";
  EXPECT_LE(Terminal()->GetStoredCharCount(), 50000u + 200000u);
}

// The firmware's semihosting sequence on the simulated probe: text and a
// printf in the terminal, a host file written, renamed, read back and
// removed (each file operation asked and granted), a console read answered
// in the terminal, and the exit.
TEST_P(TerminalSession, SemihostingServesTheFirmware) {
  enum { TERMIO_SEMIHOST = 0x10 };
  QTemporaryDir dir;
  const QString oldDir = QDir::currentPath();
  QDir::setCurrent(dir.path());
  static QStringList asked;
  asked.clear();
  CMessageBox::ExecHook = [](CMessageBox* box) {
    asked.append(box->labelMessage->text());
    box->OnButtonClicked(box->buttonBox->button(QDialogButtonBox::Yes));
  };
  handlers::Console("Project.ConfigSemihosting (\"InputViaTerminal=1,ExitMode=1\")");
  // What this run prints (the console keeps earlier runs' lines).
  const int consoleFrom = CConsoleWindow::Existing()->GetText().size();
  Run(TERMIO_SEMIHOST);
  if (HasFatalFailure()) {
    QDir::setCurrent(oldDir);
    return;
  }
  const bool waiting = WaitFor([] { return Terminal()->IsWaitingForInput(); }, 30000);
  EXPECT_TRUE(waiting) << Terminal()->GetText().toStdString() << CConsoleWindow::Existing()->GetText().toStdString();
  if (waiting) {
    Terminal()->lineEdit->setText(QStringLiteral("typed input"));
    QTest::keyClick(Terminal()->lineEdit, Qt::Key_Return);
  }
  EXPECT_TRUE(WaitFor([consoleFrom] {
    return CConsoleWindow::Existing()->GetText().mid(consoleFrom).contains(
        QStringLiteral("Target application exited with exit code (0x20026)."));
  }, 30000)) << CConsoleWindow::Existing()->GetText().toStdString();
  EXPECT_TRUE(WaitFor([] { return GetDevice()->IsHalted(); }));
  CMessageBox::ExecHook = nullptr;
  QDir::setCurrent(oldDir);

  char expected[200];
  snprintf(expected, sizeof expected, "printf: %d %u %x %c %s %5.2f %-4d| %lld\n", -42, 42u, 0xBEEFu, 'z', "str",
           3.14159, 7, -1234567890123ll);
  char expected2[200];
  snprintf(expected2, sizeof expected2, "printf2: %X %e %g %E %G %% %*d|%.3s %hd %ld %+d %#x %08.3f %10s|%-6s| %llu\n",
           0xABCDu, 12345.678, 0.0001234, -3e10, 1e-10, 6, 42, "abcdef", (short)-7, -100000L, 5, 0x1Fu, -1.5, "right",
           "left", 18446744073709551615ull);
  const QString shown = Terminal()->GetText();
  EXPECT_TRUE(shown.contains(QStringLiteral("semihost hello\n"))) << shown.toStdString();
  EXPECT_TRUE(shown.contains(QString::fromLatin1(expected))) << shown.toStdString();
  EXPECT_TRUE(shown.contains(QString::fromLatin1(expected2))) << shown.toStdString();
  EXPECT_TRUE(shown.contains(QStringLiteral("written by the target\n"))) << shown.toStdString();
  EXPECT_TRUE(shown.contains(QStringLiteral("read: typed input\n"))) << shown.toStdString();
  U32 step = 0, fail = 1;
  CDeviceDataManager* data = CDeviceDataManager::Instance();
  data->ReadMemValue(Nm("g_semihost_step"), 4, DATAMGR_FLAG_BYPASS_CACHE, &step);
  data->ReadMemValue(Nm("g_semihost_fail"), 4, DATAMGR_FLAG_BYPASS_CACHE, &fail);
  EXPECT_EQ(step, 12u);
  EXPECT_EQ(fail, 0u);
  // Write, rename, read, remove; the names as the absolute paths the
  // operations use (relative to the current directory).
  ASSERT_EQ(asked.size(), 4) << asked.join('|').toStdString();
  const QString out = QDir(dir.path()).absoluteFilePath("termio_out.txt");
  const QString renamed = QDir(dir.path()).absoluteFilePath("termio_renamed.txt");
  EXPECT_TRUE(asked[0].contains("open a file for writing") && asked[0].contains(out)) << asked[0].toStdString();
  EXPECT_TRUE(asked[1].contains("rename a file") && asked[1].contains(out) && asked[1].contains(renamed))
      << asked[1].toStdString();
  EXPECT_TRUE(asked[3].contains("remove a file") && asked[3].contains(renamed)) << asked[3].toStdString();
  EXPECT_FALSE(QFile::exists(dir.filePath("termio_out.txt")));
  EXPECT_FALSE(QFile::exists(dir.filePath("termio_renamed.txt")));
  handlers::Console("Project.ConfigSemihosting (\"\")");
}

INSTANTIATE_TEST_SUITE_P(Cores, TerminalSession, ::testing::Values("termio_cm3", "termio_rv32", "termio_rv64"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });
