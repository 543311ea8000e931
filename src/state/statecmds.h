// statecmds.h: what the commands below the windows ask of the windows and
// the other subsystems above them, as one table of narrow calls. src/app
// installs it; tests install recording fakes through TEST_ServicesGuard.
// A null slot means "none": the step that needs it is skipped, unless the
// slot says otherwise.
// GUI thread only.
#pragma once

#include <QString>

#include "foundation/types.h"

struct STATECMD_SERVICES {
  // ---- files found on this machine ----
  // The windows that show resolved files (the source files list, the
  // source window's documents) look again for the files not found.
  void (*refreshResolvedFiles)();
  // Console and terminal log files: a path opens one there (truncated), an
  // empty path closes it.
  void (*setConsoleLogFile)(const QString& path);
  void (*setTerminalLogFile)(const QString& path);

  // ---- running programs ----
  // Whether what the running command is about to do ("run the program
  // /bin/sh") may go ahead; a refusal is logged and *why receives the
  // command's error. Null: nothing is run.
  bool (*mayRun)(const QString& what, QString* why);
  // The clock of the waits, in milliseconds; null: the system clock.
  I64 (*nowMs)();
  // The program is ending: waits give up. Null: never.
  bool (*shuttingDown)();

  // ---- the project file ----
  // The project saved under a path as the main window saves it (its recent
  // projects and title follow); negative on failure. Null: the project
  // saves itself.
  int (*saveProjectFile)(const QString& path);

  // ---- the project trust question ----
  // Whether a question can be put to the user now (a screen, no test
  // hook refusing). Null: never, the trust check refuses without asking.
  bool (*canAsk)();
  // Asks whether the project may do what it is about to; 0 No, 1 Yes,
  // 3 Always (for its folder), negative: not answered.
  int (*askTrustProject)(const QString& projectFile, const QString& folder, const QString& what);
};
void STATECMD_SetServices(const STATECMD_SERVICES* services);
const STATECMD_SERVICES* STATECMD_GetServices();  // never null: an empty table when none is installed
