// process.cpp: external programs started with posix_spawnp, their output
// read through close-on-exec pipes and split into lines.
#include "foundation/app/process.h"

#include <QThread>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "foundation/text/str.h"

extern char** environ;

// --- CProcess ----------------------------------------------------------------------

CProcess::CProcess() = default;

CProcess::~CProcess() { ClosePipes(); }

void CProcess::ClosePipes() {
  for (int& fd : m_pipe) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

// One pair of enclosing double quotes is the user's grouping, not part of
// the argument.
static QString _StripQuotes(const QString& arg) {
  if (arg.size() >= 2 && arg.startsWith(QLatin1Char('"')) && arg.endsWith(QLatin1Char('"')))
    return arg.mid(1, arg.size() - 2);
  return arg;
}

int CProcess::Start(const QStringList& args, const QString& workDir, bool capture) {
  if (args.isEmpty() || m_pid) return -1;
  QString program = _StripQuotes(args.at(0));
  if (program.startsWith(QLatin1String("..")) && !workDir.isEmpty()) program = workDir + QLatin1Char('/') + program;

  std::vector<QByteArray> argBytes;
  argBytes.push_back(program.toUtf8());
  for (int i = 1; i < args.size(); ++i) argBytes.push_back(_StripQuotes(args.at(i)).toUtf8());
  std::vector<char*> argv;
  for (QByteArray& a : argBytes) argv.push_back(a.data());
  argv.push_back(nullptr);

  int out[2] = {-1, -1}, err[2] = {-1, -1};
  if (capture) {
    if (pipe2(out, O_CLOEXEC) != 0) return -1;
    if (pipe2(err, O_CLOEXEC) != 0) {
      ::close(out[0]);
      ::close(out[1]);
      return -1;
    }
  }
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (capture) {
    posix_spawn_file_actions_adddup2(&fa, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&fa, err[1], STDERR_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&fa, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  QByteArray dir = workDir.toUtf8();
  if (!workDir.isEmpty()) posix_spawn_file_actions_addchdir_np(&fa, dir.constData());

  pid_t pid = 0;
  int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (capture) {
    ::close(out[1]);
    ::close(err[1]);
  }
  if (rc != 0) {
    if (capture) {
      ::close(out[0]);
      ::close(err[0]);
    }
    return -1;
  }
  m_pid = pid;
  if (capture) {
    m_pipe[0] = out[0];
    m_pipe[1] = err[0];
    for (int fd : m_pipe) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
  for (int c = 0; c < 2; ++c) {
    m_buffer[c].clear();
    m_received[c] = m_lineStart[c] = 0;
    m_pendingCR[c] = false;
  }
  return 0;
}

void CProcess::Drain(int channel) {
  int fd = m_pipe[channel];
  if (fd < 0) return;
  char chunk[4096];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n > 0) {
      ReceiveOutput(channel, (U32)n, chunk);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;   // no more bytes now (EAGAIN) or end of stream
  }
}

int CProcess::Poll(int* exitCode) {
  if (!m_pid) {
    if (exitCode) *exitCode = -1;
    return 0;
  }
  Drain(0);
  Drain(1);
  int status = 0;
  pid_t r;
  do {
    r = waitpid(m_pid, &status, WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == 0) return 1;
  Drain(0);
  Drain(1);
  FlushOutput();
  ClosePipes();
  int code = -1;
  if (r == m_pid) {
    if (WIFEXITED(status)) code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) code = 128 + WTERMSIG(status);   // as a shell reports it
  }
  if (exitCode) *exitCode = code;
  m_pid = 0;
  return 0;
}

void CProcess::WaitForActivity(int timeoutMs) {
  struct pollfd fds[2];
  int n = 0;
  for (int fd : m_pipe)
    if (fd >= 0) fds[n++] = {fd, POLLIN, 0};
  if (n == 0) {
    Idle();
    return;
  }
  int r = ::poll(fds, (nfds_t)n, timeoutMs);
  // A pipe at end of stream stays readable; sleep a little then, or the
  // wait for the exit itself would turn into a busy loop.
  bool hung = false;
  for (int i = 0; i < n && r > 0; ++i)
    if ((fds[i].revents & (POLLHUP | POLLERR)) && !(fds[i].revents & POLLIN)) hung = true;
  if (hung) Idle();
}

void CProcess::Terminate() {
  if (m_pid) ::kill(m_pid, SIGKILL);
}

void CProcess::ReceiveOutput(int channel, U32 n, const char* bytes) {
  if (channel < 0 || channel > 1 || n == 0) return;
  QByteArray& buf = m_buffer[channel];
  buf.append(bytes, (int)n);
  m_received[channel] = (U32)buf.size();
  U32 i = m_lineStart[channel];
  while (i < m_received[channel]) {
    char c = buf.at(i);
    if (m_pendingCR[channel]) {
      // The line before already ended at the CR; an LF right after it
      // belongs to the same line end, anything else starts the next line.
      m_pendingCR[channel] = false;
      if (c == '\n') {
        m_lineStart[channel] = ++i;
        continue;
      }
    }
    if (c == '\n' || c == '\r') {
      ReportOutput(channel, QString::fromLocal8Bit(buf.constData() + m_lineStart[channel], (int)(i - m_lineStart[channel])));
      m_pendingCR[channel] = (c == '\r');
      m_lineStart[channel] = ++i;
      continue;
    }
    ++i;
  }
  // Reported bytes are dropped so a long run does not copy its whole output
  // on every arrival.
  if (m_lineStart[channel] > 0) {
    buf.remove(0, (int)m_lineStart[channel]);
    m_received[channel] = (U32)buf.size();
    m_lineStart[channel] = 0;
  }
}

void CProcess::FlushOutput() {
  for (int c = 0; c < 2; ++c) {
    if (m_lineStart[c] < m_received[c])
      ReportOutput(c, QString::fromLocal8Bit(m_buffer[c].constData() + m_lineStart[c], (int)(m_received[c] - m_lineStart[c])));
    m_buffer[c].clear();
    m_received[c] = m_lineStart[c] = 0;
    m_pendingCR[c] = false;
  }
}

void CProcess::ReportOutput(int channel, const QString& line) {
  if (channel == 0) emit StdOutReceived(line);
  else if (channel == 1) emit StdErrReceived(line);
}

void CProcess::Idle() { QThread::msleep(1); }

// --- CExternalTask ----------------------------------------------------------------

CExternalTask::CExternalTask(const QString& program, const QString& arguments, int noWait)
    : m_program(program), m_arguments(arguments), m_noWait(noWait) {}

CProcess* CExternalTask::StartProcess() {
  CProcess* p = new CProcess();
  connect(p, &CProcess::StdOutReceived, this, &CExternalTask::OnStdOutReceived, Qt::DirectConnection);
  connect(p, &CProcess::StdErrReceived, this, &CExternalTask::OnStdErrReceived, Qt::DirectConnection);
  QStringList args = STR_SplitArgs(m_arguments);
  args.prepend(m_program);
  if (p->Start(args, QString(), m_noWait == 0) != 0) {
    delete p;
    return nullptr;
  }
  return p;
}

void CExternalTask::Run() {
  CProcess* p = StartProcess();
  if (p && m_noWait == 0) {
    m_state = STATE_WAITING;
    for (;;) {
      if (m_abortRequest.exchange(false)) p->Terminate();
      int code = -1;
      if (p->Poll(&code) == 0) {
        m_exitCode = code;
        break;
      }
      // Sleep in poll() until output arrives; the exit itself is noticed at
      // the latest one period later.
      p->WaitForActivity(20);
    }
  } else if (p) {
    // Nobody waits for it, but it must not stay a zombie when it ends.
    pid_t pid = p->GetPid();
    std::thread([pid] {
      int status;
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  }
  delete p;
  m_state = STATE_FINISHED;
  emit Finished();
}

void CExternalTask::OnStdOutReceived(QString line) {
  QMutexLocker lock(&m_lineMutex);
  m_stdOutLines << line;
}

void CExternalTask::OnStdErrReceived(QString line) {
  QMutexLocker lock(&m_lineMutex);
  m_stdErrLines << line;
}

void CExternalTask::TakeLines(QStringList* stdOut, QStringList* stdErr) {
  QMutexLocker lock(&m_lineMutex);
  if (stdOut) *stdOut = m_stdOutLines;
  if (stdErr) *stdErr = m_stdErrLines;
  m_stdOutLines.clear();
  m_stdErrLines.clear();
}
