// trust.h: whether the open project's script may run a program or load
// a native library. A project from someone else must not do either without
// the user's word: the user is asked once per project file (Yes, No, Always
// for its folder) and the answer is kept in the user's settings; without a
// screen only a trusted folder (a setting or the start-up option) allows it.
// The question goes to the user through STATECMD_SERVICES (canAsk,
// askTrustProject).
// Thread rule: GUI thread only.
#pragma once

#include <QString>
#include <QStringList>

// Whether what the running command is about to do ("run the program
// /bin/sh", "load the native library rtos.so") may go ahead. What is not
// called from the project's script (the user's console, an automation
// client) is the user's own and goes ahead. A refusal is logged, naming
// the project and what was refused; *why receives the command's error.
bool STATE_TrustMayRun(const QString& what, QString* why);

// The trusted folders: those of the start-up option, then those of the
// settings. A project in one of them or below is trusted.
QStringList STATE_TrustedFolders();
// Adds a folder to the settings' trusted folders (stored at once).
void STATE_TrustFolder(const QString& folder);
// Forgets the answers given in this session (settings stay).
void STATE_TrustForgetSession();
