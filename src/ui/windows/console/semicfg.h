// semicfg.h: the semihosting settings: one program-wide list of key=value
// pairs that says which traps count, where the trap breakpoint lies, how
// the target gets input, what follows its exit, its command line and
// whether it may open, remove and rename host files; and the permission
// check of host file operations. GUI thread only.
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include "foundation/types.h"

typedef QList<QPair<QString, QString>> SEMICFG_LIST;
extern SEMICFG_LIST SEMICFG_Settings;
extern const QStringList SEMICFG_Keys;

// Open-mode bits of a host file that the permission check looks at.
enum { SEMICFG_MODE_READ = 0x1, SEMICFG_MODE_WRITE = 0x2 };
enum { SEMICFG_ALLOWED = 1, SEMICFG_REFUSED = 2 };

I32 SEMICFG_Find(const QString& key);
void SEMICFG_Remove(const QString& key);
QString SEMICFG_ToString();
int SEMICFG_SetNumber(const QString& key, U64 value);
// The value as a number (automatic base, no number reads 0); all ones when absent.
U64 SEMICFG_GetNumber(const QString& key);
I64 SEMICFG_GetValue(const QString& key);
void SEMICFG_Append(const QString& key, const QString& value);
void SEMICFG_Parse(const QString& text);
void SEMICFG_Validate();
// Reads a number as the settings do: "0x" hexadecimal, a leading zero
// octal, else decimal; ok false (and 0) for no number.
U64 SEMICFG_ReadNumber(const QString& text, bool* ok);
// The permission of a file operation (1 SysOpen with the mode bits, 14
// SysRemove, 15 SysRename): from the settings, or asked. Only an explicit
// Yes allows what the settings leave open.
I32 SEMICFG_AskPermission(U32 operation, U32 mode, QString name, QString secondName);
void SEMICFG_RememberPermission(U32 operation, U32 mode, I32 answer);
void SEMICFG_SaveToProject();
// Stores the shown settings dialog's edits into the list, then runs
// Project.ConfigSemihosting with the settings text (the handler parses it
// back and restarts semihosting).
void SEMICFG_Apply();
// The four file permissions back to "ask", applied and saved to the project.
void SEMICFG_ResetPermissions();
QString SEMICFG_GetOperationName(U32 operation);
