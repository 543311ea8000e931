/* callgraph.cpp - the call graph's analysis callbacks, its tree of nodes
 * and the path searches. */
#include "core/callgraph.h"

#include <QHash>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/corehost.h"
#include "core/coremodule.h"
#include "foundation/app/log.h"
#include "foundation/app/appvars.h"
#include "proginfo/proginfo.h"

namespace {

QList<CCallGraphNode*> g_top;
bool g_group = true;
const CallGraph::HOOKS* g_hooks = nullptr;
INST_INFO g_rec;            /* the record both instruction callbacks use */
U64 g_recAddr = ~0ull;      /* its address, -1 when none */

ELF_CALL_GRAPH& G = ELFAPI_CallGraph;

/* Fills the shared record for an address: the store's, else the plug-in's. */
void _Fetch(U64 addr) {
  if (g_recAddr == addr) return;
  memset(&g_rec, 0, sizeof g_rec);
  g_recAddr = addr;
  if (COREHOST_IsPluginInitialized() && Core::StoreLookup(&g_rec, addr) > 0 && g_rec.Length) return;
  Core::AnalyzeInst(Core::GetMachineAt(addr), addr, &g_rec);
}

bool _IsInstStart(U64 addr) { return Core::IsInstStart(addr) != 0; }
I32 _LocalStack(I32 symbol) { return symbol < 0 ? 0 : Core::GetMaxStackUsage((U32)symbol); }

/* The function a node stands for: the one that starts at its address.
   Functions may share code (one symbol's range holding another's entry,
   as libgcc's signed and unsigned conversions do): each is named by its
   own symbol, not by the one whose range holds it. */
ELF_SYM_HANDLE _FuncStartingAt(U64 a) {
  const ELF_SYM_HANDLE f = ELF_GetFuncAtAddr(a, true);
  if (!f || ELF_GetSymAddr(f) == a) return f;
  for (ELF_SYM_HANDLE h : ELF_FindSymbolsByAddr(a, true, false, true))
    if (ELF_IsFunction(h) && ELF_GetSymAddr(h) == a) return h;
  return f;
}

}  // namespace

/* ---- callbacks ------------------------------------------------------------ */

I32 CallGraph::GetCallTarget(U64 addr, U64* target) {
  g_recAddr = ~0ull;   // the call-target callback starts from a clear record
  if (addr == ~0ull) return -1;
  _Fetch(addr);
  if ((g_rec.Flags & INST_FLAG_FLOW) && (g_rec.Flags & INST_FLAG_DIRECT)) {
    if (target) *target = g_rec.Target;
    return 0;
  }
  return -1;
}

bool CallGraph::IsCallInst(U64 addr) {
  if (addr == ~0ull) return false;
  _Fetch(addr);
  return (g_rec.Flags & INST_FLAG_LINK) != 0;
}

void CallGraph::LogAnalysisWarning(const char* text, I32) { LOG_GuiWarning(QString::fromUtf8(text ? text : "")); }

/* ---- nodes -------------------------------------------------------------- */

CCallGraphNode::~CCallGraphNode() { qDeleteAll(Children); }

CCallGraphNode* CCallGraphNode::Make(I32 r) {
  CCallGraphNode* n = new CCallGraphNode();
  if (r >= 0 && (U32)r < G.nodeCount && G.nodes) {
    n->Info = G.nodes[r];
    n->Func = _FuncStartingAt(n->Info.start);
    n->FuncLoc = ELF_GetSrcLocAtAddr(n->Info.start);
  } else {
    memset(&n->Info, 0, sizeof n->Info);
    n->Info.ownStack = -1;
    n->Info.symbol = -1;
  }
  return n;
}

I32 CCallGraphNode::RecordIndex() const {
  return Info.symbol < 0 ? -1 : ELFAPI_CallGraphNodeOfSym((U32)Info.symbol);
}

void CCallGraphNode::MakeRecursionNode() {
  NameSuffix = QStringLiteral("<recursion>");
  Info.flags = 0x1;
  Info.ownStack = -1;
  Info.totalStack = -1;
  Info.pathCodeSize = 0;
  Info.symbol = -1;
}

void CCallGraphNode::BuildChildren() {
  if (!Children.isEmpty()) return;
  const I32 r = RecordIndex();
  if (r < 0) return;
  const ELF_CALL_NODE& rec = G.nodes[r];
  QHash<U32, CCallGraphNode*> seen;
  for (U64 k = 0; k < rec.callees.count; k++) {
    const U32 callee = (U32)rec.callees.items[k];
    const U64 a = k < rec.callSites.count ? rec.callSites.items[k] : ~0ull;
    if (g_group && seen.contains(callee)) {
      CCallGraphNode* c = seen.value(callee);
      c->CallSiteAddrs.append(a);
      c->CallSiteLocs.append(ELF_GetSrcLocAtAddr(a));
      continue;
    }
    CCallGraphNode* c = Make(callee == 0xFFFFFFFFu ? -1 : ELFAPI_CallGraphNodeOfSym(callee));
    c->CallSiteAddrs = {a};
    c->CallSiteLocs = {ELF_GetSrcLocAtAddr(a)};
    for (const CCallGraphNode* up = this; up; up = up->Parent)
      if (callee != 0xFFFFFFFFu && (U32)up->Info.symbol == callee) {
        c->MakeRecursionNode();
        break;
      }
    c->Row = Children.size();
    c->Level = Level + 1;
    Children.append(c);
    seen.insert(callee, c);
  }
  AttachChildren();
}

void CCallGraphNode::AttachChildren() {
  std::vector<CCallGraphNode*> stack{this};
  while (!stack.empty()) {
    CCallGraphNode* n = stack.back();
    stack.pop_back();
    for (int i = 0; i < n->Children.size(); i++) {
      n->Children[i]->Parent = n;
      n->Children[i]->Row = i;
      stack.push_back(n->Children[i]);
    }
  }
}

void CCallGraphNode::BuildGrandchildren() {
  GrandchildrenBuilt = true;
  BuildChildren();
  for (CCallGraphNode* c : Children) c->BuildChildren();
}

bool CCallGraphNode::IsCodeMissing(const CCallGraphNode* node) {
  if (!node || !node->Func || node->Info.start == ~0ull) return false;
  INST_INFO r;
  return Core::StoreLookup(&r, node->Info.start) < 1;
}

/* ---- the graph and the tree ----------------------------------------------- */

void CallGraph::SetHooks(const HOOKS* hooks) { g_hooks = hooks; }
void CallGraph::SetGroupCallees(bool on) { g_group = on; }
bool CallGraph::GroupCallees() { return g_group; }
const QList<CCallGraphNode*>& CallGraph::TopLevel() { return g_top; }

void CallGraph::FreeTree() {
  qDeleteAll(g_top);
  g_top.clear();
}

bool CallGraph::Init() {
  ELFAPI_CallGraphFree();
  g_recAddr = ~0ull;
  bool ok = false;
  ELF_FILE* f = ELFAPI_GetCurrentFile();
  if (f && ELFAPI_IsFileValid(f)) {
    G.log = LogAnalysisWarning;
    ok = ELFAPI_CallGraphSetup(GetCallTarget, _IsInstStart, IsCallInst, _LocalStack) == 0;
  }
  Rebuild();
  if (g_hooks && g_hooks->contentChanged) g_hooks->contentChanged();
  return ok;
}

void CallGraph::Rebuild() {
  if (g_hooks && g_hooks->beginReset) g_hooks->beginReset();
  FreeTree();
  const bool rootsOnly = APPVAR_Get(PREF_CG_GROUP_BY_ROOT_FUNCS) != 0;
  for (U32 i = 0; G.nodes && i < G.nodeCount; i++) {
    if (rootsOnly && !G.nodes[i].root) continue;
    ELFAPI_AnalyzeCallTree((I32)i);
    CCallGraphNode* n = CCallGraphNode::Make((I32)i);
    n->Row = g_top.size();
    g_top.append(n);
    n->BuildChildren();
  }
  if (g_hooks && g_hooks->endReset) g_hooks->endReset();
}

I32 CallGraph::GetFuncTotalStack(I32 r) {
  if (r < 0 || !G.nodes || (U32)r >= G.nodeCount) return -1;
  return G.nodes[r].totalStack;
}

QList<I32> CallGraph::GetMaxStackPath(const CCallGraphNode* node) {
  QList<I32> out;
  if (!node) return out;
  for (const CCallGraphNode* up = node->Parent; up; up = up->Parent) out.prepend(up->RecordIndex());
  const I32 r = node->RecordIndex();
  if (r < 0) return QList<I32>();
  out.append(r);
  I32 path[40];
  for (I32& p : path) p = -1;
  path[0] = r;
  U32 counter = 0;
  const I32 n = ELFAPI_CallGraphDeepestPath((U32)r, 1, &counter, path);
  for (I32 i = 1; i <= n && i < 40; i++) out.append(path[i]);
  return out;
}

QList<I32> CallGraph::FindPathToAddr(U64 a) {
  QList<I32> out;
  ELF_FILE* f = G.file;
  if (!f || !G.nodes || a == ~0ull) return out;
  if (ELFAPI_GetRelocRangeCount()) a = ELFAPI_UnrelocateAddr(a, 0, 0);
  const U32 sym = ELFAPI_FindFuncSymAtAddr(f, a, false);
  const I32 t = sym == ~0u ? -1 : ELFAPI_CallGraphNodeOfSym(sym);
  if (t < 0) return out;
  for (const CCallGraphNode* top : g_top) {
    const I32 x = top->RecordIndex();
    if (x < 0) continue;
    if (x == t) return {t};
    U64* callees = nullptr;
    const U32 nc = ELFAPI_CallGraphGetCallees((U32)x, &callees);
    for (U32 i = 0; i < nc; i++) {
      const U32 c = (U32)callees[i];
      if ((I32)c == x || c >= G.nodeCount) continue;
      U32 path[40];
      U32 counter = 0;
      const I32 len = ELFAPI_CallGraphFindPath(c, (U32)t, 0, &counter, path);
      if (len > 0) {
        out.append(x);
        for (I32 k = 0; k < len && k < 40; k++) out.append((I32)path[k]);
        free(callees);
        return out;
      }
    }
    free(callees);
  }
  return out;
}

QList<I32> CallGraph::FindPathToFunction(const QString& text) {
  U64 a = ~0ull;
  if (!g_hooks || !g_hooks->evaluateAddress || !g_hooks->evaluateAddress(text, &a)) return QList<I32>();
  return FindPathToAddr(a);
}

void CallGraph::BuildPathNodes(CCallGraphNode* node, const QList<I32>& path, int k) {
  while (node) {
    node->BuildGrandchildren();
    if (k >= path.size()) return;
    CCallGraphNode* next = nullptr;
    for (CCallGraphNode* c : node->Children)
      if (c->RecordIndex() == path[k]) {
        next = c;
        break;
      }
    node = next;
    k++;
  }
}
