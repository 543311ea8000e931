// The call graph over the fifty-function fixture, against the call graph
// and stack usage that GCC wrote for it (-fcallgraph-info=su, -fstack-usage).
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "core/callgraph.h"
#include "core_fixture.h"
#include "foundation/app/appvars.h"

namespace {

// GCC's view: the functions of the unit with their static frames, and the
// call edges among them, one per call site.
struct GccGraph {
  std::map<std::string, I32> Frames;
  std::multimap<std::string, std::string> Edges;
};

GccGraph _ReadCi(const std::string& path) {
  GccGraph g;
  std::ifstream in(path);
  std::string line;
  auto field = [](const std::string& l, const char* key) {
    size_t p = l.find(key);
    if (p == std::string::npos) return std::string();
    p = l.find('"', p) + 1;
    return l.substr(p, l.find('"', p) - p);
  };
  while (std::getline(in, line)) {
    if (line.rfind("node:", 0) == 0) {
      const std::string label = field(line, "label:");
      const size_t b = label.find(" bytes (static)");
      if (b == std::string::npos) continue;   // declared only (external)
      size_t s = label.rfind("\\n", b);
      g.Frames[field(line, "title:")] = std::stoi(label.substr(s + 2, b - s - 2));
    } else if (line.rfind("edge:", 0) == 0) {
      g.Edges.emplace(field(line, "sourcename:"), field(line, "targetname:"));
    }
  }
  return g;
}

class CallGraphTest : public ::testing::Test {
 protected:
  void SetUp() override {
    prog = new CORE_TEST_PROGRAM("query_callgraph", CORE_ID_CORTEX_M3);
    ASSERT_TRUE(prog->PluginUp);
    for (U32 s = 0; s < ELFAPI_GetSectionCount(prog->File); s++)
      if ((ELFAPI_GetSectionFlags(prog->File, s) & 0x4) && ELFAPI_GetSectionType(prog->File, s) == 1)
        Core::AnalyzeAdd(ELFAPI_GetSectionAddr(prog->File, s),
                         ELFAPI_GetSectionAddr(prog->File, s) + ELFAPI_GetSectionSize(prog->File, s));
    gcc = _ReadCi(std::string(ZELTA_FIRMWARE_DIR) + "/obj/query_callgraph/firmware_query_callgraph_c.ci");
    ASSERT_GT(gcc.Frames.size(), 40u);
    APPVAR_Set(PREF_CG_GROUP_BY_ROOT_FUNCS, 0);
    CallGraph::SetGroupCallees(true);
    ASSERT_TRUE(CallGraph::Init());
  }
  void TearDown() override {
    CallGraph::FreeTree();
    ELFAPI_CallGraphFree();
    APPVAR_Set(PREF_CG_GROUP_BY_ROOT_FUNCS, 1);
    delete prog;
  }
  std::string Name(I32 record) {
    if (record < 0) return "";
    const char* n = ELFAPI_GetElfSymName(prog->File, (U32)ELFAPI_CallGraph.nodes[record].symbol);
    return n ? n : "";
  }
  I32 Record(const std::string& name) {
    for (U32 i = 0; i < ELFAPI_CallGraph.nodeCount; i++)
      if (Name((I32)i) == name) return (I32)i;
    return -1;
  }
  CCallGraphNode* Top(const std::string& name) {
    for (CCallGraphNode* n : CallGraph::TopLevel())
      if (Name(n->RecordIndex()) == name) return n;
    return nullptr;
  }
  CORE_TEST_PROGRAM* prog = nullptr;
  GccGraph gcc;
};

TEST_F(CallGraphTest, DirectEdgesAreGccsEdges) {
  std::multiset<std::pair<std::string, std::string>> ours, theirs;
  // A direct self-call (cg_f30) is an edge too: the recursion it makes
  // bounds the stack total.
  for (const auto& e : gcc.Edges)
    if (gcc.Frames.count(e.first) && gcc.Frames.count(e.second)) theirs.insert(e);
  for (U32 i = 0; i < ELFAPI_CallGraph.nodeCount; i++) {
    const std::string from = Name((I32)i);
    if (!gcc.Frames.count(from)) continue;
    const ELF_CALL_NODE& n = ELFAPI_CallGraph.nodes[i];
    for (U64 k = 0; k < n.callees.count; k++) {
      if (n.callees.items[k] == 0xFFFFFFFFull) continue;
      const char* to = ELFAPI_GetElfSymName(prog->File, (U32)n.callees.items[k]);
      if (to && gcc.Frames.count(to)) ours.emplace(from, to);
    }
  }
  EXPECT_GT(theirs.size(), 40u);
  for (const auto& e : theirs)
    EXPECT_EQ(theirs.count(e), ours.count(e)) << e.first << " -> " << e.second;
  for (const auto& e : ours)
    EXPECT_EQ(theirs.count(e), ours.count(e)) << e.first << " -> " << e.second;
}

TEST_F(CallGraphTest, UnknownCalleesAndRecursion) {
  // cg_f40 calls through the hook: a "<fp-call>" child, flag 0x2 above.
  CCallGraphNode* f41 = Top("cg_f40");
  ASSERT_NE(nullptr, f41);
  U32 fp = 0;
  for (const CCallGraphNode* c : f41->Children)
    if (!c->Func && c->RecordIndex() < 0 && c->NameSuffix.isEmpty()) fp++;
  EXPECT_EQ(1u, fp);
  EXPECT_TRUE(f41->Info.flags & 0x2);
  EXPECT_TRUE(f41->Info.callsUnresolved);
  // cg_f20 and cg_f21 call each other: below cg_f20's child cg_f21 a
  // recursion node without children.
  CCallGraphNode* f20 = Top("cg_f20");
  ASSERT_NE(nullptr, f20);
  CCallGraphNode* f21 = nullptr;
  for (CCallGraphNode* c : f20->Children)
    if (Name(c->RecordIndex()) == "cg_f21") f21 = c;
  ASSERT_NE(nullptr, f21);
  f20->BuildGrandchildren();
  const CCallGraphNode* rec = nullptr;
  for (const CCallGraphNode* c : f21->Children)
    if (c->NameSuffix == "<recursion>") rec = c;
  ASSERT_NE(nullptr, rec);
  EXPECT_EQ(-1, rec->RecordIndex());
  EXPECT_EQ(-1, rec->Info.totalStack);
  EXPECT_EQ(1u, rec->Info.flags);
  EXPECT_TRUE(rec->Children.isEmpty());
  EXPECT_TRUE(ELFAPI_CallGraph.nodes[Record("cg_f20")].recursive || ELFAPI_CallGraph.nodes[Record("cg_f21")].recursive);
  CCallGraphNode* f30 = f20;
  EXPECT_TRUE(f30->Info.flags & 0x1);
}

// For functions without recursion or unknown callees below them, the total
// is the worst path sum of GCC's frames along GCC's edges.
TEST_F(CallGraphTest, TotalStackIsTheWorstPathOfGccFrames) {
  std::function<I64(const std::string&, std::set<std::string>&)> worst = [&](const std::string& f,
                                                                             std::set<std::string>& chain) -> I64 {
    if (chain.count(f)) return -1;
    chain.insert(f);
    I64 best = 0;
    auto range = gcc.Edges.equal_range(f);
    for (auto it = range.first; it != range.second; ++it) {
      if (!gcc.Frames.count(it->second)) continue;
      I64 w = worst(it->second, chain);
      if (w < 0) {
        chain.erase(f);
        return -1;
      }
      best = std::max(best, w);
    }
    chain.erase(f);
    return gcc.Frames[f] + best;
  };
  U32 compared = 0;
  for (const CCallGraphNode* top : CallGraph::TopLevel()) {
    const std::string n = Name(top->RecordIndex());
    if (!gcc.Frames.count(n) || (top->Info.flags & 0x3)) continue;
    std::set<std::string> chain;
    const I64 w = worst(n, chain);
    if (w < 0) continue;
    compared++;
    EXPECT_EQ(w, top->Info.totalStack) << n;
  }
  EXPECT_GT(compared, 30u);
}

TEST_F(CallGraphTest, GroupingOnAndOff) {
  // Grouped, one child per callee; not grouped, one per call site in
  // address order.
  U32 checked = 0;
  for (CCallGraphNode* on : CallGraph::TopLevel()) {
    const I32 r = on->RecordIndex();
    const ELF_CALL_NODE& rec = ELFAPI_CallGraph.nodes[r];
    std::set<U64> distinct(rec.callees.items, rec.callees.items + rec.callees.count);
    EXPECT_EQ(distinct.size(), (size_t)on->Children.size()) << Name(r);
    U32 calls = 0;
    for (const CCallGraphNode* c : on->Children) calls += c->CallSiteAddrs.size();
    EXPECT_EQ(rec.callSites.count, calls) << Name(r);
    checked += rec.callees.count > 1;
  }
  EXPECT_GT(checked, 10u);
  CallGraph::SetGroupCallees(false);
  CallGraph::Rebuild();
  for (CCallGraphNode* off : CallGraph::TopLevel()) {
    const ELF_CALL_NODE& rec = ELFAPI_CallGraph.nodes[off->RecordIndex()];
    EXPECT_EQ(rec.callSites.count, (U64)off->Children.size());
    for (int i = 1; i < off->Children.size(); i++)
      EXPECT_LT(off->Children[i - 1]->CallSiteAddrs[0], off->Children[i]->CallSiteAddrs[0]);
  }
  CallGraph::SetGroupCallees(true);
  // Only the functions nobody calls on top when grouping by root functions.
  const int all = CallGraph::TopLevel().size();
  APPVAR_Set(PREF_CG_GROUP_BY_ROOT_FUNCS, 1);
  CallGraph::Rebuild();
  EXPECT_LT(CallGraph::TopLevel().size(), all);
  EXPECT_GT(CallGraph::TopLevel().size(), 0);
  for (const CCallGraphNode* n : CallGraph::TopLevel()) EXPECT_TRUE(n->Info.root);
  EXPECT_EQ(nullptr, Top("cg_f49"));
}

TEST_F(CallGraphTest, PathsAndDepthLimit) {
  APPVAR_Set(PREF_CG_GROUP_BY_ROOT_FUNCS, 1);
  CallGraph::Rebuild();
  CCallGraphNode* main = Top("Reset_Handler");
  ASSERT_NE(nullptr, main);
  // The maximum-stack path: each step the callee with the largest total.
  QList<I32> path = CallGraph::GetMaxStackPath(main);
  ASSERT_GT(path.size(), 2);
  EXPECT_EQ(main->RecordIndex(), path[0]);
  for (int i = 1; i < path.size(); i++) {
    const ELF_CALL_NODE& up = ELFAPI_CallGraph.nodes[path[i - 1]];
    bool edge = false;
    I32 best = -1;
    for (U64 k = 0; k < up.callees.count; k++) {
      I32 c = ELFAPI_CallGraphNodeOfSym((U32)up.callees.items[k]);
      if (c == path[i]) edge = true;
      if (c >= 0 && !path.mid(0, i).contains(c)) best = std::max(best, CallGraph::GetFuncTotalStack(c));
    }
    EXPECT_TRUE(edge) << i;
    EXPECT_EQ(best, CallGraph::GetFuncTotalStack(path[i])) << i;
  }
  // The path to a deep function from its top-level caller.
  const I32 target = Record("cg_f49");
  const U64 addr = ELFAPI_CallGraph.nodes[target].start;
  QList<I32> to = CallGraph::FindPathToAddr(addr + 2);
  ASSERT_GE(to.size(), 2);
  EXPECT_EQ(target, to.last());
  for (int i = 1; i < to.size(); i++) {
    const ELF_CALL_NODE& up = ELFAPI_CallGraph.nodes[to[i - 1]];
    bool edge = false;
    for (U64 k = 0; k < up.callees.count; k++) edge |= ELFAPI_CallGraphNodeOfSym((U32)up.callees.items[k]) == to[i];
    EXPECT_TRUE(edge) << i;
  }
  CallGraph::BuildPathNodes(Top(Name(to[0])), to, 1);
  // A chain cut by the depth limit: flag 0x4 (the fixture's chains are short,
  // so the limit is lowered to 2 and the analysis run again).
  ELFAPI_CallGraph.depthLimit = 2;
  for (U32 i = 0; i < ELFAPI_CallGraph.nodeCount; i++) ELFAPI_CallGraph.nodes[i].done = 0;
  ELFAPI_CallGraph.lastRoot = -1;
  CallGraph::Rebuild();
  EXPECT_TRUE(Top("Reset_Handler")->Info.flags & 0x4);
  ELFAPI_CallGraph.depthLimit = 30;
}

}  // namespace
