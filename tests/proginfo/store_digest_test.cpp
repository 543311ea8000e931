// Every firmware program of the build loads into the same whole program
// information (store_digest.h) whether its units are read on the loading
// thread alone or ahead on workers, and whether the members of plain
// structures are read at once or on first use: every function, parameter,
// local, line row, inline chain, global, type and member, and every name
// look-up.

#include <dirent.h>
#include <algorithm>
#include <initializer_list>
#include <set>
#include "elf/parser/elf_model.h"
#include "proginfo_test_util.h"
#include "store_digest.h"

using namespace pitest;

namespace {

std::vector<std::string> FirmwareFiles() {
  std::vector<std::string> v;
  if (DIR* d = opendir(ZELTA_FIRMWARE_DIR)) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n.size() > 4 && n.compare(n.size() - 4, 4, ".elf") == 0) v.push_back(std::string(ZELTA_FIRMWARE_DIR) + "/" + n);
    }
    closedir(d);
  }
  std::sort(v.begin(), v.end());
  return v;
}

struct Way {
  int threads;
  bool defer;
};

std::string LoadDigest(const std::string& path, Way way, size_t* deferred = nullptr) {
  ELFAPI_SetLoadThreads(way.threads);
  ELFAPI_SetDeferMembers(way.defer);
  std::string d;
  {
    ScopedProgram program(path);
    ELF_MODEL* m = ELFAPI_GetModel(ELFAPI_GetProgramFile());
    if (deferred && m) *deferred += m->deferred.size();
    d = program.Result() == 0 ? storedigest::Digest() : "not opened\n";
  }
  ELFAPI_SetLoadThreads(0);
  ELFAPI_SetDeferMembers(true);
  return d;
}

// The first line where two digests part, for the failure message.
std::string FirstDifference(const std::string& a, const std::string& b) {
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) i++;
  size_t start = a.rfind('\n', i);
  start = start == std::string::npos ? 0 : start + 1;
  return a.substr(start, a.find('\n', i) - start) + "\n  against\n" + b.substr(start, b.find('\n', i) - start);
}

// Every DIE read at once on the loading thread against members left for
// first use, on one thread and with units read ahead.
void ExpectSameEveryWay(const std::string& path, size_t* deferred, size_t* withRows,
                        std::initializer_list<Way> ways = {Way{1, true}, Way{2, true}, Way{2, false}}) {
  SCOPED_TRACE(path);
  std::string eager = LoadDigest(path, {1, false});
  if (eager.find("\nrows 0\n") == std::string::npos) ++*withRows;
  for (Way way : ways) {
    std::string other = LoadDigest(path, way, deferred);
    EXPECT_TRUE(eager == other) << "threads " << way.threads << " defer " << way.defer << "\n"
                                << FirstDifference(eager, other);
  }
}

TEST(StoreDigest, EveryFirmwareSameEveryWayOfLoading) {
  std::vector<std::string> files = FirmwareFiles();
  if (files.size() < 10) GTEST_SKIP() << "firmware fixtures missing";
  CoreFake core(2);
  size_t withRows = 0, deferred = 0;
  for (const std::string& path : files) ExpectSameEveryWay(path, &deferred, &withRows);
  // The digest sees the programs' debugging information, and the loads
  // left members for later.
  EXPECT_GT(withRows, files.size() / 2);
  EXPECT_GT(deferred, 0u);
}

// Where the reader's rows rise in address as they are numbered, the line
// map takes them in one pass; sized by a first pass over them it is the
// same. Both kinds of program are among the fixtures.
TEST(StoreDigest, LineMapTakenInOnePassEqualsTheSizedOne) {
  std::vector<std::string> files = FirmwareFiles();
  if (files.size() < 10) GTEST_SKIP() << "firmware fixtures missing";
  CoreFake core(2);
  size_t rising = 0, notRising = 0;
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    std::string onePass = LoadDigest(path, {2, true});
    {
      ScopedProgram program(path);
      ELF_SRC_LINE_BOUNDS b;
      if (ELFAPI_GetSrcLineBounds(ELFAPI_GetProgramFile(), &b)) ++(b.ascending ? rising : notRising);
    }
    PI_SetLineMapOnePass(false);
    std::string sized = LoadDigest(path, {2, true});
    PI_SetLineMapOnePass(true);
    EXPECT_TRUE(onePass == sized) << FirstDifference(onePass, sized);
  }
  EXPECT_GT(rising, 5u);
  EXPECT_GT(notRising, 5u);
}

// The line map reads the rows a step ahead of the one it takes, on other
// threads, and gives each step back once passed: in steps of a few rows
// (most units then straddle a step's end) the map is the one read in a
// single step, taken in one pass or sized first.
TEST(StoreDigest, LineRowsReadAheadInSmallStepsGiveTheSameMap) {
  std::vector<std::string> files = FirmwareFiles();
  if (files.size() < 10) GTEST_SKIP() << "firmware fixtures missing";
  CoreFake core(2);
  size_t withRows = 0;
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    std::string whole = LoadDigest(path, {2, true});
    for (bool onePass : {true, false}) {
      for (U32 step : {7u, 64u}) {
        PI_SetLineMapOnePass(onePass);
        PI_SetLineReadStep(step);
        std::string stepped = LoadDigest(path, {2, true});
        PI_SetLineReadStep(0);
        PI_SetLineMapOnePass(true);
        EXPECT_TRUE(whole == stepped) << "one pass " << onePass << " step " << step << "\n"
                                      << FirstDifference(whole, stepped);
      }
    }
    if (whole.find("\nrows 0\n") == std::string::npos) withRows++;
  }
  EXPECT_GT(withRows, files.size() / 2);
}

// The line map built on a thread of its own, beside the symbols' index,
// the inline expansions, the function list and the function tree, is the
// one built first on the opening thread: neither side needs what the other
// writes.
TEST(StoreDigest, LineMapBuiltBesideEqualsTheOneBuiltFirst) {
  std::vector<std::string> files = FirmwareFiles();
  if (files.size() < 10) GTEST_SKIP() << "firmware fixtures missing";
  CoreFake core(2);
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    std::string beside = LoadDigest(path, {2, true});
    PI_SetLineMapBeside(false);
    std::string first = LoadDigest(path, {2, true});
    PI_SetLineMapBeside(true);
    EXPECT_TRUE(beside == first) << FirstDifference(beside, first);
  }
}

// The symbols by address (the order the reader keeps, each address's run
// reversed) equal the symbols sorted by address, as they are sorted where a
// relocation range of no offset stands in the way of the reader's order.
TEST(StoreDigest, SymbolsByAddressTakenAsTheReaderKeepsThemEqualTheSortedOnes) {
  std::vector<std::string> files = FirmwareFiles();
  if (files.size() < 10) GTEST_SKIP() << "firmware fixtures missing";
  std::string large = std::string(ZELTA_BINARY_DIR) + "/bench/elf/open20k/open20k.elf";
  if (Exists(large)) files.push_back(large);
  CoreFake core(2);
  struct ByAddr {
    std::vector<U64> addrs;
    std::vector<U32> starts, entries;
    ELF_SYM_HANDLES kept;
  };
  auto load = [](const std::string& path) {
    ByAddr b;
    ScopedProgram program(path);
    if (program.Result() != 0) return b;
    b.addrs = PI.elfSymAddrList;
    b.starts = PI.elfSymAddrStart;
    b.entries = PI.elfSymsByAddr;
    b.kept = PI.elfSymList;
    return b;
  };
  size_t shared = 0;
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    ELFAPI_ClearRelocRanges();
    ByAddr taken = load(path);
    ASSERT_EQ(ELFAPI_AddRelocRange(nullptr, 0, ~0ull, 0), 0);
    ByAddr sorted = load(path);
    ELFAPI_ClearRelocRanges();
    ASSERT_FALSE(taken.kept.isEmpty());
    EXPECT_EQ(taken.kept, sorted.kept);
    EXPECT_EQ(taken.addrs, sorted.addrs);
    EXPECT_EQ(taken.starts, sorted.starts);
    EXPECT_EQ(taken.entries, sorted.entries);
    if (taken.entries.size() > taken.addrs.size()) shared++;
  }
  // Addresses with several symbols, whose order the test sees.
  EXPECT_GT(shared, files.size() / 2);
}

// The generated program of 20,000 functions (the target elf_open_fixture,
// which these tests' build asks for): 250 units repeating the same
// structures. A build without benchmarks (-DZELTA_BENCH=OFF, the sanitizer
// build) has no such program and says so.
TEST(StoreDigest, LargeGeneratedProgramSameEveryWayOfLoading) {
  std::string path = std::string(ZELTA_BINARY_DIR) + "/bench/elf/open20k/open20k.elf";
  if (!Exists(path)) GTEST_SKIP() << "a build without benchmarks has no " << path;
  CoreFake core(2);
  size_t withRows = 0, deferred = 0;
  // The usual way only: each load and digest takes seconds.
  ExpectSameEveryWay(path, &deferred, &withRows, {Way{2, true}});
  EXPECT_EQ(withRows, 1u);
  EXPECT_GT(deferred, 10000u);
}

// A member's record, tag, parent and name look-up asked for before its
// structure's member list: each reads the members it needs, and answers
// as the load that read every DIE at once.
TEST(StoreDigest, MembersAskedForBeforeTheirList) {
  std::string path = Firmware("rtos_cm3_O2");
  PI_REQUIRE_FIRMWARE(path);
  CoreFake core(2);
  struct Member {
    U64 key;
    U32 parent;
    std::string name;
    U64 byName;
  };
  // With asked, the members are first reached one by one (byName false)
  // or through a member name.
  auto collect = [&](bool defer, const std::vector<Member>* asked, bool byName) {
    std::vector<Member> out;
    ELFAPI_SetDeferMembers(defer);
    {
      ScopedProgram program(path);
      ELF_FILE* f = ELFAPI_GetProgramFile();
      EXPECT_TRUE(f);
      if (!f) return out;
      ELF_MODEL* m = ELFAPI_GetModel(f);
      if (asked && byName) {
        EXPECT_GT(m->deferredLeft, 0u);
        const Member& a = asked->front();
        DwarfDie* d = ELFAPI_FindDieByName(f, a.name.c_str(), DW_TAG_member, false);
        EXPECT_EQ(d ? ELFAPI_GetDieKey(d) : 0, a.byName) << a.name;
        EXPECT_EQ(m->deferredLeft, 0u);
      } else if (asked) {
        EXPECT_GT(m->deferredLeft, 0u);
        // The first member asked for of each structure reaches it one of
        // three ways: its record, its DIE by key, its DIE by offset.
        std::set<U32> reached;
        for (const Member& a : *asked) {
          bool isInfo = (a.key >> 48) & 1;
          U64 offset = a.key & 0xFFFFFFFFFFFFull;
          int way = reached.insert(a.parent).second ? (int)(reached.size() % 3) : 0;
          switch (way) {
            case 0: EXPECT_EQ(ELFAPI_GetDieTagAt(f, offset, isInfo), (U32)DW_TAG_member) << a.name; break;
            case 1: EXPECT_NE(ELFAPI_GetDieByHandle(f, a.key), nullptr) << a.name; break;
            default: {
              DwarfDie* d = ELFAPI_GetDieAt(f, offset, isInfo);
              EXPECT_NE(d, nullptr) << a.name;
              DwarfDie* p = d ? ELFAPI_GetDieParent(d) : nullptr;
              EXPECT_EQ(p ? (U32)ELFAPI_GetDieKey(p) : 0u, a.parent) << a.name;
            }
          }
          EXPECT_EQ((U32)ELFAPI_GetParentOffset(f, offset, isInfo), a.parent) << a.name;
        }
        EXPECT_EQ(m->deferredLeft, 0u);
      }
      for (U32 i = 0, n = ELFAPI_GetTypeCount(f); i < n; i++) {
        ELF_SYM_HANDLE t = ELFAPI_GetTypeHandle(f, i);
        for (U32 k = 0, c = ELFAPI_GetSymMemberCount(t); k < c; k++) {
          DwarfDie* d = ELFAPI_HandleDie(ELFAPI_GetSymMember(t, k), nullptr);
          if (!d || ELFAPI_DieTag(d) != DW_TAG_member) continue;
          U64 key = ELFAPI_GetDieKey(d);
          const char* name = ELFAPI_GetOwnName(d);
          DwarfDie* same = name ? ELFAPI_FindDieByName(f, name, DW_TAG_member, false) : nullptr;
          out.push_back({key, (U32)ELFAPI_GetParentOffset(f, key & 0xFFFFFFFFFFFFull, (key >> 48) & 1), name ? name : "",
                         same ? ELFAPI_GetDieKey(same) : 0});
        }
      }
    }
    ELFAPI_SetDeferMembers(true);
    return out;
  };
  std::vector<Member> eager = collect(false, nullptr, false);
  ASSERT_GT(eager.size(), 10u);
  // Asked from the last member back, so that no list was read before.
  std::vector<Member> backwards(eager.rbegin(), eager.rend());
  for (bool byName : {false, true}) {
    SCOPED_TRACE(byName ? "by name" : "one by one");
    std::vector<Member> deferred = collect(true, &backwards, byName);
    ASSERT_EQ(deferred.size(), eager.size());
    for (size_t i = 0; i < eager.size(); i++) {
      EXPECT_EQ(deferred[i].key, eager[i].key) << eager[i].name;
      EXPECT_EQ(deferred[i].parent, eager[i].parent) << eager[i].name;
      EXPECT_EQ(deferred[i].byName, eager[i].byName) << eager[i].name;
    }
  }
}

}  // namespace
