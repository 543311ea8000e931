/* execpath.cpp - execution path trees and the register state along them. */
#include "core/execpath.h"

#include <QByteArray>
#include <algorithm>
#include <cstring>
#include <deque>
#include <map>

#include "core/corehost.h"
#include "core/coremodule.h"
#include "foundation/app/log.h"
#include "foundation/data/image.h"
#include "proginfo/proginfo.h"

namespace {

// The text goes to the log file alone; Build and LogNode keep their own copy of the same lines in
// LogLines.
void _LogFile(const QString& text) {
  LOG_Write(text.toUtf8().constData(), MSG_INFO | MSG_TO_LOGFILE | MSG_SRC_COR);
}

QString _Hex(U64 v) { return QString::number(v, 16); }

/* Analysis of an address for a new node: the store's record, else the
   plug-in's. */
U8 _Analyse(U64 addr, INST_INFO* info) {
  // A stored record counts as a hit when both the returned length and its Length are non-zero,
  // since StoreLookup reports a miss or a bad call as a negative number. Otherwise the plug-in
  // analyses the address.
  memset(info, 0, sizeof *info);
  if (Core::StoreReady() && Core::StoreLookup(info, addr) > 0 && info->Length) return 1;
  if (Core::AnalyzeInst(Core::GetMachineAt(addr), addr, info) >= 0 && info->Length) return 1;
  // Whatever the failed attempts wrote is wiped, so an unanalysed node has Length 0 and no flags,
  // and GetSuccessors ends the path there.
  memset(info, 0, sizeof *info);
  return 0;
}

}  // namespace

CExecPathNode::CExecPathNode(U8 isAnalysed, U64 addr, const INST_INFO& info)
    : IsAnalysed(isAnalysed), InstAddr(addr), InstInfo(info) {}

CExecPathTree::~CExecPathTree() {
  Addr = ~0ull;
  DeleteNodes();
}

// A node is made even when the analysis fails. m_all owns it; the Children and Parents lists
// merely point to it, so a node must not be deleted through them.
CExecPathNode* CExecPathTree::_NewNode(U64 addr) {
  INST_INFO info;
  U8 ok = _Analyse(addr, &info);
  CExecPathNode* n = new CExecPathNode(ok, addr, info);
  m_all.push_back(n);
  return n;
}

// The order of the tests matters: a flow instruction with both the return and the link flag is a
// return, and one with neither of these nor a target counts as normal code. The text is empty for
// a node without a usable analysis.
QString CExecPathTree::ClassOf(const CExecPathNode& n) {
  const U32 f = n.InstInfo.Flags;
  if (!n.IsAnalysed || !(f & INST_FLAG_ANALYZED)) return QString();
  QString c;
  if ((f & INST_FLAG_FLOW) && (f & INST_FLAG_RETURN)) c = QStringLiteral("Function return");
  else if ((f & INST_FLAG_FLOW) && (f & INST_FLAG_LINK)) c = QStringLiteral("Function call");
  else if (!(f & INST_FLAG_FLOW)) c = QStringLiteral("Normal code");
  else if ((f & INST_FLAG_TARGET) && (n.InstInfo.Flags2 & INST_FLAG2_TABLE)) c = QStringLiteral("Table branch");
  else if (f & INST_FLAG_TARGET) c = QStringLiteral("Branch");
  else c = QStringLiteral("Normal code");
  return (f & INST_FLAG_COND) ? QStringLiteral("Conditional ") + c : c;
}

/* Targets of a switch table: the data region the table address lies in,
   entries of one or two bytes, each v != 0 giving start + 2v. */
static QList<U64> _TableTargets(const INST_INFO& info) {
  QList<U64> out;
  const U64 t = info.Target;
  if (t == ~0ull) return out;
  const I32 p = Core::GetMappingSymbolIndex(t);
  const CORE_MAPSYM* m = p >= 0 ? Core::GetMappingSymbol((U32)p) : nullptr;
  if (!m || !m->IsData) return out;
  U64 s = 0, e = 0;
  if (Core::GetMappingSymbolInfo(p, nullptr, nullptr, &s, &e, nullptr) != 0) return out;
  const U32 size = (info.Flags2 & INST_FLAG2_TABLE_HALF) ? 2 : 1;
  const bool be = COREHOST_GetConfig()->DataEndian == 1;
  // The scan covers the region from its start s, which is also the base of the targets. The second
  // condition ends it at the top of the address space, where a + size would wrap to 0 and the loop
  // would start over.
  for (U64 a = s; a < e && a + size > a; a += size) {
    const U8* b = IMG_GetHostPointer(a, size);
    if (!b) continue;
    // Example: with s = 0x1000 the halfword bytes 05 00 give v = 5 and target 0x100a in little
    // endian, but v = 0x500 and target 0x1a00 in big endian.
    U32 v = size == 1 ? b[0] : be ? (U32)b[0] << 8 | b[1] : (U32)b[1] << 8 | b[0];
    if (v) out.append(s + 2ull * v);
  }
  return out;
}

// Returns where control goes after the node, and sets *fallThrough (~0 for none) when the
// instruction is conditional. A call continues at the next instruction, so the tree stays inside
// the function and does not enter the callee. For a conditional call or a conditional plain
// instruction, the next address comes back both ways.
QList<U64> CExecPathTree::GetSuccessors(const CExecPathNode& n, U64* fallThrough) {
  QList<U64> out;
  if (fallThrough) *fallThrough = ~0ull;
  const U32 f = n.InstInfo.Flags;
  if (!n.IsAnalysed || !(f & INST_FLAG_ANALYZED)) return out;
  const U64 next = n.InstAddr + n.InstInfo.Length;
  if ((f & INST_FLAG_FLOW) && (f & INST_FLAG_RETURN)) return out;
  if (((f & INST_FLAG_FLOW) && (f & INST_FLAG_LINK)) || !(f & INST_FLAG_FLOW) || !(f & INST_FLAG_TARGET))
    out.append(next);
  else if (n.InstInfo.Flags2 & INST_FLAG2_TABLE)
    out = _TableTargets(n.InstInfo);
  else
    out.append(n.InstInfo.Target);
  if ((f & INST_FLAG_COND) && fallThrough) *fallThrough = next;
  return out;
}

// Walks the function breadth first from its start. The first edge to reach an address creates its
// node and later edges to it are dropped, so a node has at most one parent and loops end. Without
// a function at Addr, Root stays null and LogLines empty.
void CExecPathTree::Build() {
  LogLines.clear();
  DeleteNodes();
  // The subprogram, not an inlined subroutine inside it: the tree starts
  // where the function's entry state holds.
  ELF_SYM_HANDLE f = ELF_GetFuncAtAddr(Addr, true);
  if (!f) return;
  const CAddrRange r = ELF_GetSymAddrRange(f);
  const U64 start = r.start, end = r.End();
  // Last address for the log line only; the walk tests against the exclusive end. Start 0x8000
  // with size 0x10 gives 0x800f.
  const U64 last = start + r.size < start ? ~0ull - 1 : start + r.size - 1;
  const QString head = QStringLiteral("Execution Path Tree: Creating tree for function incorporating address 0x") +
                       _Hex(Addr) + QStringLiteral(" (start @ 0x") + _Hex(start) + QStringLiteral(", end @ 0x") +
                       _Hex(last) + QStringLiteral(", name='") + ELF_GetSymName(f) + QStringLiteral("')");
  LogLines.append(head);
  _LogFile(head);
  Root = _NewNode(start);
  std::deque<CExecPathNode*> work{Root};
  std::map<U64, CExecPathNode*> seen;   // the root's address is not entered
  while (!work.empty()) {
    CExecPathNode* n = work.front();
    work.pop_front();
    U64 ft = ~0ull;
    const QList<U64> succ = GetSuccessors(*n, &ft);
    // The fall-through is handled before the other successors, so when both are the same address
    // the node is made here and the loop below skips it.
    if (ft != ~0ull && !seen.count(ft)) {
      CExecPathNode* c = _NewNode(ft);
      if (!n->Parents.isEmpty()) {
        // The fall-through becomes a sibling of n, not its child. REGSTATE_Compute therefore
        // derives its state from the instruction before n, as it does for n itself.
        CExecPathNode* p = n->Parents.first();
        p->Children.append(c);
        c->Parents.append(p);
      }
      seen[ft] = c;
      work.push_back(c);
    }
    for (U64 t : succ) {
      // Targets outside the function get no node, which keeps tail branches to other functions out
      // of the tree.
      if (t < start || t >= end || seen.count(t)) continue;
      CExecPathNode* c = _NewNode(t);
      n->Children.append(c);
      c->Parents.append(n);
      seen[t] = c;
      work.push_back(c);
    }
  }
  LogNode(QStringLiteral("Execution Path Tree: "), QString(), Root, true);
}

void CExecPathTree::LogNode(const QString& prefix, const QString& indent, const CExecPathNode* node, bool last) const {
  // Iterative, in the order a recursive walk would write the lines.
  struct ITEM { const CExecPathNode* Node; QString Indent; bool Last; };
  std::vector<ITEM> stack{{node, indent, last}};
  // The method is const for its callers but still appends to LogLines, hence the cast.
  auto* self = const_cast<CExecPathTree*>(this);
  while (!stack.empty()) {
    ITEM it = stack.back();
    stack.pop_back();
    if (!it.Node) continue;
    const QString line = prefix + it.Indent + QStringLiteral("+-0x") + _Hex(it.Node->InstAddr) + QStringLiteral(": ") +
                         ClassOf(*it.Node);
    self->LogLines.append(line);
    _LogFile(line);
    const QString sub = it.Indent + (it.Last ? QStringLiteral("  ") : QStringLiteral("| "));
    // Children are pushed in reverse because the stack hands back the newest first; the first
    // child is thus written first, followed by its whole subtree. The highest index is marked
    // last, which ends the vertical bar for the lines below it.
    for (int i = it.Node->Children.size() - 1; i >= 0; i--)
      stack.push_back({it.Node->Children[i], sub, i == it.Node->Children.size() - 1});
  }
}

void CExecPathTree::DeleteNodes() {
  // Deletion goes through m_all rather than down from Root, because the fall-through of a node
  // without parents is linked to no other node.
  for (CExecPathNode* n : m_all) delete n;
  m_all.clear();
  Root = nullptr;
}

/* ---- register state ------------------------------------------------------ */

namespace {

// Register state before the instruction at an address runs, keyed by address alone and so shared
// by all trees. The map owns the states; they outlive the nodes and stay until replaced or
// cleared.
std::map<U64, UNWIND_INFO*> g_cache;

const CORE_STATIC_INFO& _Info() { return *COREHOST_GetStaticInfo(); }

// Register r is bit r % 8 of byte r / 8, so register 13 is bit 5 of byte 1. A register beyond the
// configured set size or the array reads as not set.
bool _Bit(const CP_U8* set, U32 r) {
  const U32 n = std::min<U32>(_Info().RegSetSize, INST_REGSET_BYTES);
  return r / 8 < n && (set[r / 8] >> (r % 8) & 1);
}

U32 _Count(const CP_U8* set) {
  const U32 n = std::min<U32>(_Info().RegSetSize, INST_REGSET_BYTES);
  U32 c = 0;
  for (U32 i = 0; i < n; i++) c += (U32)__builtin_popcount(set[i]);
  return c;
}

// No bounds check: the caller must make sure that Rules exists and r is below Capacity.
CORE_LOC_PIECE& _P(UNWIND_INFO* s, U32 r) { return s->Rules[r].Pieces[0]; }

// Replaces the whole rule by a single piece. A reference obtained from _P for the same row sees
// the new contents afterwards, so read what is needed from it first.
void _Set(UNWIND_INFO* s, U32 r, I32 kind, I32 reg, I64 off) {
  CORE_LOC& l = s->Rules[r];
  memset(&l, 0, sizeof l);
  l.NumPieces = 1;
  l.Pieces[0].Kind = kind;
  l.Pieces[0].Reg = reg;
  l.Pieces[0].Offset = off;
}

/* Rows 0 .. MaxUnwindRegIndex-1 that the state holds. */
U32 _Tracked(const UNWIND_INFO* s) { return std::min<U32>(_Info().MaxUnwindRegIndex, s->Capacity); }

/* SP, LR and PC must be rows of the state, else it holds no rules. */
bool _IndexesOk(const UNWIND_INFO* s) {
  const CORE_STATIC_INFO& i = _Info();
  const U32 t = _Tracked(s);
  // PC is tested against Capacity instead of the tracked rows, because its row may lie above them
  // and is still written at the end of REGSTATE_Apply.
  return s->Rules && i.SPIndex < t && i.LRIndex < t && i.PCIndex < s->Capacity;
}

bool _IsRegOf(const CORE_LOC_PIECE& p, U32 reg) { return p.Kind == CORE_LOC_REG && (U32)p.Reg == reg; }
// True when the rule finds the value through the current SP: in a stack slot, or as SP itself with
// or without an offset.
bool _IsSpBased(const CORE_LOC_PIECE& p, U32 sp) {
  return p.Kind == CORE_LOC_SP_INDIRECT || ((p.Kind == CORE_LOC_REG || p.Kind == CORE_LOC_REG_OFFSET) && (U32)p.Reg == sp);
}

/* Registers a call does not preserve: the ARM procedure call standard's
   r0-r3, r12 and LR; on RISC-V ra, t0-t6 and a0-a7. */
bool _CallerSaved(U32 r) {
  const CORE_STATIC_INFO& i = _Info();
  if (CORE_FAMILY(COREHOST_GetConfig()->Core) == CORE_FAMILY_RISCV)
    return r == 1 || (r >= 5 && r <= 7) || (r >= 10 && r <= 17) || (r >= 28 && r <= 31);
  return r <= 3 || r == 12 || r == i.LRIndex;
}

}  // namespace

bool REGSTATE_ReadsReg(const INST_INFO* info, U32 r) { return _Bit(info->RegsRead, r); }
bool REGSTATE_ReadsOnly(const INST_INFO* info, U32 r) { return _Bit(info->RegsRead, r) && _Count(info->RegsRead) == 1; }
bool REGSTATE_WritesOnly(const INST_INFO* info, U32 r) {
  return _Bit(info->RegsWritten, r) && _Count(info->RegsWritten) == 1;
}
bool REGSTATE_WritesNone(const INST_INFO* info) { return _Count(info->RegsWritten) == 0; }

// Capacity 0 is valid and gives a state without rows. The result is null when memory runs out;
// otherwise the caller owns it until REGSTATE_Insert takes it over.
UNWIND_INFO* REGSTATE_New(U32 capacity) {
  UNWIND_INFO* s = new (std::nothrow) UNWIND_INFO();
  if (!s) return nullptr;
  s->Rules = capacity ? new (std::nothrow) CORE_LOC[capacity]() : nullptr;
  if (capacity && !s->Rules) {
    delete s;
    return nullptr;
  }
  s->Capacity = capacity;
  s->SP = ~0ull;
  s->PC = ~0ull;
  return s;
}

void REGSTATE_Free(UNWIND_INFO* s) {
  if (!s) return;
  delete[] s->Rules;
  delete s;
}

// Copies the rows both states have and leaves the Capacity of the target alone. With a null source
// nothing changes, which REGSTATE_Apply relies on when there is no input state.
void REGSTATE_Copy(UNWIND_INFO* to, const UNWIND_INFO* from) {
  if (!to || !from) return;
  to->NumRules = from->NumRules;
  to->StackSwitch = from->StackSwitch;
  to->AdvanceRetAddr = from->AdvanceRetAddr;
  to->SP = from->SP;
  to->PC = from->PC;
  if (!to->Rules || !from->Rules) return;
  memcpy(to->Rules, from->Rules, sizeof(CORE_LOC) * std::min(to->Capacity, from->Capacity));
}

// Rules describe where the entry values are relative to the current SP. Example with RegSize 4
// from the entry state: pushing LR puts it at SP+0 and makes the entry SP equal to SP+4; pushing
// r4 then puts r4 at SP+0, LR at SP+4 and the entry SP at SP+8.
void REGSTATE_Push(UNWIND_INFO* s, U32 r) {
  const CORE_STATIC_INFO& i = _Info();
  const U32 sp = i.SPIndex, size = i.RegSize;
  const U32 t = _Tracked(s);
  if (r >= t) return;
  CORE_LOC_PIECE& p = _P(s, r);
  if (_IsRegOf(p, r) && r != sp) _Set(s, r, CORE_LOC_SP_INDIRECT, 0, 0);
  else if (_IsRegOf(p, sp) || p.Kind == CORE_LOC_SP_INDIRECT) {
    // stays: the register holds the SP, or an earlier save keeps precedence
  } else if (p.Kind == CORE_LOC_REG) _Set(s, sp, CORE_LOC_NONE, 0, 0);
  else _Set(s, r, CORE_LOC_NONE, 0, 0);
  for (U32 k = 0; k < t; k++)
    if (k != r && k != sp && k != i.PCIndex && _P(s, k).Kind == CORE_LOC_SP_INDIRECT) _P(s, k).Offset += size;
  CORE_LOC_PIECE& q = _P(s, sp);
  if (_IsRegOf(q, sp)) _Set(s, sp, CORE_LOC_REG_OFFSET, (I32)sp, size);
  else if (q.Kind == CORE_LOC_REG_OFFSET && (U32)q.Reg == sp) q.Offset += size;
  else _Set(s, sp, CORE_LOC_NONE, 0, 0);
}

// Undoes a push: a saved register is back in itself, and the remaining slots and the SP offset
// shrink by RegSize. With r4 at SP+0, LR at SP+4 and the entry SP at SP+8, popping r4 leaves LR at
// SP+0 and the entry SP at SP+4. After matching pops the SP rule is an offset of 0, not a plain
// register rule; both mean the same.
void REGSTATE_Pop(UNWIND_INFO* s, U32 r) {
  const CORE_STATIC_INFO& i = _Info();
  const U32 sp = i.SPIndex, size = i.RegSize;
  const U32 t = _Tracked(s);
  if (r == sp || r >= t) return;
  CORE_LOC_PIECE& p = _P(s, r);
  if (p.Kind == CORE_LOC_SP_INDIRECT) _Set(s, r, CORE_LOC_REG, (I32)r, 0);
  else if (_IsRegOf(p, r)) _Set(s, r, CORE_LOC_NONE, 0, 0);
  else if (p.Kind == CORE_LOC_REG) _Set(s, sp, CORE_LOC_NONE, 0, 0);
  else _Set(s, r, CORE_LOC_NONE, 0, 0);
  for (U32 k = 0; k < t; k++)
    if (k != r && k != sp && k != i.PCIndex && _P(s, k).Kind == CORE_LOC_SP_INDIRECT) _P(s, k).Offset -= size;
  CORE_LOC_PIECE& q = _P(s, sp);
  if (_IsRegOf(q, sp)) _Set(s, sp, CORE_LOC_REG_OFFSET, (I32)sp, -(I64)size);
  else if (q.Kind == CORE_LOC_REG_OFFSET && (U32)q.Reg == sp) q.Offset -= size;
  else _Set(s, sp, CORE_LOC_NONE, 0, 0);
}

// Turns the state before an instruction into the state after it, by the first case that fits. When
// none fits, the rows of out stay as the caller left them, so REGSTATE_Compute sets them to
// unknown beforehand.
void REGSTATE_Apply(const INST_INFO* info, const UNWIND_INFO* in, UNWIND_INFO* out) {
  if (!info || !out) return;
  if (!(info->Flags2 & INST_FLAG2_REGS)) {
    REGSTATE_Copy(out, in);
    return;
  }
  const CORE_STATIC_INFO& ci = _Info();
  out->NumRules = ci.MaxUnwindRegIndex;
  if (!_IndexesOk(out) || (in && !_IndexesOk(in))) return;
  const U32 sp = ci.SPIndex, t = _Tracked(out);
  const U32 f = info->Flags, f2 = info->Flags2;
  const bool writes = (f2 & INST_FLAG2_WRITES) != 0;
  const bool spOp = writes && (f & INST_FLAG_ANALYZED) && (f2 & INST_FLAG2_SP_OP);
  // Store relative to SP that leaves SP unchanged. Here SPChange serves as the slot's offset: with
  // 8, a register still holding its entry value is now found at SP+8. One already saved keeps its
  // earlier slot.
  if (!writes && REGSTATE_WritesNone(info) && REGSTATE_ReadsReg(info, sp) && (f2 & INST_FLAG2_STORE)) {
    REGSTATE_Copy(out, in);
    for (U32 r = 0; r < t; r++) {
      if (r == sp || !REGSTATE_ReadsReg(info, r) || !in) continue;
      const CORE_LOC_PIECE& p = in->Rules[r].Pieces[0];
      if (_IsRegOf(p, r)) _Set(out, r, CORE_LOC_SP_INDIRECT, 0, info->SPChange);
      else if (!_IsSpBased(p, sp)) _Set(out, r, CORE_LOC_NONE, 0, 0);
    }
  } else if (spOp && REGSTATE_ReadsOnly(info, sp) && REGSTATE_WritesOnly(info, sp)) {
    REGSTATE_Copy(out, in);
    const CORE_LOC_PIECE p = in ? in->Rules[sp].Pieces[0] : CORE_LOC_PIECE();
    if (in && (p.Kind == CORE_LOC_REG || p.Kind == CORE_LOC_REG_OFFSET) && (U32)p.Reg == sp)
      _Set(out, sp, CORE_LOC_REG_OFFSET, (I32)sp, (p.Kind == CORE_LOC_REG ? 0 : p.Offset) - info->SPChange);
    else
      _Set(out, sp, CORE_LOC_NONE, 0, 0);
    for (U32 r = 0; r < t; r++)
      if (r != sp && _P(out, r).Kind == CORE_LOC_SP_INDIRECT) _P(out, r).Offset -= (I32)info->SPChange;
  } else if (spOp && _Count(info->RegsRead) && REGSTATE_WritesOnly(info, sp)) {
    REGSTATE_Copy(out, in);
    // Going from the highest register down leaves the lowest one at the lowest address, the layout
    // of an ARM multiple push.
    for (U32 r = ci.MaxUnwindRegIndex; r-- > 0;)
      if (REGSTATE_ReadsReg(info, r)) REGSTATE_Push(out, r);
  } else if (spOp && REGSTATE_ReadsOnly(info, sp) && _Bit(info->RegsWritten, sp)) {
    REGSTATE_Copy(out, in);
    // The order has no effect here, since REGSTATE_Pop looks at the kind of a rule and not at its
    // offset.
    for (U32 r = ci.MaxUnwindRegIndex; r-- > 0;)
      if (_Bit(info->RegsWritten, r)) REGSTATE_Pop(out, r);
  } else if ((f & 0x13) == 0x13) {
    REGSTATE_Copy(out, in);
    for (U32 r = 0; r < t && in; r++) {
      const CORE_LOC_PIECE& p = in->Rules[r].Pieces[0];
      // Stack slots and SP-based values survive, as do preserved registers still held in a
      // register. An LR that was not saved becomes unknown, and with it the PC row set at the end.
      bool keep = p.Kind == CORE_LOC_SP_INDIRECT ||
                  (p.Kind == CORE_LOC_REG_OFFSET && (U32)p.Reg == sp) ||
                  (p.Kind == CORE_LOC_REG && (!_CallerSaved(r) || (U32)p.Reg == sp));
      if (!keep) _Set(out, r, CORE_LOC_NONE, 0, 0);
    }
  } else if (writes && _Count(info->RegsWritten)) {
    REGSTATE_Copy(out, in);
    for (U32 r = 0; r < t; r++)
      if (_Bit(info->RegsWritten, r) && !_IsSpBased(_P(out, r), sp)) _Set(out, r, CORE_LOC_NONE, 0, 0);
  } else if ((f & INST_FLAG_ANALYZED) && !(f2 & (INST_FLAG2_WRITES | INST_FLAG2_SP_OP | INST_FLAG2_STORE)) &&
             REGSTATE_WritesNone(info)) {
    REGSTATE_Copy(out, in);
  }
  // Set again because REGSTATE_Copy took the count from the input state.
  out->NumRules = ci.MaxUnwindRegIndex;
  // The caller's PC is the return address, so its row always follows LR, including after LR moves
  // to the stack.
  out->Rules[ci.PCIndex] = out->Rules[ci.LRIndex];
}

void REGSTATE_Compute(const CExecPathNode* node, UNWIND_INFO* out) {
  if (!out) return;
  for (U32 r = 0; r < out->Capacity && out->Rules; r++) _Set(out, r, CORE_LOC_NONE, 0, 0);
  if (!node) return;
  const CORE_STATIC_INFO& ci = _Info();
  // Function entry: each tracked register still holds its own value and the return address is in
  // LR.
  if (node->Parents.isEmpty()) {
    out->NumRules = ci.MaxUnwindRegIndex;
    if (!_IndexesOk(out)) return;
    for (U32 r = 0; r < _Tracked(out); r++) _Set(out, r, CORE_LOC_REG, (I32)r, 0);
    _Set(out, ci.PCIndex, CORE_LOC_REG, (I32)ci.LRIndex, 0);
    return;
  }
  const CExecPathNode* p = node->Parents.first();
  // The parent's state is looked up by address, so it must already be in the cache. Below an
  // unanalysed parent all rows stay unknown.
  if (p->IsAnalysed) REGSTATE_Apply(&p->InstInfo, REGSTATE_Get(p->InstAddr), out);
}

void REGSTATE_ComputeTree(const CExecPathNode* node, U32 capacity) {
  // Pre-order without recursion: a parent's state exists before its
  // children's.
  std::vector<const CExecPathNode*> stack{node};
  while (!stack.empty()) {
    const CExecPathNode* n = stack.back();
    stack.pop_back();
    if (!n) continue;
    // A cached address is not computed again, so a loop back to the function start keeps the entry
    // state. Call REGSTATE_Clear first when the code may have changed.
    if (n->IsAnalysed && !REGSTATE_Contains(n->InstAddr)) {
      if (UNWIND_INFO* s = REGSTATE_New(capacity)) {
        REGSTATE_Compute(n, s);
        REGSTATE_Insert(n->InstAddr, s);
      }
    }
    for (int i = n->Children.size() - 1; i >= 0; i--) stack.push_back(n->Children[i]);
  }
}

bool REGSTATE_Contains(U64 addr) { return g_cache.count(addr) != 0; }

UNWIND_INFO* REGSTATE_Get(U64 addr) {
  auto it = g_cache.find(addr);
  return it == g_cache.end() ? nullptr : it->second;
}

// Takes ownership of s and frees a different state stored for the address; inserting the same
// pointer again is harmless.
void REGSTATE_Insert(U64 addr, UNWIND_INFO* s) {
  auto it = g_cache.find(addr);
  if (it != g_cache.end()) {
    if (it->second != s) REGSTATE_Free(it->second);
    it->second = s;
    return;
  }
  g_cache[addr] = s;
}

// Pointers obtained from REGSTATE_Get are invalid after this.
void REGSTATE_Clear() {
  for (auto& e : g_cache) REGSTATE_Free(e.second);
  g_cache.clear();
}
