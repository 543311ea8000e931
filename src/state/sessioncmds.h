// sessioncmds.h: the probe commands of the Exec group, each over the
// command's current invocation: a connect without the session's start-up
// (the project script's TargetConnect uses it), a hardware reset and a
// probe command line; and the device side of the session's connect,
// reset, resume and disconnect. The main window keeps the session's own
// start, stop and reset, whose steps follow its connect panel and menus,
// and whether a start-up is under way.
// GUI thread only.
#pragma once

#include <QString>

#include "foundation/types.h"

// byScript: the project script's TargetConnect runs; the connect is then
// reported like a session connect. The windows a session shows are made
// first (STATECMD_SERVICES.ensureSessionWindows).
void STATE_ExecConnect(bool byScript);
void STATE_ExecReset();
void STATE_ExecCmd();

// Posts a session job with its first parameter and flags at the type's
// default priority; false when the queue refused it.
bool STATE_SessionPost(int type, U64 param0, U32 flags = 0);
// The names Set.ConnectMode and Set.ResetMode take for the connect panel's
// and the reset panel's three modes (0 to 2).
QString STATE_ConnectModeName(int mode);
QString STATE_ResetModeName(int mode);

// A reset begins: the start-up variables are cleared.
void STATE_SessionResetBegins();
// The target resumes when connected and halted (the resume is announced first).
void STATE_SessionResume();
// The connect is done: the connect and start-up variables start over.
void STATE_SessionConnected();
// The log lines of a finished connect: the target and the probe's serial number.
void STATE_SessionConnectedLog();
// A disconnect is about to begin: start-up ends and the simple trace stops.
void STATE_SessionAboutToDisconnect();
// The disconnect is done: VAR_CONNECTED cleared and the log told.
void STATE_SessionDisconnected();
// The status bar's connection text: "Disconnected." or the interface speed.
QString STATE_ConnectionInfoText();
