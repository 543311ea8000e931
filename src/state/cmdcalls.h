// cmdcalls.h: the frame the state library's command functions share: the
// catalogue messages they record as a command's error, the argument fetch,
// and the calls upward to the windows and dialogs a command step needs
// (one table, installed by src/app; a null slot means that window or
// dialog is not there and the step is skipped as the command describes).
// GUI thread only (the invocation state lives on the commands' actions).
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "device/devjob.h"
#include "foundation/types.h"

// Catalogue ids of the messages the command functions record.
enum {
  STATE_MSG_CONNECTION_LOST = 24,
  STATE_MSG_ALREADY_CONNECTED = 28,
  STATE_MSG_NOT_CONNECTED = 29,
  STATE_MSG_PROGRAM_RUNNING = 31,
  STATE_MSG_NOT_A_NUMBER = 33,
  STATE_MSG_WRONG_PARAM_COUNT = 34,
  STATE_MSG_INVALID_PARAMETER = 35,
  STATE_MSG_INVALID_FILENAME = 38,
  STATE_MSG_FILE_NOT_FOUND = 42,
  STATE_MSG_SCHEDULING_FAILED = 175,
};

// The session guards of STATE_Guard, applied in the order of the bits.
enum STATE_GUARDS : U32 {
  STATE_NEEDS_CONNECTION = 1u << 0,     // "Not connected" without one
  STATE_NEEDS_NO_CONNECTION = 1u << 1,  // "Already connected" with one
};

// A catalogue entry as the commands record it: its text with the final
// period, the placeholders left empty.
QString STATE_Message(int msgId);
// Records the catalogue message as the command's error; the detail follows
// after ": " when the invocation carries two or more arguments.
void STATE_Error(I32 cmd, int msgId, const QString& detail = QString());
// Records the message with a text joined after ": " in the error text
// itself (the message's closing full stop dropped).
void STATE_FailJoined(I32 cmd, int msgId, const QString& text);

// Count check (minimum -1: every parameter required) and the arguments in
// prototype order; false when "Wrong parameter count" was recorded.
bool STATE_Args(I32 cmd, QStringList* args, int minimum = -1);
// The one argument of a one-parameter command; empty when the action was
// fired without arguments. False when an error was recorded.
bool STATE_SingleArg(I32 cmd, QString* arg);
// A boolean word; an unknown word records "Invalid parameter".
bool STATE_Bool(I32 cmd, const QString& text, bool* value);
// The guards of the bit set, in order; false when one refused (recorded).
bool STATE_Guard(I32 cmd, U32 guards);
// Posts a job at its type's default priority; a refusal records
// "Scheduling job failed".
bool STATE_PostJob(I32 cmd, DEVICE_JOB* job);

// One memory range of a memory-mapped register or peripheral.
struct STATE_ADDR_RANGE {
  U64 addr;
  U64 size;
};

// What the command functions ask of the windows and dialogs above them.
struct STATE_CMD_SERVICES {
  // True while the program closes: waits end, script calls are refused.
  bool (*shuttingDown)();

  // ---- the first register window's register description ----
  // True when it knows the name (case-insensitive); false without a window.
  bool (*hasRegister)(const QString& name);
  // 1 with *value on success; anything else is a failure.
  int (*readRegister)(const QString& name, U64* value);
  // 1 when the write was posted.
  int (*writeRegister)(const QString& name, U64 value);
  // The memory ranges of a register, cluster or peripheral; empty when it
  // is unknown or not memory-mapped.
  QList<STATE_ADDR_RANGE> (*registerAddrRanges)(const QString& name);
  // The identifier a snapshot's register items hold for a register; -1
  // for an unknown name or a register without one.
  I64 (*registerId)(const QString& name);
  // Writes the register of that identifier; false when none has it.
  bool (*writeRegisterById)(U32 id, U64 value);

  // ---- memory ----
  // The memory usage window shows the memory map model again.
  void (*memoryMapChanged)();
  // Downloads a binary file to the address (the program download without
  // project-script hooks), into the zone (empty: the default).
  void (*downloadBinary)(const QString& path, const QString& zone, U64 addr);

  // ---- the snapshot dialog ----
  // Run modally in save or load mode: true when accepted, with its path
  // and, in save mode, the bits of the parts left out.
  bool (*runSnapshotDialog)(bool save, QString* path, U32* excludeFlags);
  // Appends a line to its diagnostics list.
  void (*snapshotDiagnostic)(const QString& text);
  // The file a snapshot load is about to read.
  void (*snapshotLoading)(const QString& path);

  // ---- system variables and preferences ----
  // A command changed a system variable or a preference: the windows
  // react to the new value.
  void (*sysVarEdited)(int id, I64 value);
  void (*preferenceEdited)(int id, I64 value);

  // ---- settings ----
  // The device selection dialog: the chosen device's name, empty when the
  // user cancelled or chose none.
  QString (*selectDevice)();

  // ---- channels ----
  void (*semihostEnable)(bool on);
  void (*semihostSetSettings)(const QString& settings);
  void (*restartSemihosting)();
  void (*restartSWO)();
  // The terminal window captures the QVT channel or stops.
  void (*setCaptureQVT)(bool on);

  // ---- the session ----
  // The windows a debug session shows are made.
  void (*ensureSessionWindows)();

  // ---- utilities ----
  // The error box of Util.Error (stop 0: OK only, 1: asks whether to stop
  // the session, 2: says it was stopped); 1 when the user chose to stop.
  int (*showUtilError)(const QString& message, int stop);
};
void STATE_SetServices(const STATE_CMD_SERVICES* services);
const STATE_CMD_SERVICES* STATE_GetServices();  // never null: an empty table when none is installed
