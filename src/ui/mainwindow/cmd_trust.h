// cmd_trust.h: the main window's names of the project trust check, which
// the session's state holds (src/state/trust.h): whether the open project's
// script may run a program or load a native library.
// Thread rule: GUI thread only.
#pragma once

#include <QString>
#include <QStringList>

#include "state/trust.h"

inline bool MWTRUST_MayRun(const QString& what, QString* why) { return STATE_TrustMayRun(what, why); }
inline QStringList MWTRUST_TrustedFolders() { return STATE_TrustedFolders(); }
inline void MWTRUST_TrustFolder(const QString& folder) { STATE_TrustFolder(folder); }
inline void MWTRUST_ForgetSession() { STATE_TrustForgetSession(); }
