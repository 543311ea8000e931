// statecmds.h: what the commands below the windows ask of the windows, the
// dialogs and the other subsystems above them, as one table of narrow
// calls. src/app installs it; tests install recording fakes through
// TEST_ServicesGuard. A null slot means "none": the step that needs it is
// skipped, unless the slot says otherwise.
// GUI thread only.
#pragma once

#include <QList>
#include <QString>

#include "foundation/types.h"

// One memory range of a memory-mapped register or peripheral.
struct STATECMD_ADDR_RANGE {
  U64 addr;
  U64 size;
};

struct STATECMD_SERVICES {
  // True while the program closes: waits end, script calls are refused.
  // Null: never.
  bool (*shuttingDown)();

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

  // ---- the project file ----
  // The project saved under a path as the main window saves it (its recent
  // projects and title follow); negative on failure. Null: the project
  // saves itself.
  int (*saveProjectFile)(const QString& path);

  // ---- the first register window's register description ----
  // True when it knows the name (case-insensitive); false without a window.
  bool (*hasRegister)(const QString& name);
  // 1 with *value on success; anything else is a failure.
  int (*readRegister)(const QString& name, U64* value);
  // 1 when the write was posted.
  int (*writeRegister)(const QString& name, U64 value);
  // The memory ranges of a register, cluster or peripheral; empty when it
  // is unknown or not memory-mapped.
  QList<STATECMD_ADDR_RANGE> (*registerAddrRanges)(const QString& name);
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

  // ---- projects ----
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
  // Whether the program file the user picked is downloaded to the started
  // target (asked). Null: not.
  bool (*askDownloadProgramFile)();
  // While another message box is open, the question whether the changed
  // program file is reopened waits until it closes: true when deferred.
  bool (*deferProgramReloadQuestion)();
  // Asks whether the program file changed on disk is reopened: 1 yes.
  // Null: no.
  int (*askReloadProgramFile)();

  // ---- the project trust question ----
  // Whether a question can be put to the user now (a screen, no test
  // hook refusing). Null: never, the trust check refuses without asking.
  bool (*canAsk)();
  // Asks whether the project may do what it is about to; 0 No, 1 Yes,
  // 3 Always (for its folder), negative: not answered.
  int (*askTrustProject)(const QString& projectFile, const QString& folder, const QString& what);

  // ---- the session's start, stop and reset ----
  // Whether the session starts with the source documents as they are: the
  // source window marks whether they match the program and asks about
  // edited ones; false when the user declined. Null: yes.
  bool (*confirmStartWithSources)();
  // The Connect menu opens (the connect panel's button was pressed).
  void (*showConnectMenu)();
  // The status bar's connection text.
  void (*setConnectionInfo)(const QString& text);
  // The status bar's progress display ends.
  void (*endProgress)();
  // The tab bars of the docked windows follow the connection.
  void (*updateTabBars)();
  // The OS plug-in's end of the debug session, before a disconnect.
  void (*debugEnding)();
  // The main window's close goes on once the session stopped (queued).
  void (*closeMainWindow)();

  // ---- the start-up and downloads ----
  // The core's exception dialog, when the core reports an exception and
  // the dialog is not turned off.
  void (*showTargetException)();
  // An information box with an OK button.
  void (*inform)(const QString& title, const QString& text);
  // The core's instruction alignment (below 1 counts as 1). Null: 2.
  int (*instructionAlignment)();
  // The dialog of a failed download's error code.
  void (*showDownloadFailed)(int error);
  // A download finished: the OS plug-in's session starts over.
  void (*downloadFinished)();
  // The load address of a raw binary program file asked for: 1 with
  // *address, 0 cancelled, -1 nobody can be asked. Null: -1.
  int (*askBinaryLoadAddress)(const QString& path, I64* address);
  // An ELF file is read (true) or done (false): the wait cursor shows, the
  // download-and-reset entry waits for the file.
  void (*readingProgram)(bool reading);
  // ---- a project's load ----
  // The wait cursor shows (true) or goes (false).
  void (*busy)(bool on);
  // The connect and reset panels show the modes of the system variables.
  void (*modesChanged)();
  // The core's default register description is added when the project
  // has none and a register window shows it.
  void (*loadDefaultCpuRegisterSet)();

  // ---- the recordings ----
  // Asks whether all trace and sampling data are reset: 1 yes. Null: no.
  int (*askResetRecordedData)();
  // Every trace and sampling record cleared: through the timeline window
  // where there is one, else the stores, the trace and the code profile.
  void (*resetRecordedData)();
  // The instruction trace cleared with the views that show it. Null:
  // STATE_ClearInstTrace.
  void (*resetInstTrace)();
};
void STATECMD_SetServices(const STATECMD_SERVICES* services);
const STATECMD_SERVICES* STATECMD_GetServices();  // never null: an empty table when none is installed

// The installed shuttingDown slot; false without one.
bool STATECMD_ShuttingDown();
