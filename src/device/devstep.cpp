// devstep.cpp: stepping by machine instruction and by source line (into,
// over, out): instruction steps tested against the line information and the
// breakpoint list, and runs to a hidden breakpoint where a whole line or the
// rest of a function can run at once.
// Thread rule: device thread only.
#include <QMutexLocker>
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "device/devevt.h"
#include "device/device.h"
#include "device/probeapi.h"
#include "foundation/app/msgcatalog.h"
#include "proginfo/proginfo.h"

namespace {

#define PROBE_CALL(expr)                             \
  [&] {                                              \
    QMutexLocker<QMutex> _probeLock(&ProbeApiMutex); \
    return PROBEAPI_Backend()->expr;                 \
  }()

enum { DW_TAG_INLINED_SUBROUTINE = 0x1D };

// A source location as the step tests compare it.
struct StepLoc {
  bool Has = false;  // the address has line information
  U32 File = 0;
  U32 Line = 0;
  bool Same(const StepLoc& o) const { return File == o.File && Line == o.Line; }
};

StepLoc _LocAt(U64 addr) {
  StepLoc l;
  if (addr == ~0ull) return l;
  QMutexLocker<CRecursiveMutex> lock(&ProgramInfoMutex);
  if (!ProgramInfoReady || !ELF_HasSrcLocAtAddr(addr)) return l;
  const CSrcLoc s = ELF_GetSrcLocAtAddr(addr);
  l.Has = true;
  l.File = s.fileNo;
  l.Line = s.line;
  return l;
}

U64 _FuncAt(U64 addr) {
  if (addr == ~0ull) return 0;
  QMutexLocker<CRecursiveMutex> lock(&ProgramInfoMutex);
  if (!ProgramInfoReady) return 0;
  return (U64)ELF_GetFuncAtAddr(addr);
}

// The function has no line information: its first address has none and the
// next line-table address lies at or beyond its end.
bool _FuncWithoutLines(U64 func) {
  if (!func) return false;
  QMutexLocker<CRecursiveMutex> lock(&ProgramInfoMutex);
  const CAddrRange r = ELF_GetSymAddrRange((ELF_SYM_HANDLE)func);
  if (!r.size) return false;
  if (ELF_HasSrcLocAtAddr(r.start)) return false;
  const U64 next = ELF_GetNextLineAddr(r.start);
  return next == ~0ull || next == 0 || next >= r.End();
}

bool _IsInlined(U64 func) {
  if (!func) return false;
  QMutexLocker<CRecursiveMutex> lock(&ProgramInfoMutex);
  return ELF_GetSymTag((ELF_SYM_HANDLE)func) == DW_TAG_INLINED_SUBROUTINE;
}

bool _SameFunc(U64 a, U64 b) {
  const U64 fa = _FuncAt(a);
  return fa && fa == _FuncAt(b);
}

// The address is the first of its function (entered by a call or a jump,
// never returned to).
bool _IsFuncStart(U64 addr) {
  const U64 f = _FuncAt(addr);
  if (!f) return false;
  QMutexLocker<CRecursiveMutex> lock(&ProgramInfoMutex);
  return ELF_GetSymAddrRange((ELF_SYM_HANDLE)f).start == addr;
}

// Where the entered function's body begins (its first address where it
// keeps no prologue); ~0 when unknown.
U64 _PostPrologue(U64 func) {
  if (!func) return ~0ull;
  QMutexLocker<CRecursiveMutex> lock(&ProgramInfoMutex);
  return ELF_GetPostPrologueAddr((ELF_SYM_HANDLE)func);
}

// The instruction before the address is a call that ends there: a return
// from it lands on the address.
bool _FollowsCall(const DEVCORE_SERVICES& core, U64 addr) {
  const U32 align = DEVCORE_InstAlign();
  for (U32 len = align; len && len <= 4; len += align) {
    if (addr < len) break;
    DEVCORE_INST inst{};
    if (core.analyzeInst(addr - len, &inst) == 0 && inst.Length == len && (inst.Flags & DEVCORE_INST_LINK)) return true;
  }
  return false;
}

U64 _OuterAt(U64 addr) {
  if (addr == ~0ull) return 0;
  QMutexLocker<CRecursiveMutex> lock(&ProgramInfoMutex);
  if (!ProgramInfoReady) return 0;
  return (U64)ELF_GetFuncAtAddr(addr, true);
}

// ---- Inline frames and the line rules ------------------------------------------------------
//
// Inside one function a source step treats every inline expansion as a
// frame of its own. At an address where expansions begin, the step stands
// before them, at the call site in their caller: the caller's frame is the
// one stepped in. A step that meets the first address of an expansion
// called from the frame it steps in stops at the call site when that lies
// on another line (step into goes into the expansion when the call site is
// the line it stepped away from); step over runs through the expansion,
// step into stops in it. Elsewhere a step stops at the first address of a
// line-table row that begins a statement of another line; a row of another
// line that begins no statement, or an address inside a row, becomes the
// line stepped away from.

// The code ranges of an inline expansion.
std::vector<ELF_ADDR_RANGE> _Ranges(U64 h) {
  std::vector<ELF_ADDR_RANGE> out(16);
  const bool relocated = ELFAPI_GetRelocRangeCount() != 0;
  auto read = [&] {
    return relocated ? ELFAPI_GetRelocatedSymAddrRanges((ELF_SYM_HANDLE)h, (U32)out.size(), out.data())
                     : ELFAPI_GetSymAddrRanges((ELF_SYM_HANDLE)h, (U32)out.size(), out.data());
  };
  I32 n = read();
  // A count beyond any real expansion's is taken as far as the first read went.
  if (n > (I32)out.size() && n <= 65536) {
    out.resize((size_t)n);
    n = read();
  }
  out.resize(n > 0 ? std::min((size_t)n, out.size()) : 0);
  return out;
}

// The expansion begins at the address: its first range starts there, or
// the address before lies outside it.
bool _InlineBeginsAt(U64 h, U64 pc) {
  const std::vector<ELF_ADDR_RANGE> r = _Ranges(h);
  if (r.empty()) return false;
  if (r[0].start == pc) return true;
  bool holds = false, before = false;
  for (const ELF_ADDR_RANGE& x : r) {
    if (x.start <= pc && pc < x.end) holds = true;
    if (pc > 0 && x.start <= pc - 1 && pc - 1 < x.end) before = true;
  }
  return holds && !before;
}

struct InlineAt {
  ELF_SYM_HANDLES Chain;  // innermost first, the function holding them last
  int Begun = 0;          // expansions that begin at the address, from the innermost
  U64 Frame(int skip) const { return Chain.isEmpty() ? 0 : (U64)Chain[std::min(skip, (int)Chain.size() - 1)]; }
};

InlineAt _InlineAt(U64 pc) {
  InlineAt a;
  if (pc == ~0ull) return a;
  QMutexLocker<CRecursiveMutex> lock(&ProgramInfoMutex);
  if (!ProgramInfoReady) return a;
  a.Chain = ELF_GetInlineChainAtAddr(pc);
  while (a.Begun + 1 < (int)a.Chain.size() && ELF_GetSymTag(a.Chain[a.Begun]) == DW_TAG_INLINED_SUBROUTINE &&
         _InlineBeginsAt((U64)a.Chain[a.Begun], pc))
    a.Begun++;
  return a;
}

// The line-table row holding the address, as the line rules read it.
struct StepRow {
  StepLoc Loc;
  bool Stmt = false;
  U64 Start = ~0ull, End = ~0ull;
};

StepRow _RowAt(U64 pc) {
  StepRow r;
  r.Loc = _LocAt(pc);
  if (!r.Loc.Has) return r;
  QMutexLocker<CRecursiveMutex> lock(&ProgramInfoMutex);
  r.Start = ELF_GetPrevLineAddr(pc + 1);
  r.End = ELF_GetNextLineAddr(pc);
  if (r.Start == ~0ull || r.Start > pc) r.Start = pc;
  if (r.End == ~0ull || r.End <= pc) r.End = pc + 1;
  r.Stmt = ELF_IsStatementRowAddr(r.Start);
  return r;
}

// A return to the caller in the middle of one of its lines: no call was
// stepped into, the PC follows a call in a known frame, the stack is no
// deeper than where the step began, and the PC's row starts no statement
// there.
bool _ReturnedMidLine(const DEVCORE_SERVICES& core, const SRC_STEP_CONTEXT& c, U64 pc, U64 sp, bool called,
                      U64 outer) {
  if (called || !outer || !_FollowsCall(core, pc)) return false;
  if (sp != ~0ull && c.StartSP != ~0ull && sp < c.StartSP) return false;
  const StepRow row = _RowAt(pc);
  return row.Loc.Has && (pc != row.Start || !row.Stmt);
}

StepLoc _CallSiteOf(U64 h) {
  StepLoc l;
  QMutexLocker<CRecursiveMutex> lock(&ProgramInfoMutex);
  const CSrcLoc s = ELF_GetInlineCallSrcLoc((ELF_SYM_HANDLE)h);
  l.Has = s.IsValid();
  l.File = s.fileNo;
  l.Line = s.line;
  return l;
}

// The line rules' start: the frame stepped in (the caller of the skip
// expansions that begin at the PC), its line there and the row of the PC.
void _BeginLineRules(SRC_STEP_CONTEXT& c, U64 pc, int skip) {
  const InlineAt in = _InlineAt(pc);
  skip = std::max(0, std::min(skip, in.Begun));
  c.StartOuter = in.Chain.isEmpty() ? 0 : (U64)in.Chain.last();
  c.StepFrame = in.Frame(skip);
  const StepLoc l = skip > 0 ? _CallSiteOf((U64)in.Chain[skip - 1]) : _LocAt(pc);
  c.LineFile = l.Has ? (I32)l.File : 0;
  c.LineLine = l.Has ? (I32)l.Line : 0;
  const StepRow r = _RowAt(pc);
  c.RangeStart = r.Loc.Has ? r.Start : ~0ull;
  c.RangeEnd = r.Loc.Has ? r.End : ~0ull;
  c.JudgedPC = pc;
  c.RunTarget = ~0ull;
  c.RunTargetSkip = 0;
}

// Judges a PC the step reached in the start's function: true when the step
// ends there, with *skip the expansions beginning there that it stands
// before. The step's frame, line and row follow the PC otherwise.
bool _LineRulesStop(SRC_STEP_CONTEXT& c, U64 pc, bool into, int* skip) {
  *skip = 0;
  c.JudgedPC = pc;
  if (c.RangeStart != ~0ull && pc >= c.RangeStart && pc < c.RangeEnd) return false;
  const InlineAt in = _InlineAt(pc);
  *skip = in.Begun;
  const StepRow row = _RowAt(pc);
  if (!row.Loc.Has) return true;
  const U64 frame = in.Frame(in.Begun);
  const bool sameLine = [&](const StepLoc& l) { return l.Has && (I32)l.File == c.LineFile && (I32)l.Line == c.LineLine; }(
      in.Begun > 0 ? _CallSiteOf((U64)in.Chain[in.Begun - 1]) : StepLoc());
  if (in.Begun > 0 && frame == c.StepFrame) {
    // An inline call made by the frame stepped in: over one on the line
    // stepped away from, step over runs on and step into goes in.
    if (!into) return !sameLine;
    if (sameLine) (*skip)--;
    return true;
  }
  if (frame != c.StepFrame && ELF_GetSymTag((ELF_SYM_HANDLE)frame) == DW_TAG_INLINED_SUBROUTINE)
    for (int i = in.Begun + 1; i < (int)in.Chain.size(); i++)
      if ((U64)in.Chain[i] == c.StepFrame) return into;  // inside an inline call the frame made
  c.RangeStart = row.Start;
  c.RangeEnd = row.End;
  if (pc == row.Start && !((I32)row.Loc.File == c.LineFile && (I32)row.Loc.Line == c.LineLine)) {
    if (row.Stmt) return true;
    if (frame == c.StepFrame) return false;
    // Another frame on a row that begins no statement: its line is not yet
    // the line stepped away from, so that a statement of it still ends the
    // step.
    c.StepFrame = frame;
    c.LineFile = 0;
    c.LineLine = 0;
    return false;
  }
  c.StepFrame = frame;
  c.LineFile = (I32)row.Loc.File;
  c.LineLine = (I32)row.Loc.Line;
  return false;
}

// The PC lies in an inline call made by the frame stepped in.
bool _InInlineCallOf(const SRC_STEP_CONTEXT& c, U64 pc) {
  const InlineAt in = _InlineAt(pc);
  const U64 frame = in.Frame(in.Begun);
  if (frame == c.StepFrame || ELF_GetSymTag((ELF_SYM_HANDLE)frame) != DW_TAG_INLINED_SUBROUTINE) return false;
  for (int i = in.Begun + 1; i < (int)in.Chain.size(); i++)
    if ((U64)in.Chain[i] == c.StepFrame) return true;
  return false;
}

// The row after from where the line rules end a step over whose code runs
// on from there in address order (judged into rules); ~0 when the start's
// function ends first.
U64 _LineRulesTarget(SRC_STEP_CONTEXT& rules, U64 from, int* skip) {
  QMutexLocker<CRecursiveMutex> lock(&ProgramInfoMutex);
  if (!ProgramInfoReady) return ~0ull;
  U64 a = from;
  for (int guard = 0; guard < 100000; guard++) {
    const U64 n = ELF_GetNextLineAddr(a);
    if (n == ~0ull || n <= a || _OuterAt(n) != rules.StartOuter) return ~0ull;
    a = n;
    if (_LineRulesStop(rules, a, false, skip)) return a;
  }
  return ~0ull;
}

}  // namespace

bool CDevice::CheckStepPreconditions() {
  if (!IsConnected()) {
    LogDebugMsg("cannot step. target not connected");
    return false;
  }
  if (!m_halted.load() && PollTargetHaltStatus(50) != 1) {
    LogDebugMsg("cannot step. target not halted");
    return false;
  }
  return true;
}

int CDevice::StepInstBasic() {
  if (!IsConnected()) return -1;
  const I8 r = PROBE_CALL(VxDebug_Step());
  m_retAddr.store(0);
  m_retAddrStatus.store(1);
  m_stepped.store(1);
  if (r != 0) {
    TestConnectionLost();
    return r;
  }
  return 0;
}

int CDevice::StepInst() {
  if (!CheckStepPreconditions()) return -1;
  U64 before = ~0ull, pc = ~0ull;
  const bool read = _ReadPcSp(&before, nullptr) == 0;
  const int r = StepInstBasic();
  if (r == 0 && read && _ReadPcSp(&pc, nullptr) == 0 && StepAtSemihostingTrap(before, pc, JT_STEP_INST) == 1)
    return 1;
  RefreshExecState();
  m_lastExecKind.store(HALT_REASON_STEP_INST);
  return r == 0 ? 0 : -1;
}

int CDevice::_ReadPcSp(U64* pc, U64* sp) {
  const DEVCORE_SERVICES& core = DEVCORE_Get();
  const I32 pi = core.pcProbeIndex ? core.pcProbeIndex() : -1;
  const I32 si = core.spProbeIndex ? core.spProbeIndex() : -1;
  if (!core.readRegs || pi < 0) return -1;
  U32 idx[2] = {(U32)pi, (U32)si};
  U64 v[2] = {~0ull, ~0ull};
  U8 st[2] = {1, 1};
  const U32 n = (sp && si >= 0) ? 2 : 1;
  if (core.readRegs(n, idx, n * 8, v, st) != 0 || st[0] != 0) return -1;
  const U64 a = DEVCORE_InstAlign();
  *pc = v[0] - v[0] % a;
  if (sp) *sp = (n == 2 && st[1] == 0) ? v[1] : ~0ull;
  return 0;
}

U32 CDevice::GetInstLenAt(U64 addr) {
  const DEVCORE_SERVICES& core = DEVCORE_Get();
  if (!core.analyzeInst) return 0;
  DEVCORE_INST inst{};
  return core.analyzeInst(addr, &inst) == 0 ? inst.Length : 0;
}

// ---- Step into --------------------------------------------------------------------------

int CDevice::StepInto() {
  if (!CheckStepPreconditions()) return -1;
  LogDebugMsg("-------------------- Step Into -------------------------");
  m_srcStepInProgress.store(1);
  if (StepIntoSimple(true) == 1) return 1;
  m_srcStepInProgress.store(0);
  m_lastExecKind.store(HALT_REASON_STEP_INTO);
  return 0;
}

// The inline expansions a source step that ended at pc stands before
// (the last step's end, when the PC has not moved since).
int CDevice::InlineSkipAt(U64 pc) const {
  const I32 kind = m_lastExecKind.load();
  if (pc == ~0ull || pc != m_inlineSkipPC ||
      (kind != HALT_REASON_STEP_INTO && kind != HALT_REASON_STEP_OVER && kind != HALT_REASON_STEP_OUT))
    return 0;
  return m_inlineSkip;
}

void CDevice::NoteInlineSkip(U64 pc, int skip) {
  m_inlineSkipPC = skip > 0 ? pc : ~0ull;
  m_inlineSkip = skip > 0 ? skip : 0;
}

// The PC lies in the start's function, inline expansions aside, and is not
// its first address (a call of the function by itself).
static bool _InStartFunc(const SRC_STEP_CONTEXT& c, U64 pc) {
  const U64 outer = _OuterAt(pc);
  if (!outer || outer != c.StartOuter) return false;
  QMutexLocker<CRecursiveMutex> lock(&ProgramInfoMutex);
  return ELF_GetSymAddrRange((ELF_SYM_HANDLE)outer).start != pc;
}

// 1: a semihosting trap met on the way waits for its answer, after which
// the step goes on (newStep false) from the context kept here.
int CDevice::StepIntoSimple(bool newStep) {
  SRC_STEP_CONTEXT& c = *m_step;
  if (newStep) {
    memset(&c, 0, sizeof c);
    c.StartPC = GetCurrentPC();
    const StepLoc l = _LocAt(c.StartPC);
    c.StartFile = l.Has ? (I32)l.File : 0;
    c.StartLine = l.Has ? (I32)l.Line : 0;
    c.StartFunc = _FuncAt(c.StartPC);
    c.StartSP = GetCurrentSP();
    const int skip = InlineSkipAt(c.StartPC);
    _BeginLineRules(c, c.StartPC, skip);
    NoteInlineSkip(~0ull, 0);
    if (skip > 0) {
      // Standing before an inline call: the step goes into it and runs
      // nothing.
      LogDebugMsg("Inline function was entered");
      NoteInlineSkip(c.StartPC, skip - 1);
      return 0;
    }
  }
  const U64 startPC = c.StartPC;
  StepLoc startLoc;
  startLoc.Has = c.StartFile != 0 || c.StartLine != 0;
  startLoc.File = (U32)c.StartFile;
  startLoc.Line = (U32)c.StartLine;
  const U64 startFunc = c.StartFunc;
  U64 pc = GetCurrentPC(), sp = GetCurrentSP();
  U32& visited = c.StepCount;
  U32 count = 0;
  bool read = false, atBp = false;
  int skip = -1;
  const DEVCORE_SERVICES& core = DEVCORE_Get();
  for (;;) {
    // The instruction stepped was a call that went elsewhere (its return
    // is not the return of a frame the step started in).
    bool called = false;
    if (c.AfterTrap) {
      // The served trap was the instruction last stepped.
      c.AfterTrap = 0;
    } else {
      if (visited >= DEVICE_STEP_MAX) break;
      m_step->StepPCs[visited++] = pc;
      if (!IsConnected()) break;
      const U64 before = pc;
      DEVCORE_INST inst{};
      const bool links = core.analyzeInst && pc != ~0ull && core.analyzeInst(pc, &inst) == 0 && inst.Length &&
                         (inst.Flags & DEVCORE_INST_FLOW) && (inst.Flags & DEVCORE_INST_LINK);
      if (StepInstBasic() != 0) break;
      if (_ReadPcSp(&pc, &sp) != 0) break;
      called = links && pc != before + inst.Length;
      const int trap = StepAtSemihostingTrap(before, pc, JT_STEP_INTO);
      if (trap == 1) return 1;
      if (trap == 2 && _ReadPcSp(&pc, &sp) != 0) break;
      if (trap == 3) {
        read = true;
        atBp = true;
        break;
      }
    }
    read = true;
    count++;
    const StepLoc loc = _LocAt(pc);
    const int bp = BpListFind(pc);
    if (bp >= 0 && m_bps[bp].State == BP_STATE_ON && !(loc.Has == startLoc.Has && loc.Same(startLoc))) {
      LogDebugMsg("User breakpoint hit");
      atBp = true;
      break;
    }
    bool circular = false;
    for (U32 i = 0; i < visited; i++)
      if (m_step->StepPCs[i] == pc) circular = true;
    if (circular) {
      LogDebugMsg("Circular step sequence encountered");
      break;
    }
    if (_InStartFunc(c, pc)) {
      if (_LineRulesStop(c, pc, true, &skip)) {
        LogDebugMsg("PC is on a new source line");
        break;
      }
      if (m_stop.load() || count >= DEVICE_STEP_MAX) break;
      continue;
    }
    skip = -1;
    if ((!startLoc.Has && loc.Has) || (startLoc.Has && loc.Has && !loc.Same(startLoc))) {
      // Returned to the caller in the middle of one of its lines (the
      // address after the call begins no statement): the step goes on in
      // the caller's frame through the rest of that line, as if it had
      // started there, into a call that line still makes.
      const U64 outer = _OuterAt(pc);
      if (_ReturnedMidLine(core, c, pc, sp, called, outer)) {
        LogDebugMsg("Returned into the middle of a line");
        c.StartOuter = outer;
        c.StartFunc = _FuncAt(pc);
        c.StartSP = sp;
        _BeginLineRules(c, pc, 0);
        if (m_stop.load() || count >= DEVICE_STEP_MAX) break;
        continue;
      }
      LogDebugMsg("PC is on a new source line");
      break;
    }
    const U64 func = _FuncAt(pc);
    if (!func && startFunc) {
      LogDebugMsg("Unknown function was entered");
      break;
    }
    if (_FuncWithoutLines(func)) {
      LogDebugMsg("Function was entered that has no source line info");
      break;
    }
    if (m_stop.load() || count >= DEVICE_STEP_MAX) break;
  }
  // A function entered at its first address: the step ends after its
  // prologue, on the first statement, as a user stepping in expects.
  const U64 entered = read ? _FuncAt(pc) : 0;
  if (entered && pc != startPC && _IsFuncStart(pc) && !_IsInlined(entered)) {
    const U64 post = _PostPrologue(entered);
    for (int n = 0; post != ~0ull && pc < post && n < 64 && IsConnected() && !m_stop.load(); n++) {
      if (StepInstBasic() != 0 || _ReadPcSp(&pc, &sp) != 0) break;
      count++;
      skip = -1;
      const int bp = BpListFind(pc);
      if (_FuncAt(pc) != entered || (bp >= 0 && m_bps[bp].State == BP_STATE_ON)) break;
    }
  }
  _Dbg("Stepped %d machine instruction(s)", (int)count);
  if (read) {
    NoteInlineSkip(pc, atBp ? 0 : skip >= 0 ? skip : _InlineAt(pc).Begun);
    U64 p = pc, s = sp;
    U8 ps = 0, ss = s == ~0ull ? 1 : 0;
    SetExecState(&p, &ps, &s, &ss);
  }
  return 0;
}

// ---- Step over --------------------------------------------------------------------------

int CDevice::StepOver(bool newStep) {
  if (!CheckStepPreconditions()) return -1;
  LogDebugMsg("-------------------- Step Over -------------------------");
  m_srcStepInProgress.store(1);
  SRC_STEP_CONTEXT& c = *m_step;
  if (newStep) {
    memset(&c, 0, sizeof c);
    c.CallSP = ~0ull;
    const U8 ps = m_pcStatus.load(), ss = m_spStatus.load(), rs = m_retAddrStatus.load();
    c.StartPC = ps == 0 ? m_pc.load() : ~0ull;
    c.StartSP = ss == 0 ? m_sp.load() : ~0ull;
    c.StartRetAddr = rs == 0 ? m_retAddr.load() : ~0ull;
    c.StartPCStatus = ps;
    c.StartSPStatus = ss;
    c.StartRetAddrStatus = rs;
    c.StartFunc = _FuncAt(c.StartPC);
    c.StartRetFunc = _FuncAt(c.StartRetAddr);
    const StepLoc l = _LocAt(c.StartPC);
    c.StartFile = l.Has ? (I32)l.File : 0;
    c.StartLine = l.Has ? (I32)l.Line : 0;
    _BeginLineRules(c, c.StartPC, InlineSkipAt(c.StartPC));
    NoteInlineSkip(~0ull, 0);
    c.JudgedSP = c.StartSP;
    c.StartRetOuter = _OuterAt(c.StartRetAddr);
  }
  int r = StepOverSimple(2);
  if (r == 4) return 1;
  if (r != 0) {
    U64 target = 0;
    bool spChanges = false;
    // The search judges the rows up to the target into the context: kept
    // for a run that does not start.
    const std::vector<char> keep((const char*)&c, (const char*)&c + offsetof(SRC_STEP_CONTEXT, StepPCs));
    if (FindStepOverTarget(c.JudgedPC, &target, &spChanges) == 0) {
      m_pendingStepKind.store(JT_STEP_OVER);
      if (RunTo(target, spChanges ? ~0ull : c.JudgedSP) == 1) return 1;
      memcpy((void*)&c, keep.data(), keep.size());
    }
    c.RunTarget = ~0ull;
  }
  if (r == 3) r = StepOverSimple(DEVICE_STEP_MAX);
  if (r == 4) return 1;
  char msg[128];
  DEVEVT_PostStatusMsg(MSG_Format(206, msg, sizeof msg));
  const U64 pc = GetCurrentPC();
  if (r == 1) {
    LogDebugMsg("Stepping out");
    U8 rs = 0;
    const U64 ret = GetRetAddr(&rs);
    if (!(rs == 0 && ret == pc)) {
      if (rs != 0) return StepOut();
      // The return lands in the frame that made the call, with the stack
      // pointer it had there: a deeper activation's return to the same
      // address (a recursion) runs on.
      m_pendingStepKind.store(JT_STEP_OVER);
      if (RunTo(ret, c.CallSP) == 1) return 1;
    }
  } else if (r == 2 && pc != c.StartPC && _InStartFunc(c, pc) && _InInlineCallOf(c, pc)) {
    // A loop in an inline call the line makes: the run goes to where the
    // line rules end the step past the call's code.
    LogDebugMsg("Stepping out of circular instruction sequence");
    m_pendingStepKind.store(JT_STEP_OVER);
    const std::vector<char> keep((const char*)&c, (const char*)&c + offsetof(SRC_STEP_CONTEXT, StepPCs));
    int skip = 0;
    const U64 found = _LineRulesTarget(c, pc, &skip);
    if (found != ~0ull) {
      c.RunTarget = found;
      c.RunTargetSkip = skip;
      if (RunTo(found, ~0ull) == 1) return 1;
    }
    memcpy((void*)&c, keep.data(), keep.size());
    c.RunTarget = ~0ull;
  } else if (r == 2 && pc != c.StartPC) {
    LogDebugMsg("Stepping out of circular instruction sequence");
    m_pendingStepKind.store(JT_STEP_OVER);
    U64 found = ~0ull;
    {
      QMutexLocker<CRecursiveMutex> lock(&ProgramInfoMutex);
      const U64 align = DEVCORE_InstAlign();
      const StepLoc here = _LocAt(pc);
      U64 highest = ~0ull;
      if (ProgramInfoReady) highest = ELF_GetPrevLineAddr(~0ull);
      for (U64 a = pc - pc % align; a < pc + 1000 && (highest == ~0ull || highest == 0 || a <= highest); a += align) {
        const StepLoc l = _LocAt(a);
        if (l.Has && l.Line != 0 && l.File != 0 && l.File != ~0u && !(here.Has && l.Same(here))) {
          found = a;
          break;
        }
      }
    }
    if (found != ~0ull && _SameFunc(found, pc) && RunTo(found, ~0ull) == 1) return 1;
  }
  RefreshExecState();
  m_srcStepInProgress.store(0);
  m_lastExecKind.store(HALT_REASON_STEP_OVER);
  return 0;
}

// 0: on a new line (or at a breakpoint), 1: a function was entered, 2: a
// circular sequence, 3: maxTotal steps taken, 4: a semihosting trap met on
// the way waits for its answer; -1: the step failed.
int CDevice::StepOverSimple(U32 maxTotal) {
  SRC_STEP_CONTEXT& c = *m_step;
  const StepLoc startLoc{c.StartFile != 0 || c.StartLine != 0, (U32)c.StartFile, (U32)c.StartLine};
  U64 pc = GetCurrentPC(), sp = GetCurrentSP();
  U64 retAddr = ~0ull;
  bool retKnown = false, read = false;
  int result = -1, skip = -1;
  const DEVCORE_SERVICES& core = DEVCORE_Get();
  for (;;) {
    // The instruction stepped opened a frame: a call (a link to a return
    // address after it) that went elsewhere with the stack pointer not
    // raised. That is a call entered whatever function it enters, the
    // start's own (a recursion) included.
    bool called = false;
    if (c.AfterTrap) {
      // The served trap was the instruction last stepped.
      c.AfterTrap = 0;
    } else {
      if (c.StepCount >= DEVICE_STEP_MAX) break;
      c.StepPCs[c.StepCount++] = pc;
      if (!IsConnected()) break;
      const U64 before = pc, spBefore = sp;
      DEVCORE_INST inst{};
      const bool links = core.analyzeInst && pc != ~0ull && core.analyzeInst(pc, &inst) == 0 && inst.Length &&
                         (inst.Flags & DEVCORE_INST_FLOW) && (inst.Flags & DEVCORE_INST_LINK);
      if (StepInstBasic() != 0) break;
      if (_ReadPcSp(&pc, &sp) != 0) break;
      if (links && pc != before + inst.Length && (sp == ~0ull || spBefore == ~0ull || sp <= spBefore)) {
        called = true;
        c.CallSP = spBefore;
      }
      const int trap = StepAtSemihostingTrap(before, pc, JT_STEP_OVER);
      if (trap == 1) return 4;
      if (trap == 2 && _ReadPcSp(&pc, &sp) != 0) break;
      if (trap == 3) {
        read = true;
        skip = 0;
        result = 0;
        break;
      }
    }
    read = true;
    const U64 func = _FuncAt(pc);
    const U64 outer = _OuterAt(pc);
    const StepLoc loc = _LocAt(pc);
    // Inline expansions are no calls: a function entered is another
    // function than the start's and its caller.
    const bool entered = called || (outer && outer != c.StartOuter && outer != c.StartRetOuter && sp <= c.StartSP);
    const int bp = BpListFind(pc);
    if (bp >= 0 && m_bps[bp].State == BP_STATE_ON && !(loc.Has && loc.Same(startLoc))) {
      LogDebugMsg("User breakpoint hit");
      skip = 0;
      result = 0;
      break;
    }
    bool circular = false;
    for (U32 i = 0; i < c.StepCount && i < DEVICE_STEP_MAX; i++)
      if (c.StepPCs[i] == pc) circular = true;
    if (circular) {
      LogDebugMsg("Circular step sequence encountered");
      result = 2;
      break;
    }
    if (entered) {
      const U64 call = c.StepPCs[c.StepCount - 1];
      retAddr = call + GetInstLenAt(call);
      retKnown = true;
      LogDebugMsg("Function was entered");
      result = 1;
      break;
    }
    if (_InStartFunc(c, pc)) {
      c.JudgedSP = sp;
      if (_LineRulesStop(c, pc, false, &skip)) {
        LogDebugMsg("PC is on a new source line");
        result = 0;
        break;
      }
    } else {
      skip = -1;
      const bool startHas = c.StartPC != ~0ull && _LocAt(c.StartPC).Has;
      if ((!startHas && loc.Has) || (startHas && (!loc.Has || !loc.Same(startLoc)))) {
        // Returned to the caller in the middle of one of its lines (the
        // address after the call begins no statement): the step goes on in
        // the caller's frame through the rest of that line, as if it had
        // started there.
        if (_ReturnedMidLine(core, c, pc, sp, called, outer)) {
          LogDebugMsg("Returned into the middle of a line");
          c.StartOuter = outer;
          c.StartFunc = func;
          c.StartRetOuter = 0;
          c.StartSP = sp;
          _BeginLineRules(c, pc, 0);
          c.JudgedSP = sp;
          if (c.StepCount >= maxTotal) {
            result = 3;
            break;
          }
          if (m_stop.load()) break;
          continue;
        }
        LogDebugMsg("PC is on a new source line");
        result = 0;
        break;
      }
    }
    if (!func && c.StartFunc) {
      const U64 call = c.StepPCs[c.StepCount - 1];
      retAddr = call + GetInstLenAt(call);
      retKnown = true;
      LogDebugMsg("Unknown function was entered");
      result = 1;
      break;
    }
    if (_FuncWithoutLines(func)) {
      LogDebugMsg("Function was entered that has no source line info");
      result = 0;
      break;
    }
    if (c.StepCount >= maxTotal) {
      LogDebugMsg("Maximum step count reached");
      result = 3;
      break;
    }
    if (m_stop.load() || c.StepCount > DEVICE_STEP_MAX) break;
  }
  _Dbg("Stepped a total of %d machine instruction(s)", (int)c.StepCount);
  if (!read) return result;
  NoteInlineSkip(pc, skip >= 0 ? skip : _InlineAt(pc).Begun);
  if (retKnown) {
    const U64 a = DEVCORE_InstAlign();
    SetRetAddr(retAddr == ~0ull ? retAddr : retAddr - retAddr % a, 0);
  }
  U64 p = pc, s = sp;
  U8 ps = 0, ss = sp == ~0ull ? 1 : 0;
  const U64 keepRet = m_retAddr.load();
  const U8 keepRetStatus = m_retAddrStatus.load();
  SetExecState(&p, &ps, &s, &ss);
  SetRetAddr(keepRet, keepRetStatus);
  return result;
}

// The run goes from startPC, the PC last judged by the line rules, to where
// they end the step: the rows after it are judged in turn as the step would
// reach them, the line's code running straight on (calls return).
int CDevice::FindStepOverTarget(U64 startPC, U64* target, bool* spChanges) {
  if (spChanges) *spChanges = false;
  if (startPC == ~0ull || !_InStartFunc(*m_step, startPC)) return -1;
  SRC_STEP_CONTEXT rules;
  memcpy((void*)&rules, m_step, offsetof(SRC_STEP_CONTEXT, StepPCs));
  int skip = 0;
  const U64 cand = _LineRulesTarget(rules, startPC, &skip);
  if (cand == ~0ull || cand <= startPC) return -1;
  const DEVCORE_SERVICES& core = DEVCORE_Get();
  bool sp = false;
  if (core.ready && core.ready() && core.analyzeInst) {
    const U64 align = DEVCORE_InstAlign();
    for (U64 a = startPC; a < cand; a += align) {
      if (core.isDataAddr && core.isDataAddr(a)) continue;
      DEVCORE_INST inst{};
      if (core.analyzeInst(a, &inst) != 0 || !inst.Length) continue;
      if ((inst.Flags & DEVCORE_INST_STOP) || ((inst.Flags & DEVCORE_INST_FLOW) && !(inst.Flags & DEVCORE_INST_LINK)))
        return -1;
      if (inst.StackDelta != 0) sp = true;
    }
  }
  if (spChanges) *spChanges = sp;
  rules.RunTarget = cand;
  rules.RunTargetSkip = skip;
  // The rows passed are judged: the step goes on from the target's state.
  memcpy((void*)m_step, &rules, offsetof(SRC_STEP_CONTEXT, StepPCs));
  if (target) *target = cand;
  return 0;
}

// ---- Step out ----------------------------------------------------------------------------

int CDevice::StepOut() {
  if (!CheckStepPreconditions()) return -1;
  LogDebugMsg("-------------------- Step Out -------------------------");
  char msg[128];
  DEVEVT_PostStatusMsg(MSG_Format(205, msg, sizeof msg));
  m_srcStepInProgress.store(1);
  {
    // Frame 0 an inline expansion: the step ends where its code is left.
    const U64 pc = GetCurrentPC();
    const InlineAt in = _InlineAt(pc);
    const U64 frame = in.Frame(std::min(InlineSkipAt(pc), in.Begun));
    if (in.Chain.size() > 1 && _IsInlined(frame)) {
      SRC_STEP_CONTEXT& c = *m_step;
      memset(&c, 0, sizeof c);
      c.InlineOut = frame;
      c.RangeStart = c.RangeEnd = ~0ull;
      c.LineFile = c.LineLine = 0;
      c.StartPC = pc;
      c.StartSP = GetCurrentSP();
      NoteInlineSkip(~0ull, 0);
      if (StepOutInline(true) == 1) return 1;
      RefreshExecState();
      m_srcStepInProgress.store(0);
      m_lastExecKind.store(HALT_REASON_STEP_OUT);
      return 0;
    }
  }
  m_step->InlineOut = 0;
  U8 rs = 0;
  const U64 ret = GetRetAddr(&rs);
  if (rs == 0) {
    const U64 sp = GetCurrentSP();
    m_pendingStepKind.store(JT_STEP_OUT);
    if (RunTo(ret, ~0ull) == 1) {
      // The return lands in the caller's frame, above this one: a deeper
      // activation returning to the same address (a recursion) runs on.
      m_runToAboveSP.store(sp);
      return 1;
    }
  }
  if (StepOutSimple(true) == 1) return 1;
  RefreshExecState();
  m_srcStepInProgress.store(0);
  m_lastExecKind.store(HALT_REASON_STEP_OUT);
  return 0;
}

// 1: a semihosting trap met on the way waits for its answer, after which
// the step goes on (newStep false) from the context kept here.
int CDevice::StepOutSimple(bool newStep) {
  SRC_STEP_CONTEXT& c = *m_step;
  if (newStep) {
    memset(&c, 0, sizeof c);
    c.StartPC = GetCurrentPC();
    c.StartSP = GetCurrentSP();
    c.StartFunc = _FuncAt(c.StartPC);
  }
  const U64 startPC = c.StartPC;
  U64& startSP = c.StartSP;
  const U64 startFunc = c.StartFunc;
  // An epilogue raises the stack pointer before its return (add sp, mov sp,
  // a pop without the PC): the function is left only by an instruction that
  // changes the flow without being a call. Calls made meanwhile are counted
  // so that their returns are not taken for the function's own. Without the
  // core's instruction analysis every instruction counts.
  const DEVCORE_SERVICES& core = DEVCORE_Get();
  const bool analyse = core.ready && core.ready() && core.analyzeInst;
  U64 pc = GetCurrentPC(), sp = GetCurrentSP();
  U32& count = c.StepCount;
  U32& depth = c.OutDepth;
  bool read = false;
  while (IsConnected()) {
    bool leaves = true, call = false, jump = false;
    U64 next = ~0ull;
    // The served trap was the instruction last stepped: it returns to the
    // instruction after it, as neither a call nor a return does.
    const bool afterTrap = c.AfterTrap != 0;
    c.AfterTrap = 0;
    if (afterTrap) {
      leaves = false;
    } else if (analyse && pc != ~0ull) {
      DEVCORE_INST inst{};
      const bool known = core.analyzeInst(pc, &inst) == 0 && inst.Length;
      jump = known && (inst.Flags & DEVCORE_INST_FLOW) && !(inst.Flags & DEVCORE_INST_LINK);
      leaves = !known || jump;
      call = known && (inst.Flags & DEVCORE_INST_FLOW) && (inst.Flags & DEVCORE_INST_LINK);
      if (known) next = pc + inst.Length;
    }
    if (!afterTrap) {
      const U64 before = pc;
      if (StepInstBasic() != 0) break;
      count++;
      if (_ReadPcSp(&pc, &sp) != 0) break;
      const int trap = StepAtSemihostingTrap(before, pc, JT_STEP_OUT);
      if (trap == 1) return 1;
      if (trap == 2 && _ReadPcSp(&pc, &sp) != 0) break;
      if (trap == 3) {
        read = true;
        break;
      }
    }
    read = true;
    if (call && pc != next) depth++;
    if (leaves && startSP != ~0ull && sp != ~0ull) {
      // A return lands right after a call, never on a function's start.
      const bool returned = analyse && _FollowsCall(core, pc) && !_IsFuncStart(pc);
      if (returned && depth > 0) {
        depth--;
      } else if (jump && depth == 0 && pc != next && _IsFuncStart(pc)) {
        // A tail call: the function's frame is gone and the callee returns
        // where the function would have. The step goes on until the callee
        // is left, measured from its entry stack pointer.
        LogDebugMsg("Tail call followed");
        startSP = sp;
      } else if (sp > startSP || (returned && sp == startSP)) {
        LogDebugMsg("Function was exited");
        break;
      }
    }
    // Started outside the program (a library routine without symbols):
    // arriving in program code ends the step.
    if (!startFunc && startPC != ~0ull && _FuncAt(pc)) {
      LogDebugMsg("PC entered a program function from a non-program function");
      break;
    }
    if (m_stop.load() || count >= DEVICE_STEP_MAX) break;
  }
  _Dbg("Stepped %d machine instruction(s)", (int)count);
  if (read) {
    U64 p = pc, s = sp;
    U8 ps = 0, ss = sp == ~0ull ? 1 : 0;
    SetExecState(&p, &ps, &s, &ss);
  }
  return 0;
}

// Steps until the PC leaves the inline expansion c.InlineOut in the frame
// that holds it: a call made meanwhile runs to its return (the step goes on
// from there, newStep false). 1: running to that return.
int CDevice::StepOutInline(bool newStep) {
  SRC_STEP_CONTEXT& c = *m_step;
  std::vector<ELF_ADDR_RANGE> ranges;
  {
    QMutexLocker<CRecursiveMutex> lock(&ProgramInfoMutex);
    ranges = _Ranges(c.InlineOut);
  }
  // Past the expansion, in the middle of a line-table row: the step goes
  // on to that row's end (c.RangeStart, c.RangeEnd), as for a return into
  // the middle of a line.
  // In the expansion's frame: inside its code where it does not begin anew
  // (where it begins, the frame shown is its caller's).
  auto inside = [&ranges, &c](U64 a) {
    if (c.RangeStart != ~0ull) return c.RangeStart <= a && a < c.RangeEnd;
    bool holds = false;
    for (const ELF_ADDR_RANGE& r : ranges)
      if (r.start <= a && a < r.end) holds = true;
    if (!holds) return false;
    const InlineAt in = _InlineAt(a);
    for (int i = 0; i < in.Begun; i++)
      if ((U64)in.Chain[i] == c.InlineOut) return false;
    return true;
  };
  const DEVCORE_SERVICES& core = DEVCORE_Get();
  U64 pc = ~0ull, sp = ~0ull;
  if (_ReadPcSp(&pc, &sp) != 0) return 0;
  bool read = !newStep;
  while (IsConnected() && !m_stop.load() && c.StepCount < DEVICE_STEP_MAX) {
    // Left: outside the expansion, not in a call made from it.
    // Out of the expansion (and of the row stepped through), in its
    // caller's frame: the step ends on a statement's first address, or where
    // another expansion begins unless it is called from the line stepped
    // through; a row that begins no statement is stepped through, and in
    // the middle of a row the step goes on to the row's end.
    bool goOn = false;
    if (!inside(pc) && (sp == ~0ull || c.StartSP == ~0ull || sp >= c.StartSP)) {
      const StepRow row = _RowAt(pc);
      const InlineAt in = _InlineAt(pc);
      if (in.Begun > 0) {
        const StepLoc site = _CallSiteOf((U64)in.Chain[in.Begun - 1]);
        goOn = site.Has && (I32)site.File == c.LineFile && (I32)site.Line == c.LineLine;
      } else if (row.Loc.Has && pc == row.Start && !row.Stmt) {
        goOn = true;
      } else if (row.Loc.Has && pc != row.Start) {
        c.RangeStart = row.Start;
        c.RangeEnd = row.End;
        c.LineFile = (I32)row.Loc.File;
        c.LineLine = (I32)row.Loc.Line;
        goOn = true;
      }
      if (!goOn) {
        LogDebugMsg("Inline function was exited");
        break;
      }
      if (pc == ~0ull) break;
    }
    DEVCORE_INST inst{};
    const bool links = core.analyzeInst && core.analyzeInst(pc, &inst) == 0 && inst.Length &&
                       (inst.Flags & DEVCORE_INST_FLOW) && (inst.Flags & DEVCORE_INST_LINK);
    const U64 before = pc, spBefore = sp;
    if (StepInstBasic() != 0) break;
    c.StepCount++;
    read = true;
    if (_ReadPcSp(&pc, &sp) != 0) break;
    if (links && pc != before + inst.Length) {
      // A call: it runs to its return in this frame.
      m_pendingStepKind.store(JT_STEP_OUT);
      if (RunTo(before + inst.Length, spBefore) == 1) return 1;
    }
    const int bp = BpListFind(pc);
    if (bp >= 0 && m_bps[bp].State == BP_STATE_ON) {
      LogDebugMsg("User breakpoint hit");
      break;
    }
  }
  _Dbg("Stepped %d machine instruction(s)", (int)c.StepCount);
  c.InlineOut = 0;
  if (read) {
    U64 p = pc, s = sp;
    U8 ps = 0, ss = sp == ~0ull ? 1 : 0;
    SetExecState(&p, &ps, &s, &ss);
  }
  // Expansions that begin where the step ended are not entered yet.
  NoteInlineSkip(pc, _InlineAt(pc).Begun);
  return 0;
}

// ---- Completion after a run ----------------------------------------------------------------

void CDevice::CompleteSrcStepFollowingRunTo(U64 pc) {
  const I32 kind = m_pendingStepKind.load();
  SRC_STEP_CONTEXT& c = *m_step;
  int skip = -1;
  if (kind == JT_STEP_OUT && c.InlineOut) {
    // Back from a call made inside the inline expansion stepped out of.
    ClearAllBreakpoints(BP_STATE_ON_HIDDEN);
    m_halted.store(1);
    if (StepOutInline(false) == 1) return;
  } else if (kind == JT_STEP_OVER && pc != ~0ull && pc == c.RunTarget) {
    // The line rules end the step here.
    skip = c.RunTargetSkip;
  } else if (kind == JT_STEP_OVER && _InStartFunc(c, pc) && c.JudgedPC != ~0ull) {
    if (!_LineRulesStop(c, pc, false, &skip)) {
      LogDebugMsg("Continuing source step after resume/halt cycle");
      ClearAllBreakpoints(BP_STATE_ON_HIDDEN);
      m_halted.store(1);
      c.RunTarget = ~0ull;
      if (StepOver(false) == 1) return;
      skip = -1;
    }
  } else if (kind == JT_STEP_INTO || kind == JT_STEP_OVER) {
    bool goOn;
    if (_LocAt(pc).Has) {
      goOn = false;
      if (pc != c.StartPC) {
        QMutexLocker<CRecursiveMutex> lock(&ProgramInfoMutex);
        const CSrcLocs locs = ELF_GetSrcLocsAtAddr(pc);
        for (int i = locs.size() - 1; i >= 0; i--)
          if ((I32)locs[i].fileNo == c.StartFile && (I32)locs[i].line == c.StartLine) {
            goOn = true;
            break;
          }
      }
    } else {
      goOn = true;
    }
    if (goOn) {
      LogDebugMsg("Continuing source step after resume/halt cycle");
      ClearAllBreakpoints(BP_STATE_ON_HIDDEN);
      m_halted.store(1);
      if (StepOver(false) == 1) return;
    }
  }
  if (kind == JT_STEP_OVER || kind == JT_STEP_INTO) {
    const U64 now = GetCurrentPC();
    NoteInlineSkip(now, skip >= 0 && now == pc ? skip : _InlineAt(now).Begun);
  }
  RefreshExecState();
  // The step is over before its halt is told. It ends before a semihosting
  // trap at its address runs: the trap is served when the program goes on.
  m_srcStepInProgress.store(0);
  m_runToAddr.store(~0ull);
  HandleHalt_Step4_Halted();
}

// ---- Semihosting traps met by a step ---------------------------------------------------------

int CDevice::StepAtSemihostingTrap(U64 before, U64 pc, I32 resume) {
  const U64 trapAddr = GetConfig().SemihostingTrapAddr;
  if (pc == ~0ull || (pc != before && (trapAddr == ~0ull || pc != trapAddr))) return 0;
  const DEVCORE_SERVICES& core = DEVCORE_Get();
  if (!core.semihostingActive || !core.semihostingActive() || !core.checkSemihostingHalt) return 0;
  U64 op = 0, arg = 0;
  const I32 code = core.checkSemihostingHalt(pc == trapAddr ? ~0ull : pc, &op, &arg);
  if (code == 3) return 2;
  if (code == 4) {
    // No operation to perform: the host warns as for a run that halts there.
    LogDebugMsg("Semihosting trap without an operation met by a step");
    DEVEVT_PostSemihostingTrap(~0ull, 0);
    return 3;
  }
  if (code != 1) return 0;
  // The host performs the operation as for a running program; its answer
  // (OnSemihostingOperationCompleted) resumes the step past the trap.
  LogDebugMsg("Semihosting trap met by a step");
  m_step->Resume = resume;
  m_pendingStepKind.store(resume);
  m_semihostingPending.store(2);
  DEVEVT_PostSemihostingTrap(op, arg);
  return 1;
}

void CDevice::ResumeStepAfterSemihosting() {
  const I32 kind = m_step->Resume;
  m_step->Resume = 0;
  LogDebugMsg("Continuing step after semihosting trap");
  RefreshExecState();
  m_step->AfterTrap = kind != JT_STEP_INST;
  m_halted.store(1);
  m_srcStepInProgress.store(1);
  m_pendingStepKind.store(kind);
  int r = 0;
  if (kind == JT_STEP_INTO)
    r = StepIntoSimple(false);
  else if (kind == JT_STEP_OVER)
    r = StepOver(false);
  else if (kind == JT_STEP_OUT)
    r = StepOutSimple(false);
  // 1: running to a hidden breakpoint, or waiting for another trap's answer.
  if (r == 1) return;
  RefreshExecState();
  m_runToAddr.store(~0ull);
  HandleHalt_Step4_Halted();
}
