// cmdstate.h: the run-time side of the records (bound action, enabled
// marker, invocation slot); shared by the files of the command layer only.
// Thread rule: GUI thread only.
#pragma once

#include <QAction>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "foundation/types.h"

struct CMD_RUNSTATE {
  QPointer<QAction> action;  // bound action; null again once it is destroyed
  bool enabled = false;      // enabled marker; only it decides whether the command runs
  bool hasArgs = false;      // an argument list is stored
  bool aborted = false;      // the abort mark, replacing the arguments
  QStringList args;          // argument texts of the current invocation
  QString error;             // error text of the current invocation
};

// The state of a command, null for an id outside 0 .. 425.
CMD_RUNSTATE* CMD_RunState(I32 id);
// The state of a command that has a bound action (an invocation slot), else null.
CMD_RUNSTATE* CMD_Slot(I32 id);
