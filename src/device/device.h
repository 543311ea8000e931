// device.h: CDevice, the one object that owns the connection to the debug
// probe. Any thread posts DEVICE_JOB records into its job queue; its thread
// runs them through DispatchJob and reports through the device event channel.
// Thread rule: ScheduleJob, the waits, the status queries and the logging
// slots from any thread; everything that runs a job on the device thread.
#pragma once

#include <QMutex>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "device/devcore.h"
#include "device/devjob.h"
#include "device/devtypes.h"
#include "device/vexo_api.h"
#include "foundation/os/recmutex.h"
#include "foundation/types.h"

// A memory write job that wrote fewer bytes than it was given.
struct DEVICE_WRITE_SHORTFALL {
  U64 seq;          // the job's number among the write jobs finished (from 1)
  U64 lo;           // the lowest address the job was to write
  U64 hi;           // one past the highest (saturated at the end of the space)
  U64 count;        // bytes the job was given
  U64 written;      // bytes it wrote
  U64 firstFailed;  // the lowest address it did not write
};

// A caller's write of n bytes from lo, from the shortfalls of its jobs
// (GetWriteShortfallsSince): the bytes written and the lowest address not
// written; false when none came up short.
bool DEVICE_SumShortfalls(const std::vector<DEVICE_WRITE_SHORTFALL>& shortfalls, U64 lo, U64 n, U64* written,
                          U64* failedAt);
// "16 of 40 bytes written; the write failed at 0x20010000".
std::string DEVICE_ShortWriteText(U64 written, U64 n, U64 failedAt);

// The system variables the device reads.
enum DEVICE_SYSVARS : I32 {
  DSV_INITIAL_PROGRAM_OP_COMPLETE = 0,  // not 0 once the initial program operation completed
  DSV_STARTUP_COMPLETION_PC,            // -1 when none
  DSV_BREAK_AT_THIS_PC,                 // -1 when none
  DSV_BREAKPOINT_TYPE,                  // BP_TYPES of hidden breakpoints
  DSV_TRACE_SOURCE,                     // 0 none, 1 trace pins, 2 trace buffer, 3 SWO
  DSV_CONTEXT_AWARE_STEPPING,           // not 0: a run-to stops only in the recorded stack frame
  DSV_TARGET_POWER_ON,                  // not 0: the probe powers the target on connect
  DSV_ACCESS_WIDTH,                     // default access width of memory jobs
  DSV_CONNECTED,                        // the GUI's connection variable
  DSV_STARTUP_COMPLETE,                 // not 0 once the start-up completed
  DSV_TRACE_PORT_WIDTH,                 // 1, 2 or 4 trace data lines
  DSV_TRACE_PORT_DELAY_0,               // sample delay of each data line in ps
  DSV_TRACE_PORT_DELAY_1,
  DSV_TRACE_PORT_DELAY_2,
  DSV_TRACE_PORT_DELAY_3,
  DSV_TRACE_TIMESTAMPS,                 // not 0: trace time stamps enabled
  DSV_QVT_ENABLED,                      // not 0: QVT channels may be read and written
  DSV_COUNT
};

/* Services the device needs from above; a null slot means "none". */
struct DEVICE_SERVICES {
  U64 (*nowMs)();                      // null: the monotonic clock in milliseconds
  I64 (*sysVar)(DEVICE_SYSVARS which);  // null: each variable's default
  int (*pcRegIndex)();                 // register index of the PC; null: -1 (unknown)
};
void DEVICE_SetServices(const DEVICE_SERVICES* services);
U64 DEVICE_NowMs();
I64 DEVICE_GetSysVar(DEVICE_SYSVARS which);
int DEVICE_PcRegIndex();

// A backend other than the probe library that can tell of a halt without
// being polled (the GDB client watching its socket) registers the setter of
// its notification, with the contract of the library's extension function;
// the device registers with it while connected through that backend.
struct PROBE_BACKEND;
void DEVICE_SetHaltNotifySource(const PROBE_BACKEND* backend, VEXO_FUNC_SET_HALT_NOTIFY_T* set);

// The reason a backend gave for a request it could not serve (a reply of the
// GDB server refused as a protocol error), kept with a count that grows with
// each one: a command whose read failed names the reason recorded since it
// began instead of blaming its parameters. Any thread.
void DEVICE_NoteBackendError(const char* text);
U32 DEVICE_BackendErrorCount();
// The last reason when one was recorded after `count` was read, else empty.
std::string DEVICE_BackendErrorSince(U32 count);

// The flag word of every memory access.
enum MEM_ACCESS_FLAGS : U32 {
  MA_ALLOW_TARGET = 0x01,    // the target may be accessed before the start-up completed
  MA_NO_CACHE = 0x02,        // the target-data cache must not answer from its copy
  MA_ITEMWISE_RETRY = 0x04,  // bytes a chunk failed on are retried item by item
  MA_HALT_TARGET = 0x08,     // halt a running target for the access
  MA_CODE = 0x10,            // program code: a write goes between BeginDownload and EndDownload
  MA_BLOCK_ONLY = 0x20       // never the single-value forms
};

enum BP_STATES : U32 {
  BP_STATE_OFF = 0,
  BP_STATE_ON = 1,
  BP_STATE_DISABLED = 2,
  BP_STATE_ON_HIDDEN = 3,
  BP_STATE_MIXED = 4,
  BP_STATE_UNKNOWN = 5
};
enum BP_TYPES : U32 {
  BP_TYPE_ANY = 0,
  BP_TYPE_HARD = 1,
  BP_TYPE_SOFT = 2,
  BP_TYPE_FLASH = 3,
  BP_TYPE_RAM = 4,
  BP_TYPE_PENDING = 5,
  BP_TYPE_MIXED = 6
};

// One entry of the device breakpoint list; all zero when free.
struct BP {
  U64 Addr;      // the key: one entry per address
  U64 HitCnt;    // halts while on; zeroed by ResetBreakpoints
  U8 EvalCond;   // not 0: the GUI evaluates a condition before the halt is reported
  U8 InUse;      // 1 in every entry in use
  U32 State;     // BP_STATES: 1 on, 2 disabled, 3 hidden
  U32 Type;      // BP_TYPES asked for
  U32 ImplType;  // BP_TYPES the probe reports; 0 until updated
};

enum WP_ACCESS_TYPES : U32 { AT_READ_ONLY = 0, AT_WRITE_ONLY = 1, AT_READ_WRITE = 2, AT_NO_ACCESS = 3 };
enum WP_ACCESS_SIZES : U32 { AW_ANY = 0, AW_BYTE = 1, AW_HALF_WORD = 2, AW_WORD = 4 };

// One data breakpoint (watchpoint); a list entry is free while InUse is 0.
struct WP {
  U64 Addr;            // data address
  U64 AddrMask;        // address bits that do not matter
  U64 Value;           // data value to match
  U64 ValueMask;       // value bits that do not matter; all ones: no value compare
  I32 ErrorCode;       // outcome of the last probe call for it: 0 or the probe's error
  U8 InUse;            // 1 in every list entry
  U32 State;           // BP_STATES: 0 clear, 1 on, 2 disabled, 3 hidden
  U32 AccessType;      // WP_ACCESS_TYPES
  U32 AccessSize;      // WP_ACCESS_SIZES
  char Expression[256];  // what the user gave; carried, not used here
};
// A new record: value not compared, write access, state unknown.
inline WP WP_New(U64 addr) {
  WP w{};
  w.Addr = addr;
  w.ValueMask = ~0ull;
  w.State = BP_STATE_UNKNOWN;
  w.AccessType = AT_WRITE_ONLY;
  return w;
}

enum TP_OPS : U8 { TP_OP_START_TRACE = 0, TP_OP_STOP_TRACE = 1 };

// One tracepoint: switches instruction trace on or off at a code address.
struct TP {
  U8 Op;          // TP_OPS
  U64 Addr;       // the key of the list
  U8 State;       // BP_STATES: 0 clear, 1 on, 2 disabled
  U8 InUse;       // 1 in every list entry
  I32 Handle;     // the probe's trace event, -1 none
  U32 File, Line, Column;  // where the user set it; carried, not used here
};

enum { DEVICE_BP_MAX = 256, DEVICE_STEP_MAX = 1000 };
// The empty value of the semihosting result in the inbox.
static constexpr U64 DEVICE_SEMIHOSTING_NO_RESULT = 0xABACABAFABAEABBBull;

// The source step under way (filled when a step over starts).
struct SRC_STEP_CONTEXT {
  U64 StartPC;
  U64 StartSP;
  U64 StartRetAddr;
  U8 StartPCStatus;
  U8 StartSPStatus;
  U8 StartRetAddrStatus;
  I32 StartFile;
  I32 StartLine;
  U64 StartFunc;     // ELF_SYM_HANDLE; 0 none
  U64 StartRetFunc;  // ELF_SYM_HANDLE
  U32 StepCount;
  U32 OutDepth;      // step out: calls entered and not yet returned from
  I32 Resume;        // the step a semihosting trap interrupted (a JT_STEP_ kind), 0 none
  U8 AfterTrap;      // the trap is served: the step goes on by judging the PC it left
  // The line rules inside the start's function (inline expansions are
  // frames of their own there): the frame stepped in (an inline expansion's
  // handle, or the function's), the line stepped away from, and the
  // addresses judged as that line's (a line-table row; end exclusive).
  U64 StartOuter;    // ELF_SYM_HANDLE of the function holding the start, inline expansions aside
  U64 StartRetOuter; // the same for the start's return address
  U64 StepFrame;
  I32 LineFile;
  I32 LineLine;
  U64 RangeStart;
  U64 RangeEnd;
  U64 JudgedPC;      // the last PC the line rules judged; ~0 none
  U64 JudgedSP;      // the stack pointer there
  U64 RunTarget;     // where the run of a step over ends by the line rules; ~0 none
  I32 RunTargetSkip; // the inline expansions entered there that the step stands before
  U64 CallSP;        // step over: the stack pointer at the call it runs out of (the caller's frame); ~0 none
  U64 InlineOut;     // step out of an inline expansion: its ELF_SYM_HANDLE; 0 none
  U64 StepPCs[DEVICE_STEP_MAX];
};

// The auto-reset event the device thread sleeps on.
class CDeviceEvent {
 public:
  void Set();
  // Waits until set (and resets it) or until timeoutMs pass (-1: no limit).
  bool Wait(int timeoutMs);

 private:
  std::mutex m_mu;
  std::condition_variable m_cv;
  bool m_signalled = false;
};

// The job-processing mutex (program-wide, recursive): held by the device
// thread for one pass; others take it to keep jobs from running.
CRecursiveMutex& DEVICE_JobMutex();

enum { DEVICE_RING_SIZE = 10000, DEVICE_RINGS = 3, DEVICE_OWN_RING = 3, DEVICE_PASS_MAX = 100 };

class CDevice : public QThread {
  Q_OBJECT

 public:
  // Constructs the device; startThread false leaves the thread unstarted
  // (tests drive ProcessJobs themselves).
  explicit CDevice(bool startThread = true);
  ~CDevice() override;

  // The device the program uses (the last constructed), or null.
  static CDevice* Instance();

  // ---- Jobs ------------------------------------------------------------------
  static const char* GetJobTypeName(int type);
  static int GetDefaultJobPrio(int type);
  static int GetJobTimeout(int type);
  static bool JobNeedsDynParam(int type);
  static int GetJobLimit(int type);
  static bool IsJobSlotFree(const DEVICE_JOB* slot);
  int AllocJobParam(DEVICE_JOB* job, int index, U32 length);
  int ValidateJob(const DEVICE_JOB* job) const;

  // ---- Queue -----------------------------------------------------------------
  int ScheduleJob(DEVICE_JOB* job, int prio);
  bool IsMaxJobCntReached(int type, int count);
  int FindQueuedJob(int type, int ring, int n);
  I64 WaitForJobCompletionOrTO(int type, bool processGuiEvents, int timeoutMs);
  void ReleaseJob(DEVICE_JOB* job);
  void PostDeviceJob(int type, int state, U64 param0, I64 result, U64 result1);
  int PurgeObsoleteJobs(DEVICE_JOB* job);
  // Drops every queued, unprotected job of the posting rings under the queue
  // lock; the number dropped.
  int PurgeAllJobs();
  // Completion reporting of a job type: off releases finished jobs unreported.
  void SetJobReportingOff(int type, bool off);
  bool IsJobReportingOff(int type) const;
  const DEVICE_JOB* GetSlot(int ring, int index) const { return &m_rings[ring][index]; }

  // ---- Thread ----------------------------------------------------------------
  int ProcessJobs();
  int DispatchJob(DEVICE_JOB* job);
  void ResetConnectionState();
  // Stop request of the quit sequence: pending jobs cleared, flag set, woken.
  void RequestStop();
  bool IsStopRequested() const { return m_stop.load() != 0; }
  void WakeUp() { m_event.Set(); }

  // ---- Run control ----------------------------------------------------------------
  int Connect(CONNECT_MODES mode);
  int ConnectSimple(CONNECT_MODES mode);
  int FinishConnect(CONNECT_MODES mode);
  int SelectHostIF();
  int ConfigureProbe();
  static int ParseLoaderSelection(const char* text, std::vector<std::string>* commands);
  int Disconnect();
  int Reset(RESET_MODES mode);
  int ResetHardware();
  int FinishReset(RESET_MODES mode);
  int Halt();
  int Continue(RESUME_MODES mode);
  int ScheduleContinue(RESUME_MODES mode);
  int RunTo(U64 address, U64 sp);
  int RunTo(U64 address) { return RunTo(address, ~0ull); }
  int ExecVexoCmd(const char* command, U32 answerSize, char* answer, U8 logIt);
  int ScheduleExecVexoCmd(const char* command, U8 logIt);
  int ExecVexoScript(const char* path);
  int SetSuppressDeviceSelectionDialog(bool suppress);
  void UpdateTIFSpeed();
  void UpdateVexoSerialNo();
  U32 GetTIFSpeed() const { return m_tifSpeed.load(); }
  U32 GetVexoSerialNo() const { return m_serialNo.load(); }
  // Appends an entry to the command-on-open list.
  void AddCommandOnOpen(const char* command, bool beforeOpen, bool logIt);

  // ---- Halt handling -------------------------------------------------------------
  int PollTargetHaltStatus(U32 minIntervalMs);
  bool IsTargetHalted();
  bool CanAccessMemory(U32 flags);
  int TestConnectionLost();
  void OnInvalidHaltStatus();
  void CheckHandleHalt();
  void CheckHandleResume(int haltState);
  void CheckHandleNotifications();
  // Whether the probe library tells of halts (the polls then follow its
  // word at once rather than every 50 ms).
  bool HasHaltNotification() const { return m_haltNotifyOn.load() != 0; }
  void HandleHalt_Step1_EvalBP(U64 pc, U64 sp);
  void HandleHalt_Step2_CompleteSrcStep(U64 pc);
  void HandleHalt_Step3_SemihostingIRQ(U64 pc, bool wasRunning);
  void HandleHalt_Step4_Halted();
  void OnDeviceBPConditionEvaluated(U64 pc, bool met);
  void OnSemihostingOperationCompleted(U64 result);
  void OnSemihostingOperationCanceled() { OnSemihostingOperationCompleted(~0ull); }
  // The notification inbox, written by other threads (one 64-bit store each).
  void NotifyConnect(CONNECT_MODES mode) { m_inbox[0].store((U64)(I64)mode); m_event.Set(); }
  void NotifyReset(RESET_MODES mode) { m_inbox[1].store((U64)(I64)mode); m_event.Set(); }
  void NotifyBPCondition(U64 pc, bool met) { m_inbox[2].store((pc & ~1ull) | (met ? 1 : 0)); m_event.Set(); }
  void NotifySemihostingResult(U64 result) { m_inbox[3].store(result); m_event.Set(); }
  I32 GetLastExecKind() const { return m_lastExecKind.load(); }
  U64 GetRunToAddr() const { return m_runToAddr.load(); }
  bool IsConnectionLost() const { return m_connectionLost.load() != 0; }

  // ---- Stepping --------------------------------------------------------------------
  bool CheckStepPreconditions();
  int StepInstBasic();
  int StepInst();
  int StepInto();
  int StepIntoSimple(bool newStep);
  int InlineSkipAt(U64 pc) const;
  void NoteInlineSkip(U64 pc, int skip);
  int StepOver(bool newStep);
  int StepOverSimple(U32 maxTotal);
  int StepOut();
  int StepOutSimple(bool newStep);
  int StepOutInline(bool newStep);
  // An instruction step from before to pc that met a semihosting trap (it
  // left the PC where it was, or entered the trap address): the trap is told
  // (1: the step waits for its answer and goes on in
  // ResumeStepAfterSemihosting) or passed over by the core support's
  // settings (2: the PC moved on) or holding no operation (3: the step ends
  // there, told as a run's halt there is); 0: no trap.
  int StepAtSemihostingTrap(U64 before, U64 pc, I32 resume);
  void ResumeStepAfterSemihosting();
  int FindStepOverTarget(U64 startPC, U64* target, bool* spChanges);
  U32 GetInstLenAt(U64 addr);
  void CompleteSrcStepFollowingRunTo(U64 pc);
  const SRC_STEP_CONTEXT& GetStepContext() const { return *m_step; }

  // ---- Registers and execution state -------------------------------------------------
  int ReadRegs(U32 count, U32* indices, U64* values, U8* statuses);
  int ReadReg(U32 index, U64* value);
  int ReadRegSimple(U32 index, U64* value);
  int WriteRegs(U32 count, U32* indices, U64* values);
  int ReadSysReg(const char* name, U64* value);
  int WriteSysReg(const char* name, U64 value);
  int SetExecState(U64* pc, U8* pcStatus, U64* sp, U8* spStatus);
  void OnStepped() { RefreshExecState(); }
  void RefreshExecState();
  U64 GetLastKnownPC() const;
  U64 GetCurrentSP() const { return m_spStatus.load() == 0 ? m_sp.load() : ~0ull; }
  U64 GetRetAddr(U8* status) const { if (status) *status = m_retAddrStatus.load(); return m_retAddr.load(); }
  void SetRetAddr(U64 addr, U8 status) { m_retAddr.store(addr); m_retAddrStatus.store(status); }
  I32 GetExecSrcFile() const { return m_execSrcFile.load(); }
  I32 GetExecSrcLine() const { return m_execSrcLine.load(); }
  U64 GetExecFunc() const { return m_execFunc.load(); }
  U64 GetExecFuncStart() const { return m_execFuncStart.load(); }
  U64 GetExecFuncEnd() const { return m_execFuncEnd.load(); }
  int ScheduleReadRegs(U32 count);
  int ScheduleReadRegs(U32 count, const U32* indices);
  int ScheduleWriteRegs(U32 count, const U32* indices, const U64* values);

  // ---- Memory ---------------------------------------------------------------------
  int ValidateMemoryAccessParams(bool read, U64 address, U32 count, I8 width, U32 flags, U8* data, U8* status);
  int ReadMemSimple(U64 address, U32 count, I8 width, U32 flags, const char* zone, U8* data, U8* status);
  int ReadMemItemWise(U64 address, U32 count, I8 width, U32 flags, const char* zone, U8* data, U8* status);
  int ReadMemChunkWise(U64 address, U32 count, U32 chunk, I8 width, U32 flags, const char* zone, U8* data,
                       U8* status);
  int ReadMem(U64 address, U32 count, U32 chunk, I8 width, U32 flags, const char* zone, U8* data, U8* status);
  int WriteMemSimple(U64 address, U32 count, I8 width, U32 flags, const char* zone, const U8* data);
  int WriteMemItemWise(U64 address, U32 count, I8 width, U32 flags, const char* zone, const U8* data);
  int WriteMemChunkWise(U64 address, U32 count, U32 chunk, I8 width, U32 flags, const char* zone, const U8* data);
  int WriteMem(U64 address, U32 count, U32 chunk, I8 width, U32 flags, const char* zone, const U8* data);
  int WriteMemMultiple(U32 rangeCount, const U64* ranges, U32 total, const U8* data, U32 chunk, I8 width, U32 flags,
                       const char* zone);
  void HaltBeforeMemoryIO();
  void ResumeAfterMemoryIO();
  int BeginDownload();
  int EndDownload(bool halt = true);
  int EraseChip();
  I32 GetDownloadErrorCode() const { return m_downloadError.load(); }
  // Memory write jobs finished so far: the mark for GetWriteShortfallsSince.
  U64 GetWriteJobsDone() const;
  // The write jobs finished after the mark that wrote less than they were
  // given and touch [lo, lo + n), oldest first (the last 64 are kept).
  std::vector<DEVICE_WRITE_SHORTFALL> GetWriteShortfallsSince(U64 mark, U64 lo, U64 n) const;
  // Waits until no memory write job nor download bracket is queued or
  // running; false on a time-out or when the device stops.
  bool DrainMemWrites(bool processGuiEvents);
  // The last validation text (this thread's).
  static const char* GetMemAccessMsg();
  static int ReadMemDirect(CDevice* device, U64 address, const char* zone, U32 count, U32 chunk, I8 width, U32 flags,
                           U8* data, U8* status);
  int ScheduleReadMem(U64 address, U32 count, U32 chunk, I8 width, U32 flags, const char* zone, int prio);
  int ScheduleWriteMem(U64 address, U32 count, const U8* data, I8 width, U32 flags, const char* zone);
  int ScheduleWriteMemMultiple(U32 rangeCount, const U64* ranges, U32 total, const U8* data, U32 chunk, U32 flags,
                               const char* zone);
  U32 GetMemReadFlags() const;
  U32 GetMemFlagsAt(U64 address) const;
  U32 GetSymDataFlags(bool itemwise) const;
  U32 GetMemWriteFlagsAt(U64 address) const;

  // ---- Breakpoints -------------------------------------------------------------------
  int SetBreakpoint(U64 address, BP_STATES state, BP_TYPES type);
  int SetBreakpoints(U32 count, const U64* addresses, BP_STATES state, BP_TYPES type);
  int SetBreakpoint(const BP& bp);
  int ClearBreakpoint(U64 address);
  int ClearBreakpoints(U32 count, const U64* addresses);
  int ClearAllBreakpoints();
  int ClearAllBreakpoints(BP_STATES state);
  int ResetBreakpoints();
  int BpListGetInsertPos() const;
  int BpListInsert(U64 address, BP_STATES state, BP_TYPES type);
  int BpListRemove(int index);
  bool BpListOccupied(int index) const;
  int BpListFind(U64 address) const;
  BP BpListGet(U64 address) const;
  I32 GetBPCount() const { return m_bpCount; }
  bool IsHiddenBPSet(U64 address) const;
  int SetSemihostingBP();
  int ClearBreakpointsBeforeFlashDL();
  int RestoreBreakpointsAfterFlashDL();
  int UpdateBPImplTypes();
  int WriteVectorCatch(U32 mask);
  U32 GetProbeBPHandle(U64 address);
  int ScheduleSetBreakpoint(U64 address, BP_STATES state, BP_TYPES type);

  // ---- Watchpoints and tracepoints ------------------------------------------------------
  int SetWatchpoint(WP& wp);
  int SetWatchpoints(U32 count, WP* wps);
  int ClearWatchpoint(const WP& wp);
  int ClearWatchpoints(U32 count, const WP* wps);
  int ClearAllWatchpoints();
  int ClearAllWatchpoints(BP_STATES state);
  int WpListGetInsertPos() const;
  int WpListInsert(const WP& wp);
  int WpListFind(const WP& wp) const;
  int WpListRemove(int index);
  bool WpListOccupied(int index) const;
  WP WpListGet(int index) const;
  I32 GetWPCount() const { return m_wpCount; }
  int FindProbeWPHandle(const WP& wp);
  int SetTracepoint(TP& tp);
  int SetTracepoints(U32 count, TP* tps);
  int ClearTracepoint(TP& tp);
  int ClearTracepoints(U32 count, TP* tps);
  int ClearAllTracepoints();
  int ResetTracepoints();
  int TpListGetInsertPos() const;
  int TpListInsert(const TP& tp);
  int TpListFind(const TP& tp) const;
  int TpListRemove(int index);
  bool TpListOccupied(int index) const;
  I32 GetTPCount() const { return m_tpCount; }
  // Any thread: a copy of the entry with that address, all zero when none.
  TP FindTracepointByAddr(U64 address) const;

  // ---- The lists as the GUI reads them --------------------------------------------------
  // Any thread: consistent copies of the three lists, DEVICE_BP_MAX entries
  // each (the device thread changes them under the same lock).
  void CopyBreakpointList(BP* out) const;
  void CopyWatchpointList(WP* out) const;
  void CopyTracepointList(TP* out) const;
  // Any thread: the has-condition flag of the breakpoint entry with that
  // address (the first one); false when the list has none.
  bool SetBreakpointEvalCond(U64 address, U8 on);

  // ---- Trace, SWO, power, HSS and QVT capture ------------------------------------------
  int ApplySimpleInstTraceConfig();
  int StartSimpleInstTrace();
  int StopSimpleInstTrace();
  int FlushSimpleInstTraceBuffer();
  int ReadSimpleInstTrace(U32 count, U64* pcs, VEXO_STRACE_TIMESTAMP_INFO* stamps, I32* stampCount);
  int ReadSimpleTraceInstStats(U32 rangeCount, const U64* ranges, U32 capacity, VEXO_STRACE_INST_STAT* fetch,
                               VEXO_STRACE_INST_STAT* skip, U64* fetchTotal, U64* skipTotal);
  static std::string BuildTraceSampleAdjustCmd(const U32 delays[4]);
  // Posts the statistics job for ranges {start, end}; the job's capacity is
  // one entry per halfword of every range, plus one.
  int ScheduleReadInstStats(U32 rangeCount, const U64* ranges);
  // Asks the probe to pre-read code into its trace cache (a probe command
  // job); nothing while the trace source is not supported.
  int ReadIntoTraceCache(U64 start, U64 size);
  static std::string BuildReadIntoTraceCacheCmd(U64 start, U64 size);
  int StartSWOTrace(U32 coreClock, U32 swoSpeed, U32 portMask);
  int StopSWOTrace(U32 portMask);
  int ReadSWOTrace(U32 port, U32 count, U8* buffer);
  int GetCompatibleSWOSpeeds(U32 coreClock, U32 most, U32* speeds);
  int MeasureCoreSpeed();
  bool IsTraceStarted() const { return m_traceStarted; }
  bool IsSWOStarted() const { return m_swoStarted; }
  int StartPowerTrace(U32 channelMask, U32 freq, U32 refSelect, U32 enableCond);
  int StopPowerTrace();
  int FlushPowerTrace();
  int ReadPowerTrace(U32 count, U64* samples, U8 readWhenStopped);
  // false on success; true when the probe answered with an error and failed.
  bool TurnOnTargetPower();
  void TurnOffTargetPower();
  bool IsPowerTraceStarted() const { return m_powerTraceStarted; }
  // 1,000,000 when power samples come in micro amperes, else 1000.
  U32 GetPowerValueScale() const { return m_powerValueScale.load(); }
  int StartHSS(U32 count, const U64* ranges, int intervalUs, int flags);
  int StopHSS();
  int ReadHSS(U32 count, U8* buffer);
  bool IsHSSStarted() const { return m_hssStarted; }
  int InitQVTCtrlBlockAddr();
  int InitQVTSearchRanges();
  // The search-range command of the settings: whole ranges only, at most
  // 1023 characters; *left gets the number of ranges that did not fit.
  static std::string BuildQVTSearchRangesCmd(const DEV_CONFIG& config, U32* left);
  int StartQVT();
  int StopQVT();
  int ReadQVT(U32 channel, U32 count, U8* buffer);
  int WriteQVT(U32 channel, U32 count, const U8* data);
  bool IsQVTStarted() const { return m_qvtStarted; }

  // ---- Status ----------------------------------------------------------------
  bool IsConnected() const { return m_connected.load() != 0; }
  bool IsHalted() const { return m_halted.load() != 0; }
  // A continue or run-to posted and not yet carried out, or a step posted and
  // not yet over: the target is about to run, or runs on, though its halted
  // flag still stands.
  bool IsResumePending();
  bool IsRunning() const { return m_running.load() != 0; }
  bool IsHaltHandled() const { return m_haltHandled.load() != 0; }
  // Core registers can be read now from the calling thread: halted with no
  // resume on its way. The device thread reads for its own jobs, which run
  // in order behind any resume, and a probe not connected answers for
  // itself; any other thread finds a resume queued or under way as a
  // running target, since its read would land behind the resume and stop
  // the running target for itself.
  bool CanReadCoreRegisters();
  // A halt was seen and is still being weighed (a breakpoint's condition or
  // skip count, a semihosting trap): the target may run on without a report.
  bool IsHaltHandlingInProgress() const { return m_haltHandlingInProgress.load() != 0; }
  // The halt is over for the device and its report is not posted yet: who
  // answers that the target halted waits for the report, so that a line
  // sent on that answer comes after it.
  bool IsHaltReportOwed() const { return m_haltReportOwed.load() != 0; }
  // Changes whenever the target may have run code or changed its execution
  // state (resume, halt, step, reset, connect): whoever keeps target data
  // compares it to know the data may be old, also before the GUI thread has
  // handled the events of the change.
  U64 GetExecGeneration() const { return m_execGeneration.load(); }
  bool IsSrcStepInProgress() const { return m_srcStepInProgress.load() != 0; }
  // The user's halt request: set before a halt job is posted (the halt then
  // skips the breakpoint evaluation), cleared when the post was refused.
  void SetUserHaltRequested(bool on) { m_userHaltRequested.store(on ? 1 : 0); }
  bool IsUserHaltRequested() const { return m_userHaltRequested.load() != 0; }
  // The cached PC, or -1 while it is not valid.
  U64 GetCurrentPC() const;
  // Test seam until connecting arrives: marks the device connected or not.
  void SetConnectedForTest(bool connected);
  // Test seam: the cached execution state.
  void SetPcForTest(U64 pc, bool valid, bool halted, bool haltHandled);

  // ---- Connection settings ------------------------------------------------------
  DEV_CONFIG GetConfig() const;
  std::string GetSettingsXml() const;
  static void UpdateSettingsXml(const DEV_CONFIG* config, std::string* out);
  void ScheduleSetConfigParam(DEV_CONFIG_PARAMS id, I64 value);
  void ScheduleSetConfigParam(DEV_CONFIG_PARAMS id, const char* text);
  // Puts the default settings back (project created or opened).
  void ResetConfig();
  static I32 GetDeviceIndex(const char* deviceName);

  // ---- Device information ---------------------------------------------------------
  static int GetModulePath(const char* fileName, char* out);
  static int GetDeviceInfo(const char* deviceName, U64* core);
  static int GetDeviceInfoByIndex(int index, VEXOARM_DEVICE_INFO* out);
  static int GetEmuList(int hostIfMask, VEXOARM_EMU_CONNECT_INFO* records);
  static const char* GetVexoCmdName(int index);
  U32 GetCoreId() const { return m_coreId.load(); }
  I32 GetCoreFamily() const { return m_coreFamily.load(); }
  std::string GetCoreName() const;
  U64 GetRAMAddr() const { return m_ramAddr.load(); }
  std::vector<DEV_ADDR_RANGE> GetRamAreas() const;
  std::vector<DEV_ADDR_RANGE> GetFlashAreas() const;
  std::vector<std::string> GetMemZoneNames() const;
  std::vector<U32> GetSupportedCores() const;
  std::string GetVexoFirmwareStr() const;
  std::string GetVexoWebserverURL() const;
  std::string GetVexoLibPath() const;
  I32 GetDataEndian() const { return m_dataEndian.load(); }
  I32 GetInstEndian() const { return m_instEndian.load(); }

  // ---- Capabilities and error texts ---------------------------------------------
  U8 GetHWCapability(int index) const { return (index >= 0 && index < HW_CAP_COUNT) ? m_hwCaps[index].load() : 0; }
  std::string GetErrorMsg(int id) const;

 public slots:
  int Configure(const char* settings);
  int SetConfigParam(DEV_CONFIG_PARAMS id, I64 value);
  int SetConfigParam(DEV_CONFIG_PARAMS id, const char* text);
  // Appends a range in which the QVT control block is searched; -1 (with a
  // warning) for an empty range or when all places are taken.
  int AddQVTSearchRange(U64 start, U64 size);
  void ClearCmdUponVexoOpen();
  int ResetExecState();

  int UpdateDeviceInfo();
  void UpdateRamAreaInfo(VEXOARM_DEVICE_INFO* info);
  void UpdateFlashAreaInfo(VEXOARM_DEVICE_INFO* info);
  void UpdateMemZones();
  void UpdateSupportedCoresList();
  void UpdateVexoFirmwareStr();
  void UpdateVexoWebserverURL();
  void UpdateVexoLibPath();
  void UpdateEndianess();
  void ApplyDataEndianess(ENDIAN endian);

  void UpdateHWCapabilityFlags();
  void ResetHWCapabilityFlags();
  int ReadBMACapability();
  bool ReadSWOTraceCapability();
  bool ReadStreamingTraceCapability();
  bool ReadPowerTraceCapability();
  void OnStartSimpleInstTraceFailed();

  void LogAPICall(const char*) {}
  bool IsLogSilenced() const { return m_logSilence.load() != 0; }
  void LogDebugMsg(const char* text);
  void LogInfoMsg(const char* text);
  void LogWarnMsg(const char* text);
  void LogErrorMsg(const char* text);
  void SetErrorMsg(DEVICE_ERR_MSGS id, const char* text);

 protected:
  void run() override;

 private:
  int _TakeNextJob(DEVICE_JOB** job);
  int _ConnectedWaitMs() const;
  void _RunJob(DEVICE_JOB* job);
  void _FreeSlot(DEVICE_JOB* job);
  bool _IsOwnSlot(const DEVICE_JOB* job) const;
  void _FinishJob(DEVICE_JOB* job);
  void _NotifyJobDone();  // wakes the waits for finished jobs
  int _PurgeRing(int ring, int onlyType);
  void _RefusalTail(const DEVICE_JOB* job, int prio, U32 wp);
  bool _PollHalted(U32 minIntervalMs);
  // The probe library's halt notification: registered while connected
  // through a library that offers it; its call marks the halt and wakes
  // the device thread.
  void _SetHaltNotify(bool on);
  static void _OnProbeHalted(void* device);
  void _Dbg(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  void _Warn(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  void _Info(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  void _Err(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  int _ExecCmdLogged(const char* command);
  int _ReadOneReg(U32 index, U64* value);
  void _SetExecLocation(U64 pc);
  void _PostHalt(int type, I64 result, U64 reason);
  bool _WaitStepAt(U64* pc, U64* sp);
  int _ReadPcSp(U64* pc, U64* sp);
  int _CanRunLineAtOnce(U64 addr, bool* spChange);
  bool _IsDeviceThread() const;
  // A continue or run-to posted and not yet carried out.
  bool _IsRunPending();
  // A read queued for the state before the target last ran (a window's read
  // for the halt before), found with the target running on a GDB server
  // that takes no packet while it runs: carrying it out would stop the
  // target.
  bool _IsReadForAnEarlierState(const DEVICE_JOB* job);
  // Hands a halt that a probe query found while the target ran to the halt
  // detection, which asks again at once.
  void _HaltFound();
  int _DispatchCaptureJob(DEVICE_JOB* job);
  // One function a job type, reached through DispatchJob's table.
  int _JobConfigure(DEVICE_JOB* job);
  int _JobSetConfigParam(DEVICE_JOB* job);
  int _JobGetDeviceInfo(DEVICE_JOB* job);
  int _JobResetExecState(DEVICE_JOB* job);
  int _JobConnect(DEVICE_JOB* job);
  int _JobDisconnect(DEVICE_JOB* job);
  int _JobReset(DEVICE_JOB* job);
  int _JobHalt(DEVICE_JOB* job);
  int _JobContinue(DEVICE_JOB* job);
  int _JobStepInst(DEVICE_JOB* job);
  int _JobStepInto(DEVICE_JOB* job);
  int _JobStepOver(DEVICE_JOB* job);
  int _JobStepOut(DEVICE_JOB* job);
  int _JobRunTo(DEVICE_JOB* job);
  int _JobExecVexoCmd(DEVICE_JOB* job);
  int _JobSetBp(DEVICE_JOB* job);
  int _JobSetBps(DEVICE_JOB* job);
  int _JobClearBp(DEVICE_JOB* job);
  int _JobClearBps(DEVICE_JOB* job);
  int _JobClearAllBps(DEVICE_JOB* job);
  int _JobResetBps(DEVICE_JOB* job);
  int _JobSetWps(DEVICE_JOB* job);
  int _JobClearWps(DEVICE_JOB* job);
  int _JobClearAllWps(DEVICE_JOB* job);
  int _JobSetTps(DEVICE_JOB* job);
  int _JobClearTps(DEVICE_JOB* job);
  int _JobClearAllTps(DEVICE_JOB* job);
  int _JobResetTps(DEVICE_JOB* job);
  int _JobWriteVectorCatch(DEVICE_JOB* job);
  int _JobReadRegs(DEVICE_JOB* job);
  int _JobWriteRegs(DEVICE_JOB* job);
  int _JobReadSysReg(DEVICE_JOB* job);
  int _JobWriteSysReg(DEVICE_JOB* job);
  int _JobBeginDownload(DEVICE_JOB* job);
  int _JobEndDownload(DEVICE_JOB* job);
  int _JobReadMem(DEVICE_JOB* job);
  int _JobWriteMem(DEVICE_JOB* job);
  int _JobWriteMemMultiple(DEVICE_JOB* job);
  int _JobEraseChip(DEVICE_JOB* job);
  int _JobSetExecState(DEVICE_JOB* job);
  int _DispatchStreamJob(DEVICE_JOB* job);
  bool _QueryPowerCaps(VEXO_POWERTRACE_CAPS* caps);
  bool _ExecSupplyCmd(const char* format);
  int _ExecQVTCmd(const char* command);
  bool _TraceSourceOK();
  int _SwoError(const char* text);
  int _ClearProbeWP(const WP& wp);
  void _SettingsChanged(int id, I64 value);
  void _SetErrorText(DEVICE_ERR_MSGS id, const char* text);
  void _UpdateAreas(VEXOARM_DEVICE_INFO* info, bool ram);
  static bool _LogGateOpen();

  // Job rings: 0-2 posting rings, 3 the ring of device-made jobs.
  DEVICE_JOB (*m_rings)[DEVICE_RING_SIZE];
  U32 m_rp[5] = {};                     // read indexes (rings 3 and 4 stay 0)
  U32 m_wp[5] = {};                     // write indexes
  U64 m_nextJobId = 0;                  // guarded by m_queueMu
  mutable std::mutex m_queueMu;         // guards the indexes and slot copies
  std::atomic<U64> m_runningId{0};      // the job the device thread took last
  std::atomic<I32> m_runningType{0};
  std::atomic<U8> m_runningFlag{0};
  std::atomic<U8> m_reportOff[JT_LAST] = {};
  std::mutex m_doneMu;                  // wakes waits when a job finishes
  std::condition_variable m_doneCv;
  U64 m_doneCount = 0;                  // jobs finished; guarded by m_doneMu
  CDeviceEvent m_event;

  std::atomic<U8> m_stop{0};
  std::atomic<U8> m_started{0};         // the thread was started
  std::atomic<U8> m_runExited{0};       // run() has returned from its loop
  std::atomic<U8> m_connected{0};
  std::atomic<U8> m_connectionLost{0};
  std::atomic<U8> m_halted{0};
  std::atomic<U8> m_haltHandled{0};
  std::atomic<U64> m_execGeneration{0};
  std::atomic<U8> m_running{1};
  std::atomic<U8> m_srcStepInProgress{0};
  std::atomic<U8> m_resetPending{0};
  std::atomic<U8> m_haltHandlingInProgress{0};
  std::atomic<U8> m_haltReportOwed{0};
  std::atomic<U8> m_semihostingPending{0};
  std::atomic<U8> m_stepped{0};
  std::atomic<U8> m_userHaltRequested{0};
  std::atomic<I32> m_lastExecKind{0};
  std::atomic<I32> m_resetMode{0};
  std::atomic<I32> m_resumeMode{0};
  std::atomic<I32> m_pendingStepKind{0};
  std::atomic<U64> m_runToAddr{~0ull};
  std::atomic<U64> m_runToSP{~0ull};
  // A step out's run to the return address: an arrival with the stack
  // pointer below this (a deeper activation) runs on; ~0 none.
  std::atomic<U64> m_runToAboveSP{~0ull};
  std::atomic<U64> m_pc{0};             // cached execution state
  std::atomic<U8> m_pcStatus{3};        // 0 valid, 1 invalid, 3 unknown
  std::atomic<U64> m_sp{0};
  std::atomic<U8> m_spStatus{3};
  std::atomic<U64> m_retAddr{0};
  std::atomic<U8> m_retAddrStatus{3};
  std::atomic<U64> m_inbox[4];          // connect mode, reset mode, BP answer, semihosting result
  std::atomic<U64> m_lastHaltPollMs{0};
  std::atomic<U8> m_haltNotifyOn{0};    // registered with the probe library or the backend
  std::atomic<U8> m_haltNotified{0};    // the library told of a halt not yet polled
  std::atomic<I32> m_memIoHalts{0};     // halts around memory accesses still to be resumed
  std::atomic<U64> m_lastPC{0};
  std::atomic<U8> m_lastPCStatus{3};
  std::atomic<I32> m_execSrcFile{-1};
  std::atomic<I32> m_execSrcLine{0};
  std::atomic<U64> m_execFuncStart{~0ull};
  std::atomic<U64> m_execFuncEnd{~0ull};
  std::atomic<U64> m_execFunc{0};
  std::atomic<U32> m_tifSpeed{0};
  std::atomic<U32> m_serialNo{0};
  std::atomic<I32> m_downloadError{0};
  bool m_downloadOpen = false;          // between BeginDownload and EndDownload (device thread)
  U64 m_writeFailedAt = ~0ull;          // lowest address the write job under way missed (device thread)
  mutable std::mutex m_writeMu;         // guards the two below
  U64 m_writeJobsDone = 0;              // memory write jobs finished
  std::vector<DEVICE_WRITE_SHORTFALL> m_shortfalls;  // the last write jobs that came up short
  void _NoteWriteFailure(U64 address) { m_writeFailedAt = std::min(m_writeFailedAt, address); }
  void _FinishWriteJob(U64 lo, U64 hi, U64 count, U64 written);
  std::atomic<I32> m_logSilence{0};     // transient silence of information and errors (register reads)

  // Device breakpoint list: the device thread changes it, and the GUI's
  // has-condition writes reach it, under m_bpListMu; the device thread
  // reads it without the lock.
  mutable std::mutex m_bpListMu;        // also guards the changes of m_wps
  BP m_bps[DEVICE_BP_MAX] = {};
  std::atomic<I32> m_bpCount{0};        // the GUI reads the counts without a lock
  U64 m_reenabledBPs[DEVICE_BP_MAX];
  BP m_flashSavedBPs[DEVICE_BP_MAX] = {};
  I32 m_flashSavedBPCnt = 0;
  SRC_STEP_CONTEXT* m_step;             // the source step under way
  // A source step that ended where inline expansions begin stands before
  // them, at their call site: the next source step starts there (a step
  // into enters the next one without running).
  U64 m_inlineSkipPC = ~0ull;
  I32 m_inlineSkip = 0;
  bool m_traceStarted = false;          // instruction trace runs in the probe
  bool m_traceUsed = false;             // a trace start has succeeded once
  bool m_swoStarted = false;            // SWO capture runs
  U32 m_coreSpeedHz = 0;                // last measured core clock
  std::vector<U64> m_statsBuf;          // execution statistics items
  bool m_powerTraceStarted = false;     // power sampling runs in the probe
  bool m_hssStarted = false;            // high-speed sampling runs
  bool m_qvtStarted = false;            // the probe serves the QVT channels
  VEXO_POWERTRACE_CAPS m_powerCaps{};   // last capability answer; zero per connection
  VEXO_POWERTRACE_SETUP m_powerSetup{}; // last setup the probe took; zero per connection
  std::atomic<U32> m_powerValueScale{1000};
  WP m_wps[DEVICE_BP_MAX] = {};         // watchpoint list, with gaps (device thread)
  std::atomic<I32> m_wpCount{0};
  TP m_tps[DEVICE_BP_MAX] = {};         // tracepoint list, without gaps; written under m_tpMu
  std::atomic<I32> m_tpCount{0};
  mutable std::mutex m_tpMu;

  struct CmdOnOpen {
    std::string Text;
    U8 BeforeOpen;
    U8 LogIt;
  };
  std::vector<CmdOnOpen> m_cmdsOnOpen;  // guarded by m_textMu

  mutable std::mutex m_textMu;          // guards the texts and lists below
  DEV_CONFIG m_config;                  // written on the device thread
  std::string m_settingsXml;
  std::string m_libPath;
  std::string m_webServerURL;
  std::string m_firmwareStr;
  char m_coreName[32] = {};
  std::vector<DEV_ADDR_RANGE> m_ramAreas;
  std::vector<DEV_ADDR_RANGE> m_flashAreas;
  std::vector<std::string> m_memZoneNames;
  std::vector<U32> m_supportedCores;
  std::string m_errMsgs[DEVICE_ERR_MSG_COUNT];
  std::atomic<U32> m_coreId{0};
  std::atomic<I32> m_coreFamily{0};
  std::atomic<U64> m_ramAddr{~0ull};
  std::atomic<I32> m_dataEndian{0};
  std::atomic<I32> m_instEndian{0};
  std::atomic<U8> m_hwCaps[HW_CAP_COUNT];
};

// The probe library's output handlers (registered when a connection opens).
void _VexoLogOutHandler(const char* text);
void _VexoWarnOutHandler(const char* text);
void _VexoErrorOutHandler(const char* text);

// The device, constructed (and its thread started) on first use.
CDevice* GetDevice();
