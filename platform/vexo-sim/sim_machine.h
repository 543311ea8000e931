/* sim_machine.h - one simulated target: a Unicorn CPU with the memory map of
 * a device from the database, run in slices on a thread of its own.
 *
 * Every public operation takes the machine lock; while the program runs, the
 * runner thread holds that lock inside uc_emu_start, and a caller that needs
 * it stops the emulation for the length of its access (background memory
 * access). Breakpoints, data events, trace, SWO capture and halts are served
 * by Unicorn hooks on the runner thread. Cortex-M exceptions (faults, SVC,
 * PendSV, SysTick) follow sim_exceptions.cpp. Not emulated: external
 * interrupts, peripherals' timers, caches, bus timing.
 */
#ifndef SIM_MACHINE_H
#define SIM_MACHINE_H

#include <unicorn/unicorn.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_set>
#include <unordered_map>
#include <vector>

#include "sim_devices.h"

// Loads the CPU emulator (sim_engine.cpp) on first use; false with a text
// naming the library and why when it cannot be had. Any thread.
bool SIM_LoadEngine(std::string& err);

enum SIM_RUN_STATE { SIM_HALTED, SIM_RUNNING, SIM_SLEEPING };

// Why an emulation run stopped for the Cortex-M exception model, and what
// serving it did (sim_exceptions.cpp).
enum SIM_EXC_ACTION { SIM_EXC_NONE, SIM_EXC_SVC, SIM_EXC_RETURN, SIM_EXC_FAULT, SIM_EXC_ASYNC };
enum SIM_EXC_RESULT { SIM_EXC_NOTHING = 0, SIM_EXC_TAKEN = 1, SIM_EXC_HALTED = 2 };

constexpr uint64_t SIM_NO_ADDR = ~0ull;  // no address (breakpoint not skipped, ...)

struct SIM_BP {
  uint32_t Handle;    // probe handle, never 0
  uint64_t Addr;
  uint32_t Kind;      // kind word as given
  uint32_t ImpFlags;  // VEXO_BP_IMP_*
  bool Exit;          // served by an emulator exit (in an IT block), else by a code hook
};

struct SIM_WP {
  uint32_t Handle;
  VEXO_DATA_EVENT Event;
  uint32_t HitCnt;
  uc_hook Hook;
};

struct SIM_TRACE_EVENT {
  uint32_t Handle;
  uint64_t Addr;
  uint8_t Op;  // 0 start, 1 stop
};

typedef std::function<void(int level, const std::string&)> SIM_LOG_FN;  // level 0 info, 1 warn, 2 error

class SimMachine {
 public:
  explicit SimMachine(const SIM_DEVICE* dev, SIM_LOG_FN log);
  ~SimMachine();
  bool Init(std::string& err);
  // Called on the runner thread, without the machine lock, each time the
  // running core has halted. Set before Init.
  void SetHaltHook(std::function<void()> fn) { _onHalt = std::move(fn); }
  const SIM_DEVICE* Device() const { return _dev; }

  // Run control
  int Halt();
  bool IsHalted();
  // Starts the core; true when it halted within the call (the instruction
  // under a breakpoint, stepped first, halted it), so the runner never tells.
  bool Go(uint32_t maxEmul, uint32_t flags);
  int Step();
  int Reset();
  uint32_t HaltReason() const { return _haltReason; }
  uint64_t HaltAddr() const { return _haltAddr; }
  uint64_t InstCount() const { return _instCount; }
  SIM_RUN_STATE RunState() const { return _runState; }

  // Registers (probe indexes of sim_regs.h); false for an unknown index
  bool ReadReg(uint32_t idx, uint64_t& value);
  bool WriteReg(uint32_t idx, uint64_t value);
  uint64_t GetPC();

  // Memory: bytes transferred from the start of the range
  uint32_t ReadMem(uint64_t addr, uint32_t n, uint8_t* data);
  uint32_t WriteMem(uint64_t addr, uint32_t n, const uint8_t* data);
  bool IsFlash(uint64_t addr, uint32_t n) const;
  int BeginDownload();
  int EndDownload();
  int EraseChip();
  bool InDownload() const { return _inDownload; }
  // Whether the open download bracket holds bytes for [addr, addr + size).
  bool DownloadTouches(uint64_t addr, uint64_t size);

  // Breakpoints and data events
  uint32_t SetBreakpoint(uint64_t addr, uint32_t kind);  // 0 on failure
  int ClearBreakpoint(uint32_t handle);                  // 0xFFFFFFFF: all
  uint32_t FindBreakpoint(uint32_t addr);
  int GetBreakpointInfo(int index, VEXO_BP_INFO* info);
  int SetDataEvent(const VEXO_DATA_EVENT& ev, uint32_t* handle);
  int ClearDataEvent(uint32_t handle);
  int GetDataEventInfo(int index, VEXO_WP_INFO* info);
  void SetVectorCatch(uint32_t mask);
  uint32_t VectorCatch() const { return _vectorCatch; }

  // Instruction trace
  int TraceStart();
  int TraceStop();
  int TraceRead(uint32_t* pcs, uint32_t n, VEXO_STRACE_TIMESTAMP_INFO* ts, int* nts);
  int TraceInstStats(uint64_t* items, uint32_t addr, uint32_t numItems);
  int TraceEventSet(const VEXO_STRACE_EVENT_INFO& ev);
  int TraceEventClear(uint32_t handle);
  int TraceEventClearAll();
  bool Tracing() const { return _tracing; }

  // SWO (ITM stimulus ports)
  int SwoEnable(uint32_t portMask);
  int SwoDisable(uint32_t portMask);
  int SwoRead(int port, uint8_t* data, uint32_t n);  // does not consume
  void SwoDrop(const uint32_t* n);                  // nullptr: all ports

  // Debug register view for the ICE register calls (0 DHCSR, 1 DEMCR, 2 DFSR)
  uint32_t ReadDebugReg(int idx);
  void WriteDebugReg(int idx, uint32_t value);

  // Runs fn with the machine locked (the runner stopped for the while).
  void WithLock(const std::function<void()>& fn);
  // Raw access for callers that already hold the lock (WithLock).
  uint32_t ReadMemLocked(uint64_t addr, uint32_t n, uint8_t* data);
  uint32_t WriteMemLocked(uint64_t addr, uint32_t n, const uint8_t* data);

  // Called from the Unicorn hooks on the runner thread
  void OnBlockHook(uint64_t addr, uint32_t size);
  void OnInvalidMemHook(uint64_t addr);
  void OnInstructionHook(uint64_t addr, uint32_t size);
  void OnStepHook(uint64_t addr);
  void OnBreakHook(uint64_t addr);
  void OnMemHook(uc_mem_type type, uint64_t addr, int size, int64_t value);
  void OnIntrHook(uint32_t intno);
  uint64_t OnMmioRead(uint64_t base, uint64_t off, unsigned size);
  void OnMmioWrite(uint64_t base, uint64_t off, unsigned size, uint64_t value);

 private:
  struct REGION {
    uint64_t Addr, Size;
    int Kind;  // 0 flash, 1 RAM, 2 register window, 3 system control space (Cortex-M)
  };
  friend class SimLock;
  void _Acquire();
  void _Release();
  void _RunnerMain();
  void _RunSlice();
  void _RunCounted();
  uint32_t _StepCore();
  void _SetExits(const std::set<uint64_t>& exits);
  void _HookStepPage(uint64_t page);
  void _HookBreakpoint(uint64_t addr);
  bool _InItBlock(uint64_t addr);
  void _DropStepHooks();
  void _UpdateBpExits();
  bool _WarmPage(uint64_t addr, uint32_t size);
  unsigned _InsnLen(uint64_t pc);
  uint32_t _BlockInsns(uint64_t addr, uint32_t size);
  void _DropBlockCounts();
  void _DlStore(uint64_t addr, const uint8_t* data, uint32_t n);
  void _DlClear();
  void _FixPartialBlock(bool faulted);
  void _HaltNow(uint32_t reason, uint64_t addr = 0);
  bool _AfterSleepInstruction();
  uint64_t _Cycles() const;
  void _ResetLocked(bool fromProgram);
  void _UpdateGlobalHook();
  void _UpdateGlobalHookLater();
  void _DropTranslations();
  bool _NeedGlobalHook() const;
  uint64_t _PcLocked();
  void _SetPcLocked(uint64_t pc);
  bool _ReadRegLocked(uint32_t idx, uint64_t& value);
  bool _WriteRegLocked(uint32_t idx, uint64_t value);
  const REGION* _FindRegion(uint64_t addr) const;
  void _TraceRecord(uint64_t addr, uint32_t size);
  void _TraceDropPreempted(bool ranIt);
  void _StopBeforeBlock(uint64_t addr);
  bool _TraceItBlock(uint64_t addr);
  void _TraceSkip(uint64_t at);
  void _TraceBranchOutcome(uint64_t addr, uint32_t size);
  void _AdvanceTraceIt();
  void _RingPush(uint64_t addr);
  bool _StepItLocked(uint64_t pc);
  bool _ItSelfCheck(std::string& err);
  bool _CondPassed(unsigned cond);
  bool _TrapDivByZero(uint64_t pc);
  bool _IsEbreakAt(uint64_t pc);
  uint64_t* _StatSlot(uint64_t addr);

  // Cortex-M exception model (sim_exceptions.cpp)
  uint32_t _Reg32(int reg);
  void _SetReg32(int reg, uint32_t v);
  void _ExcReset();
  uint8_t _PrioMask() const;
  int _ExcPrio(unsigned exc) const;
  int _ExecPrio();
  unsigned _ExcHighestPending() const;
  bool _ExcTakeable();
  void _Lockup(uint32_t pc, const char* why);
  bool _ExcEnter(unsigned exc, uint32_t retPc);
  bool _ExcReturn(uint32_t excret);
  int _ExcFault(uint32_t cfsrBits, uint32_t retPc, uint32_t faultAddr);
  int _ExcAfterStop(uc_err e);
  bool _ExcFromIntr(uint32_t intno);
  void _SysTickUpdate();
  uint32_t _SysTickCurrent();
  bool _ExcRegRead(uint64_t off, uint32_t& v);
  bool _ExcRegWrite(uint64_t off, unsigned size, uint32_t v);

  const SIM_DEVICE* _dev;
  SIM_LOG_FN _log;
  std::function<void()> _onHalt;
  uc_engine* _uc = nullptr;
  bool _isArm;
  std::vector<REGION> _regions;

  // Threading
  std::mutex _mu;                        // guards everything below and _uc
  std::condition_variable _cv;
  std::thread _runner;
  std::atomic<int> _waiters{0};
  std::atomic<bool> _emuActive{false};
  std::atomic<bool> _quit{false};
  std::atomic<bool> _stopRequest{false};  // another thread waits for the lock
  bool _stoppedForAccess = false;         // the slice ended for that thread
  bool _stopAtBlock = false;              // the slice ends before the next block (a store changed the hooks)
  std::atomic<SIM_RUN_STATE> _runState{SIM_HALTED};

  // Halt bookkeeping (runner thread and lock holders)
  std::atomic<uint32_t> _haltReason{VEXO_HALT_REASON_RESET};
  uint64_t _haltAddr = 0;
  bool _haltPending = false;     // a hook asked to stop for good
  bool _watchPending = false;    // a data event matched; stop before the next instruction
  uint64_t _watchAddr = 0;
  uint64_t _skipBpAddr = ~0ull;  // breakpoint not taken once (resume or step from it)
  bool _stepping = false;
  unsigned _stepBlocks = 0;        // blocks a step has entered
  uint64_t _stepPc = SIM_NO_ADDR;  // where the step in progress began
  uint64_t _stepStoppedAt = SIM_NO_ADDR;  // the block the step stopped before
  // Steps end through code hooks, one per 4 KiB page that steps have run
  // in (page -> hook), kept from step to step so that their translations
  // are reused; a free run that spends long in those pages drops them.
  std::unordered_map<uint64_t, uc_hook> _stepHooks;
  uint64_t _stepHookRuns = 0;   // hooked instructions free runs ran since the last step
  bool _dropStepHooks = false;  // drop them at the next block of a free run
  bool _hookUpdatePending = false;
  std::atomic<int64_t> _emuStartNs{0};  // when the running slice began
  uint64_t _runNs = 0;                  // time the core has run, all slices
  bool _resetRequested = false;  // the program wrote SYSRESETREQ
  uint64_t _insts = 0;                     // instructions run (runner, under the lock)
  std::atomic<uint64_t> _instCount{0};     // its value for readers without the lock
  bool _emulLimited = false;     // GoEx with an instruction limit
  uint64_t _maxEmul = 0;         // instructions it may still run

  // Breakpoints, data events
  std::vector<SIM_BP> _bps;
  std::set<uint64_t> _bpAddrs;
  std::set<uint64_t> _bpExitsAll; // where runs stop for them (see _UpdateBpExits)
  std::set<uint64_t> _bpExits;    // exits set in the emulator: in IT blocks, on pages that ran code
  // The code hooks of breakpoints (address -> hook), kept after the
  // breakpoint goes, so that setting it again drops no translation.
  std::unordered_map<uint64_t, uc_hook> _bpHooks;
  std::unordered_set<uint64_t> _hotPages, _coldBpPages;  // 4 KiB pages
  uint64_t _lastWarmPage = SIM_NO_ADDR;  // a page known to need no look
  bool _exitsDirty = false;
  std::set<uint64_t> _exits;      // emulator exits in force (breakpoints, step ends)
  bool _exitsOn = false;          // the emulator's exits are in use (else its "until")
  std::vector<SIM_WP> _wps;
  uint32_t _nextHandle = 1;
  uint32_t _vectorCatch = 0;
  uc_hook _globalHook = 0;
  bool _globalHookOn = false;

  // Flash download bracket: bytes collected until EndDownload, in pages
  // with a mark per byte written.
  struct DlPage {
    uint8_t Bytes[4096];
    uint64_t Written[64];  // bit i % 64 of word i / 64: byte i was written
  };
  bool _inDownload = false;
  std::map<uint64_t, std::unique_ptr<DlPage>> _dlPages;  // page address -> page
  uint64_t _dlCount = 0;                                  // bytes written
  std::map<uint64_t, uint64_t> _dlUnfit;  // start -> end of bytes no area holds

  // Instructions of translated blocks, for the instruction count of free
  // runs: a direct-mapped cache keyed by block address and size.
  struct BLOCK_COUNT {
    uint64_t Addr;
    uint32_t Size, Insns;
  };
  std::vector<BLOCK_COUNT> _blockCounts;
  uint64_t _lastBlockAddr = SIM_NO_ADDR, _lastBlockEnd = 0;  // the block last counted
  uint32_t _lastBlockInsns = 0;
  uint64_t _lastBlockStop = SIM_NO_ADDR;  // SIM_NO_ADDR: no block counted in this run yet
  // A block the block hook stopped the run at: its first instruction does
  // not run now (an exception or a halt comes first), so the instruction
  // hook that may still follow for it records nothing.
  uint64_t _blockStoppedAt = SIM_NO_ADDR;

  // Instruction trace ring and statistics
  bool _tracing = false;
  std::vector<uint32_t> _ringPc;
  std::vector<uint64_t> _ringTs;
  size_t _ringHead = 0, _ringCount = 0;  // oldest entry and number held
  uint64_t _traceCycles = 0;
  // The instruction hook runs before its instruction; the record it made
  // last, until the run shows whether the instruction ran: the ring
  // entries it pushed (IT-block skips included), its address, whether it
  // counted as skipped, and the IT state before it. Its address is
  // SIM_NO_ADDR when no record was made since the last block began.
  struct TRACE_LAST {
    uint64_t Addr = SIM_NO_ADDR;
    size_t Pushed = 0;
    bool Skipped = false;
    uint16_t ItState = 0;
    uint64_t ItNext = 0;
  } _traceLast;
  std::unordered_map<uint64_t, std::unique_ptr<uint64_t[]>> _stats;  // 4 KiB page -> fetch/skip pairs
  uint64_t _statPage = ~0ull;
  uint64_t* _statPageData = nullptr;
  unsigned _itState = 0;  // Thumb IT state seen by the trace (cond << 4 | mask)
  uint64_t _itNext = 0;   // address of the next instruction of that IT block
  std::vector<SIM_TRACE_EVENT> _traceEvents;

  // System control space (Cortex-M) and register windows
  std::unordered_map<uint64_t, uint32_t> _mmioRegs;
  uint32_t _itmTer = 0, _itmTcr = 0, _demcr = 0, _dfsr = 0, _vtor = 0;
  bool _swoOn = false;
  uint32_t _swoPorts = 0;
  std::vector<uint8_t> _swoBuf[32];
  int _swoLastPort = -1;
  // A sleeping core (WFI/WFE) wakes after a millisecond, as if the tick
  // interrupt of the board had fired, or earlier when SysTick expires.
  std::chrono::steady_clock::time_point _wakeAt;
  std::chrono::steady_clock::time_point _sleepStart;

  // Cortex-M exceptions: bit n of a mask stands for exception n
  int _excAction = SIM_EXC_NONE;  // what the last run stopped for
  uint32_t _excFaultBits = 0;     // fault status of a fault the interrupt hook saw
  uint32_t _excPending = 0;
  uint32_t _excActive = 0;
  uint8_t _shpr[16] = {};          // priorities of exceptions 4..15
  uint32_t _shcsr = 0, _cfsr = 0, _hfsr = 0, _bfar = 0, _mmfar = 0, _ccr = 0x200, _aircr = 0;
  uint64_t _faultAddr = 0;         // address of the last bad access
  bool _lockup = false;
  uint32_t _fpccr = 0;             // FPCCR: lazy stacking enables (the stacking itself is not lazy)
  // SysTick counts core cycles: one per half word of code the core runs,
  // and the nominal clock while it sleeps.
  uint64_t _cyc = 0;
  uint64_t _timerDue = ~0ull;      // cycle count at which SysTick needs a look
  uint32_t _stCsr = 0, _stRvr = 0, _stCvr = 0;
  uint64_t _stZeroAt = 0;          // cycle count at which the counter next wraps
};

// Holds the machine lock for a scope: stops a running program at the next
// block boundary and lets it go on afterwards.
class SimLock {
 public:
  explicit SimLock(SimMachine& m) : _m(m) { _m._Acquire(); }
  ~SimLock() { _m._Release(); }
  SimLock(const SimLock&) = delete;
  SimLock& operator=(const SimLock&) = delete;

 private:
  SimMachine& _m;
};

#endif
