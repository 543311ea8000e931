// The code profile tree, its statistics and its filters on the profile
// fixture with the Cortex-M core support loaded: functions, sizes,
// instruction and line counts against the cross toolchain, file names,
// identities over rebuilds, ordering, coverage counts and the filters.
#include <gtest/gtest.h>

#include <fstream>

#include <QSet>
#include <QSignalSpy>
#include <QTimer>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include "app/wiring.h"
#include "profile_env.h"
#include "common/firmware.h"
#include "core/corehost.h"
#include "core/instcache.h"
#include "proginfo/proginfo.h"
#include "trace/execcnt.h"
#include "ui/windows/profile/cpmodel.h"
#include "ui/windows/profile/cprof.h"

namespace {

std::string RunTool(const std::string& cmd) { return testcommon::Shell(cmd); }

struct ToolFacts {
  std::map<std::string, std::pair<U64, U64>> funcs;  // name -> start, size (nm -S)
  std::vector<U64> instStarts;                       // objdump -d
  struct Row {
    U64 addr;
    std::string file;
    long line;  // 0: end of sequence
  };
  std::vector<Row> rows;  // objdump --dwarf=decodedline, in output order

  explicit ToolFacts(const std::string& elf) {
    std::istringstream nm(RunTool("arm-none-eabi-nm -S " + elf));
    std::string line;
    while (std::getline(nm, line)) {
      unsigned long long a, s;
      char t, name[400];
      if (sscanf(line.c_str(), "%llx %llx %c %399s", &a, &s, &t, name) == 4 && (t == 'T' || t == 't'))
        funcs[name] = {a & ~1ull, s};
    }
    std::istringstream dis(RunTool("arm-none-eabi-objdump -d " + elf));
    while (std::getline(dis, line)) {
      unsigned long long a;
      char rest[8];
      if (sscanf(line.c_str(), " %llx:%7s", &a, rest) == 2 && line.find(":\t") != std::string::npos &&
          line.find(".word") == std::string::npos)
        instStarts.push_back(a);
    }
    std::istringstream dl(RunTool("arm-none-eabi-objdump --dwarf=decodedline " + elf));
    while (std::getline(dl, line)) {
      std::istringstream ls(line);
      std::string file, num, addr;
      if (!(ls >> file >> num >> addr) || addr.rfind("0x", 0) != 0) continue;
      Row r;
      r.addr = std::stoull(addr, nullptr, 16);
      r.file = file;
      r.line = (num == "-") ? 0 : std::atol(num.c_str());
      rows.push_back(r);
    }
  }
  U64 InstCount(U64 start, U64 end) const {
    U64 n = 0;
    for (U64 a : instStarts) n += a >= start && a < end;
    return n;
  }
  // Distinct lines of the rows that cover at least one byte of [start, end).
  U64 LineCount(U64 start, U64 end) const {
    std::set<std::pair<std::string, long>> lines;
    for (size_t i = 0; i + 1 < rows.size(); i++) {
      if (rows[i].line == 0) continue;
      const U64 a = rows[i].addr, b = rows[i + 1].addr;
      if (b > a && a < end && b > start) lines.insert({rows[i].file, rows[i].line});
    }
    return lines.size();
  }
};

class ProfileTree : public ::testing::Test {
 protected:
  void SetUp() override {
    PROFILETEST_OpenFixtureWithStores(&elf);
    if (HasFatalFailure()) return;
    // The program's model when the wiring made it, else one of our own.
    model = CCodeProfileDataModel::ProgramModel();
    if (!model) model = owned = new CCodeProfileDataModel(nullptr);
    model->modelFlags = 0;
    model->loadFilters = CCodeProfileFilterSet();
    model->coverageFilters = CCodeProfileFilterSet();
    model->docRanges.clear();
    model->Clear();
  }
  void TearDown() override {
    // The program's model is the later tests' too: back to no grouping, as
    // it is made (a test here groups it by files).
    model->modelFlags = 0;
    model->loadFilters = CCodeProfileFilterSet();
    model->coverageFilters = CCodeProfileFilterSet();
    model->docRanges.clear();
    model->Clear();
    delete owned;
    CPROF_Reset();
    ELF_Close();
    APP_DeinitCorePlugin();
  }
  static void Count(U64 addr, U64 fetched, U64 skipped) {
    EXECCNT_Ops.set(CPROF_State.liveFetch, addr, fetched);
    EXECCNT_Ops.set(CPROF_State.liveSkip, addr, skipped);
  }
  static void SetTotal(U64 total) { EXECCNT_SetTotal(CPROF_State.liveFetch, total); }
  static void Walk(const CCodeProfileItem& item, const std::function<void(const CCodeProfileItem&)>& f) {
    f(item);
    for (const CCodeProfileItem& c : item.children) Walk(c, f);
  }
  // The function item of a symbol name (the first found).
  CCodeProfileItem* Func(const QString& name) {
    CCodeProfileItem* found = nullptr;
    std::function<void(CCodeProfileItem&)> walk = [&](CCodeProfileItem& it) {
      if (!found && it.kind == CP_ITEM_FUNCTION && it.GetFilterName() == name) found = &it;
      for (CCodeProfileItem& c : it.children) walk(c);
    };
    walk(model->root);
    return found;
  }
  std::string elf;
  CCodeProfileDataModel* model = nullptr;
  CCodeProfileDataModel* owned = nullptr;
};

const char* const kMeasured[] = {"leaf", "inner", "outer", "note", "util_a", "util_b", "main"};

// Functions, sizes, instruction and line counts equal the toolchain's.
TEST_F(ProfileTree, FunctionsAndCountsMatchTheToolchain) {
  const ToolFacts tools(elf);

  for (bool lazy : {true, false}) {
    model->modelFlags = CP_FLAG_GROUP_BY_FILES;
    model->Rebuild(lazy, false);
    for (const char* name : kMeasured) {
      SCOPED_TRACE(std::string(name) + (lazy ? " lazy" : " full"));
      ASSERT_TRUE(tools.funcs.count(name));
      const auto nm = tools.funcs.at(name);
      CCodeProfileItem* f = Func(QString::fromLatin1(name));
      ASSERT_NE(f, nullptr);
      EXPECT_EQ(f->addr, nm.first);
      EXPECT_EQ(f->size, nm.second);
      EXPECT_EQ(f->stats[CP_STATS_ALL].instCount, tools.InstCount(nm.first, nm.first + nm.second));
      EXPECT_EQ(f->stats[CP_STATS_ALL].lineCount, tools.LineCount(nm.first, nm.first + nm.second));
      EXPECT_EQ(f->children.front().kind == CP_ITEM_NONE, lazy);
    }
  }
  // A line in two ranges counts once.
  const auto leaf = tools.funcs.at("leaf");
  const U64 half = (leaf.second / 2) & ~1ull;
  EXPECT_EQ(ELF_GetRangesCodeLineCount(
                QAddrRanges{CAddrRange(leaf.first, half), CAddrRange(leaf.first + half, leaf.second - half)}),
            1);
}

// File 0xFFFFFFFF gives the program's code outside every function; the code
// files are listed once each.
TEST_F(ProfileTree, CodeOutsideFunctionsAndCodeFiles) {
  const QList<U32> files = ELF_GetCodeFileNumbers();
  EXPECT_EQ(QSet<U32>(files.begin(), files.end()).size(), files.size());
  QAddrRanges code;
  for (U32 f : files) {
    EXPECT_FALSE(ELF_GetFileAddrRanges(f).isEmpty()) << f;
    code += ELF_GetFileAddrRanges(f);
  }
  const QAddrRanges outside = ELF_GetFileNoFuncRanges(0xFFFFFFFFu);
  for (const CAddrRange& r : outside) {
    bool inCode = false;
    for (const CAddrRange& c : code) inCode |= r.start >= c.start && r.End() <= c.End();
    EXPECT_TRUE(inCode) << std::hex << r.start;
    for (U64 h : ELF_GetFuncList()) {
      const CAddrRange fr = ELF_GetSymAddrRange(h);
      if (fr.size) {
        EXPECT_FALSE(r.start < fr.End() && fr.start < r.End()) << std::hex << r.start;
      }
    }
  }
  // Per file it is the file's part of that.
  for (U32 f : files)
    for (const CAddrRange& r : ELF_GetFileNoFuncRanges(f)) {
      bool in = false;
      for (const CAddrRange& o : outside) in |= r.start >= o.start && r.End() <= o.End();
      EXPECT_TRUE(in);
    }
}

TEST_F(ProfileTree, FileNamesOrderAndIdentities) {
  model->modelFlags = CP_FLAG_GROUP_BY_FILES;
  model->Rebuild(false, true);
  QStringList texts;
  for (const CCodeProfileItem& c : model->root.children) texts << c.GetDisplayText();
  // Both util.c show their full paths; main.c shows its name only.
  int utils = 0;
  for (const QString& t : texts)
    if (t.endsWith(QLatin1String("/util.c"))) utils++;
  EXPECT_EQ(utils, 2) << texts.join(QLatin1Char('|')).toStdString();
  EXPECT_TRUE(texts.contains(QStringLiteral("main.c"))) << texts.join(QLatin1Char('|')).toStdString();
  // Sorted: "[NoSource]" (when present) and "[Unaccounted]" close the list.
  ASSERT_FALSE(model->root.children.empty());
  EXPECT_EQ(model->root.children.back().kind, (U32)CP_ITEM_UNACCOUNTED);
  for (size_t i = 0; i + 2 < model->root.children.size(); i++)
    EXPECT_NE(model->root.children[i].kind, (U32)CP_ITEM_NO_SOURCE);

  // With full paths every file shows its path.
  model->modelFlags |= CP_FLAG_FULL_PATHS;
  model->Rebuild(true, true);
  for (const CCodeProfileItem& c : model->root.children)
    if (c.kind == CP_ITEM_FILE) {
      EXPECT_TRUE(c.GetDisplayText().startsWith(QLatin1Char('/')));
    }

  // Identities are the same over two builds, parents and rows agree.
  auto ids = [this] {
    std::multiset<U32> s;
    Walk(model->root, [&](const CCodeProfileItem& it) {
      s.insert(it.GetId());
      for (size_t r = 0; r < it.children.size(); r++) {
        EXPECT_EQ(it.children[r].parent, &it);
        EXPECT_EQ(it.children[r].row, r);
      }
    });
    return s;
  };
  model->modelFlags = CP_FLAG_GROUP_BY_FILES;
  model->Rebuild(false, false);
  const auto first = ids();
  model->Rebuild(false, false);
  EXPECT_EQ(ids(), first);

  // Unsorted: a function's lines by line number, each instruction once.
  CCodeProfileItem* m = Func(QStringLiteral("main"));
  ASSERT_NE(m, nullptr);
  U32 last = 0;
  for (const CCodeProfileItem& l : m->children) {
    EXPECT_GE(l.srcLoc.line, last);
    last = l.srcLoc.line;
  }
  // Without grouping the functions are the top level.
  model->modelFlags = 0;
  model->Rebuild(true, false);
  EXPECT_NE(Func(QStringLiteral("leaf")), nullptr);
  for (const CCodeProfileItem& c : model->root.children) EXPECT_NE(c.kind, (U32)CP_ITEM_FILE);
}

// Coverage counts of lines and conditional instructions; loads.
TEST_F(ProfileTree, StatisticsOfLinesAndConditionalInstructions) {
  model->modelFlags = CP_FLAG_GROUP_BY_FILES;
  model->Rebuild(false, false);
  model->OnFiltersChanged();
  CCodeProfileItem* leaf = Func(QStringLiteral("leaf"));
  ASSERT_NE(leaf, nullptr);
  // Nothing counted: every counter 0, the counts not.
  Walk(model->root, [](const CCodeProfileItem& it) {
    EXPECT_EQ(it.stats[CP_STATS_ALL].fetchCount, 0u);
    EXPECT_EQ(it.stats[CP_STATS_ALL].runCount, 0u);
    EXPECT_EQ(it.stats[CP_STATS_ALL].loadPct, 0.0f);
  });
  EXPECT_GT(leaf->stats[CP_STATS_ALL].instCount, 2u);

  // One instruction of leaf's line executed: the line is partial.
  Count(leaf->addr, 10, 0);
  SetTotal(10);
  model->RecalcStats();
  ASSERT_EQ(leaf->children.size(), 1u);
  const CCodeProfileItem& line = leaf->children.front();
  EXPECT_EQ(line.stats[CP_STATS_ALL].partialLines, 1u);
  EXPECT_EQ(line.stats[CP_STATS_ALL].coveredLines, 0u);
  EXPECT_EQ(leaf->stats[CP_STATS_ALL].fetchCount, 10u);
  EXPECT_EQ(leaf->stats[CP_STATS_ALL].runCount, 10u);
  // All executed: covered.
  U64 total = 0;
  for (const CCodeProfileItem& i : line.children) {
    Count(i.addr, 10, 0);
    total += 10;
  }
  SetTotal(total);
  model->RecalcStats();
  EXPECT_EQ(line.stats[CP_STATS_ALL].coveredLines, 1u);
  EXPECT_EQ(line.stats[CP_STATS_ALL].partialLines, 0u);
  EXPECT_FLOAT_EQ(leaf->stats[CP_STATS_ALL].instCoveragePct, 100.0f);
  // Nothing else counted: leaf carries the whole load.
  EXPECT_FLOAT_EQ(leaf->stats[CP_STATS_ALL].loadPct, 100.0f);

  // Conditional instruction: 10 fetched 0 skipped is partial, 3 skipped covered.
  const U64 addne = testcommon::NmSymbol(elf, "branches") + 0x12;
  CCodeProfileItem* inst = nullptr;
  std::function<void(CCodeProfileItem&)> find = [&](CCodeProfileItem& it) {
    if (it.kind == CP_ITEM_INSTRUCTION && it.addr == addne) inst = &it;
    for (CCodeProfileItem& c : it.children) find(c);
  };
  find(model->root);
  ASSERT_NE(inst, nullptr);
  Count(addne, 10, 0);
  SetTotal(total + 10);
  model->RecalcStats();
  EXPECT_EQ(inst->stats[CP_STATS_ALL].partialInsts, 1u);
  EXPECT_EQ(inst->stats[CP_STATS_ALL].coveredInsts, 0u);
  Count(addne, 10, 3);
  CPROF_ClearCaches();
  model->RecalcStats();
  EXPECT_EQ(inst->stats[CP_STATS_ALL].partialInsts, 0u);
  EXPECT_EQ(inst->stats[CP_STATS_ALL].coveredInsts, 1u);
  EXPECT_EQ(inst->stats[CP_STATS_ALL].execCount, 7u);
  EXPECT_EQ(inst->stats[CP_STATS_ALL].runCount, 7u);

  // Parent-relative load: leaf's instructions add up to 100.
  model->modelFlags |= CP_FLAG_PARENT_RELATIVE_LOAD;
  model->RecalcStats();
  float sum = 0;
  for (const CCodeProfileItem& i : line.children) sum += i.stats[CP_STATS_ALL].loadPct;
  EXPECT_NEAR(sum, 100.0f, 0.01f);
  // "[Unaccounted]" holds what no item took.
  SetTotal(total + 10 + 5);
  model->RecalcStats();
  EXPECT_EQ(model->root.children.back().stats[CP_STATS_ALL].fetchCount, 5u);
}

// Filter patterns and what they mark.
TEST_F(ProfileTree, FilterPatterns) {
  // Functions at the top: "*main*" would match the file main.c too.
  model->modelFlags = 0;
  model->Rebuild(true, false);
  const U64 leafAddr = testcommon::NmSymbol(elf, "leaf");
  struct Case {
    QString pattern;
    QStringList marked;    // functions marked afterwards
    QStringList unmarked;  // functions left alone
  } cases[] = {
      {QStringLiteral("*main*"), {"main"}, {"leaf", "note"}},
      {QStringLiteral("Main"), {}, {"main", "leaf"}},
      {QStringLiteral("*til_a(int)"), {"util_a"}, {"util_b"}},
      {QStringLiteral("*til_a"), {}, {"util_a"}},
      {QStringLiteral("util*"), {"util_a", "util_b"}, {"leaf"}},
      {QStringLiteral("outer"), {"outer"}, {"inner"}},
      // A name that reads as a hexadecimal number is taken as that address
      // first: add's range does not hold 0xADD, so its name matches nothing.
      {QStringLiteral("add"), {}, {"add", "leaf"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern.toStdString());
    model->coverageFilters = CCodeProfileFilterSet();
    model->AddFilters(QStringList{c.pattern}, false, CP_FILTER_COVERAGE);
    for (const QString& n : c.marked) EXPECT_TRUE(Func(n)->IsMarked(model->coverageFilters)) << n.toStdString();
    for (const QString& n : c.unmarked) EXPECT_FALSE(Func(n)->IsMarked(model->coverageFilters)) << n.toStdString();
    EXPECT_TRUE(model->loadFilters.marks.isEmpty());
  }
  // An instruction by its address, bare and with "0x" (read as 64 bits).
  for (const QString& p : {QString::number(leafAddr, 16), QStringLiteral("0x") + QString::number(leafAddr, 16)}) {
    SCOPED_TRACE(p.toStdString());
    model->coverageFilters = CCodeProfileFilterSet();
    model->AddFilters(QStringList{p}, false, CP_FILTER_COVERAGE);
    CCodeProfileItem* leaf = Func(QStringLiteral("leaf"));
    ASSERT_FALSE(leaf->children.empty());
    const CCodeProfileItem& first = leaf->children.front().children.front();
    EXPECT_EQ(first.addr, leafAddr);
    EXPECT_TRUE(first.IsMarked(model->coverageFilters));
    EXPECT_FALSE(leaf->IsMarked(model->coverageFilters));
    EXPECT_EQ(model->coverageFilters.entries.front().addr, leafAddr);
    // The predicate the analysis asks agrees once the index is built.
    model->RebuildIdIndex();
    EXPECT_TRUE(CP_IsAddrExcludedFromCoverage(leafAddr));
    EXPECT_FALSE(CP_IsAddrExcludedFromLoad(leafAddr));
  }
  // Typed input that names nothing: no crash, nothing marked.
  model->coverageFilters = CCodeProfileFilterSet();
  model->AddFilters(QStringList{QString(10000, QLatin1Char('x')), QStringLiteral("0x1234567890ABCDEF12"),
                                QStringLiteral("A::b::c")},
                    false, CP_FILTER_COVERAGE);
  EXPECT_TRUE(model->coverageFilters.marks.isEmpty());
  EXPECT_EQ(model->coverageFilters.entries.size(), 3);
  // "*" clears the entries and marks everything.
  model->AddFilters(QStringList{QStringLiteral("*")}, false, CP_FILTER_LOAD);
  EXPECT_EQ(model->loadFilters.entries.size(), 1);
  EXPECT_TRUE(Func(QStringLiteral("leaf"))->IsMarked(model->loadFilters));
  EXPECT_EQ(model->root.stats[CP_STATS_FILTERED].fetchCount, 0u);
}

// Excluding a file, then including a line below one of its functions: the
// line, its instructions and the function lose their marks, the file not.
TEST_F(ProfileTree, IncludeUnmarksTheParentOnly) {
  model->modelFlags = CP_FLAG_GROUP_BY_FILES;
  model->Rebuild(true, false);
  model->AddFilters(QStringList{QStringLiteral("main.c")}, false, CP_FILTER_COVERAGE);
  CCodeProfileItem* leaf = Func(QStringLiteral("leaf"));
  ASSERT_NE(leaf, nullptr);
  ASSERT_NE(leaf->parent, nullptr);
  EXPECT_TRUE(leaf->parent->IsMarked(model->coverageFilters));
  EXPECT_TRUE(leaf->IsMarked(model->coverageFilters));
  const CCodeProfileItem& line = leaf->children.front();
  ASSERT_EQ(line.kind, (U32)CP_ITEM_LINE);
  EXPECT_TRUE(line.children.front().IsMarked(model->coverageFilters));
  model->AddFilters(QStringList{line.GetFilterName()}, true, CP_FILTER_COVERAGE);
  leaf = Func(QStringLiteral("leaf"));
  EXPECT_FALSE(leaf->children.front().IsMarked(model->coverageFilters));
  EXPECT_FALSE(leaf->children.front().children.front().IsMarked(model->coverageFilters));
  EXPECT_FALSE(leaf->IsMarked(model->coverageFilters));
  EXPECT_TRUE(leaf->parent->IsMarked(model->coverageFilters));
  // Excluded items of the kind, for the filter dialog.
  const CCodeProfileItem excluded = model->GetExcludedItems(CP_FILTER_COVERAGE);
  bool hasLeaf = false;
  for (const CCodeProfileItem& c : excluded.children) hasLeaf |= c.GetFilterName() == QLatin1String("leaf");
  EXPECT_FALSE(hasLeaf);
  EXPECT_FALSE(excluded.children.empty());
}

// Load exclusion: the filtered block loses the function's fetches.
TEST_F(ProfileTree, LoadExclusionEmptiesTheFilteredBlock) {
  model->modelFlags = CP_FLAG_GROUP_BY_FILES;
  model->Rebuild(true, false);
  const U64 leafAddr = testcommon::NmSymbol(elf, "leaf");
  Count(leafAddr, 4, 0);
  SetTotal(4);
  model->AddFilters(QStringList{QStringLiteral("leaf")}, false, CP_FILTER_LOAD);
  CCodeProfileItem* leaf = Func(QStringLiteral("leaf"));
  EXPECT_EQ(leaf->stats[CP_STATS_ALL].fetchCount, 4u);
  EXPECT_EQ(leaf->stats[CP_STATS_FILTERED].fetchCount, 0u);
  EXPECT_EQ(leaf->stats[CP_STATS_FILTERED].loadPct, 0.0f);
  EXPECT_EQ(model->root.stats[CP_STATS_FILTERED].fetchCount, 0u);
  model->AddFilters(QStringList{QStringLiteral("leaf")}, true, CP_FILTER_LOAD);
  EXPECT_EQ(Func(QStringLiteral("leaf"))->stats[CP_STATS_FILTERED].fetchCount, 4u);
}

}  // namespace

namespace {

// Operations that arrive while filters are applied wait for the walk (one
// that lets events run from its first entry on: this one is short).
TEST_F(ProfileTree, OperationsDuringAFilterWalkRunAfterIt) {
  model->modelFlags = CP_FLAG_GROUP_BY_FILES;
  model->Rebuild(true, false);
  const int pumpMs = CCodeProfileDataModel::filterWalkPumpMs;
  CCodeProfileDataModel::filterWalkPumpMs = 0;
  bool sawWalk = false;
  QTimer::singleShot(0, model, [&] {
    sawWalk = model->IsApplyingFilters();
    model->AddFilters(QStringList{QStringLiteral("leaf")}, false, CP_FILTER_LOAD);
    model->Rebuild(true, false);
    // Nothing changed yet: the walk still holds the tree.
    EXPECT_TRUE(model->loadFilters.entries.isEmpty());
  });
  model->AddFilters(QStringList{QStringLiteral("outer"), QStringLiteral("inner")}, false, CP_FILTER_COVERAGE);
  CCodeProfileDataModel::filterWalkPumpMs = pumpMs;
  EXPECT_TRUE(sawWalk);
  ASSERT_EQ(model->loadFilters.entries.size(), 1);
  EXPECT_FALSE(model->IsApplyingFilters());
  // The rebuild came last and applied every entry again.
  EXPECT_TRUE(Func(QStringLiteral("leaf"))->IsMarked(model->loadFilters));
  EXPECT_TRUE(Func(QStringLiteral("outer"))->IsMarked(model->coverageFilters));
}

// Two resets within 200 ms announce the change once.
TEST_F(ProfileTree, ResetsAnnounceTheChangeAtMostEvery200ms) {
  model->modelFlags = CP_FLAG_GROUP_BY_FILES;
  model->Rebuild(true, false);
  QSignalSpy spy(model, &QAbstractItemModel::dataChanged);
  Count(testcommon::NmSymbol(elf, "leaf"), 3, 0);
  SetTotal(3);
  model->ResetProfileData();
  model->ResetProfileData();
  EXPECT_EQ(spy.count(), 1);
  EXPECT_EQ(CPROF_GetTotalFetchCount(), 0u);
  EXPECT_EQ(CPROF_GetFetchCount(testcommon::NmSymbol(elf, "leaf")), 0u);
}

// nop_pool ends in a literal word: the instruction before it takes the
// word, and a fetch from the word is reported.
TEST_F(ProfileTree, DataInsideAFunction) {
  model->modelFlags = CP_FLAG_GROUP_BY_FILES;
  model->Rebuild(false, false);
  CCodeProfileItem* pool = Func(QStringLiteral("nop_pool"));
  ASSERT_NE(pool, nullptr);
  ASSERT_FALSE(pool->dataRanges.isEmpty());
  const CAddrRange word = pool->dataRanges.back();
  EXPECT_EQ(word.End(), pool->addr + pool->size);
  const CCodeProfileItem* lastInst = nullptr;
  Walk(*pool, [&](const CCodeProfileItem& it) {
    if (it.kind == CP_ITEM_INSTRUCTION && (!lastInst || it.addr > lastInst->addr)) lastInst = &it;
  });
  ASSERT_NE(lastInst, nullptr);
  // The word is in no line's ranges; over a range that holds it, the
  // instruction before it takes it.
  EXPECT_LE(lastInst->addr + lastInst->size, word.start);
  const std::vector<CCodeProfileItem> tail =
      CP_BuildInstItems(CAddrRange(lastInst->addr, word.End() - lastInst->addr), CSrcLoc());
  ASSERT_EQ(tail.size(), 1u);
  EXPECT_EQ(tail[0].addr + tail[0].size, word.End());
  static QStringList warnings;
  warnings.clear();
  QtMessageHandler old = qInstallMessageHandler([](QtMsgType t, const QMessageLogContext&, const QString& m) {
    if (t == QtWarningMsg) warnings << m;
  });
  Count(word.start, 1, 0);
  SetTotal(1);
  model->RecalcStats();
  qInstallMessageHandler(old);
  EXPECT_TRUE(warnings.contains(QStringLiteral("Detected fetches from incorrectly determined data address: ") +
                                pool->GetDisplayText()))
      << warnings.join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(model->GetDataFetchCount(*pool), 1u);
}

}  // namespace

namespace {

// Instruction addresses under each line item, by file name and line; a
// line with a second item gets the address -1 too.
std::map<std::pair<std::string, long>, std::set<U64>> LineInstAddrs(const std::vector<CCodeProfileItem>& lines) {
  std::map<std::pair<std::string, long>, std::set<U64>> out;
  for (const CCodeProfileItem& l : lines) {
    if (l.kind != CP_ITEM_LINE) continue;
    const std::string file = ELF_GetFilePath(l.srcLoc.fileNo).section('/', -1).toStdString();
    std::set<U64>& addrs = out[{file, (long)l.srcLoc.line}];
    if (!addrs.empty()) addrs.insert(~0ull);
    for (const CCodeProfileItem& i : l.children) addrs.insert(i.addr);
  }
  return out;
}

bool SameItems(const CCodeProfileItem& a, const CCodeProfileItem& b) {
  if (a.kind != b.kind || a.addr != b.addr || a.size != b.size || a.srcLoc.fileNo != b.srcLoc.fileNo ||
      a.srcLoc.line != b.srcLoc.line || a.srcLoc.column != b.srcLoc.column || a.codeRanges != b.codeRanges ||
      a.name != b.name || a.children.size() != b.children.size())
    return false;
  for (size_t i = 0; i < a.children.size(); i++)
    if (!SameItems(a.children[i], b.children[i])) return false;
  return true;
}

}  // namespace

// Every line of main holds the instructions addr2line gives it, also the
// loop line whose code stands before and after the body, and also when
// main comes as two ranges that split that line (one item for both).
TEST_F(ProfileTree, LineItemsHoldTheInstructionsOfEveryRangeOfTheLine) {
  const ToolFacts tools(elf);
  const auto main = tools.funcs.at("main");
  std::vector<U64> insts;
  for (U64 a : tools.instStarts)
    if (a >= main.first && a < main.first + main.second) insts.push_back(a);
  ASSERT_GT(insts.size(), 10u);
  std::string cmd = "arm-none-eabi-addr2line -e " + elf;
  for (U64 a : insts) cmd += " 0x" + QString::number(a, 16).toStdString();
  std::istringstream out(RunTool(cmd));
  std::map<std::pair<std::string, long>, std::set<U64>> expected;
  std::string text;
  for (U64 a : insts) {
    ASSERT_TRUE(std::getline(out, text));
    const size_t colon = text.rfind(':', text.find(' ') == std::string::npos ? std::string::npos : text.find(' '));
    ASSERT_NE(colon, std::string::npos) << text;
    const std::string path = text.substr(0, colon);
    expected[{path.substr(path.rfind('/') + 1), std::atol(text.c_str() + colon + 1)}].insert(a);
  }
  // The loop line has code on both sides of the body.
  long loopLine = 0;
  {
    std::ifstream src(ZELTA_SOURCE_DIR "/firmware/profile/main.c");
    std::string l;
    for (long n = 1; !loopLine && std::getline(src, l); ++n)
      if (l.find("for (int i = 0; i < PROFILE_LOOPS") != std::string::npos) loopLine = n;
  }
  ASSERT_GT(loopLine, 0);
  const std::set<U64>& loop = expected[{"main.c", loopLine}];
  ASSERT_GE(loop.size(), 2u);
  const U64 half = main.first + ((main.second / 2) & ~1ull);
  ASSERT_LT(*loop.begin(), half);
  ASSERT_GE(*loop.rbegin(), half);

  const QAddrRanges whole{CAddrRange(main.first, main.second)};
  const QAddrRanges split{CAddrRange(main.first, half - main.first),
                          CAddrRange(half, main.first + main.second - half)};
  const QAddrRanges data = ELF_GetDataRanges(whole.front());
  EXPECT_EQ(LineInstAddrs(CP_BuildLineItems(whole, data)), expected);
  EXPECT_EQ(LineInstAddrs(CP_BuildLineItemsByQueries(whole, data)), expected);
  EXPECT_EQ(LineInstAddrs(CP_BuildLineItems(split, data)), expected);
}

// The one-walk lines of a function equal those the line queries give, item
// for item, and so do the line counts, on programs with inlining, literal
// pools, IT blocks and optimised code.
TEST_F(ProfileTree, TheLineWalkEqualsTheLineQueries) {
  for (const char* name : {"profile_cm3", "demo_cm3_O2_dw4", "inline_cm3_O2_dw5", "lines_cm3_O2_dw5",
                           "adrpool_cm3", "itblocks_cm3", "cxx_cm3_clang_O2_gc"}) {
    SCOPED_TRACE(name);
    ELF_Close();
    ASSERT_EQ(ELF_Open(QString::fromStdString(testcommon::FirmwareFile(name, ".elf"))), 0);
    INSTCACHE_Update(0);
    int functions = 0, lines = 0;
    for (U64 h : ELF_GetFuncList()) {
      const CAddrRange r = ELF_GetSymAddrRange(h);
      if (r.size == 0 || r.start == ~0ull) continue;
      SCOPED_TRACE(ELF_GetSymName(h).toStdString());
      const QAddrRanges data = ELF_GetDataRanges(r);
      const std::vector<CCodeProfileItem> walked = CP_BuildLineItems(QAddrRanges{r}, data);
      const std::vector<CCodeProfileItem> asked = CP_BuildLineItemsByQueries(QAddrRanges{r}, data);
      ASSERT_EQ(walked.size(), asked.size());
      for (size_t i = 0; i < walked.size(); i++) EXPECT_TRUE(SameItems(walked[i], asked[i])) << i;
      EXPECT_EQ(CP_CountCodeLines(r), ELF_GetRangeCodeLineCount(r));
      functions++;
      lines += (int)walked.size();
    }
    EXPECT_GT(functions, 3);
    EXPECT_GT(lines, functions);
  }
}
