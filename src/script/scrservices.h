// scrservices.h: what the project-script layer needs from the application,
// the target connection, the core host and the system-variable store;
// src/app installs the tables at start-up, tests install fakes.
// Thread rule: installed before the GUI thread runs a script; read there.
#pragma once

#include <QString>

#include "device/devjob.h"
#include "foundation/types.h"

/* Services of the application and the windows above; a null slot means
   "none" as said per slot. */
struct SCR_SERVICES {
  bool (*appClosing)();           // the main window accepted its close; null: never
  U64 (*nowMs)();                 // millisecond clock; null: a monotonic clock
  void (*waitForEvents)(int ms);  // one polling pass; null: Qt events except input, up to ms
  void (*reportScriptError)();    // the project reports the failed script; null: nobody
  U32 (*addrSize)();              // target address width 4 or 8; null or 0: 4
  // Event-function body from the core plug-in (0 and a text in buf);
  // null: no plug-in bodies.
  I32 (*eventBody)(U32 id, const void* paras, char* buf, U32 size);
  const char* (*colorName)(int id);  // COLOR_ name of a colour id, null past the end; null: no colours
  bool (*bpJobsPending)();           // breakpoint window has unfinished jobs; null: none
  // Asks the user whether to stop script code that has run that many
  // seconds without returning, named as the question names it ("The script
  // function OnProjectLoad"); true: stop it. Null: never asked, it runs on.
  bool (*askStopScript)(const QString& what, U32 seconds);
};
void SCR_SetServices(const SCR_SERVICES* services);
const SCR_SERVICES* SCR_GetServices();

/* The target connection; a null table or slot means no device. */
struct SCR_DEVICE_SERVICES {
  bool (*threadRunning)();     // null: not running
  bool (*connected)();         // null: not connected
  bool (*halted)();            // halt handled by the device thread; null: not halted
  bool (*backgroundAccess)();  // memory access while running; null: none
  bool (*connectQueued)();     // a connect job waits in its ring; null: none
  // Waits for the first queued job of the type, else the running one
  // (-1: its default time-out); its id, 1 when none, -1 on time-out. Null: 1.
  I64 (*waitForJob)(JOB_TYPES type, bool processGuiEvents, int timeoutMs);
  // Takes the oldest target-to-GUI event and delivers it; its code and, for
  // a finished job, the job's id. False when the ring is empty. Null: empty.
  bool (*deliverEvent)(I32* code, I64* jobId);
};
void SCR_SetDeviceServices(const SCR_DEVICE_SERVICES* services);
const SCR_DEVICE_SERVICES* SCR_GetDeviceServices();

// How a system variable holds its value, as far as the script layer cares.
enum SCR_SYSVAR_KIND {
  SCR_SYSVAR_NUMBER32 = 0,  // any 32-bit kind: raw writes take the low 4 bytes
  SCR_SYSVAR_NUMBER64 = 1,  // U64: raw writes take 8 bytes
  SCR_SYSVAR_LIST64 = 2,    // U64 or a named value: set through the store
  SCR_SYSVAR_STRING = 3,    // text: numbers set nothing
};

/* The system-variable store (ids 0 .. 124); a null table or slot means
   "no such variable" or "nothing done". */
struct SCR_SYSVAR_SERVICES {
  const char* (*name)(int id);                                // VAR_/PREF_ name; null or "": no row
  SCR_SYSVAR_KIND (*kind)(int id);                            // null: NUMBER32
  bool (*setValueText)(int id, const QString& text, bool persist);
  void (*setValue)(int id, I64 value);                        // range check and named values apply
  void (*writeRaw)(int id, I64 value, int bytes);             // 4 or 8 bytes, no checks
  void (*markExplicitlySet)(int id, bool set);
  QString (*currentText)(int id);                             // text of the current value
  I64 (*currentValue)(int id);                                // current numeric value; null: 0
  // Runs Edit.Preference for the variable (false: id refused).
  bool (*editPreference)(int id, I64 value, bool persist, bool echo);
};
void SCR_SetSysVarServices(const SCR_SYSVAR_SERVICES* services);
const SCR_SYSVAR_SERVICES* SCR_GetSysVarServices();

// The clock, the closing test and one polling pass, through the services
// where they are installed (scrhost.cpp).
U64 SCR_NowMs();
// Asks whether to stop the running call of the named function; false when
// nobody can be asked. SCR_AskStopCode names other script code (a plug-in's)
// with a whole phrase.
bool SCR_AskStopScript(const QString& function, U32 seconds);
bool SCR_AskStopCode(const QString& what, U32 seconds);
bool SCR_AppClosing();
// The running script function has been stopped (the user said so, or no one
// could be asked); waits inside its commands end early.
bool SCR_StopRequested();
void SCR_WaitForEvents(int ms);
