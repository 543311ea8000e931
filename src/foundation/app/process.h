// process.h: external programs: CProcess starts one process with pipes on
// its output and splits what arrives into lines; CExternalTask runs a
// program on a thread of its own and keeps its lines and exit code.
#pragma once

#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <sys/types.h>
#include "foundation/types.h"

class CProcess : public QObject {
  Q_OBJECT
 public:
  CProcess();
  ~CProcess() override;   // frees the buffers; the process runs on

  // args[0] is the program. 0, or -1 when it could not be started.
  int Start(const QStringList& args, const QString& workDir, bool capture);
  // 0 when the process has ended (*exitCode set), 1 while it runs.
  int Poll(int* exitCode);
  // Blocks until output arrives or timeoutMs passes.
  void WaitForActivity(int timeoutMs);
  // Ends the process at once.
  void Terminate();
  void ReceiveOutput(int channel, U32 n, const char* bytes);
  void FlushOutput();
  pid_t GetPid() const { return m_pid; }

 signals:
  void StdOutReceived(QString line);
  void StdErrReceived(QString line);

 protected:
  virtual void ReportOutput(int channel, const QString& line);
  virtual void Idle();

 private:
  void Drain(int channel);
  void ClosePipes();

  QByteArray m_buffer[2];     // bytes received and not yet reported, per channel
  U32 m_received[2] = {0, 0}; // bytes held in the buffer
  U32 m_lineStart[2] = {0, 0};// where the unreported line begins
  bool m_pendingCR[2] = {false, false};   // last byte seen was a line-ending CR
  pid_t m_pid = 0;            // the started process, 0 when none
  int m_pipe[2] = {-1, -1};   // read ends for standard output and error
};

class CExternalTask : public QObject {
  Q_OBJECT
 public:
  CExternalTask(const QString& program, const QString& arguments, int noWait);

  CProcess* StartProcess();
  // Takes the lines collected so far and leaves the lists empty.
  void TakeLines(QStringList* stdOut, QStringList* stdErr);
  void RequestAbort() { m_abortRequest = true; }
  int GetExitCode() const { return m_exitCode; }
  int GetState() const { return m_state; }

  enum { STATE_CREATED = 0, STATE_WAITING = 1, STATE_FINISHED = 2 };

 signals:
  void Finished();

 public slots:
  void Run();
  void OnStdOutReceived(QString line);
  void OnStdErrReceived(QString line);

 private:
  QString m_program;               // path of the program to run
  QString m_arguments;             // argument string, as typed
  int m_noWait;                    // non-zero: start it and let it run on its own
  std::atomic<int> m_exitCode{-1}; // -1 until the process has ended
  std::atomic<int> m_state{0};     // STATE_
  std::atomic<bool> m_abortRequest{false};   // set by the caller
  QStringList m_stdOutLines;       // lines since the caller last took them
  QStringList m_stdErrLines;
  QMutex m_lineMutex;              // guards the two line lists
};
