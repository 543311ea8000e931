// sessioncmds.h: the probe commands of the Exec group, each over the
// command's current invocation: a connect without the session's start-up
// (the project script's TargetConnect uses it), a hardware reset and a
// probe command line. The main window keeps the session's own start, stop
// and reset, whose steps follow its connect panel and menus.
// GUI thread only.
#pragma once

// byScript: the project script's TargetConnect runs; the connect is then
// reported like a session connect. The windows a session shows are made
// first (STATECMD_SERVICES.ensureSessionWindows).
void STATE_ExecConnect(bool byScript);
void STATE_ExecReset();
void STATE_ExecCmd();
