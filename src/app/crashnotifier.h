// crashnotifier.h: the notifier mode of the executable, started by the
// crash handler with "--crash-report <dump path>" after a fatal fault.
// Runs in a process of its own, on its GUI thread.
#pragma once

// Shows the crash message and copies the dump path to the clipboard on OK.
// Returns the exit code.
int APP_RunCrashNotifier(int& argc, char** argv);
