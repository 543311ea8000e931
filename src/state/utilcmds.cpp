// utilcmds.cpp: the utility and script commands: a wait that keeps the
// events going, log lines, an error box that may stop the session, script
// constants from expressions and calls of project-script functions.
#include "state/utilcmds.h"

#include <QCoreApplication>
#include <QDateTime>

#include "commands/cmdparse.h"
#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "commands/cmduser.h"
#include "expr/expression.h"
#include "expr/symbol.h"
#include "foundation/app/cmdids.h"
#include "foundation/app/log.h"
#include "foundation/data/ranges.h"
#include "script/scrhost.h"
#include "script/vxconst.h"
#include "state/cmdframe.h"
#include "state/statecmds.h"

namespace {

enum { _SLEEP_LIMIT_MS = 360000, _CONST_NAME_BYTES = 127 };
// Information, every output, source tag SCR.
const U32 _LOG_FLAGS_SCRIPT = 0x441;
const char _SCRIPT_EXEC_SYNTAX[] = "\"Script.Exec(<funcname> [,<para1>, <para2>,...])\"";

bool _sleepRunning = false;

I64 _SystemNowMs() { return QDateTime::currentMSecsSinceEpoch(); }

// The warning of an argument whose escapes could not be read: the command's
// invocation and the reason; the command goes on with the text as it came.
void _WarnBadEscape(I32 cmd, const QString& error) {
  if (error.isEmpty()) return;
  LOG_GuiWarning(CMD_FormatInvocation(CMD_GetInfo(cmd)) + QStringLiteral(" - ") + error);
}

void _WriteScriptLine(const QString& text) {
  // UTF-8, so text beyond ASCII reaches the log as typed.
  const QByteArray bytes = text.toUtf8();
  LOG_Write(bytes.constData(), _LOG_FLAGS_SCRIPT);
}

// The invocation as the error lines of Script.Exec show it.
QString _ExecInvocationText() {
  QString text = CMD_FormatInvocation(CMD_GetInfo(CMD_SCRIPT_EXEC));
  text.replace(QLatin1Char(';'), QLatin1Char(':'));
  return text;
}

}  // namespace

I64 (*STATE_NowMs)() = _SystemNowMs;

bool STATE_SleepRunning() { return _sleepRunning; }

CWaitTicker::CWaitTicker() {
  m_tick.setTimerType(Qt::PreciseTimer);
  m_tick.start(STATE_WAIT_TICK_MS);
}

void CWaitTicker::Round() {
  QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void STATE_UtilSleep() {
  const I32 cmd = CMD_UTIL_SLEEP;
  if (!CMD_CheckNumArgs(cmd)) return;
  const QString text = CMD_GetSingleArg(cmd);
  bool ok = false;
  const U32 value = text.toUInt(&ok, 0);
  if (!ok) {
    CMDFRAME_Error(cmd, MSG_NOT_A_NUMBER, text);
    return;
  }
  // Values of 2^31 and more read as negative and end the wait at once.
  I32 waitMs = (I32)value;
  if (waitMs > _SLEEP_LIMIT_MS) waitMs = _SLEEP_LIMIT_MS;
  LOG_GuiFileOnly(QStringLiteral("Entering Util.Sleep loop, TimeMS=%1").arg(waitMs));
  const bool outer = !_sleepRunning;
  _sleepRunning = true;
  const I64 start = STATE_NowMs();
  CWaitTicker ticker;
  while (!STATECMD_ShuttingDown() && !CMD_IsAborted(cmd) && STATE_NowMs() <= start + waitMs) ticker.Round();
  if (outer) _sleepRunning = false;
  LOG_GuiFileOnly(QStringLiteral("Leaving Util.Sleep loop, TimeMS=%1").arg(waitMs));
}

void STATE_UtilLog() {
  const I32 cmd = CMD_UTIL_LOG;
  if (!CMD_CheckNumArgs(cmd)) return;
  QString error;
  const QString text = CMD_GetSingleArg(cmd, &error);
  _WarnBadEscape(cmd, error);
  _WriteScriptLine(text);
  // Nobody resets the result before this command runs: a failure of an
  // earlier run must not stay behind.
  CMD_SetResult(cmd, 0);
  CMD_Abort(cmd);
}

void STATE_UtilLogHex() {
  const I32 cmd = CMD_UTIL_LOG_HEX;
  QString error;
  const QStringList args = CMD_GetArgs(cmd, &error);
  _WarnBadEscape(cmd, error);
  if (args.size() != 2) {
    CMDFRAME_Error(cmd, MSG_WRONG_PARAM_COUNT);
    return;
  }
  _WriteScriptLine(args[0] + args[1]);
  CMD_SetResult(cmd, 0);
  CMD_Abort(cmd);
}

void STATE_UtilError() {
  const I32 cmd = CMD_UTIL_ERROR;
  const QStringList args = CMD_GetArgs(cmd);
  const QString message = args.value(0);
  const U32 stop = args.value(1).toUInt();  // missing or unreadable: 0
  CMD_SetResult(cmd, 0);
  if (message.isEmpty()) {
    CMD_Abort(cmd);
    return;
  }
  CMD_Print(CMD_CONSOLE_ERROR, message);
  const auto show = STATECMD_GetServices()->showUtilError;
  if (stop == 2) {
    CMD_Execute(CMD_DEBUG_STOP);
    if (show) show(message, 2);
  } else if (stop == 1) {
    if (show && show(message, 1) == 1) CMD_Execute(CMD_DEBUG_STOP);
  } else if (show) {
    show(message, 0);
  }
  CMD_Abort(cmd);
}

void STATE_ScriptDefineConst() {
  const I32 cmd = CMD_SCRIPT_DEFINE_CONST;
  QStringList args;
  if (!CMDFRAME_Args(cmd, &args)) return;
  if (args.size() < 2) {
    // Fired without arguments (a menu or shortcut): nothing to define.
    CMDFRAME_Error(cmd, MSG_WRONG_PARAM_COUNT);
    return;
  }
  QByteArray name = args[0].toUtf8();
  if (name.size() > _CONST_NAME_BYTES) {
    // Cut on a character boundary, so the name stays valid UTF-8.
    int cut = _CONST_NAME_BYTES;
    while (cut > 0 && ((U8)name[cut] & 0xC0) == 0x80) cut--;
    name.truncate(cut);
  }
  CExpression expression(args[1]);
  const int size = expression.Evaluate(CSrcLoc());
  bool ok = false;
  I64 value = 0;
  if (size > 0 && expression.GetResult().IsValid()) {
    // A constant result carries its width only as the evaluation's byte
    // count.
    CSymbol result = expression.GetResult();
    if (result.size == 0) result.size = (U64)size;
    value = result.GetValueI64(ok);
  }
  if (!ok || name.isEmpty()) {
    CMDFRAME_Error(cmd, MSG_INVALID_PARAMETER, ok ? args[0] : args[1]);
    return;
  }
  VXAPI::DefineConst(name.constData(), name.constData(), value);
}

void STATE_ScriptExec() {
  const I32 cmd = CMD_SCRIPT_EXEC;
  const QStringList args = CMD_GetArgs(cmd);
  if (args.isEmpty()) {
    LOG_GuiError(QStringLiteral("Script.Exec: no function name given"));
    return;
  }
  const QString name = args[0];
  QVariantList params;
  for (int i = 1; i < args.size(); i++) {
    bool ok = false;
    const qlonglong v = args[i].toLongLong(&ok, 0);
    params.append(ok ? v : 0);
  }
  int status = -1;
  I64 result = 0;
  if (STATECMD_ShuttingDown()) {
    LOG_GuiWarning(QStringLiteral("Not executing script function: ") + name +
                   QStringLiteral(". Project is about to close"));
  } else {
    LOG_GuiFileOnly(QStringLiteral("Executing script function: ") + name);
    status = SCR_CallFunction(name, (I32)UTIL_HashString(name), params, &result);
  }
  if (status >= 0) {
    CMD_SetResult(cmd, result);
    LOG_GuiInfo(QStringLiteral("Script function \"") + name + QStringLiteral("\" executed"));
    return;
  }
  if (status == -2)
    LOG_GuiError(_ExecInvocationText() +
                 QStringLiteral(" first parameter not a function name or function unknown. Compare with valid "
                                "command syntax: ") +
                 QLatin1String(_SCRIPT_EXEC_SYNTAX));
  else
    LOG_GuiError(_ExecInvocationText() + QLatin1Char(' ') + SCR_GetLastError() +
                 QStringLiteral(". Check for valid command syntax: ") + QLatin1String(_SCRIPT_EXEC_SYNTAX));
  CMD_SetResult(cmd, 0);
  CMD_Abort(cmd);
}
