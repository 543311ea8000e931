// devevt.h: the device event channel: one program-wide ring of small event
// records posted by any thread and delivered on the GUI thread, by the
// CDeviceEventWorker timer, to every registered CDeviceEventListener.
// Thread rule: posters any thread; taking, dispatch, the worker and the
// listener list GUI thread only.
#pragma once

#include <QTimerEvent>
#include <atomic>

#include "device/devjob.h"
#include "device/devlistener.h"
#include "foundation/os/ctimer.h"
#include "foundation/types.h"

enum DEVEVT_CODES : I32 {
  DEVEVT_JOB_PROCESSED = 1,
  DEVEVT_EVAL_BP_CONDITION = 2,
  DEVEVT_CONFIG_PARAM_CHANGED = 3,
  DEVEVT_HW_CAPABILITY_CHANGED = 4,
  DEVEVT_CONNECTION_LOST = 5,
  DEVEVT_ABOUT_TO_DISCONNECT = 6,
  DEVEVT_ABOUT_TO_RESUME = 7,
  DEVEVT_ABOUT_TO_STEP = 8,
  DEVEVT_ENDIANESS_CHANGED = 9,
  DEVEVT_LOG_MSG = 11,
  DEVEVT_STATUS_MSG = 12,
  DEVEVT_PROGRESS_MSG = 13,
  DEVEVT_START_PROGRESS = 14,
  DEVEVT_END_PROGRESS = 15,
  DEVEVT_PROGRESS_VALUE = 16,
  DEVEVT_SEMIHOSTING_TRAP = 17,
};

enum { DEVEVT_RING_SIZE = 10000, DEVEVT_POOL_SLOTS = 1000, DEVEVT_TEXT_MAX = 1000, DEVEVT_TICK_MAX = 10 };

struct DEVEVT_EVENT {
  I32 code;   // 1-17; 0 = free slot
  U64 word1;  // pointer, integer or text-pool slot index
  U64 word2;  // a run-control job's report (code 1): its number among them, 1 the first
};

/* Services the channel needs from above; a null slot means "none". */
struct DEVEVT_SERVICES {
  // The target-data cache: the one listener of JT_READ_REGS and JT_READ_MEM
  // results; null: those results reach nobody.
  CDeviceEventListener* (*dataCache)();
  // The main window: the one listener of reset mode 3 and of the start-up
  // halts; null: those results reach nobody.
  CDeviceEventListener* (*mainWindow)();
  // Forget every pending data request of a listener being destroyed; null: none.
  void (*dropRequests)(CDeviceEventListener* listener);
  // Whether lines of an automation client have been handed to the GUI
  // thread and wait to run there that were read before the run-control
  // report of the given number was posted (any thread); null: none ever
  // wait. The report lets them run first, once: the client that asks
  // whether the target halted is answered from the device's state instead
  // of after every window has refreshed for the halt. A line read after the
  // report may act on what the report tells (the client saw the halt): it
  // never goes first.
  bool (*linesWaiting)(U64 report);
};
void DEVEVT_SetServices(const DEVEVT_SERVICES* services);

// The worker: drains up to 10 events per 1 ms tick while events arrive and
// stops itself when the ring is empty. Before the report of a run-control
// job it lets automation lines that already wait run first, one batch per
// report (see DEVEVT_SERVICES::linesWaiting). Created by the main window.
class CDeviceEventWorker : public CTimer {
  Q_OBJECT
 public:
  explicit CDeviceEventWorker(QObject* parent = nullptr);
  ~CDeviceEventWorker() override;
  // Asks the worker's thread to start the timer unless a start is pending.
  void RequestStart();

 protected:
  void timerEvent(QTimerEvent* event) override;

 private slots:
  void DeliverFirst();  // the queued first delivery after an idle spell

 private:
  friend void DEVEVT_DeliverRunReportsUpTo(U64 report);
  void _Deliver(int ticks);  // up to ten events per tick, then stops or goes on
  static constexpr int kFirstTicks = 8;  // ticks' worth of the first delivery after an idle spell
  bool _YieldsToLines();  // lines wait, and the next event is a run-control report
  std::atomic<bool> m_active{false};  // started or a start has been requested
  bool m_yielded = false;  // the delivery gave way once; its next event goes first
};

// The run-control reports posted so far (any thread): a line read while
// this says n comes after the first n of them.
U64 DEVEVT_RunReportsPosted();
// Hands out the events of the ring up to the run-control report of the
// given number, if it is still there (GUI thread): lines read after it run
// after it. Does nothing inside the dispatch of an event.
void DEVEVT_DeliverRunReportsUpTo(U64 report);

// Posters. Codes 2-17 return 0 when stored and -1 when not.
void DEVEVT_PostJobProcessed(DEVICE_JOB* job);
I32 DEVEVT_PostEvalBPCondition(U64 address);
I32 DEVEVT_PostConfigParamChanged(int paramId, int value);
I32 DEVEVT_PostHWCapabilityChanged(int capability, int value);
I32 DEVEVT_PostConnectionLost();
void DEVEVT_NotifyAboutToDisconnect();
void DEVEVT_NotifyAboutToResume(RESUME_MODES mode);
// A resume has been announced that the GUI thread has not been told of yet:
// what it reads now is for the halt before, which is over.
bool DEVEVT_ResumeOnItsWay();
// While this thread hands out a job's event: the device's execution-state
// generation when that job ended; ~0 otherwise.
U64 DEVEVT_DispatchedJobGeneration();
void DEVEVT_NotifyAboutToStep();
I32 DEVEVT_PostEndianessChanged(int oldDataEndian, int oldInstEndian);
I32 DEVEVT_PostLogMsg(const char* text, U32 flags);
I32 DEVEVT_PostStatusMsg(const char* text);
I32 DEVEVT_PostProgressMsg(const char* text);
I32 DEVEVT_PostStartProgress(int min, int max);
I32 DEVEVT_PostEndProgress();
I32 DEVEVT_PostProgressValue(int value);
I32 DEVEVT_PostSemihostingTrap(U64 operation, U64 parameter);

I32 DEVEVT_PostEvent(I32 code, U64 word1, U64 word2);
U32 DEVEVT_StoreString(const char* text);
void DEVEVT_PopEvent(DEVEVT_EVENT* out);
void DEVEVT_DispatchEvent(const DEVEVT_EVENT* event);
void DEVEVT_HandleJobEvent(DEVICE_JOB* job);
// Hands a job record built on the GUI thread (not one of the queue's) to
// every listener's job entry in list order, as if the device had reported
// it; neither the queue's validation nor the redundancy test applies.
void DEVEVT_DeliverJob(DEVICE_JOB* job);
bool DEVEVT_IsRedundantJobEvent(const DEVICE_JOB* job);

void DEVEVT_AddListener(CDeviceEventListener* listener);
void DEVEVT_RemoveListener(CDeviceEventListener* listener);
// The listener destructor's removal: the target-data cache first forgets
// the listener's pending requests, then the listener leaves the list.
void DEVEVT_RemoveListenerAndRequests(CDeviceEventListener* listener);

// Sets the ring's indexes and the text pool's next slot to 0 and clears the
// ring; done by the main window when it creates the worker.
void DEVEVT_ResetRing();
// The worker the posters start; recorded by its constructor.
CDeviceEventWorker* DEVEVT_GetWorker();
// The text of a pool slot (valid until the slot's event is delivered).
const char* DEVEVT_GetPoolText(U32 slot);
