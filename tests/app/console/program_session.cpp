// program_session.cpp: the program and its python3 client.
#include "program_session.h"

#include <QFile>
#include <QFileInfo>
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
  m_process.start(QStringLiteral(ZELTA_BIN_DIR "/zelta"),
                  QStringList{QStringLiteral("-port"), QString::number(m_port)} + args);
  m_started = m_process.waitForStarted(30000);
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
