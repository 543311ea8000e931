// processcmds.h: the external-program command and the runs it makes: a
// program on a task thread of its own, its output lines passed to the log
// while events keep running.
// GUI thread only.
#pragma once

#include <QString>

// Starts a program; a time-out of 0 starts it detached (0), else as
// STATE_ExecProcessAndWait.
int STATE_ExecProcess(const QString& program, const QString& arguments, int timeoutMs);
// Runs a program and waits for it: its exit code, -1 when it did not start,
// -2 when the time-out passed (or the program is ending) and it was ended.
int STATE_ExecProcessAndWait(const QString& program, const QString& arguments, int timeoutMs);
// Process.Exec over its command's invocation.
void STATE_ProcessExec();
