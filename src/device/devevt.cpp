// devevt.cpp: the device event channel: ring, text pool, posters, worker,
// dispatch of each code to the listeners, the routing of finished jobs and
// the listener list.
#include "device/devevt.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QtGlobal>
#include <algorithm>
#include <cstring>
#include <mutex>

#include "device/device.h"
#include "foundation/app/appenv.h"

namespace {

DEVEVT_EVENT _ring[DEVEVT_RING_SIZE];
U32 _wp = 0;
U32 _rp = 0;
U32 _ringWritten = 0;   // slots below it were ever written; the rest are untouched
std::mutex _ringMu;

// Text pool: a slot belongs to its event from posting until delivery, so a
// waiting event never shows a newer text.
char _pool[DEVEVT_POOL_SLOTS][DEVEVT_TEXT_MAX + 1];
std::atomic<U8> _poolClaimed[DEVEVT_POOL_SLOTS];
std::atomic<U32> _poolNext{0};
const U32 NO_SLOT = 0xFFFFFFFFu;

std::atomic<CDeviceEventWorker*> _worker{nullptr};

// Resumes announced to the GUI thread, and those it has been told of: while
// they differ, the GUI thread still works for the halt before the resume.
std::atomic<U64> _resumesAnnounced{0};
// The generation of the job whose event this thread is handing out.
thread_local U64 _dispatchedJobGeneration = ~0ull;
std::atomic<U64> _resumesDelivered{0};

// Run-control reports posted (under _ringMu) and the number of the last
// one taken from the ring (GUI thread).
std::atomic<U64> _runReportsPosted{0};
std::atomic<U64> _runReportsTaken{0};
// Events being handed out on the GUI thread (a dispatch that waits in an
// event loop may see another begin).
int _dispatching = 0;

// The report of a job that moved the target or stopped it: what a client
// that polls the target's state waits for.
bool _IsRunControlReport(I32 code, U64 word1) {
  if (code != DEVEVT_JOB_PROCESSED || !word1) return false;
  const int type = reinterpret_cast<const DEVICE_JOB*>((uintptr_t)word1)->JobType;
  return type == JT_HALT || type == JT_CONTINUE || type == JT_RUN_TO || type == JT_RESET ||
         (type >= JT_STEP_INST && type <= JT_STEP_OUT);
}

DEVEVT_SERVICES _services{};
std::mutex _servicesMu;

struct ListenerNode {
  CDeviceEventListener* Listener;
  ListenerNode* Next;
};
ListenerNode _first{nullptr, nullptr};

DEVEVT_SERVICES _Services() {
  std::lock_guard<std::mutex> g(_servicesMu);
  return _services;
}

void _ReleasePoolSlot(U32 slot) {
  if (slot < DEVEVT_POOL_SLOTS) _poolClaimed[slot].store(0, std::memory_order_release);
}

bool _IsTextCode(I32 code) { return code >= DEVEVT_LOG_MSG && code <= DEVEVT_PROGRESS_MSG; }

I32 _PostText(I32 code, const char* text, U64 word2) {
  U32 slot = DEVEVT_StoreString(text);
  if (slot == NO_SLOT) {
    qWarning("TargetToGUI text pool full. message not inserted");
    return -1;
  }
  I32 r = DEVEVT_PostEvent(code, slot, word2);
  if (r != 0) _ReleasePoolSlot(slot);
  return r;
}

template <typename F>
void _ForEachListener(F fn) {
  for (ListenerNode* n = &_first; n; n = n->Next)
    if (n->Listener) fn(n->Listener);
}

// Immediate delivery on the GUI thread, else through the ring.
void _Notify(I32 code, U64 word1) {
  if (QThread::currentThreadId() == APP_GuiThreadId) {
    DEVEVT_EVENT e{code, word1, 0};
    DEVEVT_DispatchEvent(&e);
    return;
  }
  DEVEVT_PostEvent(code, word1, 0);
  QThread::yieldCurrentThread();
}

}  // namespace

void DEVEVT_SetServices(const DEVEVT_SERVICES* services) {
  std::lock_guard<std::mutex> g(_servicesMu);
  _services = services ? *services : DEVEVT_SERVICES{};
}

// ---- Worker -----------------------------------------------------------------------

CDeviceEventWorker::CDeviceEventWorker(QObject* parent) : CTimer(parent) {
  setInterval(1);
  _worker.store(this);
}

CDeviceEventWorker::~CDeviceEventWorker() {
  CDeviceEventWorker* self = this;
  _worker.compare_exchange_strong(self, nullptr);
}

void CDeviceEventWorker::RequestStart() {
  bool expected = false;
  if (!m_active.compare_exchange_strong(expected, true)) return;
  // The first delivery after an idle spell runs at once, as a queued call:
  // the GUI thread takes it before the repaints it has pending, where a
  // timer would come after them. It takes up to eight ticks' worth of
  // events in one go: a session's start posts a few dozen events in a row,
  // each step waiting for the GUI's answer, and a repaint between them held
  // every step up. Queued also on the GUI thread, so that a post never
  // delivers inside its poster. By slot name: Qt makes and frees the queued
  // call itself, where a posted lambda would be an object of ours made on the
  // posting thread, ordered only by Qt's queue lock, which the thread
  // sanitizer build cannot see.
  QMetaObject::invokeMethod(this, "DeliverFirst", Qt::QueuedConnection);
}

void CDeviceEventWorker::DeliverFirst() { _Deliver(kFirstTicks); }

// The device's state that the report tells of is set before it is posted:
// a line that asks for it needs none of the report's window work, which
// would otherwise hold the line for as long as every window refreshes. The
// delivery gives way once and then goes on with that report, so a client
// sending line after line never holds the reports back for longer than one
// batch each; and a line the client sends after its answer comes after
// the report.
bool CDeviceEventWorker::_YieldsToLines() {
  if (m_yielded) return false;
  U64 report;
  {
    std::lock_guard<std::mutex> g(_ringMu);
    report = _IsRunControlReport(_ring[_rp].code, _ring[_rp].word1) ? _ring[_rp].word2 : 0;
  }
  if (!report) return false;
  const DEVEVT_SERVICES s = _Services();
  return s.linesWaiting && s.linesWaiting(report);
}

void CDeviceEventWorker::timerEvent(QTimerEvent* event) {
  if (event->timerId() != timerId()) {
    CTimer::timerEvent(event);
    return;
  }
  _Deliver(1);
}

// Up to ten events a tick. A burst that fills the ticks goes on after 1 ms,
// so the GUI keeps breathing and repainting. A tick that drains the ring
// stops; the next post starts the worker at once.
void CDeviceEventWorker::_Deliver(int ticks) {
  for (int tick = 0; tick < ticks; tick++) {
    int delivered = 0;
    for (; delivered < DEVEVT_TICK_MAX; delivered++) {
      if (_YieldsToLines()) {
        // Queued behind the lines; the worker stays active meanwhile.
        m_yielded = true;
        stop();
        QMetaObject::invokeMethod(this, "DeliverFirst", Qt::QueuedConnection);
        return;
      }
      DEVEVT_EVENT e;
      DEVEVT_PopEvent(&e);
      if (e.code == 0) break;
      m_yielded = false;
      DEVEVT_DispatchEvent(&e);
    }
    if (delivered < DEVEVT_TICK_MAX) {
      stop();
      m_active.store(false);
      // A post that saw the worker still active did not start it; look again.
      bool pending;
      {
        std::lock_guard<std::mutex> g(_ringMu);
        pending = _ring[_rp].code != 0;
      }
      if (pending) RequestStart();
      return;
    }
  }
  start(1);
}

CDeviceEventWorker* DEVEVT_GetWorker() { return _worker.load(); }

U64 DEVEVT_RunReportsPosted() { return _runReportsPosted.load(); }

void DEVEVT_DeliverRunReportsUpTo(U64 report) {
  if (_dispatching || _runReportsTaken.load() >= report || QThread::currentThreadId() != APP_GuiThreadId) return;
  CDeviceEventWorker* worker = _worker.load();
  while (_runReportsTaken.load() < report) {
    DEVEVT_EVENT e;
    DEVEVT_PopEvent(&e);
    if (e.code == 0) break;
    if (worker) worker->m_yielded = false;
    DEVEVT_DispatchEvent(&e);
  }
}

void DEVEVT_ResetRing() {
  std::lock_guard<std::mutex> g(_ringMu);
  // Slots never written are not even read: each page of the 234 KB ring
  // would take a fault for nothing.
  for (U32 i = 0; i < _ringWritten; i++) {
    DEVEVT_EVENT& e = _ring[i];
    if (e.code == 0 && e.word1 == 0 && e.word2 == 0) continue;
    if (_IsTextCode(e.code)) _ReleasePoolSlot((U32)e.word1);
    e = DEVEVT_EVENT{};
  }
  _wp = _rp = 0;
  _runReportsTaken.store(_runReportsPosted.load());
  _poolNext.store(0);
  for (auto& c : _poolClaimed) c.store(0);
}

// ---- Posting and taking -------------------------------------------------------------

I32 DEVEVT_PostEvent(I32 code, U64 word1, U64 word2) {
  I32 result = 0;
  {
    std::unique_lock<std::mutex> g(_ringMu);
    DEVEVT_EVENT& slot = _ring[_wp];
    if (slot.code != 0) {
      g.unlock();
      qWarning("TargetToGUI event queue full. job not inserted");
      result = -1;
    } else {
      slot.word1 = word1;
      slot.word2 = _IsRunControlReport(code, word1) ? _runReportsPosted.fetch_add(1) + 1 : word2;
      slot.code = code;
      _ringWritten = std::max(_ringWritten, _wp + 1);
      _wp = (_wp + 1) % DEVEVT_RING_SIZE;
    }
  }
  if (CDeviceEventWorker* w = _worker.load()) w->RequestStart();
  return result;
}

U32 DEVEVT_StoreString(const char* text) {
  for (int tries = 0; tries < DEVEVT_POOL_SLOTS; tries++) {
    U32 slot = _poolNext.fetch_add(1) % DEVEVT_POOL_SLOTS;
    U8 expected = 0;
    if (!_poolClaimed[slot].compare_exchange_strong(expected, 1, std::memory_order_acquire)) continue;
    size_t n = text ? strnlen(text, DEVEVT_TEXT_MAX) : 0;
    if (n) memcpy(_pool[slot], text, n);
    _pool[slot][n] = 0;
    return slot;
  }
  return NO_SLOT;
}

const char* DEVEVT_GetPoolText(U32 slot) { return slot < DEVEVT_POOL_SLOTS ? _pool[slot] : ""; }

void DEVEVT_PopEvent(DEVEVT_EVENT* out) {
  std::lock_guard<std::mutex> g(_ringMu);
  DEVEVT_EVENT& slot = _ring[_rp];
  if (slot.code == 0) {
    *out = DEVEVT_EVENT{};
    return;
  }
  *out = slot;
  if (_IsRunControlReport(slot.code, slot.word1)) _runReportsTaken.store(slot.word2);
  slot = DEVEVT_EVENT{};
  _rp = (_rp + 1) % DEVEVT_RING_SIZE;
}

void DEVEVT_PostJobProcessed(DEVICE_JOB* job) {
  CDevice* d = CDevice::Instance();
  if (!d || d->ValidateJob(job) != 1) return;
  if (DEVEVT_PostEvent(DEVEVT_JOB_PROCESSED, (U64)(uintptr_t)job, 0) != 0) d->ReleaseJob(job);
}

I32 DEVEVT_PostEvalBPCondition(U64 address) { return DEVEVT_PostEvent(DEVEVT_EVAL_BP_CONDITION, address, 0); }
I32 DEVEVT_PostConfigParamChanged(int paramId, int value) {
  return DEVEVT_PostEvent(DEVEVT_CONFIG_PARAM_CHANGED, (U64)(I64)paramId, (U64)(I64)value);
}
I32 DEVEVT_PostHWCapabilityChanged(int capability, int value) {
  return DEVEVT_PostEvent(DEVEVT_HW_CAPABILITY_CHANGED, (U64)(I64)capability, (U64)(I64)value);
}
I32 DEVEVT_PostConnectionLost() { return DEVEVT_PostEvent(DEVEVT_CONNECTION_LOST, 0, 0); }
void DEVEVT_NotifyAboutToDisconnect() { _Notify(DEVEVT_ABOUT_TO_DISCONNECT, 0); }
void DEVEVT_NotifyAboutToResume(RESUME_MODES mode) {
  _resumesAnnounced.fetch_add(1);
  if (QThread::currentThreadId() != APP_GuiThreadId && DEVEVT_PostEvent(DEVEVT_ABOUT_TO_RESUME, (U64)(I64)mode, 0) < 0) {
    _resumesDelivered.fetch_add(1);   // never to be delivered
    return;
  }
  if (QThread::currentThreadId() != APP_GuiThreadId) {
    QThread::yieldCurrentThread();
    return;
  }
  DEVEVT_EVENT e{DEVEVT_ABOUT_TO_RESUME, (U64)(I64)mode, 0};
  DEVEVT_DispatchEvent(&e);
}
U64 DEVEVT_DispatchedJobGeneration() { return _dispatchedJobGeneration; }
bool DEVEVT_ResumeOnItsWay() { return _resumesAnnounced.load() != _resumesDelivered.load(); }
void DEVEVT_NotifyAboutToStep() { _Notify(DEVEVT_ABOUT_TO_STEP, 0); }
I32 DEVEVT_PostEndianessChanged(int oldDataEndian, int oldInstEndian) {
  return DEVEVT_PostEvent(DEVEVT_ENDIANESS_CHANGED, (U64)(I64)oldDataEndian, (U64)(I64)oldInstEndian);
}
I32 DEVEVT_PostLogMsg(const char* text, U32 flags) { return _PostText(DEVEVT_LOG_MSG, text, flags); }
I32 DEVEVT_PostStatusMsg(const char* text) { return _PostText(DEVEVT_STATUS_MSG, text, 0); }
I32 DEVEVT_PostProgressMsg(const char* text) { return _PostText(DEVEVT_PROGRESS_MSG, text, 0); }
I32 DEVEVT_PostStartProgress(int min, int max) {
  return DEVEVT_PostEvent(DEVEVT_START_PROGRESS, (U64)(I64)min, (U64)(I64)max);
}
I32 DEVEVT_PostEndProgress() { return DEVEVT_PostEvent(DEVEVT_END_PROGRESS, 0, 0); }
I32 DEVEVT_PostProgressValue(int value) { return DEVEVT_PostEvent(DEVEVT_PROGRESS_VALUE, (U64)(I64)value, 0); }
I32 DEVEVT_PostSemihostingTrap(U64 operation, U64 parameter) {
  return DEVEVT_PostEvent(DEVEVT_SEMIHOSTING_TRAP, operation, parameter);
}

// ---- Dispatch ------------------------------------------------------------------------

namespace {

void _DispatchEvent(const DEVEVT_EVENT* e) {
  if (e->code == DEVEVT_JOB_PROCESSED) {
    DEVICE_JOB* job = reinterpret_cast<DEVICE_JOB*>((uintptr_t)e->word1);
    if (!job) return;
    const U64 outer = _dispatchedJobGeneration;
    _dispatchedJobGeneration = job->ExecGeneration;
    DEVEVT_HandleJobEvent(job);
    _dispatchedJobGeneration = outer;
    if (CDevice* d = CDevice::Instance()) d->ReleaseJob(job);
    return;
  }
  if (e->code == DEVEVT_ABOUT_TO_RESUME) _resumesDelivered.fetch_add(1);
  const int i1 = (int)e->word1;
  const int i2 = (int)e->word2;
  const char* text = _IsTextCode(e->code) ? DEVEVT_GetPoolText((U32)e->word1) : nullptr;
  _ForEachListener([&](CDeviceEventListener* l) {
    switch (e->code) {
      case DEVEVT_EVAL_BP_CONDITION: l->OnDeviceEvalBPCondition(e->word1); break;
      case DEVEVT_CONFIG_PARAM_CHANGED: l->OnDeviceConfigParamChanged(i1, i2); break;
      case DEVEVT_HW_CAPABILITY_CHANGED: l->OnDeviceHWCapabilityChanged(i1, i2); break;
      case DEVEVT_CONNECTION_LOST: l->OnDeviceConnectionLost(); break;
      case DEVEVT_ABOUT_TO_DISCONNECT: l->OnDeviceAboutToDisconnect(); break;
      case DEVEVT_ABOUT_TO_RESUME: l->OnDeviceAboutToResume((RESUME_MODES)i1); break;
      case DEVEVT_ABOUT_TO_STEP: l->OnDeviceAboutToStep(); break;
      case DEVEVT_ENDIANESS_CHANGED: l->OnDeviceEndianessChanged(i1, i2); break;
      case DEVEVT_LOG_MSG: l->OnDeviceLogMsg(text, (U32)e->word2); break;
      case DEVEVT_STATUS_MSG: l->OnDeviceSetStatusMsg(text); break;
      case DEVEVT_PROGRESS_MSG: l->OnDeviceSetProgressMsg(text); break;
      case DEVEVT_START_PROGRESS: l->OnDeviceStartProgress(i1, i2); break;
      case DEVEVT_END_PROGRESS: l->OnDeviceEndProgress(); break;
      case DEVEVT_PROGRESS_VALUE: l->OnDeviceSetProgressValue(i1); break;
      case DEVEVT_SEMIHOSTING_TRAP: l->OnDeviceSemihostingTrap(e->word1, e->word2); break;
      default: break;
    }
  });
  if (text) _ReleasePoolSlot((U32)e->word1);
}

}  // namespace

void DEVEVT_DispatchEvent(const DEVEVT_EVENT* e) {
  if (!e) return;
  _dispatching++;
  _DispatchEvent(e);
  _dispatching--;
}

void DEVEVT_HandleJobEvent(DEVICE_JOB* job) {
  CDevice* d = CDevice::Instance();
  if (!d || d->ValidateJob(job) != 1) return;
  if (DEVEVT_IsRedundantJobEvent(job)) {
    qDebug("Skipping job event %s", CDevice::GetJobTypeName(job->JobType));
    return;
  }
  const DEVEVT_SERVICES s = _Services();
  const bool done = job->State == JOB_STATE_DONE;
  if (job->JobType == JT_RESET && (I32)job->Param0 == RM_MAIN_WINDOW_ONLY) {
    if (CDeviceEventListener* mw = s.mainWindow ? s.mainWindow() : nullptr) {
      const RESET_MODES mode = (RESET_MODES)(I32)job->Param0;
      if (done) {
        mw->OnDeviceResetDone((U64)job->Result, mode);
        mw->AfterDeviceResetDone((U64)job->Result, mode);
      } else {
        mw->OnDeviceResetFailed((U64)job->Result, mode);
        mw->AfterDeviceResetFailed((U64)job->Result, mode);
      }
    }
    return;
  }
  if (job->JobType == JT_HALT && (I32)job->Result1 == HALT_REASON_HIDDEN_BP &&
      ((I64)job->Result == DEVICE_GetSysVar(DSV_STARTUP_COMPLETION_PC) ||
       (I64)job->Result == DEVICE_GetSysVar(DSV_BREAK_AT_THIS_PC))) {
    if (CDeviceEventListener* mw = s.mainWindow ? s.mainWindow() : nullptr) {
      if (done)
        mw->OnDeviceHaltDone((U64)job->Result, (HALT_REASONS)(I32)job->Result1);
      else
        mw->OnDeviceHaltFailed();
    }
    return;
  }
  if (job->JobType == JT_READ_REGS || job->JobType == JT_READ_MEM) {
    if (CDeviceEventListener* cache = s.dataCache ? s.dataCache() : nullptr) cache->OnDeviceJobProcessed(job);
    return;
  }
  _ForEachListener([&](CDeviceEventListener* l) { l->OnDeviceJobProcessed(job); });
  if (job->JobType == JT_RESET && (job->Flags & JF_AFTER_RESET)) {
    DEVICE_JOB copy = *job;
    copy.JobType = JT_AFTER_RESET;
    copy.Flags &= ~(U32)JF_AFTER_RESET;
    _ForEachListener([&](CDeviceEventListener* l) { l->OnDeviceJobProcessed(&copy); });
  }
}

void DEVEVT_DeliverJob(DEVICE_JOB* job) {
  if (!job || job->JobType <= 0 || job->JobType >= JT_LAST) return;
  _ForEachListener([&](CDeviceEventListener* l) { l->OnDeviceJobProcessed(job); });
}

bool DEVEVT_IsRedundantJobEvent(const DEVICE_JOB* job) {
  if (!job || job->JobType >= JT_LAST) return true;
  CDevice* d = CDevice::Instance();
  if (!d) return false;
  const U64 pc = d->GetCurrentPC();
  switch (job->JobType) {
    // A connect-only made by the project's TargetConnect is the session's
    // connect: its completion must reach the listeners.
    case JT_CONNECT: return (I32)job->Param0 == CM_CONNECT_ONLY && !(job->Flags & JF_BY_SCRIPT);
    case JT_RESET: return (I32)job->Param0 == RM_HARDWARE_ONLY;
    case JT_HALT:
      if (d->IsConnected() && !d->IsHaltHandled()) return true;
      if ((I32)job->Result1 == HALT_REASON_RESET) return true;
      return (U64)job->Result != pc;
    case JT_STEP_INST:
    case JT_STEP_INTO:
    case JT_STEP_OVER:
    case JT_STEP_OUT: {
      if (d->IsConnected() && !d->IsHaltHandled()) return true;
      if ((U64)job->Result != pc) return true;
      if (d->IsSrcStepInProgress()) return true;
      std::lock_guard<std::mutex> g(_ringMu);
      for (U32 i = 0; i < 10; i++) {
        const DEVEVT_EVENT& e = _ring[(_rp + i) % DEVEVT_RING_SIZE];
        if (e.code != DEVEVT_JOB_PROCESSED || !e.word1) continue;
        const DEVICE_JOB* next = reinterpret_cast<const DEVICE_JOB*>((uintptr_t)e.word1);
        if (next->JobType >= JT_STEP_INST && next->JobType <= JT_ANY_STEP) return true;
      }
      return false;
    }
    default: return false;
  }
}

// ---- Listener list ------------------------------------------------------------------------

void DEVEVT_AddListener(CDeviceEventListener* listener) {
  if (!listener) return;
  ListenerNode* n = &_first;
  while (n->Listener) {
    if (!n->Next) n->Next = new ListenerNode{nullptr, nullptr};
    n = n->Next;
  }
  n->Listener = listener;
  if (!n->Next) n->Next = new ListenerNode{nullptr, nullptr};
}

void DEVEVT_RemoveListener(CDeviceEventListener* listener) {
  if (!listener) return;
  if (_first.Listener == listener) {
    _first.Listener = nullptr;
    return;
  }
  for (ListenerNode* prev = &_first; prev->Next; prev = prev->Next) {
    ListenerNode* n = prev->Next;
    if (n->Listener == listener) {
      prev->Next = n->Next;
      delete n;
      return;
    }
  }
}

void DEVEVT_RemoveListenerAndRequests(CDeviceEventListener* listener) {
  const DEVEVT_SERVICES s = _Services();
  if (s.dropRequests) s.dropRequests(listener);
  DEVEVT_RemoveListener(listener);
}
