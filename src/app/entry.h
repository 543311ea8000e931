// entry.h: the program entry: start-up in its fixed order, the Qt event
// loop, and shut-down, with the start-up trace that tests read.
// GUI thread only (the thread that runs main).
#pragma once

#include <QStringList>

// Runs the program and returns the exit code of the Qt event loop (or of
// the crash notifier when started in that mode).
int APP_Main(int& argc, char** argv);

// Start-up trace: every step of the program entry, the main window's
// included, reports here, so a test can check the order of start-up and
// shut-down. Null observer: no trace.
typedef void (*APP_STARTUP_OBSERVER)(const char* step);
void APP_SetStartupObserver(APP_STARTUP_OBSERVER observer);
void APP_TraceStartup(const char* step);

// The program file the start-up will open, told from the command line
// before anything runs (the start-up reads it while the window is made);
// empty where it cannot be told. The arguments leave out the program path.
struct CMDLINE_OPTIONS;
QString APP_StartupProgramGuess(const QStringList& args, const CMDLINE_OPTIONS& options);
