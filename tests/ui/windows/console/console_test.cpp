// console_test.cpp: the console window on its own: added text and its
// lines, the log file, the history keys, blank and unknown lines, the echo
// texts, the CSV export and printing from worker threads.
#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <atomic>
#include <thread>
#include <vector>

#include "commands/cmdparse.h"
#include "foundation/app/cfg.h"
#include "foundation/files/vxfile.h"
#include "ui/widgets/input.h"
#include "ui/widgets/style.h"
#include "ui/widgets/textviewer.h"
#include "ui/windows/console/consolewindow.h"

namespace {

// Swaps the arguments: the command code passes the class first, the window's Print takes the text
// first.
void _Print(int cls, const QString& text) { CConsoleWindow::Print(text, cls); }
// Handed over by address in SetUp, so it has to outlive the fixture; at namespace scope it does.
const CMD_PRINT_SERVICES _print = {_Print};

QStringList Lines(const CConsoleWindow& w) {
  QStringList out;
  for (int i = 0; i < w.GetStore().Count(); i++) out.append(w.GetStore().Text(i));
  return out;
}

class Console : public ::testing::Test {
 protected:
  // The print services are in place before the window exists, so that messages from the command
  // code already have their way into Print.
  void SetUp() override {
    CMD_SetPrintServices(&_print);
    w = new CConsoleWindow();
  }
  // Undoes whatever is global: the window, the services and the clock hook. Without the last
  // reset, a test that sets its own clock would pass it on to the tests after it.
  void TearDown() override {
    delete w;
    CMD_SetPrintServices(nullptr);
    CConsoleWindow::ClockHook = nullptr;
  }
  // TearDown deletes whatever this points to, so a test that deletes the window itself has to put
  // a new one here.
  CConsoleWindow* w = nullptr;
};

void Key(QLineEdit* edit, Qt::Key key) { QTest::keyClick(edit, key); }

}  // namespace

// Uses no fixture, since there must be no window. The second check shows that Print drops the text
// and doesn't create a window for it.
TEST(ConsoleAlone, PrintWithoutWindowDoesNothing) {
  ASSERT_EQ(CConsoleWindow::Existing(), nullptr);
  CConsoleWindow::Print(QStringLiteral("nobody"), CONSOLE_CLASS_INFO);
  EXPECT_EQ(CConsoleWindow::Existing(), nullptr);
}

TEST_F(Console, TextSplitsIntoLinesWithOneStampAndOneSignal) {
  QSignalSpy printed(w, &CConsoleWindow::PrintedToConsole);
  CConsoleWindow::Print(QStringLiteral("a\nb"), CONSOLE_CLASS_WARNING);
  ASSERT_EQ(Lines(*w), QStringList({"a", "b"}));
  const CConsoleLineStore& lines = w->GetStore();
  // The stamp belongs to the Print call, not to the line, so both halves of "a\nb" share it.
  EXPECT_EQ(lines.StampUs(0), lines.StampUs(1));
  EXPECT_EQ(lines.Class(0), (int)CONSOLE_CLASS_WARNING);
  FORMAT_RANGES ranges;
  QString shown;
  lines.GetLine(0, &shown, &ranges);
  EXPECT_EQ(shown, "a");
  ASSERT_EQ(ranges.size(), 1);
  EXPECT_EQ(ranges[0].length, 1);
  EXPECT_EQ(ranges[0].foreground, GUI_GetColor(CONSOLE_CLASS_WARNING));
  EXPECT_FALSE(ranges[0].background.isValid());
  // With time stamps shown the stamp and a blank come first; the text's
  // range moves behind them.
  const_cast<CConsoleLineStore&>(lines).prefixMode = 1;
  // The prefix is put in front when the line is fetched. With the mode switched on after printing,
  // lines already in the store show their stamp as well.
  lines.GetLine(1, &shown, &ranges);
  EXPECT_EQ(shown, lines.Prefix(1) + " b");
  ASSERT_EQ(ranges.size(), 1);
  // The range starts one past the prefix, behind the blank, so the stamp itself lies outside the
  // coloured range.
  EXPECT_EQ(ranges[0].start, lines.Prefix(1).size() + 1);
  const_cast<CConsoleLineStore&>(lines).prefixMode = 0;
  // Two lines but one signal, which carries the whole text with a closing line break added.
  ASSERT_EQ(printed.size(), 1);
  EXPECT_EQ(printed[0][0].toString(), QStringLiteral("a\nb\n"));

  CConsoleWindow::Print(QStringLiteral("c\n"), CONSOLE_CLASS_STANDARD);
  // The line break at the end of "c\n" opens one more line, an empty one, so this call adds two
  // lines.
  EXPECT_EQ(Lines(*w), QStringList({"a", "b", "c", ""}));
  CConsoleWindow::Print(QString(), CONSOLE_CLASS_STANDARD);
  EXPECT_EQ(w->GetStore().Count(), 4);
  // The null text added neither a line nor a signal; the two signals are those of "a\nb" and
  // "c\n".
  EXPECT_EQ(printed.size(), 2);
  // GetText ends every line with a break, the last one included. The empty fourth line is what
  // makes the second "\n" after "c".
  EXPECT_EQ(w->GetText(), QStringLiteral("a\nb\nc\n\n"));
  w->Clear();
  EXPECT_EQ(w->GetStore().Count(), 0);
}

// A long run of output keeps the newest lines only, in order; the cursor
// stays on its line while older lines go.
TEST_F(Console, OldestLinesGoPastTheBound) {
  for (int i = 0; i < CONSOLE_MAX_LINES; i++) CConsoleWindow::Print(QString::number(i), CONSOLE_CLASS_STANDARD);
  ASSERT_EQ(w->GetStore().Count(), CONSOLE_MAX_LINES);
  // The cursor is put on the newest line, which survives the cut, so its new row can be checked.
  w->textViewer->cursor = QPoint(1, CONSOLE_MAX_LINES - 1);
  CConsoleWindow::Print(QStringLiteral("last"), CONSOLE_CLASS_STANDARD);
  const QStringList lines = Lines(*w);
  // The line too many triggers a cut of CONSOLE_DROP_LINES + 1 lines, numbers 0 to
  // CONSOLE_DROP_LINES. The store ends up that far below its bound, which leaves room for many
  // prints before the next cut.
  ASSERT_EQ(lines.size(), CONSOLE_MAX_LINES - CONSOLE_DROP_LINES);
  EXPECT_EQ(lines.first(), QString::number(CONSOLE_DROP_LINES + 1));
  EXPECT_EQ(lines.last(), QStringLiteral("last"));
  // The cursor moves up by the number of lines cut: from CONSOLE_MAX_LINES - 1 by
  // CONSOLE_DROP_LINES + 1.
  EXPECT_EQ(w->textViewer->cursor, QPoint(1, CONSOLE_MAX_LINES - 2 - CONSOLE_DROP_LINES));
}

TEST_F(Console, NonPrintableShownStrippedLoggedWhole) {
  QTemporaryDir dir;
  const QString log = dir.filePath(QStringLiteral("console.log"));
  w->SetLogFile(log);
  // One control character and one letter beyond ASCII, which the window leaves out, and a tab and
  // a carriage return, which it keeps.
  const QString text = QStringLiteral("x\x01y\u00e9z\tq\r");
  CConsoleWindow::Print(text, CONSOLE_CLASS_STANDARD);
  EXPECT_EQ(Lines(*w), QStringList({QStringLiteral("xyz\tq\r")}));
  // Logging ends before the file is read, so the comparison doesn't depend on what is still
  // buffered.
  w->SetLogFile(QString());
  QFile f(log);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // Opened without text mode, so "\r" and "\n" are compared as written. With two bytes for the
  // accented letter, the log holds 10 bytes.
  EXPECT_EQ(f.readAll(), (text + QLatin1Char('\n')).toUtf8());
  // Nothing is logged once the log file is set to none.
  CConsoleWindow::Print(QStringLiteral("later"), CONSOLE_CLASS_STANDARD);
  EXPECT_EQ(QFileInfo(log).size(), (text + QLatin1Char('\n')).toUtf8().size());
}

TEST_F(Console, LogFileIsCutBackWhenTooLarge) {
  QTemporaryDir dir;
  const QString log = dir.filePath(QStringLiteral("big.log"));
  w->SetLogFile(log);
  QFile* f = VxFile::GetLogFile(1);
  ASSERT_TRUE(f && f->isOpen());
  // Fills the log directly through its file object, one byte past the limit, so that the next
  // Print finds it too large.
  f->write(QByteArray(CONSOLE_LOG_LIMIT + 1, 'z'));
  f->flush();
  CConsoleWindow::Print(QStringLiteral("newest"), CONSOLE_CLASS_STANDARD);
  w->SetLogFile(QString());
  QFile r(log);
  ASSERT_TRUE(r.open(QIODevice::ReadOnly));
  const QByteArray bytes = r.readAll();
  // The cut comes before the new text is written: CONSOLE_LOG_KEEP bytes of the old content stay,
  // then come the 7 bytes of "newest\n".
  EXPECT_EQ(bytes.size(), CONSOLE_LOG_KEEP + 7);
  EXPECT_TRUE(bytes.endsWith("newest\n"));
}

TEST_F(Console, HistoryKeys) {
  QLineEdit* edit = w->lineEdit;
  // Empty lines run nothing but are recorded; the lines here are blank
  // commands, which print their error and nothing else.
  for (const char* line : {"one", "two", "three"}) w->OnCommandEntered(QLatin1String(line));
  // The newest entry comes first, so Up walks towards higher indexes and Down towards lower ones.
  EXPECT_EQ(w->GetHistory(), QStringList({"three", "two", "one"}));
  Key(edit, Qt::Key_Up);
  EXPECT_EQ(edit->text(), QStringLiteral("three"));
  Key(edit, Qt::Key_Up);
  EXPECT_EQ(edit->text(), QStringLiteral("two"));
  Key(edit, Qt::Key_Up);
  Key(edit, Qt::Key_Up);  // past the oldest: the newest again
  EXPECT_EQ(edit->text(), QStringLiteral("three"));
  w->OnCommandEntered(QStringLiteral("x"));
  // Entering a line empties the edit and also forgets the place in the history, which is why the
  // next Down starts from the end of the list.
  EXPECT_TRUE(edit->text().isEmpty());
  Key(edit, Qt::Key_Down);  // from a fresh line: the oldest
  EXPECT_EQ(edit->text(), QStringLiteral("one"));
  Key(edit, Qt::Key_Down);
  EXPECT_EQ(edit->text(), QStringLiteral("two"));

  w->OnCommandEntered(QStringLiteral("two"));
  // A line entered again moves to the front and leaves no second copy behind.
  EXPECT_EQ(w->GetHistory(), QStringList({"two", "x", "three", "one"}));
  for (int i = 0; i < 12; i++) w->OnCommandEntered(QStringLiteral("l%1").arg(i));
  EXPECT_EQ(w->GetHistory().size(), CONSOLE_HISTORY_MAX);
  EXPECT_EQ(w->GetHistory().first(), QStringLiteral("l11"));
  // Of l0 to l11 the oldest, l0, has fallen out, along with the four entries from before the loop.
  EXPECT_EQ(w->GetHistory().last(), QStringLiteral("l1"));

  // Return enters the line; the history survives the window, an entry with
  // "#" comes back as two.
  edit->setText(QStringLiteral("a#b"));
  // Goes through the edit's own Return key, where the calls above went straight to the handler.
  Key(edit, Qt::Key_Return);
  EXPECT_EQ(w->GetHistory().first(), QStringLiteral("a#b"));
  delete w;
  w = new CConsoleWindow();
  // "#" separates the entries in the stored history. The live window still has "a#b" whole; only
  // the one built from the stored value sees two entries.
  EXPECT_EQ(w->GetHistory().mid(0, 2), QStringList({"a", "b"}));
  delete w;
  // The stored history is emptied while no window exists, so the next one starts with none and
  // later tests don't find these lines.
  CFG_SetValue({QStringLiteral("AppData"), QStringLiteral("ConsoleWindow")}, QStringLiteral("CommandHistory"), QString());
  w = new CConsoleWindow();
  EXPECT_TRUE(w->GetHistory().isEmpty());
}

// These lines fail before any command runs. The message quotes the line without its closing
// semicolon; for a blank line the quote is empty, so the message starts with a space.
TEST_F(Console, BlankAndUnknownLines) {
  struct Case {
    const char* line;
    int result;
    const char* printed;
  } cases[] = {
      {"", 0, " unknown command. Type ? or help for a list of available commands."},
      {"   ", 0, " unknown command. Type ? or help for a list of available commands."},
      {"Foo.Bar (1);", 0, "Foo.Bar (1): unknown command"},
      {"Target.ReadU32 (1", 0, "Target.ReadU32 (1: missing closing parenthesis"},
  };
  for (const Case& c : cases) {
    // Cleared for each case, so that a count of 1 proves one message per line, not several.
    w->Clear();
    EXPECT_EQ(w->ExecuteCommand(QLatin1String(c.line)), c.result) << c.line;
    ASSERT_EQ(w->GetStore().Count(), 1) << c.line;
    EXPECT_EQ(w->GetStore().Text(0), QLatin1String(c.printed)) << c.line;
    EXPECT_EQ(w->GetStore().Class(0), (int)CONSOLE_CLASS_ERROR);
  }
}

TEST(ConsoleEcho, Texts) {
  // Gives the bytes 1 to n, so that each place in the echo shows which byte it came from.
  auto bytes = [](int n) {
    QByteArray b;
    for (int i = 0; i < n; i++) b.append(char(i + 1));
    return b;
  };
  // With value false the echo has no result, even though 5 is passed. Short data is shown as one
  // number, lowest byte first: 01 02 becomes 0x201, and 8 bytes still fit. The 17 bytes are listed
  // singly, 16 of them, and the rest is only counted.
  struct Case {
    bool value;
    I64 result;
    QByteArray data;
    const char* expected;
  } cases[] = {
      {false, 5, QByteArray(), "Cmd ();"},
      {true, -1, bytes(4), "Cmd (); // returns -1"},
      {true, 0, QByteArray(), "Cmd (); // returns 0x0"},
      {true, 0x1F, QByteArray(), "Cmd (); // returns 0x1F"},
      {true, 2, QByteArray("\x01\x02", 2), "Cmd (); // returns 0x2, data is 0x201"},
      {true, 8, bytes(8), "Cmd (); // returns 0x8, data is 0x807060504030201"},
      {true, 17, bytes(17),
       "Cmd (); // returns 0x11, data is 0x1, 0x2, 0x3, 0x4, 0x5, 0x6, 0x7, 0x8, 0x9, 0xA, 0xB, 0xC, 0xD, 0xE, 0xF, "
       "0x10 (1 further byte not displayed)"},
      {true, 20, bytes(20),
       "Cmd (); // returns 0x14, data is 0x1, 0x2, 0x3, 0x4, 0x5, 0x6, 0x7, 0x8, 0x9, 0xA, 0xB, 0xC, 0xD, 0xE, 0xF, "
       "0x10 (4 further bytes not displayed)"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CConsoleWindow::FormatCommandEcho(QStringLiteral("Cmd ();"), c.value, c.result, c.data),
              QLatin1String(c.expected));
}

// The hook takes no arguments, so the test sets the time through this variable before each Print.
I64 _clockUs = 0;
I64 _Clock() { return _clockUs; }

// The export as python's csv module reads it: the raw time stamp wraps at
// 2^32 microseconds while the shown one keeps counting.
TEST_F(Console, ExportReadByPythonCsv) {
  CConsoleWindow::ClockHook = _Clock;
  _clockUs = 7042311;
  CConsoleWindow::Print(QStringLiteral("plain"), CONSOLE_CLASS_STANDARD);
  // 4294967301 microseconds. The raw column keeps the low 32 bits, 5, while the shown time is the
  // full 4294.967301 seconds, 1:11:34.967 301.
  _clockUs = (1LL << 32) + 5;
  // The quotes and the comma would break the row into wrong fields if the export didn't quote the
  // text.
  CConsoleWindow::Print(QStringLiteral("say \"hi\", world"), CONSOLE_CLASS_ERROR);
  // Earlier than the stamp before it, yet the row stays third: the export follows the order of
  // printing, not the time.
  _clockUs = 3661000000LL + 42311;
  CConsoleWindow::Print(QStringLiteral("x"), CONSOLE_CLASS_PROCESS_ERROR);
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("console.csv"));
  QString error;
  ASSERT_TRUE(w->Export(path, error));
  QProcess py;
  py.start(QStringLiteral("python3"),
           {QStringLiteral("-c"),
            QStringLiteral("import csv,sys\nfor r in csv.reader(open(sys.argv[1], newline='')): print('|'.join(r))"),
            path});
  // Waits without a limit. If python3 can't be started this returns false, and the test fails here
  // and not on the empty rows.
  ASSERT_TRUE(py.waitForFinished(-1));
  const QStringList rows = QString::fromUtf8(py.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  EXPECT_EQ(rows, QStringList({
                      "LineNo|Class|RawTimeStamp|TimeStamp|Text",
                      "1|Standard|7042311|7.042 311|plain",
                      "2|Error|5|1:11:34.967 301|say \"hi\", world",
                      "3|Process/Error|3661042311|1:01:01.042 311|x",
                  }));
  // Below a plain file nothing can be written.
  EXPECT_FALSE(w->Export(path + QStringLiteral("/x.csv"), error));
}

// Four workers print 25,000 lines each: every line arrives, each worker's
// in order; the window keeps the newest of them (its line limit), still in
// order. (The
// thread sanitizer build runs this too: scripts/sanitize.sh --thread.)
TEST_F(Console, WorkersPrintInOrder) {
  const int perThread = 25000;
  std::vector<int> arrived[4];
  int malformed = 0;
  // With the window as context object the lambda runs in the window's thread, which is also the
  // thread of this test, so the two counters need no lock.
  QObject::connect(w, &CConsoleWindow::PrintedToConsole, w, [&arrived, &malformed](const QString& text) {
    const QStringList parts = text.trimmed().split(QLatin1Char(' '));
    // Trimming has removed the closing line break, so "2 17" gives worker 2 and number 17. Text
    // that was torn or mixed has another number of parts, gets -1 and counts as malformed.
    const int t = parts.size() == 2 ? parts[0].toInt() : -1;
    if (t < 0 || t > 3) malformed++;
    else arrived[t].push_back(parts[1].toInt());
  });
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; t++)
    workers.emplace_back([t] {
      // The worker number is captured by value, as the loop goes on changing its own variable
      // while the threads run.
      for (int i = 0; i < perThread; i++) CConsoleWindow::Print(QStringLiteral("%1 %2").arg(t).arg(i), CONSOLE_CLASS_STANDARD);
    });
  // No events are handled during the joins, so Print may not wait for the window's thread; if it
  // did, the test would hang here.
  for (std::thread& t : workers) t.join();
  // The workers are done, but their lines may still be queued. The wait runs the event loop until
  // all 100,000 have arrived, for two minutes at most.
  ASSERT_TRUE(QTest::qWaitFor(
      [&arrived] {
        size_t n = 0;
        for (const std::vector<int>& a : arrived) n += a.size();
        return n == 4u * perThread;
      },
      120000));
  EXPECT_EQ(malformed, 0);
  for (int t = 0; t < 4; t++) {
    ASSERT_EQ(arrived[t].size(), (size_t)perThread) << "thread " << t;
    for (int i = 0; i < perThread; i++) ASSERT_EQ(arrived[t][i], i) << "thread " << t;
  }
  int last[4] = {-1, -1, -1, -1};
  ASSERT_LE(w->GetStore().Count(), (int)CONSOLE_MAX_LINES);
  for (const QString& text : Lines(*w)) {
    const QStringList parts = text.split(QLatin1Char(' '));
    const int t = parts[0].toInt();
    // Greater, not one more: the cut of old lines may have removed the beginning of a worker's
    // numbers.
    ASSERT_GT(parts[1].toInt(), last[t]) << "thread " << t;
    last[t] = parts[1].toInt();
  }
}

// A worker that keeps printing while the window goes: no use of the freed
// window (the address sanitizer build checks this).
TEST(ConsoleAlone, WindowDestroyedWhileWorkerPrints) {
  for (int round = 0; round < 5; round++) {
    CConsoleWindow* w = new CConsoleWindow();
    std::atomic<bool> stop(false);
    std::thread worker([&stop] {
      while (!stop.load()) CConsoleWindow::Print(QStringLiteral("busy"), CONSOLE_CLASS_INFO);
    });
    // The window goes while the worker's lines reach it.
    ASSERT_TRUE(QTest::qWaitFor([w] { return w->GetStore().Count() > 0; }));
    // The worker is still in its loop here, so the window is destroyed while Print calls are
    // coming in.
    delete w;
    // Handles what was queued for the window before it went, with the worker still printing.
    QCoreApplication::processEvents();
    stop.store(true);
    // The worker reads the stop flag by reference, so it has to end before the flag goes out of
    // scope; a thread not joined would also end the program when destroyed.
    worker.join();
    // Once more after the join, for events the worker's last prints may have left behind. The next
    // round then starts with an empty queue.
    QCoreApplication::processEvents();
    EXPECT_EQ(CConsoleWindow::Existing(), nullptr);
  }
}

QStringList _menu;
// Takes the place of the real menu, which would wait for the user. It notes the action names, with
// "-" for a separator, and returns null, as if nothing had been chosen.
QAction* _Pick(QMenu* menu, const QPoint&) {
  _menu.clear();
  for (QAction* a : menu->actions()) _menu.append(a->isSeparator() ? QStringLiteral("-") : a->objectName());
  return nullptr;
}

// The context menu opens only over the text and lists the window's actions.
TEST_F(Console, ContextMenu) {
  w->resize(400, 300);
  w->show();
  // The hook is static and outlives the window, so the old one is kept and put back at the end.
  QAction* (*saved)(QMenu*, const QPoint&) = CPopupMenu::ExecHook;
  CPopupMenu::ExecHook = _Pick;
  _menu.clear();
  // The handler expects window coordinates, hence mapTo. This point lies over the input line,
  // where the hook must not be reached and the list stays empty.
  w->OnContextMenuRequested(w->lineEdit->mapTo(w, QPoint(2, 2)));
  EXPECT_TRUE(_menu.isEmpty());
  w->OnContextMenuRequested(w->textViewer->canvas->mapTo(w, QPoint(5, 5)));
  EXPECT_EQ(_menu, QStringList({"-", "actionWinClear", "-", "actionConsoleHelp", "-", "actionConsoleShowTimestamps",
                                "-", "actionWinExport"}));
  CPopupMenu::ExecHook = saved;
}
