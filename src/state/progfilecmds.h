// progfilecmds.h: the File commands that open files (File.Open routing a
// file by its kind, File.Load opening a program to download it,
// File.OpenRecentProgram) over their commands' invocations, and the
// session's record of how the program file now opening was asked for,
// which decides whether a connected target is reset or downloaded once the
// program is open. What needs a window (the file dialog, the question of a
// file's kind, the main window's program and project opening) goes through
// STATECMD_SERVICES.
// GUI thread only.
#pragma once

#include <QString>

#include "foundation/types.h"

// How the program file now opening was asked for.
struct STATE_PROGRAM_OPEN {
  U32 flags = 0;                   // STATE_OPEN_* bits
  bool downloadAfterOpen = false;  // File.Load: download the file once it is open
  QString lastFile;                // the program file opened last
};
enum : U32 {
  STATE_OPEN_INTERACTIVE = 1u << 0,  // picked by the user: ask whether to download
  STATE_OPEN_RELOADED = 1u << 1,     // reopened after a change on disk
};
STATE_PROGRAM_OPEN& STATE_ProgramOpen();

// What a connected target does once a program file is open.
enum STATE_AFTER_OPEN {
  STATE_AFTER_OPEN_READY,     // nothing: the status shows ready
  STATE_AFTER_OPEN_NOTHING,   // nothing, the status left as it is
  STATE_AFTER_OPEN_DOWNLOAD,  // the built-in download of the file
  STATE_AFTER_OPEN_RESET,     // a reset of the target
};
// The step after the program file at path opened (elf: an ELF file;
// opened: the reader took it). Asks through askDownloadProgramFile when
// the user picked the file in a started session. Clears the record and
// remembers the file as the last one.
STATE_AFTER_OPEN STATE_ProgramOpened(const QString& path, bool elf, bool opened, bool connected);

// Once the program file at path is announced: the time its opening took
// and its segments in the log (an ELF file the reader took; its source
// paths are tracked from the load, STATE_LoadElfProgram); then the step
// STATE_ProgramOpened decides for a connected target taken (the status
// shows ready, the download of the file, or a reset).
void STATE_ProgramFileReport(const QString& path);
void STATE_ProgramFileNextStep(const QString& path);

// The program file changed on disk since it was opened (or disappeared):
// asked once per change whether it is reopened, File.Open reopening it on
// yes. The answer; -1 when nothing was asked (no change, a question open,
// or deferred until the open message box closes).
int STATE_CheckProgramFileModified();

// A file opened by its kind: a project, a program file, a snapshot, or a
// source document; a file without suffix that no program names is asked
// about. The reason it was not opened, empty when it was (or a cancel
// aborted File.Open).
QString STATE_OpenFile(const QString& path);

// File.Open, File.Load (path, address), File.OpenRecentProgram (index;
// fromMenu: a recent-programs menu entry fired it, picked its path).
void STATE_FileOpen();
void STATE_FileLoad();
void STATE_FileOpenRecent(bool fromMenu, const QString& picked);
