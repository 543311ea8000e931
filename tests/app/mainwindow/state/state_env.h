// state_env.h: the one main window of the test process, built and shown by
// main() before any test runs, and helpers that run the program's event loop
// until a condition holds.
#pragma once

#include <QString>
#include <functional>

#include "foundation/types.h"

class CMainWindow;

CMainWindow* STATE_MainWindow();
// Runs Qt's events until done() holds; false after timeoutMs.
bool STATE_WaitFor(const std::function<bool()>& done, int timeoutMs = 20000);
// Runs a console line as the console window would and gives the command's
// result; *error gets its error text.
I64 STATE_RunLine(const QString& line, QString* error = nullptr);
// Runs a command with argument texts as a script call stores them (no type
// check by the console parser) and gives its result; *error gets its error.
I64 STATE_Exec(const QString& name, const QStringList& args, QString* error = nullptr);
// Ends the core plug-in a test initialised when the guard goes, so that the
// next test in the process starts without one, as the first test does.
struct STATE_CorePluginGuard {
  STATE_CorePluginGuard() = default;
  STATE_CorePluginGuard(const STATE_CorePluginGuard&) = delete;
  STATE_CorePluginGuard& operator=(const STATE_CorePluginGuard&) = delete;
  ~STATE_CorePluginGuard();
};
