// program_socket_test.cpp: the shipped program as a user runs it: the real
// zelta process on the demo project, offscreen, driven over the automation
// socket alone by a python3 client. Every line gets its echo, result or
// error back, and the values equal gdb-multiarch's on QEMU with the same
// program.
#include <gtest/gtest.h>

#include <QDir>
#include <QJsonObject>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cstring>

#include "common/firmware.h"
#include "common/qemu_gdb.h"

namespace {

// A loopback port nobody listens on right now.
int FreePort() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) != 0) {
    close(s);
    return -1;
  }
  close(s);
  return ntohs(a.sin_port);
}

// The client: waits for the port, then sends each line and collects what
// comes back for it; "!" before a line repeats it until its reply says the
// target halted. An unknown command marks the end of each reply. The port
// listens before the project is open, and commands stay disabled until it
// is: a line answered "Command disabled" is sent again for up to a minute.
const char _client[] = R"PY(
import json, socket, sys, time
port = int(sys.argv[1])
deadline = time.time() + 120
while True:
    try:
        s = socket.create_connection(('127.0.0.1', port), timeout=120)
        break
    except OSError:
        if time.time() > deadline:
            raise
        time.sleep(0.1)
f = s.makefile('rb')
greeting = f.readline().decode().rstrip('\r\n')
def ask_once(line):
    s.sendall(line.encode() + b'\r\nZz.End ()\r\n')
    got = []
    while True:
        l = f.readline().decode('utf-8').rstrip('\r\n')
        if l == 'Zz.End (): unknown command':
            return got
        got.append(l)
def ask(line):
    end = time.time() + 60
    got = ask_once(line)
    while any(l.endswith(': Command disabled') for l in got) and time.time() < end:
        time.sleep(0.2)
        got = ask_once(line)
    return got
out = {'greeting': greeting, 'replies': []}
for line in sys.argv[2:]:
    if line.startswith('!'):
        line = line[1:]
        end = time.time() + 60
        got = ask(line)
        while not any(l.endswith('// returns 0x1') for l in got) and time.time() < end:
            time.sleep(0.1)
            got = ask(line)
    else:
        got = ask(line)
    out['replies'].append(got)
print(json.dumps(out))
)PY";

// The value after " // returns " in a reply (or after ", data is " when
// asked), -1 when there is none.
qint64 Returned(const QStringList& reply, bool data = false) {
  for (const QString& l : reply) {
    const int at = l.indexOf(QStringLiteral(" // returns "));
    if (at < 0) continue;
    const QString tail = l.mid(at + 12);
    if (!data) return tail.section(QLatin1Char(','), 0, 0).toLongLong(nullptr, 0);
    const int d = tail.indexOf(QStringLiteral(", data is "));
    return d < 0 ? -1 : tail.mid(d + 10).toLongLong(nullptr, 0);
  }
  return -1;
}

}  // namespace

TEST(ProgramSocket, ASessionOverTheSocketAlone) {
  const std::string elf = std::string(ZELTA_FIRMWARE_DIR) + "/demo_cm3_O0_dw5.elf";
  const QString project = QStringLiteral(ZELTA_FIRMWARE_DIR "/demo.vxdebug");
  if (!QFile::exists(project)) GTEST_SKIP() << "no demo project";
  const uint64_t counter = testcommon::NmSymbol(elf, "g_loop_counter");
  ASSERT_NE(counter, 0u);

  const QString counterHex = QStringLiteral("0x") + QString::number((qulonglong)counter, 16).toUpper();

  QTemporaryDir home;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("HOME"), home.path());
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
  env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
  const int port = FreePort();
  ASSERT_GT(port, 0);
  QProcess zelta;
  zelta.setProcessEnvironment(env);
  zelta.setProcessChannelMode(QProcess::MergedChannels);
  zelta.start(QStringLiteral(ZELTA_BIN_DIR "/zelta"), {project, QStringLiteral("-port"), QString::number(port)});
  ASSERT_TRUE(zelta.waitForStarted(30000));

  const QStringList lines = {
      QStringLiteral("Debug.Start ()"),
      QStringLiteral("!Debug.IsHalted ()"),
      QStringLiteral("Break.Set (demo_loop_step)"),
      QStringLiteral("Debug.Continue ()"),
      QStringLiteral("!Debug.IsHalted ()"),
      QStringLiteral("Target.GetReg (\"PC\")"),
      QStringLiteral("Target.ReadU32 (%1)").arg(counterHex),
      QStringLiteral("Debug.StepOver ()"),
      QStringLiteral("!Debug.IsHalted ()"),
      QStringLiteral("Elf.GetExprValue (\"g_loop_counter\")"),
      QStringLiteral("Foo.Bar ()"),
  };
  QProcess py;
  py.start(QStringLiteral("python3"), QStringList{QStringLiteral("-c"), QString::fromLatin1(_client), QString::number(port)} + lines);
  const bool done = py.waitForFinished(-1);
  zelta.kill();
  zelta.waitForFinished(30000);
  ASSERT_TRUE(done) << "the client ends";
  ASSERT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString() << "\nprogram:\n"
                              << zelta.readAll().toStdString();
  const QJsonObject out = QJsonDocument::fromJson(py.readAllStandardOutput()).object();
  QList<QStringList> r;
  for (const QJsonValue& reply : out.value(QStringLiteral("replies")).toArray()) {
    QStringList got;
    for (const QJsonValue& l : reply.toArray()) got.append(l.toString());
    r.append(got);
  }
  ASSERT_EQ(r.size(), lines.size());
  QString all;
  for (int i = 0; i < r.size(); i++) all += lines[i] + QStringLiteral(" => ") + r[i].join(QStringLiteral(" | ")) + QLatin1Char('\n');
  SCOPED_TRACE(all.toStdString());
  // Every line got its echo or its error back.
  for (int i = 0; i < lines.size(); i++) {
    QString line = lines[i];
    if (line.startsWith(QLatin1Char('!'))) line.remove(0, 1);
    ASSERT_FALSE(r[i].isEmpty()) << line.toStdString();
    EXPECT_TRUE(r[i].join(QLatin1Char('\n')).contains(line.section(QLatin1Char(' '), 0, 0)))
        << line.toStdString() << ": " << r[i].join(QLatin1Char('|')).toStdString();
  }
  // Log lines of the session may come between (the console shows them too).
  EXPECT_TRUE(r[0].contains(QStringLiteral("Debug.Start();")));
  EXPECT_EQ(Returned(r[1]), 1);
  EXPECT_EQ(Returned(r[4]), 1);
  EXPECT_TRUE(r[10].contains(QStringLiteral("Foo.Bar (): unknown command")));
  // Break.Set on a function stops at its first instruction, as gdb's
  // "break *function" does.
  const qint64 pc = Returned(r[5]);
  const qint64 word = Returned(r[6], true);
  const qint64 value = Returned(r[9]);

  if (!testcommon::HaveTool("qemu-system-arm") || !testcommon::HaveTool("gdb-multiarch"))
    GTEST_SKIP() << "QEMU or gdb-multiarch missing";
  const std::vector<std::string> gdb = testcommon::GdbOnQemu(
      {"qemu-system-arm", "-M", "lm3s6965evb", "-S", "-nographic", "-monitor", "none", "-serial", "none", "-nodefaults",
       "-kernel", elf},
      elf,
      "break *demo_loop_step\ncontinue\nprintf \"pc=%u\\n\", $pc\nprintf \"word=%u\\n\", *(unsigned int*)" +
          counterHex.toStdString() + "\nnext\nprintf \"value=%u\\n\", g_loop_counter\n",
      120);
  auto gdbValue = [&gdb](const char* key) -> qint64 {
    for (const std::string& l : gdb)
      if (l.rfind(key, 0) == 0) return QString::fromStdString(l.substr(strlen(key))).toLongLong();
    return -2;
  };
  EXPECT_EQ(pc, gdbValue("pc="));
  EXPECT_EQ(word, gdbValue("word="));
  EXPECT_EQ(value, gdbValue("value="));
}
