// model_mutation_test.cpp: corrupted debug information (deterministic byte
// changes in the debug sections) loads into the model and answers every
// query without a crash or a hang.

#include "query_util.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using elftest::Rng;

// Asks every kind of query about every listed DIE.
void QueryEverything(ELF_FILE* f) {
  U64 sink = 0;
  U32 (*counts[])(const ELF_FILE*) = {ELFAPI_GetFuncCount, ELFAPI_GetGlobalVarCount, ELFAPI_GetTypeCount,
                                      ELFAPI_GetCompUnitCount, ELFAPI_GetInlinedFuncCount,
                                      ELFAPI_GetNamespaceCount};
  ELF_SYM_HANDLE (*gets[])(const ELF_FILE*, U32) = {ELFAPI_GetFuncHandle, ELFAPI_GetGlobalVarHandle,
                                                   ELFAPI_GetTypeHandle, ELFAPI_GetCompUnitHandle,
                                                   ELFAPI_GetInlinedFuncHandle, ELFAPI_GetNamespaceHandle};
  for (int k = 0; k < 6; k++) {
    for (U32 i = 0; i < counts[k](f); i++) {
      ELF_SYM_HANDLE h = gets[k](f, i);
      const char* n = ELFAPI_GetSymName(h);
      sink += n ? strlen(n) : 0;
      const char* t = ELFAPI_GetSymTypeName(h);
      sink += t ? strlen(t) : 0;
      sink += ELFAPI_GetSymSize(h) + ELFAPI_GetSymDeclLine(h) + strlen(ELFAPI_GetSymDeclFile(h));
      ELF_ADDR_RANGE r[4];
      I32 nr = ELFAPI_GetSymAddrRanges(h, 4, r);
      U64 pc = nr > 0 ? r[0].start : 0;
      sink += (U64)ELFAPI_GetSymLocation(h, pc).count;
      ELF_SYM_HANDLE scopes[64];
      sink += ELFAPI_GetSymScopes(h, nullptr, scopes);
      sink += ELFAPI_GetSymArrayInfo(ELFAPI_GetSymResolvedType(h, true)).totalSize;
      sink += (U64)ELFAPI_GetSymBitOffset(h);
      U64 cs = 0;
      ELFAPI_GetSymConstValue(h, &cs);
      for (U32 m = 0; m < ELFAPI_GetSymMemberCount(h) && m < 64; m++) {
        ELF_SYM_HANDLE mh = ELFAPI_GetSymMember(h, m);
        sink += ELFAPI_GetSymLocation(mh, 0).count + (U64)ELFAPI_GetSymBitOffset(mh);
        const char* mt = ELFAPI_GetSymTypeName(mh);
        sink += mt ? strlen(mt) : 0;
      }
      for (U32 l = 0; l < ELFAPI_GetLocalSymCount(h) && l < 64; l++)
        sink += ELFAPI_GetSymLocation(ELFAPI_GetLocalSym(h, l), pc).count;
      sink += ELFAPI_GetSymCompUnit(h) + ELFAPI_GetSymParent(h);
      if (pc) {
        sink += (U64)ELFAPI_GetCfaLocation(f, pc).count + (U64)ELFAPI_GetFrameSize(f, pc);
        ELF_SYM_LOC regs[16];
        sink += ELFAPI_GetFrameRegRules(f, pc, 16, regs);
      }
    }
  }
  for (U32 i = 0; i < ELFAPI_GetSrcLineCount(); i++) {
    ELF_SRC_LINE l;
    ELFAPI_GetSrcLine(f, i, &l);
    sink += l.line;
  }
  sink += strlen(ELFAPI_GetProducer(f, -1));
  EXPECT_NE(sink, 1u);
}

TEST(ModelMutation, CorruptDebugInformationNeverCrashesOrHangs) {
  int mutants = getenv("ZELTA_MODEL_MUTANTS") ? atoi(getenv("ZELTA_MODEL_MUTANTS")) : 120;
  for (const char* fx : {"demo_cm3_O2_dw4", "demo_cm3_clang_O2_dw5", "cxx_cm3_O0_dw4_types", "demo_cm3_O0_dw2"}) {
    std::vector<U8> orig = elftest::ReadFile(querytest::FirmwarePath(fx));
    ASSERT_FALSE(orig.empty()) << fx;
    std::vector<std::pair<U64, U64>> targets;
    {
      querytest::Program p(fx, false);
      ASSERT_NE(p.file, nullptr);
      for (U32 i = 0; i < ELFAPI_GetSectionCount(p.file); i++) {
        const char* n = ELFAPI_GetSectionName(p.file, i);
        U64 size = ELFAPI_GetSectionFileSize(p.file, i);
        if (n && size && strncmp(n, ".debug", 6) == 0) targets.push_back({p.file->sections[i].offset, size});
      }
    }
    ASSERT_FALSE(targets.empty());
    Rng rng{0x9E3779B97F4A7C15ULL ^ (U64)strlen(fx)};
    for (int m = 0; m < mutants; m++) {
      std::vector<U8> d = orig;
      int changes = 1 + (int)rng.below(4);
      for (int c = 0; c < changes; c++) {
        const auto& t = targets[rng.below(targets.size())];
        U64 at = t.first + rng.below(t.second);
        switch (rng.below(4)) {
          case 0: d[at] ^= (U8)(1u << rng.below(8)); break;
          case 1: d[at] = (U8)rng.next(); break;
          case 2: d[at] = 0; break;
          default: d[at] = 0xFF; break;
        }
      }
      std::string path = elftest::WriteTemp("model_mutant", d);
      auto t0 = std::chrono::steady_clock::now();
      {
        elftest::CoreFake core(2);
        ELFAPI_SetLogCallback(nullptr);
        ELF_FILE* f = ELFAPI_Open(path.c_str(), 1);
        ASSERT_NE(f, nullptr) << fx << " mutant " << m;
        ELFAPI_LoadDebugInfo(f);
        ELFAPI_OnFileLoaded(f);
        ELFAPI_SetProgramFile(f);
        QueryEverything(f);
        ELFAPI_ReleaseDebugModel(f);
        ELFAPI_Close(f);
      }
      double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      EXPECT_LT(secs, 5.0) << fx << " mutant " << m << " took too long";
    }
  }
}

}  // namespace
