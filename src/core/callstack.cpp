/* callstack.cpp - call frames and the unwinder: frame 0, the unwinding rules
   of a frame, its caller (inline, tail call or real), and the call stack
   that unwinds one frame after another. */
#include "core/callstack.h"

#include <QThread>
#include <algorithm>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "core/callstack_parts.h"
#include "core/corehost.h"
#include "core/coremodule.h"
#include "core/execpath.h"
#include "device/device.h"
#include "foundation/app/log.h"
#include "foundation/app/appvars.h"
#include "foundation/data/image.h"
#include "foundation/text/numformat.h"
#include "proginfo/proginfo.h"

namespace {

// Optional table of replacement services. It stays null until CALLSTACK_SetServices is called, and
// a member may be null as well, so each use tests both before it falls back to the device layer or
// skips the call.
const CALLSTACK_SERVICES* g_svc = nullptr;

// Starts a read whose answer reaches the listener through OnDeviceWriteSymDataDone. That answer
// can come before this function returns, so the caller has to store what it waits for first.
int _ReadAsync(CDeviceDataListener* l, const ELF_SYM_LOC& loc, U32 len) {
  if (g_svc && g_svc->readSymDataAsync) return g_svc->readSymDataAsync(l, loc, len);
  return CDeviceDataManager::Instance()->ReadSymDataAsync(l, loc, len, 0, nullptr);
}

I32 _Family() { return (I32)CORE_FAMILY(COREHOST_GetConfig()->Core); }

// Subtracting the start before comparing avoids forming address + size, which could wrap for a
// segment at the top of the address space. With a start of 0x8000 and a size of 0x100, 0x80FF is
// inside and 0x8100 is not.
bool _InImage(U64 a) {
  for (U32 i = 0; i < IMG_State.segmentCount; i++) {
    const IMG_SEGMENT& s = IMG_State.segments[i];
    if (a >= s.address && a - s.address < s.size) return true;
  }
  return false;
}

// A return address of the program: in a segment, or just past the end of
// one (a call that ends its segment, as a reset handler's last call to the
// start-up that never returns).
bool _ReturnInImage(U64 a) { return _InImage(a) || (a != 0 && _InImage(a - 1)); }

// Depth limit used as a number of register columns, held between 1 and 100000. A setting of zero
// or less still leaves room for frame 0.
U32 _Columns() {
  const I64 d = APPVAR_Get(PREF_CALLSTACK_DEPTH_LIMIT);
  return d <= 0 ? 1 : (U32)std::min<I64>(d, 100000);
}

}  // namespace

namespace callstack_parts {

// Blocking read that gives 0 on success. On the device path a failed read returns -1 and leaves *v
// untouched, so the caller keeps its own starting value.
int _ReadSync(const ELF_SYM_LOC& loc, U32 len, U64* v) {
  if (g_svc && g_svc->readSymData) return g_svc->readSymData(loc, len, v);
  U64 value = 0;
  if (CDeviceDataManager::Instance()->ReadSymData(loc, len, nullptr, &value) != 0) return -1;
  *v = value;
  return 0;
}

}  // namespace callstack_parts

using namespace callstack_parts;

// Stores the pointer and copies nothing, so the table has to outlive its use here. Null brings
// back the device defaults.
void CALLSTACK_SetServices(const CALLSTACK_SERVICES* services) { g_svc = services; }

/* ---- frames ------------------------------------------------------------- */

CCallFrame CCallFrame::New() {
  CCallFrame f;
  // The index limit is itself a usable register, hence the + 1.
  f.RegCount = _Info().MaxUnwindRegIndex + 1;
  return f;
}

// Returns a copy of one register's rule, or a location with count 0 when there is no register set,
// no rule table or no such register. RequestUnwindInput reads count 0 as "no rule" and stops
// there. The StackId test also turns away the empty frame, whose id of -1 is a huge unsigned
// number.
ELF_SYM_LOC CCallFrame::GetUnwindRule(const CCallFrame& f, U32 reg) {
  ELF_SYM_LOC l;
  memset(&l, 0, sizeof l);
  FRAME_REG_SET* s = f.StackId < 2 ? Core::GetFrameRegSet(f.StackId, f.FrameIndex) : nullptr;
  if (!s || !s->UnwindRules || reg >= s->RegCount) return l;
  memcpy(&l, &s->UnwindRules[reg], sizeof l);
  return l;
}

// Derives Func and IsInline again from PC and InlineLevel, so it has to run after either changes.
// InlineLevel indexes the inline chain at the PC and is held to the last entry: with three
// functions in the chain, level 5 picks index 2. The function's range is also written to the
// frame's register set, where GetAddr and the core plug-in can find it.
FRAME_REG_SET* CCallFrame::UpdateFunction(CCallFrame& f) {
  f.Func = 0;
  if (f.PCState == CF_VALID) {
    const ELF_SYM_HANDLES chain = ELF_GetInlineChainAtAddr(f.PC);
    if (!chain.isEmpty()) f.Func = chain[(int)std::min<U32>(f.InlineLevel, (U32)chain.size() - 1)];
  }
  // A tail-call frame is its tail call's innermost function, whose
  // callers at that place left with it.
  f.IsInline = !f.IsTailCall && f.Func && ELF_GetSymTag(f.Func) == 29;
  FRAME_REG_SET* t = f.StackId < 2 ? Core::GetFrameRegSet(f.StackId, f.FrameIndex) : nullptr;
  if (t) {
    const CAddrRange r = f.Func ? ELF_GetSymAddrRange(f.Func) : CAddrRange();
    t->FuncStart = r.start;
    // A range that would wrap past the top of the address space ends at kNone instead of at a
    // small address below its start.
    t->FuncEnd = r.start + r.size < r.start ? kNone : r.start + r.size;
  }
  return t;
}

// Picks where rules come from: 1 for the frame rules in the program file, 2 for instruction
// analysis, and -1 for an unknown setting, with which PrepareUnwindRules leaves the rules zeroed.
// The automatic setting looks at the producer first and at the core family only if that does not
// decide.
I32 CCallFrame::GetUnwindInfoSource() {
  const I64 v = APPVAR_Get(VAR_CALLSTACK_UNWIND_INFO_SRC);
  if (v == UNWINDING_SRC_DWARF) return 1;
  if (v == UNWINDING_SRC_INST_ANALYSIS) return 2;
  if (v != UNWINDING_SRC_AUTO) return -1;
  if (ELF_HasNoGhsProducer(nullptr)) return 1;
  switch (_Family()) {
    case 3: case 6: case 7: case 8: case 9: case 10: case 11: case 12: case 14: case 15: case 20: return 2;
    default: return 1;
  }
}

// Lets the core plug-in describe the frame. The same set and info serve as input and output, so
// the rules land directly in the frame's table. Returns 1 when the plug-in took the frame, which
// makes PrepareUnwindRules skip its other sources.
I32 CCallFrame::GetPluginFrameInfo(CCallFrame& f, FRAME_REG_SET* set, UNWIND_INFO* info) {
  const CORE_PLUGIN_API* api = COREHOST_GetPluginApi();
  if (!api->GetFrameInfo || api->GetFrameInfo(set, info, set, info) != 0) return 0;
  const CORE_STATIC_INFO& s = _Info();
  f.FromPlugin = 1;
  f.StackSwitch = info->StackSwitch != 0;
  // kNone means the plug-in gave no value, and the frame keeps the one it had. A value it did give
  // goes both to the frame and to the register set, because rules are evaluated against the set.
  if (info->SP != kNone) {
    f.SP = info->SP;
    f.SPState = CF_VALID;
    Core::SetFrameReg(f.StackId, f.FrameIndex, s.SPIndex, f.SP, CF_VALID);
  }
  if (info->PC != kNone) {
    f.PC = info->PC;
    f.PCState = CF_VALID;
    Core::SetFrameReg(f.StackId, f.FrameIndex, s.PCIndex, f.PC, CF_VALID);
  }
  f.AdvanceRetAddr = info->AdvanceRetAddr != 0;
  return 1;
}

// Fills the rule table from the program file's frame information. Returning 0 leaves no rules for
// this PC, and the unwind then ends at the stack pointer check in RequestUnwindInput.
I32 CCallFrame::GetCfiRules(CCallFrame& f, U64 pc, FRAME_REG_SET* set, UNWIND_INFO* info) {
  ELF_FILE* file = ELFAPI_GetProgramFile();
  if (!file || !ELFAPI_IsFileValid(file)) {
    info->NumRules = 0;
    return 0;
  }
  const bool reloc = ELFAPI_GetRelocRangeCount() != 0;
  // The file knows link-time addresses, so the PC is mapped back before the lookup and the
  // resulting locations are mapped forward again afterwards. Doing one without the other would mix
  // two address spaces.
  if (reloc) pc = ELFAPI_UnrelocateAddr(pc, 0, 0);
  static_assert(sizeof(ELF_SYM_LOC) == sizeof(CORE_LOC), "rule rows share one layout");
  ELF_SYM_LOC* rows = reinterpret_cast<ELF_SYM_LOC*>(set->UnwindRules);
  // The row count is bounded by the set's own register count, so the lookup is not offered more
  // rows than the table has.
  const U32 n = ELFAPI_GetFrameRegRules(file, pc, std::min<U32>(set->RegCount, 16400), rows);
  if (reloc)
    for (U32 i = 0; i < n; i++) rows[i] = ELFAPI_RelocateLocation(rows[i]);
  info->NumRules = n;
  if (!n) return 0;
  f.FromPlugin = 0;
  return 1;
}

// Fills the rule table of the frame's column. The sources are tried in order: the core plug-in, a
// frame the plug-in can name but not describe, the same-value rules of inline and tail-call
// frames, then file rules or instruction analysis. UpdateFunction must have run before, because
// IsInline decides the path.
void CCallFrame::PrepareUnwindRules(CCallFrame& f) {
  FRAME_REG_SET* t = f.StackId < 2 ? Core::GetFrameRegSet(f.StackId, f.FrameIndex) : nullptr;
  if (!t || f.PCState != CF_VALID) return;
  // Columns are reused from one unwind to the next. Without this clearing, a register that gets no
  // rule now would keep the rule of an earlier frame.
  memset(t->UnwindRules, 0, sizeof(CORE_LOC) * t->RegCount);
  UNWIND_INFO info;
  memset(&info, 0, sizeof info);
  info.Capacity = f.RegCount;
  // Preset to kNone so that GetPluginFrameInfo can tell a value the plug-in filled in from one it
  // left alone.
  info.SP = kNone;
  info.PC = kNone;
  info.Rules = t->UnwindRules;
  // A tail-call frame has the registers of the frame it leads to.
  if (!f.IsTailCall && GetPluginFrameInfo(f, t, &info)) return;
  if (!f.IsTailCall && !f.IsInline) {
    // A frame the core plug-in names (an exception frame) whose stack it
    // cannot read (a stack pointer the target does not offer): the frame
    // is what the unwind found, and nothing past it is known.
    char name[64] = {0};
    const CORE_PLUGIN_API* api = COREHOST_GetPluginApi();
    if (api->GetFrameModeName && api->GetFrameModeName(t, name, sizeof name) == 0) {
      f.FromPlugin = 1;
      f.StackSwitch = false;
      return;
    }
  }
  if (f.IsInline || f.IsTailCall) {
    // No registers were saved or restored between such a frame and the one it leads to, so each
    // register carries over unchanged. These rules also let the frame pass the rule checks in
    // RequestUnwindInput.
    for (U32 r = 0; r < t->RegCount; r++) {
      t->UnwindRules[r].NumPieces = 1;
      t->UnwindRules[r].Pieces[0].Kind = CF_LOC_REG;
      t->UnwindRules[r].Pieces[0].Reg = CFI_REG_SAME_VALUE;
    }
    f.FromPlugin = 0;
    return;
  }
  switch (GetUnwindInfoSource()) {
    case 1:
      GetCfiRules(f, f.PC, t, &info);
      break;
    case 2: {
      // Results are kept by PC, so the path tree is built just for a PC that has no entry yet. One
      // build can serve later lookups at other addresses it reached.
      if (!REGSTATE_Contains(f.PC)) {
        CExecPathTree tree(f.PC);
        tree.Build();
        REGSTATE_ComputeTree(tree.Root, f.RegCount);
        if (!REGSTATE_Contains(f.PC)) {
          // Nothing can be unwound from a PC the tree did not reach; keep
          // that answer so the tree is not built again for it.
          const U32 m = _Info().MaxUnwindRegIndex;
          if (UNWIND_INFO* s = REGSTATE_New(m)) {
            s->NumRules = m;
            for (U32 r = 0; r < m; r++) s->Rules[r].NumPieces = 1;
            REGSTATE_Insert(f.PC, s);
          }
        }
      }
      // Copies no more rows than the stored entry and the frame both have. Rows past that stay
      // zero from the clearing above.
      if (const UNWIND_INFO* s = REGSTATE_Get(f.PC))
        memcpy(t->UnwindRules, s->Rules, sizeof(CORE_LOC) * std::min(s->Capacity, f.RegCount));
      break;
    }
    default:
      break;
  }
  f.FromPlugin = 0;
}

/* The caller of an inline frame is the scope the expansion was written in:
   the next function of the same PC's inline chain, with the same registers.
   (The instruction before the expansion may belong to another expansion in
   scheduled code, so it says nothing about the caller.) */
CCallFrame CCallFrame::MakeInlineCallerFrame(CCallFrame& f) {
  const CORE_STATIC_INFO& s = _Info();
  UpdateFunction(f);
  // An expansion takes no stack of its own: its CFA is its own SP, its size is 0, and its caller
  // starts with the same SP.
  f.CFA = f.SP;
  f.CFAState = f.SPState;
  f.FrameSize = 0;
  // Where the expansion's code ends, past expansions that follow it.
  U64 h = f.Func ? ELF_GetSymAddrRange(f.Func).End() : kNone;
  // An expansion that begins right where this one ends is not yet the caller's own code, so the
  // end moves on past it. The limit of ten steps keeps ranges that lead back to each other from
  // looping for good.
  for (int i = 0; h != kNone && i < 10; i++) {
    ELF_SYM_HANDLE in = ELF_GetFuncAtAddr(h, false);
    if (!in || ELF_GetSymTag(in) != 29) break;
    h = ELF_GetSymAddrRange(in).End();
  }
  if (f.AdvanceRetAddr && h != kNone) h += Core::GetInstLen(h);
  f.RetAddr = h;
  f.RetAddrState = h == kNone ? 1 : 0;
  // A negative number means there is no return address register to record the value in.
  const I32 ra = ELFAPI_GetReturnAddrReg();
  if (ra >= 0) Core::SetFrameReg(f.StackId, f.FrameIndex, (U32)ra, h, f.RetAddrState);
  CCallFrame c = New();
  c.StackId = 1;
  c.FrameIndex = f.FrameIndex + 1;
  // With the PC unchanged, the level is what tells caller from callee. For a chain of A then B at
  // one PC, level 0 names A and this frame, at level 1, names B. Once the level reaches a function
  // that is not an expansion, IsInline turns false and the next step unwinds a real call.
  c.InlineLevel = f.InlineLevel + 1;
  c.FrameBase = f.FrameBase;
  c.FrameBaseState = f.FrameBaseState;
  c.PC = f.PC;
  c.PCState = f.PCState;
  c.AfterCall = f.AfterCall;
  c.SP = f.CFA;
  c.SPState = f.CFAState;
  Core::SetFrameReg(1, c.FrameIndex, s.PCIndex, c.PC, c.PCState);
  Core::SetFrameReg(1, c.FrameIndex, s.SPIndex, c.SP, c.SPState);
  UpdateFunction(c);
  return c;
}

namespace {

// The instruction that ends where a call returns to (or, where nothing was
// called, the return address itself).
U64 _CallBefore(U64 ret, bool interrupted) {
  const CORE_STATIC_INFO& s = _Info();
  const U32 al = std::max<U32>(s.InstAlign, 1);
  // For an interrupted frame the start lies past ret, so the loop does not run and ret itself is
  // returned. Otherwise the scan begins one longest instruction before ret, or at 0 when ret is
  // too small for that.
  U64 p = interrupted ? ret + 1 : ret >= s.MaxInstLen ? _AlignDown(ret - s.MaxInstLen) : 0;
  // Moves forward until an instruction reaches ret. With ret 0x1008, a longest length of 4 and an
  // alignment of 2, a four-byte instruction at 0x1004 is taken at once. If the one there has two
  // bytes, it ends at 0x1006 and the scan goes on to 0x1006.
  for (; p <= ret; p += al) {
    if (p + Core::GetInstLen(p) >= ret) return p;
    // Stepping past the top of the address space would wrap to low addresses, still below ret, and
    // keep the loop running.
    if (p + al < p) break;
  }
  return ret;
}

}  // namespace

/* A function that left by a tail call on the way to frame f: it stands at
   its tail call, with f's registers as they return and f's return
   address, and takes no stack. */
CCallFrame CCallFrame::MakeTailCallFrame(const CCallFrame& f, const QList<U64>& tailCalls) {
  const CORE_STATIC_INFO& s = _Info();
  CCallFrame t = New();
  t.StackId = 1;
  t.FrameIndex = f.FrameIndex + 1;
  t.IsTailCall = 1;
  // Return addresses of the tail calls still to be shown, this frame's own first. With two
  // entries, this frame uses the first, MakeCallerFrame then builds another frame from the second,
  // and after that the real caller follows.
  t.TailCalls = tailCalls;
  // The list must not be empty. MakeCallerFrame ensures this by passing a found list with entries,
  // or the rest of a list longer than one.
  const U64 ret = tailCalls.first();
  t.PC = _CallBefore(ret, false);
  t.PCState = CF_VALID;
  t.AfterCall = t.PC < ret;
  t.SP = t.CFA = f.CFA;
  t.SPState = t.CFAState = f.CFAState;
  t.RetAddr = f.RetAddr;
  t.RetAddrState = f.RetAddrState;
  Core::SetFrameReg(1, t.FrameIndex, s.SPIndex, t.SP, t.SPState);
  Core::SetFrameReg(1, t.FrameIndex, s.PCIndex, t.PC, t.PCState);
  UpdateFunction(t);
  return t;
}

// Builds the frame that f returns to and fills its column in register set 1. It expects CFA and
// RetAddr to be settled, so it runs after RequestUnwindInput has returned 0. The kinds are tested
// in order: inline, further tail calls, then a real caller.
CCallFrame CCallFrame::MakeCallerFrame(CCallFrame& f) {
  if (f.IsInline) return MakeInlineCallerFrame(f);
  CCallFrame c = New();
  // The new frame goes back without a PC, which ContinueUnwind takes as the end of the stack.
  if (f.CFAState != CF_VALID || f.RetAddrState != CF_VALID) return c;
  if (f.IsTailCall && f.TailCalls.size() > 1) return MakeTailCallFrame(f, f.TailCalls.mid(1));
  const CORE_STATIC_INFO& s = _Info();
  // A frame the core plug-in described (an exception frame) returns to the
  // instruction it interrupted, and a return address in no program segment
  // (an exception return value) follows no call: both are the caller's PC.
  const bool interrupted = f.FromPlugin || (IMG_State.segmentCount && !_ReturnInImage(f.RetAddr));
  // The caller is placed on its call, not on the return address, because a call that ends a
  // function returns to an address belonging to whatever comes next. Function, rules and source
  // line would then be looked up in the wrong place.
  const U64 site = _CallBefore(f.RetAddr, interrupted);
  c.StackId = 1;
  c.FrameIndex = f.FrameIndex + 1;
  c.SP = f.CFA;
  c.SPState = CF_VALID;
  c.PC = site;
  c.PCState = CF_VALID;
  // Stays false when no instruction was found before the return address, because the PC is then
  // the return address itself.
  c.AfterCall = !interrupted && site < f.RetAddr;
  Core::SetFrameReg(1, c.FrameIndex, s.SPIndex, c.SP, CF_VALID);
  Core::SetFrameReg(1, c.FrameIndex, s.PCIndex, c.PC, CF_VALID);
  UpdateFunction(c);
  // The call there may have reached f's function through tail calls.
  if (c.AfterCall && !f.IsTailCall) {
    // Skipped when f is itself a tail-call frame: its list has been used up by then, and searching
    // again could insert the same frames without end.
    const QList<U64> tail = _TailCallsBetween(f, c);
    // The tail-call frame takes the column just filled for c and overwrites its SP and PC. The
    // real caller is built again once the tail calls are used up.
    if (!tail.isEmpty()) return MakeTailCallFrame(f, tail);
  }
  return c;
}

// Shows where the return address is kept, followed by its value. If the evaluated location has no
// text, the unevaluated rule is described instead, and if that has none either, the frame counts
// as having no symbols.
QString CCallFrame::GetReturnAddrText(const CCallFrame& f, bool display) {
  if (f.IsInline) return QStringLiteral("<inline>");
  if (f.IsTailCall) return QStringLiteral("<tail call>");
  const ELF_SYM_LOC rule = GetUnwindRule(f, _Info().PCIndex);
  QString t = FormatLocationDescription(EvalLocations(f, rule), display);
  if (t == QLatin1String("N/A")) t = FormatLocationDescription(rule, display);
  if (t == QLatin1String("N/A")) return QStringLiteral("<no symbols>");
  return t + QStringLiteral(": ") + STR_FormatHexGrouped(f.RetAddr, (int)_Info().AddrSize * 2, !display, display, false);
}

// Tries names from most to least specific: the plug-in's name for the frame, the function, the ELF
// symbol at the PC, and last the bare address. A plug-in frame without a name gives an empty
// string and does not fall through to the others.
QString CCallFrame::GetFuncName(const CCallFrame& f) {
  if (f.FromPlugin) {
    char buf[64] = {0};
    const CORE_PLUGIN_API* api = COREHOST_GetPluginApi();
    FRAME_REG_SET* t = f.StackId < 2 ? Core::GetFrameRegSet(f.StackId, f.FrameIndex) : nullptr;
    if (api->GetFrameModeName && t && api->GetFrameModeName(t, buf, sizeof buf) == 0) return QString::fromUtf8(buf);
    return QString();
  }
  if (f.Func) {
    QString n = ELF_GetSymDisplayName(f.Func);
    if (APPVAR_Get(PREF_SHOW_FUNC_TYPE_SIGNATURES)) n = n.section('(', 0, 0);
    return n;
  }
  // No function in the debug information (start-up code in assembler):
  // the ELF symbol that holds the address names the frame.
  if (f.PCState == CF_VALID) {
    QMutexLocker<CRecursiveMutex> lock(&ProgramInfoMutex);
    if (const ELF_SYM_HANDLE e = ELF_GetElfSymAtAddr(f.PC)) {
      // Names beginning with $ are passed over, since mapping symbols such as $a and $t on ARM
      // mark the kind of code and do not name a routine.
      const QString n = ELF_GetSymDisplayName(e);
      if (!n.isEmpty() && !n.startsWith(QLatin1Char('$'))) return n;
    }
  }
  // Padded to the core's address width: with four-byte addresses a PC of 0x8A4 becomes "@
  // 000008A4".
  return QStringLiteral("@ ") + QString::number(f.PC, 16).toUpper().rightJustified((int)_Info().AddrSize * 2, '0');
}

// Start address that stands for the frame. A plug-in frame has no function symbol to ask, so its
// start comes from the register set, or is kNone without one.
U64 CCallFrame::GetAddr(const CCallFrame& f) {
  if (f.FromPlugin) {
    FRAME_REG_SET* t = f.StackId < 2 ? Core::GetFrameRegSet(f.StackId, f.FrameIndex) : nullptr;
    return t ? t->FuncStart : kNone;
  }
  return f.Func ? ELF_GetSymAddr(f.Func) : f.PC;
}

// Address used to look up where the frame stands. After a call this is the last byte of the call
// instruction: a PC of 0x1000 and a length of 4 give 0x1003. A reported length of 0 counts as 1,
// so the result does not fall below the PC.
U64 CCallFrame::GetPlacePc(const CCallFrame& f) {
  if (f.PCState != CF_VALID) return kNone;
  // A tail call's last byte is known from where it returns, whatever
  // length the instruction cache gives the branch.
  if (f.IsTailCall && !f.TailCalls.isEmpty() && f.TailCalls.first() != 0) return f.TailCalls.first() - 1;
  return f.AfterCall ? f.PC + std::max<U32>(Core::GetInstLen(f.PC), 1) - 1 : f.PC;
}

// The call site of an inline frame's expansion when f is its caller at the
// same PC; an empty location otherwise.
static CSrcLoc _InlineCallSite(const CCallFrame& callee, const CCallFrame& f) {
  // The PCs have to match because a caller made from an inline frame keeps its PC. A different PC
  // means f was reached by a real call, and the expansion's call site does not apply.
  if (!callee.IsInline || !callee.Func || callee.PCState != CF_VALID || callee.PC != f.PC) return CSrcLoc();
  const CSrcLoc site = ELF_GetInlineCallSrcLoc(callee.Func);
  return site.IsValid() ? site : CSrcLoc();
}

// Source position of a frame, the most telling answer first: the call site of the expansion it
// called, then for frame 0 the call of an expansion not yet entered, then the line at its address.
// A plain address lookup would give a line inside the inlined code.
CSrcLoc CCallFrame::GetSrcLoc(const CCallFrame& f) {
  // For frame 0 the index is -1, which yields the shared empty frame. StackId as the selector
  // keeps the lookup in the stack that f belongs to.
  const CCallFrame& callee = CCallStack::GetFrame(CCallStack::Instance(), (I32)f.FrameIndex - 1, (I32)f.StackId);
  const CSrcLoc site = _InlineCallSite(callee, f);
  if (site.line) return site;
  // Frame 0 standing before inline expansions that begin at its PC: it is
  // at the call of the outermost of them.
  if (f.FrameIndex == 0 && f.InlineLevel > 0 && f.PCState == CF_VALID) {
    const ELF_SYM_HANDLES chain = ELF_GetInlineChainAtAddr(f.PC);
    if ((int)f.InlineLevel < chain.size()) {
      // The level counts the expansions frame 0 stands before, so the entry below it is the
      // outermost of these. With a chain of A, B, C and level 2, the frame is C and the position
      // is the call of B.
      const CSrcLoc call = ELF_GetInlineCallSrcLoc(chain[(int)f.InlineLevel - 1]);
      if (call.IsValid()) return call;
    }
  }
  if (f.IsTailCall) return ELF_GetSrcLocAtAddr(GetPlacePc(f));
  return f.PCState == CF_VALID ? ELF_GetSrcLocAtAddr(f.PC) : site;
}

/* ---- the stacks ----------------------------------------------------------- */

static CCallFrame& _Empty() {
  // One shared object stands in for a missing frame, so the getters can return a reference in that
  // case too. Writing to it would change the answer for later lookups.
  static CCallFrame e;   // StackId -1, statuses 3, RegCount 0
  return e;
}

CCallStack::CCallStack(bool secondary) : IsSecondary(secondary ? 1 : 0) {
  // The primary stack makes a second one that does the unwinding. Apart from frame 0, the primary
  // keeps its last finished result until CompleteUnwinding copies the new one over. The secondary
  // makes no further stack, which ends the recursion.
  if (!secondary) {
    Secondary = new CCallStack(true);
    connect(Secondary, &CCallStack::UnwindNextFrameDone, this, &CCallStack::OnUnwindNextFrameDone);
  }
}

CCallStack::~CCallStack() = default;

CCallStack* CCallStack::Instance() {
  static CCallStack* primary = new CCallStack(false);
  return primary;
}

void CCallStack::ClearFrames() {
  Frames.clear();
  SelectedFrame = 0;
  // PendingRead tells which answer is awaited: 0 for the frame base, 1 for the stack pointer, 2
  // for the return address, and 3 for none.
  PendingRead = 3;
  memset(&PendingLoc, 0, sizeof PendingLoc);
}

// Selector 0 means the primary stack and 1 the secondary, while other values keep the given stack,
// with null standing for the primary. An index outside the list gives the empty frame. The
// reference points into the list, so appending, clearing or a finished unwind can end its life.
const CCallFrame& CCallStack::GetFrame(const CCallStack* stack, I32 index, I32 selector) {
  const CCallStack* s = stack ? stack : Instance();
  if (selector == 0) s = Instance();
  else if (selector == 1 && !s->IsSecondary && s->Secondary) s = s->Secondary;
  if (index < 0 || index >= s->Frames.size()) return _Empty();
  return s->Frames[index];
}

const CCallFrame& CCallStack::GetSelectedFrame() const { return GetFrame(this, SelectedFrame, 2); }
const CCallFrame& CCallStack::GetLastFrame() const { return Frames.isEmpty() ? _Empty() : Frames.last(); }

// Searches from frame 0 outwards, so a recursive function gives its innermost frame.
I32 CCallStack::FindFrameOfFunction(ELF_SYM_HANDLE func) const {
  for (int i = 0; i < Frames.size(); i++)
    if (Frames[i].Func == func) return i;
  return -1;
}

// Stack used from the outermost frame down to frame i; a negative i counts as 0. Sizes of 16, 32
// and 48 give 96 for frame 0 and 80 for frame 1. At a frame marked StackSwitch the stack changes,
// so the sum starts again after the frame inside it.
I32 CCallStack::GetStackUsage(I32 i) const {
  I64 sum = 0;
  for (int j = Frames.size() - 1; j >= std::max(i, 0); j--) {
    sum += Frames[j].FrameSize;
    if (j != Frames.size() - 1 && Frames[j + 1].StackSwitch) sum = 0;
  }
  return (I32)sum;
}

// Builds frame 0 and returns its register set. Given a table, it takes the registers from there;
// given null, it clears the live CPU set and loads just PC and SP. Later unwinding starts from the
// column filled here.
FRAME_REG_SET* CCallStack::InitTopFrame(FRAME_REG_SET* table) {
  const CORE_STATIC_INFO& s = _Info();
  if (!table) {
    const COREHOST_REG_ARRAYS* a = COREHOST_GetRegArrays();
    if (a) {
      table = const_cast<FRAME_REG_SET*>(&a->CpuRegs);
      memset(table->Values, 0, (size_t)table->RegCount * table->ValueWidth);
      memset(table->States, 3, table->RegCount);
      memset(table->UnwindRules, 0, sizeof(CORE_LOC) * table->RegCount);
      U64 pc = kNone, sp = kNone;
      // State 0 marks a value that was read. The start values stand for "not available" when
      // neither the services nor a device can supply them.
      U8 pcs = 1, sps = 1;
      if (g_svc && g_svc->loadPcSp) {
        g_svc->loadPcSp(&pc, &pcs, &sp, &sps);
      } else if (CDevice* d = CDevice::Instance()) {
        pc = d->GetCurrentPC();
        pcs = pc == kNone ? 1 : 0;
        sp = d->GetCurrentSP();
        sps = sp == kNone ? 1 : 0;
      }
      if (s.PCIndex < table->RegCount) {
        memcpy(table->Values + (size_t)s.PCIndex * table->ValueWidth, &pc, 8);
        table->States[s.PCIndex] = pcs;
      }
      if (s.SPIndex < table->RegCount) {
        memcpy(table->Values + (size_t)s.SPIndex * table->ValueWidth, &sp, 8);
        table->States[s.SPIndex] = sps;
      }
    }
  }
  FRAME_REG_SET* own = Core::GetFrameRegSet((U32)IsSecondary, 0);
  U64 pc = kNone, sp = kNone;
  U8 pcs = 1, sps = 1;
  if (table) {
    table->FrameIndex = 0;
    // Skipped when the caller's table already is this stack's own column, as there is nothing to
    // move.
    if (own && own != table) Core::CopyFrameRegSet(own, table);
    if (s.PCIndex < table->RegCount) {
      memcpy(&pc, table->Values + (size_t)s.PCIndex * table->ValueWidth, 8);
      pcs = table->States[s.PCIndex];
    }
    if (s.SPIndex < table->RegCount) {
      memcpy(&sp, table->Values + (size_t)s.SPIndex * table->ValueWidth, 8);
      sps = table->States[s.SPIndex];
    }
  }
  pc = _AlignDown(pc);
  // A separate copy of the top registers, at most 8 bytes each, which does not change when the
  // columns are overwritten.
  TopRegValues.clear();
  TopRegStates.clear();
  if (table) {
    TopRegValues.resize(table->RegCount, 0);
    TopRegStates.assign(table->RegCount, 1);
    for (U32 r = 0; r < table->RegCount; r++) {
      memcpy(&TopRegValues[r], table->Values + (size_t)r * table->ValueWidth, std::min<U32>(table->ValueWidth, 8));
      TopRegStates[r] = table->States[r];
    }
  }
  if (Frames.isEmpty()) {
    CCallFrame f = CCallFrame::New();
    f.StackId = (U32)IsSecondary;
    f.FrameIndex = 0;
    Frames.append(f);
  }
  CCallFrame& f0 = Frames[0];
  // The core may have changed since the record was made.
  f0.RegCount = s.MaxUnwindRegIndex + 1;
  f0.SP = sp;
  f0.SPState = sps;
  f0.PC = pc;
  f0.PCState = pcs;
  // A source step that ended where inline expansions begin stands before
  // them: frame 0 is the scope that makes the call, as the step left it.
  f0.InlineLevel = 0;
  // The skip count belongs to the live core's last step, so it does not apply while a thread is
  // selected.
  if (!SelectedThread && pcs == 0)
    if (CDevice* d = CDevice::Instance()) f0.InlineLevel = (U32)std::max(0, d->InlineSkipAt(pc));
  Core::SetFrameReg((U32)IsSecondary, 0, s.SPIndex, sp, sps);
  Core::SetFrameReg((U32)IsSecondary, 0, s.PCIndex, pc, pcs);
  CCallFrame::EvalFrameBase(f0);
  U64 v = 0;
  // Unlike the frames further out, frame 0 gets its frame base by a blocking read. If that fails,
  // SP stands in so that there is still a base for locals, and the log names the function.
  if (f0.FrameBaseLoc.count && _Readable(f0.FrameBaseLoc) && _ReadSync(f0.FrameBaseLoc, s.SPSize, &v) == 0) {
    f0.FrameBase = v + _PieceOffset(f0.FrameBaseLoc);
  } else {
    if (ELF_SYM_HANDLE fn = ELF_GetFuncAtAddr(pc, false))
      _LogFile(QStringLiteral("Invalid BP data location for function ") + ELF_GetSymQualifiedName(fn, false) +
               QStringLiteral(". Falling back to SP"));
    f0.FrameBase = sp;
  }
  f0.FrameBaseState = CF_VALID;
  return CCallFrame::UpdateFunction(f0);
}

// Resets the secondary stack and seeds it with a copy of frame 0. It returns false while the
// target runs and does not unwind by itself: UnwindNextFrame has to follow.
bool CCallStack::RestartUnwinding() {
  // With a thread selected, frame 0 stays as the thread selection built it.
  if (!SelectedThread) {
    // The service answers first if there is one. Otherwise a connected device whose halt is not
    // yet handled counts as running, and having no device at all does not.
    if (g_svc && g_svc->targetRunning ? g_svc->targetRunning()
                                      : (CDevice::Instance() && CDevice::Instance()->IsConnected() &&
                                         !CDevice::Instance()->IsHaltHandled()))
      return false;
    InitTopFrame(nullptr);
  }
  // A new stack: the local scope is frame 0's until a frame is selected.
  ELF_SetLocalScope(~0ull, 0);
  CCallStack* sec = Secondary;
  sec->StopReason = 0;
  for (U32 c = 0; c < _Columns(); c++) {
    FRAME_REG_SET* t = Core::GetFrameRegSet(1, c);
    if (!t) break;
    memset(t->States, 1, t->RegCount);
    memset(t->Values, 0, (size_t)t->RegCount * t->ValueWidth);
    t->FrameIndex = c;
  }
  if (FRAME_REG_SET* t0 = Core::GetFrameRegSet(0, 0)) {
    t0->FrameIndex = 0;
    // Has to come after the columns are cleared, or the top registers the unwind starts from would
    // be wiped.
    Core::CopyFrameRegSet(Core::GetFrameRegSet(1, 0), t0);
  }
  sec->ClearFrames();
  const CCallFrame& f0 = GetFrame(this, 0, 2);
  // Without a known PC and SP the secondary stays empty, and the next UnwindNextFrame completes at
  // once with no frames.
  if (f0.PCState == CF_VALID && f0.SPState == CF_VALID && f0.StackId < 2) {
    CCallFrame c = f0;
    c.StackId = 1;
    c.FrameIndex = 0;
    sec->Frames.append(c);
  }
  return true;
}

// Prepares the last frame and starts the search for its caller. One call adds at most one frame,
// announced by UnwindNextFrameDone, or else ends the unwind. It may be called on either stack,
// since the work happens on the secondary.
void CCallStack::UnwindNextFrame() {
  CCallStack* s = IsSecondary ? this : Secondary;
  if (s->Frames.isEmpty()) {
    s->OnUnwindComplete();
    return;
  }
  if ((U32)s->Frames.size() > _Columns()) {
    s->SetStop(UNWIND_STOP_DEPTH_LIMIT);
    s->OnUnwindComplete();
    return;
  }
  CCallFrame& f = s->Frames.last();
  // The function comes first because PrepareUnwindRules branches on IsInline, which is set here.
  CCallFrame::UpdateFunction(f);
  CCallFrame::PrepareUnwindRules(f);
  CCallFrame::EvalFrameBase(f);
  const I32 ra = ELFAPI_GetReturnAddrReg();
  // A tail-call frame was made whole: it returns where the frame it leads
  // to returns.
  if (f.IsTailCall) {
    if (ra >= 0) Core::SetFrameReg(f.StackId, f.FrameIndex, (U32)ra, f.RetAddr, f.RetAddrState);
  } else {
    // RequestUnwindInput reads just what is marked unknown. Left as they were, values from an
    // earlier pass would be taken as settled.
    f.CFA = kNone;
    f.CFAState = CF_UNKNOWN;
    f.FrameSize = 0;
    f.RetAddr = kNone;
    f.RetAddrState = CF_UNKNOWN;
    if (ra >= 0) Core::SetFrameReg(f.StackId, f.FrameIndex, (U32)ra, kNone, CF_UNKNOWN);
  }
  s->ContinueUnwind();
}

// Finds the next input the last frame lacks, in the order frame base, stack pointer, return
// address. It returns 1 after starting a read, 0 when nothing more is needed and -1 when the
// unwind has to stop. It is called again after an answer, so one call starts at most one read.
I32 CCallStack::RequestUnwindInput() {
  const CORE_STATIC_INFO& s = _Info();
  CCallFrame& f = Frames.last();
  ELF_SYM_LOC spRule = CCallFrame::GetUnwindRule(f, s.SPIndex);
  if (spRule.count == 0 || (_IsRegPiece(spRule.pieces[0]) && spRule.pieces[0].reg == CFI_REG_UNDEFINED) ||
      spRule.pieces[0].kind == CF_LOC_NONE) {
    SetStop(UNWIND_STOP_NO_SP_RULE);
    // The frame stays in the stack as the outermost one, with a size of 0 and its own SP in place
    // of a CFA.
    f.CFAState = CF_INVALID;
    f.CFA = f.SP;
    f.FrameSize = 0;
    return -1;
  }
  ELF_SYM_LOC pcRule = CCallFrame::GetUnwindRule(f, s.PCIndex);
  if (pcRule.count == 0 || (_IsRegPiece(pcRule.pieces[0]) && pcRule.pieces[0].reg == CFI_REG_UNDEFINED) ||
      pcRule.pieces[0].kind == CF_LOC_NONE) {
    SetStop(UNWIND_STOP_NO_RETADDR_RULE);
    f.RetAddr = kNone;
    f.RetAddrState = CF_INVALID;
    const I32 ra = ELFAPI_GetReturnAddrReg();
    if (ra >= 0) Core::SetFrameReg(f.StackId, f.FrameIndex, (U32)ra, kNone, CF_INVALID);
    return -1;
  }
  if (f.FrameBaseState == CF_UNKNOWN) {
    QThread::yieldCurrentThread();
    if (f.FrameBaseLoc.count && _Readable(f.FrameBaseLoc)) {
      // The location and kind are stored before the read starts, because the answer can arrive
      // inside the call and is matched against them.
      PendingLoc = f.FrameBaseLoc;
      PendingRead = 0;
      _ReadAsync(this, PendingLoc, s.SPSize);
      return 1;
    }
    // A frame base that cannot be read does not end the unwind. It is marked invalid so that the
    // next pass goes on to the stack pointer.
    f.FrameBase = kNone;
    f.FrameBaseState = CF_INVALID;
  }
  // The caller of such a frame is built from values already in hand, so no memory is read for it.
  if (f.IsInline || f.IsTailCall) return 0;
  if (f.CFAState == CF_UNKNOWN) {
    QThread::yieldCurrentThread();
    ELF_SYM_LOC l = CCallFrame::EvalLocations(f, spRule);
    if (_Readable(l)) {
      PendingLoc = l;
      PendingRead = 1;
      _ReadAsync(this, PendingLoc, s.SPSize);
      return 1;
    }
    SetStop(UNWIND_STOP_SP_LOC);
    f.CFAState = CF_INVALID;
    f.CFA = f.SP;
    f.FrameSize = 0;
    return -1;
  }
  if (f.RetAddrState == CF_UNKNOWN) {
    QThread::yieldCurrentThread();
    // The stack pointer was settled in an earlier pass, so CFA is no longer unknown when this rule
    // is evaluated.
    ELF_SYM_LOC l = CCallFrame::EvalLocations(f, pcRule);
    if (_Readable(l)) {
      PendingLoc = l;
      PendingRead = 2;
      _ReadAsync(this, PendingLoc, s.PCSize);
      return 1;
    }
    SetStop(UNWIND_STOP_RETADDR_LOC);
    f.RetAddr = kNone;
    f.RetAddrState = CF_INVALID;
    const I32 ra = ELFAPI_GetReturnAddrReg();
    if (ra >= 0) Core::SetFrameReg(f.StackId, f.FrameIndex, (U32)ra, kNone, CF_INVALID);
    return -1;
  }
  return 0;
}

void CCallStack::OnDeviceWriteSymDataFailed(const ELF_SYM_LOC& loc, U32, const char* zone) {
  // A failed read takes the path of a finished one, with length 0 as the sign of failure.
  OnDeviceWriteSymDataDone(loc, 0, zone, 0);
}

// Takes the answer to the pending read, stores it in the last frame and goes on with the unwind.
// Answers for the primary stack, for a named zone or for an empty stack are ignored.
void CCallStack::OnDeviceWriteSymDataDone(const ELF_SYM_LOC& where, U32 length, const char* zone, U64 value) {
  if (!IsSecondary || Frames.isEmpty() || zone) return;
  const ELF_SYM_LOC loc = where;   // may be PendingLoc itself, cleared below
  // Other reads can be reported here too, including late answers from before a restart. One that
  // does not match the pending location must not be stored as a frame value.
  if (loc.count != PendingLoc.count || memcmp(loc.pieces, PendingLoc.pieces, sizeof(ELF_LOC_PIECE) * 2) != 0) return;
  memset(&PendingLoc, 0, sizeof PendingLoc);
  const I64 off = _PieceOffset(loc);
  U64 v = value;
  // Drops the bytes above the length read: with 4 bytes the mask is 0xFFFFFFFF. A length of 8 is
  // left out because a shift by 64 is undefined.
  if (length && length < 8) v &= (1ull << (8 * length)) - 1;
  CCallFrame& f = Frames.last();
  const CORE_STATIC_INFO& s = _Info();
  if (PendingRead == 0) {
    if (length) {
      f.FrameBase = off + v;
      f.FrameBaseState = CF_VALID;
    } else {
      f.FrameBase = kNone;
      f.FrameBaseState = CF_INVALID;
      // Records the reason, yet the unwind continues below, because the base is now invalid and no
      // longer unknown.
      SetStop(UNWIND_STOP_FRAME_BASE_READ);
    }
  } else if (PendingRead == 1) {
    if (length) {
      f.CFA = v + off;
      f.CFAState = CF_VALID;
      // The size is kept when the caller's SP lies from 0 to 100000 bytes above this frame's. An
      // SP of 0x20000100 and a CFA of 0x20000120 give 32. A larger or backward step counts as 0,
      // so that it does not distort the stack usage.
      f.FrameSize = f.CFA >= f.SP && f.CFA - f.SP <= 100000 ? (I32)(f.CFA - f.SP) : 0;
    } else {
      f.CFAState = CF_INVALID;
      f.CFA = f.SP;
      f.FrameSize = 0;
      SetStop(UNWIND_STOP_SP_READ);
    }
  } else if (PendingRead == 2) {
    U64 d = kNone;
    const I32 ra = ELFAPI_GetReturnAddrReg();
    if (length) {
      d = v + off;
      // Low bits are dropped just when the result lies in the program. An exception return value
      // lies outside it and is kept exact, as MakeCallerFrame recognises it by that.
      if (_ReturnInImage(_AlignDown(d))) d = _AlignDown(d);
      const U64 r = f.AdvanceRetAddr ? d + Core::GetInstLen(d) : d;
      f.RetAddr = r;
      f.RetAddrState = CF_VALID;
      if (ra >= 0) Core::SetFrameReg(f.StackId, f.FrameIndex, (U32)ra, r, CF_VALID);
    } else {
      f.RetAddrState = CF_INVALID;
      f.RetAddr = kNone;
      if (ra >= 0) Core::SetFrameReg(f.StackId, f.FrameIndex, (U32)ra, kNone, CF_INVALID);
      SetStop(UNWIND_STOP_RETADDR_READ);
    }
    // Passes on frame 0's return address as it was read, without the advance by one instruction
    // applied to RetAddr.
    if (f.FrameIndex == 0 && g_svc && g_svc->setReturnAddress) g_svc->setReturnAddress(_AlignDown(d));
  }
  (void)s;
  // Cleared before going on, because the next request sets its own kind.
  PendingRead = 3;
  ContinueUnwind();
}

/* One loop: a read answered within its request sets m_again instead of
   continuing inside it, so nothing nests however many reads the cache
   answers at once. */
void CCallStack::ContinueUnwind() {
  if (m_inContinue) {
    m_again = true;
    return;
  }
  m_inContinue = true;
  for (;;) {
    m_again = false;
    const I32 r = RequestUnwindInput();
    if (r == 1) {
      if (m_again) continue;   // answered within the request
      break;                   // the completion continues later
    }
    if (r == -1) {
      // The flag is cleared before completion is announced, so that a listener that starts a new
      // unwind from the signal is not turned away.
      m_inContinue = false;
      OnUnwindComplete();
      return;
    }
    CCallFrame& f = Frames.last();
    CCallFrame c = CCallFrame::MakeCallerFrame(f);
    // The caller needs a column of its own. With a limit of 1, frame 0 already gives 1 >= 1 and
    // the unwind ends there.
    if (f.FrameIndex + 1 >= _Columns()) {
      SetStop(UNWIND_STOP_DEPTH_LIMIT);
      m_inContinue = false;
      OnUnwindComplete();
      return;
    }
    if (c.PCState != CF_VALID) {
      SetStop(UNWIND_STOP_PC_RANGE);
      m_inContinue = false;
      OnUnwindComplete();
      return;
    }
    c.StackId = (U32)IsSecondary;
    // The index equals the place in the list, which is also the register column MakeCallerFrame
    // filled.
    c.FrameIndex = (U32)Frames.size();
    Frames.append(c);
    m_inContinue = false;
    // Emitted once the frame is in the list and the flag is down, so a listener may ask for the
    // next frame right away. The reference f must not be used after the append.
    emit UnwindNextFrameDone();
    return;
  }
  m_inContinue = false;
}

void CCallStack::OnUnwindNextFrameDone() {
  if (!IsSecondary) emit UnwindNextFrameDone();
}

void CCallStack::OnUnwindComplete() {
  if (IsSecondary) {
    // A frame outside the program is no frame, unless the core plug-in
    // described it (an exception frame the unwind could not go past).
    if (!Frames.isEmpty() && Frames.last().PCState == CF_VALID && !_InImage(Frames.last().PC) && !Frames.last().FromPlugin) {
      // The frame that is now last holds the return address that led outside, which is the one the
      // stop text shows.
      Frames.removeLast();
      StopReason = UNWIND_STOP_RETADDR_RANGE;
    }
    Instance()->CompleteUnwinding();
    return;
  }
  CompleteUnwinding();
}

// Publishes the secondary's result on the primary: first the register columns, then the frames and
// the stop reason. The signal comes last, so listeners see a complete stack.
void CCallStack::CompleteUnwinding() {
  CCallStack* sec = Secondary;
  if (!sec) return;
  for (int i = 0; i < sec->Frames.size(); i++) {
    FRAME_REG_SET* t = Core::GetFrameRegSet(1, (U32)i);
    if (!t) break;
    t->FrameIndex = (U32)i;
    Core::CopyFrameRegSet(Core::GetFrameRegSet(0, (U32)i), t);
  }
  Frames = sec->Frames;
  PendingRead = 3;
  SelectedFrame = sec->SelectedFrame;
  StopReason = sec->StopReason;
  memset(&PendingLoc, 0, sizeof PendingLoc);
  MaxFrameSize = 0;
  for (CCallFrame& f : Frames) {
    // From here on, register and frame lookups for these copies go to the primary's data.
    // BuildCallSiteLists depends on this as well, because it uses StackId to find the callee.
    f.StackId = 0;
    MaxFrameSize = std::max<U32>(MaxFrameSize, (U32)std::max(f.FrameSize, 0));
  }
  BuildCallSiteLists();
  emit UnwindComplete();
}

// Entry i - 1 in both lists belongs to frame i. A frame without a known place still gets an entry,
// or the later ones would shift.
void CCallStack::BuildCallSiteLists() {
  CallSiteAddrs.clear();
  CallSiteLocs.clear();
  for (int i = 1; i < Frames.size(); i++) {
    CallSiteAddrs.append(Frames[i].PC);
    const CCallFrame& in = GetFrame(this, i - 1, (I32)Frames[i].StackId);
    CSrcLoc site = _InlineCallSite(in, Frames[i]);
    if (!site.line && Frames[i].PCState == CF_VALID)
      site = ELF_GetSrcLocAtAddr(Frames[i].IsTailCall ? CCallFrame::GetPlacePc(Frames[i]) : Frames[i].PC);
    CallSiteLocs.append(site);
  }
}

// Builds the text from the reason number and the last frame's own values, so the frame has to be
// the one where the unwind stopped. Reason 10 gives "Top of stack - depth limit reached", and a
// number without a case gives plain "Top of stack".
QString CCallStack::StopReasonText(U32 reason, const CCallFrame& last) {
  const CORE_STATIC_INFO& s = _Info();
  auto hex = [](U64 v) { return QStringLiteral("0x") + QString::number(v, 16).toUpper(); };
  auto rule = [&](U32 reg) { return FormatLocationDescription(CCallFrame::GetUnwindRule(last, reg), true); };
  QString t;
  switch (reason) {
    case 1: t = QStringLiteral("return address out of range: ") + hex(last.RetAddr); break;
    case 2: case 3: t = QStringLiteral("no unwinding symbols at ") + hex(last.PC); break;
    case 4: t = QStringLiteral("frame base pointer location out of range: ") + FormatLocationDescription(last.FrameBaseLoc, true); break;
    case 5: t = QStringLiteral("stack pointer location out of range: ") + rule(s.SPIndex); break;
    case 6: t = QStringLiteral("return address location out of range: ") + rule(s.PCIndex); break;
    case 7: t = QStringLiteral("invalid stack pointer location: ") + rule(s.SPIndex); break;
    case 8: t = QStringLiteral("invalid return address location: ") + rule(s.PCIndex); break;
    case 9: t = QStringLiteral("PC out of range"); break;
    case 10: t = QStringLiteral("depth limit reached"); break;
    default: return QStringLiteral("Top of stack");
  }
  return QStringLiteral("Top of stack - ") + t;
}

QString CCallStack::GetStopReasonText() const { return StopReasonText(StopReason, GetLastFrame()); }
