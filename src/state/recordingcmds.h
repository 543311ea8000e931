// recordingcmds.h: the commands on the session's recordings, each over the
// command's current invocation: Timeline.Reset (every trace and sampling
// record, after the user agreed), Trace.Reset (the instruction trace) and
// OS.AddContextSwitchSymbol with the list it fills, which the timeline
// reads for the code addresses of task switches. They run whether or not a
// timeline or trace window exists; what they ask above goes through
// STATECMD_SERVICES.
// GUI thread only.
#pragma once

#include <QStringList>

// Texts of OS.AddContextSwitchSymbol, in command order: symbol names,
// expressions or numbers.
extern QStringList STATE_ContextSwitchSymbols;

// The probe's trace buffer flushed (when connected) and the stored
// instruction trace emptied; the views that show it are not told.
void STATE_ClearInstTrace();

void STATE_TimelineReset();
void STATE_TraceReset();
void STATE_OSAddContextSwitchSymbol();
