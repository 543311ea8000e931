// model_mutation_test.cpp: corrupted debug information (deterministic byte
// changes in the debug sections) loads into the model and answers every
// query without a crash or a hang.

#include "query_util.h"
#include "elf/dwarf/dwarf_internal.h"

#include <gtest/gtest.h>

#include <ctime>

#include <cstdio>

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
      // The processor time the load and queries took, not the wall time: a
      // busy machine stretches the one, a loop in the reader the other.
      timespec c0{}, c1{};
      clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c0);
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
      clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c1);
      const double secs = (c1.tv_sec - c0.tv_sec) + (c1.tv_nsec - c0.tv_nsec) / 1e9;
      EXPECT_LT(secs, 5.0) << fx << " mutant " << m << " took too long";
    }
  }
}

// Loads a mutant with the model, asks everything and returns the seconds of
// processor time it took.
double OpenAndQuery(const std::vector<U8>& bytes, const char* tag) {
  std::string path = elftest::WriteTemp(tag, bytes);
  timespec c0{}, c1{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c0);
  elftest::CoreFake core(2);
  ELFAPI_SetLogCallback(nullptr);
  ELF_FILE* f = ELFAPI_Open(path.c_str(), 1);
  EXPECT_NE(f, nullptr) << tag;
  if (!f) return 0;
  ELFAPI_LoadDebugInfo(f);
  ELFAPI_OnFileLoaded(f);
  ELFAPI_SetProgramFile(f);
  QueryEverything(f);
  ELFAPI_ReleaseDebugModel(f);
  ELFAPI_Close(f);
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c1);
  return (c1.tv_sec - c0.tv_sec) + (c1.tv_nsec - c0.tv_nsec) / 1e9;
}

// File offsets of the DW_AT_sibling values (4-byte references) of a fixture,
// with the unit-relative offset of their own entry and of the unit's first.
struct SiblingLink {
  U64 at;       // file offset of the value
  U32 self;     // the entry's own unit-relative offset
  U32 first;    // the unit's first entry, unit-relative
};

std::vector<SiblingLink> SiblingLinks(const char* fx) {
  std::vector<SiblingLink> links;
  querytest::Program p(fx, false);
  if (!p.file || ELFAPI_DwarfCreate(p.file) != 0) return links;
  DwarfDebug* dbg = p.file->dwarf;
  U64 base = p.file->sections[p.file->debugInfoIndex].offset;
  _dwarf_info_load(dbg, 1, 1);
  elftest::ForEachInfoEntry(dbg, [&](DwarfDie* die) {
    const DwarfCu* cu = die->cu;
    for (U32 i = 0; i < die->attrCount; i++)
      if (die->attrs[i].attr == DW_AT_sibling && die->attrs[i].form == DW_FORM_ref4)
        links.push_back({base + dwarf_entry_value_offset(die, &die->attrs[i]), (U32)(die->offset - cu->offset),
                         (U32)(cu->firstEntry - cu->offset)});
  });
  return links;
}

void Put32(std::vector<U8>& d, U64 at, U32 v) {
  for (int k = 0; k < 4; k++) d[at + k] = (U8)(v >> (8 * k));
}

U64 Uleb(const std::vector<U8>& d, U64* at, U64 end) {
  U64 v = 0;
  for (int shift = 0; *at < end && shift < 64; shift += 7) {
    U8 b = d[(*at)++];
    v |= (U64)(b & 0x7f) << shift;
    if (!(b & 0x80)) break;
  }
  return v;
}

// Sibling links to the entry itself or back to the unit's first entry, and
// an abbreviation table whose every entry claims children (so that no
// entry closes a level and skipping children scans the rest of the unit):
// each mutant loads and answers every query in well under the time limit.
TEST(ModelMutation, HostileSiblingLinksAndAbbreviationsFinish) {
  const char* fx = "cxx_cm3_O0_dw4_types";
  std::vector<U8> orig = elftest::ReadFile(querytest::FirmwarePath(fx));
  ASSERT_FALSE(orig.empty());
  std::vector<SiblingLink> links = SiblingLinks(fx);
  ASSERT_GT(links.size(), 10u) << "the fixture has no sibling links";

  std::vector<U8> self = orig, back = orig;
  for (const SiblingLink& l : links) {
    Put32(self, l.at, l.self);
    Put32(back, l.at, l.first);
  }
  std::vector<U8> children = orig;
  {
    querytest::Program p(fx, false);
    ASSERT_NE(p.file, nullptr);
    int abbrev = -1;
    for (U32 i = 0; i < ELFAPI_GetSectionCount(p.file); i++) {
      const char* n = ELFAPI_GetSectionName(p.file, i);
      if (n && strcmp(n, ".debug_abbrev") == 0) abbrev = (int)i;
    }
    ASSERT_GE(abbrev, 0);
    U64 at = p.file->sections[abbrev].offset, end = at + p.file->sections[abbrev].size;
    int changed = 0;
    while (at < end) {
      if (Uleb(children, &at, end) == 0) continue;  // end of one unit's table
      Uleb(children, &at, end);                      // tag
      if (at < end && children[at] == 0) {
        children[at] = 1;
        changed++;
      }
      at++;
      for (;;) {
        U64 name = Uleb(children, &at, end), form = Uleb(children, &at, end);
        if (form == DW_FORM_implicit_const) Uleb(children, &at, end);
        if ((name == 0 && form == 0) || at >= end) break;
      }
    }
    ASSERT_GT(changed, 10);
  }
  struct Case {
    const char* what;
    const std::vector<U8>* bytes;
  } cases[] = {{"self sibling", &self}, {"backward sibling", &back}, {"abbreviation blow-up", &children}};
  for (const Case& c : cases) {
    double secs = OpenAndQuery(*c.bytes, "hostile_mutant");
    printf("%s: %.3f s\n", c.what, secs);
    // A second is the aim; the limit leaves room for a loaded machine.
    EXPECT_LT(secs, 5.0) << c.what;
  }
}

}  // namespace
