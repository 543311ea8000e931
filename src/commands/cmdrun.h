// cmdrun.h: running a command: its one invocation slot (arguments, abort
// mark, error text, result), the enabled test and the two entry points that
// run a command with up to eight values.
// Thread rule: GUI thread only (the slot belongs to the bound action).
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

#include "foundation/types.h"

// What the console window offers the command layer; a null table or slot
// means there is no console.
struct CMD_CONSOLE_SERVICES {
  void (*printCommandDisabled)(const QString& name);  // null: the line is dropped
  void (*actionTriggered)(I32 id);                    // before-run handler; null: none
  void (*actionPerformed)(I32 id);                    // after-run handler; null: none
};
void CMD_SetConsoleServices(const CMD_CONSOLE_SERVICES* services);

// Connects a command's slot to its bound action: a trigger of the action
// runs the console's before-run handler, the slot and the after-run handler,
// in that order, inside the trigger call (the run handlers only when
// withRunHandlers is set). False when the command has no bound action.
// The connection ends with context.
bool CMD_ConnectSlot(I32 id, QObject* context, std::function<void()> slot, bool withRunHandlers = true);

typedef QList<QVariant> CMD_VALUES;  // up to eight; invalid values are skipped

I64 CMD_Execute(I32 id, const CMD_VALUES& values = CMD_VALUES());
I64 CMD_ExecuteFromScript(I32 id, const CMD_VALUES& values = CMD_VALUES());
int CMD_Trigger(I32 id);
QList<I64> CMD_ExecuteList(const QList<I32>& ids);
bool CMD_IsCalledFromScript();

void CMD_SetArgs(I32 id, const QStringList& args);
void CMD_ClearArgs(I32 id);  // empties the argument list, keeps the error text
void CMD_SetArgsFromVariants(I32 id, const CMD_VALUES& values);
QStringList CMD_GetArgs(I32 id, QString* error = nullptr);
QStringList CMD_GetStoredArgs(I32 id);  // as stored, no unquoting
bool CMD_HasArgs(I32 id);               // an argument list is stored
QString CMD_GetSingleArg(I32 id, QString* error = nullptr);
bool CMD_CheckNumArgs(I32 id, int minimum = -1);

void CMD_SetError(I32 id, const QString& text, const QString& detail = QString());
QString CMD_GetError(I32 id);
void CMD_SetResult(I32 id, I64 value);
I64 CMD_GetResult(I32 id);
void CMD_SetResultData(I32 id, const QByteArray& data);
QByteArray CMD_GetResultData(I32 id);
void CMD_Abort(I32 id);
bool CMD_IsAborted(I32 id);
void CMD_ClearInvocation(I32 id);
// Starts a run on a clean state: no error text, result 0, no result data;
// the arguments stored for it stay. Every path that runs a command calls it
// before the command's slot, so no run reports what an earlier one left.
void CMD_BeginInvocation(I32 id);
