// scrhost.h: the project-script host: the one loaded script, its heap and
// interpreter, the registration of constants and commands, calls of script
// functions from the program, the last error, the string-argument check and
// the project file's path, reading, reloading and saving.
// Thread rule: GUI thread only; calls nest (a command run by a script may
// call the script again), up to 11 levels.
#pragma once

#include <QString>
#include <QVariantList>

#include "foundation/types.h"
#include "script/scrinterp.h"

enum { SCR_MAX_CALL_LEVEL = 11, SCR_MAX_HOST_ARGS = 7, SCR_WAIT_RETURN_MS = 100000 };

int SCR_LoadScript(const QString& text);
int SCR_CallFunction(const QString& name, I32 callId, const QVariantList& args = QVariantList(),
                     I64* result = nullptr);
QString SCR_GetLastError();
// Sets the last error text, without a position.
void SCR_SetLastError(const QString& text);
// True when the address is a text inside the script heap (a terminating
// zero before the heap's end); otherwise false, reported as a GUI error
// naming the command of the tag when report is set.
bool SCR_CheckStringArg(U64 address, const char* tag, bool report);

void SCR_SetProjectFilePath(const QString& path);
QString SCR_GetProjectFilePath();
QString SCR_GetProjectDir();
int SCR_OpenProjectScript(const QString& path);
int SCR_LoadScriptFile(const QString& path);
bool SCR_ReloadIfChanged();
bool SCR_IsProjectFileChanged();
int SCR_SaveProjectText(const QString& path, const QString& text);
void SCR_WaitForAllScriptFunctionsToReturn();

// State read by the project object, the main window and the log.
bool SCR_IsFailed();
bool SCR_IsInErrorState();  // same as SCR_IsFailed
bool SCR_IsClosing();
// The project begins to open or close: the closing mark and the abort flag.
void SCR_SetClosing(bool closing);
I32 SCR_GetCallLevel();
I32 SCR_GetCallingEventId();
I32 SCR_GetErrorLine();
I32 SCR_GetErrorColumn();
U32 SCR_GetTextHash();
QByteArray SCR_GetScriptText();
SCR_CONTEXT* SCR_GetContext();  // null while no script is loaded
// Native functions entered by the last load (prototypes and old names).
int SCR_GetApiRegistrationCount();

// The log's error hook: runs OnError with the message when the script has
// it, then has the project report a failed script.
void SCR_OnLogError(const QString& text);

// Releases the script and clears the host's state (program end, tests).
void SCR_Release();
