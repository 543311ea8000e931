// automation.h: the automation server: an outside program connects to a
// TCP port on 127.0.0.1, is greeted, sends console command lines and gets
// back everything the console prints. One client at a time, and only one of
// the user the debugger runs as.
// Thread rule: the task lives on a thread of its own; its slots run there
// (Quit and SendToSocket arrive queued from the GUI thread). The accessors
// marked so may be read from any thread.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <atomic>

#include "foundation/os/sys.h"
#include "foundation/types.h"

class QTimer;

enum AUTOMATION_STATES {
  AUTOMATION_STATE_LISTEN = 0,      // waiting for a client
  AUTOMATION_STATE_CONNECTED = 1,   // reading the client's lines
  AUTOMATION_STATE_DISCONNECT = 2,  // the client goes on the next tick
  AUTOMATION_STATE_QUIT = 3,        // everything closes on the next tick
  AUTOMATION_STATE_STOPPED = 4,     // nothing happens any more
};

enum {
  AUTOMATION_DEFAULT_PORT = 19200,
  AUTOMATION_TICK_MS = 10,
  AUTOMATION_MAX_LINE = 1 << 20,          // a longer line drops its client
  AUTOMATION_MAX_QUEUED = 16 << 20,       // unsent output above this drops the client
  AUTOMATION_READ_PER_TICK = 256 << 10,   // so that a flood never starves the other slots
};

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
  void OpenListener();
  void AcceptClient();
  void ReceiveCommands();
  void TakeBytes(const char* data, int count);
  void FlushOutput();
  void DropClient(const QString& why);
  void CloseClient();

  U32 m_port = AUTOMATION_DEFAULT_PORT;          // low 16 bits are bound
  QTimer* m_timer;                               // the tick; a child, so it moves with the task
  SYS_SOCKET m_listenSocket = SYS_INVALID_SOCKET;
  SYS_SOCKET m_clientSocket = SYS_INVALID_SOCKET;
  std::atomic<int> m_state{AUTOMATION_STATE_LISTEN};
  std::atomic<U16> m_boundPort{0};
  QByteArray m_pendingLine;                      // bytes of the line so far (no CR, no NUL)
  QByteArray m_output;                           // bytes the client has not taken yet
  int m_outputSent = 0;                          // of m_output, already sent
  OWNER_FUNC m_ownerLookup;
};
