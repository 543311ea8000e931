// program_session.cpp: the program and its python3 client.
#include "program_session.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace programsession {

namespace {

// The client: waits for the port, then sends each line and collects what
// comes back for it. An unknown command marks the end of each reply.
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
        if l.startswith('Zz.End (): unknown command'):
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
    if line[:1] in '!?':
        pause = 0.1 if line[0] == '!' else 0
        line = line[1:]
        end = time.time() + 60
        got = ask(line)
        while not any(l.endswith('// returns 0x1') for l in got) and time.time() < end:
            time.sleep(pause)
            got = ask(line)
    else:
        got = ask(line)
    out['replies'].append(got)
print(json.dumps(out))
)PY";

}  // namespace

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

namespace {

// The inode of the socket listening on a loopback TCP port, empty when
// none (/proc/net/tcp and tcp6: local address, state 0A, inode).
QByteArray _ListeningInode(int port) {
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    QFile f(QString::fromLatin1(table));
    if (!f.open(QIODevice::ReadOnly)) continue;
    for (const QByteArray& line : f.readAll().split('\n')) {
      const QList<QByteArray> field = line.simplified().split(' ');
      if (field.size() < 10 || field[3] != "0A") continue;
      const int colon = field[1].lastIndexOf(':');
      bool ok = false;
      if (colon >= 0 && field[1].mid(colon + 1).toInt(&ok, 16) == port && ok) return field[9];
    }
  }
  return QByteArray();
}

// True when the process holds the socket listening on the port: a client
// that connects there reaches this program, not another test's that took
// the same free port.
bool _ListensOn(qint64 pid, int port) {
  const QByteArray inode = _ListeningInode(port);
  if (inode.isEmpty()) return false;
  const QByteArray want = "socket:[" + inode + "]";
  const QString folder = QStringLiteral("/proc/%1/fd").arg(pid);
  for (const QString& fd : QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
    char target[64];
    const ssize_t n = readlink((folder + QLatin1Char('/') + fd).toLocal8Bit().constData(), target, sizeof target - 1);
    if (n > 0 && QByteArray(target, (int)n) == want) return true;
  }
  return false;
}

}  // namespace

Program::Program(const QStringList& arguments) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("HOME"), m_home.path());
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.path() + QStringLiteral("/config"));
  env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.path() + QStringLiteral("/data"));
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.path());
  m_port = FreePort();
  if (m_port <= 0) return;
  // A project runs from a copy in the run's own folder: the program keeps
  // its user file (breakpoints, windows) beside the project, and the next
  // test must not start with what this one left there.
  QStringList args = arguments;
  for (QString& a : args)
    if (a.endsWith(QStringLiteral(".vxdebug")) && QFileInfo(a).isFile()) {
      const QString copy = m_home.path() + QLatin1Char('/') + QFileInfo(a).fileName();
      if (QFile::copy(a, copy)) a = copy;
    }
  m_process.setProcessEnvironment(env);
  m_process.setProcessChannelMode(QProcess::MergedChannels);
  // A free port found here may be taken by another test's program before
  // this one binds it: the program counts as started once it listens on
  // the port itself, and starts again on another port otherwise.
  for (int attempt = 0; attempt < 5 && !m_started; attempt++) {
    if (attempt) {
      m_process.kill();
      m_process.waitForFinished(30000);
      m_port = FreePort();
      if (m_port <= 0) return;
    }
    m_process.start(QStringLiteral(ZELTA_BIN_DIR "/zelta"),
                    QStringList{QStringLiteral("-port"), QString::number(m_port)} + args);
    if (!m_process.waitForStarted(30000)) return;
    QElapsedTimer waited;
    waited.start();
    while (m_process.state() == QProcess::Running && waited.elapsed() < 60000) {
      if (_ListensOn(m_process.processId(), m_port)) {
        m_started = true;
        break;
      }
      QThread::msleep(20);
    }
  }
}

Program::~Program() {
  m_process.kill();
  m_process.waitForFinished(30000);
}

QString Program::Output() { return QString::fromUtf8(m_process.readAll()); }

QList<QStringList> Program::Ask(const QStringList& lines, QString* error) {
  QList<QStringList> replies;
  QProcess py;
  py.start(QStringLiteral("python3"),
           QStringList{QStringLiteral("-c"), QString::fromLatin1(_client), QString::number(m_port)} + lines);
  if (!py.waitForFinished(300000) || py.exitCode() != 0) {
    if (error) *error = QStringLiteral("the client failed: ") + QString::fromUtf8(py.readAllStandardError());
    py.kill();
    py.waitForFinished();
    return replies;
  }
  const QJsonObject out = QJsonDocument::fromJson(py.readAllStandardOutput()).object();
  for (const QJsonValue& reply : out.value(QStringLiteral("replies")).toArray()) {
    QStringList got;
    for (const QJsonValue& l : reply.toArray()) got.append(l.toString());
    replies.append(got);
  }
  return replies;
}

QString GdbServerProject(const QString& folder, int port, QString* error) {
  QFile demo(QStringLiteral(ZELTA_FIRMWARE_DIR "/demo.vxdebug"));
  QString text = demo.open(QIODevice::ReadOnly) ? QString::fromUtf8(demo.readAll()) : QString();
  const QString usb = QStringLiteral("Project.SetHostIF (\"USB\", \"\");");
  if (!text.contains(usb)) {
    *error = QStringLiteral("the demo project names no USB host interface");
    return QString();
  }
  text.replace(usb, QStringLiteral("Project.SetHostIF (\"GDB_Server\", \"127.0.0.1:%1\");").arg(port));
  QFile project(folder + QStringLiteral("/qemu.vxdebug"));
  if (!project.open(QIODevice::WriteOnly) || project.write(text.toUtf8()) < 0) {
    *error = QStringLiteral("cannot write the project");
    return QString();
  }
  return project.fileName();
}

qint64 Returned(const QStringList& reply, bool data) {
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

}  // namespace programsession
