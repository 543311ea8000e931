// cmdframe.h: the frame every command shares: argument count and fetch,
// numbers and constant names, the session guards, posting the command's
// device job, and recording the error or the value that the console echoes
// and a script receives.
// Thread rule: GUI thread only (the invocation state lives on the actions).
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include "device/devjob.h"
#include "foundation/app/msgids.h"
#include "foundation/types.h"

// Session guards, applied in the order of the bits.
enum CMDFRAME_GUARDS : U32 {
  CMDFRAME_NEEDS_CONNECTION = 1u << 0,  // "Not connected" without one
  CMDFRAME_NEEDS_NO_CONNECTION = 1u << 1,  // "Already connected" with one
  CMDFRAME_NEEDS_HALT = 1u << 2,  // "Program is running" while it runs, "Connection lost" after a loss
  CMDFRAME_NEEDS_NO_STEP = 1u << 3,  // "Step in progress" while a step is under way
  CMDFRAME_RUN_CONTROL = CMDFRAME_NEEDS_CONNECTION | CMDFRAME_NEEDS_HALT | CMDFRAME_NEEDS_NO_STEP,
};

// A catalogue entry as the slots record it: the entry's text with its final
// period, the placeholders left empty.
QString CMDFRAME_Message(int msgId);
// Records the catalogue message as the command's error; the detail follows
// after ": " when the invocation carries two or more arguments.
void CMDFRAME_Error(I32 cmd, int msgId, const QString& detail = QString());

// The argument count against the prototype (minimum -1: every parameter
// required); false when "Wrong parameter count" was recorded.
bool CMDFRAME_CheckArgs(I32 cmd, int minimum = -1);
// Count check and the arguments in prototype order.
bool CMDFRAME_Args(I32 cmd, QStringList* args, int minimum = -1);
// The one argument of a one-parameter command; empty when the action was
// fired without arguments. False when an error was recorded.
bool CMDFRAME_SingleArg(I32 cmd, QString* arg);

// A number or the name of a script constant; -1 (or anything that evaluates
// to it) records "Invalid parameter" with the text as detail.
bool CMDFRAME_Value(I32 cmd, const QString& text, I64* value);
// A boolean word; an unknown word records "Invalid parameter".
bool CMDFRAME_Bool(I32 cmd, const QString& text, bool* value);
// A number with its base taken from the prefix (0x hexadecimal, a leading 0
// octal, else decimal), surrounding blanks allowed; false for anything else,
// a sign included, or (U32) a number above 32 bits. Nothing is recorded.
bool CMDFRAME_U64(const QString& text, U64* value);
bool CMDFRAME_U32(const QString& text, U32* value);
// The command's one argument as such a number of at most max; anything
// else records "not a number" with the text (quoted when it has blanks).
// False when an error was recorded.
bool CMDFRAME_NumberArg(I32 cmd, U64 max, U64* value);

// The guards of the bit set, in order; false when one refused (recorded).
bool CMDFRAME_Guard(I32 cmd, U32 guards);
// The guard of the run-control steps: a refusal marks the invocation
// aborted before recording, so the console prints no error line while a
// script still receives -1.
bool CMDFRAME_GuardStep(I32 cmd);

// Posts a job at its type's default priority; a refusal records
// "Scheduling job failed". The job's dynamic parameters pass to the device.
bool CMDFRAME_PostJob(I32 cmd, DEVICE_JOB* job);
// The same for a job of plain parameters.
bool CMDFRAME_Post(I32 cmd, int type, U64 param0 = 0, U64 param1 = 0, U64 param2 = 0);

// Replaces the stored arguments with canonical texts, so the echo shows them.
void CMDFRAME_EchoArgs(I32 cmd, const QVariantList& values);
// The value of a value-returning command.
void CMDFRAME_Result(I32 cmd, I64 value);

// The catalogue message with one argument filled in.
QString CMDFRAME_MessageWith(int msgId, const QString& arg = QString());
// Records the message with a text joined after ": " in the error text itself
// (the message's closing full stop dropped), whatever the argument count.
void CMDFRAME_FailJoined(I32 cmd, int msgId, const QString& text);
// Shows a catalogue message or a text in the status bar, when there is one.
void CMDFRAME_SetStatusText(int msgId);
void CMDFRAME_SetStatus(const QString& text);
// Whether a number names one of the display formats a window row takes.
bool CMDFRAME_IsDisplayFormat(I64 value);

/* What the frame needs from above; a null slot means "none". */
struct CMDFRAME_SERVICES {
  void (*setStatusText)(const QString& text);  // null: no status bar, the text is dropped
};
void CMDFRAME_SetServices(const CMDFRAME_SERVICES* services);
const CMDFRAME_SERVICES* CMDFRAME_GetServices();  // never null
