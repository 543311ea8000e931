// cmdtable.h: the command table: one record per command or GUI action, with
// its flags, texts, script prototype and the QAction it is bound to.
// Thread rule: records are read from any thread; binding and the enabled
// state change on the GUI thread only.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "foundation/types.h"

class QAction;
class QObject;

// The script layer's implementation of one command; its real signature is
// the interpreter's business, the table only carries the pointer.
typedef int (*CMD_API_FUNC)(void);
// Formats the arguments of the command's current invocation for the echo.
typedef QString (*CMD_FORMAT_FUNC)(I32 id, bool escaped);

enum {
  CMD_NUM_COMMANDS = 426,  // ids 0 .. 425
  CMD_LAST_ID = 425,
  CMD_NUM_SYSVARS = 125,   // a SysVarId of 125 means "sets no variable"
  CMD_MAX_ARGS = 8,
};

struct CMD_INFO {
  I32 Id;                   // equals the record's position in the table
  bool IsPublic;            // P: listed by the help and echoed in the console
  bool MayRepeat;           // M: may occur more than once in OnProjectLoad
  bool IsRunControl;        // R: run control, refused in OnStartupComplete
  bool KeepArgsRaw;         // K: argument texts reach the command nearly unaltered
  bool ClearArgsAfterEcho;  // L: invocation state cleared after the echo
  bool EchoReturnValue;     // V: echo ends with the result value
  bool EchoWhenDone;        // D: echo printed after the command has run
  bool AcceptAnyArgType;    // A: any argument kind for every parameter
  bool EscapedStrings;      // E: string arguments carry backslash escapes
  bool HasScriptApi;        // the command has a script API function
  CMD_API_FUNC ApiFunc;     // null until the script layer attaches one
  CMD_FORMAT_FUNC FormatArgs;  // set exactly where HasScriptApi is
  QString Shortcut;         // portable key text, empty when none
  QString Prototype;        // "__api__ int File.Open (...);", empty for GUI-only actions
  QString ParamNames;       // argument names shown by the help
  QString Description;      // status tip and help text
  QString ToolTip;          // tool tip, the shortcut gets appended on binding
  QString ActionName;       // object name of the QAction standing for the command
  QAction* Action;          // bound action, null until bound; not owned
  I32 SysVarId;             // system variable set by the command, 125: none
};

// Services the command layer needs from above; a null table or slot means
// the service is absent.
struct CMD_SERVICES {
  CMD_API_FUNC (*apiFunc)(I32 id);  // null: no command has a script function yet
  // Recomputes every enabled marker from the session as it stands now. The
  // owner of the markers recomputes them when it hears of a change, which
  // can come after a command line that follows the change (the device has
  // set a breakpoint, its event is still queued). Null: markers are fresh.
  void (*refreshEnabledStates)();
};
void CMD_SetServices(const CMD_SERVICES* services);

// Record lookups.
const CMD_INFO& CMD_DefaultInfo();
const CMD_INFO& CMD_FindInfo(I32 id);  // the record in place
CMD_INFO CMD_GetInfo(I32 id);          // a copy, ApiFunc filled from the services
QString CMD_GetPrototypeName(const QString& text, bool* ok = nullptr);
QString CMD_GetName(I32 id);
I32 CMD_FindByName(const QString& name);
QString CMD_GetShortcut(I32 id);
QList<CMD_INFO> CMD_FindByAlternateShortcut(const QString& keyText);
QList<CMD_INFO> CMD_FindByShortcutAlias(const QString& keyText);  // same as above

// Prototypes and argument lists. Splits the list between the first "(" and
// the last ")" at commas, or, without "(", the words after the first blank;
// separators inside quotes (or escaped quotes in escape mode) do not split.
// quoted tells, per piece, whether it was written in double quotes.
QStringList CMD_SplitArguments(const QString& text, bool escaped, QList<bool>* quoted = nullptr);
// Names of the commands called at the start of each line, in line order.
QStringList CMD_FindCommandsInLines(const QStringList& lines);
int CMD_GetNumParams(I32 id);
bool CMD_IsStringParam(I32 id, int index);

// Old command names: pairs (old name, command name), 35 of them.
struct CMD_OLD_NAME {
  const char* oldName;
  const char* newName;
};
const QList<CMD_OLD_NAME>& CMD_OldNames();
QString CMD_ReplaceOldName(const QString& name);  // the new name, or name itself
QStringList CMD_GetAliasPrototypes(I32 id);

// Binding and enabled state (GUI thread).
void CMD_BindActions(QObject* root);
void CMD_BindAction(I32 id, QAction* action);
QAction* CMD_GetAction(I32 id);
I32 CMD_GetActionId(const QAction* action);
void CMD_SetEnabled(I32 id, bool enabled);
// The action's enabled state and the command-enabled marker apart: a
// command whose marker is set runs from a console line, a script or the
// automation interface even while its action is greyed out.
void CMD_SetEnabledState(I32 id, bool actionEnabled, bool marker);
bool CMD_IsEnabled(I32 id);
// The enabled state for a command about to run: a command whose marker is
// off is asked again once the markers are refreshed from the session.
bool CMD_IsEnabledNow(I32 id);
void CMD_ReportUnboundActions();
QStringList CMD_UnboundActionNames();
// Unbinds every record and forgets the unbound names; for tests that build
// several forms one after the other.
void CMD_ResetBindings();

// What the echo needs from higher layers; a null table or slot means the
// lookup finds nothing and the argument is echoed as stored.
struct CMD_ECHO_SERVICES {
  // script constant by name or display text (case ignored, old names too) in
  // group, any group for -1; gives its current name. Null: no constants.
  bool (*findConst)(const QString& text, int group, QString* name);
  I64 (*parseFrequency)(const QString& text);  // a speed with unit in Hz, -1 when none; null: none
  int (*sysVarConstGroup)(const QString& var);  // constant group of a system variable, 0 none, -1 no variable; null: none
};
void CMD_SetEchoServices(const CMD_ECHO_SERVICES* services);

// Echo formatters named by the records.
QString CMD_FormatArgs(I32 id, bool escaped);
QString CMD_FormatSysVarArgs(I32 id, bool escaped);
// The echo text of the command's current invocation: "File.Open ("a.elf");";
// empty for a record without command name.
QString CMD_FormatInvocation(const CMD_INFO& info);
