// query_callgraph_test.cpp: the static call graph of a fifty-function
// fixture against GCC's own call-graph report (-fcallgraph-info=su): direct
// call edges, frame sizes and worst-case stack along the calls; and the
// graph's recursion, unresolved-call and saturation rules.

#include "query_util.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

using querytest::Program;

namespace {

// Thumb-2 decoding for the scan: instruction starts found by walking each
// function from its start, BL targets, BLX through a register.
std::set<U64>& Starts() {
  static std::set<U64> s;
  return s;
}

U16 Half(U64 a) {
  const U8* p = ELFAPI_GetSegmentData(a, a + 2);
  return p ? (U16)(p[0] | p[1] << 8) : 0;
}

bool IsWide(U16 hw) { return (hw >> 11) == 0x1D || (hw >> 11) == 0x1E || (hw >> 11) == 0x1F; }

bool IsInstruction(U64 a) { return Starts().count(a) != 0; }

I32 DecodeCall(U64 a, U64* target) {
  U16 h1 = Half(a), h2 = Half(a + 2);
  if ((h1 & 0xF800) != 0xF000 || (h2 & 0xD000) != 0xD000) {
    *target = ~0ULL;
    return 0;
  }
  U32 s = (h1 >> 10) & 1, j1 = (h2 >> 13) & 1, j2 = (h2 >> 11) & 1;
  U32 i1 = !(j1 ^ s), i2 = !(j2 ^ s);
  U32 imm = (s << 24) | (i1 << 23) | (i2 << 22) | ((h1 & 0x3FFu) << 12) | ((h2 & 0x7FFu) << 1);
  I32 off = (I32)(imm << 7) >> 7;
  *target = a + 4 + (I64)off;
  return 0;
}

bool IsIndirect(U64 a) { return (Half(a) & 0xFF87) == 0x4780; }

I32 NoExtraStack(I32) { return 0; }

struct CiGraph {
  std::map<std::string, int> stack;                  // static frame bytes
  std::map<std::string, std::set<std::string>> edges;  // direct calls
};

CiGraph ReadCi(const std::string& path) {
  CiGraph g;
  for (const std::string& line : elftest::Lines(elftest::Shell("cat " + path))) {
    if (line.compare(0, 6, "node: ") == 0) {
      size_t t = line.find("title: \"") + 8;
      std::string name = line.substr(t, line.find('"', t) - t);
      size_t b = line.find(" bytes (static)");
      if (b == std::string::npos) continue;
      size_t nl = line.rfind("\\n", b);
      g.stack[name] = atoi(line.c_str() + nl + 2);
    } else if (line.compare(0, 6, "edge: ") == 0) {
      size_t s = line.find("sourcename: \"") + 13;
      size_t d = line.find("targetname: \"") + 13;
      std::string from = line.substr(s, line.find('"', s) - s);
      std::string to = line.substr(d, line.find('"', d) - d);
      g.edges[from].insert(to);
    }
  }
  return g;
}

TEST(QueryCallGraph, EdgesAndStackAgreeWithGccCallGraphInfo) {
  Program p("query_callgraph");
  ASSERT_NE(p.file, nullptr);
  ELFAPI_SetCurrentFile(p.file);
  CiGraph ci = ReadCi(std::string(ZELTA_FIRMWARE_DIR) + "/obj/query_callgraph/firmware_query_callgraph_c.ci");
  ASSERT_GE(ci.stack.size(), 50u);
  // Instruction starts of every function symbol.
  Starts().clear();
  for (U32 i = 0; i < ELFAPI_GetFuncSymCount(p.file); i++) {
    ELF_ADDR_RANGE r;
    ELF_SYM_HANDLE h = ELFAPI_GetElfSymHandle(p.file, ELFAPI_GetFuncSymIndex(p.file, i));
    ASSERT_EQ(ELFAPI_GetSymAddrRanges(h, 1, &r), 1);
    for (U64 a = r.start; a < r.end; a += IsWide(Half(a)) ? 4 : 2) Starts().insert(a);
  }
  ASSERT_EQ(ELFAPI_CallGraphSetup(DecodeCall, IsInstruction, IsIndirect, NoExtraStack), 0);
  ELF_CALL_GRAPH& g = ELFAPI_CallGraph;
  std::map<std::string, U32> node;
  for (U32 i = 0; i < g.nodeCount; i++) {
    const char* n = ELFAPI_GetSymName(ELFAPI_GetElfSymHandle(p.file, (U32)g.nodes[i].symbol));
    if (n) node[n] = i;
  }
  int edges = 0;
  for (auto& f : ci.stack) {
    ASSERT_TRUE(node.count(f.first)) << f.first;
    const ELF_CALL_NODE& n = g.nodes[node[f.first]];
    EXPECT_EQ(n.ownStack, f.second) << f.first;
    std::set<std::string> mine;
    bool unresolved = false;
    for (U64 k = 0; k < n.callees.count; k++) {
      if (n.callees.items[k] == 0xFFFFFFFFULL) {
        unresolved = true;
        continue;
      }
      mine.insert(ELFAPI_GetSymName(ELFAPI_GetElfSymHandle(p.file, (U32)n.callees.items[k])));
    }
    std::set<std::string> want;
    for (const std::string& t : ci.edges[f.first])
      if (t != f.first && t != "__indirect_call") want.insert(t);
    EXPECT_EQ(mine, want) << f.first;
    EXPECT_EQ(unresolved, ci.edges[f.first].count("__indirect_call") != 0) << f.first;
    EXPECT_EQ(n.callsUnresolved, unresolved ? 1 : 0) << f.first;
    edges += (int)want.size();
  }
  EXPECT_GT(edges, 40);
  // Worst-case stack from main, recomputed from GCC's report: a callee met
  // again on its own path, or called indirectly, adds nothing.
  std::map<std::string, int> total;
  std::set<std::string> onPath;
  std::function<int(const std::string&)> worst = [&](const std::string& f) -> int {
    if (onPath.count(f) || !ci.stack.count(f)) return 0;
    if (total.count(f)) return total[f];
    onPath.insert(f);
    int best = 0;
    for (const std::string& c : ci.edges[f])
      if (c != f) best = std::max(best, worst(c));
    onPath.erase(f);
    return total[f] = ci.stack[f] + best;
  };
  // main is called by the start-up code; the reset handler is the root.
  ASSERT_TRUE(node.count("main"));
  ASSERT_TRUE(node.count("Reset_Handler"));
  EXPECT_FALSE(g.nodes[node["main"]].root);
  EXPECT_TRUE(g.nodes[node["Reset_Handler"]].root);
  U32 root = node["main"];
  EXPECT_EQ(ELFAPI_AnalyzeCallTree((I32)root), 0);
  EXPECT_EQ(ELFAPI_AnalyzeCallTree((I32)root), -1) << "the same root twice in a row";
  EXPECT_EQ(g.nodes[root].totalStack, worst("main"));
  EXPECT_EQ(g.nodes[node["cg_f00"]].totalStack, worst("cg_f00"));
  // The mutual recursion is marked; the direct self-call is not.
  EXPECT_EQ(ELFAPI_AnalyzeCallTree((I32)node["cg_f20"]), 0);
  EXPECT_TRUE(g.nodes[node["cg_f20"]].recursive || g.nodes[node["cg_f21"]].recursive);
  EXPECT_FALSE(g.nodes[node["cg_f30"]].recursive);
  EXPECT_TRUE(g.nodes[node["cg_f40"]].flags & 2) << "unresolved callee below";
  EXPECT_GT(g.maxDepth, 3u);
  // A path from main to a leaf, and the deepest-stack path.
  U32 path[40] = {0};
  U32 counter = 0;
  I32 len = ELFAPI_CallGraphFindPath(root, node["cg_f49"], 0, &counter, path);
  ASSERT_GT(len, 2);
  EXPECT_EQ(path[0], root);
  EXPECT_EQ(path[len - 1], node["cg_f49"]);
  for (I32 i = 0; i + 1 < len; i++) {
    const ELF_HANDLE_LIST& c = g.nodes[path[i]].callees;
    bool calls = false;
    for (U64 k = 0; k < c.count; k++)
      calls |= c.items[k] == (U64)g.nodes[path[i + 1]].symbol;
    EXPECT_TRUE(calls) << i;
  }
  I32 deep[40];
  counter = 0;
  EXPECT_GT(ELFAPI_CallGraphDeepestPath(root, 0, &counter, deep), 2);
  // Every node reached from the reset handler has it among its roots.
  const ELF_HANDLE_LIST& rr = g.nodes[node["cg_f49"]].reachingRoots;
  bool fromReset = false;
  for (U64 k = 0; k < rr.count; k++) fromReset |= rr.items[k] == node["Reset_Handler"];
  EXPECT_TRUE(fromReset);
  ELFAPI_CallGraphFree();
  EXPECT_EQ(g.nodeCount, 0u);
  ELFAPI_CallGraphFree();
}

// A hand-made graph: P calls Q and R; Q calls P back; R calls through a
// pointer nobody resolves; stack sums saturate.
TEST(QueryCallGraph, RecursionUnresolvedAndSaturation) {
  ELF_CALL_GRAPH& g = ELFAPI_CallGraph;
  ELFAPI_CallGraphFree();
  g.depthLimit = 30;
  g.lastRoot = -1;
  g.maxDepth = 0;
  g.nodeCount = 3;
  g.nodes = (ELF_CALL_NODE*)calloc(3, sizeof(ELF_CALL_NODE));
  g.symbolMapCount = 3;
  g.symbolMap = (U32*)calloc(3, sizeof(U32));
  for (U32 i = 0; i < 3; i++) {
    g.symbolMap[i] = i;
    g.nodes[i].symbol = (I32)i;
    g.nodes[i].end = 0x10;
  }
  g.nodes[0].ownStack = 16;
  g.nodes[1].ownStack = 32;
  g.nodes[2].ownStack = 8;
  ELFAPI_CallGraphAddEdge(0, 1, 0x2);
  ELFAPI_CallGraphAddEdge(0, 2, 0x4);
  ELFAPI_CallGraphAddEdge(1, 0, 0x6);
  ELFAPI_CallGraphAddEdge(2, ~0U, 0x8);
  ELFAPI_CallGraphFinish();
  EXPECT_EQ(g.rootCount, 0u);
  EXPECT_TRUE(g.nodes[2].callsUnresolved);
  U64* callees = nullptr;
  ASSERT_EQ(ELFAPI_CallGraphGetCallees(2, &callees), 1u);
  EXPECT_EQ(callees[0], 0xFFFFFFFFULL);
  free(callees);
  EXPECT_EQ(ELFAPI_AnalyzeCallTree(0), 0);
  EXPECT_TRUE(g.nodes[0].recursive);
  EXPECT_EQ(g.nodes[0].totalStack, 16 + 32);
  EXPECT_TRUE(g.nodes[0].flags & 1) << "recursion below";
  EXPECT_TRUE(g.nodes[0].flags & 2) << "unresolved below";
  EXPECT_EQ(g.nodes[2].totalStack, 8);
  // Saturation: two huge frames in a chain.
  ELFAPI_CallGraphFree();
  g.nodeCount = 2;
  g.nodes = (ELF_CALL_NODE*)calloc(2, sizeof(ELF_CALL_NODE));
  g.symbolMapCount = 2;
  g.symbolMap = (U32*)calloc(2, sizeof(U32));
  g.symbolMap[1] = 1;
  g.nodes[1].symbol = 1;
  g.nodes[0].ownStack = 0x7FFFFFF0;
  g.nodes[1].ownStack = 0x7FFFFFF0;
  g.lastRoot = -1;
  ELFAPI_CallGraphAddEdge(0, 1, 0);
  EXPECT_EQ(ELFAPI_AnalyzeCallTree(0), 0);
  EXPECT_EQ(g.nodes[0].totalStack, 0x7FFFFFFF);
  EXPECT_GT(g.nodes[0].knownStack, 0);
  ELFAPI_CallGraphFree();
}

}  // namespace
