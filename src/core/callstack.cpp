/* callstack.cpp - call frames and the unwinder. */
#include "core/callstack.h"

#include <QThread>
#include <algorithm>
#include <cstring>
#include <unordered_set>
#include <vector>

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

const CALLSTACK_SERVICES* g_svc = nullptr;
const U64 kNone = ~0ull;

const CORE_STATIC_INFO& _Info() { return *COREHOST_GetStaticInfo(); }

U64 _AlignDown(U64 a) {
  const U32 al = _Info().InstAlign;
  return a == kNone || al <= 1 ? a : a - a % al;
}

bool _IsRegPiece(const ELF_LOC_PIECE& p) { return p.kind == CF_LOC_REG || p.kind == CF_LOC_REG_OFFSET; }

// The location a wrapping piece (indirect, entry value, address of) wraps.
ELF_LOC_PIECE _InnerPiece(const ELF_LOC_PIECE& p) {
  ELF_LOC_PIECE in;
  memset(&in, 0, sizeof in);
  in.kind = p.innerKind;
  in.address = p.innerAddress;
  in.reg = (I32)p.innerReg;
  in.offset = p.innerOffset;
  return in;
}

bool _Readable(const ELF_SYM_LOC& loc) { return ELFAPI_IsFrameIndependentLocation(loc) != 0; }

ELF_SYM_LOC _One(const ELF_LOC_PIECE& p) {
  ELF_SYM_LOC l;
  memset(&l, 0, sizeof l);
  l.count = 1;
  l.pieces[0] = p;
  return l;
}

int _ReadSync(const ELF_SYM_LOC& loc, U32 len, U64* v) {
  if (g_svc && g_svc->readSymData) return g_svc->readSymData(loc, len, v);
  U64 value = 0;
  if (CDeviceDataManager::Instance()->ReadSymData(loc, len, nullptr, &value) != 0) return -1;
  *v = value;
  return 0;
}

int _ReadAsync(CDeviceDataListener* l, const ELF_SYM_LOC& loc, U32 len) {
  if (g_svc && g_svc->readSymDataAsync) return g_svc->readSymDataAsync(l, loc, len);
  return CDeviceDataManager::Instance()->ReadSymDataAsync(l, loc, len, 0, nullptr);
}

/* The base value of a single piece of these kinds is read; its offset is
   added by the reader of the value. */
I64 _PieceOffset(const ELF_SYM_LOC& loc) {
  if (loc.count != 1) return 0;
  const I32 k = loc.pieces[0].kind;
  return k == CF_LOC_MEM_OFFSET || k == CF_LOC_REG_OFFSET || k == CF_LOC_REG_INDIRECT ? loc.pieces[0].offset : 0;
}

I32 _Family() { return (I32)CORE_FAMILY(COREHOST_GetConfig()->Core); }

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

U32 _Columns() {
  const I64 d = APPVAR_Get(PREF_CALLSTACK_DEPTH_LIMIT);
  return d <= 0 ? 1 : (U32)std::min<I64>(d, 100000);
}

void _LogFile(const QString& text) { LOG_Write(text.toUtf8().constData(), MSG_INFO | MSG_TO_LOGFILE | MSG_SRC_COR); }

}  // namespace

void CALLSTACK_SetServices(const CALLSTACK_SERVICES* services) { g_svc = services; }

/* ---- frames ------------------------------------------------------------- */

CCallFrame CCallFrame::New() {
  CCallFrame f;
  f.RegCount = _Info().MaxUnwindRegIndex + 1;
  return f;
}

ELF_SYM_LOC CCallFrame::GetUnwindRule(const CCallFrame& f, U32 reg) {
  ELF_SYM_LOC l;
  memset(&l, 0, sizeof l);
  FRAME_REG_SET* s = f.StackId < 2 ? Core::GetFrameRegSet(f.StackId, f.FrameIndex) : nullptr;
  if (!s || !s->UnwindRules || reg >= s->RegCount) return l;
  memcpy(&l, &s->UnwindRules[reg], sizeof l);
  return l;
}

/* ---- values on entry -------------------------------------------------------- */

namespace {

bool _EntryValue(const CCallFrame& f, I32 reg, U64* out, int depth);
bool _EntryDataValue(const CCallFrame& f, I32 reg, U32 size, U64* out, int depth);

U64 _AddrMask() {
  const U32 w = _Info().AddrSize;
  return w == 0 || w >= 8 ? ~0ull : (1ull << (w * 8)) - 1;
}

// A register's value in a frame: its own, or where the unwinding rules of
// the frames it called say it was kept.
bool _RegValue(const CCallFrame& f, I32 reg, U64* v) {
  U8 status = 1;
  return reg >= 0 && CCallFrame::GetRegValue(f, (U32)reg, 8, (U8*)v, &status) == 0 && status == 0;
}

// A DWARF expression computed in a frame: its registers (as the unwinding
// rules of the frames it called keep them), memory, frame base, canonical
// frame address and values on entry through its caller's call site.
struct ExprFrame {
  const CCallFrame* f;
  int depth;
};
bool _ExprReg(void* u, I32 reg, U64* v) { return _RegValue(*static_cast<ExprFrame*>(u)->f, reg, v); }
bool _ExprMem(void*, U64 address, U32 size, U64* v) {
  ELF_LOC_PIECE m;
  memset(&m, 0, sizeof m);
  m.kind = CF_LOC_MEM;
  m.address = address;
  return _ReadSync(_One(m), size, v) == 0;
}
bool _ExprFrameBase(void* u, U64* v) {
  const CCallFrame& f = *static_cast<ExprFrame*>(u)->f;
  if (f.FrameBaseState != 0) return false;
  *v = f.FrameBase;
  return true;
}
bool _ExprCfa(void* u, U64* v) {
  const CCallFrame& f = *static_cast<ExprFrame*>(u)->f;
  if (f.CFAState != 0) return false;
  *v = f.CFA;
  return true;
}
bool _ExprEntry(void* u, I32 reg, U64* v) {
  const ExprFrame* e = static_cast<ExprFrame*>(u);
  return _EntryValue(*e->f, reg, v, e->depth + 1);
}
bool _ExprEntryData(void* u, I32 reg, U32 size, U64* v) {
  const ExprFrame* e = static_cast<ExprFrame*>(u);
  return _EntryDataValue(*e->f, reg, size, v, e->depth + 1);
}

bool _EvalExpr(const CCallFrame& f, const ELF_VALUE_EXPR& ops, int depth, ELF_EXPR_RESULT* out) {
  if (depth > 32) return false;
  ExprFrame ctx{&f, depth};
  ELF_EXPR_ENV env;
  env.user = &ctx;
  env.addrSize = _Info().AddrSize;
  env.bigEndian = COREHOST_GetConfig()->DataEndian == 1;
  env.reg = _ExprReg;
  env.readMem = _ExprMem;
  env.frameBase = _ExprFrameBase;
  env.cfa = _ExprCfa;
  env.entryValue = _ExprEntry;
  env.entryDataValue = _ExprEntryData;
  return ELFAPI_EvalValueExpr(ops, env, out) == 0;
}

// A DWARF expression that computes a value, computed in a frame (a call
// site's target or the value it passes); false when an operation cannot be
// computed there.
bool _EvalValue(const CCallFrame& f, const ELF_VALUE_EXPR& ops, U64* out, int depth) {
  ELF_EXPR_RESULT r;
  if (!_EvalExpr(f, ops, depth, &r)) return false;
  switch (r.kind) {
    case ELF_EXPR_VALUE: *out = r.value; return true;
    case ELF_EXPR_MEMORY: *out = r.address; return true;  // the value computed is the top of the stack
    case ELF_EXPR_REGISTER: {
      U64 v = 0;
      if (!_RegValue(f, r.reg, &v)) return false;
      *out = v & _AddrMask();
      return true;
    }
    default: return false;
  }
}

// Whether the function that begins at start may reach itself by tail calls,
// or reaches a tail call that cannot be followed: its frames may then stand
// for another run of it than the call site's, so no value on entry is
// taken from that site (as gdb takes none).
bool _MayTailCallItself(U64 start) {
  std::vector<U64> todo{start};
  std::unordered_set<U64> seen;
  while (!todo.empty()) {
    const U64 at = todo.back();
    todo.pop_back();
    QList<ELF_TAIL_CALL> calls;
    if (!ELF_GetTailCalls(at, &calls) || seen.size() > 10000) return true;
    for (const ELF_TAIL_CALL& t : calls) {
      if (t.originAddr == kNone) return true;
      const U64 target = _AlignDown(t.originAddr);
      if (target == start) return true;
      if (seen.insert(target).second) todo.push_back(target);
    }
  }
  return false;
}

// The call site in the caller of frame f that called f's function (an
// inline expansion standing for the function it was expanded into), for the
// parameter passed in DWARF register reg, with that caller: false where no
// such site names this very function.
bool _EntrySite(const CCallFrame& frame, I32 reg, int depth, ELF_CALL_SITE* site, const CCallFrame** callerOut) {
  if (depth > 32 || !frame.IsValid()) return false;
  const CCallFrame* fn = &frame;
  for (int up = 0; fn->IsInline && up < 256; up++) {
    const CCallFrame& next = CCallStack::GetFrame(CCallStack::Instance(), (I32)fn->FrameIndex + 1, (I32)fn->StackId);
    if (!next.IsValid()) return false;
    fn = &next;
  }
  const CCallFrame& caller = CCallStack::GetFrame(CCallStack::Instance(), (I32)fn->FrameIndex + 1, (I32)fn->StackId);
  if (!caller.IsValid() || !fn->Func || fn->RetAddrState != 0 || fn->FromPlugin || caller.FromPlugin) return false;
  // A tail-call caller made the call at its tail call, not where the
  // frames return.
  const U64 ret = caller.IsTailCall && !caller.TailCalls.isEmpty() ? caller.TailCalls[0] : fn->RetAddr;
  if (!ELF_GetCallSite(_AlignDown(ret), caller.PC, reg, site)) return false;
  // The site must call this function.
  const U64 start = _AlignDown(ELF_GetSymAddrRange(fn->Func).start);
  U64 target = site->originAddr;
  if (target == kNone && !site->target.isEmpty() && !_EvalValue(caller, site->target, &target, depth + 1)) return false;
  if (target == kNone || _AlignDown(target) != start || _MayTailCallItself(start)) return false;
  *callerOut = &caller;
  return true;
}

// The value a DWARF register had when the function of frame f was entered:
// the value its caller passed there, as the call site that returns to the
// frame's return address records it for a call of this very function.
bool _EntryValue(const CCallFrame& frame, I32 reg, U64* out, int depth) {
  ELF_CALL_SITE site;
  const CCallFrame* caller = nullptr;
  if (!_EntrySite(frame, reg, depth, &site, &caller) || !site.hasParam) return false;
  return _EvalValue(*caller, site.value, out, depth + 1);
}

// What the memory a register pointed at held when the function of frame f
// was entered, size bytes of it: the data value the same call site records
// for that parameter.
bool _EntryDataValue(const CCallFrame& frame, I32 reg, U32 size, U64* out, int depth) {
  if (size == 0 || size > 8) return false;
  ELF_CALL_SITE site;
  const CCallFrame* caller = nullptr;
  U64 v = 0;
  if (!_EntrySite(frame, reg, depth, &site, &caller) || !site.hasDataValue ||
      !_EvalValue(*caller, site.dataValue, &v, depth + 1))
    return false;
  *out = size == 8 ? v : v & ((1ull << (size * 8)) - 1);
  return true;
}

}  // namespace

/* Evaluation in a frame. Register pieces follow the callee's rules down the
   stack in a loop (same-value rules included), offsets summed on the way:
   no recursion per frame. */
ELF_LOC_PIECE CCallFrame::EvalLocation(const CCallFrame& frame, const ELF_LOC_PIECE& p0) {
  const CCallFrame* f = &frame;
  ELF_LOC_PIECE p = p0;
  bool shifted = false;
  I64 total = 0;
  for (U32 guard = 0; guard < 200000; guard++) {
    if (_IsRegPiece(p)) {
      const CCallFrame& callee = f->FrameIndex == 0 || f->FrameIndex == ~0u
                                     ? CCallStack::GetFrame(nullptr, -1, 0)
                                     : CCallStack::GetFrame(CCallStack::Instance(), (I32)f->FrameIndex - 1, (I32)f->StackId);
      if (!callee.IsValid()) {
        // Frame 0's registers: the CPU's, or those a selected thread saved
        // (as frame 0 was made from them).
        const CCallStack* cs = CCallStack::Instance();
        if (cs->SelectedThread && p.reg >= 0 && (size_t)p.reg < cs->TopRegStates.size() &&
            cs->TopRegStates[(size_t)p.reg] == 0) {
          const U64 v = cs->TopRegValues[(size_t)p.reg];
          const I64 off = p.kind == CF_LOC_REG_OFFSET ? p.offset : 0;
          memset(&p, 0, sizeof p);
          p.kind = CF_LOC_CONST;
          p.value = v + off;
        }
        break;
      }
      ELF_SYM_LOC rule = GetUnwindRule(callee, (U32)p.reg);
      ELF_LOC_PIECE r = rule.pieces[0];
      if (rule.count == 0 || r.kind == CF_LOC_NONE) {
        memset(&r, 0, sizeof r);
        r.kind = CF_LOC_REG;
        r.reg = CFI_REG_SAME_VALUE;
      }
      if (_IsRegPiece(r) && r.reg == CFI_REG_SAME_VALUE) {
        f = &callee;   // the same register, one frame further in
        continue;
      }
      if (_IsRegPiece(r) && r.reg == CFI_REG_UNDEFINED) {
        memset(&p, 0, sizeof p);
        return p;
      }
      if (p.kind == CF_LOC_REG_OFFSET) {
        shifted = true;
        total += p.offset;
      }
      f = &callee;
      p = r;
      continue;
    }
    ELF_LOC_PIECE q = p;
    switch (p.kind) {
      case CF_LOC_SP_OFFSET:
        if (f->SPState == 0) q.kind = CF_LOC_CONST, q.value = f->SP + p.offset, q.offset = 0;
        break;
      case CF_LOC_BP_OFFSET:
        if (f->FrameBaseState == 0) q.kind = CF_LOC_CONST, q.value = f->FrameBase + p.offset, q.offset = 0;
        break;
      case CF_LOC_CFA_OFFSET:
        if (f->CFAState == 0) q.kind = CF_LOC_CONST, q.value = f->CFA + p.offset, q.offset = 0;
        break;
      case CF_LOC_SP_INDIRECT:
        if (f->SPState == 0) q.kind = CF_LOC_MEM, q.address = f->SP + p.offset, q.offset = 0;
        break;
      case CF_LOC_BP_INDIRECT:
        if (f->FrameBaseState == 0) q.kind = CF_LOC_MEM, q.address = f->FrameBase + p.offset, q.offset = 0;
        break;
      case CF_LOC_CFA_INDIRECT:
        if (f->CFAState == 0) q.kind = CF_LOC_MEM, q.address = f->CFA + p.offset, q.offset = 0;
        break;
      case CF_LOC_REG_INDIRECT: {
        const ELF_LOC_PIECE in = _InnerPiece(p);
        ELF_LOC_PIECE e = EvalLocation(*f, in);
        U64 v = 0;
        if (_Readable(_One(e)) && _ReadSync(_One(e), Core::GetAddrSize(p.innerAddress), &v) == 0) {
          q.kind = CF_LOC_MEM_OFFSET;
          q.address = v + (e.kind == CF_LOC_MEM_OFFSET || e.kind == CF_LOC_REG_OFFSET ? e.offset : 0);
          q.offset = p.offset;
        }
        break;
      }
      case CF_LOC_ENTRY_VALUE: {
        // The value a register had on entry to the function, as the
        // caller's call site records it.
        const ELF_LOC_PIECE in = _InnerPiece(p);
        U64 v = 0;
        memset(&q, 0, sizeof q);
        if (_IsRegPiece(in) && in.offset == 0 && _EntryValue(*f, in.reg, &v, 0)) {
          q.kind = CF_LOC_CONST;
          q.value = v;
        }
        break;
      }
      case CF_LOC_EXPR: {
        // A place that takes several operations: a value (read-only), a
        // place in memory, or a register of this frame.
        ELF_VALUE_EXPR ops;
        ELF_EXPR_RESULT r;
        memset(&q, 0, sizeof q);
        if (!ELFAPI_GetInternedValueExpr((U32)p.value, &ops)) break;
        if (!_EvalExpr(*f, ops, 0, &r)) {
          if (r.error) _LogFile(QStringLiteral("Failed to compute a data location: ") + QLatin1String(r.error));
          break;
        }
        if (r.kind == ELF_EXPR_VALUE) {
          q.kind = CF_LOC_CONST;
          q.value = r.value;
          q.size = p.size;
        } else if (r.kind == ELF_EXPR_MEMORY) {
          q.kind = CF_LOC_MEM;
          q.address = r.address;
          q.size = p.size;
        } else if (r.kind == ELF_EXPR_IMPLICIT_POINTER) {
          q.kind = LOC_IMPLICIT_POINTER;
          q.address = r.address;
          q.offset = r.offset;
        } else if (r.kind == ELF_EXPR_REGISTER) {
          q.kind = CF_LOC_REG;
          q.reg = r.reg;
          q.size = p.size;
          p = q;
          continue;  // followed down the stack as any register
        }
        break;
      }
      case CF_LOC_ADDRESS_OF: {
        const ELF_LOC_PIECE in = _InnerPiece(p);
        ELF_LOC_PIECE e = EvalLocation(*f, in);
        if (e.kind != CF_LOC_NONE || p.innerKind == CF_LOC_NONE) {
          memset(&q, 0, sizeof q);
          q.kind = CF_LOC_CONST;
          q.value = e.address;
        }
        break;
      }
      default:
        break;
    }
    p = q;
    break;
  }
  if (shifted) {
    switch (p.kind) {
      case CF_LOC_CONST: p.value += total; break;
      case CF_LOC_MEM: p.kind = CF_LOC_MEM_OFFSET; p.offset = total; break;
      case CF_LOC_MEM_OFFSET: case CF_LOC_REG_OFFSET: case CF_LOC_REG_INDIRECT: p.offset += total; break;
      case CF_LOC_REG: p.kind = CF_LOC_REG_OFFSET; p.offset = total; break;
      default: break;
    }
  }
  if (p.kind == CF_LOC_NONE && p0.kind != CF_LOC_NONE)
    _LogFile(QStringLiteral("Failed to evaluate register data location: ") + FormatLocationDescription(_One(p0), true));
  return p;
}

ELF_SYM_LOC CCallFrame::EvalLocations(const CCallFrame& f, const ELF_SYM_LOC& loc) {
  ELF_SYM_LOC out = loc;
  for (I32 i = 0; i < loc.count && i < 2; i++) out.pieces[i] = EvalLocation(f, loc.pieces[i]);
  return out;
}

I32 CCallFrame::GetRegValue(const CCallFrame& f, U32 reg, U32 size, U8* value, U8* status) {
  const CORE_STATIC_INFO& s = _Info();
  auto give = [&](U64 v, U8 st, I32 rc) {
    if (value) memcpy(value, &v, std::min<U32>(size, 8));
    if (status) *status = st;
    return rc;
  };
  if (f.FrameIndex == 0) {
    FRAME_REG_SET* t = Core::GetFrameRegSet(0, 0);
    if (t && reg < t->RegCount && t->States[reg] == 1) return give(0, 1, -1);
  }
  if (reg == s.SPIndex) return give(f.SP, f.SPState, 0);
  if (reg == s.PCIndex) return give(f.PC, f.PCState, 0);
  // The return-address register is read as any other: once a prologue has
  // saved it, code may use it for other values, and an inline frame's
  // return address is no register's content at all.
  ELF_LOC_PIECE p;
  memset(&p, 0, sizeof p);
  p.kind = CF_LOC_REG;
  p.reg = (I32)reg;
  ELF_SYM_LOC loc = EvalLocations(f, _One(p));
  if (!_Readable(loc)) return give(kNone, 1, -1);
  U64 v = 0;
  const I32 rc = _ReadSync(loc, std::min<U32>(s.RegSize, 8), &v);
  return give(v + _PieceOffset(loc), rc == 0 ? 0 : 1, rc);
}

FRAME_REG_SET* CCallFrame::UpdateFunction(CCallFrame& f) {
  f.Func = 0;
  if (f.PCState == 0) {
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
    t->FuncEnd = r.start + r.size < r.start ? kNone : r.start + r.size;
  }
  return t;
}

void CCallFrame::EvalFrameBase(CCallFrame& f) {
  if (f.PCState != 0) return;
  ELF_SYM_HANDLE fn = ELF_GetFuncAtAddr(f.PC, true);
  if (!fn) return;
  ELF_SYM_LOC loc = EvalLocations(f, ELF_GetSymLocation(fn, f.PC));
  const U32 s = _Info().SPSize;
  if (ELFAPI_IsMemoryLocation(loc) && _Readable(loc) && s && loc.pieces[0].address % s) {
    _LogFile(QStringLiteral("function base pointer memory location not word-aligned. Function @ 0x%1 BP @ 0x%2")
                 .arg(ELF_GetSymAddr(fn), (int)_Info().AddrSize * 2, 16, QChar('0'))
                 .arg(loc.pieces[0].address, (int)_Info().AddrSize * 2, 16, QChar('0')));
    loc.pieces[0].address -= loc.pieces[0].address % s;
  }
  f.FrameBaseLoc = loc;
}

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

I32 CCallFrame::GetPluginFrameInfo(CCallFrame& f, FRAME_REG_SET* set, UNWIND_INFO* info) {
  const CORE_PLUGIN_API* api = COREHOST_GetPluginApi();
  if (!api->GetFrameInfo || api->GetFrameInfo(set, info, set, info) != 0) return 0;
  const CORE_STATIC_INFO& s = _Info();
  f.FromPlugin = 1;
  f.StackSwitch = info->StackSwitch != 0;
  if (info->SP != kNone) {
    f.SP = info->SP;
    f.SPState = 0;
    Core::SetFrameReg(f.StackId, f.FrameIndex, s.SPIndex, f.SP, 0);
  }
  if (info->PC != kNone) {
    f.PC = info->PC;
    f.PCState = 0;
    Core::SetFrameReg(f.StackId, f.FrameIndex, s.PCIndex, f.PC, 0);
  }
  f.AdvanceRetAddr = info->AdvanceRetAddr != 0;
  return 1;
}

I32 CCallFrame::GetCfiRules(CCallFrame& f, U64 pc, FRAME_REG_SET* set, UNWIND_INFO* info) {
  ELF_FILE* file = ELFAPI_GetProgramFile();
  if (!file || !ELFAPI_IsFileValid(file)) {
    info->NumRules = 0;
    return 0;
  }
  const bool reloc = ELFAPI_GetRelocRangeCount() != 0;
  if (reloc) pc = ELFAPI_UnrelocateAddr(pc, 0, 0);
  static_assert(sizeof(ELF_SYM_LOC) == sizeof(CORE_LOC), "rule rows share one layout");
  ELF_SYM_LOC* rows = reinterpret_cast<ELF_SYM_LOC*>(set->UnwindRules);
  const U32 n = ELFAPI_GetFrameRegRules(file, pc, std::min<U32>(set->RegCount, 16400), rows);
  if (reloc)
    for (U32 i = 0; i < n; i++) rows[i] = ELFAPI_RelocateLocation(rows[i]);
  info->NumRules = n;
  if (!n) return 0;
  f.FromPlugin = 0;
  return 1;
}

void CCallFrame::PrepareUnwindRules(CCallFrame& f) {
  FRAME_REG_SET* t = f.StackId < 2 ? Core::GetFrameRegSet(f.StackId, f.FrameIndex) : nullptr;
  if (!t || f.PCState != 0) return;
  memset(t->UnwindRules, 0, sizeof(CORE_LOC) * t->RegCount);
  UNWIND_INFO info;
  memset(&info, 0, sizeof info);
  info.Capacity = f.RegCount;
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
  f.CFA = f.SP;
  f.CFAState = f.SPState;
  f.FrameSize = 0;
  // Where the expansion's code ends, past expansions that follow it.
  U64 h = f.Func ? ELF_GetSymAddrRange(f.Func).End() : kNone;
  for (int i = 0; h != kNone && i < 10; i++) {
    ELF_SYM_HANDLE in = ELF_GetFuncAtAddr(h, false);
    if (!in || ELF_GetSymTag(in) != 29) break;
    h = ELF_GetSymAddrRange(in).End();
  }
  if (f.AdvanceRetAddr && h != kNone) h += Core::GetInstLen(h);
  f.RetAddr = h;
  f.RetAddrState = h == kNone ? 1 : 0;
  const I32 ra = ELFAPI_GetReturnAddrReg();
  if (ra >= 0) Core::SetFrameReg(f.StackId, f.FrameIndex, (U32)ra, h, f.RetAddrState);
  CCallFrame c = New();
  c.StackId = 1;
  c.FrameIndex = f.FrameIndex + 1;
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
  U64 p = interrupted ? ret + 1 : ret >= s.MaxInstLen ? _AlignDown(ret - s.MaxInstLen) : 0;
  for (; p <= ret; p += al) {
    if (p + Core::GetInstLen(p) >= ret) return p;
    if (p + al < p) break;
  }
  return ret;
}

// The tail calls between frame f and its caller c, which returns to f's
// return address: where the call there reached another function than f's,
// those the functions it reached made to lead on to f's.
QList<U64> _TailCallsBetween(const CCallFrame& f, const CCallFrame& c) {
  if (f.PCState != 0 || f.RetAddrState != 0 || c.PCState != 0) return {};
  ELF_CALL_SITE site;
  if (!ELF_GetCallSite(_AlignDown(f.RetAddr), c.PC, -1, &site) || site.originAddr == kNone) return {};
  const CAddrRange own = ELF_GetSymAddrRange(ELF_GetFuncAtAddr(f.PC, true));
  if (own.start == kNone || _AlignDown(site.originAddr) == _AlignDown(own.start)) return {};
  const std::vector<U64> chain = CALLSTACK_FindTailCallChain(
      _AlignDown(site.originAddr), _AlignDown(own.start), [](U64 start, std::vector<CALLSTACK_TAIL_CALL>* out) {
        QList<ELF_TAIL_CALL> calls;
        if (!ELF_GetTailCalls(start, &calls)) return false;
        for (const ELF_TAIL_CALL& t : calls)
          out->push_back({t.returnPc, t.originAddr == kNone ? kNone : _AlignDown(t.originAddr)});
        return true;
      });
  return QList<U64>(chain.begin(), chain.end());
}

// Where paths of tail calls differ: every path is followed, as a stack of
// the calls taken, and what they all share at their start and end is kept,
// as gdb keeps it: a count falls only where a later path differs within it,
// so where a later path is the end of the first (a loop run once less) the
// first stays whole. The tail calls of a function are followed last first,
// in gdb's order, which decides which path is first.
struct TailChainSearch {
  U64 callee;
  const CALLSTACK_TAIL_CALLS& tailCalls;
  std::vector<U64> path;               // return addresses of the calls taken
  std::unordered_set<U64> onPath;
  std::vector<U64> first;              // the first path that reached callee
  size_t callers = 0, callees = 0;     // its calls every path shares at the start, at the end
  bool found = false;
  U32 budget = 100000;                 // calls the search may still take

  // Adds a path that reached callee; false once the paths share nothing.
  bool Reached() {
    if (!found) {
      found = true;
      first = path;
      callers = callees = path.size();
      return true;
    }
    const size_t n = path.size(), m = first.size();
    for (size_t i = 0; i < std::min(callers, n); i++)
      if (first[i] != path[i]) {
        callers = i;
        break;
      }
    for (size_t i = 0; i < std::min(callees, n); i++)
      if (first[m - 1 - i] != path[n - 1 - i]) {
        callees = i;
        break;
      }
    return callers || callees;
  }
  // Follows a call of the function at target; false ends the search with
  // no chain.
  bool Follow(U64 target) {
    if (target == kNone || budget == 0 || path.size() > 1000) return false;
    budget--;
    if (target == callee) return Reached();
    std::vector<CALLSTACK_TAIL_CALL> calls;
    if (!tailCalls(target, &calls)) return false;
    for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
      const CALLSTACK_TAIL_CALL& t = *it;
      if (!onPath.insert(t.returnPc).second) continue;
      path.push_back(t.returnPc);
      if (!Follow(t.target)) return false;
      path.pop_back();
      onPath.erase(t.returnPc);
    }
    return true;
  }
};

}  // namespace

std::vector<U64> CALLSTACK_FindTailCallChain(U64 target, U64 callee, const CALLSTACK_TAIL_CALLS& tailCalls) {
  if (target == callee || !tailCalls) return {};
  TailChainSearch search{callee, tailCalls, {}, {}, {}, 0, 0, false};
  if (!search.Follow(target) || !search.found) return {};
  // From the callee outwards: the shared end, then the shared start.
  const std::vector<U64>& p = search.first;
  const size_t n = p.size(), callees = search.callees, callers = std::min(search.callers, n - callees);
  std::vector<U64> out;
  for (size_t i = 0; i < callees; i++) out.push_back(p[n - 1 - i]);
  for (size_t i = callers; i-- > 0;) out.push_back(p[i]);
  return out;
}

/* A function that left by a tail call on the way to frame f: it stands at
   its tail call, with f's registers as they return and f's return
   address, and takes no stack. */
CCallFrame CCallFrame::MakeTailCallFrame(const CCallFrame& f, const QList<U64>& tailCalls) {
  const CORE_STATIC_INFO& s = _Info();
  CCallFrame t = New();
  t.StackId = 1;
  t.FrameIndex = f.FrameIndex + 1;
  t.IsTailCall = 1;
  t.TailCalls = tailCalls;
  const U64 ret = tailCalls.first();
  t.PC = _CallBefore(ret, false);
  t.PCState = 0;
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

CCallFrame CCallFrame::MakeCallerFrame(CCallFrame& f) {
  if (f.IsInline) return MakeInlineCallerFrame(f);
  CCallFrame c = New();
  if (f.CFAState != 0 || f.RetAddrState != 0) return c;
  if (f.IsTailCall && f.TailCalls.size() > 1) return MakeTailCallFrame(f, f.TailCalls.mid(1));
  const CORE_STATIC_INFO& s = _Info();
  // A frame the core plug-in described (an exception frame) returns to the
  // instruction it interrupted, and a return address in no program segment
  // (an exception return value) follows no call: both are the caller's PC.
  const bool interrupted = f.FromPlugin || (IMG_State.segmentCount && !_ReturnInImage(f.RetAddr));
  const U64 site = _CallBefore(f.RetAddr, interrupted);
  c.StackId = 1;
  c.FrameIndex = f.FrameIndex + 1;
  c.SP = f.CFA;
  c.SPState = 0;
  c.PC = site;
  c.PCState = 0;
  c.AfterCall = !interrupted && site < f.RetAddr;
  Core::SetFrameReg(1, c.FrameIndex, s.SPIndex, c.SP, 0);
  Core::SetFrameReg(1, c.FrameIndex, s.PCIndex, c.PC, 0);
  UpdateFunction(c);
  // The call there may have reached f's function through tail calls.
  if (c.AfterCall && !f.IsTailCall) {
    const QList<U64> tail = _TailCallsBetween(f, c);
    if (!tail.isEmpty()) return MakeTailCallFrame(f, tail);
  }
  return c;
}

QString CCallFrame::GetReturnAddrText(const CCallFrame& f, bool display) {
  if (f.IsInline) return QStringLiteral("<inline>");
  if (f.IsTailCall) return QStringLiteral("<tail call>");
  const ELF_SYM_LOC rule = GetUnwindRule(f, _Info().PCIndex);
  QString t = FormatLocationDescription(EvalLocations(f, rule), display);
  if (t == QLatin1String("N/A")) t = FormatLocationDescription(rule, display);
  if (t == QLatin1String("N/A")) return QStringLiteral("<no symbols>");
  return t + QStringLiteral(": ") + STR_FormatHexGrouped(f.RetAddr, (int)_Info().AddrSize * 2, !display, display, false);
}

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
  if (f.PCState == 0) {
    QMutexLocker<CRecursiveMutex> lock(&ProgramInfoMutex);
    if (const ELF_SYM_HANDLE e = ELF_GetElfSymAtAddr(f.PC)) {
      const QString n = ELF_GetSymDisplayName(e);
      if (!n.isEmpty() && !n.startsWith(QLatin1Char('$'))) return n;
    }
  }
  return QStringLiteral("@ ") + QString::number(f.PC, 16).toUpper().rightJustified((int)_Info().AddrSize * 2, '0');
}

U64 CCallFrame::GetAddr(const CCallFrame& f) {
  if (f.FromPlugin) {
    FRAME_REG_SET* t = f.StackId < 2 ? Core::GetFrameRegSet(f.StackId, f.FrameIndex) : nullptr;
    return t ? t->FuncStart : kNone;
  }
  return f.Func ? ELF_GetSymAddr(f.Func) : f.PC;
}

U64 CCallFrame::GetPlacePc(const CCallFrame& f) {
  if (f.PCState != 0) return kNone;
  // A tail call's last byte is known from where it returns, whatever
  // length the instruction cache gives the branch.
  if (f.IsTailCall && !f.TailCalls.isEmpty() && f.TailCalls.first() != 0) return f.TailCalls.first() - 1;
  return f.AfterCall ? f.PC + std::max<U32>(Core::GetInstLen(f.PC), 1) - 1 : f.PC;
}

// The call site of an inline frame's expansion when f is its caller at the
// same PC; an empty location otherwise.
static CSrcLoc _InlineCallSite(const CCallFrame& callee, const CCallFrame& f) {
  if (!callee.IsInline || !callee.Func || callee.PCState != 0 || callee.PC != f.PC) return CSrcLoc();
  const CSrcLoc site = ELF_GetInlineCallSrcLoc(callee.Func);
  return site.IsValid() ? site : CSrcLoc();
}

CSrcLoc CCallFrame::GetSrcLoc(const CCallFrame& f) {
  const CCallFrame& callee = CCallStack::GetFrame(CCallStack::Instance(), (I32)f.FrameIndex - 1, (I32)f.StackId);
  const CSrcLoc site = _InlineCallSite(callee, f);
  if (site.line) return site;
  // Frame 0 standing before inline expansions that begin at its PC: it is
  // at the call of the outermost of them.
  if (f.FrameIndex == 0 && f.InlineLevel > 0 && f.PCState == 0) {
    const ELF_SYM_HANDLES chain = ELF_GetInlineChainAtAddr(f.PC);
    if ((int)f.InlineLevel < chain.size()) {
      const CSrcLoc call = ELF_GetInlineCallSrcLoc(chain[(int)f.InlineLevel - 1]);
      if (call.IsValid()) return call;
    }
  }
  if (f.IsTailCall) return ELF_GetSrcLocAtAddr(GetPlacePc(f));
  return f.PCState == 0 ? ELF_GetSrcLocAtAddr(f.PC) : site;
}

/* ---- the stacks ----------------------------------------------------------- */

static CCallFrame& _Empty() {
  static CCallFrame e;   // StackId -1, statuses 3, RegCount 0
  return e;
}

CCallStack::CCallStack(bool secondary) : IsSecondary(secondary ? 1 : 0) {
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
  PendingRead = 3;
  memset(&PendingLoc, 0, sizeof PendingLoc);
}

const CCallFrame& CCallStack::GetFrame(const CCallStack* stack, I32 index, I32 selector) {
  const CCallStack* s = stack ? stack : Instance();
  if (selector == 0) s = Instance();
  else if (selector == 1 && !s->IsSecondary && s->Secondary) s = s->Secondary;
  if (index < 0 || index >= s->Frames.size()) return _Empty();
  return s->Frames[index];
}

const CCallFrame& CCallStack::GetSelectedFrame() const { return GetFrame(this, SelectedFrame, 2); }
const CCallFrame& CCallStack::GetLastFrame() const { return Frames.isEmpty() ? _Empty() : Frames.last(); }

I32 CCallStack::FindFrameOfFunction(ELF_SYM_HANDLE func) const {
  for (int i = 0; i < Frames.size(); i++)
    if (Frames[i].Func == func) return i;
  return -1;
}

I32 CCallStack::GetStackUsage(I32 i) const {
  I64 sum = 0;
  for (int j = Frames.size() - 1; j >= std::max(i, 0); j--) {
    sum += Frames[j].FrameSize;
    if (j != Frames.size() - 1 && Frames[j + 1].StackSwitch) sum = 0;
  }
  return (I32)sum;
}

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
  if (!SelectedThread && pcs == 0)
    if (CDevice* d = CDevice::Instance()) f0.InlineLevel = (U32)std::max(0, d->InlineSkipAt(pc));
  Core::SetFrameReg((U32)IsSecondary, 0, s.SPIndex, sp, sps);
  Core::SetFrameReg((U32)IsSecondary, 0, s.PCIndex, pc, pcs);
  CCallFrame::EvalFrameBase(f0);
  U64 v = 0;
  if (f0.FrameBaseLoc.count && _Readable(f0.FrameBaseLoc) && _ReadSync(f0.FrameBaseLoc, s.SPSize, &v) == 0) {
    f0.FrameBase = v + _PieceOffset(f0.FrameBaseLoc);
  } else {
    if (ELF_SYM_HANDLE fn = ELF_GetFuncAtAddr(pc, false))
      _LogFile(QStringLiteral("Invalid BP data location for function ") + ELF_GetSymQualifiedName(fn, false) +
               QStringLiteral(". Falling back to SP"));
    f0.FrameBase = sp;
  }
  f0.FrameBaseState = 0;
  return CCallFrame::UpdateFunction(f0);
}

bool CCallStack::RestartUnwinding() {
  // With a thread selected, frame 0 stays as the thread selection built it.
  if (!SelectedThread) {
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
    Core::CopyFrameRegSet(Core::GetFrameRegSet(1, 0), t0);
  }
  sec->ClearFrames();
  const CCallFrame& f0 = GetFrame(this, 0, 2);
  if (f0.PCState == 0 && f0.SPState == 0 && f0.StackId < 2) {
    CCallFrame c = f0;
    c.StackId = 1;
    c.FrameIndex = 0;
    sec->Frames.append(c);
  }
  return true;
}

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
  CCallFrame::UpdateFunction(f);
  CCallFrame::PrepareUnwindRules(f);
  CCallFrame::EvalFrameBase(f);
  const I32 ra = ELFAPI_GetReturnAddrReg();
  // A tail-call frame was made whole: it returns where the frame it leads
  // to returns.
  if (f.IsTailCall) {
    if (ra >= 0) Core::SetFrameReg(f.StackId, f.FrameIndex, (U32)ra, f.RetAddr, f.RetAddrState);
  } else {
    f.CFA = kNone;
    f.CFAState = 3;
    f.FrameSize = 0;
    f.RetAddr = kNone;
    f.RetAddrState = 3;
    if (ra >= 0) Core::SetFrameReg(f.StackId, f.FrameIndex, (U32)ra, kNone, 3);
  }
  s->ContinueUnwind();
}

I32 CCallStack::RequestUnwindInput() {
  const CORE_STATIC_INFO& s = _Info();
  CCallFrame& f = Frames.last();
  ELF_SYM_LOC spRule = CCallFrame::GetUnwindRule(f, s.SPIndex);
  if (spRule.count == 0 || (_IsRegPiece(spRule.pieces[0]) && spRule.pieces[0].reg == CFI_REG_UNDEFINED) ||
      spRule.pieces[0].kind == CF_LOC_NONE) {
    SetStop(UNWIND_STOP_NO_SP_RULE);
    f.CFAState = 1;
    f.CFA = f.SP;
    f.FrameSize = 0;
    return -1;
  }
  ELF_SYM_LOC pcRule = CCallFrame::GetUnwindRule(f, s.PCIndex);
  if (pcRule.count == 0 || (_IsRegPiece(pcRule.pieces[0]) && pcRule.pieces[0].reg == CFI_REG_UNDEFINED) ||
      pcRule.pieces[0].kind == CF_LOC_NONE) {
    SetStop(UNWIND_STOP_NO_RETADDR_RULE);
    f.RetAddr = kNone;
    f.RetAddrState = 1;
    const I32 ra = ELFAPI_GetReturnAddrReg();
    if (ra >= 0) Core::SetFrameReg(f.StackId, f.FrameIndex, (U32)ra, kNone, 1);
    return -1;
  }
  if (f.FrameBaseState == 3) {
    QThread::yieldCurrentThread();
    if (f.FrameBaseLoc.count && _Readable(f.FrameBaseLoc)) {
      PendingLoc = f.FrameBaseLoc;
      PendingRead = 0;
      _ReadAsync(this, PendingLoc, s.SPSize);
      return 1;
    }
    f.FrameBase = kNone;
    f.FrameBaseState = 1;
  }
  if (f.IsInline || f.IsTailCall) return 0;
  if (f.CFAState == 3) {
    QThread::yieldCurrentThread();
    ELF_SYM_LOC l = CCallFrame::EvalLocations(f, spRule);
    if (_Readable(l)) {
      PendingLoc = l;
      PendingRead = 1;
      _ReadAsync(this, PendingLoc, s.SPSize);
      return 1;
    }
    SetStop(UNWIND_STOP_SP_LOC);
    f.CFAState = 1;
    f.CFA = f.SP;
    f.FrameSize = 0;
    return -1;
  }
  if (f.RetAddrState == 3) {
    QThread::yieldCurrentThread();
    ELF_SYM_LOC l = CCallFrame::EvalLocations(f, pcRule);
    if (_Readable(l)) {
      PendingLoc = l;
      PendingRead = 2;
      _ReadAsync(this, PendingLoc, s.PCSize);
      return 1;
    }
    SetStop(UNWIND_STOP_RETADDR_LOC);
    f.RetAddr = kNone;
    f.RetAddrState = 1;
    const I32 ra = ELFAPI_GetReturnAddrReg();
    if (ra >= 0) Core::SetFrameReg(f.StackId, f.FrameIndex, (U32)ra, kNone, 1);
    return -1;
  }
  return 0;
}

void CCallStack::OnDeviceWriteSymDataFailed(const ELF_SYM_LOC& loc, U32, const char* zone) {
  OnDeviceWriteSymDataDone(loc, 0, zone, 0);
}

void CCallStack::OnDeviceWriteSymDataDone(const ELF_SYM_LOC& where, U32 length, const char* zone, U64 value) {
  if (!IsSecondary || Frames.isEmpty() || zone) return;
  const ELF_SYM_LOC loc = where;   // may be PendingLoc itself, cleared below
  if (loc.count != PendingLoc.count || memcmp(loc.pieces, PendingLoc.pieces, sizeof(ELF_LOC_PIECE) * 2) != 0) return;
  memset(&PendingLoc, 0, sizeof PendingLoc);
  const I64 off = _PieceOffset(loc);
  U64 v = value;
  if (length && length < 8) v &= (1ull << (8 * length)) - 1;
  CCallFrame& f = Frames.last();
  const CORE_STATIC_INFO& s = _Info();
  if (PendingRead == 0) {
    if (length) {
      f.FrameBase = off + v;
      f.FrameBaseState = 0;
    } else {
      f.FrameBase = kNone;
      f.FrameBaseState = 1;
      SetStop(UNWIND_STOP_FRAME_BASE_READ);
    }
  } else if (PendingRead == 1) {
    if (length) {
      f.CFA = v + off;
      f.CFAState = 0;
      f.FrameSize = f.CFA >= f.SP && f.CFA - f.SP <= 100000 ? (I32)(f.CFA - f.SP) : 0;
    } else {
      f.CFAState = 1;
      f.CFA = f.SP;
      f.FrameSize = 0;
      SetStop(UNWIND_STOP_SP_READ);
    }
  } else if (PendingRead == 2) {
    U64 d = kNone;
    const I32 ra = ELFAPI_GetReturnAddrReg();
    if (length) {
      d = v + off;
      if (_ReturnInImage(_AlignDown(d))) d = _AlignDown(d);
      const U64 r = f.AdvanceRetAddr ? d + Core::GetInstLen(d) : d;
      f.RetAddr = r;
      f.RetAddrState = 0;
      if (ra >= 0) Core::SetFrameReg(f.StackId, f.FrameIndex, (U32)ra, r, 0);
    } else {
      f.RetAddrState = 1;
      f.RetAddr = kNone;
      if (ra >= 0) Core::SetFrameReg(f.StackId, f.FrameIndex, (U32)ra, kNone, 1);
      SetStop(UNWIND_STOP_RETADDR_READ);
    }
    if (f.FrameIndex == 0 && g_svc && g_svc->setReturnAddress) g_svc->setReturnAddress(_AlignDown(d));
  }
  (void)s;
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
      m_inContinue = false;
      OnUnwindComplete();
      return;
    }
    CCallFrame& f = Frames.last();
    CCallFrame c = CCallFrame::MakeCallerFrame(f);
    if (f.FrameIndex + 1 >= _Columns()) {
      SetStop(UNWIND_STOP_DEPTH_LIMIT);
      m_inContinue = false;
      OnUnwindComplete();
      return;
    }
    if (c.PCState != 0) {
      SetStop(UNWIND_STOP_PC_RANGE);
      m_inContinue = false;
      OnUnwindComplete();
      return;
    }
    c.StackId = (U32)IsSecondary;
    c.FrameIndex = (U32)Frames.size();
    Frames.append(c);
    m_inContinue = false;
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
    if (!Frames.isEmpty() && Frames.last().PCState == 0 && !_InImage(Frames.last().PC) && !Frames.last().FromPlugin) {
      Frames.removeLast();
      StopReason = UNWIND_STOP_RETADDR_RANGE;
    }
    Instance()->CompleteUnwinding();
    return;
  }
  CompleteUnwinding();
}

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
    f.StackId = 0;
    MaxFrameSize = std::max<U32>(MaxFrameSize, (U32)std::max(f.FrameSize, 0));
  }
  BuildCallSiteLists();
  emit UnwindComplete();
}

void CCallStack::BuildCallSiteLists() {
  CallSiteAddrs.clear();
  CallSiteLocs.clear();
  for (int i = 1; i < Frames.size(); i++) {
    CallSiteAddrs.append(Frames[i].PC);
    const CCallFrame& in = GetFrame(this, i - 1, (I32)Frames[i].StackId);
    CSrcLoc site = _InlineCallSite(in, Frames[i]);
    if (!site.line && Frames[i].PCState == 0)
      site = ELF_GetSrcLocAtAddr(Frames[i].IsTailCall ? CCallFrame::GetPlacePc(Frames[i]) : Frames[i].PC);
    CallSiteLocs.append(site);
  }
}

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
