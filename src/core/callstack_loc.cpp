/* callstack_loc.cpp - locations evaluated in a call frame: register pieces
   followed down the callees' unwinding rules, DWARF expressions, values on
   entry through the caller's call site, a register's value in a frame and
   the frame base. */
#include "core/callstack.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "core/callstack_parts.h"
#include "core/corehost.h"
#include "core/coremodule.h"
#include "foundation/text/numformat.h"
#include "proginfo/proginfo.h"

using namespace callstack_parts;

namespace {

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

ELF_SYM_LOC _One(const ELF_LOC_PIECE& p) {
  ELF_SYM_LOC l;
  memset(&l, 0, sizeof l);
  l.count = 1;
  l.pieces[0] = p;
  return l;
}

}  // namespace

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
  if (f.FrameBaseState != CF_VALID) return false;
  *v = f.FrameBase;
  return true;
}
bool _ExprCfa(void* u, U64* v) {
  const CCallFrame& f = *static_cast<ExprFrame*>(u)->f;
  if (f.CFAState != CF_VALID) return false;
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
  if (!caller.IsValid() || !fn->Func || fn->RetAddrState != CF_VALID || fn->FromPlugin || caller.FromPlugin) return false;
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
        if (f->SPState == CF_VALID) q.kind = CF_LOC_CONST, q.value = f->SP + p.offset, q.offset = 0;
        break;
      case CF_LOC_BP_OFFSET:
        if (f->FrameBaseState == CF_VALID) q.kind = CF_LOC_CONST, q.value = f->FrameBase + p.offset, q.offset = 0;
        break;
      case CF_LOC_CFA_OFFSET:
        if (f->CFAState == CF_VALID) q.kind = CF_LOC_CONST, q.value = f->CFA + p.offset, q.offset = 0;
        break;
      case CF_LOC_SP_INDIRECT:
        if (f->SPState == CF_VALID) q.kind = CF_LOC_MEM, q.address = f->SP + p.offset, q.offset = 0;
        break;
      case CF_LOC_BP_INDIRECT:
        if (f->FrameBaseState == CF_VALID) q.kind = CF_LOC_MEM, q.address = f->FrameBase + p.offset, q.offset = 0;
        break;
      case CF_LOC_CFA_INDIRECT:
        if (f->CFAState == CF_VALID) q.kind = CF_LOC_MEM, q.address = f->CFA + p.offset, q.offset = 0;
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

void CCallFrame::EvalFrameBase(CCallFrame& f) {
  if (f.PCState != CF_VALID) return;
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
