// device.cpp: the device object, its job table rules, the job queue with its
// waits, the device thread's run loop and the job dispatcher.
#include "device/device.h"

#include <QCoreApplication>
#include <algorithm>
#include <array>
#include <QMutexLocker>
#include <QString>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

#include "device/devevt.h"
#include "device/probeapi.h"
#include "device/probelib.h"
#include "foundation/app/log.h"

namespace {

DEVICE_SERVICES _services{};
std::mutex _servicesMu;
std::atomic<CDevice*> _instance{nullptr};
std::atomic<Qt::HANDLE> _deviceThreadId{nullptr};

// The ring of device-made jobs: its next-slot index is program-wide.
std::mutex _ownRingMu;
U32 _ownRingNext = 0;

const char* const JOB_TYPE_NAMES[JT_LAST + 1] = {
    "Unknown", "JT_CONNECT", "JT_DISCONNECT", "JT_RESET", "Unknown", "JT_HALT", "JT_CONTINUE",
    "JT_STEP_INST", "JT_STEP_INTO", "JT_STEP_OVER", "JT_STEP_OUT", "Unknown", "JT_RUN_TO",
    "JT_EXEC_VEXO_CMD", "JT_SET_BP", "JT_SET_BPS", "JT_CLEAR_BP", "JT_CLEAR_BPS", "JT_CLEAR_ALL_BPS",
    "JT_RESET_BPS", "JT_SET_WPS", "JT_CLEAR_WPS", "JT_CLEAR_ALL_WPS", "JT_SET_TPS", "JT_CLEAR_TPS",
    "JT_CLEAR_ALL_TPS", "JT_RESET_TPS", "JT_WRITE_VECTOR_CATCH", "JT_READ_REGS", "JT_WRITE_REGS",
    "JT_READ_SYS_REG", "JT_WRITE_SYS_REG", "JT_BEGIN_DOWNLOAD", "JT_END_DOWNLOAD", "JT_READ_MEM",
    "JT_WRITE_MEM", "JT_WRITE_MEM_MULTIPLE", "JT_READ_BYTE", "JT_WRITE_BYTE", "JT_ERASE_CHIP",
    "JT_START_SIMPLE_TRACE", "JT_STOP_SIMPLE_TRACE", "JT_READ_SIMPLE_TRACE", "JT_READ_INST_STATS",
    "JT_FLUSH_STRACE_BUFFER", "JT_START_SWO_TRACE", "JT_STOP_SWO_TRACE", "JT_READ_SWO_TRACE",
    "JT_SWO_GET_COMPAT_SPEEDS", "JT_START_QVT", "JT_STOP_QVT", "JT_FLUSH_QVT", "JT_READ_QVT",
    "JT_WRITE_QVT", "JT_START_HSS", "JT_STOP_HSS", "JT_READ_HSS", "JT_START_POWER_TRACE",
    "JT_STOP_POWER_TRACE", "JT_READ_POWER_TRACE", "JT_FLUSH_POWER_TRACE", "JT_CONFIGURE",
    "JT_SET_CONFIG_PARAM", "JT_GET_DEVICE_INFO", "JT_MEASURE_CORE_SPEED", "JT_RESET_EXEC_STATE",
    "JT_SET_EXEC_STATE", "Unknown", "Last"};

bool _In(int type, std::initializer_list<int> list) {
  for (int t : list)
    if (t == type) return true;
  return false;
}

bool _IsStepOrRunControl(int type) {
  return _In(type, {JT_RESET, JT_HALT, JT_CONTINUE, JT_STEP_INST, JT_STEP_INTO, JT_STEP_OVER, JT_STEP_OUT});
}

// The generation of a job queued for a state that is over already.
constexpr U64 _EARLIER_STATE = ~0ull;

// The probe commands that set up the probe's trace or pre-read code into its
// trace cache: they leave the target's execution alone.
const char* const _TRACE_SETUP_CMDS[] = {"SetQVTAddr",        "SetQVTSearchRanges", "ReadIntoTraceCache",
                                         "TraceSampleAdjust", "PortWidth",          "TRACE_SetEnableTimestamps",
                                         "SelectTraceSource"};

bool _IsTraceSetupCmd(const U8* text, U32 size) {
  if (!text) return false;
  U32 n = 0;
  while (n < size && text[n] && text[n] != ' ') n++;
  for (const char* name : _TRACE_SETUP_CMDS)
    if (strlen(name) == n && memcmp(name, text, n) == 0) return true;
  return false;
}

// Jobs that may let the target run code, or change what it holds or where
// it stands. Any probe command but those may reset or run the target.
bool _ChangesExecState(const DEVICE_JOB* job) {
  const int type = job->JobType;
  if (type == JT_EXEC_VEXO_CMD && _IsTraceSetupCmd(job->DynParam0, job->DynParamSize0)) return false;
  return _IsStepOrRunControl(type) ||
         _In(type, {JT_RUN_TO, JT_CONNECT, JT_DISCONNECT, JT_EXEC_VEXO_CMD, JT_BEGIN_DOWNLOAD, JT_END_DOWNLOAD,
                    JT_ERASE_CHIP, JT_RESET_EXEC_STATE, JT_SET_EXEC_STATE});
}

const char* _Fmt(char* buf, size_t size, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
const char* _Fmt(char* buf, size_t size, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(buf, size, fmt, ap);
  va_end(ap);
  return buf;
}

}  // namespace

// ---- Services ------------------------------------------------------------------

void DEVICE_SetServices(const DEVICE_SERVICES* services) {
  std::lock_guard<std::mutex> g(_servicesMu);
  _services = services ? *services : DEVICE_SERVICES{};
}

U64 DEVICE_NowMs() {
  U64 (*now)() = nullptr;
  {
    std::lock_guard<std::mutex> g(_servicesMu);
    now = _services.nowMs;
  }
  if (now) return now();
  return (U64)std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

I64 DEVICE_GetSysVar(DEVICE_SYSVARS which) {
  static const I64 DEFAULTS[DSV_COUNT] = {0, -1, -1, 0, 0, 1, 0, 0, 0, 0, 1, 2000, 2000, 2000, 2000, 0, 0};
  I64 (*get)(DEVICE_SYSVARS) = nullptr;
  {
    std::lock_guard<std::mutex> g(_servicesMu);
    get = _services.sysVar;
  }
  if (get) return get(which);
  return (which >= 0 && which < DSV_COUNT) ? DEFAULTS[which] : 0;
}

int DEVICE_PcRegIndex() {
  int (*get)() = nullptr;
  {
    std::lock_guard<std::mutex> g(_servicesMu);
    get = _services.pcRegIndex;
  }
  return get ? get() : -1;
}

// ---- Event ---------------------------------------------------------------------

void CDeviceEvent::Set() {
  {
    std::lock_guard<std::mutex> g(m_mu);
    m_signalled = true;
  }
  m_cv.notify_one();
}

bool CDeviceEvent::Wait(int timeoutMs) {
  std::unique_lock<std::mutex> g(m_mu);
  if (timeoutMs < 0)
    m_cv.wait(g, [this] { return m_signalled; });
  else
    m_cv.wait_for(g, std::chrono::milliseconds(timeoutMs), [this] { return m_signalled; });
  bool was = m_signalled;
  m_signalled = false;
  return was;
}

CRecursiveMutex& DEVICE_JobMutex() {
  static CRecursiveMutex mutex;
  return mutex;
}

void JOB_FreeDynParams(DEVICE_JOB* job) {
  if (!job) return;
  for (int i = 0; i < 4; i++) {
    U8*& p = JOB_DynParam(job, i);
    U32& size = JOB_DynParamSize(job, i);
    if (p && size) free(p);
    if (size || p) {
      p = nullptr;
      size = 0;
    }
  }
}

// ---- Construction ----------------------------------------------------------------

CDevice::CDevice(bool startThread) : QThread(nullptr) {
  // Six MB of job records, zero: calloc takes them from fresh pages that the
  // kernel gives zeroed, so a start neither clears nor touches them.
  static_assert(std::is_trivial_v<DEVICE_JOB>, "job records are allocated as plain zeroed memory");
  m_rings = static_cast<DEVICE_JOB(*)[DEVICE_RING_SIZE]>(calloc(DEVICE_RINGS + 1, sizeof *m_rings));
  if (!m_rings) throw std::bad_alloc();
  m_step = new SRC_STEP_CONTEXT();
  for (auto& a : m_reenabledBPs) a = ~0ull;
  for (auto& v : m_inbox) v.store(~0ull);
  m_inbox[3].store(DEVICE_SEMIHOSTING_NO_RESULT);
  m_webServerURL = "http://127.0.0.1:19080";
  ResetConnectionState();
  ResetConfig();
  ClearCmdUponVexoOpen();
  ResetHWCapabilityFlags();
  _instance.store(this);
  if (startThread) {
    m_started.store(1);
    start(QThread::InheritPriority);
  }
}

CDevice::~CDevice() {
  m_stop.store(1);
  m_event.Set();
  // The run loop's own exit mark: the object is not freed while run() may
  // still touch it.
  while (m_started.load() && !m_runExited.load(std::memory_order_acquire)) {
    m_event.Set();
    wait(10);
  }
  wait();
  _SetHaltNotify(false);  // the library must not call a freed device
  CDevice* self = this;
  _instance.compare_exchange_strong(self, nullptr);
  for (int r = 0; r <= DEVICE_RINGS; r++)
    for (int i = 0; i < DEVICE_RING_SIZE; i++) JOB_FreeDynParams(&m_rings[r][i]);
  free(m_rings);
  delete m_step;
}

CDevice* CDevice::Instance() { return _instance.load(); }

CDevice* GetDevice() {
  static std::mutex mu;
  std::lock_guard<std::mutex> g(mu);
  CDevice* d = _instance.load();
  if (!d) d = new CDevice(true);
  return d;
}

// ---- Job table rules ---------------------------------------------------------------

const char* CDevice::GetJobTypeName(int type) {
  if (type < 0 || type > JT_LAST) return "Unknown";
  return JOB_TYPE_NAMES[type];
}

int CDevice::GetDefaultJobPrio(int type) {
  if (type == JT_MEASURE_CORE_SPEED || type == 0 || type == JT_LAST) return 2;
  if (type > JT_LAST) return 1;
  if (_In(type, {JT_AFTER_RESET, JT_ANY_STEP, JT_READ_REGS, JT_READ_SYS_REG, JT_READ_MEM, JT_READ_SIMPLE_TRACE,
                 JT_READ_INST_STATS, JT_READ_SWO_TRACE, JT_FLUSH_QVT, JT_READ_QVT, JT_WRITE_QVT, JT_READ_HSS,
                 JT_READ_POWER_TRACE, JT_GET_DEVICE_INFO, JT_ANY}))
    return 1;
  return 0;
}

int CDevice::GetJobTimeout(int type) {
  if (_In(type, {JT_CONNECT, JT_BEGIN_DOWNLOAD, JT_END_DOWNLOAD, JT_WRITE_MEM, JT_WRITE_MEM_MULTIPLE, JT_ERASE_CHIP}))
    return 120000;
  if (_In(type, {JT_RESET, JT_EXEC_VEXO_CMD, JT_CONFIGURE})) return 60000;
  if (_In(type, {JT_READ_REGS, JT_WRITE_REGS, JT_WRITE_SYS_REG, JT_READ_MEM, JT_START_SWO_TRACE, JT_STOP_SWO_TRACE,
                 JT_START_QVT, JT_STOP_QVT, JT_FLUSH_QVT, JT_START_HSS, JT_STOP_HSS, JT_START_POWER_TRACE,
                 JT_STOP_POWER_TRACE}))
    return 10000;
  return 5000;
}

bool CDevice::JobNeedsDynParam(int type) {
  return _In(type, {JT_EXEC_VEXO_CMD, JT_SET_BPS, JT_CLEAR_BPS, JT_SET_WPS, JT_CLEAR_WPS, JT_SET_TPS, JT_CLEAR_TPS,
                    JT_READ_REGS, JT_WRITE_REGS, JT_READ_SYS_REG, JT_WRITE_SYS_REG, JT_WRITE_MEM,
                    JT_WRITE_MEM_MULTIPLE, JT_READ_SIMPLE_TRACE, JT_READ_INST_STATS, JT_READ_SWO_TRACE,
                    JT_SWO_GET_COMPAT_SPEEDS, JT_READ_QVT, JT_READ_HSS, JT_CONFIGURE, JT_GET_DEVICE_INFO});
}

int CDevice::GetJobLimit(int type) {
  if (type == JT_READ_SIMPLE_TRACE) return 1;
  if (_In(type, {JT_READ_INST_STATS, JT_READ_SWO_TRACE, JT_READ_QVT, JT_READ_HSS, JT_READ_POWER_TRACE})) return 5;
  return 0;
}

bool CDevice::IsJobSlotFree(const DEVICE_JOB* slot) {
  static const DEVICE_JOB zero{};
  return slot && memcmp(slot, &zero, sizeof zero) == 0;
}

int CDevice::AllocJobParam(DEVICE_JOB* job, int index, U32 length) {
  if (!job || job->JobType <= 0 || job->JobType >= JT_LAST || index < 0 || index >= 4) return -1;
  char buf[256];
  if (JOB_DynParam(job, index) || JOB_DynParamSize(job, index)) {
    LogWarnMsg(_Fmt(buf, sizeof buf, "Job %s has unallocated parameter.", GetJobTypeName(job->JobType)));
    return -1;
  }
  if (length == 0 || length > 1000000000u) {
    LogWarnMsg(_Fmt(buf, sizeof buf, "Size limit exceeded for dynamic parameter of job %s.",
                    GetJobTypeName(job->JobType)));
    return -1;
  }
  U8* p = static_cast<U8*>(calloc((size_t)length + 1, 1));
  if (!p) return -1;
  JOB_DynParam(job, index) = p;
  JOB_DynParamSize(job, index) = length + 1;
  return 0;
}

int CDevice::ValidateJob(const DEVICE_JOB* job) const {
  if (!job) return 0;
  if (JOB_LoadType(job) == 0) return -1;
  if (!_IsOwnSlot(job)) return -2;
  if (JobNeedsDynParam(job->JobType) && !(job->DynParam0 && job->DynParamSize0)) return -3;
  return 1;
}

// ---- Posting -------------------------------------------------------------------------

int CDevice::ScheduleJob(DEVICE_JOB* job, int prio) {
  if (!job || job->JobType <= 0 || job->JobType >= JT_LAST) return -1;
  char buf[256];
  if (JobNeedsDynParam(job->JobType) && !(job->DynParam0 && job->DynParamSize0)) {
    LogWarnMsg(_Fmt(buf, sizeof buf, "Job %s not scheduled. Invalid dynamic parameter.", GetJobTypeName(job->JobType)));
    return -1;
  }
  if (prio < 0 || prio > 2) prio = GetDefaultJobPrio(job->JobType);
  // A read that another thread posts behind a resume, or before it has been
  // told of a resume, is meant for the halt before: it counts as queued
  // for an earlier state.
  const int t = job->JobType;
  // So is one made in answer to a job that ended before the target last
  // started to run (a window refreshed for that job's halt).
  const U64 answered = DEVEVT_DispatchedJobGeneration();
  const bool forHaltBefore =
      (t == JT_READ_MEM || t == JT_READ_BYTE || t == JT_READ_REGS || t == JT_READ_SYS_REG) && !_IsDeviceThread() &&
      (_IsRunPending() ||
       (!m_halted.load() && (DEVEVT_ResumeOnItsWay() || (answered != ~0ull && answered != m_execGeneration.load()))));
  const int limit = GetJobLimit(job->JobType);
  U32 wp;
  {
    std::unique_lock<std::mutex> g(m_queueMu);
    wp = m_wp[prio];
    const char* refusal = nullptr;
    int count = 0;
    if (limit) {
      const int ring = GetDefaultJobPrio(job->JobType);
      for (U32 i = m_rp[ring]; i != m_wp[ring]; i = (i + 1) % DEVICE_RING_SIZE)
        if (m_rings[ring][i].JobType == job->JobType) count++;
    }
    if (limit && count >= limit)
      refusal = "Job %s not scheduled. The maximum amount of jobs of this type is already scheduled. Prio=%d";
    else if (JOB_LoadType(&m_rings[prio][wp]) != 0 || (wp + 1) % DEVICE_RING_SIZE == m_rp[prio])
      // One slot stays empty, so that equal positions always mean an empty
      // ring and the device thread never takes a slot it is not owed.
      refusal = "Job %s not scheduled. Queue is full. Prio=%d";
    if (refusal) {
      g.unlock();
      LogWarnMsg(_Fmt(buf, sizeof buf, refusal, GetJobTypeName(job->JobType), prio));
      JOB_FreeDynParams(job);
      _RefusalTail(job, prio, wp);
      return -1;
    }
    m_wp[prio] = (wp + 1) % DEVICE_RING_SIZE;
    DEVICE_JOB* slot = &m_rings[prio][wp];
    *slot = *job;
    slot->JobId = m_nextJobId++;
    slot->Prio = prio;
    slot->ExecGeneration = forHaltBefore ? _EARLIER_STATE : m_execGeneration.load();
    slot->Flags |= JF_PENDING;
  }
  // The queued copy owns the buffers now.
  for (int i = 0; i < 4; i++) {
    JOB_DynParam(job, i) = nullptr;
    JOB_DynParamSize(job, i) = 0;
  }
  m_event.Set();
  return 0;
}

void CDevice::_RefusalTail(const DEVICE_JOB* job, int prio, U32 wp) {
  char buf[256];
  LogWarnMsg(_Fmt(buf, sizeof buf, "Scheduling Job %s failed. Prio: %d, WritePos=%d, MaxJobCnt=%d, Capacity: %d",
                  GetJobTypeName(job->JobType), prio, (int)wp, GetJobLimit(job->JobType), (int)DEVICE_RING_SIZE));
  if (_LogGateOpen()) {
    U32 wps[5], rps[5];
    {
      std::lock_guard<std::mutex> g(m_queueMu);
      memcpy(wps, m_wp, sizeof wps);
      memcpy(rps, m_rp, sizeof rps);
    }
    for (int r = 0; r < 5; r++) LogWarnMsg(_Fmt(buf, sizeof buf, "Prio %d, Wp: %d, Rp: %d", r, (int)wps[r], (int)rps[r]));
  }
  m_event.Set();
}

bool CDevice::IsMaxJobCntReached(int type, int count) {
  std::lock_guard<std::mutex> g(m_queueMu);
  auto countIn = [this](int ring, int t) {
    int n = 0;
    for (U32 i = m_rp[ring]; i != m_wp[ring]; i = (i + 1) % DEVICE_RING_SIZE)
      if (m_rings[ring][i].JobType == t) n++;
    return n;
  };
  if (type == JT_ANY_STEP) {
    for (int t : {JT_STEP_INST, JT_STEP_INTO, JT_STEP_OVER, JT_STEP_OUT})
      if (countIn(0, t) >= count) return true;
    return false;
  }
  return countIn(GetDefaultJobPrio(type), type) >= count;
}

int CDevice::FindQueuedJob(int type, int ring, int n) {
  std::lock_guard<std::mutex> g(m_queueMu);
  int rings[3] = {ring, -1, -1};
  if (ring == 3) rings[0] = GetDefaultJobPrio(type);
  if (ring == 4) rings[0] = 0, rings[1] = 1, rings[2] = 2;
  for (int r : rings) {
    if (r < 0 || r > 2) continue;
    for (U32 i = m_rp[r]; i != m_wp[r]; i = (i + 1) % DEVICE_RING_SIZE) {
      if (type == JT_ANY || m_rings[r][i].JobType == type) {
        if (n-- == 0) return (int)i;
      }
    }
  }
  return -1;
}

bool CDevice::_IsRunPending() {
  // The queue first: the device thread marks a job running before it leaves
  // the queue, so a job in between is seen by one of the two checks.
  if (FindQueuedJob(JT_CONTINUE, 4, 0) >= 0 || FindQueuedJob(JT_RUN_TO, 4, 0) >= 0) return true;
  const int type = m_runningType.load();
  return m_runningFlag.load() && (type == JT_CONTINUE || type == JT_RUN_TO);
}

bool CDevice::IsResumePending() {
  if (_IsRunPending()) return true;
  // A step keeps the halted flag while it steps instruction by instruction,
  // and sets it again at each halt on its way: it counts until it is over.
  for (int type = JT_STEP_INST; type <= JT_STEP_OUT; type++)
    if (FindQueuedJob(type, 4, 0) >= 0) return true;
  const int type = m_runningType.load();
  if (m_runningFlag.load() && type >= JT_STEP_INST && type <= JT_STEP_OUT) return true;
  return m_srcStepInProgress.load() != 0;
}

// ---- Waiting ----------------------------------------------------------------------------

I64 CDevice::WaitForJobCompletionOrTO(int type, bool processGuiEvents, int timeoutMs) {
  DEVICE_JOB* found = nullptr;
  U64 id = 0;
  {
    std::lock_guard<std::mutex> g(m_queueMu);
    // A job a step or run purged stays in its ring until it is taken, no
    // longer pending: a later job of the type behind it is the one to wait
    // for.
    for (int r = 0; r < DEVICE_RINGS && !found; r++) {
      for (U32 i = m_rp[r]; i != m_wp[r]; i = (i + 1) % DEVICE_RING_SIZE) {
        DEVICE_JOB* j = &m_rings[r][i];
        if (j->JobType != 0 && (type == JT_ANY || j->JobType == type) && (JOB_LoadFlags(j) & JF_PENDING)) {
          found = j;
          id = j->JobId;
          break;
        }
      }
    }
  }
  // The count of finished jobs is taken before each look at the job: a job
  // that finishes after the look, even before the wait begins, ends the
  // wait at once. The bound lets GUI events and the stop be seen meanwhile.
  U64 seen = 0;
  auto look = [&]() {
    std::lock_guard<std::mutex> g(m_doneMu);
    seen = m_doneCount;
  };
  auto pass = [&]() {
    if (processGuiEvents) QCoreApplication::processEvents();
    std::unique_lock<std::mutex> g(m_doneMu);
    m_doneCv.wait_for(g, std::chrono::milliseconds(1), [&] { return m_doneCount != seen; });
  };
  auto timedOut = [&](U64 start, int limit, int jobType) {
    U64 now = DEVICE_NowMs();
    U64 diff = now > start ? now - start : start - now;
    if (diff > (U64)limit) {
      char buf[160];
      LogWarnMsg(_Fmt(buf, sizeof buf, "Timeout while waiting for Job %s", GetJobTypeName(jobType)));
      return true;
    }
    return false;
  };
  if (found) {
    char line[200];
    _Fmt(line, sizeof line, "CDevice::WaitForJobCompletionOrTO, JobType=%s ProcessGuiEvents=%d TimeoutMS=%d",
         GetJobTypeName(type), processGuiEvents ? 1 : 0, timeoutMs);
    LOG_GuiFileOnly(QString("Entering ") + line);
    const int limit = timeoutMs == -1 ? GetJobTimeout(type) : timeoutMs;
    const U64 start = DEVICE_NowMs();
    I64 result;
    for (;;) {
      look();
      bool pending;
      {
        std::lock_guard<std::mutex> g(m_queueMu);
        pending = found->JobId == id && found->JobType != 0 && (JOB_LoadFlags(found) & JF_PENDING);
      }
      if (!pending) {
        result = (I64)id;
        break;
      }
      if (!isRunning() || m_stop.load()) {
        result = -1;
        break;
      }
      if (timedOut(start, limit, type)) {
        result = -1;
        break;
      }
      pass();
    }
    LOG_GuiFileOnly(QString("Leaving ") + line);
    return result;
  }
  if (m_runningFlag.load() && m_runningType.load() == type) {
    const U64 runId = m_runningId.load();
    const int limit = timeoutMs == -1 ? GetJobTimeout(m_runningType.load()) : timeoutMs;
    const U64 start = DEVICE_NowMs();
    for (;;) {
      look();
      if (!m_runningFlag.load() || m_runningId.load() != runId) return (I64)runId;
      if (!isRunning() || m_stop.load()) return -1;
      if (timedOut(start, limit, type)) return -1;
      pass();
    }
  }
  return 1;
}

// ---- Releasing, purging, device-made jobs ----------------------------------------------------

void CDevice::_FreeSlot(DEVICE_JOB* job) {
  std::lock_guard<std::mutex> g(m_queueMu);
  JOB_FreeDynParams(job);
  memset(static_cast<void*>(job), 0, sizeof *job);
}

bool CDevice::_IsOwnSlot(const DEVICE_JOB* job) const {
  const char* base = reinterpret_cast<const char*>(&m_rings[0][0]);
  const char* end = reinterpret_cast<const char*>(&m_rings[DEVICE_RINGS][DEVICE_RING_SIZE - 1]) + sizeof(DEVICE_JOB);
  const char* p = reinterpret_cast<const char*>(job);
  return p >= base && p < end && (size_t)(p - base) % sizeof(DEVICE_JOB) == 0;
}

void CDevice::ReleaseJob(DEVICE_JOB* job) {
  if (!job || !_IsOwnSlot(job)) return;
  _FreeSlot(job);
}

int CDevice::_PurgeRing(int ring, int onlyType) {
  std::lock_guard<std::mutex> g(m_queueMu);
  // Only the slots from the read index up to the write index hold queued
  // jobs (a ring is never filled to its last slot: equal indexes are empty).
  const U32 rp = m_rp[ring] % DEVICE_RING_SIZE, wp = m_wp[ring] % DEVICE_RING_SIZE;
  const U32 n = (wp + DEVICE_RING_SIZE - rp) % DEVICE_RING_SIZE;
  int purged = 0;
  for (U32 k = 0; k < n; k++) {
    DEVICE_JOB* j = &m_rings[ring][(rp + k) % DEVICE_RING_SIZE];
    if (onlyType && j->JobType != onlyType) continue;
    U32 f = JOB_LoadFlags(j);
    if ((f & JF_PENDING) && !(f & JF_KEEP)) {
      JOB_ClearFlags(j, JF_PENDING);
      purged++;
    }
  }
  return purged;
}

bool CDevice::_PollHalted(U32 minIntervalMs) { return PollTargetHaltStatus(minIntervalMs) == 1; }

int CDevice::PurgeObsoleteJobs(DEVICE_JOB* job) {
  if (!job) return 0;
  const int type = job->JobType;
  if (type == JT_HALT && IsConnected() && (m_halted.load() || _PollHalted(50))) {
    // Nothing to send, but the request stays: a halt not yet reported (a
    // condition being decided, a resume queued by the halt handling) ends
    // as the user's halt instead of running on; one already reported leaves
    // no request behind for the next run.
    m_userHaltRequested.store(m_haltHandled.load() ? 0 : 1);
    return 1;
  }
  if (_IsStepOrRunControl(type)) {
    _PurgeRing(2, 0);
    _PurgeRing(1, 0);
  } else if (type == JT_START_HSS) {
    _PurgeRing(1, JT_READ_HSS);
  } else if (type == JT_START_POWER_TRACE) {
    _PurgeRing(1, JT_READ_POWER_TRACE);
  }
  return 0;
}

int CDevice::PurgeAllJobs() {
  int purged = 0;
  for (int r = 0; r < DEVICE_RINGS; r++) purged += _PurgeRing(r, 0);
  return purged;
}

void CDevice::SetJobReportingOff(int type, bool off) {
  if (type >= 0 && type < JT_LAST) m_reportOff[type].store(off ? 1 : 0);
}

bool CDevice::IsJobReportingOff(int type) const {
  return type >= 0 && type < JT_LAST && m_reportOff[type].load() != 0;
}

void CDevice::PostDeviceJob(int type, int state, U64 param0, I64 result, U64 result1) {
  if (type != JT_RESET && (type < 1 || type > 67)) return;
  if (IsJobReportingOff(type)) return;
  DEVICE_JOB* slot;
  {
    std::lock_guard<std::mutex> g(_ownRingMu);
    slot = &m_rings[DEVICE_OWN_RING][_ownRingNext];
    _ownRingNext = (_ownRingNext + 1) % DEVICE_RING_SIZE;
  }
  {
    std::lock_guard<std::mutex> g(m_queueMu);
    JOB_FreeDynParams(slot);
    DEVICE_JOB rec{};
    rec.JobType = type;
    rec.State = state;
    rec.Param0 = param0;
    rec.Result = result;
    rec.Result1 = result1;
    if (type == JT_RESET) rec.Flags |= JF_AFTER_RESET;
    *slot = rec;
  }
  DEVEVT_PostJobProcessed(slot);
}

// ---- The device thread ----------------------------------------------------------------------

void CDevice::RequestStop() {
  PurgeAllJobs();
  m_stop.store(1);
  m_event.Set();
}

void CDevice::run() {
  _deviceThreadId.store(QThread::currentThreadId());
  setPriority(QThread::LowestPriority);
  UpdateVexoLibPath();
  while (!m_stop.load()) {
    int n;
    {
      QMutexLocker<CRecursiveMutex> locker(&DEVICE_JobMutex());
      n = ProcessJobs();
    }
    if (n < DEVICE_PASS_MAX) m_event.Wait(IsConnected() ? _ConnectedWaitMs() : -1);
  }
  if (IsConnected()) Disconnect();
  m_runExited.store(1, std::memory_order_release);
}

// While the target runs, the halt poll is allowed only once 50 ms passed
// since the last one; waking on fixed 10 ms steps lands on 50 ms exactly,
// one step too early, and stretches the poll period to 60 ms. The wait ends
// when the next poll is due instead, still at most 10 ms.
int CDevice::_ConnectedWaitMs() const {
  if (!m_running.load()) return 10;
  const U64 last = m_lastHaltPollMs.load(), now = DEVICE_NowMs();
  if (!last || now < last) return 10;
  const U64 due = last + 51;
  if (due <= now) return 1;
  return (int)std::min<U64>(due - now, 10);
}

int CDevice::_TakeNextJob(DEVICE_JOB** job) {
  int candidateRing = -1;
  U32 candidate = 0;
  U32 warnRp = 0, warnWp = 0;
  int warnRing = -1;
  {
    std::lock_guard<std::mutex> g(m_queueMu);
    for (int r = 0; r < DEVICE_RINGS; r++) {
      U32 rp = m_rp[r];
      // Equal positions: nothing queued. The slot there may still hold a
      // finished job whose report the GUI thread has not released.
      if (rp >= DEVICE_RING_SIZE || m_wp[r] == rp) continue;
      if (JOB_LoadType(&m_rings[r][rp]) != 0 || !IsJobSlotFree(&m_rings[r][rp])) {
        candidateRing = r;
        candidate = rp;
      } else if (m_wp[r] != rp) {
        warnRing = r;
        warnRp = rp;
        warnWp = m_wp[r];
      }
    }
  }
  if (warnRing >= 0) {
    char buf[160];
    LogWarnMsg(_Fmt(buf, sizeof buf, "Read pointer on empty job but queue not empty. Prio=%d, Rp=%d, Wp=%d", warnRing,
                    (int)warnRp, (int)warnWp));
  }
  if (candidateRing < 0) return 0;
  DEVICE_JOB* j = &m_rings[candidateRing][candidate];
  m_runningId.store(j->JobId);
  m_runningType.store(j->JobType);
  m_runningFlag.store(1);
  {
    std::lock_guard<std::mutex> g(m_queueMu);
    m_rp[candidateRing] = (candidate + 1) % DEVICE_RING_SIZE;
  }
  int v = ValidateJob(j);
  if (v != 1) {
    char buf[160];
    DEVEVT_PostLogMsg(_Fmt(buf, sizeof buf, "Processing of invalid job queue entry was skipped. Reason: %d", v),
                      MSG_SRC_GUI | MSG_TO_ALL | MSG_WARNING);
    _FreeSlot(j);
    m_runningFlag.store(0);
    *job = nullptr;
    return 1;
  }
  *job = j;
  return 1;
}

int CDevice::ProcessJobs() {
  int done = 0;
  while (done < DEVICE_PASS_MAX) {
    CheckHandleNotifications();
    const U8 wasRunning = m_running.load();
    CheckHandleHalt();
    if (!m_running.load() && IsConnected() && !m_haltHandlingInProgress.load()) CheckHandleResume(-1);
    if (m_running.load() != wasRunning) m_execGeneration.fetch_add(1);
    DEVICE_JOB* job = nullptr;
    if (!_TakeNextJob(&job)) break;
    done++;
    if (job) _RunJob(job);
  }
  return done;
}

void CDevice::_NotifyJobDone() {
  {
    std::lock_guard<std::mutex> g(m_doneMu);
    m_doneCount++;
  }
  m_doneCv.notify_all();
}

void CDevice::_FinishJob(DEVICE_JOB* job) {
  // Ends a job the GUI will not see: waits end, the slot is freed.
  const U64 id = job->JobId;
  JOB_ClearFlags(job, JF_PENDING);
  _FreeSlot(job);
  if (m_runningId.load() == id) m_runningFlag.store(0);
  _NotifyJobDone();
}

void CDevice::_RunJob(DEVICE_JOB* job) {
  const int type = job->JobType;
  if (!(JOB_LoadFlags(job) & JF_PENDING)) {
    _FinishJob(job);
    return;
  }
  int ret = 0;
  int purge = PurgeObsoleteJobs(job);
  if (purge == 1)
    ret = 0;
  else if (purge < 0)
    ret = -1;
  else if (_IsReadForAnEarlierState(job))
    ret = -1;
  else if (!_ChangesExecState(job))
    ret = DispatchJob(job);
  else {
    // Counted before the target may run and again once the job is over:
    // data read while it was in progress are not taken for the new state.
    // A resume's halt is over before the count moves: the last halt never
    // reads as handled in the generation of the run that leaves it (a
    // waiter for the run's halt would take it for that one). A resume that
    // does not start gives the halt back.
    const bool resumes = type == JT_CONTINUE;
    const U8 handled = m_haltHandled.load();
    if (resumes) m_haltHandled.store(0);
    m_execGeneration.fetch_add(1);
    ret = DispatchJob(job);
    if (resumes && handled && m_halted.load() && !m_running.load()) m_haltHandled.store(1);
    m_execGeneration.fetch_add(1);
  }
  // The state the job ended in, for the reads its listeners make.
  job->ExecGeneration = m_execGeneration.load();
  // A GDB server that stopped answering during the job has had its one
  // time-out: its backend then reports an invalid halt status at once, and
  // the loss is reported now instead of costing every later command a
  // time-out of its own. (The probe library reports a lost probe through
  // the halt polls.)
  if (PROBEAPI_Backend() != &VexoProbeBackend && IsConnected() && !m_connectionLost.load()) {
    I8 halted;
    {
      QMutexLocker<QMutex> lock(&ProbeApiMutex);
      halted = PROBEAPI_Backend()->VxDebug_IsHalted();
    }
    if (halted < 0) OnInvalidHaltStatus();
    else if (halted > 0) _HaltFound();
  }
  if (ret < -1) {
    job->State = JOB_STATE_DROPPED;
    _FinishJob(job);
    return;
  }
  job->State = ret == -1 ? JOB_STATE_FAILED : JOB_STATE_DONE;
  if (_In(type, {JT_RESET, JT_STEP_INST, JT_STEP_INTO, JT_STEP_OVER, JT_STEP_OUT})) job->Result = (I64)GetCurrentPC();
  bool reported = true;
  if (type == JT_HALT || type == JT_RUN_TO) reported = false;
  if ((type == JT_STEP_INST || type == JT_STEP_OVER || type == JT_STEP_OUT || type == JT_STEP_INTO) && ret == 1)
    reported = false;
  if (IsJobReportingOff(type)) reported = false;
  if (!reported) {
    _FinishJob(job);
    return;
  }
  // JF_PENDING is cleared before the record is handed over: once the GUI has
  // delivered it the slot may already hold the next job.
  const U64 id = job->JobId;
  JOB_ClearFlags(job, JF_PENDING);
  DEVEVT_PostJobProcessed(job);
  if (m_runningId.load() == id) m_runningFlag.store(0);
  _NotifyJobDone();
}

// A job's text parameter: up to its first zero byte, none without data.
static std::string _JobText(const U8* data, U32 size) {
  if (!data || !size) return std::string();
  const char* text = reinterpret_cast<const char*>(data);
  return std::string(text, strnlen(text, size));
}

// The device thread's work for each job type, one function a type; the
// capture and trace jobs go on to the capture side.
int CDevice::DispatchJob(DEVICE_JOB* job) {
  if (!job) return -1;
  typedef int (CDevice::*JOB_FN)(DEVICE_JOB*);
  static const struct {
    JOB_TYPES type;
    JOB_FN run;
  } kJobs[] = {
      {JT_CONFIGURE, &CDevice::_JobConfigure},
      {JT_SET_CONFIG_PARAM, &CDevice::_JobSetConfigParam},
      {JT_GET_DEVICE_INFO, &CDevice::_JobGetDeviceInfo},
      {JT_RESET_EXEC_STATE, &CDevice::_JobResetExecState},
      {JT_CONNECT, &CDevice::_JobConnect},
      {JT_DISCONNECT, &CDevice::_JobDisconnect},
      {JT_RESET, &CDevice::_JobReset},
      {JT_HALT, &CDevice::_JobHalt},
      {JT_CONTINUE, &CDevice::_JobContinue},
      {JT_STEP_INST, &CDevice::_JobStepInst},
      {JT_STEP_INTO, &CDevice::_JobStepInto},
      {JT_STEP_OVER, &CDevice::_JobStepOver},
      {JT_STEP_OUT, &CDevice::_JobStepOut},
      {JT_RUN_TO, &CDevice::_JobRunTo},
      {JT_EXEC_VEXO_CMD, &CDevice::_JobExecVexoCmd},
      {JT_SET_BP, &CDevice::_JobSetBp},
      {JT_SET_BPS, &CDevice::_JobSetBps},
      {JT_CLEAR_BP, &CDevice::_JobClearBp},
      {JT_CLEAR_BPS, &CDevice::_JobClearBps},
      {JT_CLEAR_ALL_BPS, &CDevice::_JobClearAllBps},
      {JT_RESET_BPS, &CDevice::_JobResetBps},
      {JT_SET_WPS, &CDevice::_JobSetWps},
      {JT_CLEAR_WPS, &CDevice::_JobClearWps},
      {JT_CLEAR_ALL_WPS, &CDevice::_JobClearAllWps},
      {JT_SET_TPS, &CDevice::_JobSetTps},
      {JT_CLEAR_TPS, &CDevice::_JobClearTps},
      {JT_CLEAR_ALL_TPS, &CDevice::_JobClearAllTps},
      {JT_RESET_TPS, &CDevice::_JobResetTps},
      {JT_WRITE_VECTOR_CATCH, &CDevice::_JobWriteVectorCatch},
      {JT_READ_REGS, &CDevice::_JobReadRegs},
      {JT_WRITE_REGS, &CDevice::_JobWriteRegs},
      {JT_READ_SYS_REG, &CDevice::_JobReadSysReg},
      {JT_WRITE_SYS_REG, &CDevice::_JobWriteSysReg},
      {JT_BEGIN_DOWNLOAD, &CDevice::_JobBeginDownload},
      {JT_END_DOWNLOAD, &CDevice::_JobEndDownload},
      {JT_READ_MEM, &CDevice::_JobReadMem},
      {JT_WRITE_MEM, &CDevice::_JobWriteMem},
      {JT_WRITE_MEM_MULTIPLE, &CDevice::_JobWriteMemMultiple},
      {JT_ERASE_CHIP, &CDevice::_JobEraseChip},
      {JT_SET_EXEC_STATE, &CDevice::_JobSetExecState},
  };
  static const std::array<JOB_FN, JT_LAST> byType = [] {
    std::array<JOB_FN, JT_LAST> t{};
    for (const auto& j : kJobs) t[j.type] = j.run;
    return t;
  }();
  const JOB_FN run = job->JobType > JT_NONE && job->JobType < JT_LAST ? byType[job->JobType] : nullptr;
  return run ? (this->*run)(job) : _DispatchCaptureJob(job);
}

int CDevice::_JobConfigure(DEVICE_JOB* job) {
  return Configure(reinterpret_cast<const char*>(job->DynParam0));
}

int CDevice::_JobSetConfigParam(DEVICE_JOB* job) {
  if (job->DynParam0 && job->DynParamSize0)
    return SetConfigParam((DEV_CONFIG_PARAMS)(I32)job->Param0, reinterpret_cast<const char*>(job->DynParam0));
  return SetConfigParam((DEV_CONFIG_PARAMS)(I32)job->Param0, (I64)job->Param1);
}

int CDevice::_JobGetDeviceInfo(DEVICE_JOB* job) {
  return GetDeviceInfo(reinterpret_cast<const char*>(job->DynParam0), &job->Result1);
}

int CDevice::_JobResetExecState(DEVICE_JOB*) {
  return ResetExecState();
}

int CDevice::_JobConnect(DEVICE_JOB* job) {
  const CONNECT_MODES mode = (CONNECT_MODES)(I32)job->Param0;
  return Connect(mode) < 0 ? -1 : 0;
}

int CDevice::_JobDisconnect(DEVICE_JOB*) {
  return Disconnect();
}

int CDevice::_JobReset(DEVICE_JOB* job) {
  return Reset((RESET_MODES)(I32)job->Param0);
}

int CDevice::_JobHalt(DEVICE_JOB*) {
  return Halt();
}

int CDevice::_JobContinue(DEVICE_JOB* job) {
  return Continue((RESUME_MODES)(I32)job->Param0);
}

int CDevice::_JobStepInst(DEVICE_JOB*) {
  return StepInst();
}

int CDevice::_JobStepInto(DEVICE_JOB*) {
  return StepInto();
}

int CDevice::_JobStepOver(DEVICE_JOB*) {
  return StepOver(true);
}

int CDevice::_JobStepOut(DEVICE_JOB*) {
  return StepOut();
}

int CDevice::_JobRunTo(DEVICE_JOB* job) {
  return RunTo(job->Param0, job->Param1) == 1 ? 0 : -1;
}

int CDevice::_JobExecVexoCmd(DEVICE_JOB* job) {
  const std::string cmd = _JobText(job->DynParam0, job->DynParamSize0);
  const int r = ExecVexoCmd(cmd.c_str(), job->DynParamSize1, reinterpret_cast<char*>(job->DynParam1),
                            (U8)(job->Param0 & 0xFF));
  job->Result = r;
  return r < 0 ? -1 : 0;
}

int CDevice::_JobSetBp(DEVICE_JOB* job) {
  const int r = SetBreakpoint(job->Param0, (BP_STATES)job->Param1, (BP_TYPES)job->Param2);
  UpdateBPImplTypes();
  return r;
}

int CDevice::_JobSetBps(DEVICE_JOB* job) {
  const U32 n = std::min<U32>((U32)job->Param0, job->DynParamSize0 / 8);
  job->Result = SetBreakpoints(n, reinterpret_cast<const U64*>(job->DynParam0), (BP_STATES)job->Param1,
                               (BP_TYPES)job->Param2);
  UpdateBPImplTypes();
  return 0;
}

int CDevice::_JobClearBp(DEVICE_JOB* job) {
  const int r = ClearBreakpoint(job->Param0);
  UpdateBPImplTypes();
  return r;
}

int CDevice::_JobClearBps(DEVICE_JOB* job) {
  const U32 n = std::min<U32>((U32)job->Param0, job->DynParamSize0 / 8);
  job->Result = ClearBreakpoints(n, reinterpret_cast<const U64*>(job->DynParam0));
  UpdateBPImplTypes();
  return 0;
}

int CDevice::_JobClearAllBps(DEVICE_JOB*) {
  return ClearAllBreakpoints();
}

int CDevice::_JobResetBps(DEVICE_JOB*) {
  return ResetBreakpoints();
}

int CDevice::_JobSetWps(DEVICE_JOB* job) {
  const U32 n = std::min<U32>((U32)job->Param0, job->DynParamSize0 / sizeof(WP));
  job->Result = SetWatchpoints(n, reinterpret_cast<WP*>(job->DynParam0));
  return 0;
}

int CDevice::_JobClearWps(DEVICE_JOB* job) {
  const U32 n = std::min<U32>((U32)job->Param0, job->DynParamSize0 / sizeof(WP));
  job->Result = ClearWatchpoints(n, reinterpret_cast<WP*>(job->DynParam0));
  return 0;
}

int CDevice::_JobClearAllWps(DEVICE_JOB*) {
  return ClearAllWatchpoints();
}

int CDevice::_JobSetTps(DEVICE_JOB* job) {
  const U32 n = std::min<U32>((U32)job->Param0, job->DynParamSize0 / sizeof(TP));
  job->Result = SetTracepoints(n, reinterpret_cast<TP*>(job->DynParam0));
  return 0;
}

int CDevice::_JobClearTps(DEVICE_JOB* job) {
  const U32 n = std::min<U32>((U32)job->Param0, job->DynParamSize0 / sizeof(TP));
  job->Result = ClearTracepoints(n, reinterpret_cast<TP*>(job->DynParam0));
  return 0;
}

int CDevice::_JobClearAllTps(DEVICE_JOB*) {
  return ClearAllTracepoints() == 0 ? 0 : -1;
}

int CDevice::_JobResetTps(DEVICE_JOB*) {
  return ResetTracepoints();
}

int CDevice::_JobWriteVectorCatch(DEVICE_JOB* job) {
  return WriteVectorCatch((U32)job->Param0);
}

int CDevice::_JobReadRegs(DEVICE_JOB* job) {
  const U32 n = (U32)job->Param0;
  if (job->DynParamSize0 < n * 4 || job->DynParamSize1 < n * 8 || (job->DynParam2 && job->DynParamSize2 < n))
    return -1;
  return ReadRegs(n, reinterpret_cast<U32*>(job->DynParam0), reinterpret_cast<U64*>(job->DynParam1),
                  job->DynParam2);
}

int CDevice::_JobWriteRegs(DEVICE_JOB* job) {
  const U32 n = (U32)job->Param0;
  if (job->DynParamSize0 < n * 4 || job->DynParamSize1 < n * 8) return -1;
  const int r = WriteRegs(n, reinterpret_cast<U32*>(job->DynParam0), reinterpret_cast<U64*>(job->DynParam1));
  if (!IsJobReportingOff(JT_WRITE_REGS)) RefreshExecState();
  return r;
}

int CDevice::_JobReadSysReg(DEVICE_JOB* job) {
  U64 v = 0;
  const std::string name = _JobText(job->DynParam0, job->DynParamSize0);
  const int r = ReadSysReg(name.c_str(), &v);
  job->Result = (I64)v;
  return r;
}

int CDevice::_JobWriteSysReg(DEVICE_JOB* job) {
  const std::string name = _JobText(job->DynParam0, job->DynParamSize0);
  return WriteSysReg(name.c_str(), job->Param0);
}

int CDevice::_JobBeginDownload(DEVICE_JOB* job) {
  const int r = BeginDownload();
  job->Result = r;
  return r < 0 ? -1 : 0;
}

int CDevice::_JobEndDownload(DEVICE_JOB* job) {
  const int r = EndDownload(job->Param1 != 0);
  job->Result = r;
  return r < 0 ? -1 : 0;
}

int CDevice::_JobReadMem(DEVICE_JOB* job) {
  const U32 n = (U32)job->Param1;
  if (job->DynParamSize0 < n || job->DynParamSize1 < n) return -1;
  const std::string zone = _JobText(job->DynParam2, job->DynParamSize2);
  const int r = ReadMem(job->Param0, n, (U32)job->Param2, JOB_AccessWidth(job), (U32)job->Param4,
                        zone.empty() ? nullptr : zone.c_str(), job->DynParam0, job->DynParam1);
  job->Result = r;
  return r <= 0 ? -1 : 0;
}

int CDevice::_JobWriteMem(DEVICE_JOB* job) {
  const U32 n = (U32)job->Param1;
  if (job->DynParamSize0 < n) return -1;
  const std::string zone = _JobText(job->DynParam1, job->DynParamSize1);
  m_writeFailedAt = ~0ull;
  const int r = WriteMem(job->Param0, n, (U32)job->Param2, JOB_AccessWidth(job), (U32)job->Param4,
                         zone.empty() ? nullptr : zone.c_str(), job->DynParam0);
  const U64 written = r > 0 ? (U64)r : 0;
  const U64 end = job->Param0 + n < job->Param0 ? ~0ull : job->Param0 + n;
  _FinishWriteJob(job->Param0, end, n, written);
  job->Result = (I64)written;
  job->Result1 = m_writeFailedAt;
  // Fewer bytes than given is a failed write, however many went.
  return written < n ? -1 : 0;
}

int CDevice::_JobWriteMemMultiple(DEVICE_JOB* job) {
  const U32 n = (U32)job->Param0, total = (U32)job->Param1;
  if (job->DynParamSize0 < n * 16 || job->DynParamSize1 < total) return -1;
  const std::string zone = _JobText(job->DynParam2, job->DynParamSize2);
  m_writeFailedAt = ~0ull;
  const U64* ranges = reinterpret_cast<const U64*>(job->DynParam0);
  const int r = WriteMemMultiple(n, ranges, total, job->DynParam1, (U32)job->Param2, JOB_AccessWidth(job),
                                 (U32)job->Param4, zone.empty() ? nullptr : zone.c_str());
  const U64 written = r > 0 ? (U64)r : 0;
  U64 lo = ~0ull, hi = 0;
  for (U32 i = 0; i < n; i++) {
    lo = std::min(lo, ranges[2 * i]);
    hi = std::max(hi, ranges[2 * i + 1]);
  }
  if (n) _FinishWriteJob(lo, hi, total, written);
  job->Result = (I64)written;
  job->Result1 = m_writeFailedAt;
  return written < total ? -1 : 0;
}

int CDevice::_JobEraseChip(DEVICE_JOB*) {
  return EraseChip();
}

int CDevice::_JobSetExecState(DEVICE_JOB* job) {
  U64 pc = job->Param0, sp = job->Param2;
  U8 pcs = (U8)job->Param1, sps = (U8)job->Param3;
  const int r = SetExecState(&pc, &pcs, &sp, &sps);
  job->Param0 = pc;
  job->Param1 = pcs;
  job->Param2 = sp;
  job->Param3 = sps;
  return r;
}

// ---- Memory write outcomes -------------------------------------------------------------------

void CDevice::_FinishWriteJob(U64 lo, U64 hi, U64 count, U64 written) {
  std::lock_guard<std::mutex> g(m_writeMu);
  const U64 seq = ++m_writeJobsDone;
  if (written >= count) return;
  if (m_shortfalls.size() >= 64) m_shortfalls.erase(m_shortfalls.begin());
  // A write that missed bytes without saying where missed them from its start.
  const U64 failed = m_writeFailedAt != ~0ull ? m_writeFailedAt : lo + written;
  m_shortfalls.push_back({seq, lo, hi, count, written, failed});
}

U64 CDevice::GetWriteJobsDone() const {
  std::lock_guard<std::mutex> g(m_writeMu);
  return m_writeJobsDone;
}

std::vector<DEVICE_WRITE_SHORTFALL> CDevice::GetWriteShortfallsSince(U64 mark, U64 lo, U64 n) const {
  const U64 hi = lo + n < lo ? ~0ull : lo + n;
  std::vector<DEVICE_WRITE_SHORTFALL> out;
  std::lock_guard<std::mutex> g(m_writeMu);
  for (const DEVICE_WRITE_SHORTFALL& s : m_shortfalls)
    if (s.seq > mark && s.lo < hi && lo < s.hi) out.push_back(s);
  return out;
}

bool CDevice::DrainMemWrites(bool processGuiEvents) {
  // A wait returns the finished job's id, 1 when none of the type was
  // queued or running, -1 on a time-out or stop. The bracket's end comes
  // after its writes, and the writes of one caller after its beginning.
  // Ids start at 0, so a 0 or 1 may be a job that finished: only a second
  // answer of the kind in a row means none is left.
  for (int type : {JT_BEGIN_DOWNLOAD, JT_WRITE_MEM, JT_WRITE_MEM_MULTIPLE, JT_END_DOWNLOAD}) {
    for (int idle = 0; idle < 2;) {
      const I64 r = WaitForJobCompletionOrTO(type, processGuiEvents, -1);
      if (r < 0) return false;
      idle = r <= 1 ? idle + 1 : 0;
    }
  }
  return true;
}

bool DEVICE_SumShortfalls(const std::vector<DEVICE_WRITE_SHORTFALL>& shortfalls, U64 lo, U64 n, U64* written,
                          U64* failedAt) {
  *written = n;
  *failedAt = ~0ull;
  if (shortfalls.empty()) return false;
  U64 missed = 0;
  for (const DEVICE_WRITE_SHORTFALL& s : shortfalls) {
    missed += s.count - s.written;
    *failedAt = std::min(*failedAt, std::max(s.firstFailed, lo));
  }
  *written = missed < n ? n - missed : 0;
  return true;
}

std::string DEVICE_ShortWriteText(U64 written, U64 n, U64 failedAt) {
  char text[160];
  snprintf(text, sizeof text, "%llu of %llu bytes written; the write failed at 0x%llX", (unsigned long long)written,
           (unsigned long long)n, (unsigned long long)failedAt);
  return text;
}

bool CDevice::CanReadCoreRegisters() {
  if (_IsDeviceThread() || !IsConnected()) return true;
  return IsHalted() && !IsResumePending();
}

bool CDevice::_IsDeviceThread() const {
  // A device without its thread (tests) runs its jobs on the caller's thread.
  return !m_started.load() || _deviceThreadId.load() == QThread::currentThreadId();
}

void CDevice::ResetConnectionState() {
  for (auto* b : {&m_connected, &m_connectionLost, &m_halted, &m_haltHandled, &m_srcStepInProgress,
                  &m_haltHandlingInProgress, &m_haltReportOwed, &m_stepped, &m_userHaltRequested})
    b->store(0);
  m_lastExecKind.store(0);
  m_pendingStepKind.store(0);
  m_resumeMode.store(0);
  m_resetMode.store(0);
  m_dataEndian.store(0);
  m_instEndian.store(0);
  m_running.store(1);
  m_runToAddr.store(~0ull);
  m_runToSP.store(~0ull);
  // A new connection sends the power setup again; sampling of an old one is over.
  m_powerCaps = VEXO_POWERTRACE_CAPS{};
  m_powerSetup = VEXO_POWERTRACE_SETUP{};
  m_powerTraceStarted = false;
  ResetExecState();
}

int CDevice::ResetExecState() {
  m_pc.store(0);
  m_pcStatus.store(3);
  m_sp.store(0);
  m_spStatus.store(3);
  m_retAddr.store(0);
  m_retAddrStatus.store(3);
  m_execSrcFile.store(-1);
  m_execSrcLine.store(0);
  m_execFuncStart.store(~0ull);
  m_execFuncEnd.store(~0ull);
  m_execFunc.store(0);
  return 0;
}

U64 CDevice::GetCurrentPC() const { return m_pcStatus.load() == 0 ? m_pc.load() : ~0ull; }

void CDevice::SetConnectedForTest(bool connected) { m_connected.store(connected ? 1 : 0); }

void CDevice::SetPcForTest(U64 pc, bool valid, bool halted, bool haltHandled) {
  m_pc.store(pc);
  m_pcStatus.store(valid ? 0 : 3);
  m_halted.store(halted ? 1 : 0);
  m_running.store(halted ? 0 : 1);
  m_haltHandled.store(haltHandled ? 1 : 0);
}

void CDevice::ClearCmdUponVexoOpen() {
  std::lock_guard<std::mutex> g(m_textMu);
  m_cmdsOnOpen.clear();
}
