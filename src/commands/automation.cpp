// automation.cpp: the automation server's state machine, driven by a 10 ms
// tick on the task's own thread; it touches nothing but its sockets.
#include "commands/automation.h"

#include <QStringDecoder>
#include <QTimer>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "commands/peerowner.h"
#include "foundation/app/appenv.h"
#include "foundation/app/log.h"
#include "foundation/text/str.h"

namespace {

const U32 _LOOPBACK = 0x7F000001;  // 127.0.0.1, host order

// The task's lines go to the log file (and to standard output with the
// debug option), never to the console: the console's text is what the
// client receives.
void _Log(U32 severity, const QString& text) {
  LOG_Write(text.toUtf8().constData(), severity | MSG_SRC_FRM | MSG_TO_LOGFILE | MSG_TO_STDOUT);
}

QString _ErrnoText(int e) { return QString::fromLocal8Bit(strerror(e)); }

QString _PeerText(SYS_SOCKET s) {
  struct sockaddr_in a;
  socklen_t len = sizeof a;
  memset(&a, 0, sizeof a);
  if (!SYS_IP_Table.getpeername || SYS_IP_Table.getpeername(s, reinterpret_cast<struct sockaddr*>(&a), &len) != 0 ||
      a.sin_family != AF_INET)
    return QStringLiteral("an unknown address");
  return QStringLiteral("127.0.0.1:%1").arg(ntohs(a.sin_port));
}

// A line's bytes as text: UTF-8, or one character per byte when they are no
// valid UTF-8 (a client that writes Latin-1 keeps its accented letters).
QString _DecodeLine(const QByteArray& bytes) {
  QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
  QString text = utf8(bytes);
  return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

}  // namespace

CAutomationTask* CAutomationTask::Instance() {
  static CAutomationTask* task = new CAutomationTask();
  return task;
}

CAutomationTask::CAutomationTask() : m_timer(new QTimer(this)), m_ownerLookup(AUTOMATION_PeerOwner) {}

CAutomationTask::~CAutomationTask() {
  CloseClient();
  if (m_listenSocket != SYS_INVALID_SOCKET) SYS_IP_CloseSocket(m_listenSocket);
}

void CAutomationTask::SetOwnerLookup(OWNER_FUNC lookup) { m_ownerLookup = lookup ? lookup : AUTOMATION_PeerOwner; }

void CAutomationTask::Init() {
  const QString option = APP_CmdLineOptions.port;
  if (!option.isEmpty()) {
    bool ok = false;
    const uint port = option.toUInt(&ok, 10);
    m_port = ok ? port : 0;
  }
  OpenListener();
  m_timer->setInterval(AUTOMATION_TICK_MS);
  m_timer->setSingleShot(false);
  connect(m_timer, &QTimer::timeout, this, &CAutomationTask::HandleStateMachine, Qt::UniqueConnection);
  m_timer->start();
}

// A listener that cannot be had leaves the server without clients but
// running; it says why once.
void CAutomationTask::OpenListener() {
  const U16 port = (U16)(m_port & 0xFFFF);
  const QString where = QStringLiteral("127.0.0.1:%1").arg(port);
  m_listenSocket = SYS_IP_CreateTcpSocket();
  if (m_listenSocket == SYS_INVALID_SOCKET) {
    _Log(MSG_WARNING, QStringLiteral("Automation server: no socket to listen on %1 (%2)").arg(where, _ErrnoText(errno)));
    return;
  }
  const char* step = nullptr;
  unsigned long nonBlocking = 1;
  const int on = 1;
  struct sockaddr_in a;
  memset(&a, 0, sizeof a);
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(_LOOPBACK);
  // SO_REUSEADDR lets a restarted debugger bind while old connections wait
  // out TIME_WAIT; it never admits a second listener on the port.
  if (!SYS_IP_ioctlsocket || SYS_IP_ioctlsocket(m_listenSocket, SYS_FIONBIO, &nonBlocking) != 0)
    step = "make non-blocking";
  else if (SYS_IP_Table.setsockopt(m_listenSocket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0)
    step = "set the address option of";
  else if (SYS_IP_Table.bind(m_listenSocket, reinterpret_cast<struct sockaddr*>(&a), sizeof a) != 0)
    step = "bind";
  else if (SYS_IP_Table.listen(m_listenSocket, 0) != 0)
    step = "listen on";
  if (step) {
    const int e = errno;
    _Log(MSG_WARNING, QStringLiteral("Automation server: cannot %1 %2 (%3); no client can connect")
                          .arg(QLatin1String(step), where, _ErrnoText(e)));
    SYS_IP_CloseSocket(m_listenSocket);
    m_listenSocket = SYS_INVALID_SOCKET;
    return;
  }
  socklen_t len = sizeof a;
  if (SYS_IP_getsockname && SYS_IP_getsockname(m_listenSocket, reinterpret_cast<struct sockaddr*>(&a), &len) == 0)
    m_boundPort = ntohs(a.sin_port);
  _Log(MSG_INFO, QStringLiteral("Automation server listening on 127.0.0.1:%1").arg(m_boundPort.load()));
}

void CAutomationTask::HandleStateMachine() {
  switch (m_state.load()) {
    case AUTOMATION_STATE_LISTEN:
      AcceptClient();
      break;
    case AUTOMATION_STATE_CONNECTED:
      FlushOutput();
      if (m_state == AUTOMATION_STATE_CONNECTED) ReceiveCommands();
      if (m_state == AUTOMATION_STATE_CONNECTED) FlushOutput();
      break;
    case AUTOMATION_STATE_DISCONNECT:
      CloseClient();
      m_state = AUTOMATION_STATE_LISTEN;
      break;
    case AUTOMATION_STATE_QUIT:
      m_timer->stop();
      CloseClient();
      if (m_listenSocket != SYS_INVALID_SOCKET) SYS_IP_CloseSocket(m_listenSocket);
      m_listenSocket = SYS_INVALID_SOCKET;
      m_boundPort = 0;
      m_state = AUTOMATION_STATE_STOPPED;
      break;
    default:
      break;
  }
}

void CAutomationTask::Quit() { m_state = AUTOMATION_STATE_QUIT; }

// Takes the next waiting connection. Only the user the debugger runs as may
// drive it: a connection of another user, or one whose owner cannot be
// found, is closed at once without a word. A few are taken per tick so that
// refused ones do not hold up a good one.
void CAutomationTask::AcceptClient() {
  if (m_listenSocket == SYS_INVALID_SOCKET || !SYS_IP_Table.accept) return;
  for (int i = 0; i < 8; i++) {
    const SYS_SOCKET s = SYS_IP_Table.accept(m_listenSocket, nullptr, nullptr);
    if (s < 0) {
      m_clientSocket = SYS_INVALID_SOCKET;
      return;
    }
    if (SYS_IP_WSAStartup) SYS_IP_WSAStartup(0x0202, nullptr);  // given back by SYS_IP_CloseSocket
    const I64 owner = m_ownerLookup(s);
    if (owner != (I64)geteuid()) {
      _Log(MSG_WARNING, owner == AUTOMATION_OWNER_UNKNOWN
                            ? QStringLiteral("Automation server: connection from %1 of an unknown user refused").arg(_PeerText(s))
                            : QStringLiteral("Automation server: connection from %1 of user %2 refused").arg(_PeerText(s)).arg(owner));
      SYS_IP_CloseSocket(s);
      continue;
    }
    unsigned long nonBlocking = 1;
    const int on = 1;
    if (SYS_IP_ioctlsocket) SYS_IP_ioctlsocket(s, SYS_FIONBIO, &nonBlocking);
    SYS_IP_Table.setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    m_clientSocket = s;
    m_pendingLine.clear();
    m_output.clear();
    m_outputSent = 0;
    m_state = AUTOMATION_STATE_CONNECTED;
    SendToSocket(APP_GetTitle(true, true, true) + QLatin1Char('\n'));
    return;
  }
}

// Reads what the client sent, at most a bounded amount per tick, and hands
// on each complete line.
void CAutomationTask::ReceiveCommands() {
  char buffer[16384];
  int budget = AUTOMATION_READ_PER_TICK;
  while (budget > 0 && m_state == AUTOMATION_STATE_CONNECTED) {
    const int n = SYS_IP_Receive(m_clientSocket, buffer, qMin<int>(sizeof buffer, budget));
    if (n == -2) return;  // nothing more for now
    if (n <= 0) {         // closed by the client, or failed
      m_state = AUTOMATION_STATE_DISCONNECT;
      return;
    }
    budget -= n;
    TakeBytes(buffer, n);
  }
}

// Cuts received bytes into lines: CR and NUL bytes are dropped, an LF ends
// the line, and an empty line is no command.
void CAutomationTask::TakeBytes(const char* data, int count) {
  const char* end = data + count;
  while (data < end && m_state == AUTOMATION_STATE_CONNECTED) {
    const char* lf = static_cast<const char*>(memchr(data, '\n', (size_t)(end - data)));
    const char* stop = lf ? lf : end;
    for (const char* p = data; p < stop; p++)
      if (*p != '\r' && *p != '\0') m_pendingLine.append(*p);
    data = lf ? lf + 1 : end;
    if (m_pendingLine.size() > AUTOMATION_MAX_LINE) {
      DropClient(QStringLiteral("sent a line longer than %1 bytes").arg(AUTOMATION_MAX_LINE));
      return;
    }
    if (lf && !m_pendingLine.isEmpty()) {
      const QString line = _DecodeLine(m_pendingLine);
      m_pendingLine.clear();
      emit CommandReceivedOnSocket(line);
    }
  }
}

// Console text goes out with CR LF line ends, as UTF-8. What the socket does
// not take at once waits for the next tick, up to a limit: a client that
// never reads is dropped rather than allowed to grow the queue for ever.
void CAutomationTask::SendToSocket(QString text) {
  if (m_state != AUTOMATION_STATE_CONNECTED) return;
  const QByteArray bytes = STR_ConvertLineEnds(text, STR_LINE_END_WINDOWS).toUtf8();
  if ((qint64)m_output.size() - m_outputSent + bytes.size() > AUTOMATION_MAX_QUEUED) {
    DropClient(QStringLiteral("does not read its output (over %1 bytes waiting)").arg(AUTOMATION_MAX_QUEUED));
    return;
  }
  m_output.append(bytes);
  FlushOutput();
}

void CAutomationTask::FlushOutput() {
  while (m_outputSent < m_output.size()) {
    const int n = SYS_IP_Send(m_clientSocket, m_output.constData() + m_outputSent, m_output.size() - m_outputSent);
    if (n == -2) break;  // the socket is full; the rest goes on a later tick
    if (n < 0) {         // the client has gone
      m_output.clear();
      m_outputSent = 0;
      m_state = AUTOMATION_STATE_DISCONNECT;
      return;
    }
    m_outputSent += n;
  }
  if (m_outputSent == m_output.size()) {
    m_output.clear();
    m_outputSent = 0;
  } else if (m_outputSent > (1 << 20) && m_outputSent > m_output.size() / 2) {
    m_output.remove(0, m_outputSent);
    m_outputSent = 0;
  }
}

void CAutomationTask::DropClient(const QString& why) {
  _Log(MSG_WARNING, QStringLiteral("Automation server: client %1 %2; connection closed").arg(_PeerText(m_clientSocket), why));
  m_pendingLine.clear();
  m_output.clear();
  m_outputSent = 0;
  m_state = AUTOMATION_STATE_DISCONNECT;
}

// A new client starts clean: no fragment of the last one's line, none of
// its unsent output.
void CAutomationTask::CloseClient() {
  if (m_clientSocket != SYS_INVALID_SOCKET) SYS_IP_CloseSocket(m_clientSocket);
  m_clientSocket = SYS_INVALID_SOCKET;
  m_pendingLine.clear();
  m_output.clear();
  m_outputSent = 0;
}
