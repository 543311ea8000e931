// cmdrun.cpp: the invocation slot of a command and the paths that run it.
#include "commands/cmdrun.h"

#include <QAction>
#include <QHash>
#include <atomic>

#include "commands/cmdstate.h"
#include "commands/cmduser.h"
#include "commands/cmdtable.h"
#include "foundation/app/log.h"
#include "foundation/app/msgcatalog.h"
#include "foundation/text/str.h"

namespace {

// Holds the caller's pointer, not a copy, so the table must live as long as commands can run.
// Users test both the pointer and the slot for null.
std::atomic<const CMD_CONSOLE_SERVICES*> _Console{nullptr};
// Results live outside CMD_RUNSTATE, so CMD_ClearInvocation and CMD_ResetBindings leave them
// alone; CMD_BeginInvocation is what puts them back to 0.
QHash<I32, I64> _Results;
QHash<I32, QByteArray> _ResultData;
bool _CalledFromScript = false;
int _TriggerDepth = 0;  // CMD_Trigger calls under way

const QChar _DigitGroupSeparator(0x2008);

QString _WrongParamCount() { return QString::fromUtf8(MSG_Format(34, nullptr, 0)); }

}  // namespace

void CMD_SetConsoleServices(const CMD_CONSOLE_SERVICES* services) { _Console.store(services); }

bool CMD_ConnectSlot(I32 id, QObject* context, std::function<void()> slot, bool withRunHandlers) {
  QAction* action = CMD_GetAction(id);
  if (!action || !context) return false;
  QObject::connect(action, &QAction::triggered, context, [id, slot, withRunHandlers]() {
    // A click on the action arrives here without passing CMD_Trigger, so the clean start is made
    // here as well. Stored arguments survive it.
    CMD_BeginInvocation(id);
    const CMD_CONSOLE_SERVICES* c = withRunHandlers ? _Console.load() : nullptr;
    if (c && c->actionTriggered) c->actionTriggered(id);
    if (slot) slot();
    // Loaded a second time because the slot may have replaced or removed the console table while
    // it ran.
    c = withRunHandlers ? _Console.load() : nullptr;
    if (c && c->actionPerformed) c->actionPerformed(id);
  }, Qt::DirectConnection);
  return true;
}

// Returns 0 once the action was triggered, which says nothing about success; that is read with
// CMD_GetResult. It returns -1 for an invalid id and for a command that is not enabled.
int CMD_Trigger(I32 id) {
  if (!CMD_RunState(id)) return -1;
  if (!CMD_IsEnabledNow(id)) {
    const CMD_CONSOLE_SERVICES* c = _Console.load();
    if (c && c->printCommandDisabled) c->printCommandDisabled(CMD_GetName(id));
    // The arguments given for the refused run go with it: the next run (a
    // click on the command's button) must not find them.
    CMD_ClearArgs(id);
    return -1;
  }
  // A greyed-out action does not trigger; its enabled marker decides.
  QAction* action = CMD_GetAction(id);
  // Covers actions whose slot was not connected through CMD_ConnectSlot; for the others the second
  // call in the lambda changes nothing.
  CMD_BeginInvocation(id);
  _TriggerDepth++;
  if (action->isEnabled()) {
    action->trigger();
  } else {
    // QAction::trigger does nothing on a disabled action, so the grey state is lifted for the
    // call.
    action->setEnabled(true);
    action->trigger();
    // The slot may have destroyed or rebound the action; comparing with the current binding avoids
    // touching a dead object.
    if (CMD_GetAction(id) == action) action->setEnabled(false);
  }
  _TriggerDepth--;
  return 0;
}

I64 CMD_Execute(I32 id, const CMD_VALUES& values) {
  if (!CMD_RunState(id)) return -1;
  QStringList args;
  for (const QVariant& v : values)
    if (v.isValid() && args.size() < CMD_MAX_ARGS) args.append(v.toString());
  // Without a valid value the arguments stored earlier stay, and this run uses them.
  if (!args.isEmpty()) CMD_SetArgs(id, args);
  if (CMD_Trigger(id) < 0) return -1;
  return CMD_GetResult(id);
}

I64 CMD_ExecuteFromScript(I32 id, const CMD_VALUES& values) {
  _CalledFromScript = true;
  const I64 result = CMD_Execute(id, values);
  _CalledFromScript = false;
  return result;
}

bool CMD_IsCalledFromScript() { return _CalledFromScript; }
bool CMD_IsUserTriggered() { return _TriggerDepth == 0; }

QList<I64> CMD_ExecuteList(const QList<I32>& ids) {
  QList<I64> results;
  for (I32 id : ids)
    if (CMD_IsEnabledNow(id)) results.append(CMD_Execute(id));
  return results;
}

void CMD_SetArgs(I32 id, const QStringList& args) {
  CMD_RUNSTATE* s = CMD_Slot(id);
  if (!s) return;
  s->args = args;
  s->hasArgs = true;
  s->aborted = false;
}

void CMD_ClearArgs(I32 id) {
  CMD_RUNSTATE* s = CMD_Slot(id);
  if (!s) return;
  s->args.clear();
  s->hasArgs = false;
  s->aborted = false;
}

void CMD_SetArgsFromVariants(I32 id, const CMD_VALUES& values) {
  const CMD_INFO& info = CMD_FindInfo(id);
  QStringList args;
  for (const QVariant& v : values) {
    // Invalid values are skipped without leaving a gap, so later ones move up one position.
    if (!v.isValid() || args.size() >= CMD_MAX_ARGS) continue;
    QString text = v.toString();
    // Escaped here because CMD_GetArgs unescapes the arguments of these commands when they are
    // read.
    if (info.EscapedStrings)
      text = STR_EscapeCString(text);
    else if (info.KeepArgsRaw)
      text = STR_UnquoteString(text);
    if (!info.KeepArgsRaw) text.remove(_DigitGroupSeparator);
    args.append(text);
  }
  CMD_SetArgs(id, args);
}

QStringList CMD_GetStoredArgs(I32 id) {
  CMD_RUNSTATE* s = CMD_Slot(id);
  return s && s->hasArgs && !s->aborted ? s->args : QStringList();
}

bool CMD_HasArgs(I32 id) {
  CMD_RUNSTATE* s = CMD_Slot(id);
  return s && s->hasArgs && !s->aborted;
}

QStringList CMD_GetArgs(I32 id, QString* error) {
  QStringList args = CMD_GetStoredArgs(id);
  const CMD_INFO& info = CMD_FindInfo(id);
  if (info.KeepArgsRaw) return args;
  if (info.EscapedStrings) {
    bool reported = false;
    for (int i = 0; i < args.size(); i++) {
      int pos = -1;
      QString bad;
      args[i] = STR_UnescapeArg(args[i], &pos, &bad);
      // Both numbers are shown from 1: i = 0 and pos = 3 read "parameter 1 at position 4". The
      // first bad argument is the one reported, but the rest are still unescaped.
      if (pos >= 0 && !reported && error) {
        *error = QStringLiteral("Invalid escaped character '%1' found in parameter %2 at position %3")
                     .arg(bad)
                     .arg(i + 1)
                     .arg(pos + 1);
        reported = true;
      }
    }
    return args;
  }
  for (QString& a : args) a.remove(QLatin1Char('"'));
  return args;
}

QString CMD_GetSingleArg(I32 id, QString* error) {
  CMD_RUNSTATE* s = CMD_Slot(id);
  if (!s) {
    LOG_GuiFileOnly(QStringLiteral("failed to get GUI element of action with ID %1").arg(id));
    return QString();
  }
  if (!s->hasArgs || s->aborted) return QString();
  if (s->args.size() == 1) return CMD_GetArgs(id, error).value(0);
  CMD_SetError(id, _WrongParamCount());
  return QString();
}

bool CMD_CheckNumArgs(I32 id, int minimum) {
  if (!CMD_Slot(id)) return true;
  const int n = (int)CMD_GetStoredArgs(id).size();
  const int p = CMD_GetNumParams(id);
  // With -1 the count must match the prototype exactly. For two parameters, minimum 1 accepts one
  // or two arguments and -1 accepts two.
  const int lower = minimum == -1 ? p : minimum;
  if (n < lower || n > p) {
    CMD_SetError(id, _WrongParamCount());
    return false;
  }
  return true;
}

void CMD_SetError(I32 id, const QString& text, const QString& detail) {
  CMD_RUNSTATE* s = CMD_Slot(id);
  if (!s) return;
  // With two stored arguments, "Failed." and detail "x" give "Failed: x"; with one argument or
  // none the detail is dropped.
  if (CMD_GetStoredArgs(id).size() > 1 && !detail.isEmpty()) {
    QString t = text;
    if (t.endsWith(QLatin1Char('.'))) t.chop(1);
    s->error = t + QLatin1String(": ") + detail;
  } else {
    s->error = text;
  }
  // An empty text clears the error and sets the result to 0; other texts set it to -1, overwriting
  // an earlier CMD_SetResult.
  _Results.insert(id, text.isEmpty() ? 0 : -1);
}

QString CMD_GetError(I32 id) {
  CMD_RUNSTATE* s = CMD_Slot(id);
  return s ? s->error : QString();
}

void CMD_SetResult(I32 id, I64 value) { _Results.insert(id, value); }
I64 CMD_GetResult(I32 id) { return _Results.value(id, 0); }
void CMD_SetResultData(I32 id, const QByteArray& data) { _ResultData.insert(id, data); }
QByteArray CMD_GetResultData(I32 id) { return _ResultData.value(id); }

void CMD_Abort(I32 id) {
  CMD_RUNSTATE* s = CMD_Slot(id);
  if (!s) return;
  // The mark hides the argument list from the readers until CMD_SetArgs, CMD_ClearArgs or
  // CMD_ClearInvocation lifts it.
  s->aborted = true;
  s->hasArgs = false;
  s->args.clear();
}

bool CMD_IsAborted(I32 id) {
  CMD_RUNSTATE* s = CMD_Slot(id);
  return s && s->aborted;
}

void CMD_ClearInvocation(I32 id) {
  CMD_RUNSTATE* s = CMD_Slot(id);
  if (!s) return;
  s->hasArgs = false;
  s->aborted = false;
  s->args.clear();
  s->error.clear();
}

void CMD_BeginInvocation(I32 id) {
  CMD_RUNSTATE* s = CMD_Slot(id);
  if (!s) return;
  s->error.clear();
  _Results.insert(id, 0);
  _ResultData.remove(id);
}
