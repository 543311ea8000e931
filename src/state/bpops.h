// bpops.h: the posting side of the breakpoint subsystem: the device jobs
// that carry code breakpoints, data breakpoints and tracepoints to the
// device thread, the count of those not finished yet, the code addresses of
// a source line, and the parsing of location texts.
// Thread rule: GUI thread only.
#pragma once

#include <QList>
#include <QString>

#include "device/device.h"
#include "proginfo/srcloc.h"
#include "state/bptracepoint.h"
#include "state/bpwatchpoint.h"

// Breakpoint, data-breakpoint and tracepoint jobs posted and not finished:
// raised just before each counted post (and lowered again at once when the
// device refuses it), lowered when the job's completion event arrives.
extern I32 PendingBreakpointJobs;
// Lowers the count for a finished job of a counted type.
void BP_OnJobFinished(const DEVICE_JOB* job);
bool BP_IsCountedJob(int type);
// A clear of the code breakpoint at the address (or of them all) was posted
// and has not finished: the store still shows the breakpoint the device has
// until then.
bool BP_ClearPendingAt(U64 address);

// The device the jobs go to; null (nothing posted) before one exists.
CDevice* BP_Device();
// Posts a counted job: raises the count, posts, lowers it when refused.
// Returns the post's result (negative when refused or without a device).
int BP_PostCounted(DEVICE_JOB* job);

// The code addresses at which a source line begins, in the program
// information's order.
QList<U64> BP_GetSrcLocCodeAddrs(const CSrcLoc& loc);

int BP_PostSetBP(U64 address, BP_STATES state, BP_TYPES type);
int BP_PostSetWatchpoints(const QWatchpoints& list);
int BP_PostClearWatchpoints(const QWatchpoints& list);
int BP_PostSetWatchpoint(const CWatchpoint& wp);
int BP_PostClearAllWatchpoints();
int BP_ScheduleSetTracepoints(const QTracepoints& list);
int BP_PostClearTracepoints(const QTracepoints& list);
int BP_PostSetTracepoint(const TP& tp);
int BP_PostClearAllTracepoints();

// A location descriptor as the best executable source line; *error gets
// the message text (empty on success).
CSrcLoc BP_ParseSrcLocDescriptor(const QString& text, QString* error);
// The line itself when it has code (or its document is modified), else the
// next line with code within 1000 lines; all zero when there is none.
CSrcLoc BP_MoveToExecutableLine(const CSrcLoc& loc);
// The address an expression or location text stands for; -1 when none.
U64 BP_GetAddressOfText(const QString& text);
