// settings.h: the settings blocks of the project script's OnProjectLoad:
// the patterns that recognise settings lines, and the one operation that
// replaces settings lines there, reloads the script and writes the file.
// GUI thread only.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>

// Whether a removal pattern matches a line (trimmed). A pattern matches
// only a call at the start of the line: the whole command name, blanks and
// "("; a system-variable pattern ("<command>.*<VAR_NAME>") also needs the
// variable as the whole first argument. With regex the command part is a
// case-sensitive regular expression, else plain text. A plain pattern that
// holds a "(" is a whole line and matches that line. Empty patterns match
// nothing.
bool PROJECT_MatchesSettingsPattern(const QString& line, const QString& pattern, bool regex);

// The blocks of OnProjectLoad that new settings lines go into.
enum PROJECT_SETTINGS_BLOCK { PROJECT_BLOCK_DIALOG = 0, PROJECT_BLOCK_USER = 1 };

// The three edits on a project text; see UpdateProjectFileSettings.
bool PROJECT_RemoveSettingsLines(QString& text, const QStringList& patterns, bool regex);
void PROJECT_SplitSettingsLines(const QStringList& lines, QStringList& dialog, QStringList& user);
bool PROJECT_InsertSettingsLines(QString& text, bool prepend, int block, const QStringList& lines);

// The pattern of a system variable's Edit.SysVar line.
QString PROJECT_GetSysVarLinePattern(int id);
// Edit.SysVar patterns of the project-setting variables, each followed by
// the name of the command bound to the variable, if any.
QStringList PROJECT_GetSysVarSettingsPatterns();
// The patterns that sort new lines into the dialog-generated block.
QStringList PROJECT_GetDialogPatterns();
// The first command of the table that sets the variable, -1 when none.
int PROJECT_GetSysVarCommand(int id);

// The echo text of a command called with these arguments, as the console
// shows it; the command's own stored invocation is left as it was.
QString PROJECT_EchoText(int id, const QVariantList& args);

// Replaces settings lines in the loaded project script: removes the lines
// the patterns match from OnProjectLoad, puts the new lines into the
// dialog-generated or the user-settings block (at its start with prepend),
// reloads the script and, when the file at path exists, writes it.
// 0 (also when nothing changed), -1 no script loaded, -2 the file could not
// be written (the script and the file are as before). Failures are told to
// the user here (a warning box and message 83 in the log), so callers add
// no message of their own. While a script function runs the
// edit is kept and loaded once none runs; later edits start from it.
int UpdateProjectFileSettings(const QString& path, bool prepend, const QStringList& lines,
                              const QStringList& patterns, bool regex);

// The edited text that waits for the running script function, empty when
// none waits.
QString PROJECT_GetPendingScriptText();
// Loads the waiting text when no script function runs; true when nothing
// waits any more.
bool PROJECT_LoadPendingScriptText();
// Forgets a waiting text (the project closes).
void PROJECT_DropPendingScriptText();
