// Random bytes as code: analysis, walks, execution path trees, register
// states and the call graph finish without crashing or hanging (the
// sanitizer build runs this suite too).
#include <gtest/gtest.h>

#include <random>

#include "core/callgraph.h"
#include "core/execpath.h"
#include "core/instwalk.h"
#include "core_fixture.h"
#include "foundation/data/image.h"

namespace {

TEST(CoreRobustness, RandomBytesAsCode) {
  for (U32 seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    CORE_TEST_PROGRAM prog("query_callgraph", CORE_ID_CORTEX_M3);
    ASSERT_TRUE(prog.PluginUp);
    std::mt19937 rng(seed);
    // Overwrite the code in the program file and the program image alike.
    const ELF_SECTION_SPAN* code = ELFAPI_GetCodeRanges();
    for (U32 i = 0; i < ELFAPI_GetCodeRangeCount(); i++) {
      U8* file = const_cast<U8*>(ELFAPI_GetSegmentData(code[i].address, code[i].address + code[i].size));
      ASSERT_NE(nullptr, file);
      for (U64 k = 0; k < code[i].size; k++) file[k] = (U8)rng();
      IMG_WriteData(code[i].address, code[i].size, file);
      Core::AnalyzeAdd(code[i].address, code[i].address + code[i].size);
    }
    INSTWALK_ClearCaches();
    REGSTATE_Clear();
    const CORE_STATIC_INFO* si = COREHOST_GetStaticInfo();
    for (U32 i = 0; i < ELFAPI_GetSymTabEntryCount(prog.File); i++) {
      const ELF_SYM* s = ELFAPI_GetSymTabEntry(prog.File, i);
      if (!s || (s->info & 0xF) != 2 || !s->size) continue;
      const U64 start = s->value & ~1ull;
      EXPECT_EQ(0, INSTWALK_GetInstAddrs(start, start + s->size, 0, nullptr));
      INSTWALK_CountInstructions(start, start + s->size);
      CExecPathTree tree(start + (rng() % s->size & ~1ull));
      tree.Build();
      REGSTATE_ComputeTree(tree.Root, si->MaxUnwindRegIndex + 1);
      Core::GetMaxStackUsage(i);
    }
    EXPECT_TRUE(CallGraph::Init());
    for (CCallGraphNode* n : CallGraph::TopLevel()) {
      n->BuildGrandchildren();
      CallGraph::GetMaxStackPath(n);
    }
    CallGraph::FreeTree();
    ELFAPI_CallGraphFree();
    REGSTATE_Clear();
  }
}

}  // namespace
