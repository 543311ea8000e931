// crash.h: the crash-dump handler: on a fatal signal or std::terminate it
// writes a small text dump into the per-user data folder, starts our own
// executable to tell the user where it is, and lets the process die.
#pragma once

// Creates the dump folder and installs the handler. With startNotifier the
// handler starts "<executable> --crash-report <dump path>" after writing.
void APP_InstallCrashHandler(bool startNotifier = true);
// Test seam: with false, no later install starts the notifier (a test
// binary must not start itself again).
void APP_EnableCrashNotifier(bool enabled);
// Restores the handlers that were in place before.
void APP_UninstallCrashHandler();
// The path the next dump will be written to (fixed at install time).
const char* APP_GetCrashDumpPath();

// Called by the handler after the dump was written (async-signal-safe):
// starts the notifier when enabled. Always returns false, so the fault is
// left to the system's default action.
bool APP_OnCrashDumpWritten(const char* dumpFolder, const char* dumpId, void* context, void* exceptionInfo,
                            void* assertionInfo, bool succeeded);

// The option that starts the executable as the crash notifier (src/app).
#define APP_CRASH_REPORT_OPTION "--crash-report"
