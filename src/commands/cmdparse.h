// cmdparse.h: console and automation lines turned into commands of the
// table, the line runner of the console, and the help listing.
// Thread rule: GUI thread only (the parse stores arguments with the action).
#pragma once

#include <QString>
#include <QStringList>

#include "commands/cmdtable.h"

// Console output classes used by the command layer.
enum {
  CMD_CONSOLE_COMMAND_OUTPUT = 12,  // command output and help lines
  CMD_CONSOLE_ERROR = 14,           // errors of entered lines
};

// Where the line runner and the help print; a null table or slot means
// the text is dropped.
struct CMD_PRINT_SERVICES {
  void (*print)(int consoleClass, const QString& text);  // null: nothing printed
};
void CMD_SetPrintServices(const CMD_PRINT_SERVICES* services);
// Prints a line in a console class; false when there is no console.
bool CMD_Print(int consoleClass, const QString& text);

// Parses a line into the chosen command's record and stores its arguments.
// On failure *ok is false, the record is the default one and *error holds
// the reason ("unknown command", "wrong argument type: ...") or is left
// untouched when the line holds no name.
CMD_INFO CMD_ParseConsoleLine(const QString& line, QString* error, bool* ok);
// Runs one entered console line: "?" and "help" list the commands, other
// lines are parsed and triggered; failures print one error line. 0 for a
// blank or unparsable line, 1 when a command (or the help) was triggered,
// 2 when the command is disabled.
int CMD_RunConsoleLine(const QString& line);
// The error line of a failed console line.
QString CMD_FormatConsoleError(const QString& line, const QString& error);

// The lines of the command help, in output order.
QStringList CMD_GetHelpLines();
// Prints the help lines as command output.
void CMD_PrintHelp();
