// automation.h: the automation server: outside programs connect to a TCP
// port on 127.0.0.1, are greeted, send console command lines and get back
// what the console prints. Only clients of the user the debugger runs as
// are taken; several may be connected at once.
// Lines run one at a time, each after the one before has returned, in turn
// between the clients that have lines waiting, so an idle or slow client
// holds nobody. A client's lines wait in a bounded queue; while it is full
// the server reads no more from that client and TCP holds the sender back.
// A client that goes takes its lines that have not run with it. Up to
// AUTOMATION_MAX_CLIENTS clients are served at once; one more is told so
// and closed.
// The output of a line goes to the client that sent it; everything else
// the console prints goes to every client.
// The server wakes when a socket has something for it (a connection, a
// line, room for output); a tick runs beside that only while lines wait,
// for what no socket announces (lines held at start-up, a line thread busy
// in a command): connected clients that send nothing cost no wake-ups.
// Thread rule: the task lives on a thread of its own; its slots run there
// (Quit and SendToSocket arrive queued from the GUI thread). Lines are
// emitted on the line thread (the application's, see SetLineContext). The
// accessors marked so may be used from any thread.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <memory>
#include <vector>

#include "foundation/os/sys.h"
#include "foundation/types.h"

class QSocketNotifier;
class QTimer;

enum AUTOMATION_STATES {
  AUTOMATION_STATE_LISTEN = 0,      // waiting for a client
  AUTOMATION_STATE_CONNECTED = 1,   // serving one client or more
  AUTOMATION_STATE_DISCONNECT = 2,  // not used: clients go one by one
  AUTOMATION_STATE_QUIT = 3,        // everything closes on the next tick
  AUTOMATION_STATE_STOPPED = 4,     // nothing happens any more
};

enum {
  AUTOMATION_DEFAULT_PORT = 19200,
  AUTOMATION_TICK_MS = 10,
  AUTOMATION_MAX_LINE = 1 << 20,          // a longer line drops its client
  AUTOMATION_MAX_QUEUED = 16 << 20,       // unsent output above this drops the client
  AUTOMATION_READ_PER_TICK = 256 << 10,   // so that a flood never starves the other slots
  AUTOMATION_MAX_CLIENTS = 16,            // one more is told so and closed
  AUTOMATION_LISTEN_BACKLOG = 64,         // connections the kernel keeps until they are taken
  AUTOMATION_LINE_QUEUE = 64 << 10,       // bytes of waiting lines that stop reading from a client
  AUTOMATION_OUTPUT_HOLD = 1 << 20,       // unsent output that holds a client's next line
  AUTOMATION_SEND_AT = 32 << 10,          // a running batch's output sent before the batch ends
  AUTOMATION_BATCH_LINES = 64,            // lines handed to the line thread at once (one client's)
  AUTOMATION_BATCH_BYTES = 16 << 10,
  AUTOMATION_SOCKET_BUFFER = 128 << 10,   // the clients' kernel receive buffers
};

// Milliseconds of the steady clock when the line thread last began a
// client's line; 0 when none ran yet (any thread). The GUI paces its
// repaints while lines come back to back.
I64 AUTOMATION_LastLineMs();
// The steady clock those milliseconds are read from.
I64 AUTOMATION_NowMs();
// Whether a batch of a client's lines has been handed to the line thread and
// has not begun there yet, and its first line was read before the device's
// run-control report of the given number was posted (any thread): that
// report may let it go first. A line read after a report runs after it.
bool AUTOMATION_LinesWaiting(U64 report);

class CAutomationTask : public QObject {
  Q_OBJECT

 public:
  // Owner uid of the far end of a connected socket, -1 when unknown.
  typedef I64 (*OWNER_FUNC)(SYS_SOCKET s);

  // The program's one task, created on first call.
  static CAutomationTask* Instance();

  // Tests and benchmarks run servers of their own beside the program's.
  CAutomationTask();
  ~CAutomationTask() override;

  // How a client's owner is found (the kernel's socket tables by default);
  // call before Init.
  void SetOwnerLookup(OWNER_FUNC lookup);
  // The port the server listens on, 0 while it does not (any thread).
  U16 ListeningPort() const { return m_boundPort.load(); }
  // The state, one of AUTOMATION_STATES (any thread).
  int State() const { return m_state.load(); }
  // The object on whose thread lines are emitted, one after the other:
  // the console's (the application object when none is set or it has
  // gone). Call before Init.
  void SetLineContext(QObject* context) { m_lineContext = context; }
  // While held, lines are read and kept (up to the queue bound) but not
  // emitted: the program holds them until its start-up is over (any
  // thread). A line that finds nothing connected to the signal is kept too.
  void HoldLines(bool hold) { m_holdLines = hold; }

 signals:
  // One received line: no line end, no CR, never empty.
  void CommandReceivedOnSocket(QString line);

 public slots:
  // Reads the port option, opens the listener and starts the tick.
  void Init();
  // One tick of the state machine.
  void HandleStateMachine();
  // Everything closes on the next tick.
  void Quit();
  // Sends console text to the client; dropped while none is connected.
  void SendToSocket(QString text);

 private:
  struct CLIENT;

  void OpenListener();
  void Service();
  void UpdateWakeUps();
  void AcceptClient();
  void RefuseClient(SYS_SOCKET s);
  void ReceiveCommands(CLIENT* c);
  void TakeBytes(CLIENT* c, const char* data, int count);
  void Queue(CLIENT* c, const QByteArray& text);
  void FlushOutput(CLIENT* c);
  void DropClient(CLIENT* c, const QString& why);
  void RemoveGoneClients();
  void CloseAllClients();
  void CloseClient(CLIENT* c);
  void UpdateOthersWaiting();
  CLIENT* FindClient(U64 id) const;
  void DispatchLines();
  void LinesDone(U64 clientId, int delivered, bool stalled);

  U32 m_port = AUTOMATION_DEFAULT_PORT;          // low 16 bits are bound
  QTimer* m_timer;                               // the tick; a child, so it moves with the task
  SYS_SOCKET m_listenSocket = SYS_INVALID_SOCKET;
  QSocketNotifier* m_listenNotifier = nullptr;   // a connection waits; made on the task's thread
  std::vector<std::unique_ptr<CLIENT>> m_clients;  // in the order they came
  U64 m_nextClientId = 1;
  size_t m_turn = 0;                             // the client whose lines go next, round the list
  U64 m_lineClient = 0;                          // whose lines are on the line thread; 0: none
  bool m_linesOut = false;                       // a batch is on the line thread
  std::atomic<int> m_state{AUTOMATION_STATE_LISTEN};
  std::atomic<U16> m_boundPort{0};
  std::atomic<bool> m_holdLines{false};
  std::atomic<bool> m_othersWaiting{false};      // a client other than the running one has lines
  QPointer<QObject> m_lineContext;
  QPointer<QObject> m_outContext;                // where the batch went
  OWNER_FUNC m_ownerLookup;
};
