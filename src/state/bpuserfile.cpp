// bpuserfile.cpp: the breakpoint lines of the project's user file (written
// and restored) and setting everything again after the program file was
// rebuilt, all on the session's store.
#include <QElapsedTimer>
#include <QMutexLocker>

#include "core/coremodule.h"
#include "core/instwalk.h"
#include "expr/expr_services.h"
#include "foundation/app/appvars.h"
#include "foundation/app/log.h"
#include "foundation/app/msgcatalog.h"
#include "foundation/text/str.h"
#include "project/userfile.h"
#include "state/bpedit.h"
#include "state/bpops.h"
#include "state/bpservices.h"
#include "state/bpstore.h"
#include "state/bpuserfile.h"

// ---- Writing ---------------------------------------------------------------------------

static CBreakpointState* _Store() { return CBreakpointState::Instance(); }

QStringList BP_GetBreakpointLines() {
  QStringList lines;
  for (const CBreakpoint& bp : BP_FilterNonDerived(_Store()->GetBreakpoints())) lines << bp.ToUserFileLine();
  for (const CWatchpoint& w : _Store()->Watchpoints()) lines << w.ToUserFileText();
  for (const TP& tp : _Store()->Tracepoints()) lines << TP_ToUserFileLine(tp);
  return lines;
}

QStringList BP_GetUserFileLines(const CUserFile& file) {
  const U32 flags = (U32)APPVAR_Get(PREF_SESSION_SAVE_FLAGS);
  QStringList lines;
  if (flags == 0xFFFFFFFFu || (flags & 8)) {
    // Breakpoints are not saved: the file keeps the lines it has.
    lines << file.GetLines(QStringLiteral("Breakpoint"));
    lines << file.GetLines(QStringLiteral("DataBreakpoint"));
    lines << file.GetLines(QStringLiteral("Tracepoint"));
  } else {
    lines = BP_GetBreakpointLines();
  }
  return lines;
}

// ---- Reading ---------------------------------------------------------------------------

static bool _HasKey(const QString& text, const char* key) {
  return text.startsWith(QLatin1String(key) + QLatin1Char('='));
}

// A restore's wait for the device timed out; the lines posted after that,
// stored at the end.
static bool _restoreTimedOut = false;
static QList<CBreakpoint> _restoreLater;

void BP_RestoreUserFile(const CUserFile& file) {
  _restoreTimedOut = false;
  _restoreLater.clear();
  for (const QString& line : file.GetLines(QString())) {
    const QString text = STR_UnquoteString(line).trimmed();
    BP_RestoreBreakpointLine(text);
    BP_RestoreWatchpointLine(text);
    BP_RestoreTracepointLine(text);
  }
  if (!_restoreLater.isEmpty()) {
    // A device that timed out once gets one more wait for everything posted
    // since; the properties follow the refresh after it.
    LOG_GuiWarning(QStringLiteral("Breakpoints restored without the device's confirmation: ") +
                   QString::number(_restoreLater.size()));
    if (CDevice* device = BP_Device()) {
      device->WaitForJobCompletionOrTO(JT_SET_BP, false, -1);
      device->WaitForJobCompletionOrTO(JT_SET_BPS, false, -1);
    }
    _Store()->Refresh();
    for (const CBreakpoint& r : _restoreLater) BP_UpdateBreakpoint(BP_MergeWithExisting(r));
    _restoreLater.clear();
  }
  _restoreTimedOut = false;
}

void BP_RestoreBreakpointLine(const QString& text) {
  if (!_HasKey(text, "Breakpoint")) return;
  CBreakpoint r(text);
  if (!r.HasLocation()) return;
  if (r.SrcLoc.IsValid()) {
    const CSrcLoc loc = BP_MoveToExecutableLine(r.SrcLoc);
    if (!loc.IsValid()) {
      // The line and the next 1000 have no code: the breakpoint is dropped,
      // and the user is told which one.
      char buf[256];
      LOG_GuiWarning(QString::fromUtf8(MSG_Format(155, buf, sizeof buf)) + QLatin1Char(' ') +
                     r.SrcLoc.ToFilePathText());
      return;
    }
    r.SrcLoc = loc;
    BP_SetBreakpointOnSrcLoc(loc, (BP_STATES)r.State, (BP_TYPES)r.PermittedType);
  } else {
    BP_PostSetBP(r.Address, (BP_STATES)r.State, (BP_TYPES)r.PermittedType);
  }
  if (_restoreTimedOut) {
    _restoreLater.append(r);
    return;
  }
  if (CDevice* device = BP_Device()) {
    // A running device that does not answer within the time-out is not
    // waited for again line by line.
    QElapsedTimer clock;
    clock.start();
    const bool a = device->WaitForJobCompletionOrTO(JT_SET_BP, false, -1) < 0;
    const bool b = device->WaitForJobCompletionOrTO(JT_SET_BPS, false, -1) < 0;
    if ((a || b) && device->isRunning() && clock.elapsed() >= CDevice::GetJobTimeout(JT_SET_BP)) _restoreTimedOut = true;
  }
  _Store()->Refresh();
  BP_UpdateBreakpoint(BP_MergeWithExisting(r));
}

CBreakpoint BP_MergeWithExisting(const CBreakpoint& r) {
  CBreakpoint existing = r.SrcLoc.IsValid() ? _Store()->GetSrcLocBreakpoint(r.SrcLoc) : _Store()->GetAddrBreakpoint(r.Address);
  if (!existing.HasLocation()) return r;
  existing.MergeDefaults(r);
  return existing;
}

void BP_RestoreWatchpointLine(const QString& text) {
  if (!_HasKey(text, "DataBreakpoint")) return;
  const CWatchpoint r = CWatchpoint::FromUserFileText(text);
  if (r.State != BP_STATE_UNKNOWN && r.Addr != ~0ull) BP_PostSetWatchpoints(QWatchpoints{r});
}

void BP_RestoreTracepointLine(const QString& text) {
  if (!_HasKey(text, "Tracepoint")) return;
  TP r = TP_FromUserFileLine(text);
  r.Handle = -1;
  if (TP_IsValid(r)) BP_ScheduleSetTracepoints(QTracepoints{r});
}

// ---- Reapplying after a rebuild --------------------------------------------------------

// The next known instruction start after a data address, within the core's
// longest instruction; the address itself when there is none.
static U64 _NextInstStart(U64 address) {
  if (address == ~0ull || !Core::IsDataAddr(address)) return address;
  const U32 align = EXPR_GetInstAlignment();
  for (U32 d = align; d <= 4; d += align)
    if (!Core::IsDataAddr(address + d)) return address + d;
  return address;
}

// Whether a breakpoint's line or instruction reads as it did when it was
// set. A record that never got the text (its document was not loaded then)
// has nothing to compare and counts as unchanged.
static bool _Unchanged(const CBreakpoint& r, const QString& now) {
  return r.SourceText.isEmpty() || now == r.SourceText;
}

void BP_ReapplyAll() {
  const QList<CBreakpoint> code = BP_FilterNonDerived(_Store()->GetBreakpoints());
  const QWatchpoints data = _Store()->Watchpoints();
  const QTracepoints trace = _Store()->Tracepoints();
  BP_ClearEverything();
  BP_ReapplyBreakpoints(code);
  BP_ReapplyWatchpoints(data);
  BP_ReapplyTracepoints(trace);
  BP_PostWriteVectorCatch(BP_GetVectorCatchMask());
}

void BP_ReapplyBreakpoints(const QList<CBreakpoint>& list) {
  for (const CBreakpoint& bp : list) {
    if (bp.SrcLoc.IsValid()) BP_ReapplySrcLocBreakpoint(bp);
    else BP_ReapplyAddrBreakpoint(bp);
  }
}

void BP_ReapplySrcLocBreakpoint(CBreakpoint r) {
  const CSrcLoc loc = BP_MoveToExecutableLine(r.SrcLoc);
  if (!loc.IsValid()) return;
  loc.GetDocumentText(true);
  const QString now = BP_SrcLineText(loc).simplified();
  r.SrcLoc = loc;
  const BP_STATES state = _Unchanged(r, now) ? (BP_STATES)r.State : BP_STATE_DISABLED;
  BP_SetBreakpointOnSrcLoc(loc, state, (BP_TYPES)r.PermittedType);
  BP_UpdateBreakpoint(r);
}

void BP_ReapplyAddrBreakpoint(CBreakpoint r) {
  const U64 a = _NextInstStart(r.Address);
  const QString now = INSTWALK_GetCachedText(r.Address).simplified();
  const BP_STATES state = _Unchanged(r, now) ? (BP_STATES)r.State : BP_STATE_DISABLED;
  r.Address = a;
  BP_PostSetBP(a, state, (BP_TYPES)r.PermittedType);
  BP_UpdateBreakpoint(r);
}

void BP_ReapplyWatchpoints(const QWatchpoints& list) {
  for (const CWatchpoint& w : list) {
    if (!w.SymbolName[0]) continue;
    const CWatchpoint n = CWatchpoint::FromExpression(w.GetSymbolName(), w.State, w.AccessType, w.AccessSize,
                                                      (U32)w.MatchValue, w.ValueMask);
    if (n.State != BP_STATE_UNKNOWN && n.Addr != ~0ull) BP_PostSetWatchpoint(n);
  }
}

void BP_ReapplyTracepoints(const QTracepoints& list) {
  for (TP tp : list) {
    const CSrcLoc loc = TP_GetSrcLoc(tp);
    if (loc.IsValid()) {
      const CSrcLoc moved = BP_MoveToExecutableLine(CSrcLoc(tp.File, tp.Line, tp.Column, 0));
      tp.File = moved.fileNo;
      tp.Line = moved.line;
      tp.Column = moved.column;
    } else if (tp.Addr != ~0ull) {
      tp.Addr = _NextInstStart(tp.Addr);
    }
    BP_PostSetTracepoint(tp);
  }
}
