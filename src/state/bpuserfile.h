// bpuserfile.h: the breakpoint lines of the project's user file, written
// from and restored into the session's store, and setting every breakpoint
// again after the program file was rebuilt. Neither needs a window.
// Thread rule: GUI thread only.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "state/bprecord.h"
#include "state/bptracepoint.h"
#include "state/bpwatchpoint.h"

class CUserFile;

// One line per code breakpoint (the derived ones not), data breakpoint and
// tracepoint of the store.
QStringList BP_GetBreakpointLines();
// The lines to write: the store's, or the file's own breakpoint lines while
// the session-save preference keeps breakpoints out.
QStringList BP_GetUserFileLines(const CUserFile& file);
// Sets every breakpoint, data breakpoint and tracepoint line of the file.
void BP_RestoreUserFile(const CUserFile& file);
void BP_RestoreBreakpointLine(const QString& text);
void BP_RestoreWatchpointLine(const QString& text);
void BP_RestoreTracepointLine(const QString& text);
// A restored record with the properties of the store's record at its place
// kept where the line gives none.
CBreakpoint BP_MergeWithExisting(const CBreakpoint& r);

// After a rebuild of the program: everything cleared and set again, a
// breakpoint whose line or instruction reads differently now disabled.
void BP_ReapplyAll();
void BP_ReapplyBreakpoints(const QList<CBreakpoint>& list);
void BP_ReapplySrcLocBreakpoint(CBreakpoint r);
void BP_ReapplyAddrBreakpoint(CBreakpoint r);
void BP_ReapplyWatchpoints(const QWatchpoints& list);
void BP_ReapplyTracepoints(const QTracepoints& list);
