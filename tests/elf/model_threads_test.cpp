// model_threads_test.cpp: the load with units read ahead on several threads
// gives the same model as the load on one thread: every DIE record, list,
// name-index entry, line row, symbol and report, on every fixture and a
// generated program of many units. So does a file read ahead of its open
// on a thread of its own (ELFAPI_Prefetch), and a read ahead that the open
// cannot take leaves nothing behind.

#include "elf_test_util.h"
#include "elf/dwarf/dwarf.h"
#include "elf/parser/elf_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <sys/stat.h>
#include <cstring>
#include <sstream>

using namespace elftest;

namespace {

void Put(std::ostringstream& o, const ELF_HANDLE_LIST* l) {
  o << '[';
  for (U64 k = 0; l && k < l->count; k++) o << l->items[k] << ',';
  o << ']';
}

// Everything the load makes, as text.
std::string Digest(ELF_FILE* f) {
  std::ostringstream o;
  o << "symbols " << f->symCount << '\n';
  for (U32 i = 0; i < f->symCount; i++)
    o << f->symbols[i].name << ' ' << f->symbols[i].value << ' ' << f->symbols[i].size << '\n';
  ELF_MODEL* m = ELFAPI_GetModel(f);
  if (!m) return o.str() + "no model\n";
  o << "dies " << m->dieCount << " members " << m->memberCount << " locals " << m->localCount
    << " lines " << m->lineRowCount << " lang " << m->language << " version " << m->dwarfVersion
    << " main " << (m->mainSubprogram ? m->mainSubprogram->offset : 0) << '\n';
  for (const std::vector<U64>& l : m->lists) {
    o << "list";
    for (U64 k : l) o << ' ' << k;
    o << '\n';
  }
  ELF_DIE_INDEX* index = f->dieIndex;
  for (U64 n = 0; index && n < index->count; n++) {
    ELF_DIE_INFO* r = ELFAPI_DieIndexRecordAt(index, n);
    o << "rec " << r->parent << ' ' << r->tag << ' ' << (int)r->visited << ' ' << (int)r->state;
    if (ELF_DIE_EXTRA* x = ELFAPI_DieIndexExtra(index, r)) {
      o << " decl " << x->declaration << " def " << x->definition << " locals ";
      Put(o, x->locals);
      o << " members ";
      Put(o, x->members);
      o << " bases ";
      Put(o, x->baseClasses);
    }
    o << '\n';
  }
  for (const ELF_NAME_ENTRY& e : m->nameEntries)
    o << "name " << e.name << ' ' << e.tag << ' ' << (int)e.decl << ' ' << e.dieKey << ' ' << e.next << '\n';
  ELFAPI_SetProgramFile(f);
  for (U32 i = 0; i < m->lineRowCount; i++) {
    ELF_SRC_LINE row = {};
    int rc = ELFAPI_GetSrcLine(f, i, &row);
    o << "row " << rc << ' ' << row.address << ' ' << (row.path ? row.path : "") << ' ' << row.line << ' '
      << row.column << ' ' << row.flags << ' ' << row.fileKey << '\n';
  }
  ELFAPI_SetProgramFile(nullptr);
  for (const LogRecord& r : Log()) {
    // Timings differ from run to run.
    if (r.text.find(" ms") != std::string::npos) continue;
    o << "log " << r.code << ' ' << r.flags << ' ' << r.text;
    for (const std::string& a : r.args) o << ' ' << a;
    o << '\n';
  }
  return o.str();
}

// The first line where two digests differ, for the failure message.
std::string FirstDifference(const std::string& a, const std::string& b) {
  std::istringstream x(a), y(b);
  std::string l1, l2;
  for (int n = 1;; n++) {
    bool m1 = (bool)std::getline(x, l1), m2 = (bool)std::getline(y, l2);
    if (!m1 && !m2) return "";
    if (!m1 || !m2 || l1 != l2) return ": line " + std::to_string(n) + ": \"" + l1 + "\" against \"" + l2 + "\"";
  }
}

std::string Load(const std::string& path, int threads) {
  ELFAPI_SetLoadThreads(threads);
  ELF_FILE* f = Open(path);
  std::string d = f ? Digest(f) : "not opened\n";
  if (f) ELFAPI_Close(f);
  ELFAPI_SetLoadThreads(0);
  return d;
}

TEST(ModelThreads, SameModelAsOneThread) {
  CoreFake core(2);
  std::vector<std::string> paths;
  for (const Fixture& fx : Fixtures())
    if (fx.dwarf) paths.push_back(fx.name);
  paths.push_back("many_units.elf");
  for (const std::string& p : paths) {
    SCOPED_TRACE(p);
    std::string one = Load(p, 1);
    ASSERT_NE(one.find("\ndies "), std::string::npos);
    // Several worker counts: which unit a worker reads ahead differs.
    for (int threads : {2, 5}) {
      std::string other = Load(p, threads);
      EXPECT_TRUE(one == other) << "threads " << threads << FirstDifference(one, other);
    }
  }
  // The generated program has units enough to keep the workers busy
  // (counted with a record for every DIE, members included).
  ELFAPI_SetDeferMembers(false);
  std::string many = Load("many_units.elf", 1);
  ELFAPI_SetDeferMembers(true);
  EXPECT_GT(std::count(many.begin(), many.end(), '\n'), 100000);
}

}  // namespace

namespace {

// Two tables read from one line program (two units naming the same
// program, as a malformed file can) each keep rows of their own: the
// second cannot take the room the first has for its rows.
TEST(LineRows, TablesOfOneProgramKeepTheirOwnRows) {
  ELF_FILE* f = Open("many_units.elf");
  ASSERT_NE(f, nullptr);
  FileCloser closer{f};
  DwarfDebug* dbg = f->dwarf;
  ASSERT_NE(dbg, nullptr);
  ELF_MODEL* m = ELFAPI_GetModel(f);
  ASSERT_NE(m, nullptr);
  int checked = 0;
  for (size_t k = 0; k < m->lineUnits.size(); k++) {
    const ELF_MODEL::LineUnit& u = m->lineUnits[k];
    DwarfLineTable* lt = u.table;
    // Tables this large keep their rows in paged memory. The open kept the
    // rows of the units the line map takes first (32,768 rows) and gave
    // the others' back: the two reads below meet in the row region.
    U32 end = k + 1 < m->lineUnits.size() ? m->lineUnits[k + 1].firstRow : m->lineRowCount;
    if (!lt || end - u.firstRow < 1024) continue;
    const bool kept = end <= ELF_SRC_LINE_FIRST_ROWS;
    EXPECT_EQ(lt->released, !kept) << k;
    if (kept) continue;
    DwarfDie* root = ELFAPI_GetDieByHandle(f, lt->unit->firstEntry | (1ULL << 48));
    U64 program = 0;
    const char* dir = nullptr;
    DwarfError err;
    ASSERT_EQ(0, dwarf_attrval_unsigned(root, DW_AT_stmt_list, &program, &err));
    ASSERT_EQ(0, dwarf_attrval_string(root, DW_AT_comp_dir, &dir, &err));
    DwarfLineTable* a = _dwarf_lineno_decode_quiet(lt->unit, program, dir);
    DwarfLineTable* b = _dwarf_lineno_decode_quiet(lt->unit, program, dir);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(a->rowsInPages && b->rowsInPages);
    ASSERT_EQ(a->rowCount, b->rowCount);
    EXPECT_NE(a->rowData, b->rowData);
    std::vector<DwarfLineRow> rowsA(a->rowData, a->rowData + a->rowCount);
    _dwarf_lineno_free(b);
    // Giving back the second table's rows leaves the first table's.
    EXPECT_EQ(0, memcmp(rowsA.data(), a->rowData, rowsA.size() * sizeof(DwarfLineRow)));
    _dwarf_lineno_free(a);
    checked++;
  }
  EXPECT_GT(checked, 0);
}

}  // namespace

namespace {

// The symbols in address order, as the core configured at the open sorts
// them.
std::string AddressOrder(ELF_FILE* f) {
  std::ostringstream o;
  for (U32 i = 0; i < f->symCount; i++) o << (f->byAddr[i] - f->symbols) << ' ';
  return o.str();
}

std::string Opened(const std::string& path, bool* prefetched) {
  ELF_FILE* f = ELFAPI_Open(FixturePath(path).c_str(), 1);
  *prefetched = ELFAPI_LastOpenPrefetched();
  std::string d = f ? Digest(f) + AddressOrder(f) : "not opened\n";
  if (f) ELFAPI_Close(f);
  return d;
}

std::string PlainLoad(const std::string& path) {
  Log().clear();
  ELFAPI_SetLogCallback(Record);
  bool prefetched = true;
  std::string d = Opened(path, &prefetched);
  EXPECT_FALSE(prefetched);
  return d;
}

// Read ahead before the core is configured (another core meanwhile),
// opened with the core of the test: the symbols follow the core of the
// open.
std::string PrefetchedLoad(const std::string& path, bool* prefetched) {
  Log().clear();
  ELFAPI_SetLogCallback(Record);
  {
    CoreFake early(1);
    ELFAPI_Prefetch(FixturePath(path).c_str());
  }
  return Opened(path, prefetched);
}

bool NoFileListed() {
  // Both slots free: two files open side by side.
  ELF_FILE* a = ELFAPI_Open(FixturePath("arm_dw5.elf").c_str(), 0);
  ELF_FILE* b = ELFAPI_Open(FixturePath("rv32.elf").c_str(), 0);
  const bool free = a && b;
  if (a) ELFAPI_Close(a);
  if (b) ELFAPI_Close(b);
  return free;
}

// The symbols read ahead are sorted for the alignment of the file's
// machine (2 for ARM and RISC-V): a core that aligns otherwise at the open
// has them read again.
TEST(ElfPrefetch, TheOpenTakesTheFileReadAhead) {
  std::vector<std::string> paths;
  for (const Fixture& fx : Fixtures())
    if (fx.dwarf) paths.push_back(fx.name);
  paths.push_back("many_units.elf");
  for (U32 alignment : {2u, 4u}) {
    CoreFake core(alignment);
    for (const std::string& p : paths) {
      SCOPED_TRACE(p + " aligned to " + std::to_string(alignment));
      const std::string plain = PlainLoad(p);
      ASSERT_NE(plain.find("\ndies "), std::string::npos);
      bool prefetched = false;
      const std::string ahead = PrefetchedLoad(p, &prefetched);
      EXPECT_TRUE(prefetched);
      EXPECT_TRUE(plain == ahead) << FirstDifference(plain, ahead);
    }
  }
  EXPECT_TRUE(NoFileListed());
}

// A read ahead the open cannot take: another file, the file changed since,
// an open without debug information, a drop. Its reports are never sent,
// and what the open reads is what a plain open reads.
TEST(ElfPrefetch, WhatTheOpenCannotTakeIsDropped) {
  CoreFake core(2);
  const std::string copy = WriteTemp("prefetch_changed", ReadFile(FixturePath("arm_dw5.elf")));
  const std::string truncated = WriteTemp("prefetch_truncated", [] {
    std::vector<U8> bytes = ReadFile(FixturePath("arm_cpp5.elf"));
    bytes.resize(bytes.size() / 3);
    return bytes;
  }());
  const std::string missing = std::string(ZELTA_BINARY_DIR) + "/tests/elf/no_such_program.elf";
  // A pipe named like a program: nothing ever writes to it, and its open
  // must neither block nor wait for a writer.
  const std::string pipe = std::string(ZELTA_BINARY_DIR) + "/tests/elf/tmp_prefetch_pipe.elf";
  remove(pipe.c_str());
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  struct Case {
    const char* what;
    std::string ahead, opened;
    std::function<void()> between;
  };
  const std::vector<Case> cases = {
      {"another file", "rv32.elf", "arm_dw5.elf", [] {}},
      {"the file changed", copy, copy,
       [&copy] {
         const std::vector<U8> other = ReadFile(FixturePath("arm_dw4.elf"));
         FILE* f = fopen(copy.c_str(), "wb");
         ASSERT_NE(f, nullptr);
         fwrite(other.data(), 1, other.size(), f);
         fclose(f);
       }},
      {"a truncated file", truncated, truncated, [] {}},
      {"a missing file", missing, missing, [] {}},
      {"a pipe", pipe, pipe, [] {}},
      {"a file that is no ELF file", FixturePath("../CMakeFiles/CMakeDirectoryInformation.cmake"),
       FixturePath("../CMakeFiles/CMakeDirectoryInformation.cmake"), [] {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Log().clear();
    ELFAPI_SetLogCallback(Record);
    ELFAPI_Prefetch(FixturePath(c.ahead).c_str());
    c.between();
    bool prefetched = true;
    const std::string ahead = Opened(c.opened, &prefetched);
    EXPECT_FALSE(prefetched && c.ahead != c.opened) << "another file taken";
    const std::string plain = PlainLoad(c.opened);
    EXPECT_TRUE(plain == ahead) << FirstDifference(plain, ahead);
    EXPECT_TRUE(NoFileListed());
  }

  // Opened without debug information, or dropped: nothing is reported, the
  // slot is free again.
  Log().clear();
  ELFAPI_SetLogCallback(Record);
  ELFAPI_Prefetch(FixturePath(truncated).c_str());
  ELF_FILE* symbolsOnly = ELFAPI_Open(FixturePath("arm_dw5.elf").c_str(), 0);
  ASSERT_NE(symbolsOnly, nullptr);
  EXPECT_EQ(ELFAPI_GetModel(symbolsOnly), nullptr);
  ELFAPI_Close(symbolsOnly);
  ELFAPI_Prefetch(FixturePath(truncated).c_str());
  ELFAPI_DropPrefetch();
  ELFAPI_DropPrefetch();
  EXPECT_TRUE(Log().empty()) << Log().front().text;
  EXPECT_TRUE(NoFileListed());

  // Nothing is read ahead while a file is open.
  ELF_FILE* open = ELFAPI_Open(FixturePath("rv32.elf").c_str(), 1);
  ASSERT_NE(open, nullptr);
  ELFAPI_Prefetch(FixturePath("arm_dw5.elf").c_str());
  bool prefetched = true;
  Opened("arm_dw5.elf", &prefetched);
  EXPECT_FALSE(prefetched);
  ELFAPI_Close(open);
  remove(copy.c_str());
  remove(truncated.c_str());
  remove(pipe.c_str());
}

}  // namespace
