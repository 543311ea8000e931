// automation.cpp: the automation server's state machine on the task's own
// thread, woken by its sockets and, while lines wait, by a 10 ms tick; it touches nothing but its sockets and hands lines to the line
// thread one batch at a time.
#include "commands/automation.h"

#include <QCoreApplication>
#include <QMetaMethod>
#include <QSocketNotifier>
#include <QStringDecoder>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <vector>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "commands/cmduser.h"
#include "commands/peerowner.h"
#include "device/devevt.h"
#include "foundation/app/appenv.h"
#include "foundation/app/cmdids.h"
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

// The far end has closed (or half-closed) the connection, whatever still
// waits unread in the socket: the kernel's view, without reading.
bool _PeerHasClosed(SYS_SOCKET s) {
  struct tcp_info info;
  socklen_t len = sizeof info;
  memset(&info, 0, sizeof info);
  if (!SYS_IP_Table.getsockopt || SYS_IP_Table.getsockopt(s, IPPROTO_TCP, TCP_INFO, &info, &len) != 0) return false;
  return info.tcpi_state == TCP_CLOSE_WAIT || info.tcpi_state == TCP_CLOSE;
}

QString _PeerText(SYS_SOCKET s) {
  struct sockaddr_in a;
  socklen_t len = sizeof a;
  memset(&a, 0, sizeof a);
  if (!SYS_IP_Table.getpeername || SYS_IP_Table.getpeername(s, reinterpret_cast<struct sockaddr*>(&a), &len) != 0 ||
      a.sin_family != AF_INET)
    return QStringLiteral("an unknown address");
  return QStringLiteral("127.0.0.1:%1").arg(ntohs(a.sin_port));
}

// Lines whose commands only ask the device or set it going, and read or
// change nothing a window shows: they may run before the windows have heard
// of a halt the client saw. Every other line runs after the run-control
// reports posted before it was read.
bool _ActsOnTheDeviceAlone(const QString& line) {
  switch (CMD_FindByName(line.section(QLatin1Char('('), 0, 0).trimmed())) {
    case CMD_DEBUG_IS_HALTED:
    case CMD_DEBUG_CONTINUE:
    case CMD_DEBUG_HALT:
    case CMD_TARGET_GET_REG:
    case CMD_TARGET_READ_U8:
    case CMD_TARGET_READ_U16:
    case CMD_TARGET_READ_U32:
    case CMD_TARGET_READ_U64:
    case CMD_TARGET_READ_MEMORY: return true;
    default: return false;
  }
}

// A line's bytes as text: UTF-8, or one character per byte when they are no
// valid UTF-8 (a client that writes Latin-1 keeps its accented letters).
QString _DecodeLine(const QByteArray& bytes) {
  QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
  QString text = utf8(bytes);
  return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

std::atomic<I64> _lastLineMs{0};

// Batches handed to a line thread that have not begun yet.
std::atomic<int> _batchesWaiting{0};
// The device's run-control reports posted when the first line of the
// waiting batch was read.
std::atomic<U64> _waitingFirstReports{0};

// Counts its batch as waiting from the hand-over until the batch begins, or
// until its call is dropped unrun (the line thread's object went away).
struct _WaitingBatch {
  std::atomic<bool> counted{true};
  explicit _WaitingBatch(U64 firstReports) {
    _waitingFirstReports.store(firstReports);
    _batchesWaiting.fetch_add(1);
  }
  ~_WaitingBatch() { Begun(); }
  void Begun() {
    if (counted.exchange(false)) _batchesWaiting.fetch_sub(1);
  }
};

}  // namespace

I64 AUTOMATION_NowMs() {
  return (I64)std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

I64 AUTOMATION_LastLineMs() { return _lastLineMs.load(std::memory_order_relaxed); }

bool AUTOMATION_LinesWaiting(U64 report) {
  return _batchesWaiting.load() > 0 && _waitingFirstReports.load() < report;
}

CAutomationTask* CAutomationTask::Instance() {
  static CAutomationTask* task = new CAutomationTask();
  return task;
}

// One connected client: the bytes of its line so far, its complete lines
// waiting to run and the output it has not taken yet.
struct CAutomationTask::CLIENT {
  U64 id = 0;
  SYS_SOCKET socket = SYS_INVALID_SOCKET;
  QByteArray pendingLine;       // bytes of the line so far (no CR, no NUL)
  std::deque<QByteArray> lines; // complete lines, oldest first
  std::deque<U64> lineReports;  // for each: the device's run-control reports posted when it was read
  qint64 queuedBytes = 0;       // what those lines hold, with their overhead
  QByteArray output;            // bytes the client has not taken yet
  int outputSent = 0;           // of output, already sent
  bool gone = false;            // closed on the next clean-up
  bool full = false;            // the socket refused output the last time
  // Set once the client has gone: the line thread runs no more of its lines.
  std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
  QSocketNotifier* readable = nullptr;  // bytes or the end wait in the socket
  QSocketNotifier* writable = nullptr;  // the socket takes output again

  qint64 Unsent() const { return (qint64)output.size() - outputSent; }
};

CAutomationTask::CAutomationTask() : m_timer(new QTimer(this)), m_ownerLookup(AUTOMATION_PeerOwner) {}

CAutomationTask::~CAutomationTask() {
  CloseAllClients();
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
  if (m_listenSocket != SYS_INVALID_SOCKET && !m_listenNotifier) {
    m_listenNotifier = new QSocketNotifier((qintptr)m_listenSocket, QSocketNotifier::Read, this);
    connect(m_listenNotifier, &QSocketNotifier::activated, this, &CAutomationTask::HandleStateMachine);
  }
  UpdateWakeUps();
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
  // A fixed receive buffer (inherited by the clients' sockets) keeps what
  // the kernel takes in for a client whose lines wait small, so that the
  // client's sending stalls soon.
  const int receiveBuffer = AUTOMATION_SOCKET_BUFFER;
  SYS_IP_Table.setsockopt(m_listenSocket, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  // SO_REUSEADDR lets a restarted debugger bind while old connections wait
  // out TIME_WAIT; it never admits a second listener on the port.
  if (!SYS_IP_ioctlsocket || SYS_IP_ioctlsocket(m_listenSocket, SYS_FIONBIO, &nonBlocking) != 0)
    step = "make non-blocking";
  else if (SYS_IP_Table.setsockopt(m_listenSocket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0)
    step = "set the address option of";
  else if (SYS_IP_Table.bind(m_listenSocket, reinterpret_cast<struct sockaddr*>(&a), sizeof a) != 0)
    step = "bind";
  else if (SYS_IP_Table.listen(m_listenSocket, AUTOMATION_LISTEN_BACKLOG) != 0)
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
    case AUTOMATION_STATE_CONNECTED:
    case AUTOMATION_STATE_DISCONNECT:
      Service();
      break;
    case AUTOMATION_STATE_QUIT:
      m_timer->stop();
      CloseAllClients();
      delete m_listenNotifier;
      m_listenNotifier = nullptr;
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

// One round over every socket, whatever woke the task.
void CAutomationTask::Service() {
  AcceptClient();
  for (size_t i = 0; i < m_clients.size(); i++) {
    CLIENT* c = m_clients[i].get();
    FlushOutput(c);
    ReceiveCommands(c);
    FlushOutput(c);
  }
  UpdateOthersWaiting();
  // A batch whose line thread's object went away never reports back.
  if (m_linesOut && !m_outContext) {
    m_linesOut = false;
    m_lineClient = 0;
  }
  RemoveGoneClients();
  DispatchLines();
  UpdateWakeUps();
}

// A socket wakes the task only for what it can take now: a client whose
// queue of lines is full is not read (its notifier would fire at once
// again), output is waited for only while some is left. The tick runs
// only for what no socket announces: lines that wait (held, stalled or
// behind a full queue), a batch out on the line thread, a client to close.
// Idle clients cost no wake-ups.
void CAutomationTask::UpdateWakeUps() {
  if (m_state.load() >= AUTOMATION_STATE_QUIT) return;
  bool tick = m_linesOut;
  for (const std::unique_ptr<CLIENT>& c : m_clients) {
    const bool read = !c->gone && c->queuedBytes < AUTOMATION_LINE_QUEUE;
    if (c->readable && c->readable->isEnabled() != read) c->readable->setEnabled(read);
    // Output of a running batch goes on the tick or when the batch ends,
    // unless the socket is full and says when it takes more.
    const bool write = !c->gone && c->Unsent() > 0 && (c->full || !m_linesOut);
    if (c->writable && c->writable->isEnabled() != write) c->writable->setEnabled(write);
    if (c->gone || !c->lines.empty()) tick = true;
  }
  if (!tick) {
    if (m_timer->isActive()) m_timer->stop();
  } else if (!m_timer->isActive()) {
    m_timer->start();
  }
}

// Takes every waiting connection. Only the user the debugger runs as may
// drive it: a connection of another user, or one whose owner cannot be
// found, is closed at once without a word. One past the client limit is
// told so and closed.
void CAutomationTask::AcceptClient() {
  if (m_listenSocket == SYS_INVALID_SOCKET || !SYS_IP_Table.accept) return;
  RemoveGoneClients();  // a client that has gone leaves room for the next
  for (;;) {
    const SYS_SOCKET s = SYS_IP_Table.accept(m_listenSocket, nullptr, nullptr);
    if (s < 0) return;
    if (SYS_IP_WSAStartup) SYS_IP_WSAStartup(0x0202, nullptr);  // given back by SYS_IP_CloseSocket
    const I64 owner = m_ownerLookup(s);
    if (owner != (I64)geteuid()) {
      _Log(MSG_WARNING, owner == AUTOMATION_OWNER_UNKNOWN
                            ? QStringLiteral("Automation server: connection from %1 of an unknown user refused").arg(_PeerText(s))
                            : QStringLiteral("Automation server: connection from %1 of user %2 refused").arg(_PeerText(s)).arg(owner));
      SYS_IP_CloseSocket(s);
      continue;
    }
    if (m_clients.size() >= AUTOMATION_MAX_CLIENTS) {
      RefuseClient(s);
      continue;
    }
    unsigned long nonBlocking = 1;
    const int on = 1;
    if (SYS_IP_ioctlsocket) SYS_IP_ioctlsocket(s, SYS_FIONBIO, &nonBlocking);
    SYS_IP_Table.setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    auto c = std::make_unique<CLIENT>();
    c->id = m_nextClientId++;
    c->socket = s;
    c->readable = new QSocketNotifier((qintptr)s, QSocketNotifier::Read, this);
    c->writable = new QSocketNotifier((qintptr)s, QSocketNotifier::Write, this);
    c->writable->setEnabled(false);
    connect(c->readable, &QSocketNotifier::activated, this, &CAutomationTask::HandleStateMachine);
    connect(c->writable, &QSocketNotifier::activated, this, &CAutomationTask::HandleStateMachine);
    m_clients.push_back(std::move(c));
    if (m_state == AUTOMATION_STATE_LISTEN) m_state = AUTOMATION_STATE_CONNECTED;
    Queue(m_clients.back().get(), STR_ConvertLineEnds(APP_GetTitle(true, true, true) + QLatin1Char('\n'),
                                                      STR_LINE_END_WINDOWS).toUtf8());
  }
}

// The one line a client past the limit gets before its connection closes,
// in place of the greeting: nothing tells it that it was taken.
void CAutomationTask::RefuseClient(SYS_SOCKET s) {
  const QString text = QStringLiteral("Too many clients: %1 are connected, the most this server takes. "
                                      "Connection closed; try again once one has gone.")
                           .arg(AUTOMATION_MAX_CLIENTS);
  const QByteArray bytes = STR_ConvertLineEnds(text + QLatin1Char('\n'), STR_LINE_END_WINDOWS).toUtf8();
  SYS_IP_Send(s, bytes.constData(), bytes.size());
  // Closed for sending first, so the line arrives rather than a reset.
  if (SYS_IP_Table.shutdown) SYS_IP_Table.shutdown(s, SHUT_WR);
  _Log(MSG_WARNING, QStringLiteral("Automation server: client %1 refused, %2 clients are connected")
                        .arg(_PeerText(s))
                        .arg(AUTOMATION_MAX_CLIENTS));
  SYS_IP_CloseSocket(s);
}

// Reads what the client sent while its queue of lines has room, at most a
// bounded amount per tick. A full queue leaves the bytes in the socket, so
// the client's sending stalls instead of the program's memory growing.
void CAutomationTask::ReceiveCommands(CLIENT* c) {
  char buffer[16384];
  int budget = AUTOMATION_READ_PER_TICK;
  // A client whose queue is full is not read, so its end would not show:
  // asked of the kernel instead.
  if (!c->gone && c->queuedBytes >= AUTOMATION_LINE_QUEUE && _PeerHasClosed(c->socket)) {
    DropClient(c, QString());
    return;
  }
  while (budget > 0 && !c->gone && c->queuedBytes < AUTOMATION_LINE_QUEUE) {
    const int n = SYS_IP_Receive(c->socket, buffer, qMin<int>(sizeof buffer, budget));
    if (n == -2) return;  // nothing more for now
    if (n <= 0) {         // closed or failed: nothing of the client runs any more
      DropClient(c, QString());
      return;
    }
    budget -= n;
    TakeBytes(c, buffer, n);
  }
}

// Cuts received bytes into lines: CR and NUL bytes are dropped, an LF ends
// the line, and an empty line is no command.
void CAutomationTask::TakeBytes(CLIENT* c, const char* data, int count) {
  const char* end = data + count;
  while (data < end && !c->gone) {
    const char* lf = static_cast<const char*>(memchr(data, '\n', (size_t)(end - data)));
    const char* stop = lf ? lf : end;
    const size_t length = (size_t)(stop - data);
    if (!memchr(data, '\r', length) && !memchr(data, '\0', length)) {
      c->pendingLine.append(data, (int)length);
    } else {
      for (const char* p = data; p < stop; p++)
        if (*p != '\r' && *p != '\0') c->pendingLine.append(*p);
    }
    data = lf ? lf + 1 : end;
    if (c->pendingLine.size() > AUTOMATION_MAX_LINE) {
      DropClient(c, QStringLiteral("sent a line longer than %1 bytes").arg(AUTOMATION_MAX_LINE));
      return;
    }
    if (lf && !c->pendingLine.isEmpty()) {
      c->queuedBytes += c->pendingLine.size() + (qint64)sizeof(QByteArray) + 32;
      c->lines.push_back(c->pendingLine);
      c->lineReports.push_back(DEVEVT_RunReportsPosted());
      c->pendingLine.clear();
    }
  }
}

// Hands the next lines to the line thread: one batch at a time, from the
// next client in turn that has lines and whose output is not far behind.
// The batch runs its lines one after the other, each after the one before
// has returned, and reports back; the next batch goes only then, so no
// line ever starts inside another (a command that waits in an event loop
// does not let the next line in).
void CAutomationTask::DispatchLines() {
  if (m_linesOut || m_holdLines || m_clients.empty()) return;
  QObject* context = m_lineContext ? m_lineContext.data() : QCoreApplication::instance();
  if (!context) return;
  const size_t count = m_clients.size();
  for (size_t k = 0; k < count; k++) {
    const size_t i = (m_turn + k) % count;
    CLIENT* c = m_clients[i].get();
    if (c->gone || c->lines.empty() || c->Unsent() > AUTOMATION_OUTPUT_HOLD) continue;
    m_turn = i + 1;
    QStringList batch;
    std::vector<U64> reports;
    int bytes = 0;
    for (size_t l = 0; l < c->lines.size(); l++) {
      if (batch.size() >= AUTOMATION_BATCH_LINES || bytes >= AUTOMATION_BATCH_BYTES) break;
      batch.append(_DecodeLine(c->lines[l]));
      reports.push_back(_ActsOnTheDeviceAlone(batch.back()) ? 0 : c->lineReports[l]);
      bytes += c->lines[l].size();
    }
    m_linesOut = true;
    m_lineClient = c->id;
    m_outContext = context;
    UpdateOthersWaiting();
    const QPointer<CAutomationTask> self(this);
    const U64 id = c->id;
    const std::shared_ptr<std::atomic<bool>> cancelled = c->cancelled;
    const std::shared_ptr<_WaitingBatch> waiting = std::make_shared<_WaitingBatch>(reports.front());
    QMetaObject::invokeMethod(context, [self, batch, reports, id, cancelled, waiting] {
      waiting->Begun();
      int delivered = 0;
      bool stalled = false;
      for (int l = 0; l < batch.size(); l++) {
        const QString& line = batch[l];
        // The client has gone: what it left goes with it.
        if (cancelled->load()) break;
        // Nothing connected yet (the program is still starting): the line
        // stays queued rather than go nowhere.
        if (!self || !self->isSignalConnected(QMetaMethod::fromSignal(&CAutomationTask::CommandReceivedOnSocket))) {
          stalled = true;
          break;
        }
        // A command under way (the project the program opens at start, a
        // menu's, a script's) that waits in an event loop let this batch in:
        // its lines wait for it to return, as the next tick will find.
        if (!CMD_IsUserTriggered()) {
          stalled = true;
          break;
        }
        // Another client's lines wait: they take their turn now.
        if (delivered > 0 && self->m_othersWaiting.load()) break;
        // The client may have read a halt that a report posted before
        // this line tells the windows of: the windows hear of it first.
        DEVEVT_DeliverRunReportsUpTo(reports[l]);
        _lastLineMs.store(AUTOMATION_NowMs(), std::memory_order_relaxed);
        emit self->CommandReceivedOnSocket(line);
        delivered++;
      }
      if (self)
        QMetaObject::invokeMethod(self.data(), [self, id, delivered, stalled] { self->LinesDone(id, delivered, stalled); },
                                  Qt::QueuedConnection);
      // The answers leave on the server's thread: it gets the processor now,
      // rather than once this thread's next work (a halt's window refresh)
      // has ended, where the two share a core.
      if (delivered > 0 && self && self->thread() != QThread::currentThread()) QThread::yieldCurrentThread();
    }, Qt::QueuedConnection);
    return;
  }
}

// Whether a client other than the one whose lines run has lines waiting;
// the running batch yields to it after its current line.
void CAutomationTask::UpdateOthersWaiting() {
  bool waiting = false;
  for (const std::unique_ptr<CLIENT>& c : m_clients)
    if (c->id != m_lineClient && !c->gone && !c->lines.empty()) waiting = true;
  m_othersWaiting.store(waiting);
}

// The line thread has run a batch (or the first `delivered` lines of it).
// Output that the lines printed has arrived before this call.
void CAutomationTask::LinesDone(U64 clientId, int delivered, bool stalled) {
  if (CLIENT* c = FindClient(clientId)) FlushOutput(c);
  m_linesOut = false;
  m_lineClient = 0;
  m_outContext = nullptr;
  if (CLIENT* c = FindClient(clientId)) {
    for (int i = 0; i < delivered && !c->lines.empty(); i++) {
      c->queuedBytes -= c->lines.front().size() + (qint64)sizeof(QByteArray) + 32;
      c->lines.pop_front();
      c->lineReports.pop_front();
    }
    if (c->lines.empty()) c->queuedBytes = 0;
    if (c->queuedBytes < AUTOMATION_LINE_QUEUE / 2) ReceiveCommands(c);
  }
  if (stalled && delivered == 0) {  // nobody takes lines yet: the next tick tries again
    UpdateWakeUps();
    return;
  }
  RemoveGoneClients();
  DispatchLines();
  UpdateWakeUps();
}

// Console text goes out with CR LF line ends, as UTF-8: while a client's
// lines run, to that client; otherwise to every client.
void CAutomationTask::SendToSocket(QString text) {
  if (m_clients.empty()) return;
  const QByteArray bytes = STR_ConvertLineEnds(text, STR_LINE_END_WINDOWS).toUtf8();
  if (m_linesOut) {
    if (CLIENT* c = FindClient(m_lineClient)) Queue(c, bytes);
  } else {
    for (size_t i = 0; i < m_clients.size(); i++) Queue(m_clients[i].get(), bytes);
  }
  UpdateWakeUps();  // what the sockets did not take waits for room
}

// What the socket does not take at once waits for the next tick, up to a
// limit: a client that never reads is dropped rather than allowed to grow
// the queue for ever.
void CAutomationTask::Queue(CLIENT* c, const QByteArray& bytes) {
  if (c->gone) return;
  if (c->Unsent() + bytes.size() > AUTOMATION_MAX_QUEUED) {
    DropClient(c, QStringLiteral("does not read its output (over %1 bytes waiting)").arg(AUTOMATION_MAX_QUEUED));
    return;
  }
  c->output.append(bytes);
  // What the lines of a running batch print to their client is sent in
  // larger pieces: on the tick, when the batch ends or once enough waits.
  if (!m_linesOut || c->id != m_lineClient || c->Unsent() >= AUTOMATION_SEND_AT) FlushOutput(c);
}

void CAutomationTask::FlushOutput(CLIENT* c) {
  while (!c->gone && c->outputSent < c->output.size()) {
    const int n = SYS_IP_Send(c->socket, c->output.constData() + c->outputSent, c->output.size() - c->outputSent);
    if (n == -2) {  // the socket is full; the rest goes when it takes more
      c->full = true;
      break;
    }
    if (n < 0) {  // the client has gone
      DropClient(c, QString());
      break;
    }
    c->full = false;
    c->outputSent += n;
  }
  if (c->outputSent == c->output.size()) {
    c->output.clear();
    c->outputSent = 0;
  } else if (c->outputSent > (1 << 20) && c->outputSent > c->output.size() / 2) {
    c->output.remove(0, c->outputSent);
    c->outputSent = 0;
  }
}

// Ends a client: its lines that have not run go with it; a sleep that one
// of its lines runs now ends (why empty: the client went itself).
void CAutomationTask::DropClient(CLIENT* c, const QString& why) {
  if (c->gone) return;
  if (!why.isEmpty())
    _Log(MSG_WARNING, QStringLiteral("Automation server: client %1 %2; connection closed").arg(_PeerText(c->socket), why));
  c->lines.clear();
  c->lineReports.clear();
  c->queuedBytes = 0;
  c->pendingLine.clear();
  c->gone = true;
  c->cancelled->store(true);
  if (m_linesOut && m_lineClient == c->id && m_outContext)
    QMetaObject::invokeMethod(m_outContext.data(), [] { CMD_Abort(CMD_UTIL_SLEEP); }, Qt::QueuedConnection);
}

// Closes the clients that have gone, and those that have sent everything
// once their lines have run and their output has left.
void CAutomationTask::RemoveGoneClients() {
  for (size_t i = 0; i < m_clients.size();) {
    CLIENT* c = m_clients[i].get();
    if (!c->gone) {
      i++;
      continue;
    }
    CloseClient(c);
    m_clients.erase(m_clients.begin() + (std::ptrdiff_t)i);
    if (m_turn > i) m_turn--;
  }
  if (m_clients.empty() && m_state == AUTOMATION_STATE_CONNECTED) m_state = AUTOMATION_STATE_LISTEN;
}

void CAutomationTask::CloseAllClients() {
  for (const std::unique_ptr<CLIENT>& c : m_clients) {
    c->cancelled->store(true);
    CloseClient(c.get());
  }
  m_clients.clear();
}

// The notifiers go first (later, as one of them may be what runs now), so
// that none watches a number the system gives to the next socket.
void CAutomationTask::CloseClient(CLIENT* c) {
  for (QSocketNotifier* n : {c->readable, c->writable}) {
    if (!n) continue;
    n->setEnabled(false);
    n->deleteLater();
  }
  c->readable = c->writable = nullptr;
  SYS_IP_CloseSocket(c->socket);
}

CAutomationTask::CLIENT* CAutomationTask::FindClient(U64 id) const {
  for (const std::unique_ptr<CLIENT>& c : m_clients)
    if (c->id == id) return c.get();
  return nullptr;
}
