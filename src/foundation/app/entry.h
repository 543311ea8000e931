// entry.h: the program entry: start-up in its fixed order, the Qt event
// loop, and shut-down.
#pragma once

// Runs the program and returns the exit code of the Qt event loop (or of
// the crash notifier when started in that mode).
int APP_Main(int& argc, char** argv);
