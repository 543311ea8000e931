// bpops.cpp: device jobs of breakpoints, data breakpoints and tracepoints,
// their pending count, and location texts.
#include "state/bpops.h"

#include <QMap>
#include <QMutexLocker>
#include <QSet>
#include <algorithm>
#include <cstring>

#include "expr/expression.h"
#include "expr/symbol.h"
#include "foundation/app/msgcatalog.h"
#include "proginfo/proginfo.h"
#include "state/bpservices.h"

// Turns lists and addresses into device jobs and keeps track of those still running, and resolves
// source lines and location texts to code. The posting functions all end in BP_PostCounted, which
// raises the counters; BP_OnJobFinished has to be called once for each finished job to lower them
// again. BP_ClearPendingAt reads the same bookkeeping. The counters have no lock and depend on
// staying on one thread, while several of the lookups take the program information's mutex.
I32 PendingBreakpointJobs = 0;

namespace {
// Clears of code breakpoints posted and not finished yet: by address, and
// clears of them all.
QMap<U64, I32> _pendingClears;
// A count and not a flag, because a second clear of all can be posted before the first has
// finished.
I32 _pendingClearAlls = 0;

// Called with 1 at the post and -1 at the finish or refusal. Two clears of one address bring its
// entry to 2; the first finish leaves 1 and the second removes it, so the presence of an entry
// alone means a clear is pending.
void _CountClear(const DEVICE_JOB& job, I32 by) {
  if (job.JobType == JT_CLEAR_ALL_BPS) {
    _pendingClearAlls = std::max(0, _pendingClearAlls + by);
  } else if (job.JobType == JT_CLEAR_BP) {
    const I32 n = _pendingClears.value(job.Param0) + by;
    if (n > 0) _pendingClears.insert(job.Param0, n);
    else _pendingClears.remove(job.Param0);
  }
}
}  // namespace

bool BP_IsCountedJob(int type) {
  // Depends on the order of the job type enumerators: a type inserted inside either range becomes
  // counted and must then be posted through BP_PostCounted.
  return (type >= JT_SET_BP && type <= JT_CLEAR_ALL_BPS) || (type >= JT_SET_WPS && type <= JT_CLEAR_ALL_TPS);
}

void BP_OnJobFinished(const DEVICE_JOB* job) {
  if (!job || !BP_IsCountedJob(job->JobType)) return;
  PendingBreakpointJobs--;
  _CountClear(*job, -1);
}

bool BP_ClearPendingAt(U64 address) { return _pendingClearAlls > 0 || _pendingClears.contains(address); }

CDevice* BP_Device() { return CDevice::Instance(); }

int BP_PostCounted(DEVICE_JOB* job) {
  CDevice* device = BP_Device();
  if (!device) {
    // No device takes over the job, so its buffers are released here.
    JOB_FreeDynParams(job);
    return -1;
  }
  PendingBreakpointJobs++;
  // ScheduleJob receives a pointer to the job. The copy makes sure that the undo after a refusal
  // uses the same type and address as the raise.
  const DEVICE_JOB asked = *job;
  _CountClear(asked, 1);
  const int result = device->ScheduleJob(job, 3);
  // A refused job never finishes, so it must not stay counted.
  if (result < 0) {
    PendingBreakpointJobs--;
    _CountClear(asked, -1);
  }
  return result;
}

// A job whose buffer 0 holds `bytes` of data.
static int _PostWithBuffer(int type, U64 count, const void* data, size_t bytes, U64 p1 = 0, U64 p2 = 0) {
  DEVICE_JOB job{};
  job.JobType = type;
  job.Param0 = count;
  job.Param1 = p1;
  job.Param2 = p2;
  if (CDevice* device = BP_Device()) {
    // The data is copied into the job's own buffer, so the caller's list may be gone by the time
    // the job runs.
    if (device->AllocJobParam(&job, 0, (U32)bytes) == 0 && job.DynParam0) memcpy(job.DynParam0, data, bytes);
  }
  return BP_PostCounted(&job);
}

static int _PostPlain(int type, U64 p0 = 0, U64 p1 = 0, U64 p2 = 0) {
  DEVICE_JOB job{};
  job.JobType = type;
  job.Param0 = p0;
  job.Param1 = p1;
  job.Param2 = p2;
  return BP_PostCounted(&job);
}

QList<U64> BP_GetSrcLocCodeAddrs(const CSrcLoc& loc) {
  QList<U64> out;
  if (!loc.IsValid()) return out;
  QMutexLocker lock(&ProgramInfoMutex);
  QList<U64> starts;
  for (U64 address : ELF_GetSrcLineAddrs(CSrcLoc(loc.fileNo, loc.line)))
    if (ELF_IsLineStartAddr(address)) starts.append(address);
  // Sorted because the loop below keeps the first address it meets in a function. Starts at 0x100
  // and 0x140 in one function and 0x200 in another leave 0x100 and 0x200.
  std::sort(starts.begin(), starts.end());
  // A line whose code the compiler split (a loop's head and its back jump)
  // stops once per pass: its first statement address in each function or
  // inlined instance of it.
  QSet<ELF_SYM_HANDLE> seen;
  for (U64 address : starts) {
    const ELF_SYM_HANDLE func = ELF_GetFuncAtAddr(address);
    // Addresses outside any known function have no handle to compare, so they are all kept.
    if (func && seen.contains(func)) continue;
    if (func) seen.insert(func);
    // A function's opening line stops where its body begins.
    out.append(ELF_GetLineBreakAddr(address));
  }
  return out;
}

int BP_PostSetBP(U64 address, BP_STATES state, BP_TYPES type) {
  // States above BP_STATE_ON_HIDDEN are not sent, and neither are negative ones, which the
  // unsigned cast makes large. The result is then 0, not an error.
  if ((U32)state > BP_STATE_ON_HIDDEN) return 0;
  return _PostPlain(JT_SET_BP, address, (U64)(I64)(I32)state, (U64)(I64)(I32)type);
}

int BP_PostSetWatchpoints(const QWatchpoints& list) {
  if (list.isEmpty()) return 0;
  return _PostWithBuffer(JT_SET_WPS, (U64)list.size(), list.constData(), sizeof(CWatchpoint) * (size_t)list.size());
}

int BP_PostClearWatchpoints(const QWatchpoints& list) {
  if (list.isEmpty()) return 0;
  return _PostWithBuffer(JT_CLEAR_WPS, (U64)list.size(), list.constData(), sizeof(CWatchpoint) * (size_t)list.size());
}

int BP_PostSetWatchpoint(const CWatchpoint& wp) { return BP_PostSetWatchpoints(QWatchpoints{wp}); }

int BP_PostClearAllWatchpoints() { return _PostPlain(JT_CLEAR_ALL_WPS); }

int BP_ScheduleSetTracepoints(const QTracepoints& list) {
  if (list.isEmpty()) return 0;
  return _PostWithBuffer(JT_SET_TPS, (U64)list.size(), list.constData(), sizeof(TP) * (size_t)list.size());
}

int BP_PostClearTracepoints(const QTracepoints& list) {
  if (list.isEmpty()) return 0;
  return _PostWithBuffer(JT_CLEAR_TPS, (U64)list.size(), list.constData(), sizeof(TP) * (size_t)list.size());
}

int BP_PostSetTracepoint(const TP& tp) { return BP_ScheduleSetTracepoints(QTracepoints{tp}); }

int BP_PostClearAllTracepoints() { return _PostPlain(JT_CLEAR_ALL_TPS); }

// ---- Location texts --------------------------------------------------------------------

CSrcLoc BP_MoveToExecutableLine(const CSrcLoc& loc) {
  QMutexLocker lock(&ProgramInfoMutex);
  // A modified document may no longer match the line table, so its line is taken as it stands.
  if (BP_IsDocumentModified(loc.fileNo)) return loc;
  if (ELF_IsCodeLine(CSrcLoc(loc.fileNo, loc.line))) return loc;
  for (U32 line = loc.line + 1; line <= loc.line + 1000; line++) {
    const CSrcLoc candidate(loc.fileNo, line);
    if (ELF_IsCodeLine(candidate)) return ELF_GetSrcLocAtAddr(ELF_GetSrcLineAddr(candidate));
  }
  return CSrcLoc();
}

CSrcLoc BP_ParseSrcLocDescriptor(const QString& text, QString* error) {
  error->clear();
  CSrcLoc loc = CSrcLoc::Resolve(text, true);
  char buf[256];
  if (loc.status == 0) {
    // A function's name stands for the line its body begins on, where a
    // breakpoint on the function stops.
    const U64 start = ELF_GetLocationTextAddr(text), body = ELF_GetNamedFuncBreakAddr(text, start);
    if (body != start && ELF_HasSrcLocAtAddr(body)) loc = ELF_GetSrcLocAtAddr(body);
    CSrcLoc at = loc;
    at.status = 0;
    const CSrcLoc result = BP_MoveToExecutableLine(at);
    if (!result.IsValid()) *error = QString::fromUtf8(MSG_Format(155, buf, sizeof buf));
    return result;
  }
  // Failure statuses 1 to 5 select messages 162 to 166. The location goes back with its status
  // still set, so the caller can test either that or the error text.
  if (loc.status >= 1 && loc.status <= 5) *error = QString::fromUtf8(MSG_FormatText(161 + loc.status, buf, sizeof buf));
  return loc;
}

U64 BP_GetAddressOfText(const QString& text) {
  CExpression expr;
  U64 address = ~0ull;
  // The text is tried as an expression first and as a location only if that yields no address. The
  // last step moves a function's name from its entry to the address where its body begins.
  if (expr.Parse(text) == 0 && expr.Evaluate(CSrcLoc()) >= 0) address = expr.GetResult().GetAddress();
  if (address == ~0ull) address = ELF_GetLocationTextAddr(text);
  return ELF_GetNamedFuncBreakAddr(text, address);
}
