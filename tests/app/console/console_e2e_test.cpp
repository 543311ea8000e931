// console_e2e_test.cpp: the console window of the real program: typed
// lines and their echo, unknown and disabled commands, and a python3
// automation client that gets the same lines over the socket.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QProcess>
#include <QTest>

#include "commands/automation.h"
#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "device/device.h"
#include "expr/datamgr.h"
#include "foundation/app/cmdids.h"
#include "handlers_env.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/windows/console/consolewindow.h"

using handlers::WaitFor;

namespace {

CConsoleWindow* Console() { return CConsoleWindow::Existing(); }

// The console's lines from a position on.
QStringList LinesFrom(int first) {
  QStringList out;
  const CConsoleLineStore& lines = Console()->GetStore();
  for (int i = first; i < lines.Count(); i++) out.append(lines.Text(i));
  return out;
}

// Types a line into the console's input line and presses Return; the lines
// the console added for it.
QStringList Type(const QString& line) {
  const int before = Console()->GetStore().Count();
  QLineEdit* edit = Console()->lineEdit;
  edit->setText(line);
  QTest::keyClick(edit, Qt::Key_Return);
  return LinesFrom(before);
}

// A python3 client of the automation server: sends each line and collects
// the lines that come back for it (an unknown command marks the end).
QList<QStringList> Client(const QStringList& lines) {
  static const char script[] = R"PY(
import json, socket, sys
s = socket.create_connection(('127.0.0.1', int(sys.argv[1])), timeout=60)
f = s.makefile('rb')
f.readline()
out = []
for line in sys.argv[2:]:
    s.sendall(line.encode() + b'\r\nZz.End ()\r\n')
    got = []
    while True:
        l = f.readline().decode('utf-8').rstrip('\r\n')
        if l == 'Zz.End (): unknown command':
            break
        got.append(l)
    out.append(got)
print(json.dumps(out))
)PY";
  QProcess py;
  QStringList args{QStringLiteral("-c"), QString::fromLatin1(script),
                   QString::number(CAutomationTask::Instance()->ListeningPort())};
  args += lines;
  py.start(QStringLiteral("python3"), args);
  EXPECT_TRUE(WaitFor([&py] { return py.state() == QProcess::NotRunning; }, 60000)) << "the client ends";
  const QByteArray out = py.readAllStandardOutput();
  EXPECT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
  QList<QStringList> replies;
  for (const QJsonValue& reply : QJsonDocument::fromJson(out).array()) {
    QStringList got;
    for (const QJsonValue& l : reply.toArray()) got.append(l.toString());
    replies.append(got);
  }
  return replies;
}

class ConsoleSession : public handlers::SimSession {};

}  // namespace

TEST(ConsoleProgram, TheMainWindowHoldsTheConsole) {
  ASSERT_NE(Console(), nullptr);
  EXPECT_EQ(handlers::Window()->consoleWindow, Console());
  ASSERT_TRUE(WaitFor([] { return CAutomationTask::Instance()->ListeningPort() != 0; }));
}

TEST(ConsoleProgram, UnknownAndBlankLines) {
  EXPECT_EQ(Type(QStringLiteral("Foo.Bar (1);")), QStringList({"Foo.Bar (1): unknown command"}));
  EXPECT_EQ(Console()->ExecuteCommand(QStringLiteral(" ")), 0);
  // "help" in any case and "?" list the commands; "? " is a command line.
  for (const char* line : {"?", "help", "HeLp"}) {
    const QStringList lines = Type(QLatin1String(line));
    ASSERT_GT(lines.size(), 20) << line;
    EXPECT_TRUE(lines.join(QLatin1Char('\n')).contains(QStringLiteral("Target.ReadMemory"))) << line;
  }
  EXPECT_EQ(Console()->ExecuteCommand(QStringLiteral("? ")), 0);
}

TEST_F(ConsoleSession, TypedLinesAndSocketClientsSeeTheSameLines) {
  Start(0);
  if (HasFatalFailure()) return;
  // A read of 20 bytes shows the first 16 and counts the rest.
  const QString read = QStringLiteral("Target.ReadMemory (0x20000000, 20)");
  const QStringList typed = Type(read);
  ASSERT_EQ(typed.size(), 1) << typed.join('\n').toStdString();
  QByteArray data(20, 0);
  ASSERT_EQ(CDeviceDataManager::Instance()->ReadMem(0x20000000, nullptr, 20, 0, 0, 0, (U8*)data.data(), nullptr), 20);
  EXPECT_EQ(typed[0], CConsoleWindow::FormatCommandEcho(QStringLiteral("Target.ReadMemory (0x20000000, 20);"), true,
                                                        CMD_GetResult(CMD_TARGET_READ_MEMORY), data));
  EXPECT_TRUE(typed[0].endsWith(QStringLiteral(" (4 further bytes not displayed)")));
  EXPECT_EQ(Console()->GetHistory().first(), read);

  // A command the session disables (no data breakpoint to clear): its
  // line, and result 2.
  ASSERT_EQ(CDevice::Instance()->GetWPCount(), 0);
  int before = Console()->GetStore().Count();
  EXPECT_EQ(Console()->ExecuteCommand(QStringLiteral("Break.ClearAllOnData ()")), 2);
  EXPECT_EQ(LinesFrom(before), QStringList({"Break.ClearAllOnData: Command disabled"}));

  // The same lines from an automation client.
  const QStringList lines = {read, QStringLiteral("Foo.Bar (1);"), QStringLiteral("Target.ReadU32 (0x20000000)")};
  before = Console()->GetStore().Count();
  const QList<QStringList> replies = Client(lines);
  ASSERT_EQ(replies.size(), lines.size());
  EXPECT_EQ(replies[0], typed);
  EXPECT_EQ(replies[1], QStringList({"Foo.Bar (1): unknown command"}));
  ASSERT_EQ(replies[2].size(), 1);
  EXPECT_TRUE(replies[2][0].startsWith(QStringLiteral("Target.ReadU32 (0x20000000); // returns 0x"))) << replies[2][0].toStdString();
  // What the client got is what the console shows.
  QStringList shown = LinesFrom(before);
  shown.removeAll(QStringLiteral("Zz.End (): unknown command"));
  QStringList all;
  for (const QStringList& r : replies) all += r;
  EXPECT_EQ(shown, all);
}
