// Mutation test: every fixture, changed thousands of deterministic ways
// (byte flips, truncations, changed size and offset fields), opens and is
// walked completely without a crash, a hang or a read out of bounds (run it
// in the sanitizer build to see the last). ZELTA_ELF_MUTANTS sets the
// number of mutants per fixture (e.g. 5000 for a long run).

#include "elf_test_util.h"
#include "elf_walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

#include <unistd.h>

using namespace elftest;

namespace {

// Byte ranges of the file worth aiming at: header tables and debug sections.
std::vector<std::pair<U64, U64>> Targets(const std::string& name) {
  std::vector<std::pair<U64, U64>> t;
  ELF_FILE* f = Open(name, false);
  if (!f) return t;
  t.push_back({0, 64});
  t.push_back({f->header->shoff, (U64)f->header->shnum * f->header->shentsize});
  t.push_back({f->header->phoff, (U64)f->header->phnum * f->header->phentsize});
  for (U32 i = 0; i < ELFAPI_GetSectionCount(f); i++) {
    const char* n = ELFAPI_GetSectionName(f, i);
    U64 size = ELFAPI_GetSectionFileSize(f, i);
    if (n && size && (strncmp(n, ".debug", 6) == 0 || strcmp(n, ".symtab") == 0 || strcmp(n, ".strtab") == 0))
      t.push_back({f->sections[i].offset, size});
  }
  ELFAPI_Close(f);
  return t;
}

std::vector<U8> Mutate(const std::vector<U8>& orig, const std::vector<std::pair<U64, U64>>& targets, Rng* r) {
  std::vector<U8> d = orig;
  const auto& t = targets[r->below(targets.size())];
  U64 at = t.first + r->below(t.second ? t.second : 1);
  if (at >= d.size()) at = r->below(d.size());
  static const U32 sizes[] = {0, 1, 2, 3, 4, 0x7f, 0x80, 0xff, 0x100, 0xffff, 0x10000, 0x7fffffff,
                              0x80000000, 0xfffffff0, 0xfffffffe, 0xffffffff};
  switch (r->below(6)) {
    case 0:   // one bit
      d[at] ^= (U8)(1u << r->below(8));
      break;
    case 1:   // one byte
      d[at] = (U8)r->next();
      break;
    case 2:   // a size or offset field
      for (int i = 0; i < 4 && at + i < d.size(); i++) d[at + i] = (U8)(sizes[r->below(16)] >> (8 * i));
      break;
    case 3:   // a run of bytes
      for (U64 i = 0, n = 1 + r->below(16); i < n && at + i < d.size(); i++) d[at + i] = (U8)r->next();
      break;
    case 4:   // truncation
      d.resize(at ? at : 1);
      break;
    default:  // several flips at once
      for (int k = 0; k < 4; k++) {
        const auto& u = targets[r->below(targets.size())];
        U64 p = u.first + r->below(u.second ? u.second : 1);
        if (p < d.size()) d[p] ^= (U8)r->next();
      }
      break;
  }
  return d;
}

}  // namespace

// The fixtures are dealt out to a few shards, each a test of its own, so a
// parallel test run (the sanitizer build's above all) takes them side by
// side; every fixture gets the same mutants as in one run.
constexpr int kElfMutationShards = 4;

class ElfMutation : public ::testing::TestWithParam<int> {};

TEST_P(ElfMutation, MutantsOpenAndWalkSafely) {
  // About 8,000 mutants in all.
  int perFixture = std::max<int>(300, 8000 / (int)Fixtures().size());
  if (const char* e = getenv("ZELTA_ELF_MUTANTS")) perFixture = atoi(e);
  auto start = std::chrono::steady_clock::now();
  ELFAPI_SetLogCallback(nullptr);
  int opened = 0, total = 0;
  for (size_t k = 0; k < Fixtures().size(); k++) {
    if ((int)(k % kElfMutationShards) != GetParam()) continue;
    const Fixture& fx = Fixtures()[k];
    SCOPED_TRACE(fx.name);
    std::vector<U8> orig = ReadFile(FixturePath(fx.name));
    auto targets = Targets(fx.name);
    ASSERT_FALSE(targets.empty());
    Rng r{0x9E3779B97F4A7C15ULL ^ orig.size()};
    // Mutants go to memory-backed storage when the machine has it.
    const std::string probePath = "/dev/shm/.zelta_probe_" + std::to_string(getpid());
    FILE* probe = fopen(probePath.c_str(), "wb");
    const std::string file = "zelta_mut_" + std::to_string(getpid()) + "_" + BaseName(fx.name);
    std::string path = probe ? "/dev/shm/" + file : WriteTemp(file, {});
    if (probe) { fclose(probe); remove(probePath.c_str()); }
    for (int i = 0; i < perFixture; i++) {
      std::vector<U8> d = Mutate(orig, targets, &r);
      FILE* f = fopen(path.c_str(), "wb");
      ASSERT_NE(f, nullptr);
      fwrite(d.data(), 1, d.size(), f);
      fclose(f);
      ELFAPI_SetLogCallback(nullptr);
      // The reader alone: structure, then the library context over it (the
      // debug-information model has a mutation test of its own).
      ELF_FILE* ef = ELFAPI_Open(path.c_str(), 0);
      total++;
      if (!ef) continue;
      opened++;
      ELFAPI_DwarfCreate(ef);
      elfwalk::WalkFile(ef);
      ELFAPI_Close(ef);
    }
    remove(path.c_str());
  }
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  RecordProperty("mutants", total);
  RecordProperty("seconds", std::to_string(secs));
  // Most mutants still open: the walk really runs over damaged data.
  EXPECT_GT(opened, total / 2);
}

INSTANTIATE_TEST_SUITE_P(Shards, ElfMutation, ::testing::Range(0, kElfMutationShards));
