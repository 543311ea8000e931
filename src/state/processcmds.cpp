// processcmds.cpp: the external-program command: runs a program on a task
// thread of its own, passes its output lines to the log while the GUI stays
// responsive, and returns its exit code within a time-out.
#include "state/processcmds.h"

#include <QThread>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "foundation/app/cmdids.h"
#include "foundation/app/log.h"
#include "foundation/app/msgcatalog.h"
#include "foundation/app/msgids.h"
#include "foundation/app/process.h"
#include "foundation/files/filefinder.h"
#include "state/cmdframe.h"
#include "state/statecmds.h"
#include "state/utilcmds.h"

namespace {

enum { _TIMEOUT_LIMIT_MS = 3600000 };
// Information, every output, source tags STO and STE.
const U32 _LOG_FLAGS_STDOUT = 0x4041;
const U32 _LOG_FLAGS_STDERR = 0x8041;

// At most one invocation runs at a time.
bool _processExecRunning = false;

// Writes the lines the task collected since the last call to the log.
void _PassOutput(CExternalTask* task) {
  QStringList out, err;
  task->TakeLines(&out, &err);
  for (const QString& line : out) LOG_Write(line.toUtf8().constData(), _LOG_FLAGS_STDOUT);
  for (const QString& line : err) LOG_Write(line.toUtf8().constData(), _LOG_FLAGS_STDERR);
}

QString _NotStartedText(const QString& command) {
  char text[1024];
  return QString::fromUtf8(MSG_Format(MSG_PROCESS_NOT_STARTED, text, int(sizeof text), command.toUtf8().constData()));
}

QString _NotCompletedText(const QString& command, const QString& arguments, int timeoutMs) {
  char text[1024];
  return QString::fromUtf8(MSG_Format(MSG_PROCESS_NOT_COMPLETED, text, int(sizeof text), command.toUtf8().constData(),
                                      arguments.toUtf8().constData(), timeoutMs));
}

// Whether the running command may start the program; without the check
// installed nothing is started.
bool _MayRun(const QString& what, QString* why) {
  const STATECMD_SERVICES* s = STATECMD_GetServices();
  if (s->mayRun) return s->mayRun(what, why);
  *why = QStringLiteral("Running programs is not available");
  return false;
}

}  // namespace

int STATE_ExecProcess(const QString& program, const QString& arguments, int timeoutMs) {
  if (timeoutMs != 0) return STATE_ExecProcessAndWait(program, arguments, timeoutMs);
  QThread* thread = new QThread();
  CExternalTask* task = new CExternalTask(program, arguments, 1);
  task->moveToThread(thread);
  QObject::connect(thread, &QThread::started, task, &CExternalTask::Run);
  QObject::connect(task, &CExternalTask::Finished, thread, &QThread::quit);
  QObject::connect(task, &CExternalTask::Finished, task, &QObject::deleteLater);
  QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
  thread->start(QThread::currentThread()->priority());
  return 0;
}

int STATE_ExecProcessAndWait(const QString& program, const QString& arguments, int timeoutMs) {
  QThread* thread = new QThread();
  CExternalTask* task = new CExternalTask(program, arguments, 0);
  task->moveToThread(thread);
  QObject::connect(thread, &QThread::started, task, &CExternalTask::Run);
  thread->start(QThread::currentThread()->priority());

  const I64 deadline = STATE_NowMs() + timeoutMs;
  int result = -1;
  bool aborted = false;
  CWaitTicker ticker;
  for (;;) {
    _PassOutput(task);
    if (STATE_NowMs() > deadline || STATECMD_ShuttingDown()) {
      task->RequestAbort();
      aborted = true;
      result = -2;
    }
    if (task->GetState() == CExternalTask::STATE_FINISHED) {
      // A program that ended in the round the deadline passed keeps its code.
      result = task->GetExitCode();
      aborted = false;
      break;
    }
    if (aborted) break;
    ticker.Round();
  }
  // The task ends the program on the abort request; its thread is waited
  // for, so no process is left behind.
  while (task->GetState() != CExternalTask::STATE_FINISHED) QThread::msleep(1);
  // Lines that arrived after the last round.
  _PassOutput(task);
  thread->quit();
  while (!thread->wait(10)) {
  }
  delete thread;
  delete task;
  return aborted ? -2 : result;
}

void STATE_ProcessExec() {
  const I32 cmd = CMD_PROCESS_EXEC;
  if (!CMDFRAME_CheckArgs(cmd, 3)) return;
  QString error;
  const QStringList args = CMD_GetArgs(cmd, &error);
  if (args.size() < 3) {
    CMDFRAME_Error(cmd, MSG_WRONG_PARAM_COUNT);
    return;
  }
  if (!error.isEmpty()) LOG_GuiWarning(CMD_FormatInvocation(CMD_GetInfo(cmd)) + QStringLiteral(" - ") + error);
  const QString& command = args[0];
  const QString& arguments = args[1];
  const QString& timeoutText = args[2];
  bool ok = false;
  const int timeout = timeoutText.trimmed().toInt(&ok, 10);
  // An unreadable time-out is refused like an out-of-range one rather than
  // read as 0, which would start the program unwatched.
  if (!ok || (U32)timeout > (U32)_TIMEOUT_LIMIT_MS) {
    CMDFRAME_Error(cmd, MSG_INVALID_PARAMETER, timeoutText);
    return;
  }
  if (_processExecRunning) {
    CMDFRAME_Error(cmd, MSG_ALREADY_EXECUTING);
    return;
  }
  const QString program = CFileFinder::ExpandMacros(command);
  const QString programArgs = CFileFinder::ExpandMacros(arguments);
  QString refused;
  const QString line = programArgs.isEmpty() ? program : program + QLatin1Char(' ') + programArgs;
  const QString what = QStringLiteral("run the program %1").arg(line);
  if (!_MayRun(what, &refused)) {
    CMD_SetError(cmd, refused);
    return;
  }
  _processExecRunning = true;
  const int result = STATE_ExecProcess(program, programArgs, timeout);
  if (result == -1) {
    CMD_SetError(cmd, _NotStartedText(command));
  } else if (result == -2) {
    CMD_SetError(cmd, _NotCompletedText(command, arguments, timeout));
  } else {
    CMDFRAME_EchoArgs(cmd, {command, arguments, timeoutText});
    CMDFRAME_Result(cmd, result);
  }
  _processExecRunning = false;
}
