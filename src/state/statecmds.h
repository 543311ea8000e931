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
  // While a session runs: asks to stop it; when the user agrees, the
  // session is stopped and its disconnect opens the project.
  void (*openProjectAfterStop)(const QString& path);
  // Asks whether unsaved project changes are saved first; 2 is cancel.
  // Null: nothing to ask.
  int (*querySaveProjectChanges)();
  // A running session stopped on the user's request (the disconnect
  // completes later); false when the user declined. Null: declined.
  bool (*stopSessionOnRequest)();
  // The project changed: the window's title and actions follow.
  void (*projectChanged)();

  // ---- opening files ----
  // The open-file dialog, starting in the folder File > Open remembers:
  // the chosen path, empty when cancelled. Null: cancelled.
  QString (*askOpenFile)(const QString& caption, const QString& filter);
  // The program file opened as the main window opens it (recent list,
  // title, the windows told); the reason it was not, empty when it was.
  QString (*openProgramFile)(const QString& path);
  // The load address of the next raw binary program file (-1: asked).
  void (*setProgramLoadAddress)(I64 address);
  // A source document opened and shown.
  void (*openDocument)(const QString& path);
  // Whether a file of unknown kind opens as a source (1) or a program (0);
  // -1: nobody can be asked; anything else cancels. Null: -1.
  int (*askSourceOrBinary)(const QString& question);
  // The recent program at an index, empty when there is none.
  QString (*recentProgram)(int index);
  // Whether the program file the user picked is downloaded to the started
  // target (asked). Null: not.
  bool (*askDownloadProgramFile)();
  // While another message box is open, the question whether the changed
  // program file is reopened waits until it closes: true when deferred.
  bool (*deferProgramReloadQuestion)();
  // Asks whether the program file changed on disk is reopened: 1 yes.
  // Null: no.
  int (*askReloadProgramFile)();
};
void STATECMD_SetServices(const STATECMD_SERVICES* services);
const STATECMD_SERVICES* STATECMD_GetServices();  // never null: an empty table when none is installed
