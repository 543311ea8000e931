/* callstack.h - call frames and the call stack unwinder: frame 0 from the
 * current registers, then one caller after another from the unwinding rules
 * of the core plug-in, the call frame information or instruction analysis,
 * with the frame base, CFA and return address read asynchronously through
 * the target-data cache; the result published in one step.
 *
 * Thread rule: GUI thread only.
 */
#ifndef CORE_CALLSTACK_H
#define CORE_CALLSTACK_H

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <vector>

#include "core/core_plugin_api.h"
#include "elf/parser/elf_query.h"
#include "expr/datamgr.h"
#include "foundation/types.h"
#include "proginfo/srcloc.h"

/* Kinds of location pieces as the unwinder evaluates them. */
enum CALLFRAME_LOC_KIND {
  CF_LOC_NONE = 0, CF_LOC_CONST = 1, CF_LOC_MEM = 2, CF_LOC_MEM_OFFSET = 3, CF_LOC_REG = 4,
  CF_LOC_REG_OFFSET = 5, CF_LOC_REG_INDIRECT = 6, CF_LOC_SP_OFFSET = 7, CF_LOC_BP_OFFSET = 8,
  CF_LOC_CFA_OFFSET = 9, CF_LOC_SP_INDIRECT = 10, CF_LOC_BP_INDIRECT = 11, CF_LOC_CFA_INDIRECT = 12,
  CF_LOC_PARENT_VALUE = 13, CF_LOC_PARENT_LOC = 14, CF_LOC_ENTRY_VALUE = 15, CF_LOC_ADDRESS_OF = 16,
  CF_LOC_EXPR = 17
};
enum { CFI_REG_UNDEFINED = 1034, CFI_REG_SAME_VALUE = 1035 };

// The status of each of a frame's five values (return address, frame base,
// PC, SP, CFA).
enum CALLFRAME_VALUE_STATES : U8 { CF_VALID = 0, CF_INVALID = 1, CF_UNKNOWN = 3 };

enum UNWIND_STOP_REASONS : U32 {
  UNWIND_STOP_NONE = 0, UNWIND_STOP_RETADDR_RANGE, UNWIND_STOP_NO_SP_RULE, UNWIND_STOP_NO_RETADDR_RULE,
  UNWIND_STOP_FRAME_BASE_READ, UNWIND_STOP_SP_READ, UNWIND_STOP_RETADDR_READ, UNWIND_STOP_SP_LOC,
  UNWIND_STOP_RETADDR_LOC, UNWIND_STOP_PC_RANGE, UNWIND_STOP_DEPTH_LIMIT
};

/* Sources of unwinding rules (VAR_CALLSTACK_UNWIND_INFO_SRC). */
enum { UNWINDING_SRC_AUTO = 0, UNWINDING_SRC_DWARF = 1, UNWINDING_SRC_INST_ANALYSIS = 2 };

class CCallStack;

/* One frame of the call stack. */
struct CCallFrame {
  U32 StackId = ~0u;
  U32 FrameIndex = ~0u;
  U8 IsInline = 0;
  U8 StackSwitch = 0;
  U8 AdvanceRetAddr = 0;
  I32 FrameSize = 0;
  U32 RegCount = 0;
  U64 RetAddr = 0, FrameBase = 0, PC = 0, SP = 0, CFA = 0;
  U8 RetAddrState = CF_UNKNOWN, FrameBaseState = CF_UNKNOWN, PCState = CF_UNKNOWN, SPState = CF_UNKNOWN,
     CFAState = CF_UNKNOWN;
  I32 FromPlugin = 0;
  ELF_SYM_LOC FrameBaseLoc{};
  ELF_SYM_HANDLE Func = 0;
  /* Which function of the PC's inline chain the frame shows: 0 the
     innermost, each inline caller one more at the same PC. */
  U32 InlineLevel = 0;
  /* The frame's PC is a call's, its code resuming after it (no frame the
     core interrupted): its variables are placed as at the call's last
     byte, where the compiler's location lists describe the return. */
  U8 AfterCall = 0;
  /* The frame is a function that left by a tail call, on the way from the
     caller's call to the frame it called: it keeps no stack of its own and
     stands at that tail call. */
  U8 IsTailCall = 0;
  /* Of a tail-call frame: the addresses after the tail calls still to show,
     its own first, then those of the frames outside it. */
  QList<U64> TailCalls;

  /* A new record: RegCount of the core, every value unknown. */
  static CCallFrame New();
  bool IsValid() const { return PCState == CF_VALID && SPState == CF_VALID && StackId < 2; }

  static ELF_LOC_PIECE EvalLocation(const CCallFrame& f, const ELF_LOC_PIECE& p);
  static ELF_SYM_LOC EvalLocations(const CCallFrame& f, const ELF_SYM_LOC& loc);
  static I32 GetRegValue(const CCallFrame& f, U32 reg, U32 size, U8* value, U8* status);
  static void EvalFrameBase(CCallFrame& f);
  static FRAME_REG_SET* UpdateFunction(CCallFrame& f);
  static void PrepareUnwindRules(CCallFrame& f);
  static I32 GetPluginFrameInfo(CCallFrame& f, FRAME_REG_SET* set, UNWIND_INFO* info);
  static I32 GetCfiRules(CCallFrame& f, U64 pc, FRAME_REG_SET* set, UNWIND_INFO* info);
  static I32 GetUnwindInfoSource();
  static CCallFrame MakeCallerFrame(CCallFrame& f);
  static CCallFrame MakeInlineCallerFrame(CCallFrame& f);
  static CCallFrame MakeTailCallFrame(const CCallFrame& f, const QList<U64>& tailCalls);
  static ELF_SYM_LOC GetUnwindRule(const CCallFrame& f, U32 reg);
  static QString GetReturnAddrText(const CCallFrame& f, bool display);
  static QString GetFuncName(const CCallFrame& f);
  static U64 GetAddr(const CCallFrame& f);
  /* The address that places the frame's variables and scopes: the PC, or
     for a frame after a call (or a tail call) the call's last byte. */
  static U64 GetPlacePc(const CCallFrame& f);
  static CSrcLoc GetSrcLoc(const CCallFrame& f);
};
Q_DECLARE_METATYPE(CCallFrame)

/* How the unwinder reaches target data and the device's execution state;
   a null slot uses the target-data cache and the device. */
struct CALLSTACK_SERVICES {
  /* Asynchronous read of a readable location for a listener; its answer
     may arrive within the call. */
  int (*readSymDataAsync)(CDeviceDataListener* listener, const ELF_SYM_LOC& loc, U32 length);
  /* Synchronous read: 0 and the value, -1. */
  int (*readSymData)(const ELF_SYM_LOC& loc, U32 length, U64* value);
  /* The device's cached PC and SP with their status bytes. */
  void (*loadPcSp)(U64* pc, U8* pcState, U64* sp, U8* spState);
  /* Receives the return address of frame 0 for stepping; null: dropped. */
  void (*setReturnAddress)(U64 addr);
  /* Whether the target runs (connected, halt not handled); null: no. */
  bool (*targetRunning)();
};
void CALLSTACK_SetServices(const CALLSTACK_SERVICES* services);

/* A tail call: the address after it and the first address of the function
   it reaches (~0: not known). */
struct CALLSTACK_TAIL_CALL {
  U64 returnPc;
  U64 target;
};
/* The tail calls of the function that begins at an address; false when no
   function begins there. */
typedef std::function<bool(U64 funcStart, std::vector<CALLSTACK_TAIL_CALL>* out)> CALLSTACK_TAIL_CALLS;
/* The tail calls by which a call of the function at `target` reached the
   function at `callee`, as return addresses, the one nearest the callee
   first. Every path of tail calls from target to callee is followed (no
   tail call twice on one path, a function's tail calls last first); where
   paths differ, only the calls of the first path that all later ones make
   at their start and at their end stay (all where a later one is the end
   of the first), those at the end first. Empty when the call reached callee itself, when no path or
   more than one with nothing in common leads there, when a path meets a
   call of an unknown function or a function that cannot be found, or when
   the paths are too many to follow. */
std::vector<U64> CALLSTACK_FindTailCallChain(U64 target, U64 callee, const CALLSTACK_TAIL_CALLS& tailCalls);

class CCallStack : public QObject, public CDeviceDataListener {
  Q_OBJECT
 public:
  static CCallStack* Instance();
  ~CCallStack() override;

  /* A new unwind from frame 0, false (nothing changed) while the target
     runs: a stack is unwound only at a halt. */
  bool RestartUnwinding();
  void UnwindNextFrame();
  void CompleteUnwinding();
  FRAME_REG_SET* InitTopFrame(FRAME_REG_SET* table);
  void ClearFrames();
  const CCallFrame& GetSelectedFrame() const;
  const CCallFrame& GetLastFrame() const;
  static const CCallFrame& GetFrame(const CCallStack* stack, I32 index, I32 selector);
  I32 FindFrameOfFunction(ELF_SYM_HANDLE func) const;
  I32 GetStackUsage(I32 i) const;
  QString GetStopReasonText() const;
  static QString StopReasonText(U32 reason, const CCallFrame& last);

  void OnDeviceWriteSymDataDone(const ELF_SYM_LOC& loc, U32 length, const char* zone, U64 value) override;
  void OnDeviceWriteSymDataFailed(const ELF_SYM_LOC& loc, U32 length, const char* zone) override;

  I32 IsSecondary = 0;
  I32 SelectedFrame = 0;
  /* The RTOS thread whose saved registers frame 0 holds (its table built by
     the thread selection through InitTopFrame); 0: the CPU's own context. */
  U32 SelectedThread = 0;
  // Frame 0's registers as the last InitTopFrame took them (a selected
  // thread's saved registers): the unwind reads a thread's registers from
  // here, as it reads the CPU's from the CPU, since frame 0's register set
  // also records what the frames found (a return address).
  std::vector<U64> TopRegValues;
  std::vector<U8> TopRegStates;
  U32 StopReason = 0;
  U32 MaxFrameSize = 0;
  I32 PendingRead = 3;
  ELF_SYM_LOC PendingLoc{};
  QList<CCallFrame> Frames;
  CCallStack* Secondary = nullptr;
  QList<U64> CallSiteAddrs;
  QList<CSrcLoc> CallSiteLocs;

 signals:
  void EvalFrameDone(int frame, U32 count, U64* values, U8* states);
  void UnwindNextFrameDone();
  void UnwindComplete();

 public slots:
  void OnUnwindNextFrameDone();
  void OnUnwindComplete();

 private:
  explicit CCallStack(bool secondary);
  I32 RequestUnwindInput();
  void ContinueUnwind();
  void BuildCallSiteLists();
  void SetStop(U32 reason) {
    if (!StopReason) StopReason = reason;
  }
  bool m_inContinue = false;   // ContinueUnwind is on the stack
  bool m_again = false;        // a read completed within its request
};

#endif
